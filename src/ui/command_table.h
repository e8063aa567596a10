#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QIcon;
class QMenu;

// What an update callback may say about one command before its menu item or
// button shows: enabled, checked and, for menu items, a new text.
struct CCmdUI {
    int m_nID = 0;
    bool m_bEnabled = true;
    bool m_bChecked = false;
    bool m_bCheckSet = false;
    bool m_bTextSet = false;
    bool m_bFromMenu = false; // the update comes from a menu that opens
    QString m_text;
    QMenu *m_pMenu = nullptr; // the menu that opens, when it comes from one

    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(bool on = true)
    {
        m_bChecked = on;
        m_bCheckSet = true;
    }
    void SetText(const QString &text)
    {
        m_text = text;
        m_bTextSet = true;
    }
};

// The tool tip of a tool bar or caption button command: what its string holds
// after the first line break (without one, the menu text without its "&" and
// its closing "..."), trimmed, at most 79 characters.
QString CommandToolTipText(int commandId);

using CommandHandler = std::function<void(int id)>;
using CommandUpdate = std::function<void(CCmdUI &ui)>;
// Which ids of its range a range handler acts on.
using CommandClaim = std::function<bool(int id)>;
// Asked before any handler runs; false stops the command.
using CommandGuard = std::function<bool(int id)>;

// The commands of the main window: one QAction per command id, with the text
// and tool tip of its string, its image and its keys, and the handlers and
// update callbacks attached to it, by id or by a range of ids. A handler of a
// single id takes precedence over a range holding it; of two ranges, the one
// attached first wins. A range handler may name the ids of its range it acts
// on; the others are not its. A command without a handler shows disabled,
// whatever its update callback says.
class CCommandTable : public QObject
{
    Q_OBJECT
public:
    explicit CCommandTable(QObject *parent = nullptr);
    ~CCommandTable() override;

    // The action of a command, made on first use with its texts from the
    // string database.
    QAction *Action(int id);
    QAction *FindAction(int id) const { return m_actions.value(id); }
    // Every command that has an action, in the order they were made.
    const QList<int> &Ids() const { return m_order; }

    void SetHandler(int id, CommandHandler handler);
    // Every id from `first` to `last`, or only those `claims` says yes to.
    void SetHandlerRange(int first, int last, CommandHandler handler, CommandClaim claims = {});
    void SetUpdate(int id, CommandUpdate update);
    void SetUpdateRange(int first, int last, CommandUpdate update);
    bool HasHandler(int id) const { return FindHandler(id) != nullptr; }
    // The update callback of a command, by id or by range; null without one.
    const CommandUpdate *UpdateOf(int id) const { return FindUpdate(id); }
    // One check every command passes on its way to its handler, whichever
    // menu, bar, key or window runs it.
    void SetGuard(CommandGuard guard) { m_guard = std::move(guard); }

    // Runs a command the way a click runs it: its update callback first, then
    // the guard; false when it has no handler, is disabled or was stopped.
    bool Run(int id);

    // Asks the update callback of one command and applies the answer to its
    // action.
    void UpdateCommand(int id, bool fromMenu = false, QMenu *menu = nullptr);
    // Applies what an update callback said to the command's action.
    static void ApplyUpdate(QAction *action, const CCmdUI &ui, bool handled);
    // The update pass over every command (for the bars).
    void UpdateAll();
    // The update pass over the items of a menu that is about to open.
    void UpdateMenu(QMenu *menu);
    // Connects a menu so that its items are updated each time it opens.
    void WatchMenu(QMenu *menu);

    // The text of a command's menu item and its tool tip, from the command's
    // string ("menu text\ntool tip").
    static QString MenuText(int id);
    // A command whose own string number serves something else takes its texts
    // from another string.
    void SetTextString(int id, int stringId);

    // Texts are taken again from the string database (another language).
    void RefreshTexts();

private:
    template <typename F> struct RangeEntry {
        int first;
        int last;
        F fn;
        CommandClaim claims;
        bool Holds(int id) const { return id >= first && id <= last && (!claims || claims(id)); }
    };

    const CommandHandler *FindHandler(int id) const;
    const CommandUpdate *FindUpdate(int id) const;
    void ApplyTexts(QAction *action, int id);

    QHash<int, QAction *> m_actions;
    QList<int> m_order;
    QHash<int, CommandHandler> m_handlers;
    QHash<int, CommandUpdate> m_updates;
    QHash<int, int> m_textStrings; // command -> string of its texts
    CommandGuard m_guard;
    std::vector<RangeEntry<CommandHandler>> m_handlerRanges;
    std::vector<RangeEntry<CommandUpdate>> m_updateRanges;
};
