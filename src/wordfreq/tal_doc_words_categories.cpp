// The code-category table: hits of the dictionary categories per text, or
// per text and code, with the validation report, and its columns turned
// into text variables.

#include "data/coding_fields.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "wordfreq/code_category_counter.h"
#include "wordfreq/word_text.h"

#include <QHash>

namespace
{

// Builds a table of dictionary category hits, a row per text or per text and code at a chosen
// depth of the code tree, and can copy its category columns into text variables.
// BuildCodeCategoryTable lays out the columns and sets up one CategoryBuild, which carries the
// counter, the optional report and the codings already read through the row builders. A row is
// created first, then filled piece by piece, and at last kept or dropped by FinishCategoryRow,
// while the hits gather in the document's m_categoryHits. ResultColumnsToVariables works on the
// table of an earlier build and relies on the fixed fields coming before the category columns.
constexpr int IDS_GROUP_COLUMN = 57718;
constexpr int IDS_TEXT_COLUMN = 1042;
constexpr int IDS_TEXT_ID_COLUMN = 5764;
constexpr int IDS_CODE_COLUMN = 1040;
constexpr int IDS_WORDS_COLUMN = 5761;
constexpr int IDS_CATEGORY_PROGRESS = 5763;
constexpr int IDS_REPORT_NOT_WRITTEN = 105905;
constexpr int MAX_HEADING_NAME = 511;
constexpr COLORREF HEADING_COLOR = 0x00800000; // dark blue
constexpr int HEADING_HEIGHT = 200;            // 10 pt

// One build of the table: the counter, the table and the report.
struct CategoryBuild {
    CTalDoc &doc;
    CCodeCategoryCounter counter;
    // Borrowed from BuildCodeCategoryTable, which owns it. Null means no report, and then no hits
    // are marked either.
    CRichTextDocument *report = nullptr;
    // A slot per category, in the order of counter.Categories(). It is sized once the columns are
    // known and set back to zero for each piece.
    std::vector<int> values;
    // The codings of each code met so far, by text, in coding row order.
    QHash<int, QHash<int, CIdArray>> codingsByCode;

    explicit CategoryBuild(CTalDoc &d) : doc(d), counter(d) {}

    // Reads the codings of a code on the first request and groups them by text, so further texts
    // with the same code cost only a look-up. The reference leads into the cache, and a request
    // for another code may insert there and move its contents, so take a copy before calling
    // again.
    const CIdArray &CodingsOf(int codeId, int textId)
    {
        auto found = codingsByCode.find(codeId);
        if (found == codingsByCode.end()) {
            QHash<int, CIdArray> byText;
            CTopicStore &store = doc.GetStore();
            CIdArray codings;
            store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, codeId, codings);
            RowCursor coding;
            // Only the text id is needed here; the coding's RTF is read later, when
            // CountCodeCategoryWords comes to it.
            for (int codingId : std::as_const(codings))
                if (store.ReadRow(TOPIC_CODINGS, codingId, coding, false))
                    byText[coding.GetInt(CodingField::TEXT_ID)].append(codingId);
            // A code without codings is stored too, with an empty map, so it is not looked up
            // again for the next text.
            found = codingsByCode.insert(codeId, byText);
        }
        // Gives the reference something lasting to point to when the code has no codings in this
        // text.
        static const CIdArray none;
        const auto list = found->constFind(textId);
        return list == found->cend() ? none : list.value();
    }
};

void AppendReportText(CRichTextDocument &report, const QString &text, bool heading)
{
    // The old end is remembered so that, after the insertion, exactly the new text can be selected
    // and formatted.
    const int start = report.GetTextLength();
    report.SetSel(start, start);
    report.ReplaceSel(&text);
    RichCharFormat format;
    // Bold is in the mask for both cases: text that is not a heading has the effect bit unset,
    // which switches bold off instead of leaving what the text before it had.
    format.mask = CFM_BOLD | CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BACKCOLOR;
    format.effects = heading ? CFE_BOLD : CFE_AUTOBACKCOLOR;
    if (heading)
        format.effects |= CFE_AUTOBACKCOLOR;
    format.faceName = QStringLiteral("Tahoma");
    format.height = HEADING_HEIGHT;
    format.textColor = HEADING_COLOR;
    report.SetSel(start, report.GetTextLength());
    report.SetSelCharFormat(format);
}

// Heading, the marked piece with its own formatting, and the closing breaks.
void AppendReportPiece(CRichTextDocument &report, const QString &heading, const CRichTextDocument &piece)
{
    // The piece is copied as it stands, so its hits must be marked before this call; both callers
    // count first.
    AppendReportText(report, heading + QStringLiteral("\r\r"), true);
    QByteArray rtf;
    piece.StreamOut(rtf, false, true);
    // The empty selection at the end makes the piece join the report rather than replace part of
    // it.
    const int end = report.GetTextLength();
    report.SetSel(end, end);
    report.StreamIn(&rtf, true);
    AppendReportText(report, QStringLiteral("\r\r"), false);
}

QString FullName(CTopicStore &store, int topic, int id)
{
    return store.GetRowText(topic, id, true).left(MAX_HEADING_NAME);
}

// Counts one piece into the row; with a marker document the hits are marked in it.
void CountCategoryWords(CategoryBuild &build, int textId, const QString &piece, int offset, RowCursor &row,
                        CRichTextDocument *markers)
{
    // The slots are shared by all pieces of the build, so what the last piece left must go before
    // the next is counted.
    std::fill(build.values.begin(), build.values.end(), 0);
    const QList<DictionaryHit> hits = build.counter.Count(textId, piece, offset, build.values);
    const CIdArray &categories = build.counter.Categories();
    // Adds to the cell instead of setting it, since a code row may take several codings: pieces
    // with 2 and 3 hits of a category give 5. Categories without a hit leave their cell untouched.
    for (int c = 0; c < categories.size(); ++c)
        if (build.values[size_t(c)] != 0)
            row.SetInt(categories[c], row.GetInt(categories[c]) + build.values[size_t(c)]);
    // Takes in the words of the whole piece, hits or not; FinishCategoryRow decides by this sum
    // whether the row is empty.
    row.SetInt(CODE_CATEGORY_FIELD_WORDS, row.GetInt(CODE_CATEGORY_FIELD_WORDS) + CountWordsInText(piece));
    // Marks go in only after the count, so that they are neither counted nor shift the text being
    // searched.
    if (markers)
        InsertHitMarkers(*markers, hits);
    build.doc.m_categoryHits.append(hits);
}

bool NewCategoryRow(CTalDoc &doc, int textId, int codeId, RowCursor &row)
{
    CTopicStore &store = doc.GetStore();
    if (!store.NewRow(TOPIC_WORD_RESULTS, row, 0))
        return false;
    RowCursor text;
    // A text whose row cannot be read still gets its table row, with group 0.
    const int group = store.ReadRow(TOPIC_TEXTS, textId, text, false) ? text.GetInt(TEXT_FIELD_GROUP) : 0;
    row.SetInt(CODE_CATEGORY_FIELD_TYPE, 0);
    row.SetInt(CODE_CATEGORY_FIELD_GROUP, group);
    row.SetInt(CODE_CATEGORY_FIELD_TEXT, textId);
    // The same id is stored twice: the field before is defined with a link to the texts, this one
    // as a plain number.
    row.SetInt(CODE_CATEGORY_FIELD_TEXT_ID, textId);
    // Rows for whole texts are made with code 0.
    row.SetInt(CODE_CATEGORY_FIELD_CODE, codeId);
    return true;
}

// Keeps the row, or drops it when empty rows are left out; 1 when kept.
int FinishCategoryRow(CTalDoc &doc, RowCursor &row)
{
    // Emptiness is judged by words, not by hits: a text with 50 words and no category hit keeps
    // its row.
    if (doc.m_wordSettings.m_bNoEmptyItems && row.GetInt(CODE_CATEGORY_FIELD_WORDS) == 0) {
        // The row was already made in the store by NewCategoryRow, so it has to be taken out
        // again. Its key must be read before Free lets go of the row.
        const int key = row.GetKey();
        row.Free();
        doc.GetStore().RemoveRow(TOPIC_WORD_RESULTS, key);
        return 0;
    }
    return row.WriteRow(false, true) ? 1 : 0;
}

void BuildTextCategoryRow(CategoryBuild &build, int textId)
{
    CTalDoc &doc = build.doc;
    RowCursor row;
    if (!NewCategoryRow(doc, textId, 0, row))
        return;
    // The report needs the text with its formatting, so the RTF is loaded and marked; without a
    // report the cached plain text is enough. Either way the piece is the whole text and its
    // offset is 0.
    if (build.report) {
        RowCursor text;
        QByteArray rtf;
        if (doc.GetStore().ReadRow(TOPIC_TEXTS, textId, text, true))
            rtf = GetRowBlob(text, TEXT_FIELD_TEXT);
        text.Free();
        if (!rtf.isEmpty()) {
            CRichTextDocument control;
            control.StreamIn(&rtf, false);
            CountCategoryWords(build, textId, control.GetText(), 0, row, &control);
            AppendReportPiece(*build.report, FullName(doc.GetStore(), TOPIC_TEXTS, textId), control);
        }
    } else if (const auto entry = doc.GetPlainTextCache().Get(textId); entry && !entry->text.isEmpty()) {
        CountCategoryWords(build, textId, entry->text, 0, row, nullptr);
    }
    // Reached for an empty or unreadable text too, so such a text shows up as a row without counts
    // unless empty rows are left out.
    FinishCategoryRow(doc, row);
}

void CountCodeCategoryWords(CategoryBuild &build, int textId, int codeId, RowCursor &row)
{
    CTopicStore &store = build.doc.GetStore();
    const CIdArray codings = build.CodingsOf(codeId, textId);
    for (int codingId : codings) {
        RowCursor coding;
        if (!store.ReadRow(TOPIC_CODINGS, codingId, coding, true))
            continue;
        // Tells where the piece begins in its text; it goes along as the offset of the hits, since
        // the piece itself starts counting at 0.
        const int start = coding.GetInt(CodingField::START_CHAR);
        const QByteArray rtf = GetRowBlob(coding, CodingField::RTF);
        coding.Free();
        if (rtf.isEmpty())
            continue;
        CRichTextDocument control;
        control.StreamIn(&rtf, false);
        // The plain text is taken from the coding's own RTF, so the control is needed even without
        // a report; only the marking is left out then.
        CountCategoryWords(build, textId, control.GetText(), start, row, build.report ? &control : nullptr);
        if (build.report)
            AppendReportPiece(*build.report,
                              FullName(store, TOPIC_TEXTS, textId) + u'\\' + FullName(store, TOPIC_CODEWORDS, codeId),
                              control);
    }
}

int BuildCodeCategoryRows(CategoryBuild &build, int textId, int codeId, int current, int target)
{
    // Goes down the code tree and makes rows only at the target level; `current` is the level of
    // `codeId`, counted from 1. With a target of 2 the codes passed in get no row, but their
    // direct children do. A branch that ends earlier adds nothing.
    if (current == target) {
        RowCursor row;
        if (!NewCategoryRow(build.doc, textId, codeId, row))
            return 0;
        CountCodeCategoryWords(build, textId, codeId, row);
        return FinishCategoryRow(build.doc, row);
    }
    CIdArray children;
    build.doc.GetStore().GetKeysByLink(TOPIC_CODEWORDS, TOPIC_CODEWORDS, codeId, children);
    int rows = 0;
    // A code linked to itself as parent would otherwise be entered as its own child. The rising
    // level ends the descent in any case.
    for (int child : std::as_const(children))
        if (child != codeId)
            rows += BuildCodeCategoryRows(build, textId, child, current + 1, target);
    return rows;
}

} // namespace

bool CTalDoc::BuildCodeCategoryTable(const CIdArray &texts, const CIdArray &codes, int depth)
{
    const CSkippedTextsScope skipped(*this);
    // Cleared before anything can fail, so the hits of an earlier build never stay beside a table
    // that was not built.
    m_categoryHits.clear();
    CTopic *topic = m_store.GetTopic(TOPIC_WORD_RESULTS);
    if (!topic)
        topic = m_store.CreateTopic(TOPIC_WORD_RESULTS);
    if (!topic)
        return false;
    topic->Clear();

    CategoryBuild build(*this);
    // These seven fields must stay ahead of the category columns: ResultColumnsToVariables takes
    // the fields from position 7 on as categories. Adding or removing one here means changing the
    // number there.
    const QList<FieldDef> fields = {
        FieldDef(0, QStringLiteral("ID"), QString(), FIELD_TYPE_INT, 9, 0),
        FieldDef(CODE_CATEGORY_FIELD_TYPE, QStringLiteral("Type"), QString(), FIELD_TYPE_INT, 33, 0),
        FieldDef(CODE_CATEGORY_FIELD_GROUP, UiString(IDS_GROUP_COLUMN), QString(), FIELD_TYPE_INT, 1, TOPIC_TEXTGROUPS),
        FieldDef(CODE_CATEGORY_FIELD_TEXT, UiString(IDS_TEXT_COLUMN), QString(), FIELD_TYPE_INT, 1, TOPIC_TEXTS),
        FieldDef(CODE_CATEGORY_FIELD_TEXT_ID, UiString(IDS_TEXT_ID_COLUMN), QString(), FIELD_TYPE_INT, 1, 0),
        FieldDef(CODE_CATEGORY_FIELD_CODE, UiString(IDS_CODE_COLUMN), QString(), FIELD_TYPE_INT, 1, TOPIC_CODEWORDS),
        FieldDef(CODE_CATEGORY_FIELD_WORDS, UiString(IDS_WORDS_COLUMN), QString(), FIELD_TYPE_INT, 1, 0)};
    for (const FieldDef &field : fields)
        topic->AddField(field);
    const CIdArray &categories = build.counter.Categories();
    // The category key itself is the column id, with no base added, and CountCategoryWords writes
    // its cells under the same key.
    for (int c = 0; c < categories.size(); ++c)
        topic->AddField(FieldDef(categories[c], build.counter.Names()[c], QString(), FIELD_TYPE_INT, 1, 0));
    build.values.assign(size_t(categories.size()), 0);

    std::unique_ptr<CRichTextDocument> report;
    if (m_wordSettings.m_bValidate) {
        report = std::make_unique<CRichTextDocument>();
        build.report = report.get();
    }

    SetProgressText(UiFormat(UiString(IDS_CATEGORY_PROGRESS), {QStringLiteral("0")}));
    // Depth 0 or less gives a row per text and ignores `codes`. From 1 on, the depth names the
    // level of the code tree that gets the rows.
    if (depth <= 0) {
        for (int i = 0; i < texts.size(); ++i) {
            BuildTextCategoryRow(build, texts[i]);
            SetProgressText(UiFormat(UiString(IDS_CATEGORY_PROGRESS), {QString::number(i + 1)}));
        }
    } else {
        int rows = 0;
        for (int textId : texts) {
            for (int codeId : codes)
                rows += BuildCodeCategoryRows(build, textId, codeId, 1, depth);
            // Here the progress shows the rows kept so far, while the branch above shows the texts
            // done.
            SetProgressText(UiFormat(UiString(IDS_CATEGORY_PROGRESS), {QString::number(rows)}));
        }
    }

    if (report) {
        const QString &path = m_wordSettings.m_strValidatePath;
        QByteArray rtf;
        report->StreamOut(rtf, false, true);
        // A report that cannot be written brings only a warning; the table is complete by then and
        // the build still succeeds.
        if (!WriteFileReplacing(path, rtf))
            ShowMessage(UiFormat(UiString(IDS_REPORT_NOT_WRITTEN), {path}), QString(), MSG_OK | MSG_ICONWARNING);
    }
    return true;
}

void CTalDoc::ResultColumnsToVariables()
{
    CTopic *topic = m_store.GetTopic(TOPIC_WORD_RESULTS);
    // With no more than the seven fixed fields there is no category column to copy.
    if (!topic || topic->GetFieldCount() <= 7)
        return;
    CIdArray rows;
    m_store.ListKeys(TOPIC_WORD_RESULTS, rows);
    // The changes to the texts are held together by this scope, and views hear of them only after
    // Commit has succeeded.
    CBulkWriteScope bulk(*this);
    QSet<int> changedTexts;
    for (int position = 7; position < topic->GetFieldCount(); ++position) {
        const FieldDef column = *topic->GetFieldAt(position);
        // The look-up by name can add a field to the texts. Comparing the field count before and
        // after shows whether it did, and only then does the variable need its row in the variable
        // list.
        const int fieldsBefore = m_store.GetTopic(TOPIC_TEXTS) ? m_store.GetTopic(TOPIC_TEXTS)->GetFieldCount() : 0;
        const int variable = FindTextVariableByName(column.m_name);
        if (variable == 0)
            continue;
        const CTopic *textTopic = m_store.GetTopic(TOPIC_TEXTS);
        if (textTopic && textTopic->GetFieldCount() > fieldsBefore)
            if (const FieldDef *def = textTopic->FindField(variable))
                AddVariableListRow(*def);
        for (int key : std::as_const(rows)) {
            RowCursor row;
            FieldCell cell;
            // A row without a value in this column is passed over, so the text's variable keeps
            // what it had.
            if (!m_store.ReadRow(TOPIC_WORD_RESULTS, key, row, false) || !row.GetField(column.m_id, cell))
                continue;
            const QString value = cell.GetValueText();
            const int textId = row.GetInt(CODE_CATEGORY_FIELD_TEXT);
            row.Free();
            RowCursor text;
            if (!m_store.ReadRow(TOPIC_TEXTS, textId, text, false) || !text.SetFieldText(variable, value))
                continue;
            // A set, because a text can be written once per column and row but needs only one
            // notification.
            if (text.WriteRow(false, false))
                changedTexts.insert(textId);
        }
    }
    if (!bulk.Commit())
        return;
    for (int textId : std::as_const(changedTexts))
        NotifyRowChanged(TOPIC_TEXTS, textId);
}
