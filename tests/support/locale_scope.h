#pragma once

// A test that reads under other locales: the scope switches to each of the
// given locales in turn (the last one stays in force) and tells which one this
// machine lacks, so that the test can skip. However the test ends, passed,
// skipped or stopped by a failed assertion, the suite's C.UTF-8 is put back
// (test_main.cpp), and the tests after it read as they expect.
//
//     const CLocaleScope locales({"en_US.UTF-8", "de_DE.UTF-8"});
//     if (locales.Missing() != nullptr)
//         GTEST_SKIP() << locales.Missing() << " is not installed";

#include <clocale>
#include <initializer_list>

class CLocaleScope
{
public:
    explicit CLocaleScope(std::initializer_list<const char *> locales)
    {
        for (const char *locale : locales)
            if (std::setlocale(LC_ALL, locale) == nullptr) {
                m_missing = locale;
                break;
            }
    }
    ~CLocaleScope()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

    // The first of the locales that is not installed, or null.
    const char *Missing() const
    {
        return m_missing;
    }

private:
    const char *m_missing = nullptr;
};
