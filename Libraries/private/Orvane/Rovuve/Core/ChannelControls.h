// The small nodes a channel strip hangs under its channel node: "Volume" (a
// gain fader driven by a 0..127 level), "Meter" (level and peak fed from a
// ChannelMeter) and "Limiter" (the parameters of a ChannelLimiter).
//
// Threads: built and notified on the main thread (the state map's idle
// thread); they write the DSPs' parameters directly as single stores, and the
// DSPs ramp or pick them up on the audio thread.
// Ownership: kiv::refcounted, held by the channel control that creates them;
// the owner places the DSP into its chain.
#pragma once

#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Audio/Dsp/ChannelMeter.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/StateMap/StateNode.h"

using ChannelFader = Fader<djfx::ChannelFaderCurveProvider>;

class VolumeControl : public RefcountedStateNode
{
public:
    static constexpr int kOutputLevel = 127;
    static constexpr int kMixerChannelLevel = 102;

    VolumeControl(StateNode* parent, kiv::refptr<StateMap> map, int defaultLevel, float gainScale);
    ~VolumeControl() override;

    void stateChanged(Property* property) override;
    void resetToDefaults() override;

    const kiv::refptr<ChannelFader>& fader() const { return m_fader; }
    const kiv::refptr<Property>& level() const { return m_level; }

private:
    kiv::refptr<ChannelFader> m_fader;
    kiv::refptr<Property> m_level;
};

class MeterControl : public RefcountedStateNode
{
public:
    MeterControl(StateNode* parent, kiv::refptr<StateMap> map);
    ~MeterControl() override;

    // Main thread, once per engine idle pass from the mixer's update: the
    // meter's levels in dB. Unchanged levels send no change, so idle meters
    // cost the state map nothing.
    void publishLevels();
    const kiv::refptr<ChannelMeter>& meter() const { return m_meter; }

private:
    kiv::refptr<ChannelMeter> m_meter;
    kiv::refptr<Property> m_volume;
    kiv::refptr<Property> m_peak;
};

class LimiterControl : public RefcountedStateNode
{
public:
    // The limiter may be null: the node then only keeps its settings.
    LimiterControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<ChannelLimiter> limiter);
    ~LimiterControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelLimiter>& limiter() const { return m_limiter; }
    // The gain-reduction display of the output strip: rises at once, falls
    // by 0.08 per idle pass.
    float updateReductionDisplay(float reading);
    float reductionDisplay() const { return m_display; }

    static float thresholdDb(float v);
    static float softKneeDb(float v);
    static float makeUpDb(float v);
    static float releaseMs(float v);

private:
    kiv::refptr<ChannelLimiter> m_limiter;
    kiv::refptr<Property> m_threshold, m_softKnee, m_makeUp, m_release, m_activation;
    float m_display = 0.0f;
};

// The external-controller check and the change dispatch of every engine
// control: the property of a change, or null for an attribute-only change.
namespace ChannelControlSupport {
kiv::refptr<Property> makeContinuous(StateNode& node, const char* name, const char* format, float value,
                                     float minimum, float maximum, float grid, int flags);
}
