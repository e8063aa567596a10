/*
 * Serves the stored blobs of a wanted set of rows from one forward pass over a table, in place of
 * one query per row. The constructor notes the wanted keys and opens the pass; Take advances it to
 * the requested key and keeps the wanted blobs it passes for later calls. The pass never goes
 * back, so keys asked for roughly in table order keep little in memory. A false from Take means
 * the caller must get the blob another way.
 */
#include "data/stored_blob_stream.h"

#include "data/data_engine.h"
#include "data/field_def.h"
#include "data/topic.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

CStoredBlobStream::CStoredBlobStream(CDataEngine *engine, const CTopic *topic, int fieldId,
                                     const CIdArray &wanted, qint64 limitBytes)
    : m_topic(topic), m_rows(engine ? engine->GetDatabase() : nullptr), m_limit(limitBytes)
{
    int largest = 0;
    for (int key : wanted)
        largest = std::max(largest, key);
    // Flags cost one byte per key up to the largest, so they are used only while that stays in
    // proportion: 1000 wanted keys allow a largest key of 8000, and fewer than 512 still allow
    // 4096. Beyond that the flags stay empty and the set takes every key.
    const qint64 dense = std::max<qint64>(4096, 8 * qint64(wanted.size()));
    if (largest <= dense)
        m_wantedFlags.assign(size_t(largest) + 1, 0);
    for (int key : wanted) {
        if (key >= 0 && size_t(key) < m_wantedFlags.size())
            m_wantedFlags[size_t(key)] = 1;
        else
            m_wantedOther.insert(key);
    }

    const FieldDef *key = topic ? topic->FindField(0) : nullptr;
    const FieldDef *blob = topic ? topic->FindField(fieldId) : nullptr;
    if (!engine || !engine->GetDatabase() || !key || !blob || blob->m_type != FIELD_TYPE_BLOB ||
        (blob->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)))
        return;
    // A row read by key brings every blob cell along; this pass brings one.
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (def != blob && def->m_type == FIELD_TYPE_BLOB &&
            !(def->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)))
            return;
    }
    const QString table = CSqlDatabase::QuoteName(topic->GetSource());
    const QString keyColumn = CSqlDatabase::QuoteName(key->m_source);
    const QString blobColumn = CSqlDatabase::QuoteName(blob->m_source);
    if (table.isEmpty() || keyColumn.isEmpty() || blobColumn.isEmpty())
        return;
    // A column the table lacks fails here: the rows are then read by key.
    m_open = m_rows.Open(QStringLiteral("SELECT %1,%2 FROM %3;").arg(keyColumn, blobColumn, table));
}

bool CStoredBlobStream::Wants(int key) const
{
    if (key >= 0 && size_t(key) < m_wantedFlags.size())
        return m_wantedFlags[size_t(key)] != 0;
    return m_wantedOther.contains(key);
}

void CStoredBlobStream::Forget(int key)
{
    if (key >= 0 && size_t(key) < m_wantedFlags.size())
        m_wantedFlags[size_t(key)] = 0;
    else
        m_wantedOther.remove(key);
}

bool CStoredBlobStream::Take(int key, QByteArray &bytes)
{
    if (const auto kept = m_kept.find(key); kept != m_kept.end()) {
        bytes = std::move(kept.value());
        m_keptBytes -= bytes.size();
        m_kept.erase(kept);
        return true;
    }
    if (!m_open || !Wants(key))
        return false;
    // The limit is tested before a row is read, so one value can overshoot it: with a limit of 100
    // and 90 kept, a 50-byte blob still goes in. Reading then pauses until kept blobs are taken.
    while (!m_rows.IsEOF() && m_keptBytes <= m_limit) {
        sqlite3_stmt *stmt = m_rows.GetStatement();
        const int rowKey = sqlite3_column_int(stmt, m_rows.StatementColumn(0));
        const int column = m_rows.StatementColumn(1);
        // As a blob cell reads it: a null stays null, anything else is
        // taken as stored.
        QByteArray value;
        if (sqlite3_column_type(stmt, column) != SQLITE_NULL)
            value = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                               sqlite3_column_bytes(stmt, column));
        const bool found = rowKey == key;
        const bool keep = !found && Wants(rowKey) && !m_kept.contains(rowKey);
        // The value was copied above because SQLite's column pointers do not survive a step. At
        // the last row the pass closes, but the row just read is still delivered or kept below.
        if (!m_rows.MoveNext())
            m_open = false;
        if (found) {
            Forget(key);
            bytes = std::move(value);
            return true;
        }
        if (keep) {
            m_keptBytes += value.size();
            m_kept.insert(rowKey, std::move(value));
        }
        if (!m_open)
            break;
    }
    return false;
}
