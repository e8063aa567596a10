// A logout or shutdown without a session manager ends the program with
// SIGTERM; a closed terminal with SIGHUP; Ctrl+C with SIGINT. The program then
// ends as its Exit command ends it: the words typed in edit mode are in the
// project when it is opened again. The program runs in a child process
// started as the program starts, and the signal comes from outside.

#include "started_program.h"

#include "data/plain_text_cache.h"
#include "panes/new_code_dlg.h"
#include "panes/retrieved_segments_wnd.h"
#include "shell/tal_app.h"
#include "ui/command_table.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.\\par}";

// The child: editing (StartEditing); then it says so on `readyFd` and runs
// until it ends.
[[noreturn]] void RunProgram(const QString &dataDir, const QString &project, const QString &word,
                             int readyFd)
{
    StartEditing(dataDir, project, word);
    if (::write(readyFd, "r", 1) != 1)
        _exit(13);
    RunUntilTheEnd();
}

// The variable that hands the program's child its part: the data folder,
// the project, the word and the pipe to say it is ready on, one a line.
constexpr char CHILD_SETUP[] = "TALVER_EDITING_CHILD";

// Starts this test program afresh (a copy of a process with threads may
// hang) running only the disabled test `test`, which finds `setup` in the
// variable CHILD_SETUP, one item a line. The child's process id.
pid_t StartChild(const char *test, const QStringList &setup)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, CHILD_SETUP, sizeof(CHILD_SETUP) - 1) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(CHILD_SETUP) + '=' + setup.join(u'\n').toStdString());
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::string filter = std::string("--gtest_filter=EndSignalTest.") + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {const_cast<char *>(self.c_str()), filter.data(), disabled.data(), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        execve(self.c_str(), argv, envp.data());
        _exit(127);
    }
    return child;
}

// The child's wait status after `signal` reached it while it ran with `word`
// typed; -1 when it did not get ready. With `again` the signal is sent again
// every millisecond until the child is gone, as by someone who presses Ctrl+C
// until the program ends.
int SignalTheProgram(const QString &dataDir, const QString &project, const QString &word,
                     int signal, bool again = false)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = StartChild("DISABLED_ProgramTypingInEditMode",
                                   {dataDir, project, word, QString::number(fds[1])});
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

namespace
{
// Codings all over the text, and the words each one codes.
const QString PLAIN = QStringLiteral("Alpha beta gamma.");
const QStringList CODED = {QStringLiteral("Alpha"), QStringLiteral("beta"),
                           QStringLiteral("beta gamma"), QStringLiteral("gamma.")};

// A project in `dir` whose text has the words of `coded` coded, each with
// the code named by `codeName`. Its path; empty when that failed.
QString ProjectWithCodings(const QTemporaryDir &dir, const QStringList &coded,
                           const std::function<QString(const QString &)> &codeName)
{
    const QString project = dir.filePath(QStringLiteral("project.tl3"));
    CTalDoc doc;
    const int textId = OpenProjectWithText(doc, project, TEXT_RTF, int(PLAIN.size()));
    if (textId <= 0)
        return QString();
    QHash<QString, int> codes;
    for (const QString &words : coded) {
        const QString name = codeName(words);
        if (!codes.contains(name))
            codes.insert(name, doc.NewCode(0, name, 0x0000FF));
        CodingRow coding;
        coding.textId = textId;
        coding.codeId = codes.value(name);
        coding.preview = words;
        coding.startChar = int(PLAIN.indexOf(words));
        coding.finishChar = coding.startChar + int(words.size());
        int action = 0;
        bool added = false;
        doc.InsertCoding(coding, action, 0, &added);
        if (!added)
            return QString();
    }
    return project;
}

// The codings of the project's text in the file: for each, the words of the
// stored text it covers.
QStringList StoredCodedWords(const QString &project)
{
    CTalDoc doc;
    CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false))
        return {};
    CIdArray texts, codings;
    doc.m_store.ListKeys(TOPIC_TEXTS, texts);
    doc.m_store.ListKeys(TOPIC_CODINGS, codings);
    const auto entry = texts.size() == 1 ? doc.GetPlainTextCache().Get(texts[0]) : nullptr;
    if (!entry)
        return {};
    QStringList words;
    for (int id : std::as_const(codings)) {
        RowCursor cursor;
        CodingRow row;
        if (doc.m_store.ReadRow(TOPIC_CODINGS, id, cursor, true) && row.ReadFrom(cursor))
            words << entry->text.mid(row.startChar, row.finishChar - row.startChar);
    }
    words.sort();
    return words;
}
} // namespace

// The program's child of the test below: edit mode is left with an end of the
// program on its way, and the program runs until it ends.
TEST(EndSignalTest, DISABLED_ProgramLeavingEditMode)
{
    const QStringList setup = qEnvironmentVariable(CHILD_SETUP).split(u'\n');
    if (setup.size() != 3)
        GTEST_SKIP() << "runs only as the child of the edit mode test";
    CDocumentBrowserWnd *browser = StartEditing(setup[0], setup[1], QStringLiteral("Word "));
    if (setup[2] == QLatin1String("signal"))
        std::raise(SIGTERM);
    else // the platform's word that the display is gone, at its next look
        QMetaObject::invokeMethod(
            qApp, [] { qWarning("The X11 connection broke (error 1). Did the X11 server die?"); },
            Qt::QueuedConnection);
    auto *frame = qobject_cast<CMainFrame *>(theApp.GetMainWnd());
    if (!frame->Commands()->Run(ID_EDIT_MODE) || browser->IsEditMode())
        _exit(14);
    QTimer::singleShot(30000, [] { _exit(15); });
    RunUntilTheEnd();
}

// A logout's SIGTERM, or the display's end, that comes while the user leaves
// edit mode waits until the edited text and everything it moved are stored:
// the program then ends as Exit does, and every coding lies on its words
// when the project is opened again.
TEST(EndSignalTest, AnEndWhileEditModeIsLeftKeepsTheCodingsOnTheirWords)
{
    for (const char *end : {"signal", "display"}) {
        SCOPED_TRACE(end);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Each passage with a code of its own.
        const QString project =
            ProjectWithCodings(dir, CODED, [](const QString &words) { return words; });
        ASSERT_FALSE(project.isEmpty());
        QStringList coded = CODED;
        coded.sort();
        ASSERT_EQ(StoredCodedWords(project).join(u'|').toStdString(), coded.join(u'|').toStdString());

        const pid_t child = StartChild("DISABLED_ProgramLeavingEditMode",
                                       {dir.path(), project, QString::fromLatin1(end)});
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
        EXPECT_FALSE(QFile::exists(project + QStringLiteral("-wal")));
        EXPECT_EQ(StoredText(project).trimmed().toStdString(), ("Word " + PLAIN).toStdString());
        EXPECT_EQ(StoredCodedWords(project).join(u'|').toStdString(), coded.join(u'|').toStdString());
    }
}

namespace
{
// The codings of the code named `name` in the file.
int StoredCodingsOf(const QString &project, const QString &name)
{
    CTalDoc doc;
    CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false))
        return -1;
    CIdArray codes, codings;
    doc.m_store.ListKeys(TOPIC_CODEWORDS, codes);
    for (int code : std::as_const(codes))
        if (doc.m_store.GetRowText(TOPIC_CODEWORDS, code, false) == name) {
            doc.m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
            return int(codings.size());
        }
    return 0;
}

// Answers the dialog of a new code with `name` once it is up, then does `then`.
void WhenTheNewCodeDialogIsUp(const QString &name, std::function<void()> then, int tries = 500)
{
    QTimer::singleShot(10, [name, then, tries] {
        auto *dialog = qobject_cast<CNewCodeDlg *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0)
                WhenTheNewCodeDialogIsUp(name, then, tries - 1);
            return;
        }
        if (!name.isEmpty()) {
            dialog->NameEdit()->setText(name);
            dialog->accept();
        }
        then();
    });
}
} // namespace

// The program's child of the test below: the codings of the text are
// retrieved, and a new code for all retrieved segments is asked for, with the
// end signal coming at the given moment of the command.
TEST(EndSignalTest, DISABLED_ProgramCodingTheRetrievedSegments)
{
    const QStringList setup = qEnvironmentVariable(CHILD_SETUP).split(u'\n');
    if (setup.size() != 3)
        GTEST_SKIP() << "runs only as the child of the retrieved segments test";
    CMainFrame *frame = StartProgram(setup[0], setup[1]);
    CTalDoc *doc = theApp.GetDocument();
    CIdArray texts, codes;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    if (texts.size() != 1 || codes.size() != 1)
        _exit(11);
    doc->SetTextActivation(texts[0], true, true);
    doc->SetCodeActivation(codes[0], true, true, false, false);
    doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, false);
    QApplication::processEvents();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    if (!pane || pane->GetSegmentCount() != 2)
        _exit(12);
    // With the dialog answered the signal comes while the segments are coded:
    // a pump of the work delivers it, and the outcome is shown after it.
    // Otherwise it comes while the dialog waits for the new code's name.
    const bool answered = setup[2] == QLatin1String("answered");
    WhenTheNewCodeDialogIsUp(answered ? QStringLiteral("Fresh") : QString(),
                             [] { std::raise(SIGTERM); });
    QTimer::singleShot(30000, [] { _exit(15); });
    // Chosen from the menu, that is from the program's event loop.
    QTimer::singleShot(0, frame, [frame] { frame->Commands()->Run(20160); });
    RunUntilTheEnd();
}

// A logout's SIGTERM during a command that still asks or tells something:
// nobody is there to answer, so the dialog open when it comes is cancelled,
// and the outcome the command shows after it is closed as its OK closes it.
// The command ends with its writes, then the program as Exit ends it.
TEST(EndSignalTest, AnEndDuringACommandAnswersItsBoxesAsNobodyWouldAndFollowsIt)
{
    const struct {
        const char *when;
        int coded;
    } cases[] = {{"answered", 2}, {"asking", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString project =
            ProjectWithCodings(dir, {QStringLiteral("Alpha"), QStringLiteral("gamma.")},
                               [](const QString &) { return QStringLiteral("Greek"); });
        ASSERT_FALSE(project.isEmpty());
        const pid_t child = StartChild("DISABLED_ProgramCodingTheRetrievedSegments",
                                       {dir.path(), project, QString::fromLatin1(c.when)});
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
        EXPECT_FALSE(QFile::exists(project + QStringLiteral("-wal")));
        EXPECT_EQ(StoredCodingsOf(project, QStringLiteral("Fresh")), c.coded);
        EXPECT_EQ(StoredCodingsOf(project, QStringLiteral("Greek")), 2);
    }
}
