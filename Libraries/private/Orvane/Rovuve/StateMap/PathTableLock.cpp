#include "PathTableLock.h"

#include <thread>

void PathTableLock::backoff(int attempt) noexcept
{
    if (attempt < kSpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
        asm volatile("yield");
#endif
        return;
    }
    std::this_thread::yield();
}
