// The audio side of a deck's scratch controls, per block of 256 frames at
// 44.1 kHz, against a deck that only sums what it receives:
// - JogScratch: the wheel held, one turn step arriving every block.
// - MousePausedMove: drags moving the paused deck, one per block.
// - PlatterPlaying: the motorised platter turning at 33 1/3 rpm with the
//   motor on and the deck playing, one platter report per block.
// "rt_fraction" is the block's time over its real-time length (5.8 ms);
// a deck's scratch side should stay far below 0.01.
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Transport/JogWheelScratchControl.h"
#include "Rovuve/Transport/MotorizedPlatterScratchControl.h"
#include "Rovuve/Transport/MouseScratchControl.h"
#include "Rovuve/Transport/ScratchDispatcher.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>

namespace {

constexpr unsigned kBlock = 256;
constexpr double kRate = 44100.0;

class SummingDeck : public ScratchReceiver, public kiv::refcounted
{
public:
    double moved = 0.0;
    void startScratch() override {}
    int32_t setScratchSource(const void*, int32_t) override { return 0; }
    void stopScratch() override {}
    void startRampUp() override {}
    void stopRampUp() override {}
    void startRampDown() override {}
    void stopRampDown() override {}
    void startNudge() override {}
    void stopNudge() override {}
    void nudge(double) override {}
    void stopMovePaused() override {}
    void startMovePaused() override {}
    void endPhaseMove() override {}
    void beginPhaseMove() override {}
    void addPhaseMove(double) override {}
    void endLoopInMove() override {}
    void beginLoopInMove() override {}
    void addLoopInMove(double) override {}
    void endLoopOutMove() override {}
    void beginLoopOutMove() override {}
    void addLoopOutMove(double) override {}
    void setScratchParameter(int32_t, double) override {}
    void setScratchControlAudioInterface(ScratchControlAudioInterface*) override {}
    void setScratchBuffer(const double* values, int count) override
    {
        for (int i = 0; i < count; ++i)
            moved += values[i];
    }
};

struct Deck
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    kiv::refptr<StateNode> node = kiv::makeRef<StateNode>(rovuve.get(), "Deck1", map);
    kiv::refptr<SummingDeck> deck = kiv::makeRef<SummingDeck>();
    kiv::refptr<ScratchDispatcher> dispatcher = kiv::makeRef<ScratchDispatcher>(node.get(), map);
    kiv::refptr<JogWheelScratchControl> jog =
        kiv::makeRef<JogWheelScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1", nullptr);
    kiv::refptr<MouseScratchControl> mouse = kiv::makeRef<MouseScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1");
    kiv::refptr<MotorizedPlatterScratchControl> platter;

    explicit Deck(bool withPlatter)
    {
        dispatcher->addControl(jog);
        dispatcher->addControl(mouse);
        if (withPlatter) {
            platter = kiv::makeRef<MotorizedPlatterScratchControl>(dispatcher.get(), map, "/Rovuve/Deck1");
            dispatcher->addControl(platter, true);
        }
        dispatcher->setSampleRate(kRate);
        dispatcher->attach(deck);
    }
    ~Deck() { dispatcher->attach({}); }
    ExternalControllerTranslator* delta(const char* name)
    {
        return dynamic_cast<ExternalControllerTranslator*>(
            map->getProperty(std::string("/Rovuve/Deck1/") + name)->getTranslator().get());
    }
    void setOn(const char* name, bool on)
    {
        map->getProperty(std::string("/Rovuve/Deck1/") + name)->getTranslator<TwoStateTranslator>()->setIndex(on);
    }
};

// Runs the blocks; feed() writes the block's input first (outside the
// timing, as the controller's thread would).
template <class Feed>
void runBlocks(benchmark::State& state, Deck& deck, Feed feed)
{
    double spent = 0.0;
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        feed(blocks);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        deck.dispatcher->process(kBlock, 1.0);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
    }
    benchmark::DoNotOptimize(deck.deck->moved);
    state.counters["rt_fraction"] = blocks ? spent / double(blocks) / (kBlock / kRate) : 0.0;
}

void JogScratch(benchmark::State& state)
{
    Deck deck(false);
    deck.setOn("ExternalScratchWheelTouch", true);
    ExternalControllerTranslator* move = deck.delta("ExternalScratchWheelMove");
    runBlocks(state, deck, [&](long block) {
        move->incValue(block % 64 < 32 ? 116.0f : -116.0f, 0.0f, 0.0f, false, false, double(block) * kBlock / kRate);
    });
}
BENCHMARK(JogScratch);

void MousePausedMove(benchmark::State& state)
{
    Deck deck(false);
    deck.dispatcher->onPlayStateChanged(2);
    ExternalControllerTranslator* drag = deck.delta("MouseScratchOrNudge");
    runBlocks(state, deck, [&](long block) {
        drag->incValue(block % 64 < 32 ? 0.5f : -0.5f, 0.0f, 0.0f, false, false, 0.0);
    });
}
BENCHMARK(MousePausedMove);

void PlatterPlaying(benchmark::State& state)
{
    Deck deck(true);
    deck.setOn("ExternalPlatterLayerActive", true);
    deck.setOn("ExternalPlatterMotorOn", true);
    deck.dispatcher->onPlayStateChanged(4);
    const kiv::refptr<Translator> move = deck.map->getProperty("/Rovuve/Deck1/MotorizedPlatterMove")->getTranslator();
    runBlocks(state, deck, [&](long) {
        // 33 1/3 rpm: 200 degrees a second, reported once a block.
        QMetaObject::invokeMethod(move.get(), "setValue", Q_ARG(double, 200.0 * kBlock / kRate),
                                  Q_ARG(double, 0.0), Q_ARG(double, 1000.0 * kBlock / kRate));
        deck.dispatcher->update();
    });
}
BENCHMARK(PlatterPlaying);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
