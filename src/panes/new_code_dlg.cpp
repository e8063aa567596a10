/*
 * Asks for one new code and leaves the answer in public members. The caller sets m_pDoc,
 * m_parentId and m_takenNames before the dialog opens, because OnInitDialog and accept read them,
 * and takes m_name, m_memo and m_color after it is accepted. The document is only read here, for
 * the parent's colour; the one thing stored is the inherit choice in the profile. IsCodeNameTaken
 * and PaintCodeColorSwatch hold no state and also serve CNewCodeListDlg.
 */
#include "panes/new_code_dlg.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/object_color.h"
#include "platform/color_utils.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/ui_utils.h"
#include "ui/rich_edit50_ctrl.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>

namespace
{
constexpr int IDS_NAME_TAKEN = 5791;
} // namespace

bool IsCodeNameTaken(const QString &name, const QStringList &taken)
{
    const QString trimmed = name.trimmed();
    for (const QString &other : taken)
        if (EqualIgnoringCase(other.trimmed(), trimmed))
            return true;
    return false;
}

CNewCodeDlg::CNewCodeDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR118600"));
    auto *nameLabel = new QLabel(QStringLiteral("@STR118601"), this);
    m_nameEdit = new QLineEdit(this);
    auto *memoLabel = new QLabel(QStringLiteral("@STR118602"), this);
    m_memoEdit = new CRichEdit50Ctrl(this);
    m_inheritBox = new QCheckBox(QStringLiteral("@STR118603"), this);
    m_colorButton = new CFlatIconButton(this);
    m_colorButton->setText(QStringLiteral("@STR118604"));
    m_okButton = new CFlatIconButton(this);
    m_okButton->setText(QStringLiteral("@STR57345"));
    m_cancelButton = new CFlatIconButton(this);
    m_cancelButton->setText(QStringLiteral("@STR57346"));
    nameLabel->setBuddy(m_nameEdit);
    memoLabel->setBuddy(m_memoEdit);
    SetControlId(nameLabel, 1001);
    SetControlId(memoLabel, 1002);
    SetControlId(m_nameEdit, 2004);
    SetControlId(m_memoEdit, 245);
    SetControlId(m_inheritBox, 1158);
    SetControlId(m_colorButton, 1159);
    SetControlId(m_okButton, 1);
    SetControlId(m_cancelButton, 2);

    nameLabel->setGeometry(10, 10, 300, 18);
    m_nameEdit->setGeometry(10, 30, 300, 24);
    memoLabel->setGeometry(10, 62, 300, 18);
    m_memoEdit->setGeometry(10, 82, 300, 110);
    m_inheritBox->setGeometry(10, 200, 300, 22);
    m_colorButton->setGeometry(10, 228, 90, 26);
    m_okButton->setGeometry(320, 30, 90, 26);
    m_cancelButton->setGeometry(320, 62, 90, 26);
    setFixedSize(420, 266);

    connect(m_okButton, &QAbstractButton::clicked, this, &CNewCodeDlg::accept);
    // Cancel leaves m_name and m_memo as they were, but m_color may already hold a colour picked
    // in OnChooseColor.
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    // clicked, unlike toggled, does not fire for setChecked, so OnInitDialog has to set the colour
    // button's state itself.
    connect(m_inheritBox, &QAbstractButton::clicked, this, &CNewCodeDlg::OnInheritColor);
    connect(m_colorButton, &QAbstractButton::clicked, this, &CNewCodeDlg::OnChooseColor);
}

CProfile &CNewCodeDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

void CNewCodeDlg::keyPressEvent(QKeyEvent *event)
{
    if (!PressOnEnter(event, m_okButton))
        CLocalizedDialog::keyPressEvent(event);
}

bool CNewCodeDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    m_nameEdit->setMaxLength(NAME_LIMIT);
    m_memoEdit->setAcceptRichText(false);
    // A code without a parent has no colour to inherit.
    if (m_parentId == 0) {
        m_inheritBox->setChecked(false);
        m_inheritBox->setEnabled(false);
    } else {
        // A profile without the key gives 1, so inheriting is the default.
        m_inheritBox->setChecked(Profile().GetInt(QLatin1String(NEW_CODE_SECTION),
                                                  QLatin1String(INHERIT_COLOR_KEY), 1) != 0);
        m_colorButton->setEnabled(!m_inheritBox->isChecked());
    }
    m_nameEdit->setFocus();
    return true;
}

std::uint32_t CNewCodeDlg::SwatchColor() const
{
    if (m_parentId != 0 && m_inheritBox->isChecked() && m_pDoc)
        return m_pDoc->GetObjectColor(TOPIC_CODEWORDS, m_parentId);
    return m_color;
}

void CNewCodeDlg::paintEvent(QPaintEvent *event)
{
    // The base class paints first, or it could cover the swatch.
    CLocalizedDialog::paintEvent(event);
    PaintCodeColorSwatch(this, m_colorButton, m_nameEdit, SwatchColor());
}

void CNewCodeDlg::OnInheritColor()
{
    m_colorButton->setEnabled(!(m_parentId != 0 && m_inheritBox->isChecked()));
    update();
}

void CNewCodeDlg::OnChooseColor()
{
    const QColor chosen = QColorDialog::getColor(ColorFromColorref(ShownColor(m_color)), this);
    // An invalid colour means the picker was cancelled; the old colour stays.
    if (!chosen.isValid())
        return;
    m_color = ColorrefFromColor(chosen);
    update();
}

void CNewCodeDlg::Warn(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void CNewCodeDlg::accept()
{
    const QString name = m_nameEdit->text().trimmed();
    // An empty name passes and closes the dialog with an empty m_name, which the caller has to
    // expect. A taken name returns before QDialog::accept, so the dialog stays open with its
    // fields as typed.
    if (!name.isEmpty() && !m_takenNames.isEmpty() && IsCodeNameTaken(name, m_takenNames)) {
        Warn(UiString(IDS_NAME_TAKEN));
        m_nameEdit->setFocus();
        return;
    }
    m_name = name;
    m_memo = m_memoEdit->toPlainText().trimmed();
    // The inherited colour replaces any picked one, so the caller reads m_color in either case.
    if (m_inheritBox->isChecked() && m_parentId != 0 && m_pDoc)
        m_color = m_pDoc->GetObjectColor(TOPIC_CODEWORDS, m_parentId);
    // Without a parent the box was forced off; storing that would overwrite the user's last real
    // choice.
    if (m_parentId != 0)
        Profile().WriteInt(QLatin1String(NEW_CODE_SECTION), QLatin1String(INHERIT_COLOR_KEY),
                           m_inheritBox->isChecked() ? 1 : 0);
    QDialog::accept();
}

void PaintCodeColorSwatch(QWidget *dialog, const QWidget *colorButton, const QWidget *nameEdit,
                          std::uint32_t color)
{
    // geometry() is relative to the parent, so both widgets must be direct children of `dialog`.
    // In CNewCodeDlg the button ends at x 99 and the name field at 309, which puts the swatch at
    // 109 to 299.
    const QRect button = colorButton->geometry();
    const QRect swatch(QPoint(button.right() + 10, button.top()),
                       QPoint(nameEdit->geometry().right() - 10, button.bottom()));
    QPainter painter(dialog);
    painter.fillRect(swatch, ColorFromColorref(color));
}
