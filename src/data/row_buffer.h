#pragma once

#include <cstdlib>
#include <cstring>
#include <utility>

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
    unsigned char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
