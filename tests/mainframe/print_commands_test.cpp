#include "frame_fixture.h"

#include "data/project_doc_support.h"
#include "panes/print_engine.h"
#include "panes/retrieved_segments_wnd.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>

namespace
{

class PrintCommandsTest : public FrameTest
{
protected:
    QStringList RunPrint(int id)
    {
        QStringList texts;
        frame->m_printJob = [&](CPrintEngine &engine) {
            texts << engine.TextControl()->GetTextUnicode();
            // The job really prints: to a PDF file in the test's folder.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("out%1.pdf").arg(id)));
            return engine.Print(printer) > 0;
        };
        frame->RunCommand(id);
        return texts;
    }
};

TEST_F(PrintCommandsTest, ReportNeedsAProjectAndPrintsItsCounts)
{
    MakeFrame();
    EXPECT_TRUE(RunPrint(605).isEmpty());

    frame.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    const QStringList texts = RunPrint(605);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].count(u'\r'), 13);
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("0\r")));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out605.pdf"))).size(), 0);
}

TEST_F(PrintCommandsTest, SegmentPrintsTakeMemosOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(pane, nullptr);
    const QStringList without = RunPrint(603);
    ASSERT_EQ(without.size(), 1);
    EXPECT_TRUE(without[0].isEmpty());
    QList<int> commands(7);
    pane->GetPaneCommands(commands.data(), 7);
    EXPECT_EQ(commands.mid(0, 6), (QList<int>{20160, 20108, 20109, 658, 604, 603}));
}

} // namespace
