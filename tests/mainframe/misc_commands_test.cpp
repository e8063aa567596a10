/*
 * Runs the frame's smaller commands by number with the outside world scripted: changing the user,
 * switching the language, clearing activations, checking for updates, listing recent projects,
 * making a text. CMiscFrame records what a command asks of it, so a test sets the answers first,
 * runs the command, then reads the records, the store and the profile. MiscCommandsTest installs
 * that frame and points the global program directory at a temporary one, saving and restoring the
 * globals because the whole process shares them. Popup placement uses the base fixture instead,
 * and the user-name helpers need no frame.
 */
#include "frame_fixture.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/logbook_dlg.h"
#include "panes/text_format_bar.h"
#include "ui/rich_edit50_ctrl.h"
#include "panes/document_tree_wnd.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/version_check.h"
#include "support/local_http_server.h"
#include "ui/popup_dialogs.h"
#include "ui/user_name_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QSignalSpy>

namespace
{

// A frame whose user-name dialog, browser and closing are scripted.
class CMiscFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;

    // False plays a cancelled dialog: the arguments are still recorded, but name and history go
    // back untouched.
    bool dialogOk = true;
    QString typedName;         // what the user leaves in the name field
    QStringList shownHistory;  // what the dialog was handed
    QString shownName;
    QList<QUrl> opened;
    // Counted instead of carried out, so a language switch can ask for closing while the test goes
    // on using the frame.
    int closeRequests = 0;

    bool RunUserNameDialog(QString &name, QStringList &history) override
    {
        // Recorded before the cancel check and before either argument is overwritten, so the tests
        // see what the command passed in.
        shownName = name;
        shownHistory = history;
        if (!dialogOk)
            return false;
        // Must come before the name is replaced: it is the current user, not the typed one, that
        // joins the history here. Adding the typed name is left to the command.
        history = UserComboEntries(history, name);
        name = typedName;
        return true;
    }
    bool OpenWebAddress(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    void RequestClose() override { ++closeRequests; }
};

class MiscCommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Saved ahead of the assertion below, because TearDown runs even after a failed SetUp and
        // would otherwise restore empty values.
        savedProgramDir = g_programDir;
        savedLanguage = g_uiLanguage;
        g_restartCommandLine.clear();
        ASSERT_TRUE(programDir.isValid());
        // The closing slash is needed, since file names are appended to this string directly, as
        // Touch does.
        g_programDir = programDir.path() + QLatin1Char('/');
        misc = new CMiscFrame(doc.get(), &profile, false);
        // The frame pointer owns the object and misc only borrows it. Once a test resets frame to
        // another one, misc dangles and must not be used.
        frame.reset(misc);
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        // Without this, later tests in the same process would look for files in a directory that
        // is deleted together with this fixture.
        g_programDir = savedProgramDir;
        g_uiLanguage = savedLanguage;
        g_restartCommandLine.clear();
    }
    QString Users() const { return profile.GetString(QStringLiteral("User"), QStringLiteral("Users")); }
    void SetUsers(const QString &users)
    {
        profile.WriteString(QStringLiteral("User"), QStringLiteral("Users"), users);
    }
    // Refreshes the command's state before handing out the action, so files touched or profile
    // values written just before are taken into account.
    QAction *Updated(int id)
    {
        QAction *action = frame->Commands()->Action(id);
        frame->Commands()->UpdateCommand(id);
        return action;
    }
    // Opening for writing is enough to create an empty file. A failed assertion leaves only this
    // helper, not the calling test.
    void Touch(const QString &name)
    {
        QFile file(g_programDir + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir programDir;
    QString savedProgramDir;
    int savedLanguage = 0;
    CMiscFrame *misc = nullptr;
};

using PopupFrameTest = FrameTest;

TEST_F(PopupFrameTest, ConfirmationAndWeightNearTheBottomEdgeOpenWhollyOnTheScreen)
{
    MakeFrame();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Leaves next to no room below: on a 600 pixel high screen starting at 0, bottom() is 599 and
    // the anchor lies at 596, so a popup has to open upwards to fit.
    const QPoint anchor(screen.left() + 200, screen.bottom() - 3);
    QList<QRect> shown;
    // Has to be armed before the call that opens the popup, because that call returns only when
    // the popup is closed. The zero timer then fires inside the popup's own event loop. It fires
    // once, so it is armed again for the second popup.
    auto closeWhenShown = [&] {
        QTimer::singleShot(0, frame.get(), [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *popup = qobject_cast<CDragPopupDlg *>(w); popup && popup->isVisible()) {
                    // Read while the popup is still visible, that is, at the place where the user
                    // would see it.
                    shown << popup->geometry();
                    popup->reject();
                }
        });
    };
    closeWhenShown();
    EXPECT_FALSE(frame->ConfirmAtPoint(57674, anchor));
    closeWhenShown();
    double weight = 0;
    EXPECT_FALSE(frame->AskCodingWeight(anchor, 50, weight));
    // Guards the loop below, which would pass without checking anything if no popup had been
    // caught.
    ASSERT_EQ(shown.size(), 2);
    for (const QRect &popup : std::as_const(shown)) {
        EXPECT_TRUE(screen.contains(popup)) << popup.x() << "," << popup.y();
        EXPECT_LE(popup.bottom(), anchor.y()); // above the object it was asked for
    }
}

} // namespace

TEST(UserNames, ComboEntriesAndHistory)
{
    const QStringList history{QStringLiteral("Anna"), QStringLiteral("bob")};
    // No history and no name still give one entry, an empty one.
    EXPECT_EQ(UserComboEntries({}, QString()), QStringList{QString()});
    // Names are compared without regard to case, and the spelling already in the history wins:
    // "BOB" finds "bob" and nothing is added.
    EXPECT_EQ(UserComboEntries(history, QStringLiteral("BOB")), history);
    EXPECT_EQ(UserComboEntries(history, QStringLiteral("Carl")), history + QStringList{"Carl"});
    EXPECT_EQ(MergeUserHistory(history, QStringLiteral("Bob")), history);
    EXPECT_EQ(MergeUserHistory(history, QString()), history);
    // Merging also tidies the old list: the empty entry goes, "ANNA" goes as a repeat of "Anna",
    // and "Carl" is appended.
    EXPECT_EQ(MergeUserHistory({"Anna", "", "ANNA"}, QStringLiteral("Carl")),
              (QStringList{"Anna", "Carl"}));
    // The bar ends each name in the stored history, so a name containing one would be read back as
    // two.
    EXPECT_FALSE(IsStorableUserName(QStringLiteral("a|b")));
    EXPECT_TRUE(IsStorableUserName(QStringLiteral("Anna Maria")));
}

TEST_F(MiscCommandsTest, ChangeUserStoresNameAndHistory)
{
    // Text after the last "|" is no name.
    SetUsers(QStringLiteral("Anna|bob|half"));
    doc->m_store.SetUserName(QStringLiteral("Anna"));
    misc->typedName = QStringLiteral("Carl");
    ASSERT_TRUE(frame->RunCommand(33165));
    EXPECT_EQ(misc->shownHistory, (QStringList{"Anna", "bob"}));
    EXPECT_EQ(misc->shownName, QStringLiteral("Anna"));
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("Carl"));
    // Each stored name is closed by a bar, the last one too, and the unclosed "half" is gone once
    // the list is written again.
    EXPECT_EQ(Users(), QStringLiteral("Anna|bob|Carl|"));

    // A name that differs in case only is not added twice.
    misc->typedName = QStringLiteral("BOB");
    frame->RunCommand(33165);
    // The store takes the new spelling although the history keeps "bob".
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("BOB"));
    EXPECT_EQ(Users(), QStringLiteral("Anna|bob|Carl|"));

    // An empty field keeps the name.
    misc->typedName = QString();
    frame->RunCommand(33165);
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("BOB"));
    EXPECT_EQ(Users(), QStringLiteral("Anna|bob|Carl|"));
}

TEST_F(MiscCommandsTest, ChangeUserRefusesBarAndCancel)
{
    SetUsers(QStringLiteral("Anna|"));
    doc->m_store.SetUserName(QStringLiteral("Anna"));
    misc->typedName = QStringLiteral("Eve|Mallory");
    frame->RunCommand(33165);
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("Anna"));
    EXPECT_EQ(Users(), QStringLiteral("Anna|"));
    ASSERT_EQ(misc->messages.size(), 1);
    // The refusal is told once, and neither the store nor the history has changed by then.
    EXPECT_EQ(misc->messages.first(), UiString(88103));

    misc->dialogOk = false;
    misc->typedName = QStringLiteral("Zed");
    frame->RunCommand(33165);
    EXPECT_EQ(doc->m_store.GetUserName(), QStringLiteral("Anna"));
    EXPECT_EQ(Users(), QStringLiteral("Anna|"));

    // A new user with no history before.
    SetUsers(QString());
    // An accepted dialog with an empty field still writes the history. The scripted dialog turns
    // the empty list and the current "Anna" into one entry, the command adds nothing for the empty
    // name, and "Anna|" is stored.
    misc->dialogOk = true;
    misc->typedName = QString();
    frame->RunCommand(33165);
    EXPECT_EQ(Users(), QStringLiteral("Anna|"));
}

// A change of user while the logbook is open: the next entry carries the
// new name, written into the logbook's heading line.
TEST_F(MiscCommandsTest, TheOpenLogbooksNextEntryCarriesTheNewUser)
{
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    doc->m_store.SetUserName(QStringLiteral("Anna"));
    frame->OpenLogbook();
    auto *log = qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK));
    ASSERT_NE(log, nullptr);
    // A fixed clock makes the heading predictable, so the two entries can differ in the user name
    // alone.
    log->m_now = [] { return QStringLiteral("01.02.2026 10:00"); };
    // Cuts at the first carriage return and then at the first line feed, so the first line comes
    // out whichever of them ends it. New entries go on top, which makes this the newest heading.
    auto heading = [log] {
        return log->Editor()->GetTextUnicode().section(QLatin1Char('\r'), 0, 0).section(
            QLatin1Char('\n'), 0, 0);
    };
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    EXPECT_EQ(heading(), QStringLiteral("01.02.2026 10:00 Anna"));

    misc->typedName = QStringLiteral("Carl");
    ASSERT_TRUE(frame->RunCommand(33165));
    // Still the same window, so the new name arrived without the logbook being opened again.
    ASSERT_EQ(frame->GetToolWindow(TOOL_LOGBOOK), log);
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    EXPECT_EQ(heading(), QStringLiteral("01.02.2026 10:00 Carl"));
    frame->CloseProject();
}

TEST_F(MiscCommandsTest, LanguagesFollowTheirBundleFiles)
{
    Touch(QStringLiteral("tl2007eng.rcc"));
    // Language 1 belongs to command 39001 and language 0 to 39000. The check mark follows this
    // value, while enabling follows the bundle file.
    g_uiLanguage = 1;
    EXPECT_TRUE(Updated(39001)->isEnabled());
    EXPECT_TRUE(Updated(39001)->isChecked());
    EXPECT_FALSE(Updated(39000)->isEnabled());
    EXPECT_FALSE(Updated(39002)->isEnabled());
    Touch(QStringLiteral("tl2007ger.rcc"));
    EXPECT_TRUE(Updated(39000)->isEnabled());
    EXPECT_FALSE(Updated(39000)->isChecked());

    // The current language, or one without its bundle: no restart.
    frame->RunCommand(39001);
    frame->RunCommand(39004);
    EXPECT_EQ(misc->closeRequests, 0);
    EXPECT_TRUE(g_restartCommandLine.isEmpty());
    // Getting the default of -1 back shows that nothing was written.
    EXPECT_EQ(profile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), -1);
}

TEST_F(MiscCommandsTest, LanguageSwitchRestartsWithTheProjectWhole)
{
    Touch(QStringLiteral("tl2007ger.rcc"));
    g_uiLanguage = 1;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("my projects")));
    // The blanks in folder and file name would split the path if the restart command were one
    // string. As a list it must stay a single element.
    const QString path = ProjectPath(QStringLiteral("my projects/field notes.tl3"));
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int kept = doc->NewText(groups.first(), QStringLiteral("Interview"));
    const int other = doc->NewText(groups.first(), QStringLiteral("Notes"));
    const int code = doc->NewCode(0, QStringLiteral("Trust"), 0);
    doc->NewCode(0, QStringLiteral("Doubt"), 0);
    // Only one of the two texts and one of the two codes are activated, so a restore that
    // activated too much would show.
    doc->SetTextActivation(kept, true, true);
    doc->SetCodeActivation(code, true, true, false, false);

    frame->RunCommand(39000);
    EXPECT_EQ(misc->closeRequests, 1);
    EXPECT_EQ(profile.GetInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), -1), 0);
    ASSERT_EQ(g_restartCommandLine.size(), 2);
    EXPECT_EQ(g_restartCommandLine[0], QCoreApplication::applicationFilePath());
    // Canonical paths are compared because the same file may be spelled differently, for example
    // through a symbolic link.
    EXPECT_EQ(QFileInfo(g_restartCommandLine[1]).canonicalFilePath(), QFileInfo(path).canonicalFilePath());

    // The restarted program opens the project with nothing activated, takes
    // the activation back once (and leaves out its tip window), and only for
    // the same project.
    doc->DeactivateAll(true, true, true);
    EXPECT_TRUE(frame->RestoreStateAfterRestart(engine->GetDatabasePath()));
    EXPECT_TRUE(doc->IsObjectActivated(TOPIC_TEXTS, kept));
    EXPECT_FALSE(doc->IsObjectActivated(TOPIC_TEXTS, other));
    EXPECT_EQ(doc->m_nActivatedTexts, 1);
    CIdArray codes;
    EXPECT_EQ(doc->GetActivatedCodes(codes), 1);
    EXPECT_EQ(codes, CIdArray{code});
    doc->DeactivateAll(true, true, true);
    // The first call used up the kept state, so the same project gets nothing back a second time.
    EXPECT_FALSE(frame->RestoreStateAfterRestart(engine->GetDatabasePath()));
    EXPECT_FALSE(doc->IsObjectActivated(TOPIC_TEXTS, kept));

    frame->KeepStateForRestart(QStringLiteral("/elsewhere/other.tl3"));
    // True says that a restart had left its state, not that anything was activated: the path
    // belongs to another project, so the count below stays 0.
    EXPECT_TRUE(frame->RestoreStateAfterRestart(engine->GetDatabasePath()));
    EXPECT_EQ(doc->m_nActivatedTexts, 0);
}

TEST_F(MiscCommandsTest, DeactivationsClearTextsCodesOrBoth)
{
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int text = doc->NewText(groups.first(), QStringLiteral("Interview"));
    const int code = doc->NewCode(0, QStringLiteral("Trust"), 0);
    ASSERT_GT(text, 0);
    ASSERT_GT(code, 0);
    // The flags give what must still be active afterwards: 20161 clears the texts, 20162 the codes
    // and 32996 both.
    struct Case {
        int command;
        bool textActive, codeActive;
    } cases[] = {{20161, false, true}, {20162, true, false}, {32996, false, false}};
    for (const Case &c : cases) {
        // Both are activated afresh in each round, since the previous command cleared at least
        // one. The assertions below confirm that topics 5 and 8 are the texts and the codes.
        doc->SetActivation(5, text, true, false);
        doc->SetActivation(8, code, true, false);
        ASSERT_TRUE(doc->IsObjectActivated(TOPIC_TEXTS, text));
        ASSERT_TRUE(doc->IsObjectActivated(TOPIC_CODEWORDS, code));
        frame->RunCommand(c.command);
        EXPECT_EQ(doc->IsObjectActivated(TOPIC_TEXTS, text), c.textActive) << c.command;
        EXPECT_EQ(doc->IsObjectActivated(TOPIC_CODEWORDS, code), c.codeActive) << c.command;
    }
}

TEST_F(MiscCommandsTest, UpdateCheckIsGreyedWhenTurnedOff)
{
    // With no entry in the profile the check counts as turned on.
    EXPECT_TRUE(Updated(33229)->isEnabled());
    profile.WriteInt(QStringLiteral("Update"), QStringLiteral("Enabled"), 0);
    EXPECT_FALSE(Updated(33229)->isEnabled());
    profile.WriteInt(QStringLiteral("Update"), QStringLiteral("Enabled"), 1);
    // An address of blanks counts as none, even with the check enabled.
    profile.WriteString(QStringLiteral("Update"), QStringLiteral("VersionAddress"), QString(" "));
    EXPECT_FALSE(Updated(33229)->isEnabled());
    frame->RunCommand(33229);
    // Running the greyed command does not even create the checker.
    EXPECT_EQ(frame->VersionCheck(), nullptr);
}

TEST_F(MiscCommandsTest, UpdateCheckOffersTheDownloadPageOnly)
{
    // One row for each outcome. Only the first opens a page: the second is answered No, the third
    // names a page that is not a web address, and the last two replies lead to no download even
    // with Yes as the scripted answer.
    struct Case {
        QByteArray body;
        QString page;
        int answer; // to the question, when asked
        int messages;
        int opened;
    } cases[] = {
        {QByteArray("010130\n"), QStringLiteral("https://example.org/get"), ANSWER_YES, 1, 1},
        {QByteArray("010130\n"), QStringLiteral("https://example.org/get"), ANSWER_NO, 1, 0},
        {QByteArray("010130\n"), QStringLiteral("file:///tmp/setup.sh"), ANSWER_YES, 1, 0},
        {QByteArray("010100\n"), QStringLiteral("https://example.org/get"), ANSWER_YES, 1, 0},
        {QByteArray("xx"), QStringLiteral("https://example.org/get"), ANSWER_YES, 1, 0},
    };
    struct AnsweringFrame : CMiscFrame {
        using CMiscFrame::CMiscFrame;
        int answer = ANSWER_NO;
        int ShowMessage(const QString &text, const QString &, unsigned style) override
        {
            messages << text;
            // The style carries other flags besides the buttons, so it is masked before comparing.
            // Only a yes/no question gets the scripted answer.
            return (style & MSG_BUTTON_MASK) == MSG_YESNO ? answer : ANSWER_OK;
        }
    };
    for (const Case &c : cases) {
        auto *f = new AnsweringFrame(doc.get(), &profile, false);
        // A fresh frame for each row starts with empty records and no checker from the row before.
        // This also destroys the frame made in SetUp, so misc is not used here.
        frame.reset(f);
        f->answer = c.answer;
        CLocalHttpServer server(CLocalHttpServer::Answer(200, c.body));
        profile.WriteString(QStringLiteral("Update"), QStringLiteral("VersionAddress"),
                            server.Url().toString());
        profile.WriteString(QStringLiteral("Update"), QStringLiteral("DownloadPage"), c.page);
        frame->RunCommand(33229);
        ASSERT_NE(frame->VersionCheck(), nullptr);
        QSignalSpy spy(frame->VersionCheck(), &CVersionCheck::Finished);
        // Waits for a signal that arrives during the wait, for up to ten seconds. The local
        // server's reply is handled by the event loop running here.
        ASSERT_TRUE(spy.wait(10000));
        EXPECT_EQ(f->messages.size(), c.messages) << c.body.constData();
        EXPECT_EQ(f->opened.size(), c.opened) << c.body.constData() << c.page.toStdString();
        // The list is empty in the other rows, where first() must not be called.
        if (c.opened) {
            EXPECT_EQ(f->opened.first(), QUrl(c.page));
        }
    }
}

TEST_F(MiscCommandsTest, RecentProjectEntriesSkipTheOpenOneAndDoubleAmpersands)
{
    frame->SetRecentProjects({QStringLiteral("/p/open.tl3")});
    frame->Commands()->Action(33028);
    // The only project in the list is the open one, so entries 33028 to 33032 show just their
    // number and a blank.
    frame->Commands()->UpdateCommand(33028, true);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(frame->Commands()->Action(33027 + n)->text(), QStringLiteral("&%1 ").arg(n));
    frame->SetRecentProjects({QStringLiteral("/p/open.tl3"), QStringLiteral("/p/R&D.tl3")});
    frame->Commands()->UpdateCommand(33028, false); // not from a menu: unchanged
    EXPECT_EQ(frame->Commands()->Action(33028)->text(), QStringLiteral("&1 "));
    frame->Commands()->UpdateCommand(33028, true);
    // The second project moves up to entry 1 because the open one is left out. Its "&" is doubled
    // since a single one would mark a shortcut letter, as the one before the number does.
    EXPECT_EQ(frame->Commands()->Action(33028)->text(), QStringLiteral("&1 /p/R&&D.tl3"));
    EXPECT_EQ(frame->Commands()->Action(33029)->text(), QStringLiteral("&2 "));
}

TEST_F(MiscCommandsTest, NewTextInTheSelectedGroupOpensForEditing)
{
    CDocumentTreeWnd *tree = nullptr;
    // A failed assertion inside the helper leaves only the helper. The wrapper ends the test too,
    // before a null tree could be used.
    ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
    // Without a selected group nothing is made.
    frame->RunCommand(33123);
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    EXPECT_TRUE(texts.isEmpty());

    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    // The command takes its target group from the tree's selection, so this must come before it is
    // run.
    tree->SelectObject(2, groups.first());
    frame->RunCommand(33123);
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(doc->m_nOpenTextId, texts.first());
    // The tree was registered by the opening helper, and this fixture's TearDown does not take it
    // off the pane list itself.
    doc->m_panes.Unregister(tree);
}
