/*
 * Matches cells for a list's find and turns the rows of a CListExportSource into tab text or an
 * HTML table. Text output passes through BuildListTextLines, whether the lines are joined into one
 * string or encoded for a file. The HTML writer goes over the source twice, first measuring cells
 * for the column widths, then writing rows; the markup is built in a scratch file and copied to
 * the target only after the stream closed without error. Long texts reach the table in two steps:
 * LongTextCell marks paragraph ends with tildes, and AppendCellMarkup later turns those marks into
 * line break tags.
 */
#include "ui/list_exports.h"

#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/markup_document.h"
#include "platform/text_utils.h"
#include "platform/replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

CListFindHistory g_listFindHistory;

// ---------------------------------------------------------------- find

CListFindMatcher::CListFindMatcher(const QString &text)
{
    // The test looks at the whole text, star included. A lone "*" is therefore not empty: it
    // leaves m_text empty with m_anywhere set, and since every string contains the empty string it
    // matches every cell that holds text.
    m_empty = text.isEmpty();
    if (text.startsWith(QLatin1Char('*'))) {
        m_anywhere = true;
        m_text = FoldCaseKeepLength(text.mid(1));
    } else {
        m_text = FoldCaseKeepLength(text);
    }
}

bool CListFindMatcher::Matches(const QString &cell) const
{
    if (m_empty || cell.isEmpty())
        return false;
    const QString folded = FoldCaseKeepLength(cell);
    if (m_anywhere)
        return folded.contains(m_text);
    // Cutting both sides to the shorter length makes the test work in both directions: with the
    // search text "abc", the cells "ab" and "abcdef" both match, while "abd" differs within the
    // three compared characters and does not.
    const qsizetype n = qMin(folded.size(), m_text.size());
    return QStringView(folded).left(n) == QStringView(m_text).left(n);
}

void CListFindHistory::Add(const QString &text)
{
    if (text.isEmpty())
        return;
    // Removing before prepending makes a repeated text the newest without pushing out the oldest.
    // The comparison is exact, so "Abc" and "abc" are two entries.
    m_entries.removeAll(text);
    m_entries.prepend(text);
    while (m_entries.size() > MAX_ENTRIES)
        m_entries.removeLast();
}

// ---------------------------------------------------------------- text

void CListExportSource::LongTexts(const QList<std::uint32_t> &keys, QStringList &texts)
{
    texts.clear();
    texts.reserve(keys.size());
    QString text;
    for (std::uint32_t key : keys) {
        // LongText's result is not looked at, so the string is emptied before each call; otherwise
        // a row that fails without setting it would show the text of the row before. An entry is
        // appended either way, which keeps texts[i] in step with keys[i].
        text.clear();
        LongText(key, text);
        texts.append(text);
    }
}

QStringList BuildListTextLines(CListExportSource &source, bool textFile)
{
    const QList<ListExportColumn> &columns = source.Columns();
    QStringList lines;
    QStringList header;
    for (const ListExportColumn &column : columns) {
        if ((textFile && !column.inTextFile) || !column.answered)
            continue;
        header.append(column.name);
    }
    lines.append(header.join(QLatin1Char('\t')));
    QStringList cells;
    for (std::uint32_t key : source.ExportKeys()) {
        if (!source.Cells(key, cells)) {
            // The empty line holds the row's place, so lines[k + 1] belongs to the k-th key,
            // counted from 0.
            lines.append(QString());
            continue;
        }
        QStringList line;
        for (int i = 0; i < columns.size(); ++i) {
            if (textFile && !columns[i].inTextFile)
                continue;
            line.append(cells.value(i));
        }
        lines.append(line.join(QLatin1Char('\t')));
    }
    return lines;
}

QString BuildListText(CListExportSource &source, bool textFile)
{
    const QStringList lines = BuildListTextLines(source, textFile);
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

bool WriteListTextFile(const QString &path, CListExportSource &source, bool unicode)
{
    QByteArray out;
    if (unicode)
        out.append("\xFF\xFE", 2);
    const int codePage = SystemAnsiCodePage();
    const QStringList lines = BuildListTextLines(source, true);
    for (const QString &line : lines) {
        const QString text = line + QLatin1String("\r\n");
        QByteArray bytes;
        if (unicode) {
            bytes.resize(text.size() * 2);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t c = text[i].unicode();
                // Low byte first whatever the machine's own byte order is: U+20AC becomes AC 20. A
                // character beyond U+FFFF is already two code units in a QString and comes out as
                // its surrogate pair.
                bytes[i * 2] = char(c & 0xFF);
                bytes[i * 2 + 1] = char(c >> 8);
            }
        } else {
            bytes = EncodeCodePage(text, codePage);
        }
        out.append(bytes);
    }
    return WriteFileReplacing(path, out);
}

// ---------------------------------------------------------------- HTML

QList<int> ComputeColumnShares(const QList<int> &lengths, int longTextColumn)
{
    QList<int> shares;
    const int count = int(lengths.size());
    if (count == 0)
        return shares;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        if (i != longTextColumn)
            total += qMax(0, lengths[i]);
    }
    const bool hasLong = longTextColumn >= 0 && longTextColumn < count;
    const int rest = hasLong ? 45 : 100;
    const int others = hasLong ? count - 1 : count;
    for (int i = 0; i < count; ++i) {
        if (i == longTextColumn) {
            shares.append(55);
        } else if (total == 0) {
            shares.append(others > 0 ? rest / others : 0);
        } else {
            // Division rounds down, so the shares may add up to less than 100. Lengths 10 and 30
            // with a long-text column in third place give a total of 40, then 10 * 45 / 40 = 11,
            // 30 * 45 / 40 = 33 and the fixed 55, together 99.
            shares.append(int(qint64(qMax(0, lengths[i])) * rest / total));
        }
    }
    return shares;
}

namespace
{

constexpr int HTML_BATCH_CHARS = 256 * 1024;

// Why the markup stream stopped: the file's own error where there is one.
QString StreamFailure(const CMarkupDocument &doc)
{
    const QString reason = doc.GetFileErrorText();
    if (!reason.isEmpty())
        return reason;
    const QString result = doc.GetResultText();
    return result.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : result;
}

// Rows whose long texts are asked for at once.
constexpr int LONG_TEXT_ROWS = 2048;

// Characters that XML does not allow in text become blanks.
QString CleanForMarkup(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QLatin1Char(' ');
    }
    return out;
}

QString Attr(const char *name, const QString &value)
{
    // The leading blank lets several attributes be strung together directly after a tag name.
    // Cleaning comes before escaping, and quotes are escaped because the value stands between
    // double quotes. The two-argument arg() fills both places in one pass, so a "%1" inside the
    // value stays as it is.
    return QStringLiteral(" %1=\"%2\"")
        .arg(QLatin1String(name), EscapeMarkupText(CleanForMarkup(value), MNF_ESCAPEQUOTES));
}

QString ColorText(COLORREF color)
{
    // A COLORREF holds red in its lowest byte while HTML writes red first, so the bytes are turned
    // round: 0x0080FF becomes "#FF8000".
    return QString::asprintf("#%02X%02X%02X", unsigned(color & 0xFF),
                             unsigned((color >> 8) & 0xFF), unsigned((color >> 16) & 0xFF));
}

// Paragraph ends of a long text ("\r\n", "\r", "\n" or U+2029) as the "~~~~"
// line-break marks.
QString LongTextCell(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    qsizetype i = 0;
    while (i < n && in[i] != u'\r' && in[i] != u'\n' && in[i] != QChar(0x2029))
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(n + n / 8 + 8);
    out.append(in, i);
    for (; i < n; ++i) {
        const QChar c = in[i];
        if (c == u'\r' || c == u'\n' || c == QChar(0x2029)) {
            out.append(QLatin1String("~~~~"));
            // The line feed of a "\r\n" pair is stepped over so that the pair makes one mark:
            // "a\r\nb\rc" becomes "a~~~~b~~~~c". The bounds check covers a "\r" at the very end.
            if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

void AppendCellMarkup(QString &out, QStringView text)
{
    // One pass for cleaning, escaping and the line breaks: escaping neither
    // makes nor takes a "~", so each run of them turns into line breaks where
    // it stands, four at a time from its start (the rest stays).
    const qsizetype n = text.size();
    const QChar *in = text.data();
    qsizetype run = 0; // start of the characters copied as they are
    // Copies the pending plain characters up to end but does not move run. Each caller sets run
    // past the character it replaces, or that character would be copied again by the next flush.
    auto flush = [&](qsizetype end) {
        if (end > run)
            out.append(in + run, end - run);
    };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = in[i].unicode();
        if (c >= 0x7F && c != 0xFFFE && c != 0xFFFF) {
            ++i;
            continue;
        }
        switch (c) {
        case '<':
            flush(i);
            out.append(QLatin1String("&lt;"));
            run = ++i;
            break;
        case '>':
            flush(i);
            out.append(QLatin1String("&gt;"));
            run = ++i;
            break;
        case '&':
            flush(i);
            out.append(QLatin1String("&amp;"));
            run = ++i;
            break;
        case '~': {
            qsizetype end = i;
            while (end < n && in[end] == u'~')
                ++end;
            // A run of nine tildes gives two line breaks and leaves one "~"; run then starts at
            // that leftover so the next flush copies it. With fewer than four nothing is flushed,
            // and the tildes remain part of the plain characters around them.
            if (end - i >= 4) {
                flush(i);
                for (; end - i >= 4; i += 4)
                    out.append(QLatin1String("<BR/>"));
                run = i;
            }
            i = end;
            break;
        }
        default:
            // Characters that XML does not allow in text become blanks.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
                flush(i);
                out.append(QLatin1Char(' '));
                run = ++i;
            } else {
                ++i;
            }
            break;
        }
    }
    // What follows the last replacement is still pending here; a cell with nothing to replace is
    // copied whole by this one call.
    flush(n);
}

void AppendHtmlRow(QString &out, const QStringList &cells)
{
    out.append(QLatin1String("<TR>"));
    for (const QString &cell : cells) {
        out.append(QLatin1String("<TD bgcolor=\"#FFFFFF\" valign=\"top\" align=\"left\" "
                                 "height=\"20\"><FONT face=\"Verdana\" size=\"1\">"));
        AppendCellMarkup(out, cell);
        out.append(QLatin1String("</FONT></TD>"));
    }
    out.append(QLatin1String("</TR>"));
}

QString BuildHtmlRow(const QStringList &cells)
{
    QString row;
    AppendHtmlRow(row, cells);
    return row;
}

bool WriteListHtmlFile(const QString &path, CListExportSource &source,
                       const ListHtmlOptions &options, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(shown, reason);
        return false;
    };
    // The target is tried first, so that a folder that cannot be written is
    // named before any work is done.
    CReplacingFile target(path);
    if (!target.Open())
        return fail(target.ErrorString());

    // QTemporaryFile removes its file when it is destroyed, so scratch clears up on every return
    // below and has to outlive the reading at the end. It is closed once its name is known because
    // the markup stream opens the file by path.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/talver-list-XXXXXX.html"));
    if (!scratch.open())
        return fail(scratch.errorString());
    const QString scratchPath = scratch.fileName();
    scratch.close();
    const QList<ListExportColumn> &columns = source.Columns();
    int longText = -1;
    QList<int> lengths;
    for (int i = 0; i < columns.size(); ++i) {
        // Only the first column flagged as long text gets the wide share; its own length stays 0
        // and is not used. A further flagged column starts at 0 and is measured by its cells like
        // the others.
        if (columns[i].longText && longText < 0)
            longText = i;
        lengths.append(columns[i].answered && !columns[i].longText ? int(columns[i].name.size())
                                                                   : 0);
    }
    QStringList cells;
    // Widths are measured over every row of the list, so exporting a selection gives the same
    // shares as exporting the whole.
    for (std::uint32_t key : source.AllKeys()) {
        if (!source.Cells(key, cells))
            continue;
        for (int i = 0; i < columns.size(); ++i) {
            if (i != longText)
                lengths[i] = qMax(lengths[i], int(cells.value(i).size()));
        }
    }
    const QList<int> shares = ComputeColumnShares(lengths, longText);

    CMarkupDocument doc;
    QString encoding = QStringLiteral("UTF-8");
    // UTF-8 with its byte-order mark, so that programs that guess read it right.
    if (!doc.OpenStream(scratchPath, MDF_WRITEFILE | MDF_UTF8PREAMBLE, &encoding))
        return fail(StreamFailure(doc));
    // The stream keeps its first failure to the close; the rows stop there.
    doc.AddElement(QStringLiteral("HTML"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("HEAD"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("META"));
    doc.SetAttribute(QStringLiteral("http-equiv"), QStringLiteral("content-type"));
    doc.SetAttribute(QStringLiteral("content"), QStringLiteral("text/html; charset=UTF-8"));
    doc.OutOfElement();
    doc.AddElement(QStringLiteral("BODY"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("CENTER"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("TABLE"));
    doc.SetAttribute(QStringLiteral("bgcolor"), QStringLiteral("#E0E0E0"));
    doc.SetAttribute(QStringLiteral("border"), QStringLiteral("0"));
    doc.SetAttribute(QStringLiteral("cellPadding"), QStringLiteral("2"));
    doc.SetAttribute(QStringLiteral("cellSpacing"), QStringLiteral("1"));
    doc.SetAttribute(QStringLiteral("width"), QStringLiteral("100%"));
    doc.SetAttribute(QStringLiteral("height"), QStringLiteral("20"));
    doc.IntoElement();
    doc.AddElement(QStringLiteral("TBODY"));
    // TBODY is left open from here on: the title, the header and each batch of rows are added
    // inside it, and no code steps out again before the close.
    doc.IntoElement();

    QString title = QStringLiteral("<TR><TD") + Attr("bgcolor", ColorText(options.titleColor)) +
                    Attr("valign", QStringLiteral("center")) +
                    Attr("align", QStringLiteral("center")) +
                    Attr("width", QStringLiteral("100%")) + Attr("height", QStringLiteral("25")) +
                    Attr("colspan", QString::number(columns.size())) +
                    QStringLiteral("><FONT face=\"Verdana\" size=\"2\"><B><A") +
                    Attr("name", options.title) + QLatin1Char('>') +
                    EscapeMarkupText(CleanForMarkup(options.title), 0) +
                    QStringLiteral("</A></B></FONT></TD></TR>");
    doc.AddSubDoc(title);

    QString header = QStringLiteral("<TR>");
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].answered)
            continue;
        header += QStringLiteral("<TD bgcolor=\"#F0F0F0\" valign=\"center\" align=\"left\"") +
                  Attr("width", QString::number(shares.value(i)) + QLatin1Char('%')) +
                  QStringLiteral(" height=\"20\"><FONT face=\"Verdana\" size=\"1\"><B>") +
                  EscapeMarkupText(CleanForMarkup(columns[i].name), 0) +
                  QStringLiteral("</B></FONT></TD>");
    }
    header += QStringLiteral("</TR>");
    doc.AddSubDoc(header);

    const QList<std::uint32_t> &keys = source.ExportKeys();
    const int total = int(keys.size());
    int written = 0;
    QString batch;
    QStringList plains;
    for (qsizetype at = 0; !doc.StreamFailed() && at < keys.size(); ++at) {
        const std::uint32_t key = keys[at];
        // The long texts come a piece of rows at a time, which a source can
        // read much faster than row by row.
        const qsizetype inPiece = at % LONG_TEXT_ROWS;
        // This has to run before the check for an unreadable row. If row 2048 cannot be read and
        // its piece were not fetched, rows 2049 and on would take their texts from the piece
        // before. Row 2050 looks up plains at 2050 % 2048 = 2.
        if (longText >= 0 && inPiece == 0)
            source.LongTexts(keys.mid(at, LONG_TEXT_ROWS), plains);
        if (!source.Cells(key, cells))
            continue;
        if (longText >= 0 && longText < cells.size())
            cells[longText] = LongTextCell(plains.value(inPiece));
        while (cells.size() < columns.size())
            cells.append(QString());
        // Rows go to the stream in batches: one parse per batch, not per row.
        AppendHtmlRow(batch, cells);
        if (batch.size() > HTML_BATCH_CHARS) {
            doc.AddSubDoc(batch);
            batch.clear();
        }
        // Rows that could not be read are passed over without being counted, so written may end
        // below total.
        source.Progress(++written, total);
    }
    if (!batch.isEmpty())
        doc.AddSubDoc(batch);
    // The close writes what the stream still holds, and the end tags; it
    // tells whether any write, the flush or the close itself failed.
    if (!doc.CloseStream())
        return fail(StreamFailure(doc));

    // The finished scratch file goes into the target in one piece.
    QFile in(scratchPath);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    // An empty scratch file counts as a failure even after a good close, so an empty result is
    // never committed.
    if (in.size() == 0)
        return fail(StreamFailure(doc));
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        // An empty block means either the end of the file or a read error, and only error() tells
        // them apart.
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return fail(in.errorString());
            break;
        }
        if (!target.Write(block))
            return fail(target.ErrorString());
    }
    if (!target.Commit())
        return fail(target.ErrorString());
    return true;
}
