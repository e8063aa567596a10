/*
 * Edits a few values that the caller keeps in the dialog's public members. OnInitDialog copies
 * them into the controls and accept checks the texts and copies them back, so cancelling leaves
 * the members as they were. A percentage is held by a line edit with a spin box beside it as its
 * arrows, and ParsePercent decides for both typing and OK whether a text is valid. The radio
 * buttons enable or disable the paragraph distances; without the context part those controls are
 * hidden, and accept neither checks nor stores them.
 */
#include "tools/auto_code_dlg.h"

#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>

namespace
{

constexpr int IDS_PERCENT_RANGE = 118449;

// An edit with its spin: the spin moves the number, typing moves the spin.
QSpinBox *PairSpin(QWidget *parent, QLineEdit *edit, int id)
{
    auto *spin = new QSpinBox(parent);
    SetControlId(spin, id);
    spin->setRange(0, 100);
    // The spin box is laid out as an 18 pixel strip; its own digits are made transparent, since
    // the number is read in the edit.
    spin->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
    // setText does not emit textEdited, so this does not come back through the connection below.
    QObject::connect(spin, &QSpinBox::valueChanged, edit,
                     [edit](int value) { edit->setText(QString::number(value)); });
    QObject::connect(edit, &QLineEdit::textEdited, spin, [spin](const QString &text) {
        const int value = ParsePercent(text);
        if (value >= 0) {
            // Without the block the spin would rewrite the text during typing: "07" sets the spin
            // to 7, and valueChanged would turn the edit into "7". Text that is not a valid
            // percentage leaves the spin at its last number.
            const QSignalBlocker block(spin);
            spin->setValue(value);
        }
    });
    return spin;
}

} // namespace

int ParsePercent(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // " 50 " gives 50; an empty text, "12.5" and "101" give -1. As 0 is a valid percentage,
    // callers must test for less than 0.
    return ok && value >= 0 && value <= 100 ? value : -1;
}

// The image list is kept as a pointer and read in OnInitDialog, so it must live at least until
// then.
CAutoCodeDlg::CAutoCodeDlg(QWidget *parent, const QList<QPixmap> *images, bool showContext)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_images(images), m_showContext(showContext)
{
    setWindowTitle(QStringLiteral("@STR118440"));
    auto *codeLabel = new QLabel(QStringLiteral("@STR118441"), this);
    m_codeBox = new CFlatComboBox(Qt::white, this);
    auto *weightLabel = new QLabel(QStringLiteral("@STR118442"), this);
    m_weightEdit = new QLineEdit(this);
    m_weightSpin = PairSpin(this, m_weightEdit, 1097);
    m_hitRadio = new QRadioButton(QStringLiteral("@STR118443"), this);
    m_sentenceRadio = new QRadioButton(QStringLiteral("@STR118444"), this);
    m_paragraphRadio = new QRadioButton(QStringLiteral("@STR118445"), this);
    auto *beforeLabel = new QLabel(QStringLiteral("@STR118446"), this);
    m_beforeEdit = new QLineEdit(this);
    m_beforeSpin = PairSpin(this, m_beforeEdit, 1096);
    auto *afterLabel = new QLabel(QStringLiteral("@STR118447"), this);
    m_afterEdit = new QLineEdit(this);
    m_afterSpin = PairSpin(this, m_afterEdit, 1215);
    m_okButton = new CFlatIconButton(this);
    m_okButton->setText(QStringLiteral("@STR118448"));
    m_cancelButton = new CFlatIconButton(this);
    m_cancelButton->setText(QStringLiteral("@STR57346"));

    SetControlId(m_codeBox, 510);
    SetControlId(m_weightEdit, 1092);
    SetControlId(m_hitRadio, 1100);
    SetControlId(m_sentenceRadio, 1103);
    SetControlId(m_paragraphRadio, 1101);
    SetControlId(m_beforeEdit, 1091);
    SetControlId(m_afterEdit, 1216);
    SetControlId(beforeLabel, 1098);
    SetControlId(afterLabel, 1099);
    SetControlId(weightLabel, 1102);
    SetControlId(m_okButton, 1);
    SetControlId(m_cancelButton, 2);

    codeLabel->setGeometry(10, 10, 60, 22);
    m_codeBox->setGeometry(75, 10, 230, 24);
    weightLabel->setGeometry(10, 42, 140, 22);
    m_weightEdit->setGeometry(155, 42, 44, 22);
    m_weightSpin->setGeometry(199, 42, 18, 22);
    m_hitRadio->setGeometry(10, 74, 295, 22);
    m_sentenceRadio->setGeometry(10, 98, 295, 22);
    m_paragraphRadio->setGeometry(10, 122, 295, 22);
    beforeLabel->setGeometry(30, 148, 120, 22);
    m_beforeEdit->setGeometry(155, 148, 44, 22);
    m_beforeSpin->setGeometry(199, 148, 18, 22);
    afterLabel->setGeometry(30, 174, 120, 22);
    m_afterEdit->setGeometry(155, 174, 44, 22);
    m_afterSpin->setGeometry(199, 174, 18, 22);
    m_okButton->setGeometry(320, 10, 100, 26);
    m_cancelButton->setGeometry(320, 42, 100, 26);
    setFixedSize(432, 208);

    // Two overlapping groups: the first is hidden when there is no context part, the second, a
    // subset of it, follows the paragraph radio.
    m_contextControls = {m_hitRadio, m_sentenceRadio, m_paragraphRadio, beforeLabel, m_beforeEdit,
                         m_beforeSpin, afterLabel, m_afterEdit, m_afterSpin};
    m_paragraphControls = {beforeLabel, m_beforeEdit, m_beforeSpin, afterLabel, m_afterEdit,
                           m_afterSpin};

    connect(m_okButton, &QAbstractButton::clicked, this, &CAutoCodeDlg::accept);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    // A change of choice emits toggled for the radio going off and the one going on; the slot
    // reads the current state, so running twice gives the same result.
    for (QRadioButton *radio : {m_hitRadio, m_sentenceRadio, m_paragraphRadio})
        connect(radio, &QAbstractButton::toggled, this, &CAutoCodeDlg::UpdateContextControls);
}

// A mode outside 0 to 2 gives null, which OnInitDialog answers by choosing the hit.
QRadioButton *CAutoCodeDlg::ContextRadio(int mode) const
{
    return mode == 0 ? m_hitRadio : mode == 1 ? m_sentenceRadio : mode == 2 ? m_paragraphRadio : nullptr;
}

void CAutoCodeDlg::UpdateContextControls()
{
    for (QWidget *control : std::as_const(m_paragraphControls))
        control->setEnabled(m_paragraphRadio->isChecked());
}

bool CAutoCodeDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont)
        m_codeBox->setFont(*g_guiFont);
    if (m_images && m_images->size() > 8)
        setWindowIcon(QIcon(m_images->at(8)));
    m_okButton->SetImageList(3041, QColor(0, 255, 255), 15);

    // Values from the caller are clamped, not refused: a weight of 150 is shown as 100.
    m_weightEdit->setText(QString::number(std::clamp(m_weight, 0, 100)));
    m_beforeEdit->setText(QString::number(std::clamp(m_before, 0, 100)));
    m_afterEdit->setText(QString::number(std::clamp(m_after, 0, 100)));
    // Filling the edits from code does not emit textEdited, so the spins need their start values
    // set here.
    for (QSpinBox *spin : {m_weightSpin, m_beforeSpin, m_afterSpin}) {
        const QSignalBlocker block(spin);
        spin->setValue(spin == m_weightSpin ? std::clamp(m_weight, 0, 100)
                       : spin == m_beforeSpin ? std::clamp(m_before, 0, 100)
                                              : std::clamp(m_after, 0, 100));
    }
    if (QRadioButton *radio = ContextRadio(m_contextMode))
        radio->setChecked(true);
    else
        m_hitRadio->setChecked(true);
    // Called directly because setChecked emits nothing when the radio is already checked.
    UpdateContextControls();

    // The entry named like the code, the last of several such; else the first.
    int selected = m_codeIds.isEmpty() ? -1 : 0;
    // The shorter of the two lists sets the end. Entry i of the box stands for code i, which is
    // why the loop index can serve as the selection.
    for (int i = 0; i < m_codeIds.size() && i < m_codeNames.size(); ++i) {
        m_codeBox->AddItem(-1, m_codeNames.at(i), quint32(m_codeIds.at(i)));
        if (EqualIgnoringCase(m_codeNames.at(i), m_codeName))
            selected = i;
    }
    m_codeBox->setCurrentIndex(selected);

    if (!m_showContext) {
        for (QWidget *control : std::as_const(m_contextControls))
            control->hide();
        // bottom() is the last row inside the button, hence the 1. With the constructor's geometry
        // that is 42 + 26 - 1 = 67, plus 1 and a margin of 12, so the height becomes 80.
        setFixedHeight(m_cancelButton->geometry().bottom() + 1 + 12);
    }
    return true;
}

void CAutoCodeDlg::Warn(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void CAutoCodeDlg::accept()
{
    QList<QLineEdit *> edits = {m_weightEdit};
    if (m_showContext)
        edits << m_beforeEdit << m_afterEdit;
    for (QLineEdit *edit : std::as_const(edits)) {
        if (ParsePercent(edit->text()) < 0) {
            Warn(UiString(IDS_PERCENT_RANGE));
            edit->setFocus();
            edit->selectAll();
            // Returning without the base accept keeps the dialog open. The members are still
            // untouched, because the checks come before the first assignment.
            return;
        }
    }
    m_weight = ParsePercent(m_weightEdit->text());
    if (m_showContext) {
        m_before = ParsePercent(m_beforeEdit->text());
        m_after = ParsePercent(m_afterEdit->text());
        m_contextMode = m_sentenceRadio->isChecked() ? 1 : m_paragraphRadio->isChecked() ? 2 : 0;
    }
    const int index = m_codeBox->currentIndex();
    // With nothing selected the index is -1 and m_code keeps the caller's value.
    if (index >= 0)
        m_code = int(m_codeBox->GetItemId(index));
    CLocalizedDialog::accept();
}
