#pragma once

#include "ui/base_tree_ctrl.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>

#include <memory>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QTreeWidgetItem;

// What a pane that owns a CObjectTreeCtrl does for it: it paints the rows,
// says where a point lies and takes the mouse, key and drag events.
class CObjectTreePane
{
public:
    virtual ~CObjectTreePane() = default;

    virtual void DrawItem(QPainter *painter, const QRect &row, QTreeWidgetItem *item,
                          bool selected) const = 0;
    // The name area of a row in viewport coordinates.
    virtual QRect TextRect(QTreeWidgetItem *item) const = 0;
    // True when the point of the viewport lies on the name of a row; the row
    // goes to *item either way.
    virtual bool IsLabelHit(const QPoint &pos, QTreeWidgetItem **item) const = 0;
    // The row drawn as selected while a drag hovers over it.
    virtual QTreeWidgetItem *DropHighlightItem() const = 0;
    // A click on the name of the item that was already selected renames it
    // unless a double click follows: the first starts the wait, the second
    // ends it.
    virtual void ArmRename(QTreeWidgetItem *item) = 0;
    virtual void CancelRename() = 0;

    virtual void OnTreeClick(QMouseEvent *event, bool right) = 0;
    virtual void OnTreeDoubleClick(QMouseEvent *event) = 0;
    // True when the key was used.
    virtual bool OnTreeKey(QKeyEvent *event) = 0;
    virtual void OnBeginDrag() = 0;
    virtual void OnHover(const QPoint &viewportPos) = 0;
};

// A tree control whose pane paints every row and handles mouse, keys, drags
// and expansion. Drops land on the hosting view, not on the control.
class CObjectTreeCtrl : public CBaseTreeCtrl
{
    Q_OBJECT
public:
    // editorOnViewport: whether the pane's cell editor is a child of the
    // viewport (otherwise of the control itself).
    CObjectTreeCtrl(CObjectTreePane *pane, bool editorOnViewport, QWidget *parent);
    ~CObjectTreeCtrl() override;

    // The role of column 0 under which a pane keeps the count it shows for a
    // row. The count column of the header beside the tree (a sibling) is kept
    // wide enough for the largest of them.
    static constexpr int COUNT_ROLE = Qt::UserRole + 2;
    int LargestCount() const;
    void FitCountColumn();

    using QTreeWidget::indexFromItem;
    using QTreeWidget::itemFromIndex;

    // The name area of a row in viewport coordinates, as the pane lays it out.
    QRect TextRect(QTreeWidgetItem *item) const { return m_objectPane->TextRect(item); }

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ScheduleCountFit();

    CObjectTreePane *m_objectPane;
    bool m_editorOnViewport;
    bool m_countFitPending = false;
    // The item a press on its name would rename once the button comes up.
    QTreeWidgetItem *m_renameOnRelease = nullptr;
    // A Ctrl+click counts when the button comes up without a drag: a
    // Ctrl+drag copies and toggles nothing.
    std::unique_ptr<QMouseEvent> m_ctrlClick;
    QList<QMetaObject::Connection> m_countConnections;
};

bool HasPreviousSibling(const QTreeWidgetItem *item);
bool HasNextSibling(const QTreeWidgetItem *item);

// Clears a row of an object tree and fills the selection; returns the colour
// for the row's text.
QColor DrawTreeRowBackground(QPainter *p, const QRect &rc, const QPalette &pal,
                             const QWidget *pane, bool selected);
// The expand box and the dotted lines of a row of an object tree; leaves the
// pen in the palette's dark colour.
void DrawTreeRowLines(QPainter *p, const QRect &rc, const QTreeWidgetItem *item, int indent,
                      int depth, const QList<quint8> &flags, const QPalette &pal);
