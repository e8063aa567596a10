/*
 * Reads and changes the layout of one table through SQL, asking the database each time instead of
 * keeping a column list. Column types live in the schema as declared names, which DeclaredType
 * writes and TypeFromDeclared reads back, so the two must change together. Names placed in
 * statement text go through QuoteName first, and an empty result from it stops the operation.
 * AddColumn draws on most of the rest: it reads the columns and index, then builds a replacement
 * table when SQLite cannot append.
 */
#include "platform/sql_table_def.h"

#include "platform/sql_database.h"
#include "platform/sql_transaction.h"

#include <sqlite3.h>

namespace
{

// The reverse of DeclaredType. INTEGER and names not listed here both end as Long; size is 0
// except for text with a length.
SqlColumnType TypeFromDeclared(const QString &declared, int *size)
{
    const QString upper = declared.toUpper();
    *size = 0;
    // For "TEXT(40)", mid(5) leaves "40)" and chopped(1) leaves "40". A length that is not a
    // number gives 0, which DeclaredType writes as 255.
    if (upper.startsWith(QLatin1String("TEXT("))) {
        *size = upper.mid(5).chopped(1).toInt();
        return SqlColumnType::Text;
    }
    if (upper == QLatin1String("TEXT") || upper == QLatin1String("MEMO"))
        return SqlColumnType::Memo;
    if (upper == QLatin1String("REAL"))
        return SqlColumnType::Double;
    if (upper == QLatin1String("DATETIME"))
        return SqlColumnType::Date;
    if (upper == QLatin1String("BLOB"))
        return SqlColumnType::LongBinary;
    if (upper == QLatin1String("BOOLEAN"))
        return SqlColumnType::YesNo;
    return SqlColumnType::Long;
}

} // namespace

QString CSqlColumnDef::DeclaredType() const
{
    // The declared names tell a reader of the schema what a column holds
    // (yes/no, a date, text of at most n characters) while giving SQLite the
    // affinities it needs: INTEGER, TEXT, REAL, BLOB.
    switch (type) {
    case SqlColumnType::Long:
        return QStringLiteral("INTEGER");
    case SqlColumnType::YesNo:
        return QStringLiteral("BOOLEAN");
    case SqlColumnType::Text:
        // SQLite does not enforce this length; it is kept in the schema so that TypeFromDeclared
        // can return it.
        return QStringLiteral("TEXT(%1)").arg(size > 0 ? size : 255);
    case SqlColumnType::Memo:
        return QStringLiteral("TEXT");
    case SqlColumnType::Double:
        return QStringLiteral("REAL");
    case SqlColumnType::Date:
        return QStringLiteral("DATETIME");
    case SqlColumnType::LongBinary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("INTEGER");
}

CSqlTableDef::CSqlTableDef(CSqlDatabase *db, const QString &table) : m_db(db), m_table(table) {}

QString CSqlTableDef::IndexName(const QString &table)
{
    // Table "items" gets the index "items.ID". The name depends on the table alone, so CreateIndex
    // can make just one index per table, and HasIndex finds it without knowing its columns.
    return table + QStringLiteral(".ID");
}

bool CSqlTableDef::Exists() const
{
    if (!m_db || !m_db->IsOpen())
        return false;
    // The comparison ignores case, as SQLite does for table names. A view of that name does not
    // count.
    return m_db->QueryValue(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                           "AND name=?1 COLLATE NOCASE"),
                            {CSqlValue::FromText(m_table)})
               .ToInt() > 0;
}

bool CSqlTableDef::Create(const QList<CSqlColumnDef> &columns)
{
    const QString table = CSqlDatabase::QuoteName(m_table);
    if (!m_db || table.isEmpty() || columns.isEmpty())
        return m_db && m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad table definition."));
    QStringList parts;
    for (const CSqlColumnDef &column : columns) {
        const QString name = CSqlDatabase::QuoteName(column.name);
        // One refused name ends the call before any SQL has run, so no partial table is left.
        if (name.isEmpty())
            return m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad column name."));
        parts << name + QLatin1Char(' ') + column.DeclaredType();
    }
    // Passing both texts in one arg call keeps a "%1" or "%2" inside a name from being replaced in
    // turn.
    return m_db->Execute(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(table, parts.join(QStringLiteral(", "))));
}

bool CSqlTableDef::CreateIndex(const QStringList &columns)
{
    const QString table = CSqlDatabase::QuoteName(m_table);
    const QString index = CSqlDatabase::QuoteName(IndexName(m_table));
    if (!m_db || table.isEmpty() || index.isEmpty() || columns.isEmpty())
        return m_db && m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad index definition."));
    QStringList quoted;
    for (const QString &column : columns) {
        const QString name = CSqlDatabase::QuoteName(column);
        if (name.isEmpty())
            return m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad column name."));
        quoted << name;
    }
    // The index is unique, so creating it fails when existing rows repeat the same values in these
    // columns.
    return m_db->Execute(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                             .arg(index, table, quoted.join(QLatin1Char(','))));
}

bool CSqlTableDef::HasIndex() const
{
    return m_db && m_db->IsOpen() &&
           m_db->QueryValue(
                   QStringLiteral(
                       "SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?1"),
                   {CSqlValue::FromText(IndexName(m_table))})
                   .ToInt() > 0;
}

QList<CSqlColumnDef> CSqlTableDef::GetColumns() const
{
    QList<CSqlColumnDef> columns;
    if (!m_db || !m_db->IsOpen())
        return columns;
    sqlite3_stmt *stmt =
        m_db->CachedStatement(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    if (!stmt)
        return columns;
    BindSqlValue(stmt, 1, CSqlValue::FromText(m_table));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        CSqlColumnDef column;
        column.name = ReadSqlValue(stmt, 0).ToText();
        column.type = TypeFromDeclared(ReadSqlValue(stmt, 1).ToText(), &column.size);
        columns << column;
    }
    // The statement comes from the database's cache, so it is reset rather than finalized. That
    // also ends its read, which could otherwise block a later schema change.
    sqlite3_reset(stmt);
    return columns;
}

int CSqlTableDef::GetColumnCount() const
{
    return int(GetColumns().size());
}

QStringList CSqlTableDef::GetColumnNames() const
{
    QStringList names;
    for (const CSqlColumnDef &column : GetColumns())
        names << column.name;
    return names;
}

bool CSqlTableDef::HasColumn(const QString &name) const
{
    return GetColumnNames().contains(name, Qt::CaseInsensitive);
}

bool CSqlTableDef::AddColumn(const CSqlColumnDef &column, int ordinalPosition)
{
    const QString table = CSqlDatabase::QuoteName(m_table);
    const QString name = CSqlDatabase::QuoteName(column.name);
    if (!m_db || table.isEmpty() || name.isEmpty())
        return m_db && m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad column name."));
    QList<CSqlColumnDef> columns = GetColumns();
    if (columns.isEmpty())
        return m_db->Fail(SQLITE_ERROR, QStringLiteral("No such table: %1").arg(m_table));
    // Positions count from 1. With three columns, 1 to 3 put the new column before the one now
    // there; 0, a negative number or 4 appends it.
    if (ordinalPosition <= 0 || ordinalPosition > columns.size())
        return m_db->Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                 .arg(table, name, column.DeclaredType()));

    // SQLite only appends columns; a column in the middle means a new table
    // with the same rows, in one transaction so a failure leaves the old one.
    QStringList oldNames;
    // Taken before the new column joins the list, since the copy below can select only columns the
    // old table has.
    for (const CSqlColumnDef &c : columns)
        oldNames << CSqlDatabase::QuoteName(c.name);
    const bool indexed = HasIndex();
    QStringList indexColumns;
    // The index disappears with the old table, so its columns are read now, in index order.
    if (indexed) {
        sqlite3_stmt *stmt = m_db->CachedStatement(
            QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
        if (!stmt)
            return false;
        BindSqlValue(stmt, 1, CSqlValue::FromText(IndexName(m_table)));
        while (sqlite3_step(stmt) == SQLITE_ROW)
            indexColumns << ReadSqlValue(stmt, 0).ToText();
        sqlite3_reset(stmt);
    }
    // Position 2 becomes list index 1, so the new column lands between the first and the second.
    columns.insert(ordinalPosition - 1, column);

    CSqlTransaction transaction(m_db);
    const QString temp = m_table + QStringLiteral("_rebuild");
    CSqlTableDef rebuilt(m_db, temp);
    const QString list = oldNames.join(QLatin1Char(','));
    // The steps run in this order and stop at the first failure: create, copy, drop, rename. The
    // old table is dropped only once its rows are copied, and its name must be free before the
    // rename. The new column is not in the copied list, so it is null in those rows.
    if (!transaction.IsActive() || !rebuilt.Create(columns) ||
        !m_db->Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                           .arg(CSqlDatabase::QuoteName(temp), list, table)) ||
        !m_db->Execute(QStringLiteral("DROP TABLE %1").arg(table)) ||
        !m_db->Execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                           .arg(CSqlDatabase::QuoteName(temp), table)))
        return false;
    // This has to follow the rename, because CreateIndex works on m_table, and the drop, which
    // frees the index name.
    if (indexed && !CreateIndex(indexColumns))
        return false;
    return transaction.Commit();
}

bool CSqlTableDef::DropColumn(const QString &name)
{
    const QString table = CSqlDatabase::QuoteName(m_table);
    const QString column = CSqlDatabase::QuoteName(name);
    if (!m_db || table.isEmpty() || column.isEmpty())
        return m_db && m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad column name."));
    // SQLite refuses to drop a column that an index uses, so this fails for a column of the
    // table's own unique index.
    return m_db->Execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column));
}
