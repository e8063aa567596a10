/*
 * Checks the nine retrieval modes, the overlap tests, the sort orders and the duplicate removal on
 * small, hand-laid segment lists. The mode tests build their list with Seg, mark the slot code's
 * segments with a negative CodeIndex, let RunModes sort and compute, and compare the result as
 * plain tuples. The last test runs the modes on random layouts and compares RunModes with Naive,
 * which applies the rules pair by pair, row order included. Naive itself calls SortSegments,
 * CombineOverlaps and the overlap tests of CRetrievalEngine, so only the hand-written cases can
 * catch an error in those.
 */
#include "data/retrieval_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace
{

// A segment of code `word` in text `text`; paragraphs given or one per 100 characters.
SegmentRef Seg(int text, int word, int start, int finish, int sp = 0, int fp = 0, int weight = 0)
{
    SegmentRef s;
    // The counter runs on through all tests, so an ID depends on what ran before. Expectations
    // must use the segment's ID field, not a literal number.
    static int nextId = 1;
    s.ID = nextId++;
    s.TextID = text;
    s.TextIndex = text;
    s.WordID = word;
    s.CodeIndex = word;
    // The span starts out equal to the range. Combining segments narrows the range to the common
    // part and widens the span to the whole.
    s.StartChar = s.SpanStart = start;
    s.FinishChar = s.SpanFinish = finish;
    // Zero stands for "not given": start 250 then lies in paragraph 250 / 100 + 1 = 3. Paragraph 0
    // can therefore not be asked for.
    s.StartPara = sp ? sp : start / 100 + 1;
    s.FinishPara = fp ? fp : finish / 100 + 1;
    s.Weight = weight;
    return s;
}

// Marks a segment as one of the slot code by negating CodeIndex. WordID stays positive, and the
// caller's segment is untouched because the argument is a copy.
SegmentRef AsSlot(SegmentRef s)
{
    s.CodeIndex = -s.CodeIndex;
    return s;
}

using Range = std::tuple<int, int, int, int>; // text, word, start, finish

// Keeps only four fields. Differences in CodeIndex, span, weight or ID pass unseen through a
// comparison of Ranges, so a test that cares about them has to check them separately.
std::vector<Range> Ranges(const CSegmentRefArray &list)
{
    std::vector<Range> out;
    for (const SegmentRef &s : list)
        out.emplace_back(s.TextID, s.WordID, s.StartChar, s.FinishChar);
    return out;
}

// For expectations where the order of the result rows is not the point. The expected list must
// then be written in tuple order: text, word, start, finish.
std::vector<Range> Sorted(std::vector<Range> r)
{
    std::sort(r.begin(), r.end());
    return r;
}

// The list comes in by value, so sorting it here leaves the caller's list as laid out, and one
// list can serve several queries.
CSegmentRefArray RunModes(RetrievalQuery q, CSegmentRefArray b)
{
    // Modes 1 to 4 get their input by document, the others by code system. Naive makes the same
    // choice, and the two must change together, since the cross-check compares row order too.
    const int order = (q.mode >= 1 && q.mode <= 4) ? SORT_DOCUMENT_ORDER : SORT_CODE_SYSTEM_ORDER;
    CRetrievalEngine::SortSegments(b, order);
    CSegmentRefArray a;
    CRetrievalEngine::ComputeResult(q, b, a);
    return a;
}

// Slot 0 matches no segment here, as the words used start at 1. Output choices, distances and
// minCodes are left for the test to set on the returned query.
RetrievalQuery Query(int mode, int codeCount = 2, int slotA = 0)
{
    RetrievalQuery q;
    q.mode = mode;
    q.codeCount = codeCount;
    q.slotA = slotA;
    return q;
}

// The fourth row is the one that separates strict from half-open: an empty range at 10 overlaps
// 10..30 strictly but not half-open. Touching also accepts shared end points, as in 10..30 with
// 30..50, and even two empty ranges at 10.
TEST(RetrievalOverlap, VariantsDifferAtTouchingAndEmptyRanges)
{
    struct Case {
        int s1, e1, s2, e2;
        bool strict, halfOpen, touching;
    } cases[] = {
        {10, 50, 30, 70, true, true, true},   // plain overlap
        {10, 30, 30, 50, false, false, true}, // touching ends
        {10, 20, 20, 30, false, false, true},
        {10, 10, 10, 30, true, false, true},  // empty at the start of another
        {10, 10, 10, 10, false, false, true}, // both empty at the same place
        {10, 20, 40, 50, false, false, false},
        {20, 30, 10, 50, true, true, true}, // nested
    };
    for (const Case &c : cases) {
        SegmentRef a = Seg(1, 1, c.s1, c.e1), b = Seg(1, 2, c.s2, c.e2);
        EXPECT_EQ(CRetrievalEngine::StrictOverlap(a, b), c.strict)
            << c.s1 << ".." << c.e1 << " / " << c.s2;
        // Strict overlap is also asked with the arguments swapped, so it must not depend on which
        // segment comes first.
        EXPECT_EQ(CRetrievalEngine::StrictOverlap(b, a), c.strict);
        EXPECT_EQ(CRetrievalEngine::HalfOpenOverlap(a, b), c.halfOpen);
        EXPECT_EQ(CRetrievalEngine::TouchingOverlap(a, b), c.touching);
    }
}

TEST(RetrievalSort, ThreeOrders)
{
    // Text 7 stands before text 5 in the document system; code 2 before code 1.
    SegmentRef a = Seg(5, 1, 40, 60), b = Seg(5, 2, 10, 20), c = Seg(7, 1, 5, 9),
               d = Seg(5, 1, 0, 5);
    // These indexes deliberately disagree with the IDs, so an order taken from TextID or WordID
    // would fail below.
    a.TextIndex = b.TextIndex = d.TextIndex = 2;
    c.TextIndex = 1;
    a.CodeIndex = c.CodeIndex = d.CodeIndex = 9;
    b.CodeIndex = 3;
    a.Weight = 10;
    b.Weight = 80;
    c.Weight = 10;
    d.Weight = 0;
    auto ids = [](const CSegmentRefArray &l) {
        std::vector<int> r;
        for (auto &s : l)
            r.push_back(s.ID);
        return r;
    };
    CSegmentRefArray list{a, b, c, d};
    CRetrievalEngine::SortSegments(list, SORT_DOCUMENT_ORDER);
    // TextIndex 1 puts c first. In the other text b leads with CodeIndex 3, then d and a share 9
    // and go by start, 0 before 40.
    EXPECT_EQ(ids(list), (std::vector<int>{c.ID, b.ID, d.ID, a.ID}));
    CRetrievalEngine::SortSegments(list, SORT_CODE_SYSTEM_ORDER);
    // Now the code decides first: b has 3. The rest share 9 and go by text, c before d and a, and
    // then by start.
    EXPECT_EQ(ids(list), (std::vector<int>{b.ID, c.ID, d.ID, a.ID}));
    CRetrievalEngine::SortSegments(list, SORT_WEIGHT);
    // The heaviest comes first: b with 80. The tie at 10 falls back to the text, so c precedes a,
    // and d with 0 ends the list.
    EXPECT_EQ(ids(list), (std::vector<int>{b.ID, c.ID, a.ID, d.ID}));
    const std::vector<int> before = ids(list);
    // 4 is none of the known orders, and the list must stay as it is.
    CRetrievalEngine::SortSegments(list, 4);
    EXPECT_EQ(ids(list), before);

    // A subcode folded into its parent keeps its own CodeIndex; one code's
    // segments still go by their start.
    SegmentRef x1 = Seg(5, 1, 30, 40), x2 = Seg(5, 1, 10, 20), y = Seg(5, 2, 0, 5);
    x1.CodeIndex = 2;
    x2.CodeIndex = 3;
    y.CodeIndex = 1;
    CSegmentRefArray folded{x1, x2, y};
    CSegmentPositions positions;
    CRetrievalEngine::SortPositions(folded, SORT_DOCUMENT_ORDER, positions);
    // The positions are indices into the unsorted list: y at 2 has the lowest CodeIndex. Then x2
    // at 1 precedes x1 at 0 because both have WordID 1 and 10 is before 30, although x2 has the
    // higher CodeIndex.
    EXPECT_EQ(positions, (CSegmentPositions{2, 1, 0}));
    CRetrievalEngine::SortPositions(folded, 4, positions);
    // For an unknown order the positions still get filled, each naming its own place.
    EXPECT_EQ(positions, (CSegmentPositions{0, 1, 2}));
    CRetrievalEngine::SortSegments(folded, SORT_DOCUMENT_ORDER);
    EXPECT_EQ(ids(folded), (std::vector<int>{y.ID, x2.ID, x1.ID}));

    // Equal TextIndex: the larger TextID first.
    SegmentRef e = Seg(3, 1, 0, 1), f = Seg(4, 1, 0, 1);
    e.TextIndex = f.TextIndex = 1;
    // A positive result means that the first argument goes after the second, so text 3 follows
    // text 4.
    EXPECT_GT(CRetrievalEngine::CompareSegments(e, f, SORT_DOCUMENT_ORDER), 0);
}

TEST(RetrievalSort, SameOrderAsTheComparison)
{
    // Many segments per text, code and weight in a shuffled list: the sort
    // must leave what a sort by the comparison gives (every start differs,
    // so the order is total).
    std::mt19937 random(61);
    CSegmentRefArray list;
    for (int i = 0; i < 5000; ++i) {
        const int text = int(random() % 40) + 1, word = int(random() % 30) + 1;
        SegmentRef s = Seg(text, word, i * 10, i * 10 + 5, 1, 1, int(random() % 5));
        // The indexes run against the IDs: text 40 gets 1 and text 1 gets 40. Sorting by the ID
        // instead of the index would give the reverse order and be noticed.
        s.TextIndex = 41 - text;
        s.CodeIndex = 31 - word;
        list.push_back(s);
    }
    for (int order : {SORT_DOCUMENT_ORDER, SORT_CODE_SYSTEM_ORDER, SORT_WEIGHT}) {
        // Without a new shuffle the second and third order would start from a list already sorted
        // by the one before.
        std::shuffle(list.begin(), list.end(), random);
        CSegmentRefArray expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [order](const SegmentRef &a, const SegmentRef &b) {
                             return CRetrievalEngine::CompareSegments(a, b, order) < 0;
                         });
        // The positions name the same order in the list as it stands.
        CSegmentPositions positions;
        CRetrievalEngine::SortPositions(list, order, positions);
        CSegmentRefArray byPosition;
        for (uint32_t at : positions)
            byPosition.push_back(list[at]);
        EXPECT_TRUE(byPosition == expected) << "positions, order " << order;
        // This has to come after the positions are used, since they are indices into the shuffled
        // list.
        CRetrievalEngine::SortSegments(list, order);
        EXPECT_TRUE(list == expected) << "order " << order;
    }
}

TEST(RetrievalDuplicates, OnlyWithinOneRunOfAText)
{
    // The third entry repeats the first and goes, although another code stands between them. The
    // two have different IDs, so the ID takes no part in the comparison.
    CSegmentRefArray list{Seg(1, 1, 0, 10), Seg(1, 2, 0, 10), Seg(1, 1, 0, 10), Seg(2, 1, 0, 10),
                          Seg(1, 1, 0, 10)};
    CRetrievalEngine::RemoveDuplicateSegments(list);
    // The last one is separated by another text and stays.
    EXPECT_EQ(Ranges(list),
              (std::vector<Range>{{1, 1, 0, 10}, {1, 2, 0, 10}, {2, 1, 0, 10}, {1, 1, 0, 10}}));
}

TEST(RetrievalModes, OverlapOfAllCodes)
{
    // X codes 10..50, Y codes 30..70.
    CSegmentRefArray b{Seg(1, 1, 10, 50), Seg(1, 2, 30, 70)};
    CSegmentRefArray a = RunModes(Query(1), b);
    ASSERT_EQ(a.size(), 1u);
    // Mode 1 reports the common part, max(10, 30) to min(50, 70), under the first segment's word,
    // while the span keeps the full extent 10..70.
    EXPECT_EQ(Ranges(a)[0], Range(1, 1, 30, 50));
    EXPECT_EQ(a[0].SpanStart, 10);
    EXPECT_EQ(a[0].SpanFinish, 70);

    a = RunModes(Query(2), b);
    ASSERT_EQ(a.size(), 1u);
    // Mode 2 reports that full extent as the range itself, with word 0 because it belongs to no
    // single code.
    EXPECT_EQ(Ranges(a)[0], Range(1, 0, 10, 70));

    // Touching only: nothing. One code only, or N of 1: nothing.
    EXPECT_TRUE(RunModes(Query(1), {Seg(1, 1, 10, 30), Seg(1, 2, 30, 50)}).empty());
    EXPECT_TRUE(RunModes(Query(1, 1), b).empty());
    EXPECT_TRUE(RunModes(Query(1), {Seg(1, 1, 10, 50), Seg(1, 1, 30, 70)}).empty());
    // Different texts never combine.
    EXPECT_TRUE(RunModes(Query(1), {Seg(1, 1, 10, 50), Seg(2, 2, 30, 70)}).empty());
}

TEST(RetrievalModes, CombinationsOfThreeCodes)
{
    // Three codes overlapping pairwise in 40..45.
    CSegmentRefArray b{Seg(1, 1, 0, 50), Seg(1, 2, 40, 60), Seg(1, 3, 30, 45)};
    RetrievalQuery q = Query(4);
    q.minCodes = 2;
    // The pairs give 40..50 for codes 1 and 2, 30..45 for 1 and 3, and 40..45 for 2 and 3. The
    // common part of all three is 40..45 again and adds no row of its own.
    EXPECT_EQ(Sorted(Ranges(RunModes(q, b))),
              (std::vector<Range>{{1, 0, 30, 45}, {1, 0, 40, 45}, {1, 0, 40, 50}}));
    // All three listed: the common part of all.
    EXPECT_EQ(Ranges(RunModes(Query(1, 3), b)), (std::vector<Range>{{1, 1, 40, 45}}));
    // Two mutually overlapping segments of Y count as two codes next to X.
    CSegmentRefArray twoY{Seg(1, 1, 0, 100), Seg(1, 2, 10, 40), Seg(1, 2, 30, 60)};
    EXPECT_EQ(Ranges(RunModes(Query(1, 3), twoY)), (std::vector<Range>{{1, 1, 30, 40}}));
}

// Mode 3 drops a segment once a segment of another code in the same text overlaps it strictly. In
// text 1, 10..50 and 40..60 remove each other.
TEST(RetrievalModes, ListedCodesAlone)
{
    CSegmentRefArray b{Seg(1, 1, 10, 50), Seg(1, 2, 40, 60), Seg(2, 1, 10, 50), Seg(2, 2, 50, 60),
                       Seg(2, 1, 20, 30)};
    // Text 1 overlaps; in text 2 the codes only touch, and same-code overlap does not count.
    EXPECT_EQ(Sorted(Ranges(RunModes(Query(3), b))),
              (std::vector<Range>{{2, 1, 10, 50}, {2, 1, 20, 30}, {2, 2, 50, 60}}));
}

TEST(RetrievalModes, CodeAloneUsesHalfOpenRanges)
{
    const int A = 9;
    // The first slot segment ends at 20, where the listed one starts, and is kept. The second,
    // 25..28, lies within 20..30 and is dropped.
    CSegmentRefArray b{AsSlot(Seg(1, A, 10, 20)), Seg(1, 2, 20, 30), AsSlot(Seg(1, A, 25, 28)),
                       AsSlot(Seg(2, A, 0, 5))};
    EXPECT_EQ(Sorted(Ranges(RunModes(Query(5, 1, A), b))),
              (std::vector<Range>{{1, A, 10, 20}, {2, A, 0, 5}}));
}

TEST(RetrievalModes, InsideCodeWithOutputChoices)
{
    const int A = 9;
    // A covers 10..100 and holds two listed segments; a third sticks out.
    CSegmentRefArray b{AsSlot(Seg(1, A, 10, 100)), Seg(1, 2, 20, 30), Seg(1, 3, 50, 100),
                       Seg(1, 2, 90, 110), Seg(2, 2, 20, 30)};
    // A segment counts as inside when both ends lie within A, ends included: 50..100 qualifies,
    // 90..110 does not.
    RetrievalQuery q = Query(6, 2, A);
    q.insideOutput = 1;
    EXPECT_EQ(Sorted(Ranges(RunModes(q, b))),
              (std::vector<Range>{{1, 2, 20, 30}, {1, 3, 50, 100}}));
    q.insideOutput = 0;
    // A holds two segments and so is found twice, but it is reported once, since duplicates are
    // removed.
    EXPECT_EQ(Ranges(RunModes(q, b)), (std::vector<Range>{{1, A, 10, 100}}));
    q.insideOutput = 2;
    CSegmentRefArray a = RunModes(q, b);
    // Not sorted on purpose: the outer segment must stand before the ones it holds.
    EXPECT_EQ(Ranges(a), (std::vector<Range>{{1, A, 10, 100}, {1, 2, 20, 30}, {1, 3, 50, 100}}));
    // The negative CodeIndex is only a mark on the input, and the result has to carry the positive
    // one.
    EXPECT_GT(a[0].CodeIndex, 0);
    q.insideOutput = 3;
    EXPECT_TRUE(RunModes(q, b).empty());
}

TEST(RetrievalModes, WithoutCode)
{
    const int A = 9;
    // Of the segments in text 1, 50..55 lies inside A and 59..80 shares just 59..60 with it, which
    // is enough to drop both.
    CSegmentRefArray b{AsSlot(Seg(1, A, 40, 60)), Seg(1, 2, 10, 40), Seg(1, 2, 50, 55),
                       Seg(1, 3, 59, 80),         Seg(1, 3, 60, 70), Seg(2, 2, 45, 50)};
    // Touching A at 40 and at 60 is no overlap; no A in text 2 keeps all of it.
    EXPECT_EQ(Sorted(Ranges(RunModes(Query(7, 2, A), b))),
              (std::vector<Range>{{1, 2, 10, 40}, {1, 3, 60, 70}, {2, 2, 45, 50}}));
}

TEST(RetrievalModes, FollowedByWithinParagraphs)
{
    const int A = 9;
    RetrievalQuery q = Query(8, 2, A);
    q.followDistance = 1;
    q.followOutput = 1;
    CSegmentRefArray b{
        AsSlot(Seg(1, A, 400, 450, 4, 4)),
        Seg(1, 2, 200, 350, 2, 3),  // ends one paragraph before A: counts
        Seg(1, 3, 100, 150, 1, 1),  // three paragraphs before: too far
        Seg(1, 2, 500, 550, 5, 5),  // after A starts: no
        Seg(1, 3, 390, 420, 4, 4),  // same paragraph, starts before A
        Seg(1, 3, 420, 600, 4, 6)}; // runs on past A's paragraph, starts inside A: no
    EXPECT_EQ(Sorted(Ranges(RunModes(q, b))),
              (std::vector<Range>{{1, 2, 200, 350}, {1, 3, 390, 420}}));
    // A segment that starts before the other and spans into later paragraphs.
    CSegmentRefArray spanning{AsSlot(Seg(1, A, 400, 450, 4, 4)), Seg(1, 2, 300, 700, 3, 7)};
    // It ends in paragraph 7, so the distance 4 - 7 is negative. As it starts at 300, before A at
    // 400, the distance counts as 0 and it is kept.
    EXPECT_EQ(Ranges(RunModes(q, spanning)), (std::vector<Range>{{1, 2, 300, 700}}));
    // Distances do not go below 0, so a negative limit rejects every pair.
    q.followDistance = -1;
    EXPECT_TRUE(RunModes(q, b).empty());
}

TEST(RetrievalModes, NearByParagraphDistance)
{
    const int A = 9;
    RetrievalQuery q = Query(9, 2, A);
    q.nearDistance = 0;
    q.nearOutput = 1;
    CSegmentRefArray b{AsSlot(Seg(1, A, 300, 320, 3, 3)),
                       Seg(1, 2, 250, 290, 3, 3), // ends in paragraph 3: distance 0
                       Seg(1, 2, 400, 420, 4, 4), // paragraph 4: too far at 0
                       Seg(1, 3, 320, 330, 3, 3), // touching
                       Seg(1, 3, 100, 120, 1, 1)};
    EXPECT_EQ(Sorted(Ranges(RunModes(q, b))),
              (std::vector<Range>{{1, 2, 250, 290}, {1, 3, 320, 330}}));
    // Now paragraph 4 is near enough to A in paragraph 3. The segment in paragraph 1 is 2 away and
    // stays out.
    q.nearDistance = 1;
    EXPECT_EQ(RunModes(q, b).size(), 3u);
    q.nearOutput = 2;
    // A takes part in three pairs but appears once.
    EXPECT_EQ(Sorted(Ranges(RunModes(q, b))),
              (std::vector<Range>{
                  {1, 2, 250, 290}, {1, 2, 400, 420}, {1, 3, 320, 330}, {1, A, 300, 320}}));
}

// --- cross-check against the rules applied literally, pair by pair ---

CSegmentRefArray Naive(const RetrievalQuery &q, CSegmentRefArray b)
{
    const int order = (q.mode >= 1 && q.mode <= 4) ? SORT_DOCUMENT_ORDER : SORT_CODE_SYSTEM_ORDER;
    CRetrievalEngine::SortSegments(b, order);
    CSegmentRefArray a, l, rest;
    for (const SegmentRef &s : b) {
        // The slot code is recognised by its WordID, not by the sign of CodeIndex. In modes 1 to 4
        // nothing is split off, and those cases read b directly.
        if (q.mode >= 5 && s.WordID == q.slotA) {
            SegmentRef c = s;
            if (q.mode >= 6)
                c.CodeIndex = std::abs(c.CodeIndex);
            l.push_back(c);
        } else {
            rest.push_back(s);
        }
    }
    // Output 0 gives the slot segment, 1 the listed one and 2 both, slot segment first. Any other
    // value adds nothing.
    auto emit = [&](const SegmentRef &x, const SegmentRef &s, int output) {
        if (output == 0 || output == 2)
            a.push_back(x);
        if (output == 1 || output == 2)
            a.push_back(s);
    };
    switch (q.mode) {
    case 1:
    case 2:
    case 4: {
        const int n = q.mode == 4 ? q.minCodes : q.codeCount;
        // A combination needs at least two codes, so a smaller n leaves the result empty.
        if (n > 1)
            for (size_t i = 0; i < b.size(); ++i)
                CRetrievalEngine::CombineOverlaps(b, a, int(i) + 1, 1, n, b[i]);
        // This must happen before the duplicates are removed: once the word is 0, rows of
        // different codes with the same range become equal.
        for (SegmentRef &s : a) {
            if (q.mode == 2) {
                s.StartChar = s.SpanStart;
                s.FinishChar = s.SpanFinish;
            }
            if (q.mode != 1)
                s.WordID = 0;
        }
        break;
    }
    case 3:
        // Walking b in its sorted order gives the result that order, which the cross-check
        // expects.
        for (size_t i = 0; i < b.size(); ++i) {
            bool hit = false;
            for (size_t j = 0; j < b.size() && !hit; ++j)
                hit = j != i && b[j].TextID == b[i].TextID && b[j].WordID != b[i].WordID &&
                      CRetrievalEngine::StrictOverlap(b[i], b[j]);
            if (!hit)
                a.push_back(b[i]);
        }
        break;
    case 5:
        for (const SegmentRef &x : l) {
            bool hit = false;
            for (const SegmentRef &s : rest)
                hit = hit || (s.TextID == x.TextID && CRetrievalEngine::HalfOpenOverlap(x, s));
            if (!hit)
                a.push_back(x);
        }
        break;
    case 6:
        // The slot segments form the outer loop. Swapping the loops would find the same pairs but
        // list them in another order.
        for (const SegmentRef &x : l)
            for (const SegmentRef &s : rest)
                if (s.TextID == x.TextID && s.StartChar >= x.StartChar &&
                    s.FinishChar <= x.FinishChar)
                    emit(x, s, q.insideOutput);
        break;
    case 7:
        for (const SegmentRef &s : rest) {
            bool hit = false;
            for (const SegmentRef &x : l)
                hit = hit || (s.TextID == x.TextID && CRetrievalEngine::StrictOverlap(x, s));
            if (!hit)
                a.push_back(s);
        }
        break;
    case 8:
        for (const SegmentRef &x : l)
            for (const SegmentRef &s : rest) {
                if (s.TextID != x.TextID)
                    continue;
                // Paragraphs from the end of the listed segment to the start of the slot segment:
                // 4 - 3 = 1 for a segment ending one paragraph earlier.
                int d = x.StartPara - s.FinishPara;
                if (d < 0) {
                    // The listed segment ends in a later paragraph than the slot segment starts
                    // in. It can precede only if it does not start after it.
                    if (x.StartChar < s.StartChar)
                        continue;
                    d = 0;
                }
                if (d <= q.followDistance)
                    emit(x, s, q.followOutput);
            }
        break;
    case 9:
        for (const SegmentRef &x : l)
            for (const SegmentRef &s : rest) {
                if (s.TextID != x.TextID)
                    continue;
                // Ranges that touch or overlap have distance 0. Otherwise the smaller of the two
                // gaps counts: paragraphs 3..3 and 4..6 give min(|3 - 6|, |3 - 4|) = 1.
                const int d = CRetrievalEngine::TouchingOverlap(x, s)
                                  ? 0
                                  : std::min(std::abs(x.StartPara - s.FinishPara),
                                             std::abs(x.FinishPara - s.StartPara));
                if (d <= q.nearDistance)
                    emit(x, s, q.nearOutput);
            }
        break;
    }
    // Modes 3 and 5 keep equal segments if the input holds them. Elsewhere the scan stops at the
    // first row of another text, so only repeats within one run of a text go. After an erase j
    // stays, because the next row has moved into its place.
    if (q.mode != 3 && q.mode != 5) {
        // Literal duplicate removal: rescan after every removal.
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = i + 1; j < a.size() && a[j].TextID == a[i].TextID;)
                if (a[j].WordID == a[i].WordID && a[j].StartChar == a[i].StartChar &&
                    a[j].FinishChar == a[i].FinishChar)
                    a.erase(a.begin() + long(j));
                else
                    ++j;
    }
    return a;
}

TEST(RetrievalModes, SweepsAgreeWithPairwiseRules)
{
    // The sequence for this seed is fixed by the C++ standard, and values are drawn with % instead
    // of a distribution, so the round number in a failure leads back to the same layout.
    std::mt19937 rng(7);
    size_t total = 0;
    for (int round = 0; round < 300; ++round) {
        const int A = 4;
        CSegmentRefArray b;
        const int n = 2 + int(rng() % 30);
        for (int i = 0; i < n; ++i) {
            const int text = 1 + int(rng() % 3);
            const int word = 1 + int(rng() % 4);
            const int start = int(rng() % 60);
            // Empty ranges are mixed in on purpose, as they are where strict and half-open overlap
            // part ways.
            const int len = (rng() % 8 == 0) ? 0 : int(rng() % 25);
            // Paragraphs are 10 characters long here, not 100. Starts below 60 then spread over
            // paragraphs 1 to 6, and the distance limits of 0 to 2 make a difference.
            SegmentRef s =
                Seg(text, word, start, start + len, start / 10 + 1, (start + len) / 10 + 1);
            if (word == A)
                s.CodeIndex = -s.CodeIndex;
            b.push_back(s);
        }
        for (int mode = 1; mode <= 9; ++mode) {
            RetrievalQuery q = Query(mode, 2 + int(rng() % 2), A);
            q.minCodes = 2 + int(rng() % 2);
            q.insideOutput = q.followOutput = q.nearOutput = int(rng() % 3);
            q.followDistance = int(rng() % 3);
            q.nearDistance = int(rng() % 3);
            const CSegmentRefArray got = RunModes(q, b), want = Naive(q, b);
            // Compared unsorted, so the engine must match the row order as well as the rows.
            ASSERT_EQ(Ranges(got), Ranges(want)) << "mode " << mode << " round " << round;
            total += got.size();
        }
    }
    EXPECT_GT(total, 3000u); // the layouts are dense enough to exercise every mode
}

} // namespace
