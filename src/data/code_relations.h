#pragma once

#include "data/coding_snapshot.h"

#include <cstdint>
#include <functional>
#include <vector>

class CTopicStore;
struct TreeRow;

// Matrices of the chart browsers: 32-bit cells in row-major order.
using CDWordArray = std::vector<std::uint32_t>;
// Lines of the code tree handed to the chart computations.
using CTreeRowArray = std::vector<TreeRow>;

// One real coding as the charts read it.
struct ChartCoding {
    std::int32_t id = 0;
    std::int32_t textId = 0;
    std::int32_t codeId = 0;
    std::int32_t startChar = 0;
    std::int32_t finishChar = 0;
    std::int32_t startPara = 0;
    std::int32_t finishPara = 0;
    std::int32_t weight = 0;
    std::int32_t type = 0; // stored colour
};

// The codings of a project grouped by text, row order kept inside each text,
// plus which texts are activated. Synthetic retrieval rows (code 0) are left
// out: they never match a code.
class CChartCodings
{
public:
    explicit CChartCodings(const CTopicStore &store);
    // Only the texts in which one code has codings, each with all its codings:
    // what the co-occurrences of that code need, read through the link
    // indexes instead of the whole table.
    CChartCodings(const CTopicStore &store, int codeId);
    // For computations on hand-made data: codings in row order and the ids
    // of the activated texts.
    CChartCodings(const std::vector<ChartCoding> &codings, const std::vector<int> &activeTexts);

    int GetTextCount() const { return int(m_textBegin.size()) - 1; }
    // The codings of the t-th text that has any, in row order.
    const ChartCoding *TextBegin(int t) const
    {
        return m_codings.data() + m_textBegin[std::size_t(t)];
    }
    const ChartCoding *TextEnd(int t) const
    {
        return m_codings.data() + m_textBegin[std::size_t(t) + 1];
    }
    int TextIdAt(int t) const { return TextBegin(t)->textId; }
    // Position of a text in the grouping, -1 when it has no codings.
    int FindText(int textId) const { return m_textPos.Get(textId); }
    bool IsTextActive(int textId) const { return m_active.Get(textId) != 0; }
    int GetCodingCount() const { return int(m_codings.size()); }

private:
    void Group(std::vector<ChartCoding> codings);

    std::vector<ChartCoding> m_codings; // grouped by text
    std::vector<int> m_textBegin;       // offsets into m_codings, one more than texts
    CKeyMap<int> m_textPos;
    CKeyMap<char> m_active;
};

// Which pairs of codings count as co-occurring.
struct CooccurrenceOptions {
    bool onlyActiveTexts = false;
    bool nearby = false; // touching, or within `distance` paragraphs
    int distance = 0;
    bool weightFilter = false;
    int weightMin = 1;
    int weightMax = 100;

    bool operator==(const CooccurrenceOptions &) const = default;
};

// Co-occurrence of codes. Each text's codings are sorted once and swept, so
// the cost follows the number of codings and of co-occurring pairs, never all
// pairs of codings of two codes.
class CCodeRelations
{
public:
    // For every row code r and column code c (r x columns, row-major):
    // pairs = the number of pairs of a coding of r and a coding of c in one
    // text that overlap (strictly), or with `nearby` lie within the distance;
    // counts = pairs without `nearby`, with it the number of distinct
    // segments of both codes that take part in such pairs. The cell of a
    // code with itself is 0, and codes <= 0 never match. `progress`, when
    // given, receives the percentage of texts swept.
    static void Compute(const CChartCodings &codings, const std::vector<int> &rowCodes,
                        const std::vector<int> &columnCodes, const CooccurrenceOptions &options,
                        std::vector<int> &counts, std::vector<int> &pairs,
                        const std::function<void(int)> &progress = {});

    // One code against the column codes by plain overlap (`nearby` is not
    // looked at): pairs[c] as Compute gives it for that one row. Counted on
    // the stored rows of the texts the code appears in, found through the
    // link indexes, with no list of those texts' codings built on the way.
    // False when the codings lack those links; the caller reads the table.
    static bool CountWithOneCode(const CTopicStore &store, int codeId,
                                 const std::vector<int> &columnCodes,
                                 const CooccurrenceOptions &options, std::vector<int> &pairs);

    // The paragraph distance of two codings that do not touch: the smallest
    // difference of their paragraph bounds.
    static std::int64_t ParagraphDistance(const ChartCoding &p, const ChartCoding &q);

    // Codes x texts (row-major): the number of codings of each code in each
    // text. A code listed twice counts at its first place only.
    static void CodeByText(const CChartCodings &codings, const std::vector<int> &textIds,
                           const std::vector<int> &codeIds, CDWordArray &matrix);
};
