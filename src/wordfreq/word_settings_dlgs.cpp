/*
 * Two dialogs that work on copies of the settings held in their public members. The caller fills
 * the members, OnInitDialog copies them into the controls, and closing copies the controls back
 * before the base class ends the dialog. The two differ in when they take the values:
 * CWordSettingsDlg takes them on reject as well as on accept, CQntOptionsDlg on accept alone.
 * Members set after OnInitDialog do not reach the controls.
 */
#include "wordfreq/word_settings_dlgs.h"

#include "data/word_analysis.h"
#include "platform/ui_strings.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/rich_edit50_ctrl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <climits>

namespace
{

constexpr int MIN_CHARS_ARROW_LIMIT = 10000;

// The arrows keep to 1 to their limit; a longer minimum typed in is taken
// as typed.
class CTypedBeyondArrowsSpinBox : public QSpinBox
{
public:
    CTypedBeyondArrowsSpinBox(int arrowLimit, QWidget *parent) : QSpinBox(parent), m_arrowLimit(arrowLimit) {}

    void stepBy(int steps) override
    {
        // Added in 64 bits, because a typed value may be as large as INT_MAX and one step more
        // would overflow an int.
        const qint64 wanted = qint64(value()) + steps;
        // From 9995 a step of 10 stops at 10000. From a typed 50000 one step down wants 49999 and
        // lands on 10000 as well. The inner qMax keeps the upper bound from falling below the
        // minimum, which qBound requires.
        setValue(int(qBound<qint64>(minimum(), wanted, qMax<qint64>(minimum(), m_arrowLimit))));
        selectAll();
    }

protected:
    // The up arrow ends at the arrow limit instead of at maximum(). The down arrow stays usable
    // above the limit, so a large typed value can still be stepped back into the range.
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() > minimum())
            enabled |= StepDownEnabled;
        if (value() < m_arrowLimit)
            enabled |= StepUpEnabled;
        return enabled;
    }

private:
    int m_arrowLimit;
};

constexpr int CMD_ENTER = 32964;
constexpr int CMD_NEXT_CONTROL = 33052;
constexpr int CMD_NOTHING = 32965;
constexpr int CMD_COPY = 32966;
constexpr int IDS_DICTIONARY_COUNT = 33090;
constexpr int IDS_CURRENT_STOP_LIST = 101035;

// Gives a placeholder and not the text itself: 105920 becomes "@STR105920", left for the dialog's
// localisation to resolve. A control without an id needs UiString instead.
QString Str(int id)
{
    return QStringLiteral("@STR%1").arg(id);
}

// A command's name as a caption: its menu text without the status line and
// without the mnemonic mark.
QString CommandName(int id)
{
    // "&Count\nCounts the words" becomes "Count".
    QString text = UiString(id).section(u'\n', 0, 0);
    text.remove(u'&');
    return text;
}
} // namespace

// ---------------------------------------------------------------------------

CWordSettingsDlg::CWordSettingsDlg(QWidget *parent) : CLocalizedAccelDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(Str(105920));
    // Controls without an id are not looked at by the localisation: their
    // texts are set here.
    auto *delimiterLabel = new QLabel(UiString(105921), this);
    m_delimiterEdit = new CRichEdit50Ctrl(this);
    // The delimiters are read back with toPlainText, so formatting would be lost anyway.
    m_delimiterEdit->setAcceptRichText(false);
    m_case = new QCheckBox(Str(105922), this);
    m_oneHit = new QCheckBox(Str(105923), this);
    m_noEmpty = new QCheckBox(Str(105925), this);
    m_validate = new QCheckBox(Str(105924), this);
    m_pathEdit = new QLineEdit(this);
    m_close = new QPushButton(Str(105916), this);
    // A push button in a QDialog is auto-default, so Enter in another field would press it and
    // close the dialog. OnCommand gives CMD_ENTER its own handling instead.
    m_close->setAutoDefault(false);
    SetControlId(m_delimiterEdit, IDC_DELIMITERS);
    SetControlId(m_case, IDC_CASE);
    SetControlId(m_oneHit, IDC_ONE_HIT);
    SetControlId(m_noEmpty, IDC_NO_EMPTY);
    SetControlId(m_validate, IDC_VALIDATE);
    SetControlId(m_pathEdit, IDC_REPORT_PATH);
    SetControlId(m_close, IDC_CLOSE);

    delimiterLabel->setGeometry(10, 8, 360, 18);
    m_delimiterEdit->setGeometry(10, 28, 360, 60);
    m_case->setGeometry(10, 96, 360, 22);
    m_oneHit->setGeometry(10, 120, 360, 22);
    m_noEmpty->setGeometry(10, 144, 360, 22);
    m_validate->setGeometry(10, 168, 360, 22);
    m_pathEdit->setGeometry(28, 192, 342, 24);
    m_close->setGeometry(280, 226, 90, 26);
    setFixedSize(380, 262);

    connect(m_validate, &QAbstractButton::toggled, m_pathEdit, &QWidget::setEnabled);
    // A click takes the same way as the close box, so reject() is the one place that reads the
    // delimiters.
    connect(m_close, &QAbstractButton::clicked, this, &CWordSettingsDlg::reject);
}

// Fills the members only, so it has to run before OnInitDialog. After that the controls hold the
// values, and reject() overwrites the members from them.
void CWordSettingsDlg::FromSettings(const WordAnalysisSettings &settings, const QString &delimiters)
{
    m_delimiters = delimiters;
    m_bCaseSensitive = settings.m_bCaseSensitive;
    m_bOneWordCount = settings.m_bOneWordCount;
    m_bNoEmptyItems = settings.m_bNoEmptyItems;
    m_bValidate = settings.m_bValidate;
    m_strValidatePath = settings.m_strValidatePath;
}

// Copies the members, which are up to date only once reject() or accept() has run. The delimiters
// are not part of the settings; the caller reads them from m_delimiters.
void CWordSettingsDlg::ToSettings(WordAnalysisSettings &settings) const
{
    settings.m_bCaseSensitive = m_bCaseSensitive;
    settings.m_bOneWordCount = m_bOneWordCount;
    settings.m_bNoEmptyItems = m_bNoEmptyItems;
    settings.m_bValidate = m_bValidate;
    settings.m_strValidatePath = m_strValidatePath;
}

bool CWordSettingsDlg::OnInitDialog()
{
    CLocalizedAccelDialog::OnInitDialog();
    m_case->setChecked(m_bCaseSensitive);
    m_oneHit->setChecked(m_bOneWordCount);
    m_noEmpty->setChecked(m_bNoEmptyItems);
    m_validate->setChecked(m_bValidate);
    m_pathEdit->setText(m_strValidatePath);
    // toggled is emitted only on a change. With m_bValidate false the new box stays unchecked and
    // sends nothing, so the path field has to be disabled here.
    m_pathEdit->setEnabled(m_bValidate);
    m_delimiterEdit->setPlainText(m_delimiters);
    return true;
}

// The part that accept() and reject() share; the delimiters are left out because only reject()
// takes them. The path is kept even while its box is off, so switching validation on again finds
// it.
void CWordSettingsDlg::TakeSwitches()
{
    m_bCaseSensitive = m_case->isChecked();
    m_bOneWordCount = m_oneHit->isChecked();
    m_bNoEmptyItems = m_noEmpty->isChecked();
    m_bValidate = m_validate->isChecked();
    m_strValidatePath = m_pathEdit->text();
}

void CWordSettingsDlg::reject()
{
    m_delimiters = m_delimiterEdit->toPlainText();
    TakeSwitches();
    QDialog::reject();
}

void CWordSettingsDlg::accept()
{
    // Only a command with the OK id gets here; it leaves the delimiters as given.
    TakeSwitches();
    QDialog::accept();
}

void CWordSettingsDlg::OnCommand(int command)
{
    if (command == CMD_ENTER) {
        // On the button the command closes the dialog as a click would; on any other control it
        // moves the focus on.
        if (focusWidget() == m_close)
            reject();
        else
            focusNextChild();
    } else if (command == CMD_NEXT_CONTROL) {
        focusNextChild();
    } else if (command == CMD_COPY) {
        if (m_delimiterEdit && m_delimiterEdit->hasFocus())
            m_delimiterEdit->copy();
    } else {
        CLocalizedAccelDialog::OnCommand(command);
    }
}

bool CWordSettingsDlg::OnAcceleratorKey(int command)
{
    // The key bound to nothing (Esc) goes on, so that it still closes the dialog.
    return command != CMD_NOTHING && CLocalizedAccelDialog::OnAcceleratorKey(command);
}

// ---------------------------------------------------------------------------

CQntOptionsDlg::CQntOptionsDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(Str(105930));
    m_minLabel = new QLabel(Str(105931), this);
    m_minChars = new CTypedBeyondArrowsSpinBox(MIN_CHARS_ARROW_LIMIT, this);
    // The range is open up to INT_MAX so that a typed number above the arrow limit is not cut; the
    // limit itself applies in stepBy and stepEnabled.
    m_minChars->setRange(1, INT_MAX);
    auto *columns = new QGroupBox(Str(105932), this);
    auto *group = new QButtonGroup(this);
    // The place in this list is also the button id and the value of m_nTypeCount, so the order
    // must stay totals, texts, text sets.
    const int columnTexts[3] = {105933, 105934, 105935};
    for (int i = 0; i < 3; ++i) {
        // These buttons get no control id, so their texts are looked up here and not left as
        // placeholders. They sit at 20, 44 and 68, and the last ends at 90 inside the box of
        // height 96.
        m_columns[i] = new QRadioButton(UiString(columnTexts[i]), columns);
        m_columns[i]->setGeometry(10, 20 + 24 * i, 320, 22);
        group->addButton(m_columns[i], i);
    }
    m_onlyActivated = new QCheckBox(Str(105936), this);
    m_onlySegments = new QCheckBox(Str(105937), this);
    m_useStopList = new QCheckBox(Str(105938), this);
    m_stopListFile = new CFlatComboBox(Qt::white, this);
    m_ok = new QPushButton(Str(105939), this);
    m_cancel = new QPushButton(Str(105940), this);
    m_ok->setDefault(true);
    SetControlId(m_minLabel, IDC_MIN_LABEL);
    SetControlId(m_minChars, IDC_MIN_CHARS);
    SetControlId(columns, IDC_COLUMNS);
    SetControlId(m_onlyActivated, IDC_ONLY_ACTIVATED);
    SetControlId(m_onlySegments, IDC_ONLY_SEGMENTS);
    SetControlId(m_useStopList, IDC_USE_STOP_LIST);
    SetControlId(m_stopListFile, IDC_STOP_LIST_FILE);
    SetControlId(m_ok, IDC_OK);
    SetControlId(m_cancel, IDC_CANCEL);

    m_minLabel->setGeometry(10, 12, 200, 20);
    m_minChars->setGeometry(220, 10, 80, 24);
    columns->setGeometry(10, 42, 340, 96);
    m_onlyActivated->setGeometry(10, 146, 340, 22);
    m_onlySegments->setGeometry(10, 170, 340, 22);
    m_useStopList->setGeometry(10, 194, 340, 22);
    m_stopListFile->setGeometry(28, 218, 322, 24);
    m_ok->setGeometry(360, 10, 90, 26);
    m_cancel->setGeometry(360, 42, 90, 26);
    setFixedSize(460, 254);

    connect(m_useStopList, &QAbstractButton::toggled, m_stopListFile, [this](bool on) {
        m_stopListFile->setEnabled(on);
        m_stopListFile->update();
    });
    connect(m_ok, &QAbstractButton::clicked, this, &CQntOptionsDlg::accept);
    // Goes straight to the base class, so no member changes on Cancel.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CQntOptionsDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    m_minChars->setValue(m_nMinChars);
    // A value outside 0 to 2 checks no button, and accept() then leaves m_nTypeCount as it was.
    if (m_nTypeCount >= 0 && m_nTypeCount < 3)
        m_columns[m_nTypeCount]->setChecked(true);
    m_onlyActivated->setChecked(m_bOnlyActivatedTexts);
    m_onlySegments->setChecked(m_bOnlyActivatedSegments);
    m_useStopList->setChecked(m_bUseStopList);
    if (m_bDictionaryMode) {
        // Follows the base class initialisation, so the command name is added to the title as that
        // left it. Filling both places in one arg() call keeps a "%2" within the title from being
        // replaced.
        setWindowTitle(QStringLiteral("%1 - %2").arg(windowTitle(), CommandName(IDS_DICTIONARY_COUNT)));
        for (QWidget *w : {static_cast<QWidget *>(m_minLabel), static_cast<QWidget *>(m_minChars),
                           static_cast<QWidget *>(m_useStopList), static_cast<QWidget *>(m_stopListFile)})
            w->hide();
    } else {
        m_stopListFile->clear();
        // Item id 0 stands for the current stop list; the recent paths get 1, 2 and so on, which
        // is their place in the list plus one. accept() relies on this numbering.
        m_stopListFile->AddItem(-1, UiString(IDS_CURRENT_STOP_LIST), 0);
        if (m_pRecentPaths) {
            quint32 id = 1;
            for (const QString &path : *m_pRecentPaths)
                m_stopListFile->AddItem(-1, path, id++);
        }
        m_stopListFile->setCurrentIndex(0);
        // Set directly for the same reason as the path field above: an unchecked box that stays
        // unchecked emits no toggled signal.
        m_stopListFile->setEnabled(m_bUseStopList);
    }
    return true;
}

void CQntOptionsDlg::accept()
{
    // Emptied first, so that a file chosen in an earlier run does not survive a switch back to the
    // current stop list.
    m_strStopListFile.clear();
    const int index = m_stopListFile->currentIndex();
    // No selection counts as id 0, the current stop list.
    const quint32 id = index >= 0 ? m_stopListFile->GetItemId(index) : 0;
    // The path list belongs to the caller, so the id is checked against its present size. With two
    // paths id 2 gives at(1), while id 3 leaves the file name empty.
    if (!m_bDictionaryMode && m_useStopList->isChecked() && id != 0 && m_pRecentPaths
        && int(id) <= m_pRecentPaths->size())
        m_strStopListFile = m_pRecentPaths->at(int(id) - 1);
    // In dictionary mode these controls are hidden, and the members keep what the caller put in.
    if (!m_bDictionaryMode) {
        m_nMinChars = m_minChars->value();
        m_bUseStopList = m_useStopList->isChecked();
    }
    for (int i = 0; i < 3; ++i)
        if (m_columns[i]->isChecked())
            m_nTypeCount = i;
    m_bOnlyActivatedTexts = m_onlyActivated->isChecked();
    m_bOnlyActivatedSegments = m_onlySegments->isChecked();
    QDialog::accept();
}
