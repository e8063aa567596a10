/*
 * Small modal popups opened at a point, and a titled number dialog, with the popup geometry worked
 * out in free functions that need no window. A captionless popup measures its texts and sizes
 * itself on its first show, then is moved onto the screen. Its base class draws the frame, lets
 * the background be dragged and notes the last mouse or key input through an application-wide
 * filter. If that input was a click, done arms a guard that outlives the popup and swallows the
 * rest of a double click.
 */
#include "ui/popup_dialogs.h"

#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QToolButton>

#include <algorithm>
#include <climits>

QPoint PlacePopup(int x, int y, QSize size, const QRect &screen, int alternativeTop)
{
    // On a screen of 1024 by 768 at the origin, a popup 100 wide asked for at x 1000 would end at
    // 1100, so it moves to 1024 - 100 - 5 = 919. The + 1 is needed because QRect::right() and
    // bottom() name the last pixel inside, here 1023 and 767.
    if (x < screen.left())
        x = screen.left() + 5;
    if (x + size.width() > screen.right() + 1)
        x = screen.right() + 1 - size.width() - 5;
    // A popup that would run off the bottom goes above instead, its lower edge at alternativeTop:
    // with 750 and a height of 40 it opens at y 710.
    if (y + size.height() > screen.bottom() + 1)
        y = alternativeTop - size.height();
    // Whatever was asked for, the popup lies wholly on the screen: one that
    // opens off it would wait, modal and unseen, for a key pressed blind.
    x = qMax(screen.left(), qMin(x, screen.right() + 1 - size.width()));
    // The outer qMax wins when the popup is larger than the screen, so its top left corner stays
    // visible and the far side is cut.
    y = qMax(screen.top(), qMin(y, screen.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

// Each button is its text plus padding, and the popup grows to fit both. With texts 40 and 30
// wide, the first button spans 14 to 74, the second starts at 76 and is 50 wide, and the width is
// 76 + 50 + 5 = 131 plus the frame on both sides. The rectangles are relative to the area inside
// the frame.
TwoButtonLayout LayoutTwoButtons(int popupHeight, QSize firstText, QSize secondText)
{
    TwoButtonLayout layout;
    const int top1 = (popupHeight - 2 * POPUP_FRAME - firstText.height() - 5) / 2;
    layout.first = QRect(14, top1, firstText.width() + 20, firstText.height() + 6);
    const int top2 = (popupHeight - 2 * POPUP_FRAME - secondText.height() - 5) / 2;
    layout.second = QRect(layout.first.left() + layout.first.width() + 2, top2,
                          secondText.width() + 20, secondText.height() + 6);
    layout.width = layout.second.left() + layout.second.width() + 2 * POPUP_FRAME + 5;
    return layout;
}

// Tops and heights come from the template, while the horizontal places follow from the caption's
// text. A caption 50 wide gets 60, so the edit starts at 17 + 60 + 5 = 82; with an edit 70 wide,
// OK lies at 162 and Cancel at 178, directly beside it.
QuickInputLayout LayoutQuickInput(int popupHeight, const QRect &templateCaption,
                                  int captionTextWidth, const QRect &templateEdit)
{
    QuickInputLayout layout;
    layout.caption =
        QRect(17, templateCaption.top(), captionTextWidth + 10, templateCaption.height());
    layout.edit = QRect(layout.caption.left() + layout.caption.width() + 5, templateEdit.top(),
                        templateEdit.width(), templateEdit.height());
    const int top = (popupHeight - (2 * POPUP_FRAME + 16)) / 2;
    layout.ok = QRect(layout.edit.left() + layout.edit.width() + 10, top, 16, 16);
    layout.cancel = QRect(layout.ok.left() + 16, top, 16, 16);
    layout.width = layout.cancel.left() + layout.cancel.width() + 2 * POPUP_FRAME + 5;
    return layout;
}

// Mode 1 allows 20 to 10000, any other mode 0 to 100: 5 becomes 20 in mode 1 and stays 5 in mode
// 0. CNumberEntryDlg::Minimum and Maximum repeat these limits, so change them together.
int ClampNumberEntry(int value, int mode)
{
    const int low = mode == 1 ? 20 : 0;
    const int high = mode == 1 ? 10000 : 100;
    return qBound(low, value, high);
}

namespace
{

// A point between or outside the screens falls back to the primary screen, and with no screen at
// all to a fixed rectangle, so PlacePopup has bounds to work with in each case.
QRect ScreenAt(QPoint point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The rest of a double click whose first click ended a popup. The popup is
// gone before the second click comes, and that click would reach the row
// beneath: the object that slid into the place of the one just deleted.
// Clicks at the popup's place within the double-click time of the ending
// click, and any there before the program has settled after the popup's
// answer, are swallowed, each press with its release.
class CEndingClickGuard : public QObject
{
public:
    CEndingClickGuard(const QRect &area, quint64 endTime) : m_area(area), m_endTime(endTime)
    {
        // Widened by the distance within which the system still counts two clicks as one double
        // click, since the second may land slightly off the first.
        const int slack = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        m_area.adjust(-slack, -slack, slack, slack);
        qApp->installEventFilter(this);
        // The answer's work runs once the popup's loop has returned; this
        // comes after it.
        QMetaObject::invokeMethod(this, [this] { m_settled = true; }, Qt::QueuedConnection);
    }
    // One guard exists at a time: an earlier one is deleted, which also takes its filter off the
    // application. The new one belongs to qApp because the popup that armed it may be destroyed
    // before the second click arrives.
    static void Arm(const QRect &area, quint64 endTime)
    {
        delete s_guard;
        s_guard = new CEndingClickGuard(area, endTime);
        s_guard->setParent(qApp);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Signed, so that a press stamped before the ending click gives a negative number and
            // not a huge one. With an end time of 5000 and an interval of 400, a press at 5200 is
            // within the double click and one at 5600 is not.
            const qint64 since = qint64(mouse->timestamp()) - qint64(m_endTime);
            const bool inDoubleClick =
                since >= 0 && since <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
            if ((inDoubleClick || !m_settled) &&
                m_area.contains(mouse->globalPosition().toPoint())) {
                // Remembered by button, so that the matching release is swallowed too and the
                // widget beneath gets no release without a press.
                m_swallowing |= mouse->button();
                return true;
            }
            if (!m_swallowing && event->type() == QEvent::MouseButtonPress)
                Disarm(); // a click of its own: the guard's time is over
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Releases of buttons whose press was let through pass on untouched.
            if (!(m_swallowing & mouse->button()))
                return false;
            m_swallowing &= ~mouse->button();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Called from within eventFilter, so the object may only be deleted later. The filter is
    // removed and s_guard cleared at once: no further event reaches this guard, and the next Arm
    // does not delete it a second time.
    void Disarm()
    {
        if (s_guard == this)
            s_guard = nullptr;
        qApp->removeEventFilter(this);
        deleteLater();
    }

    static inline QPointer<CEndingClickGuard> s_guard;
    QRect m_area;
    quint64 m_endTime;
    bool m_settled = false;
    Qt::MouseButtons m_swallowing;
};

} // namespace

// --- captionless popups --------------------------------------------------------

CDragPopupDlg::CDragPopupDlg(int templateId, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_templateId(templateId)
{
    setModal(true);
    // The strip follows the focus in and out of the popup.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    // Which input answers the popup: a click ends it with a guard behind.
    qApp->installEventFilter(this);
}

CDragPopupDlg::~CDragPopupDlg()
{
    qApp->removeEventFilter(this);
}

// Installed on the application, so it sees events for child widgets before they do. The release
// that makes a button emit clicked is therefore already noted when done runs. Events are only
// observed here; the base class decides whether they go on.
bool CDragPopupDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Input to other windows is ignored, so it cannot change what counts as the popup's last
    // input.
    const bool inside =
        watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched)));
    if (inside) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_lastInputTime = mouse->timestamp();
            m_lastInputWasClick = true;
            // The popup's place from the click itself: under a window
            // manager the place the program knows may still be the one it
            // asked for, not the one the popup was shown at.
            const QPointF inPopup =
                static_cast<QWidget *>(watched)->mapTo(this, mouse->position());
            // The global position less the position inside the popup gives the popup's corner: a
            // click at (530, 410) that lies at (30, 10) in the popup puts the corner at (500,
            // 400).
            m_lastInputArea = QRect((mouse->globalPosition() - inPopup).toPoint(), size());
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A popup answered by key needs no guard, and arming one would swallow an unrelated
            // click at that place.
            m_lastInputWasClick = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// accept and reject both end here. The guard is armed before QDialog::done, which hides the popup
// and would make the isVisible test fail. The flag is then cleared so that a popup shown again
// does not start with an old click.
void CDragPopupDlg::done(int result)
{
    if (m_lastInputWasClick && isVisible())
        CEndingClickGuard::Arm(m_lastInputArea, m_lastInputTime);
    m_lastInputWasClick = false;
    QDialog::done(result);
}

// Focus on the popup itself does not count, only focus on one of its children.
bool CDragPopupDlg::HasFocusInside() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && focus != this && isAncestorOf(focus);
}

void CDragPopupDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    // A raised frame of POPUP_FRAME pixels stands in for the dialog frame.
    for (int i = 0; i < POPUP_FRAME; ++i) {
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, hence the extra - 1 on the right and bottom.
        const QRect r = rect().adjusted(i, i, -i - 1, -i - 1);
        painter.setPen(i == 0 ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light));
        painter.drawRect(r);
    }
    const QColor strip = HasFocusInside() ? pal.color(QPalette::Active, QPalette::Highlight)
                                          : pal.color(QPalette::Mid);
    painter.fillRect(QRect(POPUP_FRAME, POPUP_FRAME, 7, height() - 2 * POPUP_FRAME), strip);
}

void CDragPopupDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update();
}

// Reached for presses that no child control has taken, so the popup is dragged by its background.
// The mouse is grabbed so that moves and the release still arrive when the pointer leaves the
// popup.
void CDragPopupDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragStart = event->globalPosition().toPoint();
        grabMouse();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CDragPopupDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - m_dragStart));
        // The start moves along with the pointer, so each event adds only the step since the last
        // one. Global coordinates are needed because local ones shift with the window.
        m_dragStart = now;
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CDragPopupDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        releaseMouse();
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// Uses the current size, so the popup must have its final size before this call. The anchor only
// picks the screen.
void CDragPopupDlg::Place(QPoint anchor, int x, int y, int alternativeTop)
{
    move(PlacePopup(x, y, size(), ScreenAt(anchor), alternativeTop));
}

// --- two buttons -----------------------------------------------------------------

CTwoButtonPopupDlg::CTwoButtonPopupDlg(QWidget *parent, int x, int y, const QString &firstCaption,
                                       const QString &secondCaption, int alternativeTop)
    : CDragPopupDlg(209, parent), m_x(x), m_y(y), m_alternativeTop(alternativeTop),
      m_firstCaption(firstCaption), m_secondCaption(secondCaption)
{
    m_first = new CFlatIconButton(this);
    m_second = new CFlatIconButton(this);
    SetControlId(m_first, 1);
    SetControlId(m_second, 2);
    connect(m_first, &QAbstractButton::clicked, this, &QDialog::accept);
    // The second button rejects, so a caller cannot tell it from Escape.
    connect(m_second, &QAbstractButton::clicked, this, &QDialog::reject);
    resize(100, HEIGHT);
}

// Sizes the popup before placing it, since Place reads size(). Both captions are measured in the
// first button's font.
void CTwoButtonPopupDlg::Layout()
{
    const QFontMetrics fm(m_first->font());
    const TwoButtonLayout layout =
        LayoutTwoButtons(HEIGHT, QSize(fm.horizontalAdvance(m_firstCaption), fm.height()),
                         QSize(fm.horizontalAdvance(m_secondCaption), fm.height()));
    // The layout counts in the client area, inside the frame.
    m_first->setGeometry(layout.first.translated(POPUP_FRAME, POPUP_FRAME));
    m_first->setText(m_firstCaption);
    m_second->setGeometry(layout.second.translated(POPUP_FRAME, POPUP_FRAME));
    m_second->setText(m_secondCaption);
    resize(layout.width, HEIGHT);
    Place(QPoint(m_x, m_y), m_x - 5, m_y, m_alternativeTop);
}

void CTwoButtonPopupDlg::showEvent(QShowEvent *event)
{
    // Laid out on the first show only, so a popup that was dragged, hidden and shown again keeps
    // its place.
    if (!m_laidOut) {
        m_laidOut = true;
        Layout();
        m_first->setFocus();
    }
    CDragPopupDlg::showEvent(event);
}

// --- quick input -----------------------------------------------------------------

CQuickInputBar::CQuickInputBar(QWidget *parent, int x, int y, const QString &caption,
                               int alternativeTop)
    : CDragPopupDlg(208, parent), m_x(x), m_y(y), m_alternativeTop(alternativeTop),
      m_caption(caption)
{
    m_static = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_ok = new CFlatIconButton(this);
    m_cancel = new CFlatIconButton(this);
    SetControlId(m_static, 1017);
    SetControlId(m_edit, 1019);
    SetControlId(m_ok, 1);
    SetControlId(m_cancel, 2);
    // Places of the template, in client coordinates.
    m_static->setGeometry(0, 7, 60, 14);
    m_edit->setGeometry(0, 5, 70, 18);
    m_ok->SetImageList(124, QColor(0, 255, 255), 16);
    m_ok->SetToolTipText(UiString(57345));
    m_cancel->SetImageList(20114, QColor(0, 255, 255), 16);
    m_cancel->SetToolTipText(UiString(57346));
    m_ok->m_noBorder = true;
    m_cancel->m_noBorder = true;
    // Nine significant digits are enough for a float to survive being written and read back. The C
    // locale writes a decimal point, which ReadValue tries first.
    m_edit->setText(QLocale::c().toString(double(m_value), 'g', 9));
    connect(m_ok, &QAbstractButton::clicked, this, &CQuickInputBar::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::returnPressed, this, &CQuickInputBar::accept);
    resize(100, HEIGHT);
}

// Reads the template places from the controls and then overwrites them with places moved by the
// frame. A second run would start from the moved ones and push the caption and edit further down,
// which the m_laidOut test in showEvent prevents.
void CQuickInputBar::Layout()
{
    const QRect caption = m_static->geometry();
    const QRect edit = m_edit->geometry();
    const QuickInputLayout layout = LayoutQuickInput(
        HEIGHT, caption, m_static->fontMetrics().horizontalAdvance(m_caption), edit);
    m_static->setGeometry(layout.caption.translated(POPUP_FRAME, POPUP_FRAME));
    m_static->setText(m_caption);
    m_edit->setGeometry(layout.edit.translated(POPUP_FRAME, POPUP_FRAME));
    m_ok->setGeometry(layout.ok.translated(POPUP_FRAME, POPUP_FRAME));
    m_cancel->setGeometry(layout.cancel.translated(POPUP_FRAME, POPUP_FRAME));
    resize(layout.width, HEIGHT);
    // The edit comes to lie near the click.
    Place(QPoint(m_x, m_y), m_x + layout.edit.height() - layout.edit.left(), m_y,
          m_alternativeTop);
}

void CQuickInputBar::showEvent(QShowEvent *event)
{
    if (!m_laidOut) {
        m_laidOut = true;
        Layout();
        m_edit->setFocus();
        m_edit->selectAll();
    }
    CDragPopupDlg::showEvent(event);
}

bool CQuickInputBar::ReadValue(bool report)
{
    const QString text = m_edit->text().trimmed();
    bool ok = false;
    // The C locale is tried first and the user's locale second, so where the comma is the decimal
    // sign both "2.5" and "2,5" are read as two and a half.
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        value = QLocale().toDouble(text, &ok);
    if (!ok) {
        if (report)
            QMessageBox::warning(this, g_appTitle, UiString(61715));
        return false;
    }
    if (value < 0 || value > MAX_VALUE) {
        if (report)
            QMessageBox::warning(
                this, g_appTitle,
                UiFormat(UiString(61716), {QStringLiteral("0"), QStringLiteral("10000000")}));
        return false;
    }
    // Reached only when no check failed; a refused text leaves m_value unchanged.
    m_value = float(value);
    return true;
}

// A refused value keeps the popup open with the whole text selected, ready to be typed over.
void CQuickInputBar::accept()
{
    if (!ReadValue(true)) {
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}

// --- number entry ----------------------------------------------------------------

CNumberEntryDlg::CNumberEntryDlg(QWidget *parent, int value, unsigned char mode)
    : CLocalizedDialog(220, parent), m_value(value), m_mode(mode)
{
    setWindowTitle(QStringLiteral("@STR61718"));
    m_static = new QLabel(QStringLiteral("@STR61719"), this);
    m_edit = new QLineEdit(this);
    m_spin = new QWidget(this);
    auto *spin = m_spin;
    m_up = new QToolButton(spin);
    m_down = new QToolButton(spin);
    m_ok = new QPushButton(QStringLiteral("@STR57345"), this);
    m_cancel = new QPushButton(QStringLiteral("@STR57346"), this);
    auto *ok = m_ok;
    auto *cancel = m_cancel;
    SetControlId(m_static, 1164);
    SetControlId(m_edit, 1111);
    SetControlId(spin, 1110);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // Holding an arrow repeats its clicked signal, and each one runs Step once.
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    ok->setDefault(true);

    m_static->setGeometry(10, 12, 170, 16);
    m_edit->setGeometry(10, 32, 80, 22);
    spin->setGeometry(90, 32, 16, 22);
    m_up->setGeometry(0, 0, 16, 11);
    m_down->setGeometry(0, 11, 16, 11);
    ok->setGeometry(120, 10, 80, 24);
    cancel->setGeometry(120, 40, 80, 24);
    setFixedSize(210, 74);

    m_edit->installEventFilter(this);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(ok, &QPushButton::clicked, this, &CNumberEntryDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CNumberEntryDlg::Minimum() const
{
    return m_mode == MODE_WRAP_WIDTH ? 20 : 0;
}

int CNumberEntryDlg::Maximum() const
{
    return m_mode == MODE_WRAP_WIDTH ? 10000 : 100;
}

// The label's final text must be set before FitToTexts, which measures it.
bool CNumberEntryDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (m_mode == MODE_WRAP_WIDTH) {
        setWindowTitle(UiString(33253));
        m_static->setText(UiString(5792));
    }
    FitToTexts();
    m_edit->setText(QString::number(m_value));
    m_edit->setFocus();
    m_edit->selectAll();
    return true;
}

void CNumberEntryDlg::FitToTexts()
{
    // The template's label ran on under the buttons, which cut a longer
    // text ("Zeilenbreite in Zeichen ...").
    constexpr int MARGIN = 10;
    constexpr int GAP = 14;
    // The column is as wide as the label or the edit with its arrows, whichever is wider. At the
    // constructor's places the latter is 106 - 10 = 96, which keeps the buttons at 10 + 96 + 14 =
    // 120; a label 150 wide moves them to 174.
    const int column = qMax(m_spin->geometry().right() + 1 - MARGIN, m_static->sizeHint().width());
    m_static->setGeometry(MARGIN, m_static->y(), column, m_static->height());
    const int buttons = MARGIN + column + GAP;
    const int buttonWidth =
        std::max({m_ok->width(), m_ok->sizeHint().width(), m_cancel->sizeHint().width()});
    m_ok->setGeometry(buttons, m_ok->y(), buttonWidth, m_ok->height());
    m_cancel->setGeometry(buttons, m_cancel->y(), buttonWidth, m_cancel->height());
    setFixedSize(buttons + buttonWidth + MARGIN, height());
}

// The text is rewritten only when clamping changed the number. Text whose parsed number is in
// range stays as typed, and accept judges it more strictly.
void CNumberEntryDlg::CommitEdit()
{
    const QString text = m_edit->text();
    const int typed = ParseLeadingInt(text);
    const int clamped = ClampNumberEntry(typed, m_mode == MODE_WRAP_WIDTH ? 1 : 0);
    if (clamped != typed)
        m_edit->setText(QString::number(clamped));
}

void CNumberEntryDlg::Step(int delta)
{
    // Stepped in 64 bits: a huge typed number must not wrap round to the other end.
    const qint64 stepped = qint64(ParseLeadingInt(m_edit->text())) + delta;
    // The bounds apply after the step: at 100 in the 0 to 100 mode an up click stays at 100, and a
    // typed 150 stepped down becomes 149 and then 100.
    const int value = ClampNumberEntry(int(qBound(qint64(INT_MIN), stepped, qint64(INT_MAX))),
                                       m_mode == MODE_WRAP_WIDTH ? 1 : 0);
    m_edit->setText(QString::number(value));
}

bool CNumberEntryDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on afterwards, so the edit still does its own work on losing the focus.
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        CommitEdit();
    return CLocalizedDialog::eventFilter(watched, event);
}

void CNumberEntryDlg::accept()
{
    bool ok = false;
    // The whole text has to be a number that fits an int; an empty field or 99999999999 brings the
    // message and keeps the dialog open, with m_value unchanged.
    const int value = m_edit->text().trimmed().toInt(&ok);
    if (!ok) {
        QMessageBox::warning(this, g_appTitle, UiString(61717));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // A value typed and confirmed with Enter never lost the focus: it is
    // brought into range here as well, so a weight above 100 cannot pass.
    m_value = ClampNumberEntry(value, m_mode == MODE_WRAP_WIDTH ? 1 : 0);
    m_edit->setText(QString::number(m_value));
    QDialog::accept();
}
