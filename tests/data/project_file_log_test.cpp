// The project file and the log beside it: soon after each finished command
// the file alone holds it, and a close that cannot write the log back into
// the file says where the last changes are.

#include "project_doc_support.h"

#include "data/object_transaction.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "support/test_files.h"
#include "support/test_strings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The program's wait for the user's pause before the log is written back,
// one that never comes within a test, and how long a busy machine may take
// for what is waited for.
constexpr int IDLE_MSEC = 1500;
constexpr int IDLE_NEVER_MSEC = 24 * 3600 * 1000;
constexpr int WAIT_MSEC = 60000;

class ProjectFileLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseUiStrings({{146472, QStringLiteral("KEPT %s IN %s")},
                      {147101, QStringLiteral("RECOVERED %s FROM %s AND %s")},
                      {146485, QStringLiteral("BELONG TOGETHER %s AND %s")}});
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("study.tl3"));
        Open();
    }

    void TearDown() override
    {
        full_disk::FillAfter(-1);
        full_disk::g_noRoomToGrow = false;
        doc.reset();
        SetUiStringProvider(nullptr);
    }

    // As the program opens a project.
    void Open()
    {
        doc = std::make_unique<CTalDoc>();
        doc->SetMessageSink(&sink);
        CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
        ASSERT_TRUE(engine);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }

    // The codes in a copy of the project file taken now without its log, as
    // a user copies the project; -1 when the copy does not open.
    int CodesInCopyOfTheFileAlone()
    {
        const QString copy = dir.filePath(QStringLiteral("copy/study.tl3"));
        QDir(dir.path()).mkpath(QStringLiteral("copy"));
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return -1;
        CSqlDatabase db;
        if (!db.Open(copy, SqlOpenMode::Exclusive))
            return -1;
        return int(db.QueryValue(QStringLiteral("SELECT count(*) FROM [Codewords]")).ToInt());
    }

    QTemporaryDir dir;
    QString path;
    RecordingSink sink;
    std::unique_ptr<CTalDoc> doc;
};

TEST_F(ProjectFileLogTest, TheFileAloneHoldsEachCommandSoonAfterItAndEachBulkWriteAtOnce)
{
    // A bulk write is in the file as soon as the user has paused after it,
    // not when the program was idle for a while (put off beyond the test here).
    doc->GetEngine()->SetIdleWriteBack(IDLE_NEVER_MSEC);
    {
        CBulkWriteScope bulk(*doc);
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(doc->NewCode(0, QStringLiteral("Bulk %1").arg(i), 0), 0);
        ASSERT_TRUE(bulk.Commit());
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return CodesInCopyOfTheFileAlone() == 5; }, WAIT_MSEC));

    // A single command once the program was idle for a moment.
    doc->GetEngine()->SetIdleWriteBack(IDLE_MSEC);
    ASSERT_NE(doc->NewCode(0, QStringLiteral("Single"), 0), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return CodesInCopyOfTheFileAlone() == 6; }, WAIT_MSEC));

    // Nothing is written back while a transaction is open.
    {
        CBulkWriteScope bulk(*doc);
        ASSERT_NE(doc->NewCode(0, QStringLiteral("Open"), 0), 0);
        ASSERT_NE(doc->NewCode(0, QStringLiteral("Single 2"), 0), 0);
        QTest::qWait(2500);
        EXPECT_EQ(CodesInCopyOfTheFileAlone(), 6);
        EXPECT_TRUE(doc->GetEngine()->GetDatabase()->InTransaction());
        ASSERT_TRUE(bulk.Commit());
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return CodesInCopyOfTheFileAlone() == 8; }, WAIT_MSEC));
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(ProjectFileLogTest, ACloseThatCannotWriteTheLogBackSaysOnceWhereTheChangesAre)
{
    full_disk::Install();
    Open(); // on the layer that can fill the disk
    ASSERT_NE(doc->NewCode(0, QStringLiteral("Kept"), 0), 0);
    full_disk::FillAfter(0);
    // The write-back when the program is idle fails too: the user hears at
    // once that the two files belong together.
    QTest::qWaitFor([this] { return !sink.messages.isEmpty(); }, WAIT_MSEC);
    ASSERT_EQ(sink.messages.size(), 1);
    const QString native = QDir::toNativeSeparators(path);
    EXPECT_TRUE(sink.messages.first().startsWith(
        QStringLiteral("BELONG TOGETHER %1 AND %1-wal\n\n").arg(native)))
        << sink.messages.first().toStdString();

    EXPECT_FALSE(doc->CloseProjectFile());
    ASSERT_EQ(sink.messages.size(), 2);
    EXPECT_TRUE(sink.messages.last().startsWith(
        QStringLiteral("KEPT %1 IN %1-wal\n\n").arg(native)))
        << sink.messages.last().toStdString();
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(doc->GetEngine(), nullptr);
    doc.reset();
    EXPECT_EQ(sink.messages.size(), 2);

    // With room again, the file and its log open together with the change,
    // told as a recovery, with copies of both as they were.
    full_disk::FillAfter(-1);
    sink.messages.clear();
    Open();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), 1);
    EXPECT_TRUE(doc->CloseProjectFile());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("RECOVERED %1 FROM %1.before-recovery AND "
                                                        "%1-wal.before-recovery")
                                             .arg(native)});
}

TEST_F(ProjectFileLogTest, AWriteBackTheDiskRefusesIsToldOnceWhenItFirstHappens)
{
    full_disk::Install();
    Open(); // on the layer that can fill the disk
    // The log has grown once (a long bulk write), and keeps room for the
    // commands after it.
    {
        CBulkWriteScope bulk(*doc);
        for (int i = 0; i < 4000; ++i)
            ASSERT_NE(doc->NewCode(0, QStringLiteral("Code %1 ").arg(i).repeated(6), 0), 0);
        ASSERT_TRUE(bulk.Commit());
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return CodesInCopyOfTheFileAlone() == 4000; }, WAIT_MSEC));

    // The disk is full: the log takes further commands in its room, the
    // project file cannot grow to take them.
    full_disk::g_noRoomToGrow = true;
    for (int command = 0; command < 3; ++command) {
        {
            CCommandScope scope;
            CBulkWriteScope bulk(*doc);
            for (int i = 0; i < 150; ++i)
                ASSERT_NE(doc->NewCode(0, QStringLiteral("Later %1 %2 ").arg(command).arg(i).repeated(6), 0), 0);
            ASSERT_TRUE(bulk.Commit());
        }
        // The write-back starts once the user has paused after the command;
        // its outcome is taken once it has met the full disk.
        const int refused = full_disk::g_growthsRefused;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return full_disk::g_growthsRefused > refused &&
                       !doc->GetEngine()->GetDatabase()->WriteBackUnderWay();
            },
            WAIT_MSEC))
            << "the write-back did not meet the full disk after command " << command;
        ASSERT_EQ(sink.messages.size(), 1) << "after command " << command;
    }
    EXPECT_TRUE(sink.messages.first().startsWith(QStringLiteral("BELONG TOGETHER %1 AND %1-wal")
                                                     .arg(QDir::toNativeSeparators(path))))
        << sink.messages.first().toStdString();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), 4450);

    // With room again the next write-back takes everything into the file.
    full_disk::g_noRoomToGrow = false;
    ASSERT_NE(doc->NewCode(0, QStringLiteral("Room again"), 0), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return CodesInCopyOfTheFileAlone() == 4451; }, WAIT_MSEC));
    EXPECT_EQ(sink.messages.size(), 1);
}

} // namespace
