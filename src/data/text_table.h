#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The texts of one topic's text cells. A text cell holds a four-byte handle
// into this table rather than its characters: a large project's codings
// would otherwise carry three fixed 128-byte cells each (preview, author,
// comment), mostly empty or repeating the same few authors, and zeroing and
// holding them cost more than the rest of the row.
//
// Handle 0 is the empty text, so a row of zero bytes reads as empty. Equal
// texts share one entry. A text whose characters all fit in one byte is kept
// one byte a character. Entries stay until the table is cleared with the
// topic's rows: a row copy or a deleted row may still hold a handle, and a
// handle must never come to mean another text.
class CTextTable
{
public:
    using Handle = std::uint32_t;

    CTextTable() = default;
    CTextTable(const CTextTable &) = delete;
    CTextTable &operator=(const CTextTable &) = delete;

    // The handle of the text, adding it when it is new. Throws std::bad_alloc
    // when there is no room, with the table as it was.
    Handle Add(const char16_t *units, std::size_t length);
    Handle Add(const QString &text)
    {
        return Add(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    }
    // The same for characters of one byte each (Latin-1).
    Handle AddLatin1(const char *chars, std::size_t length);
    // The text of another table's handle, in the form that table keeps it.
    Handle AddFrom(const CTextTable &other, Handle handle);

    // The text of a handle; empty for 0 and for a handle the table never gave.
    QString Text(Handle handle) const;
    std::size_t Length(Handle handle) const;
    // The stored characters of a handle: one byte each when `wide` is false,
    // UTF-16 (possibly unaligned) otherwise. False for the empty text and
    // unknown handles.
    bool Peek(Handle handle, const char **data, std::size_t *length, bool *wide) const;

    void Clear();
    // Empties the table and keeps its memory for the next texts.
    void Reset();
    // Entries held, the empty text not counted.
    std::size_t GetCount() const { return m_entries.size(); }
    // Bytes held by the table's characters, entries and slots.
    std::size_t GetBytes() const;

private:
    struct Entry {
        std::uint32_t m_start; // byte offset in m_chars
        std::uint32_t m_shape; // characters << 1, | 1 when two bytes a character
        std::size_t Length() const { return m_shape >> 1; }
        bool Wide() const { return (m_shape & 1) != 0; }
    };

    // Adds a text in its stored form: one byte a character unless `wide`.
    Handle AddStored(const unsigned char *bytes, std::size_t length, bool wide);
    std::uint64_t HashOf(const Entry &entry) const;
    void Rehash(std::size_t slotCount);

    std::vector<char> m_chars;
    std::vector<Entry> m_entries;
    // Open addressing: each slot holds a handle, 0 when free; the table of
    // slots is a power of two in size and at most half full.
    std::vector<Handle> m_slots;
};
