// The writer that the list crash cycle kills: opens the drive with its own
// library and edits its lists, one transaction after another, acknowledging
// each commit on a pipe. Every transaction also appends one entry to the
// prepare list Acks, so the file tells how many commits it holds.
// Arguments: drive root, random seed, pipe descriptor.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/tests/CrashHarness.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace librarian::testing
{
namespace
{
constexpr int kTracks = 40;

void quiet(LoggingObject::Level, const std::string&, const std::string&) {}

std::string trackName(int i)
{
    std::string name = "t";
    name += std::to_string(i);
    name += ".mp3";
    return name;
}

std::string trackPath(const std::string& root, int i)
{
    std::string path = root;
    path += '/';
    path += trackName(i);
    return path;
}

// The child: opens the drive with its own library and edits two lists, one
// transaction after another, acknowledging each commit on the pipe.
[[noreturn]] void runListWriter(const std::string& root, unsigned seed, int ackFd)
{
    std::mt19937 random(seed);
    auto librarian = std::make_shared<Librarian>(quiet);
    auto device = librarian->openDrive(root, true);
    if (!device)
        _exit(4);
    auto database = device->getDatabases().front();
    std::vector<int64_t> ids;
    if (!databaseHasTracks(*database)) {
        std::vector<TrackRow> tracks(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            tracks[static_cast<size_t>(i)].path.set(trackPath(root, i));
            tracks[static_cast<size_t>(i)].filename.set(trackName(i));
        }
        if (librarian->addTracks(*database, tracks, &ids) != 0)
            _exit(5);
    } else {
        for (int i = 0; i < kTracks; ++i)
            ids.push_back(database->findTrackIdByPath(trackPath(root, i)));
    }
    const auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    try {
        for (long long commit = 1;; ++commit) {
            Database::Transaction transaction(database);
            List acks;
            if (List::resolveListPath(database, LIST_TYPE_PREPARE, {"Acks"}, false, acks) != 0 ||
                acks.addTracksById({ids.front()}, -1, false) != 0)
                _exit(9);
            for (int edit = 0, edits = 1 + pick(4); edit < edits; ++edit) {
                const int type = pick(2) ? LIST_TYPE_PLAYLIST : LIST_TYPE_CRATE;
                List list;
                if (List::resolveListPath(database, type, {"Crash", type == 1 ? "Set" : "Box"}, false, list) != 0)
                    _exit(6);
                int count = 0;
                list.countTracks(count);
                const auto track = [&] { return ids[static_cast<size_t>(pick(kTracks))]; };
                const auto local = [&] { return database->mappedId(track()); };
                const auto connection = database->getMetaDataConnection();
                int rc = 0;
                switch (pick(10)) {
                case 0: {
                    std::vector<int64_t> some;
                    for (int n = 1 + pick(30); n > 0; --n)
                        some.push_back(track());
                    rc = list.addTracksById(some, pick(2) ? -1 : 1 + pick(count + 1), true);
                    break;
                }
                case 1:
                    rc = list.removeTracks({track()});
                    break;
                case 2:
                    if (count > 0) {
                        const int from = pick(count);
                        rc = list.moveTracks({{from, from + pick(count - from)}}, pick(count + 1));
                    }
                    break;
                case 3:
                    if (count > 0)
                        rc = list.removeTrackAt(1 + pick(count));
                    break;
                case 4: {
                    // The history records plays, numbered 0.
                    List history;
                    rc = List::resolveListPath(database, LIST_TYPE_HISTORY, {"Played"}, false, history);
                    if (rc == 0)
                        rc = history.appendTrackEntry(track(), 0);
                    break;
                }
                case 5: {
                    // An old-style writer adds through the views; numbering is ours.
                    const long long added = local();
                    rc = type == LIST_TYPE_CRATE
                        ? connection->executeSql("INSERT INTO CrateTrackList ( crateId, trackId ) VALUES ( ?, ? )",
                                                 {list.id.value(), added})
                        : connection->executeSql("INSERT INTO PlaylistTrackList ( playlistId, trackId, "
                                                 "trackIdInOriginDatabase, databaseUuid, trackNumber ) VALUES "
                                                 "( ?, ?, ?, '', ? )",
                                                 {list.id.value(), added, added, count + 1});
                    if (rc == 0)
                        rc = list.renumberTracks();
                    break;
                }
                case 6:
                    rc = connection->executeSql(type == LIST_TYPE_CRATE
                                                    ? "DELETE FROM CrateTrackList WHERE crateId = ? AND trackId = ?"
                                                    : "DELETE FROM PlaylistTrackList WHERE playlistId = ? AND "
                                                      "trackId = ?",
                                                {list.id.value(), local()});
                    if (rc == 0)
                        rc = list.renumberTracks();
                    break;
                case 7:
                    rc = list.removeAllTracks();
                    break;
                case 8: {
                    // A list below this one, filled and at times deleted again
                    // with its entries.
                    List scratch;
                    rc = List::resolveListPath(database, type, {"Crash", type == 1 ? "Set" : "Box", "Scratch"}, false,
                                               scratch);
                    if (rc == 0)
                        rc = scratch.addTracksById({track(), track()}, -1, false);
                    if (rc == 0 && pick(2))
                        rc = scratch.deleteRow();
                    break;
                }
                default:
                    rc = List::shiftOrdering(*connection, type, 1, 1, -1);
                }
                if (rc != 0)
                    _exit(7);
            }
            transaction.commit();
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
    if (argc != 4)
        return 2;
    librarian::testing::runListWriter(argv[1], static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                                      std::atoi(argv[3]));
}
