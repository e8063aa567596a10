#include "chart_fixture.h"

#include "data/object_color.h"
#include "data/portrait_segments.h"
#include "platform/color_utils.h"

#include <random>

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

// Three codings over one stretch: the pair rule mixes B and C first (the
// part of B before A meets C), then A, so A weighs half of the colour.
TEST_F(PortraitTest, ThreeOverlappingCodingsMixPairByPair)
{
    const int t = TextRow(1, false, 200);
    const int code = CodeRow();
    const int a = CodingRow(t, code, 70, 199, 1, 1, 0, 1);
    const int b = CodingRow(t, code, 40, 149, 1, 1, 0, 8);
    CodingRow(t, code, 50, 89, 1, 1, 0, 9);
    const std::uint32_t ca = OBJECT_COLOR_TABLE[1], cb = OBJECT_COLOR_TABLE[8],
                        cc = OBJECT_COLOR_TABLE[9];
    CDWordArray colors;
    std::vector<std::int32_t> ids;
    ASSERT_TRUE(doc->BuildColorSegments(t, 200, false, true, colors, ids, false));
    struct Cell {
        int index;
        std::uint32_t color;
        std::int32_t id;
    };
    const Cell expected[] = {{20, WHITE, 0},
                             {45, cb, b},
                             {60, MixColors(cb, cc), -1},
                             {80, MixColors(MixColors(cb, cc), ca), -1},
                             {120, MixColors(cb, ca), -1},
                             {180, ca, a}};
    for (const Cell &cell : expected) {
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

void PrintTo(const ColorPiece &p, std::ostream *os)
{
    *os << '{' << p.id << ", " << p.start << ".." << p.end << ", " << std::hex << p.color
        << std::dec << '}';
}

// Splitting works on one pair at a time and starts again from the first pair
// after each change; these results follow that rule step by step.
TEST(PortraitSegmentsTest, SplittingFollowsThePairRule)
{
    constexpr std::uint32_t A = 0x0000C0, B = 0x00C000, C = 0xC00000;
    struct Case {
        const char *name;
        bool mix;
        CColorPieceArray pieces, expected;
    };
    const Case cases[] = {
        // Codings that only meet keep the shared character both.
        {"meeting codings",
         true,
         {{1, 10, 30, A}, {2, 30, 40, B}},
         {{1, 10, 30, A}, {2, 30, 40, B}}},
        // Over white the second coding is cut where the white ends, and its
        // first character then lies within the first coding: mixed.
        {"meeting codings over white",
         true,
         {{0, 0, 50, WHITE}, {1, 10, 30, 0x11}, {2, 30, 40, 0x22}, {3, 35, 45, 0x44}},
         {{0, 0, 9, WHITE},
          {1, 10, 29, 0x11},
          {-1, 30, 30, MixColors(0x11, 0x22)},
          {2, 31, 34, 0x22},
          {-1, 35, 40, MixColors(0x22, 0x44)},
          {3, 41, 45, 0x44},
          {0, 46, 50, WHITE}}},
        // The stretch of B before A meets C first, so B and C are mixed before A.
        {"three codings over white",
         true,
         {{0, 0, 199, WHITE}, {1, 70, 199, A}, {2, 40, 149, B}, {3, 50, 89, C}},
         {{0, 0, 39, WHITE},
          {2, 40, 49, B},
          {-1, 50, 69, MixColors(B, C)},
          {-1, 70, 89, MixColors(MixColors(B, C), A)},
          {-1, 90, 149, MixColors(B, A)},
          {1, 150, 199, A}}},
        {"a reversed piece covers nothing",
         true,
         {{0, 0, 20, WHITE}, {1, 10, 5, A}, {2, 4, 8, B}},
         {{0, 0, 3, WHITE}, {2, 4, 8, B}, {0, 9, 20, WHITE}}},
        {"two codings sharing 100..199",
         true,
         {{1, 0, 199, A}, {2, 100, 299, B}},
         {{1, 0, 99, A}, {-1, 100, 199, MixColors(A, B)}, {2, 200, 299, B}}},
        // Without mixing only white is cut; a coding that ends on the first
        // character of a white piece leaves it white.
        {"white cut around codings",
         false,
         {{0, 0, 100, WHITE}, {1, 10, 30, 0x11}, {2, 20, 31, 0x22}},
         {{0, 0, 9, WHITE}, {0, 31, 100, WHITE}, {1, 10, 30, 0x11}, {2, 20, 31, 0x22}}},
        {"white cut, codings overlapping",
         false,
         {{0, 0, 100, WHITE}, {1, 10, 30, 0x11}, {2, 20, 40, 0x22}, {3, 90, 120, 0x33}},
         {{0, 0, 9, WHITE},
          {0, 41, 89, WHITE},
          {1, 10, 30, 0x11},
          {2, 20, 40, 0x22},
          {3, 90, 120, 0x33}}},
    };
    for (const Case &c : cases) {
        CColorPieceArray pieces = c.pieces;
        if (c.mix)
            CPortraitSegments::MixPieces(pieces);
        else
            CPortraitSegments::CutWhitePieces(pieces);
        EXPECT_EQ(pieces, c.expected) << c.name;
    }
}

// The pair search resumes where the last change was instead of testing every
// pair again; it must still find the first changed pair each time.
TEST(PortraitSegmentsTest, SplittingMatchesAFullSearchAfterEveryChange)
{
    auto shares = [](const ColorPiece &a, const ColorPiece &b) {
        const ColorPiece &f = a.start <= b.start ? a : b;
        const ColorPiece &l = a.start <= b.start ? b : a;
        return (f.start <= l.start && l.end <= f.end) || (l.start <= f.start && f.end <= l.end) ||
               l.start < f.end;
    };
    std::mt19937 random(1215);
    for (int round = 0; round < 300; ++round) {
        CColorPieceArray pieces{{0, 0, 99, WHITE}};
        const int n = 2 + int(random() % 12);
        for (int k = 1; k <= n; ++k) {
            const int start = int(random() % 100);
            const int end = std::min(99, start + int(random() % 40));
            pieces.push_back({k, start, end, std::uint32_t(random() & 0xFFFFFF)});
        }
        // The literal rule: find the first sharing pair, split it by
        // MixPieces on a copy of just that pair, search again from the start.
        CColorPieceArray literal = pieces;
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < literal.size() && !changed; ++i)
                for (std::size_t j = i + 1; j < literal.size() && !changed; ++j) {
                    if (!shares(literal[i], literal[j]))
                        continue;
                    CColorPieceArray pair{literal[i], literal[j]};
                    CPortraitSegments::MixPieces(pair);
                    literal.erase(literal.begin() + std::ptrdiff_t(j));
                    literal.erase(literal.begin() + std::ptrdiff_t(i));
                    literal.insert(literal.begin() + std::ptrdiff_t(i), pair.begin(), pair.end());
                    changed = true;
                }
        }
        CPortraitSegments::MixPieces(pieces);
        ASSERT_EQ(pieces, literal) << "round " << round;
    }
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
