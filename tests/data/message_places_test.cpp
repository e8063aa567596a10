// What the user reads when a write or a copy is refused names the place
// and the cause: a temporary folder without room (not the project's disk),
// a work folder that cannot be used (not the file that was to be read), a
// file system that takes no writes (not "disk I/O error"), the log that
// keeps a project from opening (without guesses at other causes). The texts
// are the program's own.

#include "object_doc_fixture.h"
#include "old_project_builder.h"
#include "support/file_size_limit.h"
#include "support/full_disk_vfs.h"
#include "support/test_files.h"

#include "platform/sql_database.h"
#include "platform/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class MessagePlacesTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        ObjectDocTest::SetUp();
        // The texts as the user reads them, in English.
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"),
                                 SqlOpenMode::ReadOnlyShared));
        SetUiStringProvider([this](int id) {
            return strings
                .QueryValue(QStringLiteral("SELECT [ENG] FROM [tabStrings] WHERE [ID]=?1"),
                            {CSqlValue::FromInt(id)})
                .ToText();
        });
        Reopen();
        other = dir.filePath(QStringLiteral("other.tl3"));
        tempRoot = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(tempRoot));
        SetWorkFoldersRoot(tempRoot + QStringLiteral("/talver-work"));
    }
    void TearDown() override
    {
        full_disk::FailWritesWith(0);
        SetWorkFoldersRoot(QString());
        ObjectDocTest::TearDown();
        strings.Close();
    }

    // The project opened as the program opens it, with its refused writes
    // told to the user.
    void Reopen()
    {
        pane.reset();
        doc.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, path, &sink));
        doc->m_store.SetUserName(QStringLiteral("Ada"));
        pane = std::make_unique<LoggingPane>();
        doc->m_panes.Register(pane.get());
    }

    // The one message the action gave.
    QString OnlyMessage(const std::function<void()> &action)
    {
        sink.messages.clear();
        action();
        EXPECT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
        return sink.messages.value(0);
    }

    static QString Native(const QString &path) { return QDir::toNativeSeparators(path); }
    static QString Mb(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

    CSqlDatabase strings;
    RecordingSink sink;
    QString other;
    QString tempRoot;
};

struct Expected {
    const char *name;
    std::function<QString()> message; // runs the case, gives what the user read
    QStringList words;
    QStringList notWords;
};

void CheckMessages(const std::vector<Expected> &cases)
{
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = c.message();
        for (const QString &words : c.words)
            EXPECT_TRUE(message.contains(words))
                << "missing: " << words.toStdString() << "\nin: " << message.toStdString();
        for (const QString &words : c.notWords)
            EXPECT_FALSE(message.contains(words))
                << "wrong: " << words.toStdString() << "\nin: " << message.toStdString();
    }
}

TEST_F(MessagePlacesTest, EachCauseIsToldByItsPlace)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int code = AddCode(0, QStringLiteral("C"));
    for (int t = 0; t < 30; ++t)
        AddCoding(AddText(group, QStringLiteral("T%1").arg(t)), code);
    Reopen();
    ASSERT_TRUE(QFile::copy(path, other));
    const QString exchange = dir.filePath(QStringLiteral("codings.tlx"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    // A project of an older version with more codings than the journal of
    // its upgrade keeps in memory: the library moves the journal into its
    // temporary folder.
    const QString older = dir.filePath(QStringLiteral("older.tl3"));
    ASSERT_TRUE(WriteOldProject(older, QStringLiteral("050829")));
    {
        CSqlDatabase db;
        ASSERT_TRUE(db.Open(older, SqlOpenMode::Exclusive));
        ASSERT_TRUE(db.Execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 5010) "
            "INSERT INTO [Codings] ([ID],[TextID],[WordID],[StartChar],[FinishChar],[Text]) "
            "SELECT i, 1 + i % 3, 1, i, i + 3, randomblob(1200) FROM n")));
        ASSERT_TRUE(db.Close());
    }
    const QByteArray olderBytes = ReadFile(older);
    // Another project with the last changes of a session that ended without
    // writing them into its file: they are in the log beside it, which is
    // larger than the file.
    const QString withLog = dir.filePath(QStringLiteral("with-log.tl3"));
    ASSERT_TRUE(QFile::copy(path, withLog));
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(withLog).constData(), &raw), SQLITE_OK);
        sqlite3_wal_autocheckpoint(raw, 0);
        const QByteArray late = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO [Texts] ([ID],[GroupID],[Name],[Text]) "
            "SELECT 1000 + i, %1, 'Late ' || i, randomblob(3000) FROM n").arg(group).toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, late.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(raw);
    }
    const qint64 withLogBytes =
        QFileInfo(withLog).size() + QFileInfo(withLog + QStringLiteral("-wal")).size();
    ASSERT_GT(QFileInfo(withLog + QStringLiteral("-wal")).size(), 2 * QFileInfo(withLog).size());

    const QString notRead = QStringLiteral("was not read, and nothing was changed");
    const QString noRoom = QStringLiteral("The temporary folder %1 has no room left");
    const QString unreadable = QStringLiteral("could not be read");
    const QString diskFull = QStringLiteral("the disk may be full");
    // A file read through a copy in the work folder, in a temporary folder
    // with room for half of it.
    auto copied = [&](const char *name, const QString &file, const std::function<void()> &read) {
        return Expected{name,
                        [=, this] {
                            return OnlyMessage([&] {
                                const CFileSizeLimit limit(QFileInfo(file).size() / 2);
                                read();
                            });
                        },
                        {Native(file) + QLatin1Char(' ') + notRead, noRoom.arg(Native(tempRoot)),
                         QStringLiteral("at least %1 MB").arg(Mb(QFileInfo(file).size()))},
                        {unreadable}};
    };
    std::vector<Expected> cases = {
        {"a statement's journal in a full temporary folder",
         [&] {
             // The library's temporary folder is named by the program's
             // environment before anything else; the test names it here.
             char *const before = sqlite3_temp_directory;
             sqlite3_temp_directory =
                 sqlite3_mprintf("%s", QFile::encodeName(tempRoot).constData());
             CTalDoc opening;
             opening.SetMessageSink(&sink);
             const QString message = OnlyMessage([&] {
                 // Room for the project's own log, not for the journal.
                 const CFileSizeLimit limit(3 << 20);
                 EXPECT_EQ(opening.OpenProjectFile(older, QStringLiteral("MAIN")), nullptr);
             });
             sqlite3_free(sqlite3_temp_directory);
             sqlite3_temp_directory = before;
             return message;
         },
         {QStringLiteral("The project %1 could not be opened.\n\n").arg(Native(older)),
          noRoom.arg(Native(tempRoot)), QStringLiteral(" MB of free space there")},
         {diskFull, QStringLiteral("unknown version"), QStringLiteral("may already be open")}},
        copied("a merged project's copy in a full temporary folder", other,
               [&] { doc->MergeProjectFile(other, [] { return false; }); }),
        {"a merged project's log in a full temporary folder",
         [&] {
             return OnlyMessage([&] {
                 // Room for the copy of the file, not for that of its log.
                 const CFileSizeLimit limit(QFileInfo(withLog).size() + (64 << 10));
                 doc->MergeProjectFile(withLog, [] { return false; });
             });
         },
         {Native(withLog) + QLatin1Char(' ') + notRead, noRoom.arg(Native(tempRoot)),
          QStringLiteral("at least %1 MB").arg(Mb(withLogBytes))},
         {unreadable}},
        copied("an exchange file's copy in a full temporary folder", exchange,
               [&] { doc->ImportExchangeFile(exchange, 0, 0); }),
        {"a file system that takes no writes",
         [&] {
             return OnlyMessage([&] {
                 const CCommandScope command;
                 full_disk::FailWritesWith(EROFS);
                 doc->NewCode(0, QStringLiteral("New"), 0);
                 full_disk::FailWritesWith(0);
             });
         },
         {QStringLiteral("The project %1 could not write the last changes").arg(Native(path)),
          QString::fromLocal8Bit(std::strerror(EROFS))},
         {QStringLiteral("disk I/O error"), diskFull}},
    };
    CheckMessages(cases);
    // Nothing of it reached the files.
    EXPECT_TRUE(ReadFile(older) == olderBytes);
    Reopen();
    EXPECT_EQ(Count(TOPIC_CODEWORDS), 1);
    EXPECT_EQ(Count(TOPIC_TEXTS), 30);
}

// A work folder root that is not the user's own folder is refused by every
// way in (a merge, both imports), each naming the folder and why, not the
// file that was to be read; the clean-up at start leaves it alone.
TEST_F(MessagePlacesTest, AWorkFolderRootThatIsNotTheUsersOwnIsRefusedByName)
{
    AddGroup(QStringLiteral("G"));
    Reopen();
    ASSERT_TRUE(QFile::copy(path, other));
    const QString exchange = dir.filePath(QStringLiteral("codings.tlx"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));

    // What the wrong roots lead to, with a folder in it that looks stale.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString planted = elsewhere + QStringLiteral("/work-00000000");
    ASSERT_TRUE(QDir().mkpath(planted));
    const QString link = dir.filePath(QStringLiteral("link-root"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    const QString file = dir.filePath(QStringLiteral("file-root"));
    WriteFile(file, "x");
    // Another user's folder: one made for that user, or the system's own.
    QString foreign = QStringLiteral("/");
    if (::geteuid() == 0) {
        foreign = dir.filePath(QStringLiteral("foreign-root"));
        ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/work-00000000")));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    const struct {
        const char *name;
        QString root;
        QString why;
    } roots[] = {
        {"a link", link, QStringLiteral("The work folder %1 is a link to another place")},
        {"another user's folder", foreign,
         QStringLiteral("The work folder %1 belongs to another user")},
        {"a file", file, QStringLiteral("%1 is not a folder")},
    };
    const struct {
        const char *name;
        QString path;
        std::function<void()> run;
    } ways[] = {
        {"merge", other, [&] { doc->MergeProjectFile(other, [] { return false; }); }},
        {"exchange import", exchange, [&] { doc->ImportExchangeFile(exchange, 0, 0); }},
        {"teamwork import", teamwork, [&] { doc->ImportTeamworkFile(teamwork); }},
    };
    for (const auto &root : roots) {
        SCOPED_TRACE(root.name);
        SetWorkFoldersRoot(root.root);
        for (const auto &way : ways) {
            SCOPED_TRACE(way.name);
            const QString message = OnlyMessage(way.run);
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("%1 was not read, and nothing was changed").arg(Native(way.path))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(root.why.arg(Native(root.root)))) << message.toStdString();
            EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
                << message.toStdString();
        }
        RemoveStaleWorkFolders(); // as the program starts
    }
    EXPECT_TRUE(QFileInfo::exists(planted));
    if (::geteuid() == 0) {
        EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/work-00000000")));
    }
    EXPECT_EQ(Count(TOPIC_TEXTGROUPS), 1);
}

// A root of the user's own that others may enter and write to is closed to
// them before it is used; what another user put in it is never removed.
TEST_F(MessagePlacesTest, AnOpenWorkFolderRootIsClosedAndOnlyTheUsersOwnFoldersAreRemoved)
{
    const QString root = dir.filePath(QStringLiteral("open-root"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0777), 0);
    SetWorkFoldersRoot(root);
    // Folders left as a killed copy of the program leaves them: no lock
    // file, and older than a folder being made.
    const QString own = root + QStringLiteral("/work-11111111");
    const QString planted = root + QStringLiteral("/work-22222222");
    for (const QString &folder : {own, planted}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const struct timespec dayOld[2] = {{::time(nullptr) - 86400, 0},
                                           {::time(nullptr) - 86400, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), dayOld, 0), 0);
    }
    const bool otherUser = ::geteuid() == 0;
    if (otherUser) {
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    }

    RemoveStaleWorkFolders(); // as the program starts
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(QFileInfo::exists(planted), otherUser);

    // A merge works in it as before.
    ASSERT_TRUE(QFile::copy(path, other));
    EXPECT_TRUE(doc->MergeProjectFile(other, [] { return false; }));
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.join(u'\n').toStdString();
}

// The head of a message about a project that could not be opened guesses
// at no cause where the reason that follows says it: the log beside the
// file is not its own.
TEST_F(MessagePlacesTest, AProjectRefusedForItsLogIsToldThatReasonAlone)
{
    AddGroup(QStringLiteral("G"));
    doc.reset();
    const QByteArray backup = ReadFile(path);
    Open();
    // A log of a later run: the file took in an earlier one meanwhile.
    AddText(0, QStringLiteral("Later"));
    ASSERT_EQ(doc->GetEngine()->GetDatabase()->WriteBackNow(), CSqlDatabase::WriteBack::Done);
    for (int i = 0; i < 3; ++i)
        AddText(0, QStringLiteral("Later %1").arg(i));
    const QByteArray laterLog = ReadFile(path + QStringLiteral("-wal"));
    ASSERT_FALSE(laterLog.isEmpty());
    // The file as it was, with the log of a later session beside it.
    const QString restored = dir.filePath(QStringLiteral("restored.tl3"));
    WriteFile(restored, backup);
    WriteFile(restored + QStringLiteral("-wal"), laterLog);

    CTalDoc opening;
    opening.SetMessageSink(&sink);
    const QString message = OnlyMessage(
        [&] { EXPECT_EQ(opening.OpenProjectFile(restored, QStringLiteral("MAIN")), nullptr); });
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("The project %1 could not be opened.\n\nThe log file %1-wal beside it")
            .arg(Native(restored))))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("It may already be open")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Move the log file aside and open the project?")))
        << message.toStdString();
}

} // namespace
