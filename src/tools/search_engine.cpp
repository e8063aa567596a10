/*
 * Searches plain texts or memos for several terms and collects the hits in m_hits. SearchProject
 * and SearchTexts are the ways in: each calls Prepare, which empties the old results and turns the
 * terms into ready patterns, and then Search, which goes through the keys. Search hands each text
 * to SearchText, which runs FindTerm for every pattern and then drops hits by segment, by presence
 * of all terms or by nearness. A hit names its term by the index in the prepared list, so that
 * list must not change between finding and filtering. Texts go through the cache in chunks if
 * there is one; memos are read row by row.
 */
#include "tools/search_engine.h"

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/plain_text_cache.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/topic_store.h"
#include "platform/progress_text_sink.h"
#include "platform/text_utils.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <limits>
#include <deque>
#include <map>

namespace
{

constexpr int IDS_SEARCH_MEMOS = 57716;
constexpr int IDS_SEARCH_TEXTS = 57734;
constexpr int IDS_SEARCH_PROGRESS = 57741;
constexpr int IDS_SEARCH_PROGRESS_ONE_HIT = 142766;
// A "*" between two fragments spans at most this many characters.
constexpr qsizetype MAX_WILDCARD_SPAN = 100;
// The popup's line moves at most this often; each move repaints.
constexpr qint64 PROGRESS_INTERVAL_MS = 50;

// Forward and Backward have one fragment, at the start or at the end of a word; TwoFragments has
// one on each side of the wildcard.
enum class Shape { Plain, Forward, Backward, TwoFragments };

// One clock for all engines, started at its first use. Only differences between its readings
// matter.
QElapsedTimer &Clock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

} // namespace

// A term made ready for FindTerm. The shape tells which strings are filled: plain for Plain,
// fragment for Forward and Backward, prefix and suffix for TwoFragments.
struct CSearchEngine::Term {
    int kind = SEARCH_PLAIN;
    Shape shape = Shape::Plain;
    QString plain;    // plain: the term as stored
    QString fragment; // word modes: the fragment searched
    QString prefix;   // two fragments
    QString suffix;
};

// The options are copied into the base class, so the changes Prepare makes to the terms do not
// reach the caller's record. The store and the cache are only referred to and must outlive the
// engine; the cache may be null.
CSearchEngine::CSearchEngine(CTopicStore &store, const CSearchOptions &options,
                             CPlainTextCache *cache)
    : CSearchOptions(options), m_store(store), m_cache(cache)
{
    m_progress = [](const QString &line) { SetProgressText(line); };
}

CSearchEngine::~CSearchEngine() = default;

// Must run before each search, since Search itself only adds to m_hits. Dropping empty terms
// shifts the indexes, so a hit's term number counts in this engine's list and not in the caller's.
void CSearchEngine::Prepare()
{
    m_hits.clear();
    m_searched = 0;
    // An empty term would match everywhere without moving on.
    m_terms.removeIf([](const QString &term) { return term.isEmpty(); });
    // Terms and texts are lowered by the same function, here and in SearchText; a different
    // folding on one side would lose hits.
    if (!m_bCaseSensitive) {
        for (QString &term : m_terms)
            term = MakeLowerByCharset(term, g_charSet);
    }
    m_prepared.clear();
    for (const QString &text : std::as_const(m_terms)) {
        Term term;
        QString prefix, suffix;
        term.kind = ParseSearchPattern(text, prefix, suffix);
        switch (term.kind) {
        case SEARCH_WILDCARD_ANY:
        case SEARCH_WILDCARD_ONE:
            // With nothing after the wildcard the term is the start of a word, with nothing before
            // it the end of one.
            if (suffix.isEmpty()) {
                term.shape = Shape::Forward;
                term.fragment = prefix;
            } else if (prefix.isEmpty()) {
                term.shape = Shape::Backward;
                term.fragment = suffix;
            } else {
                term.shape = Shape::TwoFragments;
                term.prefix = prefix;
                term.suffix = suffix;
            }
            break;
        case SEARCH_WORD_START:
            term.shape = Shape::Forward;
            term.fragment = prefix;
            break;
        case SEARCH_WORD_END:
            term.shape = Shape::Backward;
            // For both word modes the parser delivers the fragment in prefix, also where it is the
            // end of a word.
            term.fragment = prefix;
            break;
        default:
            term.shape = Shape::Plain;
            term.plain = text;
            break;
        }
        m_prepared.push_back(term);
    }
    // One look-up per character instead of a walk through the delimiters.
    m_delimiters.assign(0x10000, false);
    m_delimiters[u' '] = true;
    for (QChar c : GetWordDelimiters(true))
        m_delimiters[c.unicode()] = true;
}

// The beginning of the text counts as a delimiter, as the end does in DelimitedAfter. The order of
// the test matters: at s = 0 there is no character before to look at.
bool CSearchEngine::DelimitedBefore(QStringView text, qsizetype s) const
{
    return s <= 0 || IsDelimiter(text[s - 1]);
}

bool CSearchEngine::DelimitedAfter(QStringView text, qsizetype e) const
{
    return e >= text.size() || IsDelimiter(text[e]);
}

// Appends the hits of one term in the order of the text. Positions are offsets into `a`; the end
// is the offset after the last character, or -1 for a plain term, whose length is known from the
// term itself.
void CSearchEngine::FindTerm(const Term &term, int index, QStringView a, const QVector<int> &bounds,
                             int textId, int color, std::vector<SearchHit> &found) const
{
    const qsizetype length = a.size();
    auto accept = [&](qsizetype paragraphAt, qsizetype start, qsizetype end) {
        SearchHit hit;
        hit.m_nTerm = index;
        hit.m_nTextId = textId;
        hit.m_nColor = color;
        hit.m_nParagraph = GetParagraphNumber(int(paragraphAt), true, bounds);
        hit.m_nStart = int(start);
        hit.m_nEnd = int(end);
        found.push_back(hit);
    };

    if (term.shape == Shape::Plain) {
        const QStringView t(term.plain);
        const qsizetype n = t.size();
        if (n == 0)
            return;
        for (qsizetype p = 0;;) {
            const qsizetype s = a.indexOf(t, p);
            if (s < 0)
                return;
            if (!m_bWholeWords || (DelimitedBefore(a, s) && DelimitedAfter(a, s + n)))
                accept(s, s, -1);
            // The search goes on after the match, so hits do not overlap: "aa" in "aaaa" is found
            // at 0 and 2, not at 1.
            p = s + n;
        }
    }

    const bool one = term.kind == SEARCH_WILDCARD_ONE;
    // These shapes are bound to word limits by their nature and do not ask m_bWholeWords.
    if (term.shape == Shape::Forward || term.shape == Shape::Backward) {
        const QStringView f(term.fragment);
        const qsizetype n = f.size();
        for (qsizetype p = 0;;) {
            const qsizetype s = a.indexOf(f, p);
            if (s < 0)
                return;
            p = s + n;
            // With the fragment "go", the text "going go" gives the hits 0 to 5 and 6 to 8: the
            // rest of the word may be empty.
            if (term.shape == Shape::Forward) {
                if (!DelimitedBefore(a, s))
                    continue;
                // The word runs on after the fragment to the next delimiter.
                qsizetype e = s + n;
                while (e < length && !IsDelimiter(a[e]))
                    ++e;
                // The one-character wildcard wants exactly one more character in the word: "gos"
                // fits the fragment "go", while "go" and "going" do not.
                if (one && e - s - n != 1)
                    continue;
                accept(s, s, e);
            } else {
                if (!DelimitedAfter(a, s + n))
                    continue;
                // Walks back to the start of the word: for "ing" in "going" the fragment is at 2,
                // b ends at -1 and the hit is 0 to 5.
                qsizetype b = s - 1;
                while (b >= 0 && !IsDelimiter(a[b]))
                    --b;
                if (one && s - b - 1 != 1)
                    continue;
                // The paragraph is looked up at the fragment, while the hit starts at the
                // beginning of the word.
                accept(s, b + 1, s + n);
            }
        }
    }

    // Two fragments: the prefix, then the suffix later in the text.
    const QStringView pre(term.prefix), suf(term.suffix);
    qsizetype nextSuffix = -2; // the first suffix at or after suffixFrom; -1 none
    qsizetype suffixFrom = 0;
    for (qsizetype p = 0;;) {
        const qsizetype s = a.indexOf(pre, p);
        if (s < 0)
            return;
        // Set before the tests, so that each `continue` below goes on behind this prefix and the
        // loop moves forward.
        p = s + pre.size();
        qsizetype t;
        if (one) {
            // Exactly one character between the fragments.
            t = p + 1;
            // The length is tested first, so that the comparison does not run past the end. For
            // "a" and "c" in "abc", p is 1 and t is 2, and the hit is 0 to 3.
            if (t + suf.size() > length || a.mid(t, suf.size()) != suf)
                continue;
        } else {
            // The search positions only grow, so the suffix found last still
            // answers until the search passes it.
            if (nextSuffix == -2 || (nextSuffix >= 0 && nextSuffix < p) ||
                (nextSuffix == -1 && p < suffixFrom)) {
                nextSuffix = a.indexOf(suf, p);
                suffixFrom = p;
            }
            t = nextSuffix;
            // No suffix from here on means none for any later prefix either, so the term is done.
            if (t < 0)
                return;
            // The limit covers the whole hit, both fragments included. A later prefix may still be
            // close enough: with prefixes at 0 and 90 and a suffix of 3 characters at 120, the
            // first would span 123 and is passed over, the second spans 33 and is taken.
            if (t + suf.size() - s > MAX_WILDCARD_SPAN)
                continue;
        }
        const qsizetype e = t + suf.size();
        if (m_bWholeWords) {
            if (!DelimitedBefore(a, s) || !DelimitedAfter(a, e))
                continue;
            // The match must also lie within a single word, because a wildcard could otherwise
            // reach from the start of one word to the end of another.
            bool oneWord = true;
            for (qsizetype i = s; i < e && oneWord; ++i)
                oneWord = !IsDelimiter(a[i]);
            if (!oneWord)
                continue;
        }
        accept(s, s, e);
        p = e;
    }
}

// Keeps the hits that start inside a segment of this text. The segments must be grouped by text,
// because only the first run of entries with this id is used.
void CSearchEngine::FilterBySegments(int textId, const CSegmentRefArray &segments,
                                     std::vector<SearchHit> &found) const
{
    auto first = std::find_if(segments.begin(), segments.end(),
                              [textId](const SegmentRef &s) { return s.TextID == textId; });
    if (first == segments.end()) {
        found.clear();
        return;
    }
    auto last = first;
    while (last != segments.end() && last->TextID == textId)
        ++last;
    std::erase_if(found, [&](const SearchHit &hit) {
        // Both ends of a segment belong to it, and only the start of the hit counts: with a
        // segment from 10 to 20, a hit at 20 stays even if it ends later, and one at 21 goes.
        for (auto it = first; it != last; ++it)
            if (it->StartChar <= hit.m_nStart && hit.m_nStart <= it->FinishChar)
                return false;
        return true;
    });
}

// All or nothing for one text: if a single term has no hit left, the hits of all the others go
// too.
void CSearchEngine::FilterAllTerms(std::vector<SearchHit> &found) const
{
    std::vector<bool> seen(m_prepared.size(), false);
    for (const SearchHit &hit : found)
        seen[size_t(hit.m_nTerm)] = true;
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        found.clear();
}

void CSearchEngine::FilterNear(std::vector<SearchHit> &found) const
{
    // A hit stays while every other term has a hit less than the distance
    // away in paragraphs. Removing a hit can only take support from others,
    // so the hits that stay do not depend on the order of removal: each hit
    // is looked at again only when a paragraph near it lost its last hit of a
    // term.
    const int terms = int(m_prepared.size());
    // A single term has no other to be near to, so its hits stay whatever the distance.
    if (terms <= 1 || found.empty())
        return;
    // The distance may come from a search file or the user's typing: a
    // distance beyond any paragraph number reaches every paragraph.
    const int d = std::min(m_nNearDistance, std::numeric_limits<int>::max() / 4);
    // No paragraph is less than 0 away from another, so nothing could stay.
    if (d <= 0) {
        found.clear();
        return;
    }
    // Per term: paragraph -> the hits there (indexes into `found`).
    std::vector<std::map<int, std::vector<int>>> at{size_t(terms)};
    std::vector<std::map<int, int>> alive{size_t(terms)};
    for (int i = 0; i < int(found.size()); ++i) {
        at[size_t(found[i].m_nTerm)][found[i].m_nParagraph].push_back(i);
        ++alive[size_t(found[i].m_nTerm)][found[i].m_nParagraph];
    }
    auto supported = [&](const SearchHit &hit) {
        // A distance of 1 means the same paragraph; 3 reaches from paragraph 8 to 12 for a hit in
        // 10.
        const int lo = int(std::max<qint64>(qint64(hit.m_nParagraph) - d + 1, INT_MIN));
        const int hi = int(std::min<qint64>(qint64(hit.m_nParagraph) + d - 1, INT_MAX));
        for (int t = 0; t < terms; ++t) {
            if (t == hit.m_nTerm)
                continue;
            // The first paragraph at or after the lower end decides: if it lies beyond the upper
            // end, the term has nothing in range.
            const auto near = alive[size_t(t)].lower_bound(lo);
            if (near == alive[size_t(t)].end() || near->first > hi)
                return false;
        }
        return true;
    };
    std::vector<bool> removed(found.size(), false);
    std::deque<int> pending;
    for (int i = 0; i < int(found.size()); ++i)
        pending.push_back(i);
    // Example with distance 2 and terms 0, 1 and 2 in paragraphs 5, 6 and 7: the hit in 5 does not
    // reach 7 and goes, the hit in 6 then lacks term 0 and goes, and the one in 7 has nothing
    // left. The loop ends because a paragraph can lose its last hit of a term only once.
    while (!pending.empty()) {
        const int i = pending.front();
        pending.pop_front();
        if (removed[size_t(i)] || supported(found[size_t(i)]))
            continue;
        removed[size_t(i)] = true;
        const SearchHit &hit = found[size_t(i)];
        auto &counts = alive[size_t(hit.m_nTerm)];
        auto count = counts.find(hit.m_nParagraph);
        // While the paragraph has another hit of this term, its neighbours are supported as before
        // and need no second look.
        if (--count->second > 0)
            continue;
        // An emptied paragraph must leave the map, since `supported` takes the mere presence of an
        // entry as a standing hit.
        counts.erase(count);
        const int lo = int(std::max<qint64>(qint64(hit.m_nParagraph) - d + 1, INT_MIN));
        const int hi = int(std::min<qint64>(qint64(hit.m_nParagraph) + d - 1, INT_MAX));
        // Nearness works both ways, so the hits that relied on this paragraph lie in the same
        // range around it. A hit may be queued twice; the test for removed ones makes that
        // harmless.
        for (int t = 0; t < terms; ++t) {
            if (t == hit.m_nTerm)
                continue;
            for (auto it = at[size_t(t)].lower_bound(lo);
                 it != at[size_t(t)].end() && it->first <= hi; ++it)
                for (int j : it->second)
                    if (!removed[size_t(j)])
                        pending.push_back(j);
        }
    }
    std::vector<SearchHit> kept;
    kept.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        if (!removed[i])
            kept.push_back(found[i]);
    found.swap(kept);
}

// Returns how many hits of this text were kept. They are added term by term, so m_hits is not
// sorted by position within a text.
int CSearchEngine::SearchText(int textId, int color, const QString &text, const QVector<int> &bounds,
                              const CSegmentRefArray &segments)
{
    // The bounds belong to the text as passed in, and the hits are positions in the lowered copy,
    // so lowering has to keep every character in its place.
    const QString folded = m_bCaseSensitive ? text : MakeLowerByCharset(text, g_charSet);
    std::vector<SearchHit> found;
    for (int i = 0; i < int(m_prepared.size()); ++i)
        FindTerm(m_prepared[size_t(i)], i, folded, bounds, textId, color, found);
    // The segments go first, so that the filters below count only hits inside them: a term found
    // only outside the segments is a missing term.
    if (m_bConditions && !m_bInMemos && m_bInRetrievedSegments && m_bOnlyActivated)
        FilterBySegments(textId, segments, found);
    if (m_bAllTerms) {
        if (m_bNear)
            FilterNear(found);
        else
            FilterAllTerms(found);
    }
    for (const SearchHit &hit : found)
        m_hits.append(hit);
    return int(found.size());
}

// Forced calls ignore the interval; they draw the first and the last line, so the final numbers
// are shown however fast the search ends.
void CSearchEngine::Progress(int searched, bool force)
{
    if (!m_progress)
        return;
    const qint64 now = Clock().elapsed();
    if (!force && m_lastProgress >= 0 && now - m_lastProgress < PROGRESS_INTERVAL_MS)
        return;
    m_lastProgress = now;
    m_progress(UiFormat(
        UiString(CountedStringId(m_hits.size(), IDS_SEARCH_PROGRESS_ONE_HIT, IDS_SEARCH_PROGRESS)),
        {m_progressTitle, QString::number(searched), QString::number(m_hits.size())}));
}

// Keys without a readable row are passed over and do not count as searched. `conditions` set to
// false switches off the tests for activation and segments.
bool CSearchEngine::Search(const QList<int> &keys, bool memos, bool conditions,
                           const CSegmentRefArray &segments)
{
    m_bConditions = conditions;
    m_progressTitle = UiString(memos ? IDS_SEARCH_MEMOS : IDS_SEARCH_TEXTS);
    m_lastProgress = -1;
    Progress(0, true);
    const bool byActivation = conditions && !memos && m_bOnlyActivated;
    const bool bySegments = byActivation && m_bInRetrievedSegments;
    if (!memos && m_cache) {
        // Texts go in chunks: the rows say which to search, the cache makes
        // the missing plain texts of a chunk at once (on several threads),
        // then the chunk is searched.
        constexpr qsizetype CHUNK = 64;
        // 150 keys make chunks of 64, 64 and 22; mid returns what is left at the end.
        for (qsizetype from = 0; from < keys.size(); from += CHUNK) {
            QList<int> wanted;
            QList<int> colors;
            for (int key : keys.mid(from, CHUNK)) {
                RowCursor row;
                if (!m_store.ReadRow(TOPIC_TEXTS, key, row, false))
                    continue;
                if (byActivation && !(row.GetInt(TextField::STATE) & ROW_STATE_ACTIVE))
                    continue;
                // A text without a segment would lose all its hits in FilterBySegments anyway, so
                // its plain text need not be made.
                if (bySegments && !TextHasSegment(segments, key))
                    continue;
                // The two lists run in parallel: the colour at i belongs to the text at i.
                wanted.append(key);
                colors.append(row.GetInt(TextField::TYPE));
            }
            m_cache->Prefetch(wanted);
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                const auto entry = m_cache->Get(wanted.at(i));
                ++m_searched;
                // A text without content counts as searched but is not looked through.
                if (entry && !entry->text.isEmpty())
                    SearchText(wanted.at(i), colors.at(i), entry->text, entry->bounds, segments);
                Progress(m_searched, false);
            }
        }
        Progress(m_searched, true);
        return true;
    }
    // The way for memos, and for texts when there is no cache: each plain text is made from its
    // row and dropped after the search.
    for (int key : keys) {
        RowCursor row;
        std::shared_ptr<const PlainTextEntry> entry;
        int color = 0;
        if (memos) {
            if (!m_store.ReadRow(TOPIC_MEMOS, key, row, true))
                continue;
            entry = CPlainTextCache::MakeEntry(GetRowBlob(row, MEMO_FIELD_RTF));
        } else {
            if (!m_store.ReadRow(TOPIC_TEXTS, key, row, true))
                continue;
            if (byActivation && !(row.GetInt(TextField::STATE) & ROW_STATE_ACTIVE))
                continue;
            if (bySegments && !TextHasSegment(segments, key))
                continue;
            color = row.GetInt(TextField::TYPE);
            entry = CPlainTextCache::MakeEntry(GetRowBlob(row, TextField::TEXT));
        }
        // The entry is made from the row's blob, so the row can be freed only after that; it is
        // not held during the search.
        row.Free();
        ++m_searched;
        if (entry && !entry->text.isEmpty())
            SearchText(key, color, entry->text, entry->bounds, segments);
        Progress(m_searched, false);
    }
    Progress(m_searched, true);
    return true;
}

// Searches all texts or all memos, as the options say, with the conditions on. False means that
// the keys could not be listed; m_hits is empty then.
bool CSearchEngine::SearchProject(const CSegmentRefArray &segments)
{
    Prepare();
    const int topic = m_bInMemos ? TOPIC_MEMOS : TOPIC_TEXTS;
    CIdArray keys;
    if (!m_store.GetTopic(topic) || !m_store.ListKeys(topic, keys))
        return false;
    return Search(keys, m_bInMemos, true, segments);
}

// Searches just the listed texts, activated or not and without regard to segments. The settings
// for case, whole words, all terms and nearness still apply.
bool CSearchEngine::SearchTexts(const QList<int> &textIds)
{
    Prepare();
    // The listed ids are texts, whatever the options say.
    m_bInMemos = false;
    if (!m_store.GetTopic(TOPIC_TEXTS))
        return false;
    return Search(textIds, false, false, CSegmentRefArray());
}

// Gives each id once, in the order of its first hit. After a search in memos the ids are those of
// memos, since SearchText gets their keys.
void CSearchEngine::GetHitTextIds(QList<int> &ids) const
{
    ids.clear();
    QSet<int> seen;
    for (const SearchHit &hit : m_hits) {
        if (!seen.contains(hit.m_nTextId)) {
            seen.insert(hit.m_nTextId);
            ids.append(hit.m_nTextId);
        }
    }
}

// Looks through the whole array, so unlike FilterBySegments it does not need the segments grouped
// by text.
bool TextHasSegment(const CSegmentRefArray &segments, int textId)
{
    return std::any_of(segments.begin(), segments.end(),
                       [textId](const SegmentRef &s) { return s.TextID == textId; });
}
