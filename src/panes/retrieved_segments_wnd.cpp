#include "panes/retrieved_segments_wnd.h"

#include "data/drag_object.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/print_engine.h"
#include "platform/color_utils.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "ui/control_id.h"
#include "ui/object_drag.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/ui_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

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

bool CSegmentColumnWnd::FitWidth(bool lastOnly)
{
    if (m_boxes.isEmpty())
        return false;
    const QFontMetrics fm(GuiFont());
    const int w = m_metrics.imageWidth, in = m_metrics.inset;
    int widest = MinimumWidth();
    for (int i = lastOnly ? int(m_boxes.size()) - 1 : 0; i < m_boxes.size(); ++i) {
        const CodingRow &c = m_boxes[i]->m_coding;
        QString group, text;
        SplitTextName(FullName(TOPIC_TEXTS, c.textId), group, text);
        const QString rows[3] = {group, text,
                                 QStringLiteral("%1-%2").arg(c.startPara).arg(c.finishPara)};
        for (int r = 0; r < 3; ++r)
            widest = std::max(widest, fm.horizontalAdvance(rows[r]) + r * w + 2 * in + w + 1);
        const QStringList levels = FullName(TOPIC_CODEWORDS, c.codeId).split(u'\\');
        for (int j = 0; j < levels.size(); ++j)
            widest = std::max(widest, fm.horizontalAdvance(levels[j]) + j * (w / 2 + 2) +
                                          2 * in + w + 1);
    }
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

    m_header = new CBrowserHeader(this);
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

    connect(m_editor, &CBrowserEditCtrl::Scrolled, this, [this] { QueueResync(); });
    connect(m_editor, &CBrowserEditCtrl::LayoutChanged, this, [this] { QueueResync(); });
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
    TrackDivider(box);
}

void CRetrievedSegmentsWnd::OnHeaderMoved()
{
    m_header->GetOrder(m_headerOrder);
    m_column->SetSide(BoxColumnLeft());
    Relayout();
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
    const int h = std::max(0, b - y0 - 14);
    m_header->setGeometry(x0, y0, R - c.left() - 2, 14);
    const int textWidth = std::max(0, R - x0 - mw - cw - 2);
    if (!BoxColumnLeft()) {
        m_header->resizeSection(0, cw + 1);
        m_header->resizeSection(1, std::max(0, R - x0 - cw));
        m_memoColumn->setGeometry(x0, y0 + 14, mw, h);
        m_editor->setGeometry(x0 + mw + 1, y0 + 14, textWidth, h);
        m_column->setGeometry(R - 1 - cw, y0 + 14, cw, h);
        m_column->SetSide(false);
    } else {
        m_header->resizeSection(0, cw);
        m_header->resizeSection(1, std::max(0, R - x0 - cw + 1));
        m_column->setGeometry(x0, y0 + 14, cw, h);
        m_memoColumn->setGeometry(x0 + cw + 1, y0 + 14, mw, h);
        m_editor->setGeometry(x0 + mw + cw + 2, y0 + 14, textWidth, h);
        m_column->SetSide(true);
    }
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
        const int textHeight = DocY(box->m_end - 4) - DocY(box->m_start);
        const int reach = box->m_rect.height() + (i > 0 ? 2 : 0);
        gaps[i] = textHeight > reach ? 8 : reach - textHeight + 8;
    }
    QVector<GapChange> changes;
    for (int i = 0; i < boxes.size(); ++i)
        CollectGap(boxes[i]->m_end, gaps[i], changes);
    // A format change on a laid-out text lays the changed range out again in
    // one pass whose cost grows much faster than the range (a fill of 80,000
    // segments took many minutes). For many changes the layout is dropped
    // instead (a text without a page size is not laid out) and the text laid
    // out afresh from the top once the page size is back. A few changes, as
    // after adding one segment, keep the cheaper partial layout.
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
    for (int i = 0; i < boxes.size(); ++i) {
        CSegmentBox *box = boxes[i];
        box->Move(DocY(box->m_start) + (i > 0 ? 2 : 0), DocY(box->m_end - 4));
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
    if (forcePlace || lines != m_lineCount) {
        const int value = m_editor->verticalScrollBar()->value();
        PlaceBoxes();
        m_editor->verticalScrollBar()->setValue(value);
        placed = true;
    }
    m_column->SetScroll(-m_editor->PositionY(0), placed || scroll != m_column->Scroll());
    m_lineCount = m_editor->LineCount();
    m_marks.PlaceMemoMarks(*m_editor);
    m_memoColumn->update();
    m_editor->m_resync = true;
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
    const int width = std::max(int(MIN_MEMO_WIDTH), m_memoColumn->WidthForLevels(largest));
    if (width != m_memoWidth) {
        m_memoWidth = width;
        LayoutPane();
    }
}

void CRetrievedSegmentsWnd::UpdateMemos()
{
    m_marks.AssignMemoSlots(*m_editor);
    const int width = std::max(int(MIN_MEMO_WIDTH), m_memoColumn->NeededWidth());
    if (width != m_memoWidth) {
        m_memoWidth = width;
        LayoutPane();
    }
    m_marks.PlaceMemoMarks(*m_editor);
    m_memoColumn->update();
}

// -- list operations --

bool CRetrievedSegmentsWnd::ReadCoding(int id, CodingRow &row)
{
    RowCursor cursor;
    RowRequest request;
    request.SetSender(this, ControlId(this));
    request.topic = TOPIC_CODINGS;
    request.key = id;
    request.loadBlobs = true;
    request.cursor = &cursor;
    SendNotify(request);
    return request.answered && !cursor.IsEmpty() && row.ReadFrom(cursor);
}

int CRetrievedSegmentsWnd::CodeLevels(int codeId)
{
    const QString name = m_column->FullName(TOPIC_CODEWORDS, codeId);
    return name.isEmpty() ? 0 : int(name.count(u'\\')) + 1;
}

bool CRetrievedSegmentsWnd::ShowsObject(int topic, int id)
{
    return topic == TOPIC_CODINGS && (id == -1 || m_column->FindBox(id) >= 0);
}

void CRetrievedSegmentsWnd::AppendQuick(CodingRow &row)
{
    // Written through a cursor of its own: moving the control's caret would
    // lay out and scroll the whole text for every segment.
    CRichTextDocument core(m_editor->document());
    const int start = core.GetTextLength();
    core.SetSel(start, start);
    if (!row.text.isEmpty())
        core.StreamIn(&row.text, true);
    const int textEnd = core.GetTextLength();
    core.SetSel(textEnd, textEnd);
    const QString breaks(BREAKS, u'\r');
    core.ReplaceSel(&breaks);
    const int end = core.GetTextLength();
    const int height = m_column->Metrics().BoxHeight(CodeLevels(row.codeId));
    const int w = m_column->width();
    // The box is placed at the re-synchronisation that ends every change.
    auto *box = new CSegmentBox(QRect(0, m_runningEnd, w, height), row, start, end, m_boxColor,
                                m_runningEnd);
    m_runningEnd += height;
    m_column->InsertBox(box, -1);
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

void CRetrievedSegmentsWnd::OnObjectsAdded(int topic, const QList<int> &ids, int, int)
{
    if (topic != TOPIC_CODINGS)
        return;
    SuspendRedraw(m_column, true);
    SuspendRedraw(m_editor, true);
    m_editor->m_resync = false;
    m_memoCache.clear();
    {
        // One edit for the whole batch: the text is laid out once at its
        // end instead of after every segment.
        QTextCursor batch(m_editor->document());
        batch.beginEditBlock();
        for (int id : ids) {
            CodingRow row;
            if (ReadCoding(id, row))
                AppendQuick(row);
        }
        // The memo column takes its width before that layout: a new width
        // afterwards would lay the whole text out once more.
        PresetMemoWidth();
        batch.endEditBlock();
    }
    m_memoCache.clear();
    m_editor->SetSel(0, 0);
    Resync(true);
    UpdateMemos();
    LayoutPane();
    SuspendRedraw(m_editor, false);
    SuspendRedraw(m_column, false);
    update();
}

bool CRetrievedSegmentsWnd::AppendSingle(CodingRow &row, bool select)
{
    int selStart = 0, selEnd = 0;
    m_editor->GetSel(selStart, selEnd);
    const int start = m_editor->GetTextLengthUnicode();
    AppendQuick(row);
    const int end = m_column->Boxes().last()->m_end;
    Resync(true);
    if (select)
        m_editor->SetSel(start, end - 2);
    else
        m_editor->SetSel(selStart, selEnd);
    UpdateMemos();
    return true;
}

bool CRetrievedSegmentsWnd::OnObjectInserted(int topic, int id, int position, int, int, bool select)
{
    if (topic != TOPIC_CODINGS || m_column->FindBox(id) >= 0)
        return false;
    CodingRow row;
    if (!ReadCoding(id, row))
        return false;
    SuspendRedraw(m_column, true);
    SuspendRedraw(m_editor, true);
    bool added = false;
    if (position == -1) {
        added = AppendSingle(row, select);
    } else {
        // After the named segment (first for 0); an unknown one appends.
        const int after = position == 0 ? -1 : m_column->FindBox(position);
        if (position != 0 && after < 0) {
            added = AppendSingle(row, select);
        } else {
            const int at = after < 0 ? 0 : m_column->Boxes()[after]->m_end;
            const int before = m_editor->GetTextLengthUnicode();
            QTextCursor cur(m_editor->document());
            cur.setPosition(at);
            m_editor->setTextCursor(cur);
            if (!row.text.isEmpty())
                m_editor->StreamInRtf(&row.text, true);
            const QString breaks(BREAKS, u'\r');
            m_editor->ReplaceSelUnicode(&breaks);
            const int length = m_editor->GetTextLengthUnicode() - before;
            auto *box = new CSegmentBox(QRect(0, 0, m_column->width(),
                                              m_column->Metrics().BoxHeight(CodeLevels(row.codeId))),
                                        row, at, at + length, m_boxColor, 0);
            m_column->InsertBox(box, after + 1);
            Resync(true);
            if (select)
                m_editor->SetSel(at, at + length - 2);
            UpdateMemos();
            added = true;
        }
    }
    m_memoCache.clear(); // kept only while one change lasts
    SuspendRedraw(m_editor, false);
    SuspendRedraw(m_column, false);
    if (select)
        update();
    return added;
}

void CRetrievedSegmentsWnd::ClearList()
{
    m_marks.memos.clear();
    m_column->Clear(true);
    m_editor->StreamInRtf(nullptr, false);
    m_editor->document()->clearUndoRedoStacks();
    m_runningEnd = 0;
    m_iterator = -1;
    m_memoWidth = MIN_MEMO_WIDTH;
    Relayout();
}

void CRetrievedSegmentsWnd::Reload() { ClearList(); }

void CRetrievedSegmentsWnd::OnObjectRemoved(int topic, int id)
{
    if (topic == TOPIC_CODINGS) {
        if (id == 0) {
            ClearList();
            return;
        }
        const int index = m_column->FindBox(id);
        if (index < 0)
            return;
        SuspendRedraw(m_column, true);
        SuspendRedraw(m_editor, true);
        const CSegmentBox *box = m_column->Boxes()[index];
        const int start = box->m_start, end = box->m_end;
        QTextCursor cur(m_editor->document());
        cur.setPosition(start);
        cur.setPosition(end, QTextCursor::KeepAnchor);
        cur.removeSelectedText();
        // Memos inside the block go with it; later ones move up.
        const int length = end - start;
        for (int i = int(m_marks.memos.size()) - 1; i >= 0; --i) {
            int &pos = m_marks.memos[i].memo.pos;
            if (pos >= start && pos < end)
                m_marks.memos.removeAt(i);
            else if (pos >= end)
                pos -= length;
        }
        m_column->RemoveBox(id);
        Resync(true);
        UpdateMemos();
        SuspendRedraw(m_editor, false);
        SuspendRedraw(m_column, false);
        update();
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

void CRetrievedSegmentsWnd::OnObjectChanged(int topic, int id)
{
    if (topic != TOPIC_CODINGS)
        return;
    const int index = m_column->FindBox(id);
    if (index < 0)
        return;
    CodingRow row;
    if (!ReadCoding(id, row))
        return;
    SuspendRedraw(m_column, true);
    SuspendRedraw(m_editor, true);
    CSegmentBox *box = m_column->Boxes()[index];
    box->UpdateFromRow(row);
    const int oldEnd = box->m_end;
    const int before = m_editor->GetTextLengthUnicode();
    m_editor->SetSel(box->m_start, box->m_end - BREAKS);
    if (!row.text.isEmpty()) {
        m_editor->StreamInRtf(&row.text, true);
    } else {
        const QString empty;
        m_editor->ReplaceSelUnicode(&empty);
    }
    const int delta = m_editor->GetTextLengthUnicode() - before;
    box->m_end = oldEnd + delta;
    box->m_rect.setHeight(m_column->Metrics().BoxHeight(CodeLevels(row.codeId)));
    for (int i = index + 1; i < m_column->Boxes().size(); ++i)
        m_column->Boxes()[i]->Shift(delta, true);
    for (MemoMark &m : m_marks.memos)
        if (m.memo.pos >= oldEnd)
            m.memo.pos += delta;
    Resync(true);
    SuspendRedraw(m_editor, false);
    SuspendRedraw(m_column, false);
    m_editor->update();
    m_column->update();
}

void CRetrievedSegmentsWnd::SelectObject(int topic, int id)
{
    int start = 0, end = 0;
    if (topic != TOPIC_CODINGS || !m_column->GetRange(id, start, end))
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

int CRetrievedSegmentsWnd::GetSegmentCount() const { return int(m_column->Boxes().size()); }

void CRetrievedSegmentsWnd::GetSegmentIds(QList<std::uint32_t> &ids) const
{
    ids.clear();
    for (const CSegmentBox *box : m_column->Boxes())
        ids.append(std::uint32_t(box->m_coding.id));
}

void CRetrievedSegmentsWnd::GetSegmentRefs(QVector<SegmentRef> &refs) const
{
    refs.clear();
    for (const CSegmentBox *box : m_column->Boxes()) {
        SegmentRef ref;
        ref.SetFromCoding(box->m_coding);
        refs.append(ref);
    }
}

bool CRetrievedSegmentsWnd::GetNextSegment(CodingRow &row, bool restart)
{
    m_iterator = restart ? 0 : m_iterator + 1;
    const auto &boxes = m_column->Boxes();
    if (m_iterator < 0 || m_iterator >= boxes.size())
        return false;
    const CSegmentBox *box = boxes[m_iterator];
    int selStart = 0, selEnd = 0;
    m_editor->GetSel(selStart, selEnd);
    SuspendRedraw(m_editor, true);
    m_editor->SetSel(box->m_start, box->m_end - BREAKS);
    row.text.clear();
    m_editor->StreamOutRtf(row.text, true, true);
    row.preview = m_editor->GetTextRange(box->m_start, box->m_end - BREAKS).left(63);
    m_editor->SetSel(selStart, selEnd);
    SuspendRedraw(m_editor, false);
    const CodingRow &c = box->m_coding;
    row.id = c.id;
    row.textId = c.textId;
    row.codeId = c.codeId;
    row.startChar = c.startChar;
    row.finishChar = c.finishChar;
    row.startPara = c.startPara;
    row.finishPara = c.finishPara;
    return true;
}

void CRetrievedSegmentsWnd::RenderTo(CRichEdit50Ctrl *target, bool withMemos, CTalDoc *document)
{
    int selStart = 0, selEnd = 0;
    m_editor->GetSel(selStart, selEnd);
    m_editor->m_resync = false;
    SuspendRedraw(m_editor, true);
    const QString a = UiString(IDS_TEXT), b = UiString(IDS_WEIGHT), c = UiString(IDS_POSITION),
                  d = UiString(IDS_CODE);
    RichCharFormat header;
    header.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_FACE | CFM_SIZE;
    header.effects = CFE_BOLD;
    header.height = 180;
    header.textColor = 0x404040;
    header.faceName = QStringLiteral("Arial");
    const auto &boxes = m_column->Boxes();
    QByteArray rtf;
    for (int i = 0; i < boxes.size(); ++i) {
        const CodingRow &row = boxes[i]->m_coding;
        QString text;
        if (i > 0)
            text += u'\r';
        // A segment of a query result (an overlap of codes) has no code of
        // its own and so no weight: neither line is printed for it.
        const bool ofCode = row.codeId != 0;
        text += a + QStringLiteral(":\t\t%1\r").arg(m_column->FullName(TOPIC_TEXTS, row.textId));
        if (ofCode)
            text += b + QStringLiteral(":\t%1\r").arg(row.weight);
        text += c + QStringLiteral(":\t%1 - %2\r").arg(row.startPara).arg(row.finishPara);
        if (ofCode)
            text += d + QStringLiteral(":\t%1\r").arg(m_column->FullName(TOPIC_CODEWORDS, row.codeId));
        const int at = target->GetTextLengthUnicode();
        target->SetSel(at, at);
        target->ReplaceSelUnicode(&text);
        target->SetSel(at, target->GetTextLengthUnicode());
        target->SetSelCharFormat2(header);
        m_editor->SetSel(boxes[i]->m_start, boxes[i]->m_end);
        m_editor->StreamOutRtf(rtf, true, true);
        const int end = target->GetTextLengthUnicode();
        target->SetSel(end, end);
        target->StreamInRtf(&rtf, true);
        if (withMemos && document)
            document->WriteTextMemos(&target->Core(), row.textId, row.startChar, row.finishChar);
    }
    m_editor->SetSel(selStart, selEnd);
    m_editor->m_resync = true;
    SuspendRedraw(m_editor, false);
    update();
}

bool CRetrievedSegmentsWnd::ExportToFile(const QString &path, QString *error)
{
    CRichEdit50Ctrl hidden;
    hidden.Create(RichEditStyle::MULTILINE | RichEditStyle::READONLY | RichEditStyle::NOHIDESEL,
                  QRect(0, 0, 500, 500), nullptr, 2004);
    hidden.hide();
    hidden.SetLimitText(10000000);
    RenderTo(&hidden, false, nullptr);
    QByteArray rtf;
    hidden.StreamOutRtf(rtf, false, true);
    // Written aside and put in place at the end: a file that cannot be
    // written leaves nothing behind and an existing one as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool CRetrievedSegmentsWnd::Print(bool withMemos, CTalDoc *document)
{
    CPrintEngine engine(UiString(IDS_PRINT_TITLE), LocaleDateText(QDateTime::currentDateTime()));
    RenderTo(engine.TextControl(), withMemos, document);
    return engine.PrintRichText(nullptr, this);
}
