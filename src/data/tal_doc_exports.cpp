// Tables for other programs: the texts' variables and the code-by-text
// frequencies, tab-separated.

#include "data/tal_doc.h"

#include "data/code_tree.h"
#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/field_def.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/table_writer.h"
#include "data/topic_ids.h"
#include "platform/codepage.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"

#include <QDir>

#include <algorithm>

namespace
{
// Writes two kinds of table through CTableWriter: one line per text with its variables, or a
// matrix of coding counts with texts down and codes across. Both exports refuse an empty path,
// open the writer before reading any data, write a header line, then the rows, and end in Finish,
// whose result they return. A failed open or commit shows a message and yields false. The matrix
// is counted completely in memory before its header is written, and the subcode option in
// m_options decides how. CountCodingsWithSubcodes works out a single cell of that matrix on its
// own, without a writer.
constexpr int IDS_GROUP_COLUMN = 57835;
constexpr int IDS_NAME_COLUMN = 57836;
constexpr int IDS_NOT_WRITTEN = 102403;
// A mask on a field's m_state: a field with this bit appears neither in the header nor in the
// rows.
constexpr int FIELD_STATE_NOT_EXPORTED = 0x200;
// Bounds the climb in FullCodePath, so parent links that form a circle cannot loop forever. A path
// with more levels than this loses its topmost names.
constexpr int MAX_PATH_DEPTH = 64;

// The keys of a topic sorted by (Index, id), as the trees order them;
// with `onlyActivated` only rows with the activated bit.
CIdArray OrderedKeys(const CTopicStore &store, int topic, int indexField, int stateField,
                     bool onlyActivated)
{
    CRowScanner rows(store, topic, {indexField, stateField});
    std::vector<std::pair<int, int>> order;
    order.reserve(size_t(rows.GetRowCount()));
    for (int r = 0; r < rows.GetRowCount(); ++r)
        if (!onlyActivated || (rows.Get(r, 1) & OBJECT_STATE_ACTIVE))
            order.push_back({rows.Get(r, 0), rows.GetKey(r)});
    // Pairs compare by index first and by key on a tie: (2,9), (1,12), (2,4) come out as keys 12,
    // 4, 9.
    std::sort(order.begin(), order.end());
    CIdArray keys;
    keys.reserve(qsizetype(order.size()));
    for (const auto &entry : order)
        keys.append(entry.second);
    return keys;
}

// A code's full path, not cut.
QString FullCodePath(CTopicStore &store, int codeId)
{
    // Climbs from the code to its root by the parent field, putting each name in front: a code B
    // under A gives A\B. Parent 0 marks the root.
    QStringList names;
    RowCursor row;
    for (int current = codeId; current != 0 && names.size() < MAX_PATH_DEPTH;) {
        // An unreadable row ends the climb, and the names gathered so far still make the path.
        if (!store.ReadRow(TOPIC_CODEWORDS, current, row, false))
            break;
        names.prepend(row.GetText(CODE_FIELD_NAME));
        current = row.GetInt(CODE_FIELD_PARENT);
    }
    return names.join(QLatin1Char('\\'));
}

bool Finish(CTalDoc &doc, CTableWriter &writer, const QString &path)
{
    if (writer.Commit())
        return true;
    doc.ShowMessage(UiFormat(UiString(IDS_NOT_WRITTEN),
                             {QDir::toNativeSeparators(path), writer.ErrorText()}),
                    QString(), MSG_OK | MSG_ICONERROR);
    return false;
}
} // namespace

// A null `textIds` means every text of the topic, in the order ListKeys gives; an empty list is
// not null and leaves the header as the only line.
bool CTalDoc::ExportVariables(const QString &path, const QList<int> *textIds, bool unicode)
{
    if (path.isEmpty())
        return false;
    CTableWriter writer(path, unicode, SystemAnsiCodePage());
    if (!writer.Open()) {
        ShowMessage(UiFormat(UiString(IDS_NOT_WRITTEN),
                             {QDir::toNativeSeparators(path), writer.ErrorText()}),
                    QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    CIdArray texts;
    if (textIds)
        texts = *textIds;
    else
        m_store.ListKeys(TOPIC_TEXTS, texts);
    CIdArray fieldIds;
    m_store.GetFieldIds(TOPIC_TEXTS, fieldIds, false);
    QList<FieldDef> fields;
    // The fields are chosen once, so that header and rows share one list and one order and the
    // columns stay aligned.
    for (int id : std::as_const(fieldIds)) {
        FieldDef def;
        if (m_store.GetFieldDef(TOPIC_TEXTS, id, def) && !(def.m_state & FIELD_STATE_NOT_EXPORTED))
            fields << def;
    }
    QStringList line;
    for (const FieldDef &def : std::as_const(fields))
        line << def.m_name;
    writer.WriteLine(line);
    RowCursor row;
    QString value;
    for (int text : std::as_const(texts)) {
        line.clear();
        if (m_store.ReadRow(TOPIC_TEXTS, text, row, false)) {
            for (const FieldDef &def : std::as_const(fields)) {
                FieldCell cell;
                // `value` is reused from field to field; without the clear, a field the row lacks
                // would repeat its neighbour's text.
                value.clear();
                if (row.GetField(def.m_id, cell)) {
                    // A field with a parent topic holds the key of a row there, so the text of
                    // that row is written instead of the number. Key 0 means no link and leaves
                    // the cell empty.
                    if (def.m_parentTopic != 0) {
                        const int linked = cell.GetInt();
                        if (linked != 0)
                            m_store.AppendRowText(def.m_parentTopic, linked, true, value);
                    } else if (def.m_type == FIELD_TYPE_DOUBLE) {
                        // A table for other programs: the decimal point,
                        // whatever the user's locale writes.
                        value = StoredNumberText(cell.GetDouble());
                    } else {
                        cell.FormatValue(&value);
                    }
                }
                // Appended even when the field is missing, or later values would slide one column
                // to the left.
                line << value;
            }
        }
        writer.WriteLine(line);
    }
    return Finish(*this, writer, path);
}

int CTalDoc::CountCodingsWithSubcodes(int textId, int codeId)
{
    // The code itself goes in first, so its own codings count along with those of its subcodes. As
    // a set, `wanted` makes each coding count at most once, even if a code were listed twice.
    CIdArray codes{codeId};
    CCodeTree(m_store).CollectSubtree(codeId, codes);
    const QSet<int> wanted(codes.cbegin(), codes.cend());
    int count = 0;
    CIdArray codings;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, textId, codings);
    RowCursor row;
    for (int coding : std::as_const(codings))
        if (m_store.ReadRow(TOPIC_CODINGS, coding, row, false) &&
            wanted.contains(row.GetInt(CodingField::CODE)))
            ++count;
    return count;
}

bool CTalDoc::ExportTable(const QString &path, bool onlyActivated, bool unicode)
{
    if (path.isEmpty())
        return false;
    CTableWriter writer(path, unicode, SystemAnsiCodePage());
    if (!writer.Open()) {
        ShowMessage(UiFormat(UiString(IDS_NOT_WRITTEN),
                             {QDir::toNativeSeparators(path), writer.ErrorText()}),
                    QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    const CIdArray texts =
        OrderedKeys(m_store, TOPIC_TEXTS, TEXT_FIELD_INDEX, TEXT_FIELD_STATE, onlyActivated);
    const CIdArray codes =
        OrderedKeys(m_store, TOPIC_CODEWORDS, CODE_FIELD_INDEX, CODE_FIELD_STATE, onlyActivated);
    // These map a key to its position in the ordered lists. For texts that position is a row of
    // the matrix, despite the name.
    QHash<int, int> textColumn, codeColumn;
    for (qsizetype i = 0; i < texts.size(); ++i)
        textColumn.insert(texts.at(i), int(i));
    for (qsizetype i = 0; i < codes.size(); ++i)
        codeColumn.insert(codes.at(i), int(i));
    const size_t width = size_t(codes.size());
    // One flat block, text by text: the cell of text t and code c is at t * width + c. With 3
    // codes, text 1 and code 2 meet at index 5.
    std::vector<int> counts(size_t(texts.size()) * width, 0);

    CRowScanner codings(m_store, TOPIC_CODINGS, {CodingField::TEXT_ID, CodingField::CODE});
    if (!m_options.m_bIncludeSubcodes) {
        for (int r = 0; r < codings.GetRowCount(); ++r) {
            // A coding counts only if both its text and its code are exported; the failed lookup
            // drops the others.
            const auto t = textColumn.constFind(codings.Get(r, 0));
            const auto c = codeColumn.constFind(codings.Get(r, 1));
            if (t != textColumn.cend() && c != codeColumn.cend())
                ++counts[size_t(t.value()) * width + size_t(c.value())];
        }
    } else {
        // Each coding is counted once for its text and code; then every
        // exported code adds up the codes of its subtree, whether exported
        // or not, as CountCodingsWithSubcodes does one cell at a time.
        QHash<int, QHash<int, int>> perText; // text -> code -> own codings
        for (int r = 0; r < codings.GetRowCount(); ++r) {
            const int text = codings.Get(r, 0);
            // Only the text is checked here. A code that is not exported must stay in, because an
            // exported code above it still needs its codings.
            if (textColumn.contains(text))
                ++perText[text][codings.Get(r, 1)];
        }
        const CCodeTree tree(m_store);
        for (qsizetype c = 0; c < codes.size(); ++c) {
            // The sum below adds a code once for each time it is listed, so `subtree` must hold no
            // code twice.
            CIdArray subtree{codes.at(c)};
            tree.CollectSubtree(codes.at(c), subtree);
            for (auto t = perText.cbegin(); t != perText.cend(); ++t) {
                int sum = 0;
                // A code without codings in this text adds 0. With 2 codings of its own and 3 on a
                // subcode, a parent shows 5 and the subcode still shows 3, so a line's cells may
                // add up to more than its codings.
                for (int code : std::as_const(subtree))
                    sum += t.value().value(code);
                // The lookup cannot miss, since `perText` holds exported texts only; a miss would
                // give 0 and overwrite the first text's row. Texts without codings are not visited
                // and keep their zeros.
                counts[size_t(textColumn.value(t.key())) * width + size_t(c)] = sum;
            }
        }
    }

    QStringList line{UiString(IDS_GROUP_COLUMN), UiString(IDS_NAME_COLUMN)};
    for (int code : std::as_const(codes))
        line << FullCodePath(m_store, code);
    writer.WriteLine(line);
    for (qsizetype t = 0; t < texts.size(); ++t) {
        line.clear();
        const int group = m_store.GetLinkedKey(TOPIC_TEXTS, texts.at(t), TOPIC_TEXTGROUPS);
        // A text without a group gets an empty first cell, which keeps name and counts under their
        // headings.
        line << (group != 0 ? m_store.GetRowText(TOPIC_TEXTGROUPS, group, false) : QString())
             << m_store.GetRowText(TOPIC_TEXTS, texts.at(t), false);
        for (size_t c = 0; c < width; ++c)
            line << QString::number(counts[size_t(t) * width + c]);
        writer.WriteLine(line);
    }
    return Finish(*this, writer, path);
}
