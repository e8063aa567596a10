/*
 * Holds one row of a topic as raw bytes, through which cells are read, changed and written back.
 * Prepare makes room for the row, and RememberBlobOffsets notes where its byte arrays sit, so that
 * they can be deleted later without asking the topic. Cells are found through the topic's field
 * definitions, whose offsets fit these bytes only while the layout version is still the one noted
 * then; after a change the cell lookups find nothing. A successful WriteRow, WriteRowSilent or
 * WriteCells empties the cursor but keeps its buffer.
 */
#include "data/row_cursor.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "data/topic.h"
#include "data/topic_listener.h"
#include "data/text_table.h"

RowCursor::~RowCursor()
{
    Free();
}

RowCursor::RowCursor(RowCursor &&other) noexcept
{
    *this = std::move(other);
}

// Buffer and blob offsets move together, since the offsets say which arrays in that buffer to
// delete. The other cursor ends up empty, so its destructor deletes nothing twice.
RowCursor &RowCursor::operator=(RowCursor &&other) noexcept
{
    if (this != &other) {
        Free();
        m_topic = std::exchange(other.m_topic, nullptr);
        m_row = std::exchange(other.m_row, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_rowSize = std::exchange(other.m_rowSize, 0);
        m_key = std::exchange(other.m_key, 0);
        m_layoutVersion = std::exchange(other.m_layoutVersion, 0);
        m_blobOffsets = std::move(other.m_blobOffsets);
        other.m_blobOffsets.clear();
    }
    return *this;
}

void RowCursor::Init()
{
    Free();
}

void RowCursor::ReleaseBlobs()
{
    if (m_row == nullptr)
        return;
    for (int offset : m_blobOffsets) {
        // The whole pointer must lie in the row: with 8-byte pointers and a row of 24 bytes,
        // offset 16 is used and offset 20 is skipped.
        if (offset < 0 || offset + int(sizeof(QByteArray *)) > m_rowSize)
            continue;
        QByteArray *bytes = nullptr;
        std::memcpy(&bytes, m_row + offset, sizeof bytes);
        delete bytes;
        // The null goes back into the row, so that releasing it again, as when Prepare fails and
        // Free follows, deletes nothing twice.
        bytes = nullptr;
        std::memcpy(m_row + offset, &bytes, sizeof bytes);
    }
}

void RowCursor::Free()
{
    ReleaseBlobs();
    std::free(m_row);
    m_topic = nullptr;
    m_row = nullptr;
    m_capacity = 0;
    m_rowSize = 0;
    m_key = 0;
    m_layoutVersion = 0;
    m_blobOffsets.clear();
}

bool RowCursor::Prepare(CTopic *topic, int size)
{
    ReleaseBlobs();
    if (size <= 0)
        return false;
    // The old bytes are not needed, so nothing is copied, and the old block goes only once the new
    // one exists. With a capacity of 64, a row of 48 bytes reuses the buffer and one of 80 gets a
    // new block.
    if (m_row == nullptr || m_capacity < size) {
        auto *row = static_cast<unsigned char *>(std::malloc(size_t(size)));
        if (row == nullptr)
            return false;
        std::free(m_row);
        m_row = row;
        m_capacity = size;
    }
    m_topic = topic;
    m_rowSize = size;
    // Offsets of the previous row would make a release take bytes of the new row for pointers.
    m_blobOffsets.clear();
    return true;
}

void RowCursor::RememberBlobOffsets()
{
    m_blobOffsets.clear();
    if (m_topic == nullptr)
        return;
    m_layoutVersion = m_topic->GetLayoutVersion();
    m_blobOffsets.assign(m_topic->GetBlobOffsets().begin(), m_topic->GetBlobOffsets().end());
}

void RowCursor::Empty()
{
    // Keeps the buffer for the next row read into this cursor.
    ReleaseBlobs();
    m_topic = nullptr;
    m_rowSize = 0;
    m_key = 0;
    m_layoutVersion = 0;
    m_blobOffsets.clear();
}

const FieldDef *RowCursor::CellDef(int fieldId, int type1, int type2) const
{
    if (IsEmpty() || m_topic->GetLayoutVersion() != m_layoutVersion)
        return nullptr;
    const FieldDef *def = m_topic->FindField(fieldId);
    if (def == nullptr || (def->m_type != type1 && def->m_type != type2) ||
        def->m_offset + def->m_size > m_rowSize)
        return nullptr;
    return def;
}

static bool BindCell(const RowCursor &cursor, const FieldDef *def, FieldCell &cell)
{
    if (def == nullptr || cursor.GetTopic()->GetLayoutVersion() != cursor.GetLayoutVersion())
        return false;
    // Copies the definition into the cell's base part. The result is true even when m_cell stays
    // null, so a caller that touches the bytes must test it.
    static_cast<FieldDef &>(cell) = *def;
    cell.m_cell = nullptr;
    // A cursor loaded before the topic's layout changed may be narrower.
    if (def->m_size > 0 && cursor.GetRowData() &&
        def->m_offset + def->m_size <= cursor.GetRowSize())
        cell.m_cell = cursor.GetRowData() + def->m_offset;
    return true;
}

bool RowCursor::GetField(int fieldId, FieldCell &cell) const
{
    if (IsEmpty())
        return false;
    return BindCell(*this, m_topic->FindField(fieldId), cell);
}

bool RowCursor::GetFieldAt(int position, FieldCell &cell) const
{
    if (IsEmpty())
        return false;
    return BindCell(*this, m_topic->GetFieldAt(position), cell);
}

int RowCursor::GetFieldCount() const
{
    return m_topic ? m_topic->GetFieldCount() : 0;
}

QString RowCursor::GetTableName() const
{
    return m_topic ? m_topic->GetSource() : QString();
}

QString RowCursor::GetKeyColumn() const
{
    if (m_topic == nullptr)
        return QString();
    const FieldDef *key = m_topic->FindField(0);
    return key ? key->m_source : QString();
}

bool RowCursor::WriteRow(bool withBlobs, bool fullRow)
{
    if (IsEmpty() || !m_topic->WriteRow(*this, withBlobs, fullRow))
        return false;
    Empty();
    return true;
}

bool RowCursor::WriteRowSilent()
{
    if (IsEmpty() || !m_topic->WriteRowSilent(*this))
        return false;
    Empty();
    return true;
}

// The listener gets the cells first and memory the row last, so a refused cell leaves memory
// unchanged. Without a listener only memory is written.
bool RowCursor::WriteCells(const QList<int> &fieldIds)
{
    if (IsEmpty())
        return false;
    if (TopicListener *listener = m_topic->GetListener()) {
        for (int fieldId : fieldIds) {
            FieldCell cell;
            if (!GetField(fieldId, cell) || !listener->SaveFieldValue(m_topic, m_key, cell))
                return false;
        }
    }
    return WriteRowSilent();
}

bool RowCursor::SetFieldText(int fieldId, const QString &text)
{
    FieldCell cell;
    if (IsEmpty() || !GetField(fieldId, cell) || cell.m_cell == nullptr)
        return false;
    if (!cell.SetFromText(text))
        return false;
    // Calls the topic directly, because the cursor's own WriteRowSilent would empty it while the
    // topic, the key and the cell are still needed for the listener.
    if (!m_topic->WriteRowSilent(*this))
        return false;
    TopicListener *listener = m_topic->GetListener();
    return listener == nullptr || listener->SaveFieldValue(m_topic, m_key, cell);
}

int RowCursor::GetInt(int fieldId) const
{
    int value = 0;
    // Bool cells are stored as a whole int too. The copy by memcpy works at an offset that is not
    // aligned for an int.
    if (const FieldDef *def = CellDef(fieldId, FIELD_TYPE_INT, FIELD_TYPE_BOOL))
        std::memcpy(&value, m_row + def->m_offset, sizeof value);
    return value;
}

bool RowCursor::SetInt(int fieldId, int value)
{
    const FieldDef *def = CellDef(fieldId, FIELD_TYPE_INT, FIELD_TYPE_BOOL);
    if (def == nullptr)
        return false;
    std::memcpy(m_row + def->m_offset, &value, sizeof value);
    return true;
}

QString RowCursor::GetText(int fieldId) const
{
    const FieldDef *def = CellDef(fieldId, FIELD_TYPE_TEXT, FIELD_TYPE_LONGTEXT);
    if (def == nullptr || def->m_texts == nullptr)
        return QString();
    // The cell holds only a handle; the characters are in the field's text table.
    CTextTable::Handle handle;
    std::memcpy(&handle, m_row + def->m_offset, sizeof handle);
    return def->m_texts->Text(handle);
}

bool RowCursor::SetText(int fieldId, const QString &text)
{
    const FieldDef *def = CellDef(fieldId, FIELD_TYPE_TEXT, FIELD_TYPE_LONGTEXT);
    if (def == nullptr)
        return false;
    FieldCell cell;
    static_cast<FieldDef &>(cell) = *def;
    cell.m_cell = m_row + def->m_offset;
    cell.SetText(text);
    return true;
}
