// Project file commands: new, open, open recent, compacted copy.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/project_files.h"
#include "data/tal_doc.h"
#include "panes/document_browser_wnd.h"
#include "platform/ui_strings.h"
#include "ui/command_table.h"
#include "ui/file_prompt.h"
#include "ui/status_line.h"

#include <QDir>
#include <QFileInfo>

namespace
{
constexpr int ID_NEW_PROJECT = 32891;
constexpr int ID_OPEN_PROJECT = 32783;
// Recent projects take the five consecutive commands 33028 to 33032; the handler derives the list
// position from the distance to the first, so the numbers have to stay contiguous.
constexpr int ID_RECENT_FIRST = 33028;
constexpr int ID_RECENT_LAST = 33032;
constexpr int ID_COMPACT_PROJECT = 32892;
constexpr int ID_IMPORT_VARIABLES = 549;
constexpr int ID_EXPORT_DOCUMENT_TREE = 655;
constexpr int ID_EXPORT_CODE_TREE = 656;
constexpr int ID_EXPORT_OPEN_TEXT = 657;
constexpr int ID_IMPORT_RTF = 20009;
constexpr int ID_IMPORT_MARKED_RTF = 20019;
constexpr int ID_IMPORT_TABLE = 20140;
constexpr int ID_INSERT_FILE_LINK = 33219;
constexpr int ID_INSERT_GEO_LINK = 33226;
constexpr int IDS_CHOOSE_MERGED_PROJECT = 140201;
constexpr int IDS_COMPACT_COPY_WRITTEN = 142403;

// Puts the patterns in brackets after the description, the form in which Qt file dialogs find the
// patterns: "*.tl3" becomes "description (*.tl3)".
QString Filter(int descriptionId, const QString &patterns)
{
    return UiString(descriptionId) + QStringLiteral(" (%1)").arg(patterns);
}
} // namespace

// Fills the form for one kind of file. The caller has to pass a form with its defaults in place:
// an unlisted kind changes nothing, and the flags for several files and for deleting an existing
// one are switched on here but never off.
void GetOtherFileDialogForm(int kind, FileDialogForm &form)
{
    const QString project = QStringLiteral("*.tl3");
    const QString table = QStringLiteral("*.txt *.csv");
    // Writes the four fields that the listed kinds share. A title id of 0 gives an empty title, as
    // for the KML link; the two flags are left to the case that needs them.
    auto set = [&form](bool save, const QString &filter, const char *suffix, int titleId) {
        form.save = save;
        form.filter = filter;
        form.defaultSuffix = QString::fromLatin1(suffix);
        form.title = titleId ? UiString(titleId) : QString();
    };
    switch (kind) {
    case FILE_COMPACT_COPY:
        set(true, Filter(100001, project), "tl3", 57704);
        form.deleteExisting = true;
        break;
    case FILE_RESTORE_ARCHIVE:
        set(false, Filter(57681, QStringLiteral("*.tla")), "tla", 57711);
        break;
    case FILE_RESTORE_TARGET:
        set(true, Filter(100001, project), "tl3", 57699);
        form.deleteExisting = true;
        break;
    case FILE_MERGE_PROJECT:
        set(false, Filter(100001, project), "tl3", IDS_CHOOSE_MERGED_PROJECT);
        break;
    case FILE_EXCHANGE_EXPORT:
        set(true, Filter(57682, QStringLiteral("*.tlx")), "tlx", 57784);
        form.deleteExisting = true;
        break;
    case FILE_EXCHANGE_IMPORT:
        set(false, Filter(57682, QStringLiteral("*.tlx")), "tlx", 57785);
        break;
    case FILE_TEAMWORK_EXPORT:
        set(true, Filter(57684, QStringLiteral("*.ttr")), "ttr", 57784);
        form.deleteExisting = true;
        break;
    case FILE_TEAMWORK_IMPORT:
        set(false, Filter(57684, QStringLiteral("*.ttr")), "ttr", 57785);
        break;
    case FILE_ACTIVATION_EXPORT:
        set(true, Filter(51002, QStringLiteral("*.act")), "act", 51003);
        break;
    case FILE_ACTIVATION_IMPORT:
        set(false, Filter(51002, QStringLiteral("*.act")), "act", 51004);
        break;
    case FILE_LINK_KML:
        set(false, Filter(101065, QStringLiteral("*.kml")), "kml", 0);
        break;
    case FILE_IMPORT_RTF:
        set(false, Filter(57672, QStringLiteral("*.rtf")), "rtf", 57756);
        form.multiple = true;
        break;
    case FILE_IMPORT_MARKED_RTF:
        set(false, Filter(57672, QStringLiteral("*.rtf")), "rtf", 57757);
        form.multiple = true;
        break;
    case FILE_IMPORT_TABLE:
        set(false, Filter(3127, table), "txt", 20140);
        // Replaces the title set just above. Text 20140 is cut at its first line break and loses
        // its ampersands, so "&Table\nHint" would give "Table" as the title.
        form.title = UiString(20140).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'));
        form.multiple = true;
        break;
    case FILE_IMPORT_VARIABLES:
        set(false, Filter(3127, table), "txt", 57778);
        break;
    case FILE_EXPORT_RTF:
        set(true, Filter(3129, QStringLiteral("*.rtf")), "rtf", 57714);
        break;
    case FILE_EXPORT_TABLE:
        set(true, Filter(3127, table), "txt", 57714);
        break;
    default:
        break; // an open dialog without filter (kind 12 and unknown kinds)
    }
}

// Asks for one or more existing files and returns their paths; callers take an empty list as
// nothing to do. The save flag of the form is not looked at, so this serves the kinds that open
// files.
QStringList CMainFrame::PromptForFiles(int kind)
{
    const FileDialogForm form = GetFileDialogForm(kind);
    FilePrompt prompt;
    prompt.site = FileDialogSite(kind);
    prompt.mode = form.multiple ? FilePromptMode::OpenMany : FilePromptMode::Open;
    prompt.title = form.title;
    prompt.filter = form.filter;
    prompt.defaultSuffix = form.defaultSuffix;
    const QStringList paths = PromptFileNames(this, prompt);
    PumpPaintMessages();
    return paths;
}

// Creates the empty project on disk and hands the path back. Both an empty path and a failed
// creation come back as an empty string, so the caller needs one test; the failure has been shown
// by then.
QString CMainFrame::PrepareNewProjectFile(const QString &path)
{
    if (path.isEmpty())
        return path;
    CTalDoc *doc = GetDocument();
    // Stays empty when no project is open.
    const QString open = doc && doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString();
    QString error;
    if (!ProjectFiles::CreateEmptyProject(path, open, error)) {
        ShowMessage(error, QString(), MSG_OK | MSG_ICONWARNING);
        return QString();
    }
    return path;
}

// Replaces the open project by the one in the engine. Past the first check the engine belongs to
// this method: it is deleted if the old project stays open, otherwise handed to the document. The
// result tells whether the requested project opened, which is not the same as whether a project is
// open afterwards.
bool CMainFrame::SwitchToProject(CDataEngine *engine, bool fromOldestFormat)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !engine)
        return false;
    // Read while the old project is still open, since the way back after a failed load needs its
    // path.
    const QString before = doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString();
    // Marks the new engine while it waits for the old project to close and the document does not
    // hold it yet. Both outcomes clear the member, and the refusal does so before the delete, so
    // that it never points to a deleted engine.
    m_pEngineInFlight = engine;
    // Kept typed words keep the project open; the other file is let go.
    if (!CloseProject()) {
        m_pEngineInFlight = nullptr;
        delete engine;
        return false;
    }
    CWaitCursor wait;
    ShowWaitPopup(0);
    // Takes the old project's text off the screen before the new one loads.
    if (m_pBrowser)
        m_pBrowser->ClearText();
    m_pEngineInFlight = nullptr;
    const bool opened = doc->OnProjectOpened(engine, fromOldestFormat);
    // A file that fails only while it loads was told of and closed by the
    // document, after the project before it was closed: that one comes
    // back (not made anew where its file has gone), or else the start dialog.
    if (!opened && !doc->HasEngine() && QFileInfo::exists(before))
        doc->OnProjectOpened(doc->OpenProjectFile(before, QStringLiteral("MAIN")), false);
    CloseWaitPopup();
    // Tested after both attempts: the dialog is needed just when neither the new project nor the
    // previous one could be opened.
    if (!doc->HasEngine()) {
        QString chosen;
        OpenChosenProject(false, chosen);
    }
    UpdateStatusBar();
    // A project brought back by the fallback leaves the flag false, so it does not enter the
    // recent list again.
    if (opened && doc->GetEngine())
        AddRecentProject(doc->GetEngine()->GetDatabasePath());
    return opened;
}

// Prompts, creates the file, opens an engine on it and switches, in that order. A cancelled prompt
// passes through the preparation as an empty path, so the one test below covers cancelling and
// failing alike.
void CMainFrame::OnNewProject()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QString path = PrepareNewProjectFile(PromptForFile(FILE_NEW_PROJECT, QString()));
    if (path.isEmpty())
        return;
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    if (engine)
        SwitchToProject(engine, false);
}

// Opens the engine on the chosen file before the current project is touched; when no engine comes
// back, the current project simply stays open.
void CMainFrame::OnOpenProject()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QString path = PromptForFile(FILE_OPEN_PROJECT, QString());
    if (path.isEmpty())
        return;
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    // The path decides whether the file is in the oldest format, and the switch passes that on to
    // the document.
    if (engine)
        SwitchToProject(engine, IsOldestFormatPath(path));
}

// Opens an entry of the recent list by its menu command.
void CMainFrame::OnOpenRecentProject(int commandId)
{
    CTalDoc *doc = GetDocument();
    // Menu entries begin at list position 1: command 33028 gives 1 and 33032 gives 5, while
    // position 0 is not reachable here. With three entries in the list, positions 1 and 2 pass the
    // test below and 3 is refused.
    const int position = commandId - ID_RECENT_FIRST + 1;
    if (!doc || position < 1 || position >= m_recentProjects.size())
        return;
    const QString path = m_recentProjects.at(position);
    CDataEngine *engine = doc->OpenProjectFile(path, QStringLiteral("MAIN"));
    if (engine)
        SwitchToProject(engine, false);
}

// Writes a compacted copy of the open project to another file; the project that is open stays the
// same.
void CMainFrame::OnCompactProject()
{
    CTalDoc *doc = GetDocument();
    if (!doc || !doc->GetEngine())
        return;
    const QString path = PromptForFile(FILE_COMPACT_COPY, QString());
    if (path.isEmpty())
        return;
    // Editing ends before the settings are saved and the copy is written, so neither runs in the
    // middle of an edit.
    LeaveEditMode();
    CWaitCursor wait;
    // The copy takes the settings of this session (the colour filters among
    // them), which are otherwise stored only when the project closes.
    doc->SaveSettings();
    QString error;
    // Success is told in the status line without a dialog. A failure that brings no error text
    // ends without a message.
    if (ProjectFiles::WriteCompactedCopy(*doc->GetEngine(), path, error))
        ShowStatusLine(StatusBar(),
                       UiFormat(UiString(IDS_COMPACT_COPY_WRITTEN), {QDir::toNativeSeparators(path)}));
    else if (!error.isEmpty())
        ShowMessage(error, QString(), MSG_OK | MSG_ICONERROR);
}

// Binds the file commands to the frame. The handlers capture the frame itself, so the command
// table must not run them after the frame is gone.
void CMainFrame::AttachFileCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_NEW_PROJECT, [this](int) { OnNewProject(); });
    t.SetHandler(ID_OPEN_PROJECT, [this](int) { OnOpenProject(); });
    t.SetHandlerRange(ID_RECENT_FIRST, ID_RECENT_LAST, [this](int id) { OnOpenRecentProject(id); });
    t.SetHandler(ID_COMPACT_PROJECT, [this](int) { OnCompactProject(); });
    t.SetHandler(ID_IMPORT_VARIABLES, [this](int) { OnImportVariables(); });
    // 658 goes with the segments pane's commands.
    for (int id : {ID_EXPORT_DOCUMENT_TREE, ID_EXPORT_CODE_TREE, ID_EXPORT_OPEN_TEXT})
        t.SetHandler(id, [this](int command) { OnExport(command); });
    // The group of the object context (a text group's menu), else no group.
    auto group = [this]() { return m_context.kind == 2 ? m_context.id : 0; };
    // Like every object command, these leave no object context behind.
    t.SetHandler(ID_IMPORT_RTF, [this, group](int) {
        // The group has to be read before the context is reset, because the lambda looks at the
        // context at the moment of the call; the other way round each import would go to group 0.
        // A context of kind 2 with id 7 gives group 7. The empty list then makes the import ask
        // for its files.
        const int groupId = group();
        m_context = ObjectContext();
        ImportRtfFiles(groupId, {});
    });
    t.SetHandler(ID_IMPORT_MARKED_RTF, [this, group](int) {
        // Same order as above: first the group, then the reset.
        const int groupId = group();
        m_context = ObjectContext();
        ImportStructuredRtfFiles(groupId);
    });
    t.SetHandler(ID_IMPORT_TABLE, [this](int) { ImportTable(); });
    t.SetHandler(ID_INSERT_FILE_LINK, [this](int) { OnInsertFileLink(false); });
    t.SetHandler(ID_INSERT_GEO_LINK, [this](int) { OnInsertFileLink(true); });
}
