/*
 * Checks the chart window at two levels. The settings, the activation questions and the option
 * dialogs are called directly. The rest goes through a real window whose rows, columns and values
 * are filled in by hand before show(), so no chart has to be computed. Those tests then work the
 * window through OnCommand(), its slider and its grid, and look at the grid, the written files and
 * the profile. What the window tells the user or sends its owner lands in lists of the fixture,
 * and the stored settings are read after reject().
 */
#include "tools_fixture.h"

#include "tools/chart_browser_dlg.h"
#include "tools/chart_grid_ctrl.h"
#include "tools/chart_options_dlgs.h"
#include "tools/chart_settings.h"
#include "ui/file_prompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace
{

TEST(ChartSettings, DefaultsRoundTripAndClamps)
{
    // Declared ahead of the profile, so the directory outlives the object that uses a file in it.
    QTemporaryDir dir;
    CProfile profile(dir.filePath("p.ini"));
    ChartBrowserSettings s;
    s.Load(profile, CHART_CODE_MATRIX);
    EXPECT_EQ(s.firstColWidth, 200);
    EXPECT_EQ(s.viewMode, 0);
    EXPECT_EQ(s.colWidth, 20);
    // The view mode left unset depends on the kind of chart: 0 for the code matrix, 2 for the
    // conditions.
    s.Load(profile, CHART_CONDITIONS);
    EXPECT_EQ(s.viewMode, 2);

    s.viewMode = 1;
    s.numbers = true;
    s.nearOn = true;
    s.nearDistance = 20000;
    s.Save(profile, CHART_CODE_RELATIONS);
    // A fresh object reads the values back, so what is still held in s cannot pass for stored.
    ChartBrowserSettings back;
    back.Load(profile, CHART_CODE_RELATIONS);
    EXPECT_EQ(back.viewMode, 1);
    EXPECT_TRUE(back.numbers);
    EXPECT_TRUE(back.nearOn);
    EXPECT_EQ(back.nearDistance, 20000);

    // Garbage: widths of 0, negative or huge, a mode out of range.
    const QString section = ChartBrowserSettings::Section(CHART_CODE_SEQUENCE);
    // Each bad value falls back on its own: -5 gives 150, where the matrix above starts with 200,
    // 0 gives 20, and mode 7 gives 0.
    profile.WriteString(section, "FirstColWidth", "-5");
    profile.WriteString(section, "ColWidth", "0");
    profile.WriteString(section, "Mode", "7");
    s.Load(profile, CHART_CODE_SEQUENCE);
    EXPECT_EQ(s.firstColWidth, 150);
    EXPECT_EQ(s.colWidth, 20);
    EXPECT_EQ(s.viewMode, 0);
    // Too large a width is cut to the limit instead of being replaced, and "12x" is not read as 12
    // but counts as no number, which gives 20 again.
    profile.WriteString(section, "FirstColWidth", "99999999");
    profile.WriteString(section, "ColWidth", "12x");
    s.Load(profile, CHART_CODE_SEQUENCE);
    EXPECT_EQ(s.firstColWidth, ChartBrowserSettings::MAX_WIDTH);
    EXPECT_EQ(s.colWidth, 20);
    // Mode 0 is valid for other charts, but a conditions chart loads as 2 whatever is stored.
    profile.WriteString(ChartBrowserSettings::Section(CHART_CONDITIONS), "Mode", "0");
    s.Load(profile, CHART_CONDITIONS);
    EXPECT_EQ(s.viewMode, 2);
}

TEST(ChartSettings, ChosenCodesAndQuestions)
{
    EXPECT_EQ(ChosenCodesText({4, 12}), "[4][12]");
    // Only 4 and 12 survive: x is no number, 99 is not among the known ids, the second 4 is a
    // duplicate, and 7 is known but lacks its closing bracket.
    EXPECT_EQ(ParseChosenCodes("[4][x][12][99][4]junk[7", {4, 7, 12}), (CIdArray{4, 12}));
    EXPECT_TRUE(ParseChosenCodes("", {1}).isEmpty());

    // Each row gives the chart kind, the counts of texts and codes, the number of the question
    // expected (0 for none), and the two restrictions that follow when the flag passed is true.
    // Relations with 3 texts and 2 codes give 3017 and both restrictions, but with no codes 3122
    // and the texts alone.
    struct Case {
        int kind, texts, codes, question;
        bool onlyTexts, onlyCodes;
    } cases[] = {
        {CHART_CODE_MATRIX, 3, 0, 3017, true, false}, {CHART_CODE_MATRIX, 3, 2, 3017, true, true},
        {CHART_CODE_MATRIX, 0, 2, 0, false, false},   {CHART_CODE_RELATIONS, 3, 2, 3017, true, true},
        {CHART_CODE_RELATIONS, 3, 0, 3122, true, false}, {CHART_TEXT_PARAGRAPHS, 0, 2, 3132, false, true},
        {CHART_CONDITIONS, 3, 2, 3122, true, false},  {CHART_CODE_SEQUENCE, 3, 2, 0, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChartActivationQuestion(c.kind, c.texts, c.codes), c.question) << c.kind;
        bool onlyTexts = false, onlyCodes = false;
        ChartRestrictions(c.kind, true, c.texts, c.codes, onlyTexts, onlyCodes);
        EXPECT_EQ(onlyTexts, c.onlyTexts) << c.kind << " " << c.texts << " " << c.codes;
        EXPECT_EQ(onlyCodes, c.onlyCodes) << c.kind << " " << c.texts << " " << c.codes;
        // The two flags still hold the results of the call before, so this also proves that the
        // function clears them and does not merely leave them alone.
        ChartRestrictions(c.kind, false, c.texts, c.codes, onlyTexts, onlyCodes);
        EXPECT_FALSE(onlyTexts || onlyCodes);
    }
}

TEST(ChartOptions, DistanceKeepsTypedValuesAndDisabledBoxStaysOff)
{
    CCOBrowserOptionsDlg distance;
    distance.m_nNearDistance = 3;
    distance.show();
    EXPECT_EQ(distance.DistanceEdit()->text(), "3");
    // The typed distance must come back whole: 20000 is neither cut nor refused.
    distance.DistanceEdit()->setText("20000");
    distance.accept();
    EXPECT_EQ(distance.m_nNearDistance, 20000);

    CSeqBrowserOptDlg sequence;
    sequence.m_nOnlyActivated = 1;
    sequence.show();
    EXPECT_FALSE(sequence.OnlyActivatedBox()->isEnabled());
    // setChecked() works on a disabled box too, so the box really is checked when accept() runs.
    // The result must be 0 all the same, although the member started as 1.
    sequence.OnlyActivatedBox()->setChecked(true);
    sequence.SubcodesBox()->setChecked(true);
    sequence.accept();
    EXPECT_EQ(sequence.m_nOnlyActivated, 0);
    EXPECT_EQ(sequence.m_nWithSubcodes, 1);
}

// Return in either options dialog is OK: the value typed is taken.
TEST(ChartOptions, ReturnPressesOk)
{
    CCOBrowserOptionsDlg distance;
    distance.show();
    distance.DistanceEdit()->setFocus();
    // With everything selected the typed digits replace the number shown; otherwise they would be
    // added to it.
    distance.DistanceEdit()->selectAll();
    QTest::keyClicks(distance.DistanceEdit(), QStringLiteral("12"));
    QTest::keyClick(distance.DistanceEdit(), Qt::Key_Return);
    EXPECT_EQ(distance.result(), int(QDialog::Accepted));
    EXPECT_FALSE(distance.isVisible());
    EXPECT_EQ(distance.m_nNearDistance, 12);

    CSeqBrowserOptDlg sequence;
    sequence.show();
    QTest::keyClick(sequence.SubcodesBox(), Qt::Key_Space);
    // The Enter key of the number pad is a key code of its own, apart from Return, and has to
    // close the dialog as well.
    QTest::keyClick(sequence.SubcodesBox(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sequence.result(), int(QDialog::Accepted));
    EXPECT_EQ(sequence.m_nWithSubcodes, 1);
}

// Both hooks set in Browser() capture the fixture, so they may run only while it lives; the tests
// close their windows with reject().
class ChartBrowserTest : public ToolsDocTest
{
protected:
    CChartBrowserDlg *Browser(int kind)
    {
        auto *b = new CChartBrowserDlg(owner.get(), kind, nullptr, nullptr, &profile);
        b->m_tell = [this](const QString &t) { told << t; };
        b->m_sendOwner = [this](int m, int w, int l) { sent << QList<int>{m, w, l}; };
        return b;
    }
    // Codes 1 (with child 2) and 3, against four texts.
    void FillMatrix(CChartBrowserDlg *b)
    {
        // The second code takes the first as its parent, which exists by then. The list only
        // grows, so a second call within one test still builds its rows from the first three ids.
        for (int i = 0; i < 3; ++i)
            codes << doc->NewCode(i == 1 ? codes[0] : 0, QStringLiteral("C%1").arg(i), 0);
        for (int i = 0; i < 4; ++i)
            b->m_columnIds << Text();
        TreeRow a, child, c;
        a.id = codes[0];
        a.depth = 1;
        a.hasChildren = 1;
        a.expanded = 1;
        child.id = codes[1];
        child.depth = 2;
        child.parentId = codes[0];
        c.id = codes[2];
        c.depth = 1;
        b->m_rows = {a, child, c};
        // One line of four values for each row, in the order of m_rows, one value for each text.
        // Code 1 and its child have 1 and 3 in the first text, which makes 4 once the child is
        // folded into it.
        b->m_values = {1, 0, 2, 0, //
                       3, 0, 0, 0, //
                       0, 5, 0, 0};
    }
    QList<int> codes;
    QStringList told;
    QList<QList<int>> sent;
};

// The slider beside the buttons never lies over one, the close button last.
TEST_F(ChartBrowserTest, SliderLeavesEveryButtonFree)
{
    for (int kind : {CHART_CODE_MATRIX, CHART_CODE_RELATIONS}) {
        SCOPED_TRACE(kind);
        auto *b = Browser(kind);
        FillMatrix(b);
        b->resize(700, 400);
        b->show();
        // The toolbar gets its final layout while events are handled; the geometries compared
        // below mean nothing before that.
        QApplication::processEvents();
        CChartToolBar *bar = b->ToolBar();
        QSlider *slider = bar->Slider();
        ASSERT_TRUE(slider->isVisible());
        int buttons = 0;
        for (QAction *action : bar->actions()) {
            QWidget *button = bar->widgetForAction(action);
            if (action->isSeparator() || !action->isVisible() || !button)
                continue;
            ++buttons;
            EXPECT_FALSE(button->geometry().intersects(slider->geometry()))
                << action->data().toInt();
        }
        // Without this count the loop would pass even if it had found no button to compare.
        EXPECT_GT(buttons, 3);
        // A button that does not fit is hidden by the toolbar while its action stays visible, so
        // the loop above would not notice. The widget itself has to be asked.
        EXPECT_TRUE(bar->widgetForAction(bar->Action(8))->isVisible());
        b->reject();
        QApplication::processEvents();
    }
}

TEST_F(ChartBrowserTest, MatrixFoldsSlidesAndToggles)
{
    auto *b = Browser(CHART_CODE_MATRIX);
    FillMatrix(b);
    b->show();
    CChartGridCtrl *grid = b->Grid();
    EXPECT_EQ(grid->ItemCount(), 3);
    // The highest value of the matrix, code 3 in the second text.
    EXPECT_EQ(grid->Range().high, 5);
    EXPECT_FALSE(b->ToolBar()->Action(CChartBrowserDlg::ID_PRINT)->isVisible());
    EXPECT_FALSE(b->ToolBar()->Action(CChartBrowserDlg::ID_NEAR)->isVisible());
    EXPECT_TRUE(b->ToolBar()->Action(CChartBrowserDlg::ID_VIEW_MODE_0)->isChecked());

    // Folding code 1 shows its sums in its own row.
    grid->CollapseRow(0);
    EXPECT_EQ(grid->ItemCount(), 2);
    EXPECT_EQ(grid->CellValue(0, 0), 4u);
    grid->ExpandRow(0);
    EXPECT_EQ(grid->CellValue(0, 0), 1u);

    // Slider 0 -> 3 -> 1: first three columns hidden, then two shown again.
    QSlider *slider = b->ToolBar()->Slider();
    EXPECT_TRUE(slider->isVisible());
    // Four columns give a maximum of 3, so one column is left at the far end.
    EXPECT_EQ(slider->maximum(), 3);
    slider->setValue(3);
    EXPECT_EQ(grid->DataColumnCount(), 1);
    EXPECT_EQ(grid->ColumnKeyIndex(0), 3);
    slider->setValue(1);
    EXPECT_EQ(grid->DataColumnCount(), 3);
    EXPECT_EQ(grid->ColumnKeyIndex(0), 1);

    b->OnCommand(CChartBrowserDlg::ID_VIEW_MODE_1);
    EXPECT_EQ(grid->ColumnWidth(0), 50);
    EXPECT_TRUE(b->ToolBar()->Action(CChartBrowserDlg::ID_VIEW_MODE_1)->isChecked());
    b->OnCommand(CChartBrowserDlg::ID_NUMBERS);
    b->OnCommand(CChartBrowserDlg::ID_CIRCLES);
    EXPECT_TRUE(grid->m_bNumbers && grid->m_bCircles);

    // The selected row stays selected when a row above it folds, and a
    // selected row folded away leaves no other row selected.
    grid->m_nSelectedItem = 2;
    // The selection counts shown items, while RowOfItem() gives the index in m_rows. Code 3 moves
    // from item 2 to item 1 here, yet has to remain row 2.
    grid->CollapseRow(0);
    EXPECT_EQ(grid->RowOfItem(grid->m_nSelectedItem), 2);
    grid->ExpandRow(0);
    EXPECT_EQ(grid->RowOfItem(grid->m_nSelectedItem), 2);
    grid->m_nSelectedItem = 1;
    // Item 1 is the child that now disappears. Keeping the number would select code 3, which takes
    // its place, so the selection has to become -1.
    grid->CollapseRow(0);
    EXPECT_EQ(grid->m_nSelectedItem, -1);
    grid->ExpandRow(0);

    QImage image = grid->RenderAll();
    EXPECT_FALSE(image.isNull());
    b->reject();
    QApplication::processEvents();
    ChartBrowserSettings s;
    s.Load(profile, CHART_CODE_MATRIX);
    EXPECT_EQ(s.viewMode, 1);
    EXPECT_TRUE(s.numbers);
}

TEST_F(ChartBrowserTest, TextExportWritesEveryRowAndReportsFailures)
{
    auto *b = Browser(CHART_CODE_MATRIX);
    FillMatrix(b);
    b->m_rows[0].expanded = 0; // folded rows are written all the same
    b->show();
    const QString path = dir.filePath("matrix.txt");
    ASSERT_TRUE(b->WriteChartText(path, false));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Four lines each ending in a line feed split into five pieces, the last of them empty.
    ASSERT_EQ(lines.size(), 5); // header, three rows, and the end
    // The folded row is written with its own 1, not with the sum of 4 that the grid shows for it.
    EXPECT_TRUE(lines[1].startsWith("C0\t1\t0\t2\t0"));
    EXPECT_TRUE(lines[2].contains("\t3\t0\t0\t0\r"));
    EXPECT_FALSE(b->WriteChartText(dir.filePath("missing/dir/x.txt"), true));
    // Exactly one message: the failed export reports itself, and the successful one before it said
    // nothing.
    EXPECT_EQ(told.size(), 1);
    b->reject();

    auto *sequence = Browser(CHART_CODE_SEQUENCE);
    sequence->show();
    EXPECT_FALSE(sequence->ToolBar()->Action(CChartBrowserDlg::ID_EXPORT_TEXT)->isVisible());
    sequence->reject();
}

TEST_F(ChartBrowserTest, ExportsTypedWithoutAnExtensionGetTheirKinds)
{
    auto *b = Browser(CHART_CODE_MATRIX);
    FillMatrix(b);
    b->m_ask = [](const QString &) { return false; };
    b->show();
    // Answers with the second word of the prompt's site as a bare file name, so the two exports
    // get different names and neither has an extension.
    SetFilePromptAnswer([this](const FilePrompt &prompt) {
        return QStringList{dir.filePath(QString::fromLatin1(prompt.site).section(u' ', 1, 1))};
    });
    b->OnCommand(CChartBrowserDlg::ID_EXPORT_TEXT);
    b->OnCommand(CChartBrowserDlg::ID_EXPORT_PICTURE);
    // The answer is shared by the whole program and captures this fixture, so it must be taken
    // away before the test ends.
    SetFilePromptAnswer({});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("table.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("picture.bmp")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("table")));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    b->reject();
}

TEST_F(ChartBrowserTest, ConditionChartCountsAndNearRecompute)
{
    auto *b = Browser(CHART_CONDITIONS);
    codes << doc->NewCode(0, "A", 0);
    TreeRow row;
    row.id = codes[0];
    b->m_rows = {row};
    b->m_conditionTitles = {"Age > 30", "Age < 30"};
    // Six values for one row and two conditions, three to a cell.
    b->m_values = {3, 1, 4, 3, 1, 4};
    b->m_values2 = {2, 1, 3, 2, 1, 3};
    profile.WriteInt(ChartBrowserSettings::Section(CHART_CONDITIONS), "Mode", 0);
    b->show();
    EXPECT_EQ(b->Grid()->m_nViewMode, 2);
    EXPECT_EQ(b->Grid()->DataColumnCount(), 2);
    b->OnCommand(CChartBrowserDlg::ID_COUNT_MODE_1);
    EXPECT_TRUE(b->ToolBar()->Action(CChartBrowserDlg::ID_COUNT_MODE_1)->isChecked());
    b->OnCommand(CChartBrowserDlg::ID_COUNT_TEXTS);
    EXPECT_TRUE(b->Grid()->m_bCountTexts);
    const QString path = dir.filePath("conditions.txt");
    ASSERT_TRUE(b->WriteChartText(path, true));
    b->reject();

    auto *relations = Browser(CHART_CODE_RELATIONS);
    // Takes the place of the distance dialog, which would wait for a user; true stands for OK.
    relations->m_editDistance = [](int &distance) {
        distance = 20000;
        return true;
    };
    relations->show();
    relations->OnCommand(CChartBrowserDlg::ID_OPTIONS);
    EXPECT_EQ(relations->m_nNearDistance, 20000);
    EXPECT_TRUE(sent.isEmpty()); // near is off: nothing to recompute
    relations->OnCommand(CChartBrowserDlg::ID_NEAR);
    // The whole list is compared: switching near on sends one request, and the change of distance
    // before it has sent none.
    EXPECT_EQ(sent, (QList<QList<int>>{{UM_RECOMPUTE_CHART, 0, 0}}));
    relations->reject();
    ChartBrowserSettings s;
    s.Load(profile, CHART_CODE_RELATIONS);
    EXPECT_TRUE(s.nearOn);
    EXPECT_EQ(s.nearDistance, 20000);
}

TEST_F(ChartBrowserTest, SequenceColumnsShareTheirWidth)
{
    auto *b = Browser(CHART_CODE_SEQUENCE);
    codes << doc->NewCode(0, "A", 0);
    TreeRow row;
    row.id = codes[0];
    b->m_rows = {row};
    b->m_columnIds = {1, 2, 3};
    b->m_values = {0xFF, 0, 0xFF00};
    b->show();
    CChartGridCtrl *grid = b->Grid();
    EXPECT_EQ(grid->ColumnWidth(0), 20);
    // A width of 15 is raised to 20, the least this column takes.
    EXPECT_EQ(grid->ClampedWidth(1, 15), 20);
    // Only the middle column is resized, but all three must follow, as the settings keep a single
    // column width for the chart.
    grid->ResizeColumn(1, 33);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid->ColumnWidth(c), 33);
    b->reject();
    ChartBrowserSettings s;
    s.Load(profile, CHART_CODE_SEQUENCE);
    EXPECT_EQ(s.colWidth, 33);
}

} // namespace
