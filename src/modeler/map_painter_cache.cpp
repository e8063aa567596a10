/*
 * Keeps a copy of each node and link as last recorded, with its paint extent and, for links, the
 * end points, so that an update works out again only what has changed. Update lays out the nodes,
 * compares them with their copies, and then uses the per-node change flags to decide which links
 * are stale. What it stores besides is a snapshot of zoom, scroll, client size and canvas state,
 * which lets it tell a mere pan or zoom from changed content. DeviceReach turns extents in model
 * units into device pixels.
 */
#include "modeler/map_painter_cache.h"

#include "modeler/map_painter.h"
#include "modeler/modeler_canvas_state.h"

#include <algorithm>
#include <cmath>

bool CMapPaintCache::LooksAlike(const MapNode &a, const MapNode &b)
{
    // Pictures are compared by cache key, not by pixels, so an equal picture loaded separately
    // counts as a change. Of the geo link only its presence matters: replacing one non-empty link
    // with another leaves the node alike.
    return a.m_nId == b.m_nId && a.m_nShape == b.m_nShape && a.m_bSelected == b.m_bSelected &&
           a.m_x == b.m_x && a.m_y == b.m_y && a.m_w == b.m_w && a.m_h == b.m_h && a.m_rcBounds == b.m_rcBounds &&
           a.m_rcText == b.m_rcText && a.m_fFontSize == b.m_fFontSize && a.m_fBorderWidth == b.m_fBorderWidth &&
           a.m_crBorder == b.m_crBorder && a.m_crFill == b.m_crFill && a.m_crText == b.m_crText &&
           a.m_crTextBoxFill == b.m_crTextBoxFill && a.m_crTextBoxBorder == b.m_crTextBoxBorder &&
           a.m_bShadow == b.m_bShadow && a.m_bTextBox == b.m_bTextBox && a.m_bTextBoxShadow == b.m_bTextBoxShadow &&
           a.m_bShowSymbol == b.m_bShowSymbol && a.m_bShowBounds == b.m_bShowBounds &&
           a.m_bTextMeasured == b.m_bTextMeasured && a.m_bBackground == b.m_bBackground &&
           a.m_picture.cacheKey() == b.m_picture.cacheKey() && a.m_strText == b.m_strText &&
           a.m_strWrappedText == b.m_strWrappedText && a.m_strFontName == b.m_strFontName &&
           a.m_strGeoLink.isEmpty() == b.m_strGeoLink.isEmpty();
}

bool CMapPaintCache::LooksAlike(const MapLink &a, const MapLink &b)
{
    return a.m_nFromId == b.m_nFromId && a.m_nToId == b.m_nToId && a.m_nArrows == b.m_nArrows &&
           a.m_bSelected == b.m_bSelected && a.m_nWidth == b.m_nWidth && a.m_nDashStyle == b.m_nDashStyle &&
           a.m_crLine == b.m_crLine && a.m_crText == b.m_crText && a.m_crLabelFill == b.m_crLabelFill &&
           a.m_crLabelBorder == b.m_crLabelBorder && a.m_bLabelBox == b.m_bLabelBox &&
           a.m_bLabelShadow == b.m_bLabelShadow && a.m_fFontSize == b.m_fFontSize && a.m_strLabel == b.m_strLabel &&
           a.m_strFontName == b.m_strFontName;
}

// Rounds outwards and adds two pixels on each side. With zoom 2 and scroll 10, a span from 5.3 to
// 8.1 becomes 30.6 to 36.2, then 28 to 39.
QRect CMapPaintCache::DeviceReach(const CModelerCanvasState &canvas, const RectF &r)
{
    const float z = canvas.m_fZoom;
    const double left = std::floor((double(r.x) + canvas.m_fScrollX) * z) - 2;
    const double top = std::floor((double(r.y) + canvas.m_fScrollY) * z) - 2;
    const double right = std::ceil((double(r.Right()) + canvas.m_fScrollX) * z) + 2;
    const double bottom = std::ceil((double(r.Bottom()) + canvas.m_fScrollY) * z) + 2;
    // Far outside the window, held to a range that cannot overflow.
    static constexpr double LIMIT = 1 << 28;
    // Clamping comes before the cast because converting a double outside the range of int is
    // undefined. At 2^28 even the distance between two opposite limits still fits an int.
    auto held = [](double v) { return int(std::clamp(v, -LIMIT, LIMIT)); };
    return QRect(QPoint(held(left), held(top)), QPoint(held(right), held(bottom)));
}

CMapPaintCache::View CMapPaintCache::ViewOf(const CModelerCanvasState &canvas, QSize client)
{
    View view;
    view.zoom = canvas.m_fZoom;
    view.scrollX = canvas.m_fScrollX;
    view.scrollY = canvas.m_fScrollY;
    view.client = client;
    view.look.mode = canvas.m_nMode;
    view.look.subMode = canvas.m_nSubMode;
    view.look.grid = canvas.m_bGridOn && canvas.m_bDrawGrid;
    view.look.gridSize = canvas.m_fGridSize;
    view.look.library = canvas.m_bLibrary;
    view.look.movedLink = canvas.m_nMovedLink;
    // True while a link is being pulled from a pressed node; Update then reports a change on every
    // call.
    view.look.pointerLine = canvas.m_nMode == CANVAS_MODE_CONNECT && canvas.m_nPressed >= 0;
    return view;
}

void CMapPaintCache::RecordLink(const CModelerCanvasState &canvas, qsizetype i, LinkRecord &record) const
{
    const MapLink &link = canvas.m_links[i];
    record.link = link;
    record.from = link.m_nFromId != 0 ? canvas.FindNode(link.m_nFromId) : -1;
    record.to = link.m_nToId != 0 ? canvas.FindNode(link.m_nToId) : -1;
    // A link without both ends present and visible, or the one being moved, is not drawn. Its end
    // points and extent are then left as they were, so they mean something only while drawn is
    // set.
    record.drawn = i != canvas.m_nMovedLink && record.from >= 0 && record.to >= 0 &&
                   canvas.IsNodeVisible(canvas.m_nodes[record.from]) &&
                   canvas.IsNodeVisible(canvas.m_nodes[record.to]);
    if (!record.drawn)
        return;
    canvas.GetLinkEndpoints(record.from, record.to, record.a, record.b);
    record.extent = CMapPainter::LinkPaintExtent(link, record.a, record.b);
}

bool CMapPaintCache::Update(CModelerCanvasState &canvas, QSize client)
{
    // Layout has to come first, since the bounds, text and wrapped text it may alter are part of
    // the comparison below.
    CMapPainter::LayoutAll(canvas);
    const View view = ViewOf(canvas, client);
    // A differing count of nodes or links discards everything, because records are matched by
    // array index.
    const bool whole = !m_valid || !(view.look == m_view.look) || m_nodes.size() != canvas.m_nodes.size() ||
                       m_links.size() != canvas.m_links.size();
    bool changedAny = whole || view.look.pointerLine;
    bool contentChanged = changedAny;
    // Also clears the flags of the previous call; the link loop reads them, so nodes must be
    // handled before links.
    m_changed.fill(whole, canvas.m_nodes.size());
    m_nodes.resize(canvas.m_nodes.size());
    for (qsizetype i = 0; i < canvas.m_nodes.size(); ++i) {
        const MapNode &node = canvas.m_nodes[i];
        NodeRecord &record = m_nodes[i];
        const bool visible = canvas.IsNodeVisible(node);
        if (!whole && visible == record.visible && LooksAlike(record.node, node))
            continue;
        m_changed[i] = changedAny = contentChanged = true;
        record.node = node;
        record.visible = visible;
        record.extent = CMapPainter::NodePaintExtent(node);
    }
    m_links.resize(canvas.m_links.size());
    for (qsizetype i = 0; i < canvas.m_links.size(); ++i) {
        const MapLink &link = canvas.m_links[i];
        LinkRecord &record = m_links[i];
        if (!whole) {
            const int from = link.m_nFromId != 0 ? canvas.FindNode(link.m_nFromId) : -1;
            const int to = link.m_nToId != 0 ? canvas.FindNode(link.m_nToId) : -1;
            // An unchanged link is still stale when an end node changed: moving node 3 shifts the
            // end points of its links. Comparing the indices also catches an end that appeared,
            // vanished or took another place in the array.
            if (from == record.from && to == record.to && (from < 0 || !m_changed[from]) &&
                (to < 0 || !m_changed[to]) && LooksAlike(record.link, link))
                continue;
        }
        changedAny = contentChanged = true;
        RecordLink(canvas, i, record);
    }
    // Scrolling, zooming or resizing alone makes the result true but leaves m_contentChanged
    // false. The comparison must precede the overwriting of m_view.
    changedAny = changedAny || !(view == m_view);
    m_contentChanged = contentChanged;
    m_view = view;
    m_valid = true;
    return changedAny;
}
