/*
 * Keeps a tree of codes and code sets in step with a project that it reaches only through its
 * owner, and drives an optional flat list of the same codes. Row data comes in through QueryInfo,
 * and user actions go out through WriteParent, StoreTreeOrder, SendDrop or a command target. New
 * objects arrive at OnObjectsAdded or OnObjectInserted, which place them in the tree and pass
 * codes on to the list through AddToList. A row's kind follows from its place under one of the two
 * roots, and kinds and topic numbers are used interchangeably. m_treeShown says which of tree and
 * list is visible; rows are added to and removed from both either way.
 */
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

// ---------------------------------------------------------------------------
// Tree control

CCodeTreeCtrl::CCodeTreeCtrl(CCodeTreeWnd *pane, QWidget *parent)
    : CObjectTreeCtrl(pane, true, parent)
{
}

// ---------------------------------------------------------------------------
// Pane

// The code rows put the colour mark lower right of the icon, the memo icon at
// the left of its column, and may hide the count column.
CCodeTreeWnd::CCodeTreeWnd(QWidget *parent)
    : CObjectTreeWnd({CTK_CODES_ROOT, CTK_CODE, CTK_SETS_ROOT, TOPIC_CODEWORDS},
                     {QPoint(10, 8), false, 1, 7, true}, parent)
{
    // The controls must exist before the rest: RecalcLayout uses m_tree, and BuildRoots makes the
    // rows that go into it.
    auto *header = new CCodeTreeHeader(this);
    SetUpControls(header, new CCodeTreeCtrl(this, this));
    BuildRoots();
    RecalcLayout();
}

CCodeTreeWnd::~CCodeTreeWnd()
{
    // The editor is closed while the pane is still whole, before the list and the base class go.
    CloseOwnEditor();
    // CCodeListView is not a QObject, so Qt's parent ownership covers only its widget; the view
    // itself has to be deleted here.
    delete m_list;
}

void CCodeTreeWnd::ApplyGuiFont()
{
    // Without a GUI font the controls keep the font they have, and the tree is repainted all the
    // same.
    if (g_guiFont) {
        m_tree->setFont(*g_guiFont);
        if (m_list)
            m_list->Widget()->setFont(*g_guiFont);
    }
    m_tree->viewport()->update();
}

void CCodeTreeWnd::SetCodeList(CCodeListView *list)
{
    // Passing the attached list again must do nothing, since the next step would delete the very
    // object being attached.
    if (m_list == list)
        return;
    // The pane owns the list from here on: it is deleted on replacement, on detaching with null,
    // or in the destructor.
    delete m_list;
    m_list = list;
    // A new list has no columns yet, so the next AddToList must go through SetUp again.
    m_listSetUp = false;
    if (m_list) {
        QWidget *w = m_list->Widget();
        w->setParent(this);
        SetControlId(w, LIST_ID);
        // setParent hides a widget, so its visibility is set again afterwards to match the current
        // mode.
        w->setVisible(!m_treeShown);
    }
    RecalcLayout();
    EnableListButton();
}

void CCodeTreeWnd::AddToList(const QList<int> &ids)
{
    // Callers check m_list first; it must not be null here. The first ids bring the store and
    // notify owner along with them: ids 4 and 9 go to SetUp, and a later 12 goes to AddRows alone.
    if (!m_listSetUp) {
        m_list->SetUp(m_store, ids, GetNotifyOwnerWindow(this));
        m_listSetUp = true;
    } else {
        m_list->AddRows(ids);
    }
}

void CCodeTreeWnd::showEvent(QShowEvent *event)
{
    CPaneWnd::showEvent(event);
    // Serves a pane shown again, whose buttons exist already; the queued second call serves the
    // first showing. The timer has the pane as its context, so it does not fire once the pane is
    // destroyed.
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
    // Relies on the list toggle being the first id in GetPaneCommands; if the order changes there,
    // another button would be switched here.
    if (QWidget *button = FindControl(view, VIEW_FIRST_COMMAND_BUTTON_ID))
        button->setEnabled(m_list != nullptr);
}

// -- items ------------------------------------------------------------------

int CCodeTreeWnd::GetItemKind(const QTreeWidgetItem *item) const
{
    // The kind is worked out from the row's position and is not stored, so it holds only for a row
    // already in the tree. Whatever is neither a root nor one or two levels below the sets root
    // counts as a code, at any depth.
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

QTreeWidgetItem *CCodeTreeWnd::NewItem(int kind, int id)
{
    ObjectInfoRequest info;
    const int bits = kind == CTK_CODE ? ITEM_BITS | OIR_ORDER : ITEM_BITS;
    // The query comes before the row is made, so a refusal leaves nothing to clean up. Callers
    // must expect null.
    if (!QueryInfo(kind, id, bits, info))
        return nullptr;
    QTreeWidgetItem *item = NewRow(id);
    // Code sets show no activation of their own.
    TakeInfo(item, info,
             (kind == CTK_CODE || kind == CTK_MEMBER) && (info.state & STATE_ACTIVE) != 0);
    return item;
}

void CCodeTreeWnd::BuildRoots()
{
    const int kinds[2] = {CTK_CODES_ROOT, CTK_SETS_ROOT};
    QTreeWidgetItem *roots[2];
    for (int i = 0; i < 2; ++i) {
        roots[i] = NewItem(kinds[i], 0);
        if (!roots[i]) {
            // Without a project the roots stand open and empty.
            roots[i] = NewRow(0);
            roots[i]->setData(0, ROLE_STATE, STATE_EXPANDED);
        }
    }
    // GetItemKind recognises the roots by these two pointers, so they are set before SetRoots
    // takes the rows.
    m_codesRoot = roots[0];
    m_setsRoot = roots[1];
    SetRoots(m_codesRoot, m_setsRoot);
}

void CCodeTreeWnd::Reload()
{
    // Only the two roots are made anew here; codes, sets and members come back through the
    // insertion calls. m_listSetUp stays true, so the list keeps its setup and is refilled through
    // AddRows.
    BuildRoots();
    if (m_list)
        m_list->DeleteAllRows();
    ForgetAllRows();
}

bool CCodeTreeWnd::ShowsObject(int topic, int id)
{
    if (topic == CTK_CODES_ROOT || topic == CTK_SETS_ROOT)
        return true;
    // A topic for which the tree keeps no rows has no map and counts as not shown.
    const auto *map = MapOf(topic);
    return map && map->contains(id);
}

void CCodeTreeWnd::OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId)
{
    // The tree takes the batch first, then the list gets all its codes in one call. An empty batch
    // is held back so that it does not use up the list's SetUp.
    CObjectTreeWnd::OnObjectsAdded(topic, ids, parentTopic, parentId);
    if (topic == TOPIC_CODEWORDS && m_list && !ids.isEmpty())
        AddToList(ids);
}

bool CCodeTreeWnd::OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                                    bool select)
{
    // False means that the object could not be placed. True also covers topics without rows here
    // and objects that are already shown, so it does not prove that a row was added.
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
        // Top-level codes come with a parent id that matches no code row, such as 0, and land
        // under the codes root; so does a code whose parent is not shown.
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
    // Just the three topics that set a parent above get this far, and each has a map.
    auto *map = MapOf(topic);
    if (map->contains(id))
        return true; // shown already
    // A negative index means that no place after the given sibling was found, and the row goes
    // last: with three children it gets index 3.
    int index = IndexAfter(*map, after, parent);
    if (index < 0)
        index = parent->childCount();
    QTreeWidgetItem *item = NewItem(topic, id);
    if (!item)
        return false;
    // The row must be in the tree before its expansion is set, because Qt ignores setExpanded on
    // an item that has no view.
    parent->insertChild(index, item);
    SetExpandedQuietly(item, StoredExpanded(item));
    map->insert(id, item);
    // m_renumber is off while a batch is loaded. Otherwise each loaded row would write the order
    // again, and its codes would reach the list twice, here and from OnObjectsAdded.
    if (topic != TOPIC_CODEWORDS && m_renumber)
        StoreTreeOrder();
    // A code made now joins the flat list too (a loaded batch joins it whole).
    if (topic == TOPIC_CODEWORDS && m_renumber && m_list)
        AddToList({id});
    if (topic == TOPIC_CODEWORDS && select) {
        // The parent is opened before the new row becomes current, so that the selection does not
        // sit inside a closed branch.
        if (parent != m_codesRoot || !parent->isExpanded())
            parent->setExpanded(true);
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    }
    return true;
}

void CCodeTreeWnd::OnObjectRemoved(int topic, int id)
{
    if (!MapOf(topic))
        return;
    RemoveRow(topic, id);
    if (topic == TOPIC_CODEWORDS && m_list)
        m_list->RemoveRow(id);
}

void CCodeTreeWnd::RefreshItem(QTreeWidgetItem *item)
{
    const int kind = GetItemKind(item);
    ObjectInfoRequest info;
    // When the owner gives no information, the row keeps what it showed before.
    if (!QueryInfo(kind, ObjectId(item), ITEM_BITS, info))
        return;
    TakeInfo(item, info, kind != CTK_SET && (info.state & STATE_ACTIVE) != 0);
    // This state has just come from the owner, so it is applied without being written back, unlike
    // in ExpandObject.
    SetExpandedQuietly(item, (info.state & STATE_EXPANDED) != 0);
    m_tree->viewport()->update();
}

void CCodeTreeWnd::OnObjectChanged(int topic, int id)
{
    // The tree row holds its own copy of the data and is refreshed even while hidden; the list is
    // only asked to redraw when it is the visible one.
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
    // Codes, code sets and the members of a set are sorted by name.
    if (topic != CTK_CODES_ROOT && topic != CTK_CODE && topic != CTK_SETS_ROOT && topic != CTK_SET)
        return;
    // The id names the parent whose children are sorted, not the row to be moved: CTK_SET with id
    // 5 sorts the members of set 5.
    if (QTreeWidgetItem *item = FindItem(topic, id))
        ReorderChildren(item, ChildrenByName(item, nullptr));
}

void CCodeTreeWnd::SelectObject(int topic, int id)
{
    // The flat list has rows for codes alone, so any other topic is ignored while it is shown, and
    // the tree's selection stays as it was.
    if (!m_treeShown) {
        if (topic == TOPIC_CODEWORDS && m_list)
            m_list->SelectRow(id);
        return;
    }
    CObjectTreeWnd::SelectObject(topic, id);
}

int CCodeTreeWnd::GetSelectedId() const
{
    // During a label edit the edited object counts as selected. Its id may be held with a minus
    // sign, which is dropped here.
    if (m_labelEditActive && CREdit4List::Active())
        return std::abs(m_editId);
    QTreeWidgetItem *item = m_tree->currentItem();
    // Qt can have a current item that is not selected; that gives 0, as do the roots, whose id is
    // 0.
    return item && item->isSelected() ? ObjectId(item) : 0;
}

void CCodeTreeWnd::GetCodeRows(QList<TreeRow> &rows) const
{
    rows.clear();
    // One buffer serves the whole recursion. Each child's flags are copied into its row before
    // walk goes deeper and refills the buffer. At most 100 ancestors are copied, into lineFlags[0]
    // to lineFlags[99].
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
            // The row is added before its children are walked, so a parent comes before its
            // descendants and the order is that of a fully expanded tree.
            rows.append(row);
            walk(child);
        }
    };
    walk(m_codesRoot);
}

// -- layout -----------------------------------------------------------------

void CCodeTreeWnd::RecalcLayout()
{
    // The list gets its rectangle even while hidden, so it is in place whenever it is shown.
    const QRect client = LayoutHeaderAndTree(1, 2);
    if (m_list)
        m_list->Widget()->setGeometry(client);
    m_tree->viewport()->update();
}

void CCodeTreeWnd::focusInEvent(QFocusEvent *)
{
    if (m_treeShown)
        m_tree->setFocus();
    else if (m_list)
        m_list->Widget()->setFocus();
}

// -- mouse, keys, renaming ----------------------------------------------------

bool CCodeTreeWnd::OpensMemoOnDoubleClick(int kind) const
{
    return kind == CTK_CODE;
}

void CCodeTreeWnd::CompleteDoubleClick(ObjectNotify &notify, const QPoint &screen) const
{
    notify.keys = m_modifierKeys();
    notify.x = screen.x();
    notify.y = screen.y();
}

bool CCodeTreeWnd::OnTreeKey(QKeyEvent *event)
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return false;
    // Other modifiers are masked out; the Delete key of the numeric keypad carries KeypadModifier
    // and would otherwise not count as plain.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (OnRenameKey(event))
        return true;
    if (event->key() != Qt::Key_Delete || mods != Qt::NoModifier)
        return false;
    // Roots, code sets and their members are not deleted by the key.
    if (GetItemKind(item) != CTK_CODE || ObjectId(item) == 0)
        return true;
    // Without a receiver the key is still reported as handled, as it is for rows that cannot be
    // deleted.
    auto *target = FindNotifyReceiver<CObjectCommandTarget>(this);
    if (!target)
        return true;
    m_tip->Hide();
    const QRect text = TextRect(item);
    // The command carries only its number, so the context naming the code must be set first. The
    // row may be gone once RunCommand returns, and item is not used after it.
    target->SetCommandContext(CTK_CODE, ObjectId(item),
                              m_tree->viewport()->mapToGlobal(text.topLeft()), 0);
    target->RunCommand(CMD_DELETE_CODE);
    return true;
}

bool CCodeTreeWnd::CanRename(int kind) const
{
    // Wider than RenamesOnClick: members can be renamed too, just not by a click.
    return kind == CTK_CODE || kind == CTK_SET || kind == CTK_MEMBER;
}

bool CCodeTreeWnd::RenamesOnClick(int kind) const
{
    // Members carry their code's name; the click renames codes and sets only.
    return kind == CTK_CODE || kind == CTK_SET;
}

bool CCodeTreeWnd::BeginLabelEdit(int topic, int id)
{
    QTreeWidgetItem *item = FindItem(topic, id);
    if (!item)
        return false;
    // The roots are found but have no name to edit, so the call succeeds without opening an
    // editor.
    if (item == m_codesRoot || item == m_setsRoot)
        return true;
    Select(item);
    StartRename(item);
    return true;
}

// -- caption commands ---------------------------------------------------------

void CCodeTreeWnd::GetPaneCommands(int *commandIds, int capacity)
{
    // The list toggle has to stay first, because EnableListButton looks for it on the first
    // command button.
    static constexpr int ids[VIEW_COMMAND_BUTTONS] = {
        CMD_CODE_LIST_TOGGLE, CMD_CODES_BY_COLOR,  CMD_NEW_CODE_LIST,  CMD_CODE_TREE_NEW_CODE,
        CMD_CODE_TREE_EXPORT, CMD_CODE_TREE_PRINT, CMD_CODE_TREE_FRAME};
    FillPaneCommands(ids, commandIds, capacity);
}

QString CCodeTreeWnd::GetPaneCommandTip(int commandId) const
{
    if (commandId == CMD_CODE_LIST_TOGGLE)
        return UiString(142611); // its number names no command of the menus
    return commandId == CMD_CODES_BY_COLOR ? UiString(118623) : QString();
}

void CCodeTreeWnd::OnPaneCommand(int commandId)
{
    if (commandId == CMD_CODE_LIST_TOGGLE) {
        if (!m_list)
            return;
        // Chosen before m_treeShown flips, so it names the control about to appear: with the tree
        // showing, that is the list.
        QWidget *shown = m_treeShown ? m_list->Widget() : static_cast<QWidget *>(m_tree);
        // Asked before anything is hidden, because Qt moves the focus away from a widget that gets
        // hidden. With no focus widget at all the answer is false.
        const bool hadKeys = isAncestorOf(QApplication::focusWidget());
        m_treeShown = !m_treeShown;
        // The header belongs to the tree and goes with it; its visibility is settled before
        // RecalcLayout divides the space.
        m_header->setVisible(m_treeShown);
        m_list->Widget()->setVisible(!m_treeShown);
        m_tree->setVisible(m_treeShown);
        RecalcLayout();
        // The keys stay with the pane, in what it shows now.
        if (hadKeys)
            shown->setFocus(Qt::OtherFocusReason);
        return;
    }
    RunCaptionCommand(commandId, CMD_CODES_BY_COLOR, CTK_CODE, CMD_CODE_TREE_EXPORT,
                      CMD_CODE_TREE_PRINT);
}

// -- drag and drop --------------------------------------------------------------

void CCodeTreeWnd::OnBeginDrag()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (item && item != m_codesRoot)
        StartDragOf(item);
}

int CCodeTreeWnd::OnDragOver(unsigned type, unsigned id, int x, int y)
{
    QTreeWidgetItem *item = ItemAtGlobal(x, y);
    int effect = DROPEFFECT_NONE;
    const int keys = m_modifierKeys();
    // The 0 before the effect makes this a question only; ApplyDrop sends the same request with 1
    // to carry it out. Away from any row nothing is asked and the effect stays DROPEFFECT_NONE.
    if (item)
        SendDrop(type, id, GetItemKind(item), ObjectId(item), x, y, keys, 0, &effect);
    // Codings and set-making drops light the target up; a move shows where
    // the code would land.
    QTreeWidgetItem *mark = nullptr, *highlight = nullptr;
    // Type 15 lights the target up whether or not the drop is accepted. Other types show nothing
    // when refused, a highlight with Shift, and otherwise the landing mark.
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
    // Called even with two nulls, so that marks from the previous position disappear.
    SetDropMarks(mark, highlight);
    return effect;
}

bool CCodeTreeWnd::ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                             int keys)
{
    // The result is true exactly when the tree order has been stored. A type 15 drop therefore
    // returns false even though it is sent.
    const int kind = GetItemKind(target);
    const int targetId = ObjectId(target);
    if (type == 15) {
        SendDrop(type, id, kind, targetId, x, y, keys, 1);
        return false;
    }
    // Ctrl is tested before the move, so Ctrl with Shift also goes to the owner and moves no row
    // here.
    if (keys & MODKEY_CTRL) {
        if (!SendDrop(type, id, kind, targetId, x, y, keys, 1))
            return false;
        StoreTreeOrder();
        return true;
    }
    if (type != TOPIC_CODEWORDS)
        return false;
    // A code dropped on its own descendant would become its own ancestor and cut the branch off
    // from the root, hence the subtree test below.
    QTreeWidgetItem *dragged = m_codeItems.value(int(id), nullptr);
    // Only codes of the code system move, and never into themselves.
    if (!dragged || dragged == target || IsInSubtree(target, dragged) ||
        (kind != CTK_CODE && kind != CTK_CODES_ROOT))
        return false;
    // A drop on the codes root must go inside it, since that row has no parent to take a sibling.
    // On a code, Shift puts the dragged one inside, and without Shift it follows the target.
    return MoveCode(dragged, target, kind == CTK_CODES_ROOT || (keys & MODKEY_SHIFT));
}

bool CCodeTreeWnd::MoveCode(QTreeWidgetItem *dragged, QTreeWidgetItem *target, bool asChild)
{
    QTreeWidgetItem *newParent = asChild ? target : target->parent();
    // The index is counted with the dragged row still in its old place: among A, B, C, D, dropping
    // A on C gives 2 + 1 = 3, the place before D.
    MoveItem(dragged, newParent,
             asChild ? newParent->childCount() : newParent->indexOfChild(target) + 1);
    // Label, icon, state and count are read again for the new place.
    ObjectInfoRequest info;
    if (QueryInfo(CTK_CODE, ObjectId(dragged), ITEM_BITS, info))
        TakeInfo(dragged, info, (info.state & STATE_ACTIVE) != 0);
    const bool top = newParent == m_codesRoot;
    // A top-level code is written with the root's kind and parent id 0, the same 0 that
    // GetCodeRows reports for it.
    WriteParent(CTK_CODE, ObjectId(dragged), top ? CTK_CODES_ROOT : CTK_CODE,
                top ? 0 : ObjectId(newParent));
    // The order is stored last, when the row stands in its final place.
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
    // The memo cell speaks of the memo alone; the count beside it shows the
    // code's tip.
    if (area == HIT_RIGHT && MemoCell(item).contains(pos)) {
        // Returns even when there is no memo tip, so that the code's own tip does not appear over
        // the memo cell.
        if (!ArmMemoTip(item, pos))
            m_tip->Hide();
        return;
    }
    QString text;
    QByteArray rich;
    if (!GetTipContent(TOPIC_CODEWORDS, ObjectId(item), text, rich)) {
        m_tip->Hide();
        return;
    }
    ArmNameTip(item, text, nullptr, 45, 0, 0);
}

QString CCodeTreeWnd::ObjectTipText(RowCursor &row) const
{
    FieldCell date;
    // A missing date leaves the value blank, but its line stays in the tip.
    const QString day =
        row.GetField(CODE_FIELD_DATE, date) ? DateOnlyText(date.GetDate()) : QString();
    QString text = QStringLiteral("%1:\t%2\r").arg(UiString(57837), day);
    text += QStringLiteral("%1:\t\t%2\r").arg(UiString(1041), row.GetText(CODE_FIELD_AUTHOR));
    text += QStringLiteral("%1:\t%2\r").arg(UiString(57838)).arg(row.GetInt(CODE_FIELD_CODES));
    return text;
}

// -- outline, export, print --------------------------------------------------------

void CCodeTreeWnd::BuildOutline(CRichEdit50Ctrl *editor, bool withMemos)
{
    if (!editor)
        return;
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, which takes the first line; a document with text
    // gets a new block first, so the outline is appended to it.
    bool first = editor->document()->isEmpty();
    std::function<void(QTreeWidgetItem *, int)> write = [&](QTreeWidgetItem *item, int depth) {
        ObjectInfoRequest info;
        QueryInfo(GetItemKind(item), ObjectId(item), OIR_NAME | OIR_MEMO, info);
        // The memo text goes in through the editor and not through this cursor, so the end is
        // looked up again for each item.
        cursor.movePosition(QTextCursor::End);
        if (!first)
            cursor.insertBlock();
        first = false;
        // One tab per level: the roots have none, a top-level code or a set one, a set's member
        // two.
        cursor.insertText(QString(depth, u'\t') + info.name,
                          OutlineFormat(withMemos || item == m_codesRoot));
        RowCursor row;
        if (withMemos && info.memoId != 0 && FetchRow(TOPIC_MEMOS, info.memoId, row, true)) {
            MemoRow memo;
            memo.ReadFrom(row);
            // The row is released before memo.text is used, so MemoRow must not depend on it any
            // longer.
            row.Free();
            if (!memo.text.isEmpty()) {
                cursor.insertBlock();
                // The editor's own cursor is moved to the new block, so that the memo is streamed
                // in there and not where the user last stood.
                editor->setTextCursor(cursor);
                editor->StreamInRtf(&memo.text, true);
                cursor.movePosition(QTextCursor::End);
                // The next item starts a block of its own as well, which leaves an empty paragraph
                // between a memo and the item after it.
                cursor.insertBlock();
            }
        }
        for (int i = 0; i < item->childCount(); ++i)
            write(item->child(i), depth + 1);
    };
    write(m_codesRoot, 0);
    write(m_setsRoot, 0);
}

bool CCodeTreeWnd::ExportToFile(const QString &path, bool withMemos, QString *error)
{
    // The error pointer is null by default and is handed on as it is, so WriteOutline has to
    // accept null.
    return WriteOutline(path, error, false,
                        [&](CRichEdit50Ctrl *editor) { BuildOutline(editor, withMemos); });
}

void CCodeTreeWnd::Print(bool withMemos)
{
    PrintOutline([&](CRichEdit50Ctrl *editor) { BuildOutline(editor, withMemos); });
}
