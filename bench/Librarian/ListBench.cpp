// Reordering a 10,000-track playlist and reading its order back: moving the
// first thousand entries to the end through List::moveTracks and
// List::trackIds, against one plain SQL UPDATE and SELECT that do the same on
// the same database. Both run inside a write transaction, as the list jobs do.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kTracks = 10000;
constexpr int kMoved = 1000;

void silent(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

class PlaylistDrive
{
public:
    PlaylistDrive()
    {
        char pattern[] = "/tmp/librarian-lists-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_librarian = std::make_shared<librarian::Librarian>(&silent);
        m_device = m_librarian->openDrive(m_folder, true);
        m_database = m_device ? m_device->getDatabases().front() : nullptr;
        if (!m_database)
            return;
        std::vector<librarian::TrackRow> tracks(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            const std::string name = "Track " + std::to_string(i) + ".flac";
            tracks[static_cast<size_t>(i)].path.set(m_folder + "/Music/" + name);
            tracks[static_cast<size_t>(i)].filename.set(name);
        }
        std::vector<int64_t> ids;
        if (m_librarian->addTracks(*m_database, tracks, &ids) != 0)
            return;
        m_list = std::make_shared<librarian::List>();
        librarian::Database::Transaction transaction(m_database);
        if (librarian::List::resolveListPath(m_database, librarian::LIST_TYPE_PLAYLIST, {"Bench"}, false, *m_list) !=
                0 ||
            m_list->addTracksById(ids, -1, true) != 0)
            return;
        transaction.commit();
        m_ready = true;
    }
    ~PlaylistDrive()
    {
        m_list.reset();
        m_database.reset();
        m_device.reset();
        m_librarian.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    bool ready() const { return m_ready; }
    const std::shared_ptr<librarian::Database>& database() const { return m_database; }
    librarian::List& list() { return *m_list; }

private:
    std::string m_folder;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Device> m_device;
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<librarian::List> m_list;
    bool m_ready = false;
};

void BM_MoveTracksThroughList(benchmark::State& state)
{
    PlaylistDrive drive;
    if (!drive.ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<int64_t> order;
    for (auto _ : state) {
        librarian::Database::Transaction transaction(drive.database());
        if (drive.list().moveTracks({{0, kMoved - 1}}, kTracks) != 0 || drive.list().trackIds(order) != 0) {
            state.SkipWithError("move failed");
            break;
        }
        transaction.commit();
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_MoveTracksPlainSql(benchmark::State& state)
{
    PlaylistDrive drive;
    if (!drive.ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    const long long listId = drive.list().id.value();
    std::vector<long long> order;
    for (auto _ : state) {
        librarian::Database::Transaction transaction(drive.database());
        auto connection = drive.database()->getMetaDataConnection();
        int rc = connection->executeSql("UPDATE ListTrackList SET trackNumber = CASE WHEN trackNumber <= ? THEN "
                                        "trackNumber + ? ELSE trackNumber - ? END WHERE listId = ? AND listType = 1",
                                        {kMoved, kTracks - kMoved, kMoved, listId});
        std::shared_ptr<librarian::StatementInterface> statement;
        if (rc == 0)
            rc = connection->prepare("SELECT trackId FROM ListTrackList WHERE listId = ? AND listType = 1 ORDER BY "
                                     "trackNumber, id",
                                     statement);
        if (rc != 0) {
            state.SkipWithError("statement failed");
            break;
        }
        {
            librarian::StatementLock lock(*statement);
            statement->bindValues({listId});
            order.clear();
            long long id = 0;
            while (statement->executeForNextResult() == 0 && statement->getInt64(0, id) == 0)
                order.push_back(id);
        }
        transaction.commit();
        benchmark::DoNotOptimize(order.data());
    }
}
} // namespace

BENCHMARK(BM_MoveTracksThroughList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveTracksPlainSql)->Unit(benchmark::kMillisecond);
