// Small commands of the main window: the user name, the UI language, clearing
// the activation, the program's web page and the check for a newer release.

#include "mainframe/main_frame.h"

#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/logbook_dlg.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/language_bundle.h"
#include "shell/program_strings.h"
#include "shell/version_check.h"
#include "ui/user_name_dlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>

#include <algorithm>

#ifndef TALVER_VERSION_ADDRESS
// Can be set by the build. It is only the default: a "VersionAddress" entry in the profile's
// "Update" section takes precedence.
#define TALVER_VERSION_ADDRESS "https://www.talver.example/release/version.txt"
#endif
#ifndef TALVER_DOWNLOAD_PAGE
// The same arrangement for the page offered after a newer release is found, with the profile entry
// "DownloadPage".
#define TALVER_DOWNLOAD_PAGE "https://www.talver.example/download/"
#endif

namespace
{

constexpr int ID_CHANGE_USER = 33165;
constexpr int ID_LANGUAGE_FIRST = 39000;
// The distance from the first id is the language number, so the range covers languages 0 to 10.
constexpr int ID_LANGUAGE_LAST = 39010;
constexpr int ID_DEACTIVATE_ALL = 32996;
constexpr int ID_DEACTIVATE_TEXTS = 20161;
constexpr int ID_DEACTIVATE_CODES = 20162;
constexpr int ID_WEB_PAGE = 33144;
constexpr int ID_CHECK_UPDATE = 33229;
constexpr int ID_RECENT_FIRST = 33028;
// Five entries. The first belongs to index 1 of the recent list, because index 0 is the open
// project.
constexpr int ID_RECENT_LAST = 33032;
constexpr int ID_GEO_LINKS_BAR = 5796;
constexpr int ID_NEW_TEXT_IN_GROUP = 33123;

constexpr int IDS_NEWER_RELEASE = 17; // question naming both releases
constexpr int IDS_WEB_ADDRESS = 105;
constexpr int IDS_NO_NEWER_RELEASE = 1001;
constexpr int IDS_UPDATE_FAILED = 1002;
constexpr int IDS_BAD_USER_NAME = 88103;

const QString UPDATE = QStringLiteral("Update");
const QString RESTART = QStringLiteral("Restart");

// The keys of a topic's rows whose state has the activation bit, as "3,5,8".
QString ActivatedKeysText(CTopicStore &store, int topic, int stateField)
{
    CIdArray keys;
    store.ListKeys(topic, keys);
    // Sorting makes the text independent of the order in which ListKeys() delivers the keys.
    std::sort(keys.begin(), keys.end());
    QStringList ids;
    RowCursor row;
    for (int key : std::as_const(keys))
        if (store.ReadRow(topic, key, row, false) &&
            (row.GetInt(stateField) & OBJECT_STATE_ACTIVE))
            ids << QString::number(key);
    // Rows that cannot be read are left out. With no active row the text is empty, which
    // KeysOfText() turns back into an empty list.
    return ids.join(QLatin1Char(','));
}

// Reverses ActivatedKeysText(), but tolerates damaged profile text: blanks are trimmed, and
// anything that is not a positive number is dropped. "3, x,0,8" gives 3 and 8.
QList<int> KeysOfText(const QString &text)
{
    QList<int> keys;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (ok && key > 0)
            keys << key;
    }
    return keys;
}

// Both the scheme and a host are required, because the desktop service also opens other kinds of
// address, such as "file:". A bare "https:" fails for want of a host.
bool IsWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// The program's own release "DDMMYY" (characters 8 to 13 of its version).
QString ProgramRelease()
{
    // mid() counts from 0, so 7 is the eighth character. A version text too short for this gives
    // fewer characters or none.
    return ProgramString(PROGRAM_STRING_VERSION).mid(7, 6);
}

} // namespace

// Needs m_pCommands to exist already. For the recent projects only the state and the labels are
// set up here, not the handlers.
void CMainFrame::AttachMiscCommandHandlers()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_CHANGE_USER, [this](int) { OnChangeUser(); });
    t.SetUpdate(ID_CHANGE_USER, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });

    t.SetHandlerRange(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, [this](int id) { OnUiLanguage(id); });
    t.SetUpdateRange(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, [](CCmdUI &ui) {
        // Id 39003 is language 3. The bundle file is looked for at each update, so the entry
        // follows what is in the program folder at that moment.
        const int language = ui.m_nID - ID_LANGUAGE_FIRST;
        const bool present = QFileInfo(g_programDir + CLanguageBundle::FileNameFor(language)).isFile();
        ui.Enable(present);
        // A missing bundle keeps the entry's check as it was.
        if (present)
            ui.SetCheck(language == g_uiLanguage);
    });

    // The three commands share one handler, which tells them apart by the id passed on.
    for (int id : {ID_DEACTIVATE_ALL, ID_DEACTIVATE_TEXTS, ID_DEACTIVATE_CODES}) {
        t.SetHandler(id, [this](int command) { OnDeactivate(command); });
        t.SetUpdate(id, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
    }

    t.SetHandler(ID_WEB_PAGE, [this](int) { OnOpenWebPage(); });

    t.SetHandler(ID_CHECK_UPDATE, [this](int) { OnCheckForUpdate(); });
    t.SetUpdate(ID_CHECK_UPDATE, [this](CCmdUI &ui) {
        // Greyed while a check is under way, so a second one cannot be started over it. Before the
        // first check there is no checker, which counts as not running.
        ui.Enable(IsUpdateCheckEnabled() && !(m_pVersionCheck && m_pVersionCheck->IsRunning()));
    });

    // The recent projects after the open one, numbered; a menu shows "&"
    // literally only when it is doubled.
    // An entry without a project is greyed: it would open nothing.
    auto hasProject = [this](const CCmdUI &ui) {
        // With three paths in the list, ids 33028 and 33029 map to indexes 1 and 2 and are
        // enabled; 33030 would need index 3 and is greyed.
        return ui.m_nID - ID_RECENT_FIRST + 1 < m_recentProjects.size();
    };
    // The first id is left out of the range because its own update, below, also writes the labels
    // of all five.
    t.SetUpdateRange(ID_RECENT_FIRST + 1, ID_RECENT_LAST,
                     [hasProject](CCmdUI &ui) { ui.Enable(hasProject(ui)); });
    t.SetUpdate(ID_RECENT_FIRST, [this, hasProject](CCmdUI &ui) {
        ui.Enable(hasProject(ui));
        // The labels matter only in a menu, so other updates stop after the enabling.
        if (!ui.m_bFromMenu)
            return;
        for (int n = 1; n <= ID_RECENT_LAST - ID_RECENT_FIRST + 1; ++n) {
            // The single "&" makes the digit the entry's shortcut key.
            QString text = QStringLiteral("&%1 ").arg(n);
            // The doubling works on a copy, so the list keeps the real path. "R&D" as first entry
            // becomes "&1 R&&D"; an entry past the end of the list shows only its number.
            if (n < m_recentProjects.size())
                text += QString(m_recentProjects.at(n)).replace(QLatin1Char('&'), QStringLiteral("&&"));
            m_pCommands->Action(ID_RECENT_FIRST + n - 1)->setText(text);
        }
    });

    t.SetHandler(ID_GEO_LINKS_BAR, [this](int) {
        if (!GetDocument() || !m_pBrowser)
            return;
        m_pBrowser->ToggleGeoLinksBar();
        // Asked after the toggle, so this is the new state: a bar just shown gets its markers, and
        // one just hidden has them cleared.
        if (m_pBrowser->IsGeoLinksBarShown())
            UpdateGeoLinkMarkers();
        else
            m_pBrowser->SetGeoLinkPositions({});
    });
    t.SetUpdate(ID_GEO_LINKS_BAR, [this](CCmdUI &ui) {
        ui.Enable(GetDocument() && m_pBrowser);
        ui.SetCheck(m_pBrowser && m_pBrowser->IsGeoLinksBarShown());
    });

    t.SetHandler(ID_NEW_TEXT_IN_GROUP, [this](int) { OnNewTextInGroup(); });
}

// Creates a text in the group selected in the document tree and opens it for editing. Each step
// depends on the one before: with no group selected or no text created it stops, and edit mode is
// entered only if the text really opened.
void CMainFrame::OnNewTextInGroup()
{
    CTalDoc *doc = GetDocument();
    auto *tree = dynamic_cast<CDocumentTreeWnd *>(GetPane(IDC_DOCUMENT_TREE_PANE));
    if (!doc || !doc->HasEngine() || !tree)
        return;
    const int group = tree->GetSelectedGroupId();
    if (group <= 0)
        return;
    const int text = doc->NewText(group, QString());
    if (text <= 0)
        return;
    if (doc->OpenText(text))
        EnterEditMode();
}

// Both parameters go in and come out. On a cancel neither is touched, so the caller still holds
// its own values.
bool CMainFrame::RunUserNameDialog(QString &name, QStringList &history)
{
    CUserNameDlg dialog(this);
    dialog.m_currentName = name;
    dialog.m_history = history;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.m_currentName;
    history = dialog.m_history;
    return true;
}

// The name is checked before anything is stored, so a refused name also leaves the stored history
// as it was.
void CMainFrame::OnChangeUser()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CTopicStore &store = doc->GetStore();
    QString name = store.GetUserName();
    QStringList history = ReadUserList();
    if (!RunUserNameDialog(name, history))
        return;
    name = name.trimmed();
    // "|" separates the stored names: such a name would come back as two.
    if (!IsStorableUserName(name)) {
        ShowMessage(UiString(IDS_BAD_USER_NAME), g_appTitle, MSG_OK | MSG_ICONWARNING);
        return;
    }
    // An empty name keeps the current user, but the changes to the history are still saved below.
    if (!name.isEmpty())
        store.SetUserName(name);
    // History entries must meet the same rule as the name itself, since they end up in the same
    // stored list.
    QStringList kept;
    for (const QString &entry : std::as_const(history))
        if (IsStorableUserName(entry))
            kept << entry;
    // The name is read back from the store and not taken from the dialog, so after an empty entry
    // it is the user still in force that is merged in.
    SaveUserList(MergeUserHistory(kept, store.GetUserName()));
    // The logbook's next entry carries the new name.
    if (auto *log = qobject_cast<CLogbookDlg *>(m_toolWindows[TOOL_LOGBOOK].data()))
        log->SetUserName(store.GetUserName());
}

// Changes the language by a restart: the choice is written to the profile, the new command line
// and the project's activation are kept, and only then is the close requested.
void CMainFrame::OnUiLanguage(int commandId)
{
    const int language = commandId - ID_LANGUAGE_FIRST;
    if (language < 0 || language > ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST || language == g_uiLanguage)
        return;
    // Tested again here, so a choice without its bundle is never written to the profile.
    if (!QFileInfo(g_programDir + CLanguageBundle::FileNameFor(language)).isFile())
        return;
    if (m_pProfile)
        m_pProfile->WriteInt(QStringLiteral("Basic"), QStringLiteral("LangMain"), language);
    // The program starts again with the open project, each argument kept
    // whole whatever blanks its path holds.
    QStringList arguments{QCoreApplication::applicationFilePath()};
    CTalDoc *doc = GetDocument();
    QString project;
    if (doc && doc->GetEngine() && !doc->GetEngine()->GetDatabasePath().isEmpty())
        project = doc->GetEngine()->GetDatabasePath();
    if (!project.isEmpty())
        arguments << project;
    g_restartCommandLine = arguments;
    // Reads the activation out of the open project, so it has to run before the close.
    KeepStateForRestart(project);
    RequestClose();
}

// Writes the record that RestoreStateAfterRestart() reads in the next run. Without a project both
// key lists are written empty, which also overwrites those of an earlier restart.
void CMainFrame::KeepStateForRestart(const QString &projectPath)
{
    CTalDoc *doc = GetDocument();
    if (!m_pProfile)
        return;
    m_pProfile->WriteInt(RESTART, QStringLiteral("Pending"), 1);
    m_pProfile->WriteString(RESTART, QStringLiteral("Project"), projectPath);
    m_pProfile->WriteString(
        RESTART, QStringLiteral("Texts"),
        doc && !projectPath.isEmpty() ? ActivatedKeysText(doc->m_store, TOPIC_TEXTS, TEXT_FIELD_STATE)
                                      : QString());
    m_pProfile->WriteString(
        RESTART, QStringLiteral("Codes"),
        doc && !projectPath.isEmpty()
            ? ActivatedKeysText(doc->m_store, TOPIC_CODEWORDS, CODE_FIELD_STATE)
            : QString());
}

// Does nothing unless a restart is pending, so an ordinary call costs no profile writes.
void CMainFrame::ForgetRestartState()
{
    if (!m_pProfile || m_pProfile->GetInt(RESTART, QStringLiteral("Pending"), 0) == 0)
        return;
    // The project is cleared first and the flag last. A record cut off in between still counts as
    // pending but names no project, and so activates nothing.
    for (const char *key : {"Project", "Texts", "Codes"})
        m_pProfile->WriteString(RESTART, QString::fromLatin1(key), QString());
    m_pProfile->WriteInt(RESTART, QStringLiteral("Pending"), 0);
}

// The result says whether a restart was pending, not whether anything was activated: it is true
// even when another project is open than the one recorded.
bool CMainFrame::RestoreStateAfterRestart(const QString &projectPath)
{
    if (!m_pProfile || m_pProfile->GetInt(RESTART, QStringLiteral("Pending"), 0) == 0)
        return false;
    const QString project = m_pProfile->GetString(RESTART, QStringLiteral("Project"));
    const QList<int> texts = KeysOfText(m_pProfile->GetString(RESTART, QStringLiteral("Texts")));
    const QList<int> codes = KeysOfText(m_pProfile->GetString(RESTART, QStringLiteral("Codes")));
    // The record is used once. It is cleared only after its three values have been read, and
    // before the project is compared, so it cannot take effect at a later start.
    ForgetRestartState();
    CTalDoc *doc = GetDocument();
    // The keys mean something only in the project they came from, so the path must match exactly.
    if (!doc || project.isEmpty() || project != projectPath)
        return true;
    for (int text : texts)
        doc->SetTextActivation(text, true, false);
    for (int code : codes)
        doc->SetCodeActivation(code, true, false, false, false);
    // The counts and the retrieval are brought up to date once, after all keys are set, and not at
    // all when both lists are empty.
    if (!texts.isEmpty() || !codes.isEmpty()) {
        doc->UpdateActiveCodingCounts(0);
        doc->RunRetrieval(doc->m_options, false);
    }
    UpdateStatusBar();
    return true;
}

void CMainFrame::RequestClose()
{
    PostClose();
}

void CMainFrame::OnDeactivate(int commandId)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // Each flag excludes only the other kind's command, so ID_DEACTIVATE_ALL sets both, while
    // ID_DEACTIVATE_TEXTS gives texts true and codes false.
    const bool texts = commandId != ID_DEACTIVATE_CODES;
    const bool codes = commandId != ID_DEACTIVATE_TEXTS;
    doc->DeactivateAll(true, texts, codes);
    UpdateStatusBar();
    if (m_pBrowser)
        m_pBrowser->UpdateLayout();
}

// Passes the address to the desktop as it is. The callers test scheme and host beforehand.
bool CMainFrame::OpenWebAddress(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void CMainFrame::OnOpenWebPage()
{
    const QUrl url(UiString(IDS_WEB_ADDRESS).trimmed());
    // Any text that is not a full http or https address makes the command do nothing, without a
    // message.
    if (IsWebAddress(url))
        OpenWebAddress(url);
}

// Decides for both the menu state and the handler. The check is off without a profile, with
// "Enabled" at 0, or when the version address is blank after trimming.
bool CMainFrame::IsUpdateCheckEnabled() const
{
    if (!m_pProfile)
        return false;
    if (m_pProfile->GetInt(UPDATE, QStringLiteral("Enabled"), 1) == 0)
        return false;
    return !m_pProfile->GetString(UPDATE, QStringLiteral("VersionAddress"),
                                  QStringLiteral(TALVER_VERSION_ADDRESS))
                .trimmed()
                .isEmpty();
}

void CMainFrame::OnCheckForUpdate()
{
    // IsUpdateCheckEnabled() is true only with a profile, so m_pProfile can be used below without
    // a test.
    if (!IsUpdateCheckEnabled() || (m_pVersionCheck && m_pVersionCheck->IsRunning()))
        return;
    const QUrl address(m_pProfile
                           ->GetString(UPDATE, QStringLiteral("VersionAddress"),
                                       QStringLiteral(TALVER_VERSION_ADDRESS))
                           .trimmed());
    // The checker is created at the first check and kept, with the frame as parent. The connection
    // is made along with it: connecting at every check would show the third result three times.
    if (!m_pVersionCheck) {
        m_pVersionCheck = new CVersionCheck(this);
        connect(m_pVersionCheck, &CVersionCheck::Finished, this,
                [this](int outcome, const QString &offered) {
                    // Comes before the outcome is looked at, because the branches below return
                    // early and would leave the busy cursor on.
                    unsetCursor();
                    if (outcome == CVersionCheck::FAILED) {
                        ShowMessage(UiString(IDS_UPDATE_FAILED), g_appTitle, MSG_OK | MSG_ICONERROR);
                        return;
                    }
                    if (outcome == CVersionCheck::NOT_NEWER) {
                        ShowMessage(UiString(IDS_NO_NEWER_RELEASE), g_appTitle,
                                    MSG_OK | MSG_ICONINFORMATION);
                        return;
                    }
                    const QString question =
                        UiFormat(UiString(IDS_NEWER_RELEASE), {ProgramRelease(), offered});
                    if (ShowMessage(question, g_appTitle, MSG_YESNO | MSG_ICONQUESTION) != ANSWER_YES)
                        return;
                    // Only https is accepted here, more strictly than in IsWebAddress(). Any other
                    // address is passed over without a message.
                    const QUrl page(m_pProfile
                                        ->GetString(UPDATE, QStringLiteral("DownloadPage"),
                                                    QStringLiteral(TALVER_DOWNLOAD_PAGE))
                                        .trimmed());
                    // The page is shown in the browser; nothing is fetched here.
                    if (page.isValid() && page.scheme().toLower() == QLatin1String("https")
                        && !page.host().isEmpty())
                        OpenWebAddress(page);
                });
    }
    // The window stays usable while the answer is awaited.
    setCursor(Qt::BusyCursor);
    // The busy cursor is set before the start, so that unsetCursor() comes after it even if the
    // result arrived during this call.
    m_pVersionCheck->Start(address, ReleaseNumber(ProgramRelease()));
}
