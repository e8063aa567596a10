// A quick double click on the Delete of the question: its first click
// deletes what the user chose; the second comes while the deletion is still
// being carried out, at the place where the question was, over the row or
// segment that slides into the place of the deleted one. It reaches nothing
// there: no name editor, no comment, no text opened, nothing else deleted.
// So in the segments pane, the document tree and the code tree.

#include "generated_frame_fixture.h"

#include "data/pane_observer.h"
#include "data/row_cursor.h"
#include "panes/retrieved_segments_wnd.h"
#include "ui/control_id.h"
#include "ui/flat_icon_button.h"
#include "ui/popup_dialogs.h"
#include "ui/redit4list.h"

#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <functional>

namespace
{

class QuestionFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int questions = 0;
    bool ConfirmAtPoint(int first, const QPoint &point) override
    {
        ++questions;
        return CMainFrame::ConfirmAtPoint(first, point);
    }
    int commentEditors = 0;
    bool EditCodingComment(QString &) override
    {
        ++commentEditors;
        return false;
    }
};

// Told by the document as it removes objects: at the removal of the object
// the question was about, the second click of the double click arrives.
class CClickDuringDeletion : public CPaneObserver
{
public:
    std::function<void()> arrive;
    int topic = 0;
    int id = 0;
    void OnObjectRemoved(int removedTopic, int removedId) override
    {
        if (removedTopic == topic && removedId == id && arrive) {
            arrive();
            arrive = nullptr;
        }
    }
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return false; }
    void OnObjectChanged(int, int) override {}
};

class DeleteQuestionClicksTest : public GeneratedFrameTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenGenerated<QuestionFrame>(3));
        doc->m_options.m_bConfirmDelete = true;
    }
    QuestionFrame &Frame() { return static_cast<QuestionFrame &>(*frame); }
    bool Exists(int topic, int id)
    {
        RowCursor row;
        return doc->m_store.ReadRow(topic, id, row, false);
    }
    int Count(int topic) { return doc->m_store.GetRowCount(topic); }
};

TEST_F(DeleteQuestionClicksTest, ASecondClickWhileTheDeletionRunsReachesNothing)
{
    // A code without subcodes, so that the others stay.
    int leaf = 0;
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    for (int code : std::as_const(codes))
        if (QTreeWidgetItem *item = codeTree->FindItem(TOPIC_CODEWORDS, code);
            item && item->childCount() == 0 && !leaf)
            leaf = code;
    ASSERT_NE(leaf, 0);
    auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(segments, nullptr);

    struct Case {
        const char *name;
        int topic;
        std::function<int()> ask; // shows the question; the object it asks about
    };
    const QList<Case> cases = {
        {"segments pane", TOPIC_CODINGS,
         [&] {
             doc->ActivateAllTexts(true, false);
             doc->ActivateAllCodes(true, false);
             frame->OnRefreshRetrieval(&doc->m_options);
             CSegmentColumnWnd *column = segments->Column();
             if (!QTest::qWaitFor([&] { return column->Boxes().size() >= 2; }, 60000)) {
                 ADD_FAILURE() << "no segments shown";
                 return 0;
             }
             const CSegmentBox *box = column->Boxes().first();
             const int coding = box->m_coding.id;
             const QRect local = box->m_rect.translated(0, -column->Scroll());
             const QPoint at = column->mapToGlobal(QPoint(local.left() + 10, local.top() + 10));
             frame->SetCommandContext(TOPIC_CODINGS, coding, at, ControlId(column));
             frame->OnContextCommand(20085); // delete the coding
             return coding;
         }},
        {"document tree", TOPIC_TEXTS,
         [&] {
             [&] { ClickRow(docTree, TOPIC_TEXTS, textId); }();
             QTest::keyClick(frame->windowHandle(), Qt::Key_Delete);
             return textId;
         }},
        {"code tree", TOPIC_CODEWORDS,
         [&] {
             [&] { ClickRow(codeTree, TOPIC_CODEWORDS, leaf); }();
             QTest::keyClick(frame->windowHandle(), Qt::Key_Delete);
             return leaf;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int texts = Count(TOPIC_TEXTS), codesBefore = Count(TOPIC_CODEWORDS);
        const int codings = Count(TOPIC_CODINGS);
        const int openText = doc->m_nOpenTextId;
        Frame().questions = 0;
        Frame().commentEditors = 0;

        // The double click: its first click on the question's Delete; its
        // second 40 ms later at the same place, arriving while the deletion
        // the first one started is carried out.
        CClickDuringDeletion during;
        during.topic = c.topic;
        doc->m_panes.Register(&during);
        bool clicked = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *popup = qobject_cast<CTwoButtonPopupDlg *>(QApplication::activeModalWidget());
            if (clicked || !popup || !popup->isVisible() || !popup->windowHandle()->isExposed())
                return;
            clicked = true;
            CFlatIconButton *button = popup->FirstButton();
            const QPoint local = button->mapTo(popup, button->rect().center());
            const QPointF at = popup->mapToGlobal(QPointF(local));
            // A window manager places the question and tells the program
            // where only later; meanwhile the program takes it to be
            // elsewhere (here: at the screen's corner). The clicks come
            // where the user sees it.
            popup->move(0, 0);
            const int t = QTest::lastMouseTimestamp += 1000;
            during.id = frame->GetObjectContext().id;
            during.arrive = [this, at, t] {
                QWindow *under = frame->windowHandle();
                const QPointF there = under->mapFromGlobal(at);
                qt_handleMouseEvent(under, there, at, Qt::LeftButton, Qt::LeftButton,
                                    QEvent::MouseButtonPress, {}, t + 80);
                qt_handleMouseEvent(under, there, at, {}, Qt::LeftButton,
                                    QEvent::MouseButtonRelease, {}, t + 120);
                QTest::lastMouseTimestamp = t + 2000;
            };
            qt_handleMouseEvent(popup->windowHandle(), local, at, Qt::LeftButton, Qt::LeftButton,
                                QEvent::MouseButtonPress, {}, t);
            qt_handleMouseEvent(popup->windowHandle(), local, at, {}, Qt::LeftButton,
                                QEvent::MouseButtonRelease, {}, t + 40);
        });
        answer.start();
        const int id = c.ask();
        answer.stop();
        if (!id)
            continue;
        ASSERT_TRUE(clicked);
        EXPECT_EQ(during.arrive, nullptr) << "the deletion was not carried out";
        EXPECT_EQ(Frame().questions, 1);
        EXPECT_FALSE(Exists(c.topic, id));

        // Once the program has settled, and a click on a selected row would
        // have become a rename: nothing happened beneath the question.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(docTree->RenameArmed() || codeTree->RenameArmed());
        EXPECT_EQ(CREdit4List::Active(), nullptr) << "a name editor opened";
        EXPECT_EQ(Frame().commentEditors, 0);
        EXPECT_EQ(doc->m_nOpenTextId, openText == id ? 0 : openText) << "a text was opened";
        EXPECT_EQ(Count(TOPIC_TEXTS), texts - (c.topic == TOPIC_TEXTS ? 1 : 0));
        EXPECT_EQ(Count(TOPIC_CODEWORDS), codesBefore - (c.topic == TOPIC_CODEWORDS ? 1 : 0));
        if (c.topic == TOPIC_CODINGS) {
            EXPECT_EQ(Count(TOPIC_CODINGS), codings - 1);
        }
        EXPECT_EQ(Frame().questions, 1);
        CREdit4List::DestroyActive();
    }
}

// A click on the selected row waits to see whether a second click follows
// before it renames the row. Delete pressed meanwhile asks its question;
// while the question stands, and after it is answered with Cancel, no name
// editor opens on the row behind it: the keys stay with the question, then
// with the tree.
TEST_F(DeleteQuestionClicksTest, DeletePressedAfterAClickOnTheSelectedRowOpensNoNameEditor)
{
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    struct Case {
        const char *name;
        CObjectTreeWnd *tree;
        int topic;
        int id;
    };
    const QList<Case> cases = {
        {"document tree", docTree, TOPIC_TEXTS, textId},
        {"code tree", codeTree, TOPIC_CODEWORDS, int(codes.last())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Frame().questions = 0;
        ASSERT_NO_FATAL_FAILURE(ClickRow(c.tree, c.topic, c.id));
        // A second click, long enough after the first not to make a double
        // click: it sets the rename waiting.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        ASSERT_NO_FATAL_FAILURE(ClickRow(c.tree, c.topic, c.id));
        ASSERT_TRUE(c.tree->RenameArmed());

        bool editorBehindQuestion = false;
        bool answered = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *popup = qobject_cast<CTwoButtonPopupDlg *>(QApplication::activeModalWidget());
            if (answered || !popup || !popup->isVisible())
                return;
            // The question stands until the rename would have come.
            if (c.tree->RenameArmed())
                return;
            answered = true;
            editorBehindQuestion = CREdit4List::Active() != nullptr;
            QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        });
        answer.start();
        QTest::keyClick(frame->windowHandle(), Qt::Key_Delete);
        answer.stop();
        ASSERT_TRUE(answered);
        EXPECT_FALSE(editorBehindQuestion) << "a name editor opened behind the question";
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_EQ(CREdit4List::Active(), nullptr) << "a name editor opened after the question";
        EXPECT_EQ(Frame().questions, 1);
        EXPECT_TRUE(Exists(c.topic, c.id));
        EXPECT_EQ(QApplication::focusWidget(), c.tree->TreeCtrl());
        CREdit4List::DestroyActive();
    }
}

// A click on the selected row sets its rename waiting; a click on the row
// above it right after, Delete and the question's Delete: the waiting row
// slides into the place of the deleted one and becomes the current row
// again. It is not renamed: the click that meant it was taken back by the
// next one.
TEST_F(DeleteQuestionClicksTest, ARenameWaitingOnTheRowThatSlidesUpOpensNoEditor)
{
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    ASSERT_GE(texts.size(), 2);
    ASSERT_NO_FATAL_FAILURE(ClickRow(docTree, TOPIC_TEXTS, texts[0]));
    QTreeWidgetItem *first = docTree->FindItem(TOPIC_TEXTS, texts[0]);
    QTreeWidgetItem *below = docTree->TreeCtrl()->itemBelow(first);
    ASSERT_NE(below, nullptr);
    const int next = CObjectTreeWnd::ObjectId(below);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ASSERT_NO_FATAL_FAILURE(ClickRow(docTree, TOPIC_TEXTS, next));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ASSERT_NO_FATAL_FAILURE(ClickRow(docTree, TOPIC_TEXTS, next));
    ASSERT_TRUE(docTree->RenameArmed());
    ASSERT_NO_FATAL_FAILURE(ClickRow(docTree, TOPIC_TEXTS, texts[0]));

    bool answered = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *popup = qobject_cast<CTwoButtonPopupDlg *>(QApplication::activeModalWidget());
        if (answered || !popup || !popup->isVisible())
            return;
        answered = true;
        CFlatIconButton *button = popup->FirstButton();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(popup, button->rect().center()));
    });
    answer.start();
    QTest::keyClick(frame->windowHandle(), Qt::Key_Delete);
    answer.stop();
    ASSERT_TRUE(answered);
    ASSERT_FALSE(Exists(TOPIC_TEXTS, texts[0]));
    ASSERT_EQ(docTree->TreeCtrl()->currentItem(), docTree->FindItem(TOPIC_TEXTS, next));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(CREdit4List::Active(), nullptr) << "the row that slid up is being renamed";
    CREdit4List::DestroyActive();
}

} // namespace
