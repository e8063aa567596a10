#pragma once

#include <QSize>
#include <QString>

struct MapNode;

// What a canvas's model state needs of the window that shows it: scroll
// bars, repaints, the client size, file choices and messages. The canvas
// widget implements it; tests fake it.
class CModelerCanvasOwner
{
public:
    virtual ~CModelerCanvasOwner() = default;

    // The model changed: the window updates its commands.
    virtual void CanvasChanged() {}
    virtual void Repaint() {}
    virtual void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) {}
    virtual void SetScrollPos(bool horizontal, int position) {}
    virtual QSize ClientSize() const { return QSize(); }
    // The drag of the mouse handlers starts over.
    virtual void ResetDragState() {}
    // Loads the picture of a node read from a block (the library canvas
    // keeps whole pictures of its own size).
    virtual void LoadNodePicture(MapNode &node, bool library) {}

    // File choices: an empty path is a cancel.
    virtual QString ChooseModelFileToSave(const QString &title, const QString &filter) { return QString(); }
    virtual QString ChooseModelFileToOpen(const QString &title, const QString &filter) { return QString(); }
    // A file that could not be written (or, with `reading`, read), with the reason.
    virtual void ReportFileError(const QString &path, const QString &reason, bool reading) {}
    // A message to the user (a box in the program).
    virtual void Tell(const QString &text) {}
    // Lets the user choose the picture of the node at the index; false when
    // none was set.
    virtual bool ChooseNodePicture(int nodeIndex) { return false; }
    // The file of the model library.
    virtual QString LibraryFilePath() const { return QString(); }
};
