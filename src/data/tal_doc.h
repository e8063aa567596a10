#pragma once

#include "data/pane_registry.h"
#include "data/project_options.h"
#include "data/topic_store.h"
#include "data/word_analysis.h"

#include <QList>
#include <QString>
#include <QStringList>

class CDataEngine;
class CFrameHooks;
class CMessageSink;

// The document: one for the whole run of the program. It owns the database
// engine of the open project, the topic store with every project object, the
// pane registry through which every change is broadcast, and the project
// options. Opening another project replaces the project in it, never the
// document. Every object operation of the system is a method of this class;
// the areas below keep their operations in files of their own
// (tal_doc_<area>.cpp).
class CTalDoc
{
public:
    CTalDoc();
    ~CTalDoc();
    CTalDoc(const CTalDoc &) = delete;
    CTalDoc &operator=(const CTalDoc &) = delete;

    // -- document lifecycle --

    // Project data lives in the database; there is nothing to archive.
    void Serialize() {}
    // The title becomes the main window's text unchanged when there is one.
    void SetTitle(const QString &title);
    const QString &GetTitle() const { return m_strTitle; }
    // Every change is written through at once, so the flag stays false and
    // closing never asks to save.
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // Clears every topic of the store.
    void DeleteContents();
    // Loads no project; a project is opened through the project commands.
    bool OnNewDocument();
    // Remembers the path when the file can be read.
    bool OnOpenDocument(const QString &path);

    // Forgets the open project in memory before another one is loaded and when
    // a project is closed; every pane reloads.
    void ClearProjectData();

    // Whether a project is loaded (its engine exists).
    bool HasEngine() const { return m_pEngine != nullptr; }
    CDataEngine *GetEngine() const { return m_pEngine; }
    CTopicStore &GetStore() { return m_store; }
    CPaneRegistry &GetPanes() { return m_panes; }
    CProjectOptions &GetOptions() { return m_options; }

    // -- windows and sinks the data layer calls --

    // The main frame, also given to the pane registry for its hooks.
    void SetFrame(CFrameHooks *frame);
    CFrameHooks *GetFrame() const;
    void SetMessageSink(CMessageSink *sink) { m_pMessages = sink; }
    CMessageSink *GetMessageSink() const { return m_pMessages; }
    // Shows a message through the sink; without one, the harmless answer.
    int ShowMessage(const QString &text, const QString &caption, unsigned style) const;
    // Moves the progress text of the wait popup while one is shown.
    void SetProgressText(const QString &text) const;

    // -- broadcasts --

    void NotifyRowChanged(int topic, int id);
    void NotifyRowsChanged(int topic, const QList<int> &ids);
    // Every row of the topic whose link to the parent topic holds the parent id.
    void NotifyLinkedRowsChanged(int topic, int parentTopic, int parentId);
    bool BeginLabelEdit(int topic, int id);
    void SelectInPanes(int topic, int id);
    void SelectText(int textId);
    void RefreshTextRoot();
    void RefreshSetRoot();
    void RefreshCodesetRoot();
    void RefreshTextGroup(int groupId);
    void RefreshTextSet(int setId);
    void RefreshCodeset(int codesetId);
    // Code 0 refreshes the code-system root.
    void RefreshCode(int codeId);

    // Appends every code below the code, depth first (code 0: the whole code
    // system); the code itself is not appended, the list not cleared.
    void CollectSubcodes(int codeId, QList<int> &codes) const;
    // Announces the subcodes of the code to the windows that show it, parents
    // before their children.
    void NotifyCodeSubtreeAdded(int codeId);

    // -- project settings --

    void SaveSettings();
    void LoadSettings();
    void AddColorToCodingsFilter(int color);

    // -- object creation, deletion and edits --

    // -- activation, coding and retrieval --

    // -- project opening and loading --

    // -- requests answered by the document --

    // -- charts and portrait --

public:
    // Members, as the document's areas and the main frame use them directly.
    CDataEngine *m_pEngine = nullptr; // owned; null until a project is opened
    CTopicStore m_store;
    CPaneRegistry m_panes;
    CProjectOptions m_options;
    int m_nOpenTextId = 0;      // text open in the document browser
    int m_nClipboardCodeId = 0; // code whose codings were cut or copied
    bool m_bCopyCodings = true; // paste copies (true) or moves them
    bool m_bCountActiveCodings = false;
    int m_nActivatedTexts = 0;
    int m_nActivatedCodes = 0;
    int m_nRetrievedCodings = 0;
    QString m_strProjectPath;
    int m_nProjectMemoId = 0;

    // Word analysis: owned by the word frequency analysis, only held here.
    QList<int> m_countedTextIds;
    int m_nWordTotal = 0;
    QStringList m_wordList; // stop list, sorted
    WordAnalysisSettings m_wordSettings;
    QString &m_strDictionaryPath; // the dictionary path of the settings
    QList<DictionaryHit> m_dictionaryHits;
    QList<DictionaryHit> m_categoryHits;

    int m_markerCodeIds[4] = {}; // marker codes of State bits 0x8, 0x20, 0x10, 0x40
    int m_topCodeIds[10] = {};
    int m_topCodeCounts[10] = {};
    int m_nContextObjectId = 0;

private:
    QString m_strTitle;
    bool m_bModified = false;
    CMessageSink *m_pMessages = nullptr;
};
