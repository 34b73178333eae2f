// The engine clock: a running time in seconds advanced by the audio output
// thread (or, while audio blocks are longer than 0.1 s, by a fallback QTimer
// on the main thread), free-running beat counters and beat-flash states per
// deck and for the master, the once-per-idle-pass delivery of the time to the
// registered receivers, and a lock-free stack of tasks for the main thread.
//
// Threads: advanceTime runs on the audio output thread and takes no lock,
// allocates nothing and makes no system call besides one clock read. Receiver
// registration and task posting come from any thread and never wait for the
// receiver list: a busy list queues the request. Delivery, task running and
// the fallback QTimer belong to the main thread (the engine's idle pass).
// Ownership: one per program, kiv::refcounted, held by the client and the
// engine; receivers are owned by whoever embeds them (the timer keeps raw
// pointers, and a receiver leaves the list in its destructor).
#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class StateMap;

class OrvaneTimer : public QObject, public Property::Observer, public kiv::refcounted
{
    Q_OBJECT

public:
    class TimeReceiver
    {
    public:
        explicit TimeReceiver(OrvaneTimer* timer);
        virtual ~TimeReceiver();
        // Main thread, inside the engine's idle pass.
        virtual void timeUpdated(OrvaneTimer* timer, double time, double delta) = 0;

    private:
        kiv::WeakLink m_timer;
    };

    static constexpr double kFallbackIntervalSeconds = double(0.1f);

    explicit OrvaneTimer(kiv::refptr<StateMap> map);
    ~OrvaneTimer() override;

    // Main thread, once, before any receiver is added. The engine is any
    // counted object; only a weak link is kept.
    void initialize(kiv::Irefcounted* engine);

    void addReceiver(TimeReceiver* receiver);
    void removeReceiver(TimeReceiver* receiver);
    // Any thread, lock-free. The task runs on the main thread in a later idle pass.
    void postTask(std::function<void()> task);
    void setRunTasksEnabled(bool on) { m_runTasksEnabled.store(on); }

    // AUDIO THREAD (or the fallback timer on the main thread).
    void advanceTime(double seconds);
    // AUDIO THREAD: the end of an audio block of `frames` at `rate`; either
    // advances the clock or leaves that to the fallback timer.
    void audioBlockDone(int32_t frames, double rate);

    // The delivery pass of the engine's idle (main thread).
    void deliver();
    void publishFlashStates();
    void setIdleThread(std::thread::id id) { m_idleThread.store(id); }
    std::thread::id idleThread() const { return m_idleThread.load(); }

    bool flashState(unsigned index) const;
    double currentTime() const;
    double total() const { return m_total.load(std::memory_order_relaxed); }
    float beat(unsigned index) const { return index < m_beat.size() ? m_beat[index].load() : 0.0f; }
    unsigned deckCount() const { return m_deckCount; }
    bool fallbackRunning() const { return m_fallbackRunning.load(); }
    void setBarPhase(unsigned deck, float phase);
    std::size_t receiverCountForTesting();

    void stateChanged(Property* property) override;

public slots:
    void internalUpdateTime();

private:
    struct Request
    {
        TimeReceiver* receiver;
        int kind; // 0 add, 1 remove
    };
    struct TaskNode
    {
        std::function<void()> function;
        TaskNode* next = nullptr;
    };

    void request(TimeReceiver* receiver, int kind);
    void applyToList(TimeReceiver* receiver, int kind);
    void runTasks();
    void controlFallbackTimer();
    void applyQueuedRequests();
    // The receiver's destructor: never leaves a dangling pointer in the list.
    void forgetReceiver(TimeReceiver* receiver);
    bool deckFlash(unsigned index) const;

    kiv::refptr<StateMap> m_map;
    kiv::WeakLink m_engine;
    unsigned m_deckCount = 0;
    std::vector<kiv::refptr<Property>> m_tempoProperty, m_ledStateProperty, m_flashProperty, m_analysedProperty;
    kiv::refptr<Property> m_masterTempoProperty, m_masterPhaseProperty, m_globalFlashProperty,
        m_globalFastFlashProperty;

    // Written by one side and read by the other without a lock; a reader may
    // see a mix of this and the previous advance.
    std::vector<std::atomic<double>> m_tempo;
    std::atomic<double> m_masterTempo{0.0};
    std::vector<std::atomic<uint8_t>> m_ledOn, m_ownBeat, m_deckFlash;
    std::vector<std::atomic<float>> m_barPhase;
    std::vector<std::atomic<float>> m_beat;
    std::atomic<unsigned> m_masterPhaseOverride{0};
    std::atomic<bool> m_masterFlash{false}, m_masterFastFlash{false};

    std::mutex m_receiverMutex;
    std::mutex m_pendingMutex;
    std::list<Request> m_pending;
    std::list<Request>::iterator m_consume;
    std::vector<TimeReceiver*> m_receivers;
    std::atomic<std::thread::id> m_deliveringThread{};
    bool m_receiverForgotten = false;

    std::atomic<bool> m_runTasksEnabled{false};
    double m_previousTotal = 0.0;
    std::atomic<double> m_total{0.0};
    QTimer* m_fallbackTimer = nullptr;
    double m_fallbackInterval = kFallbackIntervalSeconds;
    // Written by the idle pass, read by the audio thread at every block.
    std::atomic<bool> m_fallbackRunning{false};
    std::atomic<bool> m_fallbackRequested{false};
    std::atomic<double> m_lastAdvanceClock{0.0};
    std::atomic<std::thread::id> m_idleThread{};
    std::atomic<TaskNode*> m_tasks{nullptr};
};

namespace Orvane::Utils {

// Repeats a function while a button is held: at once, after 1.0 s, then every
// 0.05 s, at the idle passes that reach each due time. Main thread.
class TimedRepeater : public OrvaneTimer::TimeReceiver
{
public:
    TimedRepeater(OrvaneTimer* timer, std::function<void()> function);
    ~TimedRepeater() override;

    void start();
    void stop();
    void timeUpdated(OrvaneTimer* timer, double time, double delta) override;

    bool callAtStart = true;
    double due = 0.0;
    double interval = 0.05;
    double firstDelay = 1.0;

private:
    std::function<void()> m_function;
    kiv::refptr<OrvaneTimer> m_timer;
};

} // namespace Orvane::Utils
