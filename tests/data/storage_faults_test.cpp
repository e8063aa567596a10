// Storage faults of damaged or unusual files, at the level of the engine,
// the topics and the document's loading.

#include "old_project_builder.h"
#include "project_doc_support.h"
#include "topic_fixture.h"
#include "support/test_files.h"
#include "support/test_strings.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_store.h"
#include "platform/sql_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// An open project: the engine and a store with every stored topic loaded.
struct Project {
    // Declared before the store, so it is destroyed after it: the store is handed a pointer to
    // this engine in Open.
    CDataEngine engine;
    CTopicStore store;

    // Stops at the first failure. The store gets its engine before any topic is made, and each
    // topic is created in the store and then filled by the engine, so after true the store can be
    // read without further loading.
    bool Open(const QString &path)
    {
        if (!engine.OpenDatabase(path))
            return false;
        store.SetEngine(&engine);
        for (int id : STORED_TOPIC_IDS) {
            if (!engine.LoadTopic(store.CreateTopic(id)))
                return false;
        }
        return true;
    }
    bool Sql(const QString &sql) { return engine.GetDatabase()->Execute(sql); }
    // Gives the key of the new text, or 0 when the row could not be made or written; callers
    // compare with 0. NewRow has already set the key, so it can be read before the write.
    int AddText(const QString &name)
    {
        RowCursor row;
        if (!store.NewRow(TOPIC_TEXTS, row, 0))
            return 0;
        const int key = row.GetKey();
        row.SetText(TEXT_FIELD_NAME, name);
        return row.WriteRow(false, false) ? key : 0;
    }
};

// Makes a new project file and changes it with the given statements.
void WriteProject(const QString &path, const QStringList &changes = {})
{
    {
        // The inner scope ends the engine and closes the file before it is opened exclusively
        // below.
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(path));
    }
    if (changes.isEmpty())
        return;
    // The statements go straight to the database, past the engine, so they can leave a file that
    // the engine itself would not write.
    CSqlDatabase db;
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    for (const QString &sql : changes)
        ASSERT_TRUE(db.Execute(sql)) << sql.toStdString();
}

// Clears a topic that had twelve fields and then asks for its fields by id, since ids are looked
// up through a position table kept beside the field list.
TEST(TopicClear, LeavesNoFieldBehind)
{
    CTopic topic(TOPIC_CODINGS);
    // Ids 0 to 11 are added in order, the last one a blob, so that the list of blob offsets has
    // exactly one entry to lose.
    for (int id = 0; id < 12; ++id)
        topic.AddField(FieldDef(id, QStringLiteral("F%1").arg(id), QString(),
                                id == 11 ? FIELD_TYPE_BLOB : FIELD_TYPE_INT, 1, 0));
    ASSERT_EQ(topic.GetBlobOffsets().size(), 1u);

    topic.Clear();
    // A stale position here let a rename write past the emptied field list.
    for (int id : {0, 3, 11}) {
        // The first, a middle and the last field, the last being the blob. All three must answer
        // as unknown ids: position -1, and false from both calls that would change a field.
        EXPECT_EQ(topic.GetFieldPosition(id), -1) << id;
        QString name = QStringLiteral("Caption");
        EXPECT_FALSE(topic.RenameField(id, name, false)) << id;
        EXPECT_FALSE(topic.SetFieldState(id, FIELD_STATE_VISIBLE)) << id;
    }
    EXPECT_TRUE(topic.GetBlobOffsets().empty());
    EXPECT_EQ(topic.GetRowWidth(), 0);

    // The topic is defined afresh as if new.
    ASSERT_TRUE(topic.AddField(FieldDef(0, QStringLiteral("ID"), QString(), FIELD_TYPE_INT, 1, 0)));
    EXPECT_EQ(topic.GetFieldPosition(0), 0);
    // One new field must not bring old positions back: id 0 is found again at 0, while id 3 of the
    // former definition stays unknown.
    EXPECT_EQ(topic.GetFieldPosition(3), -1);
}

// One document loads two projects in turn, so the topics that fail in the second load still hold
// the fields of the first when it starts.
TEST(TopicClear, DamagedProjectAfterAGoodOneLoadsWithoutTouchingTheFailedTopics)
{
    UseUiStrings({{57844, QStringLiteral("Text caption")}, {57835, QStringLiteral("Group")}});
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.tl3"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.tl3"));
    WriteProject(good);
    // The Codings topic has no sys_Topics row: its load fails after the
    // topic was cleared.
    WriteProject(damaged, {QStringLiteral("DELETE FROM sys_Topics WHERE ID IN (10, 11)")});

    CTalDoc doc;
    // Neither engine is deleted in this test: each is handed to the document through LoadProject.
    auto *first = new CDataEngine;
    ASSERT_TRUE(first->OpenDatabase(good));
    ASSERT_TRUE(doc.LoadProject(first, nullptr, false));
    // Without fields here, the count of 0 after the second load would prove nothing about
    // clearing.
    ASSERT_GT(doc.m_store.GetTopic(TOPIC_CODINGS)->GetFieldCount(), 0);

    auto *second = new CDataEngine;
    ASSERT_TRUE(second->OpenDatabase(damaged));
    // The load as a whole reports failure, yet it is not all or nothing: Codings and Memos end up
    // empty, while Texts below has its fields.
    EXPECT_FALSE(doc.LoadProject(second, nullptr, false));
    for (int topic : {TOPIC_CODINGS, TOPIC_MEMOS}) {
        EXPECT_EQ(doc.m_store.GetTopic(topic)->GetFieldCount(), 0) << topic;
        EXPECT_EQ(doc.m_store.GetTopic(topic)->GetFieldPosition(3), -1) << topic;
    }
    // The topics that did load have their captions.
    FieldDef def;
    ASSERT_TRUE(doc.m_store.GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_GROUP, def));
    EXPECT_EQ(def.m_name, QStringLiteral("Group"));
    // The string provider is shared by the whole test program, so it is taken away again before
    // other tests run.
    SetUiStringProvider(nullptr);
}

// Key 0 has two meanings in the table, a damaged row that was loaded and a row that was removed;
// the list has to tell them apart by more than the key.
TEST(TopicListKeys, ShowsALoadedRowWithKeyZeroButNotARemovedOne)
{
    CTopic topic(TOPIC_TEXTS);
    topic.AddField(FieldDef(0, QStringLiteral("ID"), QString(), FIELD_TYPE_INT, 1, 0));
    topic.AddField(FieldDef(1, QStringLiteral("N"), QString(), FIELD_TYPE_INT, 1, 0));
    RowCursor row;
    for (int key : {4, 0, 2, 7}) { // a damaged file holds a row with ID 0
        ASSERT_TRUE(topic.LoadEmptyRow(row));
        row.SetInt(0, key);
        ASSERT_TRUE(topic.AppendRow(row, 4));
    }
    // The rows were appended one by one with keys set by hand, so the index is built once they are
    // all in.
    topic.RebuildKeyIndex();
    CIdArray keys;
    topic.ListKeys(keys);
    EXPECT_EQ(keys, CIdArray({4, 0, 2, 7}));

    // A removed row stays in the table (key 0) until enough have gathered
    // to compact it, but not in the list.
    ASSERT_TRUE(topic.RemoveRow(4));
    // The table now has two rows with key 0, the loaded one and the one that was key 4. Only the
    // loaded one is listed, and the row count of 3 leaves out the removed one too.
    topic.ListKeys(keys);
    EXPECT_EQ(keys, CIdArray({0, 2, 7}));
    EXPECT_EQ(topic.GetRowCount(), 3);
}

TEST(DataEngineWrites, AnEarlierErrorDoesNotRefuseAValidRow)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath(QStringLiteral("p.tl3"))));
    const int text = p.AddText(QStringLiteral("T"));
    ASSERT_NE(text, 0);

    // Any failed statement before: the next write is judged on its own.
    EXPECT_FALSE(p.Sql(QStringLiteral("SELECT * FROM NoSuchTable")));
    // The error must still be set when the write begins, otherwise the test would not show that an
    // old error is ignored.
    ASSERT_TRUE(p.engine.LastError().IsError());
    RowCursor row;
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false));
    row.SetText(TEXT_FIELD_NAME, QStringLiteral("Renamed"));
    EXPECT_TRUE(row.WriteRow(false, false)) << p.engine.LastError().message.toStdString();
    // Fails once more, because the write in between may have replaced the error. The first round
    // covers changing an existing row, this one adding a new row.
    EXPECT_FALSE(p.Sql(QStringLiteral("SELECT * FROM NoSuchTable")));
    EXPECT_NE(p.AddText(QStringLiteral("U")), 0);
    // Asks the database itself and not the store, so a name changed only in memory would not pass.
    EXPECT_EQ(p.engine.GetDatabase()
                  ->QueryValue(QStringLiteral("SELECT Name FROM Texts WHERE ID=%1").arg(text))
                  .ToText(),
              QStringLiteral("Renamed"));
}

TEST(DataEngineWrites, ATransientFieldIsWrittenAsASingleCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    int text = 0;
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        FieldDef field(0, QStringLiteral("Scratch"), QStringLiteral("Scratch"), FIELD_TYPE_INT,
                       FIELD_STATE_VISIBLE | FIELD_STATE_TRANSIENT, 0);
        // The definition goes in with id 0; AddField puts the id of the new field into m_id, which
        // is used further down.
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, field));
        text = p.AddText(QStringLiteral("T"));
        RowCursor row;
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false));
        // No WriteRow follows: this call alone has to bring the value into the file.
        EXPECT_TRUE(row.SetFieldText(field.m_id, QStringLiteral("42")));
    }
    // The project is closed by now, so the value can only come from the file.
    CSqlDatabase db;
    ASSERT_TRUE(db.Open(path, SqlOpenMode::ReadOnlyShared));
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT Scratch FROM Texts WHERE ID=%1").arg(text))
                  .ToInt(),
              42);
}

TEST(DataEngineWrites, ADuplicateVariableValueLoadsItsFirstRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    int text = 0;
    int field = 0;
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        FieldDef def(0, QStringLiteral("Age"), QString(), FIELD_TYPE_TEXT,
                     FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE, 0);
        // Values of a variable field are rows of sys_Values, found by topic, field and object, and
        // not a column of Texts. That is what makes a double value possible here.
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, def));
        field = def.m_id;
        text = p.AddText(QStringLiteral("T"));
        // A damaged file: the index that keeps values unique is gone, and
        // one value stands twice.
        const QString index = p.engine.GetDatabase()
                                  ->QueryValue(QStringLiteral(
                                      "SELECT name FROM sqlite_master WHERE type='index' AND "
                                      "tbl_name='sys_Values'"))
                                  .ToText();
        // Without an index name the DROP below would have nothing to name, and the double value
        // could not be set up.
        ASSERT_FALSE(index.isEmpty());
        ASSERT_TRUE(p.Sql(QStringLiteral("DROP INDEX [%1]").arg(index)));
        // Both rows have the same topic (5, the texts), field and object and differ only in the
        // value. The order of insertion decides which one counts as the first.
        for (const char *value : {"first", "second"})
            ASSERT_TRUE(p.Sql(QStringLiteral("INSERT INTO sys_Values (TopicID,FieldID,ObjectID,"
                                             "Value) VALUES (5,%1,%2,'%3')")
                                  .arg(QString::number(field), QString::number(text),
                                       QLatin1String(value))));
    }
    // A second project on the same file, so the value comes from the topic load in Open and not
    // from rows already in memory.
    Project p;
    ASSERT_TRUE(p.Open(path));
    RowCursor row;
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false));
    EXPECT_EQ(row.GetText(field), QStringLiteral("first")); // the whole topic's load
    // Emptied first, so that the check after LoadValues cannot pass on the text left from the
    // topic load.
    row.SetText(field, QString());
    ASSERT_TRUE(p.engine.LoadValues(&row));
    EXPECT_EQ(row.GetText(field), QStringLiteral("first")); // one row's values
}

// Files whose stored fields do not lay rows out as the program reads them.
TEST(StoredLayout, AFileThatDiffersIsRefusedUntouched)
{
    UseUiStrings({{101983, QStringLiteral("LAYOUT %s %s")},
                  {180306, QStringLiteral("LAYOUT, HEADER REWRITTEN %s %s")}});
    // Each case changes one stored field of another topic: a wrong type, a missing field, an id
    // outside the schema (2 becomes 40), and a wrong type on the key. The table is the one the
    // message must name.
    const struct {
        const char *name;
        QStringList changes;
        QString table;
    } cases[] = {
        {"code of a coding stored as text",
         {QStringLiteral("UPDATE sys_Fields SET Type=2 WHERE TopicID=10 AND ID=4")},
         QStringLiteral("Codings")},
        {"a schema field missing",
         {QStringLiteral("DELETE FROM sys_Fields WHERE TopicID=5 AND ID=3")},
         QStringLiteral("Texts")},
        {"a foreign field among the schema's",
         {QStringLiteral("UPDATE sys_Fields SET ID=40 WHERE TopicID=8 AND ID=2")},
         QStringLiteral("Codewords")},
        {"a key that is no integer",
         {QStringLiteral("UPDATE sys_Fields SET Type=4 WHERE TopicID=11 AND ID=0")},
         QStringLiteral("Memos")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.tl3"));
        WriteProject(path, c.changes);
        // Taken after the damage is done and before the engine sees the file, so the later
        // comparison covers every byte the refused open might have changed.
        const QByteArray before = FileHash(path);
        CDataEngine engine;
        QStringList shown;
        // Collects the reports; comparing the whole list below also shows that there was exactly
        // one.
        engine.SetErrorReporter([&](const QString &text) { shown << text; });
        EXPECT_FALSE(engine.OpenDatabase(path));
        EXPECT_FALSE(engine.IsOpen());
        EXPECT_EQ(shown, QStringList{QStringLiteral("LAYOUT %1 %2").arg(path, c.table)});
        EXPECT_TRUE(engine.LastError().message.contains(c.table));
        EXPECT_EQ(FileHash(path), before);
    }

    // An older file is checked once upgraded, and the upgrade is not kept;
    // the switch to write-ahead journalling rewrote its header by then (a
    // file of older versions, whose journal was a rollback journal), and the
    // message says so.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.tl3"));
    ASSERT_TRUE(WriteOldProject(path, QStringLiteral("061229")));
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        ASSERT_TRUE(db.Execute(
            QStringLiteral("UPDATE sys_Fields SET Type=2 WHERE TopicID=10 AND ID=4")));
        // Puts the file back to a rollback journal, so that the coming open has a switch to make.
        // The journal mode is kept in the file itself, and without the switch the header would not
        // be rewritten.
        ASSERT_TRUE(db.UseRollbackJournal());
    }
    CDataEngine engine;
    QStringList shown;
    engine.SetErrorReporter([&](const QString &text) { shown << text; });
    EXPECT_FALSE(engine.OpenDatabase(path));
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("LAYOUT, HEADER REWRITTEN %1 Codings").arg(path)});
    CSqlDatabase db;
    ASSERT_TRUE(db.Open(path, SqlOpenMode::ReadOnlyShared));
    // The version is still the old one, so the upgrade done before the check was undone. The file
    // hash is not compared here, because the header is expected to change.
    EXPECT_EQ(
        db.QueryValue(QStringLiteral("SELECT Value FROM sys_Setup WHERE Key='DataEngine'")).ToText(),
        QStringLiteral("061229"));
    SetUiStringProvider(nullptr);
}

TEST(StoredLayout, FieldsOfTheUserAfterTheSchemaAreFine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tl3"));
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        // Two kinds of added field: a user column, then a variable. Both follow the schema's
        // fields, so those keep their places in the row.
        FieldDef column(0, QStringLiteral("Place"), QString(), FIELD_TYPE_TEXT,
                        FIELD_STATE_VISIBLE | FIELD_STATE_USER, 0);
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, column));
        FieldDef variable(0, QStringLiteral("Age"), QString(), FIELD_TYPE_INT,
                          FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE, 0);
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, variable));
    }
    // A boolean stored where the schema has an integer reads the same cell.
    WriteProject(path, {QStringLiteral("UPDATE sys_Fields SET Type=8 WHERE TopicID=5 AND ID=3")});
    Project p;
    // Open also loads each stored topic, so this covers reading the rows as well as passing the
    // layout check.
    EXPECT_TRUE(p.Open(path)) << p.engine.LastError().message.toStdString();
}

// Rows whose code cannot be read are never taken for retrieval results, which
// the next retrieval would delete.
TEST(StoredLayout, UnreadableCodesAreNoRetrievalResults)
{
    // No engine is set, so the rows live in memory only and no file is needed.
    CTopicStore store;
    CTopic *codings = store.CreateTopic(TOPIC_CODINGS);
    // Every field up to the weight is an integer except the code, which is text here, as a damaged
    // file might define it.
    for (int id = 0; id <= CodingField::WEIGHT; ++id)
        codings->AddField(FieldDef(id, QStringLiteral("F%1").arg(id), QString(),
                                   id == CodingField::CODE ? FIELD_TYPE_TEXT : FIELD_TYPE_INT, 1,
                                   0));
    RowCursor row;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.NewRow(TOPIC_CODINGS, row, 0));
        row.SetText(CodingField::CODE, QStringLiteral("7"));
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    CCodingSnapshot snapshot(store, false);
    std::vector<int> codeless;
    snapshot.LoadCodings(nullptr, &codeless);
    // The second argument gathers codings without a code. These rows have one that cannot be read
    // as a number, so none of the three may appear.
    EXPECT_TRUE(codeless.empty());
    // The same with a filter on code 7. The stored text also reads "7", but neither a match nor a
    // mismatch may turn the rows into codeless ones.
    const std::vector<int> wanted{7};
    snapshot.LoadCodings(&wanted, &codeless);
    EXPECT_TRUE(codeless.empty());
}

} // namespace
