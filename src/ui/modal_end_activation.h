#pragma once

#include <QObject>

// When a modal dialog that has the activation closes, the window it was
// opened over takes the activation back, as a window manager gives it. Where
// none does (no window manager, or one that leaves the choice to the
// program), no window of the program stayed active after a message box: the
// keys typed next still reached the control with the focus, but the window's
// command keys went unheard (Ctrl+E moved the caret in the text instead of
// ending edit mode, and the bars no longer followed the commands' state).
class CModalEndActivation : public QObject
{
public:
    explicit CModalEndActivation(QObject *parent);
    ~CModalEndActivation() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
