/*
 * Drives the two settings dialogs of the word count with clicks and keys, as a user would, and
 * then reads what they hand back. CWordSettingsDlg is filled by FromSettings, takes over its
 * fields on closing and passes them on through ToSettings. CQntOptionsDlg has members that are set
 * before show() and hold the result after accept(), while reject() leaves them as they were. Its
 * tests install a small table of UI strings first, so the expected texts do not depend on a real
 * string table.
 */
#include "data/word_analysis.h"
#include "support/shipped_key_tables.h"
#include "support/test_strings.h"
#include "ui/flat_combo_box.h"
#include "ui/rich_edit50_ctrl.h"
#include "wordfreq/word_settings_dlgs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

TEST(WordSettingsDlgTest, ClosingTakesDelimitersSwitchesAndPath)
{
    WordAnalysisSettings settings;
    settings.m_bValidate = false;
    settings.m_strValidatePath = QStringLiteral("/old.rtf");
    CWordSettingsDlg dlg;
    dlg.FromSettings(settings, QStringLiteral(".,;:"));
    dlg.show();
    // Validation off: the path field is off from the start and follows the box.
    EXPECT_FALSE(dlg.PathEdit()->isEnabled());
    dlg.ValidateBox()->click();
    EXPECT_TRUE(dlg.PathEdit()->isEnabled());
    dlg.PathEdit()->setText(QStringLiteral("/new.rtf"));
    dlg.CaseBox()->click();
    dlg.DelimiterEdit()->setPlainText(QStringLiteral(";:"));
    // The only button closes the dialog, and that takes every value.
    qobject_cast<QPushButton *>(dlg.findChildren<QPushButton *>().first())->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_delimiters, QStringLiteral(";:"));
    // The delimiters travel on their own: FromSettings gets them as its second argument and they
    // are read back from m_delimiters, while the switches and the path return through this call.
    dlg.ToSettings(settings);
    EXPECT_TRUE(settings.m_bValidate);
    EXPECT_TRUE(settings.m_bCaseSensitive);
    EXPECT_FALSE(settings.m_bOneWordCount);
    EXPECT_EQ(settings.m_strValidatePath, QStringLiteral("/new.rtf"));

    dlg.ValidateBox()->click();
    EXPECT_FALSE(dlg.PathEdit()->isEnabled());
}

TEST(WordSettingsDlgTest, KeyTableCopiesFromTheDelimitersAndEscCloses)
{
    WordAnalysisSettings settings;
    CWordSettingsDlg dlg;
    dlg.FromSettings(settings, QStringLiteral(".,;"));
    dlg.SetAccelerators(ShippedKeyTable(CLocalizedAccelDialog::ACCELERATOR_TABLE));
    dlg.show();
    CRichEdit50Ctrl *edit = dlg.DelimiterEdit();
    edit->setFocus();
    edit->selectAll();
    // Emptied first, so that text left by another test or program cannot pass for the copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    if (edit->hasFocus()) // the copy follows the focus, which needs an active window
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(".,;"));
    // Enter is no line break in the delimiters.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral(".,;"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.m_delimiters, QStringLiteral(".,;"));
}

class QntOptionsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog title takes the part of the second string before the line break, without the
        // ampersand: "Count options - Dictionary count".
        UseUiStrings({{101035, QStringLiteral("(current)")},
                      {33090, QStringLiteral("Dictionary &count\nCount the words")},
                      {105930, QStringLiteral("Count options")}});
    }
    // Takes the provider away again, so that these strings do not reach later tests.
    void TearDown() override { SetUiStringProvider(nullptr); }
};

TEST_F(QntOptionsDlgTest, StopListChoiceAndCancel)
{
    const QStringList recent = {QStringLiteral("/a.txt"), QStringLiteral("/b.txt")};
    struct Case { int pick; bool useStopList; QString file; };
    const Case cases[] = {
        {2, true, QStringLiteral("/b.txt")},
        {0, true, QString()},  // the first entry is the current stop list
        {1, false, QString()}, // stop list off: no file, whatever is picked
    };
    for (const Case &c : cases) {
        CQntOptionsDlg dlg;
        // The dialog gets a pointer, so the list has to live as long as the dialog uses it. Entry
        // 0 of the combo box is the current list, so entry n is recent path n - 1, and pick 2
        // gives "/b.txt".
        dlg.m_pRecentPaths = &recent;
        dlg.m_nMinChars = 3;
        dlg.show();
        ASSERT_EQ(dlg.StopListCombo()->count(), 3);
        EXPECT_EQ(dlg.StopListCombo()->currentIndex(), 0);
        dlg.StopListCombo()->setCurrentIndex(c.pick);
        // The box starts out checked, so one click turns the stop list off.
        if (!c.useStopList)
            dlg.UseStopListBox()->click();
        EXPECT_EQ(dlg.StopListCombo()->isEnabled(), c.useStopList);
        dlg.ColumnButton(2)->click();
        dlg.accept();
        EXPECT_EQ(dlg.m_strStopListFile, c.file) << c.pick;
        EXPECT_EQ(dlg.m_bUseStopList, c.useStopList);
        EXPECT_EQ(dlg.m_nTypeCount, 2);
        EXPECT_EQ(dlg.m_nMinChars, 3);
    }

    // Cancel keeps every value as it was given.
    CQntOptionsDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.StopListCombo()->count(), 1); // no recent files: only the current list
    dlg.MinCharsEdit()->setValue(7);
    dlg.ColumnButton(1)->click();
    dlg.UseStopListBox()->click();
    dlg.reject();
    // 1, 0 and true are the values a new dialog starts with.
    EXPECT_EQ(dlg.m_nMinChars, 1);
    EXPECT_EQ(dlg.m_nTypeCount, 0);
    EXPECT_TRUE(dlg.m_bUseStopList);
}

// The arrows stop at 10000; a longer minimum typed in is shown and taken as typed.
TEST_F(QntOptionsDlgTest, MinimumLengthTakesAnyTypedNumber)
{
    CQntOptionsDlg dlg;
    dlg.show();
    QSpinBox *spin = dlg.MinCharsEdit();
    spin->setFocus();
    spin->selectAll();
    // The typing replaces the selected number. A plain QSpinBox refuses typed numbers above its
    // maximum, so the limit of the arrows cannot simply be that maximum.
    QTest::keyClicks(spin, QStringLiteral("20000"));
    EXPECT_EQ(spin->text(), QStringLiteral("20000"));
    dlg.accept();
    EXPECT_EQ(dlg.m_nMinChars, 20000);

    CQntOptionsDlg arrows;
    arrows.m_nMinChars = 9999;
    arrows.show();
    // Both steps run past an end and stop there: 9999 + 5 gives 10000, and 10000 - 20000 gives 1.
    arrows.MinCharsEdit()->stepBy(5);
    EXPECT_EQ(arrows.MinCharsEdit()->value(), 10000);
    arrows.MinCharsEdit()->stepBy(-20000);
    EXPECT_EQ(arrows.MinCharsEdit()->value(), 1);
}

TEST_F(QntOptionsDlgTest, DictionaryModeHidesLengthAndStopList)
{
    CQntOptionsDlg dlg;
    dlg.m_bDictionaryMode = true;
    dlg.m_nTypeCount = 1;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Count options - Dictionary count"));
    // isVisible() is false for children of a window that is not shown, so these checks mean
    // something only after show().
    EXPECT_FALSE(dlg.MinCharsEdit()->isVisible());
    EXPECT_FALSE(dlg.UseStopListBox()->isVisible());
    EXPECT_FALSE(dlg.StopListCombo()->isVisible());
    EXPECT_TRUE(dlg.ColumnButton(1)->isChecked());
    dlg.accept();
    EXPECT_TRUE(dlg.m_strStopListFile.isEmpty());
    EXPECT_EQ(dlg.m_nTypeCount, 1);
}

} // namespace
