#pragma once

#include "modeler/modeler_canvas_state.h"
#include "ui/menu_resources.h"

#include <QPoint>
#include <QRect>
#include <QString>

// What the mouse and key handling of a canvas needs of its widget and of
// the windows round it. The canvas widget implements it; tests fake it.
class CCanvasEditHost
{
public:
    virtual ~CCanvasEditHost() = default;

    // The geo-link marker of a node was clicked: the KML file opens.
    virtual void OpenGeoLink(const QString &path) {}
    // A node was clicked, or double-clicked while the map follows the project.
    virtual void NotifyNodeClicked(int index, QPoint device) {}
    virtual void OpenNodeTarget(int index, QPoint device) {}
    // The property dialog of a node (kind 1) or link (kind 2).
    virtual void EditProperties(int kind, int index) {}
    // A library node goes to the modeler window: onto the map (toLibrary
    // false) or from a map node into the library (true).
    virtual void SendNodeToWindow(int index, bool toLibrary) {}
    // The rubber band in device pixels, normalised; hidden when not visible.
    virtual void ShowRubberBand(const QRect &device, bool visible) {}
    // The hover tip of a node: its rectangle in device pixels.
    virtual void ArmNodeTip(int index, bool marker, const QRect &device) {}
};

// Which of the canvas's menus a right click opens, and over what.
struct CanvasMenuPlan {
    int menuId = 0;  // 238 node or selection, 1001 link, 1006 empty space, 1007 library node; 0 none
    int hit = -1;    // node or link index, or HIT_SELECTION
    int layerId = -1; // layer of the hit, -1 when mixed
};

// Where a click or a double click on a node leads in the main window: the
// project object the node stands for, or the file linked to it.
struct NodeTarget {
    enum Kind { NONE, OBJECT, FILE };
    Kind kind = NONE;
    int topic = 0;
    int objectId = 0;
    QString path;
};

// Menu ids and canvas command ids of the context menus.
enum CanvasMenuIds {
    MENU_CANVAS_NODE = 238,
    MENU_CANVAS_LINK = 1001,
    MENU_CANVAS_SPACE = 1006,
    MENU_CANVAS_LIBRARY_NODE = 1007,
    CMD_NODE_PICTURE = 10000,
    CMD_PROPERTIES = 10001,
    CMD_LAYER_FIRST = 11000,
    CMD_NEW_CODE_HERE = 33293,
    CMD_FILE_NODE_HERE = 33294,
    CMD_BACKGROUND_PICTURE = 33295,
    CMD_COPY_TO_LIBRARY = 33297,
    CMD_GEO_LINK = 33298,
    CMD_REMOVE_FROM_LIBRARY = 20064,
};

// The mouse, wheel and key handling of a canvas and its editing commands,
// on the canvas's model state and without any window: points are device
// pixels of the canvas, the Shift key a flag.
class CCanvasController
{
public:
    CCanvasController(CModelerCanvasState &state, CCanvasEditHost *host = nullptr)
        : m_s(state), m_pHost(host)
    {
    }
    void SetHost(CCanvasEditHost *host) { m_pHost = host; }
    CModelerCanvasState &State() { return m_s; }

    // -- selection --

    bool DeselectAll(bool repaint);
    void SelectNode(int index, bool withGroup);
    void SelectGroup(int groupId);
    void SelectLink(int index);
    bool SelectInRect(const RectF &r);
    void MoveSelection(PointF d);
    void ResizeSelection(PointF d);
    void SetMode(int mode, int subMode);

    bool HasSelection(bool withLinks) const;
    int CountSelected(bool withLinks) const { return m_s.CountSelected(withLinks); }
    bool HasSingleSelection() const;
    // Kind 1 (node) or 2 (link) with its index; kind 0 and 0 when nothing.
    int GetFirstSelected(int &kind) const;
    bool HasBackground() const;
    bool IsBackgroundSelected() const;
    int GetSelectionLayer() const;

    // -- mouse and keys --

    void OnLButtonDown(QPoint p, bool shift);
    void OnMouseMove(QPoint p);
    void OnLButtonUp(QPoint p);
    void OnLButtonDblClk(QPoint p);
    void OnRButtonDown(QPoint p);
    void OnMouseWheel(int delta);
    // True when the key was the Delete key.
    bool OnKeyDown(int qtKey);
    bool IsDragging() const { return m_s.m_nPressed >= 0 || m_bBanding; }
    // Ends a drag whose button went up where the canvas did not see it (a
    // box shown during the press took the release): nothing is linked,
    // snapped or selected by a band, and nothing follows the pointer.
    void CancelDrag();
    bool IsBanding() const { return m_bBanding; }

    // A node clicked: its object, shown in the main window's panes, only
    // while the map follows the project and the node stands for an object.
    NodeTarget ClickTarget(int index) const;
    // A node double-clicked while the map follows the project: the linked
    // file of a free or coded-segment node, else the object of any other
    // object node; nothing without the sync mode.
    NodeTarget OpenTarget(int index) const;

    // -- context menus --

    // The menu a right button released at p opens (selecting what it acts
    // on, as the menu shows it); menuId 0: none.
    CanvasMenuPlan PlanContextMenu(QPoint p);
    // The popup of a menu resource as the plan shows it: layer items,
    // object commands of the node's topic only, items the hit cannot use
    // left out.
    MenuEntry TrimMenu(const CanvasMenuPlan &plan, const MenuEntry &popup) const;
    // Carries out a canvas command of a menu; false when the command is
    // not the canvas's own (the window's or the main window's then).
    bool RunMenuCommand(const CanvasMenuPlan &plan, int command);
    // The library menu closed without removing the node.
    void EndLibraryMenu(const CanvasMenuPlan &plan);
    // Removes a library node and closes the gap after it.
    void RemoveLibraryNode(int index);
    // The topic whose object commands a node menu keeps for a command id, 0 when none.
    static int TopicOfObjectCommand(int command);

    // -- commands --

    bool DeleteSelection();
    void GroupSelection();
    void UngroupSelection();
    void BringToFront();
    void SendToBack();
    void CopyStyle();
    void PasteStyle();
    void CopyNode();
    bool PasteNode();
    bool DeleteLayer(int layerId);
    bool SetLayerVisible(int layerId, bool visible);
    void SetSelectionLayer(int layerId);
    bool DeleteStoredModel(int modelId, bool &wasOpen);
    void EditSelected();

    bool CanGroup() const;
    bool CanUngroup() const;
    bool CanPasteStyle() const;
    bool CanCopyNode() const;
    bool HasCopiedNode() const { return m_s.m_libraryNode.m_nId != 0; }

private:
    void TellOwner();
    void Repaint();
    bool InsideClient(QPoint p) const;
    void RemoveNodeLinks(int nodeId);
    void SnapSelection();
    // A link drag keeps indexes into the nodes and links; a key or a
    // command may change those arrays before the release. The indexes are
    // found again by the ids taken at the press; false (the drag ended) when
    // its start node or its link is gone.
    bool RefindConnectDrag();

    CModelerCanvasState &m_s;
    CCanvasEditHost *m_pHost = nullptr;
    // The rubber band: from the press to the release on empty space.
    bool m_bBanding = false;
    bool m_bBandShift = false;
    QPoint m_ptBandStart, m_ptBandEnd;
    // What a link drag names, by id: the node it starts from, the node
    // under the pointer, the ends of the link being moved.
    int m_nPressedNodeId = 0;
    int m_nTargetNodeId = 0;
    int m_nMovedFromId = 0, m_nMovedToId = 0;
};
