#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CSqlDatabase;

// Column types of the project file. Long and Yes/No are integers, Double and
// Date/Time (an OLE date) reals, Text(n) and Memo text, Long Binary a blob.
enum class SqlColumnType { Long, Text, Double, Date, LongBinary, Memo, YesNo };

struct CSqlColumnDef {
    QString name;
    SqlColumnType type = SqlColumnType::Long;
    int size = 0; // greatest length in characters for Text; 0 otherwise

    // The declared SQLite type ("INTEGER", "TEXT(64)", "REAL", "BLOB", ...).
    QString DeclaredType() const;
};

// The definition of one table: create it with typed columns, list, add and
// drop columns, and keep its index "ID". SQLite names indexes per database, so
// the index "ID" of table T is stored under the name "T.ID".
class CSqlTableDef
{
public:
    CSqlTableDef(CSqlDatabase *db, const QString &table);

    QString GetName() const { return m_table; }
    bool Exists() const;

    bool Create(const QList<CSqlColumnDef> &columns);
    // The unique index "ID" over the given columns.
    bool CreateIndex(const QStringList &columns);
    bool HasIndex() const;

    int GetColumnCount() const;
    QStringList GetColumnNames() const;
    QList<CSqlColumnDef> GetColumns() const;
    bool HasColumn(const QString &name) const;

    // Adds a column at a 1-based ordinal position. A position past the last
    // column appends; an earlier one rebuilds the table with the same rows.
    bool AddColumn(const CSqlColumnDef &column, int ordinalPosition = 0);
    bool DropColumn(const QString &name);

    static QString IndexName(const QString &table);

private:
    CSqlDatabase *m_db = nullptr;
    QString m_table;
};
