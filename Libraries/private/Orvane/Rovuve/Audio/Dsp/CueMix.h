// The headphone cue/main blend: the node's direct input (main) mixed with the
// sum of its side-chain slots (cue), optionally split left/right, with the
// five gains ramping together after every change.
//
// Threads: the cue-mix control writes split, invertSplit and mixValue and
// calls updateTargets on the main thread (single stores, `ramping` last);
// process runs on the audio thread, fed by senders earlier in the same cycle.
// Never allocates, locks or throws on the audio thread.
// Ownership: kiv::refcounted, held by the cue chain and its control.
#pragma once

#include "Rovuve/Audio/Dsp/SideChain.h"

class CueMix : public kiv::SideChainDsp
{
public:
    static constexpr float kSettleStep = 1e-6f;

    struct Gain
    {
        float target = 0.0f;
        float current = 0.0f;
    };

    explicit CueMix(int32_t slotCount = 1)
        : kiv::SideChainDsp(slotCount)
    {}

    // AUDIO THREAD: only mode 2 with two channels; the direct input is scaled
    // in place.
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    // Settles every gain at its target.
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread: targets from split, invertSplit and mixValue.
    void updateTargets();

    bool split = false;
    bool invertSplit = false;
    float mixValue = 0.5f;
    Gain directLeft, directRight, sideLeft, sideRight, sideMaster;
    bool ramping = false;
};
