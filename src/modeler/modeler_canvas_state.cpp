/*
 * Keeps the nodes, links and layers that a canvas shows, together with its zoom and scroll
 * offsets, and converts them to and from the data block of the model record. ReadBlob empties the
 * arrays, fills them from the block and repairs what a damaged one could break; WriteBlob measures
 * and writes the same sequence of fields. Drawing geometry, link clipping and hit tests work in
 * model coordinates, reached from device pixels through the zoom and offsets. Links name their
 * nodes by id, so FindNode stands between them and the array. Scroll bars, repaints and the client
 * size go through the attached owner, which may be null.
 */
#include "modeler/modeler_canvas_state.h"

#include "data/topic_store.h"
#include "modeler/modeler_canvas_owner.h"
#include "platform/ui_strings.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr int STR_LAYER = 1046;
constexpr int STR_BASE_LAYER = 1047;

// Float to int, toward zero; values no int holds are held at its ends.
int TruncToInt(float v)
{
    // NaN fails both comparisons and becomes 0. Casting such a value, or one outside the int
    // range, would be undefined behaviour.
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<int>::max() : (v < 0 ? std::numeric_limits<int>::min() : 0);
    // This is the largest float below 2^31. INT_MAX itself has no float form and would round up to
    // 2^31, so the limit is written as a float that exists.
    if (v >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(v);
}

// The three tests share one signature so that UnionOf can take them as plain function pointers;
// only TakeGroup uses the second argument.
bool TakeSelected(const MapNode &node, int) { return node.m_bSelected; }
bool TakeGroup(const MapNode &node, int group) { return node.m_nGroupId == group; }
bool TakeAll(const MapNode &, int) { return true; }

} // namespace

// The base layer sits at index 0 from the start. WriteBlob relies on this when it leaves out the
// first layer.
CModelerCanvasState::CModelerCanvasState()
{
    m_layers.append(BaseLayer());
}

MapLayer CModelerCanvasState::BaseLayer() const
{
    MapLayer base;
    base.m_nId = 0;
    base.m_strName = UiString(STR_BASE_LAYER);
    base.m_bVisible = true;
    return base;
}

void CModelerCanvasState::Changed()
{
    if (m_pOwner)
        m_pOwner->CanvasChanged();
}

void CModelerCanvasState::Repaint()
{
    if (m_pOwner)
        m_pOwner->Repaint();
}

// The owner must be set before the scroll bars, since they are sent to it. For the library canvas
// this also puts the view back to its starting offsets.
void CModelerCanvasState::Attach(CTopicStore *store, CModelerCanvasOwner *owner)
{
    m_pStore = store;
    m_pOwner = owner;
    if (m_bLibrary)
        m_nMode = CANVAS_MODE_PAN;
    SetScrollBars();
}

void CModelerCanvasState::SetScrollBars()
{
    // The library view has a fixed start, so offsets just read from a block are replaced here.
    // Only its horizontal bar is set, from 0 up, because nothing lies left of the start.
    if (m_bLibrary) {
        m_fScrollX = 0;
        m_fScrollY = 4;
        if (m_pOwner)
            m_pOwner->SetScrollBar(true, 0, 2500, 10, 0);
        return;
    }
    if (m_pOwner) {
        m_pOwner->SetScrollBar(true, -2500, 2500, 10, ScrollPosOf(m_fScrollX));
        m_pOwner->SetScrollBar(false, -2500, 2500, 10, ScrollPosOf(m_fScrollY));
    }
}

// The id counters go back to 0 as well, so this belongs together with ClearModel: with the old
// nodes still in place, NextNodeId would hand out ids they already hold.
void CModelerCanvasState::ResetView()
{
    m_fZoom = 1.0f;
    m_fScrollX = m_fScrollY = 0;
    m_nLastNodeId = m_nLastGroupId = m_nLastLayerId = 0;
    m_nCurrentLayerId = 0;
    ResetDrag();
    if (m_pOwner)
        m_pOwner->ResetDragState();
}

// The layer list is never left empty: the base layer is put back at once. Zoom, offsets and id
// counters are not touched here.
void CModelerCanvasState::ClearModel()
{
    m_nodes.clear();
    m_links.clear();
    m_layers.clear();
    m_layers.append(BaseLayer());
    m_nodeIndex.clear();
}

// Returns the id of the new model, or 0 when there is no store or the save is refused; in that
// case the name is not written either.
int CModelerCanvasState::NewModel(int kind, QString *name)
{
    if (!m_pStore)
        return 0;
    // The number first: a model the project cannot store (no number left,
    // a refused write) leaves the canvas with the model it shows.
    ModelRecord fresh;
    fresh.InitNew(m_pStore->GetUserName(), kind);
    if (!m_pStore->SaveModel(fresh))
        return 0;
    m_model = fresh;
    ResetView();
    ClearModel();
    SetScrollBars();
    if (name)
        *name = m_model.m_name;
    Repaint();
    Changed();
    return m_model.m_id;
}

namespace
{
// The smallest id above 0 that no record holds.
template <class Records, class IdOf>
int FreeId(const Records &records, IdOf idOf)
{
    QSet<int> used;
    for (const auto &record : records)
        used.insert(idOf(record));
    int id = 1;
    // Among ids 1, 2 and 4 this stops at 3. With n records it ends at n + 1 at the latest.
    while (used.contains(id))
        ++id;
    return id;
}
} // namespace

// The counter only moves forward, so the id of a deleted node is not given out again until the
// counter reaches its end. From then on gaps are searched without changing the counter, so the new
// id must be stored in the array before the next call, or the same id comes back.
int CModelerCanvasState::NextNodeId()
{
    if (m_nLastNodeId < std::numeric_limits<int>::max())
        return ++m_nLastNodeId;
    return FreeId(m_nodes, [](const MapNode &node) { return int(node.m_nId); });
}

// At the end of the counter only groups that still have a node count as used, since a group exists
// just as a number on its nodes.
int CModelerCanvasState::NextGroupId()
{
    if (m_nLastGroupId < std::numeric_limits<int>::max())
        return ++m_nLastGroupId;
    return FreeId(m_nodes, [](const MapNode &node) { return int(node.m_nGroupId); });
}

int CModelerCanvasState::NextLayerId()
{
    if (m_nLastLayerId < std::numeric_limits<int>::max())
        return ++m_nLastLayerId;
    return FreeId(m_layers, [](const MapLayer &layer) { return int(layer.m_nId); });
}

// Returns the id of the layer, not its index. The new layer does not become the current one, and
// neither a repaint nor a change notice is sent.
int CModelerCanvasState::AddLayer()
{
    MapLayer layer;
    layer.m_nId = NextLayerId();
    layer.m_strName = QStringLiteral("%1 %2").arg(UiString(STR_LAYER)).arg(layer.m_nId);
    layer.m_bVisible = true;
    m_layers.append(layer);
    return layer.m_nId;
}

// The direction counts: links 1 to 2 and 2 to 1 can stand side by side, while a second 1 to 2 is
// dropped and the first keeps its arrows, width and colour. The ends are node ids and are not
// checked here.
void CModelerCanvasState::AddLink(int fromId, int toId, int arrows, int width, std::uint32_t lineColor)
{
    if (LinkExists(fromId, toId))
        return;
    MapLink link;
    link.m_nFromId = fromId;
    link.m_nToId = toId;
    link.m_nArrows = arrows;
    link.m_nWidth = width;
    link.m_crLine = lineColor;
    m_links.append(link);
    Repaint();
}

// -- the block ---------------------------------------------------------------

bool CModelerCanvasState::WriteBlob()
{
    // The size is added up first and the buffer allocated once, so the measuring part must follow
    // the writing part field for field. A value added to one needs its counterpart in the other
    // and in ReadBlob.
    CDataBuffer &b = m_model.m_data;
    b.m_bWide = true;
    b.Rewind();
    std::int64_t count = 0;
    // The eight leading values are the version, three id counters, the current layer, the zoom and
    // two offsets; the floats are counted at the size of an int.
    for (int i = 0; i < 8; ++i)
        CDataBuffer::AddIntSize(count);
    CDataBuffer::AddIntSize(count);
    for (const MapNode &node : m_nodes)
        node.MeasureSize(count);
    CDataBuffer::AddIntSize(count);
    for (const MapLink &link : m_links)
        link.MeasureSize(count);
    CDataBuffer::AddIntSize(count);
    for (qsizetype i = 1; i < m_layers.size(); ++i)
        m_layers[i].MeasureSize(count);

    b.Allocate(count);
    b.WriteInt(MODEL_BLOB_VERSION);
    b.WriteInt(m_nLastNodeId);
    b.WriteInt(m_nLastGroupId);
    b.WriteInt(m_nLastLayerId);
    b.WriteInt(m_nCurrentLayerId);
    b.WriteFloat(m_fZoom);
    b.WriteFloat(m_fScrollX);
    b.WriteFloat(m_fScrollY);
    b.WriteInt(std::int32_t(m_nodes.size()));
    for (const MapNode &node : m_nodes)
        node.Write(b);
    b.WriteInt(std::int32_t(m_links.size()));
    for (const MapLink &link : m_links)
        link.Write(b);
    // The count includes the base layer though its record is left out: with three layers a 3 is
    // written, followed by two records. ReadBlob takes the one off again.
    b.WriteInt(std::int32_t(m_layers.size()));
    for (qsizetype i = 1; i < m_layers.size(); ++i)
        m_layers[i].Write(b);
    return true;
}

// Replaces whatever the canvas held. An empty block gives an empty model with the default view,
// and a damaged one is read as far as it goes, so the result is true in every case.
bool CModelerCanvasState::ReadBlob()
{
    ResetView();
    ClearModel();
    CDataBuffer &b = m_model.m_data;
    if (!b.isEmpty()) {
        b.Rewind();
        std::int32_t first = 0;
        b.ReadInt(first);
        // Form 0 has no version in front: its first number is already the last node id. That is
        // why the buffer is rewound, and the number is skipped only when it is a version.
        const std::int32_t form = first < MODEL_BLOB_FIRST_VERSION ? 0 : first;
        b.Rewind();
        if (form != 0)
            b.ReadInt(first);
        b.ReadInt(m_nLastNodeId);
        b.ReadInt(m_nLastGroupId);
        b.ReadInt(m_nLastLayerId);
        b.ReadInt(m_nCurrentLayerId);
        b.ReadFloat(m_fZoom);
        b.ReadFloat(m_fScrollX);
        b.ReadFloat(m_fScrollY);

        // A count can promise no more records than the bytes left could hold
        // at the smallest size of one; what is there up to a cut is read.
        auto bounded = [&b](std::int32_t count, int minSize) {
            // A count of 1000 with 200 bytes left and a smallest record of 50 bytes gives 4. This
            // keeps a damaged count from reserving huge memory or looping far past the end.
            if (count <= 0)
                return 0;
            return int(std::min<std::int64_t>(count, b.Remaining() / minSize));
        };
        std::int32_t n = 0;
        b.ReadInt(n);
        n = bounded(n, MapNode::MinRecordSize(form));
        m_nodes.reserve(n);
        for (int i = 0; i < n; ++i) {
            MapNode node;
            node.Read(b, form);
            if (m_pOwner)
                m_pOwner->LoadNodePicture(node, m_bLibrary);
            m_nodes.append(node);
        }
        std::int32_t l = 0;
        b.ReadInt(l);
        l = bounded(l, MapLink::MIN_RECORD_SIZE);
        m_links.reserve(l);
        for (int i = 0; i < l; ++i) {
            MapLink link;
            link.Read(b);
            m_links.append(link);
        }
        std::int32_t k = 0;
        b.ReadInt(k);
        // The count includes the base layer, which is not stored.
        k = bounded(k > 0 ? k - 1 : 0, MapLayer::MIN_RECORD_SIZE);
        for (int i = 0; i < k; ++i) {
            MapLayer layer;
            layer.Read(b);
            m_layers.append(layer);
        }

        // A damaged block must not leave a view that cannot be drawn, nor
        // counters that would hand out an id already in use.
        if (!std::isfinite(m_fZoom))
            m_fZoom = 1.0f;
        // The test for a finite value has to come first, because clamp lets NaN through.
        // DeviceToModel divides by the zoom.
        m_fZoom = std::clamp(m_fZoom, MIN_ZOOM, MAX_ZOOM);
        // Offsets beyond the scroll bars' reach cannot be scrolled back from.
        auto clampScroll = [](float offset) {
            return std::isfinite(offset) ? std::clamp(offset, -MAX_SCROLL_OFFSET, MAX_SCROLL_OFFSET)
                                         : 0.0f;
        };
        m_fScrollX = clampScroll(m_fScrollX);
        m_fScrollY = clampScroll(m_fScrollY);
        // A stored counter of 5 with a node 9 becomes 9, so the next id is 10. This must be done
        // before repeated ids are replaced below, as the replacements come from these counters.
        for (const MapNode &node : m_nodes) {
            m_nLastNodeId = std::max(m_nLastNodeId, int(node.m_nId));
            m_nLastGroupId = std::max(m_nLastGroupId, int(node.m_nGroupId));
        }
        for (const MapLayer &layer : m_layers)
            m_nLastLayerId = std::max(m_nLastLayerId, int(layer.m_nId));
        // Ids name nodes and layers to links, groups and the layer list: a
        // repeated one gets a fresh id (the first of them keeps it).
        QSet<std::int32_t> nodeIds;
        // Nodes 4, 7 and 4 with the counter at 7 become 4, 7 and 8. Links to 4 then mean the first
        // of them.
        for (MapNode &node : m_nodes) {
            if (nodeIds.contains(node.m_nId))
                node.m_nId = NextNodeId();
            nodeIds.insert(node.m_nId);
        }
        QSet<std::int32_t> layerIds;
        // The base layer comes first in the list, so it keeps id 0 and a stored layer that also
        // claims 0 is renumbered.
        for (MapLayer &layer : m_layers) {
            if (layerIds.contains(layer.m_nId))
                layer.m_nId = NextLayerId();
            layerIds.insert(layer.m_nId);
        }
    }
    // The arrays hold the model from here on, so the block's bytes are let go; WriteBlob builds
    // them anew.
    b = QByteArray();
    b.Rewind();
    SetScrollBars();
    Repaint();
    Changed();
    return true;
}

// -- view --------------------------------------------------------------------

PointF CModelerCanvasState::DeviceToModel(float x, float y) const
{
    // The offsets are in model units and are added before scaling: device = (model + offset) *
    // zoom. At zoom 2 and offset 10, device 100 is model 40, and (40 + 10) * 2 gives 100 again.
    return PointF{x / m_fZoom - m_fScrollX, y / m_fZoom - m_fScrollY};
}

// The corners may come in any order, as from a drag up and to the left: x from 30 to 10 gives left
// 10 and width 20 before scaling.
RectF CModelerCanvasState::DeviceRectToModel(int x1, int y1, int x2, int y2) const
{
    RectF r;
    r.x = float(std::min(x1, x2)) / m_fZoom - m_fScrollX;
    r.y = float(std::min(y1, y2)) / m_fZoom - m_fScrollY;
    r.width = float(std::abs(x2 - x1)) / m_fZoom;
    r.height = float(std::abs(y2 - y1)) / m_fZoom;
    return r;
}

QRect CModelerCanvasState::ModelToDevice(const RectF &r) const
{
    // Width and height as the corners are apart (the right and bottom edges
    // lie outside, as on every canvas of the system).
    const int left = TruncToInt((r.x + m_fScrollX) * m_fZoom);
    const int top = TruncToInt((r.y + m_fScrollY) * m_fZoom);
    return QRect(left, top, TruncToInt(r.width * m_fZoom), TruncToInt(r.height * m_fZoom));
}

PointF CModelerCanvasState::GetViewTopCentre() const
{
    // Without an owner the size is Qt's invalid one, -1 by -1. Integer division makes half of that
    // 0, so the result is the model point at the device origin.
    const QSize client = m_pOwner ? m_pOwner->ClientSize() : QSize();
    return DeviceToModel(float(client.width() / 2), 0);
}

PointF CModelerCanvasState::GetViewCentre() const
{
    const QSize client = m_pOwner ? m_pOwner->ClientSize() : QSize();
    return DeviceToModel(float(client.width() / 2), float(client.height() / 2));
}

// Offsets run against the bar: moving up or left adds to the offset, and one bar position stands
// for 10 model units. An unknown code leaves before anything is changed or repainted.
void CModelerCanvasState::Scroll(bool horizontal, int code, int position)
{
    float &offset = horizontal ? m_fScrollX : m_fScrollY;
    bool setPosition = true;
    switch (code) {
    case SCROLL_LINE_UP:
        offset += 10;
        // A line step in the library stops at its left start: from -4 the step would reach 6 and
        // is held at 0.
        if (m_bLibrary && horizontal && offset > 0)
            offset = 0;
        break;
    case SCROLL_LINE_DOWN:
        offset -= 10;
        break;
    case SCROLL_PAGE_UP:
        offset += 100;
        break;
    case SCROLL_PAGE_DOWN:
        offset -= 100;
        break;
    case SCROLL_THUMB_POSITION:
        // Position 30 becomes offset -300. The bar is given the position as it came, so the
        // general update below is switched off.
        offset = -float(position) * 10;
        if (m_pOwner)
            m_pOwner->SetScrollPos(horizontal, position);
        setPosition = false;
        break;
    case SCROLL_THUMB_TRACK:
        // While the thumb is being dragged only the view follows; the bar's position is not set
        // from here.
        offset = -float(position) * 10;
        setPosition = false;
        break;
    default:
        return;
    }
    if (setPosition && m_pOwner)
        m_pOwner->SetScrollPos(horizontal, ScrollPosOf(offset));
    Repaint();
}

void CModelerCanvasState::OnHScroll(int code, int position)
{
    Scroll(true, code, position);
}

void CModelerCanvasState::OnVScroll(int code, int position)
{
    Scroll(false, code, position);
}

// The offsets stay as they are, so the model point in the top left corner of the window keeps its
// place, not the one in the centre.
void CModelerCanvasState::ResetZoom()
{
    if (m_fZoom == 1.0f)
        return;
    m_fZoom = 1.0f;
    Repaint();
}

void CModelerCanvasState::FitToView()
{
    // Empty bounds must leave here, since the width and height are divisors below.
    const RectF r = GetModelBounds();
    if (r.IsEmpty())
        return;
    const QSize client = m_pOwner ? m_pOwner->ClientSize() : QSize();
    m_fScrollX = -r.x;
    m_fScrollY = -r.y;
    // The smaller ratio lets both sides fit: a client of 800 by 600 and bounds of 400 by 200 give
    // 2 and 3, so 2 is taken. The offsets need no correction for it, as they are applied before
    // scaling.
    const float z = std::min(float(client.height()) / r.height, float(client.width()) / r.width);
    m_fZoom = std::clamp(z, MIN_ZOOM, MAX_ZOOM);
    Repaint();
}

void CModelerCanvasState::ZoomAboutCentre(float newZoom)
{
    const QSize client = m_pOwner ? m_pOwner->ClientSize() : QSize();
    const float cx = float(client.width() / 2);
    const float cy = float(client.height() / 2);
    // The point under the centre is taken with the old zoom and offsets, so this must precede the
    // change. With the centre at 400, offset 0 and zoom 1 it is 400; at zoom 2 the offset becomes
    // 200 - 400 = -200, and (400 - 200) * 2 is 400 again.
    const PointF m = DeviceToModel(cx, cy);
    m_fZoom = std::clamp(newZoom, MIN_ZOOM, MAX_ZOOM);
    m_fScrollX = cx / m_fZoom - m.x;
    m_fScrollY = cy / m_fZoom - m.y;
    Repaint();
}

// With a node or link selected the steps change the selected things and the zoom stays; only with
// nothing selected does the view zoom.
void CModelerCanvasState::GrowOrZoomIn(int steps)
{
    if (CountSelected(true) > 0) {
        for (MapNode &node : m_nodes) {
            if (node.m_bSelected)
                node.Grow(steps);
        }
        // Of several selected links just the first in the array gets the new font size, while
        // every selected node grows.
        for (MapLink &link : m_links) {
            if (link.m_bSelected) {
                link.GrowFont(steps);
                break;
            }
        }
        Repaint();
        return;
    }
    ZoomAboutCentre(std::min(m_fZoom + ZOOM_STEP * float(steps), MAX_ZOOM));
}

void CModelerCanvasState::ShrinkOrZoomOut(int steps)
{
    if (CountSelected(true) > 0) {
        for (MapNode &node : m_nodes) {
            if (node.m_bSelected)
                node.Shrink(steps);
        }
        for (MapLink &link : m_links) {
            if (link.m_bSelected) {
                link.ShrinkFont(steps);
                break;
            }
        }
        Repaint();
        return;
    }
    ZoomAboutCentre(std::max(m_fZoom - ZOOM_STEP * float(steps), MIN_ZOOM));
}

// -- bounds ------------------------------------------------------------------

RectF CModelerCanvasState::UnionOf(bool (*take)(const MapNode &, int), int arg) const
{
    RectF r;
    for (const MapNode &node : m_nodes) {
        if (!take(node, arg))
            continue;
        // An empty result so far is replaced instead of joined, so the starting rectangle adds
        // nothing to the bounds. If Union fails, the bounds gathered up to then are kept.
        if (r.IsEmpty()) {
            r = node.GetBounds();
            continue;
        }
        RectF u;
        if (RectF::Union(r, node.GetBounds(), u))
            r = u;
    }
    return r;
}

// The index is given only when exactly one node is selected. With two, the first is noted and then
// taken back to -1, which callers read as no single node.
RectF CModelerCanvasState::GetSelectionBounds(int *singleIndex) const
{
    if (singleIndex) {
        *singleIndex = -1;
        int count = 0;
        for (qsizetype i = 0; i < m_nodes.size(); ++i) {
            if (m_nodes[i].m_bSelected && ++count == 1)
                *singleIndex = int(i);
        }
        if (count != 1)
            *singleIndex = -1;
    }
    return UnionOf(TakeSelected, 0);
}

RectF CModelerCanvasState::GetGroupBounds(int groupId) const
{
    return UnionOf(TakeGroup, groupId);
}

RectF CModelerCanvasState::GetDrawingBounds() const
{
    return UnionOf(TakeAll, 0);
}

// Starts from the first node's own bounds and takes each union as it comes, without the test for
// empty rectangles in UnionOf. Background nodes and nodes on hidden layers count too.
RectF CModelerCanvasState::GetModelBounds() const
{
    if (m_nodes.isEmpty())
        return RectF();
    RectF r = m_nodes.first().GetBounds();
    for (qsizetype i = 1; i < m_nodes.size(); ++i) {
        RectF u;
        RectF::Union(r, m_nodes[i].GetBounds(), u);
        r = u;
    }
    return r;
}

// The handle sits on the bottom right corner of the selection's bounds, the same corner HitTest
// checks. On false the point is left unchanged.
bool CModelerCanvasState::GetResizeHandlePoint(QPoint &device) const
{
    if (CountSelectedNodes() == 0)
        return false;
    const RectF s = GetSelectionBounds();
    if (s.IsEmpty())
        return false;
    device = QPoint(TruncToInt((s.Right() + m_fScrollX) * m_fZoom),
                    TruncToInt((s.Bottom() + m_fScrollY) * m_fZoom));
    return true;
}

int CModelerCanvasState::CountSelectedNodes() const
{
    return int(std::count_if(m_nodes.cbegin(), m_nodes.cend(),
                             [](const MapNode &node) { return node.m_bSelected; }));
}

int CModelerCanvasState::CountSelected(bool withLinks) const
{
    int count = CountSelectedNodes();
    if (withLinks) {
        count += int(std::count_if(m_links.cbegin(), m_links.cend(),
                                   [](const MapLink &link) { return link.m_bSelected; }));
    }
    return count;
}

// -- links -------------------------------------------------------------------

float CModelerCanvasState::VectorAngle(float dx, float dy)
{
    const float l = std::sqrt(dx * dx + dy * dy);
    if (l == 0)
        return 0;
    // Rounding can push the quotient slightly past 1, where acos would give NaN.
    const float a = std::acos(std::clamp(dx / l, -1.0f, 1.0f));
    // The arc cosine covers only 0 to pi, so the sign of dy picks the half: (0, 1) gives pi/2 and
    // (0, -1) gives -pi/2.
    return dy < 0 ? -a : a;
}

float CModelerCanvasState::PointDistance(const PointF &a, const PointF &b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool CModelerCanvasState::ShortenSegment(PointF &p, PointF &q, float ra, float rb)
{
    // Without any length left between the two radii the points stay untouched. Otherwise both move
    // inward: ends at 0 and 100 with radii 20 and 30 become 20 and 70.
    if (ra + rb >= PointDistance(p, q))
        return false;
    const float phi = VectorAngle(q.x - p.x, q.y - p.y);
    const float c = std::cos(phi), s = std::sin(phi);
    p.x += ra * c;
    p.y += ra * s;
    q.x -= rb * c;
    q.y -= rb * s;
    return true;
}

float CModelerCanvasState::RectRadius(const RectF &r, float theta)
{
    constexpr float pi = 3.14159265358979f;
    // Beta is the angle to the top left corner and splits the directions: flatter ones leave
    // through the left or right side, steeper ones through the top or bottom. For a rectangle of
    // 100 by 40 an angle of 0 gives 50 and pi/2 gives 20.
    const float beta = std::fabs(VectorAngle(r.x - r.CentreX(), r.y - r.CentreY()));
    const float t = std::fabs(theta);
    if (t < pi - beta || t > beta) {
        const float c = std::cos(theta);
        return c == 0 ? r.width / 2 : std::fabs((r.width / 2) / c);
    }
    const float c = std::cos(pi / 2 - t);
    return c == 0 ? r.height / 2 : std::fabs((r.height / 2) / c);
}

// The inner rectangle is the text's, but only once the text has been measured; until then the
// outer one serves for both choices. Nodes without a symbol or with visible bounds use their full
// bounds either way.
RectF CModelerCanvasState::ClipRectOf(const MapNode &node, bool outer) const
{
    if (!node.m_bShowSymbol || node.m_bShowBounds)
        return node.GetBounds();
    if (!outer && node.IsTextMeasured())
        return node.GetTextRect();
    return node.GetOuterRect();
}

bool CModelerCanvasState::ClipLinkBetween(int i, int j, bool outerI, bool outerJ, PointF &a,
                                          PointF &b) const
{
    if (i < 0 || j < 0 || i >= m_nodes.size() || j >= m_nodes.size())
        return false;
    const RectF ri = ClipRectOf(m_nodes[i], outerI);
    const RectF rj = ClipRectOf(m_nodes[j], outerJ);
    a = PointF{ri.CentreX(), ri.CentreY()};
    b = PointF{rj.CentreX(), rj.CentreY()};
    const float theta = VectorAngle(b.x - a.x, b.y - a.y);
    // One angle serves both ends, since a rectangle reaches equally far from its centre in
    // opposite directions. When the rectangles leave no gap the result is false and both points
    // remain the centres.
    return ShortenSegment(a, b, RectRadius(ri, theta), RectRadius(rj, theta));
}

bool CModelerCanvasState::GetLinkEndpoints(int from, int to, PointF &a, PointF &b) const
{
    if (from < 0 || to < 0 || from >= m_nodes.size() || to >= m_nodes.size())
        return false;
    // The outer and inner rectangles of the two nodes are tried in all four pairings, and the
    // shortest link is used. On a tie the earlier pairing wins.
    static constexpr bool flags[4][2] = {{true, true}, {false, false}, {true, false}, {false, true}};
    PointF pa[4], pb[4];
    float length[4];
    for (int c = 0; c < 4; ++c) {
        ClipLinkBetween(from, to, flags[c][0], flags[c][1], pa[c], pb[c]);
        length[c] = PointDistance(pa[c], pb[c]);
    }
    int chosen = 0;
    for (int c = 0; c < 4; ++c) {
        bool shortest = true;
        for (int o = 0; o < 4; ++o) {
            if (length[c] > length[o])
                shortest = false;
        }
        if (shortest) {
            chosen = c;
            break;
        }
    }
    a = pa[chosen];
    b = pb[chosen];
    return true;
}

bool CModelerCanvasState::ClipLinkToPoint(int i, PointF &a, PointF &p) const
{
    if (i < 0 || i >= m_nodes.size())
        return false;
    const RectF &r = m_nodes[i].GetBounds();
    a = PointF{r.CentreX(), r.CentreY()};
    const float theta = VectorAngle(p.x - a.x, p.y - a.y);
    // The free end stops one unit short of the point. If the point lies within the node or too
    // near its edge, the result is false and the start stays at the node's centre.
    return ShortenSegment(a, p, RectRadius(r, theta), 1);
}

bool CModelerCanvasState::LinkHitTest(const MapLink &link, const PointF &p) const
{
    if (link.m_nFromId == 0 || link.m_nToId == 0)
        return false;
    const int from = FindNode(link.m_nFromId);
    const int to = FindNode(link.m_nToId);
    if (from < 0 || to < 0)
        return false;
    PointF a, b;
    GetLinkEndpoints(from, to, a, b);
    // The detour over the point is compared with the direct length, so the hit area is a thin
    // ellipse around the link. For ends 100 apart, a point 3 beside the middle adds about 0.18,
    // one 10 beside it about 2.
    return std::fabs(PointDistance(p, a) + PointDistance(p, b) - PointDistance(a, b)) <=
           LINK_HIT_TOLERANCE;
}

// -- lookups -----------------------------------------------------------------

int CModelerCanvasState::FindNode(int nodeId) const
{
    // The index is checked against the array on every use; nodes moved,
    // added or deleted since it was made make it again.
    auto it = m_nodeIndex.constFind(nodeId);
    if (it != m_nodeIndex.cend() && *it < m_nodes.size() && m_nodes[*it].m_nId == nodeId)
        return *it;
    // A miss rebuilds the index too, as the node may be new. Looking up an id that no node holds
    // therefore costs a pass over all nodes each time.
    m_nodeIndex.clear();
    m_nodeIndex.reserve(m_nodes.size());
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i)
        m_nodeIndex.insert(m_nodes[i].m_nId, int(i)); // the first of equal ids wins
    it = m_nodeIndex.constFind(nodeId);
    return it != m_nodeIndex.cend() ? *it : -1;
}

// Returns the node's id, not its index as FindNode does, and 0 when no node shows the object.
int CModelerCanvasState::FindObjectNode(int topic, int objectId) const
{
    for (const MapNode &node : m_nodes) {
        if (node.m_nObjectTopic == topic && node.m_nObjectId == objectId)
            return node.m_nId;
    }
    return 0;
}

int CModelerCanvasState::FindLayer(int layerId) const
{
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        if (m_layers[i].m_nId == layerId)
            return int(i);
    }
    return -1;
}

bool CModelerCanvasState::LinkExists(int fromId, int toId) const
{
    return std::any_of(m_links.cbegin(), m_links.cend(), [&](const MapLink &link) {
        return link.m_nFromId == fromId && link.m_nToId == toId;
    });
}

// A node whose layer is not in the list counts as visible, so it does not vanish along with the
// layer.
bool CModelerCanvasState::IsNodeVisible(const MapNode &node) const
{
    const int layer = FindLayer(node.m_nLayerId);
    return layer < 0 || m_layers[layer].m_bVisible;
}

// The result is an index into the nodes or the links, depending on the kind, or HIT_SELECTION, or
// -1 for nothing. The order decides what wins: resize handle, geo link marker, selection area,
// nodes, links and last the background.
int CModelerCanvasState::HitTest(int x, int y, bool selection, int &kind, bool &resize,
                                 bool &marker) const
{
    const PointF p = DeviceToModel(float(x), float(y));
    const int selected = CountSelectedNodes();
    kind = HIT_NOTHING;
    resize = marker = false;

    auto markerHit = [&](const RectF &s, int single) {
        if (single < 0 || m_nodes[single].m_strGeoLink.isEmpty())
            return false;
        // Dividing by the zoom keeps the marker 16 pixels wide on the screen: at zoom 2 it is 8
        // model units. It is centred on the top right corner of the one selected node.
        const float side = 16 / m_fZoom;
        return RectF{s.Right() - side / 2, s.y - side / 2, side, side}.Contains(p.x, p.y);
    };

    if (selection && selected >= 1) {
        int single = -1;
        const RectF s = GetSelectionBounds(&single);
        if (!s.IsEmpty()) {
            const float half = 5 / m_fZoom;
            if (RectF{s.Right() - half, s.Bottom() - half, 2 * half, 2 * half}.Contains(p.x, p.y)) {
                kind = HIT_NODE;
                resize = true;
                return HIT_SELECTION;
            }
            if (markerHit(s, single)) {
                kind = HIT_NODE;
                marker = true;
                return single;
            }
        }
    } else if (!selection && selected == 1) {
        int single = -1;
        const RectF s = GetSelectionBounds(&single);
        if (markerHit(s, single)) {
            kind = HIT_NODE;
            marker = true;
            return single;
        }
    }

    // With several nodes selected the whole area around them counts, gaps included, so an
    // unselected node lying inside it is not hit on its own.
    if (selection && selected >= 2) {
        const RectF s = GetSelectionBounds();
        if (!s.IsEmpty() && s.Contains(p.x, p.y)) {
            kind = HIT_NODE;
            return HIT_SELECTION;
        }
    }

    // Going backwards gives the hit to the later node where two overlap. Background nodes are
    // passed over here so that they do not hide the links.
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i) {
        const MapNode &node = m_nodes[i];
        if (node.m_bBackground || !IsNodeVisible(node) || !node.GetBounds().Contains(p.x, p.y))
            continue;
        kind = HIT_NODE;
        return selection && selected >= 2 && node.m_bSelected ? HIT_SELECTION : int(i);
    }

    for (qsizetype i = m_links.size() - 1; i >= 0; --i) {
        const MapLink &link = m_links[i];
        const int from = FindNode(link.m_nFromId);
        const int to = FindNode(link.m_nToId);
        if (from < 0 || to < 0 || !IsNodeVisible(m_nodes[from]) || !IsNodeVisible(m_nodes[to]))
            continue;
        if (LinkHitTest(link, p)) {
            kind = HIT_LINK;
            return int(i);
        }
    }

    // Only the first node is considered as background, and only after everything else has missed.
    if (!m_nodes.isEmpty()) {
        const MapNode &back = m_nodes.first();
        if (back.m_bBackground && IsNodeVisible(back) && back.GetBounds().Contains(p.x, p.y)) {
            kind = HIT_NODE;
            return selection && selected >= 2 && back.m_bSelected ? HIT_SELECTION : 0;
        }
    }
    return -1;
}

// Sorts larger values to the front: 5 against 3 gives -1, equal values 0. Comparing instead of
// subtracting keeps large values from overflowing.
int CModelerCanvasState::CompareRefsByFirstValueDesc(const ObjectRef &a, const ObjectRef &b)
{
    return a.m_value1 < b.m_value1 ? 1 : (a.m_value1 > b.m_value1 ? -1 : 0);
}

int CModelerCanvasState::CompareRefsBySecondValueDesc(const ObjectRef &a, const ObjectRef &b)
{
    return a.m_value2 < b.m_value2 ? 1 : (a.m_value2 > b.m_value2 ? -1 : 0);
}
