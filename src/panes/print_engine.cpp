#include "panes/print_engine.h"

#include "ui/print_dialog.h"
#include "ui/rich_edit50_ctrl.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

CPrintEngine::CPrintEngine() : CPrintEngine(QString(), QString()) {}

CPrintEngine::CPrintEngine(const QString &leftHeader, const QString &rightHeader)
    : m_text(std::make_unique<CRichEdit50Ctrl>(nullptr)), m_leftHeader(leftHeader),
      m_rightHeader(rightHeader)
{
    m_text->Create(RichEditStyle::MULTILINE, QRect(0, 0, 500, 500), nullptr, 7);
    m_text->hide();
    m_text->SetLimitText(10000000);
}

CPrintEngine::~CPrintEngine() = default;

bool CPrintEngine::PrintRichText(CRichEdit50Ctrl *source, QWidget *dialogParent)
{
    if (source) {
        QByteArray rtf;
        source->StreamOutRtf(rtf, false, true);
        m_text->StreamInRtf(&rtf, false);
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!RunPrintDialog(printer, dialogParent))
        return false;
    Print(printer);
    return true;
}

bool CPrintEngine::RunPrintDialog(QPrinter &printer, QWidget *dialogParent)
{
    QPrintDialog dialog(&printer, dialogParent);
    // A page range may be chosen; a selection makes no sense here. Printing
    // to a file stays: a PDF file is one of the printers.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(1, 9999);
    return ExecPrintDialog(dialog);
}

bool CPrintEngine::PrintedPageRange(const QPrinter &printer, int pages, int &from, int &to)
{
    from = std::max(1, printer.fromPage());
    to = printer.toPage();
    if (to <= 0 || to > pages)
        to = pages;
    return pages > 0 && from <= to;
}

void CPrintEngine::DrawTextPage(QPainter &painter, QTextDocument *doc, const QRect &area,
                                const Page &page)
{
    painter.save();
    painter.translate(area.left(), area.top() - page.top);
    const QRectF band(0, page.top, area.width(), std::max(0.0, page.bottom - page.top));
    painter.setClipRect(band);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout draws every line that touches its clip, edges included: the
    // line that ends where the band begins and the one that begins where it
    // ends belong to the pages beside it. Drawn here as well, even clipped
    // out of sight, they would stand in the printed file's text twice. A
    // line's box may reach a little into the next line's, so the clip begins
    // halfway down the page's first line and ends just above the next page's.
    double clipTop =
        page.top + std::clamp(page.firstLineHeight / 2, 0.5, std::max(0.5, band.height() / 2));
    // A paragraph's layout also draws the line just above its clip: when the
    // page begins inside a paragraph, that paragraph's lines on the page are
    // drawn one by one and the layout takes over below it.
    const QTextBlock split = doc->findBlock(page.start);
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    if (split.isValid() && page.start > split.position() && split.layout()) {
        const QRectF blockRect = layout->blockBoundingRect(split);
        const QTextLayout *laid = split.layout();
        painter.setPen(Qt::black);
        for (int i = 0; i < laid->lineCount(); ++i) {
            const QTextLine line = laid->lineAt(i);
            const double top = blockRect.top() + line.y();
            if (split.position() + line.textStart() < page.start || top >= page.bottom - 0.5)
                continue;
            line.draw(&painter, QPointF(blockRect.left(), blockRect.top()));
        }
        clipTop = std::max(clipTop, blockRect.bottom() + 0.5);
    }
    context.clip = QRectF(0, clipTop, area.width(), std::max(0.0, page.bottom - 0.5 - clipTop));
    context.palette.setColor(QPalette::Text, Qt::black);
    if (context.clip.height() > 0)
        layout->draw(&painter, context);
    painter.restore();
}

void CPrintEngine::ReadPrinterMetrics(QPrinter &printer)
{
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    if (dpiX <= 0 || dpiY <= 0)
        return; // no device: the metrics keep their values
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    m_pageRect = QRect(0, 0, paper.width(), paper.height());
    m_twipsX = 1440.0 / dpiX;
    m_twipsY = 1440.0 / dpiY;
    m_unitsPerMm = int(dpiX / 25.4);
}

void CPrintEngine::LayoutPage(QPrinter &printer)
{
    const int m = m_unitsPerMm;
    m_top = 15 * m;
    m_bottom = 25 * m;
    m_left = 10 * m;
    m_right = 15 * m;
    // The header font is sized so that "00" spans three millimetres' worth
    // of a 10-point Arial at 12 points: the same look on every printer.
    QFont probe(QStringLiteral("Arial"));
    probe.setPointSizeF(10);
    const int w = qMax(1, QFontMetrics(probe, &printer).horizontalAdvance(QStringLiteral("00")));
    const int tenths = int(m * 3.0 / w * 120.0);
    m_headerFont = QFont(QStringLiteral("Arial"));
    m_headerFont.setPointSizeF(qMax(1, tenths) / 10.0);
    m_printRect = m_pageRect.adjusted(m_left, m_top, -m_right, -m_bottom);
}

QRect CPrintEngine::GetPageRect(bool twips) const
{
    if (!twips)
        return m_pageRect;
    return QRect(QPoint(int(m_pageRect.left() * m_twipsX), int(m_pageRect.top() * m_twipsY)),
                 QPoint(int((m_pageRect.right() + 1) * m_twipsX) - 1,
                        int((m_pageRect.bottom() + 1) * m_twipsY) - 1));
}

QRect CPrintEngine::GetPrintRect(bool twips) const
{
    if (!twips)
        return m_printRect;
    return QRect(QPoint(int(m_printRect.left() * m_twipsX), int(m_printRect.top() * m_twipsY)),
                 QPoint(int((m_printRect.right() + 1) * m_twipsX) - 1,
                        int((m_printRect.bottom() + 1) * m_twipsY) - 1));
}

namespace
{

struct LaidLine {
    int start;
    double top;
    double bottom;
    bool keep; // its paragraph stays with the next one
};

} // namespace

QList<CPrintEngine::Page> CPrintEngine::Paginate(QTextDocument *doc, double pageHeight,
                                                 int textLength)
{
    QList<Page> pages;
    if (textLength <= 0 || pageHeight <= 0)
        return pages;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    QList<LaidLine> lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const bool keep = block.blockFormat().boolProperty(KEEP_WITH_NEXT);
        QTextLayout *laid = block.layout();
        bool done = false;
        for (int i = 0; laid && i < laid->lineCount(); ++i) {
            const QTextLine line = laid->lineAt(i);
            const int start = block.position() + line.textStart();
            if (start >= textLength) {
                done = true;
                break;
            }
            const double top = blockRect.top() + line.y();
            lines.append({start, top, top + line.height(), keep});
        }
        if (done)
            break;
    }
    if (lines.isEmpty())
        return pages;

    // Lines in table cells side by side need not come in the order of their
    // tops: a page never begins above the one before it.
    constexpr double SLACK = 0.01;
    int first = 0; // the page's first line
    double top = std::min(0.0, lines.first().top);
    for (int i = 0; i < lines.size();) {
        const LaidLine &line = lines.at(i);
        if (line.bottom <= top + pageHeight + SLACK) {
            ++i;
            continue;
        }
        if (i == first || line.top <= top) {
            // Taller than what is left of the page: it goes on over the next.
            pages.append({lines.at(first).start, top, top + pageHeight,
                          lines.at(first).bottom - std::max(top, lines.at(first).top)});
            top += pageHeight;
            if (i == first && line.bottom <= top + pageHeight + SLACK)
                ++i;
            first = i < lines.size() ? i : first;
            continue;
        }
        // The break goes before the paragraphs kept with this line, unless
        // they fill the page from its top.
        int at = i;
        while (at > first && lines.at(at - 1).keep)
            --at;
        if (at == first || lines.at(at).top <= top)
            at = i;
        pages.append({lines.at(first).start, top, lines.at(at).top,
                      lines.at(first).bottom - lines.at(first).top});
        first = at;
        top = lines.at(at).top;
        i = at;
    }
    pages.append({lines.at(first).start, top, top + pageHeight,
                  lines.at(first).bottom - std::max(top, lines.at(first).top)});
    return pages;
}

int CPrintEngine::Print(QPrinter &printer)
{
    m_printed.clear();
    m_pageStarts.clear();
    m_pages.clear();
    printer.setFullPage(true);
    ReadPrinterMetrics(printer);
    LayoutPage(printer);
    m_nextChar = 0;
    m_pageOfNextChar = 1;

    // A copy of the text, broken into lines as on paper.
    std::unique_ptr<QTextDocument> doc(m_text->document()->clone());
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setDocumentMargin(0);
    const QSizeF page(m_printRect.width(), m_printRect.height());
    doc->setPageSize(page);
    const int length = m_text->GetTextLengthUnicode();
    m_pages = Paginate(doc.get(), page.height(), length);
    for (const Page &p : std::as_const(m_pages))
        m_pageStarts.append(p.start);
    const int pages = int(m_pageStarts.size());
    int from = 0, to = 0;
    if (!PrintedPageRange(printer, pages, from, to))
        return 0;

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    for (int n = from; n <= to; ++n) {
        if (n > from)
            printer.newPage();
        m_nextChar = m_pageStarts.at(n - 1);
        m_pageOfNextChar = n;
        DrawHeaderFooter(painter, n);
        DrawTextPage(painter, doc.get(), m_printRect, m_pages.at(n - 1));
        m_printed.append(n);
        m_nextChar = n < pages ? m_pageStarts.at(n) : length;
        m_pageOfNextChar = n + 1;
    }
    painter.end();
    return int(m_printed.size());
}

void CPrintEngine::DrawHeaderFooter(QPainter &painter, int page)
{
    painter.save();
    painter.setFont(m_headerFont);
    painter.setPen(Qt::black);
    const int left = m_pageRect.left() + m_left;
    const int right = m_pageRect.right() + 1 - m_right;
    if (m_top > 0) {
        const QRect band(QPoint(left, m_pageRect.top() + m_top / 3),
                         QPoint(right - 1, m_pageRect.top() + m_top - 1));
        painter.drawText(band, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         m_leftHeader);
        painter.drawText(band,
                         Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         m_rightHeader);
    }
    if (m_bottom > 0) {
        const int bottom = m_pageRect.bottom() + 1;
        const QRect band(QPoint(left, bottom - m_bottom + m_bottom / 3), QPoint(right - 1, bottom - 1));
        painter.drawText(band,
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         QString::number(page));
    }
    painter.restore();
}
