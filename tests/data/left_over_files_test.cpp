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

#include <unistd.h>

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

// Stops the child inside the library's work on the connection: it says
// "ready" once the work has gone on for a while, and waits there for its kill.
int StopAfterAWhile(void *context)
{
    if (++*static_cast<int *>(context) == 20) {
        TellParent("ready");
        for (;;)
            pause();
    }
    return 0;
}

// Writes a compacted copy of the project args[0] to args[1] and is stopped
// in the middle of it.
TEST_CHILD_PART(CompactsAProjectUntilKilled)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc->GetEngine() || !doc->GetEngine()->IsOpen())
        return 2;
    int calls = 0;
    sqlite3_progress_handler(doc->GetEngine()->GetDatabase()->Handle(), 100, StopAfterAWhile,
                             &calls);
    QString error;
    ProjectFiles::WriteCompactedCopy(*doc->GetEngine(), args.value(1), error);
    return 3;
}

// Merges the project args[1] into the project args[0] with the work folders
// under args[2], and waits to be killed as the merge asks whether to replace.
TEST_CHILD_PART(MergesAProjectAndStops)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc->GetEngine() || !doc->GetEngine()->IsOpen())
        return 2;
    SetWorkFoldersRoot(args.value(2));
    doc->MergeProjectFile(args.value(1), [] {
        TellParent("ready");
        for (;;)
            pause();
        return false;
    });
    return 3;
}

TEST_F(LeftOverFilesTest, ACompactedCopyKilledMidwayIsCleanedUpByTheNextWriteOfItsTarget)
{
    Fill(300);
    const QString target = dir.filePath(QStringLiteral("copy.tl3"));
    const QStringList before = HiddenFilesIn(dir.path());
    // The copy is written by another program, which opens the project as it is now.
    pane.reset();
    doc.reset();
    ASSERT_TRUE(KillWriterMidway("CompactsAProjectUntilKilled", {path, target}, 1000));
    ASSERT_NO_FATAL_FAILURE(Open());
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
    pane.reset();
    doc.reset();
    ASSERT_TRUE(KillWriterMidway("MergesAProjectAndStops", {path, other, root}, 1000));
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
