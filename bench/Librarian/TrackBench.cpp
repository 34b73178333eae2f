// Inserting a drive's worth of tracks in one batch: 10,000 tracks should take
// well under a second on the unit.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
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
