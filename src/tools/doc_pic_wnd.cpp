/*
 * Draws a grid of coloured cells scaled to the widget and turns a click on a cell into a
 * notification for the owner. Painting and hit testing both build the same geometry from the
 * current size, so a click meets the cell that is seen there. Colours and ids stay in the caller's
 * vectors, which must outlive their use here.
 */
#include "tools/doc_pic_wnd.h"

#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "platform/color_utils.h"
#include "ui/control_id.h"
#include "ui/pane_request_owner.h"
#include "ui/ui_utils.h"

#include <QMouseEvent>
#include <QPainter>

DocPicGeometry::DocPicGeometry(int width, int height)
{
    // The smaller quotient wins so that the whole grid fits: 326 x 442 gives min(10, 11) = 10,
    // with left 13 and top 21.
    cell = std::max(0, std::min(width / COLUMNS, height / ROWS));
    left = (width - COLUMNS * cell) / 2;
    top = (height - ROWS * cell) / 2;
}

// A cell of side 10 is filled 8 pixels wide; below side 3 nothing is left and the rectangle is
// invalid.
QRect DocPicGeometry::CellRect(int column, int row) const
{
    // Corners as the cell's inside: one pixel in from each grid line.
    return QRect(QPoint(left + column * cell + 1, top + row * cell + 1),
                 QPoint(left + column * cell + cell - 2, top + row * cell + cell - 2));
}

int DocPicGeometry::HitTest(const QPoint &point) const
{
    // Points left of or above the grid are refused before dividing, because integer division would
    // round -5 / 10 to column 0.
    if (cell <= 0 || point.x() < left || point.y() < top)
        return -1;
    const int column = (point.x() - left) / cell;
    const int row = (point.y() - top) / cell;
    if (column >= COLUMNS || row >= ROWS)
        return -1;
    return CellRect(column, row).contains(point) ? column + COLUMNS * row : -1;
}

CDocPicWnd::CDocPicWnd(QWidget *parent) : QWidget(parent)
{
    SetControlId(this, CONTROL_ID);
    // Qt does not erase the background for this widget, so Paint has to fill the whole area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDocPicWnd::SetArrays(const std::vector<std::uint32_t> *colors,
                           const std::vector<std::int32_t> *ids)
{
    m_colors = colors;
    m_ids = ids;
    update();
}

bool CDocPicWnd::HasPicture() const
{
    return m_colors && m_colors->size() == std::size_t(DocPicGeometry::CELLS);
}

int CDocPicWnd::CodingAt(const QPoint &point) const
{
    // The ids are checked apart from the colours, so a picture may be drawn whose cells answer no
    // clicks.
    if (!HasPicture() || !m_ids || m_ids->size() != std::size_t(DocPicGeometry::CELLS))
        return 0;
    const int entry = DocPicGeometry(width(), height()).HitTest(point);
    return entry < 0 ? 0 : (*m_ids)[std::size_t(entry)];
}

void CDocPicWnd::Paint(QPainter &painter) const
{
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!HasPicture())
        return;
    const DocPicGeometry g(width(), height());
    if (g.cell <= 0)
        return;
    const QColor frame(192, 192, 192);
    // The frame runs one pixel outside the grid on each side and so covers no cell.
    Draw3dRect(painter,
               QRect(QPoint(g.left - 1, g.top - 1),
                     QPoint(g.left + DocPicGeometry::COLUMNS * g.cell,
                            g.top + DocPicGeometry::ROWS * g.cell)),
               frame, frame);
    for (int r = 0; r < DocPicGeometry::ROWS; ++r)
        for (int c = 0; c < DocPicGeometry::COLUMNS; ++c) {
            const QRect cell = g.CellRect(c, r);
            if (cell.isValid())
                painter.fillRect(cell, ColorFromColorref(
                                           (*m_colors)[std::size_t(c + DocPicGeometry::COLUMNS * r)]));
        }
}

void CDocPicWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter);
}

void CDocPicWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int coding = CodingAt(event->position().toPoint());
        if (coding != 0) {
            ObjectNotify notify(NTF_CLICK_OBJECT);
            notify.SetSender(this, CONTROL_ID);
            notify.id = coding;
            notify.topic = TOPIC_CODINGS;
            // The owner gets screen coordinates, independent of this widget's position.
            const QPoint screen = mapToGlobal(event->position().toPoint());
            notify.x = screen.x();
            notify.y = screen.y();
            notify.keys = GetModifierKeys();
            SendPaneRequest(this, notify);
        }
    }
    QWidget::mousePressEvent(event);
}
