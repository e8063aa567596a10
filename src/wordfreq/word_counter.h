#pragma once

#include "data/word_analysis.h"
#include "wordfreq/word_text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <unordered_map>
#include <vector>

// Lower case of every UTF-16 unit by the project's character set, as a
// table, so that a count folds each character with one read; it gives what
// MakeLowerByCharset gives (surrogate pairs are folded by the caller).
class CFoldTable
{
public:
    explicit CFoldTable(int charSet);
    char16_t operator[](char16_t c) const { return m_table[c]; }

private:
    std::vector<char16_t> m_table;
};

// Distinct words with a number each, in a flat hash table over one block of
// characters, so that looking up a word of a text allocates nothing.
class CWordTable
{
public:
    CWordTable();
    // The word's number, or -1 when it is not in the table.
    int Find(const char16_t *word, int length, quint32 hash) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const int slot = m_slots[at];
            if (slot == 0)
                return -1;
            const Entry &e = m_entries[size_t(slot - 1)];
            if (e.hash != hash || e.length != length)
                continue;
            // Words are short: comparing in place beats a call to memcmp.
            const char16_t *stored = m_chars.data() + e.offset;
            int i = 0;
            while (i < length && stored[i] == word[i])
                ++i;
            if (i == length)
                return slot - 1;
        }
    }
    // The word's number, added when missing.
    int Insert(const char16_t *word, int length, quint32 hash)
    {
        const int found = Find(word, length, hash);
        return found >= 0 ? found : Add(word, length, hash);
    }
    int Size() const { return int(m_entries.size()); }
    QString Word(int index) const;

    // The hash of a word, taken a character at a time as the word is read:
    // Step for each character from 0, then Finish. A rotation and an xor a
    // character keep the reading loop short; Finish mixes the bits.
    static quint64 Step(quint64 h, char16_t c) { return ((h << 7) | (h >> 57)) ^ c; }
    static quint32 Finish(quint64 h, int length)
    {
        h ^= quint64(length) << 58;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return quint32(h);
    }
    static quint32 Hash(const char16_t *word, int length)
    {
        quint64 h = 0;
        for (int i = 0; i < length; ++i)
            h = Step(h, word[i]);
        return Finish(h, length);
    }

private:
    struct Entry {
        quint32 hash;
        quint32 offset;
        int length;
    };
    int Add(const char16_t *word, int length, quint32 hash);
    void Grow();

    std::vector<Entry> m_entries;
    std::vector<int> m_slots; // entry index + 1; 0 is free
    std::vector<char16_t> m_chars;
};

// Which runs of a text the word count takes: 1 to 63 characters, at least
// the minimum length, and not on the stop list (when it is used). The stop
// list is looked up in a hash table made once per count.
class CWordFilter
{
public:
    CWordFilter(const WordAnalysisSettings &settings, const QStringList &stopList);
    // `run` is folded already when the count folds.
    bool Takes(QStringView run) const;
    bool LengthTaken(int length) const
    {
        return length > 0 && length <= MAX_WORD_CHARS && length >= m_minChars;
    }
    bool UsesStopWords() const { return m_useStopList && m_stopWords.Size() > 0; }
    bool IsStopWord(const char16_t *folded, int length, quint32 hash) const
    {
        return m_stopWords.Find(folded, length, hash) >= 0;
    }

private:
    int m_minChars;
    bool m_caseSensitive;
    bool m_useStopList;
    CWordTable m_stopWords;
};

// The word counts of one count: every distinct word with its total, and its
// count in each column (text or text set) that holds it.
class CWordCounter
{
public:
    CWordCounter(const WordAnalysisSettings &settings, const QStringList &stopList, int columns);

    // Splits the plain text into words and adds each taken word to the
    // totals and, for column >= 0, to that column; folds unless the count
    // keeps letter case. Returns the number of words taken.
    int Tally(const QString &plainText, int column);

    int DistinctWords() const { return m_words.Size(); }
    QString Word(int index) const { return m_words.Word(index); }
    int Total(int index) const { return m_totals[size_t(index)]; }
    // 0 when the column does not hold the word.
    int ColumnCount(int column, int index) const;

private:
    void TakeWord(const char16_t *word, int length, quint64 hash, const char16_t *folded,
                  quint64 foldedHash, std::unordered_map<int, int> *column, int &taken);

    CWordFilter m_filter;
    CWordDelimiterTable m_delimiters;
    CFoldTable m_fold;
    bool m_folding;
    // For every UTF-16 unit: the character as counted (folded unless case is
    // kept) in the low 16 bits, CHAR_DELIMITER when it parts words,
    // CHAR_HIGH_SURROGATE when it may begin a pair; one read a character.
    static constexpr quint32 CHAR_DELIMITER = 1u << 16;
    static constexpr quint32 CHAR_HIGH_SURROGATE = 1u << 17;
    // CHAR_WORD when it can make a word (IsWordCharacter).
    static constexpr quint32 CHAR_WORD = 1u << 18;
    std::vector<quint32> m_chars;
    CWordTable m_words;
    std::vector<int> m_totals;
    std::vector<std::unordered_map<int, int>> m_columns;
};
