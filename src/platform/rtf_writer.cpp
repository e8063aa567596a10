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
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

struct Written {
    int font = 0;
    int sizeHalf = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int valign = 0;
    int fore = 0, back = 0;
};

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
    }

    QByteArray Run();

private:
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

    Written StateOf(const QTextCharFormat &f)
    {
        Written w;
        w.font = FontIndex(f);
        w.sizeHalf = f.hasProperty(QTextFormat::FontPointSize)
                         ? int(std::lround(f.fontPointSize() * 2))
                         : m_defaultSizeHalf;
        w.bold = f.fontWeight() >= QFont::DemiBold;
        w.italic = f.fontItalic();
        w.underline = f.fontUnderline();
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
    Written m_state;
    Written m_beforeLink;
    QString m_link;
    QHash<int, Written> m_stateOfFormat;
    Written m_lastState;
    int m_lastFormatIndex = -1;
};

void Writer::OpenLink(const QString &href)
{
    m_beforeLink = m_state;
    m_body.append("{\\field{\\*\\fldinst{HYPERLINK \"");
    for (const QChar qc : href) {
        const char16_t c = qc.unicode();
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
    m_state = m_beforeLink;
    m_link.clear();
}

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
    int pixW = int(f.width()), pixH = int(f.height());
    if ((pixW <= 0 || pixH <= 0) && (kind == u"png" || kind == u"jpeg")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        pixW = size.width();
        pixH = size.height();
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
        Word("\\picw", int(qint64(pixW) * 2540 / 96));
        Word("\\pich", int(qint64(pixH) * 2540 / 96));
    } else {
        Word("\\picw", pixW);
        Word("\\pich", pixH);
    }
    Word("\\picwgoal", pixW * 15);
    Word("\\pichgoal", pixH * 15);
    m_body.append("\r\n");
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = m_body.size();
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

QByteArray Writer::Run()
{
    FontIndex(QTextCharFormat()); // the default font is \f0
    m_body.reserve(qMax(0, m_end - m_start) * 5 / 4 + 256);
    m_state.font = 0;
    m_state.sizeHalf = 24;

    QTextBlock block = m_doc->findBlock(m_start);
    bool firstBlock = true;
    while (block.isValid() && block.position() <= m_end) {
        if (!firstBlock) {
            CloseLink();
            m_body.append("\\par\r\n");
        }
        firstBlock = false;

        const QTextBlockFormat bf = block.blockFormat();
        m_body.append("\\pard");
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            m_body.append("\\qc");
        else if (a & Qt::AlignRight)
            m_body.append("\\qr");
        else if (a & Qt::AlignJustify)
            m_body.append("\\qj");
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
        m_body.append(' ');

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
        if (block.position() + block.length() > m_end)
            break;
        block = block.next();
    }
    CloseLink();
    m_body.append("\\par\r\n}");

    QByteArray out;
    out.reserve(m_body.size() + 512);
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
        out.append("{\\colortbl ;");
        for (const QRgb c : m_colors) {
            out.append("\\red").append(QByteArray::number(qRed(c)));
            out.append("\\green").append(QByteArray::number(qGreen(c)));
            out.append("\\blue").append(QByteArray::number(qBlue(c)));
            out.append(';');
        }
        out.append('}');
    }
    out.append("\r\n\\viewkind4\\uc1");
    out.append(m_body);
    return out;
}

} // namespace

QByteArray CRtfWriter::Write(const QTextDocument *document, int start, int end, bool withObjects)
{
    if (!document)
        return QByteArray();
    const int size = document->characterCount() - 1;
    if (end < 0 || end > size)
        end = size;
    start = qBound(0, start, end);
    Writer writer(document, start, end, withObjects);
    return writer.Run();
}
