/*
 * Builds the text of INSERT and UPDATE statements with numbered parameters; names go in as given,
 * and the caller binds the values in the same order.
 */
#include "platform/sql_statement.h"

#include <algorithm>

namespace
{

QString Parameter(qsizetype number)
{
    return QLatin1Char('?') + QString::number(number);
}

} // namespace

QString SqlInsertStatement(const QString &table, const QStringList &columns, int records)
{
    // An empty column list is not valid SQL. This form writes one record, whatever the value of
    // records.
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
    QStringList values;
    for (qsizetype r = 0; r < std::max(records, 1); ++r) {
        QStringList marks;
        // Numbers run on across records: with two columns, the second record (r = 1) starts at 1 *
        // 2 + 1 and gets ?3 and ?4.
        for (qsizetype i = 1; i <= columns.size(); ++i)
            marks << Parameter(r * columns.size() + i);
        values << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
           columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES ") +
           values.join(QLatin1Char(','));
}

QString SqlUpdateStatement(const QString &table, const QStringList &columns,
                           const QString &keyColumn)
{
    if (columns.isEmpty())
        return QString();
    QStringList sets;
    for (qsizetype i = 0; i < columns.size(); ++i)
        sets << columns[i] + QLatin1Char('=') + Parameter(i + 1);
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
           sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") + keyColumn +
           QLatin1Char('=') + Parameter(columns.size() + 1);
}
