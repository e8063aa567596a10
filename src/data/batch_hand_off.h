#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Batches of rows passed from one thread to another: a fixed number of them
// go round, so the memory they hold is bounded and used again. One side
// takes a spare batch, fills it and hands it on; the other takes it, uses it
// and gives it back. Either side waits only when the other is behind.
template <class Batch> class CBatchHandOff
{
public:
    explicit CBatchHandOff(int batches)
    {
        for (int i = 0; i < batches; ++i)
            m_spare.push_back(std::make_unique<Batch>());
    }
    CBatchHandOff(const CBatchHandOff &) = delete;
    CBatchHandOff &operator=(const CBatchHandOff &) = delete;

    // A spare batch to fill; null once the hand-off was stopped.
    std::unique_ptr<Batch> TakeSpare()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || !m_spare.empty(); });
        if (m_stopped)
            return nullptr;
        std::unique_ptr<Batch> batch = std::move(m_spare.front());
        m_spare.pop_front();
        return batch;
    }

    // A filled batch for the other side; `last`: no more will follow.
    void Hand(std::unique_ptr<Batch> batch, bool last = false)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (batch)
                m_handed.push_back(std::move(batch));
            m_last = m_last || last;
        }
        m_changed.notify_all();
    }

    // The next batch handed on; null after the last one, or once stopped
    // with nothing handed.
    std::unique_ptr<Batch> TakeHanded()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_handed.empty() || m_last || m_stopped; });
        if (m_handed.empty())
            return nullptr;
        std::unique_ptr<Batch> batch = std::move(m_handed.front());
        m_handed.pop_front();
        ++m_inUse;
        return batch;
    }

    // A batch taken with TakeHanded, used.
    void GiveBack(std::unique_ptr<Batch> batch)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_spare.push_back(std::move(batch));
            --m_inUse;
        }
        m_changed.notify_all();
    }

    // Waits until every batch handed on has been used and given back.
    void WaitUntilUsed()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_handed.empty() && m_inUse == 0; });
    }

    // Ends the hand-off: whoever waits for a spare batch gets none, and
    // whoever waits for a handed one gets what is left, then none.
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_spare;
    std::deque<std::unique_ptr<Batch>> m_handed;
    int m_inUse = 0; // taken by TakeHanded, not yet given back
    bool m_last = false;
    bool m_stopped = false;
};
