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
        m_immediate.clear();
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

// AUDIO THREAD
void EventManager::deliverImmediate(Event& event)
{
    dispatchNow(event, m_immediate);
}

// AUDIO THREAD
// The flag and the counter form a two-sided handshake with TableChange: each
// side stores its own word and then reads the other's, which needs
// sequentially consistent order (a release store may pass a later load).
void EventManager::dispatchImmediate(Event& event)
{
    for (;;) {
        if (!m_tableChanging.load()) {
            m_directDispatches.fetch_add(1);
            if (!m_tableChanging.load())
                break;
            m_directDispatches.fetch_sub(1);
        }
        cpuRelax();
    }
    // A handler that throws must still end its dispatch, or the next table
    // change would wait for it for ever.
    struct EndDispatch
    {
        std::atomic<int>& count;
        ~EndDispatch() { count.fetch_sub(1); }
    } end{m_directDispatches};
    deliverImmediate(event);
}

EventManager::TableChange::TableChange(EventManager& m) : m_manager(m), m_lock(m.m_mutex)
{
    m_manager.m_tableChanging.store(true);
    while (m_manager.m_directDispatches.load() != 0)
        cpuRelax();
}

EventManager::TableChange::~TableChange()
{
    m_manager.m_tableChanging.store(false);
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
