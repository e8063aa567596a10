/*
 * Checks CCodeRelations in two ways: random projects are held against a slow pairwise count, and
 * small projects against results worked out by hand. Reference computes one cell from the raw
 * codings, while Compute takes the same codings grouped in CChartCodings and fills two matrices,
 * counts and pairs, row by row. CodeByText, tested last, fills a codes-by-texts matrix from the
 * same kind of grouping.
 */
#include "data/code_relations.h"
#include "data/retrieval_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

namespace
{

// The pairwise definition, coding by coding: the sweep must give the same.
void Reference(const std::vector<ChartCoding> &all, const std::vector<int> &active, int a, int b,
               const CooccurrenceOptions &o, int &count, int &pairs)
{
    count = pairs = 0;
    // A code with itself, and an id of zero or less, gives 0 in both results, so the sweep has to
    // leave those cells empty as well.
    if (a == b || a <= 0 || b <= 0)
        return;
    const std::set<int> on(active.begin(), active.end());
    std::set<std::tuple<int, int, int, int>> segments;
    // Both ends of the weight range are inside: with 20 to 70, weight 70 passes and 71 does not.
    auto passes = [&](const ChartCoding &c) {
        return !o.weightFilter || (c.weight >= o.weightMin && c.weight <= o.weightMax);
    };
    for (const ChartCoding &q : all) {
        if (q.codeId != b || !passes(q))
            continue;
        for (const ChartCoding &p : all) {
            if (p.codeId != a || !passes(p) || p.textId != q.textId)
                continue;
            if (o.onlyActiveTexts && !on.count(p.textId))
                continue;
            SegmentRef sp, sq;
            sp.StartChar = p.startChar, sp.FinishChar = p.finishChar;
            sq.StartChar = q.startChar, sq.FinishChar = q.finishChar;
            if (!o.nearby) {
                if (CRetrievalEngine::StrictOverlap(sp, sq))
                    ++pairs;
                continue;
            }
            // Touching segments have distance 0 whatever their paragraphs are. With the limit at
            // -1 even they fail the test below.
            const std::int64_t d = CRetrievalEngine::TouchingOverlap(sp, sq)
                                       ? 0
                                       : CCodeRelations::ParagraphDistance(p, q);
            if (d <= o.distance) {
                ++pairs;
                // The key holds no coding id, so two codings of one code on the same range are one
                // segment but still make two pairs.
                segments.insert({q.textId, q.codeId, q.startChar, q.finishChar});
                segments.insert({p.textId, p.codeId, p.startChar, p.finishChar});
            }
        }
    }
    count = o.nearby ? int(segments.size()) : pairs;
}

ChartCoding C(int id, int text, int code, int start, int finish, int sp = 1, int fp = 1,
              int weight = 0)
{
    return {id, text, code, start, finish, sp, fp, weight, 0};
}

} // namespace

TEST(CodeRelationsTest, SweepMatchesPairwiseDefinitionOnRandomProjects)
{
    // The seed is fixed so that a failing round can be run again; the failure text gives the round
    // and the two codes.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<ChartCoding> codings;
        const int codes = 2 + int(random() % 6);
        for (int id = 1; id <= 120; ++id) {
            const int start = int(random() % 200);
            // Some empty, some reversed, many touching: the awkward cases.
            const int length = int(random() % 40) - 3;
            // A start at 45 lies in paragraph 3, and a length of 25 from there ends in paragraph
            // 4.
            const int sp = 1 + start / 20;
            codings.push_back(C(id, 1 + int(random() % 5), int(random() % (codes + 1)), start,
                                start + length, sp, sp + std::max(length, 0) / 20,
                                int(random() % 100)));
        }
        const std::vector<int> active = {1, 3, 4};
        CooccurrenceOptions o;
        // The remainders mix the options differently from round to round. Round 5 takes active
        // texts only, looks nearby at distance 0 and filters by weight.
        o.onlyActiveTexts = round % 2;
        o.nearby = round % 3 != 0;
        o.distance = int(round % 4) - 1;
        o.weightFilter = round % 5 == 0;
        o.weightMin = 20;
        o.weightMax = 70;
        std::vector<int> ids;
        for (int c = 0; c <= codes; ++c)
            ids.push_back(c);
        // There are at least two codes, so id 2 exists in each round, and its second row and
        // column must be filled like the first.
        ids.push_back(2); // listed twice

        const CChartCodings grouped(codings, active);
        std::vector<int> counts, pairs;
        CCodeRelations::Compute(grouped, ids, ids, o, counts, pairs);
        // This has to stop the test on a wrong size, because the loops below index by it.
        ASSERT_EQ(counts.size(), ids.size() * ids.size());
        for (std::size_t r = 0; r < ids.size(); ++r)
            for (std::size_t c = 0; c < ids.size(); ++c) {
                int count, pairCount;
                Reference(codings, active, ids[r], ids[c], o, count, pairCount);
                EXPECT_EQ(counts[r * ids.size() + c], count)
                    << round << ' ' << ids[r] << ' ' << ids[c];
                EXPECT_EQ(pairs[r * ids.size() + c], pairCount)
                    << round << ' ' << ids[r] << ' ' << ids[c];
            }
    }
}

TEST(CodeRelationsTest, OverlapAndNearnessCases)
{
    struct Case {
        const char *name;
        ChartCoding a, b;
        bool nearby;
        int distance;
        int count, pairs;
    };
    // In the paragraph cases the first coding ends in paragraph 3 and the second starts in 6. The
    // distance 3 fails the limit 2 and meets the limit 3, which gives two segments in one pair.
    const Case cases[] = {
        {"touching is no overlap", C(1, 1, 1, 10, 30), C(2, 1, 2, 30, 40), false, 0, 0, 0},
        {"touching is near at distance 0", C(1, 1, 1, 10, 30), C(2, 1, 2, 30, 40), true, 0, 2, 1},
        {"three paragraphs apart, distance 2", C(1, 1, 1, 100, 150, 2, 3),
         C(2, 1, 2, 300, 350, 6, 6), true, 2, 0, 0},
        {"three paragraphs apart, distance 3", C(1, 1, 1, 100, 150, 2, 3),
         C(2, 1, 2, 300, 350, 6, 6), true, 3, 2, 1},
        {"other text never pairs", C(1, 1, 1, 10, 30), C(2, 2, 2, 10, 30), true, 100, 0, 0},
        {"same start overlaps", C(1, 1, 1, 10, 30), C(2, 1, 2, 10, 12), false, 0, 1, 1},
    };
    for (const Case &c : cases) {
        const CChartCodings codings({c.a, c.b}, {});
        CooccurrenceOptions o;
        o.nearby = c.nearby;
        o.distance = c.distance;
        std::vector<int> counts, pairs;
        // The second column is code 1 against itself and must stay 0.
        CCodeRelations::Compute(codings, {1}, {2, 1}, o, counts, pairs);
        EXPECT_EQ(counts, (std::vector<int>{c.count, 0})) << c.name;
        EXPECT_EQ(pairs, (std::vector<int>{c.pairs, 0})) << c.name;
    }
}

TEST(CodeRelationsTest, NearSegmentsCountOncePerProjectNotPerRun)
{
    // B codings in texts 1, 2, 1 and A codings in texts 1, 2: the A segment
    // of text 1 takes part in two pairs but is one segment.
    const CChartCodings codings({C(1, 1, 2, 0, 5), C(2, 2, 2, 0, 5), C(3, 1, 2, 20, 25),
                                 C(4, 1, 1, 5, 20), C(5, 2, 1, 5, 9)},
                                {});
    CooccurrenceOptions o;
    o.nearby = true;
    std::vector<int> counts, pairs;
    CCodeRelations::Compute(codings, {1}, {2}, o, counts, pairs);
    // In text 1 the A segment 5-20 touches B at 5 and at 20, in text 2 A touches B once: three
    // pairs. Three B and two A segments make five.
    EXPECT_EQ(pairs, std::vector<int>{3});
    EXPECT_EQ(counts, std::vector<int>{5});
}

TEST(CodeRelationsTest, CodeByTextCountsFirstListedCodeAndIgnoresOthers)
{
    const CChartCodings codings(
        {C(1, 1, 1, 0, 5), C(2, 1, 1, 6, 9), C(3, 2, 3, 0, 5), C(4, 2, 9, 0, 5), C(5, 1, 0, 0, 5)},
        {});
    CDWordArray matrix;
    CCodeRelations::CodeByText(codings, {1, 2}, {1, 2, 3, 1}, matrix);
    // Rows are the listed codes, columns the texts: code 3 in text 2 lands at 2 * 2 + 1 = 5. The
    // repeated code 1 keeps a row of zeros.
    EXPECT_EQ(matrix, (CDWordArray{2, 0, 0, 0, 0, 1, 0, 0}));
    // The matrix still holds eight cells from the call before, so this also shows that it is
    // emptied.
    CCodeRelations::CodeByText(codings, {}, {1}, matrix);
    EXPECT_TRUE(matrix.empty());
}
