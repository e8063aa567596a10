// Object commands on the code side: the code-system root, codes, code sets
// and their entries, and codings.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"
#include "mainframe/selection_coding.h"
#include "mainframe/wait_cursor.h"

#include "data/coding_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "panes/code_toolbar_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/new_code_dlg.h"
#include "platform/ui_strings.h"
#include "ui/format_bar.h"
#include "ui/popup_dialogs.h"
#include "ui/wait_popup.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QSet>
#include <QLineEdit>
#include <QMenu>

namespace
{
constexpr int IDS_MOVE_CODINGS = 57856;
constexpr int IDS_COPY_PROGRESS = 57760;
constexpr int IDS_DELETE_VARIABLE = 5768;
constexpr int IDS_SUBCODES_TOO = 101011;
constexpr int IDS_WEIGHT = 57697;
constexpr int MENU_CODE_COMMANDS = 236;
constexpr int WAIT_ICON_COPY = 5;
constexpr int WAIT_ICON_MOVE = 6;
constexpr int WAIT_ICON_UNDO = 7;
// "Removing codings: %d"
constexpr int IDS_REMOVING_CODINGS = 57761;
// From this many codings on, a deletion shows the wait popup.
constexpr int DELETE_CODINGS_POPUP = 200;
constexpr int CODE_MENU_ABOVE_CURSOR = 10;
} // namespace

// -- dialogs of the code commands --

bool CMainFrame::AskSubcodesToo()
{
    // Only an explicit yes includes the subcodes; any other answer leaves them as they are.
    return ShowMessage(UiString(IDS_SUBCODES_TOO), QString(), MSG_YESNO | MSG_ICONQUESTION) ==
           ANSWER_YES;
}

// The bar starts with the stored whole number and gives back a double, written to value only on
// acceptance. The result is not limited here: EditCodingWeight passes it through ClampCodingWeight
// before storing it.
bool CMainFrame::AskCodingWeight(const QPoint &point, int weight, double &value)
{
    CQuickInputBar bar(this, point.x(), point.y(), UiString(IDS_WEIGHT), point.y());
    bar.Edit()->setText(QString::number(weight));
    if (bar.exec() != QDialog::Accepted)
        return false;
    value = bar.m_value;
    return true;
}

// This only asks; creating the code is left to the caller. The three results are filled on
// acceptance alone, and the name may still be blank or padded with spaces, which is why
// NewCodeUnder trims and tests it.
bool CMainFrame::RunNewCodeDialog(int parentId, QString &name, std::uint32_t &color, QString &memo)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    CNewCodeDlg dlg(this);
    dlg.m_pDoc = doc;
    dlg.m_parentId = parentId;
    // The taken names are listed only if the project wants unique code names. Otherwise the dialog
    // gets an empty list and has no name to refuse.
    if (doc->GetOptions().m_bUniqueCodeNames)
        doc->ListCodeNamesLowercase(dlg.m_takenNames);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.m_name;
    color = dlg.m_color;
    memo = dlg.m_memo;
    return true;
}

// -- procedures --

void CMainFrame::NewCodeUnder(int parentId)
{
    CTalDoc *doc = GetDocument();
    QString name, memo;
    std::uint32_t color = 0;
    // The tests run in this order so that no dialog opens without a document. A name of blanks
    // alone counts as a cancel, and a padded name such as "  Age " is stored as "Age".
    if (!doc || !RunNewCodeDialog(parentId, name, color, memo) || name.trimmed().isEmpty())
        return;
    CWaitCursor wait;
    int code = 0;
    {
        // The code, its memo and its place in the tree are one write.
        CBulkWriteScope write(*doc);
        code = doc->NewCodeWithMemo(parentId, name.trimmed(), color, memo);
        if (auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree); tree && code > 0)
            tree->StoreTreeOrder();
        // Commit stands first in the test, so it runs even if no code was made. If either part
        // fails, the method leaves before the code is offered anywhere.
        if (!write.Commit() || code <= 0)
            return;
    }
    // The recent list gets the code only after the write succeeded, so it cannot offer a code that
    // was not stored.
    if (CFormatBar *bar = FormatBar())
        bar->AddRecentCode(code);
}

// The first code speaks for the selection: its colour is the dialog's starting value, and if its
// id is 0 or less the whole command ends. Later ids of 0 or less are merely skipped.
void CMainFrame::ColorCodes(const QList<int> &codes)
{
    CTalDoc *doc = GetDocument();
    if (!doc || codes.isEmpty() || codes.first() <= 0)
        return;
    std::uint32_t color = 0;
    if (!AskColor(doc->GetObjectColor(TOPIC_CODEWORDS, codes.first()), color))
        return;
    // The question is asked at most once, and before any write begins, so no write waits for the
    // user. With the codes 3, 5 and 8, of which only 5 has subcodes, it comes at 5, the loop
    // stops, and the answer holds for all three.
    bool withSubcodes = false;
    for (int code : codes) {
        QList<int> below;
        doc->CollectSubcodes(code, below);
        if (!below.isEmpty()) {
            withSubcodes = AskSubcodesToo();
            break;
        }
    }
    CWaitCursor wait;
    // Every code chosen takes the colour, or none does.
    CBulkWriteScope write(*doc);
    for (int code : codes) {
        if (code <= 0)
            continue;
        doc->SetObjectColor(TOPIC_CODEWORDS, code, color);
        if (withSubcodes) {
            // A subcode that was also chosen itself may be set twice, but to the same colour, so
            // the order of the codes does not matter.
            QList<int> below;
            doc->CollectSubcodes(code, below);
            for (int sub : std::as_const(below))
                doc->SetObjectColor(TOPIC_CODEWORDS, sub, color);
        }
    }
}

// Only the target is passed in. The source code and the choice between copying and moving were
// noted in the document by the commands 20081 and 20082, which must have run before.
void CMainFrame::PasteCodingsOnto(int codeId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || codeId <= 0)
        return;
    // Moving codings takes them from their code: asked whatever the delete
    // option says.
    if (!doc->m_bCopyCodings && !ConfirmAtPoint(IDS_MOVE_CODINGS, m_context.point))
        return;
    CWaitCursor wait;
    // The popup is only a display: if it cannot be shown, the codings are pasted all the same. Its
    // text starts at zero so that it has a count before the first coding is done.
    if (ShowWaitPopup(doc->m_bCopyCodings ? WAIT_ICON_COPY : WAIT_ICON_MOVE) && m_waitPopup.Popup())
        m_waitPopup.Popup()->SetText(
            UiFormat(UiString(IDS_COPY_PROGRESS), {QStringLiteral("0")}));
    doc->PasteCodings(codeId);
    CloseWaitPopup();
}

void CMainFrame::ShowCodeCommandsMenu()
{
    QMenu *menu = LoadContextMenu(MENU_CODE_COMMANDS);
    if (!menu)
        return;
    // Centred on the pointer, its top a little above it.
    const QPoint cursor = QCursor::pos();
    // With the pointer at (500, 300) and a menu 180 wide, the menu opens at (410, 290).
    const QPoint at(cursor.x() - menu->sizeHint().width() / 2, cursor.y() - CODE_MENU_ABOVE_CURSOR);
    ExecPopupMenu(menu, at);
    // The menu is freed later by the event loop and not at once, so events still waiting for it
    // find it alive.
    menu->deleteLater();
}

// Nothing is asked here, because OnContextCommand has already confirmed the deletion if the option
// wants it. All codings go in one DeleteObjects call, whose callback drives the popup and keeps
// the retrieval count in step.
void CMainFrame::DeleteCodings(const QList<int> &codings)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWaitCursor wait;
    // Many codings take a while: the wait popup counts them, a few times a
    // second.
    const bool popup = codings.size() >= DELETE_CODINGS_POPUP;
    if (popup)
        ShowWaitPopup(WAIT_ICON_UNDO);
    const QString format = UiString(IDS_REMOVING_CODINGS);
    QElapsedTimer clock;
    clock.start();
    qint64 shown = -1;
    int tried = 0;
    // A deleted coding of the retrieval lowers the count in the plain mode;
    // in the others the result changes as a whole and is made again, once.
    bool rerun = false;
    // Which codings belong to the retrieval must be noted before the deletion, since afterwards
    // their rows are gone and can no longer be asked about.
    QSet<int> retrieved;
    for (int coding : codings)
        if (coding > 0 && doc->IsObjectActivated(TOPIC_CODINGS, coding))
            retrieved.insert(coding);
    doc->DeleteObjects(TOPIC_CODINGS, codings, [&](int coding, bool deleted) {
        ++tried;
        // Tried codings are counted, failed ones included. The first call shows its number at once
        // because shown is still -1, later calls wait for 100 milliseconds to pass, and the call
        // that reaches the size of the list shows the full number whatever the clock says.
        if (popup && (shown < 0 || clock.elapsed() - shown >= 100 || tried == codings.size())) {
            shown = clock.elapsed();
            doc->SetProgressText(UiFormat(format, {QString::number(tried)}));
        }
        if (!deleted || !retrieved.contains(coding))
            return;
        // Mode 0 is the plain mode. If 3 of 12 retrieved codings are deleted, the count falls to
        // 9, and the test keeps it from going below zero. The other modes only set the flag, so
        // that no retrieval runs in the middle of the deletion.
        if (doc->m_options.m_nMode == 0) {
            if (doc->m_nRetrievedCodings > 0)
                --doc->m_nRetrievedCodings;
        } else {
            rerun = true;
        }
    });
    if (popup)
        CloseWaitPopup();
    if (rerun)
        doc->RunRetrieval(doc->m_options, false);
    UpdateStatusBar();
}

// A missing document, an id of 0, an unreadable row and a cancelled bar all skip the write. The
// panes are told only after the row was written.
void CMainFrame::EditCodingWeight(int codingId)
{
    CTalDoc *doc = GetDocument();
    RowCursor row;
    double typed = 0;
    if (doc && codingId > 0 && doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, false) &&
        AskCodingWeight(m_context.point, row.GetInt(CodingField::WEIGHT), typed)) {
        row.SetInt(CodingField::WEIGHT, ClampCodingWeight(typed));
        if (row.WriteRow(false, false))
            doc->NotifyRowChanged(TOPIC_CODINGS, codingId);
    }
    if (m_pBrowser)
        m_pBrowser->UpdateHover();
}

// True means that a changed comment was stored. A cancel, an unchanged text and a failed read or
// write all return false, so the result does not tell them apart.
bool CMainFrame::EditCodingCommentOf(int codingId)
{
    CTalDoc *doc = GetDocument();
    RowCursor row;
    CodingRow coding;
    if (!doc || codingId <= 0 || !doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, false) ||
        !coding.ReadFrom(row))
        return false;
    QString comment = coding.comment;
    if (!EditCodingComment(comment))
        return false;
    // The text is cut before it is compared, so one that differs only beyond the limit counts as
    // unchanged. The dialog gets the same limit, but this line holds whatever it returns.
    comment = comment.left(CODING_PREVIEW_CHARS);
    // Unchanged: nothing is written and no pane hears of it.
    if (comment == coding.comment)
        return false;
    coding.comment = comment;
    // WriteTo puts the changed comment back into the row, and only WriteRow stores it, so the
    // order is fixed.
    if (!coding.WriteTo(row) || !row.WriteRow(false, false))
        return false;
    doc->NotifyRowChanged(TOPIC_CODINGS, codingId);
    return true;
}

// Each new code goes to the front, so a selection ends up in reverse. With 9 already listed,
// adding 3 and 5 gives 5, 3, 9. Codes already on the list keep their place, and repeated ones are
// added once.
void CMainFrame::PutCodesOnToolbar(const QList<int> &codes)
{
    if (codes.isEmpty() || codes.first() <= 0)
        return;
    {
        CWaitCursor wait;
        for (int code : codes) {
            if (code <= 0 || g_toolbarCodeIds.contains(code))
                continue;
            g_toolbarCodeIds.prepend(code);
            // The id list is kept even while there is no toolbar window; an existing window is
            // told of each code as well.
            if (m_pCodeToolbar)
                m_pCodeToolbar->AddCode(code);
        }
    }
    // This runs even if every code was on the list already, and after the block above has ended,
    // so the wait cursor is gone by then.
    OnCodeToolbar();
}

// -- the cases --

bool CMainFrame::RunCodeObjectCommand(int command, const QList<int> &targets)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    const ObjectContext &c = m_context;
    // The value is 0 unless the context is a code, so the cases can test code > 0 and need no
    // check of the kind. OnContextCommand has by then turned certain commands on a code-set entry
    // into commands on its code. The cases for code sets use c.id instead.
    const int code = c.kind == TOPIC_CODEWORDS ? c.id : 0;
    auto status = [this] { UpdateStatusBar(); };
    // Commands that change the activation of codes directly also have the browser lay itself out
    // again; the code-set cases renew only the status bar.
    auto relayout = [this] {
        UpdateStatusBar();
        if (m_pBrowser)
            m_pBrowser->UpdateLayout();
    };
    switch (command) {
    case 20051:
    case 20052: {
        CWaitCursor wait;
        doc->SetActivation(TOPIC_CODE_ROOT, 0, command == 20051, false);
        relayout();
        return true;
    }
    case 20053:
        doc->RefreshCode(0);
        return true;
    case 20056: {
        auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree);
        NewCodeUnder(tree ? tree->GetSelectedId() : 0);
        return true;
    }
    case 20065:
        if (code > 0)
            NewCodeUnder(code);
        return true;
    case 20066:
        if (code > 0)
            doc->RefreshCode(code);
        return true;
    case 20067:
        if (code > 0) {
            ShowObjectMemo([&](bool &made) { return doc->GetOrCreateCodeMemo(code, made, QString(), true); });
        }
        return true;
    case 20069:
        if (code > 0)
            doc->BeginLabelEdit(TOPIC_CODEWORDS, code);
        return true;
    case 20070:
        ColorCodes(targets);
        return true;
    case 20081:
    case 20082:
        if (code > 0) {
            // This only notes the source. Codings are touched when 20083 reaches PasteCodingsOnto,
            // with copying after 20081 and moving after 20082. BuildObjectMenu reads the same two
            // fields for the paste entry.
            doc->m_nClipboardCodeId = code;
            doc->m_bCopyCodings = command == 20081;
        }
        return true;
    case 20083:
        PasteCodingsOnto(code);
        return true;
    case 20084:
        ShowCodeCommandsMenu();
        return true;
    case 20085:
        if (c.kind == TOPIC_CODINGS)
            DeleteCodings(targets);
        return true;
    case 20086:
        if (c.kind == TOPIC_CODINGS)
            EditCodingWeight(c.id);
        return true;
    case 20087:
        if (c.kind == TOPIC_CODINGS && c.id > 0)
            doc->SelectCodeOfCoding(c.id);
        if (m_pBrowser)
            m_pBrowser->UpdateHover();
        return true;
    case 20123: {
        CWaitCursor wait;
        doc->InvertCodeActivation();
        relayout();
        return true;
    }
    case 20124:
        // The question is put here because IsDeleteCommand does not list 20124, so the dispatcher
        // has not asked yet.
        if (code > 0 &&
            (!doc->m_options.m_bConfirmDelete || ConfirmAtPoint(IDS_DELETE_VARIABLE, c.point)))
            doc->DeleteCodeVariable(code);
        return true;
    case 20125:
        if (code > 0)
            doc->CreateCodeVariable(code);
        return true;
    case 20135:
        if (code > 0)
            doc->m_nContextObjectId = code;
        return true;
    case 20136:
        // The source was noted by 20135. This case does not reset it, so the same tree can be
        // copied under further codes.
        if (code > 0 && doc->m_nContextObjectId != 0) {
            CWaitCursor wait;
            doc->CopySubcodeTree(doc->m_nContextObjectId, code, true);
        }
        return true;
    case 20141:
        if (c.kind == TOPIC_CODINGS)
            EditCodingCommentOf(c.id);
        return true;
    case 20142:
        PutCodesOnToolbar(targets);
        return true;
    case 20144:
    case 20145: {
        CWaitCursor wait;
        doc->SetActivation(TOPIC_CODESET_ROOT, 0, command == 20144, false);
        status();
        return true;
    }
    case 20148:
        if (doc->m_store.GetRowCount(TOPIC_CODEWORDS) > 0) {
            CWaitCursor wait;
            doc->NewCodesetFromActivated();
        }
        return true;
    case 20149:
        doc->RefreshCodesetRoot();
        return true;
    case 20150:
    case 20151:
        if (c.id > 0) {
            CWaitCursor wait;
            doc->SetActivation(TOPIC_WORDSETS, c.id, command == 20150, false);
            status();
        }
        return true;
    case 20153:
        if (c.id > 0) {
            CWaitCursor wait;
            doc->DeleteObject(TOPIC_WORDSETS, c.id);
            doc->m_panes.NotifyObjectChanged(TOPIC_CODESET_ROOT, 0);
        }
        return true;
    case 20154:
        if (c.id > 0)
            doc->BeginLabelEdit(TOPIC_WORDSETS, c.id);
        return true;
    case 20157:
        if (c.id > 0)
            doc->RefreshCodeset(c.id);
        return true;
    default:
        // False passes the command on to OnToolObjectCommand, the last handler in the dispatcher's
        // chain.
        return false;
    }
}
