#pragma once

#include "panes/base_view.h"
#include "panes/object_tree_ctrl.h"
#include "panes/pane_wnd.h"
#include "ui/base_tree_ctrl.h"
#include "ui/notify_owner.h"
#include "ui/redit4list.h"

#include <QHash>

#include <functional>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

class CDocumentTreeHeader;
class CDocumentTreeWnd;
class CRTFTipCtrl;
class CRichEdit50Ctrl;
class QTreeWidgetItem;

// Item kinds of the document system tree; they double as topics in the
// pane's requests and drag payloads.
enum DocTreeKind : int {
    DTK_NONE = 0,
    DTK_GROUPS_ROOT = 1,
    DTK_GROUP = 2,
    DTK_SETS_ROOT = 3,
    DTK_SET = 4,
    DTK_TEXT = 5,
    DTK_MEMBER = 6,
};

// Command ids the tree's keys run on the selected object.
enum DocTreeKeyCommand : int {
    CMD_DELETE_GROUP = 20017,
    CMD_DELETE_SET = 20040,
    CMD_DELETE_TEXT = 20025,
    CMD_DELETE_MEMBER = 20047,
    CMD_MEMO_GROUP = 20112,
    CMD_MEMO_SET = 20110,
    CMD_MEMO_TEXT = 20029,
    CMD_MEMO_MEMBER = 20111,
    CMD_NEW_TEXT = 20009,
    CMD_ACTIVATE_BY_COLOR = 20113,
    CMD_TREE_PRINT = 600,
    CMD_TREE_EXPORT = 655,
    CMD_TREE_FRAME = 20161,
};

// The command a key runs on an item of that kind; 0 for none.
int DocTreeKeyCommand(int kind, int key, Qt::KeyboardModifiers modifiers);

// The tree control of the pane: it draws every row itself and hands mouse,
// key, drag and expansion events to the pane.
class CDocumentTreeCtrl : public CObjectTreeCtrl
{
    Q_OBJECT
public:
    explicit CDocumentTreeCtrl(CDocumentTreeWnd *pane, QWidget *parent);

    // Row geometry in viewport coordinates (see the pane's hit test).
    QRect TextRect(QTreeWidgetItem *item) const;

private:
    CDocumentTreeWnd *m_pane;
};

// The pane of the document system: text groups with their texts under one
// root, text sets with their members under another, in the order the user
// arranged them. It never reads the project: it asks its notify owner for
// names, icons, colours, counts and memos, and writes renames, moves and
// order numbers back the same way.
class CDocumentTreeWnd : public CPaneWnd,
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
        HIT_LABEL, // the whole name column
        HIT_RIGHT, // memo and count columns
    };

    explicit CDocumentTreeWnd(QWidget *parent = nullptr);
    ~CDocumentTreeWnd() override;

    // -- pane operations --
    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int after, int parentTopic, int parentId,
                          bool select) override;
    bool BeginLabelEdit(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    void RefreshObject(int kind, int id) override;
    int OnDragOver(unsigned type, unsigned id, int x, int y) override;
    void OnDragLeave() override;
    bool OnDrop(unsigned type, unsigned id, int x, int y) override;
    void OnDragScroll(unsigned scrollCode) override;
    void OnDropFiles(const QStringList &paths, int x, int y) override;
    void SelectObject(int topic, int id) override;

    // -- CPaneViewClient --
    void GetPaneCommands(int *commandIds, int capacity) override;
    bool AcceptsDroppedFiles() const override { return true; }
    void OnPaneCommand(int commandId) override;
    QString GetPaneCommandTip(int commandId) const override;

    // -- queries of the frame --
    bool GetSelection(int &kind, int &id) const;
    int GetSelectedGroupId() const;
    QList<int> GetDocumentIds() const;
    void StoreTreeOrder();
    void SetImageLists(const QList<QPixmap> *images, const QList<QPixmap> *stateImages,
                       const QList<QPixmap> *memoIcons);

    // -- outline, export, print --
    // Appends the outline from the start item (root 1 when null) to the editor.
    void BuildOutline(CRichEdit50Ctrl *editor, QTreeWidgetItem *start = nullptr);
    // Writes the outline as rich text; false with a reason when the file
    // could not be written (an existing file then stays as it was).
    bool ExportToFile(const QString &path, QString *error = nullptr);
    // Prints the outline through the print dialog.
    void Print();

    // -- items --
    QTreeWidgetItem *GroupsRoot() const { return m_groupsRoot; }
    QTreeWidgetItem *SetsRoot() const { return m_setsRoot; }
    QTreeWidgetItem *FindItem(int kind, int id) const;
    int GetItemKind(const QTreeWidgetItem *item) const;
    static int ItemData(const QTreeWidgetItem *item);
    static int ObjectId(const QTreeWidgetItem *item);
    static bool IsChecked(const QTreeWidgetItem *item);
    static int ItemCount(const QTreeWidgetItem *item);
    static int ItemImage(const QTreeWidgetItem *item);
    CDocumentTreeCtrl *Tree() const { return m_tree; }
    CDocumentTreeHeader *Header() const { return m_header; }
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

    // Starts renaming the item (kinds 2, 4 and 5 only).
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
    void OnNotify(int param, NotifyHeader *header) override;
    void OnItemExpansion(QTreeWidgetItem *item, bool expanded);

    // Popup content of an object: the title line and rich text; false when
    // nothing is shown for it.
    bool GetPopupContent(int topic, int id, QString &text, QByteArray &richText);

    // The frame's answer to an information request; false when unanswered.
    bool QueryInfo(int kind, int id, int bits, struct ObjectInfoRequest &info) const;

    void DrawItem(QPainter *painter, const QRect &row, QTreeWidgetItem *item,
                  bool selected) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void BuildRoots();
    QTreeWidgetItem *NewItem(int kind, int id, int itemData);
    QTreeWidgetItem *InsertGroup(int id, int index);
    QTreeWidgetItem *InsertSet(int id, int index);
    QTreeWidgetItem *InsertText(QTreeWidgetItem *parent, int id, int index);
    QTreeWidgetItem *InsertMember(QTreeWidgetItem *set, int id, int index);
    void RefreshItem(QTreeWidgetItem *item);
    void SortChildren(int kind, QTreeWidgetItem *item);
    void SetExpandedQuietly(QTreeWidgetItem *item, bool expanded);
    QHash<int, QTreeWidgetItem *> *MapOf(int kind);
    const QHash<int, QTreeWidgetItem *> *MapOf(int kind) const;
    void ForgetSubtree(QTreeWidgetItem *item);
    int RootTextCount() const;
    // Moves an item (children with it) to an index of a parent.
    void MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *parent, int index);
    bool WriteParent(int kind, int id, int parentKind, int parentId);
    bool Forward(unsigned type, unsigned id, int targetKind, int targetId, int x, int y,
                 int keys);
    bool ApplyDrop(unsigned type, unsigned id, QTreeWidgetItem *target, int x, int y, int keys);
    void Layout();
    void RunKeyCommand(QTreeWidgetItem *item, int command);

    CDocumentTreeHeader *m_header = nullptr;
    CDocumentTreeCtrl *m_tree = nullptr;
    QHash<int, QTreeWidgetItem *> m_groupItems;
    QHash<int, QTreeWidgetItem *> m_textItems;
    QHash<int, QTreeWidgetItem *> m_setItems;
    QHash<int, QTreeWidgetItem *> m_memberItems;
    QTreeWidgetItem *m_groupsRoot = nullptr;
    QTreeWidgetItem *m_setsRoot = nullptr;
    CRTFTipCtrl *m_tip = nullptr;
    const QList<QPixmap> *m_images = nullptr;
    const QList<QPixmap> *m_stateImages = nullptr;
    const QList<QPixmap> *m_memoIcons = nullptr;
    bool m_renumber = true;
    int m_sortKind = 0;
    bool m_quietExpand = false;
    QTreeWidgetItem *m_insertMark = nullptr;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    // The object being renamed.
    int m_editKind = 0;
    int m_editId = 0;
    // A click on the label of the item that was already selected renames it
    // unless a double click follows.
    QTimer m_renameTimer;
    QPointer<QObject> m_renameGuard;
    QTreeWidgetItem *m_renameItem = nullptr;

    friend class CDocumentTreeCtrl;
};
