/*
 * Checks the tool windows that the frame opens on a project: the activation by conditions, the
 * coding query and the portrait of a text. SetUp opens the project, adds an Age variable and three
 * texts, and only then makes the frame. The tests run commands or call the frame's handlers, then
 * ask the frame which window stands in a tool's slot. Guarded pointers show whether an earlier
 * window was really destroyed and not just hidden.
 */
#include "frame_fixture.h"

#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "tools/coding_query_dlg.h"
#include "tools/doc_pic_dlg.h"
#include "tools/doc_pic_wnd.h"
#include "tools/logical_activation_dlg.h"
#include "ui/main_status_bar.h"

#include <QPointer>
#include <QTest>
#include <QToolBar>

namespace
{

class QueryFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        // The group made just above is what groups.first() relies on below.
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        FieldDef age(0, "Age", "Age", FIELD_TYPE_INT,
                     FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
        ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, age));
        // Read after AddField, so that the tests use the id under which the store knows the field.
        ageField = age.m_id;
        // The order fixes the indexes used in the tests: texts[0] is T45, texts[1] is T20 and
        // texts[2] is T35.
        for (int value : {45, 20, 35}) {
            const int text = doc->NewText(groups.first(), QStringLiteral("T%1").arg(value));
            ASSERT_GT(text, 0);
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false));
            ASSERT_TRUE(row.SetFieldText(ageField, QString::number(value)));
            texts << text;
        }
        MakeFrame();
    }

    int ageField = 0;
    QList<int> texts;
};

TEST_F(QueryFrameTest, ConditionsActivateTheMatchingTextsOnlyOnOk)
{
    // The dialog hook holds this by reference: the same condition is first cancelled and then,
    // once it is true, accepted.
    bool ok = false;
    frame->m_runConditionDialog = [&](CLogicalActivationDlg &dialog) {
        dialog.show();
        ActivationCondition c;
        c.m_fieldId = ageField;
        c.m_operator = ACTIVATION_OP_GREATER;
        c.m_value = "30";
        dialog.AddCondition(c);
        dialog.done(ok ? QDialog::Accepted : QDialog::Rejected);
        return ok;
    };
    frame->RunCommand(32999);
    // The condition was added before the dialog was cancelled, so adding it must not activate
    // anything by itself.
    EXPECT_EQ(doc->m_nActivatedTexts, 0);
    ok = true;
    frame->RunCommand(32999);
    // Age greater than 30 holds for 45 and 35 but not for 20, which leaves two texts.
    EXPECT_EQ(doc->m_nActivatedTexts, 2);
    int index = 0;
    EXPECT_TRUE(doc->IsTextActivated(texts[0], index));
    EXPECT_FALSE(doc->IsTextActivated(texts[1], index));
    EXPECT_TRUE(doc->IsTextActivated(texts[2], index));
}

TEST_F(QueryFrameTest, QueryWindowOpensOnceFromCommandAndStatusBar)
{
    frame->RunCommand(20101);
    // QPointer turns null when the window is deleted, which is how the test tells a closed window
    // from a destroyed one.
    QPointer<QWidget> first = frame->GetToolWindow(TOOL_CODING_QUERY);
    ASSERT_TRUE(qobject_cast<CCodingQueryDlg *>(first));
    frame->OnEditRetrievalOption(STATUS_DESCRIPTION, 0);
    // The status bar's way in must find the window already open and not put a second one in the
    // slot.
    EXPECT_EQ(frame->GetToolWindow(TOOL_CODING_QUERY), first.data());
    first->close();
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(frame->GetToolWindow(TOOL_CODING_QUERY), nullptr);
    // The slot is empty now, so the same call that kept the open window before has to make a new
    // one.
    frame->OnEditRetrievalOption(STATUS_DESCRIPTION, 0);
    EXPECT_NE(frame->GetToolWindow(TOOL_CODING_QUERY), nullptr);
}

TEST_F(QueryFrameTest, PortraitOfASecondTextClosesTheFirst)
{
    frame->OnDocumentPortrait(texts[0]);
    QPointer<QWidget> first = frame->GetToolWindow(TOOL_PORTRAIT);
    auto *portrait = qobject_cast<CDocPicDlg *>(first);
    ASSERT_NE(portrait, nullptr);
    // Every one of the four colour sets is filled when the window opens, not only the one on show.
    for (int pair = 0; pair < 4; ++pair)
        EXPECT_EQ(portrait->m_colors[pair].size(), 1200u) << pair;
    EXPECT_TRUE(portrait->windowTitle().contains("T45"));
    frame->OnDocumentPortrait(texts[1]);
    // The first window may be deleted only once events are handled, so its pointer is checked
    // after this.
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    auto *second = qobject_cast<CDocPicDlg *>(frame->GetToolWindow(TOOL_PORTRAIT));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->windowTitle().contains("T20"));
    // With a code activated the frame asks whether only its codings count.
    const int code = doc->NewCode(0, "Trust", 0);
    doc->SetActivation(TOPIC_CODEWORDS, code, true, false);
    // Earlier messages are dropped so that the count below belongs to the last portrait alone.
    frame->messages.clear();
    frame->OnDocumentPortrait(texts[2]);
    EXPECT_EQ(frame->messages.size(), 1);
}

// The switches the user set on one portrait hold for the portrait of the next
// text, whether the first window was put away for it or closed.
TEST_F(QueryFrameTest, APortraitKeepsTheSwitchesOfTheOneBefore)
{
    // Asks the frame anew at each call, as the window in the slot changes during the test.
    auto portrait = [this] { return qobject_cast<CDocPicDlg *>(frame->GetToolWindow(TOOL_PORTRAIT)); };
    // A click on the switch's button in the window's tool bar.
    auto click = [](CDocPicDlg *window, int command) {
        QWidget *button = window->ToolBar()->widgetForAction(window->Action(command));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    frame->OnDocumentPortrait(texts[0]);
    QPointer<CDocPicDlg> first = portrait();
    ASSERT_NE(first, nullptr);
    // Both switches must start off, since each click below only turns its switch over.
    ASSERT_FALSE(first->FullView());
    ASSERT_FALSE(first->Intersect());
    click(first, CDocPicDlg::ID_FULL_VIEW);
    click(first, CDocPicDlg::ID_INTERSECT);
    // Full view counts 1 and intersect 2 in the number of the colour set: both on give 3, and
    // intersect alone gives 2, as the third window shows.
    ASSERT_EQ(first->SelectedPair(), 3);

    frame->OnDocumentPortrait(texts[1]);
    CDocPicDlg *second = portrait();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first.isNull()) << "the first window is gone";
    EXPECT_TRUE(second->FullView());
    EXPECT_TRUE(second->Intersect());
    // Compares addresses: the picture must draw from the second window's own colours, not from
    // those of the window that is gone.
    EXPECT_EQ(second->Picture()->Colors(), &second->m_colors[3]);
    EXPECT_TRUE(second->Action(CDocPicDlg::ID_FULL_VIEW)->isChecked());
    EXPECT_TRUE(second->Action(CDocPicDlg::ID_INTERSECT)->isChecked());

    // Changes one switch just before closing, so the third window shows whether the last state was
    // kept, and not the one the second window began with.
    click(second, CDocPicDlg::ID_FULL_VIEW);
    click(second, CDocPicDlg::ID_CLOSE);
    QApplication::processEvents();
    // Handling events need not carry out deferred deletions, so they are sent here by name before
    // the slot is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(portrait(), nullptr);
    frame->OnDocumentPortrait(texts[2]);
    CDocPicDlg *third = portrait();
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->FullView());
    EXPECT_TRUE(third->Intersect());
    EXPECT_EQ(third->Picture()->Colors(), &third->m_colors[2]);
}

} // namespace
