#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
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

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer the next pthread_mutex_lock is its interceptor, which
// takes the lock as made here, by instrumented code. A lock made by a library
// whose interceptor calls it ignores (cmake/sanitizers/tsan.supp) would then
// be recorded while its unlock is not, and read as a double lock: those locks
// go straight to the C library, as the interceptor would have sent them.
MutexLockFn libcMutexLock()
{
    static MutexLockFn libc = [] {
        void* handle = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return reinterpret_cast<MutexLockFn>(handle ? dlsym(handle, "pthread_mutex_lock") : nullptr);
    }();
    return libc;
}

bool calledFromIgnoredLibrary(const void* caller)
{
    Dl_info info;
    if (!dladdr(caller, &info) || !info.dli_fname)
        return false;
    const char* name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    return std::strncmp(name, "libQt5Core.so", 13) == 0 || std::strncmp(name, "libQt5Qml.so", 12) == 0;
}
#endif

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

// Counts in every build the tests run in, ThreadSanitizer's too: a "no lock on
// the audio thread" check that cannot count would pass whatever the code did.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (counting())
        g_locks.fetch_add(1, std::memory_order_relaxed);
#if defined(__SANITIZE_THREAD__)
    if (calledFromIgnoredLibrary(__builtin_return_address(0)))
        if (const MutexLockFn libc = libcMutexLock())
            return libc(mutex);
#endif
    return realMutexLock()(mutex);
}
