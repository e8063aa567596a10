// The model of one code: its memos in a row and its coded segments around it.

#include "modeler/generator_rows.h"
#include "modeler/model_generator.h"
#include "modeler/modeler_canvas_state.h"
#include "platform/ole_date.h"

#include <algorithm>

// Returns a row with ok unset when the memo can't be read. Once ok is set, a missing date, text or
// code list just leaves its member at the default.
GenMemoRow ReadMemoRow(CTopicStore *store, int id)
{
    GenMemoRow m;
    RowCursor row;
    if (!store || !store->ReadRow(TOPIC_MEMOS, id, row, true))
        return m;
    m.ok = true;
    m.id = id;
    m.code = row.GetInt(MEMO_FIELD_CODE);
    m.type = row.GetInt(MEMO_FIELD_TYPE);
    FieldCell cell;
    if (row.GetField(MEMO_FIELD_DATE, cell)) {
        // Packs the day into one number that sorts by date: 5 March 2024 becomes 20240305. The
        // time of day is dropped, and an invalid date leaves the key unset.
        const OleDateTime date = cell.GetDate();
        const QDate day = date.IsValid() ? DateTimeFromOleDate(date.m_date).date() : QDate();
        if (day.isValid())
            m.dateKey = day.year() * 10000 + day.month() * 100 + day.day();
    }
    // Counts the stored RTF bytes, markup included, not the visible characters.
    if (row.GetField(MEMO_FIELD_RTF, cell) && cell.GetBlob())
        m.textBytes = int(cell.GetBlob()->size());
    if (row.GetField(MEMO_FIELD_CODE_LIST, cell) && cell.GetBlob()) {
        const QByteArray &bytes = *cell.GetBlob();
        // The blob is a run of 4-byte little-endian code ids. An incomplete tail is ignored, so 10
        // bytes give two ids.
        for (int i = 0; i + 4 <= bytes.size(); i += 4)
            m.linkedCodes.append(qFromLittleEndian<qint32>(bytes.constData() + i));
    }
    return m;
}

// Gathers memos and segments first, then sizes the ring by the number of segments and links each
// segment node to the seed.
void CModelGenerator::BuildOneCodeModel()
{
    MapNode seed;
    float cx = 0, cy = 0;
    if (!BeginSeedModel(seed, cx, cy))
        return;
    CModelerCanvasState &canvas = *m_pCanvas;
    CTopicStore *store = m_pCanvas->m_pStore;
    const int code = seed.m_nObjectId;

    CObjectRefArray memos;
    if (m_bMemos) {
        const int limit = std::max(0, m_nMemoLimit);
        // Memos attached directly to the code take the places first.
        for (int memo : KeysByLink(store, TOPIC_MEMOS, TOPIC_CODEWORDS, code)) {
            if (memos.size() >= limit)
                break;
            memos.append(MakeRef(TOPIC_MEMOS, memo));
        }
        // Only the places left over go to memos that name the code in their code list. Finding
        // them means reading every memo row, so the scan is skipped once the limit is reached.
        CIdArray all;
        if (store && memos.size() < limit)
            store->ListKeys(TOPIC_MEMOS, all);
        for (int memo : all) {
            if (memos.size() >= limit)
                break;
            const GenMemoRow row = ReadMemoRow(store, memo);
            for (int linked : row.linkedCodes)
                if (linked == code && memos.size() < limit)
                    memos.append(MakeRef(TOPIC_MEMOS, memo));
        }
    }

    CObjectRefArray segments;
    if (m_bSegments) {
        // Copied to a local so that the filter can capture it by value instead of capturing this.
        const bool activatedOnly = m_bActivatedTextsOnly;
        BuildSegmentList(KeysByLink(store, TOPIC_CODINGS, TOPIC_CODEWORDS, code),
                         [store, activatedOnly](RowCursor &row) {
                             const int state = ReadTextState(store, row.GetInt(CodingField::TEXT_ID));
                             // A negative state rejects the segment even when texts need not be
                             // activated.
                             if (state < 0)
                                 return false;
                             return !activatedOnly || (state & ROW_STATE_ACTIVE) != 0;
                         },
                         segments);
    }

    const int n = int(segments.size());
    const float r = RingRadius(cy, ShortTitleLine(), n, 30, m_nSeedNodeId);
    if (m_bMemos && !memos.isEmpty()) {
        const int i = canvas.FindNode(m_nSeedNodeId);
        if (i >= 0) {
            // Node and centre shift together, as the ring points below are computed from cy.
            canvas.m_nodes[i].m_y += 70;
            canvas.m_nodes[i].m_bLayoutDirty = true;
        }
        cy += 70;
        PlaceMemoRow(memos, ShortTitleLine() - 20);
    }
    for (int i = 0; i < n; ++i) {
        const PointF p = RingPoint(cx, cy, r, i, n);
        const GenCodingRow c = ReadCodingRow(store, segments[i].m_id);
        QString text = c.comment;
        // A coding without a comment shows text from its document's row instead. A coding whose
        // row can't be read skips that lookup and passes 0 as its type, but still gets its node
        // and link.
        if (c.ok && text.isEmpty() && store)
            text = store->GetRowText(TOPIC_TEXTS, c.text, true);
        segments[i].m_value3 = AddNode(TOPIC_CODINGS, segments[i].m_id, text, c.ok ? c.type : 0);
        CentreNode(segments[i].m_value3, p.x, p.y);
        AddGeneratedLink(segments[i].m_value3, m_nSeedNodeId);
    }
    EndSeedModel();
}
