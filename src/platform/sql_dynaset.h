#pragma once

#include "platform/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CSqlDatabase;
struct sqlite3_stmt;

// A recordset over a SELECT with a current record, as the project code expects
// of one: open, move through the records, add a new record or edit the current
// one, set values by column name and Update. Records are read as the statement
// steps, so large tables are never held in memory. Adding and editing work on
// a SELECT from one table; the current record is found again by its rowid.
class CSqlDynaset
{
public:
    explicit CSqlDynaset(CSqlDatabase *db);
    virtual ~CSqlDynaset();
    CSqlDynaset(const CSqlDynaset &) = delete;
    CSqlDynaset &operator=(const CSqlDynaset &) = delete;

    bool Open(const QString &sql, const QList<CSqlValue> &params = {});
    void Close();
    bool IsOpen() const { return m_stmt != nullptr; }
    CSqlDatabase *GetDatabase() const { return m_db; }

    // Past the last record (also true for an empty result).
    bool IsEOF() const { return m_eof; }
    bool MoveNext();
    // Starts over at the first record.
    bool MoveFirst();

    int GetFieldCount() const { return m_names.size(); }
    QStringList GetFieldNames() const { return m_names; }
    // Position of a column in the result, -1 when it is not there (ignoring case).
    int FindColumn(const QString &name) const;

    // The value of a column of the current record; null when there is no such
    // column or no current record. While a record is being added or edited the
    // values set so far are read back.
    CSqlValue GetValue(const QString &column) const;
    CSqlValue GetValueAt(int column) const;

    bool AddNew();
    bool Edit();
    bool SetValue(const QString &column, const CSqlValue &value);
    // Writes the added or edited record; false, with the edit dropped, when the
    // database refuses it.
    bool Update();
    void CancelUpdate();
    bool IsEditing() const { return m_mode != ModeNone; }

    // For fast readers: the statement and the statement column of a result
    // column, valid while the current record is.
    sqlite3_stmt *GetStatement() const { return m_stmt; }
    int StatementColumn(int column) const { return column + m_offset; }

private:
    enum Mode { ModeNone, ModeAdd, ModeEdit };

    bool Step();

    CSqlDatabase *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_table;
    QStringList m_names;
    QHash<QString, int> m_index; // lower-case name -> result column
    int m_offset = 0;            // 1 when the statement carries the rowid first
    bool m_eof = true;
    qint64 m_rowId = 0;
    Mode m_mode = ModeNone;
    QList<QPair<QString, CSqlValue>> m_pending;
};
