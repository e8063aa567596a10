#pragma once

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class CRichEdit50Ctrl;
class QTextDocument;

// The tool tip of the panes and the modeler: after the cursor has rested for
// the hover delay over an area its owner armed, a small popup shows a plain
// title and/or rich text near the cursor. Any key, button or wheel turn, or
// leaving the armed area, hides it. All tips draw through one shared hidden
// rich edit; at most one is shown at a time.
class CRTFTipCtrl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HOVER_DELAY_MS = 500;
    static constexpr int TIMER_ID = 1010;

    CRTFTipCtrl();
    ~CRTFTipCtrl() override;

    // Makes the popup window for the owner. False when it could not be made.
    bool Create(QWidget *owner);
    bool IsCreated() const { return m_created; }

    // Set directly by the owner.
    bool m_enabled = false;
    int m_width = 0;
    int m_height = 0;
    int m_xOffset = 5;
    int m_yOffset = 21;

    // Arms the tip over a rectangle in screen coordinates; ignored while the
    // tip is disabled or is the one shown.
    void Arm(const QRect &screenRect, const QString *text, const QByteArray *richText);
    void Hide();
    bool IsArmed() const { return m_timer.isActive(); }
    QRect ArmedRect() const { return m_armed; }
    QString Text() const { return m_text; }
    QByteArray RichText() const { return m_richText; }
    double TwipsPerPixelX() const { return m_twipsX; }
    double TwipsPerPixelY() const { return m_twipsY; }

    // The hover delay has passed: shows the tip when the cursor is still in
    // the armed area.
    void OnTimer();
    // Shows the tip at the cursor.
    void Show();
    // Puts the tip's content into the shared renderer (what painting draws).
    void FillRenderer();
    // A copy of the renderer's content laid out at a width, as it is drawn;
    // null without a renderer.
    std::unique_ptr<QTextDocument> LayoutContent(int width) const;

    // Where a tip of that size goes for a cursor position: moved by the
    // offsets and kept inside the screen on the right and at the bottom.
    static QRect PlaceTip(const QPoint &cursor, const QSize &size, int xOffset, int yOffset,
                          const QSize &screen);
    static CRTFTipCtrl *Shown();
    static CRichEdit50Ctrl *SharedRenderer();
    static int InstanceCount();

protected:
    // The cursor and the screen, replaceable for tests.
    virtual QPoint CursorPos() const;
    virtual QSize ScreenSize() const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static void EnsureShared();

    QPointer<QWidget> m_owner;
    bool m_created = false;
    QTimer m_timer;
    QRect m_armed;
    QByteArray m_richText;
    QString m_text;
    double m_twipsX = 1.0;
    double m_twipsY = 1.0;
};
