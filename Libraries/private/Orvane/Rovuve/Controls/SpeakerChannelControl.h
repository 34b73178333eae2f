// The built-in speaker's control ("Speaker" under the mixer): its "Knob"
// (0..127) sets the speaker amplifier's hardware volume of the WM58 console
// through the ALSA bytes element "Volume Control" of card "hw:WM58". The
// speaker's audio node is the mixer's speaker chain; the knob does not touch
// the audio.
//
// Threads: main thread (the state map's idle thread), ALSA calls included.
// Ownership: kiv::refcounted, held by the mixer control; owns its ALSA
// control handle and element value.
#pragma once

#include "Rovuve/Audio/DspChain.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kivAlsa {
class AlsaApi;
struct Ctl;
struct ElemValue;
} // namespace kivAlsa

class SpeakerChannelControl : public RefcountedStateNode
{
public:
    static constexpr const char* kCardId = "hw:WM58";
    static constexpr const char* kElementName = "Volume Control";
    static constexpr std::size_t kPayloadBytes = 8;

    // A null ALSA table is the process's current one.
    SpeakerChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<kiv::DspChain> speaker,
                          std::shared_ptr<kivAlsa::AlsaApi> alsa = nullptr);
    ~SpeakerChannelControl() override;

    // Called once by the mixer set-up after the control exists. A failure is
    // logged and not retried; knob changes then write nothing.
    void initHardwareVolume();
    void stateChanged(Property* property) override;

    const kiv::refptr<Property>& knob() const { return m_knob; }
    const kiv::refptr<kiv::DspChain>& speaker() const { return m_speaker; }
    bool hasHardwareVolume() const { return m_ctl && m_value; }

    // Knob position to the amplifier's 8.23 fixed-point gain word: 0.5 dB a
    // step below 127 (unity); 0 gives the near-silent 27, anything outside
    // 0..127 unity.
    static uint32_t gainWord(int32_t knob);
    // The element's payload: the gain word big-endian, once per channel.
    static std::array<unsigned char, kPayloadBytes> payload(int32_t knob);

private:
    void writeVolume(int32_t knob);

    kiv::refptr<kiv::DspChain> m_speaker;
    kiv::refptr<Property> m_knob;
    std::shared_ptr<kivAlsa::AlsaApi> m_alsa;
    kivAlsa::Ctl* m_ctl = nullptr;
    kivAlsa::ElemValue* m_value = nullptr;
};
