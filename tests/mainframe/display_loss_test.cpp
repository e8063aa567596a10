// The X server goes away under the running program: a session whose server
// stops without asking the programs, a remote connection that breaks. What
// was typed in edit mode and in the memo window is in the project when it is
// opened again, and the program ends without a crash. The program itself runs
// on a virtual display of its own and is driven there as a user drives it;
// without Xvfb and xdotool (packages xvfb, xdotool) the test is skipped.

#include "text_in_browser.h"

#include "support/xvfb_server.h"

#include "data/plain_text_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.\\par}";

// An X server of its own for the program, and the user's hands on it.
class CVirtualDisplay
{
public:
    // False when no display could be started.
    bool Start() { return m_server.Start(); }
    QString Name() const { return m_server.Name(); }
    void Kill() { m_server.Kill(); }
    void KillNow() { m_server.KillNow(); }

    // xdotool with `arguments` on this display; its output.
    QString Do(const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), Name());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(30000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // Keys pressed, or words typed, into the window that has the focus. What
    // is sent may reach the program some time later (see Handled).
    void Keys(const QString &keys) const
    {
        Do({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), keys});
    }
    void Type(const QString &words) const
    {
        Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), words});
    }
    void DoubleClick(int x, int y) const
    {
        Do({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }
    void Click(int x, int y) const
    {
        Do({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
            QStringLiteral("click"), QStringLiteral("1")});
    }

    // The program's windows on the screen.
    QStringList Windows(const QProcess &program) const
    {
        return Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(program.processId())})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits until the program has handled everything sent to it so far: its
    // input comes in order, so once a menu asked for after the rest shows,
    // the rest was handled. The menu is closed again as it came, and the
    // keyboard's focus stays where it was: in the main window, its "Coding"
    // menu is clicked open and closed by a click on the empty menu bar; in a
    // window of its own whose text field has the focus (`inField`), the
    // field's context menu comes by its key and goes by Escape. Other windows
    // may come and go meanwhile (a popup of the start, or a window the keys
    // before opened). False when the menu did not come and go within two
    // minutes: a program on a busy machine may take most of one to open a
    // window.
    bool Handled(const QProcess &program, bool inField = false) const
    {
        // A menu is a window without a title of its own (the program's name
        // stands for it) that was not there before the gesture; a window the
        // keys before opened has its title.
        const QStringList before = Windows(program);
        const auto newWindows = [&] {
            for (const QString &window : Windows(program))
                if (!before.contains(window) &&
                    Do({QStringLiteral("getwindowname"), window}) == QLatin1String("TALVER2007"))
                    return true;
            return false;
        };
        const auto waitFor = [&](const char *what, const std::function<bool()> &done,
                                 const std::function<void()> &again = {}) {
            QElapsedTimer waited;
            waited.start();
            QElapsedTimer since;
            since.start();
            while (!done()) {
                if (waited.elapsed() > 120000) {
                    // What the screen held, for the one who reads the failure.
                    QStringList now;
                    for (const QString &window : Windows(program))
                        now << window + u' ' + Do({QStringLiteral("getwindowname"), window}) +
                                   u' ' +
                                   Do({QStringLiteral("getwindowgeometry"), window}).simplified();
                    ADD_FAILURE() << what << "; windows before: " << before.join(u' ').toStdString()
                                  << "; now: " << now.join(u"; ").toStdString();
                    return false;
                }
                if (again && since.elapsed() > 10000) {
                    again();
                    since.restart();
                }
                QThread::msleep(100);
            }
            return true;
        };
        if (inField)
            Keys(QStringLiteral("Menu"));
        else
            Click(124, 8);
        if (!waitFor("the menu did not come", newWindows))
            return false;
        const auto gone = [&] { return !newWindows(); };
        if (inField) {
            Keys(QStringLiteral("Escape"));
            return waitFor("the menu did not go", gone);
        }
        // On a busy machine the menu may show before it holds the mouse: the
        // click beside it then reaches the menu bar, and the menu stays. A
        // click on its own title closes it, whether it holds the mouse or not.
        Click(800, 8);
        return waitFor("the menu did not go", gone, [this] { Click(124, 8); });
    }

private:
    CXvfbServer m_server;
};

struct StoredWords {
    QString text;
    QString memo;
};

StoredWords Stored(const QString &project, int textId)
{
    StoredWords stored;
    CTalDoc doc;
    CDataEngine *engine = doc.OpenProjectFile(project, QStringLiteral("MAIN"));
    if (!engine || !doc.OnProjectOpened(engine, false))
        return stored;
    if (const auto entry = doc.GetPlainTextCache().Get(textId))
        stored.text = entry->text;
    CIdArray memos;
    doc.m_store.ListKeys(TOPIC_MEMOS, memos);
    for (int id : std::as_const(memos)) {
        RowCursor cursor;
        MemoRow row;
        if (doc.m_store.ReadRow(TOPIC_MEMOS, id, cursor, true) && row.ReadFrom(cursor))
            stored.memo += row.title + u'|' + row.preview + u'\n';
    }
    return stored;
}

// The project's log beside its file: there while the project is open, gone
// once it was closed.
bool LogIsLeft(const QString &project)
{
    return QFile::exists(project + QStringLiteral("-wal"));
}

// A project with one text, and a user of their own (no tip at the start, the
// window at the top left) under `dir`.
class CProgramSetup
{
public:
    bool Make(const QString &dir)
    {
        project = dir + QStringLiteral("/project.tl3");
        {
            CTalDoc doc;
            textId = OpenProjectWithText(doc, project, TEXT_RTF, 17);
        }
        home = dir + QStringLiteral("/home");
        const QString data = home + QStringLiteral("/data/TALVER2007");
        QDir().mkpath(data);
        QFile settings(data + QStringLiteral("/TALver2007.ini"));
        return textId > 0 && settings.open(QIODevice::WriteOnly) &&
               settings.write("[Tipps]\nShowOnStartUp=0\n"
                              "[MainWindow]\nWindowPos=0,1,0,0,0,0,0,0,1200,900\n") > 0;
    }

    // The program started on `display` with the project on its command line.
    bool Start(QProcess &talver, const CVirtualDisplay &display) const
    {
        return Start(talver, display.Name());
    }
    bool Start(QProcess &talver, const QString &display) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        talver.setProcessEnvironment(environment);
        talver.setProcessChannelMode(QProcess::MergedChannels);
        talver.start(QStringLiteral(TALVER_BIN_DIR "/talver"), {project});
        return talver.waitForStarted(10000);
    }

    QString project;
    QString home;
    int textId = 0;
};

// Skips the test without the program, Xvfb and xdotool.
#define SKIP_WITHOUT_DISPLAY_TOOLS()                                                               \
    if (!QFile::exists(QStringLiteral(TALVER_BIN_DIR "/talver")) ||                               \
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||                    \
        QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())                         \
    GTEST_SKIP() << "needs the program, Xvfb and xdotool"

std::string Ending(const QProcess &talver)
{
    return talver.exitStatus() == QProcess::CrashExit
               ? "crashed"
               : "exit code " + std::to_string(talver.exitCode());
}

// Waits until the program's main window shows the opened project (its name
// heads the window), alone: the splash window and the popup shown while the
// project loads are gone. Then waits until the program has handled its start.
// False when it does not within two minutes (on a busy machine the display
// may take a while to answer and the windows to come and go), or at once
// when the program has ended meanwhile.
bool WaitForProject(const CVirtualDisplay &display, QProcess &talver)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QStringList windows = display.Windows(talver);
        if (windows.size() == 1 && display.Do({QStringLiteral("getwindowname"), windows.first()})
                                       .contains(QStringLiteral("project"), Qt::CaseInsensitive))
            return display.Handled(talver);
        if (waited.elapsed() > 120000) {
            ADD_FAILURE() << "the project's window did not come alone; the program's windows: "
                          << windows.join(u' ').toStdString();
            return false;
        }
        if (talver.waitForFinished(250)) {
            ADD_FAILURE() << "the program ended before its project's window came ("
                          << Ending(talver) << ")";
            return false;
        }
    }
}

// Places on the screen are those of the window at the top left with the size
// set up above. The text opened from the document tree, edit mode on, `words`
// typed at the start of the text; each step handled before the next. False
// when the program stopped answering.
bool TypeAtTheTextsStart(const CVirtualDisplay &display, const QProcess &talver,
                         const QString &words)
{
    display.DoubleClick(112, 137);
    if (!display.Handled(talver))
        return false;
    display.Keys(QStringLiteral("ctrl+e"));
    if (!display.Handled(talver))
        return false;
    display.Click(730, 105);
    display.Keys(QStringLiteral("ctrl+Home"));
    display.Type(words);
    return display.Handled(talver);
}

} // namespace

TEST(DisplayLossTest, TypedWordsAreStoredWhenTheDisplayGoes)
{
    SKIP_WITHOUT_DISPLAY_TOOLS();
    CVirtualDisplay display;
    if (!display.Start())
        GTEST_SKIP() << "no virtual display could be started";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CProgramSetup setup;
    ASSERT_TRUE(setup.Make(dir.path()));
    const QString &project = setup.project;
    const int textId = setup.textId;
    QProcess talver;
    ASSERT_TRUE(setup.Start(talver, display));
    ASSERT_TRUE(WaitForProject(display, talver)) << talver.readAll().toStdString();

    ASSERT_TRUE(TypeAtTheTextsStart(display, talver, QStringLiteral("Edited ")));
    // A new memo at the caret (Coding menu), with words in its editor.
    display.Keys(QStringLiteral("alt+c"));
    display.Keys(QStringLiteral("m"));
    ASSERT_TRUE(display.Handled(talver));
    display.Click(355, 420);
    display.Type(QStringLiteral("Memo words"));
    ASSERT_TRUE(display.Handled(talver, true)) << "the words did not arrive";

    display.Kill();
    ASSERT_TRUE(talver.waitForFinished(60000)) << "the program did not end";
    const QByteArray output = talver.readAll();
    EXPECT_EQ(talver.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(talver.exitCode(), 0) << output.toStdString();

    EXPECT_FALSE(LogIsLeft(project));

    const StoredWords stored = Stored(project, textId);
    EXPECT_TRUE(stored.text.startsWith(QStringLiteral("Edited Alpha")))
        << stored.text.toStdString();
    EXPECT_TRUE(stored.memo.contains(QStringLiteral("Memo words"))) << stored.memo.toStdString();
}

// A logout ends the session's X server and sends SIGTERM at about the same
// moment. Whichever the program meets first, it ends as Exit does: the words
// stored, the project closed and no log left beside it. Each order a few
// times, as the two meet at a different point of the end each time.
TEST(DisplayLossTest, SignalAndDisplayEndTogetherCloseTheProject)
{
    SKIP_WITHOUT_DISPLAY_TOOLS();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CProgramSetup setup;
    ASSERT_TRUE(setup.Make(dir.path()));

    QString expected = QStringLiteral("Alpha beta gamma.");
    for (int run = 0; run < 6; ++run) {
        const bool signalFirst = run % 2 == 0;
        SCOPED_TRACE(signalFirst ? "SIGTERM first, run " + std::to_string(run)
                                 : "display first, run " + std::to_string(run));
        CVirtualDisplay display;
        if (!display.Start())
            GTEST_SKIP() << "no virtual display could be started";
        QProcess talver;
        ASSERT_TRUE(setup.Start(talver, display));
        ASSERT_TRUE(WaitForProject(display, talver)) << talver.readAll().toStdString();
        const QString word = QStringLiteral("Word%1 ").arg(run);
        ASSERT_TRUE(TypeAtTheTextsStart(display, talver, word)) << "the word did not arrive";

        const pid_t pid = pid_t(talver.processId());
        if (signalFirst) {
            ::kill(pid, SIGTERM);
            display.KillNow();
        } else {
            display.KillNow();
            ::kill(pid, SIGTERM);
        }
        ASSERT_TRUE(talver.waitForFinished(60000)) << "the program did not end";
        const QByteArray output = talver.readAll();
        EXPECT_TRUE(talver.exitStatus() == QProcess::NormalExit && talver.exitCode() == 0)
            << Ending(talver) << "\n"
            << output.toStdString();
        EXPECT_FALSE(LogIsLeft(setup.project)) << output.toStdString();
        expected.prepend(word);
        EXPECT_EQ(Stored(setup.project, setup.textId).text.trimmed().toStdString(),
                  expected.toStdString());
    }
}

// The display goes while the program starts, before or while it connects to
// it, or as its window comes up. Nothing is open yet: the program ends with a
// word on the error output (status 1), or, once the window is up, as Exit
// does (status 0); never with an abort, and never with the project's log left.
TEST(DisplayLossTest, TheDisplayEndingAtTheStartEndsTheProgramQuietly)
{
    SKIP_WITHOUT_DISPLAY_TOOLS();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CProgramSetup setup;
    ASSERT_TRUE(setup.Make(dir.path()));

    // -1: the display is gone before the program starts.
    for (const int afterMs : {-1, 0, 150, 300, 500, 800, 1200, 1800, 2500, 3500}) {
        SCOPED_TRACE("display gone after " + std::to_string(afterMs) + " ms");
        CVirtualDisplay display;
        if (!display.Start())
            GTEST_SKIP() << "no virtual display could be started";
        if (afterMs < 0)
            display.Kill();
        QProcess talver;
        ASSERT_TRUE(setup.Start(talver, display));
        if (afterMs >= 0) {
            QThread::msleep(afterMs);
            display.KillNow();
        }
        ASSERT_TRUE(talver.waitForFinished(60000)) << "the program did not end";
        const QString output = QString::fromLocal8Bit(talver.readAll());
        ASSERT_EQ(talver.exitStatus(), QProcess::NormalExit) << output.toStdString();
        const int code = talver.exitCode();
        EXPECT_TRUE(code == 0 || code == 1) << Ending(talver) << "\n" << output.toStdString();
        if (code == 1 || afterMs < 0) {
            EXPECT_TRUE(output.contains(QStringLiteral("went away while the program was starting")))
                << output.toStdString();
        }
        EXPECT_FALSE(output.contains(QStringLiteral("AddressSanitizer"))) << output.toStdString();
        EXPECT_FALSE(LogIsLeft(setup.project));
    }
}

namespace
{
// An X server that takes one program's connection, says it is welcome, and
// is gone before the program's first request: the program then writes to a
// socket nobody reads any more. It listens in the abstract namespace, where
// the program's X library looks first, under a display number no other
// server of the machine holds.
class CVanishingDisplay
{
public:
    ~CVanishingDisplay()
    {
        if (m_server.joinable())
            m_server.join();
        for (int fd : {m_listener, m_connection})
            if (fd >= 0)
                ::close(fd);
    }

    bool Start()
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int number = 4711; m_listener >= 0 && number < 4811; ++number) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
            if (QFile::exists(QString::fromLatin1(path)))
                continue;
            std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
            const socklen_t length =
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
            if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), length) == 0 &&
                ::listen(m_listener, 4) == 0) {
                m_name = QStringLiteral(":%1").arg(number);
                m_server = std::thread([this] { Serve(); });
                return true;
            }
        }
        return false;
    }

    QString Name() const { return m_name; }

private:
    void Serve()
    {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 60000) != 1)
            return;
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Nobody else reaches this display from now on.
        ::close(m_listener);
        m_listener = -1;
        if (m_connection < 0)
            return;
        // The connection setup: 12 bytes, then the padded authorisation.
        unsigned char head[12];
        if (!ReadAll(head, sizeof(head)) || head[0] != 'l')
            return;
        const int name = head[6] | head[7] << 8;
        const int data = head[8] | head[9] << 8;
        std::vector<unsigned char> rest(size_t((name + 3) / 4 * 4 + (data + 3) / 4 * 4));
        if (!ReadAll(rest.data(), rest.size()))
            return;
        // Nothing the program sends from now on is read.
        ::shutdown(m_connection, SHUT_RD);
        const QByteArray welcome = Welcome();
        [[maybe_unused]] const ssize_t written =
            ::write(m_connection, welcome.constData(), size_t(welcome.size()));
    }

    bool ReadAll(unsigned char *into, size_t size) const
    {
        while (size > 0) {
            pollfd readable = {m_connection, POLLIN, 0};
            if (::poll(&readable, 1, 30000) != 1)
                return false;
            const ssize_t got = ::read(m_connection, into, size);
            if (got <= 0)
                return false;
            into += got;
            size -= size_t(got);
        }
        return true;
    }

    // A successful setup (least significant byte first): one screen of 24
    // bits with one true-colour visual.
    static QByteArray Welcome()
    {
        QByteArray more;
        auto card8 = [&more](unsigned value) { more.append(char(value)); };
        auto card16 = [&](unsigned value) { card8(value & 0xff), card8(value >> 8); };
        auto card32 = [&](unsigned value) { card16(value & 0xffff), card16(value >> 16); };
        card32(1);          // release
        card32(0x00200000); // resource id base
        card32(0x001fffff); // resource id mask
        card32(256);        // motion buffer
        card16(4);          // vendor's length
        card16(65535);      // longest request
        card8(1);           // screens
        card8(1);           // pixmap formats
        card8(0), card8(0), card8(32), card8(32); // byte and bit order, scanline unit and pad
        card8(8), card8(255);                     // keycodes
        card32(0);
        more.append("Fake");
        card8(24), card8(32), card8(32), card8(0), card32(0);                // pixmap format
        card32(0x100), card32(0x20), card32(0xffffff), card32(0), card32(0); // the screen
        card16(1280), card16(1024), card16(338), card16(270), card16(1), card16(1);
        card32(0x21), card8(0), card8(0), card8(24), card8(1);
        card8(24), card8(0), card16(1), card32(0);     // its depth
        card32(0x21), card8(4), card8(8), card16(256); // its visual
        card32(0xff0000), card32(0x00ff00), card32(0x0000ff), card32(0);
        QByteArray welcome;
        welcome.append(char(1)).append(char(0));
        welcome.append(char(11)).append(char(0)).append(char(0)).append(char(0));
        const int units = int(more.size() / 4);
        welcome.append(char(units & 0xff)).append(char(units >> 8));
        return welcome + more;
    }

    int m_listener = -1;
    int m_connection = -1;
    QString m_name;
    std::thread m_server;
};
} // namespace

// The display goes just as the program has connected to it, and the
// program's next write meets a socket nobody reads: the start ends as any
// other loss then does, with the word on the error output and status 1,
// never with SIGPIPE.
TEST(DisplayLossTest, AWriteToTheDisplayGoneAtTheStartEndsWithTheStartUpWords)
{
    if (!QFile::exists(QStringLiteral(TALVER_BIN_DIR "/talver")))
        GTEST_SKIP() << "needs the program";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CProgramSetup setup;
    ASSERT_TRUE(setup.Make(dir.path()));
    CVanishingDisplay display;
    ASSERT_TRUE(display.Start());

    QProcess talver;
    ASSERT_TRUE(setup.Start(talver, display.Name()));
    ASSERT_TRUE(talver.waitForFinished(60000)) << "the program did not end";
    const QString output = QString::fromLocal8Bit(talver.readAll());
    ASSERT_EQ(talver.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(talver.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("went away while the program was starting")))
        << output.toStdString();
    EXPECT_FALSE(LogIsLeft(setup.project));
}
