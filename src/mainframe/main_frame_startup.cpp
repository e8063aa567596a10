// Start-up of the frame, the choice and opening of the project, closing a
// project and closing the program.

#include "mainframe/main_frame.h"
#include "mainframe/kept_words.h"
#include "mainframe/tool_window_keys.h"
#include "mainframe/wait_cursor.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/row_cursor.h"
#include "data/plain_text_cache.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "panes/browser_edit_source.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/pane_wnd.h"
#include "panes/tree_headers.h"
#include "shell/app_globals.h"
#include "shell/nobody_answers.h"
#include "ui/format_bar.h"
#include "ui/redit4list.h"
#include "ui/splash.h"
#include "ui/splitter_wnd_ex.h"
#include "ui/start_dlg.h"
#include "ui/stored_settings_window.h"
#include "ui/tip_dlg.h"
#include "platform/display_loss.h"
#include "platform/file_utils.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "platform/temp_file_layer.h"
#include "platform/ui_strings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QEventLoop>

#include <algorithm>

namespace
{
// Added to the message of a refused write-back: the words are not lost; where
// the disk had no room, and where something else refused them.
constexpr int IDS_EDITED_TEXT_KEPT = 142200;
constexpr int IDS_EDITED_TEXT_KEPT_NOT_FOR_ROOM = 180200;
// The question before a text whose words could not be stored is closed:
// what of them the project holds (nothing since editing began, or the text
// as it was stored for a mark made among the typed words), then the choices:
// save again, give the words up, or keep the text open.
constexpr int IDS_CLOSE_UNSAVED_TEXT = 142620;
constexpr int IDS_CLOSE_PARTLY_SAVED_TEXT = 180201;
constexpr int IDS_CLOSE_CHOICES_MAKE_ROOM = 180202;
constexpr int IDS_CLOSE_CHOICES = 180203;
// What became of such words when nobody was there to answer that question:
// kept in a file, or (the reason) lost.
constexpr int IDS_EDITED_WORDS_IN_FILE = 180400;
constexpr int IDS_EDITED_WORDS_LOST = 180401;
constexpr int IDS_EDITOR_WORDS_IN_FILE = 181200;
constexpr int IDS_EDITOR_WORDS_LOST = 181201;

// Nobody is there to choose: an end from outside runs, or the display is gone.
bool NobodyToAsk()
{
    return CNobodyAnswers::IsWatching() || IsDisplayLost();
}

// What writing an edited text back came to.
struct EditedTextWrite {
    bool written = false;        // the text's row (the marks are left alone without it)
    bool codingsChanged = false; // a coding was moved or deleted
    // Marks whose words the edit took, kept in the project with an empty
    // range while editing goes on (see WriteEditedText).
    QList<std::pair<int, int>> parked;
    QList<KeptCodingPlace> parkedKept;
};

// A coding or link whose words are gone, given an empty range at `at`.
void ParkMark(CTalDoc &doc, int topic, int id, int at)
{
    RowCursor row;
    if (!doc.m_store.ReadRow(topic, id, row, false))
        return;
    const bool coding = topic == TOPIC_CODINGS;
    row.SetInt(coding ? CodingField::START_CHAR : LinkField::START_CHAR, at);
    row.SetInt(coding ? CodingField::FINISH_CHAR : LinkField::FINISH_CHAR, at);
    if (row.WriteRow(false, false))
        doc.NotifyRowChanged(topic, id);
}

// Writes the edited text into its row and every mark the edit moved or
// removed, as the browser hands them out. While editing goes on
// (`parkRemoved`), a coding, link or kept coding whose words the edit took is
// not deleted but given an empty range: an undo may still bring its words
// back, and with them the mark, which must then still be in the project.
EditedTextWrite WriteEditedText(CTalDoc &doc, CBrowserEditSource &browser, int textId,
                                bool parkRemoved)
{
    EditedTextWrite out;
    RowCursor row;
    if (!textId || !doc.m_store.ReadRow(TOPIC_TEXTS, textId, row, true))
        return out;
    const int length = browser.GetEditedTextLength();
    SetRowBlob(row, TEXT_FIELD_TEXT, browser.StreamOutEditedRtf());
    row.SetInt(TEXT_FIELD_SIZE, length);
    out.written = row.WriteRow(true, false);
    doc.DropPlainText(textId);
    if (!out.written)
        return out;
    const auto parkAt = [length](int start) { return std::clamp(start, 0, length); };
    // A coding or link whose words the edit took.
    const auto removed = [&](int topic, int id, int start) {
        if (!parkRemoved) {
            doc.DeleteObject(topic, id);
            return;
        }
        ParkMark(doc, topic, id, parkAt(start));
        out.parked.append({topic, id});
    };

    CodingRow coding;
    bool deleted = false;
    for (bool reset = true; browser.NextChangedCoding(coding, deleted, reset); reset = false) {
        out.codingsChanged = true;
        if (deleted)
            removed(TOPIC_CODINGS, coding.id, coding.startChar);
        else
            doc.UpdateCodingFromEdit(coding);
    }

    int memoId = 0;
    int position = 0;
    for (bool reset = true; browser.NextChangedMemo(memoId, position, deleted, reset);
         reset = false) {
        if (deleted) {
            doc.DeleteObject(TOPIC_MEMOS, memoId);
            continue;
        }
        RowCursor memo;
        if (doc.m_store.ReadRow(TOPIC_MEMOS, memoId, memo, false)) {
            memo.SetInt(MEMO_FIELD_POS, position);
            memo.SetInt(MEMO_FIELD_PARAGRAPH, browser.ParagraphAt(position));
            memo.WriteRow(false, false);
        }
    }

    LinkRow link;
    for (bool reset = true; browser.NextChangedLink(link, deleted, reset); reset = false) {
        if (deleted)
            removed(TOPIC_LINKS, link.id, link.startChar);
        else
            doc.UpdateLinkFromEdit(link);
    }
    // After the codings' walk, which laid out the edited text's paragraphs.
    QList<KeptCodingPlace> kept = browser.TakeMovedKeptCodings();
    if (parkRemoved) {
        for (KeptCodingPlace &place : kept) {
            if (!place.deleted)
                continue;
            out.parkedKept.append(place);
            place.deleted = place.newWords = false;
            place.startChar = place.finishChar = parkAt(place.startChar);
        }
    }
    doc.MoveReplacedCodingsWithEdit(textId, kept);
    return out;
}

// Lets the windows under a closing splash or dialog repaint for a moment.
void PaintFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // Nothing to wait for while painting is not allowed (the display is gone,
    // or an end waits for the command in progress).
    while (MayPumpPaintEvents() && clock.elapsed() < milliseconds)
        PumpPaintEvents();
}

// Where a new tool window without a stored place opens: cascaded from the
// frame's corner past the tool windows already open.
QPoint CascadePosition(const QWidget &frame, const QList<QWidget *> &open, const QWidget *window)
{
    constexpr int STEP = 28;
    const QPoint base = frame.geometry().topLeft() + QPoint(2 * STEP, 3 * STEP);
    QList<QPoint> taken;
    for (const QWidget *other : open)
        if (other && other != window && other->isVisible())
            taken << other->pos();
    const QScreen *where = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    const QRect area = where ? where->availableGeometry() : QRect();
    QPoint place = base;
    for (int step = 0; step <= int(open.size()); ++step) {
        place = base + QPoint(step * STEP, step * STEP);
        // Near the screen's corner again rather than off the screen.
        if (area.isValid() && (place.x() + window->width() > area.right() ||
                               place.y() + window->height() > area.bottom()))
            place = area.topLeft() + QPoint(STEP, STEP) * (step % 8);
        const bool free = std::none_of(taken.cbegin(), taken.cend(), [&](const QPoint &p) {
            return (p - place).manhattanLength() < STEP / 2;
        });
        if (free)
            break;
    }
    return place;
}

} // namespace

bool IsOldestFormatPath(const QString &path)
{
    return path.right(3).compare(QLatin1String("t2k"), Qt::CaseInsensitive) == 0;
}

void CMainFrame::PumpPaintMessages()
{
    PumpPaintEvents();
}

void CMainFrame::UpdateStatusBar()
{
    if (m_pStatusBar)
        m_pStatusBar->UpdateContents(GetDocument());
}

bool CMainFrame::ShowWaitPopup(int icon)
{
    return m_waitPopup.Show(icon);
}

void CMainFrame::CloseWaitPopup()
{
    m_waitPopup.Close();
}

void CMainFrame::CloseSplash()
{
    if (g_pSplash) {
        CloseStartupSplash();
        PaintFor(100);
    }
}

void CMainFrame::ShowTipWindow()
{
    if (m_pTipWnd)
        return;
    m_pTipWnd = new CTipDlg(this, &m_pTipWnd);
    m_pTipWnd->m_bStartup = true;
    TakeKeysWhenShown(m_pTipWnd);
    m_pTipWnd->show();
}

bool CMainFrame::RunStartDialog(StartChoice &choice)
{
    CStartDlg dialog(this);
    dialog.m_strUser = choice.user;
    dialog.m_userNames = choice.users;
    dialog.m_recentPaths = choice.recent;
    dialog.m_nChoice = choice.choice;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        choice.user = dialog.m_strUser;
        choice.users = dialog.m_userNames;
        choice.choice = dialog.m_nChoice;
        choice.path = dialog.m_strPath;
    }
    return accepted;
}

void CMainFrame::SetToolWindow(int slot, QWidget *window)
{
    if (slot < 0 || slot >= TOOL_WINDOW_COUNT)
        return;
    // A window that has no place of its own yet (none stored) opens below
    // and to the right of those already open instead of on top of them.
    if (window && !window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        QList<QWidget *> open;
        for (const QPointer<QWidget> &other : m_toolWindows)
            open << other.data();
        window->move(CascadePosition(*this, open, window));
    }
    TakeKeysWhenShown(window);
    m_toolWindows[slot] = window;
}

QWidget *CMainFrame::GetToolWindow(int slot) const
{
    if (slot == TOOL_TIP && m_pTipWnd)
        return m_pTipWnd;
    return slot >= 0 && slot < TOOL_WINDOW_COUNT ? m_toolWindows[slot].data() : nullptr;
}

QString CMainFrame::ChooseProjectPath(bool &fromCommandLine)
{
    CTalDoc *doc = GetDocument();
    if (fromCommandLine && doc && !doc->m_strProjectPath.isEmpty()) {
        const QString path = doc->m_strProjectPath;
        doc->m_strProjectPath.clear();
        // No start dialog names a user: the coding filter shows the current one.
        if (m_pBrowser)
            m_pBrowser->SetFilterUser(doc->m_store.GetUserName());
        return path;
    }
    fromCommandLine = false;

    StartChoice choice;
    choice.user = doc ? doc->m_store.GetUserName() : QString();
    choice.users = ReadUserList();
    choice.recent = m_recentProjects;
    choice.choice = 1;
    CloseSplash();
    RunStartDialog(choice);
    PumpPaintMessages();

    if (doc) {
        if (!choice.user.isEmpty())
            doc->m_store.SetUserName(choice.user);
        const QString current = doc->m_store.GetUserName();
        bool known = current.isEmpty();
        for (const QString &name : std::as_const(choice.users))
            known = known || name.compare(current, Qt::CaseInsensitive) == 0;
        if (!known)
            choice.users.append(current);
        SaveUserList(choice.users);
    }

    if (choice.choice == 1)
        return choice.path.isEmpty() ? PromptForFile(FILE_OPEN_PROJECT, QString()) : choice.path;
    return PrepareNewProjectFile(PromptForFile(FILE_NEW_PROJECT, QString()));
}

void CMainFrame::OnDeferredStartup()
{
    CTalDoc *doc = GetDocument();
    if (!doc || m_startupDone || m_shutDown)
        return;
    m_startupDone = true;
    m_startupTimer.stop();

    doc->SetFrame(this);
    doc->SetTitle(g_appTitle.isEmpty() ? QCoreApplication::applicationName() : g_appTitle);

    // From now on every change of the project reaches the panes.
    doc->m_panes.Register(m_pDocumentTree);
    if (auto *codeTree = qobject_cast<CCodeTreeWnd *>(m_pCodeTree)) {
        // The count column follows the project option read with the settings.
        codeTree->SetTopicStore(&doc->m_store);
        codeTree->Header()->UpdateColumnWidths();
        codeTree->RecalcLayout();
    }
    doc->m_panes.Register(m_pCodeTree);
    doc->m_panes.Register(m_pDocumentBrowser);
    doc->m_panes.Register(m_pRetrievedSegments);

    CloseSplash();
    PumpPaintMessages();
    ReportDamagedResources();
    {
        CWaitCursor wait;
        PumpPaintMessages();
        LoadWordFrequencySettings();
    }

    QString path;
    if (!OpenChosenProject(true, path))
        return;

    // A restart for another interface language goes on as before it.
    const bool restarted =
        RestoreStateAfterRestart(doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : path);
    if (!restarted && m_pProfile &&
        m_pProfile->GetInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 1) != 0)
        ShowTipWindow();
}

bool CMainFrame::OpenChosenProject(bool fromCommandLine, QString &path)
{
    // A project that does not open is explained by the document; the user
    // then chooses again instead of losing the program without a word.
    while (true) {
        path = ChooseProjectPath(fromCommandLine);
        if (path.isEmpty()) {
            PostClose();
            return false;
        }
        CDataEngine *engine = GetDocument()->OpenProjectFile(path, QStringLiteral("MAIN"));
        fromCommandLine = false;
        // A project whose tables cannot be read is explained and closed
        // again by the document.
        if (engine && OpenStartupProject(engine, path))
            return true;
    }
}

bool CMainFrame::OpenStartupProject(CDataEngine *engine, const QString &path)
{
    CTalDoc *doc = GetDocument();
    m_pEngineInFlight = engine;
    CWaitCursor wait;
    doc->ClearProjectData();
    PumpPaintMessages();
    ShowWaitPopup(0);
    m_pEngineInFlight = nullptr;
    const bool opened = doc->OnProjectOpened(engine, IsOldestFormatPath(path));
    CloseWaitPopup();
    UpdateStatusBar();
    if (opened && doc->GetEngine())
        AddRecentProject(doc->GetEngine()->GetDatabasePath());
    CloseSplash();
    return opened;
}

void CMainFrame::PostClose()
{
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::AddRecentProject(const QString &path)
{
    if (path.isEmpty())
        return;
    m_recentProjects.removeOne(path);
    m_recentProjects.prepend(path);
    while (m_recentProjects.size() > MAX_RECENT_PROJECTS)
        m_recentProjects.removeLast();
}

bool CMainFrame::CloseProject()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return true;
    // Words the disk already refused are decided on before any window is
    // touched, so that keeping them keeps everything as it was.
    if (m_writeBackRefused && !ReleaseEditedText())
        return false;
    doc->SaveSettings();

    // Editors with changes of their own store them first, so that nothing
    // the user typed is lost with the window; and the windows' settings,
    // which their close would store.
    StoreOrKeepEditorWords();
    StoreToolWindowSettings();
    for (int slot = 0; slot < TOOL_WINDOW_COUNT; ++slot) {
        if (slot == TOOL_TIP) {
            delete m_pTipWnd; // clears the slot itself
            m_pTipWnd = nullptr;
        }
        if (QWidget *window = m_toolWindows[slot]) {
            m_toolWindows[slot] = nullptr;
            delete window;
        }
    }

    // The edited text is written last, as it always was.
    if (!ReleaseEditedText())
        return false;
    doc->ClearProjectData();
    // What a command said about this project is no word on the next one.
    if (QStatusBar *bar = StatusBar())
        bar->clearMessage();
    UpdateStatusBar();
    PumpPaintMessages();
    return true;
}

bool CMainFrame::LeaveEditMode(bool sayRefusal)
{
    return StoreEditedText(false, sayRefusal);
}

bool CMainFrame::StoreEditedWords()
{
    // Nothing typed since the words were stored, or this is their store.
    if (m_storingEditedText || !IsEditingText() || !m_pBrowserEdit->HasUnstoredEdits())
        return true;
    return StoreEditedText(true, true);
}

bool CMainFrame::StoreEditedText(bool keepEditing, bool sayRefusal)
{
    CTalDoc *doc = GetDocument();
    CBrowserEditSource *browser = m_pBrowserEdit;
    auto editedRange = doc ? doc->m_editedCodingRange : nullptr;
    if (doc)
        doc->m_editedCodingRange = nullptr;
    if (!doc || !browser || !browser->IsEditMode())
        return false;
    CWaitCursor wait;
    // Edit mode also ends outside commands (another text opened from a tree).
    CCommandScope command;
    // Windows repaint now, before the text is taken: from then until its
    // marks are written nothing else may run.
    PumpPaintMessages();

    const int textId = doc->m_nOpenTextId;
    // Search hits in the text hold positions of the stored text.
    CTopic *hits = doc->m_store.GetTopic(TOPIC_SEARCH_HITS);
    const auto before = textId && hits && hits->GetRowCount() > 0
                            ? doc->GetPlainTextCache().Get(textId)
                            : nullptr;

    // The text and every mark it moved are one write: should the file
    // refuse any of it, file and memory stay as they were, and the editor
    // keeps edit mode, its words, marks and undo steps.
    EditedTextWrite write;
    bool committed = false;
    bool stored = false;
    // Stored inside a larger write that may still be refused, the marks go
    // on waiting to be written, or a refusal would leave them unwritten.
    const bool ownWrite = !doc->GetEngine() || !doc->GetEngine()->GetDatabase()->InTransaction();
    m_storingEditedText = true;
    browser->BeginWriteBack();
    {
        // A refusal is told below, naming the text and what refused it.
        CBulkWriteScope scope(*doc);
        scope.LeaveRefusalToCaller();
        write = WriteEditedText(*doc, *browser, textId, keepEditing);
        // Which marks wait with an empty range goes to the file with them.
        if (write.written && (!write.parked.isEmpty() || !write.parkedKept.isEmpty() ||
                              !m_parkedMarks.isEmpty() || !m_parkedKeptCodings.isEmpty()))
            doc->NoteParkedMarks(textId, write.parked, write.parkedKept);
        // A query's result keeps rows of its own for its passages, made from
        // the codings where they stood: it is made again from where they
        // stand now, in the same write.
        if (write.written && write.codingsChanged &&
            doc->m_options.m_nMode != RETRIEVAL_ACTIVATED)
            doc->RunRetrieval(doc->m_options, false);
        committed = scope.Commit();
        stored = committed && write.written;
        if (stored) {
            // The windows hear of the marks' new rows as the write ends.
            if (keepEditing && !ownWrite)
                browser->EndWriteBack(false);
            else
                browser->EndWriteBack(true, keepEditing);
            m_parkedMarks = write.parked;
            m_parkedKeptCodings = write.parkedKept;
            if (!keepEditing) {
                doc->m_releaseEditedText = nullptr;
                if (CFormatBar *formatBar = FormatBar())
                    formatBar->SetEditMode(false);
                browser->SetEditMode(false);
                browser->ApplyLinkFormat();
            }
        }
    }
    m_storingEditedText = false;
    m_writeBackRefused = !stored;
    if (!stored || keepEditing)
        doc->m_editedCodingRange = editedRange;
    if (!stored) {
        browser->EndWriteBack(false);
        // What refused the write: the refusal a single write noted, or the
        // one the refused commit kept.
        CSqlError cause;
        if (CDataEngine *engine = doc->GetEngine()) {
            CSqlDatabase *db = engine->GetDatabase();
            cause = db->Refusal().IsError() ? db->Refusal() : engine->LastError();
            m_editRefusal = {QDir::toNativeSeparators(engine->GetPath(true)),
                             FailureReasonText(cause), CSqlDatabase::IsRefusalForRoom(cause)};
            if (committed)
                db->RefusalTold();
        }
        // Stored inside a larger write, whose own refusal is told by it.
        if (sayRefusal && (committed || ownWrite))
            ShowMessage(EditedTextRefusal(STR_EDITED_TEXT_NOT_SAVED) + QStringLiteral("\n\n") +
                            UiString(m_editRefusal.forRoom ? IDS_EDITED_TEXT_KEPT
                                                           : IDS_EDITED_TEXT_KEPT_NOT_FOR_ROOM),
                        QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    m_editedWordsStored = keepEditing;
    if (before)
        if (const auto after = doc->GetPlainTextCache().Get(textId))
            MoveSearchHitsWithEdit(textId, before->text, after->text, after->bounds);
    return true;
}

QString CMainFrame::EditedTextRefusal(int format) const
{
    CTalDoc *doc = GetDocument();
    const QString name =
        doc ? doc->m_store.GetRowText(TOPIC_TEXTS, doc->m_nOpenTextId, false) : QString();
    return UiFormat(UiString(format), {name, m_editRefusal.project, m_editRefusal.reason});
}

bool CMainFrame::IsEditingText() const
{
    return m_pBrowserEdit && m_pBrowserEdit->IsEditMode();
}

bool CMainFrame::ReleaseEditedText(const std::function<bool()> &mayAsk)
{
    // Stored as usual when the disk takes it: no question then.
    if (!IsEditingText() || LeaveEditMode(false))
        return true;
    // Nobody to ask: the words are kept, never dropped unseen.
    if (mayAsk && !mayAsk())
        return false;
    // Nobody there to make room or to choose, as at the end of the session
    // or with the display gone: waiting would hold the end for ever. The
    // words go to a file of their own, and the text closes as No closes it.
    if (NobodyToAsk()) {
        KeepRefusedWords();
        return true;
    }
    const QString question =
        EditedTextRefusal(m_editedWordsStored ? IDS_CLOSE_PARTLY_SAVED_TEXT
                                              : IDS_CLOSE_UNSAVED_TEXT) +
        QStringLiteral("\n\n") +
        UiString(m_editRefusal.forRoom ? IDS_CLOSE_CHOICES_MAKE_ROOM : IDS_CLOSE_CHOICES);
    switch (ShowMessage(question, QString(), MSG_YESNOCANCEL | MSG_ICONWARNING)) {
    case ANSWER_YES:
        // A second refusal is said, and everything stays open.
        return LeaveEditMode();
    case ANSWER_NO:
        DiscardEditedText();
        return true;
    default:
        return false;
    }
}

void CMainFrame::DiscardEditedText()
{
    if (!IsEditingText())
        return;
    m_writeBackRefused = false;
    CTalDoc *doc = GetDocument();
    if (doc) {
        doc->m_editedCodingRange = nullptr;
        doc->m_releaseEditedText = nullptr;
        doc->m_editedCodingKept = nullptr;
    }
    if (CFormatBar *formatBar = FormatBar())
        formatBar->SetEditMode(false);
    m_pBrowserEdit->SetEditMode(false);
    // Marks whose words were gone when the text was last stored go now, as
    // they would have gone when editing ended.
    DropParkedMarks();
    // The editor holds words the project does not: the stored text again.
    if (m_pBrowser && doc && doc->m_nOpenTextId) {
        m_pBrowser->ClearText();
        m_pBrowser->OpenObject(TOPIC_TEXTS, doc->m_nOpenTextId);
    }
}

void CMainFrame::DropParkedMarks()
{
    CTalDoc *doc = GetDocument();
    const QList<std::pair<int, int>> parked = std::exchange(m_parkedMarks, {});
    QList<KeptCodingPlace> kept = std::exchange(m_parkedKeptCodings, {});
    if (!doc || (parked.isEmpty() && kept.isEmpty()))
        return;
    doc->DropParkedMarks(doc->m_nOpenTextId, parked, kept);
}

void CMainFrame::OnToggleEditMode()
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowserEdit)
        return;
    if (m_pBrowserEdit->IsEditMode()) {
        LeaveEditMode();
        return;
    }
    if (doc->IsTextLocked(doc->m_nOpenTextId))
        return;
    EnterEditMode();
}

bool CMainFrame::EnterEditMode()
{
    if (!m_pBrowserEdit || !GetDocument() || !GetDocument()->m_nOpenTextId ||
        m_pBrowserEdit->IsEditMode())
        return false;
    m_writeBackRefused = false;
    m_editedWordsStored = false;
    m_parkedMarks.clear();
    m_parkedKeptCodings.clear();
    if (CFormatBar *formatBar = FormatBar())
        formatBar->SetEditMode(true);
    m_pBrowserEdit->SetEditMode(true);
    // Until editing ends the stored ranges of the text's codings are the old
    // ones: what a new coding replaces is decided on the edited text.
    GetDocument()->m_editedCodingRange = [this](int id, int &start, int &finish) {
        return m_pBrowserEdit && m_pBrowserEdit->IsEditMode()
                   ? m_pBrowserEdit->EditedCodingRange(id, start, finish)
                   : 0;
    };
    // Another text opens only once the typed words are stored or given up.
    GetDocument()->m_releaseEditedText = [this] { return ReleaseEditedText(); };
    // What is kept of the text's codings for an undo moves with the edit too.
    m_pBrowserEdit->FollowKeptCodings(
        GetDocument()->ReplacedCodingsOfText(GetDocument()->m_nOpenTextId));
    GetDocument()->m_editedCodingKept = [this](int action, int codingId) {
        if (m_pBrowserEdit && m_pBrowserEdit->IsEditMode())
            m_pBrowserEdit->FollowKeptCoding(action, codingId);
    };
    // Nothing is written at a position of the typed words before they are
    // stored themselves.
    GetDocument()->m_storeEditedWords = [this] { return StoreEditedWords(); };
    return true;
}

const QList<int> &CMainFrame::PendingEditorSlots()
{
    static const QList<int> editors = {TOOL_DICTIONARY, TOOL_MEMO, TOOL_LOGBOOK, TOOL_MODELER_1,
                                       TOOL_MODELER_2};
    return editors;
}

bool CMainFrame::SavePendingEditors()
{
    // A name typed into a tree's or list's name editor is taken as losing
    // the focus would take it.
    if (CREdit4List *editor = CREdit4List::Active())
        editor->EndEdit(true);
    bool stored = true;
    for (int slot : PendingEditorSlots())
        if (auto *editor = dynamic_cast<CPendingEditor *>(m_toolWindows[slot].data()))
            stored = editor->SavePendingEdits() && stored;
    return stored;
}

bool CMainFrame::StoreOrKeepEditorWords()
{
    // The editor windows go after this: the frame says where the words they
    // could not store went, so that none claims to stay open with them.
    m_editorWindowsGoing = true;
    const bool stored = SavePendingEditors();
    m_editorWindowsGoing = false;
    return stored || KeepRefusedWords();
}

bool CMainFrame::KeepRefusedWords()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return true;
    const QString project = doc->GetEngine() ? doc->GetEngine()->GetDatabasePath() : QString();
    // Beside the project, or in the data folder when that folder takes none.
    const QStringList folders = {QFileInfo(project).absolutePath(), g_dataDir};
    bool allKept = true;

    if (IsEditingText() && m_writeBackRefused && NobodyToAsk()) {
        const QString name = doc->m_store.GetRowText(TOPIC_TEXTS, doc->m_nOpenTextId, false);
        const KeptWordsFile kept =
            KeepWordsInFile(project, name, m_pBrowserEdit->StreamOutEditedRtf(), folders);
        allKept = !kept.path.isEmpty();
        ShowMessage(allKept ? UiFormat(UiString(IDS_EDITED_WORDS_IN_FILE),
                                       {QDir::toNativeSeparators(kept.path)})
                            : UiFormat(UiString(IDS_EDITED_WORDS_LOST), {kept.error}),
                    QString(), MSG_ICONERROR);
        // Without a display the windows stay as they are until the process
        // ends; otherwise the text closes as No closes it.
        if (IsDisplayLost())
            m_writeBackRefused = false;
        else
            DiscardEditedText();
    }

    for (int slot : PendingEditorSlots()) {
        auto *editor = dynamic_cast<CPendingEditor *>(m_toolWindows[slot].data());
        QString holder;
        QByteArray rtf;
        if (!editor || !editor->RefusedWords(holder, rtf))
            continue;
        const KeptWordsFile kept = KeepWordsInFile(project, holder, rtf, folders);
        allKept = !kept.path.isEmpty() && allKept;
        editor->RefusedWordsKept();
        ShowMessage(kept.path.isEmpty()
                        ? UiFormat(UiString(IDS_EDITOR_WORDS_LOST), {holder, kept.error})
                        : UiFormat(UiString(IDS_EDITOR_WORDS_IN_FILE),
                                   {holder, QDir::toNativeSeparators(kept.path)}),
                    QString(), MSG_ICONERROR);
    }
    return allKept;
}

void CMainFrame::StoreToolWindowSettings()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *stored = dynamic_cast<CStoredSettingsWindow *>(window);
        if (!stored || window == this)
            continue;
        for (QWidget *parent = window->parentWidget(); parent; parent = parent->parentWidget())
            if (parent == this) {
                stored->StoreWindowSettings();
                break;
            }
    }
}

bool CMainFrame::SaveForSession(const std::function<bool()> &mayAsk)
{
    if (m_shutDown)
        return true;
    // One command: what it writes, and a refusal of it, is told once at its
    // end, and an end of the program that comes meanwhile waits for it.
    CCommandScope command;
    bool kept = false;
    if (CTalDoc *doc = GetDocument()) {
        doc->SaveSettings();
        SavePendingEditors();
        StoreToolWindowSettings();
        // The edited text is written back and editing goes on; words the
        // disk refuses are kept or given up as on any close.
        const bool editing = IsEditingText();
        kept = editing && !ReleaseEditedText(mayAsk);
        if (editing && !kept && !m_pBrowserEdit->IsEditMode() && doc->m_nOpenTextId)
            EnterEditMode();
    }
    SaveSplitterSizes();
    SaveSettings();
    return !kept;
}

bool CMainFrame::EndWithoutDisplay()
{
    // After a finished close nothing is left to store. A close still running
    // stands in a question of its own (its paint pumps are held): what it has
    // not stored yet is stored here, as it would be without the close.
    if (m_shutDown && !PaintPumpsHeld())
        return true;
    m_shutDown = true;
    m_startupTimer.stop();
    m_barUpdateTimer.stop();
    // What closing the project stores, in the same order, without the
    // windows: they stay as they are until the process ends. Messages,
    // paint pumps and the wait cursor leave themselves out now.
    bool stored = true;
    CTalDoc *doc = GetDocument();
    if (doc) {
        doc->SaveSettings();
        stored = StoreOrKeepEditorWords();
        StoreToolWindowSettings();
        if (IsEditingText())
            stored = ReleaseEditedText() && stored;
    }
    SaveSplitterSizes();
    SaveSettings();
    if (doc)
        stored = doc->CloseProjectFile() && stored;
    if (m_pEngineInFlight)
        stored = m_pEngineInFlight->Close() && stored;
    return stored;
}

bool CMainFrame::ShutDown()
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    // A loss of the display must not meet the close halfway, in a pump.
    const CHeldPaintPumps held;
    const bool startupPending = m_startupTimer.isActive();
    m_startupTimer.stop();
    m_barUpdateTimer.stop();
    if (!CloseProject()) {
        m_shutDown = false;
        if (startupPending)
            m_startupTimer.start();
        m_barUpdateTimer.start();
        return false;
    }
    SaveSplitterSizes();
    SaveSettings();
    // The panes outlive their views; both go now, the panes leaving the
    // document's registry as they do.
    DestroyLayout();
    for (CPaneWnd **pane :
         {&m_pDocumentTree, &m_pDocumentBrowser, &m_pRetrievedSegments, &m_pCodeTree}) {
        delete *pane;
        *pane = nullptr;
    }
    // The browser's other handles went with its pane: a box shown below
    // runs the event loop, and whatever asks for the browser there (the
    // keys' home) finds none.
    m_pBrowser = nullptr;
    m_pBrowserEdit = nullptr;
    // Closed while the window can still say that the last changes stayed
    // in the log beside the file.
    if (CTalDoc *doc = GetDocument())
        doc->CloseProjectFile();
    return true;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (!ShutDown()) {
        // The program goes on as it was: no restart later either.
        g_restartCommandLine.clear();
        ForgetRestartState();
        event->ignore();
        return;
    }
    event->accept();
}
