// Object colours, marker codes, code variables and the re-save of all texts.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/object_color.h"
#include "data/object_fields.h"
#include "data/object_rich_text.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/project_settings.h"

#include <QHash>

#include <algorithm>

namespace
{

// The Type field that holds the colour of a text, code or coding; 0 for other topics.
int ColorField(int topic)
{
    switch (topic) {
    case TOPIC_TEXTS:
        return TEXT_FIELD_TYPE;
    case TOPIC_CODEWORDS:
        return CODE_FIELD_TYPE;
    case TOPIC_CODINGS:
        return CodingField::TYPE;
    default:
        return 0;
    }
}

} // namespace

std::uint32_t CTalDoc::GetObjectColor(int topic, int id)
{
    const int field = ColorField(topic);
    if (field == 0)
        return 0;
    RowCursor row;
    if (!m_store.ReadRow(topic, id, row, false))
        return DEFAULT_OBJECT_COLOR;
    return ColorFromStored(row.GetInt(field));
}

void CTalDoc::SetObjectColor(int topic, int id, std::uint32_t color)
{
    const int field = ColorField(topic);
    RowCursor row;
    if (field == 0 || !m_store.ReadRow(topic, id, row, false))
        return;
    const std::int32_t stored = StoredFromColor(color);
    if (row.GetInt(field) == stored)
        return;
    // A code passes its colour on to all its codings, in the same write.
    {
        CBulkWriteScope bulk(*this);
        row.SetInt(field, stored);
        if (!row.WriteRow(false, false))
            return;
        m_panes.NotifyObjectChanged(topic, id);
        if (topic != TOPIC_CODEWORDS)
            return;
        CIdArray codings;
        m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, id, codings);
        RowCursor coding;
        for (int codingId : codings) {
            if (!m_store.ReadRow(TOPIC_CODINGS, codingId, coding, false))
                continue;
            coding.SetInt(CodingField::TYPE, stored);
            coding.WriteRow(false, false);
        }
        if (!bulk.Commit())
            return;
    }
    // The filter holds colours, so the default green goes in as itself, not
    // as its palette index.
    AddColorToCodingsFilter(int(ColorFromStored(stored)));
    NotifyLinkedRowsChanged(TOPIC_CODINGS, TOPIC_CODEWORDS, id);
}

QSet<int> CTalDoc::CodeColorsInUse() const
{
    QSet<int> colors;
    CRowScanner codes(m_store, TOPIC_CODEWORDS, {CODE_FIELD_TYPE});
    for (int r = 0; r < codes.GetRowCount(); ++r)
        colors.insert(int(ColorFromStored(codes.Get(r, 0))));
    return colors;
}

void CTalDoc::AdmitNewCodeColors(const QSet<int> &before)
{
    // The filter is stored once, with all the new colours in it.
    bool added = false;
    for (int color : CodeColorsInUse()) {
        if (before.contains(color) || g_colorCodingsFilter.contains(color))
            continue;
        g_colorCodingsFilter.append(color);
        added = true;
    }
    if (added)
        StoreCodingsFilter();
}

void CTalDoc::GetUsedColors(QList<std::uint32_t> &colors, int topic)
{
    colors.clear();
    colors.append(DEFAULT_OBJECT_COLOR);
    if (topic != TOPIC_TEXTS && topic != TOPIC_CODEWORDS)
        return;
    const int field = ColorField(topic);
    ForEachRow(m_store, topic, false, [&](int, const RowCursor &row) {
        const std::uint32_t color = ColorFromStored(row.GetInt(field));
        if (!colors.contains(color))
            colors.append(color);
    });
    std::sort(colors.begin(), colors.end(),
              [](std::uint32_t a, std::uint32_t b) { return CompareColors(a, b) < 0; });
}

int CTalDoc::CompareColors(std::uint32_t a, std::uint32_t b)
{
    return CompareColorValues(a, b);
}

void CTalDoc::FindColorMarkerCodes()
{
    // Member order of the marker ids: bits 0x8, 0x20, 0x10, 0x40.
    struct Marker {
        int bit;
        int slot;
    };
    static constexpr Marker MARKERS[] = {{ROW_STATE_MARKER_GREEN, 0},
                                         {ROW_STATE_MARKER_BLUE, 2},
                                         {ROW_STATE_MARKER_RED, 1},
                                         {ROW_STATE_MARKER_PURPLE, 3}};
    for (int &id : m_markerCodeIds)
        id = 0;
    ForEachRow(m_store, TOPIC_CODEWORDS, false, [&](int code, const RowCursor &row) {
        const int state = row.GetInt(CODE_FIELD_STATE);
        for (const Marker &marker : MARKERS) {
            if (state & marker.bit) {
                m_markerCodeIds[marker.slot] = code;
                break;
            }
        }
    });
}

int CTalDoc::GetCodeVariable(int codeId)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_CODEWORDS, codeId, row, false))
        return 0;
    return row.GetInt(CODE_FIELD_VARIABLE);
}

bool CTalDoc::CreateCodeVariable(int codeId)
{
    RowCursor code;
    if (!m_store.ReadRow(TOPIC_CODEWORDS, codeId, code, false))
        return false;
    FieldDef field(0, code.GetText(CODE_FIELD_NAME), QString(), FIELD_TYPE_INT,
                   FIELD_STATE_USER | FIELD_STATE_VARIABLE | FIELD_STATE_CODE_VARIABLE, 0);
    // The variable, the code that names it and its counts are one write.
    CBulkWriteScope write(*this);
    if (!m_store.AddField(TOPIC_TEXTS, field))
        return false;
    code.SetInt(CODE_FIELD_VARIABLE, field.m_id);
    if (!code.WriteRow(false, false)) {
        // A variable that no code names would never be kept in step.
        m_store.DeleteField(TOPIC_TEXTS, field.m_id);
        return false;
    }
    FillCodeVariable(codeId, field.m_id);
    return write.Commit();
}

void CTalDoc::FillCodeVariable(int codeId, int fieldId)
{
    // Count per text first, so that every text is written once however many
    // codings it holds.
    CIdArray codings;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, codeId, codings);
    QList<int> textOrder;
    QHash<int, int> counts;
    for (int coding : codings) {
        const int text = m_store.GetLinkedKey(TOPIC_CODINGS, coding, TOPIC_TEXTS);
        if (text == 0)
            continue;
        auto it = counts.find(text);
        if (it == counts.end()) {
            counts.insert(text, 1);
            textOrder.append(text);
        } else {
            ++*it;
        }
    }

    CBulkWriteScope bulk(*this);
    RowCursor row;
    FieldCell cell;
    for (int text : textOrder) {
        if (!m_store.ReadRow(TOPIC_TEXTS, text, row, false) || !row.GetField(fieldId, cell) ||
            cell.m_type != FIELD_TYPE_INT)
            continue;
        cell.SetInt(cell.GetInt() + counts.value(text));
        row.WriteRow(false, true);
    }
}

bool CTalDoc::DeleteCodeVariable(int codeId)
{
    RowCursor code;
    if (!m_store.ReadRow(TOPIC_CODEWORDS, codeId, code, false))
        return false;
    // Only a variable may go: a code without one must not take a column of
    // the texts (field 0 is their key) with it.
    const int fieldId = code.GetInt(CODE_FIELD_VARIABLE);
    FieldDef field;
    if (fieldId <= 0 || !m_store.GetFieldDef(TOPIC_TEXTS, fieldId, field) ||
        !(field.m_state & FIELD_STATE_VARIABLE))
        return false;
    // The variable, its values and the code's mention of it go in one write.
    CBulkWriteScope write(*this);
    if (!m_store.DeleteField(TOPIC_TEXTS, fieldId))
        return false;
    code.SetInt(CODE_FIELD_VARIABLE, 0);
    code.WriteRow(false, false);
    return write.Commit();
}

void CTalDoc::ResaveAllTexts()
{
    CIdArray texts;
    m_store.ListKeys(TOPIC_TEXTS, texts);
    if (texts.isEmpty())
        return;
    CBulkWriteScope bulk(*this);
    RowCursor row;
    for (int text : texts) {
        if (!m_store.ReadRow(TOPIC_TEXTS, text, row, true))
            continue;
        bool exists = false;
        const QByteArray rtf = GetRowBlob(row, TEXT_FIELD_TEXT, &exists);
        QByteArray resaved;
        // A text that cannot be read keeps its stored form rather than
        // being replaced by nothing.
        if (!exists || !ResaveRichText(rtf, resaved))
            continue;
        SetRowBlob(row, TEXT_FIELD_TEXT, resaved);
        row.WriteRow(true, false);
        DropPlainText(text);
    }
}
