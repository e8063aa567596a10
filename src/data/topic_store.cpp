/*
 * Finds topics by id and passes row, field and model calls on to the topic or the engine; an
 * unknown topic gives false, 0 or an empty result. The store adds what one topic cannot do alone.
 * DeleteRow opens a cascade, lowers the counters that depend on the row while it can still be
 * read, lets the topic delete it, and closes the cascade, which compacts the topics that lost
 * rows. While a cascade runs, NoteChanged keeps a set beside the caller's list of changed objects.
 * New fields get their ids here and go to the listener before they reach memory.
 */
#include "data/topic_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/coding_fields.h"
#include "data/model_record.h"
#include "data/row_cursor.h"
#include "data/topic_ids.h"
#include "data/topic_listener.h"

namespace
{

// The id of the field stored in the given column, or -1. Counter maintenance
// names fields by their columns, which stay the same across schema versions.
int FieldByColumn(const CTopic *topic, const char *column)
{
    // Goes through the fields in order and takes the first whose column matches, whatever its
    // case. Callers pass the topic of a cursor, which may be null.
    if (topic == nullptr)
        return -1;
    const QLatin1String name(column);
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (def->m_source.compare(name, Qt::CaseInsensitive) == 0)
            return def->m_id;
    }
    return -1;
}

int IntByColumn(const RowCursor &row, const char *column)
{
    return row.GetInt(FieldByColumn(row.GetTopic(), column));
}

bool AddIntByColumn(RowCursor &row, const char *column, int delta)
{
    // Changes the cursor's copy: the topic sees the new count when the caller writes the row back.
    // A count of 5 with delta -1 becomes 4.
    const int id = FieldByColumn(row.GetTopic(), column);
    return row.SetInt(id, row.GetInt(id) + delta);
}

} // namespace

CTopicStore::~CTopicStore() = default;

// ---------------------------------------------------------------- topics

CTopic *CTopicStore::CreateTopic(int topicId)
{
    // A topic created under an id already in use takes the place of the earlier one, which moves
    // to m_retired instead of being destroyed, so pointers to it held elsewhere stay valid. It
    // loses its owner first and so no longer reaches this store.
    auto topic = std::make_unique<CTopic>(topicId);
    topic->SetOwner(this);
    // Taken before the moves below, which leave the unique_ptr empty.
    CTopic *result = topic.get();
    auto it = m_topics.find(topicId);
    if (it != m_topics.end()) {
        it->second->SetOwner(nullptr);
        m_retired.push_back(std::move(it->second));
        it->second = std::move(topic);
    } else {
        m_topics.emplace(topicId, std::move(topic));
    }
    return result;
}

// The pointer stays owned by the store, and callers must be ready for null.
CTopic *CTopicStore::GetTopic(int topicId) const
{
    auto it = m_topics.find(topicId);
    return it == m_topics.end() ? nullptr : it->second.get();
}

// Comparing two such lists taken at different times tells whether a topic outside topicIds has
// changed in between, as a stamp moves on with the rows and fields.
std::vector<std::pair<int, quint64>>
CTopicStore::ChangeStampsExcept(std::initializer_list<int> topicIds) const
{
    std::vector<std::pair<int, quint64>> stamps;
    stamps.reserve(m_topics.size());
    for (const auto &[id, topic] : m_topics)
        if (std::find(topicIds.begin(), topicIds.end(), id) == topicIds.end())
            stamps.emplace_back(id, topic->GetChangeStamp());
    return stamps;
}

// Removed rows still waiting for compaction are not counted: a table of 10 rows with 3 removed
// gives 7.
int CTopicStore::GetRowCount(int topicId) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic ? topic->GetRowCount() : 0;
}

int CTopicStore::GetLargestKey(int topicId) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic ? topic->GetLargestKey() : 0;
}

// The topics are emptied but stay registered, so pointers from GetTopic remain good. Retired
// topics are not touched.
void CTopicStore::ClearAll()
{
    for (auto &entry : m_topics)
        entry.second->Clear();
}

// ---------------------------------------------------------------- rows

bool CTopicStore::NewRow(int topicId, RowCursor &cursor, int key)
{
    CTopic *topic = GetTopic(topicId);
    if (!topic)
        return false;
    if (topic->NewRow(cursor, key))
        return true;
    // Key 0 leaves the choice of number to the topic, so only then can running out of numbers be
    // the cause. A refused explicit key is answered with false and nothing more.
    if (key == 0 && topic->KeysUsedUp() && m_keysUsedUp)
        m_keysUsedUp(topicId);
    return false;
}

bool CTopicStore::ReadRow(int topicId, int key, RowCursor &cursor, bool loadBlobs)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->ReadRow(key, cursor, loadBlobs);
}

bool CTopicStore::ReadStoredBlobs(int topicId, int fieldId, const QList<int> &keys,
                                  QList<QByteArray> &bytes)
{
    // On success bytes[i] belongs to keys[i]; on failure the list is left empty, never half
    // filled. An answer of another length than `keys` counts as failure, since its entries could
    // not be matched to their keys.
    bytes.clear();
    CTopic *topic = GetTopic(topicId);
    TopicListener *listener = topic ? topic->GetListener() : nullptr;
    if (!listener || !listener->ReadStoredBlobs(topic, fieldId, keys, bytes) ||
        bytes.size() != keys.size()) {
        bytes.clear();
        return false;
    }
    // Rows that were deleted in memory but are still in the file do not count.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A null array means no value, while an empty one that is not null is still a value.
        // Testing for null first spares the key look-up. With keys 4 and 7 and row 7 gone from
        // memory, bytes[1] becomes null.
        if (!bytes[i].isNull() && !topic->HasKey(keys[i]))
            bytes[i] = QByteArray();
    }
    return true;
}

bool CTopicStore::CopyRow(int topicId, int key, RowCursor &cursor)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->CopyRow(key, cursor);
}

bool CTopicStore::DeleteRow(int topicId, int key, CObjectRefArray *deleted,
                            CObjectRefArray *changed)
{
    CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    // The counters come first because their adjustment reads the row and its links, which are gone
    // after the delete. The open cascade holds back compaction and the clearing of the changed-set
    // until EndCascade, which has to run whether or not the delete succeeds.
    BeginCascade();
    AdjustCountsBeforeDelete(topicId, key, changed);
    const bool ok = topic->DeleteRow(key, deleted, changed);
    EndCascade();
    return ok;
}

// Unlike DeleteRow, this opens no cascade and adjusts no counters.
bool CTopicStore::RemoveRow(int topicId, int key)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->RemoveRow(key);
}

void CTopicStore::EndCascade()
{
    // Cascades nest, and the outermost end does the work: going from depth 2 to 1 returns here,
    // going from 1 to 0 carries on.
    if (--m_cascadeDepth > 0)
        return;
    m_cascadeDepth = 0;
    // The list belongs to the caller and may be gone after this; a later list at the same address
    // must not be taken for it.
    m_changedList = nullptr;
    m_changedSeen.clear();
    std::vector<CTopic *> pending;
    // Swapped out first, so that a topic noted during compaction goes to the emptied member and
    // not into the vector being walked. CompactRows is not forced, so a topic with few removed
    // rows may keep them.
    pending.swap(m_pendingCompaction);
    for (CTopic *topic : pending)
        topic->CompactRows();
}

void CTopicStore::NoteChanged(CObjectRefArray *changed, bool once, int topic, int id)
{
    // With `once` false the reference is appended even when the list already holds it. Callers who
    // want no list pass null.
    if (changed == nullptr)
        return;
    ObjectRef ref;
    ref.Set(topic, id);
    if (!InCascade()) {
        if (!once || !changed->contains(ref))
            changed->append(ref);
        return;
    }
    // A cascade through many codings notes the same texts and codes again and
    // again; a set of what the list holds keeps each look-up short.
    if (m_changedList != changed || m_changedListSize != changed->size()) {
        // The set is built anew when another list comes in or when the list's size differs from
        // the one left here last time, meaning someone else added to it. An entry replaced without
        // a change of size goes unnoticed, so during a cascade the list should only grow.
        m_changedList = changed;
        m_changedSeen.clear();
        for (const ObjectRef &entry : *changed) {
            // Entries with further values are more than a plain topic and id, and must not keep
            // the plain reference from being added.
            if (entry.m_value1 == 0 && entry.m_value2 == 0 && entry.m_value3 == 0)
                m_changedSeen.insert(qMakePair(entry.m_topic, entry.m_id));
        }
    }
    const auto pair = qMakePair(topic, id);
    if (!once || !m_changedSeen.contains(pair)) {
        changed->append(ref);
        // Also done for `once` false, so that a later call with `once` set finds the pair.
        m_changedSeen.insert(pair);
    }
    // Without this the append above would look like someone else's change, and the next call would
    // rebuild the set.
    m_changedListSize = changed->size();
}

void CTopicStore::NoteRowsRemoved(CTopic *topic)
{
    // A topic is listed once however many rows it loses, so the end of the cascade compacts it a
    // single time.
    if (std::find(m_pendingCompaction.begin(), m_pendingCompaction.end(), topic) ==
        m_pendingCompaction.end())
        m_pendingCompaction.push_back(topic);
}

bool CTopicStore::ListKeys(int topicId, CIdArray &ids) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic && topic->ListKeys(ids);
}

bool CTopicStore::GetKeysByLink(int topicId, int parentTopicId, int parentKey, CIdArray &ids) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic && topic->GetKeysByLink(parentTopicId, parentKey, ids);
}

int CTopicStore::GetLinkedKey(int topicId, int key, int parentTopicId) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic ? topic->GetLinkedKey(key, parentTopicId) : 0;
}

bool CTopicStore::GetDistinctValues(int topicId, int fieldId, QStringList *values) const
{
    const CTopic *topic = GetTopic(topicId);
    return topic && topic->GetDistinctValues(fieldId, values);
}

bool CTopicStore::AppendRowText(int topicId, int key, bool full, QString &buffer)
{
    return AppendRowTextAt(topicId, key, full, buffer, 0);
}

bool CTopicStore::AppendRowTextAt(int topicId, int key, bool full, QString &buffer, int depth)
{
    // False means there is no such topic or the row could not be read; the buffer is then
    // unchanged.
    CTopic *topic = GetTopic(topicId);
    RowCursor row;
    if (topic == nullptr || !topic->ReadRow(key, row, false))
        return false;
    QString rendered;
    topic->RenderNameAt(row, rendered, full, depth);
    // The limit covers what the buffer already holds: with 500 characters in it, 11 more fit. A
    // full buffer still gives true, as the row was found.
    const int room = ROW_TEXT_MAX_CHARS - int(buffer.size());
    if (room > 0)
        buffer.append(QStringView(rendered).left(room));
    return true;
}

QString CTopicStore::GetRowText(int topicId, int key, bool full)
{
    // The result is not looked at, so a missing row and a row with an empty name both give an
    // empty text.
    QString text;
    AppendRowText(topicId, key, full, text);
    return text;
}

QString CTopicStore::GetRowAnnotation(int topicId, int key)
{
    return RowAnnotation(topicId, key, 0);
}

QString CTopicStore::RowAnnotation(int topicId, int key, int depth)
{
    CTopic *topic = GetTopic(topicId);
    RowCursor row;
    if (topic == nullptr || !topic->ReadRow(key, row, false))
        return QString();
    return topic->RenderAnnotationAt(row, depth);
}

// ---------------------------------------------------------------- fields

bool CTopicStore::GetFieldDef(int topicId, int fieldId, FieldDef &definition) const
{
    const CTopic *topic = GetTopic(topicId);
    const FieldDef *def = topic ? topic->FindField(fieldId) : nullptr;
    if (def == nullptr)
        return false;
    // A copy, which stays usable when the topic's fields change later. On false the caller's
    // definition is left as it was.
    definition = *def;
    return true;
}

bool CTopicStore::FindFieldByName(int topicId, const QString &name, FieldDef &definition) const
{
    const CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    // Compares the display name, not the column name, and takes the first match in field order.
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (def->m_name.compare(name, Qt::CaseInsensitive) == 0) {
            definition = *def;
            return true;
        }
    }
    return false;
}

bool CTopicStore::GetFieldIds(int topicId, CIdArray &ids, bool putFirst) const
{
    const CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    ids.clear();
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        // Hidden is tested first, so a field with both flags is left out.
        if (def->m_state & FIELD_STATE_HIDDEN)
            continue;
        // Without putFirst these fields are dropped, not moved to their normal place. With it each
        // goes to the very front, so several come out in reverse: fields 1, 2 (first), 3, 4
        // (first) give 4, 2, 1, 3.
        if (def->m_state & FIELD_STATE_FIRST) {
            if (putFirst)
                ids.prepend(def->m_id);
            continue;
        }
        ids.append(def->m_id);
    }
    return true;
}

bool CTopicStore::GetUserFieldIds(int topicId, CIdArray &ids) const
{
    const CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    ids.clear();
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        // The hidden flag is not asked, so a hidden user field is listed too.
        if (topic->GetFieldAt(i)->m_state & FIELD_STATE_USER)
            ids.append(topic->GetFieldAt(i)->m_id);
    }
    return true;
}

int CTopicStore::CountUserFields(int topicId) const
{
    // For an unknown topic the list stays empty and the count is 0.
    CIdArray ids;
    GetUserFieldIds(topicId, ids);
    return int(ids.size());
}

bool CTopicStore::GetFieldNames(int topicId, QStringList &names) const
{
    const CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    // Takes in every field, hidden ones too, so positions here need not match those from
    // GetFieldIds.
    names.clear();
    for (int i = 0; i < topic->GetFieldCount(); ++i)
        names.append(topic->GetFieldAt(i)->m_name);
    return true;
}

bool CTopicStore::AddField(int topicId, FieldDef &definition)
{
    return AddFields(topicId, &definition, 1);
}

bool CTopicStore::AddFields(int topicId, FieldDef *definitions, int count)
{
    CTopic *topic = GetTopic(topicId);
    if (topic == nullptr)
        return false;
    // Never an id an earlier field had: see CTopic::GetFieldMark.
    const int last = topic->GetFieldMark();
    // Keeps the ids below from overflowing; written as a subtraction because last + count could
    // itself overflow.
    if (count > std::numeric_limits<int>::max() - last)
        return false;
    TopicListener *listener = topic->GetListener();
    for (int i = 0; i < count; ++i) {
        FieldDef &definition = definitions[i];
        // With a mark of 12, three new fields get 13, 14 and 15. Id, column and size are written
        // into the caller's definitions, which is how the caller learns them.
        definition.m_id = last + 1 + i;
        // A column name already given is kept; otherwise id 13 yields F000000013.
        if (definition.m_source.isEmpty())
            definition.m_source = QStringLiteral("F%1").arg(definition.m_id, 9, 10, QLatin1Char('0'));
        definition.m_size = FieldDef::CellSizeOfType(definition.m_type);
        // The fields the listener stored before one it refused are in memory
        // as well, as if they had been added one by one.
        if (listener && !listener->AddField(topic, definition)) {
            // `i` is the number accepted so far. If the third of five is refused, the first two go
            // into memory and the last two are never offered.
            topic->AddFields(definitions, i);
            return false;
        }
    }
    return topic->AddFields(definitions, count);
}

bool CTopicStore::DeleteField(int topicId, int fieldId)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->RemoveField(fieldId);
}

bool CTopicStore::RenameField(int topicId, int fieldId, QString &name)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->RenameField(fieldId, name, true);
}

bool CTopicStore::SetFieldState(int topicId, int fieldId, int state)
{
    CTopic *topic = GetTopic(topicId);
    return topic && topic->SetFieldState(fieldId, state);
}

bool CTopicStore::SetFieldType(int topicId, int fieldId, int type)
{
    CTopic *topic = GetTopic(topicId);
    if (topic == nullptr || !topic->SetFieldType(fieldId, type))
        return false;
    TopicListener *listener = topic->GetListener();
    return listener != nullptr && listener->RetypeField(topicId, fieldId, type);
}

void CTopicStore::AddChildTopic(int parentTopicId, int childTopicId)
{
    // The parent has to be created first: a child named for an unknown parent is dropped without
    // notice.
    if (CTopic *parent = GetTopic(parentTopicId))
        parent->AddChildTopic(childTopicId);
}

// ---------------------------------------------------------------- models

bool CTopicStore::LoadModel(ModelRecord &model)
{
    return m_engine && m_engine->LoadModel(model);
}

bool CTopicStore::SaveModel(ModelRecord &model)
{
    if (!m_engine)
        return false;
    // Read before the call, since SaveModel takes the record by reference and may fill in its id.
    const bool isNew = model.m_id == 0;
    if (m_engine->SaveModel(model))
        return true;
    // Every road to a new model (made, copied, read from a file) comes here.
    if (isNew && m_engine->ModelNumbersUsedUp() && m_keysUsedUp)
        m_keysUsedUp(MODEL_NUMBERS);
    return false;
}

bool CTopicStore::DeleteModel(int modelId)
{
    return m_engine && m_engine->DeleteModel(modelId);
}

bool CTopicStore::ListModels(QList<int> &ids, QStringList &names)
{
    return m_engine && m_engine->ListModels(ids, names);
}

// ---------------------------------------------------------------- counters

bool CTopicStore::AdjustCountsBeforeDelete(int topicId, int key, CObjectRefArray *changed)
{
    // Has to run before the row is deleted, as each case starts by reading it. A row that cannot
    // be read changes no counter, and the result is true in every case. Link rows of texts and
    // codes merely note their set and its root; codings, memos and links also write to other rows
    // or to their own.
    switch (topicId) {
    case TOPIC_TEXTLINKS: {
        RowCursor link;
        if (!ReadRow(TOPIC_TEXTLINKS, key, link, false))
            break;
        NoteChanged(changed, true, TOPIC_TEXTSETS, IntByColumn(link, "SetID"));
        // A root has no row of its own and is noted with id 0.
        NoteChanged(changed, true, TOPIC_SET_ROOT, 0);
        break;
    }
    case TOPIC_WORDLINKS: {
        RowCursor link;
        if (!ReadRow(TOPIC_WORDLINKS, key, link, false))
            break;
        NoteChanged(changed, true, TOPIC_WORDSETS, IntByColumn(link, "SetID"));
        NoteChanged(changed, true, TOPIC_CODESET_ROOT, 0);
        break;
    }
    case TOPIC_CODINGS: {
        RowCursor coding;
        if (!ReadRow(TOPIC_CODINGS, key, coding, false))
            break;
        const int codeId = IntByColumn(coding, "WordID");
        const int textId = IntByColumn(coding, "TextID");
        coding.Free();
        // A retrieval result (no code) never raised a counter, so it lowers none.
        if (codeId == 0)
            break;
        // Holds the id of a text field, taken from the code's row, in which the text keeps its own
        // count for this code; 0 when the code has none.
        int variable = 0;
        RowCursor code;
        if (codeId != 0 && ReadRow(TOPIC_CODEWORDS, codeId, code, false)) {
            AddIntByColumn(code, "Codes", -1);
            NoteChanged(changed, true, TOPIC_CODEWORDS, codeId);
            variable = IntByColumn(code, "Variable");
            code.WriteRow(false, false);
        }
        RowCursor text;
        bool inSet = false;
        if (textId != 0 && ReadRow(TOPIC_TEXTS, textId, text, false)) {
            AddIntByColumn(text, "Codes", -1);
            NoteChanged(changed, true, TOPIC_TEXTS, textId);
            NoteChanged(changed, true, TOPIC_TEXTGROUPS, IntByColumn(text, "GroupID"));
            FieldCell cell;
            bool fullRow = false;
            // For a code whose variable is 14, a text with 3 in field 14 goes down to 2. Cells of
            // other types keep their value. The lowered cell is stored by the WriteRow below,
            // together with the text's own count.
            if (variable != 0 && text.GetField(variable, cell)) {
                if (cell.m_type == FIELD_TYPE_INT)
                    cell.SetInt(cell.GetInt() - 1);
                fullRow = true;
            }
            text.WriteRow(false, fullRow);
        }
        if (textId != 0) {
            // The sets holding the text are found through its link rows, so a text in two sets
            // gets both noted.
            CIdArray links;
            GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, textId, links);
            for (int link : links) {
                NoteChanged(changed, true, TOPIC_TEXTLINKS, link);
                NoteChanged(changed, true, TOPIC_TEXTSETS,
                            GetLinkedKey(TOPIC_TEXTLINKS, link, TOPIC_TEXTSETS));
                inSet = true;
            }
        }
        NoteChanged(changed, true, TOPIC_TEXT_ROOT, 0);
        if (inSet)
            NoteChanged(changed, true, TOPIC_SET_ROOT, 0);
        NoteChanged(changed, true, TOPIC_CODE_ROOT, 0);
        break;
    }
    case TOPIC_MEMOS: {
        RowCursor memo;
        if (!ReadRow(TOPIC_MEMOS, key, memo, false))
            break;
        const int textId = IntByColumn(memo, "TextID");
        if (textId == 0) {
            // The memo of a code, a group or a set: clear the owner's back reference.
            const struct {
                const char *column;
                int topic;
            } owners[] = {{"WordID", TOPIC_CODEWORDS},
                          {"GroupID", TOPIC_TEXTGROUPS},
                          {"SetID", TOPIC_TEXTSETS}};
            bool found = false;
            for (const auto &owner : owners) {
                // The owners are tried in the order above, and the first with an id and a readable
                // row ends the search.
                const int ownerId = IntByColumn(memo, owner.column);
                RowCursor row;
                if (ownerId == 0 || !ReadRow(owner.topic, ownerId, row, false))
                    continue;
                // Only a back reference to this memo goes; an owner that has
                // another memo by now keeps it.
                const int memoField = FieldByColumn(row.GetTopic(), "MemoID");
                NoteChanged(changed, false, owner.topic, ownerId);
                if (row.GetInt(memoField) == key) {
                    row.SetInt(memoField, 0);
                    row.WriteRow(false, false);
                }
                found = true;
                break;
            }
            // A memo with no owner to be found is noted at the text root.
            if (!found)
                NoteChanged(changed, false, TOPIC_TEXT_ROOT, 0);
        } else {
            RowCursor text;
            if (ReadRow(TOPIC_TEXTS, textId, text, false)) {
                const int memoField = FieldByColumn(text.GetTopic(), "MemoID");
                // A negative Pos marks the memo of the text as a whole, the kind the text's MemoID
                // refers to. Memos at a place in the text leave that field alone, yet both kinds
                // lower the Memos count.
                if (IntByColumn(memo, "Pos") < 0 && text.GetInt(memoField) == key)
                    text.SetInt(memoField, 0);
                AddIntByColumn(text, "Memos", -1);
                NoteChanged(changed, false, TOPIC_TEXTS, textId);
                text.WriteRow(false, false);
            }
        }
        break;
    }
    case TOPIC_LINKS: {
        RowCursor link;
        if (!ReadRow(TOPIC_LINKS, key, link, false))
            break;
        // Say links 5 and 6 hold each other's number. Deleting 5 first sets its LinkID to 0, so 5
        // is no longer among the rows linking to 6, while 6 still links to 5.
        const int partnerField = FieldByColumn(link.GetTopic(), "LinkID");
        if (link.GetInt(partnerField) != 0) {
            // Cut the back reference so that the cascade into the partner
            // link does not come back to this one.
            link.SetInt(partnerField, 0);
            link.WriteRow(false, false);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------- helpers

void RemoveDuplicateIds(CIdArray &ids)
{
    // The first occurrence stays and the order is kept: 3, 5, 3, 2, 5 becomes 3, 5, 2.
    QSet<int> seen;
    seen.reserve(ids.size());
    CIdArray kept;
    kept.reserve(ids.size());
    for (int id : std::as_const(ids)) {
        if (!seen.contains(id)) {
            seen.insert(id);
            kept.append(id);
        }
    }
    ids.swap(kept);
}

void IntersectIds(CIdArray &ids, const CIdArray &other)
{
    // Keeps the order of `ids` and repeats an id as often as `other` holds it: 1, 2 with 2, 2, 3
    // gives 2, 2. For a plain intersection `other` must be free of duplicates.
    QHash<int, int> counts;
    for (int id : other)
        ++counts[id];
    CIdArray kept;
    for (int id : std::as_const(ids)) {
        for (int n = counts.value(id); n > 0; --n)
            kept.append(id);
    }
    ids.swap(kept);
}

bool IsSameText(const QString &text, const QString &other)
{
    // Case counts, and a null string equals an empty one.
    return text == other;
}

void CTopicStore::KeepRowInOrder(int topicId, RowCursor &cursor)
{
    // Other topics have no paragraph range to mend. Just the cursor changes; writing it back is
    // left to the caller.
    if (topicId != TOPIC_CODINGS)
        return;
    // A range that holds only empty paragraphs (which carry no number of
    // their own) starts in the paragraph after them and ends in the one
    // before: it counts as the paragraph it starts in.
    const int first = cursor.GetInt(CodingField::START_PARA);
    // A range from paragraph 7 to 6 becomes 7 to 7.
    if (cursor.GetInt(CodingField::FINISH_PARA) < first)
        cursor.SetInt(CodingField::FINISH_PARA, first);
}
