#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file beside its target and puts it in the target's place
// only when every byte is on the disk: the write, the flush to the device,
// the close and the rename are each checked, and any failure removes the
// temporary file and leaves an existing target as it was. The temporary
// file is ".NAME.XXXXXXXX.part" in the target's folder, so the rename never
// crosses a file system. A symbolic link as target is kept and the file it
// leads to is replaced.
//
// A project's files held by this or another copy of the program (under any
// name, see held_files.h) are never a target: Open() refuses them, and
// Commit() asks again before the rename. The temporary file is marked in
// use while it is written; Open() removes the ones of the same target that
// a killed writer left behind.
class CReplacingFile
{
public:
    explicit CReplacingFile(const QString &path);
    ~CReplacingFile(); // an uncommitted file is removed
    CReplacingFile(const CReplacingFile &) = delete;
    CReplacingFile &operator=(const CReplacingFile &) = delete;

    // Creates the temporary file; false with the reason in ErrorString().
    bool Open();
    // False once any write failed; later writes are not tried. Small writes
    // are gathered, so a failure may show only at a later call or at Commit().
    bool Write(const char *data, qint64 size);
    bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    // Puts the file in place; false, with no temporary file left and the
    // target untouched, when anything failed on the way.
    bool Commit();
    // Drops what was written (the target stays as it was).
    void Cancel();
    // A file already at the target (made by anyone meanwhile) is then never
    // replaced: Commit() fails and leaves it as it is.
    void SetKeepExisting(bool keep) { m_keepExisting = keep; }

    QString ErrorString() const { return m_error; }
    // The path of the temporary file while it exists (for tests and messages).
    QString TemporaryPath() const { return m_temporary; }

private:
    static constexpr qsizetype BUFFER_BYTES = qsizetype(64) << 10;

    bool WriteOut(); // what the buffer holds
    bool WriteAll(const char *data, qint64 size);
    bool Fail(const QString &reason);
    bool FailWithErrno();
    void Discard();
    bool PutInPlace(); // the rename of Commit(); errno tells why it failed

    QString m_target; // after a symbolic link
    QString m_temporary;
    QString m_error;
    QByteArray m_buffer;
    int m_fd = -1;
    bool m_failed = false;
    bool m_keepExisting = false;
};

// The text that tells why a held project file (IsHeldProjectFile) is
// neither read nor written: the open project's own, or in use by another
// program. `toRead`: the file was chosen to be read (another name for it
// would not help).
QString HeldFileRefusal(const QString &path, bool toRead = false);
// A free name ".NAME.XXXXXXXX.part" beside the path (nothing is made).
QString TemporaryPathBeside(const QString &path);

// Gives the file at `from` the name `to` unless a file of that name exists,
// which is never replaced, on any file system; false with errno telling why.
bool RenameWithoutReplacing(const QString &from, const QString &to);
// Makes a new file of such a name, open for reading and writing, marked in
// use and marked as this program's own; its descriptor (the caller closes
// and removes it), or -1 with errno telling why.
int CreateTemporaryBeside(const QString &path, QString &temporary);
// Marks a file of such a name that another library made (a database) as
// this program's own. False where the file system keeps no such mark: the
// file is then never removed as a left-over.
bool MarkTemporaryFile(const QString &path);
// Removes the temporary files beside the path that no writer holds any more
// (left by a writer that was killed), with their logs and journals. Only
// names of the form above that carry this program's mark are touched: a
// file of that form made by anyone else stays.
void RemoveStaleTemporaryFiles(const QString &path);

// Called once when the program starts: a write past the file-size limit then
// fails with EFBIG and is told like a full disk, instead of the limit's
// signal ending the program in the middle of the write.
void IgnoreFileSizeLimitSignal();
