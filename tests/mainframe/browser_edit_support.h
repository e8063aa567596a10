#pragma once

// What the edit-mode tests of the document browser do to its text.

#include "panes/browser_edit_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

// The text as the browser counts it, paragraph ends as U+2029.
inline QString EditorText(CBrowserEditCtrl *editor)
{
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return c.selectedText();
}

// The selection dragged with the mouse and dropped before `position`: the
// events a drag inside the text brings. Returns the position the drop point
// stands for.
inline int DragSelectionTo(CBrowserEditCtrl *editor, int position)
{
    editor->copy(); // the drag carries what a copy carries
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QTextCursor at(editor->document());
    at.setPosition(position);
    const QPoint p = editor->cursorRect(at).center();
    QWidget *target = editor->viewport();
    QDragEnterEvent enter(p, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(p, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    const int lands = editor->cursorForPosition(p).position();
    QDropEvent drop(p, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return lands;
}
