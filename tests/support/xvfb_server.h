#pragma once

// A virtual X server of its own for a program started by a test, for what
// the offscreen platform does not do as a real display does (a drag there
// ends at once, without the loop that waits for the mouse button). Without
// Xvfb (package xvfb) Start() is false and the test skips.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class CXvfbServer
{
public:
    CXvfbServer() = default;
    CXvfbServer(const CXvfbServer &) = delete;
    CXvfbServer &operator=(const CXvfbServer &) = delete;
    ~CXvfbServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        if (m_machineLock >= 0)
            ::close(m_machineLock);
    }

    // The server picks a display number no other server of the machine
    // holds and says which. One such display of the tests at a time on the
    // machine: a server that ends frees its number, and a program still
    // starting would otherwise reach the next test's server under it.
    // The server does not reset when its last client leaves: a test's
    // xdotool comes and goes while the program starts, and a program that
    // connected during such a reset found no display ("could not connect").
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        m_machineLock =
            ::open("/tmp/talver-display-tests.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (m_machineLock < 0 || ::flock(m_machineLock, LOCK_EX) != 0)
            return false;
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-noreset"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        // The number comes once the server takes connections.
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains('\n') && clock.elapsed() < 30000 &&
               m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(250);
            said += m_server.readAllStandardOutput();
        }
        bool isNumber = false;
        const int number = said.trimmed().toInt(&isNumber);
        if (!said.contains('\n') || !isNumber) {
            Kill();
            return false;
        }
        m_name = QStringLiteral(":%1").arg(number);
        return true;
    }

    // The value of DISPLAY for the programs that are to use it.
    QString Name() const { return m_name; }

    // The server ends as a crashed or killed one does, without a word to its
    // clients.
    void Kill()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // The same, without waiting for the server to be gone.
    void KillNow()
    {
        // Never pid 0: that would be the test's own process group.
        if (const qint64 pid = m_server.processId(); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }

private:
    QProcess m_server;
    QString m_name;
    int m_machineLock = -1;
};
