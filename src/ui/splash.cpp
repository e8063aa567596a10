/*
 * Shows a borderless picture during start-up and takes it away once the main window exists, or
 * earlier if the flags allow. CSplash::Start creates the window, whose Create loads the picture,
 * centres and paints itself and starts the timer. Every way of closing ends in the window's close,
 * which deletes the window; its destroyed signal then deletes the CSplash, and that clears the
 * caller's pointer. The picture comes from the language bundle or, for the splash bitmap alone,
 * from the drawing code here.
 */
#include "ui/splash.h"

#include "shell/tal_app.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

CSplash *g_pSplash = nullptr;

bool CDib::Load(int id)
{
    if (const QImage image = LoadBundleBitmap(id); !image.isNull())
        return Load(image);
    // Other ids have no substitute, so a missing bitmap makes the load fail.
    if (id == CTalApp::SPLASH_BITMAP)
        return Load(DrawSplashPicture());
    return false;
}

bool CDib::Load(const QImage &image)
{
    m_image = image;
    return !m_image.isNull();
}

void CDib::Draw(QPainter &painter, const QRect &destination, const QRect &source) const
{
    if (m_image.isNull())
        return;
    // The source is settled first because an empty destination takes its size from it.
    const QRect from = source.isEmpty() ? m_image.rect() : source;
    const QRect to = destination.isEmpty() ? QRect(QPoint(0, 0), from.size()) : destination;
    painter.drawImage(to, m_image, from);
}

QImage DrawSplashPicture()
{
    constexpr int WIDTH = 480;
    constexpr int HEIGHT = 300;
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, HEIGHT);
    sky.setColorAt(0.0, QColor(0x1f, 0x3a, 0x5f));
    sky.setColorAt(1.0, QColor(0x0e, 0x1c, 0x2e));
    // A new QImage holds undefined pixels; this fill covers the whole of it.
    p.fillRect(image.rect(), sky);

    // Coding stripes beside a page of text: what the program is about.
    const QRect page(300, 46, 130, 170);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRoundedRect(page, 6, 6);
    p.setBrush(QColor(0xb8, 0xb4, 0xa8));
    for (int line = 0; line < 11; ++line) {
        const int width = (line % 4 == 3) ? 60 : 100;
        p.drawRect(page.left() + 14, page.top() + 16 + line * 13, width, 4);
    }
    const QColor stripes[] = {QColor(0xe0, 0x4b, 0x3a), QColor(0x3a, 0x9b, 0xe0),
                              QColor(0x5c, 0xb8, 0x5c), QColor(0xe8, 0xb0, 0x30)};
    // Each pair is a first text line and the line after the last, at 13 pixels a line: {2, 8}
    // starts at 46 + 12 + 26 = 84 and is 78 high.
    const int spans[][2] = {{0, 4}, {2, 8}, {5, 7}, {7, 11}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(stripes[i]);
        const int x = page.left() - 16 - (i % 2) * 9;
        const int top = page.top() + 12 + spans[i][0] * 13;
        p.drawRoundedRect(QRect(x, top, 5, (spans[i][1] - spans[i][0]) * 13), 2, 2);
        // The same colour with an alpha of 70 marks the lines on the page and lets them show
        // through.
        p.setBrush(QColor(stripes[i].red(), stripes[i].green(), stripes[i].blue(), 70));
        p.drawRect(page.left() + 10, top + 2, 108, (spans[i][1] - spans[i][0]) * 13 - 4);
    }

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(30, 70, 260, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TALVER"));
    title.setPixelSize(56);
    p.setFont(title);
    p.setPen(QColor(0xe8, 0xb0, 0x30));
    p.drawText(QRect(30, 118, 260, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("2007"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(0xc8, 0xd4, 0xe4));
    p.drawText(QRect(32, 186, 260, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Qualitative Data Analysis"));
    p.drawText(QRect(32, 206, 260, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("for Linux"));

    p.setPen(QColor(0x5a, 0x70, 0x90));
    p.drawLine(0, HEIGHT - 40, WIDTH, HEIGHT - 40);
    // The return value is formed before local objects are destroyed, so painting is ended
    // explicitly first.
    p.end();
    return image;
}

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The picture coming or going never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Single shot, because OnTimer starts the timer again itself while it has to wait.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The application is asked at each call, so a main window created later is found; the function
    // can be replaced.
    m_mainWindow = [] { return theApp.GetMainWnd(); };
}

CSplashWnd::~CSplashWnd()
{
    // The main window comes to the front once the picture has gone.
    if (QWidget *main = m_mainWindow ? m_mainWindow() : nullptr) {
        main->raise();
        main->activateWindow();
    }
}

bool CSplashWnd::Create(int bitmapId, int timeoutMs, int flags)
{
    // Loading comes first, so a failure leaves nothing on the screen.
    if (!m_dib.Load(bitmapId))
        return false;
    m_timeout = timeoutMs;
    m_flags = flags;
    setCursor((flags & FLAG_CLOSE_ON_INPUT) ? Qt::ArrowCursor : Qt::WaitCursor);
    setFixedSize(m_dib.Size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // Paints at once instead of waiting for the event loop, which start-up may keep busy.
    repaint();
    // With -1 the timer stays off, and the window remains until input or a close request ends it.
    if (m_timeout != -1)
        m_timer.start(m_timeout);
    return true;
}

void CSplashWnd::OnTimer()
{
    // With a time-out of 3000 and a main window appearing at 3150, the checks at about 3000 and
    // 3100 start the timer again and the one at about 3200 closes.
    if (!(m_flags & FLAG_NO_WAIT_FOR_MAIN) && !(m_mainWindow && m_mainWindow())) {
        m_timer.start(RECHECK_MS);
        return;
    }
    close();
}

void CSplashWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_dib.Draw(painter);
}

void CSplashWnd::keyPressEvent(QKeyEvent *event)
{
    if (m_flags & FLAG_CLOSE_ON_INPUT) {
        // Queued, so the window closes after this handler has returned.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CSplashWnd::mousePressEvent(QMouseEvent *event)
{
    if (m_flags & FLAG_CLOSE_ON_INPUT) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CSplashWnd::closeEvent(QCloseEvent *event)
{
    // Deletion after a close is deferred, and the timer must not fire in between.
    m_timer.stop();
    event->accept();
}

CSplash::CSplash(CSplash **self) : m_pSelf(self)
{
    if (m_pSelf)
        *m_pSelf = this;
}

CSplash::~CSplash()
{
    // A pointer that has since been set to another splash is left alone.
    if (m_pSelf && *m_pSelf == this)
        *m_pSelf = nullptr;
}

CSplashWnd *CSplash::CreateSplashWindow(int bitmapId, int timeoutMs, int flags)
{
    auto *wnd = new CSplashWnd;
    if (!wnd->Create(bitmapId, timeoutMs, flags)) {
        // Deletion on close does not apply to a window that was never closed, so it is deleted by
        // hand.
        delete wnd;
        return nullptr;
    }
    return wnd;
}

CSplash *CSplash::Start(int bitmapId, int timeoutMs, quint16 flags, CSplash **self)
{
    // The pointer is set before the window exists, as the owner expects.
    auto *splash = new CSplash(self);
    splash->m_pWnd = CreateSplashWindow(bitmapId, timeoutMs, flags);
    if (!splash->m_pWnd) {
        // The destructor also sets `*self` back to null.
        delete splash;
        return nullptr;
    }
    // All on one thread: the object cannot be read while it deletes itself.
    QObject::connect(splash->m_pWnd, &QObject::destroyed, [splash] { delete splash; });
    return splash;
}

void CSplash::CloseSplash()
{
    // The QPointer turns null when the window is destroyed, which makes a late call harmless.
    if (m_pWnd)
        QMetaObject::invokeMethod(m_pWnd.data(), &QWidget::close, Qt::QueuedConnection);
}

void CloseStartupSplash()
{
    if (g_pSplash)
        g_pSplash->CloseSplash();
}
