#include "ui/wait_popup.h"

#include "platform/display_loss.h"
#include "ui/bundle_images.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

CWaitPopup::CWaitPopup() : QWidget(nullptr)
{
    m_boldFont = QApplication::font("QMenu");
    m_boldFont.setWeight(QFont::Bold);
    setAttribute(Qt::WA_OpaquePaintEvent); // the paint routine fills everything
}

CWaitPopup::~CWaitPopup()
{
    qApp->removeEventFilter(this);
    if (g_pWaitPopup == this)
        g_pWaitPopup = nullptr;
}

bool CWaitPopup::Create(QWidget *owner, const QList<QPixmap> *images, int imageIndex)
{
    m_owner = owner;
    m_images = images;
    m_imageIndex = imageIndex;
    setParent(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setCursor(Qt::WaitCursor);
    resize(300, 50);
    QRect area;
    if (owner)
        area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(150, 25));
    show();
    repaint();
    // A message or question raised during the work must be read and answered:
    // the popup steps aside while such a window is up.
    qApp->installEventFilter(this);
    return true;
}

bool CWaitPopup::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        watched != this) {
        auto *window = static_cast<QWidget *>(watched);
        if (type == QEvent::Show && window->isWindow() && window->isModal() && !m_modal) {
            m_modal = window;
            m_steppedAside = true;
            hide();
        } else if (type == QEvent::Hide && window == m_modal) {
            m_modal = nullptr;
            m_steppedAside = false;
            show();
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CWaitPopup::SetText(const QString &text)
{
    m_text = text;
    if (!MayPumpPaintEvents())
        return;
    if (m_steppedAside && m_modal.isNull()) {
        // The window it stepped aside for went without being hidden first.
        m_steppedAside = false;
        show();
    }
    repaint();
    // Windows move and repaint; input stays queued until the work is done.
    // Timers and sockets wait as well, so that nothing else starts working on
    // the project in the middle of the operation.
    PumpPaintEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    raise();
}

void CWaitPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw(&painter);
}

void CWaitPopup::Draw(QPainter *painter)
{
    if (!painter) {
        repaint();
        return;
    }
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor face = palette().color(QPalette::Button);
    QRect r = rect();
    painter->save();
    painter->setPen(shadow);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    painter->fillRect(r, face);

    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (m_images && m_imageIndex >= 0 && m_imageIndex < m_images->size()) {
        const QPixmap &image = m_images->at(m_imageIndex);
        const int xy = (r.height() - LogicalHeight(image)) / 2 + 2;
        painter->drawPixmap(xy, xy, image);
        textRect.setLeft(textRect.left() + LogicalWidth(image) + 2);
    }
    painter->setFont(m_boldFont);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    painter->restore();
}
