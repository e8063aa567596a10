// A logout or shutdown without a session manager ends the program with
// SIGTERM; a closed terminal with SIGHUP; Ctrl+C with SIGINT. The program then
// ends as its Exit command ends it: the words typed in edit mode are in the
// project when it is opened again. The program runs in a child process
// started as the program starts, and the signal comes from outside.

#include "text_in_browser.h"

#include "data/plain_text_cache.h"
#include "mainframe/main_frame_factory.h"
#include "panes/browser_edit_ctrl.h"
#include "shell/tal_app.h"
#include "ui/app_ui_services.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.\\par}";

// The child: the program's start-up with `project` on its command line, the
// project's text opened, edit mode on and `word` typed at its start; then it
// says so on `readyFd` and runs until it ends. Its exit code is the event
// loop's.
[[noreturn]] void RunProgram(const QString &dataDir, const QString &project, const QString &word,
                             int readyFd)
{
    CAppUiServices ui;
    theApp.SetUi(&ui);
    theApp.SetEnvironment({QStringLiteral(TALVER_BIN_DIR), dataDir, QStringLiteral("en_US")});
    theApp.SetMainFrameFactory([](CTalDoc &document) { return CreateMainFrame(document); });
    if (!theApp.InitInstance({project}))
        _exit(10);
    auto *frame = qobject_cast<CMainFrame *>(theApp.GetMainWnd());
    CTalDoc *doc = theApp.GetDocument();
    QElapsedTimer clock;
    clock.start();
    while (!doc->HasEngine() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    CDocumentBrowserWnd *browser =
        frame && texts.size() == 1 ? OpenInBrowser(*doc, *frame, texts[0]) : nullptr;
    if (!browser)
        _exit(11);
    frame->OnToggleEditMode();
    if (!browser->IsEditMode())
        _exit(12);
    browser->Editor()->SetSel(0, 0);
    QTest::keyClicks(browser->Editor(), word);
    if (::write(readyFd, "r", 1) != 1)
        _exit(13);
    const int result = QApplication::exec();
    theApp.ExitInstance();
    theApp.SetUi(nullptr);
    _exit(result);
}

// The variable that hands the program's child its part: the data folder,
// the project, the word and the pipe to say it is ready on, one a line.
constexpr char CHILD_SETUP[] = "TALVER_EDITING_CHILD";

// The child's wait status after `signal` reached it while it ran with `word`
// typed; -1 when it did not get ready. With `again` the signal is sent again
// every millisecond until the child is gone, as by someone who presses Ctrl+C
// until the program ends. The child is this test program started afresh (a
// copy of a process with threads may hang), running the disabled test below
// and nothing else.
int SignalTheProgram(const QString &dataDir, const QString &project, const QString &word,
                     int signal, bool again = false)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, CHILD_SETUP, sizeof(CHILD_SETUP) - 1) != 0)
            environment.emplace_back(*e);
    environment.push_back(
        std::string(CHILD_SETUP) + '=' +
        QStringList{dataDir, project, word, QString::number(fds[1])}.join(u'\n').toStdString());
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::string filter = "--gtest_filter=EndSignalTest.DISABLED_ProgramTypingInEditMode";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {const_cast<char *>(self.c_str()), filter.data(), disabled.data(), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        execve(self.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    pollfd ready = {fds[0], POLLIN, 0};
    char c = 0;
    const bool isReady = poll(&ready, 1, 60000) == 1 && read(fds[0], &c, 1) == 1;
    close(fds[0]);
    kill(child, isReady ? signal : SIGKILL);
    int status = 0;
    if (isReady && again) {
        QElapsedTimer clock;
        clock.start();
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (clock.elapsed() > 60000) {
                kill(child, SIGKILL);
                break;
            }
            kill(child, signal);
            usleep(1000);
        }
    }
    waitpid(child, &status, 0);
    return isReady ? status : -1;
}

std::string Ending(int status)
{
    return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                               : "exit code " + std::to_string(WEXITSTATUS(status));
}

QString StoredText(const QString &project)
{
    CTalDoc doc;
    CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false))
        return QString();
    CIdArray texts;
    doc.m_store.ListKeys(TOPIC_TEXTS, texts);
    const auto entry = texts.size() == 1 ? doc.GetPlainTextCache().Get(texts[0]) : nullptr;
    return entry ? entry->text : QString();
}

} // namespace

// The program's child of the test below; it does nothing on its own.
TEST(EndSignalTest, DISABLED_ProgramTypingInEditMode)
{
    const QStringList setup = qEnvironmentVariable(CHILD_SETUP).split(u'\n');
    if (setup.size() != 4)
        GTEST_SKIP() << "runs only as the child of the signal test";
    RunProgram(setup[0], setup[1], setup[2], setup[3].toInt());
}

TEST(EndSignalTest, TheProgramEndsAsExitDoesAndKeepsTheTypedWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("project.tl3"));
    {
        CTalDoc doc;
        ASSERT_GT(OpenProjectWithText(doc, project, TEXT_RTF, 17), 0);
    }
    // With `again`, the signal keeps coming while the program ends (a second
    // SIGTERM of an impatient shutdown, Ctrl+C pressed again): it does not
    // cut the end short.
    const struct {
        int signal;
        const char *word;
        bool again;
    } cases[] = {{SIGTERM, "Term", false},     {SIGHUP, "Hup", false},
                 {SIGINT, "Int", false},       {SIGTERM, "TermAgain", true},
                 {SIGINT, "IntAgain", true}};
    QString expected = QStringLiteral("Alpha beta gamma.");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        const int status = SignalTheProgram(dir.path(), project, QString::fromLatin1(c.word),
                                            c.signal, c.again);
        ASSERT_NE(status, -1) << "the program did not get to edit mode";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
        // Closed as Exit closes it: no log beside the file for the next start
        // to recover from.
        EXPECT_FALSE(QFile::exists(project + QStringLiteral("-wal")));
        expected.prepend(QString::fromLatin1(c.word));
        EXPECT_EQ(StoredText(project).trimmed().toStdString(), expected.toStdString());
    }
}
