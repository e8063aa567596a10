#pragma once

#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QStringList>

class CFlatIconButton;
class CRichEdit50Ctrl;
class QCheckBox;

// The modeless tip-of-the-day window. It shows one rich-text tip file
// ("<title>.tip", the last eight characters of the title being the tip's
// number) at a time from the tip folder of the UI language, pages through
// them, and remembers its position, the next tip and whether it is to appear
// at start-up (profile section "Tipps").
class CTipDlg : public CLocalizedDialog, public CStoredSettingsWindow
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 225;
    enum ControlIds {
        IDC_CLOSE = 1,
        IDC_NEXT = 3,
        IDC_PREVIOUS = 1142,
        IDC_SHOW_AT_STARTUP = 1143,
        IDC_TIP_TEXT = 2004,
    };

    // `slot` (may be null) is the owner's pointer to the open tip window; it
    // is cleared when the window is gone. `programDir` (ending in '/', empty:
    // g_programDir) plus bundle string 100 gives the tip folder.
    CTipDlg(QWidget *parent, CTipDlg **slot, const QString &programDir = QString());
    ~CTipDlg() override;

    // Set by the owner before the window opens.
    bool m_bStartup = true;

    void ShowNextTip();
    void ShowPreviousTip();
    // Escape: closes (and saves) like the close button.
    void reject() override;
    // Its close still stores what changes after this.
    void StoreWindowSettings() override;

    QString TipFolder() const { return m_folder; }
    const QStringList &TipTitles() const { return m_titles; }
    int CurrentIndex() const { return m_index; }
    CRichEdit50Ctrl *TipText() const { return m_pText; }

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CollectTips();
    void ShowTip();
    void SaveState();

    CTipDlg **m_pSlot;
    QString m_folder;
    QStringList m_titles; // sorted, ignoring case
    QStringList m_files;  // the file names in the same order
    int m_index = 0;
    QString m_caption;
    bool m_saved = true; // nothing to save until the window has opened
    CRichEdit50Ctrl *m_pText = nullptr;
    QCheckBox *m_pStartup = nullptr;
    CFlatIconButton *m_pClose = nullptr;
    CFlatIconButton *m_pPrevious = nullptr;
    CFlatIconButton *m_pNext = nullptr;
};
