/*
 * Runs the make_string_db tool as a child process on small tab-separated sources in a temporary
 * folder and checks what it makes of them. A test writes its sources with Source, hands their
 * paths to Run, and then either reads the output back through CStringDatabase or looks for the
 * refusal in the exit code and m_stderr.
 */
#include "shell/string_database.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

const QByteArray HEADER = "id\tGER\tENG\tESP\tFRA\tJPN\tITA\tCHINS\tCHINT\tRUS\tTUR\tPOR\n";

class MakeStringDbTest : public ::testing::Test
{
protected:
    QString Source(const char *name, const QByteArray &body, const QByteArray &header = HEADER)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header + body);
        return path;
    }
    // Gives -1 when the tool does not start or is still running after 30 seconds; m_stderr then
    // keeps its earlier text.
    int Run(const QStringList &sources)
    {
        QProcess tool;
        tool.start(QStringLiteral(TALVER_BIN_DIR "/../resources/tools/make_string_db"),
                   QStringList{m_output} + sources);
        if (!tool.waitForFinished(30000))
            return -1;
        m_stderr = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitCode();
    }

    QTemporaryDir m_dir;
    // Built from m_dir, so it has to be declared after it.
    QString m_output = m_dir.filePath(QStringLiteral("out.str"));
    QString m_stderr;
};

TEST_F(MakeStringDbTest, MergesSourcesAndKeepsLineBreaks)
{
    // The file holds a backslash and an n here; the lookup of 7 below expects a real line break.
    const QString a = Source("a.tsv", "5\tFünf\tFive\n7\tSieben\tSeven\\nand more\n");
    const QString b = Source("b.tsv", "5\tFünf\tFive\tCinco\n9\tNeun\n");
    ASSERT_EQ(Run({a, b}), 0) << qPrintable(m_stderr);
    CStringDatabase db;
    ASSERT_TRUE(db.Open(m_output, 1));
    EXPECT_EQ(db.GetString(5), QStringLiteral("Five"));
    EXPECT_EQ(db.GetString(7), QStringLiteral("Seven\nand more"));
    EXPECT_EQ(db.GetString(9), QString());
    ASSERT_TRUE(db.Open(m_output, 2));
    EXPECT_EQ(db.GetString(5), QStringLiteral("Cinco"));
}

TEST_F(MakeStringDbTest, RefusesConflictsAndBadSources)
{
    const QString a = Source("a.tsv", "5\tFünf\tFive\n");
    const QString conflict = Source("b.tsv", "5\tFünf\tFIVE\n");
    EXPECT_EQ(Run({a, conflict}), 1);
    EXPECT_TRUE(m_stderr.contains(QStringLiteral("a.tsv:2")) &&
                m_stderr.contains(QStringLiteral("b.tsv:2")))
        << qPrintable(m_stderr);
    EXPECT_FALSE(QFile::exists(m_output));

    EXPECT_EQ(Run({Source("c.tsv", "5\tx\ty\n", "id\tGER\tENG\n")}), 1);
    EXPECT_EQ(Run({Source("d.tsv", "five\tx\ty\n")}), 1);
    EXPECT_FALSE(QFile::exists(m_output));
}

} // namespace
