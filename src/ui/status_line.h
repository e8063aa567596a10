#pragma once

#include <QStatusBar>
#include <QString>

// The one line a command that ended well leaves in the main window's status
// bar (painted in its last pane), for as long as a user needs to read it.
inline void ShowStatusLine(QStatusBar *bar, const QString &text)
{
    constexpr int STATUS_LINE_MS = 15000;
    if (bar)
        bar->showMessage(text, STATUS_LINE_MS);
}
