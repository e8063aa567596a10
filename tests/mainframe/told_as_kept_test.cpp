// What the user is shown is what is kept: a coding's comment field takes no
// more than is stored, a logbook whose store is refused says so once and
// keeps its words, and the colour dialog shows a code picked black as black.

#include "frame_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/modal_steps.h"
#include "support/test_strings.h"

#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/logbook_dlg.h"
#include "panes/text_format_bar.h"
#include "panes/text_input_dlg.h"
#include "ui/rich_edit50_ctrl.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace
{

class ToldAsKeptTest : public FrameTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }
    void TearDown() override
    {
        full_disk::SetFull(false);
        FrameTest::TearDown();
        SetUiStringProvider(nullptr);
    }

    // An object command on an object, as its context menu gives it.
    void Run(int kind, int id, int command)
    {
        frame->SetCommandContext(kind, id, QPoint(10, 10), 0);
        ObjectNotify click(NTF_RCLICK_OBJECT);
        click.topic = kind;
        click.id = id;
        click.selection = {std::uint32_t(id)};
        frame->OnPaneContextMenu(click);
        frame->OnContextCommand(command);
    }

    // A text with one coding of a code; the coding's id.
    int MakeCoding()
    {
        if (!doc->NewTextGroup())
            return 0;
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        const int text = doc->NewText(groups.value(0), QStringLiteral("Interview"));
        code = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        CodingRow coding;
        coding.textId = text;
        coding.codeId = code;
        coding.startChar = 0;
        coding.finishChar = 4;
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray codings;
        doc->m_store.ListKeys(TOPIC_CODINGS, codings);
        return codings.value(0);
    }

    int code = 0;
};

} // namespace

// The comment field stops at the length the coding keeps: what the user
// sees in it when pressing OK is what is stored, to the letter.
TEST_F(ToldAsKeptTest, TheCommentFieldTakesWhatTheCodingKeeps)
{
    const int coding = MakeCoding();
    ASSERT_GT(coding, 0);
    const QString typed = QStringLiteral("Pause before the answer, then a long turn about ") +
                          QStringLiteral("the night shifts"); // 64 characters
    ASSERT_EQ(typed.size(), 64);
    QString shown;
    WhenModalShows<CTextInputDlg>(frame.get(), [&](CTextInputDlg &dialog) {
        QTest::keyClicks(dialog.Edit(), typed + QStringLiteral(" and more words"));
        shown = dialog.Edit()->text();
        QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    });
    Run(TOPIC_CODINGS, coding, 20141);
    EXPECT_EQ(shown, typed.left(63));
    RowCursor row;
    CodingRow stored;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, coding, row, false) && stored.ReadFrom(row));
    EXPECT_EQ(stored.comment, shown);
}

// Closing the logbook when the disk refuses its store: one message, which
// says that its words stay, and the window is still open with them.
TEST_F(ToldAsKeptTest, ALogbookWhoseStoreIsRefusedSaysSoOnceAndKeepsItsWords)
{
    UseUiStrings({{101092, QStringLiteral("LOGBOOK NOT SAVED, WINDOW STAYS")},
                  {101981, QStringLiteral("NOT WRITTEN %s (DISK), DISCARDED")},
                  {178541, QStringLiteral("NOT WRITTEN %s, DISCARDED")}});
    frame->OpenLogbook();
    auto *log = qobject_cast<CLogbookDlg *>(frame->GetToolWindow(TOOL_LOGBOOK));
    ASSERT_NE(log, nullptr);
    log->OnToolCommand(ID_LOG_NEW_ENTRY);
    QTest::keyClicks(log->Editor(), QStringLiteral("Met the ward's team"));
    frame->messages.clear();
    {
        full_disk::CScope full;
        log->close();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    EXPECT_EQ(frame->messages, QStringList{QStringLiteral("LOGBOOK NOT SAVED, WINDOW STAYS")});
    ASSERT_EQ(frame->GetToolWindow(TOOL_LOGBOOK), log);
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(log->Editor()->GetTextUnicode().contains(QStringLiteral("Met the ward's team")));

    // With room again, the close stores the words and says nothing.
    frame->messages.clear();
    log->close();
    QApplication::processEvents();
    EXPECT_TRUE(frame->messages.isEmpty()) << frame->messages.join(u'\n').toStdString();
    QByteArray stored;
    ASSERT_TRUE(doc->GetSetupData(QStringLiteral("LOG"), stored));
    EXPECT_FALSE(stored.isEmpty());
}

// A code picked black is stored with a stand-in that cannot be taken for a
// palette colour; the colour dialog opened on it again shows black, and
// taking that black changes nothing.
TEST_F(ToldAsKeptTest, TheColourDialogShowsACodePickedBlackAsBlack)
{
    ASSERT_GT(MakeCoding(), 0);
    QList<QColor> shown;
    auto pick = [&](const QColor &color) {
        WhenModalShows<QColorDialog>(frame.get(), [&shown, color](QColorDialog &dialog) {
            shown << dialog.currentColor();
            dialog.setCurrentColor(color);
            dialog.accept();
        });
        Run(TOPIC_CODEWORDS, code, 20070);
    };
    pick(Qt::black);
    EXPECT_EQ(doc->GetObjectColor(TOPIC_CODEWORDS, code) & 0xFF, 0u);
    pick(Qt::black);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].name(), QStringLiteral("#000000"));
    // Other colours show as they are.
    pick(QColor(0x12, 0x34, 0x56));
    pick(QColor(0x12, 0x34, 0x56));
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[3].name(), QStringLiteral("#123456"));
}
