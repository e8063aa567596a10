#pragma once

// The object menus as data: which menu a right click shows, how the menu is
// adjusted to the object it was opened on, and how an object command is
// renumbered by the object's kind. Nothing here needs a window.

#include "ui/menu_resources.h"

#include <QString>

// Sender control ids of the two trees.
constexpr int MENU_SENDER_DOCUMENT_TREE = 508;
constexpr int MENU_SENDER_CODE_TREE = 510;

// Menu id of a right click on an object; 0 for no menu and
// CODING_FILTER_POPUP for the coding filter popup in place of a menu.
constexpr int CODING_FILTER_POPUP = -1;
int ContextMenuIdOf(int kind, int objectId, int senderId, int selectedCount, bool codingHasCode);

// What the adjustment of an object menu reads about its object and the
// program; the frame fills it from the document and its windows.
struct MenuAdjustState {
    int kind = 0;
    int senderId = 0;
    int selectedCount = 0;     // objects selected in the sender besides the clicked one
    bool modelerOpen = false;
    bool activated = false;    // the object (for a set entry its code)
    bool markerCode = false;
    bool browserSelection = false;
    bool hasCodings = false;
    bool hasSubcodes = false;
    bool hasCodeVariable = false;
    bool subcodeTreeCopied = false;
    // The code whose codings were cut or copied: 0 none; its name, empty when
    // the name cannot be found.
    int clipboardCodeId = 0;
    bool clipboardCut = false;
    bool clipboardCodeHasCodings = false;
    QString clipboardCodeName;
    int objectCodeId = 0;      // the code of a kind 8 or 25 object
    QString lastCodingCodeName; // kind 15: the code of the newest coding, empty for none
    bool dictionaryCategorySelected = false; // dictionary window open with a category chosen
    bool wordOverviewSecondMode = false;
};

// What adjusting did beyond the menu: the document must forget its cut or
// copied code when its name is gone.
struct MenuAdjustResult {
    bool forgetClipboardCode = false;
};

// Adjusts the first popup of an object menu; items are removed by command id
// (every occurrence) or by position in the menu as it stands at that moment;
// texts set here are final (no string markers).
MenuAdjustResult AdjustObjectMenu(MenuEntry &popup, const MenuAdjustState &state);

// A name put into a menu text: "&" doubled so the name changes neither the
// format nor the mnemonics, then the format's placeholders filled.
QString MenuTextWithName(int stringId, const QString &name, const QString &number = QString());

// The command an object command becomes for the object's kind (the code-set
// menus share their ids with the text-set menus).
int RenumberObjectCommand(int kind, int id);
// Whether the object context stays after the command ran (only the command
// that opens a further menu on the same object keeps it).
bool KeepsObjectContext(int id);

// Removal helpers, exposed for the adjustments and their tests.
bool RemoveMenuItemById(MenuEntry &popup, int id);
bool RemoveMenuItemAt(MenuEntry &popup, int position);
MenuEntry *FindMenuItem(MenuEntry &popup, int id);
