#pragma once

#include "shell/profile.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QString>

// The placement text a dialog keeps of its normal rectangle.
inline QString DialogPlacementText(const QRect &rect)
{
    return WindowPlacementText(ToolWindowPlacement(rect, false));
}

// The rectangle a kept placement text names; false when the text does not
// parse or the size is not sane (over 50 and under 10,000 each way).
inline bool KeptDialogRect(const QString &text, QRect &rect)
{
    WindowPlacement placement;
    if (!ParseWindowPlacementText(text, placement))
        return false;
    rect = QRect(QPoint(placement.left, placement.top),
                 QPoint(placement.right - 1, placement.bottom - 1));
    return rect.width() > 50 && rect.height() > 50 && rect.width() < 10000 && rect.height() < 10000;
}

// Widens a window to `width` as far as its screen allows, moving it back
// where it would leave the screen; the width it got, or 0 when it was wide
// enough already.
inline int WidenOnScreen(QWidget &window, int width)
{
    const QScreen *screen = window.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const int frame = window.frameGeometry().width() - window.width();
    const int fitted = room.isValid() ? qMin(width, room.width() - frame) : width;
    if (fitted <= window.width())
        return 0;
    QRect bounds = window.geometry();
    bounds.setWidth(fitted);
    if (room.isValid() && bounds.right() + frame > room.right())
        bounds.moveLeft(qMax(room.left() + frame / 2, room.right() - frame - bounds.width() + 1));
    window.setGeometry(bounds);
    return fitted;
}
