#pragma once

#include "data/segment_ref.h"

class CProjectOptions;

// The code slot A of the options' mode (modes 5 to 9), else 0.
int ModeCodeSlot(const CProjectOptions &options);

// The values of a retrieval query that the modes read (taken from the project
// options by the document).
struct RetrievalQuery {
    int mode = RETRIEVAL_ACTIVATED;
    int codeCount = 0; // number of listed codes (modes 1 and 2 combine that many)
    int minCodes = 2;  // mode 4
    int slotA = 0;     // the code slot of modes 5 to 9
    int insideOutput = 1;
    int followDistance = 0;
    int followOutput = 1;
    int nearDistance = 0;
    int nearOutput = 1;
};

// The segment algorithms of the coding retrieval. They work on plain segment
// lists: the segments of each text are sorted once and swept, so the cost grows
// with n log n in the segments of a text plus the size of the result, never
// with all pairs of segments.
class CRetrievalEngine
{
public:
    // The three overlap variants of two segments of one text.
    static bool StrictOverlap(const SegmentRef &a, const SegmentRef &b);
    static bool HalfOpenOverlap(const SegmentRef &a, const SegmentRef &b);
    static bool TouchingOverlap(const SegmentRef &a, const SegmentRef &b);

    // Negative, 0 or positive by sort order 1, 2 or 3; 0 for any other order.
    static int CompareSegments(const SegmentRef &a, const SegmentRef &b, int order);
    // Sorts by order 1, 2 or 3; any other order leaves the list as it is.
    static void SortSegments(CSegmentRefArray &list, int order);
    // The same order as positions into the list, which stays as it is: the
    // i-th segment of the sorted list is list[positions[i]].
    static void SortPositions(const CSegmentRefArray &list, int order,
                              CSegmentPositions &positions);
    // Within each run of segments of one text, keeps the first segment of each
    // (WordID, StartChar, FinishChar) and drops the later ones; order is kept.
    static void RemoveDuplicateSegments(CSegmentRefArray &list);

    // Turns the collected and sorted list B into the result A of the query's
    // mode, including the duplicate removal of modes 1, 2, 4 and 6 to 9. Modes
    // 5 to 9 take the segments of code slot A out of B. Mode 0 and unknown
    // modes return B unchanged.
    static void ComputeResult(const RetrievalQuery &query, CSegmentRefArray &b,
                              CSegmentRefArray &a);

    // Combinations of n codes on B sorted in document order (modes 1, 2, 4):
    // appends the common part of every chain of n mutually overlapping
    // segments whose first segment's code differs from the others'.
    static void RetrieveCombined(const CSegmentRefArray &b, CSegmentRefArray &a, int n);
    // One step of a chain, as the combinations are defined: continues the
    // chain of `current` (depth segments so far) at position `from` of B and
    // appends every chain that reaches n segments. It compares a chain with
    // every later segment of its text; RetrieveCombined gives the same result
    // by a sweep.
    static void CombineOverlaps(const CSegmentRefArray &b, CSegmentRefArray &a, int from, int depth,
                                int n, const SegmentRef &current);
    // Mode 3: drops, in place, every segment that strictly overlaps a segment
    // of another code in the same text.
    static void RemoveOverlappedSegments(CSegmentRefArray &list);
    // Modes 5 to 9; each moves the segments of slotA out of b first.
    static void RetrieveCodeAlone(int slotA, CSegmentRefArray &b, CSegmentRefArray &a);
    static void RetrieveInsideCode(int slotA, int output, CSegmentRefArray &b, CSegmentRefArray &a);
    static void RetrieveWithoutCode(int slotA, CSegmentRefArray &b, CSegmentRefArray &a);
    static void RetrieveFollowedBy(int slotA, int distance, int output, CSegmentRefArray &b,
                                   CSegmentRefArray &a);
    static void RetrieveNear(int slotA, int distance, int output, CSegmentRefArray &b,
                             CSegmentRefArray &a);
};
