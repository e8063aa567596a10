// Nodes for project objects and free nodes: reuse, symbol and colours by
// kind, placement, and the drop of objects dragged from the panes.

#include "data/coding_fields.h"
#include "data/object_color.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "modeler/map_painter.h"
#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"
#include "platform/ui_strings.h"

namespace
{
constexpr int STR_FREE_NODE_TEXT = 1042;
constexpr std::uint32_t GREEN = 0xFF008000;
constexpr std::uint32_t YELLOW = 0xFFFFFF00;

// Edges that only touch don't count as overlapping: a symbol at x 10 with width 30 and another at
// x 40 are free of each other. The placement loops rely on this, since they put a node exactly
// against the corner of the one it hit.
bool Overlaps(const RectF &a, const RectF &b)
{
    return a.x + a.width > b.x && b.x + b.width > a.x && a.y + a.height > b.y && b.y + b.height > a.y;
}

RectF SymbolRect(const MapNode &node)
{
    return RectF{node.m_x, node.m_y, node.m_w, node.m_h};
}

// Style 0 is the text-only node: its symbol is hidden, so an empty text gets the default wording,
// or nothing would be left to see. Styles without a case of their own, 1 among them, give the
// plain green and yellow ellipse.
void StyleFreeNode(MapNode &node, int style, const QString &text)
{
    node.m_crBorder = GREEN;
    node.m_crFill = YELLOW;
    switch (style) {
    case 0:
        node.m_nShape = SHAPE_ELLIPSE;
        node.m_bShowSymbol = false;
        if (text.isEmpty())
            node.m_strText = UiString(STR_FREE_NODE_TEXT);
        break;
    case 2: node.m_nShape = SHAPE_RECTANGLE; break;
    case 3: node.m_nShape = SHAPE_ROUNDED; break;
    case 4:
        node.m_nShape = SHAPE_ELLIPSE;
        node.m_crBorder = 0xFF0000C4;
        node.m_crFill = 0xFFC4C4FF;
        break;
    default: node.m_nShape = SHAPE_ELLIPSE; break;
    }
}

// Types 1 to 5 pick a symbol and stay yellow, which needs the five memo shapes to be numbered in a
// row from SHAPE_MEMO_EXCLAMATION. Types 6 to 10 keep the plain memo symbol and pick a fill
// instead, so type 8 takes fills[2], blue. Any other type is a plain yellow memo.
void StyleMemoNode(MapNode &node, int memoType)
{
    node.m_nShape = SHAPE_MEMO;
    node.m_crBorder = 0xFF808000;
    node.m_crFill = YELLOW;
    if (memoType >= 1 && memoType <= 5)
        node.m_nShape = SHAPE_MEMO_EXCLAMATION + memoType - 1;
    static const std::uint32_t fills[] = {0xFFFF0000, 0xFFFF00FF, 0xFF0000FF, 0xFF00FF00, 0xFFC4C400};
    if (memoType >= 6 && memoType <= 10)
        node.m_crFill = fills[memoType - 6];
}
} // namespace

// A style is either a palette index or, from OBJECT_COLOR_COUNT upwards and below zero, a colour
// in itself.
std::uint32_t CModelerCanvasState::ObjectStyleColor(int style)
{
    if (style == 0)
        return GREEN;
    // The palette and stored COLORREFs are both 0x00BBGGRR.
    const ColorRef ref = (style >= 1 && style < OBJECT_COLOR_COUNT) ? OBJECT_COLOR_TABLE[style]
                                                                    : ColorRef(style);
    // Red and blue change places and the alpha is set to opaque: the COLORREF 0x00C08040 becomes
    // 0xFF4080C0.
    const std::uint32_t r = ref & 0xFF, g = (ref >> 8) & 0xFF, b = (ref >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Answers the id of the node that stands for the object, new or found, and 0 when a background
// could not be added. The order matters: size first, then symbol and colours, then placement,
// which needs the final size, and only then the grid.
int CModelerCanvasState::AddObjectNode(int topic, int objectId, const QString &text, int style,
                                       bool placeBelow, int anchor, bool background,
                                       const QString &linkTarget, const MapNode *templateNode)
{
    if (topic != 0) {
        // An object has one node per map. In a stacked series the unchanged anchor is answered
        // instead of the node found, so that the next new node still goes below the last one
        // placed and doesn't jump to wherever the old node stands.
        const int existing = FindObjectNode(topic, objectId);
        if (existing != 0)
            return placeBelow ? anchor : existing;
    }
    MapNode node;
    node.m_nId = NextNodeId();
    node.m_strText = text;
    node.m_nObjectTopic = topic;
    node.m_nObjectId = objectId;
    node.m_nPictureSize = m_nPictureSize;
    if (!linkTarget.isEmpty()) {
        // Geographic files are kept apart from ordinary links, whatever the case of the extension.
        if (linkTarget.right(4).compare(QStringLiteral(".kml"), Qt::CaseInsensitive) == 0)
            node.m_strGeoLink = linkTarget;
        else
            node.m_strLinkFile = linkTarget;
    }

    // Initial size and place: the top left of the view.
    if (m_bLibrary) {
        node.m_x = 4;
        node.m_y = 0;
        node.m_w = node.m_h = 60;
        node.m_fBorderWidth *= 2;
    } else {
        const PointF corner = DeviceToModel(0, 0);
        node.m_x = corner.x + 10;
        node.m_y = corner.y + 10;
        node.m_w = node.m_h = 30;
    }
    // A background starts at ten times the normal size, 300 by 300 on a map.
    if (background) {
        node.m_w *= 10;
        node.m_h *= 10;
    }

    // Only a free node, topic 0, follows the template; for project objects the topic fixes the
    // symbol, and style sets at most the colours or the kind of memo.
    switch (topic) {
    case 0:
        if (templateNode)
            node.ApplyTemplate(*templateNode);
        else
            StyleFreeNode(node, style, text);
        break;
    case TOPIC_TEXTGROUPS:
        node.m_nShape = SHAPE_TEXTGROUP;
        node.m_crBorder = 0xFF008080;
        break;
    case TOPIC_TEXTSETS:
        node.m_nShape = SHAPE_TEXTSET;
        node.m_crBorder = 0xFF008080;
        break;
    case TOPIC_TEXTS:
        node.m_nShape = SHAPE_TEXT;
        node.m_crBorder = ObjectStyleColor(style);
        break;
    case TOPIC_CODEWORDS:
        node.m_nShape = SHAPE_CODE;
        node.m_crBorder = ObjectStyleColor(style);
        break;
    case TOPIC_CODINGS:
        node.m_nShape = SHAPE_CODING;
        node.m_crBorder = ObjectStyleColor(style);
        break;
    case TOPIC_MEMOS: StyleMemoNode(node, style); break;
    default: break;
    }

    // Placement.
    if (m_bLibrary) {
        PlaceInLibrary(node);
    } else if (placeBelow && anchor != 0) {
        // An anchor that is no longer on the map leaves the node at the view's corner.
        const int a = FindNode(anchor);
        if (a >= 0) {
            // The anchor was usually added a moment ago: its bounds, with the
            // text under its symbol, are measured now so that the new node
            // goes below the text and not over it.
            MapNode &anchorNode = m_nodes[a];
            anchorNode.Layout(CMapPainter::Measurer());
            node.m_x = anchorNode.m_x;
            node.m_y = anchorNode.m_y + anchorNode.m_rcBounds.height;
        }
    } else if (placeBelow) {
        // The first node of a series is centred on the last pointer position, which DropObjects
        // sets before it calls here.
        const PointF p = DeviceToModel(float(m_ptLast.x()), float(m_ptLast.y()));
        node.m_x = p.x - node.m_w / 2;
        node.m_y = p.y - node.m_h / 2;
    } else {
        // Each hit moves the node to the lower right corner of the one in its way and starts the
        // search again, as the new place may hit a node already passed. With a 30 by 30 symbol at
        // 10, 10 a new node there moves to 40, 40. It only ever moves right and down, so no node
        // can stop it twice and the loop ends.
        for (int i = 0; i < m_nodes.size(); ++i) {
            // A background lies under everything; counting it would push new nodes off the
            // picture.
            if (m_nodes[i].m_bBackground)
                continue;
            if (Overlaps(SymbolRect(node), SymbolRect(m_nodes[i]))) {
                node.m_x = m_nodes[i].m_x + m_nodes[i].m_w;
                node.m_y = m_nodes[i].m_y + m_nodes[i].m_h;
                i = -1;
            }
        }
    }
    node.m_nLayerId = m_nCurrentLayerId;
    if (m_bGridOn)
        node.SnapToGrid(m_fGridSize, true);
    node.m_bLayoutDirty = true;

    if (background) {
        // There is one background at most and it stays first in the list, which is where this test
        // looks for it.
        if (!m_nodes.isEmpty() && m_nodes.first().m_bBackground)
            return 0;
        node.m_bBackground = true;
        // The node has to be in the list before its picture is chosen, because the owner is handed
        // position 0 and not the node. If no picture is chosen, or there is no owner to ask, the
        // node is taken out again.
        m_nodes.prepend(node);
        if (m_pOwner && m_pOwner->ChooseNodePicture(0)) {
            Repaint();
            Changed();
            return node.m_nId;
        }
        m_nodes.removeFirst();
        return 0;
    }
    if (!node.m_strPicturePath.isEmpty()) {
        if (m_pOwner)
            m_pOwner->LoadNodePicture(node, m_bLibrary);
        else
            node.LoadPicture(m_bLibrary);
    }
    m_nodes.append(node);
    Repaint();
    Changed();
    return node.m_nId;
}

// Fills a single row from the left, with y as the caller set it. Symbols 60 wide come to stand at
// 4, 69 and 134, five units apart. The search starts at 4 each time, so a gap that is wide enough
// is used again.
void CModelerCanvasState::PlaceInLibrary(MapNode &node) const
{
    node.m_x = 4;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (Overlaps(SymbolRect(node), SymbolRect(m_nodes[i]))) {
            node.m_x = m_nodes[i].m_x + m_nodes[i].m_w + 5;
            i = -1;
        }
    }
}

bool CModelerCanvasState::AcceptsDrop(int type, int id) const
{
    // No pending generator kind exists yet that would narrow what is taken.
    return m_pStore && !m_bLibrary && type != 0 && id != 0;
}

// Turns each dropped object into a node, the first at the pointer and each further one below the
// one before. True means that the kind of drop was taken, even when every single id was skipped.
bool CModelerCanvasState::DropObjects(int type, int id, const QList<std::uint32_t> &ids,
                                      const QPoint &point)
{
    if (!AcceptsDrop(type, id))
        return false;
    // An empty list stands for the one object in id.
    QList<std::uint32_t> list = ids;
    if (list.isEmpty())
        list << std::uint32_t(id);
    m_ptLast = point;
    // While this is 0 the next node goes to the pointer, so a first object that is already on the
    // map leaves that place to the second.
    int anchor = 0;
    for (std::uint32_t each : std::as_const(list)) {
        const int key = int(each);
        QString text;
        int style = 0;
        RowCursor row;
        switch (type) {
        case TOPIC_TEXTGROUPS:
        case TOPIC_TEXTSETS:
            // Rows that can't be read are skipped and the rest of the drop goes on.
            if (!m_pStore->ReadRow(type, key, row, false))
                continue;
            text = m_pStore->GetRowText(type, key, false);
            break;
        case TOPIC_TEXTS:
            if (!m_pStore->ReadRow(type, key, row, false))
                continue;
            text = m_pStore->GetRowText(type, key, false);
            style = row.GetInt(TextField::TYPE);
            break;
        case TOPIC_CODEWORDS:
            if (!m_pStore->ReadRow(type, key, row, false))
                continue;
            text = row.GetText(CodeField::NAME);
            style = row.GetInt(CodeField::TYPE);
            break;
        case TOPIC_CODINGS: {
            CodingRow coding;
            RowCursor codeRow;
            // A segment's node shows the name of its codeword, so both rows are needed, but it
            // takes its colour from the segment's own type and carries the segment's id.
            if (!m_pStore->ReadRow(type, key, row, false) || !coding.ReadFrom(row) ||
                !m_pStore->ReadRow(TOPIC_CODEWORDS, coding.codeId, codeRow, false))
                continue;
            text = codeRow.GetText(CodeField::NAME);
            style = coding.type;
            break;
        }
        case TOPIC_MEMOS: {
            MemoRow memo;
            if (!m_pStore->ReadRow(type, key, row, false) || !memo.ReadFrom(row))
                continue;
            text = memo.title;
            style = memo.type;
            break;
        }
        default: continue;
        }
        anchor = AddObjectNode(type, key, text, style, true, anchor, false, QString(), nullptr);
    }
    return true;
}

bool CModelerCanvasState::CarriesNodeText(int topic, int objectId, const QString &text) const
{
    // Every text the program gives a node of the object: drops, the main
    // window's object commands and the generators name it; a segment's node
    // may also carry its comment, its text's name or its coded passage.
    if (!m_pStore || objectId == 0)
        return false;
    RowCursor row;
    if (!m_pStore->ReadRow(topic, objectId, row, false))
        return false;
    switch (topic) {
    case TOPIC_TEXTGROUPS:
    case TOPIC_TEXTSETS:
    case TOPIC_TEXTS:
        // The store gives a row's text in two forms, by the last argument, and a node may carry
        // either.
        return text == m_pStore->GetRowText(topic, objectId, false) ||
               text == m_pStore->GetRowText(topic, objectId, true);
    case TOPIC_CODEWORDS:
        return text == row.GetText(CodeField::NAME);
    case TOPIC_CODINGS: {
        CodingRow coding;
        RowCursor code;
        if (!coding.ReadFrom(row))
            return false;
        // An empty comment must not count as a match, or a node without text would fit every
        // segment that has no comment.
        const QString comment = row.GetText(CodingField::COMMENT);
        if ((m_pStore->ReadRow(TOPIC_CODEWORDS, coding.codeId, code, false) &&
             text == code.GetText(CodeField::NAME)) ||
            (!comment.isEmpty() && text == comment) ||
            (RowExists(*m_pStore, TOPIC_TEXTS, coding.textId) &&
             (text == m_pStore->GetRowText(TOPIC_TEXTS, coding.textId, false) ||
              text == m_pStore->GetRowText(TOPIC_TEXTS, coding.textId, true))))
            return true;
        // The passage last: it means reading the segment's rich text.
        return !text.isEmpty() && text == CodingPlainText(*m_pStore, objectId);
    }
    case TOPIC_MEMOS: {
        MemoRow memo;
        return memo.ReadFrom(row) && text == memo.title;
    }
    default:
        return false;
    }
}

// Cuts the tie to an object wherever the node's text doesn't fit the object with that number in
// this project, and answers how many nodes were cut loose. The store must be set first: without it
// no text can be confirmed and every object node is freed.
int CModelerCanvasState::FreeNodesOfOtherObjects()
{
    int freed = 0;
    for (MapNode &node : m_nodes) {
        if (node.m_nObjectTopic == 0 && node.m_nObjectId == 0)
            continue;
        if (CarriesNodeText(node.m_nObjectTopic, node.m_nObjectId, node.m_strText))
            continue;
        // Its number names another object here, or none: the node keeps its
        // look and text, and no longer leads to an object.
        node.m_nObjectTopic = 0;
        node.m_nObjectId = 0;
        ++freed;
    }
    return freed;
}

// False means an unknown layer. Asking for the state the layer already has succeeds and leaves the
// selection alone.
bool CModelerCanvasState::SetLayerVisible(int layerId, bool visible)
{
    const int index = FindLayer(layerId);
    if (index < 0)
        return false;
    if (m_layers[index].m_bVisible == visible)
        return true;
    m_layers[index].m_bVisible = visible;
    // What can no longer be seen must not stay selected.
    for (MapNode &node : m_nodes)
        node.m_bSelected = false;
    for (MapLink &link : m_links)
        link.m_bSelected = false;
    Repaint();
    return true;
}

// Nodes outlive their layer and fall back to layer 0, which for that reason can't be deleted.
bool CModelerCanvasState::DeleteLayer(int layerId)
{
    const int index = FindLayer(layerId);
    if (index < 0 || layerId == 0)
        return false;
    const bool hidden = !m_layers[index].m_bVisible;
    m_layers.removeAt(index);
    bool moved = false;
    for (MapNode &node : m_nodes) {
        if (node.m_nLayerId == layerId) {
            node.m_nLayerId = 0;
            moved = true;
        }
    }
    // Nodes of a visible layer look the same afterwards; those of a hidden one follow layer 0 from
    // now on and may appear.
    if (moved && hidden)
        Repaint();
    return true;
}

bool CModelerCanvasState::DeleteStoredModel(int modelId, bool *wasOpen)
{
    // Compared before anything is deleted, because InitNew below starts a new model in m_model.
    // The caller gets the answer even when the deletion fails, and the canvas is then left as it
    // was.
    const bool open = modelId == m_model.m_id;
    if (wasOpen)
        *wasOpen = open;
    if (!m_pStore || !m_pStore->DeleteModel(modelId))
        return false;
    if (open) {
        // Until another model is opened or made, the canvas holds a new,
        // unstored one: nothing of the deleted model is stored again under
        // its number.
        m_model.InitNew(m_pStore->GetUserName(), 0);
        ClearModel();
        Repaint();
        Changed();
    }
    return true;
}
