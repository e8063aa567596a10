#include "mainframe/tool_window_keys.h"

#include "ui/command_table.h"
#include "ui/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace
{
// Raises and activates its window once the window system has been told to
// show it: asked any earlier, the activation of a window not yet shown is
// lost on some platforms.
class CTakesKeysWhenShown : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            window->raise();
            window->activateWindow();
        }
        return false;
    }
};

// Undo, cut, copy, paste and the character formats act on the text with the
// focus; in a tool window that is the window's own.
bool EditsFocusedText(int command)
{
    switch (command) {
    case 57643: case 57635: case 57634: case 57637: case 32799: case 32800: case 32802:
        return true;
    default:
        return false;
    }
}
} // namespace

CToolWindowKeys::CToolWindowKeys(QWidget *frame, CCommandTable *commands, CMenuBar *menuBar)
    : QObject(frame), m_frame(frame), m_commands(commands), m_menuBar(menuBar)
{
    qApp->installEventFilter(this);
}

CToolWindowKeys::~CToolWindowKeys()
{
    qApp->removeEventFilter(this);
}

bool CToolWindowKeys::IsToolWindow(const QWidget *window) const
{
    if (!m_frame || window == m_frame || window->windowType() == Qt::Popup || window->isModal())
        return false;
    for (const QWidget *w = window->parentWidget(); w; w = w->parentWidget())
        if (w == m_frame)
            return true;
    return false;
}

void TakeKeysWhenShown(QWidget *window)
{
    static const char *const MARK = "talverTakesKeysWhenShown";
    if (!window || window->property(MARK).toBool())
        return;
    window->setProperty(MARK, true);
    window->installEventFilter(new CTakesKeysWhenShown(window));
}

int CToolWindowKeys::CommandOfKey(const QKeyEvent *event) const
{
    if (!m_commands)
        return 0;
    const QKeySequence pressed(event->keyCombination());
    for (int id : m_commands->Ids()) {
        const QAction *action = m_commands->FindAction(id);
        if (action && action->shortcuts().contains(pressed))
            return EditsFocusedText(id) ? 0 : id;
    }
    return 0;
}

bool CToolWindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        QApplication::activeModalWidget())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Only the focused control's own press: the same press comes again for
    // each parent it is passed on to.
    const QWidget *focus = QApplication::focusWidget();
    if ((focus && widget != focus) || !IsToolWindow(widget->window()))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A control that wants the key keeps it.
    QKeyEvent probe(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
    probe.ignore();
    QCoreApplication::sendEvent(widget, &probe);
    if (probe.isAccepted())
        return false;

    const Qt::KeyboardModifiers mods = key->modifiers();
    const int k = key->key();
    const bool letter = (k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z);
    if (letter && (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && m_menuBar) {
        const int button = m_menuBar->ButtonOfMnemonic(QChar(k));
        if (button < 0)
            return false;
        m_frame->activateWindow();
        m_frame->raise();
        m_menuBar->TrackPopup(button);
        return true;
    }
    const int command = CommandOfKey(key);
    return command != 0 && m_commands->Run(command);
}
