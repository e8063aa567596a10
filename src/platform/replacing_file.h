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
// The open project's files (under any name, see held_files.h) are never a
// target: Open() refuses them, and Commit() asks again before the rename.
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

    QString m_target; // after a symbolic link
    QString m_temporary;
    QString m_error;
    QByteArray m_buffer;
    int m_fd = -1;
    bool m_failed = false;
};

// The text that tells why the open project's file is not written.
QString HeldFileRefusal(const QString &path);
// A free name ".NAME.XXXXXXXX.part" beside the path (nothing is made).
QString TemporaryPathBeside(const QString &path);
