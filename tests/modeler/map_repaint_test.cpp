#include "modeler_fixture.h"

#include "modeler/canvas_controller.h"
#include "modeler/map_painter.h"
#include "modeler/map_painter_cache.h"
#include "modeler/modeler_canvas.h"
#include "modeler/text_measurer.h"

#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{

constexpr QSize CLIENT(420, 320);

// A window that repaints into an image through the paint cache, as the
// canvas widget does.
struct RepaintingOwner : CModelerCanvasOwner {
    explicit RepaintingOwner(CModelerCanvasState &c) : canvas(c), image(CLIENT, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::red); // anything a repaint misses shows
    }
    QSize ClientSize() const override { return CLIENT; }
    void Repaint() override
    {
        changed |= cache.Update(canvas, CLIENT);
        QPainter painter(&image);
        CMapPainter::DrawMap(painter, canvas, CLIENT, QRegion(), &cache);
    }
    CModelerCanvasState &canvas;
    QImage image;
    CMapPaintCache cache;
    bool changed = false;
};

// The rectangle round the pixels in which two pictures differ.
QRect DifferingPixels(const QImage &a, const QImage &b)
{
    QRect differing;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                differing |= QRect(x, y, 1, 1);
    return differing;
}

QImage PaintWhole(CModelerCanvasState &canvas)
{
    QImage image(CLIENT, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    QPainter painter(&image);
    CMapPainter::DrawMap(painter, canvas, CLIENT);
    return image;
}

// Nodes of several shapes, with shadows, text boxes and texts of one and
// two lines, on two layers; links with labels, boxes, dashes and arrows.
void BuildModel(CModelerCanvasState &canvas)
{
    canvas.m_bGridOn = true;
    canvas.m_nCurrentLayerId = canvas.AddLayer();
    const int shapes[] = {SHAPE_ELLIPSE, SHAPE_CODE, SHAPE_MEMO_QUESTION, SHAPE_TEXTGROUP, SHAPE_ROUNDED,
                          SHAPE_CODING, SHAPE_TEXT, SHAPE_RECTANGLE};
    for (int i = 0; i < 8; ++i) {
        MapNode node;
        node.m_nId = canvas.NextNodeId();
        node.m_nShape = shapes[i];
        node.m_x = float(30 + (i % 4) * 95);
        node.m_y = float(30 + (i / 4) * 140);
        node.m_w = node.m_h = float(30 + 4 * i);
        node.m_strText = i % 3 == 0 ? QStringLiteral("Two\r\nlines %1").arg(i) : QStringLiteral("Node %1").arg(i);
        node.m_bShadow = i % 2 == 0;
        node.m_bTextBox = i % 3 == 1;
        node.m_bTextBoxShadow = i == 4;
        node.m_crFill = 0xFF000000u | (0x203040u * (i + 1));
        node.m_nLayerId = i == 7 ? canvas.m_nCurrentLayerId : 0;
        canvas.m_nodes.append(node);
    }
    const int ends[][2] = {{1, 2}, {2, 6}, {3, 8}, {5, 4}, {1, 7}, {6, 8}, {4, 3}};
    for (const auto &end : ends) {
        canvas.AddLink(end[0], end[1], int(canvas.m_links.size() % 4), 1 + int(canvas.m_links.size() % 3), 0xFF204080);
        MapLink &link = canvas.m_links.last();
        link.m_strLabel = QStringLiteral("label %1").arg(canvas.m_links.size());
        link.m_bLabelBox = canvas.m_links.size() % 2 == 0;
        link.m_nDashStyle = int(canvas.m_links.size() % 3);
    }
    canvas.m_links[2].m_bSelected = true;
}

} // namespace

// After every kind of change a repaint through the cache gives the picture
// of a paint without it, pixel for pixel: what the cache keeps is measured
// again whenever the look of a node or link changes.
TEST(MapRepaint, RepaintsThroughTheCacheGiveThePictureOfAFreshPaint)
{
    struct Case {
        const char *name;
        std::function<void(CModelerCanvasState &, CCanvasController &)> change;
    };
    auto node = [](CModelerCanvasState &c, int i) -> MapNode & { return c.m_nodes[i]; };
    const Case cases[] = {
        {"drag step of two selected nodes",
         [](CModelerCanvasState &c, CCanvasController &ctl) {
             c.m_nodes[0].m_bSelected = c.m_nodes[2].m_bSelected = true;
             ctl.OnLButtonDown(QPoint(40, 40), false);
             ctl.OnMouseMove(QPoint(47, 44));
             ctl.OnMouseMove(QPoint(52, 41));
         }},
        {"selection of another node",
         [](CModelerCanvasState &c, CCanvasController &ctl) { ctl.OnLButtonDown(QPoint(150, 45), false); }},
        {"text",
         [&](CModelerCanvasState &c, CCanvasController &) {
             node(c, 5).m_strText = QStringLiteral("A much longer text than before");
             node(c, 5).m_bLayoutDirty = true;
         }},
        {"font size and face",
         [&](CModelerCanvasState &c, CCanvasController &) {
             node(c, 1).m_fFontSize = 14;
             node(c, 2).m_strFontName = QStringLiteral("Courier");
             node(c, 1).m_bLayoutDirty = node(c, 2).m_bLayoutDirty = true;
         }},
        {"size",
         [&](CModelerCanvasState &c, CCanvasController &) {
             node(c, 3).m_w = node(c, 3).m_h = 60;
             node(c, 3).m_bLayoutDirty = true;
         }},
        {"colours",
         [&](CModelerCanvasState &c, CCanvasController &) {
             node(c, 4).m_crFill = 0xFFFF8000;
             node(c, 6).m_crText = 0xFF00A000;
             c.m_links[3].m_crLine = 0xFFFF0000;
         }},
        {"link label and selection",
         [](CModelerCanvasState &c, CCanvasController &) {
             c.m_links[0].m_strLabel = QStringLiteral("another label");
             c.m_links[2].m_bSelected = false;
         }},
        {"layer hidden", [](CModelerCanvasState &c, CCanvasController &) {
             c.SetLayerVisible(c.m_nCurrentLayerId, false);
         }},
        {"order of two nodes",
         [](CModelerCanvasState &c, CCanvasController &) { std::swap(c.m_nodes[0], c.m_nodes[4]); }},
        {"zoom", [](CModelerCanvasState &c, CCanvasController &) { c.m_fZoom = 1.4f; }},
        {"scroll", [](CModelerCanvasState &c, CCanvasController &) { c.m_fScrollX -= 7.5f; }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CModelerCanvasState canvas;
        RepaintingOwner owner(canvas);
        canvas.Attach(nullptr, &owner);
        BuildModel(canvas);
        canvas.m_fZoom = 1.1f;
        owner.Repaint();
        ASSERT_TRUE(owner.changed);
        ASSERT_EQ(DifferingPixels(owner.image, PaintWhole(canvas)), QRect());

        CCanvasController ctl(canvas);
        owner.changed = false;
        test.change(canvas, ctl); // the controller repaints as it goes
        owner.Repaint();
        EXPECT_TRUE(owner.changed);
        EXPECT_EQ(DifferingPixels(owner.image, PaintWhole(canvas)), QRect());
        // Nothing changed since.
        EXPECT_FALSE(owner.cache.Update(canvas, CLIENT));
    }
}

// Texts are drawn from glyphs laid out once; they must be the pixels of the
// text drawn with the font at its size, line by line.
TEST(MapRepaint, CachedGlyphsDrawWhatTheFontDraws)
{
    const QString face = QStringLiteral("Verdana");
    const QString text = QStringLiteral("Code \u00e4\u00df 12\r\nsecond line, longer");
    for (const qreal zoom : {1.0, 1.3, 2.5}) {
        SCOPED_TRACE(zoom);
        QImage cached(300, 160, QImage::Format_ARGB32_Premultiplied), direct = cached;
        for (int pass = 0; pass < 2; ++pass) { // the second from the cache
            cached.fill(Qt::white);
            QPainter painter(&cached);
            CMapPainter::Prepare(painter);
            painter.scale(zoom, zoom);
            painter.setPen(Qt::black);
            CFontTextMeasurer::DrawText(painter, face, 11.5f, 3.3f, 7.7f, text);
        }
        direct.fill(Qt::white);
        {
            QPainter painter(&direct);
            CMapPainter::Prepare(painter);
            painter.setPen(Qt::black);
            const QFontMetricsF base(CFontTextMeasurer::BaseFont(face));
            const qreal scale = 11.5 / CFontTextMeasurer::BASE_PIXELS;
            QFont font = CFontTextMeasurer::BaseFont(face);
            font.setPointSizeF(qRound(11.5 * zoom * 72.0 / direct.logicalDpiY() * 20) / 20.0);
            painter.setFont(font);
            qreal top = base.ascent() * scale;
            for (const QString &line : text.split(QStringLiteral("\r\n"))) {
                // The positions as floats, as the drawing passes them.
                painter.drawText(QPointF(qreal(3.3f) * zoom, (qreal(7.7f) + top) * zoom), line);
                top += base.lineSpacing() * scale;
            }
        }
        EXPECT_EQ(cached, direct);
    }
}

// What lies outside the window but reaches into it is drawn: the shadow of
// a large node above the window, the wide label of a link whose nodes lie
// left of it.
TEST(MapRepaint, DrawingsReachingIntoTheWindowAreDrawn)
{
    struct Case {
        const char *name;
        std::function<void(CModelerCanvasState &)> build;
        QRgb color; // shown in the window's first rows and columns
    };
    const Case cases[] = {
        {"shadow of a node above the window",
         [](CModelerCanvasState &c) {
             MapNode node;
             node.m_nId = c.NextNodeId();
             node.m_nShape = SHAPE_RECTANGLE;
             node.m_x = 50, node.m_y = -330, node.m_w = node.m_h = 300;
             node.m_bShadow = true;
             c.m_nodes.append(node);
         },
         qRgb(0x80, 0x80, 0x80)},
        {"label of a link left of the window",
         [](CModelerCanvasState &c) {
             for (float x : {-330.0f, -240.0f}) {
                 MapNode node;
                 node.m_nId = c.NextNodeId();
                 node.m_x = x, node.m_y = 100;
                 c.m_nodes.append(node);
             }
             c.AddLink(1, 2, 0, 1, 0xFF000000);
             c.m_links[0].m_strLabel = QStringLiteral("a label far wider than both nodes");
             c.m_links[0].m_fFontSize = 40;
             c.m_links[0].m_crLabelFill = 0xFF00C000;
         },
         qRgb(0, 0xC0, 0)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CModelerCanvasState canvas;
        test.build(canvas);
        const QImage image = PaintWhole(canvas);
        int shown = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                shown += (image.pixel(x, y) & 0xFFFFFF) == (test.color & 0xFFFFFF);
        EXPECT_GT(shown, 20);
    }
}

// The canvas keeps its last picture and, on a pan, moves it and draws only
// what comes into view. After every step the window must show what a
// freshly opened window at the same zoom and offsets shows, at a zoom where
// a step is no whole number of pixels, and after a change of the model made
// while the picture was kept.
TEST(MapRepaint, PanningShowsWhatAFreshWindowShows)
{
    CModelerCanvas widget;
    widget.resize(CLIENT);
    CModelerCanvasState &canvas = widget.State();
    BuildModel(canvas);
    // Qt lays a dash pattern from where a line enters the device, so dashes
    // of a line that leaves the window sit a little differently in every
    // view; solid lines show any other fault.
    for (MapLink &link : canvas.m_links)
        link.m_nDashStyle = 0;
    canvas.m_fZoom = 1.13f;
    widget.show();
    widget.viewport()->grab();

    auto fresh = [&]() {
        CModelerCanvas other;
        other.resize(CLIENT);
        CModelerCanvasState &copy = other.State();
        BuildModel(copy);
        copy.m_nodes = canvas.m_nodes;
        copy.m_links = canvas.m_links;
        copy.m_fZoom = canvas.m_fZoom;
        copy.m_fScrollX = canvas.m_fScrollX;
        copy.m_fScrollY = canvas.m_fScrollY;
        other.show();
        return other.viewport()->grab().toImage();
    };
    struct Step {
        const char *name;
        std::function<void()> act;
    };
    QScrollBar *across = widget.horizontalScrollBar(), *down = widget.verticalScrollBar();
    const Step steps[] = {
        {"line right", [&] { across->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"line down", [&] { down->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"page right", [&] { across->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"line left and up",
         [&] {
             across->triggerAction(QAbstractSlider::SliderSingleStepSub);
             down->triggerAction(QAbstractSlider::SliderSingleStepSub);
         }},
        {"hand drag by a pixel and a half", [&] { canvas.m_fScrollX += 1.5f / canvas.m_fZoom; widget.Repaint(); }},
        {"node moved while scrolled",
         [&] {
             canvas.m_nodes[1].m_x += 13;
             widget.Repaint();
         }},
        {"further than the window is wide", [&] { canvas.m_fScrollX -= 600; widget.Repaint(); }},
        {"back and zoomed",
         [&] {
             canvas.m_fScrollX += 600;
             canvas.m_fZoom = 0.7f;
             widget.Repaint();
         }},
        {"line right when zoomed", [&] { across->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const QImage shown = widget.viewport()->grab().toImage();
        const QImage expected = fresh();
        ASSERT_EQ(shown.size(), expected.size());
        // Lines that leave the window are cut at its edge by Qt before they
        // are drawn, which moves their smoothed edges by a few levels of
        // colour; a strip not drawn or drawn at the wrong place differs by
        // far more.
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 8);
    }
}
