/*
 * Tests edits of project objects that go through one call, doc->SetObjectInfo: renames, moves to
 * another parent, and changes of order and state. Each test first adds rows through the fixture's
 * helpers, then sends a write request and checks the result, the stored fields and, in several
 * tests, the messages in pane->log. Those messages read "changed topic,id" and are compared as
 * whole lists, so their order and number count too. A log has to be cleared after the rows are
 * made, and many checks come after Reopen so that they read what reached the file.
 */
#include "object_doc_fixture.h"

#include "data/pane_records.h"

namespace
{

// Turns an edit into one call for the tests. Rename and Move both start from Write, which fixes
// the target and the bits, then fill in the values that belong to their bit.
class ObjectEditsTest : public ObjectDocTest
{
protected:
    // A write request for one object.
    static ObjectInfoRequest Write(int topic, int id, int bits)
    {
        // With read false the request is a write, and bits names the parts to write, so a value
        // set without its bit is not asked for.
        ObjectInfoRequest request;
        request.read = false;
        request.topic = topic;
        request.id = id;
        request.bits = bits;
        return request;
    }

    // Hands back SetObjectInfo's own result, which is false for a refused name and also for a name
    // the object already has.
    bool Rename(int topic, int id, const QString &name)
    {
        ObjectInfoRequest request = Write(topic, id, OIR_NAME);
        request.name = name;
        return doc->SetObjectInfo(request);
    }

    // The parent is a topic and an id together because it need not be of the object's own kind: a
    // text moves to a group, a set link to a set, and a code to another code or to the root.
    bool Move(int topic, int id, int parentTopic, int parentId)
    {
        ObjectInfoRequest request = Write(topic, id, OIR_PARENT);
        request.parentTopic = parentTopic;
        request.parentId = parentId;
        return doc->SetObjectInfo(request);
    }
};

TEST_F(ObjectEditsTest, CodeRenamesFollowTheNameRules)
{
    // Trust and Doubt are siblings at the top level, Hope lies below Trust, and the last code lies
    // below Hope. That gives a name clash between siblings, one across parents and one deeper in
    // the tree. The last name starts with U+0130, whose full Unicode lower case is two characters,
    // i and a combining dot, so only a fold of one letter for one makes it equal to "izmir".
    const int a = AddCode(0, QStringLiteral("Trust"));
    const int b = AddCode(0, QStringLiteral("Doubt"));
    const int child = AddCode(a, QStringLiteral("Hope"));
    AddCode(child, QString::fromUtf8("\u0130zmir"));

    // The field taken means that the new name is accepted, not that it is already in use.
    struct Case {
        bool unique;
        int code;
        const char *name;
        bool taken;
    };
    const Case cases[] = {
        {false, b, "Trust", false},   // a sibling has it
        {false, b, " trust ", false}, // the same, trimmed and caseless
        {false, b, "Hope", true},     // only under another parent
        {true, b, "HOPE", false},     // unique names: anywhere in the system
        {true, b, "izmir", false},    // folded one letter for one, as the name lists are
        {false, a, "trust", true},    // a code may change its own case
        {true, a, "TRUST", true},     {false, b, "   ", false}, // a code keeps a name
    };
    for (const Case &c : cases) {
        // The cases share one document, so the option is set anew for each of them.
        doc->m_options.m_bUniqueCodeNames = c.unique;
        const QString before = Text(TOPIC_CODEWORDS, c.code, CODE_FIELD_NAME);
        EXPECT_EQ(Rename(TOPIC_CODEWORDS, c.code, QString::fromUtf8(c.name)), c.taken) << c.name;
        // An accepted name is stored as typed, with its own case, and a refused one leaves the old
        // name as it was.
        EXPECT_EQ(Text(TOPIC_CODEWORDS, c.code, CODE_FIELD_NAME),
                  c.taken ? QString::fromUtf8(c.name) : before)
            << c.name;
        // Puts the old name back so that the next case starts from the same tree. Without it, b
        // would still be called "Hope" when its next case runs.
        if (c.taken)
            Rename(TOPIC_CODEWORDS, c.code, before);
    }
    (void)child;
}

TEST_F(ObjectEditsTest, RenamedCodeReportsItselfAndItsCodings)
{
    const int code = AddCode(0, QStringLiteral("Trust"));
    const int text = AddText(0, QStringLiteral("T"));
    const int coding = AddCoding(text, code);
    pane->log.clear();
    ASSERT_TRUE(Rename(TOPIC_CODEWORDS, code, QStringLiteral("Faith")));
    // The code comes first and then the coding that uses it. Topic 8 is the codes and topic 10 the
    // codings.
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("changed 8,%1").arg(code),
                                      QStringLiteral("changed 10,%1").arg(coding)}));
    // Nothing changed: nothing written, nothing told.
    pane->log.clear();
    // Writing the name the code already has gives false, the same result as a refusal.
    EXPECT_FALSE(Rename(TOPIC_CODEWORDS, code, QStringLiteral("Faith")));
    EXPECT_TRUE(pane->log.isEmpty());
    Reopen();
    EXPECT_EQ(Text(TOPIC_CODEWORDS, code, CODE_FIELD_NAME), QStringLiteral("Faith"));
}

TEST_F(ObjectEditsTest, MovedCodeTakesAFreeNameUnderItsNewParent)
{
    const int parent = AddCode(0, QStringLiteral("Parent"));
    AddCode(parent, QStringLiteral("Trust"));
    const int first = AddCode(0, QStringLiteral("Trust"));
    // AddCode does not apply the rename rules, so "Trust" and "trust" can stand side by side here,
    // though a rename would refuse the second.
    const int second = AddCode(0, QStringLiteral("trust"));
    const int other = AddCode(0, QStringLiteral("Other"));

    // The order of the moves decides the numbers. The first code meets "Trust" and becomes "Trust
    // (1)". The second meets both, and as case does not count, "trust (1)" is in use as well, so
    // it becomes "trust (2)". "Other" meets no equal name and stays as it is.
    ASSERT_TRUE(Move(TOPIC_CODEWORDS, first, TOPIC_CODEWORDS, parent));
    ASSERT_TRUE(Move(TOPIC_CODEWORDS, second, TOPIC_CODEWORDS, parent));
    ASSERT_TRUE(Move(TOPIC_CODEWORDS, other, TOPIC_CODEWORDS, parent));
    Reopen();
    EXPECT_EQ(Text(TOPIC_CODEWORDS, first, CODE_FIELD_NAME), QStringLiteral("Trust (1)"));
    EXPECT_EQ(Text(TOPIC_CODEWORDS, second, CODE_FIELD_NAME), QStringLiteral("trust (2)"));
    EXPECT_EQ(Text(TOPIC_CODEWORDS, other, CODE_FIELD_NAME), QStringLiteral("Other"));
    EXPECT_EQ(Int(TOPIC_CODEWORDS, first, CODE_FIELD_PARENT), parent);

    // Back to the top level through the code-system root.
    ASSERT_TRUE(Move(TOPIC_CODEWORDS, other, TOPIC_CODE_ROOT, 0));
    // The root is no code, so a code at the top level stores 0 as its parent.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, other, CODE_FIELD_PARENT), 0);
}

TEST_F(ObjectEditsTest, CodeCannotMoveIntoItsOwnSubtree)
{
    const int a = AddCode(0, QStringLiteral("A"));
    const int b = AddCode(a, QStringLiteral("B"));
    const int c = AddCode(b, QStringLiteral("C"));
    // Three parents are refused: the code itself, a code two levels below it, and an id that no
    // code has. The first two would close a ring in the tree.
    EXPECT_FALSE(Move(TOPIC_CODEWORDS, a, TOPIC_CODEWORDS, a));
    EXPECT_FALSE(Move(TOPIC_CODEWORDS, a, TOPIC_CODEWORDS, c));
    EXPECT_FALSE(Move(TOPIC_CODEWORDS, a, TOPIC_CODEWORDS, 999));
    EXPECT_EQ(Int(TOPIC_CODEWORDS, a, CODE_FIELD_PARENT), 0);
    // The tree is still a tree: its walks end.
    QStringList paths;
    doc->CollectCodePaths(a, QString(), paths);
    EXPECT_EQ(paths, QStringList(
                         {QStringLiteral("A"), QStringLiteral("A\\B"), QStringLiteral("A\\B\\C")}));
    // Moving up the same branch is allowed, since A does not lie below C.
    EXPECT_TRUE(Move(TOPIC_CODEWORDS, c, TOPIC_CODEWORDS, a));
}

TEST_F(ObjectEditsTest, StateAndOrderEditsSurviveReopening)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    const int codeset = AddRow(TOPIC_WORDSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("CS")}});
    const int text = AddText(group, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int link =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});

    struct Case {
        // A 0 for stateField or nameField marks a topic without that field, and the checks after
        // the reopen skip it.
        int topic, id, indexField, stateField, nameField;
    };
    const Case cases[] = {
        {TOPIC_TEXTGROUPS, group, GROUP_FIELD_INDEX, GROUP_FIELD_STATE, GROUP_FIELD_NAME},
        {TOPIC_TEXTSETS, set, GROUP_FIELD_INDEX, GROUP_FIELD_STATE, GROUP_FIELD_NAME},
        {TOPIC_WORDSETS, codeset, GROUP_FIELD_INDEX, GROUP_FIELD_STATE, GROUP_FIELD_NAME},
        {TOPIC_TEXTS, text, TEXT_FIELD_INDEX, TEXT_FIELD_STATE, TEXT_FIELD_NAME},
        {TOPIC_CODEWORDS, code, CODE_FIELD_INDEX, CODE_FIELD_STATE, CODE_FIELD_NAME},
        {TOPIC_TEXTLINKS, link, SETLINK_FIELD_INDEX, 0, 0},
    };
    for (const Case &c : cases) {
        // One request carries all three changes. The link has only an order to check, yet its
        // request must succeed too, so bits for a state and a name do not make the whole write
        // fail.
        ObjectInfoRequest request = Write(c.topic, c.id, OIR_ORDER | OIR_STATE | OIR_NAME);
        request.order = 7;
        request.state = 3;
        request.name = QStringLiteral("Renamed");
        EXPECT_TRUE(doc->SetObjectInfo(request)) << c.topic;
        // SetObjectInfo marks the request itself as answered, apart from the result it returns.
        EXPECT_TRUE(request.answered);
    }
    Reopen();
    for (const Case &c : cases) {
        EXPECT_EQ(Int(c.topic, c.id, c.indexField), 7) << c.topic;
        if (c.stateField)
            EXPECT_EQ(Int(c.topic, c.id, c.stateField), 3) << c.topic;
        if (c.nameField)
            EXPECT_EQ(Text(c.topic, c.id, c.nameField), QStringLiteral("Renamed")) << c.topic;
    }
    // No text has this id, so the write returns false.
    ObjectInfoRequest missing = Write(TOPIC_TEXTS, 999, OIR_NAME);
    EXPECT_FALSE(doc->SetObjectInfo(missing));
    ObjectInfoRequest memo = Write(TOPIC_MEMOS, 1, OIR_NAME);
    EXPECT_FALSE(doc->SetObjectInfo(memo));
}

TEST_F(ObjectEditsTest, RenamedGroupReportsTheSetLinksOfItsTexts)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    const int link =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
    pane->log.clear();
    ASSERT_TRUE(Rename(TOPIC_TEXTGROUPS, group, QStringLiteral("Interviews")));
    // The message goes from the group to its text and on to the link that has this text as its
    // member. The link is the only entry: the renamed group itself is not reported to this pane.
    EXPECT_EQ(pane->log, QStringList(QStringLiteral("changed 6,%1").arg(link)));
}

TEST_F(ObjectEditsTest, MovedTextTakesItsCodingsAndMemosAlong)
{
    const int from = AddGroup(QStringLiteral("From"));
    const int to = AddGroup(QStringLiteral("To"));
    const int text = AddText(from, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int coding = AddCoding(text, code);
    const int memo = doc->NewTextMemo(text, 3, 1);
    pane->log.clear();

    ASSERT_TRUE(Move(TOPIC_TEXTS, text, TOPIC_TEXTGROUPS, to));
    // The text comes first, then the new group before the old one, then the coding. The memo is
    // not reported, although its stored group changes as well.
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("changed 5,%1").arg(text),
                                      QStringLiteral("changed 2,%1").arg(to),
                                      QStringLiteral("changed 2,%1").arg(from),
                                      QStringLiteral("changed 10,%1").arg(coding)}));
    // The old group can go without taking anything of the text with it.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTGROUPS, from));
    Reopen();
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_GROUP), to);
    // Codings and memos store the group of their text themselves. The move has to rewrite these
    // copies, or they would still name the group that was just deleted.
    EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::GROUP), to);
    EXPECT_EQ(Int(TOPIC_MEMOS, memo, MEMO_FIELD_GROUP), to);
}

TEST_F(ObjectEditsTest, MovedSetMembersReportBothSets)
{
    const int text = AddText(0, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("C"));
    const int s1 = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S1")}});
    const int s2 = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S2")}});
    const int c1 = AddRow(TOPIC_WORDSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("C1")}});
    const int c2 = AddRow(TOPIC_WORDSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("C2")}});
    const int textLink =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, s1}, {SETLINK_FIELD_MEMBER, text}});
    const int codeLink =
        AddRow(TOPIC_WORDLINKS, {{SETLINK_FIELD_SET, c1}, {SETLINK_FIELD_MEMBER, code}});
    pane->log.clear();
    // What moves is the link, not its member: the request names the link's id and the new set
    // becomes its parent.
    ASSERT_TRUE(Move(TOPIC_TEXTLINKS, textLink, TOPIC_TEXTSETS, s2));
    ASSERT_TRUE(Move(TOPIC_WORDLINKS, codeLink, TOPIC_WORDSETS, c2));
    // Both sets, and the member that moved (a move is a change to this pane).
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("changed 4,%1").arg(s2),
                                      QStringLiteral("changed 4,%1").arg(s1),
                                      QStringLiteral("changed 5,%1").arg(text),
                                      QStringLiteral("changed 24,%1").arg(c2),
                                      QStringLiteral("changed 24,%1").arg(c1),
                                      QStringLiteral("changed 8,%1").arg(code)}));
    Reopen();
    EXPECT_EQ(Int(TOPIC_TEXTLINKS, textLink, SETLINK_FIELD_SET), s2);
    EXPECT_EQ(Int(TOPIC_WORDLINKS, codeLink, SETLINK_FIELD_SET), c2);
    // The code is looked up from the link's id, and a link that does not exist gives 0.
    EXPECT_EQ(doc->GetCodesetLinkCode(codeLink), code);
    EXPECT_EQ(doc->GetCodesetLinkCode(999), 0);
}

TEST_F(ObjectEditsTest, DictionaryCategoriesKeepDistinctNamesAndATree)
{
    CTopic *topic = Store().GetTopic(TOPIC_DICT_CATEGORIES);
    ASSERT_NE(topic, nullptr);
    // The test defines this topic's fields itself, before the AddRow calls below that fill them.
    topic->AddField(FieldDef(0, QStringLiteral("ID"), QString(), FIELD_TYPE_INT, 0x9, 0));
    topic->AddField(FieldDef(1, QStringLiteral("Type"), QString(), FIELD_TYPE_INT, 0x21, 0));
    topic->AddField(FieldDef(2, QStringLiteral("Name"), QString(), FIELD_TYPE_TEXT, 0x41, 0));
    topic->AddField(FieldDef(3, QStringLiteral("Count"), QString(), FIELD_TYPE_INT, 0x1, 0));
    // The last argument names the topic itself, because the parent of a category is another
    // category.
    topic->AddField(FieldDef(4, QStringLiteral("Parent"), QString(), FIELD_TYPE_INT, 0x1,
                             TOPIC_DICT_CATEGORIES));
    topic->AddField(FieldDef(5, QStringLiteral("State"), QString(), FIELD_TYPE_INT, 0x9, 0));
    // Builds the chain Food, Fruit, Apple, each below the one before.
    const int food =
        AddRow(TOPIC_DICT_CATEGORIES, {}, {{CATEGORY_FIELD_NAME, QStringLiteral("Food")}});
    const int fruit = AddRow(TOPIC_DICT_CATEGORIES, {{CATEGORY_FIELD_PARENT, food}},
                             {{CATEGORY_FIELD_NAME, QStringLiteral("Fruit")}});
    const int apple = AddRow(TOPIC_DICT_CATEGORIES, {{CATEGORY_FIELD_PARENT, fruit}},
                             {{CATEGORY_FIELD_NAME, QStringLiteral("Apple")}});
    pane->log.clear();
    // The search ignores case but needs the whole name, and 0 means that nothing was found.
    EXPECT_EQ(doc->FindCategoryByName(QStringLiteral("fRUIT")), fruit);
    EXPECT_EQ(doc->FindCategoryByName(QStringLiteral("Fruits")), 0);

    // Food is two levels above Apple and no sibling of it, yet its name is refused: category names
    // are distinct across levels, without regard to case. A category may still change the case of
    // its own name, as the next line shows.
    EXPECT_FALSE(Rename(TOPIC_DICT_CATEGORIES, apple, QStringLiteral("FOOD")));
    EXPECT_TRUE(Rename(TOPIC_DICT_CATEGORIES, apple, QStringLiteral("apple")));
    EXPECT_EQ(Text(TOPIC_DICT_CATEGORIES, apple, CATEGORY_FIELD_NAME), QStringLiteral("apple"));
    // A category cannot hang below itself.
    EXPECT_FALSE(Move(TOPIC_DICT_CATEGORIES, food, TOPIC_DICT_CATEGORIES, apple));
    EXPECT_FALSE(Move(TOPIC_DICT_CATEGORIES, food, TOPIC_DICT_CATEGORIES, food));
    EXPECT_TRUE(Move(TOPIC_DICT_CATEGORIES, apple, TOPIC_DICT_CATEGORIES, food));
    EXPECT_EQ(Int(TOPIC_DICT_CATEGORIES, apple, CATEGORY_FIELD_PARENT), food);
    // Of the five edits only the rename to "apple" and the last move succeeded, and each gives one
    // message. Refused edits leave none, and the parents are not reported.
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("changed 18,%1").arg(apple),
                                      QStringLiteral("changed 18,%1").arg(apple)}));
}

} // namespace
