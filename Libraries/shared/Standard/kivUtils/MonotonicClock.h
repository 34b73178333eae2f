// Clock helpers shared by start-up, timing and sync code. Any thread; no
// locks, no allocation (safe on the audio thread).
#pragma once

// CLOCK_MONOTONIC_RAW in seconds, with the low 16 bits of the nanoseconds
// cleared (a resolution of 65,536 ns).
double monotonicRawSeconds() noexcept;
