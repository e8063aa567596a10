#pragma once

#include <QByteArray>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

// Reads RTF as word processors write it into a QTextDocument, keeping the
// character position model of rich_text_positions.h: paragraph end, picture,
// line break and tab are one character each, a field shows its result only, a
// table row becomes one paragraph with one tab between its cells.
//
// Untrusted input is bounded: group nesting, \bin lengths and picture data have
// limits, and a broken or truncated file gives the text read up to the fault.
// Input that does not start with "{\rtf" is taken as plain 8-bit text in the
// system ANSI code page, so nothing handed in is lost.
//
// Pictures keep their original bytes as an image resource of the document
// (png, jpeg, bmp from a DIB; wmf/emf cannot be drawn here and stand as a
// placeholder of their stated size whose bytes are still written back).
class CRtfReader
{
public:
    static constexpr int MAX_GROUP_DEPTH = 512;
    static constexpr qsizetype MAX_PICTURE_BYTES = 64 * 1024 * 1024;
    static constexpr qsizetype MAX_FIELD_INSTRUCTION = 4096;
    // Lists: the document updates every item of a list when one joins it,
    // and making a list counts as 4,000 updates (it costs memory of its own).
    // Past this many in one read, further paragraphs keep their text and
    // indents but join no list (about 6,000 items in one list, or up to
    // 5,000 short lists).
    static constexpr qint64 MAX_LIST_WORK = 20'000'000;
    // The largest width or height a picture is shown at, in pixels.
    static constexpr int MAX_PICTURE_PIXELS = 20000;

    // Replaces the whole content of the document. A final paragraph mark in the
    // RTF is the document's own last mark and adds no empty paragraph.
    static void ReadDocument(const QByteArray &rtf, QTextDocument *document);

    // Inserts at the cursor, replacing its selection; the cursor ends after the
    // inserted text. Returns the number of characters inserted. A final
    // paragraph mark closes the RTF and adds no paragraph (a stored passage
    // is written with one).
    static int Insert(const QByteArray &rtf, QTextCursor &cursor);
    // As Insert, for what the user pastes or drops: every paragraph mark the
    // RTF carries, its last one too, ends a paragraph in the text.
    static int Paste(const QByteArray &rtf, QTextCursor &cursor);
};

// Picture resources: the name of a picture's image resource ends in its kind.
namespace RtfPicture
{
QString KindOfName(const QString &resourceName); // "png", "jpeg", "bmp", "wmf", "emf", or ""
}

// Format properties of this system's own that the reader sets and the writer
// writes back.
namespace RtfFormat
{
// Character format: hidden text (\v). Its characters count like visible ones;
// it is shown with a dotted underline, which is no underline of its own.
constexpr int HIDDEN = QTextFormat::UserProperty + 0x5201;
// List format: the level (0..8) and the list override number (\ls, 0 for
// the older \pn numbering) a list came from; lists of one number at several
// levels are written back as one list.
constexpr int LIST_LEVEL = QTextFormat::UserProperty + 0x5202;
constexpr int LIST_ID = QTextFormat::UserProperty + 0x5203;
// List format: the first number of a numbered list (\levelstartat, \pnstart).
constexpr int LIST_START = QTextFormat::UserProperty + 0x5204;

inline bool IsHidden(const QTextCharFormat &format)
{
    return format.boolProperty(HIDDEN);
}
}
