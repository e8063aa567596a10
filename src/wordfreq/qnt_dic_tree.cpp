/*
 * Shows the dictionary's categories as a tree that draws its own rows, and keeps that tree in step
 * with the document. The tree widget turns mouse, keyboard and drag events into calls on the
 * dialog, which does the renaming, moving and drawing; the delegate only passes each row on to it.
 * The hidden pane receives the document's notifications and inserts, refreshes, selects or deletes
 * items accordingly. Its map from category id to item is what both sides use to find an item, so
 * an entry has to go before its item is deleted.
 */
#include "wordfreq/qnt_dic_tree.h"

#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/pane_request_owner.h"
#include "wordfreq/qnt_dic_dlg.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <functional>

// ---------------------------------------------------------------- requests

namespace
{
bool SendObjectInfo(QWidget *window, ObjectInfoRequest &request, bool read)
{
    // The answered flag is cleared before sending, so success means that this request was
    // delivered and that the receiver set the flag. A read also starts with a count of 0, while a
    // query leaves the caller's count in place.
    request.code = NTF_GET_OBJECT_INFO;
    request.SetSender(window, ControlId(window));
    request.read = read;
    request.answered = false;
    if (read)
        request.count = 0;
    return SendPaneRequest(window, request) && request.answered;
}
} // namespace

bool FetchOwnerObjectInfo(QWidget *window, ObjectInfoRequest &request)
{
    return SendObjectInfo(window, request, true);
}

bool QueryOwnerObjectInfo(QWidget *window, ObjectInfoRequest &request)
{
    return SendObjectInfo(window, request, false);
}

// ---------------------------------------------------------------- delegate

CQntDicTreeDelegate::CQntDicTreeDelegate(CQntDicDlg *dialog, QObject *parent)
    : QStyledItemDelegate(parent), m_dialog(dialog)
{
}

void CQntDicTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    CQntDicCategoryTree *tree = m_dialog ? m_dialog->Tree() : nullptr;
    if (!tree)
        return;
    QTreeWidgetItem *item = tree->itemFromIndex(index);
    if (!item)
        return;
    // The row from the left edge of the tree to its right edge: the lines
    // of the levels are part of the row.
    QRect row = option.rect;
    row.setLeft(0);
    // The right edge of a QRect is inclusive: a viewport 200 wide gives 199.
    row.setRight(tree->viewport()->width() - 1);
    // The target of a drop is painted like a selected row, although the selection itself does not
    // change during the drag.
    const bool selected = (option.state & QStyle::State_Selected) || item == tree->DropHighlightItem();
    painter->save();
    m_dialog->DrawTreeItem(painter, row, item, selected);
    painter->restore();
}

QSize CQntDicTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), CQntDicCategoryTree::ITEM_HEIGHT);
}

// ---------------------------------------------------------------- tree

CQntDicCategoryTree::CQntDicCategoryTree(QWidget *parent) : CBaseTreeCtrl(parent)
{
    // Qt's own indentation and branch marks are off because rows are painted from the left edge.
    // Positions within a row are worked out from ItemLevel and INDENT instead, both for drawing
    // the insertion line and for testing clicks.
    setIndentation(0);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    // A double click is taken for renaming, so it must not open or close the branch as well.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The drop position is shown by the highlighted row or by the line drawn in paintEvent, so
    // Qt's indicator would be a second, different mark.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setFrameShape(QFrame::StyledPanel);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Branches opened through SetExpandedQuietly are not reported to the dialog; those opened
        // or closed by the user are.
        if (!m_quiet && m_dialog)
            m_dialog->OnTreeExpanded(item, true);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!m_quiet && m_dialog)
            m_dialog->OnTreeExpanded(item, false);
    });
    // A selection moved by the keyboard counts as a click on the new item;
    // a mouse click is told by the press itself.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!m_keyboardSelect || !m_dialog || !current)
            return;
        const QRect rect = visualItemRect(current);
        // The point handed on is just below the row's left end, in screen coordinates, since a key
        // press has no click position.
        m_dialog->NotifyTreeClick(current, viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1)));
    });
}

int CQntDicCategoryTree::ItemId(const QTreeWidgetItem *item)
{
    // An item without a stored id also yields 0, so callers that must tell it from no item at all
    // test the pointer as well.
    return item ? item->data(0, ID_ROLE).toInt() : 0;
}

// The item itself is counted: the topmost item has level 1, its children 2, and a null item 0.
int CQntDicCategoryTree::ItemLevel(const QTreeWidgetItem *item)
{
    int level = 0;
    for (; item; item = item->parent())
        ++level;
    return level;
}

QTreeWidgetItem *CQntDicCategoryTree::ItemAtPoint(const QPoint &pos) const
{
    return itemAt(pos);
}

QRect CQntDicCategoryTree::ExpandBoxRect(QTreeWidgetItem *item) const
{
    if (!item || item->childCount() == 0)
        return QRect();
    const QRect r = visualItemRect(item);
    const int level = ItemLevel(item);
    // The box is 9 by 9 pixels around the centre x0, y0, and each level moves it right by INDENT.
    // For a row 17 high with its top at 34, y0 is 34 + 4 + 5 = 43 and the box covers 39 to 47.
    const int x0 = (INDENT - 9) / 2 + INDENT * (level - 1) + 3;
    const int y0 = r.top() + (r.height() - 9) / 2 + 5;
    return QRect(x0 - 4, y0 - 4, 9, 9);
}

void CQntDicCategoryTree::ClearDropFeedback()
{
    // With no mark set there is nothing to repaint, so this can be called freely on every path
    // that ends a drag.
    if (!m_dropHighlight && !m_insertAfter)
        return;
    m_dropHighlight = nullptr;
    m_insertAfter = nullptr;
    viewport()->update();
}

void CQntDicCategoryTree::SetExpandedQuietly(QTreeWidgetItem *item, bool expanded)
{
    if (!item || item->isExpanded() == expanded)
        return;
    // The signal is sent during setExpanded, so the flag has to be set around the call. The former
    // value is put back, which keeps an outer quiet section quiet.
    const bool was = m_quiet;
    m_quiet = true;
    item->setExpanded(expanded);
    m_quiet = was;
}

// Decides the effect and also sets the visual mark for it. At most one of m_dropHighlight and
// m_insertAfter is set: a highlight means into the target, a line means after it. A refused
// payload clears both.
int CQntDicCategoryTree::DragOverPayload(const CDragObject &payload, QTreeWidgetItem *target, bool shift)
{
    const int targetId = ItemId(target);
    // Words can only go into a real category; the root item has id 0 and is refused.
    if (payload.m_type == TOPIC_DICT_WORDS && !payload.m_ids.isEmpty() && target && targetId > 0) {
        m_insertAfter = nullptr;
        m_dropHighlight = target;
        viewport()->update();
        return DROPEFFECT_MOVE;
    }
    if (payload.m_type == TOPIC_DICT_CATEGORIES && m_dialog && target) {
        const int dragged = int(payload.m_id);
        QTreeWidgetItem *draggedItem = m_dialog->TreePane()->ItemOf(dragged);
        // A category cannot be dropped on itself or on anything below it, as it would then hang
        // beneath itself.
        if (targetId != dragged && draggedItem && m_dialog->IsOutsideSubtree(target, draggedItem)) {
            // Over category 7 a plain drag marks the place after 7, and with Shift it marks 7 as
            // the new parent. The root item has no place beside it, so it is always the parent.
            if (shift || targetId == 0) {
                m_dropHighlight = target;
                m_insertAfter = nullptr;
            } else {
                m_dropHighlight = nullptr;
                m_insertAfter = target;
            }
            viewport()->update();
            return DROPEFFECT_MOVE;
        }
    }
    ClearDropFeedback();
    return DROPEFFECT_NONE;
}

bool CQntDicCategoryTree::DropPayload(const CDragObject &payload, QTreeWidgetItem *target, bool shift)
{
    bool done = false;
    // The drop goes through the same rule as the drag, so what is carried out matches the mark
    // last shown for that target and Shift state.
    if (m_dialog && DragOverPayload(payload, target, shift) != DROPEFFECT_NONE) {
        if (payload.m_type == TOPIC_DICT_WORDS) {
            done = m_dialog->MoveWordsTo(payload.m_ids, ItemId(target));
            m_dialog->UpdateToolBar();
        } else {
            done = m_dialog->MoveCategory(int(payload.m_id), target, shift);
        }
    }
    // DragOverPayload has just set a mark again, so it is cleared here whether or not the move
    // succeeded.
    ClearDropFeedback();
    return done;
}

void CQntDicCategoryTree::paintEvent(QPaintEvent *event)
{
    // The rows are painted first; the line would otherwise be covered by them.
    CBaseTreeCtrl::paintEvent(event);
    if (!m_insertAfter)
        return;
    // The insertion line below the item the dragged category will follow.
    const QRect r = visualItemRect(m_insertAfter);
    if (!r.isValid())
        return;
    QPainter painter(viewport());
    // The line starts where the item's image does and covers the last two pixel rows of the item:
    // with a bottom of 49 these are 48 and 49.
    const int x = ItemLevel(m_insertAfter) * INDENT;
    painter.fillRect(QRect(x, r.bottom() - 1, viewport()->width() - x, 2), palette().color(QPalette::Text));
}

void CQntDicCategoryTree::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem *item = itemAt(pos);
    if (event->button() != Qt::LeftButton || !m_dialog) {
        CBaseTreeCtrl::mousePressEvent(event);
        return;
    }
    // The box takes clicks 2 pixels beyond its edges, so a 9 by 9 box answers on 13 by 13 pixels.
    // The click only opens or closes the branch and leaves the selection alone.
    if (item && ExpandBoxRect(item).adjusted(-2, -2, 2, 2).contains(pos)) {
        item->setExpanded(!item->isExpanded());
        event->accept();
        return;
    }
    // The item itself starts where its image is drawn; left of it lie only
    // the lines of the levels.
    const bool onItem = item && pos.x() >= ItemLevel(item) * INDENT - 2;
    if (!onItem) {
        setFocus();
        // A click on the level lines or on empty space is reported as a click on no item, and the
        // base class does not get the press.
        m_dialog->NotifyTreeClick(nullptr, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    CBaseTreeCtrl::mousePressEvent(event);
    // The item is made current before the dialog hears of the click. The change of current item is
    // not reported a second time, since m_keyboardSelect is off during a mouse press.
    setCurrentItem(item);
    const QRect rect = visualItemRect(item);
    m_dialog->NotifyTreeClick(item, viewport()->mapToGlobal(QPoint(pos.x(), rect.bottom() + 1)));
}

void CQntDicCategoryTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem *item = itemAt(pos);
    if (event->button() == Qt::LeftButton && m_dialog && item && pos.x() >= ItemLevel(item) * INDENT - 2) {
        // Renames the item instead of expanding or collapsing it.
        m_dialog->OnTreeDoubleClick(item);
        event->accept();
        return;
    }
    CBaseTreeCtrl::mouseDoubleClickEvent(event);
}

void CQntDicCategoryTree::keyPressEvent(QKeyEvent *event)
{
    // The current item changes while the base class handles the key, so the flag has to cover just
    // that call. Left on, it would make later changes by mouse or program count as keyboard
    // clicks.
    m_keyboardSelect = true;
    CBaseTreeCtrl::keyPressEvent(event);
    m_keyboardSelect = false;
}

void CQntDicCategoryTree::startDrag(Qt::DropActions)
{
    QTreeWidgetItem *item = currentItem();
    // The topmost item has no parent and cannot be dragged. The drag itself is run by the dialog.
    if (m_dialog && item && item->parent())
        m_dialog->OnTreeBeginDrag(item);
}

void CQntDicCategoryTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (CDragObject::IsOffered(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQntDicCategoryTree::dragMoveEvent(QDragMoveEvent *event)
{
    CDragObject payload;
    const QPoint pos = event->position().toPoint();
    // Shift is read with each move, so the mark can change between line and highlight within one
    // drag.
    const int effect = payload.ReadFromMimeData(event->mimeData())
                           ? DragOverPayload(payload, itemAt(pos),
                                             event->modifiers().testFlag(Qt::ShiftModifier))
                           : DROPEFFECT_NONE;
    if (effect == DROPEFFECT_NONE) {
        ClearDropFeedback();
        event->ignore();
        return;
    }
    event->setDropAction(DropActionFromEffect(effect));
    event->accept();
}

void CQntDicCategoryTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    ClearDropFeedback();
    event->accept();
}

void CQntDicCategoryTree::dropEvent(QDropEvent *event)
{
    CDragObject payload;
    const QPoint pos = event->position().toPoint();
    if (!payload.ReadFromMimeData(event->mimeData()) ||
        !DropPayload(payload, itemAt(pos), event->modifiers().testFlag(Qt::ShiftModifier))) {
        // DropPayload clears the marks itself, but it is not reached when the payload cannot be
        // read.
        ClearDropFeedback();
        event->ignore();
        return;
    }
    // Words and categories are both moved in this tree, so there is no other action to report.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CQntDicCategoryTree::resizeEvent(QResizeEvent *event)
{
    CBaseTreeCtrl::resizeEvent(event);
    // Names are shortened to the width: every row changes.
    viewport()->update();
}

// ---------------------------------------------------------------- pane

CQntDicTreePane::CQntDicTreePane(CQntDicDlg *dialog, QWidget *parent) : CPaneWnd(parent), m_dialog(dialog)
{
    // The pane has nothing to show itself; it exists to receive notifications for the tree.
    hide();
}

bool CQntDicTreePane::ShowsObject(int topic, int id)
{
    // Id 0 stands for the topic as a whole, which the tree shows even while it has no categories.
    return topic == TOPIC_DICT_CATEGORIES && (id == 0 || m_items.contains(id));
}

void CQntDicTreePane::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int)
{
    if (topic != TOPIC_DICT_CATEGORIES || !m_dialog || !m_dialog->Document())
        return;
    CTopicStore &store = m_dialog->Document()->GetStore();
    CQntDicCategoryTree *tree = m_dialog->Tree();
    tree->setUpdatesEnabled(false);
    // Parents first: a category whose parent comes later in the list waits
    // for it; what no pass places (a missing or cyclic parent) goes below
    // the root item.
    const QSet<int> listed(ids.cbegin(), ids.cend());
    QList<int> pending = ids;
    // For the ids 5, 3 with 5 below 3, the first pass places 3 and lets 5 wait, and the second
    // places 5. If 5 and 3 name each other as parent, no pass can place either.
    while (!pending.isEmpty()) {
        QList<int> waiting;
        for (int id : std::as_const(pending)) {
            const int parent = store.GetLinkedKey(TOPIC_DICT_CATEGORIES, id, TOPIC_DICT_CATEGORIES);
            // Only a parent that is in the list and not yet in the tree is worth waiting for. In
            // the other cases the insertion goes ahead, and OnObjectInserted uses the root item if
            // it does not find the parent.
            if (parent == 0 || m_items.contains(parent) || !listed.contains(parent) || parent == id)
                OnObjectInserted(TOPIC_DICT_CATEGORIES, id, -1, parentTopic, parent, false);
            else
                waiting.append(id);
        }
        // A pass that places nothing would repeat forever. This also catches children whose listed
        // parent could not be inserted.
        if (waiting.size() == pending.size()) {
            for (int id : std::as_const(waiting))
                OnObjectInserted(TOPIC_DICT_CATEGORIES, id, -1, parentTopic, 0, false);
            break;
        }
        pending = waiting;
    }
    tree->setUpdatesEnabled(true);
}

void CQntDicTreePane::Reload()
{
    if (m_dialog)
        m_dialog->FollowMemory();
    else
        m_items.clear();
}

bool CQntDicTreePane::OnObjectInserted(int topic, int id, int position, int, int parentId, bool expand)
{
    if (topic != TOPIC_DICT_CATEGORIES)
        return true;
    // An id already in the map is not inserted again, so a category keeps a single item.
    if (!m_dialog || !m_dialog->RootItem() || id <= 0 || m_items.contains(id))
        return false;
    // A parent the tree does not hold (missing, or not reached through a
    // cycle) puts the category below the root item, where it stays visible.
    QTreeWidgetItem *parent = parentId == 0 ? m_dialog->RootItem() : m_items.value(parentId);
    if (!parent)
        parent = m_dialog->RootItem();
    int index = -1;
    // The position is 0 for first, negative for last, and otherwise the id of the sibling to
    // follow. Among siblings 4, 9, 6 the position 9 gives index 2. A sibling that is unknown or
    // has another parent gives index 0.
    if (position == 0) {
        index = 0;
    } else if (position > 0) {
        QTreeWidgetItem *after = m_items.value(position);
        const int at = after && after->parent() == parent ? parent->indexOfChild(after) : -1;
        index = at >= 0 ? at + 1 : 0;
    }
    QTreeWidgetItem *item = m_dialog->InsertCategoryItem(parent, id, index);
    if (!item)
        return false;
    // The map gets its entry only once the item exists, so a category that could not be read
    // leaves no null entry behind.
    m_items.insert(id, item);
    if (expand)
        m_dialog->Tree()->SetExpandedQuietly(parent, true);
    return true;
}

bool CQntDicTreePane::BeginLabelEdit(int topic, int id)
{
    if (topic != TOPIC_DICT_CATEGORIES || id == 0 || !m_items.contains(id) || !m_dialog)
        return false;
    m_dialog->EditCategoryName(m_items.value(id));
    return true;
}

void CQntDicTreePane::ForgetSubtree(QTreeWidgetItem *item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        ForgetSubtree(item->child(i));
    const int id = CQntDicCategoryTree::ItemId(item);
    // An entry that already points to another item for the same id is kept.
    if (m_items.value(id) == item)
        m_items.remove(id);
}

void CQntDicTreePane::OnObjectRemoved(int topic, int id)
{
    if (topic != TOPIC_DICT_CATEGORIES || !m_dialog)
        return;
    QTreeWidgetItem *item = m_items.value(id);
    if (!item)
        return;
    CQntDicCategoryTree *tree = m_dialog->Tree();
    // The marks may point to the item or to one below it, so they are cleared while the items
    // still exist.
    tree->ClearDropFeedback();
    // The items below go with the item; none may stay in the map.
    ForgetSubtree(item);
    // Deleting the item takes it out of the widget together with its children.
    delete item;
    m_dialog->NoteCategoryRemoved();
}

void CQntDicTreePane::OnObjectChanged(int topic, int id)
{
    if (topic != TOPIC_DICT_CATEGORIES || id == 0 || !m_dialog)
        return;
    if (QTreeWidgetItem *item = m_items.value(id)) {
        m_dialog->RefreshCategoryItem(item);
        m_dialog->Tree()->viewport()->update();
    }
}

void CQntDicTreePane::SelectObject(int topic, int id)
{
    if (!m_dialog)
        return;
    CQntDicCategoryTree *tree = m_dialog->Tree();
    if (id == 0) {
        // The root item stands for no category, so when it is selected already it stays so. Any
        // other selection is cleared, and this holds for id 0 of every topic.
        if (tree->currentItem() != m_dialog->RootItem() || !tree->currentItem()->isSelected()) {
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        }
        return;
    }
    if (topic != TOPIC_DICT_CATEGORIES)
        return;
    QTreeWidgetItem *item = m_items.value(id);
    // A selection that comes back to the tree it started from ends here, without another change of
    // current item or any scrolling.
    if (!item || (tree->currentItem() == item && item->isSelected()))
        return;
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
}
