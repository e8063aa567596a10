/*
 * Turns the bytes of a table file into text, lines and cells, and checks whether RTF bytes form
 * one whole document. Decoded text is cut into lines, the header line shows the separator that the
 * cell splitter takes, and the header's cells give the column roles. LineBound works on the raw
 * bytes instead, chunk by chunk, and carries its state from one call to the next, so one object
 * serves one file from its first byte on. Refusals are worded through the numbered interface
 * strings.
 */
#include "platform/table_text.h"

#include "platform/codepage.h"
#include "platform/rtf_reader.h"
#include "platform/ui_strings.h"

#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace TableText
{
namespace
{
bool HasLoneSurrogate(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a valid pair, so a low surrogate the loop meets itself
            // has no partner.
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

bool DecodeUtf16(const QByteArray &bytes, bool bigEndian, QString &text, QString &error)
{
    if (bytes.size() % 2 != 0) {
        error = UiString(24010);
        return false;
    }
    text.resize(bytes.size() / 2);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Units are put together from single bytes, whatever the byte order of the machine: 41 00
        // read as little endian gives 0x0041.
        const unsigned char a = data[2 * i];
        const unsigned char b = data[2 * i + 1];
        text[i] = QChar(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    if (HasLoneSurrogate(text)) {
        error = UiString(24011);
        return false;
    }
    return true;
}

bool DecodeUtf8Strict(QByteArrayView bytes, QString &text)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool StartsWithCaseless(const QString &cell, QLatin1StringView prefix)
{
    return cell.size() >= prefix.size() &&
           QStringView(cell).left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}
} // namespace

bool Decode(const QByteArray &bytes, int codePage, QString &text, QString &error,
            Encoding *encoding)
{
    text.clear();
    error.clear();
    if (bytes.size() > MAX_TABLE_BYTES) {
        error = UiString(24014);
        return false;
    }
    Encoding used = Encoding::CodePage;
    bool ok = true;
    // Marks are tried first. A file with a UTF-8 mark that then fails is refused, whereas unmarked
    // bytes that fail as UTF-8 fall through to the code page.
    if (bytes.startsWith("\xFF\xFE")) {
        used = Encoding::Utf16LE;
        ok = DecodeUtf16(bytes.mid(2), false, text, error);
    } else if (bytes.startsWith("\xFE\xFF")) {
        used = Encoding::Utf16BE;
        ok = DecodeUtf16(bytes.mid(2), true, text, error);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        used = Encoding::Utf8;
        ok = DecodeUtf8Strict(QByteArrayView(bytes).sliced(3), text);
        if (!ok)
            error = UiString(24012);
    } else if (DecodeUtf8Strict(bytes, text)) {
        // Pure ASCII and an empty file end up here too, so they are reported as UTF-8 and the code
        // page plays no part.
        used = Encoding::Utf8;
    } else {
        text = DecodeCodePage(bytes, codePage);
    }
    // Tested on the decoded text, not the bytes, because plain letters in UTF-16 contain zero
    // bytes.
    if (ok && text.contains(QChar(0))) {
        error = UiString(24013);
        ok = false;
    }
    if (!ok)
        text.clear();
    // Set on a failed decode as well; only the refusal for size returns before this and leaves the
    // caller's variable as it was.
    if (encoding)
        *encoding = used;
    return ok;
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\n'))
            continue;
        qsizetype end = i;
        // The test against start keeps an empty line from looking back past its own beginning,
        // which at the start of the text would be index -1.
        if (end > start && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        lines.append(text.mid(start, end - start));
        start = i + 1;
    }
    // Takes a last line without a line end: "a\n\nb" gives "a", "" and "b", while "a\n" gives just
    // "a".
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList SplitCells(const QString &line, int maxCells)
{
    QStringList cells = line.split(QLatin1Char('\t'));
    if (maxCells >= 0 && cells.size() > maxCells)
        cells.resize(maxCells);
    for (QString &cell : cells)
        cell = cell.trimmed();
    return cells;
}

QChar DetectSeparator(const QString &headerLine)
{
    if (headerLine.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    bool quoted = false;
    bool comma = false;
    for (const QChar c : headerLine) {
        // A doubled quote flips the state twice and so leaves it unchanged. A comma is only
        // remembered, since a semicolon may still follow: a,b;c gives the semicolon, but "x;y",z
        // the comma.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char(';'))
            return c;
        else if (c == QLatin1Char(','))
            comma = true;
    }
    return comma ? QLatin1Char(',') : QLatin1Char('\t');
}

QStringList SplitCells(const QString &line, int maxCells, QChar separator)
{
    if (separator == QLatin1Char('\t'))
        return SplitCells(line, maxCells);
    QStringList cells;
    QString cell;
    bool quoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        // Inside quotes the separator is plain text and a doubled quote stands for one: "a;b";c
        // gives a;b and c. A quote left open takes in the rest of the line.
        if (quoted) {
            if (c != QLatin1Char('"'))
                cell += c;
            else if (i + 1 < n && line.at(i + 1) == QLatin1Char('"'))
                cell += line.at(++i);
            else
                quoted = false;
        } else if (c == separator) {
            cells.append(cell.trimmed());
            cell.clear();
            if (maxCells >= 0 && cells.size() >= maxCells)
                return cells;
        } else if (c == QLatin1Char('"') && cell.trimmed().isEmpty()) {
            // A quote opens a quoted cell only when nothing but blanks came before it, and those
            // are dropped. Later in a cell it is an ordinary character, as in 5" pipe.
            quoted = true;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell has no separator behind it; a line ending in one, such as "a;", therefore
    // yields a final empty cell.
    cells.append(cell.trimmed());
    if (maxCells >= 0 && cells.size() > maxCells)
        cells.resize(maxCells);
    return cells;
}

bool LineBound::Feed(QByteArrayView chunk)
{
    if (m_exceeded)
        return false;
    if (m_unit != Unit::Unknown)
        return Scan(chunk);
    // The first two bytes tell a UTF-16 file by its mark.
    m_head.append(chunk.data(), chunk.size());
    // A first chunk of one byte cannot show a mark yet, so it is held and counted together with
    // the next chunk.
    if (m_head.size() < 2)
        return true;
    m_unit = m_head.startsWith("\xFF\xFE")   ? Unit::Utf16LE
             : m_head.startsWith("\xFE\xFF") ? Unit::Utf16BE
                                             : Unit::Byte;
    const QByteArray head = std::exchange(m_head, QByteArray());
    return Scan(head);
}

// The length is added up across chunks, and a line of exactly m_max bytes still passes. Once
// exceeded, the flag stays set and Feed refuses everything after.
bool LineBound::Grow(qsizetype bytes)
{
    m_lineBytes += bytes;
    if (m_lineBytes > m_max)
        m_exceeded = true;
    return !m_exceeded;
}

bool LineBound::Scan(QByteArrayView data)
{
    const char *p = data.data();
    const qsizetype n = data.size();
    if (m_unit == Unit::Byte) {
        // In UTF-8 and the 8-bit code pages a line feed byte is always one.
        qsizetype at = 0;
        while (at < n) {
            const void *found = std::memchr(p + at, '\n', size_t(n - at));
            if (!found)
                return Grow(n - at);
            const qsizetype end = static_cast<const char *>(found) - p;
            // Grow comes before the line number moves on, so that Line() still names the line that
            // was too long.
            if (!Grow(end - at))
                return false;
            ++m_line;
            m_lineBytes = 0;
            at = end + 1;
        }
        return true;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const int byte = static_cast<unsigned char>(p[i]);
        // A chunk may end in the middle of a unit; its first byte then waits in m_pending for the
        // next call.
        if (m_pending < 0) {
            m_pending = byte;
            continue;
        }
        // Whole units are compared because a 0A byte alone proves nothing here: in little endian
        // 0A 00 is a line feed, but 41 0A is the character U+0A41.
        const int unit = m_unit == Unit::Utf16LE ? (byte << 8 | m_pending) : (m_pending << 8 | byte);
        m_pending = -1;
        if (unit == '\n') {
            ++m_line;
            m_lineBytes = 0;
        } else if (!Grow(2)) {
            return false;
        }
    }
    return true;
}

bool IsGroupHeader(const QString &cell)
{
    return StartsWithCaseless(cell, QLatin1StringView("Textgr"));
}

bool IsNameHeader(const QString &cell)
{
    return StartsWithCaseless(cell, QLatin1StringView("Textname"));
}

HeaderRoles FindHeaderRoles(const QStringList &header)
{
    HeaderRoles roles;
    for (int i = 0; i < header.size(); ++i) {
        // The two prefixes differ at their fifth letter, so no cell matches both.
        if (IsGroupHeader(header.at(i)))
            roles.groupColumn = i;
        else if (IsNameHeader(header.at(i)))
            roles.nameColumn = i;
    }
    return roles;
}
} // namespace TableText

QString RtfImportRefusal(const QByteArray &rtf, const QString &shownPath)
{
    QString reason;
    if (CheckRtfComplete(rtf, reason))
        return QString();
    if (!rtf.startsWith("{\\rtf"))
        return UiFormat(UiString(24023), {shownPath});
    return UiFormat(UiString(24001), {shownPath, reason});
}

// Follows the group depth through the bytes without interpreting the control words, except \bin,
// whose raw data may contain braces that must not be counted.
bool CheckRtfComplete(const QByteArray &rtf, QString &error)
{
    if (!rtf.startsWith("{\\rtf")) {
        error = UiString(24015);
        return false;
    }
    int depth = 0;
    const qsizetype n = rtf.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char c = rtf.at(i);
        if (c == '\\') {
            // Escaped braces and backslashes are text; \binN skips N raw bytes.
            if (i + 1 < n && (rtf.at(i + 1) == '{' || rtf.at(i + 1) == '}' || rtf.at(i + 1) == '\\')) {
                ++i;
                continue;
            }
            if (rtf.mid(i + 1, 3) == "bin") {
                qsizetype j = i + 4;
                qint64 count = 0;
                // The bound on count stops the digits long before the 64-bit integer could
                // overflow; a number that large fails the length test below.
                while (j < n && rtf.at(j) >= '0' && rtf.at(j) <= '9' && count < (qint64(1) << 40))
                    count = count * 10 + (rtf.at(j++) - '0');
                if (j < n && rtf.at(j) == ' ')
                    ++j;
                if (count > n - j) {
                    error = UiString(24016);
                    return false;
                }
                // Lands on the last raw byte, as the loop adds one: in "\bin3 abc}" the data
                // starts at 6, i becomes 8 and the brace at 9 is read next.
                i = j + count - 1;
            }
        } else if (c == '{') {
            if (++depth > CRtfReader::MAX_GROUP_DEPTH) {
                error = UiString(24017);
                return false;
            }
        } else if (c == '}') {
            // The opening brace of the header made the depth 1, so the first return to 0 closes
            // the document and the depth cannot go negative.
            if (--depth == 0)
                break;
        }
    }
    if (depth != 0) {
        error = UiString(24016);
        return false;
    }
    // Starts behind the closing brace the loop stopped at. NUL bytes are let through like white
    // space.
    for (++i; i < n; ++i) {
        const char c = rtf.at(i);
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0') {
            error = UiString(24018);
            return false;
        }
    }
    return true;
}
