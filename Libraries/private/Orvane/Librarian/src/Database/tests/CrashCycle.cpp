#include "Librarian/src/Database/tests/CrashCycle.h"

#include "Librarian/src/Database/tests/CrashHarness.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace librarian::testing
{
namespace
{
// Tagged tracks that all carry their batch's number (as the year) and size
// (as the tempo), so that a torn batch shows.
std::vector<TrackRow> trackBatch(long long batch, int size)
{
    std::vector<TrackRow> tracks(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        auto& track = tracks[static_cast<size_t>(i)];
        const std::string name = std::to_string(i) + ".mp3";
        const std::string folder = "Music/" + std::to_string(batch) + "/";
        track.path.set(folder + name);
        track.filename.set(name);
        track.year.set(static_cast<int>(batch));
        track.bpm.set(size);
        track.setText("title", "Title " + std::to_string(batch * 1000 + i));
        track.setText("artist", "Artist " + std::to_string(i % 37));
        track.setText("album", "Album " + std::to_string(batch));
        track.setText("genre", i % 2 ? "House" : "Techno");
        track.category("key").set(i % 24);
    }
    return tracks;
}

// The writer's file writes left before it dies (KillAtWrite); SQLite's own
// file layer writes through this in place of pwrite64.
long long writesBeforeDeath = 0;
sqlite3_syscall_ptr systemWrite = nullptr;

ssize_t writeOrDie(int fd, const void* data, size_t size, off_t offset)
{
    if (--writesBeforeDeath == 0)
        ::kill(::getpid(), SIGKILL);
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    return reinterpret_cast<Write>(systemWrite)(fd, data, size, offset);
}

// SQLite's journal header starts with these bytes only while the journal
// holds a transaction to roll back.
bool journalIsHot(const std::string& path)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char header[8] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(reinterpret_cast<char*>(header), sizeof header)
        && std::memcmp(header, magic, sizeof magic) == 0;
}

// The child: commits transaction after transaction; each holds a random number
// of rows (or tracks) that all carry the transaction's row count, so a torn
// transaction shows. Every commit is acknowledged on the pipe once it
// returned.
[[noreturn]] void runWriter(const std::string& folder, unsigned seed, CrashMode mode, CrashWork work, int ackFd)
{
    std::mt19937 random(seed);
    if (mode == CrashMode::KillAtWrite) {
        // A batch of tracks writes a few hundred to a few thousand times.
        writesBeforeDeath = 1 + static_cast<long long>(random() % 6000);
        sqlite3_vfs* system = sqlite3_vfs_find("unix");
        systemWrite = system ? system->xGetSystemCall(system, "pwrite64") : nullptr;
        if (!systemWrite
            || system->xSetSystemCall(system, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&writeOrDie))
                != SQLITE_OK)
            _exit(7);
    }
    auto quiet = [](LoggingObject::Level, const std::string&, const std::string&) {};
    auto librarian = std::make_shared<Librarian>(quiet);
    auto database = Database::create(quiet, folder, librarian, true, DATABASE_TYPE_NORMAL);
    try {
        auto connection = database->getMetaDataConnection();
        if (!connection)
            _exit(4);
        if (work == CrashWork::Rows
            && connection->executeSql("CREATE TABLE IF NOT EXISTS CrashRows ( txn INTEGER, seq INTEGER, "
                                      "rowsInTxn INTEGER, payload BLOB )",
                                      {})
                   != result::Ok)
            _exit(5);
        long long next = 1;
        {
            auto statement = throwOnConnectionError(
                *connection, work == CrashWork::Rows ? "SELECT COALESCE(MAX(txn), 0) FROM CrashRows"
                                                     : "SELECT COALESCE(MAX(year), 0) FROM Track");
            if (statement->executeForNextResult() != result::Ok || statement->getInt64(0, next) != result::Ok)
                _exit(6);
            ++next;
        }
        connection.reset();
        if (mode == CrashMode::DiskFull) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(folder + "/m.db", ec);
            const rlim_t limit = static_cast<rlim_t>(ec ? 0 : size) + random() % (256 * 1024);
            const rlimit fileSize{limit, limit};
            std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        for (;; ++next) {
            if (work == CrashWork::TrackBatches) {
                auto batch = trackBatch(next, 1 + static_cast<int>(random() % 200));
                auto meta = database->getMetaDataConnection();
                if (const int rc = insertTracks(*meta, batch); rc != result::Ok)
                    throw exception(rc, "batch insert failed");
                acknowledgeCommit(ackFd, next);
                continue;
            }
            Database::Transaction transaction(database);
            auto meta = database->getMetaDataConnection();
            auto insert = prepareStatementOrThrow(*meta, "CrashRows", 1,
                                                  "INSERT INTO CrashRows ( txn, seq, rowsInTxn, payload ) "
                                                  "VALUES ( ?, ?, ?, ? )");
            const int rows = 1 + static_cast<int>(random() % 20);
            for (int seq = 0; seq < rows; ++seq) {
                BlobData payload(random() % 4096 + 1, static_cast<unsigned char>(next));
                StatementLock lock(*insert);
                if (const int rc = insert->executeWithValues({next, seq, rows, payload}); rc != result::Ok)
                    throw exception(rc, "insert failed");
            }
            transaction.commit();
            acknowledgeCommit(ackFd, next);
        }
    } catch (const exception&) {
        // The disk is full: the transaction rolled back, the writer stops.
    }
    _exit(0);
}

std::string checkFile(const std::string& path, CrashWork work, long long acknowledged, long long& found)
{
    FileInspection file(path);
    if (!file.isOpen())
        return file.failure;
    file.checkIntegrity();
    const bool tracks = work == CrashWork::TrackBatches;
    bool hasTable = false;
    file.query(tracks ? "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Track'"
                      : "SELECT COUNT(*) FROM sqlite_master WHERE name = 'CrashRows'",
               [&](sqlite3_stmt* s) { hasTable = sqlite3_column_int(s, 0) > 0; });
    found = 0;
    if (file.failure.empty() && hasTable) {
        long long expectedTxn = 1;
        file.query(tracks ? "SELECT year, COUNT(*), MIN(bpm), MAX(bpm), 0, COUNT(*) - 1 FROM Track "
                            "GROUP BY year ORDER BY year"
                          : "SELECT txn, COUNT(*), MIN(rowsInTxn), MAX(rowsInTxn), MIN(seq), MAX(seq) FROM CrashRows "
                            "GROUP BY txn ORDER BY txn",
                   [&](sqlite3_stmt* s) {
                       const long long txn = sqlite3_column_int64(s, 0);
                       const long long count = sqlite3_column_int64(s, 1);
                       if (txn != expectedTxn && file.failure.empty())
                           file.failure = "transaction " + std::to_string(expectedTxn) + " missing";
                       if ((count != sqlite3_column_int64(s, 2) || count != sqlite3_column_int64(s, 3)
                            || sqlite3_column_int64(s, 4) != 0 || sqlite3_column_int64(s, 5) != count - 1)
                           && file.failure.empty())
                           file.failure = "transaction " + std::to_string(txn) + " is torn";
                       expectedTxn = txn + 1;
                       found = txn;
                   });
    }
    // A track's attribute rows come with it or not at all.
    if (file.failure.empty() && hasTable && tracks)
        file.query("SELECT COUNT(*) FROM Track t WHERE (SELECT COUNT(*) FROM MetaData m WHERE m.id = t.id "
                   "AND m.type IN (1, 2, 3, 4)) != 4 "
                   "OR NOT EXISTS (SELECT 1 FROM MetaDataInteger i WHERE i.id = t.id AND i.type = 4)",
                   [&](sqlite3_stmt* s) {
                       if (sqlite3_column_int64(s, 0) != 0)
                           file.failure = std::to_string(sqlite3_column_int64(s, 0)) + " tracks lack their attributes";
                   });
    if (file.failure.empty() && found < acknowledged)
        file.failure =
            "transaction " + std::to_string(acknowledged) + " was committed, found up to " + std::to_string(found);
    return file.failure;
}
} // namespace

CrashCycleResult runCrashCycle(const std::string& folder, std::mt19937& random, CrashMode mode, long long& committed,
                               CrashWork work)
{
    CrashCycleResult out;
    const unsigned seed = random();
    const long long killAfter = static_cast<long long>(random() % 6);
    const WriterRun run = runCrashWriter(random, mode == CrashMode::Kill ? killAfter : kNeverKill,
                                         [&](int ackFd) { runWriter(folder, seed, mode, work, ackFd); });
    out.acknowledged = run.acknowledged;
    if (!run.failure.empty()) {
        out.failure = run.failure;
        return out;
    }
    if (mode == CrashMode::DiskFull && !(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) {
        out.failure = "writer ended with status " + std::to_string(run.status);
        return out;
    }
    if (mode == CrashMode::KillAtWrite && !(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)) {
        out.failure = "writer ended with status " + std::to_string(run.status) + " before its last write";
        return out;
    }
    out.hotJournal = journalIsHot(folder + "/m.db-journal");
    // Whatever reached the file before is committed and must stay.
    out.failure = checkFile(folder + "/m.db", work, std::max(committed, run.lastAcknowledged), out.found);
    committed = std::max(committed, out.found);
    out.ok = out.failure.empty();
    return out;
}
} // namespace librarian::testing
