// The properties of the deck's "Track" node and its property handler.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/Controls/ControlConstruction.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"
#include "Rovuve/Loading/TrackPlayCueDeck.h"
#include "Rovuve/TrackData/KeyNotation.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace TrackDeckControlValues;

namespace {

constexpr int Observe = StateNode::Observe;
constexpr int Force = StateNode::ForceDefault;
constexpr int Stored = StateNode::Listed;

State text(bool flagged)
{
    return flagged ? State::makeStringLiteralFlagged("") : State::makeStringLiteral("");
}

State continuous(const char* format, float initial, float minimum, float maximum, float step)
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue(format, 0, &payload, initial, initial, minimum, maximum, step);
}

State sampleRateState()
{
    State state = State::makeDouble();
    state.write<double>(0, 44100.0);
    return state;
}

State doubleState()
{
    return State::makeDouble();
}

// Read as the profile preferences read it when they add the "Off" entry, so
// that the deck and the list agree on what each index means.
bool quantizeListHasOffEntry(StateMap* map)
{
    const QVariant value = StateMap::getPropertyString(map, "/Configuration/QuantizeIncludesOffState");
    if (!value.isValid())
        return false;
    const QString t = value.toString();
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

} // namespace

kiv::refptr<Property> TrackDeckControl::make(const char* name, const State& state, int flags)
{
    kiv::refptr<Property> property = createProperty(name, state, flags);
    if (property && m_deckFilter)
        property->addFilter(m_deckFilter.get());
    m_properties[name] = property;
    return property;
}

kiv::refptr<Property> TrackDeckControl::property(const std::string& name) const
{
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? nullptr : it->second;
}

kiv::refptr<Property> TrackDeckControl::lookUp(const std::string& path, bool observe)
{
    kiv::refptr<Property> property = stateMap()->getProperty(path);
    if (property && observe)
        property->addObserver(this);
    return property;
}

void TrackDeckControl::createProperties()
{
    const std::string deck = std::to_string(m_deckIndex + 1);
    m_properties.clear();
    m_deckFilter = createDeckPropertyFilter();

    make("SlipMode", State::makeTwoState("Off", "On", 0), Observe | Force | Stored);
    m_slipModeActive = make(kSlipModeActiveProperty, State::makeTwoState("False", "True", 0), Force | Stored);
    make("SlipModePosition", State::makeIntegerRange(0, 2147483647), Force | Stored);

    m_playCueControl = kiv::makeRef<PlayCueControl>(this, stateMap(), m_deckIndex,
                                                    kiv::makeRef<TrackPlayCueDeck>(m_trackDeck, m_slipModeActive));
    m_trackWasPlayed = lookUp(getPath() + "/TrackWasPlayed", true);
    {
        PerformanceDeckHooks hooks;
        hooks.stack = &m_trackDeck->positionModifiers();
        m_performance = std::make_unique<DeckPerformanceControls>(
            this, stateMap(), m_deckIndex, kiv::makeRef<TrackPlayCueDeck>(m_trackDeck, m_slipModeActive),
            m_playCueControl, std::move(hooks));
    }

    make("ButtonFlashState", State::makeTwoState("Off", "On", 0), Force);
    make("ShowFileLoadError", State::makeIntegerRange(0, 8), Stored);
    make("TrackBytes", State::makeIntegerRange(-1, 2147483647), Force);
    make("TrackLength", State::makeIntegerRange(-1, 2147483647), Force);
    make("TrackLengthFormatted", text(false), 0);
    make("TrackName", text(true), Observe | Force | Stored);
    make("Source", text(true), 0);
    make("TrackLoadSource", State::makeIntegerRange(0, 3), 0);
    make("TrackNetworkPath", text(true), Observe | Force | Stored);
    make("TrackUri", text(true), 0);
    make("DownloadTrackSize", State::makeIntegerRange(-1, 2147483647), Force);
    make("DownloadTrackUri", text(true), 0);
    for (const char* name : {"ArtistName", "SongName", "Genre", "AlbumArtPath", "FileName", "GlowmarkGuid"})
        make(name, text(false), 0);
    make("SampleRate", sampleRateState(), Force);
    make("MetaDataBPM", text(false), 0);
    make("LoadTrackToDeck", State::makeAction("", "Load"), Force);
    make("Unload", State::makeAction("", "Unload"), Observe | Force);
    make("ShowMultiChannelMixer", State::makeTwoState("Visible", "Invisible", 0), StateNode::FlagA | StateNode::FlagB);
    make("TimeViewMode", State::makeTwoState("RemainingTime", "ElapsedTime", 0), Stored);
    make("BarViewMode", State::makeTwoState("BarsRemaining", "BarsElapsed", 0), Stored);
    make("NudgeForward", State::makeHoldAction("Off", "On", 0), Observe | Force);
    make("NudgeBackward", State::makeHoldAction("Off", "On", 0), Observe | Force);
    make("ShowClock", State::makeTwoState("Hide", "Show", 0), Observe | Stored);
    make("ClockAngle", continuous("%.2f", 0.0f, 0.0f, 1.0f, 0.01f), Force);
    make("TrackPosition", State::makeIntegerRange(-2147483647 - 1, 2147483647), Force);
    make("KeyLock", State::makeTwoStatePreference("Off", "On"), Observe | Stored);
    make("IgnoreNextKeyLockEvent", State::makeTwoStatePreference("Off", "On"), Observe | Stored);
    make("TrackHasAnchors", State::makeTwoState("Off", "On", 0), Observe | Force);
    make("AddAnchorAtNowLine", State::makeAction("Do", "Do not"), Observe | Force);
    make("Tune", continuous("%.2f", 0.5f, -12.0f, 12.0f, 0.01f), Observe | Force);
    for (const char* name : {"IncrementKey", "IncrementKeyByCent", "DecrementKey", "DecrementKeyByCent"})
        make(name, State::makeHoldAction("Button Released", "Button Pressed", 0), Observe | Force);
    make("KeyIsPitchedUp", State::makeTwoState("Off", "On", 0), Force);
    make("KeyIsPitchedDown", State::makeTwoState("Off", "On", 0), Force);
    make("KeyReset", State::makeAction("Button Down", "Button Released"), Observe | Force);
    make("KeyResetDecimal", State::makeAction("Button Down", "Button Released"), Observe | Force);
    for (const char* name : {"CurrentKey", "OriginalKey", "SetOriginalKey", "NextKey", "PrevKey"})
        make(name, text(false), Observe);
    make("KeyOffset", State::makeIntegerRange(-2147483647 - 1, 2147483647), Observe | Force);
    make("CurrentKeyIndex", State::makeIntegerRange(0, 24), Force);
    make("CurrentKeyCents", continuous("%.f %%", 0.5f, -50.0f, 50.0f, 1.0f), Force);
    make("Rating", State::makeIntegerRange(0, 100), Observe);
    make("Direction", State::makeTwoState("Forward", "Backward", 0), Observe);
    make("Bleep", State::makeHoldAction("Off", "On", 0), Observe);
    make("SeekForward", State::makeHoldAction("", "", 0), Observe);
    make("SeekBackward", State::makeHoldAction("", "", 0), Observe);
    make("WaveformStaticViewStart", doubleState(), Force);
    make("WaveformStaticViewLength", doubleState(), Force);
    make("WaveformStaticViewActive", State::makeTwoState("Off", "On", 0), Force);

    m_manualKeyMasterDeck = lookUp("/Rovuve/Sync/KeySync/ManualKeyMasterDeck", true);
    if (const auto master = propertyTranslator<StringListTranslator>(m_manualKeyMasterDeck))
        m_manualKeyMaster = master->index() == m_deckIndex + 1;
    lookUp("/Client/Preferences/TransportMode", true);
    m_resetPlayedTracks = lookUp("/Client/Librarian/ResetPlayedTracks", true);
    m_rejectedContentFlash = lookUp("/Rovuve/Deck" + deck + "/RejectedContentFlash", false);
    m_albumArt = lookUp("/Rovuve/Deck" + deck + "/AlbumArt", false);
    lookUp("/Client/Preferences/SendMIDIBeatFlash", true);
    m_keyDisplayMode = lookUp("/Client/Preferences/Profile/Application/KeyDisplayMode", true);
    m_dspType = lookUp("/Rovuve/Mixer/Channel" + deck + "/DSPType", false);

    make("TrackData", State::makeAction("No", "Yes"), Observe | Force);
    make("SongLoaded", State::makeTwoState("No Song", "Song Loaded", 0), 0);
    make("SongLoading", State::makeTwoState("Pending", "Loading", 0), 0);
    make("LoadButtonPressed", State::makeTwoState("Pressed", "Unpressed", 0), 0);
    make("SongLoadingComplete", State::makeAction("", "Complete"), 0);
    make("SongLoadingFailed", State::makeAction("", "Failed"), 0);
    make("SongAnalyzed", State::makeTwoState("Not Analyzed", "Song Analyzed", 0), 0);
    make("SongImportedBPM", State::makeTwoState("No Imported BPM", "Has Imported BPM", 0), 0);
    make("SongImportedKey", State::makeTwoState("No Imported Key", "Has Imported Key", 0), 0);
    m_keyLockEnabled = true;

    // The deck node fills these rings every block; this control owns them.
    // A ring already installed stays: the deck may hold it and write into it.
    m_samplePosition = lookUp("/Private/Deck" + deck + "/SamplePosition", false);
    m_midiSamplePosition = lookUp("/Private/Deck" + deck + "/MidiSamplePosition", false);
    for (const kiv::refptr<Property>& ring : {m_samplePosition, m_midiSamplePosition})
        if (ring && !LockFreeRingBufferTranslator::acceptsState(ring->getState()))
            ring->set(ControlConstruction::ringBufferValue(), true);

    m_supportedFileTypesProperty = lookUp("/Client/SupportedFileTypes", true);
    if (m_supportedFileTypesProperty)
        stateChanged(m_supportedFileTypesProperty.get());

    make("NeedleAngle", continuous("%.1f %%", 0.0f, 0.0f, 360.0f, -1.0f), 0);
    make("SlipModeAngle", continuous("%.1f %%", 0.0f, 0.0f, 360.0f, -1.0f), 0);
    make("Scratching", State::makeTwoState("", "", 0), 0);

    m_quantizeOffEntry = quantizeListHasOffEntry(stateMap().get());
    m_quantizeToGrid = lookUp("/Client/Preferences/Profile/Application/QuantizeToGrid", true);
    // With an "Off" entry in the list the master switch has no say.
    m_quantizeEnabled = lookUp("/Rovuve/Master/QuantizeEnabled", !m_quantizeOffEntry);
    // A setting restored before the deck existed reaches no handler: the
    // deck starts from what the map holds now.
    applyQuantizeStep();

    createLoopControls();
}

kiv::refptr<SimpleFilter> TrackDeckControl::createDeckPropertyFilter()
{
    return kiv::makeRef<SimpleFilter>(true);
}

bool TrackDeckControl::isTrackDeck()
{
    // A deck without a mixer channel (a control built on its own) plays its
    // track; one whose channel carries another source ignores the transport.
    const auto list = m_dspType ? m_dspType->getTranslator<StringListTranslator>() : nullptr;
    return !list || list->index() == 0;
}

void TrackDeckControl::resetTuneToDefault()
{
    if (const auto tune = propertyTranslator<NormalizedFloatTranslator>(property("Tune")))
        tune->setValueToDefault();
}

void TrackDeckControl::changeTune(float semitones)
{
    const auto tune = propertyTranslator<NormalizedFloatTranslator>(property("Tune"));
    if (tune)
        tune->setUnnormalized(std::clamp(tune->unnormalized() + semitones, -12.0f, 12.0f));
}

void TrackDeckControl::setKeyLock(bool on)
{
    setInteger(property("KeyOffset"), 0);
    m_trackDeck->events().push(TimeStretchingEvents::KeyLockActive(on));
}

void TrackDeckControl::writeOriginalKey(const QString& value)
{
    m_originalKeyGuard = true;
    setText(property("OriginalKey"), value);
    m_originalKeyGuard = false;
}

void TrackDeckControl::writeSetOriginalKey(const QString& value)
{
    m_setOriginalKeyGuard = true;
    setText(property("SetOriginalKey"), value);
    m_setOriginalKeyGuard = false;
}

bool TrackDeckControl::belongsToLoadedTrack(const kiv::refptr<ITrackData>& trackData)
{
    return m_trackDataComplete && trackData && !trackData->path().isEmpty() &&
           trackData->path() == textOf(property("TrackName").get());
}

void TrackDeckControl::stateChanged(Property* changed)
{
    if (!changed || isAttributeOnlyChange(changed))
        return;
    const auto is = [this, changed](const char* name) {
        const auto it = m_properties.find(name);
        return it != m_properties.end() && it->second.get() == changed;
    };
    if (!isTrackDeck() && !is("Unload") && changed != m_supportedFileTypesProperty.get())
        return;

    if (scratchPropertyChanged(changed)) {
        return;
    } else if (changed->path() == "/Client/Preferences/TransportMode") {
        m_transportMode = twoState(changed);
    } else if (changed == m_supportedFileTypesProperty.get()) {
        const auto list = changed->getTranslator<StringListTranslator>();
        m_supportedFileTypes = list ? list->entries() : QStringList();
    } else if (is("TrackName")) {
        loadTrack(changed);
    } else if (is("Unload")) {
        if (twoState(changed)) {
            setTwoState(changed, false);
            unloadTrack();
        }
    } else if (is("KeyLock")) {
        const kiv::refptr<Property> ignore = property("IgnoreNextKeyLockEvent");
        if (twoState(ignore.get())) {
            setTwoState(ignore.get(), false);
            return;
        }
        m_keyLockEnabled = twoState(changed);
        setKeyLock(m_keyLockEnabled);
        setEditable(property("IncrementKeyByCent"), m_keyLockEnabled);
        setEditable(property("DecrementKeyByCent"), m_keyLockEnabled);
        resetTuneToDefault();
    } else if (is("SlipMode")) {
        SlipModeEvents::ActiveChangeEvent event;
        event.value = twoState(changed);
        m_trackDeck->events().push(event);
    } else if (changed->path() == "/Client/Preferences/SendMIDIBeatFlash") {
        m_midiBeatFlash = twoState(changed);
    } else if (changed == m_trackWasPlayed.get()) {
        if (m_trackData && twoState(changed) && !m_played) {
            m_trackData->setLastPlayed(static_cast<int>(QDateTime::currentSecsSinceEpoch()));
            m_played = true;
        }
    } else if (changed == m_resetPlayedTracks.get()) {
        m_played = false;
    } else if (is("Direction")) {
        // Without the deck's sync control the direction is left alone; the
        // sync side wires it in.
    } else if (is("IncrementKey") || is("DecrementKey") || is("IncrementKeyByCent") || is("DecrementKeyByCent")) {
        if (twoState(changed)) {
            const float step = (is("IncrementKey") || is("DecrementKey")) ? 1.0f : 0.01f;
            changeTune((is("IncrementKey") || is("IncrementKeyByCent")) ? step : -step);
        }
    } else if (is("KeyReset")) {
        if (twoState(changed)) {
            setTwoState(changed, false);
            resetTuneToDefault();
        }
    } else if (is("KeyResetDecimal")) {
        if (twoState(changed)) {
            setTwoState(changed, false);
            const auto tune = propertyTranslator<NormalizedFloatTranslator>(property("Tune"));
            if (tune) {
                m_currentTune = decimalTuneReset(tune->unnormalized());
                tune->setUnnormalized(m_currentTune);
            }
        }
    } else if (is("Tune")) {
        const auto tune = changed->getTranslator<NormalizedFloatTranslator>();
        const float t = tune ? tune->unnormalized() : 0.0f;
        if (t != m_currentTune) {
            m_currentTune = t;
            m_trackDeck->events().push(TimeStretchingEvents::PitchChanged(pitchRatio(t)));
            updateKeyDisplay();
        }
    } else if (is("SeekForward")) {
        if (twoState(changed))
            m_trackDeck->events().push(SeekEvents::ForwardStart{});
        else
            m_trackDeck->events().push(SeekEvents::ForwardStop{});
    } else if (is("SeekBackward")) {
        if (twoState(changed))
            m_trackDeck->events().push(SeekEvents::BackwardStart{});
        else
            m_trackDeck->events().push(SeekEvents::BackwardStop{});
    } else if (changed == m_manualKeyMasterDeck.get()) {
        // Entry 0 is "Auto", entry n deck n.
        const auto master = changed->getTranslator<StringListTranslator>();
        m_manualKeyMaster = master && master->index() == m_deckIndex + 1;
    } else if (changed == m_quantizeToGrid.get()) {
        applyQuantizeStep();
    } else if (changed == m_quantizeEnabled.get()) {
        setEditable(m_quantizeToGrid, twoState(changed));
        // The step itself follows the switch at once; waiting for the list
        // to change again would leave the deck quantising after it was
        // switched off.
        applyQuantizeStep();
    } else if (changed == m_keyDisplayMode.get()) {
        m_lastDisplayedRatio = 2.2250738585072014e-308;
        if (m_trackData) {
            writeOriginalKey(m_trackData->keyText());
            writeSetOriginalKey(m_trackData->keyText());
        }
        updateKeyDisplay();
    } else if (is("Rating")) {
        const int rating = integer(changed);
        if (m_trackData && belongsToLoadedTrack(m_trackData) && rating != m_trackData->rating())
            m_trackData->setRating(rating);
    } else if (is("OriginalKey")) {
        if (m_trackData && !m_originalKeyGuard) {
            const int key = parseKeyText(textOf(changed));
            if (belongsToLoadedTrack(m_trackData) && key != m_trackData->key())
                m_trackData->setKey(key);
            writeSetOriginalKey(textOf(changed));
            m_keyRefreshPending = true;
        }
    } else if (is("SetOriginalKey")) {
        if (!m_setOriginalKeyGuard) {
            const QString original = textOf(property("OriginalKey").get());
            const QString requested = textOf(changed);
            if (requested == original)
                return;
            if (requested.isEmpty())
                setText(property("OriginalKey"), QString());
            else if (parseKeyText(requested) >= 0)
                setText(property("OriginalKey"), requested);
            else
                writeSetOriginalKey(original);
        }
    }
}

void TrackDeckControl::updateKeyDisplay()
{
    const kiv::refptr<ITrackData> trackData = m_trackData;
    if (!trackData || trackData->isAnalysing())
        return;
    if (m_keyRefreshPending && trackData->key() != m_lastTrackKey) {
        m_lastTrackKey = trackData->key();
        const int tonic = keyTonic(m_lastTrackKey, KeyNotation::kStored);
        m_keyBase = tonic < 0 ? 0 : 1 + tonic;
        // A track without a key counts as minor: its index -1 is odd.
        const int index = convertKeyNotation(m_lastTrackKey, KeyNotation::kStored, KeyNotation::kKeyIndex);
        m_keyMode = (index % 2 != 0) ? 2 : 1;
        m_keyRefreshPending = false;
    }
    const double d = m_keyBase > 0 ? std::pow(kSemitoneRatio, m_keyBase - 1) : 1.0;
    const double speed = m_speedRatio ? m_speedRatio() : 1.0;
    const double g = m_keyLockEnabled ? pitchRatio(m_currentTune) : std::max(speed, 0.0025);
    m_keyRatio = g;
    const double r = d * g;
    if (r == m_lastDisplayedRatio && m_keyMode == m_displayedKeyMode)
        return;
    m_displayedKeyMode = m_keyMode;
    m_lastDisplayedRatio = r;
    const auto mode = propertyTranslator<StringListTranslator>(m_keyDisplayMode);
    const int notation = mode ? std::max(0, mode->index()) : 0;
    const RatioKey current = ratioKey(r, m_keyMode, notation);
    setInteger(property("CurrentKeyIndex"), current.index);
    setInteger(property("KeyOffset"), static_cast<int>(m_currentTune));
    setText(property("CurrentKey"), current.name);
    setText(property("PrevKey"),
            m_currentTune > -12.0f ? ratioKey(d * pitchRatio(m_currentTune - 1.0f), m_keyMode, notation).name : QString());
    setText(property("NextKey"),
            m_currentTune < 12.0f ? ratioKey(d * pitchRatio(m_currentTune + 1.0f), m_keyMode, notation).name : QString());
    if (const auto cents = propertyTranslator<NormalizedFloatTranslator>(property("CurrentKeyCents")))
        cents->setUnnormalized(static_cast<float>(current.cents));
}

void TrackDeckControl::applyQuantizeStep()
{
    const auto list = propertyTranslator<StringListTranslator>(m_quantizeToGrid);
    const QuantizeStep step =
        quantizeStep(list ? list->index() : -1, m_quantizeOffEntry, twoState(m_quantizeEnabled.get()));
    if (step.grid == m_sentQuantizeStep.grid && step.span == m_sentQuantizeStep.span)
        return;
    m_sentQuantizeStep = step;
    // The quantiser belongs to the audio thread: the new step travels in the
    // deck's queue, behind every request pushed before it and ahead of every
    // one pushed after.
    StackEvents::QuantizeChanged event;
    event.grid = step.grid;
    event.span = step.span;
    m_trackDeck->events().push(event);
}

bool TrackDeckControl::isReadyForSync()
{
    if (m_scratching && !m_active)
        return false;
    return m_trackData && m_trackData->isAnalysed();
}

void TrackDeckControl::updateTrackValueIfChanged(int newValue, int oldValue, const std::function<void(int)>& update,
                                                 const kiv::refptr<ITrackData>& trackData)
{
    if (belongsToLoadedTrack(trackData) && newValue != oldValue && update)
        update(newValue);
}

int TrackDeckControl::slipModePosition()
{
    return integer(property("SlipModePosition").get());
}

bool TrackDeckControl::isSlipModeOn()
{
    return twoState(property("SlipMode").get());
}
