#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/coding_fields.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_columns.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/coded_text_print_engine.h"
#include "panes/document_browser_wnd.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/rtf_reader.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "support/test_strings.h"
#include "support/tip_lines.h"
#include "ui/format_bar.h"
#include "ui/rtftip_ctrl.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPageSize>
#include <QPrinter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace
{
// "Alpha beta gamma." / "Delta epsilon." / "Zeta."
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Alpha beta gamma.\\par Delta epsilon.\\par Zeta.}";

// A project with one text of three paragraphs, two codes, three codings, a
// memo, opened in the frame's browser by a double click.
class BrowserFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_colorCodingsFilter.clear();
        MakeFrame();
        OpenProject();
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Interview"));
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, 38);
        ASSERT_TRUE(row.WriteRow(true, false));
        codeA = doc->NewCode(0, QStringLiteral("Alpha"), 0x0000FF);
        codeB = doc->NewCode(0, QStringLiteral("Beta"), 0xFF0000);
        g_colorCodingsFilter = {0x0000FF, 0xFF0000, 0x008000, 0};
        codings[0] = Code(codeA, 0, 5);   // "Alpha"
        codings[1] = Code(codeB, 6, 10);  // "beta"
        codings[2] = Code(codeA, 18, 23); // "Delta"
        memoId = doc->NewTextMemo(textId, 11, 1);
        ASSERT_NE(frame->GetDocumentBrowser(), nullptr);
        frame->GetDocumentBrowser()->resize(500, 300);
        frame->GetDocumentBrowser()->show();
        browser = OpenInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
    }

    void OpenProject()
    {
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }

    CodingRow CodingOfText(int code, int start, int finish) const
    {
        CodingRow coding;
        coding.textId = textId;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = finish;
        return coding;
    }

    int Code(int code, int start, int finish)
    {
        CodingRow coding = CodingOfText(code, start, finish);
        int action = 0;
        doc->InsertCoding(coding, action);
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_CODINGS, ids);
        std::sort(ids.begin(), ids.end());
        return ids.last();
    }

    // Straight into the store: coding them would merge overlapping ones of
    // a code. The browser has them once the text is opened again.
    int StoreCoding(int code, int start, int finish)
    {
        CodingRow coding = CodingOfText(code, start, finish);
        RowCursor row;
        if (!doc->m_store.NewRow(TOPIC_CODINGS, row, 0))
            return 0;
        coding.id = row.GetKey();
        return coding.WriteTo(row) && WriteNewRow(doc->m_store, TOPIC_CODINGS, row, false)
                   ? coding.id
                   : 0;
    }

    void OpenTextAgain()
    {
        doc->m_nOpenTextId = 0;
        browser->ClearText();
        doc->OpenText(textId);
    }

    std::pair<int, int> StoredRange(int codingId)
    {
        RowCursor row;
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, false))
            return {-1, -1};
        return {row.GetInt(CodingField::START_CHAR), row.GetInt(CodingField::FINISH_CHAR)};
    }

    void Type(int position, const QString &text)
    {
        browser->Editor()->SetSel(position, position);
        QTest::keyClicks(browser->Editor(), text);
    }

    void Key(int position, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        browser->Editor()->SetSel(position, position);
        QTest::keyClick(browser->Editor(), key, mods);
    }

    CDocumentBrowserWnd *browser = nullptr;
    int textId = 0;
    int codeA = 0, codeB = 0;
    int codings[3] = {};
    int memoId = 0;
};
} // namespace

TEST_F(BrowserFrameTest, DoubleClickOpensTheTextWithItsMarks)
{
    EXPECT_EQ(browser->GetOpenTextId(), textId);
    EXPECT_EQ(browser->Editor()->GetTextUnicode().left(5), QStringLiteral("Alpha"));
    const CBrowserMarks &marks = browser->Marks();
    ASSERT_EQ(marks.codings.size(), 3);
    EXPECT_EQ(marks.codings[0].color, 0x0000FFu);
    EXPECT_EQ(marks.memos.size(), 1);
    EXPECT_EQ(marks.GetParagraphCount(), 3);
    // Same text again: nothing happens, the marks stay.
    EXPECT_FALSE(browser->OpenObject(TOPIC_TEXTS, textId));
    EXPECT_EQ(browser->Marks().codings.size(), 3);
    EXPECT_TRUE(browser->ShowsObject(TOPIC_CODINGS, codings[1]));
    EXPECT_FALSE(browser->ShowsObject(TOPIC_CODINGS, 9999));
    EXPECT_FALSE(browser->ShowCoding(9999));
    // Every shown coding has a stripe on screen.
    for (const CodingMark &m : marks.codings)
        EXPECT_GE(m.bottom, 0);
    EXPECT_EQ(frame->GetBrowserEditor(), browser->Editor());
}

TEST_F(BrowserFrameTest, EditsMoveTheStoredCodings)
{
    frame->OnToggleEditMode();
    ASSERT_TRUE(browser->IsEditMode());
    Type(5, QStringLiteral("!!"));      // at the end of "Alpha": grows it
    Key(12, Qt::Key_Backspace);         // last character of "beta" (8..12)
    Key(12, Qt::Key_Return);            // Enter in paragraph 1, before "gamma."
    frame->OnToggleEditMode();
    ASSERT_FALSE(browser->IsEditMode());

    EXPECT_EQ(StoredRange(codings[0]), std::make_pair(0, 7));
    EXPECT_EQ(StoredRange(codings[1]), std::make_pair(8, 11));
    EXPECT_EQ(StoredRange(codings[2]), std::make_pair(20, 25));
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings[2], row, false));
    EXPECT_EQ(row.GetInt(CodingField::START_PARA), 3);
    EXPECT_EQ(row.GetText(CodingField::PREVIEW), QStringLiteral("Delta"));
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, false));
    EXPECT_EQ(row.GetInt(TEXT_FIELD_SIZE), 40);
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, false));
    EXPECT_EQ(row.GetInt(MEMO_FIELD_POS), 13);
}

TEST_F(BrowserFrameTest, UndoneDeletionKeepsItsCoding)
{
    frame->OnToggleEditMode();
    browser->Editor()->SetSel(6, 10); // exactly "beta"
    QTest::keyClick(browser->Editor(), Qt::Key_Delete);
    ASSERT_TRUE(browser->Marks().codings[1].flags & MARK_DELETED);
    QTest::keyClick(browser->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(browser->Marks().codings[1].flags & MARK_DELETED);
    EXPECT_EQ(browser->Editor()->GetTextUnicode().mid(6, 4), QStringLiteral("beta"));
    // Redo deletes it again, undo brings it back for good.
    browser->Redo();
    EXPECT_TRUE(browser->Marks().codings[1].flags & MARK_DELETED);
    browser->UndoAll();
    frame->OnToggleEditMode();
    EXPECT_EQ(StoredRange(codings[1]), std::make_pair(6, 10));
    EXPECT_EQ(StoredRange(codings[2]), std::make_pair(18, 23));
}

TEST_F(BrowserFrameTest, DeletedPassageDeletesItsCodingAtSave)
{
    frame->OnToggleEditMode();
    browser->Editor()->SetSel(6, 10);
    QTest::keyClick(browser->Editor(), Qt::Key_Delete);
    frame->OnToggleEditMode();
    EXPECT_EQ(StoredRange(codings[1]), std::make_pair(-1, -1));
    EXPECT_EQ(StoredRange(codings[2]), std::make_pair(14, 19));
    EXPECT_EQ(browser->Marks().codings.size(), 2);
}

TEST_F(BrowserFrameTest, EditsSurviveARestart)
{
    frame->OnToggleEditMode();
    Type(0, QStringLiteral("Oh "));
    frame->OnToggleEditMode();
    frame->CloseProject();
    frame.reset();
    doc = std::make_unique<CTalDoc>();
    MakeFrame();
    browser = frame->GetDocumentBrowser();
    doc->m_panes.Register(browser);
    OpenProject();
    QApplication::processEvents();
    // The last open text opens again with the project.
    EXPECT_EQ(browser->GetOpenTextId(), textId);
    EXPECT_TRUE(browser->Editor()->GetTextUnicode().startsWith(QStringLiteral("Oh Alpha")));
    EXPECT_EQ(StoredRange(codings[0]), std::make_pair(3, 8));
    ASSERT_EQ(browser->Marks().codings.size(), 3);
    EXPECT_EQ(browser->Marks().codings[0].row.startChar, 3);
}

TEST_F(BrowserFrameTest, ExportsWholeAndNumbered)
{
    const QString whole = dir.filePath(QStringLiteral("whole.rtf"));
    EXPECT_EQ(browser->ExportToFile(whole, false), EXPORT_OK);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    CRichTextDocument back;
    const QByteArray bytes = in.readAll();
    back.StreamIn(&bytes, false);
    EXPECT_EQ(back.GetText(), browser->Editor()->GetTextUnicode());

    // No template: reported, no file.
    browser->SetProgramDir(dir.path());
    const QString numbered = dir.filePath(QStringLiteral("numbered.rtf"));
    EXPECT_EQ(browser->ExportToFile(numbered, true), EXPORT_NO_TEMPLATE);
    EXPECT_FALSE(QFile::exists(numbered));
    QFile bad(dir.filePath(QStringLiteral("Template.tab")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\\rtf1 no table here}");
    bad.close();
    EXPECT_EQ(browser->ExportToFile(numbered, true), EXPORT_BAD_TEMPLATE);
    EXPECT_FALSE(QFile::exists(numbered));

    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("{\\rtf1\\trowd\\cellx500\\cellx6000\\pard\\intbl 1\\cell x\\cell\\row}");
    bad.close();
    ASSERT_EQ(browser->ExportToFile(numbered, true), EXPORT_OK);
    QFile table(numbered);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray rtf = table.readAll();
    EXPECT_EQ(rtf.count("\\row"), 3);
    EXPECT_EQ(rtf.count("\\trowd"), 3);
    CRichTextDocument rows;
    rows.StreamIn(&rtf, false);
    const QString text = rows.GetText();
    SCOPED_TRACE(rtf.toStdString());
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("1\tAlpha beta gamma.")));
    EXPECT_TRUE(text.contains(QStringLiteral("3\tZeta.")));
}

// The export command's failure names the file and why it was not written.
TEST_F(BrowserFrameTest, AFailedExportNamesItsReason)
{
    UseUiStrings({{101960, QStringLiteral("The file %1 could not be written: %2")}});
    const QString path = dir.filePath(QStringLiteral("no folder/text.rtf"));
    QString reason;
    ASSERT_FALSE(WriteFileReplacing(path, QByteArray("x"), &reason));
    ASSERT_FALSE(reason.isEmpty());
    frame->messages.clear();
    frame->fileAnswers.push_back(path);
    frame->OnExport(ID_BROWSER_EXPORT);
    ASSERT_FALSE(frame->messages.isEmpty());
    const QString told = frame->messages.last();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
    EXPECT_TRUE(told.contains(reason)) << told.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    SetUiStringProvider(nullptr);
}

// The table export asks for Unicode or else names the 8-bit code page it writes.
TEST_F(BrowserFrameTest, TheTableExportsQuestionNamesTheCodePage)
{
    UseUiStrings({{100620, QStringLiteral("Unicode? No writes it in the code page %1.")}});
    const int before = SystemAnsiCodePage();
    for (const int codePage : {1252, 1250}) {
        SetSystemAnsiCodePage(codePage);
        frame->messages.clear();
        frame->fileAnswers.push_back(dir.filePath(QStringLiteral("table%1.txt").arg(codePage)));
        frame->RunCommand(659);
        const QString name = QStringLiteral("Windows-%1").arg(codePage);
        EXPECT_TRUE(frame->messages.filter(name).size() == 1) << frame->messages.join(u'|').toStdString();
        EXPECT_TRUE(frame->messages.filter(QStringLiteral("ANSI")).isEmpty());
    }
    SetSystemAnsiCodePage(before);
    SetUiStringProvider(nullptr);
}

TEST_F(BrowserFrameTest, SettingsRoundTrip)
{
    profile.WriteString(QStringLiteral("TextCoderWindow"), QStringLiteral("Settings"),
                        QStringLiteral("0, 40, 0"));
    browser->LoadSettings();
    EXPECT_FALSE(browser->IsColumnBefore(0, 1)) << "stripes on the right";
    EXPECT_EQ(browser->StripeWidth(), 40);
    EXPECT_FALSE(browser->GetShowCodeNames());
    EXPECT_TRUE(browser->GetStripeTipDetails());
    browser->SaveSettings();
    EXPECT_TRUE(profile.GetString(QStringLiteral("TextCoderWindow"), QStringLiteral("Settings"))
                    .startsWith(QStringLiteral("0, ")));
    profile.WriteString(QStringLiteral("TextCoderWindow"), QStringLiteral("Settings"),
                        QStringLiteral("junk"));
    profile.WriteString(QStringLiteral("TextCoderWindow"), QStringLiteral("Filter"),
                        QStringLiteral("x"));
    browser->LoadSettings();
    EXPECT_EQ(browser->StripeWidth(), 23);
    EXPECT_FALSE(browser->GetUserFilter());
}

namespace
{

// Every label the stripes show is written whole: the row it is written in
// holds the code's name and lies inside the stripes window. Returns how many
// labels there are.
int ExpectLabelsWhole(CDocumentBrowserWnd *browser)
{
    CCodingStripesWnd *stripes = browser->Stripes();
    int labels = 0;
    for (int i = 0; i < browser->Marks().codings.size(); ++i) {
        const CodingMark &mark = browser->Marks().codings[i];
        if (!mark.IsDrawn())
            continue;
        const QString name = stripes->GetCodingName(mark.row.id, false);
        const QRect label = stripes->LabelRect(i);
        EXPECT_TRUE(stripes->rect().contains(label)) << name.toStdString();
        EXPECT_LE(stripes->fontMetrics().horizontalAdvance(name), label.width())
            << name.toStdString() << " in " << label.width() << " px of a column "
            << browser->StripeWidth() << " px wide";
        ++labels;
    }
    return labels;
}

} // namespace

// Code names shown beside a stripe column at its least width are not cut to a
// few letters: the column opens as wide as its labels need. A width the user
// drags stays.
TEST_F(BrowserFrameTest, CodeNameLabelsGetTheRoomTheyNeed)
{
    ASSERT_TRUE(browser->GetShowCodeNames());
    QApplication::processEvents();
    const int needed = browser->RequiredStripeWidth();
    EXPECT_GT(needed, 23 + browser->fontMetrics().horizontalAdvance(QStringLiteral("Al")));
    EXPECT_EQ(ExpectLabelsWhole(browser), 3);
    EXPECT_LE(browser->StripeWidth(), needed + 1) << "no wider than the labels need";

    auto *header = browser->findChild<QHeaderView *>();
    ASSERT_NE(header, nullptr);
    header->resizeSection(0, 30);
    QApplication::processEvents();
    browser->UpdateLayout();
    QApplication::processEvents();
    EXPECT_EQ(browser->StripeWidth(), 30);
}

namespace
{

// Two texts, one coded with short code names and one with long ones (one a
// subcode, shown as "..name"), and the chosen one open when the project
// closed, so that the next start opens it again.
struct NamedCodesProject {
    int shortNames = 0;
    int longNames = 0;
};

NamedCodesProject MakeNamedCodesProject(const QString &path, bool longOpen)
{
    NamedCodesProject made;
    CTalDoc maker;
    made.shortNames = OpenProjectWithText(maker, path, QByteArray(TEXT_RTF), 38);
    CIdArray groups;
    maker.m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    made.longNames = maker.NewText(groups.value(0), QStringLiteral("Second interview"));
    RowCursor row;
    if (made.shortNames <= 0 || made.longNames <= 0 ||
        !maker.m_store.ReadRow(TOPIC_TEXTS, made.longNames, row, true))
        return {};
    SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
    row.SetInt(TEXT_FIELD_SIZE, 38);
    if (!row.WriteRow(true, false))
        return {};
    const int care = maker.NewCode(0, QStringLiteral("Versorgung"), 0x0000FF);
    const struct {
        int text, code, start, finish;
    } codings[] = {
        {made.shortNames, maker.NewCode(0, QStringLiteral("Alpha"), 0x0000FF), 0, 5},
        {made.longNames,
         maker.NewCode(care, QStringLiteral("Versorgungsprobleme am Wochenende"), 0x0000FF), 0, 5},
        {made.longNames, maker.NewCode(0, QStringLiteral("Pflegestunden in der Nacht"), 0xFF0000),
         18, 23},
    };
    for (const auto &c : codings) {
        CodingRow coding;
        coding.textId = c.text;
        coding.codeId = c.code;
        coding.startChar = c.start;
        coding.finishChar = c.finish;
        int action = 0;
        maker.InsertCoding(coding, action);
    }
    if (!maker.OpenText(longOpen ? made.longNames : made.shortNames))
        return {};
    return made;
}

} // namespace

// The text that was open when the project closed opens again at start-up,
// before the desktop has given the main window its size (it maximizes or
// places the window afterwards). The stripe column is fitted to the code
// names once the window is laid out, and every name is written whole on
// either side of the text.
TEST_F(FrameTest, StripeLabelsOfATextReopenedAtStartUpAreWhole)
{
    g_colorCodingsFilter.clear();
    profile.WriteString(QStringLiteral("MainWindow"), QStringLiteral("WindowPos"),
                        QStringLiteral("0,1,0,0,0,0,0,0,480,360"));
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    const QString path = ProjectPath(QStringLiteral("reopened.tl3"));
    const NamedCodesProject made = MakeNamedCodesProject(path, true);
    ASSERT_GT(made.longNames, 0);
    doc->m_strProjectPath = path;
    CTestFrame &f = MakeFrame();
    f.OnDeferredStartup();
    CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->GetOpenTextId(), made.longNames);
    ASSERT_TRUE(browser->GetShowCodeNames());
    f.resize(1300, 850);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();

    EXPECT_EQ(ExpectLabelsWhole(browser), 2) << "stripes left of the text";
    browser->SwapHeaderColumns();
    QApplication::processEvents();
    EXPECT_EQ(ExpectLabelsWhole(browser), 2) << "stripes right of the text";
}

// A column fitted to the labels takes at most half the browser: when the
// window is made narrow the text keeps the other half, and made wide again
// the labels are whole again.
TEST_F(FrameTest, AFittedStripeColumnLeavesTheTextItsRoomWhenTheWindowNarrows)
{
    g_colorCodingsFilter.clear();
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    const QString path = ProjectPath(QStringLiteral("narrowed.tl3"));
    const NamedCodesProject made = MakeNamedCodesProject(path, true);
    ASSERT_GT(made.longNames, 0);
    doc->m_strProjectPath = path;
    CTestFrame &f = MakeFrame();
    f.resize(1300, 850);
    f.OnDeferredStartup();
    CDocumentBrowserWnd *browser = f.GetDocumentBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->GetOpenTextId(), made.longNames);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    ASSERT_EQ(ExpectLabelsWhole(browser), 2);
    const int wide = browser->StripeWidth();

    f.resize(490, 490);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    ASSERT_LT(browser->width(), 2 * wide) << "the browser is narrower than the fitted column needs";
    EXPECT_LE(browser->StripeWidth(), std::max(23, (browser->width() - 2) / 2));
    EXPECT_GT(browser->Editor()->width(), 0) << "the text keeps room beside the columns";

    f.resize(1300, 850);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
    EXPECT_EQ(browser->StripeWidth(), wide);
    EXPECT_EQ(ExpectLabelsWhole(browser), 2);
}

// A column fitted to the short names of one run's text is no width the user
// chose: at the next start a text with longer names gets its column fitted.
TEST_F(FrameTest, TheNextStartFitsTheStripeColumnAgain)
{
    g_colorCodingsFilter.clear();
    profile.WriteInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 0);
    const QString path = ProjectPath(QStringLiteral("twice.tl3"));
    const NamedCodesProject made = MakeNamedCodesProject(path, false);
    ASSERT_GT(made.shortNames, 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 1) {
            frame->close(); // settings are written as the program ends
            frame.reset();
            doc = std::make_unique<CTalDoc>();
        }
        doc->m_strProjectPath = path;
        CTestFrame &f = MakeFrame();
        f.OnDeferredStartup();
        QApplication::processEvents();
        ASSERT_EQ(f.GetDocumentBrowser()->GetOpenTextId(), made.shortNames);
        EXPECT_EQ(ExpectLabelsWhole(f.GetDocumentBrowser()), 1);
    }
    CDocumentBrowserWnd *browser = OpenInBrowser(*doc, *frame, made.longNames);
    ASSERT_NE(browser, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(ExpectLabelsWhole(browser), 2);
}

// A coding made on an open text leaves the words where they are: the stripe
// column does not grow for its label then, so a drag the user starts lands
// on the words it was aimed at.
TEST_F(BrowserFrameTest, ANewCodingDoesNotMoveTheText)
{
    ASSERT_TRUE(browser->GetShowCodeNames());
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    const int plain = doc->NewText(groups.first(), QStringLiteral("Uncoded"));
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, plain, row, true));
    SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
    row.SetInt(TEXT_FIELD_SIZE, 38);
    ASSERT_TRUE(row.WriteRow(true, false));
    ASSERT_EQ(OpenInBrowser(*doc, *frame, plain), browser);
    QApplication::processEvents();
    const QRect before = browser->Editor()->geometry();
    const int width = browser->StripeWidth();

    textId = plain;
    Code(doc->NewCode(0, QStringLiteral("A rather long name of a code"), 0x0000FF), 0, 5);
    QApplication::processEvents();
    EXPECT_EQ(browser->Editor()->geometry(), before);
    EXPECT_EQ(browser->StripeWidth(), width);
}

TEST_F(BrowserFrameTest, WrapBreaksAtBlanks)
{
    frame->OnToggleEditMode();
    browser->Editor()->selectAll();
    QTest::keyClicks(browser->Editor(), QStringLiteral("abc def ghi"));
    browser->WrapLines(5);
    EXPECT_EQ(browser->Editor()->GetTextUnicode(), QStringLiteral("abc\rdef\rghi"));
}

TEST_F(BrowserFrameTest, ABatchOfCodingsRelaysOutOnce)
{
    for (int i = 0; i < 1000; ++i)
        ASSERT_GT(StoreCoding(i % 2 ? codeA : codeB, i % 30, i % 30 + 5), 0);
    // Opening the text hands the browser all its codings at once.
    const int before = browser->RelayoutCount();
    OpenTextAgain();
    EXPECT_EQ(browser->RelayoutCount() - before, 2) << "the text, then the batch of codings";
    ASSERT_EQ(browser->Marks().codings.size(), 1003);
    for (int i = 1; i < browser->Marks().codings.size(); ++i)
        ASSERT_LE(browser->Marks().codings[i - 1].row.startChar,
                  browser->Marks().codings[i].row.startChar);
}

// Leaving edit mode lays the stripes out as often however many codings the
// edit moved, and stores each moved coding on its words.
TEST_F(BrowserFrameTest, LeavingEditModeLaysOutAsOftenForManyMovedCodings)
{
    QList<int> onGamma;
    for (int i = 0; i < 200; ++i)
        onGamma.append(StoreCoding(i % 2 ? codeA : codeB, 11, 16 - i % 3)); // "gamma" and less
    OpenTextAgain();
    const auto relayoutsOfLeaving = [&](int position) {
        frame->OnToggleEditMode();
        Type(position, QStringLiteral("x"));
        const int before = browser->RelayoutCount();
        frame->OnToggleEditMode();
        QApplication::processEvents();
        EXPECT_FALSE(browser->IsEditMode());
        return browser->RelayoutCount() - before;
    };
    const int oneMoved = relayoutsOfLeaving(17); // before paragraph 2: moves "Delta"
    const int allMoved = relayoutsOfLeaving(0);
    EXPECT_EQ(allMoved, oneMoved);

    for (int i = 0; i < onGamma.size(); ++i)
        ASSERT_EQ(StoredRange(onGamma[i]), std::make_pair(12, 17 - i % 3)) << i;
    EXPECT_EQ(StoredRange(codings[2]), std::make_pair(20, 25));
    for (const CodingMark &m : browser->Marks().codings)
        ASSERT_EQ(std::make_pair(m.row.startChar, m.row.finishChar), StoredRange(m.row.id));
}

// Codings a batch moves to other starts keep the browser's marks in order,
// each with its stored range, after one layout.
TEST_F(BrowserFrameTest, ABatchOfMovedCodingsKeepsTheMarksInOrder)
{
    QList<int> ids = {codings[0], codings[1], codings[2]};
    for (int i = 0; i < 30; ++i)
        ids.append(StoreCoding(codeA, i, i + 3));
    OpenTextAgain();
    const int before = browser->RelayoutCount();
    {
        auto bulk = frame->BeginBulkWrites();
        // The last first, each to where an earlier one stood.
        for (int i = 0; i < ids.size(); ++i) {
            RowCursor row;
            ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, ids[i], row, false));
            row.SetInt(CodingField::START_CHAR, 33 - i);
            row.SetInt(CodingField::FINISH_CHAR, 37 - i / 2);
            ASSERT_TRUE(row.WriteRow(false, false));
            doc->m_panes.NotifyObjectChanged(TOPIC_CODINGS, ids[i]);
        }
    }
    EXPECT_EQ(browser->RelayoutCount() - before, 1);
    const CBrowserMarks &marks = browser->Marks();
    ASSERT_EQ(marks.codings.size(), ids.size());
    for (int i = 0; i < marks.codings.size(); ++i) {
        const CodingMark &m = marks.codings[i];
        EXPECT_EQ(std::make_pair(m.row.startChar, m.row.finishChar), StoredRange(m.row.id));
        if (i > 0)
            EXPECT_LE(marks.codings[i - 1].row.startChar, m.row.startChar);
    }
}

TEST_F(BrowserFrameTest, ACodingChangedWhileEditingKeepsItsTrackedRange)
{
    frame->OnToggleEditMode();
    Type(0, QStringLiteral("Hm "));
    // Another window changes the coding's weight before the text is saved.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings[1], row, false));
    row.SetInt(CodingField::WEIGHT, 77);
    ASSERT_TRUE(row.WriteRow(false, false));
    doc->m_panes.NotifyObjectChanged(TOPIC_CODINGS, codings[1]);
    EXPECT_EQ(browser->Marks().codings[1].row.startChar, 9);
    frame->OnToggleEditMode();
    EXPECT_EQ(StoredRange(codings[1]), std::make_pair(9, 13));
}

TEST_F(BrowserFrameTest, BadInputIsShownAsFarAsItGoes)
{
    // A coding past the text's end is kept and drawn to the end.
    Code(codeA, 30, 500);
    doc->m_nOpenTextId = 0;
    browser->ClearText();
    doc->OpenText(textId);
    QApplication::processEvents();
    const CBrowserMarks &marks = browser->Marks();
    ASSERT_EQ(marks.codings.size(), 4);
    EXPECT_EQ(marks.codings[3].row.finishChar, 500);
    EXPECT_GE(marks.codings[3].bottom, marks.codings[3].top);

    // A rich text cut short is not the text: nothing of it is shown (an edit
    // would write it over), and the user hears which text cannot be read.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
    SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray("{\\rtf1\\ansi Half a text {\\b bold"));
    ASSERT_TRUE(row.WriteRow(true, false));
    doc->m_nOpenTextId = 0;
    browser->ClearText();
    frame->messages.clear();
    EXPECT_FALSE(doc->OpenText(textId));
    EXPECT_EQ(frame->messages.size(), 1);
    EXPECT_FALSE(browser->Editor()->GetTextUnicode().contains(QStringLiteral("Half a text")));
}

// A text whose words were lost (no value, an empty one, blanks) while its
// row gives a size and its codings and memo lie in it is not opened by a
// double click in the document tree: the user hears which text cannot be
// read, edit mode finds no text, and the words typed go nowhere. The file
// keeps its value, size, codings and memo as they were.
TEST_F(BrowserFrameTest, ATextWhoseWordsWereLostIsNeitherOpenedNorEdited)
{
    UseUiStrings({{180300, QStringLiteral("UNREADABLE %s")}});
    CSqlDatabase *db = doc->GetEngine()->GetDatabase();
    auto stored = [&] {
        const QList<CSqlValue> id{CSqlValue::FromInt(textId)};
        return db->QueryValue(QStringLiteral("SELECT typeof(Text) || ' ' || length(Text) || ' ' || "
                                             "Size FROM Texts WHERE ID=?1"),
                              id)
                   .ToText() +
               QStringLiteral(" | ") +
               db->QueryValue(QStringLiteral("SELECT group_concat(StartChar || '-' || FinishChar "
                                             "|| '/' || StartPara || '-' || FinishPara, ', ') "
                                             "FROM (SELECT * FROM Codings WHERE TextID=?1 "
                                             "ORDER BY ID)"),
                              id)
                   .ToText() +
               QStringLiteral(" | ") +
               db->QueryValue(QStringLiteral("SELECT Pos FROM Memos WHERE ID=?1"),
                              {CSqlValue::FromInt(memoId)})
                   .ToText();
    };
    const struct {
        const char *name;
        const char *value; // SQL
    } cases[] = {{"Null", "NULL"}, {"Empty", "X''"}, {"Blanks", "CAST('  \r\n ' AS BLOB)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        doc->m_nOpenTextId = 0;
        browser->ClearText();
        ASSERT_TRUE(db->Execute(QStringLiteral("UPDATE Texts SET Text=%1 WHERE ID=?1")
                                    .arg(QLatin1String(c.value)),
                                {CSqlValue::FromInt(textId)}));
        doc->DropPlainText(textId);
        const QString before = stored();
        frame->messages.clear();
        EXPECT_EQ(OpenInBrowser(*doc, *frame, textId), nullptr);
        ASSERT_EQ(frame->messages.size(), 1);
        EXPECT_EQ(frame->messages.first(), QStringLiteral("UNREADABLE Interview"));
        frame->OnToggleEditMode();
        EXPECT_FALSE(browser->IsEditMode());
        browser->Editor()->SetSel(0, 0);
        QTest::keyClicks(browser->Editor(), QStringLiteral("Hello"));
        if (browser->IsEditMode())
            frame->OnToggleEditMode();
        QApplication::processEvents();
        EXPECT_EQ(stored().toStdString(), before.toStdString());
    }
    SetUiStringProvider(nullptr);
}

TEST_F(BrowserFrameTest, LinkTips)
{
    LinkRow waiting;
    waiting.textId = textId;
    waiting.startChar = 11;
    waiting.finishChar = 16;
    ASSERT_TRUE(doc->AddLink(waiting));
    const int index = browser->Marks().FindLink(waiting.id);
    ASSERT_GE(index, 0);
    QString text;
    QByteArray rtf;
    EXPECT_FALSE(browser->GetLinkTip(index, text, rtf));
    EXPECT_EQ(text, UiString(STR_LINK_WAITING));

    // A file link to a placemark file in capitals.
    const QString kml = dir.filePath(QStringLiteral("PLACE.KML"));
    QFile file(kml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><kml><Document><Placemark><name>Market</name>"
               "<Point><coordinates>8.5,47.3,0</coordinates></Point></Placemark></Document></kml>");
    file.close();
    LinkRow geo;
    geo.textId = textId;
    geo.startChar = 18;
    geo.finishChar = 23;
    geo.linkId = -1;
    geo.text = QByteArray(reinterpret_cast<const char *>(kml.utf16()), kml.size() * 2);
    ASSERT_TRUE(doc->AddLink(geo));
    const int geoIndex = browser->Marks().FindLink(geo.id);
    ASSERT_GE(geoIndex, 0);
    EXPECT_TRUE(browser->GetLinkTip(geoIndex, text, rtf)) << text.toStdString() << " " << browser->Marks().links[geoIndex].row.linkId;
    EXPECT_TRUE(text.contains(QStringLiteral("Market"))) << text.toStdString();
}

// The tips of the stripes, the memo icons and the links are rich-text tips:
// a memo's text keeps its formatting, and each tip is armed over its mark.
TEST_F(BrowserFrameTest, TipsOfStripesMemosAndLinksAreRichTextTips)
{
    const QByteArray memoRtf("{\\rtf1\\ansi {\\b Bold} memo words}");
    RowCursor memo;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, memo, true));
    SetRowBlob(memo, MEMO_FIELD_RTF, memoRtf);
    ASSERT_TRUE(memo.WriteRow(true, false));
    QApplication::processEvents();

    // The first point of a widget where a hit test finds a mark.
    auto pointOver = [](QWidget *w, auto hit) {
        for (int y = 0; y < w->height(); ++y)
            for (int x = 0; x < w->width(); ++x)
                if (hit(QPoint(x, y)) >= 0)
                    return QPoint(x, y);
        return QPoint(-1, -1);
    };
    CMemoColumnWnd *memos = browser->MemoColumn();
    const QPoint onMemo = pointOver(memos, [&](QPoint p) { return memos->HitTest(p); });
    ASSERT_GE(onMemo.x(), 0);
    QTest::mouseMove(memos, onMemo);
    ASSERT_NE(memos->Tip(), nullptr);
    EXPECT_TRUE(memos->Tip()->IsArmed());
    EXPECT_EQ(memos->Tip()->RichText(), memoRtf);
    EXPECT_TRUE(memos->Tip()->ArmedRect().contains(memos->mapToGlobal(onMemo)));
    // The title line ends at its ")"; the memo's words start below it.
    const QStringList painted = PaintedTipParagraphs(*memos->Tip());
    ASSERT_GE(painted.size(), 2);
    EXPECT_TRUE(painted[0].endsWith(u')')) << painted[0].toStdString();
    EXPECT_EQ(painted[1], QStringLiteral("Bold memo words"));

    CCodingStripesWnd *stripes = browser->Stripes();
    const QPoint onStripe = pointOver(stripes, [&](QPoint p) { return stripes->HitTest(p); });
    ASSERT_GE(onStripe.x(), 0);
    QTest::mouseMove(stripes, onStripe);
    ASSERT_NE(stripes->Tip(), nullptr);
    EXPECT_TRUE(stripes->Tip()->IsArmed());
    const int hit = stripes->HitTest(onStripe);
    EXPECT_EQ(stripes->Tip()->Text(), stripes->BuildTipText(browser->Marks().codings[hit].row.id));

    LinkRow waiting;
    waiting.textId = textId;
    waiting.startChar = 11;
    waiting.finishChar = 16;
    ASSERT_TRUE(doc->AddLink(waiting));
    QApplication::processEvents();
    QTextCursor at(browser->Editor()->document());
    at.setPosition(13);
    const QPoint onLink = browser->Editor()->cursorRect(at).center();
    QTest::mouseMove(browser->Editor()->viewport(), onLink);
    ASSERT_NE(browser->LinkTip(), nullptr);
    EXPECT_TRUE(browser->LinkTip()->IsArmed());
    EXPECT_EQ(browser->LinkTip()->Text(), UiString(STR_LINK_WAITING));
}

TEST_F(BrowserFrameTest, PastedRichTextComesWithoutHyperlinks)
{
    frame->OnToggleEditMode();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"),
                  "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}"
                  "{\\fldrslt Click}} here }");
    QApplication::clipboard()->setMimeData(data);
    browser->Editor()->SetSel(0, 0);
    QTest::keyClick(browser->Editor(), Qt::Key_V, Qt::ControlModifier);
    const QString text = browser->Editor()->GetTextUnicode();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Click here"))) << text.toStdString();
    QTextCursor c(browser->Editor()->document());
    c.setPosition(2);
    EXPECT_FALSE(c.charFormat().isAnchor());
    // The paste moved every coding as one insertion.
    EXPECT_EQ(browser->Marks().codings[1].row.startChar, 6 + 11);
}

// A paste keeps the paragraph marks it carries: "end" copied elsewhere with
// its paragraph mark stays a paragraph before "Alpha". A passage copied in the
// text itself comes back as it was taken, with no paragraph added after it.
TEST_F(BrowserFrameTest, APasteKeepsItsParagraphMarks)
{
    frame->OnToggleEditMode();
    CBrowserEditCtrl *editor = browser->Editor();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi end\\par}");
    QApplication::clipboard()->setMimeData(data);
    Key(0, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->GetTextUnicode(),
              QStringLiteral("end\rAlpha beta gamma.\rDelta epsilon.\rZeta."));

    editor->SetSel(10, 14); // "beta"
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    Key(37, Qt::Key_V, Qt::ControlModifier); // before "Zeta."
    EXPECT_EQ(editor->GetTextUnicode(),
              QStringLiteral("end\rAlpha beta gamma.\rDelta epsilon.\rbetaZeta."));
    frame->OnToggleEditMode();
    ASSERT_FALSE(browser->IsEditMode());

    EXPECT_EQ(browser->Marks().GetParagraphCount(), 4);
    EXPECT_EQ(StoredRange(codings[0]), std::make_pair(4, 9));
    EXPECT_EQ(StoredRange(codings[2]), std::make_pair(22, 27));
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings[2], row, false));
    EXPECT_EQ(row.GetInt(CodingField::START_PARA), 3);
}

TEST_F(BrowserFrameTest, ReloadInEditModeWritesBackFirst)
{
    frame->OnToggleEditMode();
    Type(0, QStringLiteral("So "));
    browser->Reload();
    EXPECT_FALSE(browser->IsEditMode());
    EXPECT_EQ(browser->GetOpenTextId(), 0);
    EXPECT_EQ(StoredRange(codings[0]), std::make_pair(3, 8));
}

TEST_F(BrowserFrameTest, AMemoDroppedOnALineTakesItsStart)
{
    ASSERT_EQ(browser->Marks().memos.size(), 1);
    CBrowserEditCtrl *editor = browser->Editor();
    const int line = editor->LineFromChar(20); // paragraph 2
    const int y = editor->PositionY(editor->LineIndex(line)) + 3;
    browser->MoveMemoTo(0, y);
    const int start = editor->LineIndex(line);
    EXPECT_EQ(browser->Marks().memos[0].memo.pos, start);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, false));
    EXPECT_EQ(row.GetInt(MEMO_FIELD_POS), start);
    EXPECT_EQ(row.GetInt(MEMO_FIELD_PARAGRAPH), 2);
}

namespace
{

// What one coded-text print job drew.
struct CodedJob
{
    int pages = 0;
    CodedPageLayout layout;
    QList<QVector<PrintStripe>> stripes;
    QList<QList<int>> memos;
    QList<QList<int>> paragraphs;
    int lineHeight = 0;
};

} // namespace

TEST_F(BrowserFrameTest, PrintCodedTextAsksAndDrawsMarksOnlyWithCodings)
{
    QList<int> asked;
    int answer = ANSWER_YES;
    frame->m_printQuestion = [&](int id) {
        asked << id;
        return answer;
    };
    CodedJob job;
    const QString pdf = dir.filePath(QStringLiteral("coded.pdf"));
    frame->m_codedPrintJob = [&](CCodedTextPrintEngine &engine) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        job = CodedJob();
        job.pages = engine.Print(printer);
        job.layout = engine.Layout();
        job.stripes = engine.PageStripes();
        job.memos = engine.PageMemos();
        job.paragraphs = engine.PageParagraphs();
        job.lineHeight = engine.LineHeight();
        return job.pages > 0;
    };

    frame->RunCommand(602);
    EXPECT_EQ(asked, QList<int>{3123});
    ASSERT_EQ(job.pages, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(job.paragraphs[0], (QList<int>{1, 2, 3}));
    EXPECT_EQ(job.memos[0], QList<int>{0});
    const QVector<PrintStripe> &stripes = job.stripes[0];
    ASSERT_EQ(stripes.size(), 3);
    for (const PrintStripe &s : stripes) {
        EXPECT_EQ(s.pageFlags, 7) << s.mark;
        EXPECT_LT(s.top, s.bottom);
        EXPECT_GE(s.labelColumn, 1);
    }
    // "Alpha" and "beta" share a line, so they stand in different columns.
    EXPECT_NE(stripes[0].column, stripes[1].column);
    for (int i = 0; i < stripes.size(); ++i)
        for (int j = i + 1; j < stripes.size(); ++j)
            EXPECT_GE(std::abs(stripes[i].labelTop - stripes[j].labelTop), job.lineHeight);
    const int m = job.layout.unitsPerMm;
    EXPECT_EQ(m, 23);
    EXPECT_EQ(job.layout.paragraphColumn.left(), job.layout.memoColumn.right() + 1 + m / 2);
    // The screen is untouched: the browser still wraps at its own width.
    EXPECT_EQ(browser->Marks().codings.size(), 3);

    answer = ANSWER_NO;
    asked.clear();
    frame->RunCommand(602);
    EXPECT_EQ(asked, QList<int>{3123});
    ASSERT_EQ(job.pages, 1);
    EXPECT_TRUE(job.stripes[0].isEmpty());
    EXPECT_TRUE(job.memos[0].isEmpty());
    EXPECT_EQ(job.paragraphs[0], (QList<int>{1, 2, 3}));
    EXPECT_EQ(job.layout.paragraphColumn.left(), 10 * m);
}

TEST_F(BrowserFrameTest, PrintCodedTextOfALongTextCarriesStripesAcrossPages)
{
    // A coding over the whole text runs over every page: no cap on the pages
    // it neither begins nor ends on.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    int length = 0;
    for (int i = 0; i < 400; ++i) {
        const QByteArray line = "Line " + QByteArray::number(i) + " of a long interview.";
        rtf += line + "\\par ";
        length += int(line.size()) + 1;
    }
    rtf += "}";
    CIdArray groups;
    doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
    textId = doc->NewText(groups.first(), QStringLiteral("Long"));
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
    SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
    row.SetInt(TEXT_FIELD_SIZE, length);
    ASSERT_TRUE(row.WriteRow(true, false));
    Code(codeB, 0, length - 1);
    Code(codeA, 3, 9);
    ASSERT_EQ(OpenInBrowser(*doc, *frame, textId), browser);
    frame->m_printQuestion = [](int) { return int(ANSWER_YES); };
    CodedJob job;
    frame->m_codedPrintJob = [&](CCodedTextPrintEngine &engine) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("long.pdf")));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        job.pages = engine.Print(printer);
        job.layout = engine.Layout();
        job.stripes = engine.PageStripes();
        job.paragraphs = engine.PageParagraphs();
        return true;
    };
    frame->RunCommand(602);
    ASSERT_GT(job.pages, 2);
    // Every page shows the long coding; its flags tell where it begins and ends.
    QList<int> flagsOfLong;
    for (const QVector<PrintStripe> &page : std::as_const(job.stripes)) {
        int found = 0;
        for (const PrintStripe &s : page) {
            if (browser->Marks().codings[s.mark].row.codeId == codeB &&
                browser->Marks().codings[s.mark].row.startChar == 0) {
                found = s.pageFlags;
                if (!(s.pageFlags & 2))
                    EXPECT_EQ(s.top, job.layout.textRect.top());
                if (!(s.pageFlags & 4))
                    EXPECT_EQ(s.bottom, job.layout.textRect.bottom());
            }
        }
        flagsOfLong << found;
    }
    EXPECT_EQ(flagsOfLong.first(), 3);
    EXPECT_EQ(flagsOfLong.last(), 5);
    for (int i = 1; i + 1 < flagsOfLong.size(); ++i)
        EXPECT_EQ(flagsOfLong[i], 1);
    // Paragraph numbers go on from page to page without a gap.
    int expected = 1;
    for (const QList<int> &numbers : std::as_const(job.paragraphs))
        for (int n : numbers)
            EXPECT_EQ(n, expected++);
}

TEST_F(BrowserFrameTest, FileLinksStoreThePathAndKeepTheFirstBackupCopy)
{
    const QString savedBackup = g_backupDir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("backup")));
    g_backupDir = dir.filePath(QStringLiteral("backup")) + QLatin1Char('/');
    const QString source = dir.filePath(QStringLiteral("Notes ä.pdf"));
    auto write = [&source](const QByteArray &bytes) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("first");
    SetUiStringProvider([](int id) { return id == 24019 ? QStringLiteral("KEPT %s") : QString(); });
    auto links = [this]() {
        QList<LinkRow> rows;
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_LINKS, ids);
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            RowCursor row;
            LinkRow link;
            if (doc->m_store.ReadRow(TOPIC_LINKS, id, row, true) && link.ReadFrom(row))
                rows << link;
        }
        return rows;
    };

    // Without a selection no dialog is shown and nothing is stored.
    browser->Editor()->SetSel(3, 3);
    frame->fileAnswers = {source};
    frame->RunCommand(33219);
    EXPECT_TRUE(frame->fileKinds.isEmpty());
    EXPECT_TRUE(links().isEmpty());

    browser->Editor()->SetSel(0, 5);
    frame->RunCommand(33219);
    ASSERT_EQ(frame->fileKinds, QList<int>{FILE_LINK_ANY});
    QList<LinkRow> rows = links();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].textId, textId);
    EXPECT_EQ(rows[0].startChar, 0);
    EXPECT_EQ(rows[0].finishChar, 5);
    EXPECT_EQ(rows[0].linkId, -1);
    QByteArray expected(reinterpret_cast<const char *>(source.utf16()), source.size() * 2);
    expected.append(2, '\0');
    EXPECT_TRUE(rows[0].text.startsWith(expected)); // the path, then a 0
    const QString copy = QDir(g_backupDir).filePath(QStringLiteral("Notes ä.pdf"));
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "first");
    copied.close();
    EXPECT_TRUE(frame->messages.isEmpty());

    // The same file on a second passage: a second row; the backup keeps the
    // first copy and the user hears so.
    write("second");
    browser->Editor()->SetSel(18, 23);
    frame->fileAnswers = {source};
    frame->RunCommand(33219);
    rows = links();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].startChar, 18);
    EXPECT_TRUE(rows[1].text.startsWith(expected));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "first");
    ASSERT_EQ(frame->messages.size(), 1);
    EXPECT_EQ(frame->messages[0], QStringLiteral("KEPT Notes ä.pdf"));

    // A cancelled dialog stores nothing; the placemark command asks for kind 13.
    browser->Editor()->SetSel(6, 10);
    frame->RunCommand(33226);
    EXPECT_EQ(frame->fileKinds.last(), FILE_LINK_KML);
    EXPECT_EQ(links().size(), 2);
    g_backupDir = savedBackup;
    SetUiStringProvider(nullptr);
}

TEST_F(BrowserFrameTest, KeysSelectAPassageOfTheReadOnlyTextAndCodeIt)
{
    frame->FormatBar()->AddRecentCode(codeB);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CBrowserEditCtrl *editor = browser->Editor();
    ASSERT_TRUE(editor->isReadOnly());
    const QString before = editor->GetTextUnicode();
    // A click before "gamma" puts the caret there.
    QTextCursor at(editor->document());
    at.setPosition(11);
    const QRect caret = editor->cursorRect(at);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(caret.left() + 1, caret.center().y()));
    ASSERT_EQ(editor->textCursor().position(), 11);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("gamma"));
    // Ctrl+Shift+Left takes the word back, Shift+End selects to the line's end.
    QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(editor->textCursor().hasSelection());
    QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("gamma."));
    QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);

    CIdArray ids;
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    const qsizetype codingsBefore = ids.size();
    // Ctrl+Q: coding with the quick code.
    frame->RunCommand(32905);
    doc->m_store.ListKeys(TOPIC_CODINGS, ids);
    ASSERT_EQ(ids.size(), codingsBefore + 1);
    std::sort(ids.begin(), ids.end());
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, ids.last(), row, false));
    EXPECT_EQ(row.GetInt(CodingField::CODE), codeB);
    EXPECT_EQ(StoredRange(ids.last()), std::make_pair(11, 16));
    // Typing still changes nothing.
    QTest::keyClicks(editor, QStringLiteral("xy"));
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->GetTextUnicode(), before);
}
