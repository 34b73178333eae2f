#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace kiv
{
// The library's publish/subscribe hub. Handlers are keyed by the record's
// type, so a sender needs nothing but the record. An observer may be torn
// down at any time, also while another thread dispatches to it: its handlers
// are disabled at once (waiting for calls already running) and deleted at
// the start of a later outermost dispatch. Notifications can also be held
// under a 64-bit key (a write transaction) and delivered or dropped as one
// batch.
//
// Always owned by a std::shared_ptr: observers keep weak links to it.
class Notifier : public std::enable_shared_from_this<Notifier>
{
public:
    class Observer;

    class HandlerBase
    {
    public:
        virtual ~HandlerBase() = default;
        virtual void call(const void* record) = 0;
        virtual const Observer* owner() const = 0;
        // Returns only after every call that was running has finished.
        virtual void disable() = 0;
    };

    template <class Target, class Record>
    class Handler final : public HandlerBase
    {
    public:
        using Method = void (Target::*)(const Record&);
        Handler(Target* target, Method method)
            : m_target(target)
            , m_method(method)
        {
        }
        void call(const void* record) override
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            if (Target* target = m_target.load(std::memory_order_acquire))
                (target->*m_method)(*static_cast<const Record*>(record));
        }
        const Observer* owner() const override
        {
            const Target* target = m_target.load(std::memory_order_acquire);
            return target ? static_cast<const Observer*>(target) : nullptr;
        }
        void disable() override
        {
            m_target.store(nullptr, std::memory_order_release);
            std::unique_lock<std::shared_mutex> wait(m_lock);
        }
        bool same(const Target* target, Method method) const
        {
            return m_target.load(std::memory_order_acquire) == target && m_method == method;
        }

    private:
        std::shared_mutex m_lock;
        std::atomic<Target*> m_target;
        Method m_method;
    };

    // Base of every observing class. Its destructor tears the observer down;
    // a class whose handlers read its own members must call disconnectAll()
    // in its own destructor, before those members go.
    class Observer
    {
    public:
        Observer() = default;
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        ~Observer() { disconnectAll(); }

        void disconnectAll();

    private:
        friend class Notifier;
        std::mutex m_linksLock;
        std::set<std::weak_ptr<Notifier>, std::owner_less<std::weak_ptr<Notifier>>> m_notifiers;
    };

    Notifier() = default;
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Throws std::bad_weak_ptr when the notifier is not owned by a shared
    // pointer. The same observer and method are registered only once.
    template <class Target, class Record>
    void registerHandler(Target* observer, void (Target::*method)(const Record&));

    // Calls every handler of the record's type on this thread. An exception
    // from a handler leaves notify (after the locks are released) and the
    // remaining handlers of this dispatch are not called.
    template <class Record>
    void notify(const Record& record)
    {
        dispatch(typeid(Record).hash_code(), &record);
    }

    void processPendingRegistrations();
    std::vector<HandlerBase*> collectHandlers(std::size_t typeKey) const;

    // Key 0 has no batch: callers without a transaction notify at once.
    void postDeferred(uint64_t key, std::function<void()> function);
    // Runs the key's batch in posting order; the batch is removed first, so
    // a throwing function leaves nothing of it behind.
    void flushDeferred(uint64_t key);
    void discardDeferred(uint64_t key);
    bool hasDeferred(uint64_t key) const;

    std::size_t handlerCount() const;

private:
    using ObserverHandlers = std::unordered_multimap<const Observer*, HandlerBase*>;

    void dispatch(std::size_t typeKey, const void* record);
    void disconnect(const Observer* observer);
    void link(Observer& observer);

    std::map<std::size_t, ObserverHandlers> m_handlers;
    mutable std::shared_mutex m_handlersLock;
    std::shared_mutex m_dispatchLock;
    std::vector<const Observer*> m_pendingRemovals;
    std::mutex m_pendingLock;
    std::map<uint64_t, std::vector<std::function<void()>>> m_deferred;
    mutable std::mutex m_deferredLock;
};

template <class Target, class Record>
void Notifier::registerHandler(Target* observer, void (Target::*method)(const Record&))
{
    Observer& base = *observer;
    link(base);
    const Observer* address = &base;
    std::unique_lock<std::shared_mutex> lock(m_handlersLock);
    auto& handlers = m_handlers[typeid(Record).hash_code()];
    const auto range = handlers.equal_range(address);
    for (auto it = range.first; it != range.second; ++it) {
        const auto* existing = dynamic_cast<const Handler<Target, Record>*>(it->second);
        if (existing && existing->same(observer, method))
            return;
    }
    handlers.emplace(address, new Handler<Target, Record>(observer, method));
}
} // namespace kiv
