/*
 * Drives a canvas controller with mouse, wheel, key and menu calls and checks what they leave in
 * the canvas state. The fixture owns the state, the controller working on it and two fakes, so a
 * gesture runs from the controller into the state and, where a dialog or window is wanted, on to
 * the fake host, which only records it. Tests also write the state directly to set up a case, and
 * read it back by position in the node list or by node id, which are different numbers. Gestures
 * need the order press, move, release, because the controller keeps the drag between these calls.
 */
#include "modeler/canvas_controller.h"
#include "data/topic_ids.h"
#include "modeler_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Records each request instead of opening anything. The lists grow in call order and are not
// cleared between steps, so an expectation covers all the requests since the test began.
struct FakeEditHost : CCanvasEditHost {
    void OpenGeoLink(const QString &path) override { geo << path; }
    void NotifyNodeClicked(int index, QPoint) override { clicked << index; }
    void OpenNodeTarget(int index, QPoint) override { opened << index; }
    // Kind and index are packed into one number, so one list checks both: kind 2 with index 0
    // gives 2000. This is unambiguous for indexes below 1000.
    void EditProperties(int kind, int index) override { edited << kind * 1000 + index; }
    // The sign tells the destination. Index 1 is recorded as 1 for a window and as -2 for the
    // library; the extra 1 keeps index 0 apart in the two cases.
    void SendNodeToWindow(int index, bool toLibrary) override { sent << (toLibrary ? -index - 1 : index); }
    // Hiding stores a null rectangle, so band.isNull() tells that the last call took the band
    // away.
    void ShowRubberBand(const QRect &r, bool visible) override { band = visible ? r : QRect(); }
    QStringList geo;
    QList<int> clicked, opened, edited, sent;
    QRect band;
};

// A map at zoom 1 without offsets, so device pixels are model units.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseModelerStrings();
        state.Attach(nullptr, &owner);
        state.m_fZoom = 1;
        state.m_fScrollX = state.m_fScrollY = 0;
        MapLayer base;
        state.m_layers = {base};
    }
    // In a fresh state the ids count from 1, so the first node has id 1 and index 0. Clearing the
    // node list does not restart the count; a test that needs the same ids again must reset
    // m_nLastNodeId too.
    int Add(float x, float y, float w = 40, float h = 40, int group = 0)
    {
        MapNode node = LaidOutNode(state.NextNodeId(), x, y, w, h);
        node.m_nGroupId = group;
        state.m_nodes.append(node);
        return node.m_nId;
    }
    // Gives ids, not indexes, in the order of the node list. A test that reorders the nodes
    // therefore changes this result as well.
    QList<int> Selected() const
    {
        QList<int> ids;
        for (const MapNode &n : state.m_nodes)
            if (n.m_bSelected)
                ids << n.m_nId;
        return ids;
    }
    QList<int> Order() const
    {
        QList<int> ids;
        for (const MapNode &n : state.m_nodes)
            ids << n.m_nId;
        return ids;
    }
    // One whole gesture with a single move. Shift is passed with the press only, and the release
    // comes at the point of the last move. Tests that check the state in mid-drag make the three
    // calls themselves.
    void Drag(QPoint from, QPoint to, bool shift = false)
    {
        ctl.OnLButtonDown(from, shift);
        ctl.OnMouseMove(to);
        ctl.OnLButtonUp(to);
    }

    // The order of these members matters: the controller is built from the state and the host, so
    // it must come after them, and it is then destroyed before them.
    FakeCanvasOwner owner;
    FakeEditHost host;
    CModelerCanvasState state;
    CCanvasController ctl{state, &host};
};
} // namespace

TEST_F(ControllerTest, ClicksSelectWithShiftAddingAndGroupsTogether)
{
    Add(0, 0);
    Add(100, 0);
    Add(200, 0, 40, 40, 7);
    Add(300, 0, 40, 40, 7);
    ctl.OnLButtonDown({10, 10}, false);
    ctl.OnLButtonUp({10, 10});
    EXPECT_EQ(Selected(), (QList<int>{1}));
    ctl.OnLButtonDown({110, 10}, true);
    ctl.OnLButtonUp({110, 10});
    EXPECT_EQ(Selected(), (QList<int>{1, 2}));
    ctl.OnLButtonDown({210, 10}, false);
    ctl.OnLButtonUp({210, 10});
    EXPECT_EQ(Selected(), (QList<int>{3, 4}));
    // The host gets the index of the node under the pointer. The third click selects both nodes of
    // group 7 but reports only index 2, the one that was hit.
    EXPECT_EQ(host.clicked, (QList<int>{0, 1, 2}));

    // A click on empty space without dragging clears the selection.
    ctl.OnLButtonDown({500, 500}, false);
    ctl.OnLButtonUp({500, 500});
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(ControllerTest, DragInsideAMultipleSelectionMovesAllOfIt)
{
    Add(0, 0);
    Add(100, 0);
    state.m_nodes[0].m_bSelected = state.m_nodes[1].m_bSelected = true;
    // Between the nodes, inside the selection's frame.
    Drag({70, 20}, {80, 35});
    EXPECT_EQ(Selected(), (QList<int>{1, 2}));
    // The pointer went 10 right and 15 down, and each selected node takes the whole step. The
    // laid-out rectangles must move along with m_x and m_y: 100 + 10 gives 110 for the second
    // node's bounds.
    EXPECT_FLOAT_EQ(state.m_nodes[0].m_x, 10);
    EXPECT_FLOAT_EQ(state.m_nodes[1].m_y, 15);
    EXPECT_FLOAT_EQ(state.m_nodes[1].m_rcBounds.x, 110);
    EXPECT_FLOAT_EQ(state.m_nodes[1].m_rcText.y, 15);
    EXPECT_EQ(state.m_nPressed, -1);
}

TEST_F(ControllerTest, ResizeTakesTheLargerComponentAndStopsAtThirty)
{
    // In the first case 40 - 20 would be 20, below the limit, so the step is cut to -10 for both
    // nodes and 80 becomes 70. In the last, -12 beats 5 and 40 - 12 = 28 is held at 30.
    struct Case {
        float w1, w2;
        QPoint step;
        float out1, out2;
    } cases[] = {
        {40, 80, {-20, -20}, 30, 70}, // the first stops at 30, the second shrinks as much
        {40, 40, {30, 10}, 70, 70},   // diagonal: both sides by the larger component
        {40, 40, {5, -12}, 30, 30},   // the larger magnitude wins, also when negative
    };
    for (const Case &c : cases) {
        state.m_nodes.clear();
        Add(0, 0, c.w1, c.w1);
        Add(200, 0, c.w2, c.w2);
        state.m_nodes[0].m_fFontSize = 14;
        state.m_nodes[0].m_bSelected = state.m_nodes[1].m_bSelected = true;
        QPoint handle;
        ASSERT_TRUE(state.GetResizeHandlePoint(handle));
        ctl.OnLButtonDown(handle, false);
        ASSERT_TRUE(state.m_bResizing);
        ctl.OnMouseMove(handle + c.step);
        EXPECT_FLOAT_EQ(state.m_nodes[0].m_w, c.out1);
        EXPECT_FLOAT_EQ(state.m_nodes[0].m_h, c.out1);
        EXPECT_FLOAT_EQ(state.m_nodes[1].m_w, c.out2);
        EXPECT_FLOAT_EQ(state.m_nodes[1].m_x, 200); // the corner stays
        EXPECT_TRUE(state.m_nodes[0].m_bLayoutDirty);
        // The next step counts from the pointer (which is not moved).
        EXPECT_EQ(state.m_ptLast, handle + c.step);
        ctl.OnLButtonUp(handle + c.step);
    }
    // Fonts follow the width but not below 10.
    state.m_nodes.clear();
    Add(0, 0, 40, 40);
    Add(200, 0, 80, 80);
    state.m_nodes[0].m_fFontSize = 14;
    state.m_nodes[0].m_bSelected = state.m_nodes[1].m_bSelected = true;
    // Called directly, without a drag. The step of -20 is cut to -10 as above, and the font
    // changes by a third of the applied step: 14 - 3.333 = 10.667. The second node's font ends at
    // the lower limit of 10.
    ctl.ResizeSelection({-20, -20});
    EXPECT_NEAR(state.m_nodes[0].m_fFontSize, 14 - 3.333, 1e-3);
    EXPECT_FLOAT_EQ(state.m_nodes[1].m_fFontSize, 10);
    EXPECT_FLOAT_EQ(state.m_nodes[0].m_fBorderWidth, 2);
}

// A drag that starts beside the handle's centre, in many small steps, and one
// that goes on below the smallest size: the node follows the pointer and no
// further, whatever lies between the pointer and the handle.
TEST_F(ControllerTest, ResizeGrowsByTheDragAndNoMore)
{
    // First case: 20 moves of 1 px turn 40 into 60. Second case: 10 moves of -3 px ask for 40 - 30
    // = 10, and the side stays at 30.
    struct Case {
        QPoint press; // from the handle
        int steps;
        QPoint step;
        float side;
    } cases[] = {
        {{3, 4}, 20, {1, 1}, 60},    // 20 px down and right
        {{-4, 2}, 10, {-3, -3}, 30}, // shrinks to the smallest side and stays there
    };
    for (const Case &c : cases) {
        state.m_nodes.clear();
        Add(0, 0, 40, 40);
        state.m_nodes[0].m_fFontSize = 14;
        state.m_nodes[0].m_bSelected = true;
        QPoint handle;
        ASSERT_TRUE(state.GetResizeHandlePoint(handle));
        // The press lies a few pixels off the handle. If that offset counted as movement, the node
        // would jump at the first move and end larger or smaller than the drag asks.
        QPoint pointer = handle + c.press;
        ctl.OnLButtonDown(pointer, false);
        ASSERT_TRUE(state.m_bResizing);
        for (int i = 0; i < c.steps; ++i) {
            pointer += c.step;
            ctl.OnMouseMove(pointer);
        }
        ctl.OnLButtonUp(pointer);
        EXPECT_FLOAT_EQ(state.m_nodes[0].m_w, c.side);
        EXPECT_FLOAT_EQ(state.m_nodes[0].m_h, c.side);
        // The font follows the change in size, not the way of the pointer. In the second case the
        // side loses 10, so the font is 14 - 3.33 = 10.67; counting the 30 px dragged would push
        // it down to 10.
        EXPECT_NEAR(state.m_nodes[0].m_fFontSize, std::max(10.0f, 14 + (c.side - 40) * 0.3333f), 1e-2);
    }
}

TEST_F(ControllerTest, RubberBandSelectsWholeGroupsOnlyInEitherDirection)
{
    Add(0, 0, 40, 40, 3);
    Add(60, 0, 40, 40, 3);
    Add(300, 0, 40, 40, 3);
    Add(0, 100);
    // Two of the group's three nodes inside: none of the group.
    Drag({-5, -5}, {150, 150});
    EXPECT_EQ(Selected(), (QList<int>{4}));
    EXPECT_TRUE(host.band.isNull());
    // All of it, dragged from bottom right to top left; edges touching count.
    Drag({340, 140}, {0, 0});
    EXPECT_EQ(Selected(), (QList<int>{1, 2, 3, 4}));
    // With Shift the band adds to the selection.
    ctl.DeselectAll(false);
    state.m_nodes[3].m_bSelected = true;
    // The band reaches x = 101 and so misses the third member of the group, which adds nothing.
    // Node 4 is outside the band and stays selected only because of Shift.
    Drag({-1, -1}, {101, 41}, true);
    EXPECT_EQ(Selected(), (QList<int>{4}));
    Drag({-1, -1}, {341, 41}, true);
    EXPECT_EQ(Selected(), (QList<int>{1, 2, 3, 4}));
}

TEST_F(ControllerTest, ConnectAddsLinksOnlyToAnotherNodeWithoutOne)
{
    Add(0, 0);
    Add(100, 0);
    Add(200, 0);
    // Spans -500 to 1500 both ways, so it lies under every press and release below. At the head of
    // the list it is behind the other nodes and must not be taken as a link's end.
    MapNode back = LaidOutNode(state.NextNodeId(), -500, -500, 2000, 2000);
    back.m_bBackground = true;
    state.m_nodes.prepend(back); // ids 4, 1, 2, 3
    ctl.SetMode(CANVAS_MODE_CONNECT, 1);
    struct Case {
        QPoint from, to;
        int links;
    } cases[] = {
        {{10, 10}, {20, 20}, 0},   // over the start node
        {{10, 10}, {50, 300}, 0},  // over the background
        {{110, 10}, {210, 10}, 1}, // a new link 1 -> 2
        {{110, 10}, {215, 15}, 1}, // the same link again: none
        {{210, 10}, {110, 10}, 2}, // the other direction is another link
    };
    // The cases build on each other: the links stay from one to the next, and the expected count
    // is a running total.
    for (const Case &c : cases) {
        ctl.OnLButtonDown(c.from, false);
        ctl.OnMouseMove(c.to);
        ctl.OnLButtonUp(c.to);
        EXPECT_EQ(state.m_links.size(), c.links) << c.to.x();
    }
    // Links store ids. The press at x = 110 hits the node with id 2, which is at index 2 now that
    // the background is in front of it in the list.
    EXPECT_EQ(state.m_links[0].m_nFromId, 2);
    EXPECT_EQ(state.m_links[0].m_nToId, 3);
    EXPECT_EQ(state.m_links[0].m_nArrows, 1);
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_EQ(state.m_nLinkTarget, -1);
}

// A link drag names its start node by id: when the nodes change under it
// (the Delete key while the button is held, a node put in front by a
// command), the link starts from the pressed node or is not drawn at all.
TEST_F(ControllerTest, ALinkDragFollowsItsStartNodeWhenTheNodesChange)
{
    // The function in each case runs between press and move, with the button still held, and
    // changes the node list under the drag.
    struct Case {
        const char *what;
        QPoint from;
        std::function<void()> between;
        QList<std::pair<int, int>> links;
    } cases[] = {
        {"start deleted", {10, 10}, [&] { ctl.OnKeyDown(Qt::Key_Delete); }, {}},
        {"node put in front",
         {110, 10},
         [&] {
             MapNode back = LaidOutNode(state.NextNodeId(), 500, 500, 40, 40);
             back.m_bBackground = true;
             // Moves the pressed node from index 1 to index 2. A drag that kept the index would
             // now start at node 1 and draw 1 -> 3 instead of 2 -> 3.
             state.m_nodes.prepend(back);
         },
         {{2, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state.m_nodes.clear();
        state.m_links.clear();
        // Restarts the ids, so the nodes are 1, 2 and 3 in every round and the expected links can
        // name them.
        state.m_nLastNodeId = 0;
        Add(0, 0);
        Add(100, 0);
        Add(200, 0);
        ctl.SetMode(CANVAS_MODE_CONNECT, 0);
        ctl.OnLButtonDown(c.from, false);
        c.between();
        ctl.OnMouseMove({210, 10});
        ctl.OnLButtonUp({210, 10});
        QList<std::pair<int, int>> links;
        for (const MapLink &link : state.m_links)
            links.append({link.m_nFromId, link.m_nToId});
        EXPECT_EQ(links, c.links);
        // The release must end the drag and drop its marks even when no link came of it, or the
        // next press would meet a drag that is still open.
        EXPECT_FALSE(ctl.IsDragging());
        EXPECT_TRUE(Selected().isEmpty());
    }
}

TEST_F(ControllerTest, DraggingALinkEndReattachesTheNearerEnd)
{
    Add(0, 0);
    Add(200, 0);
    Add(200, 200);
    state.AddLink(1, 2, 1, 1, 0xFF000000);
    ctl.SetMode(CANVAS_MODE_CONNECT, 0);
    // Near the target end (node 2): it moves to node 3.
    Drag({170, 20}, {210, 210});
    EXPECT_EQ(state.m_links[0].m_nFromId, 1);
    EXPECT_EQ(state.m_links[0].m_nToId, 3);
    state.AddLink(2, 3, 0, 1, 0xFF000000);
    // Moving the source of 1 -> 3 to node 2 would repeat 2 -> 3: nothing changes.
    ctl.OnLButtonDown({45, 45}, false);
    EXPECT_EQ(state.m_nMovedLink, 0);
    EXPECT_FALSE(state.m_bMoveTargetEnd);
    EXPECT_EQ(Selected(), (QList<int>{3})); // the fixed end
    ctl.OnMouseMove({210, 10});
    // The link target is an index, unlike the ends stored in the link: 1 stands for the node with
    // id 2.
    EXPECT_EQ(state.m_nLinkTarget, 1);
    ctl.OnLButtonUp({210, 10});
    EXPECT_EQ(state.m_links[0].m_nFromId, 1);
    EXPECT_EQ(state.m_links[0].m_nToId, 3);
    // A refused move must reset the drag's fields just as a completed one does; m_bMoveTargetEnd
    // goes back to true.
    EXPECT_EQ(state.m_nMovedLink, -1);
    EXPECT_TRUE(state.m_bMoveTargetEnd);
}

TEST_F(ControllerTest, GridSnapsOnReleaseAfterMovesAndClicks)
{
    Add(0, 0, 30, 30);
    state.m_bGridOn = true;
    state.m_fGridSize = 15;
    state.m_nodes[0].m_x = 12.4f;
    state.m_nodes[0].m_y = -17.6f;
    // The position was set by hand, so the bounds must be set to match, as no layout runs here.
    state.m_nodes[0].m_rcBounds = RectF{12.4f, -17.6f, 30, 30};
    // The move gives (22.4, -7.6), and the release snaps to the nearest multiple of 15. 22.4 is
    // just under the halfway point 22.5 and goes to 15; -7.6 is just past -7.5 and goes to -15.
    Drag({20, 0}, {30, 10});
    EXPECT_FLOAT_EQ(state.m_nodes[0].m_x, 15);
    EXPECT_FLOAT_EQ(state.m_nodes[0].m_y, -15);
    state.m_nodes[0].m_x = 22.4f;
    // No move takes place here: a plain click on a node that is off the grid snaps it as well.
    ctl.OnLButtonDown({30, 0}, false);
    ctl.OnLButtonUp({30, 0});
    EXPECT_FLOAT_EQ(state.m_nodes[0].m_x, 15);
}

TEST_F(ControllerTest, PanMovesTheViewAndTheLibraryOnlySideways)
{
    ctl.SetMode(CANVAS_MODE_PAN, -1);
    Drag({100, 100}, {130, 80});
    EXPECT_FLOAT_EQ(state.m_fScrollX, 30);
    EXPECT_FLOAT_EQ(state.m_fScrollY, -20);

    state.m_bLibrary = true;
    state.m_fScrollX = -10;
    state.m_fScrollY = 0;
    // The library would scroll to -10 + 50 = 40 but stops at 0, and the 60 px upwards are ignored.
    // The next drag of -40 starts from that 0.
    Drag({100, 100}, {150, 40});
    EXPECT_FLOAT_EQ(state.m_fScrollX, 0);
    EXPECT_FLOAT_EQ(state.m_fScrollY, 0);
    Drag({100, 100}, {60, 100});
    EXPECT_FLOAT_EQ(state.m_fScrollX, -40);
    EXPECT_EQ(owner.hBar[3], 4);
}

TEST_F(ControllerTest, WheelStepsTruncateAndDeleteWithNothingSelectedKeepsAll)
{
    Add(0, 0);
    // The wheel counts whole steps of 120 and each changes the zoom by 0.2. 60 / 120 truncates to
    // 0 steps, 240 gives two and 1.4, and -120 takes one back to 1.2.
    ctl.OnMouseWheel(60);
    EXPECT_FLOAT_EQ(state.m_fZoom, 1);
    ctl.OnMouseWheel(240);
    EXPECT_FLOAT_EQ(state.m_fZoom, 1.4f);
    ctl.OnMouseWheel(-120);
    EXPECT_FLOAT_EQ(state.m_fZoom, 1.2f);
    Add(100, 0);
    state.AddLink(1, 2, 0, 1, 0xFF000000);
    // The key counts as handled although nothing was selected, whereas DeleteSelection itself
    // returns false in that case.
    EXPECT_TRUE(ctl.OnKeyDown(Qt::Key_Delete));
    EXPECT_EQ(state.m_nodes.size(), 2);
    EXPECT_EQ(state.m_links.size(), 1);
}

TEST_F(ControllerTest, DoubleClicksOpenDialogsOrTargets)
{
    Add(0, 0);
    Add(200, 0);
    state.AddLink(1, 2, 0, 1, 0xFF000000);
    ctl.OnLButtonDblClk({10, 10});
    ctl.OnLButtonDblClk({120, 20});
    state.m_bSync = true;
    ctl.OnLButtonDblClk({10, 10});
    // Without sync, the node (kind 1) and the link (kind 2) open their properties. With sync on,
    // the same double click on the node goes to OpenNodeTarget instead and adds nothing here.
    EXPECT_EQ(host.edited, (QList<int>{1000, 2000}));
    EXPECT_EQ(host.opened, (QList<int>{0}));
    state.m_bLibrary = true;
    ctl.SetMode(CANVAS_MODE_PAN, -1);
    ctl.OnLButtonDblClk({210, 10});
    EXPECT_EQ(host.sent, (QList<int>{1}));
}

TEST_F(ControllerTest, ClickAndOpenTargetsFollowTheSyncModeAndTheNodeKind)
{
    // A click leads only to an object, while opening may also lead to a file. When a node has
    // both, the object wins, except for a coded segment. A topic with object id 0 counts as no
    // object, and without sync both give NONE.
    const struct {
        int topic, objectId;
        const char *file;
        bool sync;
        NodeTarget::Kind click, open;
    } cases[] = {
        {TOPIC_CODEWORDS, 5, "", true, NodeTarget::OBJECT, NodeTarget::OBJECT},
        {TOPIC_CODEWORDS, 5, "", false, NodeTarget::NONE, NodeTarget::NONE},
        {TOPIC_TEXTS, 3, "/x/a.txt", true, NodeTarget::OBJECT, NodeTarget::OBJECT},
        // A coded segment opens only its linked file; without one, nothing.
        {TOPIC_CODINGS, 9, "/x/a.txt", true, NodeTarget::OBJECT, NodeTarget::FILE},
        {TOPIC_CODINGS, 9, "", true, NodeTarget::OBJECT, NodeTarget::NONE},
        {0, 0, "/x/a.txt", true, NodeTarget::NONE, NodeTarget::FILE},
        {0, 0, "/x/a.txt", false, NodeTarget::NONE, NodeTarget::NONE},
        {0, 0, "", true, NodeTarget::NONE, NodeTarget::NONE},
        {TOPIC_MEMOS, 0, "", true, NodeTarget::NONE, NodeTarget::NONE},
    };
    Add(0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.topic << " " << c.file << " sync " << c.sync);
        MapNode &node = state.m_nodes[0];
        node.m_nObjectTopic = c.topic;
        node.m_nObjectId = c.objectId;
        node.m_strLinkFile = QString::fromLatin1(c.file);
        state.m_bSync = c.sync;
        const NodeTarget click = ctl.ClickTarget(0), open = ctl.OpenTarget(0);
        EXPECT_EQ(click.kind, c.click);
        EXPECT_EQ(open.kind, c.open);
        if (open.kind == NodeTarget::FILE)
            EXPECT_EQ(open.path, node.m_strLinkFile);
        if (open.kind == NodeTarget::OBJECT)
            EXPECT_EQ(std::make_pair(open.topic, open.objectId), std::make_pair(c.topic, c.objectId));
    }
    state.m_bSync = true;
    // There is one node, so 1 is just past the end and -1 is what stands for no node; both must
    // give NONE without reading the list.
    EXPECT_EQ(ctl.ClickTarget(1).kind, NodeTarget::NONE);
    EXPECT_EQ(ctl.OpenTarget(-1).kind, NodeTarget::NONE);
}

// -- commands ----------------------------------------------------------------

TEST_F(ControllerTest, DeleteRemovesNodesWithTheirLinksOrALinkAlone)
{
    Add(0, 0);
    Add(100, 0);
    Add(200, 0);
    state.AddLink(1, 2, 0, 1, 0xFF000000);
    state.AddLink(2, 3, 0, 1, 0xFF000000);
    // With only a link selected, the nodes stay. Later, deleting node 1 also takes the link 1 ->
    // 2, since a link may not outlive one of its ends.
    state.m_links[1].m_bSelected = true;
    EXPECT_TRUE(ctl.DeleteSelection());
    EXPECT_EQ(state.m_nodes.size(), 3);
    ASSERT_EQ(state.m_links.size(), 1);
    state.m_nodes[0].m_bSelected = true;
    EXPECT_TRUE(ctl.DeleteSelection());
    EXPECT_EQ(Order(), (QList<int>{2, 3}));
    EXPECT_TRUE(state.m_links.isEmpty());
    EXPECT_FALSE(ctl.DeleteSelection());
}

TEST_F(ControllerTest, GroupingAndItsEnabling)
{
    Add(0, 0, 40, 40, 4);
    Add(100, 0, 40, 40, 4);
    Add(200, 0);
    // Add wrote group 4 straight into the nodes, so the counter must be raised by hand for the new
    // group to get 5 and not a number already in use.
    state.m_nLastGroupId = 4;
    state.m_nodes[0].m_bSelected = true;
    EXPECT_FALSE(ctl.CanGroup()); // one node
    state.m_nodes[1].m_bSelected = true;
    EXPECT_FALSE(ctl.CanGroup()); // one group
    EXPECT_TRUE(ctl.CanUngroup());
    state.m_nodes[1].m_bSelected = false;
    state.m_nodes[2].m_bSelected = true;
    // A grouped node together with an ungrouped one can be grouped. Node 1 is not selected, so it
    // stays behind in group 4 while the other two move to group 5.
    EXPECT_TRUE(ctl.CanGroup());
    ctl.GroupSelection();
    EXPECT_EQ(state.m_nodes[0].m_nGroupId, 5);
    EXPECT_EQ(state.m_nodes[1].m_nGroupId, 4);
    EXPECT_EQ(state.m_nodes[2].m_nGroupId, 5);
    ctl.UngroupSelection();
    EXPECT_EQ(state.m_nodes[2].m_nGroupId, 0);
    EXPECT_FALSE(ctl.CanUngroup());
}

TEST_F(ControllerTest, DrawingOrderKeepsTheBackgroundFirst)
{
    for (int i = 0; i < 4; ++i)
        Add(i * 100, 0);
    state.m_nodes[0].m_bSelected = state.m_nodes[2].m_bSelected = true;
    ctl.BringToFront();
    // The end of the list is the front. The selected nodes 1 and 3 go there and keep their order
    // among themselves, as do the ones left behind.
    EXPECT_EQ(Order(), (QList<int>{2, 4, 1, 3}));

    state.m_nodes.clear();
    MapNode back = LaidOutNode(state.NextNodeId(), 0, 0, 500, 500); // id 5
    back.m_bBackground = true;
    back.m_bSelected = true;
    state.m_nodes.append(back);
    for (int i = 1; i <= 4; ++i) {
        MapNode n = LaidOutNode(i, i * 100, 0, 40, 40);
        n.m_bSelected = i == 2 || i == 4;
        state.m_nodes.append(n);
    }
    ctl.SendToBack();
    // The background is selected too, yet it keeps the first place in both directions: 2 and 4 go
    // behind 1 and 3 but not behind node 5.
    EXPECT_EQ(Order(), (QList<int>{5, 2, 4, 1, 3}));
    ctl.BringToFront();
    EXPECT_EQ(Order().first(), 5);
}

TEST_F(ControllerTest, StylesAndNodesCopyOnlyWhereTheyFit)
{
    Add(0, 0);
    Add(100, 0);
    state.m_nodes[0].m_crFill = 0xFF112233;
    EXPECT_FALSE(ctl.PasteNode()); // nothing copied
    EXPECT_FALSE(ctl.CanPasteStyle());
    state.m_nodes[0].m_bSelected = true;
    ctl.CopyStyle();
    state.m_nodes[0].m_bSelected = false;
    state.m_nodes[1].m_bSelected = true;
    EXPECT_TRUE(ctl.CanPasteStyle());
    ctl.PasteStyle();
    EXPECT_EQ(state.m_nodes[1].m_crFill, 0xFF112233u);

    state.m_nodes[0].m_bSelected = true; // two selected: no copy
    EXPECT_FALSE(ctl.CanCopyNode());
    // Calling the command while it is disabled must copy nothing, so CopyNode has to check for
    // itself and not rely on the menu.
    ctl.CopyNode();
    EXPECT_FALSE(ctl.HasCopiedNode());
    state.m_nodes[0].m_bSelected = false;
    state.m_nodes[1].m_nShape = SHAPE_TEXT;
    EXPECT_FALSE(ctl.CanCopyNode());
    state.m_nodes[1].m_nShape = SHAPE_RECTANGLE;
    state.m_nodes[1].m_strText = QStringLiteral("copy me");
    EXPECT_TRUE(ctl.CanCopyNode());
    ctl.CopyNode();
    ASSERT_TRUE(ctl.PasteNode());
    const MapNode &pasted = state.m_nodes.last();
    EXPECT_EQ(pasted.m_strText, QStringLiteral("copy me"));
    // The copy gets a fresh id. Keeping id 2 from its source would make links, which name nodes by
    // id, ambiguous.
    EXPECT_EQ(pasted.m_nId, 3);
    // It starts at (10, 10), covers node 1 and cascades to its corner.
    EXPECT_FLOAT_EQ(pasted.m_x, 40);
    EXPECT_FLOAT_EQ(pasted.m_y, 40);
}

TEST_F(ControllerTest, LayersMoveSelectionsAndGoAway)
{
    MapLayer l3{3, QStringLiteral("three"), true}, l7{7, QStringLiteral("seven"), false};
    state.m_layers << l3 << l7;
    Add(0, 0);
    Add(100, 0);
    state.m_nodes[0].m_bSelected = true;
    CanvasMenuPlan plan = ctl.PlanContextMenu({10, 10});
    ASSERT_EQ(plan.menuId, MENU_CANVAS_NODE);
    // The command carries the position in the layer list, not the layer's id: position 2 is
    // "seven", after the base layer and "three", so the node gets layer id 7.
    EXPECT_TRUE(ctl.RunMenuCommand(plan, CMD_LAYER_FIRST + 2));
    EXPECT_EQ(state.m_nodes[0].m_nLayerId, 7);
    EXPECT_TRUE(Selected().isEmpty());

    EXPECT_FALSE(ctl.DeleteLayer(9));
    EXPECT_FALSE(ctl.DeleteLayer(0));
    const int repaints = owner.repaints;
    EXPECT_TRUE(ctl.DeleteLayer(7));
    // Nodes on a deleted layer are not lost: they fall back to layer 0, which itself cannot be
    // deleted.
    EXPECT_EQ(state.m_nodes[0].m_nLayerId, 0);
    EXPECT_GT(owner.repaints, repaints);
    EXPECT_EQ(state.m_layers.size(), 2);
    EXPECT_FALSE(ctl.SetLayerVisible(7, true));
    EXPECT_TRUE(ctl.SetLayerVisible(3, false));
    EXPECT_FALSE(state.m_layers[1].m_bVisible);
}

TEST_F(ControllerTest, NodeMenuKeepsWhatTheHitCanUse)
{
    MenuDefinition menu;
    ASSERT_TRUE(ParseMenuText(QStringLiteral(R"(POPUP "Node"
  POPUP "@STR1046"
    ITEM 11000 "@STR1047"
  END
  ITEM 10001
  ITEM 10000
  ITEM 33298
  ITEM 33297
  SEPARATOR
  ITEM 20164
  ITEM 20062
  ITEM 20063
  ITEM 33184
  ITEM 33185
  ITEM 33186
  ITEM 20021
  ITEM 20022
  ITEM 20023
  ITEM 33183
  ITEM 20132
  ITEM 20010
  ITEM 20013
  ITEM 20014
  ITEM 20041
  ITEM 20042
  ITEM 20043
END
)"),
                              &menu));
    const MenuEntry &popup = menu.popups.first();
    // Flattens one menu level for comparison: an item gives its id, a submenu -1 and a separator
    // 0.
    auto ids = [](const MenuEntry &m) {
        QList<int> out;
        for (const MenuEntry &e : m.children)
            out << (e.kind == MenuEntry::ITEM ? e.id : (e.kind == MenuEntry::POPUP ? -1 : 0));
        return out;
    };
    state.m_layers << MapLayer{3, QStringLiteral("three"), true} << MapLayer{7, QStringLiteral("seven"), true};
    Add(0, 0);
    Add(100, 0);
    Add(200, 0);
    state.m_nodes[0].m_nObjectTopic = 8;
    state.m_nodes[0].m_nShape = SHAPE_CODE;
    state.m_nodes[2].m_nLayerId = 3;

    CanvasMenuPlan plan = ctl.PlanContextMenu({10, 10});
    EXPECT_EQ(plan.layerId, 0);
    MenuEntry code = ctl.TrimMenu(plan, popup);
    EXPECT_EQ(ids(code), (QList<int>{-1, 10001, 10000, 33298, 0, 20062, 20063, 33184, 33185, 33186}));
    QList<int> layerItems;
    for (const MenuEntry &e : code.children.first().children)
        layerItems << e.id;
    // The definition has a single layer item, and trimming turns it into one for each of the three
    // layers, numbered by position.
    EXPECT_EQ(layerItems, (QList<int>{11000, 11001, 11002}));
    EXPECT_EQ(code.children.first().children[2].text, QStringLiteral("seven"));

    plan = ctl.PlanContextMenu({110, 10});
    // None of the entries after the separator fit a plain node, so the separator goes as well.
    EXPECT_EQ(ids(ctl.TrimMenu(plan, popup)), (QList<int>{-1, 10001, 10000, 33298, 33297}));

    state.m_nodes[0].m_bSelected = state.m_nodes[1].m_bSelected = state.m_nodes[2].m_bSelected = true;
    plan = ctl.PlanContextMenu({150, 10});
    // x = 150 lies between the second and third node, but inside the frame of the selection. These
    // nodes are on layers 0 and 3, so there is no common layer and the plan has -1.
    EXPECT_EQ(plan.hit, HIT_SELECTION);
    EXPECT_EQ(plan.layerId, -1);
    EXPECT_EQ(ids(ctl.TrimMenu(plan, popup)), (QList<int>{-1}));

    ctl.DeselectAll(false);
    state.m_nodes[1].m_bBackground = true;
    // Moves the background to the head of the list, the place the drawing order keeps for it.
    state.m_nodes.move(1, 0);
    plan = ctl.PlanContextMenu({110, 10});
    EXPECT_EQ(ids(ctl.TrimMenu(plan, popup)), (QList<int>{-1, 10000, 33298}));

    EXPECT_EQ(ctl.PlanContextMenu({500, 500}).menuId, MENU_CANVAS_SPACE);
    ctl.SetMode(CANVAS_MODE_CONNECT, -1);
    EXPECT_EQ(ctl.PlanContextMenu({10, 10}).menuId, 0);
}

TEST_F(ControllerTest, LibraryMenuRemovesANodeAndClosesTheGap)
{
    state.m_bLibrary = true;
    state.m_nMode = CANVAS_MODE_PAN;
    Add(4, 4, 60, 30);
    Add(69, 4, 60, 30);
    Add(134, 4, 60, 30);
    CanvasMenuPlan plan = ctl.PlanContextMenu({80, 10});
    ASSERT_EQ(plan.menuId, MENU_CANVAS_LIBRARY_NODE);
    EXPECT_TRUE(state.m_nodes[1].m_bSelected);
    // Command 0 runs nothing and takes back the selection made when the menu was planned. The plan
    // still knows its node, so the next command works without a selection.
    ctl.RunMenuCommand(plan, 0);
    EXPECT_FALSE(state.m_nodes[1].m_bSelected);
    ctl.RunMenuCommand(plan, CMD_REMOVE_FROM_LIBRARY);
    EXPECT_EQ(Order(), (QList<int>{1, 3}));
    // The nodes are 60 wide with gaps of 5. With the middle one gone, the third moves from 134 to
    // 4 + 60 + 5 = 69 and needs a new layout.
    EXPECT_FLOAT_EQ(state.m_nodes[1].m_x, 69);
    EXPECT_TRUE(state.m_nodes[1].m_bLayoutDirty);
}
