#pragma once

#include "platform/sql_error.h"
#include "platform/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
struct sqlite3;
struct sqlite3_stmt;

enum class SqlOpenMode {
    // Read and write; the file lock is held from the open until Close, so a
    // second opener (another process or another engine here) is refused.
    // The lock is an open-file-description lock on a descriptor of the
    // database's own (see database_lock.h): no other descriptor of the file
    // that this process opens and closes can drop it.
    Exclusive,
    // Read only and shared, for files other programs may read at the same time
    // (the UI string database).
    ReadOnlyShared,
};

// The library's settings for the whole process. They take effect only
// before the library's first use: the program and the tests call this as
// they start, and a database's open does too (for programs that start
// otherwise); afterwards it does nothing.
void ConfigureSqlLibrary();

// One SQLite database file. Every operation reports failure as a value; the
// last failure is kept in LastError().
class CSqlDatabase
{
public:
    CSqlDatabase();
    ~CSqlDatabase();
    CSqlDatabase(const CSqlDatabase &) = delete;
    CSqlDatabase &operator=(const CSqlDatabase &) = delete;

    // Creates a new, empty database file and opens it exclusively. Refuses a
    // path where a file exists already: an existing file is never replaced.
    // A `temporary` file is marked as the program's own temporary file
    // (MarkTemporaryFile) as it is made, before anything is written to it.
    bool Create(const QString &path, bool temporary = false);

    // Opens an existing file. `validate` runs after the file was found to be a
    // readable database and before anything is written to it (the switch to
    // write-ahead journalling writes the header); a false result closes the
    // file untouched and fails the open.
    bool Open(const QString &path, SqlOpenMode mode,
              const std::function<bool(CSqlDatabase &)> &validate = {});

    // Writes the log back into the file and closes it. False, with the
    // reason in LastError(), when the write-back, the close or the release
    // of the lock failed: the file may then lack the last writes (the log
    // beside it still holds them). The database is closed either way.
    bool Close();
    // Closes the file after a failed open or load, leaving it and the files
    // beside it as they were: a log that lay beside the file when it was
    // opened is neither written into the file nor removed. Nothing may have
    // been written since the open. When that log is what made the file
    // unreadable (the file alone reads soundly, the two together do not),
    // LogNotOfFile() is true afterwards and LastError() says so.
    void Abandon();
    // Whether the last open or abandon found the log beside the file to be
    // not its own (left from another state of the file) or damaged.
    bool LogNotOfFile() const { return m_logNotOfFile; }

    // A log with pages in it beside the file at an exclusive open was left
    // by an earlier session that did not end normally; the open takes it
    // into the file. Before that:
    // - The mark of the session that wrote the log (see WriteLogMark) is
    //   compared with the file's own: a log written on another state of the
    //   file is refused untouched (LogNotOfFile).
    // - `validate` runs on the file as the log makes it (RecoversLog() is
    //   true then), and may refuse it.
    // - Byte copies of the file and of the log are put beside them
    //   (RecoveryCopyPath); when they cannot be written the open fails with
    //   RecoveryCopiesFailed() true, and nothing was changed.
    // A later Abandon() puts both files back as the copies hold them.
    bool RecoversLog() const { return m_recovering; }
    bool RecoveryCopiesFailed() const { return m_copiesFailed; }
    // After an open that took a log in: where the untouched copies are.
    QString RecoveryFileCopy() const { return m_fileCopy; }
    QString RecoveryLogCopy() const { return m_logCopy; }
    // The names of the two copies beside a project file. The first recovery
    // takes number 1 (no number in the name); a later one, or one that finds
    // a file of such a name, takes the next number free for both: nothing
    // beside the file is ever replaced.
    static QString RecoveryCopyPath(const QString &path, int number = 1);
    static QString RecoveryLogCopyPath(const QString &path, int number = 1);
    // After copies that could not be written: the bytes they need (those of
    // the file and of its log). Whatever was written of them is gone again.
    qint64 RecoveryCopiesNeed() const { return m_copiesNeed; }
    // The log an open took in, as its own bytes tell it: the size of its last
    // run (frames of earlier runs behind it were in the file already), the
    // bytes up to the end of its last whole commit, and whether more of the
    // run followed that could not be read (damaged, or cut off). What follows
    // the readable part is not in the file; the copy of the log still holds it.
    qint64 RecoveredLogSize() const { return m_logSize; }
    qint64 RecoveredLogReadable() const { return m_logReadable; }
    bool RecoveredLogDamaged() const { return m_logDamaged; }
    // A free name to move the log beside the file to, so that the file opens
    // as it holds itself (nothing is made or moved).
    static QString LogSetAsidePath(const QString &path);

    // Writes the log back into the file now, so that the file alone holds
    // every committed write. Nothing is done while a transaction or a read
    // is under way (Busy: try again later). A failure is not an error of the
    // connection: it is kept in WriteBackError() until a write-back succeeds,
    // and the log keeps what it holds. The log file keeps its length (up to
    // a bound) for the writes that follow: cutting it to nothing would make
    // the next commit find room for it on the disk again.
    enum class WriteBack { Done, Busy, Failed };
    WriteBack WriteBackNow();
    // The same write-back on a thread of its own, so that the waits for the
    // disk (the syncs of the log and of the file) keep out of the window's
    // way; the next run of the log begins there too (its mark, see
    // WriteLogMark), so that the next command finds the log ready. The
    // connection is the same: a call the window makes meanwhile waits until
    // the write-back has left it. `finished` is called on that thread at its
    // end; the caller then takes the outcome with FinishWriteBack() on its
    // own. False when none was started (nothing is due, the file is read
    // only, or one is still under way).
    bool StartWriteBack(std::function<void()> finished);
    bool WriteBackUnderWay() const { return m_background != nullptr; }
    // Waits for the write-back under way to end and takes its outcome as
    // WriteBackNow() would have given it; Done when none was under way.
    WriteBack FinishWriteBack();
    const CSqlError &WriteBackError() const { return m_writeBackError; }
    // Whether a commit wrote to the log since the last write-back that took
    // all of it into the file.
    bool WriteBackDue() const { return m_writeBackDue; }
    // Write-backs that took the whole log into the file since the open.
    int WriteBacksDone() const { return m_writeBacksDone; }
    // Called after every commit that wrote to the log (not from a commit
    // that wrote nothing). A log grown large is written back into the file
    // right there. The observer may arrange the rest.
    void SetCommitObserver(std::function<void()> observer) { m_committed = std::move(observer); }
    // Called when the outermost command scope ends after a commit of the
    // command wrote to this log, and at the end of a bulk write (the commit
    // of an outermost transaction guard) while no command is under way (see
    // CCommandScope): the write-back is due now. Without an observer the
    // log is written back right there.
    void SetCommandObserver(std::function<void()> observer)
    {
        m_commandEnded = std::move(observer);
    }
    // Switches the open file to a rollback journal. Files that are read shared
    // (read only, by several programs) should be left this way: a write-ahead
    // file needs a writable folder for its shared-memory index even to be read.
    bool UseRollbackJournal();
    bool IsOpen() const { return m_db != nullptr; }
    bool IsReadOnly() const { return m_readOnly; }
    QString GetPath() const { return m_path; }

    // Runs one or more statements; the first failing statement stops the run
    // and makes the result false (there is no "ignore errors" mode).
    bool Execute(const QString &sql);
    // Runs one statement with bound parameters (?1, ?2, ... or ?).
    bool Execute(const QString &sql, const QList<CSqlValue> &params);
    // Runs a statement and gives the first column of its first row (null when
    // there is no row or the statement fails).
    CSqlValue QueryValue(const QString &sql, const QList<CSqlValue> &params = {});

    // Writes a compacted copy of the open database to a new file, or into an
    // empty one made for it (a marked temporary file); a file with anything
    // in it is never replaced.
    bool CompactInto(const QString &targetPath);

    // A prepared statement kept for the life of the connection: reset and with
    // cleared bindings on every call. Null when it does not prepare.
    sqlite3_stmt *CachedStatement(const QString &sql);

    bool InTransaction() const;

    // Transaction guards (CSqlTransaction) announce themselves here. While a
    // guard is open, the only commit the file takes is the one its outermost
    // guard asks for: SQLite rolls a transaction back by itself on some
    // errors (a full disk, an I/O error), and every later write of the
    // operation would otherwise be committed on its own, leaving half of the
    // operation in the file. Such writes fail instead.
    void EnterGuard()
    {
        if (m_guards++ == 0)
            m_lossCause.Clear();
    }
    void LeaveGuard() { --m_guards; }
    int OpenGuards() const { return m_guards; }
    // Why the library rolled back the transaction of the open guards by
    // itself (a full disk, an I/O error): the first failure that found it
    // gone. Empty while it is there.
    const CSqlError &TransactionLossCause() const { return m_lossCause; }
    // Lets the next commit through (the outermost guard's own release, or
    // the end of a rollback).
    void AllowCommit(bool allow) { m_commitAllowed = allow; }
    bool CommitAllowed() const { return m_commitAllowed; }
    qint64 LastInsertRowId() const;
    int ChangedRows() const;

    const CSqlError &LastError() const { return m_error; }
    void ClearError() { m_error.Clear(); }
    // The first failure since ClearFirstError(), kept while later calls
    // succeed or fail for other reasons: a run of work can tell afterwards
    // whether anything in it failed, and why.
    const CSqlError &FirstError() const { return m_firstError; }
    void ClearFirstError() { m_firstError.Clear(); }
    // Records the connection's current error (after a failed sqlite3 call).
    bool Fail(int code);
    // The text of a failure of the library: the system's reason for a write
    // refused for want of room or by a read-only file system, else the
    // library's message.
    QString EngineMessage(int code) const;
    bool Fail(int code, const QString &message);
    // Records a failure kept from before (all it says, its place included).
    bool Fail(const CSqlError &error);
    // The failure a piece of work ended with, put back as the last error
    // after the statements of its clean-up, without being noted again as a
    // refusal to tell.
    void KeepError(const CSqlError &error) { m_error = error; }

    // A write the file refused (a full disk, an I/O error, a file that became
    // read-only), whatever operation made it: the first one since the user
    // was last told, kept until RefusalTold(). Once the command that made it
    // has ended (or, for one made outside any command, when the program is
    // next idle), the refusal observer is called while it is still untold.
    const CSqlError &Refusal() const { return m_refusal; }
    // Whether it was the disk that refused: it had no room (full, a quota, a
    // file-size limit). Only then may the user be told the disk may be full.
    bool RefusedForRoom() const { return m_refusedForRoom; }
    // The refusal was told (and memory put back): later refusals of the same
    // command are the same story and are not kept again.
    void RefusalTold();
    // Whether a refusal was told within the command under way: a later
    // refused write of the same command is the same story.
    bool RefusalToldInCommand() const { return m_refusalToldInCommand; }
    // Whether the user was told of a refused write since the last commit that
    // wrote to the log, or within the command that made the commits since: a
    // write-back the disk refuses now is the same story (the log holds
    // nothing the refused step made, at most what the same command wrote
    // after it, such as the trees' order stored at its end).
    bool RefusalToldSinceLastCommit() const
    {
        return m_refusalToldAt == m_commits ||
               (m_refusalToldInSerial != 0 && m_refusalToldInSerial == m_lastCommitSerial);
    }
    void SetRefusalObserver(std::function<void()> observer) { m_refusalObserver = std::move(observer); }
    // Whether `code` (a result of the library) means a write was refused.
    static bool IsWriteRefusal(int code);
    // Whether a failure is the disk's refusal for want of room (full, a
    // quota, a file-size limit), as EngineMessage tells it.
    static bool IsRefusalForRoom(const CSqlError &error);

    sqlite3 *Handle() const { return m_db; }

    // Quotes a table, column or index name as [name]. A name containing "]"
    // cannot be quoted that way and gives an empty text: callers refuse it.
    static QString QuoteName(const QString &name);
    // Quotes a text as an SQL literal with every single quote doubled.
    static QString QuoteText(const QString &text);

private:
    bool OpenHandle(const QString &path, int flags);
    // Close() with the write-back, or (false) leaving the file and its log alone.
    bool CloseConnection(bool writeBack);
    // Takes the file lock of an exclusive open (creating the file when asked);
    // false, with the error set, when another holder has it.
    bool LockFile(const QString &path, bool create);
    bool Pragma(const char *sql);
    // What the last open or creation found out about the file and its log
    // goes before the next one.
    void ForgetLastOpen();
    // Writes the log back into the file; false when any of it stays in the log.
    bool WriteBackLog();
    // A write-back whose failure is kept apart (see WriteBackNow).
    WriteBack WriteBackQuietly();
    // The library's write-back of the whole log, on whichever thread holds
    // the connection; a failure's reason goes into `error`. One that took
    // all of the log starts its next run (StartNextRun).
    WriteBack TakeLogIntoFile(CSqlError &error);
    // Called by the library after a commit that wrote `pages` log pages.
    static int LogWritten(void *database, sqlite3 *db, const char *name, int pages);
    // The outermost command scope ended with a write-back of this log due.
    void CommandFinished();
    // Keeps a refused write (see Refusal) and arranges for it to be told.
    void NoteRefusal(const CSqlError &error);
    // The command that made a refusal ended, or the program is idle again.
    void RefusalEnded();
    friend class CCommandScope;
    // Whether the file alone (without the log beside it) reads as a sound database.
    bool FileAloneIsSound() const;
    // Whether the log beside the file was written by a session that began
    // on another state of the file (their marks disagree).
    bool LogMarkDisagrees();
    // Writes the mark of a new run of the log (see sql_database.cpp).
    void WriteLogMark();
    // What the thread of StartWriteBack does; its outcome goes into `job`.
    struct BackgroundWriteBack;
    void WriteBackInBackground(BackgroundWriteBack &job);
    // After a write-back that took the whole log into the file: the mark of
    // the log's next run, and what the connection's own thread notes.
    void StartNextRun();
    void WrittenBack();
    // The byte copies of the file and its log before a recovery.
    bool KeepRecoveryCopies();
    static QString RecoveryCopySuffix(int number);
    // After a refused recovery: the file and its log as the copies hold them.
    void PutBackRecoveryCopies(const QString &path);

    sqlite3 *m_db = nullptr;
    int m_lockFd = -1; // the descriptor that holds the file lock, or -1
    QString m_path;
    bool m_readOnly = false;
    CSqlError m_error;
    CSqlError m_firstError;
    CSqlError m_lossCause;
    QHash<QString, sqlite3_stmt *> m_cache;
    // Read by the library's commit hook, also on the write-back's thread.
    std::atomic<int> m_guards = 0;
    std::atomic<bool> m_commitAllowed = false;
    bool m_logAtOpen = false; // a log lay beside the file when it was opened
    bool m_logNotOfFile = false;
    bool m_recovering = false;   // the open takes in a log of an earlier session
    bool m_copiesFailed = false;
    QString m_fileCopy, m_logCopy;
    qint64 m_copiesNeed = 0;
    qint64 m_logSize = 0;
    qint64 m_logReadable = 0;
    bool m_logDamaged = false;
    // The next commit starts a new run of the log. Like m_writingMark and
    // m_commits it is used by both threads, each while it holds the
    // connection.
    std::atomic<bool> m_markDue = false;
    bool m_writingMark = false;
    quint64 m_commits = 0; // commits that wrote to the log since the open
    CSqlError m_writeBackError;
    bool m_writeBackDue = false;
    int m_writeBacksDone = 0;
    std::unique_ptr<BackgroundWriteBack> m_background;
    std::function<void()> m_committed;
    std::function<void()> m_commandEnded;
    CSqlError m_refusal;
    bool m_refusedForRoom = false;
    bool m_refusalToldInCommand = false;
    bool m_refusalQueued = false;
    quint64 m_refusalToldAt = ~quint64(0); // the commits the log held when a refusal was last told
    quint64 m_refusalToldInSerial = 0;     // the command it was told in (0: outside any)
    quint64 m_lastCommitSerial = 0;        // the command of the last commit (0: outside any)
    std::function<void()> m_refusalObserver;
    // Lets a call queued for later find out whether the database still exists.
    std::shared_ptr<CSqlDatabase *> m_alive;
};

// One user command: a menu item, a key or a button of a window from the
// moment it is dispatched until its handler has returned. Commits inside it
// (every transaction of a loop of single deletions, a retrieval after them)
// only mark the write-back of their log due; the log of each database the
// command wrote to is written back once, as the outermost scope ends.
// Scopes nest, and they belong to the thread that made them.
class CCommandScope
{
public:
    CCommandScope();
    ~CCommandScope();
    CCommandScope(const CCommandScope &) = delete;
    CCommandScope &operator=(const CCommandScope &) = delete;

    // Whether a command scope is open on this thread.
    static bool UnderWay();
    // The number of the command under way on this thread (each outermost
    // scope takes the next), so that a word is said once per command.
    static quint64 Serial();

    // Queues `then` for the event loop once the outermost scope has ended
    // (at once when none is open), never from inside the code that held the
    // scope; it is dropped when `context` goes first.
    static void AfterCommand(QObject *context, std::function<void()> then);
};

// Binds a value to a parameter of a prepared statement (1-based); false when
// SQLite refuses it.
bool BindSqlValue(sqlite3_stmt *stmt, int index, const CSqlValue &value);
// Reads one column of the current row of a prepared statement.
CSqlValue ReadSqlValue(sqlite3_stmt *stmt, int column);
