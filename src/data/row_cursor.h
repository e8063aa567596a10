#pragma once

#include <QList>
#include <QString>

#include <vector>

#include "data/field_def.h"

class CTopic;

// A private copy of one row of a topic: callers read and change it and write
// it back. The copy owns the byte arrays of its blob cells. A cursor that was
// written successfully is empty afterwards.
class RowCursor
{
public:
    RowCursor() = default;
    ~RowCursor();
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;
    RowCursor(RowCursor &&other) noexcept;
    RowCursor &operator=(RowCursor &&other) noexcept;

    // An empty cursor: no topic, no buffer, key 0 (whatever it held is freed).
    void Init();
    // Deletes the blob arrays, frees the buffer and empties the cursor.
    void Free();
    bool IsEmpty() const { return m_topic == nullptr || m_row == nullptr; }
    int GetKey() const { return m_key; }
    CTopic *GetTopic() const { return m_topic; }

    bool GetField(int fieldId, FieldCell &cell) const;
    bool GetFieldAt(int position, FieldCell &cell) const;
    int GetFieldCount() const;
    QString GetTableName() const;
    QString GetKeyColumn() const;

    // Writes the row into its topic (and through the listener); frees the
    // cursor on success, keeps the row on failure.
    bool WriteRow(bool withBlobs, bool fullRow);
    // Memory only; frees the cursor on success.
    bool WriteRowSilent();
    // Writes only the listed cells (field ids) through the listener, then
    // the row into memory; frees the cursor on success, keeps the row and
    // leaves memory as it was on failure.
    bool WriteCells(const QList<int> &fieldIds);
    // Parses the text into the cell, stores the row in memory and tells the
    // listener about the cell. The cursor stays loaded.
    bool SetFieldText(int fieldId, const QString &text);

    // Convenience over GetField for integer and text cells (0 / empty when the
    // field is missing or of another type); the setters change the copy only.
    int GetInt(int fieldId) const;
    bool SetInt(int fieldId, int value);
    QString GetText(int fieldId) const;
    bool SetText(int fieldId, const QString &text);

    // Raw access for the engine and the topic: the row copy and its width.
    unsigned char *GetRowData() const { return m_row; }
    int GetRowSize() const { return m_rowSize; }
    int GetLayoutVersion() const { return m_layoutVersion; }

private:
    friend class CTopic;

    // Makes room for a row of `size` bytes of the topic, releasing held blobs.
    bool Prepare(CTopic *topic, int size);
    void ReleaseBlobs();
    // Empty as after a successful write, keeping the buffer for reuse.
    void Empty();
    // The field's definition when it has a cell of one of the types in this copy.
    const FieldDef *CellDef(int fieldId, int type1, int type2) const;
    void RememberBlobOffsets();

    CTopic *m_topic = nullptr;
    unsigned char *m_row = nullptr;
    int m_capacity = 0;
    int m_rowSize = 0;
    int m_key = 0;
    int m_layoutVersion = 0;
    // Offsets of the blob cells in the row copy, taken when the row was
    // loaded, so that a later change of the topic's layout cannot make the
    // release walk the wrong bytes.
    std::vector<int> m_blobOffsets;
};
