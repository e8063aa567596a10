// The name editor of the two trees in the main window, under the gestures of
// a user who opens it and changes their mind: clicks, menus and keys arrive
// through the window as the window system delivers them, and the frame's
// menus really open (each runs its own event loop).

#include "generated_frame_fixture.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

class MenuFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int menusShown = 0;
    QAction *ExecPopupMenu(QMenu *menu, const QPoint &at) override
    {
        ++menusShown;
        return CMainFrame::ExecPopupMenu(menu, at);
    }
    // The Delete button of the question that comes at the object's row.
    bool ConfirmAtPoint(int, const QPoint &) override { return true; }
};

// A user's step, taken once what it needs is there (a menu open, an editor
// shown): on a busy machine the program may take its time with the step
// before.
struct Step {
    Step(std::function<void()> act)
        : act(std::move(act))
    {
    }
    Step(std::function<bool()> ready, std::function<void()> act)
        : ready(std::move(ready))
        , act(std::move(act))
    {
    }
    std::function<bool()> ready = [] { return true; };
    std::function<void()> act;
};

// Waits until `ready` holds (longest a minute), doing nothing.
Step Until(std::function<bool()> ready)
{
    return Step(std::move(ready), [] {});
}

// A menu on the screen that takes the keys: the open popup, which the
// keys of the steps are sent to.
bool MenuOpen()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
}

// What the screen holds, for the one who reads a failed wait.
std::string ScreenState()
{
    QWidget *popup = QApplication::activePopupWidget();
    const QWindow *focus = QGuiApplication::focusWindow();
    std::string state = "open popup: ";
    state += popup ? popup->metaObject()->className() : "none";
    if (popup && popup->windowHandle())
        state += popup->windowHandle()->isExposed() ? " (exposed)" : " (not exposed)";
    state += "; window with the focus: ";
    state += focus ? focus->metaObject()->className() : "none";
    state += "; name editor: ";
    state += CREdit4List::Active() ? "open" : "none";
    return state;
}
bool NoMenuOpen()
{
    return QApplication::activePopupWidget() == nullptr;
}
bool EditorOpen()
{
    return CREdit4List::Active() != nullptr;
}
bool NoEditorOpen()
{
    return CREdit4List::Active() == nullptr;
}

class NameEditorGestures : public GeneratedFrameTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenGenerated<MenuFrame>(2));
        codeId = FirstKey(TOPIC_CODEWORDS);
        QTreeWidgetItem *text = docTree->FindItem(TOPIC_TEXTS, textId);
        ASSERT_NE(text, nullptr);
        for (QTreeWidgetItem *up = text->parent(); up; up = up->parent())
            up->setExpanded(true);
    }

    MenuFrame &Frame() { return static_cast<MenuFrame &>(*frame); }
    static QTreeWidget *TreeOf(CObjectTreeWnd *tree) { return tree->findChild<QTreeWidget *>(); }

    // The point of the row's label in the frame's window.
    QPoint LabelOf(CObjectTreeWnd *tree, QTreeWidgetItem *item) const
    {
        const QRect text = tree->TextRect(item);
        return TreeOf(tree)->viewport()->mapTo(frame.get(),
                                               QPoint(text.left() + 12, text.center().y()));
    }

    // Where the window system sends a key: the open popup, else the window.
    static QWindow *KeyWindow(QWidget *frameWindow)
    {
        QWidget *popup = QApplication::activePopupWidget();
        return (popup ? popup : frameWindow)->windowHandle();
    }

    // A right click on the label of the object's row (found anew: a rename
    // may rebuild the row).
    Step RightClick(CObjectTreeWnd *tree, int topic, int id)
    {
        return Step([this, tree, topic, id] {
            QWindow *window = frame->windowHandle();
            const QPoint at = LabelOf(tree, tree->FindItem(topic, id));
            QTest::mousePress(window, Qt::RightButton, {}, at);
            QTest::mouseRelease(window, Qt::RightButton, {}, at);
        });
    }
    Step Key(Qt::Key key)
    {
        return Step([this, key] { QTest::keyClick(KeyWindow(frame.get()), key); });
    }

    // Runs the steps one after another from the event loop, each once the
    // one before was taken and what it needs is there; a step that opens a
    // menu or a box waits in its loop, and the next steps then run inside
    // it, as the user's next keys and clicks would. A step is never taken in
    // the same round of timers as the one before: a step that closes a menu
    // lets the menu's loop return first, and with it the step that opened
    // the menu (a click's press) ends as the user's hand would (the button
    // released) before the next step begins. A step whose need does not come
    // within a minute fails the test, and the steps after it are not taken.
    void Play(const QList<Step> &steps)
    {
        QEventLoop loop;
        int started = 0;
        int done = 0;
        QElapsedTimer waiting;
        waiting.start();
        // One timer each: a timer does not fire again while its own step
        // waits in a menu's loop. Each starts as the step before is taken:
        // started inside a round of timers, it fires in a later one.
        std::vector<std::unique_ptr<QTimer>> timers;
        for (int i = 0; i < steps.size(); ++i) {
            auto timer = std::make_unique<QTimer>();
            timer->setInterval(20);
            QObject::connect(timer.get(), &QTimer::timeout, &loop, [&, i] {
                if (started != i)
                    return;
                if (!steps[i].ready()) {
                    if (waiting.elapsed() < 60000)
                        return;
                    ADD_FAILURE() << "step " << i + 1 << " of " << steps.size()
                                  << ": what it waits for did not come within a minute; "
                                  << ScreenState();
                    for (auto &each : timers)
                        each->stop();
                    started = done = int(steps.size());
                    loop.quit();
                    return;
                }
                timers[i]->stop();
                ++started;
                waiting.restart();
                if (i + 1 < steps.size())
                    timers[i + 1]->start();
                steps[i].act();
                if (++done == steps.size())
                    loop.quit();
            });
            timers.push_back(std::move(timer));
        }
        // Whatever the last steps left open is closed, so the loop can end.
        QTimer closer;
        closer.setInterval(100);
        QObject::connect(&closer, &QTimer::timeout, &loop, [&] {
            if (started < steps.size())
                return;
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        if (!timers.empty())
            timers.front()->start();
        closer.start();
        if (!steps.isEmpty())
            loop.exec();
        QApplication::processEvents();
    }

    QString NameOf(int topic, int id, int field)
    {
        RowCursor row;
        return doc->m_store.ReadRow(topic, id, row, false) ? row.GetText(field) : QString();
    }

    // Chooses the entry of the open menu that runs `command`.
    static Step Choose(int command)
    {
        return Step(MenuOpen, [command] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction *action : menu->actions())
                if (action->data().toInt() == command) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
                    return;
                }
            FAIL() << "no entry " << command;
        });
    }

    // Opens the editor as `open` does and types `name` into it.
    void Rename(const QList<Step> &open, const QString &name)
    {
        Play(open + QList<Step>{Until(EditorOpen)});
        CREdit4List *editor = CREdit4List::Active();
        ASSERT_NE(editor, nullptr);
        editor->EditControl()->selectAll();
        QTest::keyClicks(editor->EditControl(), name);
        QTest::keyClick(KeyWindow(frame.get()), Qt::Key_Return);
        EXPECT_EQ(CREdit4List::Active(), nullptr);
    }

    int codeId = 0;
};

// The editor opened (F2, Rename text, Rename group), a right click on the row
// being renamed, Escape twice, a right click again: the program stays,
// nothing is renamed, the row's menu comes, and a rename works after.
TEST_F(NameEditorGestures, ARightClickOnTheRowBeingRenamedThenEscapeKeepsTheProgram)
{
    struct Case {
        const char *name;
        CObjectTreeWnd *tree;
        int topic;
        int id;
        int field;
        int command; // the menu entry that opens the editor; 0: F2
    };
    const QList<Case> cases = {
        {"code by F2", codeTree, TOPIC_CODEWORDS, codeId, CODE_FIELD_NAME, 0},
        {"Rename text", docTree, TOPIC_TEXTS, textId, TEXT_FIELD_NAME, 20026},
        {"Rename group", docTree, TOPIC_TEXTGROUPS, groupId, GROUP_FIELD_NAME, 20018},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem *item = c.tree->FindItem(c.topic, c.id);
        ASSERT_NE(item, nullptr);
        const QString name = NameOf(c.topic, c.id, c.field);
        ASSERT_FALSE(name.isEmpty());
        TreeOf(c.tree)->setCurrentItem(item);
        TreeOf(c.tree)->setFocus();
        const QList<Step> open =
            c.command ? QList<Step>{RightClick(c.tree, c.topic, c.id), Choose(c.command)}
                      : QList<Step>{Key(Qt::Key_F2)};
        const int menus = Frame().menusShown;
        Play(open + QList<Step>{Until(EditorOpen), RightClick(c.tree, c.topic, c.id),
                                Until(MenuOpen), Key(Qt::Key_Escape), Until(NoMenuOpen),
                                Key(Qt::Key_Escape), Until(NoEditorOpen),
                                RightClick(c.tree, c.topic, c.id), Until(MenuOpen),
                                Key(Qt::Key_Escape)});
        EXPECT_EQ(CREdit4List::Active(), nullptr);
        EXPECT_EQ(NameOf(c.topic, c.id, c.field), name);
        EXPECT_EQ(Frame().menusShown, menus + (c.command ? 2 : 1));

        ASSERT_NO_FATAL_FAILURE(Rename(open, name + QStringLiteral(" 2")));
        EXPECT_EQ(NameOf(c.topic, c.id, c.field), name + QStringLiteral(" 2"));
    }
}

// Escape in a tree's name editor gives the keys back to that tree: a second
// rename (F2 in the code tree, the menu in the document tree) opens there
// again, and Delete (its question answered with Delete) deletes the tree's
// own object, never what is selected in the other tree.
TEST_F(NameEditorGestures, EscapeGivesTheKeysBackToTheTreeItEdited)
{
    struct Case {
        const char *name;
        CObjectTreeWnd *tree;
        int topic;
        int id;
        int command; // the menu entry that opens the editor; 0: F2
        CObjectTreeWnd *other;
        int otherTopic;
        int otherId;
    };
    // The code deleted first has no subcodes: the other code stays.
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    ASSERT_EQ(codes.size(), 2);
    QTreeWidgetItem *first = codeTree->FindItem(TOPIC_CODEWORDS, codes[0]);
    ASSERT_NE(first, nullptr);
    const int leafCode = first->childCount() ? codes[1] : codes[0];
    const int otherCode = leafCode == codes[0] ? codes[1] : codes[0];
    const QList<Case> cases = {
        {"code tree, a text selected in the document tree", codeTree, TOPIC_CODEWORDS, leafCode,
         0, docTree, TOPIC_TEXTS, textId},
        {"document tree, a code selected in the code tree", docTree, TOPIC_TEXTS, textId, 20026,
         codeTree, TOPIC_CODEWORDS, otherCode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeOf(c.other)->setCurrentItem(c.other->FindItem(c.otherTopic, c.otherId));
        QTreeWidgetItem *item = c.tree->FindItem(c.topic, c.id);
        ASSERT_NE(item, nullptr);
        TreeOf(c.tree)->setCurrentItem(item);
        TreeOf(c.tree)->setFocus();
        const QList<Step> open =
            c.command ? QList<Step>{RightClick(c.tree, c.topic, c.id), Choose(c.command)}
                      : QList<Step>{Key(Qt::Key_F2)};
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first rename" : "second rename");
            Play(open + QList<Step>{Until(EditorOpen)});
            CREdit4List *editor = CREdit4List::Active();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->parentWidget(), TreeOf(c.tree)->viewport());
            EXPECT_EQ(editor->GetItem(), c.id);
            Play({Key(Qt::Key_Escape)});
            EXPECT_EQ(CREdit4List::Active(), nullptr);
            EXPECT_EQ(QApplication::focusWidget(), TreeOf(c.tree));
        }
        Play({Key(Qt::Key_Delete)});
        RowCursor row;
        EXPECT_FALSE(doc->m_store.ReadRow(c.topic, c.id, row, false));
        EXPECT_TRUE(doc->m_store.ReadRow(c.otherTopic, c.otherId, row, false));
    }
}

} // namespace
