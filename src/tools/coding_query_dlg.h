#pragma once

#include "data/project_options.h"
#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class CFlatComboBox;
class CFlatIconButton;
class COwnerDrawListCtrl;
class CProfile;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

// The order of the retrieval modes in the mode box: the "at least N" mode
// stands beside the other overlap modes.
const QList<int> &QueryModeOrder();
// String number of a mode's name (0 for an unknown mode).
int QueryModeNameId(int mode);
// What the number box of a mode stores for a typed text: its leading number;
// mode 4 at least 2, the distances of modes 8 and 9 at least 0 (a number
// above the arrows' range stays as typed).
int QueryNumberFromText(int mode, const QString &text);
// Copies the query the dialog edits (mode, code list, subcode switch and the
// values of modes 4 to 9) and nothing else, so that a sort order or weight
// filter changed meanwhile in the status bar survives.
void CopyQueryValues(CProjectOptions &target, const CProjectOptions &source);

// The modeless window in which the retrieval query is composed: one of the
// ten modes with its codes, single code, number and option, and the subcode
// switch. It edits a working copy of the document's options, shows after
// every change how many segments the query would give, and on OK copies the
// query back and asks for the retrieval to run.
class CCodingQueryDlg : public CLocalizedDialog, public CStoredSettingsWindow
{
    Q_OBJECT

public:
    void StoreWindowSettings() override { SavePlacement(); }
    static constexpr int TEMPLATE_ID = 197;
    static constexpr int IDC_MODE = 1054;
    static constexpr int IDC_CODES = 1150;
    static constexpr int IDC_TAKE_ACTIVATED = 5;
    static constexpr int IDC_REMOVE = 4;
    static constexpr int IDC_CHOOSE_CODE = 3;
    static constexpr int IDC_CODE_NAME = 1113;
    static constexpr int IDC_NUMBER = 1115;
    static constexpr int IDC_NUMBER_LABEL = 1103;
    static constexpr int IDC_OPTION_0 = 1055;
    static constexpr int IDC_OPTION_1 = 1056;
    static constexpr int IDC_OPTION_2 = 1059;
    static constexpr int IDC_SUBCODES = 1071;
    static constexpr int IDC_COUNT = 1116;
    static constexpr int IDC_HINT = 1112;
    static constexpr int IDC_LABEL_A = 1152;
    static constexpr int IDC_LABEL_B = 1151;
    static constexpr int IDC_LABEL_C = 1114;
    static constexpr int MENU_CODES = 179;
    static constexpr int CODE_COMMAND_BASE = 40000;

    CCodingQueryDlg(QWidget *parent, CProjectOptions *documentOptions,
                    const QList<QPixmap> *icons = nullptr, CProfile *profile = nullptr);

    // What the window asks of its owner. The count of segments the options
    // would retrieve, leaving the current retrieval alone.
    std::function<int(CProjectOptions &options)> m_countRetrieval;
    // Run the retrieval with the document's options (called queued).
    std::function<void()> m_queryApplied;
    // The quick-code list: code ids and their texts.
    std::function<void(QList<int> &ids, QStringList &texts)> m_quickCodes;
    // Shows the code menu below a point; the chosen command, 0 for none.
    std::function<int(QMenu *menu, const QPoint &at)> m_execMenu;
    std::function<void(const QString &text)> m_tell;

    CProjectOptions &WorkingCopy() { return m_options; }
    bool IsChanged() const { return m_bChanged; }
    int ChosenCode() const { return m_nChosenCode; }
    // The count the label shows.
    int LastCount() const { return m_nLastCount; }

    void UpdateModeControls();
    void ApplyControls();
    void RefreshCount();
    void RefreshModeHeading();
    QString GetCodeName(int codeId) const;
    void FillCodeList();
    void CollectActivatedCodes();
    // The events of the controls.
    void OnModeChosen(int comboIndex);
    void OnEdit();
    void OnTakeActivated();
    void OnRemoveSelected();
    void OnToggleSubcodes();
    void OnChooseCode();
    void OnOk();
    void OnCancel();

    CFlatComboBox *ModeBox() const { return m_mode; }
    COwnerDrawListCtrl *CodeList() const { return m_list; }
    QLineEdit *NumberEdit() const { return m_number; }
    QLabel *CountLabel() const { return m_count; }
    QLabel *CodeLabel() const { return m_codeName; }
    QLabel *SlotLabel(int id) const;
    QRadioButton *OptionRadio(int option) const { return m_options3[option]; }
    CFlatIconButton *Button(int id) const;
    // The window of a control id (visibility checks).
    QWidget *Control(int id) const;

protected:
    bool OnInitDialog() override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SavePlacement();
    void LoadPlacement();
    CProfile &Profile() const;
    int *ModeCodeField();
    int OptionFromRadios() const;

    CProjectOptions *m_pDocumentOptions;
    CProjectOptions m_options;
    bool m_bChanged = false;
    int m_nChosenCode = 0;
    int m_nLastCount = 0;
    const QList<QPixmap> *m_icons;
    CProfile *m_pProfile;
    bool m_updating = false;

    CFlatComboBox *m_mode = nullptr;
    COwnerDrawListCtrl *m_list = nullptr;
    CFlatIconButton *m_takeActivated = nullptr;
    CFlatIconButton *m_remove = nullptr;
    CFlatIconButton *m_chooseCode = nullptr;
    QLabel *m_codeName = nullptr;
    QLineEdit *m_number = nullptr;
    QToolButton *m_numberUp = nullptr;
    QToolButton *m_numberDown = nullptr;
    QLabel *m_numberLabel = nullptr;
    QRadioButton *m_options3[3] = {};
    CFlatIconButton *m_subcodes = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_labelA = nullptr;
    QLabel *m_labelB = nullptr;
    QLabel *m_labelC = nullptr;
    QList<QLabel *> m_modeStatics;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
    int m_rangeLow = 0;
    int m_rangeHigh = 10000;
};
