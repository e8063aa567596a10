#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "panes/document_tree_wnd.h"
#include "panes/object_command_target.h"
#include "panes/tree_headers.h"
#include "panes/text_input_dlg.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"
#include "support/test_strings.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidgetItem>

namespace {

// Stands in for the main frame over a tiny document system.
struct Obj {
    QString name;
    int state = 0;
    int order = 0;
    int parent = 0; // group of a text, set of a member
};

class FakeFrame : public QWidget, public CPaneRequestReceiver, public CObjectCommandTarget
{
public:
    QMap<int, Obj> objects[7]; // by kind 2, 4, 5, 6
    struct Write {
        int topic, id, bits, order;
        QString name;
        int state, parentTopic, parentId;
    };
    QList<Write> writes;
    QList<DropRequest> forwards;
    QList<FileDropRequest> fileDrops;
    QList<ObjectNotify> clicks;
    bool acceptForward = true;
    int contextKind = -1, contextId = -1, command = 0;

    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *info = dynamic_cast<ObjectInfoRequest *>(&request))
            return Info(*info);
        if (auto *drop = dynamic_cast<DropRequest *>(&request)) {
            if (drop->mode == 0) {
                drop->effect = DROPEFFECT_MOVE;
                drop->answered = true;
            } else {
                forwards << *drop;
                drop->answered = acceptForward;
            }
            return true;
        }
        if (auto *files = dynamic_cast<FileDropRequest *>(&request)) {
            fileDrops << *files;
            return true;
        }
        if (auto *click = dynamic_cast<ObjectNotify *>(&request)) {
            clicks << *click;
            return true;
        }
        return false;
    }
    bool Info(ObjectInfoRequest &r)
    {
        if (r.topic == 1 || r.topic == 3) {
            r.answered = true;
            r.name += r.topic == 1 ? QStringLiteral("Texts") : QStringLiteral("Sets");
            r.state = 1;
            r.icon = r.topic == 1 ? 0 : 1;
            return true;
        }
        if (r.topic < 2 || r.topic > 6 || !objects[r.topic].contains(r.id))
            return true;
        Obj &o = objects[r.topic][r.id];
        r.answered = true;
        if (!r.read) {
            writes << Write{r.topic, r.id, r.bits, r.order, r.name, r.state, r.parentTopic,
                            r.parentId};
            if (r.bits & OIR_ORDER)
                o.order = r.order;
            if (r.bits & OIR_STATE)
                o.state = r.state;
            if ((r.bits & OIR_NAME) && !r.name.trimmed().isEmpty())
                o.name = r.name.left(63);
            if (r.bits & OIR_PARENT)
                o.parent = r.parentId;
            return true;
        }
        r.name += o.name;
        r.state = o.state;
        r.icon = r.topic == 2 ? 2 : r.topic == 4 ? 3 : r.topic == 5 ? 4 : 8;
        r.count = r.id * 10;
        return true;
    }
    int OrderWrites() const
    {
        int n = 0;
        for (const Write &w : writes)
            n += (w.bits & OIR_ORDER) ? 1 : 0;
        return n;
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

struct DocTreeFixture : ::testing::Test {
    FakeFrame frame;
    CDocumentTreeWnd *pane = nullptr;

    void SetUp() override
    {
        frame.resize(500, 600);
        pane = new CDocumentTreeWnd(&frame);
        pane->SetNotifyOwner(&frame);
        pane->resize(400, 500);
        frame.show();
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void AddGroup(int id, const QString &name, int state = 1)
    {
        frame.objects[2][id] = Obj{name, state, 0, 0};
    }
    void AddText(int id, const QString &name, int group)
    {
        frame.objects[5][id] = Obj{name, 0, 0, group};
    }
    void AddSet(int id, const QString &name) { frame.objects[4][id] = Obj{name, 1, 0, 0}; }
    void AddMember(int id, int set) { frame.objects[6][id] = Obj{QStringLiteral("m"), 0, 0, set}; }

    // Two groups (10 "Alpha" with texts 1, 2; 20 "beta" with text 3), a text of
    // the root (4), one set (30) with members 100, 101, loaded as the
    // document loads a project.
    void Populate()
    {
        AddGroup(10, QStringLiteral("Alpha"));
        AddGroup(20, QStringLiteral("beta"));
        AddText(1, QStringLiteral("one"), 10);
        AddText(2, QStringLiteral("two"), 10);
        AddText(3, QStringLiteral("three"), 20);
        AddText(4, QStringLiteral("root text"), 0);
        AddSet(30, QStringLiteral("Set"));
        AddMember(100, 30);
        AddMember(101, 30);
        pane->Reload();
        pane->OnObjectsAdded(TOPIC_TEXTS, {4}, TOPIC_TEXTGROUPS, 0);
        pane->OnObjectsAdded(TOPIC_TEXTGROUPS, {10, 20}, TOPIC_TEXT_ROOT, 0);
        pane->OnObjectsAdded(TOPIC_TEXTS, {1, 2}, TOPIC_TEXTGROUPS, 10);
        pane->OnObjectsAdded(TOPIC_TEXTS, {3}, TOPIC_TEXTGROUPS, 20);
        pane->OnObjectsAdded(TOPIC_TEXTSETS, {30}, TOPIC_SET_ROOT, 0);
        pane->OnObjectsAdded(TOPIC_TEXTLINKS, {100, 101}, TOPIC_TEXTSETS, 30);
    }
    // Ids of the children of an item, as kind:id.
    QStringList Children(QTreeWidgetItem *item) const
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << QStringLiteral("%1:%2")
                       .arg(pane->GetItemKind(item->child(i)))
                       .arg(CDocumentTreeWnd::ObjectId(item->child(i)));
        return out;
    }
    QPoint ScreenPointOf(QTreeWidgetItem *item) const
    {
        CDocumentTreeCtrl *tree = pane->Tree();
        tree->scrollToItem(item);
        const QRect r = tree->visualItemRect(item);
        return tree->viewport()->mapToGlobal(QPoint(120, r.center().y()));
    }
    bool Drop(int type, int id, QTreeWidgetItem *target)
    {
        const QPoint p = ScreenPointOf(target);
        return pane->OnDrop(unsigned(type), unsigned(id), p.x(), p.y());
    }
};

TEST_F(DocTreeFixture, InsertionFollowsKindParentAndPosition)
{
    Populate();
    QTreeWidgetItem *root = pane->GroupsRoot();
    EXPECT_EQ(Children(root), (QStringList{"5:4", "2:10", "2:20"}));
    // The root's text is negated in the item, positive everywhere else.
    EXPECT_EQ(CDocumentTreeWnd::ItemData(root->child(0)), -4);
    EXPECT_EQ(pane->FindItem(5, 4), root->child(0));
    EXPECT_EQ(Children(pane->FindItem(2, 10)), (QStringList{"5:1", "5:2"}));
    EXPECT_EQ(Children(pane->SetsRoot()), QStringList{"4:30"});
    EXPECT_EQ(Children(pane->FindItem(4, 30)), (QStringList{"6:100", "6:101"}));
    EXPECT_EQ(pane->GetItemKind(root), 1);
    EXPECT_EQ(pane->GetItemKind(pane->SetsRoot()), 3);

    // A group inserted first goes after the root's texts; a text of the root
    // inserted last still stands before the groups.
    AddGroup(40, QStringLiteral("first"));
    EXPECT_TRUE(pane->OnObjectInserted(TOPIC_TEXTGROUPS, 40, 0, TOPIC_TEXT_ROOT, 0, true));
    AddText(5, QStringLiteral("late"), 0);
    EXPECT_TRUE(pane->OnObjectInserted(TOPIC_TEXTS, 5, -1, TOPIC_TEXTGROUPS, 0, false));
    EXPECT_EQ(Children(root), (QStringList{"5:4", "5:5", "2:40", "2:10", "2:20"}));
    // After another object, and first when that object has no item.
    AddText(6, QStringLiteral("six"), 10);
    AddText(7, QStringLiteral("seven"), 10);
    EXPECT_TRUE(pane->OnObjectInserted(TOPIC_TEXTS, 6, 1, TOPIC_TEXTGROUPS, 10, false));
    EXPECT_TRUE(pane->OnObjectInserted(TOPIC_TEXTS, 7, 999, TOPIC_TEXTGROUPS, 10, false));
    EXPECT_EQ(Children(pane->FindItem(2, 10)), (QStringList{"5:7", "5:1", "5:6", "5:2"}));
    // A wrong parent topic is refused; other topics are none of the tree's.
    EXPECT_FALSE(pane->OnObjectInserted(TOPIC_TEXTS, 8, -1, TOPIC_TEXTSETS, 30, false));
    EXPECT_TRUE(pane->OnObjectInserted(TOPIC_CODEWORDS, 8, -1, TOPIC_CODE_ROOT, 0, false));
    EXPECT_TRUE(pane->ShowsObject(TOPIC_TEXTGROUPS, 0));
    EXPECT_FALSE(pane->ShowsObject(TOPIC_TEXTS, 8));
    EXPECT_EQ(pane->GetDocumentIds(), (QList<int>{4, 5, 7, 1, 6, 2, 3}));
}

TEST_F(DocTreeFixture, BatchWritesNoOrderButAMoveRenumbersBothRoots)
{
    AddGroup(10, QStringLiteral("g"));
    QList<int> ids;
    for (int i = 1; i <= 500; ++i) {
        AddText(i, QStringLiteral("t%1").arg(i), 10);
        ids << i;
    }
    AddSet(30, QStringLiteral("s"));
    AddMember(900, 30);
    pane->Reload();
    pane->OnObjectsAdded(TOPIC_TEXTGROUPS, {10}, TOPIC_TEXT_ROOT, 0);
    pane->OnObjectsAdded(TOPIC_TEXTS, ids, TOPIC_TEXTGROUPS, 10);
    pane->OnObjectsAdded(TOPIC_TEXTSETS, {30}, TOPIC_SET_ROOT, 0);
    pane->OnObjectsAdded(TOPIC_TEXTLINKS, {900}, TOPIC_TEXTSETS, 30);
    EXPECT_EQ(frame.OrderWrites(), 0);
    EXPECT_TRUE(pane->Renumbering());

    // Text 500 moves after text 1: every item is numbered from 1 on.
    ASSERT_TRUE(Drop(5, 500, pane->FindItem(5, 1)));
    EXPECT_EQ(frame.OrderWrites(), 1 + 500 + 1 + 1);
    EXPECT_EQ(frame.objects[2][10].order, 1);
    EXPECT_EQ(frame.objects[5][1].order, 2);
    EXPECT_EQ(frame.objects[5][500].order, 3);
    EXPECT_EQ(frame.objects[5][2].order, 4);
    EXPECT_EQ(frame.objects[4][30].order, 502);
    EXPECT_EQ(frame.objects[6][900].order, 503);
}

TEST_F(DocTreeFixture, SortPutsTextsBeforeGroupsAndIgnoresCase)
{
    Populate();
    AddGroup(40, QStringLiteral("aardvark"));
    pane->OnObjectInserted(TOPIC_TEXTGROUPS, 40, -1, TOPIC_TEXT_ROOT, 0, false);
    pane->RefreshObject(1, 0);
    EXPECT_EQ(Children(pane->GroupsRoot()), (QStringList{"5:4", "2:40", "2:10", "2:20"}));
    pane->RefreshObject(2, 10);
    EXPECT_EQ(Children(pane->FindItem(2, 10)), (QStringList{"5:1", "5:2"}));
    frame.objects[5][2].name = QStringLiteral("Eins");
    pane->RefreshObject(2, 10);
    EXPECT_EQ(Children(pane->FindItem(2, 10)), (QStringList{"5:2", "5:1"}));
    EXPECT_GT(frame.OrderWrites(), 0);
}

TEST_F(DocTreeFixture, RenameWritesTrimmedNameAndRefusesMembersAndBlanks)
{
    Populate();
    EXPECT_FALSE(pane->StartRename(pane->FindItem(6, 100)));
    EXPECT_EQ(CREdit4List::Active(), nullptr);

    ASSERT_TRUE(pane->BeginLabelEdit(TOPIC_TEXTGROUPS, 10));
    CREdit4List *editor = CREdit4List::Active();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetText(), QStringLiteral("Alpha"));
    editor->EditControl()->setPlainText(QStringLiteral("  Renamed  "));
    QTest::keyClick(editor->EditControl(), Qt::Key_Return);
    EXPECT_EQ(frame.objects[2][10].name, QStringLiteral("Renamed"));

    ASSERT_TRUE(pane->BeginLabelEdit(TOPIC_TEXTS, 1));
    CREdit4List::Active()->EditControl()->setPlainText(QStringLiteral("   "));
    const int before = int(frame.writes.size());
    QTest::keyClick(CREdit4List::Active()->EditControl(), Qt::Key_Return);
    EXPECT_EQ(frame.writes.size(), before);
    EXPECT_EQ(frame.objects[5][1].name, QStringLiteral("one"));
}

TEST_F(DocTreeFixture, ExpandAndCollapseWriteStateBitOne)
{
    Populate();
    QTreeWidgetItem *group = pane->FindItem(2, 10);
    frame.objects[2][10].state = 0x21;
    EXPECT_TRUE(group->isExpanded());
    frame.writes.clear();
    group->setExpanded(false);
    ASSERT_EQ(frame.writes.size(), 1);
    EXPECT_EQ(frame.writes[0].bits, OIR_STATE);
    EXPECT_EQ(frame.objects[2][10].state, 0x20);
    group->setExpanded(true);
    EXPECT_EQ(frame.objects[2][10].state, 0x21);
    // A group stored collapsed comes back collapsed.
    AddGroup(50, QStringLiteral("closed"), 0);
    AddText(9, QStringLiteral("nine"), 50);
    pane->OnObjectsAdded(TOPIC_TEXTGROUPS, {50}, TOPIC_TEXT_ROOT, 0);
    pane->OnObjectsAdded(TOPIC_TEXTS, {9}, TOPIC_TEXTGROUPS, 50);
    EXPECT_FALSE(pane->FindItem(2, 50)->isExpanded());
}

TEST_F(DocTreeFixture, KeysSetTheContextAndRunTheCommand)
{
    struct Case {
        int kind;
        int key;
        Qt::KeyboardModifiers mods;
        int command;
    } cases[] = {
        {1, Qt::Key_Delete, Qt::NoModifier, 0},      {2, Qt::Key_Delete, Qt::NoModifier, 20017},
        {4, Qt::Key_Delete, Qt::NoModifier, 20040},  {5, Qt::Key_Delete, Qt::NoModifier, 20025},
        {6, Qt::Key_Delete, Qt::NoModifier, 20047},  {1, Qt::Key_M, Qt::ControlModifier, 0},
        {2, Qt::Key_M, Qt::ControlModifier, 20112},  {4, Qt::Key_M, Qt::ControlModifier, 20110},
        {5, Qt::Key_M, Qt::ControlModifier, 20029},  {6, Qt::Key_M, Qt::ControlModifier, 20111},
        {1, Qt::Key_T, Qt::AltModifier, 20009},      {2, Qt::Key_T, Qt::AltModifier, 20009},
        {4, Qt::Key_T, Qt::AltModifier, 0},          {5, Qt::Key_T, Qt::AltModifier, 0},
        {3, Qt::Key_Delete, Qt::NoModifier, 0},      {3, Qt::Key_T, Qt::AltModifier, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocTreeKeyCommand(c.kind, c.key, c.mods), c.command) << c.kind << " " << c.key;

    Populate();
    pane->Tree()->setCurrentItem(pane->GroupsRoot());
    QTest::keyClick(pane->Tree(), Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(frame.contextKind, 1);
    EXPECT_EQ(frame.contextId, 0);
    EXPECT_EQ(frame.command, 20009);
    pane->Tree()->setCurrentItem(pane->FindItem(5, 4));
    QTest::keyClick(pane->Tree(), Qt::Key_Delete);
    EXPECT_EQ(frame.contextKind, 5);
    EXPECT_EQ(frame.contextId, 4); // positive although the item is negated
    EXPECT_EQ(frame.command, 20025);
    frame.command = 0;
    pane->Tree()->setCurrentItem(pane->GroupsRoot());
    QTest::keyClick(pane->Tree(), Qt::Key_Delete);
    EXPECT_EQ(frame.command, 0);
}

// Each row of the drop rules: what is dragged onto what, and how the tree
// stands afterwards (children of root 1, of group 10, of root 3 and set 30).
TEST_F(DocTreeFixture, DropRulesMoveAndRenumber)
{
    struct Case {
        const char *what;
        int type, id, targetKind, targetId, keys;
        bool handled;
        QStringList root, group10, group20, sets;
        int forwardTopic = -1;
    };
    const QStringList root0{"5:4", "2:10", "2:20"};
    const QStringList g10{"5:1", "5:2"};
    const QStringList g20{"5:3"};
    const QStringList sets0{"4:30", "4:31"};
    const Case cases[] = {
        {"group on root 1, already first", 2, 10, 1, 0, 0, false, root0, g10, g20, sets0},
        {"group on root 1", 2, 20, 1, 0, 0, true, {"5:4", "2:20", "2:10"}, g10, g20, sets0},
        {"text on root 1", 5, 2, 1, 0, 0, true, {"5:2", "5:4", "2:10", "2:20"}, {"5:1"}, g20,
         sets0},
        {"first root text on root 1", 5, 4, 1, 0, 0, false, root0, g10, g20, sets0},
        {"text with Ctrl on root 1", 5, 2, 1, 0, 2, true, root0, g10, g20, sets0, 2},
        {"group on the group before it", 2, 20, 2, 10, 0, false, root0, g10, g20, sets0},
        {"group on a later group", 2, 10, 2, 20, 0, true, {"5:4", "2:20", "2:10"}, g10, g20,
         sets0},
        {"text into another group", 5, 3, 2, 10, 0, true, root0, {"5:3", "5:1", "5:2"}, {},
         sets0},
        {"text on its own first place", 5, 1, 2, 10, 0, false, root0, g10, g20, sets0},
        {"text with Ctrl on group", 5, 3, 2, 10, 2, true, root0, g10, g20, sets0, 2},
        {"set on root 3", 4, 31, 3, 0, 0, true, root0, g10, g20, {"4:31", "4:30"}},
        {"first set on root 3", 4, 30, 3, 0, 0, false, root0, g10, g20, sets0},
        {"group on root 3 forwarded", 2, 10, 3, 0, 0, true, root0, g10, g20, sets0, 3},
        {"set on the set before it", 4, 31, 4, 30, 0, false, root0, g10, g20, sets0},
        {"set on a later set", 4, 30, 4, 31, 0, true, root0, g10, g20, {"4:31", "4:30"}},
        {"text on a set forwarded", 5, 1, 4, 31, 0, true, root0, g10, g20, sets0, 4},
        {"set on root 1", 4, 30, 1, 0, 0, false, root0, g10, g20, sets0},
        {"text on the text before it", 5, 2, 5, 1, 0, true, root0, g10, g20, sets0},
        {"text on itself", 5, 1, 5, 1, 0, false, root0, g10, g20, sets0},
        {"text on a text of another group", 5, 1, 5, 3, 0, true, root0, {"5:2"},
         {"5:3", "5:1"}, sets0},
        {"text on a root text", 5, 3, 5, 4, 0, true, {"5:4", "5:3", "2:10", "2:20"}, g10, {},
         sets0},
        {"text with Ctrl on text", 5, 1, 5, 1, 2, true, root0, g10, g20, sets0, 5},
        {"group on a text", 2, 10, 5, 1, 0, false, root0, g10, g20, sets0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame.objects[4][31] = Obj{QStringLiteral("Other"), 1, 0, 0};
        Populate();
        pane->OnObjectsAdded(TOPIC_TEXTSETS, {31}, TOPIC_SET_ROOT, 0);
        frame.writes.clear();
        frame.forwards.clear();
        QTreeWidgetItem *target = pane->FindItem(c.targetKind, c.targetId);
        ASSERT_NE(target, nullptr);
        const QPoint p = ScreenPointOf(target);
        const int keys = c.keys;
        pane->m_modifierKeys = [keys] { return keys; };
        const bool handled = pane->OnDrop(unsigned(c.type), unsigned(c.id), p.x(), p.y());
        pane->m_modifierKeys = [] { return 0; };
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(Children(pane->GroupsRoot()), c.root);
        EXPECT_EQ(Children(pane->FindItem(2, 10)), c.group10);
        EXPECT_EQ(Children(pane->FindItem(2, 20)), c.group20);
        EXPECT_EQ(Children(pane->SetsRoot()), c.sets);
        if (c.forwardTopic >= 0) {
            ASSERT_EQ(frame.forwards.size(), 1);
            EXPECT_EQ(frame.forwards[0].targetTopic, c.forwardTopic);
            EXPECT_EQ(frame.forwards[0].mode, 1);
        } else {
            EXPECT_TRUE(frame.forwards.isEmpty());
        }
        EXPECT_EQ(frame.OrderWrites() > 0, c.handled);
    }
}

TEST_F(DocTreeFixture, MovesWriteTheNewParentAndMembersMoveBetweenSets)
{
    Populate();
    frame.objects[4][31] = Obj{QStringLiteral("Other"), 1, 0, 0};
    frame.objects[6][102] = Obj{QStringLiteral("m"), 0, 0, 31};
    pane->OnObjectsAdded(TOPIC_TEXTSETS, {31}, TOPIC_SET_ROOT, 0);
    pane->OnObjectsAdded(TOPIC_TEXTLINKS, {102}, TOPIC_TEXTSETS, 31);

    ASSERT_TRUE(Drop(5, 1, pane->FindItem(5, 3)));
    EXPECT_EQ(frame.objects[5][1].parent, 20);
    ASSERT_TRUE(Drop(5, 3, pane->GroupsRoot()));
    EXPECT_EQ(frame.objects[5][3].parent, 0);
    EXPECT_EQ(CDocumentTreeWnd::ItemData(pane->FindItem(5, 3)), -3);
    ASSERT_TRUE(Drop(6, 100, pane->FindItem(6, 102)));
    EXPECT_EQ(frame.objects[6][100].parent, 31);
    EXPECT_EQ(Children(pane->FindItem(4, 31)), (QStringList{"6:102", "6:100"}));
    ASSERT_TRUE(Drop(6, 101, pane->FindItem(4, 31)));
    EXPECT_EQ(Children(pane->FindItem(4, 31)), (QStringList{"6:101", "6:102", "6:100"}));
    // A forward the frame refuses changes nothing and writes nothing.
    frame.acceptForward = false;
    frame.writes.clear();
    EXPECT_FALSE(Drop(5, 2, pane->FindItem(4, 30)));
    EXPECT_TRUE(frame.writes.isEmpty());
}

TEST_F(DocTreeFixture, FileDropsGoToGroupsAndTheRootOnly)
{
    Populate();
    const QStringList files{QStringLiteral("/tmp/a.rtf")};
    QPoint p = ScreenPointOf(pane->FindItem(5, 1));
    pane->OnDropFiles(files, p.x(), p.y());
    EXPECT_TRUE(frame.fileDrops.isEmpty());
    p = ScreenPointOf(pane->FindItem(2, 20));
    pane->OnDropFiles(files, p.x(), p.y());
    const QPoint below = pane->Tree()->viewport()->mapToGlobal(QPoint(50, 480));
    pane->OnDropFiles(files, below.x(), below.y());
    ASSERT_EQ(frame.fileDrops.size(), 2);
    EXPECT_EQ(frame.fileDrops[0].targetTopic, 2);
    EXPECT_EQ(frame.fileDrops[0].targetId, 20);
    EXPECT_EQ(frame.fileDrops[1].targetId, 0);
}

TEST_F(DocTreeFixture, OutlineOfEmptyProjectAndExportReadBack)
{
    pane->Reload();
    CRichEdit50Ctrl editor;
    editor.Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 2004);
    pane->BuildOutline(&editor);
    QTextDocument *doc = editor.document();
    ASSERT_EQ(doc->blockCount(), 2);
    EXPECT_EQ(doc->begin().text(), QStringLiteral("Texts"));
    EXPECT_EQ(doc->begin().next().text(), QStringLiteral("Sets"));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);

    Populate();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outline.rtf"));
    QString error;
    ASSERT_TRUE(pane->ExportToFile(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    CRichEdit50Ctrl back;
    back.Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 2005);
    back.StreamInRtf(&rtf, false);
    const QStringList lines = back.GetTextUnicode().split(QRegularExpression(QStringLiteral("[\r\n]")));
    EXPECT_EQ(lines.mid(0, 5),
              (QStringList{"Texts", "\t\troot text", "\tAlpha", "\t\tone", "\t\ttwo"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\tm")));

    // An unwritable target gives a reason and leaves nothing behind.
    EXPECT_FALSE(pane->ExportToFile(dir.filePath(QStringLiteral("missing/x.rtf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DocTreeFixture, HoverOverMemoCellWithoutMemoHidesAndGroupsGetNoSheet)
{
    Populate();
    QTreeWidgetItem *group = pane->FindItem(2, 10);
    const QRect cell = pane->MemoCell(group);
    pane->OnHover(cell.center());
    EXPECT_FALSE(pane->Tip()->IsArmed());
    const QRect row = pane->Tree()->visualItemRect(group);
    pane->OnHover(QPoint(150, row.center().y()));
    EXPECT_FALSE(pane->Tip()->IsArmed());
    EXPECT_EQ(pane->HitTest(QPoint(150, row.center().y()), nullptr), CDocumentTreeWnd::HIT_LABEL);
    EXPECT_EQ(pane->HitTest(cell.center(), nullptr), CDocumentTreeWnd::HIT_RIGHT);
}

TEST_F(DocTreeFixture, DragOverMarksOnlyAcceptedTargetsAndScrollsByOneLine)
{
    for (int i = 11; i <= 60; ++i)
        AddText(i, QStringLiteral("t%1").arg(i), 10);
    Populate();
    QList<int> more;
    for (int i = 11; i <= 60; ++i)
        more << i;
    pane->OnObjectsAdded(TOPIC_TEXTS, more, TOPIC_TEXTGROUPS, 10);
    QTreeWidgetItem *target = pane->FindItem(5, 2);
    const QPoint p = ScreenPointOf(target);
    EXPECT_EQ(pane->OnDragOver(5, 1, p.x(), p.y()), DROPEFFECT_MOVE);
    EXPECT_EQ(pane->InsertMarkItem(), target);
    pane->OnDragLeave();
    EXPECT_EQ(pane->InsertMarkItem(), nullptr);
    const QPoint below = pane->Tree()->viewport()->mapToGlobal(QPoint(50, 2000));
    EXPECT_EQ(pane->OnDragOver(5, 1, below.x(), below.y()), DROPEFFECT_NONE);

    pane->Tree()->resize(300, 100);
    QScrollBar *bar = pane->Tree()->verticalScrollBar();
    bar->setValue(5);
    pane->OnDragScroll(DRAG_SCROLL_LINE_DOWN);
    EXPECT_EQ(bar->value(), 6);
    pane->OnDragScroll(DRAG_SCROLL_LINE_UP);
    pane->OnDragScroll(DRAG_SCROLL_LINE_UP);
    EXPECT_EQ(bar->value(), 4);
}

TEST(TreeHelpers, AncestorFlagsAndEllipsis)
{
    QTreeWidget tree;
    auto *a = new QTreeWidgetItem(&tree);
    auto *b = new QTreeWidgetItem(&tree);
    auto *a1 = new QTreeWidgetItem(a);
    new QTreeWidgetItem(a);
    auto *a1x = new QTreeWidgetItem(a1);
    QList<quint8> flags;
    EXPECT_EQ(GetTreeAncestorFlags(b, flags), 1);
    EXPECT_TRUE(flags.isEmpty());
    EXPECT_EQ(GetTreeAncestorFlags(a1x, flags), 3);
    EXPECT_EQ(flags, (QList<quint8>{1, 1}));

    const QFontMetrics m(QApplication::font());
    const QString text = QStringLiteral("A rather long name of a group");
    EXPECT_EQ(ShortenWithEllipsis(m, text, 10000, 0), text);
    const int width = m.horizontalAdvance(QStringLiteral("A rather...")) + 1;
    const QString cut = ShortenWithEllipsis(m, text, width, 0);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(m.horizontalAdvance(cut), width);
    EXPECT_EQ(cut, QStringLiteral("A rather..."));
}

TEST(TextInputDlg, CaptionAndValue)
{
    UseUiStrings({{57790, QStringLiteral("Template title")},
                  {CTextInputDlg::IDS_DEFAULT_PROMPT, QStringLiteral("&Text:")}});
    CTextInputDlg plain;
    plain.m_text = QStringLiteral("start");
    plain.show();
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Template title"));
    EXPECT_EQ(plain.Edit()->text(), QStringLiteral("start"));
    plain.Edit()->setText(QStringLiteral("changed"));
    plain.reject();
    EXPECT_EQ(plain.m_text, QStringLiteral("start"));

    CTextInputDlg titled;
    titled.m_caption = QStringLiteral("Find in column");
    titled.show();
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Find in column"));
    // The field has its label, leading to it.
    EXPECT_FALSE(titled.Label()->text().isEmpty());
    EXPECT_EQ(titled.Label()->buddy(), titled.Edit());
    titled.Edit()->setText(QStringLiteral("value"));
    QTest::keyClick(titled.Edit(), Qt::Key_Return);
    EXPECT_EQ(titled.m_text, QStringLiteral("value"));
}

} // namespace
