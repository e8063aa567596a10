// The lock of an exclusively opened database holds against every other
// opener, in this process and in others, whatever this process opens and
// closes meanwhile.

#include "platform/database_lock.h"
#include "platform/held_files.h"
#include "platform/sql_database.h"
#include "support/child_program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace
{

// Another program's SQLite running `sql` on the file: 0 when the statements ran.
TEST_CHILD_PART(RunsSqlOnTheFile)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(args.value(0)).constData(), &db,
                             SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, args.value(1).toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int OutsideRun(const QString &path, const char *sql)
{
    return RunChildProgram("RunsSqlOnTheFile", {path, QString::fromUtf8(sql)});
}

// The lock as another program sees it: 0 when the file is locked.
TEST_CHILD_PART(FindsTheFileLocked)
{
    return IsDatabaseFileWriteLocked(args.value(0)) ? 0 : 1;
}

// Another copy of the program: opens the file exclusively, writes a row,
// says whether that went, and closes the file once the test lets go.
TEST_CHILD_PART(HoldsTheFileUntilLetGo)
{
    CSqlDatabase db;
    const bool opened = db.Open(args.value(0), SqlOpenMode::Exclusive) &&
                        db.Execute(QStringLiteral("INSERT INTO t VALUES(1);"));
    TellParent(opened ? "y" : "n");
    WaitForParent();
    return db.Close() ? 0 : 1;
}

void RawOpenAndClose(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << path.toStdString();
    char byte;
    (void)::read(fd, &byte, 1);
    ::close(fd);
}

TEST(DatabaseLock, HoldsThroughEveryRawOpenAndCloseOfTheFileUnderEveryName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    CSqlDatabase db;
    ASSERT_TRUE(db.Create(path));
    ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES(1);")));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("sym.tl3"))));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("hard.tl3"))).constData()),
              0);
    const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(held, 0);

    for (const QString &name :
         {path, path + QStringLiteral("-wal"), dir.filePath(QStringLiteral("sym.tl3")),
          dir.filePath(QStringLiteral("hard.tl3")), QStringLiteral("/proc/self/fd/%1").arg(held)}) {
        SCOPED_TRACE(name.toStdString());
        RawOpenAndClose(name);
        EXPECT_NE(OutsideRun(path, "BEGIN IMMEDIATE; CREATE TABLE x(y); COMMIT;"), 0);
        // The lock as another program sees it.
        EXPECT_EQ(RunChildProgram("FindsTheFileLocked", {path}), 0) << "the lock is gone";
        // The log is no database of its own: the project is opened by its name.
        const QString database = name.endsWith(QLatin1String("-wal")) ? path : name;
        EXPECT_NE(OutsideRun(database, "SELECT count(*) FROM sqlite_master;"), 0);
        EXPECT_TRUE(IsDatabaseFileWriteLocked(database));
        CSqlDatabase second;
        EXPECT_FALSE(second.Open(database, SqlOpenMode::Exclusive));
        EXPECT_EQ(second.LastError().code & 0xff, SQLITE_BUSY);
        // The holder goes on writing.
        EXPECT_TRUE(db.Execute(QStringLiteral("INSERT INTO t VALUES(2);")));
    }
    ::close(held);
    db.Close();
    EXPECT_FALSE(IsDatabaseFileWriteLocked(path));
    EXPECT_EQ(OutsideRun(path, "SELECT count(*) FROM t;"), 0);
    CSqlDatabase reopened;
    ASSERT_TRUE(reopened.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(reopened.QueryValue(QStringLiteral("SELECT count(*) FROM t")).ToInt(), 6);
    EXPECT_EQ(reopened.QueryValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='x'")).ToInt(), 0);
}

TEST(DatabaseLock, AProjectAnotherCopyOfTheProgramHoldsIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Create(path));
        ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t(v);")));
    }
    CChildProgram copy("HoldsTheFileUntilLetGo", {path});
    ASSERT_EQ(copy.NextLine(), "y");
    EXPECT_TRUE(IsDatabaseFileWriteLocked(path));
    CSqlDatabase second;
    EXPECT_FALSE(second.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(second.LastError().code & 0xff, SQLITE_BUSY);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(copy.Finish(), 0);
    EXPECT_FALSE(IsDatabaseFileWriteLocked(path));
    ASSERT_TRUE(second.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(second.QueryValue(QStringLiteral("SELECT count(*) FROM t")).ToInt(), 1);
}

} // namespace

namespace
{

TEST(HeldFiles, EveryNameOfTheOpenDatabaseAndItsSideFilesIsHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    CSqlDatabase db;
    ASSERT_TRUE(db.Create(path));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("folder-link"))));
    const QString viaLink = dir.filePath(QStringLiteral("folder-link/p.tl3"));
    const struct {
        QString name;
        bool held;
    } cases[] = {
        {path, true},
        {path + QStringLiteral("-wal"), true},
        {viaLink, true},
        {viaLink + QStringLiteral("-wal"), true},
        // Not there yet, but the name the database would give its journal.
        {path + QStringLiteral("-journal"), true},
        {viaLink + QStringLiteral("-journal"), true},
        {dir.filePath(QStringLiteral("other.tl3")), false},
        {dir.filePath(QStringLiteral("p.tl3.rtf")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLockedFileOfThisProcess(c.name), c.held) << c.name.toStdString();
    db.Close();
    EXPECT_FALSE(IsLockedFileOfThisProcess(path));
}

} // namespace
