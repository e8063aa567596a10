/*
 * Puts a pair of arrow buttons beside a line edit and turns clicks on them, and the Up and Down
 * keys pressed in the field, into changes of the number in its text. Both routes end in Step,
 * which parses the text afresh, adds the delta, clamps and writes the result back. No separate
 * copy of the number is kept, so typed text and stepped values cannot drift apart. The event
 * filter set in the constructor supplies the keys and the field's enabled state.
 */
#include "ui/spin_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace
{
// The number a field starts with: optional blanks and sign, then the digits.
int LeadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    while (end < t.size() && t[end].isDigit())
        ++end;
    bool ok = false;
    const qlonglong n = t.left(end).toLongLong(&ok);
    // No digits, or too many for 64 bits, gives 0; 3000000000 still converts and is cut to
    // INT_MAX.
    if (!ok)
        return 0;
    return int(std::clamp<qlonglong>(n, INT_MIN, INT_MAX));
}
} // namespace

CSpinButton::CSpinButton(QLineEdit *buddy, int minimum, int maximum, QWidget *parent)
    : QWidget(parent ? parent : buddy->parentWidget()), m_buddy(buddy), m_minimum(minimum),
      m_maximum(std::max(minimum, maximum))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    // Both arrows together are as high as the field.
    const int half = std::max(7, m_buddy->sizeHint().height() / 2);
    for (QToolButton *button : {m_up, m_down}) {
        button->setFixedHeight(half);
        // Without focus of their own, the arrows leave the keyboard in the field.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_buddy->installEventFilter(this);
}

void CSpinButton::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // std::clamp needs ordered bounds: SetRange(5, 2) gives 5 to 5.
    m_maximum = std::max(minimum, maximum);
}

void CSpinButton::Step(int delta)
{
    if (!m_buddy->isEnabled() || m_buddy->isReadOnly())
        return;
    // The sum is formed in 64 bits, so INT_MAX plus 1 reaches the clamp without overflowing.
    const qlonglong value = qlonglong(LeadingNumber(m_buddy->text())) + delta;
    const int clamped = int(std::clamp<qlonglong>(value, m_minimum, m_maximum));
    m_buddy->setText(QString::number(clamped));
    m_buddy->selectAll();
}

QSize CSpinButton::sizeHint() const
{
    const int half = std::max(7, m_buddy->sizeHint().height() / 2);
    // A field hint of 24 gives half 12, width 16 and height 24.
    return QSize(std::max(14, half * 4 / 3), 2 * half);
}

bool CSpinButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from the field itself.
            return true;
        }
    }
    if (watched == m_buddy && event->type() == QEvent::EnabledChange)
        setEnabled(m_buddy->isEnabled());
    return QWidget::eventFilter(watched, event);
}
