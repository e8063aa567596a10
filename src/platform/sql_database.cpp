#include "platform/sql_database.h"

#include "platform/database_lock.h"
#include "platform/file_utils.h"
#include "platform/held_files.h"
#include "platform/replacing_file.h"
#include "platform/temp_file_layer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <sqlite3.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace
{

QString Utf16(const void *text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t *>(text)) : QString();
}

// A log this long (in pages) is written back into the file at the commit
// that made it so, as the library itself would do.
constexpr int LARGE_LOG_PAGES = 1000;
// The length a log file keeps after it was written back: the writes of
// everyday commands land in room the disk has given it already. A longer
// log (after a merge, a large import) is cut back to this at the first
// commit after its write-back.
constexpr const char *KEPT_LOG_BYTES_PRAGMA = "PRAGMA journal_size_limit=4194304";

// The open command scopes of this thread, and the databases whose logs they
// wrote to, in the order of their first commit.
thread_local int t_commandDepth = 0;
thread_local quint64 t_commandSerial = 0;
thread_local QList<CSqlDatabase *> t_writtenInCommand;
// The databases that refused a write during the open command scopes.
thread_local QList<CSqlDatabase *> t_refusedInCommand;
// What waits for the end of the command under way.
struct CommandFollower {
    QPointer<QObject> context;
    std::function<void()> then;
};
thread_local QList<CommandFollower> t_afterCommand;

// Held by a write-back on its own thread while it works. A child process
// made meanwhile would inherit the library's locks held by a thread it does
// not have, and wait for them for ever: making one waits for the write-back
// to end instead.
std::mutex &BackgroundWork()
{
    static std::mutex work;
    return work;
}

void HoldBackgroundWorkAcrossFork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork([] { BackgroundWork().lock(); }, [] { BackgroundWork().unlock(); },
                       [] { BackgroundWork().unlock(); });
    });
}

QString LogPathOf(const QString &path)
{
    return path + QStringLiteral("-wal");
}

// Every run of the log (from its first page after the file took in all it
// held, to the next time it did) is marked: it begins with a commit (or the
// commit that starts it is followed by one) that writes into the file's
// header (the user version, which nothing else here uses) the mark of the
// run, a random half below the half of the run before, whose mark the file
// holds until it takes in the new run. A log whose mark is neither the
// file's nor follows it was written on another state of the file.
quint32 MarkOfRun(quint32 previous)
{
    const quint32 base = previous & 0xffffu;
    quint32 own;
    do
        own = QRandomGenerator::global()->bounded(1u, 0x10000u);
    while (own == base);
    return (base << 16) | own;
}

bool MarksDisagree(quint32 fileMark, quint32 logMark)
{
    return logMark != fileMark && (logMark >> 16) != (fileMark & 0xffffu);
}

// The mark as the header of the file alone holds it (big-endian at offset
// 60 of the first page); 0 when it cannot be read.
quint32 FileHeaderMark(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(64);
    if (head.size() < 64)
        return 0;
    const auto *b = reinterpret_cast<const uchar *>(head.constData() + 60);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// How much of a log the library takes in as it opens the file: frames are
// read from the start as long as each carries the salts of the log's header
// and a checksum that continues the one before, and the file takes them up
// to the last frame that ends a commit. Frames with other salts are left from
// an earlier run of the log (it keeps its length) and were taken into the
// file before: the log's own run ends with its last frame of the header's
// salts. A frame of the run that fails its checksum, one cut off by the end
// of the file, one of the run beyond a frame that is not, or a header that
// does not read means that the run held more than was read: it was damaged
// or cut.
struct LogScan {
    qint64 size = 0;     // bytes of the run (the whole file when its header does not read)
    qint64 readable = 0; // bytes up to the end of the last whole commit
    bool damaged = false;
};

quint32 LogWord(const uchar *bytes, bool bigEndian)
{
    return bigEndian ? (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) |
                           (quint32(bytes[2]) << 8) | quint32(bytes[3])
                     : (quint32(bytes[3]) << 24) | (quint32(bytes[2]) << 16) |
                           (quint32(bytes[1]) << 8) | quint32(bytes[0]);
}

void LogChecksum(const uchar *bytes, qsizetype size, bool bigEndian, quint32 &s0, quint32 &s1)
{
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        s0 += LogWord(bytes + i, bigEndian) + s1;
        s1 += LogWord(bytes + i + 4, bigEndian) + s0;
    }
}

quint32 HeaderWord(const QByteArray &bytes, int at)
{
    return LogWord(reinterpret_cast<const uchar *>(bytes.constData()) + at, true);
}

LogScan ScanLog(const QString &path)
{
    LogScan scan;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return scan;
    scan.size = log.size();
    if (scan.size == 0)
        return scan;
    constexpr int HEADER = 32;
    constexpr int FRAME_HEADER = 24;
    const QByteArray header = log.read(HEADER);
    scan.damaged = true; // until the header reads
    if (header.size() < HEADER)
        return scan;
    const quint32 magic = HeaderWord(header, 0);
    if ((magic & 0xfffffffeu) != 0x377f0682u || HeaderWord(header, 4) != 3007000u)
        return scan;
    const bool bigEndian = (magic & 1u) != 0;
    const quint32 pageField = HeaderWord(header, 8);
    const qint64 pageSize = pageField == 1 ? 65536 : pageField;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return scan;
    quint32 s0 = 0;
    quint32 s1 = 0;
    LogChecksum(reinterpret_cast<const uchar *>(header.constData()), 24, bigEndian, s0, s1);
    if (s0 != HeaderWord(header, 24) || s1 != HeaderWord(header, 28))
        return scan;
    scan.damaged = false;
    scan.readable = HEADER;
    scan.size = HEADER;
    const QByteArray salts = header.mid(16, 8);
    qint64 offset = HEADER;
    // Whether every frame so far was read: the run's later frames are not.
    bool intact = true;
    for (;;) {
        const QByteArray frame = log.read(FRAME_HEADER + pageSize);
        if (frame.isEmpty())
            break;
        // A piece too short to hold salts counts as the run's only where it
        // goes on from the run's frames.
        const bool ownRun = frame.size() < 16 ? intact : frame.mid(8, 8) == salts;
        offset += frame.size();
        if (frame.size() < FRAME_HEADER + pageSize) {
            if (ownRun) {
                scan.damaged = true;
                scan.size = offset;
            }
            break;
        }
        if (!ownRun) {
            intact = false;
            continue;
        }
        scan.size = offset;
        if (!intact) {
            scan.damaged = true;
            continue;
        }
        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        LogChecksum(bytes, 8, bigEndian, s0, s1);
        LogChecksum(bytes + FRAME_HEADER, pageSize, bigEndian, s0, s1);
        if (HeaderWord(frame, 0) == 0 || s0 != HeaderWord(frame, 16) ||
            s1 != HeaderWord(frame, 20)) {
            scan.damaged = true;
            intact = false;
            continue;
        }
        if (HeaderWord(frame, 4) != 0)
            scan.readable = offset;
    }
    return scan;
}

// The first column of a one-row statement as a whole number; false when it
// gives none.
bool QueryInt(sqlite3 *db, const char *sql, qint64 &value)
{
    sqlite3_stmt *stmt = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
                    sqlite3_step(stmt) == SQLITE_ROW;
    if (ok)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return ok;
}

// The library's quick check of a whole database on an open connection.
bool PassesQuickCheck(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    const bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) ==
                        SQLITE_OK &&
                    sqlite3_step(stmt) == SQLITE_ROW &&
                    qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    return ok;
}

// A non-zero answer turns the commit into a rollback and fails the statement.
int GuardedCommit(void *database)
{
    const auto *db = static_cast<const CSqlDatabase *>(database);
    return db->OpenGuards() > 0 && !db->CommitAllowed() ? 1 : 0;
}

} // namespace

bool BindSqlValue(sqlite3_stmt *stmt, int index, const CSqlValue &value)
{
    int rc = SQLITE_OK;
    switch (value.GetKind()) {
    case CSqlValue::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case CSqlValue::Integer:
        rc = sqlite3_bind_int64(stmt, index, value.ToInt());
        break;
    case CSqlValue::Real:
        rc = sqlite3_bind_double(stmt, index, value.ToDouble());
        break;
    case CSqlValue::Text: {
        const QString text = value.ToText();
        rc = sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case CSqlValue::Blob: {
        const QByteArray blob = value.ToBlob();
        rc = sqlite3_bind_blob64(stmt, index, blob.constData(), sqlite3_uint64(blob.size()),
                                 SQLITE_TRANSIENT);
        break;
    }
    }
    return rc == SQLITE_OK;
}

CSqlValue ReadSqlValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return CSqlValue::FromInt(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return CSqlValue::FromDouble(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const void *text = sqlite3_column_text16(stmt, column);
        const int bytes = sqlite3_column_bytes16(stmt, column);
        return CSqlValue::FromText(
            QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2));
    }
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, column);
        const int bytes = sqlite3_column_bytes(stmt, column);
        return CSqlValue::FromBlob(QByteArray(static_cast<const char *>(data), bytes));
    }
    default:
        return CSqlValue();
    }
}

// The outcome of a write-back on its own thread, kept until the connection's
// own thread takes it (FinishWriteBack).
struct CSqlDatabase::BackgroundWriteBack {
    std::thread thread;
    WriteBack outcome = WriteBack::Busy;
    CSqlError error;
    quint64 commits = 0; // the commits the write-back took in
};

CSqlDatabase::CSqlDatabase() : m_alive(std::make_shared<CSqlDatabase *>(this)) {}

CSqlDatabase::~CSqlDatabase()
{
    Close();
}

QString CSqlDatabase::EngineMessage(int code) const
{
    // The library keeps the system's error of a failed statement only (and
    // keeps it on): that of a failed commit is the file layer's, taken here
    // whatever the failure, so that none is left for a later one.
    const int failedWrite = TakeFailedWriteErrno();
    if (!m_db)
        return QString::fromUtf8(sqlite3_errstr(code));
    // A write the file system refused for want of room (a file-size limit,
    // a full disk, a quota) or because it takes no writes at all (mounted
    // read-only) is told by the system's own reason ("File too large",
    // "Read-only file system"), which says what the user can do about it;
    // the library only says "disk I/O error".
    if ((code & 0xff) == SQLITE_IOERR && code != SQLITE_IOERR_SHORT_READ) {
        int reason = IsWriteRefusal(code) ? failedWrite : 0;
        if (reason == 0)
            reason = sqlite3_system_errno(m_db);
        if (IsNoRoomErrno(reason) || reason == EROFS)
            return QString::fromLocal8Bit(std::strerror(reason));
    }
    return Utf16(sqlite3_errmsg16(m_db));
}

bool CSqlDatabase::Fail(int code)
{
    CSqlError error;
    error.Set(code, EngineMessage(code));
    // A temporary file of the library that had no room (in a folder of its
    // own, often on another disk) is told by that folder, not by this file.
    TempFileRefusal temp;
    if (TakeTempFileRefusal(temp) && IsWriteRefusal(code)) {
        error.message = QString::fromLocal8Bit(std::strerror(temp.systemError));
        error.tempFolder = temp.folder;
        error.tempBytes = temp.bytes;
    }
    return Fail(error);
}

bool CSqlDatabase::Fail(int code, const QString &message)
{
    CSqlError error;
    error.Set(code, message);
    return Fail(error);
}

bool CSqlDatabase::Fail(const CSqlError &error)
{
    m_error = error;
    if (!m_firstError.IsError())
        m_firstError = m_error;
    // The library rolls a transaction back by itself on some failures; the
    // first failure that finds a guarded transaction gone is why it went.
    if (m_db && m_guards > 0 && !m_lossCause.IsError() && sqlite3_get_autocommit(m_db))
        m_lossCause = m_error;
    if (IsWriteRefusal(error.code))
        NoteRefusal(error);
    return false;
}

bool CSqlDatabase::IsWriteRefusal(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
        return true;
    case SQLITE_IOERR:
        return code != SQLITE_IOERR_READ && code != SQLITE_IOERR_SHORT_READ;
    default:
        return false;
    }
}

bool CSqlDatabase::IsRefusalForRoom(const CSqlError &error)
{
    if ((error.code & 0xff) == SQLITE_FULL)
        return true;
    // The message is the system's own reason (see the error text above).
    if ((error.code & 0xff) != SQLITE_IOERR)
        return false;
    for (int reason : {ENOSPC, EDQUOT, EFBIG})
        if (error.message == QString::fromLocal8Bit(std::strerror(reason)))
            return true;
    return false;
}

void CSqlDatabase::NoteRefusal(const CSqlError &error)
{
    if (!m_db || m_readOnly || m_refusal.IsError() || m_refusalToldInCommand)
        return;
    m_refusal = error;
    m_refusedForRoom = IsRefusalForRoom(m_refusal);
    if (t_commandDepth > 0) {
        if (!t_refusedInCommand.contains(this))
            t_refusedInCommand.append(this);
        return;
    }
    // Outside any command (work the program does on its own): told once the
    // program is idle again, when whatever made it has ended.
    if (m_refusalQueued || !QCoreApplication::instance())
        return;
    m_refusalQueued = true;
    const std::weak_ptr<CSqlDatabase *> alive = m_alive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive] {
            if (const std::shared_ptr<CSqlDatabase *> db = alive.lock()) {
                (*db)->m_refusalQueued = false;
                (*db)->RefusalEnded();
            }
        },
        Qt::QueuedConnection);
}

void CSqlDatabase::RefusalTold()
{
    m_refusalToldAt = m_commits;
    m_refusalToldInSerial = t_commandDepth > 0 ? t_commandSerial : 0;
    m_refusal.Clear();
    m_refusedForRoom = false;
    // Within a command, its end lets later ones be kept again.
    m_refusalToldInCommand = t_commandDepth > 0;
    if (m_refusalToldInCommand && !t_refusedInCommand.contains(this))
        t_refusedInCommand.append(this);
}

void CSqlDatabase::RefusalEnded()
{
    m_refusalToldInCommand = false;
    if (!m_refusal.IsError())
        return;
    if (m_refusalObserver)
        m_refusalObserver();
    // Told or not (a file without an observer tells its own), the next
    // command starts afresh.
    m_refusal.Clear();
    m_refusedForRoom = false;
    m_refusalToldInCommand = false;
}

bool CSqlDatabase::LockFile(const QString &path, bool create)
{
    switch (LockDatabaseFile(QFileInfo(path).absoluteFilePath(), create, m_lockFd)) {
    case DatabaseLock::Held:
    case DatabaseLock::Unsupported: // the library's own locks then hold it
        return true;
    case DatabaseLock::InUse:
        return Fail(SQLITE_BUSY, QStringLiteral("The file is in use by another program."));
    case DatabaseLock::Failed:
        break;
    }
    return Fail(SQLITE_CANTOPEN, QString::fromLocal8Bit(strerror(errno)));
}

void ConfigureSqlLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A statement's or a savepoint's journal (the pages it changed, for
        // taking it back) stays in memory up to 4 MiB rather than 64 KiB.
        // Past that it goes to a temporary file for the rest of the
        // transaction: a copy of many texts, each written under a savepoint
        // of its own, then wrote every page it touched twice, a tenth of a
        // merge's time.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 4 << 20);
        // The move into that file is one write of all 4 MiB, which the
        // library's own file layer does not take.
        InstallTempFileLayer();
    });
}

bool CSqlDatabase::OpenHandle(const QString &path, int flags)
{
    ConfigureSqlLibrary();
    m_error.Clear();
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    sqlite3 *db = nullptr;
    // While the file lock is held, the library's own file locking stays off:
    // its record locks belong to the process, and any descriptor of the file
    // closed anywhere in it would drop them.
    const char *vfs = m_lockFd >= 0 ? LockFreeVfsName() : nullptr;
    // A connection belongs to the thread that opened it (workers get copies of
    // what they need, never the handle), save for the write-back of its log
    // (StartWriteBack) and a pass that reads rows ahead (CSqlReadAhead): the
    // library's own lock around every call keeps the two apart.
    const int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, vfs);
    if (rc != SQLITE_OK) {
        m_error.Set(rc, db ? Utf16(sqlite3_errmsg16(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_path = path;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_commit_hook(m_db, GuardedCommit, this);
    // Replaces the library's own write-back at a long log (LogWritten does
    // that too).
    sqlite3_wal_hook(m_db, LogWritten, this);
    // Never wait for another holder of the file: a locked project is refused at once.
    sqlite3_busy_timeout(m_db, 0);
    return true;
}

bool CSqlDatabase::Pragma(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(rc);
}

void CSqlDatabase::ForgetLastOpen()
{
    m_logNotOfFile = false;
    m_recovering = false;
    m_copiesFailed = false;
    m_fileCopy.clear();
    m_logCopy.clear();
    m_copiesNeed = 0;
    m_logSize = 0;
    m_logReadable = 0;
    m_logDamaged = false;
    m_writeBackError.Clear();
}

bool CSqlDatabase::Create(const QString &path, bool temporary)
{
    Close();
    ForgetLastOpen();
    if (QFileInfo::exists(path))
        return Fail(SQLITE_CANTOPEN, QStringLiteral("The file exists already."));
    // The lock is taken as the file is made, so no one comes in between.
    if (!LockFile(path, true))
        return false;
    // Made by the lock, still empty: a kill from here on leaves a file the
    // clean-up of temporary files knows.
    if (temporary && m_lockFd >= 0)
        MarkTemporaryFile(path);
    if (!OpenHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        UnlockDatabaseFile(m_lockFd);
        return false;
    }
    if (temporary && m_lockFd < 0)
        MarkTemporaryFile(path);
    const bool ok = Pragma("PRAGMA locking_mode=EXCLUSIVE") &&
                    Pragma("PRAGMA trusted_schema=OFF") && Pragma("PRAGMA journal_mode=WAL") &&
                    Pragma("PRAGMA synchronous=NORMAL") && Pragma(KEPT_LOG_BYTES_PRAGMA) &&
                    Pragma("BEGIN IMMEDIATE") && Pragma("COMMIT");
    if (!ok) {
        const CSqlError error = m_error;
        Close();
        m_error = error;
        return false;
    }
    HoldLockedFile(m_path, this);
    m_markDue = true;
    return true;
}

bool CSqlDatabase::Open(const QString &path, SqlOpenMode mode,
                        const std::function<bool(CSqlDatabase &)> &validate)
{
    if (!QFileInfo(path).isFile()) {
        Close();
        return Fail(SQLITE_CANTOPEN, QStringLiteral("The file does not exist."));
    }
    Close();
    ForgetLastOpen();
    const bool readOnly = mode == SqlOpenMode::ReadOnlyShared;
    // The lock comes first: a file another engine holds is not read at all.
    if (!readOnly && !LockFile(path, false))
        return false;
    // A log beside the file may be of another state of it (a copy put back
    // beside the log of a later session): whatever happens, a failed open
    // leaves it as it is.
    m_logAtOpen = QFileInfo::exists(LogPathOf(path));
    const bool logWithPages = !readOnly && QFileInfo(LogPathOf(path)).size() > 0;
    if (!OpenHandle(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)) {
        UnlockDatabaseFile(m_lockFd);
        return false;
    }
    m_readOnly = readOnly;

    auto fail = [this]() {
        const CSqlError error = m_error;
        Abandon();
        if (!m_logNotOfFile)
            m_error = error;
        return false;
    };
    if (!readOnly && !Pragma("PRAGMA locking_mode=EXCLUSIVE"))
        return fail();
    if (!Pragma("PRAGMA trusted_schema=OFF"))
        return fail();
    // Reading the schema proves the file is a database before anything is written.
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
        Fail(rc);
        return fail();
    }
    if (logWithPages) {
        m_recovering = true;
        // Read before the library reads the log; the log is not changed by
        // its own reading.
        const LogScan scan = ScanLog(LogPathOf(path));
        m_logSize = scan.size;
        m_logReadable = scan.readable;
        m_logDamaged = scan.damaged;
        if (LogMarkDisagrees()) {
            m_logNotOfFile = true;
            return fail();
        }
    }
    if (validate && !validate(*this)) {
        if (!m_error.IsError())
            m_error.Set(SQLITE_NOTADB,
                        QStringLiteral("The file is not a valid database of this kind."));
        return fail();
    }
    if (readOnly)
        return true;
    // Nothing has been written yet: the copies hold the file and the log
    // exactly as the earlier session left them.
    if (m_recovering && !KeepRecoveryCopies())
        return fail();
    if (!Pragma("PRAGMA journal_mode=WAL") || !Pragma("PRAGMA synchronous=NORMAL") ||
        !Pragma(KEPT_LOG_BYTES_PRAGMA))
        return fail();
    // Taking the write lock now makes the open exclusive: the lock stays until Close.
    if (!Pragma("BEGIN IMMEDIATE") || !Pragma("COMMIT"))
        return fail();
    HoldLockedFile(m_path, this);
    // A log taken in goes on in its run, which has its mark already; a new
    // run begins once the file took in all of it.
    m_markDue = !m_recovering;
    return true;
}

QString CSqlDatabase::RecoveryCopyPath(const QString &path, int number)
{
    return path + RecoveryCopySuffix(number);
}

QString CSqlDatabase::RecoveryLogCopyPath(const QString &path, int number)
{
    return LogPathOf(path) + RecoveryCopySuffix(number);
}

QString CSqlDatabase::RecoveryCopySuffix(int number)
{
    return number <= 1 ? QStringLiteral(".before-recovery")
                       : QStringLiteral(".before-recovery-%1").arg(number);
}

QString CSqlDatabase::LogSetAsidePath(const QString &path)
{
    for (int number = 1;; ++number) {
        const QString aside = LogPathOf(path) + (number <= 1 ? QStringLiteral(".set-aside")
                                                              : QStringLiteral(".set-aside-%1")
                                                                    .arg(number));
        if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink())
            return aside;
    }
}

bool CSqlDatabase::LogMarkDisagrees()
{
    qint64 logMark = 0;
    if (!QueryInt(m_db, "PRAGMA user_version", logMark))
        return false; // what cannot be read is left to the checks after
    return MarksDisagree(FileHeaderMark(m_path), quint32(logMark));
}

void CSqlDatabase::WriteLogMark()
{
    qint64 previous = 0;
    if (!QueryInt(m_db, "PRAGMA user_version", previous))
        return;
    const QByteArray sql =
        "PRAGMA user_version=" + QByteArray::number(qint32(MarkOfRun(quint32(previous))));
    // Not through Execute: the caller's last error and counts stay as they are.
    m_writingMark = true;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        m_markDue = false;
    m_writingMark = false;
}

bool CSqlDatabase::KeepRecoveryCopies()
{
    // The copies of an earlier recovery, and any file of the user's that
    // bears such a name, stay: these take the first number free for both.
    auto taken = [](const QString &name) {
        return QFileInfo::exists(name) || QFileInfo(name).isSymLink();
    };
    int number = 1;
    while (taken(RecoveryCopyPath(m_path, number)) || taken(RecoveryLogCopyPath(m_path, number)))
        ++number;
    const QString fileCopy = RecoveryCopyPath(m_path, number);
    const QString logCopy = RecoveryLogCopyPath(m_path, number);
    m_copiesNeed = QFileInfo(m_path).size() + QFileInfo(LogPathOf(m_path)).size();
    QString reason;
    const bool fileKept = CopyFileNew(m_path, fileCopy, &reason);
    if (!fileKept || !CopyFileNew(LogPathOf(m_path), logCopy, &reason)) {
        // Half a pair is of no use and takes the room the user made for
        // the open: the copy that was written goes again.
        if (fileKept)
            QFile::remove(fileCopy);
        m_copiesFailed = true;
        return Fail(SQLITE_CANTOPEN, reason);
    }
    m_fileCopy = fileCopy;
    m_logCopy = logCopy;
    return true;
}

void CSqlDatabase::PutBackRecoveryCopies(const QString &path)
{
    // Only what differs is written: the usual refusal changed nothing.
    const QString log = LogPathOf(path);
    if (!FilesHaveSameBytes(m_fileCopy, path))
        CopyFileReplacing(m_fileCopy, path);
    if (!FilesHaveSameBytes(m_logCopy, log))
        CopyFileReplacing(m_logCopy, log);
    m_fileCopy.clear();
    m_logCopy.clear();
}

bool CSqlDatabase::UseRollbackJournal()
{
    if (!m_db)
        return Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
    return QueryValue(QStringLiteral("PRAGMA journal_mode=DELETE"))
                   .ToText()
                   .compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0 ||
           Fail(SQLITE_ERROR, QStringLiteral("The journal mode cannot be changed."));
}

CSqlDatabase::WriteBack CSqlDatabase::WriteBackNow()
{
    FinishWriteBack();
    return WriteBackQuietly();
}

CSqlDatabase::WriteBack CSqlDatabase::WriteBackQuietly()
{
    if (!m_db || m_readOnly)
        return WriteBack::Done;
    const WriteBack outcome = TakeLogIntoFile(m_writeBackError);
    if (outcome == WriteBack::Done) {
        WrittenBack();
        m_writeBackDue = false;
    }
    return outcome;
}

CSqlDatabase::WriteBack CSqlDatabase::TakeLogIntoFile(CSqlError &error)
{
    // Pages of an open transaction are not the file's yet; a read under way
    // would see the file change beneath it.
    if (!sqlite3_get_autocommit(m_db))
        return WriteBack::Busy;
    int logPages = 0;
    int writtenBack = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages,
                                             &writtenBack);
    const int primary = rc & 0xff;
    if (primary == SQLITE_LOCKED || primary == SQLITE_BUSY)
        return WriteBack::Busy;
    if (rc != SQLITE_OK) {
        error.Set(rc, EngineMessage(rc));
        return WriteBack::Failed;
    }
    if (logPages != writtenBack)
        return WriteBack::Busy;
    StartNextRun();
    return WriteBack::Done;
}

void CSqlDatabase::StartNextRun()
{
    // The first commit of a run starts the log afresh (and waits for the
    // disk to have its head) and cuts a long log back to its kept length:
    // the run's mark does that now, so that the next command finds the log
    // ready.
    m_markDue = true;
    WriteLogMark();
}

void CSqlDatabase::WrittenBack()
{
    m_writeBackError.Clear();
    ++m_writeBacksDone;
}

bool CSqlDatabase::StartWriteBack(std::function<void()> finished)
{
    if (!m_db || m_readOnly || !m_writeBackDue || m_background)
        return false;
    HoldBackgroundWorkAcrossFork();
    m_background = std::make_unique<BackgroundWriteBack>();
    BackgroundWriteBack *job = m_background.get();
    try {
        job->thread = std::thread([this, job, finished = std::move(finished)] {
            {
                const std::lock_guard<std::mutex> working(BackgroundWork());
                WriteBackInBackground(*job);
            }
            if (finished)
                finished();
        });
    } catch (const std::system_error &) {
        // No thread to be had: the caller writes back on its own.
        m_background.reset();
        return false;
    }
    return true;
}

void CSqlDatabase::WriteBackInBackground(BackgroundWriteBack &job)
{
    // The connection is held throughout: what the write-back sees, writes
    // and counts cannot change beneath it.
    sqlite3_mutex *held = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(held);
    job.commits = m_commits;
    // An operation under a transaction guard may be between its statements.
    if (m_guards == 0)
        job.outcome = TakeLogIntoFile(job.error);
    sqlite3_mutex_leave(held);
}

CSqlDatabase::WriteBack CSqlDatabase::FinishWriteBack()
{
    if (!m_background)
        return WriteBack::Done;
    const std::unique_ptr<BackgroundWriteBack> job = std::move(m_background);
    job->thread.join();
    switch (job->outcome) {
    case WriteBack::Done:
        WrittenBack();
        // Only when no command committed after it.
        if (job->commits == m_commits)
            m_writeBackDue = false;
        break;
    case WriteBack::Failed:
        m_writeBackError = job->error;
        break;
    case WriteBack::Busy:
        break;
    }
    return job->outcome;
}

int CSqlDatabase::LogWritten(void *database, sqlite3 *, const char *, int pages)
{
    auto *self = static_cast<CSqlDatabase *>(database);
    if (self->m_writingMark)
        return SQLITE_OK;
    ++self->m_commits;
    self->m_lastCommitSerial = t_commandDepth > 0 ? t_commandSerial : 0;
    if (self->m_markDue && !self->m_readOnly)
        self->WriteLogMark();
    self->m_writeBackDue = true;
    // The outermost guard's own commit ends a bulk write.
    const bool bulkEnd = self->m_guards > 0 && self->m_commitAllowed;
    // First, so that what the end of a command or bulk write arranges holds.
    if (self->m_committed)
        self->m_committed();
    if (pages >= LARGE_LOG_PAGES) {
        self->WriteBackQuietly();
    } else if (t_commandDepth > 0) {
        // The command's end writes back what all its commits wrote.
        if (!t_writtenInCommand.contains(self))
            t_writtenInCommand.append(self);
    } else if (bulkEnd) {
        // Work the program does on its own (a retrieval it runs after a
        // dialog has closed) ends like a command.
        self->CommandFinished();
    }
    // The commit has taken place whatever the write-back did.
    return SQLITE_OK;
}

void CSqlDatabase::CommandFinished()
{
    if (!m_db || !m_writeBackDue)
        return;
    if (m_commandEnded)
        m_commandEnded();
    else
        WriteBackQuietly();
}

CCommandScope::CCommandScope()
{
    if (t_commandDepth++ == 0)
        ++t_commandSerial;
}

CCommandScope::~CCommandScope()
{
    if (--t_commandDepth > 0)
        return;
    // A database closed meanwhile has left the list (CloseConnection).
    const QList<CSqlDatabase *> written = std::exchange(t_writtenInCommand, {});
    for (CSqlDatabase *db : written)
        db->CommandFinished();
    // A write the command's own steps did not tell of is told now, once;
    // the observer may close a database of the list (CloseConnection).
    while (!t_refusedInCommand.isEmpty())
        t_refusedInCommand.takeFirst()->RefusalEnded();
    for (CommandFollower &after : std::exchange(t_afterCommand, {}))
        CCommandScope::AfterCommand(after.context, std::move(after.then));
}

bool CCommandScope::UnderWay()
{
    return t_commandDepth > 0;
}

quint64 CCommandScope::Serial()
{
    return t_commandSerial;
}

void CCommandScope::AfterCommand(QObject *context, std::function<void()> then)
{
    if (t_commandDepth > 0)
        t_afterCommand.append({context, std::move(then)});
    else if (context)
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

bool CSqlDatabase::FileAloneIsSound() const
{
    // Read as an unchanging file, the database is taken without its log and
    // without any lock: nothing beside it is opened or made.
    QUrl url = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    sqlite3 *db = nullptr;
    const bool sound = sqlite3_open_v2(url.toEncoded().constData(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                       nullptr) == SQLITE_OK &&
                       PassesQuickCheck(db);
    sqlite3_close_v2(db);
    return sound;
}

void CSqlDatabase::Abandon()
{
    FinishWriteBack();
    if (!m_db || !m_logAtOpen) {
        // Without a log of its own before, the file has nothing to receive:
        // the close only removes the empty log the open made.
        const CSqlError error = m_error;
        Close();
        m_error = error;
        return;
    }
    // Whether the log is what made the file unreadable: the file and the
    // log together do not pass a check the file alone passes.
    if (!m_logNotOfFile && QFileInfo(LogPathOf(m_path)).size() > 0)
        m_logNotOfFile = !PassesQuickCheck(m_db) && FileAloneIsSound();
    const QString path = m_path;
    const QString log = QDir::toNativeSeparators(LogPathOf(m_path));
    const CSqlError error = m_error;
    CloseConnection(false);
    if (!m_fileCopy.isEmpty())
        PutBackRecoveryCopies(path);
    if (m_logNotOfFile)
        m_error.Set(SQLITE_CORRUPT,
                    QStringLiteral("The log file %1 beside the file does not belong to it or is "
                                   "damaged. The file and the log file were left as they were.")
                        .arg(log));
    else
        m_error = error;
}

bool CSqlDatabase::WriteBackLog()
{
    // The library writes its log back into the file as the connection
    // closes, too, but says nothing when that fails (a full disk): here the
    // failure is seen, and the log stays beside the file with what it holds.
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    // One row: whether the write-back was blocked, then the pages of the log
    // and those written back (-1 for a file without a log).
    const bool blocked = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0;
    const bool partial = rc == SQLITE_ROW && sqlite3_column_int(stmt, 1) != sqlite3_column_int(stmt, 2);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return Fail(rc);
    if (blocked || partial)
        return Fail(SQLITE_BUSY, QStringLiteral("The log could not be written back into the file."));
    return true;
}

bool CSqlDatabase::Close()
{
    return CloseConnection(true);
}

bool CSqlDatabase::CloseConnection(bool writeBack)
{
    FinishWriteBack();
    for (sqlite3_stmt *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
    bool ok = true;
    if (m_db) {
        // A transaction still open is not kept (closing would roll it back
        // as well); what was committed before it is written back.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!writeBack)
            // The library's own write-back as the connection closes, and the
            // removal of the log after it, stay off as well.
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        else if (!m_readOnly)
            ok = WriteBackLog();
        const int rc = sqlite3_close_v2(m_db);
        if (rc != SQLITE_OK)
            ok = Fail(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        m_db = nullptr;
    }
    // Only after the connection has written back and removed its log.
    if (!UnlockDatabaseFile(m_lockFd) && ok)
        ok = Fail(SQLITE_IOERR_CLOSE, QString::fromLocal8Bit(strerror(errno)));
    ReleaseLockedFile(this);
    t_writtenInCommand.removeAll(this);
    t_refusedInCommand.removeAll(this);
    m_refusal.Clear();
    m_refusedForRoom = false;
    m_refusalToldInCommand = false;
    m_path.clear();
    m_readOnly = false;
    m_logAtOpen = false;
    m_markDue = false;
    m_writeBackDue = false;
    m_writeBacksDone = 0;
    return ok;
}

bool CSqlDatabase::Execute(const QString &sql)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
    m_error.Clear();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(rc);
}

bool CSqlDatabase::Execute(const QString &sql, const QList<CSqlValue> &params)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
    m_error.Clear();
    sqlite3_stmt *stmt = CachedStatement(sql);
    if (!stmt)
        return false;
    for (int i = 0; i < params.size(); ++i) {
        if (!BindSqlValue(stmt, i + 1, params[i]))
            return Fail(sqlite3_errcode(m_db));
    }
    int rc;
    do {
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail(rc);
}

CSqlValue CSqlDatabase::QueryValue(const QString &sql, const QList<CSqlValue> &params)
{
    if (!m_db) {
        Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
        return CSqlValue();
    }
    m_error.Clear();
    sqlite3_stmt *stmt = CachedStatement(sql);
    if (!stmt)
        return CSqlValue();
    for (int i = 0; i < params.size(); ++i) {
        if (!BindSqlValue(stmt, i + 1, params[i])) {
            Fail(sqlite3_errcode(m_db));
            return CSqlValue();
        }
    }
    CSqlValue value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_count(stmt) > 0)
        value = ReadSqlValue(stmt, 0);
    else if (rc != SQLITE_DONE)
        Fail(rc);
    sqlite3_reset(stmt);
    return value;
}

bool CSqlDatabase::CompactInto(const QString &targetPath)
{
    if (!m_db)
        return Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
    const QFileInfo target(targetPath);
    if (target.isSymLink() || (target.exists() && (!target.isFile() || target.size() > 0)))
        return Fail(SQLITE_CANTOPEN, QStringLiteral("The target file exists already."));
    return Execute(QStringLiteral("VACUUM INTO ?1"),
                   {CSqlValue::FromText(QFileInfo(targetPath).absoluteFilePath())});
}

sqlite3_stmt *CSqlDatabase::CachedStatement(const QString &sql)
{
    if (!m_db) {
        Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
        return nullptr;
    }
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd()) {
        sqlite3_reset(it.value());
        sqlite3_clear_bindings(it.value());
        return it.value();
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare16_v3(m_db, sql.utf16(), int(sql.size() * 2),
                                        SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        Fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
        return nullptr;
    }
    m_cache.insert(sql, stmt);
    return stmt;
}

bool CSqlDatabase::InTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 CSqlDatabase::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int CSqlDatabase::ChangedRows() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

QString CSqlDatabase::QuoteName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QChar(0)))
        return QString();
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString CSqlDatabase::QuoteText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
