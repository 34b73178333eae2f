#include "Rovuve/Core/ChannelControls.h"

#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Translators/MeterTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

#include <algorithm>
#include <cmath>

namespace ChannelControlSupport {

kiv::refptr<Property> makeContinuous(StateNode& node, const char* name, const char* format, float value,
                                     float minimum, float maximum, float grid, int flags)
{
    uint8_t* payload = nullptr;
    return node.createProperty(name, State::makeContinuousValue(format, 0, &payload, value, value, minimum, maximum,
                                                                grid),
                               flags);
}

} // namespace ChannelControlSupport

// --- VolumeControl -----------------------------------------------------

VolumeControl::VolumeControl(StateNode* parent, kiv::refptr<StateMap> map, int defaultLevel, float gainScale)
    : RefcountedStateNode(parent, "Volume", std::move(map))
{
    m_fader = kiv::makeRef<ChannelFader>(gainScale);
    m_fader->setValue(djfx::Fader<djfx::ChannelFaderCurveProvider>::kDefaultPosition);
    m_fader->gain.reset(m_fader->curveGain * gainScale);
    m_level = createProperty("Level", State::makeInteger(defaultLevel, 0, 127), Observe | FlagA);
}

VolumeControl::~VolumeControl()
{
    m_level.reset();
    m_fader.reset();
}

void VolumeControl::stateChanged(Property* property)
{
    if (property != m_level.get() || ControlHelpers::isAttributeOnlyChange(property))
        return;
    int level = ControlHelpers::integer(property) & 0xff;
    // The lowest two positions are both silence.
    if (level <= 1)
        level = 0;
    m_fader->setValue(level);
}

void VolumeControl::resetToDefaults()
{
    if (const auto t = m_level->getTranslator<ExternalControllerTranslator>())
        t->setValueToDefault();
    StateNode::resetToDefaults();
}

// --- MeterControl ------------------------------------------------------

MeterControl::MeterControl(StateNode* parent, kiv::refptr<StateMap> map)
    : RefcountedStateNode(parent, "Meter", std::move(map))
{
    m_meter = kiv::makeRef<ChannelMeter>();
    m_volume = createProperty("Volume", MeterTranslator::makeState(), 0);
    m_peak = createProperty("Peak", MeterTranslator::makeState(), 0);
}

MeterControl::~MeterControl()
{
    m_meter.reset();
    m_volume.reset();
    m_peak.reset();
}

void MeterControl::publishLevels()
{
    const auto& l = m_meter->channels[0];
    const auto& r = m_meter->channels[1];
    if (const auto t = m_volume->getTranslator<MeterTranslator>()) {
        const float left = l.level.load(std::memory_order_relaxed);
        const float right = r.level.load(std::memory_order_relaxed);
        t->setLevels(std::max(left, right), left, right);
    }
    if (const auto t = m_peak->getTranslator<MeterTranslator>()) {
        const float left = l.peakHold.load(std::memory_order_relaxed);
        const float right = r.peakHold.load(std::memory_order_relaxed);
        t->setLevels(std::max(left, right), left, right);
    }
}

// --- LimiterControl ----------------------------------------------------

float LimiterControl::thresholdDb(float v)
{
    return std::clamp(-40.0f + 40.0f * v, -40.0f, 0.0f);
}

float LimiterControl::softKneeDb(float v)
{
    return std::clamp(0.1f + 20.0f * v, 0.1f, 20.1f);
}

float LimiterControl::makeUpDb(float v)
{
    return std::clamp(40.0f * v, 0.0f, 40.0f);
}

float LimiterControl::releaseMs(float v)
{
    if (v > 1.0f)
        return 200.0f;
    if (v < 0.0f)
        return 0.001f;
    return 0.001f + 199.999f * v;
}

LimiterControl::LimiterControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<ChannelLimiter> limiter)
    : RefcountedStateNode(parent, "Limiter", std::move(map)), m_limiter(std::move(limiter))
{
    using ChannelControlSupport::makeContinuous;
    const int flags = Observe | Listed;
    m_threshold = makeContinuous(*this, "Threshold", "%.1f dB", 0.9975f, -40.0f, 0.0f, 0.0f, flags);
    m_softKnee = makeContinuous(*this, "SoftKnee", "%.1f dB", 0.075f, 0.1f, 20.1f, 0.0f, flags);
    m_makeUp = makeContinuous(*this, "MakeUpGain", "%.1f dB", 0.0f, 0.0f, 40.0f, 0.0f, flags);
    m_release = makeContinuous(*this, "Release", "%.0f ms", 0.15f, 0.001f, 199.999f, 0.0f, flags);
    m_activation = createProperty("Activation", State::makeTwoStatePreference("Off", "On"), flags);
    // Settings restored from the state file reach the DSP before any write.
    for (Property* p : {m_threshold.get(), m_softKnee.get(), m_makeUp.get(), m_release.get(), m_activation.get()})
        stateChanged(p);
}

LimiterControl::~LimiterControl()
{
    m_activation.reset();
    m_release.reset();
    m_makeUp.reset();
    m_softKnee.reset();
    m_threshold.reset();
    m_limiter.reset();
}

void LimiterControl::stateChanged(Property* property)
{
    if (!m_limiter || !property || ControlHelpers::isAttributeOnlyChange(property))
        return;
    const float v = ControlHelpers::normalized(property);
    if (property == m_threshold.get()) {
        m_limiter->thresholdTarget = thresholdDb(v);
        m_limiter->changing = true;
    } else if (property == m_softKnee.get()) {
        m_limiter->softKneeTarget = softKneeDb(v);
        m_limiter->changing = true;
    } else if (property == m_makeUp.get()) {
        m_limiter->makeUpTarget = makeUpDb(v);
        m_limiter->changing = true;
    } else if (property == m_release.get()) {
        m_limiter->setReleaseMs(releaseMs(v));
    } else if (property == m_activation.get()) {
        m_limiter->setEnabled(ControlHelpers::twoState(property));
    }
}

float LimiterControl::updateReductionDisplay(float reading)
{
    m_display = reading > m_display ? reading : std::max(0.0f, m_display - 0.08f);
    return m_display;
}
