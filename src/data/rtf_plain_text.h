#pragma once

#include <QByteArray>
#include <QString>

// The plain text of RTF without building a rich-text document: the same
// characters and positions CRichTextDocument::GetText gives after reading the
// RTF whole (paragraph ends "\r", line breaks "\v", no final paragraph mark).
// It covers the plain run of texts: paragraphs, line breaks, tabs, character
// formats, unicode and single-byte code page characters, and destinations
// whose content is never shown. On anything else (tables, lists, pictures,
// objects, fields, \bin, double-byte code pages, fonts of other character
// sets, characters that would end a paragraph, input that is no RTF) it
// returns false and the caller reads the RTF with the full reader.
bool RtfPlainTextLight(const QByteArray &rtf, QString &text);
