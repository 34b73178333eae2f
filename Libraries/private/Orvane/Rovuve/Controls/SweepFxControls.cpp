#include "Rovuve/Controls/SweepFxControls.h"

#include "Rovuve/Controls/ExternalChangeGuard.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/BiLinearTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kCentreLow = 0.495f;
constexpr float kCentreHigh = 0.505f;
constexpr float kHighpassExtreme = 0.992f;

bool sweepAttributeOnly(Property* property)
{
    return channelcontrols::ignoredExternalChange(property);
}

float sweepNormalized(Property* property, float fallback)
{
    const auto t = property ? property->getTranslator<NormalizedFloatTranslator>() : nullptr;
    return t ? t->value() : fallback;
}

// The wash curves are known at these indices; between them they run
// straight in log, with 0 at index 0 and 1 at 127.
struct WashAnchor
{
    int index;
    float a, b;
};
constexpr WashAnchor kWashAnchors[] = {
    {1, 2.74219e-06f, 7.9511e-06f},  {8, 2.56923e-05f, 0.000674123f}, {16, 0.000220235f, 0.0122776f},
    {32, 0.00260757f, 0.145366f},    {48, 0.0139969f, 0.313808f},     {64, 0.0440639f, 0.495531f},
    {80, 0.112108f, 0.647059f},      {96, 0.281252f, 0.806285f},      {112, 0.550567f, 0.932196f},
    {120, 0.756911f, 0.967765f},     {127, 1.0f, 1.0f},
};

struct WashTables
{
    std::array<float, 128> a{}, b{};
    WashTables()
    {
        for (std::size_t k = 0; k + 1 < std::size(kWashAnchors); ++k) {
            const WashAnchor lo = kWashAnchors[k], hi = kWashAnchors[k + 1];
            for (int i = lo.index; i <= hi.index; ++i) {
                const double t = double(i - lo.index) / double(hi.index - lo.index);
                a[std::size_t(i)] = float(std::exp(std::log(lo.a) + t * (std::log(hi.a) - std::log(lo.a))));
                b[std::size_t(i)] = float(std::exp(std::log(lo.b) + t * (std::log(hi.b) - std::log(lo.b))));
            }
        }
    }
};

const WashTables& washTables()
{
    static const WashTables tables;
    return tables;
}

} // namespace

// --- SweepFxControl ----------------------------------------------------

SweepFxControl::SweepFxControl(StateNode* channelNode, kiv::refptr<StateMap> map, int channelIndex)
    : RefcountedStateNode(channelNode, "SweepFx", map)
{
    m_sweep = kiv::makeRef<ChannelSweepFx>(channelIndex);
    m_sweep->setBypassRequested(true);
    const int flags = Observe | ForceDefault | Listed | FlagA | FlagB;
    uint8_t* payload = nullptr;
    m_value = createProperty("Value", State::makeContinuousValue("%.0f %", 0, &payload, 0.5f, 0.5f, -100.0f, 100.0f, -1.0f),
                             flags);
    m_type = createProperty("Type", State::makeIntegerRange(0, 2147483647), flags);
}

SweepFxControl::~SweepFxControl()
{
    m_effects.clear();
}

void SweepFxControl::registerEffect(int type, kiv::refptr<SweepFxControlBase> effect)
{
    m_effects[type] = std::move(effect);
}

SweepFxControlBase* SweepFxControl::effect(int type) const
{
    const auto it = m_effects.find(type);
    return it == m_effects.end() ? nullptr : it->second.get();
}

void SweepFxControl::stateChanged(Property* property)
{
    if (!property || sweepAttributeOnly(property))
        return;
    if (property == m_value.get()) {
        m_currentValue = sweepNormalized(property, 0.5f);
        if (m_currentType != 0) {
            if (SweepFxControlBase* e = effect(m_currentType))
                e->setValue(m_currentValue);
        }
    } else if (property == m_type.get()) {
        const auto t = property->getTranslator<IntegerTranslator>();
        if (!t)
            return;
        const int type = int(unsigned(t->getUnnormalizedInt()));
        if (m_currentType != 0) {
            if (SweepFxControlBase* e = effect(m_currentType))
                e->setValue(0.5f);
        }
        m_currentType = type;
        if (type != 0) {
            if (SweepFxControlBase* e = effect(type))
                e->setValue(m_currentValue);
            m_sweep->setBypassRequested(false);
        } else {
            m_sweep->setBypassRequested(true);
        }
        m_sweep->select(type);
    }
}

// --- DualFilterControl -------------------------------------------------

const std::array<int32_t, 128>& DualFilterControl::cutoffTable()
{
    static const std::array<int32_t, 128> table = {
        60,    63,    66,    69,    72,    75,    79,    82,    86,    90,    94,    99,    103,   108,   113,   118,
        124,   130,   136,   142,   149,   156,   163,   170,   178,   187,   195,   204,   214,   224,   234,   245,
        256,   268,   281,   294,   307,   321,   336,   352,   368,   385,   403,   422,   442,   462,   484,   506,
        529,   554,   580,   607,   635,   664,   695,   727,   761,   796,   833,   872,   913,   955,   999,   1046,
        1094,  1145,  1198,  1254,  1312,  1373,  1436,  1503,  1573,  1646,  1722,  1802,  1886,  1973,  2065,  2161,
        2261,  2366,  2476,  2591,  2711,  2837,  2968,  3106,  3250,  3401,  3559,  3724,  3897,  4078,  4267,  4465,
        4672,  4889,  5116,  5354,  5602,  5862,  6134,  6419,  6717,  7028,  7355,  7696,  8053,  8427,  8818,  9227,
        9655,  10103, 10572, 11063, 11576, 12114, 12676, 13264, 13880, 14524, 15198, 15903, 16641, 17414, 18222, 20000};
    return table;
}

DualFilterControl::DualFilterControl(StateNode* channelNode, kiv::refptr<StateMap> map)
    : SweepFxControlBase(channelNode, "DualFilter", map)
{
    m_filter = kiv::makeRef<ChannelDualFilter>();
    m_resonance = map->getProperty("/Client/Preferences/DualFilterRes");
    m_extremeType = map->getProperty("/Client/Preferences/FilterExtremeType");
    m_resonance->addObserver(this);
    m_extremeType->addObserver(this);
}

DualFilterControl::~DualFilterControl()
{
    m_resonance->removeObserver(this);
    m_extremeType->removeObserver(this);
}

void DualFilterControl::setValue(float x)
{
    DualFilterEngine& f = m_filter->engine;
    f.extreme = false;
    const auto& cutoff = cutoffTable();
    if (x < kCentreLow) {
        f.neutral = false;
        m_filter->setBypassRequested(false);
        f.outputGain.setTarget(1.0f);
        f.lowpassMode = true;
        f.modeMix.setTarget(0.0f);
        f.lowpassCutoff = cutoff[std::min(127u, unsigned(2.0f * std::max(0.0f, x) * 127.0f + 0.5f))];
        f.updateCoefficients();
    } else if (x > kCentreHigh) {
        f.neutral = false;
        m_filter->setBypassRequested(false);
        f.outputGain.setTarget(1.0f);
        f.lowpassMode = false;
        f.modeMix.setTarget(1.0f);
        if (x > kHighpassExtreme) {
            f.extreme = true;
            f.highpassCutoff = kExtremeHighpassHz;
        } else {
            f.highpassCutoff = cutoff[std::min(127u, unsigned((x - 0.5f) * 2.0f * 127.0f + 0.5f))];
        }
        f.updateCoefficients();
    } else {
        f.neutral = true;
        m_filter->setBypassRequested(true);
        f.outputGain.setTarget(0.0f);
    }
    if (!f.modeMix.settled())
        f.sampleRoutine = DualFilterEngine::Routine::Crossfade;
    else
        f.sampleRoutine = f.lowpassMode ? DualFilterEngine::Routine::Lowpass : DualFilterEngine::Routine::Highpass;
}

void DualFilterControl::stateChanged(Property* property)
{
    if (!property || sweepAttributeOnly(property))
        return;
    DualFilterEngine& f = m_filter->engine;
    if (property == m_resonance.get()) {
        const auto t = property->getTranslator<NormalizedFloatTranslator>();
        if (!t)
            return;
        const unsigned j = unsigned(std::clamp(t->value(), 0.0f, 1.0f) * 15.0f + 0.5f);
        f.q = 0.7f + 2.3f * float(j) / 15.0f;
        f.updateCoefficients();
    } else if (property == m_extremeType.get()) {
        const auto t = property->getTranslator<TwoStateTranslator>();
        if (!t)
            return;
        f.extremeMode = t->state() ? 1 : 0;
        f.updateCoefficients();
    }
}

void DualFilterControl::resetToDefaults()
{
    if (const auto t = m_resonance->getTranslator<NormalizedFloatTranslator>())
        t->setValueToDefault();
    if (const auto t = m_extremeType->getTranslator<TwoStateTranslator>())
        t->setValueToDefault();
    StateNode::resetToDefaults();
}

// --- WashControl -------------------------------------------------------

float WashControl::washDb(int index)
{
    return float(std::pow(10.0, (double(std::clamp(index, 0, 90)) / 10.0 - 12.0) / 20.0));
}

float WashControl::washA(int index)
{
    return washTables().a[std::size_t(std::clamp(index, 0, 127))];
}

float WashControl::washB(int index)
{
    return washTables().b[std::size_t(std::clamp(index, 0, 127))];
}

WashControl::WashControl(StateNode* channelNode, kiv::refptr<StateMap> map, int channelIndex)
    : SweepFxControlBase(channelNode, "Wash", map)
{
    m_wash = kiv::makeRef<ChannelWash>();
    m_tempo = map->getProperty("/Rovuve/Deck" + std::to_string(channelIndex + 1) + "/CurrentMixerBPM");
    m_tempo->addObserver(this);
}

WashControl::~WashControl()
{
    m_tempo->removeObserver(this);
}

void WashControl::setValue(float x)
{
    ChannelWash& w = *m_wash;
    if (x >= kCentreLow && x <= kCentreHigh) {
        w.off = true;
        w.echo.feedback.setTarget(0.25118864f);
        w.wet.setTarget(0.0f);
        w.echo.echoDry.setTarget(0.0f);
        w.dry.setTarget(1.0f);
        return;
    }
    w.off = false;
    const bool high = x > kCentreHigh;
    w.setBeats(high ? 1.0f : 0.5f);
    const float e = high ? (x - 0.5f) * 2.0f : (kCentreLow - x) * 2.0f;
    const int k = int(std::min(127u, unsigned(std::max(0.0f, e) * 127.0f + 0.5f)));
    if (high)
        w.echo.feedback.setTarget(washDb(int(unsigned((washA(k) * 0.4f + 0.475f) * 90.0f))));
    else if (x > 0.445f)
        w.echo.feedback.setTarget(washDb(45));
    else
        w.echo.feedback.setTarget(washDb(int(unsigned((washA(k) * 0.31875002f + 0.5f) * 90.0f))));
    if (e > 0.95f) {
        w.wet.setTarget(1.0f);
        w.echo.echoDry.setTarget(1.0f);
        w.dry.setTarget(0.0f);
    } else {
        w.wet.setTarget(washB(k));
        w.echo.echoDry.setTarget(washB(k));
        w.dry.setTarget(1.0f - washA(k));
    }
}

void WashControl::stateChanged(Property* property)
{
    if (!property || sweepAttributeOnly(property) || property != m_tempo.get())
        return;
    const auto t = property->getTranslator<NormalizedFloatTranslator>();
    if (t && t->unnormalized() > 0.0f)
        m_wash->setTempo(t->unnormalized());
}
