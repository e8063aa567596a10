#pragma once

#include "ui/localized_dialog.h"

class QSpinBox;

// The range of coding weights the retrieval keeps when its weight filter is
// on: two numbers from 0 to 100, put in order when a field is left.
class CRetrievalRangeDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 196;
    static constexpr int MAX_WEIGHT = 100;

    CRetrievalRangeDlg(QWidget *parent, int low, int high);

    // Corrections when a field is left: the low bound at least 0 and not above
    // the high one; the high bound at most 100 and not below the low one.
    static int CorrectLow(int low, int high);
    static int CorrectHigh(int high, int low);

    int m_nLow;
    int m_nHigh;

    QSpinBox *LowField() const { return m_pLow; }
    QSpinBox *HighField() const { return m_pHigh; }

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSpinBox *m_pLow = nullptr;
    QSpinBox *m_pHigh = nullptr;
};
