#pragma once

#include "data/row_cursor.h"
#include "panes/browser_edit_source.h"
#include "panes/change_listeners.h"
#include "panes/rich_tool_window.h"
#include "ui/color_menu.h"

#include <QToolBar>

#include <functional>

class CFlatIconButton;
class QLabel;
class QLineEdit;
class CMemoDlg;

// Commands of the memo window's own bar.
enum MemoCommand : int {
    ID_MEMO_DELETE = 555,
    ID_MEMO_ADD_CODE = 556,
    ID_MEMO_REMOVE_CODES = 557,
    ID_MEMO_CODE_MENU_FIRST = 40000,
};

// The codes a memo is linked to: one column of full code names, the code id
// as item data. Codes dragged from the code tree are added.
class CMemoCodeList : public COwnerDrawListCtrl
{
    Q_OBJECT
public:
    explicit CMemoCodeList(CMemoDlg *memo, QWidget *parent = nullptr);
    int CodeCount() const { return topLevelItemCount(); }
    int CodeAt(int row) const;
    QList<int> Codes() const;
    // The drop effect for data dragged over the list (4 link, 0 none).
    static int DropEffectFor(const QMimeData *data);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CMemoDlg *m_pMemo;
};

// The memo window's bar: print, export, delete, add and remove codes, close.
class CMemoToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CMemoToolBar(QWidget *parent = nullptr);
    QAction *ButtonAction(int command) const;
signals:
    void commandTriggered(int command);
};

// The window in which one memo is read and edited: title, author, type, rich
// text and linked codes. It keeps the memo row in a cursor that its caller
// fills and writes it back through that cursor.
class CMemoDlg : public CRichToolWindow, public CMemoListenerOwner, public CPendingEditor
{
    Q_OBJECT

public:
    static constexpr int TYPE_COUNT = 11;
    static constexpr int FIELD_MAX = 63;
    // The caption: "<title> - <owner>", and the title of a memo without one.
    static constexpr int IDS_CAPTION_FORMAT = 140402;
    static constexpr int IDS_UNTITLED = 140403;

    // `listener` receives the window's change listener, which the caller
    // registers with the document's pane registry.
    CMemoDlg(QWidget *parent, QWidget *notifyOwner, CMemoChangeListener **listener,
             bool saveOnClose);
    ~CMemoDlg() override;

    RowCursor &MemoCursor() { return m_cursor; }
    bool ShowMemo(bool saveOnClose);
    // Writes the memo back; false when the write was refused (the window keeps
    // the row and the user was told).
    bool SaveMemo();
    void MakeReadOnly();
    bool IsReadOnly() const { return m_readOnly; }
    // Adds a code by id; false when it is listed already or has no name.
    bool AddCode(int codeId);
    void RemoveSelectedCodes();
    void SelectType(int type);
    int MemoType() const { return m_type; }
    bool IsChanged() const { return m_changed; }
    bool SaveOnClose() const { return m_saveOnClose; }
    QString GetOwnerName();
    QString GetCodeName(int codeId);
    QString BuildHeaderText();
    // The memo's header and text, as printed and exported, in `target`.
    void BuildPrintDocument(class CRichEdit50Ctrl *target);
    bool ExportRtf(const QString &path);
    void ApplyGuiFont(const QFont &font);

    QLineEdit *TitleEdit() const { return m_pTitle; }
    QLineEdit *AuthorEdit() const { return m_pAuthor; }
    CMemoCodeList *CodeList() const { return m_pCodes; }
    CMemoToolBar *MemoToolBar() const { return m_pToolBar; }
    CFlatIconButton *TypeButton(int type) const { return m_typeButtons.value(type); }
    CMemoChangeListener *Listener() const { return m_pListener; }

    // The quick-code list (ids and texts) the add-code command offers; the
    // frame supplies it. And the choice among them (an index, -1 none), which
    // tests replace.
    std::function<void(QList<int> &, QStringList &)> m_quickCodes;
    std::function<int(const QStringList &, QPoint)> m_chooseCode;
    // Yes/No question and message hooks (tests replace them).
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_tell;
    // A save the project's file refused, told in the window's words (the
    // edits stay in it); without it, through m_tell.
    std::function<void(const QString &)> m_tellRefusedSave;
    std::function<QString(const QString &proposed)> m_chooseExportPath;

    // -- CMemoListenerOwner --
    bool HoldsMemoRow() const override { return !m_cursor.IsEmpty(); }
    int GetMemoId() const override { return m_cursor.IsEmpty() ? 0 : m_cursor.GetKey(); }
    bool MemoRowInMemory() const override;
    void ClearWriteFlags() override;
    void PostClose() override;
    // -- CPendingEditor --
    bool SavePendingEdits() override;
    bool RefusedWords(QString &holder, QByteArray &rtf) override;
    void RefusedWordsKept() override { m_refusedWordsKept = true; }

    bool OnToolCommand(int command) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void UpdateCaption();
    void LayoutControls();
    void SendObjectChanged(int topic, int id);
    void OnAddCodeCommand();
    void OnDeleteMemo();
    void OnPrint();
    void OnSaveRtf();
    void InsertDateStamp();
    void Tell(const QString &text);

    QWidget *m_pNotifyOwner = nullptr;
    RowCursor m_cursor;
    CMemoChangeListener *m_pListener = nullptr;
    bool m_saveOnClose = false;
    bool m_initSaveOnClose = false;
    bool m_initialised = false;
    bool m_readOnly = false;
    bool m_saveRefused = false; // the last store was refused
    bool m_refusedWordsKept = false; // and its words are in a file
    int m_type = -1;
    QLineEdit *m_pTitle = nullptr;
    QLineEdit *m_pAuthor = nullptr;
    QLabel *m_pOwner = nullptr;
    QLabel *m_pDate = nullptr;
    CMemoCodeList *m_pCodes = nullptr;
    CMemoToolBar *m_pToolBar = nullptr;
    QList<CFlatIconButton *> m_typeButtons;
    QWidget *m_pTypeFrame = nullptr;
};
