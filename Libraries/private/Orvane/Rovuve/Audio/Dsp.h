// The audio node of the in-house graph.
//
// Owner: held by kiv::refptr (chains, controls); the last release goes to the
// collector thread, never the audio thread. process() runs on the audio
// thread and must not allocate, lock or free; the enabled and bypass bytes are
// written by controls on other threads and read once per pass.
#pragma once

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <cstdint>

class vxStreamInfo;

namespace kiv {

// Two sample rates count as equal within 1e-5 relative difference.
bool sampleRatesMatch(float nodeRate, float chainRate);

class Dsp : public refcounted
{
public:
    static constexpr float kSmoothingRate = 32.0f;     // smoothing steps per second
    static constexpr float kIntervalSeconds = 0.2f;

    Dsp();
    ~Dsp() override;

    // AUDIO THREAD
    virtual void process(int32_t mode, float** input, int32_t channelCount, float** output, int32_t frames,
                         int32_t* flags, void* context) = 0;
    virtual void update() = 0;
    virtual void syncChanged(int32_t changeFlags, double beatDelta) = 0;
    virtual void keyChanged() {}
    // Main thread: the node is about to be disabled (a player ends what it
    // plays). Most nodes have nothing to end.
    virtual void stop() {}
    virtual bool setStreamInfo(vxStreamInfo* info);
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void reserved5() {}

    vxStreamInfo* streamInfo() const { return m_streamInfo; }
    float sampleRate() const { return m_sampleRate; }
    float inverseSampleRate() const { return m_inverseSampleRate; }
    float smoothingStep() const { return m_smoothingStep; }
    int32_t intervalLength() const { return m_intervalLength; }
    int32_t intervalPosition() const { return m_intervalPosition; }

    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed) != 0; }
    void setEnabled(bool on) { m_enabled.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool bypassRequested() const { return m_bypassRequested.load(std::memory_order_relaxed) != 0; }
    void setBypassRequested(bool on) { m_bypassRequested.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool bypassApplied() const { return m_bypassApplied.load(std::memory_order_relaxed) != 0; }
    void setBypassApplied(bool on) { m_bypassApplied.store(on ? 1 : 0, std::memory_order_relaxed); }

protected:
    int32_t m_intervalPosition = 0;
    int32_t m_intervalLength = 0;
    float m_smoothingStep = 0.0f;
    float m_sampleRate = 0.0f;
    float m_inverseSampleRate = 0.0f;
    vxStreamInfo* m_streamInfo = nullptr;

private:
    std::atomic<uint8_t> m_enabled{1};
    std::atomic<uint8_t> m_bypassApplied{0};
    std::atomic<uint8_t> m_bypassRequested{0};
};

} // namespace kiv
