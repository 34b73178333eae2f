// The channel's sweep knob and its effects: "SweepFx" ("Value", "Type") picks
// one of the registered effects and hands it the knob; "DualFilter" (the
// one-knob low/high-pass) and "Wash" (a tempo-synced echo wash).
//
// Threads: main thread; the DSP parameters are single stores and ramp
// targets that the audio thread applies.
// Ownership: kiv::refcounted, held by the channel control.
#pragma once

#include "Rovuve/Audio/Dsp/ChannelDualFilter.h"
#include "Rovuve/Audio/Dsp/ChannelSweepFx.h"
#include "Rovuve/Audio/Dsp/ChannelWash.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <map>

class SweepFxControlBase : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
    // The knob 0..1, 0.5 the neutral centre.
    virtual void setValue(float value) = 0;
};

class SweepFxControl : public RefcountedStateNode
{
public:
    SweepFxControl(StateNode* channelNode, kiv::refptr<StateMap> map, int channelIndex);
    ~SweepFxControl() override;

    void registerEffect(int type, kiv::refptr<SweepFxControlBase> effect);
    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelSweepFx>& sweep() const { return m_sweep; }
    int currentType() const { return m_currentType; }

private:
    SweepFxControlBase* effect(int type) const;

    kiv::refptr<ChannelSweepFx> m_sweep;
    kiv::refptr<Property> m_value, m_type;
    float m_currentValue = 0.5f;
    int m_currentType = 0;
    std::map<int, kiv::refptr<SweepFxControlBase>> m_effects;
};

class DualFilterControl : public SweepFxControlBase
{
public:
    static constexpr int kExtremeHighpassHz = 17414;
    static const std::array<int32_t, 128>& cutoffTable();

    DualFilterControl(StateNode* channelNode, kiv::refptr<StateMap> map);
    ~DualFilterControl() override;

    void setValue(float value) override;
    void stateChanged(Property* property) override;
    void resetToDefaults() override;
    const kiv::refptr<ChannelDualFilter>& filter() const { return m_filter; }

private:
    kiv::refptr<ChannelDualFilter> m_filter;
    kiv::refptr<Property> m_resonance, m_extremeType;
};

class WashControl : public SweepFxControlBase
{
public:
    static constexpr int kTypeId = 2;
    static float washDb(int index);
    static float washA(int index);
    static float washB(int index);

    WashControl(StateNode* channelNode, kiv::refptr<StateMap> map, int channelIndex);
    ~WashControl() override;

    void setValue(float value) override;
    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelWash>& wash() const { return m_wash; }

private:
    kiv::refptr<ChannelWash> m_wash;
    kiv::refptr<Property> m_tempo;
};
