#include "data/retrieval_engine.h"

#include "data/project_options.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

int ModeCodeSlot(const CProjectOptions &o)
{
    switch (o.m_nMode) {
    case RETRIEVAL_CODE_ALONE:
        return o.m_nAloneCode;
    case RETRIEVAL_INSIDE_CODE:
        return o.m_nInsideCode;
    case RETRIEVAL_WITHOUT_CODE:
        return o.m_nWithoutCode;
    case RETRIEVAL_FOLLOWED_BY:
        return o.m_nFollowCode;
    case RETRIEVAL_NEAR:
        return o.m_nNearCode;
    default:
        return 0;
    }
}

namespace
{

int Cmp(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsEmptyRange(const SegmentRef &s)
{
    return s.FinishChar <= s.StartChar;
}

// Maximum tree over a fixed array: lists every position of a range whose value
// exceeds a threshold in time proportional to the hits (times log n).
class CMaxTree
{
public:
    explicit CMaxTree(const std::vector<int> &values)
    {
        m_n = int(values.size());
        m_size = 1;
        while (m_size < m_n)
            m_size <<= 1;
        m_tree.assign(size_t(2 * m_size), INT_MIN);
        for (int i = 0; i < m_n; ++i)
            m_tree[size_t(m_size + i)] = values[size_t(i)];
        for (int i = m_size - 1; i >= 1; --i)
            m_tree[size_t(i)] = std::max(m_tree[size_t(2 * i)], m_tree[size_t(2 * i + 1)]);
    }

    // Calls f(pos) in ascending order for each pos in [l, r) whose value > threshold.
    template <class F> void Enumerate(int l, int r, int64_t threshold, F &&f) const
    {
        l = std::max(l, 0);
        r = std::min(r, m_n);
        if (l < r)
            Walk(1, 0, m_size, l, r, threshold, f);
    }

private:
    template <class F>
    void Walk(int node, int nl, int nr, int l, int r, int64_t threshold, F &f) const
    {
        if (nr <= l || r <= nl || int64_t(m_tree[size_t(node)]) <= threshold)
            return;
        if (nr - nl == 1) {
            f(nl);
            return;
        }
        const int mid = (nl + nr) / 2;
        Walk(2 * node, nl, mid, l, r, threshold, f);
        Walk(2 * node + 1, mid, nr, l, r, threshold, f);
    }

    int m_n = 0;
    int m_size = 1;
    std::vector<int> m_tree;
};

// Positions of a list grouped by TextID; each group keeps list order.
struct CTextGroups {
    std::unordered_map<int32_t, int> groupOf;
    std::vector<std::vector<int>> groups;

    explicit CTextGroups(const CSegmentRefArray &list)
    {
        groupOf.reserve(list.size() / 4 + 8);
        for (int i = 0; i < int(list.size()); ++i) {
            auto [it, added] = groupOf.try_emplace(list[size_t(i)].TextID, int(groups.size()));
            if (added)
                groups.emplace_back();
            groups[size_t(it->second)].push_back(i);
        }
    }

    // Only the texts that `wanted` has segments in: the single-code modes
    // look up the texts of code A's segments only, which are often far fewer
    // than those of the other codes.
    CTextGroups(const CSegmentRefArray &list, const CSegmentRefArray &wanted)
    {
        groupOf.reserve(wanted.size() + 8);
        for (const SegmentRef &s : wanted) {
            if (groupOf.try_emplace(s.TextID, int(groups.size())).second)
                groups.emplace_back();
        }
        int32_t lastText = 0;
        std::vector<int> *lastGroup = nullptr;
        bool haveLast = false;
        for (int i = 0; i < int(list.size()); ++i) {
            const int32_t text = list[size_t(i)].TextID;
            if (!haveLast || text != lastText) {
                auto it = groupOf.find(text);
                lastGroup = it == groupOf.end() ? nullptr : &groups[size_t(it->second)];
                lastText = text;
                haveLast = true;
            }
            if (lastGroup)
                lastGroup->push_back(i);
        }
    }

    const std::vector<int> *Find(int32_t textId) const
    {
        auto it = groupOf.find(textId);
        return it == groupOf.end() ? nullptr : &groups[size_t(it->second)];
    }
};

// Sorted views of the segments of one text that modes 6 to 9 query.
struct CTextIndex {
    std::vector<int> byStart; // positions sorted by StartChar
    std::vector<int> starts;
    std::vector<int> byFinishPara;
    std::vector<int> finishParas;
    std::vector<int> byStartPara;
    std::vector<int> startParas;
    std::unique_ptr<CMaxTree> ends;        // FinishChar over byStart
    std::unique_ptr<CMaxTree> negEnds;     // -FinishChar over byStart
    std::unique_ptr<CMaxTree> finishParaT; // FinishPara over byStart
};

enum IndexNeeds {
    NEED_ENDS = 1,
    NEED_NEG_ENDS = 2,
    NEED_FINISH_PARA = 4,
    NEED_START_PARA = 8,
    NEED_FP_TREE = 16
};

std::unique_ptr<CTextIndex> BuildIndex(const CSegmentRefArray &list, const std::vector<int> &group,
                                       int needs)
{
    auto idx = std::make_unique<CTextIndex>();
    idx->byStart = group;
    std::sort(idx->byStart.begin(), idx->byStart.end(),
              [&](int x, int y) { return list[size_t(x)].StartChar < list[size_t(y)].StartChar; });
    std::vector<int> values(idx->byStart.size());
    idx->starts.reserve(idx->byStart.size());
    for (int p : idx->byStart)
        idx->starts.push_back(list[size_t(p)].StartChar);
    auto tree = [&](auto field) {
        for (size_t i = 0; i < idx->byStart.size(); ++i)
            values[i] = field(list[size_t(idx->byStart[i])]);
        return std::make_unique<CMaxTree>(values);
    };
    if (needs & NEED_ENDS)
        idx->ends = tree([](const SegmentRef &s) { return s.FinishChar; });
    if (needs & NEED_NEG_ENDS)
        idx->negEnds = tree(
            [](const SegmentRef &s) { return s.FinishChar == INT_MIN ? INT_MAX : -s.FinishChar; });
    if (needs & NEED_FP_TREE)
        idx->finishParaT = tree([](const SegmentRef &s) { return s.FinishPara; });
    auto sortedBy = [&](std::vector<int> &order, std::vector<int> &keys, auto field) {
        order = group;
        std::sort(order.begin(), order.end(),
                  [&](int x, int y) { return field(list[size_t(x)]) < field(list[size_t(y)]); });
        keys.clear();
        for (int p : order)
            keys.push_back(field(list[size_t(p)]));
    };
    if (needs & NEED_FINISH_PARA)
        sortedBy(idx->byFinishPara, idx->finishParas,
                 [](const SegmentRef &s) { return s.FinishPara; });
    if (needs & NEED_START_PARA)
        sortedBy(idx->byStartPara, idx->startParas,
                 [](const SegmentRef &s) { return s.StartPara; });
    return idx;
}

// Lazily built indexes of the segments of each text of a list.
class CTextIndexCache
{
public:
    // Indexes of the texts that `queried` has segments in.
    CTextIndexCache(const CSegmentRefArray &list, const CSegmentRefArray &queried, int needs)
        : m_list(list), m_groups(list, queried), m_needs(needs)
    {
        m_index.resize(m_groups.groups.size());
    }

    const CTextIndex *Get(int32_t textId)
    {
        auto it = m_groups.groupOf.find(textId);
        if (it == m_groups.groupOf.end() || m_groups.groups[size_t(it->second)].empty())
            return nullptr;
        auto &slot = m_index[size_t(it->second)];
        if (!slot)
            slot = BuildIndex(m_list, m_groups.groups[size_t(it->second)], m_needs);
        return slot.get();
    }

private:
    const CSegmentRefArray &m_list;
    CTextGroups m_groups;
    int m_needs;
    std::vector<std::unique_ptr<CTextIndex>> m_index;
};

// Index range [lo, hi) of the sorted keys that lie in [from, to].
std::pair<int, int> KeyRange(const std::vector<int> &keys, int64_t from, int64_t to)
{
    if (from > to)
        return {0, 0};
    auto lo = std::lower_bound(keys.begin(), keys.end(), from,
                               [](int k, int64_t v) { return int64_t(k) < v; });
    auto hi = std::upper_bound(keys.begin(), keys.end(), to,
                               [](int64_t v, int k) { return v < int64_t(k); });
    return {int(lo - keys.begin()), int(std::max(lo, hi) - keys.begin())};
}

// Moves the segments of code slot A out of b into l, keeping the order.
void TakeSlotSegments(int slotA, CSegmentRefArray &b, CSegmentRefArray &l, bool makePositive)
{
    size_t kept = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i].WordID == slotA) {
            SegmentRef s = b[i];
            if (makePositive && s.CodeIndex < 0)
                s.CodeIndex = -s.CodeIndex;
            l.push_back(s);
        } else {
            b[kept++] = b[i];
        }
    }
    b.resize(kept);
}

void EmitPair(CSegmentRefArray &out, const SegmentRef &a, const SegmentRef &s, int output)
{
    switch (output) {
    case 0:
        out.push_back(a);
        break;
    case 1:
        out.push_back(s);
        break;
    case 2:
        out.push_back(a);
        out.push_back(s);
        break;
    default:
        break;
    }
}

// For each a of l, in order, the matching segments of b (found by `match`, which
// appends positions of b) in b order, emitted by the output choice.
template <class Match>
void PairUp(const CSegmentRefArray &l, const CSegmentRefArray &b, int output,
            CTextIndexCache &cache, CSegmentRefArray &out, Match &&match)
{
    if (output < 0 || output > 2)
        return;
    std::vector<int> hits;
    for (const SegmentRef &a : l) {
        const CTextIndex *idx = cache.Get(a.TextID);
        if (!idx)
            continue;
        hits.clear();
        match(a, *idx, hits);
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        for (int p : hits)
            EmitPair(out, a, b[size_t(p)], output);
    }
}

// The working lists of the fast sort, kept between calls: sorting the
// segments of a million codings would otherwise fault in some 80 MB of fresh
// pages each time. The sort calls nothing that could sort again meanwhile.
struct SortKey {
    uint64_t secondary;
    uint32_t tertiary;
    uint32_t pos;
};
struct SortScratch {
    std::vector<uint64_t, CLargeListAllocator<uint64_t>> primary;
    std::vector<SortKey, CLargeListAllocator<SortKey>> placed;
    std::vector<uint32_t, CLargeListAllocator<uint32_t>> rankOf;
    std::vector<uint64_t> distinct;
    std::vector<int32_t> slot;
    std::vector<uint32_t> order;
    std::vector<uint32_t> rankOfGroup;
    std::vector<size_t> start;
    std::vector<size_t> fill;
    CSegmentRefArray sorted;
};

SortScratch &Scratch()
{
    static thread_local SortScratch scratch;
    return scratch;
}

// The lists as long as the segments go back after each sort: their pages
// serve the lists made after it (see large_list.h).
void ReleaseLongLists(SortScratch &k)
{
    decltype(k.primary)().swap(k.primary);
    decltype(k.placed)().swap(k.placed);
    decltype(k.rankOf)().swap(k.rankOf);
    CSegmentRefArray().swap(k.sorted);
}

// Places the positions of a list's segments in sort order 1, 2 or 3 into
// k.placed; false, with nothing placed, when a code has two CodeIndex values
// (subcodes folded into a listed code).
bool PlaceByKeys(const CSegmentRefArray &list, int order, SortScratch &k)
{
    // While every code has one CodeIndex, each comparison is a plain
    // lexicographic order on a few fields (ties the comparison leaves open are
    // broken by the next field), which sorts much faster.
    bool consistent = order == SORT_WEIGHT;
    if (!consistent) {
        std::unordered_map<int32_t, int32_t> indexOf;
        consistent = true;
        int32_t lastWord = 0, lastIndex = 0;
        bool haveLast = false;
        for (const SegmentRef &s : list) {
            if (haveLast && s.WordID == lastWord) {
                if (s.CodeIndex != lastIndex) {
                    consistent = false;
                    break;
                }
                continue;
            }
            auto [it, added] = indexOf.try_emplace(s.WordID, s.CodeIndex);
            if (!added && it->second != s.CodeIndex) {
                consistent = false;
                break;
            }
            lastWord = s.WordID;
            lastIndex = s.CodeIndex;
            haveLast = true;
        }
    }
    if (!consistent)
        return false;
    // Every field becomes an unsigned number of the same order, packed
    // into a primary key (text, code or weight) and a secondary one. The
    // segments are first distributed by primary key (few distinct values:
    // texts, codes, weights), then each run is sorted on its own.
    auto u = [](int32_t v) { return uint64_t(uint32_t(v) ^ 0x80000000u); };
    auto desc = [&](int32_t v) { return 0xFFFFFFFFull - u(v); };
    const size_t n = list.size();
    k.primary.resize(n);
    k.rankOf.resize(n);
    // The primary key follows from one field of the segment (the text in
    // document order, the code in code-system order, the weight), which
    // usually spans a small range: a plain table then gives each segment
    // its group, where a hash lookup per segment would cost the most.
    auto idOf = [order](const SegmentRef &s) {
        return order == SORT_DOCUMENT_ORDER      ? s.TextID
               : order == SORT_CODE_SYSTEM_ORDER ? s.WordID
                                                 : s.Weight;
    };
    int64_t lowId = INT64_MAX, highId = INT64_MIN;
    // The secondary key is made where it is placed, from the segment.
    auto keyOf = [&](size_t i) -> SortKey {
        const SegmentRef &s = list[i];
        if (order == SORT_DOCUMENT_ORDER)
            return {(u(s.CodeIndex) << 32) | desc(s.WordID), uint32_t(u(s.StartChar)),
                    uint32_t(i)};
        return {u(s.TextIndex), uint32_t(u(s.StartChar)), uint32_t(i)};
    };
    for (size_t i = 0; i < n; ++i) {
        const SegmentRef &s = list[i];
        switch (order) {
        case SORT_DOCUMENT_ORDER:
            k.primary[i] = (u(s.TextIndex) << 32) | desc(s.TextID);
            break;
        case SORT_CODE_SYSTEM_ORDER:
            k.primary[i] = (u(s.CodeIndex) << 32) | desc(s.WordID);
            break;
        default:
            k.primary[i] = desc(s.Weight);
            break;
        }
        lowId = std::min<int64_t>(lowId, idOf(s));
        highId = std::max<int64_t>(highId, idOf(s));
    }
    // Groups in order of first appearance, then ranked by their key.
    k.distinct.clear();
    bool grouped = false;
    if (n > 0 && highId - lowId <= int64_t(n) * 8 + 4096) {
        k.slot.assign(size_t(highId - lowId + 1), -1);
        grouped = true;
        for (size_t i = 0; i < n && grouped; ++i) {
            int32_t &slot = k.slot[size_t(int64_t(idOf(list[i])) - lowId)];
            if (slot < 0) {
                slot = int32_t(k.distinct.size());
                k.distinct.push_back(k.primary[i]);
            } else if (k.distinct[size_t(slot)] != k.primary[i]) {
                grouped = false; // one id with two keys: only a hash can tell them apart
            }
            k.rankOf[i] = uint32_t(slot);
        }
    }
    if (!grouped) {
        k.distinct.clear();
        std::unordered_map<uint64_t, uint32_t> first;
        for (size_t i = 0; i < n; ++i) {
            auto [it, added] = first.try_emplace(k.primary[i], uint32_t(k.distinct.size()));
            if (added)
                k.distinct.push_back(k.primary[i]);
            k.rankOf[i] = it->second;
        }
    }
    const size_t groups = k.distinct.size();
    k.order.resize(groups);
    for (size_t g = 0; g < groups; ++g)
        k.order[g] = uint32_t(g);
    std::sort(k.order.begin(), k.order.end(),
              [&](uint32_t x, uint32_t y) { return k.distinct[x] < k.distinct[y]; });
    k.rankOfGroup.resize(groups);
    for (size_t r = 0; r < groups; ++r)
        k.rankOfGroup[k.order[r]] = uint32_t(r);
    k.start.assign(groups + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        k.rankOf[i] = k.rankOfGroup[k.rankOf[i]];
        ++k.start[k.rankOf[i] + 1];
    }
    for (size_t r = 0; r < groups; ++r)
        k.start[r + 1] += k.start[r];
    k.placed.resize(n);
    k.fill.assign(k.start.begin(), k.start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        k.placed[k.fill[k.rankOf[i]]++] = keyOf(i);
    for (size_t r = 0; r < groups; ++r)
        std::sort(k.placed.begin() + long(k.start[r]), k.placed.begin() + long(k.start[r + 1]),
                  [](const SortKey &a, const SortKey &b) {
                      return a.secondary != b.secondary ? a.secondary < b.secondary
                                                        : a.tertiary < b.tertiary;
                  });
    return true;
}

struct SegKey {
    int32_t w, s, f;
    bool operator==(const SegKey &) const = default;
};
struct SegKeyHash {
    size_t operator()(const SegKey &k) const
    {
        uint64_t h = uint32_t(k.w);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(k.s);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(k.f);
        return size_t(h ^ (h >> 29));
    }
};

} // namespace

bool CRetrievalEngine::StrictOverlap(const SegmentRef &a, const SegmentRef &b)
{
    const int s1 = a.StartChar, e1 = a.FinishChar, s2 = b.StartChar, e2 = b.FinishChar;
    if (s1 < s2)
        return s2 < e1;
    if (s1 > s2)
        return s1 < e2;
    return !(e1 <= s1 && e2 <= s2);
}

bool CRetrievalEngine::HalfOpenOverlap(const SegmentRef &a, const SegmentRef &b)
{
    return a.StartChar < b.FinishChar && b.StartChar < a.FinishChar;
}

bool CRetrievalEngine::TouchingOverlap(const SegmentRef &a, const SegmentRef &b)
{
    return a.StartChar <= b.FinishChar && b.StartChar <= a.FinishChar;
}

int CRetrievalEngine::CompareSegments(const SegmentRef &a, const SegmentRef &b, int order)
{
    switch (order) {
    case SORT_DOCUMENT_ORDER:
        if (a.TextID != b.TextID) {
            if (a.TextIndex == b.TextIndex)
                return a.TextID > b.TextID ? -1 : 1;
            return Cmp(a.TextIndex, b.TextIndex);
        }
        if (a.WordID != b.WordID)
            return Cmp(a.CodeIndex, b.CodeIndex);
        return Cmp(a.StartChar, b.StartChar);
    case SORT_CODE_SYSTEM_ORDER:
        if (a.WordID != b.WordID) {
            if (a.CodeIndex == b.CodeIndex)
                return a.WordID > b.WordID ? -1 : 1;
            return Cmp(a.CodeIndex, b.CodeIndex);
        }
        if (a.TextID != b.TextID && a.TextIndex != b.TextIndex)
            return Cmp(a.TextIndex, b.TextIndex);
        return Cmp(a.StartChar, b.StartChar);
    case SORT_WEIGHT:
        if (a.Weight != b.Weight)
            return a.Weight > b.Weight ? -1 : 1;
        if (a.TextID != b.TextID && a.TextIndex != b.TextIndex)
            return Cmp(a.TextIndex, b.TextIndex);
        return Cmp(a.StartChar, b.StartChar);
    default:
        return 0;
    }
}

void CRetrievalEngine::SortSegments(CSegmentRefArray &list, int order)
{
    if (order < SORT_DOCUMENT_ORDER || order > SORT_WEIGHT)
        return;
    SortScratch &k = Scratch();
    if (PlaceByKeys(list, order, k)) {
        CSegmentRefArray &sorted = k.sorted;
        sorted.clear();
        sorted.reserve(list.size());
        for (const SortKey &key : k.placed)
            sorted.push_back(list[key.pos]);
        list.swap(sorted);
        ReleaseLongLists(k);
        return;
    }
    // The comparisons are not a strict weak order once subcodes are folded into
    // a listed code (equal WordID, differing CodeIndex); a merge sort stays
    // within bounds whatever the comparison says, where std::sort may not.
    std::stable_sort(list.begin(), list.end(), [order](const SegmentRef &a, const SegmentRef &b) {
        return CompareSegments(a, b, order) < 0;
    });
}

void CRetrievalEngine::SortPositions(const CSegmentRefArray &list, int order,
                                     CSegmentPositions &positions)
{
    const size_t n = list.size();
    positions.resize(n);
    if (order >= SORT_DOCUMENT_ORDER && order <= SORT_WEIGHT) {
        SortScratch &k = Scratch();
        if (PlaceByKeys(list, order, k)) {
            for (size_t i = 0; i < n; ++i)
                positions[i] = k.placed[i].pos;
            ReleaseLongLists(k);
            return;
        }
    }
    for (size_t i = 0; i < n; ++i)
        positions[i] = uint32_t(i);
    if (order >= SORT_DOCUMENT_ORDER && order <= SORT_WEIGHT)
        std::stable_sort(positions.begin(), positions.end(), [&](uint32_t a, uint32_t b) {
            return CompareSegments(list[a], list[b], order) < 0;
        });
}

void CRetrievalEngine::RemoveDuplicateSegments(CSegmentRefArray &list)
{
    std::unordered_set<SegKey, SegKeyHash> seen;
    size_t out = 0;
    size_t i = 0;
    const size_t n = list.size();
    while (i < n) {
        size_t j = i;
        while (j < n && list[j].TextID == list[i].TextID)
            ++j;
        const size_t runStart = out;
        if (j - i <= 24) {
            for (size_t k = i; k < j; ++k) {
                const SegmentRef &s = list[k];
                bool dup = false;
                for (size_t m = runStart; m < out && !dup; ++m)
                    dup = list[m].WordID == s.WordID && list[m].StartChar == s.StartChar &&
                          list[m].FinishChar == s.FinishChar;
                if (!dup)
                    list[out++] = s;
            }
        } else {
            seen.clear();
            for (size_t k = i; k < j; ++k) {
                const SegmentRef &s = list[k];
                if (seen.insert(SegKey{s.WordID, s.StartChar, s.FinishChar}).second)
                    list[out++] = s;
            }
        }
        i = j;
    }
    list.resize(out);
}

void CRetrievalEngine::RetrieveCombined(const CSegmentRefArray &b, CSegmentRefArray &a, int n)
{
    if (n <= 1 || b.empty())
        return;

    // A chain only continues within the run of one text. The common part of a
    // chain lies inside its first segment, so only segments that reach the
    // first one can join; those are found by one sweep over the run sorted by
    // start, and the chains are then tried in list order as before.
    std::vector<int> byStart;
    std::vector<int> active;
    std::vector<std::vector<int>> candidates;

    auto effectiveEnd = [](const SegmentRef &s) { return std::max(s.StartChar, s.FinishChar); };

    size_t runBegin = 0;
    while (runBegin < b.size()) {
        size_t runEnd = runBegin;
        while (runEnd < b.size() && b[runEnd].TextID == b[runBegin].TextID)
            ++runEnd;
        const int m = int(runEnd - runBegin);

        byStart.resize(size_t(m));
        for (int i = 0; i < m; ++i)
            byStart[size_t(i)] = int(runBegin) + i;
        std::sort(byStart.begin(), byStart.end(),
                  [&](int x, int y) { return b[size_t(x)].StartChar < b[size_t(y)].StartChar; });
        candidates.assign(size_t(m), {});
        active.clear();
        for (int p : byStart) {
            const SegmentRef &x = b[size_t(p)];
            size_t kept = 0;
            for (int q : active)
                if (effectiveEnd(b[size_t(q)]) >= x.StartChar)
                    active[kept++] = q;
            active.resize(kept);
            for (int q : active) {
                if (b[size_t(q)].WordID == x.WordID)
                    continue;
                const int lo = std::min(p, q), hi = std::max(p, q);
                candidates[size_t(lo) - runBegin].push_back(hi);
            }
            active.push_back(p);
        }

        for (int i = 0; i < m; ++i) {
            std::vector<int> &cand = candidates[size_t(i)];
            if (cand.empty())
                continue;
            std::sort(cand.begin(), cand.end());
            auto chain = [&](auto &self, size_t from, const SegmentRef &cur, int depth) -> void {
                for (size_t c = from; c < cand.size(); ++c) {
                    const SegmentRef &k = b[size_t(cand[c])];
                    if (!StrictOverlap(cur, k))
                        continue;
                    SegmentRef next = cur;
                    next.SpanStart = std::min(cur.SpanStart, k.StartChar);
                    next.SpanFinish = std::max(cur.SpanFinish, k.FinishChar);
                    next.StartChar = std::max(cur.StartChar, k.StartChar);
                    next.FinishChar = std::min(cur.FinishChar, k.FinishChar);
                    if (depth + 1 == n)
                        a.push_back(next);
                    else
                        self(self, c + 1, next, depth + 1);
                }
            };
            chain(chain, 0, b[runBegin + size_t(i)], 1);
        }
        runBegin = runEnd;
    }
}

void CRetrievalEngine::CombineOverlaps(const CSegmentRefArray &b, CSegmentRefArray &a, int from,
                                       int depth, int n, const SegmentRef &current)
{
    for (size_t k = size_t(std::max(from, 0)); k < b.size(); ++k) {
        if (b[k].TextID != current.TextID)
            break;
        if (b[k].WordID == current.WordID || !StrictOverlap(b[k], current))
            continue;
        SegmentRef next = current;
        next.SpanStart = std::min(current.SpanStart, b[k].StartChar);
        next.SpanFinish = std::max(current.SpanFinish, b[k].FinishChar);
        next.StartChar = std::max(current.StartChar, b[k].StartChar);
        next.FinishChar = std::min(current.FinishChar, b[k].FinishChar);
        if (depth + 1 == n)
            a.push_back(next);
        else if (depth + 1 < n)
            CombineOverlaps(b, a, int(k) + 1, depth + 1, n, next);
    }
}

void CRetrievalEngine::RemoveOverlappedSegments(CSegmentRefArray &list)
{
    const int n = int(list.size());
    std::vector<char> drop(size_t(n), 0);
    CTextGroups texts(list);
    std::vector<int> order;
    std::vector<int> nextDiff;
    for (const std::vector<int> &group : texts.groups) {
        if (group.size() < 2)
            continue;
        // By start; within one start the non-empty ranges first.
        order = group;
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            const SegmentRef &a = list[size_t(x)], &b = list[size_t(y)];
            if (a.StartChar != b.StartChar)
                return a.StartChar < b.StartChar;
            return IsEmptyRange(a) < IsEmptyRange(b);
        });
        const int m = int(order.size());
        auto seg = [&](int i) -> const SegmentRef & { return list[size_t(order[size_t(i)])]; };
        nextDiff.assign(size_t(m), m);
        for (int i = m - 2; i >= 0; --i)
            nextDiff[size_t(i)] =
                seg(i + 1).WordID != seg(i).WordID ? i + 1 : nextDiff[size_t(i + 1)];
        // Is there a code other than w among sorted positions [l, r)?
        auto otherCode = [&](int l, int r, int32_t w) {
            return l < r && (seg(l).WordID != w || nextDiff[size_t(l)] < r);
        };
        // The largest ends so far of the two codes that reach furthest.
        int64_t e1 = INT64_MIN, e2 = INT64_MIN;
        int32_t w1 = INT32_MIN, w2 = INT32_MIN;
        auto addEnd = [&](int64_t e, int32_t w) {
            if (w == w1) {
                e1 = std::max(e1, e);
            } else if (w == w2) {
                e2 = std::max(e2, e);
                if (e2 > e1) {
                    std::swap(e1, e2);
                    std::swap(w1, w2);
                }
            } else if (e > e1) {
                e2 = e1;
                w2 = w1;
                e1 = e;
                w1 = w;
            } else if (e > e2) {
                e2 = e;
                w2 = w;
            }
        };

        int g = 0;
        while (g < m) {
            int g1 = g;
            while (g1 < m && seg(g1).StartChar == seg(g).StartChar)
                ++g1;
            int nonEmptyEnd = g;
            while (nonEmptyEnd < g1 && !IsEmptyRange(seg(nonEmptyEnd)))
                ++nonEmptyEnd;
            for (int i = g; i < g1; ++i) {
                const SegmentRef &x = seg(i);
                // Started earlier and still running at x's start.
                bool hit = (w1 != x.WordID ? e1 : e2) > x.StartChar;
                // Starts inside x.
                if (!hit) {
                    int lo = g1, hi = m;
                    while (lo < hi) {
                        const int mid = (lo + hi) / 2;
                        if (seg(mid).StartChar < x.FinishChar)
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    hit = otherCode(g1, lo, x.WordID);
                }
                // Same start: overlapping unless both are empty.
                if (!hit)
                    hit = otherCode(g, IsEmptyRange(x) ? nonEmptyEnd : g1, x.WordID);
                if (hit)
                    drop[size_t(order[size_t(i)])] = 1;
            }
            for (int i = g; i < g1; ++i)
                addEnd(seg(i).FinishChar, seg(i).WordID);
            g = g1;
        }
    }
    size_t out = 0;
    for (int i = 0; i < n; ++i)
        if (!drop[size_t(i)])
            list[out++] = list[size_t(i)];
    list.resize(out);
}

void CRetrievalEngine::RetrieveCodeAlone(int slotA, CSegmentRefArray &b, CSegmentRefArray &a)
{
    CSegmentRefArray alone;
    TakeSlotSegments(slotA, b, alone, false);
    CTextGroups texts(b, alone);
    // Per text: starts sorted, and the largest end among the segments up to each.
    std::vector<std::vector<int>> starts(texts.groups.size()), maxEnds(texts.groups.size());
    std::vector<char> built(texts.groups.size(), 0);
    for (const SegmentRef &s : alone) {
        auto it = texts.groupOf.find(s.TextID);
        bool overlapped = false;
        if (it != texts.groupOf.end()) {
            const size_t g = size_t(it->second);
            if (!built[g]) {
                std::vector<int> order = texts.groups[g];
                std::sort(order.begin(), order.end(), [&](int x, int y) {
                    return b[size_t(x)].StartChar < b[size_t(y)].StartChar;
                });
                int best = INT_MIN;
                for (int p : order) {
                    starts[g].push_back(b[size_t(p)].StartChar);
                    best = std::max(best, b[size_t(p)].FinishChar);
                    maxEnds[g].push_back(best);
                }
                built[g] = 1;
            }
            // Half-open overlap: some segment starts before s ends and ends after s starts.
            const int count =
                int(std::lower_bound(starts[g].begin(), starts[g].end(), s.FinishChar) -
                    starts[g].begin());
            overlapped = count > 0 && maxEnds[g][size_t(count - 1)] > s.StartChar;
        }
        if (!overlapped)
            a.push_back(s);
    }
}

void CRetrievalEngine::RetrieveInsideCode(int slotA, int output, CSegmentRefArray &b,
                                          CSegmentRefArray &a)
{
    CSegmentRefArray l;
    TakeSlotSegments(slotA, b, l, true);
    CTextIndexCache cache(b, l, NEED_NEG_ENDS);
    PairUp(l, b, output, cache, a,
           [](const SegmentRef &x, const CTextIndex &idx, std::vector<int> &hits) {
               // Starts at or after x's start and ends at or before x's end.
               const int from =
                   int(std::lower_bound(idx.starts.begin(), idx.starts.end(), x.StartChar) -
                       idx.starts.begin());
               idx.negEnds->Enumerate(from, int(idx.byStart.size()), -int64_t(x.FinishChar) - 1,
                                      [&](int pos) { hits.push_back(idx.byStart[size_t(pos)]); });
           });
}

void CRetrievalEngine::RetrieveWithoutCode(int slotA, CSegmentRefArray &b, CSegmentRefArray &a)
{
    CSegmentRefArray l;
    TakeSlotSegments(slotA, b, l, true);
    CTextGroups texts(l);
    struct Sweep {
        std::vector<int> starts;
        std::vector<int> maxEnds;  // largest end among the first i+1
        std::vector<int> nonEmpty; // non-empty ranges among the first i
    };
    std::vector<std::unique_ptr<Sweep>> sweeps(texts.groups.size());
    for (const SegmentRef &x : b) {
        auto it = texts.groupOf.find(x.TextID);
        bool overlapped = false;
        if (it != texts.groupOf.end()) {
            auto &sw = sweeps[size_t(it->second)];
            if (!sw) {
                sw = std::make_unique<Sweep>();
                std::vector<int> order = texts.groups[size_t(it->second)];
                std::sort(order.begin(), order.end(), [&](int p, int q) {
                    return l[size_t(p)].StartChar < l[size_t(q)].StartChar;
                });
                int best = INT_MIN, count = 0;
                sw->nonEmpty.push_back(0);
                for (int p : order) {
                    sw->starts.push_back(l[size_t(p)].StartChar);
                    best = std::max(best, l[size_t(p)].FinishChar);
                    sw->maxEnds.push_back(best);
                    count += IsEmptyRange(l[size_t(p)]) ? 0 : 1;
                    sw->nonEmpty.push_back(count);
                }
            }
            const auto &st = sw->starts;
            const int lo = int(std::lower_bound(st.begin(), st.end(), x.StartChar) - st.begin());
            const int hi = int(std::upper_bound(st.begin(), st.end(), x.StartChar) - st.begin());
            // An A segment started earlier and runs past x's start.
            if (lo > 0 && sw->maxEnds[size_t(lo - 1)] > x.StartChar)
                overlapped = true;
            // An A segment starts inside x.
            else if (hi < int(st.size()) && st[size_t(hi)] < x.FinishChar)
                overlapped = true;
            // Same start: overlapping unless both ranges are empty.
            else if (hi > lo)
                overlapped =
                    !IsEmptyRange(x) || sw->nonEmpty[size_t(hi)] > sw->nonEmpty[size_t(lo)];
        }
        if (!overlapped)
            a.push_back(x);
    }
}

void CRetrievalEngine::RetrieveFollowedBy(int slotA, int distance, int output, CSegmentRefArray &b,
                                          CSegmentRefArray &a)
{
    CSegmentRefArray l;
    TakeSlotSegments(slotA, b, l, true);
    if (distance < 0)
        return; // every pair has a distance of at least 0
    CTextIndexCache cache(b, l, NEED_FINISH_PARA | NEED_FP_TREE);
    PairUp(l, b, output, cache, a,
           [distance](const SegmentRef &x, const CTextIndex &idx, std::vector<int> &hits) {
               // The other segment ends at most `distance` paragraphs before x starts.
               auto [lo, hi] =
                   KeyRange(idx.finishParas, int64_t(x.StartPara) - distance, x.StartPara);
               for (int i = lo; i < hi; ++i)
                   hits.push_back(idx.byFinishPara[size_t(i)]);
               // It ends after x's start paragraph but starts no later than x.
               const int upTo =
                   int(std::upper_bound(idx.starts.begin(), idx.starts.end(), x.StartChar) -
                       idx.starts.begin());
               idx.finishParaT->Enumerate(0, upTo, x.StartPara, [&](int pos) {
                   hits.push_back(idx.byStart[size_t(pos)]);
               });
           });
}

void CRetrievalEngine::RetrieveNear(int slotA, int distance, int output, CSegmentRefArray &b,
                                    CSegmentRefArray &a)
{
    CSegmentRefArray l;
    TakeSlotSegments(slotA, b, l, true);
    if (distance < 0)
        return;
    CTextIndexCache cache(b, l, NEED_ENDS | NEED_FINISH_PARA | NEED_START_PARA);
    PairUp(l, b, output, cache, a,
           [distance](const SegmentRef &x, const CTextIndex &idx, std::vector<int> &hits) {
               // Touching ranges are at distance 0.
               const int upTo =
                   int(std::upper_bound(idx.starts.begin(), idx.starts.end(), x.FinishChar) -
                       idx.starts.begin());
               idx.ends->Enumerate(0, upTo, int64_t(x.StartChar) - 1,
                                   [&](int pos) { hits.push_back(idx.byStart[size_t(pos)]); });
               // Otherwise the paragraph distance between x's start and the other's end,
               // or between x's end and the other's start.
               auto [lo1, hi1] = KeyRange(idx.finishParas, int64_t(x.StartPara) - distance,
                                          int64_t(x.StartPara) + distance);
               for (int i = lo1; i < hi1; ++i)
                   hits.push_back(idx.byFinishPara[size_t(i)]);
               auto [lo2, hi2] = KeyRange(idx.startParas, int64_t(x.FinishPara) - distance,
                                          int64_t(x.FinishPara) + distance);
               for (int i = lo2; i < hi2; ++i)
                   hits.push_back(idx.byStartPara[size_t(i)]);
           });
}

void CRetrievalEngine::ComputeResult(const RetrievalQuery &query, CSegmentRefArray &b,
                                     CSegmentRefArray &a)
{
    a.clear();
    switch (query.mode) {
    case RETRIEVAL_OVERLAP_ALL:
    case RETRIEVAL_OVERLAP_ALL_SPAN:
        RetrieveCombined(b, a, query.codeCount);
        if (query.mode == RETRIEVAL_OVERLAP_ALL_SPAN) {
            for (SegmentRef &s : a) {
                s.WordID = 0;
                s.StartChar = s.SpanStart;
                s.FinishChar = s.SpanFinish;
            }
        }
        RemoveDuplicateSegments(a);
        break;
    case RETRIEVAL_CODES_ALONE:
        a = b;
        RemoveOverlappedSegments(a);
        break;
    case RETRIEVAL_OVERLAP_MIN:
        RetrieveCombined(b, a, query.minCodes);
        for (SegmentRef &s : a)
            s.WordID = 0;
        RemoveDuplicateSegments(a);
        break;
    case RETRIEVAL_CODE_ALONE:
        RetrieveCodeAlone(query.slotA, b, a);
        break;
    case RETRIEVAL_INSIDE_CODE:
        RetrieveInsideCode(query.slotA, query.insideOutput, b, a);
        RemoveDuplicateSegments(a);
        break;
    case RETRIEVAL_WITHOUT_CODE:
        RetrieveWithoutCode(query.slotA, b, a);
        RemoveDuplicateSegments(a);
        break;
    case RETRIEVAL_FOLLOWED_BY:
        RetrieveFollowedBy(query.slotA, query.followDistance, query.followOutput, b, a);
        RemoveDuplicateSegments(a);
        break;
    case RETRIEVAL_NEAR:
        RetrieveNear(query.slotA, query.nearDistance, query.nearOutput, b, a);
        RemoveDuplicateSegments(a);
        break;
    default:
        a = b;
        break;
    }
}
