/*
 * Checks how the generator's option dialogs turn stored numbers into list choices and back. The
 * first test drives the list functions alone, the second the dialogs built on them, where show
 * fills the controls from m_options and accept reads them back. A stored number without a matching
 * entry leaves the list unselected, and on accept it is kept or moved into range.
 */
#include "modeler/generator_option_dialogs.h"
#include "modeler/generator_options.h"
#include "support/test_strings.h"
#include "ui/flat_combo_box.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace
{

TEST(GeneratorOptionListsTest, PreselectionByPrefixAndChecksOnOk)
{
    const QStringList limits{"5", "10", "15", "20"};
    EXPECT_EQ(GeneratorListSelection(limits, 20), 3);
    EXPECT_EQ(GeneratorListSelection(limits, 7), -1);
    EXPECT_EQ(GeneratorListSelection(limits, 1), 1); // "10" begins with "1"
    EXPECT_EQ(GeneratorListEntries(MODEL_KIND_CODE_COOCCURRENCE, GEN_LIST_MEMOS).size(), 31);
    EXPECT_EQ(GeneratorListEntries(MODEL_KIND_CODE_THEORY, GEN_LIST_CODES), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(GeneratorListEntries(MODEL_KIND_TWO_CASE, GEN_LIST_MEMOS).isEmpty());

    struct Case {
        int kind, list, stored;
        const char *chosen; // null: nothing chosen
        int expected;
    };
    // Without a choice the stored value stays if it is in range. Limits below 1 become 5, the list
    // of codes of kind 4 is held to 0 to 2, and 99 for kind 5 becomes 10. Kind 5 leaves its memo
    // value alone, even at -3.
    const Case cases[] = {
        {1, GEN_LIST_MEMOS, 7, nullptr, 7},      {1, GEN_LIST_MEMOS, 1, "10", 10},
        {1, GEN_LIST_MEMOS, -4, nullptr, 5},     {3, GEN_LIST_SEGMENTS, 0, nullptr, 5},
        {4, GEN_LIST_CODES, 9, nullptr, 2},      {4, GEN_LIST_CODES, -1, nullptr, 0},
        {5, GEN_LIST_CODES, 99, nullptr, 10},    {5, GEN_LIST_MEMOS, -3, nullptr, -3},
        {6, GEN_LIST_CODES, 0, nullptr, 5},      {6, GEN_LIST_SEGMENTS, 2147483647, nullptr, 2147483647},
    };
    for (const Case &c : cases) {
        // Fresh options for each case; GeneratorListOption points at the field that belongs to
        // this kind and list.
        ModelGeneratorOptions o;
        *GeneratorListOption(c.kind, c.list, o) = c.stored;
        const QString chosen = QString::fromLatin1(c.chosen ? c.chosen : "");
        GeneratorTakeListValue(c.kind, c.list, c.chosen ? &chosen : nullptr, o);
        EXPECT_EQ(*GeneratorListOption(c.kind, c.list, o), c.expected) << c.kind << " " << c.list;
    }
}

TEST(GeneratorOptionDialogsTest, FilledFromOptionsAndReadBackOnOk)
{
    UseUiStrings({});
    ModelGeneratorOptions o;
    // 1 preselects "10" by prefix, so accepting without touching the list changes the limit to 10.
    // 7 matches no entry and survives as it is.
    o.m_nMemoLimit = 1;
    o.m_nCodeLimit = 7;
    o.m_bParentCodes = true;
    o.m_nSegmentOrder = 1;
    COneCaseOptionsDlg one;
    one.m_options = o;
    one.show();
    EXPECT_EQ(one.List(GEN_LIST_MEMOS)->GetCurrentText(), "10");
    EXPECT_EQ(one.List(GEN_LIST_CODES)->currentIndex(), -1);
    EXPECT_TRUE(one.Check(1183)->isChecked());
    EXPECT_TRUE(one.Radio(1)->isChecked());
    one.Radio(2)->setChecked(true);
    one.Check(1180)->setChecked(false);
    one.accept();
    EXPECT_EQ(one.result(), QDialog::Accepted);
    EXPECT_EQ(one.m_options.m_nMemoLimit, 10);
    EXPECT_EQ(one.m_options.m_nCodeLimit, 7);
    EXPECT_EQ(one.m_options.m_nSegmentOrder, 2);
    EXPECT_FALSE(one.m_options.m_bMemos);

    // Kind 5: a lowest weight above the highest is taken as it is.
    CCooccurrenceOptionsDlg five;
    five.m_options.m_nWeightFrom = 80;
    five.m_options.m_nWeightTo = 20;
    five.m_options.m_nDepth = 3;
    five.show();
    EXPECT_EQ(five.List(GEN_LIST_CODES)->GetCurrentText(), "3");
    EXPECT_EQ(five.WeightFrom()->maximum(), 100);
    five.accept();
    EXPECT_EQ(five.m_options.m_nWeightFrom, 80);
    EXPECT_EQ(five.m_options.m_nWeightTo, 20);

    // Cancel leaves the options alone.
    CCodeTheoryOptionsDlg four;
    four.m_options.m_nDepth = 9;
    four.show();
    // Index 1 is chosen but must not reach the options; 9 is not even moved into range.
    four.List(GEN_LIST_CODES)->setCurrentIndex(1);
    four.reject();
    EXPECT_EQ(four.m_options.m_nDepth, 9);
    // The provider is global, so it is removed for the tests that follow.
    SetUiStringProvider(nullptr);
}

} // namespace
