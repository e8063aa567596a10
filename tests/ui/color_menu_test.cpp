/*
 * Checks how menu ids, stored colours and list indexes translate into one another, then what the
 * widgets built on them paint and accept. Colours travel as 0x00BBGGRR numbers. Each menu action
 * carries its id as data, and the painting test feeds that id back into GetMenuColor to learn
 * which colour the item must show. Palette, widgets and events all need a running QApplication.
 */
#include "ui/color_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPalette>

namespace
{

// Packs the palette's text colour with red in the low byte, so that it compares directly with what
// GetMenuColor returns for the automatic entry, 3016.
std::uint32_t WindowText()
{
    const QColor c = QApplication::palette().color(QPalette::WindowText);
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

TEST(ColorMenuTest, MenuIdsIndexesAndColoursMapAsStored)
{
    EXPECT_EQ(GetMenuColor(3000), 0x000000u);
    EXPECT_EQ(GetMenuColor(3001), 0x000080u); // dark red as 0x00BBGGRR
    EXPECT_EQ(GetMenuColor(3007), 0x808080u);
    EXPECT_EQ(GetMenuColor(3008), 0xC0C0C0u);
    EXPECT_EQ(GetMenuColor(3012), 0xFF0000u); // blue
    EXPECT_EQ(GetMenuColor(3015), 0xFFFFFFu);
    EXPECT_EQ(GetMenuColor(3016), WindowText());

    // A menu id wins over the colour: 3000 with 0xFF still gives 3, and 3016 gives 19. With id 0
    // the colour is looked up, so white gives 18, while 0x123456, which has no entry, falls back
    // to 3, the index of black.
    struct Case {
        int id;
        std::uint32_t color;
        int index;
    } cases[] = {
        {0, 0xFFFFFF, 18}, {0, 0x123456, 3}, {0, 0x000000, 3}, {0, 0x0000FF, 12},
        {3016, 0x0, 19},   {3000, 0xFF, 3},  {3001, 0x0, 4},   {2999, 0x0, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetColorIndex(c.id, c.color), c.index) << c.id << " " << c.color;

    EXPECT_EQ(GetColorIndexColor(19), 0x000000u); // automatic reads back as black
    EXPECT_EQ(GetColorIndexColor(18), 0xFFFFFFu);
    EXPECT_EQ(GetColorIndexColor(4), 0x000080u);
    // Index 2 lies below the first colour, which is at 3, and reads as black.
    EXPECT_EQ(GetColorIndexColor(2), 0x000000u);
}

TEST(ColorMenuTest, MenuHoldsSeventeenColourCommands)
{
    CColorMenu menu;
    const QList<QAction *> items = menu.actions();
    ASSERT_EQ(items.size(), 17);
    EXPECT_EQ(items.first()->data().toInt(), 3000);
    EXPECT_EQ(items.last()->data().toInt(), 3016);
    items[5]->trigger();
    EXPECT_EQ(menu.ChosenId(), 3005);
}

// Each item shows its colour as a swatch 40 pixels wide, 5 from the item's
// left edge and 2 short of its top and bottom, outlined in black.
TEST(ColorMenuTest, ItemsPaintTheirColourAsASwatchFortyPixelsWide)
{
    CColorMenu menu;
    menu.resize(menu.sizeHint());
    const QImage painted = menu.grab().toImage();
    for (QAction *item : menu.actions()) {
        const int id = item->data().toInt();
        SCOPED_TRACE(id);
        const std::uint32_t ref = GetMenuColor(id);
        const QColor color(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
        const QRect r = menu.actionGeometry(item);
        ASSERT_GE(r.height(), 10);
        // QRect::right() is left + width - 1: for an item starting at x = 0 the swatch spans 5 to
        // 44, and the loop below checks 6 to 43, leaving out the outline.
        const QRect swatch(r.left() + 5, r.top() + 2, 40, r.height() - 4);
        const int middle = swatch.center().y();
        auto at = [&](int x, int y) { return painted.pixelColor(x, y); };
        // Inside the outline, its colour from end to end and top to bottom.
        for (int x = swatch.left() + 1; x < swatch.right(); ++x)
            ASSERT_EQ(at(x, middle), color) << x;
        for (int y = swatch.top() + 1; y < swatch.bottom(); ++y)
            ASSERT_EQ(at(swatch.center().x(), y), color) << y;
        for (const QPoint &edge : {QPoint(swatch.left(), middle), QPoint(swatch.right(), middle),
                                   QPoint(swatch.center().x(), swatch.top()),
                                   QPoint(swatch.center().x(), swatch.bottom())})
            EXPECT_EQ(at(edge.x(), edge.y()), QColor(Qt::black)) << edge.x() << "," << edge.y();
        // Nothing of it beyond: the item's background there.
        EXPECT_EQ(at(swatch.right() + 2, middle), at(r.left() + 1, middle));
        EXPECT_EQ(at(swatch.center().x(), swatch.top() - 1), at(r.left() + 1, middle));
    }
}

TEST(ColorMenuTest, OwnerDrawnListRefusesDropsWithoutPassingThemOn)
{
    COwnerDrawListCtrl list;
    // The drag events keep just a pointer to this data, so it must outlive both of them.
    QMimeData data;
    data.setData(QStringLiteral("TALObject"), QByteArray(16, '\1'));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted()); // the list holds the drag ...
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_FALSE(move.isAccepted()); // ... and takes no drop
}

} // namespace
