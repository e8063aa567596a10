#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_table_def.h"
#include "platform/sql_transaction.h"
#include "support/killed_writer.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{

// Another program's exclusive open of the file: 1 when it opened it.
TEST_CHILD_PART(OpensExclusively)
{
    CSqlDatabase second;
    return second.Open(args.value(0), SqlOpenMode::Exclusive) ? 1 : 0;
}

// Writes whole transactions of rows into the file until it is killed.
TEST_CHILD_PART(WritesItemsUntilKilled)
{
    CSqlDatabase writer;
    if (!writer.Open(args.value(0), SqlOpenMode::Exclusive))
        return 2;
    const QByteArray blob(4000, 'b');
    for (int round = 0;; ++round) {
        CSqlTransaction transaction(&writer);
        for (int i = 0; i < 200; ++i)
            writer.Execute(QStringLiteral("INSERT INTO [Items] ([ID],[Data]) VALUES (?1,?2)"),
                           {CSqlValue::FromInt(round * 1000 + i), CSqlValue::FromBlob(blob)});
        transaction.Commit();
        if (round == 3)
            TellParent("ready");
    }
}

struct SqlFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    CSqlDatabase db;
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("p.tl3"));
        ASSERT_TRUE(db.Create(path));
        CSqlTableDef table(&db, QStringLiteral("Items"));
        ASSERT_TRUE(table.Create({{QStringLiteral("ID"), SqlColumnType::Long},
                                  {QStringLiteral("Name"), SqlColumnType::Text, 64},
                                  {QStringLiteral("Weight"), SqlColumnType::Double},
                                  {QStringLiteral("Data"), SqlColumnType::LongBinary}}));
        ASSERT_TRUE(table.CreateIndex({QStringLiteral("ID")}));
    }
};

} // namespace

TEST_F(SqlFixture, CreateRefusesExistingFileAndSecondOpenIsRefused)
{
    CSqlDatabase other;
    EXPECT_FALSE(other.Create(path));
    EXPECT_FALSE(other.Open(path, SqlOpenMode::Exclusive));
    EXPECT_TRUE(other.LastError().IsError());

    // Another process is refused too, not only another connection of this one.
    EXPECT_EQ(RunChildProgram("OpensExclusively", {path}), 0);

    db.Close();
    EXPECT_TRUE(other.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(other.QueryValue(QStringLiteral("PRAGMA journal_mode")).ToText(),
              QStringLiteral("wal"));
}

TEST_F(SqlFixture, DynasetAddsEditsAndReadsByColumnName)
{
    {
        CSqlDynaset rs(&db);
        ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Items] WHERE [ID]=1;")));
        EXPECT_TRUE(rs.IsEOF());
        ASSERT_TRUE(rs.AddNew());
        rs.SetValue(QStringLiteral("ID"), CSqlValue::FromInt(1));
        rs.SetValue(QStringLiteral("name"), CSqlValue::FromText(QStringLiteral("it's")));
        rs.SetValue(QStringLiteral("Weight"), CSqlValue::FromDouble(2.5));
        rs.SetValue(QStringLiteral("Data"), CSqlValue::FromBlob(QByteArray("\0\1\2", 3)));
        ASSERT_TRUE(rs.Update());
    }
    CSqlDynaset rs(&db);
    ASSERT_TRUE(
        rs.Open(QStringLiteral("SELECT [Name], [Weight], [Data] FROM [Items] WHERE [ID]=?1"),
                {CSqlValue::FromInt(1)}));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldCount(), 3);
    EXPECT_EQ(rs.GetValue(QStringLiteral("NAME")).ToText(), QStringLiteral("it's"));
    EXPECT_EQ(rs.GetValue(QStringLiteral("Weight")).ToDouble(), 2.5);
    EXPECT_EQ(rs.GetValue(QStringLiteral("Data")).ToBlob(), QByteArray("\0\1\2", 3));
    EXPECT_TRUE(rs.GetValue(QStringLiteral("Missing")).IsNull());
    ASSERT_TRUE(rs.Edit());
    rs.SetValue(QStringLiteral("Data"), CSqlValue());
    ASSERT_TRUE(rs.Update());
    EXPECT_TRUE(db.QueryValue(QStringLiteral("SELECT [Data] FROM [Items]")).IsNull());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt(), 1);

    // Aggregates are read only; a failing statement is an error value.
    CSqlDynaset max(&db);
    ASSERT_TRUE(max.Open(QStringLiteral("SELECT Max(ID) As [MaxID] FROM [Items];")));
    EXPECT_EQ(max.GetValue(QStringLiteral("MaxID")).ToInt(), 1);
    EXPECT_FALSE(max.AddNew());
    CSqlDynaset bad(&db);
    EXPECT_FALSE(bad.Open(QStringLiteral("SELECT * FROM [Nowhere]")));
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_TRUE(db.LastError().IsError());
}

TEST_F(SqlFixture, DynasetEditKeepsColumnNamesThatLookLikePlaceholders)
{
    CSqlTableDef table(&db, QStringLiteral("Odd"));
    ASSERT_TRUE(table.Create({{QStringLiteral("ID"), SqlColumnType::Long},
                              {QStringLiteral("Share%1"), SqlColumnType::Text, 16}}));
    ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Odd] VALUES (1, 'old')")));
    CSqlDynaset rs(&db);
    ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [Odd]")));
    ASSERT_TRUE(rs.Edit());
    rs.SetValue(QStringLiteral("Share%1"), CSqlValue::FromText(QStringLiteral("new")));
    ASSERT_TRUE(rs.Update());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT [Share%1] FROM [Odd]")).ToText(),
              QStringLiteral("new"));
}

TEST_F(SqlFixture, QueryValueReportsParametersThatCannotBeBound)
{
    const CSqlValue value = db.QueryValue(QStringLiteral("SELECT ?1"),
                                          {CSqlValue::FromInt(1), CSqlValue::FromInt(2)});
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(db.LastError().IsError());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT ?1"), {CSqlValue::FromInt(3)}).ToInt(), 3);
    EXPECT_FALSE(db.LastError().IsError());
}

// A file from elsewhere may hold any real where an integer is read: it is
// cut toward zero and held to the integer range, as the database itself does.
TEST_F(SqlFixture, RealsReadAsIntegersStayInRange)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    struct Case {
        const char *real;
        qint64 expected;
    };
    const Case cases[] = {
        {"3.9", 3},         {"-3.9", -3},     {"1e300", top},
        {"-1e300", bottom}, {"9.3e18", top}, {"9223372036854775808.0", top},
        {"-9223372036854775808.0", bottom},  {"9e999", top}, {"-9e999", bottom},
    };
    for (const Case &c : cases) {
        const QString sql = QStringLiteral("SELECT %1").arg(QLatin1String(c.real));
        ASSERT_EQ(db.QueryValue(sql).GetKind(), CSqlValue::Real) << c.real;
        EXPECT_EQ(db.QueryValue(sql).ToInt(), c.expected) << c.real;
        // The same column read back through a table row.
        ASSERT_TRUE(db.Execute(QStringLiteral("DELETE FROM [Items]")));
        ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] (ID, Weight) VALUES (1, %1)")
                                   .arg(QLatin1String(c.real))));
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT Weight FROM [Items]")).ToInt(), c.expected)
            << c.real;
    }
    EXPECT_EQ(CSqlValue::FromDouble(std::nan("")).ToInt(), 0);
}

TEST_F(SqlFixture, TableDefinitionsAddAndDropColumns)
{
    ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] ([ID],[Name]) VALUES (7,'seven')")));
    CSqlTableDef table(&db, QStringLiteral("Items"));
    EXPECT_EQ(table.GetColumnCount(), 4);
    ASSERT_TRUE(table.AddColumn({QStringLiteral("Last"), SqlColumnType::Date}));
    // A column in the middle keeps the rows and the index.
    ASSERT_TRUE(table.AddColumn({QStringLiteral("Second"), SqlColumnType::Long}, 2));
    EXPECT_EQ(table.GetColumnNames(),
              QStringList({"ID", "Second", "Name", "Weight", "Data", "Last"}));
    EXPECT_TRUE(table.HasIndex());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT [Name] FROM [Items] WHERE [ID]=7")).ToText(),
              QStringLiteral("seven"));
    ASSERT_TRUE(table.DropColumn(QStringLiteral("Second")));
    EXPECT_FALSE(table.HasColumn(QStringLiteral("second")));
    EXPECT_EQ(table.GetColumns().at(1).size, 64);
    // Names that cannot be quoted are refused, never spliced.
    EXPECT_FALSE(
        table.AddColumn({QStringLiteral("x] INTEGER; DROP TABLE [Items"), SqlColumnType::Long}));
    EXPECT_TRUE(table.Exists());
}

TEST_F(SqlFixture, TransactionsRollBackUnlessCommittedAndNest)
{
    {
        CSqlTransaction outer(&db);
        ASSERT_TRUE(outer.IsActive());
        db.Execute(QStringLiteral("INSERT INTO [Items] ([ID]) VALUES (1)"));
        {
            CSqlTransaction inner(&db);
            db.Execute(QStringLiteral("INSERT INTO [Items] ([ID]) VALUES (2)"));
        } // inner rolled back
        EXPECT_TRUE(outer.Commit());
    }
    {
        CSqlTransaction dropped(&db);
        db.Execute(QStringLiteral("INSERT INTO [Items] ([ID]) VALUES (3)"));
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT group_concat(ID) FROM [Items]")).ToText(),
              QStringLiteral("1"));
}

TEST_F(SqlFixture, DamagedFilesAreRefusedUntouchedAndCompactWritesACopy)
{
    ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] ([ID]) VALUES (1)")));
    const QString copy = dir.filePath(QStringLiteral("copy.tl3"));
    ASSERT_TRUE(db.CompactInto(copy));
    EXPECT_FALSE(db.CompactInto(copy)); // never over an existing file
    db.Close();

    QByteArray bytes;
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"garbage", QByteArray(4096, 'x')},
        {"header", QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\xff')},
        {"truncated", bytes.left(100)},
    };
    for (const auto &c : cases) {
        const QString bad = dir.filePath(QString::fromLatin1(c.name));
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        const QByteArray before = FileHash(bad);
        CSqlDatabase other;
        EXPECT_FALSE(other.Open(bad, SqlOpenMode::Exclusive)) << c.name;
        EXPECT_TRUE(other.LastError().IsError()) << c.name;
        EXPECT_EQ(FileHash(bad), before) << c.name;
    }

    {
        CSqlDatabase writer;
        ASSERT_TRUE(writer.Open(copy, SqlOpenMode::Exclusive));
        ASSERT_TRUE(writer.UseRollbackJournal());
    }
    // Shared readers do not lock each other out.
    CSqlDatabase reader, second;
    ASSERT_TRUE(reader.Open(copy, SqlOpenMode::ReadOnlyShared));
    ASSERT_TRUE(second.Open(copy, SqlOpenMode::ReadOnlyShared));
    EXPECT_EQ(second.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt(), 1);
    EXPECT_EQ(reader.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt(), 1);
    EXPECT_FALSE(reader.Execute(QStringLiteral("DELETE FROM [Items]")));
}

TEST_F(SqlFixture, KilledWriterLeavesAnIntactFile)
{
    db.Close();
    ASSERT_TRUE(KillWriterMidway("WritesItemsUntilKilled", {path}, 20000));

    CSqlDatabase reopened;
    ASSERT_TRUE(reopened.Open(path, SqlOpenMode::Exclusive));
    EXPECT_EQ(reopened.QueryValue(QStringLiteral("PRAGMA integrity_check")).ToText(),
              QStringLiteral("ok"));
    // Whole transactions only.
    EXPECT_EQ(reopened.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt() % 200, 0);
    EXPECT_GE(reopened.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt(), 800);
}

// A failed open never writes a log that lay beside the file into it, nor
// removes it: a copy put back beside the log of a later session, a damaged
// log, and the file's own log when the open is refused for another reason.
TEST_F(SqlFixture, AFailedOpenLeavesTheFileAndTheLogBesideItAsTheyWere)
{
    auto addRows = [this](int from, int count) {
        CSqlTransaction bulk(&db);
        for (int i = from; i < from + count; ++i)
            ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] ([ID],[Name],[Data]) "
                                                  "VALUES (?1,'row',zeroblob(1500))"),
                                   {CSqlValue::FromInt(i)}));
        ASSERT_TRUE(bulk.Commit());
    };
    auto reopen = [this] {
        ASSERT_TRUE(db.Close());
        ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    };
    const QString log = path + QStringLiteral("-wal");

    // The backup of an early state; later sessions wrote the file on, and
    // the last one ended without writing its log back.
    addRows(1, 100);
    reopen();
    const QByteArray backup = ReadFile(path);
    addRows(101, 300);
    reopen();
    ASSERT_TRUE(db.Execute(QStringLiteral("DELETE FROM [Items] WHERE [ID] % 3 = 0")));
    addRows(1000, 200);
    const QByteArray staleLog = ReadFile(log);
    reopen();
    const QByteArray current = ReadFile(path);

    // The file's own log, once with rows (taken while the command that
    // wrote them is under way, before its write-back) and once with a schema
    // it damaged.
    QByteArray ownLog;
    {
        CCommandScope command;
        addRows(2000, 10);
        ownLog = ReadFile(log);
    }
    ASSERT_TRUE(db.Close());
    WriteFile(path, current);
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    ASSERT_TRUE(db.Execute(QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET "
                                          "sql='CREATE TABLE [Items] (' WHERE name='Items'")));
    const QByteArray damagedLog = ReadFile(log);
    db.Close();

    // Reads every row, as loading a project does.
    auto readAll = [](CSqlDatabase &d) {
        d.QueryValue(QStringLiteral("SELECT sum(length([Data])) FROM [Items]"));
        return !d.LastError().IsError();
    };
    auto refuse = [](CSqlDatabase &) { return false; };
    const struct {
        const char *name;
        QByteArray file, log;
        std::function<bool(CSqlDatabase &)> validate;
        bool logAtFault;
    } cases[] = {
        {"backup beside a later log", backup, staleLog, readAll, true},
        {"damaged log", current, damagedLog, readAll, true},
        {"own log, file refused", current, ownLog, refuse, false},
    };
    for (const auto &c : cases) {
        const QString file = dir.filePath(QStringLiteral("restored.tl3"));
        WriteFile(file, c.file);
        WriteFile(file + QStringLiteral("-wal"), c.log);
        const QStringList folder = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        CSqlDatabase other;
        EXPECT_FALSE(other.Open(file, SqlOpenMode::Exclusive, c.validate)) << c.name;
        EXPECT_EQ(other.LogNotOfFile(), c.logAtFault) << c.name;
        EXPECT_EQ(other.LastError().message.contains(QStringLiteral("restored.tl3-wal")),
                  c.logAtFault)
            << c.name << other.LastError().message.toStdString();
        EXPECT_FALSE(other.IsOpen()) << c.name;
        EXPECT_TRUE(ReadFile(file) == c.file) << c.name;
        EXPECT_TRUE(ReadFile(file + QStringLiteral("-wal")) == c.log) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), folder) << c.name;
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
    }

    // The file alone, without the log, opens as it was stored.
    const QString file = dir.filePath(QStringLiteral("alone.tl3"));
    WriteFile(file, backup);
    CSqlDatabase alone;
    ASSERT_TRUE(alone.Open(file, SqlOpenMode::Exclusive, readAll));
    EXPECT_EQ(alone.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt(), 100);
}

// A log left by a session that did not end is taken in only after byte
// copies of the file and of the log were put beside them. A log written on
// another state of the file is refused by its mark before anything is read
// into it, also where the two together would read soundly; copies that
// cannot be written refuse the open.
TEST_F(SqlFixture, ALogOfAnEarlierSessionIsCopiedFirstAndOneOfAnotherStateIsRefused)
{
    const QString log = path + QStringLiteral("-wal");
    {
        CSqlTransaction bulk(&db);
        for (int i = 1; i <= 40; ++i)
            ASSERT_TRUE(db.Execute(
                QStringLiteral("INSERT INTO [Items] ([ID],[Name]) VALUES (?1,'first')"),
                {CSqlValue::FromInt(i)}));
        ASSERT_TRUE(bulk.Commit());
    }
    ASSERT_TRUE(db.Close());
    const QByteArray backup = ReadFile(path);

    // A later session: one run of the log taken into the file, the next one
    // still in the log when the session ended.
    ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
    ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE [Items] SET [Name]='second'")));
    ASSERT_EQ(db.WriteBackNow(), CSqlDatabase::WriteBack::Done);
    ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE [Items] SET [Name]='third'")));
    const QByteArray laterFile = ReadFile(path);
    const QByteArray laterLog = ReadFile(log);
    ASSERT_FALSE(laterLog.isEmpty());

    auto place = [this](const QString &name, const QByteArray &file, const QByteArray &wal) {
        const QString target = dir.filePath(name);
        WriteFile(target, file);
        WriteFile(target + QStringLiteral("-wal"), wal);
        return target;
    };
    auto names = [](CSqlDatabase &d) {
        return d.QueryValue(QStringLiteral("SELECT group_concat(DISTINCT [Name]) FROM [Items]"))
            .ToText();
    };

    // The backup with that log reads soundly as the library reads it, and
    // shows the later names over the backup.
    {
        const QString mix = place(QStringLiteral("mix.tl3"), backup, laterLog);
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(mix.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok");
        sqlite3_finalize(stmt);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(raw);
    }
    // Here it is refused before anything is taken in.
    {
        const QString restored = place(QStringLiteral("restored.tl3"), backup, laterLog);
        const QStringList folder = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        CSqlDatabase other;
        EXPECT_FALSE(other.Open(restored, SqlOpenMode::Exclusive));
        EXPECT_TRUE(other.LogNotOfFile());
        EXPECT_TRUE(other.LastError().message.contains(QStringLiteral("restored.tl3-wal")));
        EXPECT_TRUE(ReadFile(restored) == backup);
        EXPECT_TRUE(ReadFile(restored + QStringLiteral("-wal")) == laterLog);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), folder);
    }
    // The file's own log is taken in, after the copies.
    {
        const QString crashed = place(QStringLiteral("crashed.tl3"), laterFile, laterLog);
        CSqlDatabase other;
        ASSERT_TRUE(other.Open(crashed, SqlOpenMode::Exclusive, [&](CSqlDatabase &d) {
            return d.RecoversLog() && names(d) == QStringLiteral("third");
        })) << other.LastError().message.toStdString();
        EXPECT_EQ(other.RecoveryFileCopy(), crashed + QStringLiteral(".before-recovery"));
        EXPECT_EQ(other.RecoveryLogCopy(), crashed + QStringLiteral("-wal.before-recovery"));
        EXPECT_TRUE(ReadFile(other.RecoveryFileCopy()) == laterFile);
        EXPECT_TRUE(ReadFile(other.RecoveryLogCopy()) == laterLog);
        ASSERT_TRUE(other.Close());
        EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-wal")));
        CSqlDatabase again;
        ASSERT_TRUE(again.Open(crashed, SqlOpenMode::Exclusive));
        EXPECT_FALSE(again.RecoversLog());
        EXPECT_EQ(names(again), QStringLiteral("third"));
    }
    // Copies that cannot be written (no file may grow as large as the
    // log's) refuse the open and leave nothing of them behind.
    {
        const QString blocked = place(QStringLiteral("blocked.tl3"), laterFile, laterLog);
        const QStringList folder = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        CSqlDatabase other;
        {
            const CFileSizeLimit limit(rlim_t(laterLog.size() - 1));
            EXPECT_FALSE(other.Open(blocked, SqlOpenMode::Exclusive));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), folder);
        EXPECT_TRUE(other.RecoveryCopiesFailed());
        EXPECT_EQ(other.RecoveryCopiesNeed(), laterFile.size() + laterLog.size());
        EXPECT_FALSE(other.LogNotOfFile());
        EXPECT_TRUE(ReadFile(blocked) == laterFile);
        EXPECT_TRUE(ReadFile(blocked + QStringLiteral("-wal")) == laterLog);
    }
}

TEST_F(SqlFixture, ACommandWritesTheLogBackOnceWhenItEndsAndTheLogKeepsItsRoom)
{
    const QString log = path + QStringLiteral("-wal");
    // Rows in a copy of the file taken without its log.
    auto rowsInFileAlone = [this] {
        const QString copy = dir.filePath(QStringLiteral("copy.tl3"));
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return qint64(-1);
        CSqlDatabase alone;
        if (!alone.Open(copy, SqlOpenMode::Exclusive))
            return qint64(-1);
        return alone.QueryValue(QStringLiteral("SELECT count(*) FROM [Items]")).ToInt();
    };
    auto addRow = [this](int id, int bytes = 100) {
        CSqlTransaction bulk(&db);
        ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] ([ID],[Name],[Data]) "
                                              "VALUES (?1,'row',zeroblob(?2))"),
                               {CSqlValue::FromInt(id), CSqlValue::FromInt(bytes)}));
        ASSERT_TRUE(bulk.Commit());
    };

    // Outside a command the end of each bulk write is in the file at once.
    const int before = db.WriteBacksDone();
    addRow(1);
    addRow(2);
    EXPECT_EQ(db.WriteBacksDone(), before + 2);
    EXPECT_EQ(rowsInFileAlone(), 2);

    // Inside one, nothing until the outermost scope ends, then once.
    {
        CCommandScope command;
        for (int id = 3; id < 23; ++id) {
            CCommandScope inner;
            addRow(id);
        }
        EXPECT_EQ(db.WriteBacksDone(), before + 2);
        EXPECT_TRUE(db.WriteBackDue());
        EXPECT_EQ(rowsInFileAlone(), 2);
    }
    EXPECT_EQ(db.WriteBacksDone(), before + 3);
    EXPECT_FALSE(db.WriteBackDue());
    EXPECT_EQ(rowsInFileAlone(), 22);

    // With an observer the scope's end hands the write-back over to it.
    int handed = 0;
    db.SetCommandObserver([&handed] { ++handed; });
    {
        CCommandScope command;
        addRow(23);
        addRow(24);
    }
    EXPECT_EQ(handed, 1);
    EXPECT_TRUE(db.WriteBackDue());
    // The write-back leaves the log file its length for the next writes.
    const qint64 logBytes = QFileInfo(log).size();
    ASSERT_GT(logBytes, 0);
    EXPECT_EQ(db.WriteBackNow(), CSqlDatabase::WriteBack::Done);
    EXPECT_EQ(QFileInfo(log).size(), logBytes);
    EXPECT_EQ(rowsInFileAlone(), 24);
    db.SetCommandObserver({});

    // A long log (7 MB of rows in one commit) is cut back to a bounded
    // length once it was written back: the next run of the log begins then.
    {
        CSqlTransaction bulk(&db);
        for (int id = 100; id < 1300; ++id)
            ASSERT_TRUE(db.Execute(QStringLiteral("INSERT INTO [Items] ([ID],[Name],[Data]) "
                                                  "VALUES (?1,'row',zeroblob(6000))"),
                                   {CSqlValue::FromInt(id)}));
        ASSERT_TRUE(bulk.Commit());
    }
    EXPECT_EQ(rowsInFileAlone(), 1224);
    EXPECT_LE(QFileInfo(log).size(), 4 << 20);
    EXPECT_GT(QFileInfo(log).size(), 0);
    addRow(2000);
    EXPECT_LE(QFileInfo(log).size(), 4 << 20);
}

// A transaction that changes more of the file than its journals keep in
// memory: the journal moves into a temporary file, and the work is kept, on
// a disk with room. Each guard's journal holds every page of the file that
// it changed, here some 8 MiB, and so does a single statement's.
TEST_F(SqlFixture, WorkBeyondTheJournalsRoomInMemoryIsKept)
{
    ASSERT_TRUE(db.Execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
        "INSERT INTO [Items] ([ID], [Name], [Data]) SELECT i, 'x', randomblob(1000) FROM n")));
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "under a guard of its own" : "one statement");
        CSqlTransaction outer(&db);
        ASSERT_TRUE(outer.IsActive());
        std::unique_ptr<CSqlTransaction> inner(nested ? new CSqlTransaction(&db) : nullptr);
        EXPECT_TRUE(db.Execute(QStringLiteral("UPDATE [Items] SET [Data] = randomblob(1000)")))
            << db.LastError().message.toStdString();
        if (inner)
            EXPECT_TRUE(inner->Commit()) << db.LastError().message.toStdString();
        EXPECT_TRUE(outer.Commit()) << db.LastError().message.toStdString();
        EXPECT_FALSE(db.Refusal().IsError()) << db.Refusal().message.toStdString();
    }
    // Taken back as a whole, too.
    const QByteArray before = db.QueryValue(QStringLiteral("SELECT [Data] FROM [Items] WHERE [ID] = 7"))
                                  .ToBlob();
    {
        CSqlTransaction outer(&db);
        ASSERT_TRUE(outer.IsActive());
        {
            CSqlTransaction inner(&db);
            ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE [Items] SET [Data] = randomblob(1000)")))
                << db.LastError().message.toStdString();
            inner.Rollback();
        }
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT [Data] FROM [Items] WHERE [ID] = 7")).ToBlob(),
              before);
}
