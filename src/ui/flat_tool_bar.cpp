// Flat tool bars built from the strips of the language bundle.

#include "ui/flat_tool_bar.h"

#include "ui/command_table.h"
#include "ui/menu_resources.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QImage>
#include <QResizeEvent>
#include <QWidget>

CFlatToolBar::CFlatToolBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 15));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContentsMargins(0, 0, 0, 0);
}

bool CFlatToolBar::LoadToolBar(int id, CCommandTable *commands)
{
    m_stripId = id;
    StripDefinition strip;
    // Checked before any button is added, so a failure leaves the bar as it was, although
    // m_stripId already holds the new id.
    if (LoadStripResource(id, &strip) != ResourceState::OK || !commands)
        return false;
    setIconSize(QSize(strip.width, strip.height));
    const QList<QIcon> images =
        LoadBundleIcons(id, QColor(0x00, 0xFF, 0xFF), strip.width, strip.height);
    int next = 0;
    for (int command : strip.ids) {
        // m_buttons and m_buttonActions grow together, separators included, so one strip position
        // indexes both.
        m_buttons.append(command);
        if (command == 0) {
            m_buttonActions.append(addSeparator());
            continue;
        }
        QAction *action = commands->Action(command);
        if (action->icon().isNull() && next < images.size())
            action->setIcon(images[next]);
        // Counts images, not positions: separators have none, so in the strip {a, 0, b} b takes
        // image 1. It also advances past a command that already has an icon, which keeps the later
        // buttons matched to their images.
        ++next;
        addAction(action);
        m_buttonActions.append(action);
    }
    return true;
}

int CFlatToolBar::CommandAt(int position) const
{
    return position >= 0 && position < m_buttons.size() ? m_buttons[position] : 0;
}

QAction *CFlatToolBar::ButtonAction(int position) const
{
    if (position < 0 || position >= m_buttonActions.size() || m_buttons[position] == 0)
        return nullptr;
    return m_buttonActions[position];
}

void CFlatToolBar::MakeGap(int position, int width)
{
    if (position < 0 || position >= m_buttonActions.size())
        return;
    auto *gap = new QWidget(this);
    gap->setFixedWidth(width);
    QAction *old = m_buttonActions[position];
    // The old action marks the place, so the gap goes in before it is removed.
    QAction *placed = insertWidget(old, gap);
    removeAction(old);
    m_buttonActions[position] = placed;
    // From here on the position counts as a separator and the command is no longer found, while
    // the later positions keep their numbers.
    m_buttons[position] = 0;
}

void CFlatToolBar::SetButtonHidden(int command, bool hidden)
{
    // The actions are shared with the menus, so a hidden button leaves the
    // bar (a hidden widget would come back with the next layout, and the
    // overflow menu would offer it) and comes back at its strip position.
    const QList<QAction *> present = actions();
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i] != command || !m_buttonActions[i])
            continue;
        QAction *action = m_buttonActions[i];
        const bool shown = present.contains(action);
        if (hidden && shown) {
            removeAction(action);
        } else if (!hidden && !shown) {
            // Looks for the next button that is on the bar now. In A B C D with B and C hidden,
            // showing B skips C and inserts before D; with none left, the null action appends at
            // the end.
            QAction *before = nullptr;
            for (int next = i + 1; next < m_buttonActions.size() && !before; ++next)
                if (present.contains(m_buttonActions[next]))
                    before = m_buttonActions[next];
            insertAction(before, action);
        }
    }
}

void CFlatToolBar::SetButtonChecked(int command, bool checked)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == command && m_buttonActions[i]) {
            // An action shows a check only while it is checkable, so this comes first.
            m_buttonActions[i]->setCheckable(true);
            m_buttonActions[i]->setChecked(checked);
        }
}

int CFlatToolBar::LayoutWidth() const
{
    return sizeHint().width();
}
