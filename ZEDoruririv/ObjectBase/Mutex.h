#pragma once
// The framework's lock: a recursive POSIX mutex. Any thread; blocking.

#include <pthread.h>

namespace NX {

class Mutex {
public:
    Mutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mMutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    virtual ~Mutex() { pthread_mutex_destroy(&mMutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&mMutex); }
    void Unlock() { pthread_mutex_unlock(&mMutex); }
    bool TryLock() { return pthread_mutex_trylock(&mMutex) == 0; }

    // std::lock_guard compatibility.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    pthread_mutex_t mMutex;
};

// Scoped lock over an optional mutex (null: no locking).
class MutexLock {
public:
    explicit MutexLock(Mutex* mutex) : mMutex(mutex)
    {
        if (mMutex)
            mMutex->Lock();
    }
    explicit MutexLock(Mutex& mutex) : MutexLock(&mutex) {}
    ~MutexLock()
    {
        if (mMutex)
            mMutex->Unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* mMutex;
};

} // namespace NX
