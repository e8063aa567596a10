/*
 * Checks the plain map and model records directly, with no window, controller or painting
 * involved. The tests run from default values and id counters through links and node geometry to
 * the copy operations and the naming of new models. Each builds its own records and shares no
 * state with the others, so they can run in any order. Most expectations pin down what an
 * operation must leave alone as well as what it changes.
 */
#include "modeler_fixture.h"

#include "data/model_record.h"

#include <gtest/gtest.h>

namespace
{

TEST(MapRecords, DefaultsAndTheBaseLayerOfANewCanvas)
{
    UseModelerStrings();
    const MapNode node;
    EXPECT_EQ(node.m_w, 30);
    EXPECT_EQ(node.m_crTextBoxFill, 0xFFFFFF80u);
    EXPECT_EQ(node.m_strFontName, "Verdana");
    EXPECT_EQ(node.m_fTextWidthFactor, 10);
    EXPECT_EQ(node.m_nPictureSize, 1);
    const MapLink link;
    EXPECT_EQ(link.m_crLabelBorder, 0xFF00FFFFu);
    EXPECT_TRUE(link.m_bLabelShadow);
    EXPECT_EQ(link.m_nWidth, 1);

    CModelerCanvasState canvas;
    // An assertion rather than an expectation, because the lines below index the first layer and
    // must not run on an empty list.
    ASSERT_EQ(canvas.m_layers.size(), 1);
    EXPECT_EQ(canvas.m_layers[0].m_nId, 0);
    EXPECT_EQ(canvas.m_layers[0].m_strName, "Base");
    EXPECT_TRUE(canvas.m_nodes.isEmpty());
    EXPECT_TRUE(canvas.m_links.isEmpty());
    EXPECT_EQ(canvas.m_model.m_name, "New model");

    EXPECT_EQ(canvas.AddLayer(), 1);
    EXPECT_EQ(canvas.m_layers[1].m_strName, "Layer 1");
    // Removing layer 1 makes id and index part: the next layer sits at index 1 but carries id 2.
    // Code holding a layer id must therefore not use it as an index.
    canvas.m_layers.removeLast();
    EXPECT_EQ(canvas.AddLayer(), 2); // never reused
    EXPECT_EQ(canvas.m_layers[1].m_nId, 2);
    // Nodes and groups count separately, and both start at 1 whatever ids the layers have used.
    EXPECT_EQ(canvas.NextNodeId(), 1);
    EXPECT_EQ(canvas.NextNodeId(), 2);
    EXPECT_EQ(canvas.NextGroupId(), 1);
}

TEST(MapRecords, LinksAreOnePerDirection)
{
    CModelerCanvasState canvas;
    canvas.AddLink(3, 5, 1, 2, 0xFF112233);
    // The second link from 3 to 5 is dropped without touching the first, whose arrows, width and
    // colour are checked below. The link from 5 to 3 counts as a different one.
    canvas.AddLink(3, 5, 0, 1, 0);
    canvas.AddLink(5, 3, 0, 1, 0);
    ASSERT_EQ(canvas.m_links.size(), 2);
    EXPECT_EQ(canvas.m_links[0].m_nArrows, 1);
    EXPECT_EQ(canvas.m_links[0].m_nWidth, 2);
    EXPECT_EQ(canvas.m_links[0].m_crLine, 0xFF112233u);
    EXPECT_TRUE(canvas.LinkExists(5, 3));
    EXPECT_FALSE(canvas.LinkExists(3, 4));
}

TEST(MapRecords, GrowShrinkAndSnap)
{
    struct Case {
        const char *what;
        float x, y, w, h, border, font;
        int grow, shrink;
        float ex, ey, ew, eh, eborder, efont;
    };
    // A step is 10 units on the larger side, and the result is a square round the old centre:
    // 60x30 grows to 70x70, its centre staying at (30, 15). Shrinking stops at 30, and the border
    // loses 1 for each 10 units really lost, so 35 to 30 takes only 0.5 from it. The font moves by
    // 3.333 a step, but a size of 10 is not reduced.
    const Case cases[] = {
        {"grow 60x30 by one", 0, 0, 60, 30, 3, 10, 1, 0, -5, -20, 70, 70, 4, 13.333f},
        {"shrink 30 does nothing", 7, 7, 30, 30, 3, 12, 0, 1, 7, 7, 30, 30, 3, 12},
        {"shrink 35 by one", 0, 0, 35, 35, 3, 10, 0, 1, 2.5f, 2.5f, 30, 30, 2.5f, 10},
        {"shrink 80 by two", 0, 0, 80, 80, 5, 20, 0, 2, 10, 10, 60, 60, 3, 13.334f},
        {"border held at 1", 0, 0, 50, 50, 1, 10, 0, 1, 5, 5, 40, 40, 1, 10},
    };
    for (const Case &c : cases) {
        MapNode n;
        n.m_x = c.x, n.m_y = c.y, n.m_w = c.w, n.m_h = c.h;
        n.m_fBorderWidth = c.border, n.m_fFontSize = c.font;
        n.m_bLayoutDirty = false;
        // Both calls run for every case, so a count of 0 must leave the node as it is.
        n.Grow(c.grow);
        n.Shrink(c.shrink);
        EXPECT_FLOAT_EQ(n.m_x, c.ex) << c.what;
        EXPECT_FLOAT_EQ(n.m_y, c.ey) << c.what;
        EXPECT_FLOAT_EQ(n.m_w, c.ew) << c.what;
        EXPECT_FLOAT_EQ(n.m_h, c.eh) << c.what;
        EXPECT_NEAR(n.m_fBorderWidth, c.eborder, 1e-4) << c.what;
        EXPECT_NEAR(n.m_fFontSize, c.efont, 1e-3) << c.what;
    }

    MapNode n;
    // The values lie just beside the midpoints of the 15 unit grid: 22.4 is below 22.5 and goes
    // back to 15, -7.6 is past -7.5 and goes on to -15.
    n.m_x = 22.4f, n.m_y = -7.6f;
    n.SnapToGrid(15, true);
    EXPECT_EQ(n.m_x, 15);
    EXPECT_EQ(n.m_y, -15);
    n.m_x = 0, n.m_y = 0, n.m_w = 40, n.m_h = 20;
    n.SnapToGrid(15, false);
    EXPECT_EQ(n.m_w, 45); // the larger of 45 and 15
    EXPECT_EQ(n.m_h, 45);
}

TEST(MapRecords, StyleContentAndTemplateCopies)
{
    MapNode source = LaidOutNode(7, 10, 20, 80, 40);
    source.m_strText = "Source";
    source.m_crFill = 0xFF00FF00;
    source.m_nObjectTopic = 8;
    source.m_nObjectId = 3;
    source.m_fBorderWidth = 6;
    source.m_nGroupId = 2;
    source.m_nLayerId = 1;
    source.m_bSelected = true;
    source.m_bBackground = true;
    source.m_strFontName = "Arial";

    MapNode style = LaidOutNode(1, 0, 0, 30, 30);
    style.CopyStyle(source);
    EXPECT_EQ(style.m_crFill, 0xFF00FF00u);
    EXPECT_EQ(style.m_w, 80);
    EXPECT_EQ(style.m_strFontName, "Arial");
    EXPECT_TRUE(style.m_strText.isEmpty());
    EXPECT_TRUE(style.m_bLayoutDirty);

    MapNode content = LaidOutNode(9, 1, 2, 30, 30);
    content.m_nLayerId = 4;
    // The text and the linked object come over, while the target keeps its own id, position and
    // layer. Group, selection and background flag are not taken from the source.
    content.CopyContent(source);
    EXPECT_EQ(content.m_nId, 9);
    EXPECT_EQ(content.m_x, 1);
    EXPECT_EQ(content.m_nLayerId, 4);
    EXPECT_EQ(content.m_nGroupId, 0);
    EXPECT_EQ(content.m_strText, "Source");
    EXPECT_EQ(content.m_nObjectId, 3);
    EXPECT_FALSE(content.m_bSelected);
    EXPECT_FALSE(content.m_bBackground);

    MapNode fromTemplate = LaidOutNode(9, 1, 2, 30, 30);
    fromTemplate.m_nObjectTopic = 5;
    fromTemplate.m_nObjectId = 11;
    fromTemplate.m_strText = "Text";
    // Unlike a style copy, a template leaves size and border width alone. The node also keeps its
    // own object, 5/11, and its text ends up empty instead of becoming "Source".
    fromTemplate.ApplyTemplate(source);
    EXPECT_EQ(fromTemplate.m_w, 30);
    EXPECT_EQ(fromTemplate.m_fBorderWidth, 3);
    EXPECT_EQ(fromTemplate.m_nObjectTopic, 5);
    EXPECT_EQ(fromTemplate.m_nObjectId, 11);
    EXPECT_TRUE(fromTemplate.m_strText.isEmpty());
    EXPECT_EQ(fromTemplate.m_crFill, 0xFF00FF00u);

    MapLink link, from;
    from.m_nDashStyle = 2;
    from.m_strLabel = "label";
    link.CopyStyle(from);
    EXPECT_EQ(link.m_nDashStyle, 2);
    EXPECT_TRUE(link.m_strLabel.isEmpty());
}

TEST(MapRecords, NewModelNamesByKind)
{
    UseModelerStrings();
    // Indexed by kind. Kind 7 has no name of its own and gets the same one as kind 0.
    const char *names[] = {"New model", "One-Case-Model", "Two-Case-Model", "One-Code-Model",
                           "Code-Theory-Mode", "Code-Co-Occurence-Mode",
                           "Code-Subcode-Segments-Model", "New model"};
    for (int kind = 0; kind <= 7; ++kind) {
        ModelRecord record;
        // Filled in first so that the checks show InitNew resetting a used record, not just
        // leaving a fresh one empty.
        record.m_id = 4;
        record.m_comment = "c";
        record.m_data = QByteArray("d");
        record.InitNew("Ann", kind);
        EXPECT_EQ(record.m_name, names[kind]) << kind;
        EXPECT_EQ(record.m_id, 0);
        EXPECT_EQ(record.m_author, "Ann");
        EXPECT_TRUE(record.m_date.IsValid());
        EXPECT_GT(record.m_date.m_date, 40000);
        EXPECT_TRUE(record.m_comment.isEmpty());
        EXPECT_TRUE(record.m_data.isEmpty());
    }
}

} // namespace
