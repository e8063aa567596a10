/*
 * Lets a caller save many rows of one topic without waiting for the database. The object puts
 * itself in the engine's place as the topic's listener; SaveRow copies each row into a batch, and
 * a thread writes full batches with prepared statements and gives them back for reuse. Calls that
 * cannot be batched first wait until the queued rows are used up, then go to the engine, which
 * keeps the order of changes. A refused write shows only in a later SaveRow or in Finish, which
 * also ends the thread and puts the engine back as listener.
 */
#include "data/rows_written_ahead.h"

#include "data/batch_hand_off.h"
#include "data/data_engine.h"
#include "data/field_def.h"
#include "data/row_cursor.h"
#include "data/text_table.h"
#include "data/topic.h"
#include "platform/sql_database.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// With 4 batches, at most 4 * 256 = 1024 copied rows are held at once.
constexpr int ROWS_PER_BATCH = 256;
constexpr int BATCHES = 4; // with the caller, queued and being written at most
} // namespace

// Rows as SaveRow would write them, with everything they point at their
// own: their texts in a table of the batch, their rich texts held here.
struct CRowsWrittenAhead::Batch {
    std::vector<unsigned char> rows; // one after another, each a row's width
    // Appending to a deque leaves earlier elements where they are; a vector could move them and
    // leave the rows with stale pointers.
    std::deque<QByteArray> blobs;    // the rows point into it as it grows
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
    sqlite3_stmt *oneRow = nullptr;
    sqlite3_stmt *manyRows = nullptr; // `rows` rows at once, or none
    int rows = 0;
    std::vector<FieldCell> cells; // the written fields, the cells SaveRow binds
    int width = 0;

    // Finalizing a null statement does nothing, so this also serves a Writer whose preparation
    // stopped halfway. The thread must have been joined or never started, since destroying a
    // joinable std::thread ends the program.
    ~Writer()
    {
        sqlite3_finalize(oneRow);
        sqlite3_finalize(manyRows);
    }

    CBatchHandOff<Batch> handOff{BATCHES};
    // Set once, by the thread, after `rc` and `reason`.
    std::atomic<bool> refused{false};
    int rc = SQLITE_OK;
    QString reason;
    std::thread thread;

    void Run()
    {
        while (std::unique_ptr<Batch> batch = handOff.TakeHanded()) {
            // After a refusal nothing more is written: the caller's run ends.
            int code = SQLITE_OK;
            QString why;
            // Batches are still taken and given back after a refusal, so that a caller waiting in
            // Drain is released. The acquire load in the caller pairs with the release store
            // below, which makes rc and reason readable there.
            if (!refused.load(std::memory_order_acquire) && !Write(*batch, code, why)) {
                rc = code;
                reason = why;
                refused.store(true, std::memory_order_release);
            }
            batch->Clear();
            handOff.GiveBack(std::move(batch));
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
        // With 256 rows in the batch and 100 to a statement, two large statements write 200 rows
        // and the one-row statement runs 56 times. The large one cannot take a shorter rest, as
        // its parameters for the other rows would have no values.
        for (int first = 0; ok && first < batch.count;) {
            // As many rows to a statement as it takes, the rest one by one.
            const bool many = manyRows && batch.count - first >= rows;
            sqlite3_stmt *stmt = many ? manyRows : oneRow;
            const int count = many ? rows : 1;
            // SQLite counts parameters from 1, and the index runs on across the rows of one
            // statement: with 5 cells, the second row starts at 6.
            int index = 1;
            for (int r = first; ok && r < first + count; ++r) {
                unsigned char *row = batch.rows.data() + std::size_t(r) * std::size_t(width);
                for (FieldCell &cell : cells) {
                    cell.m_cell = row + cell.m_offset;
                    // SaveRow has replaced the row's handles by handles of the batch's table, so
                    // they must not be looked up in the topic's.
                    if (cell.m_type == FIELD_TYPE_TEXT || cell.m_type == FIELD_TYPE_LONGTEXT)
                        cell.m_texts = &batch.texts;
                    if (!CDataEngine::BindCell(stmt, index++, cell, true)) {
                        code = sqlite3_errcode(db);
                        ok = false;
                        break;
                    }
                }
            }
            if (ok) {
                code = sqlite3_step(stmt);
                ok = code == SQLITE_DONE;
            }
            // A statement that has been stepped must be reset before it takes new values.
            sqlite3_reset(stmt);
            first += count;
        }
        if (!ok)
            why = database->EngineMessage(code);
        // No binding may outlast the batch, whose memory Run clears next.
        sqlite3_clear_bindings(oneRow);
        if (manyRows)
            sqlite3_clear_bindings(manyRows);
        sqlite3_mutex_leave(held);
        return ok;
    }
};

// Every early return leaves m_writer null and the topic's listener as it was, so rows are then
// saved by the engine directly. The listener is replaced last, once the thread is running.
CRowsWrittenAhead::CRowsWrittenAhead(CDataEngine *engine, CTopic *topic) : m_topic(topic)
{
    if (!engine || !topic || topic->GetListener() != engine)
        return;
    auto writer = std::make_unique<Writer>();
    writer->database = engine->GetDatabase();
    writer->width = topic->GetRowWidth();
    CDataEngine::RowUpsertStatements statements;
    if (!engine->RowUpsert(topic, statements))
        return;
    auto prepare = [&writer](const QString &sql, sqlite3_stmt **stmt) {
        // The length is in bytes, two for each UTF-16 unit.
        return sqlite3_prepare16_v2(writer->database->Handle(), sql.utf16(), int(sql.size() * 2),
                                    stmt, nullptr) == SQLITE_OK;
    };
    if (!prepare(statements.oneRow, &writer->oneRow) ||
        (!statements.manyRows.isEmpty() && !prepare(statements.manyRows, &writer->manyRows)))
        return;
    writer->rows = statements.rows;
    writer->cells = std::move(statements.cells);
    // The caller's own copy: the thread points its cells at each row it writes.
    m_fields = writer->cells;
    try {
        // The thread keeps a plain pointer; moving the unique_ptr into m_writer below does not
        // move the Writer itself.
        Writer *running = writer.get();
        writer->thread = std::thread([running] { running->Run(); });
    } catch (const std::system_error &) {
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

// The outcome is read after the join and before the writer goes, as the error is kept in it. A
// second call, such as the destructor's, only repeats whether a refusal was reported.
bool CRowsWrittenAhead::Finish()
{
    if (!m_writer)
        return !m_told;
    Drain();
    m_writer->handOff.Stop();
    m_writer->thread.join();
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
    if (m_filling && m_filling->count > 0)
        m_writer->handOff.Hand(std::move(m_filling));
    m_writer->handOff.WaitUntilUsed();
    return !m_writer->refused.load(std::memory_order_acquire);
}

// Passes the thread's error to the database object on the caller's thread, and only once. It needs
// m_writer; SaveRow keeps to that because Drain returns true without one.
bool CRowsWrittenAhead::Refused()
{
    const bool refused = m_writer->refused.load(std::memory_order_acquire);
    if (refused && !m_told) {
        m_told = true;
        m_writer->database->Fail(m_writer->rc, m_writer->reason);
    }
    return refused;
}

bool CRowsWrittenAhead::SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow)
{
    // Only rows that fit the prepared statements are batched. Others wait for the queue, so that
    // an older copy of the same row cannot overwrite them later.
    if (!m_writer || !cursor || cursor->GetTopic() != m_topic || !withBlobs || fullRow ||
        cursor->GetRowSize() != m_writer->width) {
        if (!Drain()) {
            Refused();
            return false;
        }
        return m_previous->SaveRow(cursor, withBlobs, fullRow);
    }
    if (Refused())
        return false;
    if (!m_filling)
        m_filling = m_writer->handOff.TakeSpare();
    // The row as it is now, its texts and rich texts copied: the caller
    // goes on changing memory while the thread writes it.
    Batch &batch = *m_filling;
    const unsigned char *source = cursor->GetRowData();
    const std::size_t at = batch.rows.size();
    batch.rows.insert(batch.rows.end(), source, source + m_writer->width);
    // Taken after the insert, which may have moved the whole block.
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
                // QByteArray shares its bytes until one side changes them, so this copy is cheap
                // and keeps the present content.
                batch.blobs.push_back(*bytes);
                bytes = &batch.blobs.back();
            }
            std::memcpy(cell, &bytes, sizeof bytes);
        }
    }
    if (++batch.count == ROWS_PER_BATCH)
        m_writer->handOff.Hand(std::move(m_filling));
    return true;
}

// Draining first keeps a queued row from being written over this newer value.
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

// The stored blobs may belong to a row that is still queued, so it has to be written before they
// are read.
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

// The field changes drain too: queued rows are written with statements prepared for the fields as
// they were, and the thread is idle during the change.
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
