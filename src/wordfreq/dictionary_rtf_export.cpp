/*
 * Builds the formatted text in memory from category rows and the words linked to them, then hands
 * it to the file writer as one block of bytes. WriteDictionaryRtf reads the rows, and AppendLine
 * puts each name or word at the end of the document and formats it. The path is not touched until
 * the text is complete.
 */
#include "wordfreq/dictionary_rtf_export.h"

#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/tal_doc.h"
#include "data/topic_ids.h"
#include "data/word_analysis.h"
#include "platform/file_utils.h"
#include "platform/rich_text_document.h"

namespace
{
constexpr int LINE_HEIGHT = 200; // 10 pt in twips

void AppendLine(CRichTextDocument &out, int level, const QString &text, bool bold)
{
    // A level below zero counts as zero, since the number of tabs must not be negative.
    const QString line = QString(qMax(0, level), QLatin1Char('\t')) + text + QLatin1Char('\n');
    const int start = out.GetTextLength();
    out.SetSel(start, start);
    out.ReplaceSel(&line);
    // ReplaceSel has lengthened the text, so selecting from the old end to the new one puts the
    // format on the added line alone.
    out.SetSel(start, out.GetTextLength());
    RichCharFormat format;
    format.mask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    format.effects = bold ? CFE_BOLD : 0;
    format.faceName = QStringLiteral("Arial");
    format.height = LINE_HEIGHT;
    format.textColor = 0; // black
    out.SetSelCharFormat(format);
}
} // namespace

bool WriteDictionaryRtf(CTalDoc &doc, const std::vector<DictionaryExportLine> &categories,
                        const QString &path, QString *error)
{
    CTopicStore &store = doc.GetStore();
    CRichTextDocument out;
    RowCursor row;
    for (const DictionaryExportLine &line : categories) {
        // A category whose row cannot be read is left out with its words, and the export goes on.
        if (!store.ReadRow(TOPIC_DICT_CATEGORIES, line.categoryId, row, false))
            continue;
        AppendLine(out, line.level, row.GetText(CATEGORY_FIELD_NAME), true);
        CIdArray words;
        store.GetKeysByLink(TOPIC_DICT_WORDS, TOPIC_DICT_CATEGORIES, line.categoryId, words);
        RowCursor word;
        for (int id : std::as_const(words))
            if (store.ReadRow(TOPIC_DICT_WORDS, id, word, false))
                AppendLine(out, line.level + 1, word.GetText(DICT_WORD_FIELD_WORD), false);
    }
    QByteArray rtf;
    out.StreamOut(rtf, false, true);
    if (!WriteFileReplacing(path, rtf, error))
        return false;
    if (error)
        error->clear();
    return true;
}
