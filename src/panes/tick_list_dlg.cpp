/*
 * Makes the list and the four buttons that tick-list dialogs share, and wires the buttons up. OK
 * and Cancel go to the dialog's accept and reject, while the other two set every row through
 * SetAllChecked. No control gets a position here; a derived dialog has to place them and can then
 * call ChainTabOrder.
 */
#include "panes/tick_list_dlg.h"

#include "panes/color_filter_dlg.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"

#include <QListWidget>

CTickListDlg::CTickListDlg(int templateId, QWidget *parent) : CLocalizedDialog(templateId, parent)
{
    m_list = new QListWidget(this);
    m_okButton = new CFlatIconButton(this);
    m_okButton->setText(QStringLiteral("@STR57345"));
    m_cancelButton = new CFlatIconButton(this);
    m_cancelButton->setText(QStringLiteral("@STR57346"));
    m_allButton = new CFlatIconButton(this);
    m_allButton->setText(QStringLiteral("@STR5789"));
    m_noneButton = new CFlatIconButton(this);
    m_noneButton->setText(QStringLiteral("@STR5790"));
    SetControlId(m_okButton, 1);
    SetControlId(m_cancelButton, 2);
    SetControlId(m_allButton, 3);
    SetControlId(m_noneButton, 4);
    SetControlId(m_list, 1032);
    // accept and reject are virtual: each dialog's own run.
    connect(m_okButton, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_allButton, &QAbstractButton::clicked, this, &CTickListDlg::OnCheckAll);
    connect(m_noneButton, &QAbstractButton::clicked, this, &CTickListDlg::OnCheckNone);
}

void CTickListDlg::ChainTabOrder(const QList<QWidget *> &widgets)
{
    // Links neighbours from first to last, each call building on the one before; a list of none or
    // one changes nothing.
    for (int i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void CTickListDlg::OnCheckAll()
{
    // repaint draws the dialog at once instead of waiting for the event loop, so it is up to date
    // before the rows change.
    repaint();
    SetAllChecked(m_list, true);
}

void CTickListDlg::OnCheckNone()
{
    repaint();
    SetAllChecked(m_list, false);
}
