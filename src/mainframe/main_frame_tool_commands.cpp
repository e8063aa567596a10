// The frame's commands on the retrieval options, the model windows, the tool
// windows, the shipped documents and links, and the submenu of the codes
// that co-occur with a code.

#include "mainframe/main_frame.h"
#include "mainframe/modeler_target.h"
#include "mainframe/tool_window_keys.h"
#include "mainframe/wait_cursor.h"

#include "data/coding_fields.h"
#include "data/code_relations.h"
#include "data/object_fields.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/search_hits.h"
#include "data/word_analysis.h"
#include "tools/overview_table_dlg.h"
#include "tools/search_engine.h"
#include "ui/object_list_ctrl.h"
#include "wordfreq/qnt_codes_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "panes/retrieved_segments_wnd.h"
#include "platform/file_utils.h"
#include "platform/count_text.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "shell/bundle_strings.h"
#include "shell/profile.h"
#include "ui/command_table.h"
#include "ui/retrieval_range_dlg.h"
#include "ui/tip_dlg.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace
{
// The ids from here on are not free to renumber one by one. Several runs are used as arithmetic
// ranges: the sort ids are turned into an order by subtraction, the model ids are walked in a
// loop, and the node, document and code list ids are registered as ranges. An id moved out of its
// run would lose its handler or select the wrong order.
constexpr int ID_SORT_DOCUMENT = 20102;
constexpr int ID_SORT_CODE_SYSTEM = 20103;
constexpr int ID_SORT_WEIGHT = 20104;
constexpr int ID_INCLUDE_SUBCODES = 20105;
constexpr int ID_WEIGHT_FILTER = 20106;
constexpr int ID_WEIGHT_RANGE = 20107;
constexpr int ID_SEGMENTS_OVERVIEW = 20109;
constexpr int ID_WORD_HITS = 20117;
constexpr int ID_MODEL_CODE = 20126;
constexpr int ID_MODEL_CODING = 20127;
constexpr int ID_MODEL_MEMO = 20128;
constexpr int ID_MODEL_SET = 20129;
constexpr int ID_MODEL_TEXT = 20130;
constexpr int ID_MODEL_GROUP = 20131;
constexpr int ID_NODE_TEXT_CODES = 20132;
constexpr int ID_NODE_CODING_TEXT = 20164;
constexpr int ID_NODE_TEXT_MEMOS = 33183;
constexpr int ID_NODE_CODE_MEMOS = 33184;
constexpr int ID_NODE_COOCCURRING = 33185;
constexpr int ID_NODE_SUBCODES = 33186;
constexpr int ID_TIP_OF_THE_DAY = 33125;
constexpr int ID_PREVIEW_TEXT_FILE = 33262;
constexpr int ID_MANUAL = 33049;
constexpr int ID_QUICK_START = 33050;
constexpr int ID_WHATS_NEW = 33051;
constexpr int ID_DELETE_LINK = 33237;
// The run covers ten ids, 33152 to 33161. The offset from the first one is the index into the
// document's m_topCodeIds and m_topCodeCounts, so both need at least ten entries, and widening the
// run means widening them too.
constexpr int ID_CODE_LIST_FIRST = 33152;
constexpr int ID_CODE_LIST_LAST = 33161;
constexpr int ID_ALL_DICTIONARY_HITS = 1180;
constexpr int ID_CODE_FREQUENCY = 20116;
constexpr int IDS_RETRIEVED_SEGMENTS = 5735;
// Longest term, in QString characters, that is put into a search hit row. Both routines that build
// such rows cut to it.
constexpr int TERM_CHARS = 63;

constexpr int IDS_DELETE_LINK = 3121;
constexpr int IDS_PORTRAIT_CAPTION = 100115;
// Bundle strings naming the shipped documents.
constexpr int BUNDLE_QUICK_START = 101;
constexpr int BUNDLE_WHATS_NEW = 102;
constexpr int BUNDLE_MANUAL = 103;

// Model node kinds.
constexpr int NODE_GROUP = 2;
constexpr int NODE_SET = 4;
constexpr int NODE_TEXT = 5;
constexpr int NODE_CODE = 8;
constexpr int NODE_CODING = 10;
constexpr int NODE_MEMO = 11;

// The text of a menu item that shows a name: "&" stays a character.
QString MenuName(const QString &name)
{
    // Qt reads a single "&" in an action text as the mark of a shortcut letter and hides it.
    // Doubled, the code name "R&D" goes in as "R&&D" and appears as "R&D".
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// ---------------------------------------------------------------------------
// Retrieval options, word tables and the model

bool CMainFrame::OnToolObjectCommand(int command, bool fromModeler)
{
    // The result says whether the command was taken here, not whether it changed something.
    // Without a document, or for an id the switch does not know, it is false.
    CTalDoc *doc = GetDocument();
    if (!doc)
        return false;
    // A reference, so the cases below change the document's own options and rerun then reads the
    // changed values.
    CProjectOptions &options = doc->m_options;
    // Has to be called after the option is changed, since it runs the retrieval with whatever the
    // document's options hold at that moment. The status bar follows last, so that it is updated
    // after the retrieval has run.
    auto rerun = [this, doc] {
        CWaitCursor wait;
        doc->RunRetrieval(doc->m_options, false);
        UpdateStatusBar();
    };
    switch (command) {
    case ID_SORT_DOCUMENT:
    case ID_SORT_CODE_SYSTEM:
    case ID_SORT_WEIGHT: {
        // The three sort ids are consecutive, so the distance from the first one selects the
        // order: ID_SORT_WEIGHT lies 2 above ID_SORT_DOCUMENT and gives SORT_DOCUMENT_ORDER + 2.
        const int order = command - ID_SORT_DOCUMENT + SORT_DOCUMENT_ORDER;
        // Choosing the order already in force counts as handled but saves a new retrieval.
        if (options.m_nSortOrder == order)
            return true;
        options.m_nSortOrder = order;
        rerun();
        return true;
    }
    case ID_INCLUDE_SUBCODES:
        options.m_bIncludeSubcodes = !options.m_bIncludeSubcodes;
        rerun();
        return true;
    case ID_WEIGHT_FILTER:
        options.m_bWeightFilter = !options.m_bWeightFilter;
        rerun();
        return true;
    case ID_WEIGHT_RANGE:
        OnRetrievalRange();
        return true;
    case ID_WORD_HITS: {
        if (m_context.kind == TOPIC_WORD_RESULTS) {
            // A row of the result table: the hits of its text, in the
            // clicked category's column when one was clicked. The row holds no
            // dictionary word, so the words are not filtered.
            RowCursor row;
            const int text = doc->m_store.ReadRow(TOPIC_WORD_RESULTS, m_context.id, row, false)
                                 ? row.GetInt(CODE_CATEGORY_FIELD_TEXT_ID)
                                 : 0;
            // A value below 1 or above 2000000000 is not taken as a category and is passed on as
            // 0, which lifts the category filter. A click in column 7 keeps the hits of category
            // 7.
            const int column = m_context.extra;
            ShowDictionaryHits(text, 0, column >= 1 && column <= 2000000000 ? column : 0);
            return true;
        }
        // With an origin of 1 the clicked record is looked up among the dictionary hits the
        // document already holds. With another origin, or with no such window, the call goes to
        // SearchSelectedWords, which searches the texts for the words selected in the list instead
        // of the clicked row.
        const COverviewTableDlg *words = OverviewWindow(TOPIC_WORD_RECORDS);
        if (words && words->Origin() == 1)
            ShowWordRecordHits(m_context.id);
        else
            SearchSelectedWords();
        return true;
    }
    case ID_CODE_FREQUENCY:
        OnCodeFrequency(m_context.kind, m_context.id);
        return true;
    case ID_SEGMENTS_OVERVIEW: {
        // The segments as the pane lists them, in its order.
        QList<std::uint32_t> ids;
        if (auto *pane = qobject_cast<CRetrievedSegmentsWnd *>(m_pRetrievedSegments))
            pane->GetSegmentIds(ids);
        OpenOverview(TOPIC_CODINGS, ids, UiString(IDS_RETRIEVED_SEGMENTS), false, false,
                     OverviewScope{OVERVIEW_SCOPE_RETRIEVAL, 0});
        return true;
    }
    case ID_MODEL_CODE:
    case ID_MODEL_CODING:
    case ID_MODEL_MEMO:
    case ID_MODEL_SET:
    case ID_MODEL_TEXT:
    case ID_MODEL_GROUP: {
        static const QHash<int, int> kinds = {
            {ID_MODEL_CODE, NODE_CODE}, {ID_MODEL_CODING, NODE_CODING}, {ID_MODEL_MEMO, NODE_MEMO},
            {ID_MODEL_SET, NODE_SET},   {ID_MODEL_TEXT, NODE_TEXT},     {ID_MODEL_GROUP, NODE_GROUP}};
        // The true asks for a coding's comment as the node text. The result is dropped, so the
        // command counts as handled even when no node could be added.
        AddModelNode(kinds.value(command), m_context.id, true);
        return true;
    }
    case ID_NODE_TEXT_CODES:
    case ID_NODE_CODING_TEXT:
        // For a command from a model window, m_context.kind carries the id of the clicked node and
        // not a topic, which is why it is passed as the node id. Coming from elsewhere the field
        // has no such meaning, so the command is swallowed without action.
        if (fromModeler)
            OnModelerNodeCommand(command, m_context.kind, m_context.id, m_context.senderId);
        return true;
    default:
        return false;
    }
}

// Adds a project object to model window 0 as a node that is not linked to another one. The id is
// the object's row key, and 0 stands for no object. The object's row is read first, so an id whose
// row is gone gives false and no node. The last parameter matters for codings alone.
bool CMainFrame::AddModelNode(int kind, int id, bool codingComment)
{
    CTalDoc *doc = GetDocument();
    CModelerTarget *modeler = ModelerWindow(0);
    if (!doc || !modeler || id == 0)
        return false;
    CTopicStore &store = doc->m_store;
    RowCursor row;
    switch (kind) {
    case NODE_CODE:
        if (!store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            return false;
        modeler->AddObjectNode(NODE_CODE, id, row.GetText(CodeField::NAME), row.GetInt(CodeField::TYPE),
                               0, 0);
        return true;
    case NODE_CODING: {
        if (!store.ReadRow(TOPIC_CODINGS, id, row, false))
            return false;
        // A coding shows its comment if the caller wants it and there is one; otherwise it shows
        // the name of its code. The code row is read just for that fallback, so a coding with a
        // comment gets its node without that lookup.
        QString text = codingComment ? row.GetText(CodingField::COMMENT) : QString();
        const int value = row.GetInt(CodingField::TYPE);
        if (text.isEmpty()) {
            RowCursor code;
            if (!store.ReadRow(TOPIC_CODEWORDS, row.GetInt(CodingField::CODE), code, false))
                return false;
            text = code.GetText(CodeField::NAME);
        }
        modeler->AddObjectNode(NODE_CODING, id, text, value, 0, 0);
        return true;
    }
    case NODE_MEMO:
        if (!store.ReadRow(TOPIC_MEMOS, id, row, false))
            return false;
        modeler->AddObjectNode(NODE_MEMO, id, row.GetText(MEMO_FIELD_TITLE), row.GetInt(MEMO_FIELD_TYPE),
                               0, 0);
        return true;
    case NODE_SET:
    case NODE_GROUP: {
        // Sets and groups differ here in nothing but the topic their row is read from; the node
        // kind is handed through unchanged.
        const int topic = kind == NODE_SET ? TOPIC_TEXTSETS : TOPIC_TEXTGROUPS;
        if (!store.ReadRow(topic, id, row, false))
            return false;
        modeler->AddObjectNode(kind, id, store.GetRowText(topic, id, false), 0, 0, 0);
        return true;
    }
    case NODE_TEXT:
        if (!store.ReadRow(TOPIC_TEXTS, id, row, false))
            return false;
        modeler->AddObjectNode(NODE_TEXT, id, store.GetRowText(TOPIC_TEXTS, id, false),
                               row.GetInt(TextField::TYPE), 0, 0);
        return true;
    default:
        return false;
    }
}

// The dialog works on copies of the two limits, so cancelling leaves the document's options as
// they were.
void CMainFrame::OnRetrievalRange()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CProjectOptions &options = doc->m_options;
    int low = options.m_nWeightMin;
    int high = options.m_nWeightMax;
    if (!RunRetrievalRangeDialog(low, high))
        return;
    {
        CWaitCursor wait;
        // Keeps the minimum from exceeding the maximum by lowering it, not by swapping the two: an
        // entry of 60 to 40 is stored as 40 to 40.
        options.m_nWeightMin = high < low ? high : low;
        options.m_nWeightMax = high;
        // The limits are stored in either case, but they affect the segments only while the weight
        // filter is on. With the filter off a new retrieval would be wasted; switching it on later
        // runs one with the stored limits.
        if (options.m_bWeightFilter)
            doc->RunRetrieval(options, false);
    }
    UpdateStatusBar();
}

bool CMainFrame::RunRetrievalRangeDialog(int &low, int &high)
{
    return AskWeightRange(low, high);
}

// Carries out a command given on a node of a model window. The sender is the number of that
// window, 0 or 1, and new nodes go into the same window. nodeId names the node inside the model,
// objectId the project object it stands for; the two must not be mixed up, as the store knows only
// the second.
void CMainFrame::OnModelerNodeCommand(int command, int nodeId, int objectId, int sender)
{
    CTalDoc *doc = GetDocument();
    if (!doc || (sender != 0 && sender != 1))
        return;
    CModelerTarget *modeler = ModelerWindow(sender);
    if (!modeler)
        return;
    CTopicStore &store = doc->m_store;
    // This command rewrites the text of the clicked node and adds none, so it returns before the
    // linking steps.
    if (command == ID_NODE_CODING_TEXT) {
        modeler->SetNodeText(nodeId, GetCodingPlainText(objectId));
        return;
    }
    CWaitCursor wait;
    // Each object becomes a node linked to the node the command came from.
    auto add = [&](int kind, int id) {
        RowCursor row;
        // Stays 0 when the row cannot be read or the kind is neither code nor memo. Then there is
        // nothing to link, and the object is passed over while the others still get their nodes.
        int node = 0;
        if (kind == NODE_CODE && store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            node = modeler->AddObjectNode(NODE_CODE, id, row.GetText(CodeField::NAME),
                                          row.GetInt(CodeField::TYPE), 0, 0);
        else if (kind == NODE_MEMO && store.ReadRow(TOPIC_MEMOS, id, row, false))
            node = modeler->AddObjectNode(NODE_MEMO, id, row.GetText(MEMO_FIELD_TITLE),
                                          row.GetInt(MEMO_FIELD_TYPE), 0, 0);
        if (node != 0)
            modeler->LinkNodes(nodeId, node, 0);
    };
    CIdArray ids;
    switch (command) {
    case ID_NODE_TEXT_CODES: {
        CIdArray codings;
        store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, objectId, codings);
        for (int coding : std::as_const(codings)) {
            RowCursor row;
            if (!store.ReadRow(TOPIC_CODINGS, coding, row, false))
                continue;
            const int code = row.GetInt(CodingField::CODE);
            // A text often has several codings with the same code, but the code should get one
            // node. Codings with the codes 7, 7 and 9 leave 7 and 9 in the list, in the order of
            // first appearance.
            if (!ids.contains(code))
                ids.append(code);
        }
        for (int code : std::as_const(ids))
            add(NODE_CODE, code);
        break;
    }
    case ID_NODE_TEXT_MEMOS:
        store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, objectId, ids);
        for (int memo : std::as_const(ids))
            add(NODE_MEMO, memo);
        break;
    case ID_NODE_CODE_MEMOS: {
        QList<int> memos;
        doc->FindMemosOfCode(objectId, memos);
        for (int memo : std::as_const(memos))
            add(NODE_MEMO, memo);
        break;
    }
    case ID_NODE_COOCCURRING: {
        QList<TreeRow> rows;
        // The rows of the code tree are handed to the document as input for the co-occurrence
        // lookup. If the pane is not a code tree, the lookup runs with an empty row list.
        if (auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree))
            tree->GetCodeRows(rows);
        CTreeRowArray items(rows.begin(), rows.end());
        doc->GetCooccurringCodes(objectId, items, ids);
        for (int code : std::as_const(ids))
            add(NODE_CODE, code);
        break;
    }
    case ID_NODE_SUBCODES:
        store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, objectId, ids);
        for (int code : std::as_const(ids))
            add(NODE_CODE, code);
        break;
    default:
        break;
    }
}

// Used to enable the menu commands, so it only looks at what is already there: the search hit
// topic and at least one category hit. It does not tell whether a particular filter would leave
// rows.
bool CMainFrame::CanShowDictionaryHits() const
{
    CTalDoc *doc = GetDocument();
    return doc && doc->m_store.GetTopic(TOPIC_SEARCH_HITS) && !doc->m_categoryHits.isEmpty();
}

// Filters the document's category hits and opens those that remain. A 0 in a parameter means no
// restriction, and the others must all match: (12, 0, 3) keeps the hits of category 3 in text 12
// for whatever word, while (0, 0, 0) keeps all of them. True means the request was carried out,
// even if no hit matched.
bool CMainFrame::ShowDictionaryHits(int text, int word, int category)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !doc->m_store.GetTopic(TOPIC_SEARCH_HITS))
        return false;
    QList<DictionaryHit> kept;
    for (const DictionaryHit &hit : std::as_const(doc->m_categoryHits))
        if ((text == 0 || hit.textId == text) && (word == 0 || hit.wordId == word) &&
            (category == 0 || hit.categoryId == category))
            kept.append(hit);
    ShowDictionaryHitRows(kept);
    return true;
}

// Works on m_dictionaryHits, not on the category hits that ShowDictionaryHits filters. The record
// key is first translated into the dictionary word stored in the row, because the hits know only
// that word id.
bool CMainFrame::ShowWordRecordHits(int recordKey)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !doc->m_store.GetTopic(TOPIC_SEARCH_HITS))
        return false;
    RowCursor record;
    if (!doc->m_store.ReadRow(TOPIC_WORD_RECORDS, recordKey, record, false))
        return false;
    const int word = record.GetInt(WORD_RECORD_FIELD_DICT_WORD);
    QList<DictionaryHit> kept;
    // A record without a dictionary word has 0 here. It must lead to an empty list; 0 is not a
    // wildcard as it is in ShowDictionaryHits.
    if (word != 0)
        for (const DictionaryHit &hit : std::as_const(doc->m_dictionaryHits))
            if (hit.wordId == word)
                kept.append(hit);
    ShowDictionaryHitRows(kept);
    return true;
}

// Last step of both dictionary hit routines: turns the hits into rows of the search hit topic and
// opens the overview on them. The hits are copied to the rows in the order given.
void CMainFrame::ShowDictionaryHitRows(const QList<DictionaryHit> &hits)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // Declared before the wait cursor and therefore destroyed after it, so the cursor is already
    // back to normal when this scope ends.
    const CTalDoc::CSkippedTextsScope skipped(*doc);
    CWaitCursor wait;
    QList<CTalDoc::SearchHitRow> rows;
    rows.reserve(hits.size());
    QHash<int, QString> terms;
    std::shared_ptr<const PlainTextEntry> text;
    int textId = 0;
    for (const DictionaryHit &hit : hits) {
        // The plain text is fetched again only when the text id changes, so hits grouped by text
        // need one fetch per text. Without the null test the first hit could be compared with the
        // initial id 0 and go without its text.
        if (!text || hit.textId != textId) {
            textId = hit.textId;
            text = doc->m_plainTexts.Get(textId);
        }
        // Words recur in many hits, so each id is read from the store once. A word whose row is
        // missing is remembered as an empty term, which also spares a second attempt.
        auto term = terms.find(hit.wordId);
        if (term == terms.end()) {
            RowCursor word;
            term = terms.insert(hit.wordId, doc->m_store.ReadRow(TOPIC_DICT_WORDS, hit.wordId, word, false)
                                                ? word.GetText(DICT_WORD_FIELD_WORD).left(TERM_CHARS)
                                                : QString());
        }
        CTalDoc::SearchHitRow row;
        row.textId = hit.textId;
        // The hit's positions count from its own offset, while the row needs positions in the
        // whole text. With an offset of 1000, a hit from 12 to 17 becomes 1012 to 1017.
        row.start = hit.offset + hit.start;
        row.end = hit.offset + hit.end;
        // Uses the absolute start computed above, so it must follow it. Without the plain text the
        // paragraph boundaries are unknown and the number stays 0.
        row.paragraph = text ? GetParagraphNumber(row.start, true, text->bounds) : 0;
        row.term = term.value();
        row.category = hit.categoryId;
        rows.append(row);
    }
    if (!doc->SetSearchHitRows(rows, true))
        return;
    // The overview is opened by row keys, which exist only once the rows are in the topic, so they
    // are listed after the rows have been set.
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, keys);
    OpenOverview(TOPIC_SEARCH_HITS, QList<std::uint32_t>(keys.begin(), keys.end()),
                 SearchHitsCaption());
}

// Runs a new text search for the words selected in the word overview and shows what it finds. It
// needs that window open, a search hit topic and at least one selected row; otherwise it leaves
// the present hits alone.
void CMainFrame::SearchSelectedWords()
{
    CTalDoc *doc = GetDocument();
    COverviewTableDlg *words = OverviewWindow(TOPIC_WORD_RECORDS);
    if (!doc || !words || !doc->m_store.GetTopic(TOPIC_SEARCH_HITS))
        return;
    QList<std::uint32_t> selected;
    words->List()->GetSelectedKeys(selected);
    if (selected.isEmpty())
        return;
    CSearchOptions options;
    // Whole words and the case setting of the word count are used so that the search treats words
    // as the count did; with parts of words allowed, "art" would also be found in "party".
    options.m_bWholeWords = true;
    options.m_bCaseSensitive = doc->m_wordSettings.m_bCaseSensitive;
    RowCursor record;
    // A selected row that can no longer be read is left out, and the search goes on with the other
    // words.
    for (std::uint32_t key : std::as_const(selected))
        if (doc->m_store.ReadRow(TOPIC_WORD_RECORDS, int(key), record, false))
            options.m_terms.append(record.GetText(WORD_RECORD_FIELD_WORD));
    CSearchEngine engine(doc->m_store, options, &doc->m_plainTexts);
    {
        // Texts left out are named once the wait is over.
        const CTalDoc::CSkippedTextsScope skipped(*doc);
        CWaitCursor wait;
        // The search covers the texts listed as counted, not the whole project.
        engine.SearchTexts(doc->m_countedTextIds);
    }
    // The first wait cursor ended with the block above, so building the rows and opening the
    // overview needs its own.
    CWaitCursor wait;
    QList<CTalDoc::SearchHitRow> rows;
    for (const SearchHit &hit : engine.Hits()) {
        CTalDoc::SearchHitRow row;
        row.color = hit.m_nColor;
        row.textId = hit.m_nTextId;
        row.start = hit.m_nStart;
        // Has to be set before the end position, which may be worked out from the length of this
        // term.
        row.term = engine.Terms().value(hit.m_nTerm).left(TERM_CHARS);
        // An end of -1 means the engine gave none. The end is then the start plus the term's
        // length: a term of 5 characters at 40 ends at 45, one past its last character.
        row.end = hit.m_nEnd == -1 ? hit.m_nStart + int(row.term.size()) : hit.m_nEnd;
        row.paragraph = hit.m_nParagraph;
        rows.append(row);
    }
    if (!doc->SetSearchHitRows(rows, false))
        return;
    CIdArray keys;
    doc->m_store.ListKeys(TOPIC_SEARCH_HITS, keys);
    OpenOverview(TOPIC_SEARCH_HITS, QList<std::uint32_t>(keys.begin(), keys.end()),
                 SearchHitsCaption());
}

// ---------------------------------------------------------------------------
// Tool windows and shipped documents

void CMainFrame::OnTipOfTheDay()
{
    // There is one tip window at a time. While the pointer is set, the command brings that window
    // forward instead of creating another.
    if (m_pTipWnd) {
        BringToolWindowForward(m_pTipWnd);
        return;
    }
    m_pTipWnd = new CTipDlg(this, &m_pTipWnd, g_programDir);
    // Showing tips at startup counts as on unless the profile says otherwise: no profile at all,
    // or a profile without this entry, gives true, and a stored 0 gives false.
    m_pTipWnd->m_bStartup =
        !m_pProfile || m_pProfile->GetInt(QStringLiteral("Tipps"), QStringLiteral("ShowOnStartUp"), 1) != 0;
    TakeKeysWhenShown(m_pTipWnd);
    m_pTipWnd->show();
}

// Returns the full path of a shipped document, or an empty string if the command is not one of the
// three or the bundle has no usable name. It does not test whether the file exists; the menu
// update does that. That update calls it without a frame object, so it must stay static.
QString CMainFrame::ProgramDocumentPath(int command)
{
    int string = 0;
    switch (command) {
    case ID_MANUAL:
        string = BUNDLE_MANUAL;
        break;
    case ID_QUICK_START:
        string = BUNDLE_QUICK_START;
        break;
    case ID_WHATS_NEW:
        string = BUNDLE_WHATS_NEW;
        break;
    default:
        return QString();
    }
    const QString name = LoadBundleString(string).trimmed();
    // Only a name inside the program folder: a bundle cannot point elsewhere.
    if (name.isEmpty() || QFileInfo(name).isAbsolute() || name.contains(QStringLiteral("..")))
        return QString();
    // Joined without adding a separator, so g_programDir has to end with one.
    return g_programDir + name;
}

void CMainFrame::OnOpenProgramDocument(int command)
{
    const QString path = ProgramDocumentPath(command);
    if (!path.isEmpty())
        OpenLinkedDocument(path, QString());
}

bool CMainFrame::OpenLinkedDocument(const QString &file, const QString &folder)
{
    return OpenLinkedFileForUser(this, file, folder);
}

// ---------------------------------------------------------------------------
// Links, charts and the code list

void CMainFrame::OnDeleteLink()
{
    CTalDoc *doc = GetDocument();
    if (!doc || !m_pBrowser || m_pBrowser->MenuLinkId() == 0)
        return;
    // The id is copied because the browser's own is reset before the deletion; reading it
    // afterwards would give 0.
    const int link = m_pBrowser->MenuLinkId();
    // The question is asked only if the project option wants it. An answer other than yes ends
    // here with the link and the browser's menu link id unchanged.
    if (doc->m_options.m_bConfirmDelete &&
        ShowMessage(UiString(IDS_DELETE_LINK), QString(), MSG_YESNO | MSG_ICONQUESTION) != ANSWER_YES)
        return;
    // Reset first, so that the browser no longer refers to the link while it is being deleted. It
    // also disables the menu command until another link is picked.
    m_pBrowser->SetMenuLinkId(0);
    doc->DeleteObject(TOPIC_LINKS, link);
    UpdateGeoLinkMarkers();
}

// Gives the id of the text selected in the document tree. The result is 0 if there is no tree, no
// selection, or if something other than a text is selected.
int CMainFrame::SelectedTreeText() const
{
    auto *tree = dynamic_cast<CDocumentTreeWnd *>(m_pDocumentTree);
    int kind = 0;
    int id = 0;
    if (!tree || !tree->GetSelection(kind, id) || kind != TOPIC_TEXTS)
        return 0;
    return id;
}

// Fills the submenu for the code in m_context. The document first works out its top co-occurring
// codes from the rows of the code tree and leaves ids and counts in its own arrays; the loop then
// matches those slots to the ten actions. A context that is not a code leaves the menu untouched.
void CMainFrame::FillCodeListMenu(QMenu *menu)
{
    CTalDoc *doc = GetDocument();
    if (!doc || m_context.kind != TOPIC_CODEWORDS)
        return;
    {
        CWaitCursor wait;
        QList<TreeRow> rows;
        if (auto *tree = dynamic_cast<CCodeTreeWnd *>(m_pCodeTree))
            tree->GetCodeRows(rows);
        CTreeRowArray items(rows.begin(), rows.end());
        doc->CollectTopCooccurringCodes(m_context.id, items);
    }
    for (int n = 0; n <= ID_CODE_LIST_LAST - ID_CODE_LIST_FIRST; ++n) {
        QAction *action = m_pCommands->Action(ID_CODE_LIST_FIRST + n);
        // An id of 0 marks an unused slot. A used one shows the name and the count, such as "Work
        // (12)".
        const int code = doc->m_topCodeIds[n];
        if (code != 0) {
            action->setText(QStringLiteral("%1  (%2)")
                                .arg(MenuName(doc->m_store.GetRowText(TOPIC_CODEWORDS, code, true)))
                                .arg(doc->m_topCodeCounts[n]));
            action->setVisible(true);
        } else if (n == 0) {
            // With no co-occurring code the first entry stays as a dash, so the submenu is not
            // left empty. The other unused entries are taken out of the menu.
            action->setText(QStringLiteral("-"));
            action->setVisible(true);
        } else if (menu) {
            menu->removeAction(action);
        }
    }
}

// Registers the state and, for some ids, the handlers of these commands. The lambdas look up the
// document and windows each time they run, as these can come and go after registration. The
// retrieval, word and model ids get an update here but no handler; OnToolObjectCommand carries
// them out.
void CMainFrame::AttachToolCommands()
{
    CCommandTable &t = *m_pCommands;
    auto withDocument = [this](CCmdUI &ui) { ui.Enable(GetDocument() != nullptr); };

    // The segments menu shows the options' state.
    t.SetUpdateRange(ID_SORT_DOCUMENT, ID_SORT_WEIGHT, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc != nullptr);
        // The orders count from 1 in the sequence of the ids, so 20103 is checked when the stored
        // order is 2.
        ui.SetCheck(doc && doc->m_options.m_nSortOrder == ui.m_nID - ID_SORT_DOCUMENT + 1);
    });
    t.SetUpdate(ID_INCLUDE_SUBCODES, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc != nullptr);
        ui.SetCheck(doc && doc->m_options.m_bIncludeSubcodes);
    });
    t.SetUpdate(ID_WEIGHT_FILTER, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        ui.Enable(doc != nullptr);
        ui.SetCheck(doc && doc->m_options.m_bWeightFilter);
    });
    t.SetUpdate(ID_WEIGHT_RANGE, withDocument);
    t.SetUpdate(ID_WORD_HITS, [this](CCmdUI &ui) {
        CTalDoc *doc = GetDocument();
        // The two sources need different things: the result table needs category hits already in
        // the document, while the word overview needs its window open. Both need the search hit
        // topic, as the rows are written there.
        ui.Enable(doc && doc->m_store.GetTopic(TOPIC_SEARCH_HITS) &&
                  (m_context.kind == TOPIC_WORD_RESULTS ? CanShowDictionaryHits()
                                                        : OverviewWindow(TOPIC_WORD_RECORDS) != nullptr));
    });
    // AddModelNode always adds to window 0, so a model in window 1 is not enough here. The node
    // commands below work in the window they came from and accept either.
    for (int id = ID_MODEL_CODE; id <= ID_MODEL_GROUP; ++id)
        t.SetUpdate(id, [this](CCmdUI &ui) { ui.Enable(ModelerWindow(0) != nullptr); });
    auto anyModeler = [this](CCmdUI &ui) { ui.Enable(ModelerWindow(0) || ModelerWindow(1)); };
    t.SetUpdate(ID_NODE_TEXT_CODES, anyModeler);
    t.SetUpdate(ID_NODE_CODING_TEXT, anyModeler);
    t.SetHandlerRange(ID_NODE_TEXT_MEMOS, ID_NODE_SUBCODES, [this](int id) {
        // As in OnToolObjectCommand, the context's kind holds the node id for a command from a
        // model window.
        OnModelerNodeCommand(id, m_context.kind, m_context.id, m_context.senderId);
        // Cleared after use so that a later command does not act on this node. It has to come
        // last, since the call above reads the context.
        m_context = ObjectContext();
    });
    t.SetUpdateRange(ID_NODE_TEXT_MEMOS, ID_NODE_SUBCODES, anyModeler);

    t.SetHandler(ID_TIP_OF_THE_DAY, [this](int) { OnTipOfTheDay(); });
    t.SetHandler(ID_PREVIEW_TEXT_FILE, [this](int) { ShowImportPreview(0); });
    t.SetHandlerRange(ID_MANUAL, ID_WHATS_NEW, [this](int id) { OnOpenProgramDocument(id); });
    // Besides a valid name, the file must be present, so the menu item is disabled where a
    // document was not installed.
    t.SetUpdateRange(ID_MANUAL, ID_WHATS_NEW, [](CCmdUI &ui) {
        const QString path = ProgramDocumentPath(ui.m_nID);
        ui.Enable(!path.isEmpty() && QFileInfo(path).isFile());
    });

    t.SetHandler(ID_DELETE_LINK, [this](int) { OnDeleteLink(); });
    t.SetUpdate(ID_DELETE_LINK, [this](CCmdUI &ui) {
        ui.Enable(GetDocument() && m_pBrowser && m_pBrowser->MenuLinkId() != 0);
    });

    t.SetHandler(ID_ALL_DICTIONARY_HITS, [this](int) {
        if (GetDocument())
            ShowDictionaryHits(0, 0, 0);
    });
    t.SetUpdate(ID_ALL_DICTIONARY_HITS,
                [this](CCmdUI &ui) { ui.Enable(GetDocument() && CanShowDictionaryHits()); });

    t.SetHandlerRange(ID_CODE_LIST_FIRST, ID_CODE_LIST_LAST, [this](int id) { OnCodeListCommand(id); });
    // Only the first id has an update, and it fills all ten entries. Updates that do not come from
    // a menu are ignored, which spares the co-occurrence count when no submenu is being shown.
    t.SetUpdate(ID_CODE_LIST_FIRST, [this](CCmdUI &ui) {
        if (ui.m_bFromMenu)
            FillCodeListMenu(ui.m_pMenu);
    });
}
