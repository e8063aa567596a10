#include "panes/object_tree_ctrl.h"

#include "ui/redit4list.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItem>

CObjectTreeCtrl::CObjectTreeCtrl(CObjectTreePane *pane, bool editorOnViewport, QWidget *parent)
    : CBaseTreeCtrl(parent), m_objectPane(pane), m_editorOnViewport(editorOnViewport)
{
    setFrameShape(QFrame::NoFrame);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Drops land on the hosting view, which hands them to the pane.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setExpandsOnDoubleClick(true);
    setAutoScroll(false);
}

void CObjectTreeCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    QRect row = option.rect;
    row.setLeft(0);
    row.setRight(viewport()->width() - 1);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    m_objectPane->DrawItem(painter, row, item,
                           selected || item == m_objectPane->DropHighlightItem());
}

void CObjectTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *before = currentItem();
    QTreeWidgetItem *hit = nullptr;
    const bool onLabel = m_objectPane->IsLabelHit(event->position().toPoint(), &hit);
    QTreeWidget::mousePressEvent(event);
    const bool right = event->button() == Qt::RightButton;
    if (event->button() == Qt::LeftButton || right)
        m_objectPane->OnTreeClick(event, right);
    // A click on the label of the item that was already selected renames it,
    // unless it turns out to be the first half of a double click.
    if (!right && event->button() == Qt::LeftButton && hit && hit == before && onLabel &&
        event->modifiers() == Qt::NoModifier)
        m_objectPane->ArmRename(hit);
}

void CObjectTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_objectPane->CancelRename();
    m_objectPane->OnTreeDoubleClick(event);
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CObjectTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        m_objectPane->OnHover(event->position().toPoint());
    QTreeWidget::mouseMoveEvent(event);
}

void CObjectTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    if (m_objectPane->OnTreeKey(event))
        return;
    QTreeWidget::keyPressEvent(event);
}

void CObjectTreeCtrl::startDrag(Qt::DropActions)
{
    m_objectPane->CancelRename();
    m_objectPane->OnBeginDrag();
}

void CObjectTreeCtrl::scrollContentsBy(int dx, int dy)
{
    // An open label editor would stay behind at the old place.
    QWidget *host = m_editorOnViewport ? viewport() : static_cast<QWidget *>(this);
    if (CREdit4List *editor = CREdit4List::Active(); editor && editor->parentWidget() == host)
        editor->EndEdit(true);
    QTreeWidget::scrollContentsBy(dx, dy);
}
