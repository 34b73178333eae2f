// The queue between a scratch input's writer (controller or GUI thread) and
// the audio thread: the writer appends under the mutex and trims what the
// audio thread has read; the audio thread only try-locks, reads forward and
// never frees, so it neither waits nor allocates. Inputs that arrive faster
// than blocks stay queued until a block takes them; none is dropped.
//
// Threads: push and clear on writer threads; tryLock, front, pop and unlock
// on the audio thread (front and pop only while it holds the lock).
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

template <class T>
class ScratchInputQueue
{
public:
    explicit ScratchInputQueue(std::size_t reserve = 256) { m_items.reserve(reserve); }

    void push(const T& item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_read));
        m_read = 0;
        m_items.push_back(item);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
        m_read = 0;
    }

    // AUDIO THREAD
    bool tryLock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }
    const T* front() const { return m_read < m_items.size() ? &m_items[m_read] : nullptr; }
    void pop() { ++m_read; }

    // Writer side, for tests and diagnostics.
    std::size_t pending()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size() - m_read;
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_items;
    std::size_t m_read = 0;
};
