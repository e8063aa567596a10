// The canvas's editing commands and their enabling, as the modeler window
// calls them; the work is the controller's.
#include "modeler/modeler_canvas.h"

#include "modeler/modeler_property_dlgs.h"
#include "modeler/node_info.h"
#include "ui/rtftip_ctrl.h"

#include <QFontDatabase>

#include <algorithm>

// Passes commands and enabling queries straight to m_ctl, with no check or repaint of its own.
// Property and option edits work differently: each fills a dialog from m_state, runs it through
// RunDialog, and writes back and repaints only when that returns true. The hover tip is built from
// a node's info on first need and then reused through m_pTip. Dialogs and font lists go through
// the m_runDialog and m_fontNames hooks when they are set, else through Qt.
void CModelerCanvas::SetMode(int mode, int subMode) { m_ctl.SetMode(mode, subMode); }
bool CModelerCanvas::DeleteSelection() { return m_ctl.DeleteSelection(); }
void CModelerCanvas::EditSelected() { m_ctl.EditSelected(); }
void CModelerCanvas::GroupSelection() { m_ctl.GroupSelection(); }
void CModelerCanvas::UngroupSelection() { m_ctl.UngroupSelection(); }
void CModelerCanvas::BringToFront() { m_ctl.BringToFront(); }
void CModelerCanvas::SendToBack() { m_ctl.SendToBack(); }
void CModelerCanvas::CopyStyle() { m_ctl.CopyStyle(); }
void CModelerCanvas::PasteStyle() { m_ctl.PasteStyle(); }
void CModelerCanvas::CopyNode() { m_ctl.CopyNode(); }
bool CModelerCanvas::PasteNode() { return m_ctl.PasteNode(); }
bool CModelerCanvas::DeleteLayer(int layerId) { return m_ctl.DeleteLayer(layerId); }
bool CModelerCanvas::SetLayerVisible(int layerId, bool visible) { return m_ctl.SetLayerVisible(layerId, visible); }
void CModelerCanvas::SetSelectionLayer(int layerId) { m_ctl.SetSelectionLayer(layerId); }
bool CModelerCanvas::DeleteStoredModel(int modelId, bool &wasOpen) { return m_ctl.DeleteStoredModel(modelId, wasOpen); }
bool CModelerCanvas::CanGroup() const { return m_ctl.CanGroup(); }
bool CModelerCanvas::CanUngroup() const { return m_ctl.CanUngroup(); }
bool CModelerCanvas::CanPasteStyle() const { return m_ctl.CanPasteStyle(); }
bool CModelerCanvas::CanCopyNode() const { return m_ctl.CanCopyNode(); }
bool CModelerCanvas::HasCopiedNode() const { return m_ctl.HasCopiedNode(); }
bool CModelerCanvas::HasSelection(bool withLinks) const { return m_ctl.HasSelection(withLinks); }
int CModelerCanvas::CountSelected(bool withLinks) const { return m_ctl.CountSelected(withLinks); }
bool CModelerCanvas::HasSingleSelection() const { return m_ctl.HasSingleSelection(); }
int CModelerCanvas::GetFirstSelected(int &kind) const { return m_ctl.GetFirstSelected(kind); }
bool CModelerCanvas::HasBackground() const { return m_ctl.HasBackground(); }
bool CModelerCanvas::IsBackgroundSelected() const { return m_ctl.IsBackgroundSelected(); }
int CModelerCanvas::GetSelectionLayer() const { return m_ctl.GetSelectionLayer(); }

CModelerCanvas::~CModelerCanvas()
{
    // The tip is a top-level window of its own.
    delete m_pTip;
}

QStringList CModelerCanvas::FontNamesForDialogs() const
{
    return m_fontNames ? m_fontNames() : QFontDatabase::families();
}

bool CModelerCanvas::RunDialog(QDialog *dialog)
{
    // Without the hook, exec() runs a nested event loop, so other events are handled before it
    // returns and callers must not rely on indexes taken earlier.
    return m_runDialog ? m_runDialog(dialog) : dialog->exec() == QDialog::Accepted;
}

// Kind 1 edits a node and kind 2 a link; another kind or an index out of range does nothing.
void CModelerCanvas::EditProperties(int kind, int index)
{
    // While the dialog is open the nodes and links may change: what was
    // edited is found again by its id (a link by its ends).
    if (kind == 1 && index >= 0 && index < m_state.m_nodes.size()) {
        const int nodeId = m_state.m_nodes[index].m_nId;
        CNodePropertiesDlg dialog(NodePropertiesOf(m_state.m_nodes[index]), FontNamesForDialogs(), this);
        if (!RunDialog(&dialog))
            return;
        // If node 4 was edited and node 2 was removed meanwhile, this gives 3; a negative result
        // means the node is gone and the edit is dropped.
        const int now = m_state.FindNode(nodeId);
        if (now < 0)
            return;
        // The reference is taken only now, since one held across the dialog could dangle once the
        // list changes.
        MapNode &node = m_state.m_nodes[now];
        WriteNodeProperties(dialog.m_values, node);
        // Also an unchanged path is loaded again; a missing file leaves the
        // node without a picture and keeps its path.
        LoadNodePicture(node, m_state.m_bLibrary);
        Repaint();
    } else if (kind == 2 && index >= 0 && index < m_state.m_links.size()) {
        const int from = m_state.m_links[index].m_nFromId, to = m_state.m_links[index].m_nToId;
        CLinkPropertiesDlg dialog(LinkPropertiesOf(m_state.m_links[index]), FontNamesForDialogs(), this);
        if (!RunDialog(&dialog))
            return;
        // Direction counts: a link from 3 to 7 is not matched by one from 7 to 3.
        const auto link =
            std::find_if(m_state.m_links.begin(), m_state.m_links.end(),
                         [&](const MapLink &l) { return l.m_nFromId == from && l.m_nToId == to; });
        if (link == m_state.m_links.end())
            return;
        WriteLinkProperties(dialog.m_values, *link);
        Repaint();
    }
}

// True means the dialog was accepted, even if both values stayed the same.
bool CModelerCanvas::EditOptions()
{
    CModelerOptDlg dialog(this);
    // Filled in before the dialog runs, so that accepting it untouched writes the same values
    // back.
    dialog.m_bGridOn = m_state.m_bGridOn;
    dialog.m_nPictureSize = m_state.m_nPictureSize;
    if (!RunDialog(&dialog))
        return false;
    m_state.m_bGridOn = dialog.m_bGridOn;
    m_state.m_nPictureSize = dialog.m_nPictureSize;
    Repaint();
    return true;
}
void CModelerCanvas::ArmNodeTip(int index, bool marker, const QRect &device)
{
    if (index < 0 || index >= m_state.m_nodes.size())
        return;
    CNotifyRowSource source(this);
    source.m_codingText = m_codingText;
    NodeInfo info;
    if (!GetNodeInfo(m_state.m_nodes[index], marker, &source, info))
        return;
    if (!m_pTip) {
        m_pTip = new CRTFTipCtrl;
        // On failure the pointer goes back to null, so the next hover tries again instead of using
        // a tip that was not created.
        if (!m_pTip->Create(this)) {
            delete m_pTip;
            m_pTip = nullptr;
            return;
        }
        m_pTip->m_enabled = true;
    }
    // Set on every call, because the one tip serves nodes whose texts differ in size.
    m_pTip->m_width = info.width;
    m_pTip->m_height = info.height;
    // Only the corner is mapped; the size carries over. With the viewport at screen (100, 50), a
    // 30 by 40 area at (10, 20) becomes 30 by 40 at (110, 70).
    const QRect screen(viewport()->mapToGlobal(device.topLeft()), device.size());
    m_pTip->Arm(screen, &info.text, info.rich ? &info.rtf : nullptr);
}
