/*
 * Turns markup files in many encodings into UTF-16 text and back, block by block or whole. Opening
 * a stream settles its unit size and, where a byte order mark or the markup names one, its
 * encoding. Reads then pass through ReadBlock, TrimBlock and a converter; writes go from Flush
 * through WriteText to the file. Encoding names become code page numbers, which choose the
 * conversion. These steps share the stream's encoding, file position and result string, and the
 * stream also keeps a stack of open level names with occurrence counts for each depth.
 */
#include "platform/markup_file.h"

#include "platform/codepage.h"
#include "platform/markup_document.h"
#include "platform/markup_parser.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

// ---------------------------------------------------------------------------
// Encoding names

namespace
{
// Code page number, then the names that stand for it (lower case).
const char *const kEncodingNames[] = {
    "154:cp154,csptcp154,cyrillic-asian,pt154,ptcp154",
    "437:codepage437,cp437,cspc8,cspc8codepage437,ibm437",
    "708:asmo-708",
    "720:dos-720",
    "737:cp737,ibm737",
    "775:cp500,cp775,csibm500,cspc775baltic,ebcdic-cp-be,ebcdic-cp-ch,ibm775",
    "850:cp850,cspc850multilingual,ibm850",
    "852:cp852,cspcp852,ibm852",
    "853:cp853",
    "855:cp855,csibm855,ibm855",
    "857:cp857,csibm857,ibm857",
    "858:ccsid00858,cp00858,cp858,ibm00858,pc-multilingual-850+euro",
    "860:cp860,csibm860,ibm860",
    "861:cp-is,cp861,csibm861,ibm861",
    "862:cp862,cspc862latinhebrew,dos-862,ibm862",
    "863:cp863,csibm863,ibm863",
    "864:cp864,csibm864,ibm864",
    "865:cp865,csibm865,ibm865",
    "866:cp866,csibm866,ibm866",
    "869:cp-gr,cp869,csibm869,ibm869",
    "874:cp874,dos-874,iso-8859-11,tis-620,windows-874",
    "932:cp932,csshiftjis,cswindows31j,ms932,ms_kanji,shifft_jis,shifft_jis-ms,shift-jis,"
    "shift_jis,sjis,sjis-ms,sjis-open,sjis-win,windows-31j,windows-932,x-ms-cp932,x-sjis",
    "936:chinese,cn-gb,cp936,csgb2312,csgb231280,csiso58gb231280,gb2312,gb2312-80,gb231280,"
    "gb_2312-80,gbk,iso-ir-58,ms936,windows-936",
    "949:cp949,csksc56011987,iso-ir-149,korean,ks-c-5601,ks-c5601,ks_c_5601,ks_c_5601-1987,"
    "ks_c_5601-1989,ks_c_5601_1987,ksc5601,ksc_5601,uhc",
    "950:big5,big5-hkscs,cn-big5,cp950,csbig5,x-x-big5",
    "1125:cp1125",
    "1133:cp1133,ibm-cp1133",
    "1200:cp1200,ucs-2,ucs-2le,unicode,utf-16,utf-16le,utf16,utf16le",
    "1201:cp1201,ucs-2be,unicodefffe,utf-16be,utf16be",
    "1250:cp1250,ms-ee,windows-1250,x-cp1250",
    "1251:cp1251,ms-cyrl,windows-1251,x-cp1251",
    "1252:cp1252,ms-ansi,windows-1252,x-ansi",
    "1253:cp1253,ms-greek,windows-1253",
    "1254:cp1254,ms-turk,windows-1254",
    "1255:cp1255,ms-hebr,windows-1255",
    "1256:cp1256,cp1256 ,ms-arab,windows-1256",
    "1257:cp1257,winbaltrim,windows-1257",
    "1258:cp1258,windows-1258",
    "1361:cp1361,johab",
    "10000:csmacintosh,mac,macintosh",
    "10001:x-mac-japanese",
    "10002:x-mac-chinesetrad",
    "10003:x-mac-korean",
    "10004:x-mac-arabic",
    "10005:x-mac-hebrew",
    "10006:x-mac-greek",
    "10007:x-mac-cyrillic",
    "10008:x-mac-chinesesimp",
    "10010:x-mac-romanian",
    "10017:x-mac-ukrainian",
    "10021:x-mac-thai",
    "10029:x-mac-ce",
    "10079:x-mac-icelandic",
    "10081:x-mac-turkish",
    "10082:x-mac-croatian",
    "12000:cp12000,utf-32,utf-32le,utf32,utf32le",
    "12001:cp12001,utf-32be,utf32be",
    "20000:x-chinese-cns,x-chinese_cns",
    "20001:x-cp20001",
    "20002:x-chinese-eten,x_chinese-eten",
    "20003:x-cp20003",
    "20004:x-cp20004",
    "20005:x-cp20005",
    "20105:x-ia5",
    "20106:x-ia5-german",
    "20107:x-ia5-swedish",
    "20108:x-ia5-norwegian",
    "20127:ansi_x3.4-1968,ansi_x3.4-1986,ascii,cp367,csascii,ibm367,iso-ir-6,iso-ir-6us,"
    "iso646-us,iso_646.irv:1991,us,us-ascii",
    "20261:x-cp20261",
    "20269:x-cp20269",
    "20866:cskoi8r,koi,koi8,koi8-r,koi8r",
    "21866:koi8-ru,koi8-u",
    "20932:cseucpkdfmtjapanese,euc-jp,extended_unix_code_packed_format_for_japanese",
    "20936:x-cp20936",
    "20949:x-cp20949",
    "28591:cp819,csisolatin1,ibm819,iso-8859-1,iso-ir-100,iso8859-1,iso_8859-1,"
    "iso_8859-1:1987,l1,latin1",
    "28592:csisolatin2,iso-8859-2,iso-ir-101,iso8859-2,iso_8859-2,iso_8859-2:1987,l2,latin2",
    "28593:csisolatin3,iso-8859-3,iso-ir-109,iso8859-3,iso_8859-3,iso_8859-3:1988,l3,latin3",
    "28594:csisolatin4,iso-8859-4,iso-ir-110,iso8859-4,iso_8859-4,iso_8859-4:1988,l4,latin4",
    "28595:csisolatin5,csisolatincyrillic,cyrillic,iso-8859-5,iso-ir-144,iso8859-5,iso_8859-5,"
    "iso_8859-5:1988",
    "28596:arabic,csisolatinarabic,ecma-114,iso-8859-6,iso-ir-127,iso8859-6,iso_8859-6,"
    "iso_8859-6:1987",
    "28597:csisolatingreek,ecma-118,elot_928,greek,greek8,iso-8859-7,iso-ir-126,iso8859-7,"
    "iso_8859-7,iso_8859-7:1987",
    "28598:csisolatinhebrew,hebrew,iso-8859-8,iso-ir-138,iso8859-8,iso_8859-8,iso_8859-8:1988,"
    "visual",
    "28599:iso-8859-9,iso-ir-148,iso8859-9,iso_8859-9,iso_8859-9:1989,l5,latin5",
    "28603:iso-8859-13,iso8859-13",
    "28605:iso-8859-15,iso8859-15,iso_8859-15,l9,latin-9,latin9",
    "29001:x-europa",
    "38598:iso-8859-8-i,iso8859-8-i,logical",
    "50220:iso-2022-jp",
    "50221:_iso-2022-jp,cp50221,csiso2022jp,iso-2022-jp-ms,iso2022-jp-ms,ms50221,windows-50221",
    "50222:_iso-2022-jp$sio",
    "50225:csiso2022kr,iso-2022-kr,iso2022-kr",
    "50227:x-cp50227",
    "51932:cp51932,ms51932,windows-51932,x-euc,x-euc-jp",
    "51936:euc-cn,x-euc-cn",
    "51949:cseuckr,euc-kr",
    "52936:hz-gb-2312",
    "54936:gb18030,iso-4873:1986",
    "57002:x-iscii-de",
    "57003:x-iscii-be",
    "57004:x-iscii-ta",
    "57005:x-iscii-te",
    "57006:x-iscii-as",
    "57007:x-iscii-or",
    "57008:x-iscii-ka",
    "57009:x-iscii-ma",
    "57010:x-iscii-gu",
    "57011:x-iscii-pa",
    "65000:csunicode11utf7,unicode-1-1-utf-7,utf-7,x-unicode-2-0-utf-7",
    "65001:cp65001,unicode-1-1-utf-8,unicode-2-0-utf-8,utf-8,utf8,x-unicode-2-0-utf-8",
};

// The name table is parsed once, on first use, and then shared. Keys are lower case, so a caller
// must fold a name before looking it up.
const QHash<QString, int> &EncodingTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const char *line : kEncodingNames) {
            const QString entry = QString::fromLatin1(line);
            // The first colon ends the number. Later ones belong to names, as in iso_646.irv:1991
            // under 20127, so the line must not be split at every colon.
            const int colon = int(entry.indexOf(QLatin1Char(':')));
            const int codePage = entry.left(colon).toInt();
            for (const QString &name : entry.mid(colon + 1).split(QLatin1Char(',')))
                t.insert(name, codePage);
        }
        return t;
    }();
    return table;
}

constexpr int CP_UTF16 = 1200;
constexpr int CP_UTF16BE = 1201;
// EncodingToCodePage gives this number for names that begin with upper-case UTF-32, while the
// table gives 12000 for utf-32. ToUtf16 and FromUtf16 therefore list both cases together.
constexpr int CP_UTF32 = 65005;
constexpr int CP_UTF8 = 65001;

// Folds the unknown result -1 into 0, so an unrecognised name is handled like an empty one and
// ends up at the system ANSI code page.
int CodePageOf(const QString &encoding)
{
    const int cp = EncodingToCodePage(encoding);
    return cp < 0 ? 0 : cp;
}

// The iconv-backed code pages know the system ANSI code page as 0.
int EffectiveCodePage(int cp)
{
    return cp == 0 ? SystemAnsiCodePage() : cp;
}

// Decodes one UTF-8 sequence at i, the way the file test reads it: the lead
// byte tells the number of continuation bytes, which are any bytes from 0x80.
// Returns the sequence length, 0 when it does not decode, -1 when it is cut by the end.
int Utf8SequenceLength(const unsigned char *p, int i, int n, uint *value)
{
    const unsigned char lead = p[i];
    if (lead < 0x80) {
        if (value)
            *value = lead;
        return 1;
    }
    int extra;
    uint v;
    // The highest clear bit below the top two gives the length. For C3 A9, bit 0x20 is clear in
    // C3, so one byte follows and v starts as 3; adding A9 gives (3 << 6) | 0x29 = 0xE9, and the
    // result is 2.
    if (!(lead & 0x20)) {
        extra = 1;
        v = lead & 0x1F;
    } else if (!(lead & 0x10)) {
        extra = 2;
        v = lead & 0x0F;
    } else if (!(lead & 0x08)) {
        extra = 3;
        v = lead & 0x07;
    } else {
        return 0;
    }
    // Bytes 0x80 to 0xBF can also pass the tests above, because those look only at the lower bits.
    // This check has to come before the loop so that such a byte yields 0 and not -1.
    if ((lead & 0xC0) != 0xC0)
        return 0; // a continuation byte cannot lead
    for (int k = 1; k <= extra; ++k) {
        // The end is tested before each byte, so -1 means that everything present so far fits the
        // sequence and only its rest is absent. A wrong byte met earlier gives 0 instead.
        if (i + k >= n)
            return -1;
        if (p[i + k] < 0x80 || p[i + k] >= 0xC0)
            return 0;
        v = (v << 6) | (p[i + k] & 0x3F);
    }
    if (value)
        *value = v;
    return extra + 1;
}
} // namespace

// Returns 0 for an empty name and -1 for one that is unknown or has 100 or more characters.
// CodePageOf merges the two for the converters, but a direct caller can tell them apart.
int EncodingToCodePage(const QString &encoding)
{
    if (encoding.isEmpty())
        return 0;
    // This test is case-sensitive and runs before the folding, so only the upper-case spelling
    // takes this way; other spellings go to the table.
    if (encoding.startsWith(QLatin1String("UTF-32")))
        return CP_UTF32;
    if (encoding.size() >= 100)
        return -1;
    // Only A to Z are folded, by adding 32, which keeps the lookup independent of locale. A copy
    // is changed because the argument is const.
    QString folded = encoding;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return EncodingTable().value(folded, -1);
}

// Lists the code pages for which FromUtf16 does not report lost characters, whatever the encoder
// says about them.
bool NoDefaultCharCodePage(int cp)
{
    return (cp >= 50220 && cp <= 50222) || cp == 50225 || cp == 50227 || cp == 50229 ||
           cp == 52936 || cp == 54936 || (cp >= 57002 && cp <= 57011) || cp == 65000 || cp == 65001;
}

// Checks up to the first NUL byte or the end, so bytes after a NUL have no influence and an empty
// block is valid. With failureAtEnd the caller learns whether the failure is merely a sequence cut
// by the end of the block, which the next block could complete.
bool IsValidUtf8(const QByteArray &bytes, bool *failureAtEnd)
{
    if (failureAtEnd)
        *failureAtEnd = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = int(bytes.size());
    int i = 0;
    while (i < n && p[i]) {
        const int len = Utf8SequenceLength(p, i, n, nullptr);
        if (len <= 0) {
            if (failureAtEnd)
                *failureAtEnd = len < 0;
            return false;
        }
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Conversions

QString MarkupTextConverter::ToUtf16(const QByteArray &source)
{
    const int cp = CodePageOf(m_sourceEncoding);
    switch (cp) {
    case CP_UTF8:
        return QString::fromUtf8(source);
    case CP_UTF16:
        // The bytes are taken as units in memory order without swapping. The division drops an odd
        // last byte.
        return QString(reinterpret_cast<const QChar *>(source.constData()), source.size() / 2);
    case CP_UTF16BE: {
        QString out(source.size() / 2, Qt::Uninitialized);
        const auto *p = reinterpret_cast<const unsigned char *>(source.constData());
        // Each unit is built from its high byte first, so the result does not depend on the byte
        // order of the machine: 00 41 becomes 0x0041.
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
        return out;
    }
    case CP_UTF32:
    case 12000: {
        QString out;
        out.reserve(source.size() / 4);
        const auto *p = reinterpret_cast<const unsigned char *>(source.constData());
        // Stops when fewer than four bytes are left, so an incomplete last unit is ignored.
        for (qsizetype i = 0; i + 3 < source.size(); i += 4) {
            const uint v = p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (uint(p[i + 3]) << 24);
            // Values beyond Unicode and lone surrogate values have no character and become a
            // question mark. Values above 0xFFFF need two units: 0x1F600 is stored as D83D DE00.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                out += QLatin1Char('?');
            else if (v > 0xFFFF) {
                out += QChar(QChar::highSurrogate(v));
                out += QChar(QChar::lowSurrogate(v));
            } else
                out += QChar(char16_t(v));
        }
        return out;
    }
    default:
        return DecodeCodePage(source, EffectiveCodePage(cp));
    }
}

QByteArray MarkupTextConverter::FromUtf16(QStringView source)
{
    // The flag describes the latest call only. It is cleared here because the UTF branches return
    // without setting it.
    m_lost = false;
    const int cp = CodePageOf(m_targetEncoding);
    switch (cp) {
    case CP_UTF8:
        return source.toUtf8();
    case CP_UTF16:
        return QByteArray(reinterpret_cast<const char *>(source.utf16()), source.size() * 2);
    case CP_UTF32:
    case 12000: {
        QByteArray out;
        out.reserve(source.size() * 4);
        for (qsizetype i = 0; i < source.size(); ++i) {
            uint v = source[i].unicode();
            // A high surrogate is joined with the low one after it, and the extra step of i keeps
            // the second half from being written again. A surrogate without its partner is
            // replaced by a question mark.
            if (QChar::isHighSurrogate(v) && i + 1 < source.size() &&
                QChar::isLowSurrogate(source[i + 1].unicode())) {
                v = QChar::surrogateToUcs4(char16_t(v), source[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(v)) {
                v = '?';
            }
            // The lowest byte goes first, so the letter A becomes 41 00 00 00.
            for (int k = 0; k < 4; ++k)
                out += char((v >> (8 * k)) & 0xFF);
        }
        return out;
    }
    default: {
        bool lossless = true;
        QByteArray out = EncodeCodePage(source.toString(), EffectiveCodePage(cp), &lossless);
        // The list is checked with cp itself, before 0 is replaced by the system code page. For a
        // listed page m_lost stays false even if characters were replaced.
        if (!NoDefaultCharCodePage(cp))
            m_lost = !lossless;
        return out;
    }
    }
}

// Sets bytes to the number of bytes at the end of the block that begin a character without
// finishing it, so that TrimBlock can hand them back to the file. False comes back only for UTF-8,
// when none of the last four bytes can start a character; bytes is then 0.
bool MarkupTextConverter::FindIncompleteTail(const QByteArray &block, int &bytes) const
{
    bytes = 0;
    const int cp = CodePageOf(m_sourceEncoding);
    const auto *p = reinterpret_cast<const unsigned char *>(block.constData());
    const int n = int(block.size());
    if (n == 0)
        return true;
    if (cp == CP_UTF16 || cp == CP_UTF16BE) {
        if (n >= 2) {
            // The low byte is read first even for the big-endian code page. TrimBlock fits this by
            // asking for UTF-16 in both cases, since ReadBlock has already swapped big-endian
            // data. A block ending in 3D D8 gives 0xD83D, a high surrogate, so two bytes are held
            // back.
            const char16_t last = char16_t(p[n - 2] | (p[n - 1] << 8));
            if (QChar::isHighSurrogate(last))
                bytes = 2;
        }
        bytes += n % 2;
        return true;
    }
    if (cp == CP_UTF8) {
        // From the last byte back, the first position where a character decodes
        // completely or a lead byte starts a cut one.
        for (int i = n - 1; i >= 0 && i >= n - 4; --i) {
            // A continuation byte says nothing about where its character starts, so the search
            // moves on. For a block ending in E2 82, 82 is passed over, then E2 lacks one byte,
            // the length is -1 and bytes becomes 2.
            if ((p[i] & 0xC0) == 0x80)
                continue;
            const int len = Utf8SequenceLength(p, i, n, nullptr);
            if (len < 0)
                bytes = n - i;
            return true;
        }
        return false;
    }
    const int effective = EffectiveCodePage(cp);
    if (IsDbcsCodePage(effective)) {
        // The walk must start at the front, because a trail byte can have the same value as a lead
        // byte and cannot be told apart from behind. A lead byte in last place carries i past n:
        // with 41 42 81 under 932, i goes 1, 2, 4 and one byte is held back.
        int i = 0;
        while (i < n)
            i += (IsDbcsLeadByte(effective, p[i]) && i + 1 < n + 1) ? 2 : 1;
        if (i > n)
            bytes = 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Encoding named in the text

namespace
{
bool EqualsNoCase(QStringView a, const char *b)
{
    return CompareNoCase(a, QString::fromLatin1(b)) == 0;
}

// Finds the value after charset= in the content attribute of a meta tag. The result is empty when
// there is no such pair.
QString CharsetFromContent(const QString &content)
{
    auto endsToken = [](QChar c) { return EndsMarkupName(c.unicode()); };
    const int n = int(content.size());
    int i = 0;
    // Yields either a word or a single equals sign as its own token, skipping other delimiters. It
    // returns false only at the end of the content, which ends the loop below.
    auto nextToken = [&](QString &token, QChar &delimiter) {
        while (i < n && endsToken(content[i]) && content[i] != u'=')
            ++i;
        if (i < n && content[i] == u'=') {
            delimiter = u'=';
            ++i;
            token.clear();
            return true;
        }
        const int start = i;
        while (i < n && !endsToken(content[i]))
            ++i;
        token = content.mid(start, i - start);
        delimiter = QChar();
        return start < i;
    };
    QString token;
    QChar delimiter;
    bool sawCharset = false;
    bool sawEquals = false;
    while (nextToken(token, delimiter)) {
        if (delimiter == u'=') {
            // An equals sign counts only when the word just before it was charset. For
            // charset=utf8 the flags are set one after the other, and the next word is returned.
            sawEquals = sawCharset;
            continue;
        }
        if (sawCharset && sawEquals)
            return token;
        // Every other word restarts the match, so charset followed by another word without an
        // equals sign does not pick up a later value.
        sawCharset = EqualsNoCase(token, "charset");
        sawEquals = false;
    }
    return QString();
}
} // namespace

// Looks for an encoding name in the markup itself: first in an XML declaration, then in the meta
// tags of an HTML head. The scan gives up at a syntax error, at the end of the head or at a first
// element other than html, so ordinary documents are not read through.
QString DetectMarkupEncoding(const QString &source)
{
    QString text = source;
    MarkupToken token(text, MDF_IGNORECASE);
    MarkupNode node;
    bool firstStartTag = true;
    for (;;) {
        const int type = token.ScanNode(node);
        if (type == MNT_END_OF_TEXT || type == MNT_SYNTAX_ERROR)
            return QString();
        // Only a declaration at offset 0 counts. It settles the search whether or not it names an
        // encoding.
        if (type == MNT_PROCESSING_INSTRUCTION && node.start == 0 &&
            EqualsNoCase(token.TokenName(), "xml")) {
            // Read the declaration's attributes as those of an element.
            CMarkupDocument element(QLatin1Char('<') + text.mid(2, node.length - 4) +
                                        QStringLiteral("/>"),
                                    MDF_IGNORECASE);
            element.FindElement();
            return element.GetAttribute(QStringLiteral("encoding"));
        }
        if (type == MNT_END_TAG && EqualsNoCase(token.TokenName(), "head"))
            return QString();
        if (type == MNT_ELEMENT) {
            const QStringView name = token.TokenName();
            if (firstStartTag) {
                firstStartTag = false;
                if (!EqualsNoCase(name, "html"))
                    return QString();
                continue;
            }
            if (EqualsNoCase(name, "meta")) {
                QString tag = text.mid(node.start, node.length);
                // A meta tag in HTML often has no closing slash. Replacing the final bracket makes
                // the tag a complete document by itself, so it can be parsed apart from its page.
                if (!node.emptyElement) {
                    tag.chop(1);
                    tag += QStringLiteral("/>");
                }
                CMarkupDocument meta(tag, MDF_IGNORECASE);
                if (!meta.FindElement())
                    continue;
                if (EqualsNoCase(meta.GetAttribute(QStringLiteral("http-equiv")), "Content-Type")) {
                    // The first Content-Type tag with content decides, even if no charset is found
                    // in it; later meta tags are then not looked at.
                    const QString content = meta.GetAttribute(QStringLiteral("content"));
                    if (!content.isEmpty())
                        return CharsetFromContent(content);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Stream file steps

void MarkupStream::SetFileError(int error, const QString &message)
{
    // A negative error means that errno holds the cause. Callers set errno to 0 before the file
    // operation, so an old value from elsewhere is not reported; if it is still 0, no system
    // message is added.
    const int n = error >= 0 ? error : errno;
    QString msg = message;
    if (msg.isEmpty() && n)
        msg = QString::fromLocal8Bit(std::strerror(n));
    // The message is held to its first line and then to 100 characters, to keep the result entry
    // short.
    for (int i = 0; i < msg.size(); ++i) {
        if (msg[i] == u'\r' || msg[i] == u'\n') {
            msg.truncate(i);
            break;
        }
    }
    msg.truncate(100);
    AddMarkupResult(m_result, "file_error", &msg, MRF_MSG | MRF_NUMBER, n);
    // m_failure keeps the first failure, since later ones are often only its consequences. All of
    // them are still added to m_result.
    if (!m_failed)
        m_failure = msg;
    m_failed = true;
}

// Opens for reading, appending or writing, in that order of preference if several flags are set.
// Reading learns the encoding from the file, while writing takes it from the flags. A failure
// leaves its reason in m_result.
bool MarkupStream::Open(const QString &path)
{
    const bool reading = (m_flags & MDF_READFILE) != 0;
    const bool appending = (m_flags & MDF_APPENDFILE) != 0;
    const char *mode = reading ? "rb" : appending ? "ab" : "wb";
    errno = 0;
    m_file = std::fopen(QFile::encodeName(path).constData(), mode);
    if (!m_file) {
        SetFileError();
        return false;
    }
    m_unitSize = 1;
    int bomLength = 0;
    if (reading) {
        if (std::fseek(m_file, 0, SEEK_END) != 0) {
            SetFileError();
            return false;
        }
        m_fileSize = std::ftell(m_file);
        std::rewind(m_file);
        if (m_fileSize < 0) {
            SetFileError();
            return false;
        }
        if (m_fileSize > 0) {
            // At most the first 1024 bytes are examined, so a declaration further in is not found
            // here.
            QByteArray sample(int(std::min<qint64>(m_fileSize, 1024)), '\0');
            if (std::fread(sample.data(), 1, size_t(sample.size()), m_file) !=
                size_t(sample.size())) {
                SetFileError();
                return false;
            }
            // Flags passed in by the caller are dropped for a file with content, so that
            // afterwards they tell what the file really starts with.
            m_flags &= ~(MDF_UTF16LE | MDF_UTF8PREAMBLE | MDF_UTF16BE);
            if (sample.startsWith("\xEF\xBB\xBF")) {
                m_flags |= MDF_UTF8PREAMBLE;
                m_encoding = QStringLiteral("UTF-8");
                bomLength = 3;
            } else if (sample.startsWith("\xFF\xFE")) {
                m_flags |= MDF_UTF16LE;
                m_encoding = QStringLiteral("UTF-16LE");
                m_unitSize = 2;
                bomLength = 2;
            } else if (sample.startsWith("\xFE\xFF")) {
                m_flags |= MDF_UTF16BE;
                m_encoding = QStringLiteral("UTF-16BE");
                m_unitSize = 2;
                bomLength = 2;
            } else {
                // Names and tags in a declaration are ASCII, so decoding the sample as UTF-8 is
                // enough to find them. Text that does not start like markup keeps an empty
                // encoding, which makes ReadText test the bytes.
                m_encoding = DetectMarkupEncoding(QString::fromUtf8(sample));
                if (m_encoding.isEmpty() && sample.startsWith('<'))
                    m_encoding = QStringLiteral("UTF-8");
            }
            // The sample has moved the file position, so it is set back to just behind the mark,
            // or to the start if there is none.
            if (std::fseek(m_file, bomLength, SEEK_SET) != 0) {
                SetFileError();
                return false;
            }
        }
    } else {
        if (appending) {
            std::fseek(m_file, 0, SEEK_END);
            m_fileSize = std::max<qint64>(0, std::ftell(m_file));
        }
        QByteArray bom;
        if (m_flags & MDF_UTF8PREAMBLE) {
            bom = QByteArray("\xEF\xBB\xBF");
            m_encoding = QStringLiteral("UTF-8");
        } else if (m_flags & MDF_UTF16LE) {
            bom = QByteArray("\xFF\xFE");
            m_encoding = QStringLiteral("UTF-16LE");
            m_unitSize = 2;
        } else if (m_flags & MDF_UTF16BE) {
            bom = QByteArray("\xFE\xFF");
            m_encoding = QStringLiteral("UTF-16BE");
            m_unitSize = 2;
        }
        // The mark may stand only at the very beginning, so appending to a file with content
        // writes none.
        if (!bom.isEmpty() && m_fileSize == 0) {
            if (std::fwrite(bom.constData(), 1, size_t(bom.size()), m_file) != size_t(bom.size())) {
                SetFileError();
                return false;
            }
            bomLength = int(bom.size());
        }
    }
    // When reading, the position includes the mark, so m_fileSize - m_filePos is what is left: a
    // file of 103 bytes with a UTF-8 mark leaves 100.
    m_filePos = appending ? m_fileSize : bomLength;
    if (bomLength)
        AddMarkupResult(m_result, "bom");
    return true;
}

// May be called again or without an open file; both count as success. The result matters after
// writing, because buffered data may reach the disk only here and fail then.
bool MarkupStream::Close()
{
    if (!m_file)
        return true;
    errno = 0;
    const int rc = std::fclose(m_file);
    m_file = nullptr;
    if (rc != 0) {
        SetFileError();
        return false;
    }
    return true;
}

// Works in both directions. A caller with an empty name receives the detected encoding, and a
// caller with a name overrides it, except in a file of two-byte units, where the mark decides.
void MarkupStream::SetEncoding(QString *encoding)
{
    if (!encoding)
        return;
    if (m_unitSize == 2 || encoding->isEmpty())
        *encoding = m_encoding;
    else
        m_encoding = *encoding;
}

// Reads up to m_blockSize bytes and leaves them without NUL units and, for big-endian files,
// swapped. A short read is no error unless the file reports one; the buffer just becomes smaller.
bool MarkupStream::ReadBlock(QByteArray &buffer)
{
    buffer.resize(qsizetype(m_blockSize));
    errno = 0;
    const size_t got =
        m_blockSize > 0 ? std::fread(buffer.data(), 1, size_t(m_blockSize), m_file) : 0;
    if (got != size_t(m_blockSize) && std::ferror(m_file)) {
        SetFileError();
        return false;
    }
    buffer.resize(qsizetype(got));
    if (m_unitSize == 2 && buffer.size() % 2) {
        // An odd last byte of a UTF-16 file cannot form a unit.
        buffer.chop(1);
    }
    m_units = buffer.size() / m_unitSize;
    AddMarkupResult(m_result, "read", &m_encoding, MRF_ENCODING | MRF_LENGTH, int(m_units));
    // Counts the bytes taken from the file, not those kept, because NUL units and an odd byte have
    // been consumed as well.
    m_filePos += qint64(got);

    // NUL units are dropped.
    int removed = 0;
    char *p = buffer.data();
    const qsizetype n = buffer.size();
    qsizetype out = 0;
    if (m_unitSize == 2) {
        for (qsizetype i = 0; i + 1 < n; i += 2) {
            // In UTF-16 both bytes must be zero. Testing single bytes would tear apart plain
            // letters such as 41 00. The kept bytes are moved down in place, which works because
            // out never passes i.
            if (p[i] == 0 && p[i + 1] == 0) {
                ++removed;
                continue;
            }
            p[out++] = p[i];
            p[out++] = p[i + 1];
        }
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == 0) {
                ++removed;
                continue;
            }
            p[out++] = p[i];
        }
    }
    if (removed) {
        buffer.resize(out);
        m_units -= removed;
        AddMarkupResult(m_result, "nulls_removed", nullptr, MRF_COUNT, removed);
    }
    if (m_unitSize == 2 && (m_flags & MDF_UTF16BE)) {
        for (qsizetype i = 0; i + 1 < buffer.size(); i += 2)
            std::swap(p[i], p[i + 1]);
        AddMarkupResult(m_result, "endian_swap");
    }
    return true;
}

// Moves an unfinished last character back to the file so that the next block starts with it whole.
// If a UTF-8 block ends after the first two bytes of E2 82 AC, the file and m_filePos go back by 2
// and the buffer loses them.
bool MarkupStream::TrimBlock(QByteArray &buffer)
{
    const QString encoding = (m_unitSize == 2) ? QStringLiteral("UTF-16") : m_encoding;
    MarkupTextConverter converter(QString(), encoding);
    int tail = 0;
    if (!converter.FindIncompleteTail(buffer, tail)) {
        // An empty encoding is reported as ANSI because the converters use the system code page
        // for it.
        const QString name = m_encoding.isEmpty() ? QStringLiteral("ANSI") : m_encoding;
        AddMarkupResult(m_result, "truncation_error", &name, MRF_ENCODING);
        return false;
    }
    if (tail > 0 && tail <= buffer.size()) {
        std::fseek(m_file, -tail, SEEK_CUR);
        buffer.chop(tail);
        m_filePos -= tail;
        m_units = buffer.size() / m_unitSize;
        AddMarkupResult(m_result, "read", nullptr, MRF_MODIFY | MRF_LENGTH, int(m_units));
    }
    return true;
}

// Reads one block as UTF-16 text. With no file or no block size it reports a read of length 0 and
// succeeds, so an empty file is not a failure.
bool MarkupStream::ReadText(QString &text)
{
    text.clear();
    if (m_blockSize <= 0 || !m_file) {
        AddMarkupResult(m_result, "read", &m_encoding, MRF_ENCODING | MRF_LENGTH, 0);
        return true;
    }
    bool last = false;
    const qint64 left = m_fileSize - m_filePos;
    // The last block is shortened to what is left and is never trimmed, as no later block could
    // complete its final character.
    if (m_blockSize >= left) {
        m_blockSize = std::max<qint64>(left, 0);
        last = true;
    }
    QByteArray buffer;
    if (!ReadBlock(buffer))
        return false;
    if (m_unitSize == 2) {
        if (!last)
            TrimBlock(buffer);
        text = QString(reinterpret_cast<const QChar *>(buffer.constData()), buffer.size() / 2);
        return true;
    }
    if (m_encoding.isEmpty()) {
        bool cutAtEnd = false;
        // This must come before TrimBlock, which needs the encoding to know where characters end.
        // A sequence cut by the block's end does not speak against UTF-8 unless the file ends
        // there too. If the test fails, m_encoding stays empty and the next block is tested again.
        const bool valid = IsValidUtf8(buffer, &cutAtEnd);
        if (valid || (cutAtEnd && !last)) {
            m_encoding = QStringLiteral("UTF-8");
            AddMarkupResult(m_result, "read", &m_encoding, MRF_MODIFY | MRF_ENCODING);
        }
        AddMarkupResult(m_result, "utf8_detection");
    }
    if (!last)
        TrimBlock(buffer);
    MarkupTextConverter converter(QStringLiteral("UTF-16"), m_encoding);
    text = converter.ToUtf16(buffer);
    const QString utf16 = QStringLiteral("UTF-16");
    AddMarkupResult(m_result, "converted_to", &utf16, MRF_ENCODING | MRF_LENGTH, int(text.size()));
    return true;
}

// Drops the text before scanStart, appends the next block and returns how many units were dropped,
// by which the caller must shift its offsets. -1 means that nothing was added.
int MarkupStream::Refill(QString &text, int scanStart)
{
    if (!m_file || m_filePos >= m_fileSize)
        return -1;
    const int drop = std::clamp(scanStart, 0, int(text.size()));
    text.remove(0, drop);
    // The text is shortened before the read, so after a failed read -1 hides the shift, but
    // m_dropped still has it. The early return above leaves both untouched.
    m_dropped = drop;
    const int inUse = int(text.size());
    // Doubling the size when little or nothing could be dropped lets a long token fit after a few
    // refills.
    if (drop == 0 || inUse > m_bufferSize / 2)
        m_bufferSize *= 2;
    // The request is a multiple of 4 and at least 4, so one UTF-8 character of any length fits and
    // trimming cannot use up the whole block. With a buffer size of 100 and 37 in use, 63 is
    // rounded down to 60 and 64 bytes are asked for.
    m_blockSize = qint64(std::max(0, m_bufferSize - inUse) & ~3) + 4;
    QString more;
    const qint64 before = m_filePos;
    if (!ReadText(more) || m_filePos <= before) {
        // A file that shrank under us must not make the scanner wait forever.
        m_fileSize = m_filePos;
        return -1;
    }
    text += more;
    return drop;
}

// Needs an open file. The reported length is given separately because it counts units for UTF-16
// but bytes for other encodings.
bool MarkupStream::WriteBytes(const QByteArray &bytes, int reportedLength)
{
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file) != size_t(bytes.size())) {
        SetFileError();
        return false;
    }
    m_filePos += bytes.size();
    AddMarkupResult(m_result, "write", &m_encoding, MRF_ENCODING | MRF_LENGTH, reportedLength);
    return true;
}

bool MarkupStream::WriteUnits(const char16_t *units, int count)
{
    // The units are copied first, so swapping for a big-endian file leaves the caller's text as it
    // was. The caller must not pass a count beyond the end of its text.
    QByteArray bytes(reinterpret_cast<const char *>(units), qsizetype(count) * 2);
    if (m_flags & MDF_UTF16BE) {
        char *p = bytes.data();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(p[i], p[i + 1]);
        AddMarkupResult(m_result, "endian_swap");
    }
    return WriteBytes(bytes, count);
}

bool MarkupStream::WriteText(const QString &text, int count)
{
    if (count <= 0) {
        AddMarkupResult(m_result, "write", &m_encoding, MRF_ENCODING | MRF_LENGTH, 0);
        return true;
    }
    if (!m_file)
        return false;
    // Set before the attempt, so even a failed write stops Flush from choosing an encoding
    // afterwards.
    m_written = true;
    if (m_unitSize == 2)
        return WriteUnits(reinterpret_cast<const char16_t *>(text.utf16()), count);
    MarkupTextConverter converter(m_encoding, QStringLiteral("UTF-16"));
    const QByteArray bytes = converter.FromUtf16(QStringView(text).left(count));
    const QString utf16 = QStringLiteral("UTF-16");
    AddMarkupResult(m_result, "converted_from", &utf16, MRF_ENCODING | MRF_LENGTH, count);
    if (converter.m_lost)
        AddMarkupResult(m_result, "conversion_loss");
    return WriteBytes(bytes, int(bytes.size()));
}

// Writes the first count units and removes them from text. A count that is negative or too large
// means all of it.
bool MarkupStream::Flush(QString &text, int count, bool flushFile)
{
    m_result.clear();
    if (count < 0 || count > text.size())
        count = int(text.size());
    // The encoding is chosen from the first text to be written, since the markup may declare one,
    // with UTF-8 as the fallback. Later calls keep it, so a file does not change encoding midway.
    if (!m_written && m_encoding.isEmpty()) {
        m_encoding = DetectMarkupEncoding(text);
        if (m_encoding.isEmpty())
            m_encoding = QStringLiteral("UTF-8");
    }
    if (!WriteText(text, count))
        return false;
    // Reached only after a successful write, so text that could not be written stays with the
    // caller.
    text.remove(0, count);
    if (flushFile && m_file) {
        errno = 0;
        if (std::fflush(m_file) != 0) {
            SetFileError();
            return false;
        }
    }
    return true;
}

// m_levelCounts has one slot more than there are levels: slot 0 is for the top and slot d for
// names inside the d-th open level. The new slot is cleared so that counting starts afresh.
void MarkupStream::EnterLevel(const QString &name)
{
    m_levels.push_back(name);
    m_levelCounts.resize(m_levels.size() + 1);
    m_levelCounts.back().clear();
}

void MarkupStream::LeaveLevel()
{
    if (!m_levels.empty()) {
        m_levels.pop_back();
        // Removes the counts of the level just left but keeps those of its parent, so numbering
        // among its siblings goes on.
        m_levelCounts.resize(m_levels.size() + 1);
    }
}

// Keeps the outermost depth levels. With a, b and c open, depth 1 leaves a and the slots 0 and 1;
// a depth that is negative or not below the present one changes nothing.
void MarkupStream::TruncateLevels(int depth)
{
    if (depth >= 0 && depth < int(m_levels.size())) {
        m_levels.resize(size_t(depth));
        m_levelCounts.resize(m_levels.size() + 1);
    }
}

// Returns which occurrence of the name this is at the current depth, starting from 1. A name that
// was not kept because the slot is full returns 1 each time, while names already stored go on
// counting.
int MarkupStream::CountOccurrence(QStringView name)
{
    // Bounded per level: past 256 distinct names, new names are not kept.
    constexpr int MAX_NAMES_PER_LEVEL = 256;
    QString key = name.toString();
    // Folding to upper case makes Item and item share one count when case is ignored.
    if (m_flags & MDF_IGNORECASE) {
        for (QChar &c : key)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
    }
    QHash<QString, int> &counts = m_levelCounts[m_levels.size()];
    auto it = counts.find(key);
    if (it != counts.end())
        return ++it.value();
    if (counts.size() < MAX_NAMES_PER_LEVEL)
        counts.insert(key, 1);
    return 1;
}

// Searches from the innermost level outward, so the nearest of several equal names is found; -1
// means none is open. Passing the index to TruncateLevels removes that level and everything inside
// it.
int MarkupStream::FindLevel(QStringView name) const
{
    const bool ignoreCase = (m_flags & MDF_IGNORECASE) != 0;
    for (int i = int(m_levels.size()) - 1; i >= 0; --i) {
        const QString &level = m_levels[size_t(i)];
        if (level.size() == name.size() &&
            (ignoreCase ? CompareNoCase(level, name) == 0 : QStringView(level) == name))
            return i;
    }
    return -1;
}

// Reads a whole file in one call. The messages go to result on success and on failure, text is
// emptied in either case, and flags changes only once the read has been tried.
bool ReadMarkupTextFile(const QString &path, QString &text, QString &result, int &flags,
                        QString *encoding)
{
    MarkupStream stream(nullptr, (flags & ~(MDF_WRITEFILE | MDF_APPENDFILE)) | MDF_READFILE);
    const bool opened = stream.Open(path);
    result = stream.m_result;
    // Already copied to result, so it is cleared to keep the opening messages from being added
    // twice.
    stream.m_result.clear();
    text.clear();
    if (!opened)
        return false;
    if (stream.m_fileSize > MarkupStream::MAX_FILE_SIZE) {
        stream.SetFileError(EFBIG);
        result += stream.m_result;
        return false;
    }
    // Has to come between Open, which detects the encoding, and ReadText, which converts with it,
    // for a name given by the caller to take effect.
    stream.SetEncoding(encoding);
    // The block covers all that is left, so ReadText treats it as the last one and trims nothing.
    stream.m_blockSize = stream.m_fileSize - stream.m_filePos;
    const bool ok = stream.ReadText(text);
    stream.Close();
    result += stream.m_result;
    // The mode bits are taken out, so the caller gets back the byte order mark found without a
    // read flag it did not ask for.
    flags = stream.m_flags & ~(MDF_READFILE | MDF_WRITEFILE | MDF_APPENDFILE);
    return ok;
}
