/*
 * Draws the three margin columns beside a document's text, for coding stripes, memos and paragraph
 * numbers, and reports mouse actions on them. The columns read their marks through pointers that
 * may be null. What a mark lacks, such as names, comments, icons and tip texts, is fetched by
 * filling a request, sending it with SendPaneRequest and reading the answer out of the same
 * object. Clicks leave as notifications by that route too. For the stripes ComputeColumns must
 * have filled the offsets first, since drawing and hit tests both start from them; highlighting is
 * kept as a flag in the marks themselves.
 */
#include "panes/browser_columns.h"

#include "panes/document_browser_wnd.h"

#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "platform/file_utils.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "shell/string_marker.h"
#include "ui/menu_resources.h"
#include "ui/pane_request_owner.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace
{
constexpr COLORREF COLUMN_BACKGROUND = 0xE8E8E8;
// Each column names itself by its own id as the sender of its requests and notifications.
constexpr int IDC_MEMO_COLUMN = 502;
constexpr int IDC_STRIPES = 503;
constexpr int IDC_PARAGRAPHS = 504;

// A COLORREF holds blue in the high byte: 0xFF6060, the colour of the paragraph numbers, is a
// light blue, not a red.
QColor ToColor(COLORREF c)
{
    return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c));
}

// Translates Qt's modifiers into the program's own bits; several held keys are combined.
int Keys(const QMouseEvent *event)
{
    int keys = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MODIFIER_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MODIFIER_CTRL;
    if (event->modifiers() & Qt::AltModifier)
        keys |= MODIFIER_ALT;
    return keys;
}

// Positions go out in screen coordinates, so a receiver needs no knowledge of the column's place.
// An id of 0 stands for a spot where nothing was hit.
bool SendObjectNotify(QWidget *from, int controlId, int code, int topic, int id,
                      const QPoint &global, int keys)
{
    ObjectNotify notify(code);
    notify.SetSender(from, controlId);
    notify.topic = topic;
    notify.id = id;
    notify.x = global.x();
    notify.y = global.y();
    notify.keys = keys;
    return SendPaneRequest(from, notify);
}
} // namespace

// ---------------------------------------------------------------------------
// Coding stripes

CCodingStripesWnd::CCodingStripesWnd(QWidget *parent) : QWidget(parent)
{
    // Without tracking Qt reports moves only while a button is down, and neither the hover
    // highlight nor the tip would work.
    setMouseTracking(true);
    setAutoFillBackground(false);
    // Created without a Qt parent, so the column owns the tip and deletes it in its destructor.
    m_tip = new CRTFTipCtrl;
    m_tip->Create(this);
    m_tip->m_enabled = true;
    m_tip->m_width = 250;
    m_tip->m_height = 57;
}

CCodingStripesWnd::~CCodingStripesWnd()
{
    delete m_tip;
}

// Refills m_offsets, on which EdgeX, HitTest and the drawing depend. While the offsets are empty
// no stripe can be drawn or hit. It has to run again when the marks, the font or the display of
// names change.
int CCodingStripesWnd::ComputeColumns(int columnCount)
{
    if (!m_marks) {
        m_offsets.clear();
        return 9;
    }
    const QFontMetrics metrics(font());
    // Many codings share few code names: each name is measured once.
    QHash<QString, int> widths;
    return ComputeStripeColumns(
        *m_marks, columnCount, m_showCodeNames,
        [&](const CodingMark &m) {
            // Measures the short name, the same string DrawStripe writes, so the computed columns
            // fit what is shown.
            const QString name = GetCodingName(m.row.id, false);
            auto it = widths.constFind(name);
            if (it == widths.constEnd())
                it = widths.insert(name, metrics.horizontalAdvance(name));
            return *it;
        },
        m_offsets);
}

// Columns count from 1 and need an offset beyond their own: four offsets serve columns 1 to 3. An
// offset of 30 in a column 200 wide gives x 30 when anchored left and 170 otherwise. Callers
// recognise the -1000 of an invalid column by testing for less than -100.
int CCodingStripesWnd::EdgeX(int column) const
{
    if (column < 1 || column > m_offsets.size() - 1)
        return -1000;
    const int offset = m_offsets[column - 1];
    return m_anchoredLeft ? offset : width() - offset;
}

// Answers an index into the marks, or -1. A stripe at x 170 is hit from 166 to 174 and one row
// beyond each end; where stripes overlap, the earlier mark wins.
int CCodingStripesWnd::HitTest(const QPoint &p) const
{
    if (!m_marks)
        return -1;
    for (int i = 0; i < m_marks->size(); ++i) {
        const CodingMark &m = (*m_marks)[i];
        if (!m.IsDrawn() || m.column < 1 || m.column > m_offsets.size() - 1)
            continue;
        const int x = EdgeX(m.column);
        if (p.x() >= x - 4 && p.x() <= x + 4 && p.y() >= m.top - 1 && p.y() <= m.bottom + 1)
            return i;
    }
    return -1;
}

// The short form is cached, because painting and measuring ask for it again and again. The full
// form is requested anew each time and returned unchanged.
QString CCodingStripesWnd::GetCodingName(int codingId, bool full)
{
    if (!full) {
        auto it = m_shortNames.constFind(codingId);
        if (it != m_shortNames.constEnd())
            return *it;
    }
    ObjectInfoRequest info;
    info.SetSender(this, IDC_STRIPES);
    info.topic = TOPIC_CODINGS;
    info.id = codingId;
    info.bits = OIR_NAME;
    SendPaneRequest(this, info);
    QString name = info.name;
    if (full)
        return name;
    // A subcode shows ".." and its own name; a slash inside a name is no
    // level.
    const int slash = name.lastIndexOf(u'\\');
    // A name such as "Animals\Dogs" becomes "..Dogs". A name without a backslash, or with its only
    // one in front, stays whole.
    if (slash > 0)
        name = QStringLiteral("..") + name.mid(slash + 1);
    // An empty answer is remembered as well, until ClearNameCache.
    m_shortNames.insert(codingId, name);
    return name;
}

// Cached because DrawStripe asks for each stripe on every paint. Empty comments are stored too, so
// a coding without one is not requested again.
QString CCodingStripesWnd::GetCodingComment(int codingId)
{
    auto it = m_comments.constFind(codingId);
    if (it != m_comments.constEnd())
        return *it;
    ObjectInfoRequest info;
    info.SetSender(this, IDC_STRIPES);
    info.topic = TOPIC_CODINGS;
    info.id = codingId;
    info.bits = OIR_COMMENT;
    SendPaneRequest(this, info);
    m_comments.insert(codingId, info.comment);
    return info.comment;
}

// Has to be called after a coding was renamed or its comment edited; the stripes go on showing the
// old text otherwise.
void CCodingStripesWnd::ClearNameCache()
{
    m_shortNames.clear();
    m_comments.clear();
}

// Fetches the coding's row and sets it out as lines: full name, weight, with details also date and
// author, then the comment. Answers an empty string when the request goes unanswered or the row
// cannot be read.
QString CCodingStripesWnd::BuildTipText(int codingId)
{
    RowCursor cursor;
    RowRequest request;
    request.SetSender(this, IDC_STRIPES);
    request.topic = TOPIC_CODINGS;
    request.key = codingId;
    request.cursor = &cursor;
    SendPaneRequest(this, request);
    CodingRow row;
    if (!request.answered || !row.ReadFrom(cursor))
        return QString();
    QString text = GetCodingName(codingId, true) + u'\n';
    if (m_tipDetails) {
        text += QStringLiteral("%1:\t\t%2\n").arg(UiString(57697)).arg(row.weight);
        text += QStringLiteral("%1:\t%2\n")
                    .arg(UiString(57837), LocaleDateText(DateTimeFromOleDate(row.date.m_date)));
        text += QStringLiteral("%1:\t\t%2\n").arg(UiString(1041), row.author);
    } else {
        text += QStringLiteral("%1:\t%2\n").arg(UiString(57697)).arg(row.weight);
    }
    if (!row.comment.isEmpty())
        text += row.comment;
    // Drops the line break that is left at the end when there is no comment.
    return text.trimmed();
}

// Stores the highlight in the mark as well as drawing it, so the picture and the flag agree. The
// mark's column must have been laid out by ComputeColumns; otherwise only the flag changes.
void CCodingStripesWnd::DrawStripe(QPainter &painter, int index, bool highlighted)
{
    CodingMark &m = (*m_marks)[index];
    if (highlighted)
        m.flags |= MARK_HIGHLIGHTED;
    else
        m.flags &= ~MARK_HIGHLIGHTED;
    const int x = EdgeX(m.column);
    // Catches the -1000 with which EdgeX rejects a column.
    if (x < -100)
        return;
    const int y1 = m.top, y2 = m.bottom, mid = y1 + (y2 - y1) / 2;
    const COLORREF color = highlighted ? LightenColor(m.color) : m.color;
    QPen pen(ToColor(color), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    // The line is split to leave room for the box. For rows 10 to 50 the middle is 30: the parts
    // run from 10 to 26 and from 34 to 50, with the box in between.
    painter.drawLine(x, y1, x, mid - 4);
    painter.drawLine(x, mid + 4, x, y2);
    painter.drawRect(x - 3, mid - 3, 7, 7);
    // A filled centre marks a coding that has a comment; otherwise the box stays white.
    if (!GetCodingComment(m.row.id).isEmpty())
        painter.fillRect(x - 2, mid - 2, 4, 4, ToColor(LightenColor(m.color)));
    // Short strokes on both sides thicken the stripe's two ends, so its exact start and end can be
    // seen.
    painter.drawLine(x - 1, y1, x - 1, y1 + 2);
    painter.drawLine(x + 1, y1, x + 1, y1 + 2);
    painter.drawLine(x - 1, y2, x - 1, y2 - 2);
    painter.drawLine(x + 1, y2, x + 1, y2 - 2);
    if (!m_showCodeNames)
        return;
    const QRect label = LabelRect(index);
    if (label.isNull())
        return;
    QFont f = font();
    f.setUnderline(highlighted);
    painter.setFont(f);
    painter.setPen(highlighted ? Qt::black : ToColor(m.color));
    painter.drawText(label,
                     (m_anchoredLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter |
                         Qt::TextSingleLine,
                     GetCodingName(m.row.id, false));
}

// The label hangs on labelColumn, which need not be the stripe's own column. In a column 200 wide,
// an edge at 60 anchored left gives a label from 69 to the right border; anchored right, an edge
// at 140 gives one 132 wide from 0. A null rectangle means no label.
QRect CCodingStripesWnd::LabelRect(int index) const
{
    if (!m_marks || index < 0 || index >= m_marks->size())
        return QRect();
    const CodingMark &m = (*m_marks)[index];
    const int labelEdge = EdgeX(m.labelColumn);
    if (labelEdge < -100)
        return QRect();
    // Beyond the stripe the label stands after, on the side away from the text.
    if (m_anchoredLeft) {
        const int e = labelEdge + 4;
        return QRect(e + 5, m.labelY, width() - e - 5, 13);
    }
    return QRect(0, m.labelY, labelEdge - 4 - 4, 13);
}

void CCodingStripesWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToColor(COLUMN_BACKGROUND));
    if (!m_marks)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < m_marks->size(); ++i)
        if ((*m_marks)[i].IsDrawn())
            DrawStripe(painter, i, ((*m_marks)[i].flags & MARK_HIGHLIGHTED) != 0);
}

// The highlight is set before the notification is sent, so the receiver already finds it in the
// marks. Nothing reads the marks after sending, as the receiver may have changed them.
void CCodingStripesWnd::Notify(int code, const QPoint &local, int keys)
{
    const int hit = HitTest(local);
    int id = 0;
    if (hit >= 0) {
        id = (*m_marks)[hit].row.id;
        (*m_marks)[hit].flags |= MARK_HIGHLIGHTED;
    }
    SendObjectNotify(this, IDC_STRIPES, code, TOPIC_CODINGS, id, mapToGlobal(local), keys);
}

void CCodingStripesWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int keys = Keys(event);
        // Ctrl and Alt are reported as one and the same value, and Shift is not passed on; a
        // double click sends the full set of keys.
        Notify(NTF_CLICK_OBJECT, event->position().toPoint(),
               (keys & (MODIFIER_CTRL | MODIFIER_ALT)) ? 8 : 0);
    }
}

void CCodingStripesWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Notify(NTF_RCLICK_OBJECT, event->position().toPoint(), 0);
}

void CCodingStripesWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Notify(NTF_DBLCLK_OBJECT, event->position().toPoint(), Keys(event));
}

// Asks for the cursor's real position instead of taking it from an event, so it also gives the
// right result when the stripes have moved under a resting mouse.
void CCodingStripesWnd::UpdateHover()
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    // The cursor may be anywhere on the screen; outside the column it counts as over no stripe.
    const int hit = rect().contains(p) ? HitTest(p) : -1;
    if (hit == m_hovered)
        return;
    if (m_marks) {
        // The marks may have been rebuilt with fewer entries since the index was stored.
        if (m_hovered >= 0 && m_hovered < m_marks->size())
            (*m_marks)[m_hovered].flags &= ~MARK_HIGHLIGHTED;
        if (hit >= 0)
            (*m_marks)[hit].flags |= MARK_HIGHLIGHTED;
    }
    m_hovered = hit;
    update();
}

void CCodingStripesWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int hit = HitTest(p);
    // While the mouse stays on one stripe nothing is done, so the tip's row is requested once on
    // entering it, not on each move.
    if (hit == m_hovered)
        return;
    UpdateHover();
    if (hit >= 0) {
        const CodingMark &m = (*m_marks)[hit];
        const int x = EdgeX(m.column);
        // The same area HitTest accepts: for rows 10 to 50 it covers 9 to 51, which is 50 - 10 + 3
        // = 43 rows.
        const QRect area(x - 4, m.top - 1, 9, m.bottom - m.top + 3);
        const QString text = BuildTipText(m.row.id);
        m_tip->m_width = 250;
        // The detailed text has two more lines, date and author.
        m_tip->m_height = m_tipDetails ? 83 : 56;
        m_tip->Arm(QRect(mapToGlobal(area.topLeft()), area.size()), &text, nullptr);
    } else {
        m_tip->Hide();
    }
}

void CCodingStripesWnd::leaveEvent(QEvent *)
{
    if (m_marks && m_hovered >= 0 && m_hovered < m_marks->size())
        (*m_marks)[m_hovered].flags &= ~MARK_HIGHLIGHTED;
    // Forgetting the stripe makes a return to the same one count as new, so it is highlighted
    // again and its tip built again.
    m_hovered = -1;
    update();
}

// ---------------------------------------------------------------------------
// Memo column

CMemoColumnWnd::CMemoColumnWnd(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // During a drag beyond the browser each tick scrolls one line, so about twenty lines a second.
    m_scrollTimer.setInterval(50);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CMemoColumnWnd::OnScrollTick);
    m_tip = new CRTFTipCtrl;
    m_tip->Create(this);
    m_tip->m_enabled = true;
    m_tip->m_width = 300;
    m_tip->m_height = 160;
}

CMemoColumnWnd::~CMemoColumnWnd()
{
    delete m_tip;
}

// Keeps the pointer, not a copy: the list must live as long as the column uses it. The first
// icon's size is taken for all of them.
void CMemoColumnWnd::SetImageList(const QList<QPixmap> *icons)
{
    m_icons = icons;
    if (icons && !icons->isEmpty()) {
        m_iconWidth = LogicalWidth(icons->first());
        m_iconHeight = LogicalHeight(icons->first());
    } else {
        m_iconWidth = m_iconHeight = 0;
    }
}

// The caller vouches for m_memos and the index. With icons 16 wide each level takes 21 pixels, so
// level 0 starts at 5 and level 2 at 47. Without icons a size of 12 is used.
QRect CMemoColumnWnd::IconRect(int index) const
{
    const MemoMark &m = (*m_memos)[index];
    const int w = std::max(m_iconWidth, 12), h = std::max(m_iconHeight, 12);
    return QRect(m.level * (w + 5) + 5, m.y, w, h);
}

// The first memo whose icon contains the point, with one pixel to spare on the upper, lower and
// right sides, or -1.
int CMemoColumnWnd::HitTest(const QPoint &p) const
{
    if (!m_memos)
        return -1;
    for (int i = 0; i < m_memos->size(); ++i) {
        const QRect r = IconRect(i);
        if (p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() - 1 &&
            p.y() <= r.top() + r.height())
            return i;
    }
    return -1;
}

// Depends on the highest level in use, not on the number of memos; without memos no room is
// needed.
int CMemoColumnWnd::NeededWidth() const
{
    if (!m_memos || m_memos->isEmpty())
        return 0;
    int largest = 0;
    for (const MemoMark &m : *m_memos)
        largest = std::max(largest, int(m.level));
    return WidthForLevels(largest);
}

// Levels count from 0, hence the +1. Level 2 with 16-pixel icons needs 21 * 3 + 5 = 68: the last
// icon ends at 63 and five pixels of margin remain.
int CMemoColumnWnd::WidthForLevels(int largestLevel) const
{
    return (std::max(m_iconWidth, 12) + 5) * (largestLevel + 1) + 5;
}

// Not cached, so a changed icon shows at the next paint. An unanswered request falls back to 0,
// the first icon of the list.
int CMemoColumnWnd::MemoIcon(int memoId)
{
    ObjectInfoRequest info;
    info.SetSender(this, IDC_MEMO_COLUMN);
    info.topic = TOPIC_MEMOS;
    info.id = memoId;
    info.bits = OIR_ICON;
    info.activationLook = 1;
    SendPaneRequest(this, info);
    return info.answered ? info.icon : 0;
}

void CMemoColumnWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToColor(COLUMN_BACKGROUND));
    if (!m_memos)
        return;
    for (int i = 0; i < m_memos->size(); ++i) {
        const MemoMark &m = (*m_memos)[i];
        if (m.flags & MARK_DELETED)
            continue;
        const QRect r = IconRect(i);
        // Tested before MemoIcon, so memos scrolled out of sight cost no request.
        if (r.bottom() < 0 || r.top() > height())
            continue;
        const int icon = MemoIcon(m.memo.id);
        if (m_icons && icon >= 0 && icon < m_icons->size())
            painter.drawPixmap(r.topLeft(), m_icons->at(icon));
        else {
            // Without an image list a plain note stands in.
            painter.setPen(QColor(0x80, 0x80, 0x20));
            painter.setBrush(QColor(0xFF, 0xF0, 0x80));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            painter.drawLine(r.left() + 3, r.top() + 4, r.right() - 3, r.top() + 4);
            painter.drawLine(r.left() + 3, r.top() + 7, r.right() - 3, r.top() + 7);
        }
        if (m.flags & MARK_HIGHLIGHTED) {
            painter.setPen(ToColor(0xFF2020));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.adjusted(-1, -1, 0, 0));
        }
    }
}

void CMemoColumnWnd::Notify(int code, int memoId, const QPoint &local, int keys)
{
    SendObjectNotify(this, IDC_MEMO_COLUMN, code, TOPIC_MEMOS, memoId, mapToGlobal(local), keys);
}

// Only notes a possible drag. The click is reported on release, when it is known that no drag came
// of it; in a column that cannot be edited a press does nothing.
void CMemoColumnWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_editable || m_dragging)
        return;
    const int hit = HitTest(event->position().toPoint());
    if (hit >= 0) {
        m_dragIndex = hit;
        m_dragPending = true;
        m_press = event->position().toPoint();
        m_tip->Hide();
    }
}

namespace
{

// Turns the entries of one popup into Qt actions that carry their command id as data. Submenus go
// one level deep: a popup found inside a submenu is left out. The check function may be empty, in
// which case no item is ticked.
void FillOwnMenu(QMenu *menu, const MenuEntry &popup,
                 const std::function<bool(int)> &isChecked, int depth)
{
    for (const MenuEntry &entry : popup.children) {
        // An item's own "@STR" text, or its command's menu text.
        const QString text =
            entry.text.isEmpty() ? UiString(entry.id) : ApplyStringMarker(entry.text);
        switch (entry.kind) {
        case MenuEntry::SEPARATOR:
            menu->addSeparator();
            break;
        case MenuEntry::POPUP:
            if (depth == 0)
                FillOwnMenu(menu->addMenu(text.section(u'\n', 0, 0)), entry, isChecked, 1);
            break;
        case MenuEntry::ITEM: {
            // Only the text before the first line break becomes the label.
            QAction *action = menu->addAction(text.section(u'\n', 0, 0));
            action->setData(entry.id);
            if (isChecked && isChecked(entry.id)) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            break;
        }
        }
    }
}

} // namespace

// Uses the first popup of the definition and drops any others. The caller deletes the menu.
QMenu *CMemoColumnWnd::BuildOwnMenu()
{
    MenuDefinition definition;
    if (LoadMenuResource(MENU_ID, &definition) != ResourceState::OK || definition.popups.isEmpty()) {
        // Without the bundle's menu: the same items.
        MenuEntry popup;
        popup.kind = MenuEntry::POPUP;
        // The 0 in the list becomes a separator.
        for (int id : {33286, 32784, 0, 604}) {
            MenuEntry item;
            item.kind = id ? MenuEntry::ITEM : MenuEntry::SEPARATOR;
            item.id = id;
            popup.children.append(item);
        }
        definition.popups = {popup};
    }
    auto *menu = new QMenu(this);
    FillOwnMenu(menu, definition.popups.first(), m_isChecked, 0);
    return menu;
}

void CMemoColumnWnd::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const int hit = HitTest(p);
        // A memo, or any spot while editing, is left to the receiver of the notification; the
        // column's own menu appears only for an empty spot in a column that cannot be edited.
        if (hit >= 0 || m_editable) {
            Notify(NTF_RCLICK_OBJECT, hit >= 0 ? (*m_memos)[hit].memo.id : 0, p, 0);
        } else if (QMenu *menu = BuildOwnMenu()) {
            const QAction *chosen = menu->exec(mapToGlobal(p));
            // The id is copied out first, because the chosen action belongs to the menu and is
            // deleted with it. A menu closed without a choice gives 0 and emits nothing.
            const int id = chosen ? chosen->data().toInt() : 0;
            delete menu;
            if (id > 0)
                emit CommandChosen(id);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragging) {
        // The drag is wound up completely before the target is examined, so none of the early
        // returns below can leave the timer running or the drag cursor set.
        m_scrollTimer.stop();
        m_dragging = false;
        unsetCursor();
        const int index = m_dragIndex;
        m_dragIndex = -1;
        // The memos may have been rebuilt while the drag was on, so the remembered index is
        // checked against the list as it is now.
        if (!m_browser || index < 0 || index >= m_memos->size())
            return;
        const QPoint inBrowser = m_browser->mapFromGlobal(mapToGlobal(p));
        // The top 14 rows do not count as a target; they are the same strip that makes
        // mouseMoveEvent scroll upwards.
        const QRect area = m_browser->rect().adjusted(0, 14, 0, 0);
        if (!area.contains(inBrowser))
            return;
        m_browser->MoveMemoTo(index, p.y());
        return;
    }
    // The button went up without the mouse leaving the small square round the press, so this was a
    // click.
    m_dragPending = false;
    const int hit = HitTest(p);
    if (hit >= 0)
        Notify(NTF_CLICK_OBJECT, (*m_memos)[hit].memo.id, p, Keys(event));
}

// An empty spot is reported too, with id 0, but only while the column can be edited.
void CMemoColumnWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int hit = HitTest(p);
    if (hit >= 0 || m_editable)
        Notify(NTF_DBLCLK_OBJECT, hit >= 0 ? (*m_memos)[hit].memo.id : 0, p, Keys(event));
}

// Reads the memo's row afresh, with its text, and arms the tip with a title line and that text. If
// the row cannot be had, the tip is hidden so that it does not go on showing another memo.
void CMemoColumnWnd::ShowTip(int index)
{
    const MemoRow &memo = (*m_memos)[index].memo;
    RowCursor cursor;
    RowRequest request;
    request.SetSender(this, IDC_MEMO_COLUMN);
    request.topic = TOPIC_MEMOS;
    request.key = memo.id;
    request.loadBlobs = true;
    request.cursor = &cursor;
    SendPaneRequest(this, request);
    MemoRow row;
    if (!request.answered || !row.ReadFrom(cursor)) {
        m_tip->Hide();
        return;
    }
    // The title line ends with its own line break: the memo's words start on
    // the line below, not run on after the date.
    QString line = row.title.isEmpty() ? QStringLiteral("(") : row.title + QStringLiteral(" (");
    // Title "Idea" and author "AB" give "Idea (AB, " before the date. Without a title the line
    // starts at the bracket, and without an author the date follows it directly.
    if (!row.author.isEmpty())
        line += row.author + QStringLiteral(", ");
    line += LocaleDateText(DateTimeFromOleDate(row.date.m_date)) + QStringLiteral(")\r");
    // The memo's own text keeps its formatting; a memo without one shows its
    // preview line.
    if (row.text.isEmpty() && !row.preview.isEmpty())
        line += row.preview;
    const QRect icon = IconRect(index).adjusted(-1, -1, 1, 1);
    m_tip->Arm(QRect(mapToGlobal(icon.topLeft()), icon.size()), &line,
               row.text.isEmpty() ? nullptr : &row.text);
}

// Three states exclude each other: a press that may become a drag, a running drag, and plain
// hovering. Only the last shows tips.
void CMemoColumnWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (m_dragPending) {
        // The square reaches five pixels back but four forward: after a press at 50, positions 45
        // to 54 are still a click, while 44 or 55 start the drag.
        const QRect square(m_press.x() - 5, m_press.y() - 5, 10, 10);
        if (!square.contains(p)) {
            m_dragging = true;
            m_dragPending = false;
            setCursor(Qt::DragMoveCursor);
        }
        return;
    }
    if (m_dragging) {
        if (!m_browser)
            return;
        const QPoint g = mapToGlobal(p);
        const QRect area(m_browser->mapToGlobal(QPoint(0, 0)), m_browser->size());
        // Above or below the browser the timer takes over, because a mouse held still sends no
        // moves. Only the height counts, not how far the mouse strays sideways.
        if (g.y() < area.top() + 14) {
            m_scrollUp = true;
            // Starting a running timer begins its interval anew, so steady mouse moves would hold
            // back the scrolling.
            if (!m_scrollTimer.isActive())
                m_scrollTimer.start();
        } else if (g.y() > area.bottom()) {
            m_scrollUp = false;
            if (!m_scrollTimer.isActive())
                m_scrollTimer.start();
        } else {
            m_scrollTimer.stop();
        }
        return;
    }
    const int hit = HitTest(p);
    // The tip is fetched once on entering an icon, not on each move over it.
    if (hit != m_tipIndex) {
        m_tipIndex = hit;
        if (hit >= 0)
            ShowTip(hit);
        else
            m_tip->Hide();
    }
}

void CMemoColumnWnd::OnScrollTick()
{
    if (m_browser)
        m_browser->ScrollLines(m_scrollUp ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Paragraph column

CParagraphColumnWnd::CParagraphColumnWnd(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

// With the bar shown, the numbers keep the right-hand m_numberWidth pixels and the geo-link
// markers are drawn left of them; otherwise the numbers take the whole width.
int CParagraphColumnWnd::NumberLeft() const
{
    return m_geoBarShown ? width() - m_numberWidth : 0;
}

// paragraphY holds a top and a bottom for each paragraph, and the visible range consists of
// indices into it, not paragraph numbers. Index 4 is therefore the top of paragraph 3. Answers 0
// when y lies on no visible paragraph.
int CParagraphColumnWnd::ParagraphAtY(int y) const
{
    if (!m_marks || m_marks->paragraphY.isEmpty())
        return 0;
    const QVector<int> &py = m_marks->paragraphY;
    for (int k = m_marks->firstVisibleParagraph; k <= m_marks->lastVisibleParagraph; k += 2) {
        // The visible range may reach past the list; the pair must be complete before it is read.
        if (k < 0 || k + 1 >= py.size())
            break;
        // Both ends are included, so a row shared by two paragraphs belongs to the upper one.
        if (py[k] <= y && y <= py[k + 1])
            return k / 2 + 1;
    }
    return 0;
}

QString CParagraphColumnWnd::GetParagraphTip(int paragraph)
{
    ObjectInfoRequest info;
    info.SetSender(this, IDC_PARAGRAPHS);
    info.topic = 13;
    info.id = paragraph;
    info.bits = OIR_ANNOTATION;
    SendPaneRequest(this, info);
    return info.annotation;
}

int CParagraphColumnWnd::MeasureNumberWidth(int n) const
{
    return QFontMetrics(font()).horizontalAdvance(QString::number(n)) + 6;
}

void CParagraphColumnWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = ToColor(COLUMN_BACKGROUND);
    painter.fillRect(rect(), background);
    if (!m_marks || m_marks->paragraphY.isEmpty())
        return;
    const QVector<int> &py = m_marks->paragraphY;
    const QVector<int> &pc = m_marks->paragraphs;
    const int xn = NumberLeft();
    const int bottom = height();
    painter.setFont(font());
    for (int k = m_marks->firstVisibleParagraph; k <= m_marks->lastVisibleParagraph; k += 2) {
        if (k < 0 || k + 1 >= py.size())
            break;
        const int top = py[k], bot = py[k + 1];
        // In view means that the top or the bottom is visible, or that the paragraph is so long
        // that it begins above and ends below the column.
        const bool inView = (top >= 0 && top <= bottom) || (bot >= 0 && bot <= bottom) ||
                            (top <= 0 && bot >= bottom);
        if (!inView)
            continue;
        const QRect box(xn, top, width() - xn, bot - top);
        painter.fillRect(box, Qt::white);
        painter.setPen(palette().color(QPalette::Window));
        // Only the frame: a geo-link marker above left its brush behind.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(ToColor(0xFF6060));
        painter.drawText(QRect(xn, top + 1, width() - xn, 14), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(k / 2 + 1));
        if (m_geoBarShown && m_editor) {
            for (int p : std::as_const(m_geoLinks)) {
                // The start is included and the end is not, so a link on the border of two
                // paragraphs is drawn once. paragraphs is read with paragraphY's indices and must
                // be at least as long.
                if (p < pc[k] || p >= pc[k + 1])
                    continue;
                const int y = m_editor->PositionY(p);
                painter.setPen(QPen(ToColor(0xFF6060), 1));
                painter.setBrush(ToColor(0xFF3030));
                painter.drawEllipse(QRect(QPoint(xn - 9, y + 5), QPoint(xn - 2, y + 12)));
            }
        }
    }
}

// Only the height decides which paragraph is meant; below the last one the id is 0.
void CParagraphColumnWnd::Notify(int code, const QPoint &local, int keys)
{
    SendObjectNotify(this, IDC_PARAGRAPHS, code, 13, ParagraphAtY(local.y()), mapToGlobal(local),
                     keys);
}

void CParagraphColumnWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The strip of the geo-link markers is not part of the paragraph numbers, so a press there is
    // not reported as a click on a paragraph.
    if (m_geoBarShown && event->position().x() < m_markerWidth)
        return;
    Notify(NTF_CLICK_OBJECT, event->position().toPoint(), Keys(event));
}

void CParagraphColumnWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_geoBarShown && event->position().x() < m_markerWidth)
        return;
    Notify(NTF_DBLCLK_OBJECT, event->position().toPoint(), 0);
}

void CParagraphColumnWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Notify(NTF_RCLICK_OBJECT, event->position().toPoint(), 0);
}

void CParagraphColumnWnd::mouseMoveEvent(QMouseEvent *event)
{
    const int paragraph = ParagraphAtY(event->position().toPoint().y());
    // The annotation is requested only when the mouse reaches another paragraph. Leaving them all
    // gives 0, which hides the tip.
    if (paragraph == m_lastTipParagraph)
        return;
    m_lastTipParagraph = paragraph;
    const QString tip = paragraph > 0 ? GetParagraphTip(paragraph) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), tip, this);
}
