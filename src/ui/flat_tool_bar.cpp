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
    if (LoadStripResource(id, &strip) != ResourceState::OK || !commands)
        return false;
    setIconSize(QSize(strip.width, strip.height));
    const QList<QIcon> images =
        LoadBundleIcons(id, QColor(0x00, 0xFF, 0xFF), strip.width, strip.height);
    int next = 0;
    for (int command : strip.ids) {
        m_buttons.append(command);
        if (command == 0) {
            m_buttonActions.append(addSeparator());
            continue;
        }
        QAction *action = commands->Action(command);
        if (action->icon().isNull() && next < images.size())
            action->setIcon(images[next]);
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
    QAction *placed = insertWidget(old, gap);
    removeAction(old);
    m_buttonActions[position] = placed;
    m_buttons[position] = 0;
}

void CFlatToolBar::SetButtonHidden(int command, bool hidden)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == command)
            if (QWidget *button = widgetForAction(m_buttonActions[i]))
                button->setVisible(!hidden);
}

void CFlatToolBar::SetButtonChecked(int command, bool checked)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i] == command && m_buttonActions[i]) {
            m_buttonActions[i]->setCheckable(true);
            m_buttonActions[i]->setChecked(checked);
        }
}

int CFlatToolBar::LayoutWidth() const
{
    return sizeHint().width();
}
