// The layout rules the generators share, the nodes of project objects, and
// the code walks.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"
#include "platform/ui_strings.h"

#include <algorithm>
#include <cmath>

// Turns project objects into styled map nodes and works out where they go: in rings round a
// centre, in fans round a parent node or in a row under the title. Nodes are created at a free
// spot first and moved to their final place by id afterwards, so a node has to exist before it can
// be centred or linked. The ring sizes hang on the title node, whose lower margin gives the line a
// ring may reach up to. The list helpers sort before they cut, and the code walks share one
// visited list so that a cycle ends.
std::uint32_t ObjectStyleColor(int style)
{
    static const std::uint32_t table[11] = {0xFF008000, 0xFFC4C400, 0xFF000080, 0xFFA40000,
                                            0xFFA400A4, 0xFF808080, 0xFF00FF00, 0xFFFFFF00,
                                            0xFF0000FF, 0xFFFF0000, 0xFFFF00FF};
    // Values 0 to 10 are table indexes, so a plain black of 0 comes out as the first table colour.
    // Other values are colours with red in the lowest byte: 255 becomes 0xFFFF0000.
    if (style >= 0 && style <= 10)
        return table[style];
    const std::uint32_t ref = std::uint32_t(style);
    const std::uint32_t red = ref & 0xFF, green = (ref >> 8) & 0xFF, blue = (ref >> 16) & 0xFF;
    return 0xFF000000u + red * 65536 + green * 256 + blue;
}

namespace
{
// What style means depends on the topic: a variant for topic 0, a colour for texts, codes and
// codings, a memo type for memos. Values without a case keep the node's defaults for whatever is
// not set here.
void StyleNode(MapNode &node, int topic, int style)
{
    switch (topic) {
    case 0:
        node.m_crBorder = 0xFF008000;
        node.m_crFill = 0xFFFFFF00;
        if (style == 0) {
            node.m_nShape = SHAPE_ELLIPSE;
            node.m_bShowSymbol = false;
        } else if (style == 2) {
            node.m_nShape = SHAPE_RECTANGLE;
        } else if (style == 3) {
            node.m_nShape = SHAPE_ROUNDED;
        } else if (style == 4) {
            node.m_crBorder = 0xFF0000C4;
            node.m_crFill = 0xFFC4C4FF;
        }
        break;
    case TOPIC_TEXTGROUPS:
    case TOPIC_TEXTSETS:
        node.m_nShape = topic == TOPIC_TEXTGROUPS ? SHAPE_TEXTGROUP : SHAPE_TEXTSET;
        node.m_crBorder = 0xFF008080;
        node.m_crFill = 0xFFFFFFFF;
        break;
    case TOPIC_TEXTS:
    case TOPIC_CODEWORDS:
    case TOPIC_CODINGS:
        node.m_nShape = topic == TOPIC_TEXTS ? SHAPE_TEXT
                        : topic == TOPIC_CODEWORDS ? SHAPE_CODE
                                                   : SHAPE_CODING;
        node.m_crBorder = ObjectStyleColor(style);
        node.m_crFill = 0xFFFFFFFF;
        break;
    case TOPIC_MEMOS: {
        node.m_nShape = SHAPE_MEMO;
        node.m_crBorder = 0xFF808000;
        node.m_crFill = 0xFFFFFF00;
        // Types 1 to 5 change the shape and rely on five consecutive shape constants starting at
        // SHAPE_MEMO_EXCLAMATION.
        if (style >= 1 && style <= 5)
            node.m_nShape = SHAPE_MEMO_EXCLAMATION + (style - 1);
        static const std::uint32_t fills[5] = {0xFFFF0000, 0xFFFF00FF, 0xFF0000FF, 0xFF00FF00,
                                               0xFFC4C400};
        // Types 6 to 10 keep the memo shape and change only the fill: type 8 takes fills[2],
        // 0xFF0000FF.
        if (style >= 6 && style <= 10)
            node.m_crFill = fills[style - 6];
        break;
    }
    default: break;
    }
}

// The comparisons are strict, so nodes that only touch do not overlap. The cascade needs this, as
// it puts a new node exactly on the lower right corner of another.
bool Overlaps(const MapNode &a, const MapNode &b)
{
    return a.m_x + a.m_w > b.m_x && b.m_x + b.m_w > a.m_x && a.m_y + a.m_h > b.m_y
           && b.m_y + b.m_h > a.m_y;
}
} // namespace

int AddGeneratedObjectNode(CModelerCanvasState &canvas, int topic, int id, const QString &text,
                           int style)
{
    // A project object has at most one node here: a second request returns the existing id and
    // leaves its text, style and place alone. Nodes of topic 0 stand for no object and are always
    // new.
    if (topic != 0) {
        for (const MapNode &node : canvas.m_nodes)
            if (node.m_nObjectTopic == topic && node.m_nObjectId == id)
                return node.m_nId;
    }
    MapNode node;
    node.m_nId = canvas.NextNodeId();
    node.m_strText = text;
    if (topic == 0 && style == 0 && text.isEmpty())
        node.m_strText = UiString(1042);
    node.m_nObjectTopic = topic;
    node.m_nObjectId = id;
    node.m_nPictureSize = canvas.m_nPictureSize;
    StyleNode(node, topic, style);
    const PointF origin = canvas.DeviceToModel(0, 0);
    node.m_x = origin.x;
    node.m_y = origin.y;
    // Nodes cascade down and to the right from the top left of the view.
    // Each step moves the candidate, so the search ends after at most as
    // many restarts as there are nodes below and right of it.
    for (int guard = 0, i = 0; i < canvas.m_nodes.size() && guard <= canvas.m_nodes.size();) {
        const MapNode &other = canvas.m_nodes[i];
        if (!other.m_bBackground && Overlaps(node, other)) {
            node.m_x = other.m_x + other.m_w;
            node.m_y = other.m_y + other.m_h;
            // The moved node may now cover one that was already passed, so the check starts over
            // from the first node.
            i = 0;
            ++guard;
            continue;
        }
        ++i;
    }
    node.m_nLayerId = canvas.m_nCurrentLayerId;
    if (canvas.m_bGridOn)
        node.SnapToGrid(canvas.m_fGridSize, true);
    canvas.m_nodes.append(node);
    return node.m_nId;
}

// -- nodes and links -----------------------------------------------------------

int CModelGenerator::AddNode(int topic, int id, const QString &text, int style)
{
    if (!m_pCanvas)
        return 0;
    // A host takes over the creation of the node. Callers get an id either way and look the node
    // up with FindNode before relying on it; 0 means there is no canvas.
    if (m_pHost)
        return m_pHost->AddObjectNode(*m_pCanvas, topic, id, text, style);
    return AddGeneratedObjectNode(*m_pCanvas, topic, id, text, style);
}

void CModelGenerator::AddGeneratedLink(int from, int to, int width, std::uint32_t color)
{
    if (m_pCanvas)
        m_pCanvas->AddLink(from, to, 0, width, color);
}

// Uses the node's size at the time of the call to turn a centre into a top left corner. An unknown
// id is ignored.
void CModelGenerator::CentreNode(int nodeId, float x, float y)
{
    const int i = m_pCanvas ? m_pCanvas->FindNode(nodeId) : -1;
    if (i < 0)
        return;
    MapNode &node = m_pCanvas->m_nodes[i];
    node.m_x = x - node.m_w / 2;
    node.m_y = y - node.m_h / 2;
    node.m_bLayoutDirty = true;
}

// -- title line and rings ---------------------------------------------------------

float CModelGenerator::ShortTitleLine() const
{
    const int i = m_pCanvas ? m_pCanvas->FindNode(m_nTitleNodeId) : -1;
    if (m_nTitleNodeId == 0 || i < 0)
        return 0;
    const MapNode &t = m_pCanvas->m_nodes[i];
    // The line lies one and a half title heights below the title's lower edge: with its top at 20
    // and a height of 40 it is at 120.
    return t.m_y + 2.5f * t.m_h;
}

float CModelGenerator::LongTitleLine() const
{
    // The title is checked here too, so that without one the result is 0 and not the added 100.
    const int i = m_pCanvas ? m_pCanvas->FindNode(m_nTitleNodeId) : -1;
    if (m_nTitleNodeId == 0 || i < 0)
        return 0;
    return ShortTitleLine() + 100;
}

float CModelGenerator::TitleCentreX() const
{
    const int i = m_pCanvas ? m_pCanvas->FindNode(m_nTitleNodeId) : -1;
    if (m_nTitleNodeId == 0 || i < 0)
        return 0;
    const MapNode &t = m_pCanvas->m_nodes[i];
    return t.m_x + t.m_w / 2;
}

float CModelGenerator::RingRadius(float &cy, float line, int n, float spacing, int seedNodeId)
{
    float r = cy - line;
    if (GEN_TWO_PI * r < float(n) * spacing) {
        const float grown = float(n) * spacing / GEN_TWO_PI;
        const float shift = grown - r;
        cy += shift;
        const int i = (m_pCanvas && seedNodeId) ? m_pCanvas->FindNode(seedNodeId) : -1;
        if (i >= 0) {
            m_pCanvas->m_nodes[i].m_y += shift;
            m_pCanvas->m_nodes[i].m_bLayoutDirty = true;
        }
        r = grown;
    }
    return r;
}

// Item 0 lies to the right and the others follow anticlockwise, since y grows downwards: item 1 of
// 4 is straight above the centre. The ring is an ellipse, 1.5 times as wide as high. n must not be
// 0.
PointF CModelGenerator::RingPoint(float cx, float cy, float r, int i, int n)
{
    const float a = float(i) * GEN_TWO_PI / float(n);
    return PointF{cx + 1.5f * r * std::cos(a), cy - r * std::sin(a)};
}

void CModelGenerator::PlaceMemoRow(CObjectRefArray &memos, float top)
{
    const int m = int(memos.size());
    // Memos start 65 apart, and the 35 is the gap not needed after the last one. Three memos make
    // a row 160 wide, with left edges at 80 and 15 left of the title's centre and 50 right of it.
    float x = TitleCentreX() - (float(m) * 65 - 35) / 2;
    for (ObjectRef &memo : memos) {
        RowCursor row;
        QString title;
        int type = 0;
        if (m_pCanvas->m_pStore && m_pCanvas->m_pStore->ReadRow(TOPIC_MEMOS, memo.m_id, row, false)) {
            title = row.GetText(MEMO_FIELD_TITLE);
            type = row.GetInt(MEMO_FIELD_TYPE);
        }
        memo.m_value3 = AddNode(TOPIC_MEMOS, memo.m_id, title, type);
        const int i = m_pCanvas->FindNode(memo.m_value3);
        if (i >= 0) {
            MapNode &node = m_pCanvas->m_nodes[i];
            node.m_x = x;
            node.m_y = top;
            node.m_fTextWidthFactor = 2;
            node.m_bLayoutDirty = true;
        }
        x += 65;
    }
}

void CModelGenerator::SortDesc(CObjectRefArray &list, bool bySecond) const
{
    auto less = [bySecond](const ObjectRef &a, const ObjectRef &b) {
        return (bySecond ? CModelerCanvasState::CompareRefsBySecondValueDesc(a, b)
                         : CModelerCanvasState::CompareRefsByFirstValueDesc(a, b))
               < 0;
    };
    // The sort is stable, so references with equal keys keep the order they were gathered in,
    // which then decides what a limit cuts off.
    std::stable_sort(list.begin(), list.end(), less);
}

void CModelGenerator::BuildSegmentList(const CIdArray &codings,
                                       const std::function<bool(RowCursor &)> &filter,
                                       CObjectRefArray &out)
{
    CTopicStore *store = m_pCanvas ? m_pCanvas->m_pStore : nullptr;
    CObjectRefArray list;
    for (int id : codings) {
        RowCursor row;
        const GenCodingRow c = ReadCodingRow(store, id, row);
        if (!c.ok)
            continue;
        // The filter sees the cursor that was handed to ReadCodingRow, so it can only run after
        // that call.
        if (filter && !filter(row))
            continue;
        // The length counts both ends: a segment from 10 to 19 has key 10. Any other order gives
        // key 0 and leaves the codings as they came.
        const int key = m_nSegmentOrder == 0 ? c.weight
                        : m_nSegmentOrder == 1 ? c.finish - c.start + 1
                                               : 0;
        list.append(MakeRef(TOPIC_CODINGS, id, key));
    }
    SortDesc(list);
    // The limit is applied to this call's list after sorting, not to what out already holds. A
    // negative limit keeps nothing.
    if (list.size() > std::max(0, m_nSegmentLimit))
        list.resize(std::max(0, m_nSegmentLimit));
    out += list;
}

void CModelGenerator::AddObjectFan(int parentIndex, float cx, float cy, float middle,
                                   const QString &defaultText, CObjectRefArray &objects)
{
    if (!m_pCanvas || objects.isEmpty())
        return;
    CTopicStore *store = m_pCanvas->m_pStore;
    const int parentId = (parentIndex >= 0 && parentIndex < m_pCanvas->m_nodes.size())
                             ? m_pCanvas->m_nodes[parentIndex].m_nId
                             : 0;
    const float step = GEN_FAN_ARC / float(objects.size());
    // The fan is centred on middle: three objects lie at middle minus one step, at middle and at
    // middle plus one step. A skipped object uses up no angle, so the next one takes its place.
    float a = middle - float(objects.size() - 1) * step / 2;
    for (ObjectRef &object : objects) {
        QString text;
        int style = 0;
        if (object.m_topic == TOPIC_CODEWORDS) {
            const GenCodeRow code = ReadCodeRow(store, object.m_id);
            if (!code.ok)
                continue;
            text = code.name;
            style = code.color;
        } else if (object.m_topic == TOPIC_CODINGS) {
            const GenCodingRow coding = ReadCodingRow(store, object.m_id);
            if (!coding.ok)
                continue;
            text = coding.comment.isEmpty() ? defaultText : coding.comment;
            style = coding.type;
        } else {
            continue;
        }
        object.m_value3 = AddNode(object.m_topic, object.m_id, text, style);
        // Without a parent index the nodes are still created, but they stay where AddNode put them
        // and get no link.
        if (parentIndex >= 0 && m_pCanvas->FindNode(object.m_value3) >= 0) {
            CentreNode(object.m_value3, cx + 100 * std::cos(a), cy - 100 * std::sin(a));
            AddGeneratedLink(object.m_value3, parentId);
            a += step;
        }
    }
}

// -- code walks -----------------------------------------------------------------

void CModelGenerator::WalkSubcodes(int code, CIdArray &out, bool activatedOnly, int level, int depth,
                                   QVector<int> &visited)
{
    // A negative depth means no limit. With depth 2 and a start at level 0, children and
    // grandchildren are collected and the walk stops at level 2.
    if (depth >= 0 && level >= depth)
        return;
    CTopicStore *store = m_pCanvas ? m_pCanvas->m_pStore : nullptr;
    for (int child : KeysByLink(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, code)) {
        // A damaged code tree may hold a cycle: a code is walked once.
        if (visited.contains(child))
            continue;
        visited.append(child);
        const GenCodeRow row = ReadCodeRow(store, child);
        // A code whose row cannot be read is kept even when only activated codes are wanted.
        if (!activatedOnly || !row.ok || row.Activated())
            out.append(child);
        // The walk goes on below a code that was left out, so activated subcodes under an inactive
        // one are still found.
        WalkSubcodes(child, out, activatedOnly, level + 1, depth, visited);
    }
}

void CModelGenerator::CollectSubcodes(int code, CIdArray &out, bool activatedOnly)
{
    QVector<int> visited{code};
    WalkSubcodes(code, out, activatedOnly, 0, -1, visited);
}

void CModelGenerator::CollectSubcodesToDepth(int code, CIdArray &out, bool activatedOnly, int level,
                                             int depth)
{
    // WalkSubcodes takes a negative depth as unlimited, so it is caught here, where it must
    // collect nothing.
    if (depth <= 0)
        return;
    QVector<int> visited{code};
    WalkSubcodes(code, out, activatedOnly, level, depth, visited);
}

// Writes each new node id into codes and links the node to the seed, which must therefore be on
// the map already. The children are copied before they get nodes, so their ids are found only in
// the returned list. parentOf picks the reference value that holds a child's parent code.
CObjectRefArray CModelGenerator::PlaceCodeRing(CObjectRefArray &codes, float cx, float cy, float r,
                                               const CObjectRefArray &children,
                                               int ObjectRef::*parentOf)
{
    CModelerCanvasState &canvas = *m_pCanvas;
    CObjectRefArray placed;
    const int n = int(codes.size());
    for (int i = 0; i < n; ++i) {
        ObjectRef &code = codes[i];
        const float a = float(i) * GEN_TWO_PI / float(n);
        const PointF p = RingPoint(cx, cy, r, i, n);
        const GenCodeRow row = ReadCodeRow(canvas.m_pStore, code.m_id);
        code.m_value3 = AddNode(TOPIC_CODEWORDS, code.m_id, row.name, row.color);
        CentreNode(code.m_value3, p.x, p.y);
        AddGeneratedLink(code.m_value3, m_nSeedNodeId);
        if (m_bSegments && !children.isEmpty()) {
            CObjectRefArray fan;
            for (const ObjectRef &child : children)
                if (child.*parentOf == code.m_id)
                    fan.append(child);
            // The fan is centred on the angle the code itself has on the ring, so its children
            // spread away from the centre.
            AddObjectFan(canvas.FindNode(code.m_value3), p.x, p.y, a, row.name, fan);
            placed += fan;
        }
    }
    return placed;
}
