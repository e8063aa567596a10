#pragma once

#include <Qt>

class CDragObject;
class QMimeData;
class QWidget;

// Starts the drag of project objects from a window: the payload travels under
// "TALObject" and the target may copy, move or link. The target does the work,
// so the outcome is not reported back.
void StartObjectDrag(QWidget *source, const CDragObject &payload);

// Drop effects (1 copy, 2 move, 4 link) and Qt's drop actions.
Qt::DropAction DropActionFromEffect(int effect);
int EffectFromDropAction(Qt::DropAction action);
