/*
 * Replaces string markers in dialogs by their interface texts and runs accelerator tables for
 * dialogs. Both dialog classes prepare themselves at their first show event, when the derived
 * constructors have run and the controls exist. LocalizeDialogTexts goes over the title, then
 * controls by id, then the shown texts, and gives labels their buddies last. Accelerators pass
 * from a resource or a text through ToAccelerators into a CAcceleratorKeys, an application-wide
 * event filter that turns a matching key press into a command while its dialog is shown.
 */
#include "ui/localized_dialog.h"

#include "platform/ui_strings.h"
#include "shell/string_marker.h"
#include "ui/control_id.h"
#include "ui/menu_resources.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QMap>

namespace
{
constexpr int FIRST_LOCALIZED_ID = 1;
constexpr int END_LOCALIZED_ID = 40000;
} // namespace

namespace
{
// Replaces `text` when it carries a marker; true when it did.
bool Localize(QString &text)
{
    int number = 0;
    if (!ParseStringMarker(text, &number))
        return false;
    text = UiString(number);
    return true;
}

template <typename Get, typename Set> void LocalizeProperty(Get get, Set set)
{
    QString text = get();
    // The setter runs only when a marker was found, so other texts are not written back and cause
    // no change signals.
    if (Localize(text))
        set(text);
}

void LocalizeAction(QAction *action)
{
    // The text comes first because an action without its own icon text or tool tip derives them
    // from it. Once the text is replaced, the derived ones follow and no longer show the marker,
    // so they stay derived instead of being fixed by a setter.
    LocalizeProperty([action] { return action->text(); },
                     [action](const QString &t) { action->setText(t); });
    LocalizeProperty([action] { return action->iconText(); },
                     [action](const QString &t) { action->setIconText(t); });
    LocalizeProperty([action] { return action->toolTip(); },
                     [action](const QString &t) { action->setToolTip(t); });
    LocalizeProperty([action] { return action->statusTip(); },
                     [action](const QString &t) { action->setStatusTip(t); });
    if (QMenu *menu = action->menu())
        for (QAction *child : menu->actions())
            LocalizeAction(child);
}

void LocalizeTreeItem(QTreeWidgetItem *item)
{
    for (int column = 0; column < item->columnCount(); ++column) {
        LocalizeProperty([&] { return item->text(column); },
                         [&](const QString &t) { item->setText(column, t); });
        LocalizeProperty([&] { return item->toolTip(column); },
                         [&](const QString &t) { item->setToolTip(column, t); });
    }
    for (int i = 0; i < item->childCount(); ++i)
        LocalizeTreeItem(item->child(i));
}

void LocalizeHeaders(QAbstractItemModel *model)
{
    if (!model)
        return;
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        const int n = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int section = 0; section < n; ++section) {
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                QString text = model->headerData(section, orientation, role).toString();
                if (Localize(text))
                    model->setHeaderData(section, orientation, text, role);
            }
        }
    }
}

// The texts one widget shows itself: its caption, tips, the text of a label,
// button or group, the pages of a tab bar, the items and headers of a list.
// Edit fields are left alone: what they hold is the user's.
void LocalizeShownTexts(QWidget *widget)
{
    LocalizeProperty([widget] { return widget->windowTitle(); },
                     [widget](const QString &t) { widget->setWindowTitle(t); });
    LocalizeProperty([widget] { return widget->toolTip(); },
                     [widget](const QString &t) { widget->setToolTip(t); });
    LocalizeProperty([widget] { return widget->statusTip(); },
                     [widget](const QString &t) { widget->setStatusTip(t); });
    LocalizeProperty([widget] { return widget->whatsThis(); },
                     [widget](const QString &t) { widget->setWhatsThis(t); });
    if (auto *label = qobject_cast<QLabel *>(widget))
        LocalizeProperty([label] { return label->text(); },
                         [label](const QString &t) { label->setText(t); });
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        LocalizeProperty([button] { return button->text(); },
                         [button](const QString &t) { button->setText(t); });
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        LocalizeProperty([group] { return group->title(); },
                         [group](const QString &t) { group->setTitle(t); });
    else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            LocalizeProperty([&] { return tabs->tabText(i); },
                             [&](const QString &t) { tabs->setTabText(i, t); });
            LocalizeProperty([&] { return tabs->tabToolTip(i); },
                             [&](const QString &t) { tabs->setTabToolTip(i, t); });
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            LocalizeProperty([&] { return combo->itemText(i); },
                             [&](const QString &t) { combo->setItemText(i, t); });
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            LocalizeProperty([item] { return item->text(); },
                             [item](const QString &t) { item->setText(t); });
            LocalizeProperty([item] { return item->toolTip(); },
                             [item](const QString &t) { item->setToolTip(t); });
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
        // The header is an item of its own, outside the top-level items, so it needs its own call.
        if (QTreeWidgetItem *header = tree->headerItem())
            LocalizeTreeItem(header);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            LocalizeTreeItem(tree->topLevelItem(i));
    } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QTableWidgetItem *item = table->item(row, column))
                    LocalizeProperty([item] { return item->text(); },
                                     [item](const QString &t) { item->setText(t); });
        LocalizeHeaders(table->model());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        // The list, tree and table widgets are views too, so this general case has to come after
        // them. For a view with another model only the headers are replaced; its items are left
        // alone.
        LocalizeHeaders(view->model());
    }
    for (QAction *action : widget->actions())
        LocalizeAction(action);
}

bool HasMnemonic(const QString &text)
{
    // "&&" stands for a plain ampersand, so the search jumps over both characters. In "A && &B"
    // the pair at index 2 is skipped and the "&" at index 5 counts; "R&&D" has no mnemonic, and
    // neither has a text whose only "&" is its last character.
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size();
         i = text.indexOf(u'&', i + 2)) {
        if (text.at(i + 1) != u'&')
            return true;
    }
    return false;
}

// A label with a mnemonic moves the focus to the control after it, as the
// keyboard user expects; without a buddy it would show its "&" instead.
void GiveLabelsTheirBuddies(QWidget *dialog)
{
    const auto labels = dialog->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->buddy() || label->textFormat() == Qt::RichText || !HasMnemonic(label->text()))
            continue;
        // The focus chain is a ring through the whole window, so the walk ends when it comes back
        // to the label, which then stays without a buddy. The ring can also hold the dialog itself
        // and widgets outside it; those are passed over.
        for (QWidget *next = label->nextInFocusChain(); next && next != label;
             next = next->nextInFocusChain()) {
            if (next == dialog || !dialog->isAncestorOf(next))
                continue;
            if (next->focusPolicy() & Qt::TabFocus) {
                label->setBuddy(next);
                break;
            }
        }
    }
}
} // namespace

void LocalizeDialogTexts(QWidget *dialog)
{
    if (!dialog)
        return;
    int number = 0;
    if (ParseStringMarker(dialog->windowTitle(), &number))
        dialog->setWindowTitle(UiString(number));

    // Controls by id first: the first control found for an id is the one whose
    // text counts, whatever kind of control it is (an edit's template text too).
    QMap<int, QWidget *> byId;
    const auto children = dialog->findChildren<QWidget *>();
    for (QWidget *child : children) {
        const int id = ControlId(child);
        if (id >= FIRST_LOCALIZED_ID && id < END_LOCALIZED_ID && !byId.contains(id))
            byId.insert(id, child);
    }
    for (QWidget *control : std::as_const(byId)) {
        const QString text = ControlText(control);
        if (ParseStringMarker(text, &number))
            SetControlText(control, UiString(number));
    }
    // Then every text shown anywhere in the dialog, whatever its id.
    LocalizeShownTexts(dialog);
    for (QWidget *child : children)
        LocalizeShownTexts(child);
    // This comes last because the ampersand arrives with the localized text; a label still holding
    // its marker would be judged by the wrong text.
    GiveLabelsTheirBuddies(dialog);
}

CLocalizedDialog::CLocalizedDialog(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(templateId)
{
}

bool CLocalizedDialog::OnInitDialog()
{
    LocalizeDialogTexts(this);
    return true;
}

void CLocalizedDialog::showEvent(QShowEvent *event)
{
    // Show events also come when a minimised window returns, so the flag limits the set-up to the
    // first. It is set before the call so that a show event arising inside OnInitDialog does not
    // start it again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

namespace
{
QList<CAccelerator> ToAccelerators(const QList<AccelEntry> &entries)
{
    QList<CAccelerator> table;
    table.reserve(entries.size());
    // The order of the entries is kept, and FindAccelerator relies on it: with two entries for one
    // key the first wins.
    for (const AccelEntry &entry : entries)
        table.append({QKeySequence(AccelKeyCombination(entry)), entry.command});
    return table;
}
} // namespace

QList<CAccelerator> LoadAcceleratorTable(int id)
{
    QList<AccelEntry> entries;
    // A damaged resource is only logged. Whatever entries the list holds by then are still used,
    // and with none the table is empty and no key matches.
    if (LoadAccelResource(id, &entries) == ResourceState::DAMAGED)
        qWarning("damaged key table %s", qPrintable(AccelResourcePath(id)));
    return ToAccelerators(entries);
}

QList<CAccelerator> ParseAcceleratorTable(const QString &text)
{
    QList<AccelEntry> entries;
    ParseAccelText(text, &entries);
    return ToAccelerators(entries);
}

int FindAccelerator(const QList<CAccelerator> &table, const QKeyEvent *event)
{
    if (table.isEmpty())
        return -1;
    // The keypad flag is dropped and the keypad's Enter is taken as Return, so both Enter keys
    // find the same entry. The table has to name Key_Return: the pressed key is never Key_Enter
    // here. The other modifiers must agree exactly, so Ctrl+Shift+F does not find Ctrl+F.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const Qt::Key key = event->key() == Qt::Key_Enter ? Qt::Key_Return : Qt::Key(event->key());
    const QKeyCombination pressed(mods, key);
    for (int i = 0; i < table.size(); ++i) {
        const QKeySequence &keys = table[i].keys;
        if (keys.count() == 1 && keys[0] == pressed)
            return i;
    }
    return -1;
}

CAcceleratorKeys::CAcceleratorKeys(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
}

CAcceleratorKeys::~CAcceleratorKeys()
{
    SetActive(false);
}

void CAcceleratorKeys::SetActive(bool active)
{
    // The check keeps each install paired with one removal. Repeated calls with the same value do
    // nothing, which showEvent relies on when it comes again without a hide between.
    if (active == m_active)
        return;
    // Key presses reach the focused control first; the table must see them before it.
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_active = active;
}

bool CAcceleratorKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Qt's window object gets a key event before the widget does; objects that are not widgets are
    // passed over so that the command does not already run at that earlier stage.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Popups (a combo's list, a menu) are windows of their own and keep their keys.
    if (widget != m_window && !m_window->isAncestorOf(widget))
        return false;
    if (m_exemption && m_exemption(widget))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int index = FindAccelerator(m_table, keyEvent);
    if (index < 0)
        return false;
    // The command does not run here: the same key comes again as a press once the override is
    // accepted, and acting on both would carry the command out twice.
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut takes it; the press follows.
        event->accept();
        return true;
    }
    // The handler decides about the key: true stops it here, false lets the control have it.
    return m_handler(m_table[index].command);
}

CLocalizedAccelDialog::CLocalizedAccelDialog(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(templateId),
      m_keys(new CAcceleratorKeys(this, [this](int command) { return OnAcceleratorKey(command); }))
{
}

CLocalizedAccelDialog::~CLocalizedAccelDialog() = default;

void CLocalizedAccelDialog::SetAccelerators(const QList<CAccelerator> &accelerators)
{
    m_accelerators = accelerators;
    m_keys->SetTable(accelerators);
    // Marks the table as given by the caller, so that the first show does not replace it with the
    // one from the resource. An empty list counts as well and leaves the dialog without
    // accelerators.
    m_ownTable = true;
}

bool CLocalizedAccelDialog::OnInitDialog()
{
    if (!m_ownTable) {
        m_accelerators = LoadAcceleratorTable(ACCELERATOR_TABLE);
        m_keys->SetTable(m_accelerators);
    }
    LocalizeDialogTexts(this);
    return true;
}

void CLocalizedAccelDialog::OnCommand(int command)
{
    emit commandTriggered(command);
}

bool CLocalizedAccelDialog::OnAcceleratorKey(int command)
{
    OnCommand(command);
    return true;
}

void CLocalizedAccelDialog::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    // Switched on after the set-up, so the table is filled before the filter sees its first key.
    m_keys->SetActive(true);
    QDialog::showEvent(event);
}

void CLocalizedAccelDialog::hideEvent(QHideEvent *event)
{
    m_keys->SetActive(false);
    QDialog::hideEvent(event);
}

void CLocalizedAccelDialog::keyPressEvent(QKeyEvent *event)
{
    // No default button: Enter is left to the controls and accelerators.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event keeps it from going on to a parent widget. Other keys still reach
        // QDialog, which closes on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
