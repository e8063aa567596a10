// Object commands on the document side: the root of all texts, text groups,
// texts, text sets and their entries, and memos.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"
#include "mainframe/wait_cursor.h"

#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/object_color.h"
#include "platform/color_utils.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/memo_dlg.h"

#include <QColorDialog>

// The colour is handed back only on acceptance. A cancelled dialog returns false and leaves color
// as the caller set it, so callers must test the result before they store anything.
bool CMainFrame::AskColor(std::uint32_t initial, std::uint32_t &color)
{
    const QColor chosen = QColorDialog::getColor(ColorFromColorref(ShownColor(initial)), this);
    if (!chosen.isValid())
        return false;
    color = ColorrefFromColor(chosen);
    return true;
}

// One path serves the memos of texts, text sets, groups, set entries, codes and the project. The
// callable returns the memo's id and sets created if it had to make the memo. An id of 0 or less
// stops here, because the && below then never reaches ShowMemoInWindow.
bool CMainFrame::ShowObjectMemo(const std::function<int(bool &created)> &findOrMake)
{
    // The memo is found or made first: only then is it known whether it is new.
    bool created = false;
    const int memoId = findOrMake(created);
    return memoId > 0 && ShowMemoInWindow(memoId, created);
}

// The result says whether the command belongs here, not whether it did anything. A known command
// without a usable id still returns true, so that OnContextCommand does not offer it to
// RunCodeObjectCommand next. The object comes from m_context, which the dispatcher sets up before
// this call and usually clears after it.
bool CMainFrame::RunTextObjectCommand(int command)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    const ObjectContext &c = m_context;
    auto status = [this] { UpdateStatusBar(); };
    switch (command) {
    case 20001:
        // The document opens the new group for renaming.
        doc->NewTextGroup();
        return true;
    case 20005:
        doc->RefreshTextRoot();
        return true;
    case 20012:
        if (c.id > 0)
            doc->RefreshTextGroup(c.id);
        return true;
    case 20015: {
        // On the root a text without group, else one in the group; opened
        // for editing. A text that cannot be made leaves the open one as it is.
        const int group = c.kind == TOPIC_TEXTGROUPS ? c.id : 0;
        // Group 0 is accepted from the root alone. A group with id 7 gives 7 and goes on; a group
        // with id 0, or an object of another kind, gives 0 and ends here, so no text lands outside
        // the groups by accident.
        if (c.kind != TOPIC_TEXT_ROOT && group <= 0)
            return true;
        CWaitCursor wait;
        const int text = doc->NewText(group, QString());
        if (text > 0) {
            // Edit mode is entered only if the new text really opened; otherwise the text that was
            // open before would be put into edit mode instead.
            if (doc->OpenText(text))
                EnterEditMode();
        }
        return true;
    }
    case 20018:
    case 20026:
    case 20044:
        // The conditional names two commands and leaves the rest to text sets, so a further
        // command added to these labels needs its own branch here.
        if (c.id > 0)
            doc->BeginLabelEdit(command == 20018   ? TOPIC_TEXTGROUPS
                                : command == 20026 ? TOPIC_TEXTS
                                                   : TOPIC_TEXTSETS,
                                c.id);
        return true;
    case 20029:
        if (c.id > 0)
            ShowObjectMemo([&](bool &made) { return doc->GetOrCreateTextMemo(c.id, made, true); });
        return true;
    case 20110:
        if (c.id > 0)
            ShowObjectMemo([&](bool &made) { return doc->GetOrCreateSetMemo(c.id, made, true); });
        return true;
    case 20111:
        if (c.id > 0)
            ShowObjectMemo([&](bool &made) { return doc->GetOrCreateTextMemoOfLink(c.id, made, true); });
        return true;
    case 20112:
        if (c.id > 0)
            ShowObjectMemo([&](bool &made) { return doc->GetOrCreateGroupMemo(c.id, made, true); });
        return true;
    case 20113:
        // The project's memo is found without an object id, so this case has no id to test, unlike
        // the other memo cases.
        ShowObjectMemo([&](bool &made) { return doc->GetOrCreateProjectMemo(made, true); });
        return true;
    case 20122: {
        CWaitCursor wait;
        doc->InvertTextActivation();
        status();
        return true;
    }
    case 20133: {
        // The links of a group's texts, of one text, or of all texts.
        QList<int> texts;
        int captionTopic = TOPIC_TEXTS;
        int captionId = 0;
        // The list of texts and the object that names the overview are kept apart. A group 4 with
        // the texts 11 and 12 gives the list 11, 12 under the group's name; text 11 alone gives
        // the list 11 under its own name.
        if (c.kind == TOPIC_TEXTGROUPS) {
            CIdArray ids;
            doc->m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, c.id, ids);
            texts = QList<int>(ids.begin(), ids.end());
            captionTopic = TOPIC_TEXTGROUPS;
            captionId = c.id;
        } else {
            // An entry of a text set is followed to its text. Every other kind gives 0, and the
            // list then holds the single value 0, which stands for all texts and gets no caption.
            captionId = c.kind == TOPIC_TEXTS        ? c.id
                        : c.kind == TOPIC_TEXTLINKS ? doc->m_store.GetLinkedKey(TOPIC_TEXTLINKS, c.id,
                                                                                 TOPIC_TEXTS)
                                                    : 0;
            texts << captionId;
        }
        ShowLinkOverview(texts, captionId > 0 ? doc->m_store.GetRowText(captionTopic, captionId, true)
                                              : QString());
        return true;
    }
    case 20138: {
        std::uint32_t color = 0;
        // The id is tested first, so no colour dialog opens without a text, and a cancelled dialog
        // writes nothing.
        if (c.id > 0 && AskColor(doc->GetObjectColor(TOPIC_TEXTS, c.id), color))
            doc->SetObjectColor(TOPIC_TEXTS, c.id, color);
        return true;
    }
    case 20030:
        if (doc->m_store.GetRowCount(TOPIC_TEXTS) > 0) {
            CWaitCursor wait;
            // The order of the tree is stored only if a set was made, since otherwise there is no
            // new entry to place.
            if (doc->NewTextSetFromActivated())
                if (auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree))
                    tree->StoreTreeOrder();
        }
        return true;
    case 20031:
    case 20032: {
        CWaitCursor wait;
        doc->SetActivation(TOPIC_SET_ROOT, 0, command == 20031, false);
        status();
        return true;
    }
    case 20036:
        doc->RefreshSetRoot();
        return true;
    case 20037:
    case 20038:
        if (c.id > 0) {
            CWaitCursor wait;
            doc->SetActivation(TOPIC_TEXTSETS, c.id, command == 20037, false);
            status();
        }
        return true;
    case 20039:
        if (c.id > 0)
            doc->RefreshTextSet(c.id);
        return true;
    case 20040:
        if (c.id > 0) {
            CWaitCursor wait;
            doc->DeleteObject(TOPIC_TEXTSETS, c.id);
            // The notice goes to the root of the sets, with id 0, because the deleted set can no
            // longer be named.
            doc->m_panes.NotifyObjectChanged(TOPIC_SET_ROOT, 0);
        }
        return true;
    case 20047:
        if (c.id > 0) {
            CWaitCursor wait;
            doc->DeleteObject(TOPIC_TEXTLINKS, c.id);
        }
        return true;
    case 20088:
        if (c.id > 0) {
            // The memo window showing the memo goes first, so it cannot store
            // the memo again after it was deleted.
            if (auto *memo = dynamic_cast<CMemoDlg *>(GetToolWindow(TOOL_MEMO)))
                if (memo->GetMemoId() == c.id)
                    memo->close();
            CWaitCursor wait;
            doc->DeleteObject(TOPIC_MEMOS, c.id);
        }
        // This stands outside the id test, so the hover is renewed even if nothing was deleted.
        // OnContextCommand does the same when the user refuses the deletion.
        if (m_pBrowser)
            m_pBrowser->UpdateHover();
        return true;
    case 20090:
        // Only a line of the memo column without a memo.
        if (c.id == 0 && c.kind == TOPIC_MEMOS)
            OnMemoDefaultAction(0, c.point);
        return true;
    default:
        // False lets the dispatcher try the code commands next, and the tool commands after them.
        return false;
    }
}
