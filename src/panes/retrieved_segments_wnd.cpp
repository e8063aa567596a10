#include "panes/retrieved_segments_wnd.h"

#include "data/drag_object.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/print_engine.h"
#include "platform/color_utils.h"
#include "platform/file_utils.h"
#include "platform/replacing_file.h"
#include "platform/rtf_writer.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/ui_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QSet>
#include <QWheelEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace
{

constexpr char PROFILE_SECTION[] = "SegmentsCtrl";
constexpr int BREAKS = 5;
constexpr int COMMAND_REORDER = 505;
constexpr COLORREF COLUMN_BACKGROUND = 0xE8E8E8;
constexpr COLORREF BORDER_LINE = 0xC8C8C8;
constexpr COLORREF TITLE_COLOR = 0xC86F50;
constexpr COLORREF CONNECTOR_COLOR = 0xFFC8C8;
constexpr COLORREF HOVER_PEN = 0xC86F50;
constexpr COLORREF BORDER_PEN = 0xDCB596;
constexpr COLORREF EDGE_PEN = 0xC8C8C8;
constexpr COLORREF INNER_EDGE_PEN = 0xE8E8E8;
// Segment headers of exports and printouts.
constexpr int IDS_TEXT = 1042;
constexpr int IDS_WEIGHT = 57697;
constexpr int IDS_POSITION = 57698;
constexpr int IDS_CODE = 1040;
constexpr int IDS_PRINT_TITLE = 57790;
// Shows or hides the memos of the listed segments (the frame's toggle).
constexpr int ID_SHOW_MEMOS = 33286;

QColor C(COLORREF c) { return ColorFromColorref(c); }

QFont GuiFont() { return g_guiFont ? *g_guiFont : QApplication::font(); }

// The five row images: group, text, paragraphs, top code level, deeper
// code levels; drawn here so that the pane needs no bitmap file.
QList<QPixmap> MakeRowImages()
{
    QList<QPixmap> images;
    const QColor colors[5] = {QColor(0xB0, 0x80, 0x30), QColor(0x40, 0x60, 0xA0),
                              QColor(0x60, 0x60, 0x60), QColor(0xC0, 0x30, 0x30),
                              QColor(0xD0, 0x70, 0x30)};
    for (int i = 0; i < 5; ++i) {
        QPixmap pm(12, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(colors[i].darker(130));
        p.setBrush(colors[i].lighter(i == 2 ? 180 : 140));
        switch (i) {
        case 0:
            p.drawRect(1, 3, 10, 7);
            p.drawRect(1, 2, 4, 1);
            break;
        case 1:
            p.drawRect(2, 1, 8, 10);
            p.drawLine(4, 4, 8, 4);
            p.drawLine(4, 6, 8, 6);
            break;
        case 2:
            p.drawLine(3, 2, 3, 10);
            p.drawLine(6, 2, 6, 10);
            p.drawEllipse(1, 2, 4, 4);
            break;
        default:
            p.drawEllipse(2, 2, 8, 8);
            break;
        }
        images.append(pm);
    }
    return images;
}

void SuspendRedraw(QWidget *w, bool suspend)
{
    if (w)
        w->setUpdatesEnabled(!suspend);
}

} // namespace

// ---------------------------------------------------------------------------
// CSegmentBox

CSegmentBox::CSegmentBox(const QRect &rect, const CodingRow &row, int start, int end,
                         COLORREF normal, int textEnd)
    : m_fill(normal), m_normal(normal), m_rect(rect), m_textEnd(textEnd), m_coding(row),
      m_start(start), m_end(end)
{
}

void CSegmentBox::SetHovered(bool hovered)
{
    m_hovered = hovered;
    m_fill = hovered ? DarkenColor(m_normal) : m_normal;
}

void CSegmentBox::Shift(int delta, bool both)
{
    m_start += delta;
    if (both)
        m_end += delta;
}

void CSegmentBox::Move(int top, int textEnd)
{
    m_rect.moveTop(top);
    m_textEnd = textEnd;
}

void CSegmentBox::UpdateFromRow(const CodingRow &row)
{
    m_coding.id = row.id;
    m_coding.actionId = row.actionId;
    m_coding.textId = row.textId;
    m_coding.codeId = row.codeId;
    m_coding.startChar = row.startChar;
    m_coding.finishChar = row.finishChar;
    m_coding.startPara = row.startPara;
    m_coding.finishPara = row.finishPara;
    m_coding.weight = row.weight;
    m_coding.text = row.text;
}

int SegmentRowMetrics::RowX(int left, int row) const
{
    if (row <= 2)
        return left + inset + row * imageWidth;
    return left + inset + (row - 3) * (imageWidth / 2 + 2);
}

// ---------------------------------------------------------------------------
// CSegmentColumnWnd

CSegmentColumnWnd::CSegmentColumnWnd(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSegmentColumnWnd::~CSegmentColumnWnd() { qDeleteAll(m_boxes); }

void CSegmentColumnWnd::SetImages(const QList<QPixmap> *images, int width, int height)
{
    m_images = images;
    m_metrics.imageWidth = width;
    m_metrics.imageHeight = height;
    QFontMetrics fm(GuiFont());
    int textHeight = fm.tightBoundingRect(QStringLiteral("H")).height();
    if (textHeight % 2)
        --textHeight;
    m_metrics.verticalInset = textHeight > height ? (textHeight - height) / 2 : 0;
}

void CSegmentColumnWnd::InsertBox(CSegmentBox *box, int index)
{
    box->m_textSideLeft = m_textSideLeft;
    if (index < 0 || index >= m_boxes.size()) {
        m_boxes.append(box);
        return;
    }
    m_boxes.insert(index, box);
    const int length = box->m_end - box->m_start;
    for (int i = index + 1; i < m_boxes.size(); ++i)
        m_boxes[i]->Shift(length, true);
}

bool CSegmentColumnWnd::RemoveBox(int codingId)
{
    const int index = FindBox(codingId);
    if (index < 0)
        return false;
    CSegmentBox *box = m_boxes.takeAt(index);
    const int length = box->m_end - box->m_start;
    for (int i = index; i < m_boxes.size(); ++i)
        m_boxes[i]->Shift(-length, true);
    delete box;
    m_hovered = -1;
    m_lastHit = -1;
    return true;
}

void CSegmentColumnWnd::Clear(bool repaintNow)
{
    qDeleteAll(m_boxes);
    m_boxes.clear();
    m_hovered = -1;
    m_lastHit = -1;
    m_dragCandidate = 0;
    if (repaintNow)
        repaint();
}

int CSegmentColumnWnd::FindBox(int codingId) const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->m_coding.id == codingId)
            return i;
    return -1;
}

bool CSegmentColumnWnd::GetRange(int codingId, int &start, int &end) const
{
    const int i = FindBox(codingId);
    if (i < 0)
        return false;
    start = m_boxes[i]->m_start;
    end = m_boxes[i]->m_end - 1;
    return true;
}

void CSegmentColumnWnd::SetWidth(int width)
{
    resize(width, height());
    for (CSegmentBox *box : m_boxes)
        box->m_rect.setRight(box->m_rect.left() + width - 1);
}

void CSegmentColumnWnd::SetSide(bool textSideLeft)
{
    m_textSideLeft = textSideLeft;
    for (CSegmentBox *box : m_boxes)
        box->m_textSideLeft = textSideLeft;
    update();
}

void CSegmentColumnWnd::SetScroll(int scroll, bool force)
{
    if (!force && scroll == m_scroll)
        return;
    m_scroll = scroll;
    update();
}

QString CSegmentColumnWnd::FullName(int topic, int id) const
{
    ObjectInfoRequest info;
    info.SetSender(const_cast<CSegmentColumnWnd *>(this), ControlId(this));
    info.topic = topic;
    info.id = id;
    info.bits = OIR_FULL_NAME;
    if (auto *owner = dynamic_cast<CPaneRequestReceiver *>(parentWidget()))
        owner->OnPaneRequest(info);
    return info.answered ? info.name : QString();
}

void CSegmentColumnWnd::SplitTextName(const QString &fullName, QString &group, QString &text)
{
    const int slash = fullName.indexOf(u'\\');
    if (slash < 0) {
        group.clear();
        text = fullName;
        return;
    }
    group = fullName.left(slash);
    text = fullName.mid(slash + 1);
}

int CSegmentColumnWnd::NameWidth(const QString &name) const
{
    const QFont font = GuiFont();
    if (!(font == m_nameFont)) {
        m_nameFont = font;
        m_nameWidths.clear();
    }
    auto known = m_nameWidths.constFind(name);
    if (known != m_nameWidths.constEnd())
        return *known;
    const int width = QFontMetrics(font).horizontalAdvance(name);
    m_nameWidths.insert(name, width);
    return width;
}

int CSegmentColumnWnd::TextRowsWidth(int textId) const
{
    const int w = m_metrics.imageWidth, in = m_metrics.inset;
    QString group, text;
    SplitTextName(FullName(TOPIC_TEXTS, textId), group, text);
    return std::max(NameWidth(group) + 2 * in + w + 1, NameWidth(text) + w + 2 * in + w + 1);
}

int CSegmentColumnWnd::ParagraphRowWidth(int startPara, int finishPara) const
{
    const int w = m_metrics.imageWidth, in = m_metrics.inset;
    return NameWidth(QStringLiteral("%1-%2").arg(startPara).arg(finishPara)) + 2 * w + 2 * in + w +
           1;
}

int CSegmentColumnWnd::CodeRowsWidth(int codeId) const
{
    const int w = m_metrics.imageWidth, in = m_metrics.inset;
    const QStringList levels = FullName(TOPIC_CODEWORDS, codeId).split(u'\\');
    int widest = 0;
    for (int j = 0; j < levels.size(); ++j)
        widest = std::max(widest, NameWidth(levels[j]) + j * (w / 2 + 2) + 2 * in + w + 1);
    return widest;
}

int CSegmentColumnWnd::BoxWidth(const CodingRow &c) const
{
    return std::max({TextRowsWidth(c.textId), ParagraphRowWidth(c.startPara, c.finishPara),
                     CodeRowsWidth(c.codeId)});
}

bool CSegmentColumnWnd::FitWidth(bool lastOnly)
{
    if (m_boxes.isEmpty())
        return false;
    int widest = MinimumWidth();
    for (int i = lastOnly ? int(m_boxes.size()) - 1 : 0; i < m_boxes.size(); ++i)
        widest = std::max(widest, BoxWidth(m_boxes[i]->m_coding));
    if (widest == width())
        return false;
    SetWidth(widest);
    return true;
}

void CSegmentColumnWnd::PaintBox(QPainter &p, const CSegmentBox &box)
{
    const int s = m_scroll;
    const QRect r = box.m_rect.translated(0, -s);
    const bool left = box.m_textSideLeft;
    // Frame.
    p.fillRect(r.adjusted(1, 1, -1, -1), C(box.m_fill));
    p.setBrush(Qt::NoBrush);
    p.setPen(C(BORDER_PEN));
    p.drawRect(r.adjusted(left ? 0 : 1, 0, left ? -2 : -1, -1));
    const int edge = left ? r.right() : r.left();
    const int inner = left ? edge - 1 : edge + 1;
    if (box.m_hovered) {
        p.setPen(C(HOVER_PEN));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        if (box.m_rect.bottom() < box.m_textEnd) {
            p.drawLine(edge, r.top() + 2, edge, box.m_textEnd - s);
            p.drawLine(inner, r.top() + 2, inner, box.m_textEnd - s);
        }
    } else {
        const int f = std::max(box.m_rect.bottom(), box.m_textEnd) + 1 - s;
        p.setPen(C(EDGE_PEN));
        p.drawLine(edge, r.top(), edge, f);
        p.setPen(C(INNER_EDGE_PEN));
        p.drawLine(inner, r.bottom(), inner, f);
    }
    // Title band and weight.
    const QRect band(r.left() + (left ? 0 : 1), r.top(), r.width() - 1, 11);
    p.fillRect(band, C(TITLE_COLOR));
    const CodingRow &c = box.m_coding;
    const SegmentRowMetrics &m = m_metrics;
    if (c.weight != 0) {
        p.setPen(Qt::white);
        p.drawText(QRect(band.left(), band.top() - 1, band.width() - 2 * m.inset, 13),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(c.weight));
    }
    // Rows.
    QString group, text;
    CSegmentColumnWnd::SplitTextName(FullName(TOPIC_TEXTS, c.textId), group, text);
    const QString codeName = FullName(TOPIC_CODEWORDS, c.codeId);
    const QStringList levels = codeName.isEmpty() ? QStringList() : codeName.split(u'\\');
    QStringList rows{group, text, QStringLiteral("%1-%2").arg(c.startPara).arg(c.finishPara)};
    rows += levels;
    const int left0 = box.m_rect.left();
    for (int row = 0; row < rows.size(); ++row) {
        const int x = m.RowX(left0, row);
        const int y = m.RowY(box.m_rect.top(), row, s);
        const int image = std::min(row, 4);
        if (m_images && image < m_images->size())
            p.drawPixmap(x, y + m.inset - 1 + m.verticalInset, m_images->at(image));
        const int tx = x + m.imageWidth + (row == 2 ? 0 : 2);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(tx, y + m.inset - 1, r.right() - tx, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   rows[row]);
        // Connectors.
        p.setPen(C(CONNECTOR_COLOR));
        const int midY = y + m.inset - 1 + m.imageHeight / 2 + m.verticalInset;
        if (row == 1 || row == 2) {
            const int cx = x - m.imageWidth / 2 - 1;
            const int prevBottom = m.RowY(box.m_rect.top(), row - 1, s) + m.inset - 1 +
                                   m.verticalInset + m.imageHeight;
            p.drawLine(cx, prevBottom, cx, midY);
            p.drawLine(cx, midY, x, midY);
        } else if (row >= 4) {
            const int cx = x - 3;
            const int prevBottom = m.RowY(box.m_rect.top(), row - 1, s) + m.inset - 1 +
                                   m.verticalInset + m.imageHeight;
            p.drawLine(cx, prevBottom, cx, midY);
            p.drawLine(cx, midY, x, midY);
        }
    }
}

void CSegmentColumnWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(GuiFont());
    p.fillRect(rect(), C(COLUMN_BACKGROUND));
    const int top = m_scroll, bottom = m_scroll + height();
    for (const CSegmentBox *box : m_boxes) {
        if (box->m_rect.bottom() < top)
            continue;
        if (box->m_rect.top() >= bottom)
            break;
        PaintBox(p, *box);
    }
    p.setPen(C(BORDER_LINE));
    const int x = m_textSideLeft ? width() - 1 : 0;
    p.drawLine(x, 0, x, height());
}

int CSegmentColumnWnd::HitBox(const QPoint &local) const
{
    const QPoint doc(local.x(), local.y() + m_scroll);
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->HitTest(doc))
            return i;
    return -1;
}

void CSegmentColumnWnd::Notify(int code, int index, const QPoint &local)
{
    ObjectNotify notify(static_cast<NotifyCode>(code));
    notify.SetSender(this, ControlId(this));
    if (index >= 0) {
        notify.id = m_boxes[index]->m_coding.id;
        notify.topic = TOPIC_CODINGS;
    } else {
        notify.id = ControlId(this);
        notify.topic = 14;
    }
    const QPoint g = mapToGlobal(local);
    notify.x = g.x();
    notify.y = g.y();
    notify.keys = GetModifierKeys();
    if (auto *owner = dynamic_cast<CPaneRequestReceiver *>(parentWidget()))
        owner->OnPaneRequest(notify);
}

void CSegmentColumnWnd::mousePressEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    const int hit = HitBox(pt);
    m_lastHit = hit;
    if (event->button() == Qt::LeftButton) {
        Notify(NTF_CLICK_OBJECT, hit, pt);
        if (hit >= 0) {
            m_dragCandidate = m_boxes[hit]->m_coding.id;
            m_press = pt;
        }
    }
}

void CSegmentColumnWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragCandidate = 0;
    } else if (event->button() == Qt::RightButton) {
        Notify(NTF_RCLICK_OBJECT, m_lastHit, event->position().toPoint());
        SetHoveredIndex(-1);
    }
}

void CSegmentColumnWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    Notify(NTF_DBLCLK_OBJECT, HitBox(pt), pt);
    m_dragCandidate = 0;
    SetHoveredIndex(-1);
}

void CSegmentColumnWnd::SetHoveredIndex(int index)
{
    if (index == m_hovered)
        return;
    if (m_hovered >= 0 && m_hovered < m_boxes.size())
        m_boxes[m_hovered]->SetHovered(false);
    m_hovered = index;
    if (index >= 0)
        m_boxes[index]->SetHovered(true);
    update();
}

void CSegmentColumnWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    if (pt.y() >= 0 && pt.y() < height())
        SetHoveredIndex(HitBox(pt));
    if (m_dragCandidate && (event->buttons() & Qt::LeftButton) &&
        (std::abs(pt.x() - m_press.x()) > 3 || std::abs(pt.y() - m_press.y()) > 3)) {
        const int id = m_dragCandidate;
        m_dragCandidate = 0;
        StartObjectDrag(this, CDragObject(15, std::uint32_t(id)));
    }
}

void CSegmentColumnWnd::leaveEvent(QEvent *) { SetHoveredIndex(-1); }

// ---------------------------------------------------------------------------
// CSegmentRowHeights

void CSegmentRowHeights::Assign(const QVector<int> &heights)
{
    m_heights.assign(heights.begin(), heights.end());
    m_writes += quint64(heights.size());
    BuildTree();
}

void CSegmentRowHeights::Fill(int count, int height)
{
    m_heights.assign(std::size_t(count), height);
    m_writes += quint64(count);
    // Node i sums the (i & -i) rows that end at row i.
    m_tree.resize(std::size_t(count) + 1);
    qint64 *tree = m_tree.data();
    tree[0] = 0;
    for (int i = 1; i <= count; ++i)
        tree[i] = qint64(height) * (i & -i);
    m_topStep = 1;
    while (m_topStep * 2 <= count)
        m_topStep *= 2;
    if (count == 0)
        m_topStep = 0;
}

void CSegmentRowHeights::Clear()
{
    // The buffers go back: the next retrieval's lists take their pages.
    decltype(m_heights)().swap(m_heights);
    decltype(m_tree)().swap(m_tree);
    BuildTree();
}

void CSegmentRowHeights::BuildTree()
{
    const int n = int(m_heights.size());
    m_tree.resize(std::size_t(n) + 1);
    qint64 *tree = m_tree.data();
    std::fill(tree, tree + n + 1, 0);
    const int *h = m_heights.data();
    for (int i = 1; i <= n; ++i) {
        tree[i] += h[i - 1];
        const int j = i + (i & -i);
        if (j <= n)
            tree[j] += tree[i];
    }
    m_topStep = 1;
    while (m_topStep * 2 <= n)
        m_topStep *= 2;
    if (n == 0)
        m_topStep = 0;
}

void CSegmentRowHeights::Set(int row, int height)
{
    if (row < 0 || row >= Count() || m_heights[std::size_t(row)] == height)
        return;
    const qint64 delta = qint64(height) - m_heights[std::size_t(row)];
    m_heights[std::size_t(row)] = height;
    ++m_writes;
    for (std::size_t i = std::size_t(row) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

qint64 CSegmentRowHeights::Before(int row) const
{
    qint64 sum = 0;
    for (int i = std::clamp(row, 0, Count()); i > 0; i -= i & -i)
        sum += m_tree[i];
    return sum;
}

int CSegmentRowHeights::RowAt(qint64 y) const
{
    // The number of rows that end at or above y is the row holding it.
    int pos = 0;
    qint64 rest = y;
    for (int step = m_topStep; step > 0; step /= 2) {
        if (pos + step <= Count() && m_tree[pos + step] <= rest) {
            pos += step;
            rest -= m_tree[pos];
        }
    }
    return std::clamp(pos, 0, std::max(0, Count() - 1));
}

// ---------------------------------------------------------------------------
// CSegmentsEditCtrl

CSegmentsEditCtrl::CSegmentsEditCtrl(QWidget *parent) : CBrowserEditCtrl(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    SetLimitText(100000000);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    document()->setDefaultFont(font);
}

void CSegmentsEditCtrl::keyPressEvent(QKeyEvent *event)
{
    CBrowserEditCtrl::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// CRetrievedSegmentsWnd

CRetrievedSegmentsWnd::CRetrievedSegmentsWnd(QWidget *parent) : CPaneWnd(parent)
{
    m_rowImages = MakeRowImages();
    m_column = new CSegmentColumnWnd(this);
    SetControlId(m_column, COLUMN_ID);
    m_column->setGeometry(0, 14, MIN_BOX_WIDTH, std::max(1, height() - 14));
    m_column->SetImages(&m_rowImages, 12, 12);

    m_memoColumn = new CMemoColumnWnd(this);
    SetControlId(m_memoColumn, MEMO_COLUMN_ID);
    m_memoColumn->SetMemos(&m_marks.memos);
    m_memoColumn->m_editable = false;
    connect(m_memoColumn, &CMemoColumnWnd::CommandChosen, this,
            [this](int id) { emit CommandRequested(id); });
    m_memoColumn->m_isChecked = [this](int id) { return id == ID_SHOW_MEMOS && m_showMemos; };

    m_header = new CSegmentsHeader(this);
    SetControlId(m_header, HEADER_ID);
    m_header->setFont(g_baseUiFont);
    m_header->resizeSection(0, 100);

    m_editor = new CSegmentsEditCtrl(this);
    m_editor->Create(RichEditStyle::CHILD | RichEditStyle::VISIBLE | RichEditStyle::VSCROLL |
                         RichEditStyle::READONLY | RichEditStyle::NOHIDESEL |
                         RichEditStyle::AUTOVSCROLL | RichEditStyle::MULTILINE,
                     QRect(MIN_BOX_WIDTH, 14, 100, 100), this, EDITOR_ID);
    m_editor->setReadOnly(true);
    m_editor->document()->setUndoRedoEnabled(false);
    m_editor->setLineWrapMode(QTextEdit::WidgetWidth);
    m_editor->SetLeftMargin(3);
    // The editor holds only the window; the list's own bar spans the list.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->installEventFilter(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setSingleStep(20);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingBar)
            ScrollListTo(value);
    });

    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] { ReadSome(); });

    connect(m_editor, &CBrowserEditCtrl::Scrolled, this, [this] { QueueResync(); });
    // Any new layout of the text (a new width, font or screen) places the
    // boxes again: the window is small, and a box left where the old layout
    // had its text no longer stands level with it.
    connect(m_editor, &CBrowserEditCtrl::LayoutChanged, this, [this] {
        m_layoutDirty = true;
        QueueResync();
    });
    connect(m_header, &QHeaderView::sectionResized, this, &CRetrievedSegmentsWnd::OnHeaderResized);
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        QTimer::singleShot(0, this, [this] { OnHeaderMoved(); });
    });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int) {
        if (m_column->FitWidth(false))
            Relayout();
    });
    m_lineCount = -1;
}

CRetrievedSegmentsWnd::~CRetrievedSegmentsWnd() { SaveSettings(); }

void CRetrievedSegmentsWnd::SetMemoIcons(const QList<QPixmap> *icons)
{
    m_memoColumn->SetImageList(icons);
}

bool CRetrievedSegmentsWnd::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel turns the list's bar: the editor's own range ends at the
    // window's edges.
    if (watched == m_editor->viewport() && event->type() == QEvent::Wheel &&
        !(static_cast<QWheelEvent *>(event)->modifiers() & Qt::ControlModifier)) {
        QCoreApplication::sendEvent(m_scrollBar, event);
        return true;
    }
    return CPaneWnd::eventFilter(watched, event);
}

// -- settings --

void CRetrievedSegmentsWnd::ParseSettings(const QString &value, bool &left, int &width)
{
    left = true;
    width = MIN_BOX_WIDTH;
    QString v = value.trimmed();
    if (v.isEmpty())
        v = QStringLiteral("1, 50");
    const QStringList parts = v.split(u',');
    bool ok1 = false, ok2 = false;
    const int a = parts.value(0).trimmed().toInt(&ok1);
    const int b = parts.value(1).trimmed().toInt(&ok2);
    if (ok1)
        left = a != 0;
    // The width is taken as stored, but a value no window could show is
    // taken as the least width.
    if (ok2 && b > 0 && b < 10000)
        width = b;
}

void CRetrievedSegmentsWnd::SetProfile(CProfile *profile)
{
    m_profile = profile;
    if (!m_profile)
        return;
    bool left = true;
    int width = MIN_BOX_WIDTH;
    ParseSettings(m_profile->GetString(QLatin1String(PROFILE_SECTION), QStringLiteral("Settings")),
                  left, width);
    SetBoxColumn(left, width);
    // A width other than the least one was chosen by the user and is kept;
    // the least one widens to what the boxes show.
    m_userBoxWidth = width != MIN_BOX_WIDTH;
}

void CRetrievedSegmentsWnd::SaveSettings()
{
    if (!m_profile)
        return;
    m_profile->WriteString(QLatin1String(PROFILE_SECTION), QStringLiteral("Settings"),
                           QStringLiteral("%1, %2").arg(BoxColumnLeft() ? 1 : 0).arg(BoxColumnWidth()));
}

int CRetrievedSegmentsWnd::BoxColumnWidth() const { return m_column->width(); }

void CRetrievedSegmentsWnd::SetBoxColumn(bool left, int width)
{
    m_headerOrder[0] = left ? 0 : 1;
    m_headerOrder[1] = left ? 1 : 0;
    m_header->SetOrder(m_headerOrder);
    m_column->SetWidth(width);
    m_column->SetSide(left);
    LayoutPane();
}

int CRetrievedSegmentsWnd::TrackDivider(int boxWidth)
{
    const int w = std::clamp(boxWidth, MIN_BOX_WIDTH, MAX_BOX_WIDTH);
    m_column->SetWidth(w);
    Relayout();
    return w;
}

void CRetrievedSegmentsWnd::OnHeaderResized(int logical, int, int newSize)
{
    if (m_layingOut)
        return;
    // The box item's new width, or on the right what the text item leaves.
    const int box = logical == 0 ? newSize : width() - 2 - newSize;
    m_userBoxWidth = true;
    TrackDivider(box);
}

void CRetrievedSegmentsWnd::OnHeaderMoved()
{
    m_header->GetOrder(m_headerOrder);
    m_column->SetSide(BoxColumnLeft());
    Relayout();
}

void CRetrievedSegmentsWnd::FitBoxColumn()
{
    // The boxes' names are read in full while the text keeps at least two
    // thirds of the pane. The widest row is known for every row read so far
    // and, from the list's start, for every code and text: a jump never
    // finds a longer name that would lay the text out again.
    if (m_userBoxWidth || m_rows.isEmpty())
        return;
    const int before = m_column->width();
    const int room = std::max(int(MIN_BOX_WIDTH), (width() - m_memoWidth) / 3);
    const int widest = std::min(int(MAX_BOX_WIDTH), room);
    if (before == widest)
        return;
    const int w = std::clamp(std::max(before, m_namesWidth), int(MIN_BOX_WIDTH), widest);
    if (w == before)
        return;
    m_column->SetWidth(w);
    LayoutPane();
}

void CRetrievedSegmentsWnd::FitColumnsToList()
{
    const int memoWidth =
        m_memoLevels < 0 ? m_memoWidth
                         : std::max(m_memoWidth, m_memoColumn->WidthForLevels(m_memoLevels));
    const bool boxWider = !m_userBoxWidth && m_namesWidth > m_column->width();
    if (memoWidth == m_memoWidth && !boxWider)
        return;
    // One new text width for both columns.
    const int before = m_column->width();
    m_memoWidth = memoWidth;
    if (boxWider)
        FitBoxColumn();
    if (m_column->width() == before)
        LayoutPane();
}

void CRetrievedSegmentsWnd::PresetBoxWidth()
{
    if (m_userBoxWidth || !m_store)
        return;
    CIdArray ids;
    if (m_store->ListKeys(TOPIC_CODEWORDS, ids))
        for (int id : std::as_const(ids))
            if (!m_codeWidths.contains(id)) {
                const int w = m_column->CodeRowsWidth(id);
                m_codeWidths.insert(id, w);
                m_namesWidth = std::max(m_namesWidth, w);
            }
    // A text's name shows its group's and whatever else its row links to:
    // any write but to codes (their activation) and codings (the results)
    // may have changed one.
    std::vector<std::pair<int, quint64>> stamps =
        m_store->ChangeStampsExcept({TOPIC_CODEWORDS, TOPIC_CODINGS});
    const QFont font = GuiFont();
    if (m_textWidths.isEmpty() && m_textPreset.store == m_store && m_textPreset.font == font &&
        m_textPreset.stamps == stamps) {
        m_textWidths = m_textPreset.widths;
        m_namesWidth = std::max(m_namesWidth, m_textPreset.widest);
        return;
    }
    const bool complete = m_textWidths.isEmpty();
    int widest = 0;
    ids.clear();
    if (m_store->ListKeys(TOPIC_TEXTS, ids))
        for (int id : std::as_const(ids))
            if (!m_textWidths.contains(id)) {
                const int w = m_column->TextRowsWidth(id);
                m_textWidths.insert(id, w);
                widest = std::max(widest, w);
            }
    m_namesWidth = std::max(m_namesWidth, widest);
    if (complete)
        m_textPreset = {m_store, std::move(stamps), font, m_textWidths, widest};
}

namespace
{
int Digits(int value)
{
    int digits = value < 0 ? 2 : 1;
    for (qint64 v = std::abs(qint64(value)); v >= 10; v /= 10)
        ++digits;
    return digits;
}
} // namespace

void CRetrievedSegmentsWnd::NoteBoxWidth(const SegmentEntry &e) const
{
    auto code = m_codeWidths.constFind(e.codeId);
    if (code == m_codeWidths.constEnd())
        code = m_codeWidths.insert(e.codeId, m_column->CodeRowsWidth(e.codeId));
    auto text = m_textWidths.constFind(e.textId);
    if (text == m_textWidths.constEnd())
        text = m_textWidths.insert(e.textId, m_column->TextRowsWidth(e.textId));
    // Digits are equally wide: a range is as wide as any other with as many
    // digits on each side.
    const int key = Digits(e.startPara) * 32 + Digits(e.finishPara);
    auto range = m_paragraphWidths.constFind(key);
    if (range == m_paragraphWidths.constEnd())
        range = m_paragraphWidths.insert(key, m_column->ParagraphRowWidth(e.startPara, e.finishPara));
    m_namesWidth = std::max({m_namesWidth, *code, *text, *range});
    NoteMemoLevels(e);
}

void CRetrievedSegmentsWnd::NoteMemoLevels(const SegmentEntry &e) const
{
    // The memos inside the segment, side by side per paragraph as the memo
    // column will show them: the most in one paragraph is the column's width.
    if (!m_store || !m_showMemos)
        return;
    auto memos = m_textMemos.constFind(e.textId);
    if (memos == m_textMemos.constEnd()) {
        QVector<QPair<int, int>> anchors; // position, paragraph
        CIdArray ids;
        if (m_store->GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, e.textId, ids)) {
            for (int id : std::as_const(ids)) {
                RowCursor cursor;
                MemoRow memo;
                if (m_store->ReadRow(TOPIC_MEMOS, id, cursor, false) && memo.ReadFrom(cursor))
                    anchors.append({memo.pos, memo.paragraph});
            }
        }
        std::sort(anchors.begin(), anchors.end());
        memos = m_textMemos.insert(e.textId, anchors);
    }
    const QVector<QPair<int, int>> &anchors = *memos;
    auto at = std::lower_bound(anchors.begin(), anchors.end(), QPair<int, int>(e.startChar, INT_MIN));
    int level = -1, paragraph = 0;
    for (; at != anchors.end() && at->first <= e.finishChar; ++at) {
        level = level >= 0 && at->second == paragraph ? level + 1 : 0;
        paragraph = at->second;
        m_memoLevels = std::max(m_memoLevels, level);
    }
}

// -- layout --

void CRetrievedSegmentsWnd::LayoutPane()
{
    if (!m_header)
        return;
    m_layingOut = true;
    const QRect c = rect();
    const int x0 = c.left() + 1, y0 = c.top() + 1, b = c.bottom();
    const int R = c.right() + 1;
    const int cw = m_column->width(), mw = m_memoWidth;
    const int sw = m_scrollBar->sizeHint().width();
    const int h = std::max(0, b - y0 - 14);
    m_header->setGeometry(x0, y0, R - c.left() - 2, 14);
    const int textWidth = std::max(0, R - x0 - mw - cw - 2 - sw);
    if (!BoxColumnLeft()) {
        m_header->resizeSection(0, cw + 1);
        m_header->resizeSection(1, std::max(0, R - x0 - cw));
        m_memoColumn->setGeometry(x0, y0 + 14, mw, h);
        m_editor->setGeometry(x0 + mw + 1, y0 + 14, textWidth, h);
        m_scrollBar->setGeometry(x0 + mw + 1 + textWidth, y0 + 14, sw, h);
        m_column->setGeometry(R - 1 - cw, y0 + 14, cw, h);
        m_column->SetSide(false);
    } else {
        m_header->resizeSection(0, cw);
        m_header->resizeSection(1, std::max(0, R - x0 - cw + 1));
        m_column->setGeometry(x0, y0 + 14, cw, h);
        m_memoColumn->setGeometry(x0 + cw + 1, y0 + 14, mw, h);
        m_editor->setGeometry(x0 + mw + cw + 2, y0 + 14, textWidth, h);
        m_scrollBar->setGeometry(x0 + mw + cw + 2 + textWidth, y0 + 14, sw, h);
        m_column->SetSide(true);
    }
    m_scrollBar->setPageStep(std::max(1, h));
    m_layingOut = false;
}

void CRetrievedSegmentsWnd::Relayout()
{
    SuspendRedraw(m_column, true);
    SuspendRedraw(m_editor, true);
    LayoutPane();
    Resync(true);
    SuspendRedraw(m_editor, false);
    SuspendRedraw(m_column, false);
    update();
}

void CRetrievedSegmentsWnd::resizeEvent(QResizeEvent *event)
{
    CPaneWnd::resizeEvent(event);
    if (width() <= 0)
        return;
    SuspendRedraw(m_column, true);
    LayoutPane();
    SuspendRedraw(m_column, false);
    QueueResync();
}

void CRetrievedSegmentsWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const int x = (BoxColumnLeft() ? m_column->width() : 0) + m_memoWidth + 1;
    p.setPen(palette().color(QPalette::Window));
    p.drawLine(x, 15, x, r.bottom());
}

void CRetrievedSegmentsWnd::focusInEvent(QFocusEvent *) { m_editor->setFocus(); }

void CRetrievedSegmentsWnd::changeEvent(QEvent *event)
{
    CPaneWnd::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_column->update();
}

// -- geometry and re-synchronisation --

int CRetrievedSegmentsWnd::DocY(int position) const
{
    return m_editor->PositionY(position) - m_editor->PositionY(0);
}

int CRetrievedSegmentsWnd::TextBottom(const CSegmentBox &box) const
{
    // The top of the first gap paragraph, not of its line: a line of fixed
    // height sits lower in its paragraph the taller it is, so its place would
    // make the text look taller by part of the gap just set and the next
    // placing would change every gap again.
    const QTextDocument *doc = m_editor->document();
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const QTextBlock gap = doc->findBlock(box.m_end - 4);
    if (!gap.isValid())
        return DocY(box.m_end - 4);
    return int(layout->blockBoundingRect(gap).top()) -
           int(layout->blockBoundingRect(doc->begin()).top());
}

void CRetrievedSegmentsWnd::QueueResync()
{
    // Scroll reports that arrive while one is pending are one re-sync.
    if (m_resyncQueued)
        return;
    m_resyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_resyncQueued = false;
        Resync(false);
    });
}

void CRetrievedSegmentsWnd::CollectGap(int end, int gap, QVector<GapChange> &changes) const
{
    // The four empty paragraphs after the text share the gap.
    const QTextDocument *doc = m_editor->document();
    const int each = std::max(1, (gap + 3) / 4);
    for (int pos = end - 4; pos < end; ++pos) {
        const QTextBlock block = doc->findBlock(pos);
        if (!block.isValid() || block.position() != pos)
            continue;
        QTextBlockFormat f = block.blockFormat();
        if (f.lineHeightType() == QTextBlockFormat::FixedHeight && int(f.lineHeight()) == each &&
            f.topMargin() == 0 && f.bottomMargin() == 0)
            continue;
        f.setLineHeight(each, QTextBlockFormat::FixedHeight);
        f.setTopMargin(0);
        f.setBottomMargin(0);
        changes.append({pos, f});
    }
}

void CRetrievedSegmentsWnd::PlaceBoxes()
{
    // A box's gap depends only on its own text's height and its own height,
    // so every gap is set in one change (one layout of the text) and the
    // boxes are then placed on the final layout.
    const auto &boxes = m_column->Boxes();
    QVector<int> gaps(boxes.size());
    for (int i = 0; i < boxes.size(); ++i) {
        const CSegmentBox *box = boxes[i];
        const int textHeight = TextBottom(*box) - DocY(box->m_start);
        const int reach = box->m_rect.height() + (box->m_row > 0 ? 2 : 0);
        gaps[i] = textHeight > reach ? 8 : reach - textHeight + 8;
    }
    QVector<GapChange> changes;
    for (int i = 0; i < boxes.size(); ++i)
        CollectGap(boxes[i]->m_end, gaps[i], changes);
    // A format change on a laid-out text lays the changed range out again in
    // one pass whose cost grows much faster than the range. For many changes
    // the layout is dropped instead (a text without a page size is not laid
    // out) and the text laid out afresh from the top once the page size is
    // back. A few changes, as after adding one segment, keep the cheaper
    // partial layout.
    QTextDocument *doc = m_editor->document();
    const bool layOutAfresh = changes.size() > m_freshLayoutChanges;
    const QSizeF pageSize = doc->pageSize();
    if (layOutAfresh)
        doc->setPageSize(QSizeF());
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (const GapChange &change : std::as_const(changes)) {
        QTextCursor cur(doc->findBlock(change.position));
        cur.setBlockFormat(change.format);
    }
    edit.endEditBlock();
    if (layOutAfresh)
        doc->setPageSize(pageSize);
    // Every box's top is its block's first line, two pixels lower after the
    // list's first segment: the same place in the window as in the list.
    for (int i = 0; i < boxes.size(); ++i) {
        CSegmentBox *box = boxes[i];
        box->Move(DocY(box->m_start) + (box->m_row > 0 ? 2 : 0), TextBottom(*box));
    }
    if (!boxes.isEmpty())
        m_runningEnd = DocY(boxes.last()->m_end);
}

void CRetrievedSegmentsWnd::Resync(bool forcePlace)
{
    m_editor->m_resync = false;
    const int lines = m_editor->LineCount();
    const int scroll = -m_editor->PositionY(0);
    bool placed = false;
    if (forcePlace || lines != m_lineCount || m_layoutDirty) {
        const int value = m_editor->verticalScrollBar()->value();
        PlaceBoxes();
        // The layout the gaps made is the one the boxes were placed on.
        m_layoutDirty = false;
        m_editor->verticalScrollBar()->setValue(value);
        placed = true;
    }
    m_column->SetScroll(-m_editor->PositionY(0), placed || scroll != m_column->Scroll());
    m_lineCount = m_editor->LineCount();
    m_marks.PlaceMemoMarks(*m_editor);
    m_memoColumn->update();
    m_editor->m_resync = true;
    if (m_building)
        return;
    if (placed)
        CheckTextWidth();
    KeepWindowAround();
    SyncScrollBar();
}

void CRetrievedSegmentsWnd::PresetMemoWidth()
{
    // Memos that share a line share a paragraph, so counting them per
    // paragraph needs no layout and gives the width whenever no paragraph
    // holds memos on different lines; UpdateMemos corrects it otherwise.
    QTextDocument *doc = m_editor->document();
    int largest = -1, block = -1, level = -1;
    for (const MemoMark &m : std::as_const(m_marks.memos)) {
        const int b = doc->findBlock(m.memo.pos).blockNumber();
        level = b == block ? level + 1 : 0;
        block = b;
        largest = std::max(largest, level);
    }
    if (largest < 0)
        return;
    // The column only widens while one list is shown: a narrower one would
    // re-wrap the text whenever the window moves.
    const int width = std::max(m_memoWidth, m_memoColumn->WidthForLevels(largest));
    if (width != m_memoWidth) {
        m_memoWidth = width;
        LayoutPane();
    }
}

void CRetrievedSegmentsWnd::UpdateMemos()
{
    m_marks.AssignMemoSlots(*m_editor);
    const int width = std::max(m_memoWidth, m_memoColumn->NeededWidth());
    if (width != m_memoWidth) {
        m_memoWidth = width;
        LayoutPane();
    }
    m_marks.PlaceMemoMarks(*m_editor);
    m_memoColumn->update();
}

// -- rows --

bool CRetrievedSegmentsWnd::ReadCoding(int id, CodingRow &row, bool loadBlobs) const
{
    RowCursor cursor;
    RowRequest request;
    request.SetSender(const_cast<CRetrievedSegmentsWnd *>(this), ControlId(this));
    request.topic = TOPIC_CODINGS;
    request.key = id;
    request.loadBlobs = loadBlobs;
    request.cursor = &cursor;
    const_cast<CRetrievedSegmentsWnd *>(this)->SendNotify(request);
    return request.answered && !cursor.IsEmpty() && row.ReadFrom(cursor);
}

int CRetrievedSegmentsWnd::CodeLevels(int codeId) const
{
    auto known = m_levelCache.constFind(codeId);
    if (known != m_levelCache.constEnd())
        return *known;
    const QString name = m_column->FullName(TOPIC_CODEWORDS, codeId);
    const int levels = name.isEmpty() ? 0 : int(name.count(u'\\')) + 1;
    m_levelCache.insert(codeId, levels);
    return levels;
}

void CRetrievedSegmentsWnd::SetEntry(SegmentEntry &e, const CodingRow &row)
{
    e.id = row.id;
    e.textId = row.textId;
    e.codeId = row.codeId;
    e.startChar = row.startChar;
    e.finishChar = row.finishChar;
    e.startPara = row.startPara;
    e.finishPara = row.finishPara;
    e.weight = row.weight;
    e.read = true;
}

void CRetrievedSegmentsWnd::EntryToRow(const SegmentEntry &e, CodingRow &row)
{
    row.id = e.id;
    row.textId = e.textId;
    row.codeId = e.codeId;
    row.startChar = e.startChar;
    row.finishChar = e.finishChar;
    row.startPara = e.startPara;
    row.finishPara = e.finishPara;
    row.weight = e.weight;
}

bool CRetrievedSegmentsWnd::ReadEntry(int index) const
{
    SegmentEntry &e = m_rows[index];
    if (e.read || e.gone)
        return !e.gone;
    CodingRow row;
    if (!ReadCoding(e.id, row, false)) {
        e.gone = true;
        ++m_goneCount;
        m_heights.Set(index, 0);
        return false;
    }
    SetEntry(e, row);
    e.levels = std::int16_t(std::min(CodeLevels(e.codeId), 1000));
    NoteBoxWidth(e);
    if (!e.measured)
        m_heights.Set(index, EstimateHeight(e));
    return true;
}

void CRetrievedSegmentsWnd::UpdateEstimates() const
{
    const QFontMetrics fm(m_editor->document()->defaultFont());
    m_estimate.charWidth = std::max(1, fm.averageCharWidth());
    m_estimate.lineHeight = std::max(1, fm.lineSpacing());
    m_estimate.width = std::max(50, m_editor->viewport()->width() - 6);
}

int CRetrievedSegmentsWnd::EstimateHeight(const SegmentEntry &e) const
{
    // The text's lines from its length at an average character width, or
    // the box's height with its gap when that is more.
    const int chars = std::max(0, e.finishChar - e.startChar);
    const int paragraphs = std::max(1, e.finishPara - e.startPara + 1);
    const qint64 lines =
        std::min(paragraphs, 100000) + qint64(chars) * m_estimate.charWidth / m_estimate.width;
    const qint64 text = std::min<qint64>(lines * m_estimate.lineHeight, 1000000);
    const int reach = m_column->Metrics().BoxHeight(std::max<int>(e.levels, 0)) + 2;
    return int(std::max<qint64>(text + 8, reach + 8)) + 2;
}

void CRetrievedSegmentsWnd::ResetHeights(bool keepMeasured)
{
    UpdateEstimates();
    // One pass over every row (a million after a new text width) in the
    // buffers the heights already have.
    SegmentEntry *rows = m_rows.data();
    // A row not read yet holds its id only: all of them get one estimate.
    const int unread = EstimateHeight(SegmentEntry{});
    m_heights.Refill(int(m_rows.size()), [&](int i, int old) {
        SegmentEntry &e = rows[i];
        if (!keepMeasured)
            e.measured = false;
        if (e.gone)
            return 0;
        if (e.measured && old >= 0)
            return old;
        return !e.read && e.levels == 1 ? unread : EstimateHeight(e);
    });
}

int CRetrievedSegmentsWnd::FindRow(int codingId) const
{
    if (!m_rowOfValid) {
        m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (int i = int(m_rows.size()); i-- > 0;)
            m_rowOf.insert(m_rows[i].id, i); // the first row of an id wins
        m_rowOfValid = true;
    }
    const auto it = m_rowOf.constFind(codingId);
    if (it == m_rowOf.constEnd() || m_rows[*it].gone)
        return -1;
    return *it;
}

void CRetrievedSegmentsWnd::StartFill()
{
    if (FillRunning())
        m_fillTimer->start();
}

void CRetrievedSegmentsWnd::ReadSome()
{
    // Rows are read in slices short enough that input is never held up.
    QElapsedTimer clock;
    clock.start();
    const int end = int(m_rows.size());
    while (m_readNext < end && clock.elapsed() < 12) {
        const int stop = std::min(end, m_readNext + 256);
        for (; m_readNext < stop; ++m_readNext)
            ReadEntry(m_readNext);
    }
    if (!FillRunning())
        m_fillTimer->stop();
    // A row read here with a wider paragraph range or more memos side by
    // side widens its column now, not at the jump that would show it.
    FitColumnsToList();
    SyncScrollBar();
}

void CRetrievedSegmentsWnd::FinishFill() const
{
    for (; m_readNext < m_rows.size(); ++m_readNext)
        ReadEntry(m_readNext);
    if (m_fillTimer)
        m_fillTimer->stop();
}

// -- the window --

void CRetrievedSegmentsWnd::ClearWindow()
{
    m_marks.memos.clear();
    m_column->Clear(false);
    m_editor->StreamInRtf(nullptr, false);
    m_editor->document()->clearUndoRedoStacks();
    // Every segment's text starts in a paragraph like the one of an empty
    // text, whichever segment stands before or after it.
    const QTextBlock empty = m_editor->document()->begin();
    m_startBlockFormat = empty.blockFormat();
    m_startCharFormat = empty.charFormat();
    m_runningEnd = 0;
    m_first = m_last = 0;
    m_lineCount = -1;
}

int CRetrievedSegmentsWnd::WindowHeight() const
{
    return int(m_heights.Before(m_last) - m_heights.Before(m_first));
}

void CRetrievedSegmentsWnd::AppendQuick(CodingRow &row, int listRow)
{
    InsertQuick(row, listRow, -1, -1);
}

void CRetrievedSegmentsWnd::InsertQuick(CodingRow &row, int listRow, int at, int boxIndex)
{
    // Written through a cursor of its own: moving the control's caret would
    // lay out and scroll the whole text for every segment.
    CRichTextDocument core(m_editor->document());
    const int before = core.GetTextLength();
    const bool atEnd = at < 0 || at >= before;
    const int start = atEnd ? before : at;
    core.SetSel(start, start);
    if (!atEnd) {
        // The last break goes in first: the segment's text then fills a
        // paragraph of its own and leaves the formats of the text after it
        // as they were.
        const QString mark(1, u'\r');
        core.ReplaceSel(&mark);
        core.SetSel(start, start);
    }
    // The paragraph the text starts in took its format from the text beside
    // it; a segment shows the same wherever the window begins.
    QTextCursor paragraph(m_editor->document());
    paragraph.setPosition(start);
    paragraph.setBlockFormat(m_startBlockFormat);
    paragraph.setBlockCharFormat(m_startCharFormat);
    if (!row.text.isEmpty())
        core.StreamIn(&row.text, true);
    const int textEnd = start + core.GetTextLength() - before - (atEnd ? 0 : 1);
    core.SetSel(textEnd, textEnd);
    const QString breaks(atEnd ? BREAKS : BREAKS - 1, u'\r');
    core.ReplaceSel(&breaks);
    const int end = textEnd + BREAKS;
    const int height = m_column->Metrics().BoxHeight(CodeLevels(row.codeId));
    const int w = m_column->width();
    // The box is placed at the re-synchronisation that ends every change.
    auto *box = new CSegmentBox(QRect(0, m_runningEnd, w, height), row, start, end, m_boxColor,
                                m_runningEnd);
    box->m_row = listRow;
    m_runningEnd += height;
    m_column->InsertBox(box, atEnd ? -1 : boxIndex);
    AddSegmentMemos(row, start);
}

void CRetrievedSegmentsWnd::AddSegmentMemos(const CodingRow &row, int start)
{
    if (!m_store || !m_showMemos)
        return;
    // The memos of a text are read once per fill, however many of its
    // segments are listed.
    auto cached = m_memoCache.find(row.textId);
    if (cached == m_memoCache.end()) {
        QVector<MemoRow> memos;
        CIdArray ids;
        if (m_store->GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, row.textId, ids)) {
            for (int id : std::as_const(ids)) {
                RowCursor cursor;
                MemoRow memo;
                if (m_store->ReadRow(TOPIC_MEMOS, id, cursor, false) && memo.ReadFrom(cursor))
                    memos.append(memo);
            }
        }
        cached = m_memoCache.insert(row.textId, memos);
    }
    for (MemoRow memo : std::as_const(*cached)) {
        if (memo.pos < row.startChar || memo.pos > row.finishChar)
            continue;
        memo.pos = memo.pos - row.startChar + start;
        auto at = std::upper_bound(m_marks.memos.begin(), m_marks.memos.end(), memo.pos,
                                   [](int pos, const MemoMark &m) { return pos < m.memo.pos; });
        m_marks.memos.insert(at, MemoMark(memo));
    }
}

bool CRetrievedSegmentsWnd::ReadWindowRow(int index, CodingRow &row)
{
    SegmentEntry &e = m_rows[index];
    if (e.gone)
        return false;
    if (!ReadCoding(e.id, row, true)) {
        e.gone = true;
        ++m_goneCount;
        m_heights.Set(index, 0);
        return false;
    }
    if (!e.read) {
        SetEntry(e, row);
        e.levels = std::int16_t(std::min(CodeLevels(e.codeId), 1000));
        NoteBoxWidth(e);
    }
    return true;
}

void CRetrievedSegmentsWnd::AppendRows(int end)
{
    end = std::min(end, int(m_rows.size()));
    if (end <= m_last)
        return;
    m_editor->m_resync = false;
    m_memoCache.clear();
    {
        // One edit for the whole batch: the text is laid out once at its
        // end instead of after every segment.
        QTextCursor batch(m_editor->document());
        batch.beginEditBlock();
        for (int r = m_last; r < end; ++r) {
            CodingRow row;
            if (!ReadWindowRow(r, row))
                continue;
            AppendQuick(row, r);
        }
        // The memo column takes its width before that layout: a new width
        // afterwards would lay the whole text out once more.
        PresetMemoWidth();
        batch.endEditBlock();
    }
    m_memoCache.clear();
    m_last = end;
}

void CRetrievedSegmentsWnd::PrependRows(int first)
{
    first = std::max(first, 0);
    if (first >= m_first)
        return;
    m_editor->m_resync = false;
    m_memoCache.clear();
    // The memos of the rows shown so far move down with their text.
    const QVector<MemoMark> shown = std::exchange(m_marks.memos, {});
    CRichTextDocument core(m_editor->document());
    const int lengthBefore = core.GetTextLength();
    {
        QTextCursor batch(m_editor->document());
        batch.beginEditBlock();
        int at = 0, index = 0;
        for (int r = first; r < m_first; ++r) {
            CodingRow row;
            if (!ReadWindowRow(r, row))
                continue;
            InsertQuick(row, r, at, index++);
            at = m_column->Boxes()[index - 1]->m_end;
        }
        const int added = core.GetTextLength() - lengthBefore;
        for (MemoMark mark : shown) {
            mark.memo.pos += added;
            m_marks.memos.append(mark);
        }
        PresetMemoWidth();
        batch.endEditBlock();
    }
    m_memoCache.clear();
    m_first = first;
}

void CRetrievedSegmentsWnd::MeasureWindow()
{
    // Each block reaches from its first line to the next block's.
    const auto &boxes = m_column->Boxes();
    for (int i = 0; i < boxes.size(); ++i) {
        const CSegmentBox *box = boxes[i];
        const int next = i + 1 < boxes.size() ? DocY(boxes[i + 1]->m_start) : DocY(box->m_end);
        m_heights.Set(box->m_row, std::max(1, next - DocY(box->m_start)));
        m_rows[box->m_row].measured = true;
    }
}

void CRetrievedSegmentsWnd::CheckTextWidth()
{
    // A new text width makes every height measured so far a guess again.
    const int textWidth = m_editor->viewport()->width();
    if (textWidth == m_textWidth)
        return;
    m_textWidth = textWidth;
    if (m_rows.isEmpty())
        return;
    ResetHeights(false);
    if (m_last > m_first)
        MeasureWindow();
}

void CRetrievedSegmentsWnd::BuildWindow(int anchor, int offset)
{
    // The rows from a view's height above the view's top to two below it;
    // the view's top is `offset` pixels into the anchor row.
    const int n = int(m_rows.size());
    const int view = std::max(200, m_editor->viewport()->height());
    anchor = std::clamp(anchor, 0, std::max(0, n - 1));
    m_building = true;
    SuspendRedraw(m_column, true);
    SuspendRedraw(m_editor, true);
    m_fillTimer->stop();
    for (int pass = 0; pass < 3; ++pass) {
        // Near the end the view's top stops where the list's end fills it.
        qint64 top = m_heights.Before(anchor) + offset;
        top = std::clamp<qint64>(top, 0, std::max<qint64>(0, m_heights.Total() - view));
        anchor = m_heights.RowAt(top);
        offset = int(top - m_heights.Before(anchor));
        int first = 0, last = n;
        if (n > m_wholeListLimit) {
            first = top - view <= 0 ? 0 : std::min(anchor, m_heights.RowAt(top - view));
            last = std::max(std::min(n, m_heights.RowAt(top + 2 * view) + 1),
                            std::min(n, anchor + 1));
        }
        if (pass == 0) {
            ClearWindow();
            m_first = m_last = first;
            AppendRows(last);
        } else {
            // Rows above shorter than guessed: more of them go in before the
            // window; what is laid out already stays.
            PrependRows(first);
        }
        Resync(true);
        MeasureWindow();
        // Rows shorter than guessed: more below until the view and its
        // margin are covered, measured in turn.
        while (m_last < n && m_heights.Before(m_last) - top < 3 * view) {
            const qint64 bottom = m_heights.Before(m_last) + view;
            AppendRows(std::max(m_last + 1, std::min(n, m_heights.RowAt(bottom) + 1)));
            Resync(true);
            MeasureWindow();
        }
        UpdateMemos();
        FitBoxColumn();
        Resync(true);
        MeasureWindow();
        // Rows above shorter than guessed: once more, on their measured
        // heights.
        top = m_heights.Before(anchor) + offset;
        if (m_first == 0 || top - m_heights.Before(m_first) >= view)
            break;
    }
    CheckTextWidth();
    ScrollEditorTo(int(m_heights.Before(anchor) - m_heights.Before(m_first)) + offset);
    m_column->SetScroll(-m_editor->PositionY(0), true);
    m_marks.PlaceMemoMarks(*m_editor);
    m_building = false;
    SuspendRedraw(m_editor, false);
    SuspendRedraw(m_column, false);
    SyncScrollBar();
    StartFill();
    update();
}

void CRetrievedSegmentsWnd::ScrollEditorTo(int localY)
{
    QScrollBar *bar = m_editor->verticalScrollBar();
    const int docTop = m_editor->PositionY(0) + bar->value();
    bar->setValue(localY + docTop);
}

int CRetrievedSegmentsWnd::ViewTop() const
{
    return int(std::min<qint64>(m_heights.Before(m_first) - m_editor->PositionY(0), INT_MAX));
}

void CRetrievedSegmentsWnd::SyncScrollBar()
{
    const int view = std::max(1, m_editor->viewport()->height());
    const qint64 total = m_rows.isEmpty() ? 0 : m_heights.Total();
    m_syncingBar = true;
    m_scrollBar->setRange(0, int(std::clamp<qint64>(total - view, 0, INT_MAX)));
    m_scrollBar->setPageStep(view);
    m_scrollBar->setValue(m_rows.isEmpty() ? 0 : ViewTop());
    m_syncingBar = false;
}

void CRetrievedSegmentsWnd::KeepWindowAround()
{
    // The window moves when the view comes within half a view of its edge
    // (not while a button is held: a selection being drawn stays).
    if (m_building || m_rows.size() <= m_wholeListLimit || m_last <= m_first ||
        QApplication::mouseButtons() != Qt::NoButton)
        return;
    const int view = std::max(200, m_editor->viewport()->height());
    const int local = -m_editor->PositionY(0);
    const bool nearTop = m_first > 0 && local < view / 2;
    const bool nearBottom = m_last < m_rows.size() && WindowHeight() - local - view < view / 2;
    if (!nearTop && !nearBottom)
        return;
    const qint64 top = m_heights.Before(m_first) + local;
    const int anchor = m_heights.RowAt(top);
    BuildWindow(anchor, int(top - m_heights.Before(anchor)));
}

void CRetrievedSegmentsWnd::ScrollListTo(int y)
{
    if (m_rows.isEmpty())
        return;
    const int view = std::max(200, m_editor->viewport()->height());
    const qint64 target = std::clamp<qint64>(y, 0, std::max<qint64>(0, m_heights.Total() - 1));
    const qint64 local = target - m_heights.Before(m_first);
    const bool inside = m_last > m_first && (m_first == 0 || local >= view / 2) &&
                        (m_last == m_rows.size() || local + view + view / 2 <= WindowHeight());
    if (inside) {
        ScrollEditorTo(int(local));
        Resync(false);
        return;
    }
    const int anchor = m_heights.RowAt(target);
    BuildWindow(anchor, int(target - m_heights.Before(anchor)));
}

// -- list operations --

bool CRetrievedSegmentsWnd::ShowsObject(int topic, int id)
{
    return topic == TOPIC_CODINGS && (id == -1 || FindRow(id) >= 0);
}

void CRetrievedSegmentsWnd::OnObjectsAdded(int topic, const QList<int> &ids, int, int)
{
    if (topic != TOPIC_CODINGS)
        return;
    // The rows are known by id at once; what the boxes show is read for the
    // window now and for the rest in the background.
    const int anchorRow = m_rows.isEmpty() ? 0 : m_heights.RowAt(ViewTop());
    const int anchorOffset = m_rows.isEmpty() ? 0 : int(ViewTop() - m_heights.Before(anchorRow));
    const bool wasEmpty = m_rows.isEmpty();
    m_rows.AppendIds(ids);
    m_rowOfValid = false;
    if (wasEmpty) {
        // The column takes its width before the text is laid out at all.
        PresetBoxWidth();
        FitBoxColumn();
        // No row is read yet: all of them get one estimate.
        UpdateEstimates();
        m_heights.Fill(int(m_rows.size()), EstimateHeight(SegmentEntry{}));
    } else {
        ResetHeights(true);
    }
    if (wasEmpty) {
        BuildWindow(0, 0);
        m_editor->SetSel(0, 0);
    } else {
        BuildWindow(anchorRow, anchorOffset);
    }
}

bool CRetrievedSegmentsWnd::OnObjectInserted(int topic, int id, int position, int, int, bool select)
{
    if (topic != TOPIC_CODINGS || FindRow(id) >= 0)
        return false;
    CodingRow row;
    if (!ReadCoding(id, row, false))
        return false;
    // After the named segment (first for 0); -1 or an unknown one appends.
    int at = int(m_rows.size());
    if (position == 0)
        at = 0;
    else if (position != -1 && FindRow(position) >= 0)
        at = FindRow(position) + 1;
    const int top = ViewTop();
    int anchor = m_rows.isEmpty() ? 0 : m_heights.RowAt(top);
    const int offset = m_rows.isEmpty() ? 0 : int(top - m_heights.Before(anchor));
    SegmentEntry entry;
    SetEntry(entry, row);
    entry.levels = std::int16_t(std::min(CodeLevels(entry.codeId), 1000));
    NoteBoxWidth(entry);
    m_rows.insert(at, entry);
    m_rowOfValid = false;
    if (m_readNext > at)
        ++m_readNext;
    if (anchor >= at && m_rows.size() > 1)
        ++anchor;
    ResetHeights(true);
    if (select) {
        const int local = int(m_heights.Before(at) - m_heights.Before(anchor)) - offset;
        const int view = m_editor->viewport()->height();
        if (local < 0 || local + m_heights.Height(at) > view)
            BuildWindow(at, 0);
        else
            BuildWindow(anchor, offset);
        for (const CSegmentBox *box : m_column->Boxes())
            if (box->m_row == at) {
                m_editor->SetSel(box->m_start, box->m_end - 2);
                break;
            }
        Resync(false);
        update();
    } else {
        BuildWindow(anchor, offset);
    }
    return true;
}

void CRetrievedSegmentsWnd::ClearList()
{
    m_fillTimer->stop();
    m_rows.clear();
    m_rowOf.clear();
    m_rowOfValid = false;
    m_heights.Clear();
    m_readNext = 0;
    m_goneCount = 0;
    m_levelCache.clear();
    m_namesWidth = 0;
    m_codeWidths.clear();
    m_textWidths.clear();
    m_paragraphWidths.clear();
    m_textMemos.clear();
    m_memoLevels = -1;
    ClearWindow();
    m_column->update();
    m_iterator = -1;
    m_memoWidth = MIN_MEMO_WIDTH;
    SyncScrollBar();
    Relayout();
}

void CRetrievedSegmentsWnd::Reload() { ClearList(); }

void CRetrievedSegmentsWnd::OnObjectRemoved(int topic, int id)
{
    if (topic == TOPIC_CODINGS) {
        if (id == 0)
            ClearList();
        else
            RemoveCodings({id});
        return;
    }
    if (topic == TOPIC_MEMOS) {
        const int i = m_marks.FindMemo(id);
        if (i >= 0) {
            m_marks.memos.removeAt(i);
            UpdateMemos();
            LayoutPane();
        }
    }
}

void CRetrievedSegmentsWnd::OnObjectsRemoved(int topic, const QList<int> &ids)
{
    if (topic != TOPIC_CODINGS || ids.contains(0)) {
        CPaneWnd::OnObjectsRemoved(topic, ids);
        return;
    }
    RemoveCodings(ids);
}

void CRetrievedSegmentsWnd::RemoveCodings(const QList<int> &ids)
{
    if (m_rows.isEmpty() || ids.isEmpty())
        return;
    const QSet<int> removed(ids.begin(), ids.end());
    const int top = ViewTop();
    const int anchor = m_heights.RowAt(top);
    int offset = int(top - m_heights.Before(anchor));
    // One pass: the rows that stay move up over the removed ones, their
    // heights with them; every index kept elsewhere moves up by the number
    // of rows removed before it.
    const int count = int(m_rows.size());
    SegmentEntry *rows = m_rows.data();
    QVector<int> heights;
    heights.reserve(count);
    int kept = 0;
    int newAnchor = -1, newFirst = -1, newLast = -1, newRead = -1, newIterator = -1;
    bool inWindow = false;
    for (int i = 0; i < count; ++i) {
        if (i == anchor)
            newAnchor = kept;
        if (i == m_first)
            newFirst = kept;
        if (i == m_last)
            newLast = kept;
        if (i == m_readNext)
            newRead = kept;
        if (i == m_iterator)
            newIterator = kept;
        if (removed.contains(rows[i].id)) {
            if (i == anchor)
                offset = 0;
            if (i >= m_first && i < m_last)
                inWindow = true;
            if (rows[i].gone)
                --m_goneCount;
            continue;
        }
        if (kept != i)
            rows[kept] = rows[i];
        heights.append(i < m_heights.Count() ? m_heights.Height(i) : -1);
        ++kept;
    }
    if (kept == count)
        return;
    auto atEnd = [kept](int index) { return index < 0 ? kept : index; };
    m_rows.resize(kept);
    m_rowOfValid = false;
    m_readNext = std::min(atEnd(newRead), kept);
    if (m_iterator >= 0)
        m_iterator = atEnd(newIterator);
    m_goneCount = std::max(0, m_goneCount);
    if (m_rows.isEmpty()) {
        ClearList();
        return;
    }
    m_heights.Assign(heights);
    ResetHeights(true);
    m_first = atEnd(newFirst);
    m_last = std::max(m_first, atEnd(newLast));
    if (inWindow)
        BuildWindow(std::min(atEnd(newAnchor), kept - 1), offset);
    else
        SyncScrollBar();
}

void CRetrievedSegmentsWnd::RefitNames(int topic, const QList<int> &ids)
{
    // A renamed code or text of the list may need a wider column.
    QHash<int, int> &widths = topic == TOPIC_CODEWORDS ? m_codeWidths : m_textWidths;
    if (m_rows.isEmpty())
        return;
    bool listed = false;
    for (int id : ids) {
        if (!widths.contains(id))
            continue;
        listed = true;
        const int w = topic == TOPIC_CODEWORDS ? m_column->CodeRowsWidth(id)
                                               : m_column->TextRowsWidth(id);
        widths.insert(id, w);
        m_namesWidth = std::max(m_namesWidth, w);
    }
    if (!listed)
        return;
    const int before = m_column->width();
    FitBoxColumn();
    if (m_column->width() != before)
        Relayout();
    m_column->update();
}

void CRetrievedSegmentsWnd::OnObjectChanged(int topic, int id) { OnObjectsChanged(topic, {id}); }

void CRetrievedSegmentsWnd::OnObjectsChanged(int topic, const QList<int> &ids)
{
    if (topic == TOPIC_CODEWORDS || topic == TOPIC_TEXTS)
        RefitNames(topic, ids);
    else if (topic == TOPIC_CODINGS)
        ChangeCodings(ids);
}

void CRetrievedSegmentsWnd::ChangeCodings(const QList<int> &ids)
{
    if (m_rows.isEmpty() || ids.isEmpty())
        return;
    // The listed rows of the ids, found in one pass (a single id is looked up
    // the same way a search for it would go).
    QList<int> indexes;
    if (ids.size() == 1) {
        const int index = FindRow(ids.first());
        if (index >= 0)
            indexes.append(index);
    } else {
        const QSet<int> wanted(ids.begin(), ids.end());
        for (int i = 0; i < m_rows.size(); ++i)
            if (!m_rows[i].gone && wanted.contains(m_rows[i].id))
                indexes.append(i);
    }
    bool inWindow = false;
    bool changed = false;
    for (int index : std::as_const(indexes)) {
        CodingRow row;
        if (!ReadCoding(m_rows[index].id, row, false))
            continue;
        SegmentEntry &e = m_rows[index];
        SetEntry(e, row);
        m_levelCache.remove(e.codeId);
        e.levels = std::int16_t(std::min(CodeLevels(e.codeId), 1000));
        NoteBoxWidth(e);
        e.measured = false;
        m_heights.Set(index, EstimateHeight(e));
        changed = true;
        inWindow = inWindow || (index >= m_first && index < m_last);
    }
    if (!changed)
        return;
    if (inWindow) {
        // The window is laid out again where the view stands.
        const int top = ViewTop();
        const int anchor = m_heights.RowAt(top);
        BuildWindow(anchor, int(top - m_heights.Before(anchor)));
    } else {
        SyncScrollBar();
    }
}

void CRetrievedSegmentsWnd::SelectObject(int topic, int id)
{
    if (topic != TOPIC_CODINGS)
        return;
    const int index = FindRow(id);
    if (index < 0)
        return;
    if (index < m_first || index >= m_last)
        BuildWindow(index, 0);
    int start = 0, end = 0;
    if (!m_column->GetRange(id, start, end))
        return;
    m_editor->SetSel(start, end);
    m_editor->ensureCursorVisible();
    Resync(false);
}

// -- caption commands --

void CRetrievedSegmentsWnd::GetPaneCommands(int *commandIds, int capacity)
{
    const int commands[] = {20160, 20108, 20109, 658, 604, 603, 0};
    for (int i = 0; i < capacity && i < 7; ++i)
        commandIds[i] = commands[i];
}

void CRetrievedSegmentsWnd::OnPaneCommand(int commandId) { emit CommandRequested(commandId); }

// -- for the frame --

int CRetrievedSegmentsWnd::GetSegmentCount() const
{
    FinishFill();
    return int(m_rows.size()) - m_goneCount;
}

bool CRetrievedSegmentsWnd::HasSegments() const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (ReadEntry(i))
            return true;
    return false;
}

void CRetrievedSegmentsWnd::GetSegmentIds(QList<std::uint32_t> &ids) const
{
    FinishFill();
    ids.clear();
    ids.reserve(m_rows.size());
    for (const SegmentEntry &e : std::as_const(m_rows))
        if (!e.gone)
            ids.append(std::uint32_t(e.id));
}

void CRetrievedSegmentsWnd::GetSegmentRefs(QVector<SegmentRef> &refs) const
{
    FinishFill();
    refs.clear();
    refs.reserve(m_rows.size());
    CodingRow row;
    for (const SegmentEntry &e : std::as_const(m_rows)) {
        if (e.gone)
            continue;
        EntryToRow(e, row);
        SegmentRef ref;
        ref.SetFromCoding(row);
        refs.append(ref);
    }
}

bool CRetrievedSegmentsWnd::GetNextSegment(CodingRow &row, bool restart)
{
    // The segments as listed, each with its stored rich text; the pane's
    // view and selection stay as they are.
    FinishFill();
    m_iterator = restart ? 0 : m_iterator + 1;
    while (m_iterator >= 0 && m_iterator < m_rows.size() && m_rows[m_iterator].gone)
        ++m_iterator;
    if (m_iterator < 0 || m_iterator >= m_rows.size())
        return false;
    const SegmentEntry &e = m_rows[m_iterator];
    CodingRow stored;
    if (!ReadCoding(e.id, stored, true))
        stored.text.clear();
    QTextDocument plain;
    CRichTextDocument core(&plain);
    if (!stored.text.isEmpty())
        core.StreamIn(&stored.text, false);
    row.text = stored.text;
    row.preview = core.GetText().left(63);
    EntryToRow(e, row);
    row.actionId = stored.actionId;
    row.type = stored.type;
    row.groupId = stored.groupId;
    return true;
}

void CRetrievedSegmentsWnd::RenderInto(CRichTextDocument &target, bool withMemos,
                                       CTalDoc *document)
{
    FinishFill();
    // Nothing is laid out while the segments go in (a text without a page
    // size is not): one layout, if any, at the end.
    QTextDocument *doc = target.Document();
    const QSizeF pageSize = doc->pageSize();
    doc->setPageSize(QSizeF());
    bool firstDone = false;
    RenderRows(target, 0, int(m_rows.size()), firstDone, withMemos, document, true);
    doc->setPageSize(pageSize);
}

int CRetrievedSegmentsWnd::RenderRows(CRichTextDocument &target, int from, int count,
                                      bool &firstDone, bool withMemos, CTalDoc *document,
                                      bool keepHeaders)
{
    QTextBlockFormat kept;
    kept.setProperty(CPrintEngine::KEEP_WITH_NEXT, true);
    const QString a = UiString(IDS_TEXT), b = UiString(IDS_WEIGHT), c = UiString(IDS_POSITION),
                  d = UiString(IDS_CODE);
    RichCharFormat header;
    header.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_FACE | CFM_SIZE;
    header.effects = CFE_BOLD;
    header.height = 180;
    header.textColor = 0x404040;
    header.faceName = QStringLiteral("Arial");
    const QString breaks(BREAKS, u'\r');
    int index = from;
    for (int done = 0; index < m_rows.size() && done < count; ++index) {
        const SegmentEntry &e = m_rows.at(index);
        if (e.gone)
            continue;
        ++done;
        // Each segment's text is read as it is written, never all at once.
        CodingRow row;
        if (!ReadCoding(e.id, row, true))
            continue;
        QString text;
        const bool separated = firstDone;
        if (firstDone)
            text += u'\r';
        firstDone = true;
        // Every segment has the same four lines, whatever the retrieval
        // mode: a result range of a code query has the weight 0 and no code.
        text += a + QStringLiteral(":\t\t%1\r").arg(m_column->FullName(TOPIC_TEXTS, e.textId));
        text += b + QStringLiteral(":\t%1\r").arg(e.weight);
        text += c + QStringLiteral(":\t%1 - %2\r").arg(e.startPara).arg(e.finishPara);
        text += d + QStringLiteral(":\t%1\r").arg(m_column->FullName(TOPIC_CODEWORDS, e.codeId));
        const int at = target.GetTextLength();
        target.SetSel(at, at);
        target.ReplaceSel(&text);
        target.SetSel(at, target.GetTextLength());
        target.SetSelCharFormat(header);
        const int end = target.GetTextLength();
        if (keepHeaders) {
            QTextCursor lines(target.Document());
            lines.setPosition(at + (separated ? 1 : 0));
            lines.setPosition(end - 1, QTextCursor::KeepAnchor);
            lines.mergeBlockFormat(kept);
        }
        target.SetSel(end, end);
        if (!row.text.isEmpty())
            target.StreamIn(&row.text, true);
        const int after = target.GetTextLength();
        target.SetSel(after, after);
        target.ReplaceSel(&breaks);
        if (withMemos && document)
            document->WriteTextMemos(&target, e.textId, e.startChar, e.finishChar);
    }
    return index;
}

void CRetrievedSegmentsWnd::RenderTo(CRichEdit50Ctrl *target, bool withMemos, CTalDoc *document)
{
    RenderInto(target->Core(), withMemos, document);
    update();
}

bool CRetrievedSegmentsWnd::ExportToFile(const QString &path, QString *error)
{
    FinishFill();
    // The segments are rendered a few hundred at a time into bare texts that
    // are never shown or laid out, and written as one text: memory stays
    // that of one piece however many segments there are. The header (fonts,
    // colours) is known only at the end, so the body waits in a file beside
    // the target until then.
    auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code ? code : EIO));
        return false;
    };
    // The body goes when this function returns, written into the target or not.
    struct Body {
        QString path;
        int fd = -1;
        ~Body()
        {
            if (fd >= 0)
                ::close(fd);
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } scratch;
    scratch.fd = CreateTemporaryBeside(path, scratch.path);
    const int body = scratch.fd;
    if (body < 0)
        return fail(errno);
    auto writeBody = [body](const QByteArray &bytes) {
        const char *at = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(body, at, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            at += n;
            left -= n;
        }
        return true;
    };
    CRtfPieceWriter writer(true);
    QTextBlockFormat carriedBlock;
    QTextCharFormat carriedChar;
    bool firstDone = false;
    for (int row = 0;;) {
        QTextDocument piece;
        CRichTextDocument core(&piece);
        if (row > 0) {
            // The empty paragraph the previous piece ended in goes on here.
            QTextCursor start(&piece);
            start.setBlockFormat(carriedBlock);
            start.setBlockCharFormat(carriedChar);
        }
        row = RenderRows(core, row, m_exportPiece, firstDone, false, nullptr);
        // A seam only after a paragraph of no list: an item stays in the
        // piece that holds its list.
        while (row < m_rows.size() && piece.lastBlock().textList())
            row = RenderRows(core, row, 1, firstDone, false, nullptr);
        const bool last = row >= m_rows.size();
        if (!last) {
            const QTextBlock end = piece.lastBlock();
            carriedBlock = end.blockFormat();
            carriedChar = end.charFormat();
        }
        if (!writeBody(writer.Add(&piece, last)))
            return fail(errno);
        if (last)
            break;
    }
    CReplacingFile file(path);
    bool written = file.Open() && file.Write(writer.Header());
    QByteArray part(1 << 20, Qt::Uninitialized);
    for (off_t at = 0; written;) {
        const ssize_t n = ::pread(body, part.data(), size_t(part.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        written = file.Write(part.constData(), n);
        at += n;
    }
    if (written && file.Commit())
        return true;
    if (error)
        *error = file.ErrorString();
    return false;
}

bool CRetrievedSegmentsWnd::Print(bool withMemos, CTalDoc *document)
{
    CPrintEngine engine(UiString(IDS_PRINT_TITLE), CPrintEngine::TodayText());
    RenderTo(engine.TextControl(), withMemos, document);
    return engine.PrintRichText(nullptr, this);
}
