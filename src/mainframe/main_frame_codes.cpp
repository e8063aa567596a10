// The frame's side of the code dialogs: activation by colour, new codes in a
// row, and the code tool bar window with its share of the document's hooks.

#include "mainframe/main_frame.h"

#include "data/project_options.h"
#include "data/project_settings.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/tool_window_keys.h"
#include "mainframe/wait_cursor.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/color_filter_dlg.h"
#include "panes/new_code_list_dlg.h"
#include "ui/ui_utils.h"

namespace
{
// Connects the frame with three dialogs about codes. The new-code list and the tool bar are
// reached through the command table, while activation by colour is called directly with a topic.
// The colour and list dialogs run modally on the stack and are gone when their method returns. The
// tool bar window stays open beside the frame, which keeps its pointer to find it again.
constexpr int ID_NEW_CODE_LIST = 20159;
constexpr int ID_CODE_TOOLBAR = 33265;
constexpr int IDS_CODES_BY_COLOR = 118623;
constexpr int IDS_TEXTS_BY_COLOR = 118624;
} // namespace

void CMainFrame::AttachCodeCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_NEW_CODE_LIST, [this](int) {
        OnNewCodeList();
        // Like every object command, it leaves no object context behind.
        m_context = ObjectContext();
    });
    t.SetHandler(ID_CODE_TOOLBAR, [this](int) { OnCodeToolbar(); });
}

void CMainFrame::OnActivateByColor(int topic)
{
    CTalDoc *doc = GetDocument();
    if (!doc || (topic != TOPIC_CODEWORDS && topic != TOPIC_TEXTS))
        return;
    const bool codes = topic == TOPIC_CODEWORDS;
    // A reference, so that the assignment after the dialog changes the global filter itself and
    // not a copy.
    QList<int> &filter = codes ? g_colorCodesFilter : g_colorTextFilter;
    CColorFilterDlg dlg(this);
    dlg.m_captionString = codes ? IDS_CODES_BY_COLOR : IDS_TEXTS_BY_COLOR;
    QList<std::uint32_t> used;
    doc->GetUsedColors(used, topic);
    for (std::uint32_t color : std::as_const(used))
        dlg.m_usedColors.append(int(color));
    dlg.m_tickedColors = filter;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Cancel has returned by now, so filter and activation change together or not at all. The
    // filter is stored before the document is told to activate.
    filter = dlg.m_tickedColors;
    {
        CWaitCursor wait;
        if (codes)
            doc->ActivateAllCodes(true, true);
        else
            doc->ActivateAllTexts(true, true);
    }
    UpdateStatusBar();
}

void CMainFrame::OnNewCodeList()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CNewCodeListDlg dlg(this, &m_imageList16);
    dlg.m_pDoc = doc;
    dlg.m_parentId = 0;
    // The taken names are collected only when the project wants unique names; otherwise the
    // dialog's list is left as it was built.
    if (doc->GetOptions().m_bUniqueCodeNames)
        doc->ListCodeNamesLowercase(dlg.m_takenNames);
    dlg.exec();
}

void CMainFrame::OnCodeToolbar()
{
    if (!GetDocument())
        return;
    if (m_pCodeToolbar) {
        BringToolWindowForward(m_pCodeToolbar);
        return;
    }
    CWaitCursor wait;
    auto *dlg = new CCodeToolbarDlg(this);
    // The window receives the address of the global list, so it works on the shared codes and not
    // on a copy.
    dlg->m_pCodeIds = &g_toolbarCodeIds;
    connect(dlg, &CCodeToolbarDlg::codeSelected, this,
            [this](int code) { CodeBrowserSelection(code, false); });
    m_pCodeToolbar = dlg;
    TakeKeysWhenShown(dlg);
    dlg->show();
}

CCodeToolbarDlg *CMainFrame::CodeToolbar() const
{
    return m_pCodeToolbar;
}
