#pragma once

#include "data/pane_records.h"
#include "panes/base_view.h"
#include "panes/object_tree_ctrl.h"
#include "panes/pane_wnd.h"
#include "ui/notify_owner.h"
#include "ui/redit4list.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <map>

class CCodeTreeHeader;
class CRTFTipCtrl;
class CRichEdit50Ctrl;
struct OleDateTime;
class QTextCharFormat;
class QTreeWidgetItem;

// What the two system trees have in common: a three-column header over a tree
// control whose rows the pane paints, a tip window, expansion that is written
// back, the rename a second click on a name starts, the drag marks, and the
// outline that is exported and printed. The panes bring their roots, kinds,
// keys, menus, drop rules and tips.
class CObjectTreeWnd : public CPaneWnd,
                       public CPaneViewClient,
                       public CCellEditOwner,
                       public CNotifyReceiver,
                       public CObjectTreePane
{
    Q_OBJECT

public:
    static constexpr int HEADER_ID = 505;
    static constexpr int TREE_ID = 509;
    static constexpr int ROW_HEIGHT = 17;
    static constexpr int HEADER_HEIGHT = 14;

    // Where a point lies in a row, by column.
    enum HitArea {
        HIT_NOWHERE,
        HIT_BUTTON, // the indent, with the expand box
        HIT_STATE,
        HIT_ICON,
        HIT_LABEL, // the rest of the name column
        HIT_RIGHT, // memo and count columns
    };

    ~CObjectTreeWnd() override;

    // -- pane operations both trees answer alike --
    // A batch comes from loading: the stored order holds already.
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void OnDragLeave() override;
    void OnDragScroll(unsigned scrollCode) override;
    bool OnDrop(unsigned type, unsigned id, int x, int y) override;
    void SelectObject(int topic, int id) override;
    // The current row and the scroll position come back after a reload.
    void KeepView() override;
    void GiveBackView() override;

    void SetImageLists(const QList<QPixmap> *images, const QList<QPixmap> *stateImages,
                       const QList<QPixmap> *memoIcons);
    // Writes the order numbers of every item below the roots, top down.
    void StoreTreeOrder();
    virtual void RecalcLayout() = 0;
    // Takes the header's column widths again (the count column may have been
    // hidden or shown) and lays the pane out for them.
    void ApplyColumnWidths();

    // -- items --
    QTreeWidgetItem *FindItem(int kind, int id) const;
    virtual int GetItemKind(const QTreeWidgetItem *item) const = 0;
    // The stored item data: the object id, negated where a pane marks a place.
    static int ItemData(const QTreeWidgetItem *item);
    static int ObjectId(const QTreeWidgetItem *item);
    static bool IsChecked(const QTreeWidgetItem *item);
    static int ItemCount(const QTreeWidgetItem *item);
    static int ItemImage(const QTreeWidgetItem *item);
    CObjectTreeCtrl *TreeCtrl() const { return m_tree; }
    CRTFTipCtrl *Tip() const { return m_tip; }
    bool Renumbering() const { return m_renumber; }
    QTreeWidgetItem *InsertMarkItem() const { return m_insertMark; }
    QTreeWidgetItem *DropHighlightItem() const override { return m_dropHighlight; }
    // The modifier keys held now (1 Shift, 2 Ctrl, 4 Alt); tests replace it.
    std::function<int()> m_modifierKeys;

    // Hit test of a point of the tree's viewport.
    HitArea HitTest(const QPoint &pos, QTreeWidgetItem **item) const;
    // The memo cell of a row, in viewport coordinates.
    QRect MemoCell(QTreeWidgetItem *item) const;
    // The name area of a row, in viewport coordinates.
    QRect TextRect(QTreeWidgetItem *item) const override;

    // Opens the name editor over the item; false for kinds not renamed here.
    bool StartRename(QTreeWidgetItem *item);
    void OnCellEditDone(CREdit4List *editor, bool accepted) override;
    // F2 renames the current row, in the kinds a click on the name renames;
    // true when the key was F2 (taken also where nothing is renamed).
    bool OnRenameKey(QKeyEvent *event);

    // -- events from the tree control --
    void OnTreeClick(QMouseEvent *event, bool right) override;
    void OnTreeDoubleClick(QMouseEvent *event) override;
    bool IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const override;
    void ArmRename(QTreeWidgetItem *item) override;
    void CancelRename() override;
    // Whether a click on the selected name waits to rename it.
    bool RenameArmed() const { return m_renameTimer.isActive(); }
    void OnItemExpansion(QTreeWidgetItem *item, bool expanded);

    // The frame's answer to an information request; false when unanswered.
    bool QueryInfo(int kind, int id, int bits, ObjectInfoRequest &info) const;
    void DrawItem(QPainter *painter, const QRect &row, QTreeWidgetItem *item,
                  bool selected) const override;

protected:
    static constexpr int ROLE_DATA = Qt::UserRole;
    static constexpr int ROLE_IMAGE = Qt::UserRole + 1;
    static constexpr int ROLE_COUNT = Qt::UserRole + 2;
    static constexpr int ROLE_CHECKED = Qt::UserRole + 3;
    static constexpr int ROLE_BOLD = Qt::UserRole + 4;
    static constexpr int ROLE_STATE = Qt::UserRole + 5;
    static constexpr int STATE_EXPANDED = 0x1;
    static constexpr int STATE_ACTIVE = 0x4;
    // What a row is filled with when it is made or refreshed.
    static constexpr int ITEM_BITS = OIR_ICON | OIR_STATE | OIR_COUNT;

    // The kinds of one pane's roots and rows.
    struct TreeKinds {
        int firstRoot; // the root of the main system
        int firstKind; // its objects; id 0 of this kind names the root too
        int setsRoot;  // the root of the sets
        int tipTopic;  // the topic whose rows get a tip over their name
    };

    // What the rows of one pane draw their own way.
    struct RowLook {
        QPoint colorMark;      // the colour mark's offset from the icon
        bool memoCentred;      // the memo icon centred in its column, else at its left
        int memoCellTop;       // the memo cell's inset from the row's top
        int countInset;        // space right of the count besides the scroll bar
        bool untitledMemoLine; // an untitled memo's tip always has a head line
    };

    CObjectTreeWnd(const TreeKinds &kinds, const RowLook &look, QWidget *parent);
    // Takes the header and tree the pane made; called once from its constructor.
    void SetUpControls(CCodeTreeHeader *header, CObjectTreeCtrl *tree);

    // -- what each pane says for itself --
    // The rows of a kind by object id; null for kinds without such rows.
    QHash<int, QTreeWidgetItem *> *MapOf(int kind);
    const QHash<int, QTreeWidgetItem *> *MapOf(int kind) const;
    // The root that a kind and id name, or null when they name no root.
    QTreeWidgetItem *RootOf(int kind, int id) const;
    void ForgetAllRows();
    virtual bool CanRename(int kind) const = 0;
    // Whether the second click on a name renames an item of that kind.
    virtual bool RenamesOnClick(int kind) const { return CanRename(kind); }
    // Whether a double click on the memo column opens the memo of that kind.
    virtual bool OpensMemoOnDoubleClick(int kind) const;
    // Adds the pointer and keys to a double click notification, where wanted.
    virtual void CompleteDoubleClick(ObjectNotify &, const QPoint &) const {}
    virtual bool ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y,
                           int keys) = 0;
    // The tip text of a row of the tip topic.
    virtual QString ObjectTipText(RowCursor &row) const = 0;
    virtual bool WriteOutlineFile(const QString &path, QString *error) = 0;
    virtual void PrintWholeOutline() = 0;

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

    // -- helpers for the panes --
    // Places header and tree in the client area (the header widened and the
    // name column given the rest by the pane's extras); returns the area.
    QRect LayoutHeaderAndTree(int headerExtra, int nameExtra);
    static bool IsInSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *top);
    // Clears the tree and puts the two roots in it, expanded as stored.
    void SetRoots(QTreeWidgetItem *first, QTreeWidgetItem *second);
    void CloseOwnEditor();
    // A new row (without info) for an object.
    static QTreeWidgetItem *NewRow(int itemData);
    // Takes icon, count and state of the answer into the row.
    static void TakeInfo(QTreeWidgetItem *item, const ObjectInfoRequest &info, bool checked);
    static bool StoredExpanded(const QTreeWidgetItem *item);
    void SetExpandedQuietly(QTreeWidgetItem *item, bool expanded);
    void ForgetSubtree(QTreeWidgetItem *item);
    // Removes an object's row with its subtree; false when it was not shown.
    bool RemoveRow(int kind, int id);
    // Puts the children of item in the order given (expansion and the
    // current item survive) and writes the new order.
    void ReorderChildren(QTreeWidgetItem *item, const QList<QTreeWidgetItem *> &order);
    // The children of item, sorted by name (case-blind, stable); `first`
    // puts a child before the others that it returns false for.
    QList<QTreeWidgetItem *> ChildrenByName(QTreeWidgetItem *item,
                                            const std::function<bool(QTreeWidgetItem *)> &first);
    // Moves an item (children with it) to an index of a parent, the index
    // counted as before the move.
    void MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index);
    // Where a new child of parent goes: after < 0 last (-1), 0 first, else
    // right after that object of the map (first when it is elsewhere).
    static int IndexAfter(const QHash<int, QTreeWidgetItem *> &map, int after,
                          const QTreeWidgetItem *parent);
    void Select(QTreeWidgetItem *item);
    bool WriteInfo(ObjectInfoRequest &write);
    bool WriteParent(int kind, int id, int parentKind, int parentId);
    // Asks the frame about (mode 0) or hands it (mode 1) a drop on a target.
    bool SendDrop(unsigned type, unsigned id, int targetKind, int targetId, int x, int y, int keys,
                  int mode, int *effect = nullptr);
    void StartDragOf(QTreeWidgetItem *item);
    void SetDropMarks(QTreeWidgetItem *mark, QTreeWidgetItem *highlight);
    QTreeWidgetItem *ItemAtGlobal(int x, int y) const;
    static void FillPaneCommands(const int (&ids)[VIEW_COMMAND_BUTTONS], int *commandIds,
                                 int capacity);
    // Runs a caption command through the frame's table; the colour button
    // asks for activation by colour of colorKind, export and print fall back
    // to the pane's outline.
    void RunCaptionCommand(int commandId, int colorCommand, int colorKind, int exportCommand,
                           int printCommand);
    // Arms the memo tip when pos lies on the row's memo cell and there is a
    // memo; false otherwise.
    bool ArmMemoTip(QTreeWidgetItem *item, const QPoint &pos);
    // Arms the tip over the name of a row, from 20 pixels left of it.
    void ArmNameTip(QTreeWidgetItem *item, QString &text, QByteArray *rich, int height,
                    int topInset, int bottomInset);
    // Reads one row of a topic through the frame; false (and the cursor
    // freed) when there is none.
    bool FetchRow(int topic, int id, RowCursor &row, bool loadBlobs);
    // Tip content of a memo (head line and rich text) or of an object of the
    // tip topic (the text only); false when there is none.
    bool TipContent(int topic, int id, QString &text, QByteArray &richText);
    static QTextCharFormat OutlineFormat(bool bold);
    // The day of a stored date in the user's format; empty when there is none.
    static QString DateOnlyText(const OleDateTime &date);
    // Builds the outline into a hidden editor and writes it as rich text;
    // an existing file stays as it was when that fails.
    bool WriteOutline(const QString &path, QString *error, bool readOnly,
                      const std::function<void(CRichEdit50Ctrl *)> &build);
    void PrintOutline(const std::function<void(CRichEdit50Ctrl *)> &build);

    CCodeTreeHeader *m_header = nullptr;
    CObjectTreeCtrl *m_tree = nullptr;
    CRTFTipCtrl *m_tip = nullptr;
    const QList<QPixmap> *m_images = nullptr;
    const QList<QPixmap> *m_stateImages = nullptr;
    const QList<QPixmap> *m_memoIcons = nullptr;
    bool m_labelEditActive = false;
    bool m_renumber = true;
    bool m_quietExpand = false;
    QTreeWidgetItem *m_insertMark = nullptr;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    // The rows of each kind by object id; a pane names the kinds it keeps
    // (the entries stay where they are, so a pane may hold on to them).
    std::map<int, QHash<int, QTreeWidgetItem *>> m_rows;
    // The object being renamed.
    int m_editKind = 0;
    int m_editId = 0;

private:
    TreeKinds m_kinds;
    RowLook m_look;
    QTreeWidgetItem *m_roots[2] = {nullptr, nullptr};
    // A click on the name of the item that was already selected renames it
    // unless a double click follows.
    QTimer m_renameTimer;
    QTreeWidgetItem *m_renameItem = nullptr;
    // What KeepView noted: the current row by kind and object, whether it
    // was selected, and the scroll bars.
    struct KeptView {
        bool current = false;
        bool selected = false;
        int kind = 0;
        int id = 0;
        int top = 0;
        int left = 0;
    } m_keptView;
};
