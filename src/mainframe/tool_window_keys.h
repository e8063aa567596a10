#pragma once

#include <QObject>
#include <QPointer>

class CCommandTable;
class CMenuBar;
class QKeyEvent;
class QWidget;

// The main window's keys while one of its modeless tool windows has the
// focus: a key that neither the tool window nor its focused control takes
// goes on to the main window, Alt with a letter to its menu bar, the other
// keys to the commands of its key table. Keys that edit text stay with the
// tool window, whose text they would mean.
class CToolWindowKeys : public QObject
{
    Q_OBJECT
public:
    CToolWindowKeys(QWidget *frame, CCommandTable *commands, CMenuBar *menuBar);
    ~CToolWindowKeys() override;

    // The command a key combination of the main window stands for, 0 for
    // none or for a key that stays with the window that has the focus.
    int CommandOfKey(const QKeyEvent *event) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsToolWindow(const QWidget *window) const;

    QPointer<QWidget> m_frame;
    CCommandTable *m_commands;
    QPointer<CMenuBar> m_menuBar;
};

// A tool window the program shows, from a user's command, comes to the front
// and takes the keys at once, every time it is shown anew: keys typed next
// act in it, not in the window behind it. (Without a window manager, or
// with one that keeps the activation where it was, a window that is only
// shown stands in front while the keys still go to the window that had them.)
void TakeKeysWhenShown(QWidget *window);
