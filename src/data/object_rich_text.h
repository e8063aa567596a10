#pragma once

#include <QByteArray>
#include <QString>

// The rich-text steps of the object operations, done on an off-screen text
// document (the data layer has no widgets).

// Number of characters of the rich text in the program's position model; the
// final paragraph mark is not counted.
int RichTextLength(const QByteArray &rtf);

// The rich text of a plain text (paragraphs at line breaks).
QByteArray RichTextFromPlainText(const QString &text);

// The plain text of the first characters of a plain text, as excerpts are
// shown: line breaks become blanks, runs of blanks one blank, and a text
// longer than `maxLength` is cut back to its last whole word.
QString PlainTextExcerpt(const QString &text, int maxLength);

// The rich text read and written again in the program's own form, pictures
// included. False (and `out` untouched) when nothing could be read.
bool ResaveRichText(const QByteArray &rtf, QByteArray &out);
