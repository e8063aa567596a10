/*
 * Runs hover tips from arming to painting, with one input watcher and one hidden rich edit shared
 * by all instances. Create must come before a tip can show; Arm then stores the content and area
 * and starts the delay, OnTimer checks for popups, modal windows and the cursor, and Show places
 * the window. Painting writes the tip's content into the shared rich edit, then draws a laid-out
 * copy of it. The first constructor sets up the shared objects and the last destructor frees them.
 */
#include "ui/rtftip_ctrl.h"

#include "platform/color_utils.h"
#include "platform/rich_text_document.h"
#include "shell/app_globals.h"
#include "ui/rich_edit50_ctrl.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace
{
int s_instances = 0;
CRichEdit50Ctrl *s_renderer = nullptr;
QPointer<CRTFTipCtrl> s_shown;
bool s_filterInstalled = false;
// Every tip, so that one armed but not shown yet can be given up.
QList<CRTFTipCtrl *> s_tips;

// Whether the window is a popup of its own: a menu, a combo box's list.
bool IsPopupWindow(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Qt::ToolTip shares bits with Qt::Popup, so the whole window type is compared. A bit test
    // would take a tip for a popup, and its own Show event would hide it.
    return widget && widget->isWindow() && widget->windowType() == Qt::Popup;
}

// A menu or another popup opens, or a button is pressed: no tip stays over
// it, and none armed before comes up over it later.
void HideAllTips()
{
    // Hide leaves s_tips as it is, so the list can be walked while the tips are hidden.
    for (CRTFTipCtrl *tip : std::as_const(s_tips))
        tip->Hide();
}

// One watcher for all tips: input anywhere hides the shown tip.
class CTipInputWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (IsPopupWindow(watched))
                HideAllTips();
            return QObject::eventFilter(watched, event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            HideAllTips();
            return QObject::eventFilter(watched, event);
        default:
            break;
        }
        // From here on just the shown tip is concerned: a key or wheel turn leaves an armed tip's
        // delay running.
        CRTFTipCtrl *tip = s_shown;
        if (!tip)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            tip->Hide();
            break;
        case QEvent::MouseMove: {
            // The armed area is in screen coordinates, so the position must be global, not
            // relative to the watched widget.
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!tip->ArmedRect().contains(global))
                tip->Hide();
            break;
        }
        case QEvent::Wheel:
        case QEvent::ApplicationDeactivate:
            tip->Hide();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
CTipInputWatcher *s_watcher = nullptr;
} // namespace

CRTFTipCtrl::CRTFTipCtrl()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    ++s_instances;
    m_timer.setSingleShot(true);
    m_timer.setInterval(HOVER_DELAY_MS);
    connect(&m_timer, &QTimer::timeout, this, &CRTFTipCtrl::OnTimer);
    s_tips.append(this);
    EnsureShared();
}

CRTFTipCtrl::~CRTFTipCtrl()
{
    m_timer.stop();
    s_tips.removeOne(this);
    // Cleared before the shared objects go, so that Shown() never hands out a tip being destroyed.
    if (s_shown == this)
        s_shown = nullptr;
    if (--s_instances == 0) {
        if (s_watcher) {
            qApp->removeEventFilter(s_watcher);
            delete s_watcher;
            s_watcher = nullptr;
            s_filterInstalled = false;
        }
        delete s_renderer;
        s_renderer = nullptr;
    }
}

void CRTFTipCtrl::EnsureShared()
{
    if (!s_filterInstalled && qApp) {
        s_watcher = new CTipInputWatcher;
        qApp->installEventFilter(s_watcher);
        s_filterInstalled = true;
    }
    if (!s_renderer) {
        s_renderer = new CRichEdit50Ctrl(nullptr);
        s_renderer->Create(RichEditStyle::MULTILINE, QRect(), nullptr, 2000);
        s_renderer->SetLimitText(10000000);
        s_renderer->document()->setDocumentMargin(0);
        s_renderer->hide();
    }
}

CRTFTipCtrl *CRTFTipCtrl::Shown()
{
    return s_shown;
}

CRichEdit50Ctrl *CRTFTipCtrl::SharedRenderer()
{
    return s_renderer;
}

int CRTFTipCtrl::InstanceCount()
{
    return s_instances;
}

bool CRTFTipCtrl::Create(QWidget *owner)
{
    m_owner = owner;
    resize(10, 10);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);
    // Twips are 1/1440 inch: at 96 dpi a pixel is 1440 / 96 = 15 twips. qMax keeps a reported dpi
    // of 0 from dividing by zero.
    m_twipsX = 1440.0 / qMax(1, logicalDpiX());
    m_twipsY = 1440.0 / qMax(1, logicalDpiY());
    m_created = true;
    return true;
}

void CRTFTipCtrl::Arm(const QRect &screenRect, const QString *text, const QByteArray *richText)
{
    if (!m_enabled || s_shown == this)
        return;
    // Must come before the new values are stored, as Hide clears the text and the area. It also
    // stops a running delay, so arming again starts the wait afresh.
    Hide();
    m_text = text ? *text : QString();
    m_richText = richText ? *richText : QByteArray();
    m_armed = screenRect;
    m_timer.start();
}

void CRTFTipCtrl::Hide()
{
    if (!m_created)
        return;
    m_timer.stop();
    hide();
    m_armed = QRect();
    m_text.clear();
    m_richText.clear();
    if (s_shown == this)
        s_shown = nullptr;
}

void CRTFTipCtrl::OnTimer()
{
    m_timer.stop();
    // A menu or a box that opened meanwhile keeps the tip away: it would
    // stand over their items.
    if (QApplication::activePopupWidget()) {
        Hide();
        return;
    }
    // A modal window blocks the rest of the program, so a tip comes up then just when its owner
    // lives inside that window. A tip without an owner is hidden.
    if (QWidget *modal = QApplication::activeModalWidget();
        modal && !(m_owner && m_owner->window() == modal)) {
        Hide();
        return;
    }
    if (m_armed.contains(CursorPos()))
        Show();
}

QRect CRTFTipCtrl::PlaceTip(const QPoint &cursor, const QSize &size, int xOffset, int yOffset,
                            const QSize &screen)
{
    QRect r(cursor + QPoint(xOffset, yOffset), size);
    // With a screen 1024 wide, a tip 300 wide and the cursor at 900, an offset of 5 gives left
    // 905; 905 + 300 exceeds 1024, so left becomes 724. A tip wider than the screen gets a
    // negative left.
    if (r.left() + r.width() > screen.width())
        r.moveLeft(screen.width() - r.width());
    if (r.top() + r.height() > screen.height())
        r.moveTop(screen.height() - r.height());
    return r;
}

void CRTFTipCtrl::Show()
{
    if (!m_created || s_shown == this)
        return;
    // The other tip's Hide resets s_shown, so it has to run before this tip is recorded there.
    if (CRTFTipCtrl *other = s_shown)
        other->Hide();
    setGeometry(PlaceTip(CursorPos(), QSize(m_width, m_height), m_xOffset, m_yOffset,
                         ScreenSize()));
    s_shown = this;
    show();
    raise();
}

void CRTFTipCtrl::FillRenderer()
{
    CRichEdit50Ctrl *r = s_renderer;
    if (!r)
        return;
    if (!m_text.isEmpty()) {
        const bool withRich = !m_richText.isEmpty();
        r->clear();
        RichCharFormat format;
        format.mask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_COLOR;
        format.faceName = QStringLiteral("Tahoma");
        format.height = g_bigFont ? 190 : 160;
        format.effects = withRich ? CFE_BOLD : 0;
        format.textColor = withRich ? MakeColorref(0, 0, 125) : 0;
        r->SetTextUnicode(&m_text);
        r->SetSel(0, -1);
        r->SetSelCharFormat2(format);
        const int end = r->GetTextLengthUnicode();
        // Collapses the selection behind the title; with the title still selected, the rich text
        // would replace it instead of following it.
        r->SetSel(end, end);
        if (withRich)
            r->StreamInRtf(&m_richText, true);
    } else {
        r->SetSel(0, -1);
        r->StreamInRtf(&m_richText, false);
    }
}

void CRTFTipCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    if (!s_renderer)
        return;
    // Filled again at each paint, because the renderer may still hold another tip's content.
    FillRenderer();
    // Tab stops every half inch, as the information sheets are laid out.
    const QRect area = rect().adjusted(4, 1, -4, 0);
    // The margins take 4 pixels off each side: a tip 200 wide wraps its text at 192. Whatever is
    // taller than the area is clipped.
    std::unique_ptr<QTextDocument> doc = LayoutContent(area.width());
    painter.translate(area.topLeft());
    doc->drawContents(&painter, QRectF(0, 0, area.width(), area.height()));
}

std::unique_ptr<QTextDocument> CRTFTipCtrl::LayoutContent(int width) const
{
    if (!s_renderer)
        return nullptr;
    // A copy, so that the hidden control's own wrapping cannot change it.
    std::unique_ptr<QTextDocument> doc(s_renderer->document()->clone());
    QTextOption option = doc->defaultTextOption();
    // At 96 dpi this puts a stop every 48 pixels.
    option.setTabStopDistance(logicalDpiX() / 2.0);
    option.setWrapMode(QTextOption::WordWrap);
    doc->setDefaultTextOption(option);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    return doc;
}

QPoint CRTFTipCtrl::CursorPos() const
{
    return QCursor::pos();
}

QSize CRTFTipCtrl::ScreenSize() const
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    // Stands in when there is no primary screen, so PlaceTip still has bounds to work with.
    return QSize(1024, 768);
}

bool CRTFTipCtrl::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
