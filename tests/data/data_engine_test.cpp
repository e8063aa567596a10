#include "data/data_engine.h"
#include "data/model_record.h"
#include "data/packed_blob.h"
#include "data/sql_recordset.h"
#include "data/topic_store.h"
#include "platform/ole_date.h"
#include "platform/sql_database.h"
#include "platform/sql_transaction.h"
#include "support/killed_writer.h"
#include "support/locale_scope.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <ctime>

namespace
{

// An open project: the engine and a store with every stored topic loaded.
struct Project {
    CDataEngine engine;
    CTopicStore store;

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
    qint64 Count(const QString &sql) { return engine.GetDatabase()->QueryValue(sql).ToInt(); }
};

// A new text and a new date variable of the texts, stored in an open project.
void AddTextAndDateVariable(Project &p, const char *name, int &text, int &field)
{
    RowCursor cursor;
    ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 0));
    text = cursor.GetKey();
    ASSERT_TRUE(cursor.WriteRow(false, false));
    FieldDef def(0, name, QString(), FIELD_TYPE_DATE,
                 FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
    ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, def));
    field = def.m_id;
}

QByteArray Rtf(int paragraphs)
{
    QByteArray rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ");
    for (int i = 0; i < paragraphs; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of plain words.\\par ";
    return rtf + "}";
}

// Writes texts into the project, in bulk rounds and single writes by turns,
// until it is killed.
TEST_CHILD_PART(WritesTextsUntilKilled)
{
    Project p;
    if (!p.Open(args.value(0)))
        return 2;
    RowCursor cursor;
    const QByteArray rtf = Rtf(200);
    for (int round = 0;; ++round) {
        std::unique_ptr<CSqlTransaction> bulk = round % 2 ? p.engine.BeginBulk() : nullptr;
        for (int i = 0; i < 50; ++i) {
            p.store.NewRow(TOPIC_TEXTS, cursor, 0);
            cursor.SetText(6, "text");
            FieldCell blob;
            cursor.GetField(5, blob);
            blob.SetBlob(new QByteArray(rtf));
            cursor.WriteRow(true, false);
        }
        if (bulk)
            bulk->Commit();
        if (round == 4)
            TellParent("ready");
    }
}

} // namespace

TEST(DataEngine, WriteThroughSurvivesCloseAndReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.tl3");
    const QByteArray rtf = Rtf(60);
    int textKey = 0, ageId = 0, placeId = 0;
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        RowCursor cursor;
        ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 0));
        textKey = cursor.GetKey();
        cursor.SetText(6, "Interview's first");
        FieldCell blob;
        ASSERT_TRUE(cursor.GetField(5, blob));
        blob.SetBlob(new QByteArray(rtf));
        ASSERT_TRUE(cursor.WriteRow(true, false));
        EXPECT_TRUE(cursor.IsEmpty());
        EXPECT_EQ(
            p.Count("SELECT count(*) FROM Texts WHERE CAST(substr(Text,1,5) AS TEXT)='*ZIP*'"), 1);

        ASSERT_TRUE(p.store.NewRow(TOPIC_CODEWORDS, cursor, 0));
        cursor.SetText(5, "Code");
        ASSERT_TRUE(cursor.WriteRow(false, false));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(p.store.NewRow(TOPIC_CODINGS, cursor, 0));
            cursor.SetInt(3, textKey);
            cursor.SetInt(4, 1);
            cursor.SetInt(5, i * 10);
            ASSERT_TRUE(cursor.WriteRow(false, false));
        }

        // A single cell, a variable and a user column.
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, textKey, cursor, false));
        EXPECT_TRUE(cursor.SetFieldText(8, "3"));
        FieldDef age(0, "Age", QString(), FIELD_TYPE_INT,
                     FIELD_STATE_VISIBLE | FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, age));
        ageId = age.m_id;
        EXPECT_EQ(ageId, 13);
        FieldDef place(0, "Place 'x'", QString(), FIELD_TYPE_TEXT,
                       FIELD_STATE_VISIBLE | FIELD_STATE_USER, 0);
        ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, place));
        placeId = place.m_id;
        EXPECT_EQ(place.m_source, "F000000014");
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, textKey, cursor, false));
        EXPECT_TRUE(cursor.SetFieldText(ageId, "41"));
        EXPECT_TRUE(cursor.SetFieldText(ageId, "42")); // edits the value row
        EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Values"), 1);
        cursor.SetText(placeId, "Berlin");
        ASSERT_TRUE(cursor.WriteRow(false, true));
        // A partial write leaves the user's column alone.
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, textKey, cursor, false));
        cursor.SetText(placeId, "not stored");
        ASSERT_TRUE(cursor.WriteRow(false, false));

        // A coding deleted through the store leaves the file as well.
        CObjectRefArray deleted, changed;
        ASSERT_TRUE(p.store.DeleteRow(TOPIC_CODINGS, 2, &deleted, &changed));
        EXPECT_EQ(p.Count("SELECT count(*) FROM Codings"), 2);

        QByteArray data(200, 'd');
        ASSERT_TRUE(p.engine.SetSetupData("Data'1", data));
        EXPECT_TRUE(data.startsWith("*ZIP*")); // the caller's array holds the stored form
        ASSERT_TRUE(p.engine.SetSetupValue("Data'1", "value"));
        QByteArray shortData("twenty bytes of data");
        ASSERT_TRUE(p.engine.SetSetupData("Short", shortData));

        ModelRecord first, second, third;
        first.m_name = "First";
        first.m_data = QByteArray(300, 'm'); // kept as it is, never packed
        ASSERT_TRUE(p.engine.SaveModel(first));
        ASSERT_TRUE(p.engine.SaveModel(second));
        EXPECT_EQ(first.m_id, 1);
        EXPECT_EQ(second.m_id, 2);
        ASSERT_TRUE(p.engine.DeleteModel(2));
        ASSERT_TRUE(p.engine.SaveModel(third));
        EXPECT_EQ(third.m_id, 3); // never the number of a deleted model
        EXPECT_EQ(p.engine.GetPath(false), dir.path() + "/");
        EXPECT_EQ(p.engine.GetPath(true), path);
    }
    Project p;
    ASSERT_TRUE(p.Open(path));
    RowCursor cursor;
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, textKey, cursor, true));
    EXPECT_EQ(cursor.GetText(6), "Interview's first");
    EXPECT_EQ(cursor.GetInt(8), 2); // 3, less the deleted coding
    EXPECT_EQ(cursor.GetInt(ageId), 42);
    EXPECT_EQ(cursor.GetText(placeId), "Berlin");
    FieldCell blob;
    ASSERT_TRUE(cursor.GetField(5, blob));
    ASSERT_NE(blob.GetBlob(), nullptr);
    EXPECT_EQ(*blob.GetBlob(), rtf + '\0');
    // Blobs are not held by the stored rows.
    RowCursor plain;
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, textKey, plain, false));
    ASSERT_TRUE(plain.GetField(5, blob));
    EXPECT_EQ(blob.GetBlob(), nullptr);

    CIdArray codings;
    p.store.ListKeys(TOPIC_CODINGS, codings);
    EXPECT_EQ(codings, CIdArray({1, 3}));
    FieldDef def;
    ASSERT_TRUE(p.store.GetFieldDef(TOPIC_TEXTS, placeId, def));
    EXPECT_EQ(def.m_name, "Place 'x'");

    QByteArray data;
    ASSERT_TRUE(p.engine.GetSetupData("Data'1", data));
    EXPECT_EQ(data, QByteArray(200, 'd') + '\0');
    ASSERT_TRUE(p.engine.GetSetupData("Short", data));
    EXPECT_EQ(data, QByteArray("twenty bytes of data"));
    QString value;
    ASSERT_TRUE(p.engine.GetSetupValue("Data'1", value));
    EXPECT_EQ(value, "value");
    ASSERT_TRUE(p.engine.GetSetupValue("Missing", value));
    EXPECT_TRUE(value.isEmpty());

    QList<int> ids;
    QStringList names;
    ASSERT_TRUE(p.engine.ListModels(ids, names));
    EXPECT_EQ(ids, QList<int>({1, 3}));
    ModelRecord model;
    model.m_id = 1;
    ASSERT_TRUE(p.engine.LoadModel(model));
    EXPECT_EQ(model.m_name, "First");
    EXPECT_EQ(model.m_data, QByteArray(300, 'm'));

    // Deleting the text takes its variable values along.
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(p.store.DeleteRow(TOPIC_TEXTS, textKey, &deleted, &changed));
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Values"), 0);
    EXPECT_EQ(p.Count("SELECT count(*) FROM Codings"), 0);
    // Deleting the variable and the user column.
    ASSERT_TRUE(p.store.DeleteField(TOPIC_TEXTS, ageId));
    ASSERT_TRUE(p.store.DeleteField(TOPIC_TEXTS, placeId));
    EXPECT_EQ(p.Count("SELECT count(*) FROM pragma_table_info('Texts')"), 13);
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Fields WHERE TopicID=5"), 13);
}

// A model number names one model for the life of the project: the newest
// model deleted, a new one takes the next number, also after a reopen, and
// a deletion that cannot keep the number leaves the model in place.
TEST(DataEngine, ANewModelNeverTakesTheNumberOfADeletedOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("models.tl3");
    auto save = [](Project &p) {
        ModelRecord model;
        EXPECT_TRUE(p.engine.SaveModel(model));
        return model.m_id;
    };
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_EQ(save(p), 1);
        EXPECT_EQ(save(p), 2);
        ASSERT_TRUE(p.engine.DeleteModel(2));
        EXPECT_EQ(save(p), 3);
        ASSERT_TRUE(p.engine.DeleteModel(1)); // not the newest: nothing to keep
        ASSERT_TRUE(p.engine.DeleteModel(3));
        EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Models"), 0);
    }
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_EQ(save(p), 4);
        // The number is kept in the deletion's own write: when it cannot be
        // kept, the model stays.
        ASSERT_TRUE(p.engine.Execute("CREATE TRIGGER no_marks BEFORE UPDATE ON sys_Setup BEGIN "
                                     "SELECT RAISE(ABORT, 'full'); END;"));
        EXPECT_FALSE(p.engine.DeleteModel(4));
        EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Models WHERE ID=4"), 1);
        ASSERT_TRUE(p.engine.Execute("DROP TRIGGER no_marks;"));
        ASSERT_TRUE(p.engine.DeleteModel(4));
    }
    Project p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(save(p), 5);
}

TEST(DataEngine, LoadOrderAndRefusedWrites)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    CSqlDatabase *db = p.engine.GetDatabase();
    ASSERT_TRUE(
        db->Execute("INSERT INTO Codewords (ID,[Index],Name) VALUES (1,3,'c'),(2,1,'a'),(3,1,'b');"
                    "INSERT INTO Codings (ID,[TextID]) VALUES (9,1),(4,1)"));
    CTopic *codes = p.store.CreateTopic(TOPIC_CODEWORDS);
    ASSERT_TRUE(p.engine.LoadTopic(codes));
    CIdArray keys;
    codes->ListKeys(keys);
    EXPECT_EQ(keys, CIdArray({2, 3, 1}));
    CTopic *codings = p.store.CreateTopic(TOPIC_CODINGS);
    ASSERT_TRUE(p.engine.LoadTopic(codings));
    codings->ListKeys(keys);
    EXPECT_EQ(keys, CIdArray({4, 9}));

    // A cell of a row that is only in memory is not added to the file.
    RowCursor cursor;
    ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 0));
    EXPECT_FALSE(cursor.SetFieldText(6, "memory only"));
    EXPECT_EQ(p.Count("SELECT count(*) FROM Texts"), 0);
    cursor.Free();

    // A column name that cannot be quoted is refused before anything changes.
    FieldDef bad(0, "Bad", "x]y", FIELD_TYPE_INT, FIELD_STATE_VISIBLE | FIELD_STATE_USER, 0);
    EXPECT_FALSE(p.store.AddField(TOPIC_TEXTS, bad));
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Fields WHERE TopicID=5"), 13);

    // A topic the file does not describe.
    CTopic *unknown = p.store.CreateTopic(TOPIC_VARIABLES);
    EXPECT_FALSE(p.engine.LoadTopic(unknown));
    EXPECT_EQ(unknown->GetFieldCount(), 0);
    EXPECT_EQ(unknown->GetListener(), &p.engine);

    // A cursor whose row was deleted meanwhile must not bring it back into the file.
    ASSERT_TRUE(p.store.ReadRow(TOPIC_CODINGS, 9, cursor, false));
    CObjectRefArray deleted, changed;
    ASSERT_TRUE(p.store.DeleteRow(TOPIC_CODINGS, 9, &deleted, &changed));
    cursor.SetInt(5, 77);
    EXPECT_FALSE(cursor.WriteRow(false, false));
    EXPECT_EQ(p.Count("SELECT count(*) FROM Codings WHERE ID=9"), 0);
}

TEST(DataEngine, DeletedRowsTakeOnlyTheirOwnValues)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    // Values of texts 1 and 2 under several fields, one field id written as
    // text by a damaged file, and a value of another topic with the same ids.
    ASSERT_TRUE(p.engine.GetDatabase()->Execute(
        "INSERT INTO sys_Values (TopicID,FieldID,ObjectID,Value) VALUES (5,13,1,'a'),"
        "(5,13,2,'b'),(5,20,1,'c'),(5,20,2,'d'),(5,-4,1,'e'),(5,'x',1,'f'),(5,'x',2,'g'),"
        "(10,13,1,'h')"));
    ASSERT_TRUE(p.engine.DeleteRow(p.store.GetTopic(TOPIC_TEXTS), 1));
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Values WHERE TopicID=5 AND ObjectID=1"), 0);
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Values"), 4);
    ASSERT_TRUE(p.engine.DeleteRow(p.store.GetTopic(TOPIC_TEXTS), 2));
    EXPECT_EQ(p.Count("SELECT count(*) FROM sys_Values"), 1);
}

// A date variable means the same day wherever the project goes: typed under
// one locale, read under another, its row written back whole, read again.
// Values older versions stored as shown under their locale still read, and
// a stored text no form reads is kept as it is.
TEST(DataEngine, DateVariablesKeepTheirValueAcrossLocales)
{
    const CLocaleScope locales({"en_US.UTF-8", "de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    const QDateTime when(QDate(2023, 11, 13), QTime(14, 30), Qt::UTC);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.tl3");
    int text = 0, since = 0;
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        ASSERT_NO_FATAL_FAILURE(AddTextAndDateVariable(p, "Since", text, since));
    }
    auto stored = [&](Project &p) {
        return p.engine.GetDatabase()
            ->QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Values] WHERE [FieldID]=%1")
                             .arg(since))
            .ToText();
    };
    auto plant = [&](const QString &value) {
        Project p;
        ASSERT_TRUE(p.Open(path));
        ASSERT_TRUE(p.engine.GetDatabase()->Execute(
            QStringLiteral("DELETE FROM [sys_Values]; INSERT INTO [sys_Values] "
                           "([TopicID],[FieldID],[ObjectID],[Value]) VALUES (5,%1,%2,'%3')")
                .arg(since)
                .arg(text)
                .arg(value)));
    };
    // Opens the project under the locale, checks the date, writes the row
    // back whole (as coding with a code variable does) and returns what the
    // file then holds.
    auto readAndRewrite = [&](const char *locale, const QDateTime &expected) {
        std::setlocale(LC_ALL, locale);
        Project p;
        EXPECT_TRUE(p.Open(path));
        RowCursor row;
        FieldCell cell;
        EXPECT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false) && row.GetField(since, cell));
        const OleDateTime value = cell.GetDate();
        EXPECT_EQ(value.IsValid(), expected.isValid()) << locale;
        if (expected.isValid())
            EXPECT_EQ(DateTimeFromOleDate(value.m_date), expected) << locale;
        else
            EXPECT_EQ(cell.GetValueText(), QString()) << locale;
        EXPECT_TRUE(row.WriteRow(false, true));
        return stored(p);
    };

    // Typed by a user of each locale, then opened under the others.
    for (const auto &[writer, typed] :
         {std::pair{"en_US.UTF-8", "11/13/2023 2:30 PM"}, std::pair{"de_DE.UTF-8", "13.11.2023 14:30"}}) {
        SCOPED_TRACE(writer);
        plant(QString());
        std::setlocale(LC_ALL, writer);
        {
            Project p;
            ASSERT_TRUE(p.Open(path));
            RowCursor row;
            ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false));
            ASSERT_TRUE(row.SetFieldText(since, typed));
            EXPECT_EQ(stored(p), "2023-11-13 14:30:00");
        }
        for (const char *reader : {"en_US.UTF-8", "de_DE.UTF-8", "C.UTF-8", writer})
            EXPECT_EQ(readAndRewrite(reader, when), "2023-11-13 14:30:00") << reader;
    }
    // What older versions stored, read under every locale and written back
    // in the one form.
    for (const char *old : {"11/13/2023 2:30 PM", "13.11.2023 14:30", "2023-11-13 14:30",
                            "2023-11-13 14:30:00"}) {
        for (const char *reader : {"en_US.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
            SCOPED_TRACE(std::string(old) + " under " + reader);
            plant(QString::fromLatin1(old));
            EXPECT_EQ(readAndRewrite(reader, when), "2023-11-13 14:30:00");
        }
    }
    // A text no form reads shows nothing and survives every rewrite.
    for (const char *reader : {"en_US.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
        plant(QStringLiteral("Herbst 2023"));
        EXPECT_EQ(readAndRewrite(reader, QDateTime()), "Herbst 2023") << reader;
    }
    // A day-first text of other settings that reads as another day under
    // these is kept as stored, not rewritten as the day read here; a day
    // the user changes is stored in the one form.
    const QDateTime mayFirst(QDate(2023, 5, 11), QTime(14, 30), Qt::UTC);
    for (const char *reader : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        plant(QStringLiteral("05/11/2023 14:30"));
        EXPECT_EQ(readAndRewrite(reader, mayFirst), "05/11/2023 14:30") << reader;
    }
    {
        Project p;
        ASSERT_TRUE(p.Open(path));
        RowCursor row;
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false));
        ASSERT_TRUE(row.SetFieldText(since, QStringLiteral("2023-11-05 14:30")));
        EXPECT_EQ(stored(p), "2023-11-05 14:30:00");
    }
}

// A stored date is a calendar day and time: one the local clock skips (a
// spring night in Berlin, midnight of the day Sao Paulo's clocks jumped)
// reads as itself, shows, and is written back unchanged; a time typed into
// such a gap is stored as typed.
TEST(DataEngine, DatesTheLocalClockSkipsAreKept)
{
    struct Restore {
        bool hadZone = qEnvironmentVariableIsSet("TZ");
        QByteArray zone = qgetenv("TZ");
        ~Restore()
        {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
            std::setlocale(LC_ALL, "C.UTF-8");
        }
    } restore;
    std::setlocale(LC_ALL, "C.UTF-8");
    const struct {
        const char *zone;
        const char *stored;
        QDateTime value;
    } cases[] = {
        {"Europe/Berlin", "2023-03-26 02:30:00", QDateTime(QDate(2023, 3, 26), QTime(2, 30), Qt::UTC)},
        {"America/Sao_Paulo", "2018-11-04 00:00:00", QDateTime(QDate(2018, 11, 4), QTime(0, 0), Qt::UTC)},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        tzset();
        ASSERT_FALSE(QDateTime(c.value.date(), c.value.time(), Qt::LocalTime).isValid())
            << "the zone no longer skips this time";
        const QString path = dir.filePath(QString::fromLatin1(c.zone).replace('/', '_') + ".tl3");
        int text = 0, field = 0;
        {
            Project p;
            ASSERT_TRUE(p.Open(path));
            ASSERT_NO_FATAL_FAILURE(AddTextAndDateVariable(p, "When", text, field));
            ASSERT_TRUE(p.engine.GetDatabase()->Execute(
                QStringLiteral("INSERT INTO [sys_Values] ([TopicID],[FieldID],[ObjectID],[Value]) "
                               "VALUES (5,%1,%2,'%3')")
                    .arg(field)
                    .arg(text)
                    .arg(QLatin1String(c.stored))));
        }
        for (int round = 0; round < 2; ++round) {
            Project p;
            ASSERT_TRUE(p.Open(path));
            RowCursor row;
            FieldCell cell;
            ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, text, row, false) && row.GetField(field, cell));
            EXPECT_EQ(DateTimeFromOleDate(cell.GetDate().m_date), c.value);
            EXPECT_EQ(cell.GetValueText(), c.value.toString("yyyy-MM-dd HH:mm"));
            EXPECT_TRUE(row.WriteRow(false, true));
            EXPECT_EQ(p.engine.GetDatabase()
                          ->QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Values] WHERE [FieldID]=%1").arg(field))
                          .ToText(),
                      QLatin1String(c.stored));
        }
    }
    // Typed into Berlin's spring gap under German settings.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const FieldDef def(1, "When", "When", FIELD_TYPE_DATE, FIELD_STATE_VISIBLE, 0);
    unsigned char bytes[OLE_DATE_CELL_SIZE] = {};
    FieldCell cell;
    static_cast<FieldDef &>(cell) = def;
    cell.m_cell = bytes;
    ASSERT_TRUE(cell.SetFromText(QStringLiteral("26.03.23 02:30")));
    EXPECT_EQ(cell.GetValueText(), QStringLiteral("26.03.2023 02:30"));
}

TEST(DataEngine, OpenFilesAreExclusiveAndDamagedFilesAreLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.tl3");
    CDataEngine first;
    ASSERT_TRUE(first.OpenDatabase(path));
    CDataEngine second(QString::fromLatin1(DATA_ROLE_EXCHANGE));
    EXPECT_FALSE(second.OpenDatabase(path));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(second.LastError().IsError());
    EXPECT_TRUE(first.SetSetupValue("still", "mine"));

    // Compacting writes a copy and keeps the engine working on its file.
    QString error;
    EXPECT_TRUE(first.Compact(dir.filePath("copy.tl3"), error));
    EXPECT_FALSE(first.Compact(dir.filePath("copy.tl3"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(first.SetSetupValue("after", "compact"));
    first.Close();

    const QString other = dir.filePath("other.tl3");
    {
        CSqlDatabase db; // a database, but not a project
        ASSERT_TRUE(db.Create(other));
        ASSERT_TRUE(db.Execute(
            "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1); PRAGMA journal_mode=DELETE"));
    }
    const QString garbage = dir.filePath("garbage.tl3");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, '#'));
    }
    for (const QString &damaged : {other, garbage}) {
        const QByteArray before = FileHash(damaged);
        CDataEngine engine;
        EXPECT_FALSE(engine.OpenDatabase(damaged));
        EXPECT_TRUE(engine.LastError().IsError());
        EXPECT_EQ(FileHash(damaged), before);
    }
}

TEST(DataEngine, BulkWritesCommitOrRollBackTogether)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    {
        auto bulk = p.engine.BeginBulk();
        ASSERT_TRUE(bulk->IsActive());
        RowCursor cursor;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(p.store.NewRow(TOPIC_CODINGS, cursor, 0));
            cursor.SetInt(5, i);
            ASSERT_TRUE(cursor.WriteRow(false, false));
        }
        EXPECT_TRUE(bulk->Commit());
    }
    {
        auto bulk = p.engine.BeginBulk();
        p.engine.GetDatabase()->Execute("DELETE FROM Codings");
    }
    EXPECT_EQ(p.Count("SELECT count(*) FROM Codings"), 1000);
    EXPECT_EQ(p.Count("SELECT sum(StartChar) FROM Codings"), 999 * 1000 / 2);
}

TEST(DataEngine, ProjectKilledWhileWritingStillOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.tl3");
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(path));
    }
    ASSERT_TRUE(KillWriterMidway("WritesTextsUntilKilled", {path}, 30000));

    Project p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(p.engine.GetDatabase()->QueryValue("PRAGMA integrity_check").ToText(), "ok");
    EXPECT_GE(p.store.GetRowCount(TOPIC_TEXTS), 250);
    EXPECT_EQ(p.store.GetRowCount(TOPIC_TEXTS), p.Count("SELECT count(*) FROM Texts"));
}

TEST(DataEngine, RecordsetCellsAndDamagedBlobs)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    CSqlDatabase *db = p.engine.GetDatabase();
    QByteArray packed(400, 'r');
    PackBlob(packed);
    const QByteArray damaged = packed.left(packed.size() - 6);
    ASSERT_TRUE(db->Execute("INSERT INTO Texts (ID, Name, Text) VALUES (1, ?1, ?2)",
                            {CSqlValue::FromText(QString(80, 'n')), CSqlValue::FromBlob(damaged)}));
    ASSERT_TRUE(db->Execute("INSERT INTO sys_Setup ([Key], [Data]) VALUES ('Broken', ?1)",
                            {CSqlValue::FromBlob(damaged)}));
    ASSERT_TRUE(p.engine.LoadTopic(p.store.GetTopic(TOPIC_TEXTS)));

    RowCursor cursor;
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, 1, cursor, true));
    EXPECT_EQ(cursor.GetText(6), QString(63, 'n')); // a text cell keeps 63 characters
    FieldCell blob;
    ASSERT_TRUE(cursor.GetField(5, blob));
    ASSERT_NE(blob.GetBlob(), nullptr);
    EXPECT_EQ(*blob.GetBlob(), damaged); // as stored, never a crash
    QByteArray data("previous");
    EXPECT_FALSE(p.engine.GetSetupData("Broken", data));
    EXPECT_EQ(data, damaged);

    // Writing a blob cell leaves the cursor's copy packed.
    CSqlRecordset rs(db, "SELECT * FROM [Texts] WHERE [ID]=1");
    ASSERT_TRUE(rs.IsOpen());
    ASSERT_TRUE(rs.Edit());
    blob.SetBlob(new QByteArray(1000, 'z'));
    ASSERT_TRUE(rs.WriteCell(blob));
    EXPECT_TRUE(blob.GetBlob()->startsWith("*ZIP*"));
    ASSERT_TRUE(rs.Update());
    cursor.Free();
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, 1, cursor, true));
    ASSERT_TRUE(cursor.GetField(5, blob));
    EXPECT_EQ(*blob.GetBlob(), QByteArray(1000, 'z') + '\0');
    // A recordset over a missing table stays closed and reads nothing.
    CSqlRecordset missing(db, "SELECT * FROM [Nowhere]");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.ReadCell(blob));
}

// Stored names reach their cells whole when they fit, cut at the cell's
// length when not, never in the middle of a surrogate pair, in any script.
TEST(DataEngine, TextCellsHoldStoredTextsUpToTheirLength)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    const QString a62(62, 'a');
    const QString a63(63, 'a');
    const struct {
        CSqlValue stored;
        QString cell;
    } cases[] = {
        {CSqlValue::FromText(QString()), QString()},
        {CSqlValue::FromText(QStringLiteral("Ada")), QStringLiteral("Ada")},
        {CSqlValue::FromText(a63), a63},
        {CSqlValue::FromText(a63 + QStringLiteral("bbb")), a63},
        {CSqlValue::FromText(QString::fromUtf8("Zo\u00eb \u00c5ngstr\u00f6m")),
         QString::fromUtf8("Zo\u00eb \u00c5ngstr\u00f6m")},
        {CSqlValue::FromText(a63 + QString::fromUtf8("\u00e9")), a63},
        {CSqlValue::FromText(QStringLiteral("x") + QString::fromUtf8("\u00e9") + a63),
         (QStringLiteral("x") + QString::fromUtf8("\u00e9") + a63).left(63)},
        {CSqlValue::FromText(a62 + QString::fromUtf8("\U00010400")), a62},
        {CSqlValue::FromBlob("xy"), QString()}, // not a text: the cell stays empty
        {CSqlValue(), QString()},
    };
    CSqlDatabase *db = p.engine.GetDatabase();
    int id = 0;
    for (const auto &c : cases)
        ASSERT_TRUE(db->Execute("INSERT INTO Texts (ID, [Index], Name) VALUES (?1, ?1, ?2)",
                                {CSqlValue::FromInt(++id), c.stored}));
    ASSERT_TRUE(p.engine.LoadTopic(p.store.GetTopic(TOPIC_TEXTS)));
    id = 0;
    for (const auto &c : cases) {
        RowCursor cursor;
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, ++id, cursor, false));
        EXPECT_EQ(cursor.GetText(6), c.cell) << "case " << id;
    }
}

TEST(DataEngine, ColumnNamesWithPercentSignsAreWrittenAsTheyAre)
{
    // A column name from the file is only ever a name: "%1" in it must not be
    // taken for a place of the statement's parameters.
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    FieldDef rate(0, "Rate", "Rate%1", FIELD_TYPE_TEXT, FIELD_STATE_VISIBLE | FIELD_STATE_USER, 0);
    ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, rate));
    RowCursor cursor;
    ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 0));
    const int key = cursor.GetKey();
    cursor.SetText(rate.m_id, "first");
    ASSERT_TRUE(cursor.WriteRow(false, true));
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, key, cursor, false));
    cursor.SetText(rate.m_id, "second");
    cursor.SetText(6, "renamed");
    ASSERT_TRUE(cursor.WriteRow(false, true));
    EXPECT_EQ(p.engine.GetDatabase()
                  ->QueryValue("SELECT [Rate%1] FROM Texts WHERE ID=" + QString::number(key))
                  .ToText(),
              "second");
    EXPECT_EQ(p.Count("SELECT count(*) FROM Texts WHERE Name='renamed'"), 1);
}

TEST(DataEngine, KeptWritePlansFollowTheFileAndTheFields)
{
    QTemporaryDir dir;
    Project p;
    ASSERT_TRUE(p.Open(dir.filePath("p.tl3")));
    CSqlDatabase *db = p.engine.GetDatabase();
    auto name = [&](int key) {
        return db->QueryValue("SELECT Name FROM Texts WHERE ID=?1", {CSqlValue::FromInt(key)})
            .ToText();
    };
    RowCursor cursor;
    ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 0));
    const int first = cursor.GetKey();
    cursor.SetText(6, "first");
    ASSERT_TRUE(cursor.WriteRow(false, false));

    // A key that is new to memory but that the file holds already is
    // updated, never added a second time.
    ASSERT_TRUE(db->Execute("INSERT INTO Texts (ID, Name) VALUES (50, 'stored')"));
    ASSERT_TRUE(p.store.NewRow(TOPIC_TEXTS, cursor, 50));
    cursor.SetText(6, "written");
    ASSERT_TRUE(cursor.WriteRow(false, false));
    EXPECT_EQ(p.Count("SELECT count(*) FROM Texts WHERE ID=50"), 1);
    EXPECT_EQ(name(50), "written");

    // A field that stops being stored after rows were written is left alone
    // from then on, and written again once it is stored again.
    FieldDef def;
    ASSERT_TRUE(p.store.GetFieldDef(TOPIC_TEXTS, 6, def));
    const struct {
        int state;
        const char *text;
        const char *stored;
    } steps[] = {
        {def.m_state | FIELD_STATE_TRANSIENT, "not stored", "first"},
        {def.m_state, "stored again", "stored again"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.text);
        ASSERT_TRUE(p.store.SetFieldState(TOPIC_TEXTS, 6, step.state));
        ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, first, cursor, false));
        cursor.SetText(6, step.text);
        ASSERT_TRUE(cursor.WriteRow(false, false));
        EXPECT_EQ(name(first), step.stored);
    }

    // A column added after rows were written is written with the next full row.
    FieldDef place(0, "Place", QString(), FIELD_TYPE_TEXT, FIELD_STATE_VISIBLE | FIELD_STATE_USER,
                   0);
    ASSERT_TRUE(p.store.AddField(TOPIC_TEXTS, place));
    ASSERT_TRUE(p.store.ReadRow(TOPIC_TEXTS, first, cursor, false));
    cursor.SetText(place.m_id, "Berlin");
    ASSERT_TRUE(cursor.WriteRow(false, true));
    EXPECT_EQ(db->QueryValue("SELECT [" + place.m_source + "] FROM Texts WHERE ID=?1",
                             {CSqlValue::FromInt(first)})
                  .ToText(),
              "Berlin");
}
