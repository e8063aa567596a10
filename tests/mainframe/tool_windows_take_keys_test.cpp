// Every tool window the menus open comes to the front with the keys: Delete
// and letters typed right after act in it, and no question about the tree
// row behind it appears. Tried on a real X display without a window manager,
// where a window that is only shown stays behind the keys: the offscreen
// platform makes each window it shows the active one by itself.

#include "generated_frame_fixture.h"

#include "data/activation_conditions.h"
#include "data/row_cursor.h"
#include "modeler/modeler_commands.h"
#include "modeler/modeler_dlg.h"
#include "panes/check_list_dlg.h"
#include "panes/code_toolbar_dlg.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_options_dlgs.h"
#include "tools/logical_activation_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_dlg.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/qnt_codes_dlg.h"

#include "support/xvfb_server.h"

#include <QListWidget>
#include <QProcess>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <functional>
#include <set>

namespace
{

// The frame with the Delete question recorded (the object it would ask
// about) and answered with Cancel.
class OfferFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    QList<std::pair<int, int>> offers;
    bool ConfirmAtPoint(int, const QPoint &) override
    {
        offers << std::pair{GetObjectContext().kind, GetObjectContext().id};
        return false;
    }
};

// Answers each dialog a command opens before its tool window: with Return
// as the user ends it, unless the case answers it itself. A box or dialog
// that comes afterwards, while the keys are tried, is ended with Escape.
class CModalAnswers : public QObject
{
public:
    CModalAnswers()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !modal->windowHandle() ||
                !modal->windowHandle()->isExposed() || QApplication::activeWindow() != modal)
                return;
            if (m_answering) {
                if (m_answer) {
                    m_answer(modal);
                    return;
                }
                QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
                return;
            }
            unexpected << modal->metaObject()->className();
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
        });
        m_timer.start();
    }
    // Dialogs from now on are the command's, answered by `answer` (Return
    // when none).
    void Answer(std::function<void(QWidget *)> answer)
    {
        m_answering = true;
        m_answer = std::move(answer);
    }
    void Stop() { m_answering = false; }
    QStringList unexpected;

private:
    QTimer m_timer;
    bool m_answering = false;
    std::function<void(QWidget *)> m_answer;
};

// Where a key went: how many of the objects of a window it was offered to
// (as a key or as a shortcut).
class CKeysReaching : public QObject
{
public:
    CKeysReaching() { qApp->installEventFilter(this); }
    ~CKeysReaching() override { qApp->removeEventFilter(this); }
    int In(const QWidget *window) const { return m_seen.count(window); }
    void Clear() { m_seen.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride &&
            event->type() != QEvent::Shortcut)
            return false;
        if (watched->isWidgetType())
            m_seen << static_cast<QWidget *>(watched)->window();
        else if (auto *owner = qobject_cast<QWidget *>(
                     qobject_cast<QShortcut *>(watched) ? watched->parent() : nullptr))
            m_seen << owner->window();
        return false;
    }

private:
    QList<const QWidget *> m_seen;
};

class ToolWindowsOnXTest : public GeneratedFrameTest
{
protected:
    void SetUp() override
    {
        // Started by ToolWindowsTakeTheKeysTest.OnARealDisplayWithoutAWindowManager.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "runs on an X display";
        ASSERT_NO_FATAL_FAILURE(OpenGenerated<OfferFrame>(4));
    }
    OfferFrame &Frame() { return static_cast<OfferFrame &>(*frame); }
    // A click on the text in the document tree: that tree has the keys, and
    // the text is its row.
    void ClickText()
    {
        ASSERT_NO_FATAL_FAILURE(ClickRow(docTree, TOPIC_TEXTS, textId));
        ASSERT_EQ(QApplication::focusWidget(), docTree->TreeCtrl());
    }
    void ActivateFrame()
    {
        frame->activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return QApplication::activeWindow() == frame.get(); }, 30000));
    }
    bool TextExists()
    {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, false);
    }
    static bool HasControlForKeys(const QWidget *window)
    {
        const QList<QWidget *> controls = window->findChildren<QWidget *>();
        return std::any_of(controls.cbegin(), controls.cend(), [](const QWidget *w) {
            return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
        });
    }
    static std::string Name(const QWidget *widget)
    {
        return widget ? std::string(widget->metaObject()->className()) + " \"" +
                            widget->windowTitle().toStdString() + "\""
                      : std::string("none");
    }
};

// Each window a menu command opens, opened with the keys in the document
// tree: it is the active window at once, a control of its own has the keys,
// and Delete and letters go to it. No question about the text clicked in the
// tree comes. Every slot of the frame's tool windows is among them, so a new
// kind of tool window that does not take the keys fails here.
TEST_F(ToolWindowsOnXTest, DISABLED_EveryToolWindowTheMenusOpenTakesTheKeys)
{
    CModalAnswers modals;
    // The dialogs a command asks first, answered as the user would.
    frame->m_runCodeChoice = [](CCodeCheckListDlg &dialog) {
        for (CodeCheckItem &item : dialog.m_items)
            item.ticked = true;
        return true;
    };
    frame->m_runSequenceOptions = [](CSeqBrowserOptDlg &) { return true; };
    frame->m_runConditionDialog = [this](CLogicalActivationDlg &dialog) {
        CIdArray fields;
        doc->m_store.GetFieldIds(TOPIC_TEXTS, fields, false);
        ActivationCondition any;
        any.m_fieldId = fields.value(0);
        any.m_operator = ACTIVATION_OP_NOT_EQUAL;
        dialog.m_conditions.append(any);
        return true;
    };
    frame->m_runCodesDialog = [](CQntCodesDlg &dialog) {
        for (CodeChoice &code : dialog.m_codes)
            code.checked = true;
        dialog.m_nDepth = 1;
        return true;
    };
    const auto searchFor = [](const QString &term) {
        return [term](QWidget *modal) {
            auto *search = qobject_cast<CSearchDlg *>(modal);
            if (!search)
                return;
            if (!CREdit4List::Active()) {
                search->OnAddTerm();
                if (CREdit4List *editor = CREdit4List::Active()) {
                    editor->EditControl()->setPlainText(term);
                    editor->EndEdit(true);
                }
            }
            search->accept();
        };
    };
    const auto overview = [this](int type) {
        return [this, type]() -> QWidget * { return frame->OverviewWindow(type); };
    };
    const auto tool = [this](int slot) {
        return [this, slot]() -> QWidget * { return frame->GetToolWindow(slot); };
    };
    const auto chart = [this](int kind) {
        return [this, kind]() -> QWidget * { return frame->ChartBrowser(kind); };
    };
    const auto openText = [this] { ASSERT_TRUE(doc->OpenText(textId)); };

    struct Case {
        const char *name;
        int command; // run from the frame's menu
        std::function<QWidget *()> window;
        std::function<void()> prepare = {};
        std::function<void(QWidget *)> answer = {}; // the dialog before the window
    };
    const QList<Case> cases = {
        {"texts", 32912, overview(TOPIC_TEXTS)},
        {"text variables", 33211, overview(TOPIC_TEXTS)},
        {"codes", 32991, overview(TOPIC_CODEWORDS)},
        {"codings", 32911, overview(TOPIC_CODINGS)},
        {"memos", 32784, overview(TOPIC_MEMOS)},
        {"my memos", 33220, overview(TOPIC_MEMOS)},
        {"my code memos", 33223, overview(TOPIC_MEMOS)},
        {"my text memos", 33222, overview(TOPIC_MEMOS)},
        {"memos of the open text", 33224, overview(TOPIC_MEMOS), openText},
        {"links", 33218, overview(TOPIC_LINK_PAIRS)},
        {"retrieved segments", 20109, overview(TOPIC_CODINGS)},
        {"lexical search", 32910, overview(TOPIC_SEARCH_HITS), {}, searchFor(QStringLiteral("a*"))},
        {"search hits", 32989, overview(TOPIC_SEARCH_HITS)},
        {"word frequency", 33065, overview(TOPIC_WORD_RECORDS)},
        {"word records", 33067, overview(TOPIC_WORD_RECORDS)},
        {"dictionary count", 33090, overview(TOPIC_WORD_RECORDS)},
        {"code categories", 33098, overview(TOPIC_WORD_RESULTS),
         [this] {
             // The table of the last count of code categories.
             frame->OnCodeFrequency(TOPIC_TEXT_ROOT, 0);
             if (QWidget *made = frame->OverviewWindow(TOPIC_WORD_RESULTS))
                 made->close();
             ASSERT_GT(doc->m_store.GetRowCount(TOPIC_WORD_RESULTS), 0);
         }},
        {"dictionary", 33084, tool(TOOL_DICTIONARY)},
        {"coding query", 20101, tool(TOOL_CODING_QUERY)},
        {"code matrix", 33129, chart(0)},
        {"code relations", 33163, chart(1)},
        {"code sequence of the text", 33215, chart(2)},
        {"texts by paragraphs", 33225, chart(3)},
        {"chart of the activated codes", 5795, chart(4),
         [this] { doc->ActivateAllCodes(true, false); }},
        {"modeler", 33166, tool(TOOL_MODELER_1)},
        {"document portrait", 33201, tool(TOOL_PORTRAIT)},
        {"logbook", 33234, tool(TOOL_LOGBOOK)},
        {"new memo at the selection", 5797, tool(TOOL_MEMO), openText},
        {"code tool bar", 33265, [this]() -> QWidget * { return frame->CodeToolbar(); }},
        {"tip of the day", 33125, tool(TOOL_TIP)},
    };

    std::set<int> covered;
    auto cover = [&](QWidget *window) {
        for (int slot = 0; slot < TOOL_WINDOW_COUNT; ++slot)
            if (frame->GetToolWindow(slot) == window)
                covered.insert(slot);
        if (window == frame->CodeToolbar())
            covered.insert(TOOL_CODE_TOOLBAR);
    };
    // Tries the keys on the window a step opened.
    auto tryKeys = [&](const char *name, const std::function<QWidget *()> &opened) {
        SCOPED_TRACE(name);
        QWidget *window = opened();
        ASSERT_NE(window, nullptr) << "the command opened no window";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
        // A window that is to take the keys has them long before this.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
            << "the active window is " << Name(QApplication::activeWindow());
        // A control of the window has the keys; or, in a window with none
        // that takes them, the window itself.
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus ? focus->window() == window : !HasControlForKeys(window))
            << "the keys are in " << Name(focus);
        cover(window);

        // Keys as the window system sends them: to the window that is active.
        QWidget *active = QApplication::activeWindow();
        QWindow *keysTo = (active ? active : frame.get())->windowHandle();
        CKeysReaching reaching;
        for (int key : {int(Qt::Key_Delete), int(Qt::Key_Z), int(Qt::Key_Q)}) {
            reaching.Clear();
            QTest::keyClick(keysTo, Qt::Key(key));
            EXPECT_GT(reaching.In(window), 0) << "key " << key << " did not reach the window";
            EXPECT_EQ(reaching.In(frame.get()), 0) << "key " << key << " reached the main window";
        }
        for (const auto &[kind, id] : std::as_const(Frame().offers))
            EXPECT_FALSE(kind == TOPIC_TEXTS && id == textId) << "Delete offered the tree's text";
        EXPECT_TRUE(TextExists());
        Frame().offers.clear();
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ActivateFrame());
        if (c.prepare) {
            ASSERT_NO_FATAL_FAILURE(c.prepare());
        }
        ASSERT_NO_FATAL_FAILURE(ClickText());
        modals.Answer(c.answer);
        ASSERT_TRUE(frame->RunCommand(c.command)) << "the command is not offered";
        modals.Stop();
        ASSERT_NO_FATAL_FAILURE(tryKeys(c.name, c.window));
        if (QWidget *window = c.window())
            window->close();
        doc->ActivateAllCodes(false, false);
    }

    // The modeler's second window, from its own menu.
    ASSERT_NO_FATAL_FAILURE(ActivateFrame());
    ASSERT_TRUE(frame->RunCommand(33166));
    CModelerDlg *first = frame->ModelerWindow(true);
    ASSERT_NE(first, nullptr);
    first->m_tell = [](const QString &) {};
    first->RunCommand(MCMD_NEW_MODEL);
    QListWidget *models = first->ModelList();
    for (int row = 0; row < models->count(); ++row)
        models->item(row)->setSelected(models->item(row)->data(Qt::UserRole).toInt() !=
                                       first->OpenModelId());
    first->RunCommand(MCMD_SECOND_WINDOW);
    ASSERT_NO_FATAL_FAILURE(tryKeys("second modeler window",
                                    [this]() -> QWidget * { return frame->ModelerWindow(false); }));

    for (int slot = 0; slot < TOOL_WINDOW_COUNT; ++slot)
        EXPECT_TRUE(covered.count(slot)) << "no case opens the tool window of slot " << slot;
    EXPECT_TRUE(modals.unexpected.isEmpty()) << modals.unexpected.join(u' ').toStdString();
}

// Runs the test above in a copy of this program on a virtual X display of
// its own, which has no window manager.
TEST(ToolWindowsTakeTheKeysTest, OnARealDisplayWithoutAWindowManager)
{
    CXvfbServer display;
    if (!display.Start())
        GTEST_SKIP() << "no virtual display could be started (needs Xvfb)";
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.Name());
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ToolWindowsOnXTest.*"),
                QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(copy.waitForStarted(30000));
    const bool ended = copy.waitForFinished(280000);
    const QByteArray said = copy.readAll();
    ASSERT_TRUE(ended) << "the copy on the display did not end:\n" << said.toStdString();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(copy.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

} // namespace
