#pragma once

#include "modeler/rect_f.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

class CMapPaintCache;
class CModelerCanvasState;
class CTextMeasurer;
class QPainter;
struct MapLink;
struct MapNode;

// Draws models with QPainter in model units, on a widget, an image or a
// printer page alike: nodes with their shapes, texts and pictures, links
// with arrow heads, dashes and labels, the dot grid, the selection and the
// line that follows the pointer while a link is drawn.
class CMapPainter
{
public:
    // Smoothing, picture interpolation and text antialiasing.
    static void Prepare(QPainter &painter);

    // The whole canvas as the window shows it, into a client area of the
    // size. With `exposed` (device pixels, as a paint event names them) each
    // of its rectangles is drawn clipped to it, and what lies wholly outside
    // is skipped. A cache updated for the model as it is gives the end
    // points and reaches of nodes and links.
    static void DrawMap(QPainter &painter, CModelerCanvasState &canvas, QSize client,
                        const QRegion &exposed = QRegion(), const CMapPaintCache *cache = nullptr);

    // One rectangle of the client, clipped to it.
    static void DrawMapPart(QPainter &painter, const CModelerCanvasState &canvas, QSize client, const QRect &part,
                            const CMapPaintCache *cache);

    // The rectangles of `region` (client pixels) drawn afresh, each with a
    // clip of its own, the model's origin placed at `origin` (whole pixels):
    // what a pan step draws into a kept picture that was moved by whole
    // pixels. The canvas's scroll offsets are replaced by `origin` meanwhile.
    static void DrawMovedRegion(QPainter &painter, CModelerCanvasState &canvas, QSize client, QPoint origin,
                                const QRegion &region, const CMapPaintCache *cache);

    static void DrawNode(QPainter &painter, const MapNode &node);
    static void DrawLink(QPainter &painter, const CModelerCanvasState &canvas, const MapLink &link);
    // The link between end points found beforehand.
    static void DrawLinkBetween(QPainter &painter, const MapLink &link, PointF a, PointF b);
    // Where the drawing of a node or of a link between two points can reach
    // in model units: outlines, shadows, arrow heads, labels and the
    // overhang of glyphs included.
    static RectF NodePaintExtent(const MapNode &node);
    static RectF LinkPaintExtent(const MapLink &link, PointF a, PointF b);
    static void DrawGrid(QPainter &painter, const CModelerCanvasState &canvas, QSize client, float spacing);
    static void DrawSelection(QPainter &painter, const CModelerCanvasState &canvas, bool frameMode);
    static void DrawRubberLink(QPainter &painter, const CModelerCanvasState &canvas);
    // Every visible node in array order (background nodes in their place)
    // and every link whose ends are there and visible.
    static void DrawContent(QPainter &painter, const CModelerCanvasState &canvas);

    // The model scaled to fit the device rectangle and centred in it; no
    // layout, no background, grid or selection. A model without nodes
    // draws nothing.
    static void RenderToRect(QPainter &painter, const CModelerCanvasState &canvas, const QRect &rect);

    // The picture of the whole model at `scale` device pixels a model unit,
    // white behind it. Larger than about 64 million pixels, the scale is
    // lowered and `reduced` set. Null for a model without extent.
    static constexpr double EXPORT_SCALE = 5.0;
    static constexpr double MAX_EXPORT_PIXELS = 64.0 * 1024 * 1024;
    static QImage RenderPicture(CModelerCanvasState &canvas, double *scaleUsed = nullptr,
                                bool *reduced = nullptr);
    // The export's file name and type: "jpg" and "bmp" keep the name, any
    // other ending gets the type of the chosen filter entry appended.
    static QString PicturePathFor(const QString &chosen, bool bmpEntry, QByteArray &format);

    // Layout of every dirty node with the fonts of the system.
    static void LayoutAll(CModelerCanvasState &canvas);
    static const CTextMeasurer &Measurer();
    // Tests measure with a fixed-width fake; null goes back to the fonts.
    static void SetMeasurer(const CTextMeasurer *measurer);
};
