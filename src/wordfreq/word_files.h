#pragma once

#include <QString>

// Stop-list and dictionary files are text files of at most this size.
constexpr qint64 MAX_WORD_FILE_BYTES = 64LL * 1024 * 1024;

// How reading a stop-list or dictionary file ended.
enum class WordFileStatus {
    Ok,
    Unreadable, // missing, not a regular file, no permission
    TooLarge,   // over MAX_WORD_FILE_BYTES: refused
    Binary,     // holds NUL characters: not text, refused
};

// Reads a whole text file: after the mark FF FE as UTF-16LE (a cut last
// byte is dropped), otherwise as 8-bit text in the system code page. A file
// without line ends is read as far as it goes.
WordFileStatus ReadWordTextFile(const QString &path, QString &text);

// The user's message for a failed read, naming the file.
QString WordFileErrorText(WordFileStatus status, const QString &path);

// Writes FF FE and the text as UTF-16LE through a temporary file that then
// replaces the file, so a failed write leaves the old file as it was. On
// failure `error`, when given, receives the reason.
bool WriteWordTextFile(const QString &path, const QString &text, QString *error = nullptr);

// The user's message for a failed write: the file, the reason, and that the
// earlier file is unchanged when there is one.
QString WordFileWriteErrorText(const QString &path, const QString &reason);
