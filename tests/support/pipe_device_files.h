#pragma once

// Files that are not regular files, in a test's folder: a named pipe and a
// link to an endless device. Reading either the ordinary way hangs or never
// ends; the guard below turns a hang on the pipe into a failed test.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

inline bool MakeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool MakeLinkToDevZero(const QString &path)
{
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

// While it lives, a reader that waits on the pipe for a writer is let go
// after `seconds` (a writer opens and closes the pipe); Fired() tells whether
// that was needed, that is, whether the code under test blocked.
class FifoHangGuard
{
public:
    explicit FifoHangGuard(const QString &fifo, int seconds = 5)
        : m_path(QFile::encodeName(fifo)), m_thread([this, seconds] { Run(seconds); })
    {
    }
    ~FifoHangGuard()
    {
        m_done = true;
        m_thread.join();
    }
    bool Fired() const { return m_fired; }

private:
    void Run(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!m_done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_done)
            return;
        // Succeeds only while a reader holds the pipe open or waits to.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            m_fired = true;
            ::close(fd);
        }
    }

    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
