// The chains of the mixer graph and the recorder that taps it.
//
// Every chain is a kiv::DspChain with its own AudioDelegate as output
// buffer; the controls fill their element slots on the main thread and the
// audio thread (or a channel worker) processes them. See Mixer.h.
#pragma once

#include "Rovuve/Audio/DspChain.h"

#include <atomic>
#include <cstdint>

class vxStreamInfo;

// A left/right pair of float channel pointers; present when both are set.
struct StereoPair
{
    float* channels[2] = {nullptr, nullptr};

    bool present() const { return channels[0] && channels[1]; }
    float* left() const { return channels[0]; }
    float* right() const { return channels[1]; }
    StereoPair offset(int32_t frames) const
    {
        return present() ? StereoPair{{channels[0] + frames, channels[1] + frames}} : StereoPair{};
    }
};

// A deck's channel strip. The line flag is the channel's line switch; the
// strip's audio does not depend on it.
class MixerChannel : public kiv::DspChain
{
public:
    bool line() const { return m_line.load(std::memory_order_relaxed); }
    void setLine(bool on) { m_line.store(on, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_line{false};
};

class MainChannel : public kiv::DspChain {};
class CueChannel : public kiv::DspChain {};
class HeadphoneChannel : public kiv::DspChain {};
class OutputChannel : public kiv::DspChain {};
class PreviewChannel : public kiv::DspChain {};
class SpeakerChannel : public kiv::DspChain {};
class ZoneChannel : public kiv::DspChain {};

#include "Rovuve/Core/ChannelRecorder.h"
