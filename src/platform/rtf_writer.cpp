/*
 * Writes a QTextDocument, a range of one, or one text split over several documents, as RTF. The
 * body is built first: paragraph by paragraph and fragment by fragment, each format is reduced to
 * a small state and just the differences from the previous state are written. Fonts, colours and
 * lists get their numbers as the body first meets them, so the header with its tables has to be
 * made after the body, although it stands in front of it. The header opens the outermost group and
 * closing the body ends it, so the two are valid only together.
 */
#include "platform/rtf_writer.h"

#include "platform/rtf_reader.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{

// The character formatting as RTF words express it, with fonts and colours already turned into
// table indexes. Sizes are in half-points, valign is 0 for normal, 1 for superscript and 2 for
// subscript, and colour 0 is the automatic one.
struct Written {
    int font = 0;
    int sizeHalf = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int valign = 0;
    int fore = 0, back = 0;
    bool hidden = false;
};

// A list as written: lists that came from one list are one again, each at
// its own level.
struct WrittenList {
    // The LIST_ID the levels came from; 0 means unknown, and such a list is never joined with
    // another. The formats in the map are copies, so the list tables can be written without going
    // back to the document.
    int sourceId = 0;
    std::map<int, QTextListFormat> levels;
};

// Collects the body in m_body and, beside it, the font, colour and list tables that the body's
// numbers refer to. The numbers are final once given, so tables may grow but must not be
// reordered.
class Writer
{
public:
    Writer(const QTextDocument *doc, int start, int end, bool withObjects)
        : m_doc(doc), m_start(start), m_end(end), m_objects(withObjects)
    {
        m_defaultFamily = doc->defaultFont().family();
        if (m_defaultFamily.isEmpty())
            m_defaultFamily = QStringLiteral("Arial");
        m_defaultSizeHalf = doc->defaultFont().pointSizeF() > 0
                                ? int(std::lround(doc->defaultFont().pointSizeF() * 2))
                                : 20;
        FontIndex(QTextCharFormat()); // the default font is \f0
        // A reader starts in font 0 at 12 points, which is 24 half-points. Starting from the same
        // state makes Switch write a size for anything else: a first run of 10 points gives \fs20.
        m_state.font = 0;
        m_state.sizeHalf = 24;
    }

    // With the closing mark the range ends as a text does, in a paragraph
    // mark of its own; without, it ends where the range ends.
    QByteArray Run(bool closingMark = true);
    // The paragraphs of the current document, the last one left out when the
    // next document carries it on.
    void Blocks(bool holdLast);
    // Moves on to the next document of a text written in pieces; what is
    // known of the previous one's formats and lists goes.
    void Continue(const QTextDocument *doc)
    {
        // The tables, the current character state and m_firstBlock carry over, because the output
        // is one continuous RTF text. What is cleared is keyed by format index or list pointer,
        // and these mean something within one document only; a stale entry would give the new text
        // a wrong format.
        m_doc = doc;
        m_start = 0;
        m_end = qMax(0, doc->characterCount() - 1);
        m_stateOfFormat.clear();
        m_lastFormatIndex = -1;
        m_listNumbers.clear();
    }
    QByteArray Header() const;
    QByteArray TakeBody()
    {
        // Hands over what has been written so far and leaves an empty buffer, so a text written in
        // pieces need not be held whole.
        QByteArray body;
        body.swap(m_body);
        return body;
    }
    void Close(bool closingMark = true)
    {
        // An open link still has three groups open; they must end before the last brace, which
        // closes the group that Header opens.
        CloseLink();
        m_body.append(closingMark ? "\\par\r\n}" : "}");
    }

private:
    // Gives the index of the first family the format names, or of the default family if it names
    // none, and adds the family to the table when it is new. Indexes start at 0, unlike those of
    // colours.
    int FontIndex(const QTextCharFormat &f)
    {
        QString family;
        const QVariant families = f.fontFamilies();
        if (families.isValid()) {
            const QStringList list = families.toStringList();
            if (!list.isEmpty())
                family = list.first();
        }
        if (family.isEmpty())
            family = m_defaultFamily;
        auto it = m_fontIndex.constFind(family);
        if (it != m_fontIndex.constEnd())
            return *it;
        const int n = int(m_fonts.size());
        m_fonts.push_back(family);
        m_fontIndex.insert(family, n);
        return n;
    }

    // A brush without a style counts as automatic, index 0. Alpha is masked off, so two colours
    // that differ in transparency alone share an entry. Explicit black gets an entry of its own
    // and stays distinct from automatic.
    int ColorIndex(const QBrush &brush)
    {
        if (brush.style() == Qt::NoBrush)
            return 0;
        const QRgb rgb = brush.color().rgb() & 0xFFFFFF;
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.constEnd())
            return *it;
        m_colors.push_back(rgb);
        const int n = int(m_colors.size()); // index 0 is "automatic"
        m_colorIndex.insert(rgb, n);
        return n;
    }

    // Also enters the format's font and colours in the tables, so it has to run before Header is
    // called. A format without a point size takes the document's default: 10.5 points become 21
    // half-points.
    Written StateOf(const QTextCharFormat &f)
    {
        Written w;
        w.font = FontIndex(f);
        w.sizeHalf = f.hasProperty(QTextFormat::FontPointSize)
                         ? int(std::lround(f.fontPointSize() * 2))
                         : m_defaultSizeHalf;
        w.bold = f.fontWeight() >= QFont::DemiBold;
        w.italic = f.fontItalic();
        w.hidden = RtfFormat::IsHidden(f);
        // The dotted underline that shows hidden text is no underline of its own.
        w.underline = f.fontUnderline() &&
                      !(w.hidden && f.underlineStyle() == QTextCharFormat::DotLine);
        w.strike = f.fontStrikeOut();
        w.valign = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                   : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                              : 0;
        w.fore = f.hasProperty(QTextFormat::ForegroundBrush) ? ColorIndex(f.foreground()) : 0;
        w.back = f.hasProperty(QTextFormat::BackgroundBrush) ? ColorIndex(f.background()) : 0;
        return w;
    }

    void Number(int v)
    {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%d", v);
        m_body.append(buf, n);
    }
    void Word(const char *w, int v)
    {
        m_body.append(w);
        Number(v);
    }

    // Writes the words that lead from the state the output is in to the wanted one, then records
    // it. m_state must match what a reader would hold at this point, or a needed word is left out.
    void Switch(const Written &to)
    {
        Written &c = m_state;
        bool any = false;
        if (to.font != c.font) {
            Word("\\f", to.font);
            any = true;
        }
        if (to.sizeHalf != c.sizeHalf) {
            Word("\\fs", to.sizeHalf);
            any = true;
        }
        if (to.bold != c.bold) {
            m_body.append(to.bold ? "\\b" : "\\b0");
            any = true;
        }
        if (to.italic != c.italic) {
            m_body.append(to.italic ? "\\i" : "\\i0");
            any = true;
        }
        if (to.underline != c.underline) {
            m_body.append(to.underline ? "\\ul" : "\\ulnone");
            any = true;
        }
        if (to.strike != c.strike) {
            m_body.append(to.strike ? "\\strike" : "\\strike0");
            any = true;
        }
        if (to.hidden != c.hidden) {
            m_body.append(to.hidden ? "\\v" : "\\v0");
            any = true;
        }
        if (to.valign != c.valign) {
            m_body.append(to.valign == 1 ? "\\super" : to.valign == 2 ? "\\sub" : "\\nosupersub");
            any = true;
        }
        if (to.fore != c.fore) {
            Word("\\cf", to.fore);
            any = true;
        }
        if (to.back != c.back) {
            Word("\\highlight", to.back);
            any = true;
        }
        // The space ends the last control word and is swallowed by the reader. With no word
        // written it would count as text and shift the positions after it, hence the check.
        if (any)
            m_body.append(' ');
        c = to;
    }

    // Text goes straight into the output buffer: this loop is most of the
    // writer's time on large documents.
    void Text(QStringView text)
    {
        static const char hex[] = "0123456789abcdef";
        const qsizetype old = m_body.size();
        m_body.resize(old + text.size() * 10);
        char *out = m_body.data() + old;
        for (const QChar qc : text) {
            const char16_t ch = qc.unicode();
            if (ch >= 0x20 && ch < 0x80) {
                if (ch == '\\' || ch == '{' || ch == '}')
                    *out++ = '\\';
                *out++ = char(ch);
            } else if (ch == u'\t') {
                std::memcpy(out, "\\tab ", 5);
                out += 5;
            } else if (ch == 0x2028) {
                std::memcpy(out, "\\line ", 6);
                out += 6;
            } else if (ch == 0x00A0) {
                *out++ = '\\';
                *out++ = '~';
            } else if (ch == 0x00AD) {
                *out++ = '\\';
                *out++ = '-';
            } else if (ch > 0xA0 && ch <= 0xFF) {
                // Latin-1 letters are the same bytes in code page 1252.
                *out++ = '\\';
                *out++ = '\'';
                *out++ = hex[ch >> 4];
                *out++ = hex[ch & 15];
            } else if (ch < 0x20) {
                // Control characters have no place in the text model.
                *out++ = ' ';
            } else {
                const int n =
                    std::snprintf(out, 10, "\\u%d?", ch >= 0x8000 ? int(ch) - 65536 : int(ch));
                out += n;
            }
        }
        m_body.resize(out - m_body.data());
    }

    void Picture(const QTextImageFormat &f);
    std::pair<int, int> ListNumber(QTextList *list);
    void ListText(const QTextBlock &block, QTextList *list);
    static void LevelText(QByteArray &out, const QString &text);
    QByteArray ListTables() const;
    void OpenLink(const QString &href);
    void CloseLink();

    const QTextDocument *m_doc;
    int m_start, m_end;
    bool m_objects;
    QString m_defaultFamily;
    int m_defaultSizeHalf;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    std::vector<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    QByteArray m_body;
    // The state a reader is in at the end of m_body. It outlasts a paragraph, because \pard resets
    // paragraph properties but not character ones.
    Written m_state;
    // The state when the open link's field began; the end of the field's groups brings the reader
    // back to it.
    Written m_beforeLink;
    QString m_link;
    // States by the document's format index, so a format used by many fragments is worked out once
    // per document. m_lastState and m_lastFormatIndex spare the lookup as well when neighbouring
    // fragments share a format; -1 matches no fragment.
    QHash<int, Written> m_stateOfFormat;
    Written m_lastState;
    int m_lastFormatIndex = -1;
    bool m_firstBlock = true;
    std::vector<WrittenList> m_lists;
    QHash<QTextList *, std::pair<int, int>> m_listNumbers; // list -> \ls, level
};

constexpr int NFC_DECIMAL = 0;
constexpr int NFC_BULLET = 23;

// These are the numbers \levelnfc uses. A style not named here, an undefined one included, is
// written as decimal.
int NumberFormatOf(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        return NFC_BULLET;
    default:
        return NFC_DECIMAL;
    }
}

QString BulletOf(QTextListFormat::Style style)
{
    if (style == QTextListFormat::ListCircle)
        return QStringLiteral("o");
    if (style == QTextListFormat::ListSquare)
        return QString(QChar(0x25AA));
    return QString(QChar(0x2022));
}

// The \ls number and level of a list; made when the list is first met.
std::pair<int, int> Writer::ListNumber(QTextList *list)
{
    const auto known = m_listNumbers.constFind(list);
    if (known != m_listNumbers.constEnd())
        return *known;
    const QTextListFormat f = list->format();
    // The level the reader stored wins; otherwise it comes from the indent, which counts from 1,
    // so indent 3 is level 2. RTF has nine levels, hence the bound of 0 to 8.
    const int level = qBound(0, f.hasProperty(RtfFormat::LIST_LEVEL)
                                    ? f.intProperty(RtfFormat::LIST_LEVEL)
                                    : f.indent() - 1,
                             8);
    const int sourceId = f.intProperty(RtfFormat::LIST_ID);
    size_t index = m_lists.size();
    // Joins a written list of the same source if that still lacks this level. Two lists with
    // LIST_ID 7 at levels 0 and 1 both become \ls1, with \ilvl0 and \ilvl1; a second list of that
    // source at level 0 gets an entry of its own rather than overwriting the first one's format.
    if (sourceId > 0) {
        for (size_t i = 0; i < m_lists.size(); ++i) {
            if (m_lists[i].sourceId == sourceId && !m_lists[i].levels.count(level)) {
                index = i;
                break;
            }
        }
    }
    if (index == m_lists.size())
        m_lists.push_back(WrittenList{sourceId, {}});
    m_lists[index].levels[level] = f;
    const std::pair<int, int> number(int(index) + 1, level);
    m_listNumbers.insert(list, number);
    return number;
}

// The item's number or bullet as text, for readers that do not know lists.
void Writer::ListText(const QTextBlock &block, QTextList *list)
{
    const QTextListFormat f = list->format();
    QString marker;
    if (NumberFormatOf(f.style()) == NFC_BULLET) {
        marker = BulletOf(f.style());
    } else {
        marker = list->itemText(block);
        const int start = f.hasProperty(RtfFormat::LIST_START)
                              ? f.intProperty(RtfFormat::LIST_START)
                              : 1;
        // itemText counts from 1, so a decimal list with another start has its marker put together
        // here. itemNumber counts from 0: the third item of a list starting at 5 is 2 + 5, written
        // "7." when the format names no suffix.
        if (start != 1 && f.style() == QTextListFormat::ListDecimal) {
            marker = f.numberPrefix() + QString::number(list->itemNumber(block) + start) +
                     (f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix()
                                                                    : QStringLiteral("."));
        }
    }
    m_body.append("{\\listtext ");
    Text(marker);
    m_body.append("\\tab}");
}

// Level text: its length as a byte, then the text; characters below 9 are
// the placeholders of level numbers.
void Writer::LevelText(QByteArray &out, const QString &text)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(text.size()) & 0xFF);
    out.append(buf);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(c));
            out.append(buf);
        } else if (c == '\\' || c == '{' || c == '}') {
            out.append('\\').append(char(c));
        } else if (c == ';') {
            // A bare semicolon would end the level text early, so one in a prefix or suffix is
            // written as its hex code.
            out.append("\\'3b");
        } else if (c < 0x80) {
            out.append(char(c));
        } else {
            out.append("\\u").append(QByteArray::number(c >= 0x8000 ? int(c) - 65536 : int(c)));
            out.append('?');
        }
    }
    out.append(';');
}

QByteArray Writer::ListTables() const
{
    if (m_lists.empty())
        return QByteArray();
    QByteArray out("{\\*\\listtable");
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const int id = int(i) + 1;
        out.append("{\\list\\listtemplateid").append(QByteArray::number(id));
        // The map is never empty here, because ListNumber adds a level to each list it makes.
        const int maxLevel = m_lists[i].levels.rbegin()->first;
        for (int level = 0; level <= maxLevel; ++level) {
            const auto it = m_lists[i].levels.find(level);
            // A reader tells levels by their order in the list, so gaps below the highest level
            // are filled with plain decimal ones. If levels 0 and 2 are in use, level 1 must still
            // be written, or level 2 would be taken for it.
            const QTextListFormat f = it != m_lists[i].levels.end() ? it->second : QTextListFormat();
            const int nfc = it != m_lists[i].levels.end() ? NumberFormatOf(f.style()) : NFC_DECIMAL;
            const int start = f.hasProperty(RtfFormat::LIST_START)
                                  ? f.intProperty(RtfFormat::LIST_START)
                                  : 1;
            out.append("{\\listlevel\\levelnfc").append(QByteArray::number(nfc));
            out.append("\\levelnfcn").append(QByteArray::number(nfc));
            out.append("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat");
            out.append(QByteArray::number(start));
            out.append("{\\leveltext");
            QByteArray numbers;
            if (nfc == NFC_BULLET) {
                LevelText(out, BulletOf(f.style()));
            } else {
                const QString prefix = f.numberPrefix();
                // A list that names no suffix is drawn with a full stop.
                const QString suffix = f.hasProperty(QTextFormat::ListNumberSuffix)
                                           ? f.numberSuffix()
                                           : QStringLiteral(".");
                LevelText(out, prefix + QChar(char16_t(level)) + suffix);
                char buf[8];
                // The position of the number within the level text, counted from 1. Prefix "(" and
                // suffix ")" at level 1 give the text "\'03(\'01);" and the position "\'02";
                // without a prefix the position is "\'01". Bullets have no number, so their entry
                // stays empty.
                std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(prefix.size() + 1) & 0xFF);
                numbers = buf;
            }
            out.append("}{\\levelnumbers").append(numbers).append(";}");
            // In twips, 1440 to the inch: each level is indented half an inch further, and the
            // marker hangs a quarter of an inch to the left of the text.
            out.append("\\fi-360\\li").append(QByteArray::number(720 * (level + 1)));
            out.append('}');
        }
        out.append("\\listid").append(QByteArray::number(id)).append('}');
    }
    out.append("}\r\n{\\*\\listoverridetable");
    // \ls names an override, not a list. One override per list, with the list's own id, makes the
    // number given by ListNumber lead to the right list.
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const QByteArray id = QByteArray::number(int(i) + 1);
        out.append("{\\listoverride\\listid").append(id);
        out.append("\\listoverridecount0\\ls").append(id).append('}');
    }
    out.append('}');
    return out;
}

// Writes the field's instruction and leaves three groups open (field, result, and one within the
// result), into which the link's text then goes until CloseLink.
void Writer::OpenLink(const QString &href)
{
    m_beforeLink = m_state;
    m_body.append("{\\field{\\*\\fldinst{HYPERLINK \"");
    for (const QChar qc : href) {
        const char16_t c = qc.unicode();
        // A quotation mark would end the address within the instruction, so it is percent-encoded.
        // Control characters match no branch and are dropped.
        if (c == '"') {
            m_body.append("%22");
        } else if (c == '\\' || c == '{' || c == '}') {
            m_body.append('\\').append(char(c));
        } else if (c >= 0x20 && c < 0x80) {
            m_body.append(char(c));
        } else if (c >= 0x80) {
            Word("\\u", c >= 0x8000 ? int(c) - 65536 : int(c));
            m_body.append('?');
        }
    }
    m_body.append("\"}}{\\fldrslt{");
    m_link = href;
}

void Writer::CloseLink()
{
    if (m_link.isEmpty())
        return;
    m_body.append("}}}");
    // The closing braces undo the formatting set inside the field. Without going back as well,
    // Switch would take bold set within the link as still on and leave it out for the text that
    // follows.
    m_state = m_beforeLink;
    m_link.clear();
}

// Writes one picture group. Bytes stored as such are passed on in their own format, without being
// encoded again, while a QImage or QPixmap is saved as PNG, whatever its name says.
void Writer::Picture(const QTextImageFormat &f)
{
    const QString name = f.name();
    const QVariant resource = m_doc->resource(QTextDocument::ImageResource, QUrl(name));
    QByteArray bytes;
    QString kind = RtfPicture::KindOfName(name);
    if (resource.typeId() == QMetaType::QByteArray) {
        bytes = resource.toByteArray();
    } else {
        QImage image;
        if (resource.typeId() == QMetaType::QImage)
            image = resource.value<QImage>();
        else if (resource.typeId() == QMetaType::QPixmap)
            image = resource.value<QPixmap>().toImage();
        if (!image.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            kind = QStringLiteral("png");
        }
    }
    if (kind == u"bmp" && bytes.size() > 14) {
        bytes.remove(0, 14); // RTF carries the DIB without the file header
    }
    // A size set by other code may be anything a double holds: it is bounded
    // before it becomes an integer, as the reader bounds what it reads.
    auto pixels = [](double size) {
        // The comparison is false for NaN, which gives 0, and the minimum brings infinity down to
        // the limit. 0 stands for "no size given".
        return size > 0 ? int(std::min<double>(size, CRtfReader::MAX_PICTURE_PIXELS)) : 0;
    };
    int pixW = pixels(f.width()), pixH = pixels(f.height());
    // If either side is missing, both are taken from the image data. Data that cannot be read
    // gives a size of -1 by -1, which is bounded to 0 and then raised to 1, so the stated size is
    // at least one pixel.
    if ((pixW <= 0 || pixH <= 0) && (kind == u"png" || kind == u"jpeg")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        pixW = qBound(0, size.width(), CRtfReader::MAX_PICTURE_PIXELS);
        pixH = qBound(0, size.height(), CRtfReader::MAX_PICTURE_PIXELS);
    }
    pixW = qMax(pixW, 1);
    pixH = qMax(pixH, 1);
    m_body.append("{\\pict");
    if (kind == u"png")
        m_body.append("\\pngblip");
    else if (kind == u"jpeg")
        m_body.append("\\jpegblip");
    else if (kind == u"bmp")
        m_body.append("\\dibitmap0");
    else if (kind == u"wmf")
        m_body.append("\\wmetafile8");
    else if (kind == u"emf")
        m_body.append("\\emfblip");
    else
        bytes.clear(); // an object we cannot write: an empty picture keeps its place
    if (kind == u"wmf" || kind == u"emf") {
        // Metafile sizes are in hundredths of a millimetre, 2540 to the inch, at 96 pixels to the
        // inch: 96 pixels give 2540.
        Word("\\picw", int(qint64(pixW) * 2540 / 96));
        Word("\\pich", int(qint64(pixH) * 2540 / 96));
    } else {
        Word("\\picw", pixW);
        Word("\\pich", pixH);
    }
    // The goal size is in twips: 1440 to the inch over 96 pixels makes 15 to the pixel.
    Word("\\picwgoal", pixW * 15);
    Word("\\pichgoal", pixH * 15);
    m_body.append("\r\n");
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = m_body.size();
    // Two hex digits per byte, and a line end after each full 64 bytes: 130 bytes need 260 + 4.
    // The loop writes without checking for room, so a change to the line length must be made here
    // too.
    m_body.resize(start + bytes.size() * 2 + bytes.size() / 64 * 2);
    char *out = m_body.data() + start;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        *out++ = hex[b >> 4];
        *out++ = hex[b & 15];
        if (i % 64 == 63) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    m_body.resize(out - m_body.data());
    m_body.append('}');
}

QByteArray Writer::Run(bool closingMark)
{
    // A guess at the final size that saves repeated growing; the output may well exceed it.
    m_body.reserve(qMax(0, m_end - m_start) * 5 / 4 + 256);
    Blocks(false);
    Close(closingMark);
    QByteArray out = Header();
    out.reserve(out.size() + m_body.size());
    out.append(m_body);
    return out;
}

// Writes the paragraphs that touch the range from m_start to m_end. \par goes before each
// paragraph but the very first, not after it, so the last one stays open for Close, or for the
// next document, to finish.
void Writer::Blocks(bool holdLast)
{
    QTextBlock block = m_doc->findBlock(m_start);
    // A paragraph that starts exactly at m_end is still visited, as its predecessor's mark lies
    // within the range. In "ab", "cd" the second paragraph is at 3: the range 0 to 3 gives "ab",
    // \par and an empty paragraph, while 0 to 2 gives "ab" alone.
    while (block.isValid() && block.position() <= m_end) {
        if (holdLast && !block.next().isValid())
            break;
        if (!m_firstBlock) {
            // A field is not carried over a paragraph end; a link that goes on in the next
            // paragraph is opened afresh there.
            CloseLink();
            m_body.append("\\par\r\n");
        }
        m_firstBlock = false;

        const QTextBlockFormat bf = block.blockFormat();
        // Resets the paragraph properties, so below just the ones that differ from a reader's
        // defaults are written; left alignment needs no word.
        m_body.append("\\pard");
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            m_body.append("\\qc");
        else if (a & Qt::AlignRight)
            m_body.append("\\qr");
        else if (a & Qt::AlignJustify)
            m_body.append("\\qj");
        // Margins, indent and spacing are written at 20 twips to the unit: a left margin of 36
        // gives \li720.
        if (bf.leftMargin() != 0)
            Word("\\li", int(std::lround(bf.leftMargin() * 20)));
        if (bf.rightMargin() != 0)
            Word("\\ri", int(std::lround(bf.rightMargin() * 20)));
        if (bf.textIndent() != 0)
            Word("\\fi", int(std::lround(bf.textIndent() * 20)));
        if (bf.topMargin() != 0)
            Word("\\sb", int(std::lround(bf.topMargin() * 20)));
        if (bf.bottomMargin() != 0)
            Word("\\sa", int(std::lround(bf.bottomMargin() * 20)));
        QTextList *list = block.textList();
        if (list) {
            const auto [ls, level] = ListNumber(list);
            Word("\\ls", ls);
            Word("\\ilvl", level);
        }
        // Ends the last control word. Without it, text starting with a letter or digit would run
        // into the word, as "5" after \ilvl0 would.
        m_body.append(' ');
        // A range that starts in the middle of an item leaves out the marker text, though the
        // paragraph still belongs to its list.
        if (list && block.position() >= m_start)
            ListText(block, list);

        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int fs = fragment.position();
            const int fe = fs + fragment.length();
            if (fe <= m_start)
                continue;
            if (fs >= m_end)
                break;
            const QTextCharFormat f = fragment.charFormat();
            const QString href = f.isAnchor() ? f.anchorHref() : QString();
            // Neighbouring fragments with the same address share one field even if their formats
            // differ. The link is settled before Switch runs, because opening and closing it
            // decide which state the formatting starts from.
            if (href != m_link) {
                CloseLink();
                if (!href.isEmpty())
                    OpenLink(href);
            }
            const int formatIndex = fragment.charFormatIndex();
            if (formatIndex != m_lastFormatIndex) {
                auto cached = m_stateOfFormat.constFind(formatIndex);
                if (cached == m_stateOfFormat.constEnd())
                    cached = m_stateOfFormat.insert(formatIndex, StateOf(f));
                m_lastState = *cached;
                m_lastFormatIndex = formatIndex;
            }
            Switch(m_lastState);
            const int from = qMax(fs, m_start);
            const int to = qMin(fe, m_end);
            const QString text = fragment.text();
            QStringView part = QStringView(text).mid(from - fs, to - from);
            if (f.isImageFormat()) {
                // Equal pictures side by side can form a single fragment, so one is written per
                // object character. Without objects each becomes a space, which keeps the
                // character count the same.
                for (qsizetype i = 0; i < part.size(); ++i) {
                    if (part.at(i) == QChar::ObjectReplacementCharacter && m_objects)
                        Picture(f.toImageFormat());
                    else
                        m_body.append(' ');
                }
            } else {
                Text(part);
            }
        }
        // The block's length includes its paragraph mark, so this holds when the range ends before
        // or at that mark, and the mark is then not part of it.
        if (block.position() + block.length() > m_end)
            break;
        block = block.next();
    }
}

// Reads the tables as they stand, so fonts, colours or lists met later would be missing from the
// result. It does not touch the document.
QByteArray Writer::Header() const
{
    QByteArray out;
    // Opens the group that Close ends. The code page must remain 1252, since Text writes Latin-1
    // letters as its bytes, and \deff0 relies on the constructor entering the default font first.
    out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        out.append("{\\f");
        out.append(QByteArray::number(i));
        out.append("\\fnil\\fcharset0 ");
        for (const QChar c : m_fonts.at(i)) {
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}')
                out.append('\\').append(char(u));
            else if (u == ';')
                continue;
            else if (u >= 0x20 && u < 0x80)
                out.append(char(u));
            else
                out.append("\\u")
                    .append(QByteArray::number(u >= 0x8000 ? int(u) - 65536 : int(u)))
                    .append('?');
        }
        out.append(";}");
    }
    out.append('}');
    if (!m_colors.empty()) {
        // The empty first entry is the automatic colour, which makes the first stored colour
        // number 1, as ColorIndex counts.
        out.append("{\\colortbl ;");
        for (const QRgb c : m_colors) {
            out.append("\\red").append(QByteArray::number(qRed(c)));
            out.append("\\green").append(QByteArray::number(qGreen(c)));
            out.append("\\blue").append(QByteArray::number(qBlue(c)));
            out.append(';');
        }
        out.append('}');
    }
    out.append(ListTables());
    out.append("\r\n\\viewkind4\\uc1");
    return out;
}

} // namespace

struct CRtfPieceWriter::State {
    explicit State(const QTextDocument *first, bool withObjects)
        : writer(first, 0, qMax(0, first->characterCount() - 1), withObjects)
    {
    }
    Writer writer;
    bool started = false;
};

CRtfPieceWriter::CRtfPieceWriter(bool withObjects) : m_objects(withObjects) {}

// Defined here, where State is a complete type, as destroying what m_state holds requires.
CRtfPieceWriter::~CRtfPieceWriter() = default;

// Returns the body part for one piece. Pieces are added in text order, and unless it is the last,
// a piece's final paragraph is left out, so the next must begin with that paragraph. The piece is
// read during this call alone and need not outlive it.
QByteArray CRtfPieceWriter::Add(const QTextDocument *piece, bool last)
{
    if (!m_state)
        m_state = std::make_unique<State>(piece, m_objects);
    else
        m_state->writer.Continue(piece);
    m_state->writer.Blocks(!last);
    if (last)
        m_state->writer.Close();
    return m_state->writer.TakeBody();
}

// Call it after the last Add and put the result before all the parts, since any piece may add to
// the tables. It is empty if nothing was added.
QByteArray CRtfPieceWriter::Header() const
{
    return m_state ? m_state->writer.Header() : QByteArray();
}

namespace
{
QByteArray WriteRange(const QTextDocument *document, int start, int end, bool withObjects,
                      bool closingMark)
{
    if (!document)
        return QByteArray();
    // characterCount includes the final paragraph mark, so "abc" counts 4 and the last position is
    // 3. A negative or too large end means the end of the document, and start is then bounded to
    // lie within 0 to end. A null document gives an empty result.
    const int size = document->characterCount() - 1;
    if (end < 0 || end > size)
        end = size;
    start = qBound(0, start, end);
    Writer writer(document, start, end, withObjects);
    return writer.Run(closingMark);
}
} // namespace

QByteArray CRtfWriter::Write(const QTextDocument *document, int start, int end, bool withObjects)
{
    return WriteRange(document, start, end, withObjects, true);
}

// Leaves out the closing mark, because CRtfReader::Paste turns each mark it finds into a paragraph
// end. Copying "abc" from within a line thus pastes without a new paragraph, and marks inside the
// range are still written.
QByteArray CRtfWriter::WriteClip(const QTextDocument *document, int start, int end)
{
    return WriteRange(document, start, end, true, false);
}
