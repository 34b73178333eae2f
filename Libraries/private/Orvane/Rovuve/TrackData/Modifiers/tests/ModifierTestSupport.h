// A recording stage for the position-modifier tests: a reader whose answers
// the test sets and which records what the stack asks of it (the beat of
// every rendered frame, skips, mutes), and a fixture that builds a stack at
// 48 kHz and starts a track on it.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace modifiers_test {

class RecordingReader final : public BeatAudioReaderBase
{
public:
    RecordingReader(double first, double last)
        : firstBeatValue(first)
        , lastBeatValue(last)
    {
        renderedBeats.reserve(1 << 16);
    }

    // The "audio" of a frame is its beat, so a test reads the play head off
    // the rendered output.
    void renderFrame(const double& beat, int channels, float* out) override
    {
        if (renderedBeats.size() < renderedBeats.capacity())
            renderedBeats.push_back(beat);
        for (int c = 0; c < channels; ++c)
            out[c] = static_cast<float>(beat);
    }
    void skipFrame(const double& beat) override { lastSkip = beat; ++skips; }
    void setSampleRate(const double& rate) override { rateValue = rate; }
    double sampleRate() const override { return rateValue; }
    double sourceSampleRate() const override { return 44100.0; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override { gridValue = std::move(grid); }
    kiv::refptr<BeatGrid> beatGrid() const override { return gridValue; }
    double endBeat() const override { return lastBeatValue; }
    double length() const override { return 1000.0; }
    double samplePosition() const override { return 0.0; }
    double beatPosition() const override { return 0.0; }
    bool isPastEnd() const override { return false; }
    double firstBeat() const override { return firstBeatValue; }
    double lastBeat() const override { return lastBeatValue; }
    bool isBeforeStart(const double& beat) const override { return beat <= firstBeatValue; }
    bool isAtEnd(const double& beat) const override { return beat >= lastBeatValue; }
    bool isBeatInRange(double beat) const override { return beat >= firstBeatValue && beat <= lastBeatValue; }
    void prefetch(const int& head, double beat) override
    {
        lastPrefetchHead = head;
        lastPrefetch = beat;
        ++prefetches;
    }
    bool isAvailable(const int& head, double beat) override
    {
        lastAvailabilityHead = head;
        return beat <= decodedUpTo;
    }
    bool wake(double) override { return wakes; }
    std::shared_ptr<ElastiqueFader> stretcher() const override { return nullptr; }
    void setMuted(bool muted) override
    {
        mutedValue = muted;
        ++muteCalls;
    }
    bool isMuted() const override { return mutedValue; }
    unsigned muteFadeFrames() const override { return fadeFrames; }
    double updateBeatRange() override { return lastBeatValue; }
    std::pair<double, double> beatRange() const override { return {firstBeatValue, lastBeatValue}; }

    double firstBeatValue;
    double lastBeatValue;
    double rateValue = 0.0;
    bool wakes = true;
    double decodedUpTo = std::numeric_limits<double>::infinity();
    int lastAvailabilityHead = -1;
    int prefetches = 0;
    int lastPrefetchHead = -1;
    double lastPrefetch = 0.0;
    unsigned fadeFrames = 0;
    bool mutedValue = true;
    int muteCalls = 0;
    int skips = 0;
    double lastSkip = 0.0;
    kiv::refptr<BeatGrid> gridValue;
    std::vector<double> renderedBeats;
};

// Receives what the stack reports to the idle side and the modifiers'
// announcements.
struct Reports {
    // Room enough that recording never allocates while a test watches the
    // audio side.
    Reports()
    {
        beats.reserve(256);
        slipEnds.reserve(256);
        playStates.reserve(256);
        pauses.reserve(256);
    }

    int reachedEnd = 0;
    std::vector<double> beats;
    std::vector<bool> slipEnds;
    std::vector<bool> playStates;
    int fadeOutStops = 0;
    std::vector<bool> pauses;
    int jumps = 0;

    void onReachedEnd(const StackEvents::ReachedEndEvent&) { ++reachedEnd; }
    void onBeatChanged(const StackEvents::BeatChanged& e) { beats.push_back(e.value); }
    void onSlipModeEnd(const SlipModeEvents::SlipModeEnd& e) { slipEnds.push_back(e.value); }
    void onPlayState(const PlaybackEvents::PlayStateChanged& e) { playStates.push_back(e.playing); }
    void onFadeOutStop(const MuteFadeOutEvents::Stop&) { ++fadeOutStops; }
    void onPause(const SlipModeEvents::SlipModePause& e) { pauses.push_back(e.value); }
    void onJump(const StackEvents::Jump&) { ++jumps; }
};

class StackFixture : public ::testing::Test
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr double kTempo = 120.0;
    // Beats per output frame at kTempo and kRate.
    static constexpr double kSpeed = kTempo / 60.0 / kRate;

    void SetUp() override
    {
        stack = kiv::makeRef<PositionModifierStack>(0, 4);
        reader = std::make_shared<RecordingReader>(-100.0, 1000.0);
        stack->setSampleRate(kRate);
        EventManager& events = stack->eventManager();
        events.addDeferredHandler(&reports, &Reports::onReachedEnd);
        events.addDeferredHandler(&reports, &Reports::onBeatChanged);
        events.addHandler(&reports, &Reports::onSlipModeEnd);
        events.addHandler(&reports, &Reports::onPlayState);
        events.addHandler(&reports, &Reports::onFadeOutStop);
        events.addHandler(&reports, &Reports::onPause);
        events.addHandler(&reports, &Reports::onJump);
    }

    void TearDown() override
    {
        EventManager& events = stack->eventManager();
        events.removeDeferredHandler(&reports, &Reports::onReachedEnd);
        events.removeDeferredHandler(&reports, &Reports::onBeatChanged);
        events.removeHandler(&reports, &Reports::onSlipModeEnd);
        events.removeHandler(&reports, &Reports::onPlayState);
        events.removeHandler(&reports, &Reports::onFadeOutStop);
        events.removeHandler(&reports, &Reports::onPause);
        events.removeHandler(&reports, &Reports::onJump);
    }

    // A track with a grid of its own (not the stack's empty one).
    void startTrack(kiv::refptr<BeatGrid> grid = BeatGrid::create())
    {
        StackEvents::Start start;
        start.beatGrid = std::move(grid);
        start.reader = reader;
        send(start);
    }

    template <class E>
    E send(E event)
    {
        stack->eventManager().dispatchImmediate(event);
        return event;
    }

    void tempo(double bpm)
    {
        PlaybackEvents::PlaybackTempoChange change;
        change.tempo = bpm;
        send(change);
    }

    bool play(bool forced = false)
    {
        PlaybackEvents::Play request;
        request.forced = forced;
        return send(request).accepted;
    }

    void frames(int count)
    {
        std::array<float, 2 * 512> buffer{};
        while (count > 0) {
            const int n = count < 512 ? count : 512;
            float* planes[2] = {buffer.data(), buffer.data() + 512};
            stack->renderBlock(planes, 2, n);
            count -= n;
        }
    }

    void direction(int value, bool bleep = false)
    {
        PlaybackEvents::DirectionChange change;
        change.direction = value;
        change.bleep = bleep;
        send(change);
    }

    kiv::refptr<PositionModifierStack> stack;
    std::shared_ptr<RecordingReader> reader;
    Reports reports;
};

} // namespace modifiers_test
