/*
 * Checks the splitter window's arithmetic, its pane bookkeeping and its mouse dragging on an
 * arrangement of nested splitters that is never shown on screen. Sizes are set as an ideal and a
 * minimum per row or column, take effect at RecalcLayout, and are read back through small helpers.
 * A fake frame supplies the document that new views attach to, and synthetic mouse events sent
 * straight to a splitter move its bars. The expected numbers all follow from a frame of 1000 x
 * 700, a border of 2 and a gap of 6.
 */
#include "data/tal_doc.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/view_frame.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace
{

// Being both a widget and a document view, it can fill a pane and also receive the frame's
// document. It has no Q_OBJECT, so the tests get back to it with dynamic_cast.
class TestView : public QWidget, public CDocumentView
{
};

QWidget *CreateTestView()
{
    return new TestView();
}

const CViewClass TEST_VIEW{"TestView", &CreateTestView};

// The least a frame offers a splitter: its document.
class FakeFrame : public QWidget, public CViewFrame
{
public:
    // Not owned. Null stands for a frame without a document, which makes attaching a view a fatal
    // error.
    CTalDoc *document = nullptr;
    CTalDoc *GetFrameDocument() const override { return document; }
    QWidget *GetPaneWindow(int, const char *) override { return nullptr; }
    bool IsSinglePane() const override { return false; }
    const QList<QPixmap> *GetCaptionImages() const override { return nullptr; }
    QWidget *GetBrowserEditor() const override { return nullptr; }
    QWidget *GetActiveView() const override { return nullptr; }
    void SetActiveView(QWidget *) override {}
    void OnMaximizePane(int, QWidget *) override {}
    void OnClosePane(int, QWidget *) override {}
    QFont GetGuiFont() const override { return QFont(); }
};

int g_fatalErrors = 0;
void CountFatalError(QWidget *)
{
    ++g_fatalErrors;
}

void Mouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // A Qt mouse event names the button that caused it, which is none for a move, apart from the
    // buttons held down after it. A drag therefore passes LeftButton as held for press and move,
    // and NoButton for the release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    // Delivered synchronously: the splitter has handled the event on return, so sizes can be
    // checked at once.
    QApplication::sendEvent(target, &event);
}

int ColumnWidth(const CSplitterWndEx &splitter, int col)
{
    int current = 0, minimum = 0;
    splitter.GetColumnInfo(col, current, minimum);
    return current;
}

int RowHeight(const CSplitterWndEx &splitter, int row)
{
    int current = 0, minimum = 0;
    splitter.GetRowInfo(row, current, minimum);
    return current;
}

// The main window's four-view arrangement: an outer splitter of two columns,
// each holding a splitter of two rows.
struct FourViews {
    // The order of the members matters. They are destroyed in reverse, so the nested splitters go
    // before the outer one and the frame goes last; a Qt parent deletes the children it still has,
    // which must not happen to objects that are members here.
    FakeFrame frame;
    CTalDoc doc;
    CSplitterWndEx outer;
    CSplitterWndEx left;
    CSplitterWndEx right;

    FourViews()
    {
        // Set before any view is created, since CreateView looks up the frame's document to attach
        // the view.
        frame.document = &doc;
        frame.resize(1000, 700);
        EXPECT_TRUE(outer.CreateStatic(&frame, 1, 2));
        outer.setGeometry(frame.rect());
        EXPECT_TRUE(left.CreateStatic(&outer, 2, 1, 0, 0));
        EXPECT_TRUE(right.CreateStatic(&outer, 2, 1, 0, 1));
        outer.SetColumnInfo(0, 300, 0);
        left.SetRowInfo(0, 250, 0);
        right.SetRowInfo(0, 400, 0);
        for (CSplitterWndEx *s : {&left, &right}) {
            EXPECT_TRUE(s->CreateView(0, 0, TEST_VIEW, QSize()));
            EXPECT_TRUE(s->CreateView(1, 0, TEST_VIEW, QSize()));
        }
        // The outer splitter goes first because it gives the nested ones their size, 700 - 2 * 2 =
        // 696 high, which they then share out between their rows.
        outer.RecalcLayout();
        left.RecalcLayout();
        right.RecalcLayout();
    }
};

TEST(SplitterWndEx, LayoutRoundTripAndPanePlaces)
{
    FourViews f;
    // The left column and the top rows keep what was set; the last ones take the rest.
    EXPECT_EQ(ColumnWidth(f.outer, 0), 300);
    // 1000 - 4 - 300 - 6 = 690.
    EXPECT_EQ(ColumnWidth(f.outer, 1),
              1000 - 2 * CSplitterWndEx::BORDER - 300 - CSplitterWndEx::SPLITTER_GAP);
    EXPECT_EQ(RowHeight(f.left, 0), 250);
    EXPECT_EQ(RowHeight(f.right, 0), 400);
    EXPECT_EQ(f.left.geometry(), QRect(2, 2, 300, 696));
    EXPECT_EQ(f.right.geometry().left(), 2 + 300 + 6);
    EXPECT_EQ(f.left.GetPane(1, 0)->geometry().top(), 2 + 250 + 6);

    // Sizes read back and set again give the same arrangement.
    f.outer.SetColumnInfo(0, ColumnWidth(f.outer, 0), 0);
    f.right.SetRowInfo(0, RowHeight(f.right, 0), 0);
    f.outer.RecalcLayout();
    f.right.RecalcLayout();
    EXPECT_EQ(ColumnWidth(f.outer, 0), 300);
    EXPECT_EQ(RowHeight(f.right, 0), 400);

    // A row whose ideal size is below its minimum is not shown.
    f.left.SetRowInfo(0, 3, 10);
    // The ideal 3 is below the minimum 10, so the row collapses to height 0 instead of being
    // raised to 10.
    f.left.RecalcLayout();
    EXPECT_EQ(RowHeight(f.left, 0), 0);
    // Asked relative to the splitter, because isVisible would be false for every pane of a window
    // that was never shown.
    EXPECT_FALSE(f.left.GetPane(0, 0)->isVisibleTo(&f.left));
}

TEST(SplitterWndEx, DeletingRowsAndColumnsDownToEmpty)
{
    FourViews f;
    QPointer<QWidget> top = f.left.GetPane(0, 0);
    QPointer<QWidget> bottom = f.left.GetPane(1, 0);
    f.left.DeleteRow(0);
    // The view is deleted within DeleteRow itself; no events are processed in between.
    EXPECT_TRUE(top.isNull());
    EXPECT_EQ(f.left.GetRowCount(), 1);
    EXPECT_EQ(f.left.GetPane(0, 0), bottom.data()); // the bottom view moved up
    f.left.DeleteRow(0);
    // Taking away the last row also drops the column count to 0, so an empty splitter has neither.
    EXPECT_EQ(f.left.GetRowCount(), 0);
    EXPECT_EQ(f.left.GetColumnCount(), 0);
    EXPECT_TRUE(bottom.isNull());

    CSplitterWndEx single;
    ASSERT_TRUE(single.CreateStatic(nullptr, 1, 1));
    EXPECT_FALSE(single.IsDynamicSplit());
    single.DeleteColumn(0);
    EXPECT_EQ(single.GetRowCount(), 0);
    EXPECT_EQ(single.GetColumnCount(), 0);
    EXPECT_TRUE(single.IsDynamicSplit());
    EXPECT_EQ(single.GetPane(0, 0), nullptr);
}

TEST(SplitterWndEx, SplitRowRecreatesTheSecondRowAndKeepsTheFirstVisible)
{
    FourViews f;
    f.right.DeleteRow(1);
    ASSERT_EQ(f.right.GetRowCount(), 1);
    EXPECT_TRUE(f.right.SplitRow(320));
    EXPECT_EQ(f.right.GetRowCount(), 2);
    // No CreateView call was made for this pane: SplitRow fills the new row itself.
    ASSERT_NE(f.right.GetPane(1, 0), nullptr);
    EXPECT_EQ(RowHeight(f.right, 0), 320);
    EXPECT_FALSE(f.right.SplitRow(100)); // already holds its two rows

    f.right.DeleteRow(1);
    // A position above the top edge is raised to 5. The minimum becomes 5 as well, so the first
    // row is not below its minimum and stays visible.
    EXPECT_TRUE(f.right.SplitRow(-40));
    int current = 0, minimum = 0;
    f.right.GetRowInfo(0, current, minimum);
    EXPECT_EQ(current, 5);
    EXPECT_EQ(minimum, 5);
}

TEST(SplitterWndEx, ViewsAttachToTheFramesDocumentOrReportAFatalError)
{
    // The handler is static and so shared by all splitters; the previous one is put back at the
    // end.
    auto previous = CSplitterWndEx::SetFatalErrorHandler(&CountFatalError);
    g_fatalErrors = 0;
    FakeFrame frame;
    CTalDoc doc;
    frame.document = &doc;
    CSplitterWndEx splitter;
    ASSERT_TRUE(splitter.CreateStatic(&frame, 1, 2));
    ASSERT_TRUE(splitter.CreateView(0, 0, TEST_VIEW, QSize(200, 100)));
    EXPECT_EQ(dynamic_cast<TestView *>(splitter.GetPane(0, 0))->GetDocument(), &doc);
    EXPECT_FALSE(splitter.CreateView(0, 0, TEST_VIEW, QSize())); // cell taken

    frame.document = nullptr;
    EXPECT_TRUE(splitter.CreateView(0, 1, TEST_VIEW, QSize())); // still created
    // Exactly one report: the refused call for the taken cell above did not count as fatal.
    EXPECT_EQ(g_fatalErrors, 1);
    EXPECT_EQ(dynamic_cast<TestView *>(splitter.GetPane(0, 1))->GetDocument(), nullptr);
    CSplitterWndEx::SetFatalErrorHandler(previous);
}

TEST(SplitterWndEx, DraggedBarsStopShortOfTheParentsEdges)
{
    FourViews f;
    // The column bar of the outer splitter lies at x 302 to 307.
    const int barX = 2 + 300 + 2;
    Mouse(&f.outer, QEvent::MouseButtonPress, QPoint(barX, 300), Qt::LeftButton);
    Mouse(&f.outer, QEvent::MouseMove, QPoint(barX + 100, 300), Qt::LeftButton);
    // The pointer is at 404; less the border of 2 and the grip offset of 2 this gives 400.
    EXPECT_EQ(ColumnWidth(f.outer, 0), 400);
    // Within 200 units of the frame's right or left edge the bar stays put.
    Mouse(&f.outer, QEvent::MouseMove, QPoint(850, 300), Qt::LeftButton);
    // At 850 only 150 units remain to the right edge. The move is ignored, not cut back to the
    // limit, which would have given a width near 800.
    EXPECT_EQ(ColumnWidth(f.outer, 0), 400);
    Mouse(&f.outer, QEvent::MouseMove, QPoint(150, 300), Qt::LeftButton);
    EXPECT_EQ(ColumnWidth(f.outer, 0), 400);
    Mouse(&f.outer, QEvent::MouseMove, QPoint(700, 300), Qt::LeftButton);
    // Refused moves do not end the drag: at 700, with 300 units left, the bar follows again, to
    // 696.
    EXPECT_EQ(ColumnWidth(f.outer, 0), 700 - 2 - 2);
    Mouse(&f.outer, QEvent::MouseButtonRelease, QPoint(700, 300), Qt::NoButton);

    // A nested splitter's bar stops 100 units short of the outer splitter's top and bottom.
    const int barY = 2 + 250 + 2;
    // Positions are now in the left splitter's coordinates, which start 2 units below the outer
    // one's top. A pointer at 454 gives 454 - 2 - 2 = 450. Then 650 is 652 in the outer splitter,
    // past 700 - 100 = 600, and 60 is 62, less than 100, so both moves are ignored.
    Mouse(&f.left, QEvent::MouseButtonPress, QPoint(50, barY), Qt::LeftButton);
    Mouse(&f.left, QEvent::MouseMove, QPoint(50, barY + 200), Qt::LeftButton);
    EXPECT_EQ(RowHeight(f.left, 0), 450);
    Mouse(&f.left, QEvent::MouseMove, QPoint(50, 650), Qt::LeftButton);
    EXPECT_EQ(RowHeight(f.left, 0), 450);
    Mouse(&f.left, QEvent::MouseMove, QPoint(50, 60), Qt::LeftButton);
    EXPECT_EQ(RowHeight(f.left, 0), 450);
    Mouse(&f.left, QEvent::MouseButtonRelease, QPoint(50, 60), Qt::NoButton);
}

} // namespace
