#include "common/project_generator.h"
#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "support/watchdog.h"
#include "ui/flat_combo_box.h"
#include "ui/format_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <functional>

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

// The stripe column as wide as its labels need, or half the browser.
bool StripesFitted(const CDocumentBrowserWnd *browser)
{
    return browser->StripeWidth() >=
           std::min(browser->RequiredStripeWidth() + 1, (browser->width() - 2) / 2);
}

// Lets the program answer until the open text is laid out whole and its
// stripe column fitted: on a busy machine that takes a while.
void WaitUntilFitted(CDocumentBrowserWnd *browser)
{
    QElapsedTimer clock;
    clock.start();
    while (!(browser->Editor()->IsLaidOut() && StripesFitted(browser)) && clock.elapsed() < 120000)
        QApplication::processEvents();
    EXPECT_TRUE(browser->Editor()->IsLaidOut() && StripesFitted(browser))
        << "the text was not laid out and its stripes fitted within two minutes";
}

// A project of one long text with some codings and memos.
ProjectGeneratorOptions OneLongText(int textBytes, uint64_t seed)
{
    ProjectGeneratorOptions options;
    options.texts = 1;
    options.codes = 8;
    options.codings = 300;
    options.memos = 2;
    options.textBytes = textBytes;
    options.seed = seed;
    return options;
}

// A generated project of one long text in a font of `halfPoints`, left open
// as the project closed, so that the next start opens it again; its id.
int LargeFontProject(const QString &path, int textBytes, int halfPoints)
{
    QString error;
    if (!GenerateProject(path, OneLongText(textBytes, 7), &error))
        return 0;
    CTalDoc maker;
    CDataEngine *engine = maker.OpenProjectFile(path, QStringLiteral("MAIN"));
    if (!engine || !maker.OnProjectOpened(engine, false))
        return 0;
    CIdArray texts;
    maker.m_store.ListKeys(TOPIC_TEXTS, texts);
    RowCursor row;
    if (texts.size() != 1 || !maker.m_store.ReadRow(TOPIC_TEXTS, texts.first(), row, true))
        return 0;
    QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
    rtf.replace("\\fs20", "\\fs" + QByteArray::number(halfPoints));
    SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
    if (!row.WriteRow(true, false) || !maker.OpenText(texts.first()))
        return 0;
    return texts.first();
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
    QString error;
    ASSERT_TRUE(GenerateProject(path, OneLongText(1000000, 5), &error)) << error.toStdString();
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

    // Laid out, and the relayout that follows the last step has fitted the
    // stripe column.
    WaitUntilFitted(browser);
    ASSERT_TRUE(editor->IsLaidOut());
    EXPECT_LT(reachedOpening, editor->document()->documentLayout()->documentSize().height() / 4)
        << "the opening laid out the whole text";
    EXPECT_TRUE(StripesFitted(browser)) << "the stripe column is fitted once the text is laid out";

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

// Qt lays a text out no taller than 8,388,607 pixels (past that its layout
// never ends). A long text in a large font that a narrow window would lay out
// that tall is laid out within seconds, while the program goes on answering:
// at a start that reopens it in the first start's window, and in a column
// narrowed to a few letters. A hang ends the test program by its watchdog.
TEST_F(FrameTest, ALongTextInALargeFontIsLaidOutInANarrowWindowWithinSeconds)
{
    constexpr qreal QT_LAYOUT_LIMIT = 8388607;
    const CTestWatchdog watchdog(std::chrono::seconds(240));
    struct Case {
        const char *name;
        int textBytes;
        int halfPoints;
        int column; // the text column narrowed to this width; 0: as the window opens
    };
    const Case cases[] = {{"4 MB at 20 pt, reopened at start", 4000000, 40, 0},
                          {"1 MB at 36 pt, in a column of 44 px", 1000000, 72, 44}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        g_colorCodingsFilter.clear();
        profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                            QStringLiteral("0,1,0,0,0,0,0,0,490,490"));
        profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
        const QString path = ProjectPath(QStringLiteral("large%1.tl3").arg(++n));
        const int textId = LargeFontProject(path, c.textBytes, c.halfPoints);
        ASSERT_GT(textId, 0);

        doc->m_strProjectPath = path;
        CTestFrame &f = MakeFrame();
        CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
        ASSERT_NE(browser, nullptr);
        CBrowserEditCtrl *editor = browser->Editor();
        QElapsedTimer clock;
        clock.start();
        f.OnDeferredStartup();
        ASSERT_EQ(browser->GetOpenTextId(), textId);
        EXPECT_LT(clock.elapsed(), 10000) << "the start answers";
        if (c.column > 0) {
            for (int i = 0; i < 3 && editor->viewport()->width() != c.column; ++i) {
                browser->resize(browser->width() + c.column - editor->viewport()->width(),
                                browser->height());
                QApplication::processEvents();
            }
            ASSERT_EQ(editor->viewport()->width(), c.column);
        }

        // The event loop goes on turning while the text is laid out.
        clock.restart();
        qint64 longestTurn = 0;
        QElapsedTimer turn;
        while (!editor->IsLaidOut() && clock.elapsed() < 120000) {
            turn.start();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, turn.elapsed());
        }
        ASSERT_TRUE(editor->IsLaidOut());
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_LT(longestTurn, 5000) << "a step of the layout took so long";
        const qreal height = editor->document()->documentLayout()->documentSize().height();
        EXPECT_LT(height, QT_LAYOUT_LIMIT);
        // The text's end shows.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(browser->Marks().lastVisibleParagraph,
                  2 * (browser->Marks().GetParagraphCount() - 1));
    }
}

// A long text with memos is opened and the window widens at once, as the
// desktop gives a window its size at start. The memos' column follows the lines
// the layout has counted so far; it must not narrow and widen the text in turn
// while the layout goes on, or the text is never laid out whole and its stripe
// column never fitted to its labels.
TEST_F(FrameTest, ALongTextWithMemosIsLaidOutAndItsStripesFittedWhenTheWindowWidens)
{
    const QString path = ProjectPath(QStringLiteral("memos.tl3"));
    ProjectGeneratorOptions options = OneLongText(1000000, 1);
    options.codes = 50;
    options.codings = 2000;
    options.memos = 100;
    QString error;
    ASSERT_TRUE(GenerateProject(path, options, &error)) << error.toStdString();
    g_colorCodingsFilter.clear();
    CTestFrame &f = MakeFrame();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    CIdArray texts;
    doc->m_store.ListKeys(TOPIC_TEXTS, texts);
    ASSERT_EQ(texts.size(), 1);
    QTimer::singleShot(0, &f, [&f] { f.resize(f.width() + 200, f.height() + 100); });
    CDocumentBrowserWnd *browser = OpenInBrowser(*doc, f, texts.first());
    ASSERT_NE(browser, nullptr);
    CBrowserEditCtrl *editor = browser->Editor();

    // The relayouts that follow the last step come to rest with the text
    // laid out and the stripe column fitted.
    WaitUntilFitted(browser);
    ASSERT_TRUE(editor->IsLaidOut());
    EXPECT_TRUE(StripesFitted(browser));
    EXPECT_GT(browser->StripeWidth(), 23);
}

// A long text opened for a coding near its end, as a click on its retrieved
// segment opens it, is laid out down to that coding at once. Its stripe column
// (no width stored yet) is still fitted to the labels once the opening is done,
// instead of keeping its least width with the names cut.
TEST_F(FrameTest, ALongTextOpenedAtACodingNearItsEndHasItsStripesFitted)
{
    const QString path = ProjectPath(QStringLiteral("coding.tl3"));
    QString error;
    ASSERT_TRUE(GenerateProject(path, OneLongText(1000000, 3), &error)) << error.toStdString();
    g_colorCodingsFilter.clear();
    CTestFrame &f = MakeFrame();
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    if (!browser->m_pRegistry)
        doc->m_panes.Register(browser);
    ASSERT_EQ(browser->GetOpenTextId(), 0);
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    CodingRow last;
    for (int id : std::as_const(codings)) {
        RowCursor row;
        CodingRow coding;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false) && coding.ReadFrom(row));
        if (coding.startChar > last.startChar)
            last = coding;
    }
    ObjectNotify click(NTF_CLICK_OBJECT);
    click.topic = TOPIC_CODINGS;
    click.id = last.id;
    CPaneWnd *segments = f.GetPane(IDC_SEGMENTS_PANE);
    ASSERT_NE(segments, nullptr);
    click.SetSender(segments, IDC_SEGMENTS_PANE);
    segments->SendNotify(click);
    ASSERT_EQ(browser->GetOpenTextId(), last.textId);

    auto fitted = [browser] {
        return browser->StripeWidth() >=
               std::min(browser->RequiredStripeWidth() + 1, (browser->width() - 2) / 2);
    };
    QElapsedTimer clock;
    clock.start();
    while (!(browser->Editor()->IsLaidOut() && fitted()) && clock.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_TRUE(browser->Editor()->IsLaidOut());
    EXPECT_TRUE(fitted()) << "stripe column " << browser->StripeWidth() << " px, its labels need "
                          << browser->RequiredStripeWidth();
    EXPECT_GT(browser->StripeWidth(), 23);
    const int index = browser->Marks().FindCoding(last.id);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(browser->Marks().codings[index].IsDrawn()) << "the coding shows";
}

// A long text in a large font, edited in a narrow window, is made smaller and
// the change is undone, redone and undone whole. Each of these changes the
// formats of the whole text at once; each is laid out at a width that keeps
// Qt's layout within reach (past 8,388,607 pixels it never ends, and the
// program would hang for good). The steps reach the text by different roads:
// the format bar's size, the frame's undo and undo-all commands and Ctrl+Y
// typed into the text. The guard they pass is the one every change of the
// text passes, whatever made it. Covered here: a new size, undo, redo, undo
// all; by the rich-edit test of a long text in a large font: a whole new text,
// a paste, a replacement typed over a selection, a larger size, and the undo
// of a smaller size.
TEST_F(FrameTest, ASizeChangeOfALongTextIsUndoneAndRedoneInANarrowWindow)
{
    constexpr qreal QT_LAYOUT_LIMIT = 8388607;
    const CTestWatchdog watchdog(std::chrono::seconds(300));
    g_colorCodingsFilter.clear();
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,0,0,600,600"));
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    const QString path = ProjectPath(QStringLiteral("large.tl3"));
    const int textId = LargeFontProject(path, 4000000, 40);
    ASSERT_GT(textId, 0);
    doc->m_strProjectPath = path;
    CTestFrame &f = MakeFrame();
    f.OnDeferredStartup();
    CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->GetOpenTextId(), textId);
    CBrowserEditCtrl *editor = browser->Editor();
    f.OnToggleEditMode();
    ASSERT_TRUE(browser->IsEditMode());
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(editor->textCursor().selectionEnd() - editor->textCursor().selectionStart(),
              editor->TextLength());
    CFormatBar *bar = f.FormatBar();
    ASSERT_NE(bar, nullptr);
    const int middle = editor->TextLength() / 2;
    auto pointsAt = [editor](int position) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position);
        return cursor.charFormat().fontPointSize();
    };
    ASSERT_EQ(pointsAt(middle), 20);

    struct Step {
        const char *name;
        std::function<void()> run;
        qreal points; // the size the text has afterwards
    };
    const Step steps[] = {
        {"size 10 from the format bar",
         [&] {
             bar->FontSizeBox()->setEditText(QStringLiteral("10"));
             f.RunCommand(500);
         },
         10},
        {"Edit > Undo", [&] { f.RunCommand(57643); }, 20},
        {"Ctrl+Y", [&] { QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier); }, 10},
        {"Undo all", [&] { f.RunCommand(33254); }, 20},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(pointsAt(middle), step.points);
        QElapsedTimer clock;
        clock.start();
        while (!editor->IsLaidOut() && clock.elapsed() < 120000)
            QApplication::processEvents();
        ASSERT_TRUE(editor->IsLaidOut());
        EXPECT_LT(editor->document()->documentLayout()->documentSize().height(), QT_LAYOUT_LIMIT);
    }
    EXPECT_FALSE(editor->document()->isUndoAvailable());
}
