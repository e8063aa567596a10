/*
 * Keeps a markup text together with a table of element records that point into it by offset, so
 * that searching and editing work on the text itself and not on a tree of copied strings. Records
 * are linked by index; index 0 is the document's own record and also means "none". An edit
 * replaces a stretch of m_strDoc, then moves the recorded offsets by the difference in length, and
 * a new record is linked after that. The current place lives in m_iPos, m_iPosParent, m_iPosChild
 * and the node fields. In the file modes m_pStream holds the nesting, and the table keeps little
 * more than the current element.
 */
#include "platform/markup_document.h"

#include "platform/html_entities.h"
#include "platform/markup_file.h"
#include "platform/markup_parser.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Element table

void MarkupElementTable::Resize(int n)
{
    // The table grows and never shrinks here; a smaller size leaves it as it is.
    if (n <= m_size)
        return;
    const int pages = int(m_pages.size());
    int lastPage = (n - 1) >> PAGE_BITS;
    // One call adds at most one page. A request beyond that is cut down to the end of the new
    // page, so the table may end up smaller than asked for; Reserve therefore repeats the call
    // until the size is reached.
    if (lastPage > pages) {
        lastPage = pages;
        n = (pages + 1) * PAGE_SIZE;
    }
    for (int p = 0; p <= lastPage; ++p) {
        // Pages before the last are brought to full size, while the last gets just the records
        // needed, so a small document does not pay for a whole page.
        const int want = p < lastPage ? PAGE_SIZE : n - p * PAGE_SIZE;
        if (p < pages) {
            const int have = m_pageSizes[size_t(p)];
            if (have < want) {
                // A partly filled page is replaced by a larger copy, which moves its records. A
                // reference or pointer to a record must not be kept across a call that can grow
                // the table, such as NewElementIndex; keep the index instead.
                auto page = std::make_unique<MarkupElementPos[]>(size_t(want));
                std::copy(m_pages[size_t(p)].get(), m_pages[size_t(p)].get() + have, page.get());
                m_pages[size_t(p)] = std::move(page);
                m_pageSizes[size_t(p)] = want;
            }
        } else {
            m_pages.push_back(std::make_unique<MarkupElementPos[]>(size_t(want)));
            m_pageSizes.push_back(want);
        }
    }
    m_size = n;
}

void MarkupElementTable::Reserve(int n)
{
    while (m_size < n)
        Resize(n);
}

void MarkupElementTable::Release()
{
    m_pages.clear();
    m_pageSizes.clear();
    m_size = 0;
}

// ---------------------------------------------------------------------------
// Text helpers

namespace
{
// A digit, "-" or "." may follow later in a reference but cannot begin one. Characters beyond
// ASCII are accepted in both places.
inline bool IsRefStart(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == '_' || c == ':' ||
           c > 127;
}

inline bool IsRefChar(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_' || c > 127;
}

// Where a reference that begins at an ampersand ends (the semicolon), or -1.
int ReferenceEnd(QStringView text, int amp)
{
    // Checks the spelling alone, not whether the name is known: for "&lt;" with the ampersand at 0
    // the result is 3, and "&foo;" passes as well, while "& b;" gives -1 because a blank cannot
    // begin a reference.
    const int n = int(text.size());
    int i = amp + 1;
    if (i >= n || !IsRefStart(text[i].unicode()))
        return -1;
    ++i;
    while (i < n && IsRefChar(text[i].unicode()))
        ++i;
    return (i < n && text[i] == u';') ? i : -1;
}

void AppendCodePoint(QString &out, uint cp)
{
    // Code points beyond 16 bits become a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its
    // upper bits give 0xD83D and its lower ten bits 0xDE00.
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += QChar(char16_t(0xD800 + (cp >> 10)));
        out += QChar(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out += QChar(char16_t(cp));
    }
}

// The code point of a reference name (without & and ;), or 0.
uint ResolveReference(QStringView name)
{
    if (name.isEmpty())
        return 0;
    if (name[0] == u'#') {
        // The sum is not checked for overflow. UnescapeMarkupText passes names of at most nine
        // characters, that is eight decimal or seven hexadecimal digits, which fit in 32 bits; a
        // caller with longer names would need its own limit.
        uint value = 0;
        int i = 1;
        bool hex = false;
        if (i < name.size() && (name[i] == u'x' || name[i] == u'X')) {
            hex = true;
            ++i;
        }
        if (i >= name.size())
            return 0;
        for (; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + uint(digit);
        }
        // A surrogate on its own is no character; such a reference stays as written.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        return value;
    }
    return uint(LookupHtmlEntity(name));
}
} // namespace

// Copies unchanged stretches in one piece and puts an entity in place of each character that needs
// one. For "a<b" the stretch "a" is flushed at index 1, "&lt;" is appended, and the next stretch
// starts at index 2.
QString EscapeMarkupText(QStringView text, int flags)
{
    QString out;
    out.reserve(text.size() + text.size() / 10 + 7);
    const int n = int(text.size());
    int run = 0; // start of the characters copied as they are
    auto flush = [&](int end) {
        if (end > run)
            out.append(text.mid(run, end - run));
    };
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = nullptr;
        switch (c) {
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '&':
            // With MNF_WITHREFS an ampersand that begins a well-spelled reference is kept, so text
            // that is already escaped is not escaped twice; a bare ampersand is still replaced.
            if (!(flags & MNF_WITHREFS) || ReferenceEnd(text, i) < 0)
                entity = "&amp;";
            break;
        case '\'':
            if (flags & MNF_ESCAPEQUOTES)
                entity = "&apos;";
            break;
        case '"':
            if (flags & MNF_ESCAPEQUOTES)
                entity = "&quot;";
            break;
        default:
            break;
        }
        if (entity) {
            flush(i);
            out.append(QLatin1String(entity));
            run = i + 1;
        }
    }
    flush(n);
    return out;
}

// Decodes in a single pass: after a reference the scan goes on behind its semicolon, so "&amp;lt;"
// becomes "&lt;" and not "<". A negative length means the whole text.
QString UnescapeMarkupText(QStringView text, int length)
{
    if (length >= 0 && length < text.size())
        text = text.left(length);
    const int n = int(text.size());
    QString out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            continue;
        }
        int j = i + 1;
        // The search for the semicolon is short, so that a stray ampersand in long text costs
        // little. It can stop with ten characters passed and a semicolon next, which is why the
        // length is tested again below.
        while (j < n && j - i - 1 < 10 && text[j].unicode() < 128 && text[j] != u';')
            ++j;
        if (j < n && text[j] == u';' && j - i - 1 <= 9) {
            const uint cp = ResolveReference(text.mid(i + 1, j - i - 1));
            if (cp) {
                AppendCodePoint(out, cp);
                i = j;
                continue;
            }
        }
        // An ampersand whose reference cannot be resolved is copied as it is, and the characters
        // after it are then read as ordinary text.
        out += c;
    }
    return out;
}

QString WrapCdata(QStringView text)
{
    QString out = QStringLiteral("<![CDATA[");
    QString body = text.toString();
    // A CDATA section cannot contain its own terminator, so each one is split over two sections:
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>", which reads back as the same text.
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    out += body;
    out += QLatin1String("]]>");
    return out;
}

int CompareNoCase(QStringView a, QStringView b)
{
    const int n = int(std::min(a.size(), b.size()));
    // Case is ignored for ASCII letters, and only up to the first pair of equal characters beyond
    // ASCII; from there on the comparison is exact. "aÄ" equals "AÄ", but "Äa" differs from "ÄA".
    bool exact = false;
    for (int i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (!exact) {
            if (x >= 'a' && x <= 'z')
                x -= 32;
            if (y >= 'a' && y <= 'z')
                y -= 32;
        }
        if (x != y)
            return x < y ? -1 : 1;
        if (x >= 128)
            exact = true;
    }
    // When one text is the beginning of the other, the shorter one sorts first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Compares a name found in the markup with the head of a path part, so the wanted text may go on
// with a predicate or a further step: "item" matches "item[2]" and "item/name" but not "items".
bool MatchMarkupName(QStringView scanned, QStringView wanted, bool ignoreCase)
{
    if (wanted.size() < scanned.size())
        return false;
    const QStringView head = wanted.left(scanned.size());
    if (ignoreCase ? CompareNoCase(scanned, head) != 0 : scanned != head)
        return false;
    if (wanted.size() == scanned.size())
        return true;
    const char16_t next = wanted[scanned.size()].unicode();
    return next == ' ' || next == '=' || next == '/' || next == '[' || next == ']';
}

// ---------------------------------------------------------------------------
// Attributes in a start tag

namespace
{
// Offsets are absolute positions in the scanned text, not relative to the tag. Readers take the
// value range, while an edit replaces the outer range so that the old quotes go with the old
// value.
struct AttributeRange {
    int nameStart = 0;
    int nameLength = 0;
    int valueStart = 0; // the value without quotes
    int valueLength = 0;
    int outerStart = 0; // the value with its quotes (empty range when written without value)
    int outerLength = 0;
    bool hasValue = false;
};

// Scans the attributes of the tag whose "<" is at tagStart; finds `name`
// (by name) and reports where the last name or value of the tag ends.
bool FindMarkupAttributeIn(QStringView text, int tagStart, int n, QStringView name, bool ignoreCase,
                           AttributeRange &found, int *lastTokenEnd);

// The scan never leaves the tag (tagLength units from tagStart): a stray quote
// must not carry an edit past the tag's closing ">".
bool FindMarkupAttribute(QStringView text, int tagStart, int tagLength, QStringView name,
                         bool ignoreCase, AttributeRange &found, int *lastTokenEnd = nullptr)
{
    // A length of zero or less lets the scan run to the end of the text.
    const int n =
        tagLength > 0 ? std::min(int(text.size()), tagStart + tagLength) : int(text.size());
    // The position where the tag's closing ">", "/>" or "?>" begins. Nothing may be inserted or
    // replaced from here on, or the tag would lose its end.
    int closing = n;
    if (closing > tagStart && text[closing - 1] == u'>') {
        --closing;
        if (closing - 1 > tagStart && (text[closing - 1] == u'/' || text[closing - 1] == u'?'))
            --closing;
    }
    int tokenEnd = 0;
    const bool ok = FindMarkupAttributeIn(text, tagStart, n, name, ignoreCase, found, &tokenEnd);
    if (lastTokenEnd)
        *lastTokenEnd = std::min(tokenEnd, closing);
    if (ok) {
        // An unquoted value is scanned up to a blank or ">" and can take in the closing slash. In
        // <a b=c/> the scan ends at 7 while the closing starts at 6, so the outer length is cut
        // from 2 to 1 and a replacement leaves "/>" in place.
        found.outerLength =
            std::max(0, std::min(found.outerStart + found.outerLength, closing) - found.outerStart);
        found.valueLength =
            std::max(0, std::min(found.valueStart + found.valueLength, n) - found.valueStart);
    }
    return ok;
}

// Walks the tag token by token until the name matches. An empty name matches nothing, so the whole
// tag is scanned. On failure `found` is left untouched; on success lastTokenEnd is the end of the
// attribute found, not of the last one in the tag.
bool FindMarkupAttributeIn(QStringView text, int tagStart, int n, QStringView name, bool ignoreCase,
                           AttributeRange &found, int *lastTokenEnd)
{
    int pos = tagStart + 1;
    if (pos < n && text[pos] == u'?')
        ++pos; // the target of a processing instruction
    while (pos < n && !EndsMarkupName(text[pos].unicode()))
        ++pos;
    if (lastTokenEnd)
        *lastTokenEnd = pos;
    while (pos < n) {
        while (pos < n && IsMarkupSpace(text[pos].unicode()))
            ++pos;
        if (pos >= n)
            break;
        const char16_t c = text[pos].unicode();
        // These characters end the scan when they stand where a name would begin. Inside a quoted
        // value they have no effect, because the quoted run is skipped as a whole.
        if (c == '/' || c == '>' || c == '?')
            break;
        if (c == '"' || c == '\'') {
            // A stray quoted run: passed over.
            int q = pos + 1;
            while (q < n && text[q].unicode() != c)
                ++q;
            pos = std::min(q + 1, n);
            if (lastTokenEnd)
                *lastTokenEnd = pos;
            continue;
        }
        AttributeRange range;
        range.nameStart = pos;
        while (pos < n) {
            const char16_t d = text[pos].unicode();
            if (d == '=' || IsMarkupSpace(d) || d == '>' || d == '/' || d == '?')
                break;
            ++pos;
        }
        if (pos == range.nameStart) {
            // Stepping over it is needed for progress; without this the loop would stay on the
            // same character for ever.
            ++pos; // a lone "=": not a name
            continue;
        }
        range.nameLength = pos - range.nameStart;
        if (lastTokenEnd)
            *lastTokenEnd = pos;
        // Blanks after a name are looked past with a second index and count only if "=" follows.
        // Otherwise `pos` stays at the end of the name, so the last token does not take in the
        // blanks before ">".
        int look = pos;
        while (look < n && IsMarkupSpace(text[look].unicode()))
            ++look;
        if (look < n && text[look] == u'=') {
            ++look;
            while (look < n && IsMarkupSpace(text[look].unicode()))
                ++look;
            range.hasValue = true;
            range.outerStart = look;
            if (look < n && (text[look] == u'"' || text[look] == u'\'')) {
                const char16_t q = text[look].unicode();
                int e = look + 1;
                while (e < n && text[e].unicode() != q)
                    ++e;
                range.valueStart = look + 1;
                range.valueLength = e - look - 1;
                // If the closing quote is missing, the value runs to the limit of the scan and the
                // position is held there.
                pos = std::min(e + 1, n);
            } else {
                int e = look;
                while (e < n && !IsMarkupSpace(text[e].unicode()) && text[e] != u'>')
                    ++e;
                range.valueStart = look;
                range.valueLength = e - look;
                pos = e;
            }
            range.outerLength = pos - range.outerStart;
            if (lastTokenEnd)
                *lastTokenEnd = pos;
        } else {
            // Written without a value: reads as its own name.
            range.valueStart = range.nameStart;
            range.valueLength = range.nameLength;
            range.outerStart = pos;
            range.outerLength = 0;
        }
        const QStringView scanned = text.mid(range.nameStart, range.nameLength);
        if (!name.isEmpty() && (ignoreCase ? CompareNoCase(scanned, name) == 0 : scanned == name)) {
            found = range;
            return true;
        }
    }
    return false;
}
} // namespace

// The value is handed out with its references decoded. It may be null to ask just whether the
// attribute exists, and it is not changed when the attribute is missing.
bool FindTagAttribute(QStringView text, int tagStart, int tagLength, QStringView name,
                      bool ignoreCase, QString *value)
{
    AttributeRange range;
    if (!FindMarkupAttribute(text, tagStart, tagLength, name, ignoreCase, range))
        return false;
    if (value)
        *value = UnescapeMarkupText(text.mid(range.valueStart, range.valueLength));
    return true;
}

// ---------------------------------------------------------------------------
// Paths

bool ParseMarkupPath(const QString &path, std::vector<MarkupPathStep> &steps, PathMode &mode)
{
    // The start of the path picks the mode: "//" searches descendants, "/" begins at the top of
    // the document, anything else looks among siblings. "/list/item[2]/@id" gives an absolute path
    // with the steps "list" and "item", the latter with number 2. On failure the steps read so far
    // remain in the vector, so use them only after a true result.
    steps.clear();
    mode = PATH_SIBLINGS;
    const int n = int(path.size());
    int i = 0;
    if (path.startsWith(QLatin1String("//"))) {
        mode = PATH_DESCENDANTS;
        i = 2;
    } else if (path.startsWith(QLatin1Char('/'))) {
        mode = PATH_ABSOLUTE;
        i = 1;
    }
    while (i < n) {
        if (path[i] == u'@') {
            // A final attribute part: the element is found, the attribute is not evaluated.
            if (steps.empty())
                return false;
            for (int j = i + 1; j < n; ++j) {
                const QChar c = path[j];
                if (c == u'/' || c == u'[' || c == u']' || c == u'@')
                    return false;
            }
            return i + 1 < n;
        }
        MarkupPathStep step;
        const int nameStart = i;
        while (i < n && path[i] != u'/' && path[i] != u'[')
            ++i;
        step.name = path.mid(nameStart, i - nameStart);
        // This also refuses a doubled slash inside a path, as in "a//b", since the step between
        // the two is empty.
        if (step.name.isEmpty() || step.name.contains(QLatin1Char(']')))
            return false;
        if (i < n && path[i] == u'[') {
            // The predicate ends at the first "]", even inside quotes. A value that contains one
            // has to write it as "&#93;", which the decoding below turns back.
            const int close = int(path.indexOf(QLatin1Char(']'), i + 1));
            if (close < 0)
                return false;
            const QString pred = path.mid(i + 1, close - i - 1);
            i = close + 1;
            if (pred.isEmpty())
                return false;
            if (pred[0].isDigit()) {
                bool ok = false;
                step.number = pred.toInt(&ok);
                if (!ok || step.number < 1)
                    return false;
                step.kind = MarkupPathStep::NUMBER;
            } else if (pred[0] == u'@') {
                // For "[@id='7']" the sign stands at index 3 of the predicate, so the attribute is
                // "id" and the value "'7'", from which the quotes are then taken. A value without
                // quotes is accepted too.
                const int eq = int(pred.indexOf(QLatin1Char('=')));
                if (eq < 0) {
                    step.kind = MarkupPathStep::ATTR_EXISTS;
                    step.attr = pred.mid(1);
                } else {
                    step.kind = MarkupPathStep::ATTR_EQUALS;
                    step.attr = pred.mid(1, eq - 1);
                    QString value = pred.mid(eq + 1);
                    if (!value.isEmpty() && (value[0] == u'\'' || value[0] == u'"')) {
                        // The size test refuses a lone quote, which would otherwise count as its
                        // own closing partner.
                        if (value.size() < 2 || value.back() != value[0])
                            return false;
                        value = value.mid(1, value.size() - 2);
                    }
                    step.value = UnescapeMarkupText(value);
                }
                if (step.attr.isEmpty())
                    return false;
            } else {
                // A predicate that begins with neither a digit nor "@" names a child the element
                // must have; the name is kept in `attr`.
                step.kind = MarkupPathStep::CHILD;
                step.attr = pred;
            }
        }
        steps.push_back(step);
        // A single slash at the end is accepted and adds no step. A path such as "/" or an empty
        // one therefore succeeds with no steps, a case FindElement handles.
        if (i < n) {
            if (path[i] != u'/')
                return false;
            ++i;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Document

CMarkupDocument::CMarkupDocument()
{
    // Starts through the same route as a given text, so an empty document has gone through
    // ParseDoc as well.
    SetDoc(QString());
}

CMarkupDocument::CMarkupDocument(const QString &text, int flags)
    : m_nDocFlags(flags & ~(MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE))
{
    SetDoc(text);
}

CMarkupDocument::~CMarkupDocument()
{
    CloseStream();
}

bool CMarkupDocument::SetDoc(const QString &text)
{
    // While a stream is open the text is its buffer, so it cannot be exchanged from outside.
    if (m_pStream)
        return false;
    m_strDoc = text;
    if (text.isEmpty()) {
        m_strDoc.clear();
        m_table.Release();
    }
    m_strResult.clear();
    return ParseDoc();
}

const MarkupElementPos &CMarkupDocument::ElementAt(int index) const
{
    // An index outside the table yields a shared default record, so a caller can read fields
    // without testing first. A reference to a real record holds only until the table grows.
    static const MarkupElementPos none;
    if (index < 0 || index >= m_table.Size())
        return none;
    return m_table[index];
}

bool CMarkupDocument::IsWellFormed() const
{
    // While writing, the elements still open get their ends later, so there is nothing to judge.
    // While reading, the table does not hold the whole document and just the flag counts. A text
    // in memory must also have exactly one top-level element.
    if (m_nDocFlags & MDF_WRITEFILE)
        return true;
    if (m_table.Size() == 0)
        return false;
    const MarkupElementPos &doc = m_table[0];
    if (m_nDocFlags & MDF_READFILE)
        return !(doc.levelFlags & MEP_ILL_FORMED);
    return !(doc.levelFlags & MEP_ILL_FORMED) && doc.firstChild && !m_table[doc.firstChild].next;
}

void CMarkupDocument::ClearPositions()
{
    m_iPosParent = m_iPos = m_iPosChild = 0;
    m_nNodeType = 0;
    m_nNodeOffset = m_nNodeLength = 0;
}

int CMarkupDocument::NewElementIndex()
{
    // Released records are used again first, the latest one first, through a list threaded on
    // `next`. Index 0 ends that list, which works because record 0 is never released.
    if (m_iPosDeleted) {
        const int index = m_iPosDeleted;
        m_iPosDeleted = m_table[index].next;
        m_table[index].Clear();
        return index;
    }
    if (m_iPosFree >= m_table.Size()) {
        const int size = m_table.Size();
        // Grows by half, but by at least 8 records: from 0 to 8, from 100 to 150. Resize may give
        // less for a large table, yet always at least one more record.
        m_table.Resize(std::max(size + size / 2, size + 8));
    }
    m_table[m_iPosFree].Clear();
    return m_iPosFree++;
}

void CMarkupDocument::ReleaseElementIndex(int index)
{
    // Does not unhook the record from its parent or siblings; the caller does that. Its links are
    // wiped, so a walk must not release records while it still follows them. Releasing a record
    // twice would put it into the free list twice and hand one index to two elements.
    if (index <= 0)
        return;
    MarkupElementPos &e = m_table[index];
    e.Clear();
    e.levelFlags = MEP_DELETED;
    e.next = m_iPosDeleted;
    m_iPosDeleted = index;
}

QString CMarkupDocument::TagNameAt(int offset) const
{
    const int n = int(m_strDoc.size());
    // The offset is that of the "<", whose one character is skipped. A start tag that has already
    // been flushed has a negative offset and gives an empty name.
    if (offset < 0 || offset >= n)
        return QString();
    int end = offset + 1;
    while (end < n && !EndsMarkupName(m_strDoc[end].unicode()))
        ++end;
    return m_strDoc.mid(offset + 1, end - offset - 1);
}

QString CMarkupDocument::GetTagName() const
{
    if (m_iPos && m_nNodeType == MNT_ELEMENT)
        return TagNameAt(m_table[m_iPos].start);
    switch (m_nNodeType) {
    case MNT_TEXT:
    case MNT_WHITESPACE:
        return QStringLiteral("#text");
    case MNT_CDATA_SECTION:
        return QStringLiteral("#cdata-section");
    case MNT_COMMENT:
        return QStringLiteral("#comment");
    case MNT_PROCESSING_INSTRUCTION:
        // One further, so that the "?" is skipped in place of the "<".
        return TagNameAt(m_nNodeOffset + 1);
    case MNT_DOCUMENT_TYPE: {
        // The second token: the name after "<!DOCTYPE".
        int i = m_nNodeOffset + 2;
        const int end = std::min(int(m_strDoc.size()), m_nNodeOffset + m_nNodeLength);
        while (i < end && !EndsMarkupName(m_strDoc[i].unicode()))
            ++i;
        while (i < end && IsMarkupSpace(m_strDoc[i].unicode()))
            ++i;
        const int start = i;
        while (i < end && !EndsMarkupName(m_strDoc[i].unicode()) && m_strDoc[i] != u'[')
            ++i;
        return m_strDoc.mid(start, i - start);
    }
    default:
        return QString();
    }
}

QString CMarkupDocument::GetElementData(int index) const
{
    // The result is the raw markup between the tags, with references and child elements as
    // written. It is empty in the stream modes, where the content need not be in the buffer.
    if (index <= 0 || m_pStream || index >= m_table.Size())
        return QString();
    const MarkupElementPos &e = m_table[index];
    if ((e.levelFlags & MEP_DELETED) || e.EndTagLen() == 0 || e.ContentLength() <= 0)
        return QString();
    return m_strDoc.mid(e.ContentStart(), e.ContentLength());
}

QString CMarkupDocument::GetAttribute(int index, const QString &name) const
{
    int tagStart;
    int tagLength;
    // Index 0 stands for the current processing instruction, which has no record of its own. The
    // index of the current element is accepted only while the current node is an element.
    if (index > 0 && index < m_table.Size() && !(m_table[index].levelFlags & MEP_DELETED) &&
        (index != m_iPos || m_nNodeType == MNT_ELEMENT)) {
        tagStart = m_table[index].start;
        tagLength = m_table[index].StartTagLen();
    } else if (index == 0 && m_nNodeType == MNT_PROCESSING_INSTRUCTION) {
        tagStart = m_nNodeOffset;
        tagLength = m_nNodeLength;
    } else {
        return QString();
    }
    // A negative offset means that the start tag has already left the buffer.
    if (tagStart < 0)
        return QString();
    AttributeRange range;
    if (!FindMarkupAttribute(m_strDoc, tagStart, tagLength, name,
                             (m_nDocFlags & MDF_IGNORECASE) != 0, range))
        return QString();
    return UnescapeMarkupText(QStringView(m_strDoc).mid(range.valueStart, range.valueLength));
}

// ---------------------------------------------------------------------------
// Navigation

int CMarkupDocument::NextInDocOrder(int index, bool intoChildren) const
{
    // Without intoChildren the element's subtree is passed over. The climb through the parents
    // ends at index 0, so the walk goes on to the end of the document and is not held inside the
    // starting element.
    if (intoChildren && m_table[index].firstChild)
        return m_table[index].firstChild;
    while (index) {
        if (m_table[index].next)
            return m_table[index].next;
        index = m_table[index].parent;
    }
    return 0;
}

bool CMarkupDocument::ElementMatchesStep(int index, const MarkupPathStep &step) const
{
    const MarkupElementPos &e = m_table[index];
    const bool ignoreCase = (m_nDocFlags & MDF_IGNORECASE) != 0;
    // The name is compared in place in the text, without making a string for each element visited,
    // and "*" fits any name.
    auto nameMatches = [&](const MarkupElementPos &el, const QString &wanted) {
        if (wanted == u"*")
            return true;
        const int n = int(m_strDoc.size());
        int end = el.start + 1;
        while (end < n && !EndsMarkupName(m_strDoc[end].unicode()))
            ++end;
        const QStringView name = QStringView(m_strDoc).mid(el.start + 1, end - el.start - 1);
        return ignoreCase ? CompareNoCase(name, wanted) == 0 : name == wanted;
    };
    if (!nameMatches(e, step.name))
        return false;
    switch (step.kind) {
    case MarkupPathStep::ATTR_EXISTS: {
        AttributeRange range;
        return FindMarkupAttribute(m_strDoc, e.start, e.StartTagLen(), step.attr, ignoreCase,
                                   range);
    }
    case MarkupPathStep::ATTR_EQUALS: {
        AttributeRange range;
        if (!FindMarkupAttribute(m_strDoc, e.start, e.StartTagLen(), step.attr, ignoreCase, range))
            return false;
        // Both sides have their references decoded, so "&amp;" in the path meets "&amp;" or
        // "&#38;" in the document. The value is compared with case even where names are not.
        return UnescapeMarkupText(QStringView(m_strDoc).mid(range.valueStart, range.valueLength)) ==
               step.value;
    }
    case MarkupPathStep::CHILD:
        for (int c = e.firstChild; c; c = m_table[c].next)
            if (nameMatches(m_table[c], step.attr))
                return true;
        return false;
    // A number is not tested here, as it depends on the elements passed before; FindPathFrom
    // counts them.
    default:
        return true;
    }
}

bool CMarkupDocument::FindPathFrom(int candidate, const std::vector<MarkupPathStep> &steps,
                                   size_t stepIndex, bool descendants, int &found) const
{
    // Tries each candidate for this step and recurses into its children for the rest of the path;
    // when that fails, the next candidate gets its turn. Only the first step can run through
    // descendants, the later ones look at direct children.
    const MarkupPathStep &step = steps[stepIndex];
    int count = 0;
    for (int x = candidate; x; x = descendants ? NextInDocOrder(x, true) : m_table[x].next) {
        if (!ElementMatchesStep(x, step))
            continue;
        // The count starts at the candidate handed in. For "item[2]" searched among siblings with
        // the first item current, counting begins behind it and the third item is found.
        if (step.kind == MarkupPathStep::NUMBER && ++count < step.number)
            continue;
        if (stepIndex + 1 == steps.size()) {
            found = x;
            return true;
        }
        const int child = m_table[x].firstChild;
        if (child && FindPathFrom(child, steps, stepIndex + 1, false, found))
            return true;
        // No other candidate can have this number, so a failure further down the path ends the
        // search at this step.
        if (step.kind == MarkupPathStep::NUMBER)
            return false;
    }
    return false;
}

bool CMarkupDocument::FindElement(const QString &path)
{
    if (m_nDocFlags & MDF_WRITEFILE)
        return false;
    if (m_nDocFlags & MDF_READFILE)
        return FindInStream(MNT_ELEMENT, false, path);
    if (m_table.Size() == 0)
        return false;
    std::vector<MarkupPathStep> steps;
    PathMode mode;
    if (!ParseMarkupPath(path, steps, mode))
        return false;
    // An empty path means the next element of any name. Repeated calls with it walk through the
    // siblings.
    if (steps.empty()) {
        MarkupPathStep any;
        any.name = QStringLiteral("*");
        steps.push_back(any);
    }
    // A sibling or descendant search starts behind the current element, so repeating the same call
    // finds the next match. With no current element it starts at the parent's first child. A
    // descendant search begins with the current element's own children.
    int start;
    if (mode == PATH_ABSOLUTE)
        start = m_table[0].firstChild;
    else if (mode == PATH_DESCENDANTS)
        start = m_iPos ? NextInDocOrder(m_iPos, true) : m_table[m_iPosParent].firstChild;
    else
        start = m_iPos ? m_table[m_iPos].next : m_table[m_iPosParent].firstChild;
    // The position changes only after a match; a failed search leaves it where it was.
    int found = 0;
    if (!start || !FindPathFrom(start, steps, 0, mode == PATH_DESCENDANTS, found))
        return false;
    m_iPos = found;
    m_iPosParent = m_table[found].parent;
    m_iPosChild = 0;
    m_nNodeType = MNT_ELEMENT;
    m_nNodeOffset = m_nNodeLength = 0;
    return true;
}

bool CMarkupDocument::IntoElement()
{
    if (!m_iPos || m_nNodeType != MNT_ELEMENT)
        return false;
    if (m_nDocFlags & MDF_READFILE) {
        MarkupElementPos &e = m_table[m_iPos];
        // A real end tag such as "</a>" has at least four characters, so a length of 1 can only be
        // a mark. In read mode an element without it cannot be entered.
        if (e.EndTagLen() != 1)
            return false;
        // The name and the scan position must be taken before the record is released, since
        // releasing wipes the offsets they come from. From here the level is known to the stream
        // alone.
        m_pStream->EnterLevel(TagNameAt(e.start));
        m_pStream->m_scanPos = e.start + e.StartTagLen();
        ReleaseElementIndex(m_iPos);
        m_table[0].firstChild = 0;
        ClearPositions();
        return true;
    }
    if (m_nDocFlags & MDF_WRITEFILE) {
        const MarkupElementPos &e = m_table[m_iPos];
        // An element written with an end tag is complete and cannot be entered. One without is
        // still open, and InsertText gives it an end tag when its first child arrives.
        if (e.EndTagLen() != 0)
            return false;
        m_pStream->EnterLevel(TagNameAt(e.start));
    }
    m_iPosParent = m_iPos;
    // The child remembered from an earlier visit becomes current again. With none, the position
    // stands before the first child.
    m_iPos = m_iPosChild;
    m_iPosChild = 0;
    m_nNodeType = m_iPos ? MNT_ELEMENT : 0;
    return true;
}

bool CMarkupDocument::OutOfElement()
{
    if (m_iPosParent) {
        if (m_nDocFlags & MDF_WRITEFILE)
            m_pStream->LeaveLevel();
        // Keeps the place inside the element, so that IntoElement returns to the same child.
        m_iPosChild = m_iPos;
        m_iPos = m_iPosParent;
        m_iPosParent = m_table[m_iPos].parent;
        m_nNodeType = MNT_ELEMENT;
        m_nNodeOffset = m_nNodeLength = 0;
        return true;
    }
    // In the stream modes the parent has usually left the table, so the way out is found from the
    // text and the levels the stream keeps. In a document held in memory the top level has no way
    // out.
    if (m_nDocFlags & MDF_WRITEFILE)
        return ScanToEndTagInWriteStream();
    if (m_nDocFlags & MDF_READFILE)
        return FindInStream(-1, true, QString());
    return false;
}

// ---------------------------------------------------------------------------
// Editing

void CMarkupDocument::LinkElement(int parent, int after, int child)
{
    // Keeps the sibling list in its form: the last `next` is 0, while the first child's `prev`
    // points to the last sibling, so appending needs no walk. MEP_FIRST_CHILD marks the one record
    // whose `prev` wraps round.
    MarkupElementPos &c = m_table[child];
    c.parent = parent;
    c.SetLevel(parent ? m_table[parent].Level() + 1 : 1);
    if (after > 0) {
        c.levelFlags &= ~MEP_FIRST_CHILD;
        c.next = m_table[after].next;
        c.prev = after;
        if (c.next)
            m_table[c.next].prev = child;
        else
            m_table[m_table[parent].firstChild].prev = child;
        m_table[after].next = child;
    } else {
        const int first = m_table[parent].firstChild;
        c.next = first;
        c.levelFlags |= MEP_FIRST_CHILD;
        if (first) {
            c.prev = m_table[first].prev;
            m_table[first].prev = child;
            m_table[first].levelFlags &= ~MEP_FIRST_CHILD;
        } else {
            // A sole child is its own last sibling.
            c.prev = child;
        }
        m_table[parent].firstChild = child;
    }
}

int CMarkupDocument::NextInSubtree(int x, int root) const
{
    // Goes through the subtree in document order and returns 0 once it is back at `root`, so
    // neither the root nor its siblings are handed out. The links are read as the walk proceeds
    // and must stay intact until it ends.
    if (m_table[x].firstChild)
        return m_table[x].firstChild;
    while (x && x != root && !m_table[x].next)
        x = m_table[x].parent;
    if (!x || x == root)
        return 0;
    return m_table[x].next;
}

void CMarkupDocument::ShiftSubtree(int index, int delta)
{
    // Offsets are absolute, so moving an element means moving each record below it as well.
    m_table[index].start += delta;
    for (int x = m_table[index].firstChild; x; x = NextInSubtree(x, index))
        m_table[x].start += delta;
}

void CMarkupDocument::ShiftPositions(int parent, int firstAfter, int delta)
{
    // Moves what follows the edit and lengthens what encloses it. With "<x/>" put behind a in
    // <r><a/><b/></r>, b moves from 7 to 11 and r grows from 15 to 19. The new element must not be
    // linked yet, or it could be moved along with the others.
    for (int x = firstAfter; x; x = m_table[x].next)
        ShiftSubtree(x, delta);
    for (int a = parent;; a = m_table[a].parent) {
        m_table[a].length += delta;
        // Record 0 is lengthened too, so the document's length follows the text; it has no
        // siblings to move.
        if (a == 0)
            break;
        for (int s = m_table[a].next; s; s = m_table[s].next)
            ShiftSubtree(s, delta);
    }
}

void CMarkupDocument::ClearContentChildren(int parent)
{
    // The records of replaced content go back to the free list.
    std::vector<int> doomed;
    // The records are collected first, because releasing one wipes the links the walk needs.
    for (int c = m_table[parent].firstChild; c; c = NextInSubtree(c, parent))
        doomed.push_back(c);
    for (int c : doomed)
        ReleaseElementIndex(c);
    m_table[parent].firstChild = 0;
    // A remembered child that has just been released must be forgotten, or its index might later
    // belong to another element.
    if (m_iPosChild && std::find(doomed.begin(), doomed.end(), m_iPosChild) != doomed.end())
        m_iPosChild = 0;
}

bool CMarkupDocument::FlushBeforeInsertion(int &offset, int extra)
{
    if (!(m_nDocFlags & MDF_WRITEFILE) || !m_pStream || offset <= 0)
        return true;
    // Text is written out only when the insertion would outgrow both the initial buffer size and
    // the capacity the string already has. Until then it is collected in memory.
    const qsizetype wanted = m_strDoc.size() + extra;
    if (wanted <= qsizetype(MarkupStream::INITIAL_BUFFER_SIZE) || wanted <= m_strDoc.capacity())
        return true;
    if (!m_pStream->Flush(m_strDoc, offset, false)) {
        m_strResult = m_pStream->m_result;
        return false;
    }
    m_strResult = m_pStream->m_result;
    // The buffer now starts at the old insertion offset, so each live record moves back by that
    // much. An element that began before it gets a negative start, the sign that its start tag can
    // no longer be read or changed.
    for (int i = 1; i < m_iPosFree; ++i)
        if (!(m_table[i].levelFlags & MEP_DELETED))
            m_table[i].start -= offset;
    m_table[0].length = int(m_strDoc.size());
    if (m_nNodeLength)
        m_nNodeOffset -= offset;
    offset = 0;
    return true;
}

bool CMarkupDocument::InsertText(Insertion &ins, QString markup, int flags, bool childMode)
{
    // Works out the place, puts the text in and moves the offsets; creating and linking the record
    // is left to the caller, who finds the parent, the sibling before it and the offset of the
    // markup in `ins`. In child mode the current element is the parent and the remembered child
    // the reference point.
    const int cur = childMode ? m_iPosChild : m_iPos;
    ins.parent = childMode ? m_iPos : m_iPosParent;
    const bool before = (flags & MNF_INSERT) != 0;
    const bool noLines = (flags & MNF_WITHNOLINES) != 0;
    int firstAfter = 0;
    int replaceLength = 0;
    int offset;
    QString prefix;
    QString suffix;
    int convertParent = 0; // a parent without end tag that receives one
    bool skipWhitespace = !noLines && !(flags & MNF_REPLACE);

    if (cur) {
        const MarkupElementPos &e = m_table[cur];
        if (before) {
            offset = e.start;
            // The first child's `prev` leads to the last sibling, so it cannot serve as "the one
            // before" and 0 is used.
            ins.after = (m_table[ins.parent].firstChild == cur) ? 0 : e.prev;
            firstAfter = cur;
        } else {
            offset = e.start + e.length;
            ins.after = cur;
            firstAfter = e.next;
        }
    } else if (!childMode && m_nNodeLength > 0) {
        // The current node is no element, so the text goes behind it and the element is linked as
        // the last child of its parent.
        offset = m_nNodeOffset + m_nNodeLength;
        const int first = m_table[ins.parent].firstChild;
        ins.after = first ? m_table[first].prev : 0;
    } else {
        const MarkupElementPos &p = m_table[ins.parent];
        // A parent written as <r/> has no content to insert into. It gets an end tag, and the
        // offset is worked out further down.
        if (ins.parent && p.EndTagLen() == 0) {
            convertParent = ins.parent;
            skipWhitespace = false;
            offset = 0;
            ins.after = 0;
        } else {
            const int contentStart = ins.parent ? p.ContentStart() : 0;
            const int contentEnd =
                ins.parent ? p.start + p.length - p.EndTagLen() : int(m_strDoc.size());
            if (flags & MNF_REPLACE) {
                offset = contentStart;
                replaceLength = contentEnd - contentStart;
                // Must run before the text is changed and the offsets are moved, so that no record
                // of the replaced content is left in the list.
                ClearContentChildren(ins.parent);
                ins.after = 0;
            } else if (before) {
                offset = contentStart;
                ins.after = 0;
                firstAfter = p.firstChild;
            } else {
                offset = contentEnd;
                ins.after = p.firstChild ? m_table[p.firstChild].prev : 0;
            }
            // Between <r> and </r> there is no line break yet; this one puts the first child on a
            // line of its own.
            if (ins.parent && p.EndTagLen() > 0 && contentEnd == contentStart)
                prefix = QStringLiteral("\r\n");
        }
    }
    if (!noLines)
        suffix = QStringLiteral("\r\n");

    QString text;
    int markupRel;
    if (convertParent) {
        MarkupElementPos &p = m_table[convertParent];
        // In write mode the start tag may already have been flushed, so the name comes from the
        // stream's current level and not from the text.
        const QString name =
            (m_nDocFlags & MDF_WRITEFILE) ? m_pStream->CurrentLevelName() : TagNameAt(p.start);
        const int tagEnd = p.start + p.StartTagLen(); // after ">"
        const bool hasSlash = tagEnd >= 2 && tagEnd - 2 >= p.start && m_strDoc[tagEnd - 2] == u'/';
        // The tag's own ">" is used again for the end tag. <r/> with <a/> added has offset 2 and
        // one character, the slash, to replace; the text runs from ">" to "</r", and the old ">"
        // completes it to <r>, <a/> and </r> on three lines.
        text = QStringLiteral(">") + (noLines ? QString() : QStringLiteral("\r\n"));
        markupRel = int(text.size());
        text += markup + suffix + QStringLiteral("</") + name;
        if (hasSlash) {
            offset = tagEnd - 2;
            replaceLength = 1;
        } else {
            offset = tagEnd - 1;
            replaceLength = 0;
        }
    } else {
        // Passes the blanks and line breaks already there, so that the new element starts on the
        // next line and the suffix ends it. If other text follows, the offset stays, as that white
        // space belongs to the content.
        if (skipWhitespace) {
            int j = offset;
            const int n = int(m_strDoc.size());
            while (j < n && IsMarkupSpace(m_strDoc[j].unicode()))
                ++j;
            if (j == n || m_strDoc[j] == u'<')
                offset = j;
        }
        text = prefix + markup + suffix;
        markupRel = int(prefix.size());
    }

    // Has to come after the offset is final and before the text changes, because it may cut the
    // buffer and set the offset to 0.
    if (!FlushBeforeInsertion(offset, int(text.size())))
        return false;

    m_strDoc.replace(offset, replaceLength, text);
    const int delta = int(text.size()) - replaceLength;
    ShiftPositions(ins.parent, firstAfter, delta);
    if (convertParent) {
        MarkupElementPos &p = m_table[convertParent];
        const QString name =
            (m_nDocFlags & MDF_WRITEFILE) ? m_pStream->CurrentLevelName() : TagNameAt(p.start);
        // Without the slash the start tag is one shorter: for <r/> the offset is 2 and the new
        // length 3. The sum also holds after a flush, when the offset is 0 and the start negative.
        if (replaceLength == 1)
            p.SetStartTagLen(offset - p.start + 1);
        p.SetEndTagLen(int(name.size()) + 3);
        p.levelFlags &= ~MEP_NO_END;
    }
    ins.offset = offset;
    ins.markupOffset = offset + markupRel;
    m_nDocFlags |= MDF_MODIFIED;
    return true;
}

bool CMarkupDocument::ReadyToInsert(bool childMode)
{
    // A child can be added only to a current element held in memory; in write mode IntoElement has
    // to come first.
    if (childMode && ((m_nDocFlags & MDF_WRITEFILE) || !m_iPos || m_nNodeType != MNT_ELEMENT))
        return false;
    // A released table lacks even record 0, which an insertion needs as the document's record.
    if (m_table.Size() == 0)
        ParseDoc();
    return true;
}

bool CMarkupDocument::AddElement(const QString &name, const QString &data, int flags)
{
    if ((m_nDocFlags & MDF_READFILE) || name.isEmpty())
        return false;
    // An element without an end tag has no place to end its data, so the two cannot be combined.
    if ((flags & MNF_WITHNOEND) && !data.isEmpty())
        return false;
    const bool childMode = (flags & MNF_CHILD) != 0;
    if (!ReadyToInsert(childMode))
        return false;

    QString markup;
    int startTagLen;
    int endTagLen = 0;
    uint32_t extraFlags = 0;
    // The lengths of both tags are noted while the markup is built, so the new element needs no
    // parsing. Empty data gives an element without an end tag, and this is the form that can be
    // entered in write mode.
    if (!data.isEmpty()) {
        markup = QLatin1Char('<') + name + QLatin1Char('>');
        markup += (flags & MNF_WITHCDATA) ? WrapCdata(data) : EscapeMarkupText(data, flags);
        markup += QLatin1String("</") + name + QLatin1Char('>');
        startTagLen = int(name.size()) + 2;
        endTagLen = int(name.size()) + 3;
    } else {
        markup = QLatin1Char('<') + name;
        if (flags & MNF_WITHNOEND) {
            markup += QLatin1Char('>');
            extraFlags = MEP_NO_END;
        } else if (flags & MNF_WITHXHTMLSPACE) {
            markup += QLatin1String(" />");
        } else {
            markup += QLatin1String("/>");
        }
        startTagLen = int(markup.size());
    }
    // Refused before the document is touched. With data, the longest name is thus 1020 characters,
    // as "</" and ">" add three.
    if (endTagLen > 1023)
        return false;

    Insertion ins;
    if (!InsertText(ins, markup, flags, childMode))
        return false;
    // Taken after the insertion, which may have put replaced records into the free list. The
    // reference is fetched after this call because growing the table can move records.
    const int index = NewElementIndex();
    MarkupElementPos &e = m_table[index];
    e.start = ins.markupOffset;
    e.length = int(markup.size());
    e.SetStartTagLen(startTagLen);
    e.SetEndTagLen(endTagLen);
    e.levelFlags |= extraFlags;
    LinkElement(ins.parent, ins.after, index);

    if (m_nDocFlags & MDF_WRITEFILE) {
        // Only the element just added stays in the table; nesting lives in the stream.
        for (int i = 1; i < m_iPosFree; ++i)
            if (i != index && !(m_table[i].levelFlags & MEP_DELETED))
                ReleaseElementIndex(i);
        MarkupElementPos &added = m_table[index];
        added.parent = 0;
        added.next = 0;
        added.prev = index;
        added.firstChild = 0;
        added.levelFlags |= MEP_FIRST_CHILD;
        m_table[0].firstChild = index;
        m_iPosParent = 0;
        m_iPos = index;
        m_iPosChild = 0;
        m_nNodeType = MNT_ELEMENT;
        m_nNodeOffset = m_nNodeLength = 0;
        return true;
    }
    if (childMode) {
        // The position stays on the parent; the new element becomes its remembered child, which
        // IntoElement then makes current.
        m_iPosChild = index;
    } else {
        m_iPos = index;
        m_iPosParent = ins.parent;
        m_iPosChild = 0;
        m_nNodeType = MNT_ELEMENT;
    }
    return true;
}

bool CMarkupDocument::AddSubDoc(const QString &markup, int flags)
{
    if (m_nDocFlags & MDF_READFILE)
        return false;
    const bool childMode = (flags & MNF_CHILD) != 0;
    if (!ReadyToInsert(childMode))
        return false;

    QString fragment = markup;
    // The fragment is parsed into this table under a temporary record, so its records can be hung
    // into the document without being copied.
    const int scratch = NewElementIndex();
    MarkupToken token(fragment, m_nDocFlags);
    const int first = ParseElements(scratch, token);
    const bool accepted = first && !(m_table[scratch].levelFlags & MEP_ILL_FORMED);
    bool single = accepted;
    QString text;
    int fragmentOffset = 0;
    if (accepted) {
        // The first child's `prev` is the last sibling, so the text taken runs from the first
        // element to the end of the last. Anything before or after them in the fragment is
        // dropped.
        const int last = m_table[first].prev;
        fragmentOffset = m_table[first].start;
        const int end = m_table[last].start + m_table[last].length;
        text = fragment.mid(fragmentOffset, end - fragmentOffset);
        single = m_table[first].next == 0;
    } else {
        // A fragment without elements, or an ill-formed one, goes in exactly as given and without
        // added line breaks.
        text = fragment;
        flags |= MNF_WITHNOLINES;
    }
    std::vector<int> tops;
    // The top-level records are noted now, because their `next` links are overwritten while they
    // are moved over.
    for (int x = m_table[scratch].firstChild; x; x = m_table[x].next)
        tops.push_back(x);

    Insertion ins;
    if (!InsertText(ins, text, flags, childMode)) {
        for (int top : tops) {
            // Nothing was inserted, so the fragment's records are given back, each subtree
            // collected before its links are wiped.
            std::vector<int> all;
            for (int x = top; x; x = NextInSubtree(x, top))
                all.push_back(x);
            for (int x : all)
                ReleaseElementIndex(x);
        }
        ReleaseElementIndex(scratch);
        return false;
    }
    // The parsed offsets count from the start of the fragment. Taking off the part dropped in
    // front and adding the place of insertion makes them offsets in the document.
    const int shift = ins.markupOffset - fragmentOffset;
    const int baseLevel = ins.parent ? m_table[ins.parent].Level() : 0;
    for (int top : tops) {
        m_table[top].parent = 0; // detach from the scratch record while shifting
        m_table[top].next = 0;
        ShiftSubtree(top, shift);
        for (int x = m_table[top].firstChild; x; x = NextInSubtree(x, top))
            m_table[x].SetLevel(m_table[x].Level() + baseLevel);
    }
    int after = ins.after;
    for (int top : tops) {
        LinkElement(ins.parent, after, top);
        // Each element is linked behind the one before it, which keeps the fragment's order.
        after = top;
    }
    ReleaseElementIndex(scratch);

    if (m_nDocFlags & MDF_WRITEFILE) {
        // One element without children stays current; anything else becomes the current node.
        const bool element = tops.size() == 1 && m_table[tops[0]].firstChild == 0;
        const int nodeOffset = ins.markupOffset;
        const int nodeLength = int(text.size());
        std::vector<int> live;
        for (int i = 1; i < m_iPosFree; ++i)
            if (!(m_table[i].levelFlags & MEP_DELETED) && !(element && i == tops[0]))
                ReleaseElementIndex(i);
        m_table[0].firstChild = 0;
        m_iPosParent = 0;
        m_iPosChild = 0;
        if (element) {
            MarkupElementPos &e = m_table[tops[0]];
            e.parent = 0;
            e.next = 0;
            e.prev = tops[0];
            e.levelFlags |= MEP_FIRST_CHILD;
            m_table[0].firstChild = tops[0];
            m_iPos = tops[0];
            m_nNodeType = MNT_ELEMENT;
            m_nNodeOffset = m_nNodeLength = 0;
        } else {
            // No record is in use any more apart from the document's own, so numbering starts
            // afresh and the free list is emptied.
            m_iPosFree = 1;
            m_iPosDeleted = 0;
            m_iPos = 0;
            // The node is known by its first markup (a declaration, a row of elements ...).
            QString copy = text;
            MarkupToken scan(copy, m_nDocFlags);
            MarkupNode node;
            int type = scan.ScanNode(node);
            if (type == MNT_WHITESPACE)
                type = scan.ScanNode(node);
            m_nNodeType = type > 0 ? type : MNT_TEXT;
            // The node covers the whole inserted text, not just its first markup, so that the next
            // insertion goes behind all of it.
            m_nNodeOffset = nodeOffset;
            m_nNodeLength = nodeLength;
        }
        return accepted && single;
    }
    if (!tops.empty()) {
        if (childMode) {
            m_iPosChild = tops.front();
        } else {
            m_iPos = tops.front();
            m_iPosParent = ins.parent;
            m_iPosChild = 0;
            m_nNodeType = MNT_ELEMENT;
        }
    }
    // Tells whether the fragment was a single well-formed element, not whether it was inserted:
    // with two top-level elements the text is in the document and the result is false.
    return accepted && single;
}

bool CMarkupDocument::SetAttribute(int index, const QString &name, const QString &value, int flags)
{
    if ((m_nDocFlags & MDF_READFILE) || name.isEmpty())
        return false;
    int tagStart;
    // Chosen as in GetAttribute: an element by its index, or the current processing instruction by
    // index 0.
    const bool element = index > 0 && index < m_table.Size() &&
                         !(m_table[index].levelFlags & MEP_DELETED) &&
                         (index != m_iPos || m_nNodeType == MNT_ELEMENT);
    int tagLength;
    if (element) {
        tagStart = m_table[index].start;
        tagLength = m_table[index].StartTagLen();
    } else if (index == 0 && m_nNodeType == MNT_PROCESSING_INSTRUCTION && m_nNodeLength > 0) {
        tagStart = m_nNodeOffset;
        tagLength = m_nNodeLength;
    } else {
        return false;
    }
    if (tagStart < 0)
        return false;
    // Quotes inside the value are escaped whatever the flags say, because the value is written in
    // double quotes.
    const QString quoted =
        QLatin1Char('"') + EscapeMarkupText(value, flags | MNF_ESCAPEQUOTES) + QLatin1Char('"');
    AttributeRange range;
    int lastTokenEnd = 0;
    int offset;
    int replaceLength;
    QString text;
    if (FindMarkupAttribute(m_strDoc, tagStart, tagLength, name,
                            (m_nDocFlags & MDF_IGNORECASE) != 0, range, &lastTokenEnd)) {
        // The old quotes are replaced with the value. Setting b='1' to 22 replaces three
        // characters by four, a difference of 1. An attribute written without a value keeps its
        // name and gets "=" and the value behind it.
        if (range.hasValue) {
            offset = range.outerStart;
            replaceLength = range.outerLength;
            text = quoted;
        } else {
            offset = range.nameStart + range.nameLength;
            replaceLength = 0;
            text = QLatin1Char('=') + quoted;
        }
    } else {
        // A new attribute goes behind the last token of the tag. In <a b="1" /> that is offset 8,
        // so the blank and "/>" stay at the end.
        offset = lastTokenEnd;
        replaceLength = 0;
        text = QLatin1Char(' ') + name + QLatin1Char('=') + quoted;
    }
    const int delta = int(text.size()) - replaceLength;
    // A start tag longer than this is refused while text and records are still unchanged.
    if (element && m_table[index].StartTagLen() + delta > 0x3FFFFF)
        return false;
    m_strDoc.replace(offset, replaceLength, text);
    if (element) {
        MarkupElementPos &e = m_table[index];
        e.SetStartTagLen(e.StartTagLen() + delta);
        // The element counts as the parent here: its own start stays, its length grows, and its
        // children and everything behind it move.
        ShiftPositions(index, e.firstChild, delta);
    } else {
        m_nNodeLength += delta;
        m_table[0].length += delta;
    }
    m_nDocFlags |= MDF_MODIFIED;
    return true;
}
