/*
 * Shows a tree with two roots, text groups with their texts and text sets with their members, and
 * turns keys, drags and hovering into requests to a notify owner. Rows arrive through
 * OnObjectInserted, which files them by id in one map per kind. A row's kind is not stored but
 * worked out from its place, so it can be asked only of attached rows. Texts directly under the
 * first root carry a negated id and stand before the groups; inserting, moving, sorting and
 * listing depend on that. A drop either moves a row here and writes order and parent, or is passed
 * to the owner.
 */
#include "panes/document_tree_wnd.h"

#include "data/drag_object.h"
#include "data/field_def.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/object_command_target.h"
#include "panes/print_engine.h"
#include "panes/tree_headers.h"
#include "platform/color_utils.h"
#include "platform/locale_text.h"
#include "platform/ole_date.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "ui/text_renderer.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include <algorithm>

namespace
{
// Gives null both for a row without a parent and for a first child. indexOfChild takes a non-const
// pointer, hence the cast; the item is not changed.
QTreeWidgetItem *PreviousSibling(const QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return nullptr;
    const int index = parent->indexOfChild(const_cast<QTreeWidgetItem *>(item));
    return index > 0 ? parent->child(index - 1) : nullptr;
}
} // namespace

// Modifiers must match exactly: Ctrl+M on a group gives CMD_MEMO_GROUP, Ctrl+Shift+M gives 0. The
// roots have neither a delete nor a memo command.
int DocTreeKeyCommand(int kind, int key, Qt::KeyboardModifiers modifiers)
{
    // Drops other modifier bits, such as the one Qt sets for the numeric pad, so Delete counts
    // from there as well.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        switch (kind) {
        case DTK_GROUP:
            return CMD_DELETE_GROUP;
        case DTK_SET:
            return CMD_DELETE_SET;
        case DTK_TEXT:
            return CMD_DELETE_TEXT;
        case DTK_MEMBER:
            return CMD_DELETE_MEMBER;
        default:
            return 0;
        }
    }
    if (key == Qt::Key_M && mods == Qt::ControlModifier) {
        switch (kind) {
        case DTK_GROUP:
            return CMD_MEMO_GROUP;
        case DTK_SET:
            return CMD_MEMO_SET;
        case DTK_TEXT:
            return CMD_MEMO_TEXT;
        case DTK_MEMBER:
            return CMD_MEMO_MEMBER;
        default:
            return 0;
        }
    }
    if (key == Qt::Key_T && mods == Qt::AltModifier &&
        (kind == DTK_GROUPS_ROOT || kind == DTK_GROUP))
        return CMD_NEW_TEXT;
    return 0;
}

// ---------------------------------------------------------------------------
// Pane and tree control

// The document rows put the colour mark at the foot of the icon and centre
// the memo icon; the count column always shows.
CDocumentTreeWnd::CDocumentTreeWnd(QWidget *parent)
    : CObjectTreeWnd({DTK_GROUPS_ROOT, DTK_GROUP, DTK_SETS_ROOT, TOPIC_TEXTS},
                     {QPoint(7, 9), true, 2, 8, false}, parent)
{
    auto *header = new CDocumentTreeHeader(this);
    SetUpControls(header, new CDocumentTreeCtrl(this, this));
    BuildRoots();
    RecalcLayout();
}

CDocumentTreeWnd::~CDocumentTreeWnd() = default;

CDocumentTreeHeader *CDocumentTreeWnd::Header() const
{
    return static_cast<CDocumentTreeHeader *>(m_header);
}

CDocumentTreeCtrl::CDocumentTreeCtrl(CDocumentTreeWnd *pane, QWidget *parent)
    : CObjectTreeCtrl(pane, true, parent)
{
}

// -- items ------------------------------------------------------------------

int CDocumentTreeWnd::GetItemKind(const QTreeWidgetItem *item) const
{
    // The roots are known by pointer, other rows by their parent or grandparent. A new row that
    // has no parent yet gives DTK_NONE.
    if (!item)
        return DTK_NONE;
    if (item == m_groupsRoot)
        return DTK_GROUPS_ROOT;
    if (item == m_setsRoot)
        return DTK_SETS_ROOT;
    const QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return DTK_NONE;
    // Root 1 is the one parent with mixed children, so the icon decides: an image below 3 means a
    // group, 3 and above a text. A group given a higher image would count as a text.
    if (parent == m_groupsRoot)
        return ItemImage(item) < 3 ? DTK_GROUP : DTK_TEXT;
    if (parent == m_setsRoot)
        return DTK_SET;
    const QTreeWidgetItem *grand = parent->parent();
    if (grand == m_groupsRoot)
        return DTK_TEXT;
    if (grand == m_setsRoot)
        return DTK_MEMBER;
    return DTK_NONE;
}

// The kind is passed in because GetItemKind cannot tell it before the row is attached. id is what
// the owner is asked about, itemData what the row stores; they differ only for texts at root 1,
// for example 12 and -12.
QTreeWidgetItem *CDocumentTreeWnd::NewItem(int kind, int id, int itemData)
{
    QTreeWidgetItem *item = NewRow(itemData);
    ObjectInfoRequest info;
    if (QueryInfo(kind, id, ITEM_BITS, info)) {
        // Activation shows on texts; groups and sets stay unchecked.
        TakeInfo(item, info,
                 (kind == DTK_TEXT || kind == DTK_MEMBER) && (info.state & STATE_ACTIVE) != 0);
    } else {
        // Used when the owner gives no information. Under root 1 the numbers matter: 2 keeps a
        // group below the limit of 3 in GetItemKind, and 4 keeps a text above it.
        item->setData(0, ROLE_IMAGE, kind == DTK_GROUP ? 2 : kind == DTK_SET ? 3 : 4);
        item->setData(0, ROLE_COUNT, 0);
    }
    return item;
}

void CDocumentTreeWnd::BuildRoots()
{
    m_groupsRoot = NewItem(DTK_GROUPS_ROOT, 0, 0);
    m_setsRoot = NewItem(DTK_SETS_ROOT, 0, 0);
    SetRoots(m_groupsRoot, m_setsRoot);
}

void CDocumentTreeWnd::Reload()
{
    // Only the roots are made here. Groups, sets and texts return through OnObjectInserted, which
    // skips an id that its map still holds, so the old rows must be forgotten.
    BuildRoots();
    ForgetAllRows();
}

bool CDocumentTreeWnd::ShowsObject(int topic, int id)
{
    if (topic == TOPIC_TEXT_ROOT || topic == TOPIC_SET_ROOT)
        return true;
    // Group id 0 stands for root 1 as the holder of texts without a group, so it is on show
    // without a map entry.
    if (topic == TOPIC_TEXTGROUPS && id == 0)
        return true;
    const auto *map = MapOf(topic);
    return map && map->contains(id);
}

// Counts the negative item data at the front of root 1 and stops at the first group, so the result
// is also the index where groups begin. Children -5, -8, 3 give 2. This holds only while no text
// stands behind a group.
int CDocumentTreeWnd::RootTextCount() const
{
    int n = 0;
    const int count = m_groupsRoot->childCount();
    while (n < count && ItemData(m_groupsRoot->child(n)) < 0)
        ++n;
    return n;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertGroup(int id, int index)
{
    QTreeWidgetItem *item = NewItem(DTK_GROUP, id, id);
    // Root-level texts stand before the groups.
    const int first = RootTextCount();
    // A place among the root texts is pushed back to the first group position: with two such
    // texts, index 0 becomes 2. A negative index is left for the next test, which turns it into
    // the end.
    if (index >= 0 && index < first)
        index = first;
    if (index < 0 || index > m_groupsRoot->childCount())
        index = m_groupsRoot->childCount();
    m_groupsRoot->insertChild(index, item);
    // Comes after insertChild because Qt keeps an expansion state only for an item inside a tree.
    SetExpandedQuietly(item, StoredExpanded(item));
    return item;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertSet(int id, int index)
{
    QTreeWidgetItem *item = NewItem(DTK_SET, id, id);
    if (index < 0 || index > m_setsRoot->childCount())
        index = m_setsRoot->childCount();
    m_setsRoot->insertChild(index, item);
    SetExpandedQuietly(item, StoredExpanded(item));
    return item;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertText(QTreeWidgetItem *parent, int id, int index)
{
    const bool atRoot = parent == m_groupsRoot;
    // The minus sign marks a text at root 1: text 12 is stored as -12 there and as 12 in a group.
    // RootTextCount and GetDocumentIds read that sign.
    QTreeWidgetItem *item = NewItem(DTK_TEXT, id, atRoot ? -id : id);
    int end = parent->childCount();
    if (atRoot)
        end = RootTextCount(); // texts of the root never go below a group
    // At the root the end is the last place before the groups: with two texts and three groups,
    // index 4 becomes 2.
    if (index < 0 || index > end)
        index = end;
    parent->insertChild(index, item);
    return item;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertMember(QTreeWidgetItem *set, int id, int index)
{
    QTreeWidgetItem *item = NewItem(DTK_MEMBER, id, id);
    if (index < 0 || index > set->childCount())
        index = set->childCount();
    set->insertChild(index, item);
    return item;
}

// Returns true also when there is nothing to do, for a topic not shown here or an id already on
// show, and false when the parent topic does not fit the object. A repeated insert neither moves
// nor selects the existing row.
bool CDocumentTreeWnd::OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                                        bool select)
{
    // Each kind of object stands under one kind of parent; other topics are
    // not shown here.
    static const QHash<int, int> parentTopics = {{TOPIC_TEXTGROUPS, TOPIC_TEXT_ROOT},
                                                 {TOPIC_TEXTSETS, TOPIC_SET_ROOT},
                                                 {TOPIC_TEXTS, TOPIC_TEXTGROUPS},
                                                 {TOPIC_TEXTLINKS, TOPIC_TEXTSETS}};
    if (!parentTopics.contains(topic))
        return true;
    if (parentTopics.value(topic) != parentTopic)
        return false;
    // Parent id 0 puts a text at root 1. A group or set id without a row gives null, which leads
    // to the orphan branch below.
    QTreeWidgetItem *parent = topic == TOPIC_TEXTGROUPS ? m_groupsRoot
                              : topic == TOPIC_TEXTSETS ? m_setsRoot
                              : topic == TOPIC_TEXTLINKS
                                  ? m_setItems.value(parentId, nullptr)
                              : parentId == 0 ? m_groupsRoot
                                              : m_groupItems.value(parentId, nullptr);
    auto *map = MapOf(topic);
    if (map->contains(id))
        return true; // shown already
    // Position: negative last, 0 first, else right after that object.
    const int index = IndexAfter(*map, after, parent);
    QTreeWidgetItem *item = nullptr;
    if (!parent) {
        // The document inserts parents first; an orphan stands at the top
        // level, where it is of no kind and takes part in no command.
        item = NewItem(topic, id, id);
        m_tree->addTopLevelItem(item);
    } else if (topic == TOPIC_TEXTGROUPS) {
        item = InsertGroup(id, index);
    } else if (topic == TOPIC_TEXTSETS) {
        item = InsertSet(id, index);
    } else if (topic == TOPIC_TEXTS) {
        item = InsertText(parent, id, index);
    } else {
        item = InsertMember(parent, id, index);
    }
    if (!item)
        return false;
    // Orphans are recorded as well, so a second insert of the same id stops early.
    map->insert(id, item);
    if (select) {
        // Opened for the user, so the group remembers it is open.
        if (parent)
            parent->setExpanded(true);
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
    if (m_renumber)
        StoreTreeOrder();
    return true;
}

void CDocumentTreeWnd::OnObjectRemoved(int topic, int id)
{
    RemoveRow(topic, id);
}

void CDocumentTreeWnd::RefreshItem(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    // When the owner does not answer, the row keeps its present look; the fallback icons are for
    // new rows only.
    if (!QueryInfo(kind, ObjectId(item), ITEM_BITS, info))
        return;
    TakeInfo(item, info,
             (kind == DTK_TEXT || kind == DTK_MEMBER) && (info.state & STATE_ACTIVE) != 0);
    if (item->childCount() > 0 && (kind == DTK_GROUP || kind == DTK_SET))
        SetExpandedQuietly(item, (info.state & STATE_EXPANDED) != 0);
    m_tree->viewport()->update();
}

void CDocumentTreeWnd::OnObjectChanged(int topic, int id)
{
    if (QTreeWidgetItem *item = FindItem(topic, id))
        RefreshItem(item);
}

void CDocumentTreeWnd::RefreshObject(int kind, int id)
{
    // Sorts the children of one row by name; the row itself is updated by OnObjectChanged. Kinds 1
    // to 4, the roots, groups and sets, can have children, while texts (5) and members (6) are
    // turned away.
    if (kind < DTK_GROUPS_ROOT || kind > DTK_SET)
        return;
    QTreeWidgetItem *item = FindItem(kind, id);
    if (!item)
        return;
    // Under root 1 the texts of the root stand before the groups (positive
    // item data); everywhere else the children are all of one kind.
    ReorderChildren(item, ChildrenByName(item, [kind](QTreeWidgetItem *child) {
                        return kind != DTK_GROUPS_ROOT || ItemData(child) <= 0;
                    }));
}

bool CDocumentTreeWnd::GetSelection(int &kind, int &id) const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // Qt can keep a current item that is no longer selected; that counts as no selection, and both
    // results become 0.
    if (!item || !item->isSelected()) {
        kind = id = 0;
        return false;
    }
    kind = GetItemKind(item);
    id = ObjectId(item);
    return true;
}

int CDocumentTreeWnd::GetSelectedGroupId() const
{
    int kind = 0, id = 0;
    return GetSelection(kind, id) && kind == DTK_GROUP ? id : 0;
}

// Lists text ids in the order shown, without the ids of groups or anything under root 2. Root 1
// with -5 and a group 3 holding 8 and 9 gives 5, 8, 9; this relies on ObjectId dropping the sign.
QList<int> CDocumentTreeWnd::GetDocumentIds() const
{
    QList<int> ids;
    std::function<void(QTreeWidgetItem *)> below = [&](QTreeWidgetItem *item) {
        for (int i = 0; i < item->childCount(); ++i) {
            ids.append(ObjectId(item->child(i)));
            below(item->child(i));
        }
    };
    for (int i = 0; i < m_groupsRoot->childCount(); ++i) {
        QTreeWidgetItem *child = m_groupsRoot->child(i);
        if (ItemData(child) < 0)
            ids.append(ObjectId(child));
        else
            below(child);
    }
    return ids;
}

// -- layout -----------------------------------------------------------------

void CDocumentTreeWnd::RecalcLayout()
{
    LayoutHeaderAndTree(0, -2);
}

// -- keys and renaming ----------------------------------------------------------

bool CDocumentTreeWnd::OnTreeKey(QKeyEvent *event)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return false;
    // Renaming gets the key first, so a key it takes never reaches the command table.
    if (OnRenameKey(event))
        return true;
    const int command = DocTreeKeyCommand(GetItemKind(item), event->key(), event->modifiers());
    if (command == 0)
        return false;
    RunKeyCommand(item, command);
    return true;
}

void CDocumentTreeWnd::RunKeyCommand(QTreeWidgetItem *item, int command)
{
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    if (!target)
        return;
    // A key has no pointer position, so the lower left corner of the row's text is used in the
    // command context.
    const QRect text = TextRect(item);
    const QPoint screen = m_tree->viewport()->mapToGlobal(text.bottomLeft());
    const int kind = GetItemKind(item);
    // The context must be set before RunCommand, which gets only the command number. Delete on
    // group 7 sets DTK_GROUP and 7, then runs 20017.
    target->SetCommandContext(kind, kind == DTK_GROUPS_ROOT ? 0 : ObjectId(item), screen, 0);
    target->RunCommand(command);
}

void CDocumentTreeWnd::OnNotify(int, NotifyHeader *) {}

bool CDocumentTreeWnd::BeginLabelEdit(int topic, int id)
{
    // A true result says that the row was found and a rename begun, not that the name was changed.
    QTreeWidgetItem *item = FindItem(topic, id);
    if (!item || item == m_groupsRoot || item == m_setsRoot)
        return false;
    Select(item);
    StartRename(item);
    return true;
}

bool CDocumentTreeWnd::CanRename(int kind) const
{
    return kind == DTK_GROUP || kind == DTK_SET || kind == DTK_TEXT;
}

// -- caption commands ---------------------------------------------------------

void CDocumentTreeWnd::GetPaneCommands(int *commandIds, int capacity)
{
    static constexpr int ids[VIEW_COMMAND_BUTTONS] = {
        0, 0, 0, CMD_ACTIVATE_BY_COLOR, CMD_TREE_EXPORT, CMD_TREE_PRINT, CMD_TREE_FRAME};
    FillPaneCommands(ids, commandIds, capacity);
}

QString CDocumentTreeWnd::GetPaneCommandTip(int commandId) const
{
    return commandId == CMD_ACTIVATE_BY_COLOR ? UiString(118624) : QString();
}

void CDocumentTreeWnd::OnPaneCommand(int commandId)
{
    RunCaptionCommand(commandId, CMD_ACTIVATE_BY_COLOR, DTK_TEXT, CMD_TREE_EXPORT, CMD_TREE_PRINT);
}

// -- drag and drop --------------------------------------------------------------

void CDocumentTreeWnd::OnBeginDrag()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // The roots cannot be dragged, and an orphan has no kind that a drop target could test.
    if (item && item != m_groupsRoot && item != m_setsRoot && GetItemKind(item) != DTK_NONE)
        StartDragOf(item);
}

int CDocumentTreeWnd::OnDragOver(unsigned type, unsigned id, int x, int y)
{
    // The effect stays none over empty space or when the owner does not fill it in. SendDrop gets
    // 0 and a place for the effect here, to ask what a drop would do; ApplyDrop passes 1 to have
    // it done.
    QTreeWidgetItem *item = ItemAtGlobal(x, y);
    int effect = DROPEFFECT_NONE;
    if (item)
        SendDrop(type, id, GetItemKind(item), ObjectId(item), x, y, m_modifierKeys(), 0, &effect);
    // Every drop the frame takes lands after the row under the pointer.
    SetDropMarks(effect != DROPEFFECT_NONE ? item : nullptr, nullptr);
    return effect;
}

// The move comes first because GetItemKind judges the new place. Text 12 going from a group to
// root 1 is stored as -12, and as 12 again when it leaves. Callers work out the index before the
// move, while the item still stands in its old place.
void CDocumentTreeWnd::MoveDocItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index)
{
    MoveItem(item, parent, index);
    // A text is negated exactly while it stands directly under root 1.
    if (GetItemKind(item) == DTK_TEXT || ItemData(item) < 0) {
        const int id = ObjectId(item);
        item->setData(0, ROLE_DATA, parent == m_groupsRoot ? -id : id);
    }
}

// Decides by the target's kind, then by the dragged type. A row dropped on one of its own kind
// goes right behind it; dropped on its container it goes to the front of its kind. With Ctrl, a
// text dropped on root 1, a group or a text is passed to the owner instead. False means that no
// order was stored.
bool CDocumentTreeWnd::ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                                 int keys)
{
    const int kind = GetItemKind(target);
    const int targetId = ObjectId(target);
    const bool ctrl = (keys & MODKEY_CTRL) != 0;
    // Stays null when the dragged object has no row here; the branches that move a row rule that
    // out first.
    QTreeWidgetItem *d = nullptr;
    if (type == DTK_GROUP || type == DTK_SET || type == DTK_TEXT || type == DTK_MEMBER)
        d = MapOf(int(type))->value(int(id), nullptr);
    auto forward = [&](int tk, int tid) {
        if (!SendDrop(type, id, tk, tid, x, y, keys, 1))
            return false;
        StoreTreeOrder();
        return true;
    };
    auto moved = [&]() {
        StoreTreeOrder();
        return true;
    };

    switch (kind) {
    case DTK_GROUPS_ROOT:
        if (type == DTK_GROUP) {
            // The first group stands right after the texts of the root.
            QTreeWidgetItem *prev = d ? PreviousSibling(d) : nullptr;
            // No group before it means that it is the first group already, or has no row here.
            if (!prev || GetItemKind(prev) != DTK_GROUP)
                return false;
            MoveDocItem(d, m_groupsRoot, RootTextCount());
            return moved();
        }
        if (type == DTK_TEXT) {
            if (ctrl)
                return forward(DTK_GROUP, 0);
            if (!d || (d->parent() == m_groupsRoot && !HasPreviousSibling(d)))
                return false;
            // Must be read before the move, after which the parent is root 1 in either case. A
            // move inside one parent changes only the order, so no parent is written for it.
            const bool fromGroup = d->parent() != m_groupsRoot;
            MoveDocItem(d, m_groupsRoot, 0);
            if (fromGroup)
                WriteParent(DTK_TEXT, int(id), DTK_GROUP, 0);
            return moved();
        }
        return false;
    case DTK_GROUP:
        if (type == DTK_GROUP) {
            // A group already right behind the target is left alone. Groups do not nest: with the
            // target at index 3, the dragged group is sent to index 4.
            if (!d || d == target || PreviousSibling(d) == target)
                return false;
            MoveDocItem(d, m_groupsRoot, m_groupsRoot->indexOfChild(target) + 1);
            return moved();
        }
        if (type == DTK_TEXT) {
            if (ctrl)
                return forward(DTK_GROUP, targetId);
            if (!d || (d->parent() == target && !HasPreviousSibling(d)))
                return false;
            const bool changed = d->parent() != target;
            MoveDocItem(d, target, 0);
            if (changed)
                WriteParent(DTK_TEXT, int(id), DTK_GROUP, targetId);
            return moved();
        }
        return false;
    case DTK_SETS_ROOT:
        if (type == DTK_SET) {
            if (!d || !HasPreviousSibling(d))
                return false;
            MoveDocItem(d, m_setsRoot, 0);
            return moved();
        }
        // No row is moved for this drop; the owner decides what comes of it, and new rows would
        // arrive through OnObjectInserted.
        if (type == DTK_GROUP)
            return forward(DTK_SETS_ROOT, 0);
        return false;
    case DTK_SET:
        if (type == DTK_SET) {
            if (!d || d == target || PreviousSibling(d) == target)
                return false;
            MoveDocItem(d, m_setsRoot, m_setsRoot->indexOfChild(target) + 1);
            return moved();
        }
        if (type == DTK_MEMBER) {
            if (!d || (d->parent() == target && !HasPreviousSibling(d)))
                return false;
            const bool changed = d->parent() != target;
            MoveDocItem(d, target, 0);
            if (changed)
                WriteParent(DTK_MEMBER, int(id), DTK_SET, targetId);
            return moved();
        }
        // Passed on with or without Ctrl, since a set holds member rows and not text rows.
        if (type == DTK_TEXT)
            return forward(DTK_SET, targetId);
        return false;
    case DTK_TEXT:
        if (type != DTK_TEXT)
            return false;
        if (ctrl)
            return forward(DTK_TEXT, targetId);
        if (!d || d == target)
            return false;
        {
            // The target's parent is root 1 or a group. Dropping text 9 from a group on root text
            // 5 at index 1 asks for index 2, stores -9 and writes parent 0.
            QTreeWidgetItem *parent = target->parent();
            const bool changed = d->parent() != parent;
            MoveDocItem(d, parent, parent->indexOfChild(target) + 1);
            if (changed)
                WriteParent(DTK_TEXT, int(id), DTK_GROUP,
                            parent == m_groupsRoot ? 0 : ObjectId(parent));
        }
        return moved();
    case DTK_MEMBER:
        if (type != DTK_MEMBER || !d || d == target)
            return false;
        {
            QTreeWidgetItem *set = target->parent();
            const bool changed = d->parent() != set;
            MoveDocItem(d, set, set->indexOfChild(target) + 1);
            if (changed)
                WriteParent(DTK_MEMBER, int(id), DTK_SET, ObjectId(set));
        }
        return moved();
    default:
        return false;
    }
}

void CDocumentTreeWnd::OnDropFiles(const QStringList &paths, int x, int y)
{
    // Files go to the group under the pointer, or to group 0 over root 1 and empty space. Over
    // other rows the drop is ignored.
    QTreeWidgetItem *item = ItemAtGlobal(x, y);
    int group = 0;
    if (item && item != m_groupsRoot) {
        if (GetItemKind(item) != DTK_GROUP)
            return;
        group = ObjectId(item);
    }
    FileDropRequest drop;
    drop.SetSender(this, TREE_ID);
    drop.x = x;
    drop.y = y;
    drop.keys = m_modifierKeys();
    drop.targetTopic = DTK_GROUP;
    drop.targetId = group;
    // Only the address of the caller's list is passed, so the receiver may use it only while the
    // drop is being handled.
    drop.files = &paths;
    SendNotify(drop);
}

// -- popups --------------------------------------------------------------------

void CDocumentTreeWnd::OnHover(const QPoint &pos)
{
    QTreeWidgetItem *item = nullptr;
    const HitArea area = HitTest(pos, &item);
    // Each path below either arms a tip or hides the old one, so the tip of a previous row does
    // not stay behind.
    if (!item || area == HIT_NOWHERE || area == HIT_BUTTON) {
        m_tip->Hide();
        return;
    }
    if (area == HIT_RIGHT) {
        if (!ArmMemoTip(item, pos))
            m_tip->Hide();
        return;
    }
    QString sheet;
    QByteArray rich;
    if (GetItemKind(item) == DTK_TEXT &&
        GetPopupContent(TOPIC_TEXTS, ObjectId(item), sheet, rich)) {
        ArmNameTip(item, sheet, rich.isEmpty() ? nullptr : &rich, 70, 2, 1);
        return;
    }
    m_tip->Hide();
}

QString CDocumentTreeWnd::ObjectTipText(RowCursor &row) const
{
    // Builds one line per value from a label, tabs and a carriage return. A row without a date
    // keeps the label with nothing after it.
    FieldCell date;
    const QString day =
        row.GetField(TEXT_FIELD_DATE, date) ? DateOnlyText(date.GetDate()) : QString();
    QString text =
        QStringLiteral("%1:\t\t%2\r").arg(UiString(51005)).arg(row.GetInt(TEXT_FIELD_SIZE));
    text += QStringLiteral("%1:\t%2\r").arg(UiString(57837), day);
    // The two-argument arg fills both places in one pass, so an author name that contains %1 is
    // kept as it is.
    text += QStringLiteral("%1:\t\t%2\r").arg(UiString(1041), row.GetText(TEXT_FIELD_AUTHOR));
    text += QStringLiteral("%1:\t%2\r").arg(UiString(57838)).arg(row.GetInt(TEXT_FIELD_CODES));
    text += QStringLiteral("%1:\t%2\r").arg(UiString(5769)).arg(row.GetInt(TEXT_FIELD_MEMOS));
    return text;
}

// -- outline, export, print --------------------------------------------------------

void CDocumentTreeWnd::BuildOutline(CRichEdit50Ctrl *editor, QTreeWidgetItem *start)
{
    if (!editor)
        return;
    // The outline runs from the start row through its later siblings, each with the rows below it.
    // Starting at the second of three groups writes the second and third; starting at root 1
    // writes both roots.
    if (!start)
        start = m_groupsRoot;
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty paragraph a fresh document holds.
    bool first = editor->document()->isEmpty();
    std::function<void(QTreeWidgetItem *)> write = [&](QTreeWidgetItem *item) {
        const int kind = GetItemKind(item);
        ObjectInfoRequest info;
        QueryInfo(kind, ObjectId(item), OIR_NAME, info);
        // The kind sets the indent, not the depth: a text directly under root 1 gets two tabs, the
        // same as one inside a group.
        const QString prefix = kind == DTK_GROUPS_ROOT || kind == DTK_SETS_ROOT ? QString()
                               : kind == DTK_GROUP || kind == DTK_SET ? QStringLiteral("\t")
                                                                      : QStringLiteral("\t\t");
        // Breaking before each line but the first leaves no empty paragraph at the end.
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(prefix + info.name,
                          OutlineFormat(kind >= DTK_GROUPS_ROOT && kind <= DTK_SET));
        for (int i = 0; i < item->childCount(); ++i)
            write(item->child(i));
    };
    QTreeWidgetItem *parent = start->parent();
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    int index = parent ? parent->indexOfChild(start) : m_tree->indexOfTopLevelItem(start);
    for (; index >= 0 && index < count; ++index)
        write(parent ? parent->child(index) : m_tree->topLevelItem(index));
}

bool CDocumentTreeWnd::ExportToFile(const QString &path, QString *error)
{
    // Without a start row the outline begins at root 1, whatever is selected.
    return WriteOutline(path, error, true, [&](CRichEdit50Ctrl *editor) { BuildOutline(editor); });
}

void CDocumentTreeWnd::Print()
{
    PrintOutline([&](CRichEdit50Ctrl *editor) { BuildOutline(editor); });
}
