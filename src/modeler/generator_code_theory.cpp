// The model of a code with its subcodes on one or two levels and the memos
// written about any of them.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// Draws a seed code with up to two levels of subcodes and the memos on them. It gathers references
// from the store, sorts and cuts them, turns them into nodes, and links memos to codes last,
// because a link needs the node ids of both ends. In a reference the first value is a sort key,
// the second names the parent code or the memo's code, and the third holds the node id.
// BeginSeedModel has to succeed first and EndSeedModel closes the build.
void CModelGenerator::BuildCodeTheoryModel()
{
    MapNode seed;
    float cx = 0, cy = 0;
    if (!BeginSeedModel(seed, cx, cy))
        return;
    CModelerCanvasState &canvas = *m_pCanvas;
    CTopicStore *store = m_pCanvas->m_pStore;
    const int c = seed.m_nObjectId;

    CObjectRefArray allCodes{MakeRef(TOPIC_CODEWORDS, c, 0, 0, m_nSeedNodeId)};
    QSet<int> visited{c};
    auto childrenOf = [&](int code) {
        CObjectRefArray list;
        for (int child : KeysByLink(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, code)) {
            // A damaged code tree may lead back to a code already shown.
            if (visited.contains(child))
                continue;
            const GenCodeRow row = ReadCodeRow(store, child);
            if (!row.ok || (m_bActivatedCodesOnly && !row.Activated()))
                continue;
            list.append(MakeRef(TOPIC_CODEWORDS, child));
        }
        return list;
    };
    CObjectRefArray level1, level2;
    if (m_nDepth >= 1) {
        level1 = childrenOf(c);
        for (const ObjectRef &e : level1)
            visited.insert(e.m_id);
    }
    if (m_nDepth >= 2) {
        // The sort key is the raw number of subcodes, taken before the activation filter, so a
        // code with a non-zero key may still give an empty list below.
        for (ObjectRef &e : level1)
            e.m_value1 = int(KeysByLink(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, e.m_id).size());
        SortDesc(level1);
        for (const ObjectRef &e : level1) {
            if (e.m_value1 == 0)
                continue;
            CObjectRefArray list = childrenOf(e.m_id);
            // The limit counts per first-level code, and a negative one acts as 0. Subcodes cut
            // here are not entered as visited, so a later parent can still show them.
            if (list.size() > std::max(0, m_nSegmentLimit))
                list.resize(std::max(0, m_nSegmentLimit));
            for (ObjectRef &child : list) {
                child.m_value2 = e.m_id;
                visited.insert(child.m_id);
            }
            level2 += list;
        }
    }

    // Every memo is read once; its pairs are noted in the order of the codes.
    QVector<GenMemoRow> allMemos;
    CIdArray memoKeys;
    if (store)
        store->ListKeys(TOPIC_MEMOS, memoKeys);
    for (int id : memoKeys) {
        GenMemoRow row = ReadMemoRow(store, id);
        if (row.ok)
            allMemos.append(row);
    }
    QVector<QPair<int, int>> pairs;
    auto noteFor = [&](int code) {
        for (const GenMemoRow &memo : allMemos) {
            // With m_bMemos off, a memo counts only through its linked codes. The continue keeps a
            // memo from being noted again for the same code.
            if (m_bMemos && memo.code == code) {
                pairs.append({memo.id, code});
                continue;
            }
            for (int linked : memo.linkedCodes)
                if (linked == code)
                    pairs.append({memo.id, code});
        }
    };
    noteFor(c);
    for (const ObjectRef &e : level1)
        noteFor(e.m_id);
    for (const ObjectRef &e : level2)
        noteFor(e.m_id);
    QHash<int, int> memoIndex;
    for (int i = 0; i < allMemos.size(); ++i)
        memoIndex.insert(allMemos[i].id, i);
    CObjectRefArray memos;
    QSet<int> seen;
    for (const auto &[memo, code] : pairs) {
        // The first pair wins, and pairs run from the seed outwards: a memo on both the seed and a
        // subcode is joined to the seed alone.
        if (seen.contains(memo))
            continue;
        seen.insert(memo);
        const GenMemoRow &row = allMemos[memoIndex.value(memo)];
        const int key = m_nMemoOrder == 0 ? row.dateKey : m_nMemoOrder == 1 ? row.textBytes : 0;
        memos.append(MakeRef(TOPIC_MEMOS, memo, key, code));
    }
    SortDesc(memos);
    if (memos.size() > std::max(0, m_nMemoLimit))
        memos.resize(std::max(0, m_nMemoLimit));

    const int n = int(level1.size());
    float r = RingRadius(cy, LongTitleLine(), n, 150, m_nSeedNodeId);
    const int m = int(memos.size());
    if (m > 0) {
        // With a second level, fans may lie outside the ring, so the memos go in a row above it,
        // and the seed and cy move down by the same 70 to stay together.
        if (m_nDepth < 2) {
            for (int j = 0; j < m; ++j) {
                RowCursor row;
                QString title;
                int type = 0;
                if (store && store->ReadRow(TOPIC_MEMOS, memos[j].m_id, row, false)) {
                    title = row.GetText(MEMO_FIELD_TITLE);
                    type = row.GetInt(MEMO_FIELD_TYPE);
                }
                memos[j].m_value3 = AddNode(TOPIC_MEMOS, memos[j].m_id, title, type);
                const PointF p = RingPoint(cx, cy, r + 100, j, m);
                CentreNode(memos[j].m_value3, p.x, p.y);
            }
        } else {
            const int i = canvas.FindNode(m_nSeedNodeId);
            if (i >= 0) {
                canvas.m_nodes[i].m_y += 70;
                canvas.m_nodes[i].m_bLayoutDirty = true;
            }
            cy += 70;
            PlaceMemoRow(memos, LongTitleLine() - 120);
        }
    }
    // This runs before level1 is appended because it writes the node ids into level1. Second-level
    // ids come back only in the returned copies.
    allCodes += PlaceCodeRing(level1, cx, cy, r, level2, &ObjectRef::m_value2);
    allCodes += level1;
    for (const ObjectRef &memo : memos) {
        if (memo.m_value3 == 0)
            continue;
        for (const ObjectRef &code : allCodes)
            if (code.m_value3 != 0 && code.m_id == memo.m_value2)
                AddGeneratedLink(memo.m_value3, code.m_value3);
    }
    EndSeedModel();
}
