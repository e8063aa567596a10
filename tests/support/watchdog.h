#pragma once

// A test that may hang (a layout that never ends, an event loop that never
// returns) cannot fail from its own thread. The watchdog ends the test program
// with a failure once the limit has passed, naming the test, so that a hang
// fails the run instead of stopping it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class CTestWatchdog
{
public:
    explicit CTestWatchdog(std::chrono::seconds limit) : m_name(CurrentTestName())
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, limit, [this] { return m_finished; }))
                return;
            std::fprintf(stderr, "%s did not finish within %lld s: ended by its watchdog\n",
                         m_name.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        });
    }
    ~CTestWatchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    CTestWatchdog(const CTestWatchdog &) = delete;
    CTestWatchdog &operator=(const CTestWatchdog &) = delete;

private:
    static std::string CurrentTestName()
    {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + '.' + info->name() : "a test";
    }

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
