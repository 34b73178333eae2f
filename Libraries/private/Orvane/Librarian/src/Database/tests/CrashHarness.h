// What every crash cycle of the library shares: a forked writer that
// acknowledges each commit on a pipe and is killed with SIGKILL at a random
// point, and a look into the file it left with SQLite alone, so that the
// library's own code cannot hide what it finds.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <random>
#include <string>
#include <unistd.h>

namespace librarian::testing
{
// The writer's half of the pipe: one 8-byte number a commit, written once
// commit() has returned. A writer whose reader is gone ends with status 3.
inline void acknowledgeCommit(int ackFd, long long number)
{
    const auto* bytes = reinterpret_cast<const char*>(&number);
    size_t left = sizeof number;
    while (left > 0) {
        const ssize_t n = ::write(ackFd, bytes, left);
        if (n <= 0)
            _exit(3);
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

// Runs in the forked child with the pipe's write end; must end the process
// (_exit or exec), never return.
using CrashWriter = std::function<void(int ackFd)>;

constexpr long long kNeverKill = -1;

struct WriterRun
{
    std::string failure;            // the pipe or the fork failed; nothing else is set
    long long acknowledged = 0;     // acknowledgements read, before and after the kill
    long long lastAcknowledged = 0; // the number the last one carried
    bool reachedKill = false;       // `killAfter` acknowledgements came before the writer ended
    int status = 0;                 // the writer's wait status
};

// Forks the writer and reads its acknowledgements. After `killAfter` of them
// it waits a random 0-3 ms, to land inside the next transaction or its
// commit, and sends SIGKILL; with kNeverKill the writer ends by itself. What
// reaches the pipe before the writer is gone is counted too. Draws one number
// of `random` for the pause.
WriterRun runCrashWriter(std::mt19937& random, long long killAfter, const CrashWriter& writer);

// A library file opened read-write with SQLite alone (a hot journal is rolled
// back). `failure` says what was found wrong, empty while nothing is; the
// caller's own checks of the rows say theirs through it.
class FileInspection
{
public:
    explicit FileInspection(const std::string& path);
    ~FileInspection();
    FileInspection(const FileInspection&) = delete;
    FileInspection& operator=(const FileInspection&) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // Calls onRow(statement) for every row of the query.
    template <class OnRow>
    void query(const char* sql, OnRow&& onRow)
    {
        sqlite3_stmt* statement = prepare(sql);
        if (!statement)
            return;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            onRow(statement);
        finish(statement, rc);
    }

    // SQLite's integrity check must answer "ok".
    void checkIntegrity();

    std::string failure;

private:
    sqlite3_stmt* prepare(const char* sql);
    void finish(sqlite3_stmt* statement, int rc);

    sqlite3* m_db = nullptr;
};
} // namespace librarian::testing
