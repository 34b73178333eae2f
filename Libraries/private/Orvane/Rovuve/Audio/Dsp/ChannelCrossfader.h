// A mixer channel's crossfader gain: the channel's side assignment decides
// whether it follows the crossfader at all and from which end.
//
// Threads: the crossfader control calls setPosition, setSides and
// setCurveSetting on the main thread; process and setStreamInfo run on the
// audio thread. The routine is a one-byte selector and every other shared
// value one 8- or 32-bit store, so nothing is locked. process never
// allocates, locks or throws.
// Ownership: kiv::refcounted, held by the channel's crossfader control and
// the channel chain.
#pragma once

#include "Rovuve/Audio/Dsp/Fader.h"

#include <atomic>

class ChannelCrossfader : public kiv::Dsp, public djfx::Fader<djfx::CrossfaderCurveProvider>
{
public:
    static constexpr int64_t kRampMs = 10;
    static constexpr int kTopPosition = 127;

    ChannelCrossfader() { gain.reset(1.0f); }

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    // Keeps the 10 ms ramp at the stream's rate.
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread: the crossfader moved (mirrored while reversed).
    virtual void setPosition(int position);
    void setValue(int position) override { setPosition(position); }
    // Main thread: the channel's side assignment changed. With neither side
    // the channel passes unchanged; taking the left side mirrors the travel.
    void setSides(bool left, bool right);

    bool passesThrough() const { return m_gainRoutine.load(std::memory_order_relaxed) == 0; }

    bool sendLeft = false;
    bool sendRight = false;
    bool reversed = false;
    uint8_t appliedPosition = 64;

private:
    std::atomic<uint8_t> m_gainRoutine{0};
};
