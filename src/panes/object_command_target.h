#pragma once

#include <QPoint>

#include <memory>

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
    // A tree's caption button: activation of codes (topic 8) or texts (5) by
    // their colours. It is no command of the frame: the frame's commands of
    // the same numbers act on the object context.
    virtual void ActivateByColor(int topic) { (void)topic; }
};

// Where a pane that writes many objects at once (renumbering a tree), or one
// object in several writes (a memo's place), asks for one database
// transaction around them: the main frame. The writes are committed when the
// returned scope is released. A refusal of a tree's order is told as such
// (the command that changed the tree has stored its own work by then); one
// of a pane's own step as any refused change.
class CBulkWriteHost
{
public:
    virtual ~CBulkWriteHost() = default;
    virtual std::shared_ptr<void> BeginBulkWrites(bool treeOrder = true) = 0;
};
