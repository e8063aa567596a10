#pragma once

// Another program for a test: a second copy of the program holding a
// project, a writer killed in the middle of its work, another program's look
// at a lock. It is this test program started afresh, running one part of a
// test file (TEST_CHILD_PART), never a forked copy of the running one: the
// test program has threads, and a copy made while one of them held a lock
// (the allocator's, the database library's) waits for that lock for ever.
//
// The two talk in lines: the child's standard output to the test
// (TellParent, CChildProgram::NextLine), the test to the child's standard
// input (CChildProgram::Say, NextLineFromParent). The test closing that input
// (Release) is the child's sign to end.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// A child's part: its arguments, its exit code.
using ChildPartBody = int (*)(const QStringList &args);

struct ChildPartRegistration {
    ChildPartRegistration(const char *name, ChildPartBody body);
};

#define TEST_CHILD_PART(name)                                                                      \
    static int name(const QStringList &args);                                                      \
    static const ChildPartRegistration name##Registration(#name, name);                            \
    static int name([[maybe_unused]] const QStringList &args)

// For the tests' main(): the part this process was started for, and its
// arguments; false when it was started as the test program itself.
bool StartedAsChild(int argc, char **argv, QString &part, QStringList &args);
// Runs the part; its exit code (127 for a part of another name).
int RunChildPart(const QString &part, const QStringList &args);

// In a child: a line to the test.
void TellParent(const QByteArray &line);
// In a child: the next line from the test; false once the test let go.
bool NextLineFromParent(QByteArray &line);
// In a child: waits until the test lets go.
void WaitForParent();

class CChildProgram
{
public:
    // Starts the part `part` of this test program with `args`.
    CChildProgram(const char *part, const QStringList &args = {});
    // A child still running is killed.
    ~CChildProgram();
    CChildProgram(const CChildProgram &) = delete;
    CChildProgram &operator=(const CChildProgram &) = delete;

    bool Started() const { return m_started; }
    // The child's next line; empty when it ended first or said nothing
    // within `msecs` (generous: the machine may be busy).
    QByteArray NextLine(int msecs = 120000);
    void Say(const QByteArray &line);
    // The next line after saying `line`.
    QByteArray Ask(const QByteArray &line, int msecs = 120000);
    // Lets the child end (closes its input).
    void Release();
    // Waits for its end: its exit code, or -1 when it did not end by itself
    // (a signal, or not within `msecs`, after which it is killed).
    int Finish(int msecs = 120000);
    // Ends it at once (SIGKILL); whether it was still running until then.
    bool Kill();

private:
    QProcess m_process;
    QByteArray m_read;
    bool m_started = false;
};

// Runs a part to its end: its exit code, or -1 when it did not end by itself.
int RunChildProgram(const char *part, const QStringList &args = {});
