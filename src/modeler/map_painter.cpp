/*
 * Draws a model on a QPainter, for the window as well as for printouts and pictures. DrawMap lays
 * out the dirty nodes and hands each exposed rectangle to DrawMapPart, which paints background,
 * grid, selection, nodes and links in that order and skips what lies outside. RenderToRect and
 * RenderPicture go through DrawContent instead, which leaves out grid and selection. Drawing
 * relies on the rectangles made by the layout, so LayoutAll has to come first; the paint extents
 * must cover all that the draw calls put down, or parts are missing after a partial repaint.
 */
#include "modeler/map_painter.h"

#include "modeler/map_painter_cache.h"
#include "modeler/modeler_canvas_state.h"
#include "modeler/text_measurer.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace
{

// One measurer for the whole program, not owned; null stands for the font measurer.
const CTextMeasurer *g_measurer = nullptr;

QColor Argb(std::uint32_t argb)
{
    // Keeps the alpha byte, which a QColor made straight from a QRgb would drop.
    return QColor::fromRgba(argb);
}

QRectF Q(const RectF &r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

QPen PenOf(std::uint32_t argb, qreal width)
{
    QPen pen(Argb(argb), width);
    // Flat caps end a line exactly at its end point, so it does not run into an arrow head.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void SetDash(QPen &pen, int dashStyle)
{
    // Other values leave the pen solid.
    if (dashStyle == 1)
        pen.setStyle(Qt::DashLine);
    else if (dashStyle == 2)
        pen.setStyle(Qt::DotLine);
}

// The rounded rectangle of codes and rounded free nodes: a rectangle whose
// corners are quarter circles of a radius of an eighth of the height.
QPainterPath RoundedPath(const QRectF &s)
{
    const qreal r = s.height() / 8;
    // The outline is also inset by r at top and bottom. A square of 24 gives r = 3 and a body 24
    // wide and 18 high.
    const QRectF body(s.x(), s.y() + r, s.width(), s.height() - 2 * r);
    const qreal d = 2 * r;
    QPainterPath path;
    const QRectF tl(body.left(), body.top(), d, d), tr(body.right() - d, body.top(), d, d);
    const QRectF br(body.right() - d, body.bottom() - d, d, d), bl(body.left(), body.bottom() - d, d, d);
    // Starts at the left end of the top left arc and goes clockwise, as negative sweeps do in Qt;
    // arcTo adds the straight sides between the corners.
    path.arcMoveTo(tl, 180);
    path.arcTo(tl, 180, -90);
    path.arcTo(tr, 90, -90);
    path.arcTo(br, 0, -90);
    path.arcTo(bl, 270, -90);
    path.closeSubpath();
    return path;
}

// A filled arrow head with its tip at `tip`, pointing away from `from`;
// height and width scale with the line's width.
void DrawArrowHead(QPainter &painter, QPointF from, QPointF tip, qreal height, qreal width, const QColor &color)
{
    const qreal dx = tip.x() - from.x(), dy = tip.y() - from.y();
    const qreal length = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction, and the division below would fail.
    if (length <= 0)
        return;
    const qreal ux = dx / length, uy = dy / length;
    const QPointF base(tip.x() - ux * height, tip.y() - uy * height);
    // At right angles to the line and half the width long, so the two base corners lie on either
    // side of it.
    const QPointF side(-uy * width / 2, ux * width / 2);
    const QPointF triangle[3] = {tip, base + side, base - side};
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle, 3);
    painter.restore();
}

// A line with heads at its start and end; the line stops at each head's
// base so its width never shows past the tip.
void DrawArrowLine(QPainter &painter, const QPen &pen, QPointF a, QPointF b, bool startCap, bool endCap,
                   qreal capHeight, qreal capWidth)
{
    // Heads grow with the pen but do not fall below their size for a width of 1: a height of 6 on
    // a pen of 2 gives 12.
    const qreal scale = std::max<qreal>(pen.widthF(), 1);
    const qreal h = capHeight * scale, w = capWidth * scale;
    QPointF from = a, to = b;
    const qreal dx = b.x() - a.x(), dy = b.y() - a.y();
    const qreal length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        const QPointF unit(dx / length, dy / length);
        // At most half the line is cut off at an end, so on a short line with two heads the ends
        // meet in the middle and do not cross.
        if (startCap)
            from += unit * std::min(h, length / 2);
        if (endCap)
            to -= unit * std::min(h, length / 2);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(from, to);
    // Each head gets the far end as its origin, which makes it point outwards; the ends a and b
    // are the uncut ones.
    if (startCap)
        DrawArrowHead(painter, b, a, h, w, pen.color());
    if (endCap)
        DrawArrowHead(painter, a, b, h, w, pen.color());
}

// One figure of a shape: a rectangle, an ellipse or a path. Rectangles and
// ellipses go through the painter's own calls, far faster than paths.
struct Figure {
    enum Kind { Rect, Ellipse, Path } kind;
    QRectF rect;
    QPainterPath path;

    // Moves rectangle and path alike, as just one of them is in use for a given kind.
    Figure translated(qreal d) const
    {
        return Figure{kind, rect.translated(d, d), path.translated(d, d)};
    }
    void Draw(QPainter &painter, const QPen &pen, const QBrush &brush) const
    {
        painter.setPen(pen);
        painter.setBrush(brush);
        if (kind == Rect)
            painter.drawRect(rect);
        else if (kind == Ellipse)
            painter.drawEllipse(rect);
        else
            painter.drawPath(path);
    }
};

Figure RectFigure(const QRectF &r)
{
    return Figure{Figure::Rect, r, QPainterPath()};
}

// Brush and pen go into one call, so the outline lies over the edge of the fill.
void FillAndOutline(QPainter &painter, const Figure &figure, const QBrush &brush, const QPen &pen)
{
    figure.Draw(painter, pen, brush);
}


bool Visible(const CModelerCanvasState &canvas, const MapNode &node)
{
    return canvas.IsNodeVisible(node);
}

// Both end nodes found and visible.
bool LinkShown(const CModelerCanvasState &canvas, const MapLink &link)
{
    // FindNode gives a negative index for an id it does not find, so the order of these tests
    // guards the list access.
    const int from = canvas.FindNode(link.m_nFromId), to = canvas.FindNode(link.m_nToId);
    return from >= 0 && to >= 0 && Visible(canvas, canvas.m_nodes[from]) && Visible(canvas, canvas.m_nodes[to]);
}

} // namespace

const CTextMeasurer &CMapPainter::Measurer()
{
    // Layout and label placing ask here, so both follow a measurer that was set.
    return g_measurer ? *g_measurer : CFontTextMeasurer::Instance();
}

void CMapPainter::SetMeasurer(const CTextMeasurer *measurer)
{
    // The measurer has to live as long as it is set; null goes back to the font measurer.
    g_measurer = measurer;
}

void CMapPainter::Prepare(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
}

void CMapPainter::LayoutAll(CModelerCanvasState &canvas)
{
    // Changes the nodes, which the drawing methods with a const canvas cannot do; they use the
    // rectangles and wrapped text as they find them.
    for (MapNode &node : canvas.m_nodes) {
        if (node.m_bLayoutDirty)
            node.Layout(Measurer());
    }
}

// Paints text first and then picture or symbol, so the symbol lies on top where they meet. The
// shapes are built on s, in fractions of its size, and so scale with the node.
void CMapPainter::DrawNode(QPainter &painter, const MapNode &node)
{
    // The same ninth of the width that Layout uses for its shadow margins. A node 30 wide has u =
    // 3.3 and a shadow moved by d = 2.3.
    const qreal u = node.m_w / 9.0;
    const qreal d = u - 1;
    const qreal b = node.m_fBorderWidth;
    // Inset by 3 on every side, which leaves room for the outline: a node of 30 gets a symbol of
    // 24.
    const QRectF s(node.m_x + 3, node.m_y + 3, node.m_w - 6, node.m_h - 6);
    const QPen shadowPen = PenOf(0xFF808080, u);
    const QBrush shadowBrush(Argb(0xFF808080));
    const QPen outlinePen = PenOf(node.m_crBorder, b);
    const QBrush fill(Argb(node.m_crFill));
    const RectF &r = node.m_rcBounds;
    const RectF &t = node.m_rcText;

    painter.save();
    if (node.m_bShowBounds) {
        painter.setPen(PenOf(0xFFC4C4C4, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.x + 2, r.y + 2, r.width - 4, r.height - 4));
    }
    if (!node.m_strText.isEmpty()) {
        if (node.m_bTextBox) {
            if (node.m_bTextBoxShadow) {
                painter.setPen(shadowPen);
                painter.setBrush(Qt::NoBrush);
                // The pen is u wide and centred on this rectangle, so the shadow stands out by u /
                // 2 + 1 at the right and below. The box filled next covers its inner part.
                painter.drawRect(QRectF(t.x + u, t.y + u, t.width - u + 1, t.height - u + 1));
            }
            painter.fillRect(Q(t), Argb(node.m_crTextBoxFill));
            painter.setPen(PenOf(node.m_crTextBoxBorder, 1));
            painter.drawRect(Q(t));
        }
        painter.setPen(Argb(node.m_crText));
        // Draws the wrapped text, not m_strText, as the rectangle was measured for the wrapped
        // form.
        CFontTextMeasurer::DrawText(painter, node.m_strFontName, node.m_fFontSize, t.x + 1, t.y + 1,
                                    node.m_strWrappedText);
    }
    // A node without its symbol is finished after the text.
    if (!node.m_bShowSymbol) {
        painter.restore();
        return;
    }
    if (node.HasPicture()) {
        const QSizeF p = node.PictureSizeInNode();
        // The same centring as in Layout; if one changes, the bounds no longer fit the drawn
        // picture.
        const qreal px = p.width() < node.m_w && !node.m_bBackground ? node.m_x + (node.m_w - p.width()) / 2 : node.m_x;
        const qreal py = p.height() < node.m_h && !node.m_bBackground ? node.m_y + (node.m_h - p.height()) / 2 : node.m_y;
        painter.drawImage(QRectF(px, py, p.width(), p.height()), node.m_picture);
        painter.restore();
        return;
    }
    // A background node without a picture shows its text at most.
    if (node.m_bBackground) {
        painter.restore();
        return;
    }

    // Shadow first, moved right and down; body filled then outlined; the
    // decorations over it with the outline pen.
    auto shadowed = [&](const Figure &figure, bool filled) {
        // Uses the shadow pen for the edge as well, so the shadow is larger than the figure by
        // half of u all round.
        if (node.m_bShadow)
            figure.translated(d).Draw(painter, shadowPen, filled ? shadowBrush : QBrush());
    };
    auto lines = [&](const QList<QLineF> &all) {
        painter.setPen(outlinePen);
        for (const QLineF &line : all)
            painter.drawLine(line);
    };
    switch (node.m_nShape) {
    case SHAPE_ELLIPSE: {
        const Figure path{Figure::Ellipse, s, QPainterPath()};
        shadowed(path, true);
        FillAndOutline(painter, path, fill, outlinePen);
        break;
    }
    case SHAPE_RECTANGLE: {
        const Figure path = RectFigure(s);
        shadowed(path, true);
        FillAndOutline(painter, path, fill, outlinePen);
        break;
    }
    case SHAPE_ROUNDED:
    case SHAPE_CODE: {
        const Figure path{Figure::Path, s, RoundedPath(s)};
        shadowed(path, true);
        FillAndOutline(painter, path, fill, outlinePen);
        if (node.m_nShape == SHAPE_CODE) {
            // In a symbol 24 high the two lines lie 9 and 15 below the top, inside the rounded
            // body that spans 3 to 21.
            const qreal rr = s.height() / 8;
            lines({QLineF(s.x() + rr, s.y() + 3 * rr, s.right() - rr, s.y() + 3 * rr),
                   QLineF(s.x() + rr, s.y() + 5 * rr, s.right() - rr, s.y() + 5 * rr)});
        }
        break;
    }
    case SHAPE_TEXT: {
        // The page is an eighth narrower on each side than the symbol and keeps its full height.
        const qreal q = s.width() / 8;
        const Figure path = RectFigure(QRectF(s.x() + q, s.y(), s.width() - 2 * q, s.height()));
        shadowed(path, true);
        FillAndOutline(painter, path, fill, outlinePen);
        QList<QLineF> decoration;
        // Three lines at 2, 4 and 6 eighths of the width, each starting one eighth inside the
        // page.
        for (int k = 2; k <= 6; k += 2)
            decoration << QLineF(s.x() + 2 * q, s.y() + k * q, s.right() - 2 * q, s.y() + k * q);
        lines(decoration);
        break;
    }
    case SHAPE_CODING: {
        const qreal q = s.width() / 4;
        // The middle half of the symbol; the lines up and down fill the quarters above and below
        // it.
        const QRectF c(s.x() + q, s.y() + q, s.width() - 2 * q, s.height() - 2 * q);
        const qreal m = c.x() + c.width() / 2;
        const QLineF up(m, c.y() - q, m, c.y()), down(m, c.bottom(), m, c.bottom() + q);
        // The shadow is drawn by hand, since the two strokes need theirs too; the box is left
        // hollow because the body covers its middle.
        if (node.m_bShadow) {
            painter.setPen(shadowPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(c.translated(d, d));
            painter.drawLine(up.translated(d, d));
            painter.drawLine(down.translated(d, d));
        }
        FillAndOutline(painter, RectFigure(c), fill, outlinePen);
        lines({up, down});
        break;
    }
    case SHAPE_TEXTGROUP:
    case SHAPE_TEXTSET: {
        // Two sheets moved by a sixth against each other: for a symbol of 24 both are 16 wide and
        // 20 high, the front one 4 further left and lower.
        const qreal p = s.width() / 6;
        const QRectF back(s.x() + p, s.y(), s.width() - 2 * p, s.height() - p);
        const QRectF front(s.x(), s.y() + p, s.width() - 2 * p, s.height() - p);
        // Both shadows come before both sheets, so the shadow of the front sheet does not fall
        // across the back one.
        shadowed(RectFigure(back), true);
        shadowed(RectFigure(front), true);
        FillAndOutline(painter, RectFigure(back), fill, outlinePen);
        FillAndOutline(painter, RectFigure(front), fill, outlinePen);
        QList<QLineF> decoration;
        // With p a sixth of a square symbol the front sheet is 5 p high, so the lines lie at its
        // quarters.
        for (qreal k : {1.25, 2.5, 3.75})
            decoration << QLineF(front.x() + 0.75 * p, front.y() + k * p, front.right() - 0.75 * p, front.y() + k * p);
        lines(decoration);
        break;
    }
    case SHAPE_MEMO:
    case SHAPE_MEMO_EXCLAMATION:
    case SHAPE_MEMO_QUESTION:
    case SHAPE_MEMO_T:
    case SHAPE_MEMO_L:
    case SHAPE_MEMO_M: {
        const qreal q = s.width() / 8;
        const QRectF n(s.x() + q, s.y(), s.width() - 2 * q, s.height());
        if (node.m_bShadow) {
            painter.setPen(shadowPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(n.translated(d, d));
        }
        FillAndOutline(painter, RectFigure(n), fill, outlinePen);
        if (node.m_nShape != SHAPE_MEMO) {
            static const struct {
                const char *letter;
                std::uint32_t color;
            } letters[] = {{"!", 0xFFFF0000}, {"?", 0xFF0000FF}, {"T", 0xFFFF00FF}, {"L", 0xFFFF00FF}, {"M", 0xFFFF00FF}};
            // The table follows the order of the NodeShape values, from SHAPE_MEMO_EXCLAMATION as
            // 0 to SHAPE_MEMO_M as 4. A new memo shape needs its entry at the matching place.
            const auto &letter = letters[node.m_nShape - SHAPE_MEMO_EXCLAMATION];
            const QString text = QString::fromLatin1(letter.letter);
            // The letters are always drawn in the one face they were made for.
            const QString face = QStringLiteral("Verdana");
            const float size = float(s.height() * 0.75);
            // Measured for each drawing to centre the letter; it is then moved left and up by half
            // the outline.
            const QSizeF measured = Measurer().Measure(face, size, text);
            painter.setPen(Argb(letter.color));
            CFontTextMeasurer::DrawText(painter, face, size,
                                        float(n.x() + (n.width() - measured.width()) / 2 - b / 2),
                                        float(s.y() + (s.height() - measured.height()) / 2 - b / 2), text);
        }
        break;
    }
    default:
        break;
    }
    painter.restore();
}

// Looks up the ends and clips the line to the two nodes. It does not ask whether the nodes are
// visible; DrawContent does that beforehand.
void CMapPainter::DrawLink(QPainter &painter, const CModelerCanvasState &canvas, const MapLink &link)
{
    // An id of 0 means an end without a node.
    if (link.m_nFromId == 0 || link.m_nToId == 0)
        return;
    const int from = canvas.FindNode(link.m_nFromId), to = canvas.FindNode(link.m_nToId);
    if (from < 0 || to < 0)
        return;
    PointF a, b;
    canvas.GetLinkEndpoints(from, to, a, b);
    DrawLinkBetween(painter, link, a, b);
}

// Takes finished end points, so that DrawMapPart can pass those kept in the cache and skip the
// lookup.
void CMapPainter::DrawLinkBetween(QPainter &painter, const MapLink &link, PointF a, PointF b)
{
    // Selection replaces colour and width but keeps the dash style. A link of width 1 is then
    // drawn 3.5 wide.
    QPen pen = link.m_bSelected ? PenOf(0xFF0000FF, link.m_nWidth * 0.5 + 3) : PenOf(link.m_crLine, link.m_nWidth);
    SetDash(pen, link.m_nDashStyle);
    painter.save();
    // The head measures are multiples of the pen width: a plain link of width 1 gets heads 5.5
    // long and 3.5 wide.
    DrawArrowLine(painter, pen, QPointF(a.x, a.y), QPointF(b.x, b.y), link.m_nArrows == 2 || link.m_nArrows == 3,
                  link.m_nArrows == 1 || link.m_nArrows == 2, link.m_nWidth * 0.5 + 5, link.m_nWidth * 0.5 + 3);
    if (!link.m_strLabel.isEmpty()) {
        const QSizeF size = Measurer().Measure(link.m_strFontName, link.m_fFontSize, link.m_strLabel);
        QRectF l((a.x + b.x) / 2 - size.width() / 2, (a.y + b.y) / 2 - size.height() / 2, size.width(),
                 size.height());
        // Taken before the box grows by 1 on each side, so the text stands at the same place with
        // and without a box.
        const QPointF p = l.topLeft();
        const qreal f = link.m_fFontSize;
        if (link.m_bLabelBox) {
            l.adjust(-1, -1, 1, 1);
            if (link.m_bLabelShadow) {
                painter.setPen(PenOf(0xFF808080, f / 4));
                painter.setBrush(Qt::NoBrush);
                // For a font size of 12 the shadow is moved by 4 and drawn with a pen of 3. It
                // comes before the fill, which covers its inner part.
                painter.drawRect(QRectF(l.x() + f / 3, l.y() + f / 3, l.width() - f / 4, l.height() - f / 4));
            }
        }
        // Filled without a box too, so that the line does not run through the label with an opaque
        // fill colour.
        painter.fillRect(l, Argb(link.m_crLabelFill));
        if (link.m_bLabelBox) {
            painter.setPen(PenOf(link.m_crLabelBorder, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(l);
        }
        painter.setPen(Argb(link.m_crText));
        CFontTextMeasurer::DrawText(painter, link.m_strFontName, link.m_fFontSize, float(p.x()), float(p.y()),
                                    link.m_strLabel);
    }
    painter.restore();
}

void CMapPainter::DrawGrid(QPainter &painter, const CModelerCanvasState &canvas, QSize client, float g)
{
    // Also turns away a spacing that is not a number, before the divisions below.
    if (!(g > 0))
        return;
    const float z = canvas.m_fZoom;
    // The model area of the client as the painter maps it, so that a window
    // drawing at a moved origin gets the dots of what it shows. The dots lie
    // on multiples of the spacing, whatever part of the model is in view.
    const QRectF area = painter.worldTransform().inverted().mapRect(QRectF(0, 0, client.width(), client.height()));
    // Goes back to the grid line at or before the edge: for an area from 37 and a spacing of 10
    // the first dot is at 30.
    const float x0 = g * float(std::floor(area.x() / g)), y0 = g * float(std::floor(area.y() / g));
    // Two extra, one for the dot before the edge and one for the fraction cut off. A width of 95
    // at spacing 10 gives 11 columns, from 30 to 130 in the case above.
    const int columns = int(area.width() / g) + 2, rows = int(area.height() / g) + 2;
    QList<QLineF> dots;
    dots.reserve(qsizetype(columns) * rows);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const qreal x = x0 + i * g, y = y0 + j * g;
            // A dot is a line one device pixel long, so it has to be shorter in model units the
            // larger the zoom.
            dots << QLineF(x, y, x + 1.0 / z, y);
        }
    }
    painter.save();
    // Smoothing would spread each dot over neighbouring pixels; restore brings the hint back.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(PenOf(0xFFC4C4C4, 1.0 / z));
    painter.drawLines(dots);
    painter.restore();
}

// Frame mode draws one frame around the whole selection with its handles; otherwise each selected
// visible node has a frame of its own. Both fill the frame with a light colour, so this has to run
// before the nodes are painted.
void CMapPainter::DrawSelection(QPainter &painter, const CModelerCanvasState &canvas, bool frameMode)
{
    // One device pixel in model units. Frame, handles and marker are multiples of it and keep
    // their size on screen at any zoom.
    const qreal one = 1.0 / canvas.m_fZoom;
    const QPen blue = PenOf(0xFF0000FF, one);
    const QColor light = Argb(0xFFF5F5F5);
    painter.save();
    if (!frameMode) {
        for (const MapNode &node : canvas.m_nodes) {
            if (!node.m_bSelected || !Visible(canvas, node))
                continue;
            painter.fillRect(Q(node.m_rcBounds), light);
            painter.setPen(blue);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(Q(node.m_rcBounds));
        }
        painter.restore();
        return;
    }
    int single = -1;
    const RectF s = canvas.GetSelectionBounds(&single);
    // An empty selection has no extent and gets no frame.
    if (s.width > FLT_EPSILON && s.height > FLT_EPSILON) {
        painter.fillRect(Q(s), light);
        painter.setPen(blue);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(Q(s));
        // In a library the frame is shown without handles.
        if (!canvas.m_bLibrary) {
            const qreal b = one;
            auto square = [&](qreal cx, qreal cy, qreal side) {
                return QRectF(cx - side / 2, cy - side / 2, side, side);
            };
            // Three small corners; the fourth, at the lower right, follows as a larger solid
            // square of 10 pixels.
            for (const QPointF &corner : {QPointF(s.x, s.y), QPointF(s.Right(), s.y), QPointF(s.x, s.Bottom())}) {
                const QRectF handle = square(corner.x(), corner.y(), 4 * b);
                painter.fillRect(handle, light);
                painter.drawRect(handle);
            }
            painter.fillRect(square(s.Right(), s.Bottom(), 10 * b), Argb(0xFF0000FF));
            // One selected node with a geo link has its upper right handle covered by a square
            // marker with a circle.
            if (single >= 0 && !canvas.m_nodes[single].m_strGeoLink.isEmpty()) {
                painter.setPen(PenOf(0xFF0000FF, 2 * b));
                const QRectF marker = square(s.Right(), s.y, 16 * b);
                painter.fillRect(marker, light);
                painter.drawRect(marker);
                painter.setBrush(Argb(0xFFC4C4FF));
                painter.drawEllipse(square(s.Right(), s.y, 12 * b));
            }
        }
    }
    painter.restore();
}

// Draws the link that is being pulled from the pressed node, either a new one or an existing one
// whose end is being moved.
void CMapPainter::DrawRubberLink(QPainter &painter, const CModelerCanvasState &canvas)
{
    const int i = canvas.m_nPressed;
    if (i < 0 || i >= canvas.m_nodes.size())
        return;
    // The pointer in model units as the painter maps them.
    const QPointF pointer = painter.worldTransform().inverted().map(QPointF(canvas.m_ptLast));
    // The pointer is the free end until a target node or the clipping sets the points.
    PointF a, q{float(pointer.x()), float(pointer.y())};
    PointF b = q;
    if (canvas.m_nLinkTarget >= 0 && canvas.m_nLinkTarget < canvas.m_nodes.size()) {
        canvas.GetLinkEndpoints(i, canvas.m_nLinkTarget, a, b);
    } else {
        // While the pointer is still over the start node there is no line to show.
        if (canvas.m_nodes[i].GetBounds().Contains(q.x, q.y))
            return;
        canvas.ClipLinkToPoint(i, a, b);
    }
    painter.save();
    // No valid moved link means a new one is drawn: sub mode 1 puts a head at the pointer, 2 one
    // at each end.
    if (canvas.m_nMovedLink < 0 || canvas.m_nMovedLink >= canvas.m_links.size()) {
        DrawArrowLine(painter, PenOf(0xFF000000, 1), QPointF(a.x, a.y), QPointF(b.x, b.y), canvas.m_nSubMode == 2,
                      canvas.m_nSubMode == 1 || canvas.m_nSubMode == 2, 7, 5);
    } else {
        const MapLink &link = canvas.m_links[canvas.m_nMovedLink];
        QPen pen = PenOf(0xFF0000FF, link.m_nWidth * 0.5 + 3);
        SetDash(pen, link.m_nDashStyle);
        bool start = link.m_nArrows == 2 || link.m_nArrows == 3;
        bool end = link.m_nArrows == 1 || link.m_nArrows == 2;
        // Point a lies at the pressed node. When the source end is moved that node is the target,
        // so the heads change places: a link with arrows 1 now needs its head at a.
        if (!canvas.m_bMoveTargetEnd)
            std::swap(start, end);
        DrawArrowLine(painter, pen, QPointF(a.x, a.y), QPointF(b.x, b.y), start, end, link.m_nWidth * 0.5 + 5,
                      link.m_nWidth * 0.5 + 3);
    }
    painter.restore();
}

// The area DrawNode may touch, generous on purpose, since DrawMapPart skips a node whose extent
// misses the exposed rectangle. It needs a finished layout.
RectF CMapPainter::NodePaintExtent(const MapNode &node)
{
    // Taken without the sign, so that a negative size still widens the extent.
    const float u = std::fabs(node.m_w / 9.0f);
    const float b = std::fabs(node.m_fBorderWidth);
    // The symbol with its shadow moved by u - 1 and the outline half out.
    RectF symbol = node.SymbolRect();
    // The shadow reaches u - 1 plus half its pen, which 1.5 u covers. A node of 30 with an outline
    // of 3 is widened by 1.5 + 5 + 2 = 8.5.
    symbol.Inflate(b / 2 + 1.5f * u + 2, b / 2 + 1.5f * u + 2);
    RectF extent;
    RectF::Union(node.m_rcBounds, symbol, extent);
    if (!node.m_strText.isEmpty()) {
        // Hinted glyphs at the drawn size may run past the measured width.
        RectF text = node.m_rcText;
        text.Inflate(text.width / 8 + 1.5f * u + 3, text.height / 4 + 1.5f * u + 3);
        RectF::Union(extent, text, extent);
    }
    extent.Inflate(2, 2);
    return extent;
}

namespace
{

// The label of a link with its box and shadow.
RectF LinkLabelExtent(const MapLink &link, PointF a, PointF b)
{
    // An empty rectangle at the middle of the line, where a label would stand.
    if (link.m_strLabel.isEmpty())
        return RectF{(a.x + b.x) / 2, (a.y + b.y) / 2, 0, 0};
    const QSizeF size = CMapPainter::Measurer().Measure(link.m_strFontName, link.m_fFontSize, link.m_strLabel);
    const float w = float(size.width()), h = float(size.height()), f = std::fabs(link.m_fFontSize);
    // The box and its shadow lie within the font size of the text.
    RectF label{(a.x + b.x) / 2 - w / 2, (a.y + b.y) / 2 - h / 2, w, h};
    label.Inflate(w / 8 + f + 3, h / 4 + f + 3);
    return label;
}

float LinkLineReach(const MapLink &link)
{
    // Arrow heads are as wide as their width times the pen's; the selected
    // pen is the widest.
    const float pen = std::max<float>(std::abs(link.m_nWidth), std::abs(link.m_nWidth) * 0.5f + 3);
    const float head = (std::abs(link.m_nWidth) * 0.5f + 3) * std::max(pen, 1.0f);
    // For a width of 4 this is 5 + 25 + 2 = 32.
    return pen + head + 2;
}

} // namespace

RectF CMapPainter::LinkPaintExtent(const MapLink &link, PointF a, PointF b)
{
    // The ends may lie in any order, so corner and size are taken from the smaller coordinates and
    // the distances.
    RectF extent{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    const float reach = LinkLineReach(link);
    extent.Inflate(reach, reach);
    if (!link.m_strLabel.isEmpty())
        RectF::Union(extent, LinkLabelExtent(link, a, b), extent);
    return extent;
}

// Paints the exposed part of the window. The layout runs here once, before the parts, as
// DrawMapPart takes the canvas as const.
void CMapPainter::DrawMap(QPainter &painter, CModelerCanvasState &canvas, QSize client, const QRegion &exposed,
                          const CMapPaintCache *cache)
{
    const QRect whole(QPoint(0, 0), client);
    // An empty region asks for the whole client; one that lies outside the client leaves nothing
    // to do.
    const QRegion area = exposed.isEmpty() ? QRegion(whole) : exposed.intersected(whole);
    if (area.isEmpty())
        return;
    LayoutAll(canvas);
    // A cache made for another number of nodes or links would be read at wrong indexes, so the
    // extents are worked out afresh instead.
    if (cache && !cache->Holds(canvas.m_nodes.size(), canvas.m_links.size()))
        cache = nullptr;
    // Each rectangle is drawn on its own with a clip of its own, even for
    // the whole client: Qt's raster engine draws antialiased thin lines
    // several times faster clipped to a rectangle than unclipped (the same
    // pixels) or clipped to a region of many rectangles.
    for (const QRect &part : area) {
        painter.save();
        // Intersecting keeps a clip the caller has set.
        painter.setClipRect(part, Qt::IntersectClip);
        DrawMapPart(painter, canvas, client, part, cache);
        painter.restore();
    }
}

// Paints with a whole-pixel origin in place of the canvas scroll. It neither lays out the nodes
// nor tests the cache against the canvas, so both must be up to date on entry.
void CMapPainter::DrawMovedRegion(QPainter &painter, CModelerCanvasState &canvas, QSize client, QPoint origin,
                                  const QRegion &region, const CMapPaintCache *cache)
{
    const float exactX = canvas.m_fScrollX, exactY = canvas.m_fScrollY;
    // The origin already stands for the scroll, and DrawMapPart would add it a second time. The
    // values are put back at the end, so nothing may return in between.
    canvas.m_fScrollX = canvas.m_fScrollY = 0;
    // Each rectangle with a clip of its own, as the painter prefers.
    for (const QRect &part : region) {
        painter.save();
        // Set before the translation, because the region is given in the painter's untranslated
        // coordinates.
        painter.setClipRect(part);
        painter.translate(origin);
        // The same rectangle seen from the new origin: with an origin of (100, 50) a part at (120,
        // 60) becomes (20, 10).
        DrawMapPart(painter, canvas, client, part.translated(-origin), cache);
        painter.restore();
    }
    canvas.m_fScrollX = exactX;
    canvas.m_fScrollY = exactY;
}

// The order of the steps is the stacking order. Clip and layout are the caller's work; part is in
// pixels, before zoom and scroll.
void CMapPainter::DrawMapPart(QPainter &painter, const CModelerCanvasState &canvas, QSize client, const QRect &part,
                              const CMapPaintCache *cache)
{
    Prepare(painter);
    // Before the scaling, as the rectangle is in pixels.
    painter.fillRect(part, Qt::white);
    painter.save();
    painter.scale(canvas.m_fZoom, canvas.m_fZoom);
    // Called after scale, so the scroll is in model units: at zoom 2 and scroll 10 a point at 5
    // lands on pixel 30.
    painter.translate(canvas.m_fScrollX, canvas.m_fScrollY);

    // Only what reaches into the exposed rectangle is drawn.
    auto reaches = [&](const RectF &r) { return CMapPaintCache::DeviceReach(canvas, r).intersects(part); };

    // The background is looked for at index 0 of the list.
    const bool backFirst = !canvas.m_nodes.isEmpty() && canvas.m_nodes[0].m_bBackground &&
                           Visible(canvas, canvas.m_nodes[0]);
    if (backFirst && !canvas.m_nodes[0].m_bSelected)
        DrawNode(painter, canvas.m_nodes[0]);
    if (canvas.m_bGridOn && canvas.m_bDrawGrid)
        DrawGrid(painter, canvas, client, canvas.m_fGridSize);
    DrawSelection(painter, canvas, canvas.m_nMode != CANVAS_MODE_CONNECT);
    // A selected background comes after the selection, whose light fill would otherwise cover it;
    // an unselected one lies below the grid.
    if (backFirst && canvas.m_nodes[0].m_bSelected)
        DrawNode(painter, canvas.m_nodes[0]);
    for (qsizetype i = 0; i < canvas.m_nodes.size(); ++i) {
        const MapNode &node = canvas.m_nodes[i];
        // The background was painted above. The others follow in list order, so later nodes cover
        // earlier ones.
        if (!node.m_bBackground && Visible(canvas, node) &&
            reaches(cache ? cache->NodeExtent(i) : NodePaintExtent(node)))
            DrawNode(painter, node);
    }
    for (qsizetype i = 0; i < canvas.m_links.size(); ++i) {
        const MapLink &link = canvas.m_links[i];
        // The cache answers by link index and holds the clipped ends too, so none of the lookups
        // below are needed.
        if (cache) {
            if (cache->IsLinkDrawn(i) && reaches(cache->LinkExtent(i)))
                DrawLinkBetween(painter, link, cache->LinkStart(i), cache->LinkEnd(i));
            continue;
        }
        // The link being moved is left out here and drawn by DrawRubberLink.
        if (i == canvas.m_nMovedLink || link.m_nFromId == 0 || link.m_nToId == 0)
            continue;
        const int from = canvas.FindNode(link.m_nFromId), to = canvas.FindNode(link.m_nToId);
        if (from < 0 || to < 0 || !Visible(canvas, canvas.m_nodes[from]) || !Visible(canvas, canvas.m_nodes[to]))
            continue;
        PointF a, b;
        canvas.GetLinkEndpoints(from, to, a, b);
        if (reaches(LinkPaintExtent(link, a, b)))
            DrawLinkBetween(painter, link, a, b);
    }
    // Last of all, so the pulled link lies above nodes and links.
    if (canvas.m_nMode == CANVAS_MODE_CONNECT && canvas.m_nPressed >= 0)
        DrawRubberLink(painter, canvas);
    painter.restore();
}

// Draws without zoom, clip or layout of its own: the caller sets the transformation and sees to it
// that the nodes are laid out.
void CMapPainter::DrawContent(QPainter &painter, const CModelerCanvasState &canvas)
{
    for (const MapNode &node : canvas.m_nodes) {
        if (Visible(canvas, node))
            DrawNode(painter, node);
    }
    // Pictures and printouts show the model, not the selection of the moment.
    for (const MapLink &link : canvas.m_links) {
        if (!LinkShown(canvas, link))
            continue;
        if (link.m_bSelected) {
            // A copy loses the mark, so the model itself keeps its selection.
            MapLink plain = link;
            plain.m_bSelected = false;
            DrawLink(painter, canvas, plain);
        } else {
            DrawLink(painter, canvas, link);
        }
    }
}

// Fits the drawing into the rectangle and centres it. The canvas is const, so the nodes have to be
// laid out before the call.
void CMapPainter::RenderToRect(QPainter &painter, const CModelerCanvasState &canvas, const QRect &rect)
{
    const RectF e = canvas.GetDrawingBounds();
    // Without an extent there is nothing to scale: an empty page.
    if (e.IsEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const qreal w = rect.width(), h = rect.height();
    // The smaller factor fits both ways: a drawing of 200 x 100 on 400 x 400 gets c = 2.
    const qreal c = std::min(w / e.width, h / e.height);
    painter.save();
    Prepare(painter);
    painter.scale(c, c);
    // Works in model units after the scaling, hence the divisions by c. In the same example the
    // drawing moves down by (200 - 100) / 2 = 50, which is 100 on the page.
    painter.translate((w / c - e.width) / 2 + rect.left() / c - e.x, (h / c - e.height) / 2 + rect.top() / c - e.y);
    DrawContent(painter, canvas);
    painter.restore();
}

// Renders the whole model on white at the export scale, or a smaller one if the picture would have
// too many pixels. The result is a null image for an empty drawing or when the image cannot be
// made.
QImage CMapPainter::RenderPicture(CModelerCanvasState &canvas, double *scaleUsed, bool *reduced)
{
    LayoutAll(canvas);
    const RectF e = canvas.GetDrawingBounds();
    const double w = std::trunc(double(e.width)), h = std::trunc(double(e.height));
    if (reduced)
        *reduced = false;
    // Returns before scaleUsed is written, so the caller's value stays as it was.
    if (w < 1 || h < 1)
        return QImage();
    double scale = EXPORT_SCALE;
    if (w * h * scale * scale > MAX_EXPORT_PIXELS) {
        // The number of pixels grows with the square of the scale, hence the root: at four times
        // the limit the scale is halved from the size at which it was reached.
        scale = std::sqrt(MAX_EXPORT_PIXELS / (w * h));
        if (reduced)
            *reduced = true;
    }
    if (scaleUsed)
        *scaleUsed = scale;
    // A very long and thin drawing could round down to 0 on one side.
    const int width = std::max(1, int(w * scale)), height = std::max(1, int(h * scale));
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage is null when its memory cannot be had, and a painter could not begin on it.
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    Prepare(painter);
    painter.scale(scale, scale);
    // Brings the upper left corner of the drawing to pixel 0, 0.
    painter.translate(-e.x, -e.y);
    DrawContent(painter, canvas);
    // Ends the painting before the image is handed out.
    painter.end();
    return image;
}

// An extension typed by the user decides over the chosen file type; other names get the extension
// of that type added.
QString CMapPainter::PicturePathFor(const QString &chosen, bool bmpEntry, QByteArray &format)
{
    // Lower case for the comparison, while the returned path keeps its spelling: "Map.JPG" stays
    // as it is.
    const QString extension = QFileInfo(chosen).suffix().toLower();
    if (extension == QLatin1String("jpg")) {
        format = "jpg";
        return chosen;
    }
    if (extension == QLatin1String("bmp")) {
        format = "bmp";
        return chosen;
    }
    format = bmpEntry ? "bmp" : "jpg";
    // An unknown extension is kept as part of the name, so "plan.v2" becomes "plan.v2.jpg".
    return chosen + QLatin1Char('.') + QString::fromLatin1(format);
}
