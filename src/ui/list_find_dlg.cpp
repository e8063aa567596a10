/*
 * Shows a find popup over a list column and drives the list's own search from it. Typing or
 * choosing a text searches from the first row, Return continues after m_current, and each hit goes
 * back to the list through ShowFoundRow. The search text enters the shared history once per popup,
 * whichever way it closes. The popup deletes itself after hiding and clears the pointer its opener
 * handed in.
 */
#include "ui/list_find_dlg.h"

#include "platform/ui_strings.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/list_exports.h"
#include "ui/object_list_ctrl.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

QRect ListFindPopupRect(int x, int y, int width, int height, const QRect &screen)
{
    int w = qMax(width, CListFindDlg::MIN_WIDTH);
    const int right = screen.left() + screen.width();
    // With the screen ending at 1920, x = 1600 and width 400 shrink to 320. At x = 1800 only 120
    // would be left, so the popup takes its minimum of 200 and moves left to 1720.
    if (x + w > right) {
        w = right - x;
        if (w < CListFindDlg::MIN_WIDTH) {
            w = CListFindDlg::MIN_WIDTH;
            x = right - CListFindDlg::MIN_WIDTH;
        }
    }
    return QRect(x, y - height, w, height);
}

CListFindDlg::CListFindDlg(CObjectListCtrl *list, int column, int x, int y, int width,
                           QPointer<CListFindDlg> *member)
    : QWidget(list, Qt::Popup), m_list(list), m_column(column), m_member(member)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_combo = new CFlatComboBox(Qt::white, this);
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setFont(list->font());
    SetControlId(m_combo, COMBO_ID);
    m_close = new CFlatIconButton(this);
    m_close->SetImageList(CObjectListCtrl::FIND_BITMAP_ID, QColor(0, 255, 255), 9);
    m_close->SetToolTipText(UiString(32774));
    SetControlId(m_close, 2);
    for (const QString &text : g_listFindHistory.Entries())
        m_combo->addItem(text);
    // Adding the first entry made the combo select it; the choice is undone so that the popup
    // opens with an empty field. The signals are connected further down, after this filling.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(QString());

    const int frame = 1;
    const int height = m_combo->sizeHint().height() + 2 * frame;
    const QScreen *screen = list->screen() ? list->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect place = ListFindPopupRect(x, y, width, height, area);
    setGeometry(place);
    const int side = height - 2 * frame;
    m_combo->setGeometry(frame, frame, place.width() - 2 * frame - side, side);
    m_close->setGeometry(place.width() - frame - side, frame, side, side);

    if (m_combo->lineEdit()) {
        connect(m_combo->lineEdit(), &QLineEdit::textEdited, this,
                &CListFindDlg::SearchFromTop);
        m_combo->lineEdit()->installEventFilter(this);
    }
    connect(m_combo, &QComboBox::textActivated, this, &CListFindDlg::SearchFromTop);
    connect(m_close, &QAbstractButton::clicked, this, &CListFindDlg::CloseFind);
}

CListFindDlg::~CListFindDlg()
{
    // The opener's pointer may already hold a newer popup, so it is cleared only while it still
    // names this one.
    if (m_member && *m_member == this)
        *m_member = nullptr;
}

void CListFindDlg::ShowMatch(int match)
{
    if (!m_list)
        return;
    m_list->ShowFoundRow(match, m_current);
    if (match >= 0)
        m_current = match;
}

void CListFindDlg::SearchFromTop(const QString &text)
{
    if (!m_list || m_list->GetObjectCount() == 0)
        return;
    const int match = m_list->FindText(0, m_column, text);
    if (match < 0) {
        // The previous match (all rows without one) loses its selection.
        m_list->ShowFoundRow(-1, m_current);
        // m_current is left alone, so Return still continues below the last match.
        return;
    }
    ShowMatch(match);
}

void CListFindDlg::SearchNext()
{
    if (!m_list || m_list->GetObjectCount() == 0)
        return;
    // m_current starts at -1, so without a match so far this searches from row 0.
    const int match = m_list->FindText(m_current + 1, m_column, m_combo->currentText());
    if (match >= 0)
        ShowMatch(match);
}

void CListFindDlg::Record()
{
    if (m_recorded)
        return;
    m_recorded = true;
    g_listFindHistory.Add(m_combo->currentText());
}

void CListFindDlg::CloseFind()
{
    Record();
    close();
}

void CListFindDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseFind();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SearchNext();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CListFindDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The line edit sees its keys before the popup does. These three are handed to the popup
        // and stopped here, so the edit does not act on them as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CListFindDlg::hideEvent(QHideEvent *event)
{
    // A popup closes on any click outside it; its text is kept all the same.
    Record();
    QWidget::hideEvent(event);
    if (!testAttribute(Qt::WA_DeleteOnClose) || isVisible())
        return;
    // The pointer is cleared at once, since the object itself lives on until the event loop
    // carries out the deletion.
    if (m_member && *m_member == this)
        *m_member = nullptr;
    deleteLater();
}
