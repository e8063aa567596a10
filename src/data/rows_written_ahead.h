#pragma once

#include "data/topic_listener.h"

#include "data/field_def.h"

#include <memory>
#include <vector>

class CDataEngine;
class CTopic;

// Rows of one topic written to the database on a thread of their own while
// the caller makes the next ones: a copy of many rows (a merge's codings)
// waits for the file only where the caller has nothing left to do. While it
// lives it stands between the topic and its engine. A row written with its
// rich texts is taken as SaveRow would write it (its values copied, so that
// the caller may go on changing memory) and handed on; every other call
// waits until the rows taken are in the file, then passes straight through.
// The first row the database refuses ends the taking: that write or a later
// one returns false with the reason in the database's error, and so does
// Finish. Where the rows cannot be written this way, or no thread can be
// had, everything passes straight through.
class CRowsWrittenAhead : public TopicListener
{
public:
    CRowsWrittenAhead(CDataEngine *engine, CTopic *topic);
    // Finishes and gives the topic its engine back.
    ~CRowsWrittenAhead() override;
    CRowsWrittenAhead(const CRowsWrittenAhead &) = delete;
    CRowsWrittenAhead &operator=(const CRowsWrittenAhead &) = delete;

    // Waits until every row taken is in the file; false when one was
    // refused (the reason is then the database's error).
    bool Finish();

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
    struct Batch;
    struct Writer;
    // Hands the rows taken so far on and waits until they are written.
    bool Drain();
    bool Refused();

    CTopic *m_topic;
    TopicListener *m_previous = nullptr;
    std::unique_ptr<Writer> m_writer; // null: everything passes through
    std::vector<FieldCell> m_fields;  // the written fields, as the rows are taken
    std::unique_ptr<Batch> m_filling;
    bool m_told = false; // the refusal is in the database's error
};
