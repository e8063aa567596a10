#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class CTalDoc;
struct CViewClass;

// The splitter of the main window's pane layout: a grid of rows and columns of
// panes (views or nested splitters) with a flat look, bars that cannot be
// dragged too close to the edges of the parent, views attached to the frame's
// document, rows and columns that can be deleted down to an empty splitter,
// and a split of the first row that keeps it at least 5 pixels high.
class CSplitterWndEx : public QWidget
{
    Q_OBJECT

public:
    enum DrawKind { SPLIT_BOX = 0, SPLIT_BAR = 1, SPLIT_INTERSECTION = 2, SPLIT_BORDER = 3 };

    // Layout values of the flat look.
    static constexpr int BORDER = 2;       // border inside the client area
    static constexpr int BORDER_SHARE = 2; // space shared on either side of a bar
    static constexpr int SPLITTER = 7;     // split bar size
    static constexpr int SPLITTER_GAP = 6; // gap between panes
    static constexpr int MAX_PANES = 16;

    explicit CSplitterWndEx(QWidget *parent = nullptr);
    ~CSplitterWndEx() override;

    // Makes the grid: a child of `parent`; when the parent is a splitter, the
    // new splitter fills its cell (parentRow, parentCol). False for counts
    // outside 1..16 or an occupied cell.
    bool CreateStatic(QWidget *parent, int rows, int cols, int parentRow = 0, int parentCol = 0);

    // Creates a view of the class in the cell. A view created without a
    // document is attached to the frame's document; when the frame holds none
    // the "Fatal Error" message is shown and the view stays without one. False
    // only when the view cannot be made or the cell is wrong or occupied.
    bool CreateView(int row, int col, const CViewClass &viewClass, QSize initialSize,
                    CTalDoc *contextDocument = nullptr);
    // Destroys the pane of the cell (a view hides and detaches its pane).
    void DeleteView(int row, int col);

    // Sets the first row to `heightBefore` (at least 5) and adds a row below it
    // with a view of the dynamic view class in every column (without one: the
    // class of the view above). False when the splitter holds its maximum of
    // rows or a view cannot be made.
    bool SplitRow(int heightBefore);
    void SetDynamicViewClass(const CViewClass *viewClass) { m_dynamicViewClass = viewClass; }

    // With more than one row (column) the row (column) and its panes go and the
    // rest move up (left); deleting the last one leaves an empty splitter.
    void DeleteRow(int row);
    void DeleteColumn(int col);
    bool IsDynamicSplit() const { return m_dynamicSplit; }

    int GetRowCount() const { return m_rows.size(); }
    int GetColumnCount() const { return m_cols.size(); }
    int GetMaxRows() const { return m_maxRows; }
    int GetMaxColumns() const { return m_maxCols; }
    // The pane of a cell, or null.
    QWidget *GetPane(int row, int col) const;
    // Puts a widget into an empty cell (nested splitters do this themselves).
    bool SetPane(int row, int col, QWidget *pane);
    // The cell that holds the widget; false when none does.
    bool FindPane(const QWidget *pane, int &row, int &col) const;

    void SetRowInfo(int row, int ideal, int minimum);
    // Current height (after the last layout) and minimum; -1 for a wrong row.
    void GetRowInfo(int row, int &current, int &minimum) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int &current, int &minimum) const;
    // Places the panes from the ideal sizes: every row and column but the last
    // takes its ideal size (0 when that is below its minimum), the last the rest.
    // With the last column kept it is the other way round for two columns:
    // the second keeps its ideal width and the first takes the rest.
    void RecalcLayout();
    void SetLastColumnKept(bool kept) { m_lastColumnKept = kept; }
    bool IsLastColumnKept() const { return m_lastColumnKept; }

    // The flat drawing of one bar or border and of every bar and border. A null
    // painter only invalidates the rectangle.
    void DrawSplitterFlat(QPainter *painter, DrawKind kind, const QRect &rect);
    void DrawAllSplitBars(QPainter *painter, int insideWidth, int insideHeight);

    // Shows the text "Fatal Error"; replaceable for tests. Returns the old one.
    using FatalErrorHandler = void (*)(QWidget *parent);
    static FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Drag limits: while the left button is down, a point outside the parent's
    // client area, narrowed by 200 at the left and right when the splitter is
    // the main window's own (in its client area, not inside another splitter)
    // and by 100 at the top and bottom otherwise, is ignored.
    virtual bool OnMouseMove(Qt::MouseButtons buttons, QPoint point);

private:
    struct Cell {
        QPointer<QWidget> pane;
        const CViewClass *viewClass = nullptr;
    };
    struct RowColInfo {
        int ideal = 0;
        int minimum = 0;
        int current = 0;
    };

    Cell &At(int row, int col) { return m_cells[row][col]; }
    const Cell *CellAt(int row, int col) const;
    QWidget *MakeView(const CViewClass &viewClass, CTalDoc *contextDocument);
    void Clear();
    // Index of the row (column) bar under the point, else -1.
    int HitRowBar(int y) const;
    int HitColBar(int x) const;
    void UpdateCursor(QPoint point);

    QList<RowColInfo> m_rows;
    QList<RowColInfo> m_cols;
    QList<QList<Cell>> m_cells; // [row][col]
    int m_maxRows = 0;
    int m_maxCols = 0;
    bool m_dynamicSplit = false;
    bool m_lastColumnKept = false;
    const CViewClass *m_dynamicViewClass = nullptr;
    // Bar being dragged: row bar (true) or column bar, its index, grab offset.
    int m_trackIndex = -1;
    bool m_trackRow = false;
    int m_trackOffset = 0;
};
