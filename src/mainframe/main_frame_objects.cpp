// The frame's side of project objects: context menus, clicks and double
// clicks, drops between windows, the object command dispatcher and the
// commands that code the browser's selection.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"
#include "mainframe/object_menu_model.h"
#include "mainframe/selection_coding.h"
#include "mainframe/wait_cursor.h"

#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/search_hits.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/word_analysis.h"
#include "panes/browser_edit_ctrl.h"
#include "panes/browser_edit_source.h"
#include "panes/code_tree_wnd.h"
#include "panes/color_filter_dlg.h"
#include "panes/document_browser_wnd.h"
#include "panes/new_code_dlg.h"
#include "panes/text_input_dlg.h"
#include "platform/sql_database.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "tools/overview_table_dlg.h"
#include "ui/format_bar.h"
#include "ui/menu_resources.h"
#include "ui/popup_dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTextCursor>

namespace
{

// The point of an object's command lies just below its row in a tree or a
// list. A popup that finds no room below it goes above the row, which stays
// in view: the row's top on the screen, or the point itself when no row of a
// tree or list is there.
int RowTopAbove(const QPoint &point)
{
    // The command's point lies just under the row, so the search starts 3 pixels higher. For a row
    // from y 200 to 219 and a point at y 221, the probe at 218 hits the row and the result is 200.
    const QPoint inside = point - QPoint(0, 3);
    QWidget *under = QApplication::widgetAt(inside);
    auto *view = under ? qobject_cast<QAbstractItemView *>(under->parentWidget()) : nullptr;
    // The rows of an item view are painted on its viewport, a child of the view, so the widget
    // found must be that child. A scroll bar, for example, does not pass.
    if (!view || under != view->viewport())
        return point.y();
    const QModelIndex index = view->indexAt(under->mapFromGlobal(inside));
    // Empty space in the view has no index, and the point itself is then used.
    if (!index.isValid())
        return point.y();
    return qMin(point.y(), under->mapToGlobal(view->visualRect(index).topLeft()).y());
}


// AttachObjectCommands registers one handler for this whole span. An id outside it does not reach
// the object dispatcher through that registration.
constexpr int ID_OBJECT_FIRST = 20001;
constexpr int ID_OBJECT_LAST = 20164;
constexpr int ID_NEW_CODE_FOR_SELECTION_DLG = 33137;
constexpr int ID_NEW_CODE_FROM_SELECTION = 32904;
constexpr int ID_CODE_WITH_QUICK_CODE = 32905;
constexpr int ID_RECENT_CODING_ACTIONS = 32907;
constexpr int ID_CODE_WITH_ACTIVATED = 33203;
constexpr int ID_CODE_WITH_LAST_CODE = 5798;
constexpr int ID_UNDO_ACTION_FIRST = 21004;
constexpr int ID_UNDO_ACTION_LAST = 21009;
// Each undo command stands for one offered action: 21004 is action 0 and 21009 is action 5, six in
// all. Changing the number of offered actions without changing the ids stops the build.
static_assert(ID_UNDO_ACTION_LAST - ID_UNDO_ACTION_FIRST + 1 == OFFERED_CODING_ACTIONS);
constexpr int ID_LINK_ANCHOR = 33126;
constexpr int ID_CANCEL_LINK_ANCHOR = 33138;
constexpr int ID_CODE_FILTER_LIKE_LINK_1 = 33219;
constexpr int ID_CODE_FILTER_LIKE_LINK_2 = 33226;
constexpr int MENU_RECENT_ACTIONS = 176;
constexpr int IDS_DELETE = 57674;
constexpr int IDS_DELETE_CODINGS = 172801;
constexpr int ID_DELETE_CODINGS = 20085;
constexpr int IDS_CANCEL = 57346;
constexpr int IDS_PARAGRAPH_NUMBER = 57707;
constexpr int IDS_UNDO_PROGRESS = 57761;
constexpr int WAIT_ICON_UNDO = 7;
// Shift, Ctrl and Alt are bits and are tested with &, so Shift and Ctrl together give 3.
// KEY_MOVE_CODING is compared as a whole value, so it must arrive alone to mean a move.
constexpr int KEY_SHIFT = 1;
constexpr int KEY_CTRL = 2;
constexpr int KEY_ALT = 4;
constexpr int KEY_MOVE_CODING = 8;
// The link of a link pair's first end (topic 21).
constexpr int LINK_PAIR_FIELD_LINK = 2;

// The document browser as a source of the selection.
class CBrowserSelection : public CSelectionSource
{
public:
    // The browser is borrowed, never owned, and may be null; the methods then answer with false,
    // an empty value or 0. An object of this class is made on the stack for a single command.
    explicit CBrowserSelection(const CDocumentBrowserWnd *browser) : m_browser(browser) {}
    bool GetSelection(int &start, int &end) const override
    {
        return m_browser && m_browser->GetSelection(start, end);
    }
    QString GetSelectedText() const override
    {
        return m_browser && m_browser->Editor() ? m_browser->Editor()->textCursor().selectedText()
                                                : QString();
    }
    QString GetTextRange(int start, int end, int limit) const override
    {
        return m_browser ? m_browser->GetTextRange(start, end, limit) : QString();
    }
    void RangeParagraphs(int start, int end, int &startPara, int &finishPara) const override
    {
        // Both results are set first, so the caller gets defined values even without a browser.
        startPara = finishPara = 0;
        if (m_browser)
            m_browser->RangeParagraphs(start, end, startPara, finishPara);
    }
    QByteArray GetSelectionRtf() const override
    {
        return m_browser ? m_browser->GetSelectionRtf() : QByteArray();
    }
    bool SelectionTouchesLink() const override
    {
        int s = 0, e = 0;
        // This also covers a missing browser, which is why the loop below can use the pointer
        // without testing it.
        if (!GetSelection(s, e))
            return false;
        // The ends are exclusive, so neighbours do not touch. A selection from 10 to 20 meets a
        // link from 19 to 25, but not one from 20 to 25 or from 5 to 10.
        for (const LinkMark &link : m_browser->Marks().links)
            if (link.row.startChar < e && s < link.row.finishChar)
                return true;
        return false;
    }

private:
    const CDocumentBrowserWnd *m_browser;
};

// These are the commands the dispatcher confirms before running them. A deleting command missing
// from the list gets no question there and has to ask for itself, as 20124 does.
bool IsDeleteCommand(int id)
{
    switch (id) {
    case 20017: case 20025: case 20040: case 20047: case 20064:
    case 20085: case 20088: case 20153: case 20158:
        return true;
    default:
        return false;
    }
}

} // namespace

// -- selection --

bool CMainFrame::BrowserHasSelection() const
{
    // A text must be open and the range must not be empty, so a bare cursor with start equal to
    // end does not count. The enabling rules and the handlers of the selection commands share this
    // test.
    int s = 0, e = 0;
    return m_pBrowser && m_pDocument && m_pDocument->m_nOpenTextId > 0 &&
           m_pBrowser->GetSelection(s, e) && s < e;
}

// Applies an existing code to the browser's selection. The coder reaches the format bar and the
// status bar only through the two hooks set here. Drops and the menu command pass addRecent as
// true, the quick code passes false.
bool CMainFrame::CodeBrowserSelection(int codeId, bool addRecent)
{
    CTalDoc *doc = GetDocument();
    if (!doc || codeId <= 0 || !BrowserHasSelection())
        return false;
    CWaitCursor wait;
    CBrowserSelection source(m_pBrowser);
    CSelectionCoder coder(*doc, &source);
    coder.addRecentCode = [this](int code) {
        if (CFormatBar *bar = FormatBar())
            bar->AddRecentCode(code);
    };
    coder.updateStatusBar = [this] { UpdateStatusBar(); };
    return coder.CodeSelection(codeId, addRecent);
}

// The recent-code hook stays unset, because an existing coding gets a new range and no code is
// chosen.
bool CMainFrame::MoveCodingToSelection(int codingId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !BrowserHasSelection())
        return false;
    CWaitCursor wait;
    CBrowserSelection source(m_pBrowser);
    CSelectionCoder coder(*doc, &source);
    coder.updateStatusBar = [this] { UpdateStatusBar(); };
    // The edit control is told to take the stored range only after the move has succeeded.
    if (!coder.MoveCodingToSelection(codingId))
        return false;
    // While editing, the browser keeps the ranges an edit moved over the
    // stored ones; this range was chosen in the edited text and holds.
    if (m_pBrowserEdit && m_pBrowserEdit->IsEditMode())
        m_pBrowserEdit->TakeStoredCodingRange(codingId);
    return true;
}

// -- seams for windows attached elsewhere --

QAction *CMainFrame::ExecPopupMenu(QMenu *menu, const QPoint &at)
{
    // The call returns only when the menu has closed, and gives null if nothing was chosen.
    // Callers rely on this when they restore or free the menu right afterwards.
    return menu ? menu->exec(at) : nullptr;
}

bool CMainFrame::ShowMemoInWindow(int memoId, bool isNew)
{
    return OpenMemo(memoId, isNew);
}

void CMainFrame::ShowCodingFilterPopupAt(const QPoint &point)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowser)
        return;
    // Only one filter popup stands at a time, so an open one is closed before the next is made.
    if (CCodingFilterPopup *open = CCodingFilterPopup::OpenPopup())
        open->close();
    // The popup is shown without waiting for it and outlives this method, so it is made with new
    // and owned by the frame. Options, authors and colours are filled in before it is shown.
    auto *popup = new CCodingFilterPopup(this, point.x(), point.y());
    popup->ReadOptionsFrom(m_pBrowser);
    doc->ListCodingAuthors(popup->m_authors);
    QList<std::uint32_t> colors;
    doc->GetUsedColors(colors, TOPIC_CODEWORDS);
    for (std::uint32_t c : colors)
        popup->m_usedColors.append(int(c));
    popup->m_tickedColors = g_colorCodingsFilter;
    popup->show();
}

// Used where the new code has no parent: on the map and for the selection. Nothing is created
// here, and the results are set on acceptance alone. Callers must still trim the name and refuse a
// blank one.
bool CMainFrame::AskForNewCode(QString &name, std::uint32_t &color, QString &memo)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    CNewCodeDlg dlg(this);
    dlg.m_pDoc = doc;
    dlg.m_parentId = 0;
    if (doc->GetOptions().m_bUniqueCodeNames)
        doc->ListCodeNamesLowercase(dlg.m_takenNames);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.m_name;
    color = dlg.m_color;
    memo = dlg.m_memo;
    return true;
}

QString DeleteCodingsCaption(int count)
{
    return UiFormat(UiString(IDS_DELETE_CODINGS), {CountText(count)});
}

bool CMainFrame::ConfirmAtPoint(int firstString, const QPoint &point)
{
    return ConfirmCaptionAtPoint(UiString(firstString), point);
}

bool CMainFrame::ConfirmCaptionAtPoint(const QString &caption, const QPoint &point)
{
    CTwoButtonPopupDlg popup(this, point.x(), point.y(), caption, UiString(IDS_CANCEL),
                             RowTopAbove(point));
    // Everything except acceptance counts as a refusal, so a popup closed without an answer leaves
    // the object alone.
    return popup.exec() == QDialog::Accepted;
}

// The comment is both the starting text and the result, and after a cancel it still holds the text
// passed in.
bool CMainFrame::EditCodingComment(QString &comment)
{
    CTextInputDlg dialog(this);
    dialog.m_prompt = UiString(CTextInputDlg::IDS_COMMENT_PROMPT);
    dialog.m_maxLength = CODING_PREVIEW_CHARS;
    dialog.m_text = comment;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    comment = dialog.m_text;
    return true;
}

bool CMainFrame::AskParagraphNumber(const QPoint &point, int &number)
{
    CQuickInputBar bar(this, point.x(), point.y(), UiString(IDS_PARAGRAPH_NUMBER), point.y());
    if (bar.exec() != QDialog::Accepted)
        return false;
    // The bar yields a double and the cast drops the fraction, so 12.7 asks for paragraph 12.
    number = int(bar.m_value);
    return true;
}

// -- context menus --

void CMainFrame::OnPaneContextMenu(const ObjectNotify &notify)
{
    CTalDoc *doc = GetDocument();
    // This comes before m_context is touched, so a refused object never becomes the target of a
    // menu command.
    if (!doc || RefuseDeletedObject(notify.topic, notify.id))
        return;
    // A control inside one of the two tree panes speaks for its pane.
    int senderId = notify.idFrom;
    // Walks from the sending control up through its parents and stops at the first tree pane. The
    // continue skips the break for every other parent. If no pane is found, the sender's own id
    // stands.
    for (const QObject *o = notify.from; o; o = o->parent()) {
        if (o == m_pDocumentTree)
            senderId = IDC_DOCUMENT_TREE_PANE;
        else if (o == m_pCodeTree)
            senderId = IDC_CODE_TREE_PANE;
        else
            continue;
        break;
    }
    // A menu command carries nothing but its id, so the object is kept here. BuildObjectMenu reads
    // it to adjust the entries, and OnContextCommand reads it to act.
    m_context.senderId = senderId;
    m_context.kind = notify.topic;
    m_context.id = notify.id;
    m_context.extra = notify.extra;
    m_context.selection = notify.selection;
    m_context.point = QPoint(notify.x, notify.y);

    // A coding can stand without a code, and the choice of menu depends on it. If the row cannot
    // be read, the coding is treated as one without a code.
    bool codingHasCode = false;
    if (notify.topic == TOPIC_CODINGS && notify.id != 0) {
        RowCursor row;
        CodingRow coding;
        codingHasCode = doc->m_store.ReadRow(TOPIC_CODINGS, notify.id, row, false) &&
                        coding.ReadFrom(row) && coding.codeId > 0;
    }
    const int menu = ContextMenuIdOf(notify.topic, notify.id, senderId,
                                     int(notify.selection.size()), codingHasCode);
    // The answer is a menu id, the special value for the filter popup, or 0 or less, in which case
    // nothing opens.
    if (menu == CODING_FILTER_POPUP)
        ShowCodingFilterPopupAt(m_context.point);
    else if (menu > 0)
        ShowContextMenu(menu, m_context.point);
    // The pointer may have moved while the menu was open, so the browser works out the hover again
    // for a coding or memo.
    if ((notify.topic == TOPIC_CODINGS || notify.topic == TOPIC_MEMOS) && notify.id != 0 &&
        m_pBrowser)
        m_pBrowser->UpdateHover();
}

// Builds the menu in three steps: the resource gives a plain description, the state of the object
// and the project is gathered into s, and AdjustObjectMenu changes the description by it. Only
// then are actions made. The result is null if there is no document or no usable resource. The
// caller runs the menu and frees it.
QMenu *CMainFrame::BuildObjectMenu(int menuId)
{
    CTalDoc *doc = GetDocument();
    MenuDefinition definition;
    if (!doc || LoadMenuResource(menuId, &definition) != ResourceState::OK ||
        definition.popups.isEmpty())
        return nullptr;
    MenuEntry popup = definition.popups.first();

    const ObjectContext &c = m_context;
    MenuAdjustState s;
    s.kind = c.kind;
    s.senderId = c.senderId;
    s.selectedCount = int(c.selection.size());
    s.modelerOpen = IsModelerOpen();
    s.dictionaryCategorySelected = SelectedDictionaryCategory() != 0;
    // Words of the dictionary count are no candidates for the stop list.
    const COverviewTableDlg *words = OverviewWindow(TOPIC_WORD_RECORDS);
    s.wordOverviewSecondMode = words && words->Origin() == 1;
    s.browserSelection = BrowserHasSelection();
    s.subcodeTreeCopied = doc->m_nContextObjectId != 0;
    // An entry of a code set, kind 25, is followed to its code, so its menu gets the same facts as
    // the code's own menu. Other kinds leave the value at 0 and skip the block below.
    int code = 0;
    if (c.kind == TOPIC_CODEWORDS)
        code = c.id;
    else if (c.kind == 25)
        code = doc->GetCodesetLinkCode(c.id);
    if (code > 0) {
        s.objectCodeId = code;
        s.activated = doc->IsCodeActivated(code);
        for (int marker : doc->m_markerCodeIds)
            s.markerCode = s.markerCode || (marker != 0 && marker == code);
        CIdArray keys;
        doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, code, keys);
        s.hasCodings = !keys.isEmpty();
        QList<int> subcodes;
        doc->CollectSubcodes(code, subcodes);
        s.hasSubcodes = !subcodes.isEmpty();
        s.hasCodeVariable = doc->GetCodeVariable(code) != 0;
        // The source code is described only if one was noted. Cutting is the opposite of
        // m_bCopyCodings, and the name and the presence of codings let the paste entry be worded
        // or withheld.
        if (doc->m_nClipboardCodeId != 0) {
            s.clipboardCodeId = doc->m_nClipboardCodeId;
            s.clipboardCut = !doc->m_bCopyCodings;
            CIdArray clipKeys;
            doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, s.clipboardCodeId, clipKeys);
            s.clipboardCodeHasCodings = !clipKeys.isEmpty();
            s.clipboardCodeName = doc->m_store.GetRowText(TOPIC_CODEWORDS, s.clipboardCodeId, true);
        }
    } else if (c.kind == TOPIC_TEXTS || c.kind == TOPIC_TEXTLINKS) {
        s.activated = doc->IsObjectActivated(c.kind, c.id);
    } else if (c.kind == 15) {
        // The last code comes from the same lookup that ID_CODE_WITH_LAST_CODE uses, so the name
        // handed to the menu and the code applied agree.
        int lastCode = 0;
        if (doc->FindPrevCodingAction(lastCode, 0) != 0 && lastCode > 0)
            s.lastCodingCodeName = doc->m_store.GetRowText(TOPIC_CODEWORDS, lastCode, true);
    }
    // The adjustment works on the description and the gathered state, not on the document. It can
    // only report that the noted source code is to be forgotten, and that is carried out here.
    if (AdjustObjectMenu(popup, s).forgetClipboardCode)
        doc->m_nClipboardCodeId = 0;

    auto *menu = new QMenu(this);
    FillMenuPopup(menu, popup);
    return menu;
}

void CMainFrame::ShowContextMenu(int menuId, const QPoint &point)
{
    QMenu *menu = BuildObjectMenu(menuId);
    if (!menu)
        return;
    // Items whose text the adjustment set get their own texts back once the
    // menu is gone, since the actions are shared with the other menus.
    QList<QAction *> actions = menu->actions();
    const QSize size = menu->sizeHint();
    // The menu is centred on the point: with x at 400 and a width of 160 its left edge is at 320.
    ExecPopupMenu(menu, QPoint(point.x() - size.width() / 2, point.y()));
    for (QAction *action : std::as_const(actions)) {
        // Actions without a command, such as separators, carry no data. That reads as 0, and they
        // are left alone.
        const int id = action->data().toInt();
        if (id > 0)
            action->setText(CCommandTable::MenuText(id));
    }
    menu->deleteLater();
}

// -- clicks --

void CMainFrame::OnObjectClicked(const ObjectNotify &notify)
{
    CTalDoc *doc = GetDocument();
    // The dictionary gets the click before the cases below. If it reports the click as handled,
    // nothing else happens.
    if (!doc || RefuseDeletedObject(notify.topic, notify.id) || OnDictionaryObjectClicked(notify))
        return;
    const bool ctrl = (notify.keys & KEY_CTRL) != 0;
    const int id = notify.id;
    // Wraps the activation with a wait cursor and a fresh status bar. It captures local variables
    // by reference, so it must not be kept beyond this call.
    auto activate = [&](int kind, int objectId, bool on) {
        CWaitCursor wait;
        doc->SetActivation(kind, objectId, on, false);
        UpdateStatusBar();
    };
    switch (notify.topic) {
    case 1: case 2: case 3: case 4:
        // With Ctrl these kinds are always switched on, as is kind 7 below, whereas texts, text
        // links and codes flip their present state.
        if (ctrl)
            activate(notify.topic, id, true);
        break;
    case TOPIC_TEXTS:
    case TOPIC_TEXTLINKS:
        if (ctrl)
            activate(notify.topic, id, !doc->IsObjectActivated(notify.topic, id));
        // The id of a text link is not the id of a text, so only a click on a text itself may
        // select one under this topic.
        if (notify.topic == TOPIC_TEXTS)
            doc->m_panes.SelectObject(TOPIC_TEXTS, id);
        break;
    case 7:
        if (ctrl) {
            activate(7, 0, true);
            if (m_pBrowser)
                m_pBrowser->UpdateLayout();
        }
        break;
    case TOPIC_CODEWORDS:
        // Ctrl is for activation, which the browser's layout must follow. A plain click offers the
        // code in the format bar's recent list instead. Both go on to select the code in the
        // panes.
        if (ctrl) {
            activate(8, id, !doc->IsCodeActivated(id));
            if (m_pBrowser)
                m_pBrowser->UpdateLayout();
        } else if (CFormatBar *bar = FormatBar()) {
            bar->AddRecentCode(id);
        }
        doc->m_panes.SelectObject(TOPIC_CODEWORDS, id);
        break;
    case TOPIC_CODINGS: {
        if (id == 0)
            break;
        CWaitCursor wait;
        // A move changes the coding's range and does not show the old one, so it is handled before
        // the row is read and leaves at once.
        if (notify.keys == KEY_MOVE_CODING) {
            MoveCodingToSelection(id);
            break;
        }
        RowCursor row;
        CodingRow coding;
        if (doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false) && coding.ReadFrom(row)) {
            // A text being edited is written back before another opens.
            if (doc->OpenText(coding.textId) && m_pBrowser) {
                // A coding with a code is shown as a coding; one without a code is shown by its
                // character range.
                if (coding.codeId > 0)
                    m_pBrowser->ShowCoding(id);
                else
                    m_pBrowser->ShowRange(coding.startChar, coding.finishChar);
                doc->m_panes.SelectObject(TOPIC_CODEWORDS, coding.codeId);
                doc->SelectText(coding.textId);
            }
        }
        // This runs even if the row could not be read or the text did not open, so the clicked
        // coding is still marked in the panes.
        doc->m_panes.SelectObject(TOPIC_CODINGS, id);
        break;
    }
    case TOPIC_MEMOS: {
        if (id == 0)
            break;
        CWaitCursor wait;
        RowCursor row;
        MemoRow memo;
        if (!doc->m_store.ReadRow(TOPIC_MEMOS, id, row, false) || !memo.ReadFrom(row))
            break;
        // The owners are tried in the order text, code, group, set, and the first id above 0
        // decides. A position of 0 is the start of the text and counts as a place. A negative one
        // means the memo belongs to the text as a whole, which is then selected but not opened.
        if (memo.textId > 0) {
            if (memo.pos >= 0) {
                if (doc->OpenText(memo.textId) && m_pBrowser)
                    m_pBrowser->ShowMemo(id);
            }
            doc->m_panes.SelectObject(TOPIC_TEXTS, memo.textId);
        } else if (memo.codeId > 0) {
            doc->m_panes.SelectObject(TOPIC_CODEWORDS, memo.codeId);
        } else if (memo.groupId > 0) {
            doc->m_panes.SelectObject(TOPIC_TEXTGROUPS, memo.groupId);
        } else if (memo.setId > 0) {
            doc->m_panes.SelectObject(TOPIC_TEXTSETS, memo.setId);
        }
        break;
    }
    case 13:
        if (!m_pBrowser)
            break;
        // For this topic the id is a paragraph number. Shift extends the present selection to that
        // paragraph; otherwise the paragraph becomes the selection.
        if (notify.keys & KEY_SHIFT)
            m_pBrowser->ExtendSelectionToParagraph(id);
        else
            m_pBrowser->SelectParagraph(id, false);
        break;
    case TOPIC_SEARCH_HITS:
    case TOPIC_LINK_PAIRS:
        ShowPassageOf(notify.topic, id);
        break;
    default:
        break;
    }
}

// Single and double clicks on search hits and link pairs both come here, so running it twice for
// the same row has to be harmless: it ends at the same passage.
void CMainFrame::ShowPassageOf(int kind, int id)
{
    CTalDoc *doc = GetDocument();
    if (!doc || id == 0)
        return;
    if (kind == TOPIC_LINK_PAIRS) {
        // The link of the pair's first end, followed into its text.
        RowCursor row;
        if (doc->m_store.ReadRow(TOPIC_LINK_PAIRS, id, row, false))
            OnFollowLink(row.GetInt(LINK_PAIR_FIELD_LINK), 0);
        return;
    }
    // A hit stands in the stored text: the edited one is saved first, and
    // its hits move with the edit.
    if (IsEditingText() && !LeaveEditMode())
        return;
    CWaitCursor wait;
    // The hit is read only after the edit was saved, because saving can move it. A hit from 50 to
    // 55 with ten characters typed before it is then read as 60 to 65.
    SearchHitRow hit;
    if (!ReadSearchHitRow(doc->m_store, id, hit))
        return;
    if (doc->OpenText(hit.textId) && m_pBrowser)
        m_pBrowser->ShowRange(hit.start, hit.end);
}

void CMainFrame::OnObjectDoubleClicked(const ObjectNotify &notify)
{
    CTalDoc *doc = GetDocument();
    if (!doc || RefuseDeletedObject(notify.topic, notify.id))
        return;
    // Sender and point are not set here; the cases that open something at the mouse take the point
    // from notify.
    m_context.kind = notify.topic;
    m_context.id = notify.id;
    m_context.extra = notify.extra;
    m_context.selection = notify.selection;
    // Alt with the modeler open puts the object on the map instead.
    const bool altWithModeler = (notify.keys & KEY_ALT) && IsModelerOpen();
    const int id = notify.id;
    switch (notify.topic) {
    case TOPIC_TEXTGROUPS:
    case TOPIC_TEXTSETS:
    case TOPIC_CODEWORDS:
        // Groups, sets and codes have no other double-click action here, so without Alt and an
        // open modeler nothing happens.
        if (altWithModeler)
            AddModelNode(notify.topic, id, false);
        break;
    case TOPIC_TEXTS:
        if (altWithModeler)
            AddModelNode(notify.topic, id, false);
        else
            OnDefaultAction(notify.topic, id);
        break;
    case TOPIC_TEXTLINKS:
        OnDefaultAction(notify.topic, id);
        break;
    case TOPIC_CODINGS: {
        if (id > 0 && altWithModeler)
            AddModelNode(notify.topic, id, false);
        else if (id > 0)
            EditCodingCommentOf(id);
        if (m_pBrowser)
            m_pBrowser->UpdateHover();
        break;
    }
    case TOPIC_MEMOS:
        // Only an existing memo can go on the map. An id of 0 is let through to the default action
        // below, together with the point that was clicked.
        if (id != 0 && altWithModeler) {
            AddModelNode(notify.topic, id, false);
            break;
        }
        OnMemoDefaultAction(id, QPoint(notify.x, notify.y));
        if (m_pBrowser)
            m_pBrowser->UpdateHover();
        break;
    case 13: {
        int number = 0;
        if (m_pBrowser && AskParagraphNumber(QPoint(notify.x, notify.y), number))
            m_pBrowser->SelectParagraph(number, false);
        break;
    }
    case TOPIC_SEARCH_HITS:
    case TOPIC_LINK_PAIRS:
        // The row was selected by the first click already; a double click
        // on the selected row goes to the passage too.
        ShowPassageOf(notify.topic, id);
        break;
    case TOPIC_WORD_RECORDS:
        if (id == 0)
            break;
        // The field under the mouse decides: on the type field the word's stop mark is switched,
        // on any other the word goes into the selected dictionary category.
        if (notify.extra == WORD_RECORD_FIELD_TYPE)
            ToggleStopWord(id);
        else
            AddWordsToSelectedCategory({id});
        break;
    case TOPIC_DICT_CATEGORIES:
    case TOPIC_DICT_WORDS:
        if (id != 0)
            ToggleDictionaryFlag(notify.topic, id);
        break;
    default:
        break;
    }
}

// -- drops --

bool CMainFrame::OnObjectsDropped(DropRequest &drop)
{
    CTalDoc *doc = GetDocument();
    // Both ends are checked, since either object may have been deleted in the meantime. A refused
    // drop returns false before anything is changed.
    if (!doc || drop.effect == DROPEFFECT_NONE ||
        RefuseDeletedObject(drop.draggedTopic, drop.draggedId) ||
        RefuseDeletedObject(drop.targetTopic, drop.targetId))
        return false;
    const bool ctrl = (drop.keys & KEY_CTRL) != 0;
    const bool shift = (drop.keys & KEY_SHIFT) != 0;
    const int dragged = drop.draggedTopic;
    const int target = drop.targetTopic;
    if (drop.effect == DROPEFFECT_MOVE && IsMoveWithinTree(dragged, target))
        return true; // the tree reorders itself
    CWaitCursor wait;
    // Copies need Ctrl, while adding to a set, opening a text and coding do not. A pair without a
    // branch, such as a text on a group without Ctrl, changes nothing and still returns true. True
    // therefore means that the drop was taken, not that something was made.
    if (dragged == TOPIC_TEXTGROUPS && target == TOPIC_SET_ROOT) {
        doc->NewTextSetFromGroup(drop.draggedId);
    } else if (dragged == TOPIC_TEXTS) {
        // Group 0 stands for no group, so the copy goes directly under the root.
        if (target == 1 && ctrl)
            doc->DuplicateText(drop.draggedId, TOPIC_TEXTGROUPS, 0);
        else if (target == TOPIC_TEXTGROUPS && ctrl)
            doc->DuplicateText(drop.draggedId, TOPIC_TEXTGROUPS, drop.targetId);
        else if (target == TOPIC_TEXTSETS)
            doc->AddTextToSet(drop.draggedId, drop.targetId, 0);
        else if (target == TOPIC_TEXTS && ctrl)
            doc->DuplicateText(drop.draggedId, TOPIC_TEXTS, drop.targetId);
        else if (target == 15) {
            doc->OpenText(drop.draggedId);
        }
    } else if (dragged == TOPIC_CODEWORDS) {
        // On the root the copy gets parent 0 and a fixed true as its last argument; on another
        // code that argument follows the Shift key.
        if (target == 7 && ctrl)
            doc->CopySubcodeTree(drop.draggedId, 0, true);
        else if (target == TOPIC_CODEWORDS && ctrl)
            doc->CopySubcodeTree(drop.draggedId, drop.targetId, shift);
        else if (target == 15)
            CodeBrowserSelection(drop.draggedId, true);
    } else if (dragged == 15 && target == TOPIC_CODEWORDS) {
        // Dragging the selection onto a code gives the same coding as dragging the code into the
        // text, but here the code is selected in the panes first.
        if (drop.targetId >= 1) {
            doc->SelectInPanes(TOPIC_CODEWORDS, drop.targetId);
            CodeBrowserSelection(drop.targetId, true);
        }
    }
    return true;
}

// -- the object command dispatcher --

void CMainFrame::OnContextCommand(int id, bool fromModeler)
{
    // The modeler's menus come here without the command table's scope.
    CCommandScope scope;
    // Every object command passes the same steps: check the object, renumber the command, settle
    // on the objects meant, confirm a deletion, run the command, clear the context. Later steps
    // depend on earlier ones, so the order must stay.
    CTalDoc *doc = GetDocument();
    // The modeler's node menus reach the dispatcher without the command table.
    if (!doc || (fromModeler && !BeforeCommand(id)))
        return;
    // A map's context names its node, not the node's object: the map checks
    // its objects itself.
    if (!fromModeler && RefuseDeletedObject(m_context.kind, m_context.id)) {
        // The context is dropped together with the refusal, or a later command would still point
        // at the deleted object.
        m_context = ObjectContext();
        return;
    }
    // The same menu id can mean another command depending on the kind of object. All tests below
    // use the renumbered value, never the id passed in.
    const int command = RenumberObjectCommand(m_context.kind, id);
    ObjectContext &c = m_context;
    // Commands on a code that a code-set entry offers act on the entry's code.
    const bool codeCommand = (command >= 20061 && command <= 20070) || command == 20084 ||
                             command == 20124 || command == 20125 || command == 20126 ||
                             command == 20142;
    // Since c refers to m_context itself, RunCodeObjectCommand sees the change too. An entry whose
    // code is 12 becomes a code with id 12. If no code is found, the id is 0 and the cases' own
    // tests stop the command.
    if (!fromModeler && codeCommand && c.kind == 25) {
        c.kind = TOPIC_CODEWORDS;
        c.id = doc->GetCodesetLinkCode(c.id);
    }
    QList<int> targets;
    for (std::uint32_t selected : std::as_const(c.selection))
        targets << int(selected);
    // Without a multiple selection the single object stands in. The list is thus never empty, but
    // it may hold a 0, so whoever uses it has to test the ids.
    if (targets.isEmpty())
        targets << c.id;
    // Stays true for commands that delete nothing, and for all commands when the option is off.
    bool confirmed = true;
    if (IsDeleteCommand(command) && doc->m_options.m_bConfirmDelete) {
        // A bare "Delete" is enough for the one object under the mouse; a
        // selection of codings is named with its size.
        if (command == ID_DELETE_CODINGS && c.kind == TOPIC_CODINGS && targets.size() > 1)
            confirmed = ConfirmCaptionAtPoint(DeleteCodingsCaption(int(targets.size())), c.point);
        else
            confirmed = ConfirmAtPoint(IDS_DELETE, c.point);
    }

    if (confirmed) {
        switch (command) {
        // In this pair and the next, the higher number switches on. In the pairs 20031 and 20032
        // or 20037 and 20038 of RunTextObjectCommand it is the lower one.
        case 20007:
        case 20008:
            doc->SetActivation(1, 0, command == 20008, false);
            UpdateStatusBar();
            break;
        case 20011:
        case 20016:
            if (c.id > 0) {
                doc->SetActivation(2, c.id, command == 20016, false);
                UpdateStatusBar();
            }
            break;
        case 20020:
        case 20045:
            if (c.id > 0) {
                const int kind = command == 20020 ? TOPIC_TEXTS : TOPIC_TEXTLINKS;
                CWaitCursor wait;
                doc->SetActivation(kind, c.id, !doc->IsObjectActivated(kind, c.id), false);
                UpdateStatusBar();
            }
            break;
        case 20024:
            if (c.id > 0) {
                doc->OpenText(c.id);
            }
            break;
        case 20046:
            if (c.id > 0) {
                doc->OpenTextOfTextLink(c.id);
            }
            break;
        case 20017:
        case 20025:
            if (c.id > 0) {
                CWaitCursor wait;
                doc->DeleteObject(command == 20017 ? TOPIC_TEXTGROUPS : TOPIC_TEXTS, c.id);
                UpdateStatusBar();
            }
            break;
        case 20061:
            if (c.kind == TOPIC_CODEWORDS && c.id > 0)
                CodeBrowserSelection(c.id, true);
            break;
        case 20064: {
            CWaitCursor wait;
            // The whole selection goes into one call, after the one question asked above.
            doc->DeleteObjects(TOPIC_CODEWORDS, targets);
            UpdateStatusBar();
            break;
        }
        case 20068:
            if (c.kind == TOPIC_CODEWORDS && c.id > 0) {
                CWaitCursor wait;
                doc->SetActivation(8, c.id, !doc->IsCodeActivated(c.id), false);
                UpdateStatusBar();
                if (m_pBrowser)
                    m_pBrowser->UpdateLayout();
            }
            break;
        case 20089:
            if (c.id > 0)
                ShowMemoInWindow(c.id, false);
            if (m_pBrowser)
                m_pBrowser->UpdateHover();
            break;
        case 20158:
            if (c.id > 0) {
                // This removes the entry from its code set, not the code. The root of the code
                // sets is then told, because it is the set that changed.
                doc->DeleteObject(TOPIC_WORDLINKS, c.id);
                doc->m_panes.NotifyObjectChanged(TOPIC_CODESET_ROOT, 0);
            }
            break;
        case 20114:
        case 20115:
            // Rows of the word table put into the dictionary's selected
            // category, or on the stop list.
            if (c.kind == TOPIC_WORD_RECORDS) {
                QList<int> words;
                for (int key : std::as_const(targets))
                    if (key > 0)
                        words << key;
                if (words.isEmpty())
                    break;
                if (command == 20114)
                    AddWordsToSelectedCategory(words);
                else
                    AddWordsToStopList(words);
            }
            break;
        default: {
            // Handlers are tried in a fixed order: overviews, text commands, code commands, tool
            // commands. Each returns true for a command it knows even if it had nothing to do, so
            // only unknown commands travel on.
            OverviewRequest overview;
            if (BuildObjectOverview(*doc, command, c.kind, c.id, overview)) {
                QList<std::uint32_t> keys;
                keys.reserve(overview.rows.size());
                for (int row : std::as_const(overview.rows))
                    keys << std::uint32_t(row);
                OpenOverview(overview.type, keys, overview.caption, false, false,
                             OverviewScope{overview.scopeKind, overview.scopeId});
            } else if (!RunTextObjectCommand(command) && !RunCodeObjectCommand(command, targets)) {
                OnToolObjectCommand(command, fromModeler);
            }
            break;
        }
        }
    } else if (command == 20088 && m_pBrowser) {
        // The case for deleting a memo renews the hover itself. After a refusal it never ran, so
        // this is done here.
        m_pBrowser->UpdateHover();
    }
    // Some commands leave the object to a later step and keep the context. For the others it is
    // cleared, so that a following command cannot act on an old object.
    if (KeepsObjectContext(command))
        return;
    m_context = ObjectContext();
}

// -- the selection commands --

QPoint CMainFrame::FormatBarButtonCorner(int command) const
{
    // Gives the lower left corner of the command's button, so that a popup hangs right under it.
    // If the bar, the action or the button is missing or hidden, the pointer's position is used.
    CFormatBar *bar = FormatBar();
    QAction *action = m_pCommands ? m_pCommands->FindAction(command) : nullptr;
    QWidget *button = bar && action && bar->isVisible() ? bar->widgetForAction(action) : nullptr;
    if (!button || !button->isVisible())
        return QCursor::pos();
    return button->mapToGlobal(QPoint(0, button->height()));
}

// Binds each command to a handler and, where needed, an enabling rule. Document and selection are
// looked up when a command runs, not here, since both change while the table stays.
void CMainFrame::AttachObjectCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandlerRange(
        ID_OBJECT_FIRST, ID_OBJECT_LAST, [this](int id) { OnContextCommand(id); },
        IsDispatchedObjectCommand);
    // The coder is returned by value but is given the address of source. The source must therefore
    // be a local variable of the handler that lives as long as the coder, and cannot be made
    // inside this lambda.
    auto coder = [this](CTalDoc &doc, CBrowserSelection &source) {
        CSelectionCoder c(doc, &source);
        c.addRecentCode = [this](int code) {
            if (CFormatBar *bar = FormatBar())
                bar->AddRecentCode(code);
        };
        c.updateStatusBar = [this] { UpdateStatusBar(); };
        return c;
    };
    auto selectionRule = [this](CCmdUI &ui) { ui.Enable(BrowserHasSelection()); };

    t.SetHandler(ID_NEW_CODE_FROM_SELECTION, [this, coder](int) {
        CTalDoc *doc = GetDocument();
        if (!doc || !BrowserHasSelection())
            return;
        CWaitCursor wait;
        CBrowserSelection source(m_pBrowser);
        coder(*doc, source).NewCodeFromSelection();
    });
    t.SetUpdate(ID_NEW_CODE_FROM_SELECTION, selectionRule);

    // Offered on a selection even without a quick code (right after the
    // code tree made new codes): the key then says why nothing is coded.
    t.SetHandler(ID_CODE_WITH_QUICK_CODE, [this](int) {
        // Without a quick code the result is not above 0 and neither branch runs. A quick code
        // that was deleted is taken off the bar, so that it is not offered again.
        const int code = QuickCodeOrSayWhyNone();
        if (code > 0 && RefuseDeletedObject(TOPIC_CODEWORDS, code))
            FormatBar()->RemoveCode(code);
        else if (code > 0)
            CodeBrowserSelection(code, false);
    });
    t.SetUpdate(ID_CODE_WITH_QUICK_CODE, selectionRule);

    t.SetHandler(ID_CODE_WITH_ACTIVATED, [this, coder](int) {
        CTalDoc *doc = GetDocument();
        if (!doc || !BrowserHasSelection())
            return;
        CWaitCursor wait;
        CBrowserSelection source(m_pBrowser);
        coder(*doc, source).CodeWithActivatedCodes();
    });
    t.SetUpdate(ID_CODE_WITH_ACTIVATED, [this](CCmdUI &ui) {
        // A selection is not enough here: without an activated code there would be nothing to
        // apply.
        ui.Enable(BrowserHasSelection() && m_pDocument && m_pDocument->m_nActivatedCodes > 0);
    });

    t.SetHandler(ID_CODE_WITH_LAST_CODE, [this](int) {
        CTalDoc *doc = GetDocument();
        int code = 0;
        if (!doc || doc->FindPrevCodingAction(code, 0) == 0 || code <= 0)
            return;
        // An old multiple selection would supply the dispatcher's targets, so it is emptied first.
        // The command then runs as 20061 with a context made for it, and gets the same check for
        // deleted objects as from a menu.
        m_context.selection.clear();
        SetCommandContext(TOPIC_CODEWORDS, code, QPoint(), 0);
        OnContextCommand(20061);
    });
    t.SetUpdate(ID_CODE_WITH_LAST_CODE, selectionRule);

    t.SetHandlerRange(ID_UNDO_ACTION_FIRST, ID_UNDO_ACTION_LAST, [this, coder](int id) {
        CTalDoc *doc = GetDocument();
        if (!doc)
            return;
        CWaitCursor wait;
        ShowWaitPopup(WAIT_ICON_UNDO);
        CBrowserSelection source(m_pBrowser);
        auto c = coder(*doc, source);
        // The coder's own update is switched off, because the status bar is renewed once below,
        // after the retrieval count is right.
        c.updateStatusBar = nullptr;
        // The distance from the first id is the number of the action: 21006 undoes action 2 of the
        // list.
        c.UndoCodingAction(id - ID_UNDO_ACTION_FIRST);
        CloseWaitPopup();
        // In the plain mode the number of retrieved codings is taken afresh from the retrieval,
        // since an undo can change how many there are.
        if (doc->m_options.m_nMode == 0)
            doc->m_nRetrievedCodings = doc->RunRetrieval(doc->m_options, true);
        UpdateStatusBar();
    });

    t.SetHandler(ID_RECENT_CODING_ACTIONS, [this](int) {
        CTalDoc *doc = GetDocument();
        QStringList lines;
        if (!doc || !doc->ListRecentCodingActions(OFFERED_CODING_ACTIONS, lines) || lines.isEmpty())
            return;
        // The menu can live on the stack because ExecPopupMenu returns only after it has closed;
        // its actions go with it.
        QMenu menu(this);
        for (int i = 0; i < lines.size() && i < OFFERED_CODING_ACTIONS; ++i) {
            // Qt takes a single ampersand as the mark of a shortcut letter. Doubling it shows a
            // code named "A & B" as it was typed.
            QAction *action = menu.addAction(QString(lines[i]).replace(
                QLatin1Char('&'), QLatin1String("&&")));
            const int id = ID_UNDO_ACTION_FIRST + i;
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        }
        ExecPopupMenu(&menu, FormatBarButtonCorner(ID_RECENT_CODING_ACTIONS));
    });
    t.SetUpdate(ID_RECENT_CODING_ACTIONS, [this](CCmdUI &ui) {
        int code = 0;
        // Only the result matters here: an action to undo is enough, whatever code it reports.
        ui.Enable(m_pDocument && m_pDocument->FindPrevCodingAction(code, 0) != 0);
    });

    t.SetHandlerRange(ID_HIGHLIGHT_FIRST, ID_HIGHLIGHT_LAST, [this, coder](int id) {
        CTalDoc *doc = GetDocument();
        if (!doc || !BrowserHasSelection())
            return;
        CWaitCursor wait;
        CBrowserSelection source(m_pBrowser);
        coder(*doc, source).Highlight(id);
    });
    t.SetUpdateRange(ID_HIGHLIGHT_FIRST, ID_HIGHLIGHT_LAST, selectionRule);

    t.SetHandler(ID_NEW_CODE_FOR_SELECTION_DLG, [this, coder](int) {
        CTalDoc *doc = GetDocument();
        QString name, memo;
        std::uint32_t color = 0;
        // The selection is tested before the dialog opens, so nobody is asked for a code that
        // could not be applied.
        if (!doc || !BrowserHasSelection() || !AskForNewCode(name, color, memo) ||
            name.trimmed().isEmpty())
            return;
        CWaitCursor wait;
        CBrowserSelection source(m_pBrowser);
        // The new code stands first in the tree: its place is kept with it.
        coder(*doc, source).NewCodeForSelection(name.trimmed(), color, memo, [this] {
            if (auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree))
                tree->StoreTreeOrder();
        });
    });
    t.SetUpdate(ID_NEW_CODE_FOR_SELECTION_DLG, selectionRule);

    // A selection that overlaps an existing link is refused, and the same rule serves all three
    // link commands. The source may be made without a browser, because BrowserHasSelection is
    // tested first.
    auto linkRule = [this](CCmdUI &ui) {
        CBrowserSelection source(m_pBrowser);
        ui.Enable(BrowserHasSelection() && !source.SelectionTouchesLink());
    };
    t.SetHandler(ID_LINK_ANCHOR, [this, coder](int) {
        CTalDoc *doc = GetDocument();
        if (!doc || !BrowserHasSelection())
            return;
        CBrowserSelection source(m_pBrowser);
        // The markers are renewed only if an anchor was really set.
        if (coder(*doc, source).SetLinkAnchor())
            UpdateGeoLinkMarkers();
    });
    t.SetUpdate(ID_LINK_ANCHOR, linkRule);
    t.SetUpdate(ID_CODE_FILTER_LIKE_LINK_1, linkRule);
    t.SetUpdate(ID_CODE_FILTER_LIKE_LINK_2, linkRule);
    t.SetHandler(ID_CANCEL_LINK_ANCHOR, [this](int) {
        if (CTalDoc *doc = GetDocument())
            doc->DeletePendingLink();
    });
    t.SetUpdate(ID_CANCEL_LINK_ANCHOR, [this](CCmdUI &ui) {
        // Cancelling depends on a link that was begun and not finished, not on the selection.
        ui.Enable(m_pDocument && m_pDocument->HasPendingLink());
    });
}
