// The code tree in the main window: renaming and drops as the user makes them.

#include "frame_fixture.h"

#include "data/drag_object.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/base_view.h"
#include "ui/redit4list.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <memory>

namespace
{

class CodeTreeFrame : public CodeTreeFrameTest
{
protected:
    int ParentOf(int code)
    {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false)
                   ? row.GetInt(CODE_FIELD_PARENT)
                   : -1;
    }
    QPoint CentreOf(int code) const
    {
        const QRect text = tree->TextRect(tree->FindItem(TOPIC_CODEWORDS, code));
        return QPoint(text.left() + 10, text.center().y());
    }
};

// A code released with Shift becomes the last child of the code it lands on,
// whatever the keyboard says by the time the drop is handled.
TEST_F(CodeTreeFrame, ADropReadsItsKeysFromTheDropItself)
{
    const int a = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
    const int b = doc->NewCode(0, QStringLiteral("Beta"), 0x00FF00);
    const int c = doc->NewCode(0, QStringLiteral("Gamma"), 0xFF0000);
    QApplication::processEvents();
    auto *view = qobject_cast<CBaseView *>(tree->parentWidget());
    ASSERT_NE(view, nullptr);
    QWidget *viewport = tree->Tree()->viewport();
    auto drop = [&](int dragged, int target, Qt::KeyboardModifiers keys) {
        std::unique_ptr<QMimeData> payload(CDragObject(TOPIC_CODEWORDS, dragged).ToMimeData());
        const QPoint at = view->mapFromGlobal(viewport->mapToGlobal(CentreOf(target)));
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, payload.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at, actions, payload.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(view, &move);
        QDropEvent event(at, actions, payload.get(), Qt::NoButton, keys);
        QApplication::sendEvent(view, &event);
    };
    drop(c, a, Qt::ShiftModifier);
    EXPECT_EQ(ParentOf(c), a);
    // Without Shift the code follows the one it lands on.
    drop(c, b, Qt::NoModifier);
    EXPECT_EQ(ParentOf(c), 0);
    QTreeWidgetItem *root = tree->CodesRoot();
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->indexOfChild(tree->FindItem(TOPIC_CODEWORDS, c)),
              root->indexOfChild(tree->FindItem(TOPIC_CODEWORDS, b)) + 1);
}

TEST_F(CodeTreeFrame, RenamingShowsTheOtherNamesAndF2RenamesTheClickedCode)
{
    const int a = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
    const int b = doc->NewCode(0, QStringLiteral("Beta"), 0x00FF00);
    QApplication::processEvents();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QWidget *viewport = tree->Tree()->viewport();
    // A click on Alpha, then on Beta: F2 renames Beta.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CentreOf(a));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, CentreOf(b));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ASSERT_EQ(CREdit4List::Active(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    CREdit4List *editor = CREdit4List::Active();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetText(), QStringLiteral("Beta"));

    // Alpha's name is still painted beside the editor: ink in its label.
    const QImage image = viewport->grab().toImage();
    const QRect label = tree->TextRect(tree->FindItem(TOPIC_CODEWORDS, a));
    int ink = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x < label.left() + 60 && x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 110;
    EXPECT_GT(ink, 10);
    CREdit4List::DestroyActive();
}

// The delete question of a code near the screen's bottom opens above its row.
TEST_F(CodeTreeFrame, TheDeleteQuestionNearTheBottomLeavesTheRowInView)
{
    doc->m_options.m_bConfirmDelete = true;
    const int a = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
    QApplication::processEvents();
    QWidget *viewport = tree->Tree()->viewport();
    auto rowOnScreen = [&] {
        const QRect row = tree->Tree()->visualItemRect(tree->FindItem(TOPIC_CODEWORDS, a));
        return QRect(viewport->mapToGlobal(row.topLeft()), row.size());
    };
    const QRect screen = frame->screen()->geometry();
    frame->move(frame->x(), frame->y() + screen.bottom() - 12 - rowOnScreen().bottom());
    QApplication::processEvents();
    const QRect row = rowOnScreen();
    ASSERT_GT(row.bottom(), screen.bottom() - 20);
    QTest::mouseClick(viewport, Qt::RightButton, {}, CentreOf(a));
    QRect asked;
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activeModalWidget()) {
            asked = popup->frameGeometry();
            popup->close();
        }
    });
    frame->OnContextCommand(20064, false);
    ASSERT_FALSE(asked.isNull());
    EXPECT_LE(asked.bottom(), row.top()) << asked.bottom() << " " << row.top();
    RowCursor cursor;
    EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, a, cursor, false)); // cancelled
}

// A teamwork file read in leaves the codes the user placed where they are:
// those it brings follow them, in the tree and in the order stored.
TEST_F(CodeTreeFrame, ATeamworkFileKeepsTheCodeOrderAndAddsItsCodesAfter)
{
    // Placed one after the other, each stored with its place.
    const int b = doc->FindOrCreateCodePath(0, QStringLiteral("Beta"), true);
    const int a = doc->FindOrCreateCodePath(0, QStringLiteral("Alpha"), true);
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    {
        CTalDoc other;
        CDataEngine *engine =
            other.OpenProjectFile(ProjectPath(QStringLiteral("other.tl3")), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(other.OnProjectOpened(engine, false));
        // One code the project has (by another case), one it lacks.
        ASSERT_NE(other.NewCode(0, QStringLiteral("Gamma"), 0xFF0000), 0);
        ASSERT_NE(other.NewCode(0, QStringLiteral("ALPHA"), 0), 0);
        ASSERT_TRUE(other.ExportTeamworkFile(teamwork));
    }
    auto index = [&](int code) {
        RowCursor row;
        return doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false)
                   ? row.GetInt(CODE_FIELD_INDEX)
                   : -1;
    };
    const int beforeB = index(b), beforeA = index(a);
    frame->fileAnswers = {teamwork};
    frame->RunCommand(20060);
    ASSERT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), 3)
        << frame->messages.join(u'\n').toStdString();
    const int c = doc->FindOrCreateCodePath(0, QStringLiteral("Gamma"), false);
    ASSERT_NE(c, 0);

    auto shown = [&] {
        QStringList names;
        QTreeWidgetItem *root = tree->CodesRoot();
        for (int i = 0; i < root->childCount(); ++i)
            names << doc->m_store.GetRowText(TOPIC_CODEWORDS, CCodeTreeWnd::ObjectId(root->child(i)), false);
        return names.join(u',').toStdString();
    };
    EXPECT_EQ(shown(), "Beta,Alpha,Gamma");
    EXPECT_EQ(index(b), beforeB);
    EXPECT_EQ(index(a), beforeA);

    ASSERT_TRUE(doc->CloseProjectFile());
    CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    EXPECT_EQ(shown(), "Beta,Alpha,Gamma");
    EXPECT_LT(index(b), index(a));
    EXPECT_LT(index(a), index(c));
}

} // namespace
