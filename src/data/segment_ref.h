#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/large_list.h"

struct CodingRow;

// One retrieved segment: a coding (or the result range of a combination) with
// the keys the retrieval sorts by. Thirteen 32-bit integers, copied as a whole.
struct SegmentRef {
    int32_t ID = 0; // coding id; the synthetic row's id for materialised results
    int32_t TextID = 0;
    int32_t TextIndex = 0; // the text's place in the document system
    int32_t WordID = 0; // the code (the listed code a subcode is folded into); 0 for merged results
    int32_t CodeIndex = 0; // the code's place in the code system; negative for code slot A
    int32_t StartChar = 0;
    int32_t FinishChar = 0;
    int32_t SpanStart = 0;  // smallest start of all combined segments
    int32_t SpanFinish = 0; // largest end of all combined segments
    int32_t StartPara = 0;  // 1-based
    int32_t FinishPara = 0;
    int32_t Weight = 0;
    int32_t Mark = 0;

    // ID, TextID, WordID, both ranges, paragraphs and Weight from a coding;
    // TextIndex, CodeIndex and Mark become 0.
    void SetFromCoding(const CodingRow &coding);

    bool operator==(const SegmentRef &) const = default;
};

// The list type in which segments are passed around.
class CSegmentRefArray : public std::vector<SegmentRef, CLargeListAllocator<SegmentRef>>
{
public:
    using std::vector<SegmentRef, CLargeListAllocator<SegmentRef>>::vector;

    int GetSize() const { return int(size()); }
    int Add(const SegmentRef &seg)
    {
        push_back(seg);
        return int(size()) - 1;
    }
    void InsertAt(int index, const SegmentRef &seg) { insert(begin() + index, seg); }
    void RemoveAt(int index, int count = 1) { erase(begin() + index, begin() + index + count); }
    void SetSize(int n) { resize(size_t(n < 0 ? 0 : n)); }
    void RemoveAll() { clear(); }
};

// Positions of segments in a list, in the order they are shown.
using CSegmentPositions = std::vector<uint32_t, CLargeListAllocator<uint32_t>>;

enum RetrievalMode : int {
    RETRIEVAL_ACTIVATED = 0,
    RETRIEVAL_OVERLAP_ALL = 1,
    RETRIEVAL_OVERLAP_ALL_SPAN = 2,
    RETRIEVAL_CODES_ALONE = 3,
    RETRIEVAL_OVERLAP_MIN = 4,
    RETRIEVAL_CODE_ALONE = 5,
    RETRIEVAL_INSIDE_CODE = 6,
    RETRIEVAL_WITHOUT_CODE = 7,
    RETRIEVAL_FOLLOWED_BY = 8,
    RETRIEVAL_NEAR = 9,
};

enum SegmentSortOrder : int {
    SORT_DOCUMENT_ORDER = 1,
    SORT_CODE_SYSTEM_ORDER = 2,
    SORT_WEIGHT = 3,
};
