// Whatever the user selects in the browser and codes, the stored coding lies
// inside its text with its paragraphs in order, numbered alike by every path
// that writes them, and the project's own exchange file reads back in.

#include "common/project_generator.h"
#include "frame_fixture.h"
#include "data/project_doc_support.h"
#include "text_in_browser.h"
#include "support/test_strings.h"

#include "data/coding_fields.h"
#include "data/exchange_ui.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <map>

namespace
{

// Two paragraphs with an empty one between, a table row of two cells, and a
// last paragraph.
const char TEXT_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                        "Erster Absatz.\\par\\par Dritter Absatz.\\par"
                        "\\trowd\\cellx2000\\cellx4000\\intbl Zelle eins\\cell Zelle zwei\\cell\\row "
                        "Schluss.\\par}";

class SameTextsUi : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        // Each text of the file goes to the project's text of its name.
        CIdArray texts;
        request.source->ListKeys(TOPIC_TEXTS, texts);
        for (int text : texts)
            for (int candidate : std::as_const(request.candidates))
                if (request.source->GetRowText(TOPIC_TEXTS, text, false) ==
                    request.project->GetRowText(TOPIC_TEXTS, candidate, false)) {
                    request.assignments.append({text, candidate});
                    if (placeChanged)
                        request.placeChanged.insert(text);
                }
        request.flags = ExchangeFlags{true, true, true, false};
        return true;
    }
    bool placeChanged = false;
    QString ProtocolPath() override { return QString(); }
    void OpenProtocol(const QString &) override {}
};


// Every coding of the store inside its text (by the text's stored size)
// with its paragraph range forward; the faults, one line each.
QStringList RangeFaults(CTopicStore &store)
{
    QStringList faults;
    CRowScanner codings(store, TOPIC_CODINGS,
                        {CodingField::TEXT_ID, CodingField::START_CHAR, CodingField::FINISH_CHAR,
                         CodingField::START_PARA, CodingField::FINISH_PARA});
    for (int r = 0; r < codings.GetRowCount(); ++r) {
        RowCursor text;
        const int size = store.ReadRow(TOPIC_TEXTS, codings.Get(r, 0), text, false)
                             ? text.GetInt(TEXT_FIELD_SIZE)
                             : 0;
        const int s = codings.Get(r, 1), f = codings.Get(r, 2);
        const int first = codings.Get(r, 3), last = codings.Get(r, 4);
        if (s < 0 || f < s || f > size || last < first)
            faults << QStringLiteral("%1-%2 (%3-%4) in %5").arg(s).arg(f).arg(first).arg(last).arg(size);
    }
    return faults;
}

class CodedSelectionTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        CDataEngine *engine = doc->OpenProjectFile(ProjectPath(), QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
        doc->SetMessageSink(&messages);
        doc->SetExchangeUi(&ui);
        ASSERT_TRUE(doc->NewTextGroup());
        CIdArray groups;
        doc->m_store.ListKeys(TOPIC_TEXTGROUPS, groups);
        textId = doc->NewText(groups.first(), QStringLiteral("Absätze"));
        plain = CPlainTextCache::MakeEntry(QByteArray(TEXT_RTF))->text;
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, QByteArray(TEXT_RTF));
        row.SetInt(TEXT_FIELD_SIZE, int(plain.size()));
        ASSERT_TRUE(row.WriteRow(true, false));
        ASSERT_NE(frame->GetDocumentBrowser(), nullptr);
        frame->GetDocumentBrowser()->resize(500, 400);
        frame->GetDocumentBrowser()->show();
        browser = OpenInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
    }

    void TearDown() override
    {
        doc->SetExchangeUi(nullptr);
        FrameTest::TearDown();
    }

    CDocumentBrowserWnd *browser = nullptr;
    RecordingSink messages;
    SameTextsUi ui;
    QString plain;
    int textId = 0;
};

TEST_F(CodedSelectionTest, EveryKindOfSelectionIsStoredInsideItsTextInOrder)
{
    const int length = int(plain.size());
    const int emptyLine = int(plain.indexOf(QStringLiteral("\r\r"))) + 1;
    const int cell = int(plain.indexOf(QStringLiteral("Zelle zwei")));
    ASSERT_GT(emptyLine, 0);
    ASSERT_GT(cell, 0);
    const struct {
        const char *name;
        int start, finish;
    } selections[] = {
        {"empty paragraph", emptyLine, emptyLine + 1},
        {"empty paragraph and the next one's start", emptyLine, emptyLine + 8},
        {"paragraph end", 7, emptyLine},
        {"whole text", 0, length},
        {"last character", length - 1, length},
        {"table cell", cell, cell + 10},
    };
    int codes = 0;
    for (const auto &s : selections) {
        SCOPED_TRACE(s.name);
        const int code = doc->NewCode(0, QStringLiteral("S%1").arg(++codes), 0x0000FF);
        browser->Editor()->SetSel(s.start, s.finish);
        ASSERT_TRUE(frame->CodeBrowserSelection(code, false));
        CIdArray codings;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, codings);
        ASSERT_EQ(codings.size(), 1);
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codings[0], row, false));
        EXPECT_EQ(row.GetInt(CodingField::START_CHAR), s.start);
        EXPECT_EQ(row.GetInt(CodingField::FINISH_CHAR), s.finish);
        EXPECT_LE(row.GetInt(CodingField::START_PARA), row.GetInt(CodingField::FINISH_PARA));
    }
    EXPECT_EQ(RangeFaults(doc->m_store), QStringList());

    // The project's own exchange file reads back in; its codings are there
    // already, so nothing is added twice.
    const QString exchange = dir.filePath(QStringLiteral("own.tlx"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << messages.messages.join(u'\n').toStdString();
    EXPECT_TRUE(doc->ImportExchangeFile(exchange, 0, 0)) << messages.messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.messages, QStringList());
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODINGS), codes);
}

// "First one." / "Second one." / "Third one." / "Fourth one."
const char FOUR_PARAGRAPHS_RTF[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                                   "First one.\\par Second one.\\par Third one.\\par Fourth one.}";
// "Third one." with its paragraph mark, as a triple click selects it.
constexpr int THIRD_START = 23, THIRD_FINISH = 34;

class CodingParagraphsTest;

// A way in which a coding of the third paragraph, mark included, comes to be
// stored, with a letter typed into the first paragraph along the way.
struct ParagraphPath {
    const char *name;
    std::function<void(CodingParagraphsTest &)> walk;
};

void PrintTo(const ParagraphPath &path, std::ostream *out)
{
    *out << path.name;
}

class CodingParagraphsTest : public FrameTest, public ::testing::WithParamInterface<ParagraphPath>
{
public:
    // What the paths walk with.
    using FrameTest::dir;
    using FrameTest::doc;
    using FrameTest::frame;
    using FrameTest::ProjectPath;

    void SetUp() override
    {
        FrameTest::SetUp();
        MakeFrame();
        textId = OpenProjectWithText(*doc, ProjectPath(), FOUR_PARAGRAPHS_RTF, 45);
        ASSERT_GT(textId, 0);
        doc->SetMessageSink(&messages);
        doc->SetExchangeUi(&ui);
        code = doc->NewCode(0, QStringLiteral("Third"), 0x0000FF);
        frame->GetDocumentBrowser()->resize(500, 400);
        frame->GetDocumentBrowser()->show();
        browser = OpenInBrowser(*doc, *frame, textId);
        ASSERT_NE(browser, nullptr);
    }
    void TearDown() override
    {
        if (doc)
            doc->SetExchangeUi(nullptr);
        FrameTest::TearDown();
    }

    // The selection coded with the code, as the coding command codes it.
    void Code(int start, int finish)
    {
        browser->Editor()->SetSel(start, finish);
        ASSERT_TRUE(frame->CodeBrowserSelection(code, false));
    }
    void CodeThird(int shift = 0) { Code(THIRD_START + shift, THIRD_FINISH + shift); }
    void Edit() { ASSERT_TRUE(frame->EnterEditMode()); }
    void Leave() { ASSERT_TRUE(frame->LeaveEditMode()); }
    void TypeInTheFirstParagraph()
    {
        browser->Editor()->SetSel(0, 0);
        QTest::keyClicks(browser->Editor(), QStringLiteral("X"));
        QApplication::processEvents();
    }
    // The project as a new start of the program finds it.
    void Reopen()
    {
        ASSERT_TRUE(frame->CloseProject());
        doc->SetExchangeUi(nullptr);
        frame.reset();
        doc = std::make_unique<CTalDoc>();
        CDataEngine *engine = doc->OpenProjectFile(projectPath, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc->OnProjectOpened(engine, false));
    }

    // Every coding of the project by the words it stands on: its paragraphs.
    std::map<QString, std::pair<int, int>> StoredParagraphs()
    {
        std::map<QString, std::pair<int, int>> out;
        CRowScanner codings(doc->m_store, TOPIC_CODINGS,
                            {CodingField::TEXT_ID, CodingField::START_CHAR,
                             CodingField::FINISH_CHAR, CodingField::START_PARA,
                             CodingField::FINISH_PARA});
        for (int r = 0; r < codings.GetRowCount(); ++r) {
            const auto plain = doc->GetPlainTextCache().Get(codings.Get(r, 0));
            const QString words =
                plain ? plain->text.mid(codings.Get(r, 1), codings.Get(r, 2) - codings.Get(r, 1))
                      : QString();
            out[words] = {codings.Get(r, 3), codings.Get(r, 4)};
        }
        return out;
    }

    CDocumentBrowserWnd *browser = nullptr;
    RecordingSink messages;
    SameTextsUi ui;
    QString projectPath = ProjectPath();
    int textId = 0;
    int code = 0;
};

const ParagraphPath PARAGRAPH_PATHS[] = {
    {"CodedThenTypedAbove",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         t.Edit();
         t.TypeInTheFirstParagraph();
         t.Leave();
     }},
    {"CodedAmongTypedWords",
     [](CodingParagraphsTest &t) {
         t.Edit();
         t.TypeInTheFirstParagraph();
         t.CodeThird(1);
         t.Leave();
     }},
    // The editor's own undo puts the coding back where it stood.
    {"TypedAboveTakenBackAndTypedAgain",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         t.Edit();
         t.TypeInTheFirstParagraph();
         QTest::keyClick(t.browser->Editor(), Qt::Key_Z, Qt::ControlModifier);
         QApplication::processEvents();
         t.TypeInTheFirstParagraph();
         t.Leave();
     }},
    // Kept for the undo of the action that replaced it, moved by the edit,
    // and given back by that undo.
    {"KeptForAnUndoAndGivenBack",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         // The second and third paragraphs coded take its place.
         t.browser->Editor()->SetSel(11, THIRD_FINISH);
         t.frame->CodeBrowserSelection(t.code, false);
         ASSERT_EQ(t.StoredParagraphs().count(QStringLiteral("Third one.\r")), 0u);
         t.Edit();
         t.TypeInTheFirstParagraph();
         t.Leave();
         ASSERT_TRUE(t.frame->RunCommand(21004)); // undo the latest action
     }},
    // Read from the project's exchange file into the edited text, where the
    // coding's words moved.
    {"ExchangeFileOntoTheMovedWords",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         const QString exchange = t.dir.filePath(QStringLiteral("third.tlx"));
         ASSERT_TRUE(t.doc->ExportExchangeFile(exchange, 0, 0));
         CIdArray codings;
         t.doc->m_store.ListKeys(TOPIC_CODINGS, codings);
         for (int id : std::as_const(codings))
             ASSERT_TRUE(t.doc->DeleteObject(TOPIC_CODINGS, id));
         t.Edit();
         t.TypeInTheFirstParagraph();
         t.Leave();
         t.ui.placeChanged = true;
         ASSERT_TRUE(t.doc->ImportExchangeFile(exchange, 0, 0))
             << t.messages.messages.join(u'\n').toStdString();
     }},
    // Stored with the next paragraph as its end by an earlier version, whose
    // write-back numbered it so: the opening corrects it once.
    {"WrittenByAnEarlierVersion",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         CDataEngine *engine = t.doc->GetEngine();
         ASSERT_TRUE(engine->Execute(QStringLiteral("UPDATE Codings SET FinishPara = 4;")));
         ASSERT_TRUE(engine->DeleteSetup(QStringLiteral("CodingsParagraph3")));
     }},
    // Merged into another project as it was written.
    {"MergedIntoAnotherProject",
     [](CodingParagraphsTest &t) {
         t.CodeThird();
         t.Edit();
         t.TypeInTheFirstParagraph();
         t.Leave();
         const QString merged = t.projectPath;
         t.projectPath = t.ProjectPath(QStringLiteral("other.tl3"));
         ASSERT_TRUE(t.frame->CloseProject());
         CDataEngine *engine = t.doc->OpenProjectFile(t.projectPath, QStringLiteral("MAIN"));
         ASSERT_NE(engine, nullptr);
         ASSERT_TRUE(t.doc->OnProjectOpened(engine, false));
         ASSERT_TRUE(t.doc->MergeProjectFile(merged, [] { return false; }));
     }},
};

// A coding that ends with its paragraph mark ends in that paragraph, as the
// coding command numbers it, whichever way it was written: "Start 3, End 3"
// after the project is opened again.
TEST_P(CodingParagraphsTest, ACodingEndingWithItsMarkEndsInItsParagraph)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().walk(*this));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    const std::map<QString, std::pair<int, int>> expected{{QStringLiteral("Third one.\r"), {3, 3}}};
    EXPECT_EQ(StoredParagraphs(), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CodingParagraphsTest, ::testing::ValuesIn(PARAGRAPH_PATHS),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GeneratedProjectExchangeTest, EveryGeneratedProjectsExchangeFileReadsBackIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProjectGeneratorOptions small;
    small.texts = 6;
    small.codes = 12;
    small.codings = 80;
    small.memos = 10;
    small.textBytes = 1500;
    ProjectGeneratorOptions rich = small;
    rich.rootTexts = 1;
    rich.memoCodes = true;
    rich.textSets = 2;
    rich.codeSets = 2;
    rich.linkPairs = 2;
    rich.fileLinks = 3;
    rich.textColors = true;
    const struct {
        const char *name;
        ProjectGeneratorOptions options;
    } projects[] = {{"default", ProjectGeneratorOptions()}, {"small", small}, {"rich", rich}};
    UseUiStrings({{142301, QStringLiteral("CODING %s %s-%s BEYOND %s NOW %s-%s")},
                  {142302, QStringLiteral("CODING %s %s-%s BEYOND %s LEFT OUT")},
                  {142303, QStringLiteral("MEMO %s %s BEYOND %s NOW %s")}});
    for (const auto &p : projects) {
        SCOPED_TRACE(p.name);
        const QString path = dir.filePath(QString::fromLatin1(p.name) + QStringLiteral(".tl3"));
        QString error;
        ASSERT_TRUE(GenerateProject(path, p.options, &error)) << error.toStdString();
        CTalDoc doc;
        RecordingSink messages;
        SameTextsUi ui;
        doc.SetMessageSink(&messages);
        doc.SetExchangeUi(&ui);
        CDataEngine *engine = doc.OpenProjectFile(path, QStringLiteral("MAIN"));
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(doc.OnProjectOpened(engine, false));
        EXPECT_EQ(RangeFaults(doc.m_store), QStringList());
        const QString exchange = dir.filePath(QString::fromLatin1(p.name) + QStringLiteral(".tlx"));
        ASSERT_TRUE(doc.ExportExchangeFile(exchange, 0, 0)) << messages.messages.join(u'\n').toStdString();
        EXPECT_TRUE(doc.ImportExchangeFile(exchange, 0, 0)) << messages.messages.join(u'\n').toStdString();
        EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'\n').toStdString();
        doc.SetExchangeUi(nullptr);
    }
}

} // namespace
