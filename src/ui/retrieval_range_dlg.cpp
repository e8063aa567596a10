#include "ui/retrieval_range_dlg.h"

#include "platform/ui_strings.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QSpinBox>

namespace
{
constexpr int IDS_CAPTION = 20107;
constexpr int IDS_LOW = 25101;
constexpr int IDS_HIGH = 25102;
} // namespace

CRetrievalRangeDlg::CRetrievalRangeDlg(QWidget *parent, int low, int high)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_nLow(low), m_nHigh(high)
{
    setWindowTitle(UiString(IDS_CAPTION).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'))
                       .remove(QStringLiteral("...")));
    auto *form = new QFormLayout(this);
    m_pLow = new QSpinBox(this);
    m_pHigh = new QSpinBox(this);
    for (QSpinBox *field : {m_pLow, m_pHigh})
        field->setRange(0, MAX_WEIGHT);
    m_pLow->setValue(low);
    m_pHigh->setValue(high);
    form->addRow(UiString(IDS_LOW), m_pLow);
    form->addRow(UiString(IDS_HIGH), m_pHigh);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The corrections run when a field loses the focus; Enter ends the dialog
    // with the values as typed (the caller puts them in order).
    m_pLow->installEventFilter(this);
    m_pHigh->installEventFilter(this);
}

bool CRetrievalRangeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pLow)
            m_pLow->setValue(CorrectLow(m_pLow->value(), m_pHigh->value()));
        else if (watched == m_pHigh)
            m_pHigh->setValue(CorrectHigh(m_pHigh->value(), m_pLow->value()));
    }
    return CLocalizedDialog::eventFilter(watched, event);
}

int CRetrievalRangeDlg::CorrectLow(int low, int high)
{
    low = qMax(low, 0);
    return low > high ? high : low;
}

int CRetrievalRangeDlg::CorrectHigh(int high, int low)
{
    high = qMin(high, int(MAX_WEIGHT));
    return high < low ? low : high;
}

void CRetrievalRangeDlg::accept()
{
    m_pLow->interpretText();
    m_pHigh->interpretText();
    m_nLow = m_pLow->value();
    m_nHigh = m_pHigh->value();
    QDialog::accept();
}
