// Opening projects of every generation through the document: new files,
// current files, older schemas, converted ".tl2"/".t2k" files, and files
// that cannot be opened here.

#include "object_doc_fixture.h"
#include "old_project_builder.h"
#include "project_doc_support.h"
#include "support/full_disk_vfs.h"
#include "support/test_files.h"
#include "support/test_strings.h"

#include "data/message_sink.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/topic_store.h"
#include "platform/progress_text_sink.h"
#include "platform/sql_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <memory>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace
{

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ProjectOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseUiStrings({{57836, QStringLiteral("Text name")},
                      {57841, QStringLiteral("Code name")},
                      {3124, QStringLiteral("Code id")},
                      {5782, QStringLiteral("Variable")},
                      {101950, QStringLiteral("JET %s")},
                      {101951, QStringLiteral("NOT A PROJECT %s")},
                      {101952, QStringLiteral("NOT CONVERTED %s")},
                      // A head that guesses at causes, where the reason is not known;
                      // the plain one where the reason that follows says it.
                      {101953, QStringLiteral("NOT OPENED %s, IN USE, DAMAGED OR READ-ONLY?")},
                      {179402, QStringLiteral("NOT OPENED %s")},
                      {57788, QStringLiteral("UNKNOWN VERSION")},
                      {146471, QStringLiteral("FOREIGN LOG %s")},
                      {147101, QStringLiteral("RECOVERED %s FROM %s AND %s")},
                      {147102, QStringLiteral("INCONSISTENT %s: %s")},
                      {147103, QStringLiteral("NO COPIES %s: %s.")},
                      {147104, QStringLiteral("NEED %s MB IN %s")},
                      {147105, QStringLiteral("DAMAGED AFTER %s OF %s, KEPT IN %s")},
                      {147106, QStringLiteral("SET %s ASIDE TO %s?")}});
        ASSERT_TRUE(dir.isValid());
        doc = std::make_unique<CTalDoc>();
        doc->SetMessageSink(&sink);
        doc->m_strAppTitle = QStringLiteral("TALVER");
        doc->m_panes.Register(&pane);
    }

    void TearDown() override
    {
        doc.reset();
        SetUiStringProvider(nullptr);
    }

    // The frame's two calls: open the file, then (after the old project was
    // cleared) load it.
    bool Open(const QString &path)
    {
        CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
        if (!engine)
            return false;
        doc->ClearProjectData();
        return doc->OnProjectOpened(engine,
                                    path.endsWith(QLatin1String("t2k"), Qt::CaseInsensitive));
    }

    int Count(int topic) { return doc->m_store.GetRowCount(topic); }

    // A fresh document, as after the program ended (the last one closes its project).
    void NewDocument()
    {
        doc = std::make_unique<CTalDoc>();
        doc->SetMessageSink(&sink);
        sink.messages.clear();
    }

    QString Setup(const QString &key)
    {
        QString value;
        doc->GetSetupValue(key, value);
        return value;
    }

    // A small project written by this program, closed again.
    void WriteCurrentProject(const QString &path)
    {
        ASSERT_TRUE(Open(path));
        CTopicStore &store = doc->m_store;
        auto add = [&](int topic, std::initializer_list<std::pair<int, int>> ints,
                       const QString &name = QString(), int nameField = 0) {
            RowCursor row;
            EXPECT_TRUE(store.NewRow(topic, row, 0));
            const int key = row.GetKey();
            for (const auto &[field, value] : ints)
                row.SetInt(field, value);
            if (nameField)
                row.SetText(nameField, name);
            EXPECT_TRUE(row.WriteRow(false, false));
            return key;
        };
        const int group = add(TOPIC_TEXTGROUPS, {}, QStringLiteral("Interviews"), GROUP_FIELD_NAME);
        for (int i = 0; i < 3; ++i)
            add(TOPIC_TEXTS, {{TEXT_FIELD_GROUP, group}}, QStringLiteral("T%1").arg(i + 1),
                TEXT_FIELD_NAME);
        const int code = add(TOPIC_CODEWORDS, {}, QStringLiteral("A"), CODE_FIELD_NAME);
        add(TOPIC_CODEWORDS, {{CODE_FIELD_PARENT, code}}, QStringLiteral("B"), CODE_FIELD_NAME);
        for (int i = 0; i < 4; ++i)
            add(TOPIC_CODINGS, {{CodingField::TEXT_ID, 2}, {CodingField::CODE, code}});
        add(TOPIC_CODINGS,
            {{CodingField::TEXT_ID, 2}, {CodingField::CODE, 0}}); // a retrieval result
        add(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, 2}});
        add(TOPIC_LINKS, {{1, 2}});
        ASSERT_TRUE(doc->OpenText(2));
        // Counters as an older version left them: stale, and not yet checked.
        ASSERT_TRUE(
            doc->SetSetupValue(QStringLiteral("CheckCodingStatistics"), QStringLiteral("0")));
        doc->ClearProjectData();
    }

    // A project written by this program and closed, then changed by a
    // session of another program (an outside edit) that ended without
    // writing its log back: `statements` commit one by one. The file and
    // the log as that session left them.
    void WriteOutsideSession(const QStringList &statements, QByteArray &file, QByteArray &log)
    {
        const QString work = dir.filePath(QStringLiteral("outside%1.tl3").arg(++sessions));
        WriteCurrentProject(work);
        NewDocument();
        ASSERT_TRUE(Open(work)); // counters recounted, closed cleanly
        NewDocument();
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(work.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_wal_autocheckpoint(raw, 0);
        for (const QString &sql : statements)
            ASSERT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sql.toStdString();
        file = ReadFile(work);
        log = ReadFile(work + QStringLiteral("-wal"));
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(raw);
        ASSERT_FALSE(log.isEmpty());
    }

    // Setup keys K0, K1, ... each written by a commit of its own.
    static QStringList SetupKeyCommits(int count)
    {
        QStringList statements;
        for (int i = 0; i < count; ++i)
            statements << QStringLiteral("INSERT INTO [sys_Setup]([Key],[Value],[Data]) "
                                         "VALUES('K%1','v',randomblob(3000))")
                              .arg(i);
        return statements;
    }

    int SetupKeysPresent(int count)
    {
        int present = 0;
        for (int i = 0; i < count; ++i)
            present += Setup(QStringLiteral("K%1").arg(i)) == QLatin1String("v") ? 1 : 0;
        return present;
    }

    QTemporaryDir dir;
    RecordingSink sink;
    LoggingPane pane;
    std::unique_ptr<CTalDoc> doc;
    int sessions = 0;
};

// Says yes to every question.
class AgreeingSink : public RecordingSink
{
public:
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        RecordingSink::ShowMessage(text, caption, style);
        return (style & MSG_BUTTON_MASK) == MSG_YESNO ? ANSWER_YES : ANSWER_OK;
    }
};

TEST_F(ProjectOpenTest, NewProjectIsCreatedAndDefinesTheMemoryTopics)
{
    const QString path = dir.filePath(QStringLiteral("new.tl3"));
    ASSERT_TRUE(Open(path));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_EQ(doc->GetTitle(), path + QStringLiteral(" - TALVER"));
    for (int topic :
         {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_CODEWORDS, TOPIC_CODINGS, TOPIC_MEMOS, TOPIC_LINKS})
        EXPECT_EQ(Count(topic), 0) << topic;
    const std::pair<int, int> fieldCounts[] = {{TOPIC_VARIABLES, 6},
                                               {TOPIC_LINK_PAIRS, 10},
                                               {TOPIC_SEARCH_HITS, 8},
                                               {TOPIC_DICT_CATEGORIES, 6},
                                               {TOPIC_DICT_WORDS, 7}};
    for (const auto &[topic, fields] : fieldCounts)
        EXPECT_EQ(doc->m_store.GetTopic(topic)->GetFieldCount(), fields) << topic;
    FieldDef def;
    ASSERT_TRUE(doc->m_store.GetFieldDef(TOPIC_VARIABLES, 2, def));
    EXPECT_EQ(def.m_name, QStringLiteral("Variable"));
    ASSERT_TRUE(doc->m_store.GetFieldDef(TOPIC_LINK_PAIRS, 7, def));
    EXPECT_EQ(def.m_parentTopic, TOPIC_TEXTS);

    // The one-time corrections have marked themselves done.
    EXPECT_EQ(Setup(QStringLiteral("RichText")), QStringLiteral("2"));
    EXPECT_EQ(Setup(QStringLiteral("CodingsTxtGroup")), QStringLiteral("OK"));
    EXPECT_EQ(Setup(QStringLiteral("CheckCodingStatistics")), QStringLiteral("1"));

    // A second load (no close in between) does not give the fields twice.
    doc->LoadProject(doc->m_pEngine, nullptr, false);
    EXPECT_EQ(doc->m_store.GetTopic(TOPIC_VARIABLES)->GetFieldCount(), 6);
}

TEST_F(ProjectOpenTest, CurrentProjectLoadsEveryTopicAndReopensTheLastText)
{
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    WriteCurrentProject(path);
    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(&sink);
    doc->m_panes.Register(&pane);
    pane.log.clear();

    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 2);
    EXPECT_EQ(Count(TOPIC_CODINGS), 5);
    EXPECT_EQ(Count(TOPIC_MEMOS), 1);
    EXPECT_EQ(Count(TOPIC_LINKS), 1);

    // Captions of the user's language in memory, the stored names in the file.
    FieldDef def;
    ASSERT_TRUE(doc->m_store.GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_NAME, def));
    EXPECT_EQ(def.m_name, QStringLiteral("Text name"));
    ASSERT_TRUE(doc->m_store.GetFieldDef(TOPIC_CODEWORDS, 0, def));
    EXPECT_EQ(def.m_state, FIELD_STATE_VISIBLE);
    EXPECT_EQ(def.m_name, QStringLiteral("Code id"));
    const CSqlValue stored = doc->m_pEngine->GetDatabase()->QueryValue(
        QStringLiteral("SELECT [State] FROM [sys_Fields] WHERE [TopicID]=8 AND [ID]=0"));
    EXPECT_EQ(stored.ToInt(), 9);

    // The recount found the stored counters stale and wrote them through.
    EXPECT_EQ(doc->GetCodeCodingCount(1), 4);

    // The text open at the last close is open again, and the panes were given
    // its real codings (not the retrieval result), memo and link.
    EXPECT_EQ(doc->m_nOpenTextId, 2);
    EXPECT_EQ(pane.Lines(QStringLiteral("added 10")),
              QStringList{QStringLiteral("added 10 [1 2 3 4] under 16,2")});
    EXPECT_EQ(pane.Lines(QStringLiteral("added 11")),
              QStringList{QStringLiteral("added 11 [1] under 16,2")});
    EXPECT_EQ(pane.Lines(QStringLiteral("added 12")),
              QStringList{QStringLiteral("added 12 [1] under 16,2")});
}

TEST_F(ProjectOpenTest, OlderSchemaIsUpgradedAndMigrated)
{
    const QString path = dir.filePath(QStringLiteral("old.tl3"));
    ASSERT_TRUE(WriteOldProject(path, QStringLiteral("040328")));
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(doc->m_pEngine->GetVersion(), QStringLiteral("080302"));
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 2);
    EXPECT_EQ(Count(TOPIC_TEXTS), 3);
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 2);
    EXPECT_EQ(Count(TOPIC_CODINGS), 3);
    EXPECT_EQ(Count(TOPIC_MEMOS), 1);
    // Every coding carries its text's group, and the counters were recounted.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, 2, row, false));
    EXPECT_EQ(row.GetInt(CodingField::GROUP), 2);
    EXPECT_EQ(doc->GetCodeCodingCount(1), 2);
    EXPECT_EQ(Setup(QStringLiteral("RichText")), QStringLiteral("2"));
}

// An older project brought to this version as it opens, whose corrections
// after that the disk refuses: what the user is told of the file is what the
// next opening finds, an upgraded file, not one left unchanged.
TEST_F(ProjectOpenTest, CorrectionsRefusedAfterAnUpgradeSayTheFileWasUpgraded)
{
    full_disk::Install();
    UseUiStrings(
        {{101982, QStringLiteral("UNCHANGED %s")}, {180305, QStringLiteral("UPGRADED %s")}});
    const QString path = dir.filePath(QStringLiteral("older.tl3"));
    ASSERT_TRUE(WriteOldProject(path, QStringLiteral("050829")));
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    {
        full_disk::CScope full;
        EXPECT_TRUE(doc->OnProjectOpened(engine, false));
    }
    EXPECT_EQ(
        sink.messages.filter(QStringLiteral("UPGRADED ") + QDir::toNativeSeparators(path)).size(),
        1)
        << sink.messages.join(u'|').toStdString();
    EXPECT_TRUE(sink.messages.filter(QStringLiteral("UNCHANGED")).isEmpty());
    doc.reset();
    CDataEngine next;
    ASSERT_TRUE(next.OpenDatabase(path));
    EXPECT_EQ(next.GetVersion(), QStringLiteral("080302"));
}

TEST_F(ProjectOpenTest, OlderFilesAreConvertedIntoNewFilesAndLeftAlone)
{
    struct Case {
        const char *name;
        bool tl3Exists;
    };
    const Case cases[] = {{"Study.tl2", false}, {"Study.tl2", true}, {"Oldest.T2K", false}};
    for (const Case &c : cases) {
        QTemporaryDir folder;
        const QString oldPath = folder.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteOldProject(oldPath, QStringLiteral("010406")));
        const QString plainTarget = oldPath.left(oldPath.size() - 3) + QStringLiteral("tl3");
        if (c.tl3Exists) {
            ASSERT_TRUE(WriteBytes(plainTarget, QByteArrayLiteral("taken")));
        }
        const QByteArray before = ReadFile(oldPath);
        // What a conversion that was cut off left behind is replaced.
        const QString partPath = plainTarget + QStringLiteral(".part");
        if (!c.tl3Exists) {
            ASSERT_TRUE(WriteBytes(partPath, QByteArrayLiteral("SQLite format 3")));
        }

        doc = std::make_unique<CTalDoc>();
        doc->SetMessageSink(&sink);
        const QDateTime started = QDateTime::currentDateTime();
        ASSERT_TRUE(Open(oldPath)) << c.name << sink.messages.join(QLatin1Char('|')).toStdString();
        const QString opened = doc->m_pEngine->GetPath(true);
        if (c.tl3Exists) {
            const QString stem = oldPath.left(oldPath.size() - 4);
            EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(stem) +
                                           QStringLiteral("_\\d{8}_\\d{6}\\.tl3"))
                            .match(opened)
                            .hasMatch())
                << opened.toStdString();
            EXPECT_GE(opened.mid(stem.size() + 1, 8), started.toString(QStringLiteral("yyyyMMdd")));
            EXPECT_EQ(ReadFile(plainTarget), QByteArrayLiteral("taken"));
        } else {
            EXPECT_EQ(opened, plainTarget);
        }
        EXPECT_EQ(ReadFile(oldPath), before) << c.name;
        EXPECT_FALSE(QFileInfo::exists(partPath)) << c.name;
        // Reading the old file leaves no log files of the database beside it.
        for (const char *suffix : {"-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(oldPath + QLatin1String(suffix))) << c.name << suffix;
        EXPECT_EQ(Count(TOPIC_TEXTS), 3);
        EXPECT_EQ(Count(TOPIC_CODINGS), 3);
        EXPECT_EQ(doc->m_pEngine->GetVersion(), QStringLiteral("080302"));
    }
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(ProjectOpenTest, FilesThatCannotBeOpenedAreReportedAndLeftUnchanged)
{
    const QString current = dir.filePath(QStringLiteral("current.tl3"));
    ASSERT_TRUE(Open(current));
    const int textsBefore = Count(TOPIC_TEXTS);
    CDataEngine *engineBefore = doc->m_pEngine;

    QByteArray jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QByteArray ace(2048, '\0');
    ace.replace(4, 15, "Standard ACE DB");
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    const Case cases[] = {
        {"windows.tl3", jet, "JET"},
        {"windows.tl2", ace, "JET"},
        {"letter.tl3", QByteArrayLiteral("Dear reader, this is plain text."), "NOT A PROJECT"},
        {"empty.tl3", QByteArray(), "NOT A PROJECT"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        sink.messages.clear();
        EXPECT_EQ(doc->OpenProjectFile(path, QStringLiteral("MAIN")), nullptr) << c.name;
        ASSERT_EQ(sink.messages.size(), 1) << c.name;
        EXPECT_TRUE(sink.messages.first().startsWith(QLatin1String(c.message)))
            << sink.messages.first().toStdString();
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
    }
    // A version this program does not know is reported once, by the engine.
    const QString future = dir.filePath(QStringLiteral("future.tl3"));
    ASSERT_TRUE(WriteOldProject(future, QStringLiteral("990101")));
    const QByteArray futureBytes = ReadFile(future);
    sink.messages.clear();
    EXPECT_EQ(doc->OpenProjectFile(future, QStringLiteral("MAIN")), nullptr);
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("UNKNOWN VERSION")});
    EXPECT_EQ(ReadFile(future), futureBytes);

    // Nothing was converted from the Windows file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("windows.tl3.tl3"))));

    // The open project cannot be opened a second time; an empty choice says nothing.
    sink.messages.clear();
    EXPECT_EQ(doc->OpenProjectFile(current, QStringLiteral("MAIN")), nullptr);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().startsWith(QLatin1String("NOT OPENED")));
    sink.messages.clear();
    EXPECT_EQ(doc->OpenProjectFile(QString(), QStringLiteral("MAIN")), nullptr);
    EXPECT_TRUE(sink.messages.isEmpty());

    // The previous project stays in place through all of it.
    EXPECT_EQ(doc->m_pEngine, engineBefore);
    EXPECT_EQ(Count(TOPIC_TEXTS), textsBefore);
}

// A list of tables that names a table the file does not hold (a damaged
// value) refuses the project before anything is written: an older file is
// not brought to this version on the way, and the message says which table
// the list names wrongly, in words, where it once said "no such table"
// after the upgrade had been written.
TEST_F(ProjectOpenTest, AListOfTablesNamingNoTableRefusesTheFileUnchanged)
{
    UseUiStrings({{181309, QStringLiteral("NOT OPENED %s: LIST NAMES \"%s\" FOR %s")}});
    const QString current = dir.filePath(QStringLiteral("current.tl3"));
    WriteCurrentProject(current);
    NewDocument();
    for (const QString &version : {QStringLiteral("010406"), QStringLiteral("061229"), QString()}) {
        SCOPED_TRACE(version.toStdString());
        const QString path = dir.filePath(QStringLiteral("listed%1.tl3").arg(version));
        if (version.isEmpty())
            ASSERT_TRUE(QFile::copy(current, path));
        else
            ASSERT_TRUE(WriteOldProject(path, version));
        {
            CSqlDatabase db;
            ASSERT_TRUE(db.Open(path, SqlOpenMode::Exclusive));
            ASSERT_TRUE(db.Execute(QStringLiteral("UPDATE sys_Topics SET Source=-2147483648 WHERE ID=8")));
        }
        const QByteArray before = ReadFile(path);
        sink.messages.clear();
        EXPECT_EQ(doc->OpenProjectFile(path, QStringLiteral("MAIN")), nullptr);
        EXPECT_EQ(sink.messages,
                  QStringList{QStringLiteral("NOT OPENED %1: LIST NAMES \"-2147483648\" FOR Codewords")
                                  .arg(QDir::toNativeSeparators(path))});
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    }
}

TEST_F(ProjectOpenTest, ProjectWithATableThatCannotBeReadIsRefusedBeforeAnythingIsWritten)
{
    const QString path = dir.filePath(QStringLiteral("damaged.tl3"));
    WriteCurrentProject(path);
    doc.reset();

    // The first page of the codings table is overwritten, as a disk fault would.
    qint64 offset = 0;
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(path, SqlOpenMode::ReadOnlyShared));
        const qint64 pageSize = db.QueryValue(QStringLiteral("PRAGMA page_size;")).ToInt();
        const qint64 root =
            db.QueryValue(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='Codings';"))
                .ToInt();
        ASSERT_GT(root, 1);
        offset = (root - 1) * pageSize;
        db.Close();
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(QByteArray(512, '\xff')), 512);
    }
    const QByteArray before = ReadFile(path);

    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(&sink);
    doc->m_panes.Register(&pane);
    sink.messages.clear();
    EXPECT_FALSE(Open(path));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().startsWith(QLatin1String("NOT OPENED")))
        << sink.messages.first().toStdString();
    EXPECT_EQ(doc->GetEngine(), nullptr);
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
    doc.reset();
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ProjectOpenTest, ABackupBesideTheLogOfALaterSessionIsRefusedAndBothStayAsTheyWere)
{
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    WriteCurrentProject(path);
    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(&sink);
    const QByteArray backup = ReadFile(path);

    // Later sessions wrote the file on; the last one ended without writing
    // its log back into the file.
    ASSERT_TRUE(Open(path));
    auto addTexts = [this](int count) {
        for (int i = 0; i < count; ++i) {
            RowCursor row;
            ASSERT_TRUE(doc->m_store.NewRow(TOPIC_TEXTS, row, 0));
            row.SetText(TEXT_FIELD_NAME, QStringLiteral("Interview %1").arg(row.GetKey()));
            SetRowBlob(row, TEXT_FIELD_TEXT,
                       RichTextFromPlainText(QString(3000, QLatin1Char('a' + i % 26))));
            ASSERT_TRUE(row.WriteRow(true, false));
        }
    };
    addTexts(150);
    ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
    addTexts(50);
    const QByteArray laterLog = ReadFile(path + QStringLiteral("-wal"));
    ASSERT_FALSE(laterLog.isEmpty());
    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(&sink);

    // The backup put back beside that log.
    const QString restored = dir.filePath(QStringLiteral("restored.tl3"));
    ASSERT_TRUE(WriteBytes(restored, backup));
    ASSERT_TRUE(WriteBytes(restored + QStringLiteral("-wal"), laterLog));
    sink.messages.clear();
    EXPECT_FALSE(Open(restored));
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("NOT OPENED %1\n\nFOREIGN LOG %1-wal\n\nSET %1-wal "
                                         "ASIDE TO %1-wal.set-aside?")
                              .arg(restored)});
    EXPECT_EQ(doc->GetEngine(), nullptr);
    doc.reset();
    EXPECT_TRUE(ReadFile(restored) == backup);
    EXPECT_TRUE(ReadFile(restored + QStringLiteral("-wal")) == laterLog);
    EXPECT_FALSE(QFileInfo::exists(restored + QStringLiteral("-shm")));
}

// A project left with the log of a session that did not end: the open takes
// the log in, says so once and where the untouched copies of both files are.
TEST_F(ProjectOpenTest, AProjectLeftWithItsLogIsRecoveredAndToldOnceWhereTheCopiesAre)
{
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    WriteCurrentProject(path);
    NewDocument();
    ASSERT_TRUE(Open(path));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(doc->NewText(0, QStringLiteral("Later %1").arg(i)), 0);
    // The session ends here without writing its log back.
    const QByteArray file = ReadFile(path);
    const QByteArray log = ReadFile(path + QStringLiteral("-wal"));
    ASSERT_FALSE(log.isEmpty());
    NewDocument();

    const QString crashed = dir.filePath(QStringLiteral("crashed.tl3"));
    ASSERT_TRUE(WriteBytes(crashed, file));
    ASSERT_TRUE(WriteBytes(crashed + QStringLiteral("-wal"), log));
    ASSERT_TRUE(Open(crashed));
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("RECOVERED %1 FROM %1.before-recovery AND "
                                         "%1-wal.before-recovery")
                              .arg(crashed)});
    EXPECT_EQ(Count(TOPIC_TEXTS), 6);
    EXPECT_TRUE(ReadFile(crashed + QStringLiteral(".before-recovery")) == file);
    EXPECT_TRUE(ReadFile(crashed + QStringLiteral("-wal.before-recovery")) == log);

    // Closed normally, the project opens again without a word.
    NewDocument();
    ASSERT_TRUE(Open(crashed));
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'|').toStdString();
    EXPECT_EQ(Count(TOPIC_TEXTS), 6);
}

// A log damaged or cut off in the middle is taken in up to the damage, and
// the user hears that the rest could not be read and where the log is kept.
TEST_F(ProjectOpenTest, ALogDamagedInTheMiddleIsTakenInUpToTheDamageAndSaysSo)
{
    constexpr int KEYS = 30;
    QByteArray file, log;
    ASSERT_NO_FATAL_FAILURE(WriteOutsideSession(SetupKeyCommits(KEYS), file, log));
    const qint64 pageSize = (uchar(log[8]) << 24) | (uchar(log[9]) << 16) |
                            (uchar(log[10]) << 8) | uchar(log[11]);
    const qint64 frame = 24 + pageSize;
    const qint64 middle = 32 + ((log.size() - 32) / frame / 2) * frame;
    ASSERT_GT(log.size(), middle + frame);
    QByteArray flipped = log;
    flipped[middle + 24 + 100] = char(flipped[middle + 24 + 100] ^ 0x5a);
    // A log that began again at its start after it was taken into the file,
    // with the frames of its earlier run still behind the new ones.
    QStringList restarted = SetupKeyCommits(KEYS + 2);
    restarted.insert(KEYS, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    QByteArray restartedFile, restartedLog;
    ASSERT_NO_FATAL_FAILURE(WriteOutsideSession(restarted, restartedFile, restartedLog));
    // The last frame is one of the earlier run: other salts than the header's.
    const qint64 lastFrame = 32 + ((restartedLog.size() - 32) / frame - 1) * frame;
    ASSERT_NE(restartedLog.mid(lastFrame + 8, 8), restartedLog.mid(16, 8));
    qint64 runEnd = 32;
    while (runEnd + frame <= restartedLog.size() &&
           restartedLog.mid(runEnd + 8, 8) == restartedLog.mid(16, 8))
        runEnd += frame;
    ASSERT_LT(runEnd, restartedLog.size());
    // A byte of the new run's last frame changed: what the earlier run left
    // behind it is no part of what could not be read.
    QByteArray restartedFlipped = restartedLog;
    restartedFlipped[runEnd - frame + 24 + 100] =
        char(restartedFlipped[runEnd - frame + 24 + 100] ^ 0x5a);
    const struct {
        const char *name;
        QByteArray file, log;
        qint64 damagedBy, runBytes;
        int keys;
    } cases[] = {
        {"a byte changed", file, flipped, middle, log.size(), KEYS},
        {"cut off inside a frame", file, log.left(middle + 24 + 1000), middle, middle + 24 + 1000,
         KEYS},
        {"a byte changed in a second run over the first", restartedFile, restartedFlipped,
         runEnd - frame, runEnd, KEYS + 2},
    };
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    for (const auto &c : cases) {
        NewDocument();
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("study.tl3*")}))
            QFile::remove(dir.filePath(name));
        ASSERT_TRUE(WriteBytes(path, c.file));
        ASSERT_TRUE(WriteBytes(path + QStringLiteral("-wal"), c.log));
        ASSERT_TRUE(Open(path)) << c.name;
        ASSERT_EQ(sink.messages.size(), 1) << c.name;
        const QRegularExpressionMatch told =
            QRegularExpression(QStringLiteral("^RECOVERED .*\n\nDAMAGED AFTER (\\d+) OF (\\d+), "
                                              "KEPT IN (.*)$"))
                .match(sink.messages.first());
        ASSERT_TRUE(told.hasMatch()) << c.name << ": " << sink.messages.first().toStdString();
        EXPECT_LE(told.captured(1).toLongLong(), c.damagedBy) << c.name;
        EXPECT_EQ(told.captured(2).toLongLong(), c.runBytes) << c.name;
        EXPECT_TRUE(ReadFile(told.captured(3)) == c.log) << c.name;
        // The commits before the damage are in, those after it are not.
        const int present = SetupKeysPresent(c.keys);
        EXPECT_GT(present, 0) << c.name;
        EXPECT_LT(present, c.keys) << c.name;
    }
    // A whole log is taken in without such a word, also one of a second run
    // over the first.
    const struct {
        const char *name;
        QByteArray file, log;
        int keys;
    } whole[] = {{"one run", file, log, KEYS},
                 {"a second run over the first", restartedFile, restartedLog, KEYS + 2}};
    for (const auto &c : whole) {
        NewDocument();
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("study.tl3*")}))
            QFile::remove(dir.filePath(name));
        ASSERT_TRUE(WriteBytes(path, c.file));
        ASSERT_TRUE(WriteBytes(path + QStringLiteral("-wal"), c.log));
        ASSERT_TRUE(Open(path)) << c.name;
        ASSERT_EQ(sink.messages.size(), 1) << c.name;
        EXPECT_FALSE(sink.messages.first().contains(QLatin1String("DAMAGED"))) << c.name;
        EXPECT_EQ(SetupKeysPresent(c.keys), c.keys) << c.name;
    }
}

// Every recovery keeps copies of its own: those of an earlier one, and a
// file of the user's that bears such a name, stay as they are.
TEST_F(ProjectOpenTest, EachRecoveryKeepsItsOwnCopiesAndReplacesNoFile)
{
    QByteArray file, log;
    ASSERT_NO_FATAL_FAILURE(WriteOutsideSession(SetupKeyCommits(3), file, log));
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    ASSERT_TRUE(WriteBytes(path + QStringLiteral(".before-recovery"), "the user's own"));
    for (const int number : {2, 3}) {
        NewDocument();
        ASSERT_TRUE(WriteBytes(path, file));
        ASSERT_TRUE(WriteBytes(path + QStringLiteral("-wal"), log));
        ASSERT_TRUE(Open(path)) << number;
        EXPECT_EQ(sink.messages, QStringList{QStringLiteral("RECOVERED %1 FROM %1.before-recovery-%2"
                                                            " AND %1-wal.before-recovery-%2")
                                                 .arg(path)
                                                 .arg(number)});
        NewDocument(); // closed normally: the log is written back and gone
    }
    EXPECT_EQ(ReadFile(path + QStringLiteral(".before-recovery")), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal.before-recovery")));
    for (const int number : {2, 3}) {
        EXPECT_TRUE(ReadFile(path + QStringLiteral(".before-recovery-%1").arg(number)) == file);
        EXPECT_TRUE(ReadFile(path + QStringLiteral("-wal.before-recovery-%1").arg(number)) == log);
    }
}

// A disk with room for the copy of the file but not for that of the log:
// the open is refused, the copy made goes again (the room the user made
// stays free), and the message says how much room the copies need.
TEST_F(ProjectOpenTest, ARecoveryWithRoomForOneCopyLeavesNothingBehindAndSaysWhatItNeeds)
{
    QByteArray file, log;
    ASSERT_NO_FATAL_FAILURE(WriteOutsideSession(SetupKeyCommits(60), file, log));
    QTemporaryDir mountPoint;
    const QByteArray disk = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a small disk of its own needs the right to mount one";
    const std::unique_ptr<const char, void (*)(const char *)> unmount(
        disk.constData(), [](const char *at) { ::umount2(at, MNT_DETACH); });
    const QString path = mountPoint.filePath(QStringLiteral("study.tl3"));
    ASSERT_TRUE(WriteBytes(path, file));
    ASSERT_TRUE(WriteBytes(path + QStringLiteral("-wal"), log));
    auto freeBytes = [&disk] {
        struct statvfs st;
        return ::statvfs(disk.constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize)
                                                      : qint64(-1);
    };
    // Room for the file's copy and half the log's.
    const QString filler = mountPoint.filePath(QStringLiteral("filler"));
    ASSERT_TRUE(WriteBytes(filler, QByteArray(freeBytes() - file.size() - log.size() / 2, 'x')));
    const QStringList folder = QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden);
    const qint64 room = freeBytes();
    ASSERT_GE(room, file.size());
    ASSERT_LT(room, file.size() + log.size());

    NewDocument();
    EXPECT_FALSE(Open(path));
    ASSERT_EQ(sink.messages.size(), 1);
    const qint64 needMb = (file.size() + log.size() + (1 << 20) - 1) >> 20;
    EXPECT_TRUE(sink.messages.first().startsWith(
        QStringLiteral("NOT OPENED %1\n\nNO COPIES %1-wal: ").arg(path)))
        << sink.messages.first().toStdString();
    EXPECT_TRUE(sink.messages.first().endsWith(
        QStringLiteral(". NEED %1 MB IN %2").arg(needMb).arg(mountPoint.path())))
        << sink.messages.first().toStdString();
    EXPECT_EQ(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), folder);
    EXPECT_EQ(freeBytes(), room);
    EXPECT_TRUE(ReadFile(path) == file);
    EXPECT_TRUE(ReadFile(path + QStringLiteral("-wal")) == log);

    // With the room made, the project opens and is recovered.
    ASSERT_TRUE(QFile::remove(filler));
    NewDocument();
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(SetupKeysPresent(60), 60);
}

// A log whose rows break a counter (an outside edit) keeps the project from
// opening with it; the user is offered the project as its file holds it,
// with the log moved aside and kept.
TEST_F(ProjectOpenTest, AProjectRefusedForItsLogOpensAsItsFileHoldsItWhenTheUserAgrees)
{
    QByteArray file, log;
    ASSERT_NO_FATAL_FAILURE(WriteOutsideSession(
        {QStringLiteral("UPDATE [Codewords] SET [Codes]=7 WHERE [ID]=(SELECT min([ID]) FROM "
                        "[Codewords])"),
         QStringLiteral("INSERT INTO [sys_Setup]([Key],[Value]) VALUES('K0','v')")},
        file, log));
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    ASSERT_TRUE(WriteBytes(path, file));
    ASSERT_TRUE(WriteBytes(path + QStringLiteral("-wal"), log));
    const QString aside = path + QStringLiteral("-wal.set-aside");

    // Declined: nothing changes.
    NewDocument();
    EXPECT_FALSE(Open(path));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages.first().startsWith(
        QStringLiteral("NOT OPENED %1\n\nINCONSISTENT %1-wal: ").arg(path)))
        << sink.messages.first().toStdString();
    EXPECT_TRUE(sink.messages.first().endsWith(
        QStringLiteral("\n\nSET %1-wal ASIDE TO %2?").arg(path, aside)))
        << sink.messages.first().toStdString();
    EXPECT_TRUE(ReadFile(path) == file);
    EXPECT_TRUE(ReadFile(path + QStringLiteral("-wal")) == log);

    // Taken: the project opens as the file alone holds it; the log is kept aside.
    AgreeingSink agreeing;
    doc->SetMessageSink(&agreeing);
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(agreeing.messages.size(), 1);
    EXPECT_TRUE(ReadFile(aside) == log);
    EXPECT_EQ(Setup(QStringLiteral("K0")), QString());
    doc->SetMessageSink(&sink);
    NewDocument();
}

// The backup of a project put back beside the log of a later session, where
// the two together read as a sound database (the later code memo over the
// earlier code system). A log of this program is refused by its mark; one of
// a session that left no mark, by the rows the two would make. Either way
// the open changes nothing.
TEST_F(ProjectOpenTest, ABackupBesideALaterLogThatReadsSoundlyIsRefusedAndNothingChanges)
{
    const QString path = dir.filePath(QStringLiteral("study.tl3"));
    WriteCurrentProject(path);
    NewDocument();
    ASSERT_TRUE(Open(path));
    NewDocument();
    const QByteArray backup = ReadFile(path);

    // The later session: a new code with a memo, taken into the file; then
    // the memo's title changed, still in the log when the session ended.
    ASSERT_TRUE(Open(path));
    const int code = doc->NewCode(0, QStringLiteral("Later"), 0);
    ASSERT_NE(code, 0);
    bool created = false;
    const int memo = doc->GetOrCreateCodeMemo(code, created, QString(), true);
    ASSERT_NE(memo, 0);
    ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
    const QByteArray laterFile = ReadFile(path);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memo, row, false));
    row.SetText(MEMO_FIELD_TITLE, QStringLiteral("Renamed"));
    ASSERT_TRUE(row.WriteRow(false, false));
    const QByteArray markedLog = ReadFile(path + QStringLiteral("-wal"));
    ASSERT_FALSE(markedLog.isEmpty());
    NewDocument();

    // The same change written by a session that marks nothing.
    const QString older = dir.filePath(QStringLiteral("older.tl3"));
    ASSERT_TRUE(WriteBytes(older, laterFile));
    QByteArray unmarkedLog;
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(older.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_wal_autocheckpoint(raw, 0);
        ASSERT_EQ(sqlite3_exec(raw,
                               QStringLiteral("UPDATE [Memos] SET [Title]='Renamed' WHERE [ID]=%1")
                                   .arg(memo)
                                   .toUtf8()
                                   .constData(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        unmarkedLog = ReadFile(older + QStringLiteral("-wal"));
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(raw);
    }
    ASSERT_FALSE(unmarkedLog.isEmpty());

    const QString restored = dir.filePath(QStringLiteral("restored.tl3"));
    const struct {
        const char *name;
        QByteArray log;
        QString reason;
    } cases[] = {
        {"log of this program", markedLog, QStringLiteral("FOREIGN LOG %1-wal").arg(restored)},
        {"log without a mark", unmarkedLog,
         QStringLiteral("INCONSISTENT %1-wal: the owner of memo %2 does not exist")
             .arg(restored)
             .arg(memo)},
    };
    for (const auto &c : cases) {
        QFile::remove(restored);
        ASSERT_TRUE(WriteBytes(restored, backup));
        ASSERT_TRUE(WriteBytes(restored + QStringLiteral("-wal"), c.log));
        const QStringList folder = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        sink.messages.clear();
        EXPECT_FALSE(Open(restored)) << c.name;
        EXPECT_EQ(sink.messages,
                  QStringList{QStringLiteral("NOT OPENED %1\n\n").arg(restored) + c.reason +
                              QStringLiteral("\n\nSET %1-wal ASIDE TO %1-wal.set-aside?")
                                  .arg(restored)})
            << c.name;
        EXPECT_EQ(doc->GetEngine(), nullptr) << c.name;
        EXPECT_TRUE(ReadFile(restored) == backup) << c.name;
        EXPECT_TRUE(ReadFile(restored + QStringLiteral("-wal")) == c.log) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), folder) << c.name;
    }
}

TEST_F(ProjectOpenTest, OpeningShowsProgressAndRunsRequestedTasksInTheirOrder)
{
    const QString path = dir.filePath(QStringLiteral("tasks.tl3"));
    ASSERT_TRUE(Open(path));
    CTopicStore &store = doc->m_store;
    RowCursor row;
    ASSERT_TRUE(store.NewRow(TOPIC_TEXTS, row, 0));
    SetRowBlob(row, TEXT_FIELD_TEXT, RichTextFromPlainText(QStringLiteral("one two three")));
    ASSERT_TRUE(row.WriteRow(true, false));
    ASSERT_TRUE(store.NewRow(TOPIC_CODINGS, row, 0));
    const int coding = row.GetKey();
    row.SetInt(CodingField::TEXT_ID, 1);
    row.SetText(CodingField::AUTHOR, QStringLiteral("Ada"));
    SetRowBlob(row, 11, RichTextFromPlainText(QStringLiteral("four")));
    ASSERT_TRUE(row.WriteRow(true, false));
    // The technician asks for the check and for removing its marks: the marks
    // go first, so this run's marks stay until they are asked for again.
    ASSERT_TRUE(doc->SetSetupValue(QStringLiteral("Support#2"), QStringLiteral("run")));
    ASSERT_TRUE(doc->SetSetupValue(QStringLiteral("Support#3"), QStringLiteral("run")));
    doc = std::make_unique<CTalDoc>();
    doc->SetMessageSink(&sink);

    class RecordingPopup : public CProgressTextSink
    {
    public:
        void SetText(const QString &text) override { texts << text; }
        QStringList texts;
    } popup;
    SetUiStringProvider([](int id) { return QStringLiteral("#%1").arg(id); });
    g_pWaitPopup = &popup;
    const bool opened = Open(path);
    g_pWaitPopup = nullptr;
    ASSERT_TRUE(opened);

    const QStringList loading = popup.texts.mid(0, 8);
    EXPECT_EQ(loading, (QStringList{"#57768", "#57769", "#57770", "#57771", "#57772", "#57773",
                                    "#57774", "#57775"}));
    EXPECT_TRUE(popup.texts.contains(QStringLiteral("#57782")));
    RowCursor after;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, coding, after, false));
    EXPECT_EQ(after.GetText(CodingField::AUTHOR), QStringLiteral("?Ada"));
    EXPECT_EQ(Setup(QStringLiteral("Support#2")), QString());
    EXPECT_EQ(Setup(QStringLiteral("Support#3")), QString());
    EXPECT_EQ(sink.messages,
              QStringList{QStringLiteral("Support#1\r\rOK = 0;  Repaired = 0;  ? = 1")});
}

TEST_F(ProjectOpenTest, LoadingASecondProjectIntoItsOwnStoreLeavesTheDocumentAlone)
{
    const QString main = dir.filePath(QStringLiteral("main.tl3"));
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    ASSERT_TRUE(WriteOldProject(other, QStringLiteral("080302")));
    ASSERT_TRUE(Open(main));
    CDataEngine *mainEngine = doc->m_pEngine;

    std::unique_ptr<CDataEngine> engine(doc->OpenProjectFile(other, QStringLiteral("EXCHANGE")));
    ASSERT_TRUE(engine);
    CTopicStore store;
    for (int topic : {2, 4, 5, 6, 8, 24, 25, 10, 11, 12})
        store.CreateTopic(topic);
    EXPECT_TRUE(doc->LoadProject(engine.get(), &store, false));
    EXPECT_EQ(store.GetRowCount(TOPIC_TEXTS), 3);
    EXPECT_EQ(store.GetRowCount(TOPIC_CODINGS), 3);

    EXPECT_EQ(doc->m_pEngine, mainEngine);
    EXPECT_EQ(Count(TOPIC_TEXTS), 0);
    EXPECT_EQ(doc->m_store.GetTopic(TOPIC_VARIABLES)->GetFieldCount(), 6);
    store.ClearAll();
}

} // namespace
