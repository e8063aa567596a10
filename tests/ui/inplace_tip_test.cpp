/*
 * Exercises the in-place cell editor and the rich-text tip by playing the part of their owner. The
 * editor reports its end through OnCellEditDone, and EditOwner records the reports in lists, so a
 * missing or repeated one shows. A tip is armed first and shown when its timer fires; the tests
 * call OnTimer themselves instead of waiting, and TestTip supplies the cursor. Active(), Shown()
 * and SharedRenderer() are static, so what they return is shared between objects and has to be
 * ended or refilled between steps.
 */
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"
#include "ui/rtftip_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

namespace {

struct EditOwner : QWidget, CCellEditOwner {
    QList<int> results;
    QStringList texts;
    QList<int> items;
    void OnCellEditDone(CREdit4List *editor, bool accepted) override
    {
        results << (accepted ? 1 : 0);
        // Text and item are read from the editor during the callback, so it must still be intact
        // when it reports.
        texts << editor->GetText();
        items << editor->GetItem();
    }
};

struct EditFixture : ::testing::Test {
    EditOwner owner;
    void SetUp() override
    {
        owner.resize(400, 300);
        owner.show();
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        // Deferred deletions wait for an event loop, and none runs between tests. Flushing them
        // here gets rid of ended editors while their owner still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The tests do not delete the returned editor; it ends by itself, through a successor or in
    // TearDown.
    CREdit4List *Open(const QString &text, int item = 9, int limit = 63)
    {
        auto *editor = new CREdit4List;
        EXPECT_TRUE(editor->Create(&owner, &owner, QRect(10, 10, 200, 20), text, limit, item));
        return editor;
    }
};

TEST_F(EditFixture, EnterAcceptsOnceWithTrimmedText)
{
    CREdit4List *editor = Open(QStringLiteral("old"));
    editor->EditControl()->setPlainText(QStringLiteral("  new name \t"));
    QTest::keyPress(editor->EditControl(), Qt::Key_Return);
    // Press and release together must yield a single report. The editor object is still used here,
    // so ending the edit must not delete it at once.
    QTest::keyRelease(editor->EditControl(), Qt::Key_Return);
    EXPECT_EQ(owner.results, QList<int>{1});
    EXPECT_EQ(owner.texts, QStringList{QStringLiteral("new name")});
    EXPECT_EQ(owner.items, QList<int>{9});
    EXPECT_EQ(CREdit4List::Active(), nullptr);
}

TEST_F(EditFixture, EscapeCancelsAndLimitCutsTyping)
{
    CREdit4List *editor = Open(QString(63, QLatin1Char('a')));
    // The text already fills the limit of 63, so with the cursor at the end both typed letters
    // have to be dropped.
    editor->EditControl()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->EditControl(), QStringLiteral("bc"));
    EXPECT_EQ(editor->GetText().size(), 63);
    QTest::keyClick(editor->EditControl(), Qt::Key_Escape);
    EXPECT_EQ(owner.results, QList<int>{0});
}

TEST_F(EditFixture, ClickInsideKeepsWheelOutsideAccepts)
{
    CREdit4List *editor = Open(QStringLiteral("x"));
    QTest::mouseClick(editor->EditControl(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(CREdit4List::Active(), editor);
    EXPECT_TRUE(owner.results.isEmpty());

    // The editor covers x 10 to 209 and y 10 to 29 of the owner, so this point is clear of it.
    const QPoint outside(300, 200);
    QWheelEvent wheel(outside, owner.mapToGlobal(outside), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&owner, &wheel);
    EXPECT_EQ(owner.results, QList<int>{1});
}

TEST_F(EditFixture, SecondEditorEndsTheFirstSilently)
{
    CREdit4List *first = Open(QStringLiteral("one"), 1);
    CREdit4List *second = Open(QStringLiteral("two"), 2);
    // An editor that is replaced reports neither acceptance nor cancellation.
    EXPECT_TRUE(owner.results.isEmpty());
    EXPECT_EQ(CREdit4List::Active(), second);
    EXPECT_TRUE(first->isHidden());
}

// A tip whose cursor and screen the test sets.
struct TestTip : CRTFTipCtrl {
    QPoint cursor;
    QSize screen{1000, 800};
    QPoint CursorPos() const override { return cursor; }
    QSize ScreenSize() const override { return screen; }
};

// The owner is declared before the tip, so the tip is destroyed first and does not outlive the
// widget it was created for.
struct TipFixture : ::testing::Test {
    QWidget owner;
    TestTip tip;
    void SetUp() override
    {
        ASSERT_TRUE(tip.Create(&owner));
        tip.m_width = 250;
        tip.m_height = 57;
    }
};

TEST_F(TipFixture, NotEnabledNeverArmsAndLeftAreaNeverShows)
{
    const QString title = QStringLiteral("t");
    // Without m_enabled, Arm does nothing.
    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    EXPECT_FALSE(tip.IsArmed());

    tip.m_enabled = true;
    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    EXPECT_TRUE(tip.IsArmed());
    // The area spans 0 to 49, so x 60 is outside. The cursor is looked at when the timer fires,
    // not just when the tip is armed.
    tip.cursor = QPoint(60, 10); // left before the delay ran out
    tip.OnTimer();
    EXPECT_EQ(CRTFTipCtrl::Shown(), nullptr);

    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    tip.cursor = QPoint(10, 10);
    tip.OnTimer();
    EXPECT_EQ(CRTFTipCtrl::Shown(), &tip);
    // Arming the shown tip changes nothing.
    const QString other = QStringLiteral("other");
    tip.Arm(QRect(100, 100, 10, 10), &other, nullptr);
    EXPECT_EQ(tip.Text(), title);
    EXPECT_EQ(CRTFTipCtrl::Shown(), &tip);
    // Any key hides it.
    QTest::keyClick(&owner, Qt::Key_A);
    EXPECT_EQ(CRTFTipCtrl::Shown(), nullptr);
}

// A menu that opens hides the tip that stands, and one armed before it does
// not come up over the menu.
TEST_F(TipFixture, AMenuThatOpensHidesTheTip)
{
    tip.m_enabled = true;
    const QString title = QStringLiteral("t");
    tip.cursor = QPoint(10, 10);
    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    tip.OnTimer();
    ASSERT_EQ(CRTFTipCtrl::Shown(), &tip);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu.popup(QPoint(20, 20));
    EXPECT_EQ(CRTFTipCtrl::Shown(), nullptr);
    EXPECT_FALSE(tip.isVisible());

    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    // Arming still works under an open menu; it is the timer step that declines to show the tip.
    ASSERT_TRUE(tip.IsArmed());
    tip.OnTimer(); // the delay runs out while the menu stands
    EXPECT_EQ(CRTFTipCtrl::Shown(), nullptr);
    menu.close();
}

TEST_F(TipFixture, InformationSheetLinesStayWholeAtTheTipWidth)
{
    tip.m_enabled = true;
    // Two lines, ended by carriage returns and spaced with tabs, passed as the title without rich
    // text.
    const QString sheet = QStringLiteral("Size:\t\t3149\rDate:\t2007-12-08\r");
    tip.Arm(QRect(0, 0, 50, 50), &sheet, nullptr);
    tip.FillRenderer();
    std::unique_ptr<QTextDocument> doc = tip.LayoutContent(192);
    // Asking for the size forces the layout; QTextDocument lays out lazily, and the line counts
    // below could otherwise be incomplete.
    doc->documentLayout()->documentSize();
    // Empty blocks, such as one after the last return, are skipped. A sheet line that wrapped
    // would raise the count above 2.
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += b.text().isEmpty() ? 0 : b.layout()->lineCount();
    EXPECT_EQ(lines, 2) << CRTFTipCtrl::SharedRenderer()->GetTextUnicode().toStdString();
}

TEST(RtfTipPlacement, EndsExactlyAtTheScreenEdges)
{
    const QSize screen(1000, 800);
    // With room to spare the tip sits at the cursor plus the offsets: 100 + 5 and 100 + 21.
    EXPECT_EQ(CRTFTipCtrl::PlaceTip({100, 100}, {250, 57}, 5, 21, screen),
              QRect(105, 121, 250, 57));
    // Unshifted, the tip would start at 995, 811. It is pushed back to 750, 743, so that 750 + 250
    // and 743 + 57 meet the edges. The sums are used because QRect::right() and bottom() are one
    // less.
    const QRect corner = CRTFTipCtrl::PlaceTip({990, 790}, {250, 57}, 5, 21, screen);
    EXPECT_EQ(corner.left() + corner.width(), 1000);
    EXPECT_EQ(corner.top() + corner.height(), 800);
}

TEST_F(TipFixture, TitleStandsFirstBoldDarkBlueBeforeTheRichText)
{
    tip.m_enabled = true;
    const QString title = QStringLiteral("Memo title");
    const QByteArray rtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 body text\\par}");
    tip.Arm(QRect(0, 0, 50, 50), &title, &rtf);
    tip.FillRenderer();
    CRichEdit50Ctrl *r = CRTFTipCtrl::SharedRenderer();
    ASSERT_NE(r, nullptr);
    const QString all = r->GetTextUnicode();
    EXPECT_TRUE(all.startsWith(title)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("body text")));
    QTextCursor c(r->document());
    // charFormat() describes the character before the cursor, so position 1 reads the first letter
    // of the title.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 125));
    // Two past the start of "body" lands inside the word, clear of the title's format.
    c.setPosition(all.indexOf(QStringLiteral("body")) + 2);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);

    // A damaged memo shows what could be read of it.
    tip.Hide();
    // Ends with two groups still open, the outer one and the one begun for bold.
    const QByteArray damaged("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 readable part {\\b");
    tip.Arm(QRect(0, 0, 50, 50), &title, &damaged);
    tip.FillRenderer();
    EXPECT_TRUE(r->GetTextUnicode().contains(QStringLiteral("readable part")));

    // Without rich text the title is plain and black.
    tip.Hide();
    tip.Arm(QRect(0, 0, 50, 50), &title, nullptr);
    tip.FillRenderer();
    QTextCursor plain(r->document());
    plain.setPosition(1);
    EXPECT_NE(plain.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
