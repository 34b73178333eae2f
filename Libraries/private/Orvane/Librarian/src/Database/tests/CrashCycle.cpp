#include "Librarian/src/Database/tests/CrashCycle.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

#include <sqlite3.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace librarian::testing
{
namespace
{
void writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            _exit(3);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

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
            writeAll(ackFd, &next, sizeof next);
        }
    } catch (const exception&) {
        // The disk is full: the transaction rolled back, the writer stops.
    }
    _exit(0);
}

std::string checkFile(const std::string& path, long long acknowledged, long long& found)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + path;
    }
    std::string failure;
    auto query = [&](const char* sql, auto&& onRow) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            failure = std::string("prepare failed: ") + sqlite3_errmsg(db);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(statement);
        if (rc != SQLITE_DONE)
            failure = std::string("step failed: ") + sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    };
    query("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (text != "ok")
            failure = "integrity_check: " + text;
    });
    bool hasTable = false;
    query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CrashRows'",
          [&](sqlite3_stmt* s) { hasTable = sqlite3_column_int(s, 0) > 0; });
    found = 0;
    if (failure.empty() && hasTable) {
        long long expectedTxn = 1;
        query("SELECT txn, COUNT(*), MIN(rowsInTxn), MAX(rowsInTxn), MIN(seq), MAX(seq) FROM CrashRows "
              "GROUP BY txn ORDER BY txn",
              [&](sqlite3_stmt* s) {
                  const long long txn = sqlite3_column_int64(s, 0);
                  const long long count = sqlite3_column_int64(s, 1);
                  if (txn != expectedTxn && failure.empty())
                      failure = "transaction " + std::to_string(expectedTxn) + " missing";
                  if ((count != sqlite3_column_int64(s, 2) || count != sqlite3_column_int64(s, 3)
                       || sqlite3_column_int64(s, 4) != 0 || sqlite3_column_int64(s, 5) != count - 1)
                      && failure.empty())
                      failure = "transaction " + std::to_string(txn) + " is torn";
                  expectedTxn = txn + 1;
                  found = txn;
              });
    }
    if (failure.empty() && found < acknowledged)
        failure = "transaction " + std::to_string(acknowledged) + " was committed, found up to " + std::to_string(found);
    sqlite3_close(db);
    return failure;
}
} // namespace

CrashCycleResult runCrashCycle(const std::string& folder, std::mt19937& random, CrashMode mode, long long& committed)
{
    CrashCycleResult out;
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
        close(fds[0]);
        runWriter(folder, seed, mode, fds[1]);
    }
    close(fds[1]);
    const long long killAfter = static_cast<long long>(random() % 6);
    long long ack = 0;
    long long lastAcknowledged = 0;
    if (mode == CrashMode::Kill) {
        while (out.acknowledged < killAfter && ::read(fds[0], &ack, sizeof ack) == sizeof ack) {
            ++out.acknowledged;
            lastAcknowledged = ack;
        }
        // Somewhere inside the next transaction, or in its commit.
        const timespec pause{0, static_cast<long>(random() % 3000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
    }
    while (::read(fds[0], &ack, sizeof ack) == sizeof ack) {
        ++out.acknowledged;
        lastAcknowledged = ack;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (mode == CrashMode::DiskFull && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        out.failure = "writer ended with status " + std::to_string(status);
        return out;
    }
    // Whatever reached the file before is committed and must stay.
    out.failure = checkFile(folder + "/m.db", std::max(committed, lastAcknowledged), out.found);
    committed = std::max(committed, out.found);
    out.ok = out.failure.empty();
    return out;
}
} // namespace librarian::testing
