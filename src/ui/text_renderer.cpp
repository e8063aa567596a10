/*
 * Draws a plain text by laying it out in the document of a hidden rich edit and painting that
 * document into a rectangle. Create has to succeed before DrawText does anything: it settles font
 * and alignment, while colours, bold and underline come with each call. One document serves
 * successive drawings, so each call replaces its content and empties it again.
 */
#include "ui/text_renderer.h"

#include "platform/rich_text_positions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

CTextRenderer *g_textRenderers[3] = {nullptr, nullptr, nullptr};

CTextRenderer *SharedTextRenderer(int alignment)
{
    // The shared ones stand left, right, centre; the alignment values run
    // left, centre, right.
    switch (alignment) {
    case CTextRenderer::ALIGN_RIGHT:
        return g_textRenderers[1];
    case CTextRenderer::ALIGN_CENTER:
        return g_textRenderers[2];
    // Left and unknown values share the first renderer.
    default:
        return g_textRenderers[0];
    }
}

CTextRenderer::CTextRenderer() : CRichEdit50Ctrl(nullptr) {}

bool CTextRenderer::Create(const QPaintDevice *reference, int alignment, const QString &faceName,
                           int heightTwips)
{
    if (!CRichEdit50Ctrl::Create(0, QRect(), nullptr, 2000))
        return false;
    // Values out of range are clamped: -1 becomes left, 5 becomes right.
    m_alignment = qBound(0, alignment, 2);
    SetTextMode(TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_MULTICODEPAGE);
    hide();
    // Qt's default document margin would shift the text away from the edges of the rectangle.
    document()->setDocumentMargin(0);
    RichCharFormat format;
    format.mask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
    format.faceName = faceName;
    format.height = heightTwips;
    SetCharFormatAll(format);
    int dpiX = 96, dpiY = 96;
    if (reference) {
        dpiX = reference->logicalDpiX();
        dpiY = reference->logicalDpiY();
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        dpiX = int(screen->logicalDotsPerInchX());
        dpiY = int(screen->logicalDotsPerInchY());
    }
    // An inch has 1440 twips, so 96 dpi gives 15 twips per pixel. qMax prevents a division by
    // zero.
    m_twipsX = 1440.0 / qMax(1, dpiX);
    m_twipsY = 1440.0 / qMax(1, dpiY);
    m_created = true;
    return true;
}

void CTextRenderer::DrawText(QPainter *painter, const QString &text, int left, int top, int right,
                             int bottom, COLORREF textColor, COLORREF backColor, bool bold,
                             bool underline)
{
    if (!painter || text.isEmpty() || !m_created)
        return;
    QTextDocument *doc = document();
    SetBackgroundColor(backColor);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QTextCharFormat format;
    format.setFont(doc->defaultFont());
    format.setForeground(ColorFromColorref(textColor));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(underline);
    cursor.insertText(RichTextInsertableText(text), format);
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(m_alignment == ALIGN_CENTER  ? Qt::AlignHCenter
                             : m_alignment == ALIGN_RIGHT ? Qt::AlignRight
                                                          : Qt::AlignLeft);
    // Alignment belongs to paragraphs, and the text may have brought several, so it is set over
    // the whole document after the insertion.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(blockFormat);

    // right and bottom are exclusive, QRect's corners inclusive: left 10 and right 110 give a
    // width of 100.
    const QRect area(QPoint(left, top), QPoint(right - 1, bottom - 1));
    doc->setTextWidth(area.width());
    painter->save();
    // The document paints from its own origin, so the painter is moved there. Intersecting keeps
    // the caller's clip in force, and restore undoes both.
    painter->translate(area.topLeft());
    const QRectF clip(0, 0, area.width(), area.height());
    painter->setClipRect(clip, Qt::IntersectClip);
    doc->drawContents(painter, clip);
    painter->restore();

    // Between drawings the renderer holds an empty document.
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
}

void CTextRenderer::Destroy()
{
    // From here on DrawText returns at once; the object itself is not deleted.
    m_created = false;
    hide();
}
