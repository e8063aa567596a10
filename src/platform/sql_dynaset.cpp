/*
 * Steps a prepared SELECT one row at a time and writes changes back through separate INSERT and
 * UPDATE statements. Open prepares and binds the query and goes to the first record; moves go
 * through Step, which keeps m_eof and m_rowId in line with the statement. AddNew or Edit sets the
 * mode, SetValue gathers values in m_pending, and Update turns them into one statement. An empty
 * m_table marks the recordset as read only.
 */
#include "platform/sql_dynaset.h"

#include "platform/sql_database.h"
#include "platform/sql_statement.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace
{

// The one table of a simple SELECT, so that records can be added and edited;
// empty for joins, aggregates and anything else that is read only.
QString EditableTable(const QString &sql)
{
    // Capture 1 is the column list, 3 a name in brackets, 4 a bare name. Only WHERE, ORDER, a
    // semicolon or the end may follow the table, so a comma or JOIN there gives no match.
    static const QRegularExpression simple(
        QStringLiteral("^\\s*SELECT\\s+(.*?)\\s+FROM\\s+(\\[([^\\]]+)\\]|([A-Za-z_][A-Za-z0-9_]*))"
                       "\\s*(WHERE\\b.*|ORDER\\b.*|;?\\s*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression readOnly(
        QStringLiteral("\\b(COUNT|MAX|MIN|SUM|AVG|TOTAL|DISTINCT)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = simple.match(sql);
    if (!match.hasMatch())
        return QString();
    // A row of such a result need not stand for a single table row, so no rowid could lead back to
    // it.
    if (readOnly.match(match.captured(1)).hasMatch() ||
        match.captured(1).contains(QLatin1String("DISTINCT"), Qt::CaseInsensitive))
        return QString();
    return match.captured(3).isEmpty() ? match.captured(4) : match.captured(3);
}

} // namespace

CSqlDynaset::CSqlDynaset(CSqlDatabase *db) : m_db(db) {}

CSqlDynaset::~CSqlDynaset()
{
    Close();
}

bool CSqlDynaset::Open(const QString &sql, const QList<CSqlValue> &params)
{
    Close();
    if (!m_db || !m_db->IsOpen())
        return m_db && m_db->Fail(SQLITE_MISUSE, QStringLiteral("No database is open."));
    m_db->ClearError();
    sqlite3 *handle = m_db->Handle();

    // An editable SELECT carries the rowid in front so that Edit finds the row.
    QString text = sql;
    m_table = EditableTable(sql);
    m_offset = 0;
    if (!m_table.isEmpty()) {
        static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+"),
                                               QRegularExpression::CaseInsensitiveOption);
        // The pattern is anchored, so only the leading SELECT changes: "SELECT name FROM t"
        // becomes "SELECT _rowid_, name FROM t".
        text.replace(select, QStringLiteral("SELECT _rowid_, "));
        m_offset = 1;
    }
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare16_v2(handle, text.utf16(), int(text.size() * 2), &stmt, nullptr);
    if (rc != SQLITE_OK && m_offset) {
        // Views and WITHOUT ROWID tables: read only.
        sqlite3_finalize(stmt);
        stmt = nullptr;
        // With m_table empty, AddNew and Edit refuse. A query that is wrong in itself fails again
        // below, this time with the error for the caller's own text.
        m_table.clear();
        m_offset = 0;
        rc = sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &stmt, nullptr);
    }
    // Text that holds no statement, such as an empty string, prepares with SQLITE_OK but a null
    // statement, hence the second test.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        m_db->Fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
        return false;
    }
    for (int i = 0; i < params.size(); ++i) {
        if (!BindSqlValue(stmt, i + 1, params[i])) {
            // The code is read first because finalizing can change it. m_stmt is not set yet, so
            // Close would not free this statement.
            m_db->Fail(sqlite3_errcode(handle));
            sqlite3_finalize(stmt);
            return false;
        }
    }
    m_stmt = stmt;
    const int count = sqlite3_column_count(stmt);
    for (int i = m_offset; i < count; ++i) {
        const QString name =
            QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(stmt, i)));
        // The size before the append is the column's position. When two names differ only in case,
        // the later one wins the lookup.
        m_index.insert(name.toLower(), int(m_names.size()));
        m_names << name;
    }
    // An empty result is no failure: Step returns true at the end too, and Open succeeds with
    // m_eof set.
    if (!Step()) {
        Close();
        return false;
    }
    return true;
}

void CSqlDynaset::Close()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_names.clear();
    m_index.clear();
    m_table.clear();
    m_offset = 0;
    m_eof = true;
    m_rowId = 0;
    m_mode = ModeNone;
    m_pending.clear();
}

bool CSqlDynaset::Step()
{
    // True means a row or a normal end, so callers that need a row test m_eof as well. An error
    // also leaves the recordset at its end.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_eof = false;
        m_rowId = m_offset ? sqlite3_column_int64(m_stmt, 0) : 0;
        return true;
    }
    m_eof = true;
    m_rowId = 0;
    return rc == SQLITE_DONE || m_db->Fail(rc);
}

bool CSqlDynaset::MoveNext()
{
    // Stepping a finished statement again would make SQLite restart it from the first row, so the
    // end is final until MoveFirst.
    if (!m_stmt || m_eof)
        return false;
    CancelUpdate();
    return Step() && !m_eof;
}

bool CSqlDynaset::MoveFirst()
{
    if (!m_stmt)
        return false;
    CancelUpdate();
    // A reset keeps the bound parameters, so the query runs again with the values given to Open.
    sqlite3_reset(m_stmt);
    return Step() && !m_eof;
}

int CSqlDynaset::FindColumn(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

CSqlValue CSqlDynaset::GetValue(const QString &column) const
{
    const int index = FindColumn(column);
    if (m_mode != ModeNone) {
        for (const auto &pending : m_pending) {
            if (pending.first.compare(column, Qt::CaseInsensitive) == 0)
                return pending.second;
        }
        // A new record has no row to fall back on, so an unset column reads as null; in an edit it
        // shows the current row's value.
        if (m_mode == ModeAdd)
            return CSqlValue();
    }
    return index < 0 ? CSqlValue() : GetValueAt(index);
}

CSqlValue CSqlDynaset::GetValueAt(int column) const
{
    if (!m_stmt || m_eof || column < 0 || column >= m_names.size())
        return CSqlValue();
    return ReadSqlValue(m_stmt, column + m_offset);
}

bool CSqlDynaset::AddNew()
{
    // Unlike Edit, this does not need a current record, so a record can be added to an empty
    // result.
    if (!m_stmt || m_table.isEmpty())
        return m_db &&
               m_db->Fail(SQLITE_READONLY, QStringLiteral("The recordset cannot be updated."));
    m_pending.clear();
    m_mode = ModeAdd;
    return true;
}

bool CSqlDynaset::Edit()
{
    if (!m_stmt || m_table.isEmpty())
        return m_db &&
               m_db->Fail(SQLITE_READONLY, QStringLiteral("The recordset cannot be updated."));
    if (m_eof)
        return m_db->Fail(SQLITE_NOTFOUND, QStringLiteral("No current record."));
    m_pending.clear();
    m_mode = ModeEdit;
    return true;
}

bool CSqlDynaset::SetValue(const QString &column, const CSqlValue &value)
{
    if (m_mode == ModeNone)
        return m_db &&
               m_db->Fail(SQLITE_MISUSE, QStringLiteral("No record is being added or edited."));
    // A mode is only ever set with an open statement, so m_db needs no null test from here on.
    if (CSqlDatabase::QuoteName(column).isEmpty())
        return m_db->Fail(SQLITE_MISUSE, QStringLiteral("Bad column name."));
    // Setting a column twice replaces its value, so Update names each column once.
    for (auto &pending : m_pending) {
        if (pending.first.compare(column, Qt::CaseInsensitive) == 0) {
            pending.second = value;
            return true;
        }
    }
    m_pending.append({column, value});
    return true;
}

bool CSqlDynaset::Update()
{
    if (m_mode == ModeNone)
        return m_db &&
               m_db->Fail(SQLITE_MISUSE, QStringLiteral("No record is being added or edited."));
    const Mode mode = m_mode;
    const QList<QPair<QString, CSqlValue>> pending = m_pending;
    // This clears m_mode and m_pending, so both are copied first. The edit is over whether or not
    // the write succeeds.
    CancelUpdate();
    const QString table = CSqlDatabase::QuoteName(m_table);
    QList<CSqlValue> params;
    QStringList names;
    for (const auto &p : pending) {
        names << CSqlDatabase::QuoteName(p.first);
        params << p.second;
    }
    QString sql;
    if (mode == ModeAdd) {
        sql = SqlInsertStatement(table, names);
    } else {
        if (names.isEmpty())
            return true;
        sql = SqlUpdateStatement(table, names, QStringLiteral("_rowid_"));
        // The key follows the column values: with two columns set, they are ?1 and ?2 and the
        // rowid is ?3.
        params << CSqlValue::FromInt(m_rowId);
    }
    return m_db->Execute(sql, params);
}

void CSqlDynaset::CancelUpdate()
{
    m_mode = ModeNone;
    m_pending.clear();
}
