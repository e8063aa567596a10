#pragma once

#include "platform/display_loss.h"

#include <QApplication>

// Shows the wait cursor while it lives; nothing once the display is gone.
class CWaitCursor
{
public:
    CWaitCursor() : m_shown(!IsDisplayLost())
    {
        if (m_shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursor()
    {
        if (m_shown && !IsDisplayLost())
            QApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;

private:
    bool m_shown;
};
