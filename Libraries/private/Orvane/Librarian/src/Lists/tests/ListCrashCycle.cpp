#include "Librarian/src/Lists/tests/ListCrashCycle.h"

#include "Librarian/Librarian.h"

#include <sqlite3.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace librarian::testing
{
namespace
{
// Empty when the file is sound; else what is wrong. `recorded` gets the
// number of acknowledgement entries it holds.
std::string checkListFile(const std::string& file, long long& recorded)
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
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(statement);
        if (rc != SQLITE_DONE && failure.empty())
            failure = std::string("step failed: ") + sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    };
    query("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (text != "ok")
            failure = "integrity_check: " + text;
    });
    query("SELECT l.path, COUNT(e.id), MIN(e.trackNumber), MAX(e.trackNumber), COUNT(DISTINCT e.trackNumber), "
          "l.trackCount, l.type FROM List AS l LEFT JOIN ListTrackList AS e ON e.listId = l.id AND e.listType = l.type "
          "GROUP BY l.id, l.type",
          [&](sqlite3_stmt* s) {
              const std::string path = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
              const long long count = sqlite3_column_int64(s, 1);
              const bool history = sqlite3_column_int(s, 6) == 2;
              const bool contiguous = count == 0 ||
                  (history ? sqlite3_column_int64(s, 3) == 0
                           : sqlite3_column_int64(s, 2) == 1 && sqlite3_column_int64(s, 3) == count &&
                                 sqlite3_column_int64(s, 4) == count);
              if (!contiguous)
                  failure = "list " + path + ": numbers are not 1.." + std::to_string(count);
              if (sqlite3_column_int64(s, 5) != count)
                  failure = "list " + path + ": count " + std::to_string(sqlite3_column_int64(s, 5)) + " for " +
                            std::to_string(count) + " entries";
          });
    // A list below a deleted one would have lost its parent row.
    query("SELECT l.path FROM List AS l WHERE NOT EXISTS (SELECT 1 FROM ListParentList AS p WHERE p.listOriginId = "
          "l.id AND p.listOriginType = l.type)",
          [&](sqlite3_stmt* s) {
              failure = std::string("list ") + reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) +
                        " has no parent";
          });
    recorded = 0;
    query("SELECT COUNT(*) FROM ListTrackList AS e INNER JOIN List AS l ON l.id = e.listId AND l.type = e.listType "
          "WHERE l.type = 3 AND l.path = 'Acks;'",
          [&](sqlite3_stmt* s) { recorded = sqlite3_column_int64(s, 0); });
    sqlite3_close(db);
    return failure;
}
} // namespace

ListCrashCycleResult runListCrashCycle(const std::string& root, const std::string& writer, std::mt19937& random,
                                       long long& recorded)
{
    ListCrashCycleResult out;
    int fds[2];
    if (pipe(fds) != 0) {
        out.failure = "pipe failed";
        return out;
    }
    const unsigned seed = random();
    const pid_t child = fork();
    if (child < 0) {
        out.failure = "fork failed";
        return out;
    }
    if (child == 0) {
        // Only exec here: the parent may have threads.
        close(fds[0]);
        const std::string seedText = std::to_string(seed);
        const std::string fdText = std::to_string(fds[1]);
        execl(writer.c_str(), writer.c_str(), root.c_str(), seedText.c_str(), fdText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const long long killAfter = 1 + static_cast<long long>(random() % 8);
    long long ack = 0;
    while (out.acknowledged < killAfter && ::read(fds[0], &ack, sizeof ack) == sizeof ack)
        ++out.acknowledged;
    const bool reachedKill = out.acknowledged == killAfter;
    // Somewhere inside the next transaction or its commit.
    const timespec pause{0, static_cast<long>(random() % 3000) * 1000};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    // Commits acknowledged during the pause count too.
    while (::read(fds[0], &ack, sizeof ack) == sizeof ack)
        ++out.acknowledged;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reachedKill || !WIFSIGNALED(status)) {
        out.failure = "writer ended by itself with status " + std::to_string(status) + " after " +
                      std::to_string(out.acknowledged) + " commits";
        return out;
    }
    const std::string file = root + "/" + Librarian::libraryFolderName + "/m.db";
    if (!std::filesystem::exists(file)) {
        out.failure = "no library file";
        return out;
    }
    long long found = 0;
    out.failure = checkListFile(file, found);
    // One commit may have reached the file without its acknowledgement.
    if (out.failure.empty() && (found < recorded + out.acknowledged || found > recorded + out.acknowledged + 1))
        out.failure = std::to_string(recorded) + " commits before and " + std::to_string(out.acknowledged) +
                      " acknowledged, but the file holds " + std::to_string(found);
    recorded = found;
    out.recorded = found;
    out.ok = out.failure.empty();
    return out;
}
} // namespace librarian::testing
