// The per-deck queue of typed transport events to the audio thread.
//
// Producers on any thread push; a full ring prints "EventManager queue is
// full" on stderr, yields and retries. The audio thread drains the ring at
// the start of each process call and hands each event to the handlers of its
// type; when the lock is busy it skips the drain for that block instead of
// waiting. Events are small trivially copyable records stored by value in a
// ring of fixed size, so neither push nor drain allocates.
//
// Handlers are registered on the control thread (before the deck runs, or
// under the manager's mutex while it runs).
#pragma once

#include "Rovuve/TrackData/LoopRegion.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace kivEvents {

// A process-wide number per event type, assigned on first use.
int nextEventTypeId();
template <class E>
int eventTypeId()
{
    static const int id = nextEventTypeId();
    return id;
}

} // namespace kivEvents

// One queued event: its type and its payload bytes.
struct Event {
    static constexpr std::size_t kMaxPayloadBytes = 48;
    int type = -1;
    alignas(8) unsigned char payload[kMaxPayloadBytes] = {};

    template <class E>
    static Event make(const E& e)
    {
        static_assert(std::is_trivially_copyable_v<E>, "events are copied into the ring byte by byte");
        static_assert(sizeof(E) <= kMaxPayloadBytes, "event payload too large for the ring");
        Event ev;
        ev.type = kivEvents::eventTypeId<E>();
        std::memcpy(ev.payload, &e, sizeof(E));
        return ev;
    }
    template <class E>
    const E& as() const
    {
        return *reinterpret_cast<const E*>(payload);
    }
};

// Invokes one handler for one event type.
class EventHandler
{
public:
    virtual ~EventHandler() = default;
    virtual void handle(const Event& event) = 0;
    virtual bool sameAs(const EventHandler& other) const = 0;
    // The object the handler calls, for removal by receiver.
    virtual const void* receiver() const = 0;
};

// One receiver and one member function for one event type.
template <class Receiver, class E>
class MemberFunctionHandler final : public EventHandler
{
public:
    using Method = void (Receiver::*)(const E&);
    MemberFunctionHandler(Receiver* receiver, Method method) : m_receiver(receiver), m_method(method) {}
    void handle(const Event& event) override { (m_receiver->*m_method)(event.as<E>()); }
    bool sameAs(const EventHandler& other) const override
    {
        auto* o = dynamic_cast<const MemberFunctionHandler*>(&other);
        return o && o->m_receiver == m_receiver && o->m_method == m_method;
    }
    const void* receiver() const override { return m_receiver; }

private:
    Receiver* m_receiver;
    Method m_method;
};

class EventManager
{
public:
    static constexpr std::size_t kCapacity = 4096;

    EventManager();
    ~EventManager();

    // Any thread. Queues the event (and runs the immediate handlers of its
    // type at once, under the manager's mutex).
    template <class E>
    void push(const E& e)
    {
        pushEvent(Event::make(e));
    }
    // Any thread: runs the handlers of the event's type now.
    template <class E>
    void dispatch(const E& e)
    {
        dispatchEvent(Event::make(e), false);
    }

    // AUDIO THREAD. Hands every queued event to its handlers; returns false
    // (and leaves the queue) when another thread holds the lock.
    bool drain();

    // Adds a handler unless the same receiver and member function are
    // registered for that type already; returns whether it was added.
    template <class Receiver, class E>
    bool addHandler(Receiver* receiver, void (Receiver::*method)(const E&), bool immediate = false)
    {
        return addHandlerFor(kivEvents::eventTypeId<E>(),
                             std::make_unique<MemberFunctionHandler<Receiver, E>>(receiver, method), immediate);
    }
    // Control thread: removes every handler bound to receiver from both maps
    // (a receiver going away before the deck that calls it).
    void removeHandlersOf(const void* receiver);

    std::size_t queued() const;
    // Any thread: how many pushes found the ring full and had to wait for a
    // drain (each counts once, however long it waited). A deck whose count
    // grows drains too rarely.
    uint64_t fullRingWaits() const { return m_fullRingWaits.load(std::memory_order_relaxed); }

private:
    void pushEvent(const Event& event);
    void dispatchEvent(const Event& event, bool immediateOnly);
    bool addHandlerFor(int type, std::unique_ptr<EventHandler> handler, bool immediate);

    using HandlerMap = std::map<int, std::vector<std::unique_ptr<EventHandler>>>;
    mutable std::recursive_mutex m_mutex;
    HandlerMap m_handlers;
    HandlerMap m_immediateHandlers;
    std::vector<Event> m_ring;
    std::size_t m_head = 0;   // next to read
    std::size_t m_count = 0;
    std::atomic<uint64_t> m_fullRingWaits{0};
};

// The payloads that the deck's handlers read.
namespace SyncEvents {
struct RequestDisableMaster { bool value = false; };
struct TransportRunningChanged { bool value = false; };
struct RequestPhaseReset { double beat = 0.0; };
struct RequestSwitchToTempoSync {};
struct ResetMasterPhase {};
struct AnyOtherSyncedDeckPlaying { bool value = false; };
} // namespace SyncEvents

namespace TrackDeckEvents {
struct Load {};
struct UnLoad {};
} // namespace TrackDeckEvents

// The deck control's scratch receiver hands these to the deck at once.
namespace ScratchEvents {
struct Start {};
struct Stop {};
struct RampUpStart {};
struct RampUpStop {};
struct RampDownStart {};
struct RampDownStop {};
struct StopMovePaused {};
struct StartMovePaused {};
} // namespace ScratchEvents

namespace NudgeEvents {
struct Start {};
struct Stop {};
struct Nudge { double amount = 0.0; };
} // namespace NudgeEvents

namespace SlipModeEvents {
struct SlipModePause { bool value = false; };
struct InActionChanged { bool value = false; };
} // namespace SlipModeEvents

namespace TimeStretchingEvents {
struct KeyLockActive { bool keyLockActive = false; };
} // namespace TimeStretchingEvents

namespace SlicerEvents {
struct ActiveSliceLoopChanged { kivDj::LoopRegion loop; };
struct Deactivate {};
} // namespace SlicerEvents

namespace StackEvents {
struct Jump {};
} // namespace StackEvents
