#include "panes/object_tree_ctrl.h"
#include "panes/tree_headers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace
{
class NoPane : public CObjectTreePane
{
public:
    void DrawItem(QPainter *, const QRect &, QTreeWidgetItem *, bool) const override {}
    QRect TextRect(QTreeWidgetItem *) const override { return {}; }
    bool IsLabelHit(const QPoint &, QTreeWidgetItem **) const override { return false; }
    QTreeWidgetItem *DropHighlightItem() const override { return nullptr; }
    void ArmRename(QTreeWidgetItem *) override {}
    void CancelRename() override {}
    void OnTreeClick(QMouseEvent *, bool) override {}
    void OnTreeDoubleClick(QMouseEvent *) override {}
    bool OnTreeKey(QKeyEvent *) override { return false; }
    void OnBeginDrag() override {}
    void OnHover(const QPoint &) override {}
};

// The room the pane draws a count in: the column less the scroll bar and 7.
int CountRoom(const CCodeTreeHeader &header)
{
    const int scrollBar = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return header.ColumnWidth(CCodeTreeHeader::COUNT_COLUMN) - scrollBar - 7;
}
} // namespace

// Counts of six and seven digits show whole: the count column grows for the
// largest, the name column gives the room, and it never shrinks below its
// usual width.
TEST(TreeCountColumn, FitsTheLargestCount)
{
    QWidget pane;
    pane.resize(300, 200);
    auto *header = new CCodeTreeHeader(&pane);
    NoPane rows;
    auto *tree = new CObjectTreeCtrl(&rows, false, &pane);
    const int usual = header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN);
    header->SetNameColumnWidth(200);
    const int total = header->ColumnWidth(CCodeTreeHeader::NAME_COLUMN) + usual;

    auto *top = new QTreeWidgetItem(tree);
    top->setData(0, CObjectTreeCtrl::COUNT_ROLE, 12);
    QApplication::processEvents();
    EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN), usual);

    for (int count : {200000, 1234567}) {
        SCOPED_TRACE(count);
        auto *child = new QTreeWidgetItem(top);
        child->setData(0, CObjectTreeCtrl::COUNT_ROLE, count);
        QApplication::processEvents();
        EXPECT_EQ(tree->LargestCount(), count);
        EXPECT_GE(CountRoom(*header), tree->fontMetrics().horizontalAdvance(QString::number(count)));
        EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::NAME_COLUMN) +
                      header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN),
                  total);
    }
    // The counts go: the column is back at its usual width.
    tree->clear();
    QApplication::processEvents();
    EXPECT_EQ(header->ColumnWidth(CCodeTreeHeader::COUNT_COLUMN), usual);
}
