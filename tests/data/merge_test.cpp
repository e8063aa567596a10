// Teamwork files, the merge of a project, code activation files and the
// table exports.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/killed_writer.h"

#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_observer.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "platform/codepage.h"

#include <sqlite3.h>

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <unistd.h>

namespace
{

QByteArray Utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.resize(2 + text.size() * 2);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data() + 2);
    return bytes;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class MergeTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        ObjectDocTest::SetUp();
        UseUiStrings({{57835, QStringLiteral("Group")},
                      {57836, QStringLiteral("Name")},
                      {102401, QStringLiteral("DAMAGED %s (%s)")},
                      {102402, QStringLiteral("OWN FILE %s")},
                      {102403, QStringLiteral("NOT WRITTEN %s: %s")},
                      {102418, QStringLiteral("NOT TEAMWORK %s")},
                      {102419, QStringLiteral("NOT A PROJECT %s")},
                      {101981, QStringLiteral("REFUSED %s")}});
        doc->SetMessageSink(&sink);
        pathB = dir.filePath(QStringLiteral("b.tl3"));
    }
    void TearDown() override
    {
        docB.reset();
        ObjectDocTest::TearDown();
    }

    void OpenB()
    {
        docB.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(docB, pathB));
        docB->SetMessageSink(&sinkB);
    }

    int Memo(CTopicStore &store, int text, int group, int code, int pos, const QString &title)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(TOPIC_MEMOS, row, 0));
        const int id = row.GetKey();
        MemoRow memo;
        memo.ReadFrom(row);
        memo.textId = text;
        memo.groupId = group;
        memo.codeId = code;
        memo.pos = pos;
        memo.title = title;
        memo.text = title.toUtf8();
        memo.WriteTo(row);
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    static int IntOf(CTopicStore &store, int topic, int id, int field)
    {
        RowCursor row;
        return store.ReadRow(topic, id, row, false) ? row.GetInt(field) : -1;
    }

    // Group G with texts T (own memo, a memo at 5, two codings of P\C) and U;
    // text R outside any group; set S with T; a code memo on C.
    void Build()
    {
        group = AddGroup(QStringLiteral("G"));
        text = AddText(group, QStringLiteral("T"));
        // T has words: what is coded or noted in it lies in them.
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray("{\\rtf1\\ansi Words of the text T.}"));
        ASSERT_TRUE(row.WriteRow(true, false));
        AddText(group, QStringLiteral("U"));
        rootText = AddText(0, QStringLiteral("R"));
        parent = AddCode(0, QStringLiteral("P"));
        code = AddCode(parent, QStringLiteral("C"));
        AddCoding(text, code);
        AddCoding(text, code);
        ownMemo = Memo(Store(), text, 0, 0, -1, QStringLiteral("Own"));
        SetInt(TOPIC_TEXTS, text, TEXT_FIELD_MEMO_ID, ownMemo);
        atFive = Memo(Store(), text, group, 0, 5, QStringLiteral("At five"));
        groupMemo = Memo(Store(), 0, group, 0, -1, QStringLiteral("Group memo"));
        SetInt(TOPIC_TEXTGROUPS, group, GROUP_FIELD_MEMO_ID, groupMemo);
        codeMemo = Memo(Store(), 0, 0, code, 0, QStringLiteral("About C"));
        SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_MEMO_ID, codeMemo);
        set = AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
        AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
    }

    // `count` more texts in group G, each with `codings` codings of C.
    void AddCodedTexts(int count, int codings)
    {
        for (int i = 0; i < count; ++i) {
            const int t = AddText(group, QStringLiteral("Text %1").arg(i));
            for (int k = 0; k < codings; ++k)
                AddCoding(t, code);
        }
    }

    // pathB: a copy of the project file with `damage` done to it in SQL.
    void CopyDamaged(const char *damage)
    {
        QFile::remove(pathB);
        ASSERT_TRUE(QFile::copy(path, pathB));
        CDataEngine other;
        ASSERT_TRUE(other.OpenDatabase(pathB));
        ASSERT_TRUE(other.Execute(QString::fromLatin1(damage)));
        other.Close();
    }

    // A merge of pathB refused before its question, with one message that
    // calls the file damaged; that message.
    QString MergeRefusedAsDamaged()
    {
        int asked = 0;
        sink.messages.clear();
        EXPECT_FALSE(doc->MergeProjectFile(pathB, [&] { return ++asked, false; }));
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(sink.messages.size(), 1);
        const QString message = sink.messages.value(0);
        EXPECT_TRUE(message.startsWith(QStringLiteral("DAMAGED ") + pathB)) << qPrintable(message);
        return message;
    }

    RecordingSink sink;
    RecordingSink sinkB;
    std::unique_ptr<CTalDoc> docB;
    QString pathB;
    int group = 0, text = 0, rootText = 0, parent = 0, code = 0, codeMemo = 0, set = 0, atFive = 0;
    int ownMemo = 0, groupMemo = 0;
};

TEST_F(MergeTest, MergingACopyOfItselfDoublesTheDocumentsAndKeepsTheCodeSystem)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    QFile::copy(path, pathB);
    // The trees learn of each new text under its group (0: the root), as
    // when the project is opened.
    struct TextsPane : CPaneObserver {
        std::map<int, std::pair<int, int>> texts; // text -> parent topic, id
        bool ShowsObject(int, int) override { return true; }
        void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override
        {
            for (int id : ids)
                OnObjectInserted(topic, id, -1, parentTopic, parentId, false);
        }
        void Reload() override {}
        bool OnObjectInserted(int topic, int id, int, int parentTopic, int parentId, bool) override
        {
            if (topic == TOPIC_TEXTS)
                texts[id] = {parentTopic, parentId};
            return true;
        }
        void OnObjectRemoved(int, int) override {}
        void OnObjectChanged(int, int) override {}
    } pane;
    doc->m_panes.Register(&pane);
    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }))
        << sink.messages.join(u'\n').toStdString();
    doc->m_panes.Unregister(&pane);
    EXPECT_EQ(pane.texts.size(), 3u);
    for (const auto &[id, parent] : pane.texts) {
        SCOPED_TRACE(id);
        EXPECT_EQ(parent.first, TOPIC_TEXTGROUPS);
        EXPECT_EQ(parent.second, Int(TOPIC_TEXTS, id, TEXT_FIELD_GROUP));
    }
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 2);
    EXPECT_EQ(Count(TOPIC_TEXTS), 6);
    EXPECT_EQ(Count(TOPIC_TEXTSETS), 2);
    EXPECT_EQ(Count(TOPIC_TEXTLINKS), 2);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 2);
    EXPECT_EQ(Count(TOPIC_CODINGS), 4);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 4);
    // Memos: the text's own and positioned memo, the group memo; the code
    // memo stays single (no replace).
    EXPECT_EQ(Count(TOPIC_MEMOS), 4 + 3);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_MEMO_ID), codeMemo);

    // The new T: its own memo is a copy of the old one's, present once; the
    // new group has its memo; codings carry the new text's group.
    CIdArray groups;
    Store().ListKeys(TOPIC_TEXTGROUPS, groups);
    const int newGroup = groups.last();
    CIdArray texts;
    Store().GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, newGroup, texts);
    ASSERT_EQ(texts.size(), 2);
    const int newText = texts.first();
    const int ownCopy = Int(TOPIC_TEXTS, newText, TEXT_FIELD_MEMO_ID);
    ASSERT_GT(ownCopy, 0);
    EXPECT_EQ(Text(TOPIC_MEMOS, ownCopy, MEMO_FIELD_TITLE), QStringLiteral("Own"));
    EXPECT_EQ(Int(TOPIC_MEMOS, ownCopy, MEMO_FIELD_TEXT), newText);
    EXPECT_EQ(Int(TOPIC_TEXTS, newText, TEXT_FIELD_MEMOS), 2);
    // Both memos of the text carry the new text's group, so that memo lists
    // show it, though the source's own memo had none.
    EXPECT_EQ(Int(TOPIC_MEMOS, ownMemo, MEMO_FIELD_GROUP), 0);
    EXPECT_EQ(Int(TOPIC_MEMOS, ownCopy, MEMO_FIELD_GROUP), newGroup);
    CIdArray newTextMemos;
    Store().GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, newText, newTextMemos);
    ASSERT_EQ(newTextMemos.size(), 2);
    const int atFiveCopy = newTextMemos.first() == ownCopy ? newTextMemos.last() : newTextMemos.first();
    EXPECT_EQ(Text(TOPIC_MEMOS, atFiveCopy, MEMO_FIELD_TITLE), QStringLiteral("At five"));
    EXPECT_EQ(Int(TOPIC_MEMOS, atFiveCopy, MEMO_FIELD_GROUP), newGroup);
    EXPECT_EQ(Int(TOPIC_MEMOS, atFive, MEMO_FIELD_GROUP), group);
    const int groupMemo = Int(TOPIC_TEXTGROUPS, newGroup, GROUP_FIELD_MEMO_ID);
    EXPECT_EQ(Text(TOPIC_MEMOS, groupMemo, MEMO_FIELD_TITLE), QStringLiteral("Group memo"));
    CIdArray codings;
    Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, newText, codings);
    ASSERT_EQ(codings.size(), 2);
    EXPECT_EQ(Int(TOPIC_CODINGS, codings[0], CodingField::GROUP), newGroup);
    // R stays outside any group.
    CIdArray rootTexts;
    Store().GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, 0, rootTexts);
    EXPECT_EQ(rootTexts.size(), 2);
    // The set's member is the new T.
    CIdArray sets;
    Store().ListKeys(TOPIC_TEXTSETS, sets);
    CIdArray members;
    Store().GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTSETS, sets.last(), members);
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(Int(TOPIC_TEXTLINKS, members[0], SETLINK_FIELD_MEMBER), newText);

    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), 6);
    EXPECT_EQ(Count(TOPIC_CODINGS), 4);
    EXPECT_EQ(Int(TOPIC_MEMOS, atFiveCopy, MEMO_FIELD_GROUP), newGroup);
    EXPECT_EQ(Int(TOPIC_MEMOS, ownCopy, MEMO_FIELD_GROUP), newGroup);
}

// Once the opening's memo step has given every memo of a text its text's
// group, the text's own memo is one of that group's memos too; the group's
// own memo is still the one that belongs to no text.
TEST_F(MergeTest, TheGroupMemoArrivesAsTheGroupsAndATextMemoStaysTheTexts)
{
    Build();
    doc->MigrateMemoParagraph();
    ASSERT_EQ(Int(TOPIC_MEMOS, ownMemo, MEMO_FIELD_GROUP), group);
    Reopen();
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(QFile::copy(path, pathB));
    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }))
        << sink.messages.join(u'\n').toStdString();
    Reopen();
    CIdArray groups;
    Store().ListKeys(TOPIC_TEXTGROUPS, groups);
    ASSERT_EQ(groups.size(), 2);
    const int newGroup = groups.last();
    CIdArray texts;
    Store().GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, newGroup, texts);
    ASSERT_EQ(texts.size(), 2);
    const int newText = texts.first();
    const int newGroupMemo = Int(TOPIC_TEXTGROUPS, newGroup, GROUP_FIELD_MEMO_ID);
    const int newOwnMemo = Int(TOPIC_TEXTS, newText, TEXT_FIELD_MEMO_ID);
    EXPECT_EQ(Text(TOPIC_MEMOS, newGroupMemo, MEMO_FIELD_TITLE), QStringLiteral("Group memo"));
    EXPECT_EQ(Int(TOPIC_MEMOS, newGroupMemo, MEMO_FIELD_TEXT), 0);
    EXPECT_EQ(Int(TOPIC_MEMOS, newGroupMemo, MEMO_FIELD_GROUP), newGroup);
    EXPECT_EQ(Text(TOPIC_MEMOS, newOwnMemo, MEMO_FIELD_TITLE), QStringLiteral("Own"));
    EXPECT_NE(newOwnMemo, newGroupMemo);

    // Deleting the group's memo leaves the text's.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_MEMOS, newGroupMemo));
    Reopen();
    EXPECT_FALSE(Exists(TOPIC_MEMOS, newGroupMemo));
    EXPECT_EQ(Int(TOPIC_TEXTS, newText, TEXT_FIELD_MEMO_ID), newOwnMemo);
    EXPECT_EQ(Text(TOPIC_MEMOS, newOwnMemo, MEMO_FIELD_TITLE), QStringLiteral("Own"));
    EXPECT_EQ(Int(TOPIC_MEMOS, newOwnMemo, MEMO_FIELD_TEXT), newText);
}

TEST_F(MergeTest, TheReplaceFlagOverwritesCodeMemosAndFilesOfTheWrongKindAreRefused)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    QFile::copy(path, pathB);
    {
        OpenB();
        RowCursor row;
        ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_MEMOS, codeMemo, row, false));
        row.SetText(MEMO_FIELD_TITLE, QStringLiteral("Other view of C"));
        ASSERT_TRUE(row.WriteRow(false, false));
        docB.reset();
    }
    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return true; }));
    EXPECT_EQ(Text(TOPIC_MEMOS, codeMemo, MEMO_FIELD_TITLE), QStringLiteral("Other view of C"));

    // The own file, an exchange or teamwork file: a message, nothing merged.
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
    const int texts = Count(TOPIC_TEXTS);
    sink.messages.clear();
    EXPECT_FALSE(doc->MergeProjectFile(path, [] { return false; }));
    EXPECT_FALSE(doc->MergeProjectFile(teamwork, [] { return false; }));
    EXPECT_FALSE(doc->ImportTeamworkFile(pathB));
    ASSERT_EQ(sink.messages.size(), 3);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("OWN FILE")));
    EXPECT_TRUE(sink.messages[1].startsWith(QStringLiteral("NOT A PROJECT")));
    EXPECT_TRUE(sink.messages[2].startsWith(QStringLiteral("NOT TEAMWORK")));
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);
}

// Another copy of the program: opens the project at args[0], says whether
// it did, and keeps it until the test lets go.
TEST_CHILD_PART(HoldsAProjectUntilLetGo)
{
    CDataEngine other;
    TellParent(other.OpenDatabase(args.value(0)) ? "y" : "n");
    WaitForParent();
    return 0;
}

TEST_F(MergeTest, AProjectAnotherCopyOfTheProgramHoldsIsNeitherCopiedNorMerged)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    QFile::copy(path, pathB);
    UseUiStrings({{57835, QStringLiteral("Group")},
                  {57836, QStringLiteral("Name")},
                  {24022, QStringLiteral("IN USE %s")}});
    // Another copy of the program holds the project open while this one
    // merges, imports or reads it.
    CChildProgram other("HoldsAProjectUntilLetGo", {pathB});
    ASSERT_EQ(other.NextLine(), "y");
    const int texts = Count(TOPIC_TEXTS);
    sink.messages.clear();
    EXPECT_FALSE(doc->MergeProjectFile(pathB, [] { return false; }));
    EXPECT_FALSE(doc->ImportTeamworkFile(pathB));
    EXPECT_FALSE(doc->ImportExchangeFile(pathB, 0, 0));
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(sink.messages, QStringList(3, QStringLiteral("IN USE ") + pathB));
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);
    // Once the other copy has closed it, the merge goes ahead.
    EXPECT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }));
    EXPECT_EQ(Count(TOPIC_TEXTS), 2 * texts);
}

TEST_F(MergeTest, TeamworkFilesCarryTheCodeSystemBothWays)
{
    Build();
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
    OpenB();
    // B has C already with its own memo, and a code of its own.
    const int cB = docB->FindOrCreateCodePath(0, QStringLiteral("p\\c"), true);
    bool created = false;
    const int memoB = docB->GetOrCreateCodeMemo(cB, created, QStringLiteral("mine"), true);
    ASSERT_NE(memoB, 0);
    docB->FindOrCreateCodePath(0, QStringLiteral("Only in B"), true);
    ASSERT_TRUE(docB->ImportTeamworkFile(teamwork)) << sinkB.messages.join(u'\n').toStdString();
    EXPECT_EQ(docB->m_store.GetRowCount(TOPIC_CODEWORDS), 3);
    EXPECT_EQ(IntOf(docB->m_store, TOPIC_CODEWORDS, cB, CODE_FIELD_MEMO_ID), memoB);
    // And back: B's code arrives in a file, A's memo is not overwritten.
    const QString back = dir.filePath(QStringLiteral("back.ttr"));
    ASSERT_TRUE(docB->ExportTeamworkFile(back));
    ASSERT_TRUE(doc->ImportTeamworkFile(back)) << sink.messages.join(u'\n').toStdString();
    EXPECT_NE(doc->FindOrCreateCodePath(0, QStringLiteral("Only in B"), false), 0);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_MEMO_ID), codeMemo);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 3);
}

TEST_F(MergeTest, AMergeTheFileRefusesLeavesProjectAndMemoryAsBefore)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    QFile::copy(path, pathB);
    doc->SetCodeActivation(code, true, true, false, false);
    std::unique_ptr<full_disk::CScope> full;
    EXPECT_FALSE(doc->MergeProjectFile(pathB, [&] {
        full = std::make_unique<full_disk::CScope>();
        return false;
    }));
    full.reset();
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("REFUSED")));
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODINGS), 2);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 2);
    EXPECT_TRUE(doc->IsCodeActivated(code));
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
}

// The codings reach the file several to a statement: one refused as the
// disk fills, first or in the middle of a statement or among the rows
// written singly at the end, ends the merge as any refused write does, with
// nothing of it kept and one message.
TEST_F(MergeTest, ACodingRefusedAmongTheCopiedOnesKeepsNothingOfTheMerge)
{
    Build();
    AddCodedTexts(4, 10);
    Reopen();
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(QFile::copy(path, pathB));
    CIdArray codingsBefore;
    Store().ListKeys(TOPIC_CODINGS, codingsBefore);
    ASSERT_EQ(codingsBefore.size(), 42);
    const int texts = Count(TOPIC_TEXTS), memos = Count(TOPIC_MEMOS);
    const int codes = Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES);
    // Counts the codings added; the one at the count is refused for want of room.
    static int s_left = 0;
    auto refuse = [](sqlite3_context *context, int, sqlite3_value **) {
        if (--s_left == 0)
            sqlite3_result_error_code(context, SQLITE_FULL);
        else
            sqlite3_result_null(context);
    };
    for (const int refused : {1, 5, 20, 40}) {
        SCOPED_TRACE(refused);
        sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
        ASSERT_EQ(sqlite3_create_function(db, "refuse_coding", 0, SQLITE_UTF8, nullptr, refuse,
                                          nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(doc->m_pEngine->Execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.Codings "
                           "BEGIN SELECT refuse_coding(); END")));
        s_left = refused;
        sink.messages.clear();
        EXPECT_FALSE(doc->MergeProjectFile(pathB, [] { return false; }));
        EXPECT_LE(s_left, 0);
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("REFUSED")) &&
                    sink.messages[0].endsWith(QStringLiteral("disk is full")))
            << qPrintable(sink.messages[0]);
        for (int pass = 0; pass < 2; ++pass) {
            CIdArray codings;
            Store().ListKeys(TOPIC_CODINGS, codings);
            EXPECT_EQ(codings, codingsBefore);
            EXPECT_EQ(Count(TOPIC_TEXTS), texts);
            EXPECT_EQ(Count(TOPIC_MEMOS), memos);
            EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), codes);
            Reopen();
            doc->SetMessageSink(&sink);
        }
    }
}


// A disk that fills while the codings are copied (their copies are written
// on a thread of their own, many to a batch): the merge stops there, keeps
// nothing and says so once.
TEST_F(MergeTest, ADiskThatFillsAmidTheCodingsLeavesProjectAndMemoryAsBefore)
{
    Build();
    const int extra = 1200;
    for (int i = 0; i < extra; ++i) {
        RowCursor row;
        ASSERT_TRUE(Store().NewRow(TOPIC_CODINGS, row, 0));
        row.SetInt(CodingField::TEXT_ID, text);
        row.SetInt(CodingField::CODE, code);
        row.SetInt(CodingField::GROUP, group);
        SetRowBlob(row, CodingField::RTF, "{\\rtf1 " + QByteArray::number(i).repeated(60) + "}");
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_CODES, 2 + extra);
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_CODES, 2 + extra);
    Reopen();
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(QFile::copy(path, pathB));
    const int codings = Count(TOPIC_CODINGS);
    // A small page cache, so that the copies reach the disk as they are
    // written rather than at the end.
    ASSERT_TRUE(doc->GetEngine()->GetDatabase()->Execute(QStringLiteral("PRAGMA cache_size=8")));
    EXPECT_FALSE(doc->MergeProjectFile(pathB, [&] {
        full_disk::g_writesUntilFull = 60;
        return false;
    }));
    full_disk::g_writesUntilFull = -1;
    ASSERT_EQ(sink.messages.size(), 1) << qPrintable(sink.messages.join(u'\n'));
    // The reason is the full disk the first refused copy met, not a later
    // write's.
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("REFUSED")));
    EXPECT_TRUE(sink.messages[0].endsWith(QStringLiteral("disk is full"))) << qPrintable(sink.messages[0]);
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODINGS), codings);
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODINGS), codings);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), codings);
}

// A project file that cannot be merged is refused before the code-memo
// question: the user is asked nothing about a merge that cannot happen.
TEST_F(MergeTest, ADamagedProjectIsRefusedBeforeTheQuestion)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(QFile::copy(path, pathB));
    {
        CDataEngine other;
        ASSERT_TRUE(other.OpenDatabase(pathB));
        ASSERT_TRUE(other.Execute(QStringLiteral("UPDATE Codewords SET WordID = ID;")));
        other.Close();
    }
    const int texts = Count(TOPIC_TEXTS);
    int asked = 0;
    sink.messages.clear();
    EXPECT_FALSE(doc->MergeProjectFile(pathB, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("DAMAGED"))) << qPrintable(sink.messages[0]);
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);

    // A sound file is asked about once, after it has been read.
    ASSERT_TRUE(QFile::remove(pathB));
    ASSERT_TRUE(QFile::copy(path, pathB));
    EXPECT_TRUE(doc->MergeProjectFile(pathB, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Count(TOPIC_TEXTS), 2 * texts);
}

// The other project's codings are checked in its file before anything is
// copied; the faulty row may be the last one the file holds.
TEST_F(MergeTest, ACodingDamagedInTheOtherFileIsRefusedBeforeAnythingIsCopied)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    const char *damages[] = {
        "UPDATE Codings SET FinishChar = StartChar - 1 WHERE ID = (SELECT max(ID) FROM Codings);",
        "UPDATE Codings SET StartChar = -5 WHERE ID = (SELECT max(ID) FROM Codings);",
        "UPDATE Codings SET StartPara = -1 WHERE ID = (SELECT min(ID) FROM Codings);",
        "UPDATE Codings SET Weight = 101 WHERE ID = (SELECT max(ID) FROM Codings);",
        // A missing finish reads as 0, before the start.
        "UPDATE Codings SET StartChar = 5, FinishChar = NULL WHERE ID = (SELECT max(ID) FROM "
        "Codings);",
    };
    const int texts = Count(TOPIC_TEXTS), codings = Count(TOPIC_CODINGS);
    ASSERT_GT(codings, 0);
    for (const char *damage : damages) {
        SCOPED_TRACE(damage);
        ASSERT_NO_FATAL_FAILURE(CopyDamaged(damage));
        MergeRefusedAsDamaged();
        EXPECT_EQ(Count(TOPIC_TEXTS), texts);
        EXPECT_EQ(Count(TOPIC_CODINGS), codings);
    }
}

// Whatever the copy could not place (its text, code, group or parent is not
// in the file, a code has no name) would be left out of a merge that reports
// success: the file is refused, naming it, before anything is copied.
TEST_F(MergeTest, AnOtherProjectWithObjectsThatCannotBePlacedIsRefused)
{
    Build();
    Reopen();
    doc->SetMessageSink(&sink);
    UseUiStrings({{102401, QStringLiteral("DAMAGED %s (%s)")},
                  {171302, QStringLiteral("code %s without a name")},
                  {171303, QStringLiteral("code %s without its parent")},
                  {171304, QStringLiteral("text %s without its group")},
                  {171305, QStringLiteral("memo %s without its owner")},
                  {171306, QStringLiteral("coding %s without its text")},
                  {171307, QStringLiteral("coding in %s without its code")}});
    const struct {
        const char *damage;
        const char *reason;
    } cases[] = {
        {"INSERT INTO Codewords (ID) VALUES (900);", "code 900 without a name"},
        {"UPDATE Codewords SET Name = '  ' WHERE Name = 'C';", "without a name"},
        {"UPDATE Codewords SET WordID = 901 WHERE Name = 'C';", "code C without its parent"},
        {"UPDATE Texts SET GroupID = 902 WHERE Name = 'U';", "text U without its group"},
        // The texts' link to their groups unreadable: no text is reached.
        {"UPDATE sys_Fields SET ParentTopicID = NULL WHERE TopicID = 5 AND Source = 'GroupID';",
         "without its group"},
        {"UPDATE Memos SET TextID = 903 WHERE Title = 'At five';", "memo At five without its owner"},
        {"UPDATE Memos SET GroupID = 904 WHERE Title = 'Group memo';",
         "memo Group memo without its owner"},
        {"UPDATE Memos SET WordID = 905 WHERE Title = 'About C';", "memo About C without its owner"},
        {"UPDATE Codings SET TextID = 906 WHERE ID = (SELECT max(ID) FROM Codings);",
         "without its text"},
        {"UPDATE Codings SET TextID = NULL WHERE ID = (SELECT min(ID) FROM Codings);",
         "without its text"},
        {"UPDATE Codings SET WordID = 907 WHERE ID = (SELECT max(ID) FROM Codings);",
         "coding in T without its code"},
    };
    const int texts = Count(TOPIC_TEXTS), codes = Count(TOPIC_CODEWORDS),
              codings = Count(TOPIC_CODINGS), memos = Count(TOPIC_MEMOS);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        ASSERT_NO_FATAL_FAILURE(CopyDamaged(c.damage));
        const QString message = MergeRefusedAsDamaged();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << qPrintable(message);
        EXPECT_EQ(Count(TOPIC_TEXTS), texts);
        EXPECT_EQ(Count(TOPIC_CODEWORDS), codes);
        EXPECT_EQ(Count(TOPIC_CODINGS), codings);
        EXPECT_EQ(Count(TOPIC_MEMOS), memos);
    }
    // The same file undamaged is merged whole.
    QFile::remove(pathB);
    ASSERT_TRUE(QFile::copy(path, pathB));
    sink.messages.clear();
    EXPECT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }));
    EXPECT_EQ(sink.messages, QStringList());
    EXPECT_EQ(Count(TOPIC_TEXTS), 2 * texts);
    EXPECT_EQ(Count(TOPIC_CODINGS), 2 * codings);
}

// A coding's rich text that cannot be read to its end (a broken chain of
// pages, which the checks before the copy do not read) ends the merge with
// nothing of it kept, and the user is told which file could not be read.
TEST_F(MergeTest, AnOtherProjectThatCannotBeReadToItsEndAddsNothing)
{
    Build();
    // A rich text of many pages that does not pack.
    QByteArray noise(40000, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    CIdArray codings;
    Store().ListKeys(TOPIC_CODINGS, codings);
    ASSERT_FALSE(codings.isEmpty());
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, codings.last(), row, true));
        SetRowBlob(row, CodingField::RTF, noise);
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    Reopen();
    doc->SetMessageSink(&sink);
    UseUiStrings({{102424, QStringLiteral("UNREADABLE %s")}});
    ASSERT_TRUE(QFile::copy(path, pathB));
    // The page holding a piece from the middle of that text continues the
    // text's chain: its link to the next page now leads outside the file.
    QByteArray bytes = ReadAll(pathB);
    const int pageSize = qFromBigEndian<quint16>(bytes.constData() + 16);
    const qsizetype at = bytes.indexOf(noise.mid(20000, 64));
    ASSERT_GT(at, 0);
    qToBigEndian<quint32>(0x7FFFFFF0u, bytes.data() + at / pageSize * pageSize);
    WriteAll(pathB, bytes);

    const int texts = Count(TOPIC_TEXTS), before = Count(TOPIC_CODINGS);
    sink.messages.clear();
    EXPECT_FALSE(doc->MergeProjectFile(pathB, [] { return false; }));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("UNREADABLE ") + pathB))
        << qPrintable(sink.messages[0]);
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);
    EXPECT_EQ(Count(TOPIC_CODINGS), before);
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);
    CIdArray after;
    Store().ListKeys(TOPIC_CODINGS, after);
    EXPECT_EQ(after, codings);
}

// A memo in a text keeps its rich text as it was, and its code list (long
// enough to be stored packed) names this project's codes, whose ids differ
// from the other project's.
TEST_F(MergeTest, ATextMemoKeepsItsRichTextAndItsLongCodeListNamesThisProjectsCodes)
{
    Build();
    QList<int> others;
    for (int i = 1; i <= 20; ++i)
        others << AddCode(0, QStringLiteral("Q%1").arg(i));
    QByteArray rtf("{\\rtf1 ");
    for (int i = 0; i < 200; ++i)
        rtf += "word " + QByteArray::number(i % 17) + ' ';
    rtf += '}';
    const int memo = Memo(Store(), text, group, 0, 3, QStringLiteral("Long list"));
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_MEMOS, memo, row, true));
        MemoRow m;
        ASSERT_TRUE(m.ReadFrom(row));
        m.text = rtf;
        m.codewords.resize(4 * (others.size() + 1));
        for (int i = 0; i <= others.size(); ++i)
            m.SetCode(i, i == 0 ? code : others[i - 1]);
        m.WriteTo(row);
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    Reopen();
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(QFile::copy(path, pathB));
    // Here the memo and those codes go, and three codes take their ids (as a
    // program that gave numbers again would have made them).
    ASSERT_TRUE(Store().RemoveRow(TOPIC_MEMOS, memo));
    for (int id : std::as_const(others))
        ASSERT_TRUE(Store().RemoveRow(TOPIC_CODEWORDS, id));
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(AddRow(TOPIC_CODEWORDS, {{CODE_FIELD_PARENT, 0}},
                         {{CODE_FIELD_NAME, QStringLiteral("Z%1").arg(i)}}, others[i - 1]),
                  others[i - 1]);

    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }))
        << sink.messages.join(u'\n').toStdString();
    Reopen();
    QHash<QString, int> codeByName;
    CIdArray codes;
    Store().ListKeys(TOPIC_CODEWORDS, codes);
    for (int id : std::as_const(codes))
        codeByName.insert(Text(TOPIC_CODEWORDS, id, CODE_FIELD_NAME), id);
    CIdArray memos;
    Store().ListKeys(TOPIC_MEMOS, memos);
    int copies = 0;
    for (int id : std::as_const(memos)) {
        if (Text(TOPIC_MEMOS, id, MEMO_FIELD_TITLE) != QStringLiteral("Long list"))
            continue;
        ++copies;
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_MEMOS, id, row, true));
        MemoRow m;
        ASSERT_TRUE(m.ReadFrom(row));
        DropUnpackedZero(m.text);
        EXPECT_EQ(m.text, rtf);
        ASSERT_EQ(m.GetCodeCount(), others.size() + 1);
        EXPECT_EQ(m.GetCode(0), code);
        for (int i = 1; i <= others.size(); ++i) {
            const int mapped = codeByName.value(QStringLiteral("Q%1").arg(i));
            EXPECT_GT(mapped, 0);
            EXPECT_NE(mapped, others[i - 1]);
            EXPECT_EQ(m.GetCode(i), mapped) << i;
        }
    }
    EXPECT_EQ(copies, 1);
}

// Merges the project args[1] into the project args[0], saying "ready" as
// the merge asks whether to replace, and waits there to be killed.
TEST_CHILD_PART(MergesAProjectUntilKilled)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc->GetEngine() || !doc->GetEngine()->IsOpen())
        return 2;
    doc->MergeProjectFile(args.value(1), [] {
        TellParent("ready");
        return false;
    });
    for (;;)
        pause();
}

TEST_F(MergeTest, AMergeKilledMidwayLeavesTheProjectFileAsItWas)
{
    Build();
    AddCodedTexts(300, 5);
    Reopen();
    QFile::copy(path, pathB);
    const int texts = Count(TOPIC_TEXTS);
    // The merge runs in another program, which opens the project as it is now.
    pane.reset();
    doc.reset();
    ASSERT_TRUE(KillWriterMidway("MergesAProjectUntilKilled", {path, pathB}, 3000));
    Reopen();
    EXPECT_EQ(Count(TOPIC_TEXTS), texts);
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);
}

TEST_F(MergeTest, AnActivationSetMovesToAProjectWithOtherCodeIds)
{
    Build();
    const int deep = AddCode(code, QStringLiteral("Deep"));
    doc->SetCodeActivation(code, true, false, false, false);
    doc->SetCodeActivation(deep, true, true, false, false);
    const QString file = dir.filePath(QStringLiteral("set.act"));
    ASSERT_TRUE(doc->SaveCodeActivation(file));
    EXPECT_EQ(ReadAll(file), Utf16(QStringLiteral("P\\C\r\nP\\C\\Deep\r\n")));

    OpenB();
    const int other = docB->FindOrCreateCodePath(0, QStringLiteral("Unrelated"), true);
    const int cB = docB->FindOrCreateCodePath(0, QStringLiteral("p\\c"), true);
    const int deepB = docB->FindOrCreateCodePath(0, QStringLiteral("P\\C\\deep"), true);
    docB->SetCodeActivation(other, true, true, false, false);
    const struct {
        const char *name;
        QByteArray bytes;
        QList<int> active;
    } cases[] = {
        {"as saved", ReadAll(file), {cB, deepB}},
        {"last line without its end", Utf16(QStringLiteral("P\\C\r\nP\\C\\Deep")), {cB}},
        {"blanks around levels", Utf16(QStringLiteral(" P \\ C \r\n")), {cB}},
        {"a known and an unknown path", Utf16(QStringLiteral("X\\Y\r\nP\\C\r\n")), {cB}},
        {"8-bit text", QByteArray("P\\C\\Deep\r\n"), {deepB}},
        {"odd byte count", Utf16(QStringLiteral("P\\C\r\n")) + QByteArray("x"), {cB}},
        {"only the mark", Utf16(QString()), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString load = dir.filePath(QStringLiteral("load.act"));
        WriteAll(load, c.bytes);
        ASSERT_TRUE(docB->LoadCodeActivation(load));
        QList<int> active;
        for (int id : {other, cB, deepB})
            if (docB->IsCodeActivated(id))
                active << id;
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(docB->m_nActivatedCodes, c.active.size());
    }
    EXPECT_FALSE(docB->LoadCodeActivation(dir.filePath(QStringLiteral("missing.act"))));
    EXPECT_FALSE(docB->LoadCodeActivation(dir.path())); // a folder
    EXPECT_FALSE(docB->SaveCodeActivation(dir.filePath(QStringLiteral("no/such/folder/x.act"))));
}

// A file of which no line names a code of this project (one of another
// project, a damaged or a foreign file) would only clear the activation: it
// is refused with the count of its lines, and what is activated stays.
TEST_F(MergeTest, AnActivationFileThatNamesNoCodeKeepsTheActivation)
{
    UseUiStrings({{181520, QStringLiteral("NAMES NO CODE %s (%s)")}});
    Build();
    doc->SetCodeActivation(code, true, false, false, false);
    const int before = doc->m_nActivatedCodes;
    QByteArray random;
    for (int i = 0; i < 600; ++i)
        random.append(char((i * 73 + 11) % 251));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *lines;
    } cases[] = {
        {"another project's", Utf16(QStringLiteral("X\\Y\r\nZ\r\n") + QString(4000, u'a') +
                                    QStringLiteral("\r\n")), "3"},
        {"damaged, without line ends", random, "1"},
        {"foreign, with line ends", QByteArray("[Section]\r\nKey=1\r\n\r\nrest"), "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        const QString load = dir.filePath(QStringLiteral("load.act"));
        WriteAll(load, c.bytes);
        EXPECT_FALSE(doc->LoadCodeActivation(load));
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0], QStringLiteral("NAMES NO CODE %1 (%2)")
                                        .arg(QDir::toNativeSeparators(load), QLatin1String(c.lines)));
        EXPECT_TRUE(doc->IsCodeActivated(code));
        EXPECT_EQ(doc->m_nActivatedCodes, before);
    }
}

// A file that names some codes of this project and some it does not hold:
// the codes it names are activated, and the user learns how many of its
// lines were left out.
TEST_F(MergeTest, AnActivationFileWithUnknownLinesSaysHowManyWereLeftOut)
{
    UseUiStrings({{185301, QStringLiteral("READ %s, LEFT OUT %s OF %s")}});
    Build();
    const int a = AddCode(code, QStringLiteral("A"));
    const int b = AddCode(code, QStringLiteral("B"));
    const QString load = dir.filePath(QStringLiteral("load.act"));
    WriteAll(load, Utf16(QStringLiteral("P\\C\r\nX\\Y\r\nP\\C\\A\r\nZ\r\n\r\nP\\C\\B\r\nP\\Q\r\n")));
    sink.messages.clear();
    ASSERT_TRUE(doc->LoadCodeActivation(load));
    for (int id : {code, a, b})
        EXPECT_TRUE(doc->IsCodeActivated(id)) << id;
    EXPECT_EQ(doc->m_nActivatedCodes, 3);
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("READ %1, LEFT OUT 3 OF 6").arg(QDir::toNativeSeparators(load))});

    // A file whose every line names a code says nothing.
    WriteAll(load, Utf16(QStringLiteral("P\\C\\A\r\n")));
    sink.messages.clear();
    ASSERT_TRUE(doc->LoadCodeActivation(load));
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(MergeTest, TablesKeepTheirLineEndsInEightBitAndMatchTheSubcodeCounts)
{
    Build();
    FieldDef def(0, QStringLiteral("Ort"), QString(), FIELD_TYPE_TEXT, FIELD_STATE_USER | FIELD_STATE_VISIBLE, 0);
    ASSERT_TRUE(Store().AddField(TOPIC_TEXTS, def));
    {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
        FieldCell cell;
        ASSERT_TRUE(row.GetField(def.m_id, cell));
        cell.SetText(QStringLiteral("Köln \u65E5\u0416"));
        ASSERT_TRUE(row.WriteRow(false, true));
    }
    const QString variables = dir.filePath(QStringLiteral("vars.txt"));
    for (int codePage : {1252, 932}) {
        SCOPED_TRACE(codePage);
        SetSystemAnsiCodePage(codePage);
        ASSERT_TRUE(doc->ExportVariables(variables, nullptr, false));
        const QString table = DecodeCodePage(ReadAll(variables), codePage);
        const QStringList lines = table.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 5); // header, three texts, nothing after the last end
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tOrt")));
        EXPECT_TRUE(lines[1].contains(QStringLiteral("\tT\t")) || lines[1].contains(QStringLiteral("G\\T")) ||
                    lines[1].contains(QStringLiteral("\tG\t")));
        EXPECT_TRUE(lines[1].contains(QLatin1Char('?')));
        EXPECT_EQ(lines[4], QString());
        EXPECT_EQ(lines[1].count(u'\t'), lines[0].count(u'\t'));
    }
    SetSystemAnsiCodePage(1252);
    ASSERT_TRUE(doc->ExportVariables(variables, nullptr, true));
    EXPECT_TRUE(ReadAll(variables).startsWith("\xFF\xFE"));

    // A random code tree: the subcode table equals the one-cell count.
    QRandomGenerator random(7);
    QList<int> codes{parent, code};
    for (int i = 0; i < 30; ++i)
        codes << AddCode(codes[random.bounded(int(codes.size()))], QStringLiteral("K%1").arg(i));
    CIdArray texts;
    Store().ListKeys(TOPIC_TEXTS, texts);
    for (int i = 0; i < 200; ++i)
        AddCoding(texts[random.bounded(int(texts.size()))], codes[random.bounded(int(codes.size()))]);
    doc->m_options.m_bIncludeSubcodes = true;
    const QString table = dir.filePath(QStringLiteral("table.txt"));
    ASSERT_TRUE(doc->ExportTable(table, false, true));
    const QByteArray bytes = ReadAll(table).mid(2);
    QString text16(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), bytes.size() / 2, text16.data());
    QStringList lines = text16.split(QStringLiteral("\r\n"));
    lines.removeLast();
    ASSERT_EQ(lines.size(), 1 + texts.size());
    const QStringList header = lines[0].split(u'\t');
    ASSERT_EQ(header.size(), 2 + Count(TOPIC_CODEWORDS));
    EXPECT_EQ(header[0], QStringLiteral("Group"));
    // Texts and codes in (Index, id) order; all Index are 0 here, so by id.
    CIdArray codeIds;
    Store().ListKeys(TOPIC_CODEWORDS, codeIds);
    std::sort(codeIds.begin(), codeIds.end());
    std::sort(texts.begin(), texts.end());
    for (qsizetype t = 0; t < texts.size(); ++t) {
        const QStringList cells = lines[t + 1].split(u'\t');
        ASSERT_EQ(cells.size(), header.size());
        for (qsizetype c = 0; c < codeIds.size(); ++c)
            EXPECT_EQ(cells[c + 2].toInt(), doc->CountCodingsWithSubcodes(texts[t], codeIds[c]))
                << t << " " << c;
    }
    EXPECT_FALSE(doc->ExportTable(dir.filePath(QStringLiteral("no/such/t.txt")), false, true));
}

} // namespace
