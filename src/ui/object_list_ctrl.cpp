/*
 * Shows the objects of one topic as a table that holds only their keys; cell texts are asked of
 * the owner by pane requests when they are painted or measured. SetContent stores columns and
 * keys, LoadColumnState may then restore the saved layout, and InitColumns builds the sections,
 * sorts and starts the worker. The worker thread touches no widget: it asks the list, batch by
 * batch, for the widest text per column, and the list answers in its own thread. A column is a
 * record in m_columns, a section of the model and a visual position in the header; m_sectionRecord
 * joins the first two.
 */
#include "ui/object_list_ctrl.h"

#include "data/coding_fields.h"
#include "data/drag_object.h"
#include "data/field_requests.h"
#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "shell/profile.h"
#include "ui/object_drag.h"
#include "ui/pane_request_owner.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/text_renderer.h"
#include "platform/count_text.h"
#include "platform/text_utils.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

// Mask colour of the image strips (COLORREF 0xFFFF00).
const QColor IMAGE_MASK(0, 255, 255);
// Also used by HeadingWidth, which keeps this much room for the sort mark in a heading that is not
// sorted yet.
constexpr int SMALL_IMAGE_WIDTH = 13;
// A heading is painted this far from each side of its section, after the
// sort mark of the sorted column and this gap.
constexpr int HEADING_MARGIN = 7;
constexpr int HEADING_IMAGE_GAP = 4;
constexpr int COLOR_IMAGE_WIDTH = 11;
// These four are positions in the strip m_smallImages. The painting code compares them with the
// strip's size first, so a strip that did not load leaves the mark out instead of reading past the
// end.
constexpr int IMAGE_SORT_UP = 0;
constexpr int IMAGE_SORT_DOWN = 1;
constexpr int IMAGE_BOX_EMPTY = 2;
constexpr int IMAGE_BOX_TICKED = 3;
// A COLORREF keeps blue in its high byte, so this is red 0, green 0, blue 170: a dark blue.
constexpr COLORREF EDITABLE_TITLE_COLOR = 0xAA0000;
// Topic of the dictionary categories: its numbers are not right-aligned.
constexpr int TOPIC_NO_RIGHT_ALIGN = 18;
// A request of the worker is answered within this many milliseconds.
constexpr int BATCH_MILLISECONDS = 4;
// Added to a heading before it is measured, so that a column fitted to its own title still gets
// some air.
const QString TITLE_PAD = QStringLiteral("       ");

bool IsRightAligned(int type)
{
    return type == FIELD_TYPE_INT || type == FIELD_TYPE_DOUBLE || type == FIELD_TYPE_DATE;
}

// Aligns as the column: 0 left, 1 centre, 2 right.
int ColumnAlignment(const ObjectListColumn &column, int topic)
{
    if (column.type == FIELD_TYPE_BOOL)
        return CTextRenderer::ALIGN_CENTER;
    // A column with a parent topic holds a key but shows the name of the linked object, so it
    // stays left-aligned even when its type is a number.
    if (IsRightAligned(column.type) && column.parentTopic == 0 && topic != TOPIC_NO_RIGHT_ALIGN)
        return CTextRenderer::ALIGN_RIGHT;
    return CTextRenderer::ALIGN_LEFT;
}

// Draws one line of text from the top of the rectangle. The background colour matters only to the
// shared renderer; the Qt path draws over what is already painted, so callers fill the background
// first.
void DrawPlainText(QPainter *painter, const QString &text, const QRect &rect, int alignment,
                   const QColor &textColor, COLORREF back)
{
    if (CTextRenderer *renderer = SharedTextRenderer(alignment)) {
        // QRect::right() is left + width - 1, hence the added 1: a rectangle from 10 with width 50
        // has right() 59 and passes 60.
        renderer->DrawText(painter, text, rect.left(), rect.top(), rect.right() + 1,
                           rect.bottom() + 1, ColorrefFromColor(textColor), back, false, false);
        return;
    }
    const int flags = Qt::TextSingleLine | Qt::AlignTop |
                      (alignment == CTextRenderer::ALIGN_RIGHT    ? Qt::AlignRight
                       : alignment == CTextRenderer::ALIGN_CENTER ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft);
    painter->save();
    painter->setPen(textColor);
    painter->drawText(rect, flags, text);
    painter->restore();
}

// Paints the cells through the list.
class CObjectListDelegate : public QStyledItemDelegate
{
public:
    explicit CObjectListDelegate(CObjectListCtrl *list) : QStyledItemDelegate(list), m_list(list) {}
    // The base class is not called, so no stock selection, focus frame or text is drawn under or
    // over what PaintCell paints.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_list->PaintCell(painter, option.rect, index.row(), index.column(),
                          option.state & QStyle::State_Selected);
    }

private:
    CObjectListCtrl *m_list;
};

// The records of the worker's requests; they live on the worker's stack.
struct CountsRecord {
    int rows = 0;
    int columns = 0;
};
// The two lists run parallel, one entry per section in logical order, and become the starting
// point of the measurement.
struct TitlesRecord {
    QStringList texts;
    QList<int> widths;
};
// Carried from batch to batch: the worker moves first forward by done, and the widest texts so far
// travel in the same record. A done of 0 tells the worker that no rows are left.
struct MeasureRecord {
    int first = 0;      // in: first row
    int done = 0;       // out: rows measured
    QList<int> widths;  // in and out: the widest so far per column
    QStringList texts;  // in and out
};
struct FinishRecord {
    QStringList texts;
};

} // namespace

// ---------------------------------------------------------------- model

CObjectListModel::CObjectListModel(CObjectListCtrl *list) : QAbstractTableModel(list), m_list(list)
{
}

int CObjectListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(m_keys.size());
}

int CObjectListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

std::uint32_t CObjectListModel::KeyAt(int row) const
{
    // Rows out of range give 0, including the -1 of an invalid current index. ReadRow refuses key
    // 0, so callers may pass the result on unchecked.
    return row >= 0 && row < m_keys.size() ? m_keys[row] : 0;
}

// Serves those who ask the model for text; painting goes through PaintCell instead and does not
// come here. A call costs a row request to the owner, so it is no cheap way to walk through many
// cells.
QVariant CObjectListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const int record = m_list->RecordOfSection(index.column());
    if (record < 0)
        return QVariant();
    QString text;
    m_list->GetCellText(KeyAt(index.row()), m_list->m_columns[record].fieldId, text);
    return text;
}

QVariant CObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    const int record = m_list->RecordOfSection(section);
    return record < 0 ? QVariant() : QVariant(m_list->m_columns[record].title);
}

Qt::ItemFlags CObjectListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

void CObjectListModel::Reset(const QList<std::uint32_t> &keys)
{
    beginResetModel();
    m_keys = keys;
    endResetModel();
}

// Takes the keys in a new order. On the short path persistent indexes keep their row numbers and
// would then point at other objects, so the caller clears selection and current index first and
// restores them by key, as SortRows does.
void CObjectListModel::ReplaceOrder(QList<std::uint32_t> &&keys)
{
    // The same number of rows in a new order: the views repaint what they
    // show. A reset would make the row header rebuild a section per row,
    // which costs more than the sort itself at a million rows.
    if (keys.size() == m_keys.size() && !m_keys.isEmpty() && m_columns > 0) {
        m_keys = std::move(keys);
        emit dataChanged(index(0, 0), index(int(m_keys.size()) - 1, m_columns - 1));
        return;
    }
    beginResetModel();
    m_keys = std::move(keys);
    endResetModel();
}

// Puts the keys in front as if they had been added one at a time, so the last one given ends up
// first: adding 5, 6, 7 to a list of 1, 2 gives 7, 6, 5, 1, 2.
void CObjectListModel::InsertAtTop(const QList<std::uint32_t> &keys)
{
    if (keys.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(keys.size()) - 1);
    QList<std::uint32_t> merged;
    merged.reserve(keys.size() + m_keys.size());
    for (qsizetype i = keys.size(); i-- > 0;)
        merged.append(keys[i]);
    merged.append(m_keys);
    m_keys.swap(merged);
    endInsertRows();
}

// The row must exist; RemoveRow checks that before calling.
void CObjectListModel::RemoveAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_keys.removeAt(row);
    endRemoveRows();
}

// Removes the rows whose keys are in the set and returns how many went. Keys that are not in the
// list are ignored. With keys 10 to 14 in rows 0 to 4, removing 11, 12 and 14 gives the runs 1-2
// and 4-4 and returns 3.
int CObjectListModel::RemoveKeys(const QSet<std::uint32_t> &keys)
{
    // Runs of removed rows go from the bottom up, so that the rows above
    // keep their numbers; many scattered runs reset the list instead, which
    // costs the views one pass rather than one per run.
    QList<std::pair<int, int>> runs;
    for (int row = 0; row < m_keys.size(); ++row) {
        if (!keys.contains(m_keys[row]))
            continue;
        // A row directly below the last run lengthens it; a gap starts a new one.
        if (!runs.isEmpty() && runs.last().second == row - 1)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    // Leaves before any model signal, so the views do no work when nothing matches.
    if (runs.isEmpty())
        return 0;
    int removed = 0;
    for (const auto &run : std::as_const(runs))
        removed += run.second - run.first + 1;
    // Moves the surviving keys forward in place. The write position never passes the read
    // position, so no key is overwritten before it has been looked at.
    auto compact = [&] {
        qsizetype kept = 0;
        for (qsizetype row = 0; row < m_keys.size(); ++row)
            if (!keys.contains(m_keys[row]))
                m_keys[kept++] = m_keys[row];
        m_keys.resize(kept);
    };
    // From 17 runs on the list is reset. A reset also drops the views' selection, while the run by
    // run way below keeps the selection of the rows that stay.
    if (runs.size() > 16) {
        beginResetModel();
        compact();
        endResetModel();
        return removed;
    }
    for (qsizetype i = runs.size(); i-- > 0;) {
        beginRemoveRows(QModelIndex(), runs[i].first, runs[i].second);
        // The keys change between the begin and end calls; the views adjust their row numbers from
        // the range announced, so it must match exactly what is removed.
        m_keys.remove(runs[i].first, runs[i].second - runs[i].first + 1);
        endRemoveRows();
    }
    return removed;
}

// InsertListColumns fills m_sectionRecord before this call and sets widths and positions after it,
// because the header only knows the new sections once the model has been reset.
void CObjectListModel::SetColumnCount(int count)
{
    beginResetModel();
    m_columns = count;
    endResetModel();
}

// ---------------------------------------------------------------- header

CObjectListHeader::CObjectListHeader(CObjectListCtrl *list)
    : QHeaderView(Qt::Horizontal, list), m_list(list)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    // Low enough for the narrow image column; the larger minimum of the text columns is enforced
    // in OnSectionResized.
    setMinimumSectionSize(OBJECT_LIST_IMAGE_WIDTH);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Finds the section whose right edge lies within the grip margin of x, on either side of it. With
// a margin of 4 and an edge at 100, x from 96 to 104 hits. Sections are tried from left to right
// in display order, the first hit wins, and the result is a logical index, or -1 between dividers.
int CObjectListHeader::DividerAt(int x) const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const int right = sectionViewportPosition(logical) + sectionSize(logical);
        if (std::abs(x - right) <= margin)
            return logical;
    }
    return -1;
}

void CObjectListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const int record = m_list->RecordOfSection(logicalIndex);
    if (record < 0 || !rect.isValid())
        return;
    const ObjectListColumn &column = m_list->m_columns[record];
    const QPalette &pal = palette();
    QRect inner = rect.adjusted(0, 0, -1, -1);
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // The pressed look needs the left button down over this section, no width being dragged, and
    // the cursor more than a few pixels from the right edge, where the divider is.
    const bool pressed = (QApplication::mouseButtons() & Qt::LeftButton) && !m_tracking &&
                         rect.adjusted(0, 0, -8, 0).contains(cursor) && underMouse();
    painter->save();
    if (pressed) {
        painter->setPen(pal.color(QPalette::Dark));
        painter->drawRect(inner);
        painter->fillRect(inner.adjusted(1, 1, 0, 0), pal.color(QPalette::Button));
    } else {
        Draw3dRect(*painter, rect, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        Draw3dRect(*painter, rect.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight),
                   pal.color(QPalette::Dark));
        painter->fillRect(rect.adjusted(2, 2, -2, -2), pal.color(QPalette::Button));
    }
    // A pressed heading moves 2 pixels to the right. Its top also moves by 2, but the text offset
    // below makes up for that.
    QRect content = pressed ? rect.adjusted(HEADING_MARGIN + 2, 2, -HEADING_MARGIN, 0)
                            : rect.adjusted(HEADING_MARGIN, 0, -HEADING_MARGIN, 0);
    const bool titled = !column.title.isEmpty() && !column.IsImage();
    if (record == m_list->m_sortColumn) {
        const int image = m_list->m_ascending ? IMAGE_SORT_UP : IMAGE_SORT_DOWN;
        if (image < m_list->m_smallImages.size()) {
            const QPixmap &pixmap = m_list->m_smallImages[image];
            const int y = rect.top() + (rect.height() - LogicalHeight(pixmap)) / 2;
            // The sort mark stands before the title; where there is no title, as in the image
            // column, it is centred in the section.
            const int x = titled ? content.left()
                                 : rect.left() + (rect.width() - LogicalWidth(pixmap)) / 2;
            painter->drawPixmap(x, y, pixmap);
            // The title gets what is left after the mark, so a sorted column may show its title
            // shortened where it fitted before.
            content.setLeft(x + LogicalWidth(pixmap) + HEADING_IMAGE_GAP);
        }
    }
    if (titled) {
        // The special title colour appears only when both the field and this list allow editing.
        const QColor textColor = (column.flags & FIELD_STATE_EDITABLE) && m_list->m_cellsEditable
                                     ? ColorFromColorref(EDITABLE_TITLE_COLOR)
                                     : pal.color(QPalette::ButtonText);
        const QString text =
            CObjectListCtrl::FitTextWithEllipsis(fontMetrics(), column.title, content.width(), 0);
        content.translate(0, pressed ? 1 : 2);
        painter->setFont(font());
        // The 2 taken off here comes back through the shift above. With height 24 and a font of
        // 14, raised: 2 + (24 - 14) / 2 - 2 = 5; pressed: 2 + 1 + (22 - 14) / 2 - 2 = 5. Both
        // states thus put the text at the same height, and only the sideways move shows.
        const int vpad = (content.height() - fontMetrics().height()) / 2 - 2;
        DrawPlainText(painter, text, content.adjusted(0, qMax(0, vpad), 0, 0),
                      ColumnAlignment(column, m_list->m_topic), textColor,
                      ColorrefFromColor(pal.color(QPalette::Button)));
    }
    painter->restore();
}

// Decides at the press whether a width drag or a heading click begins. m_tracking then keeps
// paintSection from drawing a pressed heading, and the list is told of a heading drag only when no
// divider was hit.
void CObjectListHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int divider = DividerAt(event->position().toPoint().x());
        if (divider >= 0) {
            const int record = m_list->RecordOfSection(divider);
            if (record >= 0 && m_list->m_columns[record].IsImage())
                return; // the image column keeps its width
            m_tracking = true;
        }
        if (!m_tracking)
            m_list->OnHeaderDragState(true);
    }
    QHeaderView::mousePressEvent(event);
}

// Both states end before the base class runs, so whatever it sets off, such as the sort on a
// click, no longer sees a drag in progress. The repaint brings a pressed heading back to its
// raised look.
void CObjectListHeader::mouseReleaseEvent(QMouseEvent *event)
{
    m_list->OnHeaderDragState(false);
    m_tracking = false;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

void CObjectListHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on an item does nothing; on a divider it fits the
    // column to the placeholder's text, except for the image column.
    const int divider = DividerAt(event->position().toPoint().x());
    if (divider < 0)
        return;
    const int record = m_list->RecordOfSection(divider);
    if (record < 0 || m_list->m_columns[record].IsImage())
        return;
    // Measured in the list's font, not the header's, because the placeholder is the widest cell
    // text found so far. The 12 covers the cell's margins: a text of 88 pixels asks for a width of
    // 100. FitColumnsToTexts uses the same sum.
    const QFontMetrics metrics(m_list->font());
    const int width = metrics.horizontalAdvance(m_list->PlaceholderText(divider)) + 12;
    resizeSection(divider, qMax(OBJECT_LIST_MIN_WIDTH, width));
}

// ---------------------------------------------------------------- worker

CObjectListFiller::CObjectListFiller(CObjectListCtrl *list) : m_list(list) {}

// Runs one of the list's slots, found by name, in the list's thread and blocks the worker until it
// returns; that is why the record may live on the worker's stack. It must not be called from the
// list's own thread, which would wait for itself. False means a stop was asked for, and the record
// may then be unfilled.
bool CObjectListFiller::Ask(const char *method, void *record)
{
    if (m_stop)
        return false;
    QMetaObject::invokeMethod(m_list, method, Qt::BlockingQueuedConnection,
                              Q_ARG(void *, record));
    // Tested again because the stop may come during the wait; the slot then returns without an
    // answer.
    return !m_stop;
}

// Asks for the headings, then for measured batches until one comes back empty, then hands over the
// result. With 1000 rows and batches of 300, first goes 0, 300, 600, 900, 1000, and the batch at
// 1000 measures nothing and ends the loop.
void CObjectListFiller::run()
{
    CountsRecord counts;
    if (!Ask("FillerCounts", &counts))
        return;
    TitlesRecord titles;
    if (!Ask("FillerTitles", &titles))
        return;
    MeasureRecord measure;
    // The padded headings are the first candidates, so a column with only short or empty cells is
    // still fitted to its title.
    measure.texts = titles.texts;
    measure.widths = titles.widths;
    while (!m_stop) {
        // Cleared each time, because a slot that returns early writes nothing and the old count
        // would move first forward once more.
        measure.done = 0;
        if (!Ask("FillerMeasure", &measure))
            return;
        if (measure.done <= 0)
            break;
        measure.first += measure.done;
    }
    // The texts go back in one step at the end, so the placeholder keeps the plain headings while
    // the measuring runs.
    FinishRecord finish;
    finish.texts = measure.texts;
    Ask("FillerFinish", &finish);
}

// ---------------------------------------------------------------- list

CObjectListCtrl::CObjectListCtrl(QWidget *parent)
    : QTableView(parent), m_model(new CObjectListModel(this)), m_header(new CObjectListHeader(this))
{
    // The header is set before the model, so the view connects the model to this header and not to
    // its default one.
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(new CObjectListDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // PaintCell starts the text 3 pixels below the top, so the added 6 leaves about as much under
    // it.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    // Qt's own sorting stays off: a click on a heading reaches OnSectionClicked, which has the
    // owner sort.
    setSortingEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorFromColorref(m_colors.Background()));
    setPalette(pal);
    // These connections must follow setModel, which creates a new selection model; connected
    // earlier they would hang on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CObjectListCtrl::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CObjectListCtrl::OnCurrentChanged);
    connect(m_header, &QHeaderView::sectionResized, this, &CObjectListCtrl::OnSectionResized);
    connect(m_header, &QHeaderView::sectionClicked, this, &CObjectListCtrl::OnSectionClicked);
    m_autoScroll.setSingleShot(false);
    connect(&m_autoScroll, &QTimer::timeout, this, &CObjectListCtrl::OnAutoScrollTimer);
}

// The worker has to end first: it calls slots of this list, and destroying a QThread that is still
// running aborts the program.
CObjectListCtrl::~CObjectListCtrl()
{
    StopFiller();
    delete m_plainDoc;
}

// Translates a model column to its index in m_columns. With records 0 to 3 and record 1 hidden,
// m_sectionRecord is 0, 2, 3, so section 1 is record 2. Returns -1 for a section that does not
// exist.
int CObjectListCtrl::RecordOfSection(int section) const
{
    return section >= 0 && section < m_sectionRecord.size() ? m_sectionRecord[section] : -1;
}

int CObjectListCtrl::SectionOfRecord(int record) const
{
    // The way back; indexOf gives -1 for a hidden or deleted column, which InitColumns uses to see
    // whether the sort column is shown.
    return int(m_sectionRecord.indexOf(record));
}

// Only stores the values. The keys wait in m_keyArray, and no row or section appears until
// InitColumns runs.
void CObjectListCtrl::SetContent(int topic, int subMode, int parentKey,
                                 const QList<int> &columnIds, const QList<std::uint32_t> &keys)
{
    m_topic = topic;
    m_subMode = subMode;
    m_parentKey = parentKey;
    m_keyArray = keys;
    for (int i = 0; i < columnIds.size(); ++i) {
        ObjectListColumn column;
        column.fieldId = columnIds[i];
        // The display order starts as the order of the ids; a saved column state can change it
        // before the sections are built.
        column.order = int(m_columns.size());
        m_columns.append(column);
    }
}

// Completes the columns with the field definitions, then builds the list. SetContent must have run
// before it, and so must LoadColumnState if a saved layout is to count, since widths, order and
// sort column are read here.
void CObjectListCtrl::InitColumns(bool chooser, bool cellsEditable, bool combosAllowed,
                                  int imageBitmapId, COLORREF sortedColor, bool headerMenu)
{
    m_chooser = chooser;
    m_cellsEditable = cellsEditable;
    m_combosAllowed = combosAllowed;
    m_headerMenu = headerMenu;
    m_colors.sorted = sortedColor;
    m_smallImages = LoadBundleImages(218, IMAGE_MASK, SMALL_IMAGE_WIDTH);
    m_colorImages.clear();
    if (imageBitmapId != 0)
        m_colorImages = LoadBundleImages(imageBitmapId, IMAGE_MASK, COLOR_IMAGE_WIDTH);

    for (int i = 0; i < m_columns.size(); ++i) {
        ObjectListColumn &column = m_columns[i];
        FieldDefRequest request;
        request.SetSender(this, 0);
        request.topic = m_topic;
        request.fieldId = column.fieldId;
        // A field the owner does not know stays in m_columns but gets no section, so the record
        // numbers of the others do not shift.
        if (!SendPaneRequest(this, request) || !request.found) {
            column.visible = false;
            continue;
        }
        column.type = request.definition.m_type;
        column.flags = request.definition.m_state;
        column.parentTopic = request.definition.m_parentTopic;
        if (column.IsImage()) {
            column.title.clear();
            m_imageColumn = i;
        } else {
            column.title = request.definition.m_name.left(OBJECT_LIST_TEXT_CHARS);
        }
    }
    InsertListColumns();

    // The worker must be at rest before rows and placeholder change, or its results for the old
    // content could land in the new one.
    StopFiller();
    m_model->Reset(m_keyArray);
    m_keyArray.clear();
    ResetPlaceholder();
    // The saved sort column may be hidden now or its field unknown. Without a section there is no
    // heading to carry the mark, so the list stays in the order given.
    if (m_sortColumn >= 0 && SectionOfRecord(m_sortColumn) < 0)
        m_sortColumn = -1;
    SortRows();
    StartFiller();
}

// A column the user has not sized shows its whole heading: at least the
// default width, wider where the heading needs it. Such a column keeps the
// default width as its stored width, so that it fits its heading again in
// another language or font; any other stored width is the user's and stays.
int CObjectListCtrl::HeadingWidth(const ObjectListColumn &column) const
{
    // Margins on both sides, the sort mark and its gap: 2 * 7 + 13 + 4 = 31. A title of 90 pixels
    // thus asks for 121, and sorting the column later does not shorten it.
    const int room = 2 * HEADING_MARGIN + SMALL_IMAGE_WIDTH + HEADING_IMAGE_GAP;
    return qBound(OBJECT_LIST_DEFAULT_WIDTH,
                  m_header->fontMetrics().horizontalAdvance(column.title) + room,
                  OBJECT_LIST_MAX_WIDTH);
}

// Turns a width on screen into the one to save. If it equals what the list itself would give, by
// heading or by fit, the default is saved and the column stays automatic; otherwise the user's
// width is kept as it is.
int CObjectListCtrl::StoredWidth(const ObjectListColumn &column, int shownWidth) const
{
    return !column.IsImage() && (shownWidth == HeadingWidth(column) ||
                                 (column.fitWidth > 0 && shownWidth == column.fitWidth))
               ? OBJECT_LIST_DEFAULT_WIDTH
               : shownWidth;
}

// The width for a column the user has not sized: the measured fit once there is one and fitting is
// on, the heading's width until then.
int CObjectListCtrl::AutoWidth(const ObjectListColumn &column) const
{
    return m_fitColumns && column.fitWidth > 0 ? column.fitWidth : HeadingWidth(column);
}

// A column keeps the width the list gave it until the user sizes it; such a
// column takes the width of its widest text as the worker measured it, the
// same width a double click on its divider gives.
void CObjectListCtrl::FitColumnsToTexts()
{
    const QFontMetrics metrics = fontMetrics();
    bool changed = false;
    for (int section = 0; section < m_sectionRecord.size(); ++section) {
        ObjectListColumn &column = m_columns[m_sectionRecord[section]];
        if (column.IsImage())
            continue;
        // A stored width other than the default came from the user in an earlier session.
        const bool userSized = column.width > 0 && column.width != OBJECT_LIST_DEFAULT_WIDTH;
        const int shown = m_header->sectionSize(section);
        // A drag in this session does not change column.width, so it is recognised by the section
        // no longer having the automatic width. This has to be worked out before fitWidth is set
        // below, because AutoWidth depends on it.
        const bool listSized = !userSized && shown == AutoWidth(column);
        const int heading = HeadingWidth(column);
        const int needed = metrics.horizontalAdvance(m_placeholder.value(section)) + 12;
        // Never narrower than the heading. If the limit were 200, a heading of 80 with texts of
        // 300 would give 200. A heading above the limit raises the limit to itself, as qBound
        // needs a minimum no larger than its maximum.
        const int fit = qBound(heading, needed, qMax(heading, OBJECT_LIST_FIT_MAX_WIDTH));
        if (!listSized)
            continue;
        column.fitWidth = fit;
        if (shown != fit) {
            m_header->resizeSection(section, fit);
            changed = true;
        }
    }
    if (changed)
        viewport()->update();
    // Sent even when no width changed. It goes out while the worker is blocked in FillerFinish, so
    // a handler must not call anything that stops or restarts the worker: StopFiller would wait
    // for a thread that waits for this call.
    emit ColumnsFitted();
}

// Gives a section to each visible record that is not deleted. Sections follow the record order,
// and the user's order is made only by moving them in the header, so logical indexes do not depend
// on the display order.
void CObjectListCtrl::InsertListColumns()
{
    m_sectionRecord.clear();
    QList<int> byOrder; // records, in display order
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].visible || m_columns[i].deleted)
            continue;
        m_sectionRecord.append(i);
        int at = 0;
        // Insertion by order; records with equal orders keep their sequence because of the <=.
        // Orders 2, 0, 1 for records 0, 1, 2 give 1, 2, 0.
        while (at < byOrder.size() && m_columns[byOrder[at]].order <= m_columns[i].order)
            ++at;
        byOrder.insert(at, i);
    }
    m_model->SetColumnCount(int(m_sectionRecord.size()));
    for (int section = 0; section < m_sectionRecord.size(); ++section) {
        const ObjectListColumn &column = m_columns[m_sectionRecord[section]];
        // The image column has its fixed width, a width set by the user is raised to the minimum
        // if need be, and any other column is sized automatically.
        const int width = column.IsImage() ? OBJECT_LIST_IMAGE_WIDTH
                          : column.width > 0 && column.width != OBJECT_LIST_DEFAULT_WIDTH
                              ? qMax(OBJECT_LIST_MIN_WIDTH, column.width)
                              : AutoWidth(column);
        m_header->setSectionResizeMode(section, column.IsImage() ? QHeaderView::Fixed
                                                                 : QHeaderView::Interactive);
        m_header->resizeSection(section, width);
    }
    // Fills the positions from the left. A section still to be placed stands at or right of the
    // current position, so a move does not disturb those already placed.
    for (int visual = 0; visual < byOrder.size(); ++visual) {
        const int section = SectionOfRecord(byOrder[visual]);
        const int from = m_header->visualIndex(section);
        if (from != visual)
            m_header->moveSection(from, visual);
    }
}

// Until the worker has finished, the headings stand in as the widest texts, one entry per section.
void CObjectListCtrl::ResetPlaceholder()
{
    m_placeholder.clear();
    for (int record : std::as_const(m_sectionRecord))
        m_placeholder.append(m_columns[record].title);
}

// Replaces the rows but keeps columns, widths and sorting. The worker stops before the keys change
// and starts again on the sorted list.
void CObjectListCtrl::SetRows(int subMode, int parentKey, const QList<std::uint32_t> &keys)
{
    m_subMode = subMode;
    m_parentKey = parentKey;
    StopFiller();
    // The same key may stand for changed content, so the texts cached for the last row are not
    // reused.
    m_loadedValid = false;
    m_model->Reset(keys);
    ResetPlaceholder();
    SortRows();
    StartFiller();
}

void CObjectListCtrl::AddRow(std::uint32_t key)
{
    AddRows({key});
}

// New rows go to the top and are not sorted in. The sort column is therefore forgotten and its
// mark removed, since the order no longer holds. The worker starts over to take the new texts into
// account.
void CObjectListCtrl::AddRows(const QList<std::uint32_t> &keys)
{
    StopFiller();
    m_model->InsertAtTop(keys);
    m_sortColumn = -1;
    m_header->viewport()->update();
    emit ListChanged();
    StartFiller();
}

bool CObjectListCtrl::RemoveRow(std::uint32_t key)
{
    const int row = RowOfKey(key);
    if (row < 0)
        return false;
    m_model->RemoveAt(row);
    emit ListChanged();
    return true;
}

// Removes many rows at once and sends ListChanged a single time, and only if something went. The
// placeholder key is taken out first, so it can never remove a row.
int CObjectListCtrl::RemoveRows(const QList<std::uint32_t> &keys)
{
    QSet<std::uint32_t> wanted(keys.begin(), keys.end());
    wanted.remove(PLACEHOLDER_KEY);
    const int removed = wanted.isEmpty() ? 0 : m_model->RemoveKeys(wanted);
    if (removed > 0)
        emit ListChanged();
    return removed;
}

void CObjectListCtrl::UpdateRow(int topic, std::uint32_t key)
{
    if (topic != m_topic || RowOfKey(key) < 0)
        return;
    m_loadedValid = false;
    // Cached names of linked objects may be out of date too, so they are asked for again at the
    // repaint. Neither the sort order nor the widths follow the change.
    m_linkNames.clear();
    viewport()->update();
}

int CObjectListCtrl::RowOfKey(std::uint32_t key) const
{
    if (key == PLACEHOLDER_KEY)
        return -1;
    // A linear search through the keys; for many keys at once a set and one pass, as in RemoveKeys
    // or Reselect, is the better way.
    return int(m_model->m_keys.indexOf(key));
}

// Selects the row of a key, or clears the selection for key 0. False means that the key has no row
// here.
bool CObjectListCtrl::SelectRow(qint64 key)
{
    // While the owner is being told of a click, the selection is left alone and the answer only
    // says whether the key is present.
    if (m_tellingClick)
        return key == 0 || (key > 0 && key <= 0xFFFFFFFFLL && RowOfKey(std::uint32_t(key)) >= 0);
    if (key == 0) {
        clearSelection();
        return true;
    }
    // Checked before the narrowing below: 0x100000001 would otherwise turn into key 1 and select a
    // stranger's row.
    if (key < 0 || key > 0xFFFFFFFFLL)
        return false;
    const int row = RowOfKey(std::uint32_t(key));
    if (row < 0)
        return false;
    // Only the row is brought into view: the list keeps its horizontal scroll
    // and its current column, so that the cell under the mouse stays there.
    // A row the program selects replaces the selection, also while the list
    // has the keys: rows picked before would be taken along by what acts on
    // the selection next. The user's own picks never come here (above).
    SetCurrentRowInPlace(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void CObjectListCtrl::SetCurrentRowInPlace(int row, QItemSelectionModel::SelectionFlags flags)
{
    const QModelIndex current = currentIndex();
    // Without a current cell the leftmost column in view is taken; columnAt gives -1 when there is
    // none, hence the qMax.
    const int column = current.isValid() ? current.column() : qMax(0, columnAt(0));
    const QModelIndex index = m_model->index(row, column);
    QScrollBar *across = horizontalScrollBar();
    const int scrolled = across->value();
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, flags);
    // Both scrollTo and the change of the current index may scroll sideways, so the old value is
    // put back after both.
    across->setValue(scrolled);
}

// Goes by position in the list, not by the order in which the rows were picked. Returns 0 when
// nothing is selected.
std::uint32_t CObjectListCtrl::GetFirstSelectedKey() const
{
    int first = -1;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first < 0 ? 0 : m_model->KeyAt(first);
}

// Gives the selected keys from top to bottom. The sorted spans 2-5 and 4-7 yield rows 2 to 7 once
// each: after the first span next is 6, so the second one starts there.
void CObjectListCtrl::GetSelectedKeys(QList<std::uint32_t> &keys) const
{
    keys.clear();
    QList<QPair<int, int>> spans;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        spans.append({range.top(), range.bottom()});
    std::sort(spans.begin(), spans.end());
    int next = 0; // ranges of several columns may overlap; each row once
    for (const auto &span : std::as_const(spans)) {
        for (int row = qMax(span.first, next); row <= span.second; ++row)
            keys.append(m_model->KeyAt(row));
        next = qMax(next, span.second + 1);
    }
}

// The reference points to m_keyArray, which the next call overwrites; a caller who needs the keys
// for longer must copy them.
const QList<std::uint32_t> &CObjectListCtrl::GetRowKeys(bool selectedOnly)
{
    if (selectedOnly)
        GetSelectedKeys(m_keyArray);
    else
        m_keyArray = m_model->m_keys;
    return m_keyArray;
}

bool CObjectListCtrl::HasInputFocus() const
{
    // An open cell editor has the keyboard focus itself but counts as part of the list.
    return hasFocus() || m_editor;
}

int CObjectListCtrl::GetObjectCount() const
{
    return int(m_model->m_keys.size());
}

void CObjectListCtrl::SortByColumn(int record)
{
    if (record < 0 || record >= m_columns.size())
        return;
    // The same column again turns the direction round; another column starts ascending.
    m_ascending = record != m_sortColumn ? true : !m_ascending;
    m_sortColumn = record;
    SortRows();
}

// Sorts the keys by the current column and keeps selection and current row on the same objects.
// Without a sort column, or with fewer than two rows, only the heading is repainted.
void CObjectListCtrl::SortRows()
{
    m_header->viewport()->update();
    if (m_sortColumn < 0 || m_model->m_keys.size() < 2)
        return;
    QList<std::uint32_t> selected;
    GetSelectedKeys(selected);
    // Remembered as a key because the row number will mean another object afterwards; it is 0 if
    // there is no current row.
    const std::uint32_t current = m_model->KeyAt(currentIndex().row());
    QList<std::uint32_t> keys = m_model->m_keys;
    const ObjectListColumn &column = m_columns[m_sortColumn];

    // The owner sorts the whole list in one request; an owner that knows only
    // the comparison of two rows is asked pair by pair.
    RowSortRequest batch;
    batch.SetSender(this, 0);
    batch.topic = m_topic;
    batch.fieldId = column.fieldId;
    batch.ascending = m_ascending;
    batch.keys = &keys;
    if (!SendPaneRequest(this, batch) || !batch.done) {
        // A request that was not completed may have left the keys partly moved, so the sort by
        // pairs starts from the model's order.
        keys = m_model->m_keys;
        RowCompareRequest compare;
        compare.SetSender(this, 0);
        compare.topic = m_topic;
        compare.fieldId = column.fieldId;
        std::stable_sort(keys.begin(), keys.end(), [&](std::uint32_t a, std::uint32_t b) {
            compare.firstId = int(a);
            compare.secondId = int(b);
            compare.result = 0;
            compare.done = false;
            // An unanswered comparison counts as equal, and the stable sort then leaves the two
            // rows in their previous order.
            if (!SendPaneRequest(this, compare) || !compare.done)
                return false;
            // Turning the sign sorts downwards without reversing equal rows: those keep their
            // previous order in both directions.
            return (m_ascending ? compare.result : -compare.result) < 0;
        });
    }
    // Clearing and restoring the selection is no act of the user, so OnSelectionChanged and
    // OnCurrentChanged stay silent and the owner gets no clicks.
    m_quiet = true;
    // Rows keep no selection across the new order; it is put back by key.
    if (selectionModel()->hasSelection() || selectionModel()->currentIndex().isValid())
        selectionModel()->clear();
    m_model->ReplaceOrder(std::move(keys));
    Reselect(selected, current);
    m_quiet = false;
    m_loadedValid = false;
}

// Selects the rows of the given keys again as contiguous ranges and makes the row of currentKey
// current. Keys that have no row any more are passed over.
void CObjectListCtrl::Reselect(const QList<std::uint32_t> &keys, std::uint32_t currentKey)
{
    if (keys.isEmpty() && currentKey == 0)
        return;
    QSet<std::uint32_t> wanted(keys.begin(), keys.end());
    QItemSelection selection;
    int start = -1;
    const int rows = m_model->rowCount();
    const int last = m_model->columnCount() - 1;
    // Runs one step past the last row, so that a run reaching the end is closed as well. In a list
    // of five with rows 1, 2 and 4 wanted, the ranges are 1-2 and, closed at step 5, 4-4.
    for (int row = 0; row <= rows; ++row) {
        const bool in = row < rows && wanted.contains(m_model->m_keys[row]);
        if (in && start < 0)
            start = row;
        if (!in && start >= 0) {
            selection.append(QItemSelectionRange(m_model->index(start, 0),
                                                 m_model->index(row - 1, qMax(0, last))));
            start = -1;
        }
    }
    const int currentRow = currentKey ? RowOfKey(currentKey) : -1;
    // NoUpdate moves only the current index; the selection is set as a whole in the next step.
    if (currentRow >= 0)
        SetCurrentRowInPlace(currentRow, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CObjectListCtrl::OnSectionClicked(int section)
{
    if (GetObjectCount() == 0)
        return;
    const int record = RecordOfSection(section);
    if (record < 0)
        return;
    SortByColumn(record);
    // Follows the sort because restoring the current row scrolls to it; after a click on a heading
    // the list is to begin at its top.
    scrollToTop();
}

// Holds the limits against drags in the header. Each correction sends this signal again, and the
// second call finds the width in order and ends. A width of 0 is let through, as Qt reports it for
// a hidden section.
void CObjectListCtrl::OnSectionResized(int section, int, int newSize)
{
    const int record = RecordOfSection(section);
    if (record < 0)
        return;
    if (m_columns[record].IsImage()) {
        if (newSize != OBJECT_LIST_IMAGE_WIDTH)
            m_header->resizeSection(section, OBJECT_LIST_IMAGE_WIDTH);
    } else if (newSize > 0 && newSize < OBJECT_LIST_MIN_WIDTH) {
        m_header->resizeSection(section, OBJECT_LIST_MIN_WIDTH);
    }
}

// ---------------------------------------------------------------- cells

bool CObjectListCtrl::ReadRow(std::uint32_t key, bool blobs)
{
    // Neither the placeholder nor key 0 stands for an object. For others the owner fills m_row,
    // which all readers share: a new read replaces the row, so fields must be taken before the
    // next call.
    if (key == PLACEHOLDER_KEY || key == 0)
        return false;
    RowRequest request;
    request.SetSender(this, 0);
    request.key = int(key);
    request.topic = m_topic;
    request.loadBlobs = blobs;
    request.cursor = &m_row;
    return SendPaneRequest(this, request) && request.answered;
}

QString CObjectListCtrl::LinkText(int parentTopic, int key)
{
    // Topic in the high half, key in the low half: topic 3 and key 5 give 0x300000005. The cast to
    // quint32 keeps a negative key from spilling its sign into the topic.
    const qint64 id = (qint64(parentTopic) << 32) | quint32(key);
    auto it = m_linkNames.constFind(id);
    if (it != m_linkNames.constEnd())
        return *it;
    ObjectInfoRequest request;
    request.SetSender(this, 0);
    request.topic = parentTopic;
    request.id = key;
    request.bits = parentTopic == TOPIC_CODEWORDS || m_fullNameRefs ? OIR_FULL_NAME : OIR_NAME;
    QString text;
    if (SendPaneRequest(this, request) && request.answered)
        text = request.name.left(OBJECT_LIST_TEXT_CHARS);
    // Keeps the cache bounded by starting afresh. A name that could not be read is stored as empty
    // text too, so it is not asked for again until the cache is cleared.
    if (m_linkNames.size() > 100000)
        m_linkNames.clear();
    m_linkNames.insert(id, text);
    return text;
}

// Turns one field of the row in m_row into text, so a successful ReadRow must come first. The
// order of the tests matters: images and links hold numbers that would otherwise be formatted as
// such. A field that is missing or unbound gives an empty string.
QString CObjectListCtrl::CellTextOfRow(const ObjectListColumn &column)
{
    FieldCell cell;
    if (!m_row.GetField(column.fieldId, cell) || !cell.IsBound())
        return QString();
    // The number travels as text like any other cell; PaintCell turns it back into an image index
    // or a colour.
    if (column.IsImage())
        return QString::number(cell.GetInt());
    if (column.parentTopic != 0)
        return LinkText(column.parentTopic, cell.GetInt());
    // The word counts' shares are the program's own figures, never typed
    // in: they speak the interface's language, as its counts do.
    if (m_topic == TOPIC_WORD_RECORDS && cell.m_type == FIELD_TYPE_DOUBLE)
        return FigureText(cell.GetDouble());
    QString text;
    cell.FormatValue(&text);
    return text.left(OBJECT_LIST_TEXT_CHARS);
}

bool CObjectListCtrl::GetCellText(std::uint32_t key, int fieldId, QString &text)
{
    text.clear();
    if (!ReadRow(key, false))
        return false;
    // m_row now holds this row, so the texts cached for painting are dropped and read again.
    m_loadedValid = false;
    for (const ObjectListColumn &column : std::as_const(m_columns)) {
        if (column.fieldId == fieldId) {
            text = CellTextOfRow(column);
            return true;
        }
    }
    // A field without a column here is read with the bare id; its record has no field definition
    // behind it.
    ObjectListColumn column;
    column.fieldId = fieldId;
    text = CellTextOfRow(column);
    return true;
}

// Painting asks cell by cell along a row, so the texts of the last row are kept in the columns and
// one read serves all its cells. Anything that reads m_row for another purpose resets
// m_loadedValid.
bool CObjectListCtrl::LoadRowCells(std::uint32_t key)
{
    if (m_loadedValid && m_loadedKey == key)
        return true;
    m_loadedValid = false;
    const bool read = ReadRow(key, false);
    // Runs after a failed read as well, so that no text of the previous row is left in the
    // columns.
    for (ObjectListColumn &column : m_columns) {
        column.text.clear();
        if (read && column.visible && !column.deleted)
            column.text = CellTextOfRow(column);
    }
    if (!read)
        return false;
    m_loadedKey = key;
    m_loadedValid = true;
    return true;
}

// Shortens the text to the width less the allowance. The length limit comes first, so a very long
// text is not measured whole.
QString CObjectListCtrl::FitTextWithEllipsis(const QFontMetrics &metrics, const QString &text,
                                             int width, int allowance)
{
    QString fitted = text.left(OBJECT_LIST_TEXT_CHARS);
    if (fitted.isEmpty())
        return fitted;
    EllipsizeText(metrics, fitted, width, allowance);
    return fitted;
}

void CObjectListCtrl::PaintCell(QPainter *painter, const QRect &cellRect, int row, int section,
                                bool selected)
{
    const int record = RecordOfSection(section);
    if (record < 0)
        return;
    const std::uint32_t key = m_model->KeyAt(row);
    // A key whose row is gone draws empty cells.
    if (!LoadRowCells(key)) {
        for (ObjectListColumn &column : m_columns)
            column.text.clear();
    }
    const ObjectListColumn &column = m_columns[record];
    QRect rect = cellRect;
    const bool focus = hasFocus();
    // The stripe colours go by the visual position, so they stay in place when the user moves
    // columns.
    const COLORREF back = m_colors.CellBackground(
        selected, focus, record == m_sortColumn, row, m_header->visualIndex(section));
    if (selected)
        painter->fillRect(rect, ColorFromColorref(back));
    else
        painter->fillRect(rect.adjusted(0, 0, -1, -1), ColorFromColorref(back));
    const QColor grid = ColorFromColorref(m_colors.grid);
    painter->fillRect(QRect(rect.left() - 2, rect.bottom(), rect.width() + 2, 1), grid);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), grid);

    const QString &text = column.text;
    if (column.IsImage()) {
        if (m_colorImages.isEmpty() || text.isEmpty())
            return;
        // A number within the strip picks an image; any other is taken as a colour. With 10
        // images, 3 draws the fourth image and 255 a red square.
        const qint64 value = text.toLongLong();
        if (value >= 0 && value < m_colorImages.size()) {
            const QPixmap &pixmap = m_colorImages[int(value)];
            painter->drawPixmap(rect.left() + (rect.width() - LogicalWidth(pixmap)) / 2,
                                rect.top(), pixmap);
            return;
        }
        // With images 11 wide the square is 9 wide, and the inner fill leaves a white border of 1
        // pixel, so that dark colours stand out from a selected background.
        const int side = COLOR_IMAGE_WIDTH - 2;
        const QRect square(rect.left() + (rect.width() - side) / 2,
                           rect.top() + (rect.height() - side) / 2, side, side);
        painter->fillRect(square, Qt::white);
        painter->fillRect(square.adjusted(1, 1, -1, -1), ColorFromColorref(COLORREF(value)));
        return;
    }
    if (column.type == FIELD_TYPE_BOOL) {
        // The box goes by whether the cell has text at all, so the wording of a true value does
        // not matter.
        const int image = text.isEmpty() ? IMAGE_BOX_EMPTY : IMAGE_BOX_TICKED;
        if (image < m_smallImages.size()) {
            const QPixmap &pixmap = m_smallImages[image];
            painter->drawPixmap(rect.left() + (rect.width() - LogicalWidth(pixmap)) / 2,
                                rect.top(), pixmap);
        }
        return;
    }
    if (text.isEmpty())
        return;
    const QFontMetrics metrics = fontMetrics();
    const QString fitted = FitTextWithEllipsis(metrics, text, rect.width(), 6);
    // A shortened text is drawn from the left whatever its column, so a number too wide for its
    // cell shows its beginning and the ellipsis.
    const int alignment =
        fitted == text ? ColumnAlignment(column, m_topic) : int(CTextRenderer::ALIGN_LEFT);
    painter->setFont(font());
    DrawPlainText(painter, fitted, rect.adjusted(5, 3, -5, 3), alignment,
                  palette().color(QPalette::Text), back);
}

// ---------------------------------------------------------------- selection and clicks

void CObjectListCtrl::OnSelectionChanged(const QItemSelection &selected,
                                         const QItemSelection &deselected)
{
    // Set by SortRows while it moves the selection to the new order.
    if (m_quiet)
        return;
    emit ListSelectionChanged();
    m_justSelected.clear();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    bool currentSelected = false;
    qint64 others = 0;
    QSet<int> rowsSeen;
    for (const QItemSelectionRange &range : selected) {
        // Counting ends at two, since only whether another row was touched matters; selecting a
        // million rows costs no long loop.
        for (int row = range.top(); row <= range.bottom() && others < 2; ++row) {
            if (row == current)
                currentSelected = true;
            else
                ++others;
        }
        // The loop may have stopped before reaching the current row. With rows 0 to 9999 selected
        // and 5000 current, it ends after two rows and this test finds the current one.
        if (current >= range.top() && current <= range.bottom())
            currentSelected = true;
    }
    // Every change that is not the current row becoming selected is told as
    // key 0, once per change however many rows it touched.
    if (!deselected.isEmpty() || others > 0)
        NotifyClick(0);
    if (currentSelected)
        NotifyClick(m_model->KeyAt(current));
    else
        m_justSelected = selected; // the current row may follow
}

void CObjectListCtrl::OnCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    if (m_quiet || !current.isValid() || m_justSelected.isEmpty())
        return;
    // Rows are selected whole, so column 0 stands for the row. The remembered selection is used
    // once and then dropped.
    const bool wasJustSelected = m_justSelected.contains(m_model->index(current.row(), 0));
    m_justSelected.clear();
    if (wasJustSelected && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        NotifyClick(m_model->KeyAt(current.row()));
}

// Tells the owner which object was clicked, with 0 for none, and brings the coding preview in line
// with it.
void CObjectListCtrl::NotifyClick(std::uint32_t key)
{
    ObjectNotify notify(NTF_CLICK_OBJECT);
    notify.SetSender(this, 0);
    notify.id = int(key);
    notify.topic = m_topic;
    {
        // The owner passes a click on to every list of the topic, this one
        // included: what comes back while it is being told is this list's own
        // selection, which it must not undo.
        const QScopedValueRollback<bool> telling(m_tellingClick, true);
        SendPaneRequest(this, notify);
    }
    if (m_topic == TOPIC_CODINGS && m_preview)
        UpdatePreview(key);
}

// Shows the RTF of one coding. This is the one place that reads a row with its blobs, which
// scrolling and measuring leave out.
void CObjectListCtrl::UpdatePreview(std::uint32_t key)
{
    QByteArray rtf;
    if (key != 0 && ReadRow(key, true)) {
        FieldCell cell;
        if (m_row.GetField(CodingField::RTF, cell) && cell.GetBlob())
            rtf = *cell.GetBlob();
        m_loadedValid = false;
    }
    const QString none;
    // The old text goes first, so that a key of 0 or a coding without RTF does not leave the
    // previous one on show.
    m_preview->SetTextUnicode(&none);
    if (!rtf.isEmpty())
        m_preview->StreamInRtf(&rtf, false);
}

// Tells the owner of a double or right click with the cell's key and field, the global position
// and the modifier keys. The selection is added only for a right click.
void CObjectListCtrl::SendObjectNotify(int code, int row, int section, const QPoint &globalPos)
{
    ObjectNotify notify(code);
    notify.SetSender(this, 0);
    notify.id = int(m_model->KeyAt(row));
    notify.topic = m_topic;
    const int record = RecordOfSection(section);
    notify.extra = record >= 0 ? m_columns[record].fieldId : 0;
    if (code == NTF_RCLICK_OBJECT)
        GetSelectedKeys(notify.selection);
    notify.x = globalPos.x();
    notify.y = globalPos.y();
    notify.keys = GetModifierKeys();
    SendPaneRequest(this, notify);
}

void CObjectListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // Editing comes first; only a cell that does not open an editor passes the double click on to
    // the owner.
    if (EditCell(index.row(), index.column()))
        return;
    m_editRow = -1;
    m_editColumn = -1;
    SendObjectNotify(NTF_DBLCLK_OBJECT, index.row(), index.column(),
                     event->globalPosition().toPoint());
}

void CObjectListCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // indexAt expects viewport coordinates, which differ from the widget's by the header. A click
    // below the last row sends nothing.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid())
        return;
    SendObjectNotify(NTF_RCLICK_OBJECT, index.row(), index.column(), event->globalPos());
}

// Replaces Qt's drag of model data by the program's own payload: the topic, the topmost selected
// key and all selected keys in row order.
void CObjectListCtrl::startDrag(Qt::DropActions)
{
    CDragObject payload(std::uint32_t(m_topic), GetFirstSelectedKey());
    GetSelectedKeys(payload.m_ids);
    if (payload.m_ids.isEmpty())
        return;
    StartObjectDrag(this, payload);
}

// The background of selected cells depends on the focus, so the whole view is repainted here and
// when the focus leaves.
void CObjectListCtrl::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CObjectListCtrl::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------- column state

namespace
{

// Keeps a column state in the user's profile, one section per topic, such as ObjList5 for topic 5.
// Without a profile, reading gives empty text and writing does nothing. Clear writes an empty
// value instead of removing the entry.
class CProfilePlace : public CColumnStatePlace
{
public:
    CProfilePlace(CProfile *profile, int topic)
        : m_profile(profile), m_section(QStringLiteral("ObjList%1").arg(topic))
    {
    }
    QString Read(const QString &entry) override
    {
        return m_profile ? m_profile->GetString(m_section, entry) : QString();
    }
    void Write(const QString &entry, const QString &value) override
    {
        if (m_profile)
            m_profile->WriteString(m_section, entry, value);
    }
    void Clear(const QString &entry) override { Write(entry, QString()); }

private:
    CProfile *m_profile;
    QString m_section;
};

// Keeps a column state in the project through the list's setup requests. There are no sections
// here, so the topic goes into the key: entry X of topic 5 becomes ObjList5-X.
class CProjectPlace : public CColumnStatePlace
{
public:
    CProjectPlace(CObjectListCtrl *list, int topic)
        : m_list(list), m_prefix(QStringLiteral("ObjList%1-").arg(topic))
    {
    }
    QString Read(const QString &entry) override
    {
        QString value;
        m_list->ReadProjectSetting(m_prefix + entry, value);
        return value;
    }
    void Write(const QString &entry, const QString &value) override
    {
        m_list->WriteProjectSetting(m_prefix + entry, value);
    }
    void Clear(const QString &entry) override { m_list->DeleteProjectSetting(m_prefix + entry); }

private:
    CObjectListCtrl *m_list;
    QString m_prefix;
};

} // namespace

// Needs the topic and columns from SetContent and must precede InitColumns, as it changes no
// section itself. The place is remembered so that SaveColumnState writes to where the state was
// read from.
void CObjectListCtrl::LoadColumnState(bool inProfile)
{
    m_inProfile = inProfile;
    if (inProfile) {
        CProfilePlace place(m_profile, m_topic);
        CColumnState::Load(place, m_topic, m_restoreOrder, m_columns, m_sortColumn, m_ascending);
    } else {
        CProjectPlace place(this, m_topic);
        CColumnState::Load(place, m_topic, m_restoreOrder, m_columns, m_sortColumn, m_ascending);
    }
}

// Collects position and width of the shown sections from the header, which alone knows what the
// user has moved and dragged. Hidden columns have no entry in shown and reach Save through
// m_columns.
void CObjectListCtrl::SaveColumnState()
{
    QList<CColumnState::Shown> shown;
    for (int section = 0; section < m_sectionRecord.size(); ++section) {
        CColumnState::Shown s;
        s.record = m_sectionRecord[section];
        s.position = m_header->visualIndex(section);
        s.width = StoredWidth(m_columns[s.record], m_header->sectionSize(section));
        shown.append(s);
    }
    if (m_inProfile) {
        CProfilePlace place(m_profile, m_topic);
        CColumnState::Save(place, m_columns, shown, m_sortColumn, m_ascending);
    } else {
        CProjectPlace place(this, m_topic);
        CColumnState::Save(place, m_columns, shown, m_sortColumn, m_ascending);
    }
}

bool CObjectListCtrl::ReadProjectSetting(const QString &key, QString &value)
{
    // Emptied first, so a caller that ignores the result gets an empty text and not its own old
    // value.
    value.clear();
    SetupValueRequest request(NTF_READ_SETUP_VALUE);
    request.SetSender(this, 0);
    request.key = key;
    if (!SendPaneRequest(this, request) || !request.result)
        return false;
    value = request.value;
    return true;
}

void CObjectListCtrl::WriteProjectSetting(const QString &key, const QString &value)
{
    SetupValueRequest request(NTF_WRITE_SETUP_VALUE);
    request.SetSender(this, 0);
    request.key = key;
    request.value = value;
    SendPaneRequest(this, request);
}

void CObjectListCtrl::DeleteProjectSetting(const QString &key)
{
    SetupValueRequest request(NTF_DELETE_SETUP_VALUE);
    request.SetSender(this, 0);
    request.key = key;
    SendPaneRequest(this, request);
}

// ---------------------------------------------------------------- the worker's requests

void CObjectListCtrl::StartFiller()
{
    // A run always starts at row 0, so an earlier one is ended first. The stored widths are kept
    // by section and may belong to another set of columns, hence the clearing.
    StopFiller();
    m_longestAnswerMs = 0;
    m_fillerWidths.clear();
    m_filler = new CObjectListFiller(this);
    m_filler->start(QThread::NormalPriority);
}

// Ends the worker and returns only when it has gone. It must not be reached from one of the Filler
// slots: the worker waits for that slot to return, so the loop below would never finish.
void CObjectListCtrl::StopFiller()
{
    if (!m_filler)
        return;
    m_filler->RequestStop();
    // The worker may be waiting for an answer: keep answering its requests
    // until it has ended; it asks nothing more once it sees the stop.
    while (!m_filler->isFinished()) {
        // Delivers only the calls queued for this list, no input or paint events. A plain wait
        // would hang, because the worker may be blocked in a call that only this thread can carry
        // out.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    m_filler->wait(); // ended: returns at once
    delete m_filler;
    m_filler = nullptr;
}

// Like the other Filler slots this runs in the list's thread while the worker is blocked, so it
// can use widgets and model without a lock. After a stop it returns at once and leaves the record
// as it was.
void CObjectListCtrl::FillerCounts(void *record)
{
    if (!m_filler || m_filler->StopRequested())
        return;
    auto *counts = static_cast<CountsRecord *>(record);
    counts->rows = GetObjectCount();
    counts->columns = ColumnCount();
}

void CObjectListCtrl::FillerTitles(void *record)
{
    if (!m_filler || m_filler->StopRequested())
        return;
    auto *titles = static_cast<TitlesRecord *>(record);
    const QFontMetrics metrics = fontMetrics();
    titles->texts.clear();
    titles->widths.clear();
    // Rebuilt together with the texts, so that FillerFinish finds one entry per section to
    // overwrite.
    m_placeholder.clear();
    for (int record : std::as_const(m_sectionRecord)) {
        const QString text = m_columns[record].title.left(512) + TITLE_PAD;
        titles->texts.append(text);
        titles->widths.append(metrics.horizontalAdvance(text));
        m_placeholder.append(text);
    }
}

// Measures rows from first on until the time is used up, and raises the widest text of each
// section. Short batches let the list handle input and painting between two requests.
void CObjectListCtrl::FillerMeasure(void *record)
{
    if (!m_filler || m_filler->StopRequested())
        return;
    auto *measure = static_cast<MeasureRecord *>(record);
    const QFontMetrics metrics = fontMetrics();
    const int columns = qMin(ColumnCount(), int(measure->texts.size()));
    const int rows = GetObjectCount();
    QElapsedTimer clock;
    clock.start();
    // Names are asked for afresh in each batch, so an object renamed meanwhile is not measured
    // under its old name.
    m_linkNames.clear();
    // One store per section; if the number of sections differs, the stores would no longer match
    // their columns.
    if (m_fillerWidths.size() != columns)
        m_fillerWidths = QList<QHash<QString, int>>(columns);
    int row = measure->first;
    // The first row is measured even if it takes longer than the time allowed. Otherwise done
    // could be 0 with rows left, and the worker would take that for the end.
    while (row < rows && (clock.elapsed() < BATCH_MILLISECONDS || row == measure->first)) {
        const bool read = ReadRow(m_model->m_keys.at(row), false);
        // The read has replaced m_row, so a paint between two batches must load its row again.
        m_loadedValid = false;
        // A row that cannot be read is skipped but still counted, so the batch moves past it.
        for (int section = 0; read && section < columns; ++section) {
            const ObjectListColumn &column = m_columns[m_sectionRecord[section]];
            const QString text = CellTextOfRow(column);
            if (text.isEmpty())
                continue;
            // Names and numbers repeat down a column: each distinct text is
            // shaped once (the store of widths is bounded).
            QHash<QString, int> &known = m_fillerWidths[section];
            auto found = known.constFind(text);
            int width;
            if (found != known.constEnd()) {
                width = found.value();
            } else {
                width = metrics.horizontalAdvance(text);
                if (known.size() >= 20000)
                    known.clear();
                known.insert(text, width);
            }
            // Only a wider text replaces the one so far, so among equal widths the first found
            // stays, and the padded heading holds until a cell exceeds it.
            if (width > measure->widths[section]) {
                measure->widths[section] = width;
                measure->texts[section] = text;
            }
        }
        ++row;
    }
    measure->done = row - measure->first;
    m_longestAnswerMs = qMax(m_longestAnswerMs, double(clock.nsecsElapsed()) / 1e6);
}

void CObjectListCtrl::FillerFinish(void *record)
{
    if (!m_filler || m_filler->StopRequested())
        return;
    auto *finish = static_cast<FinishRecord *>(record);
    // Limited to the shorter list, in case the sections changed after the headings were handed
    // out.
    const int columns = qMin(int(finish->texts.size()), int(m_placeholder.size()));
    for (int i = 0; i < columns; ++i)
        m_placeholder[i] = finish->texts[i];
    // The placeholder must be complete at this point, as the fit is computed from its texts.
    if (m_fitColumns)
        FitColumnsToTexts();
}
