/*
 * Builds main frames from stored profile values and checks which views stand where, which pane
 * each view holds and how the splitters behave. Layouts() is the table of expected arrangements,
 * keyed by view set, and the tests compare it with CurrentViewColumns() after start-up, toggling,
 * closing, maximising and restoring. The profile must be written before MakeFrame(), because the
 * frame takes its layout from it when it starts. ExpectPanesPlaced() then checks the widgets
 * themselves, and g_treeLeft decides which pane belongs in which view.
 */
#include "frame_fixture.h"

#include "panes/base_view.h"
#include "panes/pane_wnd.h"
#include "ui/flat_icon_button.h"
#include "ui/splitter_wnd_ex.h"

#include <QMap>
#include <QMouseEvent>
#include <QTest>

namespace
{

// Each value is one bit, so a view set is a sum: B is 2, W is 4, K is 8 and G is 16, which makes
// 30 the set of all four and 18 the set of B and G.
constexpr int B = VIEW_BIT_BLAU;
constexpr int W = VIEW_BIT_WHITE;
constexpr int K = VIEW_BIT_BLACK;
constexpr int G = VIEW_BIT_GREEN;

using Columns = QList<QList<int>>;

// The arrangement of every view set: left column, right column, top to bottom.
const QMap<int, Columns> &Layouts()
{
    // B and G belong to the left column, W and K to the right, with B and W on top. When one side
    // is empty, the two views of the other stand side by side: 18 is {{B}, {G}}, not {{B, G}}. So
    // one column means one lone view, which the toggle test relies on.
    static const QMap<int, Columns> layouts{
        {2, {{B}}},          {4, {{W}}},          {8, {{K}}},
        {16, {{G}}},         {6, {{B}, {W}}},     {10, {{B}, {K}}},
        {12, {{W}, {K}}},    {18, {{B}, {G}}},    {20, {{G}, {W}}},
        {24, {{G}, {K}}},    {14, {{B}, {W, K}}}, {22, {{B, G}, {W}}},
        {26, {{B, G}, {K}}}, {28, {{G}, {W, K}}}, {30, {{B, G}, {W, K}}},
    };
    return layouts;
}

// Which pane each view bit must show with the trees on the left.
CPaneWnd *ExpectedPane(CMainFrame &frame, int bit)
{
    // The side is read at each call, so the frame must exist first: making it sets g_treeLeft from
    // the profile. With the trees on the right, B and W trade the document tree and the browser,
    // and G and K trade the code tree and the segments.
    const bool left = g_treeLeft;
    switch (bit) {
    case W:
        return frame.GetPane(left ? IDC_BROWSER_PANE : IDC_DOCUMENT_TREE_PANE);
    case B:
        return frame.GetPane(left ? IDC_DOCUMENT_TREE_PANE : IDC_BROWSER_PANE);
    case K:
        return frame.GetPane(left ? IDC_SEGMENTS_PANE : IDC_CODE_TREE_PANE);
    default:
        return frame.GetPane(left ? IDC_CODE_TREE_PANE : IDC_SEGMENTS_PANE);
    }
}

// Every shown view hosts its pane, visibly; the panes of hidden views are
// hidden but alive.
void ExpectPanesPlaced(CMainFrame &frame)
{
    for (int bit : {B, W, K, G}) {
        CPaneWnd *pane = ExpectedPane(frame, bit);
        ASSERT_NE(pane, nullptr);
        QWidget *view = frame.FindView(bit);
        if (frame.GetViewState() & bit) {
            ASSERT_NE(view, nullptr) << bit;
            EXPECT_EQ(pane->parentWidget(), view) << bit;
            // isVisibleTo() asks whether the pane would show if its view did, so the answer does
            // not hang on the window being on screen.
            EXPECT_TRUE(pane->isVisibleTo(view)) << bit;
        } else {
            EXPECT_EQ(view, nullptr) << bit;
            EXPECT_FALSE(pane->isVisible()) << bit;
        }
    }
}

// Sends one event straight to the widget and returns after it is handled, so sizes can be read at
// once. A move names no button of its own; `buttons` holds the pressed ones and must be
// Qt::LeftButton throughout a drag.
void Mouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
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

} // namespace

// Starts one frame for each of the fifteen stored sets. MakeFrame() destroys the frame of the
// round before, so a reference to it must not be kept.
TEST_F(FrameTest, EveryStoredViewSetBuildsItsArrangement)
{
    for (auto it = Layouts().begin(); it != Layouts().end(); ++it) {
        SCOPED_TRACE(it.key());
        profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"), it.key());
        CMainFrame &f = MakeFrame();
        EXPECT_EQ(f.GetViewState(), it.key());
        EXPECT_EQ(f.CurrentViewColumns(), it.value());
        ExpectPanesPlaced(f);
    }
}

TEST_F(FrameTest, InvalidStoredViewSetFallsBackToAllViews)
{
    // None of these is a valid set: 0 shows nothing, 7 contains the bit 1 that no view has, 32
    // lies above the view bits, and -2 has all four view bits set along with many others.
    for (int stored : {0, 7, 32, -2}) {
        SCOPED_TRACE(stored);
        profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"), stored);
        CMainFrame &f = MakeFrame();
        EXPECT_EQ(f.GetViewState(), 30);
        EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(30));
        // The corrected set is also written back to the profile; the default of 0 makes a missing
        // entry fail.
        EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"), 0), 30);
    }
}

// Every view of every set toggled once: the result is the arrangement of the
// new set, whichever way the splitters were changed, and the panes follow.
TEST_F(FrameTest, EveryToggleFromEverySetReachesTheNewArrangement)
{
    for (auto it = Layouts().begin(); it != Layouts().end(); ++it) {
        for (int bit : {B, W, K, G}) {
            SCOPED_TRACE(QStringLiteral("set %1 toggle %2").arg(it.key()).arg(bit).toStdString());
            profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"), it.key());
            profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ButtonState"), 1);
            CMainFrame &f = MakeFrame();
            switch (bit) {
            case B:
                f.ToggleBlauView(true, true);
                break;
            case W:
                f.ToggleWhiteView(true, true);
                break;
            case K:
                f.ToggleBlackView(true, true);
                break;
            default:
                f.ToggleGreenView(true, true);
                break;
            }
            // Toggling flips one bit: set 14 without K is 14 ^ 8 = 6, and set 14 with G is 14 ^ 16
            // = 30. The result is 0 only where a lone view is toggled by its own bit.
            const int expected = it.key() ^ bit;
            if (expected == 0) {
                // The last view stays.
                EXPECT_EQ(f.GetViewState(), it.key());
                EXPECT_EQ(f.CurrentViewColumns(), it.value());
                continue;
            }
            EXPECT_EQ(f.GetViewState(), expected);
            EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(expected));
            ExpectPanesPlaced(f);
            const bool single = Layouts().value(expected).size() == 1;
            EXPECT_EQ(f.GetButtonState(), single ? 0 : 1);
            if (single) {
                // Going down to one view records the set it came from, for a later restore: 6
                // without W leaves 2 and remembers 6.
                EXPECT_EQ(f.GetOldViewState(), it.key());
            }
            // The views show the state's buttons: no close button on a lone view.
            for (int shown : {B, W, K, G}) {
                if (auto *view = qobject_cast<CBaseView *>(f.FindView(shown))) {
                    EXPECT_EQ(view->CloseButton()->isEnabled(), !single);
                }
            }
        }
    }
}

// The set goes 30, 26, 18, 2 as W, K and G close. What comes back is the set just before the lone
// view, 18, and not the full 30.
TEST_F(FrameTest, ClosingViewsDownToOneAndRestoringBringsBackTheLastSet)
{
    CMainFrame &f = MakeFrame();
    f.OnClosePane(PANE_WHITE_VIEW, f.FindView(W));
    f.OnClosePane(PANE_BLACK_VIEW, f.FindView(K));
    f.OnClosePane(PANE_GREEN_VIEW, f.FindView(G));
    EXPECT_EQ(f.GetViewState(), B);
    EXPECT_EQ(f.GetButtonState(), 0);
    EXPECT_EQ(f.GetOldViewState(), 18);

    // On a lone view the maximise request works the other way and restores the remembered set.
    f.OnMaximizePane(PANE_BLAU_VIEW, f.FindView(B));
    EXPECT_EQ(f.GetViewState(), 18);
    EXPECT_EQ(f.GetButtonState(), 1);
    EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(18));

    // A close request without its view does nothing.
    f.OnClosePane(PANE_BLAU_VIEW, nullptr);
    EXPECT_EQ(f.GetViewState(), 18);
}

// The three splitter sizes differ from one another, so two that were swapped on the way back would
// be noticed.
TEST_F(FrameTest, MaximiseAndRestoreGiveBackTheSetAndTheSplitterPositions)
{
    for (int viewId : {PANE_WHITE_VIEW, PANE_BLAU_VIEW, PANE_BLACK_VIEW, PANE_GREEN_VIEW}) {
        SCOPED_TRACE(viewId);
        CMainFrame &f = MakeFrame();
        f.SetSplitterSizes(300, 210, 260);
        const int bit = viewId == PANE_WHITE_VIEW   ? W
                        : viewId == PANE_BLAU_VIEW  ? B
                        : viewId == PANE_BLACK_VIEW ? K
                                                    : G;
        f.OnMaximizePane(viewId, f.FindView(bit));
        EXPECT_EQ(f.GetViewState(), bit);
        EXPECT_EQ(f.GetButtonState(), 0);
        EXPECT_EQ(f.GetOldViewState(), 30);
        auto *lone = qobject_cast<CBaseView *>(f.FindView(bit));
        ASSERT_NE(lone, nullptr);
        EXPECT_FALSE(lone->CloseButton()->isEnabled());

        f.OnMaximizePane(viewId, lone);
        EXPECT_EQ(f.GetViewState(), 30);
        EXPECT_EQ(f.GetButtonState(), 1);
        EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(30));
        f.SaveSplitterSizes();
        int s1 = 0, s2 = 0, s3 = 0;
        f.GetSplitterSizes(s1, s2, s3);
        EXPECT_EQ(s1, 300);
        EXPECT_EQ(s2, 210);
        EXPECT_EQ(s3, 260);
        ExpectPanesPlaced(f);
    }
}

// With the trees on the right the W view holds the document tree, so the tree's command and the W
// view's close button both lead from 30 to 30 - 4 = 26.
TEST_F(FrameTest, ViewCommandsNameThePaneWhateverSideTheTreesStandOn)
{
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("TreeLeft"), 0);
    CMainFrame &f = MakeFrame();
    ASSERT_FALSE(g_treeLeft);
    EXPECT_EQ(f.GetPaneWindow(PANE_WHITE_VIEW), f.GetPane(IDC_DOCUMENT_TREE_PANE));
    // With an id of 0 the view is found by its class name; a name or id that belongs to no view
    // gives null.
    EXPECT_EQ(f.GetPaneWindow(0, "CGreenView"), f.GetPane(IDC_SEGMENTS_PANE));
    EXPECT_EQ(f.GetPaneWindow(0, "CView"), nullptr);
    EXPECT_EQ(f.GetPaneWindow(0x8005), nullptr);

    // The document tree command toggles the view that shows it.
    f.OnViewCommand(ID_VIEW_DOCUMENT_TREE);
    EXPECT_EQ(f.GetViewState(), 30 & ~W);
    EXPECT_FALSE(f.IsViewCommandChecked(ID_VIEW_DOCUMENT_TREE));
    f.OnViewCommand(ID_VIEW_DOCUMENT_TREE);
    EXPECT_EQ(f.GetViewState(), 30);
    ExpectPanesPlaced(f);
    // Its close button names the view by its own id: the same view.
    f.OnClosePane(PANE_WHITE_VIEW, f.FindView(W));
    EXPECT_EQ(f.GetViewState(), 30 & ~W);
    EXPECT_EQ(f.GetPane(IDC_DOCUMENT_TREE_PANE)->isVisible(), false);
}

TEST_F(FrameTest, TreesOnTheRightKeepTheirWidthAndTheBrowserTheWideSide)
{
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("TreeLeft"), 0);
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("Splitter 1"), 300);
    CMainFrame &f = MakeFrame();
    ASSERT_FALSE(g_treeLeft);
    QWidget *browser = f.GetPane(IDC_BROWSER_PANE);
    QWidget *trees = f.GetPane(IDC_DOCUMENT_TREE_PANE);
    ASSERT_TRUE(browser->isVisible());
    ASSERT_TRUE(trees->isVisible());
    // The window is 1000 wide, which leaves the browser about 700 beside trees of 300, just over
    // twice as much.
    EXPECT_GT(browser->width(), 2 * trees->width());
    // The view's width may differ by a few pixels from the stored column width, hence the
    // tolerance of 8; the saved value at the end must be 300 exactly.
    EXPECT_LT(qAbs(trees->parentWidget()->width() - 300), 8) << trees->parentWidget()->width();
    // A wider window widens the browser; the trees keep their width.
    const int before = trees->parentWidget()->width();
    f.resize(f.width() + 200, f.height());
    QApplication::processEvents();
    EXPECT_EQ(trees->parentWidget()->width(), before);
    f.SaveSplitterSizes();
    int s1 = 0, s2 = 0, s3 = 0;
    f.GetSplitterSizes(s1, s2, s3);
    EXPECT_EQ(s1, 300);
}

// The frame starts with the browser's view alone. The command must leave the set as it is and also
// keep the same view object, which the pointer comparison checks.
TEST_F(FrameTest, TheLastViewCannotBeHiddenByItsCommand)
{
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"), W);
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ButtonState"), 0);
    CMainFrame &f = MakeFrame();
    QWidget *view = f.FindView(W);
    f.OnViewCommand(ID_VIEW_BROWSER);
    EXPECT_EQ(f.GetViewState(), W);
    EXPECT_EQ(f.FindView(W), view);
    EXPECT_TRUE(f.IsViewCommandChecked(ID_VIEW_BROWSER));
    EXPECT_FALSE(f.IsViewCommandChecked(ID_VIEW_SEGMENTS));
}

// The green view goes and returns, 30 to 14 to 30, then the blau view, 30 to 28 to 30. In the
// second round G has the column to itself for a while and must move down again.
TEST_F(FrameTest, ColumnThatGainsAViewKeepsTheSavedHeightOfItsTopRow)
{
    CMainFrame &f = MakeFrame();
    f.SetSplitterSizes(320, 200, 240);
    f.ToggleGreenView(true, true); // left column keeps one row
    f.ToggleGreenView(true, true); // and is split again at the saved height
    EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(30));
    f.SaveSplitterSizes();
    int s1 = 0, s2 = 0, s3 = 0;
    f.GetSplitterSizes(s1, s2, s3);
    EXPECT_EQ(s3, 240);
    EXPECT_EQ(s2, 200);
    EXPECT_EQ(s1, 320);

    // A new top view over the view that stayed: the old one becomes the bottom.
    f.ToggleBlauView(true, true);
    f.ToggleBlauView(true, true);
    EXPECT_EQ(f.CurrentViewColumns(), Layouts().value(30));
    ExpectPanesPlaced(f);
}

// Works through clicks on the caption buttons. The set runs 30, 22, 4 and back to 22, so the
// restore returns to the set that the close left.
TEST_F(FrameTest, CaptionButtonsOfTheViewsReachTheFrame)
{
    CMainFrame &f = MakeFrame();
    auto *black = qobject_cast<CBaseView *>(f.FindView(K));
    ASSERT_NE(black, nullptr);
    QTest::mouseClick(black->CloseButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.GetViewState(), 30 & ~K);

    auto *white = qobject_cast<CBaseView *>(f.FindView(W));
    ASSERT_NE(white, nullptr);
    QTest::mouseClick(white->MaximizeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.GetViewState(), W);
    // Maximising rebuilt the views, so the pointer is fetched again before the second click.
    white = qobject_cast<CBaseView *>(f.FindView(W));
    ASSERT_NE(white, nullptr);
    QTest::mouseClick(white->MaximizeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.GetViewState(), 30 & ~K);
}

TEST_F(FrameTest, SplitBarsOfTheWindowStopShortOfItsEdges)
{
    CMainFrame &f = MakeFrame();
    CSplitterWndEx *outer = f.OuterSplitter();
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->GetColumnCount(), 2);
    const int width = outer->parentWidget()->width();
    ASSERT_GE(width, 900);
    // The limits count from the window's edges while the events use splitter coordinates;
    // subtracting this offset turns one into the other.
    const QPoint origin = outer->mapTo(outer->parentWidget(), QPoint(0, 0));
    const int y = outer->height() / 2;

    // The column bar: grabbed at its middle, 2 units right of the column's end.
    const int before = ColumnWidth(*outer, 0);
    Mouse(outer, QEvent::MouseButtonPress, QPoint(2 + before + 2, y), Qt::LeftButton);
    // 150 units from the window's right edge: the bar stays where it was.
    Mouse(outer, QEvent::MouseMove, QPoint(width - 150 - origin.x(), y), Qt::LeftButton);
    EXPECT_EQ(ColumnWidth(*outer, 0), before);
    Mouse(outer, QEvent::MouseMove, QPoint(150 - origin.x(), y), Qt::LeftButton);
    EXPECT_EQ(ColumnWidth(*outer, 0), before);
    // 250 units from it the bar follows.
    Mouse(outer, QEvent::MouseMove, QPoint(width - 250 - origin.x(), y), Qt::LeftButton);
    // The pointer holds the bar 4 units past the column's width, so that much comes off. With a
    // width of 1000 and an origin of 0, the pointer at 750 gives a column of 746.
    EXPECT_EQ(ColumnWidth(*outer, 0), width - 250 - origin.x() - 4);
    Mouse(outer, QEvent::MouseButtonRelease, QPoint(width - 250 - origin.x(), y), Qt::NoButton);

    // A column's splitter keeps its bar 100 units from the top and bottom.
    auto *right = qobject_cast<CSplitterWndEx *>(outer->GetPane(0, 1));
    ASSERT_NE(right, nullptr);
    // This is the outer splitter's height, so the inner splitter's offset comes off each y. With a
    // height of 600 and an offset of 2, 150 units from the bottom is y 448, and the row becomes
    // 444 high.
    const int height = outer->height();
    const int top = RowHeight(*right, 0);
    const QPoint inOuter = right->mapTo(outer, QPoint(0, 0));
    Mouse(right, QEvent::MouseButtonPress, QPoint(50, 2 + top + 2), Qt::LeftButton);
    Mouse(right, QEvent::MouseMove, QPoint(50, height - 50 - inOuter.y()), Qt::LeftButton);
    EXPECT_EQ(RowHeight(*right, 0), top);
    Mouse(right, QEvent::MouseMove, QPoint(50, height - 150 - inOuter.y()), Qt::LeftButton);
    EXPECT_EQ(RowHeight(*right, 0), height - 150 - inOuter.y() - 4);
    Mouse(right, QEvent::MouseButtonRelease, QPoint(50, 300), Qt::NoButton);
}

TEST_F(FrameTest, TheActiveViewStaysActiveThroughRestoreAndClose)
{
    CMainFrame &f = MakeFrame();
    // Looks the view up on each call, because a rebuild may have replaced it, then waits up to a
    // minute while qWaitFor() keeps the event loop running. The frame's record and the view's own
    // flag must agree.
    auto expectActive = [&f](int bit) {
        auto *view = qobject_cast<CBaseView *>(f.FindView(bit));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.GetActiveView() == view && view->IsActive(); },
                                    60000));
    };
    f.SetActiveView(f.FindView(G));
    expectActive(G);

    // Maximise and restore rebuild the views round the active one.
    f.OnMaximizePane(PANE_GREEN_VIEW, f.FindView(G));
    expectActive(G);
    f.OnMaximizePane(PANE_GREEN_VIEW, f.FindView(G));
    ASSERT_EQ(f.GetViewState(), 30);
    expectActive(G);

    // Another view closes: the active one stays.
    f.OnClosePane(PANE_BLAU_VIEW, f.FindView(B));
    expectActive(G);
    // A click on a close button activates its view before it goes; the view
    // that was active before the click is active afterwards.
    auto *white = qobject_cast<CBaseView *>(f.FindView(W));
    ASSERT_NE(white, nullptr);
    QTest::mouseClick(white->CloseButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(f.GetViewState(), G | K);
    expectActive(G);

    // The active view itself closes: the keys go where they change nothing
    // (here the retrieved segments, the browser being closed), and that view
    // is the active one.
    f.SetActiveView(f.FindView(K));
    // K is activated first so that it is the view active before G; once G closes it is also the
    // only one left, 24 - 16 = 8.
    f.SetActiveView(f.FindView(G));
    f.OnClosePane(PANE_GREEN_VIEW, f.FindView(G));
    expectActive(K);
}
