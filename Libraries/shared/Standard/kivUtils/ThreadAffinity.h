// Thread-affinity checks for objects that belong to one thread: the main
// (GUI) thread, or the state map's idle thread. A call from another thread is
// a programming error that shows up as a rare race in the field, so in debug
// and test builds (KIV_THREAD_ASSERTS) it ends the program at once with a
// line naming the object, instead of corrupting state quietly. In release
// builds the checks compile to nothing.
//
// Threads: any; the checks read only the calling thread's identity.
// Never: used on an audio thread (the failure path allocates and prints).
#pragma once

#include <thread>

namespace kiv {

#if defined(KIV_THREAD_ASSERTS)
inline constexpr bool kThreadAssertsEnabled = true;
#else
inline constexpr bool kThreadAssertsEnabled = false;
#endif

// Prints "<what> called on thread <caller>, off <owner>" on stderr and
// aborts.
[[noreturn]] void threadAffinityViolated(const char* what, const char* owner);

// The calling thread must be `owner`; a default-constructed id (no owner
// known yet) passes.
inline void assertThread(std::thread::id owner, const char* what)
{
    if constexpr (kThreadAssertsEnabled) {
        if (owner != std::thread::id() && owner != std::this_thread::get_id())
            threadAffinityViolated(what, "the thread that owns it");
    }
}

// Whether the calling thread is the QCoreApplication's; true while there is
// no application object (tools and plain unit tests have no main thread).
bool isMainThread();

inline void assertMainThread(const char* what)
{
    if constexpr (kThreadAssertsEnabled) {
        if (!isMainThread())
            threadAffinityViolated(what, "the main thread");
    }
}

} // namespace kiv
