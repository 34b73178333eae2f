#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_locks{0};
thread_local bool t_watched = false;
thread_local bool t_holdNext = false;
std::atomic<bool> g_held{false};
std::atomic<bool> g_released{false};

bool counting()
{
    return t_watched && g_armed.load(std::memory_order_relaxed);
}

void* countedAllocate(std::size_t size)
{
    if (counting())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_holdNext) {
        t_holdNext = false;
        g_held.store(true);
        while (!g_released.load())
            sched_yield();
        g_held.store(false);
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

using MutexLockFn = int (*)(pthread_mutex_t*);
MutexLockFn realMutexLock()
{
    static MutexLockFn real = reinterpret_cast<MutexLockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

} // namespace

namespace kiv::testing {

void watchThisThread(bool watched)
{
    t_watched = watched;
}

void armRealtimeWatch(bool armed)
{
    g_armed.store(armed);
}

void resetRealtimeCounts()
{
    g_allocations.store(0);
    g_locks.store(0);
}

ScopedRealtimeWatch::ScopedRealtimeWatch(Threads threads)
    : m_watchesThisThread(threads == WatchThisThread)
{
    if (m_watchesThisThread)
        watchThisThread(true);
    resetRealtimeCounts();
    armRealtimeWatch(true);
}

ScopedRealtimeWatch::~ScopedRealtimeWatch()
{
    stop();
    if (m_watchesThisThread)
        watchThisThread(false);
}

RealtimeCounts ScopedRealtimeWatch::stop()
{
    if (m_armed) {
        armRealtimeWatch(false);
        m_armed = false;
    }
    return realtimeCounts();
}

RealtimeCounts realtimeCounts()
{
    return {g_allocations.load(), g_locks.load()};
}

void holdNextAllocationOfThisThread()
{
    g_released.store(false);
    t_holdNext = true;
}

bool allocationHeld()
{
    return g_held.load();
}

void releaseHeldAllocation()
{
    g_released.store(true);
}

} // namespace kiv::testing

void* operator new(std::size_t size)
{
    return countedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// Under ThreadSanitizer the next pthread_mutex_lock is its interceptor, which
// records the lock as made here; the unlock it is paired with must be seen as
// well, so no library whose calls it ignores may lock through here (see
// cmake/sanitizers/tsan.supp).
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (counting())
        g_locks.fetch_add(1, std::memory_order_relaxed);
    return realMutexLock()(mutex);
}
