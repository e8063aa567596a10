/*
 * Classifies a viewport point against the item under it; both mouse handlers act on the result by
 * notifying the owner first and passing the event to QTreeWidget last.
 */
#include "ui/base_tree_ctrl.h"

#include "ui/control_id.h"
#include "ui/notify_owner.h"

#include <QMouseEvent>

CBaseTreeCtrl::CBaseTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    // Without tracking, Qt delivers move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setHeaderHidden(true);
}

CBaseTreeCtrl::HitArea CBaseTreeCtrl::HitTest(const QPoint &pos, QTreeWidgetItem **itemOut) const
{
    const QModelIndex index = indexAt(pos);
    if (itemOut)
        *itemOut = nullptr;
    if (!index.isValid())
        return HIT_NOWHERE;
    // Column 0 carries the icon and label, so a hit in another column is measured against it too.
    QTreeWidgetItem *item = itemFromIndex(index.siblingAtColumn(0));
    if (itemOut)
        *itemOut = item;
    // The first column's rectangle starts after the indentation.
    const QRect cell = visualRect(index.siblingAtColumn(0));
    if (pos.x() < cell.left())
        return HIT_INDENT;
    int x = cell.left();
    if (item && !item->icon(0).isNull()) {
        // With 16-pixel icons and a cell starting at 20, the label starts at 20 + 16 + 4 = 40.
        const int iconRight = x + iconSize().width() + 4;
        if (pos.x() < iconRight)
            return HIT_ICON;
        x = iconRight;
    }
    const int labelRight = x + fontMetrics().horizontalAdvance(item ? item->text(0) : QString()) + 6;
    return pos.x() < labelRight ? HIT_LABEL : HIT_RIGHT;
}

void CBaseTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && HitTest(event->position().toPoint()) == HIT_RIGHT)
        SendNotify(this, ControlId(this), NM_DBLCLK);
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CBaseTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const HitArea hit = HitTest(event->position().toPoint());
    if (hit == HIT_ICON || hit == HIT_LABEL || hit == HIT_RIGHT)
        SendNotify(this, 0, NTF_TREE_HOVER);
    QTreeWidget::mouseMoveEvent(event);
}
