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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SplashTest, MissingPictureMeansNoSplashAndNoError)
{
    CSplash *splash = reinterpret_cast<CSplash *>(1);
    EXPECT_EQ(CSplash::Start(9999, 100, 0, &splash), nullptr);
    EXPECT_EQ(splash, nullptr);
}

TEST(SplashTest, WaitsForTheMainWindowAfterItsTimeOut)
{
    CSplash *splash = nullptr;
    ASSERT_NE(CSplash::Start(CTalApp::SPLASH_BITMAP, 10, 0, &splash), nullptr);
    ASSERT_NE(splash, nullptr);
    QPointer<CSplashWnd> wnd = splash->Window();
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(wnd->size(), DrawSplashPicture().size());

    QWidget *main = nullptr;
    wnd->m_mainWindow = [&main] { return main; };
    QTest::qWait(40);
    Settle();
    // Time-out passed without a main window: still there, looking again every 100 ms.
    ASSERT_FALSE(wnd.isNull());
    EXPECT_TRUE(wnd->IsTimerActive());
    EXPECT_EQ(wnd->TimerInterval(), CSplashWnd::RECHECK_MS);

    QWidget window;
    main = &window;
    QTest::qWait(150);
    Settle();
    EXPECT_TRUE(wnd.isNull());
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
    bool splashShownWithMessage = true;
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
