#include "data/large_list.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace
{

// From this size on a list has a mapping of its own, rounded up to whole
// huge pages so that its last part is one too.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

// Freed lists stay mapped, with their pages, up to this much: the next large
// list (the next run's codings, the pane's rows after the retrieval's lists)
// takes them instead of fresh pages, which the kernel must zero and, in a
// virtual machine, the host must first back.
constexpr std::size_t KEPT_LIMIT = std::size_t(512) << 20;

std::size_t MappedLength(std::size_t bytes)
{
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

struct FreeRange {
    char *at;
    std::size_t length;
};

// Freed mappings by address. A list takes the smallest range that holds it
// and leaves the rest; neighbouring freed ranges join again.
class CFreedPages
{
public:
    void *Take(std::size_t length)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto best = m_ranges.end();
        for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it)
            if (it->length >= length && (best == m_ranges.end() || it->length < best->length))
                best = it;
        if (best != m_ranges.end()) {
            char *block = best->at;
            best->at += length;
            best->length -= length;
            if (best->length == 0)
                m_ranges.erase(best);
            m_total -= length;
            return block;
        }
        // None is long enough: the longest grows in place or moves with its
        // pages, so that only the missing part is fresh.
        auto longest = std::max_element(m_ranges.begin(), m_ranges.end(),
                                        [](const FreeRange &a, const FreeRange &b) {
                                            return a.length < b.length;
                                        });
        if (longest == m_ranges.end())
            return nullptr;
        void *moved = mremap(longest->at, longest->length, length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            return nullptr; // a range made of two mappings cannot grow
        m_total -= longest->length;
        m_ranges.erase(longest);
        return moved;
    }

    void Give(char *block, std::size_t length)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto next = std::lower_bound(m_ranges.begin(), m_ranges.end(), block,
                                     [](const FreeRange &r, const char *at) { return r.at < at; });
        next = m_ranges.insert(next, FreeRange{block, length});
        m_total += length;
        if (next + 1 != m_ranges.end() && next->at + next->length == (next + 1)->at) {
            next->length += (next + 1)->length;
            m_ranges.erase(next + 1);
        }
        if (next != m_ranges.begin() && (next - 1)->at + (next - 1)->length == next->at) {
            (next - 1)->length += next->length;
            next = m_ranges.erase(next) - 1;
        }
        // Over the limit the excess goes back to the system, from the end of
        // the longest ranges.
        while (m_total > KEPT_LIMIT) {
            auto longest = std::max_element(m_ranges.begin(), m_ranges.end(),
                                            [](const FreeRange &a, const FreeRange &b) {
                                                return a.length < b.length;
                                            });
            const std::size_t cut = std::min(longest->length, MappedLength(m_total - KEPT_LIMIT));
            munmap(longest->at + longest->length - cut, cut);
            longest->length -= cut;
            m_total -= cut;
            if (longest->length == 0)
                m_ranges.erase(longest);
        }
    }

    std::size_t Total()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_total;
    }

private:
    std::mutex m_lock;
    std::vector<FreeRange> m_ranges;
    std::size_t m_total = 0;
};

// Never destroyed: lists of other static objects may be freed after it.
CFreedPages &FreedPages()
{
    static CFreedPages *pages = new CFreedPages;
    return *pages;
}

} // namespace

void *AllocateLargeList(std::size_t bytes)
{
    if (bytes < HUGE_PAGE)
        return ::operator new(bytes);
    const std::size_t length = MappedLength(bytes);
    if (void *kept = FreedPages().Take(length))
        return kept;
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
        FreedPages().Give(static_cast<char *>(block), MappedLength(bytes));
}

std::size_t KeptLargeListBytes() { return FreedPages().Total(); }
