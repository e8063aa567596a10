// The frame's answers to what changes the activation and the retrieval: the
// status bar's option panes, the query and chart windows' messages, the reset,
// the code list submenu and the locks and switches of the menus.

#include "mainframe/main_frame.h"
#include "mainframe/default_weight.h"
#include "mainframe/object_cmds_model.h"
#include "mainframe/wait_cursor.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/document_browser_wnd.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "panes/retrieved_segments_wnd.h"
#include "panes/sequence_chart_source.h"
#include "ui/popup_dialogs.h"
#include "ui/retrieval_range_dlg.h"

#include <algorithm>

namespace
{
constexpr int PANE_DEFAULT_WEIGHT = 30004;
constexpr int IDS_REWEIGHT_CODINGS = 140900;
constexpr int IDS_REWEIGHT_ONE_CODING = 142774;
constexpr int PANE_WEIGHT_FILTER = 30005;
constexpr int PANE_SUBCODES = 30006;
constexpr int PANE_SORT_ORDER = 30007;
constexpr int ID_RESET_ACTIVATION = 33247;
// The first and last id span ten consecutive commands, 33152 to 33161. OnCodeListCommand subtracts
// the first to get an index of 0 to 9 and checks it against 10, so a change of the span has to be
// made there too.
constexpr int ID_CODE_LIST_FIRST = 33152;
constexpr int ID_CODE_LIST_LAST = 33161;
constexpr int ID_TOGGLE_SEGMENT_MEMOS = 33286;
constexpr int ID_TOGGLE_ACTIVATE_SUBCODES = 245;
constexpr int ID_TOGGLE_TEXT_LOCK = 30015;
constexpr int ID_CODE_ACTIVATED_ONLY = 5795;
} // namespace

// The value goes in as the dialog's starting number and comes back as the answer. A cancel returns
// false and leaves it untouched.
bool CMainFrame::AskNumber(int mode, int &value)
{
    CNumberEntryDlg dialog(this, value, static_cast<unsigned char>(mode));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.m_value;
    return true;
}

// Works like AskNumber, with two values. The pair is not put in order here; the caller has to deal
// with a low above the high.
bool CMainFrame::AskWeightRange(int &low, int &high)
{
    CRetrievalRangeDlg dialog(this, low, high);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    low = dialog.m_low;
    high = dialog.m_high;
    return true;
}

// True comes only from SetDefaultWeight. False does not mean that the option is unchanged: when
// the user declines to reweight the codings, the new default is stored and false is still
// returned.
bool ChangeDefaultWeight(CMainFrame &frame, int weight)
{
    CTalDoc *doc = frame.GetDocument();
    if (!doc)
        return false;
    CProjectOptions &o = doc->m_options;
    const int old = o.m_nDefaultWeight;
    if (weight == old)
        return false;
    // The codings of the old default weight take the new one, but a weight
    // set coding by coding may equal the default: the user decides.
    int carrying = 0;
    {
        // The block ends the scanner before the question is shown and before any weight is
        // written. Codings with code 0 are not counted: with an old default of 100 and rows
        // weighing 100, 100 and 50, plus a 100 without a code, carrying becomes 2.
        CRowScanner codings(doc->GetStore(), TOPIC_CODINGS, {CodingField::WEIGHT, CodingField::CODE});
        for (int r = 0; r < codings.GetRowCount(); ++r)
            if (codings.Get(r, 0) == old && codings.Get(r, 1) != 0)
                ++carrying;
    }
    // With a count of 0 the question is skipped and control goes straight to SetDefaultWeight.
    // Every answer other than ANSWER_YES keeps the codings' weights and changes only the option.
    if (carrying > 0 &&
        frame.ShowMessage(
            UiFormat(
                UiString(CountedStringId(carrying, IDS_REWEIGHT_ONE_CODING, IDS_REWEIGHT_CODINGS)),
                {QString::number(carrying), QString::number(old), QString::number(weight)}),
            QString(), MSG_YESNO | MSG_ICONQUESTION) != ANSWER_YES) {
        o.m_nDefaultWeight = weight;
        return false;
    }
    CWaitCursor wait;
    return doc->SetDefaultWeight(weight);
}

// The options are edited in place in the document, so each change must be followed by whatever
// makes it visible. The filter, subcode and sort panes always rerun the retrieval after a change;
// the default weight does so only under a condition. rightPart matters for the weight filter pane
// alone.
void CMainFrame::OnEditRetrievalOption(int paneId, int rightPart)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CProjectOptions &o = doc->m_options;
    // The options are captured by reference, so the run sees what the cases below assign after
    // this lambda was made.
    auto rerun = [this, doc, &o] {
        CWaitCursor wait;
        doc->RunRetrieval(o, false);
        UpdateStatusBar();
    };
    switch (paneId) {
    case PANE_DEFAULT_WEIGHT: {
        int weight = o.m_nDefaultWeight;
        if (!AskNumber(CNumberEntryDlg::MODE_WEIGHT, weight))
            return;
        // Only the weight filter makes the result depend on the codings' weights.
        if (ChangeDefaultWeight(*this, ClampNumberEntry(weight, 0)) && o.m_bWeightFilter) {
            CWaitCursor wait;
            doc->RunRetrieval(o, false);
        }
        // Runs even when ChangeDefaultWeight returned false, because a declined reweighting still
        // changes the default weight.
        UpdateStatusBar();
        return;
    }
    case PANE_WEIGHT_FILTER:
        if (rightPart) {
            if (!o.m_bWeightFilter)
                return;
            // The range is edited in copies, so a cancelled dialog leaves the stored limits alone.
            int low = o.m_nWeightMin, high = o.m_nWeightMax;
            if (!AskWeightRange(low, high))
                return;
            // A reversed entry is narrowed to one weight, not swapped: low 80 with high 20 becomes
            // 20 to 20.
            if (high < low)
                low = high;
            o.m_nWeightMin = low;
            o.m_nWeightMax = high;
        } else {
            o.m_bWeightFilter = !o.m_bWeightFilter;
        }
        rerun();
        return;
    case PANE_SUBCODES:
        o.m_bIncludeSubcodes = !o.m_bIncludeSubcodes;
        rerun();
        return;
    case PANE_SORT_ORDER:
        o.m_nSortOrder = NextSortOrder(o.m_nSortOrder);
        rerun();
        return;
    case STATUS_DESCRIPTION:
        OpenCodingQuery();
        return;
    default:
        return;
    }
}

// No options are passed in: whatever the query changed must already be in m_options when this is
// called.
void CMainFrame::OnQueryApplied()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWaitCursor wait;
    doc->RunRetrieval(doc->m_options, false);
    UpdateStatusBar();
}

// Runs on the caller's options, which need not be the document's own, and hands back the result of
// RunRetrieval. A null pointer or no document gives 0. The status bar is left to the caller.
int CMainFrame::OnRefreshRetrieval(CProjectOptions *options)
{
    CTalDoc *doc = GetDocument();
    return doc && options ? doc->RunRetrieval(*options, true) : 0;
}

void CMainFrame::OnShowCodingAt(int paragraph, int codeId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pSequenceChart)
        return;
    CWaitCursor wait;
    // The text is the one the chart shows, which may differ from the open one; it is opened
    // further down only if a coding is found.
    const int text = m_pSequenceChart->ChartTextId();
    const bool subcodes = m_pSequenceChart->ChartIncludesSubcodes();
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, codings);
    // Sorting makes the choice definite when several codings cover the paragraph: if keys 42 and
    // 17 both match, 17 is taken.
    std::sort(codings.begin(), codings.end());
    int found = 0;
    for (int coding : std::as_const(codings)) {
        RowCursor row;
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, coding, row, false))
            continue;
        const int code = row.GetInt(CodingField::CODE);
        if (code != codeId && !(subcodes && doc->IsCodeAncestor(codeId, code)))
            continue;
        // Both ends count, so a coding from paragraph 3 to 5 is found for 3, 4 and 5.
        if (row.GetInt(CodingField::START_PARA) <= paragraph &&
            paragraph <= row.GetInt(CodingField::FINISH_PARA)) {
            found = coding;
            break;
        }
    }
    if (!found)
        return;
    // The coding's text has to be open before the browser can show the coding. If it cannot be
    // opened, the selection stays as it was.
    if (text != doc->m_nOpenTextId) {
        if (!doc->OpenText(text))
            return;
    }
    doc->SelectInPanes(TOPIC_CODINGS, found);
    if (m_pBrowser)
        m_pBrowser->ShowCoding(found);
    doc->SelectText(text);
}

// Opens the text first when another one is open, since the paragraph number only has meaning
// within its own text.
void CMainFrame::OnShowTextPosition(int paragraph, int textId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || textId <= 0)
        return;
    CWaitCursor wait;
    if (textId != doc->m_nOpenTextId) {
        if (!doc->OpenText(textId))
            return;
    }
    if (m_pBrowser)
        m_pBrowser->SelectParagraph(paragraph, true);
}

void CMainFrame::OnBeginRename(int topic, int id)
{
    if (CTalDoc *doc = GetDocument())
        doc->BeginLabelEdit(topic, id);
}

void CMainFrame::OnResetActivation()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWaitCursor wait;
    doc->DeactivateAll(true, true, true);
    doc->m_options.m_nMode = 0;
    doc->RunRetrieval(doc->m_options, false);
    doc->m_options.m_bWeightFilter = false;
    // Every colour in use by codes: each stripe shows again.
    QList<std::uint32_t> colors;
    doc->GetUsedColors(colors, TOPIC_CODEWORDS);
    // Emptied before it is filled, so colours that no code uses any longer drop out of the filter.
    g_colorCodingsFilter.clear();
    for (std::uint32_t color : std::as_const(colors))
        g_colorCodingsFilter.append(int(color));
    UpdateStatusBar();
    if (m_pBrowser)
        m_pBrowser->UpdateLayout();
}

void CMainFrame::OnCodeListCommand(int commandId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || m_context.kind != TOPIC_CODEWORDS)
        return;
    const int index = commandId - ID_CODE_LIST_FIRST;
    // An index outside the ten slots or an empty slot gives 0, and no retrieval is started.
    // Command 33155, for example, picks slot 3.
    const int other = index >= 0 && index < 10 ? doc->m_topCodeIds[index] : 0;
    if (other > 0 && m_context.id > 0) {
        CWaitCursor wait;
        // The order matters: the old activation is cleared first, then the mode and the pair of
        // codes are set, and SetActivation comes last because its retrieval reads those options.
        doc->DeactivateAll(true, true, true);
        doc->m_options.m_nMode = 1;
        doc->m_options.m_codeIds = {quint32(m_context.id), quint32(other)};
        // Activating the texts runs the retrieval.
        doc->SetActivation(TOPIC_TEXT_ROOT, 0, true, false);
        UpdateStatusBar();
        if (m_pBrowser)
            m_pBrowser->UpdateLayout();
    }
    // The context is used up even when no second code was found, so a later command cannot act on
    // this code by accident.
    m_context = ObjectContext();
}

void CMainFrame::OnToggleTextLock()
{
    CTalDoc *doc = GetDocument();
    if (!doc || m_context.kind != TOPIC_TEXTS || m_context.id <= 0)
        return;
    const int text = m_context.id;
    // Locking the text being edited ends editing with the edits stored.
    if (doc->ToggleTextLock(text) && text == doc->m_nOpenTextId)
        LeaveEditMode();
}

// The handlers capture the frame, so the table must not call them once the frame is gone. The
// update handlers read the document and the context afresh on each call.
void CMainFrame::AttachRetrievalCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_RESET_ACTIVATION, [this](int) { OnResetActivation(); });
    t.SetUpdate(ID_RESET_ACTIVATION, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
    t.SetHandlerRange(ID_CODE_LIST_FIRST, ID_CODE_LIST_LAST,
                      [this](int id) { OnCodeListCommand(id); });
    t.SetHandler(ID_TOGGLE_SEGMENT_MEMOS, [this](int) {
        CTalDoc *doc = GetDocument();
        if (!doc)
            return;
        CWaitCursor wait;
        // Flipped only after the document check, so without a document the menu's check mark and
        // the pane stay in step.
        m_bShowSegmentMemos = !m_bShowSegmentMemos;
        if (auto *segments = dynamic_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments)) {
            if (m_bShowSegmentMemos)
                segments->ShowMemos();
            else
                segments->HideMemos();
        }
        doc->RunRetrieval(doc->m_options, false);
        UpdateStatusBar();
    });
    t.SetUpdate(ID_TOGGLE_SEGMENT_MEMOS, [this](CCmdUI &ui) { ui.SetCheck(m_bShowSegmentMemos); });
    // Only the option is flipped; no retrieval runs and the current activation stays as it is.
    t.SetHandler(ID_TOGGLE_ACTIVATE_SUBCODES, [this](int) {
        if (CTalDoc *doc = GetDocument())
            doc->m_options.m_bActivateSubcodes = !doc->m_options.m_bActivateSubcodes;
    });
    t.SetUpdate(ID_TOGGLE_ACTIVATE_SUBCODES, [this](CCmdUI &ui) {
        ui.Enable(GetDocument() != nullptr);
        ui.SetCheck(GetDocument() && GetDocument()->m_options.m_bActivateSubcodes);
    });
    t.SetHandler(ID_TOGGLE_TEXT_LOCK, [this](int) { OnToggleTextLock(); });
    // The check mark is cleared without a document or when the context is not a text, so
    // IsTextLocked is asked about text ids only.
    t.SetUpdate(ID_TOGGLE_TEXT_LOCK, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.SetCheck(doc && m_context.kind == TOPIC_TEXTS && doc->IsTextLocked(m_context.id));
    });
    t.SetUpdate(ID_CODE_ACTIVATED_ONLY, [this](CCmdUI &ui) {
        ui.Enable(GetDocument() && GetDocument()->m_nActivatedCodes > 0);
    });
}
