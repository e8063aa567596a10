#pragma once

// A full disk, in process: a thin layer over SQLite's own file system layer
// that answers every write with "disk full" while it is switched on. It is
// installed as the default for every database opened afterwards and passes
// everything through while it is off.

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace full_disk
{

inline sqlite3_vfs *g_base = nullptr;
inline std::atomic<bool> g_full = false;
// Writes that still pass before the one that fails; -1: none is counted.
inline std::atomic<int> g_writesBeforeFailure = -1;
// Writes that still pass before the disk is full for good; -1: never.
inline std::atomic<int> g_writesUntilFull = -1;
// Writes passed to the layer below since the count was last reset.
inline std::atomic<int> g_writes = 0;
// Syncs of a file to the disk (fsync, fdatasync) since the count was last
// reset, in all and on the thread that asks (the write-back of a log runs on
// a thread of its own). The layer is used from both.
inline std::atomic<int> g_syncs = 0;
inline thread_local int t_syncs = 0;
// A disk without free room: writes into a file's present length pass, a
// write that would make a file longer fails; those refused are counted.
inline std::atomic<bool> g_noRoomToGrow = false;
inline std::atomic<int> g_growthsRefused = 0;
// Writes fail as the system refuses them, with this error (EROFS: a file
// system that became read-only; EIO); 0: off.
inline std::atomic<int> g_writeErrno = 0;
// Syncs that still pass before every later one fails, as on a disk that
// can no longer confirm that what was written reached it; -1: none fails.
inline std::atomic<int> g_syncsUntilFailure = -1;

inline sqlite3_file *Base(sqlite3_file *file)
{
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(sqlite3_file));
}

inline int Close(sqlite3_file *f)
{
    sqlite3_file *b = Base(f);
    return b->pMethods ? b->pMethods->xClose(b) : SQLITE_OK;
}
inline int Read(sqlite3_file *f, void *p, int n, sqlite3_int64 at)
{
    return Base(f)->pMethods->xRead(Base(f), p, n, at);
}
inline int Write(sqlite3_file *f, const void *p, int n, sqlite3_int64 at)
{
    if (const int error = g_writeErrno) {
        // As the layer below leaves it: the reason of the failure.
        errno = error;
        return SQLITE_IOERR_WRITE;
    }
    if (g_writesBeforeFailure >= 0 && g_writesBeforeFailure-- == 0)
        return SQLITE_FULL;
    if (g_writesUntilFull == 0)
        return SQLITE_FULL;
    if (g_writesUntilFull > 0)
        --g_writesUntilFull;
    if (g_full)
        return SQLITE_FULL;
    if (g_noRoomToGrow) {
        sqlite3_int64 size = 0;
        if (Base(f)->pMethods->xFileSize(Base(f), &size) != SQLITE_OK || at + n > size) {
            ++g_growthsRefused;
            return SQLITE_FULL;
        }
    }
    ++g_writes;
    return Base(f)->pMethods->xWrite(Base(f), p, n, at);
}
inline int Truncate(sqlite3_file *f, sqlite3_int64 size)
{
    return Base(f)->pMethods->xTruncate(Base(f), size);
}
inline int Sync(sqlite3_file *f, int flags)
{
    ++g_syncs;
    ++t_syncs;
    if (g_syncsUntilFailure == 0) {
        errno = EIO;
        return SQLITE_IOERR_FSYNC;
    }
    if (g_syncsUntilFailure > 0)
        --g_syncsUntilFailure;
    return Base(f)->pMethods->xSync(Base(f), flags);
}
inline int FileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return Base(f)->pMethods->xFileSize(Base(f), size);
}
inline int Lock(sqlite3_file *f, int level)
{
    return Base(f)->pMethods->xLock(Base(f), level);
}
inline int Unlock(sqlite3_file *f, int level)
{
    return Base(f)->pMethods->xUnlock(Base(f), level);
}
inline int CheckLock(sqlite3_file *f, int *out)
{
    return Base(f)->pMethods->xCheckReservedLock(Base(f), out);
}
inline int Control(sqlite3_file *f, int op, void *arg)
{
    return Base(f)->pMethods->xFileControl(Base(f), op, arg);
}
inline int SectorSize(sqlite3_file *f)
{
    return Base(f)->pMethods->xSectorSize(Base(f));
}
inline int Device(sqlite3_file *f)
{
    return Base(f)->pMethods->xDeviceCharacteristics(Base(f));
}
inline int ShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return Base(f)->pMethods->xShmMap(Base(f), page, size, extend, out);
}
inline int ShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return Base(f)->pMethods->xShmLock(Base(f), offset, n, flags);
}
inline void ShmBarrier(sqlite3_file *f)
{
    Base(f)->pMethods->xShmBarrier(Base(f));
}
inline int ShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return Base(f)->pMethods->xShmUnmap(Base(f), deleteFlag);
}

// Memory-mapped reads (xFetch) are left out: without them SQLite reads
// through xRead.
inline const sqlite3_io_methods g_methods = {
    2,       Close,      Read,   Write,  Truncate, Sync,       FileSize, Lock,    Unlock,
    CheckLock, Control, SectorSize, Device, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr,
    nullptr};

inline int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out)
{
    sqlite3_file *base = Base(file);
    std::memset(base, 0, size_t(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, base, flags, out);
    file->pMethods = base->pMethods ? &g_methods : nullptr;
    return rc;
}

// Every write fails with the system's `error` until called with 0.
inline void FailWritesWith(int error)
{
    g_writeErrno = error;
}

// The next `syncs` syncs of a file to the disk pass and every one after
// them fails, until this is called again (-1 switches it off).
inline void FailSyncsAfter(int syncs)
{
    g_syncsUntilFailure = syncs;
}

// Switched on, every write to a database, journal or log file fails as on a
// full disk; reading goes on.
inline void SetFull(bool full)
{
    g_full = full;
}

// A disk that fills up in the middle of an operation and has room again
// after its refused write (the rollback frees what the operation took, so
// small writes after it fit): the next `writes` writes pass, the one after
// them fails, and every later one passes again. -1 switches it off.
inline void FailOneWriteAfter(int writes)
{
    g_writesBeforeFailure = writes;
}

// A disk that fills up for good: the next `writes` writes pass and every one
// after them fails, until this is called again (-1 switches it off).
inline void FillAfter(int writes)
{
    g_writesUntilFull = writes;
}

// Starts counting the writes that reach the disk afresh.
inline void ResetWriteCount()
{
    g_writes = 0;
}
inline int WriteCount()
{
    return g_writes;
}
inline int SyncCount()
{
    return g_syncs;
}
inline int SyncsOnThisThread()
{
    return t_syncs;
}

// Installs the layer once per process (later calls do nothing).
inline void Install()
{
    static sqlite3_vfs vfs;
    if (g_base)
        return;
    sqlite3_initialize();
    g_base = sqlite3_vfs_find(nullptr);
    vfs = *g_base;
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(sqlite3_file)) + g_base->szOsFile;
    vfs.zName = "talver_full_disk";
    vfs.pNext = nullptr;
    vfs.xOpen = Open;
    // The rest forwards to the base layer with the base as its own argument.
    vfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) {
        return g_base->xDelete(g_base, name, sync);
    };
    vfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) {
        return g_base->xAccess(g_base, name, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs *, const char *name, int n, char *out) {
        return g_base->xFullPathname(g_base, name, n, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs *, const char *name) { return g_base->xDlOpen(g_base, name); };
    vfs.xDlError = [](sqlite3_vfs *, int n, char *out) { g_base->xDlError(g_base, n, out); };
    vfs.xDlSym = [](sqlite3_vfs *, void *h, const char *sym) {
        return g_base->xDlSym(g_base, h, sym);
    };
    vfs.xDlClose = [](sqlite3_vfs *, void *h) { g_base->xDlClose(g_base, h); };
    vfs.xRandomness = [](sqlite3_vfs *, int n, char *out) {
        return g_base->xRandomness(g_base, n, out);
    };
    vfs.xSleep = [](sqlite3_vfs *, int micros) { return g_base->xSleep(g_base, micros); };
    vfs.xCurrentTime = [](sqlite3_vfs *, double *out) {
        return g_base->xCurrentTime(g_base, out);
    };
    vfs.xGetLastError = [](sqlite3_vfs *, int n, char *out) {
        return g_base->xGetLastError(g_base, n, out);
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *out) {
        return g_base->xCurrentTimeInt64(g_base, out);
    };
    sqlite3_vfs_register(&vfs, 1);
}

// Switches the full disk on for the life of the object.
class CScope
{
public:
    CScope() { SetFull(true); }
    ~CScope() { SetFull(false); }
    CScope(const CScope &) = delete;
    CScope &operator=(const CScope &) = delete;
};

} // namespace full_disk
