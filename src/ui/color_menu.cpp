// The text colour menu and the owner-drawn list.

#include "ui/color_menu.h"

#include "platform/ui_strings.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace
{

// The sixteen colours of the menu, in the order of its items 3000 to 3015.
constexpr std::uint32_t PALETTE[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
constexpr int FIRST_COLOR_INDEX = 3;
constexpr int LAST_COLOR_INDEX = 19;
constexpr int INDEX_TO_ID = 2997;

std::uint32_t ToColorRef(const QColor &c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

QColor FromColorRef(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::uint32_t WindowTextColor()
{
    return ToColorRef(QApplication::palette().color(QPalette::WindowText));
}

// Where an item's swatch and name stand, from the item's left edge.
constexpr int SWATCH_LEFT = 5;
constexpr int SWATCH_WIDTH = 40;
constexpr int SWATCH_MARGIN = 2; // above and below
constexpr int NAME_LEFT = 50;
// Room after the name, so the longest one does not meet the menu's edge.
constexpr int NAME_RIGHT = 8;

// The colour menu's items, drawn by the program: each as high as its name,
// the swatch of its colour and then the name. Everything else of the menu
// is the application style's.
class CColorMenuStyle : public QProxyStyle
{
public:
    explicit CColorMenuStyle(const QMenu *menu)
        : QProxyStyle(QApplication::style()->name()), m_menu(menu)
    {
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        const auto *item = ItemOf(type == CT_MenuItem, option, widget);
        if (!item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        return QSize(item->fontMetrics.horizontalAdvance(item->text) + NAME_LEFT + NAME_RIGHT,
                     item->fontMetrics.height());
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = ItemOf(element == CE_MenuItem, option, widget);
        if (!item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect r = item->rect;
        const bool selected = item->state & State_Selected;
        painter->save();
        painter->fillRect(r, item->palette.brush(selected ? QPalette::Highlight : QPalette::Window));
        const QAction *action = m_menu->actionAt(r.center());
        const int id = action ? action->data().toInt() : ID_COLOR_AUTO;
        const QRect swatch(r.left() + SWATCH_LEFT, r.top() + SWATCH_MARGIN, SWATCH_WIDTH,
                           r.height() - 2 * SWATCH_MARGIN);
        painter->fillRect(swatch, FromColorRef(GetMenuColor(id)));
        painter->setPen(Qt::black);
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(item->font);
        painter->drawText(r.adjusted(NAME_LEFT, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text);
        painter->restore();
    }

private:
    // The option of one of the menu's colour items; null for anything else.
    const QStyleOptionMenuItem *ItemOf(bool menuItem, const QStyleOption *option,
                                       const QWidget *widget) const
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!menuItem || widget != m_menu || !item ||
            item->menuItemType != QStyleOptionMenuItem::Normal)
            return nullptr;
        return item;
    }

    const QMenu *m_menu;
};

} // namespace

std::uint32_t GetMenuColor(int id)
{
    if (id >= ID_COLOR_FIRST && id < ID_COLOR_AUTO)
        return PALETTE[id - ID_COLOR_FIRST];
    return WindowTextColor();
}

std::uint32_t GetColorIndexColor(int index)
{
    if (index >= FIRST_COLOR_INDEX && index < LAST_COLOR_INDEX)
        return GetMenuColor(index + INDEX_TO_ID);
    return PALETTE[0];
}

int GetColorIndex(int id, std::uint32_t color)
{
    if (id == 0) {
        for (int p = 0; p < 16; ++p)
            if (PALETTE[p] == (color & 0xFFFFFF))
                return p + FIRST_COLOR_INDEX;
        return FIRST_COLOR_INDEX;
    }
    if (id > ID_COLOR_FIRST && id <= ID_COLOR_AUTO)
        return id - INDEX_TO_ID;
    return FIRST_COLOR_INDEX;
}

CColorMenu::CColorMenu(QWidget *parent) : QMenu(parent)
{
    auto *style = new CColorMenuStyle(this);
    style->setParent(this);
    setStyle(style);
    for (int id = ID_COLOR_FIRST; id <= ID_COLOR_AUTO; ++id) {
        QAction *action = addAction(UiString(id));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { m_chosen = id; });
    }
}

COwnerDrawListCtrl::COwnerDrawListCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setTextElideMode(Qt::ElideRight);
    setUniformRowHeights(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Drops are refused here, not passed on to the window underneath.
    setAcceptDrops(true);
    viewport()->installEventFilter(this);
}

bool COwnerDrawListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            // Taking the drag keeps it from the windows underneath; every move
            // then says that nothing can be dropped here.
            event->accept();
            return true;
        case QEvent::DragMove:
        case QEvent::Drop:
            static_cast<QDropEvent *>(event)->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

void COwnerDrawListCtrl::scrollContentsBy(int dx, int dy)
{
    // Scrolling takes the focus, as a click into the list would.
    setFocus(Qt::MouseFocusReason);
    QTreeWidget::scrollContentsBy(dx, dy);
}
