/*
 * Checks what activating texts and codes does to the flags, the document's counters, the retrieved
 * segments and the calls a recording pane receives. The tests build small projects with the
 * fixture's helpers, act on doc and compare the outcome with counts worked out by hand. The pane's
 * calls pile up, so they are cleared where a single step is to be judged. The condition tests
 * share OneCondition, ConditionCase and ActivateBy, which run a table of conditions over the same
 * texts.
 */
#include "coding_fixture.h"

#include "data/activation_conditions.h"
#include "data/project_settings.h"

namespace
{

// Leaves m_join at its default, as there is no second condition to combine with. The value is read
// as Latin-1.
CConditionArray OneCondition(int fieldId, int op, const char *value)
{
    CConditionArray list;
    ActivationCondition cond;
    cond.m_fieldId = fieldId;
    cond.m_operator = op;
    cond.m_value = QString::fromLatin1(value);
    list.Add(cond);
    return list;
}

// A condition of one operator and value, and whether each text of a test is
// active after activating by it.
struct ConditionCase {
    int op;
    const char *value;
    // In the order in which the test creates its texts, because the whole list is compared with
    // the result of ActivateBy.
    QList<bool> active;
};

struct ActivationTest : CodingDocTest {
    // Activates the texts by the conditions; whether each of `texts` is active then.
    QList<bool> ActivateBy(const CConditionArray &list, const QList<int> &texts)
    {
        // The return value is not used; the cases are judged by the flags read back afterwards.
        doc->ActivateTextsByVariables(list);
        QList<bool> active;
        for (int t : texts)
            active << Active(TOPIC_TEXTS, t);
        return active;
    }
};

TEST_F(ActivationTest, TextClickTogglesFlagCounterAndRetrieval)
{
    const int set = Set();
    const int t = Text();
    const int link = InSet(set, t);
    const int c = Code();
    Mark(t, c, 0, 10);
    // The code is activated first, so that the click on the text alone decides whether the one
    // segment is retrieved.
    doc->SetActivation(TOPIC_CODEWORDS, c, true, false);

    doc->SetActivation(TOPIC_TEXTS, t, true, false);
    EXPECT_TRUE(Active(TOPIC_TEXTS, t));
    EXPECT_EQ(doc->m_nActivatedTexts, 1);
    EXPECT_TRUE(pane->Saw("changed", TOPIC_TEXTS, t));
    // The text's entry in the set is a row of its own and has to be told about the change too.
    EXPECT_TRUE(pane->Saw("changed", TOPIC_TEXTLINKS, link));
    EXPECT_EQ(doc->m_nRetrievedCodings, 1);
    EXPECT_EQ(pane->retrieved.size(), 1);

    // Already in that state: nothing at all happens.
    pane->calls.clear();
    // False means that no flag changed, so there is neither a message nor a new count.
    EXPECT_FALSE(doc->SetTextActivation(t, true, true));
    EXPECT_TRUE(pane->calls.isEmpty());
    EXPECT_EQ(doc->m_nActivatedTexts, 1);

    doc->SetActivation(TOPIC_TEXTS, t, false, false);
    EXPECT_FALSE(Active(TOPIC_TEXTS, t));
    EXPECT_EQ(doc->m_nActivatedTexts, 0);
    EXPECT_EQ(doc->m_nRetrievedCodings, 0);
    EXPECT_TRUE(pane->retrieved.isEmpty());

    // Activation never reaches the file.
    doc->SetTextActivation(t, true, false);
    Reopen();
    EXPECT_FALSE(Active(TOPIC_TEXTS, t));
    // A text that does not exist is reported as no change.
    EXPECT_FALSE(doc->SetTextActivation(999, true, true));
}

TEST_F(ActivationTest, GroupsSetsAndAllTexts)
{
    const int g = Group();
    const int emptyGroup = Group();
    const int t1 = Text(g), t2 = Text(g), t3 = Text(0);
    const int s1 = Set(), s2 = Set();
    InSet(s1, t1);
    InSet(s2, t1); // in two sets
    InSet(s2, t3);

    // A group without texts has nothing to change, hence false.
    EXPECT_FALSE(doc->ActivateTextGroup(emptyGroup, true));
    EXPECT_TRUE(doc->ActivateTextGroup(g, true));
    EXPECT_EQ(doc->m_nActivatedTexts, 2);
    EXPECT_FALSE(Active(TOPIC_TEXTS, t3));

    // The arguments are notification, texts and codes, in this order: the texts are cleared
    // without a message.
    doc->DeactivateAll(false, true, false);
    doc->SetActivation(TOPIC_TEXTSETS, s2, true, false);
    // s2 holds t1 and t3; t2 is in no set.
    EXPECT_TRUE(Active(TOPIC_TEXTS, t1) && Active(TOPIC_TEXTS, t3) && !Active(TOPIC_TEXTS, t2));

    // A text in two sets is visited twice; the counter still counts it once.
    doc->DeactivateAll(false, true, false);
    EXPECT_TRUE(doc->ActivateAllSetTexts(true));
    // Three set entries lead to two texts, t1 twice and t3 once.
    EXPECT_EQ(doc->m_nActivatedTexts, 2);

    // t1 and t3 go off and t2 comes on, so the counter moves from 2 to 3 - 2 = 1.
    doc->InvertTextActivation();
    EXPECT_TRUE(Active(TOPIC_TEXTS, t2));
    EXPECT_FALSE(Active(TOPIC_TEXTS, t1));
    EXPECT_EQ(doc->m_nActivatedTexts, 1);

    doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
    EXPECT_EQ(doc->m_nActivatedTexts, 3);
    // All three texts are active already, so the call has nothing to change.
    EXPECT_FALSE(doc->ActivateAllTexts(true, false));
}

TEST_F(ActivationTest, CodesWithAndWithoutTheirSubcodes)
{
    const int parent = Code();
    const int child = Code(parent);
    const int grandchild = Code(child);
    const int other = Code();

    // The activation has to reach the grandchild, two levels down, and not only the direct
    // subcode.
    doc->SetActivation(TOPIC_CODEWORDS, parent, true, false);
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, parent) && Active(TOPIC_CODEWORDS, child) &&
                Active(TOPIC_CODEWORDS, grandchild));
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, other));

    // The keep-subcodes flag of a click changes the code alone.
    doc->SetActivation(TOPIC_CODEWORDS, parent, false, true);
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, parent));
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, child));

    // Without the option nothing is passed on.
    doc->m_options.m_bActivateSubcodes = false;
    doc->SetActivation(TOPIC_CODEWORDS, child, false, false);
    // The child was switched off without the keep flag, so only the missing option can have spared
    // the grandchild.
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, grandchild));
    EXPECT_FALSE(doc->SetCodeActivation(12345, true, true, true, false));

    doc->m_options.m_bActivateSubcodes = true;
    doc->SetActivation(TOPIC_CODE_ROOT, 0, true, false);
    CIdArray ids;
    EXPECT_EQ(doc->GetActivatedCodes(ids), 4);
    // The order matters here: each code comes before its subcodes.
    EXPECT_EQ(ids, (CIdArray{parent, child, grandchild, other}));
    // All four codes were active, so inverting leaves none.
    doc->InvertCodeActivation();
    EXPECT_EQ(doc->GetActivatedCodes(ids), 0);
    EXPECT_TRUE(doc->IsCodeOrAncestorActivated(grandchild) == false);
    doc->SetCodeActivation(parent, true, false, false, false);
    // The grandchild's answer has to follow the chain of parents up two levels.
    EXPECT_TRUE(doc->IsCodeOrAncestorActivated(grandchild));
    // Id 0 is no code and has no ancestors to ask.
    EXPECT_FALSE(doc->IsCodeOrAncestorActivated(0));
}

// Deleting activated objects lowers the counters the status bar and the
// commands read, as a fresh run of the retrieval would count them; one run for
// a batch of deletions.
TEST_F(ActivationTest, DeletingActivatedObjectsLowersTheCounters)
{
    const int g = Group();
    const int t1 = Text(g), t2 = Text(g), t3 = Text(0);
    const int parent = Code();
    const int child = Code(parent);
    const int other = Code(), third = Code();
    // Every text gets one segment of each code, so the retrieved count is active texts times
    // active codes: 3 * 4 = 12 at the start.
    for (int t : {t1, t2, t3}) {
        Mark(t, parent, 0, 5);
        Mark(t, child, 10, 15);
        Mark(t, other, 20, 25);
        Mark(t, third, 30, 35);
    }
    doc->ActivateAllTexts(true, false);
    doc->SetActivation(TOPIC_CODE_ROOT, 0, true, false);
    ASSERT_EQ(doc->m_nActivatedCodes, 4);
    ASSERT_EQ(doc->m_nRetrievedCodings, 12);
    // Compares the counters and the pane's own list with the same numbers, so that a counter
    // corrected without a new retrieval shows up. The step names the deletion in a failure
    // message.
    auto expectFresh = [&](int texts, int codes, int segments, const char *step) {
        EXPECT_EQ(doc->m_nActivatedTexts, texts) << step;
        EXPECT_EQ(doc->m_nActivatedCodes, codes) << step;
        EXPECT_EQ(doc->m_nRetrievedCodings, segments) << step;
        EXPECT_EQ(int(pane->retrieved.size()), segments) << step;
    };

    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, parent)); // with its subcode
    // Parent and child are gone: 4 - 2 = 2 codes, and 3 texts * 2 codes = 6 segments.
    expectFresh(3, 2, 6, "code with subcode");
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, t3));
    // One text less: 2 * 2 = 4.
    expectFresh(2, 2, 4, "text");
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTGROUPS, g)); // with t1 and t2
    // The two codes stay active, but without an active text nothing is retrieved.
    expectFresh(0, 2, 0, "group");

    // A batch runs the retrieval once; a deactivated object leaves all alone.
    const int t4 = Text(0), t5 = Text(0);
    // The codes other and third are still active from above, so activating t4 retrieves both of
    // its segments. t5 stays inactive for the last step.
    Mark(t4, other, 0, 5);
    Mark(t4, third, 10, 15);
    doc->SetActivation(TOPIC_TEXTS, t4, true, false);
    expectFresh(1, 2, 2, "before the batch");
    // A retrieval run is recognised by the "removed" call for the codings with id 0. Counting
    // these calls shows how often the retrieval ran.
    auto runs = [&] {
        return std::count(pane->calls.begin(), pane->calls.end(),
                          CRecordingPane::Call{QStringLiteral("removed"), TOPIC_CODINGS, 0});
    };
    const auto before = runs();
    ASSERT_EQ(doc->DeleteObjects(TOPIC_CODEWORDS, {third, other}), 2);
    expectFresh(1, 0, 0, "batch");
    EXPECT_EQ(runs(), before + 1);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, t5));
    // t5 was not activated, so deleting it cannot change the result and must not cost another run.
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(doc->m_nActivatedTexts, 1);
}

TEST_F(ActivationTest, CodeSetsVisitSharedCodesTwice)
{
    const int a = Code(), b = Code(), c = Code();
    const int s1 = Codeset(), s2 = Codeset();
    const int link = InCodeset(s1, a);
    // b is in both sets, a only in the first and c in none.
    InCodeset(s1, b);
    InCodeset(s2, b);
    EXPECT_TRUE(doc->ActivateAllCodesets(true));
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, a) && Active(TOPIC_CODEWORDS, b));
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, c));
    EXPECT_TRUE(pane->Saw("changed", TOPIC_WORDLINKS, link));
    // s2 holds only b, which is active already, so nothing changes.
    EXPECT_FALSE(doc->ActivateCodeset(s2, true));
    // Switching off the entry in the set switches off the code it stands for.
    doc->SetActivation(TOPIC_WORDLINKS, link, false, false);
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, a));
    // Reading a code's flag through its coding: text and code (or slot A).
    const int t = Text();
    Mark(t, c, 0, 5);
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    // Neither the text nor the code is active yet.
    EXPECT_FALSE(doc->IsCodingActivated(codings[0]));
    doc->SetTextActivation(t, true, false);
    doc->m_options.m_nMode = 7;
    // c itself is still inactive. The coding counts as activated because its text is active and
    // this option names its code.
    doc->m_options.m_nWithoutCode = c;
    EXPECT_TRUE(doc->IsCodingActivated(codings[0]));
}

TEST_F(ActivationTest, ByColour)
{
    // One text carries a full colour value, the other a palette number, which has to be turned
    // into its colour before it is compared with the filter.
    const int red = Text(0, 0, 0x0000FF), palette3 = Text(0, 0, 3);
    const int codeRed = Code(0, 0, 0x0000FF);
    // A subcode in another colour than its parent, to show that a match of the parent is not
    // passed on.
    const int sub = Code(codeRed, 0, 0x00FF00);
    g_colorTextFilter = {0x0000A4}; // palette entry 3
    doc->ActivateAllTexts(true, true);
    EXPECT_TRUE(Active(TOPIC_TEXTS, palette3));
    EXPECT_FALSE(Active(TOPIC_TEXTS, red));

    // Each subcode decides by its own colour.
    g_colorCodesFilter = {0x0000FF};
    doc->ActivateAllCodes(true, true);
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, codeRed));
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, sub));

    // An empty filter deactivates everything.
    g_colorTextFilter.clear();
    g_colorCodesFilter.clear();
    // The last argument asks for the filter. Without it the same call would activate every text,
    // as the deletion test does.
    doc->ActivateAllTexts(true, true);
    doc->ActivateAllCodes(true, true);
    EXPECT_EQ(doc->m_nActivatedTexts, 0);
    CIdArray ids;
    EXPECT_EQ(doc->GetActivatedCodes(ids), 0);
}

TEST_F(ActivationTest, ByVariableConditionsLeftToRight)
{
    FieldDef age(0, QStringLiteral("Age"), QStringLiteral("Age"), FIELD_TYPE_INT,
                 FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
    FieldDef role(0, QStringLiteral("Role"), QStringLiteral("Role"), FIELD_TYPE_TEXT,
                  FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
    ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, age));
    ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, role));
    // The rows are picked so that each age and role test splits them differently; texts keeps
    // their order for the expected lists below.
    struct Row {
        int age;
        QString role;
    } rows[] = {{45, "nurse"}, {20, "Teacher"}, {20, "nurse"}, {35, "TEACHER"}};
    QList<int> texts;
    for (const Row &r : rows) {
        const int t = Text();
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, t, row, false));
        ASSERT_TRUE(row.SetFieldText(age.m_id, QString::number(r.age)));
        ASSERT_TRUE(row.SetFieldText(role.m_id, r.role));
        texts.append(t);
    }
    // A join of 0 combines the condition with the result so far by OR, 1 by AND.
    auto cond = [](int field, int join, int op, const QString &value) {
        ActivationCondition c;
        c.m_fieldId = field;
        c.m_join = join;
        c.m_operator = op;
        c.m_value = value;
        return c;
    };
    auto activeSet = [&] {
        QList<int> on;
        for (int t : texts)
            if (Active(TOPIC_TEXTS, t))
                on.append(t);
        return on;
    };

    // Age > 30 OR Role = teacher (any letter case).
    CConditionArray either;
    either.Add(cond(age.m_id, 0, ACTIVATION_OP_GREATER, "30"));
    either.Add(cond(role.m_id, 0, ACTIVATION_OP_EQUAL, "teacher"));
    EXPECT_TRUE(doc->ActivateTextsByVariables(either));
    // 45 and 35 pass by age, the 20-year-old Teacher by role; the nurse of 20 fails both.
    EXPECT_EQ(activeSet(), (QList<int>{texts[0], texts[1], texts[3]}));

    // (Age < 30 AND Role = nurse) OR Age = 45: no precedence.
    CConditionArray chain;
    chain.Add(cond(age.m_id, 0, ACTIVATION_OP_LESS, "30"));
    chain.Add(cond(role.m_id, 1, ACTIVATION_OP_EQUAL, "NURSE"));
    chain.Add(cond(age.m_id, 0, ACTIVATION_OP_EQUAL, "45"));
    doc->ActivateTextsByVariables(chain);
    // The first text fails the AND pair and comes in through 45. The third passes the pair, and
    // the later OR does not take it out again. The second is under 30 but no nurse.
    EXPECT_EQ(activeSet(), (QList<int>{texts[0], texts[2]}));
    EXPECT_EQ(doc->m_nActivatedTexts, 2);

    // A variable the texts lack holds; so does an unknown operator.
    CConditionArray lacking;
    lacking.Add(cond(9999, 0, ACTIVATION_OP_EQUAL, "x"));
    lacking.Add(cond(role.m_id, 1, 17, "x"));
    doc->ActivateTextsByVariables(lacking);
    // Both conditions hold for every text, so even the AND leaves all four active.
    EXPECT_EQ(activeSet(), texts);
    doc->ActivateTextsByVariables(CConditionArray());
    // An empty list sets no limit, so all texts are activated.
    EXPECT_EQ(doc->m_nActivatedTexts, 4);
}

TEST_F(ActivationTest, BooleanConditionsCompareAsBooleans)
{
    FieldDef flag(0, QStringLiteral("Flag"), QStringLiteral("Flag"), FIELD_TYPE_BOOL,
                  FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
    ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, flag));
    const int c = Code();
    QList<int> texts;
    // The 5 is there to show that any value other than 0 counts as true: it must equal "1".
    for (int value : {0, 1, 5}) {
        const int t = Text();
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, t, row, false));
        ASSERT_TRUE(row.SetFieldText(flag.m_id, QString::number(value)));
        Mark(t, c, 0, 5);
        texts.append(t);
    }
    // An empty condition value is compared as false, just like "0".
    const ConditionCase cases[] = {
        {ACTIVATION_OP_EQUAL, "0", {true, false, false}},
        {ACTIVATION_OP_EQUAL, "", {true, false, false}},
        {ACTIVATION_OP_EQUAL, "1", {false, true, true}},
        {ACTIVATION_OP_NOT_EQUAL, "0", {false, true, true}},
    };
    for (const ConditionCase &k : cases) {
        const CConditionArray list = OneCondition(flag.m_id, k.op, k.value);
        EXPECT_EQ(ActivateBy(list, texts), k.active) << k.op << " " << k.value;

        // The cross table counts by the same rule.
        CDWordArray codings, coded;
        doc->BuildCrossTab(list, CIdArray{c}, codings, coded, false);
        // Each text has exactly one segment of the code, so the number of coded texts equals the
        // number of texts that meet the condition, 2 for the value "1".
        EXPECT_EQ(int(coded[0]), int(k.active.count(true))) << k.op << " " << k.value;
    }
}

// A date condition compares days. A stored date that holds no day (a text
// no form read) equals none and is neither before nor after one; so does
// every stored date when the condition's value names no day.
TEST_F(ActivationTest, DateConditionsMatchOnlyRealDates)
{
    FieldDef since(0, QStringLiteral("Since"), QStringLiteral("Since"), FIELD_TYPE_DATE,
                   FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
    ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, since));
    QList<int> texts;
    // The null pointer stands for the text whose date is to be invalid.
    for (const char *value : std::initializer_list<const char *>{"2023-11-13", "2024-01-02", nullptr}) {
        const int t = Text();
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, t, row, false));
        if (value) {
            ASSERT_TRUE(row.SetFieldText(since.m_id, QString::fromLatin1(value)));
        } else {
            FieldCell cell;
            ASSERT_TRUE(row.GetField(since.m_id, cell));
            // The invalid status is put into the cell directly and the row written, instead of
            // going through a date text as the other two do.
            cell.SetDate(OleDateTime{0.0, OLE_DATE_INVALID});
            ASSERT_TRUE(row.WriteRowSilent());
        }
        texts.append(t);
    }
    // The conditions use two ways of writing a date; 13.11.2023 has to match the stored
    // 2023-11-13. The third text meets only the "not equal" case, and a value that names no day is
    // met by none.
    const ConditionCase cases[] = {
        {ACTIVATION_OP_EQUAL, "13.11.2023", {true, false, false}},
        {ACTIVATION_OP_NOT_EQUAL, "13.11.2023", {false, true, true}},
        {ACTIVATION_OP_LESS, "2023-12-01", {true, false, false}},
        {ACTIVATION_OP_GREATER, "2023-12-01", {false, true, false}},
        {ACTIVATION_OP_EQUAL, "sometime", {false, false, false}},
    };
    for (const ConditionCase &k : cases)
        EXPECT_EQ(ActivateBy(OneCondition(since.m_id, k.op, k.value), texts), k.active)
            << k.op << " " << k.value;
}

TEST_F(ActivationTest, DeactivateAllAndActiveCodingCounts)
{
    const int t1 = Text(), t2 = Text();
    const int c = Code();
    Mark(t1, c, 0, 5);
    Mark(t1, c, 10, 15);
    Mark(t2, c, 0, 5);
    doc->SetCountActiveCodings(true);
    // No text is active yet, so none of the three segments counts.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::ACTIVE_CODES), 0);
    doc->SetActivation(TOPIC_TEXTS, t1, true, false);
    // Both segments of t1 count although the code itself is not activated.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::ACTIVE_CODES), 2);
    doc->SetActivation(TOPIC_TEXTS, t2, true, false);
    doc->SetActivation(TOPIC_CODEWORDS, c, true, false);
    // Two segments from t1 and one from t2.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::ACTIVE_CODES), 3);
    EXPECT_EQ(doc->m_nRetrievedCodings, 3);
    EXPECT_EQ(doc->m_nActivatedCodes, 1);

    // Without notification: counters to 0, no retrieval run, no broadcast.
    pane->calls.clear();
    doc->DeactivateAll(false, true, true);
    EXPECT_EQ(doc->m_nActivatedTexts, 0);
    EXPECT_EQ(doc->m_nActivatedCodes, 0);
    EXPECT_EQ(doc->m_nRetrievedCodings, 0);
    EXPECT_TRUE(pane->calls.isEmpty());

    // With notification the panes learn that the segments are gone.
    doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
    doc->SetActivation(TOPIC_CODEWORDS, c, true, false);
    doc->DeactivateAll(true, true, false);
    EXPECT_TRUE(pane->Saw("changed", TOPIC_TEXTS, t1));
    EXPECT_TRUE(pane->Saw("removed", TOPIC_CODINGS, 0));
    // The code stays active, but its count follows the active texts, and there are none left.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, c, CodeField::ACTIVE_CODES), 0);
    EXPECT_TRUE(Active(TOPIC_CODEWORDS, c));

    // Deactivating only the codes keeps the result of a query that needs no
    // activated code on show.
    const int d = Code();
    // 3 to 12 overlaps both segments of c in t1, 0 to 5 and 10 to 15, which accounts for the two
    // results expected below. t2 has no segment of this code.
    Mark(t1, d, 3, 12);
    doc->m_options.m_nMode = 1;
    doc->m_options.m_codeIds = {quint32(c), quint32(d)};
    doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
    // Clears the codes alone. The query names its codes in m_codeIds, so its result has to outlast
    // their flags.
    doc->DeactivateAll(true, false, true);
    EXPECT_EQ(doc->m_nRetrievedCodings, 2);
    EXPECT_EQ(pane->retrieved.size(), 2);
}

TEST_F(ActivationTest, PopulatePanesStartsWithNothingActivated)
{
    const int g = Group();
    const int t = Text(g);
    const int c = Code();
    doc->SetActivation(TOPIC_TEXTS, t, true, false);
    doc->SetActivation(TOPIC_CODEWORDS, c, true, false);
    // Only the calls made while the panes are filled are to be judged.
    pane->calls.clear();
    doc->PopulatePanes(false);
    EXPECT_FALSE(Active(TOPIC_TEXTS, t));
    EXPECT_FALSE(Active(TOPIC_CODEWORDS, c));
    // All three counters have to be 0; the sum checks them in one go.
    EXPECT_EQ(doc->m_nActivatedTexts + doc->m_nActivatedCodes + doc->m_nRetrievedCodings, 0);
    // For these calls the last value is the topic of the parent row, not an object's id.
    EXPECT_TRUE(pane->Saw("added", TOPIC_TEXTGROUPS, TOPIC_TEXT_ROOT));
    EXPECT_TRUE(pane->Saw("added", TOPIC_TEXTS, TOPIC_TEXTGROUPS));
    EXPECT_TRUE(pane->Saw("changed", TOPIC_CODESET_ROOT, 0));
}

} // namespace
