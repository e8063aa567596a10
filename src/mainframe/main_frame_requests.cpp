// The frame's answers to the requests of panes, lists and tool windows, and
// the hooks the document calls on the frame.

#include "mainframe/main_frame.h"
#include "tools/search_hit_service.h"

#include "mainframe/wait_cursor.h"

#include "data/field_requests.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/pane_observer.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/code_toolbar_dlg.h"
#include "platform/display_loss.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/format_bar.h"
#include "ui/ui_utils.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <optional>

namespace
{
// Answers what panes and tool windows ask of the frame and passes on what the document reports.
// OnPaneRequest sorts requests by code: data requests go to the document, while clicks, drops and
// search contexts are handled by the frame. For drops, GetDropEffect supplies the current state to
// the free function DropEffectOf, which decides by kinds, ids and keys alone. Object commands take
// their target from m_context, which has to be filled before RunCommand. The document's hooks keep
// the code lists of the bars in step, and ShowMessage serves as the common message box, with a
// fallback when the display is lost.
constexpr int IDS_TREE_ORDER_NOT_STORED = 171301; // order of the trees not written to %s (%s)
constexpr int IDS_OBJECT_GONE = 179602;           // deleted after the window showed it
} // namespace

// Decides from its arguments alone which effect a drop would have; a pair of kinds that no branch
// names ends in DROPEFFECT_NONE.
int DropEffectOf(int dragged, int draggedId, int target, int targetId, int keys, int openTextId,
                 bool browserSelection)
{
    const bool ctrl = (keys & MODKEY_CTRL) != 0;
    // Ids are compared without their kinds, so this is used only in branches where both kinds are
    // equal. Text 3 dropped on text group 3 is still a move.
    const bool same = draggedId == targetId;
    switch (dragged) {
    case TOPIC_TEXTGROUPS:
        if (target == TOPIC_TEXT_ROOT)
            return DROPEFFECT_MOVE;
        if (target == TOPIC_TEXTGROUPS)
            return same ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
        if (target == TOPIC_SET_ROOT)
            return DROPEFFECT_LINK;
        break;
    case TOPIC_TEXTSETS:
        if (target == TOPIC_SET_ROOT)
            return DROPEFFECT_MOVE;
        if (target == TOPIC_TEXTSETS)
            return same ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
        break;
    case TOPIC_TEXTS:
        if (target == TOPIC_TEXT_ROOT || target == TOPIC_TEXTGROUPS)
            return ctrl ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        if (target == TOPIC_TEXTSETS)
            return DROPEFFECT_LINK;
        // Ctrl is tested before identity, so a text can be copied onto itself: text 7 on text 7
        // gives a copy with Ctrl and nothing without it.
        if (target == TOPIC_TEXTS)
            return ctrl ? DROPEFFECT_COPY : same ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
        // The text that is already open is refused here: with openTextId 7, dragging text 7 gives
        // no effect and text 8 gives a link.
        if (target == 15)
            return draggedId == openTextId ? DROPEFFECT_NONE : DROPEFFECT_LINK;
        break;
    case TOPIC_TEXTLINKS:
        if (target == TOPIC_TEXTSETS)
            return DROPEFFECT_MOVE;
        if (target == TOPIC_TEXTLINKS)
            return same ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
        break;
    case TOPIC_CODEWORDS:
        if (target == TOPIC_CODE_ROOT)
            return ctrl ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        if (target == TOPIC_CODEWORDS)
            return ctrl ? DROPEFFECT_COPY : same ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
        // Needs both a real code id and a selection in the browser, because the drop has nothing
        // to act on without either.
        if (target == 15)
            return draggedId != 0 && browserSelection ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
        break;
    case 15:
        if (target == TOPIC_CODEWORDS)
            return DROPEFFECT_MOVE;
        break;
    default:
        break;
    }
    return DROPEFFECT_NONE;
}

// Looks at the kinds only, not at ids or keys, so a code over itself yields true although
// DropEffectOf refuses that drop. Links into sets and drops on target 15 are not counted as moves
// within a tree.
bool IsMoveWithinTree(int dragged, int target)
{
    switch (dragged) {
    case TOPIC_TEXTGROUPS:
        return target == TOPIC_TEXT_ROOT || target == TOPIC_TEXTGROUPS;
    case TOPIC_TEXTSETS:
        return target == TOPIC_SET_ROOT || target == TOPIC_TEXTSETS;
    case TOPIC_TEXTS:
        return target == TOPIC_TEXT_ROOT || target == TOPIC_TEXTGROUPS || target == TOPIC_TEXTS;
    case TOPIC_TEXTLINKS:
        return target == TOPIC_TEXTSETS || target == TOPIC_TEXTLINKS;
    case TOPIC_CODEWORDS:
        return target == TOPIC_CODE_ROOT || target == TOPIC_CODEWORDS;
    default:
        return false;
    }
}

// The return value says whether the code is one the frame handles, not whether the request
// succeeded; success is told by the request's own fields. Without a document every request is
// turned down with false.
bool CMainFrame::OnPaneRequest(PaneRequest &request)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;

    switch (request.code) {
    case NTF_GET_ROW:
    case NTF_GET_STORED_BLOBS:
    case NTF_GET_FIELD_DEF:
    case NTF_COMPARE_ROWS:
    case NTF_SORT_ROWS:
    case NTF_SET_FIELD_TEXT:
    case NTF_GET_FIELD_VALUES:
    case NTF_ADD_FIELD:
    case NTF_RENAME_FIELD:
    case NTF_DELETE_FIELD:
    case NTF_GET_FIELD_IDS:
    case NTF_GET_FIELD_NAMES:
    case NTF_SET_FIELD_TYPE:
    case NTF_OBJECT_CHANGED:
    case NTF_DELETE_OBJECT:
    case NTF_READ_SETUP_VALUE:
    case NTF_WRITE_SETUP_VALUE:
    case NTF_DELETE_SETUP_VALUE:
        // A record of the wrong kind keeps its cleared answer.
        doc->AnswerRequest(request);
        return true;

    case NTF_GET_HIT_CONTEXT:
        // A hit's context comes from the search, when it is there.
        if (auto *hit = dynamic_cast<HitContextRequest *>(&request)) {
            // Without the search service the request still counts as handled, but its answered
            // flag is left as the sender set it.
            if (CSearchHitService *search = SearchHitService()) {
                hit->text = search->HitContext(
                    *doc, hit->key, ValidHitContextMode(doc->GetOptions().m_nHitContext));
                hit->answered = true;
            }
        }
        return true;

    case NTF_GET_OBJECT_INFO: {
        // Writing an object's information may take a while.
        auto *info = dynamic_cast<ObjectInfoRequest *>(&request);
        // The optional lets the cursor be made on a condition and still live to the end of the
        // case, so it covers AnswerRequest. A cursor declared inside the if would be gone before
        // the work began.
        std::optional<CWaitCursor> wait;
        if (info && !info->read)
            wait.emplace();
        doc->AnswerRequest(request);
        return true;
    }

    case NTF_RCLICK_OBJECT:
    case NTF_CLICK_OBJECT:
    case NTF_DBLCLK_OBJECT:
        if (auto *notify = dynamic_cast<ObjectNotify *>(&request)) {
            if (request.code == NTF_RCLICK_OBJECT)
                OnPaneContextMenu(*notify);
            else if (request.code == NTF_CLICK_OBJECT)
                OnObjectClicked(*notify);
            else
                OnObjectDoubleClicked(*notify);
        }
        return true;

    case NTF_DROP_OBJECTS:
        if (auto *drop = dynamic_cast<DropRequest *>(&request)) {
            // The effect is worked out afresh for queries and real drops alike. A query is
            // answered even if the effect is none, so its sender must read the effect; a real drop
            // is answered only if it is allowed and OnObjectsDropped succeeds, and a refused one
            // never gets that far.
            const bool accepted = GetDropEffect(*drop);
            if (drop->mode == 0) {
                // A query only says what a drop would do.
                drop->answered = true;
            } else {
                drop->answered = accepted && OnObjectsDropped(*drop);
            }
        }
        return true;

    case NTF_DROP_RTF_FILES:
        if (auto *drop = dynamic_cast<FileDropRequest *>(&request)) {
            // The flag is set before the import and means that the files were taken on, not that
            // each was read.
            drop->answered = GetDocument() && drop->files;
            // Only a text group is passed on as the target: group 4 gives 4, while a drop on text
            // 9 gives 0.
            if (drop->answered)
                ImportRtfFiles(drop->targetTopic == TOPIC_TEXTGROUPS ? drop->targetId : 0, *drop->files);
        }
        return true;

    default:
        return false;
    }
}

bool CMainFrame::GetDropEffect(DropRequest &drop)
{
    // Cleared first so that the way out without a document does not leave an old effect in the
    // request.
    drop.effect = DROPEFFECT_NONE;
    CTalDoc *doc = GetDocument();
    if (!doc) {
        drop.answered = false;
        return false;
    }
    drop.effect = DropEffectOf(drop.draggedTopic, drop.draggedId, drop.targetTopic, drop.targetId,
                               drop.keys, doc->m_nOpenTextId, BrowserHasSelection());
    return drop.effect != DROPEFFECT_NONE;
}

// True means that the object is gone and the user has been told, so the caller should give up its
// command. Without a document the result is false and no message appears.
bool CMainFrame::RefuseDeletedObject(int topic, int id)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !IsStoredObjectGone(doc->m_store, topic, id))
        return false;
    ShowMessage(UiString(IDS_OBJECT_GONE), QString(), MSG_OK | MSG_ICONINFORMATION);
    return true;
}

// Sets the four fields of a single target and leaves m_context.selection untouched;
// RunObjectCommandOnRows is the one that fills the selection.
void CMainFrame::SetCommandContext(int kind, int id, const QPoint &screenPoint, int senderId)
{
    m_context.kind = kind;
    m_context.id = id;
    m_context.point = screenPoint;
    m_context.senderId = senderId;
}

bool CMainFrame::RunObjectCommandOnRows(int command, int kind, const QList<std::uint32_t> &rows,
                                        const QPoint &point)
{
    // An empty list is refused because first() below needs an element.
    if (rows.isEmpty())
        return false;
    // Starting from a fresh context keeps values such as an earlier senderId out of this command.
    // For rows 12 and 15 the id becomes 12 and the selection holds both.
    m_context = ObjectContext();
    m_context.kind = kind;
    m_context.id = int(rows.first());
    m_context.selection = rows;
    m_context.point = point;
    return RunCommand(command);
}


// The caller holds the scope as a shared_ptr<void> and need not know its type; the pointer still
// runs the right destructor. The scope ends when the last copy is released, so the result must be
// kept for as long as the writes go on. Null means that no document is open.
std::shared_ptr<void> CMainFrame::BeginBulkWrites(bool treeOrder)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return nullptr;
    if (!treeOrder)
        return std::make_shared<CBulkWriteScope>(*doc);
    // The trees write their order this way, after the command that changed
    // them has stored its own work: a refusal is the order's alone.
    return std::make_shared<CBulkWriteScope>(*doc, UiString(IDS_TREE_ORDER_NOT_STORED));
}

int CMainFrame::OnDeleteObjectMessage(int topic, int id)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return 0;
    // The caller gets 1 for a deletion and 0 both for a refusal and for a missing document.
    return doc->DeleteObject(topic, id) ? 1 : 0;
}

QString CMainFrame::GetCodingPlainText(int codingId)
{
    // One reading for the node's passage and for the model file's check of it.
    CTalDoc *doc = GetDocument();
    return doc ? CodingPlainText(doc->m_store, codingId) : QString();
}

// ---------------------------------------------------------------------------
// Hooks of the document

void CMainFrame::OnObjectChanged(int topic, int id)
{
    // The quick-code list follows its codes' names; the code tool bar window
    // joins when it exists.
    if (topic != TOPIC_CODEWORDS || id <= 0)
        return;
    if (CFormatBar *formatBar = FormatBar())
        formatBar->RefreshCode(id);
    if (m_pCodeToolbar)
        m_pCodeToolbar->RefreshCode(id);
}

// Must drop the code from both lists. When the tool bar window exists it removes the code itself;
// otherwise the id is taken straight out of g_toolbarCodeIds, so that the deleted code does not
// linger there.
void CMainFrame::OnObjectRemoved(int topic, int id)
{
    if (topic != TOPIC_CODEWORDS || id <= 0)
        return;
    if (CFormatBar *formatBar = FormatBar())
        formatBar->RemoveCode(id);
    if (m_pCodeToolbar)
        m_pCodeToolbar->RemoveCode(id);
    else
        g_toolbarCodeIds.removeOne(id);
}

void CMainFrame::ClearCodeList()
{
    // Only the format bar's list is emptied; the code tool bar and g_toolbarCodeIds stay as they
    // are.
    if (CFormatBar *formatBar = FormatBar())
        formatBar->ClearCodeList();
}


bool CMainFrame::SetMainWindowTitle(const QString &title)
{
    setWindowTitle(title);
    return true;
}

// The style carries an icon part and a button part, each picked out by its own mask, and the
// result is one of the ANSWER values. The call blocks until the box is closed, except when the
// display is lost: then it prints the text without the caption and returns at once.
int CMainFrame::ShowMessage(const QString &text, const QString &caption, unsigned style)
{
    if (IsDisplayLost()) {
        // Nobody sees a box now: the words go where the program's output
        // goes, and a question takes the harmless answer.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return DefaultMessageAnswer(style);
    }
    QMessageBox box(this);
    box.setText(text);
    // An empty caption is replaced by the program's title, which is why callers may pass
    // QString().
    box.setWindowTitle(caption.isEmpty() ? g_appTitle : caption);
    switch (style & MSG_ICON_MASK) {
    case MSG_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MSG_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MSG_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MSG_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (style & MSG_BUTTON_MASK) {
    case MSG_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MSG_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MSG_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Without this, Escape might have no button to stand for. It now gives ANSWER_NO, so
        // closing a yes/no question never counts as consent.
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Comes after the text, icon and buttons, since these decide how large the box will be.
    KeepMessageBoxOnScreen(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ANSWER_YES;
    case QMessageBox::No:
        return ANSWER_NO;
    case QMessageBox::Cancel:
        return ANSWER_CANCEL;
    // Covers the OK button, both in plain boxes and in those with OK and Cancel.
    default:
        return ANSWER_OK;
    }
}
