#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

class QByteArray;
class QIODevice;

// Text files in UTF-16 start with the mark FF FE.
bool WriteUnicodeBom(QIODevice &file);
// True (and positioned after the mark) when the file starts with FF FE;
// otherwise the file is back at its start and the caller reads 8-bit text.
bool ReadUnicodeBom(QIODevice &file);

// How a read of a small file (settings, tips) ended.
enum class SmallFileRead {
    Ok,
    Missing,    // no such file
    NotRegular, // a folder, pipe, device or socket (after links): never read
    TooLarge,   // more than the bound
    Unreadable, // no permission or an input/output error
};
// Reads the whole file into `bytes` when it is a regular file (after links)
// of at most `maxBytes` bytes; otherwise `bytes` is left empty. Opening never
// waits on a pipe, and no more than the bound is ever read, even from a file
// that grows meanwhile.
SmallFileRead ReadSmallRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes);
// The same, with every chunk shown to `accept` as it is read: when it turns a
// chunk down, reading stops there and the file counts as too large.
SmallFileRead ReadSmallRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes,
                                   const std::function<bool(QByteArrayView)> &accept);

// Writes the bytes beside the file and puts them in its place only when all
// are written (see CReplacingFile): a failed write leaves an existing file as
// it was, no new one and no temporary file. The open project's files are
// refused. On failure `error`, when given, receives the reason.
bool WriteFileReplacing(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// The same with the bytes of another file, read in pieces: a source that
// cannot be read to its end fails the copy like a failed write.
bool CopyFileReplacing(const QString &source, const QString &path, QString *error = nullptr);
// The same copy to a new file: an existing file at the path (made before or
// meanwhile) is never replaced, and the copy then fails.
bool CopyFileNew(const QString &source, const QString &path, QString *error = nullptr);
// Whether two files hold the same bytes (false when either cannot be read).
bool FilesHaveSameBytes(const QString &first, const QString &second);
// Whether a write was refused for want of room: a full disk, a quota or a
// file-size limit (an errno value).
bool IsNoRoomErrno(int error);

bool DirectoryExists(const QString &path);
bool FileExists(const QString &path);

// Blanks and the characters \ / : * ? " < > | become underscores.
QString MakeSafeFileName(const QString &text);
// The name after the last separator, cut before its first ".".
QString FileTitleOfPath(const QString &path);
// ".." and the name after the last separator; unchanged when the only
// separator is the first character or there is none.
QString ShortenPathForDisplay(const QString &path);

// [before the first separator, after it], or ["", text] without one; the
// source text is emptied.
void SplitAtFirst(QString &text, QStringList &parts, const QString &separator);
// The pieces between separators: a leading separator is dropped; a separator
// at the very start of what remains ends the splitting, and the rest is kept
// as it stands. The source text is emptied.
void SplitString(QString &text, QStringList &parts, QChar separator);

// Copies the file into the folder when the folder exists; never overwrites.
bool CopyFileToFolder(const QString &file, const QString &folder);
// The path given while that file exists; else the file of that name in the
// folder when both exist; else the path given.
QString ResolveLinkedFile(const QString &file, const QString &folder);
// Texts of the refusals of OpenLinkedFile (string database).
enum LinkedFileString : int {
    STR_LINKED_FILE_MISSING = 29640,
    STR_LINKED_FILE_NOT_A_FILE = 29641,
    STR_LINKED_FILE_PROGRAM = 29642,
    STR_LINKED_FILE_NO_HANDLER = 29643,
};
// Whether a linked file may be handed to the desktop to open. The type is
// told by name and by contents (an execute bit says nothing on FAT, NTFS or
// network mounts, where every file has one): documents are opened; programs,
// libraries, scripts, desktop entries and installers never are.
enum class LinkedFileCheck {
    Document,
    Missing,
    NotAFile, // a folder, pipe or device
    Program,
};
LinkedFileCheck CheckLinkedFile(const QString &path);
// Opens the linked document (the copy in the folder when there is one, see
// ResolveLinkedFile) with the desktop's handler. False when it is refused or
// cannot be opened; `reason` then receives the text that tells the user why.
bool OpenLinkedFile(const QString &file, const QString &folder, QString *reason = nullptr);
