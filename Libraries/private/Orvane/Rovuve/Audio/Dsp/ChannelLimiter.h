// The mixer's look-ahead peak limiter with a soft knee: the signal is delayed
// by 1.4 ms while a peak envelope with hold drives the gain, so the gain has
// started to fall before the peak reaches the output.
//
// Threads: the limiter control writes the targets, releaseMs/releaseTarget or
// enabled from the main thread, each one 8- or 32-bit store, then `changing`;
// process and setStreamInfo run on the audio thread. The delay line is sized
// for the highest supported rate at construction, so a stream change (which
// the chain may apply on the audio thread) never allocates. process never
// allocates, locks or throws; non-finite input samples are taken as silence,
// so they reach neither the envelope nor the delay line.
// Ownership: kiv::refcounted, held by the limiter control and the mixer chain.
#pragma once

#include "Rovuve/Audio/Dsp.h"

#include <atomic>
#include <cstdint>

class ChannelLimiter : public kiv::Dsp
{
public:
    static constexpr int kLinToDbEntries = 32768;
    static constexpr int kLinToDbLast = 32766;
    static constexpr int kDbToLinEntries = 1024;
    static constexpr int kDbToLinLast = 1022;
    static constexpr float kDbToLinCentre = 511.0f;
    static constexpr float kDbToLinPerDb = 5.11f;
    static constexpr float kLookaheadMs = 1.4f;
    // 1.4 ms at 192 kHz is 268 samples.
    static constexpr int32_t kMaxDelayFrames = 512;
    static constexpr float kMinimumKneeDb = 0.01f;
    // Flags-word bits shared with the chain.
    static constexpr int32_t kFlagInputSilent = 1;
    static constexpr int32_t kFlagOutputSilent = 2;

    ChannelLimiter();

    // AUDIO THREAD. context carries the first frame index (0 when null).
    void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                 int32_t* flags, void* context) override;
    void update() override {}
    void syncChanged(int32_t, double) override {}
    bool setStreamInfo(vxStreamInfo* info) override;

    // Main thread, for the control: release as a time, and switching on (which
    // restarts the parameters from their neutral values).
    void setReleaseMs(float ms);
    void setEnabled(bool on);

    float dbFromLinear(float linear) const;
    float linearFromDb(float db) const;
    int32_t delayLength() const { return m_delayLength; }
    int32_t holdReset() const { return m_holdReset; }
    int32_t holdBits() const { return m_holdBits; }

    // Targets and state read by the control and the tests.
    float thresholdTarget = 0.0f;
    float softKneeTarget = 0.1f;
    float makeUpTarget = 0.0f;
    float releaseMs = 30.0f;
    float releaseTarget = 0.0f;
    bool enabled = true;
    bool changing = false;

    float threshold = 0.0f;
    float softKnee = 0.1f;
    float makeUpGain = 0.0f;
    float gain = 1.0f;
    float envelope = 0.0f;
    // The gain at the end of the last limited block, for the reduction display
    // on the main thread (gain itself belongs to the audio thread).
    std::atomic<float> shownGain{1.0f};

private:
    void computeTimeConstants(float sampleRate);
    void deriveLevels();
    float targetGain() const;
    // AUDIO THREAD: one frame through detector, delay line and gain.
    void limitFrame(float& left, float& right);
    void passFrame(float& left, float& right);

    float m_linToDb[kLinToDbEntries];
    float m_linToDbLow = 8.913e-4f;
    float m_linToDbHigh = 11.220185f;
    float m_linToDbScale = 0.0f;
    float m_dbToLin[kDbToLinEntries];
    float m_delay[2][kMaxDelayFrames] = {};
    int32_t m_delayLength = 61;
    int32_t m_writeIndex = 0;
    float m_envelopeReleaseMs = 30.0f;
    float m_envelopeDecay = 0.0f; // u
    float m_holdMs = 30.0f;
    int32_t m_holdCounter = 0;
    int32_t m_holdReset = 0;
    int32_t m_holdBits = 0;
    float m_thresholdLinear = 1.0f;
    float m_makeUpLinear = 1.0f;
    float m_kneeLowLinear = 1.0f;
    float m_kneeHighLinear = 1.0f;
    float m_kneeQuadratic = -2.5f;
    float m_kneeLinear = -0.5f;
    float m_kneeConstant = -0.025f;
    float m_attackMs = 0.2f;
    float m_attack = 0.0f;          // g
    float m_releaseOneMinus = 0.0f; // 1 - m
    float m_rate = 44100.0f;
};
