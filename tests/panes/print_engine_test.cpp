/*
 * Prints known texts through CPrintEngine into temporary PDF files and compares the files with
 * what the engine reports. Most tests load the engine's text control first, then hand Print a
 * printer set up by PdfPrint, and only afterwards read margins, page starts or printed pages,
 * since these describe that print. Numbered marks in the text, read back from the PDF, show
 * whether a line or word was lost, doubled or moved at a page break. Keeping paragraphs together
 * is tested without a printer, by calling Paginate on a plain QTextDocument, and the header and
 * footer are drawn on an image whose dark pixels are counted.
 */
#include "panes/print_engine.h"
#include "ui/rich_edit50_ctrl.h"
#include "support/pdf_text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <functional>

namespace {

// The line break stands only between paragraphs, so a count of 300 makes exactly 300 paragraphs
// with no empty one at the end; a count of 0 gives an empty text.
QString Paragraphs(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Paragraph %1 of a known text that fills the pages.").arg(i);
    return lines.join(u'\n');
}

struct PdfPrint {
    // Members are destroyed in reverse order, so the printer is gone before the directory that
    // holds its output file is removed. Keep the directory declared first.
    QTemporaryDir dir;
    QString path;
    QPrinter printer{QPrinter::HighResolution};
    explicit PdfPrint(int dpi = 600)
    {
        path = dir.filePath(QStringLiteral("out.pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    // Counts the page objects in the raw PDF, as a check that does not rely on the engine's own
    // count. A file that cannot be opened counts as 0 pages.
    int PdfPages() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // Latin-1 maps each byte to one character, so the binary streams in the file cannot upset
        // the conversion.
        const QString pdf = QString::fromLatin1(file.readAll());
        // The class after "Page" leaves out the "/Pages" node of the page tree, which would
        // otherwise add to the count. The search needs the page objects to stand uncompressed in
        // the file.
        return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
    }
};

TEST(PrintEngine, MarginsAt600DpiAndPageCountOfThePdf)
{
    CPrintEngine engine(QStringLiteral("Title"), QStringLiteral("1/1/2008"));
    const QString text = Paragraphs(300);
    engine.TextControl()->SetTextUnicode(&text);
    PdfPrint out;
    const int pages = engine.Print(out.printer);
    // 600 dots per inch over 25.4 mm is 23.6, cut down to 23 whole units. The margins below are
    // multiples of it: 15 mm gives 345, 25 mm gives 575 and 10 mm gives 230.
    EXPECT_EQ(engine.UnitsPerMillimetre(), 23);
    EXPECT_EQ(engine.TopMargin(), 345);
    EXPECT_EQ(engine.BottomMargin(), 575);
    EXPECT_EQ(engine.LeftMargin(), 230);
    EXPECT_EQ(engine.RightMargin(), 345);
    // The print rectangle is the page rectangle with each side moved inwards by its margin; right
    // and bottom are negative because adjusted() adds to the edges.
    EXPECT_EQ(engine.GetPrintRect(), engine.GetPageRect().adjusted(230, 345, -345, -575));
    EXPECT_GT(pages, 3);
    EXPECT_EQ(out.PdfPages(), pages);
    // Every page begins after the one before: pages only go forward.
    const QList<int> &starts = engine.PageStarts();
    // An assertion, because the loop and first() below read the list and first() must not be
    // called on an empty one.
    ASSERT_EQ(starts.size(), pages);
    for (int i = 1; i < starts.size(); ++i)
        EXPECT_GT(starts[i], starts[i - 1]);
    EXPECT_EQ(starts.first(), 0);
}

TEST(PrintEngine, PageRangeFromThreeStartsWithFooterThree)
{
    CPrintEngine engine;
    const QString text = Paragraphs(300);
    engine.TextControl()->SetTextUnicode(&text);
    PdfPrint out;
    // The range counts from 1 and includes both ends, so 3 to 4 is two pages.
    out.printer.setFromTo(3, 4);
    EXPECT_EQ(engine.Print(out.printer), 2);
    // Printed pages keep their number within the whole text: the first sheet of this file is page
    // 3, not page 1.
    EXPECT_EQ(engine.PrintedPages(), (QList<int>{3, 4}));
    EXPECT_EQ(out.PdfPages(), 2);
}

TEST(PrintEngine, EmptyTextPrintsNothingAndOneCharacterOnePage)
{
    CPrintEngine empty;
    PdfPrint out;
    EXPECT_EQ(empty.Print(out.printer), 0);
    EXPECT_TRUE(empty.PrintedPages().isEmpty());

    // Braces are needed here: with round brackets the line would declare a function taking two
    // functions, not an engine with two empty header texts.
    CPrintEngine one{QString(), QString()};
    const QString x = QStringLiteral("x");
    one.TextControl()->SetTextUnicode(&x);
    PdfPrint out2;
    EXPECT_EQ(one.Print(out2.printer), 1);
    EXPECT_EQ(out2.PdfPages(), 1);
}

// Every line stands once in the printed file's text, on the page that shows
// it: the line that opens a page is not also at the foot of the page before.
TEST(PrintEngine, EachLineIsInThePdfTextOnceAtEveryPageBreak)
{
    CPrintEngine engine(QStringLiteral("Head"), QStringLiteral("Date"));
    QStringList lines;
    for (int i = 1; i <= 160; ++i)
        lines << QStringLiteral("L%1X text of a line").arg(i, 3, 10, QLatin1Char('0'));
    const QString text = lines.join(u'\n');
    engine.TextControl()->SetTextUnicode(&text);
    PdfPrint out(300);
    const int pages = engine.Print(out.printer);
    ASSERT_GT(pages, 2);
    const QStringList pageTexts = pdf_text::PageTexts(out.path);
    // The loop below indexes the page texts by the engine's page count, so a mismatch has to stop
    // the test here.
    ASSERT_EQ(pageTexts.size(), pages);
    const QString all = pageTexts.join(u'\n');
    static const QRegularExpression mark(QStringLiteral("L(\\d{3})X"));
    // Marks are gathered page by page in reading order. A line repeated at a break would show as
    // 40, 40 and a lost one as 39, 41, so comparing whole lists checks presence, number and order
    // together.
    QList<int> seen;
    for (int page = 0; page < pages; ++page)
        for (auto it = mark.globalMatch(pageTexts[page]); it.hasNext();)
            seen << it.next().captured(1).toInt();
    QList<int> expected;
    for (int i = 1; i <= 160; ++i)
        expected << i;
    EXPECT_EQ(seen, expected) << all.toStdString();
}

// Lines of mixed heights put the page breaks anywhere inside a line's band:
// each line still stands once in the printed text, in order.
TEST(PrintEngine, MixedLineHeightsPutEachLineOnceInThePdfText)
{
    for (const double sizes : {7.0, 13.5, 17.25}) {
        SCOPED_TRACE(sizes);
        CPrintEngine engine(QStringLiteral("Head"), QStringLiteral("Date"));
        QTextCursor cursor(engine.TextControl()->document());
        for (int i = 1; i <= 150; ++i) {
            QTextCharFormat format;
            format.setFontFamilies({QStringLiteral("Arial")});
            // Every third paragraph takes the size under test and the others 10 to 14 points:
            // paragraph 4 gets 14, paragraph 5 gets 10, paragraph 6 the tested size. Neighbouring
            // lines therefore differ in height.
            format.setFontPointSize(i % 3 == 0 ? sizes : 10 + (i % 5));
            // The document already has its first block, so a new one is inserted only from the
            // second paragraph on; otherwise an empty paragraph would lead the text.
            if (i > 1)
                cursor.insertBlock();
            // Every fourth paragraph runs over several lines, each marked.
            QString text = QStringLiteral("L%1X text of a line").arg(i, 3, 10, QLatin1Char('0'));
            // The further marks have six digits: paragraph 4 carries 004001 to 004012 after its
            // own 004. The numbers start at 4001, so they cannot be mistaken for the paragraph
            // numbers 1 to 150.
            if (i % 4 == 0)
                for (int part = 1; part <= 12; ++part)
                    text += QStringLiteral(" L%1X and some more words to fill the line")
                                .arg(i * 1000 + part, 6, 10, QLatin1Char('0'));
            cursor.insertText(text, format);
        }
        PdfPrint out(1200); // the printer's own resolution: line boxes overlap by more than a unit
        const int pages = engine.Print(out.printer);
        ASSERT_GT(pages, 2);
        // Both mark lengths match although three digits are tried first: in "L004001X" no X
        // follows "004", so the search falls back to six digits.
        static const QRegularExpression mark(QStringLiteral("L(\\d{3}|\\d{6})X"));
        QList<int> seen;
        for (const QString &page : pdf_text::PageTexts(out.path))
            for (auto it = mark.globalMatch(page); it.hasNext();)
                seen << it.next().captured(1).toInt();
        QList<int> expected;
        for (int i = 1; i <= 150; ++i) {
            expected << i;
            for (int part = 1; i % 4 == 0 && part <= 12; ++part)
                expected << i * 1000 + part;
        }
        EXPECT_EQ(seen, expected);
    }
}

// Paragraphs kept with the next one (the headers of printed segments) never
// end a page: the break goes before them, unless they fill the page.
TEST(PrintEngine, KeptParagraphsGoToThePageOfTheNextOne)
{
    QTextDocument doc;
    // Without a margin the first line lies at the top of the document, and page heights can be
    // given as plain multiples of the line height.
    doc.setDocumentMargin(0);
    QTextCursor cursor(&doc);
    QTextBlockFormat kept, plain;
    kept.setProperty(CPrintEngine::KEEP_WITH_NEXT, true);
    for (int segment = 0; segment < 40; ++segment) {
        // A segment has 4 to 7 lines, the first three kept with the next and the remaining one to
        // four plain. Forty segments make 220 paragraphs.
        for (int line = 0; line < 4 + segment % 4; ++line) {
            if (!doc.isEmpty())
                cursor.insertBlock();
            // Set for each paragraph, because insertBlock() carries the format of the block before
            // it and the keep property would spread to plain lines.
            cursor.setBlockFormat(line < 3 ? kept : plain);
            cursor.insertText(QStringLiteral("S%1 line %2").arg(segment).arg(line));
        }
    }
    // The page is made practically endless so that Qt's layout does not break pages itself; the
    // only breaks are those Paginate returns.
    doc.setPageSize(QSizeF(400, 1e9));
    const double lineHeight = doc.documentLayout()->blockBoundingRect(doc.begin()).height();
    // characterCount() includes the document's final paragraph separator, which is not text.
    const int length = doc.characterCount() - 1;
    // With four lines a page, segment 0 fills the first page and segment 1 leaves its fifth line
    // for the third. The three kept lines of segment 2 would just fit below it, but their plain
    // line would not, so the break has to go before them. The height of 7.5 lines leaves room that
    // no whole line can use.
    for (const double lines : {4.0, 7.5, 11.0, 23.0}) {
        SCOPED_TRACE(lines);
        const QList<CPrintEngine::Page> pages = CPrintEngine::Paginate(&doc, lineHeight * lines, length);
        ASSERT_GT(pages.size(), 2);
        for (int p = 1; p < pages.size(); ++p) {
            const QTextBlock first = doc.findBlock(pages[p].start);
            ASSERT_EQ(first.position(), pages[p].start); // whole lines: one line per paragraph
            EXPECT_FALSE(first.previous().blockFormat().boolProperty(CPrintEngine::KEEP_WITH_NEXT))
                << "page " << p + 1 << " begins " << first.text().toStdString();
            EXPECT_GT(pages[p].top, pages[p - 1].top);
            // Each page begins exactly where the one before ends, so no strip of the document is
            // skipped or shown twice.
            EXPECT_EQ(pages[p].top, pages[p - 1].bottom);
            EXPECT_LE(pages[p - 1].bottom - pages[p - 1].top, lineHeight * lines + 0.01);
        }
    }
    // Three kept lines do not fit on a page of two lines: they are parted
    // rather than lost, and every page holds at least one line.
    const QList<CPrintEngine::Page> tight = CPrintEngine::Paginate(&doc, lineHeight * 2, length);
    ASSERT_FALSE(tight.isEmpty());
    for (int p = 1; p < tight.size(); ++p)
        EXPECT_GT(tight[p].start, tight[p - 1].start);
    // At most two of the 220 one-line paragraphs fit on a page, so there must be at least 110
    // pages.
    EXPECT_GE(tight.size(), doc.blockCount() / 2);
}

// A table of the engine's text: rows of cells with `words(row, column)`
// numbered words each, in a character size per column.
QTextTable *FillTable(QTextCursor &cursor, int rows, int columns, int &next,
                      const std::function<int(int, int)> &words)
{
    // The counter is passed by reference and runs on through the cells, row by row, and into later
    // calls, so that no two cells share a word number. Columns 0, 1 and 2 get 8, 11 and 14 points,
    // which keeps the lines of neighbouring cells from lining up.
    QTextTable *table = cursor.insertTable(rows, columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
            QTextCharFormat format;
            format.setFontPointSize(8 + 3 * c);
            cell.insertText(pdf_text::NumberedWords(next, words(r, c)), format);
        }
    }
    // insertTable() leaves the cursor in the first cell; moving it to the end makes text inserted
    // later follow the table.
    cursor.movePosition(QTextCursor::End);
    return table;
}

// Tables whose rows cross page breaks: the printed file's text holds every
// word of every cell once, however the cells' lines fall on the pages.
TEST(PrintEngine, TablesAcrossPageBreaksPrintEveryWordOnce)
{
    struct Case {
        const char *name;
        std::function<int(CRichEdit50Ctrl *)> fill; // returns the number of words
    };
    const Case cases[] = {
        {"rows as the RTF reader makes them (memos, imported texts)",
         [](CRichEdit50Ctrl *control) {
             int next = 0;
             QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
             for (int i = 0; i < 20; ++i)
                 rtf += "A paragraph before the table.\\par ";
             for (int r = 0; r < 30; ++r) {
                 // The three cell edges are in twips from the left, giving columns of 3000 twips
                 // each.
                 rtf += "\\trowd\\cellx3000\\cellx6000\\cellx9000 ";
                 for (int c = 0; c < 3; ++c) {
                     rtf += "\\pard\\intbl ";
                     // One cell, in row 12 and the middle column, is far longer than the rest; the
                     // others get 2 to 24 words. Row 1, column 2 gives 33 % 23 + 2 = 12.
                     const int count = r == 12 && c == 1 ? 1200 : (r * 7 + c * 13) % 23 + 2;
                     // Two paragraphs to a cell. The second takes what the halving leaves, so 13
                     // words split into 6 and 7 and none is dropped.
                     rtf += pdf_text::NumberedWords(next, count / 2).toLatin1() + "\\par ";
                     rtf += pdf_text::NumberedWords(next, count - count / 2).toLatin1() + "\\cell ";
                 }
                 rtf += "\\row ";
             }
             rtf += "\\pard After the table.\\par}";
             control->StreamInRtf(&rtf, false);
             return next;
         }},
        {"cells of unequal length",
         [](CRichEdit50Ctrl *control) {
             int next = 0;
             QTextCursor cursor(control->document());
             cursor.insertText(QStringLiteral("A paragraph before the table.\n").repeated(20));
             FillTable(cursor, 40, 3, next, [](int r, int c) { return (r * 7 + c * 13) % 23 + 2; });
             return next;
         }},
        {"a row taller than a page, its cells in mixed sizes, after a heading kept with it",
         [](CRichEdit50Ctrl *control) {
             int next = 0;
             QTextCursor cursor(control->document());
             cursor.insertText(QStringLiteral("A paragraph before the table.\n").repeated(30));
             QTextBlockFormat kept;
             kept.setProperty(CPrintEngine::KEEP_WITH_NEXT, true);
             cursor.setBlockFormat(kept);
             cursor.insertText(QStringLiteral("Heading of the table"));
             // An explicit default format ends the keep property at the heading; a plain
             // insertBlock() would pass it on.
             cursor.insertBlock(QTextBlockFormat());
             // The middle row holds 1100, 750 and 400 words at growing character sizes, so its
             // cells end at different heights, while the rows around it have 12 words a cell.
             FillTable(cursor, 3, 3, next,
                       [](int r, int c) { return r == 1 ? 1100 - 350 * c : 12; });
             return next;
         }},
        {"joined cells and a table inside a cell",
         [](CRichEdit50Ctrl *control) {
             int next = 0;
             QTextCursor cursor(control->document());
             cursor.insertText(QStringLiteral("A paragraph before the table.\n").repeated(10));
             QTextTable *table = FillTable(cursor, 16, 3, next,
                                           [](int r, int c) { return 10 + (r * 5 + c * 11) % 40; });
             // Joins rows 2 to 5 of the first column into one cell; the words already in them move
             // into it and are still counted.
             table->mergeCells(2, 0, 4, 1);
             // Row 3 lies beside the joined cell, so one inner table stands next to a cell that
             // spans several rows. Each inner table adds 4 cells of 60 words.
             for (int r : {3, 9, 14}) {
                 QTextCursor cell = table->cellAt(r, 2).lastCursorPosition();
                 QTextTable *inner = cell.insertTable(2, 2);
                 for (int i = 0; i < 4; ++i)
                     inner->cellAt(i / 2, i % 2)
                         .firstCursorPosition()
                         .insertText(pdf_text::NumberedWords(next, 60));
             }
             return next;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPrintEngine engine(QStringLiteral("Memo"), QStringLiteral("Date"));
        const int words = c.fill(engine.TextControl());
        PdfPrint out(300);
        // The smaller page replaces the A4 set by PdfPrint and brings more breaks through the
        // tables.
        out.printer.setPageSize(QPageSize(QPageSize::A5));
        ASSERT_GT(engine.Print(out.printer), 2);
        const QStringList wrong =
            pdf_text::WrongWordCounts(pdf_text::NumberedWordCounts(out.path, words));
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << words
                                     << " words: " << wrong.mid(0, 20).join(u' ').toStdString();
    }
}

// Dark pixels of a band of the page image.
int InkIn(const QImage &page, const QRect &band)
{
    // QRect's bottom() and right() are the last pixels inside it, hence the inclusive loops. The
    // band must lie within the image, and pale edge pixels of smoothed letters do not count as
    // ink.
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

TEST(PrintEngine, HeaderTextsLeftAndRightAndThePageNumberCentred)
{
    for (bool withHeaders : {true, false}) {
        CPrintEngine engine(withHeaders ? QStringLiteral("Document System") : QString(),
                            withHeaders ? QStringLiteral("2008-01-01") : QString());
        const QString text = QStringLiteral("x");
        engine.TextControl()->SetTextUnicode(&text);
        PdfPrint out(150);
        // Printing comes first because the engine takes its page rectangle and margins from the
        // printer.
        ASSERT_EQ(engine.Print(out.printer), 1);
        const QRect page = engine.GetPageRect();
        QImage image(page.size(), QImage::Format_RGB32);
        // A new QImage has undefined contents, and stray dark pixels would be counted as ink.
        image.fill(Qt::white);
        QPainter painter(&image);
        engine.DrawHeaderFooter(painter, 3);
        painter.end();
        const int left = engine.LeftMargin();
        const int right = page.width() - engine.RightMargin();
        // The bands are measured from the image's own corner at 0, 0, not from the page
        // rectangle's position.
        const QRect header(left, 0, right - left, engine.TopMargin());
        const QRect headerLeft = header.adjusted(0, 0, -header.width() / 2, 0);
        const QRect headerRight = header.adjusted(header.width() / 2, 0, 0, 0);
        const QRect footer(left, page.height() - engine.BottomMargin(), right - left,
                           engine.BottomMargin());
        // Without header texts both halves have to stay empty, so the comparison checks the drawn
        // and the blank case alike.
        EXPECT_EQ(InkIn(image, headerLeft) > 0, withHeaders);
        EXPECT_EQ(InkIn(image, headerRight) > 0, withHeaders);
        EXPECT_GT(InkIn(image, footer.adjusted(footer.width() / 3, 0, -footer.width() / 3, 0)), 0);
        // The middle third must hold the page number and the left third nothing, which rules out a
        // number set at the left margin.
        EXPECT_EQ(InkIn(image, footer.adjusted(0, 0, -footer.width() * 2 / 3, 0)), 0);
    }
}

} // namespace
