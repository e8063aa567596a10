// The command table of the main window.

#include "ui/command_table.h"

#include "platform/sql_database.h"
#include "platform/ui_strings.h"

#include <QAction>
#include <QMenu>

namespace
{
constexpr int MAX_TOOL_TIP = 79;
} // namespace

// A string "&Open\nOpen a file" gives "Open a file", while "Save &As..." alone gives "Save As". A
// string that ends at its line break gives an empty tip, which ApplyTexts then replaces for the
// tool tip.
QString CommandToolTipText(int commandId)
{
    QString text = UiString(commandId);
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak >= 0) {
        text = text.mid(lineBreak + 1);
    } else {
        // Only a menu text: a tip shows no mnemonic and no "..." of a
        // command that asks further.
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The character after an "&" is appended without being looked at, so "A && B" becomes
            // "A & B". An "&" at the very end has nothing to mark and stays.
            if (text.at(i) == u'&' && i + 1 < text.size())
                ++i; // "&&" is one "&"; "&x" is "x"
            plain += text.at(i);
        }
        // Trimmed before the dots are looked for, since a blank after them would hide them from
        // endsWith. The trim on return drops a blank that stood before them: "Find ..." ends as
        // "Find".
        text = plain.trimmed();
        if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        else if (text.endsWith(QChar(0x2026)))
            text.chop(1);
    }
    return text.trimmed().left(MAX_TOOL_TIP);
}

CCommandTable::CCommandTable(QObject *parent) : QObject(parent) {}

CCommandTable::~CCommandTable() = default;

QString CCommandTable::MenuText(int id)
{
    const QString text = UiString(id);
    return text.section(QLatin1Char('\n'), 0, 0);
}

void CCommandTable::SetTextString(int id, int stringId)
{
    m_textStrings.insert(id, stringId);
    // An action already made takes the new texts at once; one made later finds the entry when
    // Action calls ApplyTexts.
    if (QAction *action = m_actions.value(id))
        ApplyTexts(action, id);
}

void CCommandTable::ApplyTexts(QAction *action, int id)
{
    // From here `id` only names the string; the command id kept in the action's data does not
    // change.
    id = m_textStrings.value(id, id);
    const QString text = MenuText(id);
    // A tab part written by the accelerator texts stays with the action.
    const QString old = action->text();
    // With the old text "&Open\tCtrl+O" and the new text "&Load" the item becomes "&Load\tCtrl+O".
    // A new action has no text yet, so no tab is found.
    const int tab = old.indexOf(QLatin1Char('\t'));
    action->setText(tab >= 0 ? text + old.mid(tab) : text);
    const QString tip = CommandToolTipText(id);
    // The tool tip falls back to the menu text without its "&", but the status tip stays empty
    // when the string gives no tip.
    action->setToolTip(tip.isEmpty() ? QString(text).remove(QLatin1Char('&')) : tip);
    action->setStatusTip(tip);
}

QAction *CCommandTable::Action(int id)
{
    if (QAction *existing = m_actions.value(id))
        return existing;
    auto *action = new QAction(this);
    action->setData(id);
    ApplyTexts(action, id);
    // Keys of menus and bars reach the command even while its menu is closed;
    // the update pass decides whether it may run.
    action->setEnabled(HasHandler(id));
    // Only the id is captured, so each trigger looks the handler up again and one attached or
    // replaced later takes effect. The enabled state set above, in contrast, follows a later
    // handler only at the next UpdateCommand.
    connect(action, &QAction::triggered, this, [this, id]() { Run(id); });
    m_actions.insert(id, action);
    m_order.append(id);
    return action;
}

void CCommandTable::RefreshTexts()
{
    for (int id : std::as_const(m_order))
        ApplyTexts(m_actions.value(id), id);
}

void CCommandTable::SetHandler(int id, CommandHandler handler)
{
    // A second handler for the same id replaces the first, whereas SetHandlerRange appends and the
    // earlier range keeps precedence.
    m_handlers.insert(id, std::move(handler));
}

void CCommandTable::SetHandlerRange(int first, int last, CommandHandler handler,
                                    CommandClaim claims)
{
    m_handlerRanges.push_back({first, last, std::move(handler), std::move(claims)});
}

void CCommandTable::SetUpdate(int id, CommandUpdate update)
{
    m_updates.insert(id, std::move(update));
}

void CCommandTable::SetUpdateRange(int first, int last, CommandUpdate update)
{
    m_updateRanges.push_back({first, last, std::move(update), {}});
}

// The pointer leads into the hash or the vector itself, so it is good only until the next handler
// is attached; Run therefore copies the function before calling it.
const CommandHandler *CCommandTable::FindHandler(int id) const
{
    const auto it = m_handlers.constFind(id);
    if (it != m_handlers.constEnd())
        return &it.value();
    for (const auto &range : m_handlerRanges)
        if (range.Holds(id))
            return &range.fn;
    return nullptr;
}

const CommandUpdate *CCommandTable::FindUpdate(int id) const
{
    const auto it = m_updates.constFind(id);
    if (it != m_updates.constEnd())
        return &it.value();
    for (const auto &range : m_updateRanges)
        if (range.Holds(id))
            return &range.fn;
    return nullptr;
}

bool CCommandTable::Run(int id)
{
    const CommandHandler *handler = FindHandler(id);
    if (!handler)
        return false;
    if (const CommandUpdate *update = FindUpdate(id)) {
        // A fresh CCmdUI starts enabled, so a callback that says nothing lets the command run. The
        // state is asked for anew here, because the action may still show the result of an older
        // pass.
        CCmdUI ui;
        ui.m_nID = id;
        (*update)(ui);
        if (!ui.m_bEnabled) {
            // Brings the action in line with the refusal, at the price of asking the callback a
            // second time.
            UpdateCommand(id);
            return false;
        }
    }
    // The handler may replace the table's handlers; it runs from a copy.
    const CommandHandler run = *handler;
    // What the guard and the handler write reaches the project file alone
    // once, when the command has returned.
    CCommandScope command;
    if (m_guard && !m_guard(id))
        return false;
    run(id);
    return true;
}

void CCommandTable::UpdateCommand(int id, bool fromMenu, QMenu *menu)
{
    QAction *action = m_actions.value(id);
    if (!action)
        return;
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_bFromMenu = fromMenu;
    ui.m_pMenu = menu;
    if (const CommandUpdate *update = FindUpdate(id))
        (*update)(ui);
    // Without a callback the defaults in `ui` stand, and the handler alone decides whether the
    // action is enabled.
    ApplyUpdate(action, ui, FindHandler(id) != nullptr);
}

void CCommandTable::ApplyUpdate(QAction *action, const CCmdUI &ui, bool handled)
{
    const bool enabled = handled && ui.m_bEnabled;
    if (action->isEnabled() != enabled)
        action->setEnabled(enabled);
    if (ui.m_bCheckSet) {
        // Only a checkable action can show a check mark, so this comes before setChecked.
        // setChecked emits toggled but not triggered, so an update does not run the command.
        if (!action->isCheckable())
            action->setCheckable(true);
        if (action->isChecked() != ui.m_bChecked)
            action->setChecked(ui.m_bChecked);
    } else if (action->isCheckable() && action->isChecked()) {
        // A check mark that no update callback keeps does not stay from a
        // click on the item.
        action->setChecked(false);
    }
    if (ui.m_bTextSet) {
        const QString old = action->text();
        const int tab = old.indexOf(QLatin1Char('\t'));
        action->setText(tab >= 0 ? ui.m_text + old.mid(tab) : ui.m_text);
    }
}

void CCommandTable::UpdateAll()
{
    for (int id : std::as_const(m_order))
        UpdateCommand(id);
}

void CCommandTable::UpdateMenu(QMenu *menu)
{
    if (!menu)
        return;
    // The list is a copy, so a callback that inserts items into the menu does not disturb the
    // walk.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator() || action->menu())
            continue;
        bool ok = false;
        const int id = action->data().toInt(&ok);
        // The comparison passes over actions that were not made by this table, even when their
        // data happens to hold a number.
        if (ok && m_actions.value(id) == action)
            UpdateCommand(id, true, menu);
    }
}

void CCommandTable::WatchMenu(QMenu *menu)
{
    // Each call adds a connection, so a menu is to be watched once; twice would update its items
    // twice per opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu]() { UpdateMenu(menu); });
}
