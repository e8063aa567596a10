/*
 * Checks that the global list of favourite codes follows the project's codes, both while its
 * toolbar window is closed and while it is open. The fixture opens a project in a frame and makes
 * three codes, b nested under a. The test then writes the global list directly, deletes codes or
 * opens the window, and compares the result.
 */
#include "frame_fixture.h"

#include "data/project_settings.h"
#include "data/topic_ids.h"
#include "panes/code_toolbar_dlg.h"

#include <QListWidget>
#include <QTest>

namespace
{

class FrameCodesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        a = doc->NewCode(0, QStringLiteral("Alpha"), 0);
        b = doc->NewCode(a, QStringLiteral("Beta"), 0);
        c = doc->NewCode(0, QStringLiteral("Gamma"), 0);
        ASSERT_GT(c, 0);
    }
    void TearDown() override
    {
        if (frame && frame->CodeToolbar())
            frame->CodeToolbar()->close();
        // Lets the event loop run after the close; the frame forgets the window by then, as the
        // end of the test below shows.
        QTest::qWait(10);
        // The list is global, so ids left in it would reach the next test.
        g_toolbarCodeIds.clear();
        FrameTest::TearDown();
    }
    int a = 0, b = 0, c = 0;
};

TEST_F(FrameCodesTest, DeletedCodesLeaveTheFavouritesWithAndWithoutTheWindow)
{
    g_toolbarCodeIds = {c, a, c};
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, c));
    EXPECT_EQ(g_toolbarCodeIds, (QList<int>{a, c})); // the first occurrence only

    g_toolbarCodeIds = {b, 999, a};
    ASSERT_TRUE(frame->RunCommand(33265));
    CCodeToolbarDlg *window = frame->CodeToolbar();
    ASSERT_NE(window, nullptr);
    // The favourite whose code is gone is dropped as the window opens.
    EXPECT_EQ(g_toolbarCodeIds, (QList<int>{b, a}));
    ASSERT_EQ(window->CodeList()->count(), 2);
    // The row shows the path from the parent down, since b was made under a.
    EXPECT_EQ(window->CodeList()->item(0)->text(), QStringLiteral("Alpha\\Beta"));
    // A second run raises the same window.
    ASSERT_TRUE(frame->RunCommand(33265));
    EXPECT_EQ(frame->CodeToolbar(), window);

    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, b));
    EXPECT_EQ(g_toolbarCodeIds, QList<int>{a});
    EXPECT_EQ(window->CodeList()->count(), 1);

    window->close();
    QTest::qWait(10);
    EXPECT_EQ(frame->CodeToolbar(), nullptr);
}

} // namespace
