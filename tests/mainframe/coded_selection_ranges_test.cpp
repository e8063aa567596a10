// Whatever the user selects in the browser and codes, the stored coding lies
// inside its text with its paragraphs in order, and the project's own
// exchange file reads back in.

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
                    request.project->GetRowText(TOPIC_TEXTS, candidate, false))
                    request.assignments.append({text, candidate});
        request.flags = ExchangeFlags{true, true, true, false};
        return true;
    }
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
