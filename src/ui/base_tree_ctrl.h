#pragma once

#include <QTreeWidget>

// Sent to the owner while the mouse moves over an item (its icon, label or
// the space to its right); the panes show the item's rich tooltip on it.
constexpr int NTF_TREE_HOVER = -99;

// The tree of the code system, the document system and the dictionary. It
// tells its owner of double clicks to the right of an item (NM_DBLCLK) and of
// the mouse moving over items (NTF_TREE_HOVER); the events are then handled
// as usual.
class CBaseTreeCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    enum HitArea { HIT_NOWHERE, HIT_INDENT, HIT_ICON, HIT_LABEL, HIT_RIGHT };

    explicit CBaseTreeCtrl(QWidget *parent = nullptr);

    // Where a point of the viewport lies relative to the item under it.
    HitArea HitTest(const QPoint &viewportPos, QTreeWidgetItem **item = nullptr) const;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
