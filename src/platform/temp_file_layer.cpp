#include "platform/temp_file_layer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

// The library's own file layer writes at most 128 KiB less one byte in one
// call and takes a call that wrote nothing for a full disk, without asking
// the system. Its journals kept in memory move into a temporary file in one
// write of all they hold as they outgrow their room: a journal held in
// memory up to a few MiB then failed as "database or disk is full" on any
// disk. Writes to temporary files go down here in pieces it takes whole.
constexpr int LARGEST_WRITE = 64 * 1024;

sqlite3_vfs *g_below = nullptr;

// A temporary file: its own header, then the file of the layer below.
struct TempFile {
    sqlite3_file header;
};

sqlite3_file *Below(sqlite3_file *file)
{
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(TempFile));
}

int TempClose(sqlite3_file *f)
{
    sqlite3_file *below = Below(f);
    return below->pMethods ? below->pMethods->xClose(below) : SQLITE_OK;
}
int TempRead(sqlite3_file *f, void *p, int n, sqlite3_int64 at)
{
    return Below(f)->pMethods->xRead(Below(f), p, n, at);
}
int TempWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 at)
{
    const auto *bytes = static_cast<const char *>(p);
    for (int done = 0; done < n;) {
        const int piece = std::min(LARGEST_WRITE, n - done);
        const int rc = Below(f)->pMethods->xWrite(Below(f), bytes + done, piece, at + done);
        if (rc != SQLITE_OK)
            return rc;
        done += piece;
    }
    return SQLITE_OK;
}
int TempTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return Below(f)->pMethods->xTruncate(Below(f), size);
}
int TempSync(sqlite3_file *f, int flags)
{
    return Below(f)->pMethods->xSync(Below(f), flags);
}
int TempFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return Below(f)->pMethods->xFileSize(Below(f), size);
}
int TempLock(sqlite3_file *f, int level)
{
    return Below(f)->pMethods->xLock(Below(f), level);
}
int TempUnlock(sqlite3_file *f, int level)
{
    return Below(f)->pMethods->xUnlock(Below(f), level);
}
int TempCheckReservedLock(sqlite3_file *f, int *out)
{
    return Below(f)->pMethods->xCheckReservedLock(Below(f), out);
}
int TempFileControl(sqlite3_file *f, int op, void *arg)
{
    return Below(f)->pMethods->xFileControl(Below(f), op, arg);
}
int TempSectorSize(sqlite3_file *f)
{
    return Below(f)->pMethods->xSectorSize(Below(f));
}
int TempDeviceCharacteristics(sqlite3_file *f)
{
    return Below(f)->pMethods->xDeviceCharacteristics(Below(f));
}

// Version 1: temporary files are never shared or mapped.
const sqlite3_io_methods TEMP_FILE_METHODS = {
    1,
    TempClose,
    TempRead,
    TempWrite,
    TempTruncate,
    TempSync,
    TempFileSize,
    TempLock,
    TempUnlock,
    TempCheckReservedLock,
    TempFileControl,
    TempSectorSize,
    TempDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int LayerOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    // Named files (databases, their logs and journals) are the layer below's
    // own, opened right into the room given: nothing of this layer is in
    // their way.
    if (name)
        return g_below->xOpen(g_below, name, file, flags, outFlags);
    file->pMethods = nullptr;
    sqlite3_file *below = Below(file);
    std::memset(below, 0, std::size_t(g_below->szOsFile));
    const int rc = g_below->xOpen(g_below, name, below, flags, outFlags);
    if (rc == SQLITE_OK)
        file->pMethods = &TEMP_FILE_METHODS;
    else if (below->pMethods)
        below->pMethods->xClose(below);
    return rc;
}

} // namespace

void InstallTempFileLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs vfs;
        g_below = sqlite3_vfs_find(nullptr);
        if (!g_below)
            return;
        vfs = *g_below;
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(TempFile)) + g_below->szOsFile;
        vfs.zName = "talver-temp-files";
        vfs.pNext = nullptr;
        vfs.pAppData = nullptr;
        vfs.xOpen = LayerOpen;
        // The rest is the layer below's, with itself as its argument.
        vfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) {
            return g_below->xDelete(g_below, name, sync);
        };
        vfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) {
            return g_below->xAccess(g_below, name, flags, out);
        };
        vfs.xFullPathname = [](sqlite3_vfs *, const char *name, int n, char *out) {
            return g_below->xFullPathname(g_below, name, n, out);
        };
        vfs.xDlOpen = [](sqlite3_vfs *, const char *name) {
            return g_below->xDlOpen(g_below, name);
        };
        vfs.xDlError = [](sqlite3_vfs *, int n, char *out) { g_below->xDlError(g_below, n, out); };
        vfs.xDlSym = [](sqlite3_vfs *, void *h, const char *symbol) {
            return g_below->xDlSym(g_below, h, symbol);
        };
        vfs.xDlClose = [](sqlite3_vfs *, void *h) { g_below->xDlClose(g_below, h); };
        vfs.xRandomness = [](sqlite3_vfs *, int n, char *out) {
            return g_below->xRandomness(g_below, n, out);
        };
        vfs.xSleep = [](sqlite3_vfs *, int micros) { return g_below->xSleep(g_below, micros); };
        vfs.xCurrentTime = [](sqlite3_vfs *, double *out) {
            return g_below->xCurrentTime(g_below, out);
        };
        vfs.xGetLastError = [](sqlite3_vfs *, int n, char *out) {
            return g_below->xGetLastError ? g_below->xGetLastError(g_below, n, out) : 0;
        };
        vfs.xCurrentTimeInt64 = [](sqlite3_vfs *, sqlite3_int64 *out) {
            if (g_below->iVersion >= 2 && g_below->xCurrentTimeInt64)
                return g_below->xCurrentTimeInt64(g_below, out);
            double days = 0;
            const int rc = g_below->xCurrentTime(g_below, &days);
            *out = sqlite3_int64(days * 86400000.0);
            return rc;
        };
        sqlite3_vfs_register(&vfs, 1);
    });
}
