// Writes the file refuses (a full disk): the caller and the user are told,
// and memory stays what the file holds.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/test_files.h"

#include "data/object_rows.h"
#include "platform/sql_database.h"

#include <QFile>

#include <sqlite3.h>

namespace
{

class WriteFailureTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        // Before the fixture opens its file, so that the file goes through it.
        full_disk::Install();
        ObjectDocTest::SetUp();
        UseUiStrings({{57675, QStringLiteral("Code")},
                      {57710, QStringLiteral("Memo")},
                      {101981, QStringLiteral("NOT WRITTEN %s")},
                      {101982, QStringLiteral("NOT WRITTEN AT OPENING %s")}});
        doc->SetMessageSink(&sink);
    }

    // A group with text T (two codings of code C and a memo) and text U.
    void Build()
    {
        group = AddGroup(QStringLiteral("G"));
        other = AddGroup(QStringLiteral("H"));
        text = AddText(group, QStringLiteral("T"));
        code = AddCode(0, QStringLiteral("C"));
        for (int i = 0; i < 2; ++i)
            codings << AddCoding(text, code);
        memo = doc->NewTextMemo(text, 3, 1);
        ASSERT_NE(memo, 0);
        pane->log.clear();
    }

    int DiskFullErrors() const
    {
        return (doc->m_pEngine->LastError().code & 0xff) == SQLITE_FULL ? 1 : 0;
    }

    RecordingSink sink;
    int group = 0, other = 0, text = 0, code = 0, memo = 0;
    QList<int> codings;
};

TEST_F(WriteFailureTest, DeletingATextTheFileRefusesKeepsItEverywhere)
{
    Build();
    {
        full_disk::CScope full;
        EXPECT_FALSE(doc->DeleteObject(TOPIC_TEXTS, text));
    }
    ASSERT_EQ(sink.messages.size(), 1);
    const QString prefix = QStringLiteral("NOT WRITTEN %1\n\n").arg(path);
    EXPECT_TRUE(sink.messages[0].startsWith(prefix)) << sink.messages[0].toStdString();
    EXPECT_GT(sink.messages[0].size(), prefix.size()); // the reason follows
    // Memory is the file again: the text, its codings, memo and counters.
    EXPECT_TRUE(Exists(TOPIC_TEXTS, text));
    EXPECT_TRUE(Exists(TOPIC_MEMOS, memo));
    EXPECT_EQ(Count(TOPIC_CODINGS), 2);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 2);
    // The panes were not told of a removal; they started over instead.
    EXPECT_TRUE(pane->Lines(QStringLiteral("removed 5")).isEmpty());
    EXPECT_TRUE(pane->log.contains(QStringLiteral("reload")));

    Reopen();
    EXPECT_TRUE(Exists(TOPIC_TEXTS, text));
    EXPECT_EQ(Count(TOPIC_CODINGS), 2);
    // With room on the disk again the same deletion goes through.
    EXPECT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    Reopen();
    EXPECT_FALSE(Exists(TOPIC_TEXTS, text));
    EXPECT_EQ(Count(TOPIC_CODINGS), 0);
}

TEST_F(WriteFailureTest, MovingCodingsTheFileRefusesPutsThemBack)
{
    Build();
    {
        full_disk::CScope full;
        doc->MoveTextCodings(text, other);
    }
    EXPECT_EQ(sink.messages.size(), 1);
    for (int coding : codings)
        EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::GROUP), group) << coding;
}

TEST_F(WriteFailureTest, NewObjectsKeepTheReasonOfTheRefusedWrite)
{
    Build();
    const struct {
        const char *name;
        int topic;
        std::function<int()> make;
    } cases[] = {
        {"code", TOPIC_CODEWORDS, [&] { return doc->NewCode(0, QStringLiteral("New"), 0); }},
        {"memo", TOPIC_MEMOS, [&] { return doc->NewTextMemo(text, 5, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = Count(c.topic);
        {
            full_disk::CScope full;
            EXPECT_EQ(c.make(), 0);
        }
        EXPECT_EQ(DiskFullErrors(), 1) << doc->m_pEngine->LastError().message.toStdString();
        EXPECT_EQ(Count(c.topic), before);
    }
}

TEST_F(WriteFailureTest, PastingCodingsTheFileRefusesLeavesFileAndMemoryAsBefore)
{
    Build();
    const int target = AddCode(0, QStringLiteral("Target"));
    // Two ranges, so that neither copy is taken for the other.
    for (int i = 0; i < 2; ++i) {
        SetInt(TOPIC_CODINGS, codings[i], CodingField::START_CHAR, 10 * i);
        SetInt(TOPIC_CODINGS, codings[i], CodingField::FINISH_CHAR, 10 * i + 5);
    }
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        Reopen();
        doc->SetMessageSink(&sink);
        sink.messages.clear();
        doc->m_nClipboardCodeId = code;
        doc->m_bCopyCodings = copy;
        {
            full_disk::CScope full;
            doc->PasteCodings(target);
        }
        // The user is told once, and nothing of the paste is left anywhere.
        EXPECT_EQ(sink.messages.size(), 1);
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "reopened" : "in memory");
            if (reopened)
                Reopen();
            EXPECT_EQ(Count(TOPIC_CODINGS), 2);
            for (int coding : codings)
                EXPECT_EQ(Int(TOPIC_CODINGS, coding, CodingField::CODE), code) << coding;
            EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 2);
            EXPECT_EQ(Int(TOPIC_CODEWORDS, target, CODE_FIELD_CODES), 0);
            EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 2);
        }
    }
    // With room on the disk the same paste goes through.
    doc->m_nClipboardCodeId = code;
    doc->m_bCopyCodings = true;
    doc->PasteCodings(target);
    Reopen();
    EXPECT_EQ(Count(TOPIC_CODINGS), 4);
    EXPECT_EQ(Int(TOPIC_CODEWORDS, target, CODE_FIELD_CODES), 2);
    EXPECT_EQ(Int(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 4);
}

TEST_F(WriteFailureTest, OpeningOnAFullDiskWarnsOnceAndLeavesTheFile)
{
    // A file no version of the document opened yet: its corrections are due.
    const QString fresh = dir.filePath(QStringLiteral("fresh.tl3"));
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(fresh));
    }
    const QByteArray before = FileHash(fresh);
    auto opening = std::make_unique<CTalDoc>();
    RecordingSink messages;
    opening->SetMessageSink(&messages);
    {
        full_disk::CScope full;
        CDataEngine *engine = opening->OpenProjectFile(fresh, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(opening->OnProjectOpened(engine, false));
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.messages[0].startsWith(
            QStringLiteral("NOT WRITTEN AT OPENING %1\n\n").arg(fresh)));
        opening.reset();
    }
    EXPECT_EQ(FileHash(fresh), before);
}

// The disk fills during the corrections of a first opening, after some of
// them were written: the message names what the file took instead of saying
// that it was not changed; when nothing was written it says so.
TEST_F(WriteFailureTest, OpeningThatFillsTheDiskHalfWaySaysWhatWasWritten)
{
    UseUiStrings({{101982, QStringLiteral("NOT WRITTEN AT OPENING %s")},
                  {181306, QStringLiteral("SOME WRITTEN %s")},
                  {181311, QStringLiteral("POSITIONS")},
                  {181312, QStringLiteral("MEMO PARAGRAPHS")},
                  {181313, QStringLiteral("CODING COLOURS")},
                  {181314, QStringLiteral("CODING PARAGRAPHS")},
                  {181315, QStringLiteral("CODING GROUPS")},
                  {181316, QStringLiteral("RANGES")}});
    const QString base = dir.filePath(QStringLiteral("base.tl3"));
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(base));
    }
    // What the markers of the corrections say once the file is read again.
    auto marked = [](const QString &file) {
        CSqlDatabase db;
        EXPECT_TRUE(db.Open(file, SqlOpenMode::Exclusive));
        return db
            .QueryValue(QStringLiteral(
                "SELECT group_concat([Key]) FROM (SELECT [Key] FROM sys_Setup WHERE [Key] IN "
                "('RichText','MemoParagraph','CodingsType','CodingsParagraph3','CodingsTxtGroup',"
                "'RangesInTexts2') AND [Value] IN ('2','OK') ORDER BY [Key])"))
            .ToText();
    };
    bool sawSome = false, sawNone = false;
    for (int writes = 0; writes <= 60 && !(sawSome && sawNone); writes += 2) {
        SCOPED_TRACE(writes);
        const QString fresh = dir.filePath(QStringLiteral("fresh%1.tl3").arg(writes));
        ASSERT_TRUE(QFile::copy(base, fresh));
        auto opening = std::make_unique<CTalDoc>();
        RecordingSink messages;
        opening->SetMessageSink(&messages);
        CDataEngine *engine = opening->OpenProjectFile(fresh, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        full_disk::FillAfter(writes);
        EXPECT_TRUE(opening->OnProjectOpened(engine, false));
        full_disk::FillAfter(-1);
        opening.reset();
        const QStringList refused = messages.messages.filter(QStringLiteral("WRITTEN"));
        if (refused.isEmpty())
            continue;
        ASSERT_EQ(refused.size(), 1) << messages.messages.join(u'|').toStdString();
        const QString written = marked(fresh);
        if (written.isEmpty()) {
            sawNone = true;
            EXPECT_TRUE(refused.first().startsWith(QStringLiteral("NOT WRITTEN AT OPENING")))
                << refused.first().toStdString();
        } else {
            sawSome = true;
            EXPECT_TRUE(refused.first().startsWith(QStringLiteral("SOME WRITTEN")))
                << written.toStdString() << ": " << refused.first().toStdString();
            if (written.contains(QStringLiteral("RichText")))
                EXPECT_TRUE(refused.first().contains(QStringLiteral("- POSITIONS")));
        }
    }
    EXPECT_TRUE(sawSome);
}

} // namespace
