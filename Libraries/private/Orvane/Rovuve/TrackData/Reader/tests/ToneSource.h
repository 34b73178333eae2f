// A deck's sample provider over audio held in memory: both provider
// interfaces, the direction mapping and the four-point interpolation of the
// streaming source, without its threads, so that reader tests are exact and
// repeatable.
#pragma once

#include "Rovuve/Loading/Streaming/DirectAccessSource.h"
#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/BeatGrid.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

class ToneSource final : public ElastiqueSampleProvider, public BeatAudioReaderSampleProvider
{
public:
    // Frame i of channel c is signal(i, c).
    ToneSource(double rate, int64_t frames, const std::function<float(int64_t, int)>& signal) : m_rate(rate)
    {
        for (int c = 0; c < 2; ++c) {
            m_samples[c].resize(static_cast<std::size_t>(frames));
            for (int64_t i = 0; i < frames; ++i)
                m_samples[c][static_cast<std::size_t>(i)] = signal(i, c);
        }
    }
    static ToneSource sine(double rate, double seconds, double hz, float amplitude = 0.5f)
    {
        return ToneSource(rate, static_cast<int64_t>(seconds * rate), [=](int64_t i, int) {
            return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        });
    }

    float at(int64_t frame, int channel) const
    {
        if (frame < 0 || frame >= static_cast<int64_t>(m_samples[0].size()))
            return 0.0f;
        return m_samples[channel][static_cast<std::size_t>(frame)];
    }

    void readBlock(float** channels, int numChannels, int64_t position, int frames) override
    {
        for (int i = 0; i < frames; ++i) {
            const auto frame = static_cast<int64_t>(m_translator.readPosition(static_cast<double>(position + i)));
            for (int c = 0; c < numChannels && c < 2; ++c)
                channels[c][i] = at(frame, c);
        }
    }
    bool readFrameAt(int64_t position, int count, float* out) override
    {
        const auto frame = static_cast<int64_t>(m_translator.readPosition(static_cast<double>(position)));
        for (int c = 0; c < count && c < 2; ++c)
            out[c] = at(frame, c);
        return true;
    }
    bool readInterpolated(int count, float* out, double position) override
    {
        const double h = m_translator.readPosition(position);
        const double m = std::floor(h);
        const auto frame = static_cast<int64_t>(m);
        const float v = static_cast<float>(h - m);
        const float w = v + 1.0f;
        for (int c = 0; c < count && c < 2; ++c) {
            const float y0 = at(frame - 1, c), y1 = at(frame, c), y2 = at(frame + 1, c), y3 = at(frame + 2, c);
            const float d1 = (y0 + y2) / 2.0f - y1;
            const float d2 = (y1 + y3) / 2.0f - y2;
            const float p = y0 + (y1 - y0 - d1) * w + d1 * w * w;
            const float q = y1 + (y2 - y1 - d2) * v + d2 * v * v;
            out[c] = (1.0f - v) * p + v * q;
        }
        return true;
    }
    double sampleRate() const override { return m_rate; }
    int lengthInFrames() const override { return static_cast<int>(m_samples[0].size()); }
    void request(double) override {}
    bool hasSource() const override { return true; }
    int numChannels() const override { return 2; }
    void setDirection(int mode, double pivot) override { m_translator.set(mode, pivot); }
    void prefetchSlot(int frame, int slot) override { lastPrefetch = {frame, slot}; }
    bool isReady(int frame, int slot) override { return frame < readyBelow; }
    bool isLoadedOrRequest(int frame) override
    {
        lastWake = frame;
        return true;
    }
    double sourceSampleRate() const override { return m_rate; }
    int channelCount() const override { return 2; }
    bool readInterpolatedAt(const double* position, int count, float* out) override
    {
        return readInterpolated(count, out, *position);
    }
    double lengthAsDouble() const override { return static_cast<double>(m_samples[0].size()); }
    double stretchPosition(double x) const override { return m_translator.stretchPosition(x); }

    std::pair<int, int> lastPrefetch{-1, -1};
    int lastWake = -1;
    int readyBelow = 1 << 30;

private:
    double m_rate;
    std::vector<float> m_samples[2];
    DirectionTranslator m_translator;
};

// Only the beat reader's interface: a provider the stretching stage cannot use.
class PlainSource final : public BeatAudioReaderSampleProvider
{
public:
    void prefetchSlot(int, int) override {}
    bool isReady(int, int) override { return true; }
    bool isLoadedOrRequest(int) override { return true; }
    bool readInterpolatedAt(const double*, int count, float* out) override
    {
        for (int c = 0; c < count; ++c)
            out[c] = 0.25f;
        return true;
    }
    double lengthAsDouble() const override { return 1000.0; }
    double sampleRate() const override { return 44100.0; }
    int numChannels() const override { return 2; }
};

namespace readertest {
constexpr double kRate = 44100.0;
// A 120 BPM grid at 44.1 kHz.
constexpr double kFramesPerBeat = 22050.0;

// 1000 beats of 120 BPM starting at frame offset.
inline kiv::refptr<BeatGrid> steadyGrid(double offset = 0.0)
{
    std::vector<BeatAnchor> anchors{{offset, 0, 1000}, {offset + 1000 * kFramesPerBeat, 1000, 0}};
    auto grid = kiv::makeRef<BeatGrid>(std::move(anchors), kRate, 1000 * kFramesPerBeat);
    grid->sampleOffset = offset;
    return grid;
}
} // namespace readertest
