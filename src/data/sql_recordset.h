#pragma once

#include "platform/sql_dynaset.h"

#include <QByteArray>
#include <QString>

class CSqlDatabase;
struct FieldCell;
struct sqlite3_stmt;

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
