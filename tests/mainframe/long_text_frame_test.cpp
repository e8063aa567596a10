#include "common/project_generator.h"
#include "frame_fixture.h"

#include "data/project_settings.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>

namespace
{

// Every shown coding that starts in the client area has its stripe there.
void ExpectStripesOfWhatShows(CDocumentBrowserWnd *browser)
{
    const CBrowserEditCtrl *editor = browser->Editor();
    const int first = editor->LineIndex(editor->FirstVisibleLine());
    const int end = editor->VisibleEnd();
    for (const CodingMark &mark : browser->Marks().codings) {
        if (!mark.IsShown() || mark.row.startChar < first || mark.row.startChar >= end)
            continue;
        EXPECT_TRUE(mark.IsDrawn()) << "coding " << mark.row.id;
        EXPECT_GE(mark.top, 0) << "coding " << mark.row.id;
        EXPECT_LE(mark.top, editor->ClientHeight()) << "coding " << mark.row.id;
    }
}

} // namespace

// A long text that was open when the project closed opens again at the next
// start, in a window without stored settings whose text column is a few words
// wide. The opening lays out what shows and returns; the rest is laid out
// step by step while the program answers, the stripe column is fitted once
// that is done, and the end of the text shows with its stripes.
TEST_F(FrameTest, ALongTextReopenedInANarrowWindowIsLaidOutStepByStep)
{
    g_colorCodingsFilter.clear();
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,0,0,490,490"));
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    const QString path = ProjectPath(QStringLiteral("long.tl3"));
    ProjectGeneratorOptions options;
    options.texts = 1;
    options.codes = 8;
    options.codings = 300;
    options.memos = 2;
    options.textBytes = 1000000;
    options.seed = 5;
    QString error;
    ASSERT_TRUE(GenerateProject(path, options, &error)) << error.toStdString();
    int textId = 0;
    {
        CTalDoc maker;
        CDataEngine *engine = maker.OpenProjectFile(path, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(maker.OnProjectOpened(engine, false));
        CIdArray texts;
        maker.m_store.ListKeys(TOPIC_TEXTS, texts);
        ASSERT_EQ(texts.size(), 1);
        textId = texts.first();
        ASSERT_TRUE(maker.OpenText(textId));
    }

    doc->m_strProjectPath = path;
    CTestFrame &f = MakeFrame();
    CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    CBrowserEditCtrl *editor = browser->Editor();
    // How far down the text's layout got while the project opened.
    qreal reached = 0;
    QObject::connect(editor->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::documentSizeChanged,
                     [&reached](const QSizeF &size) { reached = std::max(reached, size.height()); });
    f.OnDeferredStartup();
    ASSERT_EQ(browser->GetOpenTextId(), textId);
    const qreal reachedOpening = reached;
    ExpectStripesOfWhatShows(browser);
    // A coding halfway down, shown while the rest is still to be laid out.
    const CBrowserMarks &marks = browser->Marks();
    ASSERT_GT(marks.codings.size(), 100);
    const CodingMark &middle = marks.codings[marks.codings.size() / 2];
    ASSERT_TRUE(browser->ShowCoding(middle.row.id));
    QApplication::processEvents();
    EXPECT_TRUE(browser->Marks().codings[marks.codings.size() / 2].IsDrawn());
    ExpectStripesOfWhatShows(browser);

    QElapsedTimer clock;
    clock.start();
    while (!editor->IsLaidOut() && clock.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_TRUE(editor->IsLaidOut());
    for (int i = 0; i < 5; ++i) // the relayout that follows the last step
        QApplication::processEvents();
    EXPECT_LT(reachedOpening, editor->document()->documentLayout()->documentSize().height() / 4)
        << "the opening laid out the whole text";
    EXPECT_GE(browser->StripeWidth(),
              std::min(browser->RequiredStripeWidth() + 1, (browser->width() - 2) / 2))
        << "the stripe column is fitted once the text is laid out";

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(marks.lastVisibleParagraph, 2 * (marks.GetParagraphCount() - 1));
    ExpectStripesOfWhatShows(browser);
    // The last coding, shown from the end of the text.
    int last = 0;
    for (int i = 1; i < marks.codings.size(); ++i)
        if (marks.codings[i].row.startChar > marks.codings[last].row.startChar)
            last = i;
    ASSERT_TRUE(browser->ShowCoding(marks.codings[last].row.id));
    QApplication::processEvents();
    EXPECT_TRUE(browser->Marks().codings[last].IsDrawn());
    ExpectStripesOfWhatShows(browser);
}
