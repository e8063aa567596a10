/*
 * Reads code, coding and text rows of a topic store into plain values, and wraps key lookups and
 * object references for the generators. The readers return by value and report failure in the
 * result itself, through ok or a state of -1, so a caller tests that before it uses the other
 * fields. A null store is treated like an unreadable row, or gives an empty key list.
 */
#pragma once

// Rows of the project as the generators read them.

#include "data/coding_fields.h"
#include "data/object_fields.h"
#include "data/object_ref.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_store.h"

#include <QString>

struct GenCodeRow {
    bool ok = false;
    int id = 0, parent = 0, state = 0, color = 0;
    QString name;
    // Tests one bit, so other flags set in the state make no difference.
    bool Activated() const { return (state & ROW_STATE_ACTIVE) != 0; }
};

struct GenCodingRow {
    bool ok = false;
    int id = 0, type = 0, text = 0, code = 0, start = 0, finish = 0, weight = 0;
    QString comment;
};

inline GenCodeRow ReadCodeRow(CTopicStore *store, int id)
{
    GenCodeRow r;
    RowCursor row;
    if (!store || !store->ReadRow(TOPIC_CODEWORDS, id, row, false))
        return r;
    r.ok = true;
    r.id = id;
    r.parent = row.GetInt(CodeField::PARENT);
    r.state = row.GetInt(CodeField::STATE);
    // The colour comes from the column called TYPE.
    r.color = row.GetInt(CodeField::TYPE);
    r.name = row.GetText(CodeField::NAME);
    return r;
}

// The caller's cursor is filled here, so further fields of the same row can be taken from it
// without a second read.
inline GenCodingRow ReadCodingRow(CTopicStore *store, int id, RowCursor &row)
{
    GenCodingRow r;
    if (!store || !store->ReadRow(TOPIC_CODINGS, id, row, false))
        return r;
    r.ok = true;
    r.id = id;
    r.type = row.GetInt(CodingField::TYPE);
    r.text = row.GetInt(CodingField::TEXT_ID);
    r.code = row.GetInt(CodingField::CODE);
    r.start = row.GetInt(CodingField::START_CHAR);
    r.finish = row.GetInt(CodingField::FINISH_CHAR);
    r.weight = row.GetInt(CodingField::WEIGHT);
    r.comment = row.GetText(CodingField::COMMENT);
    return r;
}

inline GenCodingRow ReadCodingRow(CTopicStore *store, int id)
{
    RowCursor row;
    return ReadCodingRow(store, id, row);
}

// State of a text; -1 when its row cannot be read.
inline int ReadTextState(CTopicStore *store, int id)
{
    RowCursor row;
    if (!store || !store->ReadRow(TOPIC_TEXTS, id, row, false))
        return -1;
    return row.GetInt(TEXT_FIELD_STATE);
}

inline CIdArray KeysByLink(CTopicStore *store, int topic, int parentTopic, int key)
{
    CIdArray ids;
    if (store)
        store->GetKeysByLink(topic, parentTopic, key, ids);
    return ids;
}

// The three values mean what the caller decides; BuildSubcodeSegmentsModel puts the number of
// codings in the first and the parent code in the second.
inline ObjectRef MakeRef(int topic, int id, int v1 = 0, int v2 = 0, int v3 = 0)
{
    ObjectRef r;
    r.m_topic = topic;
    r.m_id = id;
    r.m_value1 = v1;
    r.m_value2 = v2;
    r.m_value3 = v3;
    return r;
}

#include <QtEndian>

// A memo with the fields the generators use; its linked codes are read from
// the blob once.
struct GenMemoRow {
    bool ok = false;
    int id = 0, code = 0, type = 0;
    // With no valid part this is -10000 - 100 - 1 = -10101.
    int dateKey = -10101; // year * 10000 + month * 100 + day, each -1 when not valid
    int textBytes = 0;
    CIdArray linkedCodes;
};

GenMemoRow ReadMemoRow(CTopicStore *store, int id);
