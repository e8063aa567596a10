#pragma once

#include "platform/rich_text_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The widget-free parts of the memo window and the logbook.

// The character format for new text as kept under "TextFormat":
// "face, height in twips, bold 0/1, italic 0/2, underline 0/4, red, green, blue".
// The face is the text before the first comma, at most 31 characters.
constexpr int TEXT_FORMAT_FACE_MAX = 31;
QString DefaultTextFormatText();
// An empty value takes the default; numbers that do not parse count as 0 and
// an empty face becomes Arial, so a damaged value still gives a usable format.
RichCharFormat ParseTextFormat(const QString &text);
QString TextFormatText(const RichCharFormat &format);

// A memo's code list as stored: each id a 32-bit integer at the next four-byte
// boundary. Reading ignores a tail shorter than four bytes.
QByteArray PackCodewords(const QList<int> &ids);
QList<int> UnpackCodewords(const QByteArray &bytes);

// What the header of a printed or exported memo names.
struct MemoHeaderFields {
    QString title;
    QString ownerName;
    bool hasTextOwner = false; // the memo's TextID is set
    bool hasCodeOwner = false; // else its WordID
    QString author;
    QString date;
    QStringList codes;
};
// Plain text: title, owner, author, date, linked codes, a final empty line.
QString BuildHeaderText(const MemoHeaderFields &fields);

// Puts a new dated entry at the top of a logbook: a bold Verdana line with the
// date and time in red and the user name in blue, then two empty lines in
// regular black Verdana. Returns the position of the first empty line.
int InsertLogbookEntry(CRichTextDocument &log, const QString &dateTime, const QString &user);

// The extra backup folder as stored: trimmed, trailing slashes removed one by
// one (trimming again after each); a result shorter than three characters
// becomes empty.
QString NormalizeBackupFolder(const QString &text);

// RTF bytes that cannot be a rich text (damaged data): loading them would show
// an empty text that a save would then store over the original.
bool IsDamagedRtf(const QByteArray &rtf);

