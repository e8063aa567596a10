#include "data/sql_recordset.h"

#include "data/field_def.h"
#include "data/packed_blob.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace
{

// A column of a statement's current row, as the cell readers below ask for it.
struct StatementValue {
    sqlite3_stmt *stmt;
    int col;

    int Kind() const { return sqlite3_column_type(stmt, col); }
    int Int() const { return ReadIntColumn(stmt, col); }
    double Double() const { return sqlite3_column_double(stmt, col); }
    const unsigned char *Utf8(int &bytes) const
    {
        const unsigned char *text = sqlite3_column_text(stmt, col);
        bytes = sqlite3_column_bytes(stmt, col);
        return text;
    }
    const char16_t *Utf16(int &units) const
    {
        const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(stmt, col));
        units = sqlite3_column_bytes16(stmt, col) / 2;
        return text;
    }
    const char *Blob(int &bytes) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, col));
        bytes = sqlite3_column_bytes(stmt, col);
        return data;
    }
};

template <class Column> bool FillBlobCell(FieldCell &cell, const Column &column)
{
    if (column.Kind() == SQLITE_NULL)
        return true;
    int bytes = 0;
    const char *data = column.Blob(bytes);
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

// Fills a text cell from the column's UTF-8 bytes when the characters the
// cell can hold are all ASCII (one character a byte); false, with the cell
// untouched, for any other text.
template <class Column> bool FillAsciiTextCell(FieldCell &cell, const Column &column, int limit)
{
    int length = 0;
    const unsigned char *bytes = column.Utf8(length);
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

// A cell from a column of a row, by the cell's field type.
template <class Column> bool FillCell(FieldCell &cell, const Column &column)
{
    const int kind = column.Kind();
    switch (cell.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL: {
        // A null (a column added to older rows by an upgrade) reads as 0.
        const int value = kind == SQLITE_NULL ? 0 : column.Int();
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
        if (FillAsciiTextCell(cell, column, limit))
            return true;
        int chars = 0;
        const char16_t *text = column.Utf16(chars);
        chars = qMin(chars, limit);
        // Never end on the first half of a surrogate pair.
        if (chars == limit && chars > 0 && QChar::isHighSurrogate(text[chars - 1]))
            --chars;
        cell.SetTextUnits(text, chars);
        return true;
    }
    case FIELD_TYPE_DOUBLE: {
        const double value = kind == SQLITE_NULL ? 0.0 : column.Double();
        std::memcpy(cell.m_cell, &value, sizeof value);
        return true;
    }
    case FIELD_TYPE_DATE: {
        OleDateTime date;
        date.m_date = kind == SQLITE_NULL ? 0.0 : column.Double();
        date.m_status = OLE_DATE_VALID;
        WriteOleDateCell(cell.m_cell, date);
        return true;
    }
    case FIELD_TYPE_BLOB:
        return FillBlobCell(cell, column);
    default:
        return true;
    }
}

} // namespace

int ReadIntColumn(sqlite3_stmt *stmt, int column)
{
    const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
    return int(std::clamp<sqlite3_int64>(value, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
}

bool ReadBlobColumn(sqlite3_stmt *stmt, int col, FieldCell &cell)
{
    return FillBlobCell(cell, StatementValue{stmt, col});
}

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
    return FillCell(cell, StatementValue{GetStatement(), StatementColumn(column)});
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

// -- CSqlReadAhead --

namespace
{
constexpr int ROWS_PER_BATCH = 256;
constexpr int BATCHES = 4; // in the reader's hands, waiting and in the caller's
} // namespace

// Rows as the reading thread took them from the statement: for every row
// and column the value a cell of the column's type is made from.
struct CSqlReadAhead::Batch {
    struct Value {
        int kind = SQLITE_NULL;
        int number = 0;     // the column as an int
        double real = 0;    // ... as a double
        std::size_t at = 0; // UTF-8 text or blob bytes in `bytes`
        int length = 0;
        std::size_t wideAt = 0; // UTF-16 text in `wide`, for text that is not ASCII
        int wideLength = -1;
    };
    std::vector<Value> values; // row by row
    std::vector<unsigned char> bytes;
    std::vector<char16_t> wide;
    int rows = 0;

    void Clear()
    {
        values.clear();
        bytes.clear();
        wide.clear();
        rows = 0;
    }
    // The current row of the statement, each column by its cell's type.
    void Take(sqlite3_stmt *stmt, const std::vector<int> &types)
    {
        for (int col = 0; col < int(types.size()); ++col) {
            Value value;
            value.kind = sqlite3_column_type(stmt, col);
            switch (types[std::size_t(col)]) {
            case FIELD_TYPE_INT:
            case FIELD_TYPE_BOOL:
                if (value.kind != SQLITE_NULL)
                    value.number = ReadIntColumn(stmt, col);
                break;
            case FIELD_TYPE_DOUBLE:
            case FIELD_TYPE_DATE:
                if (value.kind != SQLITE_NULL)
                    value.real = sqlite3_column_double(stmt, col);
                break;
            case FIELD_TYPE_TEXT:
            case FIELD_TYPE_LONGTEXT: {
                if (value.kind != SQLITE_TEXT)
                    break;
                const unsigned char *text = sqlite3_column_text(stmt, col);
                value.length = sqlite3_column_bytes(stmt, col);
                // A null for a value that has bytes: the library had no room.
                if (!text && value.length > 0)
                    throw std::bad_alloc();
                value.at = bytes.size();
                bytes.insert(bytes.end(), text, text + value.length);
                // Text that is not all ASCII is also taken as the cell's own
                // characters would be read, converted by the library.
                if (std::any_of(text, text + value.length,
                                [](unsigned char c) { return c >= 0x80; })) {
                    const auto *units =
                        static_cast<const char16_t *>(sqlite3_column_text16(stmt, col));
                    value.wideLength = sqlite3_column_bytes16(stmt, col) / 2;
                    if (!units && value.wideLength > 0)
                        throw std::bad_alloc();
                    value.wideAt = wide.size();
                    wide.insert(wide.end(), units, units + value.wideLength);
                }
                break;
            }
            case FIELD_TYPE_BLOB: {
                if (value.kind == SQLITE_NULL)
                    break;
                const auto *data =
                    static_cast<const unsigned char *>(sqlite3_column_blob(stmt, col));
                value.length = sqlite3_column_bytes(stmt, col);
                if (!data && value.length > 0)
                    throw std::bad_alloc();
                value.at = bytes.size();
                bytes.insert(bytes.end(), data, data + value.length);
                break;
            }
            default:
                break;
            }
            values.push_back(value);
        }
        ++rows;
    }
};

namespace
{

// A column of a row taken ahead, as the cell readers ask for it.
struct TakenValue {
    const CSqlReadAhead::Batch &batch;
    const CSqlReadAhead::Batch::Value &value;

    int Kind() const { return value.kind; }
    int Int() const { return value.number; }
    double Double() const { return value.real; }
    const unsigned char *Utf8(int &bytes) const
    {
        bytes = value.length;
        return batch.bytes.data() + value.at;
    }
    const char16_t *Utf16(int &units) const
    {
        units = std::max(0, value.wideLength);
        return value.wideLength < 0 ? nullptr : batch.wide.data() + value.wideAt;
    }
    const char *Blob(int &bytes) const
    {
        bytes = value.length;
        return reinterpret_cast<const char *>(batch.bytes.data() + value.at);
    }
};

} // namespace

CSqlReadAhead::CSqlReadAhead(CSqlDatabase *db, const QString &sql, std::vector<int> types)
    : m_db(db), m_types(std::move(types))
{
    if (!m_db || !m_db->IsOpen()) {
        if (m_db)
            m_db->Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
        return;
    }
    m_db->ClearError();
    const int rc =
        sqlite3_prepare16_v2(m_db->Handle(), sql.utf16(), int(sql.size() * 2), &m_stmt, nullptr);
    if (rc != SQLITE_OK || !m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_db->Fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
        return;
    }
    m_handOff = std::make_unique<CBatchHandOff<Batch>>(BATCHES);
    try {
        m_reader = std::thread([this] { ReadRows(); });
    } catch (const std::system_error &) {
        m_handOff.reset();
    }
}

CSqlReadAhead::~CSqlReadAhead()
{
    if (m_handOff) {
        m_handOff->Stop();
        m_reader.join();
    }
    sqlite3_finalize(m_stmt);
}

void CSqlReadAhead::ReadRows()
{
    while (std::unique_ptr<Batch> batch = m_handOff->TakeSpare()) {
        batch->Clear();
        int rc = SQLITE_ROW;
        try {
            while (batch->rows < ROWS_PER_BATCH && (rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
                batch->Take(m_stmt, m_types);
        } catch (const std::bad_alloc &) {
            rc = SQLITE_NOMEM;
        }
        const bool last = rc != SQLITE_ROW;
        if (last)
            m_readerEnd = rc; // the hand-off's lock makes it the caller's
        m_handOff->Hand(std::move(batch), last);
        if (last)
            return;
    }
}

bool CSqlReadAhead::Ended(int rc)
{
    m_ended = true;
    // The error is the reader's last, still the connection's own.
    return rc == SQLITE_DONE ? false : m_db->Fail(rc);
}

bool CSqlReadAhead::Next()
{
    if (!m_stmt || m_ended)
        return false;
    if (!m_handOff) {
        const int rc = sqlite3_step(m_stmt);
        return rc == SQLITE_ROW || Ended(rc);
    }
    for (;;) {
        if (m_current && m_row + 1 < m_current->rows) {
            ++m_row;
            return true;
        }
        if (m_current)
            m_handOff->GiveBack(std::move(m_current));
        m_current = m_handOff->TakeHanded();
        if (!m_current)
            return Ended(m_readerEnd);
        m_row = -1;
    }
}

bool CSqlReadAhead::ReadCellAt(FieldCell &cell, int column)
{
    if (!m_stmt || m_ended || !cell.IsBound() || column < 0 || column >= int(m_types.size()))
        return false;
    if (!m_handOff)
        return FillCell(cell, StatementValue{m_stmt, column});
    if (!m_current || m_row < 0 || m_row >= m_current->rows)
        return false;
    const std::size_t at = std::size_t(m_row) * m_types.size() + std::size_t(column);
    return FillCell(cell, TakenValue{*m_current, m_current->values[at]});
}
