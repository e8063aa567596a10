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
                                int pageIndex)
{
    const double height = area.height();
    painter.save();
    painter.translate(area.left(), area.top() - pageIndex * height);
    const QRectF clip(0, pageIndex * height, area.width(), height);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout draws every line that touches its clip, edges included: a
    // line that ends at the page's top or begins at its foot belongs to the
    // page beside it. Drawn here as well, clipped out of sight, it would
    // still stand in the printed file's text a second time.
    context.clip = clip.adjusted(0, 0.5, 0, -0.5);
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(&painter, context);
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

QList<int> CPrintEngine::PaginateLines(QTextDocument *doc, double pageHeight, int textLength)
{
    QList<int> starts;
    if (textLength <= 0 || pageHeight <= 0)
        return starts;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    int lastPage = -1;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        QTextLayout *lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int start = block.position() + line.textStart();
            if (start >= textLength)
                return starts;
            const int page = int(std::floor((blockRect.top() + line.y() + 0.5) / pageHeight));
            if (page > lastPage) {
                // A page that no line starts on (a huge picture) still counts.
                while (lastPage + 1 < page) {
                    starts.append(start);
                    ++lastPage;
                }
                starts.append(start);
                lastPage = page;
            }
        }
    }
    return starts;
}

int CPrintEngine::Print(QPrinter &printer)
{
    m_printed.clear();
    m_pageStarts.clear();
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
    m_pageStarts = PaginateLines(doc.get(), page.height(), length);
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
        DrawTextPage(painter, doc.get(), m_printRect, n - 1);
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
