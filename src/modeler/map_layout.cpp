// The layout of a node: its text wrapped and placed under the symbol, and
// the whole extent of the node with its text, as drawing and hit tests use it.

#include "modeler/map_node.h"
#include "modeler/text_measurer.h"

namespace
{

const QString CRLF = QStringLiteral("\r\n");

} // namespace

// Breaks one line in place at spaces. Words move from the end of the line to the tail until the
// rest fits, then the tail is wrapped by recursion. With room for five characters "aa bb cc"
// becomes "aa bb", CRLF, "cc".
void MapNode::WrapLine(const CTextMeasurer &measurer, float limit, QString &line) const
{
    auto width = [&](const QString &s) { return measurer.Measure(m_strFontName, m_fFontSize, s).width(); };
    if (width(line) <= limit)
        return;
    qsizetype i = line.lastIndexOf(QLatin1Char(' '));
    // A tail begins with the space it was cut at, so index 0 is no break point; accepting it would
    // repeat the recursion on the same text.
    if (i <= 0)
        return; // a word longer than the limit stays whole
    QString tail;
    for (;;) {
        tail = line.mid(i) + tail;
        line = line.left(i);
        if (width(line) <= limit)
            break;
        i = line.lastIndexOf(QLatin1Char(' '));
        // The first word alone is still too wide; it keeps its line and the tail goes on below.
        if (i <= 0)
            break;
    }
    line += CRLF;
    WrapLine(measurer, limit, tail);
    // Trimming removes the space that the cut left at the front of the tail.
    line += tail.trimmed();
}

// Fills m_strWrappedText and leaves m_strText alone, so a later layout with another width starts
// again from the unbroken text.
void MapNode::WrapText(const CTextMeasurer &measurer, float factor)
{
    m_strWrappedText = m_strText;
    if (m_strText.isEmpty())
        return;
    const float limit = m_w * factor;
    if (measurer.Measure(m_strFontName, m_fFontSize, m_strText).width() <= limit)
        return;
    // Line breaks already in the text are kept, and each line is wrapped for itself.
    if (m_strText.contains(CRLF)) {
        QStringList lines = m_strText.split(CRLF);
        for (QString &line : lines)
            WrapLine(measurer, limit, line);
        m_strWrappedText = lines.join(CRLF);
    } else {
        WrapLine(measurer, limit, m_strWrappedText);
    }
}

QSizeF MapNode::PictureSizeInNode() const
{
    if (!HasPicture())
        return QSizeF();
    const float pw0 = float(m_picture.width()), ph0 = float(m_picture.height());
    // The smaller ratio keeps the proportions: a picture of 200 x 100 in a node of 30 x 30 gives k
    // = 0.15 and a size of 30 x 15.
    const float k = std::min(m_w / pw0, m_h / ph0);
    return QSizeF(pw0 * k, ph0 * k);
}

// Computes the text rectangle first, then joins it with the symbol or picture, then adds margins
// for outline and shadows. Whatever changes size, text or style must set m_bLayoutDirty, or the
// old rectangles stay in use.
void MapNode::Layout(const CTextMeasurer &measurer)
{
    if (!m_bLayoutDirty)
        return;
    const float u = m_w / 9;
    const float b = m_fBorderWidth;
    const bool hasText = !m_strText.isEmpty();
    const bool picture = HasPicture();
    RectF t;
    m_bTextMeasured = false;
    float x0 = 0;
    if (hasText) {
        WrapText(measurer, m_fTextWidthFactor);
        const QSizeF size = measurer.Measure(m_strFontName, m_fFontSize, m_strWrappedText);
        t.width = float(size.width());
        t.height = float(size.height());
        t.x = m_x + m_w / 2 - t.width / 2;
        // For a node 30 wide this is 27.8 below its top; the 3 added further down brings the text
        // to 30.8, just under the symbol.
        t.y = m_y + m_h - 4 + m_w / 30 + u / 4;
        if (m_bTextBox) {
            t.x -= 1;
            t.width += 2;
            t.height += 2;
            t.y += 1;
            if (picture)
                t.y += 4;
        }
        // A symbol shadow pushes the text down by u instead of 3, except under a picture.
        t.y += m_bShowSymbol && m_bShadow && !picture ? u : 3;
        x0 = t.x;
        m_bTextMeasured = true;
    }
    RectF r{m_x, m_y, m_w, m_h};
    if (!m_bShowSymbol && hasText) {
        // With the symbol hidden the text moves up to the node's top and gives the height.
        r.height = t.height;
        t.y = r.y;
    }
    if (picture) {
        const QSizeF p = PictureSizeInNode();
        const float pw = float(p.width()), ph = float(p.height());
        if (!m_bBackground) {
            if (pw < m_w)
                r.x += (m_w - pw) / 2;
            if (ph < m_h) {
                r.y += (m_h - ph) / 2;
                // A centred picture leaves a gap below it, so the text moves up by the same half
                // gap to stay close.
                t.y -= (m_h - ph) / 2;
            }
        }
        r.width = pw;
        r.height = ph;
    }
    if (hasText) {
        if (r.x > x0)
            r.x = t.x;
        if (r.width < t.width)
            r.width = t.width;
        // Reaches from the top of the symbol to the bottom of the text, with the space between
        // them.
        r.height = t.y - r.y + t.height;
    }

    if (!m_bShowSymbol && !hasText) {
        r = RectF{m_x - 2, m_y - 2, m_w + 4, m_h + 4};
    } else if (!m_bShowSymbol) {
        r = RectF{t.x - 2, t.y - 2, t.width + 4, t.height + 4};
        if (m_bTextBoxShadow) {
            r.width += u / 2;
            r.height += u / 2;
        }
    } else if (picture) {
        r.Inflate(2, 2);
        if (m_w < t.width) {
            if (m_bTextBoxShadow) {
                r.width += u / 2 + 2;
                r.height += u / 2 + 2;
            }
        } else if (hasText) {
            if (m_bTextBox && m_bTextBoxShadow) {
                r.height += u / 2 + 3;
            } else if (m_bTextBox) {
                r.x -= 3;
                r.width += 6;
                r.height += 3;
            } else {
                r.height += 3;
            }
        }
    } else if (m_w < t.width) {
        r.x -= 2;
        r.y -= u / 2;
        r.width += 4;
        r.height += u;
        if (m_bTextBoxShadow) {
            r.width += u / 2;
            r.height += u / 2;
        }
        // Together with the u added above this leaves u / 2 + 2; as the top went up by u / 2, the
        // bottom ends 2 below the text, or further with a text box shadow.
        r.height -= u / 2 - 2;
    } else {
        // The default outline of 3 gives a margin of 2.
        r.Inflate(2 * b / 3, 2 * b / 3);
        if (m_bShadow)
            r.width += u;
        if (hasText) {
            if (m_bTextBox && m_bTextBoxShadow) {
                r.x -= 3;
                r.width += 6;
                r.height += 4;
            } else {
                r.height -= u / 2;
                r.height += 4;
            }
        }
    }
    m_rcText = t;
    m_rcBounds = r;
    m_bLayoutDirty = false;
}
