/*
 * Holds the layout of a project database as constant lists and writes it into a database piece by
 * piece. MakeTables describes the physical tables with their columns and indexes; the topic and
 * field rows describe the ten content tables once more, as data for sys_Topics and sys_Fields. The
 * writing functions handle one table or topic per call and leave the order to the caller:
 * sys_Topics and sys_Fields have to exist before rows can go into them. Nothing here compares the
 * two descriptions, so a changed content column needs a change in both.
 */
#include "data/project_schema.h"

#include "platform/sql_database.h"

namespace
{

// Only Text columns carry a length; the other makers pass 0. Names are read as Latin-1, so they
// should stay plain ASCII.
CSqlColumnDef Long(const char *name)
{
    return {QString::fromLatin1(name), SqlColumnType::Long, 0};
}
// The default of 64 is the length ColumnForFieldType gives to field type 2, the type of the text
// columns in SchemaFieldRows. The 128 passed for setup keys and format templates equals that of
// type 3.
CSqlColumnDef Text(const char *name, int size = 64)
{
    return {QString::fromLatin1(name), SqlColumnType::Text, size};
}
CSqlColumnDef Date(const char *name)
{
    return {QString::fromLatin1(name), SqlColumnType::Date, 0};
}
CSqlColumnDef Binary(const char *name)
{
    return {QString::fromLatin1(name), SqlColumnType::LongBinary, 0};
}
CSqlColumnDef Memo(const char *name)
{
    return {QString::fromLatin1(name), SqlColumnType::Memo, 0};
}

// Each entry gives a table's name, its columns and the columns of its index. For the content
// tables the column order is mirrored by the field ids in SchemaFieldRows, which count from 0:
// Name is the seventh column of Texts and field 6 of topic 5.
QList<SchemaTable> MakeTables()
{
    const QStringList id{QStringLiteral("ID")};
    // Textgroups, Textsets and Wordsets share these columns, so an edit here alters all three and
    // has to be matched in the field rows of topics 2, 4 and 24. Index is an SQL keyword, so
    // statements have to quote it, as in [Index].
    const QList<CSqlColumnDef> groupLike{Long("ID"), Long("Index"), Long("State"), Text("Name"),
                                         Long("MemoID")};
    // Where ID alone names a row, the index has that one column. sys_Fields needs the topic as
    // well, since field ids start again at 0 in each topic, and sys_Values is indexed by topic,
    // field and object to find one field's value for one object. Textlinks and Wordlinks hold one
    // pair of set and member per row, which lets a text or code be in several sets.
    return {
        {QStringLiteral("sys_Setup"),
         {Text("Key", 128), Memo("Value"), Binary("Data")},
         {QStringLiteral("Key")}},
        {QStringLiteral("sys_Topics"),
         {Long("ID"), Text("Name"), Text("Source"), Text("SortField"), Text("NameFormat", 128),
          Text("FullNameFormat", 128), Text("AnnotationFormat", 128)},
         id},
        {QStringLiteral("sys_Fields"),
         {Long("TopicID"), Long("ID"), Text("Name"), Text("Source"), Long("Type"), Long("State"),
          Long("ParentTopicID")},
         {QStringLiteral("TopicID"), QStringLiteral("ID")}},
        {QStringLiteral("sys_Values"),
         {Long("TopicID"), Long("FieldID"), Long("ObjectID"), Text("Value")},
         {QStringLiteral("TopicID"), QStringLiteral("FieldID"), QStringLiteral("ObjectID")}},
        {QStringLiteral("Textgroups"), groupLike, id},
        {QStringLiteral("Textsets"), groupLike, id},
        {QStringLiteral("Texts"),
         {Long("ID"), Long("Index"), Long("GroupID"), Long("State"), Long("Type"), Binary("Text"),
          Text("Name"), Date("Date"), Long("Codes"), Long("Memos"), Long("MemoID"), Text("Author"),
          Long("Size")},
         id},
        {QStringLiteral("Textlinks"),
         {Long("ID"), Long("Index"), Long("SetID"), Long("TextID")},
         id},
        {QStringLiteral("Codewords"),
         {Long("ID"), Long("Index"), Long("WordID"), Long("State"), Long("Type"), Text("Name"),
          Long("MemoID"), Long("Codes"), Long("ActiveCodes"), Text("Author"), Date("Date"),
          Long("Variable")},
         id},
        {QStringLiteral("Wordsets"), groupLike, id},
        {QStringLiteral("Wordlinks"),
         {Long("ID"), Long("Index"), Long("SetID"), Long("WordID")},
         id},
        {QStringLiteral("Codings"),
         {Long("ID"), Long("TAID"), Long("Type"), Long("TextID"), Long("WordID"), Long("StartChar"),
          Long("FinishChar"), Long("StartPara"), Long("FinishPara"), Long("Weight"),
          Text("Preview"), Binary("Text"), Text("Author"), Date("Date"), Text("Comment"),
          Long("GroupID")},
         id},
        {QStringLiteral("Memos"),
         {Long("ID"), Long("GroupID"), Long("TextID"), Long("Paragraph"), Long("WordID"),
          Long("SetID"), Long("Type"), Long("Pos"), Text("Title"), Text("Author"), Date("Date"),
          Binary("Text"), Binary("Codewords"), Text("Preview")},
         id},
        {QStringLiteral("Links"),
         {Long("ID"), Long("TextID"), Long("StartChar"), Long("FinishChar"), Long("LinkID"),
          Binary("Text")},
         id},
        {QStringLiteral("sys_Models"),
         {Long("ID"), Text("Name"), Date("Date"), Text("Author"), Binary("Comment"),
          Binary("Data")},
         id},
    };
}

} // namespace

// The strings stand in ascending order, and as each has six digits, comparing them as text gives
// the same order. A new version has to keep to both.
QStringList SchemaVersions()
{
    return {QStringLiteral("010406"), QStringLiteral("020524"), QStringLiteral("020905"),
            QStringLiteral("030419"), QStringLiteral("040328"), QStringLiteral("050829"),
            QStringLiteral("060909"), QStringLiteral("061229"), QStringLiteral("080302")};
}

// The list is built on the first call, just once even with several threads, and then lasts as long
// as the program runs.
const QList<SchemaTable> &SchemaTables()
{
    static const QList<SchemaTable> tables = MakeTables();
    return tables;
}

// The result points into the static list, which does not change, so it stays valid and is not the
// caller's to delete. The name has to match exactly, including case: "texts" gives null.
const SchemaTable *FindSchemaTable(const QString &name)
{
    for (const SchemaTable &table : SchemaTables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// The ids have gaps and must not be renumbered alone, since SchemaFieldRows refers to them both as
// topic and as parent topic. Each name is also the name of a table in MakeTables; the sys_ tables
// have no topic.
const QList<SchemaTopicRow> &SchemaTopicRows()
{
    // In the name formats the numbers after $ line up with the field ids of the same topic: for
    // Texts, 2 is the Group field and 6 is Name. Moving a field to another id therefore means
    // changing these templates too. The doubled backslash is a single one in the stored text.
    static const QList<SchemaTopicRow> rows = {
        {2, "Textgroups", "Index", "$3", "$3", "$3"},
        {4, "Textsets", "Index", "$3", "$3", "$3"},
        {5, "Texts", "Index", "$6", "$2;\\;$6", "$2;\\;$6"},
        {6, "Textlinks", "Index", "$3", "$2;\\;$3", "$2;\\;$3"},
        {8, "Codewords", "Index", "$5", "$2;\\;$5", "$2;\\;$5"},
        {10, "Codings", "ID", "$4", "$4", "$4;&[;$9;]"},
        {11, "Memos", "ID", "", "", "$5;&;$6;&;$7;&;-----------------------------;&;$10"},
        {12, "Links", "ID", "", "", ""},
        {24, "Wordsets", "Index", "$3", "$3", "$3"},
        {25, "Wordlinks", "Index", "$3", "$2;\\;$3", "$2;\\;$3"},
    };
    return rows;
}

// Each row gives topic, field id, field name, source column, type, state and parent topic. Name
// and source can differ: field 2 of Codewords is called Parent but is read from the column WordID.
const QList<SchemaFieldRow> &SchemaFieldRows()
{
    // The last number is the topic whose rows the column refers to: GroupID of Texts has 2, for
    // Textgroups. It can be the field's own topic, as with WordID of Codewords (8), which lets
    // codes form a tree. A 0 only means that no parent topic is recorded; MemoID has 0 although it
    // names a memo.
    static const QList<SchemaFieldRow> rows = {
        {2, 0, "ID", "ID", 1, 9, 0},
        {2, 1, "Index", "Index", 1, 9, 0},
        {2, 2, "State", "State", 1, 9, 0},
        {2, 3, "Name", "Name", 2, 1, 0},
        {2, 4, "MemoID", "MemoID", 1, 9, 0},
        {4, 0, "ID", "ID", 1, 9, 0},
        {4, 1, "Index", "Index", 1, 9, 0},
        {4, 2, "State", "State", 1, 9, 0},
        {4, 3, "Name", "Name", 2, 1, 0},
        {4, 4, "MemoID", "MemoID", 1, 9, 0},
        {5, 0, "ID", "ID", 1, 9, 0},
        {5, 1, "Index", "Index", 1, 9, 0},
        {5, 2, "Group", "GroupID", 1, 1, 2},
        {5, 3, "State", "State", 1, 9, 0},
        {5, 4, "Type", "Type", 1, 33, 0},
        {5, 5, "Text", "Text", 6, 9, 0},
        {5, 6, "Name", "Name", 2, 1, 0},
        {5, 7, "Date", "Date", 5, 1, 0},
        {5, 8, "Codes", "Codes", 1, 1, 0},
        {5, 9, "Memos", "Memos", 1, 1, 0},
        {5, 10, "MemoID", "MemoID", 1, 9, 0},
        {5, 11, "Author", "Author", 2, 1, 0},
        {5, 12, "Size", "Size", 1, 1, 0},
        {6, 0, "ID", "ID", 1, 9, 0},
        {6, 1, "Index", "Index", 1, 9, 0},
        {6, 2, "SetID", "SetID", 1, 9, 4},
        {6, 3, "TextID", "TextID", 1, 9, 5},
        {8, 0, "ID", "ID", 1, 9, 0},
        {8, 1, "Index", "Index", 1, 1, 0},
        {8, 2, "Parent", "WordID", 1, 1, 8},
        {8, 3, "State", "State", 1, 9, 0},
        {8, 4, "Type", "Type", 1, 33, 0},
        {8, 5, "Name", "Name", 2, 1, 0},
        {8, 6, "MemoID", "MemoID", 1, 9, 0},
        {8, 7, "Codes", "Codes", 1, 1, 0},
        {8, 8, "ActiveCodes", "ActiveCodes", 1, 17, 0},
        {8, 9, "Author", "Author", 2, 1, 0},
        {8, 10, "Date", "Date", 5, 1, 0},
        {8, 11, "Variable", "Variable", 1, 9, 0},
        {24, 0, "ID", "ID", 1, 9, 0},
        {24, 1, "Index", "Index", 1, 9, 0},
        {24, 2, "State", "State", 1, 9, 0},
        {24, 3, "Name", "Name", 2, 1, 0},
        {24, 4, "MemoID", "MemoID", 1, 9, 0},
        {25, 0, "ID", "ID", 1, 9, 0},
        {25, 1, "Index", "Index", 1, 9, 0},
        {25, 2, "SetID", "SetID", 1, 9, 24},
        {25, 3, "WordID", "WordID", 1, 9, 8},
        {10, 0, "ID", "ID", 1, 9, 0},
        {10, 1, "TAID", "TAID", 1, 9, 0},
        {10, 2, "Type", "Type", 1, 33, 0},
        {10, 3, "Text", "TextID", 1, 1, 5},
        {10, 4, "Codeword", "WordID", 1, 1, 8},
        {10, 5, "StartChar", "StartChar", 1, 9, 0},
        {10, 6, "FinishChar", "FinishChar", 1, 9, 0},
        {10, 7, "Start", "StartPara", 1, 1, 0},
        {10, 8, "Finish", "FinishPara", 1, 1, 0},
        {10, 9, "Weight", "Weight", 1, 65, 0},
        {10, 10, "Preview", "Preview", 2, 1, 0},
        {10, 11, "Text", "Text", 6, 9, 0},
        {10, 12, "Author", "Author", 2, 1, 0},
        {10, 13, "Date", "Date", 5, 1, 0},
        {10, 14, "Comment", "Comment", 2, 65, 0},
        {10, 15, "Group", "GroupID", 1, 1, 2},
        {11, 0, "ID", "ID", 1, 9, 0},
        {11, 1, "GroupID", "GroupID", 1, 1, 2},
        {11, 2, "Text", "TextID", 1, 1, 5},
        {11, 3, "Paragraph", "Paragraph", 1, 1, 0},
        {11, 4, "Codeword", "WordID", 1, 1, 8},
        {11, 5, "SetID", "SetID", 1, 1, 4},
        {11, 6, "Type", "Type", 1, 33, 0},
        {11, 7, "Pos", "Pos", 1, 9, 0},
        {11, 8, "Title", "Title", 2, 1, 0},
        {11, 9, "Author", "Author", 2, 1, 0},
        {11, 10, "Date", "Date", 5, 1, 0},
        {11, 11, "Text", "Text", 6, 9, 0},
        {11, 12, "Codewords", "Codewords", 6, 9, 0},
        {11, 13, "Preview", "Preview", 2, 1, 0},
        {12, 0, "ID", "ID", 1, 9, 0},
        {12, 1, "TextID", "TextID", 1, 9, 5},
        {12, 2, "StartChar", "StartChar", 1, 9, 0},
        {12, 3, "FinishChar", "FinishChar", 1, 9, 0},
        {12, 4, "LinkID", "LinkID", 1, 9, 12},
        {12, 5, "Text", "Text", 6, 9, 0},
    };
    return rows;
}

// Turns a field type, as used in SchemaFieldRows, into a column definition. An unknown type
// returns false and leaves `column` untouched; a null `column` merely asks whether the type is
// known.
bool ColumnForFieldType(int fieldType, const QString &name, CSqlColumnDef *column)
{
    CSqlColumnDef def;
    def.name = name;
    // Field 7 of Texts has type 5 and so gets a Date column, just as MakeTables declares it. The
    // rows above use types 1, 2, 5 and 6 only. Types 2 and 3 differ in length alone.
    switch (fieldType) {
    case 1:
        def.type = SqlColumnType::Long;
        break;
    case 2:
        def.type = SqlColumnType::Text;
        def.size = 64;
        break;
    case 3:
        def.type = SqlColumnType::Text;
        def.size = 128;
        break;
    case 4:
        def.type = SqlColumnType::Double;
        break;
    case 5:
        def.type = SqlColumnType::Date;
        break;
    case 6:
        def.type = SqlColumnType::LongBinary;
        break;
    case 7:
        def.type = SqlColumnType::Memo;
        break;
    default:
        return false;
    }
    if (column)
        *column = def;
    return true;
}

// Makes the table first and then its index, as the index needs the table. If the index fails,
// nothing here removes the table again, so a caller that wants all or nothing has to undo it.
bool CreateSchemaTable(CSqlDatabase *db, const QString &name)
{
    const SchemaTable *table = FindSchemaTable(name);
    // An unknown name fails before the database is touched.
    if (!table)
        return false;
    CSqlTableDef def(db, table->name);
    return def.Create(table->columns) && def.CreateIndex(table->indexColumns);
}

// Writes the single row with this id and returns the result of that statement. False can also mean
// that there is no such topic, as with id 3.
bool InsertSchemaTopicRow(CSqlDatabase *db, int topicId)
{
    for (const SchemaTopicRow &row : SchemaTopicRows()) {
        if (row.id != topicId)
            continue;
        const QString name = QString::fromLatin1(row.name);
        // The name is bound twice, as Name and as Source, because a topic is called after its
        // table. Binding the templates as values keeps their backslashes and other signs out of
        // the SQL text.
        return db->Execute(
            QStringLiteral("INSERT INTO [sys_Topics] ([ID],[Name],[Source],[SortField],"
                           "[NameFormat],[FullNameFormat],[AnnotationFormat]) "
                           "VALUES (?1,?2,?3,?4,?5,?6,?7)"),
            {CSqlValue::FromInt(row.id), CSqlValue::FromText(name), CSqlValue::FromText(name),
             CSqlValue::FromText(QString::fromLatin1(row.sortField)),
             CSqlValue::FromText(QString::fromLatin1(row.nameFormat)),
             CSqlValue::FromText(QString::fromLatin1(row.fullNameFormat)),
             CSqlValue::FromText(QString::fromLatin1(row.annotationFormat))});
    }
    return false;
}

// The values have to stay in the order of ?1 to ?7. Neither the topic nor the parent topic is
// looked up here, so the caller answers for both.
bool InsertFieldRow(CSqlDatabase *db, const SchemaFieldRow &row)
{
    return db->Execute(
        QStringLiteral("INSERT INTO sys_Fields([TopicID], [ID], [Name], [Source], [Type], "
                       "[State], [ParentTopicID]) VALUES (?1,?2,?3,?4,?5,?6,?7)"),
        {CSqlValue::FromInt(row.topicId), CSqlValue::FromInt(row.id),
         CSqlValue::FromText(QString::fromLatin1(row.name)),
         CSqlValue::FromText(QString::fromLatin1(row.source)), CSqlValue::FromInt(row.type),
         CSqlValue::FromInt(row.state), CSqlValue::FromInt(row.parentTopicId)});
}

// Unlike InsertSchemaTopicRow, a topic without rows is no error here: nothing is written and the
// result is true. The first failed insert ends the work, and nothing here takes back the rows
// written before it.
bool InsertSchemaFieldRows(CSqlDatabase *db, int topicId)
{
    for (const SchemaFieldRow &row : SchemaFieldRows()) {
        // The whole list is walked, since its topics are not in ascending order (25 comes before
        // 10); the insert runs only for rows of the wanted topic.
        if (row.topicId == topicId && !InsertFieldRow(db, row))
            return false;
    }
    return true;
}
