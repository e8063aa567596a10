// The modeler windows in the frame: opening them, and the model commands of
// the object menus that add nodes, link them and set their texts.

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "mainframe/modeler_target.h"
#include "mainframe/tool_window_keys.h"
#include "mainframe/wait_cursor.h"
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_dlg.h"
#include "shell/app_globals.h"
#include "ui/command_table.h"
#include "ui/format_bar.h"
#include "ui/ui_utils.h"

#include <QCursor>

namespace
{
constexpr int ID_MODELER = 33166;
constexpr int ID_NODE_TEXT_MEMOS = 33183;
constexpr int ID_NODE_SUBCODES = 33186;

// The notification a pane would send for the node's object.
ObjectNotify NodeNotify(CModelerCanvas *canvas, int code, const NodeTarget &target, QPoint device)
{
    ObjectNotify notify(code);
    notify.SetSender(canvas, canvas->objectName().toInt());
    notify.id = target.objectId;
    notify.topic = target.topic;
    const QPoint screen = canvas->viewport()->mapToGlobal(device);
    notify.x = screen.x();
    notify.y = screen.y();
    return notify;
}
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
        BringToolWindowForward(open);
        return;
    }
    auto *window = new CModelerDlg(this, &doc->m_store, m_pProfile, &m_toolWindows[TOOL_MODELER_2],
                                   true, 0);
    window->setWindowIcon(windowIcon());
    ConnectModelerWindow(window);
    SetToolWindow(TOOL_MODELER_1, window);
    window->show();
}

void CMainFrame::ConnectModelerWindow(CModelerDlg *window)
{
    if (!window)
        return;
    CModelerCanvas *map = window->Map();
    CModelerCanvas *library = window->Library();
    const bool first = window->IsMainWindow();
    // The hooks live in the canvases, which go with the window; the frame
    // outlives them all.
    map->m_onWindowCommand = [this, map, first](int command, int nodeIndex, QPoint screenPoint) {
        if (command == CMD_NEW_CODE_HERE) {
            NewCodeForModeler(screenPoint, first);
            return;
        }
        // A node's object commands run here with the node as the command
        // context: its node id, its object and the window it is on.
        const CModelerCanvasState &state = map->State();
        if (nodeIndex < 0 || nodeIndex >= state.m_nodes.size())
            return;
        const MapNode &node = state.m_nodes[nodeIndex];
        if (RefuseDeletedObject(node.m_nObjectTopic, node.m_nObjectId))
            return;
        const int sender = first ? 0 : 1;
        // The model commands that add the memos, co-occurring codes or
        // subcodes of the node's object belong to the command table, which
        // the object-command dispatcher does not reach.
        if (command >= ID_NODE_TEXT_MEMOS && command <= ID_NODE_SUBCODES) {
            OnModelerNodeCommand(command, node.m_nId, node.m_nObjectId, sender);
            return;
        }
        SetCommandContext(node.m_nId, node.m_nObjectId, QPoint(), sender);
        OnContextCommand(command, true);
    };
    // While the map follows the project, a click shows the node's object in
    // the panes and a double click opens it or the node's file.
    map->m_onNodeClicked = [this, map](int index, QPoint device) {
        const NodeTarget target = map->Controller().ClickTarget(index);
        if (target.kind == NodeTarget::OBJECT)
            OnObjectClicked(NodeNotify(map, NTF_CLICK_OBJECT, target, device));
    };
    map->m_onOpenNodeTarget = [this, map](int index, QPoint device) {
        const NodeTarget target = map->Controller().OpenTarget(index);
        if (target.kind == NodeTarget::FILE)
            OpenLinkedDocument(target.path, g_backupDir);
        else if (target.kind == NodeTarget::OBJECT)
            OnObjectDoubleClicked(NodeNotify(map, NTF_DBLCLK_OBJECT, target, device));
    };
    for (CModelerCanvas *canvas : {map, library}) {
        canvas->m_promptForFile = [this](int kind) { return PromptForFile(kind, QString()); };
        canvas->m_fontNames = [this] { return FontNames(); };
        canvas->m_codingText = [this](int codingId) { return GetCodingPlainText(codingId); };
    }
    if (first) {
        // The second window takes its slot from the first, and the keys as
        // every tool window does.
        connect(window, &CModelerDlg::secondWindowCreated, this, [this](CModelerDlg *second) {
            ConnectModelerWindow(second);
            TakeKeysWhenShown(second);
        });
    }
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
    const int code = doc->NewCodeWithMemo(0, name.trimmed(), color, memo);
    if (code <= 0)
        return;
    if (CFormatBar *bar = FormatBar())
        bar->AddRecentCode(code);
    QCursor::setPos(screenPoint);
    CModelerCanvas *map = window->Map();
    map->State().m_ptLast = map->viewport()->mapFromGlobal(screenPoint);
    RowCursor row;
    int type = 0;
    if (doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false))
        type = row.GetInt(CodeField::TYPE);
    window->AddObjectNode(TOPIC_CODEWORDS, code, name.trimmed(), type, true, nullptr);
}
