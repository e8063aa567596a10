// The word analysis in the main window: the dictionary load at project open,
// the stop-list file, and the word table's commands.

#include "data/message_sink.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "mainframe/main_frame.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/text_utils.h"
#include "ui/command_table.h"
#include "mainframe/wait_cursor.h"
#include "data/word_analysis.h"
#include "tools/overview_table_dlg.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "wordfreq/stop_list_dlg.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_commands.h"
#include "wordfreq/word_files.h"
#include "wordfreq/word_settings_dlgs.h"

#include <QApplication>
#include <QFileInfo>

namespace
{
constexpr int ID_WORD_FREQUENCY = 33065;
constexpr int ID_STOP_LIST = 33072;
constexpr int ID_COUNT_DICTIONARY_WORDS = 33090;
constexpr int ID_WORD_SETTINGS = 33096;
constexpr int WAIT_ICON_WORDS = 12;
constexpr int WAIT_ICON_CATEGORIES = 14;
constexpr int ID_OVERVIEW_WORDS = 33067;
constexpr int ID_CODE_CATEGORY_TABLE = 33098;
constexpr int ID_RESULT_TO_VARIABLES = 1178;
// "Word frequencies: %s, %s": the texts and the words, each counted.
constexpr int IDS_WORD_TABLE_CAPTION = 142768;
// Each message pair is a singular and a plural form, handed together to CountedText, which gets
// the number as well.
constexpr int IDS_ONE_TEXT = 142769;
constexpr int IDS_TEXTS = 142770;
constexpr int IDS_ONE_WORD = 142771;
constexpr int IDS_WORDS = 142772;

// Copies the store's signed ids of a topic into the unsigned key list that OpenOverview takes. The
// order is the one ListKeys delivers.
QList<std::uint32_t> AllKeys(CTalDoc &doc, int topic)
{
    CIdArray ids;
    doc.m_store.ListKeys(topic, ids);
    QList<std::uint32_t> keys;
    keys.reserve(ids.size());
    for (int id : std::as_const(ids))
        keys.append(std::uint32_t(id));
    return keys;
}

// The open overview window of a type and its slot.
COverviewTableDlg *FindOverview(const CMainFrame &frame, int type, int *slot = nullptr)
{
    // The slot range includes its last number. An empty slot or a tool window of another class
    // gives a null cast and is passed over. The first window of the type wins, and slot is written
    // only on a hit, so a caller's start value survives a miss.
    for (int s = TOOL_OVERVIEW_FIRST; s <= TOOL_OVERVIEW_LAST; ++s) {
        auto *window = qobject_cast<COverviewTableDlg *>(frame.GetToolWindow(s));
        if (window && window->Type() == type) {
            if (slot)
                *slot = s;
            return window;
        }
    }
    return nullptr;
}

// The columns a new window of the topic gets.
QList<int> TopicColumns(CTalDoc &doc, int topic)
{
    // ShowWordRecords compares this list with the columns of an open window, and lists that differ
    // in content or just in order count as different.
    CIdArray ids;
    doc.m_store.GetFieldIds(topic, ids, true);
    return QList<int>(ids.begin(), ids.end());
}

// Closes an overview window at once, so that a new one can take its slot.
void DropOverview(CMainFrame &frame, int type)
{
    int slot = -1;
    if (COverviewTableDlg *window = FindOverview(frame, type, &slot)) {
        // The slot is emptied before the window closes, so a FindOverview that follows no longer
        // meets the old window and OpenOverview has to make another.
        frame.SetToolWindow(slot, nullptr);
        window->close();
    }
}

// Column kind of a count from the run options' layout: totals, a column per
// text, a column per text set; -1 for a layout that has none.
int CountKind(int typeCount)
{
    // The result is the kind RunWordCount hands to the document: setting 1 gives TOPIC_TEXTS, 2
    // gives TOPIC_TEXTSETS. A setting such as 3 gives -1, on which RunWordCount returns before it
    // counts or shows a wait popup.
    switch (typeCount) {
    case 0: return 0;
    case 1: return TOPIC_TEXTS;
    case 2: return TOPIC_TEXTSETS;
    default: return -1;
    }
}
} // namespace

void CMainFrame::AttachWordHandlers()
{
    // The loader is stored in the document it captures, so the captured pointer is not used beyond
    // that document's life. It is set only when a document is open at this call; one opened later
    // needs the call again.
    if (CTalDoc *doc = GetDocument())
        doc->m_loadDictionary = [doc](const QString &path) { return LoadDictionaryAtOpen(*doc, path); };
    CCommandTable &t = *m_pCommands;
    // Asks for the document at each update instead of remembering it, so the commands follow a
    // project being opened or closed. It captures only the frame, not a local, and so may outlive
    // this function.
    auto needsDocument = [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); };
    t.SetHandler(ID_STOP_LIST, [this](int) { OnStopList(); });
    t.SetUpdate(ID_STOP_LIST, needsDocument);
    t.SetHandler(ID_WORD_SETTINGS, [this](int) { OnWordSettings(); });
    t.SetUpdate(ID_WORD_SETTINGS, needsDocument);
    t.SetHandler(ID_WORD_FREQUENCY, [this](int) { OnWordFrequency(); });
    t.SetUpdate(ID_WORD_FREQUENCY, needsDocument);
    t.SetHandler(ID_COUNT_DICTIONARY_WORDS, [this](int) { OnCountDictionaryWords(); });
    t.SetUpdate(ID_COUNT_DICTIONARY_WORDS, needsDocument);
    t.SetHandler(ID_OVERVIEW_WORDS, [this](int) { OnOverviewWords(); });
    // Needs rows as well as a document, because this command shows the stored result of a count
    // and does not count by itself.
    t.SetUpdate(ID_OVERVIEW_WORDS, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc && doc->m_store.GetRowCount(TOPIC_WORD_RECORDS) > 0);
    });
    t.SetHandler(ID_CODE_CATEGORY_TABLE, [this](int) { OnCodeCategoryTable(); });
    t.SetUpdate(ID_CODE_CATEGORY_TABLE, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc && doc->m_store.GetRowCount(TOPIC_WORD_RESULTS) > 0);
    });
    t.SetHandler(ID_RESULT_TO_VARIABLES, [this](int) { OnResultToVariables(); });
    // OnCodeFrequency stores the depth of the build as the origin of the result window. The
    // command is therefore on only while such a window is open with origin 0; a table built with
    // depth 2 leaves it off.
    t.SetUpdate(ID_RESULT_TO_VARIABLES, [this](CCmdUI &ui) {
        const COverviewTableDlg *table = FindOverview(*this, TOPIC_WORD_RESULTS);
        ui.Enable(GetDocument() && table && table->Origin() == 0);
    });
}

QString CMainFrame::WordTableCaption() const
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return QString();
    return UiFormat(UiString(IDS_WORD_TABLE_CAPTION),
                    {CountedText(doc->m_countedTextIds.size(), IDS_ONE_TEXT, IDS_TEXTS),
                     CountedText(doc->m_nWordTotal, IDS_ONE_WORD, IDS_WORDS)});
}

// Brings the result of a count to the screen. OnWordFrequency passes origin 0,
// OnCountDictionaryWords passes 1. The column check has to come before OpenOverview, which could
// otherwise meet the window with the old columns.
void CMainFrame::ShowWordRecords(int origin)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // A count may give the table other columns (one per text or per set):
    // a window made for the old ones cannot show the new rows.
    if (COverviewTableDlg *open = FindOverview(*this, TOPIC_WORD_RECORDS))
        if (open->ColumnIds() != TopicColumns(*doc, TOPIC_WORD_RECORDS))
            DropOverview(*this, TOPIC_WORD_RECORDS);
    if (COverviewTableDlg *window =
            OpenOverview(TOPIC_WORD_RECORDS, AllKeys(*doc, TOPIC_WORD_RECORDS), WordTableCaption())) {
        // The origin tells where the rows came from, so it follows every count.
        window->SetOrigin(origin);
        window->UpdateToolBar();
    }
}

// Shows the rows already in the store, without a new count. Unlike ShowWordRecords it leaves the
// window's origin alone, since the rows have not changed their source.
void CMainFrame::OnOverviewWords()
{
    if (CTalDoc *doc = GetDocument())
        OpenOverview(TOPIC_WORD_RECORDS, AllKeys(*doc, TOPIC_WORD_RECORDS), WordTableCaption(), true);
}

void CMainFrame::OnCodeCategoryTable()
{
    if (CTalDoc *doc = GetDocument())
        OpenOverview(TOPIC_WORD_RESULTS, AllKeys(*doc, TOPIC_WORD_RESULTS), QString(), true);
}

void CMainFrame::OnResultToVariables()
{
    CTalDoc *doc = GetDocument();
    const COverviewTableDlg *table = FindOverview(*this, TOPIC_WORD_RESULTS);
    // The same conditions as in the update handler, tested again here so that the conversion does
    // not depend on the state of the menu.
    if (!doc || !table || table->Origin() != 0)
        return;
    CWaitCursor wait;
    doc->ResultColumnsToVariables();
}

// Runs in a fixed order: read the stored choices, ask the user, store the new choices, narrow the
// texts and codes, build the table, then replace its window. The pair (kind, id) is the scope the
// texts are taken from; kind 0 and the text root both stand for all texts.
void CMainFrame::OnCodeFrequency(int kind, int id)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const bool allTexts = kind == 0 || kind == TOPIC_TEXT_ROOT;
    CQntCodesDlg dlg(this);
    QString depth;
    QString codes;
    doc->GetSetupValue(QStringLiteral("QntDepth"), depth);
    doc->GetSetupValue(QStringLiteral("QntCodes"), codes);
    // The depth is stored as text. An empty or unreadable value converts to 0, and a negative one
    // is raised to 0 before the cast, since -1 as an unsigned number would become a huge depth. "
    // 3 " gives 3.
    dlg.m_nDepth = uint(qMax(0, depth.trimmed().toInt()));
    dlg.m_codes = CollectTopLevelCodes(*doc, codes);
    dlg.m_texts = CollectScopeTexts(*doc, kind, id);
    // The choice is offered only for the scope of all texts and only when at least one text is
    // activated. The loop below tests allTexts again, so a smaller scope is never narrowed by
    // activation.
    dlg.m_bActivatedAvailable = allTexts && doc->GetActivatedCount(TOPIC_TEXTS) > 0;
    // When m_runCodesDialog is set it takes the place of the modal dialog: it gets the prepared
    // dialog object and its result counts as the acceptance.
    const bool accepted = m_runCodesDialog ? m_runCodesDialog(dlg) : dlg.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    PumpPaintMessages();
    CWaitCursor wait;
    // Written only after acceptance, so a cancelled dialog leaves the stored depth and codes as
    // they were.
    doc->SetSetupValue(QStringLiteral("QntDepth"), QString::number(dlg.m_nDepth));
    doc->SetSetupValue(QStringLiteral("QntCodes"), JoinCheckedCodes(dlg.m_codes));
    CIdArray texts;
    // With texts 1, 2 and 3 in scope, only 2 activated and the option on, the list becomes just 2.
    // The index is an output IsTextActivated asks for; its value is not needed here.
    for (const TextChoice &text : std::as_const(dlg.m_texts)) {
        int index = 0;
        if (allTexts && dlg.m_bOnlyActivated && !doc->IsTextActivated(text.id, index))
            continue;
        texts.append(text.id);
    }
    CIdArray checked;
    for (const CodeChoice &code : std::as_const(dlg.m_codes))
        if (code.checked)
            checked.append(code.id);
    // The popup is closed by a plain call and not by a scope object, so an early return added
    // between the two calls would skip CloseWaitPopup.
    ShowWaitPopup(WAIT_ICON_CATEGORIES);
    doc->BuildCodeCategoryTable(texts, checked, int(dlg.m_nDepth));
    CloseWaitPopup();
    // A new window each time: the columns are the categories of this build.
    DropOverview(*this, TOPIC_WORD_RESULTS);
    if (COverviewTableDlg *window =
            OpenOverview(TOPIC_WORD_RESULTS, AllKeys(*doc, TOPIC_WORD_RESULTS), QString())) {
        // The depth becomes the origin, which OnResultToVariables later requires to be 0.
        window->SetOrigin(int(dlg.m_nDepth));
        window->UpdateToolBar();
    }
}

void CMainFrame::OnStopList()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CStopListDlg dlg(this, doc);
    dlg.m_pRecentPaths = &m_wordFiles;
    if (dlg.exec() == QDialog::Accepted)
        SaveStopList();
}

void CMainFrame::OnWordSettings()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CWordSettingsDlg dlg(this);
    // The delimiters are kept apart from the document's word settings: they come from
    // GetWordDelimiters and go back through SetWordDelimiters, while the other values travel
    // through FromSettings and ToSettings.
    dlg.FromSettings(doc->m_wordSettings, GetWordDelimiters(false));
    dlg.exec();
    // The dialog is closed, not confirmed: its values count either way.
    SetWordDelimiters(dlg.m_delimiters);
    dlg.ToSettings(doc->m_wordSettings);
}

void CMainFrame::OnWordFrequency()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // A reference into the document, not a copy: what is assigned after the dialog is at once what
    // RunWordCount reads.
    WordAnalysisSettings &w = doc->m_wordSettings;
    CQntOptionsDlg dlg(this);
    dlg.m_nMinChars = w.m_nMinChars;
    dlg.m_nTypeCount = w.m_nTypeCount;
    dlg.m_bOnlyActivatedTexts = w.m_bOnlyActivatedTexts != 0;
    dlg.m_bUseStopList = w.m_bUseStopList != 0;
    dlg.m_bOnlyActivatedSegments = w.m_bOnlyActivatedSegments != 0;
    dlg.m_pRecentPaths = &m_wordFiles;
    if (dlg.exec() != QDialog::Accepted)
        return;
    w.m_nMinChars = dlg.m_nMinChars;
    w.m_nTypeCount = dlg.m_nTypeCount;
    w.m_bOnlyActivatedTexts = dlg.m_bOnlyActivatedTexts;
    w.m_bUseStopList = dlg.m_bUseStopList;
    w.m_bOnlyActivatedSegments = dlg.m_bOnlyActivatedSegments;

    const bool otherStopList = !dlg.m_strStopListFile.isEmpty();
    // A stop list chosen for this run replaces the one in memory. The project's own list is saved
    // first, because ReloadStopList later restores it from its file; without the save, entries not
    // yet in that file would be lost.
    if (otherStopList) {
        SaveStopList();
        LoadStopList(dlg.m_strStopListFile);
    }
    RunWordCount(false);
    // Comes after the count, so that the count works with the chosen list and the project's list
    // is back before the table is shown.
    if (otherStopList)
        ReloadStopList();
    ShowWordRecords(0);
}

void CMainFrame::OnCountDictionaryWords()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // Only the three options shared with the word frequency run are passed and stored. The minimum
    // length and the stop list switch are not touched, so they keep their values for the next
    // frequency run.
    WordAnalysisSettings &w = doc->m_wordSettings;
    CQntOptionsDlg dlg(this);
    dlg.m_bDictionaryMode = true;
    dlg.m_nTypeCount = w.m_nTypeCount;
    dlg.m_bOnlyActivatedTexts = w.m_bOnlyActivatedTexts != 0;
    dlg.m_bOnlyActivatedSegments = w.m_bOnlyActivatedSegments != 0;
    if (dlg.exec() != QDialog::Accepted)
        return;
    w.m_nTypeCount = dlg.m_nTypeCount;
    w.m_bOnlyActivatedTexts = dlg.m_bOnlyActivatedTexts;
    w.m_bOnlyActivatedSegments = dlg.m_bOnlyActivatedSegments;
    RunWordCount(true);
    ShowWordRecords(1);
}

// Expects an open document; both callers have tested for one. The layout and the segment option
// are read from the document's settings, so callers must store the dialog's values first.
void CMainFrame::RunWordCount(bool dictionary)
{
    CTalDoc *doc = GetDocument();
    const int kind = CountKind(doc->m_wordSettings.m_nTypeCount);
    if (kind < 0)
        return;
    // Texts left out are named once the wait is over.
    const CTalDoc::CSkippedTextsScope skipped(*doc);
    // Declared after the skipped-texts scope and therefore destroyed before it: the wait cursor
    // object is gone by the time the left-out texts are named.
    CWaitCursor wait;
    ShowWaitPopup(WAIT_ICON_WORDS);
    CSegmentRefArray segments;
    // The array is filled only when the option is on, but it is passed to the count in both cases.
    if (doc->m_wordSettings.m_bOnlyActivatedSegments) {
        RetrievedSegmentsInTextOrder(segments);
    }
    if (dictionary)
        doc->CountDictionaryWords(kind, &segments);
    else
        doc->RunWordFrequency(kind, &segments);
    CloseWaitPopup();
}

void CMainFrame::CompleteWordAnalysisFiles()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // The paths come first, because ReloadStopList reads the stop list path from the same
    // settings.
    CompleteWordAnalysisPaths(*doc);
    ReloadStopList();
}

// Writes to the project's own path, whatever file the list was last loaded from. A failure is
// shown with its reason but not returned, so callers carry on.
void CMainFrame::SaveStopList()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const QString &path = doc->m_wordSettings.m_strStopListPath;
    QString reason;
    if (!SaveStopListFile(*doc, path, &reason))
        ShowMessage(WordFileWriteErrorText(path, reason), QString(), MSG_OK | MSG_ICONWARNING);
}

void CMainFrame::LoadStopList(const QString &path)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const WordFileStatus status = LoadStopListFile(*doc, path);
    // A stop list that was never saved has no file yet; anything else that
    // cannot be read is told, and the list stays as it was.
    if (status != WordFileStatus::Ok && QFileInfo::exists(path))
        ShowMessage(WordFileErrorText(status, path), QString(), MSG_OK | MSG_ICONWARNING);
}

void CMainFrame::ReloadStopList()
{
    if (CTalDoc *doc = GetDocument())
        LoadStopList(doc->m_wordSettings.m_strStopListPath);
}

void CMainFrame::AddWordsToStopList(const CIdArray &recordKeys)
{
    CTalDoc *doc = GetDocument();
    // The file is rewritten only when the helper returns true.
    if (doc && AddWordRecordsToStopList(*doc, recordKeys))
        SaveStopList();
}

void CMainFrame::ToggleStopWord(int recordKey)
{
    CTalDoc *doc = GetDocument();
    RowCursor row;
    if (!doc || !doc->m_store.ReadRow(TOPIC_WORD_RECORDS, recordKey, row, false))
        return;
    // The type field tells whether the word is on the stop list. A 0 turns into 1 and the word is
    // added; any other value turns into 0 and the word is removed. Row and list change together,
    // so that they keep agreeing.
    const bool stop = row.GetInt(WORD_RECORD_FIELD_TYPE) == 0;
    const QString word = row.GetText(WORD_RECORD_FIELD_WORD);
    row.SetInt(WORD_RECORD_FIELD_TYPE, stop ? 1 : 0);
    if (stop)
        doc->AddStopWord(word);
    else
        doc->RemoveStopWord(word);
    // The silent write is followed by one explicit notice for this row, and then the list goes to
    // its file.
    row.WriteRowSilent();
    doc->NotifyRowChanged(TOPIC_WORD_RECORDS, recordKey);
    SaveStopList();
}

void CMainFrame::ToggleDictionaryFlag(int topic, int id)
{
    CTalDoc *doc = GetDocument();
    const int field = topic == TOPIC_DICT_CATEGORIES ? DICT_CATEGORY_FIELD_TYPE : DICT_WORD_FIELD_TYPE;
    RowCursor row;
    // The field above is chosen before the topic is checked, but this test rejects every topic
    // other than the two dictionary ones before the field is used.
    if (!doc || (topic != TOPIC_DICT_CATEGORIES && topic != TOPIC_DICT_WORDS) ||
        !doc->m_store.ReadRow(topic, id, row, false))
        return;
    // Any value other than 0 counts as set and becomes 0; 0 becomes 1. The change is announced
    // only if the write succeeds.
    row.SetInt(field, row.GetInt(field) != 0 ? 0 : 1);
    if (row.WriteRow(false, true))
        doc->NotifyRowChanged(topic, id);
}

void CMainFrame::AddWordsToCategory(int categoryId, const CIdArray &recordKeys)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    const CIdArray added = AddWordRecordsToCategory(*doc, categoryId, recordKeys);
    // Only the ids the helper returns are announced, each as a new dictionary word under this
    // category.
    for (int id : added)
        doc->GetPanes().NotifyObjectInserted(TOPIC_DICT_WORDS, id, -1, TOPIC_DICT_CATEGORIES, categoryId, true);
}
