// The model of a code with all its subcodes on a ring and their segments.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"

// Works in two passes: first the subcodes with their codings, then the segments of each, and
// places both around the seed node at the end. When the seed model cannot be begun nothing is
// built.
void CModelGenerator::BuildSubcodeSegmentsModel()
{
    MapNode seed;
    float cx = 0, cy = 0;
    if (!BeginSeedModel(seed, cx, cy))
        return;
    CTopicStore *store = m_pCanvas->m_pStore;

    CIdArray ids;
    CollectSubcodes(seed.m_nObjectId, ids, m_bActivatedCodesOnly);
    CObjectRefArray subcodes;
    QHash<int, CIdArray> codingsOf;
    for (int id : ids) {
        const GenCodeRow row = ReadCodeRow(store, id);
        if (!row.ok)
            continue;
        const CIdArray codings = KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, id);
        codingsOf.insert(id, codings);
        // The first value holds the number of codings, which the segment pass tests for 0.
        subcodes.append(MakeRef(TOPIC_CODEWORDS, id, int(codings.size()), row.parent));
    }
    SortDesc(subcodes);

    CObjectRefArray segments;
    if (m_bSegments) {
        const bool activatedOnly = m_bActivatedTextsOnly;
        auto filter = [store, activatedOnly](RowCursor &row) {
            if (!activatedOnly)
                return true;
            const int state = ReadTextState(store, row.GetInt(CodingField::TEXT_ID));
            // A text whose state cannot be read (-1) is kept, not filtered out.
            return state < 0 || (state & ROW_STATE_ACTIVE) != 0;
        };
        for (const ObjectRef &sub : subcodes) {
            if (sub.m_value1 == 0)
                continue;
            CObjectRefArray list;
            BuildSegmentList(codingsOf.value(sub.m_id), filter, list);
            // Overwrites the segment's first value with its subcode's id; PlaceCodeRing is told
            // below to find the owner in that member.
            for (ObjectRef &s : list)
                s.m_value1 = sub.m_id;
            segments += list;
        }
    }

    const int n = int(subcodes.size());
    const float r = RingRadius(cy, LongTitleLine(), n, 150, m_nSeedNodeId);
    PlaceCodeRing(subcodes, cx, cy, r, segments, &ObjectRef::m_value1);
    EndSeedModel();
}
