#pragma once

// Where the user clicks in the exchange assignment dialog.

#include "exchange/exchange_assign_dlg.h"
#include "support/modal_steps.h"
#include "ui/color_menu.h"
#include "ui/inplace_edit.h"

#include <QHeaderView>
#include <QPoint>

// The middle of a row's project cell, in the list's viewport.
inline QPoint ProjectCell(CExchangeAssignDlg &dialog, int row)
{
    COwnerDrawListCtrl *list = dialog.List();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    return QPoint(list->header()->sectionViewportPosition(2) + list->columnWidth(2) / 2,
                  rect.center().y());
}

// Opens a row's project cell by a double click, as the user does; the
// editor, null when it did not open there.
inline CInPlaceCombo *OpenCell(CExchangeAssignDlg &dialog, int row)
{
    DoubleClick(dialog.List()->viewport(), ProjectCell(dialog, row));
    QApplication::processEvents();
    return dialog.EditRow() == row ? dialog.Combo() : nullptr;
}
