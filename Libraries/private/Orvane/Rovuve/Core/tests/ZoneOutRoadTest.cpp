// The zone-out player on a whole engine: while deck 1 plays a generated
// track into the main mix, the zone output plays a list of its own, track
// after track, and the two never reach each other's outputs. The test stands
// in for a six-channel card (main, headphones, zone) and pulls the engine's
// output block by block.
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/SimplePlayer.h"
#include "Rovuve/Core/ZonePlayerList.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Core/tests/WavTestSupport.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int kZoneRate = 44100;
constexpr int kZoneBlock = 256;

struct ZoneOutRoad : coretest::RoadEngineTest
{
    std::array<std::vector<float>, 6> out;
    std::vector<float> main, zone;

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        for (const char* key : {"Trim", "Equalizer", "CrossFader", "Limiter", "LockDeckType"})
            config[key] = "false";
        config["ZoneOut"] = "true";
        startEngine(config, kZoneRate, kZoneBlock);
        for (auto& o : out)
            o.assign(std::size_t(kZoneBlock), 0.0f);
        for (const char* level : {"/Rovuve/Mixer/Channel1/Volume/Level", "/Rovuve/Mixer/Output/Volume/Level"})
            map->getProperty(level)->getTranslator<IntegerTranslator>()->setUnnormalized(127);
    }
    bool on(const std::string& path)
    {
        const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void setOn(const std::string& path, bool value)
    {
        map->getProperty(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    // A zone track of one constant level on both channels.
    QString makeLevel(const QString& name, double seconds, float level)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(wavtest::writeLevelTrack(path, kZoneRate, seconds, level, level));
        return path;
    }
    // One block of the six-channel card and one turn of the main thread. The
    // zone track's next chunk is decoded first: the streaming threads keep
    // ahead of a sound card's clock, not of a test that runs flat out.
    void pump()
    {
        coretest::waitForDecodedAudio(*engine);
        PlayerTrackSource& track = engine->zonePlayer()->track();
        if (!track.pending() && track.hasTrack() && track.position() + kZoneBlock < double(track.length())) {
            ASSERT_TRUE(kiv::testing::waitFor([&track] { return track.isReady(); }));
        }
        float* outputs[6];
        for (std::size_t c = 0; c < out.size(); ++c) {
            std::fill(out[c].begin(), out[c].end(), 0.0f);
            outputs[c] = out[c].data();
        }
        engine->processAudio(nullptr, 0, nullptr, 6, outputs, kZoneBlock);
        QCoreApplication::processEvents();
        engine->idle();
        main.insert(main.end(), out[0].begin(), out[0].end());
        zone.insert(zone.end(), out[4].begin(), out[4].end());
    }
};

TEST_F(ZoneOutRoad, TheZonePlayerFollowsItsListOnTheZoneOutputWhileTheDeckPlaysOn)
{
    ASSERT_TRUE(engine->zonePlayer());
    ASSERT_TRUE(engine->zonePlayerList());
    const QString deckTrack = dir.filePath("deck.flac");
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                {deckTrack, "--seconds", "20", "--frequency", "440", "--bpm", "120"}),
              0);
    map->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(deckTrack);
    QElapsedTimer clock;
    clock.start();
    while (!on("/Rovuve/Deck1/Track/SongLoaded")) {
        ASSERT_LT(clock.elapsed(), 20000) << "the deck's track never loaded";
        pump();
    }
    setOn("/Rovuve/Deck1/Play", true);

    // Levels that 24 bits hold exactly; tracks of 30 s or less play to their
    // end and the next one follows.
    const std::vector<float> levels{0.125f, 0.375f, 0.25f};
    const QStringList list{makeLevel("a.wav", 1.0, levels[0]), makeLevel("b.wav", 0.5, levels[1]),
                           makeLevel("c.wav", 1.0, levels[2])};
    // The zone output is silent until it is switched on.
    engine->zonePlayerList()->play(list);
    for (int b = 0; b < 20; ++b)
        pump();
    EXPECT_TRUE(std::all_of(zone.begin(), zone.end(), [](float v) { return v == 0.0f; }));
    main.clear();
    zone.clear();
    setOn("/Rovuve/Mixer/Zone/Active", true);

    clock.restart();
    while (!engine->zonePlayerList()->finished() || engine->zonePlayer()->playing()) {
        ASSERT_LT(clock.elapsed(), 30000) << "the list never ended";
        pump();
    }
    for (int b = 0; b < 4; ++b)
        pump();

    // The plateaus of the zone output are the list's tracks, in order and for
    // their length (give or take the one-block fades).
    std::vector<float> plateaus;
    std::vector<std::size_t> lengths;
    for (float v : zone) {
        if (std::find(levels.begin(), levels.end(), v) == levels.end())
            continue;
        if (plateaus.empty() || plateaus.back() != v) {
            plateaus.push_back(v);
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    ASSERT_EQ(plateaus, levels);
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(double(lengths[i]), (i == 1 ? 0.5 : 1.0) * kZoneRate, 2.0 * kZoneBlock) << "track " << i;
    EXPECT_EQ(zone.back(), 0.0f);
    EXPECT_EQ(engine->zonePlayerList()->currentIndex(), -1);

    // The deck played on in the main mix all along, and none of the zone's
    // levels reached it: the 440 Hz sine averages out.
    EXPECT_TRUE(on("/Rovuve/Deck1/PlayState"));
    const std::vector<float> heard(main.end() - kZoneRate, main.end());
    const double mean = std::accumulate(heard.begin(), heard.end(), 0.0) / double(heard.size());
    const double power = std::inner_product(heard.begin(), heard.end(), heard.begin(), 0.0) / double(heard.size());
    EXPECT_LT(std::fabs(mean), 0.01);
    EXPECT_GT(std::sqrt(power), 0.05);
}

} // namespace
