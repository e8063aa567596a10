#include "data/pane_records.h"
#include "tools/chart_grid_ctrl.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <random>

namespace
{

// Answers the grid's name requests from memory, as the frame does.
class CNameOwner : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *info = dynamic_cast<ObjectInfoRequest *>(&request)) {
            info->name = QStringLiteral("Object %1 of topic %2").arg(info->id).arg(info->topic);
            info->icon = 0;
            info->color = 0;
            info->answered = true;
            return true;
        }
        return false;
    }
};

struct Chart {
    CIdArray columns;
    CTreeRowArray rows;
    CIdArray rowIds;
    CDWordArray values;
    CDWordArray values2;
};

// n code rows as a tree (every third a leaf, the fifth folded) against n
// columns; about a third of the cells hold values from 1 to 49.
Chart MakeChart(int n)
{
    Chart c;
    std::mt19937 random(11);
    for (int i = 0; i < n; ++i) {
        c.columns.append(i + 1);
        c.rowIds.append(i + 1);
        TreeRow row;
        row.id = i + 1;
        row.depth = 1 + i % 3;
        row.expanded = i != 4;
        row.hasChildren = i % 3 != 2;
        row.hasNextSibling = i % 2;
        c.rows.push_back(row);
    }
    c.values.resize(std::size_t(n) * std::size_t(n));
    for (auto &v : c.values)
        v = random() % 3 == 0 ? 1 + random() % 49 : 0;
    return c;
}

struct Look {
    int viewMode;
    bool numbers;
    bool circles;
    int selected;
    int pixelSize; // of the grid's font; 0 keeps it
};

// The picture of a grid two ways: as the grid paints it (the window colour
// laid down band by band ahead of the rows), and as an image first cleared
// whole and then painted over, which the band-wise fill must reproduce.
struct Pictures {
    QImage painted;
    QImage clearedFirst;
};

Pictures Render(int kind, const Look &look, Chart &c, bool scrolled)
{
    CNameOwner owner;
    CChartGridCtrl grid(&owner);
    grid.m_bNumbers = look.numbers;
    grid.m_bCircles = look.circles;
    grid.m_nSelectedItem = look.selected;
    if (look.pixelSize > 0) {
        QFont font = grid.font();
        font.setPixelSize(look.pixelSize);
        grid.setFont(font);
    }
    grid.Setup(kind, &c.columns, &c.rows, &c.values, &c.rowIds, &c.values2);
    grid.SetViewMode(look.viewMode);
    Pictures p;
    // A scrolled window-sized part: five rows from the third, 37 pixels to the
    // right, with room left below them.
    const int first = scrolled ? 2 : 0;
    const int xOffset = scrolled ? 37 : 0;
    const int count = scrolled ? 5 : grid.ItemCount();
    if (scrolled) {
        p.painted = QImage(330, 200, QImage::Format_RGB32);
        p.painted.fill(Qt::black);
        QPainter painter(&p.painted);
        grid.PaintGrid(painter, first, count, xOffset, p.painted.width(), p.painted.height());
    } else {
        p.painted = grid.RenderAll();
    }
    p.clearedFirst = QImage(p.painted.size(), QImage::Format_RGB32);
    p.clearedFirst.fill(grid.palette().color(QPalette::Base));
    QPainter painter(&p.clearedFirst);
    grid.PaintGrid(painter, first, count, xOffset, p.painted.width(),
                   p.painted.height(), false);
    return p;
}

TEST(ChartPaint, BandFillDrawsTheSamePictureAsClearingFirst)
{
    for (int kind : {CHART_CODE_MATRIX, CHART_CODE_RELATIONS})
        for (int mode = 0; mode < 3; ++mode)
            // Symbols; circles on a selected row; numbers in a font taller
            // than a row.
            for (Look look : {Look{mode, false, false, -1, 0}, Look{mode, false, true, 3, 0},
                              Look{mode, true, false, 6, 30}})
                for (bool scrolled : {false, true}) {
                    Chart c = MakeChart(20);
                    const Pictures p = Render(kind, look, c, scrolled);
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " mode " << mode
                                                    << " numbers " << look.numbers << " circles "
                                                    << look.circles << " font " << look.pixelSize
                                                    << " scrolled " << scrolled);
                    ASSERT_FALSE(p.painted.isNull());
                    EXPECT_EQ(p.painted.format(), QImage::Format_RGB32);
                    EXPECT_TRUE(p.painted == p.clearedFirst);
                }
}

// Pictures large enough to be mapped in huge pages behave as any image: they
// are painted in place, a copy is detached from them, and the memory outlives
// the function that made it as long as an image holds it.
TEST(ChartPaint, LargePictureImageIsAnOrdinaryImage)
{
    const int w = 3001, h = 3000; // over 32 MiB, and a line not a multiple of 64 bytes
    QImage mapped = MakePictureImage(w, h);
    QImage plain(w, h, QImage::Format_RGB32);
    ASSERT_EQ(mapped.size(), plain.size());
    ASSERT_EQ(mapped.format(), QImage::Format_RGB32);
    for (QImage *image : {&mapped, &plain}) {
        image->fill(Qt::white);
        QPainter painter(image);
        painter.fillRect(QRect(w - 20, h - 20, 20, 20), QColor(10, 20, 30));
        painter.setPen(Qt::red);
        painter.drawLine(0, 0, w - 1, h - 1);
    }
    EXPECT_TRUE(mapped == plain);
    QImage copy = mapped;
    copy.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(mapped.pixel(0, 0), qRgb(255, 0, 0));
    mapped = QImage();
    EXPECT_EQ(copy.pixel(w - 2, h - 19), qRgb(10, 20, 30));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(1, 2, 3));

    const QImage small = MakePictureImage(40, 30);
    EXPECT_EQ(small.size(), QSize(40, 30));
}

// Paragraph numbers stand whole over the narrow columns of both paragraph
// charts, past 99 as well, also when the slider brings columns back and
// after a column was made narrower; a column dragged wider keeps its width.
TEST(ChartPaint, ParagraphNumbersAreNeverCutAndColumnsWiden)
{
    CNameOwner owner;
    owner.resize(900, 300);
    owner.show();
    for (const int kind : {CHART_TEXT_PARAGRAPHS, CHART_CODE_SEQUENCE}) {
        SCOPED_TRACE(kind);
        Chart c = MakeChart(3);
        c.columns.clear();
        for (int paragraph = 1; paragraph <= 120; ++paragraph)
            c.columns.append(paragraph);
        c.values.assign(c.rows.size() * c.columns.size(), 0);
        CChartGridCtrl grid(&owner);
        grid.setGeometry(0, 0, 900, 300);
        grid.show();
        if (kind == CHART_CODE_SEQUENCE)
            grid.m_nColWidth = 20; // its stored default
        grid.Setup(kind, &c.columns, &c.rows, &c.values, &c.rowIds, &c.values2);
        const QFontMetrics metrics(grid.font());
        auto expectWhole = [&](const char *when) {
            SCOPED_TRACE(when);
            for (int column = 0; column < grid.DataColumnCount(); ++column) {
                const QString number = QString::number(c.columns[grid.ColumnKeyIndex(column)]);
                ASSERT_EQ(grid.ColumnTitle(column), number);
                ASSERT_EQ(grid.HeaderText(column, metrics).toStdString(), number.toStdString())
                    << "in a column " << grid.ColumnWidth(column) << " px wide";
            }
        };
        expectWhole("as the chart opens");
        grid.HideLeadingColumns(99);
        ASSERT_EQ(grid.ColumnTitle(0), QStringLiteral("100"));
        expectWhole("slid to paragraph 100");

        // The divider right of paragraph 100, dragged 20 pixels to the right.
        QWidget *header = grid.childAt(QPoint(grid.width() / 2, 5));
        ASSERT_NE(header, nullptr);
        const int before = grid.ColumnWidth(0);
        const int x = grid.FirstColumnWidth() + before;
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(x, 10));
        QTest::mouseMove(header, QPoint(x + 10, 10));
        QTest::mouseMove(header, QPoint(x + 20, 10));
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(x + 20, 10));
        EXPECT_EQ(grid.ColumnWidth(0), before + 20);

        grid.ShowLeadingColumns(99);
        expectWhole("slid back");
        grid.ResizeColumn(0, 1);
        expectWhole("made as narrow as it goes");

        // Paragraph 100 made as narrow as it goes keeps its number whole,
        // and the shorter numbers do not take its width.
        grid.HideLeadingColumns(99);
        grid.ResizeColumn(0, 1);
        grid.ShowLeadingColumns(99);
        expectWhole("paragraph 100 made as narrow as it goes");
        EXPECT_LT(grid.ColumnWidth(0), grid.ColumnWidth(99));
    }
}

} // namespace

namespace
{

// Texts named as researchers name them: a long common start.
class CInterviewNames : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        if (auto *info = dynamic_cast<ObjectInfoRequest *>(&request)) {
            info->name = QStringLiteral("Interview %1").arg(info->id);
            info->answered = true;
            return true;
        }
        return false;
    }
};

// The code matrix's text columns: narrow symbol columns in view mode 0,
// each titled with its text's name standing upright in a header tall enough
// for it; the text's name in 50 pixels in mode 1, cut at the item's edge
// without an ellipsis; in mode 2 as wide as the name plus 10, or plus 14 when
// the switch comes from the symbol columns. Columns the slider shows again
// take the current mode's form.
TEST(ChartPaint, CodeMatrixTextColumnsTakeTheViewModesForm)
{
    CInterviewNames owner;
    CChartGridCtrl grid(&owner);
    Chart c = MakeChart(4);
    grid.Setup(CHART_CODE_MATRIX, &c.columns, &c.rows, &c.values, &c.rowIds, &c.values2);
    const QFontMetrics metrics(grid.font());
    auto name = [&](int column) { return QStringLiteral("Interview %1").arg(c.columns[grid.ColumnKeyIndex(column)]); };
    auto expectColumns = [&](int width, int pad) {
        for (int column = 0; column < grid.DataColumnCount(); ++column) {
            SCOPED_TRACE(column);
            const QString shown = grid.HeaderText(column, metrics);
            if (width == CChartGridCtrl::SYMBOL_COLUMN) {
                EXPECT_EQ(grid.ColumnTitle(column), name(column));
                EXPECT_EQ(shown, name(column));
                EXPECT_GE(grid.HeaderHeight(), metrics.horizontalAdvance(name(column)) + 8);
                // The name is painted in the column's header item.
                const QImage picture = grid.RenderAll();
                int x = grid.FirstColumnWidth();
                for (int before = 0; before < column; ++before)
                    x += grid.ColumnWidth(before);
                const QColor face = grid.palette().color(QPalette::Button);
                int inked = 0;
                for (int px = x + 3; px < x + width - 3; ++px)
                    for (int py = 3; py < grid.HeaderHeight() - 3; ++py)
                        inked += picture.pixelColor(px, py) != face;
                EXPECT_GT(inked, 10) << "no title painted over column " << column;
            } else {
                EXPECT_EQ(grid.HeaderHeight(), CChartGridCtrl::HEADER_HEIGHT);
                EXPECT_EQ(grid.ColumnTitle(column), name(column));
                EXPECT_TRUE(name(column).startsWith(shown)) << qPrintable(shown);
                EXPECT_LE(metrics.horizontalAdvance(shown), grid.ColumnWidth(column) - 8);
            }
            EXPECT_EQ(grid.ColumnWidth(column),
                      width > 0 ? width : metrics.horizontalAdvance(name(column)) + pad);
        }
    };
    const struct {
        int mode, width, pad;
    } steps[] = {{0, CChartGridCtrl::SYMBOL_COLUMN, 0}, {1, 50, 0}, {2, 0, 10},
                 {0, CChartGridCtrl::SYMBOL_COLUMN, 0}, {2, 0, 14}, {1, 50, 0}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.mode);
        grid.SetViewMode(step.mode);
        expectColumns(step.width, step.pad);
    }
    // "Interview 1" does not fit 42 pixels: it is cut, not shortened with "...".
    ASSERT_GT(metrics.horizontalAdvance(name(0)), 42);
    EXPECT_LT(grid.HeaderText(0, metrics).size(), name(0).size());
    EXPECT_FALSE(grid.HeaderText(0, metrics).contains(QChar(0x2026)));

    grid.SetViewMode(2);
    grid.HideLeadingColumns(2);
    grid.ShowLeadingColumns(2);
    ASSERT_EQ(grid.DataColumnCount(), 4);
    EXPECT_EQ(grid.ColumnWidth(0), metrics.horizontalAdvance(name(0)) + 10);
    EXPECT_EQ(grid.ColumnWidth(2), metrics.horizontalAdvance(name(2)) + 10);
}

} // namespace
