#include "Librarian/src/Lists/tests/ListCrashCycle.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/tests/CrashHarness.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace librarian::testing
{
namespace
{
// Empty when the file is sound; else what is wrong. `recorded` gets the
// number of acknowledgement entries it holds.
std::string checkListFile(const std::string& path, long long& recorded)
{
    FileInspection file(path);
    if (!file.isOpen())
        return file.failure;
    file.checkIntegrity();
    file.query("SELECT l.path, COUNT(e.id), MIN(e.trackNumber), MAX(e.trackNumber), COUNT(DISTINCT e.trackNumber), "
               "l.trackCount, l.type FROM List AS l LEFT JOIN ListTrackList AS e ON e.listId = l.id AND e.listType = "
               "l.type GROUP BY l.id, l.type",
               [&](sqlite3_stmt* s) {
                   const std::string listPath = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                   const long long count = sqlite3_column_int64(s, 1);
                   const bool history = sqlite3_column_int(s, 6) == 2;
                   const bool contiguous = count == 0 ||
                       (history ? sqlite3_column_int64(s, 3) == 0
                                : sqlite3_column_int64(s, 2) == 1 && sqlite3_column_int64(s, 3) == count &&
                                      sqlite3_column_int64(s, 4) == count);
                   if (!contiguous)
                       file.failure = "list " + listPath + ": numbers are not 1.." + std::to_string(count);
                   if (sqlite3_column_int64(s, 5) != count)
                       file.failure = "list " + listPath + ": count " + std::to_string(sqlite3_column_int64(s, 5)) +
                                      " for " + std::to_string(count) + " entries";
               });
    // A list below a deleted one would have lost its parent row.
    file.query("SELECT l.path FROM List AS l WHERE NOT EXISTS (SELECT 1 FROM ListParentList AS p WHERE "
               "p.listOriginId = l.id AND p.listOriginType = l.type)",
               [&](sqlite3_stmt* s) {
                   file.failure = std::string("list ") + reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) +
                                  " has no parent";
               });
    recorded = 0;
    file.query("SELECT COUNT(*) FROM ListTrackList AS e INNER JOIN List AS l ON l.id = e.listId AND l.type = "
               "e.listType WHERE l.type = 3 AND l.path = 'Acks;'",
               [&](sqlite3_stmt* s) { recorded = sqlite3_column_int64(s, 0); });
    return file.failure;
}
} // namespace

ListCrashCycleResult runListCrashCycle(const std::string& root, const std::string& writer, std::mt19937& random,
                                       long long& recorded)
{
    ListCrashCycleResult out;
    const unsigned seed = random();
    const long long killAfter = 1 + static_cast<long long>(random() % 8);
    const WriterRun run = runCrashWriter(random, killAfter, [&](int ackFd) {
        // Only exec here: the parent may have threads.
        const std::string seedText = std::to_string(seed);
        const std::string fdText = std::to_string(ackFd);
        execl(writer.c_str(), writer.c_str(), root.c_str(), seedText.c_str(), fdText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    });
    out.acknowledged = run.acknowledged;
    if (!run.failure.empty()) {
        out.failure = run.failure;
        return out;
    }
    if (!run.reachedKill || !WIFSIGNALED(run.status)) {
        out.failure = "writer ended by itself with status " + std::to_string(run.status) + " after " +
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
    out.ok = out.failure.empty();
    return out;
}
} // namespace librarian::testing
