// The output-side channels' own controls under the mixer: the headphone
// channel ("HeadphoneChannel": "Preview" routes the preview player instead of
// the cue mix to the headphones) and the zone output ("Zone": "Active"
// switches the zone player's node, stopping it when it goes off).
//
// Threads: main thread (the state map's idle thread); the chain elements'
// enabled flags are single-byte stores that the audio thread picks up on
// its next pass over the chain.
// Ownership: kiv::refcounted, held by the mixer control; each holds its
// channel chain, which the mixer holds too.
#pragma once

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/StateMap/StateNode.h"

class HeadphoneChannelControl : public RefcountedStateNode
{
public:
    static constexpr int32_t kCueElement = 0;
    static constexpr int32_t kPreviewElement = 1;

    HeadphoneChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<kiv::DspChain> headphone);
    ~HeadphoneChannelControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<Property>& preview() const { return m_preview; }

private:
    kiv::refptr<kiv::DspChain> m_headphone;
    kiv::refptr<Property> m_preview;
};

class ZoneChannelControl : public RefcountedStateNode
{
public:
    ZoneChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<kiv::DspChain> zone);
    ~ZoneChannelControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<Property>& active() const { return m_active; }

private:
    kiv::refptr<kiv::DspChain> m_zone;
    kiv::refptr<Property> m_active;
};
