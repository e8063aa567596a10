/*
 * Runs a flat push button from a few flags (hot, down, focused, pressing) that the mouse, key and
 * focus handlers change and the painting code only reads. A press saves the earlier down state in
 * m_savedDown, and the release uses it to toggle or restore the button. Left clicks and Space are
 * handled here without the base class, so the handlers emit clicked themselves, after the flags
 * have settled. The widget that had the focus before is remembered, so that ReturnFocus can hand
 * the keys back when m_giveFocusBack is set.
 */
#include "ui/flat_icon_button.h"

#include "platform/color_utils.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QColor OffsetFaceColor(QColor color, int step)
{
    return ColorFromColorref(OffsetColor(ColorrefFromColor(color), step));
}

QColor CaptionStripeColor(int row, bool active, QColor face)
{
    static const QColor ACTIVE[4] = {QColor(210, 228, 239), QColor(206, 225, 236),
                                     QColor(194, 217, 229), QColor(197, 220, 231)};
    static const int INACTIVE_STEPS[4] = {3, 2, 0, 1};
    // The second modulo keeps negative rows inside the tables: row -1 gives (-1 + 4) % 4 = 3,
    // where a single % would index at -1.
    const int phase = ((row % 4) + 4) % 4;
    return active ? ACTIVE[phase] : OffsetFaceColor(face, INACTIVE_STEPS[phase]);
}

CFlatIconButton::CFlatIconButton(QWidget *parent) : QAbstractButton(parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and hovering would not set
    // m_hot.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_normalFont = font();
    m_normalFont.setPointSize(8);
    m_boldFont = m_normalFont;
    m_boldFont.setBold(true);
    // A focus-in event does not say who lost the focus, so the application's signal is used. The
    // old widget may be null, and then there is nothing to go back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == this && old != this)
            m_previousFocus = old;
    });
}

CFlatIconButton::~CFlatIconButton() = default;

bool CFlatIconButton::SetImageList(int bitmapId, QColor background, int imageWidth)
{
    return UseImages(LoadBundleImages(bitmapId, background, imageWidth), imageWidth);
}

bool CFlatIconButton::SetImageList(const QImage &strip, QColor background, int imageWidth)
{
    // The background colour marks the transparent pixels.
    return UseImages(SplitImageStrip(strip, background, imageWidth), imageWidth);
}

bool CFlatIconButton::UseImages(const QList<QPixmap> &images, int imageWidth)
{
    if (images.isEmpty())
        return false;
    m_images = images;
    m_imageWidth = imageWidth;
    update();
    return true;
}

void CFlatIconButton::SetToolTipText(const QString &text)
{
    m_toolTipText = text;
    m_hot = false;
    setToolTip(text);
}

// Leaves m_hot as it is, where SetToolTipText clears it.
void CFlatIconButton::UpdateToolTipText(const QString &text)
{
    m_toolTipText = text;
    setToolTip(text);
}

// Emits no clicked, so a handler of that signal can release the other buttons of a group without
// setting off further clicks.
void CFlatIconButton::SetChecked(bool down)
{
    m_down = down;
    update();
}

// The order of the tests decides: disabled beats everything, and a button that is both hovered and
// focused shows the down image even though it is not down.
int CFlatIconButton::CurrentImageIndex() const
{
    if (!isEnabled())
        return IMAGE_DISABLED;
    if (m_down || (m_hot && m_focused))
        return IMAGE_DOWN;
    if (m_hot || m_focused)
        return IMAGE_HOT;
    return IMAGE_NORMAL;
}

QSize CFlatIconButton::sizeHint() const
{
    // Measured in bold, the font of the pushed state, so that the caption still fits when the
    // button goes down. With 16-pixel images, a font height of 13 and a caption 40 wide, side is
    // max(22, 21) = 22 and the width 22 + 48 = 70; without a caption the button is a square.
    const QFontMetrics fm(m_boldFont);
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + 8;
    const int side = qMax(m_imageWidth + 6, fm.height() + 8);
    return QSize(qMax(side, m_imageWidth + 6 + textWidth), side);
}

void CFlatIconButton::ReturnFocus()
{
    // Does nothing if a click handler has already moved the focus elsewhere. Passing the focus on
    // runs focusOutEvent, which forgets the remembered widget.
    if (m_giveFocusBack && hasFocus() && m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

void CFlatIconButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    m_hot = true;
    // Must be read before m_down is overwritten; the release needs the state from before the
    // press.
    m_savedDown = m_down;
    m_down = true;
    m_pressing = true;
    // A button that takes no focus (a view's caption buttons) leaves the
    // keys where the user had them.
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
}

void CFlatIconButton::mouseMoveEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // Acts only when the pointer crosses the edge, so each crossing swaps the two states once. A
    // button that was up has down/saved = true/false when pressed, false/true when dragged off and
    // true/false again when dragged back on.
    if (inside && !m_hot) {
        m_hot = true;
        if (m_pressing)
            std::swap(m_down, m_savedDown); // dragged back on: pushed again
        update();
    } else if (!inside && m_hot) {
        m_hot = false;
        if (m_pressing)
            std::swap(m_down, m_savedDown); // dragged off: shows up again
        else
            ReturnFocus();
        update();
    }
    event->accept();
}

void CFlatIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    m_pressing = false;
    if (!m_hot) {
        // Released outside: no click; m_down already holds the state from before the press.
        ReturnFocus();
        update();
        event->accept();
        return;
    }
    // With the pointer inside, m_savedDown is the state from before the press: a toggle button
    // takes its opposite, a plain one comes up.
    m_down = m_toggle ? !m_savedDown : false;
    if (!rect().contains(event->position().toPoint()))
        m_hot = false;
    update();
    emit clicked(m_down);
    ReturnFocus();
    event->accept();
}

void CFlatIconButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        // Repeats of a held key are swallowed: saving again would store the pushed state, and a
        // toggle button that was up would end up released.
        if (!event->isAutoRepeat()) {
            m_savedDown = m_down;
            if (!m_down) {
                m_down = true;
                update();
            }
        }
        event->accept();
        return;
    }
    m_savedDown = m_down;
    QAbstractButton::keyPressEvent(event);
}

void CFlatIconButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_down = m_toggle && !m_savedDown;
        update();
        emit clicked(m_down);
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void CFlatIconButton::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    update();
    QAbstractButton::focusInEvent(event);
}

void CFlatIconButton::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    m_previousFocus = nullptr;
    m_hot = false;
    // A toggle button keeps m_down because it is its check state; for a plain button it only means
    // a push, which ends with the focus.
    if (!m_toggle)
        m_down = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void CFlatIconButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void CFlatIconButton::leaveEvent(QEvent *event)
{
    // While the left button is held the moves keep arriving; only hovering ends here.
    if (m_hot && !m_pressing) {
        m_hot = false;
        ReturnFocus();
        update();
    }
    QAbstractButton::leaveEvent(event);
}

void CFlatIconButton::DrawFace(QPainter &p, const QRect &r) const
{
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    if (m_striped) {
        // A caption button's top lies two rows into the caption's pattern.
        for (int y = r.top(); y <= r.bottom(); ++y)
            p.fillRect(r.left(), y, r.width(), 1,
                       CaptionStripeColor(y - r.top() + 2, m_stripeStyle == 1, face));
        return;
    }
    if (m_down && !m_hot && !m_focused) {
        // The checked look: a half-tone of highlight on face.
        p.fillRect(r, face);
        p.fillRect(r, QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
        return;
    }
    p.fillRect(r, face);
}

void CFlatIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    QRect r = rect();
    const QColor highlight = pal.color(QPalette::Light);
    const QColor shadow = m_darkShadow ? pal.color(QPalette::Shadow) : pal.color(QPalette::Mid);

    // The focus frame is left out on buttons that give the focus back. It takes one pixel on each
    // side, so the face and the edge below are drawn inside it.
    if (m_focused && !m_giveFocusBack) {
        if (m_down)
            Draw3dRect(p, r, pal.color(QPalette::Shadow), highlight);
        else
            Draw3dRect(p, r, pal.color(QPalette::Button), pal.color(QPalette::Shadow));
        r.adjust(1, 1, -1, -1);
    }
    DrawFace(p, r);
    // m_noBorder drops the edge only at rest; a hot or pushed button still gets one.
    if (m_down)
        Draw3dRect(p, r, pal.color(QPalette::Mid), highlight);
    else if (m_hot || !m_noBorder)
        Draw3dRect(p, r, highlight, shadow);

    const int shift = m_down ? 1 : 0;
    int imageX = 0;
    if (!m_images.isEmpty()) {
        // The images are square, so one offset serves for x and y: a height of 24 with 16-pixel
        // images gives 5, or 6 while pushed.
        imageX = (height() - m_imageWidth) / 2 + 1 + shift;
        // A strip with fewer than four images shows its last one for the states it lacks.
        const int index = qMin(CurrentImageIndex(), int(m_images.size()) - 1);
        p.drawPixmap(imageX, imageX, m_images[index]);
    }
    const QString caption = text();
    if (caption.isEmpty())
        return;
    p.setFont(m_down ? m_boldFont : m_normalFont);
    const QFontMetrics fm = p.fontMetrics();
    const int margin = m_images.isEmpty() ? 0 : (height() - m_imageWidth) / 2 + 1;
    // Centres the caption but keeps it clear of the image. At width 100, height 24 and a 16-pixel
    // image, a caption 40 wide starts at 5 + 30 = 35; one 80 wide would start at 15 and is moved
    // to 5 + 16 + 2 = 23.
    int x = margin + (width() - fm.horizontalAdvance(caption)) / 2;
    if (!m_images.isEmpty())
        x = qMax(x, imageX + m_imageWidth + 2);
    const int y = (height() - fm.height()) / 2;
    const QRect textRect(x + shift, y + shift, width(), fm.height());
    if (!isEnabled()) {
        // Embossed: a light copy one pixel right and down, the grey text on top.
        p.setPen(highlight);
        p.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::TextSingleLine, caption);
        p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
    } else if (m_hot) {
        p.setPen(pal.color(QPalette::Highlight));
    } else {
        p.setPen(pal.color(QPalette::ButtonText));
    }
    p.drawText(textRect, Qt::AlignLeft | Qt::TextSingleLine, caption);
}
