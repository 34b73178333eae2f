// Inserting a drive's worth of tracks: 10,000 tracks should take well under
// a second on the unit, in one batch, and with their tags in batches. Searching 100,000 tracks on two drives for a word should cost
// at most 1.25 times a plain SQLite LIKE scan of the same columns, at the
// 99th percentile (the "p99" rows of the repetitions).
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/BenchTracks.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using librarian::bench::taggedTrack;

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

std::vector<librarian::TrackRow> makeTracks(int count)
{
    std::vector<librarian::TrackRow> tracks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& track = tracks[static_cast<size_t>(i)];
        const std::string name = "Track " + std::to_string(i) + ".flac";
        track.path.set("Music/Artist " + std::to_string(i % 300) + "/" + name);
        track.filename.set(name);
        track.length.set(180 + i % 240);
        track.bpmAnalyzed.set(90.0 + i % 80);
        track.year.set(1970 + i % 55);
        track.fileBytes.set(30'000'000LL + i);
    }
    return tracks;
}

void BM_InsertTrackBatch(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const auto prototype = makeTracks(count);
    for (auto _ : state) {
        state.PauseTiming();
        char pattern[] = "/tmp/librarian-tracks-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        {
            auto librarian = std::make_shared<librarian::Librarian>(&silent);
            auto database =
                librarian::Database::create(&silent, folder, librarian, true, librarian::DATABASE_TYPE_NORMAL);
            auto connection = database->getMetaDataConnection();
            auto tracks = prototype;
            state.ResumeTiming();
            if (librarian::insertTracks(*connection, tracks) != 0)
                state.SkipWithError("insert failed");
            state.PauseTiming();
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_InsertTrackBatch)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace
{
std::string makeFolder(const char* name)
{
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void BM_AddTaggedTracksInBatches(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int kBatch = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string root = makeFolder("librarian-batches");
        {
            auto librarian = std::make_shared<librarian::Librarian>(&silent);
            auto device = librarian->openDrive(root, true);
            auto database = device->getDatabases().front();
            std::vector<std::vector<librarian::TrackRow>> batches;
            for (int first = 0; first < count; first += kBatch) {
                batches.emplace_back();
                for (int i = first; i < std::min(count, first + kBatch); ++i)
                    batches.back().push_back(taggedTrack(root, i));
            }
            state.ResumeTiming();
            for (auto& batch : batches)
                if (librarian->addTracks(*database, batch) != 0)
                    state.SkipWithError("insert failed");
            state.PauseTiming();
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Two drives of 50,000 tagged tracks each, made once for every search run.
struct SearchLibrary
{
    SearchLibrary()
    {
        folder = makeFolder("librarian-search");
        librarian = std::make_shared<librarian::Librarian>(&silent);
        for (int drive = 0; drive < 2; ++drive) {
            const std::string root = folder + "/drive" + std::to_string(drive);
            auto device = librarian->openDrive(root, drive == 0);
            auto database = device->getDatabases().front();
            metadataFiles.push_back(database->folderPath() + "/m.db");
            for (int first = 0; first < kTracksPerDrive; first += 5000) {
                std::vector<librarian::TrackRow> batch;
                for (int i = first; i < first + 5000; ++i)
                    batch.push_back(taggedTrack(root, drive * kTracksPerDrive + i));
                if (librarian->addTracks(*database, batch) != 0)
                    std::abort();
            }
        }
        pool = std::make_shared<librarian::MultipleDatabaseConnectionPool>(&silent, librarian::MetadataSchema);
        for (const auto& device : librarian->devices())
            pool->addDatabase(device->getDatabases().front());
    }
    ~SearchLibrary()
    {
        pool.reset();
        librarian.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static SearchLibrary& instance()
    {
        static SearchLibrary library;
        return library;
    }

    static constexpr int kTracksPerDrive = 50'000;
    std::string folder;
    std::shared_ptr<librarian::Librarian> librarian;
    std::vector<std::string> metadataFiles;
    std::shared_ptr<librarian::MultipleDatabaseConnectionPool> pool;
};

// One word found in a sixteenth of the titles; the columns a search field looks into.
constexpr const char* kSearchWord = "garnet";

double p99(const std::vector<double>& samples)
{
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

void BM_SearchTwoDrives(benchmark::State& state)
{
    auto& library = SearchLibrary::instance();
    librarian::UniqueMultipleConnection connection(library.pool);
    librarian::TrackSearchRequest request;
    request.texts = {kSearchWord};
    request.columns = librarian::defaultSearchColumns();
    if (state.range(0))
        request.order = {{0, 0}};
    size_t found = 0;
    for (auto _ : state) {
        auto result = std::make_shared<librarian::TrackCollection>();
        if (librarian::track::findAllContainingText(connection, request, 0, result) != 0)
            state.SkipWithError("search failed");
        found = result->size();
    }
    state.counters["tracks"] = static_cast<double>(found);
}

// The same columns scanned with LIKE by hand over the raw API: the file name
// and the text attributes (the key is matched by name, not by LIKE).
void BM_PlainLikeScanTwoDrives(benchmark::State& state)
{
    auto& library = SearchLibrary::instance();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(library.metadataFiles[0].c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS db1", -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, library.metadataFiles[1].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE)
        std::abort();
    sqlite3_finalize(attach);
    const auto part = [](const std::string& prefix) {
        return "SELECT t.id, " + std::string(prefix.empty() ? "0" : "1") + " FROM " + prefix +
            "Track t WHERE t.filename LIKE ?1 OR EXISTS (SELECT 1 FROM " + prefix +
            "MetaData m WHERE m.id = t.id AND m.type IN (1, 2, 3, 4, 5, 6, 7, 8) AND m.text LIKE ?1)";
    };
    const std::string sql = part("") + " UNION ALL " + part("db1.");
    const std::string pattern = std::string("%") + kSearchWord + "%";
    size_t found = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_bind_text(statement, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        found = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            ++found;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["tracks"] = static_cast<double>(found);
}
} // namespace

// Arguments: tracks, tracks per batch (each batch one transaction).
BENCHMARK(BM_AddTaggedTracksInBatches)
    ->Args({10'000, 500})
    ->Args({10'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Argument 1: ordered by title as the browser shows it.
BENCHMARK(BM_PlainLikeScanTwoDrives)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(60)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchTwoDrives)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(60)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
