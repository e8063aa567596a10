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
#include "shell/app_globals.h"
#include "platform/ui_strings.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "ui/text_renderer.h"
#include "ui/ui_utils.h"
#include "ui/file_dialog_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include <algorithm>

namespace
{
constexpr int ROLE_DATA = Qt::UserRole;
constexpr int ROLE_IMAGE = Qt::UserRole + 1;
constexpr int ROLE_COUNT = Qt::UserRole + 2;
constexpr int ROLE_CHECKED = Qt::UserRole + 3;
constexpr int ROLE_BOLD = Qt::UserRole + 4;

constexpr int STATE_IMAGE_WIDTH = 7;
constexpr int ICON_WIDTH = 16;
// Where each piece of a row begins, from the state image at depth x indent.
constexpr int ICON_OFFSET = STATE_IMAGE_WIDTH + 2;
constexpr int TEXT_OFFSET = ICON_OFFSET + ICON_WIDTH + 3;

// Bits the tree asks for when it inserts or refreshes an item.
constexpr int ITEM_BITS = OIR_ICON | OIR_STATE | OIR_COUNT;

constexpr int STATE_EXPANDED = 0x1;
constexpr int STATE_ACTIVE = 0x4;

constexpr COLORREF ACTIVATED_TEXT = 0x000080;

int Depth(const QTreeWidgetItem *item)
{
    int depth = 0;
    for (; item; item = item->parent())
        ++depth;
    return depth;
}

QTreeWidgetItem *PreviousSibling(const QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return nullptr;
    const int index = parent->indexOfChild(const_cast<QTreeWidgetItem *>(item));
    return index > 0 ? parent->child(index - 1) : nullptr;
}

QString DateOnlyText(const OleDateTime &date)
{
    const QDateTime dt = DateTimeFromOleDate(date.m_date);
    return dt.isValid() ? LocaleDateText(dt) : QString();
}
} // namespace

int DocTreeKeyCommand(int kind, int key, Qt::KeyboardModifiers modifiers)
{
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
// Tree control

CDocumentTreeCtrl::CDocumentTreeCtrl(CDocumentTreeWnd *pane, QWidget *parent)
    : CObjectTreeCtrl(pane, false, parent), m_pane(pane)
{
}

QRect CDocumentTreeCtrl::TextRect(QTreeWidgetItem *item) const
{
    const QRect row = visualItemRect(item);
    if (row.isNull())
        return QRect();
    const int x = Depth(item) * indentation() + TEXT_OFFSET;
    const int right = m_pane->Header()->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    return QRect(QPoint(x, row.top()), QPoint(qMax(x, right - 1), row.bottom()));
}

bool CDocumentTreeWnd::IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const
{
    return HitTest(pos, item) == HIT_LABEL;
}

void CDocumentTreeWnd::ArmRename(QTreeWidgetItem *item)
{
    m_renameItem = item;
    m_renameTimer.start(QApplication::doubleClickInterval());
}

void CDocumentTreeWnd::CancelRename()
{
    m_renameTimer.stop();
}

// ---------------------------------------------------------------------------
// Pane

CDocumentTreeWnd::CDocumentTreeWnd(QWidget *parent) : CPaneWnd(parent)
{
    m_modifierKeys = [] { return GetModifierKeys(); };
    m_header = new CDocumentTreeHeader(this);
    SetControlId(m_header, HEADER_ID);
    m_header->UpdateColumnWidths();
    m_tree = new CDocumentTreeCtrl(this, this);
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
        if (m_renameItem && m_renameItem == m_tree->currentItem())
            StartRename(m_renameItem);
        m_renameItem = nullptr;
    });
    setFocusProxy(m_tree);
    BuildRoots();
    Layout();
}

CDocumentTreeWnd::~CDocumentTreeWnd()
{
    if (CREdit4List *editor = CREdit4List::Active(); editor && editor->parentWidget() == m_tree)
        CREdit4List::DestroyActive();
    delete m_tip;
}

void CDocumentTreeWnd::SetImageLists(const QList<QPixmap> *images,
                                     const QList<QPixmap> *stateImages,
                                     const QList<QPixmap> *memoIcons)
{
    m_images = images;
    m_stateImages = stateImages;
    m_memoIcons = memoIcons;
    m_tree->viewport()->update();
}

bool CDocumentTreeWnd::QueryInfo(int kind, int id, int bits, ObjectInfoRequest &info) const
{
    info.SetSender(const_cast<CDocumentTreeWnd *>(this), TREE_ID);
    info.topic = kind;
    info.id = id;
    info.bits = bits;
    info.activationLook = 1;
    info.read = true;
    return SendNotify(info) && info.answered;
}

// -- items ------------------------------------------------------------------

int CDocumentTreeWnd::ItemData(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_DATA).toInt() : 0;
}

int CDocumentTreeWnd::ObjectId(const QTreeWidgetItem *item)
{
    return std::abs(ItemData(item));
}

bool CDocumentTreeWnd::IsChecked(const QTreeWidgetItem *item)
{
    return item && item->data(0, ROLE_CHECKED).toBool();
}

int CDocumentTreeWnd::ItemCount(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_COUNT).toInt() : 0;
}

int CDocumentTreeWnd::ItemImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_IMAGE).toInt() : 0;
}

int CDocumentTreeWnd::GetItemKind(const QTreeWidgetItem *item) const
{
    if (!item)
        return DTK_NONE;
    if (item == m_groupsRoot)
        return DTK_GROUPS_ROOT;
    if (item == m_setsRoot)
        return DTK_SETS_ROOT;
    const QTreeWidgetItem *parent = item->parent();
    if (!parent)
        return DTK_NONE;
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

QHash<int, QTreeWidgetItem *> *CDocumentTreeWnd::MapOf(int kind)
{
    switch (kind) {
    case DTK_GROUP:
        return &m_groupItems;
    case DTK_TEXT:
        return &m_textItems;
    case DTK_SET:
        return &m_setItems;
    case DTK_MEMBER:
        return &m_memberItems;
    default:
        return nullptr;
    }
}

const QHash<int, QTreeWidgetItem *> *CDocumentTreeWnd::MapOf(int kind) const
{
    return const_cast<CDocumentTreeWnd *>(this)->MapOf(kind);
}

QTreeWidgetItem *CDocumentTreeWnd::FindItem(int kind, int id) const
{
    if (kind == DTK_GROUPS_ROOT || (kind == DTK_GROUP && id == 0))
        return m_groupsRoot;
    if (kind == DTK_SETS_ROOT)
        return m_setsRoot;
    const auto *map = MapOf(kind);
    return map ? map->value(id, nullptr) : nullptr;
}

QTreeWidgetItem *CDocumentTreeWnd::NewItem(int kind, int id, int itemData)
{
    auto *item = new QTreeWidgetItem;
    item->setData(0, ROLE_DATA, itemData);
    item->setSizeHint(0, QSize(1, ROW_HEIGHT));
    item->setData(0, ROLE_CHECKED, false);
    ObjectInfoRequest info;
    if (QueryInfo(kind, id, ITEM_BITS, info)) {
        item->setData(0, ROLE_IMAGE, info.icon);
        item->setData(0, ROLE_COUNT, info.count);
        // Activation shows on texts; groups and sets stay unchecked.
        if (kind == DTK_TEXT || kind == DTK_MEMBER)
            item->setData(0, ROLE_CHECKED, (info.state & STATE_ACTIVE) != 0);
        item->setData(0, Qt::UserRole + 10, info.state);
    } else {
        item->setData(0, ROLE_IMAGE, kind == DTK_GROUP ? 2 : kind == DTK_SET ? 3 : 4);
        item->setData(0, ROLE_COUNT, 0);
    }
    return item;
}

void CDocumentTreeWnd::SetExpandedQuietly(QTreeWidgetItem *item, bool expanded)
{
    const bool before = m_quietExpand;
    m_quietExpand = true;
    item->setExpanded(expanded);
    m_quietExpand = before;
}

void CDocumentTreeWnd::BuildRoots()
{
    if (CREdit4List *editor = CREdit4List::Active(); editor && editor->parentWidget() == m_tree)
        CREdit4List::DestroyActive();
    m_tip->Hide();
    m_insertMark = m_dropHighlight = m_renameItem = nullptr;
    m_tree->clear();
    m_groupsRoot = NewItem(DTK_GROUPS_ROOT, 0, 0);
    m_setsRoot = NewItem(DTK_SETS_ROOT, 0, 0);
    for (QTreeWidgetItem *root : {m_groupsRoot, m_setsRoot}) {
        root->setData(0, ROLE_BOLD, true);
        root->setData(0, ROLE_CHECKED, false);
        m_tree->addTopLevelItem(root);
    }
    // Until a project answers, the roots stand open and empty.
    for (QTreeWidgetItem *root : {m_groupsRoot, m_setsRoot}) {
        const int state = root->data(0, Qt::UserRole + 10).toInt();
        SetExpandedQuietly(root, (state & STATE_EXPANDED) != 0);
    }
}

void CDocumentTreeWnd::Reload()
{
    BuildRoots();
    m_groupItems.clear();
    m_textItems.clear();
    m_setItems.clear();
    m_memberItems.clear();
}

bool CDocumentTreeWnd::ShowsObject(int topic, int id)
{
    if (topic == TOPIC_TEXT_ROOT || topic == TOPIC_SET_ROOT)
        return true;
    if (topic == TOPIC_TEXTGROUPS && id == 0)
        return true;
    const auto *map = MapOf(topic);
    return map && map->contains(id);
}

void CDocumentTreeWnd::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                      int parentId)
{
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    m_renumber = false;
    for (int id : ids)
        OnObjectInserted(topic, id, -1, parentTopic, parentId, false);
    m_renumber = true;
    m_tree->setUpdatesEnabled(updates);
}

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
    if (index >= 0 && index < first)
        index = first;
    if (index < 0 || index > m_groupsRoot->childCount())
        index = m_groupsRoot->childCount();
    m_groupsRoot->insertChild(index, item);
    SetExpandedQuietly(item, (item->data(0, Qt::UserRole + 10).toInt() & STATE_EXPANDED) != 0);
    return item;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertSet(int id, int index)
{
    QTreeWidgetItem *item = NewItem(DTK_SET, id, id);
    if (index < 0 || index > m_setsRoot->childCount())
        index = m_setsRoot->childCount();
    m_setsRoot->insertChild(index, item);
    SetExpandedQuietly(item, (item->data(0, Qt::UserRole + 10).toInt() & STATE_EXPANDED) != 0);
    return item;
}

QTreeWidgetItem *CDocumentTreeWnd::InsertText(QTreeWidgetItem *parent, int id, int index)
{
    const bool atRoot = parent == m_groupsRoot;
    QTreeWidgetItem *item = NewItem(DTK_TEXT, id, atRoot ? -id : id);
    int end = parent->childCount();
    if (atRoot)
        end = RootTextCount(); // texts of the root never go below a group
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

bool CDocumentTreeWnd::OnObjectInserted(int topic, int id, int after, int parentTopic,
                                        int parentId, bool select)
{
    QTreeWidgetItem *parent = nullptr;
    switch (topic) {
    case TOPIC_TEXTGROUPS:
        if (parentTopic != TOPIC_TEXT_ROOT)
            return false;
        parent = m_groupsRoot;
        break;
    case TOPIC_TEXTSETS:
        if (parentTopic != TOPIC_SET_ROOT)
            return false;
        parent = m_setsRoot;
        break;
    case TOPIC_TEXTS:
        if (parentTopic != TOPIC_TEXTGROUPS)
            return false;
        parent = parentId == 0 ? m_groupsRoot : m_groupItems.value(parentId, nullptr);
        break;
    case TOPIC_TEXTLINKS:
        if (parentTopic != TOPIC_TEXTSETS)
            return false;
        parent = m_setItems.value(parentId, nullptr);
        break;
    default:
        return true;
    }
    auto *map = MapOf(topic);
    if (map->contains(id))
        return true; // shown already
    // Position: negative last, 0 first, else right after that object.
    int index = -1;
    if (after == 0) {
        index = 0;
    } else if (after > 0) {
        QTreeWidgetItem *prev = map->value(after, nullptr);
        index = prev && prev->parent() == parent ? parent->indexOfChild(prev) + 1 : 0;
    }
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

void CDocumentTreeWnd::ForgetSubtree(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetSubtree(item->child(i));
    if (auto *map = MapOf(GetItemKind(item)))
        map->remove(ObjectId(item));
    if (item == m_insertMark)
        m_insertMark = nullptr;
    if (item == m_dropHighlight)
        m_dropHighlight = nullptr;
    if (item == m_renameItem)
        m_renameItem = nullptr;
}

void CDocumentTreeWnd::OnObjectRemoved(int topic, int id)
{
    auto *map = MapOf(topic);
    if (!map)
        return;
    QTreeWidgetItem *item = map->value(id, nullptr);
    if (!item)
        return;
    ForgetSubtree(item);
    map->remove(id);
    delete item;
}

void CDocumentTreeWnd::RefreshItem(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), ITEM_BITS, info))
        return;
    item->setData(0, ROLE_CHECKED,
                  (kind == DTK_TEXT || kind == DTK_MEMBER) && (info.state & STATE_ACTIVE));
    item->setData(0, ROLE_IMAGE, info.icon);
    item->setData(0, ROLE_COUNT, info.count);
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
    if (kind >= DTK_GROUPS_ROOT && kind <= DTK_SET)
        if (QTreeWidgetItem *item = FindItem(kind, id))
            SortChildren(kind, item);
}

void CDocumentTreeWnd::SortChildren(int kind, QTreeWidgetItem *item)
{
    m_sortKind = kind == DTK_GROUPS_ROOT ? DTK_GROUP
                 : kind == DTK_GROUP     ? DTK_TEXT
                 : kind == DTK_SETS_ROOT ? DTK_SET
                                         : DTK_MEMBER;
    struct Entry {
        QTreeWidgetItem *item;
        bool isGroup;
        QString name;
        bool expanded;
    };
    QList<Entry> entries;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const int childKind = GetItemKind(child);
        ObjectInfoRequest info;
        QueryInfo(childKind, ObjectId(child), OIR_NAME, info);
        // Positive item data under root 1 are groups; everywhere else the
        // children are all of one kind.
        const bool isGroup = kind == DTK_GROUPS_ROOT && ItemData(child) > 0;
        entries.append({child, isGroup, info.name, child->isExpanded()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.isGroup != b.isGroup)
            return !a.isGroup; // a text before a group
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem *current = m_tree->currentItem();
    item->takeChildren();
    for (const Entry &e : entries) {
        item->addChild(e.item);
        if (e.expanded)
            SetExpandedQuietly(e.item, true);
    }
    if (current)
        m_tree->setCurrentItem(current);
    m_tree->setUpdatesEnabled(updates);
    StoreTreeOrder();
}

void CDocumentTreeWnd::StoreTreeOrder()
{
    // Many single writes: one transaction makes them cheap.
    auto *host = FindNotifyReceiver<CBulkWriteHost>(this);
    const std::shared_ptr<void> bulk = host ? host->BeginBulkWrites() : nullptr;
    int order = 1;
    ObjectInfoRequest info;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *child = parent->child(i);
            ObjectInfoRequest write;
            write.SetSender(this, TREE_ID);
            write.topic = GetItemKind(child);
            write.id = ObjectId(child);
            write.bits = OIR_ORDER;
            write.order = order++;
            write.read = false;
            SendNotify(write);
            walk(child);
        }
    };
    walk(m_groupsRoot);
    walk(m_setsRoot);
}

void CDocumentTreeWnd::SelectObject(int topic, int id)
{
    if (QTreeWidgetItem *item = FindItem(topic, id)) {
        m_tree->scrollToItem(item);
        m_tree->setCurrentItem(item);
    }
}

bool CDocumentTreeWnd::GetSelection(int &kind, int &id) const
{
    QTreeWidgetItem *item = m_tree->currentItem();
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

// -- layout and painting ----------------------------------------------------

void CDocumentTreeWnd::Layout()
{
    const QRect client = rect().adjusted(1, 1, -1, -1);
    m_header->setGeometry(client.left(), client.top(), client.width(), HEADER_HEIGHT);
    const int others = m_header->ColumnWidth(CCodeTreeHeader::MEMO_COLUMN) +
                       m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN);
    m_header->SetNameColumnWidth(client.width() - others - 2);
    m_tree->setGeometry(client.left(), client.top() + HEADER_HEIGHT, client.width(),
                        qMax(0, client.height() - HEADER_HEIGHT));
}

void CDocumentTreeWnd::resizeEvent(QResizeEvent *event)
{
    CPaneWnd::resizeEvent(event);
    Layout();
}

void CDocumentTreeWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw3dRect(painter, rect(), palette().color(QPalette::Light),
               palette().color(QPalette::Button));
}

void CDocumentTreeWnd::focusInEvent(QFocusEvent *)
{
    m_tree->setFocus();
}

void CDocumentTreeWnd::DrawItem(QPainter *p, const QRect &rc, QTreeWidgetItem *item,
                                bool selected) const
{
    const int kind = GetItemKind(item);
    const int indent = m_tree->indentation();
    QList<quint8> flags;
    const int depth = GetTreeAncestorFlags(item, flags);
    const int rowHeight = rc.height();
    const QPalette &pal = m_tree->palette();

    const QColor textColor = DrawTreeRowBackground(p, rc, pal, this, selected);

    const int mid = rc.top() + rowHeight / 2;
    DrawTreeRowLines(p, rc, item, indent, depth, flags, pal);

    // State image, then the item's image.
    const int stateX = depth * indent;
    const bool checked = IsChecked(item);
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

    ObjectInfoRequest info;
    const bool answered = QueryInfo(kind, ObjectId(item), OIR_NAME | OIR_COLOR | OIR_MEMO, info);
    if (answered && info.color != 0 && info.color != 0x8000) {
        p->fillRect(QRect(iconX + 7, iconY + 9, 7, 7), Qt::white);
        p->fillRect(QRect(iconX + 8, iconY + 10, 5, 5), ColorFromColorref(info.color));
    }

    // Name.
    const int textX = stateX + TEXT_OFFSET;
    const int nameRight = m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    const bool editing = CREdit4List::Active() != nullptr;
    if (!editing && answered && nameRight > textX) {
        QFont font = m_tree->font();
        font.setBold(item->data(0, ROLE_BOLD).toBool());
        p->setFont(font);
        const QFontMetrics metrics(font);
        const QString name = ShortenWithEllipsis(metrics, info.name, nameRight - textX - 2, 0);
        QColor color = textColor;
        if (checked && !selected)
            color = ColorFromColorref(ACTIVATED_TEXT);
        p->setPen(color);
        p->drawText(QRect(textX, rc.top(), nameRight - textX, rowHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

    // Memo column.
    const int memoLeft = m_header->ColumnLeft(CCodeTreeHeader::MEMO_COLUMN);
    const int memoRight = m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN);
    if (answered && info.memoId != 0) {
        ObjectInfoRequest memo;
        if (QueryInfo(TOPIC_MEMOS, info.memoId, OIR_ICON, memo)) {
            if (m_memoIcons && memo.icon >= 0 && memo.icon < m_memoIcons->size()) {
                const QPixmap &icon = m_memoIcons->at(memo.icon);
                p->drawPixmap(memoLeft + (memoRight - memoLeft - LogicalWidth(icon)) / 2 - 1,
                              rc.top() + (rowHeight - LogicalHeight(icon)) / 2, icon);
            } else {
                // Without the icon strip a memo still shows.
                p->fillRect(QRect((memoLeft + memoRight) / 2 - 4, mid - 4, 8, 9),
                            QColor(255, 236, 140));
                p->setPen(QColor(150, 120, 0));
                p->drawRect(QRect((memoLeft + memoRight) / 2 - 4, mid - 4, 7, 8));
            }
        }
    }

    // Count column.
    const int scrollBar = m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int countLeft = memoRight + 1;
    const int countRight = m_header->ColumnRight(CCodeTreeHeader::COUNT_COLUMN) - scrollBar - 7;
    if (countRight > countLeft) {
        QFont font = m_tree->font();
        p->setFont(font);
        p->setPen(selected ? textColor : pal.color(QPalette::Text));
        const QString count = ShortenWithEllipsis(QFontMetrics(font),
                                                  QString::number(ItemCount(item)),
                                                  countRight - countLeft, 0);
        p->drawText(QRect(countLeft, rc.top(), countRight - countLeft, rowHeight),
                    Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);
    }

    if (item == m_insertMark) {
        p->setPen(QPen(pal.color(QPalette::Text), 2));
        p->drawLine(textX, rc.bottom(), nameRight, rc.bottom());
    }
}

// -- hit tests, mouse, keys -------------------------------------------------

CDocumentTreeWnd::HitArea CDocumentTreeWnd::HitTest(const QPoint &pos,
                                                    QTreeWidgetItem **itemOut) const
{
    QTreeWidgetItem *item = m_tree->itemAt(pos);
    if (itemOut)
        *itemOut = item;
    if (!item)
        return HIT_NOWHERE;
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

QRect CDocumentTreeWnd::MemoCell(QTreeWidgetItem *item) const
{
    const QRect row = m_tree->visualItemRect(item);
    return QRect(QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) + 4, row.top() + 2),
                 QPoint(m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN) - 4 - 1,
                        row.bottom() - 1));
}

void CDocumentTreeWnd::OnTreeClick(QMouseEvent *event, bool right)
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

void CDocumentTreeWnd::OnTreeDoubleClick(QMouseEvent *event)
{
    m_tip->Hide();
    QTreeWidgetItem *item = nullptr;
    const QPoint pos = event->position().toPoint();
    const HitArea area = HitTest(pos, &item);
    if (!item)
        return;
    ObjectNotify notify(NTF_DBLCLK_OBJECT);
    notify.SetSender(this, TREE_ID);
    if (area == HIT_ICON || area == HIT_LABEL || area == HIT_STATE) {
        m_tree->setCurrentItem(item);
        notify.id = ObjectId(item);
        notify.topic = GetItemKind(item);
        SendNotify(notify);
    } else if (area == HIT_RIGHT && pos.x() < m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN)) {
        m_tree->setCurrentItem(item);
        ObjectInfoRequest info;
        if (QueryInfo(GetItemKind(item), ObjectId(item), OIR_MEMO, info) && info.memoId != 0) {
            notify.id = info.memoId;
            notify.topic = TOPIC_MEMOS;
            SendNotify(notify);
        }
    }
}

bool CDocumentTreeWnd::OnTreeKey(QKeyEvent *event)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return false;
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
    const QRect text = m_tree->TextRect(item);
    const QPoint screen = m_tree->viewport()->mapToGlobal(text.bottomLeft());
    const int kind = GetItemKind(item);
    target->SetCommandContext(kind, kind == DTK_GROUPS_ROOT ? 0 : ObjectId(item), screen, 0);
    target->RunCommand(command);
}

void CDocumentTreeWnd::OnItemExpansion(QTreeWidgetItem *item, bool expanded)
{
    if (m_quietExpand)
        return;
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), OIR_STATE, info))
        return;
    ObjectInfoRequest write;
    write.SetSender(this, TREE_ID);
    write.topic = kind;
    write.id = ObjectId(item);
    write.bits = OIR_STATE;
    write.state = expanded ? (info.state | STATE_EXPANDED) : (info.state & ~STATE_EXPANDED);
    write.read = false;
    SendNotify(write);
}

void CDocumentTreeWnd::OnNotify(int, NotifyHeader *) {}

// -- renaming ----------------------------------------------------------------

bool CDocumentTreeWnd::BeginLabelEdit(int topic, int id)
{
    QTreeWidgetItem *item = FindItem(topic, id);
    if (!item || item == m_groupsRoot || item == m_setsRoot)
        return false;
    m_tree->scrollToItem(item);
    m_tree->setCurrentItem(item);
    StartRename(item);
    return true;
}

bool CDocumentTreeWnd::StartRename(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    // Set members carry their text's name: they are renamed as texts.
    if (kind != DTK_GROUP && kind != DTK_SET && kind != DTK_TEXT)
        return false;
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), OIR_NAME, info))
        return false;
    m_tip->Hide();
    const QRect text = m_tree->TextRect(item);
    const QRect area(QPoint(text.left() - 2, text.top() - 1),
                     QPoint(m_tree->viewport()->width() - 1, text.bottom()));
    m_editKind = kind;
    m_editId = ObjectId(item);
    auto *editor = new CREdit4List;
    if (!editor->Create(m_tree->viewport(), this, area, info.name, 63, m_editId)) {
        delete editor;
        return false;
    }
    m_tree->viewport()->update();
    return true;
}

void CDocumentTreeWnd::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    m_tree->viewport()->update();
    if (!accepted || !editor)
        return;
    const QString name = editor->GetText().trimmed();
    // A blank name would leave an object nobody can find in the tree.
    if (name.isEmpty() || !FindItem(m_editKind, m_editId))
        return;
    ObjectInfoRequest write;
    write.SetSender(this, TREE_ID);
    write.topic = m_editKind;
    write.id = m_editId;
    write.bits = OIR_NAME;
    write.name = name;
    write.read = false;
    SendNotify(write);
    m_tree->setFocus();
}

// -- caption commands ---------------------------------------------------------

void CDocumentTreeWnd::GetPaneCommands(int *commandIds, int capacity)
{
    const int ids[VIEW_COMMAND_BUTTONS] = {0,   0,   0, CMD_ACTIVATE_BY_COLOR, CMD_TREE_EXPORT,
                                           CMD_TREE_PRINT, CMD_TREE_FRAME};
    for (int i = 0; i < capacity && i < VIEW_COMMAND_BUTTONS; ++i)
        commandIds[i] = ids[i];
}

QString CDocumentTreeWnd::GetPaneCommandTip(int commandId) const
{
    return commandId == CMD_ACTIVATE_BY_COLOR ? UiString(118624) : QString();
}

void CDocumentTreeWnd::OnPaneCommand(int commandId)
{
    // The frame's command table runs the caption's commands; export and
    // print of this tree are done here when no handler took them.
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    // The colour button asks the frame for activation by colour directly:
    // the frame's command of that number belongs to the object menus.
    if (commandId == CMD_ACTIVATE_BY_COLOR) {
        if (target)
            target->ActivateByColor(5);
        return;
    }
    if (target && target->RunCommand(commandId))
        return;
    if (commandId == CMD_TREE_EXPORT) {
        const QString path = NotedFileDialogChoice(QFileDialog::getSaveFileName(this, QString(), FileDialogStart(QString()),
                                                          UiString(101978)));
        if (path.isEmpty())
            return;
        QString error;
        if (!ExportToFile(path, &error))
            QMessageBox::warning(this, g_appTitle, UiString(101977).arg(path, error));
    } else if (commandId == CMD_TREE_PRINT) {
        Print();
    }
}

// -- drag and drop --------------------------------------------------------------

void CDocumentTreeWnd::OnBeginDrag()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || item == m_groupsRoot || item == m_setsRoot)
        return;
    const int kind = GetItemKind(item);
    if (kind == DTK_NONE)
        return;
    m_tip->Hide();
    m_tree->setCurrentItem(item);
    StartObjectDrag(m_tree, CDragObject(std::uint32_t(kind), std::uint32_t(ObjectId(item))));
    OnDragLeave();
}

int CDocumentTreeWnd::OnDragOver(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *item = m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
    int effect = DROPEFFECT_NONE;
    if (item) {
        DropRequest drop;
        drop.SetSender(this, TREE_ID);
        drop.x = x;
        drop.y = y;
        drop.keys = m_modifierKeys();
        drop.mode = 0;
        drop.draggedTopic = int(type);
        drop.draggedId = int(id);
        drop.targetTopic = GetItemKind(item);
        drop.targetId = ObjectId(item);
        SendNotify(drop);
        effect = drop.Effect();
    }
    QTreeWidgetItem *mark = effect != DROPEFFECT_NONE ? item : nullptr;
    if (mark != m_insertMark || m_dropHighlight) {
        m_dropHighlight = nullptr;
        m_insertMark = mark;
        m_tree->viewport()->update();
    }
    return effect;
}

void CDocumentTreeWnd::OnDragLeave()
{
    if (m_insertMark || m_dropHighlight) {
        m_insertMark = m_dropHighlight = nullptr;
        m_tree->viewport()->update();
    }
}

void CDocumentTreeWnd::OnDragScroll(unsigned scrollCode)
{
    QScrollBar *bar = m_tree->verticalScrollBar();
    if (scrollCode == DRAG_SCROLL_LINE_UP)
        bar->setValue(bar->value() - 1);
    else if (scrollCode == DRAG_SCROLL_LINE_DOWN)
        bar->setValue(bar->value() + 1);
}

bool CDocumentTreeWnd::WriteParent(int kind, int id, int parentKind, int parentId)
{
    ObjectInfoRequest write;
    write.SetSender(this, TREE_ID);
    write.topic = kind;
    write.id = id;
    write.bits = OIR_PARENT;
    write.parentTopic = parentKind;
    write.parentId = parentId;
    write.read = false;
    return SendNotify(write) && write.answered;
}

bool CDocumentTreeWnd::Forward(unsigned type, unsigned id, int targetKind, int targetId, int x,
                               int y, int keys)
{
    DropRequest drop;
    drop.SetSender(this, TREE_ID);
    drop.x = x;
    drop.y = y;
    drop.keys = keys;
    drop.mode = 1;
    drop.draggedTopic = int(type);
    drop.draggedId = int(id);
    drop.targetTopic = targetKind;
    drop.targetId = targetId;
    SendNotify(drop);
    return drop.answered;
}

void CDocumentTreeWnd::MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index)
{
    // The subtree travels with the item; what was open stays open.
    QList<QTreeWidgetItem *> open;
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *i) {
        if (i->isExpanded())
            open.append(i);
        for (int c = 0; c < i->childCount(); ++c)
            collect(i->child(c));
    };
    collect(item);
    QTreeWidgetItem *oldParent = item->parent();
    const int oldIndex = oldParent->indexOfChild(item);
    if (oldParent == parent && oldIndex < index)
        --index;
    oldParent->takeChild(oldIndex);
    index = qBound(0, index, parent->childCount());
    parent->insertChild(index, item);
    // A text is negated exactly while it stands directly under root 1.
    if (GetItemKind(item) == DTK_TEXT || ItemData(item) < 0) {
        const int id = ObjectId(item);
        item->setData(0, ROLE_DATA, parent == m_groupsRoot ? -id : id);
    }
    for (QTreeWidgetItem *i : std::as_const(open))
        SetExpandedQuietly(i, true);
    m_tree->setCurrentItem(item);
}

bool CDocumentTreeWnd::OnDrop(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *target = m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
    bool handled = false;
    if (target) {
        const bool updates = m_tree->updatesEnabled();
        m_tree->setUpdatesEnabled(false);
        handled = ApplyDrop(type, id, target, x, y, m_modifierKeys());
        m_tree->setUpdatesEnabled(updates);
    }
    m_insertMark = m_dropHighlight = nullptr;
    m_tree->viewport()->update();
    return handled;
}

bool CDocumentTreeWnd::ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                                 int keys)
{
    const int kind = GetItemKind(target);
    const int targetId = ObjectId(target);
    const bool ctrl = (keys & MODKEY_CTRL) != 0;
    QTreeWidgetItem *d = nullptr;
    if (type == DTK_GROUP || type == DTK_SET || type == DTK_TEXT || type == DTK_MEMBER)
        d = MapOf(int(type))->value(int(id), nullptr);
    auto forward = [&](int tk, int tid) {
        if (!Forward(type, id, tk, tid, x, y, keys))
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
            if (!prev || GetItemKind(prev) != DTK_GROUP)
                return false;
            MoveItem(d, m_groupsRoot, RootTextCount());
            return moved();
        }
        if (type == DTK_TEXT) {
            if (ctrl)
                return forward(DTK_GROUP, 0);
            if (!d || (d->parent() == m_groupsRoot && !HasPreviousSibling(d)))
                return false;
            const bool fromGroup = d->parent() != m_groupsRoot;
            MoveItem(d, m_groupsRoot, 0);
            if (fromGroup)
                WriteParent(DTK_TEXT, int(id), DTK_GROUP, 0);
            return moved();
        }
        return false;
    case DTK_GROUP:
        if (type == DTK_GROUP) {
            if (!d || d == target || PreviousSibling(d) == target)
                return false;
            MoveItem(d, m_groupsRoot, m_groupsRoot->indexOfChild(target) + 1);
            return moved();
        }
        if (type == DTK_TEXT) {
            if (ctrl)
                return forward(DTK_GROUP, targetId);
            if (!d || (d->parent() == target && !HasPreviousSibling(d)))
                return false;
            const bool changed = d->parent() != target;
            MoveItem(d, target, 0);
            if (changed)
                WriteParent(DTK_TEXT, int(id), DTK_GROUP, targetId);
            return moved();
        }
        return false;
    case DTK_SETS_ROOT:
        if (type == DTK_SET) {
            if (!d || !HasPreviousSibling(d))
                return false;
            MoveItem(d, m_setsRoot, 0);
            return moved();
        }
        if (type == DTK_GROUP)
            return forward(DTK_SETS_ROOT, 0);
        return false;
    case DTK_SET:
        if (type == DTK_SET) {
            if (!d || d == target || PreviousSibling(d) == target)
                return false;
            MoveItem(d, m_setsRoot, m_setsRoot->indexOfChild(target) + 1);
            return moved();
        }
        if (type == DTK_MEMBER) {
            if (!d || (d->parent() == target && !HasPreviousSibling(d)))
                return false;
            const bool changed = d->parent() != target;
            MoveItem(d, target, 0);
            if (changed)
                WriteParent(DTK_MEMBER, int(id), DTK_SET, targetId);
            return moved();
        }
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
            QTreeWidgetItem *parent = target->parent();
            const bool changed = d->parent() != parent;
            MoveItem(d, parent, parent->indexOfChild(target) + 1);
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
            MoveItem(d, set, set->indexOfChild(target) + 1);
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
    QTreeWidgetItem *item = m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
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
    drop.files = &paths;
    SendNotify(drop);
}

// -- popups --------------------------------------------------------------------

void CDocumentTreeWnd::OnHover(const QPoint &pos)
{
    QTreeWidgetItem *item = nullptr;
    const HitArea area = HitTest(pos, &item);
    if (!item || area == HIT_NOWHERE || area == HIT_BUTTON) {
        m_tip->Hide();
        return;
    }
    QWidget *viewport = m_tree->viewport();
    if (area == HIT_RIGHT) {
        const QRect cell = MemoCell(item);
        ObjectInfoRequest info;
        QString text;
        QByteArray rich;
        if (cell.contains(pos) && QueryInfo(GetItemKind(item), ObjectId(item), OIR_MEMO, info) &&
            info.memoId != 0 && GetPopupContent(TOPIC_MEMOS, info.memoId, text, rich)) {
            m_tip->m_width = 300;
            m_tip->m_height = 160;
            m_tip->Arm(QRect(viewport->mapToGlobal(cell.topLeft()), cell.size()), &text, &rich);
        } else {
            m_tip->Hide();
        }
        return;
    }
    if (GetItemKind(item) == DTK_TEXT) {
        const QRect text = m_tree->TextRect(item);
        const QRect area(QPoint(text.left() - 20, text.top() + 2),
                         QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) - 1,
                                text.bottom() - 1));
        QString sheet;
        QByteArray rich;
        if (GetPopupContent(TOPIC_TEXTS, ObjectId(item), sheet, rich)) {
            m_tip->m_width = 200;
            m_tip->m_height = 70;
            m_tip->Arm(QRect(viewport->mapToGlobal(area.topLeft()), area.size()), &sheet,
                       rich.isEmpty() ? nullptr : &rich);
            return;
        }
    }
    m_tip->Hide();
}

bool CDocumentTreeWnd::GetPopupContent(int topic, int id, QString &text, QByteArray &richText)
{
    text.clear();
    richText.clear();
    if (topic != TOPIC_MEMOS && topic != TOPIC_TEXTS)
        return false;
    RowCursor row;
    RowRequest request;
    request.SetSender(this, TREE_ID);
    request.topic = topic;
    request.key = id;
    request.loadBlobs = topic == TOPIC_MEMOS;
    request.cursor = &row;
    if (!SendNotify(request) || !request.answered || row.GetKey() == 0) {
        row.Free();
        return false;
    }
    FieldCell date;
    if (topic == TOPIC_MEMOS) {
        MemoRow memo;
        memo.ReadFrom(row);
        richText = memo.text;
        const QString day = DateOnlyText(memo.date);
        if (!memo.title.isEmpty()) {
            text = memo.title + QStringLiteral(" (") + day;
            if (!memo.author.isEmpty())
                text += QStringLiteral(", ") + memo.author;
            text += QStringLiteral(")\r");
        } else {
            // An untitled memo is introduced by its date and author alone.
            text = day;
            if (!memo.author.isEmpty())
                text += QStringLiteral(", ") + memo.author;
            if (!text.isEmpty())
                text += u'\r';
        }
    } else {
        const QString day =
            row.GetField(TEXT_FIELD_DATE, date) ? DateOnlyText(date.GetDate()) : QString();
        text = QStringLiteral("%1:\t\t%2\r").arg(UiString(51005)).arg(row.GetInt(TEXT_FIELD_SIZE));
        text += QStringLiteral("%1:\t%2\r").arg(UiString(57837), day);
        text += QStringLiteral("%1:\t\t%2\r").arg(UiString(1041), row.GetText(TEXT_FIELD_AUTHOR));
        text += QStringLiteral("%1:\t%2\r").arg(UiString(57838)).arg(row.GetInt(TEXT_FIELD_CODES));
        text += QStringLiteral("%1:\t%2\r").arg(UiString(5769)).arg(row.GetInt(TEXT_FIELD_MEMOS));
    }
    row.Free();
    return true;
}

// -- outline, export, print --------------------------------------------------------

void CDocumentTreeWnd::BuildOutline(CRichEdit50Ctrl *editor, QTreeWidgetItem *start)
{
    if (!editor)
        return;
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
        const QString prefix = kind == DTK_GROUPS_ROOT || kind == DTK_SETS_ROOT ? QString()
                               : kind == DTK_GROUP || kind == DTK_SET       ? QStringLiteral("\t")
                                                                           : QStringLiteral("\t\t");
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Arial")});
        format.setFontPointSize(10);
        format.setForeground(Qt::black);
        format.setFontItalic(false);
        format.setFontUnderline(false);
        format.setFontWeight(kind >= DTK_GROUPS_ROOT && kind <= DTK_SET ? QFont::Bold
                                                                        : QFont::Normal);
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(prefix + info.name, format);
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
    CRichEdit50Ctrl editor(this);
    editor.Create(RichEditStyle::MULTILINE | RichEditStyle::READONLY | RichEditStyle::NOHIDESEL,
                  QRect(0, 0, 500, 500), this, 2004);
    editor.hide();
    // Large document systems must come out whole.
    editor.SetLimitText(10000000);
    BuildOutline(&editor);
    QByteArray rtf;
    editor.StreamOutRtf(rtf, false, true);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void CDocumentTreeWnd::Print()
{
    CPrintEngine engine(UiString(57790), LocaleDateText(QDateTime::currentDateTime()));
    BuildOutline(engine.TextControl());
    engine.PrintRichText(nullptr);
}
