/*
 * Holds both ends of a talk in lines between a test and a fresh process of the same executable.
 * Registrations fill a table of parts by name; the parent's constructor puts a switch and a name
 * on the command line, which StartedAsChild recognises and RunChildPart looks up. The child uses
 * plain read and write calls, the parent QProcess with a buffer for output not yet taken as lines.
 */
#include "support/child_program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{

// Built on first use, because registrations are static objects of several source files and their
// order of construction is not fixed.
QHash<QString, ChildPartBody> &Parts()
{
    static QHash<QString, ChildPartBody> parts;
    return parts;
}

constexpr char CHILD_PART_SWITCH[] = "--child-part";

} // namespace

ChildPartRegistration::ChildPartRegistration(const char *name, ChildPartBody body)
{
    // Parts are found by name: two of one name in a test program would
    // leave one of them never run.
    const QString key = QString::fromLatin1(name);
    if (Parts().contains(key)) {
        std::fprintf(stderr, "two child parts named %s\n", name);
        std::abort();
    }
    Parts().insert(key, body);
}

bool StartedAsChild(int argc, char **argv, QString &part, QStringList &args)
{
    if (argc < 3 || std::strcmp(argv[1], CHILD_PART_SWITCH) != 0)
        return false;
    part = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return true;
}

int RunChildPart(const QString &part, const QStringList &args)
{
    const ChildPartBody body = Parts().value(part);
    return body ? body(args) : 127;
}

// Written unbuffered, so a line told before the child is killed is already in the pipe. A short
// write goes on from `done`; an error other than an interruption drops the rest silently.
void TellParent(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// Reading single bytes leaves whatever follows the newline in the pipe for the next call.
bool NextLineFromParent(QByteArray &line)
{
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line.append(c);
    }
}

void WaitForParent()
{
    QByteArray line;
    while (NextLineFromParent(line)) {
    }
}

CChildProgram::CChildProgram(const char *part, const QStringList &args)
{
    m_process.setProgram(QCoreApplication::applicationFilePath());
    m_process.setArguments(QStringList{QString::fromLatin1(CHILD_PART_SWITCH),
                                       QString::fromLatin1(part)} +
                           args);
    // What the child says to the test comes on its output; its warnings
    // and failures go where the test's own go.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    m_started = m_process.waitForStarted(120000);
}

CChildProgram::~CChildProgram()
{
    Kill();
}

QByteArray CChildProgram::NextLine(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    for (;;) {
        // Output is taken before the state is looked at, so lines left by a child that has ended
        // are still delivered. From "a\nb" the call returns "a" and keeps "b".
        m_read += m_process.readAllStandardOutput();
        const qsizetype end = m_read.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_read.left(end);
            m_read.remove(0, end + 1);
            return line;
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return QByteArray();
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

void CChildProgram::Say(const QByteArray &line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(120000);
}

QByteArray CChildProgram::Ask(const QByteArray &line, int msecs)
{
    Say(line);
    return NextLine(msecs);
}

void CChildProgram::Release()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.closeWriteChannel();
}

int CChildProgram::Finish(int msecs)
{
    Release();
    // waitForFinished also returns false for a process that has already ended, so the state is
    // asked first; otherwise its exit code would be lost.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(msecs)) {
        Kill();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool CChildProgram::Kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.kill();
    m_process.waitForFinished(120000);
    // A child that ended by itself just before the signal reports a normal exit, and the result is
    // false.
    return m_process.exitStatus() == QProcess::CrashExit;
}

int RunChildProgram(const char *part, const QStringList &args)
{
    CChildProgram child(part, args);
    return child.Started() ? child.Finish() : -1;
}
