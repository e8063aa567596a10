#include "ui/font_boxes.h"

#include "platform/rich_text_document.h"
#include "ui/flat_combo_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace
{
bool HasFocusInside(const QWidget *box)
{
    const QWidget *focus = QApplication::focusWidget();
    return box && focus && (focus == box || box->isAncestorOf(focus));
}

void ShowInBox(CFlatComboBox *box, const QString &text)
{
    if (box && !HasFocusInside(box) && box->currentText() != text)
        box->setEditText(text);
}

// Lets the box take its Return as usual, then keeps the key from the
// box's parents.
class CReturnEndsHere : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // QObject::event is public: the box handles the key as it would.
        static_cast<QObject *>(watched)->event(event);
        event->accept();
        return true;
    }
};
} // namespace

void ShowSelectionFont(CFlatComboBox *nameBox, CFlatComboBox *sizeBox,
                       const RichCharFormat &format)
{
    ShowInBox(sizeBox, (format.mask & CFM_SIZE) ? QString::number(format.height / 20) : QString());
    // Faces carry no character set of their own here: a uniform face is enough.
    ShowInBox(nameBox, (format.mask & CFM_FACE) ? format.faceName : QString());
}

void ConnectFontBox(CFlatComboBox *box, QObject *context, const std::function<void()> &apply,
                    const std::function<QWidget *()> &keysTo)
{
    if (!box)
        return;
    box->ConnectChosen(context, [apply, keysTo] {
        if (apply)
            apply();
        if (QWidget *editor = keysTo ? keysTo() : nullptr)
            editor->setFocus(Qt::OtherFocusReason);
    });
    auto *filter = new CReturnEndsHere(box);
    box->installEventFilter(filter);
    if (QLineEdit *edit = box->lineEdit())
        edit->installEventFilter(filter);
}

void FollowEditorFormat(QTextEdit *editor, QObject *context, const std::function<void()> &sync)
{
    if (!editor || !sync)
        return;
    // The selection's format changes with the selection, and under a
    // selection that stays put with an undo or a redo of a format.
    QObject::connect(editor, &QTextEdit::cursorPositionChanged, context, sync);
    QObject::connect(editor, &QTextEdit::selectionChanged, context, sync);
    QObject::connect(editor, &QTextEdit::textChanged, context, sync);
}
