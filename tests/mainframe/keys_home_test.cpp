// Where the keys are after a dialog, box, question, menu or tool window ends
// (back with the widget that held them) and after their holder itself went
// (a pane closed by its button, with and without a name editor open in its
// tree, a bar's box hidden by a narrower window, the window made tiny): the
// browser, where Delete, F2 and typed letters change nothing unasked. All on
// the real main window with its panes, driven by keys and clicks. Also the
// trees' own gestures around the keys: F2, Ctrl with a click or a drag, and
// a double click on the Delete of the question.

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

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>
#include <optional>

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
    // Context menus and message boxes shown as the program shows them.
    bool realMenus = false;
    QAction *ExecPopupMenu(QMenu *menu, const QPoint &at) override
    {
        return realMenus ? CMainFrame::ExecPopupMenu(menu, at) : CTestFrame::ExecPopupMenu(menu, at);
    }
    bool realBoxes = false;
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        return realBoxes ? CMainFrame::ShowMessage(text, caption, style)
                         : CTestFrame::ShowMessage(text, caption, style);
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
    // The browser's view: the caption and the pane under it.
    QWidget *BrowserView() const
    {
        for (QWidget *up = BrowserEditor(); up; up = up->parentWidget())
            if (auto *view = qobject_cast<CBaseView *>(up))
                return view;
        return nullptr;
    }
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
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *window = QApplication::activeWindow();
        QTest::keyClick((window ? window : frame.get())->windowHandle(), key, modifiers);
    }
    // A click on `widget` (at its centre, or at `at` in it), through its window.
    static void Click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton,
                      std::optional<QPoint> at = std::nullopt)
    {
        const QPoint local = at ? *at : widget->rect().center();
        QTest::mouseClick(widget->window()->windowHandle(), button, {},
                          widget->mapTo(widget->window(), local));
    }
    // What the window system sends when the user clicks the close button of
    // a window's frame: a close of its platform window.
    static void CloseByItsButton(QWidget *window)
    {
        QCloseEvent close;
        QApplication::sendEvent(window->windowHandle(), &close);
    }
    // A window on the screen that has the keys.
    static bool Ready(QWidget *window)
    {
        return window && window->isVisible() && window->windowHandle() &&
               window->windowHandle()->isExposed() &&
               (QApplication::activePopupWidget() == window ||
                QApplication::activeWindow() == window);
    }
    // A user's action delivered from the event loop: one that opens a menu
    // or dialog stays in its loop, while the tries of WhileRunning go on.
    void Later(std::function<void()> action)
    {
        ++m_running;
        QMetaObject::invokeMethod(
            qApp,
            [this, action] {
                action();
                --m_running;
            },
            Qt::QueuedConnection);
    }
    // Runs `step`, which may stay in a menu's or dialog's own loop, and tries
    // `act` every 20 ms meanwhile (and after it) until it tells that it is
    // done; then waits until every action it handed to Later has returned.
    void WhileRunning(const std::function<void()> &step, const std::function<bool()> &act)
    {
        bool done = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!done)
                done = act();
        });
        timer.start();
        step();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done && m_running == 0; }, 60000));
        timer.stop();
    }
    // A command of the main menu chosen with the keys from the window that
    // has them: Alt with the menu's letter, then `keys` in the menu; then
    // `answer` is tried on what the command shows until it says it is done.
    void ChooseFromMenu(Qt::Key menu, const QList<Qt::Key> &keys,
                        const std::function<bool()> &answer)
    {
        qsizetype next = 0;
        WhileRunning([&] { Key(menu, Qt::AltModifier); },
                     [&] {
                         if (next < keys.size()) {
                             QWidget *popup = QApplication::activePopupWidget();
                             if (Ready(popup)) {
                                 const Qt::Key key = keys[next++];
                                 Later([popup, key] { QTest::keyClick(popup, key); });
                             }
                             return false;
                         }
                         return answer();
                     });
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
    // The text opened as the user opens it: a double click on its row.
    void OpenTextByDoubleClick()
    {
        ClickRow(docTree, TOPIC_TEXTS, textId);
        QTreeWidgetItem *item = docTree->FindItem(TOPIC_TEXTS, textId);
        const QRect rect = docTree->TextRect(item);
        QTest::mouseDClick(frame->windowHandle(), Qt::LeftButton, {},
                           TreeOf(docTree)->viewport()->mapTo(
                               frame.get(), QPoint(rect.left() + 12, rect.center().y())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc->m_nOpenTextId == textId; }, 60000));
        CREdit4List::DestroyActive();
    }
    // The highlighted caption is that of the view with the keys, and only it.
    bool ActiveCaptionHolds(QWidget *keys) const
    {
        for (CBaseView *view : frame->findChildren<CBaseView *>())
            if (view->isVisible() && view->IsActive() != view->isAncestorOf(keys))
                return false;
        return true;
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
    int m_running = 0;
};

// The widget holding the keys goes in each way the user can make it go; the
// keys then stand in the browser, whose caption is the highlighted one:
// Delete deletes nothing and offers nothing, F2 opens no editor, letters
// pick no row in a tree. In edit mode they stand in the browser's view, not
// in the text, which they leave as it was.
TEST_F(KeysHomeTest, KeysWhoseHolderWentGoToTheBrowser)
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
             CObjectListCtrl *list = overview->List();
             Click(list->viewport(), Qt::LeftButton,
                   list->visualRect(list->model()->index(0, 0)).center());
             // Each row the keys reach selects its code in the code tree.
             for (int i = 0; i < 2; ++i)
                 Key(Qt::Key_Down);
             ASSERT_NE(TreeOf(codeTree)->currentItem(),
                       codeTree->FindItem(TOPIC_CODEWORDS, codeIds[0]));
             overview->close();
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
        Frame().offers.clear();

        ASSERT_NO_FATAL_FAILURE(c.leave());
        QWidget *home = frame->IsEditingText() ? BrowserView() : BrowserEditor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == home; }, 60000))
            << FocusName();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveCaptionHolds(home); }, 60000));

        QTreeWidgetItem *docCurrent = TreeOf(docTree)->currentItem();
        const QString words = qobject_cast<QTextEdit *>(BrowserEditor())->toPlainText();
        Key(Qt::Key_Delete);
        Key(Qt::Key_F2);
        Type(QStringLiteral("ab"));
        EXPECT_TRUE(Frame().offers.isEmpty());
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), home);
        EXPECT_EQ(TreeOf(docTree)->currentItem(), docCurrent);
        EXPECT_EQ(qobject_cast<QTextEdit *>(BrowserEditor())->toPlainText(), words);
        EXPECT_TRUE(Exists(TOPIC_TEXTGROUPS, groupId));
        for (int code : std::as_const(codeIds))
            EXPECT_TRUE(Exists(TOPIC_CODEWORDS, code));
        if (frame->IsEditingText())
            frame->DiscardEditedText();
    }
}

// Keys that arrive before the program has settled where the keys of a
// closed pane go (the machine busy, the queued steps late) act on nothing:
// the window holds them meanwhile, and the browser has them afterwards.
TEST_F(KeysHomeTest, KeysThatArriveBeforeThePaneHasClosedActOnNothing)
{
    auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(segments, nullptr);
    struct Case {
        const char *name;
        std::function<void()> take; // the user's clicks that give the pane the keys
        QWidget *pane;
        Qt::Key key; // with Ctrl: shows or hides the pane
    };
    const QList<Case> cases = {
        {"segments pane",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             Click(segments->Editor());
         },
         segments, Qt::Key_4},
        {"code pane",
         [&] {
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
         },
         codeTree, Qt::Key_2},
        {"document pane",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
         },
         docTree, Qt::Key_1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.take();
        ASSERT_TRUE(c.pane->isAncestorOf(QApplication::focusWidget())) << FocusName();
        Frame().offers.clear();
        // The pane closed by its key, and Delete and F2 sent at once to
        // where the keys are, before the event loop runs again.
        Key(c.key, Qt::ControlModifier);
        ASSERT_FALSE(c.pane->isVisible());
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_F2}) {
            QWidget *keys = QApplication::focusWidget();
            QTest::keyClick(keys ? keys : frame.get(), key);
        }
        EXPECT_TRUE(Frame().offers.isEmpty());
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        CREdit4List::DestroyActive();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == BrowserEditor(); },
                                    60000))
            << FocusName();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveCaptionHolds(BrowserEditor()); }, 60000));
        Key(c.key, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.pane->isVisible(); }, 60000));
    }
    EXPECT_TRUE(Exists(TOPIC_TEXTGROUPS, groupId));
    for (int code : std::as_const(codeIds))
        EXPECT_TRUE(Exists(TOPIC_CODEWORDS, code));
}

// The main window made so small that the tree with the keys hides, and
// large again: meanwhile no caption is drawn as the keys' window and Delete
// and F2 act on nothing; afterwards the keys are back in the tree, whose
// caption is the highlighted one, and Delete asks about its row.
TEST_F(KeysHomeTest, AWindowMadeTinyAndLargeAgainGivesTheKeysBackToTheirTree)
{
    ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[1]);
    Frame().offers.clear();
    frame->resize(120, 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TreeOf(codeTree)->isVisible(); }, 60000));
    QApplication::processEvents();
    EXPECT_TRUE(ActiveCaptionHolds(QApplication::focusWidget()));
    Key(Qt::Key_Delete);
    Key(Qt::Key_F2);
    EXPECT_TRUE(Frame().offers.isEmpty());
    EXPECT_EQ(CREdit4List::Active(), nullptr);

    frame->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == TreeOf(codeTree); },
                                60000))
        << FocusName();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveCaptionHolds(TreeOf(codeTree)); }, 60000));
    Key(Qt::Key_Delete);
    ASSERT_EQ(Frame().offers.size(), 1);
    EXPECT_EQ(Frame().offers.first().id, codeIds[1]);
    EXPECT_TRUE(Exists(TOPIC_CODEWORDS, codeIds[1]));
}

// Words typed into the text in edit mode, then a dialog (which ends edit
// mode, keeping the words): the Lexical search cancelled, and the
// Preferences ended by OK with "Confirm before deleting" switched off. The
// keys are back in the text, where letters and Delete change nothing now;
// the group the user clicked before Ctrl+E is neither offered nor deleted.
TEST_F(KeysHomeTest, AfterADialogTheKeysAreBackInTheTextNotInTheTreeClickedBefore)
{
    ASSERT_NO_FATAL_FAILURE(OpenTextByDoubleClick());
    auto *text = qobject_cast<QTextEdit *>(BrowserEditor());
    ASSERT_NE(text, nullptr);
    ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
    QAction *editMode = frame->Commands()->Action(32906);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editMode->isEnabled(); }, 60000));
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(frame->IsEditingText());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 60000))
        << FocusName();
    Type(QStringLiteral("abc "));
    ASSERT_TRUE(text->toPlainText().contains(QStringLiteral("abc ")));

    struct Case {
        const char *name;
        std::function<void()> dialog;
    };
    const QList<Case> cases = {
        {"Lexical search cancelled",
         [&] {
             WhileRunning([&] { Key(Qt::Key_F, Qt::ControlModifier); },
                          [&] {
                              QWidget *dialog = QApplication::activeModalWidget();
                              if (!Ready(dialog))
                                  return false;
                              Click(FindControl(dialog, 2));
                              return true;
                          });
         }},
        {"Preferences without the question before deleting, by OK",
         [&] {
             ChooseFromMenu(Qt::Key_O, {Qt::Key_P}, [&] {
                 auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                 if (!Ready(dialog))
                     return false;
                 auto *confirm = dialog->findChild<QCheckBox *>(QStringLiteral("confirmDelete"));
                 if (confirm && confirm->isChecked())
                     Click(confirm, Qt::LeftButton, QPoint(6, confirm->height() / 2));
                 Click(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
                 return true;
             });
             EXPECT_FALSE(doc->m_options.m_bConfirmDelete);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Frame().offers.clear();
        ASSERT_NO_FATAL_FAILURE(c.dialog());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::activeWindow() == frame.get() &&
                       QApplication::focusWidget() == text;
            },
            60000))
            << FocusName();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveCaptionHolds(text); }, 60000));
        QTreeWidgetItem *row = TreeOf(docTree)->currentItem();
        const QString words = text->toPlainText();
        EXPECT_TRUE(words.startsWith(QStringLiteral("abc ")));
        Type(QStringLiteral("def"));
        Key(Qt::Key_Delete);
        Key(Qt::Key_F2);
        EXPECT_EQ(QApplication::focusWidget(), text);
        EXPECT_EQ(text->toPlainText(), words);
        EXPECT_EQ(TreeOf(docTree)->currentItem(), row);
        EXPECT_TRUE(Frame().offers.isEmpty());
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        EXPECT_TRUE(Exists(TOPIC_TEXTGROUPS, groupId));
        EXPECT_TRUE(Exists(TOPIC_TEXTS, textId));
        // Edit mode again for the next dialog.
        if (!frame->IsEditingText()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return editMode->isEnabled(); }, 60000));
            Key(Qt::Key_E, Qt::ControlModifier);
            ASSERT_TRUE(frame->IsEditingText());
        }
    }
    frame->DiscardEditedText();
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
    Click(logbook->Editor());
    Type(QStringLiteral("ab"));
    logbook->close();
    WindowSystemActivatesTheFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == TreeOf(codeTree); }, 60000))
            << FocusName();
    Key(Qt::Key_Delete);
    ASSERT_EQ(Frame().offers.size(), 1);
    EXPECT_EQ(Frame().offers.first().id, codeIds[1]);
}

// Every window that opens over the one the user works in and ends gives
// the keys back to the widget that had them, however they got there and
// however the window ends; typed letters reach that widget, Delete and F2
// act on what it shows (a tree's row, asked about and cancelled) and nothing
// else is offered or deleted.
TEST_F(KeysHomeTest, AWindowThatEndsGivesTheKeysBackToTheirHolder)
{
    CDocumentBrowserWnd *browser = frame->GetDocumentBrowser();
    auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_TRUE(browser && segments);
    ASSERT_NO_FATAL_FAILURE(OpenTextByDoubleClick());
    QWidget *editor = BrowserEditor();
    auto *text = qobject_cast<QTextEdit *>(editor);
    ASSERT_NE(text, nullptr);
    const QPoint inText(20, 8);
    QPointer<COverviewTableDlg> overview;

    struct Holder {
        const char *name;
        std::function<QWidget *()> take; // the user's steps that give it the keys
        CObjectTreeWnd *tree = nullptr;  // Delete and F2 act on its row
        bool ownWindow = false;          // a tool window: tool windows opened from it end elsewhere
        bool menu = true;                // a right click shows a menu there
    };
    const auto clickText = [&] {
        Click(text->viewport(), Qt::LeftButton, inText);
        return editor;
    };
    const auto clickRowThenTab = [&](CObjectTreeWnd *tree, int topic, int id, QWidget *before,
                                     Qt::KeyboardModifiers modifiers) -> QWidget * {
        ClickRow(tree, topic, id);
        Click(before);
        if (QApplication::focusWidget() == TreeOf(tree))
            return nullptr;
        Key(Qt::Key_Tab, modifiers);
        return TreeOf(tree);
    };
    const QList<Holder> holders = {
        {"browser in view mode", clickText},
        {"document tree by a click",
         [&] {
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             return static_cast<QWidget *>(TreeOf(docTree));
         },
         docTree},
        {"document tree by Shift+Tab from the browser",
         [&] {
             return clickRowThenTab(docTree, TOPIC_TEXTGROUPS, groupId, text->viewport(),
                                    Qt::ShiftModifier);
         },
         docTree},
        {"code tree by a click",
         [&] {
             ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[1]);
             return static_cast<QWidget *>(TreeOf(codeTree));
         },
         codeTree},
        {"code tree by Tab from the segments pane",
         [&] {
             return clickRowThenTab(codeTree, TOPIC_CODEWORDS, codeIds[1], segments->Editor(), {});
         },
         codeTree},
        // (Without retrieved segments: no menu there.)
        {"segments pane",
         [&] {
             Click(segments->Editor());
             return static_cast<QWidget *>(segments->Editor());
         },
         nullptr, false, false},
        {"codes overview",
         [&]() -> QWidget * {
             if (!overview || !overview->isVisible()) {
                 ChooseFromMenu(Qt::Key_V, {Qt::Key_C}, [] { return true; });
                 overview = frame->OverviewWindow(TOPIC_CODEWORDS);
                 if (!overview)
                     return nullptr;
                 // As a window manager does with a new window.
                 ActivateWindow(overview);
             }
             CObjectListCtrl *list = overview->List();
             Click(list->viewport(), Qt::LeftButton,
                   list->visualRect(list->model()->index(1, 0)).center());
             return list;
         },
         nullptr, true},
        // Edit mode entered with Ctrl+E from the tree, which gives the text
        // the keys.
        {"browser in edit mode by Ctrl+E from the document tree",
         [&]() -> QWidget * {
             QAction *editMode = frame->Commands()->Action(32906);
             if (frame->IsEditingText()) {
                 clickText();
                 Key(Qt::Key_E, Qt::ControlModifier); // left, the words kept
             }
             ClickRow(docTree, TOPIC_TEXTGROUPS, groupId);
             if (!QTest::qWaitFor([&] { return editMode->isEnabled(); }, 60000))
                 return nullptr;
             Key(Qt::Key_E, Qt::ControlModifier);
             return frame->IsEditingText() ? editor : nullptr;
         }},
    };

    struct Transient {
        const char *name;
        std::function<void(const Holder &)> run; // opens and ends it, by keys and clicks
        bool toolWindow = false;                 // a tool window of its own, closed
        bool treesOnly = false;                  // the question: only a tree's Delete asks
        bool menu = false;                       // a context menu
    };
    const auto preferences = [&](std::function<void(QDialog *)> end) {
        ChooseFromMenu(Qt::Key_O, {Qt::Key_P}, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!Ready(dialog))
                return false;
            end(dialog);
            return true;
        });
    };
    const auto button = [](QDialog *dialog, QDialogButtonBox::StandardButton which) {
        auto *box = dialog->findChild<QDialogButtonBox *>();
        return box ? box->button(which) : nullptr;
    };
    // A tool window opened by a command of the main menu, then closed by its
    // frame's button; the window below it is activated, as a window manager
    // does.
    const auto toolWindow = [&](Qt::Key menu, Qt::Key item, int slot) {
        ChooseFromMenu(menu, {item}, [&] {
            QWidget *window = frame->GetToolWindow(slot);
            if (!window || !window->isVisible())
                return false;
            if (!Ready(window)) {
                window->activateWindow();
                return false;
            }
            CloseByItsButton(window);
            return true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetToolWindow(slot); }, 60000));
        WindowSystemActivatesTheFrame();
    };
    const QList<Transient> transients = {
        {"a dialog ended by OK",
         [&](const Holder &) {
             preferences([&](QDialog *d) { Click(button(d, QDialogButtonBox::Ok)); });
         }},
        {"a dialog ended by Cancel",
         [&](const Holder &) {
             preferences([&](QDialog *d) { Click(button(d, QDialogButtonBox::Cancel)); });
         }},
        {"a dialog ended by Escape",
         [&](const Holder &) {
             preferences([&](QDialog *d) { QTest::keyClick(d->windowHandle(), Qt::Key_Escape); });
         }},
        {"a dialog closed by its frame's button",
         [&](const Holder &) { preferences([&](QDialog *d) { CloseByItsButton(d); }); }},
        {"a message box",
         [&](const Holder &) {
             // Retrieval, Code all retrieved segments: there are none.
             Frame().realBoxes = true;
             ChooseFromMenu(Qt::Key_R, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}, [&] {
                 auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                 if (!Ready(box))
                     return false;
                 Click(box->buttons().first());
                 return true;
             });
             Frame().realBoxes = false;
         }},
        {"the question of Delete, cancelled",
         [&](const Holder &) {
             Frame().realPopup = true;
             WhileRunning([&] { Key(Qt::Key_Delete); },
                          [&] {
                              auto *question = qobject_cast<CTwoButtonPopupDlg *>(
                                  QApplication::activeModalWidget());
                              if (!Ready(question))
                                  return false;
                              Click(question->SecondButton());
                              return true;
                          });
             Frame().realPopup = false;
         },
         false, true},
        {"a context menu dismissed",
         [&](const Holder &holder) {
             Frame().realMenus = true;
             WhileRunning(
                 [&] {
                     QWidget *focus = QApplication::focusWidget();
                     if (holder.tree) {
                         QTreeWidgetItem *item = TreeOf(holder.tree)->currentItem();
                         Click(TreeOf(holder.tree)->viewport(), Qt::RightButton,
                               holder.tree->TextRect(item).center());
                     } else if (focus == editor) {
                         Click(text->viewport(), Qt::RightButton, inText);
                     } else if (auto *list = qobject_cast<CObjectListCtrl *>(focus)) {
                         Click(list->viewport(), Qt::RightButton,
                               list->visualRect(list->currentIndex()).center());
                     } else {
                         Click(focus, Qt::RightButton);
                     }
                 },
                 [&] {
                     QWidget *menu = QApplication::activePopupWidget();
                     if (!Ready(menu))
                         return false;
                     QPointer<QWidget> shown(menu);
                     Later([shown] {
                         if (shown)
                             QTest::keyClick(shown, Qt::Key_Escape);
                     });
                     return true;
                 });
             Frame().realMenus = false;
         },
         false, false, true},
        {"a memo window closed",
         [&](const Holder &) { toolWindow(Qt::Key_C, Qt::Key_M, TOOL_MEMO); }, true},
        {"the logbook closed",
         [&](const Holder &) { toolWindow(Qt::Key_A, Qt::Key_L, TOOL_LOGBOOK); }, true},
    };

    // Counts the letters delivered to the holder.
    struct Letters : QObject {
        QWidget *holder = nullptr;
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress && watched == holder &&
                static_cast<QKeyEvent *>(event)->text() == QStringLiteral("z"))
                ++count;
            return false;
        }
    };

    for (const Holder &holder : holders) {
        for (const Transient &transient : transients) {
            if ((transient.treesOnly && !holder.tree) || (transient.toolWindow && holder.ownWindow) ||
                (transient.menu && !holder.menu))
                continue;
            SCOPED_TRACE(std::string(holder.name) + ", " + transient.name);
            Frame().offers.clear();
            QWidget *keys = holder.take();
            ASSERT_NE(keys, nullptr);
            ASSERT_EQ(QApplication::focusWidget(), keys) << FocusName();
            QWidget *window = keys->window();
            const int row = holder.tree ? CObjectTreeWnd::ObjectId(TreeOf(holder.tree)->currentItem()) : 0;

            ASSERT_NO_FATAL_FAILURE(transient.run(holder));
            Frame().offers.clear();
            if (!QTest::qWaitFor(
                    [&] {
                        return QApplication::activeWindow() == window &&
                               QApplication::focusWidget() == keys;
                    },
                    10000)) {
                // The next case starts from the user's clicks again.
                ADD_FAILURE() << "the keys are in " << FocusName() << " in "
                              << (QApplication::activeWindow()
                                      ? QApplication::activeWindow()->metaObject()->className()
                                      : "no window");
                WindowSystemActivatesTheFrame();
                continue;
            }
            if (window == frame.get())
                EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveCaptionHolds(keys); }, 60000));

            Letters letters;
            letters.holder = keys;
            qApp->installEventFilter(&letters);
            Type(QStringLiteral("zq"));
            qApp->removeEventFilter(&letters);
            EXPECT_EQ(letters.count, 1);
            Key(Qt::Key_Delete);
            Key(Qt::Key_F2);
            if (holder.tree) {
                const int current =
                    CObjectTreeWnd::ObjectId(TreeOf(holder.tree)->currentItem());
                EXPECT_EQ(current, row);
                EXPECT_EQ(Frame().offers.size(), 1);
                if (!Frame().offers.isEmpty())
                    EXPECT_EQ(Frame().offers.first().id, current);
                EXPECT_NE(CREdit4List::Active(), nullptr);
                if (CREdit4List::Active()) {
                    EXPECT_EQ(CREdit4List::Active()->GetItem(), current);
                    Key(Qt::Key_Escape);
                }
            } else {
                EXPECT_TRUE(Frame().offers.isEmpty());
                EXPECT_EQ(CREdit4List::Active(), nullptr);
            }
            if (frame->IsEditingText())
                EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("zq")));
            EXPECT_TRUE(Exists(TOPIC_TEXTS, textId));
            EXPECT_TRUE(Exists(TOPIC_TEXTGROUPS, groupId));
            for (int code : std::as_const(codeIds))
                EXPECT_TRUE(Exists(TOPIC_CODEWORDS, code));
            CREdit4List::DestroyActive();
        }
        if (overview && overview->isVisible() && holder.ownWindow) {
            overview->close();
            WindowSystemActivatesTheFrame();
        }
    }
    if (frame->IsEditingText())
        frame->DiscardEditedText();
}

// The weight box of a coding, opened from the codings overview's row menu
// (the box belongs to the main window) and ended by Escape or Return: the
// activation and the keys are back in the overview's list, where the arrows
// move and Delete asks about its coding, not about a tree's row.
TEST_F(KeysHomeTest, TheWeightBoxOfTheCodingsOverviewGivesTheKeysBackToIt)
{
    ClickRow(codeTree, TOPIC_CODEWORDS, codeIds[0]);
    ASSERT_TRUE(frame->RunCommand(32911));
    QPointer<COverviewTableDlg> overview = frame->OverviewWindow(TOPIC_CODINGS);
    ASSERT_NE(overview, nullptr);
    ActivateWindow(overview);
    CObjectListCtrl *list = overview->List();
    ASSERT_GE(list->model()->rowCount(), 3);
    for (Qt::Key end : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(end == Qt::Key_Escape ? "Escape" : "Return");
        Click(list->viewport(), Qt::LeftButton, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_EQ(QApplication::focusWidget(), list) << FocusName();
        Frame().realMenus = true;
        bool chosen = false;
        WhileRunning(
            [&] {
                Click(list->viewport(), Qt::RightButton,
                      list->visualRect(list->currentIndex()).center());
            },
            [&] {
                if (!chosen) {
                    QWidget *menu = QApplication::activePopupWidget();
                    if (!Ready(menu))
                        return false;
                    chosen = true;
                    Later([menu] { QTest::keyClick(menu, Qt::Key_W); });
                    return false;
                }
                QWidget *box = QApplication::activeModalWidget();
                if (!Ready(box))
                    return false;
                Later([box, end] { QTest::keyClick(box->windowHandle(), end); });
                return true;
            });
        Frame().realMenus = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::activeWindow() == overview &&
                       QApplication::focusWidget() == list;
            },
            10000))
            << FocusName();
        Frame().offers.clear();
        Key(Qt::Key_Down);
        EXPECT_EQ(list->currentIndex().row(), 1);
        Key(Qt::Key_Delete);
        ASSERT_EQ(Frame().offers.size(), 1);
        EXPECT_EQ(Frame().offers.first().kind, TOPIC_CODINGS);
    }
    for (int code : std::as_const(codeIds))
        EXPECT_TRUE(Exists(TOPIC_CODEWORDS, code));
    overview->close();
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
        Click(name);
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


