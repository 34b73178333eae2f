// The per-channel sweep-effect slot: a chain of one-knob effects (channel
// dual filter, wash) of which the sweep control drives the selected one while
// the others stay bypassed.
//
// Threads: effects are added and selected by the mixer set-up and the sweep
// control on the main thread (the chain publishes its lists itself; the
// bypass requests are single bytes); process and setStreamInfo run on the
// audio thread and never allocate, lock or throw.
// Ownership: kiv::refcounted; holds the effects chain, the effect nodes and
// the wash node by counted references.
#pragma once

#include "Rovuve/Audio/Dsp/ChannelWash.h"
#include "Rovuve/Audio/DspChain.h"

#include <map>

class ChannelSweepFx : public kiv::Dsp
{
public:
    enum EffectType : int32_t
    {
        None = 0,
        DualFilter = 1,
        Wash = 2
    };

    explicit ChannelSweepFx(int32_t creatorValue = 0);
    ~ChannelSweepFx() override;

    // AUDIO THREAD: runs the effects chain over the channel, in place.
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread. The added node stays silent (bypassed) until selected.
    void addEffect(int32_t type, kiv::refptr<kiv::Dsp> node);
    // The channel control's installation: index 1 the dual filter, 2 the
    // wash. A second effect under one index replaces the first in the map;
    // both stay in the inner chain.
    void setEffect(int32_t index, kiv::refptr<kiv::Dsp> node) { addEffect(index, std::move(node)); }
    void setWash(kiv::refptr<ChannelWash> node) { setWashNode(std::move(node)); }
    ChannelWash* wash() const { return m_washNode.get(); }
    void setWashNode(kiv::refptr<ChannelWash> node);
    // Main thread. 0 bypasses every effect (and clears the wash's memory
    // when the wash was selected).
    void select(int32_t type);

    int32_t selectedType() const { return m_selectedType; }
    bool noneSelected() const { return m_noneSelected; }
    kiv::DspChain* effectsChain() const { return m_effectsChain.get(); }
    kiv::Dsp* effect(int32_t type) const;

private:
    kiv::refptr<ChannelWash> m_washNode;
    int32_t m_selectedType = DualFilter;
    int32_t m_creatorValue;
    bool m_noneSelected = true;
    kiv::refptr<kiv::DspChain> m_effectsChain;
    int32_t m_reserved = 0;
    std::map<int32_t, kiv::refptr<kiv::Dsp>> m_effectNodes;
};
