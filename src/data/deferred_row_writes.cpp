/*
 * Holds back row writes by taking the listener's place on the chosen topics and keeping each
 * topic's former listener in m_engines. SaveRow queues a row by topic and key, not by its
 * contents, and Flush reads it from the topic again, so the engine gets the values current at that
 * moment. The other calls look up the engine and go on at once, returning false for a topic not
 * held here.
 */
#include "data/deferred_row_writes.h"

#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_store.h"

// The topics must outlive this object: it keeps their pointers and calls them again in the
// destructor.
CDeferredRowWrites::CDeferredRowWrites(CTopicStore &store, std::initializer_list<int> topicIds)
{
    for (int id : topicIds) {
        CTopic *topic = store.GetTopic(id);
        // A topic that an enclosing scope already holds back stays with it:
        // the outermost scope writes each row once, when it ends.
        if (!topic || !topic->GetListener() || m_engines.contains(topic) ||
            dynamic_cast<CDeferredRowWrites *>(topic->GetListener()))
            continue;
        // Stored before it is replaced: read afterwards, the listener would be this object, and
        // forwarded calls would come back here without end.
        m_engines.insert(topic, topic->GetListener());
        topic->SetListener(this);
    }
}

CDeferredRowWrites::~CDeferredRowWrites()
{
    // The result is dropped here, so a caller that must know of a refused write calls Flush itself
    // beforehand.
    Flush();
    for (auto it = m_engines.cbegin(); it != m_engines.cend(); ++it)
        it.key()->SetListener(it.value());
}

bool CDeferredRowWrites::Flush()
{
    bool ok = true;
    RowCursor row;
    for (const Pending &pending : m_pending) {
        // A row that a later step deleted has already left the database.
        if (!pending.topic->ReadRow(pending.key, row, false))
            continue;
        // The save stands before "&& ok" so that rows after a refused one are still written.
        if (TopicListener *engine = EngineOf(pending.topic))
            ok = engine->SaveRow(&row, false, pending.fullRow) && ok;
    }
    row.Free();
    // Emptied even after a refusal, so a second Flush does not try that row again.
    m_pending.clear();
    m_index.clear();
    return ok;
}

TopicListener *CDeferredRowWrites::EngineOf(const CTopic *topic) const
{
    return m_engines.value(const_cast<CTopic *>(topic), nullptr);
}

bool CDeferredRowWrites::SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow)
{
    CTopic *topic = cursor ? cursor->GetTopic() : nullptr;
    TopicListener *engine = EngineOf(topic);
    // A null cursor or topic ends here too, since m_engines holds no null key; the code below
    // relies on it.
    if (!engine)
        return false;
    // New rows and rows with rich text go at once; only changes of rows the
    // database already holds can wait.
    if (withBlobs || !topic->HasKey(cursor->GetKey()))
        return engine->SaveRow(cursor, withBlobs, fullRow);
    const QPair<CTopic *, int> id(topic, cursor->GetKey());
    const auto it = m_index.constFind(id);
    if (it == m_index.cend()) {
        // The position stays valid because entries are only appended until Flush clears list and
        // index together. A row saved with fullRow false, true, false is one entry with fullRow
        // true.
        m_index.insert(id, int(m_pending.size()));
        m_pending.append({topic, cursor->GetKey(), fullRow});
    } else if (fullRow) {
        m_pending[*it].fullRow = true;
    }
    return true;
}

bool CDeferredRowWrites::SaveFieldValue(CTopic *topic, int key, const FieldCell &cell)
{
    TopicListener *engine = EngineOf(topic);
    return engine && engine->SaveFieldValue(topic, key, cell);
}

// A queued save of the row stays in the list; Flush drops it when the topic no longer has the row.
bool CDeferredRowWrites::DeleteRow(CTopic *topic, int key)
{
    TopicListener *engine = EngineOf(topic);
    return engine && engine->DeleteRow(topic, key);
}

bool CDeferredRowWrites::LoadBlobFields(RowCursor *cursor)
{
    TopicListener *engine = EngineOf(cursor ? cursor->GetTopic() : nullptr);
    return engine && engine->LoadBlobFields(cursor);
}

bool CDeferredRowWrites::ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                                         QList<QByteArray> &bytes)
{
    TopicListener *engine = EngineOf(topic);
    return engine && engine->ReadStoredBlobs(topic, fieldId, keys, bytes);
}

bool CDeferredRowWrites::AddField(CTopic *topic, const FieldDef &definition)
{
    TopicListener *engine = EngineOf(topic);
    return engine && engine->AddField(topic, definition);
}

// Only the id is given here, so the held topics are searched instead of looked up by pointer.
bool CDeferredRowWrites::RenameField(int topicId, int fieldId, const QString &name)
{
    for (auto it = m_engines.cbegin(); it != m_engines.cend(); ++it) {
        if (it.key()->GetId() == topicId)
            return it.value()->RenameField(topicId, fieldId, name);
    }
    return false;
}

bool CDeferredRowWrites::RetypeField(int topicId, int fieldId, int type)
{
    for (auto it = m_engines.cbegin(); it != m_engines.cend(); ++it) {
        if (it.key()->GetId() == topicId)
            return it.value()->RetypeField(topicId, fieldId, type);
    }
    return false;
}

bool CDeferredRowWrites::DeleteField(CTopic *topic, const FieldDef &definition)
{
    TopicListener *engine = EngineOf(topic);
    return engine && engine->DeleteField(topic, definition);
}
