/*
 * Carries the row steps that object operations share: finishing a new row, reading and setting
 * date and blob cells, and asking whether an object still exists. Cells are reached through a
 * RowCursor, and the cell setters do nothing when the field is missing or of another type. A new
 * row is in the store's memory before it is written, so a refused write has to remove it again.
 */
#include "data/object_rows.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/object_fields.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"
#include "platform/local_clock.h"
#include "platform/ole_date.h"
#include "platform/rich_text_document.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <iterator>

bool WriteNewRow(CTopicStore &store, int topicId, RowCursor &cursor, bool withBlobs, bool fullRow)
{
    // Read before Free, since the removal below needs the key after the cursor has let go of the
    // row.
    const int key = cursor.GetKey();
    if (cursor.WriteRow(withBlobs, fullRow))
        return true;
    cursor.Free();
    // The clean-up runs statements of its own; the reason the caller is
    // given stays that of the refused write.
    auto *engine = dynamic_cast<CDataEngine *>(store.GetEngine());
    CSqlDatabase *db = engine ? engine->GetDatabase() : nullptr;
    const CSqlError error = db ? db->LastError() : CSqlError();
    store.RemoveRow(topicId, key);
    if (db && error.IsError())
        db->Fail(error);
    return false;
}

void SetRowDateNow(RowCursor &cursor, int fieldId)
{
    FieldCell cell;
    if (!cursor.GetField(fieldId, cell) || cell.m_type != FIELD_TYPE_DATE)
        return;
    OleDateTime now;
    now.m_date = OleDateNow();
    now.m_status = OLE_DATE_VALID;
    cell.SetDate(now);
}

QByteArray GetRowBlob(const RowCursor &cursor, int fieldId, bool *exists)
{
    FieldCell cell;
    QByteArray *bytes = nullptr;
    if (cursor.GetField(fieldId, cell) && cell.m_type == FIELD_TYPE_BLOB)
        bytes = cell.GetBlob();
    // A null blob and an empty one both return no bytes; only this flag tells them apart.
    if (exists)
        *exists = bytes != nullptr;
    return bytes ? *bytes : QByteArray();
}

void SetRowBlob(RowCursor &cursor, int fieldId, const QByteArray &bytes)
{
    FieldCell cell;
    if (cursor.GetField(fieldId, cell) && cell.m_type == FIELD_TYPE_BLOB)
        cell.SetBlob(new QByteArray(bytes));
}

QString CodingPlainText(CTopicStore &store, int codingId)
{
    RowCursor row;
    if (!store.ReadRow(TOPIC_CODINGS, codingId, row, true))
        return QString();
    bool hasText = false;
    const QByteArray rtf = GetRowBlob(row, CodingField::RTF, &hasText);
    row.Free();
    if (!hasText || rtf.isEmpty())
        return QString();
    CRichTextDocument document;
    document.StreamIn(&rtf, false);
    return document.GetText();
}

bool RowExists(const CTopicStore &store, int topicId, int key)
{
    const CTopic *topic = store.GetTopic(topicId);
    return topic && key > 0 && topic->HasKey(key);
}

bool IsStoredObjectGone(const CTopicStore &store, int topicId, int key)
{
    // Topics outside the stored list and keys below 1 answer false here, before a lookup whose
    // miss would count them as gone.
    if (key <= 0 || std::find(std::begin(STORED_TOPIC_IDS), std::end(STORED_TOPIC_IDS), topicId) ==
                        std::end(STORED_TOPIC_IDS))
        return false;
    return !RowExists(store, topicId, key);
}

QList<int> MemoCodeIds(const RowCursor &memo)
{
    const QByteArray bytes = GetRowBlob(memo, MEMO_FIELD_CODE_LIST);
    QList<int> ids;
    // Whole division drops a trailing partial id, such as the zero byte UnpackBlob appends: 81
    // bytes give 20 ids.
    const qsizetype count = bytes.size() / 4;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        ids.append(qFromLittleEndian<qint32>(bytes.constData() + i * 4));
    return ids;
}
