/*
 * Climbs the parent chain with dynamic_cast, since CViewFrame is not itself a QWidget.
 */
#include "ui/view_frame.h"

#include <QWidget>

CViewFrame *FindViewFrame(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *frame = dynamic_cast<CViewFrame *>(w))
            return frame;
    }
    return nullptr;
}
