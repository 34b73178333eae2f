#include "Rovuve/Core/MasterControl.h"

#include "Rovuve/Core/ChannelControls.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcMaster, "orvane.master")

constexpr double kDefaultTempoBpm = 120.0;
constexpr float kTempoRange = 1000.0f;

State offTwoState(const char* off, const char* on)
{
    return State::makeTwoStateWithValue(0, 0, off, on, 0);
}

} // namespace

MasterControl::MasterControl(StateNode* engineNode, kiv::refptr<StateMap> map, OrvaneEngine* engine,
                             OrvaneTimer* timer)
    : RefcountedStateNode(engineNode, "Master", map), m_engine(static_cast<kiv::Irefcounted*>(engine))
{
    using ChannelControlSupport::makeContinuous;
    StateMap* m = map.get();
    m_numberOfDecks = EngineConfiguration::numberOfDecks(m);
    m_masterDeckIndex = int(m_numberOfDecks);
    const int observed = Observe;
    const int keep = Observe | Listed;

    for (const char* name : {"PhaseAlignmentDeck12", "PhaseAlignmentDeck34", "PhaseAlignmentDeckSwitch"})
        m_plain.push_back(makeContinuous(*this, name, "%.2f %%", 0.5f, 0.0f, 1.0f, -1.0f, ForceDefault));
    m_masterDeck = createProperty(
        "MasterDeck", State::fromQStringListWithIndex({"Deck A", "Deck B", "Deck C", "Deck D", "MBC"}, 0, 0, 0),
        Observe | ForceDefault | Listed);
    m_plain.push_back(createProperty(
        "MasterDeckSet", State::fromQStringListWithIndex({"Deck A", "Deck B", "Deck C", "Deck D", "External"}, 0, 0, 0),
        Observe | ForceDefault | Listed));
    m_autoMasterDeck = createProperty("AutoMasterDeck", State::makeTwoStatePreference("Off", "On"),
                                      Observe | ForceDefault | Listed);
    m_masterPhase = createProperty("MasterPhase", State::fromQStringListWithIndex({"Off", "1", "2", "3", "4"}, 0, 0, 0),
                                   ForceDefault);
    m_sendMidiDownBeat = createProperty("SendMidiDownBeat", State::makeAction("Idle", "Action"), observed | ForceDefault);
    m_sendMidiStop = createProperty("SendMidiStop", State::makeAction("Idle", "Action"), observed | ForceDefault);
    m_waitingForDownbeat = createProperty("WaitingForDownbeat", offTwoState("Off", "On"), observed | ForceDefault);
    m_anchorEditMode = createProperty("AnchorEditMode", offTwoState("Off", "On"), observed | ForceDefault);
    m_plain.push_back(createProperty("DrawPhaseGrid", State::makeTwoStatePreference("Off", "On"), keep));

    const float minZoom = float(EngineConfiguration::text(m, "MinimumWaveformZoomInSeconds").toUInt());
    const float maxZoom = float(EngineConfiguration::text(m, "MaximumWaveformZoomInSeconds").toUInt());
    const float defaultZoom = float(EngineConfiguration::text(m, "DefaultWaveformZoomInSeconds").toUInt());
    // The zoom starts at the configured number of seconds.
    const float zoomValue = maxZoom > minZoom ? std::clamp((defaultZoom - minZoom) / (maxZoom - minZoom), 0.0f, 1.0f)
                                              : 0.0f;
    m_waveformZoom = makeContinuous(*this, "WaveformZoom", "%.0fs", zoomValue, minZoom, maxZoom, -1.0f,
                                    keep | IdleOnly);
    m_incrementZoom = createProperty("IncrementWaveformZoom", State::makeHoldAction("Idle", "Held", 0),
                                     observed | ForceDefault);
    m_decrementZoom = createProperty("DecrementWaveformZoom", State::makeHoldAction("Idle", "Held", 0),
                                     observed | ForceDefault);
    m_defaultZoom = createProperty("DefaultWaveformZoom", State::makeAction("Idle", "Action"), observed | ForceDefault);

    const float tempo = float(kDefaultTempoBpm) / kTempoRange;
    m_masterTempo = makeContinuous(*this, "MasterTempo", "%.2f", tempo, 0.0f, kTempoRange, 0.0f, Listed);
    m_plain.push_back(makeContinuous(*this, "MasterTempoProxy", "%.2f", tempo, 0.0f, kTempoRange, 0.0f, Listed));
    const bool forceGlobal = EngineConfiguration::flag(m, "ForceGlobalMaster");
    m_masterTempoLock = createProperty("MasterTempoLock", State::makeTwoStateWithValue(forceGlobal, forceGlobal, "Off", "On", 0),
                                       forceGlobal ? (ForceDefault | Listed) : Listed);
    m_plain.push_back(createProperty("TapMasterTempo", State::makeAction("Idle", "Tapped"), observed | ForceDefault));
    m_plain.push_back(createProperty("IncrementMasterTempo", State::makeHoldAction("Idle", "Held", 0), observed | ForceDefault));
    m_plain.push_back(createProperty("DecrementMasterTempo", State::makeHoldAction("Idle", "Held", 0), observed | ForceDefault));
    m_plain.push_back(makeContinuous(*this, "OrvaneRunning", "%.2f %%", 1.0f, 1.0f, 1.0f, -1.0f, observed | ForceDefault));
    m_plain.push_back(makeContinuous(*this, "BlankNumber", "%.2f", 0.0f, -99999.0f, 0.0f, -1.0f, ForceDefault));
    m_plain.push_back(createProperty("BlankText", State::makeString(), ForceDefault));
    m_plain.push_back(createProperty("BlankTime", State::makeTime(), ForceDefault));
    m_plain.push_back(createProperty("NoOperation", offTwoState("-", "-"), ForceDefault));
    m_timeStretchMode = createProperty(
        "TimeStretchMode", State::fromQStringListWithIndex({"Standard", "Elastique Transient"}, 1, 1, 0), keep);
    m_plain.push_back(createProperty("InstantDoublingAvailable", State::makeTwoStatePreference("Enabled", "Disabled"),
                                     ForceDefault));
    m_plain.push_back(makeContinuous(*this, "HighEqFrequency", "%.1f Hz", 0.444444f, 1000.0f, 10000.0f, -1.0f, keep));
    for (const char* name : {"HighKillAttenuation", "MediumKillAttenuation", "LowKillAttenuation"})
        m_plain.push_back(makeContinuous(*this, name, "%.2f %%", 0.0f, 70.0f, 20.0f, -1.0f, keep));
    m_plain.push_back(makeContinuous(*this, "LowEqFrequency", "%.1f Hz", 0.479167f, 20.0f, 500.0f, -1.0f, keep));
    m_plain.push_back(createProperty("CueLimiter", offTwoState("", ""), ForceDefault));
    m_plain.push_back(createProperty("MasterLimiter", offTwoState("", ""), ForceDefault));
    m_plain.push_back(createProperty("TripletMode", offTwoState("Off", "On"), keep));
    m_metronome = createProperty("Metronome", offTwoState("Off", "On"), Observe | ForceDefault | Listed);
    m_visibleDeckCount = createProperty("VisibleDeckCount", offTwoState("2", "4"), keep);
    createProperty("QuantizeEnabled", offTwoState("Off", "On"), Listed);
    m_plain.push_back(createProperty("ChangedMetaDataFile", State::makeString(), ForceDefault));

    m_cueExclusiveSource = map->getProperty("/Client/Preferences/CueExclusive");
    m_cueExclusiveSource->addObserver(this);
    m_cueExclusive = ControlHelpers::twoState(m_cueExclusiveSource.get());
    m_capsLock = map->getProperty("/GUI/CapsLock");
    m_mixerMode = map->getProperty("/Rovuve/MixerMode");
    m_mixerMode->addObserver(this);

    m_zoomIn = std::make_unique<Orvane::Utils::TimedRepeater>(timer, [this] { zoomStep(+1); });
    m_zoomOut = std::make_unique<Orvane::Utils::TimedRepeater>(timer, [this] { zoomStep(-1); });
}

MasterControl::~MasterControl()
{
    m_cueExclusiveSource->removeObserver(this);
    m_mixerMode->removeObserver(this);
    m_engine.reset();
    m_zoomIn.reset();
    m_zoomOut.reset();
}

void MasterControl::setPendingMasterTempo(double bpm)
{
    m_pendingMasterTempo.store(bpm);
    m_masterTempoPending.store(true);
}

void MasterControl::publishPendingMasterTempo()
{
    if (!m_masterTempoPending.exchange(false))
        return;
    if (const auto t = m_masterTempo->getTranslator<NormalizedFloatTranslator>())
        t->setUnnormalized(float(m_pendingMasterTempo.load()));
}

void MasterControl::setMasterDeckIndex(int index)
{
    m_masterDeckIndex = index < 0 ? int(m_numberOfDecks) : index;
    if (m_masterDeckIndex < 5)
        ControlHelpers::setListIndex(m_masterDeck.get(), m_masterDeckIndex);
}

void MasterControl::setWaitingForDownbeat(bool waiting)
{
    ControlHelpers::setTwoState(m_waitingForDownbeat.get(), waiting);
}

void MasterControl::zoomStep(int direction)
{
    const auto t = m_waveformZoom->getTranslator<NormalizedFloatTranslator>();
    if (!t || !t->editable())
        return;
    const float lo = std::min(t->minimum(), t->maximum());
    const float hi = std::max(t->minimum(), t->maximum());
    t->setUnnormalized(std::clamp(t->unnormalized() + float(direction), lo, hi));
}

void MasterControl::stateChanged(Property* property)
{
    const kiv::refptr<OrvaneEngine> engine = kiv::lockWeak<OrvaneEngine>(m_engine.get());
    if (!engine || !engine->isRunning() || !property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    const bool on = ControlHelpers::twoState(property);
    if (property == m_anchorEditMode.get()) {
        if (on) {
            qCCritical(lcMaster) << "Anchor edit is currently not implemented.";
            ControlHelpers::setTwoState(property, false);
        }
    } else if (property == m_incrementZoom.get()) {
        on ? m_zoomIn->start() : m_zoomIn->stop();
    } else if (property == m_decrementZoom.get()) {
        on ? m_zoomOut->start() : m_zoomOut->stop();
    } else if (property == m_defaultZoom.get()) {
        if (on) {
            if (const auto t = m_waveformZoom->getTranslator<NormalizedFloatTranslator>())
                t->setValueToDefault();
        }
    } else if (property == m_cueExclusiveSource.get()) {
        m_cueExclusive = on;
    } else if (property == m_sendMidiDownBeat.get()) {
        if (on)
            setWaitingForDownbeat(true);
    } else if (property == m_sendMidiStop.get()) {
        if (on)
            setWaitingForDownbeat(false);
    } else if (property == m_mixerMode.get()) {
        const auto autoMaster = m_autoMasterDeck->getTranslator<TwoStateTranslator>();
        if (!autoMaster)
            return;
        if (on) {
            autoMaster->setEditable(true);
        } else {
            ControlHelpers::setTwoState(m_autoMasterDeck.get(), false);
            autoMaster->setEditable(false);
        }
    } else if (property == m_visibleDeckCount.get()) {
        StateMap* m = stateMap().get();
        if (on || !(EngineConfiguration::isName(m, "TB31") || EngineConfiguration::isName(m, "Unideck")))
            return;
        if (m->hasProperty("/Rovuve/Deck2/Play"))
            ControlHelpers::setTwoState(m->getProperty("/Rovuve/Deck2/Play").get(), false);
        if (m->hasProperty("/Rovuve/Mixer/CrossfaderPosition")) {
            if (const auto t = m->getProperty("/Rovuve/Mixer/CrossfaderPosition")->getTranslator<IntegerTranslator>())
                t->setUnnormalized(t->defaultInt());
        }
    }
}
