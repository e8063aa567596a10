#pragma once

#include <QString>

#include <vector>

#include "data/object_ref.h"
#include "data/row_cursor.h"
#include "data/topic_listener.h"
#include "data/topic_store.h"

// A listener that records what a topic told it and refuses on request.
class FakeListener : public TopicListener
{
public:
    bool refuseSaveRow = false;
    bool refuseAddField = false;
    bool refuseDeleteField = false;
    bool answer = true; // result of the operations that run after memory changed
    int saveRows = 0;
    int savedValues = 0;
    std::vector<std::pair<int, int>> deletedRows;
    QByteArray blobToLoad;

    bool SaveRow(RowCursor *, bool, bool) override
    {
        ++saveRows;
        return !refuseSaveRow;
    }
    bool SaveFieldValue(CTopic *, int, const FieldCell &) override
    {
        ++savedValues;
        return answer;
    }
    bool DeleteRow(CTopic *topic, int key) override
    {
        deletedRows.emplace_back(topic->GetId(), key);
        return answer;
    }
    bool LoadBlobFields(RowCursor *cursor) override
    {
        FieldCell cell;
        for (int i = 0; i < cursor->GetFieldCount(); ++i) {
            if (cursor->GetFieldAt(i, cell) && cell.m_type == FIELD_TYPE_BLOB &&
                !blobToLoad.isEmpty())
                cell.SetBlob(new QByteArray(blobToLoad));
        }
        return true;
    }
    bool AddField(CTopic *, const FieldDef &) override { return !refuseAddField; }
    bool RenameField(int, int, const QString &) override { return answer; }
    bool RetypeField(int, int, int) override { return answer; }
    bool DeleteField(CTopic *, const FieldDef &) override { return !refuseDeleteField; }
};

// The stored topics with the fields and templates of a new project.
void BuildProjectTopics(CTopicStore &store, TopicListener *listener = nullptr);

// Makes a row with the given integer cells (field id, value) and writes it.
int AddRow(CTopicStore &store, int topic, std::initializer_list<std::pair<int, int>> cells,
           const QString &name = QString(), int nameField = -1);
