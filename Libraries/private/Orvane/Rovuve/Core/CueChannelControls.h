// The state-map side of the headphone cue path, the per-channel crossfader
// assignment and the preview channel: "Cue" with its "CueMix", "Metronome",
// "Volume", "Limiter" and "Meter" children; a mixer channel's "Crossfader";
// and "Preview".
//
// Threads: main thread (the state map's idle thread); parameters reach the
// DSPs as single stores that their own ramps apply on the audio thread.
// Ownership: kiv::refcounted, held by the mixer control or the channel control.
#pragma once

#include "Rovuve/Audio/Dsp/ChannelCrossfader.h"
#include "Rovuve/Audio/Dsp/ChannelMetronome.h"
#include "Rovuve/Audio/Dsp/CueMix.h"
#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/MixerChannels.h"

class TrimControl;
namespace kiv {
class SyncUpdater;
}

class CueMixControl : public RefcountedStateNode
{
public:
    CueMixControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<CueMix> mix);
    void stateChanged(Property* property) override;
    void updateMix();
    const kiv::refptr<CueMix>& mix() const { return m_mix; }

private:
    kiv::refptr<CueMix> m_mix;
    kiv::refptr<Property> m_split, m_invertSplit, m_blend;
};

class CueMetronomeControl : public RefcountedStateNode
{
public:
    CueMetronomeControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<ChannelMetronome> click);
    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelMetronome>& click() const { return m_click; }

private:
    kiv::refptr<ChannelMetronome> m_click;
    kiv::refptr<Property> m_on, m_level, m_decay, m_pitch, m_accentPitch, m_accent;
};

class CueChannelControl : public RefcountedStateNode
{
public:
    CueChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<CueChannel> chain);
    ~CueChannelControl() override;

    void update();
    const kiv::refptr<CueMixControl>& cueMix() const { return m_cueMix; }
    const kiv::refptr<CueMetronomeControl>& metronome() const { return m_metronome; }
    const kiv::refptr<VolumeControl>& volume() const { return m_volume; }
    const kiv::refptr<MeterControl>& meter() const { return m_meter; }

private:
    kiv::refptr<CueChannel> m_chain;
    kiv::refptr<VolumeControl> m_volume;
    kiv::refptr<CueMetronomeControl> m_metronome;
    kiv::refptr<LimiterControl> m_limiter;
    kiv::refptr<MeterControl> m_meter;
    kiv::refptr<CueMixControl> m_cueMix;
};

class ChannelCrossfaderControl : public RefcountedStateNode
{
public:
    ChannelCrossfaderControl(StateNode* channelNode, kiv::refptr<StateMap> map, unsigned deckIndex,
                             kiv::refptr<ChannelCrossfader> crossfader, kiv::refptr<VolumeControl> volume);
    ~ChannelCrossfaderControl() override;

    void stateChanged(Property* property) override;
    const kiv::refptr<ChannelCrossfader>& crossfader() const { return m_crossfader; }

private:
    kiv::refptr<ChannelCrossfader> m_crossfader;
    kiv::refptr<VolumeControl> m_volume;
    kiv::refptr<Property> m_postLevel, m_sendLeft, m_sendRight, m_position, m_curve, m_volumeLevel;
};

class PreviewChannelControl : public RefcountedStateNode
{
public:
    PreviewChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<PreviewChannel> chain,
                          kiv::refptr<kiv::Dsp> playerOutput);
    ~PreviewChannelControl() override;

private:
    kiv::refptr<PreviewChannel> m_chain;
    kiv::refptr<TrimControl> m_trim;
    kiv::refptr<VolumeControl> m_volume;
};

// Whether a limiter may be built: "/Constants/LimiterActive" may switch it off.
bool limiterAllowed(StateMap* map);
