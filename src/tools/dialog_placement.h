#pragma once

#include "shell/profile.h"

#include <QRect>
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
