/*
 * Gives the modeler tests a fake window, a table of strings and a ready-made node. The fake owner
 * records the calls the canvas makes to it and answers file questions with paths the test has set,
 * so no dialog opens.
 */
#pragma once

#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"
#include "support/test_strings.h"

#include <QStringList>

// A window for a canvas: remembers the bars, messages and file choices.
class FakeCanvasOwner : public CModelerCanvasOwner
{
public:
    void Repaint() override { ++repaints; }
    // Each bar is kept as minimum, maximum, page and position; SetScrollPos changes only the last
    // entry, index 3.
    void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) override
    {
        (horizontal ? hBar : vBar) = {minimum, maximum, page, position};
    }
    void SetScrollPos(bool horizontal, int position) override
    {
        (horizontal ? hBar : vBar)[3] = position;
    }
    QSize ClientSize() const override { return client; }
    QString ChooseModelFileToSave(const QString &, const QString &) override { return savePath; }
    QString ChooseModelFileToOpen(const QString &, const QString &) override { return openPath; }
    void ReportFileError(const QString &path, const QString &reason, bool reading) override
    {
        // Gives one line such as "read <path>: <reason>", which tests compare whole or by its
        // start.
        errors << (reading ? QStringLiteral("read ") : QStringLiteral("write ")) + path +
                      QStringLiteral(": ") + reason;
    }
    QString LibraryFilePath() const override { return libraryPath; }
    void Tell(const QString &text) override { told << text; }

    int repaints = 0;
    QList<int> hBar{0, 0, 0, 0}, vBar{0, 0, 0, 0};
    QSize client{800, 600};
    QString savePath, openPath, libraryPath;
    QStringList errors;
    QStringList told;
};

// Call this before the canvas needs a name or message; tests that look for other texts install
// their own table.
inline void UseModelerStrings()
{
    UseUiStrings({{1046, QStringLiteral("Layer")},
                  {1047, QStringLiteral("Base")},
                  {1050, QStringLiteral("New model")},
                  {1056, QStringLiteral("Copy of")},
                  {101960, QStringLiteral("The file %1 could not be written: %2")},
                  {101990, QStringLiteral("Not a model file.")},
                  {101993, QStringLiteral("Made at scale %1.")},
                  {142400, QStringLiteral("The file %1 could not be read: %2")},
                  {142401, QStringLiteral("The picture has been written to %1.")},
                  {181100, QStringLiteral("Nodes made free: %1.")}});
}

// A node laid out at the given bounds (the layout of the drawing does this
// in the program), its symbol the same rectangle.
inline MapNode LaidOutNode(int id, float x, float y, float w, float h)
{
    MapNode node;
    node.m_nId = id;
    node.m_x = x;
    node.m_y = y;
    node.m_w = w;
    node.m_h = h;
    // Bounds and text are set by hand and the dirty flag is cleared, so the node counts as laid
    // out without a painter.
    node.m_rcBounds = RectF{x, y, w, h};
    node.m_rcText = RectF{x, y, w, h};
    node.m_bLayoutDirty = false;
    return node;
}
