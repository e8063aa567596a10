#include "platform/work_folder.h"

#include "platform/database_lock.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The lock file in each work folder; held (MarkFileInUse) while the folder is in use.
constexpr char LOCK_NAME[] = ".in-use";
constexpr char FOLDER_PREFIX[] = "work-";
// A folder without its lock file yet is one being made right now, unless it
// is older than this (a copy killed between the two steps).
constexpr qint64 UNLOCKED_GRACE_SECS = 600;

QString &RootOverride()
{
    static QString root;
    return root;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the root folder cannot be used, naming it.
constexpr int IDS_ROOT_IS_LINK = 179403;
constexpr int IDS_ROOT_OF_OTHER_USER = 179404;
constexpr int IDS_ROOT_NOT_FOLDER = 179405;
constexpr int IDS_ROOT_UNUSABLE = 179406; // the folder, the system's reason

QString RootRefusal(int id, const QString &root, const QString &reason = QString())
{
    return UiFormat(UiString(id), {QDir::toNativeSeparators(root), reason});
}

// The root folder as this user's own: made with rights for the user only.
// A shared temporary folder lets anyone make a folder of that name first:
// one that is a link, belongs to someone else or is no folder is refused;
// one of the user's own that others may enter or write to is closed to
// them. Every use of the work folders (a work folder made, the clean-up at
// start) passes here first.
bool EnsureRoot(const QString &root, QString &error)
{
    const QByteArray native = QFile::encodeName(root);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = RootRefusal(IDS_ROOT_UNUSABLE, root, ErrnoText(errno));
        return false;
    }
    // Opened without following a link, so that what is checked and closed
    // is the folder that is used, not what a name led to a moment before.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        struct stat st;
        const bool known = ::lstat(native.constData(), &st) == 0;
        if (known && S_ISLNK(st.st_mode))
            error = RootRefusal(IDS_ROOT_IS_LINK, root);
        else if (known && !S_ISDIR(st.st_mode))
            error = RootRefusal(IDS_ROOT_NOT_FOLDER, root);
        else
            error = RootRefusal(IDS_ROOT_UNUSABLE, root, ErrnoText(reason));
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = RootRefusal(IDS_ROOT_UNUSABLE, root, ErrnoText(errno));
    else if (st.st_uid != ::geteuid()) {
        error = RootRefusal(IDS_ROOT_OF_OTHER_USER, root);
        ok = false;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        error = RootRefusal(IDS_ROOT_UNUSABLE, root, ErrnoText(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

// Whether a folder in the root is one of this user's: only those are ever
// removed (another user may have put one there while the root was open).
bool IsOwnFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// Copies the bytes of one file into a new file; 0, or the error of the
// side that failed (`readFailed` tells which).
int CopyBytes(const QString &from, const QString &to, bool &readFailed)
{
    readFailed = true;
    // Never waits on a pipe; only a regular file is copied.
    const int in =
        ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return errno;
    struct stat st = {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        return error;
    }
    readFailed = false;
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    std::vector<char> buffer(std::size_t(1) << 20);
    int error = 0;
    while (error == 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readFailed = got < 0;
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    return error;
}

} // namespace

QString WorkFoldersRoot()
{
    if (!RootOverride().isEmpty())
        return RootOverride();
    return QDir::tempPath() + QStringLiteral("/talver-work-%1").arg(::geteuid());
}

void SetWorkFoldersRoot(const QString &path)
{
    RootOverride() = path;
}

void RemoveStaleWorkFolders()
{
    const QString root = WorkFoldersRoot();
    QString error;
    if (!QFileInfo(root).isDir() || !EnsureRoot(root, error))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo folder = it.fileInfo();
        if (!folder.fileName().startsWith(QLatin1String(FOLDER_PREFIX)) ||
            !IsOwnFolder(folder.filePath()))
            continue;
        const QString lock = folder.filePath() + QLatin1Char('/') + QLatin1String(LOCK_NAME);
        if (QFileInfo::exists(lock)) {
            if (IsDatabaseFileWriteLocked(lock))
                continue; // a running copy works in it
        } else if (folder.lastModified().secsTo(now) < UNLOCKED_GRACE_SECS) {
            continue;
        }
        QDir(folder.filePath()).removeRecursively();
    }
}

CWorkFolder::CWorkFolder()
{
    const QString root = WorkFoldersRoot();
    if (!EnsureRoot(root, m_error))
        return;
    RemoveStaleWorkFolders();
    for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
        const QString candidate =
            root + QLatin1Char('/') + QLatin1String(FOLDER_PREFIX) +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                     QLatin1Char('0'));
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0)
            m_path = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (m_path.isEmpty()) {
        m_error = ErrnoText(errno);
        return;
    }
    const QByteArray lock = QFile::encodeName(FilePath(QLatin1String(LOCK_NAME)));
    const int fd =
        ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 || !MarkFileInUse(fd)) {
        m_error = ErrnoText(fd < 0 ? errno : ENOLCK);
        if (fd >= 0)
            ::close(fd);
        QDir(m_path).removeRecursively();
        m_path.clear();
        return;
    }
    m_lockFd = fd;
}

CWorkFolder::~CWorkFolder()
{
    if (m_path.isEmpty())
        return;
    // Removed while still held, so that no clean-up takes it half-way.
    QDir(m_path).removeRecursively();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString CWorkFolder::FilePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

CWorkFolder::CopyOutcome CWorkFolder::CopyIn(const QString &source, QString &copy,
                                             QString &reason) const
{
    copy = FilePath(QFileInfo(source).fileName());
    const QString log = source + QStringLiteral("-wal");
    for (const auto &[from, to] :
         {std::pair{source, copy}, std::pair{log, copy + QStringLiteral("-wal")}}) {
        if (from == log && !QFileInfo::exists(log))
            break;
        bool readFailed = false;
        if (const int error = CopyBytes(from, to, readFailed)) {
            reason = ErrnoText(error);
            if (readFailed)
                return CopyOutcome::Unreadable;
            return IsNoRoomErrno(error) ? CopyOutcome::NoRoom : CopyOutcome::NotWritten;
        }
    }
    return CopyOutcome::Copied;
}
