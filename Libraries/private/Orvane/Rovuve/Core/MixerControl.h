// "/Rovuve/Mixer": the mixer-wide settings (filter poles, channel limiter,
// crossfader position, curve and enable, effect routing, cue exclusivity,
// automatic pre-fader listen, internal mixer mode). Owns the mixer graph and
// creates the controls of every bus and deck channel beneath it; refreshes
// meters once per engine idle pass.
//
// Threads: main thread (the state map's idle thread). The routine and the
// preview pair it writes into the graph are single words the audio thread
// reads every block.
// Ownership: kiv::refcounted, held by the engine.
#pragma once

#include "Rovuve/Core/Mixer.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QString>

#include <vector>

class CueChannelControl;
class LimiterControl;
class MeterControl;
class MixerChannelControl;
class PreviewChannelControl;
class RecorderControl;
class VolumeControl;

class MixerControl : public RefcountedStateNode
{
public:
    // The preview and zone players' output DSPs may be null (no player).
    MixerControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<kiv::Dsp> previewOutput = {},
                 kiv::refptr<kiv::Dsp> zoneOutput = {});
    ~MixerControl() override;

    // Builds the graph on the first call; every later call returns it.
    kiv::refptr<Mixer> mixer();
    // Main thread, every engine idle pass.
    void update();
    void stateChanged(Property* property) override;
    // The recording clock's texts for a number of seconds.
    static QString recordTimeText(double seconds);
    static int recordTimeDecimals(double seconds);

    // The deck control's report that a deck may feed the preview channel:
    // recorded, and made the preview deck unless the browser's preview player
    // is playing into the channel.
    void addPreviewDeckCandidate(int deck);
    const std::vector<int>& previewDeckCandidates() const { return m_previewDeckCandidates; }
    std::vector<int>& previewDeckCandidates() { return m_previewDeckCandidates; }
    // Set by the browser preview player's controller while it plays.
    void setPreviewPlayerActive(bool active) { m_previewPlayerActive = active; }

    unsigned deckCount() const { return m_deckCount; }
    MixerChannelControl* channelControl(unsigned deck) const
    {
        return deck < m_channelControls.size() ? m_channelControls[deck].get() : nullptr;
    }
    const kiv::refptr<CueChannelControl>& cueControl() const { return m_cue; }
    const kiv::refptr<LimiterControl>& outputLimiter() const { return m_outputLimiter; }
    const kiv::refptr<VolumeControl>& outputVolume() const { return m_outputVolume; }
    const kiv::refptr<RecorderControl>& recorderControl() const { return m_recorderControl; }

private:
    std::vector<kiv::refptr<MixerChannelControl>> m_channelControls;
    kiv::refptr<CueChannelControl> m_cue;
    kiv::refptr<RefcountedStateNode> m_main, m_output, m_headphone, m_speaker, m_zone, m_recorder;
    kiv::refptr<VolumeControl> m_outputVolume;
    kiv::refptr<LimiterControl> m_outputLimiter;
    kiv::refptr<MeterControl> m_outputMeter;
    kiv::refptr<PreviewChannelControl> m_preview;
    kiv::refptr<RecorderControl> m_recorderControl;
    kiv::refptr<Mixer> m_mixer;
    kiv::refptr<Property> m_dualFilterPoles, m_channelLimiterEnabled, m_crossfaderPosition, m_crossfaderCurve,
        m_enableXfader, m_autoPfl, m_fxRouting, m_djFxEnabled, m_internalMixerMode, m_cueSolo, m_cueExclusive,
        m_deckLayer, m_previewDeck, m_headphonePreview, m_speakerKnob, m_zoneActive, m_zoneSendMain,
        m_recordTime, m_recordTimeDecimals;
    unsigned m_deckCount = 0;
    std::vector<int> m_previewDeckCandidates;
    bool m_previewPlayerActive = false;
};
