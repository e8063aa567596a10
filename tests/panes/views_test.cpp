/*
 * Tests how a view with a caption takes a pane from its frame, lays out caption and buttons around
 * it, and passes commands, drags, dropped files and focus between the two. The fake frame owns
 * recording panes and hands them out by id; a view claims its own in OnInitialUpdate, so a test
 * sets the pane's title, commands and file acceptance before that call. What the view passes on
 * lands in lists kept by the pane or the frame, and the tests read those. The UI string provider
 * and g_treeLeft are global, so small scope objects set them and put them back.
 */
#include "data/drag_object.h"
#include "panes/base_view.h"
#include "panes/pane_wnd.h"
#include "panes/view_shells.h"
#include "platform/ui_strings.h"
#include "ui/flat_icon_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// A pane that records what its view hands it.
class RecordingPane : public CPaneWnd, public CPaneViewClient
{
public:
    // Indexed by button slot; an id of 0 marks a slot without a button.
    QList<int> commands;
    bool acceptsFiles = false;
    // The answer OnDragOver gives back, so a test sees that the view returns the pane's own
    // effect.
    int dragEffect = DROPEFFECT_MOVE;
    QList<QList<unsigned>> dragsOver; // type, id
    QList<QList<unsigned>> drops;
    QStringList droppedFiles;
    // Counts the calls, because droppedFiles keeps its old value when a drop is refused and could
    // not show that.
    int fileDrops = 0;
    QList<int> ran;
    QList<unsigned> scrolls;

    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return false; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int, int) override {}
    int OnDragOver(unsigned type, unsigned id, int, int) override
    {
        // Recorded before answering, so the length of the list tells how many drags got through
        // the view to the pane.
        dragsOver.append({type, id});
        return dragEffect;
    }
    bool OnDrop(unsigned type, unsigned id, int, int) override
    {
        drops.append({type, id});
        return true;
    }
    void OnDragScroll(unsigned code) override { scrolls.append(code); }
    void OnDropFiles(const QStringList &paths, int, int) override
    {
        droppedFiles = paths;
        ++fileDrops;
    }
    void GetPaneCommands(int *ids, int capacity) override
    {
        // Stops at the shorter of the list and the caller's array. Slots past the end of the list
        // are not written and keep what the caller put there.
        for (int i = 0; i < commands.size() && i < capacity; ++i)
            ids[i] = commands[i];
    }
    bool AcceptsDroppedFiles() const override { return acceptsFiles; }
    void OnPaneCommand(int id) override { ran.append(id); }
};

// Stands in for the main frame: it answers from public fields that a test sets, and it lists
// maximise and close requests without acting on them.
class FakeFrame : public QWidget, public CViewFrame
{
public:
    // These are members, not heap objects. A view deleted while still the parent of one would have
    // Qt delete it as a child, so a view must let go of its pane first. When the frame itself
    // ends, the panes go before QWidget deletes the child views.
    RecordingPane panes[4]; // views 0x8001 to 0x8004
    QList<QPixmap> captionImages;
    bool singlePane = false;
    QWidget *editor = nullptr;
    QWidget *active = nullptr;
    QList<QPair<int, QWidget *>> maximized;
    QList<QPair<int, QWidget *>> closed;

    FakeFrame()
    {
        // One image for each caption icon index the views use, 0 to 3.
        for (int i = 0; i < 4; ++i)
            captionImages.append(QPixmap(15, 15));
        resize(800, 600);
    }
    CTalDoc *GetFrameDocument() const override { return nullptr; }
    QWidget *GetPaneWindow(int id, const char *) override
    {
        // The offset from the first id is the index: 0x8002 gives panes[1]. Any id outside the
        // range, such as the 0 of a plain CBaseView, gets no pane.
        return id >= PANE_WHITE_VIEW && id <= PANE_GREEN_VIEW ? &panes[id - PANE_WHITE_VIEW]
                                                              : nullptr;
    }
    bool IsSinglePane() const override { return singlePane; }
    const QList<QPixmap> *GetCaptionImages() const override { return &captionImages; }
    QWidget *GetBrowserEditor() const override { return editor; }
    QWidget *GetActiveView() const override { return active; }
    void SetActiveView(QWidget *view) override
    {
        // Activating a view moves the focus into it, and focus arriving there asks the frame to
        // activate it again. This return ends that circle.
        if (view == active)
            return;
        // The cast gives null for no view and for widgets of other classes, so a null argument to
        // SetActiveView just deactivates the old view.
        if (auto *old = qobject_cast<CBaseView *>(active))
            old->OnActivateView(false);
        // Set between the two notices: a nested call made while the new view is being activated
        // already finds it active and returns above.
        active = view;
        if (auto *now = qobject_cast<CBaseView *>(view))
            now->OnActivateView(true);
    }
    void OnMaximizePane(int id, QWidget *view) override { maximized.append({id, view}); }
    void OnClosePane(int id, QWidget *view) override { closed.append({id, view}); }
    QFont GetGuiFont() const override { return QApplication::font(); }
};

// Shows each UI string as its id, 5735 as "S5735", so a test can tell which string was used.
// String 700 has nothing before its line break, and its button is expected to show the part after
// the break. The destructor removes the provider so that it does not reach later tests.
struct StringsAsNumbers {
    StringsAsNumbers()
    {
        SetUiStringProvider([](int id) {
            return id == 700 ? QStringLiteral("\nRefresh") : QStringLiteral("S%1").arg(id);
        });
    }
    ~StringsAsNumbers() { SetUiStringProvider(nullptr); }
};

// Sets g_treeLeft for one scope. The member initialiser saves the old value before the
// constructor's body overwrites it.
struct ScopedTreeLeft {
    bool saved = g_treeLeft;
    explicit ScopedTreeLeft(bool value) { g_treeLeft = value; }
    ~ScopedTreeLeft() { g_treeLeft = saved; }
};

// The ids belong to the classes and stay put, while icon and title change sides with g_treeLeft:
// white and blue swap icons 2 and 0, black and green swap 3 and 1.
TEST(ViewShells, IdTitleAndIconFollowTreeLeft)
{
    StringsAsNumbers strings;
    const struct {
        bool treeLeft;
        const char *className;
        int id;
        int icon;
        const char *title;
    } cases[] = {
        {true, "CWhiteView", 0x8001, 2, "S57349"},  {true, "CBlauView", 0x8002, 0, "S57347"},
        {true, "CBlackView", 0x8003, 3, "S5735"},   {true, "CGreenView", 0x8004, 1, "S57348"},
        {false, "CWhiteView", 0x8001, 0, "S57347"}, {false, "CBlauView", 0x8002, 2, "S57349"},
        {false, "CBlackView", 0x8003, 1, "S57348"}, {false, "CGreenView", 0x8004, 3, "S5735"},
    };
    for (const auto &c : cases) {
        // Made before the view and alive until the checks are done, so the flag holds whether the
        // view reads it when created or when asked.
        ScopedTreeLeft treeLeft(c.treeLeft);
        const CViewClass *cls = FindViewClass(c.className);
        ASSERT_NE(cls, nullptr) << c.className;
        // Created without a parent, so the unique_ptr is the sole owner.
        std::unique_ptr<QWidget> widget(cls->create());
        auto *view = qobject_cast<CBaseView *>(widget.get());
        ASSERT_NE(view, nullptr);
        EXPECT_STREQ(view->ClassName(), c.className);
        EXPECT_EQ(view->PaneCommandId(), c.id) << c.className << c.treeLeft;
        EXPECT_EQ(view->CaptionIcon(), c.icon) << c.className << c.treeLeft;
        EXPECT_EQ(view->CaptionTitle(), QString::fromLatin1(c.title)) << c.className;
        // OnInitialUpdate has not run, so there is no pane to take a text from.
        EXPECT_TRUE(view->PaneText().isEmpty());
    }
    EXPECT_EQ(FindViewClass("CMainFrame"), nullptr);
}

// Follows one view from its first update through layout, tooltips, a command click and a caption
// change.
TEST(BaseView, FirstUpdateTakesThePaneAndPlacesTheButtons)
{
    StringsAsNumbers strings;
    FakeFrame frame;
    RecordingPane &pane = frame.panes[1];
    pane.setWindowTitle(QStringLiteral("Interview 4"));
    // Buttons are looked up by slot, not by their place among the visible ones: 705 is
    // CommandButton(5) although it is the third button.
    pane.commands = {700, 0, 702, 0, 0, 705};
    auto *view = new CBlauView(&frame);
    // The size comes before the update, because a hidden widget gets no resize event that could
    // lay out the parts later.
    view->setGeometry(0, 0, 400, 300);
    view->OnInitialUpdate();

    EXPECT_EQ(view->Pane(), &pane);
    EXPECT_EQ(pane.parentWidget(), view);
    // The pane fills what the 26 pixel caption leaves: 300 - 26 = 274.
    EXPECT_EQ(pane.geometry(), QRect(0, 26, 400, 274));
    EXPECT_EQ(view->CaptionText(), QStringLiteral("S57347: Interview 4"));
    // Three pixels in from the right edge: 400 - 20 - 3 = 377. The maximise button touches it on
    // the left at 377 - 20 = 357.
    EXPECT_EQ(view->CloseButton()->geometry(), QRect(400 - 20 - 3, 3, 20, 20));
    EXPECT_EQ(view->MaximizeButton()->geometry(), QRect(357, 3, 20, 20));
    EXPECT_TRUE(view->CloseButton()->isEnabled());
    EXPECT_EQ(view->CloseButton()->ToolTipText(), QStringLiteral("S32774"));

    // Three commands, placed right to left from 10 pixels left of the
    // maximise button; the missing ones take no place.
    EXPECT_EQ(view->CommandButton(0)->geometry(), QRect(357 - 10 - 22, 3, 22, 20));
    EXPECT_EQ(view->CommandButton(2)->geometry(), QRect(357 - 10 - 44, 3, 22, 20));
    EXPECT_EQ(view->CommandButton(5)->geometry(), QRect(357 - 10 - 66, 3, 22, 20));
    EXPECT_EQ(view->CommandButton(1), nullptr);
    EXPECT_EQ(view->CommandButton(0)->ToolTipText(), QStringLiteral("Refresh"));
    EXPECT_EQ(view->CommandButton(5)->ToolTipText(), QStringLiteral("S705"));

    // A command runs during the click, with no pass of the event loop before the checks, and the
    // click also makes the view active.
    view->CommandButton(2)->click();
    EXPECT_EQ(pane.ran, QList<int>{702});
    EXPECT_EQ(frame.active, view);

    // The pane's new text reaches the caption.
    pane.setWindowTitle(QStringLiteral("Interview 5"));
    // The caption is refreshed by this call from the pane's side; the view is found from the pane
    // it holds.
    EXPECT_EQ(UpdateViewCaption(&pane), 1);
    EXPECT_EQ(view->PaneText(), QStringLiteral("Interview 5"));
}

// A view without a pane, or without even a frame, must answer its calls and not rely on either.
TEST(BaseView, UnknownPaneOrNoFrameLeavesTheViewEmpty)
{
    FakeFrame frame;
    CBaseView stray(&frame); // pane command id 0: the frame has no pane for it
    stray.OnInitialUpdate();
    EXPECT_EQ(stray.Pane(), nullptr);
    EXPECT_EQ(stray.CommandButton(0), nullptr);
    EXPECT_EQ(stray.OnUpdateCaption(), 1);
    QMimeData data;
    // The drag data is valid, so the refusals below come from the missing pane and not from
    // unreadable bytes.
    CDragObject(8, 3).WriteToMimeData(&data);
    EXPECT_EQ(stray.OnDragOver(&data, QPoint()), DROPEFFECT_NONE);
    EXPECT_FALSE(stray.OnDrop(&data, QPoint()));

    // With no parent there is no frame, so no caption buttons are made; the caption height does
    // not depend on them.
    CWhiteView alone;
    alone.OnInitialUpdate();
    EXPECT_EQ(alone.CloseButton(), nullptr);
    EXPECT_EQ(alone.CaptionHeight(), 26);
}

// Covers the maximise button's two faces, bitmap 129 to maximise and 130 to restore, and the
// deferred requests to the frame.
TEST(BaseView, MaximiseAndCloseFollowTheFramesLayout)
{
    StringsAsNumbers strings;
    FakeFrame frame;
    auto *view = new CBlackView(&frame);
    view->setGeometry(0, 0, 300, 200);
    frame.show(); // hidden windows get their resizes only when shown
    view->OnInitialUpdate();
    EXPECT_EQ(view->MaximizeBitmap(), 129);
    EXPECT_EQ(view->MaximizeButton()->ToolTipText(), QStringLiteral("S32775"));

    // The buttons reach the frame from the event loop, with the view's own id.
    view->MaximizeButton()->click();
    view->CloseButton()->click();
    // Checked before any event is processed, which shows that neither request reaches the frame
    // from inside the click.
    EXPECT_TRUE(frame.maximized.isEmpty());
    QApplication::processEvents();
    ASSERT_EQ(frame.maximized.size(), 1);
    EXPECT_EQ(frame.maximized[0].first, 0x8003);
    EXPECT_EQ(frame.maximized[0].second, view);
    ASSERT_EQ(frame.closed.size(), 1);
    EXPECT_EQ(frame.closed[0].first, 0x8003);

    // In the single-view state the next resize offers the restore action.
    frame.singlePane = true;
    // The width has to change, since Qt sends no resize event for an unchanged size; hence 300 to
    // 320 and back.
    view->resize(320, 200);
    EXPECT_EQ(view->MaximizeBitmap(), 130);
    EXPECT_EQ(view->MaximizeButton()->ToolTipText(), QStringLiteral("S57789"));
    frame.singlePane = false;
    view->resize(300, 200);
    EXPECT_EQ(view->MaximizeBitmap(), 129);

    // A view made while one view is maximised has its close button disabled.
    frame.singlePane = true;
    // Here singlePane is set before the first update, so the restore face is there without a
    // resize.
    auto *other = new CGreenView(&frame);
    other->OnInitialUpdate();
    EXPECT_FALSE(other->CloseButton()->isEnabled());
    EXPECT_EQ(other->MaximizeBitmap(), 130);
}

// Compares pixels of the drawn caption, idle and active, so that the buttons do not interrupt its
// stripes.
TEST(BaseView, CaptionStripesRunOnThroughTheCaptionButtons)
{
    FakeFrame frame;
    auto *view = new CGreenView(&frame);
    view->setGeometry(0, 0, 400, 300);
    view->OnInitialUpdate();
    const QRect close = view->CloseButton()->geometry();
    const QRect maximize = view->MaximizeButton()->geometry();
    for (const bool active : {false, true}) {
        view->OnActivateView(active);
        // grab() renders the widget into an image, so the frame need not be shown.
        const QImage image = view->grab().toImage();
        // The column left of the buttons is plain caption band; the buttons'
        // edge columns (no frame while idle) must carry the same rows.
        const int plain = maximize.left() - 10;
        // The bottom of a QRect is its last row, so rows 3 to 22 are compared. The pane has no
        // commands, which keeps command buttons out of the plain column at 357 - 10 = 347.
        for (int y = close.top(); y <= close.bottom(); ++y) {
            EXPECT_EQ(image.pixel(close.left() + 1, y), image.pixel(plain, y))
                << "active " << active << " row " << y;
            EXPECT_EQ(image.pixel(maximize.left() + 1, y), image.pixel(plain, y))
                << "active " << active << " row " << y;
        }
        if (active)
            EXPECT_EQ(image.pixel(plain, 1), qRgb(210, 228, 239));
    }
}

TEST(BaseView, NarrowCaptionsDropTheTextThenTheIcon)
{
    FakeFrame frame;
    auto *view = new CWhiteView(&frame);
    // Set before the update, as each command button adds 22 pixels to the reserved width.
    frame.panes[0].commands = {700, 701};
    view->OnInitialUpdate();
    // Reserved: 10 + 2 x 22 + 40 + 2 x 15 = 124 pixels.
    const CBaseView::CaptionGeometry wide = view->ComputeCaptionGeometry(300, 100);
    EXPECT_EQ(wide.reserved, 124);
    EXPECT_TRUE(wide.showText);
    EXPECT_TRUE(wide.showIcon);
    EXPECT_EQ(wide.textRect.left(), 30);
    EXPECT_EQ(wide.iconPos, QPoint(7, 5));
    // 124 + 100 = 224 lies between the two widths tried: at 300 the text shows, at 200 it goes and
    // the icon stays. At 124 nothing is left beyond the reserved width, and the icon goes too.
    const CBaseView::CaptionGeometry narrow = view->ComputeCaptionGeometry(200, 100);
    EXPECT_FALSE(narrow.showText);
    EXPECT_TRUE(narrow.showIcon);
    EXPECT_FALSE(view->ComputeCaptionGeometry(124, 0).showIcon);

    frame.panes[0].commands.clear();
    view->OnInitialUpdate(); // no buttons but the two: 10 + 40 = 50 reserved before the icon
    EXPECT_FALSE(view->ComputeCaptionGeometry(23, 0).showIcon);
}

// Covers three kinds of drag: an object, bytes that cannot be read, and plain text.
TEST(BaseView, DragsAndDropsReachThePane)
{
    FakeFrame frame;
    RecordingPane &pane = frame.panes[2];
    auto *view = new CBlackView(&frame);
    view->OnInitialUpdate();

    QMimeData object;
    CDragObject(8, 42).WriteToMimeData(&object);
    EXPECT_EQ(view->OnDragOver(&object, QPoint(10, 10)), DROPEFFECT_MOVE);
    EXPECT_TRUE(view->OnDrop(&object, QPoint(10, 10)));
    // Type and id come out of the mime data as they went in, for the drag and for the drop.
    EXPECT_EQ(pane.dragsOver.last(), (QList<unsigned>{8, 42}));
    EXPECT_EQ(pane.drops.last(), (QList<unsigned>{8, 42}));

    // A format announced with bytes that cannot be read is refused.
    QMimeData broken;
    broken.setData(QString::fromLatin1(CDragObject::MIME_FORMAT), QByteArray("\x01\x02", 2));
    EXPECT_EQ(view->OnDragOver(&broken, QPoint()), DROPEFFECT_NONE);
    EXPECT_FALSE(view->OnDrop(&broken, QPoint()));
    // Still the one drag from above, so the unreadable data was refused before the pane was asked.
    EXPECT_EQ(pane.dragsOver.size(), 1);

    // Text dragged out of the document browser's editor is the browser's selection.
    QMimeData text;
    text.setText(QStringLiteral("selected words"));
    // The same text is refused here and accepted below; the difference is that the frame's editor
    // then has the focus. The pane sees it as type 15 with id 0.
    EXPECT_EQ(view->OnDragOver(&text, QPoint()), DROPEFFECT_NONE);
    QLineEdit editor;
    frame.editor = &editor;
    editor.show();
    // The editor has no parent and is a window of its own, which must be active before it can hold
    // the application's focus.
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &editor);
    EXPECT_EQ(view->OnDragOver(&text, QPoint()), DROPEFFECT_MOVE);
    EXPECT_EQ(pane.dragsOver.last(), (QList<unsigned>{15, 0}));
}

// The view filters dropped paths by their ending, ignoring case, and calls the pane with what
// remains.
TEST(BaseView, OnlyRtfFilesFromTheDesktopReachThePane)
{
    FakeFrame frame;
    RecordingPane &pane = frame.panes[0];
    pane.acceptsFiles = true;
    auto *view = new CWhiteView(&frame);
    view->OnInitialUpdate();
    EXPECT_TRUE(view->AcceptsFiles());

    view->OnDropFiles(
        {QStringLiteral("/home/a/Interview.RTF"), QStringLiteral("/home/a/notes.doc")},
        QPoint(5, 5));
    EXPECT_EQ(pane.droppedFiles, QStringList{QStringLiteral("/home/a/Interview.RTF")});
    // Nothing is left of this list: one path ends in .doc, the other is named rtf but has no dot.
    // The pane is then not called at all, so the count stays at 1.
    view->OnDropFiles({QStringLiteral("/home/a/notes.doc"), QStringLiteral("/home/a/rtf")},
                      QPoint(5, 5));
    EXPECT_EQ(pane.fileDrops, 1);
    // The path has 1 + 1030 + 4 = 1035 characters.
    view->OnDropFiles(
        {QStringLiteral("/") + QString(1030, QLatin1Char('a')) + QStringLiteral(".rtf")},
        QPoint(5, 5));
    EXPECT_EQ(pane.fileDrops, 1); // longer than a path may be

    // The blue view's pane keeps the default acceptsFiles of false, and the view reports what its
    // pane says.
    auto *other = new CBlauView(&frame);
    other->OnInitialUpdate();
    EXPECT_FALSE(other->AcceptsFiles());
}

// The last view to update holds the pane, yet the end of an earlier holder detaches it as well.
TEST(BaseView, DestroyedViewGivesThePaneBackEvenWhenAnotherHoldsIt)
{
    FakeFrame frame;
    RecordingPane &pane = frame.panes[1];
    auto *first = new CBlauView(&frame);
    first->OnInitialUpdate();
    auto *second = new CBlauView(&frame);
    second->OnInitialUpdate();
    EXPECT_EQ(pane.parentWidget(), second);
    // The pane is the second view's child by now. Deleting the first still leaves it hidden and
    // without a parent, so the second needs another OnInitialUpdate to get it back.
    delete first;
    EXPECT_EQ(pane.parentWidget(), nullptr);
    EXPECT_FALSE(pane.isVisibleTo(&frame));
    // The frame then gives it to the remaining view, which survives its own end too.
    second->OnInitialUpdate();
    EXPECT_EQ(pane.parentWidget(), second);
    delete second;
    EXPECT_EQ(pane.parentWidget(), nullptr);
}

// Activation and focus work both ways: activating the view focuses its pane, and focus or a click
// inside the pane activates the view.
TEST(BaseView, ActivationMovesTheFocusToThePane)
{
    FakeFrame frame;
    auto *view = new CGreenView(&frame);
    view->OnInitialUpdate();
    frame.show();
    // Widgets receive the focus only in a shown, active window.
    QApplication::setActiveWindow(&frame);
    auto *edit = new QLineEdit(&frame.panes[3]);
    edit->show();
    frame.panes[3].setFocusPolicy(Qt::StrongFocus);
    EXPECT_FALSE(view->IsActive());
    frame.SetActiveView(view);
    EXPECT_TRUE(view->IsActive());
    // The focus may rest on the pane or on a control inside it, so either is accepted.
    EXPECT_TRUE(frame.panes[3].hasFocus() ||
                frame.panes[3].isAncestorOf(QApplication::focusWidget()));
    frame.SetActiveView(nullptr);
    EXPECT_FALSE(view->IsActive());
    // Focus arriving inside the view makes it active again.
    edit->setFocus();
    EXPECT_EQ(frame.active, view);

    // So does a click on a control of its pane that takes no focus.
    auto *other = new CBlauView(&frame);
    other->OnInitialUpdate();
    auto *label = new QWidget(&frame.panes[1]);
    label->setFocusPolicy(Qt::NoFocus);
    label->show();
    // The label takes no focus, so the activation has to come from the mouse press itself.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(frame.active, other);
    EXPECT_FALSE(view->IsActive());
}

} // namespace
