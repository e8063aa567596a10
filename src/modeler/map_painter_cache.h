#pragma once

#include "modeler/map_link.h"
#include "modeler/map_node.h"
#include "modeler/rect_f.h"

#include <QRect>
#include <QSize>
#include <QVector>

class CModelerCanvasState;

// What the last paint of a canvas drew, kept between paints: the end points
// of the links and where each node and link reaches. A drag step moves a
// few nodes; only their links are measured again, the rest keep theirs.
class CMapPaintCache
{
public:
    // Lays out the dirty nodes and records the model as it is now; nodes
    // and links whose look changed since the last update (and links whose
    // end nodes did) are measured again. True when anything drawn changed.
    // The first update, and the first after Invalidate, records everything.
    bool Update(CModelerCanvasState &canvas, QSize client);
    void Invalidate() { m_valid = false; }
    // Whether the last update found more changed than the zoom, the scroll
    // offsets and the client size: a picture of the previous update moved
    // by the change of the offsets is then the picture of this one.
    bool ContentChanged() const { return m_contentChanged; }

    // What the last update recorded, for a paint of the model as it was
    // then: whether link i is drawn (both ends found and visible, not the
    // one being re-attached) with its end points, and where node i and
    // link i reach in model units.
    bool IsLinkDrawn(qsizetype i) const { return m_links[i].drawn; }
    PointF LinkStart(qsizetype i) const { return m_links[i].a; }
    PointF LinkEnd(qsizetype i) const { return m_links[i].b; }
    const RectF &LinkExtent(qsizetype i) const { return m_links[i].extent; }
    const RectF &NodeExtent(qsizetype i) const { return m_nodes[i].extent; }
    // Whether the record is of a model of this many nodes and links.
    bool Holds(qsizetype nodes, qsizetype links) const
    {
        return m_valid && m_nodes.size() == nodes && m_links.size() == links;
    }

    // Two nodes or links that draw alike (position, size, text, colours,
    // fonts, flags, picture, selection).
    static bool LooksAlike(const MapNode &a, const MapNode &b);
    static bool LooksAlike(const MapLink &a, const MapLink &b);

    // The device pixels a rectangle in model units may touch: whole pixels
    // round it with a margin for antialiasing.
    static QRect DeviceReach(const CModelerCanvasState &canvas, const RectF &r);

private:
    struct NodeRecord {
        MapNode node;
        bool visible = false;
        RectF extent;
    };
    struct LinkRecord {
        MapLink link;
        int from = -1, to = -1;
        bool drawn = false;
        PointF a, b;
        RectF extent;
    };
    // Everything else the picture depends on. Reaches are in model units:
    // a change of zoom, offsets or client size keeps them.
    struct Look {
        int mode = -1, subMode = -1;
        bool grid = false, library = false;
        float gridSize = 0;
        int movedLink = -1;
        bool pointerLine = false;
        bool operator==(const Look &o) const = default;
    };
    struct View {
        float zoom = 0, scrollX = 0, scrollY = 0;
        QSize client;
        Look look;
        bool operator==(const View &o) const = default;
    };

    static View ViewOf(const CModelerCanvasState &canvas, QSize client);
    void RecordLink(const CModelerCanvasState &canvas, qsizetype i, LinkRecord &record) const;

    bool m_valid = false;
    bool m_contentChanged = true;
    View m_view;
    QVector<NodeRecord> m_nodes;
    QVector<LinkRecord> m_links;
    QVector<bool> m_changed;
};
