/*
 * Turns a search's settings and terms into one line separated by '|' and back, and stores that
 * line in a file. Writing runs ToString, SearchFileBytes and WriteFileReplacing; reading runs
 * ReadSmallRegularFile, SearchFileText and FromString. The eight settings go by position, so a new
 * or moved field has to change alike in SETTING_COUNT, ToString, FromString, the assignment and
 * SameAs. Parsing has no error result: only file access reports failure, as a SearchFileStatus.
 */
#include "tools/search_options.h"

#include "platform/codepage.h"
#include "platform/file_utils.h"


#include <algorithm>
#include <limits>

namespace
{

constexpr int SETTING_COUNT = 8;

// The leading integer of a text as the C library reads it: blanks, an
// optional sign, decimal digits; 0 without digits. Values beyond the 32-bit
// range stop at its bounds.
int LeadingInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The cap is 2147483648, one past the largest int, so that "-2147483648" still comes out
        // exactly; the clamp below brings the positive case down to 2147483647. Capping at each
        // digit also keeps the value from overflowing, however long the number is.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            value = qint64(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

CSearchOptions::CSearchOptions(const CSearchOptions &other)
{
    *this = other;
}

// The copy constructor and the reset in FromString go through here too, so a field left out would
// be missed by both.
CSearchOptions &CSearchOptions::operator=(const CSearchOptions &other)
{
    m_terms = other.m_terms;
    m_bInMemos = other.m_bInMemos;
    m_bAllTerms = other.m_bAllTerms;
    m_bNear = other.m_bNear;
    m_nNearDistance = other.m_nNearDistance;
    m_bWholeWords = other.m_bWholeWords;
    m_bCaseSensitive = other.m_bCaseSensitive;
    m_bOnlyActivated = other.m_bOnlyActivated;
    m_bInRetrievedSegments = other.m_bInRetrievedSegments;
    return *this;
}

CSearchOptions::~CSearchOptions() = default;

void CSearchOptions::ToString(QString &text) const
{
    const int values[SETTING_COUNT] = {m_bInMemos,     m_bAllTerms,       m_bNear,
                                       m_nNearDistance, m_bWholeWords,    m_bCaseSensitive,
                                       m_bOnlyActivated, m_bInRetrievedSegments};
    text.clear();
    for (int i = 0; i < SETTING_COUNT; ++i) {
        if (i > 0)
            text += u'|';
        text += QString::number(values[i]);
    }
    // Without terms the line ends at the eighth number with no bar, which FromString reads back as
    // no terms; a closing bar would mean one empty term.
    for (const QString &term : m_terms) {
        text += u'|';
        text += term;
    }
}

QString CSearchOptions::ToString() const
{
    QString text;
    ToString(text);
    return text;
}

void CSearchOptions::FromString(const QString &text)
{
    *this = CSearchOptions();
    QStringView rest(text);
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const qsizetype bar = rest.indexOf(u'|');
        const int value = LeadingInt(bar < 0 ? rest : rest.left(bar));
        switch (i) {
        case 0: m_bInMemos = value != 0; break;
        case 1: m_bAllTerms = value != 0; break;
        case 2: m_bNear = value != 0; break;
        case 3: m_nNearDistance = value; break;
        case 4: m_bWholeWords = value != 0; break;
        case 5: m_bCaseSensitive = value != 0; break;
        case 6: m_bOnlyActivated = value != 0; break;
        case 7: m_bInRetrievedSegments = value != 0; break;
        }
        // The text "1|0|0|5" sets m_bInMemos and a near distance of 5; the fourth piece has no bar
        // after it, so parsing ends here and the other fields keep the defaults from the reset
        // above.
        if (bar < 0)
            return;
        rest = rest.mid(bar + 1);
        if (i == SETTING_COUNT - 1) {
            for (QStringView piece : rest.split(u'|'))
                m_terms.append(piece.toString());
        }
    }
}

bool CSearchOptions::SameAs(const CSearchOptions &other) const
{
    return m_terms == other.m_terms && m_bInMemos == other.m_bInMemos &&
           m_bAllTerms == other.m_bAllTerms && m_bNear == other.m_bNear &&
           m_nNearDistance == other.m_nNearDistance && m_bWholeWords == other.m_bWholeWords &&
           m_bCaseSensitive == other.m_bCaseSensitive &&
           m_bOnlyActivated == other.m_bOnlyActivated &&
           m_bInRetrievedSegments == other.m_bInRetrievedSegments;
}

QByteArray SearchFileBytes(const CSearchOptions &options)
{
    const QString text = options.ToString();
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(char(0xFF));
    bytes.append(char(0xFE));
    // Splitting each unit by hand puts the low byte first whatever the host's byte order: 'A'
    // gives 41 00.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

QString SearchFileText(const QByteArray &bytes)
{
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        // Integer division drops an odd last byte: 7 bytes leave 5 after the mark, hence 2 units.
        // The loop must fill each unit, as the string starts uninitialized.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        QChar *out = text.data();
        const uchar *in = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i)
            out[i] = QChar(char16_t(in[2 * i] | (in[2 * i + 1] << 8)));
        return text;
    }
    return DecodeCodePage(bytes, SystemAnsiCodePage());
}

SearchFileStatus ReadSearchFile(const QString &path, CSearchOptions &options)
{
    QByteArray bytes;
    switch (ReadSmallRegularFile(path, SEARCH_FILE_MAX_BYTES, bytes)) {
    case SmallFileRead::Ok:
        break;
    case SmallFileRead::Missing:
        return SearchFileStatus::Missing;
    case SmallFileRead::TooLarge:
        return SearchFileStatus::TooLarge;
    case SmallFileRead::NotRegular:
    case SmallFileRead::Unreadable:
        return SearchFileStatus::Unreadable;
    }
    // Reached only after a successful read, which is what leaves the record untouched on failure.
    options.FromString(SearchFileText(bytes));
    return SearchFileStatus::Ok;
}

SearchFileStatus WriteSearchFile(const QString &path, const CSearchOptions &options)
{
    if (!WriteFileReplacing(path, SearchFileBytes(options)))
        return SearchFileStatus::WriteFailed;
    return SearchFileStatus::Ok;
}

QString LastSearchPath(const QString &dataFolder)
{
    // Adds the slash only where needed: "data" and "data/" both give "data/Last.sea", and an empty
    // folder gives the bare relative name.
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Last.sea");
}
