/*
 * Checks the program's commands in two ways: as resource sources read from disk, and in a running
 * frame. The first tests parse the menus, strips, key tables and bitmap list and compare them with
 * the strings tables, without making a frame. The later ones register the built English bundle,
 * load the English texts and drive a frame by commands or keys, then read back its view state,
 * flags, messages and profile values. Both groups get their texts from ReadStringTables, which
 * maps a number to its German and English text.
 */
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/object_color.h"
#include "data/project_doc_support.h"
#include "mainframe/selection_coding.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/print_engine.h"
#include "platform/ui_strings.h"

#include "shell/app_globals.h"
#include "support/test_strings.h"
#include "ui/flat_tool_bar.h"
#include "ui/format_bar.h"
#include "ui/main_cool_bar.h"
#include "ui/menu_bar.h"
#include "ui/menu_resources.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QSplitter>
#include <QTest>

namespace
{

// The sources of the bundles and strings (the fixtures folder need not exist).
const QString RESOURCES = QDir::cleanPath(QStringLiteral(TALVER_FIXTURES_DIR "/../../resources"));

// The frame's commands that the menus, bars and keys must offer.
QList<int> CommandList()
{
    QList<int> ids = {32891, 32783, 32892, 32977, 32923, 549,   33053, 33262, 33165, 33229, 57643,
                      33254, 57635, 57634, 57637, 32906, 33253, 32799, 32800, 32802, 33249, 33250,
                      33251, 32773, 33123, 32904, 32905, 5798,  33203, 32907, 33137, 33126, 33138,
                      33219, 33226, 33237, 5796,  5797,  33265, 33247, 32996, 20161, 20162, 245,
                      33286, 20101, 20107, 20108, 20109, 20160, 32912, 33211, 32991, 32911, 32784,
                      32989, 33218, 33220, 33223, 33222, 33224, 33067, 33098, 33065, 33072, 33084,
                      33090, 33096, 1180,  33129, 33163, 33215, 33225, 5795,  33166, 33201, 33234,
                      33245, 33151, 33136, 33001, 33144, 33125, 33049, 33050, 33051, 57664,
                      32964, 33052, 32965, 32966, 32910, 32999};
    // These ranges include both ends, so 600 adds the six ids 600 to 605. The last arm of the
    // chain catches whatever has no arm of its own: a new start added here without one would run
    // on to 39010.
    for (int first : {600, 655, 20102, 32769, 33028, 33100, 33146, 39000}) {
        const int last = first == 600     ? 605
                         : first == 655   ? 659
                         : first == 20102 ? 20106
                         : first == 32769 ? 32772
                         : first == 33028 ? 33032
                         : first == 33100 ? 33104
                         : first == 33146 ? 33149
                                          : 39010;
        for (int id = first; id <= last; ++id)
            ids << id;
    }
    return ids;
}

// A file that cannot be opened gives an empty string, just like an empty file. Nothing is reported
// here, so callers have to notice it through their own parse, size or match checks.
QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// id -> (GER, ENG) over every strings table of the build.
QHash<int, QPair<QString, QString>> ReadStringTables()
{
    // The first line of a table is a heading and is skipped. A line with fewer than three cells is
    // passed over, which also drops the empty piece after a final line break. The two characters
    // backslash and n in a cell become a real line break. If two tables hold the same id, the one
    // read later wins.
    QHash<int, QPair<QString, QString>> texts;
    const QDir dir(RESOURCES + QStringLiteral("/strings"));
    for (const QString &name : dir.entryList({QStringLiteral("*.tsv")})) {
        const QStringList lines = ReadText(dir.filePath(name)).split(QLatin1Char('\n'));
        for (const QString &line : lines.mid(1)) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            if (cells.size() >= 3)
                texts.insert(
                    cells[0].toInt(),
                    {QString(cells[1]).replace(QStringLiteral("\\n"), QStringLiteral("\n")),
                     QString(cells[2]).replace(QStringLiteral("\\n"), QStringLiteral("\n"))});
        }
    }
    return texts;
}

TEST(FrameCommandListTest, EveryCommandHasBothTextsAndAPlaceInBothBundles)
{
    const auto texts = ReadStringTables();
    for (const char *lang : {"eng", "ger"}) {
        const QString base = RESOURCES + QStringLiteral("/lang/") + QLatin1String(lang);
        // Gathers the ids that have a place in this language. The menu, strips and key tables fill
        // it before the command list is compared with it, so one of these places is enough for a
        // command. The context menus are added only after that comparison: a command found in a
        // context menu alone fails as having no place, yet the ids there still go through the
        // final check for texts.
        QSet<int> placed;
        MenuDefinition menu;
        QString error;
        ASSERT_TRUE(
            ParseMenuText(ReadText(base + QStringLiteral("/menus/1000.txt")), &menu, &error))
            << lang << qPrintable(error);
        ASSERT_EQ(menu.popups.size(), 9) << lang;
        for (int id : MenuCommandIds(menu))
            placed.insert(id);
        // Popup titles name strings too.
        std::function<void(const QList<MenuEntry> &)> titles = [&](const QList<MenuEntry> &list) {
            // The function calls itself for the children, so it has to be a named std::function. A
            // failed ASSERT inside it leaves only the current call, and the test itself goes on.
            for (const MenuEntry &e : list) {
                int number = 0;
                // An entry without a text of its own is not looked up here. One with a text must
                // refer to the strings: "@STR600" loses its first four characters and leaves the
                // number 600.
                if (!e.text.isEmpty()) {
                    ASSERT_TRUE(e.text.startsWith(QStringLiteral("@STR"))) << qPrintable(e.text);
                    number = e.text.mid(4).toInt();
                    EXPECT_FALSE(texts.value(number).second.isEmpty()) << number;
                    EXPECT_FALSE(texts.value(number).first.isEmpty()) << number;
                }
                titles(e.children);
            }
        };
        titles(menu.popups);
        // Each top-level title has a mnemonic of its own in this language.
        QSet<QChar> mnemonics;
        for (const MenuEntry &e : menu.popups) {
            const auto pair = texts.value(e.text.mid(4).toInt());
            const QString title =
                QLatin1String(lang) == QLatin1String("eng") ? pair.second : pair.first;
            const int amp = title.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << qPrintable(title);
            // The letter follows the ampersand, so "&Project" has it at 0 and gives "p". Lower
            // case makes "P" and "p" count as the same letter.
            const QChar m = title.at(amp + 1).toLower();
            EXPECT_FALSE(mnemonics.contains(m)) << lang << " " << qPrintable(title);
            mnemonics.insert(m);
        }
        for (int strip : {128, 135, 144, 145, 146, 148, 149, 1000}) {
            StripDefinition definition;
            ASSERT_TRUE(ParseStripText(ReadText(base + QStringLiteral("/strips/%1.txt").arg(strip)),
                                       &definition))
                << lang << strip;
            for (int id : definition.ids)
                placed.insert(id);
        }
        for (int table : {128, 1001}) {
            QList<AccelEntry> keys;
            ASSERT_TRUE(
                ParseAccelText(ReadText(base + QStringLiteral("/accel/%1.txt").arg(table)), &keys))
                << lang << table;
            // Starts empty for each table, so the same key may stand in both tables but not twice
            // in one, where it would name two commands.
            QSet<QString> seen;
            for (const AccelEntry &k : keys) {
                placed.insert(k.command);
                EXPECT_FALSE(seen.contains(AccelKeyText(k))) << qPrintable(AccelKeyText(k));
                seen.insert(AccelKeyText(k));
            }
        }
        for (int id : CommandList()) {
            EXPECT_TRUE(placed.contains(id)) << lang << " " << id << " has no place";
            EXPECT_FALSE(texts.value(id).first.isEmpty()) << id << " has no German text";
            EXPECT_FALSE(texts.value(id).second.isEmpty()) << id << " has no English text";
        }
        // The context menus parse and hold only commands with texts.
        for (int id : {135, 143, 146, 147, 148, 149, 150, 151, 152, 154, 155, 180, 181, 236, 242,
                       1002, 1003, 1004}) {
            MenuDefinition context;
            ASSERT_TRUE(
                ParseMenuText(ReadText(base + QStringLiteral("/menus/%1.txt").arg(id)), &context))
                << lang << id;
            // A context menu file wraps its items in a single popup; the test of the positions
            // below relies on this when it takes the children of the first one.
            ASSERT_EQ(context.popups.size(), 1) << lang << id;
            for (int command : MenuCommandIds(context))
                placed.insert(command);
        }
        // And nothing placed lacks its texts.
        for (int id : std::as_const(placed))
            if (id != 0)
                EXPECT_FALSE(texts.value(id).second.isEmpty()) << id << " is placed without text";
    }
}

// Alt and a letter, or a letter in an open menu, chooses one item: in every
// menu and submenu of both bundles no two items underline the same letter.
TEST(FrameCommandListTest, NoTwoItemsOfAMenuShareTheirLetter)
{
    const auto texts = ReadStringTables();
    for (const char *lang : {"eng", "ger"}) {
        const bool english = QLatin1String(lang) == QLatin1String("eng");
        const auto text = [&](int id) {
            const auto pair = texts.value(id);
            // Only the part before the first line break counts as the label, so a string
            // "Open\nMore" is checked as "Open". An ampersand after the break must not be taken
            // for a letter of the menu.
            return (english ? pair.second : pair.first).section(QLatin1Char('\n'), 0, 0);
        };
        // The text a menu shows for an entry: its own, else its command's.
        const auto shown = [&](const MenuEntry &e) {
            if (e.text.isEmpty())
                return text(e.id);
            return e.text.startsWith(QStringLiteral("@STR")) ? text(e.text.mid(4).toInt()) : e.text;
        };
        const QDir menus(RESOURCES + QStringLiteral("/lang/") + QLatin1String(lang) +
                         QStringLiteral("/menus"));
        const QStringList files = menus.entryList({QStringLiteral("*.txt")});
        // A wrong or empty folder would give no files, and the loop would then pass without having
        // checked anything. The lower bound rules that out.
        ASSERT_GE(files.size(), 20) << lang;
        for (const QString &file : files) {
            MenuDefinition menu;
            ASSERT_TRUE(ParseMenuText(ReadText(menus.filePath(file)), &menu)) << lang << " "
                                                                              << qPrintable(file);
            std::function<void(const QList<MenuEntry> &, const QString &)> check =
                [&](const QList<MenuEntry> &entries, const QString &where) {
                    // Made anew for each list of entries, so a letter clashes only within one
                    // menu. A submenu may use its parent's letters again.
                    QHash<QKeySequence, QString> taken;
                    for (const MenuEntry &e : entries) {
                        if (e.kind == MenuEntry::SEPARATOR)
                            continue;
                        const QString label = shown(e);
                        // Qt turns "&Open" into Alt+O and gives an empty sequence for a label
                        // without a letter. Such labels are skipped, or the second of them would
                        // count as a clash.
                        const QKeySequence key = QKeySequence::mnemonic(label);
                        if (!key.isEmpty()) {
                            EXPECT_FALSE(taken.contains(key))
                                << lang << " " << qPrintable(where) << ": "
                                << qPrintable(taken.value(key)) << " | " << qPrintable(label);
                            taken.insert(key, label);
                        }
                        // The path grows with the depth, so that a failure names the file and the
                        // submenus leading to the clash.
                        if (e.kind == MenuEntry::POPUP)
                            check(e.children, where + QStringLiteral(" > ") + label);
                    }
                };
            check(menu.popups, file);
        }
    }
}

// The context menu builder removes entries by position; those positions must
// hold what the removal means (a separator or the colour command).
// Each highlight command, its code's name and its button's tint name the
// colour the command's bit paints, in both languages.
TEST(FrameCommandListTest, HighlightCommandsAreNamedAndTintedAfterTheirPaint)
{
    // A colour is known by which of its three channels are strong, not by exact values, so that a
    // paint and a tint of different shades can still match.
    struct Colour {
        bool r, g, b;
        const char *ger;
        const char *eng;
    };
    const Colour colours[] = {{false, true, false, "grün", "green"},
                              {true, false, false, "rot", "red"},
                              {false, false, true, "blau", "blue"},
                              {true, false, true, "magenta", "magenta"}};
    // A channel is on above 0x80, and 0x80 itself is off. Green 0 / 255 / 0 gives false, true,
    // false and finds the first row; a mix outside the table, such as yellow, gives null. The
    // result points into the table, so two colours are the same kind exactly when their pointers
    // are equal.
    auto colourOf = [&](int r, int g, int b) -> const Colour * {
        for (const Colour &c : colours)
            if (c.r == (r > 0x80) && c.g == (g > 0x80) && c.b == (b > 0x80))
                return &c;
        return nullptr;
    };
    const auto texts = ReadStringTables();
    const QString bitmaps = ReadText(RESOURCES + QStringLiteral("/icons/bitmaps.txt"));
    for (int id = ID_HIGHLIGHT_FIRST; id <= ID_HIGHLIGHT_LAST; ++id) {
        const ColorRef paint = MarkerBackColor(HighlightStateBit(id));
        // Red sits in the low byte of a ColorRef, so 0x0000FF is red here. The tint further down
        // is written with red first and has to be taken apart the other way round.
        const Colour *painted = colourOf(paint & 0xFF, (paint >> 8) & 0xFF, (paint >> 16) & 0xFF);
        ASSERT_NE(painted, nullptr) << id;
        // Both the command's own string and the string of its code's name have to contain the
        // colour word.
        for (int string : {id, HighlightNameString(id)}) {
            QString ger = texts.value(string).first.section(QLatin1Char('\n'), 0, 0);
            QString eng = texts.value(string).second.section(QLatin1Char('\n'), 0, 0);
            // An ampersand may stand inside the colour word and would break the search, as in
            // "gr&ün". The removal changes the string in place, so the failure message shows it
            // without the ampersand.
            EXPECT_TRUE(ger.remove(QLatin1Char('&')).contains(QString::fromUtf8(painted->ger),
                                                              Qt::CaseInsensitive))
                << id << ' ' << string << ' ' << qPrintable(ger);
            EXPECT_TRUE(eng.remove(QLatin1Char('&')).contains(QLatin1String(painted->eng),
                                                              Qt::CaseInsensitive))
                << id << ' ' << string << ' ' << qPrintable(eng);
        }
        // The space after the id keeps it from matching the start of a longer number. The tint is
        // captured as exactly six hex digits.
        const QRegularExpression tintLine(
            QStringLiteral("COMMAND %1 \\S+ tint=#([0-9a-fA-F]{6})").arg(id));
        const QRegularExpressionMatch m = tintLine.match(bitmaps);
        ASSERT_TRUE(m.hasMatch()) << id;
        const uint tint = m.captured(1).toUInt(nullptr, 16);
        // In FF0000 the red is the high byte, so it is shifted down by 16. Comparing the pointers
        // asks for the same row as the paint, not for the same shade.
        EXPECT_EQ(colourOf((tint >> 16) & 0xFF, (tint >> 8) & 0xFF, tint & 0xFF), painted) << id;
    }
}

TEST(FrameCommandListTest, ContextMenuPositionsHoldWhatIsRemovedThere)
{
    const QString base = RESOURCES + QStringLiteral("/lang/eng/menus/");
    struct Case {
        int menu;
        int position;
        int id; // 0 a separator
    } cases[] = {
        {135, 8, 0},  {135, 15, 0}, {135, 18, 0}, {151, 4, 20070},  {151, 17, 0},
        {151, 20, 0}, {152, 4, 0},  {154, 2, 0},  {1004, 2, 20070}, {181, 3, 0},
    };
    for (const Case &c : cases) {
        MenuDefinition menu;
        ASSERT_TRUE(ParseMenuText(ReadText(base + QStringLiteral("%1.txt").arg(c.menu)), &menu));
        // With no popup, value(0) gives an empty entry, and the size check below fails instead of
        // an index running out of range. The reference to its member keeps that temporary entry
        // alive for the rest of the loop body.
        const QList<MenuEntry> &items = menu.popups.value(0).children;
        ASSERT_GT(items.size(), c.position) << c.menu;
        const MenuEntry &e = items[c.position];
        // Positions count from 0 and separators count too: {151, 4, 20070} asks for that command
        // as the fifth entry of menu 151. An item added above one of these positions shifts it,
        // and the table and the removal in the builder must then change together.
        if (c.id == 0)
            EXPECT_EQ(e.kind, MenuEntry::SEPARATOR) << c.menu << " " << c.position;
        else
            EXPECT_EQ(e.id, c.id) << c.menu << " " << c.position;
    }
}

// Adds the built bundle and the English strings to the plain frame fixture. The tests make the
// frame themselves, so they can set profile values or open a project before it exists.
class FrameCommandsTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The bundle has to be registered before a test makes its frame, whose menus come from it.
        ASSERT_TRUE(QResource::registerResource(BUNDLE, QStringLiteral("/lang")));
        QHash<int, QString> strings;
        const auto tables = ReadStringTables();
        for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
            strings.insert(it.key(), it.value().second);
        UseUiStrings(strings);
    }
    void TearDown() override
    {
        // The base teardown runs while the bundle is still registered. The two flags are global
        // and are changed by the tests of the optional bars, so they are put back for the tests
        // that follow.
        FrameTest::TearDown();
        g_uiFlags[1] = g_uiFlags[2] = false;
        // Other suites expect no bundle.
        QResource::unregisterResource(BUNDLE, QStringLiteral("/lang"));
    }
    // Registering and unregistering must name the same file and the same root, or Qt does not find
    // the bundle to remove.
    const QString BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");
    QAction *ActionOf(CTestFrame &f, int id) { return f.Commands()->FindAction(id); }
};

TEST_F(FrameCommandsTest, MenuBarHoldsTheMainMenuWithKeysAndImages)
{
    CTestFrame &f = MakeFrame();
    CMenuBar *bar = f.CoolBar()->MenuBar();
    ASSERT_EQ(bar->ButtonCount(), 9);
    EXPECT_EQ(bar->ButtonText(0), QStringLiteral("&Project"));
    QMenu *project = bar->Popup(0);
    // Sends the signal a popup gives before it opens, without showing a menu that would have to be
    // closed again.
    emit project->aboutToShow();
    QAction *open = ActionOf(f, 32783);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("&Open project...\tCtrl+O"));
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_TRUE(f.ReportedResources().isEmpty());
    // A command nobody handles yet shows disabled; the view commands work.
    QAction *merge = ActionOf(f, 32977);
    ASSERT_TRUE(merge);
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_FALSE(f.RunCommand(32977));
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(ActionOf(f, 32770)->isEnabled());
    // The view starts with its full set of bits, so this toggle begins checked; the test of the
    // view commands below switches it off.
    EXPECT_TRUE(ActionOf(f, 32770)->isChecked());
}

TEST_F(FrameCommandsTest, ContextMenusAreBuiltFromTheCommands)
{
    CTestFrame &f = MakeFrame();
    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(f.LoadContextMenu(152));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 6);
    // The menu holds the very action of the command table, not a copy, so its text and enabled
    // state are shared with the menus and bars. The separator at position 4 is the one the table
    // of positions above lists for menu 152.
    EXPECT_EQ(menu->actions()[0], f.Commands()->FindAction(20087));
    EXPECT_TRUE(menu->actions()[4]->isSeparator());
    EXPECT_EQ(f.LoadContextMenu(99), nullptr); // no such menu
}

TEST_F(FrameCommandsTest, QuickCodeListFollowsTheDocumentsCodeHooks)
{
    CTestFrame &f = MakeFrame();
    CFormatBar *bar = f.FormatBar();
    ASSERT_TRUE(bar);
    bar->AddRecentCode(5);
    bar->AddRecentCode(6);
    QList<int> ids;
    QStringList names;
    auto list = [&] {
        // Both lists are emptied for each call, so a result never mixes with the one before. The
        // names read afterwards belong to the latest call.
        ids.clear();
        names.clear();
        bar->GetCodeList(ids, names);
        return ids;
    };
    // The code added last comes first.
    EXPECT_EQ(list(), (QList<int>{6, 5}));
    EXPECT_EQ(names.value(0), QStringLiteral("???")); // no project answers
    f.OnObjectRemoved(5, 6);                          // a text, not a code
    EXPECT_EQ(list().size(), 2);
    // The same id 6 as above, but now with the topic of the codes: the first argument decides
    // whether the list changes.
    f.OnObjectRemoved(8, 6);
    EXPECT_EQ(list(), QList<int>{5});
    f.ClearCodeList();
    EXPECT_TRUE(list().isEmpty());
}

TEST_F(FrameCommandsTest, ViewCommandsRunFromTheTableAndByKey)
{
    CTestFrame &f = MakeFrame();
    ASSERT_EQ(f.GetViewState(), VIEW_SET_ALL);
    EXPECT_TRUE(f.RunCommand(32770)); // the document system tree's view
    EXPECT_EQ(f.GetViewState(), VIEW_SET_ALL & ~VIEW_BIT_BLAU);
    // The check mark is brought up to date by this call, so it has to run before the mark is read.
    f.Commands()->UpdateAll();
    EXPECT_FALSE(ActionOf(f, 32770)->isChecked());
    f.activateWindow();
    QApplication::processEvents();
    // The key toggles the same view a second time, which brings the full set back.
    QTest::keyClick(&f, Qt::Key_1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(f.GetViewState(), VIEW_SET_ALL);
}

// The key shown beside "Project information" prints the report.
TEST_F(FrameCommandsTest, CtrlPPrintsTheProjectInformation)
{
    // The helper makes its own assertions; without this wrapper a fatal failure in it would not
    // end the test.
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    CTestFrame &f = MakeFrame();
    int jobs = 0;
    // Takes the place of the real print job, so nothing is sent to a printer. Counting the calls
    // also shows a key that is handled twice.
    f.m_printJob = [&](CPrintEngine &) {
        ++jobs;
        return true;
    };
    // A disabled action does not answer its key in Qt, so the state is refreshed now that a
    // project is open.
    f.Commands()->UpdateAll();
    f.activateWindow();
    QApplication::processEvents();
    QTest::keyClick(&f, Qt::Key_P, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(jobs, 1);
}

// Ctrl+Q right after the code tree made new codes: the quick-code box holds
// no code to code with, and the key says so instead of nothing; with a
// quick code it codes the selection.
TEST_F(FrameCommandsTest, CtrlQWithoutAQuickCodeSaysWhy)
{
    CTestFrame &f = MakeFrame();
    // The text without its markup, "Alpha beta gamma.", is 17 characters long.
    const int text = OpenProjectWithText(
        *doc, ProjectPath(), "{\\rtf1\\ansi Alpha beta gamma.\\par}", 17);
    ASSERT_GT(text, 0);
    const int code = doc->NewCode(0, QStringLiteral("New"), 0x0000FF);
    CDocumentBrowserWnd *browser = OpenInBrowser(*doc, f, text);
    ASSERT_NE(browser, nullptr);
    // The new code must not have become the quick code by itself, or the first key press would
    // code the selection.
    ASSERT_EQ(f.FormatBar()->GetSelectedCodeId(), 0);
    // Selects "beta": it starts after the five letters and the space at 6, and the end 10 is not
    // included.
    browser->Editor()->SetSel(6, 10);
    f.activateWindow();
    // Shortcuts work only in the active window, and the system may take a moment to activate it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &f; }));
    auto pressCtrlQ = [&] {
        // Old messages are dropped first, so that each press is judged by its own.
        f.messages.clear();
        f.Commands()->UpdateAll();
        QTest::keyClick(browser->Editor(), Qt::Key_Q, Qt::ControlModifier);
        QApplication::processEvents();
    };
    pressCtrlQ();
    EXPECT_EQ(f.messages, QStringList{UiString(57744)});
    // The message alone is not enough: the selection must also have stayed uncoded.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 0);

    // Puts the code into the quick-code box, so the same key with the same selection now makes one
    // coding, found through its link to the code.
    f.FormatBar()->AddRecentCode(code);
    pressCtrlQ();
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(u'\n').toStdString();
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
    EXPECT_EQ(codings.size(), 1);
}

TEST_F(FrameCommandsTest, OptionalBarTogglesFlipTheFlagAndTheBand)
{
    // Written before the frame is made, since the frame takes the bar's starting state from the
    // profile. Flag 1, tool bar 3, command 33245 and the section "CCBar" belong together; flag 2,
    // command 33151 and "VisualBar" do so for the other bar.
    profile.WriteInt(QStringLiteral("CCBar"), QStringLiteral("Show"), 1);
    CTestFrame &f = MakeFrame();
    CMainCoolBar *cool = f.CoolBar();
    EXPECT_TRUE(g_uiFlags[1]);
    EXPECT_GT(cool->BandIndexOf(cool->GetToolBar(3)), 0);
    EXPECT_TRUE(f.RunCommand(33245));
    EXPECT_FALSE(g_uiFlags[1]);
    // A hidden bar has no band, which the index -1 tells.
    EXPECT_EQ(cool->BandIndexOf(cool->GetToolBar(3)), -1);
    EXPECT_TRUE(f.RunCommand(33151));
    EXPECT_TRUE(g_uiFlags[2]);
    f.Commands()->UpdateAll();
    EXPECT_TRUE(ActionOf(f, 33151)->isChecked());
    EXPECT_FALSE(ActionOf(f, 33245)->isChecked());
    f.SaveSettings();
    // The default -1 can be told from both stored values, so an entry that was never written fails
    // here instead of passing as 0.
    EXPECT_EQ(profile.GetInt(QStringLiteral("CCBar"), QStringLiteral("Show"), -1), 0);
    EXPECT_EQ(profile.GetInt(QStringLiteral("VisualBar"), QStringLiteral("Show"), -1), 1);
}

TEST_F(FrameCommandsTest, BandWidthsComeBackAndBadValuesTakeDefaults)
{
    // The profile counts the bars from 1 and GetToolBarWidth from 0. Below zero, just over the
    // limit and far over it are each replaced by the bar's default, 350 or 430, not cut to the
    // nearest limit. The value 7 is no valid switch and leaves the flag off.
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ToolBar1"), -40);
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ToolBar2"), 501);
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ToolBar3"), 999999);
    profile.WriteInt(QStringLiteral("VisualBar"), QStringLiteral("Show"), 7);
    {
        CTestFrame &f = MakeFrame();
        EXPECT_EQ(f.GetToolBarWidth(0), 350);
        EXPECT_EQ(f.GetToolBarWidth(1), 430);
        EXPECT_EQ(f.GetToolBarWidth(2), 430);
        EXPECT_FALSE(g_uiFlags[2]);
        // The user drags the line after the main tool bar's band.
        auto *bands = f.CoolBar()->findChild<QSplitter *>();
        ASSERT_TRUE(bands);
        QList<int> sizes = bands->sizes();
        ASSERT_GE(sizes.size(), 2);
        // The two widths keep their sum, so the bands after them do not move. With 350 and 430 the
        // sum is 780, and the drag would leave 480 and 300.
        const int total = sizes[0] + sizes[1];
        sizes[0] = 480;
        sizes[1] = total - 480;
        bands->setSizes(sizes);
        f.CoolBar()->StoreBandWidths(); // what the end of the drag does
        QApplication::processEvents();
        f.close();
    }
    EXPECT_EQ(profile.GetInt(QStringLiteral("MainWindow"), QStringLiteral("Toolbar1"), 0), 480);
    // The first frame has to be gone before the next reads the profile. The block above ends the
    // life of the reference to it.
    frame.reset();
    // The largest width still accepted for this bar: 501 fell back to 430 above, while 500 must
    // come back unchanged.
    profile.WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ToolBar2"), 500);
    CTestFrame &again = MakeFrame();
    EXPECT_EQ(again.GetToolBarWidth(0), 480);
    EXPECT_EQ(again.GetToolBarWidth(1), 500);
}

} // namespace
