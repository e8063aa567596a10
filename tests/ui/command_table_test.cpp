/*
 * Exercises the path from definition texts to a working menu: parsers turn menu, strip and
 * accelerator texts into structures, the command table supplies one action per id with its handler
 * and update, and the menu manager adds images and key texts to those actions. Handlers decide
 * whether a command can run at all, and updates then refine how its action looks. State reaches an
 * action when UpdateAll runs or a watched menu is about to show, so the tests trigger one of these
 * before they look. Parsers are also given damaged input, which they must refuse.
 */
#include "support/test_strings.h"
#include "ui/command_table.h"
#include "ui/cool_menu_manager.h"
#include "ui/menu_resources.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

namespace
{

// Installs the strings before each test body asks for an action, because actions take their texts
// from them. The test framework builds a new fixture for every test, so no handler or update
// carries over from one test to the next.
class CommandTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The part before the line break is the menu text and the part after it the tip; 101 has
        // no break on purpose.
        UseUiStrings({{100, QStringLiteral("&Save\nSave the project")},
                      {101, QStringLiteral("Print")},
                      {200, QStringLiteral("Range item\nA tip")}});
    }
    CCommandTable table;
};

TEST_F(CommandTableTest, ActionsCarryMenuTextAndToolTipOfTheirString)
{
    QAction *save = table.Action(100);
    EXPECT_EQ(save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save the project"));
    // Asking again returns the same action, so pointers held by menus and tests stay in step with
    // the table.
    EXPECT_EQ(table.Action(100), save);
    // A string without a line break is its own tool tip.
    EXPECT_EQ(CommandToolTipText(101), QStringLiteral("Print"));
    EXPECT_EQ(table.Action(101)->toolTip(), QStringLiteral("Print"));
}

TEST_F(CommandTableTest, CommandWithoutHandlerIsDisabledWhateverItsUpdateSays)
{
    QAction *a = table.Action(100);
    table.SetUpdate(100, [](CCmdUI &ui) { ui.Enable(true); });
    table.UpdateAll();
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(table.Run(100));

    int runs = 0;
    // The update set earlier stays in force; with a handler present its Enable(true) now counts,
    // and the action made before the handler follows at the next UpdateAll.
    table.SetHandler(100, [&](int) { ++runs; });
    table.UpdateAll();
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(CommandTableTest, SingleIdBeatsItsRangeForHandlerAndUpdate)
{
    QList<QString> calls;
    table.SetHandlerRange(200, 210, [&](int id) { calls << QStringLiteral("range %1").arg(id); });
    table.SetHandler(205, [&](int id) { calls << QStringLiteral("single %1").arg(id); });
    table.SetUpdateRange(200, 210, [](CCmdUI &ui) { ui.SetCheck(true); });
    table.SetUpdate(205, [](CCmdUI &ui) { ui.Enable(false); });
    EXPECT_TRUE(table.Run(203));
    // Run asks the update first, so neither the single handler nor the range's is called for 205.
    // The list below therefore holds nothing but the entry for 203.
    EXPECT_FALSE(table.Run(205)); // its own update disables it
    EXPECT_FALSE(table.Run(211));
    EXPECT_EQ(calls, QList<QString>{QStringLiteral("range 203")});

    QAction *in = table.Action(203);
    QAction *single = table.Action(205);
    table.UpdateAll();
    EXPECT_TRUE(in->isEnabled());
    EXPECT_TRUE(in->isChecked());
    EXPECT_FALSE(single->isEnabled());
    // The range's update would have set the check mark; a single update replaces it and is not run
    // in addition to it.
    EXPECT_FALSE(single->isChecked());
}

// A range handler that names its ids leaves the others of its range without
// a handler: they show disabled and do not run. A command may take its texts
// from another string than its own.
TEST_F(CommandTableTest, RangeHandlersClaimOnlyTheIdsTheyName)
{
    QList<int> ran;
    // The last argument is the claim test: 204 is even and belongs to this handler, 205 is odd and
    // stays free.
    table.SetHandlerRange(200, 210, [&](int id) { ran << id; }, [](int id) { return id % 2 == 0; });
    QAction *claimed = table.Action(204);
    QAction *other = table.Action(205);
    table.UpdateAll();
    EXPECT_TRUE(table.HasHandler(204));
    EXPECT_FALSE(table.HasHandler(205));
    EXPECT_TRUE(claimed->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(table.Run(204));
    EXPECT_FALSE(table.Run(205));
    // A later range may take what the first one leaves.
    table.SetHandlerRange(200, 210, [&](int id) { ran << -id; });
    EXPECT_TRUE(table.Run(205));
    // The sign tells the handlers apart: 204 went to the first, and -205 shows that the second got
    // the id left over.
    EXPECT_EQ(ran, (QList<int>{204, -205}));

    // Command 101 now reads string 100. This is set before its action is first asked for, and the
    // status tip comes from that string too.
    table.SetTextString(101, 100);
    EXPECT_EQ(table.Action(101)->text(), QStringLiteral("&Save"));
    EXPECT_EQ(table.Action(101)->statusTip(), QStringLiteral("Save the project"));
}

TEST_F(CommandTableTest, MenuOpeningUpdatesItsItemsWithTextsFromTheUpdate)
{
    QMenu menu;
    table.SetHandler(100, [](int) {});
    QAction *a = table.Action(100);
    // Qt shows what follows the tab in a menu item as its key, so the update's new text must
    // replace just the part before it.
    a->setText(QStringLiteral("&Save\tCtrl+S"));
    menu.addAction(a);
    bool fromMenu = false;
    table.SetUpdate(100, [&](CCmdUI &ui) {
        fromMenu = ui.m_bFromMenu;
        ui.SetText(QStringLiteral("Save &as"));
    });
    table.WatchMenu(&menu);
    // Emitting the signal stands in for opening the menu, which needs no window on the screen.
    emit menu.aboutToShow();
    EXPECT_TRUE(fromMenu);
    // The key part stays after a new text.
    EXPECT_EQ(a->text(), QStringLiteral("Save &as\tCtrl+S"));
}

// -- definitions of the bundle --

TEST(MenuResourceTest, MenuTextParsesNestedPopupsAndRefusesDamage)
{
    MenuDefinition menu;
    QString error;
    ASSERT_TRUE(ParseMenuText(QStringLiteral("# c\nPOPUP \"@STR1\"\n ITEM 10\n SEPARATOR\n"
                                             " POPUP \"Sub\"\n  ITEM 11 \"Own\"\n END\nEND\n"
                                             "POPUP \"Two\"\nEND\n"),
                              &menu, &error))
        << qPrintable(error);
    ASSERT_EQ(menu.popups.size(), 2);
    const MenuEntry &first = menu.popups[0];
    // The parser keeps the reference as written; it does not look up the string.
    EXPECT_EQ(first.text, QStringLiteral("@STR1"));
    ASSERT_EQ(first.children.size(), 3);
    EXPECT_EQ(first.children[1].kind, MenuEntry::SEPARATOR);
    EXPECT_EQ(first.children[2].children[0].text, QStringLiteral("Own"));
    // Ids come in the order of the text, including those inside nested popups; the separator adds
    // none.
    EXPECT_EQ(MenuCommandIds(menu), (QList<int>{10, 11}));

    const char *damaged[] = {
        "POPUP \"A\"\n ITEM 10\n",         // no END
        "END\n",                           // END without POPUP
        "ITEM 10\n",                       // outside a popup
        "POPUP \"A\"\n ITEM ten\nEND\n",   // no id
        "POPUP \"A\"\n ITEM 0\nEND\n",     // id 0
        "POPUP \"A\"\n WIDGET 3\nEND\n",   // unknown keyword
        "POPUP \"A\"\n ITEM 3 \"x\nEND\n", // open quote
        "POPUP\nEND\n",                    // popup without a text
    };
    for (const char *text : damaged) {
        EXPECT_FALSE(ParseMenuText(QString::fromLatin1(text), &menu)) << text;
        // On the first round the menu still holds the two popups parsed above, so this shows that
        // a failed parse empties the result and leaves no old entries behind.
        EXPECT_TRUE(menu.popups.isEmpty()) << text;
    }
}

TEST(MenuResourceTest, StripsAndAcceleratorsParseAndRefuseDamage)
{
    StripDefinition strip;
    ASSERT_TRUE(ParseStripText(QStringLiteral("SIZE 16 15\n1\n0\n2\n"), &strip));
    EXPECT_EQ(strip.width, 16);
    // The 0 is kept in the list as a place without a command, which AddStrip later has to skip.
    EXPECT_EQ(strip.ids, (QList<int>{1, 0, 2}));
    // In turn: no SIZE line, width zero, an id that is no number, an empty text and a negative
    // height.
    for (const char *text : {"1\n2\n", "SIZE 0 15\n", "SIZE 16 15\nx\n", "", "SIZE 16 -1\n"})
        EXPECT_FALSE(ParseStripText(QString::fromLatin1(text), &strip)) << text;

    QList<AccelEntry> table;
    ASSERT_TRUE(ParseAccelText(QStringLiteral("Ctrl+Shift+S 5\nF12 6\nEsc 7\n"), &table));
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].flags, ACCEL_VIRTKEY | ACCEL_CONTROL | ACCEL_SHIFT);
    EXPECT_EQ(table[0].key, int(Qt::Key_S));
    EXPECT_EQ(table[1].key, int(Qt::Key_F12));
    // In turn: no command id, an id that is no number, an unknown key and id 0.
    for (const char *text : {"Ctrl+S\n", "Ctrl+S x\n", "Blorp 5\n", "Ctrl+S 0\n"})
        EXPECT_FALSE(ParseAccelText(QString::fromLatin1(text), &table)) << text;
}

TEST(MenuResourceTest, AccelTextListsKeysNewestFirstAndRebuildsAnOldPart)
{
    QList<AccelEntry> table;
    // Later lines count as newer: F12 follows Ctrl+S here and so is listed before it.
    ASSERT_TRUE(ParseAccelText(QStringLiteral("Ctrl+S 1\nF12 1\nAlt+Ctrl+Shift+X 2\n"), &table));
    QString text = QStringLiteral("Save");
    EXPECT_TRUE(AppendAccelText(text, 1, table));
    EXPECT_EQ(text, QStringLiteral("Save\tF12, Ctrl+S"));
    // Applied again it stays the same.
    EXPECT_TRUE(AppendAccelText(text, 1, table));
    EXPECT_EQ(text, QStringLiteral("Save\tF12, Ctrl+S"));
    QString old = QStringLiteral("Cut\tOld+Key");
    EXPECT_TRUE(AppendAccelText(old, 2, table));
    EXPECT_EQ(old, QStringLiteral("Cut\tAlt+Ctrl+Shift+X"));
    QString none = QStringLiteral("Paste\tStale");
    // Command 3 has no key: the result is false, yet the stale part after the tab is still removed
    // along with the tab.
    EXPECT_FALSE(AppendAccelText(none, 3, table));
    EXPECT_EQ(none, QStringLiteral("Paste"));
}

// -- images and mnemonics of the menus --

QImage Strip(int count, const QList<QColor> &colors, int w = 16, int h = 15)
{
    // Pictures lie side by side on a cyan ground, each with a 4 by 4 square starting at (2, 2).
    // Pixel (3, 3) of a picture thus shows its colour and (10, 10) its ground.
    QImage image(w * count, h, QImage::Format_RGB32);
    image.fill(Qt::cyan);
    QPainter p(&image);
    for (int i = 0; i < count; ++i)
        p.fillRect(i * w + 2, 2, 4, 4, colors.value(i));
    return image;
}

TEST(CoolMenuManagerTest, FirstImageWinsAndLaterStripsImageTheirNewCommands)
{
    CCoolMenuManager manager;
    // The 0 uses up no picture: two pictures serve three ids, and 11 takes the second, green one.
    StripDefinition first{16, 15, {10, 0, 11}};
    // Command 10 already has its image, so the blue one is passed over, but it still counts as a
    // place: 12 gets yellow and 13 black.
    StripDefinition second{16, 15, {10, 12, 13}};
    ASSERT_TRUE(manager.AddStrip(first, Strip(2, {Qt::red, Qt::green})));
    ASSERT_TRUE(manager.AddStrip(second, Strip(3, {Qt::blue, Qt::yellow, Qt::black})));
    auto colorOf = [&](int command) {
        return manager.Image(manager.ImageIndexOf(command)).toImage().pixelColor(3, 3);
    };
    EXPECT_EQ(colorOf(10), QColor(Qt::red));
    EXPECT_EQ(colorOf(11), QColor(Qt::green));
    EXPECT_EQ(colorOf(12), QColor(Qt::yellow));
    EXPECT_EQ(colorOf(13), QColor(Qt::black));
    // The mask colour is transparent.
    EXPECT_EQ(manager.Image(0).toImage().pixelColor(10, 10).alpha(), 0);

    // A strip whose pictures differ in size from the 16 by 15 already loaded is refused whole, and
    // its command stays without an image.
    StripDefinition other{24, 24, {14}};
    EXPECT_FALSE(manager.AddStrip(other, Strip(1, {Qt::red}, 24, 24)));
    EXPECT_EQ(manager.ImageIndexOf(14), -1);
}

TEST(CoolMenuManagerTest, MnemonicsRunOneMatchAndSelectTheNextOfSeveral)
{
    // The empty text matches no letter but keeps its place, which is why "&format" is at position
    // 4.
    const QStringList texts = {QStringLiteral("&File"), QStringLiteral("&Find"),
                               QStringLiteral("&Edit"), QString(), QStringLiteral("&format")};
    // Case is ignored, and -1 stands for nothing highlighted or nothing found. A lone match runs
    // even when it is already highlighted; with several, the search starts after the highlighted
    // item, so f goes from 0 to 1, then 4, then back to 0.
    struct Case {
        QChar typed;
        int highlighted;
        MenuCharResult::Action action;
        int position;
    } cases[] = {
        {QLatin1Char('e'), -1, MenuCharResult::EXECUTE, 2},
        {QLatin1Char('E'), 2, MenuCharResult::EXECUTE, 2},
        {QLatin1Char('f'), -1, MenuCharResult::SELECT, 0},
        {QLatin1Char('f'), 0, MenuCharResult::SELECT, 1},
        {QLatin1Char('F'), 1, MenuCharResult::SELECT, 4},
        {QLatin1Char('f'), 4, MenuCharResult::SELECT, 0}, // wraps to the first
        {QLatin1Char('x'), 0, MenuCharResult::NONE, -1},
    };
    for (const Case &c : cases) {
        const MenuCharResult r = FindMenuChar(texts, c.typed, c.highlighted);
        EXPECT_EQ(r.action, c.action) << c.typed.toLatin1() << c.highlighted;
        EXPECT_EQ(r.position, c.position) << c.typed.toLatin1() << c.highlighted;
    }
}

TEST(CoolMenuManagerTest, ConvertedMenuShowsImagesAndKeys)
{
    UseUiStrings({{1, QStringLiteral("&Save\nSave it")}});
    CCommandTable table;
    CCoolMenuManager manager;
    ASSERT_TRUE(manager.AddStrip(StripDefinition{16, 15, {1}}, Strip(1, {Qt::red})));
    QList<AccelEntry> keys;
    ASSERT_TRUE(ParseAccelText(QStringLiteral("Ctrl+S 1\nF12 1\n"), &keys));
    // Images and keys are loaded before ConvertMenu, which puts them on the items the menu holds
    // at that time.
    manager.LoadAccelerators(keys);
    QMenu menu;
    // The menu does not own this action. The checks below read it through the table, so they show
    // that the shared action itself was changed.
    menu.addAction(table.Action(1));
    manager.ConvertMenu(&menu);
    EXPECT_EQ(table.Action(1)->text(), QStringLiteral("&Save\tF12, Ctrl+S"));
    EXPECT_FALSE(table.Action(1)->icon().isNull());
}

} // namespace
