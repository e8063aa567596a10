#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <functional>

// The longest word the counts take; a longer run is skipped whole.
constexpr int MAX_WORD_CHARS = 63;

// Prepares a text for splitting into words: folded to lower case by the
// project's character set when asked, every word delimiter turned into a
// blank, and one blank appended so that every word ends with a blank.
void NormalizeWordText(QString &text, bool fold);

// Whether a character can make a word: a letter, a digit or a mark, or
// half of a surrogate pair. A run of dashes, dots or other punctuation and
// symbols alone ("–", "·") is no word.
// The figure, en, em and horizontal-bar dashes stand between words and
// numbers ("06:00–09:30"), never inside a word as the hyphen does: they part
// words whatever the user's delimiters are.
inline bool IsWordDash(char16_t c)
{
    return c >= 0x2012 && c <= 0x2015;
}
inline bool IsWordCharacter(char16_t c)
{
    const QChar ch(c);
    return ch.isLetterOrNumber() || ch.isMark() || ch.isSurrogate();
}
inline bool HasWordCharacter(QStringView run)
{
    for (QChar c : run)
        if (IsWordCharacter(c.unicode()))
            return true;
    return false;
}

// Number of words of 1 to 63 characters, without folding, minimum length or
// stop list.
int CountWordsInText(const QString &text);

// The word delimiters as a lookup table, made once per count from the
// configured set, so that splitting a text is one pass with one table read
// per character. The blank always delimits.
class CWordDelimiterTable
{
public:
    CWordDelimiterTable();
    bool IsDelimiter(char16_t c) const { return (m_bits[c >> 6] >> (c & 63)) & 1U; }

private:
    std::array<quint64, 1024> m_bits{};
};

// Calls `take` for every blank- or delimiter-separated run of the (already
// folded, when folding is wanted) text, in text order. Runs are views into
// the text. Equivalent to normalising and splitting at blanks.
template <class F> void ForEachWordRun(QStringView text, const CWordDelimiterTable &delimiters, F &&take)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (delimiters.IsDelimiter(data[i])) {
            if (start >= 0) {
                take(text.mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        take(text.mid(start));
}
