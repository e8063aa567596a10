/*
 * Checks the object context menus, the coding of a selected passage, and the frame's answers to
 * drops, clicks and menu commands. The menu tests need no project: they load a menu from the
 * bundle, fill a state by hand and look at the adjusted tree. The coder tests run a
 * CSelectionCoder on an open project with a scripted selection, and the frame tests send pane
 * requests to a shown window; both read the result back from the store. The three fixtures install
 * the same menu bundle and string table in SetUp and take them out in TearDown, because a
 * registered Qt resource would otherwise outlive the test.
 */
#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "mainframe/object_menu_model.h"
#include "mainframe/selection_coding.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/ui_strings.h"
#include "support/test_strings.h"
#include "ui/format_bar.h"

#include <QResource>

namespace
{

// TALVER_BIN_DIR has to be a string literal macro, since it is joined to the file name at compile
// time.
const QString BUNDLE = QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc");

// The English menus and the strings the menus and commands put in.
void UseBundle()
{
    // A failed ASSERT leaves just this function, so the strings below are not installed and the
    // calling SetUp carries on; googletest then skips the test body because of the fatal failure.
    ASSERT_TRUE(QResource::registerResource(BUNDLE, QStringLiteral("/lang")));
    // The %s in a caption is the place where MenuTextWithName puts a code's name. Tests compare
    // against these entries through UiString and MenuTextWithName, so an id missing here would
    // make such a comparison meaningless.
    UseUiStrings({{57701, QStringLiteral("Activate")},
                  {57702, QStringLiteral("Deactivate")},
                  {57759, QStringLiteral("Paste cut codings of %s")},
                  {57777, QStringLiteral("Paste copied codings of %s")},
                  {545, QStringLiteral("Code with %s")},
                  {1004, QStringLiteral("Green")},
                  {1005, QStringLiteral("Blue")},
                  {1006, QStringLiteral("Red")},
                  {1007, QStringLiteral("Purple")}});
}

// Qt finds the bundle to remove by file and root together, so both must be the same as in
// UseBundle.
void DropBundle()
{
    QResource::unregisterResource(BUNDLE, QStringLiteral("/lang"));
    UseUiStrings({});
}

// Needs neither document nor window: the menu functions work on plain values, so the bundle and
// strings are enough.
class ObjectMenuModel : public ::testing::Test
{
protected:
    void SetUp() override { UseBundle(); }
    void TearDown() override { DropBundle(); }
};

// Top-level items of a menu: command ids, 0 separators, -1 popups.
QList<int> Items(const MenuEntry &popup)
{
    // Looks one level deep. A popup counts as -1 whatever it holds, so the lists compared with
    // this pin the order and kind of the top-level entries but not the contents of submenus.
    QList<int> ids;
    for (const MenuEntry &child : popup.children)
        ids << (child.kind == MenuEntry::ITEM ? child.id : child.kind == MenuEntry::SEPARATOR ? 0 : -1);
    return ids;
}

// Loads a fresh tree at every call. Tests rely on that, because AdjustObjectMenu edits the tree in
// place and a second adjustment of the same tree would start from an already shortened menu.
MenuEntry Authored(int menuId)
{
    MenuDefinition definition;
    EXPECT_EQ(LoadMenuResource(menuId, &definition), ResourceState::OK) << menuId;
    // An empty definition has no first popup to take. The caller then gets an entry without
    // children, and its own expectations fail instead of the process.
    return definition.popups.isEmpty() ? MenuEntry() : definition.popups.first();
}

bool Has(const MenuEntry &popup, int id)
{
    // FindMenuItem is given an entry it may change, hence the copy. The pointer it returns leads
    // into that copy and dies with it, so it is compared with null and not passed on.
    MenuEntry copy = popup;
    return FindMenuItem(copy, id) != nullptr;
}

// A row holds the inputs and the expected menu, with 0 for no menu. Kind 5 shows how they combine:
// three selected objects still get menu 135 from sender 508, but from sender 0 one object gets 135
// and three get 0. Kind 10 with id 4 gets 152 if the coding has a code and 0 if not.
TEST_F(ObjectMenuModel, EachKindHasItsMenu)
{
    struct Case {
        int kind, id, sender, selected;
        bool codingHasCode;
        int menu;
    } cases[] = {
        {1, 0, 508, 0, false, 143},  {2, 4, 508, 0, false, 146},  {3, 0, 508, 0, false, 147},
        {4, 4, 508, 0, false, 148},  {5, 4, 508, 3, false, 135},  {5, 4, 0, 1, false, 135},
        {5, 4, 0, 3, false, 0},      {6, 4, 508, 0, false, 149},  {7, 0, 510, 0, false, 150},
        {8, 4, 510, 0, false, 151},  {10, 4, 0, 0, true, 152},    {10, 4, 0, 0, false, 0},
        {10, 0, 0, 0, false, CODING_FILTER_POPUP},                {11, 4, 0, 0, false, 154},
        {11, 0, 0, 0, false, 155},   {14, 0, 0, 0, false, 180},   {15, 0, 0, 0, false, 242},
        {17, 1, 0, 0, false, 181},   {20, 1, 0, 0, false, 181},   {23, 0, 0, 0, false, 1002},
        {24, 1, 0, 0, false, 1003},  {25, 1, 0, 0, false, 1004},  {9, 1, 0, 0, false, 0},
        {21, 1, 0, 0, false, 0},
    };
    for (const Case &c : cases) {
        const int menu = ContextMenuIdOf(c.kind, c.id, c.sender, c.selected, c.codingHasCode);
        EXPECT_EQ(menu, c.menu) << c.kind;
        // Loading the menu proves that the bundle really contains it and that it has entries,
        // which comparing the number alone would not show.
        if (menu > 0)
            EXPECT_FALSE(Authored(menu).children.isEmpty()) << menu;
    }
}

// Compares whole lists, not single ids, because removal by position depends on the authored order:
// an entry added to or moved in menu 135 or 151 makes the same position hit something else, and
// only the full list reveals it.
TEST_F(ObjectMenuModel, RemovalsByPositionLeaveTheseItems)
{
    // A text outside the document tree loses three separators by position
    // and its tree-only commands.
    MenuEntry text = Authored(135);
    MenuAdjustState s;
    s.kind = 5;
    s.senderId = 0;
    AdjustObjectMenu(text, s);
    EXPECT_EQ(Items(text), (QList<int>{20024, 0, 30015, 0, 20021, 20022, 20133, 20134, 20132,
                                       20138, 20029}));

    // Several codes selected in a list.
    MenuEntry codes = Authored(151);
    // Starts from a default state again, so that no flag of the previous part reaches this one.
    s = MenuAdjustState();
    s.kind = 8;
    s.selectedCount = 3;
    // With this flag, the next one and hasSubcodes set, the code tree test below gets 20126 and
    // 20136. For three selected codes the expected list has neither.
    s.modelerOpen = true;
    s.subcodeTreeCopied = true;
    AdjustObjectMenu(codes, s);
    // Separators at the top and bottom stay in the list: the adjustment does not tidy up what its
    // removals leave at the edges.
    EXPECT_EQ(Items(codes), (QList<int>{0, 20070, 20064, 0, -1, 20142, 0}));

    // One code in a list: positions 20 and (marker) 4 first, then the ids.
    MenuEntry one = Authored(151);
    s = MenuAdjustState();
    s.kind = 8;
    s.selectedCount = 1;
    s.markerCode = true;
    // This flag accounts for 20061 at the head of the expected list, and hasCodeVariable for
    // 20124, just as in the code tree test.
    s.browserSelection = true;
    s.hasCodeVariable = true;
    AdjustObjectMenu(one, s);
    EXPECT_EQ(Items(one), (QList<int>{20061, 0, 20064, 0, 20062, 20063, -1, 20142, 20084, 20124,
                                      0, 20135, 0, 20067}));
}

// A case switches on a few flags over a common base state and names just the items that depend on
// them; the rest of the menu is not checked here. "plain" sets nothing and so shows which items
// need a flag to appear.
TEST_F(ObjectMenuModel, CodeTreeMenuFollowsTheCode)
{
    struct Case {
        const char *name;
        std::function<void(MenuAdjustState &)> set;
        QList<int> present, absent;
    } cases[] = {
        {"plain", [](MenuAdjustState &) {}, {20068, 20070, 20125},
         {20061, 20081, 20082, 20083, 20124, 20136, 20143, 20126}},
        {"selection and codings", [](MenuAdjustState &s) { s.browserSelection = s.hasCodings = true; },
         {20061, 20081, 20082}, {}},
        {"marker", [](MenuAdjustState &s) { s.markerCode = true; }, {20069}, {20070}},
        {"variable", [](MenuAdjustState &s) { s.hasCodeVariable = true; }, {20124}, {20125}},
        {"subcodes, tree copied, modeler",
         [](MenuAdjustState &s) { s.hasSubcodes = s.subcodeTreeCopied = s.modelerOpen = true; },
         {20143, 20136, 20126}, {}},
        {"codings of another code copied",
         [](MenuAdjustState &s) {
             // The base state is about code 4. Copied codings of code 9 can be pasted into it, so
             // 20083 stays; when the copied code is 4 itself, as in the next case, the item goes.
             s.clipboardCodeId = 9;
             s.clipboardCodeHasCodings = true;
             s.clipboardCodeName = QStringLiteral("R&D");
         },
         {20083}, {}},
        {"codings of this code copied",
         [](MenuAdjustState &s) {
             s.clipboardCodeId = 4;
             s.clipboardCodeHasCodings = true;
             s.clipboardCodeName = QStringLiteral("Own");
         },
         {}, {20083}},
    };
    for (const Case &c : cases) {
        MenuEntry menu = Authored(151);
        MenuAdjustState s;
        s.kind = 8;
        s.senderId = MENU_SENDER_CODE_TREE;
        s.objectCodeId = 4;
        // Runs after the base values, so a case may override them, and before the adjustment that
        // reads them.
        c.set(s);
        AdjustObjectMenu(menu, s);
        for (int id : c.present)
            EXPECT_TRUE(Has(menu, id)) << c.name << " " << id;
        for (int id : c.absent)
            EXPECT_FALSE(Has(menu, id)) << c.name << " " << id;
    }

    // Captions: activation, and a pasted name whose "&" stays a character.
    MenuEntry menu = Authored(151);
    MenuAdjustState s;
    s.kind = 8;
    s.senderId = MENU_SENDER_CODE_TREE;
    s.activated = true;
    s.objectCodeId = 4;
    s.clipboardCodeId = 9;
    s.clipboardCodeHasCodings = true;
    s.clipboardCodeName = QStringLiteral("R&D %d");
    AdjustObjectMenu(menu, s);
    EXPECT_EQ(FindMenuItem(menu, 20068)->text, UiString(57702));
    EXPECT_EQ(FindMenuItem(menu, 20083)->text, MenuTextWithName(57777, s.clipboardCodeName));
    // The "&" is doubled because a single one would mark a shortcut letter in a menu. The "%d"
    // comes through untouched, which shows that the name is inserted as text and not read as a
    // format.
    EXPECT_TRUE(FindMenuItem(menu, 20083)->text.contains(QStringLiteral("R&&D %d")));
    s.activated = false;
    s.clipboardCut = true;
    s.clipboardCodeName.clear(); // its name is gone: the item goes, the code is forgotten
    // A new tree is needed because the first adjustment has already rewritten the captions. The
    // copied code is still 9 and still has codings, so the empty name is what removes 20083.
    menu = Authored(151);
    EXPECT_TRUE(AdjustObjectMenu(menu, s).forgetClipboardCode);
    EXPECT_EQ(FindMenuItem(menu, 20068)->text, UiString(57701));
    EXPECT_FALSE(Has(menu, 20083));
}

// A case names a menu, the kind it serves and the ids that must be gone when the modeler is closed
// and no other flag is set.
TEST_F(ObjectMenuModel, OtherKindsAdjust)
{
    struct Case {
        int menu, kind;
        bool modeler;
        QList<int> absent;
    } cases[] = {
        {146, 2, false, {20131}}, {148, 4, false, {20129}}, {152, 10, false, {20127}},
        {154, 11, false, {20128}}, {150, 7, false, {20136}}, {1004, 25, false, {20061, 20126, 20124}},
    };
    for (const Case &c : cases) {
        MenuEntry menu = Authored(c.menu);
        // The count before adjusting guards against an empty proof: an id that the bundle never
        // contained would also be "absent", but the menu would then not get shorter.
        const int before = int(menu.children.size());
        MenuAdjustState s;
        s.kind = c.kind;
        s.modelerOpen = c.modeler;
        AdjustObjectMenu(menu, s);
        for (int id : c.absent)
            EXPECT_FALSE(Has(menu, id)) << c.menu << " " << id;
        EXPECT_LT(menu.children.size(), before) << c.menu;
    }
    // The browser's menu names the code of the newest coding, or drops the item.
    MenuEntry browser = Authored(242);
    MenuAdjustState s;
    s.kind = 15;
    s.lastCodingCodeName = QStringLiteral("A&B");
    AdjustObjectMenu(browser, s);
    // Fatal, because the next line dereferences the result of FindMenuItem.
    ASSERT_TRUE(Has(browser, 5798));
    EXPECT_EQ(FindMenuItem(browser, 5798)->text, MenuTextWithName(545, QStringLiteral("A&B")));
    browser = Authored(242);
    s.lastCodingCodeName.clear();
    AdjustObjectMenu(browser, s);
    EXPECT_FALSE(Has(browser, 5798));
}

// A row is kind, id in the menu, id of the command to run. The kind is needed because menus share
// ids: 20064 becomes 20158 for kind 25 and stays 20064 for kind 8. Rows with equal ids pin the
// ones that must pass through unchanged, such as 20035 for kind 23.
TEST_F(ObjectMenuModel, CodeSetCommandsAreRenumbered)
{
    const int rows[][3] = {
        {23, 20030, 20148}, {23, 20031, 20144}, {23, 20032, 20145}, {23, 20033, 20146},
        {23, 20034, 20147}, {23, 20035, 20035}, {23, 20036, 20149}, {24, 20037, 20150},
        {24, 20038, 20151}, {24, 20039, 20157}, {24, 20040, 20153}, {24, 20041, 20155},
        {24, 20042, 20156}, {24, 20043, 20043}, {24, 20044, 20154}, {25, 20064, 20158},
        {8, 20064, 20064},  {3, 20030, 20030},  {4, 20040, 20040},
    };
    for (const auto &r : rows)
        EXPECT_EQ(RenumberObjectCommand(r[0], r[1]), r[2]) << r[0] << " " << r[1];
    // 20084 opens a further menu that still needs the object, so the context has to survive it;
    // the frame test below checks the same rule through OnContextCommand.
    EXPECT_TRUE(KeepsObjectContext(20084));
    EXPECT_FALSE(KeepsObjectContext(20064));
}

// A selection handed in as it stands.
class FakeSelection : public CSelectionSource
{
public:
    // Equal values mean that nothing is selected: GetSelection then returns false, although it
    // still fills in both positions.
    int start = 0, end = 0;
    QString text; // the selected characters
    bool GetSelection(int &s, int &e) const override
    {
        s = start;
        e = end;
        return start != end;
    }
    QString GetSelectedText() const override { return text; }
    // Ignores the asked range and answers from the selected text. Paragraph separators become
    // blanks and the result is cut to the limit; the replacement works on a copy because the
    // method is const.
    QString GetTextRange(int, int, int limit) const override
    {
        return QString(text).replace(QChar(0x2029), QLatin1Char(' ')).left(limit);
    }
    void RangeParagraphs(int s, int e, int &startPara, int &finishPara) const override
    {
        // Invents paragraphs from the positions, with different offsets so that a mix-up of start
        // and finish shows. A selection from 120 to 130 gives 120 / 100 + 1 = 2 and 130 / 100 + 2
        // = 3.
        startPara = s / 100 + 1;
        finishPara = e / 100 + 2;
    }
    QByteArray GetSelectionRtf() const override { return QByteArray("{\\rtf1 sel}"); }
};

// Runs the coder against a real store, while the selection comes from a fake and the two callbacks
// just record that they were called.
class SelectionCodingTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseBundle();
        // The order is fixed by what each step needs: a project before a group, a group before a
        // text.
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        // The group's id is taken from the key list, since NewTextGroup is used here just for its
        // success.
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("T"));
        // The coder is given no text id, only the document, and no browser opens a text in this
        // fixture, so the open text is set by hand.
        doc->m_nOpenTextId = textId;
        doc->m_options.m_nDefaultWeight = 70;
        // The coder gets the address of source, so a later Select changes what it sees without
        // building a new coder.
        coder = std::make_unique<CSelectionCoder>(*doc, &source);
        // Prepending keeps the newest code first, which is the order the tests expect in recent.
        coder->addRecentCode = [this](int code) { recent.prepend(code); };
        coder->updateStatusBar = [this] { ++statusUpdates; };
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the frame fixture is taken down while the menus and strings are
        // still in place.
        FrameTest::TearDown();
        DropBundle();
    }

    // The end follows from the length, so "Alpha beta" at the default start covers 120 to 130.
    // Tests pass another start when they need a passage that does not coincide with an earlier
    // one.
    void Select(const QString &text, int start = 120)
    {
        source.text = text;
        source.start = start;
        source.end = start + int(text.size());
    }

    QList<CodingRow> Codings()
    {
        QList<CodingRow> rows;
        CIdArray keys;
        doc->m_store.ListKeys(TOPIC_CODINGS, keys);
        // Sorting makes the result independent of the order in which ListKeys delivers; the tests
        // use last() for the newest coding.
        std::sort(keys.begin(), keys.end());
        for (int key : std::as_const(keys)) {
            RowCursor row;
            CodingRow coding;
            // A row that cannot be read or parsed is left out, so checks on the number of codings
            // also fail for a damaged row.
            if (doc->m_store.ReadRow(TOPIC_CODINGS, key, row, true) && coding.ReadFrom(row))
                rows << coding;
        }
        return rows;
    }

    int textId = 0;
    FakeSelection source;
    // Declared after source and therefore destroyed before it, since it holds a pointer to it.
    std::unique_ptr<CSelectionCoder> coder;
    QList<int> recent;
    int statusUpdates = 0;
};

TEST_F(SelectionCodingTest, TheRowComesFromTheSelection)
{
    Select(QStringLiteral("Alpha beta"));
    CodingRow row;
    ASSERT_TRUE(FillCodingRowFromSelection(source, textId, 70, 5, row));
    EXPECT_EQ(row.textId, textId);
    EXPECT_EQ(row.codeId, 5);
    // The ten selected characters starting at 120 end at 130, so the finish is the position after
    // the last character.
    EXPECT_EQ(std::tie(row.startChar, row.finishChar), std::make_tuple(120, 130));
    EXPECT_EQ(std::tie(row.startPara, row.finishPara), std::make_tuple(2, 3)); // strict, non-strict
    EXPECT_EQ(row.weight, 70);
    EXPECT_EQ(row.text, QByteArray("{\\rtf1 sel}"));
    EXPECT_EQ(row.preview, QStringLiteral("Alpha beta"));
    // These calls break one precondition at a time: no code, no text, and then an empty selection.
    EXPECT_FALSE(FillCodingRowFromSelection(source, textId, 70, 0, row));
    EXPECT_FALSE(FillCodingRowFromSelection(source, 0, 70, 5, row));
    source.end = source.start;
    EXPECT_FALSE(FillCodingRowFromSelection(source, textId, 70, 5, row));
}

TEST_F(SelectionCodingTest, NewCodeFromSelectionTakesAPathOnce)
{
    Select(QStringLiteral("Alpha\\Beta"));
    const int code = coder->NewCodeFromSelection();
    ASSERT_GT(code, 0);
    // The backslash in the selected text separates levels, so this creates Beta below Alpha and
    // returns the id of the lowest code.
    EXPECT_EQ(doc->m_store.GetRowText(TOPIC_CODEWORDS, code, false), QStringLiteral("Beta"));
    EXPECT_EQ(doc->FindOrCreateCodePath(0, QStringLiteral("Alpha\\Beta"), false), code);
    EXPECT_EQ(Codings().size(), 1);
    EXPECT_EQ(recent, QList<int>{code});
    // The same selection again: the same code and no second coding.
    EXPECT_EQ(coder->NewCodeFromSelection(), code);
    EXPECT_EQ(Codings().size(), 1);
    // The status bar is updated on both calls, also on the second one, which added no coding.
    EXPECT_EQ(statusUpdates, 2);

    // Forty characters: the name takes 32, the preview all of them.
    const QString forty = QStringLiteral("abcdefghij").repeated(4);
    Select(forty, 300);
    const int long_ = coder->NewCodeFromSelection();
    EXPECT_EQ(doc->m_store.GetRowText(TOPIC_CODEWORDS, long_, false), forty.left(32));
    EXPECT_EQ(Codings().last().preview, forty);

    // Breaks, tabs and objects become blanks in the name.
    EXPECT_EQ(CodePathFromSelection(QStringLiteral("a\tb") + QChar(0x2029) + QStringLiteral("c") +
                                    QChar(0xFFFC) + QStringLiteral("d\r\ne")),
              QStringLiteral("a b c d  e"));

    // Nothing selected, or a name of blanks: nothing is coded.
    const qsizetype before = Codings().size();
    Select(QString());
    EXPECT_EQ(coder->NewCodeFromSelection(), 0);
    Select(QStringLiteral("  \t "));
    // This selection is not empty and so passes the check for a selection; it fails because
    // nothing is left of the name. Zero and negative results both count as no code.
    EXPECT_LE(coder->NewCodeFromSelection(), 0);
    EXPECT_EQ(Codings().size(), before);
}

TEST_F(SelectionCodingTest, ActivatedCodesEachMakeAnActionAndUndoTakesOneBack)
{
    const int a = doc->NewCode(0, QStringLiteral("A"), 0);
    const int b = doc->NewCode(0, QStringLiteral("B"), 0);
    const int c = doc->NewCode(0, QStringLiteral("C"), 0);
    Select(QStringLiteral("passage"));
    // A selection alone is not enough: with no code activated the count of codings made is 0.
    EXPECT_EQ(coder->CodeWithActivatedCodes(), 0); // none activated
    doc->ActivateAllCodes(true, false);
    EXPECT_EQ(coder->CodeWithActivatedCodes(), 3);
    const QList<CodingRow> rows = Codings();
    ASSERT_EQ(rows.size(), 3);
    QSet<int> actions;
    for (const CodingRow &row : rows) {
        EXPECT_EQ(std::tie(row.startPara, row.finishPara), std::make_tuple(2, 3));
        EXPECT_EQ(row.preview, QStringLiteral("passage"));
        actions << row.actionId;
    }
    // Three distinct ids mean that the codes do not share an action, which is what lets one of
    // them be undone without the others.
    EXPECT_EQ(actions.size(), 3);
    // The codes are used in the order a, b, c and put in front one by one, so the last one used
    // comes first.
    EXPECT_EQ(recent, (QList<int>{c, b, a}));

    // The third newest action is the first code's; the newer two stay.
    EXPECT_TRUE(coder->UndoCodingAction(2));
    QList<int> left;
    for (const CodingRow &row : Codings())
        left << row.codeId;
    EXPECT_EQ(left, (QList<int>{b, c}));
    // The argument counts back from 0 at the newest action: in the call above 0 was C's, 1 was B's
    // and 2 was A's. Two codings are left now, so 6 reaches past them and the call reports
    // failure.
    EXPECT_FALSE(coder->UndoCodingAction(6));
}

TEST_F(SelectionCodingTest, HighlightCodeIsMadeOnceWithItsStateBit)
{
    Select(QStringLiteral("mark me"));
    // Before the first use the coder answers with whatever the document holds in this marker slot;
    // making the code is left to Highlight.
    EXPECT_EQ(coder->HighlightCodeOf(33147), doc->m_markerCodeIds[1]);
    ASSERT_TRUE(coder->Highlight(33147));
    const int code = coder->HighlightCodeOf(33147);
    ASSERT_GT(code, 0);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false));
    // 0x20 is the state bit that belongs to command 33147. The next test finds a code again by
    // this bit.
    EXPECT_EQ(row.GetInt(CodeField::STATE) & 0x20, 0x20);
    // Taken after the first highlight, so an unchanged count after the second one proves that the
    // code was reused while a coding was still added.
    const int codes = doc->m_store.GetRowCount(TOPIC_CODEWORDS);
    Select(QStringLiteral("again"), 500);
    EXPECT_TRUE(coder->Highlight(33147));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), codes);
    EXPECT_EQ(Codings().size(), 2);
    EXPECT_TRUE(recent.isEmpty()); // the quick-code list stays
    // 33150 is not accepted as a highlight command, and the call says so by returning false.
    EXPECT_FALSE(coder->Highlight(33150));
}

// A project whose red-painting highlight code bears the green name: the green
// command makes its own code instead of painting red; a code carrying a
// command's bit is taken whatever its name.
TEST_F(SelectionCodingTest, HighlightCodeIsFoundByItsBitBeforeItsName)
{
    // Sets up the conflict: the name belongs to command 33146, but the bit 0x20 belongs to 33147.
    const int paintsRed =
        doc->FindOrCreateCodePath(0, UiString(HighlightNameString(33146)), true, nullptr, 0x20);
    doc->FindColorMarkerCodes(); // as when the project opens
    Select(QStringLiteral("mark me"));
    ASSERT_TRUE(coder->Highlight(33146));
    const int green = coder->HighlightCodeOf(33146);
    EXPECT_NE(green, paintsRed);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, green, row, false));
    // The mask 0x78 covers 0x08, 0x10, 0x20 and 0x40. Equality with 0x8 therefore shows that the
    // new code has its own bit and none of the other three.
    EXPECT_EQ(row.GetInt(CodeField::STATE) & 0x78, 0x8);
    EXPECT_EQ(coder->HighlightCodeOf(33147), paintsRed);

    // This code is added without another call of FindColorMarkerCodes, under a name that says
    // nothing about a colour, and 33148 still has to find it by 0x10.
    const int paintsBlue = doc->FindOrCreateCodePath(0, QStringLiteral("Notes"), true, nullptr, 0x10);
    Select(QStringLiteral("and me"), 300);
    ASSERT_TRUE(coder->Highlight(33148));
    EXPECT_EQ(coder->HighlightCodeOf(33148), paintsBlue);
}

TEST_F(SelectionCodingTest, TwoAnchorsMakeOneLinkAndCodingsMove)
{
    Select(QStringLiteral("first"));
    // The first anchor is just remembered as pending; the second call completes the link and
    // clears the pending state.
    ASSERT_TRUE(coder->SetLinkAnchor());
    EXPECT_TRUE(doc->HasPendingLink());
    Select(QStringLiteral("second"), 400);
    ASSERT_TRUE(coder->SetLinkAnchor());
    EXPECT_FALSE(doc->HasPendingLink());
    // One link takes two rows in the store.
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_LINKS), 2);

    const int code = doc->NewCode(0, QStringLiteral("M"), 0);
    ASSERT_TRUE(coder->CodeSelection(code, false));
    // The id is kept from before the move, because the move rewrites the existing coding: its
    // range and preview change, and it stays the first row.
    const int codingId = Codings().first().id;
    Select(QStringLiteral("moved here"), 700);
    ASSERT_TRUE(coder->MoveCodingToSelection(codingId));
    const CodingRow moved = Codings().first();
    EXPECT_EQ(std::tie(moved.startChar, moved.finishChar), std::make_tuple(700, 710));
    EXPECT_EQ(moved.preview, QStringLiteral("moved here"));
    // An id that no coding has is refused.
    EXPECT_FALSE(coder->MoveCodingToSelection(codingId + 999));
}

// A frame over a project with one open text whose dialogs answer by script.
class ObjectFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    bool confirm = true;
    // Shared by both confirmation methods, so a test counts questions without caring which of the
    // two was asked.
    int confirmations = 0;
    // Used up from the front, one per dialog. An empty list acts as a cancelled dialog:
    // EditCodingComment returns false and leaves the comment untouched.
    QList<QString> commentAnswers;
    int filterPopups = 0;
    bool ConfirmAtPoint(int, const QPoint &) override
    {
        ++confirmations;
        return confirm;
    }
    bool ConfirmCaptionAtPoint(const QString &, const QPoint &) override
    {
        ++confirmations;
        return confirm;
    }
    bool EditCodingComment(QString &comment) override
    {
        if (commentAnswers.isEmpty())
            return false;
        comment = commentAnswers.takeFirst();
        return true;
    }
    void ShowCodingFilterPopupAt(const QPoint &) override { ++filterPopups; }
};

// The tests select by position in the plain text of this: Alpha is 0 to 5, beta 6 to 10. The first
// paragraph has 17 characters and its break takes one more, so Delta is 18 to 23.
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

// Runs a real frame with an open text and one code, so that a request passes through the same
// handlers as in use; the outcome is read from the store, the browser and the format bar.
class ObjectFrameTest : public FrameTest
{
protected:
    void TearDown() override
    {
        FrameTest::TearDown();
        DropBundle();
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        UseBundle();
        frame = std::make_unique<ObjectFrame>(doc.get(), &profile, false);
        // frame keeps ownership; f is a typed view of the same object, needed to reach the
        // scripted answers and counters.
        f = static_cast<ObjectFrame *>(frame.get());
        frame->show();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        groupId = groups.first();
        textId = doc->NewText(groupId, QStringLiteral("Interview"));
        RowCursor row;
        // The content is written to the store before OpenText, so that the browser loads this text
        // and the positions used in the tests exist.
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        // Length of the plain text: 17 + 1 + 14 + 1 + 5 = 38, counting the two paragraph breaks.
        row.SetInt(TEXT_FIELD_SIZE, 38);
        ASSERT_TRUE(row.WriteRow(true, false));
        codeA = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        browser = frame->GetDocumentBrowser();
        ASSERT_NE(browser, nullptr);
        // Registers the browser if nothing has done so yet, and avoids a second registration
        // otherwise.
        if (!browser->m_pRegistry)
            doc->m_panes.Register(browser);
        browser->resize(500, 300);
        browser->show();
        ASSERT_TRUE(doc->OpenText(textId));
        // Lets events queued by showing and opening run now, not in the middle of a test.
        QApplication::processEvents();
    }

    // The request goes out through the document tree's pane whatever sender id is given. It is
    // passed by reference, so the caller reads the answer from the same object.
    bool Send(PaneRequest &request, int sender = IDC_DOCUMENT_TREE_PANE)
    {
        CPaneWnd *tree = frame->GetPane(IDC_DOCUMENT_TREE_PANE);
        request.SetSender(tree, sender);
        return tree->SendNotify(request);
    }

    // Mode 0 asks whether the drop is possible and mode 1 carries it out. The request is returned
    // after handling, so that the tests can look at answered and Effect(). Key state stays at its
    // default.
    DropRequest Drop(int dragged, int draggedId, int target, int targetId, int mode)
    {
        DropRequest drop;
        drop.mode = mode;
        drop.draggedTopic = dragged;
        drop.draggedId = draggedId;
        drop.targetTopic = target;
        drop.targetId = targetId;
        Send(drop);
        return drop;
    }

    // Calls the frame's handler directly, without going through a pane. Sender 0 comes with a null
    // pane and stands for a click from elsewhere, such as a list.
    void RightClick(int kind, int id, int sender, QList<std::uint32_t> selection = {})
    {
        ObjectNotify click(NTF_RCLICK_OBJECT);
        click.topic = kind;
        click.id = id;
        click.selection = selection;
        click.SetSender(sender ? frame->GetPane(sender) : nullptr, sender);
        frame->OnPaneContextMenu(click);
    }

    ObjectFrame *f = nullptr;
    CDocumentBrowserWnd *browser = nullptr;
    int groupId = 0, textId = 0, codeA = 0;
};

TEST_F(ObjectFrameTest, ACodeDroppedOnTheSelectionCodesIt)
{
    // No selection: no drop, and a query never writes.
    EXPECT_EQ(Drop(8, codeA, 15, 0, 0).Effect(), DROPEFFECT_NONE);
    browser->Editor()->SetSel(6, 10);
    EXPECT_EQ(Drop(8, codeA, 15, 0, 0).Effect(), DROPEFFECT_MOVE);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 0);

    // Codes and texts are both activated first, because the test goes on to expect the new coding
    // among the retrieved ones.
    doc->ActivateAllCodes(true, false);
    doc->ActivateAllTexts(true, false);
    DropRequest drop = Drop(8, codeA, 15, 0, 1);
    EXPECT_TRUE(drop.answered);
    ASSERT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 1);
    EXPECT_EQ(doc->m_nRetrievedCodings, 1);
    EXPECT_EQ(browser->Marks().codings.size(), 1);
    QList<int> ids;
    QStringList texts;
    frame->FormatBar()->GetCodeList(ids, texts);
    // Fatal, because first() needs at least one entry. The code just used must head the list.
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.first(), codeA);

    // A selection dropped on a code codes it with that code.
    const int codeB = doc->NewCode(0, QStringLiteral("Beta"), 0);
    // Selects "Delta" in the second paragraph, a passage not coded yet.
    browser->Editor()->SetSel(18, 23);
    EXPECT_TRUE(Drop(15, 0, 8, codeB, 1).answered);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 2);

    // A pair the table does not list is refused in drop mode.
    DropRequest refused = Drop(8, codeA, 5, textId, 1);
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 2);
}

TEST_F(ObjectFrameTest, DropsCarryOutTheirActionsAndQueriesChangeNothing)
{
    // Gives codeA exactly one subcode, so copying its subcodes to the top adds one row.
    const int sub = doc->NewCode(codeA, QStringLiteral("Sub"), 0);
    ASSERT_GT(sub, 0);
    const int otherText = doc->NewText(groupId, QStringLiteral("Other"));
    struct Case {
        const char *name;
        int dragged, draggedId, target, targetId, keys, topic, growth;
    } cases[] = {
        {"group on the sets root makes a set", 2, groupId, 3, 0, 0, TOPIC_TEXTSETS, 1},
        {"Ctrl: text duplicated into its group", 5, textId, 2, groupId, 2, TOPIC_TEXTS, 1},
        {"Ctrl: text duplicated beside a text", 5, textId, 5, otherText, 2, TOPIC_TEXTS, 1},
        {"Ctrl: a code's subcodes copied to the top", 8, codeA, 7, 0, 2, TOPIC_CODEWORDS, 1},
        {"a text moved in its tree: the tree's business", 5, textId, 2, groupId, 0, TOPIC_TEXTS, 0},
    };
    // The cases run one after another on the same project, and earlier ones leave rows behind. The
    // count is therefore read again each time and the growth compared with it.
    for (const Case &c : cases) {
        const int before = doc->m_store.GetRowCount(c.topic);
        // The same pair is first sent as a query: it must be answered and leave the row count
        // alone.
        DropRequest query = Drop(c.dragged, c.draggedId, c.target, c.targetId, 0);
        EXPECT_TRUE(query.answered) << c.name;
        EXPECT_EQ(doc->m_store.GetRowCount(c.topic), before) << c.name;
        // Built by hand and not with Drop(), because the case's key state has to go in; 2 stands
        // for Ctrl.
        DropRequest drop;
        drop.mode = 1;
        drop.keys = c.keys;
        drop.draggedTopic = c.dragged;
        drop.draggedId = c.draggedId;
        drop.targetTopic = c.target;
        drop.targetId = c.targetId;
        Send(drop);
        EXPECT_TRUE(drop.answered) << c.name;
        EXPECT_EQ(doc->m_store.GetRowCount(c.topic), before + c.growth) << c.name;
    }
    // A text on the browser opens it; on the open text there is no drop.
    EXPECT_FALSE(Drop(5, textId, 15, 0, 1).answered);
    EXPECT_TRUE(Drop(5, otherText, 15, 0, 1).answered);
    EXPECT_EQ(doc->m_nOpenTextId, otherText);
}

TEST_F(ObjectFrameTest, MenusAndTheContext)
{
    // A code in the code tree, with and without a selection in the browser.
    RightClick(8, codeA, IDC_CODE_TREE_PANE);
    ASSERT_EQ(f->shownMenus.size(), 1);
    EXPECT_FALSE(f->shownMenus.last().contains(20061));
    browser->Editor()->SetSel(0, 5);
    RightClick(8, codeA, IDC_CODE_TREE_PANE);
    EXPECT_TRUE(f->shownMenus.last().contains(20061));
    // Three texts selected in a list: no menu; the stripes' empty place: the filter popup.
    RightClick(5, textId, 0, {1, 2, 3});
    // The count is still 2, so the click on three texts from sender 0 has shown nothing.
    EXPECT_EQ(f->shownMenus.size(), 2);
    RightClick(10, 0, IDC_BROWSER_PANE);
    EXPECT_EQ(f->filterPopups, 1);

    // The context is cleared after every command but the one with a further menu.
    RightClick(8, codeA, IDC_CODE_TREE_PANE);
    frame->OnContextCommand(20084);
    EXPECT_EQ(frame->GetObjectContext().id, codeA);
    // Even a command that does nothing clears the context, so a later command cannot act on an
    // object left over from an old menu.
    frame->OnContextCommand(20099); // a command without action
    EXPECT_EQ(frame->GetObjectContext().id, 0);
    EXPECT_EQ(frame->GetObjectContext().kind, 0);

    // 20061 codes the selection with the context's code.
    browser->Editor()->SetSel(0, 5);
    // Puts the object in directly, as a menu would have done, so that the command can be run
    // without showing one.
    frame->SetCommandContext(8, codeA, QPoint(), 0);
    frame->OnContextCommand(20061);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 1);
    // 5798 takes the code of the newest coding.
    browser->Editor()->SetSel(6, 10);
    // The newest coding is the one made just above with codeA. The selection has moved to another
    // passage, because coding the same passage with the same code again would add no row.
    EXPECT_TRUE(frame->RunCommand(5798));
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), 2);

    // The same three texts in the document tree: its full menu.
    const qsizetype shown = f->shownMenus.size();
    RightClick(5, textId, IDC_DOCUMENT_TREE_PANE, {1, 2, 3});
    ASSERT_EQ(f->shownMenus.size(), shown + 1);
    EXPECT_TRUE(f->shownMenus.last().contains(20020));
    EXPECT_TRUE(f->shownMenus.last().contains(20025));
}

TEST_F(ObjectFrameTest, DeleteAsksWhenTheOptionSaysSo)
{
    // The second case pairs the answer false with a deletion: with the option off nobody is asked,
    // so the answer plays no part.
    struct Case {
        bool option, answer, deleted;
        int asked;
    } cases[] = {{true, false, false, 1}, {false, false, true, 0}, {true, true, true, 1}};
    for (const Case &c : cases) {
        // A new code for each round, since the round before may have deleted its own.
        const int code = doc->NewCode(0, QStringLiteral("Doomed"), 0);
        doc->m_options.m_bConfirmDelete = c.option;
        f->confirm = c.answer;
        f->confirmations = 0;
        frame->SetCommandContext(8, code, QPoint(5, 5), 0);
        frame->OnContextCommand(20064);
        RowCursor row;
        // A row that can no longer be read counts as deleted.
        EXPECT_EQ(!doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false), c.deleted);
        EXPECT_EQ(f->confirmations, c.asked);
        // The context is cleared in all three cases, also when the deletion was declined.
        EXPECT_EQ(frame->GetObjectContext().id, 0);
    }
}

TEST_F(ObjectFrameTest, ClicksAndDoubleClicks)
{
    ObjectNotify click(NTF_CLICK_OBJECT);
    click.topic = 5;
    click.id = textId;
    // The Ctrl state makes a click on a text toggle it: the first one activates, the second
    // deactivates. It stays set for the group clicks further down, where a second click must not
    // toggle back.
    click.keys = 2;
    Send(click);
    EXPECT_TRUE(doc->IsObjectActivated(5, textId));
    Send(click);
    EXPECT_FALSE(doc->IsObjectActivated(5, textId));
    click.topic = 2;
    click.id = groupId;
    Send(click);
    Send(click); // a group always activates
    EXPECT_TRUE(doc->IsObjectActivated(5, textId));
    // The group holds one text, and the first pane shows the number of activated texts.
    EXPECT_EQ(frame->StatusBar()->GetPaneText(0), QStringLiteral("1"));

    // A comment left as it was writes nothing; a long one is cut to 63.
    CodingRow coding;
    // The coding is inserted straight into the document, since just its id and its comment matter
    // for the double click.
    coding.textId = textId;
    coding.codeId = codeA;
    coding.startChar = 0;
    coding.finishChar = 5;
    coding.comment = QStringLiteral("same");
    int action = 0;
    doc->InsertCoding(coding, action);
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_CODINGS, keys);
    ASSERT_EQ(keys.size(), 1);
    ObjectNotify dbl(NTF_DBLCLK_OBJECT);
    dbl.topic = 10;
    dbl.id = keys.first();
    // One answer is used per double click: the first gives back the comment unchanged, the second
    // brings 70 characters.
    f->commentAnswers = {QStringLiteral("same"), QString(70, QLatin1Char('x'))};
    Send(dbl);
    Send(dbl);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, keys.first(), row, false));
    CodingRow stored;
    stored.ReadFrom(row);
    EXPECT_EQ(stored.comment, QString(63, QLatin1Char('x')));
}

} // namespace
