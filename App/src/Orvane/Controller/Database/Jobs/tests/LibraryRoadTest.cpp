// A new track's way through the library, the decks and the analyzer: a
// generated 128 BPM click track is added to the library of a temporary
// drive, loads onto deck 1 through the state map, is analysed by the real
// analyzer program, and its grid, key and waveform reach the deck; a hot
// cue is set on the deck. After a restart (a new library over the same
// files) the row and the performance data hold all of it, and the track
// data built from them shows it again. The test pulls the engine's output
// block by block as the host's output thread does.
#include "Orvane/Controller/Database/Jobs/AddTracksToDatabaseJob.h"
#include "Orvane/Controller/Database/Jobs/TrackDataLibraryHost.h"
#include "Orvane/Controller/Database/Jobs/tests/JobTestSupport.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"
#include "Rovuve/Core/DeckControl.h"
#include "Rovuve/Core/OrvaneEngine.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/LibrarianTrackData.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr double kBpm = 128.0;

using jobs::testing::ControllerHarness;
using jobs::testing::waitUntil;

QByteArray unpacked(const librarian::BlobData& blob)
{
    return qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size())));
}

// The running program's part: the library of one drive, the job queue, the
// factory that binds track data to the library, the analyzer and the engine.
struct Program
{
    explicit Program(const QString& root)
    {
        library = std::make_shared<librarian::Librarian>();
        drive = library->openDrive(root.toStdString(), true);
        if (drive)
            library->setCurrentDevice(drive);
        host = kiv::makeRef<TrackDataLibraryHost>(jobs.controller, library, nullptr);
        analysis = std::make_unique<AnalysisManager>(1, nullptr, QStringLiteral(KESTRUNE_PATH));
        factory = kiv::makeRef<LibrarianTrackDataFactory>(0);
        factory->setLibrarian(library);
        factory->setLibrarianController(host);
        factory->setAnalysisManager(analysis.get());
        setDefaultTrackDataFactory(factory);
    }
    ~Program()
    {
        engine.reset();
        timer.reset();
        setDefaultTrackDataFactory(nullptr);
        factory.reset();
        analysis.reset();
    }
    void startEngine()
    {
        map = coretest::makeMap(coretest::consoleConfiguration(2, true));
        timer = kiv::makeRef<OrvaneTimer>(map);
        engine = kiv::makeRef<OrvaneEngine>(map, timer);
        engine->setupControls();
        engine->setAudioFormat(kRate, kBlock);
    }
    void pump()
    {
        coretest::pumpBlock(*engine, left, right);
    }
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        return coretest::pumpUntil(condition, [this] { pump(); }, timeoutMs);
    }
    bool on(const std::string& path)
    {
        const auto t = map->getProperty(path)->getTranslator<TwoStateTranslator>();
        return t && t->state();
    }
    void press(const std::string& path, bool value)
    {
        map->getProperty(path)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0);
    }
    bool queueIdle() { return jobs.controller->allJobs().isEmpty(); }

    ControllerHarness jobs;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> drive;
    kiv::refptr<TrackDataLibraryHost> host;
    std::unique_ptr<AnalysisManager> analysis;
    kiv::refptr<LibrarianTrackDataFactory> factory;
    kiv::refptr<StateMap> map;
    kiv::refptr<OrvaneTimer> timer;
    kiv::refptr<OrvaneEngine> engine;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
};

TEST(LibraryRoad, ANewTrackIsAnalysedOnTheDeckAndKeepsItsGridKeyWaveformAndCueAfterARestart)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const QString path = drive.filePath(QStringLiteral("click128.flac"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_TRACK_TOOL),
                                {path, "--seconds", "20", "--bpm", QString::number(kBpm), "--title", "Click",
                                 "--artist", "Road Test"}),
              0);

    int64_t trackId = -1;
    double cueSample = -1.0;
    {
        Program program(drive.path());
        ASSERT_TRUE(program.drive);
        // The track comes in as a drop onto the crate tree does.
        std::vector<qint64> added;
        program.jobs.enqueue("add", new AddTracksToDatabaseJob(program.library, 1, {QUrl::fromLocalFile(path)},
                                                               QRegularExpression(QStringLiteral(".*\\.flac")), {},
                                                               [&](std::vector<qint64>& ids, qint64) {
                                                                   added.insert(added.end(), ids.begin(), ids.end());
                                                               }));
        ASSERT_TRUE(waitUntil([&] { return program.jobs.gone("add"); }));
        ASSERT_EQ(added.size(), 1u);
        trackId = added.front();
        ASSERT_NE(trackId, -1);

        program.startEngine();
        program.map->getProperty("/Rovuve/Deck1/LoadToDeck")->getTranslator<StringTranslator>()->setString(path);
        ASSERT_TRUE(program.pumpUntil([&] { return program.on("/Rovuve/Deck1/Track/SongLoaded"); }));
        const kiv::refptr<TrackDeckControl> deck = program.engine->deckControl(0)->trackDeckControl();
        const kiv::refptr<ITrackData> data = deck->trackData();
        ASSERT_TRUE(dynamic_cast<LibrarianTrackData*>(data.get())) << "the deck holds the library's track data";
        EXPECT_EQ(data->trackId(), trackId);
        EXPECT_FALSE(data->isAnalysed());

        ASSERT_TRUE(program.pumpUntil([&] { return program.on("/Rovuve/Deck1/Track/SongAnalyzed"); }))
            << "the analyzer never finished";
        const kiv::refptr<BeatGrid> grid = data->beatGrid();
        ASSERT_TRUE(grid && grid->isValid);
        EXPECT_NEAR(grid->averageBpm(), kBpm, 0.05);
        EXPECT_NE(data->detectedKey(), -1);
        EXPECT_GT(data->overviewWaveform().entries.size(), 0u);
        EXPECT_GT(data->highResolutionWaveform().entries.size(), 0u);
        ASSERT_TRUE(program.pumpUntil(
            [&] { return deck->trackDeck()->positionModifiers().beatGrid() == grid; }, 5000));

        // A hot cue set on the deck, playing a little into the track.
        program.press("/Rovuve/Deck1/Play", true);
        ASSERT_TRUE(program.pumpUntil([&] { return program.on("/Rovuve/Deck1/PlayState"); }, 5000));
        program.pumpUntil([] { return false; }, 400);
        program.press("/Rovuve/Deck1/Track/QuickCue1", true);
        ASSERT_TRUE(program.pumpUntil([&] { return program.on("/Rovuve/Deck1/Track/QuickCue1Exists"); }, 5000));
        program.press("/Rovuve/Deck1/Track/QuickCue1", false);
        program.press("/Rovuve/Deck1/Play", false);
        cueSample = data->cueData()->quickCuePosition(0);
        EXPECT_GT(cueSample, 0.0);

        // Everything the deck changed is written before the program ends.
        ASSERT_TRUE(program.pumpUntil([&] { return program.queueIdle(); }, 10000));
        program.pumpUntil([] { return false; }, 300);
        ASSERT_TRUE(program.pumpUntil([&] { return program.queueIdle(); }, 10000));
    }

    // The restart: a new library over the same files.
    Program again(drive.path());
    ASSERT_TRUE(again.drive);
    // Universal ids are the process's own: the track is found by its file.
    const auto track = again.library->findTrackByPathInAllDatabases(path.toStdString());
    ASSERT_TRUE(track);
    trackId = track->getId();
    librarian::TrackRow row;
    ASSERT_EQ(again.library->readTrack(trackId, row), 0);
    const auto& analysed = row.category("isAnalyzed");
    ASSERT_FALSE(analysed.isNull());
    EXPECT_TRUE(std::get<bool>(analysed.value()));
    ASSERT_FALSE(row.bpmAnalyzed.isNull());
    EXPECT_NEAR(row.bpmAnalyzed.value(), kBpm, 0.05);
    const auto& key = row.category("key");
    ASSERT_FALSE(key.isNull());
    EXPECT_NE(std::get<int>(key.value()), -1) << "the analysed key is in the row";

    const auto performance = again.library->getPerformanceData(trackId);
    ASSERT_TRUE(performance);
    ASSERT_FALSE(performance->isAnalyzed.isNull());
    EXPECT_TRUE(performance->isAnalyzed.value());
    ASSERT_FALSE(performance->beatData.isNull());
    const kiv::refptr<BeatGrid> stored = BeatGrid::fromByteArray(unpacked(performance->beatData.value()));
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->averageBpm(), kBpm, 0.05);
    ASSERT_FALSE(performance->overviewWaveFormData.isNull());
    EXPECT_FALSE(unpacked(performance->overviewWaveFormData.value()).isEmpty());
    ASSERT_FALSE(performance->quickCues.isNull());
    CueData cues;
    CueData::fromByteArray(cues, unpacked(performance->quickCues.value()));
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(0), cueSample);

    // What a deck is handed after the restart.
    const kiv::refptr<ITrackData> reloaded = again.factory->createTrackData(path);
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(reloaded->isAnalysed());
    ASSERT_TRUE(reloaded->beatGrid() && reloaded->beatGrid()->isValid);
    EXPECT_NEAR(reloaded->beatGrid()->averageBpm(), kBpm, 0.05);
    EXPECT_NE(reloaded->key(), -1);
    EXPECT_GT(reloaded->overviewWaveform().entries.size(), 0u);
    EXPECT_DOUBLE_EQ(reloaded->cueData()->quickCuePosition(0), cueSample);
}
} // namespace
