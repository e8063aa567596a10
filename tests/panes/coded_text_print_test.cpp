#include "panes/coded_text_print_engine.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

namespace
{

// A4 at 600 dots per inch.
const QRect A4_600(0, 0, 4960, 7016);

TEST(CodedTextPrintLayout, ColumnsByDigitsCodingsAndLabels)
{
    struct Case
    {
        int digits;
        bool codings;
        int widestLabel;
        int stripeColumns;
        int numberWidth;
        int codeWidth;
    };
    const Case cases[] = {
        {1, true, 300, 2, 46 + 34, 300 + 2 * 50},
        {2, true, 300, 2, 46 + 69, 300 + 2 * 50},
        {1, false, 300, 2, 46 + 34, 300 + 2 * 50},
        // However long the names, the code column keeps to a third of the page.
        {3, true, 100000, 40, 46 + 103, 4960 / 3},
    };
    for (const Case &c : cases) {
        const CodedPageLayout l = ComputeCodedPageLayout(A4_600, 23, c.digits, c.codings,
                                                         c.widestLabel, c.stripeColumns, 50);
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(l.unitsPerMm, 23);
        EXPECT_EQ(l.paragraphColumn.width(), c.numberWidth);
        EXPECT_EQ(l.codeColumn.width(), c.codeWidth);
        EXPECT_EQ(l.codeColumn.left(), 230);
        EXPECT_EQ(l.memoColumn.left(), l.codeColumn.right() + 1);
        EXPECT_EQ(l.memoColumn.width(), 5 * 23);
        EXPECT_EQ(l.paragraphColumn.left(),
                  c.codings ? l.memoColumn.right() + 1 + 11 : 230);
        EXPECT_EQ(l.textRect.left(), l.paragraphColumn.right() + 1 + 46);
        EXPECT_EQ(l.textRect.right() + 1, 4960 - 345);
        EXPECT_EQ(l.textRect.top(), 345);
        EXPECT_EQ(l.textRect.bottom() + 1, 7016 - 575);
        EXPECT_EQ(l.stripeSpacing, 57);
        EXPECT_LE(l.codeColumn.width(), A4_600.width() / 3);
    }
}

PrintStripe Stripe(int top, int bottom, int column, int labelTop)
{
    PrintStripe s;
    s.top = top;
    s.bottom = bottom;
    s.column = column;
    s.labelTop = labelTop;
    return s;
}

TEST(CodedTextPrintLayout, LabelsMoveApartAndTakeTheColumnsTheyCross)
{
    const int h = 40;
    // Five labels on or near one row, one far below.
    QVector<PrintStripe> stripes = {Stripe(0, 400, 1, 100), Stripe(50, 150, 2, 100),
                                    Stripe(80, 600, 3, 110), Stripe(90, 130, 4, 139),
                                    Stripe(100, 120, 5, 95), Stripe(900, 1000, 1, 950)};
    SeparateStripeLabels(stripes, h);
    for (int i = 0; i < stripes.size(); ++i)
        for (int j = i + 1; j < stripes.size(); ++j)
            EXPECT_GE(std::abs(stripes[i].labelTop - stripes[j].labelTop), h) << i << " " << j;
    // Labels only move down.
    EXPECT_GE(stripes[0].labelTop, 95);
    EXPECT_EQ(stripes[5].labelTop, 950);
    for (const PrintStripe &s : std::as_const(stripes)) {
        int expected = 1;
        for (const PrintStripe &k : std::as_const(stripes))
            if (k.column > expected && k.top <= s.labelTop + h && s.labelTop <= k.bottom)
                expected = k.column;
        EXPECT_EQ(s.labelColumn, expected);
    }
    EXPECT_EQ(stripes[5].labelColumn, 1);
    // A label only a stripe of column 3 crosses sits left of that stripe.
    QVector<PrintStripe> two = {Stripe(0, 1000, 3, 500), Stripe(480, 560, 1, 500)};
    SeparateStripeLabels(two, h);
    EXPECT_EQ(two[0].labelColumn, 3);
    EXPECT_EQ(two[1].labelColumn, 3);
}

TEST(CodedTextPrintLayout, CopyGeometryCountsWrappedLines)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    doc.setDocumentMargin(0);
    doc.setPlainText(QStringLiteral("one\ntwo words that wrap onto a second line here\nthree"));
    doc.setTextWidth(80);
    CDocumentCopyGeometry geometry(&doc);
    EXPECT_EQ(geometry.TextLength(), doc.characterCount() - 1);
    EXPECT_GT(geometry.LineCount(), 3);
    EXPECT_EQ(geometry.LineFromChar(0), 0);
    EXPECT_EQ(geometry.LineFromChar(4), 1);
    const int last = geometry.LineFromChar(geometry.TextLength());
    EXPECT_EQ(last, geometry.LineCount() - 1);
    EXPECT_EQ(geometry.LineIndex(last), doc.lastBlock().position());
    EXPECT_LT(geometry.LineTop(0), geometry.LineBottom(0));
    EXPECT_DOUBLE_EQ(geometry.LineBottom(0), geometry.LineTop(4));
}

} // namespace
