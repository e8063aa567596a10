#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Where the keys go: the one rule every road of the program's focus passes.
//
// The keys stay where the user or the program put them. Every window keeps
// its own holder (Qt's focus widget of that window), which follows the keys
// by every road: a click, Tab, a command that gives them on purpose.
// - A dialog, box or question that ends gives the activation back to the
//   window it was opened from, and the keys come back to that window's
//   holder, when it still shows. A menu that closes leaves them where they
//   were.
// - Only when the holder itself went (hidden, closed, shrunk out of its
//   bar, disabled, destroyed, or no longer showing what the user left
//   there) do the keys of the main window go to their home: a place the
//   program names, where Delete and F2 change nothing the user did not look
//   at. Left to Qt they would pass on as Tab does, to whatever comes next.
// - Until that is decided (a layout being rebuilt may show the holder
//   again) the window itself holds the keys, and they act on nothing. The
//   decision is taken once the step under way is over, when the window is
//   activated again, or when something of it shows again; whichever comes
//   first, and never over a move the user or the program made meanwhile.
class CKeysHome : public QObject
{
    Q_OBJECT
public:
    // The home for the main window's keys as things stand; null when no
    // place for them shows.
    using HomeFinder = std::function<QWidget *()>;

    // Watches the program's focus from now on, with `window` as the main
    // window; a later window replaces it.
    static void SetHomeFinder(QWidget *window, HomeFinder finder);
    // The main window is going: its focus is watched no longer.
    static void ForgetWindow(QWidget *window);
    // The home the finder names now, when it is shown; null otherwise.
    static QWidget *Home();
    // Gives the keys to `preferred` on purpose. When it does not show (its
    // pane closing with it), the keys wait for it as for a holder that went.
    static void GiveKeysTo(QWidget *preferred);
    // The main window's holder no longer shows what the user left there
    // (another window moved its selection): when the keys come back to the
    // main window they go home instead.
    static void Disown(QWidget *holder);
    static CKeysHome *Instance();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CKeysHome();
    void OnFocusChanged(QWidget *old, QWidget *now);
    // The main window's holder is going: the window itself takes the keys
    // until they are settled.
    void HolderGoes(QWidget *holder);
    // Gives the waiting keys to the holder when it shows again, else home.
    // At the window's activation the focus still stands in the window that
    // had it before, and is not asked.
    void Settle(bool atActivation);
    void PostSettle();
    void Give(QWidget *target);
    void TransientShown(QWidget *window);
    void TransientHidden(QWidget *window);

    QPointer<QWidget> m_window;
    HomeFinder m_finder;
    bool m_waiting = false;
    // The holder the keys wait for, and the control it belongs to (the tree
    // under a name editor), which takes them when the holder itself is gone.
    QPointer<QWidget> m_wentHolder;
    QPointer<QWidget> m_wentOwner;
    QPointer<QWidget> m_disowned;
    bool m_settlePosted = false;
    bool m_moving = false;
    // Dialogs, boxes and questions on the screen, each with the window that
    // was active when it opened.
    struct Transient {
        QPointer<QWidget> window;
        QPointer<QWidget> opener;
    };
    QList<Transient> m_transients;
};
