// The merge command on a disk that fills up once the merge is in the file:
// the user hears one outcome, and the step that failed is named as itself.
// And a merge into a large project, with the window's event loop running,
// on a disk with room.

#include "frame_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include "common/project_generator.h"
#include "data/message_sink.h"
#include "data/pane_observer.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/document_tree_wnd.h"
#include "platform/sql_database.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace
{

// Fills the disk the moment the document reports the merge done, that is,
// after the merge's own writes reached the file.
class FillDiskAfterMerge : public CPaneObserver
{
public:
    explicit FillDiskAfterMerge(CTalDoc &doc) : m_doc(doc) {}
    bool ShowsObject(int, int) override { return true; }
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int topic, int) override
    {
        CSqlDatabase *db = m_doc.GetEngine() ? m_doc.GetEngine()->GetDatabase() : nullptr;
        if (topic == TOPIC_CODE_ROOT && db && !db->InTransaction())
            full_disk::SetFull(true);
    }

private:
    CTalDoc &m_doc;
};

class MergeCommandTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        UseUiStrings({{57781, QStringLiteral("REPLACE CODE MEMOS?")},
                      {142404, QStringLiteral("MERGED %s")},
                      {101981, QStringLiteral("DISCARDED %s (%s)")},
                      {171301, QStringLiteral("ORDER NOT STORED %s (%s)")}});
        MakeFrame();
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
    }
    void TearDown() override
    {
        full_disk::SetFull(false);
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    CDocumentTreeWnd *tree = nullptr;
};

} // namespace

TEST_F(MergeCommandTest, AFailedWriteAfterTheMergeIsToldAsItsOwnStep)
{
    ASSERT_TRUE(doc->NewTextGroup());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    ASSERT_GT(doc->NewText(groups.first(), QStringLiteral("Interview")), 0);
    ASSERT_GT(doc->NewText(groups.first(), QStringLiteral("Diary")), 0);
    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    ASSERT_TRUE(QFile::copy(ProjectPath(), other));
    if (QFile::exists(ProjectPath() + QStringLiteral("-wal"))) {
        ASSERT_TRUE(
            QFile::copy(ProjectPath() + QStringLiteral("-wal"), other + QStringLiteral("-wal")));
    }

    FillDiskAfterMerge filler(*doc);
    doc->m_panes.Register(&filler);
    frame->fileAnswers = {other};
    frame->StatusBar()->clearMessage();
    frame->RunCommand(32977);
    doc->m_panes.Unregister(&filler);
    const bool filled = full_disk::g_full;
    full_disk::SetFull(false);
    ASSERT_TRUE(filled) << "the merge did not finish";

    // The merge is in the file, and the trees show it; the status line says
    // so and the one message names the order of the trees alone.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 4);
    CIdArray merged;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, merged);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_NE(tree->FindItem(TOPIC_TEXTGROUPS, merged.last()), nullptr);
    EXPECT_EQ(frame->StatusBar()->currentMessage(),
              QStringLiteral("MERGED ") + QDir::toNativeSeparators(other));
    ASSERT_EQ(frame->messages.size(), 2) << frame->messages.join(u'\n').toStdString();
    EXPECT_EQ(frame->messages[0], QStringLiteral("REPLACE CODE MEMOS?"));
    EXPECT_TRUE(frame->messages[1].startsWith(QStringLiteral("ORDER NOT STORED ") +
                                              QDir::toNativeSeparators(ProjectPath())))
        << frame->messages[1].toStdString();

    // What the file holds after a fresh opening.
    ASSERT_TRUE(doc->CloseProjectFile());
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), 4);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTGROUPS), 2);
}

namespace
{

// Answers the merge's question No, after the program's event loop has run
// for a moment, as it does while the user reads the question (the log's
// write-back after the last command runs meanwhile).
class QuestionFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        CTestFrame::ShowMessage(text, caption, style);
        if (!(style & MSG_YESNO))
            return ANSWER_OK;
        QTest::qWait(400);
        return ANSWER_NO;
    }
};

class MergeIntoLargeProjectTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseUiStrings({{57781, QStringLiteral("REPLACE CODE MEMOS?")},
                      {142404, QStringLiteral("MERGED %s")},
                      {101981, QStringLiteral("DISCARDED %s (DISK)")},
                      {178541, QStringLiteral("DISCARDED %s")}});
        // Enough texts that the document tree's order, stored again as the
        // first merged text arrives, changes more of the file than a
        // journal keeps in memory.
        ProjectGeneratorOptions options;
        options.texts = 2000;
        options.codes = 20;
        options.codings = 2000;
        options.memos = 0;
        options.textBytes = 12000;
        options.seed = 7;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        options.texts = 5;
        options.codings = 40;
        options.seed = 8;
        ASSERT_TRUE(GenerateProject(other, options, &error)) << qPrintable(error);
        frame = std::make_unique<QuestionFrame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    const QString other = dir.filePath(QStringLiteral("other.tl3"));
    CDocumentTreeWnd *tree = nullptr;
};

} // namespace

TEST_F(MergeIntoLargeProjectTest, TheFirstMergeOfTheSessionIsKept)
{
    const int texts = doc->m_store.GetRowCount(TOPIC_TEXTS);
    frame->fileAnswers = {other};
    frame->RunCommand(32977);
    QTest::qWait(300);

    ASSERT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
    EXPECT_EQ(frame->messages[0], QStringLiteral("REPLACE CODE MEMOS?"));
    EXPECT_EQ(frame->StatusBar()->currentMessage(),
              QStringLiteral("MERGED ") + QDir::toNativeSeparators(other));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), texts + 5);

    ASSERT_TRUE(doc->CloseProjectFile());
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), texts + 5);
}
