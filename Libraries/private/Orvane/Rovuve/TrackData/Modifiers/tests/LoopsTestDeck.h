// A deck's position-modifier stack over a reader that answers from a fixed
// beat range, for driving the loop, roll, slicer and cue modifiers frame by
// frame. Requests are dispatched at once, as the audio pass would deliver
// them, so a test reads the answer straight from the request.
#pragma once

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include "kivUtils/Refcounted.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace loopstest {

class RangeReader final : public BeatAudioReaderBase
{
public:
    struct Prefetch {
        int head = 0;
        double beat = 0.0;
    };

    RangeReader(double first, double last) : m_first(first), m_last(last) {}

    void renderFrame(const double&, int channels, float* out) override
    {
        for (int c = 0; c < channels; ++c)
            out[c] = 0.0f;
    }
    void skipFrame(const double&) override {}
    void setSampleRate(const double& rate) override { m_rate = rate; }
    double sampleRate() const override { return m_rate; }
    double sourceSampleRate() const override { return m_rate; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override { m_grid = std::move(grid); }
    kiv::refptr<BeatGrid> beatGrid() const override { return m_grid; }
    double endBeat() const override { return m_last; }
    double length() const override { return m_last * m_rate; }
    double samplePosition() const override { return 0.0; }
    double beatPosition() const override { return 0.0; }
    bool isPastEnd() const override { return false; }
    double firstBeat() const override { return m_first; }
    double lastBeat() const override { return m_last; }
    bool isBeforeStart(const double& beat) const override { return beat <= m_first; }
    bool isAtEnd(const double& beat) const override { return beat >= m_last; }
    bool isBeatInRange(double beat) const override { return m_first <= beat && beat <= m_last; }
    void prefetch(const int& head, double beat) override
    {
        if (m_prefetchCount < m_prefetches.size())
            m_prefetches[m_prefetchCount++] = {head, beat};
    }
    bool isAvailable(const int&, double) override { return true; }
    bool wake(double) override { return true; }
    std::shared_ptr<ElastiqueFader> stretcher() const override { return nullptr; }
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    unsigned muteFadeFrames() const override { return m_fadeFrames; }
    double updateBeatRange() override { return m_last; }
    std::pair<double, double> beatRange() const override { return {m_first, m_last}; }

    std::vector<Prefetch> prefetches() const
    {
        return {m_prefetches.begin(), m_prefetches.begin() + static_cast<std::ptrdiff_t>(m_prefetchCount)};
    }
    void clearPrefetches() { m_prefetchCount = 0; }
    // Frames the mute fade-out lasts after a stop.
    unsigned m_fadeFrames = 0;

private:
    double m_first;
    double m_last;
    double m_rate = 44100.0;
    kiv::refptr<BeatGrid> m_grid;
    bool m_muted = true;
    std::array<Prefetch, 256> m_prefetches{};
    std::size_t m_prefetchCount = 0;
};

class TestDeck
{
public:
    // With the default tempo of 120 BPM the play head moves 1/16384 beat a
    // frame, exact in binary, so wrap frames can be counted exactly.
    static constexpr double kSampleRate = 32768.0;
    static constexpr double kBeatsPerFrame = 1.0 / 16384.0;

    explicit TestDeck(double firstBeat = 0.0, double lastBeat = 1000.0);
    ~TestDeck();

    PositionModifierStack& stack() { return *m_stack; }
    RangeReader& reader() { return *m_reader; }

    template <class E>
    E& send(E& event)
    {
        m_stack->eventManager().dispatchImmediate(event);
        return event;
    }
    template <class E>
    E send(E&& event)
    {
        m_stack->eventManager().dispatchImmediate(event);
        return std::move(event);
    }

    // Value 8: a step of one beat; 0 switches the quantiser off.
    void quantize(double value);
    // A user jump (through the jump modifier) to beat.
    void jumpTo(double beat);
    void play();
    void stop();
    void reverse(bool on);
    void steps(long frames);
    double position() const { return m_stack->position(); }

private:
    kiv::refptr<PositionModifierStack> m_stack;
    std::shared_ptr<RangeReader> m_reader;
};

constexpr double kFrame = TestDeck::kBeatsPerFrame;

// Immediate and deferred announcements of the modifiers, in arrival order.
class Announcements
{
public:
    explicit Announcements(EventManager& events);
    ~Announcements();

    std::vector<bool> loopActive;
    std::vector<kivDj::LoopRegion> loopChanged;
    std::vector<bool> rollActive;
    std::vector<kivDj::LoopRegion> activeSlice;
    std::vector<kivDj::LoopRegion> slicerLoop;
    int forceToFixed = 0;
    std::vector<bool> cueState;
    std::vector<TimeStretchingEvents::CreatePreBufferAt> prebuffer;
    std::vector<kivDj::LoopRegion> reportedSlicerLoop;
    std::vector<unsigned> reportedSlot;

private:
    void onLoopActive(const LoopEvents::ActiveChangedEvent& e) { loopActive.push_back(e.value); }
    void onLoopChanged(const LoopEvents::LoopChanged& e) { loopChanged.push_back(e.loop); }
    void onRollActive(const LoopRollEvents::ActiveChanged& e) { rollActive.push_back(e.active); }
    void onActiveSlice(const SlicerEvents::ActiveSliceLoopChanged& e) { activeSlice.push_back(e.loop); }
    void onSlicerLoop(const SlicerEvents::LoopChanged& e) { slicerLoop.push_back(e.loop); }
    void onForceToFixed(const SlicerEvents::ForceToFixed&) { ++forceToFixed; }
    void onCueState(const CueEvents::StateChanged& e) { cueState.push_back(e.value); }
    void onPrebuffer(const TimeStretchingEvents::CreatePreBufferAt& e) { prebuffer.push_back(e); }
    void onReportedSlicerLoop(const SlicerEvents::LoopChanged& e) { reportedSlicerLoop.push_back(e.loop); }
    void onReportedSlot(const SlicerEvents::ActiveSliceChanged& e) { reportedSlot.push_back(e.value); }

    template <bool Add>
    void subscribeAll();

    EventManager& m_events;
};

} // namespace loopstest
