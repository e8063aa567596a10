// Menus, strips and accelerator tables of the language bundle.

#include "ui/menu_resources.h"

#include "platform/ui_strings.h"

#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStringList>

namespace
{

// Turns small line-based texts into menus, strips and accelerator tables, and turns accelerators
// back into key combinations and menu texts. Each Load function reads a resource by id and hands
// the text to its Parse function, which walks the numbered lines from MeaningfulLines and stops at
// the first bad one. Parsers empty the caller's result first, build in a local one and copy it
// over only on success, so a damaged text never leaves half a table. Key names shown to the user
// come from the string table, with English as the fallback.
bool Fail(QString *error, int line, const QString &why)
{
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
}

// The lines of a file with their numbers, comments and blank lines left out.
QList<QPair<int, QString>> MeaningfulLines(const QString &text)
{
    QList<QPair<int, QString>> lines;
    const QStringList raw = text.split(QLatin1Char('\n'));
    for (int i = 0; i < raw.size(); ++i) {
        // Trimming also takes off the '\r' of Windows line ends and lets a comment be indented.
        const QString line = raw[i].trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines.append({i + 1, line});
    }
    return lines;
}

// A command id: a positive number a menu item or button can carry.
bool ParseId(const QString &word, int *id)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    // Zero passes, because a strip uses it as a separator; menu items and accelerators refuse it
    // themselves. The upper limit is 65535.
    if (!ok || value < 0 || value > 0xFFFF)
        return false;
    *id = value;
    return true;
}

// The rest of a line as a quoted text; true with an empty text when there is none.
bool ParseQuoted(const QString &rest, QString *text)
{
    const QString r = rest.trimmed();
    if (r.isEmpty()) {
        text->clear();
        return true;
    }
    // The size test keeps a lone quotation mark from counting as both the opening and the closing
    // one.
    if (r.size() < 2 || !r.startsWith(QLatin1Char('"')) || !r.endsWith(QLatin1Char('"')))
        return false;
    *text = r.mid(1, r.size() - 2).replace(QLatin1String("\\t"), QLatin1String("\t"));
    return true;
}

// Tells through found whether the file could be opened, since an empty file gives an empty text as
// well.
QString ReadResource(const QString &path, bool *found)
{
    QFile file(path);
    *found = file.open(QIODevice::ReadOnly);
    if (!*found)
        return QString();
    const QByteArray bytes = file.readAll();
    return QString::fromUtf8(bytes);
}

// Goes depth first in menu order. Popups and separators add no id of their own, and an id used
// twice is listed twice.
void CollectIds(const QList<MenuEntry> &entries, QList<int> &ids)
{
    for (const MenuEntry &e : entries) {
        if (e.kind == MenuEntry::ITEM)
            ids.append(e.id);
        else if (e.kind == MenuEntry::POPUP)
            CollectIds(e.children, ids);
    }
}

} // namespace

// Keeps the open popups on a stack: POPUP pushes, END pops, and items and separators go to the
// innermost. For POPUP "A", POPUP "B", ITEM 5, END, END, the item lands in B, B in A, and A in the
// result. A text without any lines is valid and gives an empty menu.
bool ParseMenuText(const QString &text, MenuDefinition *menu, QString *error)
{
    menu->popups.clear();
    MenuDefinition result;
    // The popups being filled, innermost last.
    QList<MenuEntry> stack;
    for (const auto &[number, line] : MeaningfulLines(text)) {
        // Only a blank ends the keyword, so a tab in its place makes the keyword unknown. Case
        // does not matter.
        const int blank = line.indexOf(QLatin1Char(' '));
        const QString keyword = (blank < 0 ? line : line.left(blank)).toUpper();
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
        if (keyword == QLatin1String("POPUP")) {
            MenuEntry popup;
            popup.kind = MenuEntry::POPUP;
            if (!ParseQuoted(rest, &popup.text) || popup.text.isEmpty())
                return Fail(error, number, QStringLiteral("a popup needs a text"));
            stack.append(popup);
        } else if (keyword == QLatin1String("END")) {
            if (stack.isEmpty())
                return Fail(error, number, QStringLiteral("END without POPUP"));
            // Entries are held by value, so a popup is handed to its parent only once it is
            // complete; a copy made earlier would miss later children.
            MenuEntry done = stack.takeLast();
            if (stack.isEmpty())
                result.popups.append(done);
            else
                stack.last().children.append(done);
        } else if (keyword == QLatin1String("SEPARATOR")) {
            if (stack.isEmpty())
                return Fail(error, number, QStringLiteral("separator outside a popup"));
            MenuEntry separator;
            separator.kind = MenuEntry::SEPARATOR;
            stack.last().children.append(separator);
        } else if (keyword == QLatin1String("ITEM")) {
            if (stack.isEmpty())
                return Fail(error, number, QStringLiteral("item outside a popup"));
            const int idEnd = rest.indexOf(QLatin1Char(' '));
            MenuEntry item;
            // The kind stays at its default, ITEM. For ITEM 5 "Open" the id ends at position 1 of
            // the rest, and what follows goes to ParseQuoted, which trims the blank.
            if (!ParseId(idEnd < 0 ? rest : rest.left(idEnd), &item.id) || item.id == 0)
                return Fail(error, number, QStringLiteral("an item needs a command id"));
            if (!ParseQuoted(idEnd < 0 ? QString() : rest.mid(idEnd), &item.text))
                return Fail(error, number, QStringLiteral("bad item text"));
            stack.last().children.append(item);
        } else {
            return Fail(error, number, QStringLiteral("unknown keyword"));
        }
    }
    if (!stack.isEmpty())
        return Fail(error, 0, QStringLiteral("POPUP without END"));
    *menu = result;
    return true;
}

// The first meaningful line has to be the size, and each one after it a single id. Unlike a menu
// or an accelerator table, a strip without lines is an error, as it has no size.
bool ParseStripText(const QString &text, StripDefinition *strip, QString *error)
{
    *strip = StripDefinition();
    StripDefinition result;
    bool sized = false;
    for (const auto &[number, line] : MeaningfulLines(text)) {
        if (!sized) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool okW = false;
            bool okH = false;
            if (words.size() == 3 && words[0].toUpper() == QLatin1String("SIZE")) {
                result.width = words[1].toInt(&okW);
                result.height = words[2].toInt(&okH);
            }
            // Both sides must lie between 1 and 256. A wrong word count or keyword leaves okW and
            // okH false and so ends here too.
            if (!okW || !okH || result.width < 1 || result.height < 1 || result.width > 256 ||
                result.height > 256)
                return Fail(error, number, QStringLiteral("the strip must start with SIZE w h"));
            sized = true;
            continue;
        }
        int id = 0;
        if (!ParseId(line, &id))
            return Fail(error, number, QStringLiteral("not a command id"));
        result.ids.append(id);
    }
    if (!sized)
        return Fail(error, 0, QStringLiteral("empty strip"));
    *strip = result;
    return true;
}

bool ParseAccelText(const QString &text, QList<AccelEntry> *table, QString *error)
{
    table->clear();
    QList<AccelEntry> result;
    for (const auto &[number, line] : MeaningfulLines(text)) {
        // Key and command are apart by blanks or tabs, as hand-written tables have them.
        static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        AccelEntry entry;
        if (words.size() != 2 || !ParseId(words[1], &entry.command) || entry.command == 0)
            return Fail(error, number, QStringLiteral("expected: key command"));
        const QKeySequence sequence =
            QKeySequence::fromString(words[0], QKeySequence::PortableText);
        // Exactly one key press is accepted: "Ctrl+K,Ctrl+S" counts two and is refused. The count
        // is tested first because an empty sequence has no element 0.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
            return Fail(error, number, QStringLiteral("unknown key"));
        const QKeyCombination combination = sequence[0];
        entry.key = combination.key();
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        // The flags start with ACCEL_VIRTKEY, so "Ctrl+Shift+S" ends as 0x01 + 0x08 + 0x04 = 0x0D,
        // with the bare S in key.
        if (mods & Qt::AltModifier)
            entry.flags |= ACCEL_ALT;
        if (mods & Qt::ControlModifier)
            entry.flags |= ACCEL_CONTROL;
        if (mods & Qt::ShiftModifier)
            entry.flags |= ACCEL_SHIFT;
        result.append(entry);
    }
    *table = result;
    return true;
}

QString MenuResourcePath(int id)
{
    return QStringLiteral(":/lang/menus/%1.txt").arg(id);
}

QString StripResourcePath(int id)
{
    return QStringLiteral(":/lang/strips/%1.txt").arg(id);
}

QString AccelResourcePath(int id)
{
    return QStringLiteral(":/lang/accel/%1.txt").arg(id);
}

// A file that cannot be opened counts as MISSING, one that does not parse as DAMAGED; the menu is
// empty in both cases. The parser's reason is not passed on.
ResourceState LoadMenuResource(int id, MenuDefinition *menu)
{
    bool found = false;
    const QString text = ReadResource(MenuResourcePath(id), &found);
    if (!found) {
        *menu = MenuDefinition();
        return ResourceState::MISSING;
    }
    return ParseMenuText(text, menu) ? ResourceState::OK : ResourceState::DAMAGED;
}

// The same steps as for menus; an existing but empty file is DAMAGED here, as it lacks the size.
ResourceState LoadStripResource(int id, StripDefinition *strip)
{
    bool found = false;
    const QString text = ReadResource(StripResourcePath(id), &found);
    if (!found) {
        *strip = StripDefinition();
        return ResourceState::MISSING;
    }
    return ParseStripText(text, strip) ? ResourceState::OK : ResourceState::DAMAGED;
}

// An existing file without entries is OK and gives an empty table, so callers can tell it from
// MISSING.
ResourceState LoadAccelResource(int id, QList<AccelEntry> *table)
{
    bool found = false;
    const QString text = ReadResource(AccelResourcePath(id), &found);
    if (!found) {
        table->clear();
        return ResourceState::MISSING;
    }
    return ParseAccelText(text, table) ? ResourceState::OK : ResourceState::DAMAGED;
}

QList<int> MenuCommandIds(const MenuDefinition &menu)
{
    QList<int> ids;
    CollectIds(menu.popups, ids);
    return ids;
}

// Reverses the flag mapping of ParseAccelText; ACCEL_VIRTKEY has no modifier and is ignored.
QKeyCombination AccelKeyCombination(const AccelEntry &entry)
{
    Qt::KeyboardModifiers mods;
    if (entry.flags & ACCEL_ALT)
        mods |= Qt::AltModifier;
    if (entry.flags & ACCEL_CONTROL)
        mods |= Qt::ControlModifier;
    if (entry.flags & ACCEL_SHIFT)
        mods |= Qt::ShiftModifier;
    return QKeyCombination(mods, Qt::Key(entry.key));
}

namespace
{
// Names of the keys as the keyboards of the interface language print them
// ("Strg", "Entf" in German); English where the string table has none.
constexpr int IDS_KEY_CTRL = 142600;
constexpr int IDS_KEY_SHIFT = 142601;
constexpr int IDS_KEY_ALT = 142602;
constexpr int IDS_KEY_DELETE = 142603;
constexpr int IDS_KEY_INSERT = 142604;
constexpr int IDS_KEY_BACKSPACE = 142605;

// The fallback keeps a missing string from leaving a bare "+" in the menu text.
QString KeyName(int stringId, const char *english)
{
    const QString name = UiString(stringId);
    return name.isEmpty() ? QString::fromLatin1(english) : name;
}
} // namespace

QString AccelKeyText(const AccelEntry &entry)
{
    QString text;
    if (entry.flags & ACCEL_ALT)
        text += KeyName(IDS_KEY_ALT, "Alt") + u'+';
    if (entry.flags & ACCEL_CONTROL)
        text += KeyName(IDS_KEY_CTRL, "Ctrl") + u'+';
    if (entry.flags & ACCEL_SHIFT)
        text += KeyName(IDS_KEY_SHIFT, "Shift") + u'+';
    switch (entry.key) {
    case Qt::Key_Delete:
        text += KeyName(IDS_KEY_DELETE, "Del");
        break;
    case Qt::Key_Insert:
        text += KeyName(IDS_KEY_INSERT, "Ins");
        break;
    case Qt::Key_Backspace:
        text += KeyName(IDS_KEY_BACKSPACE, "Backspace");
        break;
    default:
        // The key goes in without its modifiers, which were written above; otherwise they would
        // appear twice.
        text += QKeySequence(entry.key).toString(QKeySequence::NativeText);
        break;
    }
    return text;
}

bool AppendAccelText(QString &text, int command, const QList<AccelEntry> &table)
{
    // The search starts at 1, so a tab at the very start is kept as part of the text.
    const int tab = text.indexOf(QLatin1Char('\t'), 1);
    if (tab > 0)
        text.truncate(tab);
    bool any = false;
    // Going backwards puts the last table entry first: with F12 and then Ctrl+S for one command,
    // "Save\tF2" becomes "Save\tCtrl+S, F12" in English.
    for (int i = int(table.size()) - 1; i >= 0; --i) {
        if (table[i].command != command)
            continue;
        // The tab is written only with the first key found, so a command without keys gets no
        // trailing tab.
        text += any ? QStringLiteral(", ") : QStringLiteral("\t");
        text += AccelKeyText(table[i]);
        any = true;
    }
    return any;
}
