/*
 * Provides two dialogs in which colours are ticked in a list whose rows show a swatch in place of
 * text. FillColorCheckList() and TickedColors() carry the colours into the rows and back. The
 * plain dialog keeps the ticks in m_tickedColors; the popup also edits the options of a
 * CCodingFilterTarget, writes the ticks to g_colorCodingsFilter and then has the target update its
 * layout. ReadOptionsFrom() has to come before OnInitDialog(), which copies the options into the
 * controls. The current popup is tracked in s_openPopup and closes on a click or wheel turn
 * outside it.
 */
#include "panes/color_filter_dlg.h"

#include "data/project_settings.h"
#include "panes/coding_filter_target.h"
#include "platform/color_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace
{
constexpr int IDS_ALL = 5789;
constexpr int IDS_NONE = 5790;
constexpr int ALL_BITMAP = 216;
constexpr int NONE_BITMAP = 20110;
const QColor MASK_COLOR(0x00, 0xFF, 0xFF);

void SetUpCheckList(QListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setUniformItemSizes(true);
    if (g_guiFont)
        list->setFont(*g_guiFont);
}

void SetUpAllNoneButtons(CFlatIconButton *all, CFlatIconButton *none)
{
    all->SetImageList(ALL_BITMAP, MASK_COLOR, 15);
    all->setText(UiString(IDS_ALL));
    none->SetImageList(NONE_BITMAP, MASK_COLOR, 15);
    none->setText(UiString(IDS_NONE));
}
} // namespace

// Paints the whole row without the base class, so the item's number text and the selection
// highlight do not appear. The style supplies the tick box, and the swatch takes its colour from
// Qt::UserRole.
void CColorRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->fillRect(option.rect, option.palette.color(QPalette::Base));
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    QStyleOptionViewItem box = opt;
    box.rect = check;
    // Focus is taken off the box because the dotted frame round the swatch shows it. The on or off
    // state has to be set, as the style draws the tick from it.
    box.state = box.state & ~QStyle::State_HasFocus;
    box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    QRect swatch(QPoint(check.right() + 4, option.rect.top()), option.rect.bottomRight());
    // Leaves a gap after the box and between rows: in a row covering y 0 to 19 the swatch fills 1
    // to 16.
    swatch.adjust(2, 1, 0, -3);
    const COLORREF color = COLORREF(index.data(Qt::UserRole).toUInt());
    painter->fillRect(swatch, ColorFromColorref(color));
    if ((option.state & QStyle::State_HasFocus) && widget && widget->hasFocus()) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(swatch.adjusted(-1, -1, 0, 0));
    }
}

// Rows follow the order of `used`. A ticked colour that is missing from `used` gets no row, so
// TickedColors() will not return it later.
void FillColorCheckList(QListWidget *list, const QList<int> &used, const QList<int> &ticked)
{
    list->clear();
    for (int color : used) {
        auto *item = new QListWidgetItem(QString::asprintf("%08u", unsigned(color)));
        item->setData(Qt::UserRole, unsigned(color));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(color) ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
}

QList<int> TickedColors(const QListWidget *list)
{
    QList<int> colors;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            colors.append(int(list->item(i)->data(Qt::UserRole).toUInt()));
    return colors;
}

void SetAllChecked(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// -- the colour filter dialog -------------------------------------------------

CColorFilterDlg::CColorFilterDlg(QWidget *parent) : CTickListDlg(TEMPLATE_ID, parent)
{
    setWindowTitle(QStringLiteral("@STR118612"));
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    m_list->setItemDelegate(new CColorRowDelegate(m_list));
    m_list->setGeometry(10, 10, 180, 240);
    m_allButton->setGeometry(10, 256, 88, 26);
    m_noneButton->setGeometry(102, 256, 88, 26);
    m_okButton->setGeometry(200, 10, 90, 26);
    m_cancelButton->setGeometry(200, 42, 90, 26);
    setFixedSize(300, 292);
}

// The rows are built here from m_usedColors and m_tickedColors, so both have to be set before the
// dialog is initialised.
bool CColorFilterDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont) {
        setFont(*g_guiFont);
        m_okButton->setFont(*g_guiFont);
        m_cancelButton->setFont(*g_guiFont);
    }
    if (m_captionString != 0)
        setWindowTitle(UiString(m_captionString));
    SetUpCheckList(m_list);
    FillColorCheckList(m_list, m_usedColors, m_tickedColors);
    SetUpAllNoneButtons(m_allButton, m_noneButton);
    // Puts the dialog's middle on that of the parent window: with the parent's centre at 500, 400
    // the 300 by 292 dialog moves to 351, 255.
    if (parentWidget() && parentWidget()->isVisible())
        move(parentWidget()->frameGeometry().center() - rect().center());
    return true;
}

// Replaces the ticked colours only on acceptance; cancelling leaves m_tickedColors as it was set.
void CColorFilterDlg::accept()
{
    m_tickedColors = TickedColors(m_list);
    QDialog::accept();
}

// -- the coding filter popup --------------------------------------------------

namespace
{
// The QPointer turns null when the popup is deleted, so OpenPopup() then returns null.
QPointer<CCodingFilterPopup> s_openPopup;
} // namespace

// Moves a popup that would cross an edge to 5 pixels inside it. QRect::right() is the last column
// inside, hence the + 1: on a screen from 0 to 1919, a popup 256 wide asked for at 1800 would end
// at 2056 and goes to 1920 - 256 - 5 = 1659.
QPoint ClampPopupPosition(QPoint point, QSize size, const QRect &screen)
{
    int x = point.x();
    int y = point.y();
    if (x < screen.left())
        x = screen.left() + 5;
    if (x + size.width() > screen.right() + 1)
        x = screen.right() + 1 - size.width() - 5;
    if (y + size.height() > screen.bottom() + 1)
        y = screen.bottom() + 1 - size.height() - 5;
    return {x, y};
}

CCodingFilterPopup *CCodingFilterPopup::OpenPopup()
{
    return s_openPopup.data();
}

CCodingFilterPopup::CCodingFilterPopup(QWidget *parent, int x, int y)
    : CTickListDlg(TEMPLATE_ID, parent), m_position(x, y)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The popup deletes itself after closing, so it has to be created with new, and a caller's
    // pointer is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("@STR118613"));
    m_showNamesBox = new QCheckBox(QStringLiteral("@STR118614"), this);
    m_detailsBox = new QCheckBox(QStringLiteral("@STR118615"), this);
    m_activatedBox = new QCheckBox(QStringLiteral("@STR118616"), this);
    m_byAuthorBox = new QCheckBox(QStringLiteral("@STR118617"), this);
    m_usersBox = new CFlatComboBox(Qt::white, this);
    m_list->setItemDelegate(new CColorRowDelegate(m_list));
    ChainTabOrder({m_showNamesBox, m_detailsBox, m_activatedBox, m_byAuthorBox, m_usersBox, m_list,
                   m_okButton, m_cancelButton, m_allButton, m_noneButton});
    SetControlId(m_usersBox, 100);
    SetControlId(m_showNamesBox, 1085);
    SetControlId(m_detailsBox, 1086);
    SetControlId(m_activatedBox, 1087);
    SetControlId(m_byAuthorBox, 1088);
    m_showNamesBox->setGeometry(8, 8, 240, 20);
    m_detailsBox->setGeometry(8, 30, 240, 20);
    m_activatedBox->setGeometry(8, 52, 240, 20);
    m_byAuthorBox->setGeometry(8, 74, 110, 20);
    m_usersBox->setGeometry(120, 72, 128, 24);
    m_list->setGeometry(8, 102, 150, 150);
    m_allButton->setGeometry(164, 102, 84, 24);
    m_noneButton->setGeometry(164, 130, 84, 24);
    m_okButton->setGeometry(164, 200, 84, 24);
    m_cancelButton->setGeometry(164, 228, 84, 24);
    setFixedSize(256, 260);
    connect(m_byAuthorBox, &QAbstractButton::clicked, this, &CCodingFilterPopup::OnUserFilter);

    // A new popup replaces one that is still open, then registers itself.
    if (s_openPopup && s_openPopup != this)
        s_openPopup->close();
    s_openPopup = this;
    // Installed on the application, because clicks elsewhere in the program have to reach
    // eventFilter() too.
    qApp->installEventFilter(this);
}

// A replaced popup can be destroyed after its successor has registered, so the pointer is cleared
// only if it still names this one.
CCodingFilterPopup::~CCodingFilterPopup()
{
    qApp->removeEventFilter(this);
    if (s_openPopup == this)
        s_openPopup = nullptr;
}

// The target is used again by OnInitDialog() and accept(), so it has to live as long as the popup
// can be accepted. With a null target the options keep their values.
void CCodingFilterPopup::ReadOptionsFrom(CCodingFilterTarget *target)
{
    m_pTarget = target;
    if (!target)
        return;
    m_showCodeNames = target->GetShowCodeNames();
    m_codingDetails = target->GetStripeTipDetails();
    m_activatedOnly = target->GetActivatedCodesFilter();
    m_byAuthor = target->GetUserFilter();
}

bool CCodingFilterPopup::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    if (g_guiFont)
        for (QWidget *w : std::initializer_list<QWidget *>{
                 this, m_usersBox, m_okButton, m_cancelButton, m_showNamesBox, m_detailsBox,
                 m_activatedBox, m_byAuthorBox})
            w->setFont(*g_guiFont);
    // The author box is as wide as its text in the interface language; the
    // list of authors beside it takes the rest of the row.
    const int authorWidth = std::max(110, m_byAuthorBox->sizeHint().width());
    m_byAuthorBox->setGeometry(8, 74, authorWidth, 20);
    // The right edge of the row stays at 248 whatever the text width: for 140 the list of authors
    // starts at 150 and is 98 wide.
    m_usersBox->setGeometry(10 + authorWidth, 72, 238 - authorWidth, 24);
    m_showNamesBox->setChecked(m_showCodeNames);
    m_detailsBox->setChecked(m_codingDetails);
    m_activatedBox->setChecked(m_activatedOnly);
    m_byAuthorBox->setChecked(m_byAuthor);
    SetUpCheckList(m_list);
    FillColorCheckList(m_list, m_usedColors, m_tickedColors);
    SetUpAllNoneButtons(m_allButton, m_noneButton);
    m_usersBox->addItems(m_authors);
    if (m_pTarget) {
        // The match ignores case. If the target's author is not in the list, the box keeps its
        // current entry.
        const int at = m_usersBox->findText(m_pTarget->GetFilterUser(), Qt::MatchFixedString);
        if (at >= 0)
            m_usersBox->setCurrentIndex(at);
    }
    // Setting the check mark in code does not emit clicked(), so OnUserFilter() has not run and
    // the state is set here.
    m_usersBox->setEnabled(m_byAuthorBox->isChecked());
    const QScreen *screen = QGuiApplication::screenAt(m_position);
    // screenAt() finds nothing for a point outside all screens; the primary screen then sets the
    // limits.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    move(ClampPopupPosition(m_position, size(), area));
    return true;
}

void CCodingFilterPopup::OnUserFilter()
{
    m_usersBox->setEnabled(m_byAuthorBox->isChecked());
    m_usersBox->update();
}

// Hands over all options and both colour lists before UpdateLayout(), which applies them. The
// chosen author is passed on even when the author filter is off. Without a target the popup just
// closes.
void CCodingFilterPopup::accept()
{
    if (m_pTarget) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_pTarget->SetShowCodeNames(m_showNamesBox->isChecked());
        m_pTarget->SetStripeTipDetails(m_detailsBox->isChecked());
        m_pTarget->SetActivatedCodesFilter(m_activatedBox->isChecked());
        m_pTarget->SetUserFilter(m_byAuthorBox->isChecked());
        m_pTarget->SetFilterUser(m_usersBox->currentText());
        g_colorCodingsFilter = TickedColors(m_list);
        // Every row was offered: a colour left unticked stays hidden at the
        // next opening of the project.
        for (int color : std::as_const(m_usedColors))
            if (!g_colorCodingsOffered.contains(color))
                g_colorCodingsOffered.append(color);
        m_pTarget->UpdateLayout();
        QApplication::restoreOverrideCursor();
    }
    PostClose();
}

// Writes nothing back, so the target and the global colour lists stay as they were.
void CCodingFilterPopup::reject()
{
    PostClose();
}

// The close is queued, so that the click, key or wheel event being handled is finished first.
// m_closing keeps further events from posting a second close.
void CCodingFilterPopup::PostClose()
{
    if (m_closing)
        return;
    m_closing = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// QDialog's own handler would call reject(), which here merely posts a close, and would then
// ignore the event because the popup is still visible.
void CCodingFilterPopup::closeEvent(QCloseEvent *event)
{
    // Closing never asks anything: the popup goes (and deletes itself).
    event->accept();
}

// Follows the chain of parents across window borders, where QWidget::isAncestorOf() would stop. A
// null widget is not owned.
bool CCodingFilterPopup::OwnsWidget(const QWidget *widget) const
{
    // The users box's drop-down list is a window of its own, but ours.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

// Watches presses and wheel turns in the whole application. This code does not consume them, so a
// click outside closes the popup and can still act on what was clicked.
bool CCodingFilterPopup::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Receivers that are not widgets, such as a QWindow, are skipped; the popup's own widgets
        // do not close it.
        if (!widget || OwnsWidget(widget))
            break;
        QPointF global;
        if (event->type() == QEvent::Wheel)
            global = static_cast<QWheelEvent *>(event)->globalPosition();
        else
            global = static_cast<QMouseEvent *>(event)->globalPosition();
        // Compares screen coordinates, so a press within the popup's frame keeps it open even if
        // another widget receives it.
        if (!frameGeometry().contains(global.toPoint()))
            PostClose();
        break;
    }
    default:
        break;
    }
    return CLocalizedDialog::eventFilter(watched, event);
}
