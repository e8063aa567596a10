/*
 * Guards a database file with one write lock over SQLite's lock bytes, held by an open descriptor,
 * and supplies an SQLite VFS that takes no locks of its own on top of it. The VFS passes file work
 * to the default VFS and answers lock calls with success. It excludes nobody by itself, so a
 * connection that uses it relies on the descriptor from LockDatabaseFile staying open for as long
 * as the connection. Errors of failed writes are kept per thread for the caller to fetch.
 */
#include "platform/database_lock.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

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

// A file of the lock-free layer: its own header, then the file of the layer
// below, which does the work.
struct LockFreeFile {
    sqlite3_file header;
    sqlite3_vfs *inner;
};
// Room for the file of the layer below (SQLite's own needs a few hundred bytes).
constexpr int INNER_FILE_ROOM = 2048;

sqlite3_file *Inner(sqlite3_file *file)
{
    // The lower layer's file starts right behind LockFreeFile in the same block, which SQLite
    // allocates with szOsFile bytes.
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(LockFreeFile));
}

int FileClose(sqlite3_file *f)
{
    sqlite3_file *inner = Inner(f);
    return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
}
int FileRead(sqlite3_file *f, void *p, int n, sqlite3_int64 at)
{
    return Inner(f)->pMethods->xRead(Inner(f), p, n, at);
}
// Holds the latest failure only. A later successful write does not clear it; TakeFailedWriteErrno
// does.
thread_local int t_failedWriteErrno = 0;

// Keeps the system's error of a failed write (and leaves it as it was).
int NoteWrite(int rc)
{
    if (rc != SQLITE_OK)
        t_failedWriteErrno = errno;
    return rc;
}

int FileWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 at)
{
    // Writing, truncating and syncing all pass through NoteWrite, because a full disk or a device
    // error can show at any of the three.
    return NoteWrite(Inner(f)->pMethods->xWrite(Inner(f), p, n, at));
}
int FileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return NoteWrite(Inner(f)->pMethods->xTruncate(Inner(f), size));
}
int FileSync(sqlite3_file *f, int flags)
{
    return NoteWrite(Inner(f)->pMethods->xSync(Inner(f), flags));
}
int FileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return Inner(f)->pMethods->xFileSize(Inner(f), size);
}
// The database's own locks are left out: the lock of its descriptor holds it.
int FileLock(sqlite3_file *, int)
{
    return SQLITE_OK;
}
int FileUnlock(sqlite3_file *, int)
{
    return SQLITE_OK;
}
// Reports that nobody holds the reserved lock, so SQLite does not take a leftover journal for that
// of a writer still at work.
int FileCheckReservedLock(sqlite3_file *, int *out)
{
    *out = 0;
    return SQLITE_OK;
}
int FileControl(sqlite3_file *f, int op, void *arg)
{
    return Inner(f)->pMethods->xFileControl(Inner(f), op, arg);
}
int FileSectorSize(sqlite3_file *f)
{
    return Inner(f)->pMethods->xSectorSize(Inner(f));
}
int FileDeviceCharacteristics(sqlite3_file *f)
{
    return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f));
}

// Version 1: no shared memory and no memory mapping.
const sqlite3_io_methods LOCK_FREE_METHODS = {
    1,
    FileClose,
    FileRead,
    FileWrite,
    FileTruncate,
    FileSync,
    FileSize,
    FileLock,
    FileUnlock,
    FileCheckReservedLock,
    FileControl,
    FileSectorSize,
    FileDeviceCharacteristics,
    nullptr, // shared memory
    nullptr,
    nullptr,
    nullptr,
    nullptr, // memory mapping
    nullptr,
};

sqlite3_vfs *Below()
{
    return sqlite3_vfs_find(nullptr);
}

int VfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *own = reinterpret_cast<LockFreeFile *>(file);
    // SQLite calls xClose only on a file whose pMethods is set, so it stays null until the lower
    // open has succeeded.
    own->header.pMethods = nullptr;
    own->inner = Below();
    // The block has a fixed room for the lower file; a larger one would be written past its end.
    if (!own->inner || own->inner->szOsFile > INNER_FILE_ROOM)
        return SQLITE_CANTOPEN;
    sqlite3_file *inner = Inner(file);
    // With the memory zeroed, a null inner->pMethods after a failed open reliably means that there
    // is nothing to close.
    std::memset(inner, 0, size_t(own->inner->szOsFile));
    // The lower VFS gets itself and its own file as arguments, since it expects its own structures
    // behind both pointers. If it fails but has set its methods, the file is closed here, because
    // FileClose will not be called.
    const int rc = own->inner->xOpen(own->inner, name, inner, flags, outFlags);
    if (rc == SQLITE_OK)
        own->header.pMethods = &LOCK_FREE_METHODS;
    else if (inner->pMethods)
        inner->pMethods->xClose(inner);
    return rc;
}
int VfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return Below()->xDelete(Below(), name, syncDir);
}
int VfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return Below()->xAccess(Below(), name, flags, out);
}
int VfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return Below()->xFullPathname(Below(), name, size, out);
}
void *VfsDlOpen(sqlite3_vfs *, const char *name)
{
    return Below()->xDlOpen(Below(), name);
}
void VfsDlError(sqlite3_vfs *, int size, char *out)
{
    Below()->xDlError(Below(), size, out);
}
void (*VfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return Below()->xDlSym(Below(), handle, symbol);
}
void VfsDlClose(sqlite3_vfs *, void *handle)
{
    Below()->xDlClose(Below(), handle);
}
int VfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return Below()->xRandomness(Below(), size, out);
}
int VfsSleep(sqlite3_vfs *, int micros)
{
    return Below()->xSleep(Below(), micros);
}
int VfsCurrentTime(sqlite3_vfs *, double *now)
{
    return Below()->xCurrentTime(Below(), now);
}
int VfsGetLastError(sqlite3_vfs *, int size, char *out)
{
    return Below()->xGetLastError ? Below()->xGetLastError(Below(), size, out) : 0;
}

} // namespace

const char *LockFreeVfsName()
{
    // The initializer runs once, even with several threads calling. Both vfs and name are static
    // because SQLite keeps the pointer to the registered structure.
    static const char *name = [] {
        static sqlite3_vfs vfs = {};
        // Must come before Below(), which finds no default VFS until SQLite is initialized.
        sqlite3_initialize();
        vfs.iVersion = 1;
        vfs.szOsFile = int(sizeof(LockFreeFile)) + INNER_FILE_ROOM;
        vfs.mxPathname = Below() ? Below()->mxPathname : 512;
        vfs.zName = "talver-lock-free";
        vfs.xOpen = VfsOpen;
        vfs.xDelete = VfsDelete;
        vfs.xAccess = VfsAccess;
        vfs.xFullPathname = VfsFullPathname;
        vfs.xDlOpen = VfsDlOpen;
        vfs.xDlError = VfsDlError;
        vfs.xDlSym = VfsDlSym;
        vfs.xDlClose = VfsDlClose;
        vfs.xRandomness = VfsRandomness;
        vfs.xSleep = VfsSleep;
        vfs.xCurrentTime = VfsCurrentTime;
        vfs.xGetLastError = VfsGetLastError;
        // The 0 keeps this VFS from becoming the default. Otherwise Below() would return it and
        // its calls would recurse without end.
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

// Sets fd only when the result is Held; otherwise it is -1 and errno tells why the open or the
// lock failed. With create, an existing file gives Failed, because O_EXCL refuses it.
DatabaseLock LockDatabaseFile(const QString &path, bool create, int &fd)
{
    fd = -1;
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT | O_EXCL : 0);
    const int opened = ::open(native.constData(), flags, 0644);
    if (opened < 0)
        return DatabaseLock::Failed;
    struct flock range = LockRange(F_WRLCK);
    // An open-file-description lock belongs to this descriptor's open file, not to the process. It
    // therefore survives when SQLite opens and closes the same file elsewhere in the process,
    // which would drop an ordinary POSIX lock. The call does not wait.
    if (::fcntl(opened, F_OFD_SETLK, &range) == 0) {
        fd = opened;
        return DatabaseLock::Held;
    }
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(opened);
    errno = error;
    // These errors mean that the kernel or the file system offers no such lock, not that someone
    // else has the file.
    if (error == EINVAL || error == ENOSYS || error == ENOLCK)
        return DatabaseLock::Unsupported;
    return DatabaseLock::InUse;
}

bool UnlockDatabaseFile(int &fd)
{
    // Closing releases the lock, so there is no separate unlock call. A negative fd counts as
    // success.
    const bool ok = fd < 0 || ::close(fd) == 0;
    // Cleared even if close failed: the number may already belong to another file, and closing it
    // again would hit that one.
    fd = -1;
    return ok;
}

bool MarkFileInUse(int fd)
{
    struct flock range = LockRange(F_WRLCK);
    // A write lock needs a descriptor open for writing. False covers a negative fd, a lock held by
    // another and a failed call alike.
    return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool IsDatabaseFileWriteLocked(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting if the path names a pipe. A file that cannot be
    // opened is reported as not locked.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Asking for a read lock finds every write lock on the range, whoever holds it.
    struct flock range = LockRange(F_RDLCK);
    bool locked = false;
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0) {
        // The query takes no lock: it overwrites range with a conflicting lock, or sets only its
        // type to F_UNLCK when there is none.
        locked = range.l_type != F_UNLCK;
    } else {
        // Falls back to the ordinary query where the first is not supported, with range filled in
        // afresh.
        range = LockRange(F_RDLCK);
        locked = ::fcntl(fd, F_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}

int TakeFailedWriteErrno()
{
    // Reading also resets the value to 0, so an old error is not reported twice. Call it on the
    // thread that did the write.
    return std::exchange(t_failedWriteErrno, 0);
}
