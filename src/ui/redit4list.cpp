#include "ui/redit4list.h"

#include "platform/rich_text_document.h"
#include "ui/rich_edit50_ctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QWheelEvent>

namespace
{
QPointer<CREdit4List> s_active;
QRect s_activeRect;
} // namespace

CREdit4List::CREdit4List()
{
    // One editor at a time: the previous one goes without a result.
    DestroyActive();
    s_active = this;
    qApp->installEventFilter(this);
}

CREdit4List::~CREdit4List()
{
    qApp->removeEventFilter(this);
    if (s_active == this)
        s_active = nullptr;
}

CREdit4List *CREdit4List::Active()
{
    return s_active;
}

bool CREdit4List::AcceptActiveIn(const QWidget *window)
{
    CREdit4List *editor = s_active;
    if (!editor || !window || !window->isAncestorOf(editor))
        return false;
    editor->EndEdit(true);
    return true;
}

QRect CREdit4List::ActiveRect()
{
    return s_active ? s_activeRect : QRect();
}

bool CREdit4List::Create(QWidget *parent, QWidget *owner, const QRect &rect, const QString &text,
                         int textLimit, int item)
{
    if (!parent)
        return false;
    setParent(parent);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A click on the editor is the editor's own: a right click, which the
    // edit field leaves alone, would otherwise open the menu of the row
    // beneath inside the click still on its way to the editor.
    setAttribute(Qt::WA_NoMousePropagation);
    m_owner = owner ? owner : parent;
    m_item = item;
    m_limit = textLimit;
    setGeometry(rect);
    s_activeRect = QRect(parent->mapToGlobal(rect.topLeft()), rect.size());

    m_edit = new CRichEdit50Ctrl(this);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->Create(RichEditStyle::CHILD | RichEditStyle::VISIBLE | RichEditStyle::AUTOHSCROLL |
                       RichEditStyle::NOHIDESEL,
                   QRect(QPoint(0, 0), rect.size()).adjusted(2, 2, -2, -2), this,
                   EDIT_CONTROL_ID);
    m_edit->SetTextMode(TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_MULTICODEPAGE);
    m_edit->SetLimitText(textLimit);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->document()->setDocumentMargin(1);
    RichCharFormat format;
    format.mask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_STRIKEOUT;
    format.faceName = QStringLiteral("Tahoma");
    format.height = 160;
    m_edit->SetCharFormatAll(format);
    m_edit->SetTextUnicode(&text);
    // The field holds at most the limit: what is typed beyond it is dropped.
    connect(m_edit, &QTextEdit::textChanged, this, [this] {
        if (m_limit <= 0)
            return;
        const QString current = m_edit->GetTextUnicode();
        if (current.size() > m_limit) {
            const QSignalBlocker block(m_edit);
            QTextCursor cursor(m_edit->document());
            cursor.setPosition(m_limit);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            m_edit->moveCursor(QTextCursor::End);
        }
    });
    show();
    m_edit->SetSel(0, -1);
    m_edit->setFocus();
    return true;
}

QString CREdit4List::GetText()
{
    if (m_edit)
        m_text = m_edit->GetTextUnicode().trimmed();
    return m_text;
}

void CREdit4List::EndEdit(bool accepted)
{
    if (s_active != this)
        return;
    if (accepted)
        GetText();
    // Cleared first, so that nothing the owner does ends this edit again.
    s_active = nullptr;
    qApp->removeEventFilter(this);
    QPointer<CREdit4List> self(this);
    if (auto *owner = dynamic_cast<CCellEditOwner *>(m_owner.data()))
        owner->OnCellEditDone(this, accepted);
    if (self)
        self->Dispose();
}

void CREdit4List::DestroyActive()
{
    if (CREdit4List *editor = s_active) {
        s_active = nullptr;
        editor->Dispose();
    }
}

void CREdit4List::Dispose()
{
    qApp->removeEventFilter(this);
    m_lifetime.Retire(this);
}

bool CREdit4List::Holds(const QObject *object) const
{
    // Across windows: the edit field's own menu is a window of its own.
    for (; object; object = object->parent())
        if (object == this)
            return true;
    return false;
}

bool CREdit4List::eventFilter(QObject *watched, QEvent *event)
{
    if (s_active != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Keys typed into another window (a menu, a dialog) are theirs.
        if (watched != this &&
            !(watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched))))
            break;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EndEdit(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            EndEdit(false);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!s_activeRect.contains(mouse->globalPosition().toPoint()) && !Holds(watched))
            EndEdit(true);
        break;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!s_activeRect.contains(wheel->globalPosition().toPoint()) && !Holds(watched))
            EndEdit(true);
        break;
    }
    case QEvent::ApplicationDeactivate:
        EndEdit(true);
        break;
    case QEvent::FocusOut:
        // Leaving the field by the keyboard or for another window ends the
        // edit as a click elsewhere does; the field's own menu does not.
        if (watched == m_edit &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            EndEdit(true);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CREdit4List::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Base));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
}
