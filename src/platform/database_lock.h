#pragma once

#include <QString>

// The lock that keeps a database file to one engine. SQLite marks its readers
// and writers with record locks on a range of bytes it keeps free for that;
// a write lock on the whole range refuses every other SQLite reader and
// writer, in this process and in any other. The lock is taken as an
// open-file-description lock on a descriptor of its own: it belongs to that
// descriptor, not to the process, so no other descriptor of the file that is
// opened and closed here (by Qt, a library or a command) can drop it, and a
// second descriptor of this process is refused like another program.

enum class DatabaseLock {
    Held,        // taken; the descriptor holds it
    InUse,       // another holder has it
    Unsupported, // the file system knows no such locks
    Failed,      // the file could not be opened (errno tells why)
};

// Opens the file for reading and writing (with `create`, a new file that must
// not exist yet) and takes the lock. On Held, `fd` is the descriptor that
// holds it; otherwise `fd` is -1 and nothing stays open.
DatabaseLock LockDatabaseFile(const QString &path, bool create, int &fd);
// Closes the descriptor, which ends the lock; `fd` becomes -1. False (errno
// tells why) when the close reported an error.
bool UnlockDatabaseFile(int &fd);

// Marks a file this process is writing as in use, with the same lock on a
// descriptor open for writing: IsDatabaseFileWriteLocked then tells it from
// one a killed writer left behind. False when the lock cannot be taken.
bool MarkFileInUse(int fd);

// Whether an engine holds the database file: one of another copy of the
// program, or of this one. Readers do not count.
bool IsDatabaseFileWriteLocked(const QString &path);

// The name of a file system layer for SQLite that passes everything to the
// default layer of the moment except SQLite's own file locks, which it leaves
// out: a database held by the lock above opens through it. Without shared
// memory, such a database keeps its log index in memory (exclusive locking
// mode) and makes no -shm file.
const char *LockFreeVfsName();
// The system's error of the last write, truncation or sync of a database
// file of that layer that failed on this thread, taken once; 0 when none
// failed since. The library keeps the system's error of a failed statement
// but not that of a failed commit.
int TakeFailedWriteErrno();
