#pragma once

#include <QString>
#include <QStringList>

class CSqlDatabase;

// Writes a project file as it stood at an older schema version, with a few
// rows in it (texts in two groups, codes, codings, memos, a text variable with
// values), so that the upgrade chain can be run from any starting point.
bool WriteOldProject(const QString &path, const QString &version);

// A text dump of a file's schema: every table with its columns and declared
// types in order, its index "ID" with its columns, and the sys_Topics rows
// and the schema's own sys_Fields rows (user fields left out).
QStringList DumpSchema(CSqlDatabase *db);
