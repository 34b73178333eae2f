#include "Rovuve/Core/CueChannelControls.h"

#include "Rovuve/Audio/Dsp/ChannelPad.h"
#include "Rovuve/Audio/Dsp/SideChain.h"
#include "Rovuve/Controls/EqualizerControl.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include <algorithm>
#include <cmath>
#include <string>

using ChannelControlSupport::makeContinuous;

namespace {

constexpr int kCueMixFrames = 1024;
constexpr float kCueVolumeScale = 4.0f;

// Slots of the cue and preview chains.
enum CueSlot { CueMixSlot = 0, SideChainSlot = 1, MetronomeSlot = 2, VolumeSlot = 3, LimiterSlot = 4, MeterSlot = 5 };
enum PreviewSlot { PlayerSlot = 0, TrimSlot = 1, PreviewVolumeSlot = 2, PadSlot = 3 };

} // namespace

bool limiterAllowed(StateMap* map)
{
    const QVariant v = StateMap::getPropertyString(map, "/Constants/LimiterActive");
    return !v.isValid() || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// --- CueMixControl -----------------------------------------------------

CueMixControl::CueMixControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<CueMix> mix)
    : RefcountedStateNode(parent, "CueMix", map), m_mix(std::move(mix))
{
    m_split = createProperty("Split", State::makeTwoState("Off", "On", 0), Observe);
    m_invertSplit = createProperty("InvertSplit", State::makeTwoState("Normal", "Invert", 0), Observe | Listed);
    m_blend = makeContinuous(*this, "Blend", "%.2f %%", 0.0f, -100.0f, 100.0f, -1.0f, Observe);
    updateMix();
}

void CueMixControl::stateChanged(Property* property)
{
    if (property == m_split.get() || property == m_invertSplit.get() || property == m_blend.get())
        updateMix();
}

void CueMixControl::updateMix()
{
    m_mix->split = ControlHelpers::twoState(m_split.get());
    m_mix->invertSplit = ControlHelpers::twoState(m_invertSplit.get());
    m_mix->mixValue = ControlHelpers::normalized(m_blend.get(), 0.0f);
    m_mix->updateTargets();
}

// --- CueMetronomeControl -----------------------------------------------

CueMetronomeControl::CueMetronomeControl(StateNode* parent, kiv::refptr<StateMap> map,
                                         kiv::refptr<ChannelMetronome> click)
    : RefcountedStateNode(parent, "Metronome", map), m_click(std::move(click))
{
    m_on = createProperty("On", State::makeTwoState("No", "Yes", 0), Observe);
    uint8_t* payload = nullptr;
    m_level = createProperty("Level", State::makeParameter("%.2f %%", 2, 0, &payload, 0.5f, 0.5f, 0.0f, 100.0f, -1.0f),
                             Observe | Listed);
    m_decay = makeContinuous(*this, "Decay", "%.2f %%", 0.5f, 0.0f, 100.0f, -1.0f, Observe);
    m_pitch = createProperty("Pitch", State::makeParameter("%.2f", 6, 0, &payload, 0.5f, 0.5f, 250.0f, 4000.0f, -1.0f),
                             Observe);
    m_accentPitch = makeContinuous(*this, "AccentPitch", "%.2f %%", 0.5f, 0.0f, 100.0f, -1.0f, Observe);
    m_accent = makeContinuous(*this, "Accent", "%.2f %%", 0.2f, 0.0f, 100.0f, -1.0f, Observe);
}

void CueMetronomeControl::stateChanged(Property* property)
{
    const float v = ControlHelpers::normalized(property);
    if (property == m_on.get())
        m_click->on = ControlHelpers::twoState(property);
    else if (property == m_level.get())
        m_click->setLevel(v);
    else if (property == m_decay.get())
        m_click->setDecay(v);
    else if (property == m_pitch.get())
        m_click->setPitch(v);
    else if (property == m_accentPitch.get())
        m_click->setAccentPitch(v);
    else if (property == m_accent.get())
        m_click->setAccent(v);
}

// --- CueChannelControl -------------------------------------------------

CueChannelControl::CueChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<CueChannel> chain)
    : RefcountedStateNode(mixerNode, "Cue", map), m_chain(std::move(chain))
{
    StateMap* m = map.get();
    m_chain->setElement(kiv::makeRef<kiv::SideChainDsp>(), SideChainSlot);
    auto mix = kiv::makeRef<CueMix>(int32_t(EngineConfiguration::numberOfDecks(m)));
    (void)kCueMixFrames; // each slot starts at the side chain's 1024 frames
    m_cueMix = kiv::makeRef<CueMixControl>(this, map, mix);
    addChild(m_cueMix.get());
    m_chain->setElement(mix, CueMixSlot);
    if (EngineConfiguration::flag(m, "CueVolume")) {
        m_volume = kiv::makeRef<VolumeControl>(this, map, VolumeControl::kOutputLevel, kCueVolumeScale);
        addChild(m_volume.get());
        m_chain->setElement(m_volume->fader(), VolumeSlot);
    }
    if (EngineConfiguration::flag(m, "Metronome")) {
        auto click = kiv::makeRef<ChannelMetronome>();
        m_metronome = kiv::makeRef<CueMetronomeControl>(this, map, click);
        addChild(m_metronome.get());
        m_chain->setElement(click, MetronomeSlot);
    }
    if (EngineConfiguration::flag(m, "Limiter") && limiterAllowed(m)) {
        auto limiter = kiv::makeRef<ChannelLimiter>();
        m_limiter = kiv::makeRef<LimiterControl>(this, map, limiter);
        addChild(m_limiter.get());
        m_chain->setElement(limiter, LimiterSlot);
    }
    if (EngineConfiguration::flag(m, "Meter")) {
        m_meter = kiv::makeRef<MeterControl>(this, map);
        addChild(m_meter.get());
        m_chain->setElement(m_meter->meter(), MeterSlot);
    }
}

CueChannelControl::~CueChannelControl() = default;

void CueChannelControl::update()
{
    if (m_meter)
        m_meter->publishLevels();
}

// --- ChannelCrossfaderControl ------------------------------------------

ChannelCrossfaderControl::ChannelCrossfaderControl(StateNode* channelNode, kiv::refptr<StateMap> map,
                                                   unsigned deckIndex, kiv::refptr<ChannelCrossfader> crossfader,
                                                   kiv::refptr<VolumeControl> volume)
    : RefcountedStateNode(channelNode, "Crossfader", map), m_crossfader(std::move(crossfader)),
      m_volume(std::move(volume))
{
    m_postLevel = makeContinuous(*this, "PostCrossfadeLevel", "%.1f dB", 0.0f, -60.0f, 0.0f, -1.0f, 0);
    const bool left = deckIndex == 0 || deckIndex == 2;
    m_sendLeft = createProperty("SendLeft", State::makeTwoStateWithValue(left, left, "Inactive", "Active", 0),
                                Observe | Listed);
    m_sendRight = createProperty("SendRight", State::makeTwoStateWithValue(!left, !left, "Inactive", "Active", 0),
                                 Observe | Listed);
    m_position = map->getProperty("/Rovuve/Mixer/CrossfaderPosition");
    m_curve = map->getProperty("/Rovuve/Mixer/CrossfaderCurve");
    m_volumeLevel = m_volume ? m_volume->level() : map->getProperty(std::string(channelNode->getPath()) + "/Volume/Level");
    for (Property* p : {m_position.get(), m_curve.get(), m_volumeLevel.get()})
        p->addObserver(this);
    m_crossfader->setSides(ControlHelpers::twoState(m_sendLeft.get()), ControlHelpers::twoState(m_sendRight.get()));
    m_crossfader->setCurveSetting(ControlHelpers::integer(m_curve.get(), 64));
    m_crossfader->setPosition(ControlHelpers::integer(m_position.get(), 64));
    m_crossfader->gain.reset(m_crossfader->gain.target());
}

ChannelCrossfaderControl::~ChannelCrossfaderControl()
{
    for (Property* p : {m_position.get(), m_curve.get(), m_volumeLevel.get()})
        p->removeObserver(this);
}

void ChannelCrossfaderControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_sendLeft.get() || property == m_sendRight.get())
        m_crossfader->setSides(ControlHelpers::twoState(m_sendLeft.get()), ControlHelpers::twoState(m_sendRight.get()));
    else if (property == m_position.get())
        m_crossfader->setPosition(ControlHelpers::integer(property) & 0xff);
    else if (property == m_curve.get())
        m_crossfader->setCurveSetting(ControlHelpers::integer(property) & 0xff);
    else if (property != m_volumeLevel.get())
        return;
    const float fader = m_volume ? m_volume->fader()->gain.target() : 1.0f;
    const float level = fader * m_crossfader->gain.target();
    if (const auto t = m_postLevel->getTranslator<NormalizedFloatTranslator>(); t && t->value() != level)
        t->setValue(level, 0, 0);
}

// --- PreviewChannelControl ---------------------------------------------

PreviewChannelControl::PreviewChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map,
                                             kiv::refptr<PreviewChannel> chain, kiv::refptr<kiv::Dsp> playerOutput)
    : RefcountedStateNode(mixerNode, "Preview", map), m_chain(std::move(chain))
{
    StateMap* m = map.get();
    if (playerOutput)
        m_chain->setElement(playerOutput, PlayerSlot);
    if (EngineConfiguration::flag(m, "Console")) {
        if (EngineConfiguration::flag(m, "PreviewTrim")) {
            m_trim = kiv::makeRef<TrimControl>(this, map, 5);
            addChild(m_trim.get());
            m_chain->setElement(m_trim->fader(), TrimSlot);
        }
        m_volume = kiv::makeRef<VolumeControl>(this, map, VolumeControl::kOutputLevel, 1.0f);
        addChild(m_volume.get());
        m_chain->setElement(m_volume->fader(), PreviewVolumeSlot);
    }
    if (EngineConfiguration::flag(m, "Player"))
        m_chain->setElement(kiv::makeRef<ChannelPad>(), PadSlot);
}

PreviewChannelControl::~PreviewChannelControl() = default;
