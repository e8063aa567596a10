/*
 * Tests the modeler from its plain functions up to the whole window: layout and command states,
 * nodes made for project objects, the dialog with its lists, menus and files, and real drop events
 * on a project document. The window fixtures build on one another: a database with an attached
 * map, then a profile and dialogs on the same store, then the shipped language bundle and strings.
 * The window tests act through RunCommand and the list widgets and compare the widgets with the
 * canvas state and the stored rows. Closing the dialog writes the model, the library and the
 * settings, so tests that reopen a window close the first one before.
 */
#include "modeler_fixture.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/drag_object.h"
#include "data/model_record.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "modeler/canvas_controller.h"
#include "modeler/map_painter.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "shell/app_globals.h"
#include "shell/bundle_strings.h"
#include "shell/profile.h"
#include "shell/string_database.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QResource>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// -- layout, splitters, commands and tips --

TEST(ModelerLayoutTest, PlacesEveryPartAndKeepsTheSplitterLimits)
{
    ModelerLayoutInput in;
    in.width = 1000;
    in.height = 700;
    in.captionHeight = 16;
    in.scrollHeight = 17;
    in.layersShown = true;
    in.libraryShown = true;
    ModelerLayout l = RecalcLayout(in);
    EXPECT_EQ(l.toolBar, QRect(5, 5, 990, 31));
    // The height left for the map is 550. The lists start 18 lower than the map, at 56, and are 18
    // shorter, so all three end at 588.
    const int h = 700 - 16 - 17 - 117;
    // The model list ends at 5 + 150 = 155 and the map starts at 162; the map ends at 162 + 676 =
    // 838 and the layers start at 845. The two gaps of 7 are where the splitters lie.
    EXPECT_EQ(l.map, QRect(162, 38, 1000 - 150 - 162 - 12, h));
    EXPECT_EQ(l.models, QRect(5, 56, 150, h - 18));
    EXPECT_EQ(l.layers, QRect(845, 56, 150, h - 18));
    EXPECT_EQ(l.libraryCaption, QRect(5, h + 43, 990, 16));
    EXPECT_EQ(l.library, QRect(5, h + 61, 990, 87));

    // Without the lists and the library the map takes the full width between the margins of 5.
    in.mainWindow = false;
    in.layersShown = in.libraryShown = false;
    l = RecalcLayout(in);
    EXPECT_EQ(l.map, QRect(5, 38, 990, 655));
    EXPECT_TRUE(l.models.isNull());

    // 157 lies in the left gap, 155 to 162, and 840 in the right one, 838 to 845. At y 20 the
    // pointer is above the map's top edge of 38, so there is no bar to grab.
    EXPECT_EQ(SplitterBarAt(157, 100, 1000, 700, 150, 150, true), SPLITTER_LEFT);
    EXPECT_EQ(SplitterBarAt(157, 100, 1000, 700, 150, 150, false), SPLITTER_NONE);
    EXPECT_EQ(SplitterBarAt(840, 100, 1000, 700, 150, 150, true), SPLITTER_RIGHT);
    EXPECT_EQ(SplitterBarAt(157, 20, 1000, 700, 150, 150, true), SPLITTER_NONE);

    // Map width W - layers - models must stay above 200; widths at least 18.
    int left = 150, right = 150;
    // The drag adds 499 to 150, which makes 649 and leaves the map 1000 - 150 - 649 = 201. One
    // more pixel would leave exactly 200, so the next call is refused and the width stays.
    EXPECT_TRUE(MoveSplitter(SPLITTER_LEFT, 100, 599, 1000, left, right));
    EXPECT_EQ(left, 649);
    EXPECT_FALSE(MoveSplitter(SPLITTER_LEFT, 100, 101, 1000, left, right));
    EXPECT_EQ(left, 649);
    EXPECT_FALSE(MoveSplitter(SPLITTER_LEFT, 100, -600, 1000, left, right)); // below 18
    left = 150;
    // The right bar works the other way round: moving it 100 to the right narrows the layer list
    // from 150 to 50. A further 33 would give 17, one below the limit.
    EXPECT_TRUE(MoveSplitter(SPLITTER_RIGHT, 500, 600, 1000, left, right));
    EXPECT_EQ(right, 50);
    EXPECT_FALSE(MoveSplitter(SPLITTER_RIGHT, 500, 533, 1000, left, right));
    // The minimum width is the two lists plus the 200 kept for the map.
    EXPECT_EQ(ModelerMinimumSize(150, 150), QSize(500, 300));
}

TEST(ModelerCommandsTest, ButtonsByModeSelectionAndPendingKind)
{
    ModelerCommandInput in;
    in.mode = 2; // pan
    auto b = ModelerButtonStates(in);
    // In pan mode the whole run of buttons from 519 to 533 is hidden, not just disabled.
    for (int id = 519; id <= 533; ++id)
        EXPECT_TRUE(b[id].hidden) << id;
    EXPECT_TRUE(b[518].checked);
    EXPECT_FALSE(b[516].checked);
    EXPECT_FALSE(b[559].enabled); // no layer list

    // The same input is changed from step to step, so fields set earlier, such as layersShown,
    // still hold in the later checks.
    in.mode = 1;
    in.subMode = 2;
    in.layersShown = true;
    in.selectedLayerRemovable = true;
    b = ModelerButtonStates(in);
    EXPECT_TRUE(b[517].checked);
    EXPECT_FALSE(b[531].hidden);
    EXPECT_TRUE(b[533].checked);
    EXPECT_FALSE(b[532].checked);
    EXPECT_TRUE(b[541].checked);
    EXPECT_TRUE(b[560].enabled);

    in.mode = 0;
    in.hasSelection = true;
    in.singleSelection = true;
    // A background node can be selected, but 521 and 525 stay off for it while 520 and 524 remain
    // usable.
    in.backgroundSelected = true;
    in.nodeSelected = true;
    b = ModelerButtonStates(in);
    EXPECT_TRUE(b[516].checked);
    EXPECT_TRUE(b[520].enabled);
    EXPECT_FALSE(b[521].enabled); // a background node has no properties here
    EXPECT_FALSE(b[525].enabled);
    EXPECT_TRUE(b[524].enabled);
    EXPECT_TRUE(b[531].hidden);

    // While the generator runs, 2, the button with the tool tip for closing the window, is the
    // only one left enabled. Zeros in the id list are passed over, as they are no command.
    in.generatorActive = true;
    b = ModelerButtonStates(in);
    for (int id : ModelerToolBarIds()) {
        if (id != 0)
            EXPECT_EQ(b[id].enabled, id == 2) << id;
    }
}

TEST(ModelerCommandsTest, ModelItemsBySelection)
{
    struct Case {
        int selected, open, second;
        bool mainWindow;
        QList<int> greyed;
    };
    // The greyed list names the items that must be off; the others must be on. With nothing
    // selected all five are off. The open model 5 cannot be opened or sent to the second window,
    // and in the main window model 7 loses everything but 33315 because the second window holds
    // it.
    const QList<Case> cases = {
        {0, 5, 0, true, {33170, 33315, 33172, 33177, 33176}},
        {5, 5, 0, true, {33170, 33315}},
        {7, 5, 7, true, {33170, 33172, 33177, 33176}},
        {7, 5, 7, false, {}},
        {8, 5, 7, true, {}},
    };
    for (const Case &c : cases) {
        ModelerCommandInput in;
        in.selectedModel = c.selected;
        in.openModel = c.open;
        in.secondWindowModel = c.second;
        in.mainWindow = c.mainWindow;
        const auto s = ModelerMenuStates(in);
        for (int id : {33170, 33315, 33172, 33177, 33176})
            EXPECT_EQ(s.value(id).enabled, !c.greyed.contains(id)) << c.selected << " " << id;
    }
}

TEST(ModelerCommandsTest, ToolTipsTakeTheTextAfterTheLineBreak)
{
    // The text before the line break is dropped and the rest trimmed; a string without a break is
    // used whole.
    UseUiStrings({{520, QStringLiteral("Delete\n  Delete the selection  ")},
                  {538, QStringLiteral("Actual size")},
                  {8, QStringLiteral("Close\nClose the window")},
                  {100540, QStringLiteral("New layer")},
                  {536, QStringLiteral("x\n") + QString(100, QLatin1Char('a'))}});
    EXPECT_EQ(ModelerToolTip(520), "Delete the selection");
    EXPECT_EQ(ModelerToolTip(538), "Actual size");
    // Some buttons take their text from another string id: button 2 from string 8 and button 559
    // from string 100540.
    EXPECT_EQ(ModelerToolTip(2), "Close the window");
    EXPECT_EQ(ModelerToolTip(559), "New layer");
    // The hundred letters after the break are cut to 79 characters.
    EXPECT_EQ(ModelerToolTip(536).size(), 79);
}

// -- nodes for objects --

class ObjectNodeTest : public ::testing::Test
{
protected:
    // Leaves one new, empty model open, so that nodes can be added to the map and saved at once.
    void SetUp() override
    {
        UseModelerStrings();
        ASSERT_TRUE(engine.OpenDatabase(dir.filePath("project.tl3")));
        store.SetEngine(&engine);
        owner.libraryPath = dir.filePath("TALGraph.tgb");
        map.Attach(&store, &owner);
        ASSERT_GT(map.NewModel(0), 0);
    }
    // Writes one object row and returns its key, which nodes use as their object id. A typeField
    // of 0 writes no type. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    int NewRow(int topic, int nameField, const QString &name, int typeField = 0, int type = 0)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(topic, row, 0));
        const int key = row.GetKey();
        row.SetText(nameField, name);
        if (typeField)
            row.SetInt(typeField, type);
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    }
    // The reference points into m_nodes, so fetch it again after a node is added; the id must
    // belong to a node on the map.
    const MapNode &Node(int id) { return map.m_nodes[map.FindNode(id)]; }

    QTemporaryDir dir;
    CDataEngine engine;
    CTopicStore store;
    FakeCanvasOwner owner;
    CModelerCanvasState map;
};

TEST_F(ObjectNodeTest, ShapesAndColoursByKind)
{
    struct Case {
        int topic, style, shape;
        std::uint32_t border, fill;
    };
    // What the style means depends on the topic: a shape for free nodes, a colour for codes. Code
    // style 2 gives 0xFF000080 from a fixed set, while 12 is read as a colour with red in the low
    // byte: 0x0C becomes 0xFF0C0000. In the same way 0x00336699 becomes 0xFF996633.
    const QList<Case> cases = {
        {0, 1, SHAPE_ELLIPSE, 0xFF008000, 0xFFFFFF00},
        {0, 2, SHAPE_RECTANGLE, 0xFF008000, 0xFFFFFF00},
        {0, 3, SHAPE_ROUNDED, 0xFF008000, 0xFFFFFF00},
        {0, 4, SHAPE_ELLIPSE, 0xFF0000C4, 0xFFC4C4FF},
        {TOPIC_TEXTGROUPS, 0, SHAPE_TEXTGROUP, 0xFF008080, 0xFFFFFFFF},
        {TOPIC_TEXTSETS, 0, SHAPE_TEXTSET, 0xFF008080, 0xFFFFFFFF},
        {TOPIC_TEXTS, 0, SHAPE_TEXT, 0xFF008000, 0xFFFFFFFF},
        {TOPIC_CODEWORDS, 2, SHAPE_CODE, 0xFF000080, 0xFFFFFFFF},
        {TOPIC_CODINGS, 12, SHAPE_CODING, 0xFF0C0000, 0xFFFFFFFF}, // a COLORREF
        {TOPIC_CODEWORDS, 0x00336699, SHAPE_CODE, 0xFF996633, 0xFFFFFFFF},
        {TOPIC_MEMOS, 0, SHAPE_MEMO, 0xFF808000, 0xFFFFFF00},
        {TOPIC_MEMOS, 2, SHAPE_MEMO_QUESTION, 0xFF808000, 0xFFFFFF00},
        {TOPIC_MEMOS, 8, SHAPE_MEMO, 0xFF808000, 0xFF0000FF},
        {99, 0, SHAPE_ELLIPSE, 0xFF000000, 0xFFFFFFFF},
    };
    int objectId = 1;
    for (const Case &c : cases) {
        // Each object gets a number of its own; with a repeated topic and number the call would
        // return the earlier node instead of making one with the style under test.
        const int id = map.AddObjectNode(c.topic, c.topic ? objectId++ : 0, "n", c.style, false, 0,
                                         false, QString(), nullptr);
        const MapNode &n = Node(id);
        EXPECT_EQ(n.m_nShape, c.shape) << c.topic << "/" << c.style;
        EXPECT_EQ(n.m_crBorder, c.border) << c.topic << "/" << c.style;
        EXPECT_EQ(n.m_crFill, c.fill) << c.topic << "/" << c.style;
    }
    UseUiStrings({{1042, QStringLiteral("Text")}});
    const MapNode &text = Node(map.AddFreeNode(0));
    // Kind 0 is text alone, so the symbol is off and the text is string 1042.
    EXPECT_FALSE(text.m_bShowSymbol);
    EXPECT_EQ(text.m_strText, "Text");
}

TEST_F(ObjectNodeTest, ReusePlacementLinksAndBackground)
{
    // Cascade from the top left of the view (+10), to each node's corner.
    const int a = map.AddObjectNode(TOPIC_CODEWORDS, 1, "a", 0, false, 0, false, QString(), nullptr);
    const int b = map.AddObjectNode(TOPIC_CODEWORDS, 2, "b", 0, false, 0, false, QString(), nullptr);
    const PointF corner = map.DeviceToModel(0, 0);
    EXPECT_FLOAT_EQ(Node(a).m_x, corner.x + 10);
    // The first node stands 10 from the corner and the second 30 further on, in x and in y.
    EXPECT_FLOAT_EQ(Node(b).m_x, corner.x + 40);
    EXPECT_FLOAT_EQ(Node(b).m_y, corner.y + 40);
    const int lastId = map.m_nLastNodeId;
    // An object on the map is reused; with "place below" the anchor passes on.
    EXPECT_EQ(map.AddObjectNode(TOPIC_CODEWORDS, 1, "a", 0, false, 0, false, QString(), nullptr), a);
    // The returned id is the anchor for the next object of a drop. Returning a here would make the
    // following node jump under the reused one instead of under b.
    EXPECT_EQ(map.AddObjectNode(TOPIC_CODEWORDS, 1, "a", 0, true, b, false, QString(), nullptr), b);
    EXPECT_EQ(map.m_nodes.size(), 2);
    // Reuse draws no number from the node counter either.
    EXPECT_EQ(map.m_nLastNodeId, lastId);

    // Link targets: ".KML" in any case is a geo link.
    const int geo = map.AddObjectNode(0, 0, "g", 1, false, 0, false, "/x/Places.KML", nullptr);
    EXPECT_EQ(Node(geo).m_strGeoLink, "/x/Places.KML");
    EXPECT_TRUE(Node(geo).m_strLinkFile.isEmpty());
    const int file = map.AddObjectNode(0, 0, "f", 1, false, 0, false, "/x/a.pdf", nullptr);
    // A target is stored either as a geo link or as a linked file; other extensions end up here.
    EXPECT_EQ(Node(file).m_strLinkFile, "/x/a.pdf");

    // The current layer, and the grid.
    map.m_nCurrentLayerId = map.AddLayer();
    map.m_bGridOn = true;
    const int snapped = map.AddFreeNode(1);
    EXPECT_EQ(Node(snapped).m_nLayerId, map.m_nCurrentLayerId);
    // The grid step is 15, so a snapped x leaves no remainder.
    EXPECT_EQ(std::fmod(Node(snapped).m_x, 15.0f), 0.0f);

    // A background node needs a picture; a second one is refused.
    const int count = map.m_nodes.size();
    EXPECT_EQ(map.AddObjectNode(0, 0, "", 1, false, 0, true, QString(), nullptr), 0);
    EXPECT_EQ(map.m_nodes.size(), count);
    // The background node is put in by hand, since the test has no picture to make one from.
    map.m_nodes.prepend(MapNode());
    map.m_nodes.first().m_bBackground = true;
    map.m_nodes.first().m_nId = map.NextNodeId();
    EXPECT_EQ(map.AddObjectNode(0, 0, "", 1, false, 0, true, QString(), nullptr), 0);
}

// A model file carries the object numbers of the project it was exported
// from. Read into another project, a node keeps its object only where the
// object of that number here carries the node's text; the others become
// free nodes (no click leads to the object holding their number here), the
// import says how many, and the model is stored so.
TEST_F(ObjectNodeTest, AModelFileReadIntoAnotherProjectKeepsOnlyTheSameObjects)
{
    CDataEngine engineB;
    CTopicStore storeB;
    ASSERT_TRUE(engineB.OpenDatabase(dir.filePath("b.tl3")));
    storeB.SetEngine(&engineB);
    // Both projects are prepared in the same way and get their rows in the same order; the test
    // depends on both giving out the same keys.
    for (int topic : STORED_TOPIC_IDS) {
        ASSERT_TRUE(engine.LoadTopic(store.CreateTopic(topic)));
        ASSERT_TRUE(engineB.LoadTopic(storeB.CreateTopic(topic)));
    }
    const int trust = NewRow(TOPIC_CODEWORDS, CodeField::NAME, "Trust");
    const int father = NewRow(TOPIC_CODEWORDS, CodeField::NAME, "father 10");
    const int plan = NewRow(TOPIC_MEMOS, MEMO_FIELD_TITLE, "Plan");
    map.AddObjectNode(TOPIC_CODEWORDS, trust, "Trust", 0, false, 0, false, QString(), nullptr);
    map.AddObjectNode(TOPIC_CODEWORDS, father, "father 10", 0, false, 0, false, QString(), nullptr);
    map.AddObjectNode(TOPIC_MEMOS, plan, "Plan", 0, false, 0, false, QString(), nullptr);
    // The free node has no object to lose, so it must come through unchanged and stay out of the
    // count in the message.
    map.AddFreeNode(2);
    const QString path = dir.filePath("a.mod");
    ASSERT_TRUE(map.ExportModelFileTo(path));

    // Project B: the same code "Trust" under the same number, another code
    // under the number of "father 10", no memo.
    auto newCode = [&storeB](const QString &name) {
        // The same steps as NewRow, but on the store of project B.
        RowCursor row;
        EXPECT_TRUE(storeB.NewRow(TOPIC_CODEWORDS, row, 0));
        const int key = row.GetKey();
        row.SetText(CodeField::NAME, name);
        EXPECT_TRUE(row.WriteRow(false, false));
        return key;
    };
    // Equal keys are what the case rests on: "Trust" agrees in number and text, while the number
    // of "father 10" belongs here to "fear 10".
    ASSERT_EQ(newCode("Trust"), trust);
    ASSERT_EQ(newCode("fear 10"), father);
    ASSERT_EQ(map.m_nodes.size(), 4);
    // Project B has its own owner, so its message is not mixed with those of the first project.
    FakeCanvasOwner ownerB;
    CModelerCanvasState mapB;
    mapB.Attach(&storeB, &ownerB);
    ASSERT_GT(mapB.NewModel(0), 0);
    QString name;
    const int imported = mapB.ImportModelFileFrom(path, name);
    ASSERT_GT(imported, 0);

    struct Seen {
        QString text;
        int topic, id;
        bool operator==(const Seen &) const = default;
    };
    auto nodes = [](const CModelerCanvasState &canvas) {
        QList<Seen> seen;
        for (const MapNode &node : canvas.m_nodes)
            seen.append({node.m_strText, node.m_nObjectTopic, node.m_nObjectId});
        return seen;
    };
    // The list follows the order of the file. The code whose number has another text and the memo
    // without a row keep their text but lose topic and id, which makes the 2 in the message.
    const QList<Seen> expected{{"Trust", TOPIC_CODEWORDS, trust},
                               {"father 10", 0, 0},
                               {"Plan", 0, 0},
                               {map.m_nodes[3].m_strText, 0, 0}};
    EXPECT_EQ(nodes(mapB), expected);
    EXPECT_EQ(ownerB.told, QStringList{"Nodes made free: 2."});
    // A click on the node of "father 10" leads nowhere in B.
    mapB.m_bSync = true;
    // ClickTarget takes the position in m_nodes and not the node id: 1 is "father 10" and 0 is
    // "Trust". The second check shows that clicks do lead to an object where one was kept.
    CCanvasController controller(mapB);
    EXPECT_EQ(controller.ClickTarget(1).kind, NodeTarget::NONE);
    EXPECT_EQ(controller.ClickTarget(0).kind, NodeTarget::OBJECT);
    // Stored as shown.
    CModelerCanvasState again;
    // A fresh state reads the row, which proves that the freed nodes were stored and not only
    // changed on the canvas.
    again.Attach(&storeB, &ownerB);
    ASSERT_TRUE(again.LoadModel(imported));
    EXPECT_EQ(nodes(again), expected);

    // Read back into its own project, every node keeps its object, silently.
    owner.told.clear();
    ASSERT_GT(map.ImportModelFileFrom(path, name), 0);
    // The same file as before: here the texts match the rows, so even "father 10" keeps its
    // number.
    EXPECT_EQ(map.m_nodes[1].m_nObjectId, father);
    EXPECT_EQ(map.m_nodes[2].m_nObjectTopic, TOPIC_MEMOS);
    EXPECT_TRUE(owner.told.isEmpty());
}

TEST_F(ObjectNodeTest, LibraryNodesStandInOneRow)
{
    CModelerCanvasState library;
    library.m_bLibrary = true;
    // Adding library nodes works with neither a store nor an owner attached.
    library.Attach(nullptr, nullptr);
    const int a = library.AddFreeNode(1);
    const int b = library.AddFreeNode(2);
    EXPECT_FLOAT_EQ(library.m_nodes[library.FindNode(a)].m_x, 4);
    EXPECT_FLOAT_EQ(library.m_nodes[library.FindNode(a)].m_w, 60);
    EXPECT_FLOAT_EQ(library.m_nodes[library.FindNode(a)].m_fBorderWidth, 6);
    // The first node runs from 4 to 64 and the next follows after a gap of 5, at 69.
    EXPECT_FLOAT_EQ(library.m_nodes[library.FindNode(b)].m_x, 69);
    // Nothing is dropped on the library.
    EXPECT_FALSE(library.DropObjects(TOPIC_CODEWORDS, 1, {}, QPoint(10, 10)));
}

TEST_F(ObjectNodeTest, DropsOfMissingObjectsAndEmptyPayloadsAddNothing)
{
    // Rows that cannot be read (deleted meanwhile) are skipped; the drop is taken.
    EXPECT_TRUE(map.DropObjects(TOPIC_TEXTS, 99998, {99998, 99999}, QPoint(200, 100)));
    // The result tells whether the drop was taken, not whether a node came of it: unreadable rows
    // still count as a valid drop, while topic 0 or object 0 below is refused.
    EXPECT_TRUE(map.m_nodes.isEmpty());
    EXPECT_FALSE(map.DropObjects(0, 5, {}, QPoint(10, 10)));
    EXPECT_FALSE(map.DropObjects(TOPIC_CODEWORDS, 0, {}, QPoint(10, 10)));
    // Free nodes "placed below" without an anchor are centred on the point.
    map.m_ptLast = QPoint(200, 100);
    const int id = map.AddObjectNode(0, 0, "x", 1, true, 0, false, QString(), nullptr);
    const PointF p = map.DeviceToModel(200, 100);
    // A new symbol is 30 wide and high, so centring moves its corner back by 15.
    EXPECT_FLOAT_EQ(Node(id).m_x, p.x - 15);
    EXPECT_FLOAT_EQ(Node(id).m_y, p.y - 15);
    // Under an anchor: same x, below its bounds.
    const int below = map.AddObjectNode(TOPIC_CODEWORDS, 7, "c", 0, true, id, false, QString(), nullptr);
    EXPECT_FLOAT_EQ(Node(below).m_x, Node(id).m_x);
    EXPECT_GT(Node(below).m_y, Node(id).m_y);
}

// -- the window --

class ModelerWindowTest : public ObjectNodeTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it opens the store that the next steps use.
        ObjectNodeTest::SetUp();
        profile.SetPath(dir.filePath("talver.ini"));
        // The base fixture has already made a model; its row is removed so that the window meets a
        // project without models.
        store.DeleteModel(map.m_model.m_id);
    }
    // Opens a dialog that can run unattended: messages are collected in told and every question is
    // answered with yes. Deletion on close is switched off because the caller owns the pointer,
    // and a dialog that deleted itself would be freed twice. The second argument is where a second
    // window is noted.
    CModelerDlg *Open(QPointer<QWidget> *second = nullptr)
    {
        auto *dlg = new CModelerDlg(nullptr, &store, &profile, second, true, 0);
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        dlg->m_tell = [this](const QString &text) { told << text; };
        dlg->m_ask = [](const QString &) { return true; };
        dlg->Map()->m_tell = dlg->m_tell;
        dlg->show();
        return dlg;
    }
    void Select(CModelerDlg *dlg, int row)
    {
        // The old selection is cleared first, so the command that follows acts on exactly one
        // model.
        dlg->ModelList()->clearSelection();
        dlg->ModelList()->item(row)->setSelected(true);
    }
    // Asks the store and not the list widget, so that the two can be checked against each other.
    QList<int> Ids()
    {
        QList<int> ids;
        QStringList names;
        store.ListModels(ids, names);
        return ids;
    }

    CProfile profile;
    QStringList told;
};

TEST_F(ModelerWindowTest, ModelsAreMadeOpenedCopiedAndDeleted)
{
    std::unique_ptr<CModelerDlg> dlg(Open());
    // A project without models gets one empty model.
    ASSERT_EQ(Ids().size(), 1);
    ASSERT_EQ(dlg->ModelList()->count(), 1);
    const int first = Ids().first();
    EXPECT_EQ(dlg->OpenModelId(), first);
    EXPECT_TRUE(dlg->windowTitle().endsWith(" - New model"));

    // The node marks the first model, so that it can be recognised when it is opened again.
    dlg->AddObjectNode(TOPIC_CODEWORDS, 1, "Trust", 0, false, nullptr);
    // Seven commands, the plain one and 6001 to 6006, bring the list from one model to 8.
    for (int kind = 0; kind <= 6; ++kind)
        dlg->RunCommand(kind == 0 ? MCMD_NEW_MODEL : 6000 + kind);
    EXPECT_EQ(dlg->ModelList()->count(), 8);
    EXPECT_EQ(Ids().size(), 8);
    // The first model was stored before the next one was made.
    Select(dlg.get(), 0);
    dlg->RunCommand(MCMD_OPEN_MODEL);
    EXPECT_EQ(dlg->OpenModelId(), first);
    EXPECT_EQ(dlg->Map()->State().m_nodes.size(), 1);

    // Rename: an empty name keeps the old one.
    QListWidgetItem *item = dlg->ModelList()->item(0);
    dlg->RunCommand(MCMD_RENAME_MODEL);
    // The command opens the item for editing, and setting its text stands for the end of the edit.
    // Blanks count as an empty name, so the old text returns.
    item->setText("  ");
    EXPECT_EQ(item->text(), "New model");
    dlg->RunCommand(MCMD_RENAME_MODEL);
    item->setText("Trust map");
    EXPECT_EQ(dlg->Map()->State().m_model.m_name, "Trust map");
    EXPECT_TRUE(dlg->windowTitle().endsWith(" - Trust map"));

    dlg->RunCommand(MCMD_COPY_MODEL);
    EXPECT_EQ(dlg->ModelList()->count(), 9);
    EXPECT_EQ(Ids().size(), 9);

    // Deleting every model leaves one new empty model.
    while (dlg->ModelList()->count() > 0 && Ids().size() > 1) {
        // Row 0 is always the one deleted, because the rows below move up after each deletion.
        Select(dlg.get(), 0);
        dlg->RunCommand(MCMD_DELETE_MODEL);
    }
    Select(dlg.get(), 0);
    const int last = Ids().first();
    dlg->RunCommand(MCMD_DELETE_MODEL);
    ASSERT_EQ(Ids().size(), 1);
    // A different id shows that the last row really went and a new one was made, rather than the
    // old model being emptied.
    EXPECT_NE(Ids().first(), last);
    EXPECT_EQ(dlg->OpenModelId(), Ids().first());
    EXPECT_EQ(dlg->ModelList()->count(), 1);
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
}

TEST_F(ModelerWindowTest, ExportImportAndClosingStoresTheModel)
{
    std::unique_ptr<CModelerDlg> dlg(Open());
    dlg->AddObjectNode(TOPIC_MEMOS, 3, "Memo", 2, false, nullptr);
    const QString path = dir.filePath("plan.mod");
    // The two hooks answer instead of the file dialogs and name the same path, so the import reads
    // what the export has just written.
    dlg->Map()->m_chooseSaveFile = [path](const char *, const QString &, const QString &, QString *) { return path; };
    dlg->Map()->m_chooseOpenFile = [path](const char *, const QString &, const QString &) { return path; };
    dlg->RunCommand(MCMD_EXPORT_MODEL);
    dlg->RunCommand(MCMD_IMPORT_MODEL);
    ASSERT_EQ(Ids().size(), 2);
    // The import adds its row at the end and opens it at once.
    EXPECT_EQ(dlg->OpenModelId(), Ids().last());
    EXPECT_EQ(dlg->Map()->State().m_nodes.size(), 1);

    // A foreign file: a message, no model.
    QFile junk(path);
    // Opening for writing empties the exported file, so the same import command now meets foreign
    // bytes.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a model");
    junk.close();
    dlg->RunCommand(MCMD_IMPORT_MODEL);
    EXPECT_EQ(Ids().size(), 2);

    // Layers, settings and the model are kept when the window closes.
    dlg->RunCommand(MCMD_LAYERS);
    dlg->RunCommand(MCMD_NEW_LAYER);
    EXPECT_EQ(dlg->LayerList()->count(), 2);
    // The imported model is still the open one, so this is its second node; nothing but closing
    // stores it.
    dlg->AddObjectNode(TOPIC_MEMOS, 4, "Second", 0, false, nullptr);
    dlg->close();
    EXPECT_EQ(profile.GetInt("Modeler", "Layers", 0), 1);
    dlg.reset();
    std::unique_ptr<CModelerDlg> again(Open());
    // Row 1 is the imported model; the layers and nodes counted below come from its row.
    Select(again.get(), 1);
    again->RunCommand(MCMD_OPEN_MODEL);
    EXPECT_EQ(again->Map()->State().m_nodes.size(), 2);
    EXPECT_EQ(again->Map()->State().m_layers.size(), 2);
    EXPECT_EQ(again->LayerList()->count(), 2);
    EXPECT_TRUE(again->LayersShown());
}

TEST_F(ModelerWindowTest, ADamagedModelRowIsShownAsFarAsItReadsAndKeptUntilStored)
{
    // A model of three nodes whose stored block lost its tail.
    for (int memo = 1; memo <= 3; ++memo)
        map.AddObjectNode(TOPIC_MEMOS, memo, QStringLiteral("Memo %1").arg(memo), 0, false, 0, false, QString(),
                          nullptr);
    // The fixture deleted the row of this model, but the map still holds the model, and saving
    // makes a readable row of it again. The id is taken from the map after the save.
    ASSERT_TRUE(map.SaveModel());
    ModelRecord record;
    record.m_id = map.m_model.m_id;
    ASSERT_TRUE(store.LoadModel(record));
    // A third of the block is cut off and written through the store directly, since a save from
    // the canvas would build a whole block again.
    record.m_data = record.m_data.left(record.m_data.size() * 2 / 3);
    const QByteArray damaged = record.m_data;
    ASSERT_TRUE(store.SaveModel(record));

    std::unique_ptr<CModelerDlg> dlg(Open());
    EXPECT_EQ(dlg->OpenModelId(), record.m_id);
    // Unlike a cut model file, which is refused, a cut row opens without a message.
    EXPECT_TRUE(told.isEmpty());
    const int read = int(dlg->Map()->State().m_nodes.size());
    // How many nodes survive depends on where the cut falls in the records, so the test accepts a
    // range and remembers the number.
    EXPECT_GE(read, 1);
    EXPECT_LE(read, 3);
    ModelRecord stored;
    stored.m_id = record.m_id;
    ASSERT_TRUE(store.LoadModel(stored));
    // Opening only reads: the damaged bytes must still be in the row until something is stored.
    EXPECT_EQ(QByteArray(stored.m_data), damaged);
    // Closing stores what was read, whole again.
    dlg->close();
    CModelerCanvasState again;
    again.Attach(&store, &owner);
    ASSERT_TRUE(again.LoadModel(record.m_id));
    // The row now holds a block built from the nodes that could be read, so the count is the same
    // as before.
    EXPECT_EQ(int(again.m_nodes.size()), read);
}

TEST_F(ModelerWindowTest, NodesPassBetweenTheMapAndTheLibrary)
{
    const QString savedDataDir = g_dataDir;
    // The library file goes to the folder named by this global. It is pointed at the temporary
    // one, with a closing slash, and the old value is put back at the end for the tests that
    // follow.
    g_dataDir = dir.path() + QLatin1Char('/');
    {
        std::unique_ptr<CModelerDlg> dlg(Open());
        CModelerCanvasState &mapState = dlg->Map()->State();
        CModelerCanvasState &library = dlg->Library()->State();
        const int id = mapState.AddFreeNode(2);
        mapState.m_nodes[mapState.FindNode(id)].m_strText = QStringLiteral("Frame");
        // SendNodeToWindow takes a position in m_nodes, which is why the id goes through FindNode
        // first. The flag is true from the map to the library and false on the way back.
        dlg->Map()->SendNodeToWindow(mapState.FindNode(id), true);
        ASSERT_EQ(library.m_nodes.size(), 1);
        EXPECT_EQ(library.m_nodes[0].m_nShape, SHAPE_RECTANGLE);
        // The node is copied, not moved: the map still has its own.
        EXPECT_EQ(mapState.m_nodes.size(), 1);
        // A library node clicked comes back to the map as a free node.
        dlg->Library()->SendNodeToWindow(0, false);
        ASSERT_EQ(mapState.m_nodes.size(), 2);
        EXPECT_EQ(mapState.m_nodes[1].m_nShape, SHAPE_RECTANGLE);
        EXPECT_EQ(mapState.m_nodes[1].m_nObjectTopic, 0);
        // The returned node gets a number of its own; sharing the id of the first would make links
        // ambiguous.
        EXPECT_NE(mapState.m_nodes[1].m_nId, id);
        dlg->Library()->SendNodeToWindow(5, false); // no such node: nothing
        EXPECT_EQ(mapState.m_nodes.size(), 2);
        dlg->close();
    }
    // The library is kept in its file.
    std::unique_ptr<CModelerDlg> again(Open());
    EXPECT_EQ(again->Library()->State().m_nodes.size(), 1);
    again->close();
    // Restored only after the close, because closing writes the library and must still find the
    // temporary folder.
    g_dataDir = savedDataDir;
}

TEST_F(ModelerWindowTest, LayerListAndTheSecondWindow)
{
    QPointer<QWidget> second;
    std::unique_ptr<CModelerDlg> dlg(Open(&second));
    dlg->RunCommand(MCMD_LAYERS);
    dlg->RunCommand(MCMD_NEW_LAYER);
    QListWidget *layers = dlg->LayerList();
    ASSERT_EQ(layers->count(), 2);
    // Each row carries the id of its layer as item data; position and id need not agree.
    const int layerId = layers->item(1)->data(Qt::UserRole).toInt();
    EXPECT_EQ(dlg->Map()->State().m_nCurrentLayerId, layerId);
    // The base layer keeps its name; the others take the edit.
    layers->item(0)->setText("Other");
    // The edit is undone in the list itself and not merely ignored in the model.
    EXPECT_EQ(layers->item(0)->text(), "Base");
    layers->item(1)->setText("Mine");
    EXPECT_EQ(dlg->Map()->State().m_layers[1].m_strName, "Mine");
    // The check box of a row switches the visibility of its layer.
    layers->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dlg->Map()->State().m_layers[1].m_bVisible);
    dlg->RunCommand(MCMD_DELETE_LAYER);
    // The new layer was still the selected one, so it is the one deleted and the base layer
    // remains.
    EXPECT_EQ(layers->count(), 1);
    EXPECT_EQ(dlg->Map()->State().m_layers.size(), 1);

    // 33315 on the open model does nothing; on another it makes the window.
    dlg->RunCommand(MCMD_NEW_MODEL);
    // The model just made is open and stands in row 1, so the command has nothing to do here.
    Select(dlg.get(), 1);
    dlg->RunCommand(MCMD_SECOND_WINDOW);
    EXPECT_TRUE(second.isNull());
    Select(dlg.get(), 0);
    dlg->RunCommand(MCMD_SECOND_WINDOW);
    auto *two = qobject_cast<CModelerDlg *>(second.data());
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->IsMainWindow());
    // The second window opens the model selected in the first one's list, row 0, and hides its own
    // list.
    EXPECT_EQ(two->OpenModelId(), dlg->ModelList()->item(0)->data(Qt::UserRole).toInt());
    EXPECT_TRUE(two->ModelList()->isHidden());
    // Its model is greyed in the first window's model items.
    const auto states = dlg->MenuStates();
    EXPECT_FALSE(states.value(MCMD_DELETE_MODEL).enabled);
    EXPECT_FALSE(states.value(MCMD_RENAME_MODEL).enabled);
    // A model the second window imports shows in the first window's list.
    const QString path = dir.filePath("shared.mod");
    two->Map()->m_chooseSaveFile = [path](const char *, const QString &, const QString &, QString *) { return path; };
    two->Map()->m_chooseOpenFile = [path](const char *, const QString &, const QString &) { return path; };
    two->RunCommand(MCMD_EXPORT_MODEL);
    two->RunCommand(MCMD_IMPORT_MODEL);
    // The first window had two models; its list has to grow although the import ran in the other
    // window.
    EXPECT_EQ(dlg->ModelList()->count(), 3);
    EXPECT_EQ(dlg->ModelList()->item(2)->data(Qt::UserRole).toInt(), two->OpenModelId());
    two->close();
    // This window was not made by Open and no smart pointer holds it, so the test frees it before
    // the store and the profile go.
    delete two;
    EXPECT_EQ(profile.HasKey("Modeler2", "WindowPos"), true);
    // Each window keeps its place under a section of its own. The first is still open and has
    // written nothing, so a position here would mean that the second used the wrong section.
    EXPECT_EQ(profile.HasKey("Modeler", "WindowPos"), false);
}

// A layer is named in the list by its id: after a layer was deleted, and in
// a model read back with a gap in its layer ids, New layer lists the new
// layer once, under its own name, as the current layer.
TEST_F(ModelerWindowTest, NewLayerListsTheNewLayerAfterADeletionAndAfterAReopen)
{
    using Items = QList<std::pair<int, QString>>;
    // What the list widget shows, as pairs of layer id and text in row order.
    auto listed = [](CModelerDlg *dlg) {
        Items items;
        for (int i = 0; i < dlg->LayerList()->count(); ++i) {
            const QListWidgetItem *item = dlg->LayerList()->item(i);
            items.append({item->data(Qt::UserRole).toInt(), item->text()});
        }
        return items;
    };
    // What the canvas state holds, in the same form, so that both can be compared with one
    // expected list.
    auto held = [](CModelerDlg *dlg) {
        Items items;
        for (const MapLayer &layer : dlg->Map()->State().m_layers)
            items.append({layer.m_nId, layer.m_strName});
        return items;
    };
    // Gives the id of the selected layer, or -1 when none or more than one is selected, which
    // matches no layer in these tests.
    auto selected = [](CModelerDlg *dlg) {
        const QList<QListWidgetItem *> items = dlg->LayerList()->selectedItems();
        return items.size() == 1 ? items.first()->data(Qt::UserRole).toInt() : -1;
    };
    {
        std::unique_ptr<CModelerDlg> dlg(Open());
        dlg->RunCommand(MCMD_LAYERS);
        dlg->RunCommand(MCMD_NEW_LAYER);
        dlg->RunCommand(MCMD_NEW_LAYER);
        ASSERT_EQ(selected(dlg.get()), 2);
        dlg->RunCommand(MCMD_DELETE_LAYER);
        dlg->RunCommand(MCMD_NEW_LAYER);
        // Layers 1 and 2 are added, 2 is deleted, and the next one gets 3. The name follows the
        // id, so it is "Layer 3" although it stands in the third row, at index 2.
        const Items expected{{0, "Base"}, {1, "Layer 1"}, {3, "Layer 3"}};
        EXPECT_EQ(listed(dlg.get()), expected);
        EXPECT_EQ(held(dlg.get()), expected);
        EXPECT_EQ(selected(dlg.get()), 3);
        EXPECT_EQ(dlg->Map()->State().m_nCurrentLayerId, 3);
        dlg->close();
    }
    // Read back: layers 0, 1 and 3, and the next id is 4.
    std::unique_ptr<CModelerDlg> again(Open());
    ASSERT_EQ(held(again.get()), (Items{{0, "Base"}, {1, "Layer 1"}, {3, "Layer 3"}}));
    again->RunCommand(MCMD_NEW_LAYER);
    // Four rows with the highest id 3: the new layer becomes 4. Taking the row count or filling
    // the gap at 2 would give another id or name.
    const Items expected{{0, "Base"}, {1, "Layer 1"}, {3, "Layer 3"}, {4, "Layer 4"}};
    EXPECT_EQ(listed(again.get()), expected);
    EXPECT_EQ(held(again.get()), expected);
    EXPECT_EQ(selected(again.get()), 4);
    EXPECT_EQ(again->Map()->State().m_nCurrentLayerId, 4);
}

// -- the menus as the program shows them --

// The window with the build's language bundle and string database, so that
// the menus are the shipped ones.
class ModelerMenuTest : public ModelerWindowTest
{
protected:
    void SetUp() override
    {
        ModelerWindowTest::SetUp();
        ASSERT_TRUE(QResource::registerResource(Bundle("eng"), QStringLiteral("/lang")));
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        // This replaces the small string table that the base fixture installed, so it has to come
        // after the base SetUp.
        strings.InstallAsUiStringProvider();
        savedProgramDir = g_programDir;
    }
    void TearDown() override
    {
        // An empty table takes the place of the string database, which is destroyed together with
        // the fixture.
        UseUiStrings({});
        QResource::unregisterResource(Bundle("eng"), QStringLiteral("/lang"));
        // The flag, the program folder and the registered bundle are global to the process; left
        // as they are, they would change the tests that run later.
        g_uiFlags[3] = false;
        g_programDir = savedProgramDir;
    }
    static QString Bundle(const char *language)
    {
        return QStringLiteral(TALVER_BIN_DIR "/tl2007%1.rcc").arg(QLatin1String(language));
    }
    static QStringList Texts(const QList<QAction *> &actions)
    {
        QStringList texts;
        for (QAction *action : actions)
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }
    // Every text of the menu and its submenus.
    static QStringList AllTexts(const QList<QAction *> &actions)
    {
        QStringList texts;
        for (QAction *action : actions) {
            if (!action->isSeparator())
                texts << action->text();
            if (action->menu())
                texts << AllTexts(action->menu()->actions());
        }
        return texts;
    }
    // Compares the whole text, ampersand included, and looks only at the given level, not into
    // submenus. It returns null when nothing matches.
    static QAction *Find(const QList<QAction *> &actions, const QString &text)
    {
        for (QAction *action : actions)
            if (action->text() == text)
                return action;
        return nullptr;
    }

    CStringDatabase strings;
    QString savedProgramDir;
};

TEST_F(ModelerMenuTest, MenusAreLocalisedAndTheSecondWindowLacksTheModelListItems)
{
    // Set before the window opens; a later change of the flag needs UpdateCommands before the
    // menus follow it.
    g_uiFlags[3] = true; // the second window is offered
    QPointer<QWidget> second;
    std::unique_ptr<CModelerDlg> dlg(Open(&second));
    dlg->RunCommand(MCMD_NEW_MODEL);
    Select(dlg.get(), 1); // the open model
    const QList<QAction *> bar = dlg->MenuBar()->actions();
    EXPECT_EQ(Texts(bar), (QStringList{"&Model", "&Edit", "&View", "&Help"}));
    // The bar is as tall as its items and the tool bar starts below it.
    EXPECT_EQ(dlg->MenuBar()->height(), dlg->MenuBar()->sizeHint().height());
    EXPECT_GE(dlg->ToolBar()->y(), dlg->MenuBar()->height());
    // Walks the submenus as well: no item may be blank or still show an "@STR" reference in place
    // of its text.
    for (const QString &text : AllTexts(bar)) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith("@STR", Qt::CaseInsensitive)) << text.toStdString();
    }
    const QList<QAction *> model = bar.first()->menu()->actions();
    // The items are addressed by position below, separators counted, and the tail starts at index
    // 8, so at least nine must exist.
    ASSERT_GE(model.size(), 9);
    EXPECT_EQ(model[0]->text(), "&New");
    ASSERT_NE(model[1]->menu(), nullptr);
    EXPECT_EQ(model[1]->text(), "Models");
    EXPECT_EQ(Texts(model[1]->menu()->actions()).size(), 6);
    EXPECT_EQ(model[6]->text(), "Show in second window");
    // The open model is selected: it can be neither opened nor sent away.
    EXPECT_FALSE(model[2]->isEnabled());
    EXPECT_FALSE(model[6]->isEnabled());
    EXPECT_TRUE(model[3]->isEnabled()); // rename
    // Leaves out the first eight actions; what remains, from "&Import..." on, is what the second
    // window must show.
    const QStringList barTexts = Texts(bar), rest = Texts(model.mid(8));
    EXPECT_EQ(rest.first(), "&Import...");

    // The second window keeps the model menu from its ninth item on.
    Select(dlg.get(), 0);
    dlg->RunCommand(MCMD_SECOND_WINDOW);
    auto *two = qobject_cast<CModelerDlg *>(second.data());
    ASSERT_NE(two, nullptr);
    const QList<QAction *> twoModel = two->MenuBar()->actions().first()->menu()->actions();
    EXPECT_EQ(Texts(twoModel), rest);
    EXPECT_EQ(Texts(two->MenuBar()->actions()), barTexts);
    // The first window greys what would touch the second window's model.
    const QList<QAction *> greyed = dlg->MenuBar()->actions().first()->menu()->actions();
    EXPECT_FALSE(Find(greyed, "&Delete")->isEnabled());
    EXPECT_FALSE(Find(greyed, "&Rename")->isEnabled());
    // The menu of the model list is filled separately from the bar, so its order and its greyed
    // items are checked too.
    QMenu listMenu;
    ASSERT_TRUE(dlg->FillModelListMenu(&listMenu));
    EXPECT_EQ(Texts(listMenu.actions()),
              (QStringList{"&Open", "Show in second window", "&New", "&Rename", "Save a &copy", "&Delete",
                           "&Import...", "&Export..."}));
    EXPECT_FALSE(Find(listMenu.actions(), "&Delete")->isEnabled());
    // The second window is gone before the flag is cleared, so the checks that follow see the
    // first window alone.
    two->close();
    delete two;

    // Without the beta model features the second window is not offered, in
    // the bar or in the list's menu; the model kinds stay.
    g_uiFlags[3] = false;
    dlg->UpdateCommands();
    const QStringList plain = AllTexts(dlg->MenuBar()->actions().first()->menu()->actions());
    EXPECT_TRUE(plain.contains("Models"));
    EXPECT_FALSE(plain.contains("Show in second window"));
    EXPECT_TRUE(plain.contains("One-case model"));
    EXPECT_TRUE(plain.contains("&New"));
    QMenu plainList;
    ASSERT_TRUE(dlg->FillModelListMenu(&plainList));
    EXPECT_FALSE(Texts(plainList.actions()).contains("Show in second window"));

    // Rebuilding the bar frees the menus it replaces.
    for (int i = 0; i < 20; ++i)
        dlg->UpdateCommands();
    // Objects given to deleteLater go only when their deferred events are handled. No event loop
    // runs here, so the events are sent by hand before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The bar has four menus; if the replaced ones stayed, twenty rebuilds would leave more than
    // eighty.
    EXPECT_LE(dlg->MenuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly).size(), 5);
}

TEST_F(ModelerMenuTest, KeysLeftByTheControlsGoThroughTheWindowTable)
{
    std::unique_ptr<CModelerDlg> dlg(Open());
    QTest::keyClick(dlg.get(), Qt::Key_Escape); // nothing: the window stays
    EXPECT_TRUE(dlg->isVisible());
    dlg->ModelList()->setFocus();
    // The key is sent to the window and not to the list, as if the list had left it unused. The
    // window stays open and the focus moves on.
    QTest::keyClick(dlg.get(), Qt::Key_Return); // on to the next control
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->focusWidget(), dlg->ModelList());
}

TEST_F(ModelerMenuTest, TheGuideOfEachLanguageShipsInTheProgramFolder)
{
    // The guide is looked for in the program folder, so the global is pointed at the build's
    // output, where the shipped files lie.
    g_programDir = QStringLiteral(TALVER_BIN_DIR "/");
    std::unique_ptr<CModelerDlg> dlg(Open());
    QStringList opened;
    // Records the path in place of opening the file, so that no viewer starts during the test.
    dlg->m_openFile = [&opened](const QString &path) { opened << path; };
    dlg->RunCommand(MCMD_GUIDE);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(g_programDir));
    EXPECT_TRUE(QFileInfo(opened.first()).isFile()) << opened.first().toStdString();
    // The German bundle names a file of its own, also shipped.
    QResource::unregisterResource(Bundle("eng"), QStringLiteral("/lang"));
    // Both bundles are mounted under /lang, so the English one is taken out before the German one
    // goes in. Afterwards it is registered again, which TearDown relies on when it removes it.
    ASSERT_TRUE(QResource::registerResource(Bundle("ger"), QStringLiteral("/lang")));
    dlg->RunCommand(MCMD_GUIDE);
    QResource::unregisterResource(Bundle("ger"), QStringLiteral("/lang"));
    QResource::registerResource(Bundle("eng"), QStringLiteral("/lang"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[1], opened[0]);
    EXPECT_TRUE(QFileInfo(opened[1]).isFile()) << opened[1].toStdString();
}

// -- drops on a real project --

class ProjectDropTest : public ::testing::Test
{
protected:
    // Builds a real project through the document: a text group first, because each text needs one,
    // then five texts and three codes whose ids the tests drop. The canvas is both the widget that
    // receives the events and the owner of the map state.
    void SetUp() override
    {
        UseModelerStrings();
        doc = std::make_unique<CTalDoc>();
        CDataEngine *engine = doc->OpenProjectFile(dir.filePath("drop.tl3"), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        ASSERT_FALSE(groups.isEmpty());
        for (int i = 1; i <= 5; ++i)
            texts << std::uint32_t(doc->NewText(groups.first(), QStringLiteral("Interview %1").arg(i)));
        for (const char *name : {"Trust", "Doubt", "Hope"})
            codes << std::uint32_t(doc->NewCode(0, QString::fromLatin1(name), 0x0000FF));
        canvas = std::make_unique<CModelerCanvas>(nullptr, false);
        canvas->resize(800, 600);
        canvas->show();
        map().Attach(&doc->m_store, canvas.get());
        ASSERT_GT(map().NewModel(0), 0);
    }
    void TearDown() override
    {
        // The canvas goes first, since its map points to the store inside the document.
        canvas.reset();
        doc.reset();
    }
    CModelerCanvasState &map() { return canvas->State(); }
    // Drops the data on the map as a drag from the panes ends; true when taken.
    bool Drop(QMimeData *mime, QPoint at)
    {
        // The drag enters first: Qt hands a drop only to the widget that
        // took the drag.
        QDragEnterEvent enter(at, Qt::LinkAction, mime, Qt::LeftButton, Qt::NoModifier);
        // The events go to the viewport, the part of the scrolling canvas that receives drags.
        QCoreApplication::sendEvent(canvas->viewport(), &enter);
        QDropEvent event(QPointF(at), Qt::LinkAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas->viewport(), &event);
        // A drop event does not own its data, so the helper frees it; callers must hand over a new
        // object for each drop.
        delete mime;
        return event.isAccepted();
    }
    // Packs the ids as a drag from this program would: the first as the main object and the whole
    // list beside it. The list must not be empty.
    static QMimeData *Payload(int type, const QList<std::uint32_t> &ids)
    {
        CDragObject payload(std::uint32_t(type), ids.first());
        payload.m_ids = ids;
        return payload.ToMimeData();
    }

    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CModelerCanvas> canvas;
    QList<std::uint32_t> texts, codes;
};

TEST_F(ProjectDropTest, TextsDroppedTogetherStackUnderTheDropPoint)
{
    ASSERT_TRUE(Drop(Payload(TOPIC_TEXTS, texts), QPoint(300, 200)));
    const QList<MapNode> &nodes = map().m_nodes;
    ASSERT_EQ(nodes.size(), 5);
    const PointF p = map().DeviceToModel(300, 200);
    // The first text is centred on the drop point, 15 being half of the symbol's 30.
    EXPECT_FLOAT_EQ(nodes[0].m_x, p.x - 15);
    EXPECT_FLOAT_EQ(nodes[0].m_y, p.y - 15);
    // Brings the bounds and text rectangles of all nodes up to date before their places are
    // compared.
    CMapPainter::LayoutAll(map());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i].m_nObjectTopic, TOPIC_TEXTS);
        EXPECT_EQ(nodes[i].m_nObjectId, int(texts[i]));
        EXPECT_TRUE(nodes[i].m_strText.contains(QStringLiteral("Interview %1").arg(i + 1)))
            << nodes[i].m_strText.toStdString();
        if (i == 0)
            continue;
        // Each goes under the one before, below its symbol and its text.
        EXPECT_FLOAT_EQ(nodes[i].m_x, nodes[i - 1].m_x);
        // The bounds cover symbol and text, so adding their height to y puts the next node just
        // below both.
        EXPECT_FLOAT_EQ(nodes[i].m_y, nodes[i - 1].m_y + nodes[i - 1].m_rcBounds.height);
        EXPECT_GE(nodes[i].m_y, nodes[i - 1].m_rcText.y + nodes[i - 1].m_rcText.height) << i;
    }
    // A second drop of the same texts adds nothing.
    ASSERT_TRUE(Drop(Payload(TOPIC_TEXTS, texts), QPoint(600, 100)));
    // Each text is found on the map by topic and id, so the second drop point has no effect.
    EXPECT_EQ(map().m_nodes.size(), 5);
}

TEST_F(ProjectDropTest, ReusedAndDeletedObjectsPassTheAnchorOn)
{
    // The second code is on the map already, the third was deleted: the
    // first goes to the drop point and a new code after them under the first.
    const int second = map().AddObjectNode(TOPIC_CODEWORDS, int(codes[1]), "Doubt", 0, false, 0, false,
                                           QString(), nullptr);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, int(codes[2])));
    const std::uint32_t fresh = std::uint32_t(doc->NewCode(0, QStringLiteral("Fear"), 0x00FF00));
    ASSERT_TRUE(Drop(Payload(TOPIC_CODEWORDS, {codes[0], codes[1], codes[2], fresh}), QPoint(200, 150)));
    const QList<MapNode> &nodes = map().m_nodes;
    // Four ids were dropped, but "Doubt" was there before and "Hope" no longer exists, so only
    // "Trust" and "Fear" are new.
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0].m_nId, second);
    EXPECT_EQ(nodes[1].m_strText, "Trust");
    EXPECT_EQ(nodes[2].m_strText, "Fear");
    EXPECT_FLOAT_EQ(nodes[2].m_x, nodes[1].m_x);
    // "Fear" stands directly under "Trust": neither the reused code nor the deleted one took over
    // as anchor or left a gap.
    EXPECT_FLOAT_EQ(nodes[2].m_y, nodes[1].m_y + nodes[1].m_rcBounds.height);
}

TEST_F(ProjectDropTest, ForeignOrEmptyPayloadsAreRefused)
{
    auto plain = [] {
        auto *mime = new QMimeData;
        mime->setText("Trust");
        return mime;
    };
    // A payload that would be taken, except that its owner entry is not the id of this process.
    auto otherProcess = [this] {
        QMimeData *mime = Payload(TOPIC_CODEWORDS, {codes[0]});
        mime->setData(QString::fromLatin1(CDragObject::OWNER_FORMAT), "1");
        return mime;
    };
    auto noObject = [] { return CDragObject(TOPIC_CODEWORDS, 0).ToMimeData(); };
    // The owner entry is right here, so the refusal has to come from the payload, which is a
    // single byte and no complete message.
    auto damaged = [] {
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(CDragObject::MIME_FORMAT), "\x08");
        mime->setData(QString::fromLatin1(CDragObject::OWNER_FORMAT),
                      QByteArray::number(QCoreApplication::applicationPid()));
        return mime;
    };
    const int lastId = map().m_nLastNodeId;
    const std::function<QMimeData *()> cases[] = {plain, otherProcess, noObject, damaged};
    // The makers are called inside the loop because each drop frees the data it was given.
    for (const auto &make : cases)
        EXPECT_FALSE(Drop(make(), QPoint(100, 100)));
    EXPECT_TRUE(map().m_nodes.isEmpty());
    // An unchanged counter shows that no node was made and then taken away again.
    EXPECT_EQ(map().m_nLastNodeId, lastId);
}

} // namespace
