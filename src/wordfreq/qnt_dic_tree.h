#pragma once

// The dictionary's category tree: the tree control the dictionary window
// draws itself, and the pane that keeps it in step with the document.

#include "data/drag_object.h"
#include "panes/pane_wnd.h"
#include "ui/base_tree_ctrl.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class CQntDicDlg;
struct ObjectInfoRequest;

// Reads (FetchOwnerObjectInfo) or applies (QueryOwnerObjectInfo) an object
// information request through the window's notify owner; true when the
// owner answered or applied it.
bool FetchOwnerObjectInfo(QWidget *window, ObjectInfoRequest &request);
bool QueryOwnerObjectInfo(QWidget *window, ObjectInfoRequest &request);

// Paints each row of the category tree over its whole width: the lines, the
// expand box, the image and the shortened name (the dialog's drawing).
class CQntDicTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CQntDicTreeDelegate(CQntDicDlg *dialog, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CQntDicDlg *m_dialog;
};

// The categories as a tree below one root item (category 0). Item data is
// the category id; the dialog paints the rows and handles clicks, renames
// and drops.
class CQntDicCategoryTree : public CBaseTreeCtrl
{
    Q_OBJECT

public:
    static constexpr int INDENT = 19;
    static constexpr int ITEM_HEIGHT = 20;
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int BOLD_ROLE = Qt::UserRole + 1;
    static constexpr int IMAGE_ROLE = Qt::UserRole + 2;

    explicit CQntDicCategoryTree(QWidget *parent = nullptr);
    using QTreeWidget::itemFromIndex;
    void SetDialog(CQntDicDlg *dialog) { m_dialog = dialog; }

    static int ItemId(const QTreeWidgetItem *item);
    // Number of items from the item up to the top, the item included.
    static int ItemLevel(const QTreeWidgetItem *item);
    QTreeWidgetItem *ItemAtPoint(const QPoint &viewportPos) const;
    // The expand box of an item in viewport coordinates (empty without children).
    QRect ExpandBoxRect(QTreeWidgetItem *item) const;

    // Drag feedback: the item drawn as the drop target, or the item after
    // which the insertion line runs.
    QTreeWidgetItem *DropHighlightItem() const { return m_dropHighlight; }
    QTreeWidgetItem *InsertLineItem() const { return m_insertAfter; }
    void ClearDropFeedback();

    // The drop rules without a drag: the effect a payload gets over the
    // target item (feedback set), and the drop itself.
    int DragOverPayload(const CDragObject &payload, QTreeWidgetItem *target, bool shift);
    bool DropPayload(const CDragObject &payload, QTreeWidgetItem *target, bool shift);

    // Programmatic expand or collapse that is not a user's change.
    void SetExpandedQuietly(QTreeWidgetItem *item, bool expanded);
    bool IsQuiet() const { return m_quiet; }

protected:
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CQntDicDlg *m_dialog = nullptr;
    QTreeWidgetItem *m_dropHighlight = nullptr;
    QTreeWidgetItem *m_insertAfter = nullptr;
    bool m_quiet = false;
    bool m_keyboardSelect = false;
};

// Keeps the category tree in step with the document: category ids map to
// tree items.
class CQntDicTreePane : public CPaneWnd
{
    Q_OBJECT

public:
    CQntDicTreePane(CQntDicDlg *dialog, QWidget *parent);

    bool ShowsObject(int topic, int id) override;
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override;
    void Reload() override;
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool expand) override;
    bool BeginLabelEdit(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void OnObjectChanged(int topic, int id) override;
    void SelectObject(int topic, int id) override;

    QTreeWidgetItem *ItemOf(int id) const { return m_items.value(id); }
    bool Contains(int id) const { return m_items.contains(id); }
    void SetItem(int id, QTreeWidgetItem *item) { m_items.insert(id, item); }
    // Forgets an item and every item below it.
    void ForgetSubtree(QTreeWidgetItem *item);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }

private:
    CQntDicDlg *m_dialog;
    QHash<int, QTreeWidgetItem *> m_items;
};
