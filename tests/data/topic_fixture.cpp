#include "topic_fixture.h"

#include "data/project_schema.h"

void BuildProjectTopics(CTopicStore &store, TopicListener *listener)
{
    for (const SchemaTopicRow &t : SchemaTopicRows()) {
        CTopic *topic = store.CreateTopic(t.id);
        topic->SetName(t.name);
        topic->SetSource(t.name);
        topic->SetSortField(t.sortField);
        topic->SetTemplate(t.nameFormat, TEMPLATE_NAME);
        topic->SetTemplate(t.fullNameFormat, TEMPLATE_FULL_NAME);
        topic->SetTemplate(t.annotationFormat, TEMPLATE_ANNOTATION);
    }
    for (const SchemaFieldRow &f : SchemaFieldRows())
        store.GetTopic(f.topicId)->AddField(
            FieldDef(f.id, f.name, f.source, f.type, f.state, f.parentTopicId));
    for (const SchemaTopicRow &t : SchemaTopicRows())
        store.GetTopic(t.id)->SetListener(listener);
}

int AddRow(CTopicStore &store, int topic, std::initializer_list<std::pair<int, int>> cells,
           const QString &name, int nameField)
{
    RowCursor row;
    if (!store.NewRow(topic, row, 0))
        return 0;
    for (const auto &cell : cells)
        row.SetInt(cell.first, cell.second);
    if (nameField >= 0)
        row.SetText(nameField, name);
    const int key = row.GetKey();
    return row.WriteRow(false, false) ? key : 0;
}
