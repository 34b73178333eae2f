#include "Rovuve/Core/MixerControl.h"

#include "Rovuve/Audio/Dsp/ChannelLimiter.h"
#include "Rovuve/Controls/OutputChannelControls.h"
#include "Rovuve/Controls/SpeakerChannelControl.h"
#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/CueChannelControls.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/RecorderControl.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

enum OutputSlot { OutputMeterSlot = 0, OutputVolumeSlot = 1, OutputLimiterSlot = 2 };
constexpr float kLimiterDisplayScale = -1.0f / 8.0f;

State offTwoState(const char* off, const char* on)
{
    return State::makeTwoStateWithValue(0, 0, off, on, 0);
}

} // namespace

MixerControl::MixerControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<kiv::Dsp> previewOutput,
                           kiv::refptr<kiv::Dsp> zoneOutput)
    : RefcountedStateNode(parent, "Mixer", map)
{
    StateMap* m = map.get();
    m_deckCount = std::min<unsigned>(EngineConfiguration::numberOfDecks(m), Mixer::kMaxDecks);
    m_dualFilterPoles = createProperty(
        "DualFilterPoles", State::fromQStringListWithIndex({"1 Pole", "2 Pole", "4 Pole", "6 Pole", "8 Pole"}, 1, 1, 0),
        Listed);
    m_channelLimiterEnabled = createProperty("ChannelLimiterEnabled", offTwoState("Off", "On"), Observe | Listed);
    m_crossfaderPosition = createProperty("CrossfaderPosition", State::makeInteger(64, 0, 127), Observe);
    m_crossfaderCurve = createProperty("CrossfaderCurve", State::makeInteger(64, 0, 127),
                                       EngineConfiguration::flag(m, "CrossFaderCurveSWControl") ? Listed : 0);
    m_enableXfader = createProperty("EnableXfader", offTwoState("Disabled", "Enabled"), Observe | Listed);
    m_autoPfl = createProperty("AutoPFLDeckIndex", State::makeInteger(-1, -1, 3), 0);
    m_fxRouting = createProperty("FxRouting", offTwoState("Pre Fader", "Post Fader"), Listed);
    if (EngineConfiguration::flag(m, "DJFx"))
        m_djFxEnabled = createProperty("DJFxEnabled", offTwoState("", ""), Observe | Listed | FlagA | FlagB);
    if (EngineConfiguration::flag(m, "HasDeckLayers")) {
        m_deckLayer = map->getProperty("/GUI/Decks/Deck/Layer");
        m_deckLayer->addObserver(this);
    }
    const bool internal = EngineConfiguration::flag(m, "InternalMixerMode");
    m_internalMixerMode =
        createProperty("InternalMixerMode", State::makeTwoStateWithValue(internal, internal, "Off", "On", 0),
                       Observe | Listed);

    mixer();

    if (EngineConfiguration::flag(m, "CueChannel")) {
        m_cue = kiv::makeRef<CueChannelControl>(this, map, m_mixer->cue());
        addChild(m_cue.get());
    }
    // The speaker and zone buses' own controls hang their strips here.
    if (EngineConfiguration::flag(m, "HasSpeakers")) {
        auto speaker = kiv::makeRef<SpeakerChannelControl>(this, map, m_mixer->speaker());
        m_speakerKnob = speaker->knob();
        speaker->initHardwareVolume();
        m_speaker = speaker;
        addChild(m_speaker.get());
    }
    if (EngineConfiguration::flag(m, "ZoneOut")) {
        auto zone = kiv::makeRef<ZoneChannelControl>(this, map, m_mixer->zone());
        m_zoneActive = zone->active();
        m_zone = zone;
        m_zoneSendMain = m_zone->createProperty("SendMainMixToZoneOut", offTwoState("Off", "On"), 0);
        addChild(m_zone.get());
        // "Active" switches this element, so the player is silent until the
        // zone output is turned on.
        if (zoneOutput)
            m_mixer->zone()->setElement(zoneOutput, 0);
    }
    if (EngineConfiguration::flag(m, "Preview")) {
        m_preview = kiv::makeRef<PreviewChannelControl>(this, map, m_mixer->preview(), previewOutput);
        m_previewDeck = createProperty("PreviewDeck", State::makeInteger(0, -1, int(m_deckCount)), 0);
    }
    if (internal) {
        auto headphone = kiv::makeRef<HeadphoneChannelControl>(this, map, m_mixer->headphone());
        m_headphonePreview = headphone->preview();
        m_headphone = headphone;
        addChild(m_headphone.get());
        m_mixer->headphone()->setElement(m_mixer->cue(), 0);
        m_mixer->headphone()->setElement(m_mixer->preview(), 1);
    }
    m_main = kiv::makeRef<RefcountedStateNode>(this, "Main", map);
    addChild(m_main.get());

    m_output = kiv::makeRef<RefcountedStateNode>(this, "Output", map);
    if (EngineConfiguration::flag(m, "ChannelVolumeControl")) {
        m_outputVolume = kiv::makeRef<VolumeControl>(m_output.get(), map, VolumeControl::kOutputLevel, 1.0f);
        m_output->addChild(m_outputVolume.get());
        m_mixer->output()->setElement(m_outputVolume->fader(), OutputVolumeSlot);
    }
    if (EngineConfiguration::flag(m, "Limiter") && limiterAllowed(m)) {
        auto limiter = kiv::makeRef<ChannelLimiter>();
        m_outputLimiter = kiv::makeRef<LimiterControl>(m_output.get(), map, limiter);
        m_output->addChild(m_outputLimiter.get());
        m_mixer->output()->setElement(limiter, OutputLimiterSlot);
    }
    if (EngineConfiguration::flag(m, "Meter")) {
        m_outputMeter = kiv::makeRef<MeterControl>(m_output.get(), map);
        m_output->addChild(m_outputMeter.get());
        m_mixer->output()->setElement(m_outputMeter->meter(), OutputMeterSlot);
    }
    addChild(m_output.get());

    if (EngineConfiguration::flag(m, "Recorder")) {
        auto recorder = kiv::makeRef<RecorderControl>(this, map, m_mixer->recorder());
        m_recordTime = recorder->recordTime();
        m_recordTimeDecimals = recorder->recordTimeDecimals();
        m_recorderControl = recorder;
        m_recorder = recorder;
        addChild(m_recorder.get());
    }

    m_cueExclusive = createProperty("CueExclusive", offTwoState("Off", "On"), Listed);
    m_cueSolo = map->getProperty("/Client/Preferences/CueSolo");
    if (m_cueSolo->getTranslator<TwoStateTranslator>()) {
        m_cueSolo->addObserver(this);
        ControlHelpers::setTwoState(m_cueExclusive.get(), ControlHelpers::twoState(m_cueSolo.get()));
    }

    for (unsigned k = 0; k < m_deckCount; ++k) {
        auto control = kiv::makeRef<MixerChannelControl>(this, map, kiv::refptr<MixerChannel>(m_mixer->channel(k)),
                                                         int(k));
        if (m_cue)
            control->setCueChannel(m_mixer->cue());
        addChild(control.get());
        m_channelControls.push_back(std::move(control));
    }
}

MixerControl::~MixerControl()
{
    if (m_deckLayer)
        m_deckLayer->removeObserver(this);
    if (m_cueSolo)
        m_cueSolo->removeObserver(this);
    m_channelControls.clear();
}

kiv::refptr<Mixer> MixerControl::mixer()
{
    if (!m_mixer)
        m_mixer = kiv::makeRef<Mixer>(m_deckCount);
    return m_mixer;
}

void MixerControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_channelLimiterEnabled.get()) {
        const bool on = ControlHelpers::twoState(property);
        for (const auto& channel : m_channelControls)
            ControlHelpers::setTwoState(stateMap()->getProperty(channel->getPath() + "/Limiter/Activation").get(), on);
    } else if (property == m_internalMixerMode.get()) {
        m_mixer->setRoutine(Mixer::routineFor(ControlHelpers::twoState(property), m_deckCount));
    } else if (property == m_cueSolo.get()) {
        ControlHelpers::setTwoState(m_cueExclusive.get(), ControlHelpers::twoState(property));
    } else if (property == m_deckLayer.get()) {
        if (m_mixer)
            m_mixer->setPreviewSourceIndex(unsigned(std::max(0, ControlHelpers::integer(property))));
    } else if (property == m_enableXfader.get()) {
        const bool enabled = ControlHelpers::twoState(property);
        for (const auto& channel : m_channelControls) {
            if (kiv::refptr<kiv::Dsp> xf = channel->channel()->elementAt(MixerChannelControl::CrossfaderSlot))
                xf->setBypassRequested(!enabled);
        }
    }
}

void MixerControl::addPreviewDeckCandidate(int deck)
{
    m_previewDeckCandidates.push_back(deck);
    if (!m_previewDeck || m_previewPlayerActive)
        return;
    const int clamped = std::clamp(deck, -1, int(m_deckCount));
    ControlHelpers::setInteger(m_previewDeck.get(), clamped);
    // No deck (-1) is a pair the mixer does not have: the preview goes nowhere.
    if (m_mixer)
        m_mixer->setPreviewSourceIndex(unsigned(clamped));
}

QString MixerControl::recordTimeText(double seconds)
{
    const qint64 whole = qint64(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

int MixerControl::recordTimeDecimals(double seconds)
{
    return int(qint64(seconds * 10.0) % 10);
}

void MixerControl::update()
{
    m_mixer->idle();
    for (const auto& channel : m_channelControls) {
        if (channel->meter())
            channel->meter()->publishLevels();
    }
    if (m_cue)
        m_cue->update();
    if (m_outputMeter)
        m_outputMeter->publishLevels();
    if (m_outputLimiter && m_outputLimiter->limiter()) {
        const float reduction = m_outputLimiter->limiter()->dbFromLinear(
            m_outputLimiter->limiter()->shownGain.load(std::memory_order_relaxed));
        m_outputLimiter->updateReductionDisplay(std::clamp(reduction * kLimiterDisplayScale, 0.0f, 1.0f));
    }
    const ChannelRecorder& recorder = *m_mixer->recorder();
    if (m_recorder && recorder.state() == ChannelRecorder::Recording) {
        const double rate = recorder.sampleRate();
        const double seconds = std::isfinite(rate) && rate > 0.0 ? double(recorder.framesWritten()) / rate : 0.0;
        ControlHelpers::setText(m_recordTime.get(), recordTimeText(seconds));
        ControlHelpers::setInteger(m_recordTimeDecimals.get(), recordTimeDecimals(seconds));
        if (m_recorderControl)
            m_recorderControl->checkDiskSpace();
    }
}
