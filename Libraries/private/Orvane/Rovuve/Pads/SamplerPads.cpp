#include "Rovuve/Pads/SamplerPads.h"

#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <algorithm>

namespace sp = SamplerParameters;

SamplerPadControl::SamplerPadControl(StateNode* sampler, kiv::refptr<StateMap> map, int padIndex)
    : RefcountedStateNode(sampler, "Pad" + std::to_string(padIndex + 1), map)
    , m_pad(padIndex)
{
    m_playState = createProperty("PlayState", State::makeTwoState("Stop", "Play", 0), ForceDefault);
    m_velocitySensitive = createProperty("VelocitySensitive", State::makeTwoState("Off", "On", 0), ForceDefault);
}

SamplerPadControl::~SamplerPadControl() = default;

void SamplerPadControl::setPadHold(bool on, int level, bool useLevel)
{
    if (!m_instance)
        return;
    m_instance->setParameter(sp::kHold + m_pad, on ? 1.0f : 0.0f);
    const double stretch = on && useLevel ? std::min(double(level + 1) / 3.0 + 0.01, 1.0) : 0.0;
    m_instance->setParameter(sp::kLevel + m_pad, float(stretch));
}

void SamplerPadControl::setPadGate(bool on, int velocity)
{
    if (!m_instance)
        return;
    m_instance->setParameter(sp::kGate + m_pad, on ? float(velocity) / 127.0f : 0.0f);
    if (!on || !m_exclusiveColumn)
        return;
    // The column's other pads are stopped by emptying their pending data.
    for (int r = 0; r < DJSamplerControl::kRowCount; ++r) {
        if (r != row())
            m_instance->setChunk(sp::kColumnData + column() + 4 * r, nullptr, 0);
    }
}

void SamplerPadControl::setTriggerMode(bool a, bool b)
{
    if (!m_instance)
        return;
    float first = 1.0f;
    float second = 1.0f;
    if (a && !b) {
        second = 0.5f;
    } else if (a && b) {
        first = second = 0.0f;
    } else if (b) {
        second = 0.0f;
    }
    m_instance->setParameter(sp::kTriggerA + m_pad, first);
    m_instance->setParameter(sp::kTriggerB + m_pad, second);
    // Both loop modes play at full level whatever the velocity.
    if (a)
        PropertyValues::setTwoState(m_velocitySensitive.get(), false);
}

bool SamplerPadControl::statusByte()
{
    int32_t size = 0;
    const char* data = m_instance->getChunk(sp::kPadStatus + m_pad, &size);
    return data && size == 1 && data[0] != 0;
}

void SamplerPadControl::updatePadLed()
{
    const kiv::refptr<TwoStateTranslator> led =
        m_playState ? m_playState->getTranslator<TwoStateTranslator>() : nullptr;
    if (!m_instance || !led)
        return;
    if (m_instance->getParameter(sp::kRunning) > 0.5f) {
        const bool status = statusByte();
        const bool lit = m_instance->getParameter(sp::kPlayingLevel + m_pad) > 0.5f || status;
        if (led->state() != lit)
            led->setIndex(lit ? 1 : 0);
        if (led->flashing() != status) {
            led->setFlashing(status);
            led->setIndex(lit ? 1 : 0);
        }
        return;
    }
    const bool status = m_looping || statusByte();
    if (led->flashing() != status || led->state() != status) {
        led->setFlashing(status);
        led->setIndex(status ? 1 : 0);
    }
}

DJSamplerControl::DJSamplerControl(StateNode* deckNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(deckNode, "Sampler", map)
{
    for (int i = 0; i < kPadCount; ++i)
        m_pads[std::size_t(i)] = kiv::makeRef<SamplerPadControl>(this, map, i);
    for (int k = 0; k < kRowCount; ++k) {
        const std::string row = "Row" + std::to_string(k + 1);
        m_bankActions[std::size_t(k)] = createProperty(row + "Play", State::makeAction("Off", "On"), ForceDefault);
        m_bankStates[std::size_t(k)] =
            createProperty(row + "PlayState", State::makeTwoState("Stop", "Play", 0), ForceDefault | FlagB);
    }
}

DJSamplerControl::~DJSamplerControl() = default;

void DJSamplerControl::setInstance(std::shared_ptr<PadPluginInstance> instance)
{
    m_instance = instance;
    for (const kiv::refptr<SamplerPadControl>& pad : m_pads)
        pad->setInstance(instance);
}

bool DJSamplerControl::isOnlyFilledPad(int pad) const
{
    for (int i = 0; i < kPadCount; ++i) {
        if (i != pad && m_pads[std::size_t(i)]->filled())
            return false;
    }
    return true;
}

void DJSamplerControl::updateBankLeds()
{
    if (!m_instance)
        return;
    for (int k = 0; k < kRowCount; ++k) {
        Property* bank = m_bankStates[std::size_t(k)].get();
        if (!PropertyValues::twoState(bank))
            continue;
        bool pressed = false;
        for (int c = 0; c < 4; ++c)
            pressed = pressed || m_instance->getParameter(sp::kGate + 4 * k + c) > 0.5f;
        if (!pressed)
            PropertyValues::setTwoState(bank, false);
    }
}

void DJSamplerControl::refreshPads()
{
    if (!m_instance)
        return;
    for (int i = 0; i < kPadCount; ++i) {
        SamplerPadControl& pad = *m_pads[std::size_t(i)];
        const float gate = m_instance->getParameter(sp::kGate + i);
        const float loop = m_instance->getParameter(sp::kLoopState + i);
        pad.setLooping(pad.filled() && loop >= 0.5f && gate > 0.5f);
        m_instance->setChunk(sp::kPadData + i, nullptr, 0);
    }
    m_refreshing = true;
    for (int k = 0; k < kRowCount; ++k) {
        PropertyValues::setTwoState(m_bankActions[std::size_t(k)].get(), false);
        PropertyValues::setTwoState(m_bankStates[std::size_t(k)].get(), false);
    }
    m_refreshing = false;
    updateBankLeds();
}

BPCControl::BPCControl(StateNode* deckNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(deckNode, "BPC", map)
{
}

BPCControl::~BPCControl() = default;

bool BPCControl::isStoppedOrLocked()
{
    if (!m_instance)
        return true;
    int32_t size = 0;
    const char* play = m_instance->getChunk(sp::kPatternPlay, &size);
    if (play && size == 1 && play[0] != 0)
        return !m_editWhilePlaying;
    return true;
}
