// One deck's channel strip, "/Rovuve/Mixer/Channel%1": fills the element
// slots of the deck's MixerChannel with the configured features and their
// nodes, selects which deck source feeds the channel, and runs the channel's
// pre-fader listen with cue exclusivity and automatic PFL, the line switch
// and automatic gain.
//
// Threads: main thread (the state map's idle thread); the elements reach the
// audio thread through the chain's double-buffered lists, the cue send's gain
// and active flag are single stores.
// Ownership: kiv::refcounted, held by the mixer control.
#pragma once

#include "Rovuve/Core/MixerChannels.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Sync/DeckSyncControl.h"

#include "kivUtils/SpinLock.h"

#include <functional>
#include <map>
#include <vector>

class ChannelCrossfaderControl;
class DualFilterControl;
class EqualizerControl;
class SweepFxControl;
class WashControl;
class MeterControl;
class TrimControl;
class VolumeControl;
namespace kiv {
class SideChainDsp;
class SideChainSenderDsp;
}

class MixerChannelControl : public RefcountedStateNode, public SyncSourceKindChannel
{
public:
    enum Slot { SourceSlot = 0, TrimSlot = 1, EqualizerSlot = 2, CueSendSlot = 3, MeterSlot = 4, VolumeSlot = 5,
                TapSlot = 6, CrossfaderSlot = 7, SweepSlot = 8, DJFxSlot = 9, PadSlot = 10 };
    enum DspType { Track = 0, SuperLooper = 1, BPC = 2 };
    using TypeObserver = std::function<void(int)>;

    MixerChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<MixerChannel> channel,
                        int deckIndex);
    ~MixerChannelControl() override;

    void stateChanged(Property* property) override;
    // The deck's sources; the first registration of a type wins.
    void registerDsp(int type, kiv::refptr<kiv::Dsp> dsp);
    void setDspType(int type);
    virtual void applyAutoGain(float trackGain);
    // The mixer control hands the cue bus over after construction.
    void setCueChannel(kiv::refptr<CueChannel> cue);
    void addTypeObserver(TypeObserver observer);

    int currentType() const { return m_currentType; }
    int sourceKindIndex() override { return m_currentType; }
    int deckIndex() const { return m_deckIndex; }
    const kiv::refptr<MixerChannel>& channel() const { return m_channel; }
    const kiv::refptr<VolumeControl>& volume() const { return m_volume; }
    const kiv::refptr<MeterControl>& meter() const { return m_meter; }
    const kiv::refptr<ChannelCrossfaderControl>& crossfader() const { return m_crossfader; }
    const kiv::refptr<EqualizerControl>& equalizer() const { return m_equalizer; }
    const kiv::refptr<TrimControl>& trim() const { return m_trim; }
    const kiv::refptr<SweepFxControl>& sweep() const { return m_sweep; }
    const kiv::refptr<kiv::SideChainSenderDsp>& cueSend() const { return m_cueSend; }
    bool cueSendActive() const;

    // The largest trim position whose gain is not above the target gain.
    static int autoGainPosition(float trackGain);

private:
    kiv::refptr<Property> m_line, m_pfl, m_cueSolo, m_dspType, m_autoPfl;
    kiv::refptr<MixerChannel> m_channel;
    kiv::refptr<TrimControl> m_trim;
    kiv::refptr<EqualizerControl> m_equalizer;
    kiv::refptr<SweepFxControl> m_sweep;
    kiv::refptr<DualFilterControl> m_dualFilter;
    kiv::refptr<WashControl> m_wash;
    kiv::refptr<VolumeControl> m_volume;
    kiv::refptr<ChannelCrossfaderControl> m_crossfader;
    kiv::refptr<MeterControl> m_meter;
    kiv::refptr<CueChannel> m_cueChannel;
    kiv::refptr<kiv::SideChainSenderDsp> m_cueSend;
    kiv::refptr<kiv::SideChainDsp> m_tap;
    int m_currentType = Track;
    int m_deckIndex;
    std::map<int, kiv::refptr<kiv::Dsp>> m_sources;
    std::vector<TypeObserver> m_typeObservers;
    SpinLock m_observerLock;
};
