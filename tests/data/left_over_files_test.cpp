// What a copy of the program killed in the middle of writing or reading a
// second file leaves behind, and the clean-up that removes it again while
// keeping what a running copy still uses.

#include "object_doc_fixture.h"
#include "support/killed_writer.h"

#include "data/project_files.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "platform/work_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace
{

QStringList HiddenFilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

class LeftOverFilesTest : public ObjectDocTest
{
protected:
    void Fill(int texts)
    {
        const int group = AddGroup(QStringLiteral("G"));
        const int code = AddCode(0, QStringLiteral("C"));
        for (int i = 0; i < texts; ++i)
            AddCoding(AddText(group, QStringLiteral("Text %1").arg(i)), code);
    }
};

// Stops the child inside the library's work on the connection: `ready` is
// called once the work has gone on for a while, and the child waits there
// for its kill.
struct StopInside {
    const std::function<void()> *ready;
    int calls = 0;
};

int StopAfterAWhile(void *context)
{
    auto *stop = static_cast<StopInside *>(context);
    if (++stop->calls == 20) {
        (*stop->ready)();
        for (;;)
            pause();
    }
    return 0;
}

TEST_F(LeftOverFilesTest, ACompactedCopyKilledMidwayIsCleanedUpByTheNextWriteOfItsTarget)
{
    Fill(300);
    const QString target = dir.filePath(QStringLiteral("copy.tl3"));
    const QStringList before = HiddenFilesIn(dir.path());
    ASSERT_TRUE(KillWriterMidway(
        [&](const std::function<void()> &ready) {
            StopInside stop{&ready};
            sqlite3_progress_handler(doc->GetEngine()->GetDatabase()->Handle(), 100,
                                     StopAfterAWhile, &stop);
            QString error;
            ProjectFiles::WriteCompactedCopy(*doc->GetEngine(), target, error);
        },
        1000));
    // The killed compaction's file is there, under the program's name for
    // temporary files and with its mark.
    const QStringList left = HiddenFilesIn(dir.path());
    ASSERT_GT(left.size(), before.size()) << left.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));

    // A write of the same target by a copy still at work keeps its file.
    QString live;
    const int liveFd = CreateTemporaryBeside(target, live);
    ASSERT_GE(liveFd, 0);
    RemoveStaleTemporaryFiles(target);
    QStringList expected = before;
    expected << QFileInfo(live).fileName();
    expected.sort();
    EXPECT_EQ(HiddenFilesIn(dir.path()), expected);
    ::close(liveFd);
    QFile::remove(live);

    // The next compacted copy succeeds and leaves nothing beside it.
    QString error;
    ASSERT_TRUE(ProjectFiles::WriteCompactedCopy(*doc->GetEngine(), target, error))
        << error.toStdString();
    EXPECT_EQ(HiddenFilesIn(dir.path()), before);
}

// The private copy of the other project that a merge works on lives in a
// work folder: one left by a kill goes at the next start, one in use stays.
TEST_F(LeftOverFilesTest, TheCopyOfAMergedProjectLeftByAKillGoesAtTheNextStart)
{
    Fill(200);
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    Reopen();
    ASSERT_TRUE(QFile::copy(path, other));
    const QString root = dir.filePath(QStringLiteral("work"));
    SetWorkFoldersRoot(root);
    ASSERT_TRUE(KillWriterMidway(
        [&](const std::function<void()> &ready) {
            doc->MergeProjectFile(other, [&] {
                ready();
                for (;;)
                    pause();
                return false;
            });
        },
        1000));
    const auto folders = [&root] {
        return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    ASSERT_EQ(folders().size(), 1);
    EXPECT_FALSE(QDir(root + QLatin1Char('/') + folders().first())
                     .entryList({QStringLiteral("other.tl3*")}, QDir::Files)
                     .isEmpty());

    {
        // Another copy of the program at work meanwhile keeps its folder.
        const CWorkFolder live;
        ASSERT_TRUE(live.IsValid()) << live.ErrorString().toStdString();
        RemoveStaleWorkFolders(); // as the program starts
        EXPECT_EQ(folders(), QStringList{QFileInfo(live.Path()).fileName()});
    }
    EXPECT_TRUE(folders().isEmpty());
    SetWorkFoldersRoot(QString());
}

} // namespace
