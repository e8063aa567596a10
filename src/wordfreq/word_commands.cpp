/*
 * Applies word commands to a document: word records become stop words or dictionary words, the
 * stop list moves between document and file, and empty settings paths get defaults. Records are
 * read by key from the document's store, and a key that can't be read is skipped, so the rest of
 * the batch still goes through.
 */
#include "wordfreq/word_commands.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "shell/app_globals.h"

bool AddWordRecordsToStopList(CTalDoc &doc, const CIdArray &recordKeys)
{
    CTopicStore &store = doc.GetStore();
    bool added = false;
    for (int key : recordKeys) {
        RowCursor row;
        if (!store.ReadRow(TOPIC_WORD_RECORDS, key, row, false) || row.GetInt(WORD_RECORD_FIELD_TYPE) != 0)
            continue;
        // The record is marked even when AddStopWord returns false, so the function can return
        // false after changing rows.
        row.SetInt(WORD_RECORD_FIELD_TYPE, 1);
        if (doc.AddStopWord(row.GetText(WORD_RECORD_FIELD_WORD)))
            added = true;
        row.WriteRowSilent();
        doc.NotifyRowChanged(TOPIC_WORD_RECORDS, key);
    }
    return added;
}

CIdArray AddWordRecordsToCategory(CTalDoc &doc, int categoryId, const CIdArray &recordKeys)
{
    CIdArray added;
    CTopicStore &store = doc.GetStore();
    RowCursor category;
    if (!store.ReadRow(TOPIC_DICT_CATEGORIES, categoryId, category, false))
        return added;
    for (int key : recordKeys) {
        RowCursor record;
        if (!store.ReadRow(TOPIC_WORD_RECORDS, key, record, false))
            continue;
        const QString word = record.GetText(WORD_RECORD_FIELD_WORD);
        if (word.isEmpty() || doc.FindCategoryWord(categoryId, word) != 0)
            continue;
        RowCursor row;
        if (!store.NewRow(TOPIC_DICT_WORDS, row, 0))
            continue;
        const int id = row.GetKey();
        row.SetInt(DICT_WORD_FIELD_CAT, categoryId);
        row.SetText(DICT_WORD_FIELD_WORD, word);
        // A key goes into the result only once its row is written.
        if (row.WriteRow(false, true))
            added.append(id);
    }
    // One recount after the loop covers the whole batch.
    if (!added.isEmpty())
        doc.RecountCategoryWords(categoryId);
    return added;
}

WordFileStatus LoadStopListFile(CTalDoc &doc, const QString &path)
{
    QString text;
    const WordFileStatus status = ReadWordTextFile(path, text);
    // A failed read leaves the current stop list in place.
    if (status == WordFileStatus::Ok)
        doc.SetStopListText(text, false);
    return status;
}

bool SaveStopListFile(CTalDoc &doc, const QString &path, QString *error)
{
    QString text;
    doc.JoinWordList(text);
    return WriteWordTextFile(path, text, error);
}

void CompleteWordAnalysisPaths(CTalDoc &doc)
{
    WordAnalysisSettings &w = doc.m_wordSettings;
    doc.CheckDictionaryPath();
    if (w.m_strStopListPath.isEmpty())
        w.m_strStopListPath = g_dataDir + QStringLiteral("StopList.txt");
    // Trimming comes before the test, so a path of blanks alone also gets the default. g_dataDir
    // is joined without a separator and must already end in one.
    w.m_strValidatePath = w.m_strValidatePath.trimmed();
    if (w.m_strValidatePath.isEmpty())
        w.m_strValidatePath = g_dataDir + QStringLiteral("Validate.rtf");
}
