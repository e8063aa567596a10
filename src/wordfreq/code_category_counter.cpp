/*
 * Counts dictionary words per category in pieces of text and writes hits back into a document as
 * visible markers. The constructor reads the categories and words once and compiles them into a
 * matcher, so dictionary changes made later need a new counter. Count runs that matcher over one
 * piece and adds the word counts up into category columns. InsertHitMarkers then takes a list of
 * hits and edits the document from front to back.
 */
#include "wordfreq/code_category_counter.h"

#include "data/object_fields.h"
#include "data/project_settings.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "platform/rich_text_document.h"
#include "wordfreq/tal_doc_words.h"

#include <algorithm>

namespace
{
constexpr COLORREF MARKER_BACKGROUND = 0x0000FFFF; // yellow
constexpr int MARKER_HEIGHT = 180;                 // 9 pt
} // namespace

CCodeCategoryCounter::CCodeCategoryCounter(CTalDoc &doc) : m_oneWordCount(doc.m_wordSettings.m_bOneWordCount)
{
    CTopicStore &store = doc.GetStore();
    CIdArray keys;
    store.ListKeys(TOPIC_DICT_CATEGORIES, keys);
    QList<MatchWord> words;
    RowCursor row;
    for (int key : std::as_const(keys)) {
        if (!store.ReadRow(TOPIC_DICT_CATEGORIES, key, row, false) || row.GetInt(DICT_CATEGORY_FIELD_TYPE) != 0)
            continue;
        const int column = int(m_categories.size());
        m_categories.append(key);
        m_names.append(row.GetText(CATEGORY_FIELD_NAME));
        CIdArray wordKeys;
        store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, key, wordKeys);
        for (int wordKey : std::as_const(wordKeys)) {
            RowCursor word;
            if (!store.ReadRow(TOPIC_DICT_WORDS, wordKey, word, false) || word.GetInt(DICT_WORD_FIELD_TYPE) != 0)
                continue;
            MatchWord match = ReadMatchWord(doc, wordKey);
            match.categoryId = key;
            words.append(match);
            // Grows in step with `words`, so entry w gives the column of the matcher's word w.
            m_columnOfWord.push_back(column);
        }
    }
    m_matcher = std::make_unique<CDictionaryMatcher>(words, g_charSet);
}

QList<DictionaryHit> CCodeCategoryCounter::Count(int textId, const QString &piece, int offset,
                                                 std::vector<int> &values)
{
    // Keeps the sums of earlier pieces; only new columns start at 0.
    values.resize(size_t(m_categories.size()), 0);
    // Without this a hit would be refused because an earlier piece had one at the same category
    // and start.
    m_hits.Clear();
    if (m_matcher->WordCount() == 0 || piece.isEmpty())
        return {};
    m_matcher->Match(textId, piece, offset, m_oneWordCount, m_hits, m_counts);
    for (size_t w = 0; w < m_counts.size(); ++w)
        values[size_t(m_columnOfWord[w])] += m_counts[w];
    return m_hits.Sorted();
}

void InsertHitMarkers(CRichTextDocument &document, QList<DictionaryHit> hits)
{
    // The running shift is right only when the ends come in ascending order.
    std::stable_sort(hits.begin(), hits.end(), CTalDoc::CompareHitsByTextAndEnd);
    RichCharFormat format;
    format.mask = CFM_FACE | CFM_SIZE | CFM_BACKCOLOR | CFM_BOLD;
    format.faceName = QStringLiteral("Tahoma");
    format.height = MARKER_HEIGHT;
    format.backColor = MARKER_BACKGROUND;
    int shift = 0;
    for (const DictionaryHit &hit : std::as_const(hits)) {
        const QString marker = QStringLiteral("[%1]").arg(hit.categoryId);
        const int at = qMin(hit.end + shift, document.GetTextLength());
        document.SetSel(at, at);
        document.ReplaceSel(&marker);
        document.SetSel(at, at + int(marker.size()));
        document.SetSelCharFormat(format);
        // With category 12 the marker "[12]" has 4 characters, so hits ending at 5 and 9 get
        // theirs at 5 and 13.
        shift += int(marker.size());
    }
}
