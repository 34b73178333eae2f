// Whether the engine makes sound, published as "/Rovuve/Silent": silent while
// no deck plays and the last output block stayed within ±0.001.
//
// Threads: the observer runs on the main thread and writes the "any deck
// playing" byte; the audio callback reads it and writes the silence byte
// after each block (no lock, no allocation); the engine's idle pass publishes.
// Ownership: kiv::refcounted, held by the engine.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <vector>

class StateMap;

class SilenceControl : public Property::Observer, public kiv::refcounted
{
public:
    static constexpr float kThreshold = 0.001f;

    explicit SilenceControl(kiv::refptr<StateMap> map);
    ~SilenceControl() override;

    void stateChanged(Property* property) override;
    // AUDIO THREAD: the decision over one mixed output block.
    void audioBlock(const float* left, const float* right, int32_t frames);
    // Main thread: writes the property when it differs.
    void publish();

    bool silent() const { return m_silent.load(std::memory_order_relaxed); }
    bool anyDeckPlaying() const { return m_anyDeckPlaying.load(std::memory_order_relaxed); }

private:
    kiv::refptr<Property> m_silentProperty;
    std::vector<kiv::refptr<Property>> m_playStates;
    std::atomic<bool> m_anyDeckPlaying{false};
    std::atomic<bool> m_silent{true};
};
