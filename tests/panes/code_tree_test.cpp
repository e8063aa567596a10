/*
 * Drives the code tree pane through its notification, drop, rename and key methods, then compares
 * its items and the requests it sends with expected values. One fixture answers those requests
 * from FakeFrame, which holds objects in maps and logs writes; Populate fills the maps and the
 * tree together. A separate test hosts the pane in a view, and the last fixture uses a real
 * project document, so expansion, memos, export and tips pass through its store. The active label
 * edit, g_uiFlags and the UI string provider are shared between tests, so each TearDown resets the
 * ones its tests touch.
 */
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_doc_support.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/object_command_target.h"
#include "panes/tree_headers.h"
#include "panes/view_shells.h"
#include "ui/control_id.h"
#include "shell/app_globals.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidgetItem>

namespace
{

// In state, bit 0x1 marks an expanded item and 0x4 a checked one, so 0x5 is both.
struct Obj {
    QString name;
    int state = 0;
    int parent = 0; // parent code, set of a member
};

// Stands in for the main frame over a small code system.
class FakeFrame : public QWidget, public CPaneRequestReceiver, public CObjectCommandTarget
{
public:
    QMap<int, Obj> codes, sets, members;
    // A copy of one write request. bits tells which of the other fields the pane meant to change;
    // read the rest only when their bit is set.
    struct Write {
        int topic, id, bits, order;
        QString name;
        int state, parentTopic, parentId;
    };
    QList<Write> writes;
    QList<DropRequest> drops;
    // While false, Info leaves every request unanswered, roots included, just as it does for an
    // object that does not exist.
    bool answer = true;
    int contextKind = -1, contextId = -1, command = 0;

    // Topic 8 is codes, 24 sets and 25 members. The roots, topics 7 and 23, have no map because
    // Info answers them before it looks here; a null result makes Info treat the object as
    // unknown.
    QMap<int, Obj> *MapOf(int topic)
    {
        return topic == 8 ? &codes : topic == 24 ? &sets : topic == 25 ? &members : nullptr;
    }
    // The return value only says that the kind of request was recognised. Whether there is a
    // result is told by the request's answered field, so an unknown object still returns true.
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *info = dynamic_cast<ObjectInfoRequest *>(&request))
            return Info(*info);
        if (auto *drop = dynamic_cast<DropRequest *>(&request)) {
            // The copy is taken before effect and answered are set, so the log holds the request
            // as the pane sent it.
            drops << *drop;
            drop->effect = DROPEFFECT_MOVE;
            drop->answered = true;
            return true;
        }
        return false;
    }
    bool Info(ObjectInfoRequest &r)
    {
        if (!answer)
            return true;
        // The roots have fixed names and state 1. A write to one is logged but changes nothing
        // that a later read returns.
        if (r.topic == 7 || r.topic == 23) {
            r.answered = true;
            r.name += r.topic == 7 ? QStringLiteral("Codes") : QStringLiteral("Sets");
            r.state = 1;
            if (!r.read)
                writes << Write{r.topic, r.id, r.bits, r.order, r.name, r.state, r.parentTopic,
                                r.parentId};
            return true;
        }
        QMap<int, Obj> *map = MapOf(r.topic);
        if (!map || !map->contains(r.id))
            return true;
        // This must be a reference: writes below change the stored object, and later reads and the
        // tests' own checks of frame.codes see the new value.
        Obj &o = (*map)[r.id];
        r.answered = true;
        if (!r.read) {
            writes << Write{r.topic, r.id, r.bits, r.order, r.name, r.state, r.parentTopic,
                            r.parentId};
            // Only fields named in bits are applied. The order number has no place in Obj, so it
            // can be checked through the log alone.
            if (r.bits & OIR_STATE)
                o.state = r.state;
            if (r.bits & OIR_NAME)
                o.name = r.name;
            if (r.bits & OIR_PARENT)
                o.parent = r.parentId;
            return true;
        }
        // The name is appended, so any text the caller left in r.name stays in front of it.
        r.name += o.name;
        r.state = o.state;
        r.icon = r.topic == 24 ? 5 : 6;
        // Deriving the count from the id lets a test see whose count an item shows: code 9 must
        // show 90.
        r.count = r.id * 10;
        return true;
    }
    // Keeps the order in which the writes arrived. A write with several bits set is found under
    // each of them.
    QList<Write> WritesWith(int bit) const
    {
        QList<Write> out;
        for (const Write &w : writes)
            if (w.bits & bit)
                out << w;
        return out;
    }
    void SetCommandContext(int kind, int id, const QPoint &, int) override
    {
        contextKind = kind;
        contextId = id;
    }
    bool RunCommand(int id) override
    {
        command = id;
        return true;
    }
};

struct CodeTreeFixture : ::testing::Test {
    FakeFrame frame;
    CCodeTreeWnd *pane = nullptr;
    int keys = 0;

    void SetUp() override
    {
        frame.resize(500, 600);
        pane = new CCodeTreeWnd(&frame);
        pane->SetNotifyOwner(&frame);
        // The pane asks this function for the modifier keys. It reads keys at the time of the
        // call, so a test changes them by assignment: 0 is none, 1 is Shift, 2 is Ctrl.
        pane->m_modifierKeys = [this] { return keys; };
        pane->resize(400, 500);
        frame.show();
    }
    void TearDown() override
    {
        // The active edit is reached through a static call and can still be open when a test ends,
        // so it is closed while the pane and frame exist.
        CREdit4List::DestroyActive();
        g_uiFlags[0] = false;
        // No event loop runs between tests, so objects waiting on deleteLater are deleted here by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Changes the frame's side only; the pane learns of the code when a test notifies it. Info
    // never returns the parent stored here, so nesting in the tree comes from the parent passed
    // with the notification.
    void Code(int id, const QString &name, int parent = 0, int state = 1)
    {
        frame.codes[id] = Obj{name, state, parent};
    }
    // Codes 1 A {2 B {3 C}, 4 D}, 5 E; set 30 with members 100, 101.
    void Populate()
    {
        Code(1, QStringLiteral("A"));
        Code(2, QStringLiteral("B"), 1);
        Code(3, QStringLiteral("C"), 2);
        Code(4, QStringLiteral("D"), 1);
        Code(5, QStringLiteral("E"));
        frame.sets[30] = Obj{QStringLiteral("Set"), 1, 0};
        frame.members[100] = Obj{QStringLiteral("m1"), 0, 30};
        frame.members[101] = Obj{QStringLiteral("m2"), 0, 30};
        // Reload leaves just the two roots, which lets one test call Populate repeatedly. The
        // calls after it add parents before children, so each names a parent already in the tree.
        pane->Reload();
        pane->OnObjectsAdded(8, {1, 5}, 7, 0);
        pane->OnObjectsAdded(8, {2, 4}, 8, 1);
        pane->OnObjectsAdded(8, {3}, 8, 2);
        pane->OnObjectsAdded(24, {30}, 23, 0);
        pane->OnObjectsAdded(25, {100, 101}, 24, 30);
        // Adding objects may itself cause writes; clearing them lets tests count only what their
        // own steps produce.
        frame.writes.clear();
    }
    QStringList Children(QTreeWidgetItem *item) const
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << QString::number(CCodeTreeWnd::ObjectId(item->child(i)));
        return out;
    }
    QStringList Kids(int id) const { return Children(pane->FindItem(8, id)); }
    // Drops code id at the vertical middle of the target's row. OnDrop takes screen coordinates,
    // hence the mapping from the viewport.
    bool Drop(int id, QTreeWidgetItem *target)
    {
        CCodeTreeCtrl *tree = pane->Tree();
        // Scrolling comes first because the rectangle is relative to the viewport, and the drop
        // point has to lie inside it.
        tree->scrollToItem(target);
        const QRect r = tree->visualItemRect(target);
        const QPoint p = tree->viewport()->mapToGlobal(QPoint(120, r.center().y()));
        return pane->OnDrop(8, unsigned(id), p.x(), p.y());
    }
};

TEST_F(CodeTreeFixture, InsertionPlacesByAfterIdAndParent)
{
    Populate();
    Code(6, QStringLiteral("F"), 1);
    Code(7, QStringLiteral("G"), 1);
    Code(8, QStringLiteral("H"), 1);
    Code(9, QStringLiteral("I"), 999);
    // The children of A start as 2 4. Putting 6 first gives 6 2 4, then 7 gives 7 6 2 4, and 8
    // behind 2 gives 7 6 2 8 4.
    EXPECT_TRUE(pane->OnObjectInserted(8, 6, 0, 8, 1, false));   // first
    EXPECT_TRUE(pane->OnObjectInserted(8, 7, 777, 8, 1, false)); // unknown after: first
    EXPECT_TRUE(pane->OnObjectInserted(8, 8, 2, 8, 1, false));   // after B
    EXPECT_EQ(Kids(1), QStringList({"7", "6", "2", "8", "4"}));
    // An unknown parent puts the code under the codes root, at the end.
    EXPECT_TRUE(pane->OnObjectInserted(8, 9, -1, 8, 999, true));
    EXPECT_EQ(Children(pane->CodesRoot()), QStringList({"1", "5", "9"}));
    // The insertion of 9 passed true as its last argument, and the new item is then the current
    // one.
    EXPECT_EQ(pane->Tree()->currentItem(), pane->FindItem(8, 9));
    // Sets and members need their parents; unanswered requests insert nothing.
    frame.members[102] = Obj{QStringLiteral("m3"), 4, 30};
    // The frame knows member 102, but set 31 has no item to hold it. Unlike a code, a member is
    // not moved to a root instead.
    EXPECT_FALSE(pane->OnObjectInserted(25, 102, -1, 24, 31, false));
    EXPECT_FALSE(pane->OnObjectInserted(24, 31, -1, 7, 0, false));
    frame.answer = false;
    EXPECT_FALSE(pane->OnObjectInserted(25, 102, -1, 24, 30, false));
    frame.answer = true;
    // The same call succeeds once the frame answers. The order writes counted below are nine
    // codes, one set and three members, 13 in all, so the earlier code insertions wrote no order
    // numbers.
    EXPECT_TRUE(pane->OnObjectInserted(25, 102, -1, 24, 30, false));
    EXPECT_TRUE(CCodeTreeWnd::IsChecked(pane->FindItem(25, 102)));
    // A single member renumbers the whole tree.
    EXPECT_EQ(frame.WritesWith(OIR_ORDER).size(), 13);
    EXPECT_EQ(CCodeTreeWnd::ItemCount(pane->FindItem(8, 9)), 90);
}

TEST_F(CodeTreeFixture, ShowsObjectRemovalAndRefresh)
{
    Populate();
    // An object is found by topic and id together: 24:30 is the set, while 8:30 and 25:30 have the
    // same id and must not match it.
    const struct {
        int topic, id;
        bool shown;
    } cases[] = {{7, 0, true}, {23, 0, true}, {8, 3, true}, {8, 30, false}, {24, 30, true},
                 {25, 100, true}, {25, 30, false}, {5, 1, false}, {11, 1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(pane->ShowsObject(c.topic, c.id), c.shown) << c.topic << ":" << c.id;

    pane->OnObjectRemoved(8, 2); // with its subtree
    EXPECT_FALSE(pane->ShowsObject(8, 2));
    EXPECT_FALSE(pane->ShowsObject(8, 3));
    EXPECT_EQ(Kids(1), QStringList({"4"}));
    // Removing a set takes its members out of the lookup as well, like the subtree of a code
    // above.
    pane->OnObjectRemoved(24, 30);
    EXPECT_FALSE(pane->ShowsObject(25, 100));

    // The state changes in the frame alone, so the check mark can only follow if OnObjectChanged
    // reads the object again.
    frame.codes[4].state = 0x4 | 0x1;
    pane->OnObjectChanged(8, 4);
    EXPECT_TRUE(CCodeTreeWnd::IsChecked(pane->FindItem(8, 4)));
    frame.codes[4].state = 0;
    pane->OnObjectChanged(8, 4);
    EXPECT_FALSE(CCodeTreeWnd::IsChecked(pane->FindItem(8, 4)));

    pane->Reload();
    EXPECT_FALSE(pane->ShowsObject(8, 1));
    EXPECT_EQ(pane->Tree()->topLevelItemCount(), 2);
}

TEST_F(CodeTreeFixture, StoreTreeOrderNumbersCodesThenSets)
{
    Populate();
    // Numbers run depth first from 1, so C, below B, gets 3 before its uncle D gets 4. The counter
    // carries on from the codes into the sets, and the roots take no number.
    pane->StoreTreeOrder();
    QStringList order;
    for (const auto &w : frame.WritesWith(OIR_ORDER))
        order << QStringLiteral("%1:%2=%3").arg(w.topic).arg(w.id).arg(w.order);
    EXPECT_EQ(order, QStringList({"8:1=1", "8:2=2", "8:3=3", "8:4=4", "8:5=5", "24:30=6",
                                  "25:100=7", "25:101=8"}));
}

TEST_F(CodeTreeFixture, CodeRowsCarryDepthSiblingsAndLineFlags)
{
    Populate();
    pane->FindItem(8, 2)->setExpanded(true);
    QList<TreeRow> rows;
    // A leftover row shows that GetCodeRows replaces the list: five rows must come back, not six.
    rows.append(TreeRow{});
    pane->GetCodeRows(rows);
    ASSERT_EQ(rows.size(), 5);
    // lineFlags[n] is 1 when the row's ancestor at depth n + 1 has a next sibling, which is where
    // a connecting line runs on. For C, A is followed by E and B by D, giving 1 and 1; for D only
    // A counts, giving 1 and 0.
    const struct {
        int id, parent, depth, children, prev, next, flag1, flag2;
    } expected[] = {{1, 0, 1, 1, 0, 1, 0, 0}, {2, 1, 2, 1, 0, 1, 1, 0}, {3, 2, 3, 0, 0, 0, 1, 1},
                    {4, 1, 2, 0, 1, 0, 1, 0}, {5, 0, 1, 0, 1, 0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        const TreeRow &r = rows.at(i);
        const auto &e = expected[i];
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.parentId, e.parent) << e.id;
        EXPECT_EQ(r.depth, e.depth) << e.id;
        EXPECT_EQ(r.hasChildren, e.children) << e.id;
        EXPECT_EQ(r.hasPrevSibling, e.prev) << e.id;
        EXPECT_EQ(r.hasNextSibling, e.next) << e.id;
        EXPECT_EQ(r.lineFlags[0], e.flag1) << e.id;
        EXPECT_EQ(r.lineFlags[1], e.flag2) << e.id;
        EXPECT_EQ(r.lineFlags[2], 0) << e.id;
    }
    EXPECT_EQ(rows.at(1).expanded, 1);
}

TEST_F(CodeTreeFixture, HeaderWidthsFollowTheCountOption)
{
    const int bar = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    CCodeTreeHeader *header = pane->Header();
    EXPECT_EQ(header->ColumnWidth(1), 19);
    EXPECT_EQ(header->ColumnWidth(2), bar + 43);
    const int nameWithCounts = header->ColumnWidth(0);
    // The new flag takes effect through the two calls below. Column 2 gives up bar + 43, column 1
    // takes bar of it, and the name column gets the remaining 43, so the total stays the same.
    g_uiFlags[0] = true;
    header->UpdateColumnWidths();
    pane->RecalcLayout();
    EXPECT_EQ(header->ColumnWidth(1), 19 + bar);
    EXPECT_EQ(header->ColumnWidth(2), 0);
    EXPECT_EQ(header->ColumnWidth(0), nameWithCounts + 43);
    // Name column plus the others fill the pane's client width (+2 overlap).
    EXPECT_EQ(header->ColumnWidth(0) + header->ColumnWidth(1), pane->width() - 2 + 2);
}

TEST_F(CodeTreeFixture, DropsMoveCodesAndWriteTheParent)
{
    // A target of 0 stands for the codes root. Without Shift the code lands right behind the
    // target and takes the target's parent; with Shift it becomes the target's last child. A
    // top-level parent is written as topic 7, id 0.
    const struct {
        const char *what;
        int dragged, target, keys;
        bool moved;
        int parentTopic, parentId;
        QStringList rootKids, aKids;
    } cases[] = {
        {"onto itself", 2, 2, 0, false, 0, 0, {"1", "5"}, {"2", "4"}},
        {"onto its descendant", 1, 3, 0, false, 0, 0, {"1", "5"}, {"2", "4"}},
        {"onto the root", 2, 0, 0, true, 7, 0, {"1", "5", "2"}, {"4"}},
        {"with Shift: last child", 5, 2, 1, true, 8, 2, {"1"}, {"2", "4"}},
        {"next sibling", 5, 2, 0, true, 8, 1, {"1"}, {"2", "5", "4"}},
        {"next sibling at the top", 4, 1, 0, true, 7, 0, {"1", "4", "5"}, {"2"}},
    };
    for (const auto &c : cases) {
        // Each case starts from the same tree and an empty write log, whatever the case before it
        // moved.
        Populate();
        QTreeWidgetItem *target = c.target == 0 ? pane->CodesRoot() : pane->FindItem(8, c.target);
        keys = c.keys;
        EXPECT_EQ(Drop(c.dragged, target), c.moved) << c.what;
        EXPECT_EQ(Children(pane->CodesRoot()), c.rootKids) << c.what;
        EXPECT_EQ(Kids(1), c.aKids) << c.what;
        const auto parents = frame.WritesWith(OIR_PARENT);
        if (c.moved) {
            // Only the dragged code gets a new parent. Its descendants move with it and keep
            // theirs, so dragging B with C below it still gives one write.
            ASSERT_EQ(parents.size(), 1) << c.what;
            EXPECT_EQ(parents[0].id, c.dragged);
            EXPECT_EQ(parents[0].parentTopic, c.parentTopic) << c.what;
            EXPECT_EQ(parents[0].parentId, c.parentId) << c.what;
            // Eight order writes are the five codes, the set and its two members: a move renumbers
            // the whole tree.
            EXPECT_EQ(frame.WritesWith(OIR_ORDER).size(), 8) << c.what;
            EXPECT_EQ(pane->Tree()->currentItem(), pane->FindItem(8, c.dragged));
        } else {
            EXPECT_TRUE(parents.isEmpty()) << c.what;
            // A refused drop must write nothing at all, not even order numbers.
            EXPECT_TRUE(frame.writes.isEmpty()) << c.what;
        }
    }
    // The moved subtree keeps its codes and map entries.
    Populate();
    keys = 0;
    EXPECT_TRUE(Drop(2, pane->FindItem(8, 5)));
    EXPECT_EQ(Children(pane->CodesRoot()), QStringList({"1", "5", "2"}));
    EXPECT_EQ(Kids(2), QStringList({"3"}));
    EXPECT_EQ(pane->FindItem(8, 3)->parent(), pane->FindItem(8, 2));
    // Ctrl hands the drop to the owner.
    keys = 2;
    frame.drops.clear();
    EXPECT_TRUE(Drop(4, pane->FindItem(8, 5)));
    ASSERT_EQ(frame.drops.size(), 1);
    // The tree is expected to stay as it was, with D still below A, because the pane only passes
    // the request on.
    EXPECT_EQ(frame.drops[0].mode, 1);
    EXPECT_EQ(Kids(1), QStringList({"4"}));
}

TEST_F(CodeTreeFixture, DragOverFeedbackFollowsShift)
{
    Populate();
    CCodeTreeCtrl *tree = pane->Tree();
    QTreeWidgetItem *target = pane->FindItem(8, 5);
    const QPoint p =
        tree->viewport()->mapToGlobal(QPoint(120, tree->visualItemRect(target).center().y()));
    // Without Shift the drop would go behind the target, shown by an insert mark. With Shift it
    // would go inside, shown by a highlight. Just one of the two may be set at a time.
    EXPECT_EQ(pane->OnDragOver(8, 2, p.x(), p.y()), DROPEFFECT_MOVE);
    EXPECT_EQ(pane->InsertMarkItem(), target);
    EXPECT_EQ(pane->DropHighlightItem(), nullptr);
    keys = 1;
    pane->OnDragOver(8, 2, p.x(), p.y());
    EXPECT_EQ(pane->InsertMarkItem(), nullptr);
    EXPECT_EQ(pane->DropHighlightItem(), target);
    pane->OnDragLeave();
    EXPECT_EQ(pane->DropHighlightItem(), nullptr);
}

TEST_F(CodeTreeFixture, SortByNameIgnoringCaseAndRenumber)
{
    Code(1, QStringLiteral("delta"));
    Code(2, QStringLiteral("Alpha"));
    Code(3, QStringLiteral("charlie"));
    Code(4, QStringLiteral("Bravo"));
    pane->Reload();
    pane->OnObjectsAdded(8, {1, 2, 3, 4}, 7, 0);
    // Refreshing the codes root sorts its children: Alpha 2, Bravo 4, charlie 3, delta 1. The four
    // order writes that follow are one per code, so adding the codes wrote none.
    pane->RefreshObject(7, 0);
    EXPECT_EQ(Children(pane->CodesRoot()), QStringList({"2", "4", "3", "1"}));
    EXPECT_EQ(frame.WritesWith(OIR_ORDER).size(), 4);
    frame.writes.clear();
    pane->RefreshObject(11, 1); // not a tree object
    EXPECT_TRUE(frame.writes.isEmpty());
}

TEST_F(CodeTreeFixture, SecondRenameWritesTheFirstAndBlankNamesAreNotWritten)
{
    Populate();
    ASSERT_TRUE(pane->BeginLabelEdit(8, 2));
    ASSERT_TRUE(CREdit4List::Active());
    CREdit4List::Active()->EditControl()->setPlainText(QStringLiteral("  Bee  "));
    EXPECT_EQ(pane->GetSelectedId(), 2);
    // Starting a second edit commits the first, so B's name is written here without EndEdit. The
    // spaces around it are trimmed.
    ASSERT_TRUE(pane->BeginLabelEdit(8, 4));
    auto names = frame.WritesWith(OIR_NAME);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].id, 2);
    EXPECT_EQ(names[0].name, QStringLiteral("Bee"));
    CREdit4List::Active()->EditControl()->setPlainText(QStringLiteral("   "));
    // Although this ends the edit with true, a name of only spaces is dropped, so the count stays
    // at the one write for B.
    CREdit4List::Active()->EndEdit(true);
    EXPECT_EQ(frame.WritesWith(OIR_NAME).size(), 1);
    // Roots are never renamed.
    EXPECT_TRUE(pane->BeginLabelEdit(7, 0));
    // BeginLabelEdit returns true for a root although no editor opens. False is for an object
    // without an item, such as code 99.
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_FALSE(pane->BeginLabelEdit(8, 99));
}

TEST_F(CodeTreeFixture, DeleteKeyRunsTheCommandOnCodesOnly)
{
    Populate();
    // The key is tried on both roots, a set and a member; command stays 0 because RunCommand is
    // never reached.
    for (QTreeWidgetItem *item : {pane->CodesRoot(), pane->SetsRoot(), pane->FindItem(24, 30),
                                  pane->FindItem(25, 100)}) {
        pane->Tree()->setCurrentItem(item);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        pane->OnTreeKey(&key);
        EXPECT_EQ(frame.command, 0);
    }
    pane->Tree()->setCurrentItem(pane->FindItem(8, 3));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(pane->OnTreeKey(&key));
    EXPECT_EQ(frame.command, 20064);
    // The command id says nothing about its object, so the pane must also hand over the selected
    // code as the command context.
    EXPECT_EQ(frame.contextKind, 8);
    EXPECT_EQ(frame.contextId, 3);
}

TEST_F(CodeTreeFixture, ExpansionWritesStateBitOne)
{
    Populate();
    QTreeWidgetItem *b = pane->FindItem(8, 2);
    // Starts checked but collapsed, so the test can see that expanding turns 0x4 into 0x5 and
    // collapsing turns it back, with the check bit kept.
    frame.codes[2].state = 0x4;
    pane->OnObjectChanged(8, 2);
    EXPECT_FALSE(b->isExpanded());
    pane->ExpandObject(8, 2);
    EXPECT_TRUE(b->isExpanded());
    EXPECT_EQ(frame.codes[2].state, 0x5);
    b->setExpanded(false);
    EXPECT_EQ(frame.codes[2].state, 0x4);
}

// A code list stand-in that records what the pane asks of it.
class FakeList : public CCodeListView
{
public:
    QWidget widget;
    QStringList log;
    QWidget *Widget() override { return &widget; }
    // Only the number of ids is logged, which is enough to tell the first batch from later ones.
    void SetUp(CTopicStore *, const QList<int> &ids, QWidget *) override
    {
        log << QStringLiteral("setup %1").arg(ids.size());
    }
    void AddRows(const QList<int> &ids) override { log << QStringLiteral("add %1").arg(ids.size()); }
    void RemoveRow(int id) override { log << QStringLiteral("remove %1").arg(id); }
    void DeleteAllRows() override { log << QStringLiteral("clear"); }
    void RedrawRow(int, int id) override { log << QStringLiteral("redraw %1").arg(id); }
    void SelectRow(int id) override { log << QStringLiteral("select %1").arg(id); }
};

TEST_F(CodeTreeFixture, CodeListIsSetUpOnceAndToggledOnlyWhenAttached)
{
    Populate();
    pane->OnPaneCommand(CMD_CODE_LIST_TOGGLE); // no list: nothing
    EXPECT_TRUE(pane->TreeShown());
    auto *list = new FakeList;
    list->widget.setParent(nullptr);
    pane->SetCodeList(list);
    // With the list attached, Reload clears it, the first batch of codes goes to SetUp and the
    // later ones to AddRows. Sets and members are not passed to it.
    Populate();
    // An empty batch must not reach the list, so it adds no entry to the log.
    pane->OnObjectsAdded(8, {}, 7, 0);
    pane->OnPaneCommand(CMD_CODE_LIST_TOGGLE);
    EXPECT_FALSE(pane->TreeShown());
    EXPECT_FALSE(pane->Tree()->isVisible());
    pane->OnObjectChanged(8, 4);
    pane->SelectObject(8, 4);
    pane->OnObjectRemoved(8, 5);
    EXPECT_EQ(list->log, QStringList({"clear", "setup 2", "add 2", "add 1", "redraw 4",
                                      "select 4", "remove 5"}));
    // Detaches the list before the fixture tears the pane down.
    pane->SetCodeList(nullptr);
}

// Hosts the code pane in one view, as the main frame does.
class HostFrame : public QWidget, public CViewFrame
{
public:
    // Must be set before a view asks for its pane, since GetPaneWindow returns this pointer
    // whatever kind is requested.
    CCodeTreeWnd *pane = nullptr;
    QList<QPixmap> captionImages{QPixmap(15, 15), QPixmap(15, 15), QPixmap(15, 15),
                                 QPixmap(15, 15)};
    CTalDoc *GetFrameDocument() const override { return nullptr; }
    QWidget *GetPaneWindow(int, const char *) override { return pane; }
    bool IsSinglePane() const override { return false; }
    const QList<QPixmap> *GetCaptionImages() const override { return &captionImages; }
    QWidget *GetBrowserEditor() const override { return nullptr; }
    QWidget *GetActiveView() const override { return nullptr; }
    void SetActiveView(QWidget *) override {}
    void OnMaximizePane(int, QWidget *) override {}
    void OnClosePane(int, QWidget *) override {}
    QFont GetGuiFont() const override { return QApplication::font(); }
};

TEST(CodeTreeInView, ListButtonIsDisabledUntilAListIsAttached)
{
    HostFrame frame;
    frame.resize(500, 400);
    frame.pane = new CCodeTreeWnd(&frame);
    frame.show();
    auto *view = new CBlackView(&frame);
    view->setGeometry(0, 0, 400, 300);
    view->show();
    view->OnInitialUpdate();
    QCoreApplication::processEvents();
    // Looked up after OnInitialUpdate and kept, because the same button has to change state later.
    QWidget *listButton = FindControl(view, VIEW_FIRST_COMMAND_BUTTON_ID);
    ASSERT_NE(listButton, nullptr);
    EXPECT_FALSE(listButton->isEnabled());
    EXPECT_TRUE(FindControl(view, VIEW_FIRST_COMMAND_BUTTON_ID + 4)->isEnabled());
    frame.pane->SetCodeList(new FakeList);
    // Attaching the list must enable the existing button at once; the view is not updated again in
    // between.
    EXPECT_TRUE(listButton->isEnabled());
}

// -- against a real project -------------------------------------------------

class DocFrame : public QWidget, public CPaneRequestReceiver
{
public:
    // Not owned, and used for every request, so it must be set before the pane asks for anything
    // and stay valid as long as the pane lives.
    CTalDoc *doc = nullptr;
    bool OnPaneRequest(PaneRequest &request) override { return doc->AnswerRequest(request); }
};

struct CodeTreeDocFixture : ::testing::Test {
    // Declared first and so destroyed last: the directory is removed only after the document in it
    // has gone.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<DocFrame> frame;
    CCodeTreeWnd *pane = nullptr;

    void SetUp() override
    {
        // The tips build their labels from these strings, so the tests below can compare exact
        // text such as "Author:".
        UseUiStrings({{57675, QStringLiteral("Code")},
                      {57710, QStringLiteral("Memo")},
                      {57837, QStringLiteral("Created")},
                      {1041, QStringLiteral("Author")},
                      {57838, QStringLiteral("Codings")}});
        path = dir.filePath(QStringLiteral("p.tl3"));
        Open();
    }
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));
        // This name comes back as the author in the tips of codes and memos.
        doc->m_store.SetUserName(QStringLiteral("Ada"));
        frame = std::make_unique<DocFrame>();
        frame->doc = doc.get();
        frame->resize(500, 600);
        pane = new CCodeTreeWnd(frame.get());
        pane->SetNotifyOwner(frame.get());
        pane->resize(400, 500);
        frame->show();
        // The pane has to be registered before ResetAll and PopulatePanes, which reach it through
        // the document's list of panes.
        doc->m_panes.Register(pane);
        doc->m_panes.ResetAll();
        doc->PopulatePanes(false);
    }
    void Close()
    {
        // Taken off the document's list first, so the list never holds a destroyed pane. The frame
        // goes before the document because it keeps a plain pointer to it.
        doc->m_panes.Unregister(pane);
        frame.reset();
        doc.reset();
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        Close();
        SetUiStringProvider(nullptr);
    }
    // Stores the bytes in the memo's row directly, so a test can use very large or malformed text.
    void SetMemoRtf(int memo, const QByteArray &rtf)
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memo, row, true));
        SetRowBlob(row, MEMO_FIELD_RTF, rtf);
        ASSERT_TRUE(row.WriteRow(true, false));
    }
};

TEST_F(CodeTreeDocFixture, ExpandStateSurvivesReopening)
{
    const int top = doc->NewCode(0, QStringLiteral("Top"), 0x008000);
    const int sub = doc->NewCode(top, QStringLiteral("Sub"), 0x0000FF);
    ASSERT_TRUE(pane->FindItem(8, sub));
    // Qt reports an expansion only when it changes, so collapsing first makes sure the next line
    // is a real change that gets saved.
    pane->FindItem(8, top)->setExpanded(false);
    pane->FindItem(8, top)->setExpanded(true);
    // Closing and opening the same path builds a new document and pane, so the state can only come
    // from the project file.
    Close();
    Open();
    ASSERT_TRUE(pane->FindItem(8, top));
    EXPECT_TRUE(pane->FindItem(8, top)->isExpanded());
    EXPECT_EQ(pane->FindItem(8, sub)->parent(), pane->FindItem(8, top));
    pane->FindItem(8, top)->setExpanded(false);
    Close();
    Open();
    EXPECT_FALSE(pane->FindItem(8, top)->isExpanded());
}

TEST_F(CodeTreeDocFixture, OutlineWithMemosAndExport)
{
    const int top = doc->NewCode(0, QStringLiteral("Top"), 0x008000);
    doc->NewCode(top, QStringLiteral("Sub"), 0x008000);
    bool created = false;
    // The memo belongs to Top, which has a child, so its place relative to Sub can be checked.
    const int memo = doc->GetOrCreateCodeMemo(top, created, QStringLiteral("memo words"), true);
    ASSERT_GT(memo, 0);
    CRichEdit50Ctrl plain;
    plain.Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 7);
    pane->BuildOutline(&plain, false);
    const QString text = plain.document()->toPlainText();
    // Each name is indented by one tab per level: one for Top, two for Sub.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\n\tTop\n\t\tSub\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("memo words")));

    CRichEdit50Ctrl full;
    full.Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 7);
    pane->BuildOutline(&full, true);
    const QString withMemo = full.document()->toPlainText();
    const int at = withMemo.indexOf(QStringLiteral("memo words"));
    // A memo follows its own code directly and comes before that code's children.
    EXPECT_GT(at, withMemo.indexOf(QStringLiteral("Top")));
    EXPECT_LT(at, withMemo.indexOf(QStringLiteral("Sub")));

    // A memo larger than a small limit still comes out whole.
    const QString big = QString(200000, u'w');
    SetMemoRtf(memo, "{\\rtf1\\ansi " + big.toLatin1() + "\\par}");
    const QString file = dir.filePath(QStringLiteral("outline.rtf"));
    QString error;
    ASSERT_TRUE(pane->ExportToFile(file, true, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    EXPECT_TRUE(rtf.contains(big.toLatin1()));
    EXPECT_TRUE(rtf.contains("Sub"));
    // A failed write is reported and leaves nothing behind.
    EXPECT_FALSE(pane->ExportToFile(dir.filePath(QStringLiteral("no/such/dir/x.rtf")), true,
                                    &error));
    // The directory does not exist, so the file cannot be created, and the reason must arrive in
    // error.
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CodeTreeDocFixture, TooltipsOfCodesAndMemos)
{
    const int code = doc->NewCode(0, QStringLiteral("Top"), 0x008000);
    QString text;
    QByteArray rich;
    ASSERT_TRUE(pane->GetTipContent(8, code, text, rich));
    // Tip lines end in a carriage return, so skipping empty parts drops the piece after the last
    // one.
    const QStringList lines = text.split(u'\r', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Created:\t")));
    EXPECT_EQ(lines[1], QStringLiteral("Author:\t\tAda"));
    EXPECT_EQ(lines[2], QStringLiteral("Codings:\t0"));
    EXPECT_TRUE(rich.isEmpty());
    EXPECT_FALSE(pane->GetTipContent(8, 999, text, rich));

    bool created = false;
    const int memo = doc->GetOrCreateCodeMemo(code, created, QStringLiteral("note"), true);
    // Topic 11 is a memo. It is no tree item, yet it has a tip: a head line in text and the memo
    // itself in rich.
    ASSERT_TRUE(pane->GetTipContent(11, memo, text, rich));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Memo ")) || text.contains(QStringLiteral(" (")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(", Ada)\r"))) << text.toStdString();
    EXPECT_FALSE(rich.isEmpty());

    // Hovering the memo column arms the memo's tip, the name the code's.
    QTreeWidgetItem *item = pane->FindItem(8, code);
    ASSERT_TRUE(item);
    CRTFTipCtrl *armed = pane->Tip();
    // The memo cell lies in the code's own row, so the column under the pointer decides which tip
    // is armed. Its text must equal what GetTipContent has just returned.
    pane->OnHover(pane->MemoCell(item).center());
    EXPECT_TRUE(armed->IsArmed());
    EXPECT_EQ(armed->Text(), text);
    EXPECT_EQ(armed->m_width, 300);
    const QRect label = pane->Tree()->TextRect(item);
    // Five pixels into the name is still on the text, which arms the smaller tip of the code.
    pane->OnHover(QPoint(label.left() + 5, label.center().y()));
    EXPECT_TRUE(armed->Text().startsWith(QStringLiteral("Created:")));
    EXPECT_EQ(armed->m_width, 200);
    EXPECT_EQ(armed->m_height, 45);
    // The project has a single code, so the bottom of the viewport lies below the last row, and
    // hovering there must disarm the tip.
    pane->OnHover(QPoint(label.left() + 5, pane->Tree()->viewport()->height() - 2));
    EXPECT_FALSE(armed->IsArmed());

    // Damaged rich text still gives a tip with its head line, and drawing it
    // does not fail.
    SetMemoRtf(memo, QByteArray("{\\rtf1{\\fonttbl{\\f0 \x01\xff\\bin999999 }}}}}{{{\\u-9999999"));
    // The row was changed without telling the pane, so the content has to be read from the store
    // again. The stored text has unbalanced braces and an overlong binary length.
    ASSERT_TRUE(pane->GetTipContent(11, memo, text, rich));
    CRTFTipCtrl *tip = pane->Tip();
    tip->Arm(QRect(0, 0, 50, 50), &text, &rich);
    tip->FillRenderer();
    const auto laidOut = tip->LayoutContent(300);
    ASSERT_TRUE(laidOut);
    // The head line does not depend on the rich text, so its first four characters must appear in
    // the layout even if nothing of the memo can be parsed.
    EXPECT_TRUE(laidOut->toPlainText().contains(text.trimmed().left(4)));
    tip->Hide();
}

} // namespace
