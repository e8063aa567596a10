#pragma once

#include <QPoint>

// Where keyboard shortcuts of the panes send object commands: the main frame.
// The pane names the object first (kind, id, the screen point a popup opens
// at, and the sending control, 0 for a shortcut) and then runs the command.
class CObjectCommandTarget
{
public:
    virtual ~CObjectCommandTarget() = default;
    virtual void SetCommandContext(int kind, int id, const QPoint &screenPoint, int senderId) = 0;
    // False when no handler took the command.
    virtual bool RunCommand(int id) = 0;
};
