#pragma once

// A main frame over a real document and a profile in a temporary folder, with
// the dialogs replaced by scripted answers.

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "mainframe/main_frame.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/view_shells.h"
#include "shell/profile.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

class CTestFrame : public CMainFrame
{
public:
    CTestFrame(CTalDoc *document, CProfile *profile, bool startUp) : CMainFrame(document, profile)
    {
        if (!startUp)
            m_startupTimer.stop();
    }
    bool StartupTimerRunning() const { return m_startupTimer.isActive(); }

    // Scripted answers, taken in order; an empty script cancels.
    std::deque<StartChoice> startAnswers;
    std::deque<QString> fileAnswers;
    QList<int> fileKinds;       // kinds the file dialog was opened with
    QList<StartChoice> started; // what the start dialog was handed
    QStringList messages;
    int tips = 0;

    QString PromptForFile(int kind, const QString &) override
    {
        fileKinds << kind;
        if (fileAnswers.empty())
            return QString();
        QString path = fileAnswers.front();
        fileAnswers.pop_front();
        FinishFileChoice(kind, path);
        return path;
    }
    // Popup menus are recorded (their command ids, separators 0), never shown
    // unless a test looks at them while they stand (and closes them again).
    QList<QList<int>> shownMenus;
    std::function<void(QMenu *, const QPoint &)> onPopupMenu;
    QAction *ExecPopupMenu(QMenu *menu, const QPoint &at) override
    {
        QList<int> ids;
        for (QAction *action : menu->actions())
            ids << (action->isSeparator() ? 0 : action->data().toInt());
        shownMenus << ids;
        if (onPopupMenu)
            onPopupMenu(menu, at);
        return nullptr;
    }
    // Answers of the message boxes, taken in order; then the default answer.
    std::deque<int> messageAnswers;
    // Called with each message as it shows, before it is answered.
    std::function<void(const QString &)> onMessage;
    int ShowMessage(const QString &text, const QString &, unsigned style) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
        if (!messageAnswers.empty()) {
            const int answer = messageAnswers.front();
            messageAnswers.pop_front();
            return answer;
        }
        return DefaultMessageAnswer(style);
    }

protected:
    bool RunStartDialog(StartChoice &choice) override
    {
        started << choice;
        if (startAnswers.empty())
            return false;
        choice = startAnswers.front();
        startAnswers.pop_front();
        return true;
    }
    void CloseSplash() override {}
    void ShowTipWindow() override { ++tips; }
};

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile.SetPath(dir.filePath(QStringLiteral("TALver2007.ini")));
        // A normal window of a known size, so that splitter sizes are real.
        profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                            QStringLiteral("0,1,0,0,0,0,0,0,1000,700"));
        g_treeLeft = true;
        doc = std::make_unique<CTalDoc>();
    }

    void TearDown() override
    {
        frame.reset();
        doc.reset();
        g_treeLeft = true;
    }

    // Without `startUp` the start-up timer is stopped at once, so the frame
    // just shows its layout.
    CTestFrame &MakeFrame(bool startUp = false)
    {
        frame = std::make_unique<CTestFrame>(doc.get(), &profile, startUp);
        frame->show();
        QApplication::processEvents();
        return *frame;
    }

    // The frame's document tree listening to the document, and a new
    // project open in it (as the program opens one).
    void OpenProjectWithDocumentTree(CDocumentTreeWnd *&tree)
    {
        tree = dynamic_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
        ASSERT_NE(tree, nullptr);
        doc->m_panes.Register(tree);
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }

    QString ProjectPath(const QString &name = QStringLiteral("project.tl3")) const
    {
        return dir.filePath(name);
    }

    // A file of the given bytes in the test's folder; its path.
    QString MakeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Makes an empty project file on disk and closes it again.
    QString MakeProjectFile(const QString &name)
    {
        const QString path = ProjectPath(name);
        CDataEngine engine;
        EXPECT_TRUE(engine.OpenDatabase(path));
        return path;
    }

    QTemporaryDir dir;
    CProfile profile;
    std::unique_ptr<CTalDoc> doc;
    std::unique_ptr<CTestFrame> frame;
};

// A frame with a new empty project open and its code tree listening to it.
class CodeTreeFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        tree = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
        ASSERT_NE(tree, nullptr);
        // What the deferred start-up does, which these frames skip.
        tree->SetTopicStore(&doc->m_store);
        doc->m_panes.Register(tree);
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }
    void TearDown() override
    {
        if (tree)
            doc->m_panes.Unregister(tree);
        FrameTest::TearDown();
    }

    CCodeTreeWnd *tree = nullptr;
};
