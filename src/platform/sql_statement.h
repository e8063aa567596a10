#pragma once

#include <QString>
#include <QStringList>

// Statements that write one record, for names already quoted
// (CSqlDatabase::QuoteName). The parameters are numbered in column order,
// ?1 for the first column; an UPDATE takes the value of its key column as
// the parameter after the last column. The texts are joined piece by piece,
// never through QString::arg, so a name holding "%1" stays as it is.

// "INSERT INTO table (a,b) VALUES (?1,?2)"; with no columns, a record of
// default values. With `records` above one, as many records in one
// statement, numbered on: "... VALUES (?1,?2),(?3,?4)".
QString SqlInsertStatement(const QString &table, const QStringList &columns, int records = 1);
// "UPDATE table SET a=?1,b=?2 WHERE key=?3"; empty when there is no column to set.
QString SqlUpdateStatement(const QString &table, const QStringList &columns,
                           const QString &keyColumn);
