#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

// A picture of the language bundle, drawn at its own size.
class CDib
{
public:
    // Bitmap `id` of the language bundle (":/lang/bitmaps/<id>.png" or .bmp);
    // the product picture (the splash bitmap) is drawn by the program when the
    // bundle carries none. False when there is no picture.
    bool Load(int id);
    bool Load(const QImage &image);
    bool IsNull() const { return m_image.isNull(); }
    QSize Size() const { return m_image.size(); }
    const QImage &Image() const { return m_image; }

    // Nothing is drawn without a picture. Empty rectangles mean the whole
    // picture; the source defaults to the whole picture and the destination
    // to the source; different sizes are stretched.
    void Draw(QPainter &painter, const QRect &destination = QRect(),
              const QRect &source = QRect()) const;

private:
    QImage m_image;
};

// The product picture shown while the program starts, drawn in code.
QImage DrawSplashPicture();

// The borderless, topmost splash window.
class CSplashWnd : public QWidget
{
    Q_OBJECT
public:
    // A key press or mouse click closes the splash (and the arrow cursor
    // shows instead of the wait cursor).
    static constexpr int FLAG_CLOSE_ON_INPUT = 1;
    // Close at the time-out without waiting for the main window.
    static constexpr int FLAG_NO_WAIT_FOR_MAIN = 4;
    // How often the splash looks again for the main window after its time-out.
    static constexpr int RECHECK_MS = 100;

    CSplashWnd();
    ~CSplashWnd() override;

    // False (and no window) when the picture cannot be loaded. A time-out of
    // -1 means none.
    virtual bool Create(int bitmapId, int timeoutMs, int flags);

    // Answers whether the application's main window exists; the default asks
    // the application object.
    std::function<QWidget *()> m_mainWindow;

    int TimeoutMs() const { return m_timeout; }
    int Flags() const { return m_flags; }
    bool IsTimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void OnTimer();

    CDib m_dib;
    QTimer m_timer;
    int m_timeout = -1;
    int m_flags = 0;
};

// The splash of the start. It runs on the UI thread (windows live on no other
// thread here), so it paints whenever start-up lets events through. The
// object lives as long as its window and deletes itself when the window has
// gone; `*self` points at it until then.
class CSplash
{
public:
    // Shows the splash at once and stores it in `*self`; null (and `*self`
    // null) when there is no picture to show.
    static CSplash *Start(int bitmapId, int timeoutMs, quint16 flags, CSplash **self);

    CSplash(const CSplash &) = delete;
    CSplash &operator=(const CSplash &) = delete;

    // Asks the window to close (queued, like any close request from outside);
    // nothing when it is already gone.
    void CloseSplash();
    CSplashWnd *Window() const { return m_pWnd; }

private:
    CSplash(CSplash **self);
    ~CSplash();
    static CSplashWnd *CreateSplashWindow(int bitmapId, int timeoutMs, int flags);

    CSplash **m_pSelf;
    QPointer<CSplashWnd> m_pWnd;
};

// The splash of this run; null once it has closed.
extern CSplash *g_pSplash;
// Closes the splash when it still shows (for the main frame).
void CloseStartupSplash();
