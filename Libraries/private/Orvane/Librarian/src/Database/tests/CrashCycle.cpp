#include "Librarian/src/Database/tests/CrashCycle.h"

#include "Librarian/src/Database/tests/CrashHarness.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>

namespace librarian::testing
{
namespace
{
// The child: commits transaction after transaction; each holds a random number
// of rows that all carry the transaction's row count, so a torn transaction
// shows. Every commit is acknowledged on the pipe once commit() returned.
[[noreturn]] void runWriter(const std::string& folder, unsigned seed, CrashMode mode, int ackFd)
{
    std::mt19937 random(seed);
    auto quiet = [](LoggingObject::Level, const std::string&, const std::string&) {};
    auto librarian = std::make_shared<Librarian>(quiet);
    auto database = Database::create(quiet, folder, librarian, true, DATABASE_TYPE_NORMAL);
    try {
        auto connection = database->getMetaDataConnection();
        if (!connection)
            _exit(4);
        if (connection->executeSql("CREATE TABLE IF NOT EXISTS CrashRows ( txn INTEGER, seq INTEGER, "
                                   "rowsInTxn INTEGER, payload BLOB )",
                                   {})
            != result::Ok)
            _exit(5);
        long long next = 1;
        {
            auto statement = throwOnConnectionError(*connection, "SELECT COALESCE(MAX(txn), 0) FROM CrashRows");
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

std::string checkFile(const std::string& path, long long acknowledged, long long& found)
{
    FileInspection file(path);
    if (!file.isOpen())
        return file.failure;
    file.checkIntegrity();
    bool hasTable = false;
    file.query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CrashRows'",
               [&](sqlite3_stmt* s) { hasTable = sqlite3_column_int(s, 0) > 0; });
    found = 0;
    if (file.failure.empty() && hasTable) {
        long long expectedTxn = 1;
        file.query("SELECT txn, COUNT(*), MIN(rowsInTxn), MAX(rowsInTxn), MIN(seq), MAX(seq) FROM CrashRows "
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
    if (file.failure.empty() && found < acknowledged)
        file.failure =
            "transaction " + std::to_string(acknowledged) + " was committed, found up to " + std::to_string(found);
    return file.failure;
}
} // namespace

CrashCycleResult runCrashCycle(const std::string& folder, std::mt19937& random, CrashMode mode, long long& committed)
{
    CrashCycleResult out;
    const unsigned seed = random();
    const long long killAfter = static_cast<long long>(random() % 6);
    const WriterRun run = runCrashWriter(random, mode == CrashMode::Kill ? killAfter : kNeverKill,
                                         [&](int ackFd) { runWriter(folder, seed, mode, ackFd); });
    out.acknowledged = run.acknowledged;
    if (!run.failure.empty()) {
        out.failure = run.failure;
        return out;
    }
    if (mode == CrashMode::DiskFull && !(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) {
        out.failure = "writer ended with status " + std::to_string(run.status);
        return out;
    }
    // Whatever reached the file before is committed and must stay.
    out.failure = checkFile(folder + "/m.db", std::max(committed, run.lastAcknowledged), out.found);
    committed = std::max(committed, out.found);
    out.ok = out.failure.empty();
    return out;
}
} // namespace librarian::testing
