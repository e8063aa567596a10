/*
 * Fills two check-list dialogs from the entries their opener supplies and writes the ticks back on
 * OK. Each row carries the index of its entry, so ticks find their way back by that index and not
 * by name. While a dialog is open the ticks live in the rows and reach m_items in accept(), so a
 * cancelled dialog leaves the entries' ticks as they were.
 */
#include "panes/check_list_dlg.h"

#include "panes/color_filter_dlg.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"

#include <QCheckBox>
#include <QListWidget>

#include <algorithm>

namespace
{
const QColor DEFAULT_ITEM_COLOR(0x80, 0x00, 0x00); // 0x000080 as a COLORREF

void SetUpList(QListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideRight);
    if (g_guiFont)
        list->setFont(*g_guiFont);
}

// The row has no list yet; it belongs to the caller until addItem() takes it over. Leaving out
// ItemIsEditable keeps the names from being edited in place.
QListWidgetItem *CheckRow(const QString &name, int index, bool ticked)
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, index);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Reads the ticks of the rows back into the items their index names.
template <class Item> void ReadTicks(const QListWidget *list, QList<Item> &items)
{
    for (int i = 0; i < list->count(); ++i) {
        const int index = list->item(i)->data(Qt::UserRole).toInt();
        // An index outside the items is skipped, so that a row cannot write past them.
        if (index >= 0 && index < items.size())
            items[index].ticked = list->item(i)->checkState() == Qt::Checked;
    }
}

void PlaceButtons(QWidget *dlg, QListWidget *list, const QList<CFlatIconButton *> &right,
                  CFlatIconButton *all, CFlatIconButton *none)
{
    list->setGeometry(10, 10, 260, 260);
    int y = 10;
    for (CFlatIconButton *b : right) {
        b->setGeometry(280, y, 100, 26);
        y += 32;
    }
    all->setGeometry(10, 276, 126, 26);
    none->setGeometry(144, 276, 126, 26);
    dlg->setFixedSize(390, 340);
}
} // namespace

CCheckListDlg::CCheckListDlg(QWidget *parent, bool altCaption, bool option)
    : CTickListDlg(TEMPLATE_ID, parent), m_option(option), m_altCaption(altCaption)
{
    setWindowTitle(QStringLiteral("@STR118619"));
    m_optionBox = new QCheckBox(QStringLiteral("@STR118620"), this);
    m_defaultsButton = new CFlatIconButton(this);
    m_defaultsButton->setText(QStringLiteral("@STR118621"));
    SetControlId(m_defaultsButton, 5);
    SetControlId(m_optionBox, 1170);
    ChainTabOrder({m_list, m_optionBox, m_okButton, m_cancelButton, m_defaultsButton, m_allButton,
                   m_noneButton});
    PlaceButtons(this, m_list, {m_okButton, m_cancelButton, m_defaultsButton}, m_allButton,
                 m_noneButton);
    m_optionBox->setGeometry(10, 308, 370, 22);
    connect(m_defaultsButton, &QAbstractButton::clicked, this, &CCheckListDlg::OnRestoreDefaults);
}

bool CCheckListDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (m_altCaption)
        setWindowTitle(UiString(ALT_CAPTION));
    SetUpList(m_list);
    m_list->clear();
    for (int i = 0; i < m_items.size(); ++i) {
        // The cut to NAME_LIMIT is for the row alone; the entry keeps its full name.
        QListWidgetItem *row = CheckRow(m_items[i].name.left(NAME_LIMIT), i, m_items[i].ticked);
        if (m_showDefaults && m_items[i].isDefault)
            row->setForeground(DEFAULT_ITEM_COLOR);
        m_list->addItem(row);
    }
    m_defaultsButton->setVisible(m_showDefaults);
    m_optionBox->setChecked(m_option);
    m_optionBox->setVisible(m_option);
    return true;
}

// Changes the rows alone; m_items follows in accept(), so Cancel still undoes a restore.
void CCheckListDlg::OnRestoreDefaults()
{
    repaint();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *row = m_list->item(i);
        const int index = row->data(Qt::UserRole).toInt();
        if (index >= 0 && index < m_items.size())
            row->setCheckState(m_items[index].isDefault ? Qt::Checked : Qt::Unchecked);
    }
}

void CCheckListDlg::accept()
{
    m_okButton->repaint();
    // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be false
    // while the dialog is not shown. A hidden box gives false.
    m_option = !m_optionBox->isHidden() && m_optionBox->isChecked();
    ReadTicks(m_list, m_items);
    QDialog::accept();
}

CCodeCheckListDlg::CCodeCheckListDlg(QWidget *parent) : CTickListDlg(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR118622"));
    PlaceButtons(this, m_list, {m_okButton, m_cancelButton}, m_allButton, m_noneButton);
    // Without an option box the dialog ends 10 below the tick buttons (302), so the height
    // PlaceButtons has just set is replaced.
    setFixedSize(390, 312);
}

bool CCodeCheckListDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    SetUpList(m_list);
    // Sorted before the rows are made, since each row stores its entry's index. It is m_items
    // itself that is reordered, so the opener finds the entries in this order. Equal places are
    // settled by id: (order 2, id 7), (1, 9), (2, 3) become ids 9, 3, 7.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const CodeCheckItem &a, const CodeCheckItem &b) {
                         return a.order != b.order ? a.order < b.order : a.id < b.id;
                     });
    m_list->clear();
    for (int i = 0; i < m_items.size(); ++i)
        m_list->addItem(CheckRow(m_items[i].name.left(NAME_LIMIT), i, m_items[i].ticked));
    return true;
}

void CCodeCheckListDlg::accept()
{
    m_okButton->repaint();
    ReadTicks(m_list, m_items);
    QDialog::accept();
}
