#pragma once

// A frame over a small generated project, with the program's English strings
// and both trees at hand: what the tests of the trees' keys and gestures
// start from.

#include "frame_fixture.h"

#include "common/project_generator.h"
#include "data/topic_ids.h"
#include "shell/app_globals.h"
#include "shell/string_database.h"
#include "support/test_strings.h"
#include "ui/redit4list.h"

#include <QResource>
#include <QTest>
#include <QTreeWidgetItem>

class GeneratedFrameTest : public FrameTest
{
protected:
    // A project of two texts, `codes` codes and four codings, open in an
    // active frame of class `Frame`.
    template <class Frame>
    void OpenGenerated(int codes)
    {
        FrameTest::SetUp();
        m_savedDataDir = g_dataDir;
        g_dataDir = dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QResource::registerResource(Bundle(), QStringLiteral("/lang")));
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), 1));
        strings.InstallAsUiStringProvider();
        ProjectGeneratorOptions options;
        options.texts = 2;
        options.codes = codes;
        options.codings = 4;
        QString error;
        ASSERT_TRUE(GenerateProject(ProjectPath(), options, &error)) << qPrintable(error);
        doc->m_strProjectPath = ProjectPath();
        frame = std::make_unique<Frame>(doc.get(), &profile, false);
        frame->show();
        QApplication::processEvents();
        frame->OnDeferredStartup();
        ASSERT_TRUE(doc->HasEngine());
        docTree = dynamic_cast<CDocumentTreeWnd *>(frame->GetPane(IDC_DOCUMENT_TREE_PANE));
        codeTree = dynamic_cast<CCodeTreeWnd *>(frame->GetPane(IDC_CODE_TREE_PANE));
        ASSERT_TRUE(docTree && codeTree);
        textId = FirstKey(TOPIC_TEXTS);
        groupId = FirstKey(TOPIC_TEXTGROUPS);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        if (frame && doc->HasEngine())
            frame->CloseProject();
        FrameTest::TearDown();
        g_dataDir = m_savedDataDir;
        UseUiStrings({});
        QResource::unregisterResource(Bundle(), QStringLiteral("/lang"));
    }
    static QString Bundle() { return QStringLiteral(TALVER_BIN_DIR "/tl2007eng.rcc"); }
    // A click on the name of the object's row, through the window, as the
    // user clicks it: the row is the tree's current one.
    void ClickRow(CObjectTreeWnd *tree, int topic, int id)
    {
        QTreeWidgetItem *item = tree->FindItem(topic, id);
        ASSERT_NE(item, nullptr);
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        tree->TreeCtrl()->scrollToItem(item);
        const QRect text = tree->TextRect(item);
        const QPoint at = tree->TreeCtrl()->viewport()->mapTo(
            frame.get(), QPoint(text.left() + 12, text.center().y()));
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(tree->TreeCtrl()->currentItem(), item);
    }
    int FirstKey(int topic) const
    {
        CIdArray ids;
        doc->m_store.ListKeys(topic, ids);
        return ids.isEmpty() ? 0 : int(ids.first());
    }

    CStringDatabase strings;
    QString m_savedDataDir;
    CDocumentTreeWnd *docTree = nullptr;
    CCodeTreeWnd *codeTree = nullptr;
    int textId = 0;
    int groupId = 0;
};
