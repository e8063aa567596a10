#include "ui/flat_combo_box.h"

#include "platform/text_utils.h"
#include "ui/control_id.h"
#include "ui/ui_utils.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace
{
constexpr int SLOT_ROLE = Qt::UserRole + 0x4C;
constexpr int ITEM_HEIGHT = 16;
const QColor GREY(120, 120, 120);
const QColor LIGHT_GREY(200, 200, 200);

void DrawFrame(QPainter &p, const QRect &r, const QColor &c)
{
    Draw3dRect(p, r, c, c);
}

void DrawArrow(QPainter &p, const QRect &area, const QColor &color, int drop)
{
    // A 7-pixel-wide downward arrow, centred.
    const int x = area.left() + (area.width() - 7) / 2;
    const int y = area.top() + (area.height() - 4) / 2 + drop;
    for (int row = 0; row < 4; ++row)
        p.fillRect(x + row, y + row, 7 - 2 * row, 1, color);
}
} // namespace

class CFlatComboBox::CItemDelegate : public QStyledItemDelegate
{
public:
    explicit CItemDelegate(CFlatComboBox *box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.row() < 0)
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        p->fillRect(option.rect,
                    selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        const QString text = m_box->GetItemText(index.row());
        p->save();
        p->setFont(m_box->font());
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        QString shown = text;
        if (!shown.isEmpty())
            EllipsizeText(p->fontMetrics(), shown, r.width() + 4, 0);
        p->drawText(r.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    shown);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(qMax(0, m_box->width() - 4), ITEM_HEIGHT);
    }

private:
    CFlatComboBox *m_box;
};

CFlatComboBox::CFlatComboBox(QColor borderColor, QWidget *parent)
    : QComboBox(parent), m_borderColor(borderColor)
{
    setItemDelegate(new CItemDelegate(this));
    setMouseTracking(true);
    // Every way an item leaves the list (removeItem, clear, the model) frees its slot.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &CFlatComboBox::OnRowsAboutToBeRemoved);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_ids.clear();
        m_valid.clear();
    });
}

CFlatComboBox::~CFlatComboBox() = default;

bool CFlatComboBox::Create(quint32 style, const QRect &rect, QWidget *parent, int id)
{
    if (style & FLAT_TOOLBAR_LOOK) {
        style &= ~FLAT_TOOLBAR_LOOK;
        m_look = FLAT_TOOLBAR_LOOK;
    }
    m_style = style | CREATE_STYLE_BITS;
    setParent(parent);
    setGeometry(rect);
    SetControlId(this, id);
    setFocusPolicy(Qt::StrongFocus);
    if (parent && parent->isVisible())
        show();
    return true;
}

int CFlatComboBox::AddItem(int position, const QString &text, quint32 id)
{
    const int n = count();
    if (position < 0)
        position = n;
    if (position > n)
        return -1;
    int slot = int(m_valid.indexOf(quint16(0)));
    if (slot < 0) {
        slot = int(m_ids.size());
        m_ids.append(id);
        m_valid.append(1);
    } else {
        m_ids[slot] = id;
        m_valid[slot] = 1;
    }
    insertItem(position, text, QVariant(slot));
    setItemData(position, slot, SLOT_ROLE);
    return position;
}

int CFlatComboBox::SlotOf(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    bool ok = false;
    const int slot = itemData(index, SLOT_ROLE).toInt(&ok);
    return ok ? slot : -1;
}

quint32 CFlatComboBox::GetItemId(int index) const
{
    const int slot = SlotOf(index);
    if (slot < 0 || slot >= m_ids.size() || !m_valid[slot])
        return 0;
    return m_ids[slot];
}

QString CFlatComboBox::GetItemText(int index) const
{
    // The list's own text is the only one: items added through addItem or
    // renamed through setItemText read and paint like those of AddItem.
    if (index < 0 || index >= count())
        return QString();
    return itemText(index);
}

QString CFlatComboBox::GetCurrentText() const
{
    const int index = currentIndex();
    // Typing over a selected entry leaves the box without a selection: what
    // the user typed is the text then, not the entry it started from.
    if (index < 0 || (isEditable() && currentText() != itemText(index)))
        return isEditable() ? currentText() : QString();
    return GetItemText(index);
}

namespace
{
// What the user typed into an editable box and left without choosing it.
// Qt takes a typed entry that matches an item for picked when the editing
// ends, and the editing also ends when the user merely clicks or tabs
// elsewhere (or opens the list). Such an end picks nothing: the box shows
// again what it showed before the user started typing in it.
class CTypedEntry : public QObject
{
public:
    explicit CTypedEntry(CFlatComboBox *box) : QObject(box), m_box(box) {}
    // The editor is being left right now.
    bool Leaving() const { return m_leaving; }
    // What was typed was taken: nothing to give back.
    void Taken() { m_started = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && !m_started) {
            m_started = true;
            m_index = m_box->currentIndex();
            m_text = m_box->currentText();
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            m_leaving = true;
            // QObject::event is public: the box ends the editing as it would.
            static_cast<QObject *>(watched)->event(event);
            m_leaving = false;
            // The list opened, or another program in front: the user is
            // still at the box and comes back to what was typed.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
                !m_started)
                return true;
            m_started = false;
            if (m_box->currentIndex() != m_index)
                m_box->setCurrentIndex(m_index);
            if (m_box->currentText() != m_text)
                m_box->setEditText(m_text);
            return true;
        }
        return false;
    }

private:
    CFlatComboBox *m_box;
    bool m_started = false;
    bool m_leaving = false;
    int m_index = -1;
    QString m_text;
};
} // namespace

void CFlatComboBox::ConnectChosen(QObject *context, const std::function<void()> &chosen)
{
    QLineEdit *edit = lineEdit();
    // The box has the focus for its editor, and hands its focus events on.
    auto *typed = edit ? new CTypedEntry(this) : nullptr;
    if (typed)
        installEventFilter(typed);
    connect(this, &QComboBox::activated, context, [typed, chosen] {
        if (typed && typed->Leaving())
            return;
        if (typed)
            typed->Taken();
        chosen();
    });
    if (!edit)
        return;
    connect(edit, &QLineEdit::returnPressed, context, [this, typed, chosen] {
        // The entry typed becomes the box's selection before it is taken, so
        // that the end of the editing finds nothing new to report.
        const int listed = findText(currentText(), Qt::MatchFixedString);
        if (listed >= 0 && listed != currentIndex())
            setCurrentIndex(listed);
        typed->Taken();
        chosen();
    });
}

void CFlatComboBox::ResetContent()
{
    clear();
    m_ids.clear();
    m_valid.clear();
}

int CFlatComboBox::CompareItem(int index1, int index2) const
{
    if (index1 < 0 || index2 < 0 || index1 >= count() || index2 >= count())
        return 0;
    const int c = QString::compare(itemText(index1), itemText(index2), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CFlatComboBox::ReleaseSlot(int slot)
{
    if (slot < 0 || slot >= m_ids.size())
        return;
    if (slot == m_ids.size() - 1) {
        m_ids.removeLast();
        m_valid.removeLast();
    } else {
        m_ids[slot] = 0;
        m_valid[slot] = 0;
    }
}

void CFlatComboBox::OnRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int row = last; row >= first; --row)
        ReleaseSlot(SlotOf(row));
}

QSize CFlatComboBox::sizeHint() const
{
    QSize size = QComboBox::sizeHint();
    size.setHeight(qMax(size.height(), ITEM_HEIGHT + 6));
    return size;
}

QRect CFlatComboBox::ButtonRect() const
{
    const QRect inner = rect().adjusted(2, 3, -2, -3);
    const int side = inner.height();
    return QRect(inner.right() - side + 1, inner.top(), side, side);
}

void CFlatComboBox::SetState(State state, bool pressed)
{
    if (state == m_state && pressed == m_pressed)
        return;
    m_state = state;
    m_pressed = pressed;
    update();
}

void CFlatComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor fieldBack = isEnabled() ? pal.color(QPalette::Base) : face;
    const QColor fieldText =
        isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
    const QColor black(0, 0, 0);
    QRect r = rect();

    // Frame, from the outside in.
    DrawFrame(p, r, face);
    r.adjust(1, 1, -1, -1);
    if (m_look == FLAT_TOOLBAR_LOOK) {
        if (m_state == STATE_NORMAL) {
            DrawFrame(p, r, face);
            DrawFrame(p, r.adjusted(0, 1, 0, -1), face);
            DrawFrame(p, r.adjusted(1, 1, -1, -1), fieldBack);
        } else if (m_state == STATE_HOT) {
            Draw3dRect(p, r, GREY, m_borderColor);
            Draw3dRect(p, r.adjusted(1, 1, -1, -1), GREY, face);
        } else {
            Draw3dRect(p, r, black, m_borderColor);
            Draw3dRect(p, r.adjusted(1, 1, -1, -1), black, LIGHT_GREY);
        }
    } else {
        Draw3dRect(p, r, m_state == STATE_FOCUSED ? black : GREY, m_borderColor);
        DrawFrame(p, r.adjusted(1, 1, -1, -1), fieldBack);
    }

    // Field and its text.
    const QRect button = ButtonRect();
    QRect field = rect().adjusted(2, 3, -2, -3);
    field.setRight(button.left() - 1);
    field.adjust(0, -1, 0, 1);
    p.fillRect(field, fieldBack);
    const QRect textRect = field.adjusted(2, 2, 0, 0);
    QString text = GetCurrentText();
    if (!text.isEmpty())
        EllipsizeText(p.fontMetrics(), text, textRect.width() + 2, 0);
    p.setPen(fieldText);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    // Drop-down button.
    QRect square = button;
    if (m_look == FLAT_TOOLBAR_LOOK) {
        p.fillRect(square, face);
        if (m_state == STATE_HOT)
            Draw3dRect(p, square.adjusted(1, 0, -1, 0), m_borderColor, GREY);
        else if (m_state == STATE_FOCUSED && !m_pressed)
            Draw3dRect(p, square.adjusted(1, 0, -1, 0), m_borderColor, black);
    } else {
        square.adjust(-2, -1, 0, 1);
        p.fillRect(square, face);
        if (m_state != STATE_FOCUSED || !m_pressed)
            Draw3dRect(p, square.adjusted(1, 0, 0, 0), m_borderColor,
                       m_state == STATE_FOCUSED ? black : GREY);
    }
    DrawArrow(p, square, isEnabled() ? black : pal.color(QPalette::Disabled, QPalette::Text),
              1 + (m_pressed ? 1 : 0));
}

void CFlatComboBox::mouseMoveEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && m_state == STATE_NORMAL && !(event->buttons() & Qt::LeftButton))
        SetState(STATE_HOT, false);
    else if (!inside && m_state == STATE_HOT)
        SetState(STATE_NORMAL, false);
    QComboBox::mouseMoveEvent(event);
}

void CFlatComboBox::leaveEvent(QEvent *event)
{
    if (m_state == STATE_HOT)
        SetState(STATE_NORMAL, false);
    QComboBox::leaveEvent(event);
}

void CFlatComboBox::mousePressEvent(QMouseEvent *event)
{
    if (m_pressed)
        SetState(m_state, false);
    else if (ButtonRect().contains(event->position().toPoint()))
        SetState(m_state, true);
    QComboBox::mousePressEvent(event);
}

void CFlatComboBox::focusInEvent(QFocusEvent *event)
{
    SetState(STATE_FOCUSED, m_pressed);
    QComboBox::focusInEvent(event);
}

void CFlatComboBox::focusOutEvent(QFocusEvent *event)
{
    // The popup list takes the focus while it is open; the box stays focused then.
    if (event->reason() != Qt::PopupFocusReason)
        SetState(STATE_NORMAL, false);
    QComboBox::focusOutEvent(event);
}

void CFlatComboBox::showPopup()
{
    SetState(m_state, true);
    QComboBox::showPopup();
}

void CFlatComboBox::hidePopup()
{
    QComboBox::hidePopup();
    SetState(m_state, false);
    repaint(ButtonRect());
}
