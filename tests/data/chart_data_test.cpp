/*
 * Checks the counts and colour tables behind the charts against small projects whose codings are
 * placed by hand, so that expected numbers follow from the character and paragraph positions in
 * the test. A test writes texts, codes and codings as rows, passes lists of codes to the document
 * and compares the flat arrays it fills; the pairCount of the passed items is a second result.
 * Filters in doc->m_options stay set from one call to the next, so the order of calls matters. The
 * last test compares two ways of counting with each other and with a plain double loop.
 */
#include "chart_fixture.h"

#include "data/activation_conditions.h"
#include "data/object_color.h"
#include "data/retrieval_engine.h"
#include "data/row_cursor.h"
#include "platform/progress_text_sink.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace
{

class CRecordingProgress : public CProgressTextSink
{
public:
    void SetText(const QString &text) override { texts.append(text); }
    QStringList texts;
};

} // namespace

// Codings pair up when their character ranges overlap in the same text. b lies twice inside a's
// 0-100 in t1, which gives 2; c at 0-10 meets a at 5-8 in t2, which gives 1.
TEST_F(ChartDataTest, CooccurrenceCountsPairsAndKeepsCountersOfCodeItself)
{
    const int t1 = TextRow(1, true), t2 = TextRow(2, false);
    const int a = CodeRow(), b = CodeRow(), c = CodeRow();
    CodingRow(t1, a, 0, 100, 1, 2, 50);
    CodingRow(t1, b, 10, 20, 1, 1, 50);
    CodingRow(t1, b, 50, 60, 1, 1, 10);
    CodingRow(t2, c, 0, 10);
    CodingRow(t2, a, 5, 8);
    CodingRow(t1, 0, 0, 100); // result row of a retrieval: no code

    CTreeRowArray items = Items({b, a, c, 0});
    // A preset counter on the entry of code a itself shows that the call leaves it alone: it is
    // still 5 afterwards, while counts holds 0 at that place.
    items[1].pairCount = 5;
    CDWordArray counts;
    doc->CountCodeCooccurrences(a, items, counts, false, false, 0);
    EXPECT_EQ(counts, (CDWordArray{2, 0, 1, 0}));
    EXPECT_EQ(items[0].pairCount, 2);
    EXPECT_EQ(items[1].pairCount, 5);
    EXPECT_EQ(items[2].pairCount, 1);

    // Activated texts only, then the weight filter: each drops pairs.
    items = Items({b, c});
    doc->CountCodeCooccurrences(a, items, counts, true, false, 0);
    EXPECT_EQ(counts, (CDWordArray{2, 0}));
    doc->m_options.m_bWeightFilter = true;
    // Both codings of a pair need the weight: b at 50-60 weighs 10 and drops out, b at 10-20
    // weighs 50 like a's coding and stays.
    doc->m_options.m_nWeightMin = 40;
    doc->CountCodeCooccurrences(a, items, counts, false, false, 0);
    EXPECT_EQ(counts, (CDWordArray{1, 0}));

    // A code without codings counts nothing.
    doc->CountCodeCooccurrences(CodeRow(), items, counts, false, true, 100);
    EXPECT_EQ(counts, (CDWordArray{0, 0}));
}

// A code's co-occurrences asked again after the codings or the texts changed
// count the project as it is now, not as it was at the last asking.
TEST_F(ChartDataTest, CooccurrencesAskedAgainFollowEveryChange)
{
    const int t1 = TextRow(1, true), t2 = TextRow(2, true);
    const int a = CodeRow(), b = CodeRow();
    CodingRow(t1, a, 0, 100);
    CodingRow(t1, b, 10, 20);
    const auto count = [&](bool onlyActivated) {
        CTreeRowArray items = Items({b});
        CDWordArray counts;
        doc->CountCodeCooccurrences(a, items, counts, onlyActivated, false, 0);
        return counts.at(0);
    };
    EXPECT_EQ(count(false), 1u);
    EXPECT_EQ(count(false), 1u);

    // A new text of code A, and a coding of B overlapping it there.
    CodingRow(t2, a, 0, 10);
    const int late = CodingRow(t2, b, 5, 8);
    EXPECT_EQ(count(false), 2u);
    // The row goes straight out of the store, not through doc->DeleteObject, and the next count
    // must still notice it.
    ASSERT_TRUE(doc->m_store.RemoveRow(TOPIC_CODINGS, late));
    EXPECT_EQ(count(false), 1u);

    // Only activated texts: the text's state is read again after it changes.
    EXPECT_EQ(count(true), 1u);
    // t1 holds the only pair left, since t2 now has a coding of a alone, so switching t1 off
    // brings the activated count to 0.
    ASSERT_TRUE(doc->SetTextActivation(t1, false, false));
    EXPECT_EQ(count(true), 0u);

    // Another project with the same keys counts its own codings.
    path = dir.filePath(QStringLiteral("other.tl3"));
    Reopen();
    const int u = TextRow(1, true);
    // The lambda goes on using the old numbers a and b, so the new project must hand out the same
    // keys or the count below would ask about other codes.
    ASSERT_EQ(CodeRow(), a);
    ASSERT_EQ(CodeRow(), b);
    CodingRow(u, a, 0, 100);
    CodingRow(u, b, 10, 20);
    CodingRow(u, b, 30, 40);
    EXPECT_EQ(count(false), 2u);
}

// Paragraphs 2-3 of a and paragraph 6 of b are 6 - 3 = 3 apart, so distance 2 finds nothing and
// distance 3 does. With nearness, counts adds up the segments taking part, one of a and one of b,
// hence 2, while pairCount adds up the pairs, hence 1.
TEST_F(ChartDataTest, NearCountsSegmentsAndPairsSeparately)
{
    const int t = TextRow(1);
    const int a = CodeRow(), b = CodeRow();
    CodingRow(t, a, 100, 150, 2, 3);
    CodingRow(t, b, 300, 350, 6, 6);
    CTreeRowArray items = Items({b});
    CDWordArray counts;
    doc->CountCodeCooccurrences(a, items, counts, false, true, 2);
    EXPECT_EQ(counts, CDWordArray{0});
    EXPECT_EQ(items[0].pairCount, 0);
    doc->CountCodeCooccurrences(a, items, counts, false, true, 3);
    EXPECT_EQ(counts, CDWordArray{2});
    EXPECT_EQ(items[0].pairCount, 1);
}

// a and b meet once in t1; a and c meet once in t1 and twice in t2, which makes 3; b and c meet
// once in t1. A column's pairCount is the sum of its cells, such as 1 + 3 = 4 for a.
TEST_F(ChartDataTest, RelationsMatrixIsSymmetricWithEmptyDiagonalAndReportsProgress)
{
    const int t1 = TextRow(1), t2 = TextRow(2);
    const int a = CodeRow(), b = CodeRow(), c = CodeRow();
    CodingRow(t1, a, 0, 50);
    CodingRow(t1, b, 40, 60);
    CodingRow(t1, c, 45, 46);
    CodingRow(t2, a, 0, 10);
    CodingRow(t2, c, 5, 6);
    CodingRow(t2, c, 7, 8);

    CRecordingProgress progress;
    // The global pointer refers to an object on this stack, so it is set back to null before an
    // assertion can leave the test.
    g_pWaitPopup = &progress;
    CTreeRowArray columns = Items({a, b, c});
    const CTreeRowArray rows = Items({a, b, c});
    CDWordArray matrix;
    doc->BuildCooccurrenceMatrix(columns, rows, matrix, false, false, 0);
    g_pWaitPopup = nullptr;

    EXPECT_EQ(matrix, (CDWordArray{0, 1, 3, 1, 0, 1, 3, 1, 0}));
    EXPECT_EQ(columns[0].pairCount, 4);
    EXPECT_EQ(columns[1].pairCount, 2);
    EXPECT_EQ(columns[2].pairCount, 4);
    ASSERT_FALSE(progress.texts.isEmpty());
    EXPECT_EQ(progress.texts.last(), QStringLiteral("100 %"));
    // QStringList::contains compares whole strings, so "100 %" is no match here.
    EXPECT_FALSE(progress.texts.contains(QStringLiteral("0 %")));

    // No rows: an empty matrix.
    doc->BuildCooccurrenceMatrix(columns, {}, matrix, false, false, 0);
    EXPECT_TRUE(matrix.empty());
}

TEST_F(ChartDataTest, TopCooccurringCodesKeepTheTenWithMostPairs)
{
    const int t = TextRow(1);
    const int a = CodeRow();
    CodingRow(t, a, 0, 1000);
    std::vector<int> codes;
    for (int i = 0; i < 15; ++i) {
        codes.push_back(CodeRow());
        for (int n = 0; n <= i; ++n) // code i co-occurs i + 1 times
            CodingRow(t, codes.back(), 10 * n, 10 * n + 5);
    }
    CTreeRowArray items;
    for (int code : codes)
        items.push_back(Items({code})[0]);
    doc->CollectTopCooccurringCodes(a, items);
    // Slot 0 expects codes[14] with 15 pairs and slot 9 expects codes[5] with 6; the five codes
    // with fewer pairs fall out.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(doc->m_topCodeIds[k], codes[std::size_t(14 - k)]) << k;
        EXPECT_EQ(doc->m_topCodeCounts[k], 15 - k) << k;
    }
    EXPECT_EQ(items.front().id, codes.back());

    // Neither a itself nor the code without codings takes a slot. Three codes remain, with 3, 2
    // and 1 pairs, so slots 3 to 9 must be cleared of the results of the call before.
    items = Items({codes[0], a, codes[2], CodeRow(), codes[1]});
    doc->CollectTopCooccurringCodes(a, items);
    EXPECT_EQ(doc->m_topCodeIds[0], codes[2]);
    EXPECT_EQ(doc->m_topCodeIds[2], codes[0]);
    for (int k = 3; k < 10; ++k) {
        EXPECT_EQ(doc->m_topCodeIds[k], 0);
        EXPECT_EQ(doc->m_topCodeCounts[k], 0);
    }

    items = Items({codes[0], CodeRow(), codes[3]});
    // The ids are added after what the array already holds, most pairs first: codes[3] with 4,
    // then codes[0] with 1. The code without pairs is left out.
    CIdArray ids{99};
    doc->GetCooccurringCodes(a, items, ids);
    EXPECT_EQ(ids, (CIdArray{99, codes[3], codes[0]}));
}

// Rows are codes and columns are texts: a's two codings in t1 give the first cell, c's single one
// in t2 the last. The code other is not in the list, so its coding counts nowhere.
TEST_F(ChartDataTest, CodeMatrixCountsCodingsPerCodeAndText)
{
    const int t1 = TextRow(1), t2 = TextRow(2);
    const int a = CodeRow(), b = CodeRow(), c = CodeRow(), other = CodeRow();
    CodingRow(t1, a, 0, 5);
    CodingRow(t1, a, 10, 15);
    CodingRow(t2, c, 0, 5);
    CodingRow(t2, other, 0, 5);
    CDWordArray matrix;
    doc->BuildCodeMatrix({t1, t2}, Items({a, b, c}), matrix);
    EXPECT_EQ(matrix, (CDWordArray{2, 0, 0, 0, 0, 1}));
}

// Rows are codes and columns are paragraphs; a cell holds a colour, or 0 for none. A small type
// such as 3 is looked up in OBJECT_COLOR_TABLE, while 0x123456 is taken as the colour itself.
TEST_F(ChartDataTest, CodeParagraphMatrixTakesFirstCodingColourAndFoldsSubcodes)
{
    const int t = TextRow(1);
    const int a = CodeRow(), sub = CodeRow(a), b = CodeRow();
    CodingRow(t, a, 0, 50, 2, 3, 0, 3);   // paragraphs 2-3, palette 3
    CodingRow(t, a, 0, 80, 3, 4, 0, 8);   // paragraph 3 already taken
    CodingRow(t, sub, 0, 90, 5, 5, 0, 9); // only counts with subcodes
    CodingRow(t, b, 0, 10, 1, 1, 0, 0x123456);

    const CIdArray paragraphs{1, 2, 3, 4, 5};
    CTreeRowArray codes = Items({a, sub, b});
    CDWordArray matrix;
    doc->BuildCodeParagraphMatrix(t, paragraphs, codes, matrix, false);
    const std::uint32_t c3 = OBJECT_COLOR_TABLE[3], c8 = OBJECT_COLOR_TABLE[8],
                        c9 = OBJECT_COLOR_TABLE[9];
    EXPECT_EQ(matrix,
              (CDWordArray{0, c3, c3, c8, 0, /**/ 0, 0, 0, 0, c9, /**/ 0x123456, 0, 0, 0, 0}));

    // Folding moves sub's paragraph 5 into the row of a and takes sub out of codes. The list and
    // the matrix shrink together, so rows must be matched to the changed list.
    doc->BuildCodeParagraphMatrix(t, paragraphs, codes, matrix, true);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1].id, b);
    EXPECT_EQ(matrix, (CDWordArray{0, c3, c3, c8, c9, /**/ 0x123456, 0, 0, 0, 0}));
}

// Rows of cells are texts and columns are paragraphs. A cell is the index in colors where its run
// of colours begins; colors[0] is 0, so index 0 means no colour. In t1, paragraph 1 points to
// index 1 (c1) and paragraph 2 to index 3 (c1, c2); in t2, paragraph 1 points to index 6 (c4).
TEST_F(ChartDataTest, ParagraphColourListRunsEndWithZero)
{
    const int t1 = TextRow(1), t2 = TextRow(2);
    const int a = CodeRow(0, true), b = CodeRow(0, false);
    CodingRow(t1, a, 0, 50, 1, 2, 0, 1);
    CodingRow(t1, b, 0, 50, 2, 2, 0, 2);
    CodingRow(t2, b, 0, 50, 1, 1, 0, 4);

    CDWordArray cells, colors;
    doc->BuildParagraphColorMatrix({1, 2, 3}, {t1, t2}, cells, colors, false);
    const std::uint32_t c1 = OBJECT_COLOR_TABLE[1], c2 = OBJECT_COLOR_TABLE[2],
                        c4 = OBJECT_COLOR_TABLE[4];
    EXPECT_EQ(colors, (CDWordArray{0, c1, 0, c1, c2, 0, c4, 0}));
    EXPECT_EQ(cells, (CDWordArray{1, 3, 0, 6, 0, 0}));

    cells.clear();
    colors.clear();
    // The flag limits the codes, not the texts: both texts are inactive, yet the runs of the
    // active code a stay and only the colours of b go.
    doc->BuildParagraphColorMatrix({1, 2, 3}, {t1, t2}, cells, colors, true);
    EXPECT_EQ(colors, (CDWordArray{0, c1, 0, c1, 0}));
    EXPECT_EQ(cells, (CDWordArray{1, 3, 0, 0, 0, 0}));
}

TEST_F(ChartDataTest, CrossTabCountsPerConditionWithTotals)
{
    const int t1 = TextRow(1, true), t2 = TextRow(2, true), t3 = TextRow(3, false);
    const int a = CodeRow(), b = CodeRow(), c = CodeRow();
    CodingRow(t1, a, 0, 5);
    CodingRow(t1, a, 6, 9);
    CodingRow(t2, a, 0, 5);
    CodingRow(t2, b, 0, 5);
    CodingRow(t3, b, 0, 5);

    CConditionArray conditions;
    ActivationCondition first;
    first.m_fieldId = TextField::INDEX;
    first.m_operator = ACTIVATION_OP_EQUAL;
    first.m_value = QStringLiteral("1");
    ActivationCondition second = first;
    // second keeps the field and value of first, so the two columns are INDEX equal to 1, which
    // takes t1, and INDEX above 1, which takes t2 and t3.
    second.m_operator = ACTIVATION_OP_GREATER;
    second.m_join = 1; // not used: every condition is a column of its own
    conditions.Add(first);
    conditions.Add(second);

    CDWordArray codings, texts;
    doc->BuildCrossTab(conditions, {a, b, c}, codings, texts, false);
    // Rows are codes a, b, c and the totals; columns conditions and the total.
    EXPECT_EQ(codings, (CDWordArray{2, 1, 3, /**/ 0, 2, 2, /**/ 0, 0, 0, /**/ 2, 3, 0}));
    // A text counts once per code, so a's two codings in t1 give 1. The totals row adds up the
    // rows above it: the second column is 1 + 2 = 3, with t2 counted for a and again for b. The
    // corner cell stays 0.
    EXPECT_EQ(texts, (CDWordArray{1, 1, 2, /**/ 0, 2, 2, /**/ 0, 0, 0, /**/ 1, 3, 0}));

    doc->BuildCrossTab(conditions, {a, b, c}, codings, texts, true);
    EXPECT_EQ(codings, (CDWordArray{2, 1, 3, /**/ 0, 1, 1, /**/ 0, 0, 0, /**/ 2, 2, 0}));
}

// One code's co-occurrences read only the texts that code appears in; after
// deletions and with codings of all codes mixed in row order they must equal
// the row of that code in the matrix computed from the whole table.
TEST_F(ChartDataTest, OneCodeCooccurrencesEqualItsRowOfTheWholeMatrix)
{
    std::vector<int> texts, codes;
    for (int t = 0; t < 6; ++t)
        texts.push_back(TextRow(t + 1, t % 2 == 0));
    for (int c = 0; c < 5; ++c)
        codes.push_back(CodeRow());
    std::vector<int> codings;
    unsigned seed = 7;
    // The fixed seed makes the sequence repeatable. Unsigned arithmetic wraps round by definition,
    // and the low eight bits are dropped because they repeat soonest in a generator of this kind.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int n = 0; n < 300; ++n) {
        const int start = int(next(400));
        const int para = start / 40;
        codings.push_back(CodingRow(texts[next(6)], codes[next(5)], start,
                                    start + 1 + int(next(60)), para, para + int(next(3)),
                                    int(next(100))));
    }
    // Indexes 0, 3 and so on up to 297 are deleted, 100 of the 300, which is why 200 keys are
    // expected after reopening.
    for (std::size_t n = 0; n < codings.size(); n += 3)
        doc->DeleteObject(TOPIC_CODINGS, codings[n]);
    doc->m_options.m_bWeightFilter = true;
    doc->m_options.m_nWeightMin = 20;

    struct Case {
        bool onlyActivated, nearby;
        int distance;
    };
    for (const Case &k : {Case{false, false, 0}, Case{true, false, 0}, Case{false, true, 1}}) {
        for (int a : codes) {
            // Both item lists are built anew for each code, so the pairCounts compared below hold
            // one run only. No coding here has code 0, so the extra row adds nothing to them.
            CTreeRowArray columns = Items({codes[0], codes[1], codes[2], codes[3], codes[4]});
            // A second row (of no code) keeps the whole matrix on its general sweep.
            CDWordArray whole;
            doc->BuildCooccurrenceMatrix(columns, Items({a, 0}), whole, k.onlyActivated,
                                         k.nearby, k.distance);
            // The matrix is stored row by row, so its first columns.size() cells are the row of a.
            whole.resize(columns.size());
            CTreeRowArray items = Items({codes[0], codes[1], codes[2], codes[3], codes[4]});
            CDWordArray counts;
            doc->CountCodeCooccurrences(a, items, counts, k.onlyActivated, k.nearby, k.distance);
            EXPECT_EQ(counts, whole) << a << " " << k.onlyActivated << k.nearby;
            for (std::size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(items[i].pairCount, columns[i].pairCount) << a << " " << i;
        }
    }

    // Reopened, the rows and their link indexes come from the file: each
    // code's counts equal a plain count of overlapping pairs of the stored
    // codings, in every text or in the activated ones.
    Reopen();
    doc->m_options.m_bWeightFilter = true;
    doc->m_options.m_nWeightMin = 20;
    // Generated weights end at 99, so this upper limit drops nothing and the plain count has to
    // test only the lower one.
    doc->m_options.m_nWeightMax = 100;
    std::set<int> active;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        doc->SetTextActivation(texts[t], t % 3 == 0, false);
        RowCursor text;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[t], text, false));
        ASSERT_EQ((text.GetInt(TextField::STATE) & ROW_STATE_ACTIVE) != 0, t % 3 == 0) << t;
        if (t % 3 == 0)
            active.insert(texts[t]);
    }
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_CODINGS, keys);
    ASSERT_EQ(keys.size(), 200);
    std::vector<RowCursor> stored(std::size_t(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, keys[i], stored[std::size_t(i)], false));
    const auto segment = [](const RowCursor &row) {
        SegmentRef s;
        s.StartChar = row.GetInt(CodingField::START_CHAR);
        s.FinishChar = row.GetInt(CodingField::FINISH_CHAR);
        return s;
    };
    for (bool onlyActivated : {false, true}) {
        for (int a : codes) {
            // The reference count goes through all pairs of stored codings and uses no link index,
            // so it does not depend on the indexes being checked.
            CDWordArray plain(codes.size(), 0);
            for (const RowCursor &p : stored) {
                const int text = p.GetInt(CodingField::TEXT_ID);
                if (p.GetInt(CodingField::CODE) != a || p.GetInt(CodingField::WEIGHT) < 20 ||
                    (onlyActivated && !active.count(text)))
                    continue;
                for (const RowCursor &q : stored) {
                    // Each stored coding got its code from codes, so the search finds an entry and
                    // the iterator may be dereferenced.
                    const auto b = std::find(codes.begin(), codes.end(), q.GetInt(CodingField::CODE));
                    if (*b != a && q.GetInt(CodingField::TEXT_ID) == text &&
                        q.GetInt(CodingField::WEIGHT) >= 20 &&
                        CRetrievalEngine::StrictOverlap(segment(p), segment(q)))
                        ++plain[std::size_t(b - codes.begin())];
                }
            }
            CTreeRowArray items = Items({codes[0], codes[1], codes[2], codes[3], codes[4]});
            CDWordArray counts;
            doc->CountCodeCooccurrences(a, items, counts, onlyActivated, false, 0);
            EXPECT_EQ(counts, plain) << a << " " << onlyActivated;
        }
    }
}
