// What a track list costs a view: data() for 40 roles of each of 1,000 rows
// of a complete collection, read row by row as a view paints (each row's
// track resolved once and kept for its roles), beside the same reads role by
// role down the first 100 rows, where every read resolves its track again
// (a whole 1,000 rows that way takes minutes). The second shows what the
// model's per-row track saves.
#include "Librarian/BenchTracks.h"
#include "Librarian/src/Controllers/LibrarianCollectionModel.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kRows = 1'000;
constexpr int kRoles = 40;
constexpr int kRoleByRoleRows = 100;

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

struct Shown
{
    Shown()
    {
        static int argc = 1;
        static char name[] = "LibraryBrowser_model_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        std::string pattern = "/tmp/library-model-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        library = std::make_shared<librarian::Librarian>(&silent);
        auto device = library->openDrive(folder, true);
        std::vector<librarian::TrackRow> tracks;
        for (int i = 0; i < kRows; ++i)
            tracks.push_back(librarian::bench::taggedTrack(folder, i));
        std::vector<int64_t> ids;
        if (library->addTracks(*device->getDatabases().front(), tracks, &ids) != 0)
            std::abort();
        collection = librarian::TrackCollection::create(library.get(), 0, false);
        collection->appendTracks(ids);
        collection->notifyComplete();
        model = std::make_unique<LibrarianCollectionModel>(library);
        model->setTrackCollection(collection);
        QCoreApplication::processEvents();
        if (model->rowCount() != kRows)
            std::abort();
    }
    ~Shown()
    {
        model.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::TrackCollection> collection;
    std::unique_ptr<LibrarianCollectionModel> model;
};

Shown& shown()
{
    static Shown instance;
    return instance;
}

void BM_DataRowByRow(benchmark::State& state)
{
    LibrarianCollectionModel& model = *shown().model;
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row) {
            const QModelIndex index = model.index(row);
            for (int role = AbstractCollectionModel::kFirstRole; role < AbstractCollectionModel::kFirstRole + kRoles;
                 ++role)
                benchmark::DoNotOptimize(model.data(index, role));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kRoles);
}
BENCHMARK(BM_DataRowByRow)->Unit(benchmark::kMillisecond);

void BM_DataRoleByRole(benchmark::State& state)
{
    LibrarianCollectionModel& model = *shown().model;
    for (auto _ : state) {
        for (int role = AbstractCollectionModel::kFirstRole; role < AbstractCollectionModel::kFirstRole + kRoles;
             ++role)
            for (int row = 0; row < kRoleByRoleRows; ++row)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
    }
    state.SetItemsProcessed(state.iterations() * kRoleByRoleRows * kRoles);
}
BENCHMARK(BM_DataRoleByRole)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
