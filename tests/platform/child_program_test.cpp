// The test programs have threads (Qt's, the log's write-back). A copy of such
// a process made by fork() has only the thread that made it: a lock another
// thread held at that moment (the allocator's, the database library's) stays
// held in the copy for ever, and the copy hangs at its first use of it. So a
// test's other program is a program of its own (support/child_program.h),
// and a fork in the tests is only ever the first half of starting one: the
// child's next step is exec.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace
{

TEST(TestPrograms, NoTestRunsItsWorkInAForkedCopyOfItself)
{
    const QString tests = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/.."));
    static const QRegularExpression fork(QStringLiteral(R"(\bfork\s*\(\s*\))"));
    // What the child does up to its end: an exec first, or nothing.
    static const QRegularExpression childEnd(QStringLiteral(R"(\b_exit\s*\()"));
    static const QRegularExpression exec(QStringLiteral(R"(\bexec[lv]p?e?\s*\()"));
    int files = 0;
    QStringList copiesAtWork;
    QDirIterator it(tests, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("/child_program_test.cpp")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        for (auto m = fork.globalMatch(text); m.hasNext();) {
            const qsizetype at = m.next().capturedEnd();
            const QString where = path.mid(tests.size() + 1) + QLatin1Char(':') +
                                  QString::number(text.left(at).count(u'\n') + 1);
            const qsizetype end = text.indexOf(childEnd, at);
            const QString child = text.mid(at, end < 0 ? -1 : end - at);
            if (!exec.match(child).hasMatch())
                copiesAtWork << where;
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << tests.toStdString();
    EXPECT_TRUE(copiesAtWork.isEmpty())
        << "forked copies of a test program at work: " << copiesAtWork.join(u' ').toStdString();
}

} // namespace
