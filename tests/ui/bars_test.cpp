/*
 * Drives the menu bar, the cool bar and the format bar with real widgets and key events. The menu
 * tests parse a small menu text, load it into a bar and send keys to the focused widget or to an
 * open popup, then compare the bar's tracking state, hot entry and visible popup. The cool bar
 * tests create the bars over a registered language bundle, with a parent window that supplies code
 * names. They follow the order of the bands, the two faces of the format bar and the list of
 * recent codes, whose length depends on a global limit.
 */
#include "data/pane_records.h"
#include "shell/app_globals.h"
#include "support/test_strings.h"
#include "ui/command_table.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_tool_bar.h"
#include "ui/format_bar.h"
#include "ui/main_cool_bar.h"
#include "ui/menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QResource>
#include <QTest>

namespace
{

// The English bundle of the build, so that the bars have their strips; other
// suites expect no bundle, so it goes again after each test.
const QString ENGLISH_BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

// -- menu bar --

class MenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the part before the line break becomes the title, so the second entry reads
        // "&View".
        UseUiStrings({{7, QStringLiteral("&View\nignored")}});
        MenuDefinition menu;
        ASSERT_TRUE(ParseMenuText(QStringLiteral("POPUP \"&File\"\n ITEM 1 \"&Open\"\nEND\n"
                                                 "POPUP \"@str7\"\n ITEM 2 \"&Sub\"\n"
                                                 " POPUP \"&More\"\n  ITEM 3 \"&Deep\"\n END\nEND\n"
                                                 "POPUP \"&Help\"\n ITEM 4 \"&About\"\nEND\n"),
                                  &menu));
        window.resize(400, 300);
        // The window is the bar's parent and deletes it.
        bar = new CMenuBar(&window);
        window.setMenuBar(bar);
        focus = new QWidget(&window);
        focus->setFocusPolicy(Qt::StrongFocus);
        window.setCentralWidget(focus);
        // The callback fills each popup from its menu entry and goes one submenu deep, which is
        // all this menu needs. In the View popup, action 0 is "&Sub" and action 1 is the submenu
        // "&More".
        bar->LoadMenu(menu, [](QMenu *popup, const MenuEntry &entry) {
            for (const MenuEntry &child : entry.children) {
                if (child.kind == MenuEntry::POPUP) {
                    QMenu *sub = popup->addMenu(child.text);
                    for (const MenuEntry &deep : child.children)
                        sub->addAction(deep.text);
                } else {
                    popup->addAction(child.text);
                }
            }
        });
        window.show();
        window.activateWindow();
        focus->setFocus();
        // The window must be shown and active before the focus and the key events can work as they
        // do in the program.
        QApplication::processEvents();
    }
    // A test may end with a popup still open, as the mnemonics test does; it is closed before the
    // window goes.
    void TearDown() override
    {
        for (int i = 0; i < bar->ButtonCount(); ++i)
            if (bar->Popup(i))
                bar->Popup(i)->hide();
    }
    // Events are processed after the key, so that work the bar has queued is done before the test
    // looks at the result.
    void Key(QWidget *to, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(to, key, mods);
        QApplication::processEvents();
    }
    // Looks at which menu is really visible, as a check independent of the bar's own OpenPopup,
    // which returns an index.
    QMenu *OpenPopup() const
    {
        for (int i = 0; i < bar->ButtonCount(); ++i)
            if (bar->Popup(i) && bar->Popup(i)->isVisible())
                return bar->Popup(i);
        return nullptr;
    }

    QMainWindow window;
    CMenuBar *bar = nullptr;
    QWidget *focus = nullptr;
};

TEST_F(MenuBarTest, TitlesFollowTheStringMarker)
{
    ASSERT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(bar->ButtonText(1), QStringLiteral("&View"));
}

// The marker is read without regard to case, so "@sTr7" takes string 7. With no number, with a
// letter in its place or with the number 0 the title stays as written.
TEST(MenuBarMarkerTest, TitlesAndItemsTakeTheirStringOnlyForANumber)
{
    UseUiStrings({{7, QStringLiteral("&View\nignored")}, {8, QStringLiteral("&Item")}});
    MenuDefinition menu;
    ASSERT_TRUE(ParseMenuText(QStringLiteral("POPUP \"@sTr7\"\nEND\nPOPUP \"@STR\"\nEND\n"
                                             "POPUP \"@STRx\"\nEND\nPOPUP \"@STR0\"\nEND\n"),
                              &menu));
    CMenuBar bar;
    // Without a callback the titles are still made.
    bar.LoadMenu(menu, nullptr);
    ASSERT_EQ(bar.ButtonCount(), 4);
    EXPECT_EQ(bar.ButtonText(0), QStringLiteral("&View"));
    EXPECT_EQ(bar.ButtonText(1), QStringLiteral("@STR"));
    EXPECT_EQ(bar.ButtonText(2), QStringLiteral("@STRx"));
    EXPECT_EQ(bar.ButtonText(3), QStringLiteral("@STR0"));
}

TEST_F(MenuBarTest, AltAndF10ToggleTheHotEntryShiftF10DoesNot)
{
    // The key goes to the focused widget, not to the bar, which has to notice it from there. Alt
    // alone marks the first entry and opens nothing; a second Alt leaves the bar again.
    Key(focus, Qt::Key_Alt);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_BUTTON);
    EXPECT_EQ(bar->HotButton(), 0);
    EXPECT_EQ(OpenPopup(), nullptr);
    Key(focus, Qt::Key_Alt);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);

    // F10 works only without modifiers: with Shift or Ctrl the bar stays idle.
    Key(focus, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);
    Key(focus, Qt::Key_F10, Qt::ControlModifier);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);
    Key(focus, Qt::Key_F10);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_BUTTON);
    // Left from the first entry wraps to the last; Right from it back.
    Key(focus, Qt::Key_Left);
    // There are three entries, so one step left from index 0 lands on 2.
    EXPECT_EQ(bar->HotButton(), 2);
    Key(focus, Qt::Key_Right);
    EXPECT_EQ(bar->HotButton(), 0);
    Key(focus, Qt::Key_Escape);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);
}

TEST_F(MenuBarTest, ArrowsInAPopupWrapAndEscapeTwiceLeavesTheBar)
{
    Key(focus, Qt::Key_Alt);
    // Down opens the popup of the hot entry, which is 0 after Alt.
    Key(focus, Qt::Key_Down);
    ASSERT_EQ(OpenPopup(), bar->Popup(0));
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_POPUP);

    Key(bar->Popup(0), Qt::Key_Left); // first wraps to the last
    EXPECT_EQ(OpenPopup(), bar->Popup(2));
    EXPECT_EQ(bar->OpenPopup(), 2);
    Key(bar->Popup(2), Qt::Key_Right); // last wraps to the first
    EXPECT_EQ(OpenPopup(), bar->Popup(0));
    Key(bar->Popup(0), Qt::Key_Right);
    ASSERT_EQ(OpenPopup(), bar->Popup(1));

    // On an item with a submenu Right enters the submenu instead.
    QMenu *view = bar->Popup(1);
    // Action 1 is "&More". Right must not move on to the Help popup from here, so the bar still
    // reports entry 1 as open.
    view->setActiveAction(view->actions()[1]);
    Key(view, Qt::Key_Right);
    EXPECT_EQ(bar->OpenPopup(), 1);
    EXPECT_TRUE(view->isVisible());
    // The submenu is closed first, so that the next Escape concerns the View popup alone.
    if (QMenu *sub = view->actions()[1]->menu())
        sub->hide();

    // Escape steps back one level at a time: from the popup to the hot entry, which stays on 1,
    // and from there out of the bar.
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_BUTTON);
    EXPECT_EQ(bar->HotButton(), 1);
    Key(focus, Qt::Key_Escape);
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);
}

TEST_F(MenuBarTest, MnemonicsOpenTheirPopupAndUnknownLettersBeep)
{
    Key(focus, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(OpenPopup(), bar->Popup(2));
    // Hiding the popup from outside ends tracking altogether, unlike Escape, which goes back to
    // the hot entry.
    bar->Popup(2)->hide();
    QApplication::processEvents();
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_NONE);

    Key(focus, Qt::Key_Alt);
    Key(focus, Qt::Key_Q); // no entry has Q: the bar keeps the key
    EXPECT_EQ(bar->GetTrackingState(), CMenuBar::TRACK_BUTTON);
    // Once the bar is tracking, the letter works without Alt. The V comes from string 7, not from
    // the menu text, so mnemonics follow the replaced title.
    Key(focus, Qt::Key_V);
    EXPECT_EQ(OpenPopup(), bar->Popup(1));
}

// -- cool bar and format bar --

// Answers the format bar's name requests like the main window.
class NameOwner : public QWidget, public CPaneRequestReceiver
{
public:
    QHash<int, QString> names;
    // Returns false for another kind of request, another topic, a request without the full-name
    // bit or an unknown id. The format bar then shows its placeholder for the code.
    bool OnPaneRequest(PaneRequest &request) override
    {
        auto *info = dynamic_cast<ObjectInfoRequest *>(&request);
        if (!info || info->topic != 8 || !(info->bits & OIR_FULL_NAME) || !names.contains(info->id))
            return false;
        info->name = names.value(info->id);
        info->answered = true;
        return true;
    }
};

// Holds a complete cool bar whose parent answers name requests. The command table and the parent
// are members, so both outlive the bar, which TearDown deletes.
class CoolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseUiStrings({});
        // The bundle has to be registered before Create, since the bars take their images from it.
        ASSERT_TRUE(QResource::registerResource(ENGLISH_BUNDLE, QStringLiteral("/lang")));
        bar = new CMainCoolBar(&owner);
        const int widths[4] = {350, 430, 430, 0};
        ASSERT_TRUE(bar->Create(&commands, widths));
        // The limit is global and one test leaves it at 1, so it is set again for each test.
        g_quickCodeLimit = 20;
        for (int i = 1; i <= 30; ++i)
            owner.names.insert(i, QStringLiteral("Code %1").arg(i));
    }
    void TearDown() override
    {
        // The bar goes while its bundle is still registered. Deleting it also takes it out of its
        // parent's children, so the parent does not delete it again.
        delete bar;
        QResource::unregisterResource(ENGLISH_BUNDLE, QStringLiteral("/lang"));
    }
    QStringList Bands() const
    {
        QStringList names;
        // Band 0 holds the menu bar and is left out.
        for (int i = 1; i < bar->GetBandCount(); ++i)
            names << bar->GetBandChild(i)->objectName();
        return names;
    }
    // Ids in the order of the list, the most recent code first.
    QList<int> CodeIds() const
    {
        QList<int> ids;
        QStringList texts;
        bar->FormatBar()->GetCodeList(ids, texts);
        return ids;
    }

    CCommandTable commands;
    NameOwner owner;
    CMainCoolBar *bar = nullptr;
};

TEST_F(CoolBarTest, BandsKeepTheirOrderThroughShowAndHide)
{
    EXPECT_EQ(bar->GetBandChild(0), bar->MenuBar());
    EXPECT_EQ(Bands(), (QStringList{QStringLiteral("MainToolBar"), QStringLiteral("FormatBar")}));
    EXPECT_TRUE(bar->ShowCCBar());
    // The menu bar, main tool bar and format bar hold bands 0 to 2, so this one pushes the bar
    // shown before it from 3 to 4.
    EXPECT_TRUE(bar->ShowQntBar()); // at index 3, before the optional bars
    EXPECT_TRUE(bar->ShowVisualBar());
    EXPECT_EQ(Bands(), (QStringList{QStringLiteral("MainToolBar"), QStringLiteral("FormatBar"),
                                    QStringLiteral("QntBar"), QStringLiteral("CCBar"),
                                    QStringLiteral("VisualBar")}));
    EXPECT_TRUE(bar->HideCCBar());
    EXPECT_FALSE(bar->HideCCBar()); // twice: nothing to hide
    EXPECT_TRUE(bar->ShowCCBar());  // shown again: now after the visual bar
    EXPECT_EQ(Bands().mid(3), (QStringList{QStringLiteral("VisualBar"), QStringLiteral("CCBar")}));
    // Five tool bars are shown at this point, yet index 4 gives null: the index is not a position
    // among the bands.
    EXPECT_EQ(bar->GetToolBar(4), nullptr);
    EXPECT_EQ(bar->GetToolBar(-1), nullptr);
    EXPECT_EQ(bar->GetToolBar(1), bar->FormatBar());
}

TEST_F(CoolBarTest, FormatBarFacesFollowTheEditMode)
{
    CFormatBar *f = bar->FormatBar();
    EXPECT_FALSE(f->IsEditMode());
    EXPECT_TRUE(f->IsButtonShown(32905));
    EXPECT_FALSE(f->IsButtonShown(32799));
    EXPECT_FALSE(f->FontNameBox()->isEnabled());
    f->SetEditMode(true);
    // The bar has two sets of buttons, and switching the mode swaps them: 32905 was shown before
    // and is hidden now.
    EXPECT_FALSE(f->IsButtonShown(32905));
    EXPECT_FALSE(f->IsButtonShown(33138));
    EXPECT_TRUE(f->IsButtonShown(57643));
    EXPECT_TRUE(f->FontNameBox()->isEnabled());
    EXPECT_TRUE(f->FontSizeBox()->isEnabled());
    // The mode is also reflected in the shared command table, not just in the bar.
    EXPECT_TRUE(commands.Action(32906)->isChecked());

    QStringList sizes;
    for (int i = 0; i < f->FontSizeBox()->count(); ++i)
        sizes << f->FontSizeBox()->itemText(i);
    EXPECT_EQ(sizes.join(QLatin1Char(',')),
              QStringLiteral("8,9,10,11,12,14,16,18,20,22,24,26,28,36,48,72"));
    // The box accepts a size that is not in its list. The leading digits count, so "13pt" gives
    // 13, and text without any gives 0.
    f->FontSizeBox()->setEditText(QStringLiteral("13pt"));
    EXPECT_EQ(f->GetFontSize(), 13);
    f->FontSizeBox()->setEditText(QStringLiteral("pt"));
    EXPECT_EQ(f->GetFontSize(), 0);
    // The names arrive unsorted and are listed as Alpha, beta, zeta.
    f->FillFontNames({QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("beta")});
    EXPECT_EQ(f->FontNameBox()->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(f->FontNameBox()->itemText(2), QStringLiteral("zeta"));
}

TEST_F(CoolBarTest, QuickCodeListMovesRepeatsToTheTopAndKeepsItsLimit)
{
    CFormatBar *f = bar->FormatBar();
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(f->AddRecentCode(i));
    EXPECT_EQ(CodeIds().size(), 20);
    // The list runs from 20 down to 1 here; afterwards it is 5, 20, 19 and so on down to 1,
    // without a second 5.
    f->AddRecentCode(5); // already in: moves up, no growth
    EXPECT_EQ(CodeIds().size(), 20);
    EXPECT_EQ(CodeIds().first(), 5);
    EXPECT_EQ(f->GetSelectedCodeId(), 5);
    f->AddRecentCode(21); // the 21st drops the last
    EXPECT_EQ(CodeIds().size(), 20);
    // Code 1 was the oldest and is dropped, which leaves 2 at the end.
    EXPECT_EQ(CodeIds().last(), 2);

    g_quickCodeLimit = 5;
    f->AddRecentCode(22);
    // A lower limit takes effect with the next code added: 22 goes on top, and the list is cut
    // after five entries.
    EXPECT_EQ(CodeIds(), (QList<int>{22, 21, 5, 20, 19}));
    // A limit of 0 is raised to 1 in the global itself, so the code just added still has a place.
    g_quickCodeLimit = 0;
    f->AddRecentCode(23);
    EXPECT_EQ(CodeIds(), QList<int>{23});
    EXPECT_EQ(g_quickCodeLimit, 1);
}

TEST_F(CoolBarTest, QuickCodeRenameKeepsPlaceAndSelectionRemoveClearsIt)
{
    CFormatBar *f = bar->FormatBar();
    f->AddRecentCode(1);
    f->AddRecentCode(2);
    f->AddRecentCode(3); // 3 2 1, 3 selected
    // Selects code 2, the middle entry, so that the refresh can be seen to keep both place and
    // selection.
    f->QuickCodeBox()->setCurrentIndex(1);
    owner.names[2] = QStringLiteral("Renamed");
    // The new name is asked from the owner again; the list does not notice the change by itself.
    EXPECT_TRUE(f->RefreshCode(2));
    EXPECT_EQ(f->GetSelectedCodeId(), 2);
    EXPECT_EQ(f->QuickCodeBox()->itemText(1), QStringLiteral("Renamed"));
    // A code that is not listed is no failure, neither here nor when removing.
    EXPECT_TRUE(f->RefreshCode(99)); // not in the list

    EXPECT_TRUE(f->RemoveCode(2));
    // Removing the selected code selects no neighbour; the selected id becomes 0.
    EXPECT_EQ(f->GetSelectedCodeId(), 0);
    EXPECT_EQ(CodeIds(), (QList<int>{3, 1}));
    EXPECT_TRUE(f->RemoveCode(99));

    owner.names.remove(40);
    // The owner has names for 1 to 30 only. The code is still added at the top, under a
    // placeholder.
    f->AddRecentCode(40); // nobody answers
    EXPECT_EQ(f->QuickCodeBox()->itemText(0), QStringLiteral("???"));
    f->ClearCodeList();
    EXPECT_TRUE(CodeIds().isEmpty());
    EXPECT_EQ(f->GetSelectedCodeId(), 0);
}

} // namespace
