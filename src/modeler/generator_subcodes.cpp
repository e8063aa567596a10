// The model of a code with all its subcodes on a ring and their segments.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"

void CModelGenerator::BuildSubcodeSegmentsModel()
{
    if (!m_pCanvas || m_nSeedNodeId == 0 || m_pCanvas->FindNode(m_nSeedNodeId) < 0)
        return;
    CModelerCanvasState &canvas = *m_pCanvas;
    CTopicStore *store = canvas.m_pStore;
    if (m_pHost)
        m_pHost->SetWaitCursor(true);
    const MapNode seed = canvas.m_nodes[canvas.FindNode(m_nSeedNodeId)];
    const float cx = seed.m_x + seed.m_w / 2;
    float cy = seed.m_y + seed.m_h / 2;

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
            return state < 0 || (state & ROW_STATE_ACTIVE) != 0;
        };
        for (const ObjectRef &sub : subcodes) {
            if (sub.m_value1 == 0)
                continue;
            CObjectRefArray list;
            BuildSegmentList(codingsOf.value(sub.m_id), filter, list);
            for (ObjectRef &s : list)
                s.m_value1 = sub.m_id;
            segments += list;
        }
    }

    const int n = int(subcodes.size());
    const float r = RingRadius(cy, LongTitleLine(), n, 150, m_nSeedNodeId);
    for (int i = 0; i < n; ++i) {
        ObjectRef &sub = subcodes[i];
        const float a = float(i) * GEN_TWO_PI / float(n);
        const PointF p = RingPoint(cx, cy, r, i, n);
        const GenCodeRow row = ReadCodeRow(store, sub.m_id);
        sub.m_value3 = AddNode(TOPIC_CODEWORDS, sub.m_id, row.name, row.color);
        CentreNode(sub.m_value3, p.x, p.y);
        AddGeneratedLink(sub.m_value3, m_nSeedNodeId);
        if (m_bSegments && !segments.isEmpty()) {
            CObjectRefArray fan;
            for (const ObjectRef &s : segments)
                if (s.m_value1 == sub.m_id)
                    fan.append(s);
            AddObjectFan(canvas.FindNode(sub.m_value3), p.x, p.y, a, row.name, fan);
        }
    }
    if (m_pHost)
        m_pHost->SetWaitCursor(false);
    Finish();
}
