// The main frame window: construction, the panes and the view layout.

#include "mainframe/main_frame.h"
#include "mainframe/code_object_list.h"

#include "data/data_engine.h"
#include "data/tal_doc.h"
#include "mainframe/empty_pane.h"
#include "panes/base_view.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/object_tree_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "panes/view_shells.h"
#include "shell/app_globals.h"
#include "ui/control_id.h"
#include "ui/format_bar.h"
#include "ui/keys_home.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/file_dialog_folder.h"
#include "ui/tip_dlg.h"
#include "ui/ui_utils.h"
#include "ui/file_dialog_guard.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QSessionManager>
#include <QImage>
#include <QVBoxLayout>

namespace
{

// The order in which two views stand side by side, the earlier on the left.
constexpr int SIDE_ORDER[4] = {VIEW_BIT_BLAU, VIEW_BIT_GREEN, VIEW_BIT_WHITE, VIEW_BIT_BLACK};
// Top row of a column that is split anew while it shows a top view.
constexpr int NEW_SPLIT_TOP_HEIGHT = 250;
// Sizes of the last column and bottom row; they take what is left anyway.
constexpr int REST_WIDTH = 800;
constexpr int REST_HEIGHT = 500;

int ViewCount(int viewState)
{
    int n = 0;
    for (int bit : SIDE_ORDER)
        n += (viewState & bit) ? 1 : 0;
    return n;
}

bool IsLeftSideView(int bit)
{
    return bit == VIEW_BIT_BLAU || bit == VIEW_BIT_GREEN;
}

bool IsTopView(int bit)
{
    return bit == VIEW_BIT_BLAU || bit == VIEW_BIT_WHITE;
}

const CViewClass &ViewClassOf(int bit)
{
    switch (bit) {
    case VIEW_BIT_WHITE:
        return CWhiteView::RuntimeClass();
    case VIEW_BIT_BLACK:
        return CBlackView::RuntimeClass();
    case VIEW_BIT_GREEN:
        return CGreenView::RuntimeClass();
    default:
        return CBlauView::RuntimeClass();
    }
}

// A view's own id (close and maximise buttons) to its bit.
int BitOfViewId(int viewId)
{
    switch (viewId) {
    case PANE_WHITE_VIEW:
        return VIEW_BIT_WHITE;
    case PANE_BLAU_VIEW:
        return VIEW_BIT_BLAU;
    case PANE_BLACK_VIEW:
        return VIEW_BIT_BLACK;
    case PANE_GREEN_VIEW:
        return VIEW_BIT_GREEN;
    default:
        return 0;
    }
}

int ViewBitOf(const QWidget *view)
{
    const auto *base = qobject_cast<const CBaseView *>(view);
    return base ? BitOfViewId(base->PaneCommandId()) : 0;
}

// The column of the two that holds the trees. "Splitter 1" is its width,
// whichever side the trees stand on, so the browser keeps the wide side.
int TreesColumn()
{
    return g_treeLeft ? 0 : 1;
}

// The view that shows the pane a view command names, by the side the trees
// stand on; 0 for another command.
int BitOfViewCommand(int commandId)
{
    switch (commandId) {
    case ID_VIEW_BROWSER:
        return g_treeLeft ? VIEW_BIT_WHITE : VIEW_BIT_BLAU;
    case ID_VIEW_DOCUMENT_TREE:
        return g_treeLeft ? VIEW_BIT_BLAU : VIEW_BIT_WHITE;
    case ID_VIEW_SEGMENTS:
        return g_treeLeft ? VIEW_BIT_BLACK : VIEW_BIT_GREEN;
    case ID_VIEW_CODE_TREE:
        return g_treeLeft ? VIEW_BIT_GREEN : VIEW_BIT_BLACK;
    default:
        return 0;
    }
}

// The square images of a bitmap of the language bundle, cyan marking the
// transparent pixels of a raster one; empty when the bundle has no such bitmap.
QList<QPixmap> LoadImageStrip(int bitmapId, int imageWidth)
{
    return LoadBundleImages(bitmapId, QColor(0x00, 0xFF, 0xFF), imageWidth);
}

} // namespace

bool IsValidViewState(int viewState)
{
    return viewState >= 2 && viewState <= VIEW_SET_ALL && viewState % 2 == 0;
}

QList<QList<int>> ViewColumnsOf(int viewState)
{
    QList<QList<int>> columns;
    if (!IsValidViewState(viewState))
        return columns;
    if (ViewCount(viewState) == 1) {
        columns.append(QList<int>{viewState});
        return columns;
    }
    QList<int> left;
    QList<int> right;
    for (int bit : {VIEW_BIT_BLAU, VIEW_BIT_GREEN})
        if (viewState & bit)
            left.append(bit);
    for (int bit : {VIEW_BIT_WHITE, VIEW_BIT_BLACK})
        if (viewState & bit)
            right.append(bit);
    // Two views of one side stand side by side instead.
    if (left.isEmpty() || right.isEmpty()) {
        const QList<int> &pair = left.isEmpty() ? right : left;
        columns.append(QList<int>{pair[0]});
        columns.append(QList<int>{pair[1]});
        return columns;
    }
    columns.append(left);
    columns.append(right);
    return columns;
}

CMainFrame::CMainFrame(CTalDoc *document, CProfile *profile, QWidget *parent)
    : QMainWindow(parent), m_pDocument(document), m_pProfile(profile)
{
    setObjectName(QStringLiteral("CMainFrame"));
    // Every file dialog of the program, also those of tool windows.
    InstallFileDialogGuard();
    // A refused file name is told like every other message of the window.
    SetFilePromptMessageSink(this);
    g_uiFlags[1] = false;
    g_uiFlags[2] = false;

    m_pStartupFont = g_guiFont;
    m_uiFonts[0] = g_guiFont ? *g_guiFont : QApplication::font();
    m_uiFonts[1] = m_uiFonts[0];
    LoadImageLists();
    CreatePanes();

    if (m_pDocument) {
        m_pDocument->SetFrame(this);
        m_pDocument->SetMessageSink(this);
        m_pDocument->m_strAppTitle = g_appTitle;
        if (m_pProfile) {
            CProfile *p = m_pProfile;
            m_pDocument->m_readProfile = [p](const QString &section, const QString &key) {
                return p->GetString(section, key);
            };
            m_pDocument->m_writeProfile = [p](const QString &section, const QString &key,
                                              const QString &value) {
                p->WriteString(section, key, value);
            };
        }
    }

    // The client area: the settings first, then the views.
    m_pClientArea = new QWidget(this);
    auto *layout = new QVBoxLayout(m_pClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(m_pClientArea);
    LoadSettings();
    if (!IsValidViewState(m_viewState)) {
        // A stored set that is none of the defined ones would leave the window
        // empty; the default layout stands in and is remembered.
        m_viewState = VIEW_SET_ALL;
        m_buttonState = 1;
        if (m_pProfile)
            m_pProfile->WriteInt(QStringLiteral("MainWindow"), QStringLiteral("ViewState"),
                                 m_viewState);
    }
    BuildLayout(m_viewState, true);
    CKeysHome::SetHomeFinder(this, [this] { return KeysHome(); });
    // A tree whose selection another window moved (a tool window's row
    // selects its object there) no longer shows what the user left there:
    // the keys do not return to it when that window goes.
    for (CPaneWnd *pane : {m_pDocumentTree, m_pCodeTree}) {
        auto *tree = dynamic_cast<CObjectTreeWnd *>(pane);
        if (!tree)
            continue;
        connect(tree->TreeCtrl(), &QTreeWidget::currentItemChanged, this, [this, tree] {
            const QWidget *active = QApplication::activeWindow();
            if (focusWidget() == tree->TreeCtrl() && active && active != this && !active->isModal())
                CKeysHome::Disown(tree->TreeCtrl());
        });
    }
    // The highlighted caption names the view with the keys: while the window
    // itself holds them (their holder went, and nothing to give them to
    // shows) no view is drawn active.
    m_captionFollowsKeys =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now == this)
                ActivateView(nullptr, false);
        });

    CreateStatusBar();
    CreateCommandBars();
    EnumerateFonts();
    if (CFormatBar *formatBar = FormatBar())
        formatBar->FillFontNames(m_fontNames);
    ApplyPlacement();
    // File dialogs open beside the project when no other folder was chosen yet.
    SetProjectFileSource([this] {
        const CTalDoc *doc = GetDocument();
        return doc && doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString();
    });

    m_startupTimer.setInterval(STARTUP_TIMER_MS);
    connect(&m_startupTimer, &QTimer::timeout, this, [this] {
        m_startupTimer.stop();
        QMetaObject::invokeMethod(this, &CMainFrame::OnDeferredStartup, Qt::QueuedConnection);
    });
    m_startupTimer.start();
    m_editedWordsTimer.setSingleShot(true);
    connect(&m_editedWordsTimer, &QTimer::timeout, this, [this] { KeepEditedWordsOnDisk(); });

    // The session manager asks for the work to be saved before a logout; the
    // user may still cancel the logout, so the project stays open. When the
    // session does end, the program quits and closes the project then.
    // Typed words the disk refuses are asked about, when the session manager
    // lets the program ask; kept, they stop the logout.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!SaveForSession([&manager] { return manager.allowsInteraction(); }))
            manager.cancel();
    });
    connect(qApp, &QGuiApplication::saveStateRequest, this, [this] { SaveForSession(); });
    // Nothing can stop the program any more: words the user kept when asked
    // once more cannot outlive it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!ShutDown()) {
            // Their file holds them as they stand now, for the next opening.
            KeepEditedWordsOnDisk();
            DiscardEditedText();
            ShutDown();
        }
    });
}

CMainFrame::~CMainFrame()
{
    // The focus changes while the window's widgets go are none of the
    // keys' business any more.
    disconnect(m_captionFollowsKeys);
    CKeysHome::ForgetWindow(this);
    RemoveSearchHitService();
    SetProjectFileSource(nullptr);
    SetFilePromptMessageSink(nullptr);
    m_startupTimer.stop();
    m_editedWordsTimer.stop();
    m_barUpdateTimer.stop();
    m_waitPopup.Close();
    if (g_guiFont == &m_uiFonts[0] || g_guiFont == &m_uiFonts[1])
        g_guiFont = m_pStartupFont;
    if (m_pDocument) {
        if (m_pDocument->GetFrame() == this)
            m_pDocument->SetFrame(nullptr);
        if (m_pDocument->GetMessageSink() == this)
            m_pDocument->SetMessageSink(nullptr);
        m_pDocument->m_readProfile = nullptr;
        m_pDocument->m_writeProfile = nullptr;
        m_pDocument->m_editedCodingRange = nullptr;
        m_pDocument->m_releaseEditedText = nullptr;
        m_pDocument->m_editedCodingKept = nullptr;
        m_pDocument->m_storeEditedWords = nullptr;
    }
    for (QPointer<QWidget> &window : m_toolWindows)
        delete window.data();
    delete m_pTipWnd;
    DestroyLayout();
    delete m_pDocumentTree;
    delete m_pDocumentBrowser;
    delete m_pRetrievedSegments;
    delete m_pCodeTree;
}

void CMainFrame::LoadImageLists()
{
    m_captionImages = LoadImageStrip(105, 15);
    m_treeImages = LoadImageStrip(142, 16);
    m_memoIcons = LoadImageStrip(3032, 11);
    m_treeStateImages = LoadImageStrip(248, 7);
    m_imageList16 = LoadImageStrip(3034, 16);
    m_imageList36 = LoadImageStrip(3042, 36);
    m_statusIcons = LoadImageStrip(3019, 16);
    m_waitPopup.SetOwnerWindow(this);
    m_waitPopup.SetImages(&m_imageList36);
}

void CMainFrame::CreatePanes()
{
    // Hidden children of the frame until a view takes them; the frame answers
    // their requests.
    const struct {
        CPaneWnd **member;
        int id;
        const char *name;
    } panes[] = {
        {&m_pDocumentTree, IDC_DOCUMENT_TREE_PANE, "DocumentTree"},
        {&m_pDocumentBrowser, IDC_BROWSER_PANE, "DocumentBrowser"},
        {&m_pRetrievedSegments, IDC_SEGMENTS_PANE, "RetrievedSegments"},
        {&m_pCodeTree, IDC_CODE_TREE_PANE, "CodeTree"},
    };
    for (const auto &p : panes) {
        CPaneWnd *pane;
        if (p.id == IDC_DOCUMENT_TREE_PANE) {
            auto *tree = new CDocumentTreeWnd(this);
            tree->SetImageLists(&m_treeImages, &m_treeStateImages, &m_memoIcons);
            pane = tree;
        } else if (p.id == IDC_CODE_TREE_PANE) {
            auto *tree = new CCodeTreeWnd(this);
            tree->SetImageLists(&m_treeImages, &m_treeStateImages, &m_memoIcons);
            tree->SetCodeList(new CCodeObjectList(m_pProfile));
            pane = tree;
        } else if (p.id == IDC_BROWSER_PANE) {
            pane = CreateDocumentBrowser();
        } else if (p.id == IDC_SEGMENTS_PANE) {
            pane = CreateSegmentsPane();
        } else {
            pane = new CEmptyPane(this);
        }
        pane->setObjectName(QLatin1String(p.name));
        SetControlId(pane, p.id);
        pane->SetNotifyOwner(this);
        pane->hide();
        *p.member = pane;
    }
}

QWidget *CMainFrame::KeysHome() const
{
    // Where Delete, F2 and letters change nothing the user did not look at.
    // Outside edit mode the browser deletes nothing by a key. In edit mode a
    // key would change the text the user was not working in: its view takes
    // them, with the caption naming it, until the user clicks into the text.
    // Without the browser, the retrieved segments, which only show.
    QWidget *editor = GetBrowserEditor();
    if (editor && editor->isVisible() && editor->window() == this) {
        if (!IsEditingText())
            return editor;
        for (QWidget *up = editor->parentWidget(); up; up = up->parentWidget())
            if (auto *view = qobject_cast<CBaseView *>(up))
                return view;
    }
    auto *segments = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments);
    QWidget *shown = segments ? segments->Editor() : nullptr;
    return shown && shown->isVisible() && shown->window() == this ? shown : nullptr;
}

void CMainFrame::CreateStatusBar()
{
    m_pStatusBar = new CMainStatusBar(this);
    m_pStatusBar->SetOwner(this);
    m_pStatusBar->setFont(GetGuiFont());
    m_pStatusBar->CreateMainPanes(&m_statusIcons);
    setStatusBar(m_pStatusBar);
}

CPaneWnd *CMainFrame::GetPane(int paneId) const
{
    switch (paneId) {
    case IDC_DOCUMENT_TREE_PANE:
        return m_pDocumentTree;
    case IDC_BROWSER_PANE:
        return m_pDocumentBrowser;
    case IDC_SEGMENTS_PANE:
        return m_pRetrievedSegments;
    case IDC_CODE_TREE_PANE:
        return m_pCodeTree;
    default:
        return nullptr;
    }
}

QWidget *CMainFrame::GetPaneWindow(int paneCommandId, const char *viewClassName)
{
    int id = paneCommandId;
    if (id == 0) {
        if (!viewClassName)
            return nullptr;
        const QByteArray name(viewClassName);
        if (name == "CWhiteView")
            id = PANE_WHITE_VIEW;
        else if (name == "CBlauView")
            id = PANE_BLAU_VIEW;
        else if (name == "CBlackView")
            id = PANE_BLACK_VIEW;
        else if (name == "CGreenView")
            id = PANE_GREEN_VIEW;
        else
            return nullptr;
    }
    switch (id) {
    case PANE_WHITE_VIEW:
        return g_treeLeft ? m_pDocumentBrowser : m_pDocumentTree;
    case PANE_BLAU_VIEW:
        return g_treeLeft ? m_pDocumentTree : m_pDocumentBrowser;
    case PANE_BLACK_VIEW:
        return g_treeLeft ? m_pRetrievedSegments : m_pCodeTree;
    case PANE_GREEN_VIEW:
        return g_treeLeft ? m_pCodeTree : m_pRetrievedSegments;
    default:
        return nullptr;
    }
}

bool CMainFrame::IsBigFont() const
{
    return g_bigFont;
}

int CMainFrame::GetUiLanguage() const
{
    return g_uiLanguage;
}

void CMainFrame::SetActiveView(QWidget *view)
{
    ActivateView(view, true);
}

void CMainFrame::ActivateView(QWidget *view, bool takeKeys)
{
    if (view == m_activeView)
        return;
    QPointer<CBaseView> before = qobject_cast<CBaseView *>(m_activeView.data());
    QPointer<CBaseView> after = qobject_cast<CBaseView *>(view);
    m_activeView = view;
    if (const int bit = ViewBitOf(view))
        m_activeViewBit = bit;
    TellViewsOfActivation(before, after, takeKeys, QApplication::focusWidget());
}

void CMainFrame::TellViewsOfActivation(QPointer<CBaseView> before, QPointer<CBaseView> after,
                                       bool takeKeys, QPointer<QWidget> keysThen)
{
    // A press on a caption button of an inactive view activates the view, and
    // the activation moves the focus into the pane, which would end the
    // button's click half-way: the views are told once the button is up.
    if (QApplication::mouseButtons() != Qt::NoButton) {
        QTimer::singleShot(20, this, [this, before, after, takeKeys, keysThen] {
            TellViewsOfActivation(before, after, takeKeys, keysThen);
        });
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, before, after, takeKeys, keysThen] {
            if (before && before != m_activeView)
                before->OnActivateView(false);
            // Keys the user or the program moved since the activation stay
            // where they went.
            if (after && after == m_activeView)
                after->OnActivateView(true,
                                      takeKeys && QApplication::focusWidget() == keysThen.data());
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Layout

CSplitterWndEx *CMainFrame::ColumnSplitter(int col) const
{
    if (!m_pSplitter)
        return nullptr;
    return qobject_cast<CSplitterWndEx *>(m_pSplitter->GetPane(0, col));
}

void CMainFrame::DestroyLayout()
{
    // Views hide and give back their panes as they go.
    delete m_pSplitter.data();
    delete m_pLeftSplitter.data();
    delete m_pRightSplitter.data();
}

bool CMainFrame::BuildColumn(int col, const QList<int> &views, int topHeight)
{
    if (views.size() == 1)
        return m_pSplitter->CreateView(
            0, col, ViewClassOf(views[0]),
            QSize(col == TreesColumn() ? m_splitter1 : REST_WIDTH, REST_HEIGHT));
    auto *nested = new CSplitterWndEx;
    if (!nested->CreateStatic(m_pSplitter, 2, 1, 0, col)) {
        delete nested;
        return false;
    }
    if (col == 0)
        m_pLeftSplitter = nested;
    else
        m_pRightSplitter = nested;
    if (col == TreesColumn())
        m_pSplitter->SetColumnInfo(col, m_splitter1, 0);
    return nested->CreateView(0, 0, ViewClassOf(views[0]), QSize(0, topHeight)) &&
           nested->CreateView(1, 0, ViewClassOf(views[1]), QSize(0, REST_HEIGHT));
}

bool CMainFrame::BuildLayout(int viewState, bool atCreation)
{
    Q_UNUSED(atCreation);
    const QList<QList<int>> columns = ViewColumnsOf(viewState);
    if (columns.isEmpty())
        return true; // no view: the client area stays empty
    DestroyLayout();

    auto *outer = new CSplitterWndEx;
    const int viewCount = ViewCount(viewState);
    if (!outer->CreateStatic(m_pClientArea, 1, columns.size())) {
        delete outer;
        return false;
    }
    m_pSplitter = outer;
    // Trees on the right keep their width; the browser's side takes the rest.
    outer->SetLastColumnKept(TreesColumn() == 1);
    m_pClientArea->layout()->addWidget(outer);

    bool ok = true;
    if (viewCount == 3) {
        // Three views: all four are built and the row that is not wanted goes,
        // so its column keeps a splitter of one row.
        const QList<QList<int>> full = ViewColumnsOf(VIEW_SET_ALL);
        ok = BuildColumn(0, full[0], m_splitter3) && BuildColumn(1, full[1], m_splitter2);
        for (int bit : SIDE_ORDER) {
            if (viewState & bit)
                continue;
            CSplitterWndEx *column = IsLeftSideView(bit) ? m_pLeftSplitter : m_pRightSplitter;
            if (column)
                column->DeleteRow(IsTopView(bit) ? 0 : 1);
        }
    } else {
        for (int c = 0; ok && c < columns.size(); ++c)
            ok = BuildColumn(c, columns[c], c == 0 ? m_splitter3 : m_splitter2);
    }
    if (columns.size() == 2)
        outer->SetColumnInfo(TreesColumn(), m_splitter1, 0);
    outer->RecalcLayout();
    RefreshViews();
    return ok;
}

void CMainFrame::RefreshViews()
{
    // Every view (re)takes its pane and shows the buttons of the current state.
    QList<CBaseView *> views;
    if (m_pSplitter)
        views = m_pSplitter->findChildren<CBaseView *>();
    for (CBaseView *view : views)
        view->OnInitialUpdate();
    if (m_activeView && views.contains(qobject_cast<CBaseView *>(m_activeView.data())))
        return;
    // The active view went, or was made anew with the layout (known by its
    // bit). The view that holds the keys is the active one. When their
    // holder went with the old layout the window holds them meanwhile: the
    // view that stays active in the new one (the one the user maximised or
    // worked in) takes them; when it went too, they go home, and the view
    // there becomes active as they arrive.
    // (While another window is active, the keys this window keeps for its
    // return count.)
    m_activeView = nullptr;
    QWidget *keys = isActiveWindow() ? QApplication::focusWidget() : focusWidget();
    QWidget *next = nullptr;
    for (CBaseView *view : views)
        if (view->isAncestorOf(keys))
            next = view;
    const bool waiting = keys == this;
    if (!next && keys)
        next = FindView(m_activeViewBit);
    if (next)
        ActivateView(next, waiting && isActiveWindow());
}

QList<QList<int>> CMainFrame::CurrentViewColumns() const
{
    QList<QList<int>> columns;
    if (!m_pSplitter)
        return columns;
    for (int c = 0; c < m_pSplitter->GetColumnCount(); ++c) {
        QList<int> column;
        QWidget *cell = m_pSplitter->GetPane(0, c);
        if (auto *nested = qobject_cast<CSplitterWndEx *>(cell)) {
            for (int r = 0; r < nested->GetRowCount(); ++r)
                if (int bit = ViewBitOf(nested->GetPane(r, 0)))
                    column.append(bit);
        } else if (int bit = ViewBitOf(cell)) {
            column.append(bit);
        }
        columns.append(column);
    }
    return columns;
}

QWidget *CMainFrame::FindView(int viewBit) const
{
    if (!m_pSplitter)
        return nullptr;
    const QList<CBaseView *> views = m_pSplitter->findChildren<CBaseView *>();
    for (CBaseView *view : views)
        if (ViewBitOf(view) == viewBit)
            return view;
    return nullptr;
}

void CMainFrame::GetSplitterSizes(int &s1, int &s2, int &s3) const
{
    s1 = m_splitter1;
    s2 = m_splitter2;
    s3 = m_splitter3;
}

void CMainFrame::SetSplitterSizes(int s1, int s2, int s3)
{
    m_splitter1 = s1;
    m_splitter2 = s2;
    m_splitter3 = s3;
    if (m_pSplitter && m_pSplitter->GetColumnCount() == 2) {
        m_pSplitter->SetColumnInfo(TreesColumn(), s1, 0);
        m_pSplitter->RecalcLayout();
    }
    if (m_pRightSplitter && m_pRightSplitter->GetRowCount() == 2) {
        m_pRightSplitter->SetRowInfo(0, s2, 0);
        m_pRightSplitter->RecalcLayout();
    }
    if (m_pLeftSplitter && m_pLeftSplitter->GetRowCount() == 2) {
        m_pLeftSplitter->SetRowInfo(0, s3, 0);
        m_pLeftSplitter->RecalcLayout();
    }
}

void CMainFrame::SaveSplitterSizes()
{
    int current = 0;
    int minimum = 0;
    // A splitter that was never laid out has no sizes to give.
    if (m_pSplitter && m_pSplitter->GetColumnCount() == 2 && m_pSplitter->width() > 0) {
        m_pSplitter->GetColumnInfo(TreesColumn(), current, minimum);
        if (current >= 0)
            m_splitter1 = current;
    }
    if (m_pRightSplitter && m_pRightSplitter->GetRowCount() == 2 &&
        m_pRightSplitter->height() > 0) {
        m_pRightSplitter->GetRowInfo(0, current, minimum);
        if (current >= 0)
            m_splitter2 = current;
    }
    if (m_pLeftSplitter && m_pLeftSplitter->GetRowCount() == 2 && m_pLeftSplitter->height() > 0) {
        m_pLeftSplitter->GetRowInfo(0, current, minimum);
        if (current >= 0)
            m_splitter3 = current;
    }
}

void CMainFrame::ToggleWhiteView(bool user, bool now)
{
    ToggleView(VIEW_BIT_WHITE, user, now);
}

void CMainFrame::ToggleBlauView(bool user, bool now)
{
    ToggleView(VIEW_BIT_BLAU, user, now);
}

void CMainFrame::ToggleBlackView(bool user, bool now)
{
    ToggleView(VIEW_BIT_BLACK, user, now);
}

void CMainFrame::ToggleGreenView(bool user, bool now)
{
    ToggleView(VIEW_BIT_GREEN, user, now);
}

bool CMainFrame::ChangeColumnInPlace(int oldState, int newState, int viewBit)
{
    // Only where both sets keep the trees' column and the other column, and
    // one of them gains or loses a view.
    const QList<QList<int>> oldColumns = ViewColumnsOf(oldState);
    const QList<QList<int>> newColumns = ViewColumnsOf(newState);
    auto sided = [](const QList<QList<int>> &columns) {
        return columns.size() == 2 && IsLeftSideView(columns[0][0]) &&
               !IsLeftSideView(columns[1][0]);
    };
    if (!m_pSplitter || !sided(oldColumns) || !sided(newColumns) ||
        CurrentViewColumns() != oldColumns)
        return false;
    const int col = IsLeftSideView(viewBit) ? 0 : 1;
    const int savedTop = col == 0 ? m_splitter3 : m_splitter2;
    const bool adding = (newState & viewBit) != 0;
    CSplitterWndEx *nested = ColumnSplitter(col);

    if (!adding) {
        // The column loses its top or bottom view; the other stays.
        if (!nested || nested->GetRowCount() != 2)
            return false;
        nested->DeleteRow(IsTopView(viewBit) ? 0 : 1);
        return true;
    }

    const int otherBit = oldColumns[col][0];
    const int topBit = IsTopView(viewBit) ? viewBit : otherBit;
    const int bottomBit = IsTopView(viewBit) ? otherBit : viewBit;
    if (nested && nested->GetRowCount() == 1) {
        // Split again at the saved height; a new top view takes the first row
        // and the view that was there comes back as the bottom one.
        if (IsTopView(viewBit)) {
            nested->DeleteView(0, 0);
            if (!nested->CreateView(0, 0, ViewClassOf(topBit), QSize()))
                return false;
        }
        nested->SetDynamicViewClass(&ViewClassOf(bottomBit));
        return nested->SplitRow(savedTop);
    }
    if (nested)
        return false;
    // The column holds its view directly: a splitter of two rows replaces it.
    const int topHeight = IsTopView(otherBit) ? NEW_SPLIT_TOP_HEIGHT : savedTop;
    m_pSplitter->DeleteView(0, col);
    return BuildColumn(col, {topBit, bottomBit}, topHeight);
}

void CMainFrame::ToggleView(int viewBit, bool user, bool now)
{
    SaveSplitterSizes();
    const int oldState = m_viewState;
    const int newState = oldState ^ viewBit;
    if (newState == 0)
        return; // the last visible view stays
    // The user closing the browser closes the text being edited with it.
    if (user && (oldState & viewBit) && viewBit == BitOfViewCommand(ID_VIEW_BROWSER) &&
        !ReleaseEditedText())
        return;
    m_viewState = newState;

    const int count = ViewCount(newState);
    if (count == 1) {
        m_buttonState = 0;
        if (user)
            m_oldViewState = oldState;
        BuildLayout(newState, false);
    } else {
        if (!ChangeColumnInPlace(oldState, newState, viewBit))
            BuildLayout(newState, false);
        else
            RefreshViews();
        if (count >= 3)
            SaveSplitterSizes();
    }
    if (now && m_pSplitter) {
        m_pSplitter->RecalcLayout();
        for (CSplitterWndEx *nested : {m_pLeftSplitter.data(), m_pRightSplitter.data()})
            if (nested)
                nested->RecalcLayout();
    }
}

void CMainFrame::OnViewCommand(int commandId)
{
    const int bit = BitOfViewCommand(commandId);
    if (!bit)
        return;
    m_buttonState = 1;
    ToggleView(bit, true, true);
}

bool CMainFrame::IsViewCommandChecked(int commandId) const
{
    return (m_viewState & BitOfViewCommand(commandId)) != 0;
}

void CMainFrame::OnClosePane(int paneCommandId, QWidget *view)
{
    if (!view)
        return;
    if (int bit = BitOfViewId(paneCommandId))
        ToggleView(bit, true, true);
}

void CMainFrame::OnMaximizePane(int paneCommandId, QWidget *view)
{
    const int bit = BitOfViewId(paneCommandId);
    if (m_buttonState == 1) {
        if (!view || !bit)
            return;
        m_oldViewState = m_viewState;
        m_buttonState = 0;
        // The other visible views close in a fixed order, the last one laying out.
        QList<int> visible;
        for (int other : {VIEW_BIT_BLAU, VIEW_BIT_WHITE, VIEW_BIT_BLACK, VIEW_BIT_GREEN})
            if (other != bit && (m_viewState & other))
                visible.append(other);
        for (int i = 0; i < visible.size(); ++i)
            ToggleView(visible[i], false, i == visible.size() - 1);
        if (visible.isEmpty())
            RefreshViews();
    } else {
        m_buttonState = 1;
        // The positions saved before the maximise come back with the views.
        int s1 = m_splitter1, s2 = m_splitter2, s3 = m_splitter3;
        const QList<int> order =
            bit == VIEW_BIT_BLAU
                ? QList<int>{VIEW_BIT_WHITE, VIEW_BIT_BLACK, VIEW_BIT_GREEN}
                : QList<int>{VIEW_BIT_GREEN, VIEW_BIT_WHITE, VIEW_BIT_BLACK, VIEW_BIT_BLAU};
        bool changed = false;
        for (int other : order) {
            if ((m_oldViewState & other) && !(m_viewState & other)) {
                ToggleView(other, false, false);
                changed = true;
            }
        }
        SetSplitterSizes(s1, s2, s3);
        if (!changed)
            RefreshViews(); // the buttons show the normal state again
    }
    if (m_pSplitter)
        m_pSplitter->RecalcLayout();
}
