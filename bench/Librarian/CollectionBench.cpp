// A playlist of 50,000 tracks that lives on two drives (25,000 on each) as
// the browser asks for it: the entries in list order across both drives in
// one statement, then the distinct artists and genres and the totals of the
// length and file size over those tracks. "Cold" is the first request of a
// freshly opened library (no prepared statement, empty SQLite caches);
// "cached" repeats the request on a library that has answered it before.
// Target: a cached request under 500 ms on this machine, a cold one under
// twice that.
#include "Librarian/Librarian.h"
#include "Librarian/BenchTracks.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/ListRetrieval.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kTracksPerDrive = 25'000;
constexpr int kArtist = 1;
constexpr int kGenre = 12;
const std::vector<std::string> kListPath{"All"};

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

// The two drives, made once: every track of a drive is in its playlist "All".
struct TwoDrives
{
    TwoDrives()
    {
        std::string pattern = "/tmp/librarian-collection-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        auto librarian = std::make_shared<librarian::Librarian>(&silent);
        for (int drive = 0; drive < 2; ++drive) {
            const std::string root = folder + "/drive" + std::to_string(drive);
            std::filesystem::create_directories(root);
            roots.push_back(root);
            auto device = librarian->openDrive(root, drive == 0);
            auto database = device->getDatabases().front();
            std::vector<librarian::TrackRow> tracks;
            for (int i = 0; i < kTracksPerDrive; ++i) {
                const int number = drive * kTracksPerDrive + i;
                tracks.push_back(librarian::bench::taggedTrack(root, number));
                tracks.back().fileBytes.set(4'000'000LL + number);
            }
            std::vector<int64_t> ids;
            if (librarian->addTracks(*database, tracks, &ids) != 0)
                std::abort();
            // One transaction for the entries: the list is made in one go.
            librarian::Database::Transaction transaction(database);
            librarian::List list;
            if (librarian->createList(librarian::LIST_TYPE_PLAYLIST, database, kListPath, false, list, false) != 0 ||
                list.addTracksById(ids, -1, false) != 0)
                std::abort();
            transaction.commit();
        }
    }
    ~TwoDrives()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::shared_ptr<librarian::Librarian> open() const
    {
        auto librarian = std::make_shared<librarian::Librarian>(&silent);
        librarian->setFilterCategories({kArtist, kGenre});
        for (size_t drive = 0; drive < roots.size(); ++drive)
            if (!librarian->openDrive(roots[drive], drive == 0))
                std::abort();
        return librarian;
    }

    std::string folder;
    std::vector<std::string> roots;
};

const TwoDrives& drives()
{
    static const TwoDrives instance;
    return instance;
}

// One request: the collection of "All" with its filter values and totals.
bool request(librarian::Librarian& library)
{
    auto collection = librarian::TrackCollection::create(&library, 0, true);
    const auto connection = library.leaseGeneralMultipleConnection();
    if (!connection)
        return false;
    librarian::DatabaseInterruptor interruptor;
    const int rc = librarian::fetchListTracksInListOrder(
        *connection, librarian::LIST_TYPE_PLAYLIST, kListPath, false,
        connection->attachedConnections(librarian::DATABASE_TYPE_NORMAL), collection, interruptor);
    return rc == 0 && collection->getTrackCount() == 2 * kTracksPerDrive && collection->isComplete() &&
        collection->getFilterValueCount(kArtist) == 300 && collection->getFilterValueCount(kGenre) == 2;
}

void BM_CollectionOfTwoDrivesCold(benchmark::State& state)
{
    const TwoDrives& library = drives();
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = library.open();
        state.ResumeTiming();
        if (!request(*opened))
            state.SkipWithError("the collection is not what was stored");
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kTracksPerDrive);
}
BENCHMARK(BM_CollectionOfTwoDrivesCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CollectionOfTwoDrivesCached(benchmark::State& state)
{
    const auto opened = drives().open();
    if (!request(*opened))
        state.SkipWithError("the collection is not what was stored");
    for (auto _ : state)
        if (!request(*opened))
            state.SkipWithError("the collection is not what was stored");
    state.SetItemsProcessed(state.iterations() * 2 * kTracksPerDrive);
}
BENCHMARK(BM_CollectionOfTwoDrivesCached)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
