// Search hits turned back into text: sentence and paragraph rules, the hit
// context, the writers of the hit export and autocoding.

#include "coding_fixture.h"

#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/search_hits.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"

#include <array>

namespace
{

// -- sentences and paragraphs, on plain text --

struct SentenceCase {
    const char *text;
    const char *at; // the hit starts at the first occurrence of this
    const char *sentence;
    const char *coded; // the range autocoding takes
};

TEST(SearchSentences, Rules)
{
    const SentenceCase cases[] = {
        // The last sentence of a text without a final period keeps the
        // text's last character.
        {"First one. Second one", "Second", "Second one", "Second one"},
        // Periods of abbreviations, numbers and dates neither end the
        // sentence nor start it, for the display and for the coded range.
        {"See e.g. the list. Next.", "See", "See e.g. the list.", "See e.g. the list."},
        {"See e.g. the list. Next.", "the", "See e.g. the list.", "See e.g. the list."},
        {"Version 1.2.3 is out. Next", "Version", "Version 1.2.3 is out.", "Version 1.2.3 is out."},
        {"Vorher. Am 22.11.2023 gab es Streit. Danach", "gab", "Am 22.11.2023 gab es Streit.",
         "Am 22.11.2023 gab es Streit."},
        {"Wir trafen uns am 28.02.2024. Dann nicht mehr.", "trafen", "Wir trafen uns am 28.02.2024.",
         "Wir trafen uns am 28.02.2024."},
        {"Es kostet 3.150 Euro. Gut", "Euro", "Es kostet 3.150 Euro.", "Es kostet 3.150 Euro."},
        {"Das ist z.B. gut. Weiter", "gut", "Das ist z.B. gut.", "Das ist z.B. gut."},
        // A date without its year runs on before a lower-case word (or a
        // comma), on either side of the hit; before a capital it ends the
        // sentence.
        {"Er kam am 22.11. und ging. Danach", "kam", "Er kam am 22.11. und ging.",
         "Er kam am 22.11. und ging."},
        {"Er kam am 22.11. und ging. Danach", "ging", "Er kam am 22.11. und ging.",
         "Er kam am 22.11. und ging."},
        {"Er kam am 22.11., als es schneite. Danach", "kam", "Er kam am 22.11., als es schneite.",
         "Er kam am 22.11., als es schneite."},
        {"Er kam am 22.11. Danach ging er.", "kam", "Er kam am 22.11.", "Er kam am 22.11."},
        {"Er kam am 22.11. Danach ging er.", "ging", "Danach ging er.", "Danach ging er."},
        // An initial's period neither ends the sentence nor starts one.
        {"Pflegekraft A. dokumentiert handschriftlich, was fehlt. Danach", "dokumentiert",
         "Pflegekraft A. dokumentiert handschriftlich, was fehlt.",
         "Pflegekraft A. dokumentiert handschriftlich, was fehlt."},
        {"Vorher. Frau A. Meier kam. Danach", "Frau", "Frau A. Meier kam.", "Frau A. Meier kam."},
        // A short word, or a letter that is part of a longer word, still
        // ends the sentence.
        {"Er war da. Dann B.", "Dann", "Dann B.", "Dann B."},
        {"Raum 3A. Dann weiter", "Dann", "Dann weiter", "Dann weiter"},
        {"Punkt a. Dann weiter", "Dann", "Dann weiter", "Dann weiter"},
        // "!" and "?" are part of their sentence, a line break is not.
        {"Stop! Go on", "Stop", "Stop!", "Stop!"},
        {"Really? Yes", "Yes", "Yes", "Yes"},
        {"Line one\rLine two", "one", "Line one", "Line one"},
        {"Line one\nLine two", "two", "Line two", "Line two"},
        // Blanks and marks after the period before the hit are skipped.
        {"A.  ..  B c.", "c", "B c.", "B c."},
        // A chain at the text's end runs on to it, as before a line break.
        {"Use e.g. this", "Use", "Use e.g. this", "Use e.g. this"},
        {"Use e.g. this\rNext", "Use", "Use e.g. this", "Use e.g. this"},
        // A hit that begins with a period stays in its sentence.
        {"One. Two", ". Two", ".", "."},
    };
    for (const SentenceCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int h = int(text.indexOf(QString::fromUtf8(c.at)));
        SCOPED_TRACE(std::string(c.text) + " at " + c.at);
        ASSERT_GE(h, 0);
        const int start = SentenceStartOf(text, h);
        EXPECT_EQ(text.mid(start, SentenceEndOf(text, h) - start), QString::fromUtf8(c.sentence));
        EXPECT_EQ(text.mid(start, CodingSentenceEndOf(text, h) - start), QString::fromUtf8(c.coded));
    }
    EXPECT_EQ(SentenceStartOf(QString(), 5), 0);
    EXPECT_EQ(SentenceEndOf(QStringLiteral("abc"), 9), 3);
}

// The sentence of a hit holds the whole hit, and a period before a number
// ("no. 3") ends no sentence, for the hits inside and across it.
TEST(SearchSentences, TheSentenceHoldsTheWholeHit)
{
    struct HitCase {
        const char *text;
        const char *hit;
        const char *sentence; // displayed and coded alike
    };
    const HitCase cases[] = {
        {"Our Product no. 40 is new. Next.", "no. 40", "Our Product no. 40 is new."},
        {"Our Product no. 40 is new. Next.", "40", "Our Product no. 40 is new."},
        {"Before. I disagree with version no. 3. Next one.", "disagree",
         "I disagree with version no. 3."},
        {"Before. I disagree with version no. 3. Next one.", "3", "I disagree with version no. 3."},
        {"Before. I disagree with version no. 3. Next one.", "no. 3.",
         "I disagree with version no. 3."},
        // A hit across a sentence end takes both sentences.
        {"First. It ended. Then more. Last", "ended. Then", "It ended. Then more."},
    };
    for (const HitCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString hit = QString::fromUtf8(c.hit);
        const int h = int(text.indexOf(hit));
        SCOPED_TRACE(std::string(c.text) + " hit " + c.hit);
        ASSERT_GE(h, 0);
        for (const bool coding : {false, true}) {
            int from = -1, to = -1;
            HitSentenceRange(text, h, h + int(hit.size()), coding, from, to);
            EXPECT_EQ(text.mid(from, to - from), QString::fromUtf8(c.sentence)) << coding;
        }
    }
}

// A sentence in quotes or brackets ends with what closes them, whatever the
// quotes of the language; the next sentence starts after them. An opening
// quote after a blank begins the next sentence.
TEST(SearchSentences, AQuotedSentenceEndsWithItsClosingQuote)
{
    struct QuoteCase {
        const char16_t *text;
        const char16_t *hit;
        const char16_t *sentence; // displayed and coded alike
    };
    const QuoteCase cases[] = {
        {u"Er sagte: \u201EWir gehen jetzt.\u201C Dann kam er.", u"gehen",
         u"Er sagte: \u201EWir gehen jetzt.\u201C"},
        {u"Er sagte: \u201EWir gehen jetzt.\u201C Dann kam er.", u"Dann", u"Dann kam er."},
        {u"Vorher. \u201EKommst du?\u201C Dann", u"Kommst", u"\u201EKommst du?\u201C"},
        {u"Vorher. \u00BBWir gehen.\u00AB Dann", u"gehen", u"\u00BBWir gehen.\u00AB"},
        {u"Avant. \u00ABIl pleut.\u00BB Puis", u"pleut", u"\u00ABIl pleut.\u00BB"},
        {u"Before. \u201CStop!\u201D Then", u"Stop", u"\u201CStop!\u201D"},
        {u"Before. \"It rained.\" Then", u"rained", u"\"It rained.\""},
        {u"Vorher. (Siehe oben.) Weiter", u"oben", u"(Siehe oben.)"},
        {u"Er ging. \u201EJa.\u201C) Weiter", u"Ja", u"\u201EJa.\u201C)"},
        {u"He left. \u201CYes,\u201D she said.", u"Yes", u"\u201CYes,\u201D she said."},
        {u"Er ging.\u201C\rNeu", u"ging", u"Er ging.\u201C"},
    };
    for (const QuoteCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString hit = QString::fromUtf16(c.hit);
        const int h = int(text.indexOf(hit));
        SCOPED_TRACE(text.toStdString() + " hit " + hit.toStdString());
        ASSERT_GE(h, 0);
        for (const bool coding : {false, true}) {
            int from = -1, to = -1;
            HitSentenceRange(text, h, h + int(hit.size()), coding, from, to);
            EXPECT_EQ(text.mid(from, to - from), QString::fromUtf16(c.sentence)) << coding;
        }
    }
}

TEST(SearchParagraphs, RangesAndBlocks)
{
    // Six paragraphs.
    QVector<int> bounds;
    GetParagraphBoundsOfText(QStringLiteral("p1\rp2\rp3\rp4\rp5\rp6"), bounds);
    int first = -1, last = -1;
    ASSERT_TRUE(HitParagraphRange(bounds, 3, 6, 1, 1, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(1, 3));
    // Cut at the first and the last paragraph.
    ASSERT_TRUE(HitParagraphRange(bounds, 1, 0, 3, 0, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(0, 0));
    ASSERT_TRUE(HitParagraphRange(bounds, 6, 15, 0, 5, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(5, 5));
    // A hit outside every paragraph (0) or past them takes the paragraph of
    // its start; never the paragraph before the first.
    ASSERT_TRUE(HitParagraphRange(bounds, 0, 9, 0, 0, first, last));
    EXPECT_EQ(first, 3);
    ASSERT_TRUE(HitParagraphRange(bounds, 99, 1000, 1, 0, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(4, 5));
    ASSERT_TRUE(HitParagraphRange(bounds, 0, -4, 0, 0, first, last));
    EXPECT_EQ(first, 0);
    // Without paragraphs there is no range.
    EXPECT_FALSE(HitParagraphRange(QVector<int>(), 1, 0, 1, 1, first, last));

    // Hits in paragraphs 3 and 4, one before and one after: 2-4 and 3-5
    // become one block 2-5 listing the later hit's term first.
    QList<HitParagraphBlock> blocks;
    AddParagraphBlock(blocks, {1, 3, QStringLiteral("alpha")});
    AddParagraphBlock(blocks, {2, 4, QStringLiteral("beta")});
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].first, 1);
    EXPECT_EQ(blocks[0].last, 4);
    EXPECT_EQ(blocks[0].terms, QStringLiteral("beta\nalpha"));
    // A block that bridges two earlier ones takes both, the nearer first.
    blocks = {{0, 0, "a"}, {4, 4, "b"}, {8, 8, "c"}};
    AddParagraphBlock(blocks, {3, 8, QStringLiteral("d")});
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[1].first, 3);
    EXPECT_EQ(blocks[1].last, 8);
    EXPECT_EQ(blocks[1].terms, QStringLiteral("d\nb\nc"));
}

// -- the document's hit output and autocoding --

class SearchOutputTest : public CodingDocTest
{
protected:
    void SetUp() override
    {
        CodingDocTest::SetUp();
        doc->DefineMemoryTopics();
    }

    int NamedText(const QString &name, const QStringList &paragraphs)
    {
        const int id = Text(0, 0, 0, paragraphs);
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, id, row, false));
        row.SetText(TextField::NAME, name);
        EXPECT_TRUE(row.WriteRow(false, false));
        return id;
    }

    QString Plain(int textId) { return doc->GetPlainTextCache().Get(textId)->text; }

    // A hit row for each occurrence of the word in the text.
    QList<int> HitsOf(const QList<std::pair<int, QString>> &words)
    {
        QVector<SearchHit> hits;
        QStringList terms;
        for (const auto &[text, word] : words) {
            const QString plain = Plain(text);
            QVector<int> bounds;
            GetParagraphBoundsOfText(plain, bounds);
            terms << word;
            for (qsizetype at = plain.indexOf(word); at >= 0; at = plain.indexOf(word, at + 1))
                hits.append({int(terms.size() - 1), text, 0,
                             GetParagraphNumber(int(at), true, bounds), int(at), -1});
        }
        QList<int> ids;
        StoreSearchHits(doc->m_store, hits, terms, &ids);
        return ids;
    }

    QString FullName(int textId) { return doc->m_store.GetRowText(TOPIC_TEXTS, textId, true); }

    std::unique_ptr<CRichTextDocument> Loaded(int textId)
    {
        auto document = std::make_unique<CRichTextDocument>();
        RowCursor row;
        EXPECT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, row, true));
        const QByteArray rtf = GetRowBlob(row, TextField::TEXT);
        document->StreamIn(&rtf, false);
        return document;
    }
};

TEST_F(SearchOutputTest, HitRowsHoldTheHits)
{
    const int text = NamedText(QStringLiteral("Interview"), {"alpha beta"});
    const QString longTerm(80, u'z');
    QList<int> ids;
    EXPECT_EQ(StoreSearchHits(doc->m_store,
                              {{0, text, 2, 1, 6, -1}, {1, text, 2, 1, 0, 5}, {0, 99, 0, 0, 1, -1}},
                              {QStringLiteral("beta"), longTerm}, &ids),
              2);
    ASSERT_EQ(ids.size(), 3);
    SearchHitRow row;
    ASSERT_TRUE(ReadSearchHitRow(doc->m_store, ids[0], row));
    EXPECT_EQ(row.textId, text);
    EXPECT_EQ(row.term, QStringLiteral("beta"));
    EXPECT_EQ(std::make_pair(row.start, row.end), std::make_pair(6, 10));
    EXPECT_EQ(Int(TOPIC_SEARCH_HITS, ids[0], HitField::TYPE), 2);
    ASSERT_TRUE(ReadSearchHitRow(doc->m_store, ids[1], row));
    EXPECT_EQ(row.term, longTerm.left(63));
    EXPECT_EQ(row.end, 5);
    // A new search replaces the rows.
    StoreSearchHits(doc->m_store, {}, {}, &ids);
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_SEARCH_HITS), 0);
}

TEST_F(SearchOutputTest, HitContextByMode)
{
    const int text = NamedText(QStringLiteral("T"), {"Intro line.", "The cat sat. It purred!", "End"});
    const QList<int> ids = HitsOf({{text, QStringLiteral("sat")}});
    ASSERT_EQ(ids.size(), 1);
    auto loaded = Loaded(text);
    EXPECT_EQ(doc->GetSearchHitText(ids[0], loaded.get()), QStringLiteral("sat"));
    EXPECT_EQ(doc->GetSearchHitSentence(ids[0], loaded.get()), QStringLiteral("The cat sat."));
    QVector<int> bounds;
    GetParagraphBounds(loaded.get(), bounds);
    doc->m_options.m_nContextBefore = 0;
    doc->m_options.m_nContextAfter = 1;
    EXPECT_EQ(doc->GetSearchHitParagraphs(ids[0], loaded.get(), bounds),
              QStringLiteral("The cat sat. It purred!\rEnd"));
    EXPECT_TRUE(doc->GetSearchHitText(ids[0], nullptr).isEmpty());
    EXPECT_TRUE(doc->GetSearchHitText(12345, loaded.get()).isEmpty());
}

TEST_F(SearchOutputTest, WritersPutHitsUnderHeadings)
{
    const int a = NamedText(QStringLiteral("First"), {"One cat. Two cats!", "Dog."});
    const int b = NamedText(QStringLiteral("Second"), {"No cat here"});
    const QList<int> ids = HitsOf({{a, QStringLiteral("cat")}, {b, QStringLiteral("cat")}});
    ASSERT_EQ(ids.size(), 3);

    CRichTextDocument output;
    EXPECT_EQ(doc->WriteSearchHitsExact(ids, &output), 3);
    const QString na = FullName(a), nb = FullName(b);
    EXPECT_EQ(output.GetText(), na + " (1)\rcat\r\r" + na + " (1)\rcat\r\r" + nb + " (1)\rcat\r\r");

    CRichTextDocument sentences;
    EXPECT_EQ(doc->WriteSearchHitsSentence(ids, &sentences), 3);
    EXPECT_EQ(sentences.GetText(), na + " (1)\rOne cat.\r\r" + na + " (1)\rTwo cats!\r\r" + nb +
                                       " (1)\rNo cat here\r\r");
    // The output reads back as rich text.
    QByteArray rtf;
    sentences.StreamOut(rtf, false, true);
    CRichTextDocument back;
    back.StreamIn(&rtf, false);
    EXPECT_EQ(back.GetText(), sentences.GetText());

    // Nothing to write leaves the document empty.
    CRichTextDocument empty, scratch;
    EXPECT_EQ(doc->WriteSearchHitsExact({}, &empty), 0);
    EXPECT_EQ(doc->WriteSearchHitsSentence({}, &empty), 0);
    EXPECT_EQ(doc->WriteSearchHitsParagraphs({}, &empty, &scratch), 0);
    EXPECT_EQ(doc->WriteSearchHitsExact({424242}, &empty), 0);
    EXPECT_EQ(empty.GetTextLength(), 0);
    EXPECT_EQ(doc->WriteSearchHitsExact(ids, nullptr), 0);
}

TEST_F(SearchOutputTest, ParagraphWriterMergesBlocks)
{
    const int text = NamedText(QStringLiteral("P"), {"p1", "p2", "p3 alpha", "p4 beta", "p5", "p6"});
    const QList<int> ids =
        HitsOf({{text, QStringLiteral("alpha")}, {text, QStringLiteral("beta")}});
    doc->m_options.m_nContextBefore = 1;
    doc->m_options.m_nContextAfter = 1;
    CRichTextDocument output, scratch;
    EXPECT_EQ(doc->WriteSearchHitsParagraphs(ids, &output, &scratch), 1);
    EXPECT_EQ(output.GetText(),
              FullName(text) + " (2-5)\rbeta\ralpha\rp2\rp3 alpha\rp4 beta\rp5\r\r");
}

TEST_F(SearchOutputTest, AutocodingCountsPerMode)
{
    const int text = NamedText(QStringLiteral("A"), {"The cat and the cat. A dog.", "Cat again", "x",
                                                     "cat last"});
    const int code = Code();
    const QList<int> hits = HitsOf({{text, QStringLiteral("cat")}});
    ASSERT_EQ(hits.size(), 3);
    CRichTextDocument scratch;
    doc->m_options.m_nAutoCodeWeight = 40;

    // Sentences: two hits in one sentence give one coding.
    doc->m_options.m_nHitContext = 1;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch), 2);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{text, code, 0, 20}, {text, code, 40, 48}}));
    EXPECT_EQ(Int(TOPIC_CODINGS, doc->m_store.GetLargestKey(TOPIC_CODINGS), CodingField::WEIGHT), 40);

    // Exact: every hit is coded; run again, each was coded already and
    // nothing is stored.
    const int other = Code();
    doc->m_options.m_nHitContext = 0;
    int replaced = -1, already = -1;
    EXPECT_EQ(doc->AutoCodeSearchHits(other, &scratch, &replaced, &already), 3);
    EXPECT_EQ(already, 0);
    EXPECT_EQ(doc->AutoCodeSearchHits(other, &scratch, &replaced, &already), 0);
    EXPECT_EQ(already, 3);
    EXPECT_EQ(Codings().size(), 5);

    // Paragraphs: merged ranges, with their paragraph numbers.
    const int third = Code();
    doc->m_options.m_nHitContext = 2;
    doc->m_options.m_nContextBefore = 0;
    doc->m_options.m_nContextAfter = 1;
    EXPECT_EQ(doc->AutoCodeSearchHits(third, &scratch), 2);
    QList<std::array<int, 4>> blocks;
    CIdArray ids;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, third, ids);
    for (int id : ids)
        blocks.append({Int(TOPIC_CODINGS, id, CodingField::START_CHAR),
                       Int(TOPIC_CODINGS, id, CodingField::FINISH_CHAR),
                       Int(TOPIC_CODINGS, id, CodingField::START_PARA),
                       Int(TOPIC_CODINGS, id, CodingField::FINISH_PARA)});
    EXPECT_EQ(blocks, (QList<std::array<int, 4>>{{0, 37, 1, 2}, {40, 48, 4, 4}}));

    doc->m_options.m_nHitContext = 5;
    EXPECT_EQ(doc->AutoCodeSearchHits(third, &scratch), 0);
    doc->m_options.m_nHitContext = 0;
    EXPECT_EQ(doc->AutoCodeSearchHits(0, &scratch), 0);
    EXPECT_EQ(doc->AutoCodeSearchHits(third, nullptr), 0);
}

// A hit after "no." is shown and coded with the sentence that holds it.
TEST_F(SearchOutputTest, SentenceOfAHitAfterANumberSignHoldsTheHit)
{
    const int text = NamedText(QStringLiteral("N"), {"Our Product no. 40 is new. Next one."});
    const QList<int> ids = HitsOf({{text, QStringLiteral("no. 40")}});
    ASSERT_EQ(ids.size(), 1);
    auto loaded = Loaded(text);
    EXPECT_EQ(doc->GetSearchHitSentence(ids[0], loaded.get()),
              QStringLiteral("Our Product no. 40 is new."));
    const int code = Code();
    CRichTextDocument scratch;
    doc->m_options.m_nHitContext = 1;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch), 1);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{text, code, 0, 26}}));
}

// A hit in a quoted sentence is shown and coded up to the closing quote.
TEST_F(SearchOutputTest, AQuotedSentenceIsCodedWithItsClosingQuote)
{
    const int text = NamedText(QStringLiteral("Q"),
                               {"Sie sagte: \\u8222?Wir gehen jetzt.\\u8220? Dann kam er."});
    const QString plain = Plain(text);
    const QString quoted = QStringLiteral("Sie sagte: \u201EWir gehen jetzt.\u201C");
    ASSERT_TRUE(plain.startsWith(quoted)) << plain.toStdString();
    const QList<int> ids = HitsOf({{text, QStringLiteral("gehen")}});
    ASSERT_EQ(ids.size(), 1);
    auto loaded = Loaded(text);
    EXPECT_EQ(doc->GetSearchHitSentence(ids[0], loaded.get()), quoted);
    const int code = Code();
    CRichTextDocument scratch;
    doc->m_options.m_nHitContext = 1;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch), 1);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{text, code, 0, int(quoted.size())}}));
}

TEST_F(SearchOutputTest, AutocodingReportsCodingsItReplaced)
{
    const int text = NamedText(QStringLiteral("A"), {"The cat and the cat. A dog.", "cat again"});
    const int code = Code();
    HitsOf({{text, QStringLiteral("cat")}});
    // A coding made by hand on the first "cat", inside the first sentence.
    CodingRow manual;
    manual.textId = text;
    manual.codeId = code;
    manual.startChar = 4;
    manual.finishChar = 7;
    manual.weight = 100;
    int action = -1;
    doc->InsertCoding(manual, action);
    ASSERT_EQ(Codings().size(), 1);

    CRichTextDocument scratch;
    doc->m_options.m_nHitContext = 1;
    int replaced = -1;
    // Both sentences are coded; the one that took the manual coding's place counts.
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch, &replaced), 2);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Codings(), (QList<CodingTuple>{{text, code, 0, 20}, {text, code, 28, 37}}));
    // Run again: nothing new, nothing replaced.
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch, &replaced), 0);
    EXPECT_EQ(replaced, 0);

    // Passages from a list: the same report.
    QList<CodingRow> rows(1);
    rows[0].textId = text;
    rows[0].startChar = 4;
    rows[0].finishChar = 7;
    bool rerun = false;
    EXPECT_EQ(doc->AutoCodePassages(rows, code, 50, rerun, &replaced), 1);
    EXPECT_EQ(replaced, 1);
}

TEST_F(SearchOutputTest, AutocodingIsOneActionAndKept)
{
    const int text = NamedText(QStringLiteral("A"), {"cat cat cat", "cat"});
    const int code = Code();
    HitsOf({{text, QStringLiteral("cat")}});
    CRichTextDocument scratch;
    doc->m_options.m_nHitContext = 0;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch), 4);
    ASSERT_EQ(Codings().size(), 4);
    // The coded passage carries its own rich text and preview.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, doc->m_store.GetLargestKey(TOPIC_CODINGS), row,
                                     true));
    CRichTextDocument piece;
    const QByteArray rtf = GetRowBlob(row, CodingField::RTF);
    piece.StreamIn(&rtf, false);
    EXPECT_EQ(piece.GetText(), QStringLiteral("cat"));
    EXPECT_EQ(row.GetText(CodingField::PREVIEW), QStringLiteral("cat"));
    row.Free();

    // Kept in the file.
    Reopen();
    EXPECT_EQ(Codings().size(), 4);
    // One undo takes the whole run back.
    EXPECT_TRUE(doc->UndoCodingAction(0));
    EXPECT_TRUE(Codings().isEmpty());
}

TEST_F(SearchOutputTest, HitsPastTheTextAreCutToIt)
{
    const int text = NamedText(QStringLiteral("A"), {"short"});
    const int code = Code();
    // 2..5 is inside; 3..900 is cut to 3..5; 50..60 lies wholly outside.
    StoreSearchHits(doc->m_store,
                    {{0, text, 0, 1, 2, 5}, {0, text, 0, 1, 3, 900}, {0, text, 0, 1, 50, 60},
                     {0, 4242, 0, 1, 0, 2}},
                    {QStringLiteral("x")});
    CRichTextDocument scratch;
    doc->m_options.m_nHitContext = 0;
    EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch), 2);
    for (const auto &[t, c, s, f] : Codings()) {
        EXPECT_GE(s, 0);
        EXPECT_LE(f, 5);
    }
    doc->m_options.m_nHitContext = 1;
    EXPECT_EQ(doc->AutoCodeSearchHits(Code(), &scratch), 1);
    doc->m_options.m_nHitContext = 2;
    EXPECT_EQ(doc->AutoCodeSearchHits(Code(), &scratch), 1);
}

// The passages of one run may nest: its own codings never replace each other,
// whichever comes first, and only a coding there before the run counts as
// replaced (and comes back with the run's undo). Every path that codes a set
// of passages in one run passes here.
TEST_F(SearchOutputTest, NestedPassagesOfOneRunAreAllCoded)
{
    auto passage = [](int text, int start, int finish) {
        CodingRow row;
        row.textId = text;
        row.startChar = start;
        row.finishChar = finish;
        row.startPara = row.finishPara = 1;
        row.text = "{\\rtf1 p}";
        return row;
    };
    // The two nested ranges as codings of a code of their own, pasted.
    auto paste = [&](int text, int code, bool copy) {
        const int source = Code();
        for (auto [s, f] : {std::pair{4, 14}, std::pair{9, 14}})
            NewRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, text},
                                   {CodingField::CODE, source},
                                   {CodingField::START_CHAR, s},
                                   {CodingField::FINISH_CHAR, f}});
        doc->m_nClipboardCodeId = source;
        doc->m_bCopyCodings = copy;
        doc->PasteCodings(code);
        return -1;
    };
    // The codings table's selection, the retrieved segments, a new code for them.
    auto passages = [&](int text, int code, bool outerFirst) {
        QList<CodingRow> rows{passage(text, 4, 14), passage(text, 9, 14)};
        if (!outerFirst)
            std::swap(rows[0], rows[1]);
        bool rerun = false;
        int replaced = -1;
        EXPECT_EQ(doc->AutoCodePassages(rows, code, 50, rerun, &replaced), 2);
        return replaced;
    };
    struct Path {
        const char *name;
        // Codes 4..14 and 9..14 of the text with the code; the codings it
        // reports replaced, -1 when it does not tell.
        std::function<int(int text, int code)> run;
        bool undone; // its undo gives back what it replaced
    } paths[] = {
        {"passages, the outer first", [&](int t, int c) { return passages(t, c, true); }, true},
        {"passages, the inner first", [&](int t, int c) { return passages(t, c, false); }, true},
        {"search hits",
         [&](int text, int code) {
             HitsOf({{text, QStringLiteral("cats sleep")}, {text, QStringLiteral("sleep")}});
             CRichTextDocument scratch;
             doc->m_options.m_nHitContext = 0;
             int replaced = -1;
             EXPECT_EQ(doc->AutoCodeSearchHits(code, &scratch, &replaced), 2);
             return replaced;
         },
         true},
        {"pasted copies", [&](int t, int c) { return paste(t, c, true); }, true},
        {"moved codings", [&](int t, int c) { return paste(t, c, false); }, false},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        const int text = NamedText(QStringLiteral("A"), {"The cats sleep here."});
        const int code = Code();
        Mark(text, code, 10, 12); // there before: the first of them replaces it
        const int replaced = path.run(text, code);
        if (replaced >= 0) {
            EXPECT_EQ(replaced, 1);
        }
        QList<CodingTuple> ofCode;
        for (const CodingTuple &c : Codings())
            if (std::get<1>(c) == code)
                ofCode << c;
        std::sort(ofCode.begin(), ofCode.end());
        EXPECT_EQ(ofCode, (QList<CodingTuple>{{text, code, 4, 14}, {text, code, 9, 14}}));
        EXPECT_EQ(Int(TOPIC_CODEWORDS, code, CodeField::CODES), 2);
        if (path.undone) {
            EXPECT_TRUE(doc->UndoCodingAction(0));
            ofCode.clear();
            for (const CodingTuple &c : Codings())
                if (std::get<1>(c) == code)
                    ofCode << c;
            EXPECT_EQ(ofCode, (QList<CodingTuple>{{text, code, 10, 12}}));
        }
    }
}

TEST_F(SearchOutputTest, PassagesAreOneAction)
{
    const int text = NamedText(QStringLiteral("A"), {"abcdefghij"});
    const int code = Code();
    QList<CodingRow> rows;
    for (int s : {0, 4, 0}) {
        CodingRow row;
        row.textId = text;
        row.startChar = s;
        row.finishChar = s + 3;
        row.startPara = row.finishPara = 1;
        row.preview = QStringLiteral("p");
        row.text = "{\\rtf1 p}";
        rows << row;
    }
    bool rerun = false;
    // The third passage is the first again: coded once, counted once.
    int already = -1;
    EXPECT_EQ(doc->AutoCodePassages(rows, code, 150, rerun, nullptr, &already), 2);
    EXPECT_EQ(already, 0);
    EXPECT_EQ(Codings().size(), 2);
    EXPECT_EQ(Int(TOPIC_CODINGS, doc->m_store.GetLargestKey(TOPIC_CODINGS), CodingField::WEIGHT), 100);
    int code2 = 0;
    const int action = doc->FindPrevCodingAction(code2, 0);
    EXPECT_EQ(doc->CountCodingsOfAction(action), 2);
    EXPECT_EQ(doc->AutoCodePassages(rows, 0, 50, rerun), 0);
}

} // namespace
