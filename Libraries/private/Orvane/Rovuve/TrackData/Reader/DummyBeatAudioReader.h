// The reader of an empty deck: silence and fixed answers (every beat in
// range, before the start and at the end). One instance, made at program
// start, is installed wherever no track is loaded.
//
// Threads: any; it holds no state. Owner: the shared instance.
#pragma once

#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <memory>

class DummyBeatAudioReader final : public BeatAudioReaderBase
{
public:
    // The program-wide instance. Copying the pointer on the audio thread only
    // counts a reference; the instance itself is made before main runs.
    static const std::shared_ptr<DummyBeatAudioReader>& instance();

    // Writes silence: the deck mixes what it gets.
    void renderFrame(const double& beat, int channels, float* out) override
    {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
    }
    void skipFrame(const double& beat) override {}
    void setSampleRate(const double& rate) override {}
    double sampleRate() const override { return 44100.0; }
    double sourceSampleRate() const override { return 44100.0; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override {}
    kiv::refptr<BeatGrid> beatGrid() const override { return nullptr; }
    // One fifth of a second's frame at 44.1 kHz, in beats.
    double endBeat() const override { return 1.0 / (5.0 * 44100.0); }
    double length() const override { return 0.1; }
    double samplePosition() const override { return 0.0; }
    double beatPosition() const override { return 0.0; }
    bool isPastEnd() const override { return true; }
    double firstBeat() const override { return 0.0; }
    double lastBeat() const override { return 0.0; }
    bool isBeforeStart(const double& beat) const override { return true; }
    bool isAtEnd(const double& beat) const override { return true; }
    bool isBeatInRange(double beat) const override { return true; }
    void prefetch(const int& head, double beat) override {}
    bool isAvailable(const int& head, double beat) override { return true; }
    bool wake(double beat) override { return false; }
    std::shared_ptr<ElastiqueFader> stretcher() const override { return nullptr; }
    void setMuted(bool muted) override {}
    bool isMuted() const override { return false; }
    unsigned muteFadeFrames() const override { return 0; }
    double updateBeatRange() override { return 0.0; }
    std::pair<double, double> beatRange() const override { return {0.0, 0.0}; }
};
