#include "platform/work_folder.h"

#include "platform/database_lock.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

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

// The root folder as this user's own: made with rights for the user only;
// one that is a link or belongs to someone else is refused (a shared
// temporary folder lets anyone make a folder of that name first).
bool EnsureRoot(const QString &root, QString &error)
{
    const QByteArray native = QFile::encodeName(root);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText(errno);
        return false;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = ErrnoText(EACCES);
        return false;
    }
    return true;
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
        if (!folder.fileName().startsWith(QLatin1String(FOLDER_PREFIX)))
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
