// Small stand-ins for the modifier tests: a sample provider that logs the
// direction it is given, and a reader with a chosen beat range that hands out
// a stretch stage over that provider.
#pragma once

#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"
#include "Rovuve/TrackData/Reader/ElastiqueFader.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace stretchtest {

// Slots of the stack whose modifiers the tests name as the origin of a jump.
constexpr int kBeatGridSlot = 1;
constexpr int kJumpSlot = 2;
constexpr int kSlipModeSlot = 4;
constexpr int kLoopSlot = 8;
constexpr int kCueSlot = 9;

// A 441 Hz tone, so every read is defined; remembers setDirection calls.
class ToneProvider final : public ElastiqueSampleProvider
{
public:
    static constexpr double kRate = 44100.0;
    static constexpr int kLength = 44100 * 60;

    struct Direction {
        int mode;
        double pivot;
    };

    void readBlock(float** channels, int numChannels, int64_t position, int frames) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < frames; ++i)
                channels[c][i] = tone(static_cast<double>(position + i));
    }
    bool readFrameAt(int64_t position, int count, float* out) override
    {
        for (int c = 0; c < count; ++c)
            out[c] = tone(static_cast<double>(position));
        return true;
    }
    bool readInterpolated(int count, float* out, double position) override
    {
        for (int c = 0; c < count; ++c)
            out[c] = tone(position);
        return true;
    }
    double sampleRate() const override { return kRate; }
    int lengthInFrames() const override { return kLength; }
    void request(double) override {}
    bool hasSource() const override { return true; }
    int numChannels() const override { return 2; }
    void setDirection(int mode, double pivot) override
    {
        if (directions.size() < directions.capacity())
            directions.push_back({mode, pivot});
    }
    void prefetchSlot(int, int) override {}
    bool isReady(int, int) override { return true; }
    bool isLoadedOrRequest(int) override { return true; }
    double sourceSampleRate() const override { return kRate; }
    int channelCount() const override { return 2; }
    bool readInterpolatedAt(const double* position, int count, float* out) override
    {
        return readInterpolated(count, out, *position);
    }
    double lengthAsDouble() const override { return kLength; }

    // Reserved by the tests, so that the audio thread's calls never grow it.
    std::vector<Direction> directions;

private:
    static float tone(double frame) { return static_cast<float>(0.5 * std::sin(frame * 2.0 * M_PI * 441.0 / kRate)); }
};

// A reader that plays nothing but answers with a fixed beat range and hands
// out the stage it was given; records prefetch requests.
class RangeReader final : public BeatAudioReaderBase
{
public:
    RangeReader(double firstBeat, double lastBeat, std::shared_ptr<ElastiqueFader> stage)
        : m_first(firstBeat), m_last(lastBeat), m_stage(std::move(stage))
    {
    }

    void renderFrame(const double&, int channels, float* out) override
    {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
    }
    void skipFrame(const double&) override {}
    void setSampleRate(const double& rate) override { m_rate = rate; }
    double sampleRate() const override { return m_rate; }
    double sourceSampleRate() const override { return ToneProvider::kRate; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override { m_grid = std::move(grid); }
    kiv::refptr<BeatGrid> beatGrid() const override { return m_grid; }
    double endBeat() const override { return m_last; }
    double length() const override { return ToneProvider::kLength; }
    double samplePosition() const override { return 0.0; }
    double beatPosition() const override { return 0.0; }
    bool isPastEnd() const override { return false; }
    double firstBeat() const override { return m_first; }
    double lastBeat() const override { return m_last; }
    bool isBeforeStart(const double& beat) const override { return beat <= m_first; }
    bool isAtEnd(const double& beat) const override { return beat >= m_last; }
    bool isBeatInRange(double beat) const override { return m_first <= beat && beat <= m_last; }
    void prefetch(const int& head, double beat) override { prefetches.emplace_back(head, beat); }
    bool isAvailable(const int&, double) override { return true; }
    bool wake(double) override { return true; }
    std::shared_ptr<ElastiqueFader> stretcher() const override { return m_stage; }
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    unsigned muteFadeFrames() const override { return 0; }
    double updateBeatRange() override { return m_last; }
    std::pair<double, double> beatRange() const override { return {m_first, m_last}; }

    std::vector<std::pair<int, double>> prefetches;

private:
    double m_first;
    double m_last;
    std::shared_ptr<ElastiqueFader> m_stage;
    kiv::refptr<BeatGrid> m_grid;
    double m_rate = 44100.0;
    bool m_muted = true;
};

} // namespace stretchtest
