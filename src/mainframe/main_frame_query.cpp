// The frame's side of the query tools: activation by variable conditions,
// the coding query window and the document portrait.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "platform/ui_strings.h"
#include "tools/coding_query_dlg.h"
#include "tools/doc_pic_dlg.h"
#include "tools/logical_activation_dlg.h"
#include "ui/format_bar.h"
#include "ui/ui_utils.h"

#include <QTimer>

namespace
{

// Opens the query tools on the current document and carries their results back to it.
// OnLogicalActivation takes conditions from a modal dialog and has the document activate texts by
// them. OpenCodingQuery shows a window that works through callbacks into the frame, while
// OnDocumentPortrait fills its window with colour segments before showing it. Both windows are
// registered with SetToolWindow: an open query is brought forward, an open portrait is deleted and
// built anew. The object commands clear m_context before they start, so one context serves one
// command.
constexpr int ID_LOGICAL_ACTIVATION = 32999;
constexpr int ID_DOCUMENT_PORTRAIT = 33201;
constexpr int ID_OBJ_LOGICAL_ACTIVATION = 20006;
constexpr int ID_OBJ_CODING_QUERY = 20101;
constexpr int ID_OBJ_PORTRAIT = 20134;
constexpr int IDS_ONLY_ACTIVATED_CODES = 3132;
constexpr int IDS_PORTRAIT_CAPTION = 100115;
constexpr int PORTRAIT_CELLS = 1200;

} // namespace

void CMainFrame::AttachQueryCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_LOGICAL_ACTIVATION, [this](int) { OnLogicalActivation(); });
    t.SetHandler(ID_DOCUMENT_PORTRAIT, [this](int) { OnDocumentPortrait(0); });
    t.SetUpdate(ID_DOCUMENT_PORTRAIT, [this](CCmdUI &ui) { UpdateTreeTextCommand(ui); });
    // The object commands of these windows run here instead of the
    // dispatcher's switch; each uses the context once, as the dispatcher does.
    t.SetHandler(ID_OBJ_LOGICAL_ACTIVATION, [this](int) {
        m_context = ObjectContext();
        OnLogicalActivation();
    });
    t.SetHandler(ID_OBJ_CODING_QUERY, [this](int) {
        m_context = ObjectContext();
        OpenCodingQuery();
    });
    t.SetHandler(ID_OBJ_PORTRAIT, [this](int) {
        // The id has to be copied out before the context is reset, or it would be lost.
        const int id = m_context.id;
        m_context = ObjectContext();
        // OnDocumentPortrait reads 0 as "use the tree's selection", so a context without an id
        // must stop here rather than draw whichever text happens to be selected.
        if (id != 0)
            OnDocumentPortrait(id);
    });
}

void CMainFrame::UpdateTreeTextCommand(CCmdUI &ui)
{
    ui.Enable(m_pDocument && SelectedTreeText() != 0);
}

void CMainFrame::OnLogicalActivation()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CIdArray ids;
    doc->m_store.GetFieldIds(TOPIC_TEXTS, ids, false);
    CLogicalActivationDlg dialog(this, ids, &m_imageList16, m_pProfile);
    const bool accepted =
        m_runConditionDialog ? m_runConditionDialog(dialog) : dialog.exec() == QDialog::Accepted;
    // Accepting the dialog with an empty list of conditions ends here too, which leaves the
    // present activation as it is.
    if (!accepted || dialog.m_conditions.isEmpty())
        return;
    PumpPaintMessages();
    CWaitCursor wait;
    doc->ActivateTextsByVariables(dialog.m_conditions);
    UpdateStatusBar();
}

void CMainFrame::OpenCodingQuery()
{
    CTalDoc *doc = GetDocument();
    // Looked up before the document is checked, so an open window still comes forward when there
    // is no document.
    if (QWidget *open = GetToolWindow(TOOL_CODING_QUERY)) {
        BringToolWindowForward(open);
        return;
    }
    if (!doc)
        return;
    CWaitCursor wait;
    // The dialog works on the document's own options through a pointer. The callbacks set below
    // capture only the frame and ask for the document at each call, so with none open a count
    // gives 0 and an applied query does nothing.
    auto *dialog = new CCodingQueryDlg(this, &doc->m_options, &m_imageList16, m_pProfile);
    // The count of a query leaves the current retrieval alone.
    dialog->m_countRetrieval = [this](CProjectOptions &options) {
        CTalDoc *current = GetDocument();
        return current ? current->RunRetrieval(options, true) : 0;
    };
    dialog->m_queryApplied = [this] {
        CTalDoc *current = GetDocument();
        if (!current)
            return;
        CWaitCursor busy;
        // Unlike the count above, this run passes false and keeps its result as the current number
        // of retrieved codings. The status bar is updated afterwards so that it can show the new
        // state.
        current->m_nRetrievedCodings = current->RunRetrieval(current->m_options, false);
        UpdateStatusBar();
    };
    dialog->m_quickCodes = [this](QList<int> &ids, QStringList &texts) {
        if (CFormatBar *bar = FormatBar())
            bar->GetCodeList(ids, texts);
    };
    SetToolWindow(TOOL_CODING_QUERY, dialog);
    dialog->show();
}

void CMainFrame::OnDocumentPortrait(int textId)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // GetSelection fills in both kind and textId; a selection that is not a text, such as a group,
    // ends the command.
    if (textId == 0) {
        auto *tree = qobject_cast<CDocumentTreeWnd *>(m_pDocumentTree);
        int kind = 0;
        if (!tree || !tree->GetSelection(kind, textId) || kind != TOPIC_TEXTS || textId == 0)
            return;
    }
    bool onlyActivated = false;
    // The question makes sense only if some codes are activated. Otherwise, or when the answer is
    // no, the portrait is built with onlyActivated false.
    if (doc->GetActivatedCount(TOPIC_CODEWORDS) > 0)
        onlyActivated = ShowMessage(UiString(IDS_ONLY_ACTIVATED_CODES), UiString(IDS_PORTRAIT_CAPTION),
                                    MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    CWaitCursor wait;
    if (QWidget *open = GetToolWindow(TOOL_PORTRAIT))
        delete open;
    auto *portrait = new CDocPicDlg(this, &m_imageList16, m_pProfile);
    portrait->m_strTitleSuffix = doc->m_store.GetRowText(TOPIC_TEXTS, textId, true);
    // The two tables are read together, one column for each variant: index 0 has codings only, 1
    // neither, 2 both and 3 mix only. The index is thus 1 for "not codings only" plus 2 for "mix".
    // The dialog's m_colors and m_ids are filled in this order, so a change here must be matched
    // there.
    const bool codingsOnly[4] = {true, false, true, false};
    const bool mix[4] = {false, false, true, true};
    for (int pair = 0; pair < 4; ++pair)
        doc->BuildColorSegments(textId, PORTRAIT_CELLS, codingsOnly[pair], mix[pair],
                                portrait->m_colors[pair], portrait->m_ids[pair], onlyActivated);
    SetToolWindow(TOOL_PORTRAIT, portrait);
    portrait->show();
}
