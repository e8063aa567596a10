// The in-place editors under a user's gestures while the window beneath has
// answered a key or click that came from the editor with a loop of its own
// (a menu, a box), as the trees and lists do: the edit ends inside that loop,
// and the editor must outlive the delivery still under way.

#include "ui/inplace_edit.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace
{

// The window beneath the editor: F5 that the editor leaves alone reaches it
// and opens a loop, in which `inLoop` plays the user's next gesture.
class Host : public QWidget, public CCellEditOwner
{
public:
    std::function<void()> inLoop;
    QPointer<QWidget> editor;
    bool aliveAfterLoop = false;
    int told = 0;

    void OnCellEditDone(CREdit4List *, bool) override { ++told; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_F5) {
            QWidget::keyPressEvent(event);
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [this] { inLoop(); });
        // Time for the loop to deliver what the gesture posted.
        QTimer::singleShot(60, &loop, &QEventLoop::quit);
        loop.exec();
        aliveAfterLoop = !editor.isNull();
    }
};

struct Editor {
    QWidget *widget;   // what the owner holds
    QWidget *typingIn; // where keys go
};

class EditorGestures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        host = new Host;
        host->setParent(&window);
        host->setGeometry(0, 0, 400, 200);
        other = new QLineEdit(&window);
        other->setGeometry(0, 220, 200, 24);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        QTest::qWait(1);
    }

    // Runs `gesture` from the event loop, as the program's own events run,
    // and lets the loop wait for the next event once before it ends.
    static void RunInEventLoop(const std::function<void()> &gesture)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            gesture();
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
        });
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Editor Open(const std::string &kind)
    {
        if (kind == "name editor") {
            auto *editor = new CREdit4List;
            EXPECT_TRUE(editor->Create(beneath(), host, QRect(10, 10, 200, 22),
                                       QStringLiteral("old"), 63, 1));
            return {editor, editor->EditControl()};
        }
        if (kind == "cell editor") {
            auto *edit = new CInPlaceEdit(beneath(), nullptr, 100, &member);
            CountEnds(edit);
            edit->SetValue(&text);
            return Show(edit, edit);
        }
        auto *box = new CInPlaceCombo(beneath(), nullptr, 100, &member);
        CountEnds(box);
        box->addItems({QStringLiteral("old"), QStringLiteral("new")});
        box->SetValue(&text);
        return Show(box, box->lineEdit());
    }
    template <class E> void CountEnds(E *editor)
    {
        member = editor;
        QObject::connect(editor, &E::CellEditDone, host, [this] { ++host->told; });
        QObject::connect(editor, &E::CellEditCancel, host, [this] { ++host->told; });
    }
    Editor Show(QWidget *editor, QWidget *typingIn)
    {
        editor->setGeometry(10, 10, 200, 22);
        editor->show();
        typingIn->setFocus();
        return {editor, typingIn};
    }

    QWidget *beneath() const { return viewport ? viewport : host; }

    QWidget window;
    Host *host = nullptr;
    QWidget *viewport = nullptr; // where editors open when set, else on the host
    QLineEdit *other = nullptr;
    QPointer<QWidget> member;
    QString text = QStringLiteral("old");
};

TEST_F(EditorGestures, AnEditEndedInsideALoopOpenedFromTheEditorOutlivesItsDelivery)
{
    struct Gesture {
        const char *name;
        std::function<void(const Editor &)> play;
        bool cells; // a cell editor's Return moves on: its list decides
    };
    const QList<Gesture> gestures = {
        {"Escape", [](const Editor &e) { QTest::keyClick(e.typingIn, Qt::Key_Escape); }, true},
        {"Return", [](const Editor &e) { QTest::keyClick(e.typingIn, Qt::Key_Return); }, false},
        {"a click elsewhere",
         [this](const Editor &) { QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5)); },
         true},
        {"the focus elsewhere", [this](const Editor &) { other->setFocus(); }, true},
    };
    for (const std::string kind : {"name editor", "cell editor", "combo cell editor"}) {
        for (const Gesture &gesture : gestures) {
            if (kind != "name editor" && !gesture.cells)
                continue;
            SCOPED_TRACE(kind + ", " + gesture.name);
            host->told = 0;
            RunInEventLoop([&] {
                const Editor editor = Open(kind);
                host->editor = editor.widget;
                host->inLoop = [&] { gesture.play(editor); };
                QTest::keyClick(editor.typingIn, Qt::Key_F5);
                EXPECT_EQ(host->told, 1);
                EXPECT_TRUE(host->aliveAfterLoop);
                EXPECT_TRUE(editor.widget->isHidden());
            });
            // Gone once the program waited for the user again.
            EXPECT_TRUE(host->editor.isNull());
        }
    }
}

// While the name editor is open, a second one opened from a key it passed
// on ends it without a word, and it still outlives that key.
TEST_F(EditorGestures, ASecondNameEditorOpenedInsideTheLoopRetiresTheFirst)
{
    RunInEventLoop([&] {
        const Editor first = Open("name editor");
        host->editor = first.widget;
        host->inLoop = [&] { Open("name editor"); };
        QTest::keyClick(first.typingIn, Qt::Key_F5);
        EXPECT_EQ(host->told, 0);
        EXPECT_TRUE(host->aliveAfterLoop);
        EXPECT_NE(CREdit4List::Active(), first.widget);
    });
    EXPECT_TRUE(host->editor.isNull());
}

// The name editor takes the keys typed into it and leaves other windows'
// keys and clicks alone: Escape closes its own text menu, not the edit, and
// a click on that menu keeps it open; a right click never reaches the window
// beneath.
TEST_F(EditorGestures, TheNameEditorsOwnMenuAndClicksStayItsOwn)
{
    const Editor editor = Open("name editor");
    int pressesBeneath = 0;
    struct Counter : QObject {
        int *n;
        QWidget *host;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            *n += watched == host && event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    counter.n = &pressesBeneath;
    counter.host = host;
    host->installEventFilter(&counter);
    auto *field = static_cast<CRichEdit50Ctrl *>(editor.typingIn);
    QTest::mouseClick(field->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(pressesBeneath, 0);

    QMenu menu(editor.typingIn);
    menu.addAction(QStringLiteral("Paste"));
    menu.popup(editor.widget->mapToGlobal(QPoint(0, 60)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(CREdit4List::Active(), editor.widget);
    menu.popup(editor.widget->mapToGlobal(QPoint(0, 60)));
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_EQ(CREdit4List::Active(), editor.widget);
    EXPECT_EQ(host->told, 0);

    QTest::keyClick(editor.typingIn, Qt::Key_Escape);
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_EQ(host->told, 1);
}

// However an in-place edit ends, the keys go back to the window it lay over,
// never on to the next window as a hidden focus would hand them. The
// program's in-place editors are these three: the name editor of the code
// and document trees, the dictionary's categories, the stop list and the
// search terms; the cell editor and the combo cell editor of the lists (the
// code list, the overview tables, the dictionary's lists). The exchange's
// assignment list gives its own combo's keys back to the list itself, and
// the modeler edits labels in dialogs, not in place.
TEST_F(EditorGestures, EveryEndGivesTheKeysBackToTheWindowBeneath)
{
    struct End {
        const char *name;
        std::function<void(const Editor &)> play;
    };
    const auto escape = [](const Editor &e) { QTest::keyClick(e.typingIn, Qt::Key_Escape); };
    const QList<std::pair<std::string, QList<End>>> table = {
        {"name editor",
         {{"Escape", escape},
          {"Return", [](const Editor &e) { QTest::keyClick(e.typingIn, Qt::Key_Return); }},
          {"its owner accepting it", [](const Editor &) { CREdit4List::Active()->EndEdit(true); }},
          {"its owner closing it", [](const Editor &) { CREdit4List::DestroyActive(); }}}},
        {"cell editor",
         {{"Escape", escape},
          {"its list ending it",
           [](const Editor &e) {
               static_cast<CInPlaceEdit *>(e.widget)->EndEdit(CELL_EDIT_END);
           }}}},
        {"combo cell editor",
         {{"Escape", escape},
          {"its list ending it",
           [](const Editor &e) {
               static_cast<CInPlaceCombo *>(e.widget)->EndEdit(CELL_EDIT_END);
           }}}},
    };
    // The host takes the keys as a list or tree does; the editor lies over
    // the host's viewport, which takes none itself.
    host->setFocusPolicy(Qt::StrongFocus);
    viewport = new QWidget(host);
    viewport->setGeometry(host->rect());
    viewport->show();
    for (const auto &[kind, ends] : table) {
        for (const End &end : ends) {
            SCOPED_TRACE(kind + ", " + end.name);
            host->setFocus();
            const Editor editor = Open(kind);
            // Another window comes next after the editor, as the other tree
            // does in the main window.
            QWidget::setTabOrder(editor.typingIn, other);
            QWidget *focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && (focus == editor.widget || editor.widget->isAncestorOf(focus)));
            end.play(editor);
            EXPECT_TRUE(editor.widget->isHidden());
            EXPECT_EQ(QApplication::focusWidget(), host);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
