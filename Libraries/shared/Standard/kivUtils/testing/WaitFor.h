// Waits for something a test has set in motion on another thread or in the
// event loop: a condition is polled while the calling thread's events are
// processed, so queued signals and timers keep running. A test waits for the
// event that proves a step ran instead of sleeping and hoping.
#pragma once

#include <functional>

namespace kiv::testing {

// Generous: a loaded 2-core CI machine must never fail a correct test.
inline constexpr int kDefaultWaitMs = 10000;

// True as soon as the condition holds, false when the time ran out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kDefaultWaitMs);

} // namespace kiv::testing
