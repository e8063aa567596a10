// Coding retrieval: which coded segments belong to the current query. The
// segments are collected from one pass over the codings, turned into the
// result by the mode (CRetrievalEngine), stored where the mode makes new
// ranges, and handed to the panes.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/retrieval_engine.h"
#include "data/row_cursor.h"
#include "data/segment_rtf.h"
#include "data/topic.h"

#include <algorithm>
#include <unordered_map>

namespace
{

bool IsCombiningMode(int mode)
{
    return mode >= RETRIEVAL_OVERLAP_ALL && mode <= RETRIEVAL_CODE_ALONE;
}

CIdArray ToIds(const QList<quint32> &codes)
{
    CIdArray ids;
    ids.reserve(codes.size());
    for (quint32 c : codes)
        ids.append(int(c));
    return ids;
}

// Collects segments from a snapshot of the project.
class CSegmentCollector
{
public:
    CSegmentCollector(const CCodingSnapshot &snapshot, const CProjectOptions &options,
                      CSegmentRefArray &out, int slotA)
        : m_snap(snapshot), m_options(options), m_out(out), m_slotA(slotA),
          m_depthLimit(int(snapshot.GetCodes().size()) + 1)
    {
    }

    bool HasAncestorIn(int codeId, const std::unordered_map<int, int> &listed) const
    {
        if (codeId == 0 || listed.empty())
            return false;
        const CCodingSnapshot::Code *code = m_snap.FindCode(codeId);
        int guard = m_depthLimit;
        while (code && code->parent != 0 && guard-- > 0) {
            auto it = listed.find(code->parent);
            if (it != listed.end() && it->second > 0)
                return true;
            code = m_snap.FindCode(code->parent);
        }
        return false;
    }

    void Collect(CIdArray working)
    {
        if (m_slotA != 0 && m_slotA != -1) {
            const int at = int(working.indexOf(m_slotA));
            if (at >= 0)
                working.removeAt(at);
        }
        if (m_options.m_bIncludeSubcodes) {
            // Only the topmost listed codes stay; the others are folded in.
            std::unordered_map<int, int> listed;
            for (int c : working)
                ++listed[c];
            for (int i = 0; i < working.size();) {
                if (HasAncestorIn(working[i], listed)) {
                    --listed[working[i]];
                    working.removeAt(i);
                } else {
                    ++i;
                }
            }
        }
        for (int c : working) {
            const CCodingSnapshot::Code *code = m_snap.FindCode(c);
            if (!code)
                continue;
            AppendCodings(c, c, code->index);
            if (m_options.m_bIncludeSubcodes)
                CollectSubcodes(c, c, m_depthLimit);
        }
        if (m_slotA != 0 && m_slotA != -1) {
            if (const CCodingSnapshot::Code *a = m_snap.FindCode(m_slotA)) {
                AppendCodings(m_slotA, m_slotA, -a->index);
                if (m_options.m_bIncludeSubcodes)
                    CollectSubcodes(m_slotA, m_slotA, m_depthLimit);
            }
        }
    }

    void CollectSubcodes(int parent, int foldInto, int depthLeft)
    {
        if (depthLeft <= 0)
            return;
        for (int sub : m_snap.ChildrenOf(parent)) {
            if (sub == parent)
                continue;
            const CCodingSnapshot::Code *code = m_snap.FindCode(sub);
            if (!code)
                continue;
            if (sub != m_slotA) {
                const bool intoSlot = m_slotA > 0 && foldInto == m_slotA;
                const int word = (m_options.m_bIncludeSubcodes && foldInto != 0) ? foldInto : sub;
                AppendCodings(sub, word, intoSlot ? -code->index : code->index);
            }
            int next = 0;
            if (m_options.m_bIncludeSubcodes && foldInto != 0)
                next = foldInto;
            else if (m_options.m_bIncludeSubcodes)
                next = (code->state & ROW_STATE_ACTIVE) ? sub : 0;
            CollectSubcodes(sub, next, depthLeft - 1);
        }
    }

private:
    void AppendCodings(int codeId, int wordId, int codeIndex)
    {
        const auto &codings = m_snap.GetCodings();
        for (int pos : m_snap.CodingsOfCode(codeId)) {
            const CCodingSnapshot::Coding &c = codings[size_t(pos)];
            if (m_options.m_bWeightFilter &&
                (c.weight < m_options.m_nWeightMin || c.weight > m_options.m_nWeightMax))
                continue;
            int textIndex = 0;
            if (!m_snap.IsTextActive(c.textId, &textIndex))
                continue;
            SegmentRef s;
            s.ID = c.id;
            s.TextID = c.textId;
            s.TextIndex = textIndex;
            s.WordID = wordId;
            s.CodeIndex = codeIndex;
            s.StartChar = s.SpanStart = c.startChar;
            s.FinishChar = s.SpanFinish = c.finishChar;
            s.StartPara = c.startPara;
            s.FinishPara = c.finishPara;
            s.Weight = c.weight;
            m_out.push_back(s);
        }
    }

    const CCodingSnapshot &m_snap;
    const CProjectOptions &m_options;
    CSegmentRefArray &m_out;
    int m_slotA;
    int m_depthLimit;
};

// The segment lists of a run. Their memory goes back before the panes are
// told of the result, so that the panes' own lists of it take the same pages
// (see large_list.h); the next run finds them again.
struct CRunLists {
    CSegmentRefArray b;
    CSegmentRefArray result;
    CSegmentPositions shown; // the order of B when B itself is not sorted

    void Release()
    {
        CSegmentRefArray().swap(b);
        CSegmentRefArray().swap(result);
        CSegmentPositions().swap(shown);
    }
};

RetrievalQuery QueryOf(const CProjectOptions &o)
{
    RetrievalQuery q;
    q.mode = o.m_nMode;
    q.codeCount = int(o.m_codeIds.size());
    q.minCodes = o.m_nMinCodes;
    q.slotA = ModeCodeSlot(o);
    q.insideOutput = o.m_nInsideOutput;
    q.followDistance = o.m_nFollowDistance;
    q.followOutput = o.m_nFollowOutput;
    q.nearDistance = o.m_nNearDistance;
    q.nearOutput = o.m_nNearOutput;
    return q;
}

} // namespace

int CTalDoc::RunRetrieval(CProjectOptions &options, bool countOnly)
{
    // Segments are read from their texts; one that cannot be read is left out.
    const CSkippedTextsScope skipped(*this);
    std::unique_ptr<CBulkWriteScope> bulk;
    if (!countOnly) {
        bulk = std::make_unique<CBulkWriteScope>(*this);
        m_panes.NotifyObjectRemoved(TOPIC_CODINGS, 0);
    }

    CCodingSnapshot snapshot(m_store, false);
    const int mode = options.m_nMode;
    // The activated codes are the query of mode 0 and a counter of full runs;
    // a count of another mode needs no code but its own.
    CIdArray activated;
    int activatedCount = 0;
    if (mode == RETRIEVAL_ACTIVATED || !countOnly) {
        for (const CCodingSnapshot::Code &code : snapshot.GetCodes()) {
            if (code.state & ROW_STATE_ACTIVE) {
                activated.append(code.id);
                ++activatedCount;
            }
        }
    }

    const bool singleCode = mode >= RETRIEVAL_CODE_ALONE && mode <= RETRIEVAL_NEAR;
    const int slotA = singleCode ? ModeCodeSlot(options) : 0;
    const CIdArray listed = mode == RETRIEVAL_ACTIVATED ? activated : ToIds(options.m_codeIds);
    // Only the codings of the codes the query can reach are read.
    std::vector<int> wanted;
    for (int code : listed)
        options.m_bIncludeSubcodes ? snapshot.AppendSubtree(code, wanted) : wanted.push_back(code);
    if (slotA != 0)
        options.m_bIncludeSubcodes ? snapshot.AppendSubtree(slotA, wanted)
                                   : wanted.push_back(slotA);
    // Result rows have no code and are never wanted.
    wanted.erase(std::remove(wanted.begin(), wanted.end(), 0), wanted.end());
    // The same pass finds the previous run's stored result ranges; they go
    // in one transaction with the new ones.
    std::vector<int> previous;
    snapshot.LoadCodings(&wanted, countOnly ? nullptr : &previous);
    for (int id : previous) {
        const quint64 before = CodingsStamp();
        m_store.RemoveRow(TOPIC_CODINGS, id);
        KeepLatestActionAfterRemove(before, id);
    }

    CRunLists lists;
    CSegmentRefArray &b = lists.b;
    b.reserve(snapshot.GetCodings().size());
    {
        CSegmentCollector collector(snapshot, options, b, slotA);
        collector.Collect(listed);
    }
    // The sort keys and the panes' rows take the codings' pages.
    snapshot.ReleaseCodings();

    // The segments of the activated codes are the result as they are: they
    // are listed through their positions in sort order, never copied into a
    // second list (a million codings make some 50 MB of segments).
    CSegmentPositions &shown = lists.shown;
    if (mode == RETRIEVAL_ACTIVATED)
        CRetrievalEngine::SortPositions(b, options.m_nSortOrder, shown);
    else if (mode >= RETRIEVAL_OVERLAP_ALL && mode <= RETRIEVAL_OVERLAP_MIN)
        CRetrievalEngine::SortSegments(b, SORT_DOCUMENT_ORDER);
    else
        CRetrievalEngine::SortSegments(b, SORT_CODE_SYSTEM_ORDER);

    CSegmentRefArray &result = lists.result;
    CSegmentRefArray *a = &b;
    if (mode >= RETRIEVAL_OVERLAP_ALL && mode <= RETRIEVAL_NEAR) {
        CRetrievalEngine::ComputeResult(QueryOf(options), b, result);
        a = &result;
    }

    if (!countOnly && IsCombiningMode(mode) && !a->empty()) {
        if (std::unique_ptr<CSegmentRtfSource> source = CreateSegmentRtfSource()) {
            int loadedText = 0;
            bool loaded = false;
            // Modes 3 and 5 keep whole codings: their range's rich text and
            // paragraphs are those the coding holds already, which spares
            // loading the text.
            const bool wholeCodings = mode == RETRIEVAL_CODES_ALONE || mode == RETRIEVAL_CODE_ALONE;
            for (SegmentRef &s : *a) {
                if (wholeCodings) {
                    RowCursor coding;
                    if (m_store.ReadRow(TOPIC_CODINGS, s.ID, coding, true) &&
                        coding.GetInt(CodingField::START_CHAR) == s.StartChar &&
                        coding.GetInt(CodingField::FINISH_CHAR) == s.FinishChar) {
                        QByteArray rtf = GetRowBlob(coding, CodingField::RTF);
                        if (!rtf.isEmpty()) {
                            const int startPara = coding.GetInt(CodingField::START_PARA);
                            const int finishPara = coding.GetInt(CodingField::FINISH_PARA);
                            coding.Free();
                            MaterializeSegment(s, std::move(rtf), startPara, finishPara);
                            continue;
                        }
                    }
                }
                if (s.TextID != loadedText || !loaded) {
                    loadedText = s.TextID;
                    RowCursor text;
                    QByteArray rtf;
                    if (m_store.ReadRow(TOPIC_TEXTS, s.TextID, text, true))
                        rtf = GetRowBlob(text, TextField::TEXT);
                    loaded = source->LoadText(rtf);
                }
                if (!loaded)
                    continue;
                int startPara = 0, finishPara = 0;
                source->RangeParagraphs(s.StartChar, s.FinishChar, startPara, finishPara);
                MaterializeSegment(s, source->RangeRtf(s.StartChar, s.FinishChar), startPara,
                                   finishPara);
            }
        }
    }

    if (mode >= RETRIEVAL_INSIDE_CODE && mode <= RETRIEVAL_NEAR)
        CRetrievalEngine::SortSegments(*a, options.m_nSortOrder);

    if (!countOnly) {
        // Result rows the file did not take are gone again with the rest of
        // the memory that was put back; the panes started over.
        if (!bulk->Commit())
            return 0;
        bulk.reset();
        const int retrieved = int(a->size());
        if (!a->empty()) {
            QList<int> ids(qsizetype(a->size()));
            int *id = ids.data();
            if (mode == RETRIEVAL_ACTIVATED) {
                // The segments are read in sort order, all over the list:
                // each is asked for some rows ahead so that the reads overlap.
                constexpr std::size_t AHEAD = 64;
                const SegmentRef *segments = a->data();
                const uint32_t *at = shown.data();
                const std::size_t n = shown.size();
                for (std::size_t i = 0; i < n; ++i) {
                    if (i + AHEAD < n)
                        __builtin_prefetch(&segments[at[i + AHEAD]].ID);
                    *id++ = segments[at[i]].ID;
                }
            } else {
                for (const SegmentRef &s : *a)
                    *id++ = s.ID;
            }
            lists.Release();
            m_panes.NotifyObjectsAdded(TOPIC_CODINGS, ids, TOPIC_CODINGS, -1);
        }
        m_nActivatedCodes = activatedCount;
        m_nRetrievedCodings = retrieved;
        return retrieved;
    }
    return int(a->size());
}

void CTalDoc::SortSegments(const CProjectOptions *options, CSegmentRefArray &segments,
                           int order) const
{
    if (order == 0) {
        if (!options)
            return;
        order = options->m_nSortOrder;
    }
    CRetrievalEngine::SortSegments(segments, order);
}

void CTalDoc::RemoveDuplicateSegments(CSegmentRefArray &segments) const
{
    CRetrievalEngine::RemoveDuplicateSegments(segments);
}

void CTalDoc::CollectSegments(CSegmentRefArray &out, int slotA, const CProjectOptions &options,
                              const CIdArray *codes) const
{
    const CCodingSnapshot snapshot(m_store);
    CSegmentCollector collector(snapshot, options, out, slotA);
    collector.Collect(codes ? *codes : ToIds(options.m_codeIds));
}

void CTalDoc::CollectSubcodeSegments(int codeId, int foldInto, CSegmentRefArray &out, int slotA,
                                     const CProjectOptions &options) const
{
    const CCodingSnapshot snapshot(m_store);
    CSegmentCollector collector(snapshot, options, out, slotA);
    collector.CollectSubcodes(codeId, foldInto, int(snapshot.GetCodes().size()) + 1);
}

bool CTalDoc::HasAncestorInList(int codeId, const CIdArray &codes) const
{
    if (codeId == 0 || codes.isEmpty())
        return false;
    CTopicStore &store = const_cast<CTopicStore &>(m_store);
    int guard = store.GetRowCount(TOPIC_CODEWORDS) + 1;
    RowCursor row;
    if (!store.ReadRow(TOPIC_CODEWORDS, codeId, row, false))
        return false;
    int parent = row.GetInt(CodeField::PARENT);
    while (parent != 0 && guard-- > 0) {
        if (codes.contains(parent))
            return true;
        if (!store.ReadRow(TOPIC_CODEWORDS, parent, row, false))
            return false;
        parent = row.GetInt(CodeField::PARENT);
    }
    return false;
}

bool CTalDoc::MaterializeSegment(SegmentRef &segment, QByteArray rtf, int startPara, int finishPara)
{
    const quint64 before = CodingsStamp();
    RowCursor row;
    if (!m_store.NewRow(TOPIC_CODINGS, row, 0))
        return false;
    const int id = row.GetKey();
    row.SetInt(CodingField::TEXT_ID, segment.TextID);
    row.SetInt(CodingField::START_CHAR, segment.StartChar);
    row.SetInt(CodingField::FINISH_CHAR, segment.FinishChar);
    row.SetInt(CodingField::START_PARA, startPara);
    row.SetInt(CodingField::FINISH_PARA, finishPara);
    SetRowBlob(row, CodingField::RTF, rtf);
    // Memory keeps only what the project file has.
    if (!WriteNewRow(m_store, TOPIC_CODINGS, row, true))
        return false;
    KeepLatestActionAfterAdd(before, id, 0, 0);
    segment.ID = id;
    return true;
}

void CTalDoc::RetrieveCombined(const CSegmentRefArray &b, CSegmentRefArray &a, int n) const
{
    CRetrievalEngine::RetrieveCombined(b, a, n);
}

void CTalDoc::CombineOverlaps(const CSegmentRefArray &b, CSegmentRefArray &a, int from, int depth,
                              int n, const SegmentRef &current) const
{
    CRetrievalEngine::CombineOverlaps(b, a, from, depth, n, current);
}

void CTalDoc::RemoveOverlappedSegments(CSegmentRefArray &segments) const
{
    CRetrievalEngine::RemoveOverlappedSegments(segments);
}

void CTalDoc::RetrieveCodeAlone(const CProjectOptions &options, CSegmentRefArray &b,
                                CSegmentRefArray &a) const
{
    CRetrievalEngine::RetrieveCodeAlone(options.m_nAloneCode, b, a);
}

void CTalDoc::RetrieveInsideCode(const CProjectOptions &options, CSegmentRefArray &b,
                                 CSegmentRefArray &a) const
{
    CRetrievalEngine::RetrieveInsideCode(options.m_nInsideCode, options.m_nInsideOutput, b, a);
}

void CTalDoc::RetrieveWithoutCode(const CProjectOptions &options, CSegmentRefArray &b,
                                  CSegmentRefArray &a) const
{
    CRetrievalEngine::RetrieveWithoutCode(options.m_nWithoutCode, b, a);
}

void CTalDoc::RetrieveFollowedBy(const CProjectOptions &options, CSegmentRefArray &b,
                                 CSegmentRefArray &a) const
{
    CRetrievalEngine::RetrieveFollowedBy(options.m_nFollowCode, options.m_nFollowDistance,
                                         options.m_nFollowOutput, b, a);
}

void CTalDoc::RetrieveNear(const CProjectOptions &options, CSegmentRefArray &b,
                           CSegmentRefArray &a) const
{
    CRetrievalEngine::RetrieveNear(options.m_nNearCode, options.m_nNearDistance,
                                   options.m_nNearOutput, b, a);
}
