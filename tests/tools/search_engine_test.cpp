// The matching rules of the search engine on plain texts, its filters, and a
// reference scan on random texts.

#include "data/segment_ref.h"
#include "data/topic_store.h"
#include "platform/text_utils.h"
#include "tools/search_engine.h"
#include "tools/search_options.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <climits>

#include <utility>
#include <vector>

namespace
{

using Spans = std::vector<std::pair<int, int>>;

// Runs a search over one text; paragraphs are the text's own ("\r" ends).
std::vector<SearchHit> Search(const CSearchOptions &options, const QString &text,
                              const CSegmentRefArray &segments = {})
{
    CTopicStore store;
    CSearchEngine engine(store, options);
    engine.m_progress = nullptr;
    engine.Prepare();
    QVector<int> bounds;
    GetParagraphBoundsOfText(text, bounds);
    // The 7 and the 3 come back as the second and third field of every hit, and a segment must
    // carry TextID 7 to apply to this text.
    engine.SearchText(7, 3, text, bounds, segments);
    return std::vector<SearchHit>(engine.Hits().begin(), engine.Hits().end());
}

// start..end of each hit, with -1 resolved by the term's length.
Spans SpansOf(const CSearchOptions &options, const QString &text)
{
    CTopicStore store;
    CSearchEngine engine(store, options);
    engine.m_progress = nullptr;
    engine.Prepare();
    QVector<int> bounds;
    GetParagraphBoundsOfText(text, bounds);
    engine.SearchText(1, 0, text, bounds, {});
    Spans spans;
    for (const SearchHit &hit : engine.Hits()) {
        // A plain term leaves the end at -1. Its length is looked up in the engine's prepared
        // terms, not in the options, because Prepare drops empty terms and m_nTerm counts in the
        // shortened list.
        const int end =
            hit.m_nEnd == -1 ? hit.m_nStart + int(engine.Terms().at(hit.m_nTerm).size()) : hit.m_nEnd;
        spans.emplace_back(hit.m_nStart, end);
    }
    return spans;
}

CSearchOptions Terms(QStringList terms, bool wholeWords = false)
{
    CSearchOptions options;
    options.m_terms = std::move(terms);
    options.m_bWholeWords = wholeWords;
    return options;
}

// The expected pairs are start and exclusive end: "house" in "the household" is 4 to 9, with the
// character at 9 no longer part of the hit.
struct MatchCase {
    const char *term;
    bool wholeWords;
    const char *text;
    Spans expected;
};

TEST(SearchEngine, TermShapes)
{
    // Word limits decide many rows. For "home*" in "homework at-home home" the hits are 0 to 8 and
    // 17 to 21; the "home" at 12 is passed over because the hyphen before it is no delimiter. A
    // full stop is one, so "in*" ends at 2 in "in.side". Hits do not overlap: "aa" is found once
    // in "aaa".
    const MatchCase cases[] = {
        {"house", false, "the household", {{4, 9}}},
        {"house", true, "the household", {}},
        {"house", true, "a house, houses", {{2, 7}}},
        {"home*", false, "homework at-home home", {{0, 8}, {17, 21}}},
        {"*work", false, "homework workshop", {{0, 8}}},
        {"ho?e", false, "home hose hoe house", {{0, 4}, {5, 9}}},
        {"hous?", false, "house houses", {{0, 5}}},
        {"c*t", false, "cat", {{0, 3}}},
        {"c*t", false, "cold heat", {{0, 9}}},
        {"c*t", true, "cold heat", {}},
        {"c*t", true, "a cat sat", {{2, 5}}},
        {"<(play)", false, "playing play replay", {{0, 7}, {8, 12}}},
        {"(play)>", false, "playing play replay", {{8, 12}, {13, 19}}},
        {"*", false, "a * b", {{2, 3}}},
        {"<word", false, "x <word y", {{2, 7}}},
        {"a*b*c", false, "a b*c abc", {{0, 5}}},
        {"aa", false, "aaa", {{0, 2}}},
        {"aa", false, "aaaa", {{0, 2}, {2, 4}}},
        // "?" stands for exactly one character, also when the suffix
        // follows the prefix at once as well.
        {"ho?e", false, "hoee", {{0, 4}}},
        // Word modes stop at delimiters; the fragment itself stays whole.
        {"in*", false, "in.side inside", {{0, 2}, {8, 14}}},
        {"in.*", false, "in.side", {{0, 7}}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " in " + c.text);
        EXPECT_EQ(SpansOf(Terms({QString::fromUtf8(c.term)}, c.wholeWords), QString::fromUtf8(c.text)),
                  c.expected);
    }
    // A "*" spans at most 100 characters.
    const CSearchOptions span = Terms({QStringLiteral("a*z")});
    // The limit counts the whole match, prefix and suffix included: 1 + 98 + 1 is 100 and matches,
    // while one more filler character makes 101 and does not.
    EXPECT_EQ(SpansOf(span, u'a' + QString(98, u'_') + u'z'), (Spans{{0, 100}}));
    EXPECT_TRUE(SpansOf(span, u'a' + QString(99, u'_') + u'z').empty());
}

TEST(SearchEngine, CaseFoldingKeepsPositions)
{
    // A dotted capital I folds to one character, so what follows stays put.
    const QString text = QStringLiteral("\u0130stanbul und Xanten");
    CSearchOptions options = Terms({QStringLiteral("XANTEN"), QStringLiteral("istanbul")});
    const auto hits = Search(options, text);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_nStart, 13);
    EXPECT_EQ(hits[1].m_nStart, 0);
    CTopicStore store;
    CSearchEngine engine(store, options);
    engine.Prepare();
    EXPECT_EQ(engine.Terms(), (QStringList{"xanten", "istanbul"}));

    options.m_bCaseSensitive = true;
    EXPECT_TRUE(Search(options, text).empty());
}

TEST(SearchEngine, EmptyTermsAreDropped)
{
    CSearchOptions options = Terms({QString(), QStringLiteral("b"), QString()});
    options.m_bAllTerms = true;
    const auto hits = Search(options, QStringLiteral("a b c b"));
    ASSERT_EQ(hits.size(), 2u);
    // "b" was the second entry of the list and is now term 0. The empty entries must not count as
    // terms that are never found, or the all-terms rule would remove both hits.
    EXPECT_EQ(hits[0].m_nTerm, 0);
    // With one term left there is no partner to be near to, so the near rule removes nothing.
    options.m_bNear = true;
    EXPECT_EQ(Search(options, QStringLiteral("a b c b")).size(), 2u);
}

TEST(SearchEngine, HitRecordsInTermOrder)
{
    const QString text = QStringLiteral("one two\rtwo one\r\rthree");
    const auto hits = Search(Terms({QStringLiteral("two"), QStringLiteral("one")}), text);
    // The fields are term, the two ids given to SearchText, paragraph counted from 1, start and
    // end. Hits are grouped by term before position, so "two" at 4 precedes "one" at 0.
    const std::vector<SearchHit> expected = {
        {0, 7, 3, 1, 4, -1}, {0, 7, 3, 2, 8, -1}, {1, 7, 3, 1, 0, -1}, {1, 7, 3, 2, 12, -1}};
    EXPECT_EQ(hits, expected);
}

TEST(SearchEngine, AllTermsAndNear)
{
    // Paragraphs 1 to 4.
    const QString text = QStringLiteral("a x\rb\ry\ra b");
    CSearchOptions options = Terms({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("q")});
    options.m_bAllTerms = true;
    EXPECT_TRUE(Search(options, text).empty()); // "q" never occurs

    options.m_terms = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(Search(options, text).size(), 4u);

    options.m_bNear = true;
    // A distance of d allows paragraph numbers to differ by at most d - 1. With 1, just paragraph
    // 4 holds both terms; with 2, "a" in paragraph 1 and "b" in paragraph 2 support each other as
    // well.
    options.m_nNearDistance = 1; // the same paragraph
    auto hits = Search(options, text);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_nParagraph, 4);
    EXPECT_EQ(hits[1].m_nParagraph, 4);

    options.m_nNearDistance = 2; // the same or a neighbouring paragraph
    hits = Search(options, text);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].m_nParagraph, 1);
    EXPECT_EQ(hits[2].m_nParagraph, 2);

    // Even two hits in the same paragraph are too far apart for a distance of 0, so nothing can
    // remain.
    options.m_nNearDistance = 0;
    EXPECT_TRUE(Search(options, text).empty());

    // Removing one hit takes away the support of another: a chain falls.
    options.m_terms = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Judged against the full list, b(2) has both partners next to it and would stay. It falls
    // because a(1) is gone by then, so the near rule has to be repeated until no more hits are
    // removed.
    options.m_nNearDistance = 2;
    // a(1) b(2) c(3): a lacks c within 1; then b lacks a; then c lacks b.
    EXPECT_TRUE(Search(options, QStringLiteral("a\rb\rc")).empty());
    // b(5) is two paragraphs from a(3) and three from c(2), both more than the one paragraph that
    // a distance of 2 allows.
    hits = Search(options, QStringLiteral("a\rb c\ra\rq\rb"));
    ASSERT_EQ(hits.size(), 4u); // a(1), a(3), b(2), c(2); b(5) goes
    EXPECT_EQ(hits[3].m_nTerm, 2);
}

TEST(SearchEngine, RetrievedSegmentsBoundHitStarts)
{
    CSearchOptions options = Terms({QStringLiteral("x")});
    options.m_bOnlyActivated = true;
    options.m_bInRetrievedSegments = true;
    const QString text = QStringLiteral("x x x x x x");
    CSegmentRefArray segments;
    SegmentRef other;
    // This segment belongs to another text but covers all of the positions searched, so ignoring
    // its TextID would let all six hits through.
    other.TextID = 9;
    other.StartChar = 0;
    other.FinishChar = 20;
    SegmentRef first;
    first.TextID = 7;
    first.StartChar = 2;
    first.FinishChar = 4;
    SegmentRef later = first; // a second run of the same text is not looked at
    later.StartChar = 10;
    later.FinishChar = 10;
    // The entry of text 9 between the two segments of text 7 ends the first run. The "x" at 10
    // would otherwise be a third hit. FinishChar is inclusive, which is why the "x" at 4 counts.
    segments = {other, first, other, later};
    const auto hits = Search(options, text, segments);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_nStart, 2);
    EXPECT_EQ(hits[1].m_nStart, 4);
    EXPECT_TRUE(Search(options, text, {other}).empty());
    options.m_bOnlyActivated = false; // the segments count only with activated texts
    EXPECT_EQ(Search(options, text, {other}).size(), 6u);
}

// The search as its rules say, one position at a time.
Spans ReferenceSpans(const QString &term, bool wholeWords, const QString &text)
{
    auto delim = [](QChar c) { return IsWordDelimiter(c); };
    const int n = int(text.size());
    auto before = [&](int s) { return s == 0 || delim(text[s - 1]); };
    auto after = [&](int e) { return e >= n || delim(text[e]); };
    auto at = [&](int i, const QString &f) { return i + f.size() <= n && text.mid(i, f.size()) == f; };
    QString prefix, suffix;
    // Splitting the term is left to ParseSearchPattern, so this scan is a second opinion on the
    // matching, not on how a pattern is read.
    const int kind = ParseSearchPattern(term, prefix, suffix);
    Spans spans;
    if (kind == SEARCH_PLAIN) {
        for (int i = 0; i + term.size() <= n;) {
            if (at(i, term)) {
                if (!wholeWords || (before(i) && after(i + int(term.size()))))
                    spans.emplace_back(i, i + int(term.size()));
                // The scan jumps over the whole occurrence even when the whole-word check refused
                // it, so plain matches never overlap.
                i += int(term.size());
            } else {
                ++i;
            }
        }
        return spans;
    }
    const bool one = kind == SEARCH_WILDCARD_ONE;
    // An empty suffix means the hit grows to the right up to the end of the word, an empty prefix
    // that it grows to the left. When neither flag is set, both fragments are present and the last
    // branch searches for the suffix.
    const bool forward = kind == SEARCH_WORD_START || (kind <= 2 && suffix.isEmpty());
    const bool backward = kind == SEARCH_WORD_END || (kind <= 2 && prefix.isEmpty());
    const QString f = forward || backward ? (prefix.isEmpty() ? suffix : prefix) : prefix;
    for (int i = 0; i < n;) {
        if (!at(i, f)) {
            ++i;
            continue;
        }
        const int s = i;
        // The scan goes on right behind the fragment whether or not it gives a hit. For "*ba" in
        // "baba" the fragment at 0 is refused because a letter follows it; the one at 2 is
        // accepted and reaches back to give 0 to 4.
        i = s + int(f.size());
        if (forward) {
            int e = s + int(f.size());
            while (e < n && !delim(text[e]))
                ++e;
            // For a single-character wildcard exactly one character may lie between fragment and
            // word end: "b?" takes "ba", where 2 - 0 - 1 is 1, but not "bab", where it is 2.
            if (before(s) && (!one || e - s - f.size() == 1))
                spans.emplace_back(s, e);
        } else if (backward) {
            int b = s - 1;
            while (b >= 0 && !delim(text[b]))
                --b;
            // The loop leaves b on the delimiter before the word, or at -1 at the start of the
            // text, so b + 1 is the word's first character.
            if (after(s + int(f.size())) && (!one || s - b - 1 == 1))
                spans.emplace_back(b + 1, s + int(f.size()));
        } else {
            int t = -1;
            if (one) {
                if (at(i + 1, suffix))
                    t = i + 1;
            } else {
                // Starting at i lets the wildcard stand for nothing, so "a*b" matches "ab". The
                // nearest suffix ends the loop; if it lies beyond the length limit, no farther one
                // is tried, as that would be longer still.
                for (int j = i; j + suffix.size() <= n && t < 0; ++j)
                    if (at(j, suffix))
                        t = j;
                if (t >= 0 && t + suffix.size() - s > 100)
                    t = -1;
            }
            if (t < 0)
                continue;
            const int e = t + int(suffix.size());
            bool ok = true;
            if (wholeWords) {
                ok = before(s) && after(e);
                // A whole-word match must lie within one word. "c*t" in "cold cat" first reaches
                // from 0 to 8 and is refused for the space; the scan resumes at 1 and then finds
                // "cat" at 5 to 8.
                for (int k = s; k < e && ok; ++k)
                    ok = !delim(text[k]);
            }
            if (ok) {
                spans.emplace_back(s, e);
                // An accepted hit moves the scan to its end, so the second "a" of "aab" starts no
                // further hit for "a*b". A refused one leaves i just behind the prefix.
                i = e;
            }
        }
    }
    return spans;
}

TEST(SearchEngine, MatchesAReferenceScanOnRandomTexts)
{
    // The fixed seed produces the same texts on every run, so a mismatch can be repeated.
    QRandomGenerator random(2007);
    // The doubled letters and blank weight the draw: "a", "b" and the blank each come up 2 times
    // in 10, the other characters once. Terms and alphabet stay in lower case because the
    // reference scan does not fold case.
    const QString alphabet = QStringLiteral("abcab  .-\r");
    const QStringList terms = {"ab", "a", "b a", "ab*", "*ba", "a?b", "a*b", "c?a", "<(ba)",
                               "(ab)>", "a b*", "ca", "b?", "?a", "a*c."};
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random.bounded(1, 400));
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random.bounded(alphabet.size()))];
        for (const QString &term : terms) {
            for (bool whole : {false, true}) {
                SCOPED_TRACE(term.toStdString() + (whole ? " whole in " : " in ") +
                             text.toStdString());
                ASSERT_EQ(SpansOf(Terms({term}, whole), text), ReferenceSpans(term, whole, text));
            }
        }
    }
}

} // namespace

namespace
{

// A search file's distance at the limits of an int, and beyond: read at the
// bound, and a near search with it finds hits as far apart as any, or none
// for a distance below 1, without an overflow on the way.
TEST(SearchEngine, SearchFileDistancesAtTheLimits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("limits.sea"));
    // Paragraphs 1 to 4; "a" and "b" share only the last.
    const QString text = QStringLiteral("a x\rb\ry\ra b");
    const struct {
        const char *distance;
        int read;
        size_t hits;
    } cases[] = {
        {"2147483647", INT_MAX, 4},
        {"99999999999", INT_MAX, 4},
        {"2147483646", INT_MAX - 1, 4},
        {"1", 1, 2},
        {"0", 0, 0},
        {"-2147483648", INT_MIN, 0},
        {"-99999999999", INT_MIN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.distance);
        const QString settings = QStringLiteral("0|1|1|%1|0|0|0|0|a|b").arg(QLatin1String(c.distance));
        {
            // The block closes the file, and so flushes it, before ReadSearchFile opens it. The
            // bytes carry no leading mark and are therefore read as 8-bit text.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(settings.toLatin1());
        }
        CSearchOptions options;
        ASSERT_EQ(ReadSearchFile(path, options), SearchFileStatus::Ok);
        EXPECT_EQ(options.m_nNearDistance, c.read);
        EXPECT_EQ(Search(options, text).size(), c.hits);
    }
}

} // namespace
