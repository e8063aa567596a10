#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>

// A flat push button with an image, a caption, a tooltip, hot tracking and an
// optional toggle (check) state. Its image list holds four square images:
// normal, hot or focused, down, disabled.
class CFlatIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum ImageIndex { IMAGE_NORMAL = 0, IMAGE_HOT = 1, IMAGE_DOWN = 2, IMAGE_DISABLED = 3 };

    explicit CFlatIconButton(QWidget *parent = nullptr);
    ~CFlatIconButton() override;

    // Images from bitmap `bitmapId` of the language bundle, squares of
    // `imageWidth`; `background` is the mask colour of a raster strip. False
    // when the bitmap cannot be loaded (the button then keeps its previous
    // images).
    bool SetImageList(int bitmapId, QColor background, int imageWidth);
    bool SetImageList(const QImage &strip, QColor background, int imageWidth);
    int ImageWidth() const { return m_imageWidth; }

    void SetToolTipText(const QString &text);
    void UpdateToolTipText(const QString &text);
    QString ToolTipText() const { return m_toolTipText; }

    // Shows the button pushed or released (radio-like groups release the others).
    void SetChecked(bool down);
    bool IsDown() const { return m_down; }
    bool IsHot() const { return m_hot; }
    bool HasFocusState() const { return m_focused; }

    // The image the button shows in its current state.
    int CurrentImageIndex() const;

    // Options the owner sets directly.
    bool m_giveFocusBack = false;
    bool m_striped = false;
    int m_stripeStyle = 0;
    bool m_toggle = false;
    bool m_noBorder = false;
    bool m_darkShadow = false;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // False (keeping the old images) for an empty list.
    bool UseImages(const QList<QPixmap> &images, int imageWidth);
    void ReturnFocus();
    void DrawFace(QPainter &p, const QRect &r) const;

    QString m_toolTipText;
    bool m_hot = false;
    bool m_down = false;
    bool m_focused = false;
    bool m_savedDown = false;
    bool m_pressing = false; // the left button went down on us and is still down
    QList<QPixmap> m_images;
    int m_imageWidth = 0;
    QFont m_normalFont;
    QFont m_boldFont;
    QPointer<QWidget> m_previousFocus;
};

// The face colour shifted by 4 * step in every channel, wrapping at 256.
QColor OffsetFaceColor(QColor color, int step);

// The four-row stripes of a view's caption band, by pixel row counted from
// the band's first striped row: fixed colours while active, the face colour
// offset by 3, 2, 0 and 1 steps while inactive. Striped caption buttons paint
// the same pattern (style 1 the active one) so that it runs on through them.
QColor CaptionStripeColor(int row, bool active, QColor face);
