// The model of one text: its memos, its codes by frequency, their segments
// and their parent codes.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"

#include <algorithm>
#include <cmath>

// Collects everything first and draws afterwards. The codes are counted, sorted, cut to the limit
// and turned into link widths before their segments are gathered, so dropped codes cost no segment
// work. Each code's ref carries its state along: m_value1 the count and later the width, m_value2
// the parent code, m_value3 the node id.
void CModelGenerator::BuildOneCaseModel()
{
    MapNode seed;
    float cx = 0, cy = 0;
    // On failure nothing has been added here and EndSeedModel is not called.
    if (!BeginSeedModel(seed, cx, cy))
        return;
    CModelerCanvasState &canvas = *m_pCanvas;
    CTopicStore *store = m_pCanvas->m_pStore;
    const int text = seed.m_nObjectId;

    CObjectRefArray memos;
    if (m_bMemos) {
        for (int memo : KeysByLink(store, TOPIC_MEMOS, TOPIC_TEXTS, text)) {
            // Tested before the append, so a limit of zero or less gives no memos.
            if (memos.size() >= m_nMemoLimit)
                break;
            memos.append(MakeRef(TOPIC_MEMOS, memo));
        }
    }

    // Every coding of the text is read once.
    QVector<GenCodingRow> codings;
    CIdArray codeIds;
    for (int id : KeysByLink(store, TOPIC_CODINGS, TOPIC_TEXTS, text)) {
        const GenCodingRow c = ReadCodingRow(store, id);
        if (!c.ok)
            continue;
        codings.append(c);
        codeIds.append(c.code);
    }
    // One id was appended per coding, so a code used five times in the text stands here five
    // times.
    RemoveDuplicateIds(codeIds);
    CObjectRefArray codes;
    for (int code : codeIds) {
        const GenCodeRow row = ReadCodeRow(store, code);
        if (!row.ok || (m_bActivatedCodesOnly && !row.Activated()))
            continue;
        codes.append(MakeRef(TOPIC_CODEWORDS, code, 0, row.parent));
    }
    for (ObjectRef &code : codes)
        for (const GenCodingRow &c : codings)
            if (c.code == code.m_id)
                ++code.m_value1;
    // The sort must follow the counting and precede the cut, because resize keeps the front of the
    // list.
    SortDesc(codes);
    if (codes.size() > std::max(0, m_nCodeLimit))
        codes.resize(std::max(0, m_nCodeLimit));
    if (!codes.isEmpty()) {
        int hi = codes.first().m_value1, lo = hi;
        for (const ObjectRef &code : codes) {
            hi = std::max(hi, code.m_value1);
            lo = std::min(lo, code.m_value1);
        }
        for (ObjectRef &code : codes) {
            int cls = 1;
            // Scales the counts to widths 1 to 7, rounding to the nearest. Counts 1, 4 and 11 give
            // 0, 2 and 7, and the 0 is raised to 1. Equal counts skip the division by zero and all
            // get width 1.
            if (hi != lo)
                cls = int(7.0 * double(code.m_value1 - lo) / double(hi - lo) + 0.5);
            code.m_value1 = std::max(1, cls);
        }
    }

    CObjectRefArray segments;
    if (m_bSegments) {
        for (const ObjectRef &code : codes) {
            CIdArray ids;
            for (const GenCodingRow &c : codings)
                if (c.code == code.m_id)
                    ids.append(c.id);
            CObjectRefArray list;
            BuildSegmentList(ids, nullptr, list);
            // Tags each segment with its code, so that the ring loop can pick out the segments of
            // one code from the joined list.
            for (ObjectRef &s : list)
                s.m_value1 = code.m_id;
            segments += list;
        }
    }

    const int n = int(codes.size());
    const float r = RingRadius(cy, LongTitleLine(), n, 150, m_nSeedNodeId);
    if (m_bMemos && !memos.isEmpty()) {
        const int i = canvas.FindNode(m_nSeedNodeId);
        if (i >= 0) {
            // The seed node and cy move by the same 70, which keeps the ring centred on the seed
            // and leaves room for the memo row. The radius above was worked out with the unshifted
            // cy.
            canvas.m_nodes[i].m_y += 70;
            canvas.m_nodes[i].m_bLayoutDirty = true;
        }
        cy += 70;
        PlaceMemoRow(memos, LongTitleLine() - 120);
    }
    // Reordering is harmless at this stage: widths travel inside the refs and segments are matched
    // by code id. Only the places on the ring follow the new order.
    if (m_bParentCodes)
        SortDesc(codes, true);

    CIdArray parents;
    for (int i = 0; i < n; ++i) {
        ObjectRef &code = codes[i];
        const PointF p = RingPoint(cx, cy, r, i, n);
        // The code's share of a full turn, e.g. a quarter turn for i = 1 of n = 4, handed on to
        // the segment fan.
        const float a = float(i) * GEN_TWO_PI / float(n);
        const GenCodeRow row = ReadCodeRow(store, code.m_id);
        int width = 1;
        if (row.ok) {
            parents.append(row.parent);
            width = code.m_value1;
        }
        code.m_value3 = AddNode(TOPIC_CODEWORDS, code.m_id, row.name, row.color);
        CentreNode(code.m_value3, p.x, p.y);
        AddGeneratedLink(code.m_value3, m_nSeedNodeId, width);
        if (m_bSegments && !segments.isEmpty()) {
            CObjectRefArray fan;
            for (const ObjectRef &s : segments)
                if (s.m_value1 == code.m_id)
                    fan.append(s);
            AddObjectFan(canvas.FindNode(code.m_value3), p.x, p.y, a, row.name, fan);
        }
    }

    if (m_bParentCodes) {
        RemoveDuplicateIds(parents);
        CObjectRefArray parentList;
        for (int parent : parents) {
            bool onRing = false;
            for (const ObjectRef &code : codes)
                onRing = onRing || code.m_id == parent;
            // Leaves out parents that already have a node on the ring, codes without a parent (0)
            // and parents whose row can't be read.
            if (onRing || parent == 0 || !ReadCodeRow(store, parent).ok)
                continue;
            parentList.append(MakeRef(TOPIC_CODEWORDS, parent, parent));
        }
        SortDesc(parentList);
        const int m = int(parentList.size());
        for (int j = 0; j < m; ++j) {
            // Spreads the parents evenly, starting a third of a ring step in. With 6 codes and 2
            // parents they stand at 20 and 200 degrees. They lie on an ellipse inside the ring:
            // for r = 200 it reaches 150 sideways and 100 up and down.
            const float a = (GEN_TWO_PI / float(std::max(n, 1))) / 3 + float(j) * GEN_TWO_PI / float(m);
            const GenCodeRow row = ReadCodeRow(store, parentList[j].m_id);
            const int id = AddNode(TOPIC_CODEWORDS, row.id, row.name, row.color);
            CentreNode(id, cx + 1.5f * (r / 2) * std::cos(a), cy - (r / 2) * std::sin(a));
        }
        for (const ObjectRef &code : codes) {
            if (code.m_value2 == 0)
                continue;
            // Finds the parent whether it stands on the ring or inside it. A parent that was left
            // out as unreadable has no node, and its link is skipped.
            const int parentNode = canvas.FindObjectNode(TOPIC_CODEWORDS, code.m_value2);
            const int codeNode = canvas.FindObjectNode(TOPIC_CODEWORDS, code.m_id);
            if (parentNode && codeNode)
                AddGeneratedLink(parentNode, codeNode);
        }
    }
    EndSeedModel();
}
