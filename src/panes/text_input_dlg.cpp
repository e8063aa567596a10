/*
 * Asks for one line of text, handing it in and out through m_text. The caller fills the public
 * fields before OnInitDialog copies them into the controls; accept copies the edited text back,
 * while Cancel leaves m_text as it was.
 */
#include "panes/text_input_dlg.h"

#include "platform/ui_strings.h"
#include "ui/control_id.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CTextInputDlg::CTextInputDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR57790"));
    m_label = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_label->setBuddy(m_edit);
    auto *ok = new QPushButton(QStringLiteral("@STR57345"), this);
    auto *cancel = new QPushButton(QStringLiteral("@STR57346"), this);
    SetControlId(m_edit, EDIT_ID);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    ok->setDefault(true);
    m_label->setGeometry(10, 10, 260, 18);
    m_edit->setGeometry(10, 30, 260, 22);
    ok->setGeometry(280, 10, 80, 24);
    cancel->setGeometry(280, 40, 80, 24);
    setFixedSize(370, 66);
    connect(ok, &QPushButton::clicked, this, &CTextInputDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CTextInputDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    // Follows the base class's set-up, so that the caller's prompt and caption are applied last.
    m_label->setText(m_prompt.isEmpty() ? UiString(IDS_DEFAULT_PROMPT) : m_prompt);
    if (m_maxLength > 0)
        m_edit->setMaxLength(m_maxLength);
    // The limit is already set, so a longer initial text is cut too: with a limit of 5, "abcdefg"
    // appears as "abcde".
    m_edit->setText(m_text);
    if (!m_caption.isEmpty())
        setWindowTitle(m_caption);
    m_edit->setFocus();
    m_edit->selectAll();
    return true;
}

void CTextInputDlg::accept()
{
    m_text = m_edit->text();
    QDialog::accept();
}
