/*
 * Checks how the main frame's settings travel between the profile and the running window. The
 * round-trip tests let MakeFrame() read a profile, look at the frame's getters and some globals,
 * then save or close and read the profile again, so stored values have to be written before the
 * frame is made. Other tests feed the placement parser, the tool tip and file dialog texts and the
 * character set commands directly. The string provider, the word delimiters and g_charSet live
 * outside the frame, so tests that change them put them back at the end for the tests that follow.
 */
#include "frame_fixture.h"
#include "support/test_strings.h"

#include "data/project_settings.h"
#include "panes/document_browser_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/start_dlg.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

// The text holds ten numbers: flags, showCmd, four more beginning with minX, then left, top, right
// and bottom. Reading starts from the defaults and gives up at the first thing that is no number:
// "1,x,0,0,0,0,9,9,9,9" takes the 1, but showCmd stays 3 and the edges stay 50, 50, 540, 540
// although valid numbers follow.
TEST(FramePlacementText, NumbersAreReadOverTheDefaults)
{
    const struct {
        const char *text;
        quint32 flags, showCmd;
        int left, top, right, bottom;
    } cases[] = {
        {"", 0, 3, 50, 50, 540, 540},
        {"2,3", 2, 3, 50, 50, 540, 540},
        {"1,x,0,0,0,0,9,9,9,9", 1, 3, 50, 50, 540, 540},
        {"0,1,-1,-1,-1,-1,10,20,300,400", 0, 1, 10, 20, 300, 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const FramePlacement p = ParseFramePlacement(QLatin1String(c.text));
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.showCmd, c.showCmd);
        // QRect only carries the four edges here so that one comparison covers them; its inclusive
        // width plays no part.
        EXPECT_EQ(QRect(QPoint(p.left, p.top), QPoint(p.right, p.bottom)),
                  QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)));
    }
    // An untouched placement already holds the defaults, so the three changed fields stand out as
    // 2, -1 and 777, which pins minX to the third place and bottom to the last.
    FramePlacement p;
    p.flags = 2;
    p.minX = -1;
    p.bottom = 777;
    EXPECT_EQ(FramePlacementText(p), QStringLiteral("2,3,-1,0,0,0,50,50,540,777"));
}

// One start, one save and a second start over the same profile. Some stored values break a rule on
// purpose (a width over the limit, a missing file, a repeated path, an empty user), so the
// corrected value can be told from the raw one, both in the frame and in what is written back.
TEST_F(FrameTest, SettingsAreReadWithTheirRulesAndWrittenBack)
{
    const QString kept = MakeProjectFile(QStringLiteral("kept.tl3"));
    const QString other = MakeProjectFile(QStringLiteral("other.tl3"));
    const QString MW = QStringLiteral("MainWindow");
    // The delimiters are kept outside the frame and would carry over into later tests, so the
    // present ones are remembered here and restored after SaveSettings().
    const QString oldDelimiters = GetWordDelimiters(false);
    // Two numbers of ten: flags becomes 2 and showCmd 1, while the edges keep their defaults,
    // which is why right is expected to be 540 below.
    profile.WriteString(MW, QStringLiteral("WindowPos"), QStringLiteral("2,1"));
    profile.WriteInt(MW, QStringLiteral("ToolBar1"), 200);
    profile.WriteInt(MW, QStringLiteral("ToolBar2"), 600);
    // Neither 0 nor 1, to show that the flag reads as true for another number as well.
    profile.WriteInt(MW, QStringLiteral("TreeLeft"), 5);
    // View states are sums of bits: 14 is 2 + 4 + 8 and 6 is 2 + 4. They differ so that a mix-up
    // of the current and the old state would show.
    profile.WriteInt(MW, QStringLiteral("ViewState"), 14);
    profile.WriteInt(MW, QStringLiteral("OldViewState"), 6);
    profile.WriteInt(MW, QStringLiteral("Splitter 1"), 310);
    profile.WriteInt(MW, QStringLiteral("Splitter 2"), 220);
    profile.WriteInt(MW, QStringLiteral("Splitter 3"), 230);
    // Of the four paths the second names no file and the third repeats the first, so the list that
    // is read holds Path1 and Path4, in that order.
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path1"), kept);
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path2"),
                        dir.filePath(QStringLiteral("gone.tl3")));
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path3"), kept);
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path4"), other);
    // An empty stored user counts as none: the account's name takes its place and is also what the
    // save writes.
    profile.WriteString(QStringLiteral("User"), QStringLiteral("DefaultUser"), QString());
    profile.WriteInt(QStringLiteral("CCBar"), QStringLiteral("Show"), 1);
    profile.WriteInt(QStringLiteral("RetrievedSegments"), QStringLiteral("ShowMemos"), 0);
    profile.WriteInt(QStringLiteral("QNT"), QStringLiteral("MinCharsCount"), 3);
    profile.WriteString(QStringLiteral("QNT"), QStringLiteral("Delimiters"), QStringLiteral(".;"));
    const QString wordList = ProjectPath(QStringLiteral("words.txt"));
    {
        // The inner block closes the file, so the word list is on disk before the frame looks for
        // it.
        QFile words(wordList);
        ASSERT_TRUE(words.open(QIODevice::WriteOnly));
        words.write("word\n");
    }
    const QString goneWordList = dir.filePath(QStringLiteral("gone.txt"));
    profile.WriteString(QStringLiteral("QNT"), QStringLiteral("Path1"), goneWordList);
    profile.WriteString(QStringLiteral("QNT"), QStringLiteral("Path2"), wordList);

    CTestFrame &f = MakeFrame();
    EXPECT_EQ(f.Placement().flags, 2u);
    EXPECT_EQ(f.Placement().showCmd, 1u);
    EXPECT_EQ(f.Placement().right, 540);
    EXPECT_EQ(f.GetToolBarWidth(0), 200);
    EXPECT_EQ(f.GetToolBarWidth(1), 430); // above 500 reads as the default
    EXPECT_EQ(f.GetToolBarWidth(2), 430);
    EXPECT_EQ(f.GetToolBarWidth(3), 0);
    EXPECT_TRUE(g_treeLeft);
    EXPECT_EQ(f.GetViewState(), 14);
    EXPECT_EQ(f.GetOldViewState(), 6);
    int s1 = 0, s2 = 0, s3 = 0;
    f.GetSplitterSizes(s1, s2, s3);
    EXPECT_EQ(QList<int>({s1, s2, s3}), QList<int>({310, 220, 230}));
    EXPECT_EQ(f.RecentProjects(), (QStringList{kept, other}));
    EXPECT_EQ(doc->m_store.GetUserName(), AccountUserName());
    EXPECT_TRUE(g_uiFlags[1]);
    EXPECT_FALSE(g_uiFlags[2]);
    EXPECT_FALSE(f.ShowSegmentMemos());
    // The segments pane, made before the settings were read, starts with
    // its memos hidden as stored.
    auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(f.GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(segments, nullptr);
    EXPECT_FALSE(segments->ShowsMemos());
    // The word-frequency settings come in through a call of their own, and the minimum of 3 ends
    // up in the document rather than in the frame.
    f.LoadWordFrequencySettings();
    EXPECT_EQ(doc->m_wordSettings.m_nMinChars, 3);
    // Word-frequency files that are gone are dropped, at load and on request.
    EXPECT_EQ(f.WordFiles(), QStringList{wordList});
    // The missing file goes in front, so the removal also has to keep the entry that follows it.
    f.WordFiles().prepend(goneWordList);
    f.RemoveMissingWordFiles();
    EXPECT_EQ(f.WordFiles(), QStringList{wordList});

    f.SaveSettings();
    SetWordDelimiters(oldDelimiters);
    // The profile held 600, which was read as 430. Saving writes the value in use, so the number
    // over the limit is replaced.
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("Toolbar2"), 0), 430);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("ViewState"), 0), 14);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("Splitter 2"), 0), 220);
    // The two remaining paths go over the first two keys: kept, gone, kept becomes kept, other,
    // kept.
    EXPECT_EQ(profile.GetString(QStringLiteral("Project"), QStringLiteral("Path1")), kept);
    EXPECT_EQ(profile.GetString(QStringLiteral("Project"), QStringLiteral("Path2")), other);
    // Keys beyond the list stay until the next start drops them again.
    EXPECT_EQ(profile.GetString(QStringLiteral("Project"), QStringLiteral("Path3")), kept);
    EXPECT_EQ(profile.GetString(QStringLiteral("User"), QStringLiteral("DefaultUser")),
              AccountUserName());
    EXPECT_EQ(profile.GetString(QStringLiteral("QNT"), QStringLiteral("Delimiters")),
              QStringLiteral(".;"));
    EXPECT_EQ(profile.GetInt(QStringLiteral("QNT"), QStringLiteral("MinCharsCount"), 0), 3);
    // The fallback of 1 is the opposite of the expected 0, so a key that is not found fails here.
    EXPECT_EQ(profile.GetInt(QStringLiteral("RetrievedSegments"), QStringLiteral("ShowMemos"), 1),
              0);
    EXPECT_EQ(profile.GetInt(QStringLiteral("CCBar"), QStringLiteral("Show"), 0), 1);
    EXPECT_FALSE(profile.GetString(QStringLiteral("Project"), QStringLiteral("Options")).isEmpty());
    const FramePlacement written =
        ParseFramePlacement(profile.GetString(MW, QStringLiteral("WindowPos")));
    // A number that could not be read would leave showCmd at its default of 3, so the 1 must come
    // from the stored text.
    EXPECT_EQ(written.showCmd, 1u);
    EXPECT_GT(written.right, written.left);

    // A second start reads the same frame back.
    frame.reset();
    // The reset above ended the frame behind f, so from here on only the new reference may be
    // used.
    CTestFrame &again = MakeFrame();
    EXPECT_EQ(again.GetViewState(), 14);
    EXPECT_EQ(again.GetOldViewState(), 6);
    EXPECT_EQ(again.GetToolBarWidth(1), 430);
    again.GetSplitterSizes(s1, s2, s3);
    EXPECT_EQ(QList<int>({s1, s2, s3}), QList<int>({310, 220, 230}));
    // Path3 still repeats the first path and is dropped as a duplicate once more, so the list
    // stays at two entries.
    EXPECT_EQ(again.RecentProjects(), (QStringList{kept, other}));
    EXPECT_EQ(doc->m_options.m_nQuickCodeCount, g_quickCodeLimit);
}

// The layout is changed on the live frame and not in the profile, so the values found afterwards
// come from the window. close() delivers the close event before it returns, so the profile can be
// read right after it.
TEST_F(FrameTest, ClosingWritesTheLiveLayout)
{
    CTestFrame &f = MakeFrame();
    // Three different sizes, so that exchanged splitters would show.
    f.SetSplitterSizes(333, 244, 255);
    f.OnMaximizePane(PANE_BLACK_VIEW, f.FindView(VIEW_BIT_BLACK));
    f.close();
    const QString MW = QStringLiteral("MainWindow");
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("ViewState"), 0), VIEW_BIT_BLACK);
    // 30 is 2 + 4 + 8 + 16, the bits of the four views. It is kept as the old state while
    // ViewState holds the single view that fills the frame.
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("OldViewState"), 0), 30);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("ButtonState"), 1), 0);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("Splitter 1"), 0), 333);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("Splitter 2"), 0), 244);
    EXPECT_EQ(profile.GetInt(MW, QStringLiteral("Splitter 3"), 0), 255);

    // Started again maximised, its restore brings back all four views.
    frame.reset();
    CTestFrame &again = MakeFrame();
    EXPECT_EQ(again.GetViewState(), VIEW_BIT_BLACK);
    EXPECT_TRUE(again.IsSinglePane());
    // The call that maximised the pane acts as its restore while the frame shows a single pane.
    // The 30 it goes back to was read from OldViewState, since this frame never showed four views
    // itself.
    again.OnMaximizePane(PANE_BLACK_VIEW, again.FindView(VIEW_BIT_BLACK));
    EXPECT_EQ(again.GetViewState(), 30);
}

// The panes' columns as the user left them are in the settings file after
// the program's end, whether it closed as Exit closes it or the display went
// away under it (nothing is destroyed then).
TEST_F(FrameTest, EveryEndStoresThePanesColumns)
{
    // The second case differs from the first in side, width and code names, so what the first
    // round left in the file cannot satisfy the second.
    const struct {
        const char *end;
        bool boxLeft;
        int boxWidth;
        bool codeNames;
    } cases[] = {{"exit", false, 120, true}, {"display lost", true, 163, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        CTestFrame &f = MakeFrame();
        auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(f.GetPane(IDC_SEGMENTS_PANE));
        CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
        ASSERT_TRUE(segments && browser);
        segments->SetBoxColumn(c.boxLeft, c.boxWidth);
        browser->SetShowCodeNames(c.codeNames);
        if (QLatin1String(c.end) == QLatin1String("exit"))
            f.close();
        else
            EXPECT_TRUE(f.EndWithoutDisplay());
        // Read from the file, before the windows are gone.
        const CProfile stored(profile.Path());
        // The side comes first, then the width: "0, 120" after the exit and "1, 163" after the
        // lost display.
        EXPECT_EQ(stored.GetString(QStringLiteral("SegmentsCtrl"), QStringLiteral("Settings")),
                  QStringLiteral("%1, %2").arg(c.boxLeft ? 1 : 0).arg(c.boxWidth));
        const QString browserSettings =
            stored.GetString(QLatin1String(BROWSER_PROFILE_SECTION), QStringLiteral("Settings"));
        // section() counts from 0, so this is the third field; trimming drops a blank after the
        // comma.
        EXPECT_EQ(browserSettings.section(u',', 2, 2).trimmed(),
                  c.codeNames ? QStringLiteral("1") : QStringLiteral("0"));
        // The frame goes only after the checks, so nothing written during its destruction can make
        // them pass.
        frame.reset();
    }
}

TEST(FrameTexts, ToolTipsAndFileDialogsComeFromTheStringDatabase)
{
    UseUiStrings({{100, QStringLiteral("Open project\n  Opens a project file  ")},
                  {101, QStringLiteral("Whole text")},
                  {102, QStringLiteral("Head\n") + QString(100, QLatin1Char('x'))},
                  {103, QStringLiteral("First\nsecond\nthird")},
                  {100001, QStringLiteral("Project")},
                  {100002, QStringLiteral("Project 2")},
                  {100003, QStringLiteral("Project 1")},
                  {57699, QStringLiteral("New project")},
                  {57700, QStringLiteral("Open project")}});
    // The tip is what follows the first line break, without the blanks around it. A text without a
    // break is used whole, as for 101, and an unknown id such as 104 gives an empty string.
    EXPECT_EQ(CommandToolTipText(100), QStringLiteral("Opens a project file"));
    EXPECT_EQ(CommandToolTipText(101), QStringLiteral("Whole text"));
    // The line of 100 characters is cut to 79.
    EXPECT_EQ(CommandToolTipText(102), QString(79, QLatin1Char('x')));
    // Only the first break separates the heading; later ones stay in the tip.
    EXPECT_EQ(CommandToolTipText(103), QStringLiteral("second\nthird"));
    EXPECT_EQ(CommandToolTipText(104), QString());

    const FileDialogForm create = GetFileDialogForm(FILE_NEW_PROJECT);
    EXPECT_TRUE(create.save);
    EXPECT_TRUE(create.deleteExisting);
    EXPECT_EQ(create.filter, QStringLiteral("Project (*.tl3)"));
    EXPECT_EQ(create.defaultSuffix, QStringLiteral("tl3"));
    EXPECT_EQ(create.title, QStringLiteral("New project"));
    const FileDialogForm open = GetFileDialogForm(FILE_OPEN_PROJECT);
    EXPECT_FALSE(open.save);
    EXPECT_FALSE(open.deleteExisting);
    // Qt expects ";;" between filters. Opening offers three formats, while creating offers tl3
    // alone.
    EXPECT_EQ(open.filter, QStringLiteral("Project (*.tl3);;Project 2 (*.tl2);;Project 1 (*.t2k)"));
    EXPECT_EQ(open.title, QStringLiteral("Open project"));
    // A kind without a form of its own gives a plain open dialog with no filter.
    const FileDialogForm any = GetFileDialogForm(99);
    EXPECT_FALSE(any.save);
    EXPECT_TRUE(any.filter.isEmpty());
    // The provider would otherwise go on serving these strings to later tests.
    SetUiStringProvider(nullptr);
}

TEST_F(FrameTest, ChoosingAFileForANewProjectDeletesNothingYet)
{
    // SQLite keeps its write-ahead log and shared-memory file beside the database, under its name
    // plus -wal and -shm, so the three are checked together.
    const QString path = dir.filePath(QStringLiteral("exists.tl3"));
    // The new database replaces the file (and its log files) only once it is
    // complete; a choice alone keeps everything.
    const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    for (int kind : {FILE_OPEN_PROJECT, FILE_NEW_PROJECT}) {
        for (const QString &name : files) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        CMainFrame::FinishFileChoice(kind, path);
        for (const QString &name : files)
            EXPECT_TRUE(QFile::exists(name)) << kind << name.toStdString();
    }
}

TEST_F(FrameTest, UiCharacterSetCommandsCheckTheCurrentSet)
{
    const int before = g_charSet;
    CMainFrame &f = MakeFrame();
    f.OnUiCharset(ID_CHARSET_RUSSIAN);
    EXPECT_EQ(g_charSet, 204);
    // Counting through the commands relies on their ids forming one unbroken run from the default
    // set to the Russian one.
    for (int command = ID_CHARSET_DEFAULT; command <= ID_CHARSET_RUSSIAN; ++command)
        EXPECT_EQ(f.IsUiCharsetChecked(command), command == ID_CHARSET_RUSSIAN) << command;
    g_charSet = 238; // a set without a command: nothing checked
    for (int command = ID_CHARSET_DEFAULT; command <= ID_CHARSET_RUSSIAN; ++command)
        EXPECT_FALSE(f.IsUiCharsetChecked(command));
    EXPECT_EQ(f.StatusBar()->font(), f.GetGuiFont());
    EXPECT_FALSE(f.FontNames().isEmpty());
    // The set is a global, so it outlives the frame and has to be put back.
    g_charSet = before;
}

TEST_F(FrameTest, TheFirstShowUsesTheStoredPlacement)
{
    // The second number picks the state: 3 opens maximised, 2 minimised and 1 as a normal window.
    const struct {
        const char *stored;
        Qt::WindowState state;
    } cases[] = {{"0,3,0,0,0,0,10,10,800,600", Qt::WindowMaximized},
                 {"0,2,0,0,0,0,10,10,800,600", Qt::WindowMinimized},
                 {"0,1,0,0,0,0,10,20,810,620", Qt::WindowNoState}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                            QLatin1String(c.stored));
        CTestFrame &f = MakeFrame();
        // Qt::WindowNoState is 0, so the bit test can never hold for it; that case passes here and
        // is checked in the branch below.
        EXPECT_TRUE(f.windowState() & c.state || c.state == Qt::WindowNoState);
        if (c.state == Qt::WindowNoState) {
            EXPECT_FALSE(f.isMaximized() || f.isMinimized());
            // 810 - 10 is 800 and 620 - 20 is 600, so right and bottom lie just outside the
            // window. A QRect made from the two corner points would be 801 by 601.
            EXPECT_EQ(f.geometry().size(), QSize(800, 600));
        }
    }
}

TEST_F(FrameTest, AWindowStoredOffEveryScreenOpensOnTheScreen)
{
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,30000,-30000,30400,-29700"));
    CTestFrame &f = MakeFrame();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(f.geometry()));
    // Only the position is corrected; the size is still 30400 - 30000 by -29700 + 30000.
    EXPECT_EQ(f.geometry().size(), QSize(400, 300));
}
