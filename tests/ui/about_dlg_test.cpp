/*
 * Checks the link control and the about dialog without starting a browser. The link tests replace
 * the static opener of CStaticLink with one that records each address and returns a preset answer,
 * so a test can see both what would be opened and how the link's colour reacts. The dialog test
 * sets the global version text, then clicks the dialog with either button.
 */
#include "ui/about_dlg.h"

#include "shell/app_globals.h"
#include "shell/language_bundle.h"
#include "shell/program_strings.h"
#include "ui/control_id.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class StaticLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = CStaticLink::s_opener;
        // The opener is shared by all links and captures this fixture, so TearDown must put the
        // saved one back before the fixture is gone.
        CStaticLink::s_opener = [this](const QUrl &url) {
            m_opened.append(url.toString());
            return m_openWorks;
        };
    }
    void TearDown() override { CStaticLink::s_opener = m_saved; }

    std::function<bool(const QUrl &)> m_saved;
    QStringList m_opened;
    // What the replaced opener reports; false plays a failed open.
    bool m_openWorks = true;
};

TEST_F(StaticLinkTest, TargetComesFromTheBundleStringOfTheControlIdBeforeTheText)
{
    CLanguageBundle bundle;
    ASSERT_TRUE(
        bundle.Load(QStringLiteral(TALVER_BIN_DIR "/"), 1, ProgramString(PROGRAM_STRING_BUILD)).ok);
    CStaticLink withString;
    withString.setText(QStringLiteral("Visit us"));
    SetControlId(&withString, CAboutDlg::IDC_LINK_WEB);
    EXPECT_EQ(withString.TextColor(), QColor::fromRgb(CStaticLink::COLOR_UNVISITED));
    QTest::mouseClick(&withString, Qt::LeftButton);
    ASSERT_EQ(m_opened.size(), 1);
    // "Visit us" is no address, so an opened https address can only come from the string for the
    // control id.
    EXPECT_TRUE(m_opened[0].startsWith(QStringLiteral("https://"))) << qPrintable(m_opened[0]);
    EXPECT_EQ(withString.TextColor(), QColor::fromRgb(CStaticLink::COLOR_VISITED));

    CStaticLink byText;
    byText.setText(QStringLiteral("https://example.org/page"));
    // This id is meant to have no string in the bundle, which leaves the link's own text as the
    // target.
    SetControlId(&byText, 4711);
    EXPECT_TRUE(byText.Follow());
    EXPECT_EQ(byText.Target(), QStringLiteral("https://example.org/page"));
}

TEST_F(StaticLinkTest, OnlyWebAddressesAreOpened)
{
    // The last entry has an allowed scheme but no host, and is refused as well.
    const char *refused[] = {"/usr/bin/xterm", "file:///etc/passwd", "javascript:alert(1)",
                             "ftp://example.org/", "https://"};
    for (const char *target : refused) {
        CStaticLink link(QString::fromLatin1(target));
        EXPECT_FALSE(link.Follow()) << target;
        EXPECT_EQ(link.TextColor(), QColor::fromRgb(CStaticLink::COLOR_UNVISITED)) << target;
    }
    // The refusal comes before the opener is called, not from its answer.
    EXPECT_TRUE(m_opened.isEmpty());

    // A failed open keeps the link unvisited.
    m_openWorks = false;
    CStaticLink link(QStringLiteral("http://example.org"));
    EXPECT_FALSE(link.Follow());
    EXPECT_EQ(link.TextColor(), QColor::fromRgb(CStaticLink::COLOR_UNVISITED));
}

TEST(AboutDlgTest, ShowsTheVersionAndClosesOnEitherButton)
{
    const QString savedVersion = g_versionText;
    g_versionText = QStringLiteral("2007  R161210-ENG");
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        CAboutDlg dlg;
        dlg.show();
        EXPECT_TRUE(dlg.VersionText().endsWith(QStringLiteral(" 2007  R161210-ENG")))
            << qPrintable(dlg.VersionText());
        ASSERT_NE(FindControl(&dlg, CAboutDlg::IDC_LINK_WEB), nullptr);
        ASSERT_NE(FindControl(&dlg, CAboutDlg::IDC_LINK_SUPPORT), nullptr);
        // A new dialog already has result 0, so another value is set first; reading 0 afterwards
        // shows that the click itself closed the dialog with that result.
        dlg.setResult(5);
        QTest::mouseClick(&dlg, button, Qt::NoModifier, QPoint(2, 2));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), 0);
    }
    // The version text is global and would otherwise stay changed for later tests.
    g_versionText = savedVersion;
}

} // namespace
