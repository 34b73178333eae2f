// The writer that the track move crash cycle kills: opens two drives with its
// own library and moves tracks from one drive's library to the other's and
// back, one move after another, acknowledging each commit on a pipe. With
// the seed 0 it only lays out the tracks (on the first drive, each with
// performance data) and one crate of all of them on both drives, then ends.
// Arguments: first drive root, second drive root, random seed, pipe
// descriptor.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Database/TrackTransfer.h"
#include "Librarian/src/Database/tests/CrashHarness.h"
#include "Librarian/src/Device.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace librarian::testing
{
namespace
{
constexpr int kTracks = 24;

void quiet(LoggingObject::Level, const std::string&, const std::string&) {}

std::vector<long long> realTracks(Database& database)
{
    std::vector<long long> ids;
    const auto connection = database.getMetaDataConnection();
    auto statement =
        throwOnConnectionError(*connection, "SELECT id FROM Track WHERE IFNULL(isExternalTrack, 0) = 0 AND path IS NOT NULL ORDER BY id");
    StatementLock lock(*statement);
    while (statement->executeForNextResult() == 0) {
        long long id = 0;
        statement->getInt64(0, id);
        ids.push_back(id);
    }
    return ids;
}

[[noreturn]] void seed(const std::shared_ptr<Librarian>& librarian, Database& first, Database& second,
                       const std::string& root)
{
    std::vector<TrackRow> tracks(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        tracks[static_cast<size_t>(i)].path.set(root + "/t" + std::to_string(i) + ".mp3");
        tracks[static_cast<size_t>(i)].filename.set("t" + std::to_string(i) + ".mp3");
    }
    std::vector<int64_t> ids;
    if (librarian->addTracks(first, tracks, &ids) != 0)
        _exit(5);
    TrackReferences references;
    const auto performance = first.getPerformanceConnection();
    for (const int64_t id : ids) {
        const long long local = first.mappedId(id);
        if (performance->executeSql("INSERT INTO PerformanceData (id, isAnalyzed, beatData) VALUES (?, 1, ?)",
                                    {DatabaseValue(local), DatabaseValue(std::to_string(local))}) != 0)
            _exit(6);
        references.emplace_back(local, first.uuid());
    }
    for (Database* database : {&first, &second}) {
        const auto connection = database->getMetaDataConnection();
        long long crate = 0;
        if (CraylistsQueries::appendCraylist(connection, "Box", 0, true, "", crate) != 0 ||
            CraylistEntitiesQueries::addTracksToCraylist(connection, crate, references, Identifier<Track>(0, ""),
                                                         "") != 0)
            _exit(7);
    }
    _exit(0);
}

[[noreturn]] void runMoveWriter(const std::string& firstRoot, const std::string& secondRoot, unsigned seedValue,
                                int ackFd)
{
    auto librarian = std::make_shared<Librarian>(quiet);
    auto firstDevice = librarian->openDrive(firstRoot, true);
    auto secondDevice = librarian->openDrive(secondRoot, false);
    if (!firstDevice || !secondDevice)
        _exit(4);
    auto first = firstDevice->getDatabases().front();
    auto second = secondDevice->getDatabases().front();
    if (seedValue == 0)
        seed(librarian, *first, *second, firstRoot);
    std::mt19937 random(seedValue);
    try {
        for (long long commit = 1;; ++commit) {
            const bool forth = random() % 2 == 0;
            Database& source = forth ? *first : *second;
            Database& target = forth ? *second : *first;
            std::vector<long long> candidates = realTracks(source);
            if (candidates.empty())
                continue;
            std::vector<long long> moving;
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
                moving.push_back(candidates[random() % candidates.size()]);
            if (const int rc = moveTracksToDatabase(source, target, moving); rc != 0) {
                fprintf(stderr, "move failed: %d\n", rc);
                _exit(9);
            }
            acknowledgeCommit(ackFd, commit);
        }
    } catch (const exception&) {
        _exit(8);
    }
}
} // namespace
} // namespace librarian::testing

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    librarian::testing::runMoveWriter(argv[1], argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                                      std::atoi(argv[4]));
}
