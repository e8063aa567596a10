#pragma once

#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

// The byte table of a topic's rows. A small table lives on the heap; a large
// one in a mapping of its own that grows with mremap, which moves it by
// remapping its pages instead of copying them, and that asks for huge pages:
// filling it then takes one page fault per 2 MB rather than one per 4 KB
// (appending a large project's codings spent a sixth of its time in them).
class CRowBuffer
{
public:
    CRowBuffer() = default;
    ~CRowBuffer() { Release(); }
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
        if (bytes < MAPPED_BYTES) {
            auto *grown = static_cast<unsigned char *>(std::realloc(m_data, bytes));
            if (grown == nullptr)
                return false;
            m_data = grown;
            m_capacity = bytes;
            return true;
        }
        const size_t length = RoundToPages(bytes);
        void *block;
        if (m_mapped) {
            block = mremap(m_data, m_capacity, length, MREMAP_MAYMOVE);
        } else {
            block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block != MAP_FAILED && m_size > 0)
                std::memcpy(block, m_data, m_size);
        }
        if (block == MAP_FAILED)
            return false;
#ifdef MADV_HUGEPAGE
        // The whole mapping, so that it stays one and mremap can move it;
        // a refusal changes nothing.
        madvise(block, length, MADV_HUGEPAGE);
#endif
        if (!m_mapped)
            std::free(m_data);
        m_data = static_cast<unsigned char *>(block);
        m_capacity = length;
        m_mapped = true;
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
        if (m_mapped)
            munmap(m_data, m_capacity);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_mapped = false;
    }

    void Swap(CRowBuffer &other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
    }

private:
    // From this size on a table has a mapping of its own.
    static constexpr size_t MAPPED_BYTES = size_t(8) << 20;

    static size_t RoundToPages(size_t bytes)
    {
        static const size_t page = size_t(sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }

    unsigned char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_mapped = false;
};
