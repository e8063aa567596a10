/*
 * Copies a coding into a retrieval segment, whose span begins as the coding's own character range
 * because nothing has been combined yet.
 */
#include "data/segment_ref.h"

#include "data/pane_records.h"

void SegmentRef::SetFromCoding(const CodingRow &coding)
{
    ID = coding.id;
    TextID = coding.textId;
    TextIndex = 0;
    WordID = coding.codeId;
    CodeIndex = 0;
    StartChar = SpanStart = coding.startChar;
    FinishChar = SpanFinish = coding.finishChar;
    StartPara = coding.startPara;
    FinishPara = coding.finishPara;
    Weight = coding.weight;
    Mark = 0;
}
