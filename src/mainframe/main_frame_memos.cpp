// The frame's side of the memo window, the logbook and the two options
// dialogs: opening memos (by command, by double click), storing the logbook,
// and applying the options.

#include "mainframe/main_frame.h"

#include "data/data_engine.h"
#include "mainframe/default_weight.h"
#include "mainframe/wait_cursor.h"

#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/browser_columns.h"
#include "panes/document_browser_wnd.h"
#include "panes/logbook_dlg.h"
#include "panes/memo_dlg.h"
#include "panes/memo_format.h"
#include "panes/object_tree_wnd.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/format_bar.h"
#include "ui/options_dlgs.h"
#include "ui/ui_utils.h"

#include <QDir>

namespace
{
constexpr int ID_NEW_MEMO_AT_SELECTION = 5797;
constexpr int ID_LOGBOOK = 33234;
constexpr int ID_PROJECT_OPTIONS = 33001;
constexpr int ID_PREFERENCES = 33136;
} // namespace

// Needs m_pCommands to exist already, since the table is used at once. Each update callback
// repeats the basic condition its handler starts from, so an entry is greyed in the same state in
// which the handler would return without doing anything.
void CMainFrame::AttachMemoCommands()
{
    CCommandTable &t = *m_pCommands;
    // The bars of the memo window and the logbook show the frame's images.
    CCharFormatBar::s_iconFor = [this](int command) {
        // The callback is held by the bar class, not by the frame's table, so the table is tested
        // and searched at each call. A command with no action gives an empty icon.
        QAction *action = m_pCommands ? m_pCommands->FindAction(command) : nullptr;
        return action ? action->icon() : QIcon();
    };
    t.SetHandler(ID_NEW_MEMO_AT_SELECTION, [this](int) { OnNewMemoAtSelection(); });
    // An open text id of 0 means no text is open, and a memo needs a text to be attached to.
    t.SetUpdate(ID_NEW_MEMO_AT_SELECTION, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc && doc->m_nOpenTextId != 0);
    });
    t.SetHandler(ID_LOGBOOK, [this](int) { OpenLogbook(); });
    t.SetUpdate(ID_LOGBOOK, [this](CCmdUI &ui) { ui.Enable(GetDocument() && GetDocument()->HasEngine()); });
    t.SetHandler(ID_PROJECT_OPTIONS, [this](int) { OnProjectOptions(); });
    t.SetUpdate(ID_PROJECT_OPTIONS, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
    t.SetHandler(ID_PREFERENCES, [this](int) { OnPreferences(); });
    t.SetUpdate(ID_PREFERENCES, [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); });
}

// Shows a memo in the single memo window, reusing it when it is open. True means the memo is on
// display. False covers a missing document, id 0, an unreadable row and a refused save of the memo
// shown before.
bool CMainFrame::OpenMemo(int memoId, bool newFlag)
{
    CTalDoc *doc = GetDocument();
    if (!doc || memoId == 0)
        return false;
    CWaitCursor wait;
    auto *open = qobject_cast<CMemoDlg *>(m_toolWindows[TOOL_MEMO].data());
    if (open) {
        // The memo shown is stored first; a refused write keeps it in the
        // window, with the user told.
        if (!open->SaveMemo())
            return false;
        // Reads straight into the cursor the window works on, replacing the row shown, so
        // SaveMemo() has to come first.
        if (!doc->m_store.ReadRow(TOPIC_MEMOS, memoId, open->MemoCursor(), true))
            return false;
        open->ShowMemo(newFlag);
        BringToolWindowForward(open);
        return true;
    }
    // The row is read before a window is made, so no window stays registered
    // without a memo.
    RowCursor probe;
    if (!doc->m_store.ReadRow(TOPIC_MEMOS, memoId, probe, true))
        return false;
    // The constructor gets the address of this pointer and may fill it. It stays null otherwise,
    // hence the test before Register().
    CMemoChangeListener *listener = nullptr;
    auto *memo = new CMemoDlg(this, this, &listener, newFlag);
    // The row already read is moved in before show(), so the window first appears with its memo.
    memo->MemoCursor() = std::move(probe);
    memo->m_tell = [this](const QString &text) { ShowMessage(text, QString(), MSG_ICONWARNING); };
    memo->m_tellRefusedSave = [this](const QString &text) { TellRefusedSaveKeptInWindow(text); };
    // FormatBar() is the frame's own bar here, not the memo window's. It is looked up at each
    // call, and without a bar both lists stay as they were passed in.
    memo->m_quickCodes = [this](QList<int> &ids, QStringList &texts) {
        if (CFormatBar *bar = FormatBar())
            bar->GetCodeList(ids, texts);
    };
    // From here on the next OpenMemo() finds this window in its slot and does not build a second
    // one.
    SetToolWindow(TOOL_MEMO, memo);
    if (listener)
        doc->m_panes.Register(listener);
    memo->FormatBar()->FillFontCombo(m_fontNames);
    memo->ApplyGuiFont(GetGuiFont());
    memo->show();
    return true;
}

// An id other than 0 opens that memo. Id 0 stands for a spot without a memo, and the point then
// decides where a new one is created.
void CMainFrame::OnMemoDefaultAction(int memoId, const QPoint &screenPoint)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    if (memoId != 0) {
        OpenMemo(memoId, false);
        return;
    }
    // An empty line of the memo column: a new memo at the start of that line.
    if (!m_pBrowser || !m_pBrowser->MemoColumn() || !doc->m_nOpenTextId)
        return;
    CWaitCursor wait;
    // The point comes in screen coordinates, while the line is searched by the height within the
    // column. With the column's top at 200 on the screen, a click at 500 becomes 300.
    const QPoint local = m_pBrowser->MemoColumn()->mapFromGlobal(screenPoint);
    const int position = m_pBrowser->LineStartAtY(local.y());
    if (position < 0)
        return;
    // The row is created first and then opened like any other memo, with the flag marking it as
    // new. Id 0 means none was created.
    const int id = doc->NewTextMemo(doc->m_nOpenTextId, position,
                                    m_pBrowser->ParagraphAt(position, true));
    if (id)
        OpenMemo(id, true);
}

// Ends in the same two steps as a double click on an empty line, but takes the position from the
// selection. Only its start counts: a selection from 120 to 180 puts the memo at 120.
void CMainFrame::OnNewMemoAtSelection()
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowser || !doc->m_nOpenTextId)
        return;
    CWaitCursor wait;
    int start = 0, end = 0;
    m_pBrowser->GetSelection(start, end);
    if (start < 0)
        return;
    const int id = doc->NewTextMemo(doc->m_nOpenTextId, start, m_pBrowser->ParagraphAt(start, true));
    if (id)
        OpenMemo(id, true);
}

// The stored logbook is loaded only when the window is created. An open window is just brought
// forward, so text not yet saved in it is not replaced by the stored one.
void CMainFrame::OpenLogbook()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    if (QWidget *open = m_toolWindows[TOOL_LOGBOOK]) {
        BringToolWindowForward(open);
        return;
    }
    auto *log = new CLogbookDlg(this, this);
    // A failed read has two meanings, told apart by the buffer: left empty, there is simply no
    // logbook to show; with bytes in it, the content is marked as damaged.
    if (!doc->GetSetupData(QStringLiteral("LOG"), log->LogbookBuffer()))
        log->SetDamaged(!log->LogbookBuffer().isEmpty());
    log->SetUserName(doc->m_store.GetUserName());
    // The result of the write goes back to the window, which can thus tell a stored logbook from a
    // refused one.
    log->m_store = [this] { return OnSaveLogbook(); };
    log->m_tell = [this](const QString &text) { ShowMessage(text, QString(), MSG_ICONWARNING); };
    log->m_tellRefusedSave = [this](const QString &text) { TellRefusedSaveKeptInWindow(text); };
    SetToolWindow(TOOL_LOGBOOK, log);
    log->FormatBar()->FillFontCombo(m_fontNames);
    log->FormatBar()->SetUiFont(GetGuiFont());
    log->show();
}

// Both the memo window and the logbook report here through m_tellRefusedSave. While the windows
// are closing with the project, the text passed in is not shown.
void CMainFrame::TellRefusedSaveKeptInWindow(const QString &text)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // Going with the project, the window does not stay open with the
    // words: where they are kept is told instead.
    if (m_editorWindowsGoing) {
        if (CDataEngine *engine = doc->GetEngine())
            engine->GetDatabase()->RefusalTold();
        return;
    }
    // The refusal is told here, with the words kept: not once more as
    // changes that were taken back.
    doc->TellRefusalKeptInWindow(text);
}

// Runs as the logbook's m_store callback, but finds the window through its slot, so it returns
// false once the window is gone. False also reports a write the document refused.
bool CMainFrame::OnSaveLogbook()
{
    CTalDoc *doc = GetDocument();
    auto *log = qobject_cast<CLogbookDlg *>(m_toolWindows[TOOL_LOGBOOK].data());
    if (!doc || !log)
        return false;
    // The store packs the bytes in place; the window keeps its own.
    QByteArray bytes = log->LogbookBuffer();
    // The local QByteArray shares its data with the window's buffer until one of them is written
    // to, so changes made to it here do not reach the window.
    return doc->SetSetupData(QStringLiteral("LOG"), bytes);
}

void CMainFrame::OnProjectOptions()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CProjectOptions &options = doc->m_options;
    CProjectOptionsDlg dialog(this);
    dialog.m_nChoice = options.m_nHitContext;
    dialog.m_nBefore = options.m_nContextBefore;
    dialog.m_nAfter = options.m_nContextAfter;
    // The result of exec() is not looked at: whatever the dialog's members hold afterwards is
    // copied back, unlike in OnPreferences(), where leaving without accepting discards everything.
    dialog.exec();
    options.m_nHitContext = dialog.m_nChoice;
    options.m_nContextBefore = dialog.m_nBefore;
    options.m_nContextAfter = dialog.m_nAfter;
}

// The dialog is filled from three places: the project's options, the program's globals and the
// profile. It edits copies, so a cancel changes none of them.
void CMainFrame::OnPreferences()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CProjectOptions &options = doc->m_options;
    CPreferencesDlg dialog(this);
    dialog.m_bConfirmDelete = options.m_bConfirmDelete;
    dialog.m_bTableWithSubcodes = options.m_bTableWithSubcodes;
    dialog.m_nDefaultWeight = options.m_nDefaultWeight;
    dialog.m_bKeepImportedRtf = options.m_bKeepImportedRtf;
    dialog.m_bDeleteSettingsOnExit = g_deleteSettingsOnExit;
    // With no profile entry the tree counts as on the left (1) and the big font as off (0).
    dialog.m_bTreeLeft = m_pProfile->GetInt(QStringLiteral("MainWindow"), QStringLiteral("TreeLeft"), 1) != 0;
    dialog.m_bBigFont = m_pProfile->GetInt(QStringLiteral("MainWindow"), QStringLiteral("BigFont"), 0) != 0;
    dialog.m_bUniqueCodeNames = options.m_bUniqueCodeNames;
    dialog.m_bHideCodeCounts = options.m_bHideCodeCounts;
    dialog.m_nQuickCodeCount = options.m_nQuickCodeCount;
    dialog.m_bActivateSubcodes = options.m_bActivateSubcodes;
    dialog.m_backupDir = g_backupDir;
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyPreferences(dialog);
}

// Takes over the values of an accepted dialog. The default weight is missing from the plain
// assignments because it goes through ChangeDefaultWeight().
void CMainFrame::ApplyPreferences(const CPreferencesDlg &dialog)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWaitCursor wait;
    CProjectOptions &options = doc->m_options;
    options.m_bConfirmDelete = dialog.m_bConfirmDelete;
    options.m_bTableWithSubcodes = dialog.m_bTableWithSubcodes;
    options.m_bKeepImportedRtf = dialog.m_bKeepImportedRtf;
    g_deleteSettingsOnExit = dialog.m_bDeleteSettingsOnExit;
    options.m_bUniqueCodeNames = dialog.m_bUniqueCodeNames;
    options.m_bHideCodeCounts = dialog.m_bHideCodeCounts;
    options.m_nQuickCodeCount = dialog.m_nQuickCodeCount;
    options.m_bActivateSubcodes = dialog.m_bActivateSubcodes;

    // The weight is clamped first: 130 becomes 100 and -5 becomes 0. The change stands left of &&
    // so that it also happens with the weight filter off; only a change with the filter on reruns
    // the retrieval.
    if (ChangeDefaultWeight(*this, qBound(0, dialog.m_nDefaultWeight, 100)) && options.m_bWeightFilter)
        doc->RunRetrieval(options, false);
    g_quickCodeLimit = options.m_nQuickCodeCount;
    // The flag holds the value last applied, so the column widths are worked out again only when
    // the setting really differs.
    if (g_uiFlags[0] != options.m_bHideCodeCounts) {
        g_uiFlags[0] = options.m_bHideCodeCounts;
        if (auto *tree = qobject_cast<CObjectTreeWnd *>(m_pCodeTree))
            tree->ApplyColumnWidths();
    }
    m_pProfile->WriteInt(QStringLiteral("MainWindow"), QStringLiteral("TreeLeft"), dialog.m_bTreeLeft ? 1 : 0);
    m_pProfile->WriteInt(QStringLiteral("MainWindow"), QStringLiteral("BigFont"), dialog.m_bBigFont ? 1 : 0);

    // The normalized form goes to both the global and the profile, so the two agree.
    g_backupDir = NormalizeBackupFolder(dialog.m_backupDir);
    m_pProfile->WriteString(QStringLiteral("MainWindow"), QStringLiteral("BackUpExtDir"), g_backupDir);
    // The folder is already stored at this point: a missing one is reported but stays set. An
    // empty one passes without a message.
    if (!g_backupDir.isEmpty() && !QDir(g_backupDir).exists())
        ShowMessage(UiFormat(UiString(101068), {g_backupDir}), QString(), MSG_ICONERROR);
    UpdateStatusBar();
}
