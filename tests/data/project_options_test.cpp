/*
 * Exercises CProjectOptions through its two bar-separated texts: a profile form (flag true) for
 * preferences and a project form (flag false) for the query values and code ids. ToString writes a
 * form; FromString first resets values of that form, then overwrites them as far as the text
 * reaches, and leaves the other form's values alone. Later tests cover the descriptions built from
 * interface strings and the topic store, and which values CopyFrom takes over. The fixture
 * replaces the string provider for the length of a test, so expectations name string ids.
 */
#include "data/project_options.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/ui_strings.h"

#include <gtest/gtest.h>

namespace {

// Twenty-two positions, counted from 1. The tests below rely on 5 for the sort order, 6 for the
// mode, 9 for the upper weight (100), 17 for the protocol switch and 20 for the quick code count
// (20).
const QString FRESH_PROFILE = QStringLiteral("0|0|0|0|1|0|0|1|100|0|1|1|1|1|0|0|1|0|0|20|0|1");
// Twelve fixed positions, the first being the minimum of 2 codes. A fresh record has no code ids,
// which would follow from position 13.
const QString FRESH_PROJECT = QStringLiteral("2|0|0|1|0|1|0|0|1|0|0|1");

QString ProfileText(const CProjectOptions &o)
{
    QString text;
    o.ToString(text, true);
    return text;
}

QString ProjectText(const CProjectOptions &o)
{
    QString text;
    o.ToString(text, false);
    return text;
}

class ProjectOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Id 57791 becomes S57791, so an expected text shows which string was picked, whatever the
        // language.
        SetUiStringProvider([](int id) { return QStringLiteral("S%1").arg(id); });
    }
    // The provider is set outside the test object and would outlast it, so an empty one takes its
    // place.
    void TearDown() override { SetUiStringProvider({}); }
};

TEST_F(ProjectOptionsTest, FreshRecordWritesTheDefaultForms)
{
    CProjectOptions o;
    EXPECT_EQ(ProfileText(o), FRESH_PROFILE);
    EXPECT_EQ(ProjectText(o), FRESH_PROJECT);
}

// The fields get values that differ from a fresh record's; otherwise one lost on the way would
// come back as a matching default.
TEST_F(ProjectOptionsTest, BothFormsRoundTrip)
{
    CProjectOptions o;
    o.m_nHitContext = 2;
    o.m_nContextBefore = 3;
    o.m_nContextAfter = 4;
    o.m_nAutoCodeId = 77;
    o.m_bIncludeSubcodes = true;
    o.m_nSortOrder = 3;
    o.m_bWeightFilter = true;
    o.m_nWeightMin = 10;
    o.m_nWeightMax = 90;
    o.m_nDefaultWeight = 50;
    o.m_bExchangeVariables = false;
    o.m_bExchangeCodings = false;
    o.m_bExchangeMemos = false;
    o.m_bExchangeProtocol = false;
    o.m_bConfirmDelete = false;
    o.m_bTableWithSubcodes = true;
    o.m_bKeepImportedRtf = true;
    o.m_bUniqueCodeNames = true;
    o.m_bHideCodeCounts = true;
    o.m_nQuickCodeCount = 35;
    o.m_bActivateSubcodes = false;
    o.m_nMinCodes = 4;
    o.m_nAloneCode = 11;
    o.m_nInsideCode = 12;
    o.m_nInsideOutput = 2;
    o.m_nWithoutCode = 13;
    o.m_nWithoutOutput = 0;
    o.m_nFollowCode = 14;
    o.m_nFollowDistance = 5;
    o.m_nFollowOutput = 0;
    o.m_nNearCode = 15;
    o.m_nNearDistance = 6;
    o.m_nNearOutput = 2;
    // The last id, 2147483649, is above the signed 32-bit maximum, so passing it through a signed
    // int would lose it.
    o.m_codeIds = {5, 6, 0x80000001u};

    CProjectOptions back;
    back.FromString(ProfileText(o), true);
    back.FromString(ProjectText(o), false);
    EXPECT_EQ(ProfileText(back), ProfileText(o));
    EXPECT_EQ(ProjectText(back), ProjectText(o));
    // Comparing texts cannot reveal a field that neither direction handles, so a few members are
    // also compared directly.
    EXPECT_EQ(back.m_codeIds, o.m_codeIds);
    EXPECT_EQ(back.m_nContextAfter, 4);
    EXPECT_FALSE(back.m_bExchangeProtocol);
}

TEST_F(ProjectOptionsTest, ProfileFormReading)
{
    {
        // An empty text resets the preferences; three switches keep what they had.
        CProjectOptions o;
        // Values are moved off their defaults first, so that the checks can tell a reset from a
        // value that was kept.
        o.m_nHitContext = 2;
        o.m_nQuickCodeCount = 5;
        o.m_bConfirmDelete = false;
        o.m_bTableWithSubcodes = true;
        o.m_bKeepImportedRtf = true;
        o.m_nMinCodes = 7; // a query value: untouched by the profile form
        o.FromString(QString(), true);
        EXPECT_EQ(o.m_nHitContext, 0);
        EXPECT_EQ(o.m_nQuickCodeCount, 20);
        EXPECT_FALSE(o.m_bConfirmDelete);
        EXPECT_TRUE(o.m_bTableWithSubcodes);
        EXPECT_TRUE(o.m_bKeepImportedRtf);
        EXPECT_EQ(o.m_nMinCodes, 7);
    }
    {
        // The stored mode is never taken over, and a sort order of 0 means 1.
        CProjectOptions o;
        o.m_nMode = 5;
        // Neither the 5 set before nor the 7 at position 6 survives: reading leaves the mode at 0.
        o.FromString(QStringLiteral("2|0|0|0|0|7"), true);
        EXPECT_EQ(o.m_nHitContext, 2);
        EXPECT_EQ(o.m_nMode, 0);
        EXPECT_EQ(o.m_nSortOrder, 1);
    }
    {
        // Cut after position 16: the protocol switch keeps its reset value.
        CProjectOptions o;
        o.m_bExchangeProtocol = false;
        // Sixteen values end just before the protocol switch. Position 20 is missing too, so the
        // quick code count is the default 20, while position 9 still delivers 60.
        o.FromString(QStringLiteral("0|0|0|0|2|0|1|5|60|30|0|0|0|0|1|1"), true);
        EXPECT_TRUE(o.m_bExchangeProtocol);
        EXPECT_TRUE(o.m_bKeepImportedRtf);
        EXPECT_EQ(o.m_nWeightMax, 60);
        EXPECT_FALSE(o.m_bExchangeVariables);
        EXPECT_EQ(o.m_nQuickCodeCount, 20);
    }
    {
        // Text that is not a number reads as 0; blanks and a sign are allowed.
        CProjectOptions o;
        // Parsing stops at the first character that does not fit: -3 is read after the blank, x
        // gives 0 and 12abc gives 12.
        o.FromString(QStringLiteral(" -3|x|12abc"), true);
        EXPECT_EQ(o.m_nHitContext, -3);
        EXPECT_EQ(o.m_nContextBefore, 0);
        EXPECT_EQ(o.m_nAutoCodeId, 12);
    }
}

TEST_F(ProjectOptionsTest, ProjectFormReading)
{
    struct Case
    {
        const char *text;
        int minCodes;
        QList<quint32> ids;
    };
    // From position 13 on, ids are taken until a 0 or the end: 12|0|13 yields {12}, and the bar
    // after 5|6| adds nothing. A minimum of 1 is raised to 2, as the first row shows.
    const Case cases[] = {
        {"1|0|0|1|0|1|0|0|1|0|0|1|12|0|13", 2, {12}},
        {"2|0|0|1|0|1|0|0|1|0|0|1", 2, {}},
        {"2|0|0|1|0|1|0|0|1|0|0|1|5|6|", 2, {5, 6}},
        {"5|0|0|1|0|1|0|0|1|0|0|1|5|6", 5, {5, 6}},
        {"", 2, {}},
    };
    for (const Case &c : cases) {
        CProjectOptions o;
        // The stale 99 must go even when the text brings no ids, so reading replaces the list and
        // does not append to it.
        o.m_codeIds = {99};
        o.m_nQuickCodeCount = 3; // a preference: untouched by the project form
        o.FromString(QString::fromLatin1(c.text), false);
        EXPECT_EQ(o.m_nMinCodes, c.minCodes) << c.text;
        EXPECT_EQ(o.m_codeIds, c.ids) << c.text;
        EXPECT_EQ(o.m_nQuickCodeCount, 3) << c.text;
    }
    // A short text keeps the reset values of everything after it.
    CProjectOptions o;
    o.m_nNearOutput = 0;
    o.FromString(QStringLiteral("3|8"), false);
    EXPECT_EQ(o.m_nMinCodes, 3);
    EXPECT_EQ(o.m_nAloneCode, 8);
    EXPECT_EQ(o.m_nNearOutput, 1);
}

// The flag adds the query's values in brackets, and without a mode argument the record's own
// m_nMode is used. The modes tested from 4 to 9 take string 57799 plus the mode, hints 57809 plus
// the mode; a mode out of range empties the text.
TEST_F(ProjectOptionsTest, DescribeAndHints)
{
    CProjectOptions o;
    QString text;
    o.Describe(text, true, 0);
    EXPECT_EQ(text, QStringLiteral("S57791"));
    o.Describe(text, true, 3);
    EXPECT_EQ(text, QStringLiteral("S57795"));
    o.m_nMinCodes = 3;
    o.Describe(text, true, 4);
    EXPECT_EQ(text, QStringLiteral("S57803 [3]"));
    o.Describe(text, false, 4);
    EXPECT_EQ(text, QStringLiteral("S57803"));
    // No topic store is set here, so the slot's code cannot be looked up and shows as a question
    // mark.
    o.Describe(text, true, 7);
    EXPECT_EQ(text, QStringLiteral("S57806 [?]"));
    o.Describe(text, true, 10);
    EXPECT_TRUE(text.isEmpty());
    o.m_nMode = 9;
    o.Describe(text, false);
    EXPECT_EQ(text, QStringLiteral("S57808"));

    o.GetModeHint(text, 1);
    EXPECT_EQ(text, QStringLiteral("S57810"));
    o.GetModeHint(text);
    EXPECT_EQ(text, QStringLiteral("S57818"));
    o.GetModeHint(text, 12);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(ProjectOptionsTest, DescribeRendersTheSlotCodeThroughTheStore)
{
    CTopicStore store;
    CTopic *codes = store.CreateTopic(TOPIC_CODEWORDS);
    ASSERT_NE(codes, nullptr);
    FieldDef id(0, QStringLiteral("ID"), QStringLiteral("ID"), FIELD_TYPE_INT, 9, 0);
    FieldDef name(1, QStringLiteral("Name"), QStringLiteral("Name"), FIELD_TYPE_TEXT, 1, 0);
    ASSERT_TRUE(codes->AddField(id));
    ASSERT_TRUE(codes->AddField(name));
    // $1 stands for the field with id 1, so a code's full name is its Name cell.
    codes->SetTemplate(QStringLiteral("$1"), TEMPLATE_FULL_NAME);
    RowCursor row;
    ASSERT_TRUE(store.NewRow(TOPIC_CODEWORDS, row, 7));
    // The %1 in the name must come through unchanged; with chained arg calls that insert the name
    // first, the distance 2 would replace it.
    row.SetText(1, QStringLiteral("Anger %1"));
    ASSERT_TRUE(row.WriteRow(false, true));

    CProjectOptions o;
    o.SetTopicStore(&store);
    o.m_nFollowCode = 7;
    o.m_nFollowDistance = 2;
    o.m_nAloneCode = 8; // no such row
    QString text;
    o.Describe(text, true, 8);
    EXPECT_EQ(text, QStringLiteral("S57807 [Anger %1; 2]"));
    // With a store set, a code that has no row gives empty brackets, not the question mark.
    o.Describe(text, true, 5);
    EXPECT_EQ(text, QStringLiteral("S57804 []"));
}

// The source differs from a fresh record in each value checked, so a 20 or a default switch in the
// target proves that the preference was not copied.
TEST_F(ProjectOptionsTest, CopyFromLeavesThePreferencesOfTheTarget)
{
    CProjectOptions source;
    source.m_nMode = 6;
    source.m_nInsideCode = 4;
    source.m_nDefaultWeight = 80;
    source.m_codeIds = {1, 2};
    source.m_nQuickCodeCount = 50;
    source.m_bExchangeMemos = false;
    source.m_bHideCodeCounts = true;
    source.m_bConfirmDelete = false;

    CProjectOptions target;
    target.CopyFrom(source);
    EXPECT_EQ(target.m_nMode, 6);
    EXPECT_EQ(target.m_nInsideCode, 4);
    EXPECT_EQ(target.m_nDefaultWeight, 80);
    EXPECT_EQ(target.m_codeIds, source.m_codeIds);
    EXPECT_EQ(target.m_nQuickCodeCount, 20);
    EXPECT_TRUE(target.m_bExchangeMemos);
    EXPECT_FALSE(target.m_bHideCodeCounts);
    EXPECT_TRUE(target.m_bConfirmDelete);
}

} // namespace
