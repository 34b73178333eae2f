// Writers killed with SIGKILL inside list edits: every list must come back
// with its entries numbered 1..n (history entries all 0), its stored count
// equal to its entries, and the file must pass SQLite's integrity check.
#include "Librarian/Librarian.h"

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
          "l.trackCount, l.type FROM List AS l LEFT JOIN ListTrackList AS e ON e.listId = l.id AND e.listType = l.type "
          "GROUP BY l.id, l.type",
          [&](sqlite3_stmt* s) {
              const std::string title = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
              const long long count = sqlite3_column_int64(s, 1);
              const bool history = sqlite3_column_int(s, 6) == 2;
              const bool contiguous = count == 0 ||
                  (history ? sqlite3_column_int64(s, 3) == 0
                           : sqlite3_column_int64(s, 2) == 1 && sqlite3_column_int64(s, 3) == count &&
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
            // Only exec here: the test process has threads.
            close(fds[0]);
            const std::string seedText = std::to_string(seed);
            const std::string fdText = std::to_string(fds[1]);
            execl(LIST_CRASH_WRITER, LIST_CRASH_WRITER, root.c_str(), seedText.c_str(), fdText.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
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
