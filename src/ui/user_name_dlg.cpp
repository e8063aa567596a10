/*
 * Lets the user type a name or pick one from a list, and passes both through public members. The
 * caller fills m_history and m_currentName before the dialog opens; OnInitDialog builds the list
 * from them with UserComboEntries, and accept writes both back. Cancelling leaves them untouched.
 * The dialog itself calls neither MergeUserHistory nor IsStorableUserName.
 */
#include "ui/user_name_dlg.h"

#include "platform/text_utils.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/ui_utils.h"

#include <QLabel>
#include <QLineEdit>

namespace
{

bool ContainsIgnoringCase(const QStringList &list, const QString &name)
{
    for (const QString &entry : list)
        if (EqualIgnoringCase(entry, name))
            return true;
    return false;
}

} // namespace

QStringList UserComboEntries(const QStringList &history, const QString &current)
{
    if (history.isEmpty())
        return {current};
    QStringList entries = history;
    // The history's spelling wins: "abc" in the history and "ABC" as current name give one entry,
    // "abc".
    if (!ContainsIgnoringCase(history, current))
        entries << current;
    return entries;
}

QStringList MergeUserHistory(const QStringList &history, const QString &name)
{
    QStringList merged;
    for (const QString &entry : history)
        if (!entry.isEmpty() && !ContainsIgnoringCase(merged, entry))
            merged << entry;
    if (!name.isEmpty() && !ContainsIgnoringCase(merged, name))
        merged << name;
    return merged;
}

bool IsStorableUserName(const QString &name)
{
    return !name.contains(QLatin1Char('|'));
}

CUserNameDlg::CUserNameDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR88101"));
    m_label = new QLabel(QStringLiteral("@STR88102"), this);
    m_combo = new CFlatComboBox(Qt::white, this);
    m_combo->setEditable(true);
    // Without this, Enter would add the typed text to the list, and accept would return it as
    // history.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_ok = new CFlatIconButton(this);
    m_cancel = new CFlatIconButton(this);
    m_ok->setText(QStringLiteral("@STR57345"));
    m_cancel->setText(QStringLiteral("@STR57346"));
    SetControlId(m_combo, NAME_ID);
    SetControlId(m_ok, 1);
    SetControlId(m_cancel, 2);
    SetControlId(m_label, LABEL_ID);
    // The label's mnemonic leads to the name.
    m_label->setBuddy(m_combo);
    m_label->setGeometry(10, 10, 250, 18);
    m_combo->setGeometry(10, 30, 250, 24);
    m_ok->setGeometry(270, 10, 80, 24);
    m_cancel->setGeometry(270, 40, 80, 24);
    setFixedSize(360, 70);
    connect(m_ok, &QAbstractButton::clicked, this, &CUserNameDlg::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CUserNameDlg::keyPressEvent(QKeyEvent *event)
{
    if (!PressOnEnter(event, m_ok))
        CLocalizedDialog::keyPressEvent(event);
}

bool CUserNameDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont) {
        for (QWidget *w : std::initializer_list<QWidget *>{this, m_combo, m_ok, m_cancel, m_label})
            w->setFont(*g_guiFont);
    }
    // Emptied first, so that running this again does not double the entries.
    m_combo->clear();
    for (const QString &name : UserComboEntries(m_history, m_currentName))
        m_combo->addItem(name);
    // The first entry that starts with the current name, as the user typed it.
    int selected = -1;
    // A beginning is enough for a match, and an empty current name matches the first entry.
    for (int i = 0; i < m_combo->count(); ++i) {
        if (m_combo->itemText(i).startsWith(m_currentName, Qt::CaseInsensitive)) {
            selected = i;
            break;
        }
    }
    m_combo->setCurrentIndex(selected);
    // Index -1 clears the edit line, so the name is put in after the index is set.
    if (selected < 0)
        m_combo->setEditText(m_currentName);
    return true;
}

void CUserNameDlg::accept()
{
    // This is the text of the edit line, neither trimmed nor checked. A newly typed name is not in
    // the list, so it comes back here but not in m_history.
    m_currentName = m_combo->currentText();
    m_history.clear();
    for (int i = 0; i < m_combo->count(); ++i)
        m_history << m_combo->itemText(i);
    // Comes last: it closes the dialog and emits accepted(), when both members must already be
    // filled.
    QDialog::accept();
}
