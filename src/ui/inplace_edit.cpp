/*
 * Edits a cell's value in place, in a line edit or a combo box, and writes it back through the
 * pointers bound by SetValue. Keys and loss of focus lead to EndEdit, which stores a changed
 * value, or to CancelEdit, which stores nothing; both report to the owner by signal. A move to
 * another cell leaves the editor open, so the owner can bind it anew, while a final end clears the
 * owner's slot and retires the editor. The templates serve both classes, which share their state
 * but not their signals.
 */
#include "ui/inplace_edit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

int InPlaceEditorWidth(int width, int height, int textWidth, int minWidth)
{
    // With width 100 and height 20, a text of 85 exceeds 80 and gives 120. The growth is one
    // height per call, however long the text is.
    if (width - height < textWidth)
        return width + height;
    // With the same 100 and 20, a text of 50 is below 60 and gives 70, or minWidth if that is
    // larger. Texts from 60 to 80 keep the width, so the editor does not resize at each typed
    // character.
    if (textWidth < width - 2 * height)
        return qMax(minWidth, textWidth + height);
    return width;
}

namespace
{

// Ends or moves on; true when the key was one of the editor's.
template <class Editor> bool EditorKey(Editor *editor, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editor->EndEdit(CELL_EDIT_NEXT_ROW);
        return true;
    case Qt::Key_Tab:
        editor->EndEdit(CELL_EDIT_NEXT_FIELD);
        return true;
    case Qt::Key_Escape:
        editor->CancelEdit();
        return true;
    default:
        return false;
    }
}

// Tells the owner how an edit ended: done when the value changed, else
// cancelled. True when the editor closes (the edit ended without moving on
// to another cell).
template <class Editor>
bool TellEditEnd(Editor *editor, bool changed, int move)
{
    // m_done is set before the signal goes out: if the owner's slot takes the focus away,
    // focusOutEvent then sees a finished edit and does not end it a second time. A move to another
    // cell leaves it unset, as the edit goes on.
    const bool ends = move == CELL_EDIT_END;
    if (ends)
        editor->m_done = true;
    if (changed)
        emit editor->CellEditDone(move);
    else
        emit editor->CellEditCancel(move);
    return ends;
}

// The editor leaves its owner's slot and goes.
template <class Editor>
void CloseEditor(Editor *editor)
{
    // The slot is cleared only while it still points to this editor, so another editor already put
    // there stays registered.
    if (editor->m_editorMember && *editor->m_editorMember == editor)
        *editor->m_editorMember = nullptr;
    editor->m_editorMember = nullptr;
    editor->m_lifetime.Retire(editor);
}

} // namespace

// ---------------------------------------------------------------- text editor

CInPlaceEdit::CInPlaceEdit(QWidget *parent, QAbstractItemView *list, int minWidth,
                           QPointer<QWidget> *editorMember)
    : QLineEdit(parent), CInPlaceEditState(list, minWidth, editorMember)
{
    setFrame(false);
    connect(this, &QLineEdit::textEdited, this, &CInPlaceEdit::OnTextEdited);
}

void CInPlaceEdit::SetValue(QString *text, int *value)
{
    // The pointers themselves are kept and EndEdit writes through them, so both targets must stay
    // alive until the editor closes or is bound again.
    m_boundText = text;
    m_boundInt = value;
    m_changed = false;
    // Setting the text from code does not emit textEdited, so binding a value leaves the width
    // alone.
    setText(text ? *text : QString());
    selectAll();
}

void CInPlaceEdit::OnTextEdited()
{
    m_changed = true;
    const int textWidth = m_list ? m_list->fontMetrics().horizontalAdvance(text())
                                 : fontMetrics().horizontalAdvance(text());
    resize(InPlaceEditorWidth(width(), height(), textWidth, m_minWidth), height());
}

void CInPlaceEdit::EndEdit(int move)
{
    // With nothing bound there is nowhere to store a value, so the edit is cancelled and the
    // editor closes, whatever move was asked for.
    if (!m_boundText) {
        CancelEdit();
        return;
    }
    // The raw text is compared but the trimmed text is stored: "ab " over "ab" counts as a change
    // and stores "ab".
    const bool changed = text() != *m_boundText;
    if (changed) {
        *m_boundText = text().trimmed();
        // Typed text carries no item data, so the integer gets 0, as it does in the combo for a
        // text outside its list.
        if (m_boundInt)
            *m_boundInt = 0;
    }
    if (TellEditEnd(this, changed, move))
        Close();
}

void CInPlaceEdit::CancelEdit()
{
    TellEditEnd(this, false, CELL_EDIT_END);
    Close();
}

void CInPlaceEdit::Close()
{
    CloseEditor(this);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent *event)
{
    if (!EditorKey(this, event))
        QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a while, so the edit stays open.
    if (m_done || event->reason() == Qt::PopupFocusReason)
        return;
    m_done = true;
    EndEdit(CELL_EDIT_END);
}

// ---------------------------------------------------------------- combo

CInPlaceCombo::CInPlaceCombo(QWidget *parent, QAbstractItemView *list, int minWidth,
                             QPointer<QWidget> *editorMember, QColor borderColor, Style style)
    : CFlatComboBox(borderColor, parent), CInPlaceEditState(list, minWidth, editorMember)
{
    // A drop-down list has no line edit: EditText then reads the current entry, and the set-up
    // below does not apply.
    if (style == DROP_DOWN_LIST)
        return;
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The values are offered in the list only: completing a value into the
    // field as the user types would store "100" for a typed "10".
    setCompleter(nullptr);
    if (lineEdit()) {
        lineEdit()->installEventFilter(this);
        connect(lineEdit(), &QLineEdit::textEdited, this, &CInPlaceCombo::OnTextEdited);
    }
}

QString CInPlaceCombo::EditText() const
{
    return lineEdit() ? lineEdit()->text() : currentText();
}

void CInPlaceCombo::SetValue(QString *text, int *value)
{
    m_boundText = text;
    m_boundInt = value;
    m_changed = false;
    const QString shown = text ? *text : QString();
    // MatchFixedString alone ignores case; the second flag keeps "ab" from selecting an entry
    // "AB".
    const int index = findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    setCurrentIndex(index);
    // Has to follow setCurrentIndex, which replaces the field's text and clears it for index -1.
    // This way a value missing from the list is still shown in an editable box.
    setEditText(shown);
    if (lineEdit())
        lineEdit()->selectAll();
}

void CInPlaceCombo::OnTextEdited()
{
    m_changed = true;
    const int textWidth = m_list ? m_list->fontMetrics().horizontalAdvance(EditText())
                                 : fontMetrics().horizontalAdvance(EditText());
    resize(InPlaceEditorWidth(width(), height(), textWidth, m_minWidth), height());
}

void CInPlaceCombo::EndEdit(int move)
{
    if (!m_boundText) {
        CancelEdit();
        return;
    }
    const QString current = EditText();
    // A drop-down list picks an entry, and two entries may read alike: the
    // entry itself, not its text, is the pick.
    const int index = isEditable()
                          ? findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive)
                          : currentIndex();
    // A typed text that matches no entry gives index -1 and so the value 0.
    const int data = index >= 0 ? itemData(index).toInt() : 0;
    // In a drop-down list the data counts too. If two entries read "A" with data 3 and 8 and 3 is
    // bound, picking the second leaves the text equal, but 8 differs from 3 and is stored. In an
    // editable box the text alone decides.
    const bool changed =
        current != *m_boundText || (!isEditable() && m_boundInt && data != *m_boundInt);
    if (changed) {
        *m_boundText = current.trimmed();
        if (m_boundInt)
            *m_boundInt = data;
    }
    if (TellEditEnd(this, changed, move))
        Close();
}

void CInPlaceCombo::CancelEdit()
{
    TellEditEnd(this, false, CELL_EDIT_END);
    Close();
}

void CInPlaceCombo::Close()
{
    CloseEditor(this);
}

bool CInPlaceCombo::HandleKey(QKeyEvent *event)
{
    // Shared by keyPressEvent and eventFilter, so a key acts alike whether the box or its line
    // edit receives it.
    return EditorKey(this, event);
}

void CInPlaceCombo::keyPressEvent(QKeyEvent *event)
{
    if (!HandleKey(event))
        CFlatComboBox::keyPressEvent(event);
}

bool CInPlaceCombo::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the line edit, which matters as the edit may already have
    // ended by then.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return CFlatComboBox::eventFilter(watched, event);
}

void CInPlaceCombo::focusOutEvent(QFocusEvent *event)
{
    CFlatComboBox::focusOutEvent(event);
    if (m_done || event->reason() == Qt::PopupFocusReason)
        return;
    // The keys going into the box's own drop-down (a drop-down list hands
    // them to its entries) stay within the edit.
    const QWidget *now = QApplication::focusWidget();
    if (now && view() && (now == view() || view()->window()->isAncestorOf(now)))
        return;
    // Set ahead of EndEdit, so that a further focus loss while the edit is ending returns early
    // above.
    m_done = true;
    EndEdit(CELL_EDIT_END);
}
