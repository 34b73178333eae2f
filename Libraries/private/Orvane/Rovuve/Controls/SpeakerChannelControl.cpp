#include "Rovuve/Controls/SpeakerChannelControl.h"

#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Controls/ExternalChangeGuard.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcSpeakerVolume, "kiv.orvane.engine")

namespace {
constexpr uint32_t kUnityGain = 8388608; // 2^23: 1.0 in 8.23 fixed point
constexpr uint32_t kQuietestGain = 27;
constexpr int32_t kTopPosition = 127;
} // namespace

SpeakerChannelControl::SpeakerChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map,
                                             kiv::refptr<kiv::DspChain> speaker,
                                             std::shared_ptr<kivAlsa::AlsaApi> alsa)
    : RefcountedStateNode(mixerNode, "Speaker", map)
    , m_speaker(std::move(speaker))
    , m_alsa(alsa ? std::move(alsa) : kivAlsa::currentApi())
{
    m_knob = createProperty("Knob", State::makeIntegerRange(0, 127), Observe | Listed);
}

SpeakerChannelControl::~SpeakerChannelControl()
{
    if (m_value)
        m_alsa->ctlElemValueFree(m_value);
    if (m_ctl)
        m_alsa->ctlClose(m_ctl);
}

uint32_t SpeakerChannelControl::gainWord(int32_t knob)
{
    const auto m = uint32_t(knob);
    if (m == 0)
        return kQuietestGain;
    if (m > uint32_t(kTopPosition))
        return kUnityGain;
    // Exponent and product in single precision, the power in double and
    // narrowed, as the amplifier's own table was made.
    const float exponent = -0.5f * float(kTopPosition - int32_t(m)) / 20.0f;
    const float power = float(std::pow(10.0, double(exponent)));
    return uint32_t(std::lround(power * float(kUnityGain)));
}

std::array<unsigned char, SpeakerChannelControl::kPayloadBytes> SpeakerChannelControl::payload(int32_t knob)
{
    const uint32_t g = gainWord(knob);
    std::array<unsigned char, kPayloadBytes> bytes{};
    for (std::size_t channel = 0; channel < 2; ++channel)
        for (std::size_t i = 0; i < 4; ++i)
            bytes[channel * 4 + i] = static_cast<unsigned char>(g >> (24 - 8 * i));
    return bytes;
}

void SpeakerChannelControl::initHardwareVolume()
{
    int err = m_alsa->ctlOpen(m_ctl, kCardId);
    if (err < 0) {
        m_ctl = nullptr;
        qCInfo(lcSpeakerVolume).nospace() << "Failed to open control for WM58 Speaker. Error " << err;
        return;
    }
    int type = 0;
    unsigned count = 0;
    err = m_alsa->ctlElemInfo(m_ctl, kivAlsa::kElemIfaceMixer, kElementName, type, count);
    if (err < 0) {
        qCInfo(lcSpeakerVolume).nospace() << "Failed to read control info for WM58 Speaker. Error " << err;
        return;
    }
    if (type != kivAlsa::kElemTypeBytes) {
        qCInfo(lcSpeakerVolume) << "Failed to init control for WM58 Speaker. Error unexpected element type";
        return;
    }
    if (count < kPayloadBytes) {
        qCInfo(lcSpeakerVolume) << "Failed to init control for WM58 Speaker. Error control too short";
        return;
    }
    kivAlsa::ElemValue* value = nullptr;
    if (m_alsa->ctlElemValueNew(kivAlsa::kElemIfaceMixer, kElementName, value) < 0 || !value)
        return;
    if (m_value)
        m_alsa->ctlElemValueFree(m_value);
    m_value = value;
}

void SpeakerChannelControl::stateChanged(Property* property)
{
    if (property != m_knob.get() || channelcontrols::ignoredExternalChange(property))
        return;
    const auto t = property->getTranslator<IntegerTranslator>();
    if (t)
        writeVolume(t->getUnnormalizedInt());
}

void SpeakerChannelControl::writeVolume(int32_t knob)
{
    if (!hasHardwareVolume())
        return;
    const auto bytes = payload(knob);
    int err = m_alsa->ctlElemRead(m_ctl, m_value);
    if (err < 0) {
        qCInfo(lcSpeakerVolume).nospace() << "Failed to read control value for WM58 Speaker " << err;
        return;
    }
    err = m_alsa->ctlElemWriteBytes(m_ctl, m_value, bytes.data(), bytes.size());
    if (err < 0)
        qCInfo(lcSpeakerVolume).nospace() << "Failed to write control value for WM58 Speaker " << err;
}
