// The per-channel float buffer record and the mix-bus tap through which one
// chain's output reaches another chain with a per-channel gain.
//
// AudioDelegate: created and configured on the editor thread; the producing
// chain renders into its buffer and the consuming chain mixes it on the audio
// thread. mixInto never allocates or locks. Gains are single floats written
// by controls and read by the audio thread.
#pragma once

#include "kivUtils/Refcounted.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One sample array per channel. Owned by whoever holds it.
struct MultiChannelBuffer {
    MultiChannelBuffer(int32_t channelCount, int32_t frames);
    ~MultiChannelBuffer();
    MultiChannelBuffer(const MultiChannelBuffer&) = delete;
    MultiChannelBuffer& operator=(const MultiChannelBuffer&) = delete;

    // Grows to at least frames per channel (never on the audio thread while a
    // pass may use the buffer), then zeroes every channel.
    void reserve(int32_t frames);
    // AUDIO THREAD safe: zeroes every channel over its capacity.
    void clear();
    void destroy();

    float** channels = nullptr;
    int32_t capacity = 0;
    int32_t channelCount = 0;
};

namespace kiv {

class AudioDelegate : public refcounted
{
public:
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kInitialFrames = 1024;
    static constexpr float kSettleDistance = 1e-4f;

    AudioDelegate();
    ~AudioDelegate() override;

    // AUDIO THREAD: adds the buffer into output with the (ramping) gains.
    void mixInto(int32_t channelCount, float** output, int32_t frames);

    MultiChannelBuffer& buffer() { return m_buffer; }
    void setTargetGain(int32_t channel, float gain);
    float targetGain(int32_t channel) const;
    float currentGain(int32_t channel) const;
    void setRampStep(float step) { m_rampStep.store(step, std::memory_order_relaxed); }
    float rampStep() const { return m_rampStep.load(std::memory_order_relaxed); }

private:
    MultiChannelBuffer m_buffer;
    std::vector<std::atomic<float>> m_targetGains;
    std::vector<float> m_currentGains;
    std::atomic<float> m_rampStep{0.0f};
};

} // namespace kiv
