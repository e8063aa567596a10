/*
 * Gathers codings by text and counts how often codes meet: overlapping or near each other, or
 * simply per text. CChartCodings loads the codings, keeps which texts are active, and ends each
 * load in Group, which lays the codings of one text side by side. CCodeRelations then walks text
 * by text, so only codings of the same text are ever compared. Codes are first mapped to small
 * dense indexes, which address the tables and role flags; the results go back to the caller's row
 * and column order at the end. CountWithOneCode reads the linked rows of the store directly and
 * needs no CChartCodings.
 */
#include "data/code_relations.h"

#include "data/coding_fields.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

// Reads the texts' states first, then the codings in table order. The cell numbers passed to
// rows.Get follow the order of the field list given to the scanner, so the two must change
// together.
CChartCodings::CChartCodings(const CTopicStore &store)
{
    {
        CRowScanner texts(store, TOPIC_TEXTS, {TextField::STATE});
        m_active.Reset(texts.GetLargestKey(), texts.GetRowCount(), 0);
        for (int r = 0; r < texts.GetRowCount(); ++r)
            if (texts.Get(r, 0) & ROW_STATE_ACTIVE)
                m_active.Set(texts.GetKey(r), 1);
    }
    CRowScanner rows(store, TOPIC_CODINGS,
                     {CodingField::TEXT_ID, CodingField::CODE, CodingField::START_CHAR,
                      CodingField::FINISH_CHAR, CodingField::START_PARA, CodingField::FINISH_PARA,
                      CodingField::WEIGHT, CodingField::TYPE});
    std::vector<ChartCoding> codings;
    codings.reserve(std::size_t(rows.GetRowCount()));
    for (int r = 0; r < rows.GetRowCount(); ++r) {
        const int code = rows.Get(r, 1);
        // A coding without a code belongs to no row or column of a chart.
        if (code == 0)
            continue;
        codings.push_back({rows.GetKey(r), rows.Get(r, 0), code, rows.Get(r, 2), rows.Get(r, 3),
                           rows.Get(r, 4), rows.Get(r, 5), rows.Get(r, 6), rows.Get(r, 7)});
    }
    Group(std::move(codings));
}

// Loads the codings of just those texts in which the code occurs, but with all their other codes,
// since these are what the code is compared with. Code 0 or a missing table gives an empty set
// that can still be asked.
CChartCodings::CChartCodings(const CTopicStore &store, int codeId)
{
    const CTopic *topic = store.GetTopic(TOPIC_CODINGS);
    if (topic == nullptr || codeId == 0) {
        Group({});
        return;
    }
    const int textAt = IntCellOffset(topic, CodingField::TEXT_ID);
    std::vector<int> texts;
    std::unordered_map<int, char> seen;
    // The link to the texts must be the very field read as the text id, or following it would
    // gather other rows. The link walk runs only when that check holds, and its own false also
    // leads to the full read below.
    const bool linked =
        IntCellOffset(topic, topic->GetLinkField(TOPIC_TEXTS)) == textAt && textAt >= 0 &&
        topic->ForEachLinkedRow(TOPIC_CODEWORDS, codeId, [&](int, const unsigned char *row) {
            const int text = ReadIntCell(row, textAt);
            // A text with several codings of the code is listed once; otherwise its codings would
            // be loaded, and counted, several times.
            if (seen.emplace(text, 1).second)
                texts.push_back(text);
        });
    if (!linked) {
        // A table without the links (damaged definitions) is read whole.
        *this = CChartCodings(store);
        return;
    }
    // The order fixes the meaning of at[0] to at[6]: the code comes first and the type last, as
    // the reads below expect.
    const int fields[] = {CodingField::CODE,        CodingField::START_CHAR,
                          CodingField::FINISH_CHAR, CodingField::START_PARA,
                          CodingField::FINISH_PARA, CodingField::WEIGHT,
                          CodingField::TYPE};
    int at[7];
    for (int i = 0; i < 7; ++i)
        at[i] = IntCellOffset(topic, fields[i]);
    std::vector<ChartCoding> codings;
    // Room for the texts' codings at the project's average per text, so that
    // the list is not copied again and again as it grows.
    const CTopic *textTopic = store.GetTopic(TOPIC_TEXTS);
    const int textRows = textTopic ? textTopic->GetRowCount() : 0;
    // With 10000 codings in 100 texts this is 100, and each listed text gets room for 100 + 25 + 1
    // = 126. The lower bound of 1 avoids a division by zero in a project without texts.
    const std::size_t perText =
        std::size_t(topic->GetRowCount()) / std::size_t(std::max(1, textRows));
    codings.reserve(texts.size() * (perText + perText / 4 + 1));
    for (int text : texts) {
        topic->ForEachLinkedRow(TOPIC_TEXTS, text, [&](int key, const unsigned char *row) {
            const int code = ReadIntCell(row, at[0]);
            if (key <= 0 || code == 0)
                return;
            codings.push_back({key, ReadIntCell(row, textAt), code, ReadIntCell(row, at[1]),
                               ReadIntCell(row, at[2]), ReadIntCell(row, at[3]),
                               ReadIntCell(row, at[4]), ReadIntCell(row, at[5]),
                               ReadIntCell(row, at[6])});
        });
    }
    const int stateAt = IntCellOffset(textTopic, TextField::STATE);
    int largest = 0;
    for (int text : texts)
        largest = std::max(largest, text);
    m_active.Reset(largest, int(texts.size()), 0);
    for (int text : texts) {
        // A text id without a row in the table stays inactive.
        const unsigned char *row = textTopic ? textTopic->PeekRow(text) : nullptr;
        if (row && (ReadIntCell(row, stateAt) & ROW_STATE_ACTIVE))
            m_active.Set(text, 1);
    }
    Group(std::move(codings));
}

// Builds the set from lists the caller already has, without a store. Codings of code 0 are dropped
// here too, so Group gets the same kind of input from each constructor.
CChartCodings::CChartCodings(const std::vector<ChartCoding> &codings,
                             const std::vector<int> &activeTexts)
{
    int largest = 0;
    for (int id : activeTexts)
        largest = std::max(largest, id);
    m_active.Reset(largest, int(activeTexts.size()), 0);
    for (int id : activeTexts)
        m_active.Set(id, 1);
    std::vector<ChartCoding> real;
    real.reserve(codings.size());
    for (const ChartCoding &c : codings)
        if (c.codeId != 0)
            real.push_back(c);
    Group(std::move(real));
}

// Buckets the codings by text in two linear passes; row order stays inside
// each text.
void CChartCodings::Group(std::vector<ChartCoding> codings)
{
    int largest = 0;
    for (const ChartCoding &c : codings)
        largest = std::max(largest, c.textId);
    // Sized for the largest text id; -1 marks a text without codings.
    m_textPos.Reset(largest, int(codings.size()), -1);
    std::vector<int> textOf(codings.size());
    std::vector<int> sizes;
    for (std::size_t i = 0; i < codings.size(); ++i) {
        // Texts get their positions in order of first appearance. Text ids 7, 3, 7 give positions
        // 0, 1, 0 and sizes 2 and 1.
        int pos = m_textPos.Get(codings[i].textId);
        if (pos < 0) {
            pos = int(sizes.size());
            m_textPos.Set(codings[i].textId, pos);
            sizes.push_back(0);
        }
        textOf[i] = pos;
        ++sizes[std::size_t(pos)];
    }
    // Running sums with one entry more than there are texts, so that a text's end is the next
    // one's begin. Sizes 2 and 1 give 0, 2, 3: the first text holds entries 0 and 1, the second
    // entry 2.
    m_textBegin.assign(sizes.size() + 1, 0);
    for (std::size_t t = 0; t < sizes.size(); ++t)
        m_textBegin[t + 1] = m_textBegin[t] + sizes[t];
    // The next free place of each text. It starts at the text's begin and moves on with each
    // coding placed, which is what keeps the row order.
    std::vector<int> fill(m_textBegin.begin(), m_textBegin.end() - 1);
    m_codings.resize(codings.size());
    for (std::size_t i = 0; i < codings.size(); ++i)
        m_codings[std::size_t(fill[std::size_t(textOf[i])]++)] = codings[i];
}

// The smallest difference between a bound of one coding and a bound of the other. Paragraphs 2 to
// 4 and 7 to 9 are 3 apart (4 to 7). A coding inside another is not at 0: 1 to 10 and 5 to 6 give
// 4. Widened to 64 bits, so the differences cannot overflow.
std::int64_t CCodeRelations::ParagraphDistance(const ChartCoding &p, const ChartCoding &q)
{
    const std::int64_t ps = p.startPara, pf = p.finishPara, qs = q.startPara, qf = q.finishPara;
    return std::min(
        {std::llabs(ps - qf), std::llabs(pf - qs), std::llabs(ps - qs), std::llabs(pf - qf)});
}

namespace
{

// The part of a coding the counting needs, kept small because it is copied and compared in the
// inner loops.
struct Local {
    std::int32_t start;
    std::int32_t finish;
    std::int32_t startPara;
    std::int32_t finishPara;
    std::int32_t code; // dense index
};

// Accumulates per unordered pair of dense code indexes: a full table while it
// is small, a hash map for very large code lists.
class CPairTable
{
public:
    explicit CPairTable(int k) : m_k(k)
    {
        // The full table is used up to 2048 codes (2048 * 2048 = 4194304 cells); above that only
        // pairs that occur take memory.
        m_dense = std::int64_t(k) * k <= 4 * 1024 * 1024;
        if (m_dense)
            m_cells.assign(std::size_t(k) * std::size_t(k), 0);
    }
    void Add(int a, int b, int n = 1)
    {
        // Ordered so that (a, b) and (b, a) meet in one cell. Get must order them the same way.
        if (a > b)
            std::swap(a, b);
        if (m_dense)
            m_cells[std::size_t(a) * std::size_t(m_k) + std::size_t(b)] += n;
        else
            m_map[std::uint64_t(a) << 32 | std::uint32_t(b)] += n;
    }
    int Get(int a, int b) const
    {
        if (a > b)
            std::swap(a, b);
        if (m_dense)
            return m_cells[std::size_t(a) * std::size_t(m_k) + std::size_t(b)];
        // Looked up with find, so asking for a pair that never occurred adds no entry and gives 0.
        auto it = m_map.find(std::uint64_t(a) << 32 | std::uint32_t(b));
        return it == m_map.end() ? 0 : it->second;
    }

private:
    int m_k;
    bool m_dense;
    std::vector<int> m_cells;
    std::unordered_map<std::uint64_t, int> m_map;
};

// The finish is exclusive: 0 to 5 and 5 to 9 do not overlap, 0 to 6 and 5 to 9 do. An empty coding
// overlaps one it lies inside or starts with; two empty ones at the same place do not.
bool StrictOverlap(const Local &a, const Local &b)
{
    if (a.start < b.start)
        return b.start < a.finish;
    if (a.start > b.start)
        return a.start < b.finish;
    return !(a.finish <= a.start && b.finish <= b.start);
}

// Here the finish counts as well, so 0 to 5 and 5 to 9 touch.
bool TouchingOverlap(const Local &a, const Local &b)
{
    return a.start <= b.finish && b.start <= a.finish;
}

// The codings of the one row code in a text against the others there: each
// overlapping pair counts for the other coding's code.
void CountOverlapsWithOwn(const std::vector<Local> &own, const std::vector<Local> &others,
                          std::vector<int> &withRow)
{
    // Tries each pair, so the cost is the product of the two sizes; that stays low because one
    // list holds a single code. Two codings of the row code over one of another code count 2.
    for (const Local &p : own)
        for (const Local &q : others)
            if (StrictOverlap(p, q))
                ++withRow[std::size_t(q.code)];
}

// Both bounds belong to the accepted range. It is asked for each coding before pairing, so a pair
// counts only when both weights pass.
bool OutsideWeights(const CooccurrenceOptions &options, int weight)
{
    return options.weightFilter && (weight < options.weightMin || weight > options.weightMax);
}

} // namespace

// Fills two row-major tables, rowCodes by columnCodes. Pairs counts pairs of codings that meet;
// counts is the same for overlap, but for nearness it counts the distinct segments taking part. A
// single row code with plain overlap takes a short way; the rest goes through tables of code
// pairs. Progress, if given, ends at 100.
void CCodeRelations::Compute(const CChartCodings &codings, const std::vector<int> &rowCodes,
                             const std::vector<int> &columnCodes,
                             const CooccurrenceOptions &options, std::vector<int> &counts,
                             std::vector<int> &pairs, const std::function<void(int)> &progress)
{
    // Set before the early returns, so the caller always gets tables of full size, with 0 where
    // nothing was counted.
    counts.assign(rowCodes.size() * columnCodes.size(), 0);
    pairs.assign(counts.size(), 0);

    // Dense indexes of the codes asked for; role bit 1 row, 2 column.
    std::unordered_map<int, int> index;
    std::vector<unsigned char> role;
    int largestCode = 0;
    auto addCode = [&](int code, unsigned char bit) {
        // Codes of 0 or less get no index; their rows and columns stay 0.
        if (code <= 0)
            return;
        auto [it, fresh] = index.try_emplace(code, int(role.size()));
        if (fresh)
            role.push_back(0);
        // A code listed both as row and as column ends with role 3 and one index.
        role[std::size_t(it->second)] |= bit;
        largestCode = std::max(largestCode, code);
    };
    for (int code : rowCodes)
        addCode(code, 1);
    for (int code : columnCodes)
        addCode(code, 2);
    const int k = int(role.size());
    // A pair needs two different codes, and a code never counts against itself.
    if (k < 2 || codings.GetTextCount() == 0) {
        if (progress)
            progress(100);
        return;
    }
    CKeyMap<int> dense;
    dense.Reset(largestCode, k, -1);
    for (auto [code, i] : index)
        dense.Set(code, i);
    // One code must be asked for as a row and the other as a column, in either order. Two codes
    // that are only rows are never looked up, so they are not counted.
    auto wanted = [&](int a, int b) {
        return a != b && (((role[std::size_t(a)] & 1) && (role[std::size_t(b)] & 2)) ||
                          ((role[std::size_t(b)] & 1) && (role[std::size_t(a)] & 2)));
    };

    const int textCount = codings.GetTextCount();
    int shown = -1;
    // Reports the progress at text t; true when the text takes no part.
    auto passOver = [&](int t) {
        if (progress) {
            // Reported only when the whole percentage changes, not for each text.
            const int percent = int(std::int64_t(t) * 100 / textCount);
            if (percent != shown)
                progress(shown = percent);
        }
        return options.onlyActiveTexts && !codings.IsTextActive(codings.TextIdAt(t));
    };
    // One row code and plain overlap (the code menu asks so): each text's
    // codings of that code are checked against the others directly, with no
    // sort and no table of every pair of codes.
    if (rowCodes.size() == 1 && !options.nearby) {
        const int a = rowCodes[0] > 0 ? dense.Get(rowCodes[0]) : -1;
        std::vector<int> withRow(std::size_t(k), 0);
        std::vector<Local> own, others;
        for (int t = 0; a >= 0 && t < textCount; ++t) {
            if (passOver(t))
                continue;
            own.clear();
            others.clear();
            for (const ChartCoding *c = codings.TextBegin(t); c != codings.TextEnd(t); ++c) {
                const int d = dense.Get(c->codeId);
                // The row code is kept even if it is no column; other codes only when they are
                // columns.
                if (d < 0 || (d != a && !(role[std::size_t(d)] & 2)))
                    continue;
                if (OutsideWeights(options, c->weight))
                    continue;
                (d == a ? own : others)
                    .push_back({c->startChar, c->finishChar, c->startPara, c->finishPara, d});
            }
            CountOverlapsWithOwn(own, others, withRow);
        }
        for (std::size_t c = 0; a >= 0 && c < columnCodes.size(); ++c) {
            const int b = columnCodes[c] > 0 ? dense.Get(columnCodes[c]) : -1;
            // The row code's own column stays 0. For overlap both tables hold the same number.
            if (b >= 0 && b != a)
                pairs[c] = counts[c] = withRow[std::size_t(b)];
        }
        if (progress && shown != 100)
            progress(100);
        return;
    }

    CPairTable pairTable(k);
    // Read and filled only in near mode, so otherwise one cell is enough.
    CPairTable segmentTable(options.nearby ? k : 1);
    std::vector<Local> local;
    std::vector<int> order;
    std::vector<std::uint64_t> candidates;
    std::vector<std::pair<std::int64_t, int>> ends;
    std::vector<int> canon;
    std::vector<std::pair<std::uint64_t, int>> members;

    for (int t = 0; t < textCount; ++t) {
        if (passOver(t))
            continue;
        local.clear();
        unsigned char roles = 0;
        for (const ChartCoding *c = codings.TextBegin(t); c != codings.TextEnd(t); ++c) {
            const int d = dense.Get(c->codeId);
            if (d < 0)
                continue;
            if (OutsideWeights(options, c->weight))
                continue;
            local.push_back({c->startChar, c->finishChar, c->startPara, c->finishPara, d});
            // Collects the roles present in this text. Unless both bits are set, no row code can
            // meet a column code here and the text is skipped before the sort.
            roles |= role[std::size_t(d)];
        }
        // A negative distance admits nothing, not even touching codings.
        if (local.size() < 2 || roles != 3 || (options.nearby && options.distance < 0))
            continue;
        const int m = int(local.size());
        order.resize(std::size_t(m));
        for (int i = 0; i < m; ++i)
            order[std::size_t(i)] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const Local &x = local[std::size_t(a)], &y = local[std::size_t(b)];
            return x.start != y.start ? x.start < y.start : a < b;
        });

        if (!options.nearby) {
            for (int i = 0; i < m; ++i) {
                const Local &p = local[std::size_t(order[std::size_t(i)])];
                for (int j = i + 1; j < m; ++j) {
                    const Local &q = local[std::size_t(order[std::size_t(j)])];
                    // Starts only grow along the order, so once q begins at or after p's finish no
                    // later coding can overlap p. Equal starts must go on: p at 5 to 5 still meets
                    // q at 5 to 9.
                    if (!(q.start < p.finish || q.start == p.start))
                        break;
                    if (wanted(p.code, q.code) && StrictOverlap(p, q))
                        pairTable.Add(p.code, q.code);
                }
            }
            continue;
        }

        // Near: pairs that touch by characters, or whose paragraph bounds
        // come within the distance of each other.
        candidates.clear();
        auto addCandidate = [&](int a, int b) {
            if (a == b || !wanted(local[std::size_t(a)].code, local[std::size_t(b)].code))
                return;
            // Lower index first, so a pair found by characters and again by paragraphs gives the
            // same number and can be dropped as a duplicate.
            if (a > b)
                std::swap(a, b);
            candidates.push_back(std::uint64_t(a) << 32 | std::uint32_t(b));
        };
        for (int i = 0; i < m; ++i) {
            const int a = order[std::size_t(i)];
            const Local &p = local[std::size_t(a)];
            for (int j = i + 1; j < m; ++j) {
                const int b = order[std::size_t(j)];
                const Local &q = local[std::size_t(b)];
                // Goes on at equality, unlike the overlap scan, since touching codings count here.
                if (q.start > p.finish)
                    break;
                if (TouchingOverlap(p, q))
                    addCandidate(a, b);
            }
        }
        {
            ends.clear();
            for (int i = 0; i < m; ++i) {
                ends.push_back({local[std::size_t(i)].startPara, i});
                // A coding within one paragraph needs one entry; a second would only repeat its
                // pairs.
                if (local[std::size_t(i)].finishPara != local[std::size_t(i)].startPara)
                    ends.push_back({local[std::size_t(i)].finishPara, i});
            }
            // Sorted by paragraph, so the inner loop can stop at the first bound too far away. At
            // distance 1, codings over paragraphs 2 to 4 and 5 to 9 give the bounds 2, 4, 5, 9,
            // and 4 with 5 makes them a candidate. The two bounds of one coding may meet as well;
            // addCandidate turns these away.
            std::sort(ends.begin(), ends.end());
            for (std::size_t i = 0; i < ends.size(); ++i)
                for (std::size_t j = i + 1;
                     j < ends.size() && ends[j].first - ends[i].first <= options.distance; ++j)
                    addCandidate(ends[i].second, ends[j].second);
        }
        if (candidates.empty())
            continue;
        std::sort(candidates.begin(), candidates.end());
        // The same two codings can come up through several bounds but are to count as one pair.
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

        // Codings of one code with the same range are one segment.
        canon.resize(std::size_t(m));
        // Reuses the order's memory: the order by start is no longer needed for this text and is
        // refilled for the next.
        std::vector<int> &bySegment = order;
        std::sort(bySegment.begin(), bySegment.end(), [&](int a, int b) {
            const Local &x = local[std::size_t(a)], &y = local[std::size_t(b)];
            if (x.code != y.code)
                return x.code < y.code;
            if (x.start != y.start)
                return x.start < y.start;
            if (x.finish != y.finish)
                return x.finish < y.finish;
            return a < b;
        });
        // Equal segments now lie next to each other, and each takes over the representative of the
        // one before it. The index as last sort key makes that the lowest index of the run.
        for (int i = 0; i < m; ++i) {
            const int cur = bySegment[std::size_t(i)];
            const int prev = i > 0 ? bySegment[std::size_t(i - 1)] : -1;
            const Local &x = local[std::size_t(cur)];
            if (prev >= 0 && local[std::size_t(prev)].code == x.code &&
                local[std::size_t(prev)].start == x.start &&
                local[std::size_t(prev)].finish == x.finish)
                canon[std::size_t(cur)] = canon[std::size_t(prev)];
            else
                canon[std::size_t(cur)] = cur;
        }
        members.clear();
        for (std::uint64_t pair : candidates) {
            const int a = int(pair >> 32), b = int(pair & 0xFFFFFFFFu);
            const int ca = local[std::size_t(a)].code, cb = local[std::size_t(b)].code;
            pairTable.Add(ca, cb);
            // Packs the two codes into one number, undone below by division and remainder: with k
            // = 10, codes 3 and 7 give 37, then 3 and 7 again.
            const std::uint64_t key = std::uint64_t(std::min(ca, cb)) * std::uint64_t(k) +
                                      std::uint64_t(std::max(ca, cb));
            members.push_back({key, canon[std::size_t(a)]});
            members.push_back({key, canon[std::size_t(b)]});
        }
        std::sort(members.begin(), members.end());
        // Leaves each segment once per pair of codes. One coding of A near three separate codings
        // of B gives 3 pairs, but 4 segments: the one of A and the three of B.
        members.erase(std::unique(members.begin(), members.end()), members.end());
        for (const auto &[key, segment] : members)
            segmentTable.Add(int(key / std::uint64_t(k)), int(key % std::uint64_t(k)));
    }

    const std::size_t columns = columnCodes.size();
    for (std::size_t r = 0; r < rowCodes.size(); ++r) {
        const int a = rowCodes[r] > 0 ? dense.Get(rowCodes[r]) : -1;
        if (a < 0)
            continue;
        for (std::size_t c = 0; c < columns; ++c) {
            // Looked up for each column anew, so a code listed twice gets its number in both
            // places.
            const int b = columnCodes[c] > 0 ? dense.Get(columnCodes[c]) : -1;
            if (b < 0 || a == b)
                continue;
            const int n = pairTable.Get(a, b);
            pairs[r * columns + c] = n;
            counts[r * columns + c] = options.nearby ? segmentTable.Get(a, b) : n;
        }
    }
    if (progress && shown != 100)
        progress(100);
}

// Counts strict overlaps of one code with each column code, following the links from the code to
// its texts and from these to their codings. The nearness options are not read. False means the
// links could not be followed; pairs then holds only zeros and the caller has to count another
// way. A missing table or a code of 0 or less is a plain result of zeros.
bool CCodeRelations::CountWithOneCode(const CTopicStore &store, int codeId,
                                      const std::vector<int> &columnCodes,
                                      const CooccurrenceOptions &options, std::vector<int> &pairs)
{
    pairs.assign(columnCodes.size(), 0);
    const CTopic *topic = store.GetTopic(TOPIC_CODINGS);
    if (topic == nullptr || codeId <= 0)
        return true;
    const int textAt = IntCellOffset(topic, CodingField::TEXT_ID);
    if (textAt < 0 || IntCellOffset(topic, topic->GetLinkField(TOPIC_TEXTS)) != textAt)
        return false;
    std::vector<int> texts;
    if (!topic->ForEachLinkedRow(TOPIC_CODEWORDS, codeId, [&](int, const unsigned char *row) {
            texts.push_back(ReadIntCell(row, textAt));
        }))
        return false;
    // Sorted only to bring equal ids together; a text visited twice would count its overlaps
    // twice.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());

    // Dense indexes of the column codes; the row code takes the last one.
    int largest = codeId;
    for (int code : columnCodes)
        largest = std::max(largest, code);
    CKeyMap<int> dense;
    dense.Reset(largest, int(columnCodes.size()) + 1, -1);
    int k = 0;
    // A repeated column code shares one index, and the row code is left out, so its own column
    // stays 0.
    for (int code : columnCodes)
        if (code > 0 && code != codeId && dense.Get(code) < 0)
            dense.Set(code, k++);
    if (k == 0)
        return true;
    // The row code's index lies just past the columns, so d == k tells its codings apart and
    // withRow needs only k entries.
    dense.Set(codeId, k);

    const CTopic *textTopic = store.GetTopic(TOPIC_TEXTS);
    const int stateAt = IntCellOffset(textTopic, TextField::STATE);
    const int codeAt = IntCellOffset(topic, CodingField::CODE);
    const int startAt = IntCellOffset(topic, CodingField::START_CHAR);
    const int finishAt = IntCellOffset(topic, CodingField::FINISH_CHAR);
    const int weightAt = IntCellOffset(topic, CodingField::WEIGHT);
    std::vector<int> withRow(std::size_t(k), 0);
    std::vector<Local> own, others;
    for (int text : texts) {
        if (options.onlyActiveTexts) {
            // With the filter on, a text that has no row counts as inactive.
            const unsigned char *row = textTopic ? textTopic->PeekRow(text) : nullptr;
            if (!row || !(ReadIntCell(row, stateAt) & ROW_STATE_ACTIVE))
                continue;
        }
        own.clear();
        others.clear();
        topic->ForEachLinkedRow(TOPIC_TEXTS, text, [&](int key, const unsigned char *row) {
            const int code = ReadIntCell(row, codeAt);
            if (key <= 0 || code == 0)
                return;
            const int d = dense.Get(code);
            // Drops codes that are neither the row code nor a column, and weights outside the
            // range. The paragraphs are passed as 0 below because the overlap test looks at
            // characters only.
            if (d < 0 || OutsideWeights(options, ReadIntCell(row, weightAt)))
                return;
            (d == k ? own : others)
                .push_back({ReadIntCell(row, startAt), ReadIntCell(row, finishAt), 0, 0, d});
        });
        CountOverlapsWithOwn(own, others, withRow);
    }
    for (std::size_t c = 0; c < columnCodes.size(); ++c) {
        const int d = columnCodes[c] > 0 ? dense.Get(columnCodes[c]) : -1;
        // The upper bound keeps the row code's index k, which has no entry in withRow, from being
        // read.
        if (d >= 0 && d < k)
            pairs[c] = withRow[std::size_t(d)];
    }
    return true;
}

// Counts codings per code and text; whether a text is active plays no part. The matrix is
// row-major with one row per code: with 5 texts, code row 2 and text 3 meet at 2 * 5 + 3 = 13.
void CCodeRelations::CodeByText(const CChartCodings &codings, const std::vector<int> &textIds,
                                const std::vector<int> &codeIds, CDWordArray &matrix)
{
    const std::size_t texts = textIds.size();
    matrix.assign(codeIds.size() * texts, 0);
    std::unordered_map<int, int> first;
    for (std::size_t i = 0; i < codeIds.size(); ++i)
        if (codeIds[i] != 0)
            first.try_emplace(codeIds[i], int(i));
    if (first.empty())
        return;
    for (std::size_t ti = 0; ti < texts; ++ti) {
        // A text without codings has no position, and its column stays 0.
        const int t = codings.FindText(textIds[ti]);
        if (t < 0)
            continue;
        for (const ChartCoding *c = codings.TextBegin(t); c != codings.TextEnd(t); ++c) {
            auto it = first.find(c->codeId);
            if (it != first.end())
                ++matrix[std::size_t(it->second) * texts + ti];
        }
    }
}
