#include "platform/display_loss.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
std::atomic<bool> g_lost{false};
int g_heldPumps = 0; // GUI thread only
bool g_installed = false; // an object watches
bool g_handlerInstalled = false;
bool g_watchingStartUp = false;
bool g_connecting = false; // the application object connects to the display
std::function<QString()> g_startUpWords;
bool g_ending = false;
bool g_storing = false;
QtMessageHandler g_previous = nullptr;
std::function<int()> g_onLost;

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

[[noreturn]] void EndAtStartUp()
{
    // Nothing is open yet: a word on the error output, and no abort.
    const QString words = g_startUpWords ? g_startUpWords() : QString();
    if (!words.isEmpty())
        std::fprintf(stderr, "%s\n", words.toLocal8Bit().constData());
    EndProcess(1);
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

void CDisplayLoss::WatchStartUp(std::function<QString()> words)
{
    g_startUpWords = std::move(words);
    g_watchingStartUp = true;
    g_connecting = true;
    if (!g_handlerInstalled) {
        g_previous = qInstallMessageHandler(OnMessage);
        g_handlerInstalled = true;
    }
}

void CDisplayLoss::Connected()
{
    g_connecting = false;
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

bool MayPumpPaintEvents()
{
    return !g_lost && g_heldPumps == 0;
}
