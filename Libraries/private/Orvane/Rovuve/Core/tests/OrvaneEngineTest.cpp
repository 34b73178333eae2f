// The engine object: its idle pass on the 35 ms timer, and its audio
// callback over a four-deck console.
#include "Rovuve/Core/OrvaneEngine.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Core/Mixer.h"
#include "Rovuve/Core/MixerChannelControl.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>

namespace {

using coretest::ToneSource;

struct EngineFixture : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;

    void build(int decks, bool internal)
    {
        auto config = coretest::consoleConfiguration(decks, internal);
        // Every strip at unity: no trim, no EQ, no crossfader, no limiter.
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter"})
            config[key] = "false";
        map = coretest::makeMap(config);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->initialize();
        engine->setAudioFormat(44100, 256);
        for (int d = 1; d <= decks; ++d)
            map->getProperty("/Rovuve/Mixer/Channel" + std::to_string(d) + "/Volume/Level")
                ->getTranslator<IntegerTranslator>()
                ->setUnnormalized(127);
        map->getProperty("/Rovuve/Mixer/Output/Volume/Level")->getTranslator<IntegerTranslator>()->setUnnormalized(127);
    }
    std::vector<kiv::refptr<ToneSource>> placeTones()
    {
        std::vector<kiv::refptr<ToneSource>> tones;
        for (unsigned d = 0; d < engine->deckCount(); ++d) {
            tones.push_back(kiv::makeRef<ToneSource>(0.125f * float(1u << d), 0.0f));
            // The deck control registered its track deck as the channel's
            // source; the tone takes the source slot in its place.
            engine->mixerControl()->channelControl(d)->channel()->setElement(tones.back(),
                                                                             MixerChannelControl::SourceSlot);
        }
        return tones;
    }
    bool silentProperty()
    {
        return map->getProperty("/Rovuve/Silent")->getTranslator<TwoStateTranslator>()->state();
    }
};

struct CountingReceiver : OrvaneTimer::TimeReceiver
{
    using TimeReceiver::TimeReceiver;
    void timeUpdated(OrvaneTimer*, double, double) override { ++passes; }
    int passes = 0;
};

TEST_F(EngineFixture, TicksDeliverReceiversAndPostedTasks)
{
    build(2, false);
    EXPECT_TRUE(map->getProperty("/Rovuve/OrvaneInitialized")->getTranslator<TwoStateTranslator>()->state());
    CountingReceiver receiver(timer.get());
    timer->addReceiver(&receiver);
    std::vector<int> tasks;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            timer->postTask([&tasks, i] { tasks.push_back(i); });
    });
    poster.join();
    ASSERT_TRUE(kiv::testing::waitFor([&] { return receiver.passes >= 3 && tasks.size() == 3; }));
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2}));
    timer->removeReceiver(&receiver);
}

// The count reaches the state map at every pass; the log gets one line a
// minute, only for a minute in which the count grew, with that minute's and
// the whole count. The passes below run on their own clock, minutes ahead of
// the engine's start, so that the engine's own idle pass stays out of it.
TEST_F(EngineFixture, MissedDeadlinesAreLoggedOnceAMinuteWhileTheyGrow)
{
    build(2, true);
    const kiv::refptr<Property> shown = map->getProperty(OrvaneEngine::kMissedDeadlinesPath);
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::now() + 10min;
    struct Pass {
        std::chrono::seconds at;
        int newMisses;
        const char* line; // the line this pass logs; null: none
    };
    const Pass passes[] = {
        {0s, 0, nullptr},                 // a quiet minute passed: no line
        {10s, 3, nullptr},                // misses, but the minute is not over
        {59s, 0, nullptr},
        {61s, 0, "Missed audio deadlines in the last minute: 3 (3 since start)"},
        {62s, 1, nullptr},                // counts for the next minute
        {120s, 0, nullptr},               // not yet a minute since the last line
        {122s, 1, "Missed audio deadlines in the last minute: 2 (5 since start)"},
        {190s, 0, nullptr},
        {300s, 0, nullptr},               // a minute without misses: silent
    };
    uint64_t total = 0;
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.at.count());
        for (int i = 0; i < pass.newMisses; ++i)
            engine->outputDeadlineMissed();
        total += uint64_t(pass.newMisses);
        kiv::testing::LogCapture log;
        engine->publishMissedDeadlines(t0 + pass.at);
        const int lines = log.count(QStringLiteral("Missed audio deadlines"));
        if (pass.line) {
            EXPECT_EQ(lines, 1);
            EXPECT_EQ(log.count(QtWarningMsg, QString::fromUtf8(pass.line)), 1) << log.texts().join('\n').toStdString();
        } else {
            EXPECT_EQ(lines, 0) << log.texts().join('\n').toStdString();
        }
        EXPECT_EQ(shown->getTranslator<IntegerTranslator>()->getUnnormalized(), float(total));
    }
}

TEST_F(EngineFixture, SaveStateWritesTheEngineTreeEachTimeItIsTriggered)
{
    build(2, false);
    QTemporaryDir dir;
    map->getProperty("/Client/Locations/StatePath")->set(State::makeStringLiteral(dir.path().toUtf8().constData()), true);
    const QString file = dir.filePath(OrvaneEngine::kStateFileName);
    auto trigger = map->getProperty("/Rovuve/SaveState")->getTranslator<TwoStateTranslator>();
    for (int i = 0; i < 2; ++i) {
        QFile::remove(file);
        trigger->sendTrue();
        trigger->sendFalse();
        ASSERT_TRUE(QFile::exists(file)) << i;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Mixer"));
}

TEST_F(EngineFixture, FourDecksRenderOnTheChannelThreadsIntoTheMainOutput)
{
    build(4, true);
    auto tones = placeTones();
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (int pass = 0; pass < 20; ++pass) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine->processAudio(nullptr, 0, nullptr, 2, outputs, 256);
    }
    ASSERT_EQ(engine->mixer()->routine(), Mixer::Routine::InternalThreaded);
    ASSERT_EQ(engine->mixer()->workerCount(), 3u);
    EXPECT_NEAR(left[255], 1.875f, 1e-5f);
    EXPECT_NEAR(right[0], 1.875f, 1e-5f);
    EXPECT_NEAR(timer->total(), 20 * 256 / 44100.0, 1e-9);
}

TEST_F(EngineFixture, SilentFollowsTheOutputBlock)
{
    build(2, true);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    auto pass = [&] {
        std::fill(left.begin(), left.end(), 0.0f); // the host hands silent buffers
        std::fill(right.begin(), right.end(), 0.0f);
        engine->processAudio(nullptr, 0, nullptr, 2, outputs, 256);
        engine->idle();
        return silentProperty();
    };
    EXPECT_TRUE(silentProperty());
    EXPECT_TRUE(pass());
    auto tones = placeTones();
    EXPECT_FALSE(pass());
    tones[0]->amplitude = 0.0f;
    tones[1]->amplitude = 0.0f;
    for (int i = 0; i < 30 && !pass(); ++i) {} // the faders' ramps settle
    EXPECT_TRUE(pass());
}

TEST_F(EngineFixture, AScriptedRunNeitherAllocatesNorLocksOnTheAudioThreads)
{
    auto config = coretest::consoleConfiguration(4, true);
    map = coretest::makeMap(config);
    timer = kiv::makeRef<OrvaneTimer>(map);
    engine = kiv::makeRef<OrvaneEngine>(map, timer);
    engine->initialize();
    engine->setAudioFormat(44100, 256);
    std::vector<kiv::refptr<ToneSource>> tones;
    for (unsigned d = 0; d < 4; ++d) {
        tones.push_back(kiv::makeRef<ToneSource>(0.2f, 220.0f * float(d + 1)));
        engine->mixerControl()->channelControl(d)->channel()->setElement(tones.back(),
                                                                         MixerChannelControl::SourceSlot);
    }
    std::vector<std::vector<float>> buffers(4, std::vector<float>(1024));
    float* outputs[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The audio thread of the run; the controls move on the main thread meanwhile.
    std::thread audio([&] {
        engine->processAudio(nullptr, 0, nullptr, 4, outputs, 256); // workers mark themselves below
        kiv::testing::watchThisThread(true);
        while (!stop.load()) {
            for (auto& b : buffers)
                std::fill(b.begin(), b.end(), 0.0f);
            engine->processAudio(nullptr, 0, nullptr, 4, outputs, blocks % 3 ? 256 : 1024);
            ++blocks;
        }
        kiv::testing::watchThisThread(false);
    });
    struct Mark : kiv::Dsp
    {
        void process(int32_t, float**, int32_t, float**, int32_t, int32_t*, void*) override
        {
            if (!marked.exchange(true))
                kiv::testing::watchThisThread(true);
        }
        void update() override {}
        void syncChanged(int32_t, double) override {}
        std::atomic<bool> marked{false};
    };
    std::vector<kiv::refptr<Mark>> marks;
    for (unsigned d = 1; d < 4; ++d) {
        marks.push_back(kiv::makeRef<Mark>());
        engine->mixer()->channel(d)->setElement(marks.back(), 11);
    }
    ASSERT_TRUE(kiv::testing::waitFor([&] { return blocks.load() > 10; }));
    kiv::testing::ScopedRealtimeWatch watch(kiv::testing::ScopedRealtimeWatch::WatchedThreadsOnly);
    for (int step = 0; step < 40; ++step) {
        const std::string channel = "/Rovuve/Mixer/Channel" + std::to_string(step % 4 + 1);
        map->getProperty(channel + "/Volume/Level")->getTranslator<IntegerTranslator>()->setUnnormalized(step * 3 % 128);
        map->getProperty("/Rovuve/Mixer/CrossfaderPosition")->getTranslator<IntegerTranslator>()->setUnnormalized(step * 7 % 128);
        const int target = blocks.load() + 2;
        ASSERT_TRUE(kiv::testing::waitFor([&] { return blocks.load() >= target; }));
        engine->idle();
    }
    const kiv::testing::RealtimeCounts counts = watch.stop();
    stop.store(true);
    audio.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
}

struct QueuedEventCounter
{
    void onUpdate(const SyncEvents::UpdateSyncInfo&) { ++delivered; }
    int delivered = 0;
};

class FixedTempoMaster : public kiv::refcounted, public kiv::Syncable
{
public:
    double getTempo() override { return 128.0; }
    void followMaster(const std::shared_ptr<kiv::SyncInfo>&, bool asMaster) override { followedAsMaster += asMaster; }
    void becomeMaster() override {}
    void resetPhase(double&) override {}
    int followedAsMaster = 0;
};

TEST_F(EngineFixture, TheAudioBlockDrainsTheDecksKeepsSyncInStepAndAdvancesTheClock)
{
    struct Case
    {
        const char* name;
        int outputChannels; // 0: a call without buffers
        std::vector<int32_t> blocks;
        bool globalMaster;
        int expectedDeliveries;
        double expectedMasterTempo;
    };
    const Case cases[] = {
        {"blocks of several lengths", 2, {256, 64, 1024, 7}, false, 1, 0.0},
        {"a global master's tempo is recorded for sync", 2, {256, 256}, true, 1, 128.0},
        {"a call without buffers keeps nothing in step", 0, {256, 256}, true, 0, 0.0},
        {"empty blocks keep nothing in step", 2, {0, 0}, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(2, false);
        // Tones in the channels: the decks' own nodes are never rendered, so
        // only the engine's block can drain their queues.
        const auto tones = placeTones();
        EventManager& events = engine->deckControl(1)->trackDeckControl()->trackDeck()->events();
        QueuedEventCounter counter;
        events.addHandler(&counter, &QueuedEventCounter::onUpdate);
        events.push(SyncEvents::UpdateSyncInfo{});
        // A deck may lead the global group from the start; the case decides.
        if (const kiv::refptr<kiv::Syncable> lead = engine->syncUpdater()->groupForWriting(0)->writerState().master)
            engine->syncUpdater()->removeMaster(0, lead.get());
        auto master = kiv::makeRef<FixedTempoMaster>();
        if (c.globalMaster)
            engine->syncUpdater()->setMaster(0, master.get());

        const double before = timer->total();
        double expectedSeconds = 0.0;
        std::vector<float> left(1024), right(1024);
        float* outputs[] = {left.data(), right.data()};
        for (const int32_t frames : c.blocks) {
            engine->processAudio(nullptr, 0, nullptr, c.outputChannels, c.outputChannels ? outputs : nullptr, frames);
            if (c.outputChannels)
                expectedSeconds += double(frames) / 44100.0;
        }
        EXPECT_TRUE(engine->audioCallbackRan());
        EXPECT_EQ(counter.delivered, c.expectedDeliveries);
        EXPECT_NEAR(timer->total() - before, expectedSeconds, 1e-12);
        EXPECT_EQ(engine->syncControl()->audioMasterTempo(), c.expectedMasterTempo);
        EXPECT_EQ(master->followedAsMaster, c.globalMaster && c.expectedDeliveries ? int(c.blocks.size()) : 0);
        events.removeHandler(&counter, &QueuedEventCounter::onUpdate);
        if (c.globalMaster)
            engine->syncUpdater()->removeMaster(0, master.get());
        engine.reset();
    }
}

} // namespace
