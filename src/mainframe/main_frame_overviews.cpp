// The overview tables of the main window: the commands that open them, the
// frame's side of their exports and closing, and the dialogs the object
// lists ask for.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"

#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/search_hits.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "panes/check_list_dlg.h"
#include "panes/text_input_dlg.h"
#include "platform/progress_text_sink.h"
#include "platform/rich_text_document.h"
#include "platform/text_utils.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_hit_service.h"
#include "ui/command_table.h"
#include "ui/object_list_host.h"
#include "ui/ui_utils.h"
#include "ui/variable_name_dlg.h"
#include "ui/file_prompt.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace
{

// AttachOverviewCommands gives each of these ids a handler and an enabling rule. The values are
// neither contiguous nor sorted by purpose, so a new command needs its own entry in both places; a
// range test over the ids would not work.
enum OverviewCommandId : int {
    ID_OVERVIEW_MEMOS = 32784,
    ID_OVERVIEW_CODINGS = 32911,
    ID_OVERVIEW_CODES = 32991,
    ID_OVERVIEW_TEXTS = 32912,
    ID_OVERVIEW_VARIABLES = 33211,
    ID_OVERVIEW_SEARCH_HITS = 32989,
    ID_OVERVIEW_LINKS = 33218,
    ID_OVERVIEW_MY_MEMOS = 33220,
    ID_OVERVIEW_MY_CODE_MEMOS = 33223,
    ID_OVERVIEW_MY_TEXT_MEMOS = 33222,
    ID_OVERVIEW_OPEN_TEXT_MEMOS = 33224,
    ID_LEXICAL_SEARCH = 32910,
};

constexpr int STRING_ALL_OBJECTS = 57715;
constexpr int STRING_HITS_CAPTION = 57740;
// SearchHitsCaption passes this id and STRING_HITS_CAPTION to CountedStringId, which picks between
// them by the number of texts.
constexpr int STRING_HITS_CAPTION_ONE_TEXT = 142767;
constexpr int STRING_HITS_ALL_GONE = 180000; // none of the hits' texts is left, no file
constexpr int STRING_MEMO_HITS_CAPTION = 57739;
constexpr int WAIT_ICON = 15;

// The frame's slots of the overview windows, one per type.
int OverviewSlot(int type)
{
    // The position in this array is the slot offset: TOPIC_TEXTS stands at index 3 and so gets
    // TOOL_OVERVIEW_FIRST + 3. Reordering moves windows to other slots, and a new type needs an
    // entry here, a higher loop bound and a free slot after the existing ones.
    static const int types[] = {TOPIC_MEMOS,        TOPIC_CODINGS,     TOPIC_CODEWORDS,
                                TOPIC_TEXTS,        TOPIC_SEARCH_HITS, TOPIC_WORD_RECORDS,
                                TOPIC_WORD_RESULTS, TOPIC_LINK_PAIRS};
    for (int i = 0; i < 8; ++i) {
        if (types[i] == type)
            return TOOL_OVERVIEW_FIRST + i;
    }
    // A type without a slot yields -1, which makes OpenOverview return before it builds anything.
    return -1;
}

// Turns the store's signed ids into the tables' unsigned keys, keeping order and duplicates. The
// way back is int(key), which restores the same bits: -1 becomes 4294967295 here and -1 again
// there.
QList<std::uint32_t> ToKeys(const CIdArray &ids)
{
    QList<std::uint32_t> keys;
    keys.reserve(ids.size());
    for (int id : ids)
        keys.append(std::uint32_t(id));
    return keys;
}

// The dialogs of the pane layer for the object lists.
class CFrameListHost : public QObject, public CObjectListHost
{
public:
    // The frame is the Qt parent and deletes this object, so the creator keeps no pointer. The
    // constructor registers the object as the one host the object lists ask.
    explicit CFrameListHost(CMainFrame *frame) : QObject(frame), m_frame(frame)
    {
        SetObjectListHost(this);
    }
    ~CFrameListHost() override
    {
        // Only the host still registered clears the registration. If another one has taken over in
        // the meantime, it stays in place.
        if (&ObjectListHost() == this)
            SetObjectListHost(nullptr);
    }

    // The text goes in as the initial value and comes back changed only when the dialog is
    // accepted; on cancel the caller's string is untouched.
    bool AskText(QWidget *parent, const QString &caption, QString &text, QPoint at) override
    {
        CTextInputDlg dialog(parent);
        dialog.m_caption = caption;
        dialog.m_text = text;
        // A default point means that no position was asked for, and Qt then places the dialog.
        // Because QPoint() equals (0, 0), that exact corner cannot be requested.
        if (at != QPoint())
            dialog.move(at);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.m_text;
        return true;
    }
    // Only the ticks travel back to the caller; ids, names and defaults are input. A cancelled
    // dialog leaves the items as they were.
    bool ChooseColumns(QWidget *parent, QList<ColumnChoice> &items, bool optionShown) override
    {
        CCheckListDlg dialog(parent, false, optionShown);
        for (const ColumnChoice &item : std::as_const(items)) {
            CheckListItem entry;
            entry.id = item.record;
            entry.ticked = item.ticked;
            entry.isDefault = item.standard;
            // A column without a name still needs something to be seen and ticked by, hence the
            // question mark.
            entry.name = item.name.isEmpty() ? QStringLiteral("?") : item.name;
            dialog.m_items.append(entry);
        }
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Entries are paired by position, not by id, so this relies on the dialog keeping the
        // order in which they were appended. The double bound keeps the loop inside both lists
        // should their lengths differ.
        for (int i = 0; i < items.size() && i < dialog.m_items.size(); ++i)
            items[i].ticked = dialog.m_items[i].ticked;
        return true;
    }
    // The lists' messages are the frame's, like every other message.
    void ShowMessage(QWidget *parent, const QString &text) override
    {
        if (m_frame)
            m_frame->ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
        else
            CObjectListHost::ShowMessage(parent, text);
    }
    // Null means that there is no frame or that the popup was not shown, so callers have to test
    // the result before writing progress to it. The sink is the shared popup that EndWait closes
    // through the frame; it does not belong to the caller.
    CProgressTextSink *BeginWait(int icon) override
    {
        if (m_frame && m_frame->ShowWaitPopup(icon))
            return g_pWaitPopup;
        return nullptr;
    }
    void EndWait() override
    {
        if (m_frame)
            m_frame->CloseWaitPopup();
    }

private:
    // QPointer turns null when the frame is destroyed, which is why the methods test it before
    // use.
    QPointer<CMainFrame> m_frame;
};

// The frame's side of the overview windows.
class CFrameOverviews : public QObject, public COverviewFrame
{
public:
    explicit CFrameOverviews(CMainFrame *frame) : QObject(frame), m_frame(frame)
    {
        // OverviewsOf finds the object by this name, so the two strings must stay equal. Otherwise
        // OpenOverview would not find the existing object and would add another one for every new
        // window.
        setObjectName(QStringLiteral("OverviewFrame"));
    }

    // Handles memos and search hits; any other type returns false. Keys become signed ids again
    // before they reach the document.
    bool ExportObjectsAsRtf(int type, const QList<std::uint32_t> &keys,
                            const QString &path) override
    {
        CTalDoc *doc = m_frame ? m_frame->GetDocument() : nullptr;
        // The frame can refuse here, and then nothing is read or written.
        if (!doc || !m_frame->BeforeCommand(0))
            return false;
        CIdArray ids;
        for (std::uint32_t key : keys)
            ids.append(int(key));
        if (type == TOPIC_MEMOS) {
            if (ids.isEmpty())
                return false;
            // A working document that lives just for this export, so no visible document is
            // touched.
            CRichTextDocument scratch;
            return doc->ExportMemos(path, ids, &scratch);
        }
        if (type == TOPIC_SEARCH_HITS) {
            // True means dealt with, not that a file was written: HasRowsToExport has already told
            // the user why there is none. An empty key list takes this path too, since no hit is
            // found in it.
            if (!HasRowsToExport(type, keys))
                return true;
            // The hits' rich text is written by the search's own writers.
            CSearchHitService *search = SearchHitService();
            // Without a registered search service the result is false.
            return search && search->ExportSearchHits(
                                 *doc, ids, path,
                                 ValidHitContextMode(doc->GetOptions().m_nHitContext));
        }
        return false;
    }
    // Only search hits are checked; other types, or a missing document, count as exportable. One
    // surviving text is enough: of three hits with two texts deleted, the third still makes the
    // answer true and no message appears.
    bool HasRowsToExport(int type, const QList<std::uint32_t> &keys) override
    {
        CTalDoc *doc = m_frame ? m_frame->GetDocument() : nullptr;
        if (!doc || type != TOPIC_SEARCH_HITS)
            return true;
        // Hits go with their texts: a list whose texts are all deleted has
        // nothing to export, and an empty file would say otherwise.
        const bool anyLeft = std::any_of(keys.cbegin(), keys.cend(), [&](std::uint32_t key) {
            SearchHitRow hit;
            // A hit whose own row cannot be read counts as gone. The order matters, because
            // hit.textId is filled only by a successful read.
            return ReadSearchHitRow(doc->m_store, int(key), hit) &&
                   RowExists(doc->m_store, TOPIC_TEXTS, hit.textId);
        });
        if (!anyLeft)
            m_frame->ShowMessage(UiString(STRING_HITS_ALL_GONE), QString(),
                                 MSG_OK | MSG_ICONINFORMATION);
        return anyLeft;
    }
    void AutoCodeRows(int type, const QList<std::uint32_t> &keys) override
    {
        // The table's buttons are commands from outside the editor too.
        if (!m_frame || !m_frame->BeforeCommand(0))
            return;
        if (type == TOPIC_SEARCH_HITS) {
            m_frame->OnAutoCodeHits();
            return;
        }
        if (type != TOPIC_CODINGS)
            return;
        // The table's rows are the passages to code.
        m_frame->SetCodingsTableSelection([keys](QList<int> &out) {
            out.clear();
            for (std::uint32_t key : keys)
                out << int(key);
            return true;
        });
        m_frame->OnAutoCodeSegments();
        // The source is dropped straight after the command. Left in place, it would feed these
        // rows to a later coding run started from somewhere else.
        m_frame->SetCodingsTableSelection({});
    }
    void RunFrameCommand(int command) override
    {
        if (m_frame)
            m_frame->RunCommand(command);
    }
    bool InOverviewScope(int type, const OverviewScope &scope, int id) override
    {
        CTalDoc *doc = m_frame ? m_frame->GetDocument() : nullptr;
        return doc && OverviewScopeHolds(*doc, type, scope.kind, scope.id, id);
    }
    // Acts on codings only and ignores other types. The work is handed to the frame's ordinary
    // delete command, so the table has no deletion path of its own.
    void DeleteRows(int type, const QList<std::uint32_t> &keys, const QPoint &at) override
    {
        constexpr int ID_DELETE_CODINGS = 20085;
        if (m_frame && type == TOPIC_CODINGS)
            m_frame->RunObjectCommandOnRows(ID_DELETE_CODINGS, TOPIC_CODINGS, keys, at);
    }
    // Undoes what opening the window set up in the document, so each case here has its counterpart
    // in OpenOverview or ShowLinkOverview. A type whose opening gains such a side effect needs a
    // case here.
    void OverviewClosed(int type) override
    {
        CTalDoc *doc = m_frame ? m_frame->GetDocument() : nullptr;
        if (!doc)
            return;
        switch (type) {
        case TOPIC_CODEWORDS:
            // OpenOverview switched this counting on for the codes table.
            doc->SetCountActiveCodings(false);
            break;
        case TOPIC_LINK_PAIRS:
        case TOPIC_VARIABLES:
            // These rows are derived lists that can be built again, so clearing them loses no
            // stored work. ShowLinkOverview rebuilds the link pairs each time.
            if (CTopic *topic = doc->m_store.GetTopic(type))
                topic->ClearRows();
            break;
        case TOPIC_TEXTS:
            // The texts table brought the variable rows with it through BuildVariableListTopic, so
            // they go when it closes.
            if (CTopic *topic = doc->m_store.GetTopic(TOPIC_VARIABLES))
                topic->ClearRows();
            break;
        default:
            break;
        }
    }
    // The filters appear in the order given, and a kind other than rtf or htm falls back to the
    // text pattern. For rtf and txt the result is the label of string 3129 with (*.rtf), then
    // ";;", then the label of string 3127 with (*.txt *.csv); Qt splits filters at ";;".
    QString ChooseExportFile(QWidget *parent, const QStringList &filters,
                             const QString &defaultExtension) override
    {
        QStringList patterns;
        for (const QString &kind : filters) {
            if (kind == QStringLiteral("rtf"))
                patterns << UiString(3129) + QStringLiteral(" (*.rtf)");
            else if (kind == QStringLiteral("htm"))
                patterns << UiString(3128) + QStringLiteral(" (*.htm *.html)");
            else
                patterns << UiString(3127) + QStringLiteral(" (*.txt *.csv)");
        }
        FilePrompt prompt;
        prompt.site = "overview table export";
        prompt.mode = FilePromptMode::Save;
        prompt.title = UiString(57714);
        prompt.filter = patterns.join(QStringLiteral(";;"));
        prompt.defaultSuffix = defaultExtension;
        // The type chosen gives a bare name its extension, which routes the export.
        return PromptFileName(parent, prompt);
    }
    bool AskYesNo(QWidget *, const QString &question, const QString &caption) override
    {
        // A frame that is gone counts as No, so nothing goes ahead without an answer.
        return m_frame && m_frame->ShowMessage(question, caption, MSG_YESNO | MSG_ICONQUESTION) ==
                              ANSWER_YES;
    }
    void ShowMessage(QWidget *, const QString &text) override
    {
        if (m_frame)
            m_frame->ShowMessage(text, QString(), MSG_ICONERROR);
    }
    void ShowInformation(QWidget *, const QString &text) override
    {
        if (m_frame)
            m_frame->ShowMessage(text, QString(), MSG_OK | MSG_ICONINFORMATION);
    }
    // Callers can append a file name directly: "data" is returned as "data/", and "data/" stays as
    // it is. An empty folder stays empty, since a lone slash would point to the root.
    QString DataFolder() override
    {
        QString folder = g_dataDir;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder;
    }

private:
    QPointer<CMainFrame> m_frame;
};

// Returns null until one has been created, and both creators test for that first. The search stops
// at direct children, so a namesake deeper in the widget tree is not picked up.
CFrameOverviews *OverviewsOf(CMainFrame *frame)
{
    return frame->findChild<CFrameOverviews *>(QStringLiteral("OverviewFrame"),
                                                Qt::FindDirectChildrenOnly);
}

} // namespace

// Keeps one window per type. An open one is brought forward and reused, with its rows replaced
// unless frontOnly is set; otherwise a new one is built from the document. Null means no document
// or a type without a slot.
COverviewTableDlg *CMainFrame::OpenOverview(int type, const QList<std::uint32_t> &keys,
                                            const QString &caption, bool frontOnly,
                                            bool showVariables, OverviewScope scope)
{
    CTalDoc *doc = GetDocument();
    const int slot = OverviewSlot(type);
    if (!doc || slot < 0)
        return nullptr;
    // The cast gives null both for an empty slot and for a window of another class, and either way
    // a new table is built.
    if (auto *open = qobject_cast<COverviewTableDlg *>(GetToolWindow(slot))) {
        if (!frontOnly)
            open->SetRows(scope.kind, scope.id, keys, caption);
        BringToolWindowForward(open);
        return open;
    }
    // Qt stacks override cursors, so this call needs exactly one restore. The early returns lie
    // before it; a new return further down would have to restore the cursor first.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    COverviewTableDlg::Setup setup;
    setup.type = type;
    setup.subMode = scope.kind;
    setup.parentKey = scope.id;
    setup.keys = keys;
    setup.caption = caption;
    setup.showVariables = showVariables;
    // Switched on before the dialog exists, so the setting is in force when the table first reads
    // its rows. OverviewClosed switches it off.
    if (type == TOPIC_CODEWORDS)
        doc->SetCountActiveCodings(true);
    if (type == TOPIC_TEXTS) {
        // The variable rows have to be built before their fields and keys are listed below, or the
        // setup would describe the list as it was earlier.
        doc->BuildVariableListTopic();
        setup.withVariables = true;
        CIdArray ids;
        doc->m_store.GetFieldIds(TOPIC_VARIABLES, ids, true);
        setup.variableColumnIds = QList<int>(ids.begin(), ids.end());
        CIdArray rows;
        doc->m_store.ListKeys(TOPIC_VARIABLES, rows);
        setup.variableKeys = ToKeys(rows);
    }
    CIdArray columns;
    doc->m_store.GetFieldIds(type, columns, true);
    setup.columnIds = QList<int>(columns.begin(), columns.end());
    CFrameOverviews *overviews = OverviewsOf(this);
    // AttachOverviewCommands normally creates this object; the fallback covers a window opened
    // before that.
    if (!overviews)
        overviews = new CFrameOverviews(this);
    auto *dialog = new COverviewTableDlg(this, this, overviews, m_pProfile, setup);
    if (!m_imageList16.isEmpty()) {
        const int icon = OverviewSettingsForType(type).icon;
        // An icon index outside the list leaves the default window icon: with 20 images, 0 to 19
        // are used and -1 or 20 is skipped.
        if (icon >= 0 && icon < m_imageList16.size())
            dialog->setWindowIcon(QIcon(m_imageList16[icon]));
    }
    // Storing the dialog in its slot is what lets the next call find it and reuse it.
    SetToolWindow(slot, dialog);
    if (type == TOPIC_SEARCH_HITS)
        dialog->SetCaptionSource([this] { return SearchHitsCaption(); });
    doc->GetPanes().Register(dialog->Listener());
    dialog->show();
    QApplication::restoreOverrideCursor();
    return dialog;
}

// The number shown is that of texts, not of hits, and is read from the store at each call. Without
// a document it is 0.
QString CMainFrame::SearchHitsCaption() const
{
    CTalDoc *doc = GetDocument();
    const int texts = doc ? CountSearchHitTexts(doc->m_store) : 0;
    return UiFormat(UiString(CountedStringId(texts, STRING_HITS_CAPTION_ONE_TEXT,
                                             STRING_HITS_CAPTION)),
                    {QString::number(texts)});
}

COverviewTableDlg *CMainFrame::OverviewWindow(int type) const
{
    // Null when the type's window is not open.
    return qobject_cast<COverviewTableDlg *>(GetToolWindow(OverviewSlot(type)));
}

void CMainFrame::ShowLinkOverview(const QList<int> &texts, const QString &caption)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Rows from an earlier call have to go first, or the table would mix their links with those of
    // the texts asked for now.
    if (CTopic *pairs = doc->m_store.GetTopic(TOPIC_LINK_PAIRS))
        pairs->ClearRows();
    for (int text : texts)
        doc->BuildLinkList(text);
    CIdArray rows;
    doc->m_store.ListKeys(TOPIC_LINK_PAIRS, rows);
    // Restored before OpenOverview, which sets and restores a wait cursor of its own.
    QApplication::restoreOverrideCursor();
    OpenOverview(TOPIC_LINK_PAIRS, ToKeys(rows), caption);
}

// Needs the command table to exist. The handlers fetch the document when they run, not here, so
// they keep working after another document is opened.
void CMainFrame::AttachOverviewCommands()
{
    // The object registers itself and belongs to the frame, so the pointer is not kept.
    new CFrameListHost(this);
    if (!OverviewsOf(this))
        new CFrameOverviews(this);
    CCommandTable &t = *m_pCommands;
    // Without a document the list is empty, and OpenOverview then returns without a window.
    auto all = [this](int topic) {
        CIdArray ids;
        if (CTalDoc *doc = GetDocument())
            doc->m_store.ListKeys(topic, ids);
        return ids;
    };
    // Memos whose author is the current user, filtered further.
    auto myMemos = [this](const std::function<bool(const RowCursor &)> &keep) {
        CIdArray kept;
        CTalDoc *doc = GetDocument();
        if (!doc)
            return kept;
        CIdArray ids;
        doc->m_store.ListKeys(TOPIC_MEMOS, ids);
        const QString user = doc->m_store.GetUserName();
        RowCursor row;
        // One cursor is reused for all rows, so the read has to succeed before the author is
        // looked at, and keep sees only rows of the current user. Case does not matter: "ab"
        // matches "AB".
        for (int id : std::as_const(ids)) {
            if (doc->m_store.ReadRow(TOPIC_MEMOS, id, row, false) &&
                EqualIgnoringCase(row.GetText(MEMO_FIELD_AUTHOR), user) && keep(row))
                kept.append(id);
        }
        return kept;
    };
    auto hasDoc = [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); };

    // The helper lambdas are captured by copy because the handlers outlive this function;
    // references to its locals would dangle.
    t.SetHandler(ID_OVERVIEW_MEMOS, [=, this](int) {
        OpenOverview(TOPIC_MEMOS, ToKeys(all(TOPIC_MEMOS)), UiString(STRING_ALL_OBJECTS));
    });
    t.SetHandler(ID_OVERVIEW_CODINGS, [=, this](int) {
        CTalDoc *doc = GetDocument();
        if (!doc)
            return;
        CIdArray ids = all(TOPIC_CODINGS);
        // Removes entries from ids in place, so it has to run before the keys are made.
        doc->RemoveCodelessCodings(ids);
        OpenOverview(TOPIC_CODINGS, ToKeys(ids), UiString(STRING_ALL_OBJECTS));
    });
    t.SetHandler(ID_OVERVIEW_CODES, [=, this](int) {
        OpenOverview(TOPIC_CODEWORDS, ToKeys(all(TOPIC_CODEWORDS)), UiString(STRING_ALL_OBJECTS));
    });
    t.SetHandler(ID_OVERVIEW_TEXTS, [=, this](int) {
        OpenOverview(TOPIC_TEXTS, ToKeys(all(TOPIC_TEXTS)), UiString(STRING_ALL_OBJECTS));
    });
    t.SetHandler(ID_OVERVIEW_VARIABLES, [=, this](int) {
        // Opens the same table as the texts command, in the same slot; the last argument asks for
        // the variables.
        OpenOverview(TOPIC_TEXTS, ToKeys(all(TOPIC_TEXTS)), UiString(STRING_ALL_OBJECTS), false,
                     true);
    });
    t.SetHandler(ID_OVERVIEW_SEARCH_HITS, [=, this](int) {
        CTalDoc *doc = GetDocument();
        if (!doc)
            return;
        OpenOverview(
            TOPIC_SEARCH_HITS, ToKeys(all(TOPIC_SEARCH_HITS)),
            SearchHitsCaption());
    });
    t.SetHandler(ID_OVERVIEW_LINKS, [this](int) { ShowLinkOverview({0}, QString()); });
    t.SetHandler(ID_OVERVIEW_MY_MEMOS, [=, this](int) {
        // The predicate accepts everything, so the author test alone decides. The fixed scope
        // marks a list made by a filter rather than by a parent object.
        OpenOverview(TOPIC_MEMOS, ToKeys(myMemos([](const RowCursor &) { return true; })),
                     UiString(550), false, false, OverviewScope{OVERVIEW_SCOPE_FIXED, 0});
    });
    t.SetHandler(ID_OVERVIEW_MY_CODE_MEMOS, [=, this](int) {
        OpenOverview(TOPIC_MEMOS, ToKeys(myMemos([](const RowCursor &row) {
                         return row.GetInt(MEMO_FIELD_CODE) != 0;
                     })),
                     UiString(551), false, false, OverviewScope{OVERVIEW_SCOPE_FIXED, 0});
    });
    t.SetHandler(ID_OVERVIEW_MY_TEXT_MEMOS, [=, this](int) {
        // Both fields must be set: a memo with text 7 and paragraph 0 is left out.
        OpenOverview(TOPIC_MEMOS, ToKeys(myMemos([](const RowCursor &row) {
                         return row.GetInt(MEMO_FIELD_TEXT) != 0 &&
                                row.GetInt(MEMO_FIELD_PARAGRAPH) != 0;
                     })),
                     UiString(552), false, false, OverviewScope{OVERVIEW_SCOPE_FIXED, 0});
    });
    t.SetHandler(ID_OVERVIEW_OPEN_TEXT_MEMOS, [this](int) {
        CTalDoc *doc = GetDocument();
        // A text id of 0 means that no text is open. The enabling rule below makes the same test.
        if (!doc || doc->m_nOpenTextId == 0)
            return;
        CIdArray ids;
        // The memos are found through their link to the open text, and the scope passes that
        // text's type and id on to the window.
        doc->m_store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, doc->m_nOpenTextId, ids);
        OpenOverview(TOPIC_MEMOS, ToKeys(ids),
                     doc->m_store.GetRowText(TOPIC_TEXTS, doc->m_nOpenTextId, true), false,
                     false, OverviewScope{TOPIC_TEXTS, doc->m_nOpenTextId});
    });
    t.SetHandler(ID_LEXICAL_SEARCH, [this](int) {
        CTalDoc *doc = GetDocument();
        CSearchHitService *search = SearchHitService();
        if (!doc || !search)
            return;
        QList<CTalDoc::SearchHitRow> hits;
        bool inMemos = false;
        CIdArray memoIds;
        // On false the handler stops before it changes anything, so the stored hits and an open
        // table stay as they are.
        if (!search->RunLexicalSearch(this, *doc, hits, inMemos, memoIds))
            return;
        // A search in memos yields memo ids directly and is shown in the memo table; the stored
        // hit rows are left alone.
        if (inMemos) {
            OpenOverview(TOPIC_MEMOS, ToKeys(memoIds), UiString(STRING_MEMO_HITS_CAPTION), false,
                         false, OverviewScope{OVERVIEW_SCOPE_FIXED, 0});
            return;
        }
        // The hits must be in the store first, because both the key list and the caption below are
        // read from there.
        doc->SetSearchHitRows(hits, false);
        CIdArray rows;
        doc->m_store.ListKeys(TOPIC_SEARCH_HITS, rows);
        OpenOverview(
            TOPIC_SEARCH_HITS, ToKeys(rows),
            SearchHitsCaption());
    });

    // These nine commands need nothing but a document. The other three have stricter conditions
    // and get their own rules below.
    for (int id : {ID_OVERVIEW_MEMOS, ID_OVERVIEW_CODINGS, ID_OVERVIEW_CODES, ID_OVERVIEW_TEXTS,
                   ID_OVERVIEW_VARIABLES, ID_OVERVIEW_LINKS, ID_OVERVIEW_MY_MEMOS,
                   ID_OVERVIEW_MY_CODE_MEMOS, ID_OVERVIEW_MY_TEXT_MEMOS})
        t.SetUpdate(id, hasDoc);
    t.SetUpdate(ID_OVERVIEW_SEARCH_HITS, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        // Stays disabled while there are no hits, so the command does not open an empty table.
        ui.Enable(doc && doc->m_store.GetRowCount(TOPIC_SEARCH_HITS) > 0);
    });
    t.SetUpdate(ID_OVERVIEW_OPEN_TEXT_MEMOS, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc && doc->m_nOpenTextId != 0);
    });
    t.SetUpdate(ID_LEXICAL_SEARCH, [this](CCmdUI &ui) {
        // Tests the same two things as the handler, so the command is offered only when the search
        // can start.
        ui.Enable(GetDocument() && SearchHitService());
    });
}
