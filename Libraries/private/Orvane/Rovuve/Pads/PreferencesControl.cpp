#include "Rovuve/Pads/PreferencesControl.h"

#include "Rovuve/Controls/MixerPreferencesControl.h"
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Core/OrvaneTimer.h"
#include "Rovuve/Core/SmallEngineControls.h"
#include "Rovuve/Pads/ProfilesControl.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int kSaved = StateNode::Listed;
constexpr int kFixedStart = StateNode::Listed | StateNode::ForceDefault;
constexpr int kObserved = StateNode::Observe;
constexpr int kSampleCounterLimit = 16777216;
constexpr int kCompensationLimitMs = 300;
constexpr float kQuantToleranceStep = 0.02f;
constexpr float kNoGrid = -1.0f;
constexpr int kSquareRootCurve = 5;
constexpr float kRampDownMaximumSeconds = 7.0f;

State twoState(const char* off, const char* on, bool state)
{
    return State::makeTwoStateWithValue(state ? 1 : 0, state ? 1 : 0, off, on, 0);
}

State stringList(const QStringList& entries, int index)
{
    return State::fromQStringListWithIndex(entries, index, index, 0);
}

State normalized(const char* format, float value, float minimum, float maximum, float grid)
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue(format, 0, &payload, value, value, minimum, maximum, grid);
}

State text(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    return State::makeStringFromBytes(bytes.constData(), int(bytes.size()));
}

void resetPathToDefault(StateMap* map, const std::string& path)
{
    // Mixer properties exist only on units with that part of the mixer.
    if (!map->hasProperty(path))
        return;
    const kiv::refptr<Property> p = map->getProperty(path);
    if (const auto t = p->getTranslator<ExternalControllerTranslator>())
        t->setValueToDefault();
}

} // namespace

// --- DeckPreferencesControl ----------------------------------------------

DeckPreferencesControl::DeckPreferencesControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "DeckPreferences", std::move(map))
{
    m_skipProtection = createProperty("SkipProtection", twoState("No", "Yes", false), kSaved | kObserved);
    m_relativeModeBehaviour = createProperty(
        "RelativeModeBehaviour", twoState("Normal", "Absolute Rotation Angle", false), kSaved | kObserved);
}

DeckPreferencesControl::~DeckPreferencesControl()
{
    for (const auto& p : {m_skipProtection, m_relativeModeBehaviour})
        if (p)
            p->removeObserver(this);
}

// --- ScratchPreferencesControl -------------------------------------------

ScratchPreferencesControl::ScratchPreferencesControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "Scratching", std::move(map))
{
    struct Row
    {
        const char* name;
        float value;
        float minimum;
        float maximum;
        const char* format;
    };
    static const Row kRows[] = {
        {"SpinStopSpeedWhenPlaying", 0.15f, 0.0f, 100.0f / 3.0f, "%.2f RPM"},
        {"MouseScratchMinimumInterpolationTime", 0.14f, 0.001f, 0.5f, "%.2f %%"},
        {"MouseScratchMaximumInterpolationTime", 0.15f, 0.001f, 0.5f, "%.2f %%"},
        {"MouseMaximumInterpolationAngle", 1.0f, 0.1f, 100.0f, "%.2f %%"},
        {"MouseAnglePerMillimeter", 0.25f, 0.01f, 10.0f, "%.2f %%"},
        {"MouseScratchDiffFilter", 0.9f, 0.0f, 1.0f, "%.2f %%"},
        {"MouseAngleDecayPerSecond", 0.8f, 8.0f, 10.0f, "%.2f RPM"},
        {"MouseAngleTillLinearDecay", 0.1f, 100.0f, 200.0f, "%.2f RPM"},
        {"TurnsPerMinuteToStopSpin", 0.1f, 0.1f, 10.0f, "%.2f %%"},
        {"ScratchMinimumInterpolationTime", 0.05f, 0.001f, 0.5f, "%.2f %%"},
        {"ScratchMaximumInterpolationTime", 0.12f, 0.001f, 0.5f, "%.2f %%"},
        {"MaximumInterpolationAngle", 0.17f, 0.1f, 100.0f, "%.2f %%"},
        {"NudgeStartWaitTime", 0.4f, 0.001f, 0.5f, "%.2f %%"},
        {"NudgeLimit", 0.5f, 0.0f, 1.0f, "%.2f %%"},
        {"NudgeScaling", 1.0f, 10.0f, 360.0f, "%.2f %%"},
    };
    for (const Row& row : kRows)
        createProperty(row.name, normalized(row.format, row.value, row.minimum, row.maximum, kNoGrid),
                       kObserved);
}

// --- PreferencesControl --------------------------------------------------

bool PreferencesControl::isDropboxInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dropbox")).isEmpty();
}

kiv::refptr<MixerPreferencesControl> PreferencesControl::createMixerPreferences(StateNode* parent,
                                                                                kiv::refptr<StateMap> map)
{
    StateMap* m = map.get();
    const bool playerOrConsole =
        EngineConfiguration::flag(m, "Player") || EngineConfiguration::flag(m, "Console");
    if (!(playerOrConsole && EngineConfiguration::flag(m, "HasMixer")))
        return kiv::makeRef<MixerPreferencesControl>(parent, map);
    if (EngineConfiguration::isName(m, "TB31"))
        return kiv::makeRef<TB31MixerPreferencesControl>(parent, map);
    if (EngineConfiguration::isName(m, "TB36"))
        return kiv::makeRef<TB36MixerPreferencesControl>(parent, map);
    if (EngineConfiguration::isName(m, "TF31") || EngineConfiguration::isName(m, "WM58"))
        return kiv::makeRef<TF31MixerPreferencesControl>(parent, map);
    return {};
}

kiv::refptr<Property> PreferencesControl::add(const std::string& name, const State& state, int flags)
{
    kiv::refptr<Property> property = createProperty(name, state, flags);
    m_properties.push_back(property);
    return property;
}

void PreferencesControl::addHold(const std::string& name, std::function<void()> step)
{
    Hold hold;
    hold.action = add(name, State::makeHoldAction("Off", "On", 0), kObserved);
    hold.repeater = std::make_unique<Orvane::Utils::TimedRepeater>(m_timer.get(), std::move(step));
    m_holds.push_back(std::move(hold));
}

void PreferencesControl::stepInteger(Property* property, int step)
{
    if (const auto t = property->getTranslator<IntegerTranslator>())
        t->setUnnormalized(t->getUnnormalizedInt() + step);
}

void PreferencesControl::stepNormalized(Property* property, float step)
{
    const auto t = property->getTranslator<NormalizedFloatTranslator>();
    if (!t)
        return;
    const float value = std::clamp(t->value() + step, 0.0f, 1.0f);
    t->setValue(value, 0,
                step > 0.0f ? ExternalControllerTranslator::Increment
                            : ExternalControllerTranslator::Decrement);
}

PreferencesControl::PreferencesControl(StateNode* parent, kiv::refptr<StateMap> map,
                                       kiv::refptr<OrvaneTimer> timer)
    : RefcountedStateNode(parent, "Preferences", map)
    , m_timer(std::move(timer))
{
    StateMap* m = map.get();
    const bool playerOrConsole =
        EngineConfiguration::flag(m, "Player") || EngineConfiguration::flag(m, "Console");
    m_profiles = kiv::makeRef<ProfilesControl>(this, map, m_timer);

    // Transport, interface and editing.
    add("AutoSetupKnownDevices", twoState("Off", "On", true), kSaved);
    add("CueExclusive", twoState("No", "Yes", true), kSaved | kObserved);
    add("ResetSpeedOnFileLoad", twoState("No", "Yes", true), kSaved | kObserved);
    add("AutoGain", twoState("Off", "On", EngineConfiguration::flag(m, "AutoGain")), kFixedStart);
    add("Tooltips", stringList({"Full", "Adjust", "Off"}, 0), kSaved | kObserved);
    add("TransportMode", twoState("Normal", "Reverse", false), kSaved | kObserved);
    add("QuantizeTo16th", twoState("No", "Yes", true), kSaved | kObserved);
    add("QuickloopSize", twoState("Bar", "Beat", false), kSaved | kObserved);
    add("EffectsMode", twoState("Default", "Chain", false), kSaved | kObserved);
    add("SearchITunes", twoState("No", "Yes", true), kSaved | kObserved);
    add("SearchIPod", twoState("No", "Yes", true), kSaved | kObserved);
    add("DefaultLoopStretchMethod", stringList({"ElastiquePro", "Drums/Perc", "Solo/Voice"}, 0), kSaved);
    add("MusicalStyle", stringList({}, 0), kSaved | kObserved);
    // Equal minimum and maximum: fixed tempo limits the pad decks read.
    add("TempoMinLimit", normalized("%.1f", 30.0f, 30.0f, 30.0f, 1.0f), kSaved);
    add("TempoMaxLimit", normalized("%.1f", 250.0f, 250.0f, 250.0f, 1.0f), kSaved);
    m_resetSampleCounter = add("ResetSampleCounter", State::makeAction("Idle", "Reset"), kObserved);
    m_sampleCounter = add("SampleCounter", State::makeInteger(0, -kSampleCounterLimit, kSampleCounterLimit),
                          kSaved | kObserved);
    add("ScratchSensivity", stringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 4), kSaved | kObserved);
    m_nudgeSensitivity = add("NudgeSensitivity", stringList({"Low", "Mid", "High", "Max"}, 2), kSaved);

    // MIDI clock, latency compensation and drum-deck quantisation.
    m_mcOutputPhaseOffset =
        add("MCOutputPhaseOffset", normalized("%.3f", 0.5f, -1.0f, 1.0f, kNoGrid), kSaved | kObserved);
    m_mcInputPhaseOffset =
        add("MCInputPhaseOffset", normalized("%.3f", 0.5f, -1.0f, 1.0f, kNoGrid), kSaved | kObserved);
    m_midiStopBehaviour = add("MIDIStopBehaviour", twoState("Stop", "Freewheel", true), kSaved | kObserved);
    m_mbcInputCompensation =
        add("MBCInputCompensation", State::makeInteger(0, -kCompensationLimitMs, kCompensationLimitMs),
            kSaved | kObserved);
    Property* input = m_mbcInputCompensation.get();
    addHold("MBCInputCompensationIncrease", [this, input] { stepInteger(input, 1); });
    addHold("MBCInputCompensationDecrease", [this, input] { stepInteger(input, -1); });
    m_mbcOutputCompensation =
        add("MBCOutputCompensation", State::makeInteger(0, -kCompensationLimitMs, kCompensationLimitMs),
            kSaved | kObserved);
    Property* output = m_mbcOutputCompensation.get();
    addHold("MBCOutputCompensationIncrease", [this, output] { stepInteger(output, 1); });
    addHold("MBCOutputCompensationDecrease", [this, output] { stepInteger(output, -1); });
    add("AutoBufferSizeCompensation", stringList({"Yes", "No"}, 0), kSaved);
    add("SendMIDIBeatFlash", twoState("Off", "On", true), kSaved);
    m_drumDeckQuantTolerance =
        add("DrumDeckQuantTolerance", normalized("%.1f", 0.6f, 0.02f, 50.0f, 1.0f), kSaved);
    Property* tolerance = m_drumDeckQuantTolerance.get();
    addHold("DrumDeckQuantToleranceIncrease",
            [this, tolerance] { stepNormalized(tolerance, kQuantToleranceStep); });
    addHold("DrumDeckQuantToleranceDecrease",
            [this, tolerance] { stepNormalized(tolerance, -kQuantToleranceStep); });

    // Platters, sync and time stretching.
    add("ShowSyncMasterStatus", stringList({"Off", "On"}, 0), kSaved);
    add("AutoAnalysis", twoState("Off", "On", EngineConfiguration::flag(m, "AutoAnalysisEnabled")), kSaved);
    add("PlatterSpeedTolerance", stringList({"Low", "Medium", "High", "Very High"}, 0), kSaved);
    add("WheelStoppedMovingTime", normalized("%.2f %%", 0.05f, 0.0f, 1000.0f, kNoGrid), ForceDefault);
    add("DeviceWithMotorizedPlattersConnected", twoState("Off", "On", false), kFixedStart);
    add("TimestretchMode", stringList({"Mobile", "Efficient", "Pro"}, 1), kSaved);
    add("AvailableSpeedRanges",
        SelectableStringListTranslator::makeState({"2", "4", "6", "8", "10", "12", "16", "25", "50", "100"},
                                                  1, {3, 6, 8, 9}, false),
        kSaved | kObserved);
    add("FullScreenStyle", stringList({"Game", "OS X"}, 1), kSaved);
    add("EnableAutoPFLSelect", twoState("No", "Yes", false), kSaved);

    // Library integration and services.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    add("ImportSeratoData", twoState("No", "Yes", true), kSaved);
    add("ITunesLibraryXmlPath",
        text(music + QStringLiteral("/iTunes/") + QStringLiteral("iTunes Music Library.xml")), kSaved);
    add("IntegrateITunesLibrary", twoState("Off", "On", true), kSaved);
    add("IntegrateSeratoLibrary", twoState("Off", "On", true), kSaved);
    add("TraktorNmlPath", text(documents + QStringLiteral("/Native Instruments/")), kSaved);
    add("IntegrateTraktorLibrary", twoState("Off", "On", false), kSaved);
    add("RekordBoxXmlPath", text(documents), kSaved);
    add("IntegrateRekordBoxLibrary", twoState("Off", "On", false), kSaved);
    m_dropbox = add("Dropbox", twoState("Off", "On", true), kSaved);
    if (!isDropboxInstalled() || playerOrConsole)
        ControlHelpers::setTwoState(m_dropbox.get(), false);
    add("QRL5400Compatibility", twoState("Off", "On", false), kSaved);
    add("SyncToExternal", twoState("Off", "On", playerOrConsole), kFixedStart);

    // Ramp-down times: per layer, per side or one for the unit.
    const unsigned decks = EngineConfiguration::numberOfDecks(m);
    if (EngineConfiguration::flag(m, "RampDownTimePerLayer")) {
        for (unsigned n = 1; n <= decks; ++n)
            createRampDownTime(QStringLiteral("Deck%1").arg(n));
    } else if (EngineConfiguration::flag(m, "RampDownTimePerDeck") &&
               decks / (EngineConfiguration::flag(m, "HasDeckLayers") ? 2u : 1u) == 2u) {
        createRampDownTime(QStringLiteral("DeckLeft"));
        createRampDownTime(QStringLiteral("DeckRight"));
    } else {
        createRampDownTime(QString());
    }

    // Diagnostics and reset.
    m_crashOnFreeze = add("CrashOnFreeze", twoState("Off", "On", true), kSaved | kObserved);
    m_simBadNetwork = add("SimBadNetwork", twoState("Off", "On", false), kObserved);
    m_simDisconnects = add("SimDisconnects", twoState("Off", "On", false), kObserved);
    m_resetAll = add("ResetAll", State::makeAction("Reset", "Idle"), kObserved);

    if (playerOrConsole)
        m_embedded = kiv::makeRef<EmbeddedPreferencesControl>(this, map);
    m_mixer = createMixerPreferences(this, map);
    m_deck = kiv::makeRef<DeckPreferencesControl>(this, map);
    m_scratching = kiv::makeRef<ScratchPreferencesControl>(this, map);
    addChild(m_deck.get());
    addChild(m_profiles.get());
}

PreferencesControl::~PreferencesControl()
{
    m_holds.clear();
    for (const auto& p : m_properties)
        p->removeObserver(this);
    m_mixer.reset();
    m_embedded.reset();
    m_profiles.reset();
    m_scratching.reset();
    m_deck.reset();
    m_timer.reset();
    m_properties.clear();
}

void PreferencesControl::createRampDownTime(const QString& suffix)
{
    const std::string name =
        suffix.isEmpty() ? std::string("RampDownTime") : "RampDownTime/" + suffix.toStdString();
    uint8_t* payload = nullptr;
    const State state = State::makeParameter("%.1fs", kSquareRootCurve, 0, &payload, 0.0f, 0.0f, 0.0f,
                                             kRampDownMaximumSeconds, 0.1f);
    createProperty(name, state,
                   EngineConfiguration::flag(stateMap().get(), "StoreRampDownTime") ? kSaved : 0);
}

void PreferencesControl::setCrashOnFreezeSwitch(std::function<void(bool)> setter)
{
    m_crashOnFreezeSwitch = std::move(setter);
    if (m_crashOnFreezeSwitch)
        m_crashOnFreezeSwitch(ControlHelpers::twoState(m_crashOnFreeze.get()));
}

void PreferencesControl::stateChanged(Property* property)
{
    if (!property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    if (property == m_resetSampleCounter.get()) {
        if (ControlHelpers::twoState(property))
            if (const auto t = m_sampleCounter->getTranslator<IntegerTranslator>())
                t->setUnnormalized(0);
        return;
    }
    if (property == m_simDisconnects.get()) {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->setProperty("SimDisconnects", QVariant(ControlHelpers::twoState(property)));
        return;
    }
    for (Hold& hold : m_holds) {
        if (property != hold.action.get())
            continue;
        if (ControlHelpers::twoState(property))
            hold.repeater->start();
        else
            hold.repeater->stop();
        return;
    }
    if (property == m_crashOnFreeze.get()) {
        if (m_crashOnFreezeSwitch)
            m_crashOnFreezeSwitch(ControlHelpers::twoState(property));
        return;
    }
    if (property == m_resetAll.get() && ControlHelpers::twoState(property))
        resetAll();
}

void PreferencesControl::resetAll()
{
    StateMap* m = stateMap().get();
    if (m_profiles && m_profiles->applicationSet())
        m_profiles->applicationSet()->resetToDefaults();
    if (const auto t = m_nudgeSensitivity->getTranslator<ExternalControllerTranslator>())
        t->setValueToDefault();
    if (m_embedded) {
        resetPathToDefault(m, getPath() + "/LayerB");
        resetPathToDefault(m, getPath() + "/ScreenBrightnessPluggedIn");
        if (EngineConfiguration::flag(m, "HasBattery"))
            resetPathToDefault(m, getPath() + "/ScreenBrightnessBattery");
    }
    if (m_mixer)
        m_mixer->resetToDefaults();
    resetPathToDefault(m, "/Rovuve/Mixer/EnableXfader");
    if (EngineConfiguration::flag(m, "DJFx")) {
        const unsigned decks = EngineConfiguration::numberOfDecks(m);
        for (unsigned n = 1; n <= decks; ++n)
            resetPathToDefault(m, "/Rovuve/Mixer/Channel" + std::to_string(n) + "/DJFx/Type");
        resetPathToDefault(m, "/Rovuve/Mixer/DJFxEnabled");
    }
}
