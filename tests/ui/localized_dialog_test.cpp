/*
 * Checks how dialogs swap "@STR" placeholders for texts from a string database, and how
 * accelerator tables turn keys into commands before the focused control sees them. The localising
 * test builds a small SQLite file, installs it as the provider of UI strings, fills a dialog with
 * placeholders and reads the widgets back after show(), which is when the texts are replaced. The
 * accelerator tests send keys to a line edit in a small dialog and watch the command signal, the
 * edit's text and whether the dialog stays open. Key tables are also parsed from literal text and
 * loaded from the shipped ones.
 */
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "ui/control_id.h"
#include "ui/localized_dialog.h"

#include "support/shipped_key_tables.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace
{

// Builds the string table with only the GER and ENG columns filled; the test reads them as
// languages 0 and 1. No row has the ID 0 or -5, which the placeholder cases rely on.
QString MakeStringDb(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("TALver2007.str"));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(
        db,
        "CREATE TABLE tabStrings (ID INTEGER PRIMARY KEY, GER TEXT, ENG TEXT, ESP TEXT, FRA TEXT,"
        " JPN TEXT, ITA TEXT, CHINS TEXT, CHINT TEXT, RUS TEXT, TUR TEXT, POR TEXT);"
        "INSERT INTO tabStrings (ID, GER, ENG) VALUES (57600, 'Info', 'About');"
        "INSERT INTO tabStrings (ID, GER, ENG) VALUES (12, 'Alt', 'Old');"
        "INSERT INTO tabStrings (ID, GER, ENG) VALUES (7, 'Sieben', 'Seven');"
        "INSERT INTO tabStrings (ID, GER, ENG) VALUES (8, 'Acht', 'Eight');",
        nullptr, nullptr, nullptr);
    // The connection is closed before the path is returned, so the caller opens a finished file.
    sqlite3_close(db);
    return path;
}

// The dialog must already have a layout, because the label is added through dialog->layout()
// without a check.
QLabel *AddLabel(QWidget *dialog, int id, const char *text)
{
    auto *label = new QLabel(QString::fromLatin1(text), dialog);
    dialog->layout()->addWidget(label);
    SetControlId(label, id);
    return label;
}

TEST(LocalizedDialogTest, ShowsTheTextsOfTheChosenLanguage)
{
    QTemporaryDir dir;
    const QString path = MakeStringDb(dir);
    struct Case {
        int language;
        const char *caption;
        const char *old;
        const char *seven;
    };
    for (const Case c : {Case{0, "Info", "Alt", "Sieben"}, Case{1, "About", "Old", "Seven"}}) {
        CStringDatabase db;
        ASSERT_TRUE(db.Open(path, c.language));
        // The database lives for one pass of the loop, so each pass installs its own before the
        // dialog is shown.
        db.InstallAsUiStringProvider();

        CLocalizedDialog dialog(117);
        auto *layout = new QVBoxLayout(&dialog);
        dialog.setWindowTitle(QStringLiteral("@str57600"));
        // The number ends at the blank and the whole text is replaced: "@STR12 (old)" becomes
        // "Alt" or "Old", without the "(old)". The title above shows that a lower-case "@str"
        // works as well.
        QLabel *old = AddLabel(&dialog, 1, "@STR12 (old)");
        // Number 0 and a placeholder without digits, as in the edit below, are left as they stand,
        // while "@STR-5" turns into an empty text.
        auto *button = new QPushButton(QStringLiteral("@STR0"), &dialog);
        layout->addWidget(button);
        SetControlId(button, 2);
        auto *edit = new QLineEdit(QStringLiteral("@STRabc"), &dialog);
        layout->addWidget(edit);
        SetControlId(edit, 3);
        QLabel *missing = AddLabel(&dialog, 4, "@STR-5");
        QLabel *first = AddLabel(&dialog, 5, "@STR8");
        // This label shares id 5 with the one before it. Both must be translated, and FindControl
        // must return the one added first.
        QLabel *second = AddLabel(&dialog, 5, "@STR7");
        auto *check = new QCheckBox(QStringLiteral("@STR7"), &dialog);
        layout->addWidget(check);
        // 39999 is still inside the id range for controls other than labels. The labels with 0,
        // 40000 and 65535 are outside it and are translated all the same.
        SetControlId(check, 39999);
        QLabel *noId = AddLabel(&dialog, 0, "@STR7");
        QLabel *tooHigh = AddLabel(&dialog, 40000, "@STR7");
        QLabel *unnamed = AddLabel(&dialog, 65535, "@STR7");
        QLabel *plain = AddLabel(&dialog, 6, "Plain text");
        // Outside the id range an edit holds the user's text and keeps it.
        auto *userEdit = new QLineEdit(QStringLiteral("@STR7"), &dialog);
        layout->addWidget(userEdit);
        button->setToolTip(QStringLiteral("@STR8"));
        // No setBuddy call is made here; the link must come from the dialog, which takes the edit
        // added next as the buddy.
        auto *mnemonic = AddLabel(&dialog, 0, "&Name:");
        auto *buddy = new QLineEdit(&dialog);
        layout->addWidget(buddy);

        // Until here the widgets hold their raw placeholders; the first show replaces them.
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(old->text(), QString::fromUtf8(c.old));
        EXPECT_EQ(button->text(), QStringLiteral("@STR0"));
        EXPECT_EQ(edit->text(), QStringLiteral("@STRabc"));
        EXPECT_EQ(missing->text(), QString());
        EXPECT_EQ(check->text(), QString::fromUtf8(c.seven));
        // Every label shows its text, whatever its id or a shared one.
        EXPECT_EQ(first->text(), c.language == 0 ? QStringLiteral("Acht") : QStringLiteral("Eight"));
        for (QLabel *shown : {second, noId, tooHigh, unnamed})
            EXPECT_EQ(shown->text(), QString::fromUtf8(c.seven));
        EXPECT_EQ(button->toolTip(),
                  c.language == 0 ? QStringLiteral("Acht") : QStringLiteral("Eight"));
        EXPECT_EQ(plain->text(), QStringLiteral("Plain text"));
        EXPECT_EQ(userEdit->text(), QStringLiteral("@STR7"));
        // A label with a mnemonic leads to the control after it.
        EXPECT_EQ(mnemonic->buddy(), buddy);

        // Localising happens once: texts set afterwards stay as set.
        old->setText(QStringLiteral("@STR7"));
        dialog.hide();
        dialog.show();
        EXPECT_EQ(old->text(), QStringLiteral("@STR7"));
        EXPECT_EQ(FindControl(&dialog, 5), first);
        EXPECT_EQ(FindControl(&dialog, 77), nullptr);
    }
    // The provider is cleared because the databases installed in the loop no longer exist and
    // later tests share the process.
    SetUiStringProvider({});
}

// Has a focusable edit and a default button wired to accept(). In a plain QDialog, Return in the
// edit would press that button and close the dialog, so the tests can tell whether Enter is held
// back.
class AccelDialog : public CLocalizedAccelDialog
{
public:
    AccelDialog() : CLocalizedAccelDialog(195)
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        SetAccelerators(
            {{QKeySequence(Qt::CTRL | Qt::Key_F), 32801}, {QKeySequence(Qt::Key_F3), 32802}});
    }
    QLineEdit *edit;
    QPushButton *ok;
};

TEST(LocalizedAccelDialogTest, AcceleratorsWinOverTheFocusedEditAndEnterPressesNothing)
{
    AccelDialog dialog;
    QSignalSpy commands(&dialog, &CLocalizedAccelDialog::commandTriggered);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    dialog.edit->setFocus();

    QTest::keyClick(dialog.edit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(dialog.edit, Qt::Key_F3);
    // A plain letter has no accelerator and must still reach the edit. The final text "a" also
    // shows that Ctrl+F and F3 left nothing there.
    QTest::keyClick(dialog.edit, Qt::Key_A);
    // Stops the test here on a wrong count, since the at() calls below need both entries.
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 32801);
    EXPECT_EQ(commands.at(1).at(0).toInt(), 32802);
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("a"));

    QTest::keyClick(dialog.edit, Qt::Key_Return);
    QTest::keyClick(dialog.edit, Qt::Key_Enter);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // A hidden dialog no longer takes the keys.
    dialog.hide();
    // The key goes to a separate window while the dialog still exists but is hidden, so a count
    // that stays at 2 shows the dialog let it pass.
    QLineEdit outside;
    outside.show();
    QTest::keyClick(&outside, Qt::Key_F3);
    EXPECT_EQ(commands.count(), 2);
}

// One bad line refuses the whole table: "Return 32964" followed by "Ctrl+Q abc" gives no entries
// at all, not just the first. Blank lines, "#" lines, CRLF ends and a missing last line end are
// accepted, whereas an unknown key name, a missing number or command 0 is not.
TEST(LocalizedAccelDialogTest, ParsesKeyTablesWithBlanksOrTabsAndRefusesDamage)
{
    struct Case {
        const char *text;
        QList<CAccelerator> table; // empty: refused
    };
    const QList<CAccelerator> pair = {{QKeySequence(Qt::Key_Return), 32964},
                                      {QKeySequence(Qt::CTRL | Qt::Key_C), 32966}};
    const Case cases[] = {
        {"Return 32964\nCtrl+C 32966\n", pair},
        {"Return\t32964\r\nCtrl+C\t32966", pair},
        {"  Return \t  32964  \n\n# comment 1 2 3\nCtrl+C    32966\n", pair},
        {"Ctrl+Shift+Return 5\n", {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), 5}}},
        {"Return 32964\nno key here 7\n", {}},
        {"Return 32964\nCtrl+Q abc\n", {}},
        {"Ctrl+Bogus 9\n", {}},
        {"Return 0\n", {}},
        {"Return\n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QList<CAccelerator> table = ParseAcceleratorTable(QString::fromLatin1(c.text));
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(table.size(), c.table.size()) << c.text;
        for (int i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].keys, c.table[i].keys) << c.text;
            EXPECT_EQ(table[i].command, c.table[i].command) << c.text;
        }
    }
}

TEST(LocalizedAccelDialogTest, ShippedTablesBindTheEditingKeys)
{
    for (const char *language : {"eng", "ger"}) {
        for (int id : {1001, 182}) {
            const QList<CAccelerator> table = ShippedKeyTable(id, language);
            QMap<QString, int> commands;
            // Collecting into a map by portable key name makes the order of the table irrelevant,
            // while the comparison still fails on an extra or a missing key.
            for (const CAccelerator &a : table)
                commands.insert(a.keys.toString(QKeySequence::PortableText), a.command);
            EXPECT_EQ(commands, (QMap<QString, int>{{QStringLiteral("Return"), 32964},
                                                    {QStringLiteral("Tab"), 33052},
                                                    {QStringLiteral("Esc"), 32965},
                                                    {QStringLiteral("Ctrl+C"), 32966}}))
                << language << id;
        }
    }
}

TEST(LocalizedAccelDialogTest, ShippedKeysReachTheDialogAndOtherKeysTheControls)
{
    AccelDialog dialog;
    // Loads the shipped table after the constructor has set its own two keys, so the commands
    // expected below come from the shipped data.
    dialog.SetAccelerators(ShippedKeyTable(CLocalizedAccelDialog::ACCELERATOR_TABLE));
    QSignalSpy commands(&dialog, &CLocalizedAccelDialog::commandTriggered);
    dialog.show();
    dialog.edit->setFocus();
    QTest::keyClicks(dialog.edit, QStringLiteral("ab"));
    QTest::keyClick(dialog.edit, Qt::Key_Return);
    // The keypad's Enter must give the same command as Return, although the shipped tables name
    // only Return. That is why 32964 comes twice in the expected list.
    QTest::keyClick(dialog.edit, Qt::Key_Enter, Qt::KeypadModifier);
    // Tab, Escape and Ctrl+C mean something to Qt itself: moving the focus, closing the dialog and
    // copying. Here each must arrive as a command, in the order pressed, with the dialog still
    // open and the edit still holding "ab".
    QTest::keyClick(dialog.edit, Qt::Key_Tab);
    QTest::keyClick(dialog.edit, Qt::Key_Escape);
    QTest::keyClick(dialog.edit, Qt::Key_C, Qt::ControlModifier);
    QList<int> got;
    for (const auto &call : commands)
        got << call.at(0).toInt();
    EXPECT_EQ(got, (QList<int>{32964, 32964, 33052, 32965, 32966}));
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("ab"));
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
