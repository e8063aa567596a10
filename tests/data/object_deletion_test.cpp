/*
 * Deletes objects through the document and follows the consequences: dependent rows disappear,
 * counters in surviving rows drop, and references held by the document are cleared. Most tests
 * call Build for a small project with known counts, delete one object and check the pane's log.
 * Reopen then shows whether the file agrees with what was broadcast. Document members such as the
 * open text have to be checked before Reopen, because it creates a new document.
 */
#include "object_doc_fixture.h"

#include "data/pane_records.h"

namespace
{

// Build is called by the tests themselves and not from SetUp, so that a test can also start from
// an empty project.
class ObjectDeletionTest : public ObjectDocTest
{
protected:
    // Group G with text T (three codings of code C, one memo), a set holding
    // T, and C with a subcode S that codes T once.
    void Build()
    {
        group = AddGroup(QStringLiteral("G"));
        text = AddText(group, QStringLiteral("T"));
        other = AddText(group, QStringLiteral("U"));
        code = AddCode(0, QStringLiteral("C"));
        sub = AddCode(code, QStringLiteral("S"));
        // With the two codings after the loop, code C counts 3 and S counts 2, while text T counts
        // 4 and U counts 1. The expectations in the tests derive from these numbers.
        for (int i = 0; i < 3; ++i)
            codings << AddCoding(text, code);
        subCoding = AddCoding(text, sub);
        otherCoding = AddCoding(other, sub);
        // Made through the document, unlike the rows around it, so that the memo counter of T is
        // raised too.
        memo = doc->NewTextMemo(text, 5, 1);
        set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("Set")}});
        link = AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
        // Drops what the memo's creation broadcast, so a test sees only the effects of its own
        // deletion.
        pane->log.clear();
    }

    // Keys of the rows that Build creates; they stay 0 in a test that does not call it.
    int group = 0, text = 0, other = 0, code = 0, sub = 0, memo = 0, set = 0, link = 0;
    int subCoding = 0, otherCoding = 0;
    QList<int> codings;
};

TEST_F(ObjectDeletionTest, DeletingATextRemovesItsDependantsAndFixesTheCounts)
{
    Build();
    // Pretends that the text is open, to show that deleting it resets the document's reference to
    // 0.
    doc->m_nOpenTextId = text;

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));

    const QStringList removed = pane->Lines(QStringLiteral("removed"));
    // Seven removals: three codings of C, one of S, the memo, the set link and the text. The text
    // comes last, after everything that depends on it.
    ASSERT_EQ(removed.size(), 7);
    EXPECT_EQ(removed.last(), QStringLiteral("removed 5,%1").arg(text));
    for (int coding : codings)
        EXPECT_TRUE(removed.contains(QStringLiteral("removed 10,%1").arg(coding)));
    EXPECT_TRUE(removed.contains(QStringLiteral("removed 11,%1").arg(memo)));
    EXPECT_TRUE(removed.contains(QStringLiteral("removed 6,%1").arg(link)));
    // The changed objects follow the removals.
    const int firstChanged = pane->log.indexOf(pane->Lines(QStringLiteral("changed")).value(0));
    // Changes must follow all removals, so that a pane refreshing a code no longer meets rows that
    // are about to go. If nothing changed, the index would be -1 and this would fail.
    EXPECT_GT(firstChanged, pane->log.indexOf(removed.last()));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("changed 8,%1").arg(code)));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("changed 7,0")));
    EXPECT_EQ(doc->m_nOpenTextId, 0);

    Reopen();
    EXPECT_FALSE(Exists(TOPIC_TEXTS, text));
    EXPECT_FALSE(Exists(TOPIC_MEMOS, memo));
    EXPECT_FALSE(Exists(TOPIC_TEXTLINKS, link));
    // The coding of U remains. C drops from 3 to 0 and S from 2 to 1, since only one of its two
    // codings lay in T.
    EXPECT_EQ(Count(TOPIC_CODINGS), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, sub, CODE_FIELD_CODES), 1);
    EXPECT_TRUE(Exists(TOPIC_TEXTSETS, set));
}

// Set entries show the counts of their text or code: those whose counts a
// deletion lowered are told, others are not.
TEST_F(ObjectDeletionTest, SetEntriesOfChangedCountsAreRefreshed)
{
    Build();
    const int codeset = AddRow(TOPIC_WORDSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("CS")}});
    const int codeEntry =
        AddRow(TOPIC_WORDLINKS, {{SETLINK_FIELD_SET, codeset}, {SETLINK_FIELD_MEMBER, code}});
    const int subEntry =
        AddRow(TOPIC_WORDLINKS, {{SETLINK_FIELD_SET, codeset}, {SETLINK_FIELD_MEMBER, sub}});
    const int otherEntry =
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, other}});
    pane->log.clear();

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    // Three codings of C go at once, yet its entry is told exactly once, so the refreshes are
    // gathered per object and not sent per coding.
    EXPECT_EQ(pane->log.count(QStringLiteral("changed 25,%1").arg(codeEntry)), 1);
    EXPECT_EQ(pane->log.count(QStringLiteral("changed 25,%1").arg(subEntry)), 1);
    // U lost nothing when T was deleted, so its entry in the set must stay silent.
    EXPECT_FALSE(pane->log.contains(QStringLiteral("changed 6,%1").arg(otherEntry)));

    // One coding of the other text: its set entry and its code's.
    pane->log.clear();
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, otherCoding));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("changed 6,%1").arg(otherEntry)));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("changed 25,%1").arg(subEntry)));
    EXPECT_FALSE(pane->log.contains(QStringLiteral("changed 25,%1").arg(codeEntry)));
}

// The subcode S goes with its parent, so most references here are planted on S to prove that
// clean-up covers the whole subtree and not just the code named in the call.
TEST_F(ObjectDeletionTest, DeletingACodeTakesItsSubtreeAndTheReferencesToIt)
{
    Build();
    const int codeset = AddRow(TOPIC_WORDSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("CS")}});
    const int member =
        AddRow(TOPIC_WORDLINKS, {{SETLINK_FIELD_SET, codeset}, {SETLINK_FIELD_MEMBER, sub}});
    bool created = false;
    const int codeMemo = doc->GetOrCreateCodeMemo(sub, created, QString(), true);
    // The query lists S twice around an unrelated 99. One entry of S is taken out, the other stays
    // behind 99.
    doc->m_options.m_codeIds = {quint32(sub), 99u, quint32(sub)};
    // Marker slots are set to 0 in place and not closed up, so the slots keep their positions.
    doc->m_markerCodeIds[2] = sub;
    doc->m_markerCodeIds[0] = code;
    doc->m_nContextObjectId = code;

    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, code));

    // The query lost a code, so the retrieval ran again (it starts by
    // withdrawing the previous result).
    EXPECT_EQ(pane->Lines(QStringLiteral("removed 10,0")).size(), 1);
    EXPECT_EQ(doc->m_options.m_codeIds, QList<quint32>({99u, quint32(sub)}));
    EXPECT_EQ(doc->m_markerCodeIds[0], 0);
    EXPECT_EQ(doc->m_markerCodeIds[2], 0);
    EXPECT_EQ(doc->m_nContextObjectId, 0);
    EXPECT_TRUE(pane->log.contains(QStringLiteral("removed 8,%1").arg(sub)));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("removed 25,%1").arg(member)));
    EXPECT_TRUE(pane->log.contains(QStringLiteral("removed 11,%1").arg(codeMemo)));

    Reopen();
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 0);
    EXPECT_EQ(Count(TOPIC_CODINGS), 0);
    EXPECT_EQ(Count(TOPIC_WORDLINKS), 0);
    EXPECT_EQ(Count(TOPIC_MEMOS), 1); // the text's memo stays
    // Every coding used C or S, so T falls from 4 to 0 and U from 1 to 0, although neither text
    // was deleted.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 0);
    EXPECT_EQ(Int(TOPIC_TEXTS, other, TEXT_FIELD_CODES), 0);
    EXPECT_TRUE(Exists(TOPIC_WORDSETS, codeset));
}

TEST_F(ObjectDeletionTest, DeletingAGroupTakesItsTexts)
{
    Build();
    // The open text is a member of the group and not the deleted object itself; it still has to be
    // closed.
    doc->m_nOpenTextId = other;
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTGROUPS, group));
    EXPECT_EQ(doc->m_nOpenTextId, 0);
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 0);
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
    EXPECT_EQ(Count(TOPIC_CODINGS), 0);
    EXPECT_EQ(Count(TOPIC_MEMOS), 0);
    EXPECT_EQ(Count(TOPIC_TEXTLINKS), 0);
    // Both texts lie in G, so all five codings vanish with them. The codes survive with counters
    // of 0.
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, sub, CODE_FIELD_CODES), 0);
}

TEST_F(ObjectDeletionTest, DeletingASetOrAMemoLeavesTheTexts)
{
    Build();
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTSETS, set));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_MEMOS, memo));
    // The second attempt finds no row and reports failure.
    EXPECT_FALSE(doc->DeleteObject(TOPIC_MEMOS, memo));
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTSETS), 0);
    EXPECT_EQ(Count(TOPIC_TEXTLINKS), 0);
    EXPECT_EQ(Count(TOPIC_MEMOS), 0);
    EXPECT_EQ(Count(TOPIC_TEXTS), 2);
    // Deleting the memo takes back the increase that its creation made in the text row.
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_MEMOS), 0);
}

// The setup value is read without a Reopen, as it must change along with the deletion. The entry
// stays in place with "0" for no memo.
TEST_F(ObjectDeletionTest, DeletingTheProjectMemoClearsTheSetupAtOnce)
{
    bool created = false;
    const int memo = doc->GetOrCreateProjectMemo(created, true);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_MEMOS, memo));
    EXPECT_EQ(doc->m_nProjectMemoId, 0);
    QString value;
    ASSERT_TRUE(doc->m_pEngine->GetSetupValue(QStringLiteral("ProjectMemo"), value));
    EXPECT_EQ(value, QStringLiteral("0"));
}

TEST_F(ObjectDeletionTest, MissingObjectsAreNotDeletedAndNothingIsBroadcast)
{
    EXPECT_FALSE(doc->DeleteObject(TOPIC_TEXTS, 42));
    // An unknown topic is refused in the same way as a missing key.
    EXPECT_FALSE(doc->DeleteObject(77, 1));
    EXPECT_TRUE(pane->log.isEmpty());
}

TEST_F(ObjectDeletionTest, RetrievalResultsLowerNoCounter)
{
    Build();
    // A result row of a retrieval names the text but no code; it never
    // raised the text's count.
    const int result =
        AddRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, text}, {CodingField::GROUP, group}});
    const int textCodes = Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES);
    // Three codings of C plus one of S. Deleting the result keeps 4, and deleting a real coding
    // makes it 3 and lowers C from 3 to 2.
    ASSERT_EQ(textCodes, 4);

    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, result));
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), textCodes);
    EXPECT_EQ(Int(TOPIC_TEXTS, other, TEXT_FIELD_CODES), 1);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, codings[0]));
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), textCodes - 1);
    Reopen();
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), textCodes - 1);
    EXPECT_EQ(Int(TOPIC_TEXTS, other, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 2);
}

} // namespace
