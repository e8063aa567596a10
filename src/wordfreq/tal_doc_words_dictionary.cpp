// The dictionary of the document: its file, its look-ups and the dictionary
// count (word records of the dictionary words found).

#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/segment_ref.h"
#include "data/tal_doc.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/text_utils.h"
#include "platform/count_text.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "wordfreq/dictionary_file.h"
#include "wordfreq/dictionary_matcher.h"
#include "wordfreq/tal_doc_words.h"
#include "wordfreq/word_counting.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace
{

// Loads and writes the document's dictionary, answers look-ups in it and runs the dictionary
// count. Loading shifts the category keys of the file past those in use and adds the words a
// category does not hold yet; writing turns the rows back into lines. The count takes the distinct
// words, lets one CDictionaryMatcher search the texts or segments, and gathers totals, column
// counts and hits before it writes a record per word found. It shares the scope and the table
// layout with the plain word count, and the layout must be in place before the records are
// written.
constexpr int IDS_COUNT_PROGRESS = 5748;
constexpr int IDS_COUNT_PROGRESS_ONE_WORD = 142773;

// A key of the file shifted past the dictionary's keys; 0 when it leaves
// the range of keys.
int ShiftedKey(int id, int offset)
{
    // Added in 64 bits, so that a large id in the file cannot overflow: 3 with offset 40 gives 43,
    // while INT_MAX with offset 40 gives 0.
    const qint64 key = qint64(id) + qint64(offset);
    return key > 0 && key <= INT_MAX ? int(key) : 0;
}

} // namespace

// --- file ----------------------------------------------------------------------

QString DictionaryFileText(CTalDoc &doc, const CIdArray &categories, bool withExpansion)
{
    constexpr int STATE_EXPANDED = 0x2;
    CTopicStore &store = doc.GetStore();
    QString text;
    RowCursor row;
    for (int key : categories) {
        // Keys without a row are passed over; the others keep the caller's order.
        if (!store.ReadRow(TOPIC_DICT_CATEGORIES, key, row, false))
            continue;
        int state = row.GetInt(CATEGORY_FIELD_STATE);
        // Clears just the one bit: state 3 is written as 1.
        if (!withExpansion)
            state &= ~STATE_EXPANDED;
        text += CDictionaryFile::CategoryLine(row.GetText(CATEGORY_FIELD_NAME), row.GetInt(DICT_CATEGORY_FIELD_TYPE),
                                              key, row.GetInt(CATEGORY_FIELD_PARENT), state);
        // A word line carries no category key, so the words have to follow the line of their own
        // category.
        CIdArray words;
        store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, key, words);
        RowCursor word;
        for (int id : std::as_const(words)) {
            if (!store.ReadRow(TOPIC_DICT_WORDS, id, word, false))
                continue;
            text += CDictionaryFile::WordLine(word.GetText(DICT_WORD_FIELD_WORD), word.GetInt(DICT_WORD_FIELD_TYPE),
                                              word.GetInt(DICT_WORD_FIELD_WHOLE_WORD) != 0,
                                              word.GetInt(DICT_WORD_FIELD_CASE) != 0,
                                              word.GetInt(DICT_WORD_FIELD_WORD_START) != 0);
        }
    }
    return text;
}

bool CTalDoc::WriteDictionaryFile(const QString &path, const CIdArray &categories, QString *error)
{
    // Leaves `withExpansion` at its default, so the written file keeps the expanded state of the
    // categories.
    return WriteWordTextFile(path, DictionaryFileText(*this, categories), error);
}

WordFileStatus LoadDictionaryFile(CTalDoc &doc, const QString &path, CIdArray *newKeys)
{
    QString text;
    const WordFileStatus status = ReadWordTextFile(path, text);
    // Nothing has been changed up to here; a file that cannot be read leaves the dictionary as it
    // was.
    if (status != WordFileStatus::Ok)
        return status;
    CTopicStore &store = doc.GetStore();
    CTopic *categories = store.GetTopic(TOPIC_DICT_CATEGORIES);
    CTopic *words = store.GetTopic(TOPIC_DICT_WORDS);
    // Missing or undefined tables count as an unreadable file, so LoadDictionaryAtOpen sets its
    // mark for them as well and the file is not written over.
    if (!categories || !words || categories->GetFieldCount() == 0 || words->GetFieldCount() == 0)
        return WordFileStatus::Unreadable;
    // Taken once, before the first new row, because ids and parent ids must be shifted by the same
    // amount: with 40 as the largest key, category 3 under parent 1 becomes 43 under 41.
    const int offset = store.GetLargestKey(TOPIC_DICT_CATEGORIES);

    // The words each touched category holds, read once, so that a long file
    // is not checked word by word against every earlier word.
    QHash<int, QSet<QString>> held;
    // Gives the words of a category, read from the store on first use. The reference leads into
    // `held`, where a later call may insert and move the sets, so it is fetched anew for each word
    // record.
    auto wordsOf = [&](int category) -> QSet<QString> & {
        auto found = held.find(category);
        if (found != held.end())
            return found.value();
        QSet<QString> &set = held[category];
        CIdArray keys;
        store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, category, keys);
        RowCursor row;
        for (int key : std::as_const(keys))
            if (store.ReadRow(TOPIC_DICT_WORDS, key, row, false))
                set.insert(row.GetText(DICT_WORD_FIELD_WORD));
        return set;
    };

    for (const DictionaryFileRecord &record : CDictionaryFile::Parse(text)) {
        // For a word record the id is that of its category, so it takes the same shift.
        const int key = ShiftedKey(record.id, offset);
        if (record.isCategory) {
            // Parent 0 stands for no parent and must stay 0; shifted, it would name the category
            // that holds the largest key.
            const int parent = record.parent == 0 ? 0 : ShiftedKey(record.parent, offset);
            // Drops a category whose key or parent leaves the range of keys, and a second one with
            // the same id. Words after such a repeated id still join the first category, since its
            // key exists.
            if (key == 0 || (record.parent != 0 && parent == 0) || categories->HasKey(key))
                continue;
            RowCursor row;
            if (!store.NewRow(TOPIC_DICT_CATEGORIES, row, key))
                continue;
            row.SetInt(DICT_CATEGORY_FIELD_TYPE, record.type);
            row.SetText(CATEGORY_FIELD_NAME, record.name.left(FIELD_TEXT_CHARS));
            row.SetInt(CATEGORY_FIELD_PARENT, parent);
            row.SetInt(CATEGORY_FIELD_STATE, record.state);
            // Only categories really written are handed to the caller.
            if (row.WriteRow(false, true) && newKeys)
                newKeys->append(key);
            continue;
        }
        // Words of a category that was dropped are dropped with it.
        if (key == 0 || !categories->HasKey(key))
            continue;
        // Cut before the comparison, because the store holds cut words: two long words that differ
        // only past the limit count as one. Letter case matters here.
        const QString word = record.word.left(FIELD_TEXT_CHARS);
        QSet<QString> &existing = wordsOf(key);
        if (existing.contains(word))
            continue;
        RowCursor row;
        if (!store.NewRow(TOPIC_DICT_WORDS, row, 0))
            continue;
        row.SetInt(DICT_WORD_FIELD_CAT, key);
        row.SetInt(DICT_WORD_FIELD_TYPE, record.type);
        row.SetText(DICT_WORD_FIELD_WORD, word);
        row.SetInt(DICT_WORD_FIELD_WHOLE_WORD, record.wholeWord ? 1 : 0);
        row.SetInt(DICT_WORD_FIELD_CASE, record.caseSensitive ? 1 : 0);
        row.SetInt(DICT_WORD_FIELD_WORD_START, record.wordStart ? 1 : 0);
        // Remembered only once written, so the same word further down the file gets another try
        // after a failed write.
        if (row.WriteRow(false, true))
            existing.insert(word);
    }
    // `held` has an entry for each category that a word record reached, so only those are
    // recounted, once each and after their last word.
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        doc.RecountCategoryWords(it.key());
    return WordFileStatus::Ok;
}

bool CTalDoc::LoadDictionary(const QString &path, CIdArray *newKeys)
{
    return LoadDictionaryFile(*this, path, newKeys) == WordFileStatus::Ok;
}

bool LoadDictionaryAtOpen(CTalDoc &doc, const QString &path)
{
    const WordFileStatus status = LoadDictionaryFile(doc, path, nullptr);
    // Set on each load, so a load that succeeds clears an earlier mark. A missing file is not
    // marked, as it has no content to protect.
    doc.m_bDictionaryUnreadable = status != WordFileStatus::Ok && QFileInfo::exists(path);
    if (status == WordFileStatus::TooLarge || status == WordFileStatus::Binary)
        doc.ShowMessage(WordFileErrorText(status, path), QString(), MSG_OK | MSG_ICONWARNING);
    return status == WordFileStatus::Ok;
}

void CTalDoc::CheckDictionaryPath()
{
    // A reference to the setting itself, so the fallback at the end changes the settings and not a
    // copy.
    QString &path = m_wordSettings.m_strDictionaryPath;
    if (!path.isEmpty()) {
        // An existing file is kept as it is, even when it cannot be read
        // now: creating it anew would empty it.
        const QFileInfo info(path);
        // A folder of that name does not pass here and cannot be created below, so it ends at the
        // default path.
        if (info.exists() && info.isFile())
            return;
        if (!info.exists()) {
            QFile file(path);
            // NewOnly makes the open fail if the file has come into being since the check, so its
            // content is not cut off. On success an empty file stays behind as the new dictionary.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return;
        }
    }
    path = g_dataDir + QStringLiteral("Default.tld");
}

// --- look-ups --------------------------------------------------------------------

int CTalDoc::FindCategoryWord(int categoryId, const QString &word)
{
    // Compares exactly, letter case included, and gives the first matching key, or 0 when the
    // category does not hold the word.
    CIdArray keys;
    m_store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, categoryId, keys);
    RowCursor row;
    for (int key : std::as_const(keys))
        if (m_store.ReadRow(TOPIC_DICT_WORDS, key, row, false) && row.GetText(DICT_WORD_FIELD_WORD) == word)
            return key;
    return 0;
}

int CTalDoc::GetDictWordCategory(int wordId)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_DICT_WORDS, wordId, row, false))
        return 0;
    return row.GetInt(DICT_WORD_FIELD_CAT);
}

MatchWord ReadMatchWord(CTalDoc &doc, int wordId, bool *found)
{
    // A missing word comes back as a default MatchWord, which only `found` tells apart for
    // certain. The word's type is not looked at; CountDictionaryWords checks for type 0 before it
    // calls.
    MatchWord word;
    RowCursor row;
    const bool exists = doc.GetStore().ReadRow(TOPIC_DICT_WORDS, wordId, row, false);
    if (found)
        *found = exists;
    if (!exists)
        return word;
    word.wordId = wordId;
    word.categoryId = row.GetInt(DICT_WORD_FIELD_CAT);
    word.text = row.GetText(DICT_WORD_FIELD_WORD);
    word.wholeWord = row.GetInt(DICT_WORD_FIELD_WHOLE_WORD) != 0;
    word.caseSensitive = row.GetInt(DICT_WORD_FIELD_CASE) != 0;
    word.wordStart = row.GetInt(DICT_WORD_FIELD_WORD_START) != 0;
    return word;
}

// --- matching --------------------------------------------------------------------

int CTalDoc::FindDictionaryWords(int textId, const QString &text, const QString &word, int wordId, bool wholeWord,
                                 bool caseSensitive, bool wordStart, int categoryId, QList<DictionaryHit> &hits,
                                 int offset)
{
    // Built from the arguments alone, so the word searched for need not be stored in the
    // dictionary.
    MatchWord match;
    match.wordId = wordId;
    match.categoryId = categoryId;
    match.text = word;
    match.wholeWord = wholeWord;
    match.caseSensitive = caseSensitive;
    match.wordStart = wordStart;
    return FindDictionaryWordDirect(textId, text, match, hits, offset, m_wordSettings.m_bOneWordCount, g_charSet);
}

bool CTalDoc::AddDictionaryHit(int textId, int categoryId, int wordId, int end, int start, int offset,
                               QList<DictionaryHit> &hits)
{
    // The end comes before the start, in the parameters as in the hit; both are plain ints, so the
    // compiler would not notice a swap.
    return AddDictionaryHitSorted(hits, DictionaryHit{textId, categoryId, wordId, end, start, offset});
}

bool CTalDoc::CompareHitsByWordAndText(const DictionaryHit &a, const DictionaryHit &b)
{
    return a.wordId != b.wordId ? a.wordId < b.wordId : a.textId < b.textId;
}

bool CTalDoc::CompareHitsByTextAndEnd(const DictionaryHit &a, const DictionaryHit &b)
{
    // Hits of a text with the same end count as equal here, so the stable sort after the count
    // leaves them in the order they were found.
    return a.textId != b.textId ? a.textId < b.textId : a.end < b.end;
}

void CTalDoc::GetUniqueDictionaryWords(CIdArray &ids)
{
    ids.clear();
    CIdArray keys;
    m_store.ListKeys(TOPIC_DICT_WORDS, keys);
    // Of equal texts (letter case aside) the last row stays; counted words
    // and words kept aside are told apart, so a counted word is never lost
    // to a later word of the same letters that is not searched.
    QSet<QString> seen[2];
    RowCursor row;
    // Runs from the last row to the first, so the first one met of equal words is the later row.
    // With "Haus" in row 4 and "haus" in row 9, both of type 0, 9 is kept and 4 passed over.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        if (!m_store.ReadRow(TOPIC_DICT_WORDS, *it, row, false))
            continue;
        const int counted = row.GetInt(DICT_WORD_FIELD_TYPE) == 0 ? 1 : 0;
        const QString folded = MakeLowerByCharset(row.GetText(DICT_WORD_FIELD_WORD), g_charSet);
        if (seen[counted].contains(folded))
            continue;
        seen[counted].insert(folded);
        // Put in front, because the walk runs backwards; the result is in table order again.
        ids.prepend(*it);
    }
}

// --- the dictionary count ---------------------------------------------------------

void CTalDoc::CountDictionaryWords(int kind, const CSegmentRefArray *segments)
{
    const CSkippedTextsScope skipped(*this);
    m_countedTextIds.clear();
    const WordCountScope scope = CollectWordCountScope(*this, kind);
    DefineWordResultTopic(&scope.columns, scope.kind);
    m_dictionaryHits.clear();
    const bool useSegments = m_wordSettings.m_bOnlyActivatedSegments != 0;

    CIdArray unique;
    GetUniqueDictionaryWords(unique);
    QList<MatchWord> words;
    for (int id : std::as_const(unique)) {
        RowCursor row;
        // The unique ids also include words of other types, which are not searched.
        if (m_store.ReadRow(TOPIC_DICT_WORDS, id, row, false) && row.GetInt(DICT_WORD_FIELD_TYPE) == 0)
            words.append(ReadMatchWord(*this, id));
    }
    // From here on the order of `words` must not change: a word's place in it is its index in
    // `counts`, `wordTotals` and the column counts.
    CDictionaryMatcher matcher(words, g_charSet);
    const bool oneWordCount = m_wordSettings.m_bOneWordCount;

    // Column counts per word, by the place of the word in `words`.
    const int columnCount = int(scope.columns.size());
    // The inner vectors stay empty until a text of that column is searched, so columns without
    // texts cost no memory per word.
    std::vector<std::vector<int>> columnCounts(static_cast<size_t>(columnCount));
    // Segments arrive in an order of their own, so the column of a text is looked up by its id
    // rather than taken from a loop index.
    QHash<int, int> columnOfText;
    if (scope.kind == TOPIC_TEXTS)
        for (int c = 0; c < columnCount; ++c)
            columnOfText.insert(scope.columns[c], c);
    const CTextSetMembers members(m_store, scope.kind == TOPIC_TEXTSETS ? scope.textSets : CIdArray());
    QSet<int> textsInScope(scope.texts.cbegin(), scope.texts.cend());
    QSet<int> countedTexts;
    QSet<qint64> countedTextSets;

    qint64 total = 0;
    std::vector<qint64> wordTotals(size_t(words.size()), 0);
    CHitSet hits;
    std::vector<int> counts;
    // Searches one piece and books the result in the totals, the columns that hold the text, the
    // list of counted texts and the document's hits. `offset` is where the piece begins in its
    // text. `hits` and `counts` are used again for each piece to save allocations.
    auto searchPiece = [&](int textId, const QString &piece, int offset) {
        QList<int> holders;
        if (scope.kind == TOPIC_TEXTSETS) {
            for (int s = 0; s < scope.textSets.size(); ++s)
                if (members.Holds(s, textId))
                    holders.append(s);
            // A text in none of the sets is left out before the search, so it adds nothing to the
            // totals or the hits.
            if (holders.isEmpty())
                return;
        } else if (scope.kind == TOPIC_TEXTS) {
            holders.append(columnOfText.value(textId, -1));
        }
        hits.Clear();
        matcher.Match(textId, piece, offset, oneWordCount, hits, counts);
        // The totals take a piece once, however many sets hold it, while each of those columns
        // takes it in full: 3 hits in a text of two sets give a total of 3 and 3 in both columns.
        for (size_t w = 0; w < counts.size(); ++w) {
            total += counts[w];
            wordTotals[w] += counts[w];
        }
        for (int column : std::as_const(holders)) {
            if (column < 0)
                continue;
            std::vector<int> &map = columnCounts[size_t(column)];
            if (map.empty())
                map.assign(size_t(words.size()), 0);
            for (size_t w = 0; w < counts.size(); ++w)
                map[w] += counts[w];
        }
        if (!piece.isEmpty()) {
            if (scope.kind == TOPIC_TEXTSETS) {
                // A text is listed once per set that holds it, even when several of its segments
                // are searched.
                for (int s : std::as_const(holders)) {
                    // Packs the set's index into the high half and the text id into the low half:
                    // set 1 and text 7 give 4294967303. The unsigned cast keeps the sign of an id
                    // out of the upper half.
                    const qint64 pair = (qint64(s) << 32) | quint32(textId);
                    if (!countedTextSets.contains(pair)) {
                        countedTextSets.insert(pair);
                        m_countedTextIds.append(textId);
                    }
                }
            } else if (useSegments && !countedTexts.contains(textId)) {
                // Only needed for segments; when whole texts are counted, the loop below has
                // already listed the text.
                countedTexts.insert(textId);
                m_countedTextIds.append(textId);
            }
        }
        m_dictionaryHits.append(hits.SortedByEnd());
    };

    // Without dictionary words no text is read: the caption names the texts
    // the count was asked for.
    if (words.isEmpty() && !useSegments && scope.kind != TOPIC_TEXTSETS)
        m_countedTextIds = scope.texts;
    if (!words.isEmpty()) {
        if (useSegments) {
            if (segments) {
                int done = 0;
                for (const SegmentRef &seg : *segments) {
                    // Segments of texts outside the scope are passed over; they would have no
                    // column and would swell the totals.
                    if (!textsInScope.contains(seg.TextID))
                        continue;
                    const auto entry = m_plainTexts.Get(seg.TextID);
                    if (!entry)
                        continue;
                    QString piece = SegmentCharacters(entry->text, SegmentPiece{seg.StartChar, seg.FinishChar});
                    // The blank goes only to a piece with text, so an empty segment stays empty
                    // and does not make its text a counted one.
                    if (!piece.isEmpty())
                        piece += u' ';
                    // Each segment is searched by itself with its own start, so its hits can be
                    // placed in the text.
                    searchPiece(seg.TextID, piece, seg.StartChar);
                    SetProgressText(
                        UiFormat(UiString(CountedStringId(words.size(), IDS_COUNT_PROGRESS_ONE_WORD,
                                                          IDS_COUNT_PROGRESS)),
                                 {QString::number(++done), QString::number(words.size())}));
                }
            }
        } else {
            for (int i = 0; i < scope.texts.size(); ++i) {
                const int textId = scope.texts[i];
                const auto entry = m_plainTexts.Get(textId);
                // A text whose words cannot be read is left out (and named
                // at the end): the texts counted are those read.
                if (entry && scope.kind != TOPIC_TEXTSETS)
                    m_countedTextIds.append(textId);
                // An empty text still counts as read, but there is nothing in it to search.
                if (entry && !entry->text.isEmpty())
                    searchPiece(textId, entry->text, 0);
                SetProgressText(
                    UiFormat(UiString(CountedStringId(words.size(), IDS_COUNT_PROGRESS_ONE_WORD,
                                                      IDS_COUNT_PROGRESS)),
                             {QString::number(i + 1), QString::number(words.size())}));
            }
        }
    }

    // Set even when nothing was found, so no total of an earlier run remains.
    m_nWordTotal = int(qMin<qint64>(total, INT_MAX));

    // One row per word found, in word order; the hits of a word are those
    // counted for it, so its row needs no pass over the hits.
    if (m_store.GetTopic(TOPIC_WORD_RECORDS)) {
        // Sorts places instead of the words themselves, since the counts are reached by place and
        // moving the words would part them from their counts.
        std::vector<int> order(size_t(words.size()));
        for (size_t w = 0; w < order.size(); ++w)
            order[w] = int(w);
        std::sort(order.begin(), order.end(),
                  [&words](int a, int b) { return words[a].wordId < words[b].wordId; });
        for (int place : order) {
            const qint64 count = wordTotals[size_t(place)];
            // Words not found get no record. For the others the total is at least their own count,
            // so the percentage never has a base of zero.
            if (count <= 0)
                continue;
            RowCursor row;
            if (!m_store.NewRow(TOPIC_WORD_RECORDS, row, 0))
                break;
            const QString &text = words[place].text;
            row.SetInt(WORD_RECORD_FIELD_TYPE, 0);
            // Ties the record to its dictionary word; the plain word count leaves this field
            // unset.
            row.SetInt(WORD_RECORD_FIELD_DICT_WORD, words[place].wordId);
            row.SetText(WORD_RECORD_FIELD_WORD, text.left(FIELD_TEXT_CHARS));
            row.SetInt(WORD_RECORD_FIELD_LENGTH, int(text.size()));
            for (int c = 0; c < columnCount; ++c) {
                const std::vector<int> &map = columnCounts[size_t(c)];
                // An empty vector means that no text of this column was searched, so it has to be
                // tested before the place is used as an index.
                if (!map.empty() && map[size_t(place)] > 0)
                    row.SetInt(COLUMN_KEY_BASE + scope.columns[c], map[size_t(place)]);
            }
            // The cell is capped to the int range, while the percentage below is taken from the
            // uncapped count.
            row.SetInt(WORD_RECORD_FIELD_COUNT, int(qMin<qint64>(count, INT_MAX)));
            SetPercentField(row, count, total);
            row.WriteRow(false, true);
        }
    }
    // Pieces come text by text, each sorted by end; segments may come back
    // to an earlier text.
    if (!std::is_sorted(m_dictionaryHits.cbegin(), m_dictionaryHits.cend(), CompareHitsByTextAndEnd))
        std::stable_sort(m_dictionaryHits.begin(), m_dictionaryHits.end(), CompareHitsByTextAndEnd);
}
