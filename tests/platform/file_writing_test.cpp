// Whole files written for the user, and databases closed: a failure on the
// way is reported, leaves what was there and nothing of its own.

#include "platform/database_lock.h"
#include "platform/file_utils.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "support/file_size_limit.h"
#include "support/full_disk_vfs.h"
#include "support/killed_writer.h"
#include "support/test_files.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(ReplacingFile, ReplacesTheFileKeepingItsRightsAndTheLinkToIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.rtf"));
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("link.rtf"));
    ASSERT_TRUE(QFile::link(path, link));

    QString error;
    ASSERT_TRUE(WriteFileReplacing(link, "new", &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{QStringLiteral("link.rtf"), QStringLiteral("out.rtf")}));

    // Nowhere to write: told, and nothing made.
    for (const QString &bad : {dir.filePath(QStringLiteral("no/such/folder/x.rtf")), dir.path()}) {
        error.clear();
        EXPECT_FALSE(WriteFileReplacing(bad, "x", &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty()) << bad.toStdString();
    }
    EXPECT_EQ(FilesIn(dir.path()).size(), 2);
}

TEST(ReplacingFile, ADiskFillingAnywhereLeavesTheOldFileAndNoTemporaryOne)
{
    QByteArray bytes(300 * 1024, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 97)
        bytes[i] = char('a' + i % 26);
    const qint64 size = bytes.size();
    for (const bool existing : {true, false}) {
        for (const qint64 room : {qint64(0), qint64(1), qint64(4096), qint64(65536), qint64(65537),
                                  size / 2, size - 1, size, size * 2}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("table.txt"));
            if (existing)
                WriteFile(path, "old");
            QString error;
            bool ok = false;
            {
                CFileSizeLimit full{rlim_t(room)};
                ok = WriteFileReplacing(path, bytes, &error);
            }
            const std::string at = std::to_string(room) + (existing ? " over a file" : "");
            EXPECT_EQ(ok, room >= size) << at;
            if (ok) {
                EXPECT_EQ(ReadFile(path), bytes) << at;
            } else {
                EXPECT_FALSE(error.isEmpty()) << at;
                EXPECT_EQ(QFile::exists(path), existing) << at;
                if (existing) {
                    EXPECT_EQ(ReadFile(path), "old") << at;
                }
            }
            EXPECT_EQ(FilesIn(dir.path()), ok || existing ? QStringList{QStringLiteral("table.txt")}
                                                          : QStringList())
                << at;
        }
    }
}

TEST(ReplacingFile, WritesPiecesAndDropsThemWhenNotCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("codes.txt"));
    {
        CReplacingFile file(path);
        ASSERT_TRUE(file.Open());
        for (int i = 0; i < 20000; ++i)
            ASSERT_TRUE(file.Write(QByteArray::number(i) + "\r\n"));
        ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();
    }
    const QList<QByteArray> lines = ReadFile(path).split('\n');
    ASSERT_EQ(lines.size(), 20001);
    EXPECT_EQ(lines[12345], "12345\r");
    {
        CReplacingFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(QByteArray(200000, 'y')));
        EXPECT_TRUE(QFile::exists(file.TemporaryPath()));
    } // neither committed nor cancelled
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("codes.txt")});
    EXPECT_EQ(ReadFile(path).size(), lines.join('\n').size());
}

TEST(ReplacingFile, NeverReplacesAnOpenDatabaseUnderAnyOfItsNames)
{
    UseUiStrings({{142000, QStringLiteral("HELD %s")}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    CSqlDatabase db;
    ASSERT_TRUE(db.Create(path));
    ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES(1),(2);")));
    const QString sym = dir.filePath(QStringLiteral("sym.tl3"));
    const QString hard = dir.filePath(QStringLiteral("hard.tl3"));
    ASSERT_TRUE(QFile::link(path, sym));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    struct stat walBefore;
    ASSERT_EQ(::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &walBefore), 0);
    const QStringList files = FilesIn(dir.path());

    for (const QString &name : {path, sym, hard, path + QStringLiteral("-wal"),
                                path + QStringLiteral("-journal"),
                                dir.filePath(QStringLiteral("./p.tl3"))}) {
        QString error;
        EXPECT_FALSE(WriteFileReplacing(name, "{\\rtf1 x}", &error)) << name.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("HELD "))) << error.toStdString();
    }
    EXPECT_EQ(FilesIn(dir.path()), files);
    struct stat walAfter;
    ASSERT_EQ(::stat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &walAfter), 0);
    EXPECT_EQ(walAfter.st_ino, walBefore.st_ino);
    ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO t VALUES(3)")));
    ASSERT_TRUE(db.Close());
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT sum(v) FROM t")).ToInt(), 6);
    SetUiStringProvider(nullptr);
}

// Writes the file at args[0] through the replacing writer, on and on.
TEST_CHILD_PART(ReplacesAFileUntilKilled)
{
    CReplacingFile file(args.value(0));
    if (!file.Open())
        return 2;
    file.Write(QByteArray(1 << 20, 'x'));
    TellParent("ready");
    for (;;)
        file.Write(QByteArray(1 << 16, 'y'));
}

// Makes a database as a temporary file beside args[0] and waits in it.
TEST_CHILD_PART(MakesATemporaryDatabaseUntilKilled)
{
    CSqlDatabase db;
    if (!db.Create(TemporaryPathBeside(args.value(0)), true))
        return 2;
    TellParent("ready");
    for (;;)
        pause();
}

TEST(ReplacingFile, TheNextWriteRemovesWhatAKilledWriterLeftBesideItsTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.rtf"));
    WriteFile(path, "old");
    ASSERT_TRUE(KillWriterMidway("ReplacesAFileUntilKilled", {path}, 20000));
    const QStringList left = FilesIn(dir.path()).filter(QStringLiteral(".part"));
    ASSERT_EQ(left.size(), 1);
    // What else lies there: an older killed exchange export (a database the
    // library made, marked as the program's) with its log, a write that is
    // still going on, names that only look alike, and files of the very
    // same form that the program did not make: a user's, and a log whose
    // file is not there.
    WriteFile(dir.filePath(QStringLiteral(".out.rtf.0123abcd.part")), "database");
    ASSERT_TRUE(MarkTemporaryFile(dir.filePath(QStringLiteral(".out.rtf.0123abcd.part"))));
    WriteFile(dir.filePath(QStringLiteral(".out.rtf.0123abcd.part-wal")), "log");
    QString live;
    const int liveFd = CreateTemporaryBeside(path, live);
    ASSERT_GE(liveFd, 0);
    const QStringList others = {QStringLiteral(".out.rtf.0123abcd.part.bak"),
                                QStringLiteral(".other.rtf.0123abcd.part"),
                                QStringLiteral("out.rtf.0123abcd.part"),
                                QStringLiteral(".out.rtf.0123ABCD.part"),
                                QStringLiteral(".out.rtf.XYZ.part"),
                                QStringLiteral(".out.rtf.1234abcd.part"),
                                QStringLiteral(".out.rtf.5678abcd.part-wal")};
    for (const QString &name : others)
        WriteFile(dir.filePath(name), "keep");

    ASSERT_TRUE(WriteFileReplacing(path, "new"));
    EXPECT_EQ(ReadFile(path), "new");
    QStringList expected = others;
    expected << QStringLiteral("out.rtf") << QFileInfo(live).fileName();
    expected.sort();
    EXPECT_EQ(FilesIn(dir.path()), expected);
    ::close(liveFd);
}

// A database made as a temporary file (an export's new file) carries the
// program's mark from the moment it exists: one a kill left in the middle of
// its making is removed by the next write of the same target, while one
// another writer is still making stays.
TEST(ReplacingFile, ADatabaseMadeAsTemporaryAndLeftByAKillIsRemovedByTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.tlx"));
    CSqlDatabase live;
    const QString liveName = TemporaryPathBeside(path);
    ASSERT_TRUE(live.Create(liveName, true));
    ASSERT_TRUE(live.Execute(QStringLiteral("CREATE TABLE t(v)")));
    ASSERT_TRUE(KillWriterMidway("MakesATemporaryDatabaseUntilKilled", {path}, 1000));
    // The live file and its log, and what the killed one left.
    ASSERT_GE(FilesIn(dir.path()).size(), 3) << FilesIn(dir.path()).join(u' ').toStdString();
    RemoveStaleTemporaryFiles(path);
    EXPECT_EQ(FilesIn(dir.path()),
              (QStringList{QFileInfo(liveName).fileName(),
                           QFileInfo(liveName).fileName() + QStringLiteral("-wal")}));
    EXPECT_TRUE(live.Close());
}

// The program itself, as the desktop starts it: a write past a file-size
// limit must fail and be told, not end the program by the limit's signal.
TEST(ProgramStart, TheFileSizeLimitSignalDoesNotEndTheProgram)
{
    const QString program = QStringLiteral(TALVER_BIN_DIR "/talver");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess process;
    process.setProcessEnvironment(env);
    // The signal's default, which this test program (like the program) ignores.
    process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    const quint64 bit = quint64(1) << (SIGXFSZ - 1);
    bool ignored = false;
    QElapsedTimer waited;
    waited.start();
    while (!ignored && process.state() == QProcess::Running && waited.elapsed() < 30000) {
        for (const QByteArray &line : ReadFile(status).split('\n'))
            if (line.startsWith("SigIgn:"))
                ignored = (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit) != 0;
        if (!ignored)
            QThread::msleep(10);
    }
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(ignored);
}

TEST(DatabaseClose, AWriteBackThatFailsIsReportedAndTheLogKeepsTheRows)
{
    full_disk::Install();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.tlx"));
    CSqlDatabase db;
    ASSERT_TRUE(db.Create(path));
    ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES(1),(2);")));
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    full_disk::FillAfter(0);
    const bool closed = db.Close();
    full_disk::FillAfter(-1);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(db.LastError().message.isEmpty());
    EXPECT_FALSE(db.IsOpen());
    // The rows wait in the log and come back with the next open.
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT sum(v) FROM t")).ToInt(), 3);
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(db.LastError().code, 0);
}

} // namespace
