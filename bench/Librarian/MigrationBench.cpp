// A library of 10,000 tracks at schema 1.10.3 (the fixture library of that
// version, filled up) brought to the current schema: the time of the whole
// chain, and of each of its fifteen steps as counters ("<from> ms"). Each
// step's time runs from the end of the step before it to the end of its own
// second phase, so it holds the commit of the step before.
#include "Librarian/Librarian.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace librarian;
using Clock = std::chrono::steady_clock;

constexpr int kTracks = 10000;
constexpr int kPlaylists = 20;
constexpr int kFirstBulkId = 100;

const char* const kSteps[] = {"1.10.3", "1.11.0", "1.11.1", "1.11.2", "1.12.0", "1.13.0", "1.13.1", "1.13.2",
                              "1.14.0", "1.14.1", "1.15.0", "1.16.0", "1.16.1", "1.16.2", "1.17.0"};

void quiet(LoggingObject::Level, const std::string&, const std::string&) {}

bool run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
    sqlite3_free(error);
    return ok;
}

// The fixture library of 1.10.3 with 10,000 more tracks, each with its
// categories, its performance data (a grid, cues, loops and a waveform),
// and in one of twenty playlists and one of the crates.
bool fillUp(const std::string& folder)
{
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(kFirstBulkId) +
        " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kFirstBulkId + kTracks - 1) + ") ";
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((folder + "/m.db").c_str(), &db) == SQLITE_OK && run(db, "BEGIN");
    ok = ok && run(db, numbers + "INSERT INTO Track (id, playOrder, length, lengthCalculated, bpm, year, path, "
                                 "filename, bitrate, bpmAnalyzed, trackType, isExternalTrack, pdbImportKey) SELECT i, "
                                 "i, 200 + i % 300, 200 + i % 300, 90 + i % 80, 1990 + i % 30, 'Music/Bulk/' || (i % "
                                 "100) || '/Track ' || i || CASE WHEN i % 50 = 0 THEN '?' ELSE '' END || '.mp3', "
                                 "'Track ' || i || '.mp3', 320, 90 + i % 80, 1, 0, 0 FROM n");
    for (const auto& [type, text] : std::vector<std::pair<int, std::string>>{
             {1, "'Title ' || i"}, {2, "'Artist ' || (i % 700)"}, {3, "'Album ' || (i % 900)"}, {4, "'Genre ' || (i % 30)"}})
        ok = ok && run(db, numbers + "INSERT INTO MetaData (id, type, text) SELECT i, " + std::to_string(type) + ", " +
                               text + " FROM n");
    ok = ok && run(db, numbers + "INSERT INTO MetaDataInteger (id, type, value) SELECT i, 4, i % 24 FROM n");
    ok = ok && run(db, numbers + "INSERT INTO MetaDataInteger (id, type, value) SELECT i, 12, 2 FROM n");
    for (int p = 0; p < kPlaylists; ++p) {
        const std::string id = std::to_string(100 + p);
        ok = ok && run(db, "INSERT INTO List (id, type, title, path, isFolder, trackCount) VALUES (" + id +
                               ", 1, 'Bulk " + id + "', 'Bulk " + id + ";', 0, 0)");
        ok = ok && run(db, "INSERT INTO ListParentList VALUES (" + id + ", 1, " + id + ", 1)");
    }
    ok = ok && run(db, numbers + "INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, "
                                 "databaseUuid, trackNumber) SELECT 100 + i % 20, 1, i, i, (SELECT uuid FROM "
                                 "Information), i / 20 FROM n");
    ok = ok && run(db, numbers + "INSERT INTO ListTrackList (listId, listType, trackId, trackIdInOriginDatabase, "
                                 "databaseUuid, trackNumber) SELECT 1 + i % 4, 4, i, i, (SELECT uuid FROM "
                                 "Information), 0 FROM n");
    ok = ok && run(db, "COMMIT");
    sqlite3_close(db);
    if (!ok || sqlite3_open((folder + "/p.db").c_str(), &db) != SQLITE_OK)
        return false;
    ok = run(db, "BEGIN") &&
         run(db, numbers + "INSERT INTO PerformanceData (id, isAnalyzed, isRendered, overviewWaveFormData, beatData, "
                           "quickCues, loops, hasSeratoValues, hasRekordboxValues) SELECT i, 1, 1, randomblob(1024), "
                           "(SELECT beatData FROM PerformanceData WHERE id = 1), (SELECT quickCues FROM "
                           "PerformanceData WHERE id = 1), (SELECT loops FROM PerformanceData WHERE id = 1), 0, 0 "
                           "FROM n") &&
         run(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

void BM_MigrateTenThousandTracksFrom1_10_3(benchmark::State& state)
{
    QTemporaryDir work;
    const std::string fixtures = work.path().toStdString() + "/fixtures";
    std::string command = "python3 '";
    command += MIGRATION_FIXTURE_SCRIPT;
    command += "' '" + fixtures + "' 1.10.3 > /dev/null";
    if (!work.isValid() || std::system(command.c_str()) != 0 || !fillUp(fixtures + "/1.10.3")) {
        state.SkipWithError("the library of 1.10.3 could not be made");
        return;
    }
    const std::string drive = work.path().toStdString() + "/drive";
    const std::string library = drive + "/" + Librarian::libraryFolderName;
    std::vector<double> stepMilliseconds(std::size(kSteps), 0.0);

    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(drive);
        std::filesystem::create_directories(library);
        for (const char* file : {"/m.db", "/p.db"})
            std::filesystem::copy_file(fixtures + "/1.10.3" + file, library + file);
        auto librarian = std::make_shared<Librarian>(&quiet);
        for (auto& step : performanceDataMigrationSteps())
            librarian->addMigration(std::move(step));
        std::vector<Clock::time_point> stepEnds;
        librarian->addMigrationProgressHandler([&](const DatabaseMigrationNotification::Progress& progress) {
            // Two units a step: a step ends when the second reaches its mark.
            const float units = progress.progress * 2.0f * static_cast<float>(std::size(kSteps));
            while (stepEnds.size() < std::size(kSteps) && units >= 2.0f * static_cast<float>(stepEnds.size() + 1) - 1e-3f)
                stepEnds.push_back(Clock::now());
        });
        DatabaseInterruptor interruptor;
        state.ResumeTiming();

        const auto start = Clock::now();
        const bool opened = librarian->openDrive(drive, true, interruptor, nullptr) != nullptr;

        state.PauseTiming();
        if (!opened || stepEnds.size() != std::size(kSteps)) {
            state.SkipWithError("the migration did not run through");
            break;
        }
        auto previous = start;
        for (size_t i = 0; i < stepEnds.size(); ++i) {
            stepMilliseconds[i] += std::chrono::duration<double, std::milli>(stepEnds[i] - previous).count();
            previous = stepEnds[i];
        }
        librarian.reset();
        state.ResumeTiming();
    }
    for (size_t i = 0; i < std::size(kSteps); ++i)
        state.counters[std::string(kSteps[i]) + " ms"] =
            benchmark::Counter(stepMilliseconds[i], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MigrateTenThousandTracksFrom1_10_3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
