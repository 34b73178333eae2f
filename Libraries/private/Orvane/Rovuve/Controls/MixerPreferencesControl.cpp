#include "Rovuve/Controls/MixerPreferencesControl.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

namespace {

QStringList hertz(std::initializer_list<int> values)
{
    QStringList list;
    for (int v : values)
        list << QStringLiteral("%1 Hz").arg(v);
    return list;
}

} // namespace

QStringList MixerPreferencesControl::lowCrossoverEntries()
{
    return hertz({100, 110, 130, 140, 160, 180, 200, 220, 250, 280, 320, 360, 400, 450, 500, 560, 630, 710, 800});
}

QStringList MixerPreferencesControl::highCrossoverEntries()
{
    return hertz({1000, 1100, 1300, 1400, 1600, 1800, 2000, 2200, 2500, 2800, 3200, 3600, 4000, 4500, 5000, 5600,
                  6300, 7100, 8000});
}

kiv::refptr<Property> MixerPreferencesControl::addContinuous(const char* name, const char* format, float value,
                                                             float minimum, float maximum, int flags)
{
    uint8_t* payload = nullptr;
    auto p = createProperty(name, State::makeContinuousValue(format, 0, &payload, value, value, minimum, maximum, 1.0f),
                            flags);
    m_properties.push_back(p);
    return p;
}

MixerPreferencesControl::MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(preferencesNode, "", std::move(map))
{
    auto add = [this](const char* name, State state, int flags = Listed) {
        m_properties.push_back(createProperty(name, std::move(state), flags));
    };
    // The fader curve is not stored with the other settings.
    addContinuous("FaderCurve", "", 0.6299213f, 0.0f, 127.0f, FlagB);
    addContinuous("MicTalkoverLevel", "%.0f dB", 1.0f, -40.0f, -20.0f);
    add("MicTalkoverResume", State::makeTwoStatePreference("Normal", "Fast"));
    addContinuous("Mic1Threshold", "%.0f dB", 0.6f, -80.0f, -30.0f);
    addContinuous("Mic2Threshold", "%.0f dB", 0.6f, -80.0f, -30.0f);
    add("EQType", State::makeTwoStatePreference("Isolate", "Norm"));
    add("EQHighXO", State::fromQStringListWithIndex(highCrossoverEntries(), kDefaultCrossoverIndex,
                                                    kDefaultCrossoverIndex, 0));
    add("EQLowXO", State::fromQStringListWithIndex(lowCrossoverEntries(), kDefaultCrossoverIndex,
                                                   kDefaultCrossoverIndex, 0));
    addContinuous("DualFilterRes", "%.0f", 0.6f, 0.0f, 15.0f);
    add("FilterExtremeType", State::makeTwoState("Kill", "Bleed", 0));
    addContinuous("HeadphoneGain", "%.0f dB", 0.65f, -10.0f, 10.0f);
    add("CueSolo", State::makeTwoState("Off", "On", 0));
    addContinuous("NoiseSweepLevel", "%.0f dB", 0.5714290f, -20.0f, 15.0f);
    addContinuous("MasterLimiter", "-%.0f dB", 1.0f, 6.0f, 13.0f);
    addContinuous("RecordingGain", "%.0f dB", 0.5f, -20.0f, 20.0f);
    add("SendMicBooth", State::makeTwoState("Off", "On", 0));
    add("VUMeterMode", State::fromQStringList({QStringLiteral("Master"), QStringLiteral("Channel")}, 0));
}

MixerPreferencesControl::~MixerPreferencesControl() = default;

void MixerPreferencesControl::resetByName(const char* name)
{
    const std::string path = getPath() + "/" + name;
    for (const kiv::refptr<Property>& p : m_properties) {
        if (p->path() != path)
            continue;
        if (const auto t = p->getTranslator<ExternalControllerTranslator>())
            t->setValueToDefault();
        return;
    }
}

void MixerPreferencesControl::resetPath(const std::string& path)
{
    // The mixer's own properties exist only on units with that mixer part.
    if (!stateMap() || !stateMap()->hasProperty(path))
        return;
    const kiv::refptr<Property> p = stateMap()->getProperty(path);
    if (!p->getTranslator<TwoStateTranslator>())
        return;
    if (const auto t = p->getTranslator<ExternalControllerTranslator>())
        t->setValueToDefault();
}

void MixerPreferencesControl::resetToDefaults()
{
    for (const char* name : {"MicTalkoverLevel", "MicTalkoverResume", "Mic1Threshold", "Mic2Threshold", "EQType",
                             "EQHighXO", "EQLowXO", "DualFilterRes", "FilterExtremeType", "NoiseSweepLevel",
                             "HeadphoneGain", "VUMeterMode", "CueSolo"})
        resetByName(name);
    resetPath("/Rovuve/Mixer/Cue/CueMix/Split");
    resetPath("/Rovuve/Mixer/Cue/CueMix/InvertSplit");
}

void TB36MixerPreferencesControl::resetToDefaults()
{
    MixerPreferencesControl::resetToDefaults();
    resetByName("MicAttenuation");
}

void TB31MixerPreferencesControl::resetToDefaults()
{
    MixerPreferencesControl::resetToDefaults();
    resetByName("Mic1Attenuation");
    resetByName("Mic2Attenuation");
    resetPath("/Rovuve/Mixer/Zone/SendMainMixToZoneOut");
}

TB31MixerPreferencesControl::TB31MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map)
    : MixerPreferencesControl(preferencesNode, std::move(map))
{
    // -3 dB on a -15..0 dB range.
    addContinuous("Mic1Attenuation", "%.0f dB", 0.8f, -15.0f, 0.0f);
    addContinuous("Mic2Attenuation", "%.0f dB", 0.8f, -15.0f, 0.0f);
}

TB36MixerPreferencesControl::TB36MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map)
    : MixerPreferencesControl(preferencesNode, std::move(map))
{
    m_properties.push_back(createProperty(
        "MicAttenuation",
        State::fromQStringList({QStringLiteral("0dB"), QStringLiteral("-10dB"), QStringLiteral("-20dB")}, 0), Listed));
}

TF31MixerPreferencesControl::TF31MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map)
    : TB36MixerPreferencesControl(preferencesNode, std::move(map))
{
    m_properties.push_back(createProperty("MicTalkover", State::makeTwoState("", "", 0), Observe));
}
