#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/ole_date.h"

class CTextTable;

// Field types; the cell size of each is fixed (FieldDef::CellSizeOfType).
constexpr int FIELD_TYPE_INT = 1;      // 4 bytes, int32
constexpr int FIELD_TYPE_TEXT = 2;     // 4 bytes, a handle into the topic's texts; 63 UTF-16 units
constexpr int FIELD_TYPE_LONGTEXT = 3; // 4 bytes, as a text; 127 UTF-16 units
constexpr int FIELD_TYPE_DOUBLE = 4;   // 8 bytes
constexpr int FIELD_TYPE_DATE = 5;     // 12 bytes, OLE date + status
constexpr int FIELD_TYPE_BLOB = 6;     // pointer to a QByteArray owned by the row copy, or null
constexpr int FIELD_TYPE_MEMO = 7;     // no cell
constexpr int FIELD_TYPE_BOOL = 8;     // 4 bytes, int32, 0 false

constexpr int FIELD_TEXT_CHARS = 63;
constexpr int FIELD_LONGTEXT_CHARS = 127;
constexpr int FIELD_NAME_CHARS = 63;

// Field state bits.
constexpr int FIELD_STATE_VISIBLE = 0x1;
constexpr int FIELD_STATE_USER = 0x2;
constexpr int FIELD_STATE_HIDDEN = 0x8;
constexpr int FIELD_STATE_TRANSIENT = 0x10;
constexpr int FIELD_STATE_FIRST = 0x20;
constexpr int FIELD_STATE_EDITABLE = 0x40;
constexpr int FIELD_STATE_VARIABLE = 0x80;
constexpr int FIELD_STATE_CODE_VARIABLE = 0x100;

// The definition of one field of a topic (one sys_Fields row).
struct FieldDef {
    int m_id = -1;
    int m_type = 0;
    int m_state = 0;
    int m_parentTopic = 0; // not 0: the cell holds a row key of that topic
    QString m_name;        // at most 63 characters
    QString m_source;      // column name, at most 63 characters
    int m_offset = 0;      // byte offset of the cell within a row
    int m_size = 0;        // cell size in bytes, fixed by the type
    // The table a text cell's handle points into: the texts of the topic the
    // field belongs to (null for other types and for a field of no topic,
    // whose text cells then stay empty).
    CTextTable *m_texts = nullptr;

    FieldDef() = default;
    FieldDef(int id, const QString &name, const QString &source, int type, int state,
             int parentTopic);

    void Init();
    void CopyFrom(const FieldDef &other) { *this = other; }

    // Fills `bytes` with Size zero bytes; false (bytes untouched) when the type has no cell.
    bool MakeZeroValue(QByteArray &bytes) const;

    // The canonical text of a value for this field's type.
    QString NormalizeText(const QString &text) const;

    static int CellSizeOfType(int type);
    // The characters a text cell of the type holds at most (0 for other types).
    static int TextCharsOfType(int type);
};

// A field definition with a pointer to the field's cell inside a row copy.
// It does not own the cell.
struct FieldCell : FieldDef {
    unsigned char *m_cell = nullptr;

    void Init();
    bool IsBound() const { return m_cell != nullptr; }

    bool SetFromText(const QString &text);
    QString GetValueText() const;
    // Empties the buffer and writes the value text into it; nothing when either is null.
    void FormatValue(QString *buffer) const;

    int Compare(const FieldCell &other) const;
    int CompareText(const QString &text) const;
    // Whether CompareText's answer means anything: false for a date cell
    // that holds no date or a text that names none (they compare as equal).
    bool ComparesWithText(const QString &text) const;

    // Typed access (memcpy; callers check the type). Reads of an unbound cell give zero values.
    int GetInt() const;
    void SetInt(int value);
    double GetDouble() const;
    void SetDouble(double value);
    OleDateTime GetDate() const;
    void SetDate(const OleDateTime &value);
    QString GetText() const;
    // Keeps what fits the cell: at most TextCharsOfType characters, never
    // half a surrogate pair, nothing from the first zero character on.
    void SetText(const QString &text);
    void SetTextUnits(const char16_t *units, int length);
    // Characters of one byte each (Latin-1), under the same rule.
    void SetTextLatin1(const char *chars, int length);
    // The handle a text cell holds (0: empty).
    quint32 GetTextHandle() const;
    // The blob cell's byte array (owned by the row copy), or null.
    QByteArray *GetBlob() const;
    // Replaces the blob cell's array; the row copy owns `bytes` from now on and
    // the previous array is deleted.
    void SetBlob(QByteArray *bytes);
};

// The field types a user may choose, with their names, appended in menu order.
void GetFieldTypeList(QList<int> &types, QStringList &names);
// The name of one of those types; empty for any other code.
QString GetFieldTypeName(int type);
