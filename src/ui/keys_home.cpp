#include "ui/keys_home.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace
{
bool Usable(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

// The list, tree or box an editor or other part of a control belongs to:
// the first widget from `widget` up that takes the keys itself.
QWidget *KeyTaker(QWidget *widget)
{
    for (QWidget *up = widget; up && !up->isWindow(); up = up->parentWidget())
        if (up->focusPolicy() != Qt::NoFocus || up->focusProxy())
            return up;
    return nullptr;
}
} // namespace

CKeysHome::CKeysHome()
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &CKeysHome::OnFocusChanged);
}

CKeysHome *CKeysHome::Instance()
{
    // Parented to the application: it goes with it.
    static QPointer<CKeysHome> instance;
    if (!instance) {
        instance = new CKeysHome;
        instance->setParent(qApp);
    }
    return instance;
}

void CKeysHome::SetHomeFinder(QWidget *window, HomeFinder finder)
{
    CKeysHome *home = Instance();
    home->m_window = window;
    home->m_finder = std::move(finder);
    home->m_waiting = false;
    home->m_wentHolder = nullptr;
    home->m_wentOwner = nullptr;
    home->m_disowned = nullptr;
}

void CKeysHome::ForgetWindow(QWidget *window)
{
    if (qApp && Instance()->m_window == window)
        SetHomeFinder(nullptr, {});
}

QWidget *CKeysHome::Home()
{
    if (!qApp)
        return nullptr;
    CKeysHome *home = Instance();
    if (!home->m_window || !home->m_finder)
        return nullptr;
    QWidget *widget = home->m_finder();
    return Usable(widget) && widget->window() == home->m_window ? widget : nullptr;
}

void CKeysHome::GiveKeysTo(QWidget *preferred)
{
    if (!preferred)
        return;
    CKeysHome *home = Instance();
    if (Usable(preferred)) {
        home->Give(preferred);
        return;
    }
    // Gone with its pane, or hidden for a moment while a layout is rebuilt
    // round it: the keys wait for it.
    if (home->m_window && preferred->window() == home->m_window)
        home->HolderGoes(preferred);
}

void CKeysHome::Disown(QWidget *holder)
{
    Instance()->m_disowned = holder;
}

bool CKeysHome::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) ||
        !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (type == QEvent::WindowActivate) {
        // Sent as the window becomes the active one, before Qt gives the
        // keys to the window's focus widget: a holder that went while the
        // window was behind another is replaced before it is asked.
        if (widget == m_window && !m_moving) {
            QWidget *holder = m_window->focusWidget();
            if (!m_waiting && (!Usable(holder) || holder == m_window || holder == m_disowned)) {
                m_waiting = true;
                const bool own = holder && holder != m_window && holder != m_disowned;
                m_wentHolder = own ? holder : nullptr;
                m_wentOwner = own ? KeyTaker(holder) : nullptr;
            }
            Settle(true);
        }
    } else if (widget->isWindow()) {
        if (type == QEvent::Show && widget->isModal())
            TransientShown(widget);
        else if (type == QEvent::Hide)
            TransientHidden(widget);
    } else if (m_window && widget->window() == m_window) {
        if (type == QEvent::Show) {
            // Something of the window shows again: the holder the keys wait
            // for, or their home.
            if (m_waiting)
                PostSettle();
        } else if (!m_moving && QApplication::activeWindow() == m_window) {
            // Sent before Qt passes the keys on from a hidden holder to the
            // next control in the Tab order: the window takes them first.
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus != m_window && (focus == widget || widget->isAncestorOf(focus)))
                HolderGoes(focus);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CKeysHome::OnFocusChanged(QWidget *old, QWidget *now)
{
    if (m_moving || !m_window)
        return;
    if (now) {
        // A holder disabled in its window: Qt has passed the keys on to the
        // next control in the Tab order.
        if (old && old != m_window && old->window() == m_window && !old->isEnabled() &&
            now->window() == m_window && QApplication::activeWindow() == m_window) {
            HolderGoes(old);
            return;
        }
        // Given by the user or the program: what the keys wait for is over.
        // (Qt's own return at a window's activation was settled before it.)
        if (now != m_window && now->window() == m_window) {
            m_waiting = false;
            m_wentHolder = nullptr;
            m_wentOwner = nullptr;
            if (now == m_disowned)
                m_disowned = nullptr;
        }
        return;
    }
    // The holder was destroyed or cleared while its window stays active.
    if (old && QApplication::activeWindow() == m_window)
        HolderGoes(old);
}

void CKeysHome::HolderGoes(QWidget *holder)
{
    if (m_moving || !m_window)
        return;
    if (!m_waiting) {
        m_waiting = true;
        m_wentHolder = holder;
        m_wentOwner = KeyTaker(holder ? holder->parentWidget() : nullptr);
    }
    if (QApplication::activeWindow() == m_window && QApplication::focusWidget() != m_window) {
        m_moving = true;
        m_window->setFocus(Qt::OtherFocusReason);
        m_moving = false;
    }
    PostSettle();
}

void CKeysHome::PostSettle()
{
    if (m_settlePosted)
        return;
    m_settlePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settlePosted = false;
            Settle(false);
        },
        Qt::QueuedConnection);
}

void CKeysHome::Settle(bool atActivation)
{
    if (!m_waiting || !m_window)
        return;
    if (!atActivation && QApplication::activeWindow() != m_window)
        return; // decided when the window is active again
    QWidget *target = nullptr;
    for (QWidget *candidate : {m_wentHolder.data(), m_wentOwner.data()})
        if (!target && Usable(candidate) && candidate->window() == m_window &&
            candidate != m_disowned)
            target = candidate;
    if (!target)
        target = Home();
    if (target) {
        Give(target);
        return;
    }
    // Nothing to give them to shows yet: the window holds them, and they
    // are given once something of it shows again.
    if (QApplication::focusWidget() != m_window) {
        m_moving = true;
        m_window->setFocus(Qt::OtherFocusReason);
        m_moving = false;
    }
}

void CKeysHome::Give(QWidget *target)
{
    m_waiting = false;
    m_wentHolder = nullptr;
    m_wentOwner = nullptr;
    m_disowned = nullptr;
    if (target == QApplication::focusWidget())
        return;
    m_moving = true;
    target->setFocus(Qt::OtherFocusReason);
    m_moving = false;
}

void CKeysHome::TransientShown(QWidget *window)
{
    for (const Transient &shown : std::as_const(m_transients))
        if (shown.window == window)
            return;
    // The window the user worked in when it opened: the one active now (the
    // new window is activated only after it shows), else the one it is over.
    QWidget *opener = QApplication::activeWindow();
    if (!opener || opener == window)
        opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    m_transients.append(Transient{window, opener});
}

void CKeysHome::TransientHidden(QWidget *window)
{
    QPointer<QWidget> opener;
    bool found = false;
    for (qsizetype i = m_transients.size() - 1; i >= 0; --i) {
        const Transient &shown = m_transients.at(i);
        if (!shown.window) {
            m_transients.removeAt(i);
        } else if (shown.window == window) {
            opener = shown.opener;
            found = true;
            m_transients.removeAt(i);
        }
    }
    if (!found)
        return;
    QWidget *over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!opener || !opener->isVisible())
        opener = over;
    if (!opener || !opener->isVisible())
        return;
    // The activation goes back to the window the user opened it from, which
    // then gives the keys back to its holder. Only where the activation is
    // with the closing window, its opener or the window it is over (a
    // window manager may have given it to the latter already): another
    // window, or another program, keeps it. (The window system may tell that
    // the closing window got it, or lost it, only after it has gone.) Asked
    // also when the opener seems active still: the closing window's own
    // activation may be on its way yet and would leave none active.
    const QWidget *active = QApplication::activeWindow();
    const bool ours = active ? active == window || active == opener || active == over
                             : QGuiApplication::focusWindow() == window->windowHandle();
    if (ours)
        opener->activateWindow();
}
