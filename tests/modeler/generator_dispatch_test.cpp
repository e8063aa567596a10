/*
 * Checks the generator's life cycle and its layout helpers. The first half follows a kind from
 * Setup, which places title and prompt and reads the stored options, through the drop of a seed
 * and the options dialog to the end of the kind. The second half calls the ring, fan, memo row,
 * segment list and subcode walk on small hand-made models. The fixture's host answers the dialogs
 * and records what was written, so a test sets its answers before it drops a seed.
 */
#include "generator_fixture.h"

#include "data/model_record.h"

namespace
{

TEST(GeneratorOptionsTest, TextForm)
{
    struct Case {
        const char *text;
        QString expected;
    };
    // Fields are read in order and missing ones keep their defaults, while extra ones are dropped.
    // An empty field reads as 0, which is why the empty text turns the first field off. Numbers
    // take leading blanks, a sign and digits up to the first other character, so "  -3abc" is -3,
    // and they stop at the 32-bit limits. A switch becomes 0 or 1: the 5 in front is written back
    // as 1.
    const Case cases[] = {
        {"1|20|10|1|5|0|0|0|0|0|0|1|1|0|100", "1|20|10|1|5|0|0|0|0|0|0|1|1|0|100"},
        {"", "0|20|10|1|5|0|0|0|0|0|0|1|1|0|100"},
        {"0|5", "0|5|10|1|5|0|0|0|0|0|0|1|1|0|100"},
        {"1|20|10|1|5|0|0|0|0|0|0|1|1|0|100|7|8", "1|20|10|1|5|0|0|0|0|0|0|1|1|0|100"},
        {"x|  -3abc|7z|", "0|-3|7|0|5|0|0|0|0|0|0|1|1|0|100"},
        {"5|99999999999999|-99999999999", "1|2147483647|-2147483648|1|5|0|0|0|0|0|0|1|1|0|100"},
        {"1|2|3|0|4|1|1|1|1|2|1|9|3|40|60", "1|2|3|0|4|1|1|1|1|2|1|9|3|40|60"},
    };
    for (const Case &c : cases) {
        ModelGeneratorOptions options;
        options.OptionsFromString(QString::fromLatin1(c.text));
        EXPECT_EQ(options.OptionsToString(), c.expected) << c.text;
    }
    EXPECT_EQ(ModelGeneratorOptions().OptionsToString(), "1|20|10|1|5|0|0|0|0|0|0|1|1|0|100");
}

TEST_F(GeneratorTest, SetupShowsTitleAndPromptAndReadsTheKindsOptions)
{
    // The second field is the memo limit. It is stored under 3, the number of the one-code kind.
    host.stored[3] = QStringLiteral("1|7");
    Start(MODEL_KIND_ONE_CODE);
    EXPECT_EQ(gen.m_nMemoLimit, 7);
    // These point into the canvas's node array, so they must not be used after the second Start
    // below.
    const MapNode *title = Node(gen.m_nTitleNodeId);
    const MapNode *prompt = Node(gen.m_nPromptNodeId);
    ASSERT_TRUE(title && prompt);
    // The fixture supplies only strings 1042 and 1050, so the title and the prompt show the texts
    // used when the interface has none for them.
    EXPECT_EQ(title->m_strText, "One-Code-Model");
    EXPECT_EQ(title->m_fFontSize, 30);
    EXPECT_TRUE(title->m_bTextBox && title->m_bTextBoxShadow);
    EXPECT_FALSE(title->m_bShowSymbol);
    const PointF top = canvas.GetViewTopCentre(), centre = canvas.GetViewCentre();
    EXPECT_NEAR(title->m_x + title->m_w / 2, top.x, 0.01);
    EXPECT_NEAR(title->m_y, top.y + 10, 0.01);
    EXPECT_EQ(prompt->m_strText, QStringLiteral("Fügen Sie bitte hier einen Code ein"));
    EXPECT_EQ(prompt->m_fFontSize, 20);
    EXPECT_EQ(prompt->m_fTextWidthFactor, 30);
    EXPECT_POINT(Centre(*prompt), centre.x, centre.y);

    // Title and prompt are in the interface's language.
    UseUiStrings({{1042, QStringLiteral("Text")},
                  {148022, QStringLiteral("Ein-Code-Modell")},
                  {148027, QStringLiteral("Please drop a code here")}});
    // The strings are looked up when the placeholders are made, so a new Start is needed to see
    // them.
    Start(MODEL_KIND_ONE_CODE);
    EXPECT_EQ(Node(gen.m_nTitleNodeId)->m_strText, "Ein-Code-Modell");
    EXPECT_EQ(Node(gen.m_nPromptNodeId)->m_strText, "Please drop a code here");
    // A new record takes its name from the same string as the title.
    ModelRecord record;
    record.InitNew(QStringLiteral("Ann"), MODEL_KIND_ONE_CODE);
    EXPECT_EQ(record.m_name, "Ein-Code-Modell");

    // Kind 2 shows its title and a prompt of the default text, and takes nothing.
    Start(MODEL_KIND_TWO_CASE);
    EXPECT_EQ(Node(gen.m_nPromptNodeId)->m_strText, "Text");
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_TEXTS, 1));
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_CODEWORDS, 1));
    // Generate does nothing for this kind and, above all, does not end it.
    gen.Generate(5);
    EXPECT_TRUE(gen.IsActive());
}

TEST_F(GeneratorTest, AcceptsDropPerKindAndState)
{
    struct Case {
        int kind, topic;
        bool accepted;
    };
    const Case cases[] = {{1, TOPIC_TEXTS, true},      {1, TOPIC_CODEWORDS, false},
                          {3, TOPIC_CODEWORDS, true},  {3, TOPIC_TEXTS, false},
                          {4, TOPIC_CODEWORDS, true},  {6, TOPIC_CODEWORDS, true},
                          {5, TOPIC_CODEWORDS, true},  {5, TOPIC_MEMOS, false},
                          {2, TOPIC_CODEWORDS, false}, {0, TOPIC_CODEWORDS, false}};
    // Setup runs again and again on the same generator, so each call also has to replace the kind
    // before it.
    for (const Case &c : cases) {
        gen.Setup(c.kind);
        EXPECT_EQ(gen.AcceptsDrop(c.topic, 1), c.accepted) << c.kind << " " << c.topic;
    }
    gen.Setup(3);
    // A seed is a single object, so a drag of two ids is refused even when the topic fits.
    EXPECT_FALSE(gen.AcceptsDrag(TOPIC_CODEWORDS, 1, CIdArray{1, 2}));
    EXPECT_TRUE(gen.AcceptsDrag(TOPIC_CODEWORDS, 1, CIdArray{1}));
    // Once a seed is set, this kind takes no second one.
    gen.m_nSeedNodeId = 9;
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_CODEWORDS, 1));
}

TEST_F(GeneratorTest, CancelKeepsTitleAndSeedEndsTheKindAndWritesTheOptions)
{
    const int code = AddCode(0, QStringLiteral("A"));
    host.stored[3] = QStringLiteral("1|9");
    Start(MODEL_KIND_ONE_CODE);
    // The ids are copied because ending the kind sets the generator's own to 0.
    const int title = gen.m_nTitleNodeId, prompt = gen.m_nPromptNodeId;
    const float titleCentre = Node(title)->m_x + Node(title)->m_w / 2;
    host.dialogOk = false;
    const int seed = Drop(TOPIC_CODEWORDS, code);
    ASSERT_NE(seed, 0);
    EXPECT_EQ(host.dialogKinds, QList<int>{3});
    EXPECT_FALSE(gen.IsActive());
    EXPECT_EQ(gen.m_nTitleNodeId, 0);
    EXPECT_TRUE(Node(title));
    EXPECT_FALSE(Node(prompt));
    // Even after a cancel the seed is moved: under the title's centre, at the height of the view's
    // centre.
    EXPECT_POINT(Centre(*Node(seed)), titleCentre, canvas.GetViewCentre().y);
    // The options are written back in full, so the short text "1|9" returns with the defaults
    // filled in, and this happens although the dialog was cancelled.
    EXPECT_EQ(host.stored[3], "1|9|10|1|5|0|0|0|0|0|0|1|1|0|100");
    EXPECT_EQ(host.writes, 1);
    // The title and the seed; the prompt is gone.
    EXPECT_EQ(canvas.m_nodes.size(), 2);
    // The next drop is a plain drop: the generator does not take it.
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_CODEWORDS, code));
}

TEST_F(GeneratorTest, CooccurrenceCollectsSeedsUntilNo)
{
    const int a = AddCode(0, QStringLiteral("A")), b = AddCode(0, QStringLiteral("B"));
    Start(MODEL_KIND_CODE_COOCCURRENCE);
    const int prompt = gen.m_nPromptNodeId;
    // Yes after the first seed, no after the second. The dialog comes after the no and is
    // cancelled, so no model is built.
    host.answers = {true, false};
    host.dialogOk = false;
    Drop(TOPIC_CODEWORDS, a);
    EXPECT_TRUE(gen.IsActive());
    EXPECT_TRUE(Node(prompt));
    EXPECT_EQ(host.writes, 1); // written after Yes too
    // A code that is already a seed is refused while others are still taken.
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_CODEWORDS, a));
    EXPECT_TRUE(gen.AcceptsDrop(TOPIC_CODEWORDS, b));
    int seedsAtDialog = 0;
    // Counts the seeds at the moment the dialog opens, which shows that both were collected before
    // it.
    host.edit = [&](ModelGeneratorOptions &) { seedsAtDialog = int(gen.m_seedNodeIds.size()); };
    Drop(TOPIC_CODEWORDS, b);
    EXPECT_EQ(seedsAtDialog, 2);
    EXPECT_EQ(host.questions, 2);
    EXPECT_FALSE(gen.IsActive());
    // Cancelled: the prompt stays as a plain free node.
    ASSERT_TRUE(Node(prompt));
    EXPECT_EQ(Node(prompt)->m_nObjectTopic, 0);
}

TEST_F(GeneratorTest, PlainNewModelEndsAPendingKind)
{
    Start(MODEL_KIND_ONE_CASE);
    const int prompt = gen.m_nPromptNodeId;
    gen.Setup(0);
    EXPECT_FALSE(gen.IsActive());
    EXPECT_EQ(gen.m_nPromptNodeId, 0);
    EXPECT_TRUE(Node(prompt)); // the placeholder stays a node of its model
    EXPECT_FALSE(gen.AcceptsDrop(TOPIC_TEXTS, 1));
}

// -- layout rules ---------------------------------------------------------------

TEST_F(GeneratorTest, RingPlacesNodesOnAWideEllipseAndGrowsWhenCrowded)
{
    // The ellipse is 1.5 times as wide as it is high. Angles run counterclockwise on the screen,
    // where y grows downwards, so a quarter turn from (150, 0) lies above the centre at (0, -100).
    const PointF expected[4] = {{150, 0}, {0, -100}, {-150, 0}, {0, 100}};
    for (int i = 0; i < 4; ++i)
        EXPECT_POINT(CModelGenerator::RingPoint(0, 0, 100, i, 4), expected[i].x, expected[i].y);

    canvas.m_nodes = {LaidOutNode(1, 385, 10, 30, 30), LaidOutNode(2, 385, 270, 30, 30)};
    gen.m_nTitleNodeId = 1;
    // The title ends at y 40; the two lines lie 45 and 145 below that.
    EXPECT_NEAR(gen.ShortTitleLine(), 85, 0.01);
    EXPECT_NEAR(gen.LongTitleLine(), 185, 0.01);
    float cy = 285;
    // The room above the centre gives a radius of 285 - 185 = 100, but 8 nodes at 150 each need 8
    // * 150 / (2 * pi) = 190.99. The centre and node 2 move down by the difference, which keeps
    // the ring's top on the line.
    EXPECT_NEAR(gen.RingRadius(cy, 185, 8, 150, 2), 190.99, 0.01);
    EXPECT_NEAR(cy, 285 + 90.99, 0.01);
    EXPECT_NEAR(canvas.m_nodes[1].m_y, 270 + 90.99, 0.01);
    cy = 285;
    // 4 * 150 / (2 * pi) is 95.49, less than the 100 there is, so nothing moves.
    EXPECT_NEAR(gen.RingRadius(cy, 185, 4, 150, 2), 100, 0.01); // room enough
    EXPECT_NEAR(cy, 285, 0.01);
}

TEST_F(GeneratorTest, FansAndMemoRow)
{
    const int c1 = AddCode(0, QStringLiteral("x")), c2 = AddCode(0, QStringLiteral("y")),
              c3 = AddCode(0, QStringLiteral("z"));
    const float a0 = 0.5f;
    // Angles relative to the fan's direction: one node straight ahead, two at 33.75 degrees to
    // either side, three at 45 degrees and in the middle.
    const QList<QList<float>> offsets = {{0}, {-3.14159265f / 16 * 3, 3.14159265f / 16 * 3},
                                         {-3.14159265f / 4, 0, 3.14159265f / 4}};
    for (int n = 1; n <= 3; ++n) {
        canvas.ClearModel();
        canvas.m_nodes = {LaidOutNode(50, 100, 100, 30, 30)};
        // New ids continue from here, so they cannot collide with the node put in by hand.
        canvas.m_nLastNodeId = 50;
        CObjectRefArray fan;
        for (int id : QList<int>{c1, c2, c3}.mid(0, n))
            fan.append(ObjectRef{TOPIC_CODEWORDS, id, 0, 0, 0});
        gen.AddObjectFan(0, 115, 115, a0, QString(), fan);
        for (int i = 0; i < n; ++i) {
            const float a = a0 + offsets[n - 1][i];
            ASSERT_TRUE(Node(fan[i].m_value3));
            // A fan lies on a true circle of radius 100 around its parent, without the ring's 1.5
            // stretch. The new nodes' ids come back in m_value3.
            EXPECT_POINT(Centre(*Node(fan[i].m_value3)), 115 + 100 * std::cos(a), 115 - 100 * std::sin(a));
            EXPECT_TRUE(LinkBetween(fan[i].m_value3, 50));
        }
    }
    // Without a parent the nodes are added (or reused) but neither moved nor linked.
    canvas.ClearModel();
    canvas.m_nodes = {LaidOutNode(7, 500, 500, 30, 30)};
    canvas.m_nodes[0].m_nObjectTopic = TOPIC_CODEWORDS;
    canvas.m_nodes[0].m_nObjectId = c1;
    canvas.m_nLastNodeId = 7;
    CObjectRefArray fan{ObjectRef{TOPIC_CODEWORDS, c1, 0, 0, 0}, ObjectRef{TOPIC_CODEWORDS, c2, 0, 0, 0}};
    gen.AddObjectFan(-1, 0, 0, 0, QString(), fan);
    // The code already had node 7, so that one is reused and just the second code adds a node.
    EXPECT_EQ(fan[0].m_value3, 7);
    EXPECT_EQ(canvas.m_nodes[0].m_x, 500);
    EXPECT_EQ(canvas.m_nodes.size(), 2);
    EXPECT_TRUE(canvas.m_links.isEmpty());

    // Three memos under a title centred at 400 lie at 320, 385 and 450.
    canvas.ClearModel();
    canvas.m_nodes = {LaidOutNode(1, 385, 10, 30, 30)};
    canvas.m_nLastNodeId = 1;
    gen.m_nTitleNodeId = 1;
    CObjectRefArray memos;
    for (int i = 0; i < 3; ++i)
        memos.append(ObjectRef{TOPIC_MEMOS, AddMemo(0, 0, QStringLiteral("m")), 0, 0, 0});
    // The row starts (3 * 65 - 35) / 2 = 80 left of the title's centre.
    gen.PlaceMemoRow(memos, 65);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Node(memos[i].m_value3)->m_x, 320 + 65 * i, 0.01);
        EXPECT_NEAR(Node(memos[i].m_value3)->m_y, 65, 0.01);
        EXPECT_EQ(Node(memos[i].m_value3)->m_fTextWidthFactor, 2);
    }
}

TEST_F(GeneratorTest, SegmentListByWeightLengthAndLimit)
{
    const int t = AddText(QStringLiteral("T")), c = AddCode(0, QStringLiteral("C"));
    CIdArray ids;
    // (i * 3) % 8 takes each value from 0 to 7 once, so the lengths are all different and their
    // order is not that of the weights.
    for (int i = 0; i < 8; ++i)
        ids.append(AddCoding(t, c, 0, (i * 3) % 8 * 10, i * 10));
    gen.m_nSegmentLimit = 5;
    for (int order : {0, 1, 2}) {
        gen.m_nSegmentOrder = order;
        CObjectRefArray list;
        gen.BuildSegmentList(ids, nullptr, list);
        ASSERT_EQ(list.size(), 5);
        if (order == 0)
            EXPECT_EQ(list.first().m_value1, 70);
        if (order == 1)
            EXPECT_EQ(list.first().m_value1, 71); // length finish - start + 1
        // Order 2 is checked for its size alone, since it promises no sorting by m_value1.
        if (order < 2)
            for (int i = 1; i < 5; ++i)
                EXPECT_GE(list[i - 1].m_value1, list[i].m_value1);
    }
}

TEST_F(GeneratorTest, CodeWalksStopAtACycle)
{
    const int a = AddCode(0, QStringLiteral("A"));
    const int b = AddCode(a, QStringLiteral("B"));
    const int c = AddCode(b, QStringLiteral("C"));
    // A damaged tree: A hangs under C.
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_CODEWORDS, a, row, false));
    row.SetInt(CODE_FIELD_PARENT, c);
    ASSERT_TRUE(row.WriteRow(false, false));
    CIdArray all, deep;
    // The walk goes from A to B to C and would return to A; it has to stop there and leave the
    // start out of the list.
    gen.CollectSubcodes(a, all, false);
    EXPECT_EQ(all, (CIdArray{b, c}));
    gen.CollectSubcodesToDepth(a, deep, false, 0, 10);
    EXPECT_EQ(deep, (CIdArray{b, c}));
    deep.clear();
    // With a greatest depth of 1 just the direct child is listed.
    gen.CollectSubcodesToDepth(a, deep, false, 0, 1);
    EXPECT_EQ(deep, CIdArray{b});
}

} // namespace
