#include "Rovuve/Core/MixerChannelControl.h"

#include "Rovuve/Audio/Dsp/ChannelPad.h"
#include "Rovuve/Audio/Dsp/SideChain.h"
#include "Rovuve/Controls/EqualizerControl.h"
#include "Rovuve/Controls/SweepFxControls.h"
#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/CueChannelControls.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <string>

namespace {

constexpr float kAutoGainReference = 0.3f;
constexpr float kTrimHeadroom = 0.19952624f;
constexpr int kTrimPositions = 128;

std::string deckPath(int deckIndex, const char* rest)
{
    return "/Rovuve/Deck" + std::to_string(deckIndex + 1) + rest;
}

void trigger(StateMap* map, const std::string& path)
{
    const kiv::refptr<Property> p = map->getProperty(path);
    if (const auto t = p->getTranslator<TwoStateTranslator>()) {
        t->sendTrue();
        t->sendFalse();
    }
}

} // namespace

MixerChannelControl::MixerChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map,
                                         kiv::refptr<MixerChannel> channel, int deckIndex)
    : RefcountedStateNode(mixerNode, "Channel" + std::to_string(deckIndex + 1), map),
      m_channel(std::move(channel)), m_deckIndex(deckIndex)
{
    StateMap* m = map.get();
    m_line = createProperty("Line", State::makeTwoState("Off", "On", 0), Observe | Listed | ForceDefault);
    m_pfl = createProperty("PFL", State::makeTwoState("Off", "On", 0), Observe | Listed | ForceDefault);
    m_cueSolo = map->getProperty("/Client/Preferences/CueSolo");
    const int typeFlags = Observe | Listed | ForceDefault |
                          (EngineConfiguration::flag(m, "LockDeckType") ? (FlagA | FlagB) : 0);
    m_dspType = createProperty("DSPType",
                               State::fromQStringListWithIndex({"Track", "SuperLooper", "BPC"}, m_currentType,
                                                               m_currentType, 0),
                               typeFlags);
    m_autoPfl = map->getProperty("/Rovuve/Mixer/AutoPFLDeckIndex");
    m_autoPfl->addObserver(this);

    if (EngineConfiguration::flag(m, "Trim")) {
        m_trim = kiv::makeRef<TrimControl>(this, map, Observe);
        addChild(m_trim.get());
        m_channel->setElement(m_trim->fader(), TrimSlot);
    }
    if (EngineConfiguration::flag(m, "Equalizer"))
        m_equalizer = EqualizerControl::create(this, map, *m_channel);
    if (EngineConfiguration::flag(m, "SweepFx")) {
        m_sweep = kiv::makeRef<SweepFxControl>(this, map, deckIndex);
        addChild(m_sweep.get());
        m_channel->setElement(m_sweep->sweep(), SweepSlot);
        const QString preferred = EngineConfiguration::text(m, "SweepFx/Default");
        const std::string typePath = getPath() + "/SweepFx/Type";
        if (EngineConfiguration::flag(m, "SweepFx/DualFilter")) {
            m_dualFilter = kiv::makeRef<DualFilterControl>(this, map);
            addChild(m_dualFilter.get());
            m_sweep->registerEffect(ChannelSweepFx::DualFilter, m_dualFilter);
            m_sweep->sweep()->setEffect(ChannelSweepFx::DualFilter, m_dualFilter->filter());
            if (preferred == QLatin1String("DualFilter"))
                ControlHelpers::setInteger(map->getProperty(typePath).get(), ChannelSweepFx::DualFilter);
        }
        if (EngineConfiguration::flag(m, "SweepFx/Wash")) {
            m_wash = kiv::makeRef<WashControl>(this, map, deckIndex);
            addChild(m_wash.get());
            m_sweep->registerEffect(ChannelSweepFx::Wash, m_wash);
            m_sweep->sweep()->setEffect(ChannelSweepFx::Wash, m_wash->wash());
            m_sweep->sweep()->setWash(m_wash->wash());
            if (preferred == QLatin1String("Wash"))
                ControlHelpers::setInteger(map->getProperty(typePath).get(), ChannelSweepFx::Wash);
        }
    }
    // The DJ effect strip comes with its own control; without it slot 9 stays empty.
    if (EngineConfiguration::flag(m, "CueChannel")) {
        m_cueSend = kiv::makeRef<kiv::SideChainSenderDsp>();
        m_cueSend->setGain(0.0f);
        m_cueSend->setEnabled(false);
        m_channel->setElement(m_cueSend, CueSendSlot);
    }
    if (EngineConfiguration::flag(m, "Meter")) {
        m_meter = kiv::makeRef<MeterControl>(this, map);
        addChild(m_meter.get());
        m_channel->setElement(m_meter->meter(), MeterSlot);
    }
    if (EngineConfiguration::flag(m, "ChannelVolumeControl")) {
        m_volume = kiv::makeRef<VolumeControl>(this, map, VolumeControl::kMixerChannelLevel, 1.0f);
        addChild(m_volume.get());
        m_channel->setElement(m_volume->fader(), VolumeSlot);
        if (EngineConfiguration::isName(m, "TB36")) {
            m_tap = kiv::makeRef<kiv::SideChainDsp>();
            m_channel->setElement(m_tap, TapSlot);
        }
    }
    if (EngineConfiguration::flag(m, "CrossFader")) {
        auto crossfader = kiv::makeRef<ChannelCrossfader>();
        m_crossfader = kiv::makeRef<ChannelCrossfaderControl>(this, map, unsigned(deckIndex), crossfader, m_volume);
        addChild(m_crossfader.get());
        m_channel->setElement(crossfader, CrossfaderSlot);
    }
    if (EngineConfiguration::flag(m, "Player"))
        m_channel->setElement(kiv::makeRef<ChannelPad>(), PadSlot);
}

MixerChannelControl::~MixerChannelControl()
{
    m_sources.clear();
    m_typeObservers.clear();
    m_autoPfl->removeObserver(this);
}

void MixerChannelControl::setCueChannel(kiv::refptr<CueChannel> cue)
{
    m_cueChannel = std::move(cue);
    if (!m_cueSend || !m_cueChannel)
        return;
    auto bus = kiv::dynamicRefCast<kiv::SideChainDsp>(m_cueChannel->elementAt(0));
    if (bus)
        m_cueSend->setTarget(bus, m_deckIndex);
}

bool MixerChannelControl::cueSendActive() const
{
    return m_cueSend && m_cueSend->isEnabled();
}

void MixerChannelControl::addTypeObserver(TypeObserver observer)
{
    SpinLock::Locker lock(m_observerLock);
    m_typeObservers.push_back(std::move(observer));
}

void MixerChannelControl::registerDsp(int type, kiv::refptr<kiv::Dsp> dsp)
{
    m_sources.emplace(type, std::move(dsp));
}

void MixerChannelControl::setDspType(int type)
{
    StateMap* m = stateMap().get();
    const auto source = m_sources.find(type);
    if (source == m_sources.end()) {
        ControlHelpers::setListIndex(m_dspType.get(), Track);
        return;
    }
    if (type == m_currentType && m_channel->elementAt(SourceSlot))
        return;
    if (m_currentType == Track)
        trigger(m, deckPath(m_deckIndex, "/Track/Unload"));
    else if (m_currentType == SuperLooper)
        trigger(m, deckPath(m_deckIndex, "/Sampler/GlobalStop"));
    m_channel->setElement(source->second, SourceSlot);
    m_currentType = type;
    SpinLock::Locker lock(m_observerLock);
    for (const TypeObserver& observer : m_typeObservers)
        observer(type);
}

void MixerChannelControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_line.get()) {
        const bool on = ControlHelpers::twoState(property);
        if (m_channel->line() != on)
            m_channel->setLine(on);
    } else if (property == m_dspType.get()) {
        setDspType(ControlHelpers::listIndex(property));
    } else if (property == m_pfl.get()) {
        const bool on = ControlHelpers::twoState(property);
        if (m_cueSend) {
            m_cueSend->setEnabled(true);
            m_cueSend->setGain(on ? 1.0f : 0.0f);
        }
        if (!on || !ControlHelpers::twoState(m_cueSolo.get()))
            return;
        const unsigned decks = EngineConfiguration::numberOfDecks(stateMap().get());
        for (unsigned k = 1; k <= decks; ++k) {
            if (int(k) == m_deckIndex + 1)
                continue;
            ControlHelpers::setTwoState(
                stateMap()->getProperty("/Rovuve/Mixer/Channel" + std::to_string(k) + "/PFL").get(), false);
        }
    } else if (property == m_autoPfl.get()) {
        ControlHelpers::setTwoState(m_pfl.get(), ControlHelpers::integer(property, -1) == m_deckIndex);
    }
}

int MixerChannelControl::autoGainPosition(float trackGain)
{
    const float target = kAutoGainReference / trackGain / kTrimHeadroom;
    const float* table = djfx::TrimCurveProvider::table();
    const float* end = table + (kTrimPositions - 1);
    const float* above = std::find_if(table, end, [target](float g) { return g > target; });
    if (above == table)
        return 0;
    if (above == end && !(target < table[kTrimPositions - 1]))
        return kTrimPositions - 1;
    return int(above - table) - 1;
}

void MixerChannelControl::applyAutoGain(float trackGain)
{
    if (!m_trim || !(trackGain > 0.0f))
        return;
    if (!ControlHelpers::twoState(stateMap()->getProperty("/Client/Preferences/AutoGain").get()))
        return;
    ControlHelpers::setInteger(m_trim->knob().get(), autoGainPosition(trackGain));
}
