// The merge command on a disk that fills up once the merge is in the file:
// the user hears one outcome, and the step that failed is named as itself.

#include "frame_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include "data/pane_observer.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/document_tree_wnd.h"
#include "platform/sql_database.h"

#include <QDir>
#include <QFile>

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
