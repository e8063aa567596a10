#include "data/text_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{

// FNV-1a over the characters' values, so that a text hashes alike whether it
// arrives as one byte or two a character.
constexpr std::uint64_t HASH_START = 14695981039346656037ull;
constexpr std::uint64_t HASH_FACTOR = 1099511628211ull;

template <class Unit> std::uint64_t HashUnits(const Unit *units, std::size_t length)
{
    std::uint64_t hash = HASH_START;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ std::uint64_t(std::uint16_t(units[i]))) * HASH_FACTOR;
    return hash ^ (hash >> 29);
}

std::uint16_t UnitAt(const char *data, std::size_t i, bool wide)
{
    if (!wide)
        return std::uint8_t(data[i]);
    std::uint16_t unit;
    std::memcpy(&unit, data + 2 * i, sizeof unit);
    return unit;
}

} // namespace

template <class Unit>
bool CTextTable::Equals(const Entry &entry, const Unit *units, bool wide) const
{
    // A text is kept narrow whenever it can be, so that equal texts are
    // stored alike and compare by their bytes.
    if (entry.Wide() != wide)
        return false;
    const char *data = m_chars.data() + entry.m_start;
    const std::size_t length = entry.Length();
    if constexpr (sizeof(Unit) == 1) {
        return std::memcmp(data, units, length) == 0;
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            if (UnitAt(data, i, wide) != std::uint16_t(units[i]))
                return false;
        }
        return true;
    }
}

std::uint64_t CTextTable::HashOf(const Entry &entry) const
{
    const char *data = m_chars.data() + entry.m_start;
    const std::size_t length = entry.Length();
    if (!entry.Wide())
        return HashUnits(reinterpret_cast<const unsigned char *>(data), length);
    std::uint64_t hash = HASH_START;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ std::uint64_t(UnitAt(data, i, true))) * HASH_FACTOR;
    return hash ^ (hash >> 29);
}

void CTextTable::Rehash(std::size_t slotCount)
{
    std::vector<Handle> next(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::size_t slot = std::size_t(HashOf(m_entries[i])) & mask;
        while (next[slot] != 0)
            slot = (slot + 1) & mask;
        next[slot] = Handle(i + 1);
    }
    m_slots.swap(next);
}

template <class Unit> CTextTable::Handle CTextTable::AddUnits(const Unit *units, std::size_t length)
{
    if (length == 0)
        return 0;
    bool wide = false;
    if constexpr (sizeof(Unit) == 2) {
        for (std::size_t i = 0; i < length && !wide; ++i)
            wide = std::uint16_t(units[i]) > 0xff;
    }
    const std::uint64_t hash = HashUnits(units, length);
    if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = std::size_t(hash) & mask; m_slots[slot] != 0;
             slot = (slot + 1) & mask) {
            const Handle handle = m_slots[slot];
            if (m_entries[handle - 1].Length() == length &&
                Equals(m_entries[handle - 1], units, wide))
                return handle;
        }
    }

    // A new entry. Everything that can fail comes before the first change.
    const std::size_t bytes = wide ? 2 * length : length;
    if (length > (std::numeric_limits<std::uint32_t>::max() >> 1) ||
        m_chars.size() + bytes > std::numeric_limits<std::uint32_t>::max() ||
        m_entries.size() + 1 >= std::numeric_limits<Handle>::max())
        throw std::bad_alloc();
    if (2 * (m_entries.size() + 1) > m_slots.size())
        Rehash(std::max<std::size_t>(64, 2 * m_slots.size()));
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<std::size_t>(16, 2 * m_entries.capacity()));
    const std::size_t start = m_chars.size();
    m_chars.resize(start + bytes);
    char *out = m_chars.data() + start;
    if (wide) {
        std::memcpy(out, units, bytes);
    } else {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = char(std::uint8_t(units[i]));
    }
    m_entries.push_back(Entry{std::uint32_t(start), std::uint32_t(length << 1) | (wide ? 1u : 0u)});
    const Handle handle = Handle(m_entries.size());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = std::size_t(hash) & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = handle;
    return handle;
}

CTextTable::Handle CTextTable::Add(const char16_t *units, std::size_t length)
{
    return AddUnits(units, length);
}

CTextTable::Handle CTextTable::AddLatin1(const char *chars, std::size_t length)
{
    return AddUnits(reinterpret_cast<const unsigned char *>(chars), length);
}

bool CTextTable::Peek(Handle handle, const char **data, std::size_t *length, bool *wide) const
{
    if (handle == 0 || handle > m_entries.size())
        return false;
    const Entry &entry = m_entries[handle - 1];
    *data = m_chars.data() + entry.m_start;
    *length = entry.Length();
    *wide = entry.Wide();
    return true;
}

QString CTextTable::Text(Handle handle) const
{
    const char *data;
    std::size_t length;
    bool wide;
    if (!Peek(handle, &data, &length, &wide))
        return QString();
    if (!wide)
        return QString::fromLatin1(data, qsizetype(length));
    QString text(qsizetype(length), Qt::Uninitialized);
    std::memcpy(text.data(), data, 2 * length);
    return text;
}

std::size_t CTextTable::Length(Handle handle) const
{
    return handle == 0 || handle > m_entries.size() ? 0 : m_entries[handle - 1].Length();
}

void CTextTable::Clear()
{
    std::vector<char>().swap(m_chars);
    std::vector<Entry>().swap(m_entries);
    std::vector<Handle>().swap(m_slots);
}

std::size_t CTextTable::GetBytes() const
{
    return m_chars.capacity() + m_entries.capacity() * sizeof(Entry) +
           m_slots.capacity() * sizeof(Handle);
}
