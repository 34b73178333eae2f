// The typed event queue between a deck's controls and its audio side.
//
// Producers on any thread push heap-allocated events. At the start of each
// audio block the audio thread try-locks the queue and hands every newly
// queued event to the immediate handlers of its exact class, leaving it in the
// ring; the idle pass on the main thread then takes the delivered events out
// in order, hands each to the deferred handlers and deletes it. So the audio
// thread never frees, never allocates and never waits for the mutex.
//
// Threads: pushEvent from any thread; tryProcessEvents and dispatchImmediate
// on the thread that renders the owner's audio; processEvents,
// dispatchDeferred and the deferred subscriptions on the idle (main) thread.
// Immediate subscriptions may come from the idle thread while the owner's
// audio runs (decks that follow another deck). A change builds a new table
// beside the one in use (allocating on its own thread), publishes it with one
// store and then waits until no dispatch reads the old one; the audio side
// never waits for a change. The change also holds the mutex, so the queued
// audio pass (which try-locks) skips that block rather than wait.
// Never: an immediate handler must not push to, drain or change the
// subscriptions of its own manager (the mutex is not recursive).
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <vector>

class Event
{
public:
    virtual ~Event() = default;
    bool delivered = false;
};

template <class T>
class TemplateEvent : public Event
{
public:
    TemplateEvent() = default;
    explicit TemplateEvent(T v) : value(v) {}
    T value{};
};

// Requests the audio side may refuse or postpone report back through this.
class Acceptable
{
public:
    virtual ~Acceptable() = default;
    // Set by the immediate handler (which receives the event as const) that
    // carries the request out.
    mutable bool accepted = false;
    bool forced = false;
};

class AcceptableEvent : public Event, public Acceptable
{
};

// Payload mixin; aspects carry data only, lookup always uses the event class.
template <class T>
class TemplateAspect
{
public:
    virtual ~TemplateAspect() = default;
    T value{};
};

class HandlerFunctionBase
{
public:
    virtual ~HandlerFunctionBase() = default;
    virtual void handle(const Event& event) = 0;
};

template <class Owner, class EventType>
class MemberFunctionHandler final : public HandlerFunctionBase
{
public:
    using Member = void (Owner::*)(const EventType&);
    MemberFunctionHandler(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    void handle(const Event& event) override { (m_owner->*m_member)(static_cast<const EventType&>(event)); }
    bool matches(const Owner* owner, Member member) const { return m_owner == owner && m_member == member; }

private:
    Owner* m_owner;
    Member m_member;
};

// Event class → handlers in subscription order. Copies share the handler
// objects, which the last table that holds one frees.
class HandlerTable
{
public:
    using List = std::vector<std::shared_ptr<HandlerFunctionBase>>;

    // Null when nobody ever subscribed to the class. No allocation.
    const List* find(const std::type_index& type) const
    {
        auto it = m_map.find(type);
        return it == m_map.end() ? nullptr : &it->second;
    }

    template <class E, class Owner>
    void add(Owner* owner, void (Owner::*member)(const E&))
    {
        auto [it, inserted] = m_map.try_emplace(std::type_index(typeid(E)));
        List& list = it->second;
        if (inserted)
            list.reserve(kReservedHandlers);
        for (const auto& h : list) {
            auto* typed = dynamic_cast<const MemberFunctionHandler<Owner, E>*>(h.get());
            if (typed && typed->matches(owner, member))
                return;
        }
        list.push_back(std::make_shared<MemberFunctionHandler<Owner, E>>(owner, member));
    }

    template <class E, class Owner>
    void remove(Owner* owner, void (Owner::*member)(const E&))
    {
        auto it = m_map.find(std::type_index(typeid(E)));
        if (it == m_map.end())
            return;
        List& list = it->second;
        for (auto h = list.begin(); h != list.end(); ++h) {
            auto* typed = dynamic_cast<const MemberFunctionHandler<Owner, E>*>(h->get());
            if (typed && typed->matches(owner, member)) {
                list.erase(h);
                return;
            }
        }
    }

    void clear() { m_map.clear(); }

private:
    static constexpr std::size_t kReservedHandlers = 16;
    std::map<std::type_index, List> m_map;
};

class EventManager
{
public:
    static constexpr std::size_t kCapacity = 4096;
    // A producer waits at most this long for a slot in a full ring before it
    // drops the event: the idle thread, which frees slots, may itself be the
    // producer, or may be stalled, and a control must never hang on a deck.
    static constexpr int kFullRingWaitMs = 500;

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Any thread. Takes ownership. Returns false when the ring stayed full
    // for kFullRingWaitMs: the event is then deleted, undelivered.
    bool pushEvent(Event* event);

    // Any thread: queues a heap copy of an event built on the caller's stack.
    template <class E>
    bool push(const E& event)
    {
        return pushEvent(new E(event));
    }

    // AUDIO THREAD: delivers newly queued events to the immediate handlers.
    // Skips the pass when the mutex is busy. Never allocates.
    void tryProcessEvents();
    // IDLE THREAD: retires delivered events through the deferred handlers.
    void processEvents();

    static void dispatchNow(Event& event, const HandlerTable& table);
    // AUDIO THREAD (or while the owner's audio cannot run).
    void dispatchImmediate(Event& event);
    // IDLE THREAD.
    void dispatchDeferred(Event& event) { dispatchNow(event, m_deferred); }

    // Never on the audio thread, nor from an immediate handler of this
    // manager (the change waits for dispatches in flight).
    template <class E, class Owner>
    void addHandler(Owner* owner, void (Owner::*member)(const E&))
    {
        changeImmediate([&](HandlerTable& table) { table.add(owner, member); });
    }
    template <class E, class Owner>
    void removeHandler(Owner* owner, void (Owner::*member)(const E&))
    {
        changeImmediate([&](HandlerTable& table) { table.remove(owner, member); });
    }
    template <class E, class Owner>
    void addDeferredHandler(Owner* owner, void (Owner::*member)(const E&))
    {
        std::lock_guard lock(m_mutex);
        m_deferred.add(owner, member);
    }
    template <class E, class Owner>
    void removeDeferredHandler(Owner* owner, void (Owner::*member)(const E&))
    {
        std::lock_guard lock(m_mutex);
        m_deferred.remove(owner, member);
    }

    // Adds (Add) or removes all of an owner's handlers at once, so that its
    // constructor and destructor name them in one list and cannot drift apart.
    template <bool Add, class Owner, class... Members>
    void setHandlers(Owner* owner, Members... members)
    {
        if constexpr (Add)
            (addHandler(owner, members), ...);
        else
            (removeHandler(owner, members), ...);
    }
    template <bool Add, class Owner, class... Members>
    void setDeferredHandlers(Owner* owner, Members... members)
    {
        if constexpr (Add)
            (addDeferredHandler(owner, members), ...);
        else
            (removeDeferredHandler(owner, members), ...);
    }

    // Events in the ring (delivered or not). Any thread.
    std::size_t queued() const;

private:
    // Under the mutex: the spare table becomes a copy of the current one
    // with the change, is published, and the old one is waited out.
    template <class Change>
    void changeImmediate(Change change)
    {
        std::lock_guard lock(m_mutex);
        const int current = m_currentImmediate.load();
        HandlerTable& next = m_immediate[current ^ 1];
        next = m_immediate[current];
        change(next);
        publishImmediate(current ^ 1);
    }
    void publishImmediate(int next);
    // AUDIO THREAD: the table a dispatch reads, counted as read until
    // endRead; never waits for a change.
    int beginRead();
    void endRead(int table) { m_readers[table].fetch_sub(1); }

    std::size_t slotAfter(std::size_t slot) const { return (slot + 1) % kCapacity; }
    void deliverImmediate(Event& event);

    // The immediate table in use is m_immediate[m_currentImmediate]; the
    // other is a spare that only a change under the mutex writes, once no
    // dispatch reads it.
    HandlerTable m_immediate[2];
    std::atomic<int> m_currentImmediate{0};
    std::atomic<int> m_readers[2] = {0, 0};
    HandlerTable m_deferred;
    std::unique_ptr<Event*[]> m_ring;
    std::size_t m_front = 0;
    std::size_t m_count = 0;
    // Ring slot of the oldest event not yet delivered; kNoCursor when none.
    static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);
    std::size_t m_cursor = kNoCursor;
    mutable std::mutex m_mutex;
};
