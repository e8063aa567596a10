/*
 * Turns Qt's tree widget into a control that leaves painting and input to the pane that owns it,
 * and offers the shared drawing of a row's background and lines. A left press may leave something
 * pending, a rename or a Ctrl+click; the release carries it out, while a double click or a drag
 * drops it, so the mouse handlers must be changed together. Row and count changes meet in one
 * queued call that refits the header's count column. The drawing helpers need the background
 * first, because it fills the whole row.
 */
#include "panes/object_tree_ctrl.h"

#include "panes/base_view.h"
#include "panes/tree_headers.h"
#include "platform/color_utils.h"
#include "ui/redit4list.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItem>

namespace
{
constexpr COLORREF INACTIVE_SELECTION = 0xEC6633;

void DrawDottedV(QPainter *p, int x, int top, int bottom)
{
    // Dots sit on even coordinates only, so the pieces drawn by neighbouring rows join without a
    // double dot or a gap: top 21 starts at 22. The bottom is exclusive.
    for (int y = top + ((top & 1) ? 1 : 0); y < bottom; y += 2)
        p->drawPoint(x, y);
}

void DrawDottedH(QPainter *p, int left, int right, int y)
{
    for (int x = left + ((left & 1) ? 1 : 0); x < right; x += 2)
        p->drawPoint(x, y);
}
} // namespace

bool HasPreviousSibling(const QTreeWidgetItem *item)
{
    // A top-level item has no parent item, so its position comes from the tree; an item in no tree
    // has no sibling.
    if (const QTreeWidgetItem *parent = item->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) > 0;
    const QTreeWidget *tree = item->treeWidget();
    return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) > 0;
}

bool HasNextSibling(const QTreeWidgetItem *item)
{
    if (const QTreeWidgetItem *parent = item->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem *>(item)) <
               parent->childCount() - 1;
    const QTreeWidget *tree = item->treeWidget();
    return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) <
                       tree->topLevelItemCount() - 1;
}

QColor DrawTreeRowBackground(QPainter *p, const QRect &rc, const QPalette &pal,
                             const QWidget *pane, bool selected)
{
    QColor back = pal.color(QPalette::Base);
    QColor textColor = pal.color(QPalette::Text);
    if (selected) {
        bool activeView = false;
        for (QWidget *w = pane->parentWidget(); w; w = w->parentWidget())
            if (auto *view = qobject_cast<CBaseView *>(w)) {
                activeView = view->IsActive();
                break;
            }
        if (activeView) {
            back = pal.color(QPalette::Highlight);
            textColor = pal.color(QPalette::HighlightedText);
        } else {
            back = ColorFromColorref(INACTIVE_SELECTION);
            textColor = Qt::white;
        }
    }
    // The base colour covers the row's full width first, since the selection stops short of both
    // ends: in a row from 0 to 199 it fills 1 to 197.
    p->fillRect(rc, pal.color(QPalette::Base));
    if (selected)
        p->fillRect(QRect(QPoint(rc.left() + 1, rc.top()), QPoint(rc.right() - 2, rc.bottom())),
                    back);
    return textColor;
}

void DrawTreeRowLines(QPainter *p, const QRect &rc, const QTreeWidgetItem *item, int indent,
                      int depth, const QList<quint8> &flags, const QPalette &pal)
{
    const int rowHeight = rc.height();
    p->setPen(pal.color(QPalette::Dark));
    const int mid = rc.top() + rowHeight / 2;
    // A child always joins its parent above; only the very first top-level row has nothing to
    // join.
    const bool linesUp = item->parent() || HasPreviousSibling(item);
    const bool linesDown = HasNextSibling(item);
    if (item->childCount() > 0) {
        // Depth counts from 1. With indent 19 and depth 2, x is 5 + 19 - 1 = 23 from the row's
        // left, so the middle of the 9 pixel box, x + 4, is at 27; the leaf branch gets 5 + 19 + 3
        // = 27 as well, which keeps the vertical lines in one column.
        const int x = (indent - 9) / 2 + (depth - 1) * indent + rc.left() - 1;
        const int y = rc.top() + (rowHeight - 9) / 2 + 1;
        if (linesUp)
            DrawDottedV(p, x + 4, rc.top(), y);
        if (linesDown)
            DrawDottedV(p, x + 4, y + 9, rc.bottom() + 1);
        DrawDottedH(p, x + 10, depth * indent, y + 4);
        p->fillRect(QRect(x, y, 9, 9), pal.color(QPalette::Base));
        p->drawRect(QRect(x, y, 8, 8));
        p->setPen(pal.color(QPalette::Text));
        p->drawLine(x + 2, y + 4, x + 6, y + 4);
        if (!item->isExpanded())
            p->drawLine(x + 4, y + 2, x + 4, y + 6);
        p->setPen(pal.color(QPalette::Dark));
    } else {
        const int x = (indent - 9) / 2 + (depth - 1) * indent + rc.left() + 3;
        if (linesUp)
            DrawDottedV(p, x, rc.top(), mid);
        if (linesDown)
            DrawDottedV(p, x, mid, rc.bottom() + 1);
        DrawDottedH(p, x, depth * indent, mid);
    }
    // Each set flag carries an ancestor level's line through this row: flag 0 at x 8 and flag 1 at
    // x 27 for indent 19.
    for (int k = 0; k < flags.size(); ++k)
        if (flags.at(k))
            DrawDottedV(p, (indent - 9) / 2 + k * indent + rc.left() + 3, rc.top(),
                        rc.bottom() + 1);
}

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
    // Counts come and change with the rows: the header follows, once per batch.
    QAbstractItemModel *rows = model();
    m_countConnections = {
        connect(rows, &QAbstractItemModel::rowsInserted, this, &CObjectTreeCtrl::ScheduleCountFit),
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &CObjectTreeCtrl::ScheduleCountFit),
        connect(rows, &QAbstractItemModel::modelReset, this, &CObjectTreeCtrl::ScheduleCountFit),
        connect(rows, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    // An empty role list means that any role may have changed.
                    if (roles.isEmpty() || roles.contains(COUNT_ROLE))
                        ScheduleCountFit();
                })};
    // Drops land on the hosting view, which hands them to the pane.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setExpandsOnDoubleClick(true);
    setAutoScroll(false);
}

CObjectTreeCtrl::~CObjectTreeCtrl()
{
    // The item model is a child of the widget and is emptied only while the
    // widget's base destructor deletes its children: by then this object is
    // no tree control any more, and its slots must not be reached.
    for (const QMetaObject::Connection &connection : std::as_const(m_countConnections))
        disconnect(connection);
}

void CObjectTreeCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    QRect row = option.rect;
    // The pane paints the memo and count columns too, so it gets the viewport's whole width
    // instead of the item's rectangle.
    row.setLeft(0);
    row.setRight(viewport()->width() - 1);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    m_objectPane->DrawItem(painter, row, item,
                           selected || item == m_objectPane->DropHighlightItem());
}

void CObjectTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    // Read before the base class handles the press, which makes the pressed row current;
    // afterwards a first click could not be told from a click on the row already selected.
    QTreeWidgetItem *before = currentItem();
    QTreeWidgetItem *hit = nullptr;
    const bool onLabel = m_objectPane->IsLabelHit(event->position().toPoint(), &hit);
    QTreeWidget::mousePressEvent(event);
    const bool right = event->button() == Qt::RightButton;
    m_ctrlClick.reset();
    // The event lives only as long as this call, so the release gets a copy.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))
        m_ctrlClick.reset(static_cast<QMouseEvent *>(event->clone()));
    else if (event->button() == Qt::LeftButton || right)
        m_objectPane->OnTreeClick(event, right);
    // A click on the label of the item that was already selected renames it,
    // unless it turns out to be the first half of a double click. The wait
    // starts when the button comes up: a press that becomes a drag renames
    // nothing, however long the button was held first.
    m_renameOnRelease = nullptr;
    if (!right && event->button() == Qt::LeftButton && hit && hit == before && onLabel &&
        event->modifiers() == Qt::NoModifier)
        m_renameOnRelease = hit;
}

void CObjectTreeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // Both pending actions are taken out of the members before anything else runs, so neither can
    // be carried out twice.
    QTreeWidgetItem *rename = m_renameOnRelease;
    m_renameOnRelease = nullptr;
    const std::unique_ptr<QMouseEvent> ctrlClick = std::move(m_ctrlClick);
    QTreeWidget::mouseReleaseEvent(event);
    // The pane gets the press, not the release, so the click counts for the row and position where
    // it began.
    if (ctrlClick && event->button() == Qt::LeftButton)
        m_objectPane->OnTreeClick(ctrlClick.get(), false);
    if (rename && event->button() == Qt::LeftButton && rename == currentItem())
        m_objectPane->ArmRename(rename);
}

void CObjectTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends press, release, double click, release: the first release may already have armed the
    // rename, so the pane's wait is ended too, and the last release finds nothing pending.
    m_renameOnRelease = nullptr;
    m_ctrlClick.reset();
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
    // A key after a click on the selected row: the click was no rename.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        break;
    default:
        m_objectPane->CancelRename();
    }
    if (m_objectPane->OnTreeKey(event))
        return;
    QTreeWidget::keyPressEvent(event);
}

void CObjectTreeCtrl::startDrag(Qt::DropActions)
{
    // The base class is not called: the pane runs the drag, and no click or rename of the press
    // that began it may follow.
    m_renameOnRelease = nullptr;
    m_ctrlClick.reset();
    m_objectPane->CancelRename();
    m_objectPane->OnBeginDrag();
}

void CObjectTreeCtrl::scrollContentsBy(int dx, int dy)
{
    // An open label editor would stay behind at the old place.
    QWidget *host = m_editorOnViewport ? viewport() : static_cast<QWidget *>(this);
    // The editor is shared by the program, so only one that sits in this control is ended, and its
    // text is accepted.
    if (CREdit4List *editor = CREdit4List::Active(); editor && editor->parentWidget() == host)
        editor->EndEdit(true);
    QTreeWidget::scrollContentsBy(dx, dy);
}

void CObjectTreeCtrl::ScheduleCountFit()
{
    // One fit waits at a time: a thousand inserted rows queue a single call.
    if (m_countFitPending)
        return;
    m_countFitPending = true;
    QMetaObject::invokeMethod(this, &CObjectTreeCtrl::FitCountColumn, Qt::QueuedConnection);
}

int CObjectTreeCtrl::LargestCount() const
{
    // Rows under closed parents count as well, so opening one needs no wider column. An empty tree
    // gives 0.
    int largest = 0;
    QList<const QTreeWidgetItem *> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending.append(topLevelItem(i));
    while (!pending.isEmpty()) {
        const QTreeWidgetItem *item = pending.takeLast();
        largest = qMax(largest, item->data(0, COUNT_ROLE).toInt());
        for (int i = 0; i < item->childCount(); ++i)
            pending.append(item->child(i));
    }
    return largest;
}

void CObjectTreeCtrl::FitCountColumn()
{
    // Cleared first, so a change that comes during the fit queues another one.
    m_countFitPending = false;
    if (!parentWidget())
        return;
    const auto headers =
        parentWidget()->findChildren<CCodeTreeHeader *>(Qt::FindDirectChildrenOnly);
    for (CCodeTreeHeader *header : headers)
        header->FitCountColumn(fontMetrics(), LargestCount());
    viewport()->update();
}
