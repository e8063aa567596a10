// One refused step, one message. A disk that has filled up refuses a step of
// the user's and then the write-back of the log that follows it (the log
// held an earlier command the file had not yet taken in): the user hears of
// it once, in the words of the step, as the step is met through the window.
// Afterwards the write-back waits for the next command that writes.

#include "frame_fixture.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_tree_wnd.h"
#include "panes/memo_dlg.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "support/test_strings.h"

#include <QTest>

#include <functional>

namespace
{

constexpr int ID_MERGE_PROJECT = 32977;
constexpr int ID_TEXT_MEMO = 20029;

class RefusedStepMessageTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        UseUiStrings({{57781, QStringLiteral("REPLACE CODE MEMOS?")},
                      {101981, QStringLiteral("DISCARDED %s")},
                      {101090, QStringLiteral("MEMO '%s' STAYS OPEN")},
                      {146485, QStringLiteral("LOG HOLDS %s AND %s")},
                      {178542, QStringLiteral("LOG HOLDS %s AND %s")}});
        MakeFrame();
        // The document tree listens, as in the program: it stores its order
        // after the commands that change it.
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        ASSERT_GT(textId, 0);
        other = MakeProjectFile(QStringLiteral("other.tl3"));
        {
            CTalDoc maker;
            CDataEngine *otherEngine = maker.OpenProjectFile(other, QStringLiteral("MAIN"));
            ASSERT_NE(otherEngine, nullptr);
            ASSERT_TRUE(maker.OnProjectOpened(otherEngine, false));
            ASSERT_TRUE(maker.NewTextGroup());
            CIdArray otherGroups;
            maker.m_store.ListKeys(TOPIC_TEXTGROUPS, otherGroups);
            for (int i = 0; i < 5; ++i)
                ASSERT_GT(maker.NewText(otherGroups.first(), QStringLiteral("Other %1").arg(i)), 0);
        }
        ASSERT_TRUE(WaitForTheWriteBack());
        frame->messages.clear();
    }
    void TearDown() override
    {
        full_disk::FillAfter(-1);
        if (frame && doc->HasEngine())
            frame->CloseProject();
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    CSqlDatabase *Db() const { return doc->GetEngine()->GetDatabase(); }

    // The log's write-back after the commands so far took it into the file,
    // or was refused, and the window has done what it does with that.
    bool WaitForTheWriteBack(bool refused = false)
    {
        const bool ended = QTest::qWaitFor(
            [this, refused] {
                return !Db()->WriteBackUnderWay() &&
                       (refused ? Db()->WriteBackError().IsError() : !Db()->WriteBackDue());
            },
            60000);
        QApplication::processEvents();
        return ended;
    }

    // The text stored at a place of the trees' order the trees have not yet
    // written (a file from before): they write their order after a merge.
    void StoreTheTextOutOfTheTreesOrder()
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, false));
        row.SetInt(TEXT_FIELD_INDEX, 7);
        ASSERT_TRUE(row.WriteRow(false, false));
    }

    CMemoDlg *Memo() const { return qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO)); }

    CDocumentTreeWnd *tree = nullptr;
    int textId = 0;
    QString other;
};

TEST_F(RefusedStepMessageTest, ARefusedStepAndTheWriteBackAfterItAreToldOnce)
{
    const QString project = QDir::toNativeSeparators(ProjectPath());
    const struct {
        const char *name;
        // The step, through the window, from the moment the disk takes
        // nothing more; what the user is to be told.
        std::function<void()> step;
        // What the user is asked and told, by the start of each message.
        QStringList told;
    } cases[] = {
        {"a merge",
         [this] {
             // The order the trees store at the merge's end is refused as
             // well, the same story.
             StoreTheTextOutOfTheTreesOrder();
             full_disk::FillAfter(0);
             frame->fileAnswers = {other};
             frame->RunCommand(ID_MERGE_PROJECT);
         },
         {QStringLiteral("REPLACE CODE MEMOS?"), QStringLiteral("DISCARDED ") + project}},
        {"a merge, the log taking what the command writes after its refusal",
         [this] {
             StoreTheTextOutOfTheTreesOrder();
             // The merge is refused; the little the trees store after it
             // finds room in the log, and the file then takes nothing.
             full_disk::FillAfter(0);
             frame->onMessage = [](const QString &text) {
                 if (text.startsWith(QStringLiteral("DISCARDED")))
                     full_disk::FillAfter(-1);
             };
             frame->fileAnswers = {other};
             frame->RunCommand(ID_MERGE_PROJECT);
             frame->onMessage = nullptr;
             full_disk::FillAfter(0);
         },
         {QStringLiteral("REPLACE CODE MEMOS?"), QStringLiteral("DISCARDED ") + project}},
        {"a text's memo, its words kept in the window",
         [this] {
             frame->SetCommandContext(TOPIC_TEXTS, textId, QPoint(10, 10), 0);
             frame->OnContextCommand(ID_TEXT_MEMO);
             ASSERT_NE(Memo(), nullptr);
             const QString words = QStringLiteral("Words the disk will not take");
             Memo()->Editor()->SetTextUnicode(&words);
             full_disk::FillAfter(0);
             Memo()->close();
         },
         {QStringLiteral("MEMO 'Interview' STAYS OPEN")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int texts = doc->m_store.GetRowCount(TOPIC_TEXTS);
        // A command the file has not yet taken in: its write-back is due
        // when the step has ended, and the full disk refuses it too.
        ASSERT_GT(doc->NewCode(0, QStringLiteral("Before %1").arg(c.name), 0x0000FF), 0);
        ASSERT_TRUE(Db()->WriteBackDue());
        c.step();
        ASSERT_TRUE(WaitForTheWriteBack(true)) << "the write-back was not refused";
        const QString told = frame->messages.join(u'\n');
        ASSERT_EQ(frame->messages.size(), c.told.size()) << told.toStdString();
        for (qsizetype i = 0; i < c.told.size(); ++i)
            EXPECT_TRUE(frame->messages[i].startsWith(c.told[i])) << told.toStdString();
        EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_TEXTS), texts);
        if (CMemoDlg *memo = Memo()) {
            // The window is still there with the words typed.
            EXPECT_TRUE(memo->isVisible());
            EXPECT_TRUE(memo->IsChanged());
        }

        // With room again, the next command that writes takes the log into
        // the file, and nothing more is said.
        full_disk::FillAfter(-1);
        frame->messages.clear();
        if (CMemoDlg *memo = Memo()) {
            ASSERT_TRUE(memo->SaveMemo());
        }
        ASSERT_GT(doc->NewCode(0, QStringLiteral("After %1").arg(c.name), 0x0000FF), 0);
        EXPECT_TRUE(WaitForTheWriteBack());
        EXPECT_FALSE(Db()->WriteBackDue());
        EXPECT_FALSE(Db()->WriteBackError().IsError());
        EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'\n').toStdString();
    }
}

} // namespace
