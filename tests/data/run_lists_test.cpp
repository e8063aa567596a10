#include "project_doc_support.h"

#include "common/project_generator.h"
#include "data/project_options.h"
#include "data/large_list.h"
#include "data/segment_ref.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/mman.h>
#include <sys/resource.h>

namespace
{

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A generated project of 100 texts and 40 codes with `codings` codings, opened.
void OpenManyCodings(const QTemporaryDir &dir, int codings, int seed,
                     std::unique_ptr<CTalDoc> &doc)
{
    const QString path = dir.filePath(QStringLiteral("many.tl3"));
    ProjectGeneratorOptions options;
    options.texts = 100;
    options.codes = 40;
    options.codings = codings;
    options.memos = 0;
    options.textBytes = 2000;
    options.seed = seed;
    QString error;
    ASSERT_TRUE(GenerateProject(path, options, &error)) << qPrintable(error);
    ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, path));
}

} // namespace

// A large list made after another was freed takes the freed pages, also when
// it is shorter or somewhat longer; what freed lists keep stays bounded.
TEST(RunLists, FreedListsLendTheirPagesToTheNextOnes)
{
    using List = std::vector<char, CLargeListAllocator<char>>;
    constexpr std::size_t mib = std::size_t(1) << 20;
    auto touch = [](List &list) {
        for (std::size_t at = 0; at < list.size(); at += 4096)
            list[at] = 1;
    };
    {
        List first(24 * mib);
        touch(first);
    }
    long before = MinorFaults();
    {
        List shorter(16 * mib), rest(6 * mib);
        touch(shorter);
        touch(rest);
    }
    EXPECT_LT(MinorFaults() - before, 64);
    before = MinorFaults();
    {
        // Longer than any freed range: only the missing part is fresh.
        List longer(28 * mib);
        touch(longer);
    }
    EXPECT_LT(MinorFaults() - before, long(6 * mib / 4096));

    {
        std::vector<List> many;
        for (int i = 0; i < 40; ++i)
            many.emplace_back(16 * mib);
    }
    EXPECT_LE(KeptLargeListBytes(), std::size_t(512) * mib);
    EXPECT_GT(KeptLargeListBytes(), std::size_t(400) * mib);
}

// A retrieval of every coding right after a small one finds the memory of the
// large run before it: it does not fault in (and have the kernel zero) its
// lists afresh, which was most of the wait after a click on the code root.
TEST(RunLists, LargeRunAfterASmallOneFaultsInNoFreshLists)
{
    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    ASSERT_NO_FATAL_FAILURE(OpenManyCodings(dir, 80000, 3, doc));
    doc->ActivateAllTexts(true, false);
    doc->ActivateAllCodes(true, false);
    CProjectOptions all = doc->m_options;
    all.m_nMode = RETRIEVAL_ACTIVATED;
    CProjectOptions small = all;
    small.m_nMode = RETRIEVAL_OVERLAP_ALL;
    CIdArray codes;
    doc->m_store.ListKeys(TOPIC_CODEWORDS, codes);
    small.m_codeIds = {quint32(codes.at(0)), quint32(codes.at(1))};

    ASSERT_EQ(doc->RunRetrieval(all, true), 80000);
    long before = MinorFaults();
    ASSERT_EQ(doc->RunRetrieval(all, true), 80000);
    const long afterLarge = MinorFaults() - before;

    EXPECT_LT(doc->RunRetrieval(small, true), 40000);
    before = MinorFaults();
    ASSERT_EQ(doc->RunRetrieval(all, true), 80000);
    const long afterSmall = MinorFaults() - before;
    // The lists of 80,000 segments and codings take some 1,600 pages.
    EXPECT_LT(afterSmall, afterLarge + 400) << afterLarge;
}

// The first retrieval of every coding after opening a project takes its
// lists (codings, segments, sort keys: some 160 bytes a coding) from fresh
// memory; in 4 KB pages that was a page fault per 25 codings and most of the
// wait after the first click on the code root. Lists of that size are made
// of huge pages where the system offers them.
TEST(RunLists, FirstLargeRunFaultsInItsListsByTheHugePage)
{
    QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!thp.open(QIODevice::ReadOnly) || thp.readAll().contains("[never]"))
        GTEST_SKIP() << "no huge pages on this system";
    // The kernel may have none to give right now (memory in pieces, a
    // container's limits): then there is nothing to tell apart.
    {
        constexpr std::size_t probe = std::size_t(16) << 20;
        void *block = mmap(nullptr, probe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        madvise(block, probe, MADV_HUGEPAGE);
        const long before = MinorFaults();
        for (std::size_t at = 0; at < probe; at += 4096)
            static_cast<volatile char *>(block)[at] = 1;
        const long faults = MinorFaults() - before;
        munmap(block, probe);
        if (faults > long(probe / 4096 / 3))
            GTEST_SKIP() << "the kernel gives no huge pages now (" << faults << " faults for 16 MB)";
    }
    QTemporaryDir dir;
    std::unique_ptr<CTalDoc> doc;
    ASSERT_NO_FATAL_FAILURE(OpenManyCodings(dir, 160000, 5, doc));
    // Activating runs a retrieval; one of no listed codes reads no coding.
    doc->m_options.m_nMode = RETRIEVAL_OVERLAP_ALL;
    doc->m_options.m_codeIds.clear();
    doc->ActivateAllTexts(true, false);
    doc->ActivateAllCodes(true, false);
    CProjectOptions all = doc->m_options;
    all.m_nMode = RETRIEVAL_ACTIVATED;

    const long before = MinorFaults();
    ASSERT_EQ(doc->RunRetrieval(all, true), 160000);
    const long faults = MinorFaults() - before;
    const long listPages = 160000L * 160 / 4096;
    EXPECT_LT(faults, listPages / 3) << listPages;
}
