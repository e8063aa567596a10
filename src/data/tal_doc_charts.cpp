// Chart data of the document: co-occurrence of codes, the code relations and
// code matrices, the paragraph matrices and the cross table by conditions.
// Everything here only reads the project.

#include "data/tal_doc.h"

#include "data/activation_conditions.h"
#include "data/code_relations.h"
#include "data/code_tree.h"
#include "data/coding_fields.h"
#include "data/object_color.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"

#include <algorithm>
#include <unordered_map>

namespace
{

// The weight filter is taken from the project options and not from the caller, so it applies to
// each chart that builds its options here.
CooccurrenceOptions MakeOptions(const CProjectOptions &projectOptions, bool onlyActivated,
                                bool nearby, int distance)
{
    CooccurrenceOptions options;
    options.onlyActiveTexts = onlyActivated;
    options.nearby = nearby;
    options.distance = distance;
    options.weightFilter = projectOptions.m_bWeightFilter;
    options.weightMin = projectOptions.m_nWeightMin;
    options.weightMax = projectOptions.m_nWeightMax;
    return options;
}

// Keeps the order, so that entry i of a result computed from these ids belongs to items[i].
std::vector<int> ItemIds(const CTreeRowArray &items)
{
    std::vector<int> ids;
    ids.reserve(items.size());
    for (const TreeRow &item : items)
        ids.push_back(item.id);
    return ids;
}

// The sort is stable: codes with equal counts stay in the order the caller gave them.
void SortByPairCount(CTreeRowArray &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const TreeRow &a, const TreeRow &b) { return a.pairCount > b.pairCount; });
}

// The paragraph numbers with their places in the caller's list, sorted by
// number, so that a coding finds the paragraphs it covers by binary search.
std::vector<std::pair<int, int>> SortedParagraphs(const CIdArray &paragraphs)
{
    std::vector<std::pair<int, int>> sorted;
    sorted.reserve(std::size_t(paragraphs.size()));
    // For the paragraphs 12, 4, 9 the sorted result is (4,1), (9,2), (12,0).
    for (int k = 0; k < paragraphs.size(); ++k)
        sorted.push_back({paragraphs[k], k});
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Hands f the place in the caller's list and not the paragraph number. With (4,1), (9,2), (12,0)
// and a coding from 5 to 12, f gets 2 and then 0.
template <class F>
void ForCoveredParagraphs(const std::vector<std::pair<int, int>> &sorted, int from, int to, F f)
{
    // Places start at 0, so -1 sorts before them all and the search lands on the first entry for
    // the paragraph, even when the list names it twice.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(from, -1));
    for (; it != sorted.end() && it->first <= to; ++it)
        f(it->second);
}

// The last count of one code's plain-overlap pairs, good while the change
// stamps of the codings and of the texts are those recorded (no two topics
// ever share a stamp) and the same is asked: a code's menu opened again
// counts nothing anew.
struct KeptCount {
    int code = 0;
    quint64 codingsStamp = 0;
    quint64 textsStamp = 0;
    CooccurrenceOptions options;
    std::vector<int> columns;
    std::vector<int> pairs;
};

// Fills pairs with one number per column, in column order, either from the kept result or by
// counting anew.
void CountWithOneCode(const CTopicStore &store, int codeId, const std::vector<int> &columns,
                      const CooccurrenceOptions &options, std::vector<int> &pairs)
{
    // One result is kept per thread, which needs no lock; a question about another code or with
    // other options replaces it.
    static thread_local KeptCount kept;
    const CTopic *codingTopic = store.GetTopic(TOPIC_CODINGS);
    const CTopic *textTopic = store.GetTopic(TOPIC_TEXTS);
    const quint64 codingsStamp = codingTopic ? codingTopic->GetChangeStamp() : 0;
    const quint64 textsStamp = textTopic ? textTopic->GetChangeStamp() : 0;
    // Stamp 0 stands for a missing codings topic and never matches, which also keeps the fresh,
    // empty record from being taken for a result.
    if (codingsStamp != 0 && kept.code == codeId && kept.codingsStamp == codingsStamp &&
        kept.textsStamp == textsStamp && kept.options == options && kept.columns == columns) {
        pairs = kept.pairs;
        return;
    }
    if (!CCodeRelations::CountWithOneCode(store, codeId, columns, options, pairs)) {
        // Codings without their links: the whole table is read.
        std::vector<int> counts;
        CCodeRelations::Compute(CChartCodings(store), {codeId}, columns, options, counts, pairs);
    }
    // The stamps were read before the counting, and the result is kept whichever of the two ways
    // produced it.
    kept = {codeId, codingsStamp, textsStamp, options, columns, pairs};
}

} // namespace

// Writes the cells to counts and adds the pairs to each item's pairCount. It adds instead of
// assigning, so a caller wanting this code's pairs alone must pass items whose pairCount is 0.
void CTalDoc::CountCodeCooccurrences(int codeA, CTreeRowArray &items, CDWordArray &counts,
                                     bool onlyActivated, bool nearby, int distance)
{
    counts.assign(items.size(), 0);
    if (items.empty())
        return;
    // Only the texts that hold codings of the one row code can add a pair.
    const CooccurrenceOptions options = MakeOptions(m_options, onlyActivated, nearby, distance);
    std::vector<int> cellCounts, cellPairs;
    // Nearby counting yields separate figures for cells and pairs. For plain overlap the pairs
    // serve as both, which is what allows the kept count to be used.
    if (nearby) {
        CCodeRelations::Compute(CChartCodings(m_store, codeA), {codeA}, ItemIds(items), options,
                                cellCounts, cellPairs);
    } else {
        CountWithOneCode(m_store, codeA, ItemIds(items), options, cellPairs);
        cellCounts = cellPairs;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        counts[i] = std::uint32_t(cellCounts[i]);
        items[i].pairCount += cellPairs[i];
    }
}

// Leaves the ten strongest partners in the members and also reorders the caller's items by pair
// count.
void CTalDoc::CollectTopCooccurringCodes(int codeA, CTreeRowArray &items)
{
    std::fill(std::begin(m_topCodeIds), std::end(m_topCodeIds), 0);
    std::fill(std::begin(m_topCodeCounts), std::end(m_topCodeCounts), 0);
    CDWordArray counts;
    CountCodeCooccurrences(codeA, items, counts, false, false, 0);
    SortByPairCount(items);
    // The items are in falling order, so the first 0 ends the list. Pair counts of 5, 2 and 0 fill
    // two slots, and the others keep the 0 set above.
    for (std::size_t k = 0; k < 10 && k < items.size() && items[k].pairCount > 0; ++k) {
        m_topCodeIds[k] = items[k].id;
        m_topCodeCounts[k] = items[k].pairCount;
    }
}

// Appends to ids without clearing it, strongest partner first, and sorts items on the way.
void CTalDoc::GetCooccurringCodes(int codeA, CTreeRowArray &items, CIdArray &ids)
{
    CDWordArray counts;
    CountCodeCooccurrences(codeA, items, counts, false, false, 0);
    SortByPairCount(items);
    for (const TreeRow &item : items) {
        if (item.pairCount == 0)
            break;
        ids.append(item.id);
    }
}

// The matrix is stored row by row, one cell per column code. The columns' pairCount grows by the
// pairs of all rows.
void CTalDoc::BuildCooccurrenceMatrix(CTreeRowArray &columns, const CTreeRowArray &rows,
                                      CDWordArray &matrix, bool onlyActivated, bool nearby,
                                      int distance)
{
    matrix.clear();
    // Without rows or columns the matrix stays empty, yet the progress must still reach its end
    // for whoever is watching it.
    if (rows.empty() || columns.empty()) {
        SetProgressText(QStringLiteral("100 %"));
        return;
    }
    const CChartCodings codings(m_store);
    std::vector<int> cellCounts, cellPairs;
    // The caller shows "0 %" itself; later values only when they change.
    int shown = 0;
    auto progress = [&](int percent) {
        // 100 is held back until the matrix and the column sums are complete.
        if (percent == shown || percent >= 100)
            return;
        shown = percent;
        SetProgressText(QString::number(percent) + QStringLiteral(" %"));
    };
    CCodeRelations::Compute(codings, ItemIds(rows), ItemIds(columns),
                            MakeOptions(m_options, onlyActivated, nearby, distance), cellCounts,
                            cellPairs, progress);
    matrix.assign(cellCounts.begin(), cellCounts.end());
    const std::size_t n = columns.size();
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < n; ++c)
            columns[c].pairCount += cellPairs[r * n + c];
    SetProgressText(QStringLiteral("100 %"));
}

void CTalDoc::BuildCodeMatrix(const CIdArray &texts, const CTreeRowArray &codes,
                              CDWordArray &matrix)
{
    const CChartCodings codings(m_store);
    // No options are passed, so neither the project's weight filter nor an activated-only choice
    // is handed to this count.
    CCodeRelations::CodeByText(codings, std::vector<int>(texts.begin(), texts.end()),
                               ItemIds(codes), matrix);
}

// Gives one line per code and one cell per paragraph: the colour of a coding that covers it, or 0.
void CTalDoc::BuildCodeParagraphMatrix(int textId, const CIdArray &paragraphs, CTreeRowArray &codes,
                                       CDWordArray &matrix, bool withSubcodes)
{
    const CCodeTree tree(m_store);
    // Subcodes are folded into their top-level code, so their own lines are taken out of the
    // caller's list. This has to precede the sizing of the matrix, whose lines follow the
    // shortened list.
    if (withSubcodes)
        codes.erase(std::remove_if(codes.begin(), codes.end(),
                                   [&](const TreeRow &item) { return tree.Parent(item.id) != 0; }),
                    codes.end());
    const std::size_t n = std::size_t(paragraphs.size());
    matrix.assign(codes.size() * n, 0);
    if (codes.empty() || n == 0)
        return;

    const auto sorted = SortedParagraphs(paragraphs);
    std::unordered_map<int, int> itemOfCode; // code -> first matching item, -1 none
    CIdArray keys;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, keys);
    RowCursor row;
    for (int key : keys) {
        if (!m_store.ReadRow(TOPIC_CODINGS, key, row, false))
            continue;
        const int code = row.GetInt(CodingField::CODE);
        if (code == 0)
            continue;
        auto found = itemOfCode.find(code);
        if (found == itemOfCode.end()) {
            int m = -1;
            // The first matching item wins, and -1 is remembered as well, so the tree is searched
            // once per code. With items 3 and 8 and a coding of code 12 below 8, m becomes 1 if
            // subcodes are included, otherwise it stays -1.
            for (std::size_t i = 0; i < codes.size() && m < 0; ++i)
                if (codes[i].id == code ||
                    (withSubcodes && codes[i].id > 0 && tree.IsAncestor(codes[i].id, code)))
                    m = int(i);
            found = itemOfCode.emplace(code, m).first;
        }
        if (found->second < 0)
            continue;
        const std::uint32_t color = ColorFromStored(row.GetInt(CodingField::TYPE));
        std::uint32_t *line = matrix.data() + std::size_t(found->second) * n;
        // Codings come in row order, so the first one covering a cell keeps it.
        ForCoveredParagraphs(sorted, row.GetInt(CodingField::START_PARA),
                             row.GetInt(CodingField::FINISH_PARA), [&](int k) {
                                 // 0 marks a free cell.
                                 if (line[k] == 0)
                                     line[k] = color;
                             });
    }
}

// Each cell holds an index into colors, where the colours of its codings stand one after another,
// closed by a 0.
void CTalDoc::BuildParagraphColorMatrix(const CIdArray &paragraphs, const CIdArray &texts,
                                        CDWordArray &cells, CDWordArray &colors,
                                        bool activatedCodesOnly)
{
    const std::size_t n = std::size_t(paragraphs.size());
    cells.assign(std::size_t(texts.size()) * n, 0);
    // Takes up the first place, so that with an initially empty list no run of colours starts at
    // index 0 and a cell of 0 can mean that nothing covers the paragraph.
    colors.push_back(0);
    if (n == 0)
        return;

    std::unordered_map<int, bool> active;
    if (activatedCodesOnly) {
        // The states are read in one scan beforehand, which spares a row read for each coding.
        CRowScanner codes(m_store, TOPIC_CODEWORDS, {CodeField::STATE});
        for (int r = 0; r < codes.GetRowCount(); ++r)
            active[codes.GetKey(r)] = (codes.Get(r, 0) & ROW_STATE_ACTIVE) != 0;
    }
    const CChartCodings codings(m_store);
    const auto sorted = SortedParagraphs(paragraphs);
    std::vector<std::vector<std::uint32_t>> covering(n);
    for (int ti = 0; ti < texts.size(); ++ti) {
        for (auto &list : covering)
            list.clear();
        const int t = codings.FindText(texts[ti]);
        if (t >= 0) {
            for (const ChartCoding *c = codings.TextBegin(t); c != codings.TextEnd(t); ++c) {
                if (activatedCodesOnly) {
                    auto it = active.find(c->codeId);
                    // A coding whose code has no row is treated like one of an inactive code.
                    if (it == active.end() || !it->second)
                        continue;
                }
                const std::uint32_t color = ColorFromStored(c->type);
                ForCoveredParagraphs(sorted, c->startPara, c->finishPara,
                                     [&](int k) { covering[std::size_t(k)].push_back(color); });
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            // If the first covered cell has colours A and B and the next has C, colors becomes 0,
            // A, B, 0, C, 0 and the cells hold 1 and 4.
            for (std::uint32_t color : covering[k]) {
                colors.push_back(color);
                std::uint32_t &cell = cells[std::size_t(ti) * n + k];
                if (cell == 0)
                    cell = std::uint32_t(colors.size() - 1);
            }
            // An uncovered cell adds nothing, as the list already ends in 0.
            if (colors.back() != 0)
                colors.push_back(0);
        }
    }
}

// Both matrices have a line per code and a column per condition, plus a last line and a last
// column for the sums. One counts codings, the other the texts that hold any.
void CTalDoc::BuildCrossTab(const CConditionArray &conditions, const CIdArray &codes,
                            CDWordArray &codingMatrix, CDWordArray &textMatrix, bool activatedOnly)
{
    const std::size_t R = std::size_t(conditions.size());
    const std::size_t C = std::size_t(codes.size());
    // With 2 conditions and 3 codes the stride is 3 and there are 12 cells; code 1 starts at index
    // 3 and has its sum at 5.
    const std::size_t stride = R + 1;
    codingMatrix.assign((C + 1) * stride, 0);
    textMatrix.assign(codingMatrix.size(), 0);
    if (R == 0 || C == 0)
        return;

    // Each condition alone, one column each.
    std::vector<CConditionArray> single(R);
    for (std::size_t r = 0; r < R; ++r)
        single[r].Add(conditions.GetAt(int(r)));

    const CChartCodings codings(m_store);
    std::unordered_map<int, std::uint32_t> perCode;
    std::vector<std::uint32_t> n(C);
    CIdArray texts;
    m_store.ListKeys(TOPIC_TEXTS, texts);
    RowCursor row;
    for (int textId : texts) {
        if (!m_store.ReadRow(TOPIC_TEXTS, textId, row, false))
            continue;
        if (activatedOnly && !(row.GetInt(TextField::STATE) & ROW_STATE_ACTIVE))
            continue;
        perCode.clear();
        const int t = codings.FindText(textId);
        if (t >= 0)
            for (const ChartCoding *c = codings.TextBegin(t); c != codings.TextEnd(t); ++c)
                ++perCode[c->codeId];
        bool any = false;
        for (std::size_t j = 0; j < C; ++j) {
            auto it = perCode.find(codes[int(j)]);
            // Code 0 in the caller's list keeps an empty line, even if there are codings without a
            // code.
            n[j] = it == perCode.end() || codes[int(j)] == 0 ? 0 : it->second;
            any = any || n[j] > 0;
        }
        // A text with none of the codes cannot add to a cell, so its conditions need not be
        // evaluated.
        if (!any)
            continue;
        for (std::size_t r = 0; r < R; ++r) {
            // The conditions are tested independently, so a text meeting two of them enters both
            // columns and counts twice in the sums.
            if (!EvaluateConditions(single[r], row))
                continue;
            for (std::size_t j = 0; j < C; ++j) {
                codingMatrix[j * stride + r] += n[j];
                if (n[j] > 0)
                    ++textMatrix[j * stride + r];
            }
        }
    }
    // The sums come last, from finished cells. The corner where the sum line and the sum column
    // meet is not filled and stays 0.
    for (CDWordArray *m : {&codingMatrix, &textMatrix}) {
        for (std::size_t j = 0; j < C; ++j)
            for (std::size_t r = 0; r < R; ++r) {
                (*m)[j * stride + R] += (*m)[j * stride + r];
                (*m)[C * stride + r] += (*m)[j * stride + r];
            }
    }
}
