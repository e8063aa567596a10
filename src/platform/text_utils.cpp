#include "platform/text_utils.h"

#include "platform/rich_text_document.h"

#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace
{

QString DefaultDelimiters()
{
    static const char16_t chars[] = {0x40, 0x21, 0xA7, 0x24, 0x25, 0x26, 0x2F, 0x28, 0x29,
                                     0x3D, 0x3F, 0x5E, 0xB0, 0x27, 0xB4, 0x60, 0x22, 0x7B,
                                     0x7D, 0x5B, 0x5D, 0x5C, 0x23, 0x2B, 0x2A, 0x5F, 0x2E,
                                     0x3A, 0x2C, 0x3B, 0x3C, 0x3E, 0x7E,
                                     // typographic quotes and apostrophes, the German
                                     // low ones and the single guillemets among them
                                     0x201C, 0x201D, 0x201E, 0x2018, 0x2019, 0xAB, 0xBB,
                                     0x201A, 0x2039, 0x203A};
    return QString::fromUtf16(chars, std::size(chars));
}

const QString LINE_DELIMITERS = QStringLiteral("\n\r\t\v");

} // namespace

QString g_wordDelimiterChars = DefaultDelimiters();
QString g_wordDelimiterSet = DefaultDelimiters() + LINE_DELIMITERS;

void SetWordDelimiters(const QString &delimiters)
{
    QString chars = delimiters;
    chars.remove(u' ');
    g_wordDelimiterChars = chars;
    g_wordDelimiterSet = chars + LINE_DELIMITERS;
}

QString GetWordDelimiters(bool full)
{
    return full ? g_wordDelimiterSet : g_wordDelimiterChars;
}

// Every Unicode space (the no-break space among them) delimits words too,
// whatever the user's list holds.
bool IsWordDelimiter(QChar c)
{
    return c.isSpace() || (!g_wordDelimiterSet.isEmpty() && g_wordDelimiterSet.contains(c));
}

QString FoldCaseKeepLength(const QString &text)
{
    const QLocale::Language language = QLocale().language();
    const bool dotlessI = language == QLocale::Turkish || language == QLocale::Azerbaijani;
    QString out = text;
    QChar *d = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                d[i] = (dotlessI && c == u'I') ? QChar(0x131) : QChar(char16_t(c + 0x20));
            continue;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
                const char32_t code = QChar::surrogateToUcs4(c, d[i + 1].unicode());
                const char32_t lower = QChar::toLower(code);
                if (lower != code && QChar::requiresSurrogates(lower)) {
                    d[i] = QChar(QChar::highSurrogate(lower));
                    d[i + 1] = QChar(QChar::lowSurrogate(lower));
                }
                ++i;
            }
            continue; // a lone half stays as it is
        }
        // The full lower case of U+0130 is two characters ("i" and a
        // combining dot), and QChar leaves it alone; its one-character lower
        // case is a plain "i".
        if (c == 0x130) {
            d[i] = u'i';
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c));
        if (!QChar::requiresSurrogates(lower))
            d[i] = QChar(char16_t(lower));
    }
    return out;
}

bool EqualIgnoringCase(const QString &text, const QString &other)
{
    return text.size() == other.size() && FoldCaseKeepLength(text) == FoldCaseKeepLength(other);
}

QString MakeLowerByCharset(const QString &text, int charSet)
{
    if (charSet == 178)
        return text;
    return FoldCaseKeepLength(text);
}

int ParseSearchPattern(QString term, QString &prefix, QString &suffix)
{
    term = term.trimmed();
    prefix.clear();
    suffix.clear();
    int kind = SEARCH_PLAIN;
    if (!term.contains(u'*') && !term.contains(u'?') && !term.contains(u'<') &&
        !term.contains(u'>'))
        return SEARCH_PLAIN;
    if (const int star = term.indexOf(u'*'); star >= 0) {
        prefix = term.left(star);
        suffix = term.mid(star + 1);
        kind = SEARCH_WILDCARD_ANY;
    } else if (const int mark = term.indexOf(u'?'); mark >= 0) {
        prefix = term.left(mark);
        suffix = term.mid(mark + 1);
        kind = SEARCH_WILDCARD_ONE;
    } else if (term.startsWith(QLatin1String("<(")) && term.endsWith(u')') && term.size() >= 3) {
        prefix = term.mid(2, term.size() - 3);
        kind = SEARCH_WORD_START;
    } else if (term.startsWith(u'(') && term.endsWith(QLatin1String(")>")) && term.size() >= 3) {
        prefix = term.mid(1, term.size() - 3);
        kind = SEARCH_WORD_END;
    } else {
        return SEARCH_PLAIN;
    }
    prefix = prefix.trimmed();
    suffix = suffix.trimmed();
    if (prefix.isEmpty() && suffix.isEmpty())
        return SEARCH_PLAIN;
    return kind;
}

bool StringEquals(const QString &text, const QString &other)
{
    return text == other;
}

double RoundToDecimals(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    decimals = qBound(0, decimals, 9);
    const double s = std::pow(10.0, decimals);
    const double scaled = x >= 0 ? s * (x + 0.55 / s) : s * (x - 0.55 / s);
    // The scaled value is a 32-bit integer; beyond that range nothing is rounded.
    if (!(std::fabs(scaled) < 2147483648.0))
        return x;
    return double(qint32(std::trunc(scaled))) / s;
}

void GetParagraphBoundsOfText(const QString &text, QVector<int> &bounds)
{
    bounds.clear();
    if (text.isEmpty())
        return;
    const int last = int(text.size()) - 1;
    int start = 0;
    while (start < text.size() && text.at(start) == u'\r')
        ++start;
    for (int c = start; c < text.size(); ++c) {
        if (text.at(c) == u'\r') {
            if (c > start) {
                bounds.append(start);
                bounds.append(c);
            }
            start = c + 1;
        }
    }
    // Paragraphs with nothing before their end are left out. (Each table row
    // is one paragraph here, so no two paragraphs share a display line.) An
    // empty paragraph after a final CR keeps its pair (start past the last
    // position): codings that end there count it, and the stored paragraph
    // numbers of codings and retrieved segments were made that way.
    if (start != last) {
        bounds.append(start);
        bounds.append(last);
    }
}

void GetParagraphBounds(const CRichTextDocument *text, QVector<int> &bounds)
{
    if (!text) {
        bounds.clear();
        return;
    }
    GetParagraphBoundsOfText(text->GetText(), bounds);
}

void GetParagraphBreaksOfText(const QString &plainText, QVector<int> &breaks)
{
    breaks.clear();
    for (int i = 0; i < plainText.size(); ++i) {
        if (plainText.at(i) == u'\r')
            breaks.append(i);
    }
}

void GetParagraphBreaks(const CRichTextDocument *text, QVector<int> &breaks)
{
    if (!text) {
        breaks.clear();
        return;
    }
    GetParagraphBreaksOfText(text->GetText(), breaks);
}

int GetParagraphNumber(int position, bool isStart, const QVector<int> &bounds)
{
    const int pairs = int(bounds.size() / 2);
    if (pairs <= 1)
        return 1;
    // The starts ascend and the ends never decrease, so the first pair that
    // can match is found by halving (a write-back asks for every coding of a
    // long text); the answer is that of trying the pairs in order.
    const auto firstPair = [&](int offset, auto before) {
        int lo = 0, hi = pairs;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (before(bounds.at(2 * mid + offset)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    if (isStart) {
        // From the end of the pair before (0 for the first) to its own end.
        const int k = firstPair(1, [position](int end) { return end < position; });
        return k < pairs && position >= 0 ? k + 1 : 0;
    }
    // From its own start to the start of the pair after it (no limit for the
    // last): the pair before the first one starting at or after the position.
    const int next = firstPair(0, [position](int start) { return start < position; });
    if (next == 0)
        return position == bounds.at(0) ? 1 : 0;
    return next;
}

void GetRangeParagraphs(int start, int finish, const QVector<int> &bounds, int &startPara,
                        int &finishPara)
{
    startPara = GetParagraphNumber(start, true, bounds);
    finishPara = std::max(startPara, GetParagraphNumber(finish, false, bounds));
}

bool KeepRangeInText(int &start, int &finish, int size)
{
    size = std::max(size, 0);
    start = std::clamp(start, 0, size);
    finish = std::clamp(finish, start, size);
    return start < finish;
}

QString ReplaceWithBlank(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ' && out.endsWith(u' '))
            continue;
        out.append(c);
    }
    return out;
}

QString PlainTextExcerpt(const QString &text, int maxLength)
{
    maxLength = qMax(0, maxLength);
    // One pass that stops one character past the room: paragraph breaks (CR,
    // CR LF, and the LF and paragraph separator of plain texts) become blanks,
    // runs of blanks one blank.
    QString flat;
    flat.reserve(qMin<qsizetype>(text.size(), qsizetype(maxLength) + 1));
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            c = u' ';
        if (c == u' ' && flat.endsWith(u' '))
            continue;
        if (flat.size() > maxLength)
            break;
        flat.append(c);
    }
    if (flat.size() > maxLength) {
        // Longer than the room: end before the last word that does not fit whole.
        const qsizetype blank = flat.lastIndexOf(u' ');
        if (blank >= 0)
            flat.truncate(blank);
        flat.truncate(maxLength);
    }
    return flat;
}

QString GetPlainTextExcerpt(const CRichTextDocument *text, int start, int end, int maxLength)
{
    if (!text)
        return QString();
    return PlainTextExcerpt(text->GetTextRange(start, end), maxLength);
}

void EllipsizeText(const QFontMetrics &metrics, QString &text, int width, int offset)
{
    if (metrics.horizontalAdvance(text) + offset <= width)
        return;
    static const QString dots = QStringLiteral("...");
    while (text.size() > 1 && metrics.horizontalAdvance(text + dots) + offset > width)
        text.chop(1);
    text += dots;
}

bool ContainsIdPair(const QList<std::array<int, 5>> &records, int a, int b)
{
    for (const auto &r : records) {
        if (r[0] == a && r[1] == b)
            return true;
    }
    return false;
}

namespace
{

// The '}' that closes the group opened at `open`, or -1. Escaped braces and
// backslashes (\{ \} \\) are text, not group marks.
qsizetype RtfGroupEnd(const QByteArray &rtf, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

bool StripRtfHyperlinks(QByteArray &rtf)
{
    bool removed = false;
    qsizetype at = rtf.indexOf("{\\*\\fldinst");
    while (at >= 0) {
        const qsizetype end = RtfGroupEnd(rtf, at);
        if (end < 0)
            break;
        const qsizetype link = rtf.indexOf("HYPERLINK", at + 10);
        const qsizetype q1 = link >= 0 && link < end ? rtf.indexOf('"', link) : -1;
        const qsizetype q2 = q1 >= 0 && q1 < end ? rtf.indexOf('"', q1 + 1) : -1;
        qsizetype close = -1;
        if (q2 >= 0 && q2 < end) {
            // The switches run to the end of the address's own group; a group
            // opening before that is left alone rather than unbalanced.
            for (qsizetype i = q2 + 1; i <= end; ++i) {
                const char c = rtf.at(i);
                if (c == '\\') {
                    ++i;
                } else if (c == '{') {
                    break;
                } else if (c == '}') {
                    close = i;
                    break;
                }
            }
        }
        if (close >= 0 && close - q2 - 1 >= 2) {
            rtf.remove(q2 + 1, close - q2 - 1);
            removed = true;
        }
        // Fields nested in the instruction have their own.
        at = rtf.indexOf("{\\*\\fldinst", at + 10);
    }
    return removed;
}
