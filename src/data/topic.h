#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/field_def.h"
#include "data/object_ref.h"
#include "data/row_buffer.h"
#include "data/text_table.h"

class CTopicStore;
class RowCursor;
class TopicListener;

struct KeyIndexEntry {
    int m_key;
    int m_row;
};

// Which display template SetTemplate fills.
constexpr int TEMPLATE_NAME = 1;
constexpr int TEMPLATE_FULL_NAME = 2;
constexpr int TEMPLATE_ANNOTATION = 3;

// Longest rendered name, in characters.
constexpr int ROW_TEXT_MAX_CHARS = 511;

// Every object of one kind in memory: fixed-width rows in one byte table,
// found through a sorted key index, with the fields that lay the rows out,
// the topics that link to this one (for cascading deletes), three display
// templates and the listener that writes changes through to the database.
class CTopic
{
public:
    explicit CTopic(int id);
    ~CTopic();
    CTopic(const CTopic &) = delete;
    CTopic &operator=(const CTopic &) = delete;

    int GetId() const { return m_id; }
    CTopicStore *GetOwner() const { return m_owner; }
    void SetOwner(CTopicStore *owner) { m_owner = owner; }
    TopicListener *GetListener() const { return m_listener; }
    void SetListener(TopicListener *listener) { m_listener = listener; }

    const QString &GetName() const { return m_name; }
    const QString &GetSource() const { return m_source; }
    const QString &GetSortField() const { return m_sortField; }
    void SetName(const QString &name) { m_name = name; }
    void SetSource(const QString &source) { m_source = source; }
    void SetSortField(const QString &sortField) { m_sortField = sortField; }
    void SetTemplate(const QString &text, int which);
    const QList<int> &GetTemplateTokens(int which) const;

    bool Clear();
    void ClearRows();
    // For a topic without rows whose cells are read one row at a time: the
    // texts of the last row go, their memory stays. False (nothing done)
    // while the topic has rows, whose handles the texts must outlive.
    bool ResetTextsOfRowlessTopic();

    // Fields, in the order they were added. A field whose type has no cell
    // (a memo) is kept without room in the rows, and the call says false.
    bool AddField(const FieldDef &definition);
    // Adds `count` fields as AddField would one after the other, with the
    // same offsets, but lays the rows out anew only once.
    bool AddFields(const FieldDef *definitions, int count);
    bool RemoveField(int fieldId);
    bool RenameField(int fieldId, QString &name, bool tellListener);
    bool SetFieldState(int fieldId, int state);
    // Changes a field's type in memory. When the cell size changes (or the
    // cell becomes or stops being a blob pointer) the rows are laid out anew
    // and every value is carried over through its text.
    bool SetFieldType(int fieldId, int type);
    void AddChildTopic(int topicId);
    const QList<int> &GetChildTopics() const { return m_childTopics; }

    int GetFieldCount() const { return int(m_fields.size()); }
    const FieldDef *GetFieldAt(int position) const;
    // Offsets of the blob cells in a row.
    const std::vector<int> &GetBlobOffsets() const { return m_blobOffsets; }
    const FieldDef *FindField(int fieldId) const;
    int GetFieldPosition(int fieldId) const;
    // The id of this topic's field that links to the parent topic, or -1.
    int GetLinkField(int parentTopic) const;
    int GetVariableCount() const { return m_variableCount; }
    int GetRowWidth() const { return m_rowWidth; }
    // The texts of this topic's text cells.
    const CTextTable &GetTexts() const { return m_texts; }
    // Counts changes of the row layout; a cursor loaded under another layout
    // is stale and neither binds cells nor writes back.
    int GetLayoutVersion() const { return m_layoutVersion; }
    // Moves on with every change of the rows (their bytes, their number or
    // their order) and of the fields, and no two topics ever share a value:
    // whatever was computed from the rows stays good while the stamp holds.
    quint64 GetChangeStamp() const { return m_changeStamp; }

    // Rows.
    int GetRowCount() const { return m_rowCount - int(m_deadRows.size()); }
    int GetLargestKey() const;
    // A number names one object for the whole life of a project: a new row
    // takes the number after the largest key the topic ever held, so that a
    // window still showing a deleted object never finds a new one under its
    // number. The mark is that largest key; it stays when rows are deleted
    // or the rows are cleared to be filled anew, and goes only with Clear.
    // The engine raises it from the file when it loads the topic and keeps
    // it there when a deletion takes the row that held it.
    int GetKeyMark() const { return m_keyMark; }
    void RaiseKeyMark(int key) { m_keyMark = std::max(m_keyMark, key); }
    // Sets a mark the file kept damaged back to `mark`, never below the
    // largest key held.
    void LowerKeyMark(int mark) { m_keyMark = std::max(mark, GetLargestKey()); }
    // Whether no new row can be numbered: the topic has held the largest
    // number there is.
    bool KeysUsedUp() const
    {
        return std::max(GetLargestKey(), m_keyMark) == std::numeric_limits<int>::max();
    }
    // Field ids go by the same rule: a new field (a variable) takes the id
    // after the largest id the topic ever had, so that a condition, a column
    // setting or a value kept for a deleted variable never falls to a new
    // one. Every field added raises the mark; it goes only with Clear.
    int GetFieldMark() const { return m_fieldMark; }
    void RaiseFieldMark(int fieldId) { m_fieldMark = std::max(m_fieldMark, fieldId); }
    bool HasKey(int key) const { return FindRow(key) >= 0; }
    bool NewRow(RowCursor &cursor, int key);
    bool ReadRow(int key, RowCursor &cursor, bool loadBlobs);
    // With `whole` set, a row read with its blobs is read whole or not at
    // all: one whose stored bytes cannot be read (a packed value that does
    // not unpack) is refused, so that nobody shows, mends or writes back
    // what was made of bytes that are not the row's value.
    void SetWholeBlobsOnly(bool whole) { m_wholeBlobsOnly = whole; }
    // With that, also a row whose blobs read but do not make a whole value
    // by `check` (bytes that are not what the cell holds) is refused; rows
    // read in their stored form (CKeepPackedBlobs) are left to whoever
    // unpacks them, who asks the same.
    void SetWholeRowCheck(std::function<bool(const RowCursor &)> check)
    {
        m_wholeRowCheck = std::move(check);
    }
    // The rows found unreadable since the last call (refused reads, and
    // those noted by whoever unpacks kept-packed values itself).
    void NoteUnreadableRow(int key) { m_unreadableKeys.insert(key); }
    QSet<int> TakeUnreadableRows() { return std::exchange(m_unreadableKeys, {}); }
    bool WriteRow(RowCursor &cursor, bool withBlobs, bool fullRow);
    bool WriteRowSilent(RowCursor &cursor);
    bool DeleteRow(int key, CObjectRefArray *deleted, CObjectRefArray *changed);
    bool RemoveRow(int key);
    bool CopyRow(int key, RowCursor &cursor);
    bool AppendRow(const RowCursor &cursor, int expectedRowCount);
    void RebuildKeyIndex();
    bool LoadEmptyRow(RowCursor &cursor);
    bool ListKeys(CIdArray &ids) const;
    bool GetKeysByLink(int parentTopic, int parentKey, CIdArray &ids) const;
    int GetLinkedKey(int key, int parentTopic) const;
    bool GetDistinctValues(int fieldId, QStringList *values) const;

    // Rendering of a row copy through the display templates.
    void RenderName(const RowCursor &row, QString &buffer, bool full) const;
    QString RenderAnnotation(const RowCursor &row) const;

    // Direct read access to a stored row (null for a missing key); valid
    // until the next change of the topic.
    const unsigned char *PeekRow(int key) const;
    // Calls f(key, row bytes) for every row in row order, removed rows left
    // out; the bytes are valid until the next change of the topic. Reading a
    // whole table this way spares the key lookup of PeekRow for each row.
    template <class F> void ForEachRow(F &&f) const;
    // The same for the rows held whose key is no object's number (0 or
    // below: what a read of a damaged file made of a number it could not
    // read), which no key reaches; removed rows left out.
    void ForEachRowWithoutKey(const std::function<void(const unsigned char *row)> &f) const;
    // Calls f(key, row bytes) for every row that links to `parentKey` of
    // `parentTopic`, in row order, through the link index; false when the
    // topic has no such link.
    template <class F> bool ForEachLinkedRow(int parentTopic, int parentKey, F &&f) const;

private:
    friend class CTopicStore;

    int FindRow(int key) const;
    void Touch();
    unsigned char *RowAt(int row) { return m_rows.data() + size_t(row) * size_t(m_rowWidth); }
    const unsigned char *RowAt(int row) const
    {
        return m_rows.data() + size_t(row) * size_t(m_rowWidth);
    }
    bool GrowRows(int extraRows);
    void RebuildFieldMaps();
    void ClearBlobCells(unsigned char *row) const;
    bool DeleteRowCascade(int key, CObjectRefArray *deleted, CObjectRefArray *changed, int depth);
    bool MarkRowRemoved(int key);
    // Compacts the table when removed rows have piled up (always when forced).
    void CompactRows(bool force = false);
    void RenderNameAt(const RowCursor &row, QString &buffer, bool full, int depth) const;
    QString RenderAnnotationAt(const RowCursor &row, int depth) const;
    void RenderTokens(const QList<int> &tokens, const RowCursor &row, QString &out, bool annotation,
                      int depth) const;
    bool Relayout(int position, const FieldDef &newDef);

    // The rows of one link field grouped by the parent key their cell holds,
    // each group in row order, so that the rows linking to a parent are found
    // without reading the table. Built on first use; removed rows stay in
    // their group (their key reads 0) until the table is compacted.
    struct LinkIndex {
        int m_fieldId = 0;
        int m_offset = 0;
        int m_type = 0;
        std::unordered_map<int, std::vector<int>> m_groups; // parent key -> rows, ascending
    };
    const LinkIndex *GetLinkIndex(const FieldDef &def) const;
    void DropLinkIndexes() const;
    // The indexes of every link field, in one pass over the rows.
    void BuildLinkIndexes();
    // After a layout change: drops the index of a removed or retyped field and
    // moves the others to their fields' new offsets.
    void RefreshLinkIndexes();
    // A row's bytes are about to become `newBytes` (null: the row is new and
    // already holds its bytes).
    void UpdateLinkIndexes(int row, const unsigned char *newBytes);
    void CompactLinkIndexes();

    CTopicStore *m_owner = nullptr;
    int m_id;
    QString m_name;
    QString m_source;
    QString m_sortField;

    std::vector<FieldDef> m_fields;
    QHash<int, int> m_fieldPositions;  // field id -> position
    std::vector<int> m_blobCandidates; // positions of fields of types 2 to 7
    std::vector<int> m_blobOffsets;    // offsets of the blob cells
    std::vector<int> m_positionById;   // field id -> position for small ids, -1 for none

    std::vector<KeyIndexEntry> m_keyIndex; // sorted by key; m_row -1 for a removed row
    CRowBuffer m_rows;
    // The texts the rows' text cells point into; cleared with the rows.
    CTextTable m_texts;
    int m_rowWidth = 0;
    int m_rowCount = 0;
    // Removed rows stay in the table with key 0 (and their index entries with
    // row -1) until enough of them have gathered to make compacting the table
    // worth its cost; every scan passes over them.
    std::vector<int> m_deadRows;
    mutable std::vector<LinkIndex> m_linkIndexes;

    TopicListener *m_listener = nullptr;
    bool m_wholeBlobsOnly = false;
    std::function<bool(const RowCursor &)> m_wholeRowCheck;
    QSet<int> m_unreadableKeys;
    QList<int> m_nameTokens;
    QList<int> m_fullNameTokens;
    QList<int> m_annotationTokens;
    QHash<int, int> m_linkMap; // parent topic -> field id
    QList<int> m_childTopics;
    int m_variableCount = 0;
    int m_keyMark = 0; // the largest key ever held (see GetKeyMark)
    int m_fieldMark = 0; // the largest field id ever held (see GetFieldMark)
    int m_cascadeDepth = 0; // used when the topic has no store
    int m_layoutVersion = 0;
    quint64 m_changeStamp = 0;
};

template <class F> void CTopic::ForEachRow(F &&f) const
{
    for (int r = 0; r < m_rowCount; ++r) {
        const unsigned char *row = RowAt(r);
        int key;
        std::memcpy(&key, row, sizeof key);
        if (key != 0)
            f(key, row);
    }
}

template <class F> bool CTopic::ForEachLinkedRow(int parentTopic, int parentKey, F &&f) const
{
    const FieldDef *def = FindField(GetLinkField(parentTopic));
    if (def == nullptr || def->m_size < int(sizeof(int)))
        return false;
    int key;
    if (const LinkIndex *index = GetLinkIndex(*def)) {
        auto found = index->m_groups.find(parentKey);
        if (found == index->m_groups.end())
            return true;
        // The rows of a group lie scattered over the table: asking for the
        // rows a few steps ahead hides most of the wait for memory.
        const std::vector<int> &group = found->second;
        constexpr size_t AHEAD = 8;
        for (size_t i = 0; i < group.size(); ++i) {
            if (i + AHEAD < group.size())
                __builtin_prefetch(RowAt(group[i + AHEAD]));
            const unsigned char *row = RowAt(group[i]);
            std::memcpy(&key, row, sizeof key);
            if (key != 0)
                f(key, row);
        }
        return true;
    }
    // Without memory for the index the table is read instead.
    for (int r = 0; r < m_rowCount; ++r) {
        const unsigned char *row = RowAt(r);
        int link;
        std::memcpy(&key, row, sizeof key);
        std::memcpy(&link, row + def->m_offset, sizeof link);
        if (key != 0 && link == parentKey)
            f(key, row);
    }
    return true;
}
