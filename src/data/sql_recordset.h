#pragma once

#include "data/batch_hand_off.h"
#include "platform/sql_dynaset.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

class CSqlDatabase;
struct FieldCell;
struct sqlite3_stmt;

// An integer column as an int cell holds it. A stored number beyond an int
// (a damaged or foreign file) stops at the bound, where a check of the rows
// sees it, rather than reading as its low 32 bits.
int ReadIntColumn(sqlite3_stmt *stmt, int column);

// Fills a blob cell from a column of a statement's current row, unpacked as
// CSqlRecordset::ReadCellAt does; a null leaves the cell as it is. False, with
// the stored bytes handed back, when packed bytes do not unpack.
bool ReadBlobColumn(sqlite3_stmt *stmt, int column, FieldCell &cell);

// The recordset through which the engine and the string database read and
// write single cells: values move between columns and FieldCell records by
// field type; long binary values are packed and unpacked on the way.
class CSqlRecordset : public CSqlDynaset
{
public:
    // Opens the SQL text at once; a failure leaves the recordset closed (every
    // caller checks IsOpen) with the error in the database's LastError.
    CSqlRecordset(CSqlDatabase *db, const QString &sql);
    explicit CSqlRecordset(CSqlDatabase *db);

    // The column named by the cell's Source, from the current record.
    bool ReadCell(FieldCell &cell);
    // The same for a column already looked up (FindColumn), for loops over many records.
    bool ReadCellAt(FieldCell &cell, int column);
    // Sets the column named by the cell's Source of the record being added or edited.
    bool WriteCell(FieldCell &cell);

    // A long binary column as stored (no unpacking); null gives an empty array.
    bool ReadLongBinary(const QString &column, QByteArray &bytes);
    // Sets a long binary column to the bytes as they are; empty stores null.
    bool WriteLongBinary(const QString &column, const QByteArray &bytes);
};

// The rows of a SELECT read ahead on a thread of their own, a batch at a
// time, while the caller works on the rows before: a pass over a large table
// waits for the file only where the caller has nothing left to do. Each
// column is read as ReadCellAt reads it, by the field type of its cell. The
// reading thread makes only the library's own calls on the caller's
// connection, which the library's lock keeps apart from the caller's. Where
// no thread can be had the rows are read as they are asked for.
class CSqlReadAhead
{
public:
    // `types`: the field type of the cell each column is read into.
    CSqlReadAhead(CSqlDatabase *db, const QString &sql, std::vector<int> types);
    ~CSqlReadAhead();
    CSqlReadAhead(const CSqlReadAhead &) = delete;
    CSqlReadAhead &operator=(const CSqlReadAhead &) = delete;

    // False when the statement could not be made (the database's LastError says why).
    bool IsOpen() const { return m_stmt != nullptr; }
    // Moves to the next row: false at the end, and after a failure, which is
    // then in the database's LastError.
    bool Next();
    // The column of the current row into the cell, as CSqlRecordset::ReadCellAt.
    bool ReadCellAt(FieldCell &cell, int column);

    struct Batch;

private:
    void ReadRows();
    bool Ended(int rc);

    CSqlDatabase *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<int> m_types;
    // Null when the rows are read here, as they are asked for.
    std::unique_ptr<CBatchHandOff<Batch>> m_handOff;
    std::thread m_reader;
    int m_readerEnd = 0; // the library's result of the reader's last step
    std::unique_ptr<Batch> m_current;
    int m_row = -1;
    bool m_ended = false;
};
