#pragma once

#include "data/frame_hooks.h"
#include "data/message_sink.h"
#include "data/pane_records.h"
#include "mainframe/kept_words.h"
#include "panes/object_command_target.h"
#include "shell/profile.h"
#include "shell/display_loss_target.h"
#include "tools/overview_types.h"
#include "ui/command_table.h"
#include "ui/main_status_bar.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/view_frame.h"
#include "ui/wait_popup_owner.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

class CModelerDlg;
class CPrintEngine;
class CCodedTextPrintEngine;
class CProjectOptions;
class COverviewTableDlg;
class CQntCodesDlg;
struct DictionaryHit;

class CBaseView;
class CBulkWriteScope;
class CCoolMenuManager;
class CFormatBar;
class CMainCoolBar;
class QAction;
class QMenu;
struct MenuEntry;
class CBrowserEditSource;
class CDataEngine;
class CDocumentBrowserWnd;
class CObjectTreeWnd;
class CPaneWnd;
class CTalDoc;
class CTipDlg;
class CModelerTarget;
class CCodeToolbarDlg;
class CPreferencesDlg;
struct CViewClass;

// View bits of the view set (profile key "ViewState").
enum ViewBit : int {
    VIEW_BIT_BLAU = 2,
    VIEW_BIT_WHITE = 4,
    VIEW_BIT_BLACK = 8,
    VIEW_BIT_GREEN = 16,
    VIEW_SET_ALL = 30,
};

// View commands; each names a pane whatever side the trees stand on.
enum ViewCommand : int {
    ID_VIEW_BROWSER = 32769,
    ID_VIEW_DOCUMENT_TREE = 32770,
    ID_VIEW_SEGMENTS = 32771,
    ID_VIEW_CODE_TREE = 32772,
};

// Control ids of the four panes.
enum MainPaneId : int {
    IDC_BROWSER_PANE = 507,
    IDC_DOCUMENT_TREE_PANE = 508,
    IDC_CODE_TREE_PANE = 510,
    IDC_SEGMENTS_PANE = 511,
};

// Command 32906: the browser's edit mode.
constexpr int ID_EDIT_MODE = 32906;

// UI character set commands.
enum UiCharsetCommand : int {
    ID_CHARSET_DEFAULT = 33100,
    ID_CHARSET_ARABIC = 33101,
    ID_CHARSET_GREEK = 33102,
    ID_CHARSET_HEBREW = 33103,
    ID_CHARSET_RUSSIAN = 33104,
};

// Kinds of the project file dialog.
enum FileDialogKind : int {
    FILE_NEW_PROJECT = 0,
    FILE_OPEN_PROJECT = 1,
    FILE_COMPACT_COPY = 2,
    FILE_RESTORE_ARCHIVE = 3,
    FILE_RESTORE_TARGET = 4,
    FILE_MERGE_PROJECT = 5,
    FILE_EXCHANGE_EXPORT = 6,
    FILE_EXCHANGE_IMPORT = 7,
    FILE_TEAMWORK_EXPORT = 8,
    FILE_TEAMWORK_IMPORT = 9,
    FILE_ACTIVATION_EXPORT = 10,
    FILE_ACTIVATION_IMPORT = 11,
    FILE_LINK_ANY = 12,
    FILE_LINK_KML = 13,
    // The import and export dialogs of the frame.
    FILE_IMPORT_RTF = 100,
    FILE_IMPORT_MARKED_RTF = 101,
    FILE_IMPORT_TABLE = 102,
    FILE_IMPORT_VARIABLES = 103,
    FILE_EXPORT_RTF = 104,
    FILE_EXPORT_TABLE = 105,
};

// The modeless tool windows the frame keeps one of each; the order is the
// order in which closing a project destroys them.
enum ToolWindowSlot : int {
    TOOL_CODING_QUERY,
    TOOL_CHART_0,
    TOOL_CHART_1,
    TOOL_TIP,
    TOOL_DICTIONARY,
    TOOL_MEMO,
    TOOL_OVERVIEW_FIRST,
    TOOL_OVERVIEW_LAST = TOOL_OVERVIEW_FIRST + 7,
    TOOL_PORTRAIT,
    TOOL_CHART_2,
    TOOL_CHART_3,
    TOOL_LOGBOOK,
    TOOL_CODE_TOOLBAR,
    TOOL_CHART_4,
    TOOL_MODELER_1,
    TOOL_MODELER_2,
    TOOL_WINDOW_COUNT
};

// The window placement as the frame keeps it ("WindowPos").
// Its text form is the shared "WindowPos" form; only the defaults are the frame's.
struct FramePlacement : WindowPlacement {
    FramePlacement()
    {
        showCmd = 3;
        left = 50;
        top = 50;
        right = 540;
        bottom = 540;
    }
};
// Reads the numbers in order over the defaults; reading stops at the first
// number that does not parse, so what follows keeps its default.
FramePlacement ParseFramePlacement(const QString &text);
QString FramePlacementText(const FramePlacement &placement);

// Whether a project path names a file of the oldest format (its last three
// characters, in any case), whose texts are saved again once after loading.
bool IsOldestFormatPath(const QString &path);

// What the start dialog gives back (and what the frame hands it).
struct StartChoice {
    QString user;
    QStringList users;
    QStringList recent;
    int choice = 1; // 1 open an existing project, 0 create a new one
    QString path;   // the picked recent project, empty for none
};

// The object of the last click, context menu or shortcut.
struct ObjectContext {
    int senderId = 0;
    int kind = 0;
    int id = 0;
    int extra = 0;
    QList<std::uint32_t> selection;
    QPoint point; // screen point a popup of the command opens at
};

// Filters, default suffix and title of one kind of the project file dialog.
struct FileDialogForm {
    bool save = false;
    QString filter; // Qt form: "Description (*.ext);;..."
    QString defaultSuffix;
    QString title;
    bool deleteExisting = false; // a database chosen for saving replaces the file once complete
    bool multiple = false;       // several files may be chosen
};
FileDialogForm GetFileDialogForm(int kind);
// The name of a kind among all file prompts of the program.
const char *FileDialogSite(int kind);
// The forms of the kinds besides new and open project.
void GetOtherFileDialogForm(int kind, FileDialogForm &form);


// The drop effect (0 none, 1 copy, 2 move, 4 link) of dragging one object on
// another; kind 15 is a text selection as dragged object and the browser's
// text as target.
int DropEffectOf(int dragged, int draggedId, int target, int targetId, int keys, int openTextId,
                 bool browserSelection);
// Whether a drop of that pair only reorders a tree, which the tree does itself.
bool IsMoveWithinTree(int dragged, int target);

// Which views stand in which column for a view set, top to bottom; empty for
// a set that is not one of the fifteen valid ones.
QList<QList<int>> ViewColumnsOf(int viewState);
bool IsValidViewState(int viewState);

// The confirming button's caption before a selection of codings is deleted.
QString DeleteCodingsCaption(int count);

// The main window: four views in nested splitters, each hosting one of the
// frame's panes, the status bar, the answers to every request the panes and
// tool windows send, the deferred start-up with the choice of project, the
// closing of a project and of the program, and the frame's settings.
class CMainFrame : public QMainWindow,
                   public CViewFrame,
                   public CPaneRequestReceiver,
                   public CFrameHooks,
                   public CMessageSink,
                   public CStatusBarOwner,
                   public CObjectCommandTarget,
                   public CBulkWriteHost,
                   public CDisplayLossTarget
{
    Q_OBJECT

public:
    static constexpr int STARTUP_TIMER_MS = 100;
    static constexpr int MAX_RECENT_PROJECTS = 10;

    // Creates the panes, reads the settings and builds the layout, the status
    // bar and the start-up timer. The profile holds the frame's settings.
    CMainFrame(CTalDoc *document, CProfile *profile, QWidget *parent = nullptr);
    ~CMainFrame() override;

    CTalDoc *GetDocument() const { return m_pDocument; }
    // Print commands 600 to 605.
    void OnPrint(int id);
    bool AskPrintQuestion(int stringId);
    void RunPrintJob(CPrintEngine &engine);
    // Tests take the print jobs (instead of the print dialog) and answer the
    // questions of the print commands here.
    std::function<bool(CPrintEngine &engine)> m_printJob;
    std::function<bool(CCodedTextPrintEngine &engine)> m_codedPrintJob;
    std::function<int(int stringId)> m_printQuestion;

    // -- layout --
    int GetViewState() const { return m_viewState; }
    int GetOldViewState() const { return m_oldViewState; }
    int GetButtonState() const { return m_buttonState; }
    void GetSplitterSizes(int &s1, int &s2, int &s3) const;
    void SetSplitterSizes(int s1, int s2, int s3);
    // The views as they stand: per column, top to bottom, their view bits.
    QList<QList<int>> CurrentViewColumns() const;
    // The view of a bit, null when it is not shown.
    QWidget *FindView(int viewBit) const;
    CPaneWnd *GetPane(int paneId) const;
    // The document browser pane; null only while the frame is being built.
    CDocumentBrowserWnd *GetDocumentBrowser() const { return m_pBrowser; }
    CSplitterWndEx *OuterSplitter() const { return m_pSplitter; }

    void SaveSplitterSizes();
    void ToggleWhiteView(bool user, bool now);
    void ToggleBlauView(bool user, bool now);
    void ToggleBlackView(bool user, bool now);
    void ToggleGreenView(bool user, bool now);
    // Commands 32769 to 32772; and whether each is checked.
    void OnViewCommand(int commandId);
    bool IsViewCommandChecked(int commandId) const;

    // -- CViewFrame --
    CTalDoc *GetFrameDocument() const override { return m_pDocument; }
    QWidget *GetPaneWindow(int paneCommandId, const char *viewClassName = nullptr) override;
    bool IsSinglePane() const override { return m_buttonState == 0; }
    const QList<QPixmap> *GetCaptionImages() const override { return &m_captionImages; }
    QWidget *GetBrowserEditor() const override;
    QWidget *GetActiveView() const override { return m_activeView; }
    void SetActiveView(QWidget *view) override;
    void OnMaximizePane(int paneCommandId, QWidget *view) override;
    void OnClosePane(int paneCommandId, QWidget *view) override;
    QFont GetGuiFont() const override { return m_uiFonts[m_currentFont]; }
    bool IsBigFont() const override;
    int GetUiLanguage() const override;

    // -- requests --
    bool OnPaneRequest(PaneRequest &request) override;
    // Shows a memo in the memo window (made when there is none, the memo it
    // showed stored first); `newFlag` makes closing store the memo even
    // unchanged. False when the memo cannot be read or the previous one could
    // not be stored.
    bool OpenMemo(int memoId, bool newFlag);
    void OpenLogbook();
    // Stores the open logbook window's buffer as the project's "LOG".
    bool OnSaveLogbook();
    // An editor window (memo, logbook) whose store was refused keeps its
    // words: the user hears it once, in the window's own words.
    void TellRefusedSaveKeptInWindow(const QString &text);
    void OnProjectOptions();
    void OnPreferences();
    void ApplyPreferences(const CPreferencesDlg &dialog);
    // The memo window's delete request: 1 when the object was deleted.
    int OnDeleteObjectMessage(int topic, int id);
    const ObjectContext &GetObjectContext() const { return m_context; }
    // Runs an object command on rows selected in a list of a tool window, as
    // the rows' context menu would: `point` is where a question asks.
    bool RunObjectCommandOnRows(int command, int kind, const QList<std::uint32_t> &rows,
                                const QPoint &point);
    // The object of a keyboard shortcut of a pane (sender 0) or a menu.
    void SetCommandContext(int kind, int id, const QPoint &screenPoint, int senderId) override;
    // Runs a command through the command table as a menu or key would; false
    // when it has no handler or is disabled now.
    bool RunCommand(int id) override;
    std::shared_ptr<void> BeginBulkWrites(bool treeOrder = true) override;
    // Whether and how a dragged object may be dropped on another: sets the
    // record's effect and answers whether it is not none.
    bool GetDropEffect(DropRequest &drop);
    // Whether the document browser holds a non-empty selection (codes are
    // dropped on it); none until the browser exists.
    virtual bool BrowserHasSelection() const;

    // -- object menus, clicks, drops and object commands --
    // Whether a window handed over a project object that is no longer there:
    // a chart, a map or a portrait made before the object was deleted keeps
    // showing it. The user is told, and the gesture must then do nothing.
    // Every click, menu, drop and object command of a view passes here.
    bool RefuseDeletedObject(int topic, int id);
    void OnPaneContextMenu(const ObjectNotify &notify);
    // The menu of a resource adjusted to the object context; null for none.
    QMenu *BuildObjectMenu(int menuId);
    void ShowContextMenu(int menuId, const QPoint &point);
    void OnObjectClicked(const ObjectNotify &notify);
    void OnObjectDoubleClicked(const ObjectNotify &notify);
    // A search hit (kind 9) or a link pair (21): its passage opens in the
    // browser.
    void ShowPassageOf(int kind, int id);
    // A drop in drop mode: carries out the action; false when refused.
    bool OnObjectsDropped(DropRequest &drop);
    // Runs an object command on the context, then clears the context.
    void OnContextCommand(int id, bool fromModeler = false);
    // Codes the browser's selection with a code as a new action.
    bool CodeBrowserSelection(int codeId, bool addRecent);
    bool MoveCodingToSelection(int codingId);
    // Windows other parts of the program attach; without them these report
    // a closed window or a cancelled dialog.
    virtual bool IsModelerOpen() const;
    // The modeler windows: 33166 opens the first; the model commands of the
    // object menus add nodes to it.
    void OnModeler();
    CModelerDlg *ModelerWindow(bool first) const;
    // A modeler window's map and library reach the frame's commands, file
    // dialogs, faces and texts, and the panes follow the map's nodes.
    void ConnectModelerWindow(CModelerDlg *window);
    // A new code made in the dialog becomes a node at the screen point.
    void NewCodeForModeler(const QPoint &screenPoint, bool first);
    virtual bool ShowMemoInWindow(int memoId, bool isNew);
    virtual void ShowCodingFilterPopupAt(const QPoint &point);
    virtual bool AskForNewCode(QString &name, std::uint32_t &color, QString &memo);
    // Dialogs of the object commands, replaceable for scripted answers.
    virtual bool ConfirmAtPoint(int firstString, const QPoint &point);
    virtual bool ConfirmCaptionAtPoint(const QString &caption, const QPoint &point);
    virtual bool EditCodingComment(QString &comment);
    virtual bool AskParagraphNumber(const QPoint &point, int &number);
    // Shows a popup menu modally; the chosen action, null for none.
    virtual QAction *ExecPopupMenu(QMenu *menu, const QPoint &at);
    // The colour dialog (COLORREF); false when cancelled.
    virtual bool AskColor(std::uint32_t initial, std::uint32_t &color);
    // Whether the subcodes of coloured codes take the colour too.
    virtual bool AskSubcodesToo();
    // The weight input at a point; the typed number, false when cancelled.
    virtual bool AskCodingWeight(const QPoint &point, int weight, double &value);
    // The new-code dialog for a code below the parent (0: top level).
    virtual bool RunNewCodeDialog(int parentId, QString &name, std::uint32_t &color, QString &memo);
    // The number entry (mode 0 weight, 1 wrap width); false when cancelled.
    virtual bool AskNumber(int mode, int &value);
    // The weight range dialog; false when cancelled.
    virtual bool AskWeightRange(int &low, int &high);
    // The object commands of the document side and of the code side (their
    // cases of the dispatcher); false when the command is not theirs.
    bool RunTextObjectCommand(int command);
    bool RunCodeObjectCommand(int command, const QList<int> &targets);
    // A comment of a coding edited; true when a changed one was written.
    bool EditCodingCommentOf(int codingId);
    // Codings deleted one by one; the retrieval runs at most once after them.
    void DeleteCodings(const QList<int> &codings);

    // -- retrieval and activation messages (main_frame_retrieval.cpp) --
    void OnQueryApplied();
    int OnRefreshRetrieval(CProjectOptions *options);
    // From the sequence chart: the first coding of the code (or below it,
    // when the chart includes subcodes) over the paragraph is shown.
    void OnShowCodingAt(int paragraph, int codeId);
    void OnShowTextPosition(int paragraph, int textId);
    void OnBeginRename(int topic, int id);
    void OnResetActivation();
    void OnCodeListCommand(int commandId);
    void OnToggleTextLock();
    // The chart that sends the jumps to codings, while it is open.
    void SetSequenceChart(class CSequenceChartSource *chart) { m_pSequenceChart = chart; }

    // -- edit and format commands (main_frame_format.cpp) --
    // The browser's format bar face and its character format checks.
    void OnTextColor(int commandId);
    void OnColorMenu();
    void SyncFormatBar();
    void OnWrapWidth();
    void SetParagraphAlignment(Qt::Alignment alignment);
    // Adds a face to the font list by the list's rule; true when added.
    bool AddFontName(const QString &face, bool raster);

    // -- start-up, project and shutdown --
    void OnDeferredStartup();
    bool IsStartupDone() const { return m_startupDone; }
    // Stores what the tool windows and the edited text hold, closes the tool
    // windows and the project. False when the edited text could not be
    // stored and the user kept it: the project stays open, the text in edit
    // mode with its words.
    bool CloseProject();
    // What the session manager asks for before a logout: the project's
    // settings, pending edits and the frame's settings are written; the
    // project stays open, since the user may still cancel the logout.
    // `mayAsk` tells whether the user may be asked now; false when typed
    // words could not be stored and are kept (the logout should not go on).
    bool SaveForSession(const std::function<bool()> &mayAsk = {});
    // The display is gone: what the user typed is stored and the project
    // closed as the program's end does, without a window shown, closed or
    // destroyed and without a question. False when something could not be
    // stored (what was is in the project or its log).
    bool EndWithoutDisplay() override;
    // The tool windows that keep edits of their own (dictionary, memo,
    // logbook, modelers) store them; false when one could not.
    bool SavePendingEditors();
    // Stores what the editor windows hold before they go with the project;
    // what the project refuses is kept in files (KeepRefusedWords). False
    // when even that failed.
    bool StoreOrKeepEditorWords();
    // The one place where an end keeps typed words the project refused: the
    // edited text when nobody is there to choose, and what each editor window
    // could not store, each in a rich-text file of its own beside the project
    // (else in the data folder); a message names the file or says why there
    // is none. False when a file could not be written.
    bool KeepRefusedWords();
    // The slots of those windows.
    static const QList<int> &PendingEditorSlots();
    // Every window of this frame that keeps a place, columns or switches in
    // the profile (a tool window, a dialog open above one) stores them, as
    // its close would: every end passes here, since at an end the windows
    // are destroyed without their close, or not at all.
    void StoreToolWindowSettings();
    // Writes the edited text back and ends edit mode; true when the browser
    // was editing and the text was stored. When the text cannot be stored
    // the browser stays in edit mode with the typed words, and the user is
    // told unless `sayRefusal` is false (the caller asks instead).
    bool LeaveEditMode(bool sayRefusal = true);
    // Stores the words typed so far, with every mark they moved, and editing
    // goes on; true when there was nothing to store or it was stored. A
    // refusal is told, and the editor keeps everything as it was.
    bool StoreEditedWords();
    // Whether the browser is editing the open text.
    bool IsEditingText() const;
    // The one decision before the text being edited is closed, whatever
    // closes it (another text, its window, the project, the program, the
    // session): true when no typed words remain unsaved, stored now or, when
    // the disk refuses them, given up by the user's choice; false when the
    // user keeps them (cancel, or a second refusal), still in edit mode.
    bool ReleaseEditedText(const std::function<bool()> &mayAsk = {});
    // Ends edit mode without storing the typed words; the browser shows the
    // stored text again. Their file on the disk stays (see
    // KeepEditedWordsOnDisk): the caller removes it when the words are kept
    // elsewhere or given up.
    void DiscardEditedText();
    // The text in edit mode changed: its words go to their file on the disk
    // once the typing pauses, and a few seconds after the change at the
    // latest.
    void EditedWordsChanged();
    // Writes the words typed in edit mode that the project does not hold
    // yet into a file of their own beside the kept-words files, so that a
    // crash or a power cut does not take them; the next opening of the
    // project names that file. A refusal is told once and editing goes on.
    // False when the file could not be written.
    bool KeepEditedWordsOnDisk();
    // Every command passes here before its handler (0 for a request that is
    // no command of the table): the text being edited is saved first,
    // unless the command works on the editor itself. False when the text
    // could not be saved; the command is then not run.
    bool BeforeCommand(int id);
    // Command 32906: editing of the open text ends (and is written back) or,
    // unless the text is locked, begins.
    void OnToggleEditMode();
    // Switches the browser into edit mode; true when it was not in it.
    bool EnterEditMode();
    void AddRecentProject(const QString &path);
    const QStringList &RecentProjects() const { return m_recentProjects; }
    void SetRecentProjects(const QStringList &paths) { m_recentProjects = paths; }
    void RemoveMissingRecentProjects();
    void RemoveMissingWordFiles();
    static void PumpPaintMessages();
    void UpdateStatusBar();

    // -- code dialogs --
    // Lets the user tick colours, then activates the codes (topic 8) or texts
    // (topic 5) of those colours; other topics do nothing.
    void OnActivateByColor(int topic);
    void ActivateByColor(int topic) override { OnActivateByColor(topic); }
    // Several new codes in a row.
    void OnNewCodeList();
    // Opens the code tool bar window, or brings it forward.
    void OnCodeToolbar();
    CCodeToolbarDlg *CodeToolbar() const;
    bool ShowWaitPopup(int icon);
    void CloseWaitPopup();
    // The document browser's editing side; null until the browser offers one.
    void SetBrowserEditSource(CBrowserEditSource *source) { m_pBrowserEdit = source; }
    // The open tool window of a slot (null when none); the frame destroys it
    // when the project closes.
    void SetToolWindow(int slot, QWidget *window);
    // "Hits in %d texts" over the texts the search hits are in now.
    QString SearchHitsCaption() const;
    // Opens the overview window of the type, or shows the open one with the
    // rows (only brought to the front when `frontOnly`). The window keeps
    // the scope the rows were picked by and takes its new objects.
    COverviewTableDlg *OpenOverview(int type, const QList<std::uint32_t> &keys,
                                    const QString &caption, bool frontOnly = false,
                                    bool showVariables = false, OverviewScope scope = {});
    QWidget *GetToolWindow(int slot) const;
    // The open overview window of an object type, null when none.
    COverviewTableDlg *OverviewWindow(int type) const;
    // The link pairs of the texts (0: all texts) in the link overview; the
    // pairs are listed afresh each time.
    void ShowLinkOverview(const QList<int> &texts, const QString &caption);
    // The open dictionary window, and its selected category (0 when none).
    class CQntDicDlg *DictionaryWindow() const;
    int SelectedDictionaryCategory() const;
    // The retrieved segments pane (null before the panes are made).
    CPaneWnd *RetrievedSegmentsPane() const { return m_pRetrievedSegments; }
    // The segments listed in the retrieved-segments pane, in document order
    // (each text's together), as a search or count within them needs them.
    void RetrievedSegmentsInTextOrder(class CSegmentRefArray &segments) const;
    // The hits of a search in a text follow an edit written back: hits before
    // and after the changed part move with it, hits on changed words go.
    void MoveSearchHitsWithEdit(int textId, const QString &before, const QString &after,
                                const QVector<int> &afterBounds);
    // The lexical search as the overview tables run it (main_frame_search_hits.cpp);
    // the frame owns it and takes it back when it goes.
    void InstallSearchHitService();
    void RemoveSearchHitService();
    QStringList ReadUserList() const;
    void SaveUserList(const QStringList &users);

    // The project file dialog: the chosen path, empty when cancelled.
    virtual QString PromptForFile(int kind, const QString &initialName);
    // What happens to an accepted file of the dialog (a database chosen for
    // saving is removed, so it is created afresh).
    static void FinishFileChoice(int kind, const QString &path);
    // Several files of an import (FILE_IMPORT_RTF, FILE_IMPORT_MARKED_RTF,
    // FILE_IMPORT_TABLE): every chosen path in the dialog's order, any number
    // of them; empty when cancelled.
    virtual QStringList PromptForFiles(int kind);

    // -- project files and imports (main_frame_files.cpp, main_frame_imports.cpp) --
    void AttachFileCommands();
    void OnNewProject();
    void OnOpenProject();
    void OnOpenRecentProject(int commandId);
    void OnCompactProject();
    // Replaces the open project by the engine's (owned from now on).
    bool SwitchToProject(CDataEngine *engine, bool fromOldestFormat);
    // A path chosen for a new project made ready: an empty project database
    // under that name, or empty after telling the user why not.
    QString PrepareNewProjectFile(const QString &path);
    void ImportRtfFiles(int groupId, const QStringList &paths);
    void ImportStructuredRtfFiles(int groupId);
    void ImportTable();
    void OnImportVariables();
    // The rich-text exports 655 to 658 of the two trees, the open text and
    // the retrieved segments; a file that cannot be written is named.
    void OnExport(int commandId);
    void OnInsertFileLink(bool kml);
    // The introduction page of the table import (mode 1) or the program (0).
    virtual void ShowImportPreview(int mode);

    // -- settings, fonts --
    void LoadSettings();
    void SaveSettings();
    void LoadWordFrequencySettings();
    const FramePlacement &Placement() const { return m_placement; }
    int GetToolBarWidth(int index) const;
    const QStringList &FontNames() const { return m_fontNames; }
    void EnumerateFonts();
    void OnUiCharset(int commandId);
    bool IsUiCharsetChecked(int commandId) const;
    QStringList &WordFiles() { return m_wordFiles; }
    bool ShowSegmentMemos() const { return m_bShowSegmentMemos; }

    // -- commands, menus and bars --
    CCommandTable *Commands() const { return m_pCommands; }
    CMainCoolBar *CoolBar() const { return m_pCoolBar; }
    CCoolMenuManager *MenuManager() const { return m_pMenuManager; }
    CFormatBar *FormatBar() const;
    // A context menu of the bundle built from the frame's commands (owned by
    // `parent`, the frame when null); null when the menu is missing or damaged.
    QMenu *LoadContextMenu(int menuId, QWidget *parent = nullptr);
    // Commands 33245 and 33151: the code-tools and visual-tools bars.
    void OnToggleCCBar();
    void OnToggleVisualBar();
    // What the About command shows (the application supplies it).
    void SetAboutHandler(std::function<void()> handler) { m_aboutHandler = std::move(handler); }
    // Bundle files named in a message so far.
    const QStringList &ReportedResources() const { return m_reportedResources; }

    // -- CFrameHooks --
    void OnObjectChanged(int topic, int id) override;
    void OnObjectRemoved(int topic, int id) override;
    void ClearCodeList() override;
    void ApplyUiFont() override;
    void UpdateGeoLinkMarkers() override;
    bool SetMainWindowTitle(const QString &title) override;
    // Names the words typed in edit mode that an earlier session of this
    // project left in a file of their own (it ended without storing them).
    void ProjectOpened() override;

    // -- CMessageSink, CStatusBarOwner --
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override;
    void OnEditRetrievalOption(int paneId, int rightPart) override;

    CMainStatusBar *StatusBar() const { return m_pStatusBar; }

    // The plain text of a coding's rich text; empty without a document, a row
    // or rich text.
    QString GetCodingPlainText(int codingId);

    // The image lists the panes and tool windows share (empty where the
    // language bundle has no such bitmap).
    const QList<QPixmap> &TreeImages() const { return m_treeImages; }
    const QList<QPixmap> &MemoIcons() const { return m_memoIcons; }
    const QList<QPixmap> &TreeStateImages() const { return m_treeStateImages; }
    const QList<QPixmap> &ImageList16() const { return m_imageList16; }
    const QList<QPixmap> &ImageList36() const { return m_imageList36; }
    const QList<QPixmap> &StatusIcons() const { return m_statusIcons; }

    // -- query, activation and portrait tools (main_frame_query.cpp) --
    void OnLogicalActivation();     // 32999, 20006
    void OpenCodingQuery();         // 20101, the status bar's description pane
    // 33201 and 20134: the portrait of a text (0: the document tree's selection).
    void OnDocumentPortrait(int textId);
    // Enabled while a text is selected in the document tree (33201, 33215).
    void UpdateTreeTextCommand(CCmdUI &ui);
    // The modal condition dialog, replaceable by tests: false when cancelled.
    std::function<bool(class CLogicalActivationDlg &dialog)> m_runConditionDialog;

    // -- chart browsers (main_frame_charts.cpp) --
    void OnCodeMatrix();          // 33129
    void OnCodeRelations();       // 33163
    void OnCodeSequence();        // 33215
    void OnTextsByParagraphs();   // 33225
    // Codes against variable conditions (5795, 20143).
    void ShowConditionChart(const QList<int> &codes);
    // A chart's request: UM_RECOMPUTE_CHART, UM_ACTIVATE_TEXT_AND_CODE,
    // UM_RETRIEVE_FROM_CHART, UM_ACTIVATE_CONDITION, UM_SHOW_CODING_AT and
    // UM_SHOW_TEXT_POSITION.
    void OnChartMessage(int message, int wParam, int lParam);
    class CChartBrowserDlg *ChartBrowser(int kind) const;
    // The modal choices of the chart commands, replaceable by tests.
    std::function<bool(class CCodeCheckListDlg &dialog)> m_runCodeChoice;
    std::function<bool(class CSeqBrowserOptDlg &dialog)> m_runSequenceOptions;
    // -- autocoding (main_frame_search.cpp) --
    // The overview tables' autocoding messages (UM_AUTOCODE_HITS: every hit
    // of the last search; UM_AUTOCODE_SEGMENTS: the codings selected in the
    // codings table); both answer 0.
    int OnAutoCodeHits();
    int OnAutoCodeSegments();
    // Object commands 20108 and 20160: every segment of the retrieved
    // segments pane with a chosen code, or with a new one.
    void AutoCodeRetrievedSegments();
    void AutoCodeRetrievedSegmentsWithNewCode();
    // The keys of the codings selected in the codings overview, in selection
    // order; false while that table is not open. The table installs the
    // source while it is open.
    bool GetCodingsTableSelection(QList<int> &keys) const;
    void SetCodingsTableSelection(std::function<bool(QList<int> &keys)> source)
    {
        m_codingsTableSelection = std::move(source);
    }
    // The closing message of an autocoding run.
    void ShowAutoCodeResult(int coded, int replaced, int alreadyCoded = 0);
    // Runs the autocoding dialog modally; replaceable for scripted answers.
    virtual bool RunAutoCodeDialog(class CAutoCodeDlg &dialog);

    // -- Small frame commands (main_frame_misc_commands.cpp) --
    void OnChangeUser();                  // 33165
    void OnUiLanguage(int commandId);     // 39000-39010
    // The program restarted for another interface language goes on where it
    // was: the same activated texts and codes, and no tip window. The
    // restart's state is kept in the settings until the next start takes it.
    void KeepStateForRestart(const QString &projectPath);
    void ForgetRestartState();
    bool RestoreStateAfterRestart(const QString &projectPath);
    void OnDeactivate(int commandId);     // 32996, 20161, 20162
    void OnOpenWebPage();                 // 33144
    void OnCheckForUpdate();              // 33229
    void OnNewTextInGroup();              // 33123
    bool IsUpdateCheckEnabled() const;
    // The modal user-name dialog; false when it was cancelled.
    virtual bool RunUserNameDialog(QString &name, QStringList &history);
    // Opens a web address with the desktop's browser.
    virtual bool OpenWebAddress(const QUrl &url);
    // Asks the window to close (tests record it instead).
    virtual void RequestClose();
    class CVersionCheck *VersionCheck() const { return m_pVersionCheck; }

    // -- Retrieval options, model and tool window commands (main_frame_tool_commands.cpp) --
    // Object commands of the retrieval options, the word tables and the model;
    // false when the command is none of them.
    bool OnToolObjectCommand(int command, bool fromModeler);
    // A command a modeler window sends for one of its nodes (sender 0 the
    // first window, 1 the second).
    void OnModelerNodeCommand(int command, int nodeId, int objectId, int sender);
    // A node for a project object (kind 2, 4, 5, 8, 10 or 11) on the first
    // modeler window's map, or the node already showing it; a coding's node
    // shows its comment when `codingComment` and it has one, else its code.
    // False when no modeler is open or the object is missing.
    bool AddModelNode(int kind, int id, bool codingComment);
    void OnRetrievalRange();                 // 20107
    void OnTipOfTheDay();                    // 33125
    void OnOpenProgramDocument(int command); // 33049-33051
    void OnDeleteLink();                     // 33237
    // Fills the co-occurring codes submenu of a code's menu.
    void FillCodeListMenu(QMenu *menu);
    // The path of a document shipped in the program folder (33049-33051);
    // empty for another command.
    static QString ProgramDocumentPath(int command);
    // The text selected in the document tree, 0 when its selection is no text.
    int SelectedTreeText() const;
    // The modeler window of a sender (0 first, 1 second); null when closed.
    virtual CModelerTarget *ModelerWindow(int sender) const;
    // The word table after a count: opened or re-targeted; origin 1 when its
    // rows came from the dictionary count.
    void ShowWordRecords(int origin);
    QString WordTableCaption() const;
    void OnOverviewWords();      // 33067
    void OnCodeCategoryTable();  // 33098
    void OnResultToVariables();  // 1178
    // Object command 20116: the table of dictionary categories by code for
    // the texts of the clicked object.
    void OnCodeFrequency(int kind, int id);
    // Runs the code choice; replaced in tests.
    std::function<bool(CQntCodesDlg &)> m_runCodesDialog;
    // The hits of one word record of the last dictionary count.
    bool ShowWordRecordHits(int recordKey);
    // A whole-word search for the words selected in the word table, over the
    // texts of the last count.
    void SearchSelectedWords();
    // Rows of topic 9 from dictionary hits, shown in the hits window.
    void ShowDictionaryHitRows(const QList<DictionaryHit> &hits);
    // The hits of the result table's list that match the filters (0: any).
    virtual bool ShowDictionaryHits(int text, int word, int category);
    virtual bool CanShowDictionaryHits() const;
    // The weight range dialog; false when cancelled.
    virtual bool RunRetrievalRangeDialog(int &low, int &high);
    // Opens a linked or shipped document with the desktop's handler after
    // checking its type; a refusal is told to the user.
    virtual bool OpenLinkedDocument(const QString &file, const QString &folder);

protected:
    // The start dialog, modal; false when it was cancelled (the choice then
    // stays as it was handed in).
    virtual bool RunStartDialog(StartChoice &choice);
    virtual void CloseSplash();
    virtual void ShowTipWindow();
    void closeEvent(QCloseEvent *event) override;

    // Timer 1: its first tick starts the deferred start-up.
    QTimer m_startupTimer;

private:
    // Writes the edited text and every mark it moved in one transaction;
    // then edit mode ends, or with `keepEditing` editing goes on. False when
    // the file refused it: everything stays as it was (told unless
    // `sayRefusal` is false).
    bool StoreEditedText(bool keepEditing, bool sayRefusal);
    // A string of the refused edited text formatted with the text's name,
    // the project file and the reason of the last refusal.
    QString EditedTextRefusal(int format) const;
    // Deletes the marks parked by the last store while editing (see
    // m_parkedMarks) whose words never came back.
    void DropParkedMarks();
    void CreatePanes();
    void CreateCommandBars();
    void AttachCommandHandlers();
    void AttachObjectCommands();
    void AttachRetrievalCommands();
    void AttachFormatCommands();
    void ConnectFormatBarBoxes();
    bool ShowObjectMemo(const std::function<int(bool &created)> &findOrMake);
    void NewCodeUnder(int parentId);
    void ColorCodes(const QList<int> &codes);
    void PasteCodingsOnto(int codeId);
    void ShowCodeCommandsMenu();
    void EditCodingWeight(int codingId);
    void PutCodesOnToolbar(const QList<int> &codes);
    // The screen point below the left edge of a format bar button; the
    // pointer when the button is not shown.
    QPoint FormatBarButtonCorner(int command) const;
    // Exchange files of a text, a text group or the project (main_frame_exchange.cpp).
    void AttachExchangeCommands();
    void AttachLegacyCommands();
    void OnRestoreArchive();
    void RunExchangeCommand(int id);
    // Activation files, teamwork files, the merge and the table exports;
    // false for other commands.
    bool RunProjectFileCommand(int id);
    // The code dialogs' commands: activation by colour, new codes in a row,
    // the code tool bar window.
    void AttachCodeCommands();
    void AttachMemoCommands();
    void AttachOverviewCommands();
    void AttachModelerCommands();
    void OnMemoDefaultAction(int memoId, const QPoint &screenPoint);
    void OnNewMemoAtSelection();
    void AttachMiscCommandHandlers();
    void AttachQueryCommands();
    void AttachChartCommands();
    QList<int> AllTextIds() const;
    std::vector<TreeRow> AllCodeRows() const;
    QList<int> ParagraphColumns(int textId) const;
    bool AskChartRestrictions(int kind, bool &onlyTexts, bool &onlyCodes);
    class CChartBrowserDlg *NewChartBrowser(int kind);
    void ShowChartBrowser(class CChartBrowserDlg *browser);
    bool RaiseChartBrowser(int kind);
    void CloseChartBrowser(int kind);
    void ComputeCodeRelations(class CChartBrowserDlg &browser);
    void FinishChartActivation();
    void ShowCodingAtParagraph(int paragraph, int codeId);
    void ShowTextParagraph(int paragraph, int textId);
    void AttachToolCommands();
    void AttachSearchCommands();
    // The common start of the three dialog autocodings: the chosen code, the
    // weight and (for hits) the context stored in the options; 0 when
    // cancelled or no code is chosen.
    int AskAutoCode(bool withContext);
    // The code chosen in the quick-code box; 0, after telling the user why,
    // when the box holds none.
    int QuickCodeOrSayWhyNone();
    // Codes the passages as one action and ends as every autocoding does.
    void FinishAutoCode(QList<CodingRow> &passages, int codeId,
                        CBulkWriteScope *write = nullptr);
    bool ListRetrievedSegments(QList<CodingRow> &rows);
    void AttachPrintHandlers();
    void AttachWordHandlers();
    // The stop-list file at the settings' path; read and write failures are
    // told with the path, the old file kept.
    void SaveStopList();
    // Checks the settings' paths and reads the stop list, after the settings.
    void CompleteWordAnalysisFiles();
    void LoadStopList(const QString &path);
    void ReloadStopList();
    // Object commands of the word table.
    void AddWordsToStopList(const QList<int> &recordKeys);
    void AddWordsToCategory(int categoryId, const QList<int> &recordKeys);
    // A word record's stop-list mark switched, the stop list and its file
    // following it.
    void ToggleStopWord(int recordKey);
    // The on/off flag of a dictionary category (topic 18) or word (19).
    void ToggleDictionaryFlag(int topic, int id);
    // The stop-list editor, the word-analysis settings and the two counts
    // with their run options.
    void OnStopList();
    void OnWordSettings();
    void OnWordFrequency();
    void OnCountDictionaryWords();
    // Runs the chosen count over the settings' scope, with a wait popup.
    void RunWordCount(bool dictionary);
    // The dictionary window (main_frame_dictionary.cpp): command 33084, the
    // words of the word table put into its selected category, and its clicks.
    void AttachDictionaryCommands();
    void OnDictionary();
    void AddWordsToSelectedCategory(const QList<int> &recordKeys);
    // Clicks on dictionary categories and words; false for other topics.
    bool OnDictionaryObjectClicked(const ObjectNotify &notify);
    CPaneWnd *CreateSegmentsPane();
    void LoadMainMenu();
    void FillMenuPopup(QMenu *popup, const MenuEntry &entry);
    void NoteDamagedResource(const QString &path);
    void ReportDamagedResources();
    CPaneWnd *CreateDocumentBrowser();
    // A double click on an object: texts and set entries open in the browser.
    void OnDefaultAction(int kind, int id);
    void OnFollowLink(int linkId, int file);
    void CreateStatusBar();
    void LoadImageLists();
    bool BuildLayout(int viewState, bool atCreation);
    bool BuildColumn(int col, const QList<int> &views, int topHeight);
    void DestroyLayout();
    void RefreshViews();
    void ToggleView(int viewBit, bool user, bool now);
    // The views are told once the mouse is up; the activated one takes the
    // keys when `takeKeys` is on and they are still with `keysThen`, the
    // holder when it was activated (nobody moved them meanwhile).
    void TellViewsOfActivation(QPointer<CBaseView> before, QPointer<CBaseView> after,
                               bool takeKeys, QPointer<QWidget> keysThen);
    // Makes `view` the active one; with `takeKeys` off its pane is not given
    // the keys.
    void ActivateView(QWidget *view, bool takeKeys);
    bool ChangeColumnInPlace(int oldState, int newState, int viewBit);
    CSplitterWndEx *ColumnSplitter(int col) const;
    void ApplyPlacement();
    FramePlacement CurrentPlacement() const;
    QString ChooseProjectPath(bool &fromCommandLine);
    bool OpenStartupProject(CDataEngine *engine, const QString &path);
    // Asks for a project (the start dialog) until one opens; false, and the
    // program ends, when the user chooses none. `path` is the last choice.
    bool OpenChosenProject(bool fromCommandLine, QString &path);
    void PostClose();
    // Closes the project and saves the frame's settings once; false (and
    // nothing shut down) when the user kept an edited text open.
    bool ShutDown();

    CTalDoc *m_pDocument = nullptr;
    CProfile *m_pProfile = nullptr;
    CPaneWnd *m_pDocumentTree = nullptr;
    CPaneWnd *m_pDocumentBrowser = nullptr;
    CPaneWnd *m_pRetrievedSegments = nullptr;
    class CSearchHitService *m_pSearchHitService = nullptr;
    CPaneWnd *m_pCodeTree = nullptr;
    CBrowserEditSource *m_pBrowserEdit = nullptr;
    CDocumentBrowserWnd *m_pBrowser = nullptr;

    QWidget *m_pClientArea = nullptr;
    QPointer<CSplitterWndEx> m_pSplitter;
    QPointer<CSplitterWndEx> m_pLeftSplitter;
    QPointer<CSplitterWndEx> m_pRightSplitter;
    QPointer<QWidget> m_activeView;
    // Where keys whose holder went go: where Delete and F2 change nothing
    // the user did not look at (the browser, else the retrieved segments).
    QWidget *KeysHome() const;
    QMetaObject::Connection m_captionFollowsKeys;
    // The bit of the active view: the views are made anew when the layout
    // changes, and activation follows the bit.
    int m_activeViewBit = 0;
    CMainStatusBar *m_pStatusBar = nullptr;
    CWaitPopupOwner m_waitPopup;

    int m_viewState = VIEW_SET_ALL;
    int m_oldViewState = VIEW_SET_ALL;
    int m_buttonState = 1;
    int m_splitter1 = 350;
    int m_splitter2 = 350;
    int m_splitter3 = 350;
    int m_toolBarWidths[4] = {350, 430, 430, 0};
    FramePlacement m_placement;

    QList<QPixmap> m_captionImages;
    QList<QPixmap> m_treeImages;
    QList<QPixmap> m_memoIcons;
    QList<QPixmap> m_treeStateImages;
    QList<QPixmap> m_imageList16;
    QPointer<CCodeToolbarDlg> m_pCodeToolbar;
    QList<QPixmap> m_imageList36;
    QList<QPixmap> m_statusIcons;

    QFont m_uiFonts[2];
    QFont *m_pStartupFont = nullptr; // the shared UI font before the frame changed it
    int m_currentFont = 0;
    QStringList m_fontNames;
    QStringList m_recentProjects;
    QStringList m_wordFiles;
    bool m_bShowSegmentMemos = true;

    ObjectContext m_context;
    class CSequenceChartSource *m_pSequenceChart = nullptr;
    std::uint32_t m_formatBarColor = 0xFFFFFFFF;
    QPointer<QWidget> m_toolWindows[TOOL_WINDOW_COUNT];
    // One chart browser per kind; each clears itself when it is destroyed.
    QPointer<class CChartBrowserDlg> m_chartBrowsers[5];
    CTipDlg *m_pTipWnd = nullptr;

    CCommandTable *m_pCommands = nullptr;
    CCoolMenuManager *m_pMenuManager = nullptr;
    CMainCoolBar *m_pCoolBar = nullptr;
    QTimer m_barUpdateTimer;
    QStringList m_damagedResources;
    QStringList m_reportedResources;
    std::function<void()> m_aboutHandler;
    std::function<bool(QList<int> &keys)> m_codingsTableSelection;
    bool m_bQntBarShown = false;

    bool m_startupDone = false;
    bool m_shutDown = false;
    // A project file opened and not yet taken in by the document: what
    // comes in between (a question, a repaint) may meet the end of the
    // display, whose end must close it as well.
    CDataEngine *m_pEngineInFlight = nullptr;
    // The last write-back of the edited text was refused and its words are
    // still only in the editor.
    bool m_writeBackRefused = false;
    // The editor windows are storing before they go with the project.
    bool m_editorWindowsGoing = false;
    // What refused it, as the user is told: the project file, the reason,
    // and whether the disk had no room.
    struct EditRefusal {
        QString project;
        QString reason;
        bool forRoom = false;
    } m_editRefusal;
    // The edited text was stored while editing went on (for a mark made
    // among the typed words): the project holds it as it stood then.
    bool m_editedWordsStored = false;
    // The edited text is being written back (its store asks for no other).
    bool m_storingEditedText = false;
    // The words typed in edit mode on the disk until the project holds them,
    // the wait before they go there, since when the oldest of them waits,
    // and whether a refusal of their file was told.
    CEditedWordsFile m_editedWordsFile;
    QTimer m_editedWordsTimer;
    QElapsedTimer m_editedWordsWaiting;
    bool m_editedWordsRefusalTold = false;
    // While editing goes on after the text was stored: the codings and links
    // (topic, id) and kept codings whose words were gone then, kept with an
    // empty range until editing ends, when they go unless an undo brought
    // their words back.
    QList<std::pair<int, int>> m_parkedMarks;
    QList<KeptCodingPlace> m_parkedKeptCodings;
    class CVersionCheck *m_pVersionCheck = nullptr;
};
