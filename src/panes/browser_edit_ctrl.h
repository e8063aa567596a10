#pragma once

#include "panes/browser_marks.h"
#include "ui/rich_edit50_ctrl.h"

#include <QHeaderView>
#include <QVector>

// The document browser's text: a rich edit that answers the mark
// computations' questions about lines and pixels. A line is one laid-out
// line of a paragraph; lines are numbered over the whole text.
class CBrowserEditCtrl : public CRichEdit50Ctrl, public CEditorGeometry
{
    Q_OBJECT

public:
    explicit CBrowserEditCtrl(QWidget *parent = nullptr);

    // -- CEditorGeometry --
    int TextLength() const override;
    int LineFromChar(int position) const override;
    int LineCount() const override;
    int LineIndex(int line) const override;
    int PositionY(int position) const override;
    int TextBottom() const override;
    int FirstVisibleLine() const override;
    int ClientHeight() const override;
    int VisibleEnd() const override;
    void LayOutThrough(int position) const override;
    int LaidOutEnd() const override;

    // A long text is laid out step by step from its start. Lays the text
    // out down to a y of the client area (no further than that needs).
    void LayOutDownTo(int y) const;
    // How many blocks, from the first, are laid out.
    int LaidOutBlocks() const;
    bool IsLaidOut() const;

    // Read-only or editable. Read-only, the text keeps a caret that the keys
    // move and a selection the keys extend, so that a passage can be chosen
    // and coded without the mouse; nothing can be typed into it.
    void SetTextReadOnly(bool readOnly);

    // Scrolls so that a line is the first visible one.
    void ScrollToLine(int line);
    // The line table is built again at the next question.
    void InvalidateLines() { m_linesValid = false; }

    // Room between the text and the paragraph column.
    void SetLeftMargin(int margin) { setViewportMargins(margin, 0, 0, 0); }

    bool LastKeyWasEnter() const { return m_lastKeyEnter; }
    void ClearLastKeyWasEnter() { m_lastKeyEnter = false; }

signals:
    // The view moved: the side columns follow.
    void Scrolled();
    // The text was laid out anew (its height changed).
    void LayoutChanged();
    // Ctrl+Z / Ctrl+Y (and their platform forms): the browser undoes with
    // its marks.
    void UndoRequested();
    void RedoRequested();
    // Text of the editor dragged to another place of it is about to move:
    // `length` characters from `from` so that they start at `to` afterwards.
    // The change report that follows is this move.
    void TextMoving(int from, int length, int to);
    // Right button released over the text (screen point).
    void ContextRequested(const QPoint &global);
    // A mouse button went down (the hosting view becomes active).
    void Activated();
    // Mouse moved or released over the text (for links).
    void MouseMovedAt(const QPoint &pos);
    void MouseReleasedAt(const QPoint &pos, Qt::MouseButton button);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Pasted or dropped rich text: bounded in size, and its hyperlinks come
    // in as plain text (links of the text are the project's own marks).
    void insertFromMimeData(const QMimeData *source) override;
    // A drag of the selection carries where it came from, so that dropping
    // it elsewhere in the text is known as a move of these characters.
    QMimeData *createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent *event) override;

private:
    bool IsOwnSelection(const QMimeData *data, int &from, int &to) const;
    void MoveText(int from, int length, int to);
    void BuildLines() const;
    void EnsureLines() const;
    // The first character of the line at a y of the client area, found
    // among the laid-out lines after laying the text out down to there.
    int LineStartAtY(int y) const;

    mutable QVector<int> m_blockFirstLine; // global line of each block's first line
    mutable int m_lineCount = 1;
    mutable int m_firstUnlaidBlock = -1; // -1: every block had its lines
    mutable bool m_linesValid = false;
    bool m_lastKeyEnter = false;
    const quint64 m_dragTag; // tells this editor's own selections from others
};

// The two-item header above the browser: item 0 over the stripes, item 1
// over the text. Dragging an item swaps the sides; dragging the divider sets
// the stripes' width.
class CBrowserHeader : public QHeaderView
{
    Q_OBJECT

public:
    // Bitmap 125: the images of the stripes column and the text column.
    static constexpr int HEADER_BITMAP = 125;

    // Each of the two items shows only its image of `bitmap`.
    explicit CBrowserHeader(QWidget *parent = nullptr, int bitmap = HEADER_BITMAP);
    // Items in display order, left first.
    void GetOrder(int order[2]) const;
    void SetOrder(const int order[2]);
};

// The header over the retrieved segments: the box column and the text column.
class CSegmentsHeader : public CBrowserHeader
{
    Q_OBJECT

public:
    static constexpr int HEADER_BITMAP = 133;

    explicit CSegmentsHeader(QWidget *parent = nullptr) : CBrowserHeader(parent, HEADER_BITMAP) {}
};
