#pragma once

#include "data/word_analysis.h"
#include "wordfreq/pattern_index.h"
#include "wordfreq/word_text.h"

#include <QList>
#include <QString>

#include <vector>

// A dictionary word as the search sees it.
struct MatchWord {
    int wordId = 0;
    int categoryId = 0;
    QString text;
    bool wholeWord = false;
    bool caseSensitive = false;
    bool wordStart = false;
};

// Inserts a hit at its place in an array sorted by category and start;
// false, adding nothing, when a hit of the same category and start is there.
bool AddDictionaryHitSorted(QList<DictionaryHit> &hits, const DictionaryHit &hit);

// The search of one dictionary word in one text, step by step as a user
// would follow it: every occurrence from the start, the word's flags and
// wildcards checked at each, each hit added to the array. Returns the hits
// added (with `oneWordCount`: 1 or 0 for the first hit tried).
int FindDictionaryWordDirect(int textId, const QString &text, const MatchWord &word, QList<DictionaryHit> &hits,
                             int offset, bool oneWordCount, int charSet);

// The working hits of one piece: one per category and start, refused
// through a flat hash set of (category, start) that is reused piece by piece.
class CHitSet
{
public:
    bool Add(const DictionaryHit &hit);
    void Clear();
    bool IsEmpty() const { return m_hits.empty(); }
    int Size() const { return int(m_hits.size()); }
    // The hits by category, then start (the order of a sorted hit array).
    QList<DictionaryHit> Sorted() const;
    // The hits by end (all of one text).
    QList<DictionaryHit> SortedByEnd() const;

private:
    void Grow();

    std::vector<quint64> m_slots; // key + 1; 0 is free
    std::vector<DictionaryHit> m_hits;
};

// Every word of a dictionary searched in a piece at once: the fragments of all
// patterns are found in one pass over the piece (folded and as it is), and
// each word then takes its occurrences exactly as the step-by-step search
// does, in word order, so hits, refusals and counts are the same.
class CDictionaryMatcher
{
public:
    CDictionaryMatcher(const QList<MatchWord> &words, int charSet);

    int WordCount() const { return int(m_words.size()); }
    const MatchWord &Word(int index) const { return m_source[index]; }

    // Searches the piece for every word in order; counts[i] becomes what the
    // step-by-step search of word i returns. Hits go into `hits`.
    void Match(int textId, const QString &piece, int offset, bool oneWordCount, CHitSet &hits,
               std::vector<int> &counts);

private:
    struct Compiled {
        int mode = 0;
        bool caseSensitive = false;
        bool wholeWord = false;
        bool wordStart = false;
        bool beginCheck = false;
        bool endCheck = false;
        int left = -1; // pattern ids; the plain word or the one part is `left`
        int right = -1;
        int leftLength = 0;
        int rightLength = 0;
    };
    struct Space {
        QString text;
        std::vector<std::vector<int>> starts;
        std::vector<int> nextDelimiter; // first delimiter at or after i (n: none)
        std::vector<int> prevDelimiter; // last delimiter at or before i (-1: none)
        std::vector<int> delimiterCount; // delimiters before i
    };

    void Candidates(const Compiled &word, const Space &space, std::vector<std::pair<int, int>> &out) const;
    static void PrepareSpace(Space &space, const CWordDelimiterTable &delimiters);

    QList<MatchWord> m_source;
    std::vector<Compiled> m_words;
    CPatternIndex m_foldedIndex;
    CPatternIndex m_rawIndex;
    int m_charSet;
    bool m_anyFolded = false;
    bool m_anyRaw = false;
    CWordDelimiterTable m_delimiters;
    Space m_folded;
    Space m_raw;
    std::vector<std::pair<int, int>> m_candidates;
};
