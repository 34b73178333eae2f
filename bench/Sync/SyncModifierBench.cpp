// The cost of beat sync per audio block with four synced decks: deck 1 is the
// group's master (SyncAsMaster, then it fills the group's sync information),
// decks 2 to 4 follow in beat mode a little out of phase, so every block
// computes a speed correction (the beat grid's conversions included) and
// sends it. Between blocks each stack plays its 256 frames untimed; only the
// sync events of the block are timed, in CPU time of the benchmark thread.
// The counters give the mean, p99, p99.9 and largest time of the four decks'
// sync work as fractions of the block's length in real time (256 / 44100 s).
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/SyncModifier.h"
#include "Rovuve/TrackData/Reader/BeatAudioReaderBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kBlockFrames = 256;
constexpr double kRate = 44100.0;
constexpr double kBlockSeconds = kBlockFrames / kRate;
constexpr int kDecks = 4;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A silent track of a thousand beats: the sync work asks only about its end.
class SilentReader final : public BeatAudioReaderBase
{
public:
    void renderFrame(const double&, int channels, float* out) override { std::fill(out, out + channels, 0.0f); }
    void skipFrame(const double&) override {}
    void setSampleRate(const double& rate) override { m_rate = rate; }
    double sampleRate() const override { return m_rate; }
    double sourceSampleRate() const override { return kRate; }
    void setBeatGrid(kiv::refptr<BeatGrid> grid) override { m_grid = std::move(grid); }
    kiv::refptr<BeatGrid> beatGrid() const override { return m_grid; }
    double endBeat() const override { return 1000.0; }
    double length() const override { return 1000.0 * 22050.0; }
    double samplePosition() const override { return 0.0; }
    double beatPosition() const override { return 0.0; }
    bool isPastEnd() const override { return false; }
    double firstBeat() const override { return 0.0; }
    double lastBeat() const override { return 1000.0; }
    bool isBeforeStart(const double& beat) const override { return beat <= 0.0; }
    bool isAtEnd(const double& beat) const override { return beat >= 1000.0; }
    bool isBeatInRange(double beat) const override { return beat >= 0.0 && beat <= 1000.0; }
    void prefetch(const int&, double) override {}
    bool isAvailable(const int&, double) override { return true; }
    bool wake(double) override { return true; }
    std::shared_ptr<ElastiqueFader> stretcher() const override { return nullptr; }
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    unsigned muteFadeFrames() const override { return 0; }
    double updateBeatRange() override { return 1000.0; }
    std::pair<double, double> beatRange() const override { return {0.0, 1000.0}; }

private:
    double m_rate = kRate;
    kiv::refptr<BeatGrid> m_grid;
    bool m_muted = false;
};

kiv::refptr<BeatGrid> grid120()
{
    std::vector<BeatAnchor> anchors{{0.0, 0, 1000}, {1000 * 22050.0, 1000, 0}};
    return kiv::makeRef<BeatGrid>(std::move(anchors), kRate, 1000 * 22050.0);
}

struct Deck
{
    explicit Deck(int index, double start)
        : stack(kiv::makeRef<PositionModifierStack>(index, kDecks))
        , reader(std::make_shared<SilentReader>())
    {
        stack->setSampleRate(kRate);
        EventManager& events = stack->eventManager();
        StackEvents::SetDeckIndex own;
        own.deckIndex = index;
        events.dispatchDeferred(own);
        StackEvents::Start begin;
        begin.beatGrid = grid120();
        begin.reader = reader;
        events.dispatchImmediate(begin);
        PlaybackEvents::PlaybackTempoChange tempo;
        tempo.tempo = 120.0;
        events.dispatchImmediate(tempo);
        SyncEvents::AnyOtherSyncedDeckPlaying others;
        others.value = true;
        events.dispatchImmediate(others);
        stack->shift(start, nullptr);
        PlaybackEvents::Play play;
        events.dispatchImmediate(play);
    }

    kiv::refptr<PositionModifierStack> stack;
    std::shared_ptr<SilentReader> reader;
};

void BM_FourSyncedDecks(benchmark::State& state)
{
    std::vector<std::unique_ptr<Deck>> decks;
    for (int d = 0; d < kDecks; ++d)
        decks.push_back(std::make_unique<Deck>(d, 16.0 + 0.003 * d));
    SyncEvents::CanHaveSlaves lead;
    lead.value = true;
    decks[0]->stack->eventManager().dispatchImmediate(lead);
    auto group = std::make_shared<kiv::SyncInfo>();
    group->tempo = 120.0;
    std::vector<double> times;
    times.reserve(std::size_t(state.max_iterations));
    std::array<float, 2 * kBlockFrames> buffer{};
    float* planes[2] = {buffer.data(), buffer.data() + kBlockFrames};

    for (auto _ : state) {
        const double start = threadSeconds();
        SyncEvents::SyncAsMaster master;
        master.SyncEvents::NumSamplesAspect::value = kBlockFrames;
        decks[0]->stack->eventManager().dispatchImmediate(master);
        SyncEvents::RequestMasterSyncInfo serve;
        serve.SyncEvents::SyncInfoAspect::value = group;
        decks[0]->stack->eventManager().dispatchImmediate(serve);
        for (int d = 1; d < kDecks; ++d) {
            SyncEvents::SyncAsSlave slave;
            slave.SyncEvents::SyncInfoAspect::value = group;
            slave.SyncEvents::SyncModeAspect::value = kiv::SyncDefinitions::BeatPhaseLock;
            slave.SyncEvents::NumSamplesAspect::value = kBlockFrames;
            decks[std::size_t(d)]->stack->eventManager().dispatchImmediate(slave);
        }
        times.push_back(threadSeconds() - start);
        state.PauseTiming();
        for (auto& deck : decks)
            deck->stack->renderBlock(planes, 2, kBlockFrames);
        // The slaves keep drifting a little, so each block corrects.
        for (int d = 1; d < kDecks; ++d)
            decks[std::size_t(d)]->stack->shift(0.001 * (d % 2 ? 1 : -1), nullptr);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, std::size_t(q * double(times.size())))]; };
    double sum = 0.0;
    for (double t : times)
        sum += t;
    state.counters["mean_of_block"] = sum / double(times.size()) / kBlockSeconds;
    state.counters["p99_of_block"] = at(0.99) / kBlockSeconds;
    state.counters["p999_of_block"] = at(0.999) / kBlockSeconds;
    state.counters["max_of_block"] = times.back() / kBlockSeconds;
    state.counters["corrections"] = decks[1]->stack->syncModifier()->sentSpeedCorrection();
}

} // namespace

BENCHMARK(BM_FourSyncedDecks)->Iterations(20000)->Unit(benchmark::kMicrosecond);
