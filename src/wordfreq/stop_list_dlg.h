#pragma once

#include "ui/localized_dialog.h"
#include "ui/redit4list.h"

#include <QString>
#include <QStringList>

#include <functional>

class CTalDoc;
class CProfile;
class QLabel;
class QListWidget;
class CFlatIconButton;

// The stop-list editor: the document's stop words one a row, added, renamed
// and deleted in place, replaced or joined by the words of a file, or written
// to a file. Every change acts on the document's list at once; the dialog
// ends with Accepted exactly when the list was changed, so the caller knows
// to write the stop-list file.
class CStopListDlg : public CLocalizedAccelDialog, public CCellEditOwner
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 216;
    static constexpr int IDC_MERGE = 5, IDC_EXPORT = 4, IDC_IMPORT = 3, IDC_NEW_WORD = 1093,
                         IDC_DELETE = 558, IDC_CLOSE = 2, IDC_LIST = 1087, IDC_HEADER = 1017;
    static constexpr int MAX_RECENT_PATHS = 10;

    CStopListDlg(QWidget *parent, CTalDoc *doc);

    // The caller's list of recent stop-list files, newest first (may be null).
    QStringList *m_pRecentPaths = nullptr;
    // Where the settings are kept; the application profile when null.
    CProfile *m_pProfile = nullptr;
    // File choice (title string, save or open); empty when the user cancels.
    std::function<QString(int titleId, bool save)> m_chooseFile;
    // Tells the user of a file that could not be read or written.
    std::function<void(const QString &)> m_tell;

    bool IsChanged() const { return m_changed; }
    QString DefaultFolder() const { return m_defaultFolder; }
    QListWidget *List() const { return m_list; }

    // The steps behind the buttons, usable without the buttons.
    void FillList();
    void OnNewWord();
    void EditRow(int row);
    // The end of an in-place edit of `row` with the editor's text.
    void CommitEdit(int row, const QString &text, bool accepted);
    void DeleteSelected();
    void OnImport();
    void OnMerge();
    void OnExport();
    void AddRecentPath(const QString &path);
    void OnClose();

    void OnCellEditDone(CREdit4List *editor, bool accepted) override;

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;
    void OnCommand(int command) override;
    bool OnAcceleratorKey(int command) override;
    void reject() override;
    void accept() override;

private:
    CProfile &Profile() const;
    void UpdateHeader();
    void UpdateButtons();
    // The buttons as wide as the widest label needs, at the right; the list
    // takes the rest.
    void LayoutControls();
    void ReadFile(int titleId, bool merge);
    void TakeFolderOf(const QString &path);

    CTalDoc *m_pDoc = nullptr;
    QLabel *m_header = nullptr;
    QListWidget *m_list = nullptr;
    CFlatIconButton *m_merge = nullptr, *m_export = nullptr, *m_import = nullptr, *m_newWord = nullptr,
                *m_delete = nullptr, *m_close = nullptr;
    QString m_defaultFolder;
    bool m_changed = false;
    bool m_closing = false;
};
