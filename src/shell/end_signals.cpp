#include "shell/end_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int CAUGHT[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CAUGHT_COUNT = int(sizeof(CAUGHT) / sizeof(CAUGHT[0]));

// The pipe's ends: the handler writes, the event loop reads. -1 when unused.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previous[CAUGHT_COUNT];

extern "C" void OnEndSignal(int signal)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void ClosePipe()
{
    for (int &fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
} // namespace

CEndSignals::CEndSignals(std::function<void()> onEnd) : m_onEnd(std::move(onEnd))
{
    if (g_signalPipe[0] >= 0) // another object catches them
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ClosePipe();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CEndSignals::OnSignalled);

    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < CAUGHT_COUNT; ++i)
        sigaction(CAUGHT[i], &action, &g_previous[i]);
    m_catching = true;
}

CEndSignals::~CEndSignals()
{
    if (!m_catching)
        return;
    for (int i = 0; i < CAUGHT_COUNT; ++i)
        sigaction(CAUGHT[i], &g_previous[i], nullptr);
    m_notifier.reset();
    ClosePipe();
}

void CEndSignals::KeepUntilEnd()
{
    // The handler goes on writing into the pipe, which nobody reads now; a
    // full pipe refuses the byte, which is all the handler needs.
    m_onEnd = nullptr;
    m_notifier.reset();
}

void CEndSignals::OnSignalled()
{
    char bytes[16];
    bool signalled = false;
    while (::read(g_signalPipe[0], bytes, sizeof(bytes)) > 0)
        signalled = true;
    if (signalled && m_onEnd)
        m_onEnd();
}
