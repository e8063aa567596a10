#include "platform/replacing_file.h"

#include "platform/database_lock.h"
#include "platform/held_files.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <utility>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// "%s is the open project's file or one of its own files. It is neither read
// nor replaced here; ..." (the text every file prompt shows for it).
constexpr int IDS_HELD_FILE = 142000;
// "The file %s is the open project's file or is in use by another program."
constexpr int IDS_FILE_IN_USE = 24008;
// The same of a file chosen to be read: a project (or its log) that another
// copy of the program or another program has open.
constexpr int IDS_FILE_IN_USE_NOT_READ = 24022;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// The mark a temporary file of this program carries, so that a file of the
// same form that someone else made is never taken for a left-over.
constexpr char TEMPORARY_MARK[] = "user.talver.temporary";

bool HasTemporaryMark(const QString &path)
{
    return ::lgetxattr(Native(path).constData(), TEMPORARY_MARK, nullptr, 0) >= 0;
}

} // namespace

QString HeldFileRefusal(const QString &path, bool toRead)
{
    const int text = IsLockedFileOfThisProcess(path) ? IDS_HELD_FILE
                     : toRead                        ? IDS_FILE_IN_USE_NOT_READ
                                                     : IDS_FILE_IN_USE;
    return UiFormat(UiString(text), {QDir::toNativeSeparators(path)});
}

QString TemporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    for (;;) {
        const QString candidate = info.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName(), QStringLiteral("%1").arg(QRandomGenerator::global()->generate(),
                                                               8, 16, QLatin1Char('0'))));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

int CreateTemporaryBeside(const QString &path, QString &temporary)
{
    temporary.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = TemporaryPathBeside(path);
        const int fd = ::open(Native(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Without the mark a second writer of the same target could take
        // the file for a left-over; where the file system knows no such
        // locks, none is left over as stale either.
        MarkFileInUse(fd);
        ::fsetxattr(fd, TEMPORARY_MARK, "1", 1, 0);
        temporary = candidate;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool MarkTemporaryFile(const QString &path)
{
    return ::setxattr(Native(path).constData(), TEMPORARY_MARK, "1", 1, 0) == 0;
}

void RemoveStaleTemporaryFiles(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty())
        return;
    const QRegularExpression own(QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.part(-wal|-shm|-journal)?$")
                                     .arg(QRegularExpression::escape(name)));
    const QString folder = info.absolutePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList stale;
    while (it.hasNext()) {
        it.next();
        const QRegularExpressionMatch match = own.match(it.fileName());
        if (!match.hasMatch())
            continue;
        struct stat st;
        const QString found = it.filePath();
        if (::lstat(Native(found).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A log or journal goes with its file: while that is held, all stay.
        // Only what this program made (its mark) is ever removed.
        const QString owner = found.chopped(match.capturedLength(1));
        if (HasTemporaryMark(owner) && !IsDatabaseFileWriteLocked(owner))
            stale << found;
    }
    for (const QString &file : std::as_const(stale))
        ::unlink(Native(file).constData());
}

CReplacingFile::CReplacingFile(const QString &path)
{
    const QFileInfo info(path);
    m_target = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        m_target = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }
}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Fail(const QString &reason)
{
    if (!m_failed)
        m_error = reason;
    m_failed = true;
    return false;
}

bool CReplacingFile::FailWithErrno()
{
    return Fail(ErrnoText(errno));
}

void CReplacingFile::Discard()
{
    m_buffer.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(Native(m_temporary).constData());
    m_temporary.clear();
}

bool CReplacingFile::Open()
{
    Discard();
    m_failed = false;
    m_error.clear();
    if (m_target.isEmpty())
        return Fail(ErrnoText(ENOENT));
    if (IsHeldProjectFile(m_target))
        return Fail(HeldFileRefusal(m_target));
    struct stat existing;
    const bool exists = ::stat(Native(m_target).constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(ErrnoText(EISDIR));
    // A file the user may not write stays as it is, though its folder would
    // let a new one take its name.
    if (exists && ::access(Native(m_target).constData(), W_OK) != 0)
        return FailWithErrno();
    RemoveStaleTemporaryFiles(m_target);
    // A name nobody has yet: the file is made by this call or not at all.
    m_fd = CreateTemporaryBeside(m_target, m_temporary);
    if (m_fd < 0)
        return FailWithErrno();
    // The new file keeps the access rights of the one it replaces.
    if (exists && ::fchmod(m_fd, existing.st_mode & 07777) != 0) {
        FailWithErrno();
        Discard();
        return false;
    }
    return true;
}

bool CReplacingFile::Write(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    if (m_fd < 0)
        return Fail(ErrnoText(EBADF));
    // Small pieces (a table's lines) are gathered; large ones go straight out.
    if (m_buffer.size() + size <= BUFFER_BYTES) {
        m_buffer.append(data, qsizetype(size));
        return true;
    }
    return WriteOut() && WriteAll(data, size);
}

bool CReplacingFile::WriteOut()
{
    const QByteArray pending = std::exchange(m_buffer, QByteArray());
    return WriteAll(pending.constData(), pending.size());
}

bool CReplacingFile::WriteAll(const char *data, qint64 size)
{
    if (m_failed)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return FailWithErrno();
        }
        if (written == 0)
            return Fail(ErrnoText(ENOSPC));
        data += written;
        size -= written;
    }
    return true;
}

bool CReplacingFile::Commit()
{
    if (m_fd < 0 && !m_failed)
        Fail(ErrnoText(EBADF));
    if (!m_failed)
        WriteOut();
    // A full disk may show only at the flush to the device (delayed
    // allocation, network file systems) or at the close.
    if (!m_failed && ::fsync(m_fd) != 0)
        FailWithErrno();
    if (m_fd >= 0) {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0 && !m_failed)
            FailWithErrno();
    }
    // Asked again just before the rename: the project may have been opened
    // under this name since the file was begun.
    if (!m_failed && IsHeldProjectFile(m_target))
        Fail(HeldFileRefusal(m_target));
    if (!m_failed && !PutInPlace())
        FailWithErrno();
    if (m_failed) {
        Discard();
        return false;
    }
    m_temporary.clear();
    // The rename itself is made durable; a folder that cannot be flushed
    // (some file systems refuse it) leaves the file in place all the same.
    const int folder = ::open(Native(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool RenameWithoutReplacing(const QString &fromPath, const QString &toPath)
{
    const QByteArray from = Native(fromPath);
    const QByteArray to = Native(toPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a second name refuses an existing
    // target as well.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Nor any hard links (FAT): asked just before the rename.
    if (::access(to.constData(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

bool CReplacingFile::PutInPlace()
{
    if (m_keepExisting)
        return RenameWithoutReplacing(m_temporary, m_target);
    return std::rename(Native(m_temporary).constData(), Native(m_target).constData()) == 0;
}

void CReplacingFile::Cancel()
{
    Discard();
}

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
