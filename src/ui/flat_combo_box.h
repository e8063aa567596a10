#pragma once

#include <QColor>
#include <QComboBox>
#include <QList>
#include <QStringList>

#include <functional>

// A combo box with a flat look of its own. The list holds the items' texts,
// however they were added; the ids given to AddItem are kept in slots of the
// box's own: such an item carries its slot number, and a slot freed by a
// deleted item is reused by the next one added.
class CFlatComboBox : public QComboBox
{
    Q_OBJECT
public:
    // The flat tool-bar look; given in the style of Create.
    static constexpr quint32 FLAT_TOOLBAR_LOOK = 0x8000;
    // Style bits every created box carries: child, vertical scroll bar, tab stop.
    static constexpr quint32 CREATE_STYLE_BITS = 0x40000000u | 0x00200000u | 0x00010000u;

    enum State { STATE_NORMAL = 0, STATE_HOT = 1, STATE_FOCUSED = 2 };

    explicit CFlatComboBox(QColor borderColor = Qt::white, QWidget *parent = nullptr);
    ~CFlatComboBox() override;

    bool Create(quint32 style, const QRect &rect, QWidget *parent, int id);
    quint32 Style() const { return m_style; }
    int Look() const { return m_look; }

    // Inserts an item at `position` (-1 = at the end); the item index, or -1.
    int AddItem(int position, const QString &text, quint32 id);
    quint32 GetItemId(int index) const;
    QString GetItemText(int index) const;
    // The typed text without a selection (typing over a selected item counts
    // as none), the selected item's text otherwise.
    QString GetCurrentText() const;
    void ResetContent();
    // Runs `chosen` once for each entry the user picks from the list, or
    // types and ends with Return. Typing and then leaving the box (a click
    // elsewhere, Tab) chooses nothing, and the box shows again what it showed
    // before. (Qt reports a typed entry that matches an item as picked once
    // its editing ends, however it ends.)
    void ConnectChosen(QObject *context, const std::function<void()> &chosen);
    // Compares two items' texts without regard to case (0 when a slot is unknown).
    int CompareItem(int index1, int index2) const;

    State GetState() const { return m_state; }
    bool IsPressed() const { return m_pressed; }
    int SlotCount() const { return int(m_ids.size()); }

    QSize sizeHint() const override;
    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class CItemDelegate;
    friend class CItemDelegate;

    int SlotOf(int index) const;
    void ReleaseSlot(int slot);
    void OnRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    QRect ButtonRect() const;
    void SetState(State state, bool pressed);

    QColor m_borderColor;
    QList<quint32> m_ids;
    QList<quint16> m_valid;
    State m_state = STATE_NORMAL;
    bool m_pressed = false;
    int m_look = 0;
    quint32 m_style = 0;
};
