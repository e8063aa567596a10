/*
 * Shows a tool window of codes, each row on its code's colour: a click on a row's name announces
 * the code through codeSelected, and ticks mark rows for the remove button. Names and colours are
 * not owned here but requested through SendPaneRequest. Rows carry the code id, and removals also
 * go into the id list behind m_pCodeIds, which has to be set before OnInitDialog() for the rows to
 * be filled. The window's position is read from the profile at opening and written when it closes.
 */
#include "panes/code_toolbar_dlg.h"

#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "platform/color_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/profile.h"
#include "shell/tal_app.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/pane_request_owner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace
{
constexpr const char *SECTION = "CodeToolBar";
constexpr const char *WINDOW_POS = "WindowPos";
constexpr int IDS_REMOVE = 665;
constexpr int REMOVE_BITMAP = 3039;
constexpr int MIN_VISIBLE = 20;
constexpr int MAX_EXTENT = 20000;

// Rows on the code's own colour, written in the colour that reads on it.
class CCodeRowDelegate : public QStyledItemDelegate
{
public:
    CCodeRowDelegate(const CCodeToolbarDlg *dlg, QObject *parent)
        : QStyledItemDelegate(parent), m_dlg(dlg)
    {
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The colour is requested anew each time and not stored in the row, so a changed colour
        // needs no more than a repaint.
        const COLORREF color = m_dlg->CodeColor(index.data(Qt::UserRole).toInt());
        option->backgroundBrush = ColorFromColorref(color);
        option->palette.setColor(QPalette::Text, ColorFromColorref(ContrastTextColor(color)));
    }

private:
    const CCodeToolbarDlg *m_dlg;
};
} // namespace

// Accepts a stored position only if it has a sensible size and enough of it can be seen on one
// screen. On failure normal is left untouched.
bool ParseUsableWindowPos(const QString &text, const QList<QRect> &screens, QRect &normal)
{
    WindowPlacement placement;
    if (!ParseWindowPlacementText(text, placement))
        return false;
    // The placement's right and bottom lie just outside the window, while QRect's corner point
    // lies inside it, hence the -1: left 100 and right 320 give a last column of 319 and a width
    // of 220.
    const QRect rect(QPoint(placement.left, placement.top),
                     QPoint(placement.right - 1, placement.bottom - 1));
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > MAX_EXTENT ||
        rect.height() > MAX_EXTENT)
        return false;
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(rect);
        // The visible part must reach 20 by 20 on a single screen; parts on several screens are
        // not added up. A window of which a screen shows a strip 10 wide does not pass for that
        // screen.
        if (common.width() >= MIN_VISIBLE && common.height() >= MIN_VISIBLE) {
            normal = rect;
            return true;
        }
    }
    return false;
}

CCodeToolbarDlg::CCodeToolbarDlg(QWidget *parent) : CLocalizedDialog(TEMPLATE_ID, parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool);
    setWindowTitle(QStringLiteral("@STR118618"));
    m_list = new QListWidget(this);
    m_list->setItemDelegate(new CCodeRowDelegate(this, m_list));
    m_removeButton = new CFlatIconButton(this);
    SetControlId(m_list, 1032);
    SetControlId(m_removeButton, 1169);
    m_removeButton->setGeometry(4, 4, 120, 24);
    m_list->setGeometry(4, 32, 212, 260);
    resize(220, 296);
    // Mouse events of an item view arrive at its viewport, so the filter sits there and not on the
    // list.
    m_list->viewport()->installEventFilter(this);
    connect(m_removeButton, &QAbstractButton::clicked, this, &CCodeToolbarDlg::OnRemoveTicked);
    // itemChanged comes for a new text as well as for a tick, which is why the methods that alter
    // rows block the list's signals and update the button themselves where needed.
    connect(m_list, &QListWidget::itemChanged, this, [this] { UpdateRemoveButton(); });
}

CProfile &CCodeToolbarDlg::Profile() const
{
    return m_pProfile ? *m_pProfile : AppProfile();
}

// Returns false and leaves name as it was when nobody answers for the code.
bool CCodeToolbarDlg::RequestName(int codeId, QString &name) const
{
    ObjectInfoRequest request;
    request.from = const_cast<CCodeToolbarDlg *>(this);
    request.idFrom = TEMPLATE_ID;
    request.topic = TOPIC_CODEWORDS;
    request.id = codeId;
    request.bits = OIR_FULL_NAME;
    request.read = true;
    request.answered = false;
    if (!SendPaneRequest(this, request) || !request.answered)
        return false;
    name = request.name;
    return true;
}

std::uint32_t CCodeToolbarDlg::CodeColor(int codeId) const
{
    ObjectInfoRequest request;
    request.from = const_cast<CCodeToolbarDlg *>(this);
    request.idFrom = TEMPLATE_ID;
    request.topic = TOPIC_CODEWORDS;
    request.id = codeId;
    request.bits = OIR_COLOR;
    request.read = true;
    // Without an answer the row is painted white.
    if (!SendPaneRequest(this, request) || !request.answered)
        return 0xFFFFFF;
    return request.color;
}

QListWidgetItem *CCodeToolbarDlg::NewRow(int codeId, const QString &name) const
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, codeId);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

bool CCodeToolbarDlg::OnInitDialog()
{
    CLocalizedDialog::OnInitDialog();
    LoadWindowPos();
    if (g_guiFont)
        m_list->setFont(*g_guiFont);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (m_pCodeIds) {
        // Favourites whose code is gone would code with a deleted code.
        QList<int> kept;
        // The loop reads the list that is to be replaced, so the surviving ids are gathered in
        // kept and assigned after it.
        for (int id : std::as_const(*m_pCodeIds)) {
            QString name;
            if (!RequestName(id, name))
                continue;
            kept.append(id);
            m_list->addItem(NewRow(id, name));
        }
        *m_pCodeIds = kept;
    }
    m_removeButton->SetImageList(REMOVE_BITMAP, QColor(0x00, 0xFF, 0xFF), 11);
    m_removeButton->setText(UiString(IDS_REMOVE));
    UpdateRemoveButton();
    return true;
}

// Touches the rows only, not the ids behind m_pCodeIds. The new row is unticked, so the remove
// button's state cannot change.
void CCodeToolbarDlg::AddCode(int codeId)
{
    QString name;
    RequestName(codeId, name);
    const QSignalBlocker block(m_list);
    m_list->insertItem(0, NewRow(codeId, name));
}

void CCodeToolbarDlg::RemoveCode(int codeId)
{
    {
        const QSignalBlocker block(m_list);
        // Runs backwards, so that taking a row out does not shift those still to be looked at.
        for (int i = m_list->count() - 1; i >= 0; --i)
            if (m_list->item(i)->data(Qt::UserRole).toInt() == codeId)
                delete m_list->takeItem(i);
    }
    if (m_pCodeIds)
        m_pCodeIds->removeOne(codeId);
    // The removed row may have been the last ticked one.
    UpdateRemoveButton();
}

// A code whose name gets no answer keeps its old text. The viewport is repainted in either case,
// since the colour may have changed without the name.
void CCodeToolbarDlg::RefreshCode(int codeId)
{
    QString name;
    const bool known = RequestName(codeId, name);
    const QSignalBlocker block(m_list);
    for (int i = 0; i < m_list->count(); ++i)
        if (known && m_list->item(i)->data(Qt::UserRole).toInt() == codeId)
            m_list->item(i)->setText(name);
    m_list->viewport()->update();
}

void CCodeToolbarDlg::UpdateRemoveButton()
{
    bool any = false;
    for (int i = 0; i < m_list->count() && !any; ++i)
        any = m_list->item(i)->checkState() == Qt::Checked;
    m_removeButton->setEnabled(any);
    m_removeButton->update();
}

void CCodeToolbarDlg::OnRemoveTicked()
{
    m_removeButton->repaint();
    {
        const QSignalBlocker block(m_list);
        // The index moves on only past rows that stay, because a removal brings the next row to
        // the same index. With A and B ticked in A, B, C, both are taken at 0, then C is passed
        // and the loop ends at 1.
        for (int i = 0; i < m_list->count();) {
            QListWidgetItem *item = m_list->item(i);
            if (item->checkState() != Qt::Checked) {
                ++i;
                continue;
            }
            if (m_pCodeIds)
                m_pCodeIds->removeOne(item->data(Qt::UserRole).toInt());
            delete m_list->takeItem(i);
        }
    }
    UpdateRemoveButton();
}

// A left-button release on a row outside its tick box picks the code and goes no further; one on
// the tick box passes on to the list, which toggles it.
bool CCodeToolbarDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            QStyleOptionViewItem option;
            option.initFrom(m_list);
            option.rect = m_list->visualRect(index);
            // The style is asked where it draws the tick box, and it needs to know that the row
            // has one to give its rectangle.
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            option.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
            const QRect check = m_list->style()->subElementRect(
                QStyle::SE_ItemViewItemCheckIndicator, &option, m_list);
            if (!check.contains(pos)) {
                // The id is copied before the signal, so a slot may change the rows without harm
                // to this code.
                const int codeId = index.data(Qt::UserRole).toInt();
                m_list->clearSelection();
                m_list->setCurrentIndex(QModelIndex());
                emit codeSelected(codeId);
                return true;
            }
        }
    }
    return CLocalizedDialog::eventFilter(watched, event);
}

void CCodeToolbarDlg::resizeEvent(QResizeEvent *event)
{
    CLocalizedDialog::resizeEvent(event);
    const QPoint at = m_list->pos();
    // The left margin also serves on the right and at the bottom: at 220 by 296 with the list at
    // (4, 32) it becomes 212 by 260, as in the constructor.
    m_list->setGeometry(at.x(), at.y(), width() - 2 * at.x(), height() - at.x() - at.y());
}

void CCodeToolbarDlg::LoadWindowPos()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    QRect normal;
    // With no usable position stored, the window keeps the size given by the constructor.
    if (ParseUsableWindowPos(Profile().GetString(QLatin1String(SECTION), QLatin1String(WINDOW_POS)),
                             screens, normal))
        setGeometry(normal);
}

void CCodeToolbarDlg::SaveWindowPos()
{
    Profile().WriteString(QLatin1String(SECTION), QLatin1String(WINDOW_POS),
                          WindowPlacementText(ToolWindowPlacement(geometry(), isMinimized())));
}

// Sends Escape the same way as the close button, so that closeEvent() saves the position and
// WA_DeleteOnClose takes effect.
void CCodeToolbarDlg::reject()
{
    close();
}

// Does not call the base class: QDialog::closeEvent() calls reject(), which here calls close()
// again.
void CCodeToolbarDlg::closeEvent(QCloseEvent *event)
{
    SaveWindowPos();
    if (QWidget *owner = parentWidget())
        owner->activateWindow();
    event->accept();
}
