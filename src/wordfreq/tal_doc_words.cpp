// The document's word count: words, the stop list and the word frequency
// table (word records).

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/count_text.h"
#include "platform/text_utils.h"
#include "platform/ui_strings.h"
#include "wordfreq/stop_list.h"
#include "wordfreq/word_counter.h"
#include "wordfreq/word_counting.h"
#include "wordfreq/word_text.h"

#include <QSet>

namespace
{

// Counts the words of the chosen texts into the word record table and answers stop-list requests
// through CStopList, which works on the document's own word list. A frequency run collects the
// scope, lays out the table with a count column per text or text set, tallies the texts in memory
// and writes the rows only at the end. The layout has to come before the count, because the rows
// address their columns by the keys given there. The word settings and the word list decide what
// is counted, and m_countedTextIds records the texts that took part.
constexpr int IDS_WORD_COLUMN = 5736;
constexpr int IDS_COUNT_COLUMN = 5737;
constexpr int IDS_PERCENT_COLUMN = 5738;
constexpr int IDS_LENGTH_COLUMN = 5741;
constexpr int IDS_COUNT_PROGRESS = 5748;
constexpr int IDS_COUNT_PROGRESS_ONE_WORD = 142773;

} // namespace

// --- words and stop list -------------------------------------------------------

int CTalDoc::TallyWords(QString &text, QHash<QString, int> &totals, QHash<QString, int> *column)
{
    // Works on the caller's own string, which comes back normalized; a caller that still needs the
    // text as it was must pass a copy.
    const bool fold = !m_wordSettings.m_bCaseSensitive;
    NormalizeWordText(text, fold);
    const CWordFilter filter(m_wordSettings, m_wordList);
    int taken = 0;
    for (const QStringView piece : QStringView(text).split(u' ', Qt::SkipEmptyParts)) {
        if (!filter.Takes(piece))
            continue;
        // The pieces are views into `text`, so the hash keys need a copy of their own.
        const QString word = piece.toString();
        ++totals[word];
        // Occurrences are counted, not different words: if the filter takes both words of "a b a",
        // the result is 3 while `totals` holds two keys.
        ++taken;
        if (column)
            ++(*column)[word];
    }
    return taken;
}

bool CTalDoc::IsStopWord(const QString &word)
{
    // With the stop list switched off no word is a stop word, whatever the list holds. Adding and
    // removing words do not look at this switch.
    if (m_wordSettings.m_bUseStopList == 0)
        return false;
    return CStopList(m_wordList).Contains(word);
}

bool CTalDoc::AddStopWord(const QString &word, int *position)
{
    return CStopList(m_wordList).Add(word, position);
}

bool CTalDoc::RemoveStopWord(const QString &word)
{
    return CStopList(m_wordList).Remove(word);
}

void CTalDoc::SetStopListText(QString &text, bool merge)
{
    CStopList(m_wordList).SetText(text, merge);
}

void CTalDoc::JoinWordList(QString &text)
{
    text = CStopList(m_wordList).Join();
}

// --- word frequency ----------------------------------------------------------------

void CTalDoc::DefineWordResultTopic(const CIdArray *columnKeys, int kind)
{
    CTopic *topic = m_store.GetTopic(TOPIC_WORD_RECORDS);
    if (!topic)
        return;
    // The columns depend on the run, so the table is emptied and laid out anew before the fields
    // are added.
    topic->Clear();
    const QList<FieldDef> fields = {
        FieldDef(0, QStringLiteral("ID"), QString(), FIELD_TYPE_INT, 9, 0),
        FieldDef(WORD_RECORD_FIELD_TYPE, QStringLiteral("Type"), QString(), FIELD_TYPE_INT, 33, 0),
        FieldDef(WORD_RECORD_FIELD_WORD, UiString(IDS_WORD_COLUMN), QString(), FIELD_TYPE_TEXT, 1, 0),
        FieldDef(WORD_RECORD_FIELD_LENGTH, UiString(IDS_LENGTH_COLUMN), QString(), FIELD_TYPE_INT, 1, 0),
        FieldDef(WORD_RECORD_FIELD_COUNT, UiString(IDS_COUNT_COLUMN), QString(), FIELD_TYPE_INT, 1, 0),
        FieldDef(WORD_RECORD_FIELD_PERCENT, UiString(IDS_PERCENT_COLUMN), QString(), FIELD_TYPE_DOUBLE, 1, 0),
        FieldDef(WORD_RECORD_FIELD_DICT_WORD, QStringLiteral("QntDicWordID"), QString(), FIELD_TYPE_INT, 9, 0)};
    for (const FieldDef &field : fields)
        topic->AddField(field);
    // Other kinds get totals only; CountAllWords likewise works without columns for them.
    if (!columnKeys || (kind != TOPIC_TEXTS && kind != TOPIC_TEXTSETS))
        return;
    for (int key : *columnKeys) {
        const QString name = m_store.GetRowText(kind, key, false).left(FIELD_NAME_CHARS);
        // The column is keyed by the row key of its text or text set, not by its place or its
        // shortened name: key 12 becomes COLUMN_KEY_BASE + 12. Both counts write their cells under
        // the same sum.
        topic->AddField(FieldDef(COLUMN_KEY_BASE + key, name, QString(), FIELD_TYPE_INT, 1, 0));
    }
}

void CTalDoc::RunWordFrequency(int kind, const CSegmentRefArray *segments)
{
    if (!m_store.GetTopic(TOPIC_WORD_RECORDS))
        return;
    const CSkippedTextsScope skipped(*this);
    m_countedTextIds.clear();
    const WordCountScope scope = CollectWordCountScope(*this, kind);
    // From here on the kind found in the scope is used, not the one asked for, so that the table
    // and the count agree on the columns.
    DefineWordResultTopic(&scope.columns, scope.kind);
    SetProgressText(UiFormat(UiString(IDS_COUNT_PROGRESS), {QStringLiteral("0"), QStringLiteral("0")}));
    CountAllWords(scope.texts, scope.textSets, scope.kind, segments);
}

bool CTalDoc::CountAllWords(const CIdArray &texts, const CIdArray &textSets, int kind,
                            const CSegmentRefArray *segments)
{
    const bool useSegments = m_wordSettings.m_bOnlyActivatedSegments != 0;
    const CIdArray noColumns;
    // The counter knows a column by its place in this list, so the indexes handed to Tally below
    // must follow the order of `texts` or `textSets`.
    const CIdArray &columns = kind == TOPIC_TEXTS ? texts : kind == TOPIC_TEXTSETS ? textSets : noColumns;
    CWordCounter counter(m_wordSettings, m_wordList, int(columns.size()));
    const CTextSetMembers members(m_store, kind == TOPIC_TEXTSETS ? textSets : CIdArray());
    const CSegmentPieces segmentPieces(useSegments ? segments : nullptr);

    qint64 total = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const int textId = texts[i];
        const auto entry = m_plainTexts.Get(textId);
        // A text whose words cannot be read is left out (and named at the
        // end), so the texts counted are those read.
        if (entry && !useSegments && kind != TOPIC_TEXTSETS)
            m_countedTextIds.append(textId);
        if (entry && !entry->text.isEmpty()) {
            const QString piece = useSegments ? JoinSegmentPieces(entry->text, segmentPieces.Of(textId)) : entry->text;
            if (useSegments && !piece.isEmpty() && kind != TOPIC_TEXTSETS)
                m_countedTextIds.append(textId);
            if (kind == TOPIC_TEXTSETS) {
                for (int s = 0; s < textSets.size(); ++s) {
                    if (!members.Holds(s, textId))
                        continue;
                    // A text held by two sets is tallied for each of them: 100 words taken add 200
                    // to the total, and the text id is appended twice.
                    total += counter.Tally(piece, s);
                    if (!piece.isEmpty())
                        m_countedTextIds.append(textId);
                }
            } else {
                // For kinds without columns -1 stands in place of a column index.
                total += counter.Tally(piece, kind == TOPIC_TEXTS ? i : -1);
            }
        }
        SetProgressText(
            UiFormat(UiString(CountedStringId(counter.DistinctWords(), IDS_COUNT_PROGRESS_ONE_WORD,
                                              IDS_COUNT_PROGRESS)),
                     {CountText(i + 1), CountText(counter.DistinctWords())}));
    }

    CTopic *topic = m_store.GetTopic(TOPIC_WORD_RECORDS);
    // Past this point the total is above zero, so the percentages have a base to be taken from.
    if (total <= 0 || !topic)
        return false;
    for (int w = 0; w < counter.DistinctWords(); ++w) {
        RowCursor row;
        if (!m_store.NewRow(TOPIC_WORD_RECORDS, row, 0))
            break;
        const QString &word = counter.Word(w);
        row.SetInt(WORD_RECORD_FIELD_TYPE, 0);
        // Only the stored text is cut to the field size; the length column tells the size of the
        // whole word.
        row.SetText(WORD_RECORD_FIELD_WORD, word.left(FIELD_TEXT_CHARS));
        row.SetInt(WORD_RECORD_FIELD_LENGTH, int(word.size()));
        row.SetInt(WORD_RECORD_FIELD_COUNT, counter.Total(w));
        SetPercentField(row, counter.Total(w), total);
        // A zero is not written, so a word that a column lacks leaves its cell unset.
        for (int c = 0; c < columns.size(); ++c)
            if (const int count = counter.ColumnCount(c, w))
                row.SetInt(COLUMN_KEY_BASE + columns[c], count);
        row.WriteRow(false, true);
    }
    // The sum is kept in 64 bits and capped here, so a huge count ends at INT_MAX rather than
    // wrapping to a negative number.
    m_nWordTotal = int(qMin<qint64>(total, INT_MAX));
    return true;
}
