/*
 * Converts between byte strings in numbered code pages and UTF-16. A number is first turned into
 * an iconv name; the conversion then borrows a converter from a per-thread cache, works in pieces
 * of at most 4096 output bytes and writes a replacement where iconv stops on input it cannot
 * convert. Byte tables for single-byte code pages are built with the same converters and kept in a
 * second per-thread cache. The system ANSI code page is the one value that threads change in
 * common, so it is atomic and the caches need no lock.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
std::atomic<int> g_systemAnsiCodePage{1252};

struct CharsetCodePage {
    int charset;
    int codePage;
};

// \fcharset numbers and the code pages they stand for.
constexpr CharsetCodePage kCharsets[] = {
    {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {254, 437},
};

// Opened converters, kept per thread for reuse: opening one costs far more
// than a short conversion, and text switches between few code pages. The
// cache is small and bounded; the least recently used converter is closed.
class CConverterCache
{
public:
    static constexpr int MAX_CONVERTERS = 8;

    ~CConverterCache()
    {
        for (const Entry &entry : m_entries)
            iconv_close(entry.cd);
    }

    // A converter reset to its initial state; (iconv_t)-1 when it cannot be opened.
    iconv_t Get(const char *from, const char *to)
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Comparing a QByteArray with a C string compares the text, not the pointer, so
            // callers may pass temporary names.
            if (m_entries[i].from == from && m_entries[i].to == to) {
                // Moves entry i to the front and keeps the order of the others: with i = 2, A B C
                // D becomes C A B D.
                std::rotate(m_entries.begin(), m_entries.begin() + qsizetype(i),
                            m_entries.begin() + qsizetype(i) + 1);
                // An earlier conversion may have stopped in the middle of a shift state or with a
                // letter held back; the reset drops that.
                iconv(m_entries.front().cd, nullptr, nullptr, nullptr, nullptr);
                return m_entries.front().cd;
            }
        }
        iconv_t cd = iconv_open(to, from);
        // A failed open is not remembered, and since it returns before the eviction below, it
        // costs no cached converter.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return cd;
        if (m_entries.size() >= MAX_CONVERTERS) {
            iconv_close(m_entries.back().cd);
            m_entries.pop_back();
        }
        // The cache keeps ownership of cd: callers must not close it, and should use it before
        // they ask for other converters, which could evict it.
        m_entries.insert(m_entries.begin(), Entry{QByteArray(from), QByteArray(to), cd});
        return cd;
    }

private:
    struct Entry {
        QByteArray from;
        QByteArray to;
        iconv_t cd;
    };
    std::vector<Entry> m_entries; // most recently used first
};

CConverterCache &Converters()
{
    // An iconv converter carries state and must not be used by two threads at once, hence one
    // cache per thread. Its destructor closes the converters when the thread ends.
    static thread_local CConverterCache cache;
    return cache;
}

// Converts with iconv; `replacement` stands in for any sequence that cannot be
// converted. Returns false when the conversion could not be opened at all.
bool Convert(const char *from, const char *to, const QByteArray &in, QByteArray &out,
             const QByteArray &replacement, int skipUnit, bool *lossless)
{
    iconv_t cd = Converters().Get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    // Only a first guess, enough for one byte becoming one UTF-16 unit; append grows the array
    // when more is needed.
    out.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buffer[4096];
    if (lossless)
        *lossless = true;
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        // iconv moves src and dst forward and lowers both counts even when it fails, so what was
        // converted before the stop is kept by the append below.
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        // The buffer was full. Nothing is wrong with the input, so the loop goes on from src with
        // an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (incomplete sequence at the end): replace one unit.
        if (lossless)
            *lossless = false;
        out.append(replacement);
        // Limiting the skip to srcLeft keeps the count from wrapping below zero. For UTF-16 input,
        // a lone surrogate skips 2 bytes and a whole pair 4, so an emoji the code page lacks gives
        // one "?" instead of two.
        size_t skip = std::min<size_t>(static_cast<size_t>(skipUnit), srcLeft);
        // From UTF-16 a character beyond the first plane is a pair of units:
        // it is one character and gets one replacement.
        if (skipUnit == 2 && srcLeft >= 4 &&
            QChar::isHighSurrogate(qFromLittleEndian<quint16>(src)) &&
            QChar::isLowSurrogate(qFromLittleEndian<quint16>(src + 2)))
            skip = 4;
        src += skip;
        srcLeft -= skip;
    }
    // The final call without input writes what the converter still holds: a letter waiting for an
    // accent, or the sequence that returns a stateful encoding such as ISO-2022-JP to its initial
    // state.
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<qsizetype>(dst - buffer));
    return true;
}

// The characters of bytes 0x80..0xFF, each converted alone with one converter.
std::shared_ptr<const CodePageByteTable> BuildByteTable(int codePage)
{
    const QByteArray name = IconvNameForCodePage(codePage);
    // A lead byte of a double-byte code page is no character by itself, so such a page has no
    // table.
    if (name.isEmpty() || IsDbcsCodePage(codePage))
        return nullptr;
    iconv_t cd = Converters().Get(name.constData(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto table = std::make_shared<CodePageByteTable>();
    // The lower half is taken as ASCII without asking iconv.
    for (int i = 0; i < 128; ++i)
        (*table)[i] = char16_t(i);
    for (int i = 128; i < 256; ++i) {
        // Resetting before each byte keeps a failed or held-back byte from affecting the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = char(i);
        char16_t out[4] = {};
        char *src = &in;
        size_t srcLeft = 1;
        char *dst = reinterpret_cast<char *>(out);
        size_t dstLeft = sizeof out;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Some converters hold a letter back to join it with a following
        // accent: the flush gives it.
        if (rc != static_cast<size_t>(-1))
            rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        // dstLeft counts bytes: of the 8 in out, 6 left means one unit was produced. A byte that
        // gives no unit or several cannot fill one table entry and becomes U+FFFD.
        const size_t produced = (sizeof out - dstLeft) / 2;
        (*table)[i] = rc != static_cast<size_t>(-1) && produced == 1
                          ? qFromLittleEndian(out[0])
                          : char16_t(0xFFFD);
    }
    return table;
}

struct CachedByteTable {
    int codePage;
    std::shared_ptr<const CodePageByteTable> table;
};

std::vector<CachedByteTable> &ByteTables()
{
    static thread_local std::vector<CachedByteTable> tables; // most recently used first
    return tables;
}
} // namespace

// The one list of supported code pages: IsKnownCodePage and SetSystemAnsiCodePage both go by
// whether the name is empty, so a case added here is accepted by them too.
QByteArray IconvNameForCodePage(int codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1361:
        return "JOHAB";
    case 874:
        return "CP874";
    case 10000:
        return "MACINTOSH";
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 858:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869:
    case 1125:
    case 1133:
        return "CP" + QByteArray::number(codePage);
    case 154:
        return "PT154";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 38598:
        return "ISO-8859-8";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 20936:
        return "GB2312";
    case 51936:
        return "EUC-CN";
    case 20949:
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 50225:
        return "ISO-2022-KR";
    case 50227:
        return "ISO-2022-CN";
    case 10007:
        return "MAC-CYRILLIC";
    case 10017:
        return "MAC-UK";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 10079:
        return "MAC-IS";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    default:
        if (codePage >= 1250 && codePage <= 1258)
            return "CP" + QByteArray::number(codePage);
        // The part number is the distance from 28590: 28592 gives ISO-8859-2 and 28605 gives
        // ISO-8859-15.
        if (codePage >= 28592 && codePage <= 28605)
            return "ISO-8859-" + QByteArray::number(codePage - 28590);
        return QByteArray();
    }
}

// Falls back in steps: an unknown number is read as CP1252, a known one whose converter cannot be
// opened is tried again as CP1252, and if that fails too the bytes are taken as Latin-1.
QString DecodeCodePage(const QByteArray &bytes, int codePage)
{
    if (bytes.isEmpty())
        return QString();
    QByteArray name = IconvNameForCodePage(codePage);
    if (name.isEmpty())
        name = "CP1252";
    QByteArray utf16;
    // U+FFFD in UTF-16LE.
    const QByteArray replacement("\xFD\xFF", 2);
    // Naming the byte order in "UTF-16LE" keeps iconv from putting a byte order mark before the
    // text.
    if (!Convert(name.constData(), "UTF-16LE", bytes, utf16, replacement, 1, nullptr)) {
        if (!Convert("CP1252", "UTF-16LE", bytes, utf16, replacement, 1, nullptr))
            return QString::fromLatin1(bytes);
    }
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QByteArray EncodeCodePage(const QString &text, int codePage, bool *lossless)
{
    // Set before the early return, so that an empty text counts as written without loss.
    if (lossless)
        *lossless = true;
    if (text.isEmpty())
        return QByteArray();
    // For an unknown number, lossless tells about the CP1252 result, not about the code page asked
    // for.
    QByteArray name = IconvNameForCodePage(codePage);
    if (name.isEmpty())
        name = "CP1252";
    const QByteArray in(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray out;
    // Unlike decoding, there is no second try with CP1252: without a converter the text goes out
    // as Latin-1 and is reported as lossy even if every character fitted.
    if (!Convert("UTF-16LE", name.constData(), in, out, QByteArray("?"), 2, lossless)) {
        if (lossless)
            *lossless = false;
        return text.toLatin1();
    }
    return out;
}

int CodePageForCharset(int charset)
{
    // Tested before the table, whose entry for 0 therefore serves only the reverse lookup. With a
    // system code page of 1250, character set 0 gives 1250, not 1252.
    if (charset == 0)
        return SystemAnsiCodePage();
    for (const auto &entry : kCharsets)
        if (entry.charset == charset)
            return entry.codePage;
    return 0;
}

int CharsetForCodePage(int codePage)
{
    for (const auto &entry : kCharsets)
        if (entry.codePage == codePage)
            return entry.charset;
    // 0 is also the answer for 1252, so a caller cannot tell a code page without a character set,
    // such as 65001, from 1252.
    return 0;
}

bool IsDbcsCodePage(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

bool IsDbcsLeadByte(int codePage, unsigned char byte)
{
    switch (codePage) {
    case 932:
        // The gap from 0xA0 to 0xDF matters: half-width katakana are single bytes there, and
        // treating them as lead bytes would swallow the following character.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    case 1361:
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xF9);
    default:
        return false;
    }
}

int SystemAnsiCodePage()
{
    return g_systemAnsiCodePage.load();
}

QString CodePageName(int codePage)
{
    if (codePage == 65001)
        return QStringLiteral("UTF-8");
    return QStringLiteral("Windows-%1").arg(codePage);
}

void SetSystemAnsiCodePage(int codePage)
{
    // A number without an iconv name is replaced by 1252, so readers always get a code page with a
    // known name.
    g_systemAnsiCodePage.store(IconvNameForCodePage(codePage).isEmpty() ? 1252 : codePage);
}

bool IsKnownCodePage(int codePage)
{
    return !IconvNameForCodePage(codePage).isEmpty();
}

// The caller shares ownership of the table, so one it still holds stays valid after the cache has
// dropped it.
std::shared_ptr<const CodePageByteTable> SingleByteTable(int codePage)
{
    std::vector<CachedByteTable> &tables = ByteTables();
    for (size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].codePage == codePage) {
            std::rotate(tables.begin(), tables.begin() + qsizetype(i),
                        tables.begin() + qsizetype(i) + 1);
            return tables.front().table;
        }
    }
    std::shared_ptr<const CodePageByteTable> table = BuildByteTable(codePage);
    if (!table)
        return nullptr; // nothing is kept for a code page that cannot be converted
    // Room is made only after the new table was built, so a failed build pushes nothing out. The
    // last entry is the least recently used, because each hit moves its table to the front.
    if (tables.size() >= MAX_CACHED_BYTE_TABLES)
        tables.pop_back();
    tables.insert(tables.begin(), CachedByteTable{codePage, table});
    return table;
}

int CachedByteTableCount()
{
    return int(ByteTables().size());
}
