#include "Librarian/src/Notifier.h"

#include <algorithm>

namespace kiv
{
namespace
{
// Notifiers whose dispatch is running on this thread. A nested dispatch
// (a handler that notifies) neither deletes handlers nor takes the dispatch
// lock again: the outer dispatch on this thread already holds it for
// reading, and deleting would wait for that hold forever.
thread_local std::vector<const Notifier*> t_dispatching;

bool dispatchingHere(const Notifier* notifier)
{
    return std::find(t_dispatching.begin(), t_dispatching.end(), notifier) != t_dispatching.end();
}

class DispatchMark
{
public:
    explicit DispatchMark(const Notifier* notifier) { t_dispatching.push_back(notifier); }
    ~DispatchMark() { t_dispatching.pop_back(); }
    DispatchMark(const DispatchMark&) = delete;
    DispatchMark& operator=(const DispatchMark&) = delete;
};
} // namespace

Notifier::~Notifier()
{
    for (auto& [type, handlers] : m_handlers) {
        (void)type;
        for (auto& [observer, handler] : handlers) {
            (void)observer;
            delete handler;
        }
    }
}

void Notifier::link(Observer& observer)
{
    std::weak_ptr<Notifier> self = shared_from_this();
    std::lock_guard<std::mutex> lock(observer.m_linksLock);
    observer.m_notifiers.insert(std::move(self));
}

void Notifier::dispatch(std::size_t typeKey, const void* record)
{
    if (dispatchingHere(this)) {
        for (HandlerBase* handler : collectHandlers(typeKey))
            handler->call(record);
        return;
    }
    processPendingRegistrations();
    std::shared_lock<std::shared_mutex> dispatching(m_dispatchLock);
    DispatchMark mark(this);
    for (HandlerBase* handler : collectHandlers(typeKey))
        handler->call(record);
}

std::vector<Notifier::HandlerBase*> Notifier::collectHandlers(std::size_t typeKey) const
{
    std::shared_lock<std::shared_mutex> lock(m_handlersLock);
    std::vector<HandlerBase*> collected;
    const auto it = m_handlers.find(typeKey);
    if (it == m_handlers.end())
        return collected;
    collected.reserve(it->second.size());
    for (const auto& [observer, handler] : it->second) {
        (void)observer;
        collected.push_back(handler);
    }
    return collected;
}

void Notifier::processPendingRegistrations()
{
    if (dispatchingHere(this))
        return;
    std::vector<const Observer*> removals;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        removals.swap(m_pendingRemovals);
    }
    if (removals.empty())
        return;
    std::unique_lock<std::shared_mutex> dispatching(m_dispatchLock);
    std::unique_lock<std::shared_mutex> lock(m_handlersLock);
    for (auto& [type, handlers] : m_handlers) {
        (void)type;
        for (const Observer* observer : removals) {
            auto range = handlers.equal_range(observer);
            for (auto it = range.first; it != range.second;) {
                if (it->second->owner() == nullptr) {
                    delete it->second;
                    it = handlers.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
}

void Notifier::disconnect(const Observer* observer)
{
    // Disabled outside the handler table's lock: disable() waits for the
    // handler's running calls, and a running call may notify again, which
    // takes that lock. Waiting under it would take the two locks in the
    // opposite order of such a call. The collected handlers stay alive:
    // one is deleted only once disabled and its observer's removal is
    // pending, and this observer's removal is queued below, after them.
    std::vector<HandlerBase*> owned;
    {
        std::shared_lock<std::shared_mutex> lock(m_handlersLock);
        for (const auto& [type, handlers] : m_handlers) {
            (void)type;
            const auto range = handlers.equal_range(observer);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second->owner() == observer)
                    owned.push_back(it->second);
            }
        }
    }
    for (HandlerBase* handler : owned)
        handler->disable();
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pendingRemovals.push_back(observer);
}

void Notifier::Observer::disconnectAll()
{
    std::set<std::weak_ptr<Notifier>, std::owner_less<std::weak_ptr<Notifier>>> links;
    {
        std::lock_guard<std::mutex> lock(m_linksLock);
        links.swap(m_notifiers);
    }
    for (const auto& link : links) {
        if (const auto notifier = link.lock())
            notifier->disconnect(this);
    }
}

void Notifier::postDeferred(uint64_t key, std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(m_deferredLock);
    m_deferred[key].push_back(std::move(function));
}

void Notifier::flushDeferred(uint64_t key)
{
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(m_deferredLock);
        const auto it = m_deferred.find(key);
        if (it == m_deferred.end())
            return;
        batch = std::move(it->second);
        m_deferred.erase(it);
    }
    for (const auto& function : batch)
        function();
}

void Notifier::discardDeferred(uint64_t key)
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_deferredLock);
        const auto it = m_deferred.find(key);
        if (it == m_deferred.end())
            return;
        dropped = std::move(it->second);
        m_deferred.erase(it);
    }
    // The functions (and the records they hold) are destroyed outside the lock.
}

bool Notifier::hasDeferred(uint64_t key) const
{
    std::lock_guard<std::mutex> lock(m_deferredLock);
    return m_deferred.count(key) != 0;
}

std::size_t Notifier::handlerCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_handlersLock);
    std::size_t count = 0;
    for (const auto& [type, handlers] : m_handlers) {
        (void)type;
        count += handlers.size();
    }
    return count;
}
} // namespace kiv
