#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The byte table of a topic's rows. It grows with realloc, which moves a
// large table by remapping its pages instead of copying them.
class CRowBuffer
{
public:
    CRowBuffer() = default;
    ~CRowBuffer() { std::free(m_data); }
    CRowBuffer(const CRowBuffer &) = delete;
    CRowBuffer &operator=(const CRowBuffer &) = delete;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }

    bool Reserve(size_t bytes)
    {
        if (bytes <= m_capacity)
            return true;
        auto *grown = static_cast<unsigned char *>(std::realloc(m_data, bytes));
        if (grown == nullptr)
            return false;
        m_data = grown;
        m_capacity = bytes;
        AdviseLargePages();
        return true;
    }

    // Grows with zero bytes, or shrinks keeping the capacity.
    bool Resize(size_t bytes)
    {
        if (bytes > m_capacity && !Reserve(bytes))
            return false;
        if (bytes > m_size)
            std::memset(m_data + m_size, 0, bytes - m_size);
        m_size = bytes;
        return true;
    }

    void Release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    void Swap(CRowBuffer &other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    // A table of a million rows is hundreds of megabytes: faulted in page by
    // page it spends more time in the kernel than in the copy. Large pages
    // cut the faults some five hundredfold; small tables stay as they are.
    void AdviseLargePages()
    {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t(2) << 20;
        if (m_capacity < 8 * LARGE_PAGE)
            return;
        const auto begin = reinterpret_cast<std::uintptr_t>(m_data);
        const std::uintptr_t first = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
        const std::uintptr_t last = (begin + m_capacity) & ~(LARGE_PAGE - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
    }

    unsigned char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
