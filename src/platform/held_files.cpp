/*
 * Keeps a process-wide list of locked files with their holders and tells whether a name leads to
 * one of them, or to its log or journal. Names that exist are matched by device and inode, so
 * links do not hide a file; names not there yet are matched by folder and file name. One mutex
 * guards the list for holding, releasing and lookup. The wider check asks this list first, then
 * the database lock, first for the name itself and then for the database it would belong to.
 */
#include "platform/held_files.h"

#include "platform/database_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QList>
#include <QPair>

#include <sys/stat.h>

namespace
{

QMutex g_heldMutex;
QList<QPair<const void *, QString>> g_held; // holder, absolute path

bool StatOf(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool SameNode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void HoldLockedFile(const QString &path, const void *holder)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&g_heldMutex);
    // Stored as an absolute path, so a later change of the working directory does not change which
    // file is meant.
    g_held.append({holder, QFileInfo(path).absoluteFilePath()});
}

void ReleaseLockedFile(const void *holder)
{
    QMutexLocker lock(&g_heldMutex);
    // Drops every entry of this holder; a file also held by another holder stays held.
    g_held.removeIf([holder](const auto &entry) { return entry.first == holder; });
}

bool IsLockedFileOfThisProcess(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat candidate;
    const bool exists = StatOf(path, candidate);
    // A name that is not there yet (a journal the database may make, or a
    // log between two writes) is one of the held file's when its folder is
    // the held file's folder under any name.
    struct stat candidateFolder;
    const QFileInfo info(path);
    const bool hasFolder = !exists && StatOf(info.absolutePath(), candidateFolder);
    QMutexLocker lock(&g_heldMutex);
    for (const auto &entry : std::as_const(g_held)) {
        const QString &held = entry.second;
        struct stat heldFolder;
        const bool sameFolder = hasFolder && StatOf(QFileInfo(held).absolutePath(), heldFolder) &&
                                SameNode(heldFolder, candidateFolder);
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString name = held + QLatin1String(suffix);
            struct stat st;
            // An existing name is compared by inode alone; a missing one needs both the same
            // folder and the same file name.
            if (exists ? StatOf(name, st) && SameNode(st, candidate)
                       : sameFolder && QFileInfo(name).fileName() == info.fileName())
                return true;
        }
    }
    return false;
}

bool IsHeldProjectFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (IsLockedFileOfThisProcess(path))
        return true;
    // The name the link leads to: a log is told by its name.
    QString name = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // The canonical path is empty when the link's target does not exist; the target's name is
        // still needed to recognise a log not made yet.
        name = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }
    if (IsDatabaseFileWriteLocked(name))
        return true;
    for (const char *suffix : {"-wal", "-journal", "-shm"}) {
        const QLatin1String end(suffix);
        // "a.db-wal" asks about "a.db"; a name that is only the suffix leaves no database to ask
        // about.
        if (name.endsWith(end) && name.size() > end.size() &&
            IsDatabaseFileWriteLocked(name.chopped(end.size())))
            return true;
    }
    return false;
}

bool SameFileOnDisk(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa, sb;
    const bool hasA = StatOf(a, sa);
    const bool hasB = StatOf(b, sb);
    if (hasA && hasB)
        return SameNode(sa, sb);
    if (hasA != hasB)
        return false;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}
