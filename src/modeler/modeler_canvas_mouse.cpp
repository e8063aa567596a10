// The canvas's mouse, wheel and key events, handed to its controller, and
// its context menus.
#include "modeler/modeler_canvas.h"

#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/string_marker.h"
#include "ui/rtftip_ctrl.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

namespace
{
// Notices a box or dialog that blocks the other windows being shown while it
// lives (during the handling of one press).
class CModalWindowWatch : public QObject
{
public:
    CModalWindowWatch() { qApp->installEventFilter(this); }
    ~CModalWindowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(object);
            if (widget->isWindow() &&
                (widget->isModal() || widget->testAttribute(Qt::WA_ShowModal)))
                m_bSeen = true;
        }
        return false;
    }
    bool m_bSeen = false;
};
} // namespace

void CModelerCanvas::mousePressEvent(QMouseEvent *event)
{
    if (m_pTip)
        m_pTip->Hide();
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // Qt's implicit grab keeps the moves and the release coming to the
        // viewport while the button is held, also outside the window.
        bool boxShown = false;
        {
            CModalWindowWatch watch;
            m_ctl.OnLButtonDown(p, event->modifiers().testFlag(Qt::ShiftModifier));
            boxShown = watch.m_bSeen;
        }
        // A box the press brought up (the object of a clicked node is gone)
        // took the release: the press ends here rather than leave the node
        // on the pointer.
        if (boxShown)
            m_ctl.CancelDrag();
    } else if (event->button() == Qt::RightButton) {
        m_ctl.OnRButtonDown(p);
    }
    event->accept();
}

void CModelerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // Whatever moves the selection or draws a link needs the button held; a
    // drag whose release went elsewhere ends at the first move without it.
    if (m_ctl.IsDragging() && !event->buttons().testFlag(Qt::LeftButton))
        m_ctl.CancelDrag();
    m_ctl.OnMouseMove(event->position().toPoint());
    event->accept();
}

void CModelerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        m_ctl.OnLButtonUp(p);
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(p);
    event->accept();
}

void CModelerCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_ctl.OnLButtonDblClk(event->position().toPoint());
    event->accept();
}

void CModelerCanvas::wheelEvent(QWheelEvent *event)
{
    if (m_pTip)
        m_pTip->Hide();
    m_ctl.OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void CModelerCanvas::keyPressEvent(QKeyEvent *event)
{
    if (m_pTip)
        m_pTip->Hide();
    if (!m_ctl.OnKeyDown(event->key()))
        QAbstractScrollArea::keyPressEvent(event);
}

// -- host of the controller --------------------------------------------------

void CModelerCanvas::OpenGeoLink(const QString &path)
{
    OpenLinkedFileForUser(this, path, g_backupDir);
}

void CModelerCanvas::NotifyNodeClicked(int index, QPoint device)
{
    if (m_onNodeClicked)
        m_onNodeClicked(index, device);
}

void CModelerCanvas::OpenNodeTarget(int index, QPoint device)
{
    if (m_onOpenNodeTarget)
        m_onOpenNodeTarget(index, device);
}

void CModelerCanvas::SendNodeToWindow(int index, bool toLibrary)
{
    if (m_onSendNode)
        m_onSendNode(index, toLibrary);
}

void CModelerCanvas::ShowRubberBand(const QRect &device, bool visible)
{
    if (!visible) {
        if (m_pBand)
            m_pBand->hide();
        return;
    }
    if (!m_pBand)
        m_pBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_pBand->setGeometry(device);
    m_pBand->show();
}

// -- context menus -----------------------------------------------------------

QMenu *CModelerCanvas::MakePopup(const MenuEntry &popup, int checkedCommand)
{
    auto textOf = [](const MenuEntry &entry) {
        const QString text = entry.text.isEmpty() ? UiString(entry.id) : ApplyStringMarker(entry.text);
        return text.section(QLatin1Char('\n'), 0, 0);
    };
    std::function<void(QMenu *, const MenuEntry &, int)> fill = [&](QMenu *menu, const MenuEntry &entry,
                                                                  int depth) {
        for (const MenuEntry &child : entry.children) {
            if (child.kind == MenuEntry::SEPARATOR) {
                menu->addSeparator();
            } else if (child.kind == MenuEntry::POPUP) {
                QMenu *sub = menu->addMenu(textOf(child));
                // Submenus are localised one level deep.
                if (depth == 0)
                    fill(sub, child, 1);
            } else {
                QAction *action = menu->addAction(textOf(child));
                action->setData(child.id);
                if (child.id == checkedCommand) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
            }
        }
    };
    auto *menu = new QMenu(this);
    fill(menu, popup, 0);
    return menu;
}

void CModelerCanvas::OnRButtonUp(QPoint device)
{
    const CanvasMenuPlan plan = m_ctl.PlanContextMenu(device);
    if (plan.menuId == 0)
        return;
    MenuDefinition definition;
    if (LoadMenuResource(plan.menuId, &definition) != ResourceState::OK || definition.popups.isEmpty()) {
        if (plan.menuId == MENU_CANVAS_LIBRARY_NODE)
            m_ctl.EndLibraryMenu(plan);
        return;
    }
    const MenuEntry popup = m_ctl.TrimMenu(plan, definition.popups.first());
    int checked = 0;
    if (plan.menuId == MENU_CANVAS_NODE && plan.layerId >= 0) {
        const int layer = m_state.FindLayer(plan.layerId);
        if (layer >= 0)
            checked = CMD_LAYER_FIRST + layer;
    }
    QMenu *menu = MakePopup(popup, checked);
    const QPoint screen = viewport()->mapToGlobal(device);
    int command = 0;
    if (m_execMenu) {
        command = m_execMenu(menu, screen);
    } else {
        // Centred horizontally on the click point.
        const QSize size = menu->sizeHint();
        QAction *chosen = menu->exec(screen - QPoint(size.width() / 2, 0));
        command = chosen ? chosen->data().toInt() : 0;
    }
    delete menu;

    RunPopupCommand(plan, command, device);
}

void CModelerCanvas::RunPopupCommand(const CanvasMenuPlan &plan, int command, QPoint device)
{
    if (plan.menuId == MENU_CANVAS_LIBRARY_NODE) {
        m_ctl.RunMenuCommand(plan, command);
        return;
    }
    if (command == 0)
        return;
    const bool onNode = plan.menuId == MENU_CANVAS_NODE && plan.hit >= 0 && plan.hit < m_state.m_nodes.size();
    const bool onSpace = plan.menuId == MENU_CANVAS_SPACE;
    if (onNode && command == CMD_NODE_PICTURE) {
        ChoosePicture(plan.hit);
        return;
    }
    if (onNode && command == CMD_GEO_LINK) {
        // The node is found again by its id after the file dialog.
        const int nodeId = m_state.m_nodes[plan.hit].m_nId;
        const QString path = m_promptForFile ? m_promptForFile(FILE_KIND_KML) : QString();
        const int node = m_state.FindNode(nodeId);
        if (path.isEmpty() || node < 0)
            return;
        CopyFileToFolder(path, g_backupDir);
        m_state.m_nodes[node].m_strGeoLink = path;
        Repaint();
        return;
    }
    if (onSpace && (command == CMD_FILE_NODE_HERE || command == CMD_GEO_LINK)) {
        // A node that shows the chosen file's path and opens it: any file,
        // or a KML file as a blue ellipse whose target is its geo link.
        const bool kml = command == CMD_GEO_LINK;
        const QString path = m_promptForFile ? m_promptForFile(kml ? FILE_KIND_KML : FILE_KIND_ANY) : QString();
        if (path.isEmpty())
            return;
        CopyFileToFolder(path, g_backupDir);
        m_state.m_ptLast = device;
        m_state.AddObjectNode(0, 0, path, kml ? 4 : 0, true, 0, false, path, nullptr);
        return;
    }
    if (onSpace && command == CMD_BACKGROUND_PICTURE) {
        if (m_ctl.HasBackground()) {
            ChoosePicture(0);
            Repaint();
        } else {
            // A background node centred on the click, kept only when a
            // picture is chosen for it.
            m_state.m_ptLast = device;
            m_state.AddObjectNode(0, 0, QString(), 1, true, 0, true, QString(), nullptr);
        }
        return;
    }
    if (m_ctl.RunMenuCommand(plan, command))
        return;
    // Object commands of the node and the new code at a point belong to
    // the main window.
    if (m_onWindowCommand)
        m_onWindowCommand(command, onNode ? plan.hit : -1, viewport()->mapToGlobal(device));
}
