/*
 * Turns mouse, wheel, key and menu input into changes of the shared canvas state m_s, then has the
 * owner repaint and the host open dialogs, tips and targets. A press stores the pressed index and
 * pointer position, moves apply the distance since the last position, and the release snaps nodes
 * or makes the link before the drag is reset. Nodes are held by index, so a connect drag also
 * keeps ids and looks its indexes up again before it uses them. A context menu takes three steps
 * that share one plan: PlanContextMenu picks menu and hit, TrimMenu fits the entries to them,
 * RunMenuCommand acts on them.
 */
#include "modeler/canvas_controller.h"

#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "modeler/modeler_canvas_owner.h"

#include <QSize>

#include <algorithm>
#include <cmath>

namespace
{
// The least width and height, in model units, at which ResizeSelection stops shrinking a node.
constexpr float MIN_NODE_SIDE = 30;

// Read in both directions: TrimMenu drops the groups of other topics from a node's menu,
// TopicOfObjectCommand finds the topic from a command. A command belongs in one group only, since
// that search stops at the first match.
struct ObjectCommandGroup {
    int topic;
    std::initializer_list<int> commands;
};
// The project-object commands a node menu keeps for the node's topic.
const ObjectCommandGroup kObjectCommands[] = {
    {10, {20164}},
    {8, {20062, 20063, 33184, 33185, 33186}},
    {5, {20021, 20022, 20023, 33183, 20132}},
    {2, {20010, 20013, 20014}},
    {4, {20041, 20042, 20043}},
};

// The comparisons are strict, so rectangles that merely share an edge do not overlap. PasteNode
// relies on this: it puts a node exactly at another's corner, and counting that as overlap would
// keep its loop running.
bool Overlap(const RectF &a, const RectF &b)
{
    return a.Right() > b.x && b.Right() > a.x && a.Bottom() > b.y && b.Bottom() > a.y;
}

// Removes every item with the id, in the popup and its submenus.
void RemoveItem(MenuEntry &popup, int id)
{
    // Runs backwards so that removing an entry does not shift those still to be looked at. A
    // submenu that loses its last item stays in the menu.
    for (qsizetype i = popup.children.size() - 1; i >= 0; --i) {
        MenuEntry &child = popup.children[i];
        if (child.kind == MenuEntry::ITEM && child.id == id)
            popup.children.removeAt(i);
        else if (child.kind == MenuEntry::POPUP)
            RemoveItem(child, id);
    }
}
} // namespace

void CCanvasController::TellOwner()
{
    if (m_s.m_pOwner)
        m_s.m_pOwner->CanvasChanged();
}

void CCanvasController::Repaint()
{
    if (m_s.m_pOwner)
        m_s.m_pOwner->Repaint();
}

// The right and bottom edges lie outside. Without an owner the size is the invalid QSize of -1 by
// -1, so no point is inside and drags that ask here do not move.
bool CCanvasController::InsideClient(QPoint p) const
{
    const QSize client = m_s.m_pOwner ? m_s.m_pOwner->ClientSize() : QSize();
    return p.x() >= 0 && p.y() >= 0 && p.x() < client.width() && p.y() < client.height();
}

// -- selection ---------------------------------------------------------------

bool CCanvasController::DeselectAll(bool repaint)
{
    // Tells whether anything was selected before. Callers that go on to change the selection pass
    // false for `repaint` and draw once at the end; the owner is told in either case.
    bool any = false;
    for (MapNode &node : m_s.m_nodes) {
        any |= node.m_bSelected;
        node.m_bSelected = false;
    }
    for (MapLink &link : m_s.m_links) {
        any |= link.m_bSelected;
        link.m_bSelected = false;
    }
    if (repaint && any)
        Repaint();
    TellOwner();
    return any;
}

// Adds to the selection; a caller that wants a fresh one calls DeselectAll first. An index outside
// the list is ignored, and group 0 means the node is in no group.
void CCanvasController::SelectNode(int index, bool withGroup)
{
    if (index < 0 || index >= m_s.m_nodes.size())
        return;
    const int group = m_s.m_nodes[index].m_nGroupId;
    if (withGroup && group != 0) {
        SelectGroup(group);
        return;
    }
    m_s.m_nodes[index].m_bSelected = true;
    TellOwner();
}

void CCanvasController::SelectGroup(int groupId)
{
    if (groupId != 0) {
        for (MapNode &node : m_s.m_nodes) {
            if (node.m_nGroupId == groupId)
                node.m_bSelected = true;
        }
    }
    TellOwner();
}

void CCanvasController::SelectLink(int index)
{
    if (index < 0 || index >= m_s.m_links.size())
        return;
    m_s.m_links[index].m_bSelected = true;
    TellOwner();
}

// Only adds to the selection, and a node must lie wholly inside the rectangle. A grouped node is
// measured by the bounds of its group, so a band around one member of a larger group does not take
// that member alone.
bool CCanvasController::SelectInRect(const RectF &r)
{
    bool any = false;
    for (MapNode &node : m_s.m_nodes) {
        if (!m_s.IsNodeVisible(node))
            continue;
        const RectF b = node.m_nGroupId != 0 ? m_s.GetGroupBounds(node.m_nGroupId) : node.GetBounds();
        if (b.x >= r.x && b.y >= r.y && b.Right() <= r.Right() && b.Bottom() <= r.Bottom()) {
            node.m_bSelected = true;
            any = true;
        }
    }
    TellOwner();
    return any;
}

// The bounds and the text rectangle travel with the position, so a move needs no new layout and
// leaves m_bLayoutDirty as it was.
void CCanvasController::MoveSelection(PointF d)
{
    for (MapNode &node : m_s.m_nodes) {
        if (!node.m_bSelected)
            continue;
        node.m_x += d.x;
        node.m_y += d.y;
        node.m_rcBounds.x += d.x;
        node.m_rcBounds.y += d.y;
        node.m_rcText.x += d.x;
        node.m_rcText.y += d.y;
    }
}

// The axis with the larger movement sets both: a step of (4, -10) becomes (-10, -10). On a tie the
// horizontal step counts.
void CCanvasController::ResizeSelection(PointF d)
{
    // Every node grows by the same amount in both directions.
    if (std::fabs(d.y) > std::fabs(d.x))
        d.x = d.y;
    else
        d.y = d.x;
    for (MapNode &node : m_s.m_nodes) {
        if (!node.m_bSelected)
            continue;
        // Cuts the step so the side ends at the minimum: a node 40 wide with a step of -20 shrinks
        // by 10 and stays 30 wide.
        if (node.m_w + d.x < MIN_NODE_SIDE)
            d.x = MIN_NODE_SIDE - node.m_w;
        if (node.m_h + d.y < MIN_NODE_SIDE)
            d.y = MIN_NODE_SIDE - node.m_h;
        node.m_w += d.x;
        node.m_h += d.y;
        // The bounds grow with the symbol until the next layout, so the
        // resize handle of the next step is where the grown node puts it.
        node.m_rcBounds.width += d.x;
        node.m_rcBounds.height += d.y;
        // Border and font follow the width: a step of 9 adds 0.9 to the border and about 3 to the
        // font size, which does not drop below 10.
        node.m_fBorderWidth += d.x * 0.1f;
        node.m_fFontSize = std::max(node.m_fFontSize + d.x * 3.333f * 0.1f, 10.0f);
        node.m_bLayoutDirty = true;
    }
}

// A negative subMode keeps the present one. The selection is cleared because it means different
// things in each mode: what to move in select mode, the ends of a link in connect mode.
void CCanvasController::SetMode(int mode, int subMode)
{
    m_s.m_nMode = mode;
    if (subMode >= 0)
        m_s.m_nSubMode = subMode;
    DeselectAll(true);
}

bool CCanvasController::HasSelection(bool withLinks) const
{
    return m_s.CountSelected(withLinks) > 0;
}

// One selected node is enough, whatever links are selected beside it. Links count only when no
// node is selected, as nodes go first in GetFirstSelected too.
bool CCanvasController::HasSingleSelection() const
{
    const int nodes = m_s.CountSelectedNodes();
    if (nodes == 1)
        return true;
    return nodes == 0 && m_s.CountSelected(true) > 0;
}

// Sets kind to 1 for a node, 2 for a link and 0 for nothing, the same numbers EditProperties
// takes. With nothing selected the result is 0, which is also a valid index, so callers must look
// at kind first.
int CCanvasController::GetFirstSelected(int &kind) const
{
    for (qsizetype i = 0; i < m_s.m_nodes.size(); ++i) {
        if (m_s.m_nodes[i].m_bSelected) {
            kind = 1;
            return int(i);
        }
    }
    for (qsizetype i = 0; i < m_s.m_links.size(); ++i) {
        if (m_s.m_links[i].m_bSelected) {
            kind = 2;
            return int(i);
        }
    }
    kind = 0;
    return 0;
}

// Only the first node can count as the background, which is why SendToBack keeps it at the head of
// the list.
bool CCanvasController::HasBackground() const
{
    return !m_s.m_nodes.isEmpty() && m_s.m_nodes.first().m_bBackground;
}

bool CCanvasController::IsBackgroundSelected() const
{
    return HasBackground() && m_s.m_nodes.first().m_bSelected;
}

// Gives -1 both when no visible node is selected and when the visible selected nodes lie on
// different layers.
int CCanvasController::GetSelectionLayer() const
{
    int layer = -1;
    for (const MapNode &node : m_s.m_nodes) {
        if (!node.m_bSelected || !m_s.IsNodeVisible(node))
            continue;
        if (layer == -1)
            layer = node.m_nLayerId;
        else if (layer != node.m_nLayerId)
            return -1;
    }
    return layer;
}

// -- mouse and keys ----------------------------------------------------------

void CCanvasController::OnLButtonDown(QPoint p, bool shift)
{
    if (m_s.m_nMode == CANVAS_MODE_SELECT) {
        int kind = 0;
        bool resize = false, marker = false;
        const int h = m_s.HitTest(p.x(), p.y(), true, kind, resize, marker);
        if (kind == HIT_NODE && h >= 0) {
            // A press on the marker opens the node's geo link and starts no drag.
            if (marker) {
                if (m_pHost && h < m_s.m_nodes.size())
                    m_pHost->OpenGeoLink(m_s.m_nodes[h].m_strGeoLink);
                return;
            }
            // An m_nPressed of 0 or more is what marks a drag as under way for the move and
            // release handlers, so it is set even when the hit is the selection itself.
            m_s.m_nPressed = h;
            m_s.m_ptLast = p;
            m_s.m_bResizing = resize;
            // A press on the existing selection must leave it alone, or several nodes could not be
            // dragged or resized together.
            if (h == HIT_SELECTION)
                return;
            // Without shift the node replaces the selection, with shift it joins it. The repaint
            // is left to the call below.
            if (!shift)
                DeselectAll(false);
            SelectNode(h, true);
            Repaint();
            if (m_pHost)
                m_pHost->NotifyNodeClicked(h, p);
            return;
        }
        if (kind == HIT_LINK && h >= 0) {
            DeselectAll(false);
            SelectLink(h);
            Repaint();
            return;
        }
        // Empty space starts a rubber band. The shift state is kept because the release decides
        // whether the old selection survives.
        m_bBanding = true;
        m_bBandShift = shift;
        m_ptBandStart = m_ptBandEnd = p;
        return;
    }

    if (m_s.m_nMode == CANVAS_MODE_CONNECT) {
        int kind = 0;
        bool resize = false, marker = false;
        const int h = m_s.HitTest(p.x(), p.y(), false, kind, resize, marker);
        if (kind == HIT_NODE && h >= 0 && h < m_s.m_nodes.size()) {
            DeselectAll(false);
            // The index serves the handlers, the id next to it lets RefindConnectDrag find the
            // node again when the list has changed during the drag.
            m_s.m_nPressed = h;
            m_nPressedNodeId = m_s.m_nodes[h].m_nId;
            m_s.m_bResizing = false;
            m_s.m_ptLast = p;
            m_s.m_nLinkTarget = -1;
            m_s.m_nodes[h].m_bSelected = true;
            TellOwner();
            Repaint();
            return;
        }
        // A press on a link takes hold of its nearer end. The node at the other end becomes the
        // pressed one and stays linked.
        if (kind == HIT_LINK && h >= 0) {
            const MapLink &link = m_s.m_links[h];
            const int from = m_s.FindNode(link.m_nFromId);
            const int to = m_s.FindNode(link.m_nToId);
            if (from < 0 || to < 0)
                return;
            const PointF q = m_s.DeviceToModel(float(p.x()), float(p.y()));
            PointF a, b;
            m_s.GetLinkEndpoints(from, to, a, b);
            DeselectAll(false);
            // With the pointer 80 from the source end and 20 from the target end, the source node
            // is held and the target end moves.
            if (CModelerCanvasState::PointDistance(q, a) > CModelerCanvasState::PointDistance(q, b)) {
                m_s.m_nPressed = from;
                m_s.m_bMoveTargetEnd = true;
            } else {
                m_s.m_nPressed = to;
                m_s.m_bMoveTargetEnd = false;
            }
            m_s.m_bResizing = false;
            m_s.m_ptLast = p;
            m_s.m_nLinkTarget = -1;
            // An index of 0 or more here tells the release to change this link instead of adding a
            // new one.
            m_s.m_nMovedLink = h;
            m_nPressedNodeId = m_s.m_nodes[m_s.m_nPressed].m_nId;
            // The link is known by the ids of its two ends, as its index can shift when other
            // links are deleted.
            m_nMovedFromId = link.m_nFromId;
            m_nMovedToId = link.m_nToId;
            SelectNode(m_s.m_nPressed, false);
            Repaint();
        }
        return;
    }

    // In the remaining modes the press begins a scroll. The 1 is no node index; any value that is
    // not negative tells OnMouseMove that the button is down.
    m_s.m_nPressed = 1;
    m_s.m_ptLast = p;
}

void CCanvasController::OnMouseMove(QPoint p)
{
    if (m_bBanding) {
        m_ptBandEnd = p;
        // The pointer may be above or left of the start, so the rectangle is normalized before it
        // is shown.
        if (m_pHost)
            m_pHost->ShowRubberBand(QRect(m_ptBandStart, p).normalized(), true);
        return;
    }
    // No button is down, so this is hovering: it arms a tip for the node under the pointer.
    if (m_s.m_nPressed < 0) {
        int kind = 0;
        bool resize = false, marker = false;
        const int h = m_s.HitTest(p.x(), p.y(), false, kind, resize, marker);
        if (kind != HIT_NODE || h < 0 || h == HIT_SELECTION || h >= m_s.m_nodes.size() || !m_pHost)
            return;
        // The marker gets its tip in any case, the node itself only while m_bSync is on.
        if (!marker && !m_s.m_bSync)
            return;
        const RectF &b = m_s.m_nodes[h].GetBounds();
        // Dividing by the zoom keeps the marker's area at 16 device pixels: at zoom 2 it is 8
        // model units wide, centred on the top right corner of the bounds.
        const float side = 16 / m_s.m_fZoom;
        const RectF r = marker ? RectF{b.Right() - side / 2, b.y - side / 2, side, side} : b;
        m_pHost->ArmNodeTip(h, marker, m_s.ModelToDevice(r));
        return;
    }
    const float z = m_s.m_fZoom;
    // Pointer steps are in device pixels, nodes in model units: at zoom 2 a movement of 10 pixels
    // is a step of 5.
    const PointF d{float(p.x() - m_s.m_ptLast.x()) / z, float(p.y() - m_s.m_ptLast.y()) / z};

    if (m_s.m_nMode == CANVAS_MODE_SELECT) {
        // Outside the window m_ptLast is left as it was, so on return the selection catches up
        // with the whole distance from the last point inside.
        if (!InsideClient(p))
            return;
        if (m_s.m_bResizing)
            ResizeSelection(d);
        else
            MoveSelection(d);
        // Each step counts from where the pointer was, so the selection
        // grows by as much as the pointer moved (the pointer is not put on
        // the grown node's handle, so counting from the handle would add the
        // distance between the two again at every step).
        m_s.m_ptLast = p;
        Repaint();
        return;
    }

    if (m_s.m_nMode == CANVAS_MODE_CONNECT) {
        // The indexes must be found again before anything below uses them. When that fails the
        // drag has already been cancelled.
        if (!RefindConnectDrag() || !InsideClient(p))
            return;
        int kind = 0;
        bool resize = false, marker = false;
        const int h = m_s.HitTest(p.x(), p.y(), false, kind, resize, marker);
        // A link cannot end on the node it starts from, nor on the background.
        const bool candidate = kind == HIT_NODE && h >= 0 && h < m_s.m_nodes.size()
                               && h != m_s.m_nPressed && !m_s.m_nodes[h].m_bBackground;
        // Selection doubles as the highlight of the target, so the former target loses it before
        // the new one gets it. While the pointer stays on the same target nothing changes.
        if (candidate && h != m_s.m_nLinkTarget) {
            if (m_s.m_nLinkTarget >= 0 && m_s.m_nLinkTarget < m_s.m_nodes.size())
                m_s.m_nodes[m_s.m_nLinkTarget].m_bSelected = false;
            m_s.m_nLinkTarget = h;
            m_nTargetNodeId = m_s.m_nodes[h].m_nId;
            // Without its group, as the link goes to this one node.
            SelectNode(h, false);
        } else if (!candidate) {
            if (m_s.m_nLinkTarget >= 0 && m_s.m_nLinkTarget < m_s.m_nodes.size())
                m_s.m_nodes[m_s.m_nLinkTarget].m_bSelected = false;
            m_s.m_nLinkTarget = -1;
        }
        m_s.m_ptLast = p;
        Repaint();
        return;
    }

    m_s.m_ptLast = p;
    if (m_s.m_bLibrary) {
        // The library scrolls sideways only and its offset stays at 0 or below: from -5, a step of
        // 12 stops at 0.
        m_s.m_fScrollX = std::min(m_s.m_fScrollX + d.x, 0.0f);
        if (m_s.m_pOwner)
            m_s.m_pOwner->SetScrollPos(true, CModelerCanvasState::ScrollPosOf(m_s.m_fScrollX));
    } else {
        m_s.m_fScrollX += d.x;
        m_s.m_fScrollY += d.y;
        if (m_s.m_pOwner) {
            m_s.m_pOwner->SetScrollPos(true, CModelerCanvasState::ScrollPosOf(m_s.m_fScrollX));
            m_s.m_pOwner->SetScrollPos(false, CModelerCanvasState::ScrollPosOf(m_s.m_fScrollY));
        }
    }
    Repaint();
}

// Passes SnapToGrid whether the drag was a move or a resize. It reads that from m_bResizing, so
// OnLButtonUp calls it before ResetDrag.
void CCanvasController::SnapSelection()
{
    for (MapNode &node : m_s.m_nodes) {
        if (node.m_bSelected)
            node.SnapToGrid(m_s.m_fGridSize, !m_s.m_bResizing);
    }
}

void CCanvasController::OnLButtonUp(QPoint p)
{
    // A band has no pressed node, so it is finished here, ahead of the test of m_nPressed.
    if (m_bBanding) {
        m_bBanding = false;
        m_ptBandEnd = p;
        if (m_pHost)
            m_pHost->ShowRubberBand(QRect(), false);
        // A release at the very point of the press is a click on empty space and clears the
        // selection, with or without shift.
        if (m_ptBandEnd != m_ptBandStart) {
            bool changed = false;
            if (!m_bBandShift)
                changed = DeselectAll(false);
            const RectF r = m_s.DeviceRectToModel(m_ptBandStart.x(), m_ptBandStart.y(), m_ptBandEnd.x(),
                                                  m_ptBandEnd.y());
            changed |= SelectInRect(r);
            if (changed)
                Repaint();
        } else if (DeselectAll(false)) {
            Repaint();
        }
        return;
    }
    if (m_s.m_nPressed < 0)
        return;
    const int mode = m_s.m_nMode;
    // The project may have changed since the last move. When the pressed node or the moved link is
    // gone, the drag is cancelled and no link is made.
    if (mode == CANVAS_MODE_CONNECT && !RefindConnectDrag())
        return;
    if (mode == CANVAS_MODE_CONNECT && m_s.m_nLinkTarget >= 0 && m_s.m_nPressed < m_s.m_nodes.size()
        && m_s.m_nLinkTarget < m_s.m_nodes.size()) {
        const int targetId = m_s.m_nodes[m_s.m_nLinkTarget].m_nId;
        if (m_s.m_nMovedLink < 0) {
            m_s.AddLink(m_s.m_nodes[m_s.m_nPressed].m_nId, targetId, m_s.m_nSubMode, 1, 0xFF000000u);
        } else if (m_s.m_nMovedLink < m_s.m_links.size()) {
            MapLink &link = m_s.m_links[m_s.m_nMovedLink];
            // The end being moved takes the target, the other keeps its node: a link from 3 to 7
            // whose target end is dropped on 9 runs from 3 to 9.
            const int from = m_s.m_bMoveTargetEnd ? link.m_nFromId : targetId;
            const int to = m_s.m_bMoveTargetEnd ? targetId : link.m_nToId;
            // If the two nodes are linked already, the moved link stays where it was, so no second
            // link between them arises.
            if (!m_s.LinkExists(from, to)) {
                link.m_nFromId = from;
                link.m_nToId = to;
            }
        }
    }
    const bool snapped = mode == CANVAS_MODE_SELECT && m_s.m_bGridOn;
    if (snapped)
        SnapSelection();
    m_s.ResetDrag();
    // In connect mode the selection only showed the ends of the link, so it goes with the drag. In
    // select mode it stays.
    if (mode == CANVAS_MODE_CONNECT)
        DeselectAll(true);
    else if (snapped)
        Repaint();
}

// Turns the ids kept at the press back into indexes. If the pressed node stood at index 4 and the
// node at index 2 was deleted, m_nPressed becomes 3. Gives false after cancelling when the drag
// has lost its footing.
bool CCanvasController::RefindConnectDrag()
{
    const int pressed = m_s.FindNode(m_nPressedNodeId);
    int moved = -1;
    if (m_s.m_nMovedLink >= 0) {
        for (qsizetype i = 0; i < m_s.m_links.size(); ++i) {
            if (m_s.m_links[i].m_nFromId == m_nMovedFromId &&
                m_s.m_links[i].m_nToId == m_nMovedToId) {
                moved = int(i);
                break;
            }
        }
    }
    // A new link needs only its start node, a moved one its link as well.
    if (pressed < 0 || (m_s.m_nMovedLink >= 0 && moved < 0)) {
        CancelDrag();
        return false;
    }
    m_s.m_nPressed = pressed;
    m_s.m_nMovedLink = moved;
    // A target that has gone is no reason to cancel: the drag goes on without one until the
    // pointer finds another.
    if (m_s.m_nLinkTarget >= 0)
        m_s.m_nLinkTarget = m_s.FindNode(m_nTargetNodeId);
    return true;
}

// May be called with no drag under way and then does nothing. A band is taken off the screen
// first; the rest applies to a pressed node.
void CCanvasController::CancelDrag()
{
    if (m_bBanding) {
        m_bBanding = false;
        if (m_pHost)
            m_pHost->ShowRubberBand(QRect(), false);
    }
    if (m_s.m_nPressed < 0)
        return;
    // Cancelling a connect drag also clears the highlight of the nodes, which the plain repaint
    // for the other modes would leave.
    const bool connecting = m_s.m_nMode == CANVAS_MODE_CONNECT;
    m_s.ResetDrag();
    if (connecting)
        DeselectAll(true);
    else
        Repaint();
}

void CCanvasController::OnLButtonDblClk(QPoint p)
{
    int kind = 0;
    bool resize = false, marker = false;
    const int h = m_s.HitTest(p.x(), p.y(), false, kind, resize, marker);
    if (h < 0 || h == HIT_SELECTION || !m_pHost)
        return;
    if (m_s.m_nMode == CANVAS_MODE_SELECT) {
        if (kind == HIT_NODE && h < m_s.m_nodes.size() && !marker && !m_s.m_nodes[h].m_bBackground) {
            // With m_bSync on, a double click opens what the node stands for, otherwise its
            // properties. Kind 1 is a node, kind 2 below a link.
            if (m_s.m_bSync)
                m_pHost->OpenNodeTarget(h, p);
            else
                m_pHost->EditProperties(1, h);
        } else if (kind == HIT_LINK) {
            m_pHost->EditProperties(2, h);
        }
        return;
    }
    // Outside select mode only the library answers, by sending the node with false; the menu's
    // copy to the library sends it with true.
    if (m_s.m_bLibrary && kind == HIT_NODE && h < m_s.m_nodes.size())
        m_pHost->SendNodeToWindow(h, false);
}

NodeTarget CCanvasController::ClickTarget(int index) const
{
    // The target stays at its default when m_bSync is off, the index is out of range or the node
    // names no object. Unlike OpenTarget, this takes objects of every topic and ignores the link
    // file.
    NodeTarget target;
    if (!m_s.m_bSync || index < 0 || index >= m_s.m_nodes.size())
        return target;
    const MapNode &node = m_s.m_nodes[index];
    if (node.m_nObjectTopic != 0 && node.m_nObjectId != 0) {
        target.kind = NodeTarget::OBJECT;
        target.topic = node.m_nObjectTopic;
        target.objectId = node.m_nObjectId;
    }
    return target;
}

NodeTarget CCanvasController::OpenTarget(int index) const
{
    NodeTarget target;
    if (!m_s.m_bSync || index < 0 || index >= m_s.m_nodes.size())
        return target;
    const MapNode &node = m_s.m_nodes[index];
    const int topic = node.m_nObjectTopic;
    // A node without an object topic, or with the codings topic, opens its link file if it has
    // one. For other topics the object goes first and a link file is not looked at.
    if (topic == 0 || topic == TOPIC_CODINGS) {
        if (!node.m_strLinkFile.isEmpty()) {
            target.kind = NodeTarget::FILE;
            target.path = node.m_strLinkFile;
        }
    } else if (node.m_nObjectId != 0) {
        target.kind = NodeTarget::OBJECT;
        target.topic = topic;
        target.objectId = node.m_nObjectId;
    }
    return target;
}

// Selects the node before its menu comes up. A press on the selection keeps it, so the menu can
// act on all of it.
void CCanvasController::OnRButtonDown(QPoint p)
{
    if (m_s.m_nMode != CANVAS_MODE_SELECT)
        return;
    int kind = 0;
    bool resize = false, marker = false;
    const int h = m_s.HitTest(p.x(), p.y(), true, kind, resize, marker);
    if (kind == HIT_NODE && h >= 0 && h != HIT_SELECTION) {
        DeselectAll(false);
        SelectNode(h, true);
        Repaint();
    }
}

void CCanvasController::OnMouseWheel(int delta)
{
    // One notch of the wheel is 120: a delta of 240 grows by 2 steps, -120 shrinks by 1. The
    // division by -120 keeps the second count from being negative.
    if (delta > 0)
        m_s.GrowOrZoomIn(delta / 120);
    else
        m_s.ShrinkOrZoomOut(delta / -120);
}

bool CCanvasController::OnKeyDown(int qtKey)
{
    // Delete is the one key handled, and it counts as handled even when nothing was selected.
    if (qtKey != Qt::Key_Delete)
        return false;
    DeleteSelection();
    // A link drawn from a node just deleted goes with it.
    if (m_s.m_nMode == CANVAS_MODE_CONNECT && m_s.m_nPressed >= 0)
        RefindConnectDrag();
    // DeleteSelection repaints but does not tell the owner, so that is done here.
    TellOwner();
    return true;
}

// -- context menus -----------------------------------------------------------

int CCanvasController::TopicOfObjectCommand(int command)
{
    // Gives 0 for a command outside the table; 20062, for example, gives topic 8.
    for (const ObjectCommandGroup &group : kObjectCommands) {
        for (int id : group.commands) {
            if (id == command)
                return group.topic;
        }
    }
    return 0;
}

CanvasMenuPlan CCanvasController::PlanContextMenu(QPoint p)
{
    // Besides choosing the menu this brings the selection into line with what was hit, so the
    // commands act on what the user sees marked.
    CanvasMenuPlan plan;
    int kind = 0;
    bool resize = false, marker = false;
    if (m_s.m_bLibrary) {
        const int h = m_s.HitTest(p.x(), p.y(), true, kind, resize, marker);
        if (kind == HIT_NODE && h >= 0 && h < m_s.m_nodes.size()) {
            // The mark lasts as long as the menu: RunMenuCommand takes it off through
            // EndLibraryMenu unless the node itself is removed.
            m_s.m_nodes[h].m_bSelected = true;
            Repaint();
            plan.menuId = MENU_CANVAS_LIBRARY_NODE;
            plan.hit = h;
        }
        return plan;
    }
    if (m_s.m_nMode != CANVAS_MODE_SELECT)
        return plan;
    const int h = m_s.HitTest(p.x(), p.y(), true, kind, resize, marker);
    plan.hit = h;
    if (kind == HIT_NODE && h >= 0) {
        plan.menuId = MENU_CANVAS_NODE;
        // The hit stays HIT_SELECTION, which TrimMenu and RunMenuCommand test for. The layer is
        // the common one, or -1 for a mixture.
        if (h == HIT_SELECTION) {
            plan.layerId = GetSelectionLayer();
        } else if (h < m_s.m_nodes.size()) {
            // A node that is not selected replaces the selection, together with its group; one
            // that is selected leaves it as it stands.
            if (!m_s.m_nodes[h].m_bSelected) {
                DeselectAll(false);
                SelectNode(h, true);
                Repaint();
            }
            plan.layerId = m_s.m_nodes[h].m_nLayerId;
        }
    } else if (kind == HIT_LINK && h >= 0) {
        DeselectAll(false);
        SelectLink(h);
        Repaint();
        plan.menuId = MENU_CANVAS_LINK;
    } else {
        plan.menuId = MENU_CANVAS_SPACE;
        plan.hit = -1;
    }
    return plan;
}

MenuEntry CCanvasController::TrimMenu(const CanvasMenuPlan &plan, const MenuEntry &source) const
{
    // Works on a copy, so the source menu can serve the next call. Only the node menu is trimmed.
    MenuEntry popup = source;
    if (plan.menuId != MENU_CANVAS_NODE)
        return popup;
    const bool selection = plan.hit == HIT_SELECTION;
    // Stays null for a selection, and every test on the node below then fails, which removes all
    // commands meant for a single node.
    const MapNode *node = !selection && plan.hit >= 0 && plan.hit < m_s.m_nodes.size() ? &m_s.m_nodes[plan.hit]
                                                                                      : nullptr;

    // The layer submenu: the base layer's item, then one for every other layer.
    for (MenuEntry &child : popup.children) {
        if (child.kind != MenuEntry::POPUP)
            continue;
        for (qsizetype i = 1; i < m_s.m_layers.size(); ++i) {
            MenuEntry item;
            // The id carries the layer's place in the list, which RunMenuCommand subtracts again,
            // so the layers must not change while the menu is open.
            item.id = CMD_LAYER_FIRST + int(i);
            item.text = m_s.m_layers[i].m_strName;
            // A name must not be taken for a string marker.
            if (item.text.isEmpty() || item.text.startsWith(QStringLiteral("@STR")))
                item.text = QStringLiteral(" ") + item.text;
            child.children.append(item);
        }
        // Only the first submenu is the layer one; without this stop the layers would be added to
        // the others too.
        break;
    }

    int deleted = 0;
    for (const ObjectCommandGroup &group : kObjectCommands) {
        if (node && node->m_nObjectTopic == group.topic)
            continue;
        for (int id : group.commands)
            RemoveItem(popup, id);
        ++deleted;
    }
    // When no group was kept, as for a selection or a node without a listed topic, the entry at
    // index 5 goes too. For a node of topic 8 four of the five groups go and that entry stays. The
    // size test keeps the index in range.
    if (deleted == int(std::size(kObjectCommands)) && popup.children.size() > 5)
        popup.children.removeAt(5);

    // Only a node that stands for no project object, is not the background and shows its symbol
    // can be copied to the library.
    const bool freeNode = node && node->m_nObjectTopic == 0 && !node->m_bBackground && node->m_bShowSymbol;
    if (!freeNode)
        RemoveItem(popup, CMD_COPY_TO_LIBRARY);
    // These commands need one particular node, which a selection does not give.
    if (selection) {
        RemoveItem(popup, CMD_NODE_PICTURE);
        RemoveItem(popup, CMD_PROPERTIES);
        RemoveItem(popup, CMD_GEO_LINK);
    } else if (node && node->m_bBackground) {
        RemoveItem(popup, CMD_PROPERTIES);
    }
    return popup;
}

// Takes the plan the menu was built from, whose hit must still be the same node or link. False
// means the command was not dealt with here and is left to the caller.
bool CCanvasController::RunMenuCommand(const CanvasMenuPlan &plan, int command)
{
    if (plan.menuId == MENU_CANVAS_LIBRARY_NODE) {
        // A removed node takes its mark with it; any other outcome has to clear the mark
        // PlanContextMenu set.
        if (command == CMD_REMOVE_FROM_LIBRARY)
            RemoveLibraryNode(plan.hit);
        else
            EndLibraryMenu(plan);
        return true;
    }
    if (plan.menuId == MENU_CANVAS_LINK) {
        if (command == CMD_PROPERTIES && m_pHost)
            m_pHost->EditProperties(2, plan.hit);
        return true;
    }
    if (plan.menuId != MENU_CANVAS_NODE)
        return false;
    if (command == CMD_PROPERTIES && plan.hit != HIT_SELECTION) {
        if (m_pHost)
            m_pHost->EditProperties(1, plan.hit);
        return true;
    }
    // Undoes the numbering of TrimMenu: CMD_LAYER_FIRST is the base layer and CMD_LAYER_FIRST + 2
    // the layer at index 2.
    if (command >= CMD_LAYER_FIRST && command < CMD_LAYER_FIRST + m_s.m_layers.size()) {
        SetSelectionLayer(m_s.m_layers[command - CMD_LAYER_FIRST].m_nId);
        return true;
    }
    if (command == CMD_COPY_TO_LIBRARY) {
        if (m_pHost && plan.hit >= 0 && plan.hit < m_s.m_nodes.size())
            m_pHost->SendNodeToWindow(plan.hit, true);
        return true;
    }
    return false;
}

void CCanvasController::EndLibraryMenu(const CanvasMenuPlan &plan)
{
    if (plan.hit >= 0 && plan.hit < m_s.m_nodes.size())
        m_s.m_nodes[plan.hit].m_bSelected = false;
    Repaint();
}

// Closes the gap in the library's row: removing a node 40 wide moves all later ones 45 to the
// left, its width and the space of 5.
void CCanvasController::RemoveLibraryNode(int index)
{
    if (index < 0 || index >= m_s.m_nodes.size())
        return;
    const float shift = m_s.m_nodes[index].m_w + 5;
    m_s.m_nodes.removeAt(index);
    for (qsizetype i = index; i < m_s.m_nodes.size(); ++i) {
        m_s.m_nodes[i].m_x -= shift;
        m_s.m_nodes[i].m_bLayoutDirty = true;
    }
    Repaint();
}

// -- commands ----------------------------------------------------------------

void CCanvasController::RemoveNodeLinks(int nodeId)
{
    // Links at either end go, so that none is left naming a node that no longer exists.
    m_s.m_links.removeIf([nodeId](const MapLink &l) { return l.m_nFromId == nodeId || l.m_nToId == nodeId; });
}

bool CCanvasController::DeleteSelection()
{
    bool removed = false;
    // The index advances only past a node that stays, since removeAt moves the next one into the
    // same place. The links go before the node because its id is needed to find them.
    for (qsizetype i = 0; i < m_s.m_nodes.size();) {
        if (m_s.m_nodes[i].m_bSelected) {
            RemoveNodeLinks(m_s.m_nodes[i].m_nId);
            m_s.m_nodes.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    removed |= m_s.m_links.removeIf([](const MapLink &l) { return l.m_bSelected; }) > 0;
    if (removed)
        Repaint();
    return removed;
}

void CCanvasController::EditSelected()
{
    int kind = 0;
    const int index = GetFirstSelected(kind);
    if (kind != 0 && m_pHost)
        m_pHost->EditProperties(kind, index);
}

bool CCanvasController::CanGroup() const
{
    // Grouping makes sense for two or more nodes that do not already share one group: groups 3 and
    // 3 give false, 3 and 5 or 0 and 0 give true.
    if (m_s.CountSelectedNodes() < 2)
        return false;
    int first = -1;
    for (const MapNode &node : m_s.m_nodes) {
        if (!node.m_bSelected)
            continue;
        if (first == -1) {
            first = node.m_nGroupId;
            // An ungrouped first node settles it, as the count above has shown that at least one
            // more is selected.
            if (first == 0)
                return true;
        } else if (node.m_nGroupId != first) {
            return true;
        }
    }
    return false;
}

bool CCanvasController::CanUngroup() const
{
    return std::any_of(m_s.m_nodes.cbegin(), m_s.m_nodes.cend(),
                       [](const MapNode &n) { return n.m_bSelected && n.m_nGroupId != 0; });
}

void CCanvasController::GroupSelection()
{
    if (!CanGroup())
        return;
    // A new group id replaces any old one, so a selected node leaves its former group; members
    // that are not selected stay in it.
    const int group = m_s.NextGroupId();
    for (MapNode &node : m_s.m_nodes) {
        if (node.m_bSelected)
            node.m_nGroupId = group;
    }
    TellOwner();
}

void CCanvasController::UngroupSelection()
{
    if (!CanUngroup())
        return;
    for (MapNode &node : m_s.m_nodes) {
        if (node.m_bSelected)
            node.m_nGroupId = 0;
    }
    TellOwner();
}

void CCanvasController::BringToFront()
{
    QVector<MapNode> front, rest;
    // The end of the list is the front. Both parts keep their inner order, and a background node
    // is left among the rest even when selected, so it stays first.
    for (const MapNode &node : m_s.m_nodes)
        (node.m_bSelected && !node.m_bBackground ? front : rest).append(node);
    m_s.m_nodes = rest + front;
    Repaint();
    TellOwner();
}

void CCanvasController::SendToBack()
{
    QVector<MapNode> head, back, rest;
    for (qsizetype i = 0; i < m_s.m_nodes.size(); ++i) {
        const MapNode &node = m_s.m_nodes[i];
        // The background keeps index 0, where HasBackground looks for it. With the background, A,
        // B and C in the list and C selected, the order becomes background, C, A, B.
        if (i == 0 && node.m_bBackground)
            head.append(node);
        else
            (node.m_bSelected && !node.m_bBackground ? back : rest).append(node);
    }
    m_s.m_nodes = head + back + rest;
    Repaint();
    TellOwner();
}

void CCanvasController::CopyStyle()
{
    if (!HasSingleSelection())
        return;
    int kind = 0;
    const int index = GetFirstSelected(kind);
    if (kind == 1) {
        m_s.m_nodeStyle.CopyStyle(m_s.m_nodes[index]);
        // An id other than 0 marks the stored style as filled, which CanPasteStyle and PasteStyle
        // test. For a link style m_nFromId does the same.
        m_s.m_nodeStyle.m_nId = 1;
    } else if (kind == 2) {
        m_s.m_linkStyle.CopyStyle(m_s.m_links[index]);
        m_s.m_linkStyle.m_nFromId = 1;
    }
}

bool CCanvasController::CanPasteStyle() const
{
    int kind = 0;
    GetFirstSelected(kind);
    if (kind == 2)
        return m_s.m_linkStyle.m_nFromId != 0;
    // The background alone cannot take a style.
    if (kind == 1)
        return m_s.m_nodeStyle.m_nId != 0 && !(HasSingleSelection() && IsBackgroundSelected());
    return false;
}

void CCanvasController::PasteStyle()
{
    int kind = 0;
    const int index = GetFirstSelected(kind);
    if (kind == 1 && m_s.m_nodeStyle.m_nId != 0) {
        // A node style goes to every selected node, a link style below only to the first selected
        // link.
        for (MapNode &node : m_s.m_nodes) {
            if (node.m_bSelected)
                node.CopyStyle(m_s.m_nodeStyle);
        }
    } else if (kind == 2 && m_s.m_linkStyle.m_nFromId != 0) {
        m_s.m_links[index].CopyStyle(m_s.m_linkStyle);
    }
    Repaint();
}

bool CCanvasController::CanCopyNode() const
{
    if (!HasSingleSelection() || IsBackgroundSelected())
        return false;
    int kind = 0;
    const int index = GetFirstSelected(kind);
    return kind == 1 && m_s.m_nodes[index].HasEditableShape();
}

void CCanvasController::CopyNode()
{
    if (!HasSingleSelection())
        return;
    int kind = 0;
    const int index = GetFirstSelected(kind);
    if (kind != 1 || !m_s.m_nodes[index].HasEditableShape())
        return;
    // The copy is kept apart from the canvas, so the original may change or be deleted before it
    // is pasted. The id of 1 only marks the copy as present; PasteNode gives the new node an id of
    // its own.
    m_s.m_libraryNode.CopyContent(m_s.m_nodes[index]);
    m_s.m_libraryNode.m_nId = 1;
}

bool CCanvasController::PasteNode()
{
    if (!HasCopiedNode())
        return false;
    MapNode node;
    node.CopyContent(m_s.m_libraryNode);
    node.m_nId = m_s.NextNodeId();
    node.m_nLayerId = m_s.m_nCurrentLayerId;
    node.m_bSelected = false;
    // Starts 10 model units in from the top left corner of the visible part, so the node appears
    // in view wherever the canvas is scrolled.
    const PointF origin = m_s.DeviceToModel(0, 0);
    node.m_x = origin.x + 10;
    node.m_y = origin.y + 10;
    // Cascades down and to the right until it covers no other node.
    for (bool moved = true; moved;) {
        moved = false;
        for (const MapNode &other : m_s.m_nodes) {
            // After each shift the search starts over, since the new place may cover a node
            // already passed. Pasting at (10, 10) over a node at (0, 0) that is 50 by 30 moves the
            // copy to (50, 30).
            if (Overlap(node.SymbolRect(), other.SymbolRect())) {
                node.m_x = other.m_x + other.m_w;
                node.m_y = other.m_y + other.m_h;
                moved = true;
                break;
            }
        }
    }
    node.m_bLayoutDirty = true;
    // The picture is loaded before the node is appended, because the list receives a copy of it.
    if (!node.m_strPicturePath.isEmpty() && m_s.m_pOwner)
        m_s.m_pOwner->LoadNodePicture(node, m_s.m_bLibrary);
    m_s.m_nodes.append(node);
    Repaint();
    TellOwner();
    return true;
}

void CCanvasController::SetSelectionLayer(int layerId)
{
    for (MapNode &node : m_s.m_nodes) {
        // Selected nodes on a hidden layer, which a group can bring into the selection, keep their
        // layer.
        if (node.m_bSelected && m_s.IsNodeVisible(node))
            node.m_nLayerId = layerId;
    }
    DeselectAll(false);
    Repaint();
}

bool CCanvasController::SetLayerVisible(int layerId, bool visible)
{
    const int i = m_s.FindLayer(layerId);
    if (i < 0)
        return false;
    // Nothing to change counts as success and leaves the selection alone; false is kept for an
    // unknown layer.
    if (m_s.m_layers[i].m_bVisible == visible)
        return true;
    m_s.m_layers[i].m_bVisible = visible;
    // Clears the selection so that later commands do not act on nodes that have just been hidden.
    DeselectAll(false);
    Repaint();
    return true;
}

bool CCanvasController::DeleteLayer(int layerId)
{
    // The base layer holds every node whose layer goes; it cannot go itself.
    const int i = m_s.FindLayer(layerId);
    // Turns down both an unknown layer, whose index is negative, and the base layer at index 0.
    if (i <= 0)
        return false;
    // Read before the layer is removed, as its entry is gone afterwards.
    const bool hidden = !m_s.m_layers[i].m_bVisible;
    m_s.m_layers.removeAt(i);
    bool moved = false;
    for (MapNode &node : m_s.m_nodes) {
        if (node.m_nLayerId == layerId) {
            node.m_nLayerId = 0;
            moved = true;
        }
    }
    // Nodes of a hidden layer can come into view on the base layer, so the canvas is drawn again.
    if (moved && hidden)
        Repaint();
    return true;
}

bool CCanvasController::DeleteStoredModel(int modelId, bool &wasOpen)
{
    wasOpen = false;
    if (!m_s.m_pStore)
        return false;
    // Set before the deletion and whatever its outcome, so a caller must look at the result as
    // well. The canvas itself is left as it is, even when its own model was deleted.
    wasOpen = modelId == m_s.m_model.m_id;
    return m_s.m_pStore->DeleteModel(modelId);
}
