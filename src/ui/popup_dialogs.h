#pragma once

#include "ui/localized_dialog.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class CFlatIconButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Width of the frame the captionless popups draw round themselves.
constexpr int POPUP_FRAME = 3;

// Where a popup of `size` requested at (x, y) opens: x is kept 5 pixels inside
// the left and right screen edges; a popup that would reach below the screen
// opens above the object instead, its bottom at `alternativeTop`. The result
// always lies wholly on `screen` (the screen that holds the popup's anchor).
QPoint PlacePopup(int x, int y, QSize size, const QRect &screen, int alternativeTop);

// Button layout of the two-button popup of height `popupHeight` for captions
// whose texts measure firstText and secondText; width is the popup's width.
struct TwoButtonLayout {
    QRect first;
    QRect second;
    int width = 0;
};
TwoButtonLayout LayoutTwoButtons(int popupHeight, QSize firstText, QSize secondText);

// Layout of the quick input bar: the caption static (as in the template, with
// its text width), the edit (as in the template) and the two 16 x 16 buttons.
struct QuickInputLayout {
    QRect caption;
    QRect edit;
    QRect ok;
    QRect cancel;
    int width = 0;
};
QuickInputLayout LayoutQuickInput(int popupHeight, const QRect &templateCaption,
                                  int captionTextWidth, const QRect &templateEdit);

// A value typed into the number entry, brought into the range of the mode
// (0: a weight from 0 to 100, 1: a wrap width from 20 to 10000).
int ClampNumberEntry(int value, int mode);

// Base of the two captionless popups: a strip along the left edge in the
// colour of an active caption while the focus is inside, dragging by the body.
class CDragPopupDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CDragPopupDlg(int templateId, QWidget *parent);
    ~CDragPopupDlg() override;
    int TemplateId() const { return m_templateId; }
    // Whether the window with the focus is one of the popup's children.
    bool HasFocusInside() const;
    // A popup answered by a click leaves the rest of a double click no way
    // to the window beneath.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Moves the popup to the requested place for its final size, on the
    // screen that holds `anchor` (the point the popup was asked for at).
    void Place(QPoint anchor, int x, int y, int alternativeTop);

    bool m_dragging = false;
    QPoint m_dragStart; // global position of the press

private:
    int m_templateId;
    // The time of the last click on the popup, and whether a click (not a
    // key) was the last input it had.
    quint64 m_lastInputTime = 0;
    bool m_lastInputWasClick = false;
    // Where the popup stood on the screen at that click, as the click tells.
    QRect m_lastInputArea;
};

// Two choices shown right at the clicked object: accepted with the first
// button, rejected with the second or Escape.
class CTwoButtonPopupDlg : public CDragPopupDlg
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 34;

    CTwoButtonPopupDlg(QWidget *parent, int x, int y, const QString &firstCaption,
                       const QString &secondCaption, int alternativeTop);
    CFlatIconButton *FirstButton() const { return m_first; }
    CFlatIconButton *SecondButton() const { return m_second; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Layout();

    int m_x;
    int m_y;
    int m_alternativeTop;
    QString m_firstCaption;
    QString m_secondCaption;
    CFlatIconButton *m_first;
    CFlatIconButton *m_second;
    bool m_laidOut = false;
};

// A one-line number input shown at the clicked object. On OK the value is a
// number from 0 to 10,000,000; other input is refused with a message and the
// bar stays open.
class CQuickInputBar : public CDragPopupDlg
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 34;
    static constexpr double MAX_VALUE = 10000000.0;

    CQuickInputBar(QWidget *parent, int x, int y, const QString &caption, int alternativeTop);

    float m_value = 0;

    QLineEdit *Edit() const { return m_edit; }
    // Reads the edit into the value; false, after telling the user, when the
    // text is not a number in range.
    bool ReadValue(bool report);
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Layout();

    int m_x;
    int m_y;
    int m_alternativeTop;
    QString m_caption;
    QLabel *m_static;
    QLineEdit *m_edit;
    CFlatIconButton *m_ok;
    CFlatIconButton *m_cancel;
    bool m_laidOut = false;
};

// A number with a spin control: a coding weight (mode 0, 0 to 100) or the
// wrap width of the document browser (mode 1, 20 to 10000). The value is
// brought into range when the edit loses the focus and when the dialog ends
// with OK.
class CNumberEntryDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    enum Mode : unsigned char { MODE_WEIGHT = 0, MODE_WRAP_WIDTH = 1 };

    CNumberEntryDlg(QWidget *parent, int value, unsigned char mode);

    int m_value;
    unsigned char m_mode;

    int Minimum() const;
    int Maximum() const;
    QLineEdit *Edit() const { return m_edit; }
    void accept() override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the edit, clamps it and shows the clamped value.
    void CommitEdit();
    void Step(int delta);
    // Widens the column of label and edit to the label's text and puts the
    // buttons right of it.
    void FitToTexts();

    QLabel *m_static;
    QLineEdit *m_edit;
    QWidget *m_spin;
    QToolButton *m_up;
    QToolButton *m_down;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
