#include "coding_fixture.h"

#include "data/segment_ref.h"
#include "data/segment_rtf.h"
#include "platform/rich_text_document.h"

namespace
{

using RetrievalDocTest = CodingDocTest;

int CodingId(CTalDoc &doc, int text, int code, int start)
{
    CIdArray ids;
    doc.m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
    for (int id : ids) {
        RowCursor row;
        doc.m_store.ReadRow(TOPIC_CODINGS, id, row, false);
        if (row.GetInt(CodingField::CODE) == code && row.GetInt(CodingField::START_CHAR) == start)
            return id;
    }
    return 0;
}

// The (WordID, CodeIndex) of the collected segments in list order.
QList<QPair<int, int>> Words(const CSegmentRefArray &list)
{
    QList<QPair<int, int>> out;
    for (const SegmentRef &s : list)
        out.append({s.WordID, s.CodeIndex});
    return out;
}

TEST_F(RetrievalDocTest, ActivatedCodesWithSubcodesAndSortOrders)
{
    const int t1 = Text(0, 2), t2 = Text(0, 1);
    const int y = Code(0, 1), x = Code(0, 2);
    const int s = Code(x, 3);
    Mark(t1, x, 0, 10, 10);
    Mark(t1, s, 5, 8, 90);
    Mark(t2, y, 20, 30, 50);
    const int cx = CodingId(*doc, t1, x, 0), cs = CodingId(*doc, t1, s, 5),
              cy = CodingId(*doc, t2, y, 20);

    doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
    doc->SetActivation(TOPIC_CODE_ROOT, 0, true, false);
    EXPECT_EQ(pane->retrieved, (QList<int>{cy, cx, cs})); // text 2 stands first
    EXPECT_EQ(doc->m_nActivatedCodes, 3);

    doc->m_options.m_nSortOrder = SORT_WEIGHT;
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 3);
    EXPECT_EQ(pane->retrieved, (QList<int>{cs, cy, cx}));
    doc->m_options.m_nSortOrder = SORT_CODE_SYSTEM_ORDER;
    doc->RunRetrieval(doc->m_options, false);
    EXPECT_EQ(pane->retrieved, (QList<int>{cy, cx, cs}));

    // Without folding each code keeps its codings; with it the subcode's
    // codings come under the parent (activated or not) and keep their own index.
    CIdArray activated;
    doc->GetActivatedCodes(activated);
    CSegmentRefArray plain, folded;
    doc->CollectSegments(plain, 0, doc->m_options, &activated);
    EXPECT_EQ(Words(plain), (QList<QPair<int, int>>{{y, 1}, {x, 2}, {s, 3}}));
    doc->m_options.m_bIncludeSubcodes = true;
    doc->SetCodeActivation(s, false, false, false, false);
    doc->GetActivatedCodes(activated);
    doc->CollectSegments(folded, 0, doc->m_options, &activated);
    EXPECT_EQ(Words(folded), (QList<QPair<int, int>>{{y, 1}, {x, 2}, {x, 3}}));
    EXPECT_TRUE(doc->HasAncestorInList(s, {x}));
    EXPECT_FALSE(doc->HasAncestorInList(x, {x}));

    // The weight filter takes part in every mode.
    doc->m_options.m_bWeightFilter = true;
    doc->m_options.m_nWeightMin = 20;
    doc->m_options.m_nWeightMax = 60;
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 1);
}

TEST_F(RetrievalDocTest, CombinedRangesAreStoredAndSurviveReopen)
{
    const QStringList paragraphs{QString(40, 'a'), QString(40, 'b'), QString(40, 'c')};
    const int t = Text(0, 1, 0, paragraphs);
    const int x = Code(0, 1), y = Code(0, 2);
    Mark(t, x, 10, 50);
    Mark(t, y, 30, 70);
    doc->SetActivation(TOPIC_TEXTS, t, true, false);
    doc->m_options.m_nMode = 1;
    doc->m_options.m_codeIds = {quint32(x), quint32(y)};

    auto synthetic = [&] {
        QList<CodingTuple> out;
        for (const CodingTuple &c : Codings())
            if (std::get<1>(c) == 0)
                out.append(c);
        return out;
    };

    ASSERT_EQ(doc->RunRetrieval(doc->m_options, false), 1);
    ASSERT_EQ(pane->retrieved.size(), 1);
    const int id = pane->retrieved[0];
    EXPECT_EQ(synthetic(), (QList<CodingTuple>{{t, 0, 30, 50}}));
    EXPECT_EQ(Int(TOPIC_CODINGS, id, CodingField::START_PARA), 1);
    EXPECT_EQ(Int(TOPIC_CODINGS, id, CodingField::FINISH_PARA), 2);
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, id, row, true));
    FieldCell cell;
    ASSERT_TRUE(row.GetField(CodingField::RTF, cell));
    ASSERT_NE(cell.GetBlob(), nullptr);
    CRichTextDocument segment;
    segment.StreamIn(cell.GetBlob(), false);
    EXPECT_EQ(segment.GetText(), QString(10, 'a') + QLatin1Char('\r') + QString(9, 'b'));
    // Result rows are no codings: they count nowhere.
    EXPECT_EQ(Int(TOPIC_TEXTS, t, TextField::CODES), 2);
    CIdArray ids{id, CodingId(*doc, t, x, 10)};
    doc->RemoveCodelessCodings(ids);
    EXPECT_EQ(ids.size(), 1);

    // Mode 2 gives the whole span; each run replaces the previous run's rows.
    doc->m_options.m_nMode = 2;
    doc->RunRetrieval(doc->m_options, false);
    doc->RunRetrieval(doc->m_options, false);
    EXPECT_EQ(synthetic(), (QList<CodingTuple>{{t, 0, 10, 70}}));

    // Stored like any row; the first run after opening removes them.
    Reopen();
    EXPECT_EQ(synthetic(), (QList<CodingTuple>{{t, 0, 10, 70}}));
    // (A query of many codes reads the whole table; it finds them too.)
    for (int i = 0; i < 5; ++i)
        Code();
    doc->SetActivation(TOPIC_CODE_ROOT, 0, true, false);
    EXPECT_EQ(doc->m_nRetrievedCodings, 0); // no text activated after opening
    EXPECT_TRUE(synthetic().isEmpty());
    Reopen();
    EXPECT_TRUE(synthetic().isEmpty());
}

TEST_F(RetrievalDocTest, CountOnlyChangesNothing)
{
    const int t = Text();
    const int x = Code(), y = Code();
    Mark(t, x, 10, 50);
    Mark(t, y, 30, 70);
    doc->SetTextActivation(t, true, false);
    doc->m_options.m_nMode = 4;
    doc->m_options.m_codeIds = {quint32(x), quint32(y)};
    doc->RunRetrieval(doc->m_options, false);
    const QList<CodingTuple> before = Codings();
    const int retrieved = doc->m_nRetrievedCodings;
    ASSERT_EQ(retrieved, 1);

    CProjectOptions query;
    query.CopyFrom(doc->m_options);
    query.m_nMode = 0;
    doc->SetCodeActivation(x, true, false, false, false);
    pane->calls.clear();
    EXPECT_EQ(doc->RunRetrieval(query, true), 1);
    EXPECT_TRUE(pane->calls.isEmpty());
    EXPECT_EQ(Codings(), before);
    EXPECT_EQ(doc->m_nRetrievedCodings, retrieved);
    EXPECT_EQ(doc->m_nActivatedCodes, 0);

    // No activated text: nothing, and the stored results of the last run go.
    doc->SetTextActivation(t, false, false);
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 0);
    EXPECT_EQ(Codings().size(), 2);
    EXPECT_EQ(doc->m_nRetrievedCodings, 0);
    EXPECT_TRUE(pane->Saw("removed", TOPIC_CODINGS, 0));
}

TEST_F(RetrievalDocTest, CodeSlotTakesItsSubcodesAlong)
{
    const int t =
        Text(0, 1, 0, {QString(40, 'a'), QString(40, 'b'), QString(40, 'c'), QString(40, 'd')});
    const int a = Code(0, 1);
    const int a1 = Code(a, 2);
    const int x = Code(0, 3);
    Mark(t, a1, 0, 60, 0, 1, 2);  // a subcode of A
    Mark(t, x, 10, 20, 0, 1, 1);  // inside it
    Mark(t, x, 90, 100, 0, 3, 3); // outside
    doc->SetTextActivation(t, true, false);
    doc->m_options.m_nMode = 6;
    doc->m_options.m_nInsideCode = a;
    doc->m_options.m_nInsideOutput = 1;
    doc->m_options.m_codeIds = {quint32(x)};
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 0);
    doc->m_options.m_bIncludeSubcodes = true;
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 1);
    EXPECT_EQ(pane->retrieved, (QList<int>{CodingId(*doc, t, x, 10)}));

    // Without A: only what lies outside its (folded) segments.
    doc->m_options.m_nMode = 7;
    doc->m_options.m_nWithoutCode = a;
    doc->RunRetrieval(doc->m_options, false);
    EXPECT_EQ(pane->retrieved, (QList<int>{CodingId(*doc, t, x, 90)}));
    // Modes 6 to 9 store nothing.
    for (const CodingTuple &c : Codings())
        EXPECT_NE(std::get<1>(c), 0);
}

} // namespace

// The paragraphs stored with result ranges: a text that ends in a paragraph
// mark has an empty last paragraph, which an end position past the text
// reaches; a position is numbered as the migrations number codings.
TEST_F(RetrievalDocTest, ResultParagraphsOfATextEndingInAParagraphMark)
{
    std::unique_ptr<CSegmentRtfSource> source = CreateSegmentRtfSource();
    ASSERT_TRUE(source);
    // (The reader takes a closing \par as the document's own final mark.)
    const QByteArray rtf = Rtf({"one", "two", "", ""});
    CRichTextDocument plain;
    plain.StreamIn(&rtf, false);
    ASSERT_EQ(plain.GetText(), QStringLiteral("one\rtwo\r"));
    ASSERT_TRUE(source->LoadText(rtf));
    struct Case {
        int position;
        bool start;
        int paragraph;
    };
    const Case cases[] = {
        {0, true, 1},  {3, true, 1},  {4, true, 2},  {8, true, 0},
        {3, false, 1}, {4, false, 1}, {8, false, 2}, {9, false, 3},
    };
    for (const Case &c : cases) {
        // A start is asked with an empty range, an end with one from the start.
        int startPara = -1, finishPara = -1;
        source->RangeParagraphs(c.start ? c.position : 0, c.position, startPara, finishPara);
        EXPECT_EQ(c.start ? startPara : finishPara, c.paragraph)
            << c.position << (c.start ? " start" : " end");
    }
}

TEST_F(RetrievalDocTest, AQueryFromAPaneDuringARunLeavesThatRunAlone)
{
    // A window that answers the results with a count of its own, as the
    // coding-query dialog does; the run keeps its lists between runs, and the
    // inner query must neither take them over nor change the outer result.
    struct QueryingPane : CRecordingPane {
        CTalDoc *doc = nullptr;
        int innerCount = -1;
        void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic,
                            int parentId) override
        {
            CRecordingPane::OnObjectsAdded(topic, ids, parentTopic, parentId);
            CProjectOptions query;
            query.CopyFrom(doc->m_options);
            query.m_nMode = RETRIEVAL_OVERLAP_ALL;
            innerCount = doc->RunRetrieval(query, true);
        }
    };
    const int t = Text();
    const int x = Code(0, 1), y = Code(0, 2);
    Mark(t, x, 0, 10);
    Mark(t, x, 20, 30);
    Mark(t, y, 5, 25);
    doc->SetTextActivation(t, true, false);
    doc->SetCodeActivation(x, true, false, false, false);
    doc->SetCodeActivation(y, true, false, false, false);
    doc->m_options.m_nMode = RETRIEVAL_ACTIVATED;
    doc->m_options.m_codeIds = {quint32(x), quint32(y)};

    QueryingPane querying;
    querying.doc = doc.get();
    doc->m_panes.Register(&querying);
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, false), 3);
    EXPECT_EQ(querying.innerCount, 2);
    EXPECT_EQ(doc->m_nRetrievedCodings, 3);
    EXPECT_EQ(querying.retrieved.size(), 3);
    // The next run still finds the same.
    EXPECT_EQ(doc->RunRetrieval(doc->m_options, true), 3);
    doc->m_panes.Unregister(&querying);
}
