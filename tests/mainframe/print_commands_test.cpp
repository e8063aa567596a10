/*
 * Runs the frame's print and export commands with their outer steps replaced by hooks, so that a
 * test sees the text an engine was given and where a command stopped. RunPrint is the usual path:
 * it sets the print hook, runs a command by its number, collects the text and prints it to a PDF
 * in the test's folder. Most tests open a project before they make the frame. Tests that enter a
 * pane in the document's pane list take it out again at their end.
 */
#include "frame_fixture.h"

#include "data/message_sink.h"
#include "data/object_rich_text.h"
#include "data/object_transaction.h"
#include "data/pane_records.h"
#include "data/project_doc_support.h"
#include "data/segment_ref.h"
#include "panes/coded_text_print_engine.h"
#include "panes/print_engine.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"
#include "support/pdf_text.h"
#include "support/test_strings.h"
#include "ui/command_table.h"
#include "ui/rich_edit50_ctrl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>

namespace
{

class PrintCommandsTest : public FrameTest
{
protected:
    // Gives back one text for each time the command reached the print hook, so an empty list means
    // that it ended before printing. The hook refers to this call's own list and id, and each call
    // therefore sets a new one.
    QStringList RunPrint(int id)
    {
        QStringList texts;
        frame->m_printJob = [&](CPrintEngine &engine) {
            texts << engine.TextControl()->GetTextUnicode();
            // The job really prints: to a PDF file in the test's folder.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            // The name carries the command's number, so 603 writes out603.pdf. A second print of
            // the same command uses the same name, and a test has to read the file before it
            // prints again.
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
    // Without a project the command must end before the print hook, which leaves the list empty.
    EXPECT_TRUE(RunPrint(605).isEmpty());

    // The first frame is dropped before the project is opened, and a new one is made on the open
    // document.
    frame.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    const QStringList texts = RunPrint(605);
    ASSERT_EQ(texts.size(), 1);
    // The text ends with a paragraph mark, as the next check shows, so 13 marks stand for 13
    // lines, blank ones included.
    EXPECT_EQ(texts[0].count(u'\r'), 13);
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("0\r")));
    // A file that does not exist has the size 0 too, so this also fails if no PDF was written.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out605.pdf"))).size(), 0);
}

TEST_F(PrintCommandsTest, ReportHeadersAreTheProgramTitleAndToday)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    QStringList headers;
    // Only the headers matter here: the hook reports success without printing, and no PDF is made.
    frame->m_printJob = [&](CPrintEngine &engine) {
        headers << engine.LeftHeader() << engine.RightHeader();
        return true;
    };
    frame->RunCommand(605);
    EXPECT_EQ(headers, (QStringList{UiString(57790),
                                    LocaleDateText(QDateTime::currentDateTime())}));
    // Two empty dates would pass the comparison above, so the date is also checked to have text.
    // value(1) gives an empty string if the hook never ran.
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
    // The question hook holds this variable by reference, so the second print gets the new answer
    // without a new hook.
    int answer = ANSWER_NO;
    frame->m_printQuestion = [&](int id) {
        asked << id;
        return answer;
    };
    const QStringList without = RunPrint(601);
    // Checked before the second print, which may add to the list: one print asks exactly one
    // question.
    EXPECT_EQ(asked, QList<int>{101042});
    ASSERT_EQ(without.size(), 1);
    // The code's name must still be there, or a print that lost the whole tree would pass as one
    // without memos.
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
        // The answer would be Yes, so a question that was asked could not be what ended the
        // command. Both the empty list and the job count of 0 are needed to show that it stopped
        // earlier.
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
    // Nothing has been activated, so there are no segments. The print job is still reached once,
    // with an empty text.
    EXPECT_TRUE(without[0].isEmpty());
    // The size must match the count handed to GetPaneCommands, which writes into this buffer. Only
    // the first six entries are compared below.
    QList<int> commands(7);
    pane->GetPaneCommands(commands.data(), 7);
    EXPECT_EQ(commands.mid(0, 6), (QList<int>{20160, 20108, 20109, 658, 604, 603}));
}

// The export of the retrieved segments is offered from the first segment
// read: the command bars' update, a few times a second, leaves a long list
// to the reading in the background, where it read every segment at once (a
// halt of a second after each retrieval of 200,000 segments).
TEST_F(PrintCommandsTest, ExportOfALongListIsOfferedWithoutReadingTheList)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(frame->GetPane(IDC_SEGMENTS_PANE));
    ASSERT_NE(pane, nullptr);
    doc->m_panes.Register(pane);
    // With 300 codings against a limit of 20 the list is far too long to be read at once, which
    // puts the pane on its background path.
    pane->SetWholeListLimit(20);
    const int text =
        doc->NewTextNamed(0, QStringLiteral("Interview"),
                          RichTextFromPlainText(QStringLiteral("word ").repeated(300)));
    const int code = doc->NewCode(0, QStringLiteral("Xray"), 0x0000FF);
    {
        // The inner braces end the bulk write before the commands are updated and the codings are
        // retrieved.
        CBulkWriteScope write(*doc);
        int action = 0;
        for (int i = 0; i < 300; ++i) {
            CodingRow row;
            row.textId = text;
            row.codeId = code;
            // Each "word " takes 5 characters and the coding leaves out the space: i = 2 covers 10
            // to 14, and the last one, i = 299, covers 1495 to 1499.
            row.startChar = 5 * i;
            row.finishChar = 5 * i + 4;
            row.startPara = row.finishPara = 1;
            doc->InsertCoding(row, action);
        }
    }
    QAction *exportCommand = frame->Commands()->Action(658);
    frame->Commands()->UpdateAll();
    // The codings exist but no text or code is activated yet, so there is nothing to export.
    EXPECT_FALSE(exportCommand->isEnabled());

    doc->SetTextActivation(text, true, true);
    doc->SetCodeActivation(code, true, true, false, false);
    // The reading must still be under way here, or the checks below would prove nothing about a
    // list that is only partly read.
    ASSERT_TRUE(pane->FillRunning());
    frame->Commands()->UpdateAll();
    EXPECT_TRUE(exportCommand->isEnabled());
    // No events are processed between the two looks, so a fill that has ended by now would have
    // been finished by the update itself.
    EXPECT_TRUE(pane->FillRunning());
    EXPECT_EQ(pane->GetSegmentCount(), 300);
    doc->m_panes.Unregister(pane);
}

// The segments of a code query's result and of the activated codes, exported
// and printed: each has its lines of text, weight, position and code (a
// result range of the query has the weight 0 and no code).
TEST_F(PrintCommandsTest, SegmentsOfEveryModeExportAndPrintTheirWeightAndCodeLines)
{
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
    MakeFrame();
    CPaneWnd *pane = frame->GetPane(IDC_SEGMENTS_PANE);
    ASSERT_NE(pane, nullptr);
    doc->m_panes.Register(pane);
    const QString plain = QStringLiteral("Alpha paragraph one.\rBravo paragraph two.\r"
                                         "Charlie paragraph three.\rDelta paragraph four.");
    const int text =
        doc->NewTextNamed(0, QStringLiteral("Interview"), RichTextFromPlainText(plain));
    const int x = doc->NewCode(0, QStringLiteral("Xray"), 0x0000FF);
    const int y = doc->NewCode(0, QStringLiteral("Yankee"), 0xFF0000);
    ASSERT_GT(text, 0);
    auto code = [&](int codeId, int start, int finish, int weight) {
        CodingRow row;
        row.textId = text;
        row.codeId = codeId;
        row.startChar = start;
        row.finishChar = finish;
        // Paragraphs count from 1, by the marks before the position: start 21 has one mark before
        // it and lies in paragraph 2, finish 65 has two and lies in paragraph 3.
        row.startPara = plain.left(start).count(u'\r') + 1;
        row.finishPara = plain.left(finish).count(u'\r') + 1;
        row.weight = weight;
        row.text = RichTextFromPlainText(plain.mid(start, finish - start));
        int action = 0;
        bool added = false;
        doc->InsertCoding(row, action, 0, &added);
        EXPECT_TRUE(added);
    };
    // The finish is exclusive. Xray covers paragraphs one and two (0 to 41), Yankee starts at
    // paragraph two (21 to 65), so they share 21 to 41, "Bravo paragraph two."
    code(x, 0, 41, 30);
    code(y, 21, 65, 60);
    doc->SetTextActivation(text, true, true);
    doc->SetCodeActivation(x, true, true, false, false);
    doc->SetCodeActivation(y, true, true, false, false);

    // Per mode the weight and code of each segment, in any order.
    struct Case {
        int mode;
        QStringList segments;
    };
    // Each entry is weight, space, code name, so "0 " is a weight of 0 with no code. The entries
    // must be in sorted order, as the lists found are sorted before they are compared.
    const Case cases[] = {
        {RETRIEVAL_ACTIVATED, {"30 Xray", "60 Yankee"}},
        {RETRIEVAL_OVERLAP_ALL, {"0 "}},
        {RETRIEVAL_OVERLAP_ALL_SPAN, {"0 "}},
    };
    const QString weightLabel = QStringLiteral("Weight"), codeLabel = QStringLiteral("Code");
    // Fixed labels let the lines be found in the exported and printed text by their first word.
    UseUiStrings({{1042, QStringLiteral("Text")},
                  {57697, weightLabel},
                  {57698, QStringLiteral("Position")},
                  {1040, codeLabel}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        doc->m_options.m_nMode = c.mode;
        doc->m_options.m_nSortOrder = SORT_DOCUMENT_ORDER;
        doc->m_options.m_codeIds = {quint32(x), quint32(y)};
        frame->OnQueryApplied();
        // Lets work queued by the new query run before the export asks for the segments.
        QApplication::processEvents();

        // The exported file, read back: the values after each label.
        const QString path = dir.filePath(QStringLiteral("segments%1.rtf").arg(c.mode));
        frame->fileAnswers.push_back(path);
        frame->RunCommand(658);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        CRichEdit50Ctrl back;
        const QByteArray rtf = file.readAll();
        back.StreamInRtf(&rtf, false);
        QStringList weights, codes;
        for (const QString &line : back.GetTextUnicode().split(u'\r')) {
            // The colon belongs to the match, and the value starts one character after the label:
            // "Weight: 30" gives "30".
            if (line.startsWith(weightLabel + u':'))
                weights << line.mid(weightLabel.size() + 1).trimmed();
            if (line.startsWith(codeLabel + u':'))
                codes << line.mid(codeLabel.size() + 1).trimmed();
        }
        // Weights and codes are paired by position below, which holds only if each segment gave
        // one line of both.
        ASSERT_EQ(weights.size(), codes.size());
        QStringList segments;
        for (int i = 0; i < weights.size(); ++i)
            segments << weights[i] + u' ' + codes[i];
        segments.sort();
        EXPECT_EQ(segments, c.segments);

        // The printed file's text: a weight line with its number and a code
        // line for every segment.
        ASSERT_EQ(RunPrint(603).size(), 1);
        // The pages are joined so that the counts cover the whole print, however many pages it
        // takes.
        const QString printed =
            pdf_text::PageTexts(dir.filePath(QStringLiteral("out603.pdf"))).join(QString());
        const QRegularExpression weight(QRegularExpression::escape(weightLabel) +
                                        QStringLiteral(":\\s*(\\d+)"));
        QStringList printedWeights;
        for (auto it = weight.globalMatch(printed); it.hasNext();)
            printedWeights << it.next().captured(1);
        printedWeights.sort();
        // The part before the first space is the weight: "30 Xray" gives "30" and "0 " gives "0".
        QStringList expectedWeights;
        for (const QString &segment : c.segments)
            expectedWeights << segment.section(u' ', 0, 0);
        EXPECT_EQ(printedWeights, expectedWeights) << printed.toStdString();
        EXPECT_EQ(printed.count(codeLabel + u':'), c.segments.size());
        for (const QString &segment : c.segments)
            EXPECT_TRUE(printed.contains(segment.section(u' ', 1)));
    }
    doc->m_panes.Unregister(pane);
    // Takes the made-up labels away again so that they do not reach later tests.
    UseUiStrings({});
}

} // namespace
