// The frame's autocoding: the hits of a search, the codings selected in the
// codings table and the retrieved segments, with scripted dialogs.

#include "frame_fixture.h"

#include "data/coding_fields.h"
#include "data/object_rich_text.h"
#include "data/project_doc_support.h"
#include "data/search_hits.h"
#include "data/segment_ref.h"
#include "panes/retrieved_segments_wnd.h"
#include "support/test_strings.h"
#include "tools/auto_code_dlg.h"
#include "tools/overview_table_dlg.h"
#include "tools/overview_types.h"
#include "tools/search_engine.h"
#include "tools/search_options.h"
#include "ui/object_list_ctrl.h"
#include "ui/file_prompt.h"
#include "ui/format_bar.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

class CAutoCodeFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    int dialogs = 0;
    bool answer = true;
    int weight = 70;
    int mode = 0;
    bool lastShowedContext = false;
    QString newCodeName;

    bool RunAutoCodeDialog(CAutoCodeDlg &dialog) override
    {
        ++dialogs;
        lastShowedContext = dialog.ShowsContext();
        dialog.m_weight = weight;
        dialog.m_contextMode = mode;
        return answer;
    }
    bool AskForNewCode(QString &name, std::uint32_t &color, QString &memo) override
    {
        name = newCodeName;
        color = 0xFF;
        memo = QStringLiteral("made for the segments");
        return !name.isEmpty();
    }
};

class FrameAutoCodeTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        UseUiStrings({{57747, QStringLiteral("%d coded")},
                      {57744, QStringLiteral("no code")},
                      {5794, QStringLiteral("no coding")},
                      {57828, QStringLiteral("no segments")},
                      {140800, QStringLiteral("%d replaced")},
                      {147740, QStringLiteral("one replaced")},
                      {142307, QStringLiteral("%d already coded")},
                      {142700, QStringLiteral("%s passage coded")},
                      {142701, QStringLiteral("%s passage already coded")},
                      {180000, QStringLiteral("HITS GONE")},
                      {57740, QStringLiteral("Hits in %d texts")},
                      {142767, QStringLiteral("Hits in %d text")}});
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, ProjectPath()));
        doc->DefineMemoryTopics();
        doc->m_store.SetUserName(QStringLiteral("tester"));
        text = doc->NewTextNamed(0, QStringLiteral("T"),
                                 RichTextFromPlainText(QStringLiteral("one cat\rtwo cat\rthree")));
        code = doc->NewCode(0, QStringLiteral("Animals"), 0x00FF00);
        target = doc->NewCode(0, QStringLiteral("Target"), 0x0000FF);
        ASSERT_GT(text, 0);
        ASSERT_GT(target, 0);
        mine = std::make_unique<CAutoCodeFrame>(doc.get(), &profile, false);
        mine->show();
        QApplication::processEvents();
        // As the start-up does: the retrieved segments reach the pane.
        doc->m_panes.Register(mine->GetPane(IDC_SEGMENTS_PANE));
    }
    void TearDown() override
    {
        doc->m_panes.Unregister(mine->GetPane(IDC_SEGMENTS_PANE));
        mine.reset();
        UseUiStrings({});
        FrameTest::TearDown();
    }

    // A coding of the code (or of `codeId`) as an action of its own.
    int Coding(int start, int finish, int codeId = 0)
    {
        CodingRow row;
        row.textId = text;
        row.codeId = codeId ? codeId : code;
        row.startChar = start;
        row.finishChar = finish;
        row.startPara = row.finishPara = 1;
        row.text = RichTextFromPlainText(QStringLiteral("x"));
        int action = 0;
        doc->InsertCoding(row, action);
        return doc->m_store.GetLargestKey(TOPIC_CODINGS);
    }

    int CodingsOf(int codeId)
    {
        CIdArray ids;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, codeId, ids);
        return int(ids.size());
    }

    void Retrieve()
    {
        doc->SetTextActivation(text, true, true);
        doc->SetCodeActivation(code, true, true, false, false);
        doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, false);
        QApplication::processEvents();
    }

    CRetrievedSegmentsWnd *Pane() const
    {
        return qobject_cast<CRetrievedSegmentsWnd *>(mine->GetPane(IDC_SEGMENTS_PANE));
    }

    int text = 0, code = 0, target = 0;
    std::unique_ptr<CAutoCodeFrame> mine;
};

TEST_F(FrameAutoCodeTest, RetrievedSegmentsAreCodedOnceAsOneAction)
{
    // Nothing retrieved: told, no dialog.
    mine->AutoCodeRetrievedSegments();
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("no segments"));
    EXPECT_EQ(mine->dialogs, 0);

    Coding(0, 7);
    Coding(8, 15);
    Retrieve();
    ASSERT_EQ(Pane()->GetSegmentCount(), 2);

    // No quick code chosen.
    mine->AutoCodeRetrievedSegments();
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("no code"));

    mine->FormatBar()->AddRecentCode(target);
    ASSERT_EQ(mine->FormatBar()->GetSelectedCodeId(), target);
    ASSERT_TRUE(mine->RunCommand(20108));
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("2 coded"));
    EXPECT_FALSE(mine->lastShowedContext);
    EXPECT_EQ(CodingsOf(target), 2);
    EXPECT_EQ(doc->m_options.m_nAutoCodeWeight, 70);
    int codeOfAction = 0;
    EXPECT_EQ(doc->CountCodingsOfAction(doc->FindPrevCodingAction(codeOfAction, 0)), 2);

    // Again: nothing new is stored, and the user is told why.
    mine->AutoCodeRetrievedSegments();
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("0 coded\n2 already coded"));
    EXPECT_EQ(CodingsOf(target), 2);

    // One undo takes the run back.
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(CodingsOf(target), 0);

    // Cancelled: nothing.
    mine->answer = false;
    mine->AutoCodeRetrievedSegments();
    EXPECT_EQ(CodingsOf(target), 0);
}

TEST_F(FrameAutoCodeTest, ANewCodeForTheSegments)
{
    Coding(0, 7);
    Retrieve();
    mine->newCodeName = QString();
    mine->AutoCodeRetrievedSegmentsWithNewCode();
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    EXPECT_EQ(codes.size(), 2);

    mine->newCodeName = QStringLiteral("  Fresh ");
    ASSERT_TRUE(mine->RunCommand(20160));
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    ASSERT_EQ(codes.size(), 3);
    const int fresh = codes.last();
    EXPECT_EQ(doc->m_store.GetRowText(TOPIC_CODEWORDS, fresh, false), QStringLiteral("Fresh"));
    EXPECT_EQ(CodingsOf(fresh), 1);
    EXPECT_EQ(mine->FormatBar()->GetSelectedCodeId(), fresh);
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("1 passage coded"));
    EXPECT_EQ(mine->dialogs, 0); // no weight is asked
}

TEST_F(FrameAutoCodeTest, SelectedCodingsAndHits)
{
    const int a = Coding(0, 3);
    const int b = Coding(8, 11);
    mine->FormatBar()->AddRecentCode(target);

    // The codings table is not open: nothing at all.
    EXPECT_EQ(mine->OnAutoCodeSegments(), 0);
    EXPECT_TRUE(mine->messages.isEmpty());
    QList<int> selection;
    mine->SetCodingsTableSelection([&selection](QList<int> &keys) {
        keys = selection;
        return true;
    });
    mine->OnAutoCodeSegments();
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("no coding"));
    EXPECT_EQ(mine->dialogs, 0);
    selection = {b, 4242, a};
    mine->OnAutoCodeSegments();
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("2 coded"));
    EXPECT_EQ(CodingsOf(target), 2);

    // Hits, by sentence: the dialog's context goes into the options.
    StoreSearchHits(doc->m_store, {{0, text, 0, 1, 4, -1}, {0, text, 0, 2, 12, -1}},
                    {QStringLiteral("cat")});
    const int third = doc->NewCode(0, QStringLiteral("Third"), 0);
    mine->FormatBar()->AddRecentCode(third);
    mine->mode = 1;
    EXPECT_EQ(mine->OnAutoCodeHits(), 0);
    EXPECT_TRUE(mine->lastShowedContext);
    EXPECT_EQ(doc->m_options.m_nHitContext, 1);
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("2 coded"));
    EXPECT_EQ(CodingsOf(third), 2);
}

// Retrieved segments that nest (codings of two codes) are both coded by one
// run, and the message counts as replaced only the coding that was there
// before; a new code for them gets both as well.
TEST_F(FrameAutoCodeTest, NestedSegmentsAreBothCoded)
{
    const int plants = doc->NewCode(0, QStringLiteral("Plants"), 0);
    Coding(0, 15);
    Coding(4, 7, plants);
    const int before = Coding(9, 11, target); // and its action
    doc->SetCodeActivation(plants, true, true, false, false);
    Retrieve();
    ASSERT_EQ(Pane()->GetSegmentCount(), 2);

    mine->FormatBar()->AddRecentCode(target);
    ASSERT_TRUE(mine->RunCommand(20108));
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("2 coded\none replaced"));
    EXPECT_EQ(CodingsOf(target), 2);
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_EQ(CodingsOf(target), 1);
    EXPECT_EQ(doc->CountCodingsOfAction(before), 1); // the coding 9..11 is back

    mine->newCodeName = QStringLiteral("Nested");
    ASSERT_TRUE(mine->RunCommand(20160));
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("2 coded"));
    EXPECT_EQ(CodingsOf(mine->FormatBar()->GetSelectedCodeId()), 2);
}

// The codings overview's Autocode codes the rows selected in it, and the
// message tells of codings that gave way to the new ones.
TEST_F(FrameAutoCodeTest, CodingsOverviewCodesItsSelectionAndReportsReplacements)
{
    const int a = Coding(0, 3);
    const int b = Coding(8, 11);
    const int c = Coding(16, 21);
    mine->FormatBar()->AddRecentCode(target);
    COverviewTableDlg *table =
        mine->OpenOverview(TOPIC_CODINGS, {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)},
                           QStringLiteral("codings"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetRowCount(), 3);
    CObjectListCtrl *list = table->List();
    list->clearSelection();
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->OnCommand(OVC_AUTOCODE);
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("1 passage coded"));
    ASSERT_EQ(CodingsOf(target), 1);
    // The new coding is a row of the table, and its count says so.
    QApplication::processEvents();
    EXPECT_EQ(table->GetRowCount(), 4);
    EXPECT_TRUE(table->InfoText().startsWith(QStringLiteral("4 "))) << table->InfoText().toStdString();

    // A smaller coding of the target inside the next passage gives way.
    CodingRow inner;
    inner.textId = text;
    inner.codeId = target;
    inner.startChar = 17;
    inner.finishChar = 19;
    int action = -1;
    doc->InsertCoding(inner, action);
    ASSERT_EQ(CodingsOf(target), 2);
    list->clearSelection();
    // The new rows came in at the top: the third passage is found by its key.
    const int rowOfC = int(list->Model()->Keys().indexOf(std::uint32_t(c)));
    ASSERT_GE(rowOfC, 0);
    list->selectionModel()->select(list->model()->index(rowOfC, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->OnCommand(OVC_AUTOCODE);
    EXPECT_EQ(mine->messages.takeLast(), QStringLiteral("1 passage coded\none replaced"));
    EXPECT_EQ(CodingsOf(target), 2);
}

// A search within the retrieved segments sees every segment of a text even
// when the pane lists them by code, with another text's between them.
TEST_F(FrameAutoCodeTest, SearchWithinSegmentsTakesThemInTextOrder)
{
    const int second = doc->NewTextNamed(0, QStringLiteral("U"), RichTextFromPlainText(QStringLiteral("cat")));
    Coding(8, 15); // "two cat"
    CodingRow row;
    row.textId = second;
    row.codeId = code;
    row.startChar = 0;
    row.finishChar = 3;
    int action = -1;
    doc->InsertCoding(row, action);
    row.textId = text;
    row.codeId = target;
    row.startChar = 0;
    row.finishChar = 7; // "one cat"
    doc->InsertCoding(row, action);
    doc->SetTextActivation(text, true, false);
    doc->SetTextActivation(second, true, true);
    doc->SetCodeActivation(code, true, false, false, false);
    doc->SetCodeActivation(target, true, true, false, false);
    doc->m_options.m_nSortOrder = 2; // by code
    doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, false);
    QApplication::processEvents();
    ASSERT_EQ(Pane()->GetSegmentCount(), 3);

    CSegmentRefArray segments;
    mine->RetrievedSegmentsInTextOrder(segments);
    ASSERT_EQ(segments.size(), 3u);
    CSearchOptions options;
    options.m_terms = {QStringLiteral("cat")};
    options.m_bOnlyActivated = true;
    options.m_bInRetrievedSegments = true;
    CSearchEngine engine(doc->m_store, options, &doc->GetPlainTextCache());
    ASSERT_TRUE(engine.SearchProject(segments));
    QList<QPair<int, int>> found;
    for (const SearchHit &hit : engine.Hits())
        found.append({hit.m_nTextId, hit.m_nStart});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<QPair<int, int>>{{text, 4}, {text, 12}, {second, 0}}));
}

} // namespace

// The commands over many codings leave the segments pane with the list a
// fresh retrieval gives: the autocoding of hits, its undo through the recent
// coding actions, and the deletion of codings selected in the codings table
// (which the pane and the table learn of in one removal each).
TEST_F(FrameAutoCodeTest, SegmentsAfterCommandsOverManyCodingsAreAFreshRetrieval)
{
    QList<int> made;
    for (int i = 0; i < 18; ++i)
        made << Coding(i, i + 2); // none inside another, so none gives way
    Retrieve();
    doc->SetCodeActivation(target, true, true, false, false);
    CRetrievedSegmentsWnd *pane = Pane();
    ASSERT_NE(pane, nullptr);
    auto listed = [pane] {
        QList<std::uint32_t> ids;
        pane->GetSegmentIds(ids);
        return ids;
    };
    auto fresh = [&] {
        doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, false);
        QApplication::processEvents();
        return listed();
    };
    ASSERT_EQ(listed().size(), 18);

    StoreSearchHits(doc->m_store, {{0, text, 0, 1, 4, -1}, {0, text, 0, 2, 12, -1}},
                    {QStringLiteral("cat")});
    mine->FormatBar()->AddRecentCode(target);
    mine->OnAutoCodeHits();
    EXPECT_EQ(CodingsOf(target), 2);
    QList<std::uint32_t> shown = listed();
    EXPECT_EQ(shown.size(), 20);
    EXPECT_EQ(shown, fresh());

    ASSERT_TRUE(mine->RunCommand(21004)); // the latest of the recent coding actions
    EXPECT_EQ(CodingsOf(target), 0);
    shown = listed();
    EXPECT_EQ(shown.size(), 18);
    EXPECT_EQ(shown, fresh());

    COverviewTableDlg *table = mine->OpenOverview(
        TOPIC_CODINGS, QList<std::uint32_t>(made.begin(), made.end()), QStringLiteral("codings"));
    ASSERT_NE(table, nullptr);
    QList<int> doomed;
    for (int i = 0; i < made.size(); i += 2)
        doomed << made[i];
    const quint64 writes = pane->RowHeightWrites();
    mine->DeleteCodings(doomed);
    EXPECT_LE(pane->RowHeightWrites() - writes, 4 * quint64(made.size()));
    EXPECT_EQ(table->GetRowCount(), made.size() - doomed.size());
    for (int r = 0; r < table->GetRowCount(); ++r)
        EXPECT_FALSE(doomed.contains(table->GetRowObjectId(r)));
    shown = listed();
    EXPECT_EQ(shown.size(), 9);
    EXPECT_EQ(shown, fresh());
}

// The hits of a search in the newest text are listed; the text is deleted and
// another one made, which takes the number after it, never the deleted
// text's. The hit list has let the hits go, its autocoding codes nothing into
// the new text, now or after a reopen, and its export says the hits are gone
// instead of writing an empty file.
TEST_F(FrameAutoCodeTest, HitsOfADeletedTextReachNoTextMadeAfterIt)
{
    // The project opened as the program opens it.
    doc->m_panes.Unregister(mine->GetPane(IDC_SEGMENTS_PANE));
    mine.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, ProjectPath(), nullptr));
    doc->m_store.SetUserName(QStringLiteral("tester"));
    mine = std::make_unique<CAutoCodeFrame>(doc.get(), &profile, false);
    mine->show();
    doc->m_panes.Register(mine->GetPane(IDC_SEGMENTS_PANE));
    const int newest = doc->NewTextNamed(
        0, QStringLiteral("N"), RichTextFromPlainText(QStringLiteral("A cat. The cat. One cat.")));
    ASSERT_GT(newest, text);
    StoreSearchHits(doc->m_store,
                    {{0, newest, 0, 1, 2, -1}, {0, newest, 0, 1, 11, -1}, {0, newest, 0, 1, 20, -1}},
                    {QStringLiteral("cat")});
    CIdArray hits;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, hits);
    COverviewTableDlg *list = mine->OpenOverview(
        TOPIC_SEARCH_HITS, QList<std::uint32_t>(hits.begin(), hits.end()), QStringLiteral("hits"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 3);

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, newest));
    const int made = doc->NewTextNamed(
        0, QStringLiteral("M"),
        RichTextFromPlainText(QStringLiteral("Nothing of the kind. Not here. Nor there.")));
    EXPECT_GT(made, newest);
    EXPECT_EQ(list->GetRowCount(), 0);

    mine->FormatBar()->AddRecentCode(target);
    mine->mode = 1; // by sentence
    mine->messages.clear();
    list->ToolBar()->Button(OVC_AUTOCODE)->trigger();
    EXPECT_EQ(CodingsOf(target), 0);
    EXPECT_FALSE(mine->messages.contains(QStringLiteral("3 coded")))
        << mine->messages.join(u'\n').toStdString();

    const QString exported = dir.filePath(QStringLiteral("hits.rtf"));
    SetFilePromptAnswer([&](const FilePrompt &) { return QStringList{exported}; });
    mine->messages.clear();
    list->ToolBar()->Button(OVC_EXPORT)->trigger();
    SetFilePromptAnswer({});
    EXPECT_EQ(mine->messages, QStringList{QStringLiteral("HITS GONE")});
    EXPECT_FALSE(QFileInfo::exists(exported));

    doc->m_panes.Unregister(mine->GetPane(IDC_SEGMENTS_PANE));
    mine.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, ProjectPath(), nullptr));
    CIdArray codings;
    doc->m_store.ListKeys(TOPIC_CODINGS, codings);
    EXPECT_TRUE(codings.isEmpty());
    mine = std::make_unique<CAutoCodeFrame>(doc.get(), &profile, false);
}

// The hit list's caption counts the texts the hits are in as texts are
// deleted; once none is left, the export says so before it asks for a file.
TEST_F(FrameAutoCodeTest, HitListCaptionFollowsDeletedTextsAndExportTellsBeforeAsking)
{
    const int other = doc->NewTextNamed(0, QStringLiteral("O"),
                                        RichTextFromPlainText(QStringLiteral("A cat. Two cats.")));
    ASSERT_GT(other, 0);
    StoreSearchHits(doc->m_store,
                    {{0, text, 0, 1, 4, -1}, {0, text, 0, 2, 12, -1}, {0, other, 0, 1, 2, -1}},
                    {QStringLiteral("cat")});
    CIdArray hits;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, hits);
    COverviewTableDlg *list = mine->OpenOverview(
        TOPIC_SEARCH_HITS, QList<std::uint32_t>(hits.begin(), hits.end()), QStringLiteral("hits"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->HeaderText().trimmed(), QStringLiteral("Hits in 2 texts"));

    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, other));
    EXPECT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->HeaderText().trimmed(), QStringLiteral("Hits in 1 text"));
    ASSERT_TRUE(doc->DeleteObject(TOPIC_TEXTS, text));
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(list->HeaderText().trimmed(), QStringLiteral("Hits in 0 texts"));

    int prompts = 0;
    const QString exported = dir.filePath(QStringLiteral("hits.rtf"));
    SetFilePromptAnswer([&](const FilePrompt &) {
        ++prompts;
        return QStringList{exported};
    });
    mine->messages.clear();
    list->ToolBar()->Button(OVC_EXPORT)->trigger();
    SetFilePromptAnswer({});
    EXPECT_EQ(mine->messages, QStringList{QStringLiteral("HITS GONE")});
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(QFileInfo::exists(exported));
}
