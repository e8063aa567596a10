#include "panes/print_engine.h"

#include "platform/locale_text.h"
#include "ui/print_dialog.h"
#include "ui/rich_edit50_ctrl.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace
{

// How far a line's box may reach into the next line's: a line that begins
// this little above a page's top begins on that page.
constexpr double LINE_REACH = 0.5;

} // namespace

CPrintEngine::CPrintEngine() : CPrintEngine(QString(), QString()) {}

QString CPrintEngine::TodayText()
{
    return LocaleDateText(QDateTime::currentDateTime());
}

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
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // The layout draws every line that touches its clip, edges included: the
    // line that ends where the band begins and the one that begins where it
    // ends belong to the pages beside it. Drawn here as well, even clipped
    // out of sight, they would stand in the printed file's text twice. A
    // line's box may reach a little into the next line's, so the clip begins
    // halfway down the page's shortest first line and ends just above the
    // next page's.
    const double clipTop =
        page.top + std::clamp(page.firstLineHeight / 2, 0.5, std::max(0.5, band.height() / 2));
    // A paragraph's layout also draws the line just above its clip: the
    // paragraphs that go on from the page before have their lines on this
    // page drawn one by one, and the layout passes them by meanwhile.
    QList<QTextBlock> passed;
    painter.setPen(Qt::black);
    for (const int number : page.continued) {
        QTextBlock block = doc->findBlockByNumber(number);
        const QTextLayout *laid = block.isValid() ? block.layout() : nullptr;
        if (!laid || !block.isVisible())
            continue;
        const QRectF blockRect = layout->blockBoundingRect(block);
        for (int i = 0; i < laid->lineCount(); ++i) {
            const QTextLine line = laid->lineAt(i);
            const double top = blockRect.top() + line.y();
            // A line taller than a page goes on from the page before.
            const bool goesOn = top + line.height() > clipTop;
            if ((top >= page.top - LINE_REACH || goesOn) && top < page.bottom - LINE_REACH)
                line.draw(&painter, blockRect.topLeft());
        }
        block.setVisible(false);
        passed.append(block);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, clipTop, area.width(), std::max(0.0, page.bottom - 0.5 - clipTop));
    context.palette.setColor(QPalette::Text, Qt::black);
    if (context.clip.height() > 0)
        layout->draw(&painter, context);
    // Visibility is a mark the layout reads when it draws; it never lays out again for it.
    for (QTextBlock &block : passed)
        block.setVisible(true);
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
    int block; // number of its paragraph
    int frame; // index of the frame (a table) under the document's root holding it; -1 none
};

// The lines of one frame under the root, with every frame nested in it.
struct FrameLines {
    double top;
    double bottom;
    int first;
    int end;
};

QTextFrame *OutermostFrame(const QTextBlock &block, QTextFrame *root)
{
    QTextFrame *frame = QTextCursor(block).currentFrame();
    while (frame && frame->parentFrame() && frame->parentFrame() != root)
        frame = frame->parentFrame();
    return frame == root ? nullptr : frame;
}

} // namespace

QList<CPrintEngine::Page> CPrintEngine::Paginate(QTextDocument *doc, double pageHeight,
                                                 int textLength)
{
    QList<Page> pages;
    if (textLength <= 0 || pageHeight <= 0)
        return pages;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    QTextFrame *root = doc->rootFrame();
    const bool framed = !root->childFrames().isEmpty();
    QList<LaidLine> lines;
    QList<FrameLines> frames;
    QTextFrame *openFrame = nullptr;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const bool keep = block.blockFormat().boolProperty(KEEP_WITH_NEXT);
        int frame = -1;
        if (framed) {
            QTextFrame *outer = OutermostFrame(block, root);
            if (outer && outer != openFrame) {
                const double top = layout->frameBoundingRect(outer).top();
                frames.append({top, top, int(lines.size()), int(lines.size())});
            }
            openFrame = outer;
            frame = outer ? int(frames.size()) - 1 : -1;
        }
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
            lines.append({start, top, top + line.height(), keep, block.blockNumber(), frame});
            if (frame >= 0) {
                FrameLines &f = frames[frame];
                f.top = std::min(f.top, top);
                f.bottom = std::max(f.bottom, top + line.height());
                f.end = int(lines.size());
            }
        }
        if (done)
            break;
    }
    if (lines.isEmpty())
        return pages;

    constexpr double SLACK = 0.01;
    // Where the layout broke its own pages no line of a table's cells is
    // cut: it moved every line that would have crossed the break to the next
    // page (it breaks at whole multiples of the document's page height).
    const double layoutPage = doc->pageSize().height();
    const bool layoutPaged = layoutPage > 0 && layoutPage <= pageHeight + SLACK;

    int first = 0; // the page's first line
    double top = std::min(0.0, lines.first().top);
    Page page;
    // A page begins at y with line i: its first character and how far its
    // shortest line at the top reaches into it. Inside a frame the lines
    // of all its cells below y count.
    auto begin = [&](int i, double y) {
        first = i;
        top = y;
        page = Page();
        page.top = y;
        const LaidLine &line = lines.at(i);
        page.start = line.start;
        page.firstLineHeight = line.bottom - std::max(y, line.top);
        if (line.frame < 0)
            return;
        // Lines come in the order of their characters: the first that
        // reaches below y holds the page's first character.
        const FrameLines &f = frames.at(line.frame);
        bool found = false;
        for (int k = f.first; k < f.end; ++k) {
            const LaidLine &l = lines.at(k);
            if (l.bottom <= y + LINE_REACH)
                continue;
            const double reach = l.bottom - std::max(y, l.top);
            if (!found)
                page.start = l.start;
            page.firstLineHeight = found ? std::min(page.firstLineHeight, reach) : reach;
            found = true;
        }
    };
    auto end = [&](double bottom) {
        page.bottom = bottom;
        pages.append(page);
    };
    begin(0, top);
    for (int i = 0; i < lines.size();) {
        const LaidLine &line = lines.at(i);
        if (line.frame >= 0) {
            const FrameLines &f = frames.at(line.frame);
            if (f.bottom <= top + pageHeight + SLACK) {
                i = f.end;
                continue;
            }
            const double layoutBreak =
                layoutPaged ? (std::floor((top + SLACK) / layoutPage) + 1) * layoutPage
                            : top + pageHeight;
            if (i == first || f.top <= top + SLACK ||
                (layoutPaged && f.top < layoutBreak - SLACK)) {
                // The frame goes on over the page's foot: it breaks where
                // the layout broke it, and the page after goes on there.
                end(layoutBreak);
                begin(i, layoutBreak);
                continue;
            }
            // The frame begins below where the layout broke the page: it
            // begins the next page, with the paragraphs kept with it.
        } else if (line.bottom <= top + pageHeight + SLACK) {
            ++i;
            continue;
        } else if (i == first || line.top <= top) {
            // Taller than what is left of the page: it goes on over the next.
            end(top + pageHeight);
            const double next = top + pageHeight;
            if (i == first && line.bottom <= next + pageHeight + SLACK)
                ++i;
            begin(i < lines.size() ? i : first, next);
            continue;
        }
        // The break goes before the paragraphs kept with this line, unless
        // they fill the page from its top.
        int at = i;
        while (at > first && lines.at(at - 1).keep && lines.at(at - 1).frame < 0)
            --at;
        const double lineTop = line.frame >= 0 ? frames.at(line.frame).top : line.top;
        if (at == first || lines.at(at).top <= top)
            at = i;
        const double breakAt = at == i ? lineTop : lines.at(at).top;
        end(breakAt);
        begin(at, breakAt);
        i = at;
    }
    end(top + pageHeight);

    // The paragraphs each page takes over from the one before.
    QList<double> tops;
    tops.reserve(pages.size());
    for (const Page &p : std::as_const(pages))
        tops.append(p.top);
    for (int i = 0; i < lines.size();) {
        int j = i + 1;
        while (j < lines.size() && lines.at(j).block == lines.at(i).block)
            ++j;
        const double firstTop = lines.at(i).top + LINE_REACH;
        const double lastTop = lines.at(j - 1).top + LINE_REACH;
        auto p = std::upper_bound(tops.cbegin(), tops.cend(), firstTop);
        for (; p != tops.cend() && *p <= lastTop; ++p)
            pages[int(p - tops.cbegin())].continued.append(lines.at(i).block);
        i = j;
    }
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
