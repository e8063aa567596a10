#include "data/sql_recordset.h"

#include "data/field_def.h"
#include "data/packed_blob.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

bool ReadBlobColumn(sqlite3_stmt *stmt, int col, FieldCell &cell)
{
    const int kind = sqlite3_column_type(stmt, col);
    if (kind == SQLITE_NULL)
        return true;
    const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, col));
    const int bytes = sqlite3_column_bytes(stmt, col);
    QByteArray *array = cell.GetBlob();
    if (!array) {
        array = new QByteArray;
        cell.SetBlob(array);
    }
    if (IsPackedBlob(data, bytes) && !KeepingPackedBlobs()) {
        if (!UnpackBlobFrom(data, bytes, *array)) {
            // Damaged, or plain bytes that happen to begin with the marker:
            // hand them back as stored and report the failure.
            *array = QByteArray(data, bytes);
            return false;
        }
    } else {
        *array = QByteArray(data, bytes);
    }
    return true;
}

namespace
{

// Fills a text cell from the column's UTF-8 bytes when the characters the
// cell can hold are all ASCII (one character a byte); false, with the cell
// untouched, for any other text.
bool ReadAsciiTextCell(sqlite3_stmt *stmt, int col, FieldCell &cell, int limit)
{
    const auto *bytes = sqlite3_column_text(stmt, col);
    const int length = sqlite3_column_bytes(stmt, col);
    if (bytes == nullptr && length > 0)
        return false;
    const int chars = std::min(length, limit);
    for (int i = 0; i < chars; ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    cell.SetTextLatin1(reinterpret_cast<const char *>(bytes), chars);
    return true;
}

} // namespace

CSqlRecordset::CSqlRecordset(CSqlDatabase *db, const QString &sql) : CSqlDynaset(db)
{
    Open(sql);
}

CSqlRecordset::CSqlRecordset(CSqlDatabase *db) : CSqlDynaset(db) {}

bool CSqlRecordset::ReadCell(FieldCell &cell)
{
    if (!IsOpen() || !cell.IsBound())
        return false;
    const int column = FindColumn(cell.m_source);
    return column >= 0 && ReadCellAt(cell, column);
}

bool CSqlRecordset::ReadCellAt(FieldCell &cell, int column)
{
    if (!IsOpen() || !cell.IsBound() || IsEOF() || column < 0 || column >= GetFieldCount())
        return false;
    sqlite3_stmt *stmt = GetStatement();
    const int col = StatementColumn(column);
    const int kind = sqlite3_column_type(stmt, col);
    switch (cell.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL: {
        // A null (a column added to older rows by an upgrade) reads as 0.
        const int value = kind == SQLITE_NULL ? 0 : sqlite3_column_int(stmt, col);
        std::memcpy(cell.m_cell, &value, sizeof value);
        return true;
    }
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT: {
        if (kind != SQLITE_TEXT)
            return true; // not a text: the cell keeps what it had
        const int limit = cell.m_type == FIELD_TYPE_TEXT ? FIELD_TEXT_CHARS : FIELD_LONGTEXT_CHARS;
        // Most stored names and previews are plain ASCII: those go into the
        // cell's table as they are, where asking for UTF-16 would have the
        // library convert and allocate for every cell of a million rows.
        if (ReadAsciiTextCell(stmt, col, cell, limit))
            return true;
        const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(stmt, col));
        int chars = sqlite3_column_bytes16(stmt, col) / 2;
        chars = qMin(chars, limit);
        // Never end on the first half of a surrogate pair.
        if (chars == limit && chars > 0 && QChar::isHighSurrogate(text[chars - 1]))
            --chars;
        cell.SetTextUnits(text, chars);
        return true;
    }
    case FIELD_TYPE_DOUBLE: {
        const double value = kind == SQLITE_NULL ? 0.0 : sqlite3_column_double(stmt, col);
        std::memcpy(cell.m_cell, &value, sizeof value);
        return true;
    }
    case FIELD_TYPE_DATE: {
        OleDateTime date;
        date.m_date = kind == SQLITE_NULL ? 0.0 : sqlite3_column_double(stmt, col);
        date.m_status = OLE_DATE_VALID;
        WriteOleDateCell(cell.m_cell, date);
        return true;
    }
    case FIELD_TYPE_BLOB:
        return ReadBlobColumn(stmt, col, cell);
    default:
        return true;
    }
}

bool CSqlRecordset::WriteCell(FieldCell &cell)
{
    if (!IsOpen() || !cell.IsBound())
        return false;
    CSqlValue value;
    switch (cell.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL:
        value = CSqlValue::FromInt(cell.GetInt());
        break;
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        value = CSqlValue::FromText(cell.GetText());
        break;
    case FIELD_TYPE_DOUBLE:
        value = CSqlValue::FromDouble(cell.GetDouble());
        break;
    case FIELD_TYPE_DATE:
        value = CSqlValue::FromDouble(cell.GetDate().m_date);
        break;
    case FIELD_TYPE_BLOB: {
        QByteArray *array = cell.GetBlob();
        if (array && !array->isEmpty()) {
            PackBlob(*array);
            value = CSqlValue::FromBlob(*array);
        }
        break;
    }
    default:
        return true;
    }
    return SetValue(cell.m_source, value);
}

bool CSqlRecordset::ReadLongBinary(const QString &column, QByteArray &bytes)
{
    if (!IsOpen())
        return false;
    const int index = FindColumn(column);
    if (index < 0)
        return false;
    const CSqlValue value = IsEditing() ? GetValue(column) : GetValueAt(index);
    bytes = value.IsNull() ? QByteArray() : value.ToBlob();
    return true;
}

bool CSqlRecordset::WriteLongBinary(const QString &column, const QByteArray &bytes)
{
    if (!IsOpen())
        return false;
    return SetValue(column, bytes.isEmpty() ? CSqlValue() : CSqlValue::FromBlob(bytes));
}
