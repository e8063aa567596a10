/*
 * Tests the tip window against real files in a temporary folder: how it lists, orders and pages
 * tips, what it does with unreadable ones, and what it writes to the settings on closing. A
 * fixture redirects the application profile to a file in that folder and restores the old path
 * afterwards. Tests put the tip files and the stored index in place before showing the window, as
 * listing and starting position are checked right after show(). Closing is followed by an explicit
 * delivery of deferred deletes, since no event loop runs here.
 */
#include "ui/tip_dlg.h"

#include "shell/language_bundle.h"
#include "shell/profile.h"
#include "shell/program_strings.h"
#include "shell/tal_app.h"
#include "support/pipe_device_files.h"
#include "ui/rich_edit50_ctrl.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class TipDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Ends in a slash because file names are appended to it directly.
        m_program = m_dir.path() + QStringLiteral("/program/");
        ASSERT_TRUE(QDir().mkpath(m_program));
        // The old path must be read before the new one is set; TearDown() hands it back so that
        // later tests do not write to a deleted folder.
        m_savedProfile = AppProfile().Path();
        AppProfile().SetPath(m_dir.path() + QStringLiteral("/settings.ini"));
    }
    void TearDown() override { AppProfile().SetPath(m_savedProfile); }

    // Wraps the text in a minimal RTF document. The text goes in unescaped and as Latin-1, so it
    // must hold no backslash, no braces and no characters beyond that set.
    void WriteTip(const QString &name, const QString &text)
    {
        QFile file(m_program + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi ");
        file.write(text.toLatin1());
        file.write("\\par}");
    }
    // A deferred delete is normally carried out when control returns to the event loop. The tests
    // have none, so the pending deletes of all objects are delivered by hand; without this a
    // closed window would still exist.
    static void DeleteClosed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString Text(CTipDlg *dlg) { return dlg->TipText()->GetTextUnicode(); }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_savedProfile;
};

TEST_F(TipDlgTest, TipsAreOrderedIgnoringCaseAndPagedWithWrapping)
{
    // A case-sensitive order would put "TIP00000003" and "Tip00000010" before "tip00000002". The
    // files are also created out of order, and one has an extension in capitals that must still be
    // recognised.
    WriteTip(QStringLiteral("Tip00000010.tip"), QStringLiteral("ten"));
    WriteTip(QStringLiteral("tip00000002.tip"), QStringLiteral("two"));
    WriteTip(QStringLiteral("TIP00000003.TIP"), QStringLiteral("three"));
    WriteTip(QStringLiteral("readme.txt"), QStringLiteral("no tip"));

    CTipDlg *slot = nullptr;
    auto *dlg = new CTipDlg(nullptr, &slot, m_program);
    slot = dlg;
    // Taken before show(), because displaying a tip appends its number to the title.
    const QString caption = dlg->windowTitle();
    dlg->show();
    EXPECT_EQ(dlg->TipTitles(),
              (QStringList{QStringLiteral("tip00000002"), QStringLiteral("TIP00000003"),
                           QStringLiteral("Tip00000010")}));
    EXPECT_EQ(Text(dlg), QStringLiteral("two"));
    // The number comes from the file name without its leading zeros: the tip at index 0 shows 2.
    EXPECT_EQ(dlg->windowTitle(), caption + QStringLiteral("   (2)"));
    EXPECT_TRUE(dlg->TipText()->isReadOnly());

    // Steps back from index 0 to the last index, 2; the next step forward wraps to 0 again.
    dlg->ShowPreviousTip();
    EXPECT_EQ(dlg->CurrentIndex(), 2);
    EXPECT_EQ(dlg->windowTitle(), caption + QStringLiteral("   (10)"));
    EXPECT_EQ(Text(dlg), QStringLiteral("ten"));
    dlg->ShowNextTip();
    EXPECT_EQ(dlg->CurrentIndex(), 0);
    dlg->ShowNextTip();
    EXPECT_EQ(Text(dlg), QStringLiteral("three"));
}

TEST_F(TipDlgTest, TipReplacedByAPipeOrAnEndlessDeviceIsSkipped)
{
    WriteTip(QStringLiteral("tip00000001.tip"), QStringLiteral("one"));
    WriteTip(QStringLiteral("tip00000002.tip"), QStringLiteral("two"));
    WriteTip(QStringLiteral("tip00000003.tip"), QStringLiteral("three"));
    CTipDlg *slot = nullptr;
    auto *dlg = new CTipDlg(nullptr, &slot, m_program);
    slot = dlg;
    dlg->show();
    ASSERT_EQ(dlg->TipTitles().size(), 3);
    ASSERT_EQ(Text(dlg), QStringLiteral("one"));

    // The folder changes while the window is open.
    const QString second = m_program + QStringLiteral("tip00000002.tip");
    const QString third = m_program + QStringLiteral("tip00000003.tip");
    // The files are swapped under the same names after the window has built its list, so the list
    // still has three entries and the trouble shows when a tip is loaded.
    ASSERT_TRUE(QFile::remove(second) && MakeFifo(second));
    ASSERT_TRUE(QFile::remove(third) && MakeLinkToDevZero(third));
    {
        // Opening a pipe for reading blocks until a writer appears. The guard spans just this one
        // step and reports whether the window got stuck in it.
        FifoHangGuard guard(second);
        dlg->ShowNextTip();
        EXPECT_FALSE(guard.Fired()) << "the tip window waited on the pipe";
    }
    // The position moves on although nothing could be loaded, so paging does not stick at the bad
    // file; the text of the last good tip stays.
    EXPECT_EQ(dlg->CurrentIndex(), 1);
    EXPECT_EQ(Text(dlg), QStringLiteral("one"));
    // The device never reports an end, so reading the file to its end would not return.
    dlg->ShowNextTip();
    EXPECT_EQ(dlg->CurrentIndex(), 2);
    EXPECT_EQ(Text(dlg), QStringLiteral("one"));
    delete dlg;
}

TEST_F(TipDlgTest, CaptionIsShownAsItStands)
{
    WriteTip(QStringLiteral("tip00000007.tip"), QStringLiteral("seven"));
    CTipDlg *slot = nullptr;
    auto *dlg = new CTipDlg(nullptr, &slot, m_program);
    slot = dlg;
    // The placeholders are there on purpose: a title built by passing the caption through
    // QString::arg() would replace them with the number or the caption.
    dlg->setWindowTitle(QStringLiteral("Tip %2 of %1"));
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Tip %2 of %1   (7)"));
    dlg->close();
    DeleteClosed();
}

TEST_F(TipDlgTest, ClosingRemembersNextTipStartUpFlagAndPlacement)
{
    // The number is padded to eight digits, so 1 gives "tip00000001.tip".
    for (int i = 1; i <= 3; ++i)
        WriteTip(QStringLiteral("tip%1.tip").arg(i, 8, 10, QLatin1Char('0')),
                 QStringLiteral("tip %1").arg(i));
    CProfile &profile = AppProfile();
    // The stored value is a zero-based index, so 2 means the third tip.
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("Tipp"), 2);

    CTipDlg *slot = nullptr;
    // A QPointer shows whether the window has really been deleted and not just hidden.
    QPointer<CTipDlg> dlg = new CTipDlg(nullptr, &slot, m_program);
    slot = dlg;
    dlg->m_bStartup = true;
    dlg->show();
    EXPECT_EQ(dlg->CurrentIndex(), 2); // the last tip
    dlg->findChild<QCheckBox *>()->setChecked(false);
    dlg->close();
    DeleteClosed();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(slot, nullptr);
    // Closing stores the index after the one shown, 2 + 1 = 3, without wrapping it to the number
    // of tips.
    EXPECT_EQ(profile.GetInt(QStringLiteral("Tipps"), QStringLiteral("Tipp"), -1), 3);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), -1), 0);
    WindowPlacement placement;
    // Only the form of the stored placement is checked, because the actual position depends on the
    // window system.
    EXPECT_TRUE(ParseWindowPlacementText(
        profile.GetString(QStringLiteral("Tipps"), QStringLiteral("WindowPos")), placement));

    // The stored index is past the last tip: the next opening starts again at the first.
    auto *again = new CTipDlg(nullptr, nullptr, m_program);
    again->show();
    EXPECT_EQ(again->CurrentIndex(), 0);
    EXPECT_EQ(Text(again), QStringLiteral("tip 1"));
    again->reject(); // Escape closes and saves as well
    DeleteClosed();
    EXPECT_EQ(profile.GetInt(QStringLiteral("Tipps"), QStringLiteral("Tipp"), -1), 1);
}

TEST_F(TipDlgTest, EmptyFolderShowsAnEmptyWindowWhoseButtonsDoNothing)
{
    auto *dlg = new CTipDlg(nullptr, nullptr, m_program);
    const QString caption = dlg->windowTitle();
    dlg->show();
    // With no tips there is nothing to wrap around: the index has to stay 0 and the title must get
    // no number.
    dlg->ShowNextTip();
    dlg->ShowPreviousTip();
    EXPECT_EQ(dlg->CurrentIndex(), 0);
    EXPECT_TRUE(Text(dlg).isEmpty());
    EXPECT_EQ(dlg->windowTitle(), caption);
    dlg->close();
    DeleteClosed();
}

TEST_F(TipDlgTest, BundledTipsOfBothLanguagesAreReadable)
{
    for (int language : {0, 1}) {
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle
                        .Load(QStringLiteral(TALVER_BIN_DIR "/"), language,
                              ProgramString(PROGRAM_STRING_BUILD))
                        .ok);
        // Needed for the second round. Paging through the whole list ends at index 0 again, and
        // closing then stores 1, so the next window would open on its second tip and the numbers
        // below would be off by one.
        AppProfile().WriteInt(QStringLiteral("Tipps"), QStringLiteral("Tipp"), 0);
        auto *dlg = new CTipDlg(nullptr, nullptr, QStringLiteral(TALVER_BIN_DIR "/"));
        dlg->show();
        EXPECT_GE(dlg->TipTitles().size(), 5) << qPrintable(dlg->TipFolder());
        for (int i = 0; i < dlg->TipTitles().size(); ++i) {
            EXPECT_GT(Text(dlg).size(), 40) << qPrintable(dlg->TipTitles()[i]);
            // This also requires the bundled tips to be numbered from 1 without gaps.
            EXPECT_TRUE(dlg->windowTitle().endsWith(QStringLiteral("(%1)").arg(i + 1)));
            dlg->ShowNextTip();
        }
        dlg->close();
        DeleteClosed();
    }
}

} // namespace
