/*
 * Checks what CDataEngine does to a project file when it opens it: a new file receives the full
 * schema, an older one is upgraded to that same schema, and one with an unknown version is refused
 * untouched. Old files come from WriteOldProject and are sometimes altered over a plain
 * CSqlDatabase connection, which has to be closed before the engine opens the file. Results are
 * read back through the engine, by SQL, or as a DumpSchema listing compared with that of a fresh
 * file.
 */
#include "old_project_builder.h"

#include "data/data_engine.h"
#include "data/project_schema.h"
#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_table_def.h"
#include "platform/ui_strings.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Returns the first value of the query as a number, so it also serves to read a single id or
// group.
qint64 Count(CSqlDatabase *db, const QString &sql)
{
    return db->QueryValue(sql).ToInt();
}

} // namespace

TEST(ProjectSchema, NewFileHoldsTheWholeSchema)
{
    QTemporaryDir dir;
    // The role passed here must end up in the file as its DataType, which the end of this test
    // reads back.
    CDataEngine engine(QString::fromLatin1(DATA_ROLE_EXCHANGE));
    ASSERT_TRUE(engine.OpenDatabase(dir.filePath("new.tlx")));
    CSqlDatabase *db = engine.GetDatabase();

    QStringList tables;
    CSqlDynaset rs(db);
    // Ordering by rowid lists the tables in the order they were created, so the expected list
    // fixes that order too.
    ASSERT_TRUE(rs.Open("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
    for (; !rs.IsEOF(); rs.MoveNext())
        tables << rs.GetValueAt(0).ToText();
    EXPECT_EQ(tables,
              QStringList({"sys_Setup", "sys_Topics", "sys_Fields", "sys_Values", "Textgroups",
                           "Textsets", "Texts", "Textlinks", "Codewords", "Wordsets", "Wordlinks",
                           "Codings", "Memos", "Links", "sys_Models"}));
    // Column order and types of a few tables that rows are laid out from.
    EXPECT_EQ(CSqlTableDef(db, "Texts").GetColumnNames(),
              QStringList({"ID", "Index", "GroupID", "State", "Type", "Text", "Name", "Date",
                           "Codes", "Memos", "MemoID", "Author", "Size"}));
    EXPECT_EQ(CSqlTableDef(db, "Memos").GetColumnNames(),
              QStringList({"ID", "GroupID", "TextID", "Paragraph", "WordID", "SetID", "Type", "Pos",
                           "Title", "Author", "Date", "Text", "Codewords", "Preview"}));
    const QList<CSqlColumnDef> setup = CSqlTableDef(db, "sys_Setup").GetColumns();
    ASSERT_EQ(setup.size(), 3);
    EXPECT_EQ(setup[0].type, SqlColumnType::Text);
    EXPECT_EQ(setup[0].size, 128);
    EXPECT_EQ(setup[1].type, SqlColumnType::Memo);
    EXPECT_EQ(setup[2].type, SqlColumnType::LongBinary);
    for (const QString &table : tables)
        EXPECT_TRUE(CSqlTableDef(db, table).HasIndex()) << table.toStdString();

    EXPECT_EQ(Count(db, "SELECT count(*) FROM sys_Topics"), 10);
    EXPECT_EQ(Count(db, "SELECT count(*) FROM sys_Fields"), 84);
    // The three rows are the keys DataEngine, DataType and MOD, read back below.
    EXPECT_EQ(Count(db, "SELECT count(*) FROM sys_Setup"), 3);
    EXPECT_EQ(db->QueryValue("SELECT [AnnotationFormat] FROM sys_Topics WHERE ID=11").ToText(),
              "$5;&;$6;&;$7;&;" + QString(29, '-') + ";&;$10");
    EXPECT_EQ(db->QueryValue("SELECT [FullNameFormat] FROM sys_Topics WHERE ID=8").ToText(),
              "$2;\\;$5");
    // Each field is printed as Name=Source:Type/State>ParentTopicID, so Text=TextID:1/1>5 is a
    // field named Text, read from column TextID, with parent topic 5. The inner SELECT sorts by ID
    // because group_concat by itself promises no order. Two fields are named Text, and the source
    // column tells them apart.
    EXPECT_EQ(
        db->QueryValue(
              "SELECT group_concat(Name || '=' || Source || ':' || Type || '/' || State || '>' || "
              "ParentTopicID) FROM (SELECT * FROM sys_Fields WHERE TopicID=10 ORDER BY ID)")
            .ToText(),
        "ID=ID:1/9>0,TAID=TAID:1/9>0,Type=Type:1/33>0,Text=TextID:1/1>5,Codeword=WordID:1/1>8,"
        "StartChar=StartChar:1/9>0,FinishChar=FinishChar:1/9>0,Start=StartPara:1/1>0,"
        "Finish=FinishPara:1/1>0,Weight=Weight:1/65>0,Preview=Preview:2/1>0,Text=Text:6/9>0,"
        "Author=Author:2/1>0,Date=Date:5/1>0,Comment=Comment:2/65>0,Group=GroupID:1/1>2");
    QString version, role, mod;
    engine.GetSetupValue("DataEngine", version);
    engine.GetSetupValue("DataType", role);
    engine.GetSetupValue("MOD", mod);
    EXPECT_EQ(version, "080302");
    EXPECT_EQ(role, "EXCHANGE");
    EXPECT_EQ(mod, "080302");
    EXPECT_EQ(engine.GetDataType(), "EXCHANGE");
}

TEST(ProjectSchema, EveryOlderVersionUpgradesToTheNewSchema)
{
    QTemporaryDir dir;
    QStringList expected;
    {
        CDataEngine fresh;
        ASSERT_TRUE(fresh.OpenDatabase(dir.filePath("fresh.tl3")));
        // The dump of a newly created file is the yardstick, so a schema change needs no second
        // expected list here.
        expected = DumpSchema(fresh.GetDatabase());
    }
    QStringList profileWrites;
    for (const QString &version : SchemaVersions()) {
        // A file of the current version has no upgrade to go through.
        if (version == DATA_ENGINE_VERSION)
            continue;
        SCOPED_TRACE(version.toStdString());
        const QString path = dir.filePath(version + ".tl3");
        ASSERT_TRUE(WriteOldProject(path, version));
        CDataEngine engine;
        profileWrites.clear();
        // The writer has to be in place before OpenDatabase, because the upgrade that calls it
        // runs in there.
        engine.SetProfileWriter(
            [&](const QString &section, const QString &key, const QString &value) {
                profileWrites << section + "/" + key + "=" + value;
            });
        ASSERT_TRUE(engine.OpenDatabase(path)) << engine.LastError().message.toStdString();
        EXPECT_EQ(engine.GetVersion(), "080302");
        CSqlDatabase *db = engine.GetDatabase();
        // Whatever version the upgrade starts from, the result must not differ from a new file.
        EXPECT_EQ(DumpSchema(db), expected);

        QString richText;
        engine.GetSetupValue("RichText", richText);
        EXPECT_EQ(richText, "1");
        // The text variable sits behind the schema's fields, its values follow it.
        EXPECT_EQ(Count(db, "SELECT ID FROM sys_Fields WHERE TopicID=5 AND Name='Age'"), 13);
        // Version strings are six digits wide, so comparing them as text orders them like numbers.
        if (version >= "020524") {
            EXPECT_EQ(Count(db, "SELECT count(*) FROM sys_Values WHERE TopicID=5 AND FieldID=13"),
                      2);
        }
        // Every coding carries the group of its text.
        if (version < "060909") {
            // IS NOT also counts a coding whose group is still NULL while its text has one; with
            // <> the comparison would give NULL and the row would be missed.
            EXPECT_EQ(Count(db, "SELECT count(*) FROM Codings c JOIN Texts t ON c.TextID=t.ID "
                                "WHERE c.GroupID IS NOT t.GroupID"),
                      0);
            // The join skips codings without a text and accepts two NULLs as equal, so one known
            // coding is checked for its actual group.
            EXPECT_EQ(Count(db, "SELECT GroupID FROM Codings WHERE ID=3"), 2);
        }
        // The logbook moved into the data column as UTF-16, trailing zero bytes
        // cut, and comes back unpacked with one zero byte added.
        QByteArray log;
        ASSERT_TRUE(engine.GetSetupData("LOG", log));
        const QString expectedLog(60, 'L');
        // Sixty letters L make 120 bytes of UTF-16. In little-endian order the last byte is the
        // zero half of the final L, so it is cut, which leaves 119; unpacking adds one zero byte
        // and restores 120.
        EXPECT_EQ(log, QByteArray(reinterpret_cast<const char *>(expectedLog.utf16()), 119) + '\0');
        // Opening a file older than 030419 hands 13 settings to the profile writer; from that
        // version on there are none.
        EXPECT_EQ(profileWrites.size(), version < "030419" ? 13 : 0);
    }
}

TEST(ProjectSchema, ExistingModelsTableIsKeptAndUnknownVersionsAreRefused)
{
    QTemporaryDir dir;
    {
        const QString path = dir.filePath("mod.tl3");
        ASSERT_TRUE(WriteOldProject(path, "040328"));
        {
            CSqlDatabase db;
            ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
            // The table is made by hand before the upgrade, which must neither fail on finding it
            // nor replace it: the row named kept has to survive.
            ASSERT_TRUE(CSqlTableDef(&db, "sys_Models")
                            .Create({{"ID", SqlColumnType::Long},
                                     {"Name", SqlColumnType::Text, 64},
                                     {"Date", SqlColumnType::Date},
                                     {"Author", SqlColumnType::Text, 64},
                                     {"Comment", SqlColumnType::LongBinary},
                                     {"Data", SqlColumnType::LongBinary}}));
            ASSERT_TRUE(CSqlTableDef(&db, "sys_Models").CreateIndex({"ID"}));
            ASSERT_TRUE(db.Execute("INSERT INTO sys_Models (ID, Name) VALUES (5, 'kept')"));
            ASSERT_TRUE(
                db.Execute("INSERT INTO sys_Setup ([Key],[Value]) VALUES ('MOD','050829')"));
        }
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(path));
        QList<int> ids;
        QStringList names;
        ASSERT_TRUE(engine.ListModels(ids, names));
        EXPECT_EQ(names, QStringList{"kept"});
    }
    {
        const QString path = dir.filePath("future.tl3");
        ASSERT_TRUE(WriteOldProject(path, "061229"));
        {
            CSqlDatabase db;
            ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
            // The schema stays as it was; the version mark alone makes the file one that the
            // engine does not know.
            ASSERT_TRUE(db.Execute("UPDATE sys_Setup SET Value='990101' WHERE Key='DataEngine'"));
            // As another program would leave it: switching it to write-ahead
            // journalling would already change its header.
            ASSERT_TRUE(db.Execute("PRAGMA journal_mode=DELETE"));
        }
        // The hash is taken after the connection above has closed, so that its own writes are not
        // mistaken for changes by the engine.
        const QByteArray before = FileHash(path);
        QStringList shown;
        CDataEngine engine;
        engine.SetErrorReporter([&](const QString &text) { shown << text; });
        // With ids shown as plain numbers, the reported text is the id of the message, here 57788.
        SetUiStringProvider([](int id) { return QString::number(id); });
        EXPECT_FALSE(engine.OpenDatabase(path));
        SetUiStringProvider(nullptr);
        EXPECT_EQ(shown, QStringList{"57788"});
        EXPECT_FALSE(engine.IsOpen());
        // The refusal has to come before anything is written, since a single changed byte would
        // alter the hash.
        EXPECT_EQ(FileHash(path), before);
    }
}

TEST(ProjectSchema, FailedUpgradeStepLeavesThePreviousVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.tl3");
    ASSERT_TRUE(WriteOldProject(path, "030419"));
    {
        // A column the next step wants to add is already there: the step fails.
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
        // SQLite rejects adding a column that already exists, and this is what makes the upgrade
        // step fail.
        ASSERT_TRUE(db.Execute("ALTER TABLE Codings ADD COLUMN Comment TEXT(64)"));
    }
    CDataEngine engine;
    EXPECT_FALSE(engine.OpenDatabase(path));
    EXPECT_FALSE(engine.IsOpen());

    // An exclusive open also shows that the failed engine has let go of the file.
    CSqlDatabase db;
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    // The version must still name the last completed state, as the next opening starts its upgrade
    // from there.
    EXPECT_EQ(db.QueryValue("SELECT Value FROM sys_Setup WHERE Key='DataEngine'").ToText(),
              "030419");
    // No field row of the failed step may be left behind, or a repeated attempt would meet half of
    // its own work.
    EXPECT_EQ(Count(&db, "SELECT count(*) FROM sys_Fields WHERE TopicID=10 AND ID=14"), 0);
    EXPECT_EQ(db.QueryValue("PRAGMA integrity_check").ToText(), "ok");
}
