/*
 * Divides a widget into a grid of panes separated by bars that the mouse can drag. CreateStatic
 * sets up the grid, and CreateView or SetPane fills its cells; splitters can be nested by placing
 * one in a cell of another. Rows and columns each carry an ideal, a minimum and a current size:
 * callers and drags change the ideal, and RecalcLayout derives the current sizes and places the
 * panes. Painting and hit testing read the current sizes, so a change to the ideals shows after
 * the next RecalcLayout. The cell records and the row and column lists must keep the same shape.
 */
#include "ui/splitter_wnd_ex.h"

#include "shell/app_globals.h"
#include "ui/view_frame.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <utility>

namespace
{

void ShowFatalError(QWidget *parent)
{
    QMessageBox::critical(parent, g_appTitle,
                          QStringLiteral("Fatal Error"), QMessageBox::Ok);
}

// Shared by all splitters and not null: SetFatalErrorHandler puts the default back when given
// null.
CSplitterWndEx::FatalErrorHandler g_fatalErrorHandler = &ShowFatalError;

// Whether the splitter is the frame's own (outer) splitter rather than one
// nested in another splitter. The frame keeps its splitter in a client widget
// of its own (beside the status bar and the bars), so the test looks past
// plain widgets up to the first splitter or view frame.
bool StandsInViewFrame(const QWidget *splitter)
{
    // The walk starts at the parent, so the splitter does not find itself. Reaching the top
    // without meeting either kind gives false.
    for (const QWidget *w = splitter->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const CSplitterWndEx *>(w))
            return false;
        if (dynamic_cast<const CViewFrame *>(w))
            return true;
    }
    return false;
}

// Sizes of all but the last row (column) are their ideal sizes, cut to what is
// left; one below its minimum is not shown. The last takes the rest.
template <typename Info> void LayoutRowCol(QList<Info> &infos, int size, int gap)
{
    // With size 300, gap 7 and ideals 100, 80 and 50, the results are 100, 80 and 106: the last
    // ideal is ignored and 300 - 107 - 87 is left.
    int remaining = size;
    for (int i = 0; i < infos.size(); ++i) {
        Info &info = infos[i];
        if (i == infos.size() - 1) {
            info.current = qMax(remaining, 0);
            break;
        }
        // Too small an ideal collapses to 0 instead of being raised to the minimum. The ideal
        // itself is kept, so the row returns once it is made large enough.
        int cur = info.ideal < info.minimum ? 0 : info.ideal;
        cur = qMin(cur, qMax(remaining, 0));
        info.current = cur;
        // A collapsed row still uses up its gap. The remainder can drop below zero here, hence the
        // qMax guards above.
        remaining -= cur + gap;
    }
}

// Where row (column) `index` starts: after the border and the rows before it
// with their bars.
template <typename Info> int CellStart(const QList<Info> &infos, int index)
{
    int start = CSplitterWndEx::BORDER;
    for (int k = 0; k < index; ++k)
        start += infos[k].current + CSplitterWndEx::SPLITTER_GAP;
    return start;
}

} // namespace

CSplitterWndEx::FatalErrorHandler CSplitterWndEx::SetFatalErrorHandler(FatalErrorHandler handler)
{
    // The previous handler is returned so that a caller can put it back later.
    FatalErrorHandler old = g_fatalErrorHandler;
    g_fatalErrorHandler = handler ? handler : &ShowFatalError;
    return old;
}

CSplitterWndEx::CSplitterWndEx(QWidget *parent) : QWidget(parent)
{
    // Moves must arrive without a pressed button too, or the cursor could not change over a bar.
    setMouseTracking(true);
    // Qt need not clear the background, because paintEvent fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSplitterWndEx::~CSplitterWndEx()
{
    Clear();
}

void CSplitterWndEx::Clear()
{
    // The panes are children and go with the window; only the records are dropped.
    m_cells.clear();
    m_rows.clear();
    m_cols.clear();
}

bool CSplitterWndEx::CreateStatic(QWidget *parent, int rows, int cols, int parentRow, int parentCol)
{
    // The checks here and below come before any change, so a refused call leaves the splitter as
    // it was.
    if (rows < 1 || cols < 1 || rows > MAX_PANES || cols > MAX_PANES)
        return false;
    // Inside another splitter the target cell must exist and be empty. GetPane returns null for a
    // bad index as well as for an empty cell, so the range is tested separately.
    auto *outer = qobject_cast<CSplitterWndEx *>(parent);
    if (outer && (outer->GetPane(parentRow, parentCol) || parentRow < 0 || parentCol < 0 ||
                  parentRow >= outer->GetRowCount() || parentCol >= outer->GetColumnCount()))
        return false;
    setParent(parent);
    m_maxRows = rows;
    m_maxCols = cols;
    m_rows = QList<RowColInfo>(rows);
    m_cols = QList<RowColInfo>(cols);
    // One list per row, each with one cell per column; the layout indexes it with the same r and c
    // as m_rows and m_cols.
    m_cells = QList<QList<Cell>>(rows, QList<Cell>(cols));
    // An outer splitter sizes this one through its own layout; under a plain parent it fills the
    // parent's area.
    if (outer)
        outer->SetPane(parentRow, parentCol, this);
    else if (parent)
        setGeometry(parent->rect());
    // Changing a widget's parent hides it, so it has to be shown again.
    show();
    return true;
}

const CSplitterWndEx::Cell *CSplitterWndEx::CellAt(int row, int col) const
{
    if (row < 0 || col < 0 || row >= m_cells.size() || col >= m_cells[row].size())
        return nullptr;
    return &m_cells[row][col];
}

QWidget *CSplitterWndEx::GetPane(int row, int col) const
{
    const Cell *cell = CellAt(row, col);
    return cell ? cell->pane.data() : nullptr;
}

bool CSplitterWndEx::SetPane(int row, int col, QWidget *pane)
{
    const Cell *cell = CellAt(row, col);
    // An occupied cell is refused, not replaced; DeleteView has to empty it first.
    if (!cell || cell->pane || !pane)
        return false;
    pane->setParent(this);
    At(row, col).pane = pane;
    pane->show();
    RecalcLayout();
    return true;
}

bool CSplitterWndEx::FindPane(const QWidget *pane, int &row, int &col) const
{
    for (int r = 0; r < m_cells.size(); ++r) {
        for (int c = 0; c < m_cells[r].size(); ++c) {
            // Empty cells hold a null pane, so a null argument must not be compared or it would
            // match one of them. When nothing is found, row and col stay unchanged.
            if (pane && m_cells[r][c].pane == pane) {
                row = r;
                col = c;
                return true;
            }
        }
    }
    return false;
}

QWidget *CSplitterWndEx::MakeView(const CViewClass &viewClass, CTalDoc *contextDocument)
{
    if (!viewClass.create)
        return nullptr;
    QWidget *view = viewClass.create();
    if (!view)
        return nullptr;
    // The given document takes precedence; the frame's document is looked up when the view still
    // has none. Views that are not a CDocumentView are returned as created.
    if (auto *docView = dynamic_cast<CDocumentView *>(view)) {
        if (contextDocument)
            docView->AttachDocument(contextDocument);
        if (!docView->GetDocument()) {
            // A view always names the frame's document; a frame without one
            // is a broken start-up, reported but not fatal here.
            CViewFrame *frame = FindViewFrame(this);
            // The search may find no frame while this object is itself one, so that case is tried
            // as well. With no frame at all, the view is returned without a document and nothing
            // is reported.
            if (!frame && dynamic_cast<CViewFrame *>(this))
                frame = dynamic_cast<CViewFrame *>(this);
            if (frame) {
                if (CTalDoc *doc = frame->GetFrameDocument())
                    docView->AttachDocument(doc);
                else
                    g_fatalErrorHandler(window());
            }
        }
    }
    return view;
}

bool CSplitterWndEx::CreateView(int row, int col, const CViewClass &viewClass, QSize initialSize,
                                CTalDoc *contextDocument)
{
    const Cell *cell = CellAt(row, col);
    if (!cell || cell->pane)
        return false;
    QWidget *view = MakeView(viewClass, contextDocument);
    if (!view)
        return false;
    view->setParent(this);
    Cell &target = At(row, col);
    target.pane = view;
    // The address is stored, not a copy, and SplitRow reads it later, so the view class must
    // outlive the cell's use of it.
    target.viewClass = &viewClass;
    // The initial size is the ideal size of the row and column the view opens.
    if (initialSize.width() > 0)
        m_cols[col].ideal = initialSize.width();
    if (initialSize.height() > 0)
        m_rows[row].ideal = initialSize.height();
    view->show();
    RecalcLayout();
    return true;
}

void CSplitterWndEx::DeleteView(int row, int col)
{
    const Cell *cell = CellAt(row, col);
    if (!cell)
        return;
    Cell &target = At(row, col);
    // Deleting a null pane does nothing. The cell stays in the grid and no layout is run; removing
    // the row or column and laying out again is up to the caller.
    delete target.pane.data();
    target.pane = nullptr;
    target.viewClass = nullptr;
}

bool CSplitterWndEx::SplitRow(int heightBefore)
{
    if (m_rows.isEmpty() || m_cols.isEmpty())
        return false;
    // The first row takes its new height, at least 5, even if the row limit then makes the call
    // return false.
    SetRowInfo(0, qMax(heightBefore, 5), 5);
    RecalcLayout();
    if (m_rows.size() >= m_maxRows)
        return false;
    const int newRow = m_rows.size();
    const int above = newRow - 1;
    RowColInfo info;
    // The inside height less the row above and one bar. As the last row, the new one is given
    // whatever is left; this ideal counts once another row follows it.
    info.ideal = qMax(height() - 2 * BORDER - m_rows[above].ideal - SPLITTER_GAP, 0);
    m_rows.append(info);
    // The records must exist before CreateView runs, since it refuses a cell outside the grid.
    m_cells.append(QList<Cell>(m_cols.size()));
    for (int c = 0; c < m_cols.size(); ++c) {
        // The dynamic class wins; otherwise the new pane repeats the class of the pane above it. A
        // cell with no class makes the split fail.
        const CViewClass *cls =
            m_dynamicViewClass ? m_dynamicViewClass : m_cells[above][c].viewClass;
        // An empty QSize is -1 by -1, so the ideals set above are not overwritten.
        if (!cls || !CreateView(newRow, c, *cls, QSize())) {
            // Undo the half-made row.
            for (int k = 0; k < m_cols.size(); ++k)
                DeleteView(newRow, k);
            m_cells.removeLast();
            m_rows.removeLast();
            RecalcLayout();
            return false;
        }
    }
    RecalcLayout();
    return true;
}

void CSplitterWndEx::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Removing the last row drops the columns too. The grid is then empty, and SplitRow refuses to
    // work until CreateStatic builds a new one.
    if (m_rows.size() == 1) {
        for (int c = 0; c < m_cols.size(); ++c)
            DeleteView(0, c);
        Clear();
        update();
        return;
    }
    // The panes go first, while the row index still refers to them; removing the records
    // afterwards would not be enough to delete the widgets.
    for (int c = 0; c < m_cols.size(); ++c)
        DeleteView(row, c);
    m_cells.removeAt(row);
    m_rows.removeAt(row);
    RecalcLayout();
}

void CSplitterWndEx::DeleteColumn(int col)
{
    m_dynamicSplit = true;
    if (col < 0 || col >= m_cols.size())
        return;
    if (m_cols.size() == 1) {
        for (int r = 0; r < m_rows.size(); ++r)
            DeleteView(r, 0);
        Clear();
        update();
        return;
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        DeleteView(r, col);
        // Each row loses its cell in this column, and m_cols follows after the loop, so the shapes
        // agree again before the layout runs.
        m_cells[r].removeAt(col);
    }
    m_cols.removeAt(col);
    RecalcLayout();
}

void CSplitterWndEx::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Negative sizes become 0. Nothing moves until RecalcLayout is called.
    m_rows[row].ideal = qMax(ideal, 0);
    m_rows[row].minimum = qMax(minimum, 0);
}

void CSplitterWndEx::GetRowInfo(int row, int &current, int &minimum) const
{
    if (row < 0 || row >= m_rows.size()) {
        // Both values are -1 for a row that does not exist, which a real row cannot report.
        current = minimum = -1;
        return;
    }
    current = m_rows[row].current;
    minimum = m_rows[row].minimum;
}

void CSplitterWndEx::SetColumnInfo(int col, int ideal, int minimum)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].ideal = qMax(ideal, 0);
    m_cols[col].minimum = qMax(minimum, 0);
}

void CSplitterWndEx::GetColumnInfo(int col, int &current, int &minimum) const
{
    if (col < 0 || col >= m_cols.size()) {
        current = minimum = -1;
        return;
    }
    current = m_cols[col].current;
    minimum = m_cols[col].minimum;
}

void CSplitterWndEx::RecalcLayout()
{
    if (m_rows.isEmpty() || m_cols.isEmpty()) {
        update();
        return;
    }
    LayoutRowCol(m_rows, height() - 2 * BORDER, SPLITTER_GAP);
    // LayoutRowCol gives the rest to the last entry, so swapping makes the first column the
    // flexible one. With 500 inside, a gap of 7 and an ideal of 150 for the second column, that
    // one gets 150 and the first 343.
    if (m_lastColumnKept && m_cols.size() == 2) {
        // The columns laid out from the right: the second keeps its width.
        std::swap(m_cols[0], m_cols[1]);
        LayoutRowCol(m_cols, width() - 2 * BORDER, SPLITTER_GAP);
        // The computed sizes travel with their records, so after swapping back each column has its
        // own size and the indexes match m_cells again.
        std::swap(m_cols[0], m_cols[1]);
    } else {
        LayoutRowCol(m_cols, width() - 2 * BORDER, SPLITTER_GAP);
    }
    int y = BORDER;
    for (int r = 0; r < m_rows.size(); ++r) {
        int x = BORDER;
        for (int c = 0; c < m_cols.size(); ++c) {
            if (QWidget *pane = m_cells[r][c].pane) {
                const QRect rect(x, y, m_cols[c].current, m_rows[r].current);
                // A pane with no room is hidden, and a later layout shows it again when its row
                // and column both have a size.
                if (rect.isEmpty()) {
                    pane->hide();
                } else {
                    pane->setGeometry(rect);
                    pane->show();
                }
            }
            // The position moves on past empty and hidden panes too, so it agrees with CellStart
            // and the hit tests.
            x += m_cols[c].current + SPLITTER_GAP;
        }
        y += m_rows[r].current + SPLITTER_GAP;
    }
    update();
}

void CSplitterWndEx::resizeEvent(QResizeEvent *)
{
    RecalcLayout();
}

void CSplitterWndEx::DrawSplitterFlat(QPainter *painter, DrawKind kind, const QRect &rect)
{
    // Without a painter the area is marked for repainting instead of being drawn.
    if (!painter) {
        update(rect);
        return;
    }
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    switch (kind) {
    case SPLIT_BAR:
        painter->fillRect(rect, face);
        break;
    case SPLIT_BORDER: {
        const int bx = BORDER;
        const int by = BORDER;
        // QRect takes inclusive corners, hence the subtractions from the exclusive r and b. The
        // bands are BORDER - 1 thick: with a border of 3 the top band covers t and t + 1, and the
        // shadow line lies on t + 2.
        const int l = rect.left();
        const int t = rect.top();
        const int r = rect.right() + 1; // exclusive edges as the drawing rules count
        const int b = rect.bottom() + 1;
        // Four bands of face colour, the sides between the top and bottom bands.
        painter->fillRect(QRect(QPoint(l, t), QPoint(r - 1, t + by - 1 - 1)), face);
        painter->fillRect(QRect(QPoint(l, b - by + 1), QPoint(r - 1, b - 1)), face);
        painter->fillRect(QRect(QPoint(l, t + by - 1), QPoint(l + bx - 2, b - by)), face);
        painter->fillRect(QRect(QPoint(r - bx + 1, t + by - 1), QPoint(r - 1, b - by)), face);
        // One-unit lines just inside: shadow top and left, highlight bottom and right.
        const QColor shadow = pal.color(QPalette::Mid);
        const QColor light = pal.color(QPalette::Light);
        painter->fillRect(QRect(QPoint(l + bx - 1, t + by - 1), QPoint(r - bx, t + by - 1)),
                          shadow);
        painter->fillRect(QRect(QPoint(l + bx - 1, t + by - 1), QPoint(l + bx - 1, b - by)),
                          shadow);
        // Drawn after the shadow, the highlight takes the corners they share at the bottom left
        // and top right.
        painter->fillRect(QRect(QPoint(l + bx - 1, b - by), QPoint(r - bx, b - by)), light);
        painter->fillRect(QRect(QPoint(r - bx, t + by - 1), QPoint(r - bx, b - by)), light);
        break;
    }
    default:
        break; // split boxes and intersections are not drawn
    }
}

void CSplitterWndEx::DrawAllSplitBars(QPainter *painter, int insideWidth, int insideHeight)
{
    // Row bars across the full width.
    int y = BORDER;
    // The last row has no bar below it.
    for (int r = 0; r + 1 < m_rows.size(); ++r) {
        y += m_rows[r].current;
        // A bar that would start beyond the inside is skipped, and so are those after it.
        if (y > insideHeight)
            break;
        DrawSplitterFlat(painter, SPLIT_BAR, QRect(0, y, width(), SPLITTER));
        y += SPLITTER + BORDER_SHARE - 1;
    }
    int x = BORDER;
    for (int c = 0; c + 1 < m_cols.size(); ++c) {
        x += m_cols[c].current;
        if (x > insideWidth)
            break;
        DrawSplitterFlat(painter, SPLIT_BAR, QRect(x, 0, SPLITTER, height()));
        x += SPLITTER + BORDER_SHARE - 1;
    }
    // A border round every pane.
    x = 0;
    // The first pane starts at BORDER, so its frame starts at 0 and is two borders larger than the
    // pane. The frames come after the bars and cover them where they overlap.
    for (int c = 0; c < m_cols.size(); ++c) {
        y = 0;
        for (int r = 0; r < m_rows.size(); ++r) {
            DrawSplitterFlat(
                painter, SPLIT_BORDER,
                QRect(x, y, m_cols[c].current + 2 * BORDER, m_rows[r].current + 2 * BORDER));
            y += m_rows[r].current + SPLITTER_GAP;
        }
        x += m_cols[c].current + SPLITTER_GAP;
    }
}

void CSplitterWndEx::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    DrawAllSplitBars(&painter, width(), height());
}

int CSplitterWndEx::HitRowBar(int y) const
{
    // The whole gap counts as the bar, its far end excluded. With a border of 3, a first row of
    // 100 and a gap of 7, y from 103 to 109 hits bar 0.
    int top = BORDER;
    for (int r = 0; r + 1 < m_rows.size(); ++r) {
        top += m_rows[r].current;
        if (y >= top && y < top + SPLITTER_GAP)
            return r;
        top += SPLITTER_GAP;
    }
    return -1;
}

int CSplitterWndEx::HitColBar(int x) const
{
    int left = BORDER;
    for (int c = 0; c + 1 < m_cols.size(); ++c) {
        left += m_cols[c].current;
        if (x >= left && x < left + SPLITTER_GAP)
            return c;
        left += SPLITTER_GAP;
    }
    return -1;
}

void CSplitterWndEx::UpdateCursor(QPoint point)
{
    // During a drag the cursor keeps its shape even when the mouse leaves the bar.
    if (m_trackIndex >= 0)
        return;
    // Where bars cross, the column bar wins; mousePressEvent tests in the same order, so the
    // cursor matches what a press would drag.
    if (HitColBar(point.x()) >= 0)
        setCursor(Qt::SplitHCursor);
    else if (HitRowBar(point.y()) >= 0)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void CSplitterWndEx::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (int c = HitColBar(p.x()); c >= 0) {
        m_trackIndex = c;
        m_trackRow = false;
        // Remembers how far into the bar it was grabbed, so it does not jump. A bar at 103 grabbed
        // at 105 gives 2, and moving the mouse to 125 puts the bar at 123.
        m_trackOffset = p.x() - (CellStart(m_cols, c) + m_cols[c].current);
    } else if (int r = HitRowBar(p.y()); r >= 0) {
        m_trackIndex = r;
        m_trackRow = true;
        m_trackOffset = p.y() - (CellStart(m_rows, r) + m_rows[r].current);
    }
    event->accept();
}

bool CSplitterWndEx::OnMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    if ((buttons & Qt::LeftButton) && parentWidget()) {
        QWidget *parent = parentWidget();
        // The limits are in the parent's coordinates, so the point is mapped before the test. In a
        // frame 1000 wide, a drag works for x from 200 to 799; other splitters keep 100 clear at
        // top and bottom.
        QRect limits = parent->rect();
        if (StandsInViewFrame(this))
            limits.adjust(200, 0, -200, 0);
        else
            limits.adjust(0, 100, 0, -100);
        // Tracking is not ended here, so the bar follows again when the mouse comes back inside
        // with the button still down.
        if (!limits.contains(mapTo(parent, point)))
            return false; // the bar stops following the mouse
    }
    UpdateCursor(point);
    if (m_trackIndex < 0 || !(buttons & Qt::LeftButton))
        return true;
    // The index is checked again because a row or column may have been deleted since the press.
    if (m_trackRow && m_trackIndex < m_rows.size()) {
        m_rows[m_trackIndex].ideal =
            qMax(point.y() - m_trackOffset - CellStart(m_rows, m_trackIndex), 0);
    } else if (!m_trackRow && m_trackIndex < m_cols.size()) {
        const int left = qMax(point.x() - m_trackOffset - CellStart(m_cols, m_trackIndex), 0);
        // Here the second column's width is the one kept, so it is worked out from the bar's
        // position: 500 inside, 343 to the left and a gap of 7 give 150, the reverse of the
        // layout's calculation.
        if (m_lastColumnKept && m_cols.size() == 2)
            m_cols[1].ideal = qMax(width() - 2 * BORDER - left - SPLITTER_GAP, 0);
        else
            m_cols[m_trackIndex].ideal = left;
    }
    RecalcLayout();
    return true;
}

void CSplitterWndEx::mouseMoveEvent(QMouseEvent *event)
{
    OnMouseMove(event->buttons(), event->position().toPoint());
    event->accept();
}

void CSplitterWndEx::mouseReleaseEvent(QMouseEvent *event)
{
    // Tracking ends before the cursor update, which returns early while a drag is on.
    if (event->button() == Qt::LeftButton)
        m_trackIndex = -1;
    UpdateCursor(event->position().toPoint());
    event->accept();
}
