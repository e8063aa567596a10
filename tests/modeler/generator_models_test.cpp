/*
 * Builds whole models from small projects and checks which nodes, links and positions come out,
 * kind by kind. A test writes its rows, lets the host's edit callback set the options in place of
 * a user, starts the kind and drops the seed. Positions that depend on the title or the view are
 * read after Start and before Drop, because the drop may move the seed and end the kind. The
 * options of one run are stored and read by the next Start of that kind, so a later run in the
 * same test sets again what must differ.
 */
#include "generator_fixture.h"

#include <QRandomGenerator>

namespace
{

constexpr float PI = 3.14159265f;

// -- one text -----------------------------------------------------------------

TEST_F(GeneratorTest, OneCaseLinkWidthsFollowTheCodesFrequency)
{
    const int t = AddText(QStringLiteral("T"));
    const int a = AddCode(0, QStringLiteral("A"), true), b = AddCode(0, QStringLiteral("B")),
              c = AddCode(0, QStringLiteral("C"), true);
    // Code a gets 9 codings, b gets 5 and c gets 1; the widths below follow from these counts.
    for (int i = 0; i < 9; ++i)
        AddCoding(t, a, i * 10, i * 10 + 5);
    for (int i = 0; i < 5; ++i)
        AddCoding(t, b);
    AddCoding(t, c);
    struct Case {
        int codeLimit;
        bool activatedOnly;
        int wa, wb, wc; // 0: no node
    };
    // Widths run from 1 for the rarest code shown to 7 for the most frequent. With a, b and c
    // shown, b gets 1 + 6 * (5 - 1) / (9 - 1) = 4. With a limit of 2, b is itself the rarest and
    // gets 1. With activated codes only, b is left out and c keeps 1.
    const Case cases[] = {{10, false, 7, 4, 1}, {2, false, 7, 1, 0}, {10, true, 7, 0, 1}};
    for (const Case &cs : cases) {
        // Called during Drop in the same round, so catching cs by reference is fine.
        host.edit = [&](ModelGeneratorOptions &o) {
            o.m_bMemos = false;
            o.m_bSegments = false;
            o.m_nCodeLimit = cs.codeLimit;
            o.m_bActivatedCodesOnly = cs.activatedOnly;
        };
        Start(MODEL_KIND_ONE_CASE);
        // The links run from the codes to the seed, which is why LinkBetween gets the code's node
        // first.
        const int seed = Drop(TOPIC_TEXTS, t);
        ASSERT_NE(seed, 0);
        const int widths[3] = {cs.wa, cs.wb, cs.wc};
        const int codes[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            const int node = canvas.FindObjectNode(TOPIC_CODEWORDS, codes[i]);
            if (widths[i] == 0) {
                EXPECT_EQ(node, 0) << i;
                continue;
            }
            const MapLink *link = LinkBetween(node, seed);
            ASSERT_TRUE(link) << i;
            EXPECT_EQ(link->m_nWidth, widths[i]) << i;
            EXPECT_EQ(link->m_crLine, 0xFF000000u);
        }
    }
    // The most frequent code lies at angle 0 of the ring.
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = false;
        o.m_bSegments = true;
        o.m_nSegmentLimit = 3;
        o.m_nCodeLimit = 10;
        o.m_bActivatedCodesOnly = false;
    };
    Start(MODEL_KIND_ONE_CASE);
    const int seed = Drop(TOPIC_TEXTS, t);
    const PointF s = Centre(*Node(seed));
    EXPECT_NEAR(Centre(*NodeOf(TOPIC_CODEWORDS, a)).y, s.y, 0.01);
    // Angle 0 is the right-hand end of the ellipse: the seed's height and a larger x.
    EXPECT_GT(Centre(*NodeOf(TOPIC_CODEWORDS, a)).x, s.x);
    EXPECT_EQ(CountNodes(TOPIC_CODINGS), 3 + 3 + 1); // fans cut to 3 per code
}

TEST_F(GeneratorTest, OneCaseMemoRowAndParentCodes)
{
    const int t = AddText(QStringLiteral("T"));
    // P has no coding of its own, so it can come into the model only as a parent. X is both a code
    // of the text and the parent of Z.
    const int p = AddCode(0, QStringLiteral("P"));
    const int x = AddCode(p, QStringLiteral("X")), y = AddCode(p, QStringLiteral("Y"));
    const int z = AddCode(x, QStringLiteral("Z"));
    for (int code : {x, y, z})
        AddCoding(t, code);
    QList<int> memos;
    for (int i = 0; i < 4; ++i)
        memos << AddMemo(t, 0, QStringLiteral("memo %1").arg(i));
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = true;
        o.m_bSegments = false;
        o.m_bParentCodes = true;
    };
    Start(MODEL_KIND_ONE_CASE);
    // Both are read while the kind is pending, since its end sets the title's id back to 0.
    const float titleX = gen.TitleCentreX(), line = gen.LongTitleLine();
    const int seed = Drop(TOPIC_TEXTS, t);
    // The seed sits 70 lower than the view's centre to make room for the row of memos.
    EXPECT_NEAR(Centre(*Node(seed)).y, canvas.GetViewCentre().y + 70, 0.01);
    for (int i = 0; i < 4; ++i) {
        const MapNode *memo = NodeOf(TOPIC_MEMOS, memos[i]);
        ASSERT_TRUE(memo);
        // Four memos start (4 * 65 - 35) / 2 = 112.5 left of the title's centre and follow at
        // steps of 65.
        EXPECT_NEAR(memo->m_x, titleX - (4 * 65 - 35) / 2.0f + 65 * i, 0.01);
        EXPECT_NEAR(memo->m_y, line - 120, 0.01);
        // The memos in this row belong to the text by their place alone; no link is drawn.
        EXPECT_FALSE(LinkBetween(memo->m_nId, seed));
    }
    const int px = canvas.FindObjectNode(TOPIC_CODEWORDS, p);
    const int nx = canvas.FindObjectNode(TOPIC_CODEWORDS, x);
    ASSERT_NE(px, 0);
    EXPECT_TRUE(LinkBetween(px, nx));
    EXPECT_TRUE(LinkBetween(px, canvas.FindObjectNode(TOPIC_CODEWORDS, y)));
    EXPECT_TRUE(LinkBetween(nx, canvas.FindObjectNode(TOPIC_CODEWORDS, z)));
    // A parent is linked to its codes, not to the seed.
    EXPECT_FALSE(LinkBetween(px, seed));
    EXPECT_EQ(CountNodes(TOPIC_CODEWORDS), 4); // X gets no second node as a parent
    // The parent lies on the inner ellipse of half the radius.
    const PointF c = Centre(*Node(seed));
    // The ring's radius comes from the view's centre, not from the seed, which was moved down by
    // 70. With the centre at 300 and the line at 185 it is 115.
    const float r = (canvas.GetViewCentre().y - line);
    const float a = (2 * PI / 3) / 3;
    // At 40 degrees and half the radius, 57.5, the parent lies 1.5 * 57.5 * 0.766 = 66.1 right of
    // the seed and 57.5 * 0.643 = 37.0 above it.
    EXPECT_POINT(Centre(*Node(px)), c.x + 1.5f * (r / 2) * std::cos(a), c.y - (r / 2) * std::sin(a));
}

// -- one code -------------------------------------------------------------------

TEST_F(GeneratorTest, OneCodeSegmentsByWeightOrLengthAndActivatedTexts)
{
    const int on = AddText(QStringLiteral("on"), true), off = AddText(QStringLiteral("off"));
    const int c = AddCode(0, QStringLiteral("C"));
    QList<int> ids;
    // Weights rise with i while lengths fall, so sorting by weight picks the last five codings and
    // sorting by length the first five. Just the first three lie in the activated text.
    for (int i = 0; i < 12; ++i)
        ids << AddCoding(i < 3 ? on : off, c, 0, 100 - i * 5, i * 5, i == 11 ? QStringLiteral("note") : QString());
    struct Case {
        int order;
        bool activatedTexts;
        QList<int> expected;
    };
    const Case cases[] = {{0, false, {ids[7], ids[8], ids[9], ids[10], ids[11]}},
                          {1, false, {ids[0], ids[1], ids[2], ids[3], ids[4]}},
                          {0, true, {ids[0], ids[1], ids[2]}}};
    for (const Case &cs : cases) {
        host.edit = [&](ModelGeneratorOptions &o) {
            o.m_bMemos = false;
            o.m_nSegmentOrder = cs.order;
            o.m_bActivatedTextsOnly = cs.activatedTexts;
        };
        Start(MODEL_KIND_ONE_CODE);
        const int seed = Drop(TOPIC_CODEWORDS, c);
        EXPECT_EQ(CountNodes(TOPIC_CODINGS), cs.expected.size());
        for (int id : cs.expected) {
            const MapNode *node = NodeOf(TOPIC_CODINGS, id);
            ASSERT_TRUE(node) << id;
            EXPECT_TRUE(LinkBetween(node->m_nId, seed));
        }
    }
    // A coding without a comment is labelled with the name of its text.
    EXPECT_EQ(NodeOf(TOPIC_CODINGS, ids[0])->m_strText, Store().GetRowText(TOPIC_TEXTS, on, true));
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = false;
        o.m_nSegmentOrder = 0;
        o.m_bActivatedTextsOnly = false;
    };
    // The previous case showed just the first three codings, so another run is needed to get the
    // commented one, whose comment becomes the label.
    Start(MODEL_KIND_ONE_CODE);
    Drop(TOPIC_CODEWORDS, c);
    EXPECT_EQ(NodeOf(TOPIC_CODINGS, ids[11])->m_strText, "note");
}

TEST_F(GeneratorTest, OneCodeRingGrowsForManySegments)
{
    const int t = AddText(QStringLiteral("T"));
    const int c = AddCode(0, QStringLiteral("C"));
    for (int i = 0; i < 30; ++i)
        AddCoding(t, c, i, i + 1);
    // Set before Start, because the title and the prompt are placed by the size of the view.
    owner.client = QSize(800, 2 * 185); // the view centre lies 100 below the short title line
    for (int count : {8, 30}) {
        host.edit = [count](ModelGeneratorOptions &o) {
            o.m_bMemos = false;
            o.m_nSegmentLimit = count;
        };
        Start(MODEL_KIND_ONE_CODE);
        ASSERT_NEAR(canvas.GetViewCentre().y - gen.ShortTitleLine(), 100, 0.01);
        const int seed = Drop(TOPIC_CODEWORDS, c);
        // Each segment needs 30 of the ring's length. 8 * 30 / (2 * pi) is 38.2 and fits into the
        // 100 there is; 30 * 30 / (2 * pi) = 143.24 does not, so the ring grows.
        const float r = count == 8 ? 100 : 143.24f;
        const PointF s = Centre(*Node(seed));
        // The view's centre is at 185, and the seed moves down by what the radius gained, 43.24
        // for 30 segments.
        EXPECT_NEAR(s.y, 185 + r - 100, 0.01) << count;
        // The first segment lies at angle 0.
        float nearest = 1e9;
        for (const MapNode &node : canvas.m_nodes)
            if (node.m_nObjectTopic == TOPIC_CODINGS)
                nearest = std::min(nearest, std::abs(Centre(node).x - (s.x + 1.5f * r)) + std::abs(Centre(node).y - s.y));
        EXPECT_LT(nearest, 0.02) << count;
    }
}

TEST_F(GeneratorTest, OneCodeMemosAttachedAndNamingTheCode)
{
    const int c = AddCode(0, QStringLiteral("C")), other = AddCode(0, QStringLiteral("O"));
    // This memo is attached to the code and also names it in its list, so it qualifies in both
    // ways.
    const int both = AddMemo(0, c, QStringLiteral("both"), {c});
    QList<int> naming;
    for (int i = 0; i < 6; ++i)
        naming << AddMemo(0, 0, QStringLiteral("n%1").arg(i), {other, c});
    // Names another code only and must stay out.
    AddMemo(0, 0, QStringLiteral("elsewhere"), {other});
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = true;
        o.m_bSegments = false;
        // The limit counts list entries, not nodes: "both", "both" again and "n0" fill the three
        // places, so there are two nodes.
        o.m_nMemoLimit = 3;
    };
    Start(MODEL_KIND_ONE_CODE);
    const float titleX = gen.TitleCentreX();
    const int seed = Drop(TOPIC_CODEWORDS, c);
    // Listed twice: attached and naming; the one node ends in the later place.
    EXPECT_EQ(CountNodes(TOPIC_MEMOS), 2);
    // The row of three starts 80 left of the title's centre. Its first place stays empty, because
    // placing "both" a second time moved its node to the second place.
    EXPECT_NEAR(NodeOf(TOPIC_MEMOS, both)->m_x, titleX - (3 * 65 - 35) / 2.0f + 65, 0.01);
    EXPECT_NEAR(NodeOf(TOPIC_MEMOS, naming[0])->m_x, titleX - (3 * 65 - 35) / 2.0f + 130, 0.01);
    EXPECT_NEAR(Centre(*Node(seed)).y, canvas.GetViewCentre().y + 70, 0.01);
}

// -- subcodes ---------------------------------------------------------------------

TEST_F(GeneratorTest, SubcodesOfEveryLevelOnOneRing)
{
    const int t = AddText(QStringLiteral("T"));
    const int s = AddCode(0, QStringLiteral("S"));
    const int c1 = AddCode(s, QStringLiteral("c1")), c2 = AddCode(s, QStringLiteral("c2")),
              c3 = AddCode(s, QStringLiteral("c3"));
    // Children of c1 and so two levels below the seed; g1 is the only activated code.
    const int g1 = AddCode(c1, QStringLiteral("g1"), true), g2 = AddCode(c1, QStringLiteral("g2"));
    for (int i = 0; i < 10; ++i)
        AddCoding(t, g2, i, i + 2, i, i == 9 ? QStringLiteral("remark") : QString());
    AddCoding(t, c3);
    host.edit = [](ModelGeneratorOptions &o) { o.m_nSegmentLimit = 3; };
    Start(MODEL_KIND_CODE_SUBCODE);
    const int seed = Drop(TOPIC_CODEWORDS, s);
    // Codes of both levels are linked straight to the seed, not to their own parents.
    for (int code : {c1, c2, c3, g1, g2}) {
        const int node = canvas.FindObjectNode(TOPIC_CODEWORDS, code);
        ASSERT_NE(node, 0) << code;
        EXPECT_TRUE(LinkBetween(node, seed));
    }
    // g2 has the most codings: angle 0; its fan of 3 faces away from the seed.
    const PointF sc = Centre(*Node(seed)), gc = Centre(*NodeOf(TOPIC_CODEWORDS, g2));
    EXPECT_NEAR(gc.y, sc.y, 0.01);
    // Three of g2's ten codings, cut by the limit, and the single one of c3.
    EXPECT_EQ(CountNodes(TOPIC_CODINGS), 4);
    int remarks = 0, named = 0;
    for (const MapNode &node : canvas.m_nodes) {
        if (node.m_nObjectTopic != TOPIC_CODINGS)
            continue;
        // The heaviest coding, with weight 9, carries the remark, so it is in the fan. Here a
        // coding without a comment is labelled with its code's name, which the other two of g2
        // show.
        remarks += node.m_strText == "remark";
        named += node.m_strText == "g2";
        // Codings within the fan's radius of 100, plus a little for rounding, belong to g2. They
        // open to the right because g2 itself lies to the right of the seed.
        if (std::hypot(Centre(node).x - gc.x, Centre(node).y - gc.y) < 100.1f)
            EXPECT_GT(Centre(node).x, gc.x);
    }
    EXPECT_EQ(remarks, 1);
    EXPECT_EQ(named, 2);

    host.edit = [](ModelGeneratorOptions &o) { o.m_bActivatedCodesOnly = true; };
    Start(MODEL_KIND_CODE_SUBCODE);
    Drop(TOPIC_CODEWORDS, s);
    // g1 is found although its parent c1 is not activated, so the walk goes on below codes it does
    // not show.
    EXPECT_EQ(CountNodes(TOPIC_CODEWORDS), 2); // the seed and g1
    EXPECT_TRUE(NodeOf(TOPIC_CODEWORDS, g1));
}

// -- code theory --------------------------------------------------------------------

TEST_F(GeneratorTest, CodeTheoryLevelsAndMemos)
{
    const int c = AddCode(0, QStringLiteral("C"));
    QList<int> kids;
    for (int i = 0; i < 4; ++i)
        kids << AddCode(c, QStringLiteral("k%1").arg(i));
    QList<int> grand;
    // Seven children under one code, more than a fan takes.
    for (int i = 0; i < 7; ++i)
        grand << AddCode(kids[2], QStringLiteral("g%1").arg(i));
    const int attached = AddMemo(0, c, QStringLiteral("attached"));
    const int naming = AddMemo(0, 0, QStringLiteral("naming"), {kids[0], c});
    const int kidMemo = AddMemo(0, kids[1], QStringLiteral("kid"));

    struct Case {
        int depth;
        bool memos;
        int codeNodes;
    };
    // Depth 0 shows the seed alone, depth 1 adds its four children, and depth 2 adds five of the
    // seven grandchildren: 1 + 4 + 5 = 10.
    for (const Case &cs : {Case{0, true, 1}, Case{1, true, 5}, Case{2, true, 10}, Case{1, false, 5}}) {
        host.edit = [&](ModelGeneratorOptions &o) {
            o.m_nDepth = cs.depth;
            o.m_bMemos = cs.memos;
        };
        Start(MODEL_KIND_CODE_THEORY);
        // Needed after the drop, when the kind has ended and the title's id is cleared.
        const float line = gen.LongTitleLine();
        const int seed = Drop(TOPIC_CODEWORDS, c);
        EXPECT_EQ(CountNodes(TOPIC_CODEWORDS), cs.codeNodes) << cs.depth;
        const MapNode *a = NodeOf(TOPIC_MEMOS, attached);
        const MapNode *n = NodeOf(TOPIC_MEMOS, naming);
        // The memo that names the seed is shown in each case, even with m_bMemos off; that option
        // governs the attached ones.
        ASSERT_TRUE(n);
        EXPECT_EQ(a != nullptr, cs.memos);
        // A memo naming the seed and a child is linked to the seed only.
        EXPECT_TRUE(LinkBetween(n->m_nId, seed));
        if (cs.depth >= 1) {
            EXPECT_FALSE(LinkBetween(n->m_nId, canvas.FindObjectNode(TOPIC_CODEWORDS, kids[0])));
            if (cs.memos)
                EXPECT_TRUE(LinkBetween(NodeOf(TOPIC_MEMOS, kidMemo)->m_nId,
                                        canvas.FindObjectNode(TOPIC_CODEWORDS, kids[1])));
        }
        if (cs.depth == 2) {
            int fan = 0;
            for (int g : grand)
                fan += LinkBetween(canvas.FindObjectNode(TOPIC_CODEWORDS, g),
                                   canvas.FindObjectNode(TOPIC_CODEWORDS, kids[2]))
                           ? 1
                           : 0;
            // The fan of grandchildren is cut to 5.
            EXPECT_EQ(fan, 5);
            EXPECT_NEAR(n->m_y, line - 120, 0.01); // in the row under the title
            EXPECT_NEAR(Centre(*Node(seed)).y, canvas.GetViewCentre().y + 70, 0.01);
        } else if (cs.depth == 0) {
            // The outer ellipse of radius r + 100 around the code.
            const PointF s = Centre(*Node(seed));
            const float r = canvas.GetViewCentre().y - 185 + 100; // long title line at 185
            const PointF m = Centre(*n);
            // Dividing by 1.5 undoes the stretch of the ellipse, so the distance can be compared
            // with the plain radius: 300 - 185 + 100 = 215.
            const float dx = (m.x - s.x) / 1.5f, dy = m.y - s.y;
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), r, 0.05);
        }
    }
}

TEST_F(GeneratorTest, CodeTheoryNewestMemosFirstUndatedLast)
{
    const int c = AddCode(0, QStringLiteral("C"));
    QList<int> memos;
    // The dates rise with i, so the last memo is the newest.
    for (int i = 0; i < 6; ++i)
        memos << AddMemo(0, c, QStringLiteral("m%1").arg(i), {}, QDate(2020, 1, 1 + i));
    const int undated = AddMemo(0, c, QStringLiteral("undated"));
    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = true;
        // Seven memos for five places: the oldest dated one and the undated one fall out.
        o.m_nMemoLimit = 5;
        o.m_nMemoOrder = 0;
    };
    Start(MODEL_KIND_CODE_THEORY);
    Drop(TOPIC_CODEWORDS, c);
    EXPECT_EQ(CountNodes(TOPIC_MEMOS), 5);
    EXPECT_FALSE(NodeOf(TOPIC_MEMOS, undated));
    EXPECT_FALSE(NodeOf(TOPIC_MEMOS, memos[0]));
    // The newest lies at angle 0.
    const PointF s = Centre(*NodeOf(TOPIC_CODEWORDS, c));
    EXPECT_NEAR(Centre(*NodeOf(TOPIC_MEMOS, memos[5])).y, s.y, 0.01);

    host.edit = [](ModelGeneratorOptions &o) {
        o.m_bMemos = true;
        o.m_nMemoLimit = 7;
        o.m_nMemoOrder = 0;
    };
    Start(MODEL_KIND_CODE_THEORY);
    Drop(TOPIC_CODEWORDS, c);
    // Seven memos: the undated one takes the last slot.
    const PointF u = Centre(*NodeOf(TOPIC_MEMOS, undated));
    // The last of seven places is six sevenths of a turn, 308.6 degrees, whose cosine is 0.623.
    // With r at 215 the memo lies about 201 right of the seed. s is from the run before, as the
    // seed comes to the same place both times.
    const float a = 6 * 2 * PI / 7;
    const float r = canvas.GetViewCentre().y - 185 + 100;
    EXPECT_NEAR(u.x, s.x + 1.5f * r * std::cos(a), 0.05);
}

// -- co-occurrence ------------------------------------------------------------------

TEST_F(GeneratorTest, CooccurrenceOverlapRules)
{
    // Start and finish of the coding of A and of the coding of B, whether both lie in one text,
    // the least number of overlaps and the highest weight allowed.
    struct Case {
        int as, af, bs, bf;
        bool sameText;
        int least, weightTo;
        bool found;
    };
    // An overlap needs a shared stretch, so 10 to 20 and 20 to 30 do not count, in either order.
    // There is one pair per case, so asking for two finds nothing. B's coding weighs 60, so a
    // highest weight of 55 shuts it out.
    const Case cases[] = {
        {10, 20, 15, 30, true, 1, 100, true},  {10, 20, 15, 30, true, 2, 100, false},
        {10, 20, 15, 30, true, 1, 55, false},  {10, 20, 20, 30, true, 1, 100, false}, // touching
        {20, 30, 10, 20, true, 1, 100, false}, {10, 20, 10, 12, true, 1, 100, true}, // same start
        {10, 20, 15, 30, false, 1, 100, false}, {15, 30, 10, 20, true, 1, 100, true},
        // A least number below 1 (an edited profile) still asks for an overlap.
        {10, 20, 20, 30, true, 0, 100, false},  {10, 20, 15, 30, false, -5, 100, false},
        {10, 20, 15, 30, true, 0, 100, true},
    };
    int round = 0;
    for (const Case &cs : cases) {
        // New texts and codes each round, so the codings of earlier rounds cannot add overlaps.
        const int t1 = AddText(QStringLiteral("t")), t2 = AddText(QStringLiteral("u"));
        const int a = AddCode(0, QStringLiteral("A%1").arg(round)),
                  b = AddCode(0, QStringLiteral("B%1").arg(round));
        ++round;
        AddCoding(t1, a, cs.as, cs.af, 50);
        AddCoding(cs.sameText ? t1 : t2, b, cs.bs, cs.bf, 60);
        CIdArray sweep, pairs;
        // Two ways to the same answer: one sweeps through the codings, the other compares them
        // pair by pair. Their lists must agree in order as well as in content.
        gen.FindCooccurringCodes(a, sweep, cs.least, 0, cs.weightTo);
        gen.FindCooccurringCodesByPairs(a, pairs, cs.least, 0, cs.weightTo);
        EXPECT_EQ(sweep.contains(b), cs.found) << round;
        EXPECT_EQ(sweep, pairs) << round;
    }
}

TEST_F(GeneratorTest, CooccurrenceCountsMatchThePairRuleOnRandomCodings)
{
    // A fixed seed gives the same codings on each run, so a failure can be repeated.
    QRandomGenerator random(39);
    QList<int> texts, codes;
    for (int i = 0; i < 3; ++i)
        texts << AddText(QStringLiteral("t%1").arg(i));
    for (int i = 0; i < 6; ++i)
        codes << AddCode(0, QStringLiteral("c%1").arg(i));
    for (int i = 0; i < 150; ++i) {
        // Starts lie from 0 to 59, lengths from 0 to 11 and weights from 0 to 100, as bounded
        // leaves out its upper end. In such a narrow range overlaps, equal starts and touching
        // codings are frequent.
        const int start = random.bounded(60);
        AddCoding(texts[random.bounded(3)], codes[random.bounded(6)], start,
                  start + random.bounded(12), random.bounded(101));
    }
    for (int least : {1, 3, 6})
        for (int code : codes) {
            CIdArray sweep, pairs;
            // Weights from 20 to 80 make the filter drop part of the codings on both sides.
            gen.FindCooccurringCodes(code, sweep, least, 20, 80);
            gen.FindCooccurringCodesByPairs(code, pairs, least, 20, 80);
            EXPECT_EQ(sweep, pairs) << least << " " << code;
        }
}

TEST_F(GeneratorTest, CooccurrenceSeedsSharedCodesAndChildSeeds)
{
    const int t = AddText(QStringLiteral("T"));
    const int a = AddCode(0, QStringLiteral("A")), b = AddCode(a, QStringLiteral("B")),
              c = AddCode(0, QStringLiteral("C")), shared = AddCode(0, QStringLiteral("S"));
    AddCoding(t, a, 0, 10);
    AddCoding(t, c, 100, 110);
    // 5 to 105 overlaps A's 0 to 10 and C's 100 to 110 once each, while B at 200 to 210 meets
    // nothing and is tied in only as A's child.
    AddCoding(t, shared, 5, 105);
    AddCoding(t, b, 200, 210);

    // Three seeds, 120 degrees apart on a circle of 0.45 r.
    host.answers = {true, true, false};
    host.edit = [](ModelGeneratorOptions &o) { o.m_nDepth = 1; };
    Start(MODEL_KIND_CODE_COOCCURRENCE);
    // Copied before the drops, as the seeds are expected around this point.
    const PointF centre = gen.m_ptCentre;
    const int prompt = gen.m_nPromptNodeId;
    const int na = Drop(TOPIC_CODEWORDS, a), nb = Drop(TOPIC_CODEWORDS, b), nc = Drop(TOPIC_CODEWORDS, c);
    EXPECT_FALSE(Node(prompt)); // removed after the model was built
    const float r = centre.y - 185;
    const int seeds[3] = {na, nb, nc};
    for (int j = 0; j < 3; ++j) {
        const float ang = j * 2 * PI / 3;
        // The seeds stand on a true circle: 0.45 * 115 = 51.75 in both directions, without the
        // ring's 1.5 stretch.
        EXPECT_POINT(Centre(*Node(seeds[j])), centre.x + 0.45f * r * std::cos(ang),
                     centre.y - 0.45f * r * std::sin(ang));
    }
    // The child seed gets no second node; a dark-red link joins it to its parent.
    EXPECT_EQ(CountNodes(TOPIC_CODEWORDS), 4);
    ASSERT_TRUE(LinkBetween(nb, na));
    EXPECT_EQ(LinkBetween(nb, na)->m_crLine, 0xFFC40000u);
    // The code shared by two seeds: one node on the outer ellipse, black links to both.
    const int ns = canvas.FindObjectNode(TOPIC_CODEWORDS, shared);
    ASSERT_TRUE(LinkBetween(ns, na));
    ASSERT_TRUE(LinkBetween(ns, nc));
    EXPECT_EQ(LinkBetween(ns, nc)->m_crLine, 0xFF000000u);
    // The only shared code takes angle 0 of the outer ellipse, whose radius is 115 + 100 = 215, so
    // it lies 322.5 right of the centre.
    EXPECT_POINT(Centre(*Node(ns)), centre.x + 1.5f * (r + 100), centre.y);
}

TEST_F(GeneratorTest, CooccurrenceRingGrowsForTwelveCodes)
{
    const int t = AddText(QStringLiteral("T"));
    const int seed = AddCode(0, QStringLiteral("seed"));
    // Long enough to overlap each of the twelve short codings, which start at 0 to 11.
    AddCoding(t, seed, 0, 100);
    for (int i = 0; i < 12; ++i)
        AddCoding(t, AddCode(0, QStringLiteral("c%1").arg(i)), i, i + 5);
    // The view's centre is then at 285 and the long title line at 185.
    owner.client = QSize(800, 2 * 285); // the prompt lies 100 below the long title line
    host.answers = {false};
    Start(MODEL_KIND_CODE_COOCCURRENCE);
    ASSERT_NEAR(gen.m_ptCentre.y - gen.LongTitleLine(), 100, 0.01);
    const int node = Drop(TOPIC_CODEWORDS, seed);
    const PointF s = Centre(*Node(node));
    // Twelve codes at 150 each need 12 * 150 / (2 * pi) = 286.48, which is 186.48 more than the
    // 100 available, so the seed moves down by that much.
    EXPECT_NEAR(s.y, 285 + 186.48, 0.01);
    // Finds the rightmost code, the one at angle 0, and with it the outer radius of 286.48 + 100.
    float far = 0;
    for (const MapNode &n : canvas.m_nodes)
        if (n.m_nObjectTopic == TOPIC_CODEWORDS && n.m_nId != node)
            far = std::max(far, Centre(n).x - s.x);
    EXPECT_NEAR(far, 1.5f * 386.48f, 0.02);
    EXPECT_EQ(CountNodes(TOPIC_CODEWORDS), 13);
}

TEST_F(GeneratorTest, DeletedSeedsAndMissingRowsGiveFewerNodes)
{
    const int c = AddCode(0, QStringLiteral("C"));
    for (int kind : {1, 3, 4, 6}) {
        Start(kind);
        // With a seed id that no node has, each builder must return without adding to the title
        // and the prompt.
        gen.m_nSeedNodeId = 12345; // gone
        gen.BuildOneCaseModel();
        gen.BuildOneCodeModel();
        gen.BuildCodeTheoryModel();
        gen.BuildSubcodeSegmentsModel();
        EXPECT_EQ(canvas.m_nodes.size(), 2);
    }
    // A seed code that has no row: nodes without text or none at all, no crash.
    host.edit = [](ModelGeneratorOptions &o) { o.m_nDepth = 2; };
    for (int kind : {3, 4, 6}) {
        Start(kind);
        // The node is added by hand so that Generate itself meets a code that cannot be read.
        const int node = AddGeneratedObjectNode(canvas, TOPIC_CODEWORDS, c + 1000, QString(), 0);
        gen.Generate(node);
        EXPECT_EQ(canvas.m_nodes.size(), 2) << kind; // title and seed
    }
}

TEST_F(GeneratorTest, EditedOptionTextsRunWithoutHanging)
{
    const int t = AddText(QStringLiteral("T"));
    const int a = AddCode(0, QStringLiteral("A")), b = AddCode(a, QStringLiteral("B"));
    AddCoding(t, a, 0, 10);
    AddCoding(t, b, 5, 15);
    AddMemo(t, a, QStringLiteral("m"), {a, b});
    // Texts with limits far too large or negative and with weight ranges that leave 0 to 100 or
    // run backwards. The loops of each kind must still end, and with so few rows the models stay
    // small.
    for (const char *text : {"1|2147483647|-5|1|2147483647|7|0|1|0|2147483647|9|0|-1|-50|999",
                             "1|-1|2147483647|1|-3|-1|1|1|1|-7|-1|0|2147483647|100|0"}) {
        for (int kind : {1, 3, 4, 5, 6}) {
            // Set anew for each run, because a run writes its options back under its kind.
            host.stored[kind] = QString::fromLatin1(text);
            host.edit = nullptr;
            host.answers = {false};
            Start(kind);
            // Kind 1 takes a text as its seed, the others a code.
            Drop(kind == 1 ? TOPIC_TEXTS : TOPIC_CODEWORDS, kind == 1 ? t : a);
            EXPECT_FALSE(gen.IsActive()) << kind;
            EXPECT_LE(canvas.m_nodes.size(), 8) << kind;
        }
    }
}

} // namespace
