#include "data/topic.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>

#include "data/packed_blob.h"
#include "data/row_cursor.h"
#include "data/topic_listener.h"
#include "data/topic_store.h"
#include "platform/locale_text.h"

namespace
{

// Rows grow by at least this many at a time, and geometrically beyond it so
// that appending stays amortised constant on large topics.
constexpr int ROW_GROWTH = 100;
// Link chains deeper than this are treated as cycles in damaged data.
constexpr int MAX_RENDER_DEPTH = 64;

int ReadInt(const unsigned char *p)
{
    int value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void WriteInt(unsigned char *p, int value)
{
    std::memcpy(p, &value, sizeof value);
}

bool KeyLess(const KeyIndexEntry &a, const KeyIndexEntry &b)
{
    return a.m_key < b.m_key;
}

void InsertRowInGroup(std::vector<int> &group, int row)
{
    // New rows come last, so the common case appends.
    if (group.empty() || group.back() < row) {
        group.push_back(row);
        return;
    }
    auto it = std::lower_bound(group.begin(), group.end(), row);
    if (it == group.end() || *it != row)
        group.insert(it, row);
}

void EraseRowFromGroup(std::unordered_map<int, std::vector<int>> &groups, int parentKey, int row)
{
    auto found = groups.find(parentKey);
    if (found == groups.end())
        return;
    std::vector<int> &group = found->second;
    auto it = std::lower_bound(group.begin(), group.end(), row);
    if (it != group.end() && *it == row)
        group.erase(it);
    if (group.empty())
        groups.erase(found);
}

// One sequence for all topics, so that a topic made anew never repeats the
// stamp of one it replaced.
std::atomic<quint64> g_nextChangeStamp{1};

} // namespace

CTopic::CTopic(int id) : m_id(id)
{
    Touch();
}

void CTopic::Touch()
{
    m_changeStamp = g_nextChangeStamp.fetch_add(1, std::memory_order_relaxed);
}

CTopic::~CTopic() = default;

void CTopic::SetTemplate(const QString &text, int which)
{
    QList<int> *tokens = which == TEMPLATE_NAME         ? &m_nameTokens
                         : which == TEMPLATE_FULL_NAME  ? &m_fullNameTokens
                         : which == TEMPLATE_ANNOTATION ? &m_annotationTokens
                                                        : nullptr;
    if (tokens == nullptr)
        return;
    tokens->clear();
    const QStringList parts = text.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1Char('$'))) {
            tokens->append(ParseLeadingInt(part.mid(1)));
            continue;
        }
        for (QChar c : part)
            tokens->append(c == QLatin1Char('&') ? -10 : -int(c.unicode()));
    }
}

const QList<int> &CTopic::GetTemplateTokens(int which) const
{
    static const QList<int> none;
    switch (which) {
    case TEMPLATE_NAME:
        return m_nameTokens;
    case TEMPLATE_FULL_NAME:
        return m_fullNameTokens;
    case TEMPLATE_ANNOTATION:
        return m_annotationTokens;
    default:
        return none;
    }
}

bool CTopic::Clear()
{
    ClearRows();
    m_keyMark = 0;
    m_fieldMark = 0;
    m_fields.clear();
    ++m_layoutVersion;
    // Every map from field ids to positions goes with the fields: a stale
    // position would let a later field operation write past the list.
    RebuildFieldMaps();
    m_rowWidth = 0;
    m_linkMap.clear();
    m_childTopics.clear();
    m_variableCount = 0;
    m_listener = nullptr;
    m_name.clear();
    m_source.clear();
    return true;
}

void CTopic::ClearRows()
{
    DropLinkIndexes();
    m_rows.Release();
    m_texts.Clear();
    std::vector<KeyIndexEntry>().swap(m_keyIndex);
    m_deadRows.clear();
    m_rowCount = 0;
    Touch();
}

bool CTopic::ResetTextsOfRowlessTopic()
{
    if (m_rowCount != 0)
        return false;
    m_texts.Reset();
    return true;
}

// ---------------------------------------------------------------- fields

const FieldDef *CTopic::GetFieldAt(int position) const
{
    if (position < 0 || position >= int(m_fields.size()))
        return nullptr;
    return &m_fields[size_t(position)];
}

const FieldDef *CTopic::FindField(int fieldId) const
{
    return GetFieldAt(GetFieldPosition(fieldId));
}

int CTopic::GetFieldPosition(int fieldId) const
{
    if (fieldId >= 0 && fieldId < int(m_positionById.size()))
        return m_positionById[size_t(fieldId)];
    return m_fieldPositions.value(fieldId, -1);
}

int CTopic::GetLinkField(int parentTopic) const
{
    return m_linkMap.value(parentTopic, -1);
}

void CTopic::RebuildFieldMaps()
{
    Touch();
    constexpr int DIRECT_IDS = 1024;
    m_fieldPositions.clear();
    m_blobCandidates.clear();
    m_blobOffsets.clear();
    m_positionById.clear();
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const FieldDef &def = m_fields[size_t(i)];
        if (!m_fieldPositions.contains(def.m_id)) {
            m_fieldPositions.insert(def.m_id, i);
            if (def.m_id >= 0 && def.m_id < DIRECT_IDS) {
                if (int(m_positionById.size()) <= def.m_id)
                    m_positionById.resize(size_t(def.m_id) + 1, -1);
                m_positionById[size_t(def.m_id)] = i;
            }
        }
        if (def.m_type >= FIELD_TYPE_TEXT && def.m_type <= FIELD_TYPE_MEMO)
            m_blobCandidates.push_back(i);
        if (def.m_type == FIELD_TYPE_BLOB && def.m_size > 0)
            m_blobOffsets.push_back(def.m_offset);
    }
    RefreshLinkIndexes();
}

// Lays every row out anew: the bytes [offset, offset + cutSize) of each old
// row are replaced by insertSize zero bytes, which `convert` may then fill
// from the old row.
static bool Reshape(CRowBuffer &rows, int rowCount, int oldWidth, int offset, int cutSize,
                    int insertSize,
                    const std::function<void(const unsigned char *, unsigned char *)> &convert)
{
    const int newWidth = oldWidth - cutSize + insertSize;
    if (rowCount == 0) {
        rows.Resize(0);
        return true;
    }
    CRowBuffer next;
    if (!next.Reserve(size_t(rowCount) * size_t(newWidth)) ||
        !next.Resize(size_t(rowCount) * size_t(newWidth)))
        return false;
    for (int r = 0; r < rowCount; ++r) {
        const unsigned char *from = rows.data() + size_t(r) * size_t(oldWidth);
        unsigned char *to = next.data() + size_t(r) * size_t(newWidth);
        std::memcpy(to, from, size_t(offset));
        std::memcpy(to + offset + insertSize, from + offset + cutSize,
                    size_t(oldWidth - offset - cutSize));
        if (convert)
            convert(from, to);
    }
    rows.Swap(next);
    return true;
}

bool CTopic::AddField(const FieldDef &definition)
{
    return AddFields(&definition, 1);
}

bool CTopic::AddFields(const FieldDef *definitions, int count)
{
    if (count <= 0)
        return true;
    const size_t first = m_fields.size();
    int added = 0; // bytes of cell the new fields take
    bool allHaveCells = true;
    for (int i = 0; i < count; ++i) {
        FieldDef def = definitions[i];
        def.m_size = FieldDef::CellSizeOfType(def.m_type);
        def.m_offset = m_rowWidth + added;
        def.m_texts = FieldDef::TextCharsOfType(def.m_type) > 0 ? &m_texts : nullptr;
        QByteArray zero;
        if (def.MakeZeroValue(zero))
            added += def.m_size;
        else
            allHaveCells = false; // the definition stays, without room in the rows
        RaiseFieldMark(def.m_id);
        m_fields.push_back(def);
    }
    RebuildFieldMaps();

    // The rows are laid out anew once, whatever the number of fields.
    if (added > 0) {
        if (!Reshape(m_rows, m_rowCount, m_rowWidth, m_rowWidth, 0, added, nullptr)) {
            m_fields.resize(first);
            RebuildFieldMaps();
            return false;
        }
        m_rowWidth += added;
        ++m_layoutVersion;
    }

    for (size_t i = first; i < m_fields.size(); ++i) {
        const FieldDef &def = m_fields[i];
        if (def.m_size <= 0)
            continue;
        if (def.m_parentTopic != 0) {
            m_linkMap.insert(def.m_parentTopic, def.m_id);
            if (m_owner)
                m_owner->AddChildTopic(def.m_parentTopic, m_id);
        }
        if (def.m_state & FIELD_STATE_VARIABLE)
            ++m_variableCount;
    }
    return allHaveCells;
}

bool CTopic::RemoveField(int fieldId)
{
    const int position = GetFieldPosition(fieldId);
    if (position < 0)
        return false;
    const FieldDef def = m_fields[size_t(position)];
    if (m_listener && !m_listener->DeleteField(this, def))
        return false;
    if (def.m_size > 0) {
        if (!Reshape(m_rows, m_rowCount, m_rowWidth, def.m_offset, def.m_size, 0, nullptr))
            return false;
        m_rowWidth -= def.m_size;
    }
    m_fields.erase(m_fields.begin() + position);
    ++m_layoutVersion;
    for (size_t i = size_t(position); i < m_fields.size(); ++i)
        m_fields[i].m_offset -= def.m_size;
    RebuildFieldMaps();
    if (def.m_state & FIELD_STATE_VARIABLE)
        --m_variableCount;
    return true;
}

bool CTopic::RenameField(int fieldId, QString &name, bool tellListener)
{
    const int position = GetFieldPosition(fieldId);
    if (position < 0)
        return false;
    if (name.size() > FIELD_NAME_CHARS)
        name.truncate(FIELD_NAME_CHARS);
    m_fields[size_t(position)].m_name = name;
    if (tellListener && m_listener)
        return m_listener->RenameField(m_id, fieldId, name);
    return true;
}

bool CTopic::SetFieldState(int fieldId, int state)
{
    const int position = GetFieldPosition(fieldId);
    if (position < 0)
        return false;
    FieldDef &def = m_fields[size_t(position)];
    if ((def.m_state & FIELD_STATE_VARIABLE) != (state & FIELD_STATE_VARIABLE))
        m_variableCount += (state & FIELD_STATE_VARIABLE) ? 1 : -1;
    def.m_state = state;
    return true;
}

bool CTopic::SetFieldType(int fieldId, int type)
{
    const int position = GetFieldPosition(fieldId);
    // The key must stay an integer: every row keeps it in its first four bytes.
    if (position < 0 || (fieldId == 0 && type != FIELD_TYPE_INT))
        return false;
    const FieldDef oldDef = m_fields[size_t(position)];
    if (oldDef.m_type == type)
        return true;
    FieldDef newDef = oldDef;
    newDef.m_type = type;
    newDef.m_size = FieldDef::CellSizeOfType(type);
    newDef.m_texts = FieldDef::TextCharsOfType(type) > 0 ? &m_texts : nullptr;

    // A cell of the same size keeps its bytes (an integer read as a boolean);
    // anything else, and any change to or from a pointer or text cell, is
    // converted through the value's text so that no cell is read with the
    // wrong meaning (a text handle is no number, a long text may not fit).
    const bool pointerInvolved = oldDef.m_type == FIELD_TYPE_BLOB || type == FIELD_TYPE_BLOB;
    const bool textInvolved = oldDef.m_texts != nullptr || newDef.m_texts != nullptr;
    if (newDef.m_size == oldDef.m_size && !pointerInvolved && !textInvolved) {
        m_fields[size_t(position)] = newDef;
        RebuildFieldMaps();
        return true;
    }
    auto convert = [&](const unsigned char *from, unsigned char *to) {
        if (oldDef.m_size == 0 || newDef.m_size == 0 || pointerInvolved)
            return;
        FieldCell oldCell;
        static_cast<FieldDef &>(oldCell) = oldDef;
        oldCell.m_cell = const_cast<unsigned char *>(from) + oldDef.m_offset;
        const QString text = oldCell.GetValueText();
        if (text.isEmpty())
            return;
        FieldCell newCell;
        static_cast<FieldDef &>(newCell) = newDef;
        newCell.m_cell = to + newDef.m_offset;
        newCell.SetFromText(text);
    };
    if (!Reshape(m_rows, m_rowCount, m_rowWidth, oldDef.m_offset, oldDef.m_size, newDef.m_size,
                 convert))
        return false;
    const int delta = newDef.m_size - oldDef.m_size;
    m_rowWidth += delta;
    ++m_layoutVersion;
    m_fields[size_t(position)] = newDef;
    for (size_t i = size_t(position) + 1; i < m_fields.size(); ++i)
        m_fields[i].m_offset += delta;
    RebuildFieldMaps();
    return true;
}

void CTopic::AddChildTopic(int topicId)
{
    if (!m_childTopics.contains(topicId))
        m_childTopics.append(topicId);
}

// ---------------------------------------------------------------- rows

int CTopic::FindRow(int key) const
{
    auto it =
        std::lower_bound(m_keyIndex.begin(), m_keyIndex.end(), KeyIndexEntry{key, 0}, KeyLess);
    for (; it != m_keyIndex.end() && it->m_key == key; ++it) {
        if (it->m_row >= 0)
            return it->m_row;
    }
    return -1;
}

const unsigned char *CTopic::PeekRow(int key) const
{
    const int row = FindRow(key);
    return row < 0 ? nullptr : RowAt(row);
}

int CTopic::GetLargestKey() const
{
    for (auto it = m_keyIndex.rbegin(); it != m_keyIndex.rend(); ++it) {
        if (it->m_row >= 0)
            return it->m_key;
    }
    return 0;
}

bool CTopic::GrowRows(int extraRows)
{
    const size_t needed = (size_t(m_rowCount) + size_t(extraRows)) * size_t(m_rowWidth);
    if (needed > m_rows.capacity()) {
        const size_t step = size_t(ROW_GROWTH) * size_t(m_rowWidth);
        if (!m_rows.Reserve(std::max(
                {needed, m_rows.capacity() + step, m_rows.capacity() + m_rows.capacity() / 2})))
            return false;
    }
    return m_rows.Resize(needed);
}

void CTopic::ClearBlobCells(unsigned char *row) const
{
    for (int offset : m_blobOffsets)
        std::memset(row + offset, 0, sizeof(QByteArray *));
}

bool CTopic::NewRow(RowCursor &cursor, int key)
{
    if (m_rowWidth < int(sizeof(int)))
        return false;
    if (key == 0) {
        // Never a number an earlier row had: see GetKeyMark.
        const int last = std::max(GetLargestKey(), m_keyMark);
        if (last == std::numeric_limits<int>::max())
            return false;
        key = last + 1;
    }
    if (!cursor.Prepare(this, m_rowWidth))
        return false;
    if (!GrowRows(1)) {
        cursor.Empty();
        return false;
    }
    const int row = m_rowCount++;
    unsigned char *bytes = RowAt(row);
    WriteInt(bytes, key);
    try {
        auto it =
            std::upper_bound(m_keyIndex.begin(), m_keyIndex.end(), KeyIndexEntry{key, 0}, KeyLess);
        m_keyIndex.insert(it, KeyIndexEntry{key, row});
    } catch (const std::bad_alloc &) {
        --m_rowCount;
        m_rows.Resize(size_t(m_rowCount) * size_t(m_rowWidth));
        cursor.Empty();
        return false;
    }
    UpdateLinkIndexes(row, nullptr);
    RaiseKeyMark(key);
    Touch();
    std::memcpy(cursor.m_row, bytes, size_t(m_rowWidth));
    cursor.m_key = key;
    cursor.RememberBlobOffsets();
    return true;
}

bool CTopic::ReadRow(int key, RowCursor &cursor, bool loadBlobs)
{
    const int row = FindRow(key);
    if (row < 0)
        return false;
    if (!cursor.Prepare(this, m_rowWidth))
        return false;
    std::memcpy(cursor.m_row, RowAt(row), size_t(m_rowWidth));
    cursor.m_key = key;
    cursor.RememberBlobOffsets();
    if (!loadBlobs || !m_listener)
        return true;
    const bool read = m_listener->LoadBlobFields(&cursor);
    if (m_wholeBlobsOnly &&
        (!read || (m_wholeRowCheck && !KeepingPackedBlobs() && !m_wholeRowCheck(cursor)))) {
        cursor.Empty();
        m_unreadableKeys.insert(key);
        return false;
    }
    return true;
}

bool CTopic::WriteRow(RowCursor &cursor, bool withBlobs, bool fullRow)
{
    // A cursor taken before the layout changed cannot be written back.
    if (cursor.m_topic != this || cursor.m_row == nullptr || cursor.m_rowSize != m_rowWidth ||
        cursor.m_layoutVersion != m_layoutVersion)
        return false;
    // A row deleted while the cursor was held stays deleted: asked first, the
    // database would add it again and the object would come back at the next
    // opening.
    if (FindRow(cursor.m_key) < 0)
        return false;
    CTopicStore::KeepRowInOrder(m_id, cursor);
    if (m_listener && !m_listener->SaveRow(&cursor, withBlobs, fullRow))
        return false;
    cursor.ReleaseBlobs();
    const int row = FindRow(cursor.m_key);
    if (row < 0)
        return false;
    UpdateLinkIndexes(row, cursor.m_row);
    Touch();
    unsigned char *bytes = RowAt(row);
    std::memcpy(bytes, cursor.m_row, size_t(m_rowWidth));
    WriteInt(bytes, cursor.m_key);
    return true;
}

bool CTopic::WriteRowSilent(RowCursor &cursor)
{
    if (cursor.m_topic != this || cursor.m_row == nullptr || cursor.m_rowSize != m_rowWidth ||
        cursor.m_layoutVersion != m_layoutVersion)
        return false;
    const int row = FindRow(cursor.m_key);
    if (row < 0)
        return false;
    CTopicStore::KeepRowInOrder(m_id, cursor);
    UpdateLinkIndexes(row, cursor.m_row);
    Touch();
    unsigned char *bytes = RowAt(row);
    std::memcpy(bytes, cursor.m_row, size_t(m_rowWidth));
    WriteInt(bytes, cursor.m_key);
    ClearBlobCells(bytes);
    return true;
}

bool CTopic::DeleteRow(int key, CObjectRefArray *deleted, CObjectRefArray *changed)
{
    if (m_owner)
        m_owner->BeginCascade();
    else
        ++m_cascadeDepth;
    const bool ok = DeleteRowCascade(key, deleted, changed, 0);
    if (m_owner) {
        m_owner->EndCascade();
    } else if (--m_cascadeDepth == 0) {
        CompactRows();
    }
    return ok;
}

bool CTopic::DeleteRowCascade(int key, CObjectRefArray *deleted, CObjectRefArray *changed,
                              int depth)
{
    if (m_owner) {
        m_owner->m_deleting.insert(qMakePair(m_id, key));
        const QList<int> children = m_childTopics;
        for (int childId : children) {
            CTopic *child = m_owner->GetTopic(childId);
            CIdArray keys;
            if (child == nullptr || !child->GetKeysByLink(m_id, key, keys))
                continue;
            for (int childKey : keys) {
                // Damaged data may link rows in a circle: a row already on
                // its way out is not entered again.
                if (m_owner->m_deleting.contains(qMakePair(childId, childKey)))
                    continue;
                m_owner->AdjustCountsBeforeDelete(childId, childKey, changed);
                if (child->DeleteRowCascade(childKey, deleted, changed, depth + 1) && deleted) {
                    ObjectRef ref;
                    ref.Set(childId, childKey);
                    deleted->append(ref);
                }
            }
        }
        m_owner->m_deleting.remove(qMakePair(m_id, key));
    }
    if (!MarkRowRemoved(key))
        return false;
    return m_listener == nullptr || m_listener->DeleteRow(this, key);
}

bool CTopic::RemoveRow(int key)
{
    if (!MarkRowRemoved(key))
        return false;
    return m_listener == nullptr || m_listener->DeleteRow(this, key);
}

bool CTopic::MarkRowRemoved(int key)
{
    auto it =
        std::lower_bound(m_keyIndex.begin(), m_keyIndex.end(), KeyIndexEntry{key, 0}, KeyLess);
    while (it != m_keyIndex.end() && it->m_key == key && it->m_row < 0)
        ++it;
    if (it == m_keyIndex.end() || it->m_key != key)
        return false;
    // The row stays in the table with key 0 until the table is compacted;
    // every scan passes over such rows.
    WriteInt(RowAt(it->m_row), 0);
    m_deadRows.push_back(it->m_row);
    it->m_row = -1;
    Touch();
    // Removed entries at the end go at once, so that the largest key stays a
    // look at the last entry even when many of the newest rows are removed.
    while (!m_keyIndex.empty() && m_keyIndex.back().m_row < 0)
        m_keyIndex.pop_back();
    const bool deferred = m_owner ? m_owner->InCascade() : m_cascadeDepth > 0;
    if (deferred) {
        if (m_owner)
            m_owner->NoteRowsRemoved(this);
    } else {
        CompactRows();
    }
    return true;
}

void CTopic::CompactRows(bool force)
{
    if (m_deadRows.empty())
        return;
    // Compacting moves every row behind the first removed one; waiting until
    // an eighth of the table is removed keeps deletes amortised cheap on
    // large topics while the wasted room stays small.
    if (!force && m_deadRows.size() < std::max<size_t>(64, size_t(m_rowCount) / 8))
        return;
    std::sort(m_deadRows.begin(), m_deadRows.end());
    m_deadRows.erase(std::unique(m_deadRows.begin(), m_deadRows.end()), m_deadRows.end());
    // One pass: move each run of live rows down over the gaps.
    const size_t width = size_t(m_rowWidth);
    size_t write = size_t(m_deadRows.front());
    for (size_t i = 0; i < m_deadRows.size(); ++i) {
        const size_t runStart = size_t(m_deadRows[i]) + 1;
        const size_t runEnd =
            i + 1 < m_deadRows.size() ? size_t(m_deadRows[i + 1]) : size_t(m_rowCount);
        if (runEnd > runStart) {
            std::memmove(m_rows.data() + write * width, m_rows.data() + runStart * width,
                         (runEnd - runStart) * width);
            write += runEnd - runStart;
        }
    }
    m_rowCount = int(write);
    m_rows.Resize(size_t(m_rowCount) * width);
    CompactLinkIndexes();

    size_t out = 0;
    for (size_t i = 0; i < m_keyIndex.size(); ++i) {
        KeyIndexEntry entry = m_keyIndex[i];
        if (entry.m_row < 0)
            continue;
        const auto before = std::lower_bound(m_deadRows.begin(), m_deadRows.end(), entry.m_row) -
                            m_deadRows.begin();
        entry.m_row -= int(before);
        m_keyIndex[out++] = entry;
    }
    m_keyIndex.resize(out);
    m_deadRows.clear();
    Touch();
}

bool CTopic::CopyRow(int key, RowCursor &cursor)
{
    RowCursor source;
    if (!ReadRow(key, source, true))
        return false;
    if (!NewRow(cursor, 0))
        return false;
    std::memcpy(cursor.m_row + sizeof(int), source.m_row + sizeof(int),
                size_t(m_rowWidth) - sizeof(int));
    // The blob arrays now belong to the new row's copy.
    source.m_blobOffsets.clear();
    return true;
}

bool CTopic::AppendRow(const RowCursor &cursor, int expectedRowCount)
{
    if (cursor.m_row == nullptr || cursor.m_rowSize != m_rowWidth ||
        m_rowWidth < int(sizeof(int)) || cursor.m_layoutVersion != m_layoutVersion)
        return false;
    const size_t expected = size_t(std::max(expectedRowCount, 0)) * size_t(m_rowWidth);
    if (expected > m_rows.capacity() && !m_rows.Reserve(expected))
        return false;
    if (!GrowRows(1))
        return false;
    const int row = m_rowCount++;
    unsigned char *bytes = RowAt(row);
    std::memcpy(bytes, cursor.m_row, size_t(m_rowWidth));
    ClearBlobCells(bytes);
    UpdateLinkIndexes(row, nullptr);
    Touch();
    return true;
}

void CTopic::RebuildKeyIndex()
{
    CompactRows(true);
    m_keyIndex.clear();
    m_keyIndex.reserve(size_t(m_rowCount));
    for (int r = 0; r < m_rowCount; ++r) {
        const int key = ReadInt(RowAt(r));
        if (key > 0)
            m_keyIndex.push_back(KeyIndexEntry{key, r});
    }
    // Rows are read in key order as a rule: checking costs one pass, sorting
    // a million sorted entries much more.
    if (!std::is_sorted(m_keyIndex.begin(), m_keyIndex.end(), KeyLess))
        std::sort(m_keyIndex.begin(), m_keyIndex.end(), KeyLess);
    if (!m_keyIndex.empty())
        RaiseKeyMark(m_keyIndex.back().m_key);
    Touch();
    // The rows were just read and are still in the cache: building the link
    // indexes now costs little, where their first use would otherwise read a
    // table of a million rows again while the user waits.
    BuildLinkIndexes();
}

bool CTopic::LoadEmptyRow(RowCursor &cursor)
{
    if (!cursor.Prepare(this, m_rowWidth))
        return false;
    std::memset(cursor.m_row, 0, size_t(m_rowWidth));
    cursor.m_key = 0;
    cursor.RememberBlobOffsets();
    return true;
}

bool CTopic::ListKeys(CIdArray &ids) const
{
    ids.clear();
    if (m_rowWidth < int(sizeof(int)))
        return true;
    ids.reserve(GetRowCount());
    if (m_deadRows.empty()) {
        // Every row counts, also one whose key reads 0 in a damaged file.
        for (int r = 0; r < m_rowCount; ++r)
            ids.append(ReadInt(RowAt(r)));
        return true;
    }
    std::vector<int> dead = m_deadRows;
    std::sort(dead.begin(), dead.end());
    auto nextDead = dead.cbegin();
    for (int r = 0; r < m_rowCount; ++r) {
        if (nextDead != dead.cend() && *nextDead == r) {
            while (nextDead != dead.cend() && *nextDead == r)
                ++nextDead;
            continue;
        }
        ids.append(ReadInt(RowAt(r)));
    }
    return true;
}

void CTopic::ForEachRowWithoutKey(const std::function<void(const unsigned char *row)> &f) const
{
    if (m_rowWidth < int(sizeof(int)))
        return;
    std::vector<int> dead = m_deadRows;
    std::sort(dead.begin(), dead.end());
    for (int r = 0; r < m_rowCount; ++r)
        if (ReadInt(RowAt(r)) <= 0 && !std::binary_search(dead.cbegin(), dead.cend(), r))
            f(RowAt(r));
}

bool CTopic::GetKeysByLink(int parentTopic, int parentKey, CIdArray &ids) const
{
    const FieldDef *def = FindField(GetLinkField(parentTopic));
    if (def == nullptr || def->m_size < int(sizeof(int)))
        return false;
    if (const LinkIndex *index = GetLinkIndex(*def)) {
        auto found = index->m_groups.find(parentKey);
        if (found == index->m_groups.end())
            return true;
        ids.reserve(ids.size() + qsizetype(found->second.size()));
        for (int r : found->second) {
            const int key = ReadInt(RowAt(r));
            if (key != 0)
                ids.append(key);
        }
        return true;
    }
    // Without memory for the index the table is read instead.
    for (int r = 0; r < m_rowCount; ++r) {
        const unsigned char *row = RowAt(r);
        const int key = ReadInt(row);
        if (key != 0 && ReadInt(row + def->m_offset) == parentKey)
            ids.append(key);
    }
    return true;
}

// ---------------------------------------------------------------- link index

const CTopic::LinkIndex *CTopic::GetLinkIndex(const FieldDef &def) const
{
    for (const LinkIndex &index : m_linkIndexes) {
        if (index.m_fieldId == def.m_id)
            return &index;
    }
    try {
        LinkIndex index;
        index.m_fieldId = def.m_id;
        index.m_offset = def.m_offset;
        index.m_type = def.m_type;
        // Counting first lets every group take exactly the room it needs.
        std::unordered_map<int, int> counts;
        for (int r = 0; r < m_rowCount; ++r)
            ++counts[ReadInt(RowAt(r) + def.m_offset)];
        index.m_groups.reserve(counts.size());
        for (const auto &count : counts)
            index.m_groups[count.first].reserve(size_t(count.second));
        for (int r = 0; r < m_rowCount; ++r)
            index.m_groups[ReadInt(RowAt(r) + def.m_offset)].push_back(r);
        m_linkIndexes.push_back(std::move(index));
        return &m_linkIndexes.back();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void CTopic::DropLinkIndexes() const
{
    std::vector<LinkIndex>().swap(m_linkIndexes);
}

void CTopic::BuildLinkIndexes()
{
    DropLinkIndexes();
    std::vector<LinkIndex> indexes;
    for (auto it = m_linkMap.cbegin(); it != m_linkMap.cend(); ++it) {
        const FieldDef *def = FindField(it.value());
        if (def == nullptr || def->m_size < int(sizeof(int)))
            continue;
        LinkIndex index;
        index.m_fieldId = def->m_id;
        index.m_offset = def->m_offset;
        index.m_type = def->m_type;
        indexes.push_back(std::move(index));
    }
    if (indexes.empty())
        return;
    try {
        // Parent keys are small numbers as a rule: a plain table counts the
        // rows of each parent, every group then takes exactly its room, and
        // the rows are filed with no hash lookup for each. A parent key
        // outside the table (a damaged or merged project) sends that index
        // through the hash map instead.
        const size_t n = indexes.size();
        const int limit = std::max(4096, m_rowCount * 8);
        // One pass over the rows copies each link cell into a compact list;
        // counting and filing then read those lists, not the wide rows again.
        std::vector<std::vector<int>> parents(n, std::vector<int>(size_t(m_rowCount)));
        for (int r = 0; r < m_rowCount; ++r) {
            const unsigned char *row = RowAt(r);
            for (size_t i = 0; i < n; ++i)
                parents[i][size_t(r)] = ReadInt(row + indexes[i].m_offset);
        }
        for (size_t i = 0; i < n; ++i) {
            const std::vector<int> &cells = parents[i];
            auto &groups = indexes[i].m_groups;
            int largest = -1;
            bool small = true;
            for (int parent : cells) {
                if (parent < 0 || parent >= limit) {
                    small = false;
                    break;
                }
                largest = std::max(largest, parent);
            }
            if (!small) {
                std::unordered_map<int, int> counts;
                for (int parent : cells)
                    ++counts[parent];
                groups.reserve(counts.size());
                for (const auto &count : counts)
                    groups[count.first].reserve(size_t(count.second));
                for (int r = 0; r < m_rowCount; ++r)
                    groups[cells[size_t(r)]].push_back(r);
                continue;
            }
            std::vector<int> counts(size_t(largest + 1), 0);
            for (int parent : cells)
                ++counts[size_t(parent)];
            std::vector<std::vector<int> *> groupAt(counts.size(), nullptr);
            for (size_t key = 0; key < counts.size(); ++key) {
                if (counts[key] > 0) {
                    std::vector<int> &group = groups[int(key)];
                    group.reserve(size_t(counts[key]));
                    groupAt[key] = &group;
                }
            }
            for (int r = 0; r < m_rowCount; ++r)
                groupAt[size_t(cells[size_t(r)])]->push_back(r);
        }
        m_linkIndexes = std::move(indexes);
    } catch (const std::bad_alloc &) {
        // Each index is then built on its first use, or the table is read.
        DropLinkIndexes();
    }
}

void CTopic::RefreshLinkIndexes()
{
    for (size_t i = 0; i < m_linkIndexes.size();) {
        LinkIndex &index = m_linkIndexes[i];
        const FieldDef *def = FindField(index.m_fieldId);
        if (def == nullptr || def->m_type != index.m_type || def->m_size < int(sizeof(int))) {
            m_linkIndexes.erase(m_linkIndexes.begin() + qsizetype(i));
            continue;
        }
        index.m_offset = def->m_offset;
        ++i;
    }
}

void CTopic::UpdateLinkIndexes(int row, const unsigned char *newBytes)
{
    if (m_linkIndexes.empty())
        return;
    const unsigned char *stored = RowAt(row);
    try {
        for (LinkIndex &index : m_linkIndexes) {
            if (newBytes == nullptr) {
                InsertRowInGroup(index.m_groups[ReadInt(stored + index.m_offset)], row);
                continue;
            }
            const int before = ReadInt(stored + index.m_offset);
            const int after = ReadInt(newBytes + index.m_offset);
            if (before == after)
                continue;
            EraseRowFromGroup(index.m_groups, before, row);
            InsertRowInGroup(index.m_groups[after], row);
        }
    } catch (const std::bad_alloc &) {
        // An index that missed a change would answer wrongly; it is built
        // again on its next use.
        DropLinkIndexes();
    }
}

void CTopic::CompactLinkIndexes()
{
    // m_deadRows is sorted and free of duplicates here; each remaining row
    // moves down by the number of removed rows before it.
    for (LinkIndex &index : m_linkIndexes) {
        for (auto it = index.m_groups.begin(); it != index.m_groups.end();) {
            std::vector<int> &group = it->second;
            size_t out = 0;
            for (int r : group) {
                const auto before = std::lower_bound(m_deadRows.begin(), m_deadRows.end(), r);
                if (before != m_deadRows.end() && *before == r)
                    continue;
                group[out++] = r - int(before - m_deadRows.begin());
            }
            group.resize(out);
            if (group.empty())
                it = index.m_groups.erase(it);
            else
                ++it;
        }
    }
}

int CTopic::GetLinkedKey(int key, int parentTopic) const
{
    const FieldDef *def = FindField(GetLinkField(parentTopic));
    const int row = FindRow(key);
    if (def == nullptr || row < 0 || def->m_size < int(sizeof(int)))
        return 0;
    return ReadInt(RowAt(row) + def->m_offset);
}

bool CTopic::GetDistinctValues(int fieldId, QStringList *values) const
{
    if (values == nullptr)
        return false;
    const FieldDef *def = FindField(fieldId);
    if (def == nullptr)
        return false;
    FieldCell cell;
    static_cast<FieldDef &>(cell) = *def;
    QSet<QString> known(values->begin(), values->end());
    const bool sorted = std::is_sorted(values->begin(), values->end());
    // Into a sorted list the new texts are merged in one pass at the end;
    // inserting them one by one moves the list once per text.
    QStringList fresh;
    QString text;
    for (int r = 0; r < m_rowCount; ++r) {
        unsigned char *row = const_cast<unsigned char *>(RowAt(r));
        if (ReadInt(row) == 0 || def->m_size == 0)
            continue;
        cell.m_cell = row + def->m_offset;
        cell.FormatValue(&text);
        if (text.isEmpty() || known.contains(text))
            continue;
        known.insert(text);
        if (sorted) {
            fresh.append(text);
            continue;
        }
        auto at = std::find_if(values->begin(), values->end(),
                               [&](const QString &v) { return text < v; });
        values->insert(at, text);
    }
    if (!fresh.isEmpty()) {
        std::sort(fresh.begin(), fresh.end());
        QStringList merged;
        merged.reserve(values->size() + fresh.size());
        std::merge(values->begin(), values->end(), fresh.begin(), fresh.end(),
                   std::back_inserter(merged));
        values->swap(merged);
    }
    return true;
}

// ---------------------------------------------------------------- rendering

void CTopic::RenderTokens(const QList<int> &tokens, const RowCursor &row, QString &out,
                          bool annotation, int depth) const
{
    for (int token : tokens) {
        if (!annotation && out.size() >= ROW_TEXT_MAX_CHARS)
            break;
        if (token <= 0) {
            const char16_t c = char16_t(-token);
            if (c == 0)
                continue;
            if (!annotation && c == u'\\' && out.isEmpty())
                continue;
            out.append(QChar(c));
            continue;
        }
        FieldCell cell;
        if (!row.GetField(token, cell))
            continue;
        if (cell.m_parentTopic != 0) {
            // A link shows its parent's name, which only a store can find.
            if (m_owner == nullptr || depth >= MAX_RENDER_DEPTH)
                continue;
            const int parentKey = cell.GetInt();
            if (annotation)
                out.append(m_owner->RowAnnotation(cell.m_parentTopic, parentKey, depth + 1));
            else
                m_owner->AppendRowTextAt(cell.m_parentTopic, parentKey, true, out, depth + 1);
            continue;
        }
        out.append(cell.GetValueText());
    }
    if (!annotation && out.size() > ROW_TEXT_MAX_CHARS)
        out.truncate(ROW_TEXT_MAX_CHARS);
}

void CTopic::RenderName(const RowCursor &row, QString &buffer, bool full) const
{
    RenderNameAt(row, buffer, full, 0);
}

void CTopic::RenderNameAt(const RowCursor &row, QString &buffer, bool full, int depth) const
{
    if (row.GetTopic() == nullptr)
        return;
    buffer.clear();
    RenderTokens(full ? m_fullNameTokens : m_nameTokens, row, buffer, false, depth);
}

QString CTopic::RenderAnnotation(const RowCursor &row) const
{
    return RenderAnnotationAt(row, 0);
}

QString CTopic::RenderAnnotationAt(const RowCursor &row, int depth) const
{
    QString out;
    if (row.GetTopic() == nullptr)
        return out;
    RenderTokens(m_annotationTokens, row, out, true, depth);
    if (out.startsWith(QLatin1Char('\\')))
        out.remove(0, 1);
    return out;
}
