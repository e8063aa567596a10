#include "platform/database_lock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// SQLite's lock bytes: the pending byte, the reserved byte and the 510 bytes
// of shared locks that follow them.
constexpr off_t LOCK_FIRST = 0x40000000;
constexpr off_t LOCK_SIZE = 512;

struct flock LockRange(short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = LOCK_FIRST;
    range.l_len = LOCK_SIZE;
    range.l_pid = 0; // required of open-file-description locks
    return range;
}

} // namespace

DatabaseLock LockDatabaseFile(const QString &path, bool create, int &fd)
{
    fd = -1;
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT | O_EXCL : 0);
    const int opened = ::open(native.constData(), flags, 0644);
    if (opened < 0)
        return DatabaseLock::Failed;
    struct flock range = LockRange(F_WRLCK);
    if (::fcntl(opened, F_OFD_SETLK, &range) == 0) {
        fd = opened;
        return DatabaseLock::Held;
    }
    const int error = errno;
    ::close(opened);
    errno = error;
    if (error == EINVAL || error == ENOSYS || error == ENOLCK)
        return DatabaseLock::Unsupported;
    return DatabaseLock::InUse;
}

void UnlockDatabaseFile(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool IsDatabaseFileWriteLocked(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Asking for a read lock finds every write lock on the range, whoever holds it.
    struct flock range = LockRange(F_RDLCK);
    bool locked = false;
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0) {
        locked = range.l_type != F_UNLCK;
    } else {
        range = LockRange(F_RDLCK);
        locked = ::fcntl(fd, F_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}
