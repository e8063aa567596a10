/*
 * Checks the dialog that builds a list of conditions on variables, and the text form in which such
 * a list is saved to files and to the profile. A condition is added, edited through the controls
 * for the selected line, and kept in m_conditions; the list on screen is derived from it. Loading
 * goes from bytes to text to records, and the dialog then binds the records to the project's
 * variables by name. The fixture gives two texts values for an age and a place, so value lists and
 * activation have known results. Message and question hooks keep the tests free of modal boxes.
 */
#include "tools_fixture.h"

#include "support/locale_scope.h"
#include "support/test_strings.h"

#include "panes/check_list_dlg.h"
#include "platform/ui_strings.h"
#include "tools/logical_activation_dlg.h"
#include "ui/color_menu.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QApplication>
#include <clocale>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>

namespace
{

// The order of the arguments is the order of the fields in the text form. Tests that go through
// AddCondition() may pass any name, because the dialog puts in the variable's current one.
ActivationCondition Cond(int field, const QString &name, int join, int op, const QString &value)
{
    ActivationCondition c;
    c.m_fieldId = field;
    c.m_name = name;
    c.m_join = join;
    c.m_operator = op;
    c.m_value = value;
    return c;
}

TEST(ConditionText, RoundTripAndFileBytes)
{
    CConditionArray list;
    list.Add(Cond(12, "Age", 0, ACTIVATION_OP_GREATER, "30"));
    list.Add(Cond(13, "Place", 1, ACTIVATION_OP_EQUAL, "town"));
    // The name contains a placeholder as used by QString::arg(). It has to come through unchanged,
    // which a text built by chained substitutions would not ensure.
    list.Add(Cond(14, "%1 odd", 0, ACTIVATION_OP_NOT_EQUAL, ""));
    const QString text = ConditionsToText(list);
    // Fields are separated by "|" and each record ends with "~", the last one included. An empty
    // value leaves nothing between the last "|" and the "~".
    EXPECT_EQ(text, "12|Age|0|3|30~13|Place|1|0|town~14|%1 odd|0|1|~");

    CConditionArray back;
    EXPECT_TRUE(ParseConditionText(text, back));
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].m_fieldId, list[i].m_fieldId);
        EXPECT_EQ(back[i].m_name, list[i].m_name);
        EXPECT_EQ(back[i].m_join, list[i].m_join);
        EXPECT_EQ(back[i].m_operator, list[i].m_operator);
        EXPECT_EQ(back[i].m_value, list[i].m_value);
    }

    // UTF-16LE, no byte-order mark, one 0 character at the end.
    const QByteArray bytes = ConditionFileBytes(text);
    EXPECT_EQ(bytes.size(), 2 * text.size() + 2);
    // The octal escapes are written with three digits so that the character 2 is not read as part
    // of the escape. The four bytes are "12" in UTF-16LE.
    EXPECT_EQ(bytes.left(4), QByteArray("1\0002\000", 4));
    EXPECT_EQ(bytes.right(2), QByteArray(2, '\0'));
    QString read;
    // Reading stops at the first 0 character, so the extra "xy" behind it is ignored.
    EXPECT_TRUE(ConditionTextFromFileBytes(bytes + QByteArray("x\0y\0", 4), read));
    EXPECT_EQ(read, text);
    EXPECT_EQ(ConditionsToText(CConditionArray()), QString());
}

TEST(ConditionText, DamagedFormsKeepWhatCameBefore)
{
    // A short record ends the reading; text after the last "~" is ignored.
    CConditionArray records;
    // The second record has three fields instead of five. The result is false, the first record is
    // kept, and the third is not read although it is well formed.
    EXPECT_FALSE(ParseConditionText("1|A|0|0|x~2|B|0~3|C|0|0|z~", records));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].m_name, "A");
    records.clear();
    EXPECT_TRUE(ParseConditionText("1|A|0|0|x~tail", records));
    EXPECT_EQ(records.size(), 1);
    records.clear();
    // Names and values are cut to 63 characters, and a cut does not count as damage.
    EXPECT_TRUE(ParseConditionText("1|" + QString(70, 'n') + "|0|0|" + QString(70, 'v') + "~", records));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].m_name.size(), 63);
    EXPECT_EQ(records[0].m_value.size(), 63);

    QString text;
    EXPECT_FALSE(ConditionTextFromFileBytes(QByteArray("abc"), text)); // odd length
    // Adding 2 keeps the length even, provided the limit is even, so that the size alone is the
    // reason for the refusal.
    EXPECT_FALSE(ConditionTextFromFileBytes(QByteArray(int(MAX_CONDITION_FILE_BYTES) + 2, 'a'), text));
    EXPECT_TRUE(ConditionTextFromFileBytes(QByteArray("a\0b\0", 4), text)); // no final 0
    EXPECT_EQ(text, "ab");

    // "~" ends a record in the text form, so a value that kept it would split its own record when
    // read back.
    EXPECT_EQ(CleanConditionValue("a~b"), "ab");
    EXPECT_EQ(ConditionOperatorText(9), "?");
}

// Text t1 has age 45 and place town, t2 has age 20 and place village. The variable born starts
// without values, and the date test fills it in.
class LogicalActivationTest : public ToolsDocTest
{
protected:
    void SetUp() override
    {
        ToolsDocTest::SetUp();
        age = Variable("Age", FIELD_TYPE_INT);
        place = Variable("Place", FIELD_TYPE_TEXT);
        born = Variable("Born", FIELD_TYPE_DATE);
        t1 = Text();
        t2 = Text();
        SetValue(t1, age, "45");
        SetValue(t2, age, "20");
        SetValue(t1, place, "town");
        SetValue(t2, place, "village");
    }

    // The caller owns the dialog, so its state can still be checked after accept() or reject().
    // The ids are passed out of alphabetical order on purpose, and m_bCrossTabs is set before
    // show() because it decides which controls appear.
    std::unique_ptr<CLogicalActivationDlg> Dialog(bool crossTabs = false)
    {
        auto dialog = std::make_unique<CLogicalActivationDlg>(owner.get(), CIdArray{place, age, born},
                                                              nullptr, &profile);
        dialog->m_bCrossTabs = crossTabs;
        dialog->m_tell = [this](const QString &text) { told << text; };
        dialog->m_ask = [](const QString &) { return true; };
        dialog->show();
        return dialog;
    }

    // Reads the lines as displayed, including the join text in front of each line after the first.
    QStringList Lines(const CLogicalActivationDlg &d) const
    {
        QStringList lines;
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            lines << d.List()->topLevelItem(i)->text(0);
        return lines;
    }

    int age = 0, place = 0, born = 0, t1 = 0, t2 = 0;
    QStringList told;
};

TEST_F(LogicalActivationTest, OpensSortedWithControlsForTheSelection)
{
    auto d = Dialog();
    // Sorted by name: Age, Born, Place.
    EXPECT_EQ(d->OfferedIds(), (CIdArray{age, born, place}));
    // Nothing to act on yet: OK and Save stay off.
    EXPECT_FALSE(d->Button(1)->isEnabled());
    EXPECT_FALSE(d->Button(CLogicalActivationDlg::IDC_SAVE)->isEnabled());
    EXPECT_FALSE(d->ValueBox()->isEnabled());
    // With an empty list accept() does nothing, so the dialog stays open even if OK is reached
    // without its button.
    d->accept();
    EXPECT_TRUE(d->isVisible());

    ASSERT_TRUE(d->AddCondition(Cond(age, "stale", 0, ACTIVATION_OP_GREATER, "30")));
    // An id that belongs to no variable is refused and adds no line.
    EXPECT_FALSE(d->AddCondition(Cond(9999, "Gone", 0, 0, "")));
    ASSERT_TRUE(d->AddCondition(Cond(place, "", 1, ACTIVATION_OP_EQUAL, "town")));
    EXPECT_EQ(d->m_conditions[0].m_name, "Age"); // the current name is copied in
    const QString andText = UiString(57751);
    // Join 1 is shown as the "and" text in front of its own line. The first line has nothing to be
    // joined to and shows no join.
    EXPECT_EQ(Lines(*d), (QStringList{"[Age] > 30", "." + andText + ". [Place] = town"}));
    EXPECT_TRUE(d->Button(1)->isEnabled());
    // The first line offers no join.
    d->SelectIndex(0);
    EXPECT_FALSE(d->JoinRadio(false)->isEnabled());
    d->SelectIndex(1);
    EXPECT_TRUE(d->JoinRadio(true)->isEnabled());
    EXPECT_TRUE(d->JoinRadio(true)->isChecked());
    // The box offers the stored values of Place, town and village.
    EXPECT_EQ(d->ValueBox()->count(), 2); // the values the variable has
}

TEST_F(LogicalActivationTest, TypedValuesTakeTheVariablesForm)
{
    auto d = Dialog();
    d->AddCondition(Cond(age, "", 0, 0, ""));
    d->AddCondition(Cond(born, "", 0, 0, ""));
    d->AddCondition(Cond(place, "", 0, 0, ""));
    // Each variable type has its own form: a whole number keeps its leading digits, a date that
    // cannot be read becomes empty, and a text loses the "~" reserved for the file form.
    struct Case {
        int index;
        QString typed, stored;
    } cases[] = {{0, "12abc", "12"}, {1, "no date", ""}, {2, "a~b", "ab"}};
    for (const Case &c : cases) {
        d->SelectIndex(c.index);
        d->ValueBox()->setEditText(c.typed);
        EXPECT_EQ(d->m_conditions[c.index].m_value, c.stored) << c.typed.toStdString();
    }
    d->SelectIndex(2);
    // Clicking a radio button changes the selected line at once, with no further step to confirm
    // it.
    d->OperatorRadio(ACTIVATION_OP_LESS)->click();
    d->JoinRadio(true)->click();
    EXPECT_EQ(d->m_conditions[2].m_operator, ACTIVATION_OP_LESS);
    EXPECT_EQ(d->m_conditions[2].m_join, 1);
}

// What is typed stays as typed, even where a stored value begins with it;
// a stored value is taken only when picked from the list.
TEST_F(LogicalActivationTest, TypedValuesAreNotCompletedFromStoredOnes)
{
    // Score is not among the ids that Dialog() offers, yet AddCondition() accepts it: the variable
    // has to exist, not to be on offer.
    const int score = Variable("Score", FIELD_TYPE_DOUBLE);
    SetValue(t1, score, "3.3");
    SetValue(t2, score, "4");
    auto d = Dialog();
    d->activateWindow();
    // Key events and focus changes depend on an active window, so the test waits for it before
    // typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    struct Case {
        int field;
        QString typed, shown, stored;
    } cases[] = {
        {age, "4", "4", "4"}, // not 45
        {score, "3", "3", "3.000000"}, // not 3.3
        {place, "T", "T", "T"}, // not town
    };
    for (const Case &c : cases) {
        d->DeleteAll(false);
        ASSERT_TRUE(d->AddCondition(Cond(c.field, "", 0, 0, "")));
        QLineEdit *edit = d->ValueBox()->lineEdit();
        edit->setFocus();
        // Real key events are needed here, since completion reacts to typing and not to a text set
        // by code. The Tab afterwards leaves the field, the last moment at which a stored value
        // could replace the typed one.
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(d->ValueBox()->currentText(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(d->m_conditions[0].m_value, c.stored) << c.typed.toStdString();
    }
    // Picked from the list, a stored value is taken in the variable's form.
    d->DeleteAll(false);
    ASSERT_TRUE(d->AddCondition(Cond(score, "", 0, 0, "")));
    const int index = d->ValueBox()->findText("3.3");
    ASSERT_GE(index, 0);
    d->ValueBox()->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the user,
    // so the test emits it itself.
    emit d->ValueBox()->activated(index);
    QApplication::processEvents();
    EXPECT_EQ(d->m_conditions[0].m_value, "3.300000");
}

TEST_F(LogicalActivationTest, DeletingTheFirstLineRewritesTheNextOne)
{
    auto d = Dialog();
    d->AddCondition(Cond(age, "", 0, ACTIVATION_OP_GREATER, "30"));
    d->AddCondition(Cond(place, "", 1, ACTIVATION_OP_NOT_EQUAL, "town"));
    d->SelectIndex(0);
    d->DeleteSelected();
    // The second line moves up and loses its "and" text, because a first line shows no join.
    EXPECT_EQ(Lines(*d), QStringList{"[Place] <> town"});
    d->SelectIndex(0);
    d->DeleteSelected();
    EXPECT_TRUE(Lines(*d).isEmpty());
    EXPECT_FALSE(d->Button(1)->isEnabled());
}

TEST_F(LogicalActivationTest, FilesBindByNameAndSkipUnknownNames)
{
    const QString path = dir.filePath("conditions.loa");
    {
        auto d = Dialog();
        d->AddCondition(Cond(age, "", 0, ACTIVATION_OP_GREATER, "30"));
        d->AddCondition(Cond(place, "", 0, ACTIVATION_OP_EQUAL, "town"));
        d->AddCondition(Cond(born, "", 1, ACTIVATION_OP_LESS, ""));
        ASSERT_TRUE(d->SaveFile(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The size follows from two bytes per character plus the two bytes of the closing 0
        // character.
        EXPECT_EQ(file.size(), 2 * ConditionsToText(d->m_conditions).size() + 2);
        const QStringList saved = Lines(*d);
        d->DeleteAll(true);
        EXPECT_TRUE(d->m_conditions.isEmpty());
        ASSERT_TRUE(d->LoadFile(path));
        EXPECT_EQ(Lines(*d), saved);
        // The folder of the last file is remembered with a closing slash.
        EXPECT_EQ(d->m_defaultPath, dir.path() + "/");
    }
    // Another project: ids differ, names decide; unknown names are dropped.
    auto d = Dialog();
    // Each record tests the binding by name. 999 with the name Place ends up at place, and 5 with
    // the name Age at age. The middle one carries the valid id of age but an unknown name, so it
    // is dropped.
    d->LoadConditionText(QStringLiteral("999|Place|0|0|town~%1|Unknown|0|0|x~5|Age|1|2|40~").arg(age));
    ASSERT_EQ(d->m_conditions.size(), 2);
    EXPECT_EQ(d->m_conditions[0].m_fieldId, place);
    EXPECT_EQ(d->m_conditions[1].m_fieldId, age);

    // Damaged files are refused with a message and change nothing.
    struct Bad {
        const char *name;
        QByteArray bytes;
    } bad[] = {{"odd.loa", QByteArray("a\0b", 3)},
               {"huge.loa", QByteArray(10 * 1024 * 1024, 'a')}};
    for (const Bad &b : bad) {
        QFile file(dir.filePath(b.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(b.bytes);
        // Closing writes the bytes out before LoadFile() opens the same path.
        file.close();
        told.clear();
        EXPECT_FALSE(d->LoadFile(file.fileName())) << b.name;
        EXPECT_EQ(told.size(), 1) << b.name;
        EXPECT_EQ(d->m_conditions.size(), 2) << b.name;
    }
    told.clear();
    EXPECT_FALSE(d->LoadFile(dir.filePath("missing.loa")));
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(d->SaveFile(dir.filePath("no/such/folder/x.loa")));
    EXPECT_EQ(d->m_conditions.size(), 2);
}

TEST_F(LogicalActivationTest, CancelStoresTheListForTheNextOpening)
{
    {
        auto d = Dialog();
        d->AddCondition(Cond(age, "", 0, ACTIVATION_OP_GREATER, "30"));
        // Cancelling does not discard the list: it goes to the profile in the same text form that
        // files use.
        d->reject();
    }
    EXPECT_EQ(profile.GetString("LogActivation", "Data"),
              QStringLiteral("%1|Age|0|3|30~").arg(age));
    auto d = Dialog();
    EXPECT_EQ(Lines(*d), QStringList{"[Age] > 30"});

    // Garbage in the profile gives an empty list and a default place.
    profile.WriteString("LogActivation", "Data", "garbage|||");
    profile.WriteString("LogActivation", "WindowPos", "1,2,x");
    auto g = Dialog();
    EXPECT_TRUE(g->m_conditions.isEmpty());
}

// The lines are painted whole: each line's column is as wide as the line
// needs, and, unless the user sized the window, inside the list's view.
TEST_F(LogicalActivationTest, LinesShowWholeInTheWindowOrAsTheUserSizedIt)
{
    const int interviewed = Variable(QStringLiteral("int_de_06_mueller_date_of_the_second_interview"),
                                     FIELD_TYPE_TEXT);
    const QString when = QStringLiteral("12/16/2026 9:03 AM, again after the holidays");
    // Compares the drawn width of a line with the width its content asks for. With inView set, the
    // line also has to lie inside the viewport, so that it can be read without scrolling.
    auto lineFits = [](const CLogicalActivationDlg &d, int index, bool inView) {
        QTreeWidget *list = d.List();
        QTreeWidgetItem *item = list->topLevelItem(index);
        const QRect cell = list->visualItemRect(item);
        const int needed = list->sizeHintForIndex(list->indexFromItem(item)).width();
        return cell.width() >= needed &&
               (!inView || (cell.left() >= 0 && cell.left() + needed <= list->viewport()->width()));
    };
    int narrowed = 0;
    {
        auto d = Dialog();
        // Pending layout events have to run before the width is read, otherwise the comparison
        // below would start from an unfinished size.
        QApplication::processEvents();
        const int before = d->width();
        ASSERT_TRUE(d->AddCondition(Cond(age, "", 0, ACTIVATION_OP_GREATER, "30")));
        ASSERT_TRUE(d->AddCondition(Cond(interviewed, "", 1, ACTIVATION_OP_NOT_EQUAL, when)));
        QApplication::processEvents();
        EXPECT_GT(d->width(), before);
        EXPECT_TRUE(lineFits(*d, 0, true));
        EXPECT_TRUE(lineFits(*d, 1, true));
        // The user narrows it: it stays so, the line can be scrolled to.
        narrowed = before + 1;
        // One pixel more than the opening width is still too narrow for the long line, and it
        // differs from the default. When the second dialog opens at this width, it must therefore
        // have come from the profile.
        d->resize(narrowed, d->height());
        QApplication::processEvents();
        EXPECT_EQ(d->width(), narrowed);
        EXPECT_TRUE(lineFits(*d, 1, false));
        d->reject();
    }
    auto d = Dialog();
    QApplication::processEvents();
    ASSERT_EQ(Lines(*d).size(), 2);
    EXPECT_EQ(d->width(), narrowed);
    EXPECT_TRUE(lineFits(*d, 1, false));
    // The long line does not fit the restored width, so the list has to offer horizontal
    // scrolling.
    EXPECT_GT(d->List()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(LogicalActivationTest, CrossTableFormHasItsOwnSectionAndNoJoins)
{
    // Gives the label of the joins a known text, so that the loop below can find it among all
    // labels. The provider is needed only while the dialog is built.
    UseUiStrings({{118713, QStringLiteral("Join")}});
    auto d = Dialog(true);
    SetUiStringProvider({});
    EXPECT_EQ(d->Section(), "LogActivationCrossTabs");
    EXPECT_FALSE(d->JoinRadio(false)->isVisible());
    // Nor the label of the joins.
    for (const QLabel *label : d->findChildren<QLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text() == QLatin1String("Join"));
    d->AddCondition(Cond(age, "", 0, ACTIVATION_OP_GREATER, "30"));
    // The join value 1 is passed in all the same, and the line is shown without any join text.
    d->AddCondition(Cond(place, "", 1, ACTIVATION_OP_EQUAL, "town"));
    EXPECT_EQ(Lines(*d), (QStringList{"[Age] > 30", "[Place] = town"}));
    d->accept();
    // The two forms of the dialog keep separate lists: accept() writes to the section for cross
    // tables and leaves the other one empty.
    EXPECT_FALSE(profile.GetString("LogActivationCrossTabs", "Data").isEmpty());
    EXPECT_TRUE(profile.GetString("LogActivation", "Data").isEmpty());
}

TEST_F(LogicalActivationTest, ChosenVariablesGiveOneConditionOrOnePerValue)
{
    auto d = Dialog();
    bool perValue = false;
    // Takes the place of the check list: ticks only Place, sets the option from perValue and
    // returns true as if the choice had been confirmed. perValue is captured by reference, so
    // changing it later affects the next call.
    d->m_chooseVariables = [&](QList<CheckListItem> &items, bool &option) {
        for (CheckListItem &item : items)
            item.ticked = item.id == place;
        option = perValue;
        return true;
    };
    d->OnAddVariables();
    // Without the option a chosen variable gives one condition with an empty value.
    EXPECT_EQ(Lines(*d), QStringList{"[Place] = "});
    d->DeleteAll(false);
    perValue = true;
    d->OnAddVariables();
    const QString orText = UiString(57750);
    // With the option there is one line for each stored value, joined by "or", so that a text with
    // either value matches.
    EXPECT_EQ(Lines(*d), (QStringList{"[Place] = town", "." + orText + ". [Place] = village"}));
}

// The dialog's own variable choice offers "one condition per value": the
// check list shows its option box, ticked.
TEST_F(LogicalActivationTest, VariableChoiceShowsTheOptionForOneConditionPerValue)
{
    auto d = Dialog();
    bool optionShown = false;
    // OnAddVariables() blocks in the modal check list, so the checks are queued beforehand and run
    // inside its event loop. accept() then ends that loop and lets the call return.
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<CCheckListDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        optionShown = list->OptionBox()->isVisible() && list->OptionBox()->isChecked();
        // Only Place gets ticked and the option box is left as it is, so the two lines expected
        // below also depend on the box being ticked by default.
        for (int i = 0; i < list->List()->count(); ++i)
            if (list->List()->item(i)->text() == QStringLiteral("Place"))
                list->List()->item(i)->setCheckState(Qt::Checked);
        list->accept();
    });
    d->OnAddVariables();
    EXPECT_TRUE(optionShown);
    const QString orText = UiString(57750);
    EXPECT_EQ(Lines(*d), (QStringList{"[Place] = town", "." + orText + ". [Place] = village"}));
}

} // namespace

// A date condition selects the same texts under any settings: a file as
// older versions wrote it under American settings and one saved now, read
// under German and C settings. A value that no form reads is named at OK
// instead of holding for every text.
TEST_F(LogicalActivationTest, DateConditionsReadTheSameUnderEverySetting)
{
    const CLocaleScope locales({"en_US.UTF-8", "de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    std::setlocale(LC_ALL, "en_US.UTF-8");
    // The two dates are written in different forms and lie on either side of the later comparison:
    // t1 is exactly at midnight on November 5, t2 is later.
    SetValue(t1, born, "Nov 5, 2023");
    SetValue(t2, born, "11/20/2023 2:30 PM");
    const QString saved = dir.filePath("saved.loa");
    {
        auto d = Dialog();
        ASSERT_TRUE(d->AddCondition(Cond(born, "", 0, ACTIVATION_OP_GREATER, "11/5/2023")));
        // A date typed without a time is taken as midnight.
        EXPECT_EQ(Lines(*d), QStringList{"[Born] > 11/5/2023 12:00 AM"});
        ASSERT_TRUE(d->SaveFile(saved));
        d->reject();
    }
    const QString old = dir.filePath("old.loa");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes the American display text straight into the file, without going through
        // SaveFile(), to get the older form.
        file.write(ConditionFileBytes(QStringLiteral("%1|Born|0|3|11/5/2023 12:00 AM~").arg(born)));
    }
    for (const char *reader : {"de_DE.UTF-8", "C.UTF-8"}) {
        std::setlocale(LC_ALL, reader);
        const QString shown = QString::fromLatin1(reader).startsWith("de") ? "05.11.2023 00:00"
                                                                          : "2023-11-05 00:00";
        for (const QString &path : {saved, old}) {
            for (int op : {ACTIVATION_OP_EQUAL, ACTIVATION_OP_GREATER}) {
                SCOPED_TRACE(std::string(reader) + " " + path.toStdString() + " op " +
                             std::to_string(op));
                auto d = Dialog();
                ASSERT_TRUE(d->LoadFile(path));
                ASSERT_EQ(d->m_conditions.size(), 1);
                // Both files were written with "greater", so the line reads the same before the
                // operator is changed, and the date appears in the form of the current locale.
                EXPECT_EQ(Lines(*d), QStringList{"[Born] > " + shown});
                d->SelectIndex(0);
                d->OperatorRadio(op)->click();
                told.clear();
                d->accept();
                EXPECT_TRUE(told.isEmpty());
                EXPECT_FALSE(d->isVisible());
                doc->ActivateTextsByVariables(d->m_conditions);
                // Equality selects only t1 and "greater" only t2. The comparison is strict: t1
                // equals the limit and is not selected by "greater".
                EXPECT_EQ(Active(TOPIC_TEXTS, t1), op == ACTIVATION_OP_EQUAL);
                EXPECT_EQ(Active(TOPIC_TEXTS, t2), op == ACTIVATION_OP_GREATER);
            }
        }
    }
    // The file holds the one stored form.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text;
    ASSERT_TRUE(ConditionTextFromFileBytes(file.readAll(), text));
    // The file holds the date as year, month, day and time, independent of the locale it was
    // entered under. This is what lets another locale read it back as the same moment.
    EXPECT_EQ(text, QStringLiteral("%1|Born|0|3|2023-11-05 00:00:00~").arg(born));

    UseUiStrings({{57751, QStringLiteral("AND")}, {147711, QStringLiteral("No date in:\n%s\nsay %s")}});
    auto d = Dialog();
    // A loaded value that is no date is kept as it stands, whereas a typed one would become empty.
    // It is therefore still there for accept() to name.
    d->LoadConditionText(QStringLiteral("%1|Born|0|0|Herbst 2023~%2|Age|1|3|30~").arg(born).arg(age));
    told.clear();
    d->accept();
    SetUiStringProvider({});
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(told.size(), 1);
    // Only the first two lines are compared: the heading and the condition that cannot be read.
    // The valid Age condition does not appear between them.
    EXPECT_EQ(told[0].section(QLatin1Char('\n'), 0, 1), QStringLiteral("No date in:\n[Born] = Herbst 2023"));
}
