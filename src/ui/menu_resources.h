#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

// Menus, tool bar strips and accelerator tables of the UI-language bundle,
// each a small text file of its own:
//   menus/<id>.txt   POPUP "text" ... END blocks holding ITEM <id> ["text"],
//                    SEPARATOR and nested POPUP blocks; an item without a
//                    text shows its command's string ("@STR<id>")
//   strips/<id>.txt  SIZE <width> <height>, then one command id a line
//                    (0 a separator); the images are bitmaps/<id>.png
//   accel/<id>.txt   one key a line: <key> <command id> (apart by blanks or
//                    tabs), the key as "Ctrl+Shift+S", "F12", "Return", "Esc"
// Lines starting with '#' are comments.

struct MenuEntry {
    enum Kind { ITEM, SEPARATOR, POPUP };
    Kind kind = ITEM;
    int id = 0;
    QString text; // as written, "@STR" markers not yet applied
    QList<MenuEntry> children;
};

struct MenuDefinition {
    QList<MenuEntry> popups; // the top-level entries, each a POPUP
};

struct StripDefinition {
    int width = 0;
    int height = 0;
    QList<int> ids; // 0 a separator
};

// Flags of an accelerator entry.
enum AccelFlag : int {
    ACCEL_VIRTKEY = 0x01,
    ACCEL_SHIFT = 0x04,
    ACCEL_CONTROL = 0x08,
    ACCEL_ALT = 0x10,
};

struct AccelEntry {
    int flags = ACCEL_VIRTKEY;
    int key = 0; // a Qt key code
    int command = 0;
};

enum class ResourceState { OK, MISSING, DAMAGED };

// Parsing; false with a short reason for a damaged text, leaving the result empty.
bool ParseMenuText(const QString &text, MenuDefinition *menu, QString *error = nullptr);
bool ParseStripText(const QString &text, StripDefinition *strip, QString *error = nullptr);
bool ParseAccelText(const QString &text, QList<AccelEntry> *table, QString *error = nullptr);

// The file of a resource in the bundle, e.g. ":/lang/menus/1000.txt".
QString MenuResourcePath(int id);
QString StripResourcePath(int id);
QString AccelResourcePath(int id);

ResourceState LoadMenuResource(int id, MenuDefinition *menu);
ResourceState LoadStripResource(int id, StripDefinition *strip);
ResourceState LoadAccelResource(int id, QList<AccelEntry> *table);

// Every command id a menu holds, nested popups included.
QList<int> MenuCommandIds(const MenuDefinition &menu);

// The key combination an accelerator entry stands for.
QKeyCombination AccelKeyCombination(const AccelEntry &entry);

// One key of an accelerator as the menus write it: "Alt+", "Ctrl+", "Shift+"
// in this order, then the key's name.
QString AccelKeyText(const AccelEntry &entry);

// Writes a command's keys after a tab into a menu text: an old tab part is
// cut first; the keys follow in the reverse order of the table, separated by
// ", ". False when the command has no key (the text is then only cut).
bool AppendAccelText(QString &text, int command, const QList<AccelEntry> &table);
