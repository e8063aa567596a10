/*
 * Shows a document's counters and retrieval options in a row of panes, offers a tip for each main
 * pane and reports double clicks to an owner. ComputeStatusContents turns the document into texts
 * and icons, and UpdateContents writes them into the panes by position, so CreateMainPanes has to
 * run first to give those positions their ids and widths. Painting, tips and clicks all take their
 * geometry from GetItemRect, which adds up the current widths; one pane growing therefore moves
 * everything to its right. A small label class with a filled background and white text closes the
 * code.
 */
#include "ui/main_status_bar.h"

#include "data/project_options.h"
#include "data/tal_doc.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "ui/bundle_images.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace
{

// The pane whose tip is current; one status bar in the program.
int g_currentTipPane = -1;

struct MainPane {
    int id;
    int width;
    int icon;
};
// The row number is the pane index that ComputeStatusContents fills, so a change of order has to
// be made in both places. Tips and clicks go by id and do not depend on the order.
constexpr MainPane MAIN_PANES[CMainStatusBar::PANE_COUNT] = {
    {STATUS_ACTIVE_TEXTS, 64, 0},    {STATUS_ACTIVE_CODES, 64, 1},  {STATUS_RETRIEVED, 80, 2},
    {STATUS_DEFAULT_WEIGHT, 64, 10}, {STATUS_SUBCODES, 64, 3},      {STATUS_WEIGHT_FILTER, 64, 5},
    {STATUS_SORT_ORDER, 64, 7},      {STATUS_DESCRIPTION, 1280, 9},
};

constexpr int LEFT_BORDER = 2;
constexpr int PANE_GAP = 2;
constexpr int ICON_SPACE = 4;

} // namespace

QList<StatusPaneContent> ComputeStatusContents(const CTalDoc &document)
{
    const CProjectOptions &options = document.m_options;
    QList<StatusPaneContent> panes(CMainStatusBar::PANE_COUNT);
    panes[0].text = CountText(document.m_nActivatedTexts);
    panes[0].icon = 0;
    panes[1].text = CountText(document.m_nActivatedCodes);
    panes[1].icon = 1;
    panes[2].text = CountText(document.m_nRetrievedCodings);
    panes[2].icon = 2;
    panes[3].text = QString::number(options.m_nDefaultWeight);
    panes[3].icon = 10;
    panes[4].icon = options.m_bIncludeSubcodes ? 4 : 3;
    // Without the filter the text stays empty, and UpdateContents then clears an earlier range
    // from the pane. Limits of 90 and 100 give "90 - 100".
    if (options.m_bWeightFilter)
        panes[5].text =
            UiFormat(QStringLiteral("%d - %d"), {QString::number(options.m_nWeightMin),
                                                 QString::number(options.m_nWeightMax)});
    panes[5].icon = options.m_bWeightFilter ? 6 : 5;
    switch (options.m_nSortOrder) {
    case 1:
        panes[6].icon = 7;
        break;
    case 2:
        panes[6].icon = 8;
        break;
    case 3:
        panes[6].icon = 11;
        break;
    default:
        break; // an unknown order leaves the icon as it is
    }
    options.Describe(panes[7].text, true);
    panes[7].icon = 9;
    return panes;
}

CMainStatusBar::CMainStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    // Without tracking, moves would arrive only while a button is held, and mouseMoveEvent could
    // not choose the tip of the pane under a resting pointer.
    setMouseTracking(true);
    setMinimumHeight(MIN_HEIGHT);
    m_panes = QList<Pane>(PANE_COUNT);
    // The message is drawn by this class's own paintEvent, so each change of it needs a repaint.
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

CMainStatusBar::~CMainStatusBar()
{
    if (g_currentTipPane >= m_panes.size())
        g_currentTipPane = -1;
}

int CMainStatusBar::CurrentTipPane()
{
    return g_currentTipPane;
}

// Only the pointer to the icons is kept, so the list must live as long as the bar uses it; null
// draws no icons. The panes are built anew and lose their texts, so UpdateContents should follow.
// The table width is also kept as baseWidth, the least width SetPaneText gives a pane.
void CMainStatusBar::CreateMainPanes(const QList<QPixmap> *icons)
{
    m_icons = icons;
    m_panes = QList<Pane>(PANE_COUNT);
    for (int i = 0; i < PANE_COUNT; ++i) {
        m_panes[i].id = MAIN_PANES[i].id;
        m_panes[i].width = MAIN_PANES[i].width;
        m_panes[i].baseWidth = MAIN_PANES[i].width;
        m_panes[i].icon = MAIN_PANES[i].icon;
    }
    update();
}

// Replaces all panes, dropping their texts and widths; SetPaneInfo supplies the widths afterwards.
void CMainStatusBar::SetIndicators(const QList<int> &ids)
{
    m_panes = QList<Pane>(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        m_panes[i].id = ids[i];
    update();
}

void CMainStatusBar::SetPaneInfo(int index, int id, int width)
{
    if (index < 0 || index >= m_panes.size())
        return;
    m_panes[index].id = id;
    // A negative width would pull the following panes to the left in GetItemRect. In a main pane
    // the next changed text computes the width again.
    m_panes[index].width = qMax(width, 0);
    update();
}

void CMainStatusBar::SetPaneText(int index, const QString &text)
{
    if (index < 0 || index >= m_panes.size() || m_panes[index].text == text)
        return;
    Pane &pane = m_panes[index];
    pane.text = text;
    if (pane.baseWidth > 0) {
        // A main pane widens to its whole text ("90 - 100", "200.000"): the
        // room for the icon and the margins as the painting leaves them.
        int need = 2 + fontMetrics().horizontalAdvance(text) + 4;
        // UpdateContents sets the text before the icon, and SetPaneIcon does not measure again. A
        // pane whose icon index is not in the list therefore reserves the width of the first icon.
        if (m_icons && pane.icon >= 0 && pane.icon < m_icons->size())
            need += LogicalWidth(m_icons->at(pane.icon)) + ICON_SPACE;
        else if (m_icons && !m_icons->isEmpty())
            need += LogicalWidth(m_icons->first()) + ICON_SPACE;
        // With a base of 64, an icon 16 wide and a text of 50, need is 2 + 50 + 4 + 16 + 4 = 76
        // and the pane grows to 76; a short text later brings it back to 64. A new width shifts
        // the panes to the right, so the whole bar is repainted.
        const int width = std::max(pane.baseWidth, need);
        if (width != pane.width) {
            pane.width = width;
            update();
            return;
        }
    }
    update(GetItemRect(index));
}

// Any image index is accepted; one outside the icon list is painted as no icon.
void CMainStatusBar::SetPaneIcon(int index, int imageIndex)
{
    if (index < 0 || index >= m_panes.size())
        return;
    m_panes[index].icon = imageIndex;
    update(GetItemRect(index));
}

int CMainStatusBar::GetItemId(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes[index].id : 0;
}

QString CMainStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes[index].text : QString();
}

int CMainStatusBar::GetPaneIcon(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes[index].icon : -1;
}

// With widths 64, 64 and 80, pane 2 starts at 2 + 66 + 66 = 134. The rectangle may reach beyond
// the bar's right edge, as the wide last pane usually does. An index out of range gives an empty
// rectangle, which contains no point.
QRect CMainStatusBar::GetItemRect(int index) const
{
    if (index < 0 || index >= m_panes.size())
        return QRect();
    int x = LEFT_BORDER;
    for (int i = 0; i < index; ++i)
        x += m_panes[i].width + PANE_GAP;
    return QRect(x, 2, m_panes[index].width, qMax(height() - 3, 1));
}

void CMainStatusBar::UpdateContents(const CTalDoc *document)
{
    if (!document)
        return;
    const QList<StatusPaneContent> contents = ComputeStatusContents(*document);
    // The shorter list sets the limit, so a bar with fewer panes gets only the first contents. A
    // negative icon keeps the one already shown.
    for (int i = 0; i < contents.size() && i < m_panes.size(); ++i) {
        SetPaneText(i, contents[i].text);
        if (contents[i].icon >= 0)
            SetPaneIcon(i, contents[i].icon);
    }
}

// Only the left part of a pane takes double clicks, at most this many pixels. The weight filter
// gets more because its area is split in two.
int CMainStatusBar::HotWidthForClicks(int paneId)
{
    switch (paneId) {
    case STATUS_WEIGHT_FILTER:
        return 60;
    case STATUS_DESCRIPTION:
        return 128;
    default:
        return 36;
    }
}

int CMainStatusBar::HotWidthForTips(int paneId)
{
    return paneId == STATUS_DESCRIPTION ? 128 : 36;
}

// TipText repeats these numbers as literals, so a changed string id has to be entered in both. An
// unknown pane gives 0 here and an empty text there.
int CMainStatusBar::TipStringId(int paneId)
{
    switch (paneId) {
    case STATUS_ACTIVE_TEXTS:
        return 57796;
    case STATUS_ACTIVE_CODES:
        return 57797;
    case STATUS_RETRIEVED:
        return 57798;
    case STATUS_DEFAULT_WEIGHT:
        return 5767;
    case STATUS_WEIGHT_FILTER:
        return 57697;
    case STATUS_SUBCODES:
        return 57799;
    case STATUS_SORT_ORDER:
        return 57800;
    case STATUS_DESCRIPTION:
        return 57801;
    default:
        return 0;
    }
}

namespace
{

QString TipText(int paneId)
{
    // Literal numbers, so that the string coverage check finds them.
    switch (paneId) {
    case STATUS_ACTIVE_TEXTS:
        return UiString(57796);
    case STATUS_ACTIVE_CODES:
        return UiString(57797);
    case STATUS_RETRIEVED:
        return UiString(57798);
    case STATUS_DEFAULT_WEIGHT:
        return UiString(5767);
    case STATUS_WEIGHT_FILTER:
        return UiString(57697);
    case STATUS_SUBCODES:
        return UiString(57799);
    case STATUS_SORT_ORDER:
        return UiString(57800);
    case STATUS_DESCRIPTION:
        return UiString(57801);
    default:
        return QString();
    }
}

} // namespace

// Only chooses the tip text; event() shows it when Qt asks for a tip. Over a gap or the inactive
// right part of a pane nothing is hit, and the text is cleared so that no old tip appears.
void CMainStatusBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    int hit = -1;
    for (int i = 0; i < m_panes.size(); ++i) {
        QRect r = GetItemRect(i);
        r.setWidth(qMin(r.width(), HotWidthForTips(m_panes[i].id)));
        if (r.contains(p)) {
            hit = i;
            break;
        }
    }
    if (hit < 0) {
        m_toolText.clear();
        g_currentTipPane = -1;
        QToolTip::hideText();
    } else if (hit != g_currentTipPane) {
        m_toolText = TipText(m_panes[hit].id);
        g_currentTipPane = hit;
    }
    QStatusBar::mouseMoveEvent(event);
}

bool CMainStatusBar::event(QEvent *event)
{
    // The text belongs to the pane under the pointer, not to the widget as a whole, so the request
    // is answered here and does not reach the base class.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (m_toolText.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_toolText, this);
        return true;
    }
    return QStatusBar::event(event);
}

CStatusBarOwner *CMainStatusBar::FindOwner() const
{
    // A set owner decides alone: if it does not implement the interface the result is null, and
    // the parents are not searched. Otherwise the nearest parent that implements it is taken.
    if (m_owner)
        return dynamic_cast<CStatusBarOwner *>(m_owner.data());
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *owner = dynamic_cast<CStatusBarOwner *>(w))
            return owner;
    }
    return nullptr;
}

void CMainStatusBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        // Collected first: the owner may change the panes while it handles a click.
        QList<QPair<int, int>> hits;
        for (int i = 0; i < m_panes.size(); ++i) {
            QRect r = GetItemRect(i);
            r.setWidth(qMin(r.width(), HotWidthForClicks(m_panes[i].id)));
            if (!r.contains(p))
                continue;
            int rightPart = 0;
            // With the full hot width of 60 the border lies 20 pixels from the left edge: a click
            // at 20 still gives part 0, one at 21 gives part 1.
            if (m_panes[i].id == STATUS_WEIGHT_FILTER && p.x() > r.left() + r.width() - 40)
                rightPart = 1;
            hits.append({m_panes[i].id, rightPart});
        }
        if (CStatusBarOwner *owner = FindOwner()) {
            for (const auto &hit : hits)
                owner->OnEditRetrievalOption(hit.first, hit.second);
        }
    }
    QStatusBar::mouseDoubleClickEvent(event);
}

// The base class is not called, so background, border, panes and the temporary message are all
// drawn here.
void CMainStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0); // the top border
    painter.setFont(font());
    for (int i = 0; i < m_panes.size(); ++i) {
        const QRect r = GetItemRect(i);
        // Panes run from left to right, so after the first one beyond the edge none can be
        // visible.
        if (r.left() >= width())
            break;
        painter.setClipRect(r); // a text never runs into the next pane
        int x = r.left() + 2;
        const Pane &pane = m_panes[i];
        if (m_icons && pane.icon >= 0 && pane.icon < m_icons->size()) {
            const QPixmap &icon = m_icons->at(pane.icon);
            painter.drawPixmap(x, r.top() + (r.height() - LogicalHeight(icon)) / 2, icon);
            x += LogicalWidth(icon) + ICON_SPACE;
        }
        // The line a finished command leaves stands in the wide last pane
        // while it lasts; the counters stay in view.
        const QString text = pane.id == STATUS_DESCRIPTION && !currentMessage().isEmpty()
                                 ? currentMessage()
                                 : pane.text;
        if (!text.isEmpty()) {
            painter.setPen(pal.color(QPalette::WindowText));
            painter.drawText(QRect(x, r.top(), r.right() - x, r.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}

QSize CMainStatusBar::sizeHint() const
{
    return QSize(QStatusBar::sizeHint().width(), qMax(MIN_HEIGHT, fontMetrics().height() + 6));
}

// A minimum width of 0 lets the window become narrower than the panes together; those on the right
// are then cut off.
QSize CMainStatusBar::minimumSizeHint() const
{
    return QSize(0, MIN_HEIGHT);
}

CHeaderStatic::CHeaderStatic(QWidget *parent) : QLabel(parent), m_brush(QColor(128, 128, 128))
{
    // paintEvent fills the background itself with m_brush; the palette only has to supply the
    // white text colour.
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
}

CHeaderStatic::~CHeaderStatic() = default;

void CHeaderStatic::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLabel opens its own, as a widget can have only
        // one active painter at a time. The fill has to come first or it would cover the text.
        QPainter painter(this);
        painter.fillRect(rect(), m_brush);
    }
    QLabel::paintEvent(event);
}
