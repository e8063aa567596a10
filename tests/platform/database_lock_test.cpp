// The lock of an exclusively opened database holds against every other
// opener, in this process and in others, whatever this process opens and
// closes meanwhile.

#include "platform/database_lock.h"
#include "platform/sql_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// What another program's SQLite gets: 0 when the statements ran.
int OutsideRun(const QString &path, const char *sql)
{
    const pid_t child = fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                                 nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        EXPECT_NE(OutsideRun(name, "SELECT count(*) FROM sqlite_master;"), 0);
        EXPECT_TRUE(IsDatabaseFileWriteLocked(name));
        CSqlDatabase second;
        EXPECT_FALSE(second.Open(name, SqlOpenMode::Exclusive));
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

TEST(DatabaseLock, AFileAnotherProgramWritesIsRefusedAndLeftAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Create(path));
        ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t(v);")));
    }
    // Another program in the middle of a write transaction holds SQLite's
    // reserved lock: opening for work then is refused at once.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = fork();
    if (child == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        char ok = rc == SQLITE_OK ? 'y' : 'n';
        (void)::write(up[1], &ok, 1);
        char wait;
        (void)::read(down[0], &wait, 1); // until the parent is done
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(up[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(IsDatabaseFileWriteLocked(path));
    CSqlDatabase second;
    EXPECT_FALSE(second.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(second.LastError().code & 0xff, SQLITE_BUSY);
    const char done = 'x';
    (void)::write(down[1], &done, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {up[0], up[1], down[0], down[1]})
        ::close(fd);
    EXPECT_FALSE(IsDatabaseFileWriteLocked(path));
}

} // namespace
