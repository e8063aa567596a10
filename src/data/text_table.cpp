/*
 * Keeps each distinct text once and hands out a 32-bit handle for it, which is the entry's
 * position plus one. Each way of adding brings the text to its stored form and ends in AddStored,
 * which probes m_slots by hash and appends to m_chars and m_entries only when nothing matches.
 * Peek leads from a handle back into m_chars, and Text builds on it. Since handles are positions,
 * entries must keep their order while handles are in use.
 */
#include "data/text_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{

// Over the bytes as stored, eight at a time: a text has one stored form, so
// equal texts hash alike however they arrive. Hashing a million previews
// character by character was a tenth of a large project's open.
std::uint64_t HashBytes(const unsigned char *bytes, std::size_t count, bool wide)
{
    // Length and width go into the seed because the tail is padded with zeros: the one-byte texts
    // "a" and "a" plus a zero byte would otherwise hash alike.
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ (std::uint64_t(count) << 1) ^ (wide ? 1 : 0);
    while (count >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
        hash ^= hash >> 31;
        bytes += 8;
        count -= 8;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes, count);
    hash = (hash ^ tail) * 0x94d049bb133111ebull;
    return hash ^ (hash >> 29);
}

std::size_t StoredBytes(std::size_t length, bool wide)
{
    return wide ? 2 * length : length;
}

} // namespace

std::uint64_t CTextTable::HashOf(const Entry &entry) const
{
    return HashBytes(reinterpret_cast<const unsigned char *>(m_chars.data()) + entry.m_start,
                     StoredBytes(entry.Length(), entry.Wide()), entry.Wide());
}

// slotCount must be a power of two, for the mask, and exceed the entry count, or the probe finds
// no free slot. Hashes are not kept, so they are computed again from m_chars. A failed allocation
// leaves m_slots untouched.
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

CTextTable::Handle CTextTable::AddStored(const unsigned char *bytes, std::size_t length,
                                         bool wide)
{
    if (length == 0)
        return 0;
    const std::size_t count = StoredBytes(length, wide);
    const std::uint64_t hash = HashBytes(bytes, count, wide);
    if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        // A free slot ends the search: entries are not removed singly, so no gap can hide a match
        // further on.
        for (std::size_t slot = std::size_t(hash) & mask; m_slots[slot] != 0;
             slot = (slot + 1) & mask) {
            const Entry &entry = m_entries[m_slots[slot] - 1];
            if (entry.Length() == length && entry.Wide() == wide &&
                std::memcmp(m_chars.data() + entry.m_start, bytes, count) == 0)
                return m_slots[slot];
        }
    }

    // A new entry. Everything that can fail comes before the first change.
    if (length > (std::numeric_limits<std::uint32_t>::max() >> 1) ||
        m_chars.size() + count > std::numeric_limits<std::uint32_t>::max() ||
        m_entries.size() + 1 >= std::numeric_limits<Handle>::max())
        throw std::bad_alloc();
    // Keeps the slots at most half full: with 64 slots the 32nd entry still fits, and the 33rd (66
    // > 64) doubles them to 128.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        Rehash(std::max<std::size_t>(64, 2 * m_slots.size()));
    // Room is made here so that push_back cannot throw once m_chars has grown.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<std::size_t>(16, 2 * m_entries.capacity()));
    const std::size_t start = m_chars.size();
    m_chars.insert(m_chars.end(), reinterpret_cast<const char *>(bytes),
                   reinterpret_cast<const char *>(bytes) + count);
    // A wide text of 3 characters gets the shape 7, a narrow one 6.
    m_entries.push_back(Entry{std::uint32_t(start), std::uint32_t(length << 1) | (wide ? 1u : 0u)});
    const Handle handle = Handle(m_entries.size());
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = std::size_t(hash) & mask;
    // Rehash may have moved everything, so the free slot is sought afresh; the text is known to be
    // absent and needs no comparing.
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = handle;
    return handle;
}

CTextTable::Handle CTextTable::Add(const char16_t *units, std::size_t length)
{
    bool wide = false;
    for (std::size_t i = 0; i < length && !wide; ++i)
        wide = units[i] > 0xff;
    if (wide)
        return AddStored(reinterpret_cast<const unsigned char *>(units), length, true);
    // Kept one byte a character, so that it is found again however it comes.
    unsigned char buffer[256];
    // Only texts over 256 characters need the heap while being narrowed.
    std::vector<unsigned char> large;
    unsigned char *narrow = buffer;
    if (length > sizeof buffer) {
        large.resize(length);
        narrow = large.data();
    }
    for (std::size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<unsigned char>(units[i]);
    return AddStored(narrow, length, false);
}

CTextTable::Handle CTextTable::AddLatin1(const char *chars, std::size_t length)
{
    return AddStored(reinterpret_cast<const unsigned char *>(chars), length, false);
}

// Given this same table, it finds the existing entry and returns the same handle before anything
// is appended.
CTextTable::Handle CTextTable::AddFrom(const CTextTable &other, Handle handle)
{
    const char *data;
    std::size_t length;
    bool wide;
    if (!other.Peek(handle, &data, &length, &wide))
        return 0;
    return AddStored(reinterpret_cast<const unsigned char *>(data), length, wide);
}

// The pointer leads into m_chars, so adding a text, Clear or Reset can invalidate it. On false the
// outputs are not set.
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
    // A wide text may start at an odd offset, after a narrow one of odd length, hence the byte
    // copy.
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

void CTextTable::Reset()
{
    m_chars.clear();
    m_entries.clear();
    // Old handles left here would send the next probe past the end of the emptied m_entries.
    std::fill(m_slots.begin(), m_slots.end(), Handle(0));
}

std::size_t CTextTable::GetBytes() const
{
    return m_chars.capacity() + m_entries.capacity() * sizeof(Entry) +
           m_slots.capacity() * sizeof(Handle);
}
