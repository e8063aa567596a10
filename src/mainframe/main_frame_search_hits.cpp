// The lexical search as the overview tables use it: the search dialog and
// engine run, the hits become rows of the hits table, and the hits' context
// and rich-text export come from the document's hit writers.

#include "mainframe/main_frame.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/search_hits.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "mainframe/wait_cursor.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"
#include "tools/search_dlg.h"
#include "tools/search_engine.h"
#include "tools/search_hit_service.h"

#include <algorithm>

namespace
{

constexpr int WAIT_ICON_SEARCH = 2;

class CFrameSearchHitService : public CSearchHitService
{
public:
    explicit CFrameSearchHitService(CMainFrame *frame) : m_frame(frame) {}

    bool RunLexicalSearch(QWidget *parent, CTalDoc &doc, QList<CTalDoc::SearchHitRow> &hits,
                          bool &inMemos, CIdArray &memoIds) override
    {
        CSearchDlg dialog(parent, &m_frame->ImageList16());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        CSearchEngine engine(doc.m_store, dialog.Options(), &doc.GetPlainTextCache());
        // Searching within retrieved segments takes them from the pane.
        CSegmentRefArray segments;
        if (dialog.Options().m_bInRetrievedSegments && !dialog.Options().m_bInMemos)
            m_frame->RetrievedSegmentsInTextOrder(segments);
        {
            // Texts left out are named once the wait is over.
            const CTalDoc::CSkippedTextsScope skipped(doc);
            CWaitCursor wait;
            m_frame->ShowWaitPopup(WAIT_ICON_SEARCH);
            engine.SearchProject(segments);
            m_frame->CloseWaitPopup();
        }
        inMemos = dialog.Options().m_bInMemos;
        hits.clear();
        memoIds.clear();
        if (inMemos) {
            QList<int> ids;
            engine.GetHitTextIds(ids);
            memoIds = ids;
            return true;
        }
        const QStringList &terms = engine.Terms();
        hits.reserve(engine.Hits().size());
        for (const SearchHit &hit : engine.Hits()) {
            CTalDoc::SearchHitRow row;
            row.color = hit.m_nColor;
            row.textId = hit.m_nTextId;
            row.start = hit.m_nStart;
            row.end = hit.m_nEnd;
            row.paragraph = hit.m_nParagraph;
            row.term = terms.value(hit.m_nTerm).left(HIT_TERM_CHARS);
            hits.append(row);
        }
        return true;
    }

    bool ExportSearchHits(CTalDoc &doc, const CIdArray &hitIds, const QString &path,
                          int contextMode) override
    {
        // Hits in texts that cannot be read are left out, and named.
        const CTalDoc::CSkippedTextsScope skipped(doc);
        CRichTextDocument output;
        CRichTextDocument scratch;
        const QList<int> ids(hitIds.cbegin(), hitIds.cend());
        int written = 0;
        if (contextMode == 1)
            written = doc.WriteSearchHitsSentence(ids, &output);
        else if (contextMode == 2)
            written = doc.WriteSearchHitsParagraphs(ids, &output, &scratch);
        else
            written = doc.WriteSearchHitsExact(ids, &output);
        // Hits whose texts are all gone never come here (the overview tells
        // of them); hits whose texts cannot be read leave an empty file.
        QByteArray rtf;
        if (written > 0)
            output.StreamOut(rtf, false, true);
        return WriteFileReplacing(path, rtf);
    }

    QString HitContext(CTalDoc &doc, int hitKey, int contextMode) override
    {
        // The writers read the context out of a document holding the hit's text.
        SearchHitRow hit;
        RowCursor row;
        if (!ReadSearchHitRow(doc.m_store, hitKey, hit) ||
            !doc.m_store.ReadRow(TOPIC_TEXTS, hit.textId, row, true))
            return QString();
        const QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT);
        CRichTextDocument text;
        text.StreamIn(&rtf, false);
        if (contextMode == 1)
            return doc.GetSearchHitSentence(hitKey, &text);
        if (contextMode == 2) {
            QVector<int> bounds;
            GetParagraphBounds(&text, bounds);
            return doc.GetSearchHitParagraphs(hitKey, &text, bounds);
        }
        return doc.GetSearchHitText(hitKey, &text);
    }

private:
    CMainFrame *m_frame;
};

} // namespace

void CMainFrame::MoveSearchHitsWithEdit(int textId, const QString &before, const QString &after,
                                        const QVector<int> &afterBounds)
{
    CTalDoc *doc = GetDocument();
    CTopic *topic = doc ? doc->m_store.GetTopic(TOPIC_SEARCH_HITS) : nullptr;
    if (!topic || before == after)
        return;
    // The edit changed the text between its unchanged start and its
    // unchanged end.
    const int shorter = int(std::min(before.size(), after.size()));
    int prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const int changedEnd = int(before.size()) - suffix;
    const int shift = int(after.size() - before.size());

    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, keys);
    for (int key : std::as_const(keys)) {
        SearchHitRow hit;
        if (!ReadSearchHitRow(doc->m_store, key, hit) || hit.textId != textId ||
            hit.end <= prefix)
            continue;
        if (hit.start >= changedEnd) {
            RowCursor row;
            if (!doc->m_store.ReadRow(TOPIC_SEARCH_HITS, key, row, false))
                continue;
            row.SetInt(HitField::START, hit.start + shift);
            row.SetInt(HitField::END, hit.end + shift);
            row.SetInt(HitField::PARAGRAPH,
                       GetParagraphNumber(hit.start + shift, true, afterBounds));
            if (row.WriteRow(false, false))
                doc->m_panes.NotifyObjectChanged(TOPIC_SEARCH_HITS, key);
            continue;
        }
        // Its words were edited: no hit any more rather than one on other words.
        doc->m_store.RemoveRow(TOPIC_SEARCH_HITS, key);
        doc->m_panes.NotifyObjectRemoved(TOPIC_SEARCH_HITS, key);
    }
}

void CMainFrame::RetrievedSegmentsInTextOrder(CSegmentRefArray &segments) const
{
    segments.clear();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    CTalDoc *doc = GetDocument();
    if (!pane || !doc)
        return;
    QVector<SegmentRef> refs;
    pane->GetSegmentRefs(refs);
    segments.assign(refs.cbegin(), refs.cend());
    // The pane may list them by code or weight; a search within them looks
    // at one text's segments in one run.
    CWaitCursor wait;
    doc->SortSegments(nullptr, segments, 1);
}

void CMainFrame::InstallSearchHitService()
{
    delete m_pSearchHitService;
    m_pSearchHitService = new CFrameSearchHitService(this);
    SetSearchHitService(m_pSearchHitService);
}

void CMainFrame::RemoveSearchHitService()
{
    if (SearchHitService() == m_pSearchHitService)
        SetSearchHitService(nullptr);
    delete m_pSearchHitService;
    m_pSearchHitService = nullptr;
}
