#include "data/project_files.h"

#include "data/data_engine.h"
#include "platform/held_files.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace ProjectFiles
{
namespace
{
constexpr int IDS_FILE_IN_USE = 24008;
constexpr int IDS_NOT_CREATED = 24009;

// The database and every file the library makes beside it: the log and its
// index, and the journal of a compaction into a new file.
void RemoveDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}
// The rows of the last query's result (codings of code 0) belong to the
// session that ran it: a copy keeps only the real codings.
bool DropQueryResultRows(const QString &path, QString &reason)
{
    CSqlDatabase db;
    if (!db.Open(path, SqlOpenMode::Exclusive) ||
        !db.Execute(QStringLiteral("DELETE FROM [Codings] WHERE [WordID]=0")) ||
        !db.Execute(QStringLiteral("VACUUM")) || !db.Close()) {
        reason = db.LastError().message;
        db.Close();
        return false;
    }
    return true;
}
// Whether a file can be made beside the target: a folder that is missing or
// may not be written is told by its own reason before any work is done.
bool CanMakeFileBeside(const QString &target, QString &reason)
{
    QString probe;
    const int fd = CreateTemporaryBeside(target, probe);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    QFile::remove(probe);
    return true;
}
} // namespace

bool SameFile(const QString &a, const QString &b)
{
    return SameFileOnDisk(a, b) || IsLockedFileOfThisProcess(a);
}

bool IsHeldByAnEngine(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    // Engines keep their file locked exclusively; a write lock that cannot
    // be had means one holds it.
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false; // not a database at all: nothing holds it as one
    }
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr);
    const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    sqlite3_close(db);
    return busy;
}

// A target that is never replaced: the open project, a project file or log
// that this or another copy of the program holds, or a database another
// program is writing.
static bool IsRefusedTarget(const QString &target, const QString &openProject)
{
    return SameFile(target, openProject) || IsHeldProjectFile(target) || IsHeldByAnEngine(target);
}

QString TemporaryNameBeside(const QString &target)
{
    // The program's one form of temporary names, which its clean-up knows.
    return TemporaryPathBeside(QFileInfo(target).absoluteFilePath());
}

bool MoveOver(const QString &temporary, const QString &target, const QString &openProject,
              QString &error)
{
    const QString shown = QDir::toNativeSeparators(target);
    if (IsRefusedTarget(target, openProject)) {
        error = UiFormat(UiString(IDS_FILE_IN_USE), {shown});
        RemoveDatabaseFiles(temporary);
        return false;
    }
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        error = UiFormat(UiString(IDS_NOT_CREATED), {shown, QString::fromLocal8Bit(strerror(errno))});
        RemoveDatabaseFiles(temporary);
        return false;
    }
    return true;
}

bool CreateEmptyProject(const QString &target, const QString &openProject, QString &error)
{
    const QString shown = QDir::toNativeSeparators(target);
    // Refused before anything is made.
    if (IsRefusedTarget(target, openProject)) {
        error = UiFormat(UiString(IDS_FILE_IN_USE), {shown});
        return false;
    }
    QString reason;
    if (!CanMakeFileBeside(target, reason)) {
        error = UiFormat(UiString(IDS_NOT_CREATED), {shown, reason});
        return false;
    }
    RemoveStaleTemporaryFiles(target);
    const QString temporary = TemporaryNameBeside(target);
    {
        CDataEngine engine;
        engine.SetCreatesTemporaryFile(true);
        if (!engine.OpenDatabase(temporary) || !engine.Close()) {
            error = UiFormat(UiString(IDS_NOT_CREATED), {shown, engine.LastError().message});
            engine.Close();
            RemoveDatabaseFiles(temporary);
            return false;
        }
    }
    return MoveOver(temporary, target, openProject, error);
}

bool WriteCompactedCopy(CDataEngine &engine, const QString &target, QString &error)
{
    const QString open = engine.GetDatabasePath();
    if (IsRefusedTarget(target, open)) {
        error = UiFormat(UiString(IDS_FILE_IN_USE), {QDir::toNativeSeparators(target)});
        return false;
    }
    QString reason;
    if (!CanMakeFileBeside(target, reason)) {
        error = UiFormat(UiString(IDS_NOT_CREATED), {QDir::toNativeSeparators(target), reason});
        return false;
    }
    RemoveStaleTemporaryFiles(target);
    // The copy is written into a temporary file made (and marked) for it,
    // held in use while the compaction fills it: a kill leaves a file the
    // clean-up removes, and no other writer takes it for a left-over
    // meanwhile. The database's own lock holds it from there on.
    QString temporary;
    int inUse = CreateTemporaryBeside(QFileInfo(target).absoluteFilePath(), temporary);
    if (inUse < 0) {
        error = UiFormat(UiString(IDS_NOT_CREATED),
                         {QDir::toNativeSeparators(target),
                          QString::fromLocal8Bit(std::strerror(errno))});
        return false;
    }
    const bool compacted = engine.Compact(temporary, reason);
    ::close(inUse);
    if (!compacted || !DropQueryResultRows(temporary, reason)) {
        error = UiFormat(UiString(IDS_NOT_CREATED), {QDir::toNativeSeparators(target), reason});
        RemoveDatabaseFiles(temporary);
        return false;
    }
    return MoveOver(temporary, target, open, error);
}
} // namespace ProjectFiles
