#include "Rovuve/TrackData/EventManager.h"

#include <cstdio>
#include <thread>

namespace kivEvents {

int nextEventTypeId()
{
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

} // namespace kivEvents

EventManager::EventManager() : m_ring(kCapacity) {}
EventManager::~EventManager() = default;

void EventManager::pushEvent(const Event& event)
{
    bool reported = false;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_count < kCapacity) {
                m_ring[(m_head + m_count) % kCapacity] = event;
                ++m_count;
                dispatchEvent(event, true);
                return;
            }
        }
        // Once per push: a producer spinning on a full ring would flood stderr.
        if (!reported) {
            std::fputs("EventManager queue is full\n", stderr);
            m_fullRingWaits.fetch_add(1, std::memory_order_relaxed);
        }
        reported = true;
        std::this_thread::yield();
    }
}

void EventManager::dispatchEvent(const Event& event, bool immediateOnly)
{
    std::lock_guard lock(m_mutex);
    HandlerMap& map = immediateOnly ? m_immediateHandlers : m_handlers;
    auto it = map.find(event.type);
    if (it == map.end())
        return;
    for (const auto& h : it->second)
        h->handle(event);
}

// AUDIO THREAD
bool EventManager::drain()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    while (m_count > 0) {
        const Event event = m_ring[m_head];
        m_head = (m_head + 1) % kCapacity;
        --m_count;
        dispatchEvent(event, false);
    }
    return true;
}

bool EventManager::addHandlerFor(int type, std::unique_ptr<EventHandler> handler, bool immediate)
{
    std::lock_guard lock(m_mutex);
    auto& list = (immediate ? m_immediateHandlers : m_handlers)[type];
    for (const auto& h : list) {
        if (h->sameAs(*handler))
            return false;
    }
    list.push_back(std::move(handler));
    return true;
}

void EventManager::removeHandlersOf(const void* receiver)
{
    std::lock_guard lock(m_mutex);
    for (HandlerMap* map : {&m_handlers, &m_immediateHandlers}) {
        for (auto& [type, list] : *map) {
            std::erase_if(list, [receiver](const std::unique_ptr<EventHandler>& h) { return h->receiver() == receiver; });
        }
    }
}

std::size_t EventManager::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}
