// The wash: a tempo-synchronised echo into which the channel is washed out.
// While off it passes the channel unchanged but keeps recording it, so that
// engaging it starts with echoes of the last seconds at once.
//
// Threads: the wash control writes off, beats, bpm, the echo time and the
// smoother targets on the main thread (single stores); process and
// setStreamInfo run on the audio thread. The recording buffers (two times
// 1536100 frames, 34.8 s at 44.1 kHz) are allocated at creation, never on the
// audio thread. Never locks or throws; non-finite input is recorded as
// silence so that it cannot circle in the feedback loop.
// Ownership: kiv::refcounted, held by the sweep node's chain and the wash
// control; the engine is owned by the node.
#pragma once

#include "Rovuve/Audio/Dsp.h"
#include "Rovuve/Audio/SmoothedValue.h"

#include <atomic>
#include <memory>

class EchoEngine
{
public:
    static constexpr int32_t kRecordingFrames = 1536100;
    static constexpr float kDefaultEchoMs = 500.0f;
    static constexpr float kDelayCrossfadeSeconds = 0.018f;

    EchoEngine();

    // Settles everything for a new rate; the target delay becomes half a
    // second and a 36 ms transition runs before it is adopted.
    void reset(float rate);
    // Main thread: echo time in ms, converted to a target delay in samples.
    void setEchoTime(float ms);
    // AUDIO THREAD: one stereo frame.
    void process(float inLeft, float inRight, float& outLeft, float& outRight);
    // AUDIO THREAD: records without echoing (the wash while it is off).
    void record(float left, float right);
    // Only while no audio thread runs the engine (construction, tests).
    void clearRecording();
    // Main thread: the recording is forgotten at the start of the next
    // processed block. The audio thread may be inside a block that reads the
    // lines, so the main thread never writes them itself.
    void requestClear() { m_clearRequested.store(true, std::memory_order_release); }
    bool clearPending() const { return m_clearRequested.load(std::memory_order_acquire); }
    // AUDIO THREAD: carries out a requested clear. Frames recorded before it
    // read as silence from then on, without touching the 12 MB of lines.
    void applyPendingClear();

    float rate = 44100.0f;
    int32_t currentDelay = 0;
    int32_t previousDelay = 0;
    int32_t targetDelay = 22050;
    float echoTimeMs = kDefaultEchoMs;
    SmoothedValue feedback;
    SmoothedValue echoDry;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float changePosition = -1.0f;
    float changeStep = 0.0f;
    int32_t writeIndex = 0;

private:
    float read(const float* buffer, int32_t delay) const;

    void advanceWrite();

    std::unique_ptr<float[]> m_left;
    std::unique_ptr<float[]> m_right;
    // Frames written since the last clear, capped at the line length; older
    // positions hold audio from before the clear and read as 0.
    int32_t m_validFrames = 0;
    std::atomic<bool> m_clearRequested{false};
};

class ChannelWash : public kiv::Dsp
{
public:
    ChannelWash();

    // AUDIO THREAD
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    // Returns the wash to off, with 1.0 beat at 120 BPM.
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread: the echo length follows beats and bpm.
    void setTempo(float beatsPerMinute);
    void setBeats(float echoBeats);
    // Main thread: drop the echo tail (see EchoEngine::requestClear).
    void requestClear() { echo.requestClear(); }

    float beats = 1.0f;
    float bpm = 120.0f;
    float sampleRate = 44100.0f;
    bool off = true;
    SmoothedValue dry;
    SmoothedValue wet;
    EchoEngine echo;

private:
    void applyEchoTime();
};
