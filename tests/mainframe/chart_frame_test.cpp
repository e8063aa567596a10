#include "frame_fixture.h"

#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/check_list_dlg.h"
#include "panes/document_tree_wnd.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_grid_ctrl.h"
#include "tools/chart_options_dlgs.h"
#include "tools/logical_activation_dlg.h"

#include <QPointer>

namespace
{

class ChartFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The trees fill as the project opens.
        MakeFrame();
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        FieldDef age(0, "Age", "Age", FIELD_TYPE_INT,
                     FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
        ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, age));
        ageField = age.m_id;
        for (int value : {45, 20}) {
            const int text = doc->NewText(groups.first(), QStringLiteral("T%1").arg(value));
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false));
            ASSERT_TRUE(row.SetFieldText(ageField, QString::number(value)));
            texts << text;
        }
        a = doc->NewCode(0, "Trust", 0);
        b = doc->NewCode(0, "Doubt", 0);
        sub = doc->NewCode(a, "Deep trust", 0);
        QApplication::processEvents();
        frame->m_runCodeChoice = [this](CCodeCheckListDlg &dialog) {
            offered.clear();
            for (CodeCheckItem &item : dialog.m_items) {
                offered << item.id;
                item.ticked = tick.contains(item.id);
            }
            return choose;
        };
    }

    void TearDown() override
    {
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
    }

    CDocumentTreeWnd *tree = nullptr;
    int ageField = 0, a = 0, b = 0, sub = 0;
    QList<int> texts, offered, tick;
    bool choose = true;
};

TEST_F(ChartFrameTest, RelationsChooseTopCodesAndRememberThem)
{
    choose = false;
    frame->RunCommand(33163);
    EXPECT_EQ(frame->ChartBrowser(CHART_CODE_RELATIONS), nullptr); // a cancel leaves no window
    EXPECT_EQ(offered, (QList<int>{a, b}));

    choose = true;
    tick = {};
    frame->RunCommand(33163);
    CChartBrowserDlg *empty = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_columnIds.isEmpty()); // rows but no columns
    EXPECT_EQ(empty->m_rows.size(), 3u);
    delete empty;

    tick = {a};
    frame->RunCommand(33163);
    CChartBrowserDlg *chart = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_columnIds, (QList<int>{a, sub}));
    QString stored;
    doc->GetSetupValue("COCodesX", stored);
    EXPECT_EQ(stored, QStringLiteral("[%1]").arg(a));
    // A second command raises the open window.
    frame->RunCommand(33163);
    EXPECT_EQ(frame->ChartBrowser(CHART_CODE_RELATIONS), chart);

    // Retrieval from a cell: mode 1 with both codes; near: mode 9.
    frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, b);
    EXPECT_EQ(doc->m_options.m_nMode, 1);
    EXPECT_EQ(doc->m_options.m_codeIds, (QList<quint32>{quint32(a), quint32(b)}));
    EXPECT_EQ(doc->m_nActivatedTexts, 2);
    chart->m_bNear = true;
    chart->m_nNearDistance = 3;
    frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, b);
    EXPECT_EQ(doc->m_options.m_nMode, 9);
    EXPECT_EQ(doc->m_options.m_nNearDistance, 3);
    EXPECT_EQ(doc->m_options.m_nNearCode, b);
    EXPECT_EQ(doc->m_options.m_nNearOutput, 2);
    EXPECT_EQ(doc->m_options.m_codeIds, (QList<quint32>{quint32(a)}));
    // A code deleted meanwhile: nothing happens.
    doc->m_options.m_nMode = 4;
    frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, 99999);
    EXPECT_EQ(doc->m_options.m_nMode, 4);
}

TEST_F(ChartFrameTest, MatrixCellActivatesTextAndCodeOnly)
{
    frame->RunCommand(33129);
    CChartBrowserDlg *matrix = frame->ChartBrowser(CHART_CODE_MATRIX);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->m_columnIds.size(), 2);
    doc->SetActivation(TOPIC_CODEWORDS, b, true, false);
    frame->OnChartMessage(UM_ACTIVATE_TEXT_AND_CODE, texts[1], a);
    int index = 0;
    EXPECT_TRUE(doc->IsTextActivated(texts[1], index));
    EXPECT_FALSE(doc->IsTextActivated(texts[0], index));
    EXPECT_TRUE(doc->IsCodeActivated(a));
    EXPECT_FALSE(doc->IsCodeActivated(sub));
    EXPECT_FALSE(doc->IsCodeActivated(b));
    EXPECT_EQ(doc->m_options.m_nMode, 0);
    // A deleted text does nothing.
    frame->OnChartMessage(UM_ACTIVATE_TEXT_AND_CODE, 99999, b);
    EXPECT_FALSE(doc->IsCodeActivated(b));

    // With texts activated the command asks; Yes restricts only the texts
    // while no code is activated.
    delete matrix;
    doc->DeactivateAll(false, true, true);
    doc->SetActivation(TOPIC_TEXTS, texts[0], true, false);
    frame->messages.clear();
    frame->RunCommand(33129);
    EXPECT_EQ(frame->messages.size(), 1);
}

TEST_F(ChartFrameTest, ConditionChartActivatesByOneCondition)
{
    frame->m_runConditionDialog = [this](CLogicalActivationDlg &dialog) {
        EXPECT_TRUE(dialog.m_bCrossTabs);
        dialog.show();
        ActivationCondition over;
        over.m_fieldId = ageField;
        over.m_operator = ACTIVATION_OP_GREATER;
        over.m_value = "30";
        dialog.AddCondition(over);
        ActivationCondition under = over;
        under.m_operator = ACTIVATION_OP_LESS;
        dialog.AddCondition(under);
        dialog.done(QDialog::Accepted);
        return true;
    };
    frame->ShowConditionChart({a, b});
    CChartBrowserDlg *chart = frame->ChartBrowser(CHART_CONDITIONS);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_conditionTitles, (QStringList{"Age > 30", "Age < 30"}));
    EXPECT_EQ(chart->m_rows.size(), 2u);
    EXPECT_EQ(chart->Grid()->m_nViewMode, 2);
    frame->OnChartMessage(UM_ACTIVATE_CONDITION, 1, b);
    int index = 0;
    EXPECT_FALSE(doc->IsTextActivated(texts[0], index));
    EXPECT_TRUE(doc->IsTextActivated(texts[1], index));
    EXPECT_TRUE(doc->IsCodeActivated(b));
    EXPECT_FALSE(doc->IsCodeActivated(a));
    // An index beyond the conditions does nothing.
    frame->OnChartMessage(UM_ACTIVATE_CONDITION, 5, a);
    EXPECT_FALSE(doc->IsCodeActivated(a));

    // 20143 on a code with subcodes charts them.
    frame->SetCommandContext(TOPIC_CODEWORDS, a, QPoint(), 0);
    frame->RunCommand(20143);
    CChartBrowserDlg *subcodes = frame->ChartBrowser(CHART_CONDITIONS);
    ASSERT_NE(subcodes, nullptr);
    ASSERT_EQ(subcodes->m_rows.size(), 1u);
    EXPECT_EQ(subcodes->m_rows[0].id, sub);
}

TEST_F(ChartFrameTest, SequenceOpensOnlyForASelectedText)
{
    int asked = 0;
    frame->m_runSequenceOptions = [&](CSeqBrowserOptDlg &) {
        ++asked;
        return true;
    };
    // A group selected: nothing opens.
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    ASSERT_NE(tree->FindItem(2, groups.first()), nullptr);
    tree->Tree()->setCurrentItem(tree->FindItem(2, groups.first()));
    frame->RunCommand(33215);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(frame->ChartBrowser(CHART_CODE_SEQUENCE), nullptr);
    ASSERT_NE(tree->FindItem(5, texts[0]), nullptr);
    tree->Tree()->setCurrentItem(tree->FindItem(5, texts[0]));
    frame->RunCommand(33215);
    EXPECT_EQ(asked, 1);
    CChartBrowserDlg *sequence = frame->ChartBrowser(CHART_CODE_SEQUENCE);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->m_nTextId, texts[0]);

    frame->RunCommand(33225);
    CChartBrowserDlg *paragraphs = frame->ChartBrowser(CHART_TEXT_PARAGRAPHS);
    ASSERT_NE(paragraphs, nullptr);
    EXPECT_EQ(paragraphs->m_rowIds.size(), 2);
}

} // namespace
