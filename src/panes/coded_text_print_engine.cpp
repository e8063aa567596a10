/*
 * Prints a text with its paragraph numbers, memo marks and coding stripes from a laid-out copy of
 * the browser's document. Print() empties the results of the last job and has LayoutCopy() choose
 * fonts and columns, clone and lay out the text, fit a copy of the marks to the new lines and
 * split the text into pages. It then walks the page range, and the Draw methods turn character
 * positions into device heights through Measure(), which needs m_pageIndex set first. What is
 * drawn is recorded per printed page for the accessors.
 */
#include "panes/coded_text_print_engine.h"

#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "panes/print_engine.h"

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

namespace
{

const QColor PARAGRAPH_COLUMN_COLOR(210, 210, 210);
const QColor MEMO_COLUMN_COLOR(235, 235, 235);
const QColor MEMO_MARK_PEN(200, 200, 60);
const QColor MEMO_MARK_FILL(255, 255, 160);

// Sizes below one point are raised to 1, because Qt rejects a point size of zero or less and would
// leave the font at its default size.
QFont ArialFont(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(std::max(1.0, points));
    return font;
}

// Label pushes only move labels downwards, so a chain ends; the bound keeps
// a pathological page from recursing without end.
constexpr int MAX_PUSH_DEPTH = 4096;

// Moves each label other than `except` whose top lies from y to y + h, both ends included, down to
// y + h, then does the same for the row that label now takes. With h = 20 and a label just placed
// at 120, one at 130 goes to 140, and one at 150 is then pushed on to 160.
void PushLabelsDown(QVector<PrintStripe> &stripes, int except, int y, int h, int depth)
{
    if (depth > MAX_PUSH_DEPTH)
        return;
    for (int k = 0; k < stripes.size(); ++k) {
        if (k == except)
            continue;
        if (stripes[k].labelTop >= y && stripes[k].labelTop <= y + h) {
            stripes[k].labelTop = y + h;
            PushLabelsDown(stripes, k, y + h, h, depth + 1);
        }
    }
}

} // namespace

// The columns run from left to right: codes, memos, paragraph numbers, text. Without codings the
// number column starts at the left margin instead, and Print() leaves the code and memo columns
// undrawn. Right and bottom corners are given as the edge minus 1, because a QRect built from two
// points includes both.
CodedPageLayout ComputeCodedPageLayout(const QRect &page, int unitsPerMm, int digits,
                                       bool withCodings, int widestLabel, int stripeColumns,
                                       int stripeSpacing)
{
    CodedPageLayout l;
    const int m = std::max(1, unitsPerMm);
    l.unitsPerMm = m;
    l.topMargin = 15 * m;
    l.bottomMargin = 25 * m;
    l.leftMargin = 10 * m;
    l.rightMargin = 15 * m;
    const int top = page.top() + l.topMargin;
    const int bottom = page.top() + page.height() - l.bottomMargin;
    const int pageLeft = page.left();
    const int pageRight = page.left() + page.width();

    const int codeLeft = pageLeft + l.leftMargin;
    // Long code names may take at most a third of the page width, so that the text keeps its room.
    // On a page 4800 units wide, a label of 1400 and 5 columns of 50 would need 1650 and get 1600.
    const int codeWidth = std::min(widestLabel + stripeColumns * stripeSpacing,
                                   (pageRight - pageLeft) / 3);
    l.codeColumn = QRect(QPoint(codeLeft, top), QPoint(codeLeft + codeWidth - 1, bottom - 1));
    const int memoLeft = codeLeft + codeWidth;
    l.memoColumn = QRect(QPoint(memoLeft, top), QPoint(memoLeft + 5 * m - 1, bottom - 1));
    const int numberLeft = withCodings ? memoLeft + 5 * m + m / 2 : pageLeft + l.leftMargin;
    // Two millimetres of padding plus 1.5 mm per digit, the width to which LayoutCopy() scales the
    // digits. With 23 units per millimetre and 3 digits the column is 46 + 103 = 149 units wide.
    const int numberRight = numberLeft + 2 * m + int(1.5 * m * std::max(1, digits));
    l.paragraphColumn = QRect(QPoint(numberLeft, top), QPoint(numberRight - 1, bottom - 1));
    const int textLeft = numberRight + 2 * m;
    l.textRect = QRect(QPoint(textLeft, top), QPoint(pageRight - l.rightMargin - 1, bottom - 1));
    l.stripeSpacing = 5 * m / 2;
    return l;
}

// Compares the labels pair by pair and moves the lower one of an overlapping pair to just below
// the upper; at equal tops the one later in the list moves. Tops of 100 and 110 with h = 20 become
// 100 and 120. A push can bring a label onto one that was compared earlier, so the passes repeat
// until one of them changes nothing or the bound is reached.
void SeparateStripeLabels(QVector<PrintStripe> &stripes, int h)
{
    const int n = int(stripes.size());
    // Each change moves a label down; the pass bound only guards against a
    // height of zero.
    const int maxPasses = h > 0 ? 64 * std::max(1, n) : 1;
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                // These references stay valid across PushLabelsDown(), which changes entries but
                // does not resize the vector.
                int &yi = stripes[i].labelTop;
                int &yj = stripes[j].labelTop;
                if (yj < yi && yi < yj + h) {
                    yi = yj + h;
                    PushLabelsDown(stripes, i, yj + h, h, 0);
                    changed = true;
                } else if ((yi < yj && yj < yi + h) || yi == yj) {
                    yj = yi + h;
                    PushLabelsDown(stripes, j, yi + h, h, 0);
                    changed = true;
                }
            }
        }
        if (!changed || h <= 0)
            break;
    }
    // Runs once the label tops are final. A label is written to the left of the stripes that cross
    // its row, so it needs the highest column among them: crossed by columns 1 and 3 it gets 3.
    for (PrintStripe &s : stripes) {
        s.labelColumn = 1;
        for (const PrintStripe &k : std::as_const(stripes)) {
            if (k.column > s.labelColumn && k.top <= s.labelTop + h && s.labelTop <= k.bottom)
                s.labelColumn = k.column;
        }
    }
}

// ---------------------------------------------------------------------------
// Geometry of the laid-out copy

CDocumentCopyGeometry::CDocumentCopyGeometry(QTextDocument *doc) : m_doc(doc)
{
    // Laying out the whole copy once makes every later question a lookup.
    m_doc->documentLayout()->documentSize();
    // Holds the document-wide number of each block's first line. A block without lines counts as
    // one line, so that no two blocks share a number: blocks of 3, 0 and 2 lines start at 0, 3 and
    // 4, and the total is 6.
    m_blockFirstLine.reserve(m_doc->blockCount());
    int line = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        m_blockFirstLine.append(line);
        const QTextLayout *layout = b.layout();
        line += std::max(1, layout ? layout->lineCount() : 1);
    }
    m_lineCount = std::max(1, line);
}

// Qt counts the separator that ends the last block as a character, so an empty document has a
// character count of 1 and a text length of 0.
int CDocumentCopyGeometry::TextLength() const { return std::max(0, m_doc->characterCount() - 1); }

// Adds the line within the block to the number of the block's first line. A QTextLayout counts
// positions from the start of its block, hence the subtraction. Positions outside the text are
// clamped, and one that matches no line is put on the last line of its block.
int CDocumentCopyGeometry::LineFromChar(int position) const
{
    position = std::clamp(position, 0, TextLength());
    const QTextBlock block = m_doc->findBlock(position);
    if (!block.isValid())
        return m_lineCount - 1;
    int line = m_blockFirstLine.value(block.blockNumber());
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(position - block.position());
        line += l.isValid() ? l.lineNumber() : layout->lineCount() - 1;
    }
    return line;
}

int CDocumentCopyGeometry::LineCount() const { return m_lineCount; }

// The reverse of LineFromChar(): gives the position of a line's first character, with line numbers
// out of range clamped to the first or last line.
int CDocumentCopyGeometry::LineIndex(int line) const
{
    if (m_blockFirstLine.isEmpty())
        return 0;
    line = std::clamp(line, 0, m_lineCount - 1);
    const auto it = std::upper_bound(m_blockFirstLine.begin(), m_blockFirstLine.end(), line);
    const int b = std::max(0, int(it - m_blockFirstLine.begin()) - 1);
    const QTextBlock block = m_doc->findBlockByNumber(b);
    const int local = line - m_blockFirstLine[b];
    const QTextLayout *layout = block.layout();
    if (layout && local < layout->lineCount())
        return block.position() + layout->lineAt(local).textStart();
    return block.position();
}

// A line's y is relative to its block, so the block's top in the document is added to it. If no
// line is found, the block's own top is the answer.
double CDocumentCopyGeometry::LineTop(int position) const
{
    position = std::clamp(position, 0, TextLength());
    const QTextBlock block = m_doc->findBlock(position);
    if (!block.isValid())
        return 0;
    double y = m_doc->documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(position - block.position());
        if (l.isValid())
            y += l.y();
    }
    return y;
}

double CDocumentCopyGeometry::LineBottom(int position) const
{
    position = std::clamp(position, 0, TextLength());
    const QTextBlock block = m_doc->findBlock(position);
    if (!block.isValid())
        return 0;
    const QRectF rect = m_doc->documentLayout()->blockBoundingRect(block);
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(position - block.position());
        if (l.isValid())
            return rect.top() + l.y() + l.height();
    }
    return rect.bottom();
}

int CDocumentCopyGeometry::PositionY(int position) const { return int(LineTop(position)); }

int CDocumentCopyGeometry::TextBottom() const
{
    return int(m_doc->documentLayout()->blockBoundingRect(m_doc->lastBlock()).bottom());
}

// The whole height of the copy counts as visible. Together with FirstVisibleLine() at 0 this makes
// the copy one unscrolled view for code that works with a CEditorGeometry.
int CDocumentCopyGeometry::ClientHeight() const
{
    return int(m_doc->documentLayout()->documentSize().height());
}

// ---------------------------------------------------------------------------
// The engine

CCodedTextPrintEngine::CCodedTextPrintEngine() = default;

CCodedTextPrintEngine::CCodedTextPrintEngine(CDocumentBrowserWnd *browser, bool withCodings)
    : m_browser(browser), m_withCodings(withCodings)
{
}

// Defined here, where QTextDocument is a complete type, as the unique_ptr to the copy needs for
// deleting it. m_geometry keeps a plain pointer to that copy; it is declared after m_copy and so
// is destroyed before it.
CCodedTextPrintEngine::~CCodedTextPrintEngine() = default;

bool CCodedTextPrintEngine::Print(QWidget *dialogParent)
{
    if (!m_browser || !m_browser->Editor())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!CPrintEngine::RunPrintDialog(printer, dialogParent))
        return false;
    return Print(printer) > 0;
}

// The order of the steps matters: the number font fixes the digit and label widths, these fix the
// columns, and the columns fix the text width at which the copy breaks its lines. Lines are needed
// before the marks can be fitted and the pages cut. A printer without a resolution fails before
// anything is changed.
bool CCodedTextPrintEngine::LayoutCopy(QPrinter &printer)
{
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    if (dpiX <= 0 || dpiY <= 0)
        return false;
    // With the full page on, painter coordinates start at the corner of the paper. That is why
    // m_pageRect begins at 0, 0 and the margins are left to m_layout.
    printer.setFullPage(true);
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    m_pageRect = QRect(0, 0, paper.width(), paper.height());
    // Units per millimetre, rounded down: 600 dpi gives 23.
    const int m = std::max(1, int(dpiX / 25.4));

    const CBrowserMarks &marks = m_browser->Marks();
    // Without paragraphs this measures the text "0", so there is at least one digit and the scale
    // below stays above zero.
    const int digits = int(QString::number(std::max(0, marks.GetParagraphCount())).size());
    // Fonts are scaled so that the paragraph numbers take 1.5 mm per digit
    // whatever the printer.
    const QString measure(digits, u'0');
    const int w =
        std::max(1, QFontMetrics(ArialFont(10), &printer).horizontalAdvance(measure));
    // The factor from the width at 10 points to the wanted width. Multiplying by 100 and dividing
    // by 10 gives the size in points, cut to a tenth. If three digits need 103.5 units and measure
    // 138, f is 0.75: the numbers get 7.5 points and the header 9.
    const double f = digits * m * 1.5 / w;
    m_numberFont = ArialFont(int(f * 100.0) / 10.0);
    m_headerFont = ArialFont(int(f * 120.0) / 10.0);
    const QFontMetrics numbers(m_numberFont, &printer);
    m_lineHeight = std::max(1, numbers.height());

    m_labels.clear();
    int widest = 0;
    // Labels keep the order of the codings, because DrawCodingStripes() looks them up by coding
    // index. They are measured in the number font, in which they are also drawn.
    for (int i = 0; i < marks.codings.size(); ++i) {
        m_labels.append(m_browser->GetCodingLabel(i));
        widest = std::max(widest, numbers.horizontalAdvance(m_labels.last()));
    }
    m_layout = ComputeCodedPageLayout(m_pageRect, m, digits, m_withCodings, widest,
                                      marks.stripeColumnCount, 50);

    // The copy breaks its lines as the paper does.
    m_copy.reset(m_browser->Editor()->document()->clone());
    m_copy->setDocumentMargin(0);
    // Takes font metrics from the printer, so that line widths and heights come out in its units,
    // like the text rectangle that sets the page size below.
    m_copy->documentLayout()->setPaintDevice(&printer);
    m_pageHeight = m_layout.textRect.height();
    m_copy->setPageSize(QSizeF(m_layout.textRect.width(), m_pageHeight));
    m_geometry = std::make_unique<CDocumentCopyGeometry>(m_copy.get());
    m_length = m_geometry->TextLength();

    // The next two calls refit the marks to the copy's lines, so they work on a copy and leave the
    // browser's marks as they are.
    m_marks = marks;
    m_marks.UpdateCodingLines(*m_geometry);
    m_marks.AssignStripeColumns();
    m_pages = CPrintEngine::Paginate(m_copy.get(), m_pageHeight, m_length);
    m_pageStarts.clear();
    for (const CPrintEngine::Page &page : std::as_const(m_pages))
        m_pageStarts.append(page.start);
    return true;
}

int CCodedTextPrintEngine::Print(QPrinter &printer)
{
    // Cleared before the first return, so that after a failed job the accessors do not report
    // pages of the previous one.
    m_pageStripes.clear();
    m_pageMemos.clear();
    m_pageParagraphs.clear();
    m_pageStarts.clear();
    m_pages.clear();
    if (!m_browser || !m_browser->Editor() || !LayoutCopy(printer))
        return 0;
    m_title = m_browser->GetOpenTextName();
    m_date = CPrintEngine::TodayText();
    const int pages = int(m_pageStarts.size());
    int from = 0, to = 0;
    if (!CPrintEngine::PrintedPageRange(printer, pages, from, to))
        return 0;

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int printed = 0;
    for (int n = from; n <= to; ++n) {
        if (n > from)
            printer.newPage();
        m_pageIndex = n - 1;
        const int s = m_pageStarts.at(n - 1);
        // Page n covers the characters s to e, both included. With page starts 0, 1200 and 2500
        // and a length of 3000, page 2 covers 1200 to 2499 and page 3 covers 2500 to 2999. The
        // maximum keeps e from falling below s when the text is empty.
        const int next = n < pages ? m_pageStarts.at(n) : m_length;
        const int e = std::max(s, next - 1);
        DrawHeaderFooter(painter, n);
        CPrintEngine::DrawTextPage(painter, m_copy.get(), m_layout.textRect, m_pages.at(m_pageIndex));

        DrawParagraphNumbers(painter, s, e);
        // Entries are added even without codings, so that these lists stay in step with
        // m_pageParagraphs, which DrawParagraphNumbers() extends. Index 0 is the first page
        // printed, which need not be page 1.
        m_pageMemos.append(QList<int>());
        m_pageStripes.append(QVector<PrintStripe>());
        if (m_withCodings) {
            DrawMemoMarks(painter, s, e);
            DrawCodingStripes(painter, s, e);
        }
        ++printed;
    }
    painter.end();
    return printed;
}

int CCodedTextPrintEngine::Measure(int s, int p) const
{
    // The lower edge of the line before p on the page that begins at s, in
    // device units: the top of p's line when p begins a line.
    if (p <= s)
        return m_layout.textRect.top();
    // Subtracting the page's top turns a height in the copy into one on the page, and the clamp
    // keeps it within the text area. With the text area at 345 and a page top of 5000, a line
    // bottom of 5230 gives 345 + 230 = 575. For p inside a line, p - 1 is on the same line, so the
    // result is that line's bottom.
    const double bottom = m_geometry->LineBottom(p - 1) - m_pages.at(m_pageIndex).top;
    return m_layout.textRect.top() + int(std::clamp(bottom, 0.0, m_pageHeight));
}

// Title and date share one band, aligned to opposite sides. The number at the foot counts within
// the whole text, so a job for pages 3 to 5 prints 3, 4 and 5.
void CCodedTextPrintEngine::DrawHeaderFooter(QPainter &painter, int page)
{
    painter.save();
    painter.setFont(m_headerFont);
    painter.setPen(Qt::black);
    const int left = m_pageRect.left() + m_layout.leftMargin;
    const int right = m_pageRect.left() + m_pageRect.width() - m_layout.rightMargin;
    if (m_layout.topMargin > 0) {
        const QRect band(QPoint(left, m_pageRect.top() + m_layout.topMargin / 3),
                         QPoint(right - 1, m_pageRect.top() + m_layout.topMargin - 1));
        const int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        painter.drawText(band, flags | Qt::AlignLeft, m_title);
        painter.drawText(band, flags | Qt::AlignRight, m_date);
    }
    if (m_layout.bottomMargin > 0) {
        const int bottom = m_pageRect.top() + m_pageRect.height();
        const QRect band(QPoint(left, bottom - m_layout.bottomMargin + m_layout.bottomMargin / 3),
                         QPoint(right - 1, bottom - 1));
        painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine |
                                   Qt::TextDontClip,
                         QString::number(page));
    }
    painter.restore();
}

void CCodedTextPrintEngine::DrawParagraphNumbers(QPainter &painter, int s, int e)
{
    const QRect &column = m_layout.paragraphColumn;
    const int m = m_layout.unitsPerMm;
    painter.save();
    painter.fillRect(column, PARAGRAPH_COLUMN_COLOR);
    painter.setFont(m_numberFont);
    painter.setPen(Qt::black);
    QList<int> drawn;
    const int count = m_marks.GetParagraphCount();
    // Paragraph starts ascend: the first on the page is found by a search.
    const auto &bounds = m_marks.paragraphs;
    // The bounds hold two entries per paragraph, the start at the even index. For starts 0, 400
    // and 900 and a page from 500, lo ends at 2 and the first number drawn is 3. A paragraph
    // carried over from the page before gets no number here.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (bounds[2 * mid] < s)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < count; ++i) {
        const int p = bounds[2 * i];
        if (p > e)
            break;
        const int y = Measure(s, p);
        const QRect rect(QPoint(column.left(), y + m / 2),
                         QPoint(column.right() - m, column.bottom()));
        painter.drawText(rect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine |
                                   Qt::TextDontClip,
                         QString::number(i + 1));
        drawn.append(i + 1);
    }
    painter.restore();
    m_pageParagraphs.append(drawn);
}

void CCodedTextPrintEngine::DrawMemoMarks(QPainter &painter, int s, int e)
{
    const QRect &column = m_layout.memoColumn;
    const int m = m_layout.unitsPerMm;
    painter.save();
    painter.fillRect(column, MEMO_COLUMN_COLOR);
    QPen pen(MEMO_MARK_PEN);
    pen.setWidth(std::max(1, m / 8));
    painter.setPen(pen);
    painter.setBrush(MEMO_MARK_FILL);
    // Print() has just appended the empty list for this page, so it has to do that before calling
    // this method.
    QList<int> &drawn = m_pageMemos.last();
    for (int i = 0; i < m_marks.memos.size(); ++i) {
        if (!m_marks.IsMemoMarkInRange(i, s, e))
            continue;
        const int y = Measure(s, m_marks.memos[i].memo.pos);
        // The column is 5 mm wide; with 1 mm left free on either side the marker is about 3 mm
        // wide and 3.5 mm high.
        painter.drawRect(QRect(QPoint(column.left() + m, y + m / 2),
                               QPoint(column.right() + 1 - m, y + 4 * m)));
        drawn.append(i);
    }
    painter.restore();
}

// Works in two passes, because the place of a label depends on all the stripes of the page: the
// first collects and measures them, the second draws. The stripes sit in m_pageStripes, so
// PageStripes() shows the labels where they were drawn.
void CCodedTextPrintEngine::DrawCodingStripes(QPainter &painter, int s, int e)
{
    // A coding's end is the position after its last character, so on the
    // last page one that runs to the end of the text ends there too.
    const int flagEnd = e + 1 >= m_length ? m_length : e;
    const QRect &text = m_layout.textRect;
    const QRect &codes = m_layout.codeColumn;
    const int h = m_lineHeight;
    QVector<PrintStripe> &stripes = m_pageStripes.last();
    for (int i = 0; i < m_marks.codings.size(); ++i) {
        const int flags = m_marks.GetCodingMarkPageFlags(i, s, flagEnd);
        if (!flags)
            continue;
        const CodingMark &mark = m_marks.codings[i];
        PrintStripe stripe;
        stripe.mark = i;
        // Measuring one past the first coded character gives the bottom of its line, and the
        // stripe begins one label height above that. Where h exceeds the height of the page's
        // first line this lands above the text area, which the next step corrects.
        stripe.top = (flags & 2) ? Measure(s, mark.row.startChar + 1) - h : text.top();
        stripe.top = std::max(stripe.top, text.top());
        stripe.bottom = (flags & 4) ? Measure(s, mark.row.finishChar) : text.bottom();
        stripe.column = mark.column;
        // Centres the label on its stripe: from 345 to 745 with h = 40 the label's top is 345 +
        // 200 - 20 = 525.
        stripe.labelTop = stripe.top + (stripe.bottom - stripe.top) / 2 - h / 2;
        stripe.color = mark.color;
        stripe.pageFlags = flags;
        stripes.append(stripe);
    }
    SeparateStripeLabels(stripes, h);

    painter.save();
    painter.setFont(m_numberFont);
    painter.setBrush(Qt::white);
    const int spacing = m_layout.stripeSpacing;
    const int right = codes.left() + codes.width();
    for (const PrintStripe &st : std::as_const(stripes)) {
        const QColor color = ColorFromColorref(st.color);
        // At a spacing of 57, column 1 lies 57 units left of the edge and column 2 lies 114. The
        // box then reaches 14 units to each side of the line and the end caps 7.
        const int x = right - st.column * spacing;
        const int q = spacing / 4, r = q / 2;
        const int mid = st.top + (st.bottom - st.top) / 2;
        QPen pen(color);
        pen.setWidth(std::max(1, spacing / 8));
        painter.setPen(pen);
        // The line is drawn in two parts that leave room for the box at its middle.
        painter.drawLine(x, st.top, x, mid - q);
        painter.drawLine(x, mid + q, x, st.bottom);
        painter.drawRect(QRect(QPoint(x - q, mid - q), QPoint(x + q, mid + q)));
        // Caps mark true ends. A stripe that continues on a neighbouring page stays open at that
        // edge.
        if (st.pageFlags & 2) {
            const QPoint cap[] = {{x - r, st.top}, {x - r, st.top + r}, {x + r, st.top + r},
                                  {x + r, st.top}, {x - r, st.top}};
            painter.drawPolyline(cap, 5);
        }
        if (st.pageFlags & 4) {
            const QPoint cap[] = {{x - r, st.bottom}, {x - r, st.bottom - r},
                                  {x + r, st.bottom - r}, {x + r, st.bottom},
                                  {x - r, st.bottom}};
            painter.drawPolyline(cap, 5);
        }
        // The label stops one spacing to the left of the highest column in its row: with
        // labelColumn 3 it ends 4 spacings from the right edge.
        const QRect labelRect(QPoint(codes.left(), st.labelTop),
                              QPoint(right - (st.labelColumn + 1) * spacing - 1,
                                     st.labelTop + h - 1));
        // A name longer than its room is shortened, never written on into
        // the page margin (where the printer cuts it off).
        const QString label = painter.fontMetrics().elidedText(
            m_labels.value(st.mark), Qt::ElideRight, std::max(0, labelRect.width()));
        if (!label.isEmpty() && labelRect.width() > 0) {
            // Whitens just the part behind the words, and the intersection keeps the fill inside
            // the label's own row. The pen is still the stripe's, so the name appears in the
            // coding's colour.
            const QRect used = painter.boundingRect(
                labelRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, label);
            painter.fillRect(used & labelRect, Qt::white);
            painter.drawText(labelRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                             label);
        }
    }
    painter.restore();
}
