#pragma once

#include <cstddef>
#include <new>

// Memory for the lists that grow with the project: the retrieval's codings,
// segments and sort keys, the segment pane's rows. A million codings make
// these some 200 MB, all fresh pages on the first large run after opening a
// project; taken from a mapping that asks for huge pages, the kernel fills
// them one 2 MB page per fault rather than one 4 KB page per fault. A freed
// list keeps its pages for the next: each list of a run is given back as soon
// as the run is done with it, so that the lists made after it (the sort keys
// after the codings, the pane's rows after the segments) take those pages
// instead of fresh ones. A small list comes from the heap as usual.
void *AllocateLargeList(std::size_t bytes);
// A freed large list keeps its pages for the next one (up to a bound).
void FreeLargeList(void *block, std::size_t bytes) noexcept;
// What freed lists hold for the next ones.
std::size_t KeptLargeListBytes();

template <class T> struct CLargeListAllocator {
    using value_type = T;

    CLargeListAllocator() noexcept = default;
    template <class U> CLargeListAllocator(const CLargeListAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(AllocateLargeList(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { FreeLargeList(p, n * sizeof(T)); }

    template <class U> bool operator==(const CLargeListAllocator<U> &) const noexcept
    {
        return true;
    }
};
