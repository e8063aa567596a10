// The modeler windows in the frame: opening them, and the model commands of
// the object menus that add nodes, link them and set their texts.

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "mainframe/modeler_target.h"
#include "mainframe/wait_cursor.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_dlg.h"
#include "ui/command_table.h"
#include "ui/format_bar.h"

#include <QCursor>

namespace
{
constexpr int ID_MODELER = 33166;
} // namespace

void CMainFrame::AttachModelerCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_MODELER, [this](int) { OnModeler(); });
    t.SetUpdate(ID_MODELER, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
}

bool CMainFrame::IsModelerOpen() const
{
    return ModelerWindow(true) != nullptr;
}

CModelerDlg *CMainFrame::ModelerWindow(bool first) const
{
    return qobject_cast<CModelerDlg *>(GetToolWindow(first ? TOOL_MODELER_1 : TOOL_MODELER_2));
}

void CMainFrame::OnModeler()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    if (CModelerDlg *open = ModelerWindow(true)) {
        if (open->isMinimized())
            open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *window = new CModelerDlg(this, &doc->m_store, m_pProfile, &m_toolWindows[TOOL_MODELER_2],
                                   true, 0);
    window->setWindowIcon(windowIcon());
    ConnectModelerCanvas(window->Map());
    SetToolWindow(TOOL_MODELER_1, window);
    window->show();
}

void CMainFrame::ConnectModelerCanvas(CModelerCanvas *map)
{
    if (!map)
        return;
    // A node's object commands run in the main window with the node as the
    // command context; the empty-space commands make codes and files.
    map->m_onWindowCommand = [this, map](int command, int nodeIndex, QPoint screenPoint) {
        if (command == 33293) {
            NewCodeForModeler(screenPoint, true);
            return;
        }
        const CModelerCanvasState &state = map->State();
        if (nodeIndex < 0 || nodeIndex >= state.m_nodes.size())
            return;
        const MapNode &node = state.m_nodes[nodeIndex];
        SetCommandContext(node.m_nId, node.m_nObjectId, QPoint(), 0);
        OnContextCommand(command, true);
    };
    map->m_fontNames = [this] { return FontNames(); };
    map->m_codingText = [this](int codingId) { return GetCodingPlainText(codingId); };
}

namespace
{

// The frame's model commands reach an open modeler window through this.
class CModelerWindowTarget : public CModelerTarget
{
public:
    CModelerDlg *window = nullptr;
    int AddObjectNode(int kind, int id, const QString &text, int value, int, int) override
    {
        return window ? window->AddObjectNode(kind, id, text, value, false, nullptr) : 0;
    }
    void LinkNodes(int fromNode, int toNode, int style) override
    {
        if (window)
            window->LinkNodes(fromNode, toNode, style);
    }
    void SetNodeText(int node, const QString &text) override
    {
        if (window)
            window->SetNodeText(node, text);
    }
};

} // namespace

CModelerTarget *CMainFrame::ModelerWindow(int sender) const
{
    if (sender != 0 && sender != 1)
        return nullptr;
    CModelerDlg *window = ModelerWindow(sender == 0);
    if (!window)
        return nullptr;
    static CModelerWindowTarget target;
    target.window = window;
    return &target;
}

void CMainFrame::NewCodeForModeler(const QPoint &screenPoint, bool first)
{
    CTalDoc *doc = GetDocument();
    CModelerDlg *window = ModelerWindow(first);
    if (!doc || !window)
        return;
    QString name, memo;
    std::uint32_t color = 0;
    if (!AskForNewCode(name, color, memo) || name.trimmed().isEmpty())
        return;
    CWaitCursor wait;
    const int code = doc->NewCode(0, name.trimmed(), color);
    if (code <= 0)
        return;
    if (CFormatBar *bar = FormatBar())
        bar->AddRecentCode(code);
    if (!memo.isEmpty()) {
        bool created = false;
        doc->GetOrCreateCodeMemo(code, created, memo, true);
    }
    QCursor::setPos(screenPoint);
    CModelerCanvas *map = window->Map();
    map->State().m_ptLast = map->viewport()->mapFromGlobal(screenPoint);
    RowCursor row;
    int type = 0;
    if (doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
        type = row.GetInt(CodeField::TYPE);
    window->AddObjectNode(TOPIC_CODEWORDS, code, name.trimmed(), type, true, nullptr);
}
