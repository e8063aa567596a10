#pragma once

// The hits of a lexical search and how they turn back into text: the hit
// record the search engine delivers, the rows of the search-hits topic (9),
// and the widget-free rules by which a hit is widened to its sentence or to a
// range of paragraphs. The document's hit output and autocoding
// (tal_doc_search.cpp) and the windows that list hits build on these.
//
// Positions are character positions of the text's plain text in the
// program's position model (a paragraph end is one "\r"; the text does not
// end with a paragraph mark of its own).

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>

class CTopicStore;
class RowCursor;

// One match of a search, in the order found.
struct SearchHit {
    std::int32_t m_nTerm = 0;      // index of the term in the engine's term list
    std::int32_t m_nTextId = 0;    // the text, or the memo in a memo search
    std::int32_t m_nColor = 0;     // the text's colour index; 0 for memos
    std::int32_t m_nParagraph = 0; // 1-based paragraph of the match, 0 outside every one
    std::int32_t m_nStart = 0;
    std::int32_t m_nEnd = -1; // -1: start + the length of the term
    bool operator==(const SearchHit &) const = default;
};

// Fields of the search-hits topic.
namespace HitField
{
inline constexpr int ID = 0;
inline constexpr int TYPE = 1;    // colour index of the text
inline constexpr int TEXT_ID = 2; // link to the texts
inline constexpr int TERM = 3;    // 63 characters
inline constexpr int START = 4;
inline constexpr int END = 5;
inline constexpr int PARAGRAPH = 6; // 1-based
inline constexpr int CATEGORY = 7;  // link to the dictionary categories
} // namespace HitField

inline constexpr int HIT_TERM_CHARS = 63;

// One row of the search-hits topic as the output reads it.
struct SearchHitRow {
    int id = 0;
    int textId = 0;
    QString term;
    int start = 0;
    int end = 0;
    int paragraph = 0;
    bool ReadFrom(const RowCursor &row);
};

// Reads a hit row; false when there is none of that key.
bool ReadSearchHitRow(CTopicStore &store, int hitId, SearchHitRow &hit);

// The number of different texts among the rows of the search-hits topic.
int CountSearchHitTexts(const CTopicStore &store);

// Replaces every row of the search-hits topic by one row per hit, in order:
// Type the colour, the text, the term of the hit cut to 63 characters, start,
// end (start + the term's length where the hit says -1), paragraph, category
// 0. Memory only. Returns the number of different texts among the hits; the
// ids of the rows written go to `rowIds` when given.
int StoreSearchHits(CTopicStore &store, const QVector<SearchHit> &hits, const QStringList &terms,
                    QList<int> *rowIds = nullptr);

// -- sentences --

// Where the sentence holding position h starts: after the nearest "\n", "\r",
// ".", "!" or "?" at or before h and the blanks, breaks and marks that follow
// it; 0 when there is none. A period inside a number or date ("3.150",
// "22.11.2023"), inside or after a short abbreviation ("z.B.") or after an
// initial ("A.") or before a number ("no. 3") is no mark.
int SentenceStartOf(const QString &text, int h);
// Whether the period before `from` ends a sentence. It does not when another
// period follows within two characters or without a blank between, before any
// line break, "!" or "?" (abbreviations such as "e.g." and numbers such as
// "1.5"); `next` then holds the position after the chain's last period.
bool PeriodEndsSentence(const QString &text, int from, int &next);
// The end (exclusive) of the sentence that holds position h, with the
// abbreviation rule: a ".", "!" or "?" that ends it is included, a line break
// is not; the text's end at the latest.
int SentenceEndOf(const QString &text, int h);
// The end as autocoding takes it: the first "\r", "\n", ".", "!" or "?" from h
// that ends a sentence (periods of numbers, dates, short abbreviations and
// initials do not), marks included, breaks not.
int CodingSentenceEndOf(const QString &text, int h);

// The sentence range [from, to) of the hit start..end: from the start of the
// sentence of its first character to the end of the sentence of its last (as
// autocoding takes it with `coding`), so that it always holds the whole hit.
void HitSentenceRange(const QString &text, int start, int end, bool coding, int &from, int &to);

// -- paragraph ranges --

// The 0-based paragraphs first..last of a hit with `before` paragraphs before
// and `after` after it, within the text's bounds pairs. The hit's paragraph
// number is used when it names a paragraph of the text, else the paragraph
// holding `start`. False when the text has no paragraphs.
bool HitParagraphRange(const QVector<int> &bounds, int paragraph, int start, int before, int after,
                       int &first, int &last);

struct HitParagraphBlock {
    int first = 0;
    int last = 0;
    QString terms; // one line per hit, the later hit's term first
    bool Overlaps(const HitParagraphBlock &other) const
    {
        return last >= other.first && other.last >= first;
    }
};

// Adds a hit's block to the blocks of one text: while a block overlaps
// another, the later one takes the union and lists its own terms before the
// earlier one's, and the earlier one goes.
void AddParagraphBlock(QList<HitParagraphBlock> &blocks, const HitParagraphBlock &block);
