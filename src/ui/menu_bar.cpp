// The main window's menu bar and its keyboard.

#include "ui/menu_bar.h"

#include "shell/string_marker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Runs the keyboard side of a menu bar as a small state machine: nothing tracked, one entry hot,
// or one popup open. An event filter on the application and on the bar's own popups sends the keys
// of an open popup to OnPopupInput and the input of the bar's window to OnMenuInput. These move
// the state on through TrackPopup and SetTrackingState, while the popups' show and hide signals
// bring in changes that Qt makes itself. m_hot and m_open are positions in actions(), so LoadMenu
// drops the state before it replaces the entries.
CMenuBar::CMenuBar(QWidget *parent) : QMenuBar(parent)
{
    // A menu bar drawn by the platform would bypass paintEvent, and with it the frame of the hot
    // entry.
    setNativeMenuBar(false);
    // The focus is normally in some other widget, so the bar has to see keys before their
    // receivers do.
    qApp->installEventFilter(this);
}

CMenuBar::~CMenuBar()
{
    qApp->removeEventFilter(this);
}

void CMenuBar::LoadMenu(const MenuDefinition &menu, const PopupBuilder &builder)
{
    SetTrackingState(TRACK_NONE, -1);
    clear();
    for (const MenuEntry &entry : menu.popups) {
        const QString text = ApplyStringMarker(entry.text).section(QLatin1Char('\n'), 0, 0);
        // A skipped entry gets no popup, no builder call and no position, so the index below is
        // taken from the bar and not from menu.popups.
        if (text.isEmpty())
            continue;
        QMenu *popup = addMenu(text);
        popup->installEventFilter(this);
        connect(popup, &QMenu::aboutToHide, this, [this, popup]() { OnPopupHidden(popup); });
        // Popups the bar opens itself (a click, Alt with a mnemonic) are
        // tracked like the ones the keyboard opens.
        const int index = ButtonCount() - 1;
        connect(popup, &QMenu::aboutToShow, this, [this, index]() {
            if (m_open != index)
                SetTrackingState(TRACK_POPUP, index);
        });
        if (builder)
            builder(popup, entry);
    }
}

int CMenuBar::ButtonCount() const
{
    return int(actions().size());
}

// Null for an index out of range, so that Popup(m_open) can be asked while m_open is -1.
QMenu *CMenuBar::Popup(int index) const
{
    const QList<QAction *> list = actions();
    return index >= 0 && index < list.size() ? list[index]->menu() : nullptr;
}

QString CMenuBar::ButtonText(int index) const
{
    const QList<QAction *> list = actions();
    return index >= 0 && index < list.size() ? list[index]->text() : QString();
}

// Wraps at both ends: with 5 entries, previous of 0 is 4 and next of 4 is 0. From -1 it gives the
// last or the first entry.
int CMenuBar::NextButton(int index, bool previous) const
{
    const int n = ButtonCount();
    if (n == 0)
        return -1;
    if (previous)
        return index <= 0 ? n - 1 : index - 1;
    return index >= n - 1 ? 0 : index + 1;
}

// Compares without case against the character after the first '&'; when two entries share a
// mnemonic, the leftmost wins.
int CMenuBar::ButtonOfMnemonic(QChar c) const
{
    const QChar folded = c.toLower();
    for (int i = 0; i < ButtonCount(); ++i) {
        const QString text = ButtonText(i);
        const int amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).toLower() == folded)
            return i;
    }
    return -1;
}

void CMenuBar::SetTrackingState(TrackingState state, int index)
{
    // For an open popup m_open must match too, since m_hot alone does not tell which popup is
    // open.
    if (state == m_state && index == m_hot && (state != TRACK_POPUP || index == m_open))
        return;
    m_hot = state == TRACK_NONE ? -1 : index;
    if (state == TRACK_POPUP) {
        // A newly opened popup must not inherit the Escape mark of the one before.
        m_escape = false;
        m_open = index;
    } else {
        m_open = -1;
    }
    m_state = state;
    update();
}

void CMenuBar::TrackPopup(int index)
{
    QMenu *popup = Popup(index);
    if (!popup) {
        if (QMenu *open = Popup(m_open))
            open->hide();
        SetTrackingState(TRACK_NONE, -1);
        return;
    }
    // hide() emits aboutToHide at once; without this mark OnPopupHidden would take the change of
    // popups for leaving the bar.
    m_switching = m_open >= 0 && m_open != index;
    if (QMenu *open = Popup(m_open); open && open != popup)
        open->hide();
    m_switching = false;
    // The state is set before the popup shows, so the aboutToShow handler finds m_open already
    // equal to its index and does nothing.
    SetTrackingState(TRACK_POPUP, index);
    setActiveAction(actions()[index]);
    // The first item is selected, as when the popup is opened by the Down key.
    const QList<QAction *> items = popup->actions();
    for (QAction *item : items)
        if (!item->isSeparator() && item->isVisible()) {
            popup->setActiveAction(item);
            break;
        }
}

// Acts only for the popup that is tracked; one hidden after the state was reset finds m_open at -1
// and is ignored.
void CMenuBar::OnPopupHidden(QMenu *popup)
{
    if (m_switching || Popup(m_open) != popup)
        return;
    // Escape leaves the entry hot; anything else leaves the bar.
    if (m_escape) {
        const int index = m_open;
        m_state = TRACK_NONE;
        SetTrackingState(TRACK_BUTTON, index);
    } else {
        SetTrackingState(TRACK_NONE, -1);
    }
}

// An event refused here can arrive a second time, through the popup's own filter after the
// application's; the refusing paths change no state, so that is harmless.
bool CMenuBar::OnPopupInput(QMenu *popup, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int index = m_open;
    if (index < 0 || Popup(index) != popup)
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
        TrackPopup(NextButton(index, true));
        return true;
    case Qt::Key_Right:
        // An item that opens a submenu takes the arrow itself.
        if (QAction *active = popup->activeAction(); active && active->menu())
            return false;
        TrackPopup(NextButton(index, false));
        return true;
    case Qt::Key_Escape:
        // Must be set before hide(), because OnPopupHidden runs inside that call and reads it.
        m_escape = true;
        popup->hide();
        return true;
    default:
        return false;
    }
}

bool CMenuBar::OnMenuInput(QObject *receiver, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    // Keys of dialogs and other windows are not the bar's business.
    if (!widget || widget->window() != window())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (widget != this && m_state == TRACK_BUTTON)
            SetTrackingState(TRACK_NONE, -1);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (m_state == TRACK_POPUP)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool alt = k == Qt::Key_Alt;
    const bool f10 = k == Qt::Key_F10 && !(mods & (Qt::ShiftModifier | Qt::ControlModifier)) &&
                     !(mods & Qt::AltModifier);
    if (alt || f10) {
        if (type == QEvent::KeyPress) {
            // Only a first press arms the toggle; the release carries it out. In Alt+F the F
            // disarms it, so letting go of Alt afterwards does nothing.
            if (!key->isAutoRepeat())
                m_altAlone = true;
        } else if (m_altAlone && !key->isAutoRepeat()) {
            m_altAlone = false;
            // Index 0 matters only when turning hot; for TRACK_NONE SetTrackingState stores -1
            // whatever is passed.
            if (ButtonCount() > 0)
                SetTrackingState(m_state == TRACK_NONE ? TRACK_BUTTON : TRACK_NONE, 0);
        }
        return true;
    }
    if (type == QEvent::KeyRelease)
        return false;
    m_altAlone = false;
    if (m_state == TRACK_BUTTON) {
        switch (k) {
        case Qt::Key_Escape:
            SetTrackingState(TRACK_NONE, -1);
            return true;
        case Qt::Key_Space:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            TrackPopup(m_hot);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int next = NextButton(m_hot, k == Qt::Key_Left);
            // With a single entry next equals m_hot; the cleared state keeps SetTrackingState from
            // returning early.
            m_state = TRACK_NONE;
            SetTrackingState(TRACK_BUTTON, next);
            return true;
        }
        default:
            break;
        }
    }
    const QString text = key->text();
    const bool letter = (k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z);
    if (letter && ((mods & Qt::AltModifier) || m_state == TRACK_BUTTON) &&
        !(mods & Qt::ControlModifier)) {
        // Qt's codes for these keys equal the characters '0' to '9' and 'A' to 'Z', so the code
        // converts directly.
        const int button = ButtonOfMnemonic(QChar(k));
        if (button >= 0) {
            TrackPopup(button);
            return true;
        }
        // Only a plain letter in the hot state is swallowed with a beep; an unmatched Alt+letter
        // goes on to its receiver.
        if (m_state == TRACK_BUTTON && !(mods & Qt::AltModifier)) {
            QApplication::beep();
            return true;
        }
    }
    // Any other key ends the hot state and still reaches the focused widget.
    if (m_state != TRACK_NONE)
        SetTrackingState(TRACK_NONE, -1);
    return false;
}

bool CMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *popup = qobject_cast<QMenu *>(watched)) {
        if (popup->parent() == this || Popup(m_open) == popup)
            if (OnPopupInput(popup, event))
                return true;
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Only events that reach a widget itself; Qt offers them to the app's
        // filters once per receiver.
        if (watched->isWidgetType() && OnMenuInput(watched, event))
            return true;
    }
    return false;
}

void CMenuBar::paintEvent(QPaintEvent *event)
{
    QMenuBar::paintEvent(event);
    if (m_state != TRACK_BUTTON || m_hot < 0 || m_hot >= ButtonCount())
        return;
    // The hot entry without an open popup: a raised frame.
    QPainter painter(this);
    // drawRect with a one pixel pen covers one pixel more than the rectangle's size, so a 40 wide
    // entry needs a 39 wide rectangle.
    const QRect r = actionGeometry(actions()[m_hot]).adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(r);
}
