#include "data/search_hits.h"

#include "data/coding_snapshot.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_store.h"
#include "platform/text_utils.h"

#include <QSet>

#include <algorithm>

namespace
{

bool IsSentenceMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

bool IsBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Quotes and brackets that close what a sentence quoted or put in brackets:
// „…“ and »…« (German), “…” and ‘…’, «…» and ‹…›, straight quotes.
bool IsCloser(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u')':
    case u']':
    case u'}':
    case 0x201C: // “
    case 0x201D: // ”
    case 0x2018: // ‘
    case 0x2019: // ’
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x2039: // ‹
    case 0x203A: // ›
        return true;
    default:
        return false;
    }
}

// The position after the quotes and brackets that stand right after a
// sentence's end mark at `at` - 1: they close the sentence and belong to it.
// A blank ends the run: what comes after it opens the next sentence.
int AfterClosers(const QString &text, int at)
{
    const int length = int(text.size());
    if (at <= 0 || at > length || !IsSentenceMark(text.at(at - 1)))
        return at;
    while (at < length && IsCloser(text.at(at)))
        ++at;
    return at;
}

// Whether the period at i closes a chain of numbers such as a date without
// its year ("22.11.") and the sentence runs on: a lower-case word (or a
// comma) follows. Before a capital such a period ends the sentence.
bool ClosesNumberChainInSentence(const QString &text, int i)
{
    const int length = int(text.size());
    int j = i - 1;
    bool inner = false;
    while (j >= 0 && (text.at(j).isDigit() || text.at(j) == u'.')) {
        if (text.at(j) == u'.') {
            // Two periods in a row, or one without a digit before, end the chain.
            if (j == 0 || !text.at(j - 1).isDigit() || text.at(j + 1) == u'.')
                return false;
            inner = true;
        }
        --j;
    }
    if (!inner || !text.at(i - 1).isDigit() || (j >= 0 && text.at(j).isLetter()))
        return false;
    int k = i + 1;
    while (k < length && text.at(k) == u' ')
        ++k;
    if (k >= length)
        return false;
    const QChar next = text.at(k);
    return next.isLower() || next == u',' || next == u';';
}

// A period inside a number or a date ("3.150", "22.11.2023"), at the end of
// a date without its year before a lower-case word ("am 22.11. und"), inside
// or at the end of a short abbreviation ("z.B.", "e.g.") or after an initial
// ("Pflegekraft A. dokumentiert") does not end a sentence.
bool IsInnerPeriod(const QString &text, int i)
{
    const int length = int(text.size());
    if (i <= 0 || i >= length || text.at(i) != u'.')
        return false;
    const QChar before = text.at(i - 1);
    const QChar after = i + 1 < length ? text.at(i + 1) : QChar();
    if (before.isDigit() && after.isDigit())
        return true;
    // A number after a blank belongs to what the period closes ("no. 3",
    // "S. 12"), as the day and month of a date do.
    int k = i + 1;
    while (k < length && text.at(k) == u' ')
        ++k;
    if (k > i + 1 && k < length && text.at(k).isDigit())
        return true;
    if (before.isDigit() && ClosesNumberChainInSentence(text, i))
        return true;
    if (before.isLetter() && after.isLetter())
        return true;
    // The word before is a chain of one- or two-letter pieces joined by periods.
    int pieces = 0, run = 0;
    for (int j = i - 1; j >= 0; --j) {
        const QChar c = text.at(j);
        if (c.isLetter()) {
            if (++run > 2)
                return false;
        } else if (c == u'.') {
            if (run == 0)
                return false;
            ++pieces;
            run = 0;
        } else {
            break;
        }
    }
    // A single capital letter standing as a word is an initial.
    if (run == 1 && pieces == 0)
        return before.isUpper() && (i < 2 || !text.at(i - 2).isLetterOrNumber());
    return run > 0 && pieces >= 1;
}

bool EndsSentence(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c == u'.')
        return !IsInnerPeriod(text, i);
    return IsSentenceMark(c);
}

} // namespace

bool SearchHitRow::ReadFrom(const RowCursor &row)
{
    if (row.IsEmpty())
        return false;
    id = row.GetKey();
    textId = row.GetInt(HitField::TEXT_ID);
    term = row.GetText(HitField::TERM);
    start = row.GetInt(HitField::START);
    end = row.GetInt(HitField::END);
    paragraph = row.GetInt(HitField::PARAGRAPH);
    return true;
}

bool ReadSearchHitRow(CTopicStore &store, int hitId, SearchHitRow &hit)
{
    RowCursor row;
    return hitId > 0 && store.ReadRow(TOPIC_SEARCH_HITS, hitId, row, false) && hit.ReadFrom(row);
}

int StoreSearchHits(CTopicStore &store, const QVector<SearchHit> &hits, const QStringList &terms,
                    QList<int> *rowIds)
{
    CTopic *topic = store.GetTopic(TOPIC_SEARCH_HITS);
    if (rowIds)
        rowIds->clear();
    if (!topic)
        return 0;
    topic->ClearRows();
    QSet<int> texts;
    for (const SearchHit &hit : hits) {
        const QString term =
            hit.m_nTerm >= 0 && hit.m_nTerm < terms.size() ? terms.at(hit.m_nTerm) : QString();
        RowCursor row;
        if (!store.NewRow(TOPIC_SEARCH_HITS, row, 0))
            break;
        const int key = row.GetKey();
        row.SetInt(HitField::TYPE, hit.m_nColor);
        row.SetInt(HitField::TEXT_ID, hit.m_nTextId);
        row.SetText(HitField::TERM, term.left(HIT_TERM_CHARS));
        row.SetInt(HitField::START, hit.m_nStart);
        row.SetInt(HitField::END, hit.m_nEnd == -1 ? hit.m_nStart + int(term.size()) : hit.m_nEnd);
        row.SetInt(HitField::PARAGRAPH, hit.m_nParagraph);
        row.SetInt(HitField::CATEGORY, 0);
        if (!row.WriteRow(false, false))
            continue;
        if (rowIds)
            rowIds->append(key);
        texts.insert(hit.m_nTextId);
    }
    return int(texts.size());
}

int CountSearchHitTexts(const CTopicStore &store)
{
    if (!store.GetTopic(TOPIC_SEARCH_HITS))
        return 0;
    const CRowScanner rows(store, TOPIC_SEARCH_HITS, {HitField::TEXT_ID});
    QSet<int> texts;
    for (int r = 0; r < rows.GetRowCount(); ++r)
        texts.insert(rows.Get(r, 0));
    return int(texts.size());
}

int SentenceStartOf(const QString &text, int h)
{
    const int length = int(text.size());
    if (length == 0)
        return 0;
    h = std::clamp(h, 0, length - 1);
    int mark = -1;
    for (int i = h; i >= 0; --i) {
        const QChar c = text.at(i);
        if (IsBreak(c) || EndsSentence(text, i)) {
            mark = i;
            break;
        }
    }
    if (mark < 0)
        return 0;
    // The quotes that close the sentence before belong to it.
    int start = IsBreak(text.at(mark)) ? mark + 1 : AfterClosers(text, mark + 1);
    while (start < length) {
        const QChar c = text.at(start);
        if (c != u' ' && !IsBreak(c) && !IsSentenceMark(c))
            break;
        ++start;
    }
    // A hit that itself begins with a mark or a blank stays in its sentence.
    return std::min(start, h);
}

bool PeriodEndsSentence(const QString &text, int from, int &next)
{
    const int length = int(text.size());
    next = -1;
    int run = from;
    bool blank = false;
    for (int i = std::max(from, 0); i < length; ++i) {
        const QChar c = text.at(i);
        if (c == u'.') {
            if (i - run >= 2 && blank)
                return next < 0;
            next = i + 1;
            run = i + 1;
            blank = false;
        } else if (c == u' ') {
            blank = true;
        } else if (IsBreak(c) || c == u'!' || c == u'?') {
            return next < 0;
        }
    }
    // The text's end closes a chain as a line break does: the sentence runs
    // on to it.
    return next < 0;
}

int SentenceEndOf(const QString &text, int h)
{
    const int length = int(text.size());
    int e = std::max(h, 0);
    while (e < length) {
        const QChar c = text.at(e);
        if (c == u'.' && IsInnerPeriod(text, e)) {
            ++e;
        } else if (c == u'.') {
            int next = -1;
            if (PeriodEndsSentence(text, e + 1, next))
                return e + 1;
            e = next;
        } else if (IsBreak(c)) {
            return e;
        } else if (c == u'!' || c == u'?') {
            return e + 1;
        } else {
            ++e;
        }
    }
    return length;
}

int CodingSentenceEndOf(const QString &text, int h)
{
    const int length = int(text.size());
    for (int e = std::max(h, 0); e < length; ++e) {
        const QChar c = text.at(e);
        if (IsBreak(c))
            return e;
        if (EndsSentence(text, e))
            return e + 1;
    }
    return length;
}

void HitSentenceRange(const QString &text, int start, int end, bool coding, int &from, int &to)
{
    const int length = int(text.size());
    const int first = std::clamp(std::min(start, end), 0, length);
    const int stop = std::clamp(std::max(start, end), first, length);
    // The sentence of the hit's first character up to that of its last.
    const int last = std::max(first, stop - 1);
    from = SentenceStartOf(text, first);
    to = coding ? CodingSentenceEndOf(text, last) : SentenceEndOf(text, last);
    // A quoted sentence ends with its closing quote, not with its period.
    to = AfterClosers(text, to);
    // A hit that ends with a line break keeps it.
    to = std::clamp(std::max(to, stop), from, length);
}

bool HitParagraphRange(const QVector<int> &bounds, int paragraph, int start, int before, int after,
                       int &first, int &last)
{
    const int pairs = int(bounds.size() / 2);
    if (pairs <= 0)
        return false;
    int n = paragraph;
    if (n < 1 || n > pairs) {
        n = GetParagraphNumber(start, true, bounds);
        if (n < 1)
            n = start <= 0 ? 1 : pairs;
    }
    first = std::max(0, n - std::max(before, 0) - 1);
    last = std::min(pairs - 1, n - 1 + std::max(after, 0));
    return first <= last;
}

void AddParagraphBlock(QList<HitParagraphBlock> &blocks, const HitParagraphBlock &block)
{
    // The blocks held never overlap each other, so only the new one can
    // overlap any: it absorbs the first block it overlaps, again and again.
    blocks.append(block);
    for (;;) {
        qsizetype i = 0;
        const qsizetype n = blocks.size() - 1;
        while (i < n && !blocks.at(i).Overlaps(blocks.last()))
            ++i;
        if (i == n)
            break;
        HitParagraphBlock &later = blocks.last();
        const HitParagraphBlock &earlier = blocks.at(i);
        later.first = std::min(later.first, earlier.first);
        later.last = std::max(later.last, earlier.last);
        later.terms = later.terms + u'\n' + earlier.terms;
        blocks.removeAt(i);
    }
}
