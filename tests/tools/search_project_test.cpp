// Searching the texts and memos of a real project through the document's
// plain-text cache.

#include "data/coding_fixture.h"

#include "data/object_rows.h"
#include "data/segment_ref.h"
#include "tools/search_engine.h"

namespace
{

// Tests put rows into the fixture's document, search through Found, and check both the ids it
// returns and the hits it leaves behind.
class SearchProjectTest : public CodingDocTest
{
protected:
    // Builds a new engine for each call, so the document's plain-text cache is what can carry over
    // between searches. The hits are copied out because the engine ends with this call. At least
    // one progress line is expected even when nothing is found.
    QList<int> Found(const CSearchOptions &options, const CSegmentRefArray &segments = {})
    {
        CSearchEngine engine(doc->m_store, options, &doc->GetPlainTextCache());
        QStringList lines;
        engine.m_progress = [&lines](const QString &line) { lines << line; };
        EXPECT_TRUE(engine.SearchProject(segments));
        EXPECT_FALSE(lines.isEmpty());
        QList<int> ids;
        engine.GetHitTextIds(ids);
        hits = engine.Hits();
        return ids;
    }

    int Memo(const QByteArray &rtf)
    {
        return NewRow(TOPIC_MEMOS, {}, &rtf, MEMO_FIELD_RTF);
    }

    // The cached plain text is dropped after the row is written, so that the next search reads the
    // new words. A failed ASSERT leaves only this helper, not the calling test.
    void Rewrite(int textId, const QStringList &paragraphs)
    {
        // As the browser's write-back stores an edited text.
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        SetRowBlob(row, TextField::TEXT, Rtf(paragraphs));
        ASSERT_TRUE(row.WriteRow(true, false));
        doc->DropPlainText(textId);
    }

    QVector<SearchHit> hits;
};

TEST_F(SearchProjectTest, TextsMemosAndActivation)
{
    const int a = Text(0, 0, 4, {"the red house", "a red door"});
    const int b = Text(0, 0, 0, {"nothing here"});
    const int c = Text(0, 0, 1, {"Red"});
    Memo(Rtf({"red memo"}));
    CSearchOptions options;
    options.m_terms = {QStringLiteral("red")};
    // Text c holds "Red", so with the default options case does not matter.
    EXPECT_EQ(Found(options), (QList<int>{a, c}));
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0], (SearchHit{0, a, 4, 1, 4, -1}));
    // Positions count through the whole text, with one character for the paragraph break: 13 for
    // "the red house", 1 for the break and 2 for "a " give 16.
    EXPECT_EQ(hits[1], (SearchHit{0, a, 4, 2, 16, -1}));
    EXPECT_EQ(hits[2].m_nColor, 1);

    options.m_bOnlyActivated = true;
    EXPECT_TRUE(Found(options).isEmpty());
    ASSERT_TRUE(doc->SetTextActivation(c, true, true));
    EXPECT_EQ(Found(options), QList<int>{c});

    // Only inside retrieved segments of the activated texts.
    options.m_bInRetrievedSegments = true;
    SegmentRef segment;
    segment.TextID = a;
    // The segment lies in text a, but only c is activated, so no text meets both conditions.
    EXPECT_TRUE(Found(options, {segment}).isEmpty());

    // Memos: activation and segments do not count.
    options.m_bInMemos = true;
    const QList<int> memos = Found(options);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(hits[0].m_nColor, 0);
    Q_UNUSED(b);
}

TEST_F(SearchProjectTest, AnEditedTextIsSearchedAnew)
{
    const int a = Text(0, 0, 0, {"old words"});
    CSearchOptions options;
    options.m_terms = {QStringLiteral("new")};
    // Searching before the rewrite gives the cache a chance to hold the old words.
    EXPECT_TRUE(Found(options).isEmpty());
    Rewrite(a, {"brand new words"});
    EXPECT_EQ(Found(options), QList<int>{a});
    EXPECT_EQ(hits[0].m_nStart, 6);
}

TEST_F(SearchProjectTest, ACutRichTextIsLeftOutNotSearchedInPart)
{
    // A rich text whose outer group never closes did not read whole: what
    // reads of it is not the text, so no hit may be placed in it.
    const QByteArray broken = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 first part\\par second {\\b part";
    NewRow(TOPIC_TEXTS, {}, &broken, TextField::TEXT);
    const int b = Text(0, 0, 0, {"part"});
    CSearchOptions options;
    options.m_terms = {QStringLiteral("part")};
    // The cut text contains "part" twice, yet only the whole text b may answer.
    EXPECT_EQ(Found(options), (QList<int>{b}));
    EXPECT_EQ(hits.size(), 1);
}

TEST_F(SearchProjectTest, ListedTextsIgnoreTheConditions)
{
    const int a = Text(0, 0, 0, {"word"});
    const int b = Text(0, 0, 0, {"word word"});
    CSearchOptions options;
    options.m_terms = {QStringLiteral("word")};
    options.m_bOnlyActivated = true;
    options.m_bInMemos = true;
    CSearchEngine engine(doc->m_store, options, &doc->GetPlainTextCache());
    engine.m_progress = nullptr;
    EXPECT_TRUE(engine.SearchTexts({b, a, 9999}));
    // The id 9999 has no text and is not counted. The ids come back in the order of the list, and
    // b appears once although it holds the word twice.
    EXPECT_EQ(engine.SearchedCount(), 2);
    QList<int> ids;
    engine.GetHitTextIds(ids);
    EXPECT_EQ(ids, (QList<int>{b, a}));
}

} // namespace
