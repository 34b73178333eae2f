// A track's analysis through the whole engine: a generated 128 BPM click
// track without analysis loads onto deck 1, the real analyzer program finds
// its grid, and the deck takes it: "SongAnalyzed" turns true, the play/cue
// machine leaves Analyzing as its table says, and the deck plays by the new
// grid. Driven through the state map, with the test pulling the engine's
// output block by block as the host's output thread does.
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

namespace analysisroad_test {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr double kBpm = 128.0;

struct AnalysisRoad : ::testing::Test
{
    QTemporaryDir dir;
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;
    std::unique_ptr<AnalysisManager> analysis;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, true);
        map = coretest::makeMap(config);
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->setupControls();
        engine->setAudioFormat(kRate, kBlock);
        analysis = std::make_unique<AnalysisManager>(1, nullptr, QStringLiteral(KESTRUNE_PATH));
        AnalysisManager::setShared(analysis.get());
    }
    void TearDown() override
    {
        engine.reset();
        timer.reset();
        AnalysisManager::setShared(nullptr);
        analysis.reset();
    }
    kiv::refptr<Property> at(const std::string& path) { return map->getProperty(path); }
    bool on(const std::string& path)
    {
        const auto t = at(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    QString makeTrack(double seconds)
    {
        const QString path = dir.filePath("click128.flac");
        const int rc = QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                         {path, "--seconds", QString::number(seconds), "--bpm",
                                          QString::number(kBpm), "--title", "Click", "--artist", "Road Test"});
        return rc == 0 ? path : QString();
    }
    void pump()
    {
        float* outputs[2] = {left.data(), right.data()};
        engine->processAudio(nullptr, 0, nullptr, 2, outputs, kBlock);
        QCoreApplication::processEvents();
        engine->idle();
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    kiv::refptr<TrackDeckControl> deck1() { return engine->deckControl(0)->trackDeckControl(); }
};

TEST_F(AnalysisRoad, AnUnanalysedClickTrackGetsItsGridFromTheAnalyzerAndTheDeckMovesOn)
{
    using State = PlayPauseCueStutterMachine::State;
    const QString path = makeTrack(20.0);
    ASSERT_FALSE(path.isEmpty());
    at("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongLoaded"); }));

    const kiv::refptr<TrackDeckControl> control = deck1();
    ASSERT_TRUE(control);
    // Loaded and waiting for its analysis.
    EXPECT_FALSE(on("/Rovuve/Deck1/Track/SongAnalyzed"));
    EXPECT_EQ(control->playCue()->machineState(), State::Analyzing);

    ASSERT_TRUE(pumpUntil([&] { return on("/Rovuve/Deck1/Track/SongAnalyzed"); }))
        << "the analyzer never finished";
    const kiv::refptr<ITrackData> data = control->trackData();
    ASSERT_TRUE(data);
    const kiv::refptr<BeatGrid> grid = data->beatGrid();
    ASSERT_TRUE(grid && grid->isValid);
    EXPECT_NEAR(grid->averageBpm(), kBpm, 0.05);
    // The downbeat sits on the first click (the track's first frame).
    EXPECT_NEAR(grid->beatToSample(0.0), 0.0, kRate * 0.005);
    EXPECT_NEAR(grid->beatToSample(32.0), 32.0 * 60.0 / kBpm * kRate, kRate * 0.005);
    EXPECT_TRUE(data->isAnalysed());
    EXPECT_NE(data->detectedKey(), -1) << "the analysis also names a key";
    EXPECT_GT(data->overviewWaveform().entries.size(), 0u);

    // Neither scratched nor resting on a cue: the table sends Analyzing to
    // Paused (at the track's start) when the analysis finishes.
    EXPECT_EQ(control->playCue()->machineState(), State::Paused);
    // The playing deck takes the analyzer's grid in its next block.
    ASSERT_TRUE(pumpUntil([&] { return control->trackDeck()->positionModifiers().beatGrid() == grid; }, 5000));
}

} // namespace analysisroad_test
