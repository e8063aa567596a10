#pragma once

#include "platform/sql_dynaset.h"

#include "data/topic_store.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <vector>

class CDataEngine;
class CTopic;

// The stored bytes of one blob cell of a topic's rows (as CKeepPackedBlobs
// reads them: packed or not, as the file holds them), read in one pass over
// the table in file order, for a copy that wants them key by key in about
// that order. Reading them one key at a time would look each row up through
// the key's index again. Rows the pass goes by on its way to a key are kept
// until they are asked for, up to a limit of bytes; past it, and for a key
// the pass does not give, the caller reads the row by its key as before.
class CStoredBlobStream
{
public:
    // Only the `wanted` keys are kept on the way.
    CStoredBlobStream(CDataEngine *engine, const CTopic *topic, int fieldId,
                      const CIdArray &wanted, qint64 limitBytes = qint64(32) << 20);
    CStoredBlobStream(const CStoredBlobStream &) = delete;
    CStoredBlobStream &operator=(const CStoredBlobStream &) = delete;

    bool IsOpen() const { return m_open; }
    const CTopic *Topic() const { return m_topic; }
    // The cell's stored bytes (a null array for a null cell); false when the
    // pass cannot give them.
    bool Take(int key, QByteArray &bytes);

private:
    // Keys are small numbers as a rule: a flag per key; a hash for others.
    bool Wants(int key) const;
    void Forget(int key);

    const CTopic *m_topic;
    CSqlDynaset m_rows;
    std::vector<unsigned char> m_wantedFlags;
    QSet<int> m_wantedOther;
    QHash<int, QByteArray> m_kept;
    qint64 m_keptBytes = 0;
    qint64 m_limit;
    bool m_open = false;
};
