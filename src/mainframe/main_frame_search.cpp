// Autocoding driven by the frame: the hits of a lexical search, the codings
// selected in the codings overview, and every segment of the retrieved
// segments pane, each coded with one code in one action.

#include "mainframe/main_frame.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/pane_records.h"
#include "data/tal_doc.h"
#include "mainframe/wait_cursor.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/count_text.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "tools/auto_code_dlg.h"
#include "ui/format_bar.h"

namespace
{

constexpr int ID_AUTOCODE_SEGMENTS = 20108;
constexpr int ID_AUTOCODE_SEGMENTS_NEW_CODE = 20160;
constexpr int IDS_NO_QUICK_CODE = 57744;
constexpr int IDS_PASSAGES_CODED = 57747;
constexpr int IDS_CODINGS_REPLACED = 140800; // %s of them replaced a coding of the code
constexpr int IDS_ONE_CODING_REPLACED = 147740;
constexpr int IDS_ALREADY_CODED = 142307;    // %s passages already carried the code
constexpr int IDS_PASSAGE_CODED = 142700;    // the same two for a single passage
constexpr int IDS_ONE_ALREADY_CODED = 142701;
constexpr int IDS_NO_CODING_SELECTED = 5794;
constexpr int IDS_NO_SEGMENTS = 57828;
constexpr int WAIT_ICON_AUTOCODE = 3;

} // namespace

void CMainFrame::AttachSearchCommands()
{
    CCommandTable &t = *m_pCommands;
    // These two object commands need no object of their own: the pane's
    // segments are what they code.
    t.SetHandler(ID_AUTOCODE_SEGMENTS, [this](int) {
        AutoCodeRetrievedSegments();
        m_context = ObjectContext();
    });
    t.SetHandler(ID_AUTOCODE_SEGMENTS_NEW_CODE, [this](int) {
        AutoCodeRetrievedSegmentsWithNewCode();
        m_context = ObjectContext();
    });
}

bool CMainFrame::GetCodingsTableSelection(QList<int> &keys) const
{
    keys.clear();
    return m_codingsTableSelection && m_codingsTableSelection(keys);
}

bool CMainFrame::RunAutoCodeDialog(CAutoCodeDlg &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

int CMainFrame::QuickCodeOrSayWhyNone()
{
    CFormatBar *bar = FormatBar();
    const int code = bar ? bar->GetSelectedCodeId() : 0;
    if (code > 0)
        return code;
    ShowMessage(UiString(IDS_NO_QUICK_CODE), QString(), MSG_OK | MSG_ICONWARNING);
    return 0;
}

int CMainFrame::AskAutoCode(bool withContext)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return 0;
    const int code = QuickCodeOrSayWhyNone();
    if (code <= 0)
        return 0;
    CFormatBar *bar = FormatBar();
    CProjectOptions &options = doc->m_options;
    CAutoCodeDlg dialog(this, &m_imageList16, withContext);
    doc->m_store.AppendRowText(TOPIC_CODEWORDS, code, true, dialog.m_codeName);
    dialog.m_weight = std::clamp(options.m_nAutoCodeWeight, 0, 100);
    bar->GetCodeList(dialog.m_codeIds, dialog.m_codeNames);
    dialog.m_code = code;
    if (withContext) {
        dialog.m_contextMode = std::clamp(options.m_nHitContext, 0, 2);
        dialog.m_before = std::clamp(options.m_nContextBefore, 0, 100);
        dialog.m_after = std::clamp(options.m_nContextAfter, 0, 100);
    }
    if (!RunAutoCodeDialog(dialog))
        return 0;
    options.m_nAutoCodeWeight = std::clamp(dialog.m_weight, 0, 100);
    if (withContext) {
        options.m_nHitContext = std::clamp(dialog.m_contextMode, 0, 2);
        options.m_nContextBefore = std::clamp(dialog.m_before, 0, 100);
        options.m_nContextAfter = std::clamp(dialog.m_after, 0, 100);
    }
    return dialog.m_code;
}

int CMainFrame::OnAutoCodeHits()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return 0;
    const int code = AskAutoCode(true);
    if (code <= 0)
        return 0;
    int coded = 0;
    int replaced = 0;
    int already = 0;
    {
        CWaitCursor wait;
        ShowWaitPopup(WAIT_ICON_AUTOCODE);
        doc->SetProgressText(QStringLiteral("..."));
        CRichTextDocument scratch;
        coded = doc->AutoCodeSearchHits(code, &scratch, &replaced, &already);
        CloseWaitPopup();
    }
    UpdateStatusBar();
    ShowAutoCodeResult(coded, replaced, already);
    return 0;
}

void CMainFrame::FinishAutoCode(QList<CodingRow> &passages, int codeId, CBulkWriteScope *write)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    int coded = 0;
    int replaced = 0;
    int already = 0;
    {
        CWaitCursor wait;
        ShowWaitPopup(WAIT_ICON_AUTOCODE);
        doc->SetProgressText(QStringLiteral("..."));
        bool rerun = false;
        coded = doc->AutoCodePassages(passages, codeId, doc->m_options.m_nAutoCodeWeight, rerun,
                                      &replaced, &already);
        // The write the codings belong to (with the code made for them) ends
        // here; a refusal of it was told, and nothing was coded.
        const bool stored = !write || write->Commit();
        CloseWaitPopup();
        if (!stored) {
            UpdateStatusBar();
            return;
        }
        if (rerun)
            doc->RunRetrieval(doc->m_options, false);
        else if (auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments))
            pane->Relayout();
    }
    UpdateStatusBar();
    ShowAutoCodeResult(coded, replaced, already);
}

void CMainFrame::ShowAutoCodeResult(int coded, int replaced, int alreadyCoded)
{
    QString message = CountedText(coded, IDS_PASSAGE_CODED, IDS_PASSAGES_CODED);
    // A coding of the code inside or around a passage gives way to the new
    // one; the user is told, since it may have been made by hand.
    if (replaced > 0)
        message += QStringLiteral("\n") +
                   CountedText(replaced, IDS_ONE_CODING_REPLACED, IDS_CODINGS_REPLACED);
    if (alreadyCoded > 0)
        message += QStringLiteral("\n") +
                   CountedText(alreadyCoded, IDS_ONE_ALREADY_CODED, IDS_ALREADY_CODED);
    ShowMessage(message, QString(), MSG_OK | MSG_ICONINFORMATION);
}

int CMainFrame::OnAutoCodeSegments()
{
    CTalDoc *doc = GetDocument();
    QList<int> keys;
    if (!doc || !GetCodingsTableSelection(keys))
        return 0;
    if (keys.isEmpty()) {
        ShowMessage(UiString(IDS_NO_CODING_SELECTED), QString(), MSG_OK | MSG_ICONWARNING);
        return 0;
    }
    const int code = AskAutoCode(false);
    if (code <= 0)
        return 0;
    // Every passage is read before the first coding goes in: a new coding
    // may replace one of the selected ones.
    QList<CodingRow> passages;
    for (int key : std::as_const(keys)) {
        RowCursor row;
        CodingRow coding;
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, key, row, true) || !coding.ReadFrom(row))
            continue;
        coding.text = GetRowBlob(row, CodingField::RTF);
        passages.append(coding);
    }
    FinishAutoCode(passages, code);
    return 0;
}

bool CMainFrame::ListRetrievedSegments(QList<CodingRow> &rows)
{
    rows.clear();
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    if (!pane || !pane->HasSegments()) {
        ShowMessage(UiString(IDS_NO_SEGMENTS), QString(), MSG_OK | MSG_ICONWARNING);
        return false;
    }
    return true;
}

void CMainFrame::AutoCodeRetrievedSegments()
{
    QList<CodingRow> passages;
    if (!GetDocument() || !ListRetrievedSegments(passages))
        return;
    const int code = AskAutoCode(false);
    if (code <= 0)
        return;
    // The pane changes with every coding, so its segments are listed first.
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    CodingRow row;
    for (bool more = pane->GetNextSegment(row, true); more; more = pane->GetNextSegment(row, false))
        passages.append(row);
    FinishAutoCode(passages, code);
}

void CMainFrame::AutoCodeRetrievedSegmentsWithNewCode()
{
    CTalDoc *doc = GetDocument();
    QList<CodingRow> passages;
    if (!doc || !ListRetrievedSegments(passages))
        return;
    QString name, memo;
    std::uint32_t color = 0;
    if (!AskForNewCode(name, color, memo) || name.trimmed().isEmpty())
        return;
    // The new code and its codings are one write.
    CBulkWriteScope write(*doc);
    const int code = doc->NewCodeWithMemo(0, name.trimmed(), color, memo);
    if (code <= 0)
        return;
    auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    CodingRow row;
    for (bool more = pane->GetNextSegment(row, true); more; more = pane->GetNextSegment(row, false))
        passages.append(row);
    FinishAutoCode(passages, code, &write);
    if (write.Commit())
        if (CFormatBar *bar = FormatBar())
            bar->AddRecentCode(code);
}
