// The exchange file commands of texts, text groups and the project: the
// frame asks for the file and shows the wait popup; the document does the
// file work and asks the user through the exchange interface.

#include "mainframe/main_frame.h"
#include "mainframe/exchange_protocol.h"
#include "platform/count_text.h"
#include "mainframe/wait_cursor.h"

#include "data/data_engine.h"
#include "data/exchange_ui.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/message_sink.h"
#include "exchange/exchange_assign_dlg.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/command_table.h"
#include "ui/status_line.h"
#include "ui/text_file_window.h"
#include "ui/ui_utils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace
{
// Runs the commands that move project data through files. RunExchangeCommand is the entry for
// them: it takes over the object context, lets RunProjectFileCommand handle activation, teamwork,
// merge and table files, and treats what is left as an import or export of a text, a text group or
// the whole project. For that last kind the document reaches the user through a CFrameExchangeUi
// that lives only as long as the command. An empty path from the file prompt ends an exchange
// before the wait popup appears.
constexpr int ID_EXPORT_TEXT = 20027;
constexpr int ID_EXPORT_GROUP = 20118;
constexpr int ID_EXPORT_PROJECT = 20139;
constexpr int ID_IMPORT_TEXT = 20028;
constexpr int ID_IMPORT_GROUP = 20119;
constexpr int ID_IMPORT_PROJECT = 20121;

constexpr int ID_SAVE_ACTIVATION = 20057;
constexpr int ID_LOAD_ACTIVATION = 20058;
constexpr int ID_WRITE_TEAMWORK = 20059;
constexpr int ID_READ_TEAMWORK = 20060;
constexpr int ID_MERGE_PROJECT = 32977;
constexpr int ID_EXPORT_TABLE = 659;
constexpr int ID_EXPORT_VARIABLES = 33053;

constexpr int IDS_CODE_SYSTEM = 57668;
constexpr int IDS_WRITING_TEAMWORK = 57829;
constexpr int IDS_READING_TEAMWORK = 57830;
constexpr int IDS_REPLACE_MEMOS = 57781;
constexpr int IDS_MERGE_CAPTION = 19;
constexpr int IDS_ONLY_ACTIVATED = 3017;
constexpr int IDS_TABLE_CAPTION = 3131;
// Captions of the question of the encoding: the project table's, the variables'.
constexpr int IDS_EXPORT_CAPTION = 57714;
constexpr int IDS_EXPORT_VARIABLES_CAPTION = 180502;

// "The teamwork file %s has been read: %s, %s.", with the counted codes and memos.
constexpr int IDS_TEAMWORK_READ = 141000;
constexpr int IDS_EXCHANGE_WRITTEN = 142402;
constexpr int IDS_PROJECT_MERGED = 142404;
constexpr int IDS_ONE_NEW_CODE = 142606;
constexpr int IDS_NEW_CODES = 142607;
constexpr int IDS_ONE_NEW_MEMO = 142608;
constexpr int IDS_NEW_MEMOS = 142609;
constexpr int IDS_EXCHANGE_PROTOCOL = 142610;

constexpr int ICON_EXPORT = 10;
constexpr int ICON_IMPORT = 11;
constexpr int IDS_EXPORTING = 57786;
constexpr int IDS_IMPORTING = 57787;

// The dialog and the protocol file for the document, while one command runs.
class CFrameExchangeUi : public CExchangeUi
{
public:
    // The parent is only borrowed. The opener may be empty; ShowExchangeProtocol then falls back
    // on the desktop's program.
    CFrameExchangeUi(QWidget *parent, std::function<bool(const QString &)> opener)
        : m_parent(parent), m_opener(std::move(opener))
    {
    }

    // The request is read and written: its flags and candidates fill the dialog, and the user's
    // choices go back into it. On Cancel the result is false and the request keeps its old values.
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CExchangeAssignDlg dialog(request.source, request.project, request.sourceProject, m_parent);
        dialog.m_bVariables = request.flags.variables;
        dialog.m_bCodings = request.flags.codings;
        dialog.m_bMemos = request.flags.memos;
        dialog.m_bProtocol = request.flags.protocol;
        dialog.m_candidates = request.candidates;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.flags.variables = dialog.m_bVariables;
        request.flags.codings = dialog.m_bCodings;
        request.flags.memos = dialog.m_bMemos;
        request.flags.protocol = dialog.m_bProtocol;
        request.assignments = dialog.Assignments();
        request.placeChanged = dialog.m_placeChanged;
        // Lets the windows that the closed dialog covered repaint before the document goes on with
        // its work.
        CMainFrame::PumpPaintMessages();
        return true;
    }

    QString ProtocolPath() override
    {
        // The file name is fixed, so protocols written in the same folder share one file. Without
        // a data folder the system's temporary folder takes its place.
        const QString folder = g_dataDir.isEmpty() ? QDir::tempPath() : g_dataDir;
        return QDir(folder).filePath(QStringLiteral("Protocol.txt"));
    }

    // The desktop's program for text files shows the protocol; where there
    // is none, a window of ours does.
    void OpenProtocol(const QString &path) override
    {
        ShowExchangeProtocol(m_parent, path, m_opener);
    }

private:
    QWidget *m_parent;
    std::function<bool(const QString &)> m_opener;
};

} // namespace

QDialog *ShowExchangeProtocol(QWidget *parent, const QString &path,
                              const std::function<bool(const QString &)> &opener)
{
    // A given opener replaces the desktop's program completely: if it returns false,
    // OpenLinkedFile is not tried and our own window opens. Null is returned when another program
    // took the file.
    if (opener ? opener(path) : OpenLinkedFile(path, QString()))
        return nullptr;
    return ShowTextFileWindow(parent, path, UiString(IDS_EXCHANGE_PROTOCOL));
}

namespace
{
// The counts a teamwork file changes: codes and memos of the project.
struct TeamworkCounts {
    int codes = 0;
    int memos = 0;
};

TeamworkCounts CountTeamworkObjects(CTalDoc &doc)
{
    CIdArray ids;
    TeamworkCounts counts;
    doc.m_store.ListKeys(TOPIC_CODEWORDS, ids);
    counts.codes = int(ids.size());
    // Emptied between the two lists, so that code keys cannot slip into the memo count even if
    // ListKeys appends.
    ids.clear();
    doc.m_store.ListKeys(TOPIC_MEMOS, ids);
    counts.memos = int(ids.size());
    return counts;
}

// The proposal for the whole project's file: the project's path up to its
// first dot in the file name (a dot in a folder name does not count).
QString ProjectProposal(const QString &projectPath)
{
    const QFileInfo info(projectPath);
    const QString name = info.fileName();
    // The search starts at index 1, so a leading dot does not count as the end of the name:
    // "Study.v2.dat" gives "Study", and ".study.dat" gives ".study". A name without a later dot is
    // kept whole.
    const int dot = name.indexOf(QLatin1Char('.'), 1);
    return info.dir().filePath(dot > 0 ? name.left(dot) : name);
}

// A "/" in an object name would make the proposal a path.
QString FileNameProposal(const QString &name)
{
    QString out = name;
    // "Men/Women" becomes "Men_Women" and so stays a single file name.
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    return out;
}
} // namespace

void CMainFrame::AttachExchangeCommands()
{
    for (int id : {ID_EXPORT_TEXT, ID_EXPORT_GROUP, ID_EXPORT_PROJECT, ID_IMPORT_TEXT,
                   ID_IMPORT_GROUP, ID_IMPORT_PROJECT, ID_SAVE_ACTIVATION, ID_LOAD_ACTIVATION,
                   ID_WRITE_TEAMWORK, ID_READ_TEAMWORK, ID_MERGE_PROJECT, ID_EXPORT_TABLE,
                   ID_EXPORT_VARIABLES}) {
        // One handler serves the whole list; the table passes the command's number, and
        // RunExchangeCommand sorts it out.
        m_pCommands->SetHandler(id, [this](int command) { RunExchangeCommand(command); });
        // These three are greyed out without a document that has an engine. The others get no
        // update handler here and rely on the same test inside RunExchangeCommand.
        if (id == ID_MERGE_PROJECT || id == ID_EXPORT_TABLE || id == ID_EXPORT_VARIABLES)
            m_pCommands->SetUpdate(id, [this](CCmdUI &ui) {
                ui.Enable(GetDocument() && GetDocument()->HasEngine());
            });
    }
}

// True means that the command belongs here, even if the user cancelled or the work failed; false
// sends the caller on to the text, group and project exchange. The document is used without a
// test, so the caller must have checked it and its engine.
bool CMainFrame::RunProjectFileCommand(int id)
{
    CTalDoc *doc = GetDocument();
    switch (id) {
    case ID_SAVE_ACTIVATION:
        doc->SaveCodeActivation(PromptForFile(FILE_ACTIVATION_EXPORT, QString()));
        return true;
    case ID_LOAD_ACTIVATION: {
        const QString path = PromptForFile(FILE_ACTIVATION_IMPORT, QString());
        CWaitCursor wait;
        // The status bar is refreshed only when the document reports that the activation was
        // loaded.
        if (doc->LoadCodeActivation(path))
            UpdateStatusBar();
        return true;
    }
    case ID_WRITE_TEAMWORK:
    case ID_READ_TEAMWORK: {
        const bool writing = id == ID_WRITE_TEAMWORK;
        const QString path = writing ? PromptForFile(FILE_TEAMWORK_EXPORT, UiString(IDS_CODE_SYSTEM))
                                     : PromptForFile(FILE_TEAMWORK_IMPORT, QString());
        if (path.isEmpty())
            return true;
        PumpPaintMessages();
        ShowWaitPopup(writing ? ICON_EXPORT : ICON_IMPORT);
        doc->SetProgressText(UiString(writing ? IDS_WRITING_TEAMWORK : IDS_READING_TEAMWORK));
        // Has to be taken before the file work, since the message after reading is built from the
        // difference between the two counts.
        const TeamworkCounts before = CountTeamworkObjects(*doc);
        bool done = false;
        {
            // The inner block ends the wait cursor before the popup closes and the message asks
            // for a click.
            CWaitCursor wait;
            done = writing ? doc->ExportTeamworkFile(path) : doc->ImportTeamworkFile(path);
        }
        CloseWaitPopup();
        if (!writing && m_pBrowser)
            m_pBrowser->UpdateLayout(); // codes of new colours join the codings filter
        // Reading changes the code system without a sign on the screen: say what came in.
        if (done && !writing) {
            // With 40 codes before and 43 after, the message speaks of 3 new codes. If a count
            // went down, std::max turns the negative difference into 0.
            const TeamworkCounts after = CountTeamworkObjects(*doc);
            ShowMessage(UiFormat(UiString(IDS_TEAMWORK_READ),
                                 {QDir::toNativeSeparators(path),
                                  CountedText(std::max(0, after.codes - before.codes),
                                              IDS_ONE_NEW_CODE, IDS_NEW_CODES),
                                  CountedText(std::max(0, after.memos - before.memos),
                                              IDS_ONE_NEW_MEMO, IDS_NEW_MEMOS)}),
                        QString(), MSG_OK | MSG_ICONINFORMATION);
        }
        return true;
    }
    case ID_MERGE_PROJECT: {
        const QString path = PromptForFile(FILE_MERGE_PROJECT, QString());
        if (path.isEmpty())
            return true;
        // Set by the callback, which is also the place where the popup opens, so it tells
        // afterwards whether there is a popup to close.
        bool asked = false;
        bool merged = false;
        {
            CWaitCursor wait;
            // The document calls this when it needs to know whether memos are to be replaced. The
            // question comes first and the popup after it, so that the popup does not lie over the
            // question.
            merged = doc->MergeProjectFile(path, [this, &asked] {
                asked = true;
                const bool replace = ShowMessage(UiString(IDS_REPLACE_MEMOS), UiString(IDS_MERGE_CAPTION),
                                                 MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
                ShowWaitPopup(ICON_IMPORT);
                return replace;
            });
        }
        if (asked)
            CloseWaitPopup();
        if (m_pBrowser)
            m_pBrowser->UpdateLayout(); // codes of new colours join the codings filter
        UpdateStatusBar();
        // The steps from the layout to the tree order run whether or not the merge succeeded; only
        // the status line depends on it. The cast gives null when there is no tree window of this
        // class, and then no order is stored.
        if (auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree))
            tree->StoreTreeOrder();
        if (merged)
            ShowStatusLine(StatusBar(),
                           UiFormat(UiString(IDS_PROJECT_MERGED), {QDir::toNativeSeparators(path)}));
        return true;
    }
    case ID_EXPORT_TABLE:
    case ID_EXPORT_VARIABLES: {
        const QString path = PromptForFile(FILE_EXPORT_TABLE, QString());
        if (path.isEmpty())
            return true;
        bool onlyActivated = false;
        // Asked only for the table, and only if both texts and codes are activated. With 5
        // activated texts and no activated code the question is skipped and onlyActivated stays
        // false.
        if (id == ID_EXPORT_TABLE && doc->m_nActivatedTexts > 0 && doc->m_nActivatedCodes > 0)
            onlyActivated = ShowMessage(UiString(IDS_ONLY_ACTIVATED), UiString(IDS_TABLE_CAPTION),
                                        MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
        const int caption = id == ID_EXPORT_TABLE ? IDS_EXPORT_CAPTION : IDS_EXPORT_VARIABLES_CAPTION;
        // This question sets the encoding and cannot stop the export: an answer other than Yes
        // just leaves unicode false.
        const bool unicode = ShowMessage(UnicodeExportQuestion(), UiString(caption),
                                         MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
        CWaitCursor wait;
        if (id == ID_EXPORT_TABLE)
            doc->ExportTable(path, onlyActivated, unicode);
        else
            doc->ExportVariables(path, nullptr, unicode);
        return true;
    }
    default:
        return false;
    }
}

// Order matters here: context first, then the document test, then the project file commands, and
// last the exchange of a text, group or project.
void CMainFrame::RunExchangeCommand(int id)
{
    // Copied and cleared before the first possible return, so that a cancelled or refused command
    // leaves no object behind for the next one.
    const ObjectContext context = m_context;
    m_context = ObjectContext();
    CTalDoc *doc = GetDocument();
    if (!doc || !doc->HasEngine())
        return;
    if (RunProjectFileCommand(id))
        return;
    // Scope 2 is one text, 1 a text group and 0 the whole project, for which object stays 0 as
    // well.
    int scope = 0;
    int object = 0;
    if (id == ID_EXPORT_TEXT || id == ID_IMPORT_TEXT) {
        // The context must name a text with a positive id; a context left by a group or by nothing
        // ends the command without a message.
        if (context.kind != TOPIC_TEXTS || context.id <= 0)
            return;
        scope = 2;
        object = context.id;
    } else if (id == ID_EXPORT_GROUP || id == ID_IMPORT_GROUP) {
        if (context.kind != TOPIC_TEXTGROUPS || context.id <= 0)
            return;
        scope = 1;
        object = context.id;
    }
    const bool exporting = id == ID_EXPORT_TEXT || id == ID_EXPORT_GROUP || id == ID_EXPORT_PROJECT;
    QString path;
    if (exporting) {
        QString proposal;
        if (scope == 2)
            proposal = FileNameProposal(doc->GetStore().GetRowText(TOPIC_TEXTS, object, false));
        else if (scope == 1)
            proposal = FileNameProposal(doc->GetStore().GetRowText(TOPIC_TEXTGROUPS, object, false));
        else
            proposal = ProjectProposal(doc->GetEngine()->GetPath(true));
        path = PromptForFile(FILE_EXCHANGE_EXPORT, proposal);
        if (path.isEmpty())
            return;
        // The test ignores case, so "Study.TLX" is kept, while "Study.v2" becomes "Study.v2.tlx".
        if (!path.right(4).toLower().endsWith(QLatin1String(".tlx")))
            path += QStringLiteral(".tlx");
    } else {
        path = PromptForFile(FILE_EXCHANGE_IMPORT, QString());
        if (path.isEmpty())
            return;
    }
    PumpPaintMessages();
    CFrameExchangeUi ui(this, nullptr);
    // The document gets a pointer to a local object. It must be taken back before this method
    // returns, or the document would be left with a dangling pointer.
    doc->SetExchangeUi(&ui);
    ShowWaitPopup(exporting ? ICON_EXPORT : ICON_IMPORT);
    doc->SetProgressText(UiString(exporting ? IDS_EXPORTING : IDS_IMPORTING));
    // Stays false for an import, so the status line at the end names only a file that was really
    // written.
    bool exported = false;
    if (exporting) {
        CWaitCursor wait;
        exported = doc->ExportExchangeFile(path, scope, object);
    } else {
        doc->ImportExchangeFile(path, scope, object);
    }
    CloseWaitPopup();
    // Withdrawn as soon as the file work is over, while ui still exists. A new early return
    // between the two SetExchangeUi calls would have to do the same and close the popup too.
    doc->SetExchangeUi(nullptr);
    if (!exporting && m_pBrowser)
        m_pBrowser->UpdateLayout(); // codes of new colours join the codings filter
    UpdateStatusBar();
    if (exported)
        ShowStatusLine(StatusBar(),
                       UiFormat(UiString(IDS_EXCHANGE_WRITTEN), {QDir::toNativeSeparators(path)}));
}
