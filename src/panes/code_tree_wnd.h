#pragma once

#include "data/pane_records.h"
#include "panes/base_view.h"
#include "panes/object_tree_ctrl.h"
#include "panes/pane_wnd.h"
#include "ui/base_tree_ctrl.h"
#include "ui/notify_owner.h"
#include "ui/redit4list.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>

class CCodeTreeHeader;
class CCodeTreeWnd;
class CRTFTipCtrl;
class CRichEdit50Ctrl;
class CTopicStore;
class QTreeWidgetItem;

// Item kinds of the code system tree; they are the topics of the pane's
// requests and drag payloads.
enum CodeTreeKind : int {
    CTK_NONE = 0,
    CTK_CODES_ROOT = 7,
    CTK_CODE = 8,
    CTK_SETS_ROOT = 23,
    CTK_SET = 24,
    CTK_MEMBER = 25,
};

// Commands of the code tree's caption and keys.
enum CodeTreeCommand : int {
    CMD_CODE_LIST_TOGGLE = 30010,
    CMD_CODES_BY_COLOR = 20112,
    CMD_NEW_CODE_LIST = 20159,
    CMD_CODE_TREE_NEW_CODE = 20056,
    CMD_CODE_TREE_EXPORT = 656,
    CMD_CODE_TREE_PRINT = 601,
    CMD_CODE_TREE_FRAME = 20162,
    CMD_DELETE_CODE = 20064,
};

// The flat list of all codes that the pane can show instead of the tree. The
// list control itself lives elsewhere; the pane only drives it through this.
class CCodeListView
{
public:
    virtual ~CCodeListView() = default;
    virtual QWidget *Widget() = 0;
    // The first codes since the program started: columns from the code
    // fields of the store, rows for the ids; requests go to notifyOwner.
    virtual void SetUp(CTopicStore *store, const QList<int> &ids, QWidget *notifyOwner) = 0;
    virtual void AddRows(const QList<int> &ids) = 0;
    virtual void RemoveRow(int id) = 0;
    virtual void DeleteAllRows() = 0;
    virtual void RedrawRow(int topic, int id) = 0;
    virtual void SelectRow(int id) = 0;
};

// The tree control of the code pane: the pane paints every row and handles
// mouse, keys, drags and expansion.
class CCodeTreeCtrl : public CObjectTreeCtrl
{
    Q_OBJECT
public:
    explicit CCodeTreeCtrl(CCodeTreeWnd *pane, QWidget *parent);

    // The name area of a row in viewport coordinates.
    QRect TextRect(QTreeWidgetItem *item) const;

private:
    CCodeTreeWnd *m_pane;
};

// The pane of the code system: the codes under one root and the code sets
// with their member codes under another. It never reads the project: names,
// icons, states, counts, colours and memos come from its notify owner, and
// renames, moves, expansion and order numbers go back to it the same way.
class CCodeTreeWnd : public CPaneWnd,
                     public CPaneViewClient,
                     public CCellEditOwner,
                     public CNotifyReceiver,
                     public CObjectTreePane
{
    Q_OBJECT

public:
    static constexpr int HEADER_ID = 505;
    static constexpr int TREE_ID = 509;
    static constexpr int LIST_ID = 1032;
    static constexpr int ROW_HEIGHT = 17;
    static constexpr int HEADER_HEIGHT = 14;

    enum HitArea {
        HIT_NOWHERE,
        HIT_BUTTON, // the indent with the expand box
        HIT_STATE,
        HIT_ICON,
        HIT_LABEL, // the rest of the name column
        HIT_RIGHT, // memo and count columns
    };

    explicit CCodeTreeWnd(QWidget *parent = nullptr);
    ~CCodeTreeWnd() override;

    // -- pane operations --
    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                          bool select) override;
    bool BeginLabelEdit(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    void ExpandObject(int topic, int id) override;
    void RefreshObject(int topic, int id) override;
    int OnDragOver(unsigned type, unsigned id, int x, int y) override;
    void OnDragLeave() override;
    bool OnDrop(unsigned type, unsigned id, int x, int y) override;
    void OnDragScroll(unsigned scrollCode) override;
    bool OpenObject(int, int) override { return false; }
    void SelectObject(int topic, int id) override;
    void OnDropFiles(const QStringList &, int, int) override {}

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    void OnPaneCommand(int commandId) override;
    QString GetPaneCommandTip(int commandId) const override;

    // -- frame side --
    void SetImageLists(const QList<QPixmap> *images, const QList<QPixmap> *stateImages,
                       const QList<QPixmap> *memoIcons);
    void ApplyGuiFont();
    void SetTopicStore(CTopicStore *store) { m_store = store; }
    // Attaches the flat code list (the pane takes the widget as a child);
    // without one the list command does nothing.
    void SetCodeList(CCodeListView *list);
    CCodeListView *CodeList() const { return m_list; }
    bool TreeShown() const { return m_treeShown; }
    int GetSelectedId() const;
    void GetCodeRows(QList<TreeRow> &rows) const;
    void StoreTreeOrder();
    void RecalcLayout();

    // -- outline, export, print --
    void BuildOutline(CRichEdit50Ctrl *editor, bool withMemos);
    // False with a reason when the file could not be written; an existing
    // file then stays as it was.
    bool ExportToFile(const QString &path, bool withMemos, QString *error = nullptr);
    void Print(bool withMemos);

    // -- items --
    QTreeWidgetItem *CodesRoot() const { return m_codesRoot; }
    QTreeWidgetItem *SetsRoot() const { return m_setsRoot; }
    QTreeWidgetItem *FindItem(int kind, int id) const;
    int GetItemKind(const QTreeWidgetItem *item) const;
    static int ObjectId(const QTreeWidgetItem *item);
    static bool IsChecked(const QTreeWidgetItem *item);
    static int ItemCount(const QTreeWidgetItem *item);
    static int ItemImage(const QTreeWidgetItem *item);
    CCodeTreeCtrl *Tree() const { return m_tree; }
    CCodeTreeHeader *Header() const { return m_header; }
    CRTFTipCtrl *Tip() const { return m_tip; }
    QTreeWidgetItem *InsertMarkItem() const { return m_insertMark; }
    QTreeWidgetItem *DropHighlightItem() const override { return m_dropHighlight; }
    // The modifier keys held now (1 Shift, 2 Ctrl, 4 Alt); tests replace it.
    std::function<int()> m_modifierKeys;

    HitArea HitTest(const QPoint &pos, QTreeWidgetItem **item) const;
    QRect MemoCell(QTreeWidgetItem *item) const;

    bool StartRename(QTreeWidgetItem *item);
    void OnCellEditDone(CREdit4List *editor, bool accepted) override;

    // -- events from the tree control --
    void OnTreeClick(QMouseEvent *event, bool right) override;
    void OnTreeDoubleClick(QMouseEvent *event) override;
    bool OnTreeKey(QKeyEvent *event) override;
    void OnBeginDrag() override;
    void OnHover(const QPoint &viewportPos) override;
    bool IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const override;
    void ArmRename(QTreeWidgetItem *item) override;
    void CancelRename() override;
    void OnNotify(int, NotifyHeader *) override {}
    void OnItemExpansion(QTreeWidgetItem *item, bool expanded);

    // Tooltip content of a code (the text only) or a memo (head line and
    // rich text); false when there is none.
    bool GetTipContent(int topic, int id, QString &text, QByteArray &richText);

    bool QueryInfo(int kind, int id, int bits, ObjectInfoRequest &info) const;
    void DrawItem(QPainter *painter, const QRect &row, QTreeWidgetItem *item,
                  bool selected) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildRoots();
    QTreeWidgetItem *NewItem(int kind, int id);
    void RefreshItem(QTreeWidgetItem *item);
    void SetExpandedQuietly(QTreeWidgetItem *item, bool expanded);
    QHash<int, QTreeWidgetItem *> *MapOf(int kind);
    const QHash<int, QTreeWidgetItem *> *MapOf(int kind) const;
    void ForgetSubtree(QTreeWidgetItem *item);
    bool MoveCode(QTreeWidgetItem *dragged, QTreeWidgetItem *target, bool asChild);
    bool Forward(unsigned type, unsigned id, int targetKind, int targetId, int x, int y,
                 int keys, int mode, int *effect = nullptr);
    bool WriteInfo(ObjectInfoRequest &write);
    void EnableListButton();

    CCodeTreeHeader *m_header = nullptr;
    CCodeTreeCtrl *m_tree = nullptr;
    CCodeListView *m_list = nullptr;
    bool m_listSetUp = false;
    CTopicStore *m_store = nullptr;
    QHash<int, QTreeWidgetItem *> m_codeItems;
    QHash<int, QTreeWidgetItem *> m_setItems;
    QHash<int, QTreeWidgetItem *> m_memberItems;
    QTreeWidgetItem *m_codesRoot = nullptr;
    QTreeWidgetItem *m_setsRoot = nullptr;
    CRTFTipCtrl *m_tip = nullptr;
    const QList<QPixmap> *m_images = nullptr;
    const QList<QPixmap> *m_stateImages = nullptr;
    const QList<QPixmap> *m_memoIcons = nullptr;
    bool m_treeShown = true;
    bool m_labelEditActive = false;
    bool m_renumber = true;
    bool m_quietExpand = false;
    QTreeWidgetItem *m_insertMark = nullptr;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    int m_editKind = 0;
    int m_editId = 0;
    // A click on the name of the item that was already selected renames it
    // unless a double click follows.
    QTimer m_renameTimer;
    QTreeWidgetItem *m_renameItem = nullptr;

    friend class CCodeTreeCtrl;
};
