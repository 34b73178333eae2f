// "/Rovuve/Master" on a running engine: the pending tempo, the master deck
// selection, the MIDI downbeat requests and the zoom repeater.
#include "Rovuve/Core/MasterControl.h"

#include "Rovuve/Core/tests/CoreTestSupport.h"

#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct MasterFixture : ::testing::Test
{
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;

    void build(int decks, bool initialize = true)
    {
        auto config = coretest::consoleConfiguration(decks, false);
        config["MinimumWaveformZoomInSeconds"] = "3";
        config["MaximumWaveformZoomInSeconds"] = "10";
        config["DefaultWaveformZoomInSeconds"] = "6";
        map = coretest::makeMap(config);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        if (initialize)
            engine->initialize();
    }
    MasterControl& master() { return *engine->masterControl(); }
    kiv::refptr<TwoStateTranslator> twoState(const char* path)
    {
        return map->getProperty(path)->getTranslator<TwoStateTranslator>();
    }
};

TEST_F(MasterFixture, PendingTempoIsWrittenByTheIdlePass)
{
    build(2);
    std::thread([&] { master().setPendingMasterTempo(128.5); }).join();
    auto tempo = map->getProperty("/Rovuve/Master/MasterTempo")->getTranslator<NormalizedFloatTranslator>();
    EXPECT_NEAR(tempo->unnormalized(), 120.0f, 1e-3f);
    engine->idle();
    EXPECT_NEAR(tempo->unnormalized(), 128.5f, 1e-3f);
}

TEST_F(MasterFixture, MasterDeckIndexOfMinusOneNamesTheDeckAfterTheLast)
{
    struct Case { int decks; const char* expected; };
    for (const Case& c : {Case{4, "MBC"}, Case{2, "Deck C"}}) {
        build(c.decks);
        master().setMasterDeckIndex(-1);
        EXPECT_EQ(map->getProperty("/Rovuve/Master/MasterDeck")->getTranslator<StringListTranslator>()->string(),
                  QString(c.expected));
    }
}

TEST_F(MasterFixture, DownbeatRequestsOnlyOnceTheEngineRuns)
{
    build(2, false);
    {
        auto early = kiv::makeRef<MasterControl>(engine.get(), map, engine.get(), timer.get());
        twoState("/Rovuve/Master/SendMidiDownBeat")->sendTrue();
        EXPECT_FALSE(twoState("/Rovuve/Master/WaitingForDownbeat")->state());
    }
    build(2);
    twoState("/Rovuve/Master/SendMidiDownBeat")->sendTrue();
    EXPECT_TRUE(twoState("/Rovuve/Master/WaitingForDownbeat")->state());
    twoState("/Rovuve/Master/SendMidiStop")->sendTrue();
    EXPECT_FALSE(twoState("/Rovuve/Master/WaitingForDownbeat")->state());
    kiv::testing::LogCapture log;
    twoState("/Rovuve/Master/AnchorEditMode")->sendTrue();
    EXPECT_TRUE(log.contains("Anchor edit is currently not implemented."));
    EXPECT_FALSE(twoState("/Rovuve/Master/AnchorEditMode")->state());
}

TEST_F(MasterFixture, HoldingZoomStepsAtOnceThenAfterTheFirstDelay)
{
    build(2);
    auto zoom = map->getProperty("/Rovuve/Master/WaveformZoom")->getTranslator<NormalizedFloatTranslator>();
    EXPECT_NEAR(zoom->unnormalized(), 6.0f, 1e-4f);
    twoState("/Rovuve/Master/IncrementWaveformZoom")->sendTrue();
    EXPECT_NEAR(zoom->unnormalized(), 7.0f, 1e-4f);
    for (int tick = 0; tick < 14; ++tick) { // 0.49 s held
        timer->advanceTime(0.035);
        timer->deliver();
    }
    EXPECT_NEAR(zoom->unnormalized(), 7.0f, 1e-4f);
    for (int tick = 0; tick < 16; ++tick) { // past 1.0 s
        timer->advanceTime(0.035);
        timer->deliver();
    }
    EXPECT_NEAR(zoom->unnormalized(), 8.0f, 1e-4f);
    twoState("/Rovuve/Master/IncrementWaveformZoom")->sendFalse();
    for (int tick = 0; tick < 30; ++tick) {
        timer->advanceTime(0.035);
        timer->deliver();
    }
    EXPECT_NEAR(zoom->unnormalized(), 8.0f, 1e-4f);
}

} // namespace
