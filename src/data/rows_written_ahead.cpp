#include "data/rows_written_ahead.h"

#include "data/data_engine.h"
#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/text_table.h"
#include "data/topic.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr int ROWS_PER_BATCH = 256;
constexpr int BATCHES = 4; // with the caller, queued and being written at most
} // namespace

// Rows as SaveRow would write them, with everything they point at their
// own: their texts in a table of the batch, their rich texts held here.
struct CRowsWrittenAhead::Batch {
    std::vector<unsigned char> rows; // one after another, each a row's width
    std::vector<QByteArray> blobs;   // reserved: the rows point into it
    CTextTable texts;
    int count = 0;

    void Clear()
    {
        rows.clear();
        blobs.clear();
        texts.Reset();
        count = 0;
    }
};

struct CRowsWrittenAhead::Writer {
    CSqlDatabase *database = nullptr;
    sqlite3_stmt *stmt = nullptr;
    std::vector<FieldCell> cells; // the written fields, the cells SaveRow binds
    int width = 0;
    int blobCells = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Batch>> queued; // for the thread to write
    std::deque<std::unique_ptr<Batch>> spare;  // for the caller to fill
    bool writing = false;
    bool stop = false;
    std::atomic<bool> refused{false};
    int rc = SQLITE_OK;
    QString reason;
    std::thread thread;

    void Run()
    {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || !queued.empty(); });
                if (queued.empty())
                    return;
                batch = std::move(queued.front());
                queued.pop_front();
                writing = true;
            }
            // After a refusal nothing more is written: the caller's run ends.
            bool ok = true;
            int code = SQLITE_OK;
            QString why;
            if (!refused)
                ok = Write(*batch, code, why);
            batch->Clear();
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!ok && !refused) {
                    refused = true;
                    rc = code;
                    reason = why;
                }
                writing = false;
                spare.push_back(std::move(batch));
            }
            changed.notify_all();
        }
    }

    bool Write(Batch &batch, int &code, QString &why)
    {
        sqlite3 *db = database->Handle();
        // The connection is held for the whole batch, so that its calls do
        // not each take and give back the library's lock.
        sqlite3_mutex *held = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(held);
        bool ok = true;
        for (int r = 0; ok && r < batch.count; ++r) {
            unsigned char *row = batch.rows.data() + std::size_t(r) * std::size_t(width);
            for (std::size_t i = 0; ok && i < cells.size(); ++i) {
                FieldCell &cell = cells[i];
                cell.m_cell = row + cell.m_offset;
                if (cell.m_type == FIELD_TYPE_TEXT || cell.m_type == FIELD_TYPE_LONGTEXT)
                    cell.m_texts = &batch.texts;
                if (!CDataEngine::BindCell(stmt, int(i) + 1, cell, true)) {
                    code = sqlite3_errcode(db);
                    ok = false;
                }
            }
            if (ok) {
                code = sqlite3_step(stmt);
                ok = code == SQLITE_DONE;
            }
            sqlite3_reset(stmt);
        }
        if (!ok)
            why = database->EngineMessage(code);
        sqlite3_clear_bindings(stmt);
        sqlite3_mutex_leave(held);
        return ok;
    }
};

CRowsWrittenAhead::CRowsWrittenAhead(CDataEngine *engine, CTopic *topic)
    : m_engine(engine), m_topic(topic)
{
    if (!engine || !topic || topic->GetListener() != engine)
        return;
    auto writer = std::make_unique<Writer>();
    writer->database = engine->GetDatabase();
    writer->width = topic->GetRowWidth();
    QString sql;
    if (!engine->RowUpsert(topic, sql, writer->cells) ||
        sqlite3_prepare16_v2(writer->database->Handle(), sql.utf16(), int(sql.size() * 2),
                             &writer->stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(writer->stmt);
        return;
    }
    for (const FieldCell &cell : writer->cells)
        writer->blobCells += cell.m_type == FIELD_TYPE_BLOB ? 1 : 0;
    // The caller's own copy: the thread points its cells at each row it writes.
    m_fields = writer->cells;
    for (int i = 0; i < BATCHES; ++i) {
        auto batch = std::make_unique<Batch>();
        batch->rows.reserve(std::size_t(ROWS_PER_BATCH) * std::size_t(writer->width));
        batch->blobs.reserve(std::size_t(ROWS_PER_BATCH) * std::size_t(writer->blobCells));
        writer->spare.push_back(std::move(batch));
    }
    try {
        Writer *running = writer.get();
        writer->thread = std::thread([running] { running->Run(); });
    } catch (const std::system_error &) {
        sqlite3_finalize(writer->stmt);
        return;
    }
    m_writer = std::move(writer);
    m_previous = engine;
    topic->SetListener(this);
}

CRowsWrittenAhead::~CRowsWrittenAhead()
{
    Finish();
}

bool CRowsWrittenAhead::Finish()
{
    if (!m_writer)
        return !m_told;
    Drain();
    {
        const std::lock_guard<std::mutex> lock(m_writer->mutex);
        m_writer->stop = true;
    }
    m_writer->changed.notify_all();
    m_writer->thread.join();
    sqlite3_finalize(m_writer->stmt);
    const bool ok = !Refused();
    m_filling.reset();
    m_writer.reset();
    m_topic->SetListener(m_previous);
    return ok;
}

bool CRowsWrittenAhead::Drain()
{
    if (!m_writer)
        return true;
    std::unique_lock<std::mutex> lock(m_writer->mutex);
    if (m_filling && m_filling->count > 0)
        m_writer->queued.push_back(std::move(m_filling));
    m_writer->changed.notify_all();
    m_writer->changed.wait(lock, [&] { return m_writer->queued.empty() && !m_writer->writing; });
    return !m_writer->refused;
}

bool CRowsWrittenAhead::Refused()
{
    bool refused;
    int rc;
    QString reason;
    {
        const std::lock_guard<std::mutex> lock(m_writer->mutex);
        refused = m_writer->refused;
        rc = m_writer->rc;
        reason = m_writer->reason;
    }
    if (refused && !m_told) {
        m_told = true;
        m_writer->database->Fail(rc, reason);
    }
    return refused;
}

bool CRowsWrittenAhead::SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow)
{
    if (!m_writer || !cursor || cursor->GetTopic() != m_topic || !withBlobs || fullRow ||
        cursor->GetRowSize() != m_writer->width) {
        if (!Drain()) {
            Refused();
            return false;
        }
        return m_previous->SaveRow(cursor, withBlobs, fullRow);
    }
    if (m_writer->refused.load(std::memory_order_relaxed)) {
        Refused();
        return false;
    }
    if (!m_filling) {
        std::unique_lock<std::mutex> lock(m_writer->mutex);
        m_writer->changed.wait(lock, [&] { return !m_writer->spare.empty(); });
        m_filling = std::move(m_writer->spare.front());
        m_writer->spare.pop_front();
    }
    // The row as it is now, its texts and rich texts copied: the caller
    // goes on changing memory while the thread writes it.
    Batch &batch = *m_filling;
    const unsigned char *source = cursor->GetRowData();
    const std::size_t at = batch.rows.size();
    batch.rows.insert(batch.rows.end(), source, source + m_writer->width);
    unsigned char *row = batch.rows.data() + at;
    for (const FieldCell &field : m_fields) {
        unsigned char *cell = row + field.m_offset;
        if (field.m_type == FIELD_TYPE_TEXT || field.m_type == FIELD_TYPE_LONGTEXT) {
            CTextTable::Handle handle = 0;
            std::memcpy(&handle, cell, sizeof handle);
            if (field.m_texts)
                handle = batch.texts.AddFrom(*field.m_texts, handle);
            std::memcpy(cell, &handle, sizeof handle);
        } else if (field.m_type == FIELD_TYPE_BLOB) {
            QByteArray *bytes = nullptr;
            std::memcpy(&bytes, cell, sizeof bytes);
            if (bytes) {
                batch.blobs.push_back(*bytes);
                bytes = &batch.blobs.back();
            }
            std::memcpy(cell, &bytes, sizeof bytes);
        }
    }
    if (++batch.count == ROWS_PER_BATCH) {
        {
            const std::lock_guard<std::mutex> lock(m_writer->mutex);
            m_writer->queued.push_back(std::move(m_filling));
        }
        m_writer->changed.notify_all();
    }
    return true;
}

bool CRowsWrittenAhead::SaveFieldValue(CTopic *topic, int key, const FieldCell &cell)
{
    Drain();
    return m_previous->SaveFieldValue(topic, key, cell);
}

bool CRowsWrittenAhead::DeleteRow(CTopic *topic, int key)
{
    Drain();
    return m_previous->DeleteRow(topic, key);
}

bool CRowsWrittenAhead::LoadBlobFields(RowCursor *cursor)
{
    Drain();
    return m_previous->LoadBlobFields(cursor);
}

bool CRowsWrittenAhead::ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                                        QList<QByteArray> &bytes)
{
    Drain();
    return m_previous->ReadStoredBlobs(topic, fieldId, keys, bytes);
}

bool CRowsWrittenAhead::AddField(CTopic *topic, const FieldDef &definition)
{
    Drain();
    return m_previous->AddField(topic, definition);
}

bool CRowsWrittenAhead::RenameField(int topicId, int fieldId, const QString &name)
{
    Drain();
    return m_previous->RenameField(topicId, fieldId, name);
}

bool CRowsWrittenAhead::RetypeField(int topicId, int fieldId, int type)
{
    Drain();
    return m_previous->RetypeField(topicId, fieldId, type);
}

bool CRowsWrittenAhead::DeleteField(CTopic *topic, const FieldDef &definition)
{
    Drain();
    return m_previous->DeleteField(topic, definition);
}
