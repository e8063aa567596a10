// The frame's side of the chart browsers: the commands that compute a chart
// and open its window, and what a double click in a chart asks for.

#include "mainframe/main_frame.h"
#include "mainframe/wait_cursor.h"

#include "data/coding_fields.h"
#include "data/pane_records.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "panes/check_list_dlg.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_browser_wnd.h"
#include "panes/document_tree_wnd.h"
#include "platform/ui_strings.h"
#include "tools/chart_browser_dlg.h"
#include "tools/chart_grid_ctrl.h"
#include "tools/chart_options_dlgs.h"
#include "tools/chart_settings.h"
#include "tools/logical_activation_dlg.h"
#include "ui/ui_utils.h"

#include <functional>

namespace
{

constexpr int ID_CODE_MATRIX = 33129;
constexpr int ID_CODE_RELATIONS = 33163;
constexpr int ID_CODE_SEQUENCE = 33215;
constexpr int ID_TEXTS_BY_PARAGRAPHS = 33225;
constexpr int ID_CONDITION_CHART = 5795;
constexpr int ID_OBJ_SUBCODE_CHART = 20143;
constexpr int IDS_CHART_WEIGHT_FILTER = 181700;
// Both arrays are indexed by the chart kind, so their order must follow the CHART_ values. A kind
// added without an entry here would compile and silently get 0.
const int CHART_SLOTS[CHART_KIND_COUNT] = {TOOL_CHART_0, TOOL_CHART_1, TOOL_CHART_2, TOOL_CHART_3,
                                           TOOL_CHART_4};
const int CHART_CAPTIONS[CHART_KIND_COUNT] = {1008, 1009, 548, 553, 666};
// The key under which the project keeps the top-level codes last chosen for the code relations
// chart; OnCodeRelations both reads and writes it.
const char *const CO_CODES_KEY = "COCodesX";
constexpr int IDS_VARIABLE_GONE = 180800; // a condition chart's variable was deleted

// A chart keeps the objects it was made of: one deleted since is refused,
// and the user told so.
bool Present(CMainFrame &frame, int topic, int id)
{
    return id > 0 && !frame.RefuseDeletedObject(topic, id);
}

} // namespace

// Binds the chart commands to their handlers. The handlers capture the frame, so the command table
// must not run them once the frame is gone.
void CMainFrame::AttachChartCommands()
{
    CCommandTable &t = *m_pCommands;
    t.SetHandler(ID_CODE_MATRIX, [this](int) { OnCodeMatrix(); });
    t.SetHandler(ID_CODE_RELATIONS, [this](int) { OnCodeRelations(); });
    t.SetHandler(ID_CODE_SEQUENCE, [this](int) { OnCodeSequence(); });
    // Like the portrait, it needs a text selected in the document tree.
    t.SetUpdate(ID_CODE_SEQUENCE, [this](CCmdUI &ui) { UpdateTreeTextCommand(ui); });
    t.SetHandler(ID_TEXTS_BY_PARAGRAPHS, [this](int) { OnTextsByParagraphs(); });
    t.SetHandler(ID_CONDITION_CHART, [this](int) {
        CTalDoc *doc = GetDocument();
        if (!doc)
            return;
        // The condition chart is made of the activated codes, in the order of the code tree. With
        // none activated the command does nothing.
        CIdArray codes;
        for (const TreeRow &row : AllCodeRows())
            if (doc->IsCodeActivated(row.id))
                codes.append(row.id);
        if (!codes.isEmpty())
            ShowConditionChart(codes);
    });
    t.SetHandler(ID_OBJ_SUBCODE_CHART, [this](int) {
        // The id is copied out before the context is cleared, so the clicked object does not
        // linger for a later command while the dialog below is open.
        const int code = m_context.id;
        m_context = ObjectContext();
        CTalDoc *doc = GetDocument();
        CIdArray subcodes;
        if (doc && code > 0)
            doc->m_store.GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, code, subcodes);
        if (!subcodes.isEmpty())
            ShowConditionChart(subcodes);
    });
}

// Gives null both for a kind out of range and for a chart that has no open window, so callers need
// only one test.
CChartBrowserDlg *CMainFrame::ChartBrowser(int kind) const
{
    return kind >= 0 && kind < CHART_KIND_COUNT ? m_chartBrowsers[kind].data() : nullptr;
}

// The order of the ids becomes the order of a chart's columns or rows, which is why the document
// tree is asked first.
CIdArray CMainFrame::AllTextIds() const
{
    CIdArray ids;
    if (auto *tree = qobject_cast<CDocumentTreeWnd *>(m_pDocumentTree))
        ids = tree->GetDocumentIds();
    // Without a filled tree the texts come in the order the project keeps.
    if (ids.isEmpty() && m_pDocument)
        m_pDocument->m_store.ListKeys(TOPIC_TEXTS, ids);
    return ids;
}

// Returns the codes in display order, each parent before its subcodes. The rows come from the code
// tree if it has any, and otherwise are put together from the store with the same kind of depth
// and sibling marks.
CTreeRowArray CMainFrame::AllCodeRows() const
{
    CTreeRowArray rows;
    if (auto *tree = qobject_cast<CCodeTreeWnd *>(m_pCodeTree)) {
        QList<TreeRow> list;
        tree->GetCodeRows(list);
        rows.assign(list.begin(), list.end());
    }
    if (!rows.empty() || !m_pDocument)
        return rows;
    // Without a filled tree: the code system depth first, by index.
    CTopicStore &store = m_pDocument->m_store;
    CIdArray keys;
    store.ListKeys(TOPIC_CODEWORDS, keys);
    QHash<int, QList<QPair<int, int>>> children; // parent -> (index, id)
    RowCursor row;
    for (int id : std::as_const(keys))
        if (store.ReadRow(TOPIC_CODEWORDS, id, row, false))
            children[row.GetInt(CodeField::PARENT)].append({row.GetInt(CodeField::INDEX), id});
    // Lists one parent's children by index and goes below each child before its next sibling. With
    // codes A (index 0) and B (index 1) at the top and C under A, the rows are A, C, B at depths
    // 1, 2, 1.
    std::function<void(int, int)> walk = [&](int parent, int depth) {
        QList<QPair<int, int>> list = children.value(parent);
        // A stable sort keeps codes with equal indexes in the order in which the store listed
        // them.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        // The depth limit bounds the recursion: rows get depths 1 to 99, and codes nested deeper
        // are not listed.
        for (int i = 0; i < list.size() && depth < 100; ++i) {
            TreeRow tree;
            tree.id = list[i].second;
            tree.parentId = parent;
            tree.depth = depth;
            tree.expanded = 1;
            tree.hasChildren = children.contains(tree.id) ? 1 : 0;
            tree.hasPrevSibling = i > 0 ? 1 : 0;
            tree.hasNextSibling = i + 1 < list.size() ? 1 : 0;
            rows.push_back(tree);
            walk(tree.id, depth + 1);
        }
    };
    // Top-level codes have parent 0 and start at depth 1. A code whose chain of parents does not
    // lead back to 0 is never reached.
    walk(0, 1);
    return rows;
}

// Asks, where the kind and the numbers of activated texts and codes call for it, whether the chart
// should keep to the activated ones. The kind must be a valid index into the captions.
bool CMainFrame::AskChartRestrictions(int kind, bool &onlyTexts, bool &onlyCodes)
{
    CTalDoc *doc = GetDocument();
    const int texts = doc ? doc->m_nActivatedTexts : 0;
    const int codes = doc ? doc->m_nActivatedCodes : 0;
    const int question = ChartActivationQuestion(kind, texts, codes);
    // Question 0 means there is nothing to ask; the message box is then skipped and the answer
    // counts as no.
    const bool yes = question != 0 &&
                     ShowMessage(UiString(question), UiString(CHART_CAPTIONS[kind]),
                                 MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    ChartRestrictions(kind, yes, texts, codes, onlyTexts, onlyCodes);
    return true;
}

// Creates a window that is still empty and not yet registered. The caller fills its ids, rows and
// values and then passes it to ShowChartBrowser; until then ChartBrowser does not find it.
CChartBrowserDlg *CMainFrame::NewChartBrowser(int kind)
{
    auto *browser = new CChartBrowserDlg(this, kind, &m_treeImages, &m_imageList16, m_pProfile);
    // The window reports clicks and recompute requests through this callback, so it needs no
    // knowledge of the frame's handlers.
    browser->m_sendOwner = [this](int message, int wParam, int lParam) {
        OnChartMessage(message, wParam, lParam);
    };
    return browser;
}

void CMainFrame::ShowChartBrowser(CChartBrowserDlg *browser)
{
    const int kind = browser->Kind();
    m_chartBrowsers[kind] = browser;
    SetToolWindow(CHART_SLOTS[kind], browser);
    BringToolWindowForward(browser);
}

bool CMainFrame::RaiseChartBrowser(int kind)
{
    CChartBrowserDlg *open = ChartBrowser(kind);
    if (!open)
        return false;
    BringToolWindowForward(open);
    return true;
}

// Deletes the window at once rather than through the event loop, so pointers to it taken earlier
// must not be used afterwards.
void CMainFrame::CloseChartBrowser(int kind)
{
    if (CChartBrowserDlg *open = ChartBrowser(kind))
        delete open;
}

static void RemoveInactiveCodeRows(CTalDoc &doc, CTreeRowArray &rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const TreeRow &row) { return !doc.IsCodeActivated(row.id); }),
               rows.end());
}

// Keeps the activated texts in their former order. The index is only there because the call asks
// for it; its value is not used.
static void RemoveInactiveTexts(CTalDoc &doc, CIdArray &texts)
{
    CIdArray kept;
    int index = 0;
    for (int id : std::as_const(texts))
        if (doc.IsTextActivated(id, index))
            kept.append(id);
    texts = kept;
}

// An open matrix is brought forward as it is, without asking or computing again; to get fresh
// values the user has to close it first.
void CMainFrame::OnCodeMatrix()
{
    CTalDoc *doc = GetDocument();
    if (!doc || RaiseChartBrowser(CHART_CODE_MATRIX))
        return;
    bool onlyTexts = false, onlyCodes = false;
    AskChartRestrictions(CHART_CODE_MATRIX, onlyTexts, onlyCodes);
    CWaitCursor wait;
    CChartBrowserDlg *browser = NewChartBrowser(CHART_CODE_MATRIX);
    browser->m_columnIds = AllTextIds();
    browser->m_rows = AllCodeRows();
    // The lists are cut down before the matrix is built, because the values are computed for
    // exactly these columns and rows. Removing a row afterwards would put the values out of step
    // with it.
    if (onlyTexts)
        RemoveInactiveTexts(*doc, browser->m_columnIds);
    if (onlyCodes)
        RemoveInactiveCodeRows(*doc, browser->m_rows);
    doc->BuildCodeMatrix(browser->m_columnIds, browser->m_rows, browser->m_values);
    ShowChartBrowser(browser);
}

// Fills in the counts of the code relations window from its own columns, rows and near settings.
// OnCodeRelations calls it for a new window and OnChartMessage when the window asks for a recount,
// so nothing here may rely on the window being new.
void CMainFrame::ComputeCodeRelations(CChartBrowserDlg &browser)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // The matrix takes its columns as tree rows, of which only the id is filled in here; the other
    // fields keep their defaults.
    CTreeRowArray columns;
    for (int id : std::as_const(browser.m_columnIds)) {
        TreeRow row;
        row.id = id;
        columns.push_back(row);
    }
    browser.m_values.clear();
    ShowWaitPopup(-1);
    doc->BuildCooccurrenceMatrix(columns, browser.m_rows, browser.m_values,
                                 browser.m_bOnlyActivatedTexts, browser.m_bNear,
                                 browser.m_nNearDistance);
    CloseWaitPopup();
    // The counts leave out the codings outside the weight filter's range:
    // the window says so, or a chart of zeros would seem to say that no
    // codes meet.
    const CProjectOptions &options = doc->m_options;
    // The note is set on each computation and emptied when the filter is off, so a recount after a
    // change of options does not keep an old range.
    browser.SetFilterNote(options.m_bWeightFilter
                              ? UiFormat(UiString(IDS_CHART_WEIGHT_FILTER),
                                         {QString::number(options.m_nWeightMin),
                                          QString::number(options.m_nWeightMax)})
                              : QString());
}

void CMainFrame::OnCodeRelations()
{
    CTalDoc *doc = GetDocument();
    if (!doc || RaiseChartBrowser(CHART_CODE_RELATIONS))
        return;
    bool onlyTexts = false, onlyCodes = false;
    AskChartRestrictions(CHART_CODE_RELATIONS, onlyTexts, onlyCodes);
    // The window is held by a unique_ptr while the user chooses codes, so cancelling the dialog
    // deletes it. ShowChartBrowser receives it through release at the end, since from then on this
    // method must not delete it.
    std::unique_ptr<CChartBrowserDlg> browser(NewChartBrowser(CHART_CODE_RELATIONS));
    browser->m_bOnlyActivatedTexts = onlyTexts;
    browser->m_textIds = AllTextIds();
    browser->m_rows = AllCodeRows();
    ChartBrowserSettings settings;
    settings.Load(*m_pProfile, CHART_CODE_RELATIONS);
    browser->m_nNearDistance = settings.nearDistance;
    // The near settings come from the profile and belong to the window from here on, which is why
    // a later recount and a retrieval from the chart read them there.
    browser->m_bNear = settings.nearOn;
    if (onlyTexts)
        RemoveInactiveTexts(*doc, browser->m_textIds);
    if (onlyCodes)
        RemoveInactiveCodeRows(*doc, browser->m_rows);

    // The top-level codes to choose from, ticked as chosen last time.
    CIdArray topCodes, allCodes;
    // The codes are listed anew instead of taken from the window's rows, which may have been cut
    // to the activated ones. The choice of columns thus offers each top-level code, active or not.
    for (const TreeRow &row : AllCodeRows()) {
        allCodes.append(row.id);
        if (row.parentId == 0)
            topCodes.append(row.id);
    }
    QString stored;
    doc->GetSetupValue(QLatin1String(CO_CODES_KEY), stored);
    const CIdArray chosenBefore = ParseChosenCodes(stored, allCodes);
    CCodeCheckListDlg dialog(this);
    int order = 0;
    for (int id : std::as_const(topCodes)) {
        CodeCheckItem item;
        item.id = id;
        item.order = order++;
        item.ticked = chosenBefore.contains(id);
        item.name = doc->m_store.GetRowText(TOPIC_CODEWORDS, id, true);
        dialog.m_items.append(item);
    }
    // When a replacement function is set it decides in place of the dialog; it may change the
    // ticks, which are read from the dialog's items afterwards. The other dialogs in this part
    // work the same way.
    const bool accepted =
        m_runCodeChoice ? m_runCodeChoice(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    CIdArray chosen;
    for (const CodeCheckItem &item : std::as_const(dialog.m_items))
        if (item.ticked)
            chosen.append(item.id);
    // The choice is stored as soon as it is accepted, also when it is empty, so unticking
    // everything is remembered too.
    doc->SetSetupValue(QLatin1String(CO_CODES_KEY), ChosenCodesText(chosen));
    // Each chosen code is followed by its subcodes. Choosing 5 with subcodes 8 and 9, and then 6,
    // gives the columns 5, 8, 9, 6. The test against the id itself keeps a code from appearing
    // twice should the collected list contain it.
    for (int id : std::as_const(chosen)) {
        browser->m_columnIds.append(id);
        QList<int> below;
        doc->CollectSubcodes(id, below);
        for (int sub : std::as_const(below))
            if (sub != id && !browser->m_columnIds.contains(sub))
                browser->m_columnIds.append(sub);
    }
    CWaitCursor wait;
    ComputeCodeRelations(*browser);
    ShowChartBrowser(browser.release());
}

void CMainFrame::OnCodeSequence()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    // This chart belongs to one text, so a former one is not raised but closed, and the chart is
    // made again for the text now selected. It goes before the selection is checked, so it is gone
    // even if the options are then cancelled.
    CloseChartBrowser(CHART_CODE_SEQUENCE);
    auto *tree = qobject_cast<CDocumentTreeWnd *>(m_pDocumentTree);
    int kind = 0, textId = 0;
    if (!tree || !tree->GetSelection(kind, textId) || kind != TOPIC_TEXTS || textId == 0)
        return;
    CSeqBrowserOptDlg options(this);
    options.m_bCodesActivated = doc->m_nActivatedCodes > 0;
    const bool accepted = m_runSequenceOptions ? m_runSequenceOptions(options)
                                               : options.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    CWaitCursor wait;
    CChartBrowserDlg *browser = NewChartBrowser(CHART_CODE_SEQUENCE);
    browser->m_strTitleSuffix = doc->m_store.GetRowText(TOPIC_TEXTS, textId, true);
    // The text id and the subcode option stay with the window, because ShowCodingAtParagraph needs
    // both to find the coding behind a clicked cell.
    browser->m_nTextId = textId;
    browser->m_bWithSubcodes = options.m_nWithSubcodes != 0;
    browser->m_rows = AllCodeRows();
    browser->m_columnIds = ParagraphColumns(textId);
    if (options.m_nOnlyActivated)
        RemoveInactiveCodeRows(*doc, browser->m_rows);
    doc->BuildCodeParagraphMatrix(textId, browser->m_columnIds, browser->m_rows, browser->m_values,
                                  browser->m_bWithSubcodes);
    ShowChartBrowser(browser);
}

// Paragraph numbers serve as column ids and start at 1. Bounds come in pairs, so 12 entries give
// the columns 1 to 6; a text without a cache entry has none.
CIdArray CMainFrame::ParagraphColumns(int textId) const
{
    // Paragraphs 1 to the number of bounds pairs of the text's plain text.
    CIdArray columns;
    if (!m_pDocument)
        return columns;
    const auto entry = m_pDocument->GetPlainTextCache().Get(textId);
    const int count = entry ? int(entry->bounds.size()) / 2 : 0;
    for (int p = 1; p <= count; ++p)
        columns.append(p);
    return columns;
}

void CMainFrame::OnTextsByParagraphs()
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CloseChartBrowser(CHART_TEXT_PARAGRAPHS);
    bool onlyTexts = false, onlyCodes = false;
    AskChartRestrictions(CHART_TEXT_PARAGRAPHS, onlyTexts, onlyCodes);
    CWaitCursor wait;
    CChartBrowserDlg *browser = NewChartBrowser(CHART_TEXT_PARAGRAPHS);
    browser->m_rowIds = AllTextIds();
    if (onlyTexts)
        RemoveInactiveTexts(*doc, browser->m_rowIds);
    // The columns must reach the end of the longest text shown: texts of 3, 8 and 5 paragraphs
    // give the columns 1 to 8. Texts already taken out do not count.
    for (int id : std::as_const(browser->m_rowIds)) {
        const CIdArray paragraphs = ParagraphColumns(id);
        if (paragraphs.size() > browser->m_columnIds.size())
            browser->m_columnIds = paragraphs;
    }
    // There are no code rows to cut down in this chart, so the restriction to activated codes goes
    // to the computation itself.
    doc->BuildParagraphColorMatrix(browser->m_columnIds, browser->m_rowIds, browser->m_values,
                                   browser->m_values2, onlyCodes);
    ShowChartBrowser(browser);
}

// Crosses the given codes with conditions on the text variables that the user sets in the dialog.
// It serves both the activated codes and the subcodes of a clicked code.
void CMainFrame::ShowConditionChart(const CIdArray &codes)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    CIdArray fields;
    doc->m_store.GetFieldIds(TOPIC_TEXTS, fields, false);
    CLogicalActivationDlg dialog(this, fields, &m_imageList16, m_pProfile);
    dialog.m_bCrossTabs = true;
    const bool accepted =
        m_runConditionDialog ? m_runConditionDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || dialog.m_conditions.isEmpty())
        return;
    bool onlyTexts = false, onlyCodes = false;
    AskChartRestrictions(CHART_CONDITIONS, onlyTexts, onlyCodes);
    CWaitCursor wait;
    // The former chart is closed only after conditions were accepted, so cancelling the dialog
    // leaves it standing.
    CloseChartBrowser(CHART_CONDITIONS);
    CChartBrowserDlg *browser = NewChartBrowser(CHART_CONDITIONS);
    // The plus signs bind before the stream operator, so each condition adds one title, such as
    // "Age > 30", and not three. Titles and conditions keep the same order, and the index a click
    // sends back refers to it.
    for (const ActivationCondition &c : std::as_const(dialog.m_conditions))
        browser->m_conditionTitles << c.m_name + QLatin1Char(' ') + ConditionOperatorText(c.m_operator) +
                                          QLatin1Char(' ') + c.m_value;
    browser->m_conditions = dialog.m_conditions;
    doc->BuildCrossTab(dialog.m_conditions, codes, browser->m_values, browser->m_values2, onlyTexts);
    // The rows hold only the ids, without parent or depth, so the codes form a flat list even
    // where one lies below another.
    for (int id : codes) {
        TreeRow row;
        row.id = id;
        browser->m_rows.push_back(row);
    }
    ShowChartBrowser(browser);
}

void CMainFrame::FinishChartActivation()
{
    UpdateStatusBar();
    if (m_pBrowser)
        m_pBrowser->UpdateLayout();
}

// Receives what a chart window asks for. The meaning of the two parameters changes with the
// message: they may be object ids, a paragraph number or an index into the chart's conditions. Ids
// are checked before any activation is changed, so a refused request leaves the activation as it
// was.
void CMainFrame::OnChartMessage(int message, int wParam, int lParam)
{
    CTalDoc *doc = GetDocument();
    if (!doc)
        return;
    switch (message) {
    case UM_RECOMPUTE_CHART: {
        CChartBrowserDlg *browser = ChartBrowser(CHART_CODE_RELATIONS);
        if (!browser)
            return;
        CWaitCursor wait;
        ComputeCodeRelations(*browser);
        RaiseChartBrowser(CHART_CODE_RELATIONS);
        browser->RefreshChart();
        return;
    }
    case UM_ACTIVATE_TEXT_AND_CODE:
        // A text or code deleted since the chart was made is refused.
        if (!Present(*this, TOPIC_TEXTS, wParam) || !Present(*this, TOPIC_CODEWORDS, lParam))
            return;
        {
            CWaitCursor wait;
            // The former activation is cleared first, so that afterwards just the clicked text and
            // code are set. The same order holds in the other cases that activate something.
            doc->DeactivateAll(true, true, true);
            doc->m_options.m_nMode = 0;
            doc->SetTextActivation(wParam, true, false);
            doc->SetCodeActivation(lParam, true, true, false, false);
        }
        FinishChartActivation();
        return;
    case UM_RETRIEVE_FROM_CHART: {
        CChartBrowserDlg *browser = ChartBrowser(CHART_CODE_RELATIONS);
        if (!browser || !Present(*this, TOPIC_CODEWORDS, wParam) ||
            !Present(*this, TOPIC_CODEWORDS, lParam))
            return;
        CWaitCursor wait;
        doc->DeactivateAll(true, true, true);
        // This is a reference to the project's own options, so the mode and codes set here stay in
        // force after the retrieval.
        CProjectOptions &o = doc->m_options;
        o.m_codeIds.clear();
        // With the near option one code goes into the list and the other into the near code,
        // together with the chart's distance; without it both go into the list. The near settings
        // are the window's, so the retrieval follows what the chart was set to.
        if (browser->m_bNear) {
            o.m_nMode = 9;
            o.m_nNearDistance = browser->m_nNearDistance;
            o.m_codeIds = {quint32(wParam)};
            o.m_nNearCode = lParam;
            o.m_nNearOutput = 2;
        } else {
            o.m_nMode = 1;
            o.m_codeIds = {quint32(wParam), quint32(lParam)};
        }
        // The retrieval runs over the texts the chart was made of, whatever was activated since,
        // so these must be activated before it starts.
        for (int text : std::as_const(browser->m_textIds))
            doc->SetTextActivation(text, true, false);
        doc->m_nRetrievedCodings = doc->RunRetrieval(o, false);
        FinishChartActivation();
        return;
    }
    case UM_ACTIVATE_CONDITION: {
        CChartBrowserDlg *browser = ChartBrowser(CHART_CONDITIONS);
        // The first parameter is a position in the chart's own conditions and not an id, so it is
        // checked against their number before use.
        if (!browser || wParam < 0 || wParam >= browser->m_conditions.size() ||
            !Present(*this, TOPIC_CODEWORDS, lParam))
            return;
        // A variable deleted since the chart was made is refused too: its id
        // names no other variable, and a condition on none holds for every text.
        const ActivationCondition &condition = browser->m_conditions.GetAt(wParam);
        FieldDef variable;
        if (!doc->m_store.GetFieldDef(TOPIC_TEXTS, condition.m_fieldId, variable)) {
            ShowMessage(UiString(IDS_VARIABLE_GONE), QString(), MSG_OK | MSG_ICONINFORMATION);
            return;
        }
        CWaitCursor wait;
        // The texts are activated through a list of conditions, so the clicked one is wrapped in a
        // list of its own.
        CConditionArray single;
        single.Add(condition);
        doc->DeactivateAll(true, true, true);
        doc->m_options.m_nMode = 0;
        doc->ActivateTextsByVariables(single);
        doc->SetCodeActivation(lParam, true, true, false, false);
        FinishChartActivation();
        return;
    }
    case UM_SHOW_CODING_AT:
        ShowCodingAtParagraph(wParam, lParam);
        return;
    case UM_SHOW_TEXT_POSITION:
        ShowTextParagraph(wParam, lParam);
        return;
    default:
        return;
    }
}

void CMainFrame::ShowCodingAtParagraph(int paragraph, int codeId)
{
    CTalDoc *doc = GetDocument();
    CChartBrowserDlg *browser = ChartBrowser(CHART_CODE_SEQUENCE);
    if (!doc || !browser || !Present(*this, TOPIC_TEXTS, browser->m_nTextId) ||
        !Present(*this, TOPIC_CODEWORDS, codeId))
        return;
    // The first coding of the code (with the subcode option: of a code below
    // it too) that covers the paragraph.
    QList<int> codes{codeId};
    if (browser->m_bWithSubcodes)
        doc->CollectSubcodes(codeId, codes);
    CIdArray codings;
    doc->m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, browser->m_nTextId, codings);
    RowCursor row;
    for (int id : std::as_const(codings)) {
        if (!doc->m_store.ReadRow(TOPIC_CODINGS, id, row, false))
            continue;
        // Both ends belong to the coding: one running from paragraph 2 to 4 is found for 2, 3 and
        // 4. The search stops at the first match in the order the store lists the codings.
        if (codes.contains(row.GetInt(CodingField::CODE)) &&
            row.GetInt(CodingField::START_PARA) <= paragraph &&
            paragraph <= row.GetInt(CodingField::FINISH_PARA)) {
            // The coding is shown by passing on the same notice as a click on it, so the frame's
            // usual click handling does the rest.
            ObjectNotify notify(NTF_CLICK_OBJECT);
            notify.topic = TOPIC_CODINGS;
            notify.id = id;
            OnObjectClicked(notify);
            return;
        }
    }
}

void CMainFrame::ShowTextParagraph(int paragraph, int textId)
{
    CTalDoc *doc = GetDocument();
    if (!doc || !Present(*this, TOPIC_TEXTS, textId))
        return;
    const auto entry = doc->GetPlainTextCache().Get(textId);
    // Paragraph p needs the entries up to 2p, so paragraph 3 needs at least 6. This also turns
    // down a paragraph the text no longer has.
    if (!entry || paragraph < 1 || 2 * paragraph > entry->bounds.size())
        return;
    // The start of paragraph p is the first of its pair: paragraph 3 starts at entry 4. It is read
    // before the text is opened and shown as an empty range.
    const int start = entry->bounds[2 * (paragraph - 1)];
    if (doc->OpenText(textId) && m_pBrowser)
        m_pBrowser->ShowRange(start, start);
}
