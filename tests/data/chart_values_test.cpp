/*
 * Checks the step from chart numbers to what is shown or exported: value ranges, symbol size and
 * colour, cell texts, visible rows, column widths and text files. No project is needed, because
 * the functions work on plain value arrays and on rows whose tree shape lies in their order and
 * depth. A range is computed first and then passed on to choose the symbols.
 */
#include "data/chart_values.h"
#include "data/pane_records.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace
{

// A child is a row that follows its parent with a greater depth, so the order of the rows in a
// list matters as much as the depth given here.
TreeRow Row(int id, int depth, bool hasChildren = false, bool expanded = true)
{
    TreeRow row;
    row.id = id;
    row.depth = depth;
    row.hasChildren = hasChildren ? 1 : 0;
    row.expanded = expanded ? 1 : 0;
    return row;
}

TEST(ChartValues, RangeCountsSubtreeSumsAndHandlesFlatData)
{
    // Code 1 with children 2 and 3; one column. Code 1 collapsed shows 2+3+4.
    CTreeRowArray rows = {Row(1, 1, true), Row(2, 2), Row(3, 2), Row(4, 1)};
    CDWordArray values = {2, 3, 4, 1};
    ChartRange range;
    // Code 1 is expanded here, yet its subtree sum 9 still sets the top of the range, and the step
    // is (9 - 1) / 6. The range therefore does not depend on which rows are folded.
    ComputeChartRange(CHART_CODE_MATRIX, values, rows, 1, range);
    EXPECT_EQ(range.low, 1);
    EXPECT_EQ(range.high, 9);
    EXPECT_DOUBLE_EQ(range.sizeStep, 8.0 / 6.0);
    // Other kinds take the cells as they are.
    ComputeChartRange(CHART_CODE_RELATIONS, values, rows, 1, range);
    EXPECT_EQ(range.high, 4);

    // All non-zero values equal: both steps 0, every symbol the smallest.
    ChartRange equal;
    ComputeChartRange(CHART_CODE_RELATIONS, CDWordArray{0, 5, 5, 0}, rows, 1, equal);
    EXPECT_EQ(equal.low, 5);
    EXPECT_EQ(equal.high, 5);
    EXPECT_EQ(equal.sizeStep, 0.0);
    int side = 0, level = 0;
    // The step is 0 here, so the symbol has to be chosen without dividing by it.
    ASSERT_TRUE(ChartSymbolFor(5, equal, side, level));
    EXPECT_EQ(side, 3);
    EXPECT_EQ(level, 0);

    // Nothing above 0: low 0, the steps stay as they were.
    ChartRange zero;
    zero.colorStep = 2.5;
    ComputeChartRange(CHART_CODE_RELATIONS, CDWordArray{0, 0}, rows, 1, zero);
    EXPECT_EQ(zero.low, 0);
    EXPECT_EQ(zero.colorStep, 2.5);
    // Values rising strictly: low is the smallest non-zero value, not a cap.
    ComputeChartRange(CHART_CODE_RELATIONS, CDWordArray{2000000, 3000000}, rows, 1, zero);
    EXPECT_EQ(zero.low, 2000000);
}

TEST(ChartValues, LowIsASmallBlueSquareAndHighABigRedOne)
{
    ChartRange range;
    // The size step is a sixth of the range, (40 - 3) / 6, so 40 lies six steps above 3 and the
    // side grows from 3 to 15. A value of 0 gets no symbol at all.
    ComputeChartRange(CHART_CODE_RELATIONS, CDWordArray{3, 10, 40}, CTreeRowArray(), 3, range);
    int side = 0, level = 0;
    ASSERT_TRUE(ChartSymbolFor(3, range, side, level));
    EXPECT_EQ(side, 3);
    EXPECT_EQ(level, 0); // red 0, blue 255
    ASSERT_TRUE(ChartSymbolFor(40, range, side, level));
    EXPECT_EQ(side, 15);
    EXPECT_EQ(level, 255); // red 255, blue 0
    EXPECT_FALSE(ChartSymbolFor(0, range, side, level));
}

TEST(ChartValues, ValueLayoutAndConditionTotals)
{
    for (int kind : {0, 1, 2, 3})
        EXPECT_EQ(ChartValueIndex(kind, 2, 1, 4), 9) << kind;
    // Condition chart: 2 codes x 2 conditions, totals at column 2 and row 2.
    EXPECT_EQ(ChartValueIndex(CHART_CONDITIONS, 1, 1, 2), 4);
    const CDWordArray v = {1, 3, 4, //
                           0, 2, 2, //
                           1, 5, 6};
    EXPECT_EQ(ConditionChartCellText(v, 0, 1, 2, 0, false), "3");
    EXPECT_EQ(ConditionChartCellText(v, 1, 0, 2, 0, false), "");
    // Mode 1 is the share of the row total, 3 / 4, and mode 2 the share of the column total, 3 /
    // 5. With the last argument true the percent sign goes and a zero is written out instead of
    // left blank.
    EXPECT_EQ(ConditionChartCellText(v, 0, 1, 2, 1, false), "75.0%");
    EXPECT_EQ(ConditionChartCellText(v, 0, 1, 2, 2, false), "60.0%");
    EXPECT_EQ(ConditionChartCellText(v, 0, 1, 2, 0, true), "3.0");
    EXPECT_EQ(ConditionChartCellText(v, 0, 1, 2, 2, true), "60.0");
    const CDWordArray zeroTotals = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ConditionChartCellText(zeroTotals, 0, 0, 2, 1, false), "");
    EXPECT_EQ(ConditionChartCellText(zeroTotals, 0, 0, 2, 1, true), "0.0");
}

TEST(ChartValues, FoldedRowsHideTheirSubtrees)
{
    CTreeRowArray rows = {Row(1, 1, true, false), Row(2, 2, true), Row(3, 3), Row(4, 1, true),
                          Row(5, 2, true, false), Row(6, 3), Row(7, 2)};
    // The result holds row indexes, not ids. Row 0 hides 1 and 2, and row 4 hides 5, but row 6 is
    // back at the depth of row 4 and shows.
    EXPECT_EQ(VisibleChartRows(rows), (QList<int>{0, 3, 4, 6}));
    rows[0].expanded = 1;
    EXPECT_EQ(VisibleChartRows(rows), (QList<int>{0, 1, 2, 3, 4, 6}));
    const CDWordArray values = {1, 2, 3, 4, 5, 6, 7};
    // The sum includes row 5, although its parent is folded.
    EXPECT_EQ(ChartSubtreeSum(values, rows, 3, 0, 1), 4u + 5 + 6 + 7);
}

TEST(ChartValues, ColumnWidthsAreHeldPerModeAndKind)
{
    struct Case {
        int kind, mode;
        bool topic, first;
        int width, held;
    } cases[] = {
        {CHART_CODE_MATRIX, 0, true, false, 40, 17},
        {CHART_CODE_MATRIX, 0, true, true, 90, 150},
        {CHART_TEXT_PARAGRAPHS, 0, false, false, 40, 40},
        {CHART_TEXT_PARAGRAPHS, 0, false, false, 15, 26},
        {CHART_CODE_SEQUENCE, 0, false, false, 15, 20},
        {CHART_CODE_SEQUENCE, 0, false, false, 35, 35},
        {CHART_CODE_RELATIONS, 1, true, false, 10, 50},
        {CHART_CONDITIONS, 2, false, false, 80, 80},
    };
    // Only the first case ends narrower than asked, 40 to 17; the others keep their width or are
    // raised, such as 15 to 26 for paragraphs but to 20 for sequences.
    for (const Case &c : cases)
        EXPECT_EQ(ClampChartColumnWidth(c.kind, c.mode, c.topic, c.first, c.width), c.held)
            << c.kind << " " << c.mode << " " << c.width;
}

TEST(ChartValues, TextExportInBothEncodings)
{
    QTemporaryDir dir;
    const QStringList titles = {"Tom", "Ann"};
    const QStringList rows = {"Trust", "Doubt ä"};
    auto cell = [](int r, int c) { return QString::number(r * 10 + c); };
    const QString wide = dir.filePath("wide.txt");
    QString error;
    ASSERT_TRUE(WriteChartText(wide, true, titles, rows, cell, &error));
    QFile file(wide);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // The two bytes of the byte order mark are skipped, and the rest is counted in 16-bit units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_EQ(text, "\tTom\tAnn\r\nTrust\t0\t1\r\nDoubt ä\t10\t11\r\n");

    const QString narrow = dir.filePath("narrow.txt");
    ASSERT_TRUE(WriteChartText(narrow, false, titles, rows, cell, &error));
    QFile eight(narrow);
    ASSERT_TRUE(eight.open(QIODevice::ReadOnly));
    const QByteArray ansi = eight.readAll();
    EXPECT_EQ(ansi.count('\n'), 3);
    // In the 8-bit file the letter ä is the single byte E4, not the two bytes of UTF-8.
    EXPECT_TRUE(ansi.contains("Doubt \xE4"));

    // A missing folder is not created; the call fails and fills in the error text.
    EXPECT_FALSE(WriteChartText(dir.filePath("no/such/dir/x.txt"), true, titles, rows, cell, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
