// The channel strip's knob nodes that the mixer channel control builds: the
// three-band equaliser ("Equalizer": "EqHigh", "EqMid", "EqLow" and the
// equaliser preferences) and the trim ("Knob").
//
// Threads: main thread (the state map's idle thread) for construction and
// notifications; the DSP parameters they write are single stores that the
// audio thread ramps.
// Ownership: kiv::refcounted, held by the channel control; each node holds
// its DSP, which the channel's chain holds too.
#pragma once

#include "Rovuve/Audio/Dsp/ChannelEqualizer.h"
#include "Rovuve/Audio/Dsp/Fader.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>

namespace kiv {
class DspChain;
}

class EqualizerControl : public RefcountedStateNode
{
public:
    static constexpr int kChainSlot = 2;

    // The channel's factory: builds the equaliser node, the control "Equalizer"
    // under the channel node, adds it as a child and places the node into
    // slot 2 of the chain.
    static kiv::refptr<EqualizerControl> create(StateNode* channelNode, kiv::refptr<StateMap> map,
                                                kiv::DspChain& chain);

    EqualizerControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<ChannelEqualizer> equalizer);
    ~EqualizerControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelEqualizer>& equalizer() const { return m_equalizer; }

    // Knob value 0..1 to the Norm band gain in dB (-15 .. 0 .. +6).
    static float normGainDb(float v);
    // Knob value 0..1 to the Isolate band gain (0 kills, 1 at the centre, +10 dB at the top).
    static float isolateGain(float v);
    static const std::array<float, 256>& isolateGainTable();
    // A crossover preference's normalised value to its key in Hz (low split).
    static int32_t lowCrossoverHz(float normalized);

private:
    void applyBand(Property* property);
    void applyCrossover(Property* property, bool high);

    kiv::refptr<ChannelEqualizer> m_equalizer;
    kiv::refptr<Property> m_high, m_mid, m_low;
    kiv::refptr<Property> m_type, m_highCrossover, m_lowCrossover;
    float m_lastLow = 0.0f, m_lastMid = 0.0f, m_lastHigh = 0.0f;
};

using TrimFader = Fader<djfx::TrimCurveProvider>;

class TrimControl : public RefcountedStateNode
{
public:
    TrimControl(StateNode* parent, kiv::refptr<StateMap> map, int flags);
    ~TrimControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<TrimFader>& fader() const { return m_fader; }
    const kiv::refptr<Property>& knob() const { return m_knob; }
    static float gainAt(int position);

private:
    kiv::refptr<TrimFader> m_fader;
    kiv::refptr<Property> m_knob;
};
