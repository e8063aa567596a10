#pragma once

#include "data/topic_listener.h"

#include <QHash>
#include <QList>

#include <initializer_list>

class CTopic;
class CTopicStore;

// Stands between some topics and their database engine while a cascading
// delete runs. Every deleted coding lowers the counters of its text and code,
// so one text or code would be written once per coding; here the writes of
// rows that already exist are collected, and each row is written once, in its
// final state, when the scope ends. Everything else passes straight through.
// Scopes nest: an inner one leaves the topics that an outer one holds to it.
class CDeferredRowWrites : public TopicListener
{
public:
    CDeferredRowWrites(CTopicStore &store, std::initializer_list<int> topicIds);
    // Writes the collected rows and gives the topics their engine back.
    ~CDeferredRowWrites() override;
    CDeferredRowWrites(const CDeferredRowWrites &) = delete;
    CDeferredRowWrites &operator=(const CDeferredRowWrites &) = delete;

    // Writes the collected rows now; false when the database refused one.
    bool Flush();

    bool SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow) override;
    bool SaveFieldValue(CTopic *topic, int key, const FieldCell &cell) override;
    bool DeleteRow(CTopic *topic, int key) override;
    bool LoadBlobFields(RowCursor *cursor) override;
    bool ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                         QList<QByteArray> &bytes) override;
    bool AddField(CTopic *topic, const FieldDef &definition) override;
    bool RenameField(int topicId, int fieldId, const QString &name) override;
    bool RetypeField(int topicId, int fieldId, int type) override;
    bool DeleteField(CTopic *topic, const FieldDef &definition) override;

private:
    struct Pending {
        CTopic *topic;
        int key;
        bool fullRow;
    };

    TopicListener *EngineOf(const CTopic *topic) const;

    QHash<CTopic *, TopicListener *> m_engines;
    // Rows in the order they were first written, and their place in that list.
    QList<Pending> m_pending;
    QHash<QPair<CTopic *, int>, int> m_index;
};
