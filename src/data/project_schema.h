#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/sql_table_def.h"

class CSqlDatabase;

// The project file's tables, the rows that describe the object tables to the
// topic store, and the schema versions.

// The schema version a file is created at and upgraded to.
inline constexpr const char *DATA_ENGINE_VERSION = "080302";
// Every version that can be opened, oldest first.
QStringList SchemaVersions();

struct SchemaTable {
    QString name;
    QList<CSqlColumnDef> columns;
    QStringList indexColumns;
};

struct SchemaTopicRow {
    int id;
    const char *name; // also the table (Source)
    const char *sortField;
    const char *nameFormat;
    const char *fullNameFormat;
    const char *annotationFormat;
};

struct SchemaFieldRow {
    int topicId;
    int id;
    const char *name;
    const char *source;
    int type;
    int state;
    int parentTopicId;
};

// The 15 tables in order of creation.
const QList<SchemaTable> &SchemaTables();
const SchemaTable *FindSchemaTable(const QString &name);
// The 10 sys_Topics rows and the 84 sys_Fields rows of a new file.
const QList<SchemaTopicRow> &SchemaTopicRows();
const QList<SchemaFieldRow> &SchemaFieldRows();

// The column made for a field type: 1 Long, 2 Text 64, 3 Text 128, 4 Double,
// 5 Date/Time, 6 Long Binary, 7 Memo. False for 8 (booleans live in
// variables) and any other code.
bool ColumnForFieldType(int fieldType, const QString &name, CSqlColumnDef *column);

// Creates one table of the schema with its index "ID".
bool CreateSchemaTable(CSqlDatabase *db, const QString &name);
// Writes the sys_Topics row of one topic, and its sys_Fields rows.
bool InsertSchemaTopicRow(CSqlDatabase *db, int topicId);
bool InsertSchemaFieldRows(CSqlDatabase *db, int topicId);
bool InsertFieldRow(CSqlDatabase *db, const SchemaFieldRow &row);
