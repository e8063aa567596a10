/*
 * Creates groups, texts, codes, sets and memos through the document and checks each creation from
 * two sides: the broadcasts a registered pane received and the rows the store holds. A typical
 * test builds its starting rows with the fixture's helpers, clears the pane's log, calls the
 * document and compares the log line by line. Reopen then loads the project file again, so that
 * later reads prove the values were written and not just kept in memory. The log has to be
 * compared before Reopen, which replaces the pane along with the document.
 */
#include "object_doc_fixture.h"

#include "data/project_settings.h"

namespace
{

using ObjectCreationTest = ObjectDocTest;

// The document returns only success here, so the new key is known from the setup: groups 1 to 4
// exist, the next one is 5, and the default name is the UI string plus that key.
TEST_F(ObjectCreationTest, NewTextGroupIsNamedByKeyShownFirstAndRenamed)
{
    for (int i = 1; i <= 4; ++i)
        AddGroup(QStringLiteral("G%1").arg(i));
    pane->log.clear();

    ASSERT_TRUE(doc->NewTextGroup());

    EXPECT_EQ(Text(TOPIC_TEXTGROUPS, 5, GROUP_FIELD_NAME), QStringLiteral("Text group 5"));
    EXPECT_EQ(Int(TOPIC_TEXTGROUPS, 5, GROUP_FIELD_STATE), 1);
    // The order matters: the pane must have the row before it can start editing its label.
    // Position 0 puts group 5 ahead of the four older ones.
    EXPECT_EQ(pane->log, QStringList({QStringLiteral("insert 2,5 at 0 under 1,0"),
                                      QStringLiteral("rename 2,5")}));
    Reopen();
    EXPECT_EQ(Text(TOPIC_TEXTGROUPS, 5, GROUP_FIELD_NAME), QStringLiteral("Text group 5"));
}

// Empty names make the document build one from a UI string and the new key. Text sets and code
// sets are numbered apart, which is why both come out as "Set 1" below.
TEST_F(ObjectCreationTest, DefaultNamesOfEveryKind)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = doc->NewText(group, QString());
    const int code = doc->NewCode(0, QString(), 0x008000);
    const int sub = doc->NewCode(code, QString(), 0x008000);
    ASSERT_TRUE(doc->NewTextSetFromGroup(group));
    // No code is activated at this point, yet the call still succeeds and leaves a named set.
    ASSERT_TRUE(doc->NewCodesetFromActivated());
    const int memo = doc->NewTextMemo(text, 10, 2);

    Reopen();
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), QStringLiteral("Text %1").arg(text));
    // The author is the user name that the fixture gives the store when it opens the project.
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_AUTHOR), QStringLiteral("Ada"));
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_GROUP), group);
    EXPECT_EQ(Text(TOPIC_CODEWORDS, code, CODE_FIELD_NAME), QStringLiteral("Code %1").arg(code));
    EXPECT_EQ(Int(TOPIC_CODEWORDS, sub, CODE_FIELD_PARENT), code);
    EXPECT_EQ(Text(TOPIC_TEXTSETS, 1, GROUP_FIELD_NAME), QStringLiteral("Set 1"));
    EXPECT_EQ(Text(TOPIC_WORDSETS, 1, GROUP_FIELD_NAME), QStringLiteral("Set 1"));
    EXPECT_EQ(Text(TOPIC_MEMOS, memo, MEMO_FIELD_TITLE), QStringLiteral("Memo %1").arg(memo));
    EXPECT_EQ(Int(TOPIC_MEMOS, memo, MEMO_FIELD_POS), 10);
    EXPECT_EQ(Int(TOPIC_MEMOS, memo, MEMO_FIELD_PARAGRAPH), 2);
    // The caller passes only the text, a position and a paragraph; the memo's group is taken from
    // the text's own row.
    EXPECT_EQ(Int(TOPIC_MEMOS, memo, MEMO_FIELD_GROUP), group);
    // Creating the memo also raises the counter kept in the text row, so two rows have to reach
    // the file.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS), 1);
}

// The whole log is compared, so an extra, missing or reordered broadcast fails the test. The first
// number of a pair is the topic and the second the key; key 0 stands for a topic's root, as in
// "7,0" for a code without a parent.
TEST_F(ObjectCreationTest, PanesAreToldWhereNewObjectsBelong)
{
    const int group = AddGroup(QStringLiteral("G"));
    pane->log.clear();
    const int text = doc->NewText(group, QStringLiteral("Interview"));
    // After each code the parent gets selected: "8,0" for this top-level code, then the key of
    // this code once its subcode has been inserted.
    const int code = doc->NewCode(0, QStringLiteral("Trust"), 3);
    const int sub = doc->NewCode(code, QStringLiteral("Doubt"), 3);
    // A memo alters the row of its text as well, so the insert is followed by a change of that
    // text. The new text above sends no such line for its group.
    const int memo = doc->NewTextMemo(text, 0, 1);
    EXPECT_EQ(pane->log,
              QStringList({QStringLiteral("insert 5,%1 at 0 under 2,%2").arg(text).arg(group),
                           QStringLiteral("insert 8,%1 at 0 under 7,0").arg(code),
                           QStringLiteral("select 8,0"),
                           QStringLiteral("insert 8,%1 at 0 under 8,%2").arg(sub).arg(code),
                           QStringLiteral("select 8,%1").arg(code),
                           QStringLiteral("insert 11,%1 at 0 under 5,%2").arg(memo).arg(text),
                           QStringLiteral("changed 5,%1").arg(text)}));
}

// The colour given to NewCode takes two routes. The row stores 0 for 0x008000 and the other
// colours as they are, while the filter list receives the colour itself in each case.
TEST_F(ObjectCreationTest, NewCodeStoresPaletteIndexAndFeedsTheCodingFilter)
{
    // The filter is a global that outlives the document, so it is emptied here and again at the
    // end to keep tests independent of their order.
    g_colorCodingsFilter.clear();
    const int green = doc->NewCode(0, QStringLiteral("A"), 0x008000);
    const int red = doc->NewCode(0, QStringLiteral("B"), 0x0000A4);
    const int own = doc->NewCode(0, QStringLiteral("C"), 0xFF8000);
    // This repeats the colour of B. The filter must still hold three entries in order of first
    // use, so a colour already listed is not appended again.
    doc->NewCode(0, QStringLiteral("D"), 0x0000A4);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, green, CODE_FIELD_TYPE), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, red, CODE_FIELD_TYPE), 0x0000A4);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, own, CODE_FIELD_TYPE), 0xFF8000);
    EXPECT_EQ(g_colorCodingsFilter, QList<int>({0x008000, 0x0000A4, 0xFF8000}));
    g_colorCodingsFilter.clear();
}

// A name field takes 63 characters, so the 70 given here lose their last 7, whichever of the three
// calls stores them.
TEST_F(ObjectCreationTest, NamesAreCutToTheirField)
{
    const QString longName = QString(70, QLatin1Char('x'));
    const int text = doc->NewText(0, longName);
    const int code = doc->NewCode(0, longName, 0);
    // Blanks are trimmed before the cut. The padded name has 73 characters; cutting first would
    // keep the two leading blanks and leave only 61 of the x's.
    const int imported =
        doc->NewTextNamed(0, QStringLiteral("  ") + longName + QStringLiteral(" "), QByteArray());
    Reopen();
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), QString(63, QLatin1Char('x')));
    EXPECT_EQ(Text(TOPIC_CODEWORDS, code, CODE_FIELD_NAME), QString(63, QLatin1Char('x')));
    EXPECT_EQ(Text(TOPIC_TEXTS, imported, TEXT_FIELD_NAME), QString(63, QLatin1Char('x')));
}

// An import stores the rich text byte for byte, while the size field counts the characters of the
// readable text.
TEST_F(ObjectCreationTest, ImportedTextKeepsItsRichTextAndSize)
{
    const QByteArray rtf("{\\rtf1\\ansi Hello\\par world}");
    const int text = doc->NewTextNamed(0, QString(), rtf);
    ASSERT_NE(text, 0);
    Reopen();
    EXPECT_EQ(Text(TOPIC_TEXTS, text, TEXT_FIELD_NAME), QStringLiteral("Text %1").arg(text));
    // "Hello" gives 5, the paragraph break 1 and "world" 5, so 11. The blank after the par control
    // word only ends that word and does not count.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_SIZE), 11);
    RowCursor row;
    // The last argument is true because the text body is wanted; the fixture's Int and Text pass
    // false, as they read plain fields only.
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, true));
    FieldCell cell;
    ASSERT_TRUE(row.GetField(TEXT_FIELD_TEXT, cell));
    ASSERT_NE(cell.GetBlob(), nullptr);
    EXPECT_EQ(*cell.GetBlob(), rtf);
}

// The copy takes its words from the source but its place from the target. What hangs on the source
// (group, activation, codings, memo) is set up first so that each can be shown not to carry over.
TEST_F(ObjectCreationTest, DuplicatedTextFollowsTheTargetWithoutCodingsOrMemos)
{
    const int g1 = AddGroup(QStringLiteral("One"));
    const int g2 = AddGroup(QStringLiteral("Two"));
    const int source =
        doc->NewTextNamed(g1, QStringLiteral("Interview"), QByteArray("{\\rtf1 Some words}"));
    const int target = AddText(g2, QStringLiteral("Other"));
    const int code = AddCode(0, QStringLiteral("C"));
    AddCoding(source, code);
    bool created = false;
    ASSERT_NE(doc->GetOrCreateTextMemo(source, created, true), 0);
    // Written straight to the row after the memo exists, so the source is in a state the copy must
    // not inherit: it starts with 0.
    SetInt(TOPIC_TEXTS, source, TEXT_FIELD_STATE, 0x4);
    pane->log.clear();

    ASSERT_TRUE(doc->DuplicateText(source, TOPIC_TEXTS, target));
    // DuplicateText returns only success, so the copy is found as the largest key, which works
    // because new rows are numbered above the existing ones.
    const int copy = Store().GetLargestKey(TOPIC_TEXTS);
    // The target's key serves as the position and the target's group as the parent. With source 1,
    // target 2 and copy 3 in group 2, the line reads "insert 5,3 at 2 under 2,2".
    EXPECT_EQ(
        pane->log,
        QStringList(QStringLiteral("insert 5,%1 at %2 under 2,%3").arg(copy).arg(target).arg(g2)));
    // A code is no valid place for a text, and neither is a text that does not exist; both calls
    // are refused.
    EXPECT_FALSE(doc->DuplicateText(source, TOPIC_CODEWORDS, code));
    EXPECT_FALSE(doc->DuplicateText(source, TOPIC_TEXTS, 999));

    Reopen();
    EXPECT_EQ(Text(TOPIC_TEXTS, copy, TEXT_FIELD_NAME), QStringLiteral("Interview (%1)").arg(copy));
    EXPECT_EQ(Int(TOPIC_TEXTS, copy, TEXT_FIELD_GROUP), g2);
    EXPECT_EQ(Int(TOPIC_TEXTS, copy, TEXT_FIELD_STATE), 0);
    // Counters must restart at 0 together with the links they count, otherwise the copy would
    // claim codings that belong to the source.
    EXPECT_EQ(Int(TOPIC_TEXTS, copy, TEXT_FIELD_CODES), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, copy, TEXT_FIELD_MEMOS), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, copy, TEXT_FIELD_MEMO_ID), 0);
    CIdArray codings;
    Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, copy, codings);
    EXPECT_TRUE(codings.isEmpty());
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, copy, row, true));
    FieldCell cell;
    ASSERT_TRUE(row.GetField(TEXT_FIELD_TEXT, cell));
    ASSERT_NE(cell.GetBlob(), nullptr);
    EXPECT_EQ(*cell.GetBlob(), QByteArray("{\\rtf1 Some words}"));
}

// A 63-character name plus a suffix such as " (2)" makes 67 characters. At least 60 of the
// source's characters must survive, so the cut falls at the end and does not shorten the name to
// make room for the suffix.
TEST_F(ObjectCreationTest, CopyNameIsCutToTheField)
{
    const int source = AddText(0, QString(63, QLatin1Char('n')));
    ASSERT_TRUE(doc->DuplicateText(source, TOPIC_TEXTGROUPS, 0));
    const int copy = Store().GetLargestKey(TOPIC_TEXTS);
    EXPECT_EQ(Text(TOPIC_TEXTS, copy, TEXT_FIELD_NAME).size(), 63);
    EXPECT_TRUE(Text(TOPIC_TEXTS, copy, TEXT_FIELD_NAME).startsWith(QString(60, QLatin1Char('n'))));
}

// Bit 0x4 of the state marks an activated object. A set is stored as one row of its own plus one
// link row for each member.
TEST_F(ObjectCreationTest, SetsFromActivatedObjectsAndFromAGroup)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int t1 = AddText(group, QStringLiteral("a"));
    const int t2 = AddText(0, QStringLiteral("b"));
    const int t3 = AddText(group, QStringLiteral("c"));
    // The later text is activated first, and t1 carries another bit besides 0x4. Both must be
    // found, in key order, so the bit is tested on its own and the order of activation plays no
    // part.
    SetInt(TOPIC_TEXTS, t3, TEXT_FIELD_STATE, 0x4);
    SetInt(TOPIC_TEXTS, t1, TEXT_FIELD_STATE, 0x4 | 0x1);
    const int c1 = AddCode(0, QStringLiteral("x"));
    SetInt(TOPIC_CODEWORDS, c1, CODE_FIELD_STATE, 0x4);
    pane->log.clear();

    ASSERT_TRUE(doc->NewTextSetFromActivated());
    // The set is inserted before its links so that they have a parent in the pane. The changes
    // follow: the set, the root of the sets, then the members.
    EXPECT_EQ(pane->log,
              QStringList({QStringLiteral("insert 4,1 at 0 under 3,0"),
                           QStringLiteral("added 6 [1 2] under 4,1"), QStringLiteral("changed 4,1"),
                           QStringLiteral("changed 3,0"),
                           // The members moved into a set (a move is a change to this pane).
                           QStringLiteral("changed 5,%1").arg(t1),
                           QStringLiteral("changed 5,%1").arg(t3)}));
    ASSERT_TRUE(doc->NewTextSetFromGroup(group));
    ASSERT_TRUE(doc->NewCodesetFromActivated());
    Reopen();
    // Follows the link rows of one set to the keys of their members. The owning topic depends on
    // the kind of link, since text sets and code sets are linked through different topics.
    auto members = [this](int linkTopic, int set) {
        CIdArray links;
        Store().GetKeysByLink(
            linkTopic, linkTopic == TOPIC_TEXTLINKS ? TOPIC_TEXTSETS : TOPIC_WORDSETS, set, links);
        QList<int> out;
        for (int link : links)
            out << Int(linkTopic, link, SETLINK_FIELD_MEMBER);
        return out;
    };
    EXPECT_EQ(members(TOPIC_TEXTLINKS, 1), QList<int>({t1, t3}));
    EXPECT_EQ(members(TOPIC_TEXTLINKS, 2), QList<int>({t1, t3}));
    EXPECT_EQ(members(TOPIC_WORDLINKS, 1), QList<int>({c1}));
    EXPECT_EQ(Int(TOPIC_TEXTSETS, 1, GROUP_FIELD_STATE), 1);
    (void)t2;
}

// An empty selection is not an error: the set row is created, no link is written, and the pane
// still gets its "added" line, with an empty list.
TEST_F(ObjectCreationTest, SetWithoutActivatedTextsIsEmptyButAnnounced)
{
    AddText(0, QStringLiteral("a"));
    ASSERT_TRUE(doc->NewTextSetFromActivated());
    EXPECT_EQ(Count(TOPIC_TEXTSETS), 1);
    EXPECT_EQ(Count(TOPIC_TEXTLINKS), 0);
    EXPECT_TRUE(pane->log.contains(QStringLiteral("added 6 [] under 4,1")));
}

TEST_F(ObjectCreationTest, AddTextToSetAllowsRepeatsAndNeedsBothObjects)
{
    const int text = AddText(0, QStringLiteral("a"));
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    // Both calls succeed and each writes its own link, so the same text is in the set twice and
    // the three change broadcasts are sent twice. The failing calls below add neither links nor
    // broadcasts.
    EXPECT_TRUE(doc->AddTextToSet(text, set, -1));
    EXPECT_TRUE(doc->AddTextToSet(text, set, -1));
    EXPECT_FALSE(doc->AddTextToSet(999, set, -1));
    EXPECT_FALSE(doc->AddTextToSet(text, 999, -1));
    EXPECT_EQ(Count(TOPIC_TEXTLINKS), 2);
    // The set, the sets' root and the text, which moved into the set.
    const QString moved = QStringLiteral("changed 5,%1").arg(text);
    EXPECT_EQ(pane->Lines(QStringLiteral("changed")),
              QStringList({QStringLiteral("changed 4,1"), QStringLiteral("changed 3,0"), moved,
                           QStringLiteral("changed 4,1"), QStringLiteral("changed 3,0"), moved}));
}

// Blanks and case are ignored on both sides: the stored names carry padding and the searched ones
// differ in case.
TEST_F(ObjectCreationTest, FindOrCreateTextReusesGroupsByTrimmedCaselessName)
{
    const int group = AddGroup(QStringLiteral(" Interviews "));
    const int existing = AddText(group, QStringLiteral(" Anna "));
    RowCursor row;
    ASSERT_TRUE(
        doc->FindOrCreateText(QStringLiteral("interviews"), QStringLiteral("anna"), row, false));
    EXPECT_EQ(row.GetKey(), existing);
    // Without create, an unknown text in a known group and a known text name in an unknown group
    // both fail, and no group is left behind.
    EXPECT_FALSE(
        doc->FindOrCreateText(QStringLiteral("interviews"), QStringLiteral("Bob"), row, false));
    EXPECT_FALSE(
        doc->FindOrCreateText(QStringLiteral("Other"), QStringLiteral("Anna"), row, false));
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);

    // With create a new text is always made, in the group that matched.
    ASSERT_TRUE(
        doc->FindOrCreateText(QStringLiteral("INTERVIEWS"), QStringLiteral("Anna"), row, true));
    EXPECT_NE(row.GetKey(), existing);
    EXPECT_EQ(row.GetInt(TEXT_FIELD_GROUP), group);
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);

    pane->log.clear();
    ASSERT_TRUE(
        doc->FindOrCreateText(QStringLiteral("Diaries"), QStringLiteral("Day 1"), row, true));
    const int diaries = row.GetInt(TEXT_FIELD_GROUP);
    EXPECT_EQ(Text(TOPIC_TEXTGROUPS, diaries, GROUP_FIELD_NAME), QStringLiteral("Diaries"));
    // The new group has to be announced before its text, since it is the text's parent. "quietly"
    // means that the pane is asked not to select it.
    EXPECT_EQ(pane->log.first(), QStringLiteral("insert 2,%1 at 0 under 1,0 quietly").arg(diaries));
}

// Each object row remembers the key of its memo, so a repeated call returns the same memo and sets
// created to false. The memo's own row points back to its object, and both directions are checked
// after Reopen.
TEST_F(ObjectCreationTest, ObjectMemosAreCreatedOnceAndReanchoredWhenMoved)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    const int code = AddCode(0, QStringLiteral("Trust"));
    // Starts as true so that the lookup below, which finds nothing and may not create, is seen to
    // reset it.
    bool created = true;
    EXPECT_EQ(doc->GetOrCreateGroupMemo(group, created, false), 0);
    EXPECT_FALSE(created);

    const int groupMemo = doc->GetOrCreateGroupMemo(group, created, true);
    EXPECT_TRUE(created);
    EXPECT_EQ(doc->GetOrCreateGroupMemo(group, created, true), groupMemo);
    EXPECT_FALSE(created);
    const int textMemo = doc->GetOrCreateTextMemo(text, created, true);
    // The initial text goes into the memo's body and, with its line break turned into a blank,
    // into the preview. The title comes from the code's name instead.
    const int codeMemo =
        doc->GetOrCreateCodeMemo(code, created, QStringLiteral("First line\nsecond line"), true);
    EXPECT_EQ(doc->GetOrCreateCodeMemo(999, created, QString(), true), 0);

    // A memo that now hangs at a text is taken back by the group.
    SetInt(TOPIC_MEMOS, groupMemo, MEMO_FIELD_GROUP, 0);
    // Moves the memo by hand to position 12 of the text while the group row keeps its key. The
    // next request must undo all three fields: group set, text 0, position -1.
    SetInt(TOPIC_MEMOS, groupMemo, MEMO_FIELD_TEXT, text);
    SetInt(TOPIC_MEMOS, groupMemo, MEMO_FIELD_POS, 12);
    EXPECT_EQ(doc->GetOrCreateGroupMemo(group, created, true), groupMemo);
    EXPECT_FALSE(created);

    Reopen();
    EXPECT_EQ(Int(TOPIC_MEMOS, groupMemo, MEMO_FIELD_GROUP), group);
    EXPECT_EQ(Int(TOPIC_MEMOS, groupMemo, MEMO_FIELD_TEXT), 0);
    EXPECT_EQ(Int(TOPIC_MEMOS, groupMemo, MEMO_FIELD_POS), -1);
    EXPECT_EQ(Int(TOPIC_TEXTGROUPS, group, GROUP_FIELD_MEMO_ID), groupMemo);
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMO_ID), textMemo);
    // Only the text's own memo counts. Moving the group's memo here and back leaves the counter at
    // 1.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS), 1);
    EXPECT_EQ(Text(TOPIC_MEMOS, textMemo, MEMO_FIELD_TITLE), QStringLiteral("T"));
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_MEMO_ID), codeMemo);
    EXPECT_EQ(Text(TOPIC_MEMOS, codeMemo, MEMO_FIELD_TITLE), QStringLiteral("Trust"));
    EXPECT_EQ(Text(TOPIC_MEMOS, codeMemo, MEMO_FIELD_PREVIEW),
              QStringLiteral("First line second line"));
    QByteArray rtf;
    ASSERT_TRUE(doc->GetCodeMemoRtf(code, rtf));
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
}

// A link row stands for its text, so a memo requested through the link belongs to the text and is
// found again from either side.
TEST_F(ObjectCreationTest, MemosThroughASetMemberAndOfASet)
{
    const int text = AddText(0, QStringLiteral("T"));
    const int set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
    const int link =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
    bool created = false;

    const int viaLink = doc->GetOrCreateTextMemoOfLink(link, created, true);
    EXPECT_TRUE(created);
    // Created through the link, the memo gets a numbered title, whereas a direct request by text
    // uses the text's name.
    EXPECT_EQ(Text(TOPIC_MEMOS, viaLink, MEMO_FIELD_TITLE), QStringLiteral("Memo %1").arg(viaLink));
    EXPECT_EQ(doc->GetOrCreateTextMemo(text, created, true), viaLink);
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS), 1);
    pane->log.clear();
    EXPECT_EQ(doc->GetOrCreateTextMemoOfLink(link, created, false), viaLink);
    // Even a pure lookup through the link tells the panes that the text changed.
    EXPECT_EQ(pane->log, QStringList(QStringLiteral("changed 5,%1").arg(text)));
    EXPECT_EQ(doc->GetOrCreateTextMemoOfLink(999, created, true), 0);

    const int setMemo = doc->GetOrCreateSetMemo(set, created, true);
    EXPECT_TRUE(created);
    Reopen();
    EXPECT_EQ(Int(TOPIC_TEXTSETS, set, GROUP_FIELD_MEMO_ID), setMemo);
    EXPECT_EQ(Int(TOPIC_MEMOS, setMemo, MEMO_FIELD_SET), set);
    EXPECT_EQ(Int(TOPIC_MEMOS, setMemo, MEMO_FIELD_POS), -1);
}

// No object row can hold the key of this memo, so it is kept in the document and, as decimal text,
// in the engine's setup values. Both must agree once the memo exists.
TEST_F(ObjectCreationTest, ProjectMemoIsRememberedInTheSetup)
{
    bool created = false;
    EXPECT_EQ(doc->GetOrCreateProjectMemo(created, false), 0);
    const int memo = doc->GetOrCreateProjectMemo(created, true);
    ASSERT_NE(memo, 0);
    EXPECT_TRUE(created);
    EXPECT_EQ(doc->m_nProjectMemoId, memo);
    EXPECT_TRUE(pane->log.contains(QStringLiteral("insert 11,%1 at 0 under 1,0").arg(memo)));
    QString value;
    ASSERT_TRUE(doc->m_pEngine->GetSetupValue(QStringLiteral("ProjectMemo"), value));
    EXPECT_EQ(value, QString::number(memo));
    EXPECT_EQ(doc->GetOrCreateProjectMemo(created, true), memo);
    EXPECT_FALSE(created);
}

// Creation puts a row in memory before the database accepts it, so a refused write has to take the
// row out again.
TEST_F(ObjectCreationTest, RowsTheDatabaseRefusesAreNotLeftInMemory)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    // With the engine closed, writes fail while the rows already loaded stay readable. That is why
    // the counts below can still be checked.
    doc->m_pEngine->Close();
    pane->log.clear();
    bool created = false;

    EXPECT_FALSE(doc->NewTextGroup());
    EXPECT_EQ(doc->NewText(group, QString()), 0);
    EXPECT_EQ(doc->NewCode(0, QString(), 0), 0);
    EXPECT_EQ(doc->NewTextMemo(text, 0, 1), 0);
    EXPECT_EQ(doc->GetOrCreateGroupMemo(group, created, true), 0);
    EXPECT_FALSE(doc->DuplicateText(text, TOPIC_TEXTGROUPS, group));

    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);
    EXPECT_EQ(Count(TOPIC_TEXTS), 1);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 0);
    EXPECT_EQ(Count(TOPIC_MEMOS), 0);
    // The counter of the text must not keep an increase for a memo that was never stored.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS), 0);
    // Panes are told only after a successful write, so six failed calls leave the log empty.
    EXPECT_TRUE(pane->log.isEmpty()) << pane->log.join(QLatin1Char('\n')).toStdString();
}

} // namespace
