/*
 * Drives the flat combo box, the flat icon button and the tree control with hand-made Qt events,
 * then reads back their state, painted pixels or notifications. SendMouse hands pointer events
 * straight to a widget, so results do not depend on the real cursor. The button fixture fixes size
 * and palette, which is what lets pixels be compared with exact colours. For the tree, a parent
 * widget records the notifications it receives. A QApplication must exist before these tests run.
 */
#include "ui/base_tree_ctrl.h"
#include "ui/control_id.h"
#include "ui/flat_combo_box.h"
#include "ui/flat_icon_button.h"
#include "ui/notify_owner.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QImage>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <gtest/gtest.h>

namespace
{

// Delivery is synchronous, so the effect can be checked right after the call. `button` is the one
// that changed and `buttons` the set still held: a press passes left and left, a release left and
// none, a drag none and left.
void SendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(FlatComboBoxTest, ReusesFreedSlotsAndShrinksFromTheEnd)
{
    CFlatComboBox box;
    EXPECT_EQ(box.AddItem(-1, QStringLiteral("alpha"), 11), 0);
    EXPECT_EQ(box.AddItem(-1, QStringLiteral("Beta"), 12), 1);
    EXPECT_EQ(box.AddItem(-1, QStringLiteral("gamma"), 13), 2);
    // An index beyond the slots in use is refused with -1; with three slots taken, 9 is too far.
    EXPECT_EQ(box.AddItem(9, QStringLiteral("too far"), 14), -1);

    box.removeItem(0); // frees slot 0
    // Removing an item that is not last leaves a hole and keeps the count at 3, so "Beta" and
    // "gamma" keep their indexes.
    EXPECT_EQ(box.SlotCount(), 3);
    EXPECT_EQ(box.AddItem(0, QStringLiteral("delta"), 15), 0);
    EXPECT_EQ(box.SlotCount(), 3); // slot 0 reused
    EXPECT_EQ(box.GetItemText(0), QStringLiteral("delta"));
    EXPECT_EQ(box.GetItemId(0), 15u);
    EXPECT_EQ(box.GetItemId(1), 12u);

    box.removeItem(2); // "gamma" sits in the last slot
    // Removing the last slot does shrink the list, from 3 to 2.
    EXPECT_EQ(box.SlotCount(), 2);
    // Reading outside the list is allowed and gives id 0 or an empty text.
    EXPECT_EQ(box.GetItemId(5), 0u);
    EXPECT_EQ(box.GetItemText(-1), QString());

    EXPECT_LT(box.CompareItem(1, 0), 0); // "Beta" < "delta" without regard to case
    // A comparison with a slot that does not exist counts as equal.
    EXPECT_EQ(box.CompareItem(0, 7), 0);

    box.ResetContent();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.SlotCount(), 0);
}

// Every row of the list paints its text, however it was put there.
TEST(FlatComboBoxTest, RowsAddedEveryWayPaintTheirText)
{
    CFlatComboBox box;
    box.resize(160, 24);
    box.addItems({QStringLiteral("Arial"), QStringLiteral("Courier")});
    box.addItem(QStringLiteral("Times"));
    box.AddItem(-1, QStringLiteral("Verdana"), 7);
    // Inserting at the front moves the other rows down by one. Row 1 is then "Arial", which the
    // next line renames, and "Verdana" with id 7 ends up in row 4.
    box.insertItem(0, QStringLiteral("8"));
    box.setItemText(1, QStringLiteral("Liberation"));
    const QStringList expected = {QStringLiteral("8"), QStringLiteral("Liberation"),
                                  QStringLiteral("Courier"), QStringLiteral("Times"),
                                  QStringLiteral("Verdana")};
    ASSERT_EQ(box.count(), expected.size());
    QAbstractItemDelegate *delegate = box.itemDelegate();
    for (int row = 0; row < box.count(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(box.GetItemText(row), expected[row]);
        QImage image(156, 16, QImage::Format_RGB32);
        // White ground, white base and black text make dark pixels a measure of the painted text.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&box);
        option.rect = image.rect();
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        delegate->paint(&painter, option, box.model()->index(row, 0));
        painter.end();
        // Pixels with a grey value below 128 are counted, and more than three pass as text, so the
        // check does not hang on the exact shapes of a font.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_GT(dark, 3) << "row paints blank";
    }
    EXPECT_EQ(box.GetItemId(4), 7u);
    // "Times" came in through Qt's own addItem, which was given no id, so it reads as 0.
    EXPECT_EQ(box.GetItemId(3), 0u);
    EXPECT_GT(box.CompareItem(3, 2), 0); // "Times" after "Courier"
    box.setCurrentIndex(3);
    EXPECT_EQ(box.GetCurrentText(), QStringLiteral("Times"));
}

TEST(FlatComboBoxTest, CreateTakesTheFlatLookOutOfTheStyle)
{
    // The parent must be declared before the boxes. Locals are destroyed in reverse order, so the
    // boxes detach themselves first; otherwise the parent would try to delete children that live
    // on the stack.
    QWidget parent;
    CFlatComboBox box;
    ASSERT_TRUE(box.Create(0x8000 | 0x0003, QRect(1, 2, 120, 22), &parent, 513));
    // The 0x8000 bit is split off from the style and is found in Look() instead.
    EXPECT_EQ(box.Style() & 0x8000u, 0u);
    EXPECT_EQ(box.Style() & CFlatComboBox::CREATE_STYLE_BITS, CFlatComboBox::CREATE_STYLE_BITS);
    EXPECT_EQ(box.Look(), 0x8000);
    EXPECT_EQ(ControlId(&box), 513);
    EXPECT_EQ(box.parentWidget(), &parent);

    CFlatComboBox plain;
    plain.Create(0x0003, QRect(0, 0, 100, 20), &parent, 514);
    EXPECT_EQ(plain.Look(), 0);
}

TEST(FlatComboBoxTest, CurrentTextAndStates)
{
    CFlatComboBox box;
    box.setEditable(true);
    box.AddItem(-1, QStringLiteral("Kept text"), 1);
    // With no row selected, the current text has to come from the edit field.
    box.setCurrentIndex(-1);
    box.setEditText(QStringLiteral("typed"));
    EXPECT_EQ(box.GetCurrentText(), QStringLiteral("typed"));
    box.setCurrentIndex(0);
    EXPECT_EQ(box.GetCurrentText(), QStringLiteral("Kept text"));
    // Typing over the selected item: the typed text counts.
    box.setEditText(QStringLiteral("Kept text 2"));
    EXPECT_EQ(box.GetCurrentText(), QStringLiteral("Kept text 2"));
    // Selecting the row afresh replaces the typed text with the item's own.
    box.setCurrentIndex(-1);
    box.setCurrentIndex(0);
    EXPECT_EQ(box.GetCurrentText(), QStringLiteral("Kept text"));

    box.resize(150, 24);
    box.show();
    // The hot state follows the position in the move event: x 10 is within the 150 pixel wide box,
    // x 400 is beyond it. No leave event is needed to go back to normal.
    SendMouse(&box, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(box.GetState(), CFlatComboBox::STATE_HOT);
    SendMouse(&box, QEvent::MouseMove, QPoint(400, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(box.GetState(), CFlatComboBox::STATE_NORMAL);

    // Focus events are sent by hand, so this part does not need the window system to activate the
    // window.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &in);
    EXPECT_EQ(box.GetState(), CFlatComboBox::STATE_FOCUSED);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &out);
    EXPECT_EQ(box.GetState(), CFlatComboBox::STATE_NORMAL);
}

// Gives each test a fresh, shown button of 60 by 24 pixels, with helpers that send matching mouse
// events.
class FlatIconButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_button.resize(60, 24);
        QPalette pal = m_button.palette();
        // The pixel tests look for these values in hex: 212, 208, 200 is 0xD4D0C8, 128 is 0x808080
        // and 160 is 0xA0A0A0. Change them together.
        pal.setColor(QPalette::Button, QColor(212, 208, 200));
        pal.setColor(QPalette::Light, Qt::white);
        pal.setColor(QPalette::Mid, QColor(128, 128, 128));
        pal.setColor(QPalette::Shadow, Qt::black);
        pal.setColor(QPalette::Disabled, QPalette::Text, QColor(160, 160, 160));
        m_button.setPalette(pal);
        m_button.show();
    }
    void Press(QPoint at)
    {
        SendMouse(&m_button, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    void Move(QPoint to)
    {
        SendMouse(&m_button, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    }
    void Release(QPoint at)
    {
        SendMouse(&m_button, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    QImage Render()
    {
        QImage image(m_button.size(), QImage::Format_RGB32);
        // Magenta is not in the palette set above, so a pixel that nothing paints stands out in
        // the frame test.
        image.fill(Qt::magenta);
        m_button.render(&image);
        return image;
    }

    CFlatIconButton m_button;
    const QPoint m_inside{10, 10};
    // Beyond the button's width of 60, so a move or release here counts as outside.
    const QPoint m_outside{200, 10};
};

TEST_F(FlatIconButtonTest, ToggleButtonStaysDownUntilClickedAgain)
{
    // In toggle mode a full click flips the down state, and both clicks are still signalled.
    m_button.m_toggle = true;
    QSignalSpy clicks(&m_button, &QAbstractButton::clicked);
    Press(m_inside);
    Release(m_inside);
    EXPECT_TRUE(m_button.IsDown());
    Press(m_inside);
    Release(m_inside);
    EXPECT_FALSE(m_button.IsDown());
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(FlatIconButtonTest, DraggingOffShowsUpAndReleasingOutsideClicksNothing)
{
    QSignalSpy clicks(&m_button, &QAbstractButton::clicked);
    // While the mouse button is held, the down state follows the pointer in and out; where the
    // release happens decides whether it is a click.
    Press(m_inside);
    EXPECT_TRUE(m_button.IsDown());
    Move(m_outside);
    EXPECT_FALSE(m_button.IsDown());
    Move(m_inside);
    EXPECT_TRUE(m_button.IsDown());
    Move(m_outside);
    Release(m_outside);
    EXPECT_FALSE(m_button.IsDown());
    EXPECT_EQ(clicks.count(), 0);

    // The abandoned drag must leave nothing behind: the next ordinary click counts once and the
    // button comes up again.
    Press(m_inside);
    Release(m_inside);
    EXPECT_FALSE(m_button.IsDown());
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(FlatIconButtonTest, ImagesFollowTheState)
{
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(Qt::cyan);
    EXPECT_FALSE(m_button.SetImageList(strip, Qt::cyan, 0));
    // The last argument is the width of one image, so the 64 pixel strip holds four. A width of 0
    // is refused above.
    ASSERT_TRUE(m_button.SetImageList(strip, Qt::cyan, 16));
    EXPECT_EQ(m_button.ImageWidth(), 16);
    EXPECT_FALSE(m_button.SetImageList(999999, Qt::cyan, 16)); // no such bitmap
    // A failed load leaves the earlier images in place.
    EXPECT_EQ(m_button.ImageWidth(), 16);

    EXPECT_EQ(m_button.CurrentImageIndex(), CFlatIconButton::IMAGE_NORMAL);
    m_button.SetChecked(true);
    EXPECT_EQ(m_button.CurrentImageIndex(), CFlatIconButton::IMAGE_DOWN);
    // The button is still checked at this point, so this shows that disabled outranks down.
    m_button.setEnabled(false);
    EXPECT_EQ(m_button.CurrentImageIndex(), CFlatIconButton::IMAGE_DISABLED);
}

TEST_F(FlatIconButtonTest, DisabledCaptionIsEmbossedGrey)
{
    m_button.setText(QStringLiteral("WWW"));
    m_button.setEnabled(false);
    const QImage image = Render();
    int grey = 0;
    int white = 0;
    // Two pixels along the edges are skipped because the frame may be white too and would be
    // counted as part of the caption.
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            // Masking drops the alpha byte, so the value compares with a plain RGB number.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            grey += p == 0xA0A0A0;
            white += p == 0xFFFFFF;
        }
    }
    EXPECT_GT(grey, 0);
    EXPECT_GT(white, 0);
}

TEST_F(FlatIconButtonTest, BareButtonDrawsFaceAndFrameOnly)
{
    const QImage image = Render();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            // Face, light and mid are the accepted colours; the palette's black shadow or leftover
            // magenta would fail. ASSERT stops at the first wrong pixel instead of reporting up to
            // 1440 of them.
            ASSERT_TRUE(p == 0xD4D0C8 || p == 0xFFFFFF || p == 0x808080)
                << x << "," << y << " " << std::hex << p;
        }
    }
    m_button.m_striped = true;
    m_button.m_stripeStyle = 1;
    const QImage striped = Render();
    const QRgb rows[4] = {qRgb(194, 217, 229), qRgb(197, 220, 231), qRgb(210, 228, 239),
                          qRgb(206, 225, 236)};
    // The stripes repeat every four rows counted from the top: y 1 takes rows[1], y 4 and y 8 take
    // rows[0]. The topmost row is left out.
    for (int y = 1; y < 9; ++y)
        EXPECT_EQ(striped.pixel(30, y), rows[y % 4]) << y;
    // The result matches adding 4 to each channel modulo 256: 255 becomes 3 rather than staying at
    // 255, and 0 becomes 4.
    EXPECT_EQ(OffsetFaceColor(QColor(255, 0, 0), 1), QColor(3, 4, 4));
}

TEST(FlatIconButtonFocusTest, GiveFocusBackReturnsTheFocusAfterAClick)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *button = new CFlatIconButton(&window);
    button->setFixedSize(40, 20);
    button->m_giveFocusBack = true;
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    // hasFocus() is true just for a widget in the active window, so the focus checks mean nothing
    // until activation has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // The press does take the focus; it goes back to the line edit by the time the release has
    // been handled and the click signalled.
    EXPECT_TRUE(button->hasFocus());
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(edit->hasFocus());

    // Without the option the button keeps the focus.
    button->m_giveFocusBack = false;
    edit->setFocus();
    SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(button->hasFocus());
}

// Stands in for the tree's owner and copies the values out of the header, so no pointer to it is
// kept after the call. The three lists grow together: one index describes one notification.
class Owner : public QWidget, public CNotifyReceiver
{
public:
    void OnNotify(int param, NotifyHeader *header) override
    {
        codes.append(header->code);
        params.append(param);
        ids.append(header->idFrom);
    }
    QList<int> codes, params, ids;
};

TEST(BaseTreeCtrlTest, TellsTheOwnerOfDoubleClicksBesideItemsAndHovering)
{
    Owner owner;
    auto *layout = new QVBoxLayout(&owner);
    auto *tree = new CBaseTreeCtrl;
    layout->addWidget(tree);
    SetControlId(tree, 1234);
    auto *item = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Code")});
    new QTreeWidgetItem(tree, QStringList{QStringLiteral("Other")});
    owner.resize(300, 300);
    owner.show();

    // Mouse events of an item view arrive at its viewport, and visualItemRect() uses the
    // viewport's coordinates too.
    QWidget *viewport = tree->viewport();
    const QRect rect = tree->visualItemRect(item);
    // Three points to tell apart: on the text of the first row, at the far right of that same row,
    // and in the empty space under the two rows.
    const QPoint onLabel(rect.left() + 4, rect.center().y());
    const QPoint right(viewport->width() - 5, rect.center().y());
    const QPoint below(20, viewport->height() - 5);
    EXPECT_EQ(tree->HitTest(onLabel), CBaseTreeCtrl::HIT_LABEL);
    EXPECT_EQ(tree->HitTest(right), CBaseTreeCtrl::HIT_RIGHT);
    EXPECT_EQ(tree->HitTest(below), CBaseTreeCtrl::HIT_NOWHERE);

    SendMouse(viewport, QEvent::MouseButtonDblClick, onLabel, Qt::LeftButton, Qt::LeftButton);
    // A double click on the label itself is not reported to the owner, while one beside it is,
    // exactly once.
    EXPECT_FALSE(owner.codes.contains(NM_DBLCLK));
    SendMouse(viewport, QEvent::MouseButtonDblClick, right, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(owner.codes.count(NM_DBLCLK), 1);
    const int at = int(owner.codes.indexOf(NM_DBLCLK));
    EXPECT_EQ(owner.params[at], 1234);
    EXPECT_EQ(owner.ids[at], 1234);

    // Clears codes alone, so its positions no longer match params and ids; the checks below read
    // just codes.
    owner.codes.clear();
    SendMouse(viewport, QEvent::MouseMove, below, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(owner.codes.isEmpty());
    SendMouse(viewport, QEvent::MouseMove, onLabel, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(owner.codes, QList<int>{NTF_TREE_HOVER});
}

} // namespace
