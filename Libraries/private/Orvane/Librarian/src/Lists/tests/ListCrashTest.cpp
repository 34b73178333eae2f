// Writers killed with SIGKILL inside list edits: every list must come back
// with its entries numbered 1..n, its stored count equal to its entries, and
// the file must pass SQLite's integrity check.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <random>
#include <sys/wait.h>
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
            for (int edit = 0, edits = 1 + pick(4); edit < edits; ++edit) {
                const int type = pick(2) ? LIST_TYPE_PLAYLIST : LIST_TYPE_CRATE;
                List list;
                if (List::resolveListPath(database, type, {"Crash", type == 1 ? "Set" : "Box"}, false, list) != 0)
                    _exit(6);
                int count = 0;
                list.countTracks(count);
                int rc = 0;
                switch (pick(4)) {
                case 0: {
                    std::vector<int64_t> some;
                    for (int n = 1 + pick(30); n > 0; --n)
                        some.push_back(ids[static_cast<size_t>(pick(kTracks))]);
                    rc = list.addTracksById(some, pick(2) ? -1 : 1 + pick(count + 1), true);
                    break;
                }
                case 1:
                    rc = list.removeTracks({ids[static_cast<size_t>(pick(kTracks))]});
                    break;
                case 2:
                    if (count > 0) {
                        const int from = pick(count);
                        rc = list.moveTracks({{from, from + pick(count - from)}}, pick(count + 1));
                    }
                    break;
                default:
                    if (count > 0)
                        rc = list.removeTrackAt(1 + pick(count));
                }
                if (rc != 0)
                    _exit(7);
            }
            transaction.commit();
            if (::write(ackFd, &commit, sizeof commit) != sizeof commit)
                _exit(3);
        }
    } catch (const exception&) {
        _exit(8);
    }
}

// Empty when the file is sound; else what is wrong.
std::string checkLists(const std::string& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + file;
    }
    std::string failure;
    const auto query = [&](const char* sql, auto&& onRow) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            failure = std::string("prepare failed: ") + sqlite3_errmsg(db);
            return;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            onRow(statement);
        sqlite3_finalize(statement);
    };
    query("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (text != "ok")
            failure = "integrity_check: " + text;
    });
    query("SELECT l.title, COUNT(e.id), MIN(e.trackNumber), MAX(e.trackNumber), COUNT(DISTINCT e.trackNumber), "
          "l.trackCount FROM List AS l LEFT JOIN ListTrackList AS e ON e.listId = l.id AND e.listType = l.type "
          "GROUP BY l.id, l.type",
          [&](sqlite3_stmt* s) {
              const std::string title = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
              const long long count = sqlite3_column_int64(s, 1);
              const bool contiguous = count == 0 || (sqlite3_column_int64(s, 2) == 1 &&
                                                     sqlite3_column_int64(s, 3) == count &&
                                                     sqlite3_column_int64(s, 4) == count);
              if (!contiguous)
                  failure = "list " + title + ": numbers are not 1.." + std::to_string(count);
              if (sqlite3_column_int64(s, 5) != count)
                  failure = "list " + title + ": count " + std::to_string(sqlite3_column_int64(s, 5)) +
                            " for " + std::to_string(count) + " entries";
          });
    sqlite3_close(db);
    return failure;
}

TEST(ListCrashTest, KilledListEditsLeaveEveryListConsistent)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const std::string root = drive.path().toStdString();
    std::mt19937 random(27);
    long long acknowledgedTotal = 0;
    for (int cycle = 0; cycle < 12; ++cycle) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const unsigned seed = random();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            runListWriter(root, seed, fds[1]);
        }
        close(fds[1]);
        const long long killAfter = 1 + static_cast<long long>(random() % 8);
        long long ack = 0;
        long long acknowledged = 0;
        while (acknowledged < killAfter && ::read(fds[0], &ack, sizeof ack) == sizeof ack)
            ++acknowledged;
        // Somewhere inside the next transaction or its commit.
        const timespec pause{0, static_cast<long>(random() % 3000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << status << " in cycle " << cycle;
        ASSERT_EQ(acknowledged, killAfter) << "cycle " << cycle;
        acknowledgedTotal += acknowledged;
        const std::string file = root + "/" + Librarian::libraryFolderName + "/m.db";
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(checkLists(file), "") << "cycle " << cycle;
    }
    EXPECT_GT(acknowledgedTotal, 12);
}
} // namespace
} // namespace librarian::testing
