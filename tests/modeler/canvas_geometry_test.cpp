/*
 * Checks the canvas's geometry: hit testing, link ends, scrolling, zoom, fitting, bounds and the
 * id lookups. The tests assign nodes, links and layers straight to the canvas's arrays and then
 * ask it where things are, with the fixture turning model points into the device points that hit
 * testing expects. Googletest builds a new fixture for each test, so nothing passes between tests,
 * but inside a test the steps build on each other: zoom, scroll, selection and layers stay as the
 * previous step left them.
 */
#include "modeler_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class CanvasGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseModelerStrings();
        // No store is attached, so the arrays a test assigns are the whole model.
        canvas.Attach(nullptr, &owner);
    }
    int Hit(float x, float y, bool selection, int &kind, bool &resize, bool &marker)
    {
        // A device point is (model + scroll) * zoom, cut to whole pixels. At zoom 1 without
        // scrolling, model and device numbers are the same.
        const float z = canvas.m_fZoom;
        return canvas.HitTest(int((x + canvas.m_fScrollX) * z), int((y + canvas.m_fScrollY) * z),
                              selection, kind, resize, marker);
    }
    // For checks that need just the index; kind and the two flags are dropped.
    int Hit(float x, float y, bool selection = false)
    {
        int kind;
        bool resize, marker;
        return Hit(x, y, selection, kind, resize, marker);
    }

    // Declared before the canvas so that it is destroyed after the canvas that was given its
    // address.
    FakeCanvasOwner owner;
    CModelerCanvasState canvas;
};

TEST_F(CanvasGeometryTest, NodesAreHitHalfOpenTopFirstAndOnVisibleLayersOnly)
{
    // LaidOutNode takes id, x, y, width and height, so the second node covers 50 to 150 on both
    // axes. Hit answers array indexes, here 0 and 1, and not the ids 1 and 2.
    canvas.m_nodes = {LaidOutNode(1, 0, 0, 100, 100), LaidOutNode(2, 50, 50, 100, 100)};
    EXPECT_EQ(Hit(0, 0), 0);
    EXPECT_EQ(Hit(99, 10), 0);
    EXPECT_EQ(Hit(149, 149), 1);
    EXPECT_EQ(Hit(150, 60), -1); // right edge is outside
    EXPECT_EQ(Hit(60, 60), 1);   // the later node lies on top

    // The new layer lands at index 1, behind the one a canvas starts with. Hiding it lets the hit
    // at (60, 60) fall through to the first node.
    canvas.AddLayer();
    canvas.m_layers[1].m_bVisible = false;
    canvas.m_nodes[1].m_nLayerId = canvas.m_layers[1].m_nId;
    EXPECT_EQ(Hit(60, 60), 0);
    canvas.m_nodes[1].m_nLayerId = 77; // an unknown layer counts as visible
    EXPECT_EQ(Hit(60, 60), 1);

    // A background node is hit only where nothing else is.
    canvas.m_nodes.prepend(LaidOutNode(3, -500, -500, 1000, 1000));
    // Prepending moved the other nodes up by one, so the node with id 2 is now found at index 2.
    canvas.m_nodes[0].m_bBackground = true;
    EXPECT_EQ(Hit(-400, -400), 0);
    EXPECT_EQ(Hit(60, 60), 2);

    // Before any layout nothing can be hit.
    canvas.m_nodes = {MapNode()};
    EXPECT_EQ(Hit(0, 0), -1);
}

TEST_F(CanvasGeometryTest, SelectionFrameHandleAndMarker)
{
    // The nodes span 0 to 40 and 100 to 140, so (70, 20) lies in the gap and can be hit only
    // through a frame around both.
    canvas.m_nodes = {LaidOutNode(1, 0, 0, 40, 40), LaidOutNode(2, 100, 0, 40, 40)};
    int kind;
    bool resize, marker;
    canvas.m_nodes[0].m_bSelected = true;
    EXPECT_EQ(Hit(70, 20, true, kind, resize, marker), -1); // one selected: no frame
    EXPECT_EQ(Hit(20, 20, true, kind, resize, marker), 0);
    canvas.m_nodes[1].m_bSelected = true;
    EXPECT_EQ(Hit(70, 20, true, kind, resize, marker), HIT_SELECTION);
    // The frame is told from a node by the returned value, not by kind, which says node in both
    // cases.
    EXPECT_EQ(kind, HIT_NODE);
    EXPECT_EQ(Hit(70, 20, false, kind, resize, marker), -1);

    // The resize handle is 10 device pixels at every zoom.
    for (float zoom : {1.0f, 3.0f}) {
        canvas.m_fZoom = zoom;
        // With no scrolling the frame's corner (140, 40) is at (420, 120) at zoom 3. HitTest is
        // called directly because Hit would scale the 4 and 6 pixel offsets as well. A handle of
        // 10 centred on the corner reaches 5 out, so 4 is inside and 6 is outside.
        const float corner = 140 * zoom, bottom = 40 * zoom;
        EXPECT_EQ(canvas.HitTest(int(corner + 4), int(bottom + 4), true, kind, resize, marker), HIT_SELECTION);
        EXPECT_TRUE(resize) << zoom;
        canvas.HitTest(int(corner + 6), int(bottom + 6), true, kind, resize, marker);
        EXPECT_FALSE(resize) << zoom;
    }
    canvas.m_fZoom = 1;

    // The geo marker: only for one selected node with a geo link.
    canvas.m_nodes[1].m_strGeoLink = "points.kml";
    // Just inside the linked node's top right corner, but two nodes are still selected, so the
    // frame answers and no marker is reported.
    EXPECT_EQ(Hit(139, 1, true, kind, resize, marker), HIT_SELECTION);
    EXPECT_FALSE(marker);
    canvas.m_nodes[0].m_bSelected = false;
    // This point is 5 right of and 5 above the node's corner (140, 0), outside its rectangle; the
    // marker counts as part of the node, whether or not selection hits are asked for.
    EXPECT_EQ(Hit(145, -5, true, kind, resize, marker), 1);
    EXPECT_TRUE(marker);
    EXPECT_EQ(Hit(145, -5, false, kind, resize, marker), 1);
    EXPECT_TRUE(marker);
    canvas.m_nodes[1].m_strGeoLink.clear();
    EXPECT_EQ(Hit(145, -5, false, kind, resize, marker), -1);
}

TEST_F(CanvasGeometryTest, LinkEndpointsAndHits)
{
    canvas.m_nodes = {LaidOutNode(1, 0, 0, 40, 20), LaidOutNode(2, 100, 0, 40, 20)};
    // Without borders the ends are expected exactly on the rectangles' edges: the line between the
    // centres (20, 10) and (120, 10) leaves the first node at x 40 and enters the second at x 100.
    canvas.m_nodes[0].m_fBorderWidth = canvas.m_nodes[1].m_fBorderWidth = 0;
    PointF a, b;
    ASSERT_TRUE(canvas.GetLinkEndpoints(0, 1, a, b));
    EXPECT_NEAR(a.x, 40, 1e-3);
    EXPECT_NEAR(a.y, 10, 1e-3);
    EXPECT_NEAR(b.x, 100, 1e-3);
    EXPECT_NEAR(b.y, 10, 1e-3);
    // The arguments are array indexes, so the -1 of a failed lookup is refused. AddLink below
    // takes node ids instead.
    EXPECT_FALSE(canvas.GetLinkEndpoints(-1, 1, a, b));

    canvas.AddLink(1, 2, 1, 1, 0);
    int kind;
    bool resize, marker;
    EXPECT_EQ(Hit(70, 10, false, kind, resize, marker), 0);
    EXPECT_EQ(kind, HIT_LINK);
    // The link runs along y 10, so 4 below it is already a miss.
    EXPECT_EQ(Hit(70, 14, false, kind, resize, marker), -1);

    // Links to a missing node, to id 0 or to a hidden node are never hit.
    canvas.m_links[0].m_nToId = 9;
    EXPECT_EQ(Hit(70, 10), -1);
    canvas.m_links[0].m_nToId = 0;
    EXPECT_EQ(Hit(70, 10), -1);
    canvas.m_links[0].m_nToId = 2;
    canvas.AddLayer();
    canvas.m_layers[1].m_bVisible = false;
    canvas.m_nodes[1].m_nLayerId = canvas.m_layers[1].m_nId;
    EXPECT_EQ(Hit(70, 10), -1);

    // A node linked to itself keeps its centre as both ends.
    MapLink self;
    // Both ends fall on the centre (20, 10), which leaves a single point to hit; the tolerance
    // around it lies between 0.05 and 0.15.
    self.m_nFromId = self.m_nToId = 1;
    EXPECT_TRUE(canvas.LinkHitTest(self, PointF{20.05f, 10}));
    EXPECT_FALSE(canvas.LinkHitTest(self, PointF{20.15f, 10}));

    // Overlapping nodes keep their centres.
    canvas.m_nodes[1] = LaidOutNode(2, 10, 0, 40, 20);
    // Node 2 now covers 10 to 50 and overlaps node 1's 0 to 40, so no edge lies between the
    // centres 20 and 30.
    ASSERT_TRUE(canvas.GetLinkEndpoints(0, 1, a, b));
    EXPECT_NEAR(a.x, 20, 1e-3);
    EXPECT_NEAR(b.x, 30, 1e-3);
}

TEST_F(CanvasGeometryTest, ScrollCodesZoomAndFit)
{
    struct Case {
        bool library;
        float offset;
        int code, position;
        float expected;
        int thumb;
    };
    // A line step moves the offset by 10 and a page step by 100, and scrolling down makes it
    // smaller. The thumb is minus a tenth of the offset, cut toward zero: line up from 25 gives 35
    // and thumb -3. A library canvas stops at 0, so line up from -5 gives 0 there and 5 elsewhere.
    const Case cases[] = {
        {false, -5, SCROLL_LINE_UP, 0, 5, 0},     {true, -5, SCROLL_LINE_UP, 0, 0, 0},
        {false, 0, SCROLL_LINE_DOWN, 0, -10, 1},  {false, 0, SCROLL_PAGE_UP, 0, 100, -10},
        {false, 0, SCROLL_PAGE_DOWN, 0, -100, 10}, {false, 0, SCROLL_THUMB_POSITION, -3, 30, -3},
        {false, 25, SCROLL_LINE_UP, 0, 35, -3},   {false, 15, SCROLL_LINE_DOWN, 0, 5, 0},
    };
    for (const Case &c : cases) {
        canvas.m_bLibrary = c.library;
        canvas.m_fScrollX = c.offset;
        canvas.OnHScroll(c.code, c.position);
        EXPECT_EQ(canvas.m_fScrollX, c.expected) << c.code << " from " << c.offset;
        EXPECT_EQ(owner.hBar[3], c.thumb) << c.code << " from " << c.offset;
    }
    canvas.m_bLibrary = false;
    // -2.5 is cut toward zero and not rounded down to -3.
    EXPECT_EQ(CModelerCanvasState::ScrollPosOf(25), -2);
    const int repaints = owner.repaints;
    // A code without a scroll action must not cause a repaint.
    canvas.OnVScroll(8, 0);
    EXPECT_EQ(owner.repaints, repaints);
    canvas.OnVScroll(SCROLL_THUMB_TRACK, 4);
    EXPECT_EQ(canvas.m_fScrollY, -40);

    // Zoom about the centre keeps the model point under it.
    canvas.m_fScrollX = 12, canvas.m_fScrollY = -30;
    canvas.m_fZoom = 9.9f;
    // Taken before the step, because the scroll offsets have to change to hold it. For a view 800
    // wide it is 400 / 9.9 - 12 = 28.4, so at zoom 10 the horizontal offset must become 11.6.
    const PointF centre = canvas.GetViewCentre();
    canvas.GrowOrZoomIn(1);
    EXPECT_EQ(canvas.m_fZoom, 10);
    EXPECT_NEAR(canvas.GetViewCentre().x, centre.x, 1e-3);
    EXPECT_NEAR(canvas.GetViewCentre().y, centre.y, 1e-3);
    canvas.m_fZoom = 0.5f;
    canvas.ShrinkOrZoomOut(1);
    EXPECT_FLOAT_EQ(canvas.m_fZoom, 0.4f);

    // With a node selected the wheel grows the node instead.
    canvas.m_nodes = {LaidOutNode(1, 0, 0, 30, 30)};
    canvas.m_nodes[0].m_bSelected = true;
    // Growing adds 10 to the width, 30 to 40, and leaves the zoom alone.
    canvas.GrowOrZoomIn(1);
    EXPECT_EQ(canvas.m_nodes[0].m_w, 40);
    EXPECT_FLOAT_EQ(canvas.m_fZoom, 0.4f);

    // Fit: nothing before a layout; else the bounds' corner at the top left.
    canvas.m_nodes = {MapNode()};
    canvas.FitToView();
    EXPECT_FLOAT_EQ(canvas.m_fZoom, 0.4f);
    canvas.m_nodes = {LaidOutNode(1, 100, 50, 200, 100), LaidOutNode(2, 300, 50, 200, 100)};
    canvas.FitToView();
    // The bounds run from (100, 50) to (500, 150), 400 by 100. The offsets are the negated corner,
    // and the smaller of the two ratios, 2 and 6, becomes the zoom.
    EXPECT_EQ(canvas.m_fScrollX, -100);
    EXPECT_EQ(canvas.m_fScrollY, -50);
    EXPECT_FLOAT_EQ(canvas.m_fZoom, 2); // 800 / 400 against 600 / 100
    canvas.ResetZoom();
    EXPECT_EQ(canvas.m_fZoom, 1);

    // Resetting the zoom kept the offsets -100 and -50, so the corner maps to (0, 0). The sizes
    // are cut, not rounded: 10.7 gives 10.
    const QRect device = canvas.ModelToDevice(RectF{100, 50, 10.7f, 5.2f});
    EXPECT_EQ(device, QRect(0, 0, 10, 5));
    // The arguments are two opposite corners in either order. x runs from 20 back to 0 and y from
    // 10 to 30, which is put in order and shifted by the offsets to (100, 60) with size 20 by 20.
    const RectF model = canvas.DeviceRectToModel(20, 10, 0, 30);
    EXPECT_EQ(model, (RectF{100, 60, 20, 20}));
}

TEST_F(CanvasGeometryTest, BoundsLookupsAndOrderings)
{
    canvas.m_nodes = {LaidOutNode(1, 0, 0, 10, 10), LaidOutNode(2, 20, 20, 10, 10),
                      LaidOutNode(3, -5, 0, 5, 5)};
    canvas.m_nodes[0].m_nGroupId = canvas.m_nodes[1].m_nGroupId = 4;
    canvas.m_nodes[2].m_nObjectTopic = 8;
    canvas.m_nodes[2].m_nObjectId = 42;
    EXPECT_EQ(canvas.GetGroupBounds(4), (RectF{0, 0, 30, 30}));
    EXPECT_EQ(canvas.GetDrawingBounds(), (RectF{-5, 0, 35, 30}));
    // Starts at a value that is no answer, to show that -1 is really written when nothing is
    // selected.
    int single = 7;
    EXPECT_TRUE(canvas.GetSelectionBounds(&single).IsEmpty());
    EXPECT_EQ(single, -1);
    canvas.m_nodes[1].m_bSelected = true;
    EXPECT_EQ(canvas.GetSelectionBounds(&single), (RectF{20, 20, 10, 10}));
    EXPECT_EQ(single, 1);
    QPoint handle;
    ASSERT_TRUE(canvas.GetResizeHandlePoint(handle));
    EXPECT_EQ(handle, QPoint(30, 30));

    // The model bounds start from the first node even when it is empty.
    canvas.m_nodes.prepend(LaidOutNode(5, 0, 0, 0, 0));
    // The empty node at (50, 50) stretches the model bounds to 55 by 50, while the drawing bounds
    // skip it.
    canvas.m_nodes[0].m_rcBounds = RectF{50, 50, 0, 0};
    EXPECT_EQ(canvas.GetModelBounds(), (RectF{-5, 0, 55, 50}));
    EXPECT_EQ(canvas.GetDrawingBounds(), (RectF{-5, 0, 35, 30}));

    EXPECT_EQ(canvas.FindNode(3), 3);
    EXPECT_EQ(canvas.FindNode(9), -1);
    canvas.m_nodes.removeAt(1); // the index follows the array
    EXPECT_EQ(canvas.FindNode(3), 2);
    canvas.m_nodes.append(LaidOutNode(9, 0, 0, 1, 1));
    EXPECT_EQ(canvas.FindNode(9), 3);
    // The answer is a node id, though that node now sits at index 2, and 0 means none. FindNode
    // answers an index and uses -1 for none.
    EXPECT_EQ(canvas.FindObjectNode(8, 42), 3);
    EXPECT_EQ(canvas.FindObjectNode(8, 41), 0);
    EXPECT_EQ(canvas.FindLayer(0), 0);
    EXPECT_EQ(canvas.FindLayer(5), -1);

    ObjectRef big, small;
    big.m_value1 = 9, small.m_value1 = 2;
    big.m_value2 = 1, small.m_value2 = 1;
    // Descending order: the reference with the larger value sorts first, so comparing small with
    // big gives 1, and equal values give 0.
    EXPECT_EQ(CModelerCanvasState::CompareRefsByFirstValueDesc(small, big), 1);
    EXPECT_EQ(CModelerCanvasState::CompareRefsByFirstValueDesc(big, small), -1);
    EXPECT_EQ(CModelerCanvasState::CompareRefsBySecondValueDesc(big, small), 0);
}

} // namespace
