/*
 * Paints a chart as a scrolling table, turns mouse and keyboard input into selection, folding,
 * column sizing and messages to the owner, and renders the whole chart as a picture. Setup hands
 * over the arrays and must come first; it builds the columns, which carry a key into the data, and
 * BuildRows maps shown items to rows. Painting goes from items and keys through CellValue to
 * DrawCell, while names and icons are asked of the owner and cached. Screen and picture share the
 * row and header drawing, but a picture paints its data cells on several threads. Changes to
 * widths, columns or rows end in UpdateScrollBars, which also fits the header.
 */
#include "tools/chart_grid_ctrl.h"

#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "platform/color_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/pane_request_owner.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QScrollBar>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace
{

constexpr int IDS_CODE_SYSTEM = 57668;
constexpr int IDS_TEXTS = 57734;
constexpr int IDS_TEXT = 1042;
constexpr int IDS_CODE = 1040;
constexpr int IDS_CODINGS = 57723;
constexpr int IDS_COLUMN = 1011;
constexpr int IDS_ROW = 1012;
constexpr int IDS_COOCCURRENCES = 1010;
constexpr int IDS_PARAGRAPH = 57834;
// Upper limit for the stripes of one text paragraph cell; the scan in DrawCell stops here even
// when no 0 has ended the run of colours.
constexpr int MAX_STRIPES = 50;
const QColor GRID_LINE(0xE8, 0xE8, 0xE8);

// Describes a whole mapping as mmap returned it. The pixels start at an aligned address inside it,
// so the image's own data pointer would not do for munmap.
struct MappedPicture {
    void *start = nullptr;
    std::size_t bytes = 0;
};

// Cleanup function handed to QImage, which calls it once the last image sharing the pixels is
// gone. It releases both the mapping and the record that describes it.
void UnmapPicture(void *info)
{
    auto *mapped = static_cast<MappedPicture *>(info);
    munmap(mapped->start, mapped->bytes);
    delete mapped;
}

// Packs a cache key: the topic from bit 40 up, the full-name flag in bit 32, the id below. Topic
// 3, id 5, full gives 3<<40 | 1<<32 | 5. The cast to quint32 keeps a negative id from spreading
// its sign bits over the flag and the topic.
qint64 CacheKey(int topic, int id, bool full)
{
    return (qint64(topic) << 40) | (qint64(full ? 1 : 0) << 32) | quint32(id);
}

} // namespace

// Makes an unpainted 32-bit image; the caller has to write every pixel. From 32 MiB on it uses its
// own mapping: 4000 x 2000 pixels are 32,000,000 bytes and stay with QImage, 4000 x 3000 are
// 48,000,000 and are mapped. The result can be null, so callers check it.
QImage MakePictureImage(int width, int height)
{
    // A chart picture runs to hundreds of megabytes; mapped in 2 MiB pages
    // the kernel faults it in with a few hundred faults instead of tens of
    // thousands, which was most of the time of an export.
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    // Four bytes a pixel need no padding at the line end. The sizes are widened before multiplying
    // because the product for a large chart can exceed an int.
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    if (width > 0 && height > 0 && bytes >= 16 * HUGE_PAGE) {
        // One page more than needed, so that after rounding the start up to a 2 MiB boundary there
        // are still enough bytes behind it. A start of 0x123000 is rounded up to 0x200000, which
        // skips less than one page.
        const std::size_t mappedBytes = bytes + HUGE_PAGE;
        void *start = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start != MAP_FAILED) {
            const auto address = reinterpret_cast<std::uintptr_t>(start);
            const std::uintptr_t aligned = (address + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
            // This is only advice to the kernel, so its result is not looked at: if it is refused,
            // the memory works the same with ordinary pages.
            madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
            // The image owns this record from here on and gives it back through UnmapPicture.
            auto *mapped = new MappedPicture{start, mappedBytes};
            return QImage(reinterpret_cast<uchar *>(aligned), width, height, bytesPerLine,
                          QImage::Format_RGB32, UnmapPicture, mapped);
        }
    }
    // Small pictures and refused mappings end up here, as do sizes of zero or less, for which
    // QImage gives a null image.
    return QImage(width, height, QImage::Format_RGB32);
}

// The header strip above the rows: it draws the titles and lets the user
// drag the dividers.
class CChartGridCtrl::CHeader : public QWidget
{
public:
    // Without mouse tracking, move events would come only while a button is held, and the cursor
    // could not change over a divider.
    explicit CHeader(CChartGridCtrl *grid) : QWidget(grid), m_grid(grid) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m_grid->font());
        m_grid->DrawHeader(painter, m_grid->horizontalScrollBar()->value(), width());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Remembers where the drag began and how wide the column was then. Moves work out the
        // width from these two values, so clamping during the drag adds up no error.
        const int x = int(event->position().x());
        m_grid->m_dragColumn = m_grid->DividerAt(x);
        m_grid->m_dragStartX = x;
        m_grid->m_dragStartWidth = m_grid->m_dragColumn == -1 ? m_grid->m_nFirstColWidth
                                   : m_grid->m_dragColumn >= 0
                                       ? m_grid->m_columns[m_grid->m_dragColumn].width
                                       : 0;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int x = int(event->position().x());
        // The split cursor also stays while a drag is running, because a clamped column lets the
        // pointer run away from its divider.
        setCursor(m_grid->DividerAt(x) >= -1 || m_grid->m_dragColumn >= -1 ? Qt::SplitHCursor
                                                                           : Qt::ArrowCursor);
        // A column 80 wide, pressed at x 200 and dragged to 230, is asked to become 80 + 230 - 200
        // = 110 wide.
        if (m_grid->m_dragColumn >= -1 && (event->buttons() & Qt::LeftButton))
            m_grid->DragColumnTo(m_grid->m_dragStartWidth + x - m_grid->m_dragStartX);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_grid->EndColumnDrag(); }
    // The whole name of the column under the pointer.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        auto *help = static_cast<QHelpEvent *>(event);
        int x = m_grid->m_nFirstColWidth - m_grid->horizontalScrollBar()->value();
        for (const Column &column : std::as_const(m_grid->m_columns)) {
            if (help->pos().x() >= x && help->pos().x() < x + column.width) {
                QToolTip::showText(help->globalPos(), m_grid->KeyTitle(column.key), this);
                return true;
            }
            x += column.width;
        }
        QToolTip::hideText();
        // Nothing to show here: the tip event is marked as not accepted, though it has been
        // handled as far as this widget goes.
        event->ignore();
        return true;
    }
    // Double clicks on titles and dividers do nothing.
    void mouseDoubleClickEvent(QMouseEvent *) override {}

private:
    CChartGridCtrl *m_grid;
};

// The header strip is a child widget lying in the viewport's top margin, and Qt deletes it with
// the grid. The font set here matters beyond drawing, since column widths and the header height
// are measured with it.
CChartGridCtrl::CChartGridCtrl(QWidget *parent)
    : QAbstractScrollArea(parent), m_tip(std::make_unique<CRTFTipCtrl>())
{
    SetControlId(this, CONTROL_ID);
    setViewportMargins(0, HEADER_HEIGHT, 0, 0);
    m_header = new CHeader(this);
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (g_guiFont)
        setFont(*g_guiFont);
}

// Defined here, where CRTFTipCtrl is a complete type, because the unique_ptr in m_tip has to be
// able to delete it.
CChartGridCtrl::~CChartGridCtrl() = default;

// Counts the data columns of the chart, including those hidden at the moment. It is passed on as
// the row length when a value's index is worked out, so m_columns.size() must not take its place:
// that shrinks as columns are hidden.
int CChartGridCtrl::KeyCount() const
{
    if (m_nKind == CHART_CONDITIONS)
        return int(m_conditionTitles.size());
    return m_columnIds ? int(m_columnIds->size()) : 0;
}

// Keeps the pointers and copies nothing, so the arrays have to outlive their use by the grid.
// `rows` is not const because folding writes its `expanded` flags. The condition titles must be
// set before this call for a conditions chart, as KeyCount takes the number of columns from them.
void CChartGridCtrl::Setup(int kind, const CIdArray *columnIds, CTreeRowArray *rows,
                           const CDWordArray *values, const CIdArray *rowIds,
                           const CDWordArray *values2)
{
    m_nKind = kind;
    m_columnIds = columnIds;
    m_rows = rows;
    m_values = values;
    m_rowIds = rowIds;
    m_values2 = values2;
    m_nRowTopic = kind == CHART_TEXT_PARAGRAPHS ? TOPIC_TEXTS : TOPIC_CODEWORDS;
    // A column topic of 0 marks columns that stand for no object: paragraph numbers or condition
    // titles. Titles, widths and the header's alignment are chosen by this.
    m_nColumnTopic = kind == CHART_CODE_MATRIX       ? TOPIC_TEXTS
                     : kind == CHART_CODE_RELATIONS ? TOPIC_CODEWORDS
                                                    : 0;
    // The cells of a conditions chart are texts, not scaled symbols, so it needs no value range.
    // Its view mode must be set before the columns are made below, since MakeColumn takes the
    // widths from it.
    if (kind == CHART_CONDITIONS)
        m_nViewMode = 2;
    else
        ComputeRange();
    // Setup can run again for the same grid; the tip window is created just once.
    if (!m_tip->IsCreated())
        m_tip->Create(this);
    m_tip->m_enabled = kind != CHART_CONDITIONS;
    // Hidden columns are dropped as well, so every key shows again after Setup, whatever was
    // hidden before.
    m_columns.clear();
    m_hidden.clear();
    for (int key = 0; key < KeyCount(); ++key)
        m_columns.append(MakeColumn(key));
    BuildRows();
}

// The title behind a column's key. Where columns stand for no object the id is itself the number
// to show, so 12 reads "12"; otherwise the name comes from ObjectName, which may ask the owner.
QString CChartGridCtrl::KeyTitle(int key) const
{
    if (m_nKind == CHART_CONDITIONS)
        return m_conditionTitles.value(key);
    const int id = m_columnIds->at(key);
    if (m_nColumnTopic == 0)
        return QString::number(id);
    return ObjectName(m_nColumnTopic, id, false);
}

// The key is the column's place in the chart's data and stays with it when leading columns are
// hidden: with three hidden, m_columns[0].key is 3. Values and ids must be looked up by this key,
// not by the position in m_columns.
CChartGridCtrl::Column CChartGridCtrl::MakeColumn(int key, int titlePad) const
{
    Column column;
    column.key = key;
    const QFontMetrics metrics(font());
    switch (m_nViewMode) {
    case 0:
        if (m_nColumnTopic != 0) {
            // Narrow symbol columns: the object's name stands upright in
            // the header (and whole in the cells' tip).
            column.title = KeyTitle(key);
            column.width = SYMBOL_COLUMN;
        } else {
            column.title = KeyTitle(key);
            // Number columns share one width, but one whose number needs more room gets it.
            column.width = std::max(m_nColWidth, NumberTitleWidth(column.title));
        }
        break;
    case 1:
        column.title = KeyTitle(key);
        column.width = TITLED_COLUMN;
        break;
    default:
        column.title = KeyTitle(key);
        column.width = metrics.horizontalAdvance(column.title) + titlePad;
        break;
    }
    return column;
}

// Rebuilds the map from shown items to row indices. Text rows map one to one; code rows leave out
// what is folded away, so with rows 1 to 3 folded under row 0, item 1 is row 4.
void CChartGridCtrl::BuildRows()
{
    m_items.clear();
    if (m_nRowTopic == TOPIC_TEXTS) {
        for (int i = 0; m_rowIds && i < int(m_rowIds->size()); ++i)
            m_items.append(i);
    } else if (m_rows) {
        m_items = VisibleChartRows(*m_rows);
    }
    // An item index past the new end would point at no row, so the selection is dropped. The owner
    // is not told.
    if (m_nSelectedItem >= m_items.size())
        m_nSelectedItem = -1;
    UpdateScrollBars();
    viewport()->update();
}

// Finds the range against which ChartSymbolFor scales the size and colour of symbols. It has to
// run again when the values change, or the symbols keep the old scale.
void CChartGridCtrl::ComputeRange()
{
    if (!m_values)
        return;
    // Stands in for the tree in charts without one, as the function below takes a reference.
    static const CTreeRowArray noRows;
    ComputeChartRange(m_nKind, *m_values, m_rows ? *m_rows : noRows, KeyCount(), m_range);
    viewport()->update();
}

void CChartGridCtrl::SetViewMode(int mode)
{
    if (mode == m_nViewMode || mode < 0 || mode > 2)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Symbol columns widen to their titles with a little more room.
    const int titlePad = m_nViewMode == 0 ? 14 : 10;
    // Must come after titlePad, which depends on the mode being left, and before the loop, because
    // MakeColumn reads the new mode.
    m_nViewMode = mode;
    // The columns are made anew, so widths the user dragged are lost. Hidden columns need no
    // change here: ShowLeadingColumns makes them from their key when they return.
    for (Column &column : m_columns)
        column = MakeColumn(column.key, titlePad);
    UpdateScrollBars();
    viewport()->update();
    m_header->update();
    QApplication::restoreOverrideCursor();
}

// Hides n more columns on top of those already hidden. They are appended in order, so the end of
// m_hidden is the neighbour of the first shown column: hiding 2 of keys 0 1 2 3 leaves 0 1 hidden
// and 2 3 shown.
void CChartGridCtrl::HideLeadingColumns(int n)
{
    for (int i = 0; i < n && !m_columns.isEmpty(); ++i)
        m_hidden.append(m_columns.takeFirst());
    UpdateScrollBars();
    m_header->update();
    viewport()->update();
}

// Undoes HideLeadingColumns from the near end: with 0 1 hidden and 2 3 shown, showing one gives 1
// 2 3. A count larger than what is hidden stops when m_hidden is empty.
void CChartGridCtrl::ShowLeadingColumns(int n)
{
    // Made anew rather than moved back, because the view mode or the shared column width may have
    // changed while the column was hidden.
    for (int i = 0; i < n && !m_hidden.isEmpty(); ++i)
        m_columns.prepend(MakeColumn(m_hidden.takeLast().key));
    UpdateScrollBars();
    m_header->update();
    viewport()->update();
}

// Folding moves the rows below: the selection stays with the row it shows,
// and a row folded away takes it with it.
void CChartGridCtrl::RebuildKeepingSelection()
{
    // The row must be read before BuildRows, since the same item index can mean another row
    // afterwards. If row 5 is selected and two rows above it are folded away, it moves from item 5
    // to item 3.
    const int selectedRow = RowOfItem(m_nSelectedItem);
    BuildRows();
    m_nSelectedItem = selectedRow >= 0 ? int(m_items.indexOf(selectedRow)) : -1;
}

// Opens a code row by setting the flag in the caller's own row array. Text rows and codes without
// children are left alone, and so is a negative row, which covers the arrow key pressed with
// nothing selected.
void CChartGridCtrl::ExpandRow(int item)
{
    const int row = RowOfItem(item);
    if (!m_rows || m_nRowTopic != TOPIC_CODEWORDS || row < 0 || !(*m_rows)[row].hasChildren)
        return;
    (*m_rows)[row].expanded = 1;
    RebuildKeepingSelection();
}

// The counterpart of ExpandRow. In a code matrix the folded row then shows the sum of its subtree,
// which CellValue decides from the flag cleared here.
void CChartGridCtrl::CollapseRow(int item)
{
    const int row = RowOfItem(item);
    if (!m_rows || m_nRowTopic != TOPIC_CODEWORDS || row < 0 || !(*m_rows)[row].hasChildren)
        return;
    (*m_rows)[row].expanded = 0;
    RebuildKeepingSelection();
}

// `keyIndex` is a column's key, not its position on screen. Missing data reads as 0, which the
// drawing takes as an empty cell.
std::uint32_t CChartGridCtrl::CellValue(int item, int keyIndex) const
{
    const int row = RowOfItem(item);
    if (!m_values || row < 0)
        return 0;
    // A folded code stands for the codes hidden beneath it, so their counts are added up here
    // instead of vanishing from the chart. Other chart kinds show the row's own value.
    if (m_nKind == CHART_CODE_MATRIX && m_rows && (*m_rows)[row].hasChildren &&
        !(*m_rows)[row].expanded)
        return ChartSubtreeSum(*m_values, *m_rows, row, keyIndex, KeyCount());
    const std::size_t index = std::size_t(ChartValueIndex(m_nKind, row, keyIndex, KeyCount()));
    // A value array shorter than rows times columns gives empty cells instead of a read past its
    // end.
    return index < m_values->size() ? (*m_values)[index] : 0;
}

// Looks in the cache first and otherwise asks the owner, waiting for the reply. It changes m_names
// without a lock, so it belongs on the window's thread and must not be called from DrawCell, which
// RenderAll runs on others.
QString CChartGridCtrl::ObjectName(int topic, int id, bool full) const
{
    const qint64 key = CacheKey(topic, id, full);
    const auto it = m_names.constFind(key);
    if (it != m_names.constEnd())
        return it.value();
    ObjectInfoRequest request;
    request.SetSender(const_cast<CChartGridCtrl *>(this), CONTROL_ID);
    request.topic = topic;
    request.id = id;
    request.bits = full ? OIR_FULL_NAME : OIR_NAME;
    request.read = true;
    QString name;
    if (SendPaneRequest(this, request) && request.answered)
        name = request.name;
    // An unanswered request is stored as an empty name too; otherwise every repaint would ask the
    // owner again for the same object.
    m_names.insert(key, name);
    return name;
}

// Works like ObjectName, with a cache of its own for icon and colour. The flag for full names has
// no meaning here and is fixed to false in the key.
CChartGridCtrl::ObjectLook CChartGridCtrl::LookOf(int topic, int id) const
{
    const qint64 key = CacheKey(topic, id, false);
    const auto it = m_looks.constFind(key);
    if (it != m_looks.constEnd())
        return it.value();
    ObjectInfoRequest request;
    request.SetSender(const_cast<CChartGridCtrl *>(this), CONTROL_ID);
    request.topic = topic;
    request.id = id;
    request.bits = OIR_ICON | OIR_COLOR;
    request.read = true;
    ObjectLook look;
    if (SendPaneRequest(this, request) && request.answered) {
        look.icon = request.icon;
        look.color = request.color;
    }
    m_looks.insert(key, look);
    return look;
}

int CChartGridCtrl::TotalWidth() const
{
    int width = m_nFirstColWidth;
    for (const Column &column : m_columns)
        width += column.width;
    return width;
}

// Gives the left edge in chart coordinates, before scrolling; callers subtract the horizontal
// scroll position themselves.
int CChartGridCtrl::ColumnLeft(int column) const
{
    int x = m_nFirstColWidth;
    for (int i = 0; i < column; ++i)
        x += m_columns[i].width;
    return x;
}

bool CChartGridCtrl::UprightTitles() const
{
    return m_nViewMode == 0 && m_nColumnTopic != 0;
}

// Makes the header tall enough for the longest upright title plus an inset at both ends, within
// HEADER_HEIGHT and MAX_UPRIGHT_HEADER. Titles that still do not fit are cut when drawn.
void CChartGridCtrl::FitHeader()
{
    int height = HEADER_HEIGHT;
    if (UprightTitles()) {
        const QFontMetrics metrics(font());
        for (const Column &column : std::as_const(m_columns))
            height = std::max(height, metrics.horizontalAdvance(column.title) + 2 * HEADER_INSET);
        height = std::min(height, MAX_UPRIGHT_HEADER);
    }
    // Changing the margins resizes the viewport, which leads back here through resizeEvent and
    // UpdateScrollBars. This return ends that round.
    if (height == m_headerHeight)
        return;
    // Set before the margins, so that the nested call sees the new height and returns.
    m_headerHeight = height;
    setViewportMargins(0, height, 0, 0);
    // Read after the margins have changed: the strip goes directly above the viewport's new
    // position.
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
}

void CChartGridCtrl::UpdateScrollBars()
{
    // Comes first because a different header height changes the viewport's height, on which the
    // vertical range below depends.
    FitHeader();
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, TotalWidth() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    // The vertical bar counts rows, the horizontal one pixels. A row cut off at the bottom does
    // not count as visible, so the last row can be scrolled fully into view: 30 items with 10
    // visible scroll from 0 to 20. At least one row is assumed, even in a very low window.
    const int visibleRows = std::max(1, area.height() / ROW_HEIGHT);
    verticalScrollBar()->setRange(0, std::max(0, int(m_items.size()) - visibleRows));
    verticalScrollBar()->setPageStep(visibleRows);
}

void CChartGridCtrl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    // Placed here as well, because FitHeader moves the strip only when its height changes, not
    // when the window gets wider.
    m_header->setGeometry(area.left(), area.top() - m_headerHeight, area.width(), m_headerHeight);
    UpdateScrollBars();
}

// Repaints everything instead of shifting the pixels, since the first column must stay in place
// while the data columns move.
void CChartGridCtrl::scrollContentsBy(int, int)
{
    viewport()->update();
    m_header->update();
}

// The tree box is 9 pixels wide and ends 6 pixels before the text at depth * INDENT. Drawing and
// mousePressEvent both take its place from here, so the box that is seen is the one that can be
// clicked.
int CChartGridCtrl::ExpandBoxLeft(int depth) const
{
    return depth * INDENT - 15;
}

namespace
{
// The start of `title` that fits into `room` pixels.
QString CutToWidth(const QString &title, const QFontMetrics &metrics, int room)
{
    // Takes one character off at a time until the rest fits; with no room at all the result is
    // empty.
    qsizetype length = title.size();
    while (length > 0 && metrics.horizontalAdvance(title.left(length)) > room)
        --length;
    return title.left(length);
}
} // namespace

// Returns the part of a title that the header has room for. An upright title runs along the
// header's height, so its room does not depend on the column width.
QString CChartGridCtrl::HeaderText(int column, const QFontMetrics &metrics) const
{
    const int room = UprightTitles() ? m_headerHeight : m_columns[column].width;
    return CutToWidth(m_columns[column].title, metrics, room - 2 * HEADER_INSET);
}

void CChartGridCtrl::DrawHeader(QPainter &painter, int xOffset, int width)
{
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const int height = m_headerHeight;
    auto item = [&](const QRect &r, const QString &title, bool centred, bool upright) {
        painter.fillRect(r, face);
        Draw3dRect(painter, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        painter.setPen(pal.color(QPalette::ButtonText));
        // Keeps the text inside the item's raised edge and inside the strip, as a column may be
        // partly scrolled out.
        painter.setClipRect(r.adjusted(1, 1, -1, -1).intersected(QRect(0, 0, width, height)));
        if (upright) {
            // Read from the bottom up, ending under the item's top edge.
            const int room = r.height() - 2 * HEADER_INSET;
            painter.save();
            // After moving to the item's lower left corner and turning by -90 degrees, x runs
            // upwards and y to the right. That is why the text rectangle is `room` long and as
            // high as the column is wide.
            painter.translate(r.left(), r.bottom() - HEADER_INSET);
            painter.rotate(-90);
            painter.drawText(QRect(0, 0, room, r.width()), Qt::AlignVCenter | Qt::AlignLeft,
                             CutToWidth(title, painter.fontMetrics(), room));
            painter.restore();
        } else {
            // The title is cut at the item's edge, without an ellipsis.
            const QRect text = r.adjusted(HEADER_INSET, 0, -HEADER_INSET, 0);
            painter.drawText(text,
                             Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft),
                             CutToWidth(title, painter.fontMetrics(), text.width()));
        }
        // The clip has to go before the next item, or its background would be confined to this
        // one.
        painter.setClipping(false);
    };
    const bool upright = UprightTitles();
    int x = m_nFirstColWidth - xOffset;
    // Stops at the right edge and skips columns that lie wholly to the left of the strip, so the
    // cost depends little on the number of titles drawn out of view.
    for (int c = 0; c < m_columns.size() && x < width; ++c) {
        const int w = m_columns[c].width;
        if (x + w > 0)
            item(QRect(x, 0, w, height), m_columns[c].title, m_nColumnTopic == 0, upright);
        x += w;
    }
    if (x < width)
        painter.fillRect(QRect(x, 0, width - x, height), face);
    // The first column stays in place while the data columns scroll.
    item(QRect(0, 0, m_nFirstColWidth, height),
         UiString(m_nRowTopic == TOPIC_CODEWORDS ? IDS_CODE_SYSTEM : IDS_TEXTS), false, false);
}

// Draws one cell's content; empty cells return early and keep the background and centre line.
// RenderAll calls this from several threads at once, so it may only read the chart's arrays and
// must not ask the owner for anything.
void CChartGridCtrl::DrawCell(QPainter &painter, int item, int keyIndex, const QRect &cell,
                              const QColor &back)
{
    // The centre lines are drawn for the whole row by the caller.
    const int centreX = cell.left() + cell.width() / 2;
    const int row = RowOfItem(item);
    switch (m_nKind) {
    case CHART_CODE_MATRIX:
    case CHART_CODE_RELATIONS: {
        // Capped before the cast, because a count above the int range would turn negative and be
        // taken for an empty cell.
        const int v = int(std::min<std::uint32_t>(CellValue(item, keyIndex), 0x7FFFFFFF));
        if (v < 1)
            return;
        if (m_bNumbers) {
            // Covers the centre line, which would otherwise run through the digits.
            painter.fillRect(cell, back);
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(cell, Qt::AlignCenter, QString::number(v));
            return;
        }
        int side = 0, level = 0;
        ChartSymbolFor(v, m_range, side, level);
        // The colour runs from blue for level 0 to red for level 255; level 100 gives (100, 0,
        // 155).
        const QColor color(level, 0, 255 - level);
        const QRect symbol(centreX - side / 2, cell.top() + cell.height() / 2 - side / 2, side,
                           side);
        if (m_bCircles) {
            painter.setPen(color);
            painter.setBrush(color);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawEllipse(symbol);
            // Both settings are put back because the same painter goes on to draw other things:
            // smoothed grid lines would blur, and a brush left set would fill the tree boxes drawn
            // with drawRect.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.fillRect(symbol, color);
        }
        return;
    }
    // In this kind the value is itself the colour of the cell, with 0 for nothing to show.
    case CHART_CODE_SEQUENCE: {
        const std::uint32_t v = CellValue(item, keyIndex);
        if (v >= 1)
            painter.fillRect(cell, ColorFromColorref(v));
        return;
    }
    // The value is an index into m_values2, where the cell's colours stand in a row and end with a
    // 0. With v = 4 and two colours followed by 0 from slot 4 on, the cell gets two stripes. Index
    // 0 means no colours, so no run may start there.
    case CHART_TEXT_PARAGRAPHS: {
        const std::uint32_t v = CellValue(item, keyIndex);
        if (v < 1 || !m_values2 || v >= m_values2->size())
            return;
        int count = 0;
        while (v + count < m_values2->size() && (*m_values2)[v + count] != 0 && count < MAX_STRIPES)
            ++count;
        if (count == 0)
            return;
        const QRect area = cell.adjusted(0, 1, 0, -1);
        const int stripe = std::max(1, area.width() / count);
        for (int i = 0; i < count; ++i) {
            const int left = area.left() + i * stripe;
            // The last stripe takes what the division leaves over. A cell 20 wide with 3 colours
            // has stripes of 6 pixels, at 0-5 and 6-11, and the last one covers 12-19.
            const int right = i == count - 1 ? area.right() : left + stripe - 1;
            painter.fillRect(QRect(QPoint(left, area.top()), QPoint(right, area.bottom())),
                             ColorFromColorref((*m_values2)[v + i]));
        }
        return;
    }
    case CHART_CONDITIONS: {
        // The switch picks between two arrays of the same layout; the index and the count mode
        // apply to either one.
        const CDWordArray *source = m_bCountTexts ? m_values2 : m_values;
        if (!source || row < 0)
            return;
        const QString text =
            ConditionChartCellText(*source, row, keyIndex, KeyCount(), m_nCountMode, false);
        if (text.isEmpty())
            return;
        painter.fillRect(cell, back);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(cell, Qt::AlignCenter, text);
        return;
    }
    default:
        return;
    }
}

int CChartGridCtrl::RowCentreLines(int top, int xOffset, int width,
                                   QVarLengthArray<QLine, 256> &lines, int &firstX) const
{
    // The data columns in view: lines for each; the first of them returned
    // with its left edge in `firstX` (-1 when none is in view).
    int x = m_nFirstColWidth - xOffset;
    int firstColumn = -1;
    firstX = x;
    for (int c = 0; c < m_columns.size() && x < width; ++c) {
        const int w = m_columns[c].width;
        // Leaves out columns wholly covered by the first column, but keeps one that sticks out
        // from under it. The lines appended belong to neighbouring columns without a gap, and
        // DrawRowCells relies on this when it works out the last column from their number.
        if (x + w > m_nFirstColWidth) {
            if (firstColumn < 0) {
                firstColumn = c;
                firstX = x;
            }
            lines.append(QLine(x + w / 2, top, x + w / 2, top + ROW_HEIGHT - 1));
        }
        x += w;
    }
    return firstColumn;
}

// The focus is passed in instead of asked for, so that RenderAll can read it once and use the same
// answer on its painting threads.
QColor CChartGridCtrl::RowBack(int item, bool focused) const
{
    return item != m_nSelectedItem ? palette().color(QPalette::Base)
           : focused              ? ColorFromColorref(0x00F0F0)
                                  : ColorFromColorref(0x84F0F0);
}

// The cells come first and the head second, as the head has to cover data columns scrolled beneath
// it.
void CChartGridCtrl::DrawRow(QPainter &painter, int item, int top, int xOffset, int width,
                             bool linesLaid)
{
    const bool focused = hasFocus();
    DrawRowCells(painter, item, top, xOffset, width, linesLaid, focused);
    DrawRowHead(painter, item, top, xOffset, width, focused);
}

void CChartGridCtrl::DrawRowCells(QPainter &painter, int item, int top, int xOffset, int width,
                                  bool linesLaid, bool focused)
{
    const bool selected = item == m_nSelectedItem;
    const QColor back = RowBack(item, focused);
    const QRect rowRect(0, top, width, ROW_HEIGHT);
    // The callers fill the area with the window colour first; only a
    // selected row needs its own background.
    if (selected)
        painter.fillRect(rowRect, back);

    // Data columns first; the first column is drawn over them. The centre
    // lines of a row go in one call: charts have thousands of cells.
    QVarLengthArray<QLine, 256> lines;
    int firstX = 0;
    const int firstColumn = RowCentreLines(top, xOffset, width, lines, firstX);
    // With no column in view firstColumn is -1 and there are no lines, so this becomes -2 and the
    // loop below does not start.
    const int lastColumn = firstColumn + int(lines.size()) - 1;
    // `linesLaid` says that the background already holds the centre lines. A selected row has just
    // painted over them and needs them again.
    if (selected || !linesLaid) {
        painter.setPen(GRID_LINE);
        painter.drawLines(lines.constData(), int(lines.size()));
    }
    int x = firstX;
    for (int c = firstColumn; c >= 0 && c <= lastColumn; ++c) {
        const int w = m_columns[c].width;
        DrawCell(painter, item, m_columns[c].key, QRect(x, top, w, ROW_HEIGHT), back);
        x += w;
    }
}

// Draws the first column: tree lines, box, icon and name. It goes through LookOf and ObjectName,
// which ask the owner, so it must stay on the window's thread.
void CChartGridCtrl::DrawRowHead(QPainter &painter, int item, int top, int xOffset, int width,
                                 bool focused)
{
    const bool selected = item == m_nSelectedItem;
    const QColor back = RowBack(item, focused);
    const QRect rowRect(0, top, width, ROW_HEIGHT);
    const int row = RowOfItem(item);
    const QRect first(0, top, m_nFirstColWidth, ROW_HEIGHT);
    // An unselected row that is not scrolled still has its plain background here. Once scrolled,
    // data cells may have been drawn into this area and must be covered.
    if (selected || xOffset > 0)
        painter.fillRect(first, back);
    int textLeft = 3;
    int id = 0;
    if (m_nRowTopic == TOPIC_CODEWORDS && m_rows && row >= 0) {
        const TreeRow &tree = (*m_rows)[row];
        id = tree.id;
        // A depth below 1 counts as 1, the same as in mousePressEvent, so that the box stays in
        // place for both.
        const int depth = std::max(1, tree.depth);
        const int mid = top + ROW_HEIGHT / 2;
        // Dotted tree lines in every second pixel.
        painter.setPen(palette().color(QPalette::Dark));
        // Four pixels in is the middle of the 9-pixel box, so the vertical line passes behind its
        // centre.
        const int lineX = ExpandBoxLeft(depth) + 4;
        // Starts at an even y, 38 for a top of 37, so that the dots keep their rhythm from row to
        // row. Below the middle the line goes on only if another code of the same level follows.
        for (int y = top + (top & 1); y < top + ROW_HEIGHT; y += 2)
            if (y <= mid || tree.hasNextSibling)
                painter.drawPoint(lineX, y);
        for (int xx = lineX; xx < depth * INDENT; xx += 2)
            painter.drawPoint(xx, mid);
        if (tree.hasChildren && !m_bNoTreeBoxes) {
            const QRect box(ExpandBoxLeft(depth), mid - 4, 9, 9);
            painter.fillRect(box, back);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawLine(box.left() + 2, mid, box.right() - 2, mid);
            // The horizontal stroke alone is a minus; the vertical one makes it a plus while the
            // row is folded.
            if (!tree.expanded)
                painter.drawLine(box.left() + 4, box.top() + 2, box.left() + 4, box.bottom() - 2);
        }
        textLeft = depth * INDENT;
    } else if (m_rowIds && row >= 0) {
        id = m_rowIds->at(row);
    }
    const ObjectLook look = LookOf(m_nRowTopic, id);
    if (m_objectIcons && look.icon >= 0 && look.icon < m_objectIcons->size()) {
        const QPixmap &icon = m_objectIcons->at(look.icon);
        const int iconTop = top + (ROW_HEIGHT - icon.height()) / 2;
        painter.drawPixmap(textLeft, iconTop, icon);
        // Two colour values, 0 and 0x8000, get no marker. Other colours are shown as a 5 x 5
        // square with a white border one pixel wide, laid over the icon.
        if (look.color != 0 && look.color != 0x8000) {
            painter.fillRect(QRect(textLeft + 10, iconTop + 8, 7, 7), Qt::white);
            painter.fillRect(QRect(textLeft + 11, iconTop + 9, 5, 5), ColorFromColorref(look.color));
        }
        textLeft += icon.width();
    } else {
        // Without an icon the name starts where it would after one 16 pixels wide, so the names
        // stay in line.
        textLeft += 16;
    }
    textLeft += 5;
    const QString name = ObjectName(m_nRowTopic, id, false);
    const QFontMetrics metrics(font());
    const QString shown =
        metrics.elidedText(name, Qt::ElideRight, std::max(0, m_nFirstColWidth - textLeft - 4));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(textLeft, top, m_nFirstColWidth - textLeft, ROW_HEIGHT),
                     Qt::AlignVCenter | Qt::AlignLeft, shown);
    const int after = textLeft + metrics.horizontalAdvance(shown) + 2;
    // A guide line leads from the end of the name to the first data column; a name that fills the
    // column leaves no room for it.
    if (after < m_nFirstColWidth) {
        painter.setPen(GRID_LINE);
        painter.drawLine(after, top + ROW_HEIGHT / 2, m_nFirstColWidth - 1, top + ROW_HEIGHT / 2);
    }
    // The dotted frame spans the whole row and is drawn last, so that neither cells nor head cover
    // it.
    if (selected && focused) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter.drawRect(rowRect.adjusted(0, 0, -1, -1));
    }
}

// A strip fits just one scroll offset, one width and the current column widths, so it is made for
// each painting and not kept.
QImage CChartGridCtrl::MakeRowStrip(int xOffset, int width) const
{
    // A row's band is copied from a strip that holds the window colour and
    // the centre lines every row shares, so the lines are drawn only once.
    QImage strip(width, ROW_HEIGHT, QImage::Format_RGB32);
    strip.fill(palette().color(QPalette::Base));
    QVarLengthArray<QLine, 256> lines;
    int firstX = 0;
    RowCentreLines(0, xOffset, width, lines, firstX);
    QPainter stripPainter(&strip);
    stripPainter.setPen(GRID_LINE);
    stripPainter.drawLines(lines.constData(), int(lines.size()));
    return strip;
}

void CChartGridCtrl::PaintRows(QPainter &painter, int firstItem, int lastItem, int firstTop,
                               int xOffset, int width, int height, const QImage &strip, bool fill,
                               bool heads, bool focused)
{
    // The window colour goes down a band at a time just ahead of the rows
    // drawn over it, so that a large picture is written while its rows are
    // still in the cache instead of cleared whole and then read back. Rows
    // draw inside their own band (texts are clipped to their cells); running
    // a few rows ahead also keeps a band from clearing anything the row above
    // might draw into it.
    const QColor base = palette().color(QPalette::Base);
    // The strip is used down to here only; the area under the last row is filled plain, without
    // centre lines.
    const int rowsBottom = firstTop + std::max(0, lastItem - firstItem) * ROW_HEIGHT;
    int filled = firstTop;
    auto fillTo = [&](int y) {
        y = std::min(y, height);
        if (!fill || y <= filled)
            return;
        // Whole row bands from the strip; what lies below the rows plain.
        while (!strip.isNull() && filled < y && filled + ROW_HEIGHT <= rowsBottom) {
            painter.drawImage(QPoint(0, filled), strip);
            filled += ROW_HEIGHT;
        }
        if (filled < y) {
            painter.fillRect(QRect(0, filled, width, y - filled), base);
            filled = y;
        }
    };
    int top = firstTop;
    for (int item = firstItem; item < lastItem && top < height; ++item, top += ROW_HEIGHT) {
        // Fills this row's band and the two after it. The first row lays three bands, and each
        // later one adds a single band because `filled` remembers how far the colour reaches.
        fillTo(top + 3 * ROW_HEIGHT);
        // A null strip means that no centre lines have been laid, so each row then draws its own.
        DrawRowCells(painter, item, top, xOffset, width, !strip.isNull(), focused);
        if (heads)
            DrawRowHead(painter, item, top, xOffset, width, focused);
    }
    // Fills what is left under the last row, or the whole area when there are no rows.
    fillTo(height);
}

// Draws a section of the chart with its header at the painter's origin. With `fill` false the
// background is left as the caller made it, and the rows draw their centre lines themselves.
void CChartGridCtrl::PaintGrid(QPainter &painter, int firstItem, int itemCount, int xOffset,
                               int width, int height, bool fill)
{
    painter.setFont(font());
    QImage strip;
    if (fill && itemCount > 0 && width > 0)
        strip = MakeRowStrip(xOffset, width);
    if (fill)
        painter.fillRect(QRect(0, 0, width, std::min(height, m_headerHeight)),
                         palette().color(QPalette::Base));
    const int lastItem = std::min<int>(firstItem + itemCount, int(m_items.size()));
    PaintRows(painter, firstItem, lastItem, m_headerHeight, xOffset, width, height, strip, fill,
              true, hasFocus());
    DrawHeader(painter, xOffset, width);
}

// Renders the chart at full size, whatever the scroll position, with rows folded and columns
// hidden as they are at the moment. It must be called on the window's thread.
QImage CChartGridCtrl::RenderAll()
{
    const int width = std::max(1, TotalWidth());
    const int items = int(m_items.size());
    const int header = m_headerHeight;
    const int height = std::max(1, header + items * ROW_HEIGHT);
    QImage image = MakePictureImage(width, height);
    if (image.isNull())
        return image; // no memory for a picture this size
    // Read once here, so that the bands and the heads agree on the colour of the selected row.
    const bool focused = hasFocus();
    const QImage strip = items > 0 ? MakeRowStrip(0, width) : QImage();
    // A picture of a large chart is mostly memory to be faulted in and
    // written: the data cells go down in bands on several threads, each into
    // its own rows of the image. They only read the chart's arrays; names,
    // icons and the header, which ask the owner, follow on this thread.
    const int bands =
        std::clamp(std::min(QThread::idealThreadCount(), 4), 1, std::max(1, items / 4));
    const qsizetype bytesPerLine = image.bytesPerLine();
    // Taken once before any thread starts: bits() may detach the image's data, and the bands all
    // have to write into the same memory.
    uchar *bits = image.bits();
    auto paintBand = [&](int band) {
        // A band ends where the next begins, so no row is missed or painted twice. With four
        // threads to be had, 14 items make 14 / 4 = 3 bands: 0-3, 4-8 and 9-13. The product is
        // taken in 64 bits so that many rows cannot overflow it.
        const int first = int(qint64(items) * band / bands);
        const int last = int(qint64(items) * (band + 1) / bands);
        const int top = header + first * ROW_HEIGHT;
        const int bottom = band == bands - 1 ? height : header + last * ROW_HEIGHT;
        if (bottom <= top)
            return;
        // Wraps this band's lines of the big image without copying them. Each thread needs an
        // image and painter of its own, and no two bands share a line.
        QImage part(bits + top * bytesPerLine, width, bottom - top, bytesPerLine,
                    QImage::Format_RGB32);
        QPainter painter(&part);
        painter.setFont(font());
        // Lets PaintRows work in the coordinates of the whole picture although the band's image
        // starts at 0.
        painter.translate(0, -top);
        // The heads are switched off here because drawing them would ask the owner from a foreign
        // thread.
        PaintRows(painter, first, last, top, 0, width, bottom, strip, true, false, focused);
    };
    std::vector<std::thread> threads;
    for (int band = 1; band < bands; ++band) {
        try {
            threads.emplace_back(paintBand, band);
        } catch (const std::system_error &) {
            paintBand(band); // no thread to be had: painted here instead
        }
    }
    // This thread does the first band itself, so one thread fewer has to be started.
    paintBand(0);
    // The threads use local variables by reference and write into the image, so they must be
    // finished before the next painter opens on it.
    for (std::thread &thread : threads)
        thread.join();

    QPainter painter(&image);
    painter.setFont(font());
    painter.fillRect(QRect(0, 0, width, std::min(height, header)),
                     palette().color(QPalette::Base));
    for (int item = 0, top = header; item < items; ++item, top += ROW_HEIGHT)
        DrawRowHead(painter, item, top, 0, width, focused);
    DrawHeader(painter, 0, width);
    return image;
}

void CChartGridCtrl::paintEvent(QPaintEvent *)
{
    // The viewport lies below the header; the header is painted in the
    // margin above it through the scroll area itself.
    QPainter painter(viewport());
    painter.setFont(font());
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int first = verticalScrollBar()->value();
    const int xOffset = horizontalScrollBar()->value();
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    int top = 0;
    for (int item = first; item < m_items.size() && top < height; ++item, top += ROW_HEIGHT)
        DrawRow(painter, item, top, xOffset, width);
    m_header->update();
}

// Turns a viewport point into an item and a position in m_columns, with column -1 for the first
// column. On false the item may be out of range and must not be used.
bool CChartGridCtrl::HitTest(const QPoint &point, int &item, int &column) const
{
    item = verticalScrollBar()->value() + point.y() / ROW_HEIGHT;
    column = -1;
    // The negative y needs its own test: division rounds towards zero, so a point just above the
    // viewport would count as its first row.
    if (point.y() < 0 || item < 0 || item >= m_items.size())
        return false;
    // Tested before the data columns, because the first column lies over those scrolled beneath
    // it.
    if (point.x() < m_nFirstColWidth)
        return true;
    int x = m_nFirstColWidth - horizontalScrollBar()->value();
    for (int c = 0; c < m_columns.size(); ++c) {
        if (point.x() >= x && point.x() < x + m_columns[c].width) {
            column = c;
            return true;
        }
        x += m_columns[c].width;
    }
    return false;
}

// The least width a column needs to show its number uncut, or 0 where the title may be cut.
int CChartGridCtrl::NumberTitleWidth(const QString &title) const
{
    // Paragraph numbers are titles to read whole; names may be cut.
    if (m_nColumnTopic != 0 || m_nKind == CHART_CONDITIONS)
        return 0;
    return QFontMetrics(font()).horizontalAdvance(title) + 2 * HEADER_INSET;
}

int CChartGridCtrl::ClampedWidth(int column, int width) const
{
    const int held =
        ClampChartColumnWidth(m_nKind, m_nViewMode, m_nColumnTopic != 0, column < 0, width);
    if (column < 0 || column >= m_columns.size())
        return held;
    // The number's need is applied after the clamp and wins over it, so a long number can make a
    // column wider than the usual limit.
    return std::max(held, NumberTitleWidth(m_columns[column].title));
}

// A negative column means the first one. In the code sequence's symbol view a single column's new
// width goes to all of them, otherwise to that column alone.
void CChartGridCtrl::ResizeColumn(int column, int width)
{
    if (column < 0) {
        SetFirstColumnWidth(width);
        return;
    }
    if (column >= m_columns.size())
        return;
    if (m_nKind == CHART_CODE_SEQUENCE && m_nViewMode == 0) {
        // The paragraphs of a text keep one width, or what their own number
        // needs: a long number dragged narrow does not widen the others.
        m_nColWidth =
            ClampChartColumnWidth(m_nKind, m_nViewMode, m_nColumnTopic != 0, false, width);
        // With a shared width of 20, a number that needs 34 keeps its column at 34 while short
        // ones take 20. Hidden columns pick up the shared width when they are shown again.
        for (Column &c : m_columns)
            c.width = std::max(m_nColWidth, NumberTitleWidth(c.title));
    } else {
        m_columns[column].width = ClampedWidth(column, width);
    }
    UpdateScrollBars();
    m_header->update();
    viewport()->update();
}

void CChartGridCtrl::SetFirstColumnWidth(int width)
{
    m_nFirstColWidth = ClampedWidth(-1, width);
    UpdateScrollBars();
    m_header->update();
    viewport()->update();
}

void CChartGridCtrl::SendClick(int topic, int id, const QPoint &global, int keys)
{
    ObjectNotify notify(NTF_CLICK_OBJECT);
    notify.SetSender(this, CONTROL_ID);
    notify.topic = topic;
    notify.id = id;
    notify.x = global.x();
    notify.y = global.y();
    notify.keys = keys;
    SendPaneRequest(this, notify);
}

// Selects a row and tells the owner which object it stands for. Choosing the selected item again
// sends nothing. An id of 0 is reported with topic 0.
void CChartGridCtrl::SelectItem(int item)
{
    if (item == m_nSelectedItem)
        return;
    // Stored before the click is sent, so that whatever the owner does in reply finds the new
    // selection in place.
    m_nSelectedItem = item;
    viewport()->update();
    const int row = RowOfItem(item);
    int id = 0;
    if (row >= 0)
        id = m_nRowTopic == TOPIC_CODEWORDS ? (*m_rows)[row].id : m_rowIds->at(row);
    SendClick(id ? m_nRowTopic : 0, id, QCursor::pos(), GetModifierKeys());
}

// Finds the divider within 3 pixels of x: -1 for the first column's, an index for a data column's,
// -2 for none. The first divider does not scroll and is tested first.
int CChartGridCtrl::DividerAt(int x) const
{
    const int xOffset = horizontalScrollBar()->value();
    if (std::abs(x - m_nFirstColWidth) <= 3)
        return -1;
    int right = m_nFirstColWidth - xOffset;
    for (int c = 0; c < m_columns.size(); ++c) {
        right += m_columns[c].width;
        // Dividers scrolled under the first column cannot be seen and so cannot be grabbed.
        if (right > m_nFirstColWidth && std::abs(x - right) <= 3)
            return c;
    }
    return -2;
}

// Follows the pointer with the dragged column alone; in a code sequence the others take over the
// width in EndColumnDrag.
void CChartGridCtrl::DragColumnTo(int width)
{
    if (m_dragColumn == -1) {
        SetFirstColumnWidth(width);
    } else if (m_dragColumn >= 0 && m_dragColumn < m_columns.size()) {
        m_columns[m_dragColumn].width = ClampedWidth(m_dragColumn, width);
        UpdateScrollBars();
        m_header->update();
        viewport()->update();
    }
}

void CChartGridCtrl::EndColumnDrag()
{
    // A paragraph column of the code sequence gives its width to all of them.
    if (m_dragColumn >= 0 && m_dragColumn < m_columns.size() && m_nKind == CHART_CODE_SEQUENCE &&
        m_columns[m_dragColumn].width != m_dragStartWidth)
        ResizeColumn(m_dragColumn, m_columns[m_dragColumn].width);
    // -2 means that no drag is running; -1 would be a drag of the first column, which is why the
    // header tests for >= -1.
    m_dragColumn = -2;
}

void CChartGridCtrl::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const QPoint pos = event->position().toPoint();
    int item = -1, column = -1;
    if (!HitTest(pos, item, column)) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int row = RowOfItem(item);
    if (column < 0 && m_nRowTopic == TOPIC_CODEWORDS && m_rows) {
        const TreeRow &tree = (*m_rows)[row];
        const int boxLeft = ExpandBoxLeft(std::max(1, tree.depth));
        // A click on the box folds or unfolds and returns, so it neither selects the row nor tells
        // the owner of a click.
        if (tree.hasChildren && !m_bNoTreeBoxes && pos.x() >= boxLeft && pos.x() < boxLeft + 9) {
            if (tree.expanded)
                CollapseRow(item);
            else
                ExpandRow(item);
            return;
        }
    }
    SelectItem(item);
    // A left click on a matrix cell also reports the column's text, after the row's code. It is
    // sent even if the row was already selected, since another cell in that row may mean another
    // text.
    if (column >= 0 && m_nKind == CHART_CODE_MATRIX && event->button() == Qt::LeftButton)
        SendClick(TOPIC_TEXTS, m_columnIds->at(m_columns[column].key),
                  event->globalPosition().toPoint(), GetModifierKeys());
}

void CChartGridCtrl::mouseMoveEvent(QMouseEvent *event)
{
    int item = -1, column = -1;
    const QPoint pos = event->position().toPoint();
    if (m_nKind == CHART_CONDITIONS || !HitTest(pos, item, column) || column < 0) {
        m_tip->Hide();
        return;
    }
    int lines = 2, labelWidth = 0;
    // Kept in a member because the tip is given a pointer to the text, not a local that ends with
    // this call.
    m_tipText = TipText(item, column, lines, labelWidth);
    // labelWidth measures label and name joined together; the extra 90 pixels leave room for the
    // colon and the tab between them.
    m_tip->m_width = labelWidth + 90;
    m_tip->m_height = lines == 3 ? 44 : 32;
    const int top = (item - verticalScrollBar()->value()) * ROW_HEIGHT;
    const QRect cell(ColumnLeft(column) - horizontalScrollBar()->value(), top,
                     m_columns[column].width, ROW_HEIGHT);
    m_tip->Arm(QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()), &m_tipText, nullptr);
}

void CChartGridCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Builds the tip as lines parted by a carriage return, with a tab between label and value. It
// reports the number of lines and the widest pair of label and name. The item and column must come
// from a successful HitTest.
QString CChartGridCtrl::TipText(int item, int column, int &lines, int &labelWidth) const
{
    const int row = RowOfItem(item);
    const int key = m_columns[column].key;
    const QFontMetrics metrics(font());
    auto pairWidth = [&](const QString &label, const QString &name) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label + name));
    };
    const int rowId = m_nRowTopic == TOPIC_CODEWORDS ? (*m_rows)[row].id : m_rowIds->at(row);
    const QString rowName = ObjectName(m_nRowTopic, rowId, true);
    labelWidth = 0;
    if (m_nKind == CHART_CODE_MATRIX || m_nKind == CHART_CODE_RELATIONS) {
        lines = 3;
        const QString columnName = ObjectName(m_nColumnTopic, m_columnIds->at(key), true);
        const QString value = QString::number(CellValue(item, key));
        QString l1, l2, l3;
        if (m_nKind == CHART_CODE_MATRIX) {
            l1 = UiString(IDS_TEXT);
            l2 = UiString(IDS_CODE);
            l3 = UiString(IDS_CODINGS);
        } else {
            // Row and column are both codes here, so the labels have to say which is which.
            l1 = UiString(IDS_CODE) + UiString(IDS_COLUMN);
            l2 = UiString(IDS_CODE) + UiString(IDS_ROW);
            l3 = UiString(IDS_COOCCURRENCES);
        }
        pairWidth(l1, columnName);
        pairWidth(l2, rowName);
        return l1 + QStringLiteral(":\t") + columnName + QLatin1Char('\r') + l2 +
               QStringLiteral(":\t") + rowName + QLatin1Char('\r') + l3 + QStringLiteral(":\t") +
               value;
    }
    lines = 2;
    const QString l1 = UiString(IDS_PARAGRAPH);
    const QString l2 = UiString(m_nRowTopic == TOPIC_CODEWORDS ? IDS_CODE : IDS_TEXT);
    // The column's id is the paragraph number itself, so no name is looked up.
    const QString paragraph = QString::number(m_columnIds->at(key));
    pairWidth(l1, paragraph);
    pairWidth(l2, rowName);
    return l1 + QStringLiteral(":\t") + paragraph + QLatin1Char('\r') + l2 + QStringLiteral(":\t") +
           rowName;
}

// Reports a double click in a data cell with a message that depends on the chart kind, followed by
// the column's id and the row's id. The first column and empty space are left to the base class.
void CChartGridCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_tip->Hide();
    int item = -1, column = -1;
    const QPoint pos = event->position().toPoint();
    if (!HitTest(pos, item, column) || column < 0 || !m_doubleClick) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const int row = RowOfItem(item);
    const int key = m_columns[column].key;
    const int rowId = m_nRowTopic == TOPIC_CODEWORDS ? (*m_rows)[row].id : m_rowIds->at(row);
    switch (m_nKind) {
    case CHART_CONDITIONS:
        // Conditions have no column ids, so the key, the condition's place in the list, is sent
        // instead.
        m_doubleClick(UM_ACTIVATE_CONDITION, key, rowId);
        break;
    case CHART_CODE_MATRIX:
        m_doubleClick(UM_ACTIVATE_TEXT_AND_CODE, m_columnIds->at(key), rowId);
        break;
    case CHART_CODE_RELATIONS:
        m_doubleClick(UM_RETRIEVE_FROM_CHART, m_columnIds->at(key), rowId);
        break;
    case CHART_CODE_SEQUENCE:
        // An empty cell has no coding to show and sends nothing.
        if (CellValue(item, key) != 0)
            m_doubleClick(UM_SHOW_CODING_AT, m_columnIds->at(key), rowId);
        break;
    case CHART_TEXT_PARAGRAPHS:
        // Holds back the grid's repainting until the callback has returned.
        setUpdatesEnabled(false);
        m_doubleClick(UM_SHOW_TEXT_POSITION, m_columnIds->at(key), rowId);
        setUpdatesEnabled(true);
        break;
    default:
        break;
    }
}

void CChartGridCtrl::keyPressEvent(QKeyEvent *event)
{
    if (m_items.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int item = m_nSelectedItem;
    switch (event->key()) {
    case Qt::Key_Up:
        // With nothing selected the item is -1, and both Up and Down then arrive at item 0.
        item = std::max(0, item - 1);
        break;
    case Qt::Key_Down:
        item = std::min(int(m_items.size()) - 1, item + 1);
        break;
    case Qt::Key_Left:
        CollapseRow(item);
        return;
    case Qt::Key_Right:
        ExpandRow(item);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Does nothing at the first or last row, yet the code below still scrolls the selected row
    // back into view.
    SelectItem(item);
    const int first = verticalScrollBar()->value();
    const int visible = std::max(1, viewport()->height() / ROW_HEIGHT);
    // Scrolls no further than needed: a row above the view becomes its first, one below it the
    // last. For item 25 with 10 visible rows the bar goes to 16, which shows 16 to 25.
    if (item < first)
        verticalScrollBar()->setValue(item);
    else if (item >= first + visible)
        verticalScrollBar()->setValue(item - visible + 1);
}
