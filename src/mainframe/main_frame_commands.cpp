// The frame's commands: the command table, the menu bar and tool bars, the
// keys, and the handlers of the commands that exist so far.

#include "mainframe/main_frame.h"
#include "mainframe/tool_window_keys.h"

#include "data/tal_doc.h"
#include "panes/browser_edit_source.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/string_marker.h"
#include "ui/cool_menu_manager.h"
#include "ui/flat_tool_bar.h"
#include "ui/format_bar.h"
#include "ui/main_cool_bar.h"
#include "ui/menu_bar.h"
#include "ui/menu_resources.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>

namespace
{

constexpr int MAIN_MENU = 1000;
constexpr int FRAME_ACCELERATORS = 128;
// Strips whose images the menus show, the first image of a command winning.
const QList<int> MENU_IMAGE_STRIPS = {1000, 135, 144};
// Every strip of the frame's bars; their commands belong to the table.
const QList<int> BAR_STRIPS = {128, 145, 146, 148, 149};
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int IDS_EXIT = 140200;
constexpr int ID_TOGGLE_VISUAL_BAR = 33151;
constexpr int ID_TOGGLE_CC_BAR = 33245;
// Text of the message naming a damaged or missing bundle file.
constexpr int IDS_DAMAGED_RESOURCE = 29560;
// The bars follow the state of their commands while the program is idle.
constexpr int BAR_UPDATE_MS = 250;

// The commands that leave a text being edited in edit mode: they work on the
// editor itself (its text, its formats, its selection coded, marked or linked,
// its own undo) or only on what the window shows. Every other command reads
// the open text or changes its codings, memos or links from outside the
// editor, so the edited text is saved before it runs.
bool KeepsEditMode(int id)
{
    if (id >= 3000 && id <= 3016) // text colours of the colour menu
        return true;
    if (id >= ID_VIEW_BROWSER && id <= ID_VIEW_CODE_TREE)
        return true;
    switch (id) {
    case ID_EDIT_MODE:
    // editing and undo
    case 57635: case 57634: case 57637: case 57643: case 33254: case 33253:
    // formatting
    case 32799: case 32800: case 32802: case 500: case 501: case 32773:
    case 33249: case 33250: case 33251:
    // the editor's selection coded, highlighted, given a memo or a link
    case 32904: case 33137: case 32905: case 5798: case 33203: case 32907: case 20061:
    case 33146: case 33147: case 33148: case 33149: case 5797: case 33126: case 33138:
    case 33219: case 33226:
    // bars, panes shown and help
    case ID_TOGGLE_CC_BAR: case ID_TOGGLE_VISUAL_BAR: case 5796: case 33286:
    case ID_APP_ABOUT: case 33125: case 33049: case 33050: case 33051: case 33144:
        return true;
    default:
        return false;
    }
}

// The commands that close the project or the program: the close itself
// stores the edited text in its order, or asks what becomes of its words
// when the disk refuses them.
bool ClosesTheProject(int id)
{
    constexpr int ID_NEW_PROJECT = 32891, ID_OPEN_PROJECT = 32783;
    constexpr int ID_RECENT_FIRST = 33028, ID_RECENT_LAST = 33032;
    return id == ID_APP_EXIT || id == ID_NEW_PROJECT || id == ID_OPEN_PROJECT ||
           (id >= ID_RECENT_FIRST && id <= ID_RECENT_LAST);
}

QString ItemText(const MenuEntry &entry)
{
    return ApplyStringMarker(entry.text).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

void CMainFrame::CreateCommandBars()
{
    m_pCommands = new CCommandTable(this);
    m_pMenuManager = new CCoolMenuManager(this);
    m_pCoolBar = new CMainCoolBar(this);
    // Row 1 the menu bar, row 2 the tool bars, above the views.
    setMenuWidget(m_pCoolBar);

    // Every command of the bundle's strips and of the frame's keys gets its
    // action first, so that the bars and keys reach it before a menu opens.
    for (int strip : MENU_IMAGE_STRIPS + BAR_STRIPS) {
        StripDefinition definition;
        const ResourceState state = LoadStripResource(strip, &definition);
        if (state != ResourceState::OK) {
            NoteDamagedResource(StripResourcePath(strip));
            continue;
        }
        for (int id : definition.ids)
            if (id != 0)
                m_pCommands->Action(id);
    }
    m_pMenuManager->LoadToolbars(MENU_IMAGE_STRIPS);

    QList<AccelEntry> keys;
    if (LoadAccelResource(FRAME_ACCELERATORS, &keys) != ResourceState::OK) {
        NoteDamagedResource(AccelResourcePath(FRAME_ACCELERATORS));
        keys.clear();
    }
    m_pMenuManager->LoadAccelerators(keys);
    QHash<int, QList<QKeySequence>> shortcuts;
    for (const AccelEntry &entry : std::as_const(keys)) {
        shortcuts[entry.command].append(QKeySequence(AccelKeyCombination(entry)));
    }
    for (auto it = shortcuts.constBegin(); it != shortcuts.constEnd(); ++it) {
        QAction *action = m_pCommands->Action(it.key());
        action->setShortcuts(it.value());
        action->setShortcutContext(Qt::WindowShortcut);
    }

    AttachCommandHandlers();

    // Images of the commands: the menus' strips first.
    for (int id : m_pCommands->Ids()) {
        const QIcon icon = m_pMenuManager->IconOf(id);
        if (!icon.isNull())
            m_pCommands->Action(id)->setIcon(icon);
    }
    m_pCoolBar->Create(m_pCommands, m_toolBarWidths);
    ConnectFormatBarBoxes();
    LoadMainMenu();
    // Keys work wherever the focus is in the window, and in its tool windows.
    for (int id : m_pCommands->Ids())
        addAction(m_pCommands->Action(id));
    new CToolWindowKeys(this, m_pCommands, m_pCoolBar->MenuBar());

    if (g_uiFlags[1])
        m_pCoolBar->ShowCCBar();
    if (g_uiFlags[2])
        m_pCoolBar->ShowVisualBar();

    m_pCommands->UpdateAll();
    m_barUpdateTimer.setInterval(BAR_UPDATE_MS);
    connect(&m_barUpdateTimer, &QTimer::timeout, this, [this] {
        if (isActiveWindow())
            m_pCommands->UpdateAll();
    });
    m_barUpdateTimer.start();
    // Damaged files are named once the window is on the screen (the deferred
    // start-up), so the message does not hide behind it.
}

void CMainFrame::LoadMainMenu()
{
    MenuDefinition menu;
    if (LoadMenuResource(MAIN_MENU, &menu) != ResourceState::OK) {
        NoteDamagedResource(MenuResourcePath(MAIN_MENU));
        menu = MenuDefinition();
    }
    m_pCoolBar->MenuBar()->LoadMenu(
        menu, [this](QMenu *popup, const MenuEntry &entry) { FillMenuPopup(popup, entry); });
}

void CMainFrame::FillMenuPopup(QMenu *popup, const MenuEntry &entry)
{
    for (const MenuEntry &child : entry.children) {
        switch (child.kind) {
        case MenuEntry::SEPARATOR:
            popup->addSeparator();
            break;
        case MenuEntry::POPUP: {
            QMenu *sub = popup->addMenu(ItemText(child));
            FillMenuPopup(sub, child);
            break;
        }
        case MenuEntry::ITEM: {
            QAction *action = m_pCommands->Action(child.id);
            if (!child.text.isEmpty())
                action->setText(ItemText(child));
            popup->addAction(action);
            break;
        }
        }
    }
    // Before it shows: the state of its commands, then images and keys.
    m_pCommands->WatchMenu(popup);
    connect(popup, &QMenu::aboutToShow, m_pMenuManager,
            [this, popup] { m_pMenuManager->ConvertMenu(popup); });
}

QMenu *CMainFrame::LoadContextMenu(int menuId, QWidget *parent)
{
    MenuDefinition menu;
    const ResourceState state = LoadMenuResource(menuId, &menu);
    if (state != ResourceState::OK) {
        NoteDamagedResource(MenuResourcePath(menuId));
        if (m_startupDone)
            ReportDamagedResources();
        return nullptr;
    }
    if (menu.popups.isEmpty())
        return nullptr;
    // The first popup is the menu; its items are the frame's commands.
    auto *popup = new QMenu(parent ? parent : this);
    FillMenuPopup(popup, menu.popups.first());
    return popup;
}

void CMainFrame::NoteDamagedResource(const QString &path)
{
    // Without any bundle the program has said so at start-up already; only
    // the files a present bundle lacks or spoils are named.
    if (!QFile::exists(QStringLiteral(":/lang/build.txt")))
        return;
    if (!m_damagedResources.contains(path) && !m_reportedResources.contains(path))
        m_damagedResources.append(path);
}

void CMainFrame::ReportDamagedResources()
{
    // Each file is named once, all of them in one message.
    if (m_damagedResources.isEmpty())
        return;
    const QStringList files = m_damagedResources;
    m_reportedResources += files;
    m_damagedResources.clear();
    QStringList names;
    for (const QString &file : files)
        names << QString(file).remove(QStringLiteral(":/lang/"));
    ShowMessage(UiFormat(UiString(IDS_DAMAGED_RESOURCE), {names.join(QStringLiteral(", "))}),
                g_appTitle, MSG_OK | MSG_ICONWARNING);
}

bool CMainFrame::BeforeCommand(int id)
{
    if (!IsEditingText() || KeepsEditMode(id) || ClosesTheProject(id))
        return true;
    return LeaveEditMode();
}

bool CMainFrame::RunCommand(int id)
{
    return m_pCommands && m_pCommands->Run(id);
}

CFormatBar *CMainFrame::FormatBar() const
{
    return m_pCoolBar ? m_pCoolBar->FormatBar() : nullptr;
}

void CMainFrame::OnToggleCCBar()
{
    g_uiFlags[1] = !g_uiFlags[1];
    if (g_uiFlags[1])
        m_pCoolBar->ShowCCBar();
    else
        m_pCoolBar->HideCCBar();
}

void CMainFrame::OnToggleVisualBar()
{
    g_uiFlags[2] = !g_uiFlags[2];
    if (g_uiFlags[2])
        m_pCoolBar->ShowVisualBar();
    else
        m_pCoolBar->HideVisualBar();
}

void CMainFrame::AttachCommandHandlers()
{
    CCommandTable &t = *m_pCommands;
    t.SetGuard([this](int id) { return BeforeCommand(id); });
    AttachPrintHandlers();
    AttachWordHandlers();
    t.SetHandlerRange(ID_VIEW_BROWSER, ID_VIEW_CODE_TREE, [this](int id) { OnViewCommand(id); });
    t.SetUpdateRange(ID_VIEW_BROWSER, ID_VIEW_CODE_TREE,
                     [this](CCmdUI &ui) { ui.SetCheck(IsViewCommandChecked(ui.m_nID)); });

    t.SetHandlerRange(ID_CHARSET_DEFAULT, ID_CHARSET_RUSSIAN, [this](int id) { OnUiCharset(id); });
    t.SetUpdateRange(ID_CHARSET_DEFAULT, ID_CHARSET_RUSSIAN,
                     [this](CCmdUI &ui) { ui.SetCheck(IsUiCharsetChecked(ui.m_nID)); });

    t.SetHandler(ID_EDIT_MODE, [this](int) { OnToggleEditMode(); });
    t.SetUpdate(ID_EDIT_MODE, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc && doc->m_nOpenTextId != 0);
        ui.SetCheck(m_pBrowserEdit && m_pBrowserEdit->IsEditMode());
    });

    t.SetHandler(ID_TOGGLE_CC_BAR, [this](int) { OnToggleCCBar(); });
    t.SetUpdate(ID_TOGGLE_CC_BAR, [](CCmdUI &ui) { ui.SetCheck(g_uiFlags[1]); });
    t.SetHandler(ID_TOGGLE_VISUAL_BAR, [this](int) { OnToggleVisualBar(); });
    t.SetUpdate(ID_TOGGLE_VISUAL_BAR, [](CCmdUI &ui) { ui.SetCheck(g_uiFlags[2]); });

    t.SetHandler(ID_APP_EXIT, [this](int) { close(); });
    // The command's own number is the trees' "Sets" caption.
    t.SetTextString(ID_APP_EXIT, IDS_EXIT);
    t.SetHandler(ID_APP_ABOUT, [this](int) {
        if (m_aboutHandler)
            m_aboutHandler();
    });
    t.SetUpdate(ID_APP_ABOUT, [this](CCmdUI &ui) { ui.Enable(bool(m_aboutHandler)); });
    AttachObjectCommands();
    AttachRetrievalCommands();
    AttachFormatCommands();
    AttachExchangeCommands();
    AttachLegacyCommands();
    AttachCodeCommands();
    AttachFileCommands();
    AttachMemoCommands();
    AttachOverviewCommands();
    InstallSearchHitService();
    AttachModelerCommands();
    AttachMiscCommandHandlers();
    AttachToolCommands();
    AttachQueryCommands();
    AttachChartCommands();
    AttachSearchCommands();
    AttachDictionaryCommands();
}
