#include "Rovuve/Controls/EqualizerControl.h"

#include "Rovuve/Controls/ExternalChangeGuard.h"

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCrossoverSteps = 18;
constexpr int32_t kHighCrossoverScale = 10;
constexpr float kTrimHeadroom = 0.19952624f; // -14 dB

bool attributeOnly(Property* property)
{
    return channelcontrols::ignoredExternalChange(property);
}

float normalizedValue(Property* property)
{
    const auto t = property->getTranslator<NormalizedFloatTranslator>();
    return t ? t->value() : 0.5f;
}

// The Isolate gain curve is known at these indices; between them it runs
// straight in dB.
struct Anchor
{
    int index;
    float gain;
};
constexpr Anchor kIsolateAnchors[] = {
    {1, 3.162e-05f},   {8, 0.00044668f}, {16, 0.00199526f}, {32, 0.0281838f}, {48, 0.158489f},
    {64, 0.330179f},   {80, 0.527078f},  {96, 0.677057f},   {112, 0.841395f}, {120, 0.944061f},
    {124, 1.0f},       {131, 1.0f},      {135, 1.02035f},   {144, 1.04374f},  {160, 1.10241f},
    {176, 1.17405f},   {192, 1.28178f},  {208, 1.42427f},   {224, 1.66198f},  {240, 2.20356f},
    {248, 2.5667f},    {255, 3.16228f},
};

std::array<float, 256> buildIsolateTable()
{
    std::array<float, 256> table{};
    table[0] = 0.0f;
    for (std::size_t a = 0; a + 1 < std::size(kIsolateAnchors); ++a) {
        const Anchor lo = kIsolateAnchors[a];
        const Anchor hi = kIsolateAnchors[a + 1];
        const double dbLo = 20.0 * std::log10(double(lo.gain));
        const double dbHi = 20.0 * std::log10(double(hi.gain));
        for (int i = lo.index; i <= hi.index; ++i) {
            const double t = double(i - lo.index) / double(hi.index - lo.index);
            table[std::size_t(i)] = float(std::pow(10.0, (dbLo + t * (dbHi - dbLo)) / 20.0));
        }
    }
    for (const Anchor& a : kIsolateAnchors)
        table[std::size_t(a.index)] = a.gain;
    return table;
}

} // namespace

// --- EqualizerControl --------------------------------------------------

const std::array<float, 256>& EqualizerControl::isolateGainTable()
{
    static const std::array<float, 256> table = buildIsolateTable();
    return table;
}

float EqualizerControl::normGainDb(float v)
{
    const unsigned i = std::min(127u, unsigned(std::max(0.0f, v) * 127.0f + 0.5f));
    return i <= 64 ? -15.0f * float(64 - int(i)) / 64.0f : 6.0f * float(int(i) - 64) / 63.0f;
}

float EqualizerControl::isolateGain(float v)
{
    const unsigned i = std::min(255u, unsigned(std::max(0.0f, v) * 255.0f + 0.5f));
    return isolateGainTable()[i];
}

int32_t EqualizerControl::lowCrossoverHz(float normalized)
{
    const unsigned k = std::min(unsigned(kCrossoverSteps), unsigned(std::max(0.0f, normalized) * kCrossoverSteps + 0.5f));
    return djeq::kLowCrossoversHz[k];
}

kiv::refptr<EqualizerControl> EqualizerControl::create(StateNode* channelNode, kiv::refptr<StateMap> map,
                                                       kiv::DspChain& chain)
{
    auto equalizer = kiv::makeRef<ChannelEqualizer>();
    auto control = kiv::makeRef<EqualizerControl>(channelNode, std::move(map), equalizer);
    channelNode->addChild(control.get());
    chain.setElement(equalizer, kChainSlot);
    return control;
}

EqualizerControl::EqualizerControl(StateNode* parent, kiv::refptr<StateMap> map,
                                   kiv::refptr<ChannelEqualizer> equalizer)
    : RefcountedStateNode(parent, "Equalizer", map), m_equalizer(std::move(equalizer))
{
    const int flags = Observe | Listed | FlagA | FlagB;
    auto knob = [&](const char* name) {
        uint8_t* payload = nullptr;
        return createProperty(name, State::makeParameter("%.1f dB", 0, 0, &payload, 0.5f, 0.5f, -15.0f, 6.0f, 0.1f),
                              flags);
    };
    m_high = knob("EqHigh");
    m_mid = knob("EqMid");
    m_low = knob("EqLow");
    m_type = map->getProperty("/Client/Preferences/EQType");
    m_highCrossover = map->getProperty("/Client/Preferences/EQHighXO");
    m_lowCrossover = map->getProperty("/Client/Preferences/EQLowXO");
    for (Property* p : {m_type.get(), m_highCrossover.get(), m_lowCrossover.get()})
        p->addObserver(this);
    // A fresh Isolate engine has every band at 0 (silence): the knobs and
    // the preferences as they stand now reach both engines at once.
    for (Property* p : {m_type.get(), m_highCrossover.get(), m_lowCrossover.get(), m_low.get(), m_mid.get(),
                        m_high.get()})
        stateChanged(p);
}

EqualizerControl::~EqualizerControl()
{
    for (Property* p : {m_type.get(), m_highCrossover.get(), m_lowCrossover.get()})
        p->removeObserver(this);
}

void EqualizerControl::stateChanged(Property* property)
{
    if (!property || attributeOnly(property))
        return;
    if (property == m_high.get() || property == m_mid.get() || property == m_low.get()) {
        applyBand(property);
    } else if (property == m_type.get()) {
        if (const auto t = property->getTranslator<TwoStateTranslator>())
            m_equalizer->setUseNorm(t->state());
    } else if (property == m_highCrossover.get()) {
        applyCrossover(property, true);
    } else if (property == m_lowCrossover.get()) {
        applyCrossover(property, false);
    }
}

void EqualizerControl::applyBand(Property* property)
{
    const float v = normalizedValue(property);
    const float db = normGainDb(v);
    const float gain = isolateGain(v);
    djeq::NormEqualizerEngine& norm = m_equalizer->norm().engine;
    djeq::IsolateEqualizerEngine& iso = m_equalizer->iso().engine;
    using Band = djeq::IsolateEqualizerEngine::Band;
    if (property == m_low.get()) {
        m_lastLow = v;
        norm.setBandGain(0, db);
        norm.designBand(0);
        iso.setLowGain(gain);
        iso.loadBand(Band::LowLowpass, iso.lowCrossover);
    } else if (property == m_mid.get()) {
        m_lastMid = v;
        // The mid boost is the difference of two shelves at the two crossovers.
        norm.setBandGain(1, db);
        norm.setBandGain(2, -db);
        norm.designBand(2);
        norm.designBand(1);
        iso.setMidGain(gain);
        iso.loadBand(Band::LowHighpass, iso.lowCrossover);
        iso.loadBand(Band::HighLowpass, iso.highCrossover);
    } else {
        m_lastHigh = v;
        norm.setBandGain(3, db);
        norm.designBand(3);
        iso.setHighGain(gain);
        iso.loadBand(Band::HighHighpass, iso.highCrossover);
    }
}

void EqualizerControl::applyCrossover(Property* property, bool high)
{
    const auto list = property->getTranslator<StringListTranslator>();
    if (!list)
        return;
    const int count = list->numEntries();
    const float s = count < 2 ? 0.0f : float(list->index()) / float(count - 1);
    const int32_t hz = lowCrossoverHz(s);
    djeq::IsolateEqualizerEngine& iso = m_equalizer->iso().engine;
    if (high)
        iso.setHighCrossover(hz * kHighCrossoverScale);
    else
        iso.setLowCrossover(hz);
}

// --- TrimControl -------------------------------------------------------

float TrimControl::gainAt(int position)
{
    return djfx::TrimCurveProvider::table()[std::clamp(position, 0, 127)] * kTrimHeadroom;
}

TrimControl::TrimControl(StateNode* parent, kiv::refptr<StateMap> map, int flags)
    : RefcountedStateNode(parent, "Trim", std::move(map))
{
    m_fader = kiv::makeRef<TrimFader>(1.0f);
    m_knob = createProperty("Knob", State::makeInteger(64, 0, 127), flags | Observe);
    m_fader->setValue(64);
    m_fader->gain.reset(m_fader->curveGain);
    stateChanged(m_knob.get());
}

TrimControl::~TrimControl() = default;

void TrimControl::stateChanged(Property* property)
{
    if (property != m_knob.get())
        return;
    const auto t = property->getTranslator<IntegerTranslator>();
    if (!t)
        return;
    m_fader->setValue(t->getUnnormalizedInt() & 0xff);
}
