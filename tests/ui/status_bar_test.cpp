/*
 * Tests the status bar of the main window and the popup shown during long work. The bar tests
 * build a bar of fixed size inside a recording owner window, feed it a document or synthetic mouse
 * events, and read back pane texts, icons, rectangles and the calls the owner received. The pure
 * step from document to pane contents is tested apart from the bar that displays them. The popup
 * tests go through the popup's owner and through global progress text, and watch the published
 * global pointer and the popup's visibility. Locale, string provider and tip pane are
 * process-wide, so tests that change the first two put them back.
 */
#include "data/tal_doc.h"
#include "platform/progress_text_sink.h"
#include "platform/ui_strings.h"
#include "ui/main_status_bar.h"
#include "ui/wait_popup.h"
#include "ui/wait_popup_owner.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class OwnerWindow : public QWidget, public CStatusBarOwner
{
public:
    // Pane id and part of the pane, in the order the bar asked for them, so a test can compare the
    // whole sequence and also notice a call too many.
    QList<QPair<int, int>> calls;
    void OnEditRetrievalOption(int paneId, int rightPart) override
    {
        calls.append({paneId, rightPart});
    }
};

// Delivers one mouse event synchronously, so its effect can be checked on the next line. The
// position is local to the target. A move carries no pressed button, which makes it a hover and
// not a drag; other types carry the left button.
void Mouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// While an object of this type lives, a text looked up by id 57796 reads "S57796". Tests can then
// check which string was chosen without depending on its wording or language. The provider is
// taken back in the destructor, so it also goes when an ASSERT leaves the test early.
struct StringsAsNumbers {
    StringsAsNumbers()
    {
        SetUiStringProvider([](int id) { return QStringLiteral("S%1").arg(id); });
    }
    ~StringsAsNumbers() { SetUiStringProvider(nullptr); }
};

// The owner is declared before the bar because members are initialised in that order and the bar's
// constructor receives the owner's address.
struct MainBar {
    OwnerWindow owner;
    CMainStatusBar *bar = new CMainStatusBar(&owner);
    MainBar()
    {
        // The size is fixed because the tests compare pane widths and offsets as plain numbers.
        owner.resize(1600, 40);
        bar->setGeometry(0, 0, 1600, 22);
        bar->CreateMainPanes(nullptr);
    }
    // Pane ids do not follow pane positions, so the position has to be searched for. An unknown id
    // gives -1, which At() passes on unchecked; use At() with existing ids.
    int Index(int id) const
    {
        for (int i = 0; i < bar->GetPaneCount(); ++i) {
            if (bar->GetItemId(i) == id)
                return i;
        }
        return -1;
    }
    // Gives a point dx units from the pane's left edge at half its height. The horizontal offset
    // is what decides between the hot parts of a pane.
    QPoint At(int id, int dx) const
    {
        const QRect r = bar->GetItemRect(Index(id));
        return QPoint(r.left() + dx, r.center().y());
    }
};

TEST(MainStatusBar, ContentsFollowCountersAndRetrievalOptions)
{
    StringsAsNumbers strings;
    CTalDoc doc;
    doc.m_nActivatedTexts = 3;
    doc.m_nActivatedCodes = 7;
    doc.m_nRetrievedCodings = 120;
    doc.m_options.m_nDefaultWeight = 40;
    doc.m_options.m_bWeightFilter = false;

    QList<StatusPaneContent> panes = ComputeStatusContents(doc);
    // Stops the test here if the list has another size, since the lines below index it up to 7.
    ASSERT_EQ(panes.size(), 8);
    EXPECT_EQ(panes[0].text, QStringLiteral("3"));
    EXPECT_EQ(panes[1].text, QStringLiteral("7"));
    EXPECT_EQ(panes[2].text, QStringLiteral("120"));
    EXPECT_EQ(panes[3].text, QStringLiteral("40"));
    EXPECT_TRUE(panes[5].text.isEmpty());
    EXPECT_EQ(panes[5].icon, 5);
    // The expected text is taken from the options themselves, so a change in the wording of the
    // description does not break this test.
    QString description;
    doc.m_options.Describe(description, true);
    EXPECT_EQ(panes[7].text, description);

    // Switching the filter on changes two things in pane 5: the range appears as text and the icon
    // goes from 5 to 6.
    doc.m_options.m_bWeightFilter = true;
    doc.m_options.m_nWeightMin = 20;
    doc.m_options.m_nWeightMax = 80;
    panes = ComputeStatusContents(doc);
    EXPECT_EQ(panes[5].text, QStringLiteral("20 - 80"));
    EXPECT_EQ(panes[5].icon, 6);

    // Sort orders 1, 2 and 3 give icons 7, 8 and 11, so the icon can't be computed by adding a
    // constant. Order 9 is unknown and gives -1. The subcode icon is 3 or 4 and must not depend on
    // the order beside it.
    const struct {
        bool subcodes;
        int sortOrder;
        int subcodeIcon;
        int sortIcon;
    } cases[] = {{false, 1, 3, 7}, {true, 2, 4, 8}, {true, 3, 4, 11}, {false, 9, 3, -1}};
    for (const auto &c : cases) {
        doc.m_options.m_bIncludeSubcodes = c.subcodes;
        doc.m_options.m_nSortOrder = c.sortOrder;
        panes = ComputeStatusContents(doc);
        EXPECT_EQ(panes[4].icon, c.subcodeIcon) << c.sortOrder;
        EXPECT_EQ(panes[6].icon, c.sortIcon) << c.sortOrder;
    }

    // On the bar: an unknown order keeps the last icon; no document changes nothing.
    MainBar main;
    // Order 2 first puts icon 8 on the bar. The second update then delivers -1 for that pane,
    // which must leave 8 in place while the new text count of 4 from the same update still
    // arrives.
    doc.m_options.m_nSortOrder = 2;
    main.bar->UpdateContents(&doc);
    doc.m_options.m_nSortOrder = 9;
    doc.m_nActivatedTexts = 4;
    main.bar->UpdateContents(&doc);
    EXPECT_EQ(main.bar->GetPaneIcon(6), 8);
    EXPECT_EQ(main.bar->GetPaneText(0), QStringLiteral("4"));
    main.bar->UpdateContents(nullptr);
    EXPECT_EQ(main.bar->GetPaneText(0), QStringLiteral("4"));
}

// Under German settings counts are grouped ("200.000"), and every pane is
// wide enough for its icon and its whole text: a weight range of "90 - 100"
// is not cut to "90 - 10".
TEST(MainStatusBar, PanesShowTheirWholeGroupedTexts)
{
    // A default-constructed QLocale is a copy of the current default, which is kept here to be
    // restored below.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Twelve pixmaps cover the icon indexes 0 to 11, 11 being the highest one the contents use.
    // The list is declared before the bar and therefore outlives it.
    QList<QPixmap> icons;
    for (int i = 0; i < 12; ++i) {
        icons << QPixmap(16, 16);
        icons.last().fill(Qt::red);
    }
    CTalDoc doc;
    doc.m_nActivatedTexts = 2500;
    doc.m_nActivatedCodes = 12;
    doc.m_nRetrievedCodings = 200000;
    doc.m_options.m_bWeightFilter = true;
    doc.m_options.m_nWeightMin = 90;
    doc.m_options.m_nWeightMax = 100;
    MainBar main;
    // This is the second call on the same bar, after the one without icons in the constructor of
    // MainBar. The panes must still be found at positions 0 to 7 afterwards.
    main.bar->CreateMainPanes(&icons);
    main.bar->UpdateContents(&doc);
    // The default locale can go back already, because the pane texts were formed during the update
    // and are just read from here on.
    QLocale::setDefault(saved);

    EXPECT_EQ(main.bar->GetPaneText(0), QStringLiteral("2.500"));
    EXPECT_EQ(main.bar->GetPaneText(2), QStringLiteral("200.000"));
    EXPECT_EQ(main.bar->GetPaneText(5), QStringLiteral("90 - 100"));
    for (int i : {0, 1, 2, 3, 5}) {
        const QString text = main.bar->GetPaneText(i);
        // The 16-unit icon and the space around it take 22 units, and the text comes on top,
        // measured with the bar's own font so that the check holds for whatever font is installed.
        const int painted = 2 + 16 + 4 + main.bar->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(painted, main.bar->GetItemRect(i).width()) << qPrintable(text);
    }
    // The panes after a widened one move along; a short text keeps the usual width.
    EXPECT_EQ(main.bar->GetItemRect(1).width(), 64);
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach the edge, and
    // 2 is the gap between panes. A pane from 100 with width 64 has right() 163, and its neighbour
    // starts at 166.
    EXPECT_EQ(main.bar->GetItemRect(6).left(), main.bar->GetItemRect(5).right() + 1 + 2);
}

TEST(MainStatusBar, PanesInTheOrderOfTheMainWindow)
{
    MainBar main;
    // 30006 stands before 30005: position 4 holds the subcode icon and position 5 the weight
    // filter.
    const int ids[] = {30001, 30002, 30003, 30004, 30006, 30005, 30007, 30008};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(main.bar->GetItemId(i), ids[i]);
    EXPECT_EQ(main.bar->GetItemRect(2).width(), 80);
    EXPECT_EQ(main.bar->GetItemRect(7).width(), 1280);
    // The icon index is kept by the pane even though the bar was created without an icon list.
    EXPECT_EQ(main.bar->GetPaneIcon(3), 10);
}

// A finished command's line is painted in the wide last pane while it lasts;
// the counters beside it stay as they are.
TEST(MainStatusBar, ACommandsLineIsPaintedInTheLastPane)
{
    MainBar main;
    main.bar->SetPaneText(0, QStringLiteral("42"));
    // Counts the dark pixels of one pane in a rendering of the bar, which grab() makes without the
    // window being on screen. The column is also checked against the image width, so a pane
    // reaching past the right edge is not read outside the image.
    auto ink = [&](int pane) {
        const QImage image = main.bar->grab().toImage();
        const QRect r = main.bar->GetItemRect(pane);
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right() && x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const int counters = ink(0);
    // Without ink at the start, the later comparison of the counters would hold for an empty pane
    // too.
    ASSERT_GT(counters, 0);
    EXPECT_EQ(ink(7), 0);
    main.bar->showMessage(QStringLiteral("The copy has been written."));
    EXPECT_GT(ink(7), 20);
    EXPECT_EQ(ink(0), counters);
    main.bar->clearMessage();
    EXPECT_EQ(ink(7), 0);
}

TEST(MainStatusBar, TipsFollowTheHotPartOfEachPane)
{
    StringsAsNumbers strings;
    MainBar main;
    Mouse(main.bar, QEvent::MouseMove, main.At(30001, 5));
    EXPECT_EQ(main.bar->ToolTipText(), QStringLiteral("S57796"));
    // The current tip pane is static, one value for all bars, and holds a pane position, not an
    // id.
    EXPECT_EQ(CMainStatusBar::CurrentTipPane(), 0);
    Mouse(main.bar, QEvent::MouseMove, main.At(30001, 20));
    EXPECT_EQ(CMainStatusBar::CurrentTipPane(), 0);

    // Leaving the hot part must clear both the text and the tip pane set by the moves before.
    Mouse(main.bar, QEvent::MouseMove, main.At(30002, 40)); // beyond 36 units
    EXPECT_TRUE(main.bar->ToolTipText().isEmpty());
    EXPECT_EQ(CMainStatusBar::CurrentTipPane(), -1);

    Mouse(main.bar, QEvent::MouseMove, main.At(30008, 100));
    EXPECT_EQ(main.bar->ToolTipText(), QStringLiteral("S57801"));
    Mouse(main.bar, QEvent::MouseMove, main.At(30005, 10));
    EXPECT_EQ(main.bar->ToolTipText(), QStringLiteral("S57697"));
    Mouse(main.bar, QEvent::MouseMove, main.At(30004, 10));
    EXPECT_EQ(main.bar->ToolTipText(), QStringLiteral("S5767"));
}

TEST(MainStatusBar, DoubleClicksAskTheOwnerToEditTheSetting)
{
    MainBar main;
    // In this pane the offset selects the part: 50 falls in the right part and reports 1, 15 falls
    // in the left part and reports 0.
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30005, 50));
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30005, 15));
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30005, 61)); // beyond its 60 units
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30006, 10));
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30008, 120));
    Mouse(main.bar, QEvent::MouseButtonDblClick, main.At(30004, 40));
    // Six double clicks give four calls. The one at 61 and the one on pane 30004 must leave no
    // entry.
    const QList<QPair<int, int>> expected = {{30005, 1}, {30005, 0}, {30006, 0}, {30008, 0}};
    EXPECT_EQ(main.owner.calls, expected);
}

TEST(WaitPopupOwner, OnePopupAtATimePublishedWhileShown)
{
    QWidget frame;
    frame.resize(400, 300);
    CWaitPopupOwner owner;
    owner.SetOwnerWindow(&frame);
    owner.Close(); // nothing shown: nothing happens
    EXPECT_EQ(g_pWaitPopup, nullptr);

    ASSERT_TRUE(owner.Show(0));
    // The QPointer turns null when the popup is destroyed. As no event loop runs between the two
    // Show() calls, the second one must delete the first popup at once and not later.
    QPointer<CWaitPopup> first = owner.Popup();
    ASSERT_TRUE(owner.Show(-1));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(g_pWaitPopup, owner.Popup());
    EXPECT_EQ(frame.findChildren<CWaitPopup *>().size(), 1);

    // No popup or owner is passed here: the text has to find the popup that is shown at the
    // moment.
    SetProgressText(QStringLiteral("Loading"));
    EXPECT_EQ(owner.Popup()->Text(), QStringLiteral("Loading"));
    owner.Close();
    EXPECT_EQ(g_pWaitPopup, nullptr);
    EXPECT_EQ(owner.Popup(), nullptr);
}

// A message raised during the work is not covered by the popup: the popup
// steps aside while it is up and comes back when it goes.
TEST(WaitPopupOwner, StepsAsideForAModalMessage)
{
    QWidget frame;
    frame.resize(400, 300);
    frame.show();
    CWaitPopupOwner owner;
    owner.SetOwnerWindow(&frame);
    ASSERT_TRUE(owner.Show(-1));
    CWaitPopup *popup = owner.Popup();
    ASSERT_TRUE(popup->isVisible());

    // A window without modality leaves the popup where it is.
    QDialog tool(&frame);
    tool.show();
    EXPECT_TRUE(popup->isVisible());
    tool.hide();

    // The message also has the frame as its parent. Being declared after the frame, the unique_ptr
    // destroys it first, and a destroyed child leaves its parent's list, so it is not deleted
    // twice.
    auto message = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Talver"),
                                                 QStringLiteral("Protocol written"),
                                                 QMessageBox::Ok, &frame);
    // The modality is set by hand and show() is used because exec() would block the test in a
    // nested event loop.
    message->setWindowModality(Qt::ApplicationModal);
    message->show();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(popup->IsSteppedAside());
    // New progress text while the message is up must not bring the popup back in front of it.
    SetProgressText(QStringLiteral("still working"));
    EXPECT_FALSE(popup->isVisible());
    message->hide();
    EXPECT_TRUE(popup->isVisible());

    // A message that goes without being hidden first does not keep it away.
    message->show();
    EXPECT_FALSE(popup->isVisible());
    message.reset();
    // Visibility is checked after the next progress text, so the popup may return as late as that.
    SetProgressText(QStringLiteral("done"));
    EXPECT_TRUE(popup->isVisible());
    owner.Close();
}

} // namespace
