#include "Rovuve/StateMap/ByteLock.h"

#include <sched.h>
#include <time.h>

namespace {

constexpr int kImmediateRetries = 3;
constexpr int kYieldOnlyRetries = 32;
constexpr long kBackoffSleepNs = 1000;

} // namespace

void ByteLock::lockSlow() const noexcept
{
    for (int attempt = 1;; ++attempt) {
        if (m_flag.exchange(1, std::memory_order_acquire) == 0)
            return;
        if (attempt <= kImmediateRetries)
            continue;
        if (attempt < kYieldOnlyRetries || (attempt & 1)) {
            sched_yield();
        } else {
            const timespec pause{0, kBackoffSleepNs};
            nanosleep(&pause, nullptr);
        }
    }
}
