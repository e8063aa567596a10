#include "data/large_list.h"

#include <sys/mman.h>

namespace
{

// From this size on a list has a mapping of its own, rounded up to whole
// huge pages so that its last part is one too.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::size_t MappedLength(std::size_t bytes)
{
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

} // namespace

void *AllocateLargeList(std::size_t bytes)
{
    if (bytes < HUGE_PAGE)
        return ::operator new(bytes);
    const std::size_t length = MappedLength(bytes);
    void *block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // A refusal leaves ordinary pages.
    madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargeList(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < HUGE_PAGE)
        ::operator delete(block);
    else
        munmap(block, MappedLength(bytes));
}
