/*
 * Runs the frame from its deferred startup to its close, with the dialogs answered by the test.
 * Answers are queued in startAnswers and fileAnswers before the step that needs them, and the
 * frame records what it asked and showed in started, fileKinds, messages and tips. The closing
 * tests put fake tool windows and a fake browser into the frame; these write to one shared log, so
 * the order of saving, destroying and leaving edit mode can be compared as a list. What reached
 * the project is then read from the document's store, in one test after reopening the file with a
 * new document.
 */
#include "frame_fixture.h"
#include "support/test_files.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_source.h"
#include "panes/document_browser_wnd.h"
#include "panes/pane_wnd.h"
#include "platform/sql_database.h"
#include "support/test_strings.h"

#include <QElapsedTimer>
#include <QFile>

namespace
{

// RunCommand() takes this number, so it has to be the id under which the frame knows its command
// to open a project.
constexpr int ID_OPEN_PROJECT = 32783;

// Lets queued calls (a posted close) run.
void Drain()
{
    // Handling one event can post another, so a few rounds are run instead of one.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The session manager's request to save before a logout. Qt alone makes a
// session manager, so the frame's handler of the request is called as the
// request calls it, with a manager that lets the program ask.
bool RequestSessionData(CTestFrame &frame)
{
    return frame.SaveForSession([] { return true; });
}

} // namespace

// A path already in the document takes the place of both dialogs. The startup uses it up, opens
// the project, puts it first among the recent ones and takes over the stored user.
TEST_F(FrameTest, CommandLineProjectSkipsTheStartDialog)
{
    const QString path = MakeProjectFile(QStringLiteral("given.tl3"));
    profile.WriteString(QStringLiteral("User"), QStringLiteral("DefaultUser"),
                        QStringLiteral("Ada"));
    // The coding filter's user of an earlier run gives way to the current user.
    profile.WriteString(QStringLiteral("TextCoderWindow"), QStringLiteral("FilterUser"),
                        QStringLiteral("Bob"));
    doc->m_strProjectPath = path;
    CTestFrame &f = MakeFrame();
    ASSERT_NE(f.GetDocumentBrowser(), nullptr);
    // Making the frame only restores the stored filter; it is the startup below that changes it to
    // the current user.
    ASSERT_EQ(f.GetDocumentBrowser()->GetFilterUser(), QStringLiteral("Bob"));
    f.OnDeferredStartup();
    EXPECT_EQ(f.GetDocumentBrowser()->GetFilterUser(), QStringLiteral("Ada"));

    EXPECT_TRUE(f.started.isEmpty());
    EXPECT_TRUE(f.fileKinds.isEmpty());
    ASSERT_TRUE(doc->HasEngine());
    // The path is emptied once it is used, so it does not count as a request again.
    EXPECT_TRUE(doc->m_strProjectPath.isEmpty());
    ASSERT_FALSE(f.RecentProjects().isEmpty());
    EXPECT_EQ(doc->GetEngine()->GetDatabasePath(), path);
    EXPECT_EQ(f.RecentProjects().first(), path);
    EXPECT_TRUE(f.windowTitle().contains(QStringLiteral("given.tl3")));
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("Ada"));
    // The list of users is written along with an answer of the start dialog, which did not come up
    // here.
    EXPECT_FALSE(profile.HasKey(QStringLiteral("User"), QStringLiteral("Users")));
    EXPECT_EQ(f.tips, 1);

    // The panes hear of changes in this order.
    ASSERT_EQ(doc->m_panes.GetCount(), 4);
    const int order[] = {IDC_DOCUMENT_TREE_PANE, IDC_CODE_TREE_PANE, IDC_BROWSER_PANE,
                         IDC_SEGMENTS_PANE};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dynamic_cast<CPaneWnd *>(doc->m_panes.GetAt(i)), f.GetPane(order[i])) << i;

    // Once only.
    f.OnDeferredStartup();
    EXPECT_EQ(doc->m_panes.GetCount(), 4);
    EXPECT_EQ(f.tips, 1);
}

TEST_F(FrameTest, StartDialogChoosesRecentProjectAndUser)
{
    const QString first = MakeProjectFile(QStringLiteral("first.tl3"));
    const QString second = MakeProjectFile(QStringLiteral("second.tl3"));
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path1"), first);
    profile.WriteString(QStringLiteral("Project"), QStringLiteral("Path2"), second);
    profile.WriteString(QStringLiteral("User"), QStringLiteral("DefaultUser"),
                        QStringLiteral("Ada"));
    // In the profile a bar closes each name, the last one too.
    profile.WriteString(QStringLiteral("User"), QStringLiteral("Users"), QStringLiteral("Bob|"));
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    CTestFrame &f = MakeFrame();
    StartChoice answer;
    answer.user = QStringLiteral("Cleo");
    // This "ada" differs from the default user "Ada" in case alone, and the chosen user "Cleo" is
    // not in the list.
    answer.users = {QStringLiteral("Bob"), QStringLiteral("ada")};
    // Choice 1 opens the path in the answer; choice 0, used further down, asks for a new project.
    answer.choice = 1;
    answer.path = second;
    f.startAnswers.push_back(answer);
    f.OnDeferredStartup();

    ASSERT_EQ(f.started.size(), 1);
    // started holds what the dialog was given, not what it answered: the stored user, the stored
    // names without their bars and the recent projects in stored order.
    EXPECT_EQ(f.started[0].user, QStringLiteral("Ada"));
    EXPECT_EQ(f.started[0].users, QStringList{QStringLiteral("Bob")});
    EXPECT_EQ(f.started[0].recent, (QStringList{first, second}));
    EXPECT_EQ(f.started[0].choice, 1);
    EXPECT_TRUE(f.fileKinds.isEmpty());
    ASSERT_TRUE(doc->HasEngine());
    EXPECT_EQ(doc->GetEngine()->GetPath(true), second);
    // Opening the second project moves it to the front instead of listing it twice.
    EXPECT_EQ(f.RecentProjects(), (QStringList{second, first}));
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("Cleo"));
    // The current user joins the list unless a name differing in case is there.
    EXPECT_EQ(profile.GetString(QStringLiteral("User"), QStringLiteral("Users")),
              QStringLiteral("Bob|ada|Cleo|"));
    // ShowOnStartUp is 0 in this profile, so the startup shows no tip.
    EXPECT_EQ(f.tips, 0);
}

TEST_F(FrameTest, CancellingStartAndFileDialogsEndsTheProgram)
{
    // No answers are queued. The start dialog then leads to the dialog for opening a file, and as
    // nothing is chosen there either, the frame closes without a project.
    CTestFrame &f = MakeFrame();
    f.OnDeferredStartup();
    EXPECT_EQ(f.started.size(), 1);
    EXPECT_EQ(f.fileKinds, QList<int>{FILE_OPEN_PROJECT});
    EXPECT_FALSE(doc->HasEngine());
    // The startup only posts the close, so the window goes away once events are handled.
    Drain();
    EXPECT_FALSE(f.isVisible());
    // Closing still keeps the window settings.
    EXPECT_TRUE(profile.HasKey(QStringLiteral("MainWindow"), QStringLiteral("ViewState")));
    EXPECT_EQ(f.tips, 0);
}

TEST_F(FrameTest, NewProjectReplacesTheChosenFileWithAnEmptyProject)
{
    const QString path = ProjectPath(QStringLiteral("fresh.tl3"));
    // The file exists with other content, so the check at the end can tell a replaced file from
    // one left alone.
    WriteFile(path, "not a project");
    CTestFrame &f = MakeFrame();
    StartChoice answer;
    answer.choice = 0;
    f.startAnswers.push_back(answer);
    f.fileAnswers.push_back(path);
    f.OnDeferredStartup();

    EXPECT_EQ(f.fileKinds, QList<int>{FILE_NEW_PROJECT});
    ASSERT_TRUE(doc->HasEngine());
    EXPECT_TRUE(f.messages.isEmpty());
    EXPECT_EQ(f.RecentProjects().value(0), path);
    // These are the first bytes of an SQLite database file, so the old text is gone.
    EXPECT_TRUE(ReadFile(path).startsWith("SQLite format 3"));
}

TEST_F(FrameTest, ProjectThatFailsToOpenIsExplainedAndTheStartDialogComesAgain)
{
    const QString broken = ProjectPath(QStringLiteral("broken.tl3"));
    // A run of x has no SQLite header, so the file cannot be opened as a database.
    const QByteArray junk(4096, 'x');
    WriteFile(broken, junk);
    const QString good = MakeProjectFile(QStringLiteral("good.tl3"));
    doc->m_strProjectPath = broken;
    CTestFrame &f = MakeFrame();
    StartChoice answer;
    answer.path = good;
    f.startAnswers.push_back(answer);
    f.OnDeferredStartup();

    EXPECT_FALSE(f.messages.isEmpty());
    // The first attempt used the path in the document and needed no dialog; the one dialog counted
    // here came after the failure.
    EXPECT_EQ(f.started.size(), 1);
    ASSERT_TRUE(doc->HasEngine());
    EXPECT_EQ(doc->GetEngine()->GetPath(true), good);
    EXPECT_EQ(ReadFile(broken), junk); // never overwritten
    EXPECT_FALSE(f.RecentProjects().contains(broken));
}

// A project file that opens but fails while it loads (the description of two
// of its tables is gone), opened over the open project: one message names
// it, and the project that was open is open again; when that one cannot come
// back (its file was removed meanwhile), the start dialog comes.
TEST_F(FrameTest, AProjectFailingWhileItLoadsLeavesTheOpenProjectOpen)
{
    UseUiStrings({{179402, QStringLiteral("NOT OPENED %s")}});
    const QString damaged = MakeProjectFile(QStringLiteral("damaged.tl3"));
    {
        // The block ends db, which holds the file exclusively, before the frame tries to open it.
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(damaged, SqlOpenMode::Exclusive));
        // The file remains a readable database, so opening it succeeds and the failure comes
        // later, while the tables are loaded.
        ASSERT_TRUE(db.Execute(QStringLiteral("DELETE FROM sys_Topics WHERE ID IN (10, 11)")));
    }
    const QString good = MakeProjectFile(QStringLiteral("good.tl3"));
    const QString third = MakeProjectFile(QStringLiteral("third.tl3"));
    doc->m_strProjectPath = good;
    CTestFrame &f = MakeFrame();
    f.OnDeferredStartup();
    ASSERT_TRUE(doc->HasEngine());
    // Messages of the first opening are dropped so that the comparison below sees those of the
    // damaged project alone.
    f.messages.clear();

    f.fileAnswers = {damaged};
    f.RunCommand(ID_OPEN_PROJECT);
    EXPECT_EQ(f.messages, QStringList{QStringLiteral("NOT OPENED %1").arg(damaged)});
    ASSERT_TRUE(doc->HasEngine());
    // The way back to the earlier project needs no dialog, which is why no start answer is queued
    // for this step.
    EXPECT_EQ(doc->GetEngine()->GetPath(true), good);
    EXPECT_TRUE(f.started.isEmpty());

    f.messages.clear();
    // The project is open while its file is removed, so the loss shows only when the frame tries
    // to return to it.
    ASSERT_TRUE(QFile::remove(good));
    StartChoice answer;
    answer.path = third;
    f.startAnswers.push_back(answer);
    f.fileAnswers = {damaged};
    f.RunCommand(ID_OPEN_PROJECT);
    EXPECT_EQ(f.messages, QStringList{QStringLiteral("NOT OPENED %1").arg(damaged)});
    EXPECT_EQ(f.started.size(), 1);
    ASSERT_TRUE(doc->HasEngine());
    EXPECT_EQ(doc->GetEngine()->GetPath(true), third);
    // SQLite creates a missing file when it is opened in its default mode, so the way back must
    // not leave an empty project under the old name.
    EXPECT_FALSE(QFileInfo::exists(good)) << "the removed project was made anew";
    SetUiStringProvider({});
}

TEST_F(FrameTest, StartupTimerRunsTheStartupOnce)
{
    doc->m_strProjectPath = MakeProjectFile(QStringLiteral("timed.tl3"));
    // With true the startup is left to the timer instead of being called by the test.
    CTestFrame &f = MakeFrame(true);
    EXPECT_TRUE(f.StartupTimerRunning());
    QElapsedTimer clock;
    clock.start();
    // The limit of 60 seconds turns a timer that never fires into a failed check instead of an
    // endless loop. Each pass handles events for up to 20 ms.
    while (!f.IsStartupDone() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(f.IsStartupDone());
    EXPECT_FALSE(f.StartupTimerRunning());
    EXPECT_TRUE(doc->HasEngine());
    EXPECT_TRUE(f.started.isEmpty());
}

TEST_F(FrameTest, RecentProjectsKeepTenDistinctPathsNewestFirst)
{
    CMainFrame &f = MakeFrame();
    // Starts from an empty list, whatever the frame read from the profile.
    f.SetRecentProjects({});
    f.AddRecentProject(QStringLiteral("/p/a.tl3"));
    f.AddRecentProject(QStringLiteral("/p/b.tl3"));
    // Adding a known path moves it to the front: a, b, a gives a, b.
    f.AddRecentProject(QStringLiteral("/p/a.tl3"));
    EXPECT_EQ(f.RecentProjects(),
              (QStringList{QStringLiteral("/p/a.tl3"), QStringLiteral("/p/b.tl3")}));
    // With a and b this makes twelve different paths. The limit of ten pushes out the two oldest,
    // so /q/0.tl3 is last.
    for (int i = 0; i < 10; ++i)
        f.AddRecentProject(QStringLiteral("/q/%1.tl3").arg(i));
    EXPECT_EQ(f.RecentProjects().size(), 10);
    EXPECT_EQ(f.RecentProjects().first(), QStringLiteral("/q/9.tl3"));
    EXPECT_EQ(f.RecentProjects().last(), QStringLiteral("/q/0.tl3"));
}

// ---------------------------------------------------------------------------
// Closing

namespace
{

// A tool window that notes its own destruction. It keeps a reference to the log, so it has to be
// destroyed before the test's log goes out of scope; closing the frame sees to that.
class FakeTool : public QWidget
{
public:
    FakeTool(QStringList &log, const QString &name) : m_log(log), m_name(name) {}
    ~FakeTool() override { m_log << QStringLiteral("destroy ") + m_name; }

protected:
    QStringList &m_log;
    QString m_name;
};

// A tool window with edits to save. The frame is handed a QWidget, so the second base is what sets
// it apart from a plain FakeTool, and its save is noted in the same log.
class FakeEditor : public FakeTool, public CPendingEditor
{
public:
    using FakeTool::FakeTool;
    bool SavePendingEdits() override
    {
        m_log << QStringLiteral("save ") + m_name;
        return true;
    }
};

// A browser in edit mode with one shifted coding, one shifted memo and one
// deleted link.
class FakeBrowser : public CBrowserEditSource
{
public:
    explicit FakeBrowser(QStringList &log) : m_log(log) {}
    bool IsEditMode() const override { return editing; }
    void SetEditMode(bool on) override
    {
        editing = on;
        m_log << QStringLiteral("edit %1").arg(on ? 1 : 0);
    }
    QByteArray StreamOutEditedRtf() override { return rtf; }
    // Counts "hello", the paragraph break and "world": 5 + 1 + 5.
    int GetEditedTextLength() const override { return 11; }
    void ApplyLinkFormat() override {}
    // A walk over the changed codings. A call with reset starts it again and already hands out the
    // first row; false means that nothing is left. A coding with id 0 stands for none, so the walk
    // then ends at once.
    bool NextChangedCoding(CodingRow &out, bool &deleted, bool reset) override
    {
        if (reset)
            codingDone = coding.id == 0;
        if (codingDone)
            return false;
        codingDone = true;
        out = coding;
        deleted = false;
        return true;
    }
    // The same walk for memos, with 0 for none. The memo is reported at position 7, to be stored
    // together with its paragraph.
    bool NextChangedMemo(int &memoId, int &position, bool &deleted, bool reset) override
    {
        if (reset)
            memoDone = memo == 0;
        if (memoDone)
            return false;
        memoDone = true;
        memoId = memo;
        position = 7;
        deleted = false;
        return true;
    }
    bool NextChangedLink(LinkRow &, bool &, bool) override { return false; }
    // Position 5 is the break after "hello", so anything beyond it lies in the second paragraph: 7
    // gives 2.
    int ParagraphAt(int position) const override { return position > 5 ? 2 : 1; }

    bool editing = true;
    QByteArray rtf = "{\\rtf1 hello\\par world}";
    CodingRow coding;
    int memo = 0;
    bool codingDone = false; // walks hand nothing out without a mark
    bool memoDone = false;

private:
    QStringList &m_log;
};

} // namespace

// Closing runs in three stages: editors save, tool windows are destroyed in slot order, and last
// the browser leaves edit mode, which writes the text and the shifted rows. The project has to
// stay open until that is done.
TEST_F(FrameTest, ClosingStoresEditorsDestroysToolWindowsInOrderAndWritesTheEditedText)
{
    const QString path = ProjectPath();
    CTestFrame &f = MakeFrame();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int textId = doc->NewText(groups.value(0), QStringLiteral("Edited"));
    const int codeId = doc->NewCode(0, QStringLiteral("Code"), 0);
    CodingRow coding;
    coding.textId = textId;
    coding.codeId = codeId;
    coding.finishChar = 3;
    coding.weight = 100;
    int action = 0;
    doc->InsertCoding(coding, action);
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    ASSERT_EQ(codings.size(), 1);
    const int memoId = doc->NewTextMemo(textId, 0, 1);
    ASSERT_GT(memoId, 0);
    // Names the text the browser is editing, and so the row that receives the edited text.
    doc->m_nOpenTextId = textId;

    QStringList log;
    FakeBrowser browser(log);
    RowCursor row;
    // The coding is read back from the store to get its id, by which the shifted row is written
    // later. Its range then changes from a finish of 3 to 4 and 9, as if text had been inserted
    // before it.
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings.first(), row, true));
    browser.coding.ReadFrom(row);
    browser.coding.startChar = 4;
    browser.coding.finishChar = 9;
    browser.memo = memoId;
    f.SetBrowserEditSource(&browser);

    const QStringList names{QStringLiteral("query"),   QStringLiteral("chart0"),
                            QStringLiteral("memo"),    QStringLiteral("overview3"),
                            QStringLiteral("logbook"), QStringLiteral("modeler2")};
    // Same order as the names, so names[i] belongs to slotIds[i]; the expected log relies on it.
    const int slotIds[] = {TOOL_CODING_QUERY,       TOOL_CHART_0, TOOL_MEMO,
                           TOOL_OVERVIEW_FIRST + 3, TOOL_LOGBOOK, TOOL_MODELER_2};
    // Registered out of order: the slots decide the order of destruction.
    for (int i = 5; i >= 0; --i) {
        // The cast gives both branches of the conditional the common type QWidget pointer.
        QWidget *tool = (slotIds[i] == TOOL_MEMO || slotIds[i] == TOOL_LOGBOOK)
                            ? static_cast<QWidget *>(new FakeEditor(log, names[i]))
                            : new FakeTool(log, names[i]);
        // The frame takes the window over and destroys it on closing, so the test does not delete
        // it.
        f.SetToolWindow(slotIds[i], tool);
    }

    f.close();
    EXPECT_EQ(log, (QStringList{QStringLiteral("save memo"), QStringLiteral("save logbook"),
                                QStringLiteral("destroy query"), QStringLiteral("destroy chart0"),
                                QStringLiteral("destroy memo"), QStringLiteral("destroy overview3"),
                                QStringLiteral("destroy logbook"),
                                QStringLiteral("destroy modeler2"), QStringLiteral("edit 0")}));
    EXPECT_EQ(f.GetToolWindow(TOOL_MEMO), nullptr);
    EXPECT_EQ(doc->m_panes.GetCount(), 0);
    // The project is closed by now, so the store has no texts to count.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 0);
    EXPECT_TRUE(profile.HasKey(QStringLiteral("MainWindow"), QStringLiteral("Splitter 1")));

    // What the edit changed is in the project file.
    frame.reset();
    // A new document has nothing in memory, so the values below can only come from the file.
    doc.reset();
    doc = std::make_unique<CTalDoc>();
    CDataEngine *again = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(again, false));
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, text, true));
    EXPECT_EQ(GetRowBlob(text, TEXT_FIELD_TEXT), browser.rtf);
    EXPECT_EQ(text.GetInt(TEXT_FIELD_SIZE), 11);
    RowCursor stored;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings.first(), stored, false));
    CodingRow shifted;
    shifted.ReadFrom(stored);
    EXPECT_EQ(shifted.startChar, 4);
    EXPECT_EQ(shifted.finishChar, 9);
    RowCursor memo;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, memo, false));
    EXPECT_EQ(memo.GetInt(MEMO_FIELD_POS), 7);
    // ParagraphAt() gives 2 for the new position 7.
    EXPECT_EQ(memo.GetInt(MEMO_FIELD_PARAGRAPH), 2);
}

TEST_F(FrameTest, LeavingEditModeWithoutEditingDoesNothing)
{
    CMainFrame &f = MakeFrame();
    EXPECT_FALSE(f.LeaveEditMode()); // no browser
    QStringList log;
    FakeBrowser browser(log);
    browser.editing = false;
    f.SetBrowserEditSource(&browser);
    EXPECT_FALSE(f.LeaveEditMode());
    // Not even "edit 0" is logged: a browser that is not editing is left untouched.
    EXPECT_TRUE(log.isEmpty());
}

TEST(FrameProjectPaths, TheOldestFormatIsToldByTheLastThreeCharactersInAnyCase)
{
    for (const char *path : {"/p/old.t2k", "/p/OLD.T2K", "/p/Mixed.T2k"})
        EXPECT_TRUE(IsOldestFormatPath(QLatin1String(path))) << path;
    // "/p/old.t2k.bak" has t2k in it but ends in "bak", and the empty path has no three characters
    // to compare.
    for (const char *path : {"/p/old.tl2", "/p/new.tl3", "/p/old.t2k.bak", ""})
        EXPECT_FALSE(IsOldestFormatPath(QLatin1String(path))) << path;
}

TEST_F(FrameTest, EditModeToggleRespectsTheTextLock)
{
    CTestFrame &f = MakeFrame();
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int textId = doc->NewText(groups.value(0), QStringLiteral("Locked"));
    doc->m_nOpenTextId = textId;
    QStringList log;
    FakeBrowser browser(log);
    browser.editing = false;
    f.SetBrowserEditSource(&browser);

    // ToggleTextLock() returns the new state: true here for locked, false below for unlocked.
    ASSERT_TRUE(doc->ToggleTextLock(textId));
    f.OnToggleEditMode();
    EXPECT_FALSE(browser.editing);
    ASSERT_FALSE(doc->ToggleTextLock(textId));
    f.OnToggleEditMode();
    EXPECT_TRUE(browser.editing);
    // Leaving edit mode through the toggle stores the text as closing does, which the row read
    // below confirms.
    f.OnToggleEditMode();
    EXPECT_FALSE(browser.editing);
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, text, true));
    EXPECT_EQ(GetRowBlob(text, TEXT_FIELD_TEXT), browser.rtf);
    // The browser is local to the test while the frame belongs to the fixture, so the frame must
    // let go of it first.
    f.SetBrowserEditSource(nullptr);
}

TEST_F(FrameTest, SessionSaveKeepsTheProjectOpenAndQuittingClosesIt)
{
    const QString path = ProjectPath();
    CTestFrame &f = MakeFrame();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int textId = doc->NewText(groups.value(0), QStringLiteral("Edited"));
    doc->m_nOpenTextId = textId;
    QStringList log;
    FakeBrowser browser(log);
    f.SetBrowserEditSource(&browser);
    auto *memo = new FakeEditor(log, QStringLiteral("memo"));
    f.SetToolWindow(TOOL_MEMO, memo);
    // Emptied so that a value found after the request shows that the settings were written.
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("Splitter 1"), QString());

    // The session manager asks for the data before a logout the user may cancel.
    EXPECT_TRUE(RequestSessionData(f));
    // Edit mode is left and entered again: leaving it stores the text, and entering it lets the
    // user go on if the logout is cancelled. The memo is saved but not destroyed.
    EXPECT_EQ(log, (QStringList{QStringLiteral("save memo"), QStringLiteral("edit 0"),
                                QStringLiteral("edit 1")}));
    EXPECT_TRUE(browser.editing);
    EXPECT_EQ(f.GetToolWindow(TOOL_MEMO), memo);
    ASSERT_TRUE(doc->HasEngine());
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 1);
    EXPECT_FALSE(
        profile.GetString(QStringLiteral("MainWindow"), QStringLiteral("Splitter 1")).isEmpty());
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, text, true));
    EXPECT_EQ(GetRowBlob(text, TEXT_FIELD_TEXT), browser.rtf);

    // The session does end: the program quits, its window closes, and now
    // the project closes.
    log.clear();
    f.close();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 0);
    EXPECT_EQ(f.GetToolWindow(TOOL_MEMO), nullptr);
    EXPECT_TRUE(RequestSessionData(f)); // after the end nothing more is written
    // This time the memo is destroyed and "edit 1" does not follow. The request made after the
    // close adds no entry, though it still reports success.
    EXPECT_EQ(log, (QStringList{QStringLiteral("save memo"), QStringLiteral("destroy memo"),
                                QStringLiteral("edit 0")}));
    f.SetBrowserEditSource(nullptr);
}
