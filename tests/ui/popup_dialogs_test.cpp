/*
 * Checks the small popup dialogs in two ways: placement, layout and clamping are compared with
 * fixed numbers, and real dialogs are shown and driven through their buttons, edits and focus. The
 * dialogs are not run with exec(), so a test clicks or calls accept() and then reads result() and
 * m_value. The label test also installs a string database as the source of interface texts and
 * takes it out again before the database goes out of scope.
 */
#include "shell/string_database.h"
#include "support/test_strings.h"
#include "ui/flat_icon_button.h"
#include "ui/popup_dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

// The popup keeps 5 pixels from the left and right edges. If its bottom would pass the screen, it
// goes above the object: 760 + 30 is past 768, so it ends at 740 and starts at 710. With 738 + 30
// = 768 it still fits. A top above the screen is moved to the screen's top.
TEST(PopupPlacement, StaysInsideTheScreenAndFlipsAboveTheObject)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize size(120, 30);
    const struct {
        int x, y, alternativeTop;
        QPoint expected;
    } cases[] = {
        {300, 200, 180, {300, 200}},
        {-3, 200, 180, {5, 200}},                // left of the screen
        {1000, 200, 180, {1024 - 120 - 5, 200}}, // right edge kept 5 inside
        {300, 760, 740, {300, 740 - 30}},        // below the last line: above the object
        {300, 738, 700, {300, 738}},             // just fits
        {300, 760, 0, {300, 0}},                 // no room above either: still on screen
        {300, 760, 10, {300, 0}},
        {300, -50, 180, {300, 0}},               // above the screen
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlacePopup(c.x, c.y, size, screen, c.alternativeTop), c.expected)
            << c.x << "," << c.y;
    // A second screen right of the first: the popup stays on it.
    const QRect second(1024, 100, 800, 600);
    EXPECT_EQ(PlacePopup(1030, 690, size, second, 0), QPoint(1030, 100));
    EXPECT_EQ(PlacePopup(1020, 690, size, second, 680), QPoint(1029, 650));
    // A popup wider than the screen cannot keep both edges; the left one wins, at 1024 without the
    // 5 pixel gap.
    EXPECT_EQ(PlacePopup(1800, 300, QSize(900, 30), second, 0), QPoint(1024, 300));
}

TEST(PopupLayout, ButtonsAndFieldsFollowTheirTexts)
{
    const TwoButtonLayout two = LayoutTwoButtons(34, QSize(40, 13), QSize(60, 13));
    // The button is the text plus 20 in width and plus 6 in height: 40 by 13 becomes 60 by 19, and
    // the top is (34 - 6 - 13 - 5) / 2 = 5.
    EXPECT_EQ(two.first, QRect(14, (34 - 6 - 13 - 5) / 2, 60, 19));
    EXPECT_EQ(two.second, QRect(14 + 60 + 2, 5, 80, 19));
    EXPECT_EQ(two.width, 14 + 60 + 2 + 80 + 6 + 5);

    const QuickInputLayout quick =
        LayoutQuickInput(34, QRect(0, 7, 60, 14), 50, QRect(0, 5, 70, 18));
    // The parts follow one another from the left: the caption ends at 77, the edit starts 5 later
    // and ends at 152, the first button starts 10 after that and the second touches it. The given
    // heights and tops are kept.
    EXPECT_EQ(quick.caption, QRect(17, 7, 60, 14));
    EXPECT_EQ(quick.edit, QRect(82, 5, 70, 18));
    EXPECT_EQ(quick.ok, QRect(162, 6, 16, 16));
    EXPECT_EQ(quick.cancel, QRect(178, 6, 16, 16));
    EXPECT_EQ(quick.width, 194 + 6 + 5);
}

TEST(TwoButtonPopup, OpensAtTheClickAndAnswersByButton)
{
    CTwoButtonPopupDlg popup(nullptr, 2, 100, QStringLiteral("Delete"), QStringLiteral("Cancel"),
                             80);
    popup.show();
    // The click at x = 2 is too near the edge, so the placement rule moves the popup to 5.
    EXPECT_EQ(popup.x(), 5);
    EXPECT_EQ(popup.FirstButton()->text(), QStringLiteral("Delete"));
    EXPECT_LT(popup.FirstButton()->geometry().right(), popup.SecondButton()->geometry().left());
    // QRect::right() is the last pixel inside the button, hence the 1 added before the frame and
    // the gap.
    EXPECT_EQ(popup.width(), popup.SecondButton()->geometry().right() + 1 + POPUP_FRAME + 5);
    popup.FirstButton()->click();
    EXPECT_EQ(popup.result(), QDialog::Accepted);
}

TEST(QuickInputBar, AcceptsNumbersInRangeOnly)
{
    CQuickInputBar bar(nullptr, 100, 100, QStringLiteral("Weight"), 80);
    const struct {
        const char *text;
        bool accepted;
        float value;
    } cases[] = {{"12.5", true, 12.5f}, {"0", true, 0.f},   {"10000000", true, 1e7f},
                 {"abc", false, 0.f},   {"-1", false, 0.f}, {"20000000", false, 0.f},
                 {"", false, 0.f}};
    for (const auto &c : cases) {
        // Reset before each text, so a refused entry must leave 0 behind and cannot pass with the
        // value of the case before.
        bar.m_value = 0;
        bar.Edit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(bar.ReadValue(false), c.accepted) << c.text;
        EXPECT_FLOAT_EQ(bar.m_value, c.value) << c.text;
    }
    bar.Edit()->setText(QStringLiteral("12.5"));
    // accept() reads the edit by itself; no ReadValue call is needed before it.
    bar.accept();
    EXPECT_EQ(bar.result(), QDialog::Accepted);
    EXPECT_EQ(int(bar.m_value), 12); // callers that want a whole number take the integral part
}

TEST(NumberEntry, ValuesOutsideTheRangeAreBroughtIntoIt)
{
    // Mode 0 allows 0 to 100 and mode 1 allows 20 to 10000; both ends belong to the range.
    const struct {
        int mode, typed, shown;
    } cases[] = {{0, 150, 100},     {0, -3, 0},  {0, 55, 55},      {1, 5, 20},
                 {1, 20000, 10000}, {1, 20, 20}, {1, 10000, 10000}};
    for (const auto &c : cases)
        EXPECT_EQ(ClampNumberEntry(c.typed, c.mode), c.shown) << c.mode << " " << c.typed;

    // Leaving the edit shows the replacement; a value in range stays as typed.
    QWidget other;
    CNumberEntryDlg dlg(nullptr, 50, CNumberEntryDlg::MODE_WEIGHT);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.Edit()->setFocus();
    dlg.Edit()->setText(QStringLiteral("150"));
    // The event is sent straight to the edit, so the check does not depend on the platform really
    // moving the focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dlg.Edit(), &out);
    EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("100"));
    // 75 is in range, so the text must not be rewritten, not even to drop the leading zero.
    dlg.Edit()->setText(QStringLiteral("075"));
    QApplication::sendEvent(dlg.Edit(), &out);
    EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("075"));

    // Confirmed without leaving the edit, an out-of-range value is clamped too.
    dlg.Edit()->setText(QStringLiteral("400"));
    dlg.accept();
    EXPECT_EQ(dlg.m_value, 100);

    CNumberEntryDlg wrap(nullptr, 50, CNumberEntryDlg::MODE_WRAP_WIDTH);
    wrap.show();
    EXPECT_EQ(wrap.Minimum(), 20);
    EXPECT_EQ(wrap.Maximum(), 10000);
    wrap.Edit()->setText(QStringLiteral("5"));
    QApplication::sendEvent(wrap.Edit(), &out);
    EXPECT_EQ(wrap.Edit()->text(), QStringLiteral("20"));

    // An arrow on a number beyond any int ends at the near end of the range, never the far one.
    QToolButton *up = nullptr;
    QToolButton *down = nullptr;
    // The arrows are told apart by their arrow type, as they have no accessor here.
    for (QToolButton *button : dlg.findChildren<QToolButton *>())
        (button->arrowType() == Qt::UpArrow ? up : down) = button;
    ASSERT_TRUE(up && down);
    // The number is too big for an int, and QString::toInt() gives 0 for such a text, which would
    // land at the wrong end. Both arrows must give 100, and the negative counterpart 0.
    dlg.Edit()->setText(QStringLiteral("99999999999"));
    up->click();
    EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("100"));
    dlg.Edit()->setText(QStringLiteral("99999999999"));
    down->click();
    EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("100"));
    dlg.Edit()->setText(QStringLiteral("-99999999999"));
    down->click();
    EXPECT_EQ(dlg.Edit()->text(), QStringLiteral("0"));
}

TEST(DragPopup, StripFollowsTheFocus)
{
    CTwoButtonPopupDlg popup(nullptr, 100, 100, QStringLiteral("A"), QStringLiteral("B"), 80);
    popup.show();
    // Keyboard focus exists only in the active window, so the popup is activated before its button
    // takes the focus.
    QApplication::setActiveWindow(&popup);
    popup.FirstButton()->setFocus();
    EXPECT_TRUE(popup.HasFocusInside());
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus();
    EXPECT_FALSE(popup.HasFocusInside());
}

// The wrap width counts characters, and its label says so whole in both
// languages: no button covers it and its text fits its width.
TEST(NumberEntry, TheWrapWidthLabelSaysCharactersWholeInBothLanguages)
{
    const struct {
        int language;
        const char *name;
        QString unit;
    } languages[] = {{1, "English", QStringLiteral("characters")},
                     {0, "German", QStringLiteral("Zeichen")}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.name);
        CStringDatabase strings;
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), l.language));
        strings.InstallAsUiStringProvider();
        // The unit is looked for only in the wrap width mode; the fit of label and buttons is
        // checked in both.
        for (const unsigned char mode :
             {CNumberEntryDlg::MODE_WRAP_WIDTH, CNumberEntryDlg::MODE_WEIGHT}) {
            CNumberEntryDlg dialog(nullptr, 80, mode);
            dialog.show();
            auto *label = dialog.findChild<QLabel *>();
            ASSERT_NE(label, nullptr);
            if (mode == CNumberEntryDlg::MODE_WRAP_WIDTH)
                EXPECT_TRUE(label->text().contains(l.unit)) << label->text().toStdString();
            // Compares the drawn width of the text with the room inside the label, so a text cut
            // off at the right fails.
            EXPECT_GE(label->contentsRect().width(),
                      label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_TRUE(dialog.rect().contains(label->geometry()));
            for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
                EXPECT_FALSE(button->geometry().intersects(label->geometry()))
                    << button->text().toStdString();
                EXPECT_GE(button->width(), button->sizeHint().width());
                EXPECT_TRUE(dialog.rect().contains(button->geometry()));
            }
        }
        // Takes the provider out while the database still exists; it ends with this pass of the
        // loop, and the next language opens its own.
        UseUiStrings({});
    }
}

} // namespace
