/*
 * Drives the main frame's chart commands against a small project and checks both the charts that
 * open and what their cells do to the document. A test runs a command by number, takes the window
 * from ChartBrowser, then sends a chart message or a mouse click and reads the document's
 * activation, retrieval options and codings. Dialogs are answered by callbacks on the frame, and
 * what the frame tells the user collects in its messages list. The later tests build on a second
 * fixture with a text open and words selected. There objects are deleted after the charts are
 * made, so the charts still show numbers the document no longer has.
 */
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/field_def.h"
#include "data/field_requests.h"
#include "data/object_rows.h"
#include "data/pane_observer.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/check_list_dlg.h"
#include "panes/document_tree_wnd.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_grid_ctrl.h"
#include "tools/chart_options_dlgs.h"
#include "tools/logical_activation_dlg.h"
#include "support/test_strings.h"
#include "ui/format_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPair>
#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace
{

// The project holds one text group, two texts with an Age variable, the top codes a and b, and sub
// below a. Tests steer the code choice through tick and choose before running a command and read
// offered afterwards.
class ChartFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The trees fill as the project opens.
        MakeFrame();
        // A fatal assertion inside a helper returns only from that helper, so the wrapper is
        // needed to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(OpenProjectWithDocumentTree(tree));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        // NewTextGroup is only tested for success here, so the key of the group is read back from
        // the store.
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        FieldDef age(0, "Age", "Age", FIELD_TYPE_INT,
                     FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
        // The definition goes in with id 0, and the id read from it on the next line is the one
        // the store has given it.
        ASSERT_TRUE(doc->m_store.AddField(TOPIC_TEXTS, age));
        ageField = age.m_id;
        // The order matters to the tests: texts[0] is "T45" with Age 45 and texts[1] is "T20" with
        // Age 20, so a limit of 30 separates them.
        for (int value : {45, 20}) {
            const int text = doc->NewText(groups.first(), QStringLiteral("T%1").arg(value));
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, text, row, false));
            ASSERT_TRUE(row.SetFieldText(ageField, QString::number(value)));
            texts << text;
        }
        a = doc->NewCode(0, "Trust", 0);
        b = doc->NewCode(0, "Doubt", 0);
        // Made last, so sub has the largest code key. The test about reused numbers asserts this
        // and depends on it.
        sub = doc->NewCode(a, "Deep trust", 0);
        QApplication::processEvents();
        // Answers the code choice in place of a user. It notes the offered codes, ticks those
        // listed in tick and returns choose, where false stands for Cancel. It reads the members
        // when the dialog runs, so a test may change them between commands.
        frame->m_runCodeChoice = [this](CCodeCheckListDlg &dialog) {
            offered.clear();
            // Taken by reference, because the ticks must land in the dialog's own items.
            for (CodeCheckItem &item : dialog.m_items) {
                offered << item.id;
                item.ticked = tick.contains(item.id);
            }
            return choose;
        };
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so tree may still be
        // null. The pane leaves the document's list before the base class takes the rest down.
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
    }

    // Set by OpenProjectWithDocumentTree; null until then.
    CDocumentTreeWnd *tree = nullptr;
    int ageField = 0, a = 0, b = 0, sub = 0;
    // texts is filled by SetUp, tick is what a test wants ticked, and offered is what the last
    // code choice showed.
    QList<int> texts, offered, tick;
    bool choose = true;
};

TEST_F(ChartFrameTest, RelationsChooseTopCodesAndRememberThem)
{
    choose = false;
    frame->RunCommand(33163);
    EXPECT_EQ(frame->ChartBrowser(CHART_CODE_RELATIONS), nullptr); // a cancel leaves no window
    // Known even after the cancel, since the callback records the items before it answers. sub is
    // missing because only codes of the top level are offered.
    EXPECT_EQ(offered, (QList<int>{a, b}));

    choose = true;
    tick = {};
    frame->RunCommand(33163);
    CChartBrowserDlg *empty = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_columnIds.isEmpty()); // rows but no columns
    // The ticks decide the columns alone: a, b and sub all have a row.
    EXPECT_EQ(empty->m_rows.size(), 3u);
    // While a relations chart is open the command only raises it, so the window has to go before
    // another choice can take effect.
    delete empty;

    tick = {a};
    frame->RunCommand(33163);
    CChartBrowserDlg *chart = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_NE(chart, nullptr);
    // Ticking a brings its subcode in as a column of its own.
    EXPECT_EQ(chart->m_columnIds, (QList<int>{a, sub}));
    QString stored;
    doc->GetSetupValue("COCodesX", stored);
    // Only the ticked code is remembered, without the subcode it brought in: if a is 1, the value
    // is "[1]".
    EXPECT_EQ(stored, QStringLiteral("[%1]").arg(a));
    // A second command raises the open window.
    frame->RunCommand(33163);
    EXPECT_EQ(frame->ChartBrowser(CHART_CODE_RELATIONS), chart);

    // Retrieval from a cell: mode 1 with both codes; near: mode 9.
    frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, b);
    EXPECT_EQ(doc->m_options.m_nMode, 1);
    EXPECT_EQ(doc->m_options.m_codeIds, (QList<quint32>{quint32(a), quint32(b)}));
    EXPECT_EQ(doc->m_nActivatedTexts, 2);
    // Set on the open chart, so the same message with the same codes now leads to the other mode.
    // The second code moves out of the code list into m_nNearCode, and the list keeps a alone.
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
    // Mode 4 was set beforehand because neither retrieval above leaves it: a message that got
    // through would show as 1 or 9.
    frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, 99999);
    EXPECT_EQ(doc->m_options.m_nMode, 4);
}

// Codings of the default weight (0) lie outside the weight filter's range
// (1 to 100 unless changed): with the filter on, the relations chart counts
// none of them and says under its grid that the filter applies; with the
// weights inside the range the pairs count again, and with the filter off
// the line is gone.
TEST_F(ChartFrameTest, RelationsSayWhenTheWeightFilterLeavesCodingsOut)
{
    // A short template in place of the real wording shows exactly which two bounds are filled in,
    // as in "FILTER 1..100".
    UseUiStrings({{181700, QStringLiteral("FILTER %1..%2")}});
    RowCursor text;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[0], text, true));
    SetRowBlob(text, TEXT_FIELD_TEXT,
               QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.}"));
    // The length of the plain text "Alpha beta gamma.", 5 + 1 + 4 + 1 + 5 + 1 = 17 characters, not
    // of the RTF around it.
    text.SetInt(TEXT_FIELD_SIZE, 17);
    ASSERT_TRUE(text.WriteRow(true, false));
    // Puts a code on characters 0 to 10 of the first text and tells whether a coding was really
    // added. Both codes get the same stretch, so they overlap and make one pair for the chart to
    // count.
    const auto code = [&](int codeId, int weight) {
        CodingRow coding;
        coding.textId = texts[0];
        coding.codeId = codeId;
        coding.startChar = 0;
        coding.finishChar = 10;
        coding.weight = weight;
        int action = 0;
        bool added = false;
        doc->InsertCoding(coding, action, 0, &added);
        return added;
    };
    ASSERT_TRUE(code(a, 0));
    ASSERT_TRUE(code(b, 0));
    doc->m_options.m_bWeightFilter = true;
    tick = {a, b};
    // Looks up the count for b against a. The values lie row after row in one list, so with three
    // columns, row 2 and column 0 give index 2 * 3 + 0 = 6. A missing row or column gives -1,
    // which matches neither expected count and keeps the index inside the list.
    const auto cell = [&](CChartBrowserDlg *chart) {
        // Row of code b, column of code a.
        int row = -1;
        for (std::size_t r = 0; r < chart->m_rows.size(); ++r)
            if (chart->m_rows[r].id == b)
                row = int(r);
        const int column = int(chart->m_columnIds.indexOf(a));
        EXPECT_GE(row, 0);
        EXPECT_GE(column, 0);
        return row < 0 || column < 0
                   ? -1
                   : int(chart->m_values.at(std::size_t(row * chart->m_columnIds.size() + column)));
    };

    frame->RunCommand(33163);
    // A QPointer turns null when its window is deleted, so the variable can be used again for the
    // next chart without dangling in between.
    QPointer<CChartBrowserDlg> chart = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(cell(chart), 0);
    EXPECT_EQ(chart->FilterNote(), QStringLiteral("FILTER 1..100"));
    auto *note = chart->findChild<QLabel *>(QStringLiteral("filterNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // The note stands below the grid and does not cover its last rows.
    EXPECT_LE(chart->Grid()->geometry().bottom(), note->geometry().top());
    // The next command must build a new chart under the new bounds instead of raising this one.
    delete chart;

    // The same pair with weights in the range counts.
    doc->m_options.m_nWeightMin = 0;
    // With the range now 0 to 50, the weight 0 of both codings falls inside it, and the count goes
    // from 0 to 1.
    doc->m_options.m_nWeightMax = 50;
    frame->RunCommand(33163);
    chart = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(cell(chart), 1);
    EXPECT_EQ(chart->FilterNote(), QStringLiteral("FILTER 0..50"));
    delete chart;

    doc->m_options.m_bWeightFilter = false;
    frame->RunCommand(33163);
    chart = frame->ChartBrowser(CHART_CODE_RELATIONS);
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(cell(chart), 1);
    // The bounds are still 0 and 50 here, so the empty note comes from the switch and not from the
    // range.
    EXPECT_EQ(chart->FilterNote(), QString());
    note = chart->findChild<QLabel *>(QStringLiteral("filterNote"));
    // The label exists in every chart and is merely hidden when there is nothing to say, so the
    // lookup by object name must still succeed.
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    delete chart;
    // Takes the short template out again so that it does not outlast this test.
    SetUiStringProvider({});
}

TEST_F(ChartFrameTest, MatrixCellActivatesTextAndCodeOnly)
{
    frame->RunCommand(33129);
    CChartBrowserDlg *matrix = frame->ChartBrowser(CHART_CODE_MATRIX);
    ASSERT_NE(matrix, nullptr);
    // One column for each of the two texts.
    EXPECT_EQ(matrix->m_columnIds.size(), 2);
    // b is activated first so that the check below can show the cell replaces the code activation
    // and does not add to it.
    doc->SetActivation(TOPIC_CODEWORDS, b, true, false);
    frame->OnChartMessage(UM_ACTIVATE_TEXT_AND_CODE, texts[1], a);
    int index = 0;
    EXPECT_TRUE(doc->IsTextActivated(texts[1], index));
    EXPECT_FALSE(doc->IsTextActivated(texts[0], index));
    EXPECT_TRUE(doc->IsCodeActivated(a));
    // Activating a code from a cell does not reach down to its subcodes.
    EXPECT_FALSE(doc->IsCodeActivated(sub));
    EXPECT_FALSE(doc->IsCodeActivated(b));
    EXPECT_EQ(doc->m_options.m_nMode, 0);
    // A deleted text does nothing.
    frame->OnChartMessage(UM_ACTIVATE_TEXT_AND_CODE, 99999, b);
    // b was left inactive by the cell before, so an activation by this message would be visible.
    EXPECT_FALSE(doc->IsCodeActivated(b));

    // With texts activated the command asks; Yes restricts only the texts
    // while no code is activated.
    delete matrix;
    doc->DeactivateAll(false, true, true);
    doc->SetActivation(TOPIC_TEXTS, texts[0], true, false);
    // Emptied so that the count below covers only the question this command asks.
    frame->messages.clear();
    frame->RunCommand(33129);
    EXPECT_EQ(frame->messages.size(), 1);
}

TEST_F(ChartFrameTest, ConditionChartActivatesByOneCondition)
{
    // Plays the user in the condition dialog: adds "Age > 30" and "Age < 30", then accepts. The
    // frame must already have switched the dialog to cross tabs before it hands it over.
    frame->m_runConditionDialog = [this](CLogicalActivationDlg &dialog) {
        EXPECT_TRUE(dialog.m_bCrossTabs);
        dialog.show();
        ActivationCondition over;
        over.m_fieldId = ageField;
        over.m_operator = ACTIVATION_OP_GREATER;
        over.m_value = "30";
        dialog.AddCondition(over);
        // A copy keeps the variable and the value 30, so only the operator differs between the two
        // conditions.
        ActivationCondition under = over;
        under.m_operator = ACTIVATION_OP_LESS;
        dialog.AddCondition(under);
        dialog.done(QDialog::Accepted);
        return true;
    };
    frame->ShowConditionChart({a, b});
    CChartBrowserDlg *chart = frame->ChartBrowser(CHART_CONDITIONS);
    ASSERT_NE(chart, nullptr);
    // A column title is put together from the variable's name, the operator and the value.
    EXPECT_EQ(chart->m_conditionTitles, (QStringList{"Age > 30", "Age < 30"}));
    EXPECT_EQ(chart->m_rows.size(), 2u);
    EXPECT_EQ(chart->Grid()->m_nViewMode, 2);
    // The first number is the condition's index, counted from 0, so 1 means "Age < 30". Age 20
    // meets it and Age 45 does not, which leaves texts[1] as the only activated text.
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
    // The command takes its code from the context set just before, so the order of the two calls
    // matters.
    frame->RunCommand(20143);
    CChartBrowserDlg *subcodes = frame->ChartBrowser(CHART_CONDITIONS);
    ASSERT_NE(subcodes, nullptr);
    // The code itself gets no row, only its subcode. The earlier condition chart was not deleted,
    // yet ChartBrowser now gives one with the new rows.
    ASSERT_EQ(subcodes->m_rows.size(), 1u);
    EXPECT_EQ(subcodes->m_rows[0].id, sub);
}

// A condition chart keeps the variable of its conditions. Once the variable
// is deleted in the variables editor and a new one made there, a double click
// on a cell of the condition says the variable is gone and activates nothing,
// whatever the new variable holds.
TEST_F(ChartFrameTest, AConditionOnADeletedVariableActivatesNothing)
{
    frame->m_runConditionDialog = [this](CLogicalActivationDlg &dialog) {
        dialog.show();
        ActivationCondition over;
        over.m_fieldId = ageField;
        over.m_operator = ACTIVATION_OP_GREATER;
        over.m_value = "30";
        dialog.AddCondition(over);
        dialog.done(QDialog::Accepted);
        return true;
    };
    frame->ShowConditionChart({a, b});
    CChartBrowserDlg *chart = frame->ChartBrowser(CHART_CONDITIONS);
    ASSERT_NE(chart, nullptr);
    chart->show();
    CChartGridCtrl *grid = chart->Grid();
    QApplication::processEvents();
    // The condition's cell in code b's row.
    auto cellPoint = [&] {
        // An item is a position on the screen, and RowOfItem turns it into an index of m_rows. The
        // height follows from the item: item 1 has its middle at one and a half row heights.
        for (int item = 0; item < grid->ItemCount(); ++item)
            if (chart->m_rows[grid->RowOfItem(item)].id == b)
                return QPoint(grid->FirstColumnWidth() + grid->ColumnWidth(0) / 2,
                              item * CChartGridCtrl::ROW_HEIGHT + CChartGridCtrl::ROW_HEIGHT / 2);
        // The lambda returns a value, so a fatal assertion cannot be used here. The point returned
        // lies outside the viewport and hits no cell.
        ADD_FAILURE() << "no row for code " << b;
        return QPoint(-100, -100);
    };
    auto activated = [&] {
        QList<int> ids;
        int index = 0;
        for (int text : std::as_const(texts))
            if (doc->IsTextActivated(text, index))
                ids << text;
        return ids;
    };
    ASSERT_EQ(grid->ColumnKeyIndex(0), 0);
    // The same gesture is tried first while the variable still exists. Without this, a click that
    // missed the cell would look like a refusal later.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellPoint());
    QApplication::processEvents();
    ASSERT_EQ(activated(), QList<int>{texts[0]}); // Age 45
    ASSERT_TRUE(doc->IsCodeActivated(b));
    // Clears the result of the first double click so that anything activated later comes from the
    // second.
    doc->DeactivateAll(true, true, true);

    FieldDeleteRequest remove;
    remove.topic = TOPIC_TEXTS;
    remove.fieldId = ageField;
    // Two things are checked: that the document answered the request at all, and that the answer
    // was a success.
    ASSERT_TRUE(doc->AnswerRequest(remove) && remove.result);
    FieldAddRequest add;
    add.topic = TOPIC_TEXTS;
    add.definition = FieldDef(0, "Children", QString(), FIELD_TYPE_INT,
                              FIELD_STATE_VISIBLE | FIELD_STATE_VARIABLE | FIELD_STATE_USER, 0);
    ASSERT_TRUE(doc->AnswerRequest(add) && add.result);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[1], row, false));
    // 40 would meet "> 30". If the condition were applied to the new variable, texts[1] would be
    // activated and the test would fail.
    ASSERT_TRUE(row.SetFieldText(add.definition.m_id, QStringLiteral("40")));
    // The message as the user reads it.
    CStringDatabase strings;
    ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
    strings.InstallAsUiStringProvider();
    // Runs on every way out, including a failed assertion. It is declared after strings, so the
    // provider is removed before the database it reads from is destroyed.
    const auto noStrings = qScopeGuard([] { SetUiStringProvider({}); });
    frame->messages.clear();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellPoint());
    QApplication::processEvents();
    EXPECT_EQ(frame->messages,
              QStringList{QStringLiteral("The variable of this condition no longer exists in the "
                                         "project: it was deleted after the chart was made. "
                                         "Nothing was activated.")});
    EXPECT_TRUE(activated().isEmpty());
    EXPECT_FALSE(doc->IsCodeActivated(b));
}

TEST_F(ChartFrameTest, SequenceOpensOnlyForASelectedText)
{
    // Counts how often the options dialog is reached, so the test can tell that nothing was even
    // asked for a group.
    int asked = 0;
    frame->m_runSequenceOptions = [&](CSeqBrowserOptDlg &) {
        ++asked;
        return true;
    };
    // A group selected: nothing opens.
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    // Checked before use, since a missing item would make the next line clear the selection and
    // the test would pass for the wrong reason.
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

    // Run with the same text still current in the tree.
    frame->RunCommand(33225);
    CChartBrowserDlg *paragraphs = frame->ChartBrowser(CHART_TEXT_PARAGRAPHS);
    ASSERT_NE(paragraphs, nullptr);
    EXPECT_EQ(paragraphs->m_rowIds.size(), 2);
}

// The codes of the stored codings, in key order.
QList<int> CodesOfCodings(CTalDoc &doc)
{
    CIdArray ids;
    doc.m_store.ListKeys(TOPIC_CODINGS, ids);
    // Sorted here so the result does not depend on the order in which ListKeys gives the keys. A
    // code used in two codings appears twice.
    std::sort(ids.begin(), ids.end());
    QList<int> codes;
    RowCursor row;
    for (int id : std::as_const(ids))
        if (doc.m_store.ReadRow(TOPIC_CODINGS, id, row, false))
            codes << row.GetInt(CodingField::CODE);
    return codes;
}

// A chart with a text open in the browser and words selected in it, as the
// user codes from a chart: a row clicked makes its code the quick code.
class ChartRowCodingTest : public ChartFrameTest
{
protected:
    void SetUp() override
    {
        // The texts and codes have to exist before one of the texts can be given content and
        // opened.
        ChartFrameTest::SetUp();
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, texts[0], row, true));
        SetRowBlob(
            row, TEXT_FIELD_TEXT,
            QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha beta gamma.}"));
        // The 17 characters of the plain text, without the RTF codes.
        row.SetInt(TEXT_FIELD_SIZE, 17);
        ASSERT_TRUE(row.WriteRow(true, false));
        frame->GetDocumentBrowser()->resize(500, 300);
        frame->GetDocumentBrowser()->show();
        // Opened only after the row is written, so that the browser finds the text in the store.
        browser = OpenInBrowser(*doc, *frame, texts[0]);
        ASSERT_NE(browser, nullptr);
        // "Alpha " takes the positions 0 to 5, so the word starts at 6; the end, 10, is the
        // position after its last letter.
        browser->Editor()->SetSel(6, 10); // "beta"
        // The matrix is made while every code and text still exists. Tests delete objects
        // afterwards and click on the rows and columns it has kept.
        frame->RunCommand(33129);
        matrix = frame->ChartBrowser(CHART_CODE_MATRIX);
        ASSERT_NE(matrix, nullptr);
        matrix->show();
        grid = matrix->Grid();
        // Lets the show and layout events through before a test computes points from the column
        // widths.
        QApplication::processEvents();
    }

    // The middle of the first column of the code's row.
    QPoint RowPoint(int code) const
    {
        // The point lies 10 pixels inside the right edge of the first column and halfway down the
        // row. Rows are found by the code number the chart has kept, so this works for a deleted
        // code as well.
        for (int item = 0; item < grid->ItemCount(); ++item)
            if (matrix->m_rows[grid->RowOfItem(item)].id == code)
                return QPoint(grid->FirstColumnWidth() - 10,
                              item * CChartGridCtrl::ROW_HEIGHT + CChartGridCtrl::ROW_HEIGHT / 2);
        ADD_FAILURE() << "no row for code " << code;
        return QPoint(-100, -100);
    }
    // 0 when there is no quick code.
    int QuickCode() const { return frame->FormatBar()->GetSelectedCodeId(); }
    QList<int> QuickCodes() const
    {
        QList<int> ids;
        QStringList names;
        // The call fills both lists; only the numbers are wanted here.
        frame->FormatBar()->GetCodeList(ids, names);
        return ids;
    }
    // Closes the project and opens it again from its file, so that what is read next is what was
    // saved and not what was in memory.
    void Reopen()
    {
        ASSERT_TRUE(doc->CloseProjectFile());
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }

    // Pointers to windows made during SetUp; grid is the one inside matrix and must not be used
    // after it.
    CDocumentBrowserWnd *browser = nullptr;
    CChartBrowserDlg *matrix = nullptr;
    CChartGridCtrl *grid = nullptr;
};

} // namespace

// The chart was made before the code was deleted and still shows its row: a
// click on that row says the code is gone and leaves the quick code alone,
// so Ctrl+Q codes nothing with it (and says there is no quick code); a row
// of a live code still becomes the quick code.
TEST_F(ChartRowCodingTest, ARowOfADeletedCodeNeverBecomesTheQuickCode)
{
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, b));
    frame->messages.clear();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(b));
    // The messages are not cleared again in this test, so the counts add up: one from the click, a
    // second from Ctrl+Q, and still two after the live code is used.
    EXPECT_EQ(frame->messages.size(), 1);
    EXPECT_EQ(QuickCode(), 0);
    EXPECT_FALSE(QuickCodes().contains(b));
    frame->RunCommand(32905); // Ctrl+Q
    EXPECT_TRUE(CodesOfCodings(*doc).isEmpty());
    EXPECT_EQ(frame->messages.size(), 2);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(a));
    EXPECT_EQ(QuickCode(), a);
    // The word selected in SetUp is still selected, so this time there is both a text passage and
    // a quick code to make a coding from.
    frame->RunCommand(32905);
    EXPECT_EQ(CodesOfCodings(*doc), QList<int>{a});
    EXPECT_EQ(frame->messages.size(), 2);

    Reopen();
    EXPECT_EQ(CodesOfCodings(*doc), QList<int>{a});
}

// Every way a window can hand the frame a deleted object: each gesture says
// once that the object is gone and does nothing with it.
TEST_F(ChartRowCodingTest, EveryGestureOnADeletedObjectIsRefusedWithAWord)
{
    // The charts of codes by codes and of a text's code sequence open too.
    tick = {a};
    frame->RunCommand(33163);
    ASSERT_NE(frame->ChartBrowser(CHART_CODE_RELATIONS), nullptr);
    // Accepts the options unchanged so that the sequence chart opens.
    frame->m_runSequenceOptions = [](CSeqBrowserOptDlg &) { return true; };
    tree->Tree()->setCurrentItem(tree->FindItem(TOPIC_TEXTS, texts[0]));
    frame->RunCommand(33215);
    ASSERT_NE(frame->ChartBrowser(CHART_CODE_SEQUENCE), nullptr);
    frame->FormatBar()->AddRecentCode(a);
    // A marker: sub is activated before the gestures, and a gesture that changed the code
    // activation would be likely to lose it.
    doc->SetCodeActivation(sub, true, true, false, false);
    // Deleted only after the three charts are open, with a, a live code, left as the quick code.
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, b));
    ASSERT_EQ(QuickCode(), a);
    // Sends the frame the notice a pane would send for a click on an object, with the object also
    // as the whole selection.
    auto clickOn = [&](int notifyCode, int topic, int id) {
        ObjectNotify notify(notifyCode);
        notify.topic = topic;
        notify.id = id;
        notify.selection = {std::uint32_t(id)};
        frame->OnPaneRequest(notify);
    };
    // The name goes into the failure output, and run performs the gesture. The functions capture
    // by reference, which holds because they run in this same scope.
    struct Gesture {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Gesture> gestures = {
        {"chart cell of codes by texts",
         [&] { frame->OnChartMessage(UM_ACTIVATE_TEXT_AND_CODE, texts[0], b); }},
        {"chart cell of codes by codes",
         [&] { frame->OnChartMessage(UM_RETRIEVE_FROM_CHART, a, b); }},
        {"code-sequence cell", [&] { frame->OnChartMessage(UM_SHOW_CODING_AT, 1, b); }},
        {"right click", [&] { clickOn(NTF_RCLICK_OBJECT, TOPIC_CODEWORDS, b); }},
        {"double click", [&] { clickOn(NTF_DBLCLK_OBJECT, TOPIC_CODEWORDS, b); }},
        {"portrait cell of a deleted coding",
         [&] { clickOn(NTF_CLICK_OBJECT, TOPIC_CODINGS, 99999); }},
        {"drop on the browser",
         [&] {
             DropRequest drop;
             drop.mode = 1;
             drop.draggedTopic = TOPIC_CODEWORDS;
             drop.draggedId = b;
             drop.targetTopic = 15;
             frame->OnPaneRequest(drop);
         }},
        {"object command on a stale context",
         [&] {
             // The context is set straight to the deleted code, as if it had been chosen before
             // the deletion.
             frame->SetCommandContext(TOPIC_CODEWORDS, b, QPoint(), 0);
             frame->OnContextCommand(20061);
         }},
        {"quick code deleted in the box",
         [&] {
             // The deleted code is put into the box by hand. Ctrl+Q has to refuse it and drop it
             // from the list; afterwards a is put back, because the loop expects a as the quick
             // code after each gesture.
             frame->FormatBar()->AddRecentCode(b);
             frame->RunCommand(32905);
             EXPECT_FALSE(QuickCodes().contains(b));
             frame->FormatBar()->AddRecentCode(a);
         }},
    };
    const int mode = doc->m_options.m_nMode;
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        frame->messages.clear();
        frame->shownMenus.clear();
        g.run();
        // Exactly one: silence fails the test just as a second message does.
        EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'\n').toStdString();
        // Matters for the right click, which must not open a menu for an object that is gone.
        EXPECT_TRUE(frame->shownMenus.isEmpty());
        EXPECT_TRUE(CodesOfCodings(*doc).isEmpty());
        EXPECT_EQ(QuickCode(), a);
        EXPECT_TRUE(doc->IsCodeActivated(sub));
        EXPECT_EQ(doc->m_options.m_nMode, mode);
    }
}

namespace
{

// Keeps what the frame asks the windows to select.
class SelectionLog : public CPaneObserver
{
public:
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int, int) override {}
    // Kept as pairs of topic and number, since a code and a text may have the same number.
    void SelectObject(int topic, int id) override { selected << qMakePair(topic, id); }
    QList<QPair<int, int>> selected;
};

} // namespace

// The chart was made before the newest code and the newest text were deleted
// and a new code and a new text made, which a project that gave numbers again
// would have given their numbers. Every way the chart hands the frame one of
// the old numbers says the object is gone and does nothing with the new one:
// no quick code, no selection, no activation, no coding.
TEST_F(ChartRowCodingTest, ANumberTakenByANewObjectNamesNothingInAnOldChart)
{
    // Both are the newest of their kind, as the assertions below confirm. Only the largest key
    // would come back under a rule of largest plus one: with codes 1, 2 and 3, deleting 3 would
    // make the next code 3 again.
    const int oldCode = sub, oldText = texts[1];
    ASSERT_EQ(doc->m_store.GetLargestKey(TOPIC_CODEWORDS), oldCode);
    ASSERT_EQ(doc->m_store.GetLargestKey(TOPIC_TEXTS), oldText);
    ASSERT_TRUE(doc->DeleteObject(TOPIC_CODEWORDS, oldCode));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, oldText));
    const int hospital = doc->NewCode(0, "hospital", 0);
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int interview = doc->NewText(groups.first(), QStringLiteral("Interview"));
    // The new numbers must lie beyond the deleted ones, so an old number in the chart can never
    // point to a new object.
    EXPECT_GT(hospital, oldCode);
    EXPECT_GT(interview, oldText);
    SelectionLog log;
    // The document now holds the address of a local object. The checks from here on do not leave
    // the test early, so Unregister at the end is reached before log is destroyed.
    doc->m_panes.Register(&log);
    QApplication::processEvents();

    // The middle of the stale text's column in the stale code's row.
    auto cellPoint = [&] {
        const QPoint row = RowPoint(oldCode);
        int x = grid->FirstColumnWidth();
        // Adds up the widths of the columns passed so far. With a first column of 120 and data
        // columns of 40, the middle of the second data column is 120 + 40 + 20 = 180. value()
        // gives 0 for an index outside the list, which matches no text.
        for (int column = 0; column < grid->DataColumnCount(); ++column) {
            if (matrix->m_columnIds.value(grid->ColumnKeyIndex(column)) == oldText)
                return QPoint(x + grid->ColumnWidth(column) / 2, row.y());
            x += grid->ColumnWidth(column);
        }
        ADD_FAILURE() << "no column for text " << oldText;
        return QPoint(-100, -100);
    };
    struct Gesture {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Gesture> gestures = {
        {"click on the code's row",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(oldCode)); }},
        {"click on the text's cell",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellPoint()); }},
        {"Ctrl+click on the text's cell",
         [&] { QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellPoint()); }},
        {"double click on the cell",
         [&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellPoint()); }},
        {"object command on the row's code",
         [&] {
             frame->SetCommandContext(TOPIC_CODEWORDS, oldCode, QPoint(), 0);
             frame->OnContextCommand(20061);
         }},
    };
    const int mode = doc->m_options.m_nMode;
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        frame->messages.clear();
        log.selected.clear();
        g.run();
        // Selections or messages that a click leaves queued must arrive before the checks.
        QApplication::processEvents();
        EXPECT_EQ(frame->messages.size(), 1) << frame->messages.join(u'|').toStdString();
        EXPECT_NE(QuickCode(), hospital);
        EXPECT_FALSE(QuickCodes().contains(hospital));
        EXPECT_FALSE(log.selected.contains(qMakePair(int(TOPIC_CODEWORDS), hospital)));
        EXPECT_FALSE(log.selected.contains(qMakePair(int(TOPIC_TEXTS), interview)));
        EXPECT_FALSE(doc->IsCodeActivated(hospital));
        EXPECT_FALSE(doc->IsObjectActivated(TOPIC_TEXTS, interview));
        EXPECT_EQ(doc->m_options.m_nMode, mode);
        // The text opened in SetUp is still the open one, so the gesture has not switched the
        // browser to another text.
        EXPECT_EQ(doc->m_nOpenTextId, texts[0]);
        // Run after the message count, because it may add a message of its own. With "beta"
        // selected, a quick code that a gesture had let in would now produce a coding.
        frame->RunCommand(32905); // Ctrl+Q
        EXPECT_TRUE(CodesOfCodings(*doc).isEmpty());
    }
    doc->m_panes.Unregister(&log);
}
