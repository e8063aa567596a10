/*
 * Checks the coding query dialog and the free functions behind it, which order the modes, read
 * typed numbers and copy a query between option sets. The dialog edits a working copy of
 * doc->m_options, and the tests compare that copy with the visible controls and with the document
 * before and after OK. Hooks on the dialog take over the retrieval count, the apply step, the
 * messages and the popup menu, so no user input is needed. Options a dialog should start from have
 * to be set before it is created, and each dialog is closed with OnOk() or reject().
 */
#include "tools_fixture.h"

#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "tools/coding_query_dlg.h"
#include "ui/color_menu.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>

namespace
{

TEST(QueryRules, ModeOrderNumbersAndCopiedValues)
{
    // A position in the mode box is not a mode number: position 2 holds mode 4 and position 3
    // holds mode 2.
    EXPECT_EQ(QueryModeOrder(), (QList<int>{0, 1, 4, 2, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(QueryModeNameId(4), 57803);
    // Modes run from 0 to 9, and a number beyond them yields 0 instead of a string id.
    EXPECT_EQ(QueryModeNameId(10), 0);
    // The lower bound depends on the mode: 2 for mode 4, 0 for modes 8 and 9. Leading digits
    // count, so "7x" gives 7, while text without digits reads as 0 and is then raised to the
    // bound, if there is one above it. 20000 passes unchanged.
    struct Case {
        int mode;
        const char *text;
        int value;
    } cases[] = {{4, "", 2}, {4, "1", 2}, {4, "7x", 7}, {8, "-5", 0}, {9, "20000", 20000}, {9, "x", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(QueryNumberFromText(c.mode, c.text), c.value) << c.mode << " " << c.text;

    // Only the query travels; sort order and weight filter stay.
    CProjectOptions source, target;
    source.m_nMode = 9;
    source.m_codeIds = {3, 4};
    source.m_nNearDistance = 20000;
    source.m_nWithoutOutput = 2;
    source.m_nSortOrder = 3;
    source.m_bWeightFilter = true;
    // The target gets its own sort order, different from the source's 3, so a copied value would
    // show up as 3 instead of 2.
    target.m_nSortOrder = 2;
    CopyQueryValues(target, source);
    EXPECT_EQ(target.m_nMode, 9);
    EXPECT_EQ(target.m_codeIds, (QList<quint32>{3, 4}));
    EXPECT_EQ(target.m_nNearDistance, 20000);
    EXPECT_EQ(target.m_nWithoutOutput, 2);
    EXPECT_EQ(target.m_nSortOrder, 2);
    EXPECT_FALSE(target.m_bWeightFilter);
}

// The codes a and b are marked in one text at 0 to 20 and 10 to 30, so the two ranges overlap. The
// text and code a start out active; b is activated only by the test that needs both.
class CodingQueryTest : public ToolsDocTest
{
protected:
    void SetUp() override
    {
        ToolsDocTest::SetUp();
        doc->m_options.SetTopicStore(&doc->m_store);
        a = doc->NewCode(0, "Trust", 0);
        b = doc->NewCode(0, "Doubt", 0);
        text = Text();
        doc->SetActivation(TOPIC_TEXTS, text, true, false);
        Mark(text, a, 0, 20);
        Mark(text, b, 10, 30);
        doc->SetActivation(TOPIC_CODEWORDS, a, true, false);
    }

    // The dialog is created with new and no test deletes it: closing it leads to its deletion, as
    // the QPointer in CountFollowsEditsAndOkAppliesOnlyChanges shows. The hooks are set before
    // show(), and they write to members of the fixture.
    CCodingQueryDlg *Dialog()
    {
        auto *d = new CCodingQueryDlg(owner.get(), &doc->m_options, nullptr, &profile);
        // The count runs on the options the dialog passes in, so a query can be counted before it
        // has reached doc->m_options. The counter tells a test that a recount took place.
        d->m_countRetrieval = [this](CProjectOptions &o) {
            ++counts;
            return doc->RunRetrieval(o, true);
        };
        d->m_queryApplied = [this] { ++applied; };
        d->m_tell = [this](const QString &t) { told << t; };
        d->show();
        return d;
    }
    // Finds the entry by its item id because the box order differs from the mode numbers. A mode
    // that the box lacks leaves the selection as it was.
    void ChooseMode(CCodingQueryDlg *d, int mode)
    {
        for (int i = 0; i < d->ModeBox()->count(); ++i)
            if (int(d->ModeBox()->GetItemId(i)) == mode)
                d->ModeBox()->setCurrentIndex(i);
    }
    int CountShown(CCodingQueryDlg *d) const
    {
        return d->LastCount();
    }

    int a = 0, b = 0, text = 0, counts = 0, applied = 0;
    QStringList told;
};

TEST_F(CodingQueryTest, ModesShowTheirSlotsAndKeepEachOthersValues)
{
    // Mode 4 and mode 9 each keep a number of their own. The different values 3 and 7 reveal which
    // field the single number edit is showing.
    doc->m_options.m_nMode = 4;
    doc->m_options.m_nMinCodes = 3;
    doc->m_options.m_nNearDistance = 7;
    auto *d = Dialog();
    QList<int> order;
    for (int i = 0; i < d->ModeBox()->count(); ++i)
        order << int(d->ModeBox()->GetItemId(i));
    EXPECT_EQ(order, QueryModeOrder());
    EXPECT_EQ(int(d->ModeBox()->GetItemId(d->ModeBox()->currentIndex())), 4);
    EXPECT_EQ(d->NumberEdit()->text(), "3");
    // The mode headings have the control ids 1153 plus the mode, and only the current mode's
    // heading is shown: here 1157 is visible and 1153 is not.
    EXPECT_TRUE(d->Control(1153 + 4)->isVisible());
    EXPECT_FALSE(d->Control(1153)->isVisible());

    // The slots build up over these modes: none in 0, the list in 1, a single code and output
    // choices in 6, and a number in 9. The C label carries extra text only where the number is
    // used.
    struct Case {
        int mode;
        bool list, code, number, option;
        QString labelC;
    } cases[] = {{0, false, false, false, false, "C:"},
                 {1, true, false, false, false, "C:"},
                 {6, true, true, false, true, "C:"},
                 {9, true, true, true, true, "C: " + UiString(57832)}};
    for (const Case &c : cases) {
        ChooseMode(d, c.mode);
        EXPECT_EQ(d->WorkingCopy().m_nMode, c.mode);
        EXPECT_EQ(d->CodeList()->isVisible(), c.list) << c.mode;
        EXPECT_EQ(d->Button(CCodingQueryDlg::IDC_CHOOSE_CODE)->isVisible(), c.code) << c.mode;
        EXPECT_EQ(d->NumberEdit()->isVisible(), c.number) << c.mode;
        EXPECT_EQ(d->OptionRadio(0)->isVisible(), c.option) << c.mode;
        EXPECT_EQ(d->SlotLabel(CCodingQueryDlg::IDC_LABEL_C)->text(), c.labelC) << c.mode;
    }
    // The loop ended in mode 9, so the edit shows the near distance. Going back to mode 4 must
    // bring up 3 again without losing the 7.
    EXPECT_EQ(d->NumberEdit()->text(), "7");
    ChooseMode(d, 4);
    EXPECT_EQ(d->NumberEdit()->text(), "3");
    EXPECT_EQ(d->WorkingCopy().m_nNearDistance, 7);
    d->reject();
}

TEST_F(CodingQueryTest, NumbersAreClampedOnlyFromBelow)
{
    auto *d = Dialog();
    ChooseMode(d, 4);
    for (const char *typed : {"", "1"}) {
        d->NumberEdit()->setText(typed);
        // setText() clears the modified flag of a QLineEdit, so it is set again to match the state
        // that typing leaves behind.
        d->NumberEdit()->setModified(true);
        d->OnEdit();
        EXPECT_EQ(d->WorkingCopy().m_nMinCodes, 2) << typed;
    }
    ChooseMode(d, 8);
    d->NumberEdit()->setText("-4");
    d->OnEdit();
    EXPECT_EQ(d->WorkingCopy().m_nFollowDistance, 0);
    ChooseMode(d, 9);
    d->NumberEdit()->setText("20000");
    d->OnEdit();
    EXPECT_EQ(d->WorkingCopy().m_nNearDistance, 20000);
    // The output choice is stored for the current mode as well; in mode 9 it goes to
    // m_nNearOutput.
    d->OptionRadio(1)->click();
    EXPECT_EQ(d->WorkingCopy().m_nNearOutput, 1);
    d->reject();
}

TEST_F(CodingQueryTest, CountFollowsEditsAndOkAppliesOnlyChanges)
{
    doc->m_options.m_nSortOrder = 1;
    auto *d = Dialog();
    QPointer<CCodingQueryDlg> guard(d);
    // Opening the dialog may already have counted, so the test compares with this value instead of
    // with zero.
    const int before = counts;
    ChooseMode(d, 1);
    EXPECT_GT(counts, before);
    EXPECT_EQ(CountShown(d), 0); // an empty code list retrieves nothing
    // Code a is still active from SetUp(), so taking the activated codes adds both, a before b.
    doc->SetActivation(TOPIC_CODEWORDS, b, true, false);
    d->OnTakeActivated();
    EXPECT_EQ(d->WorkingCopy().m_codeIds, (QList<quint32>{quint32(a), quint32(b)}));
    EXPECT_EQ(d->CodeList()->topLevelItemCount(), 2);
    // The two marks give one hit in mode 1, not two. The count rose from 0 without a further call,
    // so taking codes recounts too.
    EXPECT_EQ(CountShown(d), 1);
    // Nothing reaches the document before OK.
    EXPECT_EQ(doc->m_options.m_nMode, 0);

    // A sort order changed meanwhile in the status bar survives OK.
    doc->m_options.m_nSortOrder = 3;
    // The working copy still holds sort order 1 from the opening. Writing back only the query
    // values keeps the 3 set meanwhile.
    d->OnOk();
    QApplication::processEvents();
    // The dialog is gone once pending events have run, so d must not be used from here on.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(doc->m_options.m_nMode, 1);
    EXPECT_EQ(doc->m_options.m_codeIds, (QList<quint32>{quint32(a), quint32(b)}));
    EXPECT_EQ(doc->m_options.m_nSortOrder, 3);

    // OK without a change applies nothing; Cancel changes nothing.
    auto *same = Dialog();
    same->OnOk();
    QApplication::processEvents();
    EXPECT_EQ(applied, 1);
    auto *cancelled = Dialog();
    ChooseMode(cancelled, 3);
    cancelled->reject();
    QApplication::processEvents();
    EXPECT_EQ(doc->m_options.m_nMode, 1);
    EXPECT_EQ(applied, 1);
}

TEST_F(CodingQueryTest, SingleCodeComesFromTheQuickCodes)
{
    auto *d = Dialog();
    ChooseMode(d, 6);
    // No quick-code hook is set yet, so there is nothing to offer: the dialog gives a message and
    // leaves the chosen code at 0.
    d->OnChooseCode();
    EXPECT_EQ(told, QStringList{UiString(57744)}); // empty quick-code list
    EXPECT_EQ(d->ChosenCode(), 0);

    QList<int> offered;
    d->m_quickCodes = [&](QList<int> &ids, QStringList &texts) {
        ids = {a, b};
        texts = {"A", "B"};
    };
    // Stands in for the popup: it records the data of each action and returns one command as the
    // user's choice. Commands are 40000 plus the code id, and the dialog subtracts the base to get
    // the code.
    d->m_execMenu = [&](QMenu *menu, const QPoint &) {
        for (QAction *action : menu->actions())
            offered << action->data().toInt();
        return CCodingQueryDlg::CODE_COMMAND_BASE + b;
    };
    d->OnChooseCode();
    EXPECT_EQ(offered, (QList<int>{40000 + a, 40000 + b}));
    EXPECT_EQ(d->ChosenCode(), b);
    EXPECT_EQ(d->WorkingCopy().m_nInsideCode, b);
    EXPECT_NE(d->CodeLabel()->text(), "?");
    EXPECT_TRUE(d->IsChanged());
    // The mode's heading names the chosen code where it showed "[?]".
    auto *heading = qobject_cast<QLabel *>(d->Control(1153 + 6));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->text().endsWith(QStringLiteral(" [Doubt]"))) << heading->text().toStdString();

    // A code deleted meanwhile is not taken.
    d->m_execMenu = [](QMenu *, const QPoint &) { return CCodingQueryDlg::CODE_COMMAND_BASE + 9999; };
    d->OnChooseCode();
    EXPECT_EQ(d->ChosenCode(), 0);
    EXPECT_EQ(d->CodeLabel()->text(), "?");
    EXPECT_TRUE(heading->text().endsWith(QStringLiteral(" [?]"))) << heading->text().toStdString();
    d->reject();
}

// The letters a user reads in the modes with a single code, in both
// languages: the list is "A" and the single code "B" wherever they are
// named — the slot labels, the button that chooses the code, the mode's
// title and hint, the combo's entry, and the output choices, where the
// single code's segments (option 0) are "B" and the listed codes' (option 1)
// are "A".
TEST_F(CodingQueryTest, TheSingleCodeIsCodeBEverywhereItIsNamed)
{
    // Collects the letters in reading order: "Code B in list A" gives "BA". The closing word
    // boundary keeps a longer word that starts with A or B from counting.
    const auto letters = [](const QString &text) {
        QString found;
        static const QRegularExpression named(QStringLiteral("\\b(?:[Cc]ode|[Ll]iste|[Ll]ist) ([AB])\\b"));
        for (auto it = named.globalMatch(text); it.hasNext();)
            found += it.next().captured(1);
        return found;
    };
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CStringDatabase strings;
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), language));
        // The provider has to be in place before Dialog() runs, so that the dialog is built with
        // this language's texts. It is reset at the end of each round, before strings goes out of
        // scope.
        strings.InstallAsUiStringProvider();
        auto *d = Dialog();
        for (const int mode : {5, 6, 7, 8, 9}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            ChooseMode(d, mode);
            // A control that is not a label gives an empty text, which fails the checks below
            // instead of dereferencing a null pointer.
            const auto text = [d](int id) {
                auto *label = qobject_cast<QLabel *>(d->Control(id));
                return label ? label->text() : QString();
            };
            EXPECT_TRUE(text(CCodingQueryDlg::IDC_LABEL_A).startsWith(QStringLiteral("A: ")));
            EXPECT_TRUE(text(CCodingQueryDlg::IDC_LABEL_B).startsWith(QStringLiteral("B: ")));
            EXPECT_EQ(letters(d->Button(CCodingQueryDlg::IDC_CHOOSE_CODE)->text()), "B");
            const QString title = text(1153 + mode);
            EXPECT_EQ(letters(title), "B") << title.toStdString();
            EXPECT_EQ(letters(d->ModeBox()->currentText()), "B")
                << d->ModeBox()->currentText().toStdString();
            const QString hint = text(CCodingQueryDlg::IDC_HINT);
            EXPECT_TRUE(letters(hint).contains(u'B')) << hint.toStdString();
            // Mode 5 is the exception: its hint may leave out A. In modes 6 to 9 the hint has to
            // name both letters.
            EXPECT_FALSE(mode != 5 && !letters(hint).contains(u'A')) << hint.toStdString();
            EXPECT_EQ(letters(d->OptionRadio(0)->text()), "B");
            EXPECT_EQ(letters(d->OptionRadio(1)->text()), "A");
            // The output choices name A and B in the hint's own words.
            for (int option : {0, 1}) {
                if (mode == 5 || !d->OptionRadio(option)->isVisible())
                    continue;
                // Both sides are lower-cased because a choice may begin with a capital where the
                // hint has the same words inside a sentence.
                const QString naming = d->OptionRadio(option)->text().toLower();
                EXPECT_TRUE(hint.toLower().contains(naming))
                    << naming.toStdString() << " / " << hint.toStdString();
            }
        }
        d->reject();
        SetUiStringProvider({});
    }
}

TEST_F(CodingQueryTest, RemovingSelectedCodesAndTheSubcodeSwitch)
{
    // 777 belongs to no code. It is left out of the list on screen but stays in the working copy,
    // so removing the first line must take out a and keep both b and 777.
    doc->m_options.m_codeIds = {quint32(a), quint32(b), 777};
    auto *d = Dialog();
    ChooseMode(d, 1);
    ASSERT_EQ(d->CodeList()->topLevelItemCount(), 2); // the missing code is not shown
    EXPECT_FALSE(d->Button(CCodingQueryDlg::IDC_REMOVE)->isEnabled());
    d->CodeList()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(d->Button(CCodingQueryDlg::IDC_REMOVE)->isEnabled());
    d->OnRemoveSelected();
    EXPECT_EQ(d->WorkingCopy().m_codeIds, (QList<quint32>{quint32(b), 777}));
    const bool was = d->WorkingCopy().m_bIncludeSubcodes;
    d->OnToggleSubcodes();
    EXPECT_NE(d->WorkingCopy().m_bIncludeSubcodes, was);
    // The button follows the switched value, which is the opposite of was.
    EXPECT_EQ(d->Button(CCodingQueryDlg::IDC_SUBCODES)->IsDown(), !was);
    d->reject();
}

} // namespace
