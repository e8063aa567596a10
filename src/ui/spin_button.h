#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The pair of arrows beside a number field: each click steps the field's number
// by one within the range; the Up and Down keys in the field do the same. The
// field stays the place where the number is typed and read: a text that is not
// a number counts as 0 when stepped and is otherwise left alone.
class CSpinButton : public QWidget
{
    Q_OBJECT
public:
    CSpinButton(QLineEdit *buddy, int minimum, int maximum, QWidget *parent = nullptr);

    QLineEdit *Buddy() const { return m_buddy; }
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    void SetRange(int minimum, int maximum);
    // Steps the number by `delta` (clamped into the range).
    void Step(int delta);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum;
    int m_maximum;
};
