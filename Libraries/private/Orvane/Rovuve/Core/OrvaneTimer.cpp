#include "Rovuve/Core/OrvaneTimer.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/StringListTranslator.h"

#include "kivUtils/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

std::string deckPath(unsigned deckIndex, const char* rest)
{
    return "/Rovuve/Deck" + std::to_string(deckIndex + 1) + rest;
}

constexpr double kLedOnThreshold = 0.5;

} // namespace

// --- TimeReceiver ------------------------------------------------------

OrvaneTimer::TimeReceiver::TimeReceiver(OrvaneTimer* timer) : m_timer(static_cast<kiv::Irefcounted*>(timer)) {}

OrvaneTimer::TimeReceiver::~TimeReceiver()
{
    if (const kiv::refptr<OrvaneTimer> timer = kiv::lockWeak<OrvaneTimer>(m_timer.get()))
        timer->forgetReceiver(this);
    m_timer.reset();
}

// --- OrvaneTimer -------------------------------------------------------

OrvaneTimer::OrvaneTimer(kiv::refptr<StateMap> map)
    : m_map(std::move(map))
    , m_deckCount(EngineConfiguration::numberOfDecks(m_map.get()))
    , m_tempo(m_deckCount)
    , m_ledOn(m_deckCount)
    , m_ownBeat(m_deckCount)
    , m_deckFlash(m_deckCount)
    , m_barPhase(m_deckCount)
    , m_beat(m_deckCount + 1)
{
    m_consume = m_pending.end();
    m_fallbackTimer = new QTimer(this);
}

OrvaneTimer::~OrvaneTimer()
{
    delete m_fallbackTimer;
    m_fallbackTimer = nullptr;
    TaskNode* node = m_tasks.exchange(nullptr);
    while (node) {
        TaskNode* next = node->next;
        delete node;
        node = next;
    }
    for (auto* list : {&m_tempoProperty, &m_ledStateProperty, &m_flashProperty, &m_analysedProperty})
        for (const kiv::refptr<Property>& p : *list)
            p->removeObserver(this);
    if (m_masterTempoProperty)
        m_masterTempoProperty->removeObserver(this);
    if (m_masterPhaseProperty)
        m_masterPhaseProperty->removeObserver(this);
}

void OrvaneTimer::initialize(kiv::Irefcounted* engine)
{
    m_engine = kiv::WeakLink(engine);
    auto watch = [this](const std::string& path) {
        kiv::refptr<Property> p = m_map->getProperty(path);
        p->addObserver(this);
        return p;
    };
    for (unsigned i = 0; i < m_deckCount; ++i) {
        m_tempoProperty.push_back(watch(deckPath(i, "/CurrentBPM")));
        m_ledStateProperty.push_back(watch(deckPath(i, "/Track/PlayPauseLEDState")));
        m_flashProperty.push_back(watch(deckPath(i, "/Track/ButtonFlashState")));
        m_analysedProperty.push_back(watch(deckPath(i, "/Track/SongAnalyzed")));
    }
    m_masterTempoProperty = watch("/Rovuve/Master/MasterTempo");
    m_masterPhaseProperty = watch("/Rovuve/Master/MasterPhase");
    m_globalFlashProperty = m_map->getProperty("/Rovuve/Master/GlobalButtonFlashState");
    m_globalFlashProperty->set(State::makeTwoState("Off", "On", 0), true);
    m_globalFastFlashProperty = m_map->getProperty("/Rovuve/Master/GlobalButtonFlashStateFast");
    m_globalFastFlashProperty->set(State::makeTwoState("Off", "On", 0), true);

    // Values present before the timer watched them.
    for (auto* list : {&m_tempoProperty, &m_ledStateProperty, &m_analysedProperty})
        for (const kiv::refptr<Property>& p : *list)
            stateChanged(p.get());
    stateChanged(m_masterTempoProperty.get());
    stateChanged(m_masterPhaseProperty.get());

    m_previousTotal = 0.0;
    m_total.store(0.0);
    m_fallbackInterval = kFallbackIntervalSeconds;
    m_fallbackRunning.store(false);
    m_fallbackRequested.store(false);
    {
        std::lock_guard lock(m_receiverMutex);
        m_receivers.clear();
    }
    m_fallbackTimer->setSingleShot(false);
    m_fallbackTimer->stop();
    connect(m_fallbackTimer, &QTimer::timeout, this, &OrvaneTimer::internalUpdateTime, Qt::UniqueConnection);
    m_lastAdvanceClock.store(monotonicRawSeconds());
}

void OrvaneTimer::stateChanged(Property* property)
{
    for (unsigned i = 0; i < m_deckCount; ++i) {
        if (property == m_tempoProperty[i].get()) {
            m_tempo[i].store(double(ControlHelpers::unnormalized(property)));
            return;
        }
        if (property == m_ledStateProperty[i].get()) {
            m_ledOn[i].store(ControlHelpers::normalized(property) > kLedOnThreshold ? 1 : 0);
            return;
        }
        if (property == m_analysedProperty[i].get()) {
            m_ownBeat[i].store(ControlHelpers::twoState(property) ? 1 : 0);
            return;
        }
    }
    if (property == m_masterTempoProperty.get())
        m_masterTempo.store(double(ControlHelpers::unnormalized(property)));
    else if (property == m_masterPhaseProperty.get())
        m_masterPhaseOverride.store(unsigned(std::max(0, ControlHelpers::listIndex(property))));
}

void OrvaneTimer::setBarPhase(unsigned deck, float phase)
{
    if (deck < m_deckCount)
        m_barPhase[deck].store(phase);
}

// AUDIO THREAD
void OrvaneTimer::advanceTime(double seconds)
{
    const double now = monotonicRawSeconds();
    m_total.store(m_total.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
    m_lastAdvanceClock.store(now, std::memory_order_relaxed);
    const double minutes = seconds / 60.0;
    for (unsigned i = 0; i < m_deckCount; ++i) {
        if (!m_ledOn[i].load(std::memory_order_relaxed))
            m_beat[i].store(float(double(m_beat[i].load(std::memory_order_relaxed)) +
                                  minutes * m_tempo[i].load(std::memory_order_relaxed)),
                            std::memory_order_relaxed);
        m_deckFlash[i].store(flashState(m_ownBeat[i].load(std::memory_order_relaxed) ? i : m_deckCount) ? 1 : 0,
                             std::memory_order_relaxed);
    }
    std::atomic<float>& master = m_beat[m_deckCount];
    master.store(float(double(master.load(std::memory_order_relaxed)) +
                       minutes * m_masterTempo.load(std::memory_order_relaxed)),
                 std::memory_order_relaxed);
    m_masterFlash.store(flashState(m_deckCount), std::memory_order_relaxed);
    m_masterFastFlash.store(flashState(m_deckCount + 1), std::memory_order_relaxed);
}

// AUDIO THREAD
void OrvaneTimer::audioBlockDone(int32_t frames, double rate)
{
    if (rate <= 0.0)
        return;
    const double seconds = double(frames) / rate;
    if (!m_fallbackRunning.load()) {
        if (seconds > kFallbackIntervalSeconds)
            m_fallbackRequested.store(true);
        advanceTime(seconds);
    } else if (seconds <= kFallbackIntervalSeconds) {
        m_fallbackRequested.store(false);
    }
}

bool OrvaneTimer::flashState(unsigned index) const
{
    if (index < m_deckCount) {
        const double phase = m_ledOn[index].load(std::memory_order_relaxed)
                                 ? double(m_barPhase[index].load(std::memory_order_relaxed)) * 4.0
                                 : double(m_beat[index].load(std::memory_order_relaxed));
        return std::fmod(phase, 1.0) <= 0.5;
    }
    const double master = double(m_beat[m_deckCount].load(std::memory_order_relaxed));
    if (index == m_deckCount) {
        const unsigned override = m_masterPhaseOverride.load(std::memory_order_relaxed);
        if (override != 0)
            return (override & 1u) != 0;
        return std::fmod(master, 1.0) > 0.5;
    }
    return std::fmod(master, 0.5) > 0.25;
}

bool OrvaneTimer::deckFlash(unsigned index) const
{
    return m_deckFlash[index].load(std::memory_order_relaxed) != 0;
}

double OrvaneTimer::currentTime() const
{
    // Between two advances the value moves on at a thousandth of real time.
    return m_total.load(std::memory_order_relaxed) +
           0.001 * (monotonicRawSeconds() - m_lastAdvanceClock.load(std::memory_order_relaxed));
}

void OrvaneTimer::internalUpdateTime()
{
    advanceTime(m_fallbackInterval);
}

void OrvaneTimer::publishFlashStates()
{
    for (unsigned i = 0; i < m_flashProperty.size(); ++i)
        ControlHelpers::setTwoState(m_flashProperty[i].get(), deckFlash(i));
    ControlHelpers::setTwoState(m_globalFlashProperty.get(), m_masterFlash.load());
    ControlHelpers::setTwoState(m_globalFastFlashProperty.get(), m_masterFastFlash.load());
}

// --- registration ------------------------------------------------------

void OrvaneTimer::addReceiver(TimeReceiver* receiver)
{
    request(receiver, 0);
}

void OrvaneTimer::removeReceiver(TimeReceiver* receiver)
{
    request(receiver, 1);
}

void OrvaneTimer::request(TimeReceiver* receiver, int kind)
{
    if (!receiver)
        return;
    // A receiver of the running pass queues (the pass holds the list).
    const bool delivering = m_deliveringThread.load() == std::this_thread::get_id();
    if (!delivering && m_receiverMutex.try_lock()) {
        applyToList(receiver, kind);
        m_receiverMutex.unlock();
        return;
    }
    std::lock_guard lock(m_pendingMutex);
    m_pending.push_back({receiver, kind});
    if (m_consume == m_pending.end())
        m_consume = std::prev(m_pending.end());
    // Requests before the consume position were applied; the producer frees
    // them so that the delivering thread never frees.
    m_pending.erase(m_pending.begin(), m_consume);
}

void OrvaneTimer::applyToList(TimeReceiver* receiver, int kind)
{
    const auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
    if (kind == 0 && it == m_receivers.end())
        m_receivers.push_back(receiver);
    else if (kind == 1 && it != m_receivers.end())
        m_receivers.erase(it);
}

void OrvaneTimer::forgetReceiver(TimeReceiver* receiver)
{
    // A destroyed receiver must leave no pointer behind, neither in the list
    // nor in a queued request: inside a delivery on this thread the list is
    // ours already; elsewhere the destructor waits for the pass to end.
    const bool delivering = m_deliveringThread.load() == std::this_thread::get_id();
    std::unique_lock<std::mutex> listLock(m_receiverMutex, std::defer_lock);
    if (!delivering)
        listLock.lock();
    auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
    if (it != m_receivers.end()) {
        if (delivering) {
            *it = nullptr;
            m_receiverForgotten = true;
        } else {
            m_receivers.erase(it);
        }
    }
    std::lock_guard pendingLock(m_pendingMutex);
    for (auto p = m_consume; p != m_pending.end(); ++p) {
        if (p->receiver == receiver)
            p->kind = -1;
    }
}

void OrvaneTimer::applyQueuedRequests()
{
    for (;;) {
        if (!m_pendingMutex.try_lock())
            return;
        if (m_consume == m_pending.end()) {
            m_pendingMutex.unlock();
            return;
        }
        const Request r = *m_consume;
        ++m_consume;
        m_pendingMutex.unlock();
        applyToList(r.receiver, r.kind);
    }
}

std::size_t OrvaneTimer::receiverCountForTesting()
{
    std::lock_guard lock(m_receiverMutex);
    return m_receivers.size();
}

// --- tasks -------------------------------------------------------------

void OrvaneTimer::postTask(std::function<void()> task)
{
    auto* node = new TaskNode{std::move(task), nullptr};
    TaskNode* top = m_tasks.load();
    do {
        node->next = top;
    } while (!m_tasks.compare_exchange_weak(top, node));
}

void OrvaneTimer::runTasks()
{
    TaskNode* taken = m_tasks.exchange(nullptr);
    TaskNode* ordered = nullptr;
    while (taken) {
        TaskNode* next = taken->next;
        taken->next = ordered;
        ordered = taken;
        taken = next;
    }
    while (ordered) {
        TaskNode* next = ordered->next;
        struct Free {
            TaskNode* n;
            ~Free() { delete n; }
        } free{ordered};
        ordered->function(); // an empty function throws std::bad_function_call
        ordered = next;
    }
}

// --- delivery ----------------------------------------------------------

void OrvaneTimer::controlFallbackTimer()
{
    const bool requested = m_fallbackRequested.load();
    if (requested && !m_fallbackRunning.load()) {
        m_fallbackTimer->start(int(m_fallbackInterval * 1000.0));
        m_fallbackRunning.store(true);
    } else if (!requested && m_fallbackRunning.load()) {
        m_fallbackTimer->stop();
        m_fallbackRunning.store(false);
    }
}

void OrvaneTimer::deliver()
{
    std::lock_guard lock(m_receiverMutex);
    m_deliveringThread.store(std::this_thread::get_id());
    struct Done {
        OrvaneTimer* t;
        ~Done() { t->m_deliveringThread.store(std::thread::id()); }
    } done{this};

    if (m_runTasksEnabled.load())
        runTasks();
    controlFallbackTimer();
    applyQueuedRequests();

    const double total = m_total.load();
    const double delta = total - m_previousTotal;
    // Receivers added from inside a receiver queue their request, so the
    // list cannot grow during this walk; a receiver destroyed here is nulled.
    const std::size_t count = m_receivers.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (TimeReceiver* r = m_receivers[i])
            r->timeUpdated(this, total, delta);
    }
    if (m_receiverForgotten) {
        m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), nullptr), m_receivers.end());
        m_receiverForgotten = false;
    }
    m_previousTotal = total;
}

// --- TimedRepeater -----------------------------------------------------

namespace Orvane::Utils {

TimedRepeater::TimedRepeater(OrvaneTimer* timer, std::function<void()> function)
    : OrvaneTimer::TimeReceiver(timer), m_function(std::move(function)), m_timer(timer)
{}

TimedRepeater::~TimedRepeater() = default;

void TimedRepeater::start()
{
    if (callAtStart)
        m_function();
    due = m_timer->currentTime() + firstDelay;
    m_timer->addReceiver(this);
}

void TimedRepeater::stop()
{
    m_timer->removeReceiver(this);
}

void TimedRepeater::timeUpdated(OrvaneTimer*, double time, double)
{
    if (time >= due) {
        m_function();
        due = time + interval;
    }
}

} // namespace Orvane::Utils
