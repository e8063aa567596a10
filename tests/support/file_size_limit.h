#pragma once

// A disk that fills up, for every writer of the process (plain files and
// databases alike) and without privileges: while the scope lives, no file
// may grow past the given size. A write that reaches the bound is cut there
// and the next one fails (EFBIG), as writes do on a disk that runs out of
// room in the middle of a file. The signal such a write sends is ignored by
// the process itself, as the program's start sets it (test_main.cpp).

#include <sys/resource.h>

class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

private:
    struct rlimit m_old;
};
