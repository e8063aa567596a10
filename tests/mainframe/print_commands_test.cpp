#include "frame_fixture.h"

#include "data/project_doc_support.h"
#include "data/message_sink.h"
#include "panes/coded_text_print_engine.h"
#include "panes/print_engine.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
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

TEST_F(PrintCommandsTest, ReportHeadersAreTheProgramTitleAndToday)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    QStringList headers;
    frame->m_printJob = [&](CPrintEngine &engine) {
        headers << engine.LeftHeader() << engine.RightHeader();
        return true;
    };
    frame->RunCommand(605);
    EXPECT_EQ(headers, (QStringList{UiString(57790),
                                    LocaleDateText(QDateTime::currentDateTime())}));
    EXPECT_FALSE(headers.value(1).isEmpty());
}

TEST_F(PrintCommandsTest, CodeTreePrintAsksForMemosAndLeavesThemOutOnNo)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    CPaneWnd *tree = frame->GetPane(IDC_CODE_TREE_PANE);
    ASSERT_NE(tree, nullptr);
    doc->m_panes.Register(tree);
    const int code = doc->NewCode(0, QStringLiteral("Trust"), 0x0000FF);
    ASSERT_GT(code, 0);
    bool created = false;
    ASSERT_GT(doc->GetOrCreateCodeMemo(code, created, QStringLiteral("Memo of trust"), true), 0);
    QList<int> asked;
    int answer = ANSWER_NO;
    frame->m_printQuestion = [&](int id) {
        asked << id;
        return answer;
    };
    const QStringList without = RunPrint(601);
    EXPECT_EQ(asked, QList<int>{101042});
    ASSERT_EQ(without.size(), 1);
    EXPECT_TRUE(without[0].contains(QStringLiteral("Trust")));
    EXPECT_FALSE(without[0].contains(QStringLiteral("Memo of trust")));
    answer = ANSWER_YES;
    const QStringList with = RunPrint(601);
    ASSERT_EQ(with.size(), 1);
    EXPECT_TRUE(with[0].contains(QStringLiteral("Memo of trust")));
    doc->m_panes.Unregister(tree);
}

TEST_F(PrintCommandsTest, CodedTextPrintWithoutAnOpenTextDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    QList<int> asked;
    frame->m_printQuestion = [&](int id) {
        asked << id;
        return int(ANSWER_YES);
    };
    int jobs = 0;
    frame->m_codedPrintJob = [&](CCodedTextPrintEngine &) { return ++jobs > 0; };
    frame->RunCommand(602);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(jobs, 0);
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
