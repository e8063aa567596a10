// The print commands of the frame.

#include "mainframe/main_frame.h"

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/tal_doc.h"
#include "panes/code_tree_wnd.h"
#include "panes/coded_text_print_engine.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/print_engine.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/ui_strings.h"
#include "ui/rich_edit50_ctrl.h"


namespace
{

// Routes the print and export commands to the panes that supply the content. AttachPrintHandlers
// ties the print ids to OnPrint, which picks the pane, asks a question where the output has
// variants, has the pane or the document fill a print engine and passes the engine to RunPrintJob.
// The document tree and the coded text print by routes of their own. The function members
// m_printQuestion, m_printJob and m_codedPrintJob, when set, replace the message box and the print
// run. The browser's buttons are wired only if the browser exists when the handlers are attached.
constexpr int ID_PRINT_DOCUMENT_TREE = 600;
constexpr int ID_PRINT_CODE_TREE = 601;
constexpr int ID_PRINT_CODED_TEXT = 602;
constexpr int ID_PRINT_PROJECT_INFO = 605;
constexpr int ID_PRINT_SEGMENTS = 603;
constexpr int ID_PRINT_SEGMENTS_MEMOS = 604;
constexpr int ID_EXPORT_SEGMENTS = 658;
constexpr int IDS_PRINT_TITLE = 57790;
// "Export the code memos as well?", shared with the code system export.
constexpr int IDS_ASK_CODE_MEMOS = 101042;
// Whether the open text is printed with its codings and memo markers.
constexpr int IDS_ASK_PRINT_CODINGS = 3123;

} // namespace

CPaneWnd *CMainFrame::CreateSegmentsPane()
{
    auto *pane = new CRetrievedSegmentsWnd(this);
    // The pane gets a pointer into the document, valid only as long as that document lives. With
    // no document open the pane is built without a store.
    if (m_pDocument)
        pane->SetTopicStore(&m_pDocument->m_store);
    pane->SetMemoIcons(&m_memoIcons);
    pane->SetProfile(m_pProfile);
    if (!m_bShowSegmentMemos)
        pane->HideMemos();
    connect(pane, &CRetrievedSegmentsWnd::CommandRequested, this,
            [this](int id) { RunCommand(id); });
    return pane;
}

void CMainFrame::AttachPrintHandlers()
{
    CCommandTable &t = *m_pCommands;
    for (int id : {ID_PRINT_DOCUMENT_TREE, ID_PRINT_CODE_TREE, ID_PRINT_CODED_TEXT,
                   ID_PRINT_SEGMENTS, ID_PRINT_SEGMENTS_MEMOS, ID_PRINT_PROJECT_INFO}) {
        // One handler serves the whole list because the command id is passed on and OnPrint
        // branches on it.
        t.SetHandler(id, [this](int command) { OnPrint(command); });
        t.SetUpdate(id, [this](CCmdUI &ui) {
            ui.Enable(m_pDocument && m_pDocument->HasEngine());
        });
    }
    // The browser's caption buttons (print, export) run the frame's commands.
    if (m_pBrowser)
        connect(m_pBrowser, &CDocumentBrowserWnd::CommandRequested, this,
                [this](int id) { RunCommand(id); });
    t.SetHandler(ID_EXPORT_SEGMENTS, [this](int id) { OnExport(id); });
    t.SetUpdate(ID_EXPORT_SEGMENTS, [this](CCmdUI &ui) {
        // The cast gives null for a missing pane as well as for one of another class, so the
        // command is disabled in both cases.
        auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
        ui.Enable(pane && pane->HasSegments());
    });
}

bool CMainFrame::AskPrintQuestion(int stringId)
{
    // A set m_printQuestion gets the string id, not the text, and must return ANSWER_YES to agree;
    // every other answer counts as no.
    const int answer = m_printQuestion
                           ? m_printQuestion(stringId)
                           : ShowMessage(UiString(stringId), QString(), MSG_YESNO | MSG_ICONQUESTION);
    return answer == ANSWER_YES;
}

// The engine is a local of OnPrint, so a job must have finished with it by the time it returns.
void CMainFrame::RunPrintJob(CPrintEngine &engine)
{
    if (m_printJob)
        m_printJob(engine);
    else
        engine.PrintRichText(nullptr, this);
}

void CMainFrame::OnPrint(int id)
{
    auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    switch (id) {
    case ID_PRINT_DOCUMENT_TREE:
        if (auto *tree = qobject_cast<CDocumentTreeWnd *>(m_pDocumentTree))
            tree->Print();
        break;
    case ID_PRINT_CODE_TREE: {
        auto *tree = qobject_cast<CCodeTreeWnd *>(m_pCodeTree);
        if (!tree)
            break;
        // Asked after the check for the tree, so that no question appears when there is nothing to
        // print.
        const bool withMemos = AskPrintQuestion(IDS_ASK_CODE_MEMOS);
        CPrintEngine engine(UiString(IDS_PRINT_TITLE), CPrintEngine::TodayText());
        tree->BuildOutline(engine.TextControl(), withMemos);
        RunPrintJob(engine);
        break;
    }
    case ID_PRINT_CODED_TEXT: {
        // Without an open text there is nothing to print and nothing to ask.
        if (!m_pBrowser || !m_pBrowser->GetOpenTextId())
            break;
        const bool withCodings = AskPrintQuestion(IDS_ASK_PRINT_CODINGS);
        CCodedTextPrintEngine engine(m_pBrowser, withCodings);
        if (m_codedPrintJob)
            m_codedPrintJob(engine);
        else
            engine.Print(this);
        break;
    }
    case ID_PRINT_SEGMENTS:
    case ID_PRINT_SEGMENTS_MEMOS: {
        if (!segments)
            break;
        const bool withMemos = id == ID_PRINT_SEGMENTS_MEMOS;
        CPrintEngine engine(UiString(IDS_PRINT_TITLE), CPrintEngine::TodayText());
        // The document goes along only when memos are wanted: id 604 passes true and m_pDocument,
        // id 603 passes false and null.
        segments->RenderTo(engine.TextControl(), withMemos, withMemos ? m_pDocument : nullptr);
        RunPrintJob(engine);
        break;
    }
    case ID_PRINT_PROJECT_INFO: {
        if (!m_pDocument)
            break;
        CPrintEngine engine(UiString(IDS_PRINT_TITLE), CPrintEngine::TodayText());
        // When the document reports that it wrote no information, the job is dropped before any
        // printing starts.
        if (!m_pDocument->WriteProjectInfo(&engine.TextControl()->Core()))
            break;
        RunPrintJob(engine);
        break;
    }
    default:
        break;
    }
}
