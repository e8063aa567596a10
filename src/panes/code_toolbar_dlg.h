#pragma once

#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QString>

#include <cstdint>

class CFlatIconButton;
class CProfile;
class QListWidget;
class QListWidgetItem;

// A small floating window listing the favourite codes: each row shows a
// code's full name on the code's colour; a click on a row asks the owner to
// code the browser's selection with that code (codeSelected). The rows' check
// boxes only mark codes for removal. The window edits the favourites list it
// is given and stores its place in the profile. It deletes itself when closed.
class CCodeToolbarDlg : public CLocalizedDialog, public CStoredSettingsWindow
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3125;

    explicit CCodeToolbarDlg(QWidget *parent = nullptr);

    // The favourites shown and edited here; not owned.
    QList<int> *m_pCodeIds = nullptr;
    // Null: the program's profile.
    CProfile *m_pProfile = nullptr;

    // A code just put at the front of the favourites gets the first row.
    void AddCode(int codeId);
    // Deletes the code's rows and its first entry in the favourites.
    void RemoveCode(int codeId);
    // A code's name or colour changed.
    void RefreshCode(int codeId);
    void StoreWindowSettings() override { SaveWindowPos(); }

    QListWidget *CodeList() const { return m_list; }
    CFlatIconButton *RemoveButton() const { return m_removeButton; }
    void OnRemoveTicked();
    // The colour the row of a code is drawn on (asked of the owner).
    std::uint32_t CodeColor(int codeId) const;

signals:
    void codeSelected(int codeId);

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The code's full name; false when the owner knows no such code.
    bool RequestName(int codeId, QString &name) const;
    QListWidgetItem *NewRow(int codeId, const QString &name) const;
    void UpdateRemoveButton();
    void LoadWindowPos();
    void SaveWindowPos();
    CProfile &Profile() const;

    QListWidget *m_list = nullptr;
    CFlatIconButton *m_removeButton = nullptr;
};

// A stored placement that puts a window of at least some size on a screen;
// false for text that does not parse into ten numbers or a place off every
// screen.
bool ParseUsableWindowPos(const QString &text, const QList<QRect> &screens, QRect &normal);
