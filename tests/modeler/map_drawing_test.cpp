/*
 * Draws small modeler maps into in-memory images and checks the result by counting pixels of given
 * colours or by comparing rectangles. A test builds nodes and links by hand, lets Layout or the
 * painter compute their text and bounds, then paints them to a window-sized image, an export
 * picture or a page rectangle. The fixture installs a measurer with fixed character widths, so
 * expected positions can be worked out on paper whatever fonts the machine has. That measurer is
 * state shared through the painter and must be taken out again before the fixture goes. The last
 * test stands outside the fixture and runs the canvas widget from screen through export to a PDF
 * printout.
 */
#include "modeler_fixture.h"

#include "modeler/map_painter.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_print_engine.h"
#include "modeler/text_measurer.h"
#include <QPrinter>
#include <QFileInfo>
#include "support/test_files.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Every character half the font size wide; a line the font size high.
class FixedMeasurer : public CTextMeasurer
{
public:
    // The width comes from the longest line and the height from the number of lines: "ab\r\ncdef"
    // at size 10 gives 4 x 5 = 20 wide and 2 x 10 = 20 high. Just "\r\n" separates lines, the same
    // pair the layout puts into wrapped text; a lone "\n" would count as a character.
    QSizeF Measure(const QString &, float size, const QString &text) const override
    {
        // Splitting an empty string still yields one empty line, which would be measured as one
        // line high. The default QSizeF returned instead is an invalid size, -1 by -1.
        if (text.isEmpty())
            return QSizeF();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The type matches QString::size(), as std::max needs both arguments to have the same
        // type.
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = std::max(longest, line.size());
        return QSizeF(longest * size / 2.0, lines.size() * size);
    }
};

// Gives the drawing tests their strings, a predictable text measurer and helpers to build a node,
// paint a map and count pixels.
class MapDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseModelerStrings();
        // The painter gets the address of a fixture member, and the painting calls take no
        // measurer of their own, so this must come before any of them.
        CMapPainter::SetMeasurer(&measurer);
    }
    // The measurer dies with the fixture, so the painter's pointer is cleared here, while the
    // object still exists.
    void TearDown() override { CMapPainter::SetMeasurer(nullptr); }

    static MapNode Node(float x, float y, float w, float h, const QString &text = QString())
    {
        MapNode node;
        // The id is the same for each node made here; a test that links nodes has to number them
        // itself.
        node.m_nId = 1;
        node.m_x = x, node.m_y = y, node.m_w = w, node.m_h = h;
        node.m_strText = text;
        return node;
    }
    // How many pixels of the image have exactly the colour.
    static int Count(const QImage &image, QRgb color)
    {
        int n = 0;
        // The alpha byte is forced to 255 on both sides, so red, green and blue alone decide. A
        // blended edge pixel does not match, which is why many tests ask for a minimum count and
        // not an exact one.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) | 0xFF000000) == (color | 0xFF000000);
        return n;
    }
    QImage Paint(CModelerCanvasState &canvas, QSize size = QSize(200, 200))
    {
        // The new image is not cleared, so the white that tests expect between the drawn things
        // has to come from DrawMap. The canvas is passed by non-const reference, and a test may
        // read the nodes' bounds after the call.
        QImage image(size, QImage::Format_ARGB32);
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, size);
        return image;
    }

    FixedMeasurer measurer;
};

TEST_F(MapDrawingTest, LayoutOfTextPictureAndBackgroundNodes)
{
    // 30 x 30, one short word, no picture, shadow or box, border 3.
    MapNode n = Node(100, 50, 30, 30, QStringLiteral("abcd"));
    // Text of four characters 20 wide means a font size of 10. The text is centred under the
    // symbol, at 100 + 15 - 10 = 105, and starts at about 80.83. The bounds reach 2 beyond the
    // symbol at the left, top and right, hence 98, 48 and 34, and end at 90.83 + 6 - 1.67, about
    // 95.17.
    n.Layout(measurer);
    const float u = 30.0f / 9;
    EXPECT_FLOAT_EQ(n.m_rcText.width, 20);
    EXPECT_FLOAT_EQ(n.m_rcText.x, 100 + 15 - 10);
    EXPECT_NEAR(n.m_rcText.y, 50 + 30 - 4 + 1 + 5.0 / 6 + 3, 1e-4);
    EXPECT_FLOAT_EQ(n.m_rcBounds.x, 98);
    EXPECT_FLOAT_EQ(n.m_rcBounds.y, 48);
    EXPECT_FLOAT_EQ(n.m_rcBounds.width, 34);
    EXPECT_NEAR(n.m_rcBounds.Bottom(), n.m_rcText.Bottom() + 6 - u / 2, 1e-4);
    // Layout clears the flag. A copy of a laid-out node inherits the cleared flag, so the copies
    // below set it again by hand after changing a field that moves things.
    EXPECT_FALSE(n.m_bLayoutDirty);

    // Without symbol the text takes its place.
    MapNode textOnly = Node(0, 0, 30, 30, QStringLiteral("ab"));
    textOnly.m_bShowSymbol = false;
    textOnly.Layout(measurer);
    EXPECT_FLOAT_EQ(textOnly.m_rcText.y, 0);
    // Without a symbol the bounds are the text grown by 2 on each side: "ab" is 10 x 10, which
    // gives 14 x 14 starting at y = -2.
    EXPECT_EQ(textOnly.m_rcBounds, (RectF{textOnly.m_rcText.x - 2, -2, textOnly.m_rcText.width + 4, 14}));

    // A 600 x 300 picture in a 30 x 30 node: 30 x 15, centred down by 7.5,
    // the text up by 7.5; in a background node at the corner.
    MapNode pictured = Node(0, 0, 30, 30, QStringLiteral("ab"));
    pictured.m_picture = QImage(600, 300, QImage::Format_ARGB32);
    MapNode plain = Node(0, 0, 30, 30, QStringLiteral("ab"));
    pictured.Layout(measurer);
    plain.Layout(measurer);
    // The longer side decides: 30 / 600 = 0.05, and 300 x 0.05 = 15.
    EXPECT_EQ(pictured.PictureSizeInNode(), QSizeF(30, 15));
    EXPECT_NEAR(pictured.m_rcText.y, plain.m_rcText.y - 7.5, 1e-4);
    EXPECT_FLOAT_EQ(pictured.m_rcBounds.y, 7.5f - 2);
    MapNode back = pictured;
    back.m_bBackground = true;
    // Assigning m_bBackground directly, on a copy that is already laid out, does not mark it for a
    // new layout.
    back.m_bLayoutDirty = true;
    back.Layout(measurer);
    EXPECT_FLOAT_EQ(back.m_rcBounds.y, -2);

    // A text box with and without a picture.
    MapNode boxed = Node(0, 0, 30, 30, QStringLiteral("ab"));
    boxed.m_bTextBox = true;
    boxed.Layout(measurer);
    // The box adds 1 on the left and right of the text and moves it down by 1; over a picture the
    // shift is 5, as the last check of this test shows.
    EXPECT_FLOAT_EQ(boxed.m_rcText.width, plain.m_rcText.width + 2);
    EXPECT_NEAR(boxed.m_rcText.y, plain.m_rcText.y + 1, 1e-4);
    MapNode boxedPicture = pictured;
    boxedPicture.m_bTextBox = true;
    boxedPicture.m_bLayoutDirty = true;
    boxedPicture.Layout(measurer);
    EXPECT_NEAR(boxedPicture.m_rcText.y, pictured.m_rcText.y + 5, 1e-4);
}

TEST_F(MapDrawingTest, WrappingKeepsLinesAndLongWords)
{
    struct Case {
        const char *text;
        float factor;
        const char *wrapped;
    };
    // Node width 10: the limit is 10 x factor; a character is 5 wide.
    const Case cases[] = {
        {"aa bb", 10, "aa bb"},
        {"aaaa bbbb cc", 2, "aaaa\r\nbbbb\r\ncc"},
        {"aaaa bbbb\r\ncc d", 2, "aaaa\r\nbbbb\r\ncc d"},
        {"aaaa bbbb\r\ncc dd", 2, "aaaa\r\nbbbb\r\ncc\r\ndd"},
        {"abcdefghij", 1, "abcdefghij"},
        {"a bcdefghij", 1, "a\r\nbcdefghij"},
    };
    // A line that exactly meets the limit stays whole: at factor 2 the limit is 20, "cc d" is 4 x
    // 5 = 20 and fits, while "cc dd" is 25 and breaks. Breaks already in the text are kept, and
    // the space at a new break disappears. A word longer than the limit is moved to its own line
    // but not cut.
    for (const Case &c : cases) {
        MapNode n = Node(0, 0, 10, 10, QString::fromLatin1(c.text));
        n.m_fTextWidthFactor = c.factor;
        n.Layout(measurer);
        EXPECT_EQ(n.m_strWrappedText, QString::fromLatin1(c.wrapped)) << c.text;
    }
    MapNode wide = Node(0, 0, 10, 10, QStringLiteral("abcdefghij"));
    wide.m_fTextWidthFactor = 1;
    wide.Layout(measurer);
    // The uncut word is 10 x 5 = 50 wide, so the text rectangle may be wider than the limit of 10.
    EXPECT_GT(wide.m_rcText.width, 10);
}

TEST_F(MapDrawingTest, PicturesAreHeldAtTheirSizeClass)
{
    QTemporaryDir dir;
    // Writes a red picture into the temporary directory and returns its path; the file lasts as
    // long as dir does.
    auto picture = [&](int w, int h, const char *name) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QString::fromLatin1(name));
        image.save(path);
        return path;
    };
    struct Case {
        int w, h, sizeClass;
        bool library;
        QSize expected;
    };
    const QString big = picture(1000, 500, "big.png");
    const Case cases[] = {
        {1000, 500, 1, false, {300, 150}}, {1000, 500, 2, false, {600, 300}},
        {1000, 500, 3, false, {1000, 500}}, {1000, 500, 1, true, {60, 30}},
        {1000, 500, 0, false, {1000, 500}}, {1000, 500, 9, false, {300, 150}},
    };
    // The longer side is brought down to 300 for class 1 and 600 for class 2, so 1000 x 500
    // becomes 300 x 150 or 600 x 300. Classes 0 and 3 keep the full size, and the unknown class 9
    // is treated like class 1. In a library, class 1 shrinks to 60 x 30.
    for (const Case &c : cases) {
        MapNode n;
        n.m_strPicturePath = big;
        n.m_nPictureSize = c.sizeClass;
        EXPECT_TRUE(n.LoadPicture(c.library));
        EXPECT_EQ(n.m_picture.size(), c.expected) << c.sizeClass << c.library;
    }
    // Small pictures are not enlarged. Both rounds write the same file name, so the second load
    // has to read the new contents and not pixels remembered by path.
    for (auto [w, h] : {std::pair{20, 20}, std::pair{300, 100}}) {
        MapNode n;
        n.m_strPicturePath = picture(w, h, "p.png");
        n.LoadPicture(false);
        EXPECT_EQ(n.m_picture.size(), QSize(w, h));
    }
    MapNode background;
    background.m_bBackground = true;
    background.m_strPicturePath = big;
    // Being a background node outweighs the library flag, which would otherwise have made the
    // picture smaller.
    background.LoadPicture(true);
    EXPECT_EQ(background.m_picture.size(), QSize(1000, 500));

    // Missing, cut and renamed files: no picture, the path kept, still drawn.
    QFile cut(dir.filePath("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Sixty bytes hold the PNG signature and the header chunk, 33 bytes together, but not the
    // pixels: the file looks like a picture until it is decoded.
    cut.write(ReadFile(big).left(60));
    cut.close();
    WriteFile(dir.filePath("text.jpg"), "not a picture");
    for (const QString &path : {dir.filePath("missing.jpg"), dir.filePath("cut.png"), dir.filePath("text.jpg")}) {
        MapNode n = Node(0, 0, 30, 30);
        n.m_strPicturePath = path;
        n.LoadPicture(false);
        EXPECT_FALSE(n.HasPicture()) << path.toStdString();
        EXPECT_EQ(n.m_strPicturePath, path);
        // A failed load must leave a node that can still be laid out; its width is the usual 30 +
        // 2 x 2 = 34.
        n.Layout(measurer);
        EXPECT_EQ(n.m_rcBounds.width, 34);
    }
    // A metafile shows a placeholder; an empty path releases the picture.
    MapNode meta;
    // No such file is written, yet loading succeeds: the placeholder depends on the path, not on
    // readable contents.
    meta.m_strPicturePath = dir.filePath("chart.wmf");
    EXPECT_TRUE(meta.LoadPicture(false));
    EXPECT_TRUE(meta.HasPicture());
    meta.m_strPicturePath.clear();
    EXPECT_FALSE(meta.LoadPicture(false));
    EXPECT_FALSE(meta.HasPicture());
}

TEST_F(MapDrawingTest, ShapesShadowsAndMemoLetters)
{
    // Shape 14 is one past the last drawable number and must leave neither a fill nor a shadow.
    for (int shape = 0; shape <= 14; ++shape) {
        for (bool shadow : {false, true}) {
            CModelerCanvasState canvas;
            MapNode n = Node(40, 40, 90, 90);
            n.m_nShape = shape;
            n.m_bShadow = shadow;
            n.m_crFill = 0xFF00C000;
            n.m_crBorder = 0xFF0000FF; // no blend of it reads as the shadow's grey
            canvas.m_nodes.append(n);
            const QImage image = Paint(canvas);
            const bool drawn = shape <= 13;
            EXPECT_EQ(Count(image, 0xFF00C000) > 100, drawn) << shape;
            EXPECT_EQ(Count(image, 0xFF808080) > 20, drawn && shadow) << shape << shadow;
            if (shape >= 7 && shape <= 11) {
                // The memo shapes 7 to 11 carry a letter: red for 7, blue for 8 and magenta for 9
                // to 11.
                const QRgb letter = shape == 7 ? 0xFFFF0000 : shape == 8 ? 0xFF0000FF : 0xFFFF00FF;
                EXPECT_GT(Count(image, letter), 10) << shape;
            }
        }
    }
}

TEST_F(MapDrawingTest, GridSelectionLayersAndBackgroundNodes)
{
    CModelerCanvasState canvas;
    canvas.m_bGridOn = true;
    canvas.m_fZoom = 2;
    QImage image = Paint(canvas, QSize(100, 100));
    // A dot of one device pixel every 15 units (30 pixels at zoom 2).
    EXPECT_EQ(image.pixel(30, 30) | 0xFF000000, 0xFFC4C4C4u);
    EXPECT_EQ(image.pixel(31, 30) | 0xFF000000, 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(30, 31) | 0xFF000000, 0xFFFFFFFFu);
    // At 30 pixels apart, dots fall at 0, 30, 60 and 90 in both directions, so 4 x 4 = 16 in a 100
    // x 100 image.
    EXPECT_EQ(Count(image, 0xFFC4C4C4), 16);

    // The frame at zoom 2 is one pixel; the resize handle 10 pixels.
    canvas.m_bGridOn = false;
    MapNode a = Node(10, 10, 20, 20);
    a.m_bSelected = true;
    a.m_nShape = 99; // draws nothing of its own
    canvas.m_nodes.append(a);
    image = Paint(canvas, QSize(200, 200));
    // Read after Paint, because the painting lays the node out; before it the bounds would not be
    // computed.
    const RectF s = canvas.m_nodes[0].m_rcBounds;
    const int right = int(s.Right() * 2), bottom = int(s.Bottom() * 2);
    EXPECT_GE(Count(image, 0xFF0000FF), 95);
    // The handle is centred on the lower right corner and reaches 5 pixels each way, so an offset
    // of 4 lies inside it and one of 6 outside.
    EXPECT_EQ(image.pixel(right + 4, bottom + 4) | 0xFF000000, 0xFF0000FFu);
    EXPECT_EQ(image.pixel(right + 6, bottom + 6) | 0xFF000000, 0xFFFFFFFFu);
    // In a library the selected node gets no resize handle.
    canvas.m_bLibrary = true;
    image = Paint(canvas, QSize(200, 200));
    EXPECT_NE(image.pixel(right + 4, bottom + 4) | 0xFF000000, 0xFF0000FFu);
    canvas.m_bLibrary = false;

    // Hidden layers are drawn nowhere; a background node not first shows in
    // the export only.
    canvas.m_nodes.clear();
    canvas.m_fZoom = 1;
    MapNode hidden = Node(0, 0, 60, 60);
    hidden.m_crFill = 0xFF00C000;
    // A canvas starts with one layer, so the layer added here sits at index 1; it has to exist
    // before the next line hides it.
    hidden.m_nLayerId = canvas.AddLayer();
    canvas.m_layers[1].m_bVisible = false;
    MapNode back = Node(80, 0, 60, 60);
    back.m_bBackground = true;
    back.m_bShowBounds = true;
    // The background node is put last on purpose. Its bounds are drawn in the same grey as the
    // grid dots, so the counts below mean something only while the grid is off.
    canvas.m_nodes = {Node(150, 0, 30, 30), hidden, back};
    image = Paint(canvas);
    EXPECT_EQ(Count(image, 0xFF00C000), 0);
    EXPECT_EQ(Count(image, 0xFFC4C4C4), 0);
    const QImage exported = CMapPainter::RenderPicture(canvas);
    EXPECT_EQ(Count(exported, 0xFF00C000), 0);
    EXPECT_GT(Count(exported, 0xFFC4C4C4), 0);
}

TEST_F(MapDrawingTest, LinksArrowsLabelsAndTheRubberLine)
{
    CModelerCanvasState canvas;
    canvas.m_nodes = {Node(0, 0, 30, 30), Node(150, 0, 30, 30)};
    // Links find their ends by id, and Node numbers both nodes 1. Shape 99 then keeps the nodes
    // themselves from painting, so the link is what the colour counts see.
    canvas.m_nodes[0].m_nId = 1;
    canvas.m_nodes[1].m_nId = 2;
    canvas.m_nodes[0].m_nShape = canvas.m_nodes[1].m_nShape = 99;
    canvas.AddLink(1, 2, 1, 2, 0xFFFF0000);
    // Counts red in a window 9 pixels wide and 20 high around x. A plain line fills a few rows of
    // it, an arrow head many more, so the two ends can be compared.
    auto redNear = [&](const QImage &image, int x) {
        int n = 0;
        for (int y = 5; y < 25; ++y)
            for (int dx = -4; dx <= 4; ++dx)
                n += (image.pixel(x + dx, y) | 0xFF000000) == 0xFFFF0000;
        return n;
    };
    PointF a, b;
    // The end points depend on the nodes' bounds, so the layout must come before they are asked
    // for.
    CMapPainter::LayoutAll(canvas);
    canvas.GetLinkEndpoints(0, 1, a, b);
    QImage image = Paint(canvas);
    const int head = redNear(image, int(b.x) - 6), tail = redNear(image, int(a.x) + 6);
    EXPECT_GT(head, tail + 4); // one head, at the target
    // The value 3 turns the arrow round: now the head is at the source.
    canvas.m_links[0].m_nArrows = 3;
    image = Paint(canvas);
    EXPECT_GT(redNear(image, int(a.x) + 6), redNear(image, int(b.x) - 6) + 4);
    canvas.m_links[0].m_bSelected = true;
    image = Paint(canvas);
    EXPECT_EQ(Count(image, 0xFFFF0000), 0);
    EXPECT_GT(Count(image, 0xFF0000FF), 100);
    // A picture or a printout shows the link in its own colour, not selected.
    for (const QImage &out : {CMapPainter::RenderPicture(canvas), [&] {
             QImage page(300, 100, QImage::Format_ARGB32);
             // A new image holds undefined pixels; the caller supplies the white page before
             // rendering.
             page.fill(Qt::white);
             QPainter painter(&page);
             CMapPainter::RenderToRect(painter, canvas, page.rect());
             return page;
         }()}) {
        EXPECT_GT(Count(out, 0xFFFF0000), 20);
        EXPECT_EQ(Count(out, 0xFF0000FF), 0);
    }
    EXPECT_TRUE(canvas.m_links[0].m_bSelected); // the window keeps its selection

    // A label without a box still lies on its fill.
    canvas.m_links[0].m_bSelected = false;
    canvas.m_links[0].m_strLabel = QStringLiteral("label");
    canvas.m_links[0].m_crLabelFill = 0xFFFFFF00;
    image = Paint(canvas);
    EXPECT_GT(Count(image, 0xFFFFFF00), 100);

    // Label steps.
    MapLink link;
    link.m_fFontSize = 95;
    link.GrowFont(1);
    EXPECT_EQ(link.m_fFontSize, 95); // no label
    link.m_strLabel = QStringLiteral("x");
    link.GrowFont(1);
    EXPECT_EQ(link.m_fFontSize, 100);
    link.m_fFontSize = 15;
    link.ShrinkFont(1);
    EXPECT_EQ(link.m_fFontSize, 10);

    // The pointer line: nothing inside the start node, black otherwise.
    canvas.m_links.clear();
    canvas.m_nMode = CANVAS_MODE_CONNECT;
    // This is an index into m_nodes, not an id: 0 names the node with id 1, the start of the line.
    // The links were removed because a red one has a grey value of 87, below the 160 that counts
    // as dark.
    canvas.m_nPressed = 0;
    canvas.m_ptLast = QPoint(10, 10);
    auto dark = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 160;
        return n;
    };
    image = Paint(canvas);
    EXPECT_EQ(dark(image), 0);
    // This point lies outside the start node, which covers 0 to 30 in both directions, so the line
    // appears.
    canvas.m_ptLast = QPoint(120, 60);
    image = Paint(canvas);
    EXPECT_GT(dark(image), 20);
}

TEST_F(MapDrawingTest, ExportSizeNamesAndFailures)
{
    QTemporaryDir dir;
    CModelerCanvas widget;
    QStringList told, informed;
    // Failures arrive through m_tell and successes through m_inform; collecting both shows that an
    // export reports on the right one.
    widget.m_tell = [&](const QString &text) { told << text; };
    widget.m_inform = [&](const QString &text) { informed << text; };
    CModelerCanvasState &canvas = widget.State();
    // An empty map has nothing to export: the call fails with one message and leaves no file
    // behind.
    EXPECT_FALSE(widget.ExportPictureTo(dir.filePath("empty.jpg"), false));
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.jpg")));

    MapNode n = LaidOutNode(1, -20, 10, 100, 40);
    n.m_nShape = SHAPE_RECTANGLE;
    n.m_crFill = 0xFFFF0000;
    n.m_fBorderWidth = 1;
    canvas.m_nodes.append(n);
    double scale = 0;
    QImage image = CMapPainter::RenderPicture(canvas, &scale);
    // The bounds of 100 x 40 are enlarged five times. The left edge is at -20, so pixel 50 is
    // model x = -20 + 50 / 5 = -10.
    EXPECT_EQ(image.size(), QSize(500, 200));
    EXPECT_EQ(scale, 5);
    EXPECT_EQ(image.pixel(1, 1) | 0xFF000000, 0xFFFFFFFFu);  // model (-19.8, 10.2)
    EXPECT_EQ(image.pixel(50, 50) | 0xFF000000, 0xFFFF0000u); // model (-10, 20)
    canvas.m_nodes[0].m_rcBounds.width = 100.6f;
    // The fraction of the width is dropped before scaling; at the same scale 100.6 x 5 would give
    // 503.
    EXPECT_EQ(CMapPainter::RenderPicture(canvas).width(), 500);

    QByteArray format;
    // A known ending wins over the flag and is recognised in capitals too. ".jpeg" is not one of
    // them, so ".jpg" is added after it; a name without an ending follows the flag. The format
    // always comes back in lower case here.
    EXPECT_EQ(CMapPainter::PicturePathFor("/a/m.jpeg", false, format), "/a/m.jpeg.jpg");
    EXPECT_EQ(format, "jpg");
    EXPECT_EQ(CMapPainter::PicturePathFor("/a/m.JPG", true, format), "/a/m.JPG");
    EXPECT_EQ(format, "jpg");
    EXPECT_EQ(CMapPainter::PicturePathFor("/a/m", true, format), "/a/m.bmp");
    EXPECT_EQ(format, "bmp");

    // The failed export of the empty map left a message, which would upset the check for silence
    // further down.
    told.clear();
    ASSERT_TRUE(widget.ExportPictureTo(dir.filePath("m"), true));
    EXPECT_EQ(QImageReader(dir.filePath("m.bmp")).size(), QSize(500, 200));
    ASSERT_TRUE(widget.ExportPictureTo(dir.filePath("m.jpg"), true));
    // The reader looks at the contents, so this shows that the ".jpg" name really led to JPEG data
    // although the flag asked for a bitmap.
    EXPECT_EQ(QImageReader(dir.filePath("m.jpg")).format(), "jpeg");
    // Each export ends with one line that names the file.
    const QString written = QStringLiteral("The picture has been written to %1.");
    EXPECT_EQ(informed, (QStringList{written.arg(QDir::toNativeSeparators(dir.filePath("m.bmp"))),
                                     written.arg(QDir::toNativeSeparators(dir.filePath("m.jpg")))}));
    EXPECT_TRUE(told.isEmpty());
    informed.clear();
    // The directory "none" does not exist, so the file cannot be opened.
    EXPECT_FALSE(widget.ExportPictureTo(dir.filePath("none/m.jpg"), false));
    ASSERT_EQ(told.size(), 1);
    // Just the beginning is compared, as the reason after the colon comes from the system and may
    // differ.
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The file %1 could not be written: ")
                                       .arg(QDir::toNativeSeparators(dir.filePath("none/m.jpg")))))
        << qPrintable(told[0]);
    // A percent sign would mean a placeholder was left unfilled.
    EXPECT_FALSE(told[0].contains(QLatin1Char('%'))) << qPrintable(told[0]);
    EXPECT_TRUE(informed.isEmpty());

    // A model file that cannot be read is told as read, not written.
    told.clear();
    widget.ReportFileError(dir.filePath("bad.mod"), QStringLiteral("Not a model file."), true);
    EXPECT_EQ(told, QStringList{QStringLiteral("The file %1 could not be read: Not a model file.")
                                    .arg(QDir::toNativeSeparators(dir.filePath("bad.mod")))});
    // One JPEG remains in the directory, m.jpg; the two failed exports left none there.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.jpg"}).size() == 1);
}

TEST_F(MapDrawingTest, RenderToRectCentresOnThePage)
{
    CModelerCanvasState canvas;
    MapNode n = LaidOutNode(1, 0, 0, 200, 100);
    n.m_nShape = SHAPE_RECTANGLE;
    n.m_crFill = 0xFFFF0000;
    // With no border width and a border in the fill colour, the red area is the whole symbol.
    n.m_fBorderWidth = 0;
    n.m_crBorder = 0xFFFF0000;
    canvas.m_nodes.append(n);
    for (QSize page : {QSize(1000, 2000), QSize(2000, 1000)}) {
        QImage image(page, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QRect rect = CModelerPrintEngine::ContentRect(QRect(QPoint(0, 0), page));
        CMapPainter::RenderToRect(painter, canvas, rect);
        // Painting must be finished before the pixels are read.
        painter.end();
        // The limits start inside out, so the first red pixel found sets all four. Looking at
        // every fourth pixel saves time and costs up to 4 pixels of accuracy, which the tolerances
        // below allow for.
        int left = page.width(), right = 0, top = page.height(), bottom = 0;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4)
                if ((image.pixel(x, y) | 0xFF000000) == 0xFFFF0000) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // The symbol lies 3 units inside the bounds on every side.
        EXPECT_NEAR((left + right) / 2.0, rect.center().x(), 6) << page.width();
        EXPECT_NEAR((top + bottom) / 2.0, rect.center().y(), 6) << page.width();
        // On the tall page the width limits the scale of the 200 x 100 model, so its symbol takes
        // (200 - 6) / 200 of the rectangle. On the wide page the height may be the limit, so no
        // width is checked.
        if (page.width() < page.height())
            EXPECT_NEAR(right - left, rect.width() * 194.0 / 200, 10);
    }
    // An empty model gives an empty page, without dividing by zero.
    CModelerCanvasState empty;
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    CMapPainter::RenderToRect(painter, empty, QRect(0, 0, 100, 100));
    painter.end();
    // The page was filled white beforehand, so all 10000 pixels staying white shows that nothing
    // was drawn.
    EXPECT_EQ(Count(page, 0xFFFFFFFF), 100 * 100);
}

} // namespace

namespace
{

// A model with every shape, pictures, link styles, grid and a selection; with
// TALVER_MODELER_SHOTS set, its screen, exports and printout are kept there
// for a look.
TEST(ModelerCanvasWidget, PaintsExportsAndPrintsAFixtureModel)
{
    // There is no fixture here, so the strings are set up by hand and the text is measured without
    // FixedMeasurer.
    UseModelerStrings();
    QTemporaryDir dir;
    // Without the variable the results go to the temporary directory and vanish with it.
    const QString shots = qEnvironmentVariable("TALVER_MODELER_SHOTS", dir.path());
    QImage photo(800, 400, QImage::Format_RGB32);
    photo.fill(QColor(70, 130, 180));
    // The unnamed painter ends with this statement, so the image is free to be saved.
    QPainter(&photo).fillRect(0, 250, 800, 150, QColor(60, 160, 60));
    photo.save(dir.filePath("photo.jpg"));
    photo.save(dir.filePath("photo.bmp"));
    photo.save(dir.filePath("photo.tif"));

    CModelerCanvas widget;
    widget.resize(900, 560);
    CModelerCanvasState &canvas = widget.State();
    const QStringList names = {"Ellipse", "Text",  "Code", "Coding", "Memo", "Group", "Set",
                               "Memo !",  "Memo ?", "Memo T", "Memo L", "Memo M", "Rectangle", "Rounded"};
    for (int shape = 0; shape <= 13; ++shape) {
        MapNode node;
        node.m_nId = canvas.NextNodeId();
        node.m_nShape = shape;
        node.m_strText = names[shape];
        // Seven nodes to a row: shape 9 lands in column 2, row 1, at x = 260 and y = 140.
        node.m_x = 20 + (shape % 7) * 120;
        node.m_y = 20 + (shape / 7) * 120;
        node.m_w = node.m_h = 50;
        node.m_crFill = shape % 2 ? 0xFFFFE0A0 : 0xFFC0E0FF;
        node.m_bShadow = shape % 3 == 0;
        node.m_bTextBox = shape % 4 == 1;
        // Shape 5 is among those given a box above, since 5 % 4 is 1, so its box shadow has a box
        // to belong to.
        node.m_bTextBoxShadow = shape == 5;
        canvas.m_nodes.append(node);
    }
    const QStringList pictures = {dir.filePath("photo.jpg"), dir.filePath("photo.bmp"), dir.filePath("photo.tif"),
                                  dir.filePath("diagram.wmf")};
    for (int i = 0; i < pictures.size(); ++i) {
        MapNode node;
        node.m_nId = canvas.NextNodeId();
        node.m_strText = QFileInfo(pictures[i]).suffix().toUpper();
        node.m_strPicturePath = pictures[i];
        node.m_x = 20 + i * 120;
        node.m_y = 280;
        node.m_w = node.m_h = 80;
        // The results of saving and loading are not checked: where Qt has no TIFF plugin, that
        // node is simply drawn without its picture. The WMF file is never written and shows the
        // placeholder.
        node.LoadPicture(false);
        canvas.m_nodes.append(node);
    }
    for (int i = 0; i < 6; ++i) {
        // Connects the first row to the second and relies on the nodes being numbered from 1 in
        // the order they were added. The shift binds before the "or", so the red part runs from 0
        // to 0x30 x 5 = 240 and stays within its byte.
        canvas.AddLink(i + 1, i + 8, i % 4, 1 + i % 3, 0xFF000000 | (0x30 * i) << 16);
        // The reference is good until the next AddLink, which may move the list, so it is fetched
        // anew in each round.
        MapLink &link = canvas.m_links.last();
        link.m_nDashStyle = i % 3;
        link.m_strLabel = i % 2 ? QStringLiteral("leads to") : QString();
        link.m_bLabelBox = i == 3;
    }
    canvas.m_links[4].m_bSelected = true;
    canvas.m_nodes[2].m_bSelected = true;
    canvas.m_nodes[2].m_strGeoLink = QStringLiteral("route.kml");
    canvas.m_bGridOn = true;
    widget.show();
    for (float zoom : {1.0f, 2.0f}) {
        canvas.m_fZoom = zoom;
        // Grabbing the viewport leaves out the frame and scroll bars of the widget.
        const QImage screen = widget.viewport()->grab().toImage();
        ASSERT_FALSE(screen.isNull());
        screen.save(QDir(shots).filePath(QStringLiteral("modeler-canvas-zoom%1.png").arg(int(zoom))));
    }
    canvas.m_fZoom = 1;
    ASSERT_TRUE(widget.ExportPictureTo(QDir(shots).filePath("modeler-export.jpg"), false));
    ASSERT_TRUE(widget.ExportPictureTo(QDir(shots).filePath("modeler-export.bmp"), true));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(shots).filePath("modeler-print.pdf"));
    CModelerPrintEngine engine(&widget);
    ASSERT_TRUE(engine.PrintTo(printer));
    const QByteArray pdf = ReadFile(QDir(shots).filePath("modeler-print.pdf"));
    // The character after "Page" is part of each search, because "/Type /Pages", the page tree,
    // would otherwise be counted as well. One match means the map was printed on a single page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

} // namespace
