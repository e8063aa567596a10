/*
 * Shows two root rows with the objects below them. A row stores its number, icon, count, state and
 * check mark; name, colour and memo are asked for whenever it is painted, so a rename needs just a
 * repaint. Reads, writes, clicks and drops leave as notifications, and a read or write counts as
 * done only when a receiver marks it answered. SetUpControls must run before the tree or header is
 * used. m_rows finds rows by kind and id, and code that deletes rows must first clear the pointers
 * to them.
 */
#include "panes/object_tree_wnd.h"

#include "data/drag_object.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/object_command_target.h"
#include "panes/print_engine.h"
#include "panes/tree_headers.h"
#include "platform/color_utils.h"
#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/ole_date.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextCharFormat>
#include <QTreeWidgetItem>

#include <algorithm>

namespace
{
constexpr int STATE_IMAGE_WIDTH = 7;
constexpr int ICON_WIDTH = 16;
// Where each piece of a row begins, from the state image at depth x indent.
constexpr int ICON_OFFSET = STATE_IMAGE_WIDTH + 2;
// State image 7 wide and a gap of 2, icon 16 and a gap of 3: the icon begins at 9 and the text at
// 28. HitTest and TextRect use the same offsets as DrawItem, so clicks and the name editor follow
// a change here.
constexpr int TEXT_OFFSET = ICON_OFFSET + ICON_WIDTH + 3;

constexpr COLORREF ACTIVATED_TEXT = 0x000080;
// Objects of this colour count as uncoloured: they get no colour mark.
constexpr COLORREF DEFAULT_COLOR = 0x008000;

// Large systems, memos and all, must come out whole.
constexpr int OUTLINE_TEXT_LIMIT = 10000000;

int Depth(const QTreeWidgetItem *item)
{
    // The item itself counts: a root has depth 1, its child 2. DrawItem takes its depth from
    // GetTreeAncestorFlags instead, and the two must agree or clicks miss what is drawn.
    int depth = 0;
    for (; item; item = item->parent())
        ++depth;
    return depth;
}

void CollectExpanded(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &open)
{
    // Parents come before their children in the list. The item passed in is left out, so a caller
    // that moves it as well must add it.
    for (int c = 0; c < item->childCount(); ++c) {
        if (item->child(c)->isExpanded())
            open.append(item->child(c));
        CollectExpanded(item->child(c), open);
    }
}
} // namespace

CObjectTreeWnd::CObjectTreeWnd(const TreeKinds &kinds, const RowLook &look, QWidget *parent)
    : CPaneWnd(parent), m_kinds(kinds), m_look(look)
{
    // Clicks and drops read the keys through this member, so another source can be put in its
    // place.
    m_modifierKeys = [] { return GetModifierKeys(); };
}

void CObjectTreeWnd::SetUpControls(CCodeTreeHeader *header, CObjectTreeCtrl *tree)
{
    m_header = header;
    SetControlId(m_header, HEADER_ID);
    m_header->UpdateColumnWidths();
    m_tree = tree;
    SetControlId(m_tree, TREE_ID);
    if (g_guiFont) {
        m_tree->setFont(*g_guiFont);
        m_header->setFont(*g_guiFont);
    }
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { OnItemExpansion(item, true); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *item) { OnItemExpansion(item, false); });
    m_tip = new CRTFTipCtrl;
    m_tip->Create(m_tree);
    m_tip->m_enabled = true;
    m_tip->m_width = 300;
    m_tip->m_height = 160;
    m_renameTimer.setSingleShot(true);
    connect(&m_renameTimer, &QTimer::timeout, this, [this] {
        // The click renames only where the user still is: on that row, with
        // the keys in the tree, and no question, dialog or menu opened since.
        if (m_renameItem && m_renameItem == m_tree->currentItem() &&
            RenamesOnClick(GetItemKind(m_renameItem)) && m_tree->hasFocus() &&
            !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            StartRename(m_renameItem);
        m_renameItem = nullptr;
    });
    // Another row made current (a click, a key, a row deleted) is no longer
    // the one the click meant; should it come back, it is not renamed.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (m_renameTimer.isActive() && current != m_renameItem)
            CancelRename();
    });
    setFocusProxy(m_tree);
}

CObjectTreeWnd::~CObjectTreeWnd()
{
    // The editor was given this pane to report to, so it must go before the pane does.
    CloseOwnEditor();
    delete m_tip;
}

void CObjectTreeWnd::CloseOwnEditor()
{
    // There is one active editor for the whole program; the parent test leaves another pane's
    // alone.
    if (CREdit4List *editor = CREdit4List::Active();
        editor && m_tree && editor->parentWidget() == m_tree->viewport())
        CREdit4List::DestroyActive();
    m_labelEditActive = false;
}

void CObjectTreeWnd::SetImageLists(const QList<QPixmap> *images, const QList<QPixmap> *stateImages,
                                   const QList<QPixmap> *memoIcons)
{
    // The lists are borrowed: they must outlive their use in DrawItem. A null list is allowed
    // there.
    m_images = images;
    m_stateImages = stateImages;
    m_memoIcons = memoIcons;
    m_tree->viewport()->update();
}

bool CObjectTreeWnd::QueryInfo(int kind, int id, int bits, ObjectInfoRequest &info) const
{
    // Fills in a read request and sends it. False means no receiver or no answer, and the fields
    // of info must not be relied on then.
    info.SetSender(const_cast<CObjectTreeWnd *>(this), TREE_ID);
    info.topic = kind;
    info.id = id;
    info.bits = bits;
    info.activationLook = 1;
    info.read = true;
    return SendNotify(info) && info.answered;
}

bool CObjectTreeWnd::WriteInfo(ObjectInfoRequest &write)
{
    // The caller has set topic, id, bits and the value the bits name; sender and direction are
    // added here.
    write.SetSender(this, TREE_ID);
    write.read = false;
    return SendNotify(write) && write.answered;
}

bool CObjectTreeWnd::WriteParent(int kind, int id, int parentKind, int parentId)
{
    ObjectInfoRequest write;
    write.topic = kind;
    write.id = id;
    write.bits = OIR_PARENT;
    write.parentTopic = parentKind;
    write.parentId = parentId;
    return WriteInfo(write);
}

bool CObjectTreeWnd::IsInSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *top)
{
    for (; item; item = item->parent())
        if (item == top)
            return true;
    return false;
}

// -- items ------------------------------------------------------------------

int CObjectTreeWnd::ItemData(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_DATA).toInt() : 0;
}

int CObjectTreeWnd::ObjectId(const QTreeWidgetItem *item)
{
    // The stored number may be negative; -12 and 12 both name object 12.
    return std::abs(ItemData(item));
}

bool CObjectTreeWnd::IsChecked(const QTreeWidgetItem *item)
{
    return item && item->data(0, ROLE_CHECKED).toBool();
}

int CObjectTreeWnd::ItemCount(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_COUNT).toInt() : 0;
}

int CObjectTreeWnd::ItemImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_IMAGE).toInt() : 0;
}

bool CObjectTreeWnd::StoredExpanded(const QTreeWidgetItem *item)
{
    return (item->data(0, ROLE_STATE).toInt() & STATE_EXPANDED) != 0;
}

QHash<int, QTreeWidgetItem *> *CObjectTreeWnd::MapOf(int kind)
{
    const auto it = m_rows.find(kind);
    return it == m_rows.end() ? nullptr : &it->second;
}

const QHash<int, QTreeWidgetItem *> *CObjectTreeWnd::MapOf(int kind) const
{
    return const_cast<CObjectTreeWnd *>(this)->MapOf(kind);
}

void CObjectTreeWnd::ForgetAllRows()
{
    // The maps stay, only their entries go, so MapOf still knows the same kinds. The rows
    // themselves belong to the tree and are not deleted.
    for (auto &[kind, rows] : m_rows)
        rows.clear();
}

QTreeWidgetItem *CObjectTreeWnd::RootOf(int kind, int id) const
{
    // The first kind with id 0 means the first root as well, so a parent id of 0 leads there. For
    // the two root kinds the id does not matter.
    if (kind == m_kinds.firstRoot || (kind == m_kinds.firstKind && id == 0))
        return m_roots[0];
    return kind == m_kinds.setsRoot ? m_roots[1] : nullptr;
}

QTreeWidgetItem *CObjectTreeWnd::FindItem(int kind, int id) const
{
    if (QTreeWidgetItem *root = RootOf(kind, id))
        return root;
    const auto *map = MapOf(kind);
    return map ? map->value(id, nullptr) : nullptr;
}

QTreeWidgetItem *CObjectTreeWnd::NewRow(int itemData)
{
    auto *item = new QTreeWidgetItem;
    item->setData(0, ROLE_DATA, itemData);
    // The width is a formality, as DrawItem paints across the viewport; the height is what the
    // tree lays rows out by. The caller puts the row into the tree and into its map.
    item->setSizeHint(0, QSize(1, ROW_HEIGHT));
    item->setData(0, ROLE_CHECKED, false);
    return item;
}

void CObjectTreeWnd::TakeInfo(QTreeWidgetItem *item, const ObjectInfoRequest &info, bool checked)
{
    item->setData(0, ROLE_IMAGE, info.icon);
    item->setData(0, ROLE_COUNT, info.count);
    item->setData(0, ROLE_STATE, info.state);
    item->setData(0, ROLE_CHECKED, checked);
}

void CObjectTreeWnd::SetExpandedQuietly(QTreeWidgetItem *item, bool expanded)
{
    // The old value comes back, not false, so a quiet call inside another leaves the outer one
    // quiet. Without the flag OnItemExpansion would write the state to the data.
    const bool before = m_quietExpand;
    m_quietExpand = true;
    item->setExpanded(expanded);
    m_quietExpand = before;
}

void CObjectTreeWnd::SetRoots(QTreeWidgetItem *first, QTreeWidgetItem *second)
{
    CloseOwnEditor();
    m_tip->Hide();
    // clear() deletes the rows, so no pointer to one may survive it; a rename wait that still runs
    // out then finds null and does nothing. The maps are not emptied here: ForgetAllRows does
    // that.
    m_insertMark = m_dropHighlight = m_renameItem = nullptr;
    m_tree->clear();
    m_roots[0] = first;
    m_roots[1] = second;
    for (QTreeWidgetItem *root : {first, second}) {
        root->setData(0, ROLE_BOLD, true);
        root->setData(0, ROLE_CHECKED, false);
        m_tree->addTopLevelItem(root);
    }
    // Expansion is applied only after both roots are in the tree, because setExpanded has no
    // effect on an item outside one.
    for (QTreeWidgetItem *root : {first, second})
        SetExpandedQuietly(root, StoredExpanded(root));
}

int CObjectTreeWnd::IndexAfter(const QHash<int, QTreeWidgetItem *> &map, int after,
                               const QTreeWidgetItem *parent)
{
    // A negative `after` gives -1 and 0 gives the first place. Otherwise the place follows the
    // named row: behind a row at index 2 it is 3. If that row is unknown or has another parent,
    // the first place is taken.
    if (after < 0)
        return -1;
    if (after == 0)
        return 0;
    QTreeWidgetItem *prev = map.value(after, nullptr);
    return prev && parent && prev->parent() == parent ? parent->indexOfChild(prev) + 1 : 0;
}

void CObjectTreeWnd::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId)
{
    // Painting goes back to what it was, so a caller that had switched it off keeps it off.
    // m_renumber is false just while the rows are inserted.
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    m_renumber = false;
    for (int id : ids)
        OnObjectInserted(topic, id, -1, parentTopic, parentId, false);
    m_renumber = true;
    m_tree->setUpdatesEnabled(updates);
}

void CObjectTreeWnd::Select(QTreeWidgetItem *item)
{
    m_tree->scrollToItem(item);
    m_tree->setCurrentItem(item);
}

void CObjectTreeWnd::SelectObject(int topic, int id)
{
    if (QTreeWidgetItem *item = FindItem(topic, id))
        Select(item);
}

void CObjectTreeWnd::KeepView()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // Kind and id are kept instead of the item, so the view can be given back after the rows were
    // made anew.
    m_keptView = KeptView();
    m_keptView.current = item != nullptr;
    if (item) {
        m_keptView.selected = item->isSelected();
        m_keptView.kind = GetItemKind(item);
        m_keptView.id = ObjectId(item);
    }
    m_keptView.top = m_tree->verticalScrollBar()->value();
    m_keptView.left = m_tree->horizontalScrollBar()->value();
}

void CObjectTreeWnd::GiveBackView()
{
    if (m_keptView.current) {
        if (QTreeWidgetItem *item = FindItem(m_keptView.kind, m_keptView.id)) {
            // setCurrentItem selects the row too, so the kept selection is set after it. If the
            // object is gone, the current row stays as it is.
            m_tree->setCurrentItem(item);
            item->setSelected(m_keptView.selected);
        }
    }
    // The rows are laid out first, so that the scroll bars have their range.
    m_tree->doItemsLayout();
    m_tree->verticalScrollBar()->setValue(m_keptView.top);
    m_tree->horizontalScrollBar()->setValue(m_keptView.left);
    m_keptView = KeptView();
}

void CObjectTreeWnd::ForgetSubtree(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetSubtree(item->child(i));
    // Runs before the rows are deleted. The map entry goes only if it still points to this row,
    // since another row may by now stand under the same id.
    if (auto *map = MapOf(GetItemKind(item))) {
        const int id = ObjectId(item);
        if (map->value(id) == item)
            map->remove(id);
    }
    if (item == m_insertMark)
        m_insertMark = nullptr;
    if (item == m_dropHighlight)
        m_dropHighlight = nullptr;
    if (item == m_renameItem)
        m_renameItem = nullptr;
}

bool CObjectTreeWnd::RemoveRow(int kind, int id)
{
    auto *map = MapOf(kind);
    QTreeWidgetItem *item = map ? map->value(id, nullptr) : nullptr;
    if (!item)
        return false;
    // A rename of the object or of one below it has nothing left to name.
    if (m_labelEditActive && IsInSubtree(FindItem(m_editKind, m_editId), item))
        CloseOwnEditor();
    // The order matters: FindItem above needs the maps intact, ForgetSubtree needs the rows alive,
    // and delete then takes the item out of the tree with its children.
    ForgetSubtree(item);
    // Needed when the row was filed under a kind other than the one GetItemKind gives; otherwise
    // the entry is gone already.
    map->remove(id);
    delete item;
    return true;
}

QList<QTreeWidgetItem *>
CObjectTreeWnd::ChildrenByName(QTreeWidgetItem *item,
                               const std::function<bool(QTreeWidgetItem *)> &first)
{
    struct Entry {
        QTreeWidgetItem *item;
        bool first;
        QString name;
    };
    // Names are fetched once per child before sorting, so that comparing sends no requests.
    QList<Entry> entries;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        ObjectInfoRequest info;
        QueryInfo(GetItemKind(child), ObjectId(child), OIR_NAME, info);
        entries.append({child, first && first(child), info.name});
    }
    // Rows picked by `first` lead, then names decide, and equal names keep their present order:
    // Beta, Alpha and a picked Zoo become Zoo, Alpha, Beta.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.first != b.first)
            return a.first;
        return CollateNames(a.name, b.name) < 0;
    });
    QList<QTreeWidgetItem *> order;
    for (const Entry &e : entries)
        order.append(e.item);
    return order;
}

void CObjectTreeWnd::ReorderChildren(QTreeWidgetItem *item, const QList<QTreeWidgetItem *> &order)
{
    // Expansion of the whole subtree survives the take and re-add.
    QList<QTreeWidgetItem *> open;
    CollectExpanded(item, open);
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem *current = m_tree->currentItem();
    // `order` must hold each of the children once: one left out would be in no tree and deleted by
    // nobody.
    item->takeChildren();
    for (QTreeWidgetItem *child : order)
        item->addChild(child);
    for (QTreeWidgetItem *i : std::as_const(open))
        SetExpandedQuietly(i, true);
    if (current)
        m_tree->setCurrentItem(current);
    m_tree->setUpdatesEnabled(updates);
    StoreTreeOrder();
}

void CObjectTreeWnd::MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index)
{
    // The subtree travels with the item; what was open stays open.
    QList<QTreeWidgetItem *> open;
    if (item->isExpanded())
        open.append(item);
    CollectExpanded(item, open);
    // A root has no parent item, so it cannot be moved this way; nor may the new parent lie in the
    // item's own subtree, which leaves the tree here.
    QTreeWidgetItem *oldParent = item->parent();
    // `index` counts the places before the item is taken out. Moving the item at 1 to place 4 of
    // the same parent removes one row ahead of that place, so it goes in at 3.
    const int oldIndex = oldParent->indexOfChild(item);
    if (oldParent == parent && oldIndex < index)
        --index;
    oldParent->takeChild(oldIndex);
    // A place out of range becomes the nearest end: -1 gives 0.
    index = qBound(0, index, parent->childCount());
    parent->insertChild(index, item);
    for (QTreeWidgetItem *i : std::as_const(open))
        SetExpandedQuietly(i, true);
    m_tree->setCurrentItem(item);
}

void CObjectTreeWnd::StoreTreeOrder()
{
    // Many single writes: one transaction makes them cheap.
    auto *host = FindNotifyReceiver<CBulkWriteHost>(this);
    // The scope lives until the return, which commits the writes. Without a host they go out one
    // by one.
    const std::shared_ptr<void> bulk = host ? host->BeginBulkWrites() : nullptr;
    // One counter runs through both roots, parents before their children: A with child B, then C,
    // and D under the second root get 1, 2, 3 and 4. The roots get no number.
    int order = 1;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *child = parent->child(i);
            ObjectInfoRequest write;
            write.topic = GetItemKind(child);
            write.id = ObjectId(child);
            write.bits = OIR_ORDER;
            write.order = order++;
            WriteInfo(write);
            walk(child);
        }
    };
    for (QTreeWidgetItem *root : m_roots)
        walk(root);
}

// -- layout and painting ----------------------------------------------------

QRect CObjectTreeWnd::LayoutHeaderAndTree(int headerExtra, int nameExtra)
{
    const QRect client = rect().adjusted(1, 1, -1, -1);
    m_header->setGeometry(client.left(), client.top(), client.width() + headerExtra, HEADER_HEIGHT);
    // The name column takes what the others leave: with 300 pixels inside, 30 for the memo and 50
    // for the count, it gets 220 plus nameExtra.
    const int others = m_header->ColumnWidth(CCodeTreeHeader::MEMO_COLUMN) +
                       m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN);
    m_header->SetNameColumnWidth(client.width() - others + nameExtra);
    m_tree->setGeometry(client.left(), client.top() + HEADER_HEIGHT, client.width(),
                        qMax(0, client.height() - HEADER_HEIGHT));
    return client;
}

void CObjectTreeWnd::ApplyColumnWidths()
{
    m_header->UpdateColumnWidths();
    RecalcLayout();
}

void CObjectTreeWnd::resizeEvent(QResizeEvent *event)
{
    CPaneWnd::resizeEvent(event);
    RecalcLayout();
}

void CObjectTreeWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw3dRect(painter, rect(), palette().color(QPalette::Light),
               palette().color(QPalette::Button));
}

void CObjectTreeWnd::focusInEvent(QFocusEvent *)
{
    m_tree->setFocus();
}

void CObjectTreeWnd::DrawItem(QPainter *p, const QRect &rc, QTreeWidgetItem *item,
                              bool selected) const
{
    const int kind = GetItemKind(item);
    const int indent = m_tree->indentation();
    QList<quint8> flags;
    const int depth = GetTreeAncestorFlags(item, flags);
    const int rowHeight = rc.height();
    const QPalette &pal = m_tree->palette();

    // Comes before the other drawing, since it wipes the row. The colour it returns suits the
    // background and is used for name and count.
    const QColor textColor = DrawTreeRowBackground(p, rc, pal, this, selected);

    const int mid = rc.top() + rowHeight / 2;
    DrawTreeRowLines(p, rc, item, indent, depth, flags, pal);

    // State image, then the item's icon.
    const int stateX = depth * indent;
    const bool checked = IsChecked(item);
    // The strip needs two images, unchecked at 0 and checked at 1; without it only a checked row
    // gets a mark.
    if (m_stateImages && m_stateImages->size() > 1) {
        const QPixmap &state = m_stateImages->at(checked ? 1 : 0);
        p->drawPixmap(stateX, rc.top() + (rowHeight - LogicalHeight(state)) / 2, state);
    } else if (checked) {
        p->fillRect(QRect(stateX, mid - 3, 6, 6), ColorFromColorref(ACTIVATED_TEXT));
    }
    const int iconX = stateX + ICON_OFFSET;
    const int iconY = rc.top() + (rowHeight - ICON_WIDTH) / 2;
    const int image = ItemImage(item);
    if (m_images && image >= 0 && image < m_images->size())
        p->drawPixmap(iconX, rc.top() + (rowHeight - LogicalHeight(m_images->at(image))) / 2,
                      m_images->at(image));

    // One request serves name, colour and memo. If it is not answered, the row shows its lines and
    // images but nothing in the text columns.
    ObjectInfoRequest info;
    const bool answered = QueryInfo(kind, ObjectId(item), OIR_NAME | OIR_COLOR | OIR_MEMO, info);
    if (answered && info.color != 0 && info.color != DEFAULT_COLOR) {
        const QPoint mark = QPoint(iconX, iconY) + m_look.colorMark;
        p->fillRect(QRect(mark, QSize(7, 7)), Qt::white);
        p->fillRect(QRect(mark + QPoint(1, 1), QSize(5, 5)), ColorFromColorref(info.color));
    }

    // Name; while the name editor is open it stands in for its item's.
    const int textX = stateX + TEXT_OFFSET;
    const int nameRight = m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    const bool edited = m_labelEditActive && kind == m_editKind && ObjectId(item) == m_editId;
    if (!edited && answered && nameRight > textX) {
        QFont font = m_tree->font();
        font.setBold(item->data(0, ROLE_BOLD).toBool());
        p->setFont(font);
        const QString name =
            ShortenWithEllipsis(QFontMetrics(font), info.name, nameRight - textX - 2, 0);
        p->setPen(checked && !selected ? ColorFromColorref(ACTIVATED_TEXT) : textColor);
        p->drawText(QRect(textX, rc.top(), nameRight - textX, rowHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

    // Memo column.
    const int memoLeft = m_header->ColumnLeft(CCodeTreeHeader::MEMO_COLUMN);
    const int memoRight = m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN);
    ObjectInfoRequest memo;
    if (answered && info.memoId != 0 && QueryInfo(TOPIC_MEMOS, info.memoId, OIR_ICON, memo)) {
        if (m_memoIcons && memo.icon >= 0 && memo.icon < m_memoIcons->size()) {
            const QPixmap &icon = m_memoIcons->at(memo.icon);
            // In a column from 100 to 130 a centred icon of 16 begins at 100 + 7 - 1 = 106,
            // otherwise at 102.
            const int x = m_look.memoCentred
                              ? memoLeft + (memoRight - memoLeft - LogicalWidth(icon)) / 2 - 1
                              : memoLeft + 2;
            p->drawPixmap(x, rc.top() + (rowHeight - LogicalHeight(icon)) / 2, icon);
        } else {
            // Without the icon strip a memo still shows.
            const int x = m_look.memoCentred ? (memoLeft + memoRight) / 2 - 4 : memoLeft + 4;
            p->fillRect(QRect(x, mid - 4, 8, 9), QColor(255, 236, 140));
            p->setPen(QColor(150, 120, 0));
            p->drawRect(QRect(x, mid - 4, 7, 8));
        }
    }

    // Count column; a hidden one has no width.
    const int scrollBar = m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int countLeft = memoRight + 1;
    // The scroll bar's width is taken off whether or not the bar shows, so the numbers do not jump
    // when it appears: 60 - 16 - 4 leaves 40.
    const int countWidth =
        m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN) - scrollBar - m_look.countInset;
    if (answered && countWidth > 0) {
        QFont font = m_tree->font();
        p->setFont(font);
        p->setPen(textColor);
        const QString count = ShortenWithEllipsis(QFontMetrics(font),
                                                  QString::number(ItemCount(item)), countWidth, 0);
        p->drawText(QRect(countLeft, rc.top(), countWidth, rowHeight),
                    Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);
    }

    if (item == m_insertMark) {
        p->setPen(QPen(pal.color(QPalette::Text), 2));
        p->drawLine(textX, rc.bottom(), nameRight, rc.bottom());
    }
}

// -- hit tests, mouse ---------------------------------------------------------

CObjectTreeWnd::HitArea CObjectTreeWnd::HitTest(const QPoint &pos, QTreeWidgetItem **itemOut) const
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (itemOut)
        *itemOut = item;
    if (!item)
        return HIT_NOWHERE;
    // The areas follow each other from left to right. For a root with indent 19 they end before 19
    // (button), 28 (state), 47 (icon) and the name column's right edge (label); the rest is
    // HIT_RIGHT. Lines and expand box share HIT_BUTTON.
    const int stateX = Depth(item) * m_tree->indentation();
    if (pos.x() < stateX)
        return HIT_BUTTON;
    if (pos.x() < stateX + ICON_OFFSET)
        return HIT_STATE;
    if (pos.x() < stateX + TEXT_OFFSET)
        return HIT_ICON;
    if (pos.x() < m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN))
        return HIT_LABEL;
    return HIT_RIGHT;
}

QRect CObjectTreeWnd::MemoCell(QTreeWidgetItem *item) const
{
    const QRect row = m_tree->visualItemRect(item);
    // QRect takes its second corner as inside, hence the extra 1: with column edges 200 and 240
    // the cell runs from 204 to 235.
    return QRect(
        QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) + 4,
               row.top() + m_look.memoCellTop),
        QPoint(m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN) - 4 - 1, row.bottom() - 1));
}

QRect CObjectTreeWnd::TextRect(QTreeWidgetItem *item) const
{
    const QRect row = m_tree->visualItemRect(item);
    // A row hidden under a closed parent has no rectangle and so no name area.
    if (row.isNull())
        return QRect();
    const int x = Depth(item) * m_tree->indentation() + TEXT_OFFSET;
    const int right = m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    // A name column narrower than the indentation would turn the rectangle over; qMax keeps it one
    // pixel wide.
    return QRect(QPoint(x, row.top()), QPoint(qMax(x, right - 1), row.bottom()));
}

bool CObjectTreeWnd::IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const
{
    return HitTest(pos, item) == HIT_LABEL;
}

void CObjectTreeWnd::ArmRename(QTreeWidgetItem *item)
{
    m_renameItem = item;
    // The wait lasts as long as a second click could still make a double click. A new start
    // replaces a running one.
    m_renameTimer.start(QApplication::doubleClickInterval());
}

void CObjectTreeWnd::CancelRename()
{
    // m_renameItem may stay set: it is acted on only when the timer runs out.
    m_renameTimer.stop();
}

void CObjectTreeWnd::OnTreeClick(QMouseEvent *event, bool right)
{
    m_tip->Hide();
    QTreeWidgetItem *item = nullptr;
    const QPoint pos = event->position().toPoint();
    const HitArea area = HitTest(pos, &item);
    if (!item || area == HIT_BUTTON || area == HIT_NOWHERE)
        return;
    m_tree->setCurrentItem(item);
    ObjectNotify notify(right ? NTF_RCLICK_OBJECT : NTF_CLICK_OBJECT);
    notify.SetSender(this, TREE_ID);
    notify.id = ObjectId(item);
    notify.topic = GetItemKind(item);
    const QPoint screen =
        m_tree->viewport()->mapToGlobal(QPoint(pos.x(), m_tree->visualItemRect(item).bottom() + 2));
    notify.x = screen.x();
    notify.y = screen.y();
    notify.keys = m_modifierKeys();
    SendNotify(notify);
}

bool CObjectTreeWnd::OpensMemoOnDoubleClick(int) const
{
    return true;
}

void CObjectTreeWnd::OnTreeDoubleClick(QMouseEvent *event)
{
    m_tip->Hide();
    QTreeWidgetItem *item = nullptr;
    const QPoint pos = event->position().toPoint();
    const HitArea area = HitTest(pos, &item);
    if (!item)
        return;
    ObjectNotify notify(NTF_DBLCLK_OBJECT);
    notify.SetSender(this, TREE_ID);
    CompleteDoubleClick(notify, m_tree->viewport()->mapToGlobal(
                                    QPoint(pos.x(), m_tree->visualItemRect(item).bottom() + 2)));
    const int kind = GetItemKind(item);
    // Icon, name and state image report the object itself; the memo column reports its memo, if it
    // has one. The expand box and the count column report nothing.
    if (area == HIT_ICON || area == HIT_LABEL || area == HIT_STATE) {
        m_tree->setCurrentItem(item);
        notify.id = ObjectId(item);
        notify.topic = kind;
        SendNotify(notify);
    } else if (area == HIT_RIGHT && pos.x() < m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN)) {
        m_tree->setCurrentItem(item);
        ObjectInfoRequest info;
        if (OpensMemoOnDoubleClick(kind) && QueryInfo(kind, ObjectId(item), OIR_MEMO, info) &&
            info.memoId != 0) {
            notify.id = info.memoId;
            notify.topic = TOPIC_MEMOS;
            SendNotify(notify);
        }
    }
}

void CObjectTreeWnd::OnItemExpansion(QTreeWidgetItem *item, bool expanded)
{
    if (m_quietExpand)
        return;
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    // The state is read afresh so that flags other than the expansion go back unchanged. Without
    // an answer nothing is stored, neither in the row nor in the data.
    if (!QueryInfo(kind, ObjectId(item), OIR_STATE, info))
        return;
    const int state = expanded ? (info.state | STATE_EXPANDED) : (info.state & ~STATE_EXPANDED);
    item->setData(0, ROLE_STATE, state);
    ObjectInfoRequest write;
    write.topic = kind;
    write.id = ObjectId(item);
    write.bits = OIR_STATE;
    write.state = state;
    WriteInfo(write);
}

// -- renaming ----------------------------------------------------------------

bool CObjectTreeWnd::StartRename(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    if (!CanRename(kind))
        return false;
    // An open rename is finished (and written) first.
    if (CREdit4List *open = CREdit4List::Active())
        open->EndEdit(true);
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), OIR_NAME, info))
        return false;
    m_tip->Hide();
    m_tree->scrollToItem(item);
    const QRect text = TextRect(item);
    const QRect area(QPoint(text.left() - 2, text.top() - 1),
                     QPoint(m_tree->viewport()->width() - 1, text.bottom()));
    // Set only now, because ending an open editor above writes its name through OnCellEditDone,
    // which still needs the old pair.
    m_editKind = kind;
    m_editId = ObjectId(item);
    auto *editor = new CREdit4List;
    if (!editor->Create(m_tree->viewport(), this, area, info.name, 63, m_editId)) {
        delete editor;
        return false;
    }
    m_labelEditActive = true;
    m_tree->viewport()->update();
    return true;
}

bool CObjectTreeWnd::OnRenameKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Only plain F2 counts; the keypad flag is not looked at. The key is used up even on a row
    // that cannot be renamed.
    if (event->key() != Qt::Key_F2 || mods != Qt::NoModifier)
        return false;
    // A rename the click before armed is this one.
    CancelRename();
    QTreeWidgetItem *item = m_tree->currentItem();
    if (item && RenamesOnClick(GetItemKind(item)))
        StartRename(item);
    return true;
}

void CObjectTreeWnd::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    // Cleared before the checks, so the name is painted again even when the edit was given up.
    m_labelEditActive = false;
    m_tree->viewport()->update();
    if (!accepted || !editor)
        return;
    const QString name = editor->GetText().trimmed();
    // A blank name would leave an object nobody can find in the tree.
    if (name.isEmpty() || !FindItem(m_editKind, m_editId))
        return;
    // Kind and id are used, not the item, since the row may have been replaced while the editor
    // was open.
    ObjectInfoRequest write;
    write.topic = m_editKind;
    write.id = m_editId;
    write.bits = OIR_NAME;
    write.name = name;
    WriteInfo(write);
    m_tree->viewport()->update();
}

// -- caption commands ---------------------------------------------------------

void CObjectTreeWnd::FillPaneCommands(const int (&ids)[VIEW_COMMAND_BUTTONS], int *commandIds,
                                      int capacity)
{
    for (int i = 0; i < capacity && i < VIEW_COMMAND_BUTTONS; ++i)
        commandIds[i] = ids[i];
}

void CObjectTreeWnd::RunCaptionCommand(int commandId, int colorCommand, int colorKind,
                                       int exportCommand, int printCommand)
{
    // The frame's command table runs the caption's commands; export and
    // print of the outline are done here when no handler took them.
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    // The colour button asks the frame for activation by colour directly:
    // the frame's command of that number belongs to the object menus.
    if (commandId == colorCommand) {
        if (target)
            target->ActivateByColor(colorKind);
        return;
    }
    if (target && target->RunCommand(commandId))
        return;
    if (commandId == exportCommand) {
        FilePrompt prompt;
        prompt.site = "outline export";
        prompt.mode = FilePromptMode::Save;
        prompt.filter = UiString(101978);
        const QString path = PromptFileName(this, prompt);
        if (path.isEmpty())
            return;
        QString error;
        if (!WriteOutlineFile(path, &error))
            QMessageBox::warning(this, g_appTitle, UiFormat(UiString(101977), {path, error}));
    } else if (commandId == printCommand) {
        PrintWholeOutline();
    }
}

// -- drag and drop --------------------------------------------------------------

void CObjectTreeWnd::StartDragOf(QTreeWidgetItem *item)
{
    m_tip->Hide();
    m_tree->setCurrentItem(item);
    StartObjectDrag(m_tree,
                    CDragObject(std::uint32_t(GetItemKind(item)), std::uint32_t(ObjectId(item))));
    OnDragLeave();
}

QTreeWidgetItem *CObjectTreeWnd::ItemAtGlobal(int x, int y) const
{
    return m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
}

bool CObjectTreeWnd::SendDrop(unsigned type, unsigned id, int targetKind, int targetId, int x,
                              int y, int keys, int mode, int *effect)
{
    DropRequest drop;
    drop.SetSender(this, TREE_ID);
    drop.x = x;
    drop.y = y;
    drop.keys = keys;
    drop.mode = mode;
    drop.draggedTopic = int(type);
    drop.draggedId = int(id);
    drop.targetTopic = targetKind;
    drop.targetId = targetId;
    SendNotify(drop);
    if (effect)
        *effect = drop.Effect();
    return drop.answered;
}

void CObjectTreeWnd::SetDropMarks(QTreeWidgetItem *mark, QTreeWidgetItem *highlight)
{
    // Repaints only on a change, as a hovering drag can ask again and again for the same marks.
    if (mark != m_insertMark || highlight != m_dropHighlight) {
        m_insertMark = mark;
        m_dropHighlight = highlight;
        m_tree->viewport()->update();
    }
}

void CObjectTreeWnd::OnDragLeave()
{
    SetDropMarks(nullptr, nullptr);
}

void CObjectTreeWnd::OnDragScroll(unsigned scrollCode)
{
    QScrollBar *bar = m_tree->verticalScrollBar();
    // One step of the scroll bar at a time; setValue keeps it within the range, and other codes do
    // nothing.
    if (scrollCode == DRAG_SCROLL_LINE_UP)
        bar->setValue(bar->value() - 1);
    else if (scrollCode == DRAG_SCROLL_LINE_DOWN)
        bar->setValue(bar->value() + 1);
}

bool CObjectTreeWnd::OnDrop(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *target = ItemAtGlobal(x, y);
    bool handled = false;
    if (target) {
        const bool updates = m_tree->updatesEnabled();
        // ApplyDrop may move or delete rows, even the target, so painting waits and the target is
        // not touched afterwards.
        m_tree->setUpdatesEnabled(false);
        handled = ApplyDrop(type, id, target, x, y, m_modifierKeys());
        m_tree->setUpdatesEnabled(updates);
    }
    // Cleared directly and painted in any case: SetDropMarks would skip the repaint when no mark
    // was set.
    m_insertMark = m_dropHighlight = nullptr;
    m_tree->viewport()->update();
    return handled;
}

// -- tips -----------------------------------------------------------------------

bool CObjectTreeWnd::ArmMemoTip(QTreeWidgetItem *item, const QPoint &pos)
{
    const QRect cell = MemoCell(item);
    ObjectInfoRequest info;
    QString text;
    QByteArray rich;
    // The cheap test comes first, and the memo itself is read last. On false the tip is left as it
    // was.
    if (!cell.contains(pos) || !QueryInfo(GetItemKind(item), ObjectId(item), OIR_MEMO, info) ||
        info.memoId == 0 || !TipContent(TOPIC_MEMOS, info.memoId, text, rich))
        return false;
    m_tip->m_width = 300;
    m_tip->m_height = 160;
    m_tip->Arm(QRect(m_tree->viewport()->mapToGlobal(cell.topLeft()), cell.size()), &text, &rich);
    return true;
}

void CObjectTreeWnd::ArmNameTip(QTreeWidgetItem *item, QString &text, QByteArray *rich, int height,
                                int topInset, int bottomInset)
{
    const QRect label = TextRect(item);
    // The name starts 28 from the state image and the icon 9, so 20 to the left takes in the icon.
    const QRect area(QPoint(label.left() - 20, label.top() + topInset),
                     QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) - 1,
                            label.bottom() - bottomInset));
    m_tip->m_width = 200;
    m_tip->m_height = height;
    m_tip->Arm(QRect(m_tree->viewport()->mapToGlobal(area.topLeft()), area.size()), &text, rich);
}

bool CObjectTreeWnd::FetchRow(int topic, int id, RowCursor &row, bool loadBlobs)
{
    RowRequest request;
    request.SetSender(this, TREE_ID);
    request.topic = topic;
    request.key = id;
    request.loadBlobs = loadBlobs;
    request.cursor = &row;
    // Key 0 means no row was found. On failure the cursor is freed here; on success the caller
    // must free it.
    if (!SendNotify(request) || !request.answered || row.GetKey() == 0) {
        row.Free();
        return false;
    }
    return true;
}

bool CObjectTreeWnd::TipContent(int topic, int id, QString &text, QByteArray &richText)
{
    text.clear();
    richText.clear();
    RowCursor row;
    // Blobs are loaded for memos only, whose rich text is shown. Topics other than the memos and
    // the pane's tip topic give no tip.
    if ((topic != TOPIC_MEMOS && topic != m_kinds.tipTopic) ||
        !FetchRow(topic, id, row, topic == TOPIC_MEMOS))
        return false;
    if (topic != TOPIC_MEMOS) {
        text = ObjectTipText(row);
        row.Free();
        return true;
    }
    MemoRow memo;
    memo.ReadFrom(row);
    row.Free();
    richText = memo.text;
    // With title T, date D and author A the line reads "T (D, A)"; without a title "D, A". With
    // none of them it is empty unless the look asks for a line all the same.
    QString tail = DateOnlyText(memo.date);
    if (!memo.author.isEmpty())
        tail += QStringLiteral(", ") + memo.author;
    // An untitled memo is introduced by its date and author alone.
    if (!memo.title.isEmpty())
        text = memo.title + QStringLiteral(" (") + tail + QStringLiteral(")\r");
    else if (!tail.isEmpty() || m_look.untitledMemoLine)
        text = tail + QStringLiteral("\r");
    return true;
}

QString CObjectTreeWnd::DateOnlyText(const OleDateTime &date)
{
    const QDateTime dt = DateTimeFromOleDate(date.m_date);
    return dt.isValid() ? LocaleDateText(dt) : QString();
}

// -- outline, export, print --------------------------------------------------------

QTextCharFormat CObjectTreeWnd::OutlineFormat(bool bold)
{
    // Each property is set outright, so the outline does not take on the pane's fonts or colours.
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Arial")});
    format.setFontPointSize(10);
    format.setForeground(Qt::black);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

bool CObjectTreeWnd::WriteOutline(const QString &path, QString *error, bool readOnly,
                                  const std::function<void(CRichEdit50Ctrl *)> &build)
{
    // The editor is a hidden scratch control that lives for this call. Its limit is raised before
    // `build` runs, or a large outline would be cut; the finished text goes to the file as RTF,
    // and the result is that of the file write.
    CRichEdit50Ctrl editor(this);
    editor.Create(RichEditStyle::MULTILINE | RichEditStyle::NOHIDESEL |
                      (readOnly ? RichEditStyle::READONLY : 0),
                  QRect(0, 0, 500, 500), this, 2004);
    editor.hide();
    editor.SetLimitText(OUTLINE_TEXT_LIMIT);
    build(&editor);
    QByteArray rtf;
    editor.StreamOutRtf(rtf, false, true);
    return WriteFileReplacing(path, rtf, error);
}

void CObjectTreeWnd::PrintOutline(const std::function<void(CRichEdit50Ctrl *)> &build)
{
    CPrintEngine engine(UiString(57790), CPrintEngine::TodayText());
    // The engine's own control is filled before printing starts.
    build(engine.TextControl());
    engine.PrintRichText(nullptr);
}
