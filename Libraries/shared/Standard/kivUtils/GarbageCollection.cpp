#include "kivUtils/GarbageCollection.h"

#include "kivUtils/HandOff.h"
#include "kivUtils/KivLogging.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <chrono>
#include <cmath>
#include <pthread.h>

namespace kiv {

struct GarbageCollection::Entry
{
    Irefcounted* object; // holds the collector's reference
    int64_t stampNs;     // steady clock at the push
    Entry* next;         // next older entry
};

namespace {

std::atomic<GarbageCollection*> g_collector{nullptr};

// Linux limits thread names to 15 bytes.
constexpr const char* kCollectorThreadName = "Garbage";
constexpr double kNanosecondsPerSecond = 1e9;
// An entry this old (in seconds) is handled without waiting.
constexpr double kReviveWindowSeconds = 1.0;

int64_t steadyNowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Deletes an object on the thread it lives on, when that thread's event
// loop gets to this one's deferred deletion. Qt posts that deletion to the
// other thread under futexes inside QtCore, which ThreadSanitizer cannot
// follow: the mark carries the object's earlier life (construction and use
// on other threads, the release) over to the deleting thread.
class DeleteOnOwnThread : public QObject
{
public:
    explicit DeleteOnOwnThread(Irefcounted* object) noexcept
        : m_object(object)
    {}
    ~DeleteOnOwnThread() override
    {
        m_mark.arrived();
        delete m_object;
    }
    DeleteOnOwnThread(const DeleteOnOwnThread&) = delete;
    DeleteOnOwnThread& operator=(const DeleteOnOwnThread&) = delete;

private:
    Irefcounted* m_object;
    HandOffMark m_mark; // last: made once the object is stored
};

} // namespace

GarbageCollection::GarbageCollection(int periodMs)
    : m_period(periodMs)
{
    GarbageCollection* expected = nullptr;
    if (!g_collector.compare_exchange_strong(expected, this))
        qCWarning(lcKivThread) << "A kiv::GarbageCollection already exists; the first one stays in charge";
}

GarbageCollection::~GarbageCollection()
{
    try {
        shutdown();
    } catch (const std::exception& e) {
        qCWarning(lcKivThread) << "kiv::GarbageCollection destroyed on its own thread:" << e.what();
    }
    GarbageCollection* self = this;
    g_collector.compare_exchange_strong(self, nullptr);

    // Whatever was pushed after the final drain is destroyed here, in the
    // order it was released.
    Entry* entry = takeAllOldestFirst();
    int32_t handled = 0;
    while (entry) {
        refptr<Irefcounted> holder = refptr<Irefcounted>::adopt(entry->object);
        destroyNow(holder);
        Entry* next = entry->next;
        delete entry;
        entry = next;
        ++handled;
    }
    m_pending.fetch_sub(handled);
}

GarbageCollection* GarbageCollection::instance() noexcept
{
    return g_collector.load();
}

void GarbageCollection::collect(refptr<Irefcounted>& holder) noexcept
{
    Irefcounted* object = holder.get();
    if (!object)
        return;
    if (!m_stopped.load()) {
        push(object);
        return;
    }
    object->incrementRefCount(); // temporary, so giving holder's back cannot recurse
    releaseOrCollect(holder.detach());
    if (object->decrementRefCount() == 1)
        destroy(object, false);
}

void GarbageCollection::push(Irefcounted* object) noexcept
{
    object->incrementRefCount();
    Entry* entry = new Entry{object, steadyNowNs(), m_head.load()};
    while (!m_head.compare_exchange_weak(entry->next, entry)) {
    }
    const int32_t before = m_pending.fetch_add(1);
    if (before > kRaiseAbovePending && m_raised.exchange(1) == 0) {
        // A long queue means the collector falls behind: let it run more.
        if (const pthread_t handle = nativeHandle())
            setNativePriority(handle, kRaisedLevel);
        setPriority(kRaisedLevel);
    }
}

GarbageCollection::Entry* GarbageCollection::takeAllOldestFirst() noexcept
{
    Entry* newestFirst = m_head.exchange(nullptr);
    Entry* oldestFirst = nullptr;
    while (newestFirst) {
        Entry* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

int64_t GarbageCollection::waitBeforeHandlingMs(int periodMs, int64_t ageNs) noexcept
{
    const double age = double(ageNs) / kNanosecondsPerSecond;
    const double remaining = kReviveWindowSeconds - age;
    if (remaining <= 0.0)
        return 0;
    return static_cast<int64_t>(std::trunc(double(periodMs) * remaining));
}

bool GarbageCollection::drainQueue(bool wait)
{
    Entry* entry = takeAllOldestFirst();
    const bool found = entry != nullptr;
    int32_t handled = 0;
    while (entry) {
        if (wait && !stopRequested()) {
            // Young entries get time to be revived; the clock is read per
            // entry, so those behind a waited one have aged meanwhile.
            const int64_t ms = waitBeforeHandlingMs(m_period, steadyNowNs() - entry->stampNs);
            if (ms > 0)
                waitForStop(std::chrono::milliseconds(ms));
        }
        Irefcounted* object = entry->object;
        if (object->decrementRefCount() == 1)
            destroy(object, wait);
        Entry* next = entry->next;
        delete entry;
        entry = next;
        ++handled;
    }
    m_pending.fetch_sub(handled);
    if (m_raised.exchange(0) != 0) {
        if (const pthread_t handle = nativeHandle())
            setNativePriority(handle, kNormalLevel);
        setPriority(kNormalLevel);
    }
    return found;
}

void GarbageCollection::run()
{
    if (QThread* thread = QThread::currentThread())
        thread->setObjectName(QString::fromLatin1(kCollectorThreadName));
    pthread_setname_np(pthread_self(), kCollectorThreadName);
    for (;;) {
        if (stopRequested())
            break;
        const bool found = drainQueue(true);
        if (stopRequested())
            break;
        if (found)
            continue;
        waitForStop(std::chrono::milliseconds(m_period));
    }
}

void GarbageCollection::shutdown()
{
    m_stopped.store(true);
    if (nativeHandle() != pthread_t{}) {
        requestStop();
        joinAndFree();
    }
    stop();
    drainQueue(false);
}

void GarbageCollection::destroyNow(refptr<Irefcounted>& holder) noexcept
{
    Irefcounted* object = holder.detach();
    if (object && object->decrementRefCount() == 1)
        destroy(object, true);
}

void GarbageCollection::releaseOrCollect(Irefcounted* object) noexcept
{
    if (!object || object->decrementRefCount() != 1)
        return;
    object->retain();
    handOff(object);
}

void GarbageCollection::handOff(Irefcounted* object) noexcept
{
    GarbageCollection* collector = g_collector.load();
    if (!collector) {
        // No collector (a tool or a test without one, or the very end of the
        // process): destroying here is the only choice that neither leaks
        // nor dereferences a collector that is gone.
        if (object->decrementRefCount() == 1)
            destroy(object, false);
        return;
    }
    refptr<Irefcounted> holder = refptr<Irefcounted>::adopt(object);
    collector->collect(holder);
    if (Irefcounted* back = holder.detach())
        releaseOrCollect(back);
}

void GarbageCollection::destroy(Irefcounted* object, bool waiting) noexcept
{
    if (WeakCounter* weak = object->getWeakCounter()) {
        weak->markDead();
        weak->clearObject();
        weak->release();
    }
    if (QObject* qobject = dynamic_cast<QObject*>(object)) {
        QThread* owner = qobject->thread();
        if (owner && owner != QThread::currentThread() && owner->isRunning()) {
            const QCoreApplication* app = QCoreApplication::instance();
            if (waiting || (app && owner != app->thread())) {
                // Its own thread may be using it; deleting there is the only
                // safe place.
                auto* deleter = new DeleteOnOwnThread(object);
                deleter->moveToThread(owner);
                deleter->deleteLater();
                return;
            }
        }
    }
    delete object;
}

} // namespace kiv
