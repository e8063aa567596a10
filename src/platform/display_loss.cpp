#include "platform/display_loss.h"

#include "platform/sql_database.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
std::atomic<bool> g_lost{false};
int g_heldPumps = 0; // GUI thread only
int g_pumpDepth = 0;  // GUI thread only
// Ends asked for inside a paint pump (see EndMustWait).
struct WaitingEnd {
    QPointer<QObject> context;
    std::function<void()> retry;
};
QList<WaitingEnd> g_endsAfterPump;
bool g_installed = false; // an object watches
bool g_handlerInstalled = false;
bool g_watchingStartUp = false;
bool g_connecting = false; // the application object connects to the display
std::function<QString()> g_startUpWords;
bool g_ending = false;
bool g_storing = false;
QtMessageHandler g_previous = nullptr;
std::function<int()> g_onLost;

// While the application object connects, the platform itself may crash when
// the server goes away under its first questions (it reads replies that never
// came). What the crash handler needs is made beforehand: it may only call
// what is safe in a signal handler.
QByteArray g_startUpWordsLine;
sockaddr_un g_displaySocket{};
bool g_localDisplay = false;
struct sigaction g_previousSegv{};
struct sigaction g_previousBus{};

[[noreturn]] void EndProcess(int status)
{
    // No static destructor may run now: windows and threads are still there.
    std::fflush(nullptr);
    std::_Exit(status);
}

void EndAtExitWhileStoring()
{
    EndProcess(1);
}

QByteArray StartUpWordsLine()
{
    const QByteArray words = g_startUpWords ? g_startUpWords().toLocal8Bit() : QByteArray();
    return words.isEmpty() ? words : words + '\n';
}

[[noreturn]] void EndAtStartUp()
{
    // Nothing is open yet: a word on the error output, and no abort.
    if (g_startUpWordsLine.isEmpty())
        g_startUpWordsLine = StartUpWordsLine();
    std::fputs(g_startUpWordsLine.constData(), stderr);
    EndProcess(1);
}

// The local socket of the display named by DISPLAY (":N", ":N.S", "unix:N");
// false for a display elsewhere, whose end cannot be told from here.
bool FindLocalDisplaySocket(const QByteArray &display, sockaddr_un &address)
{
    QByteArray number;
    if (display.startsWith(':'))
        number = display.mid(1);
    else if (display.startsWith("unix:"))
        number = display.mid(5);
    else
        return false;
    number = number.left(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    bool isNumber = false;
    number.toInt(&isNumber);
    if (!isNumber)
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    if (size_t(path.size()) + 2 > sizeof(address.sun_path))
        return false;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether a server still answers at the display's socket, by its name in the
// file system or by the same name in the abstract namespace. Safe in a
// signal handler.
bool DisplayAnswers()
{
    for (const bool abstract : {true, false}) {
        sockaddr_un address = g_displaySocket;
        socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(g_displaySocket.sun_path));
        if (abstract) {
            std::memmove(address.sun_path + 1, address.sun_path, sizeof(address.sun_path) - 1);
            address.sun_path[0] = '\0';
            length += 1;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true; // cannot tell: not the display's doing
        const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
        ::close(fd);
        if (answered)
            return true;
    }
    return false;
}

// A crash of the platform while it connects: when the display is gone it was
// the loss, and the start ends as for any other loss then; otherwise it is a
// crash like any other and goes on to the handler that was there before.
void OnCrashWhileConnecting(int signal)
{
    if (g_connecting && g_localDisplay && !DisplayAnswers()) {
        if (!g_startUpWordsLine.isEmpty()) {
            const ssize_t written =
                ::write(STDERR_FILENO, g_startUpWordsLine.constData(), size_t(g_startUpWordsLine.size()));
            (void)written;
        }
        ::_exit(1);
    }
    ::sigaction(signal, signal == SIGBUS ? &g_previousBus : &g_previousSegv, nullptr);
    // Returning runs the faulting instruction again, now under the old handler.
}

// Whether the platform's connection to the X server has broken. Its X
// library knows at once (its reader thread meets the closed socket, or a
// write fails); the platform only in its next event processing, where it
// ends the process right after its message.
bool ConnectionBroken()
{
#if QT_CONFIG(xcb)
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The library the platform loaded; the program itself does not link it.
    using HasError = int (*)(xcb_connection_t *);
    static const HasError hasError = [] {
        void *library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"))
                       : nullptr;
    }();
    return hasError && hasError(connection) != 0;
#else
    return false;
#endif
}

bool OnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void OnMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previous) {
        g_previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    if (type == QtFatalMsg && g_connecting)
        EndAtStartUp();
    if (!CDisplayLoss::IsLossMessage(message))
        return;
    g_lost = true;
    if (!OnGuiThread()) {
        // Another thread met the dead connection and would end the process
        // under the GUI thread's feet. The GUI thread meets it as well, at
        // once, and ends the process in order; this one waits for that.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return;
    }
    if (g_ending)
        EndProcess(0);
    if (!g_installed && g_watchingStartUp)
        EndAtStartUp();
    if (!g_onLost)
        EndProcess(0);
    // Should the storing meet the dead display again (a nested event loop
    // that gets to the platform's check), the platform ends the process with
    // exit(1) without coming here: messages logged inside this handler go
    // straight to the output. That exit ends at once too, before any
    // destructor; what was written so far stays written.
    g_storing = true;
    std::atexit(EndAtExitWhileStoring);
    EndProcess(g_onLost());
}
} // namespace

CDisplayLoss::CDisplayLoss(std::function<int()> onLost)
{
    if (g_installed) // another object watches
        return;
    g_installed = m_installed = true;
    g_ending = false;
    g_storing = false;
    g_onLost = std::move(onLost);
    if (!g_handlerInstalled) {
        g_previous = qInstallMessageHandler(OnMessage);
        g_handlerInstalled = true;
    }
}

CDisplayLoss::~CDisplayLoss()
{
    if (!m_installed || g_storing)
        return;
    g_onLost = nullptr;
    g_installed = false;
    if (g_watchingStartUp)
        return; // the start's watch keeps the handler
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_handlerInstalled = false;
}

// A write to a display that has gone (the X library writes to its socket)
// raises SIGPIPE, which would end the process there, without a word and
// without storing anything. Caught, the write fails instead: the library
// marks the connection broken, and the platform's word of it is handled as
// any loss. A handler rather than ignoring the signal: programs started from
// here get the usual signal back with their own start.
namespace
{
extern "C" void OnBrokenPipe(int) {}
} // namespace

// The platform's X library may end the process with exit(1) on its own when
// the server goes while it connects, before the platform can say anything.
static void EndAtExitWhileConnecting()
{
    if (g_connecting)
        EndAtStartUp();
}

void CDisplayLoss::WatchStartUp(std::function<QString()> words)
{
    std::atexit(EndAtExitWhileConnecting);
    struct sigaction brokenPipe{};
    brokenPipe.sa_handler = OnBrokenPipe;
    sigemptyset(&brokenPipe.sa_mask);
    brokenPipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &brokenPipe, nullptr);
    g_startUpWords = std::move(words);
    g_watchingStartUp = true;
    g_connecting = true;
    g_localDisplay = FindLocalDisplaySocket(qgetenv("DISPLAY"), g_displaySocket);
    if (g_localDisplay) {
        g_startUpWordsLine = StartUpWordsLine();
        struct sigaction crash{};
        crash.sa_handler = OnCrashWhileConnecting;
        sigemptyset(&crash.sa_mask);
        ::sigaction(SIGSEGV, &crash, &g_previousSegv);
        ::sigaction(SIGBUS, &crash, &g_previousBus);
    }
    if (!g_handlerInstalled) {
        g_previous = qInstallMessageHandler(OnMessage);
        g_handlerInstalled = true;
    }
}

void CDisplayLoss::Connected()
{
    g_connecting = false;
    if (g_localDisplay) {
        ::sigaction(SIGSEGV, &g_previousSegv, nullptr);
        ::sigaction(SIGBUS, &g_previousBus, nullptr);
        g_localDisplay = false;
    }
}

void CDisplayLoss::SetEnding()
{
    if (!m_installed)
        return;
    g_ending = true;
    g_onLost = nullptr;
}

bool CDisplayLoss::IsLossMessage(const QString &message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

bool IsDisplayLost()
{
    if (!g_lost && OnGuiThread() && ConnectionBroken())
        g_lost = true;
    return g_lost;
}

CHeldPaintPumps::CHeldPaintPumps()
{
    ++g_heldPumps;
}

CHeldPaintPumps::~CHeldPaintPumps()
{
    --g_heldPumps;
}

bool PaintPumpsHeld()
{
    return g_heldPumps > 0;
}

bool MayPumpPaintEvents()
{
    return !IsDisplayLost() && g_heldPumps == 0;
}

void PumpPaintEvents(QEventLoop::ProcessEventsFlags more)
{
    if (!MayPumpPaintEvents())
        return;
    ++g_pumpDepth;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | more);
    if (--g_pumpDepth > 0)
        return;
    // Whatever waited for the pump asks again from the event loop.
    for (WaitingEnd &waiting : std::exchange(g_endsAfterPump, {}))
        CCommandScope::AfterCommand(waiting.context, std::move(waiting.retry));
}

bool EndMustWait(QObject *context, std::function<void()> retry)
{
    if (g_pumpDepth > 0)
        g_endsAfterPump.append({context, std::move(retry)});
    else if (CCommandScope::UnderWay())
        CCommandScope::AfterCommand(context, std::move(retry));
    else
        return false;
    return true;
}
