/*
 * Drives the start-up splash through a failed start, a time-out, a mouse click, a close from
 * outside and an error message, then checks that the text renderers are made and released. Start
 * hands the new splash back through the pointer it is given, and that pointer must be null again
 * once the window is gone. A QPointer watches the window itself, and Settle carries out the queued
 * close and delete before either is checked.
 */
#include "ui/splash.h"

#include "shell/tal_app.h"
#include "ui/app_ui_services.h"
#include "ui/text_renderer.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

void Settle()
{
    QCoreApplication::processEvents();
    // Without a running event loop, processEvents leaves deleteLater requests in the queue, so
    // they are sent by hand. This comes second because the close handled above may be what queues
    // the delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SplashTest, MissingPictureMeansNoSplashAndNoError)
{
    // A non-null start value proves that the failed start writes null itself; the test never
    // follows this pointer.
    CSplash *splash = reinterpret_cast<CSplash *>(1);
    EXPECT_EQ(CSplash::Start(9999, 100, 0, &splash), nullptr);
    EXPECT_EQ(splash, nullptr);
}

// Waits for the condition as long as a busy machine may need; false when it
// never came true.
template <typename Condition> bool WaitFor(Condition condition)
{
    return QTest::qWaitFor(condition, 60000);
}

TEST(SplashTest, WaitsForTheMainWindowAfterItsTimeOut)
{
    CSplash *splash = nullptr;
    ASSERT_NE(CSplash::Start(CTalApp::SPLASH_BITMAP, 10, 0, &splash), nullptr);
    ASSERT_NE(splash, nullptr);
    QPointer<CSplashWnd> wnd = splash->Window();
    QWidget *main = nullptr;
    int looks = 0;
    // Captured by reference, so setting main later changes the answer of the next look.
    wnd->m_mainWindow = [&main, &looks] {
        ++looks;
        return main;
    };
    EXPECT_TRUE(wnd->isVisible());
    // The product picture is 480 x 300, and the window is exactly as large.
    EXPECT_EQ(wnd->size(), QSize(480, 300));
    EXPECT_EQ(wnd->TimerInterval(), 10);

    // Time-out passed without a main window: the splash stays and looks again
    // every 100 ms, however long that takes on a busy machine.
    ASSERT_TRUE(WaitFor([&] { return looks >= 3; }));
    ASSERT_FALSE(wnd.isNull());
    EXPECT_TRUE(wnd->IsTimerActive());
    EXPECT_EQ(wnd->TimerInterval(), CSplashWnd::RECHECK_MS);

    QWidget window;
    main = &window;
    EXPECT_TRUE(WaitFor([&] {
        Settle();
        return wnd.isNull();
    }));
    EXPECT_EQ(splash, nullptr);
}

TEST(SplashTest, CloseFromOutsideAndAgainWhenGone)
{
    ASSERT_EQ(g_pSplash, nullptr);
    ASSERT_NE(CSplash::Start(CTalApp::SPLASH_BITMAP, -1, 0, &g_pSplash), nullptr);
    QPointer<CSplashWnd> wnd = g_pSplash->Window();
    EXPECT_FALSE(wnd->IsTimerActive());
    CloseStartupSplash();
    CloseStartupSplash(); // twice before the queued close runs
    Settle();
    EXPECT_TRUE(wnd.isNull());
    EXPECT_EQ(g_pSplash, nullptr);
    CloseStartupSplash(); // gone: nothing happens
}

TEST(SplashTest, InputClosesOnlyWithTheInputFlag)
{
    for (int flags : {0, CSplashWnd::FLAG_CLOSE_ON_INPUT}) {
        CSplash *splash = nullptr;
        ASSERT_NE(CSplash::Start(CTalApp::SPLASH_BITMAP, -1, quint16(flags), &splash), nullptr);
        QPointer<CSplashWnd> wnd = splash->Window();
        QTest::mouseClick(wnd, Qt::LeftButton);
        Settle();
        EXPECT_EQ(wnd.isNull(), flags != 0) << flags;
        // Without the flag the click leaves the window open and it is closed here; with the flag
        // splash is already null.
        if (splash)
            splash->CloseSplash();
        Settle();
        EXPECT_EQ(splash, nullptr);
    }
}

TEST(AppUiServicesTest, ErrorMessageTakesTheSplashAway)
{
    ASSERT_NE(CSplash::Start(CTalApp::SPLASH_BITMAP, -1, 0, &g_pSplash), nullptr);
    QPointer<CSplashWnd> wnd = g_pSplash->Window();
    // Starts as true so that the test fails if the timer callback never runs.
    bool splashShownWithMessage = true;
    // Fires inside the message box's own event loop, while ShowErrorMessage is still blocked;
    // closing the box is what lets that call return.
    QTimer::singleShot(0, [&] {
        splashShownWithMessage = wnd && wnd->isVisible();
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    CAppUiServices().ShowErrorMessage(QStringLiteral("text"), QStringLiteral("caption"));
    Settle();
    EXPECT_FALSE(splashShownWithMessage);
    EXPECT_EQ(g_pSplash, nullptr);
}

TEST(AppUiServicesTest, RenderersAreMadeAndReleased)
{
    CAppUiServices ui;
    ui.CreateRenderers(190);
    for (CTextRenderer *renderer : g_textRenderers)
        ASSERT_NE(renderer, nullptr);
    ui.DestroyRenderers();
    for (CTextRenderer *renderer : g_textRenderers)
        EXPECT_EQ(renderer, nullptr);
}

} // namespace
