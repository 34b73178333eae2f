// Hand-offs between threads through Qt's event queues. Qt orders a posted call
// after the code that posted it, and a blocking queued call's return after the
// call, but it does so with futexes inside its own library, which
// ThreadSanitizer does not see. The marks below state those orders where our
// code makes the hand-off; outside a ThreadSanitizer build they are nothing.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace kiv {

// Everything this thread did before handOffRelease(token) is seen by a thread
// after its handOffAcquire(token).
inline void handOffRelease(const void* token) noexcept
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void handOffAcquire(const void* token) noexcept
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

// Marks a hand-off where it is stored. Qt moves a queued functor into a record
// of its own before it posts it, so the mark made by the last move follows
// every store of the functor; the receiving thread then starts from it.
// The record is reference counted inside QtCore and freed by whichever thread
// drops the last reference, often the poster after the call already ran: the
// mark's destructor (it is the record's last member, so it runs first) starts
// from the end of the call, so the functor's destruction and the free see
// what the call did.
struct HandOffMark
{
    HandOffMark() noexcept { handOffRelease(&m_stored); }
    HandOffMark(const HandOffMark&) noexcept { handOffRelease(&m_stored); }
    HandOffMark(HandOffMark&&) noexcept { handOffRelease(&m_stored); }
    HandOffMark& operator=(const HandOffMark&) = delete;
    ~HandOffMark() { handOffAcquire(&m_finished); }
    void arrived() const noexcept { handOffAcquire(&m_stored); }
    void finished() const noexcept { handOffRelease(&m_finished); }

private:
    // Two addresses: the store's order and the call's end are separate.
    char m_stored = 0;
    char m_finished = 0;
};

namespace detail {

template <typename Call>
struct QueuedCall
{
    Call call;
    HandOffMark mark; // last: made after call is stored
    void operator()()
    {
        mark.arrived();
        call();
        mark.finished();
    }
};

struct BlockingCall
{
    const std::function<void()>* work;
    const void* done;
    HandOffMark mark; // last: made after the pointers are stored
    void operator()() const
    {
        mark.arrived();
        // Read before the end is marked: the caller may free the record as
        // soon as it wakes.
        const std::function<void()>* const run = work;
        const void* const finished = done;
        (*run)();
        mark.finished();
        handOffRelease(finished);
    }
};

} // namespace detail

// Queues call to the thread of context (Qt::QueuedConnection); the call sees
// what the caller did before.
template <typename Call>
void invokeQueued(QObject* context, Call&& call)
{
    QMetaObject::invokeMethod(context, detail::QueuedCall<std::decay_t<Call>>{std::forward<Call>(call), {}},
                              Qt::QueuedConnection);
}

// Runs call on the thread of context and waits for it (a blocking queued
// call): the caller's state is seen by the call, and the call's effects and
// result by the caller once it returns. context must live on another thread.
template <typename Call>
auto invokeBlocking(QObject* context, Call&& call) -> std::invoke_result_t<Call&>
{
    using Result = std::invoke_result_t<Call&>;
    const char done = 0;
    if constexpr (std::is_void_v<Result>) {
        const std::function<void()> work = [&call]() { call(); };
        QMetaObject::invokeMethod(context, detail::BlockingCall{&work, &done, {}}, Qt::BlockingQueuedConnection);
        handOffAcquire(&done);
    } else {
        // The result is stored inside the call, before its release: Qt would
        // store a returned value only after the call, out of the marks' reach.
        Result result{};
        const std::function<void()> work = [&call, &result]() { result = call(); };
        QMetaObject::invokeMethod(context, detail::BlockingCall{&work, &done, {}}, Qt::BlockingQueuedConnection);
        handOffAcquire(&done);
        return result;
    }
}

} // namespace kiv
