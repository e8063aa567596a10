#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>

// Tab-separated tables that users bring from spreadsheets: the bytes of the
// file, its lines, its cells and the roles of its header cells.
namespace TableText
{
// Larger files are refused before anything is decoded.
constexpr qsizetype MAX_TABLE_BYTES = qsizetype(256) * 1024 * 1024;

enum class Encoding { Utf16LE, Utf16BE, Utf8, CodePage };

// Decodes the bytes of a table file: FF FE as UTF-16LE, FE FF as UTF-16BE,
// EF BB BF or valid UTF-8 as UTF-8, anything else in the 8-bit code page.
// False with a reason when the bytes cannot be text (odd UTF-16 length, lone
// surrogates, invalid UTF-8 after its mark, NUL characters, too large).
bool Decode(const QByteArray &bytes, int codePage, QString &text, QString &error,
            Encoding *encoding = nullptr);

// Splits at line ends: "\r\n", and a lone "\n" as well. A lone "\r" stays in
// its line. A final empty line after the last line end is not a line.
QStringList SplitLines(const QString &text);

// Splits a line at tabs and trims every cell; at most `maxCells` cells when it
// is not negative (cells beyond are dropped).
QStringList SplitCells(const QString &line, int maxCells = -1);

// The separator of a table's cells as its header line shows it: a tab when
// the line holds one, else a semicolon, else a comma (outside quotes), else a
// tab. Spreadsheets write semicolons where the comma is the decimal mark.
QChar DetectSeparator(const QString &headerLine);
// Splits a line at the separator and trims every cell. Tabs split as above;
// with another separator a cell may be quoted ("a;b", "say ""hi""").
QStringList SplitCells(const QString &line, int maxCells, QChar separator);

// Longer lines are refused while the file is read.
constexpr qsizetype MAX_LINE_BYTES = qsizetype(8) * 1024 * 1024;

// Looks at the bytes of a table file as they are read and turns them down as
// soon as one line has grown past the bound, so that a file of one endless
// line is never read whole. A file with the UTF-16 mark is read in code units.
class LineBound
{
public:
    explicit LineBound(qsizetype maxLineBytes = MAX_LINE_BYTES) : m_max(maxLineBytes) {}
    // False once a line is longer than the bound.
    bool Feed(QByteArrayView chunk);
    bool Exceeded() const { return m_exceeded; }
    // The 1-based number of the line read last (the one too long, once exceeded).
    qsizetype Line() const { return m_line; }
    qsizetype MaxLineBytes() const { return m_max; }

private:
    enum class Unit { Unknown, Byte, Utf16LE, Utf16BE };
    bool Scan(QByteArrayView data);
    bool Grow(qsizetype bytes);

    qsizetype m_max;
    Unit m_unit = Unit::Unknown;
    QByteArray m_head;
    int m_pending = -1; // the first byte of a UTF-16 unit split between chunks
    qsizetype m_lineBytes = 0;
    qsizetype m_line = 1;
    bool m_exceeded = false;
};

// The group column: a header cell starting with "Textgr", the name column one
// starting with "Textname" that is not the group column; case is ignored and
// the later of two candidates counts. -1 when missing.
struct HeaderRoles {
    int groupColumn = -1;
    int nameColumn = -1;
    bool IsComplete() const { return groupColumn >= 0 && nameColumn >= 0; }
};
HeaderRoles FindHeaderRoles(const QStringList &header);
bool IsGroupHeader(const QString &cell);
bool IsNameHeader(const QString &cell);
} // namespace TableText

// Whether bytes are a whole RTF document: they start with "{\rtf", every
// group that opens closes, the nesting stays within the reader's bound and
// nothing but white space follows the last group. False with a reason.
bool CheckRtfComplete(const QByteArray &rtf, QString &error);

// What an import says of a file it leaves out for not being a whole RTF
// document; empty when the file is whole. A file that is no RTF at all is
// called so, not a damaged one.
QString RtfImportRefusal(const QByteArray &rtf, const QString &shownPath);
