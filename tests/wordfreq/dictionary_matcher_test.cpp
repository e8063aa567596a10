/*
 * Checks dictionary word matching against a table of patterns with expected spans, and then on
 * random words and texts. FindDictionaryWordDirect looks for one word at a time and adds to a
 * list, while CDictionaryMatcher takes all words at once and fills a CHitSet. Both ways must agree
 * on the hits, on their order and on the count for each word. The helpers build words, run the
 * matcher and turn hits into short strings that can be compared.
 */
#include "data/project_settings.h"
#include "wordfreq/dictionary_matcher.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace
{

// The defaults give a plain, case-folding word, so a table row names only the flags it tests. The
// flags are positional bools: whole word, case-sensitive, word start.
MatchWord Word(const QString &text, bool whole = false, bool cs = false, bool start = false, int category = 1,
               int id = 1)
{
    MatchWord w;
    w.wordId = id;
    w.categoryId = category;
    w.text = text;
    w.wholeWord = whole;
    w.caseSensitive = cs;
    w.wordStart = start;
    return w;
}

// "start-end" of each hit, in array order.
QStringList Spans(const QList<DictionaryHit> &hits)
{
    QStringList out;
    for (const DictionaryHit &h : hits)
        out << QStringLiteral("%1-%2").arg(h.start).arg(h.end);
    return out;
}

// Builds a new matcher and an empty hit set at each call, so no earlier hit can hold back a later
// one. The first test passes the same counts vector twice and needs Match to replace the old
// entries, not add to them.
QList<DictionaryHit> Fast(const QList<MatchWord> &words, const QString &text, bool oneWordCount,
                          std::vector<int> &counts)
{
    CDictionaryMatcher matcher(words, g_charSet);
    CHitSet hits;
    matcher.Match(7, text, 0, oneWordCount, hits, counts);
    return hits.Sorted();
}

TEST(DictionaryMatching, PatternsFlagsAndTheOneHitRule)
{
    // Puts 150 characters between the two parts, which a star must not bridge. In "hat es" it
    // bridges three, a space among them, and gives 0-6.
    const QString longGap = QStringLiteral("ha") + QString(150, u'x') + QStringLiteral("s");
    struct Case {
        const char *name;
        MatchWord word;
        QString text;
        QStringList spans;
    };
    // Ends are exclusive: the "Haus" at 13 gives "13-17". A star at either end stretches the hit
    // to the whole word, so haus* gives 0-8 in "Haushalt" and *haus gives 19-27 for "Gasthaus". A
    // ? at the end must be the last letter of the word: hau? fits "haus" but not "hause".
    const Case cases[] = {
        {"plain, folded", Word(QStringLiteral("haus")), QStringLiteral("Haushalt und Haus"), {"0-4", "13-17"}},
        {"plain, case-sensitive", Word(QStringLiteral("haus"), false, true), QStringLiteral("Haushalt und Haus"), {}},
        {"plain, case-sensitive inside", Word(QStringLiteral("haus"), false, true), QStringLiteral("Haushalt und haus."),
         {"13-17"}},
        {"whole word", Word(QStringLiteral("haus"), true), QStringLiteral("Haushalt und Haus"), {"13-17"}},
        {"word start", Word(QStringLiteral("halt"), false, false, true), QStringLiteral("Haushalt halten"),
         {"9-13"}},
        {"prefix*", Word(QStringLiteral("haus*")), QStringLiteral("Haushalt und Haus, Gasthaus"),
         {"0-8", "13-17"}},
        {"*suffix", Word(QStringLiteral("*haus")), QStringLiteral("Haushalt und Haus, Gasthaus"),
         {"13-17", "19-27"}},
        {"ha?s", Word(QStringLiteral("ha?s")), QStringLiteral("Haus Hals"), {"0-4", "5-9"}},
        {"ha*s within 100", Word(QStringLiteral("ha*s")), QStringLiteral("hat es"), {"0-6"}},
        {"ha*s past 150", Word(QStringLiteral("ha*s")), longGap, {}},
        {"two parts, whole word", Word(QStringLiteral("ha*s"), true), QStringLiteral("ha es, hals"), {"7-11"}},
        {"<(word begins)", Word(QStringLiteral("<(haus)")), QStringLiteral("Haushalt Gasthaus"), {"0-8"}},
        {"(word ends)>", Word(QStringLiteral("(haus)>")), QStringLiteral("Haushalt Gasthaus"), {"9-17"}},
        {"? at the end", Word(QStringLiteral("hau?")), QStringLiteral("haus hause"), {"0-4"}},
        {"lone star is plain", Word(QStringLiteral("*")), QStringLiteral("a*b"), {"1-2"}},
        {"empty word finds nothing", Word(QString()), QStringLiteral("abc"), {}},
    };
    for (const Case &c : cases) {
        // The direct search adds to the list it gets, so each row needs an empty one.
        QList<DictionaryHit> direct;
        const int n = FindDictionaryWordDirect(7, c.text, c.word, direct, 0, false, g_charSet);
        EXPECT_EQ(Spans(direct), c.spans) << c.name;
        EXPECT_EQ(n, c.spans.size()) << c.name;
        std::vector<int> counts;
        EXPECT_EQ(Spans(Fast({c.word}, c.text, false, counts)), c.spans) << c.name;
        EXPECT_EQ(counts[0], n) << c.name;
    }

    // Two words of one category at the same place: one hit; the second adds 0.
    std::vector<int> counts;
    // The spans would be 0-4 and 0-8, which are not equal, yet only the one of the first word is
    // kept.
    const QList<DictionaryHit> hits =
        Fast({Word(QStringLiteral("haus"), false, false, false, 1, 1), Word(QStringLiteral("haus*"), false, false, false, 1, 2)},
             QStringLiteral("Haushalt"), false, counts);
    EXPECT_EQ(Spans(hits), QStringList{QStringLiteral("0-4")});
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
    // In another category the same place counts again.
    Fast({Word(QStringLiteral("haus"), false, false, false, 1, 1), Word(QStringLiteral("haus*"), false, false, false, 2, 2)},
         QStringLiteral("Haushalt"), false, counts);
    EXPECT_EQ(counts, (std::vector<int>{1, 1}));

    // One-word count: five occurrences give 1.
    QList<DictionaryHit> direct;
    EXPECT_EQ(FindDictionaryWordDirect(7, QStringLiteral("a a a a a"), Word(QStringLiteral("a")), direct, 0, true,
                                       g_charSet),
              1);
    Fast({Word(QStringLiteral("a"))}, QStringLiteral("a a a a a"), true, counts);
    EXPECT_EQ(counts, std::vector<int>{1});
}

TEST(DictionaryMatching, AllWordsAtOnceGiveTheHitsOfTheWordByWordSearch)
{
    // The fixed seed repeats the same draws, so a failing round comes back when the same build
    // runs again. One more draw changes all rounds after it.
    QRandomGenerator random(4711);
    // Few letters make hits frequent. The last two are the upper and lower case of one letter
    // outside ASCII, so folding is tried there too.
    const QString alphabet = QStringLiteral("aAbBhs .,?-\u00c4\u00e4");
    const QStringList shapes = {QStringLiteral("%1"), QStringLiteral("%1*"), QStringLiteral("*%1"),
                                QStringLiteral("%1*%2"), QStringLiteral("%1?%2"), QStringLiteral("%1?"),
                                QStringLiteral("?%1"), QStringLiteral("<(%1)"), QStringLiteral("(%1)>"),
                                QStringLiteral("<%1>")};
    auto randomText = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        return s;
    };
    auto randomPart = [&]() {
        QString s;
        // One to three letters, never none. The bound 7 below must stay the length of the literal
        // it indexes.
        const int n = 1 + random.bounded(3);
        for (int i = 0; i < n; ++i)
            s += QStringLiteral("aAbBhs\u00c4")[random.bounded(7)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        QList<MatchWord> words;
        const int wordCount = 1 + random.bounded(12);
        for (int w = 0; w < wordCount; ++w) {
            QString text = shapes[random.bounded(int(shapes.size()))];
            // The arg call with two values fills both places in one pass; a shape without %2 has
            // room for one value only.
            text = text.contains(QStringLiteral("%2")) ? text.arg(randomPart(), randomPart()) : text.arg(randomPart());
            words.append(Word(text, random.bounded(2) == 1, random.bounded(3) == 0, random.bounded(2) == 1,
                              1 + random.bounded(3), w + 1));
        }
        // One round in ten may get up to 399 characters, room for gaps too wide for a star. A
        // length of 0 can come up as well.
        const QString text = randomText(random.bounded(round % 10 == 0 ? 400 : 60));
        const bool oneWordCount = random.bounded(4) == 0;

        // One list serves all words of the round, because a word adds 0 where its category already
        // has a hit, and that shows only in the hits found before.
        QList<DictionaryHit> direct;
        std::vector<int> directCounts;
        for (const MatchWord &w : words)
            directCounts.push_back(FindDictionaryWordDirect(7, text, w, direct, 5, oneWordCount, g_charSet));
        CDictionaryMatcher matcher(words, g_charSet);
        CHitSet hits;
        std::vector<int> counts;
        matcher.Match(7, text, 5, oneWordCount, hits, counts);
        const QList<DictionaryHit> fast = hits.Sorted();
        ASSERT_EQ(counts, directCounts) << round << " " << text.toStdString();
        // The loop below uses one index for both lists, so unequal sizes have to end the test
        // here.
        ASSERT_EQ(fast.size(), direct.size()) << round;
        for (int i = 0; i < fast.size(); ++i) {
            // The direct list is not sorted first, so FindDictionaryWordDirect has to keep it in
            // the order that Sorted() gives.
            ASSERT_EQ(fast[i].categoryId, direct[i].categoryId) << round;
            ASSERT_EQ(fast[i].wordId, direct[i].wordId) << round;
            ASSERT_EQ(fast[i].start, direct[i].start) << round;
            ASSERT_EQ(fast[i].end, direct[i].end) << round;
            ASSERT_EQ(fast[i].offset, 5);
        }
    }
}

} // namespace
