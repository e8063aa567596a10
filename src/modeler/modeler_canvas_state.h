#pragma once

#include "data/model_record.h"
#include "data/object_ref.h"
#include "modeler/map_layer.h"
#include "modeler/map_link.h"
#include "modeler/map_node.h"
#include "modeler/rect_f.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

class CModelerCanvasOwner;
class CTopicStore;

// The result that stands for the canvas's whole selection.
constexpr int HIT_SELECTION = 999999999;
// How far from a link's line a point still hits it, in model units.
constexpr float LINK_HIT_TOLERANCE = 0.2f;

enum CanvasMode { CANVAS_MODE_SELECT = 0, CANVAS_MODE_CONNECT = 1, CANVAS_MODE_PAN = 2 };
enum HitKind { HIT_NOTHING = 0, HIT_NODE = 1, HIT_LINK = 2 };

// Scroll codes of the canvas's bars.
enum CanvasScrollCode {
    SCROLL_LINE_UP = 0,
    SCROLL_LINE_DOWN = 1,
    SCROLL_PAGE_UP = 2,
    SCROLL_PAGE_DOWN = 3,
    SCROLL_THUMB_POSITION = 4,
    SCROLL_THUMB_TRACK = 5,
};

// The model state of one canvas of the modeler (the map or the model
// library), without any window: the model, its nodes, links and layers, the
// view transform, and the operations that keep the model in the project and
// in files, scroll, zoom, measure and hit-test it. The canvas widget owns
// one and reaches its window through the owner interface.
class CModelerCanvasState
{
public:
    CModelerCanvasState();

    // The store of the project (null for the library) and the owner; sets
    // the scroll bars, and on the library the pan mode and its offsets.
    void Attach(CTopicStore *store, CModelerCanvasOwner *owner);

    // -- the model --

    // A new empty model of the kind, stored at once; its id and name. 0
    // without a store or when the project refuses it: the canvas keeps the
    // model it shows.
    int NewModel(int kind, QString *name = nullptr);
    // A new visible layer after the others; its id (never its place in
    // m_layers, which changes when a layer before it goes).
    int AddLayer();
    void AddLink(int fromId, int toId, int arrows, int width, std::uint32_t lineColor);
    // A new node id, group id; never reused within a model, unless the
    // model already holds the largest id (a made-up or damaged model file):
    // then the smallest one that no node holds.
    int NextNodeId();
    int NextGroupId();
    int NextLayerId();
    void ClearModel();

    // -- project objects and free nodes --

    // Adds a node for a project object (topic 0: a free node of the style)
    // or reuses the node already showing it; the node's id, 0 when a
    // background node was not made. "Place below" puts the node under the
    // anchor node, or centred on m_ptLast when the anchor is 0.
    int AddObjectNode(int topic, int objectId, const QString &text, int style, bool placeBelow,
                      int anchor, bool background, const QString &linkTarget,
                      const MapNode *templateNode);
    int AddFreeNode(int style)
    {
        return AddObjectNode(0, 0, QString(), style, false, 0, false, QString(), nullptr);
    }
    // Nodes for dropped project objects, stacked under the drop point (device
    // pixels); false when the drop is refused. Objects whose row cannot be
    // read are skipped.
    bool DropObjects(int type, int id, const QList<std::uint32_t> &ids, const QPoint &point);
    // Whether the project's object of that number carries a text the
    // program puts on a node of it: a name (texts, groups and sets also
    // their full name), a memo's title; a coded segment's code name,
    // comment, its text's name or its coded passage. False when the project
    // holds no such object.
    bool CarriesNodeText(int topic, int objectId, const QString &text) const;
    // Object nodes of a model file: a node keeps its object only when the
    // object of that number here carries the node's text; the others (a
    // model from another project) become free nodes. The number made free.
    int FreeNodesOfOtherObjects();
    // Whether a drag of this payload may be dropped here.
    bool AcceptsDrop(int type, int id) const;
    // Layers shown or hidden and deleted (nodes move to the base layer);
    // false for an unknown layer.
    bool SetLayerVisible(int layerId, bool visible);
    bool DeleteLayer(int layerId);
    // Removes a stored model; `wasOpen` tells whether it is the canvas's
    // (which then holds a new model that is not stored yet).
    bool DeleteStoredModel(int modelId, bool *wasOpen = nullptr);
    // The ARGB colour of a text's, code's or coding's colour value.
    static std::uint32_t ObjectStyleColor(int style);

    // -- the stored form --

    bool WriteBlob();
    bool ReadBlob();
    bool SaveModel();
    bool LoadModel(int modelId);
    bool RenameModel(int modelId, const QString &name);
    bool SaveModelAs(int &modelId, QString &name);
    bool ExportModelFile();
    bool ExportModelFileTo(const QString &path);
    int ImportModelFile(QString &name);
    int ImportModelFileFrom(const QString &path, QString &name);
    // The library file is shared by every modeler window of the program: a
    // write first takes in what another window wrote since this one last
    // read or wrote it (the nodes it added, the removal of nodes it removed).
    bool SaveLibraryFile();
    bool LoadLibraryFile();
    bool ReadLibraryFrom(const QString &path);
    // A library node as the file holds it, without its id and place.
    static QByteArray LibraryNodeKey(const MapNode &node);
    // A new library node's place: the first free spot from the left.
    void PlaceInLibrary(MapNode &node) const;
    // The library file "TALGraph.tgb" of the user's data folder.
    static QString LibraryFileIn(const QString &dataDir);
    // "plan" becomes "plan.mod"; a name with an extension stays.
    static QString ModelFilePathWithExtension(const QString &path);
    // The bytes of a model file: mark, name, author, date, block.
    static QByteArray ModelFileBytes(const ModelRecord &model);

    // -- view --

    PointF DeviceToModel(float x, float y) const;
    RectF DeviceRectToModel(int x1, int y1, int x2, int y2) const;
    QRect ModelToDevice(const RectF &r) const;
    PointF GetViewTopCentre() const;
    PointF GetViewCentre() const;
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    void ResetZoom();
    void FitToView();
    void GrowOrZoomIn(int steps);
    void ShrinkOrZoomOut(int steps);
    void ZoomAboutCentre(float newZoom);
    void SetScrollBars();
    static int ScrollPosOf(float offset) { return int(-offset * 0.1f); }

    // -- bounds --

    RectF GetSelectionBounds(int *singleIndex = nullptr) const;
    RectF GetGroupBounds(int groupId) const;
    RectF GetDrawingBounds() const;
    RectF GetModelBounds() const;
    bool GetResizeHandlePoint(QPoint &device) const;
    int CountSelectedNodes() const;
    int CountSelected(bool withLinks) const;

    // -- links --

    bool GetLinkEndpoints(int from, int to, PointF &a, PointF &b) const;
    bool ClipLinkBetween(int i, int j, bool outerI, bool outerJ, PointF &a, PointF &b) const;
    bool ClipLinkToPoint(int i, PointF &a, PointF &p) const;
    static bool ShortenSegment(PointF &p, PointF &q, float ra, float rb);
    static float VectorAngle(float dx, float dy);
    static float PointDistance(const PointF &a, const PointF &b);
    static float RectRadius(const RectF &r, float angle);
    bool LinkHitTest(const MapLink &link, const PointF &p) const;

    // -- lookups --

    int FindNode(int nodeId) const;
    int FindObjectNode(int topic, int objectId) const;
    int FindLayer(int layerId) const;
    bool LinkExists(int fromId, int toId) const;
    bool IsNodeVisible(const MapNode &node) const;
    int HitTest(int x, int y, bool selection, int &kind, bool &resize, bool &marker) const;

    // Generators' orderings: larger values first.
    static int CompareRefsByFirstValueDesc(const ObjectRef &a, const ObjectRef &b);
    static int CompareRefsBySecondValueDesc(const ObjectRef &a, const ObjectRef &b);

    // -- state --

    CModelerCanvasOwner *m_pOwner = nullptr;
    CTopicStore *m_pStore = nullptr;
    ModelRecord m_model;
    QVector<MapNode> m_nodes; // drawing order: the first lies at the back
    QVector<MapLink> m_links;
    QVector<MapLayer> m_layers; // element 0 is the base layer
    int m_nMode = CANVAS_MODE_SELECT;
    int m_nSubMode = 0;
    float m_fZoom = 1.0f;
    float m_fScrollX = 0, m_fScrollY = 0;
    int m_nLastNodeId = 0;
    int m_nLastGroupId = 0;
    int m_nLastLayerId = 0;
    int m_nCurrentLayerId = 0;
    bool m_bGridOn = false;
    bool m_bDrawGrid = true;
    float m_fGridSize = 15;
    int m_nPictureSize = 1;
    bool m_bLibrary = false;
    bool m_bMainWindow = true;
    bool m_bSync = false;
    MapNode m_nodeStyle;    // m_nId 1: a style is held
    MapLink m_linkStyle;    // m_nFromId 1: a style is held
    MapNode m_libraryNode;  // m_nId 0: none held
    // The library's nodes (LibraryNodeKey) as its file held them when this
    // canvas last read or wrote it.
    QList<QByteArray> m_libraryOnDisk;

    // Drag state of the mouse on the canvas.
    int m_nPressed = -1;        // node a new or moved link starts from
    int m_nLinkTarget = -1;     // node under the pointer while connecting
    QPoint m_ptLast;            // last pointer position, device pixels
    int m_nMovedLink = -1;      // link whose end is being moved; -1: a new link
    bool m_bMoveTargetEnd = true;
    bool m_bResizing = false;
    void ResetDrag()
    {
        m_nPressed = -1;
        m_bResizing = false;
        m_nLinkTarget = -1;
        m_nMovedLink = -1;
        m_bMoveTargetEnd = true;
    }

    static constexpr float MIN_ZOOM = 0.4f;
    static constexpr float MAX_ZOOM = 10.0f;
    static constexpr float ZOOM_STEP = 0.2f;
    // The reach of the scroll bars: 2,500 steps of 10 each way.
    static constexpr float MAX_SCROLL_OFFSET = 25000.0f;

private:
    void ResetView();
    MapLayer BaseLayer() const;
    void Changed();
    void Repaint();
    void Scroll(bool horizontal, int code, int position);
    RectF UnionOf(bool (*take)(const MapNode &, int), int arg) const;
    RectF ClipRectOf(const MapNode &node, bool outer) const;
    bool WriteFileAtomically(const QString &path, const QByteArray &bytes);

    // Node index by id, checked against the array on every use and made
    // again when it does not match.
    mutable QHash<int, int> m_nodeIndex;
};
