/*
 * Checks the dialog for choosing codes and a depth, the functions that collect its codes and
 * texts, and the images of the word dialogs. A caller fills the dialog's public members, shows it
 * and reads the same members after OK. CollectTopLevelCodes works out a depth limit for each code
 * from the code tree, and the dialog allows the smallest limit among the checked codes. The image
 * test loads each language bundle before it creates the dialogs.
 */
#include "data/object_doc_fixture.h"

#include "shell/language_bundle.h"
#include "shell/program_strings.h"
#include "support/test_strings.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "wordfreq/stop_list_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace
{

// The order comes before the limit. Both are plain ints, so a swapped pair would compile and
// change both the sorting and the depth allowed.
CodeChoice Code(int id, int order, int limit, bool checked, const char *name)
{
    CodeChoice c;
    c.id = id;
    c.order = order;
    c.depthLimit = limit;
    c.checked = checked;
    c.name = QString::fromLatin1(name);
    return c;
}

// Sends the event straight to the field, because a typed depth is corrected when the field loses
// the focus, and real focus changes depend on the window being active.
void LeaveField(QLineEdit *edit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

// Goes by name, since the list is sorted and its rows differ from the positions in m_codes. A name
// not in the list changes nothing.
void SetChecked(QListWidget *list, const QString &name, bool checked)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() == name)
            list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

TEST(QntCodesDlgTest, DepthStaysWithinWhatTheCheckedCodesAllow)
{
    CQntCodesDlg dlg;
    // Deep has its shallowest leaf at depth 3, Flat has no subcodes.
    dlg.m_codes = {Code(5, 2, 3, true, "Deep"), Code(3, 2, 1, true, "Flat"), Code(9, 1, 2, false, "Mid")};
    // More than any code allows, so showing the dialog has to lower it. Deep allows 3 and Flat 1,
    // which leaves 1; Mid is not checked and does not count.
    dlg.m_nDepth = 4;
    dlg.show();
    QListWidget *list = dlg.List();
    ASSERT_EQ(list->count(), 3);
    // By order number, equal order numbers by id.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Mid"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Flat"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Deep"));

    EXPECT_EQ(dlg.GetDepthLimit(), 1);
    EXPECT_EQ(dlg.DepthEdit()->text(), QStringLiteral("1"));
    SetChecked(list, QStringLiteral("Flat"), false);
    // Only Deep is still checked. The limit 2 of the unchecked Mid must not hold it below 3.
    EXPECT_EQ(dlg.GetDepthLimit(), 3);
    EXPECT_EQ(dlg.Spin()->maximum(), 3);
    dlg.DepthEdit()->setText(QStringLiteral("5"));
    LeaveField(dlg.DepthEdit());
    EXPECT_EQ(dlg.DepthEdit()->text(), QStringLiteral("3"));

    // No code checked: at most 1.
    dlg.Button(CQntCodesDlg::IDC_CHECK_NONE)->click();
    // The depth shown falls from 3 to 1 at the click itself, without the field losing the focus.
    EXPECT_EQ(dlg.GetDepthLimit(), 1);
    EXPECT_EQ(dlg.DepthEdit()->text(), QStringLiteral("1"));

    // Depth 0 counts whole texts: the code choice is greyed.
    dlg.DepthEdit()->setText(QStringLiteral("0"));
    // The change of the text alone is enough here, as the focus has not left the field.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(dlg.Button(CQntCodesDlg::IDC_CHECK_ALL)->isEnabled());
    EXPECT_FALSE(dlg.Button(CQntCodesDlg::IDC_CHECK_NONE)->isEnabled());
    dlg.DepthEdit()->setText(QStringLiteral("1"));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(dlg.Button(CQntCodesDlg::IDC_CHECK_ALL)->isEnabled());
    // The activated-texts option is off unless the caller offers it.
    EXPECT_FALSE(dlg.OnlyActivatedBox()->isEnabled());
}

TEST(QntCodesDlgTest, OkTakesTheChoiceAndRefusesWhatIsNoNumber)
{
    // A known text in place of the program's own, so the message can be compared word for word.
    UseUiStrings({{105950, QStringLiteral("A positive integer, please.")}});
    CQntCodesDlg dlg;
    QStringList told;
    // Collects the messages, so the test can count them and needs nobody to close a message box.
    dlg.m_tellUser = [&](const QString &text) { told << text; };
    dlg.m_codes = {Code(7, 1, 2, false, "One"), Code(8, 2, 4, true, "Two")};
    // Pairs of id and order number, given out of order. Sorted by order and then by id they come
    // back as 10, 20, 30.
    dlg.m_texts = {{30, 2}, {10, 1}, {20, 2}};
    dlg.m_bActivatedAvailable = true;
    dlg.show();
    EXPECT_TRUE(dlg.OnlyActivatedBox()->isEnabled());

    // None of these is a whole number from 0 up. Each must bring one message and leave the dialog
    // open; -1 is refused and not raised to 0.
    for (const char *typed : {"abc", "-1", ""}) {
        dlg.DepthEdit()->setText(QString::fromLatin1(typed));
        dlg.Button(CQntCodesDlg::IDC_OK)->click();
        EXPECT_TRUE(dlg.isVisible()) << typed;
    }
    EXPECT_EQ(told.size(), 3);
    EXPECT_EQ(told.value(0), QStringLiteral("A positive integer, please."));

    // Typed past the limit of the checked codes (2 once One is checked).
    SetChecked(dlg.List(), QStringLiteral("One"), true);
    // OK has to apply the limit itself: no focus-out event is sent here, and the smaller of 2 and
    // 4 turns the 7 into 2.
    dlg.DepthEdit()->setText(QStringLiteral("7"));
    dlg.OnlyActivatedBox()->setChecked(true);
    dlg.Button(CQntCodesDlg::IDC_OK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nDepth, 2u);
    EXPECT_TRUE(dlg.m_bOnlyActivated);
    ASSERT_EQ(dlg.m_codes.size(), 2);
    EXPECT_TRUE(dlg.m_codes[0].checked);
    EXPECT_TRUE(dlg.m_codes[1].checked);
    ASSERT_EQ(dlg.m_texts.size(), 3);
    EXPECT_EQ(dlg.m_texts[0].id, 10);
    EXPECT_EQ(dlg.m_texts[1].id, 20);
    EXPECT_EQ(dlg.m_texts[2].id, 30);
    // The provider is set for the whole program, so it would otherwise reach into the tests that
    // follow.
    SetUiStringProvider(nullptr);
}

TEST(QntCodesDlgTest, CancelTransfersNothing)
{
    CQntCodesDlg dlg;
    dlg.m_codes = {Code(7, 1, 3, false, "One")};
    dlg.m_nDepth = 1;
    dlg.show();
    SetChecked(dlg.List(), QStringLiteral("One"), true);
    // Within the limit of the code, so only the cancel keeps the 3 out of m_nDepth.
    dlg.DepthEdit()->setText(QStringLiteral("3"));
    dlg.Button(CQntCodesDlg::IDC_CANCEL)->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_nDepth, 1u);
    EXPECT_FALSE(dlg.m_codes[0].checked);
}

class CodeChoicesTest : public ObjectDocTest
{
};

TEST_F(CodeChoicesTest, SavedChoiceChecksExactlyItsCodesAndLimitsFollowTheTree)
{
    CIdArray top;
    for (int i = 1; i <= 40; ++i)
        top.append(AddCode(0, QStringLiteral("C%1").arg(i)));
    // The saved choice below names codes by id, so C12 and C40 must really have the ids 12 and 40.
    ASSERT_EQ(top[11], 12);
    ASSERT_EQ(top[39], 40);
    // Code 1: a leaf at depth 3 under one branch, at depth 4 under another.
    const int child = AddCode(1, QStringLiteral("child"));
    AddCode(child, QStringLiteral("leaf"));
    const int other = AddCode(1, QStringLiteral("other"));
    AddCode(AddCode(other, QStringLiteral("deeper")), QStringLiteral("deepest"));

    QList<CodeChoice> codes = CollectTopLevelCodes(*doc, QStringLiteral("[12][40]"));
    ASSERT_EQ(codes.size(), 40);
    QList<int> checked;
    // as_const keeps the loop from detaching the Qt list.
    for (const CodeChoice &code : std::as_const(codes)) {
        if (code.checked)
            checked << code.id;
        EXPECT_EQ(code.depthLimit, code.id == 1 ? 3 : 1) << code.id;
    }
    EXPECT_EQ(checked, (QList<int>{12, 40})); // not 1 or 4 for the digits inside
    // Joining the checked codes gives back the form that CollectTopLevelCodes reads, so a choice
    // survives being saved and loaded.
    EXPECT_EQ(JoinCheckedCodes(codes), QStringLiteral("[12][40]"));
}

TEST_F(CodeChoicesTest, TextsOfAScopeComeOnceInTheirOrder)
{
    const int g1 = AddGroup(QStringLiteral("G1"));
    const int g2 = AddGroup(QStringLiteral("G2"));
    // The indexes run against the order of creation: G2 comes before G1, and c before b. Going by
    // ids would give a, b, c.
    SetInt(TOPIC_TEXTGROUPS, g1, GROUP_FIELD_INDEX, 2);
    SetInt(TOPIC_TEXTGROUPS, g2, GROUP_FIELD_INDEX, 1);
    const int a = AddText(g1, QStringLiteral("a"));
    const int b = AddText(g2, QStringLiteral("b"));
    const int c = AddText(g2, QStringLiteral("c"));
    SetInt(TOPIC_TEXTS, b, TEXT_FIELD_INDEX, 2);
    SetInt(TOPIC_TEXTS, c, TEXT_FIELD_INDEX, 1);
    auto ids = [](const QList<TextChoice> &texts) {
        QList<int> out;
        for (const TextChoice &t : texts)
            out << t.id;
        return out;
    };
    // Groups are sorted first and texts within their group after that, so both texts of G2 stand
    // before a. An id that does not exist gives an empty list.
    EXPECT_EQ(ids(CollectScopeTexts(*doc, TOPIC_TEXT_ROOT, 0)), (QList<int>{c, b, a}));
    EXPECT_EQ(ids(CollectScopeTexts(*doc, TOPIC_TEXTGROUPS, g2)), (QList<int>{c, b}));
    EXPECT_EQ(ids(CollectScopeTexts(*doc, TOPIC_TEXTS, a)), (QList<int>{a}));
    EXPECT_TRUE(CollectScopeTexts(*doc, TOPIC_TEXTS, 999).isEmpty());
}

} // namespace

namespace
{

// Both language bundles hold the check images and the stop-list editor's
// button images, and the dialogs take them.
TEST(WordDialogImagesTest, BothBundlesHoldTheCheckAndButtonImages)
{
    QTemporaryDir dir;
    // The slash at the end is needed, because file names are simply appended to this path.
    const QString program = dir.filePath(QStringLiteral("program")) + u'/';
    ASSERT_TRUE(QDir().mkpath(program));
    for (const auto &[lang, number] : {std::pair{"eng", 1}, std::pair{"ger", 0}}) {
        SCOPED_TRACE(lang);
        const QString name = QStringLiteral("tl2007%1.rcc").arg(QLatin1String(lang));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALVER_BIN_DIR "/") + name, program + name));
        CLanguageBundle bundle;
        ASSERT_TRUE(bundle.Load(program, number, ProgramString(PROGRAM_STRING_BUILD)).ok);
        {
            // The inner block ends the life of both dialogs before the bundle that holds their
            // images is unloaded.
            CQntCodesDlg codes;
            codes.show();
            ASSERT_EQ(codes.CheckImages().size(), 4);
            EXPECT_EQ(codes.CheckImages()[1].size(), QSize(13, 13));
            // Checked and unchecked differ, and so do enabled and disabled.
            EXPECT_NE(codes.CheckImages()[0].toImage(), codes.CheckImages()[1].toImage());
            EXPECT_NE(codes.CheckImages()[1].toImage(), codes.CheckImages()[3].toImage());

            CStopListDlg stopList(nullptr, nullptr);
            const struct {
                int id, width;
            } buttons[] = {{1093, 11}, {558, 11}, {3, 15}, {5, 15}, {4, 15}};
            for (const auto &b : buttons) {
                // The cast gives null for a missing control and for one of another class, so the
                // check below catches both before the width is asked for.
                auto *button = qobject_cast<CFlatIconButton *>(FindControl(&stopList, b.id));
                ASSERT_NE(button, nullptr) << b.id;
                EXPECT_EQ(button->ImageWidth(), b.width) << b.id;
            }
        }
        bundle.Unload();
    }
}

} // namespace
