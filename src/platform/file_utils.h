#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Text files in UTF-16 start with the mark FF FE.
bool WriteUnicodeBom(QIODevice &file);
// True (and positioned after the mark) when the file starts with FF FE;
// otherwise the file is back at its start and the caller reads 8-bit text.
bool ReadUnicodeBom(QIODevice &file);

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
// The file of that name in the folder when both exist, else the path given.
QString ResolveLinkedFile(const QString &file, const QString &folder);
// Opens the linked document with the desktop's handler; programs are never run.
bool OpenLinkedFile(const QString &file, const QString &folder);
