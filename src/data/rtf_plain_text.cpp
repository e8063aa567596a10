/*
 * Turns RTF bytes into plain text in one forward pass, or gives up at the first construct it
 * cannot reproduce. Run splits the input into braces, control words, control symbols, hex escapes
 * and plain bytes; ControlWord, ControlSymbol and TextByte decide what each contributes, and
 * characters reach the output through Append or through Run's shortcut for ASCII. The group stack
 * scopes the destination and the fallback length, while the code page and the pending paragraph
 * mark belong to the whole document. A false from a step travels straight up to RtfPlainTextLight,
 * which empties the partly filled output.
 */
#include "data/rtf_plain_text.h"

#include "platform/codepage.h"
#include "platform/rtf_control_word.h"
#include "platform/rtf_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The token rules, destinations and word meanings below follow the RTF reader
// (platform/rtf_reader.cpp) step for step: a text read here must give exactly
// the characters the reader puts into a document, since every stored position
// hangs on them. Whatever would make the reader build more than paragraphs of
// characters ends the light reading instead (the caller falls back).

namespace
{

enum class Dest : unsigned char { Normal, Skip, FontTable, ColorTable };

struct Group {
    Dest dest = Dest::Normal;
    int uc = 1;
};

// Destinations whose content the reader never shows.
bool IsSkippedDestination(std::string_view name)
{
    static const std::unordered_set<std::string_view> names = {
        "info",       "stylesheet", "header",      "headerl",      "headerr",
        "headerf",    "footer",     "footerl",     "footerr",      "footerf",
        "footnote",   "annotation", "pntext",      "revtbl",       "rsidtbl",
        "generator",  "xmlnstbl",   "themedata",   "colorschememapping",
        "latentstyles", "datastore", "filetbl",    "nonshppict",   "objdata",
        "txe",        "xe",         "tc",          "bkmkstart",    "bkmkend",
        "private",    "userprops",  "docvar",      "pgdsctbl",     "listtext",
        "template",   "atnid",      "atnauthor",   "mmathPr",      "wgrffmtfilter",
        "defchp",     "defpap",     "fchars",      "lchars",       "pgptbl",
        "protusertbl", "ftnsep",    "ftnsepc",     "ftncn",        "aftnsep",
        "aftnsepc",   "aftncn",     "blipuid",     "picprop",      "shpinst",
        "objclass",   "objname",    "shptxt",      "oleclsid",     "nonesttables",
        "title",      "subject",    "author",      "operator",     "keywords",
        "comment",    "doccomm",    "company",
    };
    return names.count(name) != 0;
}

// Words after which the reader builds more than characters (pictures,
// objects, fields, lists, tables): the light reading gives up on them.
bool IsStructureBeyondText(std::string_view word)
{
    static const std::unordered_set<std::string_view> words = {
        "pict",    "shppict", "fldinst",  "fldrslt",          "field",    "object",
        "result",  "nesttableprops", "listtable", "listoverridetable", "leveltext",
        "pn",      "pntxta",  "pntxtb",   "intbl",            "ls",       "ilvl",
        "cell",    "nestcell", "row",     "bin",
    };
    return words.count(word) != 0;
}


// Gives -1 for a character that is no hex digit, which Run uses to recognise a broken escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that Run may copy in one stretch: 0x20 to 0x7F without the backslash and the braces. Tabs,
// line ends and bytes from 0x80 up stop the stretch because each needs handling of its own.
constexpr std::array<bool, 256> PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b)
        plain[b] = b != '\\' && b != '{' && b != '}';
    return plain;
}();

// Holds bare pointers into the RTF and a reference to the output, so both must outlive it. An
// object serves one Run, which uses up its position and state.
class LightReader
{
public:
    LightReader(const QByteArray &rtf, QString &out)
        : m_p(rtf.constData()), m_end(rtf.constData() + rtf.size()), m_out(out)
    {
        m_docCodePage = SystemAnsiCodePage();
    }

    bool Run();

private:
    Group &Cur() { return m_groups.back(); }

    // A character of the text. Characters a document would take as the end of
    // a paragraph or as an object, and halves of surrogate pairs, are left to
    // the full reader.
    bool Append(char16_t c)
    {
        if (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        BeginContent();
        m_out.append(QChar(c == 0x2028 ? u'\v' : c));
        return true;
    }
    // A paragraph mark becomes text once more content follows; the last one
    // is the document's own final mark.
    void BeginContent()
    {
        if (m_pendingPar) {
            m_pendingPar = false;
            m_out.append(QChar(u'\r'));
        }
    }
    // The table is looked up again only when the code page changes. If a page has no table, 1252
    // stands in and is remembered under the requested page, so the lookup is not repeated for
    // every byte.
    bool AppendByte(unsigned char b)
    {
        if (IsDbcsCodePage(m_docCodePage))
            return false;
        if (m_docCodePage != m_tableCodePage || !m_table) {
            m_table = SingleByteTable(m_docCodePage);
            if (!m_table)
                m_table = SingleByteTable(1252);
            if (!m_table)
                return false;
            m_tableCodePage = m_docCodePage;
        }
        return Append((*m_table)[b]);
    }
    bool TextByte(unsigned char b)
    {
        if (Cur().dest != Dest::Normal) {
            if (Cur().dest == Dest::FontTable && b != ';' && m_ucSkip > 0)
                --m_ucSkip;
            return true;
        }
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return true;
        }
        if (b < 0x20)
            return b == '\t' ? Append(u'\t') : true;
        return AppendByte(b);
    }
    bool ControlSymbol(char c);
    bool ControlWord(std::string_view word, bool hasParam, int param);

    const char *m_p;
    const char *m_end;
    QString &m_out;
    std::vector<Group> m_groups;
    // Set by \* and consumed by the next control word; a brace drops it.
    bool m_starPending = false;
    int m_ucSkip = 0;
    bool m_pendingPar = false;
    int m_docCodePage = 1252;
    std::shared_ptr<const CodePageByteTable> m_table;
    int m_tableCodePage = 0;
};

bool LightReader::ControlSymbol(char c)
{
    if (c == ';')
        return true; // ends a font or colour table entry
    const bool normal = Cur().dest == Dest::Normal;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        return TextByte(static_cast<unsigned char>(c));
    case '*':
        m_starPending = true;
        return true;
    case '~':
        // Outside normal text the symbol is swallowed and reading goes on; only a refused Append
        // ends it.
        return !normal || Append(0x00A0);
    case '-':
        return !normal || Append(0x00AD);
    case '_':
        return !normal || Append(0x2011);
    // A backslash right before a line end means the same as \par, unlike a bare line end, which
    // Run drops.
    case '\r':
    case '\n':
        return ControlWord("par", false, 0);
    case '\t':
        return ControlWord("tab", false, 0);
    default:
        return true;
    }
}

// The order of the tests matters. Skipped groups come first, so a picture or table word inside
// them does not end the reading; structure words come before the star test, so a starred \shppict
// gives up instead of being skipped.
bool LightReader::ControlWord(std::string_view word, bool hasParam, int param)
{
    const bool star = m_starPending;
    m_starPending = false;
    // The reference stays valid throughout because only Run pushes and pops groups.
    Group &g = Cur();
    if (g.dest == Dest::Skip)
        return true;
    if (m_ucSkip > 0 && word != "u") {
        --m_ucSkip;
        return true;
    }
    // Fonts of another character set read their bytes in a code page of
    // their own.
    if (word == "fcharset" && param != 0)
        return false;
    if (IsStructureBeyondText(word))
        return false;
    if (word == "fonttbl") {
        g.dest = Dest::FontTable;
        return true;
    }
    if (word == "colortbl") {
        g.dest = Dest::ColorTable;
        return true;
    }
    // A star marks a destination that a reader may ignore, so a starred word not handled above
    // hides the rest of its group.
    if (word == "shp" || word == "sp" || IsSkippedDestination(word) || star) {
        g.dest = Dest::Skip;
        return true;
    }
    if (g.dest == Dest::FontTable) {
        if (word == "u")
            m_ucSkip = g.uc;
        return true;
    }
    if (g.dest != Dest::Normal)
        return true;

    // An unknown page number leaves the current page in place. The last of these words wins, so in
    // "\ansi\ansicpg1252" the page ends up as 1252.
    if (word == "ansicpg") {
        if (IsKnownCodePage(param))
            m_docCodePage = param;
    } else if (word == "ansi") {
        m_docCodePage = SystemAnsiCodePage();
    } else if (word == "mac") {
        m_docCodePage = 10000;
    } else if (word == "pc") {
        m_docCodePage = 437;
    } else if (word == "pca") {
        // Emitting the earlier mark first keeps empty paragraphs: "a\par\par b\par" gives
        // "a\r\rb", with the last mark left pending.
        m_docCodePage = 850;
    } else if (word == "par" || word == "page" || word == "sect") {
        BeginContent();
        m_pendingPar = true;
    } else if (word == "line") {
        return Append(0x2028);
    } else if (word == "tab") {
        return Append(u'\t');
    } else if (word == "u") {
        // RTF writes the number as signed 16 bits, so values above 32767 arrive negative: -10179
        // becomes 55357 (0xD83D), half of a surrogate pair, which Append refuses. Codes below 0x20
        // other than 9 and 11 give no character, but their fallback is still skipped.
        const char16_t code = char16_t(param < 0 ? param + 65536 : param);
        m_ucSkip = g.uc;
        if (code == 9)
            return Append(u'\t');
        if (code == 11)
            return Append(0x2028);
        if (code >= 0x20)
            return Append(code);
    } else if (word == "uc") {
        g.uc = std::clamp(param, 0, 16);
    } else if (const char16_t special = RtfSpecialCharacter(word)) {
        return Append(special);
    }
    // Every other word sets a format the plain text does not show.
    Q_UNUSED(hasParam);
    return true;
}

bool LightReader::Run()
{
    const char *start = m_p;
    while (start < m_end && (*start == ' ' || *start == '\r' || *start == '\n' || *start == '\t'))
        ++start;
    // The length test comes first so that the comparison cannot run past the end.
    if (m_end - start < 5 || std::memcmp(start, "{\\rtf", 5) != 0)
        return false; // read as plain text by the full reader
    m_groups.reserve(64);
    m_groups.emplace_back();
    // The outermost group is already on the stack, so its brace is stepped over here. Its closing
    // brace then finds a single group left and ends the loop; whatever follows is ignored.
    m_p = start + 1;

    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '{') {
            ++m_p;
            m_ucSkip = 0;
            if (int(m_groups.size()) >= CRtfReader::MAX_GROUP_DEPTH)
                return false;
            m_groups.push_back(Cur());
            m_starPending = false;
            continue;
        }
        if (c == '}') {
            ++m_p;
            m_ucSkip = 0;
            m_starPending = false;
            if (m_groups.size() <= 1)
                break; // the document's group closed
            m_groups.pop_back();
            continue;
        }
        if (c == '\\') {
            ++m_p;
            if (m_p >= m_end)
                break;
            const char d = *m_p;
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const RtfControlWord control = ReadRtfControlWord(m_p, m_end);
                const std::string_view word = control.name;
                const bool hasParam = control.hasParam;
                const int param = control.param;
                // Tested here because ControlWord accepts every word in a skipped group. The raw
                // bytes after \bin may contain braces or backslashes and would upset the group
                // count even there.
                if (word == "bin")
                    return false;
                if (!ControlWord(word, hasParam, param))
                    return false;
                continue;
            }
            // Two hex digits make one byte: \'e4 gives 14 << 4 | 4 = 0xE4. A character that is no
            // digit is not consumed, so in "\'4g" the g is read as ordinary text.
            if (d == '\'') {
                ++m_p;
                const int hi = m_p < m_end ? HexValue(*m_p) : -1;
                if (hi >= 0)
                    ++m_p;
                const int lo = (hi >= 0 && m_p < m_end) ? HexValue(*m_p) : -1;
                if (lo >= 0)
                    ++m_p;
                if (hi < 0 || lo < 0)
                    continue; // a broken escape gives nothing
                if (Cur().dest == Dest::Normal && m_ucSkip > 0) {
                    --m_ucSkip;
                    continue;
                }
                if (!TextByte(static_cast<unsigned char>(hi << 4 | lo)))
                    return false;
                continue;
            }
            ++m_p;
            // A skipped symbol counts as one fallback character, but \* must still get through to
            // mark the word after it.
            if (m_ucSkip > 0 && Cur().dest == Dest::Normal && d != '*') {
                --m_ucSkip;
                continue;
            }
            if (!ControlSymbol(d))
                return false;
            continue;
        }
        if (c == '\r' || c == '\n' || c == 0) {
            ++m_p;
            continue;
        }
        // ASCII goes straight to the output without the code page table, so such text is read even
        // under a double-byte page. The first byte is known to be plain here, so the stretch is
        // never empty and one BeginContent covers it.
        if (Cur().dest == Dest::Normal && m_ucSkip == 0 && static_cast<unsigned char>(c) >= 0x20 &&
            static_cast<unsigned char>(c) < 0x80) {
            const char *s = m_p;
            while (m_p < m_end && PLAIN_BYTES[static_cast<unsigned char>(*m_p)])
                ++m_p;
            BeginContent();
            m_out.append(QLatin1StringView(s, m_p - s));
            continue;
        }
        ++m_p;
        // A raw tab acts as \tab, so it too can be used up as a fallback character.
        if (c == '\t') {
            if (Cur().dest == Dest::Normal && !ControlWord("tab", false, 0))
                return false;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        if (!TextByte(static_cast<unsigned char>(c)))
            return false;
    }
    // The final paragraph mark (pending here) is the document's own.
    return true;
}

} // namespace

bool RtfPlainTextLight(const QByteArray &rtf, QString &text)
{
    text.clear();
    // Each character of the result uses up at least one byte of input, so this room suffices and
    // appending does not reallocate; squeeze later returns what the markup took.
    text.reserve(rtf.size());
    LightReader reader(rtf, text);
    if (reader.Run()) {
        text.squeeze();
        return true;
    }
    text.clear();
    return false;
}
