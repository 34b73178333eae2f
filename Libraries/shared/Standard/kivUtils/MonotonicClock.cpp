#include "kivUtils/MonotonicClock.h"

#include <ctime>

namespace {
// Readings keep whole multiples of this many nanoseconds.
constexpr long kRawClockGranularityMask = ~0xFFFFL;
} // namespace

double monotonicRawSeconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec & kRawClockGranularityMask) * 1e-9;
}
