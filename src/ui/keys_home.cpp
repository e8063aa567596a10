#include "ui/keys_home.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace
{
// Whether the widget that held the keys has gone from the screen.
bool HasGone(const QWidget *widget)
{
    return widget && (!widget->isVisible() || !widget->window()->isVisible());
}

bool Usable(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

// Reasons under which Qt picked the next holder itself: the chain after a
// hidden holder, or a window's first control when it comes to the front.
// (A Tab the user presses moves away from a holder that is still shown.)
bool QtChose(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ActiveWindowFocusReason;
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

void CKeysHome::SetHomeFinder(QObject *owner, HomeFinder finder)
{
    CKeysHome *home = Instance();
    home->m_owner = owner;
    home->m_finder = std::move(finder);
}

QWidget *CKeysHome::Home()
{
    if (!qApp)
        return nullptr;
    CKeysHome *home = Instance();
    if (!home->m_owner || !home->m_finder)
        return nullptr;
    QWidget *widget = home->m_finder();
    return Usable(widget) ? widget : nullptr;
}

void CKeysHome::GiveKeysTo(QWidget *preferred)
{
    QWidget *target = Usable(preferred) ? preferred : Home();
    if (!target || target == QApplication::focusWidget())
        return;
    CKeysHome *home = Instance();
    home->m_moving = true;
    target->setFocus(Qt::OtherFocusReason);
    home->m_moving = false;
}

bool CKeysHome::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        m_reason = static_cast<QFocusEvent *>(event)->reason();
    } else if (event->type() == QEvent::MouseButtonPress && !watched->isWidgetType()) {
        m_pressArriving = true; // the window's press, passed on to its widget next
    } else if (event->type() == QEvent::MouseButtonPress) {
        const quint64 time = static_cast<QMouseEvent *>(event)->timestamp();
        if (!m_pressArriving && event == m_toldPress && time == m_toldPressTime)
            return QObject::eventFilter(watched, event);
        m_pressArriving = false;
        m_toldPress = event;
        m_toldPressTime = time;
        auto *widget = static_cast<QWidget *>(watched);
        const QWidget *window = widget->window();
        if (!window->isModal() && window->windowType() != Qt::Popup &&
            !qobject_cast<QMenuBar *>(widget) && !QApplication::activeModalWidget())
            emit UserClicked(widget);
    }
    return QObject::eventFilter(watched, event);
}

void CKeysHome::OnFocusChanged(QWidget *old, QWidget *now)
{
    if (m_moving)
        return;
    const bool gone = HasGone(old);
    if (!now) {
        // The program lost the active window (another program, or a window
        // closed and none active yet): only a holder that went leaves the
        // keys orphaned. A window being closed loses the activation while
        // it still shows, so whether its holder went is asked again when a
        // window takes the keys next.
        m_orphaned = gone || (m_orphaned && !old);
        if (old)
            m_leftHolder = old;
        if (old && QApplication::activeWindow()) {
            // The keys fell to nobody inside a window that stays active (the
            // holder hidden or destroyed with nothing after it to take them):
            // they go home once the step under way is over, unless somebody
            // was given them meanwhile.
            QPointer<QWidget> holder(old);
            QMetaObject::invokeMethod(
                this,
                [this, holder] {
                    if (!QApplication::focusWidget() && QApplication::activeWindow() &&
                        (!holder || HasGone(holder)))
                        SendHome(nullptr, true);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    const bool holderWent = !old && m_leftHolder.has_value() &&
                            (!*m_leftHolder || HasGone(*m_leftHolder));
    const bool orphaned = m_orphaned || holderWent;
    m_orphaned = false;
    m_leftHolder.reset();
    if (!(gone || (!old && orphaned)) || !QtChose(m_reason))
        return;
    // Decided once the step under way is over: a layout rebuilt round the
    // holder shows it again, and the program may give the keys on purpose.
    QPointer<QWidget> holder(old), chosen(now);
    QMetaObject::invokeMethod(
        this,
        [this, holder, chosen] {
            if (!chosen || QApplication::focusWidget() != chosen)
                return;
            if (Usable(holder)) {
                m_moving = true;
                holder->setFocus(Qt::OtherFocusReason);
                m_moving = false;
                return;
            }
            SendHome(chosen, true);
        },
        Qt::QueuedConnection);
}

void CKeysHome::SendHome(QWidget *chosen, bool retry)
{
    QWidget *target = Home();
    if (target == chosen)
        return;
    m_moving = true;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    else if (chosen && QApplication::focusWidget() == chosen)
        chosen->clearFocus(); // the window itself takes the keys, and does nothing with them
    m_moving = false;
    if (target || !retry)
        return;
    // The home may lie in a layout that is being rebuilt right now (the pane
    // that held the keys closing): it is asked again once that is done,
    // unless the user gave the keys to some window meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!QApplication::focusWidget() && QApplication::activeWindow())
                SendHome(nullptr, false);
        },
        Qt::QueuedConnection);
}
