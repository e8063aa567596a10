/*
 * Finds dictionary words in text in two ways that follow the same rules. FindDictionaryWordDirect
 * walks the text for one word and keeps its hits in a sorted array. CDictionaryMatcher compiles
 * all words into fragment indexes first; for each piece, Match scans the fragments, Candidates
 * pairs and checks them word by word, and CHitSet refuses duplicates. Both ways split patterns
 * with SplitPattern and share the span limit, so a change to the checks in one must be made in the
 * other too.
 */
#include "wordfreq/dictionary_matcher.h"

#include "platform/text_utils.h"

#include <algorithm>

namespace
{

// Two-part patterns accept a right part that ends this far after the left
// part's start at most.
constexpr int MAX_WILDCARD_SPAN = 100;

// A pattern with one fragment keeps it in `left`, whichever side it came from; beginCheck and
// endCheck remember whether it must stand at the start or the end of a word.
struct PatternParts {
    int mode = SEARCH_PLAIN;
    QString left;
    QString right;
    bool beginCheck = false;
    bool endCheck = false;
};

PatternParts SplitPattern(const QString &word)
{
    PatternParts parts;
    parts.mode = ParseSearchPattern(word, parts.left, parts.right);
    // A plain word is searched as one trimmed text; whatever the parser put into the two parts is
    // replaced.
    if (parts.mode == SEARCH_PLAIN) {
        parts.left = word.trimmed();
        parts.right.clear();
        return parts;
    }
    const bool wildcard = parts.mode == SEARCH_WILDCARD_ANY || parts.mode == SEARCH_WILDCARD_ONE;
    parts.beginCheck = parts.mode == SEARCH_WORD_START || (wildcard && parts.right.isEmpty());
    parts.endCheck = parts.mode == SEARCH_WORD_END || (wildcard && parts.left.isEmpty());
    // The checks above must be set before this move, because they depend on which side was empty.
    // A wildcard pattern with only the right part "ing" ends up with left "ing" and endCheck set.
    if (parts.left.isEmpty()) {
        parts.left = parts.right;
        parts.right.clear();
    }
    return parts;
}

bool IsOnePart(const PatternParts &parts)
{
    return parts.mode != SEARCH_PLAIN && parts.right.isEmpty();
}

} // namespace

bool AddDictionaryHitSorted(QList<DictionaryHit> &hits, const DictionaryHit &hit)
{
    // A binary search in which insertAt stays just behind the last entry found smaller. With
    // starts 3, 8 and 12 in one category, adding 9 passes 8 (insertAt 2), stops before 12 and
    // inserts at index 2.
    int low = 0;
    int high = int(hits.size()) - 1;
    int insertAt = 0;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const DictionaryHit &h = hits[middle];
        if (h.categoryId == hit.categoryId && h.start == hit.start)
            return false;
        const bool greater = hit.categoryId > h.categoryId ||
                             (hit.categoryId == h.categoryId && hit.start > h.start);
        if (greater) {
            low = middle + 1;
            insertAt = low;
        } else {
            high = middle - 1;
        }
    }
    hits.insert(insertAt, hit);
    return true;
}

// Handles three shapes of pattern in turn: plain word, one fragment tied to a word edge, and two
// fragments with a gap. `hits` must already be sorted by category and start, as each hit is placed
// by binary search.
int FindDictionaryWordDirect(int textId, const QString &text, const MatchWord &word, QList<DictionaryHit> &hits,
                             int offset, bool oneWordCount, int charSet)
{
    const QString t = word.caseSensitive ? text : MakeLowerByCharset(text, charSet);
    const QString w = word.caseSensitive ? word.text : MakeLowerByCharset(word.text, charSet);
    const PatternParts parts = SplitPattern(w);
    const int n = int(t.size());
    auto delimiter = [&t](int i) { return IsWordDelimiter(t[i]); };

    int added = 0;
    bool stop = false;
    auto tryAdd = [&](int start, int end) {
        DictionaryHit hit{textId, word.categoryId, word.wordId, end, start, offset};
        const bool ok = AddDictionaryHitSorted(hits, hit);
        if (ok)
            ++added;
        // The first occurrence that passes the checks ends the search even when it is refused as a
        // duplicate; the result is then 0.
        if (oneWordCount) {
            added = ok ? 1 : 0;
            stop = true;
        }
    };

    // An empty fragment is found at every position without moving `pos` on, so the loops below
    // would not end.
    if (parts.left.isEmpty())
        return 0;
    const int leftLength = int(parts.left.size());
    int pos = 0;
    if (parts.mode == SEARCH_PLAIN) {
        while (!stop) {
            const int s = int(t.indexOf(parts.left, pos));
            if (s < 0)
                break;
            const int e = s + leftLength;
            // Moves past the occurrence even if the checks refuse it, so overlapping ones are not
            // tried: "anan" is found once in "ananan".
            pos = e;
            bool ok = true;
            if (word.wholeWord)
                ok = (s == 0 || delimiter(s - 1)) && (e >= n || delimiter(e));
            else if (word.wordStart)
                ok = s == 0 || delimiter(s - 1);
            if (ok)
                tryAdd(s, e);
        }
        return added;
    }
    if (IsOnePart(parts)) {
        while (!stop) {
            const int s = int(t.indexOf(parts.left, pos));
            if (s < 0)
                break;
            const int e = s + leftLength;
            pos = e;
            if (parts.beginCheck) {
                if (s > 0 && !delimiter(s - 1))
                    continue;
                // The hit covers the whole word, not just the fragment, so its end is the next
                // delimiter or the end of the text.
                int wordEnd = s;
                while (wordEnd < n && !delimiter(wordEnd))
                    ++wordEnd;
                // The single wildcard wants exactly one more character: for "cat", "cats" passes
                // (wordEnd 4, e 3), while "cat" and "catch" do not.
                if (parts.mode != SEARCH_WILDCARD_ONE || wordEnd == e + 1)
                    tryAdd(s, wordEnd);
            } else {
                if (e < n && !delimiter(e))
                    continue;
                // Stops on the delimiter before the word or at -1; the step forward afterwards
                // lands on the word's first character.
                int wordStart = s;
                while (wordStart >= 0 && !delimiter(wordStart))
                    --wordStart;
                ++wordStart;
                // For the fragment "at", "cat" passes (wordStart 0, s 1), while "that" has
                // wordStart 0 and s 2 and is refused.
                if (parts.mode != SEARCH_WILDCARD_ONE || wordStart == s - 1)
                    tryAdd(wordStart, e);
            }
        }
        return added;
    }
    const int rightLength = int(parts.right.size());
    while (!stop) {
        const int ls = int(t.indexOf(parts.left, pos));
        if (ls < 0)
            break;
        const int le = ls + leftLength;
        const int rs = int(t.indexOf(parts.right, le));
        // Later left parts search from further on, so they would find no right part either.
        if (rs < 0)
            break;
        const int re = rs + rightLength;
        // Only the nearest right part is tried. The span runs from the left part's start to the
        // right part's end, so 100 passes and 101 does not; in the other modes the gap must be
        // exactly one character.
        bool ok = parts.mode == SEARCH_WILDCARD_ANY ? re - ls <= MAX_WILDCARD_SPAN : rs - le == 1;
        if (ok && word.wholeWord) {
            ok = (ls == 0 || delimiter(ls - 1)) && (re >= n || delimiter(re));
            // Both parts must lie in the same word, so no delimiter may stand between the start
            // and the end.
            for (int i = ls; ok && i < re; ++i)
                ok = !delimiter(i);
        }
        if (ok) {
            tryAdd(ls, re);
            pos = re;
        } else {
            // Goes on right behind the left part, so that a later left part can still pair with
            // the same right part.
            pos = le;
        }
    }
    return added;
}

// --- working hits ------------------------------------------------------------

namespace
{
// Mixes the upper half of the key, the category, into the low bits; the mask alone would see only
// the start. The mask must be a power of two minus one.
inline size_t HitSlot(quint64 key, size_t mask)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return size_t(key) & mask;
}
} // namespace

// Doubling from 1024 keeps the size a power of two, as the mask needs. Every entry is placed anew,
// because its slot depends on the mask.
void CHitSet::Grow()
{
    std::vector<quint64> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    const size_t mask = m_slots.size() - 1;
    for (quint64 stored : old) {
        if (stored == 0)
            continue;
        size_t at = HitSlot(stored - 1, mask);
        while (m_slots[at] != 0)
            at = (at + 1) & mask;
        m_slots[at] = stored;
    }
}

bool CHitSet::Add(const DictionaryHit &hit)
{
    // Keeps the table at most half full, so probing always meets a free slot. With 1024 slots the
    // 513th hit makes it grow; an empty table grows on the first.
    if ((m_hits.size() + 1) * 2 > m_slots.size())
        Grow();
    // Category 2 with start 5 becomes 0x0000000200000005. Word and end are not part of the key, so
    // of two hits at one start in a category the first stays.
    const quint64 key = (quint64(quint32(hit.categoryId)) << 32) | quint32(hit.start);
    const size_t mask = m_slots.size() - 1;
    size_t at = HitSlot(key, mask);
    while (m_slots[at] != 0) {
        if (m_slots[at] == key + 1)
            return false;
        at = (at + 1) & mask;
    }
    m_slots[at] = key + 1;
    m_hits.push_back(hit);
    return true;
}

// A piece that makes the table grow leaves it over a quarter full, so the table is wiped at its
// size then. It goes back to 1024 slots after a later small piece: 131072 slots with 10000 hits
// do, as 80000 is below 131072.
void CHitSet::Clear()
{
    // A table grown for one long piece is not wiped in full for each short one.
    if (m_slots.size() > 65536 && m_hits.size() * 8 < m_slots.size())
        m_slots.assign(1024, 0);
    else if (!m_hits.empty())
        std::fill(m_slots.begin(), m_slots.end(), 0);
    m_hits.clear();
}

QList<DictionaryHit> CHitSet::Sorted() const
{
    QList<DictionaryHit> out(m_hits.begin(), m_hits.end());
    // Add lets no two hits share category and start, so the order is unique and needs no stable
    // sort.
    std::sort(out.begin(), out.end(), [](const DictionaryHit &a, const DictionaryHit &b) {
        return a.categoryId != b.categoryId ? a.categoryId < b.categoryId : a.start < b.start;
    });
    return out;
}

QList<DictionaryHit> CHitSet::SortedByEnd() const
{
    // Ends lie within the piece: placed by counting, in one pass.
    QList<DictionaryHit> out;
    if (m_hits.empty())
        return out;
    int maxEnd = 0;
    for (const DictionaryHit &hit : m_hits)
        maxEnd = std::max(maxEnd, hit.end);
    // Counting needs an entry for each possible end, so few hits with far ends are sorted by
    // comparison instead; 10 hits are counted up to an end of 4256. Both ways keep hits with equal
    // ends in the order they were added.
    if (maxEnd < 0 || size_t(maxEnd) > m_hits.size() * 16 + 4096) {
        out = QList<DictionaryHit>(m_hits.begin(), m_hits.end());
        std::stable_sort(out.begin(), out.end(),
                         [](const DictionaryHit &a, const DictionaryHit &b) { return a.end < b.end; });
        return out;
    }
    std::vector<int> first(size_t(maxEnd) + 2, 0);
    for (const DictionaryHit &hit : m_hits)
        ++first[size_t(std::max(hit.end, 0)) + 1];
    // Turns counts into first places. Ends 3, 5, 3 give first[3] = 0 and first[5] = 2, so the hits
    // go to places 0, 2 and 1.
    for (size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    out.resize(qsizetype(m_hits.size()));
    for (const DictionaryHit &hit : m_hits)
        out[first[size_t(std::max(hit.end, 0))]++] = hit;
    return out;
}

// --- all words at once -------------------------------------------------------

CDictionaryMatcher::CDictionaryMatcher(const QList<MatchWord> &words, int charSet)
    : m_source(words), m_charSet(charSet)
{
    m_words.reserve(size_t(words.size()));
    for (const MatchWord &word : words) {
        Compiled c;
        c.caseSensitive = word.caseSensitive;
        c.wholeWord = word.wholeWord;
        c.wordStart = word.wordStart;
        const QString text = word.caseSensitive ? word.text : MakeLowerByCharset(word.text, charSet);
        const PatternParts parts = SplitPattern(text);
        c.mode = parts.mode;
        c.beginCheck = parts.beginCheck;
        c.endCheck = parts.endCheck;
        // Fragment ids are valid only within their own index, so the word's case flag must also
        // choose the text space in Match.
        CPatternIndex &index = word.caseSensitive ? m_rawIndex : m_foldedIndex;
        c.left = index.Add(parts.left);
        c.right = index.Add(parts.right);
        c.leftLength = int(parts.left.size());
        c.rightLength = int(parts.right.size());
        if (c.left >= 0)
            (word.caseSensitive ? m_anyRaw : m_anyFolded) = true;
        // Words without a usable fragment are added as well, so that m_words, m_source and the
        // counts keep the same indexes.
        m_words.push_back(c);
    }
    m_foldedIndex.Build();
    m_rawIndex.Build();
}

// Lets Candidates answer delimiter questions by lookup instead of walking the text for each word.
// For "ab cd", with the blank as delimiter, nextDelimiter[0] is 2, prevDelimiter[4] is 2 and
// delimiterCount[5] is 1.
void CDictionaryMatcher::PrepareSpace(Space &space, const CWordDelimiterTable &delimiters)
{
    const int n = int(space.text.size());
    const auto *text = reinterpret_cast<const char16_t *>(space.text.utf16());
    // The extra entry serves positions just past the text, such as the end of a hit that reaches
    // the last character.
    space.nextDelimiter.resize(size_t(n) + 1);
    space.prevDelimiter.resize(size_t(n) + 1);
    space.delimiterCount.resize(size_t(n) + 1);
    int count = 0;
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        space.delimiterCount[size_t(i)] = count;
        if (delimiters.IsDelimiter(text[i])) {
            ++count;
            previous = i;
        }
        space.prevDelimiter[size_t(i)] = previous;
    }
    space.delimiterCount[size_t(n)] = count;
    int next = n;
    space.nextDelimiter[size_t(n)] = n;
    for (int i = n - 1; i >= 0; --i) {
        if (delimiters.IsDelimiter(text[i]))
            next = i;
        space.nextDelimiter[size_t(i)] = next;
    }
}

// Lists the occurrences that pass the word's checks, in text order, without looking at duplicates.
// The start lists must be ascending, since they are searched by halving.
void CDictionaryMatcher::Candidates(const Compiled &word, const Space &space,
                                    std::vector<std::pair<int, int>> &out) const
{
    out.clear();
    if (word.left < 0)
        return;
    const int n = int(space.text.size());
    const std::vector<int> &left = space.starts[size_t(word.left)];
    auto from = [](const std::vector<int> &list, int pos) {
        return std::lower_bound(list.begin(), list.end(), pos);
    };
    auto delimiter = [&space](int i) {
        return space.nextDelimiter[size_t(i)] == i;
    };
    int pos = 0;
    if (word.mode == SEARCH_PLAIN) {
        for (auto it = left.begin(); it != left.end(); ++it) {
            const int s = *it;
            // Skips starts inside the previous occurrence, which the direct search never sees
            // because it continues behind it.
            if (s < pos)
                continue;
            const int e = s + word.leftLength;
            pos = e;
            bool ok = true;
            if (word.wholeWord)
                ok = (s == 0 || delimiter(s - 1)) && (e >= n || delimiter(e));
            else if (word.wordStart)
                ok = s == 0 || delimiter(s - 1);
            if (ok)
                out.emplace_back(s, e);
        }
        return;
    }
    // No right fragment means a one-part pattern here, as plain words have returned above.
    if (word.right < 0) {
        for (auto it = left.begin(); it != left.end(); ++it) {
            const int s = *it;
            if (s < pos)
                continue;
            const int e = s + word.leftLength;
            pos = e;
            if (word.beginCheck) {
                if (s > 0 && !delimiter(s - 1))
                    continue;
                const int wordEnd = space.nextDelimiter[size_t(s)];
                if (word.mode != SEARCH_WILDCARD_ONE || wordEnd == e + 1)
                    out.emplace_back(s, wordEnd);
            } else {
                if (e < n && !delimiter(e))
                    continue;
                const int wordStart = space.prevDelimiter[size_t(s)] + 1;
                if (word.mode != SEARCH_WILDCARD_ONE || wordStart == s - 1)
                    out.emplace_back(wordStart, e);
            }
        }
        return;
    }
    const std::vector<int> &right = space.starts[size_t(word.right)];
    auto it = left.begin();
    while (true) {
        // `pos` only grows, so the search can go on from the current place in the list.
        it = std::lower_bound(it, left.end(), pos);
        if (it == left.end())
            break;
        const int ls = *it;
        const int le = ls + word.leftLength;
        const auto r = from(right, le);
        if (r == right.end())
            break;
        const int rs = *r;
        const int re = rs + word.rightLength;
        bool ok = word.mode == SEARCH_WILDCARD_ANY ? re - ls <= MAX_WILDCARD_SPAN : rs - le == 1;
        // Equal delimiter counts before the start and before the end mean that none lies between
        // them, which replaces the character loop of the direct search.
        if (ok && word.wholeWord)
            ok = (ls == 0 || delimiter(ls - 1)) && (re >= n || delimiter(re)) &&
                 space.delimiterCount[size_t(re)] == space.delimiterCount[size_t(ls)];
        if (ok) {
            out.emplace_back(ls, re);
            pos = re;
        } else {
            pos = le;
        }
    }
}

// Reuses the member buffers, so one matcher can run only one Match at a time. `hits` is not
// cleared here; hits left in it from before cause refusals.
void CDictionaryMatcher::Match(int textId, const QString &piece, int offset, bool oneWordCount, CHitSet &hits,
                               std::vector<int> &counts)
{
    counts.assign(m_words.size(), 0);
    // The lowered text and its tables are made only if some word ignores case; the unchanged text
    // below likewise needs a case-sensitive word.
    if (m_anyFolded) {
        m_folded.text = MakeLowerByCharset(piece, m_charSet);
        PrepareSpace(m_folded, m_delimiters);
        m_foldedIndex.Scan(m_folded.text, m_folded.starts);
    }
    if (m_anyRaw) {
        m_raw.text = piece;
        PrepareSpace(m_raw, m_delimiters);
        m_rawIndex.Scan(m_raw.text, m_raw.starts);
    }
    for (size_t i = 0; i < m_words.size(); ++i) {
        const Compiled &word = m_words[i];
        if (word.left < 0)
            continue;
        Candidates(word, word.caseSensitive ? m_raw : m_folded, m_candidates);
        const MatchWord &source = m_source[qsizetype(i)];
        int added = 0;
        for (const auto &[start, end] : m_candidates) {
            // Word order decides who gets a start: if two words of one category both match at 4,
            // the earlier one counts it and the later one is refused.
            const bool ok = hits.Add(DictionaryHit{textId, source.categoryId, source.wordId, end, start, offset});
            // Only the first candidate is tried; if it is refused the count is 0, even when later
            // ones would be new.
            if (oneWordCount) {
                added = ok ? 1 : 0;
                break;
            }
            if (ok)
                ++added;
        }
        counts[i] = added;
    }
}
