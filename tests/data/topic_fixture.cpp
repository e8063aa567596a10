/*
 * Sets up a project's topics in memory from two tables, one for the topics and one for their
 * fields, and adds rows to them for the tests. BuildProjectTopics has to run on a store before
 * AddRow can make rows in these topics. Tests address cells by the field ids of the table, so
 * renumbering a field here changes what their calls mean.
 */
#include "topic_fixture.h"

namespace
{

// The topic says where the field goes; the other values are passed to FieldDef in this order. A
// nonzero parent is the topic whose row ids the field holds: field 3 of topic 10 links a coding to
// a row of topic 5.
struct FieldRow {
    int topic, id;
    const char *name, *source;
    int type, state, parent;
};

// Names are not unique within a topic: topic 10 has "Text" both as field 3, the link, and as field
// 11, so ids are the sure way to tell them apart. Field 2 of topic 8 links to topic 8 itself,
// which lets code words nest.
const FieldRow FIELDS[] = {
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

// The sort field is given by name, while the numbers after $ in the formats match field ids: $6
// for topic 5 is its Name field.
struct TopicRow {
    int id;
    const char *name, *sortField, *nameFormat, *fullNameFormat, *annotationFormat;
};

// Each topic used in FIELDS needs a row here, because the fields are added to the topic found by
// id without a check for null.
const TopicRow TOPICS[] = {
    {2, "Textgroups", "Index", "$3", "$3", "$3"},
    {4, "Textsets", "Index", "$3", "$3", "$3"},
    {5, "Texts", "Index", "$6", "$2;\\;$6", "$2;\\;$6"},
    {6, "Textlinks", "Index", "$3", "$2;\\;$3", "$2;\\;$3"},
    {8, "Codewords", "Index", "$5", "$2;\\;$5", "$2;\\;$5"},
    {10, "Codings", "ID", "$4", "$4", "$4;&[;$9;]"},
    {11, "Memos", "ID", "", "", "$5;&;$6;&;$7;&;-----------------------------;&;$10"},
    {12, "Links", "ID", "", "", ""},
};

} // namespace

// The order matters: topics first, then their fields, and the listener last, so that it neither
// hears of the fields being added nor can refuse them.
void BuildProjectTopics(CTopicStore &store, TopicListener *listener)
{
    for (const TopicRow &t : TOPICS) {
        CTopic *topic = store.CreateTopic(t.id);
        topic->SetName(t.name);
        topic->SetSource(t.name);
        topic->SetSortField(t.sortField);
        topic->SetTemplate(t.nameFormat, TEMPLATE_NAME);
        topic->SetTemplate(t.fullNameFormat, TEMPLATE_FULL_NAME);
        topic->SetTemplate(t.annotationFormat, TEMPLATE_ANNOTATION);
    }
    for (const FieldRow &f : FIELDS)
        store.GetTopic(f.topic)->AddField(
            FieldDef(f.id, f.name, f.source, f.type, f.state, f.parent));
    for (const TopicRow &t : TOPICS)
        store.GetTopic(t.id)->SetListener(listener);
}

// Returns the key of the new row, or 0 if the row could not be made or written. AddRow(store, 5,
// {{2, group}}, "Text", 6) makes a text linked to the group and puts its name in field 6.
int AddRow(CTopicStore &store, int topic, std::initializer_list<std::pair<int, int>> cells,
           const QString &name, int nameField)
{
    RowCursor row;
    // Key 0 leaves the choice of a free key to the store.
    if (!store.NewRow(topic, row, 0))
        return 0;
    for (const auto &cell : cells)
        row.SetInt(cell.first, cell.second);
    // Field id 0 is valid, so a negative number means that no name is set.
    if (nameField >= 0)
        row.SetText(nameField, name);
    // Taken before the write, so the result does not depend on what the cursor holds afterwards.
    const int key = row.GetKey();
    return row.WriteRow(false, false) ? key : 0;
}
