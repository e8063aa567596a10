#pragma once

#include "platform/count_text.h"

// The notes on a coding, memo or link brought back into its text name the
// text's length in characters; each has its own string for a text of one.
inline int RangeNoteId(int pluralId, qint64 textLength)
{
    struct Pair {
        int plural, singular;
    };
    static constexpr Pair PAIRS[] = {
        {142301, 147741}, {142302, 147742}, {142303, 147743}, {142306, 147744},
        {143643, 147745}, {143644, 147746}, {143645, 147747}, {143646, 147748},
    };
    for (const Pair &pair : PAIRS)
        if (pair.plural == pluralId)
            return CountedStringId(textLength, pair.singular, pair.plural);
    return pluralId;
}
