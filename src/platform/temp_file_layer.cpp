#include "platform/temp_file_layer.h"

#include "platform/count_text.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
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

// The temporary folder and the room a temporary file was refused, noted
// where the refusal happens: what the library reports afterwards names
// neither, and the user would look for room on the project's own disk.
constexpr int IDS_TEMP_FOLDER_FULL = 179400;

thread_local TempFileRefusal t_refusal;
thread_local bool t_refused = false;

bool IsRefusalForRoom(int rc, int systemError)
{
    if (rc == SQLITE_FULL)
        return true;
    return (rc & 0xff) == SQLITE_IOERR && IsNoRoomErrno(systemError);
}

// The folder the layer below puts its temporary files in: it names a new
// one on request, in the same folder as all the others.
QString TemporaryFolderOf(sqlite3_file *below)
{
    char *name = nullptr;
    if (below->pMethods->xFileControl(below, SQLITE_FCNTL_TEMPFILENAME, &name) != SQLITE_OK ||
        !name)
        return QString();
    const QString folder = QFileInfo(QString::fromLocal8Bit(name)).absolutePath();
    sqlite3_free(name);
    return folder;
}

void NoteRefusal(sqlite3_file *below, int rc, qint64 bytes)
{
    // The library asks the system's error of the failure after this
    // returns: what is done here keeps it.
    const int systemError = errno;
    if (IsRefusalForRoom(rc, systemError)) {
        t_refusal.folder = TemporaryFolderOf(below);
        t_refusal.bytes = bytes;
        // A short write is told as a full disk without an error of its own.
        t_refusal.systemError = (rc & 0xff) == SQLITE_IOERR ? systemError : ENOSPC;
        t_refused = !t_refusal.folder.isEmpty();
    }
    errno = systemError;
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
        if (rc != SQLITE_OK) {
            NoteRefusal(Below(f), rc, at + n);
            return rc;
        }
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

bool TakeTempFileRefusal(TempFileRefusal &refusal)
{
    if (!t_refused)
        return false;
    t_refused = false;
    refusal = t_refusal;
    return true;
}

QString TemporaryFolderFullText(const QString &folder, qint64 bytes)
{
    return UiFormat(UiString(IDS_TEMP_FOLDER_FULL),
                    {QDir::toNativeSeparators(folder), MegabytesText(bytes)});
}

QString FailureReasonText(const CSqlError &error)
{
    return error.InTemporaryFolder() ? TemporaryFolderFullText(error.tempFolder, error.tempBytes)
                                     : error.message;
}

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
