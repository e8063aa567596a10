// Object menus as data: the menu of each kind, its adjustment to the object
// and the renumbering of the code-set commands.

#include "mainframe/object_menu_model.h"

#include "platform/ui_strings.h"

namespace
{

// Fits an object's context menu, held as a tree of entries, to the object it was opened on.
// ContextMenuIdOf picks the menu from kind, sender and selection, AdjustObjectMenu strips and
// retitles its entries from a state the caller has filled, and RenumberObjectCommand maps a
// command id by kind. Nothing is kept between calls, and the one finding that concerns the
// document travels back in MenuAdjustResult. Removals by position count the entries left at that
// moment, so their order against the other removals must be kept.
constexpr int IDS_ACTIVATE = 57701;
constexpr int IDS_DEACTIVATE = 57702;
constexpr int IDS_PASTE_CUT_CODINGS = 57759;
constexpr int IDS_PASTE_COPIED_CODINGS = 57777;
constexpr int IDS_CODE_WITH_LAST_CODE = 545;

// An id the menu does not hold is passed over, so a list may name more items than the menu has.
void RemoveAll(MenuEntry &popup, std::initializer_list<int> ids)
{
    for (int id : ids)
        RemoveMenuItemById(popup, id);
}

// Changes the first match only, unlike removal by id, and does nothing when the item is absent.
void SetText(MenuEntry &popup, int id, const QString &text)
{
    if (MenuEntry *item = FindMenuItem(popup, id))
        item->text = text;
}

// The caption names what the command will do, not the present state: an activated object gets
// IDS_DEACTIVATE.
void ActivationCaption(MenuEntry &popup, int id, bool activated)
{
    SetText(popup, id, UiString(activated ? IDS_DEACTIVATE : IDS_ACTIVATE));
}

// A code with a text variable offers to delete it (20124), one without to
// make it (20125): never the command that cannot act.
void CodeVariableItems(MenuEntry &popup, bool hasVariable)
{
    RemoveMenuItemById(popup, hasVariable ? 20125 : 20124);
}

// Item 20083: pasting the codings that were cut or copied from another code.
void PasteCodingsItem(MenuEntry &popup, const MenuAdjustState &s, MenuAdjustResult &result)
{
    // Pasting needs a source code that still has codings and is not the clicked code itself: with
    // source 7 and object 7 the item goes.
    const bool offered = s.clipboardCodeId != 0 && s.clipboardCodeId != s.objectCodeId &&
                         s.clipboardCodeHasCodings;
    if (!offered) {
        RemoveMenuItemById(popup, 20083);
        return;
    }
    // The flag is raised only for a source that passed the test above; a nameless code without
    // codings has already returned.
    if (s.clipboardCodeName.isEmpty()) {
        RemoveMenuItemById(popup, 20083);
        result.forgetClipboardCode = true;
        return;
    }
    SetText(popup, 20083,
            MenuTextWithName(s.clipboardCut ? IDS_PASTE_CUT_CODINGS : IDS_PASTE_COPIED_CODINGS,
                             s.clipboardCodeName));
}

void AdjustCodeMenu(MenuEntry &popup, const MenuAdjustState &s, MenuAdjustResult &result)
{
    const bool several = s.selectedCount > 1;
    if (s.senderId == MENU_SENDER_CODE_TREE) {
        ActivationCaption(popup, 20068, s.activated);
        // Position 4 is taken before any removal by id in this branch, since those could shift the
        // entries.
        if (s.markerCode)
            RemoveMenuItemAt(popup, 4);
        if (!s.browserSelection)
            RemoveMenuItemById(popup, 20061);
        if (!s.hasCodings)
            RemoveAll(popup, {20081, 20082});
        PasteCodingsItem(popup, s, result);
        CodeVariableItems(popup, s.hasCodeVariable);
        if (!s.subcodeTreeCopied)
            RemoveMenuItemById(popup, 20136);
        if (!s.hasSubcodes)
            RemoveMenuItemById(popup, 20143);
    } else if (several) {
        // The higher position goes first: removing 17 before 20 would move the entry meant by 20
        // to 19.
        RemoveMenuItemAt(popup, 20);
        RemoveMenuItemAt(popup, 17);
        RemoveAll(popup, {20125, 20124, 20081, 20082, 20083, 20069, 20065, 20066, 20061, 20068,
                          20067, 20084, 20135, 20062, 20063, 20143});
    } else {
        // Position 20 goes before 4, so both count in the menu as it was loaded.
        RemoveMenuItemAt(popup, 20);
        if (s.markerCode)
            RemoveMenuItemAt(popup, 4);
        CodeVariableItems(popup, s.hasCodeVariable);
        RemoveAll(popup, {20081, 20082, 20083, 20069, 20065, 20066});
        if (!s.browserSelection)
            RemoveMenuItemById(popup, 20061);
        RemoveMenuItemById(popup, 20068);
        if (!s.hasSubcodes)
            RemoveMenuItemById(popup, 20143);
    }
    // This runs after all three branches, so several selected codes in the code tree lose both
    // items too, even with the modeler open and a subcode tree copied.
    if (!s.modelerOpen || several)
        RemoveMenuItemById(popup, 20126);
    if (!s.subcodeTreeCopied || several)
        RemoveMenuItemById(popup, 20136);
}

} // namespace

// Searches depth first and matches items only, not a popup's own id. The pointer leads into the
// tree's child list, so use it before entries are added or removed there.
MenuEntry *FindMenuItem(MenuEntry &popup, int id)
{
    for (MenuEntry &child : popup.children) {
        if (child.kind == MenuEntry::ITEM && child.id == id)
            return &child;
        if (child.kind == MenuEntry::POPUP)
            if (MenuEntry *found = FindMenuItem(child, id))
                return found;
    }
    return nullptr;
}

bool RemoveMenuItemById(MenuEntry &popup, int id)
{
    bool removed = false;
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (qsizetype i = popup.children.size() - 1; i >= 0; --i) {
        MenuEntry &child = popup.children[i];
        if (child.kind == MenuEntry::ITEM && child.id == id) {
            popup.children.removeAt(i);
            removed = true;
        } else if (child.kind == MenuEntry::POPUP) {
            // The recursive call stands left of the || on purpose: the other way round, an earlier
            // hit would skip it and leave the id in this submenu.
            removed = RemoveMenuItemById(child, id) || removed;
        }
    }
    return removed;
}

// Counts the popup's direct children of whatever kind; a position outside the list changes nothing
// and gives false.
bool RemoveMenuItemAt(MenuEntry &popup, int position)
{
    if (position < 0 || position >= popup.children.size())
        return false;
    popup.children.removeAt(position);
    return true;
}

QString MenuTextWithName(int stringId, const QString &name, const QString &number)
{
    QString safe = name;
    safe.replace(QLatin1Char('&'), QLatin1String("&&"));
    QStringList args{safe};
    // Tests for null, not empty: the default argument adds nothing, while an empty but non-null
    // number still fills its placeholder.
    if (!number.isNull())
        args << number;
    return UiFormat(UiString(stringId), args);
}

int ContextMenuIdOf(int kind, int objectId, int senderId, int selectedCount, bool codingHasCode)
{
    switch (kind) {
    case 1: return 143;
    case 2: return 146;
    case 3: return 147;
    case 4: return 148;
    case 5:
        // Several selected texts get a menu only from the document tree: a count of 2 gives 135
        // there and 0 elsewhere.
        return senderId == MENU_SENDER_DOCUMENT_TREE || selectedCount <= 1 ? 135 : 0;
    case 6: return 149;
    case 7: return 150;
    case 8: return 151;
    case 10:
        // Tested before codingHasCode, which therefore plays no part without an object.
        if (objectId == 0)
            return CODING_FILTER_POPUP;
        return codingHasCode ? 152 : 0;
    case 11: return objectId != 0 ? 154 : 155;
    case 14: return 180;
    case 15: return 242;
    case 17:
    case 20: return 181;
    case 23: return 1002;
    case 24: return 1003;
    case 25: return 1004;
    default: return 0;
    }
}

MenuAdjustResult AdjustObjectMenu(MenuEntry &popup, const MenuAdjustState &s)
{
    MenuAdjustResult result;
    switch (s.kind) {
    case 2:
        if (!s.modelerOpen)
            RemoveMenuItemById(popup, 20131);
        break;
    case 4:
        if (!s.modelerOpen)
            RemoveMenuItemById(popup, 20129);
        break;
    case 5:
        if (s.senderId == MENU_SENDER_DOCUMENT_TREE) {
            ActivationCaption(popup, 20020, s.activated);
        } else {
            // Taken from the highest position down and before the removals by id, so 18, 15 and 8
            // all refer to the untouched menu.
            RemoveMenuItemAt(popup, 18);
            RemoveMenuItemAt(popup, 15);
            RemoveMenuItemAt(popup, 8);
            RemoveAll(popup, {20020, 20026, 20025, 20023, 20027, 20028, 20116});
        }
        if (!s.modelerOpen)
            RemoveMenuItemById(popup, 20130);
        break;
    case 6:
        ActivationCaption(popup, 20045, s.activated);
        break;
    case 7:
        if (!s.subcodeTreeCopied)
            RemoveMenuItemById(popup, 20136);
        break;
    case 8:
        AdjustCodeMenu(popup, s, result);
        break;
    case 10:
        if (!s.modelerOpen) {
            // Position 4 has to go before 20127, whose removal could shift it; case 11 keeps the
            // same order.
            RemoveMenuItemAt(popup, 4);
            RemoveMenuItemById(popup, 20127);
        }
        break;
    case 11:
        if (!s.modelerOpen) {
            RemoveMenuItemAt(popup, 2);
            RemoveMenuItemById(popup, 20128);
        }
        break;
    case 15:
        if (s.lastCodingCodeName.isEmpty())
            RemoveMenuItemById(popup, 5798);
        else
            SetText(popup, 5798, MenuTextWithName(IDS_CODE_WITH_LAST_CODE, s.lastCodingCodeName));
        break;
    case 17: {
        const bool noCategory = !s.dictionaryCategorySelected;
        if (noCategory)
            RemoveMenuItemById(popup, 20114);
        if (s.wordOverviewSecondMode)
            RemoveMenuItemById(popup, 20115);
        // Here position 1 counts after the removals by id, and it goes only when both 20114 and
        // 20115 were to be dropped.
        if (noCategory && s.wordOverviewSecondMode)
            RemoveMenuItemAt(popup, 1);
        break;
    }
    case 20:
        RemoveAll(popup, {20114, 20115});
        RemoveMenuItemAt(popup, 1);
        break;
    case 25:
        ActivationCaption(popup, 20068, s.activated);
        // The marker code's entry sits at 2 in this menu, not at 4 as in the code menu.
        if (s.markerCode)
            RemoveMenuItemAt(popup, 2);
        if (!s.browserSelection)
            RemoveMenuItemById(popup, 20061);
        CodeVariableItems(popup, s.hasCodeVariable);
        if (!s.modelerOpen)
            RemoveMenuItemById(popup, 20126);
        break;
    default:
        break;
    }
    return result;
}

int RenumberObjectCommand(int kind, int id)
{
    struct Row {
        int kind, from, to;
    };
    static const Row rows[] = {
        {23, 20030, 20148}, {23, 20031, 20144}, {23, 20032, 20145}, {23, 20033, 20146},
        {23, 20034, 20147}, {23, 20036, 20149}, {24, 20037, 20150}, {24, 20038, 20151},
        {24, 20039, 20157}, {24, 20040, 20153}, {24, 20041, 20155}, {24, 20042, 20156},
        {24, 20044, 20154}, {25, 20064, 20158},
    };
    // Kind and id must both match: 20030 becomes 20148 for kind 23 and stays 20030 for other
    // kinds. No result is itself a source id, so renumbering twice does no harm.
    for (const Row &row : rows)
        if (row.kind == kind && row.from == id)
            return row.to;
    return id;
}

bool KeepsObjectContext(int id)
{
    return id == 20084;
}
