#pragma once

#include "tools/search_options.h"
#include "ui/localized_dialog.h"
#include "ui/redit4list.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QPixmap>

class CFlatIconButton;
class CProfile;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

// The modal dialog in which the user writes the search terms and chooses the
// settings of a lexical search. It opens with the last search (also one that
// ended with Cancel) and keeps it again when it closes either way; search
// files are loaded and saved through its buttons. After OK the caller reads
// Options().
class CSearchDlg : public CLocalizedAccelDialog, public CCellEditOwner, public CStoredSettingsWindow
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 184;
    static constexpr int TERM_CHARS = 63;

    CSearchDlg(QWidget *parent, const QList<QPixmap> *images);
    ~CSearchDlg() override;

    const CSearchOptions &Options() const { return m_options; }
    CSearchOptions &Options() { return m_options; }

    // Record to controls (empty terms are not shown) and back.
    void ShowOptions();
    void ReadOptions();

    // Search files; errors are told only when `report` is set. Loading shows
    // the file in the dialog.
    bool SaveSearchFile(const QString &path, bool report);
    bool LoadSearchFile(const QString &path, bool report);
    // The profile section "LookFor" and the last search.
    void SaveSettings();
    void LoadSettings();
    // What the dialog shows is kept as the last search, as Cancel keeps it.
    void StoreWindowSettings() override;

    // Where settings and the last search live (the application's by default).
    void SetProfile(CProfile *profile) { m_pProfile = profile; }
    void SetDataFolder(const QString &folder) { m_dataFolder = folder; }
    const QString &DefaultPath() const { return m_defaultPath; }

    // The button and list actions, as the controls run them.
    void OnAddTerm();
    void OnDeleteTerms();
    void OnLoad();
    void OnSave();
    // The in-place editor's end: an accepted text replaces the item's text
    // unless it is empty, a duplicate or holds a "|".
    void OnCellEditDone(CREdit4List *editor, bool accepted) override;
    void EditTerm(int row);

    QListWidget *TermList() const { return m_list; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int command) override;
    void done(int result) override;
    // File dialogs and messages, replaced by scripted answers in tests.
    virtual QString PromptForFile(bool save);
    virtual void Warn(const QString &text);

private:
    void UpdateControls();
    void OnDistanceEdited();
    bool HasTerm(const QString &text, int except) const;
    CProfile &Profile() const;

    CSearchOptions m_options;
    const QList<QPixmap> *m_images;
    CProfile *m_pProfile = nullptr;
    QString m_dataFolder;
    QString m_defaultPath;

    QListWidget *m_list = nullptr;
    CFlatIconButton *m_addButton = nullptr;
    CFlatIconButton *m_deleteButton = nullptr;
    QRadioButton *m_textsRadio = nullptr;
    QRadioButton *m_memosRadio = nullptr;
    QRadioButton *m_anyRadio = nullptr;
    QRadioButton *m_allRadio = nullptr;
    QCheckBox *m_nearCheck = nullptr;
    QLineEdit *m_distanceEdit = nullptr;
    QSpinBox *m_distanceSpin = nullptr;
    QLabel *m_distanceLabel = nullptr;
    QCheckBox *m_wholeWordsCheck = nullptr;
    QCheckBox *m_caseCheck = nullptr;
    QCheckBox *m_activatedCheck = nullptr;
    QCheckBox *m_segmentsCheck = nullptr;
    CFlatIconButton *m_loadButton = nullptr;
    CFlatIconButton *m_saveButton = nullptr;
    CFlatIconButton *m_okButton = nullptr;
    CFlatIconButton *m_cancelButton = nullptr;
};
