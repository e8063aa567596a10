#pragma once

#include "data/word_analysis.h"
#include "wordfreq/word_text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct StringViewHash {
    size_t operator()(QStringView s) const noexcept { return qHash(s); }
};

// Which runs of a text the word count takes: 1 to 63 characters, at least
// the minimum length, and not on the stop list (when it is used). The stop
// list is looked up in a hash set made once per count.
class CWordFilter
{
public:
    CWordFilter(const WordAnalysisSettings &settings, const QStringList &stopList);
    // `run` is folded already when the count folds.
    bool Takes(QStringView run) const;

private:
    int m_minChars;
    bool m_caseSensitive;
    bool m_useStopList;
    std::unordered_set<QStringView, StringViewHash> m_stopWords;
};

// The word counts of one count: every distinct word with its total, and its
// count in each column (text or text set) that holds it.
class CWordCounter
{
public:
    CWordCounter(const WordAnalysisSettings &settings, const QStringList &stopList, int columns);

    // Splits the plain text into words and adds each taken word to the
    // totals and, for column >= 0, to that column; folds first unless the
    // count keeps letter case. Returns the number of words taken.
    int Tally(const QString &plainText, int column);

    int DistinctWords() const { return int(m_words.size()); }
    const QString &Word(int index) const { return m_words[size_t(index)]; }
    int Total(int index) const { return m_totals[size_t(index)]; }
    // 0 when the column does not hold the word.
    int ColumnCount(int column, int index) const;

private:
    int TallyFolded(QStringView text, int column);

    CWordFilter m_filter;
    CWordDelimiterTable m_delimiters;
    bool m_fold;
    std::deque<QString> m_words; // stable storage behind the index's views
    std::vector<int> m_totals;
    std::unordered_map<QStringView, int, StringViewHash> m_index;
    std::vector<std::unordered_map<int, int>> m_columns;
};
