#include "Rovuve/TrackData/EventManager.h"

#include <QLoggingCategory>

#include <chrono>
#include <cstdio>
#include <sched.h>
#include <thread>

namespace {
Q_LOGGING_CATEGORY(lcEvents, "kiv.orvane.engine.events")

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
} // namespace

EventManager::EventManager() : m_ring(new Event*[kCapacity]()) {}

EventManager::~EventManager()
{
    {
        std::lock_guard lock(m_mutex);
        m_immediate[0].clear();
        m_immediate[1].clear();
        m_deferred.clear();
        // Queued events are never delivered, but they belong to the queue.
        for (std::size_t i = 0; i < m_count; ++i)
            delete m_ring[(m_front + i) % kCapacity];
        m_count = 0;
        m_cursor = kNoCursor;
    }
}

bool EventManager::pushEvent(Event* event)
{
    if (!event)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFullRingWaitMs);
    bool reported = false;
    std::unique_lock lock(m_mutex);
    while (m_count >= kCapacity) {
        lock.unlock();
        if (!reported) {
            std::fputs("EventManager queue is full\n", stderr);
            std::fflush(stderr);
            reported = true;
        }
        if (Clock::now() >= deadline) {
            qCWarning(lcEvents) << "bool EventManager::pushEvent(Event*)"
                                << "queue stayed full, dropping event of type" << typeid(*event).name();
            delete event;
            return false;
        }
        sched_yield();
        lock.lock();
    }
    const std::size_t slot = (m_front + m_count) % kCapacity;
    m_ring[slot] = event;
    ++m_count;
    if (m_cursor == kNoCursor)
        m_cursor = slot;
    return true;
}

void EventManager::dispatchNow(Event& event, const HandlerTable& table)
{
    if (const HandlerTable::List* list = table.find(std::type_index(typeid(event)))) {
        for (const auto& handler : *list)
            handler->handle(event);
    }
    event.delivered = true;
}

// AUDIO THREAD: with the mutex held (the queued pass), no change can run.
void EventManager::deliverImmediate(Event& event)
{
    dispatchNow(event, m_immediate[m_currentImmediate.load(std::memory_order_relaxed)]);
}

// AUDIO THREAD
// Sequentially consistent on both sides: the reader counts itself on a
// table and then reads which table is current, the change makes another
// table current and then reads the count of the old one; one of them sees
// the other's store. A retry happens only when a change published in
// between, and never waits for one.
int EventManager::beginRead()
{
    for (;;) {
        const int table = m_currentImmediate.load();
        m_readers[table].fetch_add(1);
        if (m_currentImmediate.load() == table)
            return table;
        m_readers[table].fetch_sub(1);
    }
}

// AUDIO THREAD (or while the owner's audio cannot run)
void EventManager::dispatchImmediate(Event& event)
{
    const int table = beginRead();
    // A handler that throws must still end its read, or the next change
    // would wait for it for ever.
    struct EndRead
    {
        EventManager& manager;
        int table;
        ~EndRead() { manager.endRead(table); }
    } end{*this, table};
    dispatchNow(event, m_immediate[table]);
}

// Under the mutex, on the changing thread.
void EventManager::publishImmediate(int next)
{
    const int old = next ^ 1;
    m_currentImmediate.store(next);
    while (m_readers[old].load() != 0)
        cpuRelax();
}

// AUDIO THREAD
void EventManager::tryProcessEvents()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const std::size_t back = (m_front + m_count) % kCapacity;
    while (m_cursor != kNoCursor) {
        Event* event = m_ring[m_cursor];
        m_cursor = slotAfter(m_cursor);
        if (m_cursor == back)
            m_cursor = kNoCursor;
        if (event)
            deliverImmediate(*event);
    }
}

void EventManager::processEvents()
{
    std::unique_lock lock(m_mutex);
    while (m_count > 0 && m_front != m_cursor) {
        Event* event = m_ring[m_front];
        if (event && !event->delivered)
            break;
        m_ring[m_front] = nullptr;
        m_front = slotAfter(m_front);
        --m_count;
        if (!event)
            continue;
        lock.unlock();
        dispatchNow(*event, m_deferred);
        delete event;
        lock.lock();
    }
}

std::size_t EventManager::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}
