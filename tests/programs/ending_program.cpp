// The program as its users start it, on the project given, with one step of
// a user's played into it before the end comes from outside. Once the step is
// under way it says "ready" on its output; then it runs until it ends, and its
// exit code is the program's.
//
//   ending_program <step> <data folder> <project>
//
// Steps:
//   full-disk  a new code "Kept" is made, then the disk has no room left
//   drag       the first code is dragged in the code tree and the mouse
//              button is never let go (a stuck button, a lost release); needs
//              a display that really drags (not the offscreen platform)
//   rename     "Typed" is typed into the code tree's name editor on the first
//              code, without Enter
//   edit       "Typed words " is typed at the start of the first text in edit
//              mode, the disk has no room left, and edit mode is left: the
//              box that tells the refusal waits for an answer
//   edit-display  as edit, and then the display is gone (no signal needed)
//   memo       "Memo words " is typed into a memo of the first text, titled
//              "Findings", and the disk has no room left
//
// An exit code of 10 and above says the step could not be played.

#include "mainframe/started_program.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/memo_dlg.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "support/full_disk_vfs.h"
#include "ui/redit4list.h"
#include "ui/rich_edit50_ctrl.h"

#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

#include <unistd.h>

namespace
{

void SayReady()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

QTreeWidget *CodeTree(CMainFrame *frame, QTreeWidgetItem **firstCode)
{
    auto *pane = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
    CIdArray codes;
    theApp.GetDocument()->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    if (!pane || codes.isEmpty())
        _exit(21);
    *firstCode = pane->FindItem(TOPIC_CODEWORDS, codes.first());
    auto *tree = pane->findChild<QTreeWidget *>();
    if (!*firstCode || !tree)
        _exit(21);
    return tree;
}

void FillTheDisk()
{
    if (!theApp.GetDocument()->NewCode(0, QStringLiteral("Kept"), 0x0000FF))
        _exit(22);
    full_disk::FillAfter(0);
    SayReady();
}

void DragACode(CMainFrame *frame)
{
    QTreeWidgetItem *code = nullptr;
    QTreeWidget *tree = CodeTree(frame, &code);
    tree->scrollToItem(code);
    const QPoint from = tree->visualItemRect(code).center();
    // Said from inside the drag's own loop, while it waits for the release.
    QTimer::singleShot(300, [tree] {
        if (!tree->findChild<QDrag *>())
            _exit(23);
        SayReady();
    });
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(tree->viewport(), from + QPoint(0, 10 * step));
}

void TypeAName(CMainFrame *frame)
{
    QTreeWidgetItem *code = nullptr;
    QTreeWidget *tree = CodeTree(frame, &code);
    tree->setCurrentItem(code);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    CREdit4List *editor = CREdit4List::Active();
    if (!editor)
        _exit(24);
    QTest::keyClicks(editor->EditControl(), QStringLiteral("Typed"));
    SayReady();
}

// Edit mode is left with the typed words on a full disk; with `loseDisplay`
// the display goes while the box waits.
void LeaveEditModeOnAFullDisk(CMainFrame *frame, bool loseDisplay = false)
{
    full_disk::FillAfter(0);
    // Said from inside the box's own loop, while it waits for an answer.
    auto *watch = new QTimer(frame);
    QObject::connect(watch, &QTimer::timeout, [watch, loseDisplay] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            watch->deleteLater();
            SayReady();
            // The platform's word that the display is gone, at its next look.
            if (loseDisplay)
                QTimer::singleShot(0, [] {
                    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                });
        }
    });
    watch->start(20);
    frame->OnToggleEditMode();
    if (!frame->GetDocumentBrowser()->IsEditMode())
        _exit(25);
}

// Words typed into a memo of the first text, then the disk is full.
void TypeIntoAMemo(CMainFrame *frame)
{
    CTalDoc *doc = theApp.GetDocument();
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    const int memoId = texts.isEmpty() ? 0 : doc->NewTextMemo(texts.first(), 0, 1);
    if (!memoId || !frame->OpenMemo(memoId, true))
        _exit(26);
    auto *memo = qobject_cast<CMemoDlg *>(frame->GetToolWindow(TOOL_MEMO));
    if (!memo)
        _exit(26);
    memo->TitleEdit()->setText(QStringLiteral("Findings"));
    memo->Editor()->setFocus();
    QTest::keyClicks(memo->Editor(), QStringLiteral("Memo words "));
    full_disk::FillAfter(0);
    SayReady();
}

} // namespace

int main(int argc, char *argv[])
{
    IgnoreFileSizeLimitSignal();
    ConfigureSqlLibrary();
    full_disk::Install();
    QApplication qtApp(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 20;
    const QString step = arguments[1];

    if (step == QLatin1String("edit") || step == QLatin1String("edit-display"))
        StartEditing(arguments[2], arguments[3], QStringLiteral("Typed words "));
    else
        StartProgram(arguments[2], arguments[3]);
    auto *frame = qobject_cast<CMainFrame *>(theApp.GetMainWnd());
    // Played from the event loop, as the user's steps come.
    QTimer::singleShot(0, frame, [frame, step] {
        if (step == QLatin1String("full-disk"))
            FillTheDisk();
        else if (step == QLatin1String("drag"))
            DragACode(frame);
        else if (step == QLatin1String("rename"))
            TypeAName(frame);
        else if (step == QLatin1String("edit"))
            LeaveEditModeOnAFullDisk(frame);
        else if (step == QLatin1String("edit-display"))
            LeaveEditModeOnAFullDisk(frame, true);
        else if (step == QLatin1String("memo"))
            TypeIntoAMemo(frame);
        else
            _exit(20);
    });
    RunUntilTheEnd();
}
