#pragma once

#include "ui/editor_lifetime.h"
#include "ui/flat_combo_box.h"

#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;

// How an in-place edit ends (the parameter of its result).
enum CellEditMove : int {
    CELL_EDIT_END = 0,       // close the editor
    CELL_EDIT_NEXT_ROW = 1,  // same column, next row
    CELL_EDIT_NEXT_FIELD = 2 // same row, next editable column
};

// The state both in-place editors share: what they are bound to and how they
// end. The editor tells its owner through the signals of the widget.
class CInPlaceEditState
{
public:
    CInPlaceEditState(QAbstractItemView *list, int minWidth, QPointer<QWidget> *editorMember)
        : m_list(list), m_minWidth(minWidth), m_editorMember(editorMember)
    {
    }

    QAbstractItemView *m_list;
    int m_minWidth;
    QPointer<QWidget> *m_editorMember;
    QString *m_boundText = nullptr;
    int *m_boundInt = nullptr;
    bool m_changed = false;
    bool m_done = false;
    CEditorLifetime m_lifetime;
};

// The width an editor takes for a text of width w: grow by its height when
// the text comes near the right edge, shrink to the text plus one height
// when it has room to spare, never below the minimum.
int InPlaceEditorWidth(int width, int height, int textWidth, int minWidth);

// A single-line editor over one cell.
class CInPlaceEdit : public QLineEdit, public CInPlaceEditState
{
    Q_OBJECT

public:
    CInPlaceEdit(QWidget *parent, QAbstractItemView *list, int minWidth,
                 QPointer<QWidget> *editorMember);

    // Binds the editor and shows the text entirely selected.
    void SetValue(QString *text, int *value = nullptr);
    void EndEdit(int move);
    void CancelEdit();

signals:
    void CellEditDone(int move);
    void CellEditCancel(int move);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void OnTextEdited();
    void Close();
};

// A combo box with the field's values over one cell; its bound integer gets
// the chosen entry's item data. The creator chooses its style: an editable
// drop-down, or a drop-down list of fixed entries. Losing the focus ends the
// edit and keeps what was chosen.
class CInPlaceCombo : public CFlatComboBox, public CInPlaceEditState
{
    Q_OBJECT

public:
    enum Style { EDITABLE_DROP_DOWN, DROP_DOWN_LIST };

    CInPlaceCombo(QWidget *parent, QAbstractItemView *list, int minWidth,
                  QPointer<QWidget> *editorMember, QColor borderColor = Qt::white,
                  Style style = EDITABLE_DROP_DOWN);

    void SetValue(QString *text, int *value = nullptr);
    void EndEdit(int move);
    void CancelEdit();
    QString EditText() const;

signals:
    void CellEditDone(int move);
    void CellEditCancel(int move);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnTextEdited();
    void Close();
    bool HandleKey(QKeyEvent *event);
};
