// Pull-model sample-rate converter: each call produces a fixed number of
// output frames and asks its source for exactly the input frames it needs.
//
// Owner: the combined ALSA device (one per device configuration). Called only
// from the audio thread that owns the device; allocates only in its
// constructor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kiv {

class Resampler
{
public:
    // Fills frameCount input frames at the given per-channel write positions.
    using Source = std::function<void(float* const* writePositions, uint32_t frameCount)>;

    enum Mode : uint32_t { Linear = 0, FourPoint = 1, FourPointClamped = 2, Nearest = 4 };

    static constexpr double kInt24Scale = 0.5 * 16777215.0;
    static constexpr int32_t kInt24Max = 8388607;

    // Throws std::runtime_error("Unknown interpolation mode selected!") for an
    // unsupported mode, and for channelCount < interleaveStride (the message
    // the device layer logs is "Number of output channels has to be >= number
    // of input channels!").
    Resampler(uint32_t channelCount, uint32_t interleaveStride, uint32_t framesPerCall, float sourceRate,
              float targetRate, Source source, uint32_t mode);
    virtual ~Resampler();

    // AUDIO THREAD
    void processFloat(float* const* outputs);
    // AUDIO THREAD. Throws std::runtime_error("not implemented!") in Nearest mode.
    void processInterleaved24(int32_t* output);

    uint32_t framesPerCall() const { return m_framesPerCall; }
    uint32_t lastFetched() const { return m_lastFetched; }
    float ratio() const { return m_ratio; }

private:
    uint32_t prepareFetch(float& startPosition);
    void fetch(uint32_t frames);
    void floatLinear(float* const* outputs);
    void floatNearest(float* const* outputs);
    void floatFourPoint(float* const* outputs);
    void floatFourPointClamped(float* const* outputs);
    void intFourPoint(int32_t* output);
    void intFourPointClamped(int32_t* output);
    float fourPoint(const float* h, uint32_t i, float u) const;
    template <class Store>
    void fourPointPass(Store&& store);

    std::function<void()> m_spareCallback;
    Source m_source;
    void (Resampler::*m_floatRoutine)(float* const*) = nullptr;
    void (Resampler::*m_integerRoutine)(int32_t*) = nullptr;
    float m_sourceRate;
    float m_targetRate;
    float m_ratio = 1.0f;
    float m_readPosition = 1.0f;
    std::vector<std::vector<float>> m_history;
    std::vector<float*> m_writePositions;
    uint32_t m_framesPerCall;
    uint32_t m_lastFetched = 0;
    uint32_t m_historyLength = 0;
    uint32_t m_channelCount;
    uint32_t m_interleaveStride;
    uint32_t m_keep = 4;
    uint32_t m_mode;
};

} // namespace kiv
