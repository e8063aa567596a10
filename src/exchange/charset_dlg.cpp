/*
 * Each radio button's index is its id in the button group and its place in two parallel tables, so
 * the checked id converts straight to a character set. The constructor builds the buttons with
 * placeholder texts, and OnInitDialog fills in those still unresolved.
 */
#include "exchange/charset_dlg.h"

#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace
{

// The order must match CHOICE_TEXTS, and the 0 must stay at index OTHER_CHOICE.
constexpr int CHARSETS[] = {178, 161, 177, 0, 204};
constexpr int CHOICE_TEXTS[] = {102434, 102435, 102436, 102437, 102438};

} // namespace

// An index outside 0 to 4, such as the -1 of a group with no checked button, gives 0, the same as
// choice 3.
int CharsetOfChoice(int index)
{
    return index >= 0 && index < 5 ? CHARSETS[index] : 0;
}

// 161 gives 1, for example, while 238 is not in the table and gives -1.
int ChoiceOfCharset(int charset)
{
    for (int i = 0; i < 5; ++i)
        if (CHARSETS[i] == charset)
            return i;
    return -1;
}

CCharsetDlg::CCharsetDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR102433"));
    m_group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QRadioButton(QStringLiteral("@STR%1").arg(CHOICE_TEXTS[i]), this);
        // The buttons share the group's id; only the first is localised by id.
        SetControlId(button, i == 0 ? GROUP_ID : 0);
        button->setGeometry(16, 14 + i * 24, 180, 20);
        m_group->addButton(button, i);
        m_choices.append(button);
    }
    // One button is checked from the start, so GetCharset gives 0 until another is chosen.
    m_choices.at(OTHER_CHOICE)->setChecked(true);
    m_ok = new CFlatIconButton(this);
    m_ok->setText(QStringLiteral("@STR57345"));
    SetControlId(m_ok, 1);
    m_ok->setGeometry(210, 14, 80, 24);
    setFixedSize(300, 140);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

bool CCharsetDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    // Every radio text is set here: several share one control id.
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_choices.at(i)->text().startsWith(QLatin1String("@STR")))
            m_choices.at(i)->setText(UiString(CHOICE_TEXTS[i]));
    if (g_guiFont) {
        setFont(*g_guiFont);
        m_ok->setFont(*g_guiFont);
        for (QRadioButton *b : std::as_const(m_choices))
            b->setFont(*g_guiFont);
    }
    return true;
}

void CCharsetDlg::SetCharset(int charset)
{
    const int choice = ChoiceOfCharset(charset);
    if (choice >= 0)
        m_choices.at(choice)->setChecked(true);
}

int CCharsetDlg::GetCharset() const
{
    return CharsetOfChoice(m_group->checkedId());
}
