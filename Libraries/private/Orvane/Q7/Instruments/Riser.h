// The noise-riser voice of the riser synth, and the one exponential table that
// every riser reads.
//
// Threads: risers are built and destroyed on the main thread only (with their
// synth), so the live count is a plain integer; the table is written only
// while no riser exists, and read by the audio thread while risers live.
// Ownership: two risers per RiserSynth, owned by value. The table lives for
// the whole program and is refilled when a riser is made after all had gone.
#pragma once

#include "Q7/Instruments/Q7Synth.h"

#include <cstdint>

class Riser
{
public:
    static constexpr int32_t kExpEntries = 17000;
    static constexpr double kExpStep = 0.001;

    Riser();
    ~Riser();
    Riser(const Riser&) = delete;
    Riser& operator=(const Riser&) = delete;

    // exp(i * 0.001) for i in 0..16999.
    static const float* exponentialTable();
    static int32_t liveCount();
    // How often the table was filled (for tests and diagnostics).
    static int32_t tableFills();
};

class RiserSynth : public Q7Synth
{
public:
    explicit RiserSynth(kiv::INode* parent = nullptr, vxStreamInfo* streamInfo = nullptr);
    ~RiserSynth() override;

private:
    Riser m_risers[2];
};
