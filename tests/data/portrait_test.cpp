#include "chart_fixture.h"

#include "data/object_color.h"
#include "data/portrait_segments.h"
#include "platform/color_utils.h"

namespace
{

// Runs of equal (colour, id) cells, for comparing whole grids at a glance.
struct CellRun {
    std::uint32_t color;
    std::int32_t id;
    int length;
    bool operator==(const CellRun &) const = default;
};

std::vector<CellRun> Runs(const CDWordArray &colors, const std::vector<std::int32_t> &ids)
{
    std::vector<CellRun> runs;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!runs.empty() && runs.back().color == colors[i] && runs.back().id == ids[i])
            ++runs.back().length;
        else
            runs.push_back({colors[i], ids[i], 1});
    }
    return runs;
}

void PrintTo(const CellRun &r, std::ostream *os)
{
    *os << std::hex << r.color << std::dec << '/' << r.id << 'x' << r.length;
}

constexpr std::uint32_t WHITE = PORTRAIT_WHITE;

} // namespace

using PortraitTest = ChartDataTest;

TEST_F(PortraitTest, TextWithoutCodingsIsWhiteOrEmptyInEveryVariant)
{
    const int t = TextRow(1, false, 1200);
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    for (bool codingsOnly : {false, true})
        for (bool mix : {false, true}) {
            ASSERT_TRUE(doc->BuildColorSegments(t, 1200, codingsOnly, mix, colors, ids, false));
            EXPECT_EQ(Runs(colors, ids),
                      (std::vector<CellRun>{{codingsOnly ? 0u : WHITE, 0, 1200}}))
                << codingsOnly << mix;
        }
}

TEST_F(PortraitTest, CodingOverSecondHalfLaterPieceDecidesSharedCell)
{
    const int t = TextRow(1, false, 1200);
    const int code = CodeRow();
    const int coding = CodingRow(t, code, 600, 1199, 1, 1, 0, 2);
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    ASSERT_TRUE(doc->BuildColorSegments(t, 1200, false, false, colors, ids, false));
    EXPECT_EQ(Runs(colors, ids),
              (std::vector<CellRun>{{WHITE, 0, 600}, {OBJECT_COLOR_TABLE[2], coding, 600}}));
}

TEST_F(PortraitTest, NestedAndOverlappingCodings)
{
    const int t = TextRow(1, false, 1200);
    const int code = CodeRow();
    const int a = CodingRow(t, code, 0, 599, 1, 1, 0, 1);
    const int b = CodingRow(t, code, 100, 199, 1, 1, 0, 8); // inside a
    const int c = CodingRow(t, code, 500, 799, 1, 1, 0, 9); // overlaps the end of a
    const std::uint32_t ca = OBJECT_COLOR_TABLE[1], cb = OBJECT_COLOR_TABLE[8],
                        cc = OBJECT_COLOR_TABLE[9];
    CDWordArray colors;
    std::vector<std::int32_t> ids;

    // Without mixing the codings lie one after another, so the line is
    // longer than the text: 600 + 100 + 300 characters, and 400 of white.
    // A cell keeps the last coding that reached it, also under white.
    ASSERT_TRUE(doc->BuildColorSegments(t, 1000, true, false, colors, ids, false));
    EXPECT_EQ(Runs(colors, ids), (std::vector<CellRun>{{ca, a, 600}, {cb, b, 100}, {cc, c, 300}}));
    ASSERT_TRUE(doc->BuildColorSegments(t, 1400, false, false, colors, ids, false));
    EXPECT_EQ(Runs(colors, ids),
              (std::vector<CellRun>{
                  {ca, a, 600}, {cb, b, 100}, {cc, c, 300}, {WHITE, c, 1}, {WHITE, 0, 399}}));

    // Mixed: shared stretches get both colours and id -1. Cells well inside
    // each stretch are checked; border cells blend their neighbours.
    const std::uint32_t ab = MixColors(ca, cb), ac = MixColors(ca, cc);
    struct Cell {
        int index;
        std::uint32_t color;
        std::int32_t id;
    };
    const Cell expected[] = {{50, ca, a},   {150, ab, -1}, {350, ca, a},
                             {550, ac, -1}, {700, cc, c},  {1000, WHITE, 0}};
    ASSERT_TRUE(doc->BuildColorSegments(t, 1200, false, true, colors, ids, false));
    for (const Cell &cell : expected) {
        EXPECT_EQ(colors[std::size_t(cell.index)], cell.color) << cell.index;
        EXPECT_EQ(ids[std::size_t(cell.index)], cell.id) << cell.index;
    }
    // Codings only: the same stretches without the white tail (800 cells).
    ASSERT_TRUE(doc->BuildColorSegments(t, 800, true, true, colors, ids, false));
    for (const Cell &cell : expected) {
        if (cell.index >= 800)
            continue;
        EXPECT_EQ(colors[std::size_t(cell.index)], cell.color) << cell.index;
        EXPECT_EQ(ids[std::size_t(cell.index)], cell.id) << cell.index;
    }
}

TEST_F(PortraitTest, CodingsOfCodesNotActivatedStayWhite)
{
    const int t = TextRow(1, false, 1200);
    const int on = CodeRow(0, true), off = CodeRow(0, false);
    const int shown = CodingRow(t, on, 0, 299, 1, 1, 0, 3);
    CodingRow(t, off, 600, 899, 1, 1, 0, 4);
    CodingRow(t, 0, 900, 999); // a retrieval result, never shown
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    ASSERT_TRUE(doc->BuildColorSegments(t, 1200, false, false, colors, ids, true));
    EXPECT_EQ(Runs(colors, ids),
              (std::vector<CellRun>{
                  {OBJECT_COLOR_TABLE[3], shown, 300}, {WHITE, shown, 1}, {WHITE, 0, 899}}));
}

TEST_F(PortraitTest, RefusalsAndEmptyTexts)
{
    const int empty = TextRow(1, false, 0);
    CDWordArray colors{7};
    std::vector<std::int32_t> ids{7};
    EXPECT_FALSE(doc->BuildColorSegments(empty, 0, false, false, colors, ids, false));
    EXPECT_FALSE(doc->BuildColorSegments(9999, 10, false, false, colors, ids, false));
    EXPECT_TRUE(doc->BuildColorSegments(9999, 10, true, false, colors, ids, false));
    EXPECT_EQ(colors, CDWordArray(10, 0));
    for (bool mix : {false, true}) {
        EXPECT_TRUE(doc->BuildColorSegments(empty, 10, false, mix, colors, ids, false));
        EXPECT_EQ(colors, CDWordArray(10, 0));
        EXPECT_EQ(ids, std::vector<std::int32_t>(10, 0));
    }
}

TEST(PortraitSegmentsTest, SplittingKeepsCodingsThatOnlyMeetApart)
{
    CColorPieceArray pieces{
        {0, 0, 50, WHITE}, {1, 10, 30, 0x11}, {2, 30, 40, 0x22}, {3, 35, 45, 0x44}};
    CPortraitSegments::MixPieces(pieces);
    const CColorPieceArray mixed{{0, 0, 9, WHITE},  {1, 10, 30, 0x11},
                                 {2, 31, 34, 0x22}, {-1, 35, 40, MixColors(0x22, 0x44)},
                                 {3, 41, 45, 0x44}, {0, 46, 50, WHITE}};
    ASSERT_EQ(pieces.size(), mixed.size());
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        EXPECT_EQ(pieces[i].id, mixed[i].id) << i;
        EXPECT_EQ(pieces[i].start, mixed[i].start) << i;
        EXPECT_EQ(pieces[i].end, mixed[i].end) << i;
        EXPECT_EQ(pieces[i].color, mixed[i].color) << i;
    }

    pieces = {{0, 0, 100, WHITE}, {1, 10, 30, 0x11}, {2, 20, 40, 0x22}, {3, 90, 120, 0x33}};
    CPortraitSegments::CutWhitePieces(pieces);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(std::make_pair(pieces[0].start, pieces[0].end), std::make_pair(0, 9));
    EXPECT_EQ(std::make_pair(pieces[1].start, pieces[1].end), std::make_pair(41, 89));
    EXPECT_EQ(pieces[2].id, 1);
    EXPECT_EQ(pieces[3].end, 40); // coded pieces keep their overlap
}

TEST(PortraitSegmentsTest, CountInRangeWalksPiecesOneUnitApart)
{
    const CColorPieceArray pieces{{0, 0, 9, WHITE}, {5, 10, 19, 0x11}};
    int count = -1;
    EXPECT_TRUE(CTalDoc::CountColorSegmentsInRange(pieces, 5, 6, count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(CTalDoc::CountColorSegmentsInRange(pieces, 12, 13, count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(CTalDoc::CountColorSegmentsInRange(pieces, 9, 12, count));
    EXPECT_EQ(count, 2);
    EXPECT_LT(CTalDoc::CompareColorSegmentsByStart(pieces[0], pieces[1]), 0);
}
