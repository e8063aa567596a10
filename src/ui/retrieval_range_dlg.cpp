/*
 * Lets the user edit a low and a high weight and corrects them when a field is left or OK is
 * chosen. The texts of the two edits are the working state: the clamp functions read both and
 * correct one side, and leaving a field writes back only a corrected number. m_low and m_high fill
 * the fields at initialisation and are set again in accept(), so cancelling keeps the values given
 * to the constructor.
 */
#include "ui/retrieval_range_dlg.h"

#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "ui/control_id.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace
{
constexpr int IDS_NOT_AN_INTEGER = 61723;
constexpr int WEIGHT_LOWEST = 0;
constexpr int WEIGHT_HIGHEST = 100;

// The whole trimmed text must be one number that fits an int: "12abc" fails here although its
// leading digits can be read, and so does empty text.
bool IsInteger(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}
} // namespace

// With "70" and "50" the low value becomes 50 and the answer is true. Text without a number reads
// as 0 but does not count as changed by that, so the field may keep it until accept() refuses it.
bool ClampLowWeight(const QString &lowText, const QString &highText, int &low)
{
    low = ParseLeadingInt(lowText);
    const int high = ParseLeadingInt(highText);
    bool changed = false;
    if (low < WEIGHT_LOWEST) {
        low = WEIGHT_LOWEST;
        changed = true;
    }
    if (low > high) {
        low = high;
        changed = true;
    }
    return changed;
}

// The low field is the floor here: "20" beside a low of "30" becomes 30, and "120" becomes 100.
bool ClampHighWeight(const QString &lowText, const QString &highText, int &high)
{
    high = ParseLeadingInt(highText);
    const int low = ParseLeadingInt(lowText);
    bool changed = false;
    if (high > WEIGHT_HIGHEST) {
        high = WEIGHT_HIGHEST;
        changed = true;
    }
    if (high < low) {
        high = low;
        changed = true;
    }
    return changed;
}

CRetrievalRangeDlg::CRetrievalRangeDlg(QWidget *parent, int low, int high)
    : CLocalizedDialog(TEMPLATE_ID, parent), m_low(low), m_high(high)
{
    setWindowTitle(QStringLiteral("@STR61720"));
    auto *lowLabel = m_lowLabel = new QLabel(QStringLiteral("@STR61721"), this);
    auto *highLabel = m_highLabel = new QLabel(QStringLiteral("@STR61722"), this);
    m_lowEdit = new QLineEdit(this);
    m_highEdit = new QLineEdit(this);
    auto *lowSpin = m_lowSpin = new QWidget(this);
    auto *highSpin = m_highSpin = new QWidget(this);
    m_lowUp = new QToolButton(lowSpin);
    m_lowDown = new QToolButton(lowSpin);
    m_highUp = new QToolButton(highSpin);
    m_highDown = new QToolButton(highSpin);
    auto *ok = new QPushButton(QStringLiteral("@STR57345"), this);
    auto *cancel = new QPushButton(QStringLiteral("@STR57346"), this);
    m_ok = ok;
    m_cancel = cancel;
    SetControlId(lowLabel, 1164);
    SetControlId(highLabel, 1165);
    SetControlId(m_highEdit, 1114);
    SetControlId(m_lowEdit, 1111);
    SetControlId(highSpin, 1115);
    SetControlId(lowSpin, 1110);
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    for (QToolButton *b : {m_lowUp, m_highUp})
        b->setArrowType(Qt::UpArrow);
    for (QToolButton *b : {m_lowDown, m_highDown})
        b->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_lowUp, m_lowDown, m_highUp, m_highDown}) {
        b->setAutoRepeat(true);
        // The arrows take no focus, so a click on one does not make the edit lose it and run its
        // correction between steps.
        b->setFocusPolicy(Qt::NoFocus);
    }
    ok->setDefault(true);

    for (QWidget *spin : {lowSpin, highSpin}) {
        // The children come in the order they were created, so each up button must be created
        // before its down button to get the upper half.
        auto buttons = spin->findChildren<QToolButton *>();
        buttons[0]->setGeometry(0, 0, 16, 11);
        buttons[1]->setGeometry(0, 11, 16, 11);
    }
    LayOut();

    m_lowEdit->installEventFilter(this);
    m_highEdit->installEventFilter(this);
    connect(m_lowUp, &QToolButton::clicked, this, [this] { Step(m_lowEdit, 1); });
    connect(m_lowDown, &QToolButton::clicked, this, [this] { Step(m_lowEdit, -1); });
    connect(m_highUp, &QToolButton::clicked, this, [this] { Step(m_highEdit, 1); });
    connect(m_highDown, &QToolButton::clicked, this, [this] { Step(m_highEdit, -1); });
    connect(ok, &QPushButton::clicked, this, &CRetrievalRangeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CRetrievalRangeDlg::LayOut()
{
    // Each label heads its own column, at least 110 pixels wide and as wide
    // as its text in the interface language.
    const int labelHeight = std::max(16, m_lowLabel->sizeHint().height());
    const int lowWidth = std::max(110, m_lowLabel->sizeHint().width() + 4);
    const int highWidth = std::max(110, m_highLabel->sizeHint().width() + 4);
    const int buttonWidth =
        std::max({80, m_ok->sizeHint().width(), m_cancel->sizeHint().width()});
    const int fieldTop = 16 + labelHeight;
    m_lowLabel->setGeometry(10, 12, lowWidth, labelHeight);
    m_lowEdit->setGeometry(10, fieldTop, 60, 22);
    m_lowSpin->setGeometry(70, fieldTop, 16, 22);
    // With both labels at the minimum of 110, the high column starts at 120 and the buttons at
    // 240; a low column of 154 moves them to 164 and 284.
    const int highX = 10 + lowWidth;
    m_highLabel->setGeometry(highX, 12, highWidth, labelHeight);
    m_highEdit->setGeometry(highX, fieldTop, 60, 22);
    m_highSpin->setGeometry(highX + 60, fieldTop, 16, 22);
    const int buttonX = std::max(240, highX + highWidth + 10);
    m_ok->setGeometry(buttonX, 10, buttonWidth, 24);
    m_cancel->setGeometry(buttonX, 40, buttonWidth, 24);
    setFixedSize(buttonX + buttonWidth + 10, std::max(74, fieldTop + 22 + 20));
}

bool CRetrievalRangeDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    // The sizes come from the label texts at the time of the call, so the layout is repeated after
    // the base class has initialised the dialog.
    LayOut();
    m_lowEdit->setText(QString::number(m_low));
    m_highEdit->setText(QString::number(m_high));
    m_lowEdit->setFocus();
    m_lowEdit->selectAll();
    return true;
}

bool CRetrievalRangeDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still goes on to the base class. The reason for the focus
    // loss is not looked at, so switching to another window corrects the field too.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_lowEdit)
            OnLeaveLow();
        else if (watched == m_highEdit)
            OnLeaveHigh();
    }
    return CLocalizedDialog::eventFilter(watched, event);
}

void CRetrievalRangeDlg::OnLeaveLow()
{
    int low = 0;
    if (ClampLowWeight(m_lowEdit->text(), m_highEdit->text(), low))
        m_lowEdit->setText(QString::number(low));
}

void CRetrievalRangeDlg::OnLeaveHigh()
{
    int high = 0;
    if (ClampHighWeight(m_lowEdit->text(), m_highEdit->text(), high))
        m_highEdit->setText(QString::number(high));
}

void CRetrievalRangeDlg::Step(QLineEdit *edit, int delta)
{
    // The spin runs inside 0 to 100, stepped in 64 bits so a huge typed
    // number does not wrap round.
    const qint64 stepped = qint64(ParseLeadingInt(edit->text())) + delta;
    // The other field is not consulted: a low of 50 beside a high of 50 steps to 51, and the
    // crossing is settled on leaving the field or on OK.
    edit->setText(QString::number(qBound(qint64(WEIGHT_LOWEST), stepped, qint64(WEIGHT_HIGHEST))));
}

void CRetrievalRangeDlg::accept()
{
    // Tested before the corrections, which read text without a number as 0: an empty high field
    // beside a low of 30 would otherwise end as 0 to 0.
    for (QLineEdit *edit : {m_lowEdit, m_highEdit}) {
        if (!IsInteger(edit->text())) {
            QMessageBox::warning(this, windowTitle(), UiString(IDS_NOT_AN_INTEGER));
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    // Enter ends the dialog without leaving a field: both corrections run
    // here too, so no value outside 0 to 100 reaches the options.
    OnLeaveLow();
    // Runs after the low correction, so a crossed pair takes the high value: 70 and 50 end as 50
    // and 50, where the reverse order would give 70 and 70.
    OnLeaveHigh();
    m_low = ParseLeadingInt(m_lowEdit->text());
    m_high = ParseLeadingInt(m_highEdit->text());
    QDialog::accept();
}
