/*
 * Builds two small options dialogs and moves their values between public members and the controls.
 * The caller fills the members first; OnInitDialog copies them into the controls, and accept
 * copies them back just before the base class closes the dialog. Cancel reaches reject, which
 * leaves the members as they were. Return goes through keyPressEvent to the button that
 * AddOkCancel handed back, so it takes the same way as a click on OK.
 */
#include "tools/chart_options_dlgs.h"

#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/ui_utils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int IDS_OK = 57345;
constexpr int IDS_CANCEL = 57346;
constexpr int IDS_ONLY_ACTIVATED_CODES = 3132;
constexpr int IDS_SEQUENCE_CAPTION = 548;
constexpr int IDS_CODE_RELATIONS = 1009;
constexpr int IDS_DISTANCE = 118722;
constexpr int IDS_ONLY_ACTIVATED = 118720;
constexpr int IDS_FOLD_SUBCODES = 118721;

// The OK and Cancel row; answers the OK button, which Return presses.
QAbstractButton *AddOkCancel(QDialog *dialog, QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new CFlatIconButton(dialog);
    SetControlId(ok, 1);
    ok->setText(UiString(IDS_OK));
    auto *cancel = new CFlatIconButton(dialog);
    SetControlId(cancel, 2);
    cancel->setText(UiString(IDS_CANCEL));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    return ok;
}

} // namespace

// The box stays empty here, since the caller can set m_nNearDistance only after construction;
// OnInitDialog fills it.
CCOBrowserOptionsDlg::CCOBrowserOptionsDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(UiString(IDS_CODE_RELATIONS));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(UiString(IDS_DISTANCE), this));
    m_edit = new QLineEdit(this);
    SetControlId(m_edit, 1111);
    row->addWidget(m_edit);
    auto *up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto *down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    row->addWidget(up);
    row->addWidget(down);
    layout->addLayout(row);
    m_ok = AddOkCancel(this, layout);
    // Reads the text again at each click, so the arrows go on from a typed number. The result is
    // clamped: Down at 0 stays 0, and a typed 12000 with Up gives 12001, cut to 10000.
    auto step = [this](int delta) {
        const int value = ParseLeadingInt(m_edit->text().trimmed()) + delta;
        m_edit->setText(QString::number(std::clamp(value, 0, MAX_ARROW_VALUE)));
    };
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
}

bool CCOBrowserOptionsDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    m_edit->setText(QString::number(m_nNearDistance));
    return true;
}

void CCOBrowserOptionsDlg::keyPressEvent(QKeyEvent *event)
{
    // Keys that PressOnEnter does not take go on to the base class.
    if (!PressOnEnter(event, m_ok))
        CLocalizedDialog::keyPressEvent(event);
}

void CCOBrowserOptionsDlg::accept()
{
    // What was typed counts, beyond the arrows' range too; a distance is never negative.
    m_nNearDistance = std::max(0, ParseLeadingInt(m_edit->text().trimmed()));
    CLocalizedDialog::accept();
}

CSeqBrowserOptDlg::CSeqBrowserOptDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    auto *layout = new QVBoxLayout(this);
    m_only = new QCheckBox(UiString(IDS_ONLY_ACTIVATED), this);
    SetControlId(m_only, 1086);
    m_subcodes = new QCheckBox(UiString(IDS_FOLD_SUBCODES), this);
    SetControlId(m_subcodes, 1087);
    layout->addWidget(m_only);
    layout->addWidget(m_subcodes);
    m_ok = AddOkCancel(this, layout);
}

bool CSeqBrowserOptDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    setWindowTitle(UiString(IDS_SEQUENCE_CAPTION));
    // This overwrites the text that the constructor gave the box.
    m_only->setText(UiString(IDS_ONLY_ACTIVATED_CODES));
    // A check value other than 0, 1 or 2 shows unchecked.
    m_only->setChecked(m_bCodesActivated && (m_nOnlyActivated == 1 || m_nOnlyActivated == 2));
    // With no code activated the box is both clear and disabled, so the user cannot ask for a
    // restriction that would have nothing to work on.
    m_only->setEnabled(m_bCodesActivated);
    m_subcodes->setChecked(m_nWithSubcodes == 1 || m_nWithSubcodes == 2);
    return true;
}

void CSeqBrowserOptDlg::keyPressEvent(QKeyEvent *event)
{
    if (!PressOnEnter(event, m_ok))
        CLocalizedDialog::keyPressEvent(event);
}

void CSeqBrowserOptDlg::accept()
{
    // The && binds before the ?:, so the stored value is 1 only when codes are activated and the
    // box is checked. A value of 2 that came in as checked goes back as 1.
    m_nOnlyActivated = m_bCodesActivated && m_only->isChecked() ? 1 : 0;
    m_nWithSubcodes = m_subcodes->isChecked() ? 1 : 0;
    CLocalizedDialog::accept();
}
