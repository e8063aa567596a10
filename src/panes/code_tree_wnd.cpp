#include "panes/code_tree_wnd.h"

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
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"
#include "ui/file_dialog_folder.h"

#include <QApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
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
constexpr int ROLE_STATE = Qt::UserRole + 5;

constexpr int STATE_IMAGE_WIDTH = 7;
constexpr int ICON_WIDTH = 16;
constexpr int ICON_OFFSET = STATE_IMAGE_WIDTH + 2;
constexpr int TEXT_OFFSET = ICON_OFFSET + ICON_WIDTH + 3;

constexpr int ITEM_BITS = OIR_ICON | OIR_STATE | OIR_COUNT;
constexpr int STATE_EXPANDED = 0x1;
constexpr int STATE_ACTIVE = 0x4;

constexpr COLORREF ACTIVATED_TEXT = 0x000080;
// Codes of this colour count as uncoloured: they get no colour mark.
constexpr COLORREF DEFAULT_CODE_COLOR = 0x008000;

// Large code systems with memos must come out whole.
constexpr int OUTLINE_TEXT_LIMIT = 10000000;

int Depth(const QTreeWidgetItem *item)
{
    int depth = 0;
    for (; item; item = item->parent())
        ++depth;
    return depth;
}

bool IsInSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *top)
{
    for (; item; item = item->parent())
        if (item == top)
            return true;
    return false;
}

QString DateOnlyText(const OleDateTime &date)
{
    const QDateTime dt = DateTimeFromOleDate(date.m_date);
    return dt.isValid() ? LocaleDateText(dt) : QString();
}
} // namespace

// ---------------------------------------------------------------------------
// Tree control

CCodeTreeCtrl::CCodeTreeCtrl(CCodeTreeWnd *pane, QWidget *parent)
    : CObjectTreeCtrl(pane, true, parent), m_pane(pane)
{
}

QRect CCodeTreeCtrl::TextRect(QTreeWidgetItem *item) const
{
    const QRect row = visualItemRect(item);
    if (row.isNull())
        return QRect();
    const int x = Depth(item) * indentation() + TEXT_OFFSET;
    const int right = m_pane->Header()->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    return QRect(QPoint(x, row.top()), QPoint(qMax(x, right - 1), row.bottom()));
}

bool CCodeTreeWnd::IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const
{
    return HitTest(pos, item) == HIT_LABEL;
}

void CCodeTreeWnd::ArmRename(QTreeWidgetItem *item)
{
    m_renameItem = item;
    m_renameTimer.start(QApplication::doubleClickInterval());
}

void CCodeTreeWnd::CancelRename()
{
    m_renameTimer.stop();
}

// ---------------------------------------------------------------------------
// Pane

CCodeTreeWnd::CCodeTreeWnd(QWidget *parent) : CPaneWnd(parent)
{
    m_modifierKeys = [] { return GetModifierKeys(); };
    m_header = new CCodeTreeHeader(this);
    SetControlId(m_header, HEADER_ID);
    m_header->UpdateColumnWidths();
    m_tree = new CCodeTreeCtrl(this, this);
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
        if (m_renameItem && m_renameItem == m_tree->currentItem()) {
            const int kind = GetItemKind(m_renameItem);
            if (kind == CTK_CODE || kind == CTK_SET)
                StartRename(m_renameItem);
        }
        m_renameItem = nullptr;
    });
    setFocusProxy(m_tree);
    BuildRoots();
    RecalcLayout();
}

CCodeTreeWnd::~CCodeTreeWnd()
{
    if (CREdit4List *editor = CREdit4List::Active();
        editor && editor->parentWidget() == m_tree->viewport())
        CREdit4List::DestroyActive();
    delete m_tip;
    delete m_list;
}

void CCodeTreeWnd::SetImageLists(const QList<QPixmap> *images, const QList<QPixmap> *stateImages,
                                 const QList<QPixmap> *memoIcons)
{
    m_images = images;
    m_stateImages = stateImages;
    m_memoIcons = memoIcons;
    m_tree->viewport()->update();
}

void CCodeTreeWnd::ApplyGuiFont()
{
    if (g_guiFont) {
        m_tree->setFont(*g_guiFont);
        if (m_list)
            m_list->Widget()->setFont(*g_guiFont);
    }
    m_tree->viewport()->update();
}

void CCodeTreeWnd::SetCodeList(CCodeListView *list)
{
    if (m_list == list)
        return;
    delete m_list;
    m_list = list;
    m_listSetUp = false;
    if (m_list) {
        QWidget *w = m_list->Widget();
        w->setParent(this);
        SetControlId(w, LIST_ID);
        w->setVisible(!m_treeShown);
    }
    RecalcLayout();
    EnableListButton();
}

void CCodeTreeWnd::showEvent(QShowEvent *event)
{
    CPaneWnd::showEvent(event);
    EnableListButton();
    // The hosting view makes its caption buttons right after showing the pane.
    QTimer::singleShot(0, this, [this] { EnableListButton(); });
}

void CCodeTreeWnd::EnableListButton()
{
    // The list command means nothing until a list is attached.
    auto *view = qobject_cast<CBaseView *>(parentWidget());
    if (!view)
        return;
    if (QWidget *button = FindControl(view, VIEW_FIRST_COMMAND_BUTTON_ID))
        button->setEnabled(m_list != nullptr);
}

bool CCodeTreeWnd::QueryInfo(int kind, int id, int bits, ObjectInfoRequest &info) const
{
    info.SetSender(const_cast<CCodeTreeWnd *>(this), TREE_ID);
    info.topic = kind;
    info.id = id;
    info.bits = bits;
    info.activationLook = 1;
    info.read = true;
    return SendNotify(info) && info.answered;
}

bool CCodeTreeWnd::WriteInfo(ObjectInfoRequest &write)
{
    write.SetSender(this, TREE_ID);
    write.read = false;
    return SendNotify(write) && write.answered;
}

// -- items ------------------------------------------------------------------

int CCodeTreeWnd::ObjectId(const QTreeWidgetItem *item)
{
    return item ? std::abs(item->data(0, ROLE_DATA).toInt()) : 0;
}

bool CCodeTreeWnd::IsChecked(const QTreeWidgetItem *item)
{
    return item && item->data(0, ROLE_CHECKED).toBool();
}

int CCodeTreeWnd::ItemCount(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_COUNT).toInt() : 0;
}

int CCodeTreeWnd::ItemImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ROLE_IMAGE).toInt() : 0;
}

int CCodeTreeWnd::GetItemKind(const QTreeWidgetItem *item) const
{
    if (!item)
        return CTK_NONE;
    if (item == m_codesRoot)
        return CTK_CODES_ROOT;
    if (item == m_setsRoot)
        return CTK_SETS_ROOT;
    const QTreeWidgetItem *parent = item->parent();
    if (parent == m_setsRoot)
        return CTK_SET;
    if (parent && parent->parent() == m_setsRoot)
        return CTK_MEMBER;
    return CTK_CODE;
}

QHash<int, QTreeWidgetItem *> *CCodeTreeWnd::MapOf(int kind)
{
    switch (kind) {
    case CTK_CODE:
        return &m_codeItems;
    case CTK_SET:
        return &m_setItems;
    case CTK_MEMBER:
        return &m_memberItems;
    default:
        return nullptr;
    }
}

const QHash<int, QTreeWidgetItem *> *CCodeTreeWnd::MapOf(int kind) const
{
    return const_cast<CCodeTreeWnd *>(this)->MapOf(kind);
}

QTreeWidgetItem *CCodeTreeWnd::FindItem(int kind, int id) const
{
    if (kind == CTK_CODES_ROOT || (kind == CTK_CODE && id == 0))
        return m_codesRoot;
    if (kind == CTK_SETS_ROOT)
        return m_setsRoot;
    const auto *map = MapOf(kind);
    return map ? map->value(id, nullptr) : nullptr;
}

QTreeWidgetItem *CCodeTreeWnd::NewItem(int kind, int id)
{
    ObjectInfoRequest info;
    const int bits = kind == CTK_CODE ? ITEM_BITS | OIR_ORDER : ITEM_BITS;
    if (!QueryInfo(kind, id, bits, info))
        return nullptr;
    auto *item = new QTreeWidgetItem;
    item->setData(0, ROLE_DATA, id);
    item->setSizeHint(0, QSize(1, ROW_HEIGHT));
    item->setData(0, ROLE_IMAGE, info.icon);
    item->setData(0, ROLE_COUNT, info.count);
    item->setData(0, ROLE_STATE, info.state);
    // Code sets show no activation of their own.
    item->setData(0, ROLE_CHECKED,
                  (kind == CTK_CODE || kind == CTK_MEMBER) && (info.state & STATE_ACTIVE));
    return item;
}

void CCodeTreeWnd::SetExpandedQuietly(QTreeWidgetItem *item, bool expanded)
{
    const bool before = m_quietExpand;
    m_quietExpand = true;
    item->setExpanded(expanded);
    m_quietExpand = before;
}

void CCodeTreeWnd::BuildRoots()
{
    if (CREdit4List *editor = CREdit4List::Active();
        editor && editor->parentWidget() == m_tree->viewport())
        CREdit4List::DestroyActive();
    m_labelEditActive = false;
    m_tip->Hide();
    m_insertMark = m_dropHighlight = m_renameItem = nullptr;
    m_tree->clear();
    const int kinds[2] = {CTK_CODES_ROOT, CTK_SETS_ROOT};
    QTreeWidgetItem **roots[2] = {&m_codesRoot, &m_setsRoot};
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *root = NewItem(kinds[i], 0);
        if (!root) {
            // Without a project the roots stand empty.
            root = new QTreeWidgetItem;
            root->setData(0, ROLE_DATA, 0);
            root->setSizeHint(0, QSize(1, ROW_HEIGHT));
            root->setData(0, ROLE_STATE, STATE_EXPANDED);
        }
        root->setData(0, ROLE_BOLD, true);
        root->setData(0, ROLE_CHECKED, false);
        m_tree->addTopLevelItem(root);
        *roots[i] = root;
    }
    for (QTreeWidgetItem *root : {m_codesRoot, m_setsRoot})
        SetExpandedQuietly(root, (root->data(0, ROLE_STATE).toInt() & STATE_EXPANDED) != 0);
}

void CCodeTreeWnd::Reload()
{
    BuildRoots();
    if (m_list)
        m_list->DeleteAllRows();
    m_codeItems.clear();
    m_setItems.clear();
    m_memberItems.clear();
}

bool CCodeTreeWnd::ShowsObject(int topic, int id)
{
    if (topic == CTK_CODES_ROOT || topic == CTK_SETS_ROOT)
        return true;
    const auto *map = MapOf(topic);
    return map && map->contains(id);
}

void CCodeTreeWnd::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                                  int parentId)
{
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    // A batch comes from loading: the stored order holds already.
    m_renumber = false;
    for (int id : ids)
        OnObjectInserted(topic, id, -1, parentTopic, parentId, false);
    m_renumber = true;
    if (topic == TOPIC_CODEWORDS && m_list && !ids.isEmpty()) {
        if (!m_listSetUp) {
            m_list->SetUp(m_store, ids, GetNotifyOwnerWindow(this));
            m_listSetUp = true;
        } else {
            m_list->AddRows(ids);
        }
    }
    m_tree->setUpdatesEnabled(updates);
}

bool CCodeTreeWnd::OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                                    bool select)
{
    QTreeWidgetItem *parent = nullptr;
    switch (topic) {
    case TOPIC_WORDSETS:
        if (parentTopic != TOPIC_CODESET_ROOT)
            return false;
        parent = m_setsRoot;
        break;
    case TOPIC_WORDLINKS:
        if (parentTopic != TOPIC_WORDSETS)
            return false;
        parent = m_setItems.value(parentId, nullptr);
        if (!parent)
            return false;
        break;
    case TOPIC_CODEWORDS:
        parent = m_codeItems.value(parentId, nullptr);
        if (!parent)
            parent = m_codesRoot;
        break;
    case TOPIC_MEMOS:
        // A new memo of a shown code changes its memo column.
        if (parentTopic == TOPIC_CODEWORDS && m_codeItems.contains(parentId))
            m_tree->viewport()->update();
        return true;
    default:
        return true;
    }
    auto *map = MapOf(topic);
    if (map->contains(id))
        return true; // shown already
    int index = parent->childCount();
    if (after == 0) {
        index = 0;
    } else if (after > 0) {
        QTreeWidgetItem *prev = map->value(after, nullptr);
        index = prev && prev->parent() == parent ? parent->indexOfChild(prev) + 1 : 0;
    }
    QTreeWidgetItem *item = NewItem(topic, id);
    if (!item)
        return false;
    parent->insertChild(index, item);
    SetExpandedQuietly(item, (item->data(0, ROLE_STATE).toInt() & STATE_EXPANDED) != 0);
    map->insert(id, item);
    if (topic != TOPIC_CODEWORDS && m_renumber)
        StoreTreeOrder();
    // A code made now joins the flat list too (a loaded batch joins it whole).
    if (topic == TOPIC_CODEWORDS && m_renumber && m_list) {
        if (!m_listSetUp) {
            m_list->SetUp(m_store, {id}, GetNotifyOwnerWindow(this));
            m_listSetUp = true;
        } else {
            m_list->AddRows({id});
        }
    }
    if (topic == TOPIC_CODEWORDS && select) {
        if (parent != m_codesRoot || !parent->isExpanded())
            parent->setExpanded(true);
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
    return true;
}

void CCodeTreeWnd::ForgetSubtree(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetSubtree(item->child(i));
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

void CCodeTreeWnd::OnObjectRemoved(int topic, int id)
{
    auto *map = MapOf(topic);
    if (!map)
        return;
    if (QTreeWidgetItem *item = map->value(id, nullptr)) {
        if (m_labelEditActive && IsInSubtree(FindItem(m_editKind, m_editId), item)) {
            CREdit4List::DestroyActive();
            m_labelEditActive = false;
        }
        ForgetSubtree(item);
        map->remove(id);
        delete item;
    }
    if (topic == TOPIC_CODEWORDS && m_list)
        m_list->RemoveRow(id);
}

void CCodeTreeWnd::RefreshItem(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), ITEM_BITS, info))
        return;
    item->setData(0, ROLE_CHECKED, kind != CTK_SET && (info.state & STATE_ACTIVE) != 0);
    item->setData(0, ROLE_IMAGE, info.icon);
    item->setData(0, ROLE_COUNT, info.count);
    item->setData(0, ROLE_STATE, info.state);
    SetExpandedQuietly(item, (info.state & STATE_EXPANDED) != 0);
    m_tree->viewport()->update();
}

void CCodeTreeWnd::OnObjectChanged(int topic, int id)
{
    if (QTreeWidgetItem *item = FindItem(topic, id))
        RefreshItem(item);
    if (!m_treeShown && m_list)
        m_list->RedrawRow(topic, id);
}

void CCodeTreeWnd::ExpandObject(int topic, int id)
{
    // Expanding through the tree writes the new state (OnItemExpansion).
    if (QTreeWidgetItem *item = FindItem(topic, id))
        item->setExpanded(true);
}

void CCodeTreeWnd::RefreshObject(int topic, int id)
{
    int sortTopic = 0;
    switch (topic) {
    case CTK_CODES_ROOT:
    case CTK_CODE:
        sortTopic = CTK_CODE;
        break;
    case CTK_SETS_ROOT:
        sortTopic = CTK_SET;
        break;
    case CTK_SET:
        sortTopic = CTK_MEMBER;
        break;
    default:
        return;
    }
    QTreeWidgetItem *item = FindItem(topic, id);
    if (!item)
        return;
    struct Entry {
        QTreeWidgetItem *item;
        QString name;
    };
    QList<Entry> entries;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        ObjectInfoRequest info;
        QueryInfo(sortTopic, ObjectId(child), OIR_NAME, info);
        entries.append({child, info.name});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // Expansion of the whole subtree survives the take and re-add.
    QList<QTreeWidgetItem *> open;
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *i) {
        for (int c = 0; c < i->childCount(); ++c) {
            if (i->child(c)->isExpanded())
                open.append(i->child(c));
            collect(i->child(c));
        }
    };
    collect(item);
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem *current = m_tree->currentItem();
    item->takeChildren();
    for (const Entry &e : entries)
        item->addChild(e.item);
    for (QTreeWidgetItem *i : std::as_const(open))
        SetExpandedQuietly(i, true);
    if (current)
        m_tree->setCurrentItem(current);
    m_tree->setUpdatesEnabled(updates);
    StoreTreeOrder();
}

void CCodeTreeWnd::StoreTreeOrder()
{
    // Many single writes: one transaction makes them cheap.
    auto *host = FindNotifyReceiver<CBulkWriteHost>(this);
    const std::shared_ptr<void> bulk = host ? host->BeginBulkWrites() : nullptr;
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
    walk(m_codesRoot);
    walk(m_setsRoot);
}

void CCodeTreeWnd::SelectObject(int topic, int id)
{
    if (!m_treeShown) {
        if (topic == TOPIC_CODEWORDS && m_list)
            m_list->SelectRow(id);
        return;
    }
    if (QTreeWidgetItem *item = FindItem(topic, id)) {
        m_tree->scrollToItem(item);
        m_tree->setCurrentItem(item);
    }
}

int CCodeTreeWnd::GetSelectedId() const
{
    if (m_labelEditActive && CREdit4List::Active())
        return std::abs(m_editId);
    QTreeWidgetItem *item = m_tree->currentItem();
    return item && item->isSelected() ? ObjectId(item) : 0;
}

void CCodeTreeWnd::GetCodeRows(QList<TreeRow> &rows) const
{
    rows.clear();
    QList<quint8> flags;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *child = parent->child(i);
            TreeRow row;
            row.id = ObjectId(child);
            row.parentId = parent == m_codesRoot ? 0 : ObjectId(parent);
            // The codes root is the top level: its children have depth 1.
            row.depth = GetTreeAncestorFlags(child, flags) - 1;
            row.expanded = child->isExpanded() ? 1 : 0;
            row.hasChildren = child->childCount() > 0 ? 1 : 0;
            row.hasPrevSibling = i > 0 ? 1 : 0;
            row.hasNextSibling = i < parent->childCount() - 1 ? 1 : 0;
            // flags[0] is the codes root; flags[k] the ancestor at depth k.
            for (int k = 1; k < flags.size() && k <= 100; ++k)
                row.lineFlags[k - 1] = flags.at(k);
            rows.append(row);
            walk(child);
        }
    };
    walk(m_codesRoot);
}

// -- layout and painting ----------------------------------------------------

void CCodeTreeWnd::RecalcLayout()
{
    const QRect client = rect().adjusted(1, 1, -1, -1);
    m_header->setGeometry(client.left(), client.top(), client.width() + 1, HEADER_HEIGHT);
    const int others = m_header->ColumnWidth(CCodeTreeHeader::MEMO_COLUMN) +
                       m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN);
    m_header->SetNameColumnWidth(qMax(0, client.width() - others + 2));
    m_tree->setGeometry(client.left(), client.top() + HEADER_HEIGHT, client.width(),
                        qMax(0, client.height() - HEADER_HEIGHT));
    if (m_list)
        m_list->Widget()->setGeometry(client);
    m_tree->viewport()->update();
}

void CCodeTreeWnd::resizeEvent(QResizeEvent *event)
{
    CPaneWnd::resizeEvent(event);
    RecalcLayout();
}

void CCodeTreeWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw3dRect(painter, rect(), palette().color(QPalette::Light),
               palette().color(QPalette::Button));
}

void CCodeTreeWnd::focusInEvent(QFocusEvent *)
{
    if (m_treeShown)
        m_tree->setFocus();
    else if (m_list)
        m_list->Widget()->setFocus();
}

void CCodeTreeWnd::DrawItem(QPainter *p, const QRect &rc, QTreeWidgetItem *item,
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

    // State image, then the item's icon.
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
    if (answered && info.color != 0 && info.color != DEFAULT_CODE_COLOR) {
        p->fillRect(QRect(iconX + 10, iconY + 8, 7, 7), Qt::white);
        p->fillRect(QRect(iconX + 11, iconY + 9, 5, 5), ColorFromColorref(info.color));
    }

    const int textX = stateX + TEXT_OFFSET;
    const int nameRight = m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN);
    if (!m_labelEditActive && answered && nameRight > textX) {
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
    if (answered && info.memoId != 0) {
        ObjectInfoRequest memo;
        if (QueryInfo(TOPIC_MEMOS, info.memoId, OIR_ICON, memo)) {
            if (m_memoIcons && memo.icon >= 0 && memo.icon < m_memoIcons->size()) {
                const QPixmap &icon = m_memoIcons->at(memo.icon);
                p->drawPixmap(memoLeft + 2, rc.top() + (rowHeight - LogicalHeight(icon)) / 2, icon);
            } else {
                p->fillRect(QRect(memoLeft + 4, mid - 4, 8, 9), QColor(255, 236, 140));
                p->setPen(QColor(150, 120, 0));
                p->drawRect(QRect(memoLeft + 4, mid - 4, 7, 8));
            }
        }
    }

    // Count column, unless the option hides it.
    if (answered && m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN) > 0) {
        const int scrollBar = m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int countLeft = memoRight + 1;
        const int width = m_header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN) - scrollBar - 7;
        if (width > 0) {
            QFont font = m_tree->font();
            p->setFont(font);
            p->setPen(textColor);
            const QString count = ShortenWithEllipsis(
                QFontMetrics(font), QString::number(ItemCount(item)), width, 0);
            p->drawText(QRect(countLeft, rc.top(), width, rowHeight),
                        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);
        }
    }

    if (item == m_insertMark) {
        p->setPen(QPen(pal.color(QPalette::Text), 2));
        p->drawLine(textX, rc.bottom(), nameRight, rc.bottom());
    }
}

// -- hit tests, mouse, keys -------------------------------------------------

CCodeTreeWnd::HitArea CCodeTreeWnd::HitTest(const QPoint &pos, QTreeWidgetItem **itemOut) const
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

QRect CCodeTreeWnd::MemoCell(QTreeWidgetItem *item) const
{
    const QRect row = m_tree->visualItemRect(item);
    return QRect(QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) + 4, row.top() + 1),
                 QPoint(m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN) - 4 - 1,
                        row.bottom() - 1));
}

void CCodeTreeWnd::OnTreeClick(QMouseEvent *event, bool right)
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
    const QPoint screen = m_tree->viewport()->mapToGlobal(
        QPoint(pos.x(), m_tree->visualItemRect(item).bottom() + 2));
    notify.x = screen.x();
    notify.y = screen.y();
    notify.keys = m_modifierKeys();
    SendNotify(notify);
}

void CCodeTreeWnd::OnTreeDoubleClick(QMouseEvent *event)
{
    m_tip->Hide();
    QTreeWidgetItem *item = nullptr;
    const QPoint pos = event->position().toPoint();
    const HitArea area = HitTest(pos, &item);
    if (!item)
        return;
    ObjectNotify notify(NTF_DBLCLK_OBJECT);
    notify.SetSender(this, TREE_ID);
    notify.keys = m_modifierKeys();
    const QPoint screen = m_tree->viewport()->mapToGlobal(
        QPoint(pos.x(), m_tree->visualItemRect(item).bottom() + 2));
    notify.x = screen.x();
    notify.y = screen.y();
    if (area == HIT_ICON || area == HIT_LABEL || area == HIT_STATE) {
        m_tree->setCurrentItem(item);
        notify.id = ObjectId(item);
        notify.topic = GetItemKind(item);
        SendNotify(notify);
    } else if (area == HIT_RIGHT &&
               pos.x() < m_header->ColumnRight(CCodeTreeHeader::MEMO_COLUMN)) {
        m_tree->setCurrentItem(item);
        ObjectInfoRequest info;
        if (GetItemKind(item) == CTK_CODE &&
            QueryInfo(CTK_CODE, ObjectId(item), OIR_MEMO, info) && info.memoId != 0) {
            notify.id = info.memoId;
            notify.topic = TOPIC_MEMOS;
            SendNotify(notify);
        }
    }
}

bool CCodeTreeWnd::OnTreeKey(QKeyEvent *event)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return false;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_F2 && mods == Qt::NoModifier) {
        const int kind = GetItemKind(item);
        if (kind == CTK_CODE || kind == CTK_SET)
            StartRename(item);
        return true;
    }
    if (event->key() != Qt::Key_Delete || mods != Qt::NoModifier)
        return false;
    // Roots, code sets and their members are not deleted by the key.
    if (GetItemKind(item) != CTK_CODE || ObjectId(item) == 0)
        return true;
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    if (!target)
        return true;
    m_tip->Hide();
    const QRect text = m_tree->TextRect(item);
    target->SetCommandContext(CTK_CODE, ObjectId(item),
                              m_tree->viewport()->mapToGlobal(text.topLeft()), 0);
    target->RunCommand(CMD_DELETE_CODE);
    return true;
}

void CCodeTreeWnd::OnItemExpansion(QTreeWidgetItem *item, bool expanded)
{
    if (m_quietExpand)
        return;
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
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

bool CCodeTreeWnd::BeginLabelEdit(int topic, int id)
{
    QTreeWidgetItem *item = FindItem(topic, id);
    if (!item)
        return false;
    if (item == m_codesRoot || item == m_setsRoot)
        return true;
    m_tree->scrollToItem(item);
    m_tree->setCurrentItem(item);
    StartRename(item);
    return true;
}

bool CCodeTreeWnd::StartRename(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    if (kind != CTK_CODE && kind != CTK_SET && kind != CTK_MEMBER)
        return false;
    // An open rename is finished (and written) first.
    if (CREdit4List *open = CREdit4List::Active())
        open->EndEdit(true);
    ObjectInfoRequest info;
    if (!QueryInfo(kind, ObjectId(item), OIR_NAME, info))
        return false;
    m_tip->Hide();
    m_tree->scrollToItem(item);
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
    m_labelEditActive = true;
    m_tree->viewport()->update();
    return true;
}

void CCodeTreeWnd::OnCellEditDone(CREdit4List *editor, bool accepted)
{
    m_labelEditActive = false;
    m_tree->viewport()->update();
    if (!accepted || !editor)
        return;
    const QString name = editor->GetText().trimmed();
    // A blank name would leave a code nobody can find.
    if (name.isEmpty() || !FindItem(m_editKind, m_editId))
        return;
    ObjectInfoRequest write;
    write.topic = m_editKind;
    write.id = m_editId;
    write.bits = OIR_NAME;
    write.name = name;
    WriteInfo(write);
    m_tree->viewport()->update();
}

// -- caption commands ---------------------------------------------------------

void CCodeTreeWnd::GetPaneCommands(int *commandIds, int capacity)
{
    const int ids[VIEW_COMMAND_BUTTONS] = {
        CMD_CODE_LIST_TOGGLE,   CMD_CODES_BY_COLOR,   CMD_NEW_CODE_LIST,  CMD_CODE_TREE_NEW_CODE,
        CMD_CODE_TREE_EXPORT,   CMD_CODE_TREE_PRINT,  CMD_CODE_TREE_FRAME};
    for (int i = 0; i < capacity && i < VIEW_COMMAND_BUTTONS; ++i)
        commandIds[i] = ids[i];
}

QString CCodeTreeWnd::GetPaneCommandTip(int commandId) const
{
    return commandId == CMD_CODES_BY_COLOR ? UiString(118623) : QString();
}

void CCodeTreeWnd::OnPaneCommand(int commandId)
{
    if (commandId == CMD_CODE_LIST_TOGGLE) {
        if (!m_list)
            return;
        m_treeShown = !m_treeShown;
        m_header->setVisible(m_treeShown);
        m_tree->setVisible(m_treeShown);
        m_list->Widget()->setVisible(!m_treeShown);
        RecalcLayout();
        return;
    }
    // The frame's command table runs the caption's commands; export and print
    // of the outline are done here when no handler took them.
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    // The colour button asks the frame for activation by colour directly:
    // the frame's command of that number belongs to the object menus.
    if (commandId == CMD_CODES_BY_COLOR) {
        if (target)
            target->ActivateByColor(8);
        return;
    }
    if (target && target->RunCommand(commandId))
        return;
    if (commandId == CMD_CODE_TREE_EXPORT) {
        const QString path =
            NotedFileDialogChoice(QFileDialog::getSaveFileName(this, QString(), FileDialogStart(QString()), UiString(101978)));
        if (path.isEmpty())
            return;
        QString error;
        if (!ExportToFile(path, true, &error))
            QMessageBox::warning(this, g_appTitle, UiString(101977).arg(path, error));
    } else if (commandId == CMD_CODE_TREE_PRINT) {
        Print(true);
    }
}

// -- drag and drop --------------------------------------------------------------

void CCodeTreeWnd::OnBeginDrag()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || item == m_codesRoot)
        return;
    m_tip->Hide();
    m_tree->setCurrentItem(item);
    StartObjectDrag(m_tree,
                    CDragObject(std::uint32_t(GetItemKind(item)), std::uint32_t(ObjectId(item))));
    OnDragLeave();
}

bool CCodeTreeWnd::Forward(unsigned type, unsigned id, int targetKind, int targetId, int x, int y,
                           int keys, int mode, int *effect)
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

int CCodeTreeWnd::OnDragOver(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *item = m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
    int effect = DROPEFFECT_NONE;
    const int keys = m_modifierKeys();
    if (item)
        Forward(type, id, GetItemKind(item), ObjectId(item), x, y, keys, 0, &effect);
    QTreeWidgetItem *mark = nullptr, *highlight = nullptr;
    if (item) {
        if (effect == DROPEFFECT_NONE) {
            if (type == 15)
                highlight = item;
        } else if (type == 15 || (keys & MODKEY_SHIFT)) {
            highlight = item;
        } else {
            mark = item;
        }
    }
    if (mark != m_insertMark || highlight != m_dropHighlight) {
        m_insertMark = mark;
        m_dropHighlight = highlight;
        m_tree->viewport()->update();
    }
    return effect;
}

void CCodeTreeWnd::OnDragLeave()
{
    if (m_insertMark || m_dropHighlight) {
        m_insertMark = m_dropHighlight = nullptr;
        m_tree->viewport()->update();
    }
}

void CCodeTreeWnd::OnDragScroll(unsigned scrollCode)
{
    QScrollBar *bar = m_tree->verticalScrollBar();
    if (scrollCode == DRAG_SCROLL_LINE_UP)
        bar->setValue(bar->value() - 1);
    else if (scrollCode == DRAG_SCROLL_LINE_DOWN)
        bar->setValue(bar->value() + 1);
}

bool CCodeTreeWnd::OnDrop(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *target = m_tree->itemAt(m_tree->viewport()->mapFromGlobal(QPoint(x, y)));
    bool handled = false;
    if (target) {
        const bool updates = m_tree->updatesEnabled();
        m_tree->setUpdatesEnabled(false);
        const int keys = m_modifierKeys();
        const int kind = GetItemKind(target);
        const int targetId = ObjectId(target);
        if (type == 15) {
            Forward(type, id, kind, targetId, x, y, keys, 1);
        } else if (keys & MODKEY_CTRL) {
            if (Forward(type, id, kind, targetId, x, y, keys, 1)) {
                StoreTreeOrder();
                handled = true;
            }
        } else if (type == TOPIC_CODEWORDS) {
            QTreeWidgetItem *dragged = m_codeItems.value(int(id), nullptr);
            // Only codes of the code system move, and never into themselves.
            if (dragged && dragged != target && !IsInSubtree(target, dragged) &&
                (kind == CTK_CODE || kind == CTK_CODES_ROOT))
                handled = MoveCode(dragged, target,
                                   kind == CTK_CODES_ROOT || (keys & MODKEY_SHIFT));
        }
        m_tree->setUpdatesEnabled(updates);
    }
    m_insertMark = m_dropHighlight = nullptr;
    m_tree->viewport()->update();
    return handled;
}

bool CCodeTreeWnd::MoveCode(QTreeWidgetItem *dragged, QTreeWidgetItem *target, bool asChild)
{
    // The subtree travels with the code; what was open stays open.
    QList<QTreeWidgetItem *> open;
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *i) {
        if (i->isExpanded())
            open.append(i);
        for (int c = 0; c < i->childCount(); ++c)
            collect(i->child(c));
    };
    collect(dragged);
    QTreeWidgetItem *oldParent = dragged->parent();
    oldParent->takeChild(oldParent->indexOfChild(dragged));
    QTreeWidgetItem *newParent = asChild ? target : target->parent();
    const int index = asChild ? newParent->childCount() : newParent->indexOfChild(target) + 1;
    newParent->insertChild(index, dragged);
    // Label, icon, state and count are read again for the new place.
    ObjectInfoRequest info;
    if (QueryInfo(CTK_CODE, ObjectId(dragged), ITEM_BITS, info)) {
        dragged->setData(0, ROLE_IMAGE, info.icon);
        dragged->setData(0, ROLE_COUNT, info.count);
        dragged->setData(0, ROLE_CHECKED, (info.state & STATE_ACTIVE) != 0);
    }
    for (QTreeWidgetItem *i : std::as_const(open))
        SetExpandedQuietly(i, true);
    m_tree->setCurrentItem(dragged);
    ObjectInfoRequest write;
    write.topic = CTK_CODE;
    write.id = ObjectId(dragged);
    write.bits = OIR_PARENT;
    if (newParent == m_codesRoot) {
        write.parentTopic = CTK_CODES_ROOT;
        write.parentId = 0;
    } else {
        write.parentTopic = CTK_CODE;
        write.parentId = ObjectId(newParent);
    }
    WriteInfo(write);
    StoreTreeOrder();
    return true;
}

// -- tooltips -------------------------------------------------------------------

void CCodeTreeWnd::OnHover(const QPoint &pos)
{
    QTreeWidgetItem *item = nullptr;
    const HitArea area = HitTest(pos, &item);
    if (!item || area == HIT_NOWHERE || GetItemKind(item) != CTK_CODE) {
        m_tip->Hide();
        return;
    }
    QWidget *viewport = m_tree->viewport();
    QString text;
    QByteArray rich;
    if (area == HIT_RIGHT) {
        const QRect cell = MemoCell(item);
        ObjectInfoRequest info;
        if (cell.contains(pos) && QueryInfo(CTK_CODE, ObjectId(item), OIR_MEMO, info) &&
            info.memoId != 0 && GetTipContent(TOPIC_MEMOS, info.memoId, text, rich)) {
            m_tip->m_width = 300;
            m_tip->m_height = 160;
            m_tip->Arm(QRect(viewport->mapToGlobal(cell.topLeft()), cell.size()), &text, &rich);
            return;
        }
        if (cell.contains(pos)) {
            m_tip->Hide();
            return;
        }
    }
    if (!GetTipContent(TOPIC_CODEWORDS, ObjectId(item), text, rich)) {
        m_tip->Hide();
        return;
    }
    const QRect label = m_tree->TextRect(item);
    const QRect area2(QPoint(label.left() - 20, label.top()),
                      QPoint(m_header->ColumnRight(CCodeTreeHeader::NAME_COLUMN) - 1,
                             label.bottom()));
    m_tip->m_width = 200;
    m_tip->m_height = 45;
    m_tip->Arm(QRect(viewport->mapToGlobal(area2.topLeft()), area2.size()), &text, nullptr);
}

bool CCodeTreeWnd::GetTipContent(int topic, int id, QString &text, QByteArray &richText)
{
    text.clear();
    richText.clear();
    if (topic != TOPIC_MEMOS && topic != TOPIC_CODEWORDS)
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
    if (topic == TOPIC_MEMOS) {
        MemoRow memo;
        memo.ReadFrom(row);
        richText = memo.text;
        QString tail = DateOnlyText(memo.date);
        if (!memo.author.isEmpty())
            tail += QStringLiteral(", ") + memo.author;
        // An untitled memo is introduced by its date and author alone.
        text = memo.title.isEmpty() ? tail + QStringLiteral("\r")
                                    : memo.title + QStringLiteral(" (") + tail +
                                          QStringLiteral(")\r");
    } else {
        FieldCell date;
        const QString day =
            row.GetField(CODE_FIELD_DATE, date) ? DateOnlyText(date.GetDate()) : QString();
        text = QStringLiteral("%1:\t%2\r").arg(UiString(57837), day);
        text += QStringLiteral("%1:\t\t%2\r").arg(UiString(1041), row.GetText(CODE_FIELD_AUTHOR));
        text += QStringLiteral("%1:\t%2\r").arg(UiString(57838)).arg(row.GetInt(CODE_FIELD_CODES));
    }
    row.Free();
    return true;
}

// -- outline, export, print --------------------------------------------------------

void CCodeTreeWnd::BuildOutline(CRichEdit50Ctrl *editor, bool withMemos)
{
    if (!editor)
        return;
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    bool first = editor->document()->isEmpty();
    std::function<void(QTreeWidgetItem *, int)> write = [&](QTreeWidgetItem *item, int depth) {
        const int kind = GetItemKind(item);
        ObjectInfoRequest info;
        QueryInfo(kind, ObjectId(item), OIR_NAME | OIR_MEMO, info);
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Arial")});
        format.setFontPointSize(10);
        format.setForeground(Qt::black);
        format.setFontItalic(false);
        format.setFontUnderline(false);
        format.setFontWeight(withMemos || item == m_codesRoot ? QFont::Bold : QFont::Normal);
        cursor.movePosition(QTextCursor::End);
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(QString(depth, u'\t') + info.name, format);
        if (withMemos && info.memoId != 0) {
            RowCursor row;
            RowRequest request;
            request.SetSender(this, TREE_ID);
            request.topic = TOPIC_MEMOS;
            request.key = info.memoId;
            request.loadBlobs = true;
            request.cursor = &row;
            if (SendNotify(request) && request.answered && row.GetKey() != 0) {
                MemoRow memo;
                memo.ReadFrom(row);
                if (!memo.text.isEmpty()) {
                    cursor.insertBlock();
                    editor->setTextCursor(cursor);
                    editor->StreamInRtf(&memo.text, true);
                    cursor.movePosition(QTextCursor::End);
                    cursor.insertBlock();
                }
            }
            row.Free();
        }
        for (int i = 0; i < item->childCount(); ++i)
            write(item->child(i), depth + 1);
    };
    write(m_codesRoot, 0);
    write(m_setsRoot, 0);
}

bool CCodeTreeWnd::ExportToFile(const QString &path, bool withMemos, QString *error)
{
    CRichEdit50Ctrl editor(this);
    editor.Create(RichEditStyle::MULTILINE | RichEditStyle::NOHIDESEL, QRect(0, 0, 500, 500),
                  this, 2004);
    editor.hide();
    editor.SetLimitText(OUTLINE_TEXT_LIMIT);
    BuildOutline(&editor, withMemos);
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

void CCodeTreeWnd::Print(bool withMemos)
{
    CPrintEngine engine(UiString(57790), LocaleDateText(QDateTime::currentDateTime()));
    BuildOutline(engine.TextControl(), withMemos);
    engine.PrintRichText(nullptr);
}
