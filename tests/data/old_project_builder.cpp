/*
 * Writes a small project file in the shape that a given data version had, and lists a database's
 * schema as lines of text. WriteOldProject starts from the present schema tables and leaves out
 * what came after the wanted version, then adds the setup values and a few sample rows, all in one
 * transaction. DumpSchema puts its lines in a fixed order, so the dumps of two databases can be
 * compared line by line.
 */
#include "old_project_builder.h"

#include "data/project_schema.h"
#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_table_def.h"
#include "platform/sql_transaction.h"

#include <QSet>

namespace
{

// Compares as text, which gives the order of dates only while both have six digits with leading
// zeros and a year from 2000 on: "020905" comes before "030419" at the second digit.
bool Before(const QString &version, const char *than)
{
    return version < QLatin1String(than); // versions are yymmdd
}

} // namespace

// Returns true only if every step succeeded and the transaction was committed.
bool WriteOldProject(const QString &path, const QString &v)
{
    CSqlDatabase db;
    if (!db.Create(path))
        return false;
    // Declared after db, so it is destroyed before the database it points to. The early returns
    // below leave without Commit.
    CSqlTransaction transaction(&db);
    // Besides the tables, columns and fields, this decides the variable's id and the form of the
    // memo insert further down, since Memos has no GroupID column in these versions.
    const bool pre030419 = Before(v, "030419");

    // The conditions add up, so an older version loses more. "050101" lacks sys_Models, Wordsets
    // and Wordlinks but has sys_Values and Links.
    QSet<QString> droppedTables;
    if (Before(v, "020524"))
        droppedTables << "sys_Values";
    if (pre030419)
        droppedTables << "Links";
    if (Before(v, "050829"))
        droppedTables << "sys_Models";
    if (Before(v, "061229"))
        droppedTables << "Wordsets"
                      << "Wordlinks";

    // These add up the same way: "050101" lacks sys_Setup.Data and Codings.GroupID but keeps
    // Codings.Comment.
    QSet<QString> droppedColumns; // "Table.Column"
    if (Before(v, "080302"))
        droppedColumns << "sys_Setup.Data";
    if (Before(v, "060909"))
        droppedColumns << "Codings.GroupID";
    if (Before(v, "040328"))
        droppedColumns << "Codings.Comment";
    if (pre030419)
        droppedColumns << "Codewords.Author"
                       << "Codewords.Date"
                       << "Codewords.Variable"
                       << "Codings.Author"
                       << "Codings.Date"
                       << "Memos.GroupID"
                       << "Memos.Paragraph"
                       << "Memos.SetID"
                       << "Texts.Memos"
                       << "Texts.MemoID"
                       << "Texts.Author"
                       << "Texts.Size"
                       << "Textgroups.MemoID"
                       << "Textsets.MemoID";

    for (const SchemaTable &table : SchemaTables()) {
        if (droppedTables.contains(table.name))
            continue;
        QList<CSqlColumnDef> columns;
        for (const CSqlColumnDef &column : table.columns) {
            if (!droppedColumns.contains(table.name + "." + column.name))
                columns << column;
        }
        // The index columns are passed on unfiltered, so a column named in an index must not be
        // among the dropped ones.
        CSqlTableDef def(&db, table.name);
        if (!def.Create(columns) || !def.CreateIndex(table.indexColumns))
            return false;
    }
    for (const SchemaTopicRow &row : SchemaTopicRows()) {
        // Uses the same dates as the tables Links, Wordsets and Wordlinks above; the two places
        // must be changed together.
        if ((row.id == 12 && pre030419) || ((row.id == 24 || row.id == 25) && Before(v, "061229")))
            continue;
        if (!InsertSchemaTopicRow(&db, row.id))
            return false;
    }
    // Taken by value, because the id and the state may be rewritten below.
    for (SchemaFieldRow row : SchemaFieldRows()) {
        const int t = row.topicId, id = row.id;
        // Fields 15 and 14 of topic 10 go at the same dates as the columns Codings.GroupID and
        // Codings.Comment.
        if ((t == 10 && id == 15 && Before(v, "060909")) ||
            (t == 10 && id == 14 && Before(v, "040328")) ||
            ((t == 24 || t == 25) && Before(v, "061229")))
            continue;
        if (pre030419) {
            if ((t == 8 && id >= 9) || (t == 10 && (id == 12 || id == 13)) || (t == 5 && id >= 9) ||
                ((t == 2 || t == 4) && id == 4) || t == 12 ||
                (t == 11 && (id == 1 || id == 3 || id == 5)))
                continue;
            if (t == 11) {
                // Closes the gaps left by the fields 1, 3 and 5 skipped above: 2 becomes 1, 4
                // becomes 2, 6 becomes 3, 7 becomes 4. Field 0 keeps its id.
                row.id = id == 2 ? 1 : id == 4 ? 2 : id >= 6 ? id - 3 : id;
                // Tests the present id, copied before the renumbering; this field is written with
                // the id 6.
                if (id == 9)
                    row.state = 9; // the memo author was hidden then
            }
        }
        if (!InsertFieldRow(&db, row))
            return false;
    }
    // A user's text variable right behind the schema's fields of the time.
    const int variableId = pre030419 ? 9 : 13;
    // From here on each step runs only while ok is still true, so after the first failure no
    // further statement is executed.
    bool ok = InsertFieldRow(&db, {5, variableId, "Age", "Age", 1, 0x83, 0});
    const QString insertSetup = "INSERT INTO [sys_Setup] ([Key],[Value]) VALUES (?1,?2)";
    ok = ok &&
         db.Execute(insertSetup, {CSqlValue::FromText("DataEngine"), CSqlValue::FromText(v)}) &&
         db.Execute(insertSetup, {CSqlValue::FromText("DataType"), CSqlValue::FromText("MAIN")}) &&
         db.Execute(insertSetup,
                    {CSqlValue::FromText("LOG"), CSqlValue::FromText(QString(60, 'L'))});
    if (!Before(v, "020905"))
        ok = ok &&
             db.Execute(insertSetup, {CSqlValue::FromText("RichText"), CSqlValue::FromText("1")});

    // Rows: two groups, three texts, two codes, codings with a stale GroupID.
    ok =
        ok &&
        db.Execute("INSERT INTO [Textgroups] ([ID],[Index],[State],[Name]) VALUES "
                   "(1,1,0,'G1'),(2,2,0,'G2')") &&
        db.Execute("INSERT INTO [Texts] ([ID],[Index],[GroupID],[Name],[Text]) VALUES "
                   "(1,1,1,'T1',CAST('{\\rtf1\\ansi First words of an old text.}' AS BLOB)),"
                   "(2,2,2,'T2',CAST('{\\rtf1\\ansi Second words of an old text.}' AS BLOB)),"
                   "(3,3,2,'T3',CAST('{\\rtf1\\ansi Third words of an old text.}' AS BLOB))") &&
        db.Execute("INSERT INTO [Codewords] ([ID],[Index],[WordID],[Name]) VALUES "
                   "(1,1,0,'A'),(2,2,1,'B')") &&
        db.Execute("INSERT INTO [Codings] ([ID],[TextID],[WordID],[StartChar],[FinishChar]) VALUES "
                   "(1,1,1,0,5),(2,2,2,3,9),(3,3,1,1,2)") &&
        db.Execute(
            pre030419 ? "INSERT INTO [Memos] ([ID],[TextID],[Title]) VALUES (1,2,'M')"
                      : "INSERT INTO [Memos] ([ID],[TextID],[Title],[GroupID]) VALUES (1,2,'M',0)");
    // Uses the date at which sys_Values is dropped above, as the insert would fail without the
    // table. Both rows share the bound topic and field: text 1 gets 41 and text 3 gets 43, while
    // text 2 has no value.
    if (!Before(v, "020524"))
        ok = ok && db.Execute("INSERT INTO [sys_Values] ([TopicID],[FieldID],[ObjectID],[Value]) "
                              "VALUES (?1,?2,1,'41'),"
                              "(?1,?2,3,'43')",
                              {CSqlValue::FromInt(5), CSqlValue::FromInt(variableId)});
    return ok && transaction.Commit();
}

// For each table there is one line of columns and one for its index, followed by the topic rows
// and then the field rows.
QStringList DumpSchema(CSqlDatabase *db)
{
    QStringList dump;
    QStringList tables;
    {
        // The block closes this query once the names are collected, before the loop opens others.
        // Sorting by name keeps the order in which the tables were created out of the dump.
        CSqlDynaset rs(db);
        rs.Open("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        for (; !rs.IsEOF(); rs.MoveNext())
            tables << rs.GetValueAt(0).ToText();
    }
    for (const QString &table : tables) {
        QStringList columns;
        for (const CSqlColumnDef &column : CSqlTableDef(db, table).GetColumns())
            columns << column.name + " " + column.DeclaredType();
        dump << table + ": " + columns.join(", ");
        CSqlDynaset rs(db);
        // An aggregate without GROUP BY gives exactly one row, even for an index that does not
        // exist, so the value is read without a test for the end.
        rs.Open("SELECT group_concat(name) FROM pragma_index_info(?1)",
                {CSqlValue::FromText(CSqlTableDef::IndexName(table))});
        dump << table + " index: " + rs.GetValueAt(0).ToText();
    }
    CSqlDynaset topics(db);
    topics.Open("SELECT * FROM [sys_Topics] ORDER BY [ID]");
    for (; !topics.IsEOF(); topics.MoveNext()) {
        QStringList values;
        for (int i = 0; i < topics.GetFieldCount(); ++i)
            values << topics.GetValueAt(i).ToText();
        dump << "topic " + values.join("|");
    }
    CSqlDynaset fields(db);
    // Leaves out fields with the bit 2 in their state. The variable written above has 0x83, which
    // is 128 + 2 + 1, so it does not show up as a difference in the schema.
    fields.Open("SELECT * FROM [sys_Fields] WHERE ([State] & 2) = 0 ORDER BY [TopicID],[ID]");
    for (; !fields.IsEOF(); fields.MoveNext()) {
        QStringList values;
        for (int i = 0; i < fields.GetFieldCount(); ++i)
            values << fields.GetValueAt(i).ToText();
        dump << "field " + values.join("|");
    }
    return dump;
}
