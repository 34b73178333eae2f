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

// The recording tap of the mixer. The audio thread hands it every block of
// the recorded pair; while recording it counts the frames it was given (the
// recorder's file writer drains them on its own thread).
// AUDIO THREAD: process never allocates or locks.
class ChannelRecorder : public kiv::refcounted
{
public:
    enum State : int { Idle = 0, Armed = 1, Recording = 2 };

    void process(const StereoPair& input, int32_t frames);
    void setStreamInfo(vxStreamInfo* info);
    // Main thread, from the mixer control's update.
    void periodic() {}

    int state() const { return m_state.load(); }
    void setState(int state) { m_state.store(state); }
    int64_t framesWritten() const { return m_frames.load(std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_state{Idle};
    std::atomic<int64_t> m_frames{0};
    std::atomic<double> m_sampleRate{0.0};
};
