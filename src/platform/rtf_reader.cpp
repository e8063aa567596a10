#include "platform/rtf_reader.h"

#include "platform/codepage.h"
#include "platform/rtf_control_word.h"

#include <QAtomicInteger>
#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextList>
#include <QPointer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

enum class Dest : quint8 {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    Picture,
    FieldInstruction,
    Object,        // an embedded object: only its \result counts
    ListTable,     // list definitions and the overrides that number them
    ListLevelText, // the number text of one list level
    Numbering,     // a paragraph's numbering of the older kind (\pn)
    NumberingText, // the text before or after such a number
};

// Numbering formats of list levels (\levelnfc), and the \pn words that
// stand for them.
constexpr int NFC_DECIMAL = 0;
constexpr int NFC_UPPER_ROMAN = 1;
constexpr int NFC_LOWER_ROMAN = 2;
constexpr int NFC_UPPER_LETTER = 3;
constexpr int NFC_LOWER_LETTER = 4;
constexpr int NFC_BULLET = 23;
constexpr size_t MAX_LIST_LEVELS = 9;
// \pn levels beyond the outline levels 1..9.
constexpr int PN_BODY = 10;
constexpr int PN_BULLET = 11;

struct CharState {
    int font = -1; // -1: the default font (\deff)
    int sizeHalf = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int valign = 0; // 1 super, 2 sub
    int fore = 0;   // colour table index, 0 = automatic
    int back = 0;
    int link = -1; // index into the reader's hyperlink targets
    bool hidden = false;

    bool operator==(const CharState &) const = default;
};

struct ParaState {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
    bool inTable = false;
    int ls = 0;   // the list override that numbers the paragraph; 0 none
    int ilvl = 0; // its level in that list
    int pnLevel = 0; // older numbering: 1..9 outline level, PN_BODY, PN_BULLET; 0 none
    int pnStyle = NFC_DECIMAL;
    int pnStart = 1;
    QString pnBefore, pnAfter;

    bool HasList() const { return ls > 0 || pnLevel > 0; }
    bool operator==(const ParaState &) const = default;
};

struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Normal;
    int uc = 1;
    bool pictureRoot = false; // this group opened the picture
    bool objectRoot = false;
    bool fieldRoot = false;
    bool nestRowRoot = false; // the properties group that ends a nested row
    bool numberingAfter = false; // a \pntxta group (else \pntxtb)
};

struct ListLevelDef {
    int nfc = NFC_DECIMAL;
    int start = 1;
    QString text; // \leveltext: a length, then text with level placeholders 0..8
};

struct ListDef {
    int id = 0;
    std::vector<ListLevelDef> levels;
};

struct ListOverride {
    int listId = 0;
    int ls = 0;
};

struct Font {
    QString name;
    int codePage = 0; // 0: the document's code page
};

struct Picture {
    QByteArray kind; // png, jpeg, bmp, wmf, emf or empty (unsupported)
    QByteArray data;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int nibble = -1;
    bool overflow = false;
};

QAtomicInteger<quint64> g_pictureSerial = 0;

// The byte table of a single-byte code page; one this system cannot convert
// reads as windows-1252, as it always has.
std::shared_ptr<const CodePageByteTable> ByteTable(int codePage)
{
    std::shared_ptr<const CodePageByteTable> table = SingleByteTable(codePage);
    if (!table)
        table = SingleByteTable(1252);
    if (!table) {
        // No converter at all: bytes stand for the Latin-1 characters.
        auto latin1 = std::make_shared<CodePageByteTable>();
        for (int i = 0; i < 256; ++i)
            (*latin1)[i] = char16_t(i);
        table = latin1;
    }
    return table;
}

// Bytes that are text as they stand: printable ASCII but the three RTF
// specials.
constexpr std::array<bool, 256> PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b)
        plain[b] = b != '\\' && b != '{' && b != '}';
    return plain;
}();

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

// A packed DIB as RTF carries it, made into a BMP file Qt can read.
QByteArray BmpFromDib(const QByteArray &dib)
{
    if (dib.size() < 40)
        return {};
    auto u32 = [&](int at) {
        quint32 v;
        std::memcpy(&v, dib.constData() + at, 4);
        return qFromLittleEndian(v);
    };
    auto u16 = [&](int at) {
        quint16 v;
        std::memcpy(&v, dib.constData() + at, 2);
        return qFromLittleEndian(v);
    };
    const quint32 headerSize = u32(0);
    if (headerSize < 40 || headerSize > quint32(dib.size()))
        return {};
    const int bits = u16(14);
    const quint32 compression = u32(16);
    quint32 colours = u32(32);
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (colours > 256)
        return {};
    quint32 offset = 14 + headerSize + colours * 4;
    if (headerSize == 40 && compression == 3)
        offset += 12;
    QByteArray bmp;
    bmp.reserve(dib.size() + 14);
    bmp.append("BM", 2);
    const quint32 fileSize = qToLittleEndian(quint32(dib.size() + 14));
    bmp.append(reinterpret_cast<const char *>(&fileSize), 4);
    bmp.append(4, '\0');
    const quint32 off = qToLittleEndian(offset);
    bmp.append(reinterpret_cast<const char *>(&off), 4);
    bmp.append(dib);
    return bmp;
}

// The drawn style of a numbering format; bullets by their character.
QTextListFormat::Style ListStyleOf(int nfc, const QString &bullet)
{
    switch (nfc) {
    case NFC_DECIMAL:
        return QTextListFormat::ListDecimal;
    case NFC_UPPER_ROMAN:
        return QTextListFormat::ListUpperRoman;
    case NFC_LOWER_ROMAN:
        return QTextListFormat::ListLowerRoman;
    case NFC_UPPER_LETTER:
        return QTextListFormat::ListUpperAlpha;
    case NFC_LOWER_LETTER:
        return QTextListFormat::ListLowerAlpha;
    case NFC_BULLET:
        if (bullet == u"o")
            return QTextListFormat::ListCircle;
        if (bullet == QChar(0xF0A7) || bullet == QChar(0x25AA) || bullet == QChar(0x25A0))
            return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    default:
        // Number formats without a drawing of their own here.
        return QTextListFormat::ListDecimal;
    }
}

class Reader
{
public:
    // How the read ends: a whole document's last paragraph mark is the
    // document's own final mark; an insertion ends where its text ends; a
    // paste keeps every paragraph mark it carries, its last one too.
    enum class Ending { Document, Insertion, Paste };

    Reader(const QByteArray &rtf, QTextCursor &cursor, Ending ending)
        : m_p(rtf.constData()), m_end(rtf.constData() + rtf.size()), m_cursor(cursor),
          m_document(cursor.document()), m_whole(ending == Ending::Document),
          m_keepLastMark(ending == Ending::Paste)
    {
        m_docCodePage = SystemAnsiCodePage();
    }

    int Run();

private:
    // --- output -------------------------------------------------------
    void AppendText(QStringView text)
    {
        FlushBytes();
        BeginContent();
        if (!(Cur().ch == m_runState) || m_run.isEmpty()) {
            if (!m_run.isEmpty())
                FlushRun();
            m_runState = Cur().ch;
        }
        m_run.append(text);
    }
    void AppendChar(char16_t c) { AppendText(QStringView(&c, 1)); }

    // Paragraph marks and cell separators wait until more content follows, so
    // that the last mark of the RTF becomes the document's own final mark.
    void BeginContent()
    {
        if (m_pendingPar) {
            m_pendingPar = false;
            const ParaState next = Shown(m_pendingParaState);
            if (next == m_blockState && m_bytes.isEmpty()) {
                // Same paragraph format: the break travels with the text run, so
                // the document takes text and paragraphs in few insertions.
                if (m_run.isEmpty())
                    m_runState = Cur().ch;
                m_run.append(QChar(u'\n'));
                if (m_blockState.HasList())
                    CountListItem(m_blockListItems + 1); // the new block joins the list
            } else {
                FlushSegment();
                ApplyBlock(next);
                m_cursor.insertBlock();
                ++m_inserted;
            }
        }
        if (m_pendingNestRow) {
            // Rows of a table nested in a cell stay within the cell, one line each.
            m_pendingNestRow = false;
            if (!m_run.isEmpty() && !(Cur().ch == m_runState))
                FlushRun();
            if (m_run.isEmpty())
                m_runState = Cur().ch;
            m_run.append(QChar(0x2028));
        }
        if (m_pendingCell) {
            m_pendingCell = false;
            if (!m_run.isEmpty() && !(Cur().ch == m_runState))
                FlushRun();
            if (m_run.isEmpty())
                m_runState = Cur().ch;
            m_run.append(QChar(u'\t'));
        }
        if (m_pendingCellLine) {
            m_pendingCellLine = false;
            if (!m_run.isEmpty() && !(Cur().ch == m_runState))
                FlushRun();
            if (m_run.isEmpty())
                m_runState = Cur().ch;
            m_run.append(QChar(0x2028));
        }
    }

    void EndCell(bool nested)
    {
        m_pendingCellLine = false; // the cell's last paragraph end
        FlushRun();
        if (!nested)
            m_pendingNestRow = false; // a nested table closing its cell adds no line
        if (m_pendingCell || m_pendingNestRow)
            BeginContent();
        m_pendingCell = true;
    }

    // The paragraph properties as shown: without lists once they have cost
    // what they may.
    ParaState Shown(const ParaState &para) const
    {
        if (!m_listsSpent || !para.HasList())
            return para;
        ParaState plain = para;
        plain.ls = plain.ilvl = plain.pnLevel = 0;
        plain.pnStyle = NFC_DECIMAL;
        plain.pnStart = 1;
        plain.pnBefore.clear();
        plain.pnAfter.clear();
        return plain;
    }

    // Each block a list takes makes the document touch every item of that
    // list, so long lists cost the square of their length: the reader keeps
    // the sum within a bound, and hostile input cannot make it slow.
    void CountListItem(int itemsInList)
    {
        m_blockListItems = itemsInList;
        m_listWork += itemsInList;
        if (m_listWork > CRtfReader::MAX_LIST_WORK)
            m_listsSpent = true;
    }

    void ApplyBlock(const ParaState &requested)
    {
        const ParaState para = Shown(requested);
        if (para == m_blockState)
            return;
        QTextBlockFormat f;
        switch (para.align) {
        case 1:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case 2:
            f.setAlignment(Qt::AlignRight);
            break;
        case 3:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            f.setAlignment(Qt::AlignLeft);
            break;
        }
        // Indents and spacing in points (twips / 20), so they come back exactly.
        if (para.left)
            f.setLeftMargin(para.left / 20.0);
        if (para.right)
            f.setRightMargin(para.right / 20.0);
        if (para.first)
            f.setTextIndent(para.first / 20.0);
        if (para.before)
            f.setTopMargin(para.before / 20.0);
        if (para.after)
            f.setBottomMargin(para.after / 20.0);
        m_cursor.setBlockFormat(f); // keeps the block's list, if any
        ApplyList(para);
        m_blockState = para;
    }

    QTextCharFormat MakeFormat(const CharState &s) const
    {
        QTextCharFormat f;
        const int fontIndex = s.font < 0 ? m_defaultFont : s.font;
        auto font = m_fonts.constFind(fontIndex);
        if (font != m_fonts.constEnd() && !font->name.isEmpty())
            f.setFontFamilies(QStringList{font->name});
        f.setFontPointSize(s.sizeHalf / 2.0);
        if (s.bold)
            f.setFontWeight(QFont::Bold);
        if (s.italic)
            f.setFontItalic(true);
        if (s.underline)
            f.setFontUnderline(true);
        if (s.strike)
            f.setFontStrikeOut(true);
        if (s.valign == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (s.valign == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (s.fore > 0 && s.fore < int(m_colors.size()) && m_colors[s.fore].isValid())
            f.setForeground(m_colors[s.fore]);
        if (s.back > 0 && s.back < int(m_colors.size()) && m_colors[s.back].isValid())
            f.setBackground(m_colors[s.back]);
        if (s.link >= 0 && s.link < m_links.size()) {
            f.setAnchor(true);
            f.setAnchorHref(m_links.at(s.link));
        }
        if (s.hidden) {
            // Hidden text keeps its characters, so positions stay; it is shown
            // with a dotted underline unless it is underlined itself.
            f.setProperty(RtfFormat::HIDDEN, true);
            if (!s.underline)
                f.setUnderlineStyle(QTextCharFormat::DotLine);
        }
        return f;
    }

    // Formats are made once per distinct state; reusing the same object also
    // lets the document find its format index without hashing it again.
    const QTextCharFormat &CachedFormat(const CharState &state)
    {
        for (auto &entry : m_formatCache) {
            if (entry.first == state)
                return entry.second;
        }
        if (m_formatCache.size() >= 64)
            m_formatCache.erase(m_formatCache.begin());
        m_formatCache.emplace_back(state, MakeFormat(state));
        return m_formatCache.back().second;
    }

    // A finished run joins the segment; nothing reaches the document yet.
    void FlushRun()
    {
        FlushBytes();
        if (m_run.isEmpty())
            return;
        if (!m_segmentRuns.empty() && m_segmentRuns.back().state == m_runState)
            m_segmentRuns.back().length += m_run.size();
        else
            m_segmentRuns.push_back({m_segment.size(), m_run.size(), m_runState});
        m_segment.append(m_run);
        m_run.resize(0); // keeps the buffer for the next run
    }

    QTextCharFormat FormatFor(const CharState &state)
    {
        if (!(state == m_formatState) || !m_haveFormat) {
            m_format = CachedFormat(state);
            m_formatState = state;
            m_haveFormat = true;
        }
        return m_format;
    }

    // The document takes the segment's text in one insertion in its most used
    // format; runs in other formats are then laid over it. Each insertion costs
    // the document far more than a change of format does, and most runs of a
    // text share one format.
    void FlushSegment()
    {
        FlushRun();
        if (m_segment.isEmpty())
            return;
        CharState base = m_segmentRuns.front().state;
        if (m_segmentRuns.size() > 1) {
            std::vector<std::pair<CharState, qsizetype>> totals;
            for (const SegmentRun &run : m_segmentRuns) {
                auto it = std::find_if(totals.begin(), totals.end(),
                                       [&](const auto &t) { return t.first == run.state; });
                if (it != totals.end())
                    it->second += run.length;
                else if (totals.size() < 16)
                    totals.emplace_back(run.state, run.length);
            }
            base = std::max_element(totals.begin(), totals.end(), [](const auto &a, const auto &b) {
                       return a.second < b.second;
                   })->first;
        }
        const int start = m_cursor.position();
        m_cursor.insertText(m_segment, FormatFor(base));
        if (m_segmentRuns.size() > 1) {
            for (const SegmentRun &run : m_segmentRuns) {
                if (run.state == base)
                    continue;
                m_cursor.setPosition(start + int(run.start));
                m_cursor.setPosition(start + int(run.start + run.length), QTextCursor::KeepAnchor);
                m_cursor.setCharFormat(FormatFor(run.state));
            }
            m_cursor.setPosition(start + int(m_segment.size()));
        }
        m_inserted += int(m_segment.size());
        m_segment.resize(0);
        m_segmentRuns.clear();
    }

    // --- bytes in the current code page ---------------------------------
    int CodePage() const
    {
        const int fontIndex = Cur().ch.font < 0 ? m_defaultFont : Cur().ch.font;
        auto font = m_fonts.constFind(fontIndex);
        if (font != m_fonts.constEnd() && font->codePage)
            return font->codePage;
        return m_docCodePage;
    }

    void AppendByte(unsigned char b)
    {
        const int cp = CodePage();
        if (!m_bytes.isEmpty() && (cp != m_bytesCodePage || !(Cur().ch == m_runState)))
            FlushBytes();
        if (m_bytes.isEmpty() && !IsDbcsCodePage(cp)) {
            // The table of the last code page is kept: bytes come in long
            // stretches of one code page.
            if (cp != m_tableCodePage || !m_table) {
                m_table = ByteTable(cp);
                m_tableCodePage = cp;
            }
            AppendChar((*m_table)[b]);
            return;
        }
        // Double-byte code pages: bytes gather until something else comes.
        if (m_bytes.isEmpty()) {
            BeginContent();
            if (!(Cur().ch == m_runState) || m_run.isEmpty()) {
                FlushRun();
                m_runState = Cur().ch;
            }
        }
        m_bytesCodePage = cp;
        m_bytes.append(char(b));
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = DecodeCodePage(m_bytes, m_bytesCodePage);
        m_bytes.clear();
        m_run.append(text);
    }

    int FontNameCodePage() const
    {
        const int cp = m_fontCharset > 0 ? CodePageForCharset(m_fontCharset) : 0;
        return cp ? cp : m_docCodePage;
    }

    // --- parsing --------------------------------------------------------
    Group &Cur() { return m_groups.back(); }
    const Group &Cur() const { return m_groups.back(); }

    void OpenGroup();
    bool CloseGroup(); // false when the outermost group closed
    void ControlWord(const char *name, int len, bool hasParam, int param);
    bool DestinationWord(std::string_view word, bool star, int param);
    void FontTableWord(std::string_view word, int param);
    void ColorTableWord(std::string_view word, int param);
    void PictureWord(std::string_view word, int param);
    void ListTableWord(std::string_view word, int param);
    void NumberingWord(std::string_view word, int param);
    bool DocumentWord(std::string_view word, int param);
    bool CharacterWord(std::string_view word, bool hasParam, int param, bool on);
    bool ParagraphWord(std::string_view word, int param);
    bool StructureWord(std::string_view word);
    void AppendToDestination(char16_t c);
    void CloseNumberingGroup(const Group &closed);
    const ListLevelDef *ListLevelFor(int ls, int ilvl) const;
    QTextListFormat ListFormatFor(const ParaState &para) const;
    void ApplyList(const ParaState &para);
    void ControlSymbol(char c);
    void TextByte(unsigned char b);
    void FinishPicture(Picture &picture);
    void InsertObject(const QByteArray &kind, const QByteArray &bytes, int widthPx, int heightPx);
    void EndOfDocument();
    bool Skipping() const { return Cur().dest == Dest::Skip; }

    const char *m_p;
    const char *m_end;
    QTextCursor &m_cursor;
    QTextDocument *m_document;
    bool m_whole;
    bool m_keepLastMark;

    std::vector<Group> m_groups;
    int m_overflowDepth = 0;
    bool m_starPending = false;
    int m_ucSkip = 0;

    int m_docCodePage;
    std::shared_ptr<const CodePageByteTable> m_table;
    int m_tableCodePage = 0;
    int m_defaultFont = 0;
    QHash<int, Font> m_fonts;
    int m_fontNumber = 0;
    QByteArray m_fontName;  // bytes in the font's code page
    QString m_fontNameText; // what came as \u or before a change of code page
    int m_fontCharset = -1;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    QString m_run;
    CharState m_runState;
    CharState m_formatState;
    QTextCharFormat m_format;
    struct SegmentRun {
        qsizetype start;
        qsizetype length;
        CharState state;
    };
    QString m_segment; // text not yet in the document
    std::vector<SegmentRun> m_segmentRuns;
    bool m_haveFormat = false;
    std::vector<std::pair<CharState, QTextCharFormat>> m_formatCache;
    QByteArray m_bytes;
    int m_bytesCodePage = 0;

    bool m_pendingPar = false;
    ParaState m_pendingParaState;
    ParaState m_blockState;
    bool m_pendingCell = false;
    bool m_pendingNestRow = false;
    bool m_pendingCellLine = false; // a paragraph end inside a cell

    std::vector<Picture> m_pictures; // a stack: pictures do not nest, but be safe
    QString m_fieldInstruction;
    QStringList m_links;
    bool m_objectHadResult = false;

    std::vector<ListDef> m_listDefs;
    std::vector<ListOverride> m_listOverrides;
    bool m_inListOverride = false;
    QString m_destinationText; // list level text, \pn number text
    // The lists made so far: by list override and level, so that numbering
    // goes on across the paragraphs between; the older kind by its format,
    // going on while its paragraphs follow each other.
    QHash<QPair<int, int>, QPointer<QTextList>> m_lists;
    QPointer<QTextList> m_numberingList;
    ParaState m_numberingState;
    int m_blockListItems = 0; // items of the list the current block is in
    qint64 m_listWork = 0;
    bool m_listsSpent = false;
    int m_inserted = 0;
};

void Reader::OpenGroup()
{
    m_ucSkip = 0;
    if (m_overflowDepth > 0 || int(m_groups.size()) >= CRtfReader::MAX_GROUP_DEPTH) {
        ++m_overflowDepth;
        return;
    }
    Group g = Cur();
    g.pictureRoot = g.objectRoot = g.fieldRoot = g.nestRowRoot = false;
    m_groups.push_back(g);
    m_starPending = false;
}

// List level texts and paragraph numbering are read in groups of their own;
// what they hold goes to the list definition or paragraph they belong to.
void Reader::CloseNumberingGroup(const Group &closed)
{
    if (closed.dest == Dest::ListLevelText && Cur().dest == Dest::ListTable) {
        if (!m_inListOverride && !m_listDefs.empty() && !m_listDefs.back().levels.empty())
            m_listDefs.back().levels.back().text = m_destinationText;
        m_destinationText.clear();
    }
    if (closed.dest == Dest::NumberingText && Cur().dest == Dest::Numbering) {
        const QString text = m_destinationText.left(8);
        (closed.numberingAfter ? Cur().para.pnAfter : Cur().para.pnBefore) = text;
        m_destinationText.clear();
    }
    if (closed.dest == Dest::Numbering && Cur().dest == Dest::Normal) {
        // The numbering belongs to the paragraph the group stands in.
        ParaState &para = Cur().para;
        para.pnLevel = closed.para.pnLevel;
        para.pnStyle = closed.para.pnStyle;
        para.pnStart = closed.para.pnStart;
        para.pnBefore = closed.para.pnBefore;
        para.pnAfter = closed.para.pnAfter;
    }
}

bool Reader::CloseGroup()
{
    m_ucSkip = 0;
    m_starPending = false;
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        return true;
    }
    if (m_groups.size() <= 1)
        return false;
    Group closed = m_groups.back();
    if (closed.dest == Dest::FontTable && (!m_fontName.isEmpty() || !m_fontNameText.isEmpty())) {
        // An entry without its closing ';'.
        ControlSymbol(';');
    }
    if (!(closed.ch == Cur().ch) || closed.dest != Cur().dest)
        FlushBytes();
    m_groups.pop_back();
    if (closed.pictureRoot && !m_pictures.empty()) {
        Picture picture = std::move(m_pictures.back());
        m_pictures.pop_back();
        FinishPicture(picture);
    }
    CloseNumberingGroup(closed);
    if (closed.nestRowRoot && m_pendingCell) {
        // The nested row's last cell ends the row, not the outer cell.
        m_pendingCell = false;
        m_pendingNestRow = true;
    }
    if (closed.objectRoot) {
        if (!m_objectHadResult)
            InsertObject(QByteArray(), QByteArray(), 32, 32);
        m_objectHadResult = false;
    }
    if (closed.dest == Dest::FieldInstruction && Cur().dest != Dest::FieldInstruction) {
        // HYPERLINK "target" [switches]: the result becomes a link to the target.
        const QString instruction = m_fieldInstruction.trimmed();
        if (instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
            QString target;
            const int q1 = instruction.indexOf(u'"');
            const int q2 = q1 >= 0 ? instruction.indexOf(u'"', q1 + 1) : -1;
            if (q2 > q1)
                target = instruction.mid(q1 + 1, q2 - q1 - 1);
            else
                target = instruction.mid(9).trimmed().section(u' ', 0, 0);
            if (!target.isEmpty()) {
                m_links.append(target);
                Cur().ch.link = int(m_links.size() - 1);
            }
        }
        m_fieldInstruction.clear();
    }
    return true;
}

const ListLevelDef *Reader::ListLevelFor(int ls, int ilvl) const
{
    for (const ListOverride &o : m_listOverrides) {
        if (o.ls != ls)
            continue;
        for (const ListDef &list : m_listDefs) {
            if (list.id == o.listId && size_t(ilvl) < list.levels.size())
                return &list.levels[size_t(ilvl)];
        }
        return nullptr;
    }
    return nullptr;
}

QTextListFormat Reader::ListFormatFor(const ParaState &para) const
{
    int nfc = NFC_BULLET;
    int start = 1;
    int level = 0;
    QString prefix, suffix = QStringLiteral(".");
    QString bullet;
    if (para.ls > 0) {
        level = para.ilvl;
        if (const ListLevelDef *def = ListLevelFor(para.ls, level)) {
            nfc = def->nfc;
            start = def->start;
            // The level text: its length, then text around placeholders
            // (characters 0..8) for the numbers of the levels.
            const QString text = def->text.mid(1, def->text.isEmpty() ? 0 : def->text.at(0).unicode());
            qsizetype first = -1, last = -1;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text.at(i).unicode() < 9) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            }
            if (first >= 0) {
                prefix = text.left(first);
                suffix = text.mid(last + 1);
            } else {
                bullet = text;
            }
        }
    } else {
        level = para.pnLevel >= 1 && para.pnLevel <= int(MAX_LIST_LEVELS) ? para.pnLevel - 1 : 0;
        nfc = para.pnLevel == PN_BULLET ? NFC_BULLET : para.pnStyle;
        start = para.pnStart;
        prefix = para.pnBefore;
        suffix = para.pnAfter;
        bullet = para.pnBefore;
    }

    QTextListFormat f;
    f.setStyle(ListStyleOf(nfc, bullet));
    if (f.style() != QTextListFormat::ListDisc && f.style() != QTextListFormat::ListCircle &&
        f.style() != QTextListFormat::ListSquare) {
        // Kept for writing back; numbers are drawn from 1 here.
        f.setProperty(RtfFormat::LIST_START, qBound(0, start, 32767));
        f.setNumberPrefix(prefix);
        f.setNumberSuffix(suffix);
    }
    // The paragraph's own indent leaves room for the number; without one
    // the list indents its items itself.
    f.setIndent(qint64(para.left) + qMin(0, para.first) >= 240 ? 0 : level + 1);
    f.setProperty(RtfFormat::LIST_LEVEL, level);
    f.setProperty(RtfFormat::LIST_ID, para.ls);
    return f;
}

// Puts the cursor's block into the list its paragraph properties name; the
// list is paragraph formatting only and adds no characters.
void Reader::ApplyList(const ParaState &para)
{
    QTextBlock block = m_cursor.block();
    QTextList *wanted = nullptr;
    QTextListFormat format;
    bool make = false;
    if (para.ls > 0) {
        wanted = m_lists.value(qMakePair(para.ls, para.ilvl));
        if (!wanted) {
            make = true;
            format = ListFormatFor(para);
        }
    } else if (para.pnLevel > 0) {
        ParaState key = para;
        key.align = key.left = key.right = key.first = key.before = key.after = 0;
        key.inTable = false;
        if (m_numberingList && key == m_numberingState) {
            wanted = m_numberingList;
        } else {
            make = true;
            format = ListFormatFor(para);
            m_numberingState = key;
        }
    }
    if (!para.HasList() || para.ls > 0)
        m_numberingList = nullptr; // the older kind numbers following paragraphs only
    QTextList *current = block.textList();
    if (current == wanted && !make) {
        m_blockListItems = wanted ? wanted->count() : 0;
        return;
    }
    if (current)
        current->remove(block);
    if (make) {
        // A list costs the document memory of its own, as many item updates
        // would: no more than a few thousand lists are made.
        m_listWork += CRtfReader::MAX_LIST_WORK / 5000;
        wanted = m_cursor.createList(format);
        if (para.ls > 0)
            m_lists.insert(qMakePair(para.ls, para.ilvl), wanted);
        else
            m_numberingList = wanted;
    } else if (wanted) {
        wanted->add(block);
    }
    CountListItem(wanted ? wanted->count() : 0);
}

void Reader::InsertObject(const QByteArray &kind, const QByteArray &bytes, int widthPx,
                          int heightPx)
{
    BeginContent();
    FlushSegment();
    QTextImageFormat f;
    if (!m_haveFormat || !(m_formatState == Cur().ch)) {
        m_format = CachedFormat(Cur().ch);
        m_formatState = Cur().ch;
        m_haveFormat = true;
    }
    f.merge(m_format);
    const QString name =
        QStringLiteral("rtfpict%1.%2")
            .arg(++g_pictureSerial)
            .arg(kind.isEmpty() ? QStringLiteral("obj") : QString::fromLatin1(kind));
    if (m_document && !bytes.isEmpty())
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(bytes));
    f.setName(name);
    if (widthPx > 0)
        f.setWidth(widthPx);
    if (heightPx > 0)
        f.setHeight(heightPx);
    m_cursor.insertImage(f);
    ++m_inserted;
}

void Reader::FinishPicture(Picture &picture)
{
    QByteArray bytes = picture.overflow ? QByteArray() : std::move(picture.data);
    QByteArray kind = picture.kind;
    if (kind == "bmp") {
        bytes = BmpFromDib(bytes);
        if (bytes.isEmpty())
            kind.clear();
    }
    // Sizes and scales come from the file: every product is taken in 64 bits
    // and bounded before it becomes a pixel count.
    auto scaled = [](qint64 base, qint64 multiplier, qint64 scale, qint64 divisor) {
        return int(qBound<qint64>(0, base * multiplier * scale / divisor,
                                  qint64(CRtfReader::MAX_PICTURE_PIXELS)));
    };
    int w = 0, h = 0;
    if (picture.goalw > 0 && picture.goalh > 0) {
        w = scaled(picture.goalw, 1, picture.scalex, 100 * 15);
        h = scaled(picture.goalh, 1, picture.scaley, 100 * 15);
    } else if ((kind == "png" || kind == "jpeg" || kind == "bmp") && !bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        w = scaled(size.width(), 1, picture.scalex, 100);
        h = scaled(size.height(), 1, picture.scaley, 100);
    } else {
        // Metafiles give their size in hundredths of a millimetre.
        w = scaled(picture.picw, 96, picture.scalex, 2540 * 100);
        h = scaled(picture.pich, 96, picture.scaley, 2540 * 100);
    }
    InsertObject(kind, bytes, w, h);
}

void Reader::EndOfDocument()
{
    m_pendingCell = false;
    m_pendingNestRow = false;
    m_pendingCellLine = false;
    if (m_keepLastMark && m_pendingPar)
        BeginContent(); // the mark ends the last pasted paragraph in the text
    FlushSegment();
    if (m_whole) {
        // The last paragraph mark (or the text after the last one) takes the
        // paragraph format in force at the end.
        ApplyBlock(m_pendingPar ? m_pendingParaState : Cur().para);
    }
    m_pendingPar = false;
}

// Text of a destination that is kept as text, bounded.
void Reader::AppendToDestination(char16_t c)
{
    if (Cur().dest == Dest::FieldInstruction) {
        if (c >= 0x20 && m_fieldInstruction.size() < CRtfReader::MAX_FIELD_INSTRUCTION)
            m_fieldInstruction.append(QChar(c));
    } else if (m_destinationText.size() < 64) {
        m_destinationText.append(QChar(c)); // control bytes are level placeholders
    }
}

void Reader::TextByte(unsigned char b)
{
    switch (Cur().dest) {
    case Dest::Normal:
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        if (b < 0x20) {
            if (b == '\t')
                AppendChar(u'\t');
            return;
        }
        AppendByte(b);
        return;
    case Dest::FontTable:
        if (b == ';')
            ControlSymbol(';');
        else if (m_ucSkip > 0)
            --m_ucSkip;
        else if (m_fontName.size() < 256)
            m_fontName.append(char(b));
        return;
    case Dest::ColorTable:
        if (b == ';')
            ControlSymbol(';');
        return;
    case Dest::Picture: {
        if (m_pictures.empty())
            return;
        Picture &pic = m_pictures.back();
        const int v = HexValue(char(b));
        if (v < 0 || pic.overflow)
            return;
        if (pic.nibble < 0) {
            pic.nibble = v;
        } else {
            if (pic.data.size() >= CRtfReader::MAX_PICTURE_BYTES) {
                pic.overflow = true;
                pic.data.clear();
                return;
            }
            pic.data.append(char(pic.nibble << 4 | v));
            pic.nibble = -1;
        }
        return;
    }
    case Dest::FieldInstruction:
    case Dest::ListLevelText:
    case Dest::NumberingText:
        if (m_ucSkip > 0)
            --m_ucSkip;
        else
            AppendToDestination((*ByteTable(m_docCodePage))[b]);
        return;
    case Dest::Skip:
    case Dest::Object:
    case Dest::ListTable:
    case Dest::Numbering:
        return;
    }
}

void Reader::ControlSymbol(char c)
{
    if (c == ';') {
        // End of a font or colour table entry (comes through TextByte). Formats
        // made before it may name the entry, so they are made again.
        m_formatCache.clear();
        m_haveFormat = false;
        if (Cur().dest == Dest::FontTable) {
            Font font;
            font.name = (m_fontNameText + DecodeCodePage(m_fontName, FontNameCodePage()))
                            .trimmed()
                            .left(128);
            m_fontNameText.clear();
            if (m_fontCharset >= 0)
                font.codePage = CodePageForCharset(m_fontCharset);
            if (m_fontCharset == 0)
                font.codePage = 0; // ANSI: the document's code page
            m_fonts.insert(m_fontNumber, font);
            m_fontName.clear();
            m_fontCharset = -1;
        } else if (Cur().dest == Dest::ColorTable) {
            m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        return;
    }
    const bool normal = Cur().dest == Dest::Normal;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        TextByte(static_cast<unsigned char>(c));
        return;
    case '*':
        m_starPending = true;
        return;
    case '~':
        if (normal)
            AppendChar(0x00A0);
        return;
    case '-':
        if (normal)
            AppendChar(0x00AD);
        return;
    case '_':
        if (normal)
            AppendChar(0x2011);
        return;
    case '\r':
    case '\n':
        ControlWord("par", 3, false, 0);
        return;
    case '\t':
        ControlWord("tab", 3, false, 0);
        return;
    default:
        return;
    }
}

// Destinations whose content is never shown.
bool IsSkippedDestination(std::string_view name)
{
    static const std::unordered_set<std::string_view> names = {
        "info",
        "stylesheet",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "pntext",
        "revtbl",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "filetbl",
        "nonshppict",
        "objdata",
        "txe",
        "xe",
        "tc",
        "bkmkstart",
        "bkmkend",
        "private",
        "userprops",
        "docvar",
        "pgdsctbl",
        "listtext",
        "template",
        "atnid",
        "atnauthor",
        "mmathPr",
        "wgrffmtfilter",
        "defchp",
        "defpap",
        "fchars",
        "lchars",
        "pgptbl",
        "protusertbl",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "aftncn",
        "blipuid",
        "picprop",
        "shpinst",
        "objclass",
        "objname",
        "shptxt",
        "oleclsid",
        "nonesttables",
        "title",
        "subject",
        "author",
        "operator",
        "keywords",
        "comment",
        "doccomm",
        "company",
    };
    return names.count(name) != 0;
}


bool IsUnderlineWord(std::string_view word)
{
    static const std::unordered_set<std::string_view> words = {
        "ul",     "uld",    "uldb",     "ulw",     "uldash",  "ulth",     "ulwave",
        "uldashd", "uldashdd", "ulhwave", "ulthd", "ulthdash", "ulldash", "ululdbwave",
    };
    return words.count(word) != 0;
}

// A unicode character code of \uN (written signed for codes above 32767).
char16_t UnicodeParam(int param)
{
    return char16_t(param < 0 ? param + 65536 : param);
}

void Reader::ControlWord(const char *name, int len, bool hasParam, int param)
{
    const std::string_view word(name, size_t(len));
    const bool star = m_starPending;
    m_starPending = false;
    Group &g = Cur();

    if (g.dest == Dest::Skip)
        return;

    // A unicode character's fallback: control words count as one character.
    if (m_ucSkip > 0 && word != "u") {
        --m_ucSkip;
        return;
    }

    if (DestinationWord(word, star, param))
        return;

    switch (g.dest) {
    case Dest::FontTable:
        FontTableWord(word, param);
        return;
    case Dest::ColorTable:
        ColorTableWord(word, param);
        return;
    case Dest::Picture:
        PictureWord(word, param);
        return;
    case Dest::FieldInstruction:
    case Dest::ListLevelText:
    case Dest::NumberingText:
        // Text beyond ASCII comes as unicode characters.
        if (word == "u") {
            AppendToDestination(UnicodeParam(param));
            m_ucSkip = g.uc;
        }
        return;
    case Dest::ListTable:
        ListTableWord(word, param);
        return;
    case Dest::Numbering:
        NumberingWord(word, param);
        return;
    case Dest::Object:
    case Dest::Skip:
        return;
    case Dest::Normal:
        break;
    }

    const bool on = !hasParam || param != 0;
    if (DocumentWord(word, param) || CharacterWord(word, hasParam, param, on) ||
        ParagraphWord(word, param) || StructureWord(word))
        return;
    if (word == "u") {
        const char16_t code = UnicodeParam(param);
        // Control characters have no place in the text; the few that mean
        // something come in as what they mean.
        if (code == 9)
            AppendChar(u'\t');
        else if (code == 11)
            AppendChar(0x2028);
        else if (code >= 0x20)
            AppendChar(code);
        m_ucSkip = g.uc;
    } else if (word == "uc") {
        g.uc = qBound(0, param, 16);
    } else if (const char16_t special = RtfSpecialCharacter(word)) {
        AppendChar(special);
    }
}

// Words that open a destination, or say what the group's content is.
bool Reader::DestinationWord(std::string_view word, bool star, int param)
{
    Group &g = Cur();
    if (word == "fonttbl") {
        g.dest = Dest::FontTable;
    } else if (word == "colortbl") {
        g.dest = Dest::ColorTable;
        m_colors.clear();
    } else if (word == "pict") {
        if (g.dest == Dest::Normal || g.dest == Dest::Object) {
            if (g.dest == Dest::Object)
                m_objectHadResult = true;
            g.dest = Dest::Picture;
            g.pictureRoot = true;
            m_pictures.emplace_back();
        } else {
            g.dest = Dest::Skip;
        }
    } else if (word == "shppict") {
        // holds the picture for readers that know shapes
    } else if (word == "shp" || word == "shpinst" || word == "sp") {
        g.dest = Dest::Skip;
    } else if (word == "fldinst") {
        if (g.dest == Dest::Normal) {
            g.dest = Dest::FieldInstruction;
            m_fieldInstruction.clear();
        } else {
            g.dest = Dest::Skip;
        }
    } else if (word == "fldrslt" || word == "field") {
        // the result is text; the field group itself changes nothing
    } else if (word == "object") {
        if (g.dest == Dest::Normal) {
            g.dest = Dest::Object;
            g.objectRoot = true;
            m_objectHadResult = false;
        }
    } else if (word == "result") {
        if (g.dest == Dest::Object) {
            g.dest = Dest::Normal;
            m_objectHadResult = true;
        }
    } else if (word == "nesttableprops") {
        if (g.dest == Dest::Normal)
            g.nestRowRoot = true;
        g.dest = Dest::Skip;
    } else if (word == "listtable" || word == "listoverridetable") {
        g.dest = g.dest == Dest::Normal ? Dest::ListTable : Dest::Skip;
    } else if (word == "leveltext" && g.dest == Dest::ListTable) {
        g.dest = Dest::ListLevelText;
        m_destinationText.clear();
    } else if (word == "pn") {
        // Paragraph numbering of the older kind, for this paragraph.
        if (g.dest == Dest::Normal) {
            g.dest = Dest::Numbering;
            g.para.pnLevel = 0;
            g.para.pnStyle = 0;
            g.para.pnStart = 1;
            g.para.pnBefore.clear();
            g.para.pnAfter.clear();
        } else {
            g.dest = Dest::Skip;
        }
    } else if ((word == "pntxta" || word == "pntxtb") && g.dest == Dest::Numbering) {
        g.dest = Dest::NumberingText;
        g.numberingAfter = word == "pntxta";
        m_destinationText.clear();
    } else if (IsSkippedDestination(word) || star) {
        // Known to hold nothing shown, or an unknown destination marked as ignorable.
        g.dest = Dest::Skip;
    } else {
        return false;
    }
    Q_UNUSED(param);
    return true;
}

void Reader::FontTableWord(std::string_view word, int param)
{
    if (word == "u") {
        m_fontNameText += DecodeCodePage(m_fontName, FontNameCodePage());
        m_fontName.clear();
        const char16_t code = UnicodeParam(param);
        if (code >= 0x20 && m_fontNameText.size() < 256)
            m_fontNameText += QChar(code);
        m_ucSkip = Cur().uc;
    } else if (word == "f") {
        m_fontNumber = param;
    } else if (word == "fcharset") {
        m_fontCharset = param;
    }
}

void Reader::ColorTableWord(std::string_view word, int param)
{
    const int v = qBound(0, param, 255);
    if (word == "red") {
        m_red = v;
        m_colorSet = true;
    } else if (word == "green") {
        m_green = v;
        m_colorSet = true;
    } else if (word == "blue") {
        m_blue = v;
        m_colorSet = true;
    }
}

void Reader::PictureWord(std::string_view word, int param)
{
    if (m_pictures.empty())
        return;
    Picture &pic = m_pictures.back();
    if (word == "pngblip")
        pic.kind = "png";
    else if (word == "jpegblip")
        pic.kind = "jpeg";
    else if (word == "dibitmap")
        pic.kind = "bmp";
    else if (word == "wmetafile")
        pic.kind = "wmf";
    else if (word == "emfblip")
        pic.kind = "emf";
    else if (word == "wbitmap" || word == "macpict" || word == "pmmetafile")
        pic.kind = "";
    else if (word == "picw")
        pic.picw = param;
    else if (word == "pich")
        pic.pich = param;
    else if (word == "picwgoal")
        pic.goalw = param;
    else if (word == "pichgoal")
        pic.goalh = param;
    else if (word == "picscalex")
        pic.scalex = qBound(1, param, 1000);
    else if (word == "picscaley")
        pic.scaley = qBound(1, param, 1000);
}

// The list definitions: enough of each level to know its numbering.
void Reader::ListTableWord(std::string_view word, int param)
{
    constexpr size_t MAX_LISTS = 1000;
    if (word == "list") {
        m_inListOverride = false;
        if (m_listDefs.size() < MAX_LISTS)
            m_listDefs.emplace_back();
    } else if (word == "listoverride") {
        m_inListOverride = true;
        if (m_listOverrides.size() < MAX_LISTS)
            m_listOverrides.emplace_back();
    } else if (word == "listid") {
        if (m_inListOverride && !m_listOverrides.empty())
            m_listOverrides.back().listId = param;
        else if (!m_inListOverride && !m_listDefs.empty())
            m_listDefs.back().id = param;
    } else if (word == "ls") {
        if (m_inListOverride && !m_listOverrides.empty())
            m_listOverrides.back().ls = param;
    } else if (!m_inListOverride && !m_listDefs.empty()) {
        ListDef &list = m_listDefs.back();
        if (word == "listlevel") {
            if (list.levels.size() < MAX_LIST_LEVELS)
                list.levels.emplace_back();
        } else if (!list.levels.empty()) {
            if (word == "levelnfc" || word == "levelnfcn")
                list.levels.back().nfc = param;
            else if (word == "levelstartat")
                list.levels.back().start = param;
        }
    }
}

void Reader::NumberingWord(std::string_view word, int param)
{
    ParaState &para = Cur().para;
    if (word == "pnlvlblt") {
        para.pnLevel = PN_BULLET;
        para.pnStyle = NFC_BULLET;
    } else if (word == "pnlvlbody") {
        para.pnLevel = PN_BODY;
    } else if (word == "pnlvl") {
        para.pnLevel = qBound(1, param, int(MAX_LIST_LEVELS));
    } else if (word == "pndec") {
        para.pnStyle = NFC_DECIMAL;
    } else if (word == "pnucrm") {
        para.pnStyle = NFC_UPPER_ROMAN;
    } else if (word == "pnlcrm") {
        para.pnStyle = NFC_LOWER_ROMAN;
    } else if (word == "pnucltr") {
        para.pnStyle = NFC_UPPER_LETTER;
    } else if (word == "pnlcltr") {
        para.pnStyle = NFC_LOWER_LETTER;
    } else if (word == "pnstart") {
        para.pnStart = param;
    }
}

// The code page and character set of the whole document.
bool Reader::DocumentWord(std::string_view word, int param)
{
    if (word == "ansicpg") {
        if (IsKnownCodePage(param))
            m_docCodePage = param; // an unknown number leaves the code page as it was
    } else if (word == "ansi") {
        m_docCodePage = SystemAnsiCodePage();
    } else if (word == "mac") {
        m_docCodePage = 10000;
    } else if (word == "pc") {
        m_docCodePage = 437;
    } else if (word == "pca") {
        m_docCodePage = 850;
    } else if (word == "deff") {
        m_defaultFont = param;
    } else {
        return false;
    }
    return true;
}

bool Reader::CharacterWord(std::string_view word, bool hasParam, int param, bool on)
{
    CharState &ch = Cur().ch;
    if (word == "plain") {
        const int link = ch.link;
        ch = CharState();
        ch.link = link;
    } else if (word == "f") {
        ch.font = param;
    } else if (word == "fs") {
        ch.sizeHalf = qBound(2, hasParam ? param : 24, 3276);
    } else if (word == "b") {
        ch.bold = on;
    } else if (word == "i") {
        ch.italic = on;
    } else if (IsUnderlineWord(word)) {
        ch.underline = on;
    } else if (word == "ulnone") {
        ch.underline = false;
    } else if (word == "strike" || word == "striked") {
        ch.strike = on;
    } else if (word == "v") {
        ch.hidden = on;
    } else if (word == "super" || word == "up") {
        ch.valign = on ? 1 : 0;
    } else if (word == "sub" || word == "dn") {
        ch.valign = on ? 2 : 0;
    } else if (word == "nosupersub") {
        ch.valign = 0;
    } else if (word == "cf") {
        ch.fore = qMax(0, param);
    } else if (word == "cb" || word == "chcbpat" || word == "highlight") {
        ch.back = qMax(0, param);
    } else {
        return false;
    }
    return true;
}

bool Reader::ParagraphWord(std::string_view word, int param)
{
    ParaState &para = Cur().para;
    if (word == "pard") {
        para = ParaState();
    } else if (word == "ql") {
        para.align = 0;
    } else if (word == "qc") {
        para.align = 1;
    } else if (word == "qr") {
        para.align = 2;
    } else if (word == "qj" || word == "qd") {
        para.align = 3;
    } else if (word == "li") {
        para.left = param;
    } else if (word == "ri") {
        para.right = param;
    } else if (word == "fi") {
        para.first = param;
    } else if (word == "sb") {
        para.before = param;
    } else if (word == "sa") {
        para.after = param;
    } else if (word == "intbl") {
        para.inTable = true;
    } else if (word == "ls") {
        para.ls = qMax(0, param);
    } else if (word == "ilvl") {
        para.ilvl = qBound(0, param, int(MAX_LIST_LEVELS) - 1);
    } else {
        return false;
    }
    return true;
}

// Paragraph, line, cell and row ends, and tabs.
bool Reader::StructureWord(std::string_view word)
{
    ParaState &para = Cur().para;
    if (word == "par" || word == "page") {
        if (para.inTable) {
            // A paragraph inside a table cell stays within the row's
            // paragraph as a line break; the one that ends the cell adds
            // nothing, so it waits for the text that follows.
            if (m_pendingCellLine)
                BeginContent();
            m_pendingCellLine = true;
            return true;
        }
        FlushRun();
        if (m_pendingPar || m_pendingCell)
            BeginContent();
        m_pendingPar = true;
        m_pendingParaState = para;
    } else if (word == "sect") {
        // A section break ends the paragraph like a page break does.
        StructureWord("par");
    } else if (word == "line") {
        AppendChar(0x2028);
    } else if (word == "tab") {
        AppendChar(u'\t');
    } else if (word == "cell") {
        EndCell(false);
    } else if (word == "nestcell") {
        EndCell(true);
    } else if (word == "row") {
        m_pendingCell = false;
        m_pendingNestRow = false;
        m_pendingCellLine = false;
        FlushRun();
        if (m_pendingPar)
            BeginContent();
        m_pendingPar = true;
        m_pendingParaState = para;
        m_pendingParaState.inTable = false;
    } else {
        return false;
    }
    return true;
}

int Reader::Run()
{
    m_groups.reserve(64);
    m_groups.emplace_back();
    m_run.reserve(4096);

    // Skip leading blanks; anything but an RTF header is plain text.
    const char *start = m_p;
    while (start < m_end && (*start == ' ' || *start == '\r' || *start == '\n' || *start == '\t'))
        ++start;
    if (m_end - start < 5 || std::memcmp(start, "{\\rtf", 5) != 0) {
        QString text = DecodeCodePage(QByteArray(m_p, m_end - m_p), SystemAnsiCodePage());
        // Of the control characters only tab, line and paragraph ends are text.
        for (QChar &c : text) {
            if (c == u'\v')
                c = QChar::LineSeparator;
            else if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
                c = u' ';
        }
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text.at(i) == u'\r' || text.at(i) == u'\n') {
                AppendText(QStringView(text).mid(from, i - from));
                if (i == text.size())
                    break;
                if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                    ++i;
                ControlWord("par", 3, false, 0);
                from = i + 1;
            }
        }
        EndOfDocument();
        return m_inserted;
    }
    m_p = start + 1; // the root group is the initial state
    bool ended = false;

    while (m_p < m_end && !ended) {
        const char c = *m_p;
        if (c == '{') {
            ++m_p;
            OpenGroup();
            continue;
        }
        if (c == '}') {
            ++m_p;
            if (!CloseGroup())
                ended = true;
            continue;
        }
        if (c == '\\') {
            ++m_p;
            if (m_p >= m_end)
                break;
            const char d = *m_p;
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const RtfControlWord control = ReadRtfControlWord(m_p, m_end);
                const char *name = control.name.data();
                const int len = int(control.name.size());
                const bool hasParam = control.hasParam;
                const qint64 value = control.value;
                const int param = control.param;
                if (m_overflowDepth > 0)
                    continue;
                if (len == 3 && std::memcmp(name, "bin", 3) == 0) {
                    // Raw bytes: picture data or skipped; never past the end.
                    const qint64 n = std::clamp<qint64>(value, 0, qint64(m_end - m_p));
                    if (m_ucSkip > 0) {
                        --m_ucSkip;
                    } else if (Cur().dest == Dest::Picture && !m_pictures.empty()) {
                        Picture &pic = m_pictures.back();
                        if (pic.data.size() + n > CRtfReader::MAX_PICTURE_BYTES) {
                            pic.overflow = true;
                            pic.data.clear();
                        } else if (!pic.overflow) {
                            pic.data.append(m_p, n);
                        }
                    }
                    m_p += n;
                    continue;
                }
                ControlWord(name, len, hasParam, param);
                continue;
            }
            if (d == '\'') {
                ++m_p;
                int hi = m_p < m_end ? HexValue(*m_p) : -1;
                if (hi >= 0)
                    ++m_p;
                int lo = (hi >= 0 && m_p < m_end) ? HexValue(*m_p) : -1;
                if (lo >= 0)
                    ++m_p;
                if (m_overflowDepth > 0 || hi < 0 || lo < 0)
                    continue; // a broken escape gives nothing
                const unsigned char b = static_cast<unsigned char>(hi << 4 | lo);
                if (Cur().dest == Dest::Picture)
                    continue;
                if (Cur().dest == Dest::Normal && m_ucSkip > 0) {
                    --m_ucSkip;
                    continue;
                }
                TextByte(b);
                continue;
            }
            ++m_p;
            if (m_overflowDepth > 0)
                continue;
            if (m_ucSkip > 0 && Cur().dest == Dest::Normal && d != '*') {
                --m_ucSkip;
                continue;
            }
            ControlSymbol(d);
            continue;
        }
        if (c == '\r' || c == '\n' || c == 0) {
            ++m_p;
            continue;
        }
        if (m_overflowDepth > 0) {
            ++m_p;
            continue;
        }
        // A run of plain ASCII text goes in at once.
        if (Cur().dest == Dest::Normal && m_ucSkip == 0 && m_bytes.isEmpty() &&
            static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80) {
            const char *s = m_p;
            while (m_p < m_end && PLAIN_BYTES[static_cast<unsigned char>(*m_p)])
                ++m_p;
            BeginContent();
            if (!(Cur().ch == m_runState) && !m_run.isEmpty())
                FlushRun();
            if (m_run.isEmpty())
                m_runState = Cur().ch;
            m_run.append(QLatin1StringView(s, m_p - s));
            continue;
        }
        ++m_p;
        if (c == '\t') {
            if (Cur().dest == Dest::Normal)
                ControlWord("tab", 3, false, 0);
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        TextByte(static_cast<unsigned char>(c));
    }
    // A truncated file ends here too: what was read stays, and pictures and
    // objects still open take their place.
    if (!ended) {
        m_overflowDepth = 0;
        while (CloseGroup()) {
        }
    }
    FlushBytes();
    EndOfDocument();
    return m_inserted;
}

} // namespace

void CRtfReader::ReadDocument(const QByteArray &rtf, QTextDocument *document)
{
    if (!document)
        return;
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    // Emptied inside the edit block, the document is replaced as a whole:
    // its layout then lays out what is shown and the rest step by step from
    // the event loop. Emptied before, the read would be an insertion into
    // an empty text, laid out whole before the read returns (minutes for a
    // long text in a narrow window).
    cursor.beginEditBlock();
    document->clear();
    Reader reader(rtf, cursor, Reader::Ending::Document);
    reader.Run();
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

namespace
{

int InsertEnding(const QByteArray &rtf, QTextCursor &cursor, Reader::Ending ending)
{
    if (cursor.isNull())
        return 0;
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    Reader reader(rtf, cursor, ending);
    const int n = reader.Run();
    cursor.endEditBlock();
    return n;
}

} // namespace

int CRtfReader::Insert(const QByteArray &rtf, QTextCursor &cursor)
{
    return InsertEnding(rtf, cursor, Reader::Ending::Insertion);
}

int CRtfReader::Paste(const QByteArray &rtf, QTextCursor &cursor)
{
    return InsertEnding(rtf, cursor, Reader::Ending::Paste);
}

QString RtfPicture::KindOfName(const QString &resourceName)
{
    const int dot = resourceName.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    const QString ext = resourceName.mid(dot + 1).toLower();
    if (ext == u"png" || ext == u"jpeg" || ext == u"bmp" || ext == u"wmf" || ext == u"emf")
        return ext;
    if (ext == u"jpg")
        return QStringLiteral("jpeg");
    return QString();
}
