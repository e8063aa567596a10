#pragma once

#include "data/row_cursor.h"
#include "data/topic_store.h"

#include <QByteArray>
#include <QString>

// Small shared steps of the document's object operations.

// Writes a row made by CTopicStore::NewRow or CopyRow. A row the database
// refuses is taken out of memory again, so no blank row is left behind; the
// cursor is empty afterwards either way.
bool WriteNewRow(CTopicStore &store, int topicId, RowCursor &cursor, bool withBlobs,
                 bool fullRow = false);

// Sets a date cell to the current local date and time.
void SetRowDateNow(RowCursor &cursor, int fieldId);

// The blob cell's bytes (empty when the cell is null); `exists` tells a null
// cell from an empty array.
QByteArray GetRowBlob(const RowCursor &cursor, int fieldId, bool *exists = nullptr);
// Replaces the blob cell's bytes (the cursor owns the copy).
void SetRowBlob(RowCursor &cursor, int fieldId, const QByteArray &bytes);

// The words of a coded segment as its own rich text reads (what a model node
// is given as the segment's passage); empty when the coding or its rich text
// is missing.
QString CodingPlainText(CTopicStore &store, int codingId);

// The code ids a memo is linked to: its Codewords blob holds 32-bit ids
// (the row read with its blobs).
QList<int> MemoCodeIds(const RowCursor &memo);

// True when the topic has a row with that key.
bool RowExists(const CTopicStore &store, int topicId, int key);
// True when the key names an object of a stored topic (a text, a code, a
// coding...) that the project does not hold (any more); ids of 0 and below,
// the roots and the topics held only in memory never count as gone. Since a
// number is never given to a second object (CTopic::GetKeyMark), a number a
// window kept names its own object or none.
bool IsStoredObjectGone(const CTopicStore &store, int topicId, int key);

// Calls visit(key, row) for every row of the topic in key list order, each
// read into the same cursor; a row that cannot be read is passed over.
template <typename Visit>
void ForEachRow(CTopicStore &store, int topicId, bool withBlobs, Visit &&visit)
{
    CIdArray keys;
    store.ListKeys(topicId, keys);
    RowCursor row;
    for (int key : keys) {
        if (store.ReadRow(topicId, key, row, withBlobs))
            visit(key, row);
    }
}
