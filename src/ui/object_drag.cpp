/*
 * Runs drags of project objects and maps single drop effects to Qt's actions and back; combined
 * bits, such as 3 for copy with move, fall to the default and mean no drop.
 */
#include "ui/object_drag.h"

#include "data/drag_object.h"
#include "data/pane_observer.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

void StartObjectDrag(QWidget *source, const CDragObject &payload)
{
    if (!source)
        return;
    // Qt owns the QDrag and deletes it after the drag, so it is not deleted here.
    auto *drag = new QDrag(source);
    drag->setMimeData(payload.ToMimeData());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

Qt::DropAction DropActionFromEffect(int effect)
{
    switch (effect) {
    case DROPEFFECT_COPY:
        return Qt::CopyAction;
    case DROPEFFECT_MOVE:
        return Qt::MoveAction;
    case DROPEFFECT_LINK:
        return Qt::LinkAction;
    default:
        return Qt::IgnoreAction;
    }
}

int EffectFromDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::MoveAction:
        return DROPEFFECT_MOVE;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}
