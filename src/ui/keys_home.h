#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// Where the keys go when the window that holds them goes: closed, hidden,
// its pane closed, its dialog ended, shrunk out of its bar. Left to Qt they
// pass on as Tab does (or, when a window comes back to the front, to its
// first control), to whatever comes next, and the next Delete or F2 lands
// on an object the user never picked. Every such road passes here: the keys
// go to the window the program names as their home, one the user sees as
// current and where Delete deletes nothing unasked. A control the user
// clicks and a widget the program gives the keys to on purpose keep them.
class CKeysHome : public QObject
{
    Q_OBJECT
public:
    // The home for the keys as things stand; null leaves them where they are.
    using HomeFinder = std::function<QWidget *()>;

    // Watches the program's focus from now on. The finder is asked while
    // `owner` lives (the main window); a later owner replaces it.
    static void SetHomeFinder(QObject *owner, HomeFinder finder);
    // The home the finder names now, when it is shown; null otherwise.
    static QWidget *Home();
    // Gives the keys to `preferred` when it is shown and enabled, else home.
    static void GiveKeysTo(QWidget *preferred);
    // The watcher, for its signal.
    static CKeysHome *Instance();

signals:
    // The user pressed a mouse button on `widget`, in a window of its own:
    // presses in menus, the menu bar and modal dialogs (steps of a gesture
    // begun elsewhere) are not told.
    void UserClicked(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CKeysHome();
    void OnFocusChanged(QWidget *old, QWidget *now);
    // Sends the keys Qt put on `chosen` home (once the home shows again when
    // a layout is rebuilt under the focus).
    void SendHome(QWidget *chosen, bool retry);

    QPointer<QObject> m_owner;
    HomeFinder m_finder;
    // The reason of the last focus change, read when it is announced.
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
    // The holder went and no window had the focus to take: the window the
    // window system activates next gets the keys, and they go home.
    bool m_orphaned = false;
    // The holder when the program lost the active window with it still
    // shown (empty once a window has the keys again; null when it was
    // destroyed since).
    std::optional<QPointer<QWidget>> m_leftHolder;
    bool m_moving = false;
    // The press told last: it passes on to the parents of the widget it
    // was meant for, and only that first widget counts.
    const QEvent *m_toldPress = nullptr;
    quint64 m_toldPressTime = 0;
    bool m_pressArriving = false;
};
