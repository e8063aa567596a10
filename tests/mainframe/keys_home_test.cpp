// Where the keys go when the window that holds them goes: a pane closed by
// its button (with and without a name editor open in its tree), a tool
// window closed, a bar's box hidden by a narrower window, a dialog ended. Delete, F2 and typed letters then act where the user sees them, on
// the real main window with its panes, and nothing is deleted that the user
// did not pick. Also the trees' own gestures around the keys: F2, Ctrl with
// a click or a drag, and a double click on the Delete of the question.

#include "generated_frame_fixture.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/base_view.h"
#include "panes/logbook_dlg.h"
#include "panes/document_browser_wnd.h"
#include "panes/new_code_dlg.h"
#include "panes/retrieved_segments_wnd.h"
#include "tools/overview_table_dlg.h"
#include "ui/flat_combo_box.h"
#include "ui/object_list_ctrl.h"
#include "ui/format_bar.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/popup_dialogs.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"

#include <QDrag>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

namespace
{

// The frame with the Delete question recorded (what it offers) and answered
// with Cancel.
class OfferFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    struct Offer {
        int kind;
        int id;
    };
    QList<Offer> offers;
    bool realPopup = false; // the question itself, shown
    bool ConfirmAtPoint(int first, const QPoint &point) override
    {
        offers << Offer{GetObjectContext().kind, GetObjectContext().id};
        return realPopup && CMainFrame::ConfirmAtPoint(first, point);
    }
    int commentEditors = 0;
    bool EditCodingComment(QString &) override
    {
        ++commentEditors;
        return false;
    }
};

class KeysHomeTest : public GeneratedFrameTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenGenerated<OfferFrame>(3));
        CIdArray codes;
        doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
        for (std::uint32_t code : codes)
            codeIds << int(code);
        ASSERT_GE(codeIds.size(), 2);
    }
    OfferFrame &Frame() { return static_cast<OfferFrame &>(*frame); }
    static QTreeWidget *TreeOf(CObjectTreeWnd *tree) { return tree->TreeCtrl(); }
    QWidget *BrowserEditor() const { return frame->GetDocumentBrowser()->Editor(); }
    // Keys go to a tool window only once the application has it as active.
    static void ActivateWindow(QWidget *window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; },
                                    60000));
    }
    // What the window manager does when a tool window closes: the window
    // below, the main window, becomes the active one. (The offscreen
    // platform has no window manager to do it.)
    void WindowSystemActivatesTheFrame()
    {
        if (!QApplication::activeWindow())
            ActivateWindow(frame.get());
    }
    // Who has the keys, for a failure's message.
    static std::string FocusName()
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return "nobody";
        return std::string(focus->metaObject()->className()) + " in " +
               (focus->parentWidget() ? focus->parentWidget()->metaObject()->className() : "-");
    }

    // A click on the name of the object's row, through the window.
    void ClickRow(CObjectTreeWnd *tree, int topic, int id)
    {
        QTreeWidgetItem *item = tree->FindItem(topic, id);
        ASSERT_NE(item, nullptr);
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        TreeOf(tree)->scrollToItem(item);
        const QRect text = tree->TextRect(item);
        const QPoint at = TreeOf(tree)->viewport()->mapTo(
            frame.get(), QPoint(text.left() + 12, text.center().y()));
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(TreeOf(tree)->currentItem(), tree->FindItem(topic, id));
    }
    // A key as the window system sends it: to the window that is active.
    void Key(Qt::Key key)
    {
        QWidget *window = QApplication::activeWindow();
        QTest::keyClick((window ? window : frame.get())->windowHandle(), key);
    }
    void Type(const QString &letters)
    {
        for (QChar letter : letters)
            QTest::keyClick(QApplication::activeWindow()->windowHandle(), letter.toLatin1());
    }
    // The close button of the pane's view, clicked.
    void ClosePaneByButton(CPaneWnd *pane)
    {
        CBaseView *view = nullptr;
        for (QWidget *up = pane->parentWidget(); up && !view; up = up->parentWidget())
            view = qobject_cast<CBaseView *>(up);
        ASSERT_NE(view, nullptr);
        CFlatIconButton *button = view->CloseButton();
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        const QPoint at = button->mapTo(frame.get(), button->rect().center());
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isVisible(); }, 60000));
    }
    bool Exists(int topic, int id)
    {
        RowCursor row;
        return doc->m_store.ReadRow(topic, id, row, false);
    }
    QString NameOf(int topic, int id, int field)
    {
        RowCursor row;
        return doc->m_store.ReadRow(topic, id, row, false) ? row.GetText(field) : QString();
    }

    QList<int> codeIds;
};

// The window holding the keys goes in each way the user can make it go; the
// keys then stand in the browser: Delete deletes nothing and offers nothing,
// F2 opens no editor, letters pick no row in a tree.
TEST_F(KeysHomeTest, KeysWhoseWindowGoesGoToTheBrowser)
{
    struct Case {
        const char *name;
        std::function<void()> leave; // the user's steps up to the window going
    };
    const QList<Case> cases = {
        // The other tree clicked first: its view was active before, and
        // takes over when the view with the keys closes.
        {"code pane closed with a name editor open",
         [&] {
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             Key(Qt::Key_F2);
             ASSERT_NE(CREdit4List::Active(), nullptr);
             Type(QStringLiteral("x"));
             ClosePaneByButton(codeTree);
         }},
        {"code pane closed while its tree has the keys",
         [&] {
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             ClosePaneByButton(codeTree);
         }},
        {"document pane closed with a name editor open",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             Key(Qt::Key_F2);
             ASSERT_NE(CREdit4List::Active(), nullptr);
             Type(QStringLiteral("x"));
             ClosePaneByButton(docTree);
         }},
        {"codes overview closed after its rows were gone through with the keys",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             ASSERT_TRUE(frame->RunCommand(32991));
             COverviewTableDlg *overview = frame->OverviewWindow(TOPIC_CODEWORDS);
             ASSERT_NE(overview, nullptr);
             ActivateWindow(overview);
             overview->List()->setFocus();
             // Each row the keys reach selects its code in the code tree.
             for (int i = 0; i < 2; ++i)
                 Key(Qt::Key_Down);
             ASSERT_NE(TreeOf(codeTree)->currentItem(),
                       codeTree->FindItem(TOPIC_CODEWORDS, codeIds[0]));
             overview->close();
             WindowSystemActivatesTheFrame();
         }},
        {"logbook closed after words typed in it",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             frame->OpenLogbook();
             auto *logbook = qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK));
             ASSERT_NE(logbook, nullptr);
             ActivateWindow(logbook);
             QWidget *editor = logbook->Editor();
             const QPoint at = editor->mapTo(logbook, editor->rect().center());
             QTest::mouseClick(logbook->windowHandle(), Qt::LeftButton, {}, at);
             ASSERT_EQ(QApplication::focusWidget(), editor) << FocusName();
             Type(QStringLiteral("ab"));
             logbook->close();
             ASSERT_FALSE(logbook->isVisible());
             WindowSystemActivatesTheFrame();
         }},
        {"size box hidden by a narrower window in edit mode",
         [&] {
             ASSERT_TRUE(doc->OpenText(textId));
             ASSERT_TRUE(frame->EnterEditMode());
             // The bar shows its edit boxes once it is laid out again; the
             // click is aimed at the box where it then stands.
             CFlatComboBox *size = frame->FormatBar()->FontSizeBox();
             ASSERT_TRUE(QTest::qWaitFor([&] { return size->isVisible(); }, 60000));
             QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
             QWidget *field = size->lineEdit() ? static_cast<QWidget *>(size->lineEdit()) : size;
             QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                               field->mapTo(frame.get(), field->rect().center()));
             const auto inBox = [size] {
                 QWidget *focus = QApplication::focusWidget();
                 return focus == size || size->isAncestorOf(focus);
             };
             ASSERT_TRUE(inBox()) << FocusName();
             Type(QStringLiteral("1"));
             frame->resize(260, 700);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !size->isVisible(); }, 60000));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame->SetSplitterSizes(200, 200, 200);
        if (frame->GetViewState() != VIEW_SET_ALL)
            for (int command : {ID_VIEW_CODE_TREE, ID_VIEW_DOCUMENT_TREE})
                if (!frame->IsViewCommandChecked(command))
                    frame->OnViewCommand(command);
        frame->resize(1000, 700);
        ASSERT_EQ(frame->GetViewState(), VIEW_SET_ALL);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        TreeOf(docTree)->setCurrentItem(docTree->FindItem(TOPIC_TEXTGROUPS, groupId));
        TreeOf(codeTree)->setCurrentItem(codeTree->FindItem(TOPIC_CODEWORDS, codeIds[0]));
        const int docRow = int(TreeOf(docTree)->currentIndex().internalId());
        Frame().offers.clear();

        ASSERT_NO_FATAL_FAILURE(c.leave());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == BrowserEditor(); }, 60000))
            << FocusName();

        QTreeWidgetItem *docCurrent = TreeOf(docTree)->currentItem();
        Key(Qt::Key_Delete);
        Key(Qt::Key_F2);
        Type(QStringLiteral("ab"));
        EXPECT_TRUE(Frame().offers.isEmpty());
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), BrowserEditor());
        EXPECT_EQ(TreeOf(docTree)->currentItem(), docCurrent);
        EXPECT_TRUE(Exists(TOPIC_TEXTGROUPS, groupId));
        for (int code : std::as_const(codeIds))
            EXPECT_TRUE(Exists(TOPIC_CODEWORDS, code));
        (void)docRow;
        if (frame->IsEditingText())
            frame->DiscardEditedText();
    }
}

// A tool window worked in with the keys alone, then closed: the keys go
// back to the tree the user clicked before it, on the row the user picked.
TEST_F(KeysHomeTest, AToolWindowClosedGivesTheKeysBackToTheTreeClickedBefore)
{
    ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[1]);
    frame->OpenLogbook();
    auto *logbook = qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK));
    ASSERT_NE(logbook, nullptr);
    ActivateWindow(logbook);
    logbook->Editor()->setFocus();
    Type(QStringLiteral("ab"));
    logbook->close();
    WindowSystemActivatesTheFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == TreeOf(codeTree); }, 60000))
            << FocusName();
    Key(Qt::Key_Delete);
    ASSERT_EQ(Frame().offers.size(), 1);
    EXPECT_EQ(Frame().offers.first().id, codeIds[1]);
}

// A name typed into the editor when its pane closes is kept, as a click
// elsewhere keeps it.
TEST_F(KeysHomeTest, ANameTypedWhenItsPaneClosesIsKept)
{
    ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
    Key(Qt::Key_F2);
    ASSERT_NE(CREdit4List::Active(), nullptr);
    CREdit4List::Active()->EditControl()->selectAll();
    Type(QStringLiteral("renamed"));
    ClosePaneByButton(codeTree);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == BrowserEditor(); }, 60000))
            << FocusName();
    EXPECT_EQ(NameOf(TOPIC_CODEWORDS, codeIds[0], CODE_FIELD_NAME), QStringLiteral("renamed"));
}

// After the New code dialog the keys are back in the tree the user clicked
// before it: arrows move there, F2 renames its row and Delete offers it.
TEST_F(KeysHomeTest, AfterTheNewCodeDialogTheKeysAreInTheTreeClickedBefore)
{
    ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
    bool typed = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CNewCodeDlg *>(QApplication::activeModalWidget());
        if (!dialog || typed || !dialog->isVisible())
            return;
        typed = true;
        QLineEdit *name = dialog->findChild<QLineEdit *>();
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("fresh"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    // The New code button of the code pane's caption.
    CBaseView *view = nullptr;
    for (QWidget *up = codeTree->parentWidget(); up && !view; up = up->parentWidget())
        view = qobject_cast<CBaseView *>(up);
    ASSERT_NE(view, nullptr);
    CFlatIconButton *button = nullptr;
    for (int i = 0; i < VIEW_COMMAND_BUTTONS; ++i)
        if (view->CommandId(i) == CMD_CODE_TREE_NEW_CODE)
            button = view->CommandButton(i);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(frame.get(), button->rect().center()));
    answer.stop();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == TreeOf(codeTree); }, 60000))
            << FocusName();

    QTreeWidgetItem *current = TreeOf(codeTree)->currentItem();
    ASSERT_NE(current, nullptr);
    const int code = CObjectTreeWnd::ObjectId(current);
    Key(Qt::Key_Delete);
    ASSERT_EQ(Frame().offers.size(), 1);
    EXPECT_EQ(Frame().offers.first().id, code);
    Key(Qt::Key_F2);
    ASSERT_NE(CREdit4List::Active(), nullptr);
    EXPECT_EQ(CREdit4List::Active()->GetItem(), code);
}

// A quick double click on the Delete of the question: the first click
// deletes what the user chose; the second, which comes where the question
// was, reaches nothing beneath it (the row or segment that slid into the
// place of the deleted one): no editor opens there, nothing else goes.
TEST_F(KeysHomeTest, ADoubleClickOnTheQuestionsDeleteDeletesOnce)
{
    Frame().realPopup = true;
    // A code without subcodes, so that the others stay.
    int leaf = 0;
    for (int code : std::as_const(codeIds))
        if (QTreeWidgetItem *item = codeTree->FindItem(TOPIC_CODEWORDS, code);
            item && item->childCount() == 0 && !leaf)
            leaf = code;
    ASSERT_NE(leaf, 0);
    auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(segments, nullptr);
    int coding = 0;
    struct Case {
        const char *name;
        int topic;
        std::function<int()> ask; // shows the question; the object it asks about
    };
    const QList<Case> cases = {
        {"segments pane",
         TOPIC_CODINGS,
         [&] {
             doc->ActivateAllTexts(true, false);
             doc->ActivateAllCodes(true, false);
             frame->OnRefreshRetrieval(&doc->m_options);
             CSegmentColumnWnd *column = segments->Column();
             if (!QTest::qWaitFor([&] { return column->Boxes().size() >= 2; }, 60000)) {
                 ADD_FAILURE() << "no segments shown";
                 return 0;
             }
             const CSegmentBox *box = column->Boxes().first();
             coding = box->m_coding.id;
             const QRect local = box->m_rect.translated(0, -column->Scroll());
             const QPoint at = column->mapToGlobal(QPoint(local.left() + 10, local.top() + 10));
             frame->SetCommandContext(TOPIC_CODINGS, coding, at, ControlId(column));
             frame->OnContextCommand(20085); // delete the coding
             return coding;
         }},
        {"document tree",
         TOPIC_TEXTS,
         [&] {
             ClickRow(docTree, TOPIC_TEXTS, textId);
             Key(Qt::Key_Delete);
             return textId;
         }},
        {"code tree",
         TOPIC_CODEWORDS,
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, leaf);
             Key(Qt::Key_Delete);
             return leaf;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reached = 0; // presses that reach the main window after the question
        QPointF at;
        bool clicked = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *popup = qobject_cast<CTwoButtonPopupDlg *>(QApplication::activeModalWidget());
            if (clicked || !popup || !popup->isVisible() || !popup->windowHandle()->isExposed())
                return;
            clicked = true;
            CFlatIconButton *button = popup->FirstButton();
            const QPoint local = button->mapTo(popup, button->rect().center());
            at = popup->mapToGlobal(QPointF(local));
            const int t = QTest::lastMouseTimestamp += 1000;
            qt_handleMouseEvent(popup->windowHandle(), local, at, Qt::LeftButton, Qt::LeftButton,
                                QEvent::MouseButtonPress, {}, t);
            qt_handleMouseEvent(popup->windowHandle(), local, at, {}, Qt::LeftButton,
                                QEvent::MouseButtonRelease, {}, t + 40);
        });
        answer.start();
        const int id = c.ask();
        answer.stop();
        if (!id)
            continue;
        ASSERT_TRUE(clicked);
        EXPECT_FALSE(Exists(c.topic, id));

        // The second click of the double click, now that the question is gone.
        struct Filter : QObject {
            QWidget *window = nullptr;
            int *count = nullptr;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if ((event->type() == QEvent::MouseButtonPress ||
                     event->type() == QEvent::MouseButtonDblClick) &&
                    watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window)
                    ++*count;
                return false;
            }
        } filter;
        filter.window = frame.get();
        filter.count = &reached;
        qApp->installEventFilter(&filter);
        const QPointF local = frame->windowHandle()->mapFromGlobal(at);
        const int t = QTest::lastMouseTimestamp + 120;
        qt_handleMouseEvent(frame->windowHandle(), local, at, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, {}, t);
        qt_handleMouseEvent(frame->windowHandle(), local, at, {}, Qt::LeftButton,
                            QEvent::MouseButtonRelease, {}, t + 40);
        QTest::lastMouseTimestamp = t + 2000;
        QApplication::processEvents();
        qApp->removeEventFilter(&filter);
        EXPECT_EQ(reached, 0);
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        EXPECT_EQ(Frame().commentEditors, 0);
        EXPECT_EQ(Frame().offers.size(), 1);
        Frame().offers.clear();
        // A click of its own, after the double click's time, reaches the window.
        qApp->installEventFilter(&filter);
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, local.toPoint());
        qApp->removeEventFilter(&filter);
        EXPECT_GE(reached, 1);
        CREdit4List::DestroyActive();
    }
}

// F2 renames the selected row in both trees, also right after the click
// that selected it: the next letters go into the name, not to the search
// for a row by its first letters.
TEST_F(KeysHomeTest, F2RenamesTheSelectedRowInBothTreesRightAfterTheClick)
{
    struct Case {
        const char *name;
        CObjectTreeWnd *tree;
        int topic;
        int id;
        int field;
    };
    const QList<Case> cases = {
        {"code", codeTree, TOPIC_CODEWORDS, codeIds[1], CODE_FIELD_NAME},
        {"text", docTree, TOPIC_TEXTS, textId, TEXT_FIELD_NAME},
        {"text group", docTree, TOPIC_TEXTGROUPS, groupId, GROUP_FIELD_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A click that selects the row, a second one on the selected row
        // (which waits for a double click before it renames), then F2 and
        // letters at once.
        for (int clicks : {1, 2}) {
            SCOPED_TRACE(clicks);
            TreeOf(c.tree)->setCurrentItem(nullptr);
            for (int i = 0; i < clicks; ++i)
                ClickRow(c.tree, c.topic, c.id);
            Key(Qt::Key_F2);
            ASSERT_NE(CREdit4List::Active(), nullptr);
            EXPECT_EQ(CREdit4List::Active()->GetItem(), c.id);
            Type(QStringLiteral("zq"));
            Key(Qt::Key_Return);
            EXPECT_EQ(CREdit4List::Active(), nullptr);
            EXPECT_EQ(NameOf(c.topic, c.id, c.field), QStringLiteral("zq"));
            // Nothing armed before F2 opens another editor afterwards.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.tree->RenameArmed(); }, 60000));
            EXPECT_EQ(CREdit4List::Active(), nullptr);
            EXPECT_EQ(QApplication::focusWidget(), TreeOf(c.tree));
        }
    }
}

// Ctrl with a click toggles the activation of a text or code; Ctrl with a
// drag copies it and toggles nothing.
TEST_F(KeysHomeTest, CtrlDragTogglesNoActivationCtrlClickDoes)
{
    struct Case {
        const char *name;
        CObjectTreeWnd *tree;
        int topic;
        int id;
    };
    const QList<Case> cases = {
        {"text", docTree, TOPIC_TEXTS, textId},
        {"code", codeTree, TOPIC_CODEWORDS, codeIds[0]},
    };
    auto activated = [&](const Case &c) {
        return c.topic == TOPIC_CODEWORDS ? doc->IsCodeActivated(c.id)
                                          : doc->IsObjectActivated(c.topic, c.id);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.tree->m_modifierKeys = [] { return 2; }; // Ctrl held
        QTreeWidgetItem *item = c.tree->FindItem(c.topic, c.id);
        ASSERT_NE(item, nullptr);
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        const QRect text = c.tree->TextRect(item);
        const QPoint at = TreeOf(c.tree)->viewport()->mapTo(
            frame.get(), QPoint(text.left() + 12, text.center().y()));
        const bool before = activated(c);

        // The drag: its loop ends with Escape, as the user may end it.
        bool dragging = false;
        QTimer escape;
        escape.setInterval(20);
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (!dragging && TreeOf(c.tree)->findChild<QDrag *>()) {
                dragging = true;
                QTest::keyClick(QApplication::activeWindow()->windowHandle(), Qt::Key_Escape);
            }
        });
        escape.start();
        QWindow *window = frame->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, at);
        const int distance = QApplication::startDragDistance() + 10;
        QTest::mouseMove(window, at + QPoint(0, distance / 2));
        QTest::mouseMove(window, at + QPoint(0, distance));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, at + QPoint(0, distance));
        escape.stop();
        EXPECT_EQ(activated(c), before);

        // A click without a drag toggles.
        QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, at);
        EXPECT_EQ(activated(c), !before);
        QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, at);
        EXPECT_EQ(activated(c), before);
        c.tree->m_modifierKeys = [] { return 0; };
    }
}

} // namespace

