#pragma once

#include "ui/localized_dialog.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The corrections when a field of the weight range loses the focus. Each
// reads both fields by their leading digits (0 for text without a number)
// and answers whether its own field must show the corrected value.
// The low field: at least 0, and not above the high field.
bool ClampLowWeight(const QString &lowText, const QString &highText, int &low);
// The high field: at most 100, and not below the low field.
bool ClampHighWeight(const QString &lowText, const QString &highText, int &high);

// The lowest and the highest coding weight the retrieval keeps while its
// weight filter is on, each in a number field with a spin control.
class CRetrievalRangeDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 196;

    CRetrievalRangeDlg(QWidget *parent, int low, int high);

    int m_low;
    int m_high;

    QLineEdit *LowEdit() const { return m_lowEdit; }
    QLineEdit *HighEdit() const { return m_highEdit; }
    // OK: both fields must hold integers (else the dialog stays open with a
    // message); both corrections run, then the values are taken.
    void accept() override;
    // The corrections of leaving a field.
    void OnLeaveLow();
    void OnLeaveHigh();

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Step(QLineEdit *edit, int delta);
    // Places the controls so that the labels' texts fit.
    void LayOut();

    QLineEdit *m_highEdit;
    QLineEdit *m_lowEdit;
    QToolButton *m_highUp, *m_highDown, *m_lowUp, *m_lowDown;
    QLabel *m_lowLabel, *m_highLabel;
    QWidget *m_lowSpin, *m_highSpin, *m_ok, *m_cancel;
};
