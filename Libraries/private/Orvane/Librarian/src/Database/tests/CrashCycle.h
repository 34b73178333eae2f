// One crash cycle: a forked writer commits transactions into a library
// database until it is killed with SIGKILL (or runs out of file size), and the
// file is then checked for integrity, for every acknowledged commit and for
// transactions found whole.
#pragma once

#include <random>
#include <string>

namespace librarian::testing
{
enum class CrashMode
{
    Kill,       // SIGKILL at a random point after a random number of commits
    DiskFull,   // the writer's file-size limit ends its writes mid-transaction
    KillAtWrite // the writer sends itself SIGKILL in place of a random one of its file writes
};

enum class CrashWork
{
    Rows,        // plain rows of a table of the test's own, 1 to 20 a transaction
    TrackBatches // batches of 1 to 200 tagged tracks through the library's batch insert
};

struct CrashCycleResult
{
    bool ok = false;
    std::string failure;
    long long acknowledged = 0; // commits the writer reported done
    long long found = 0;        // the highest transaction found in the file
    bool hotJournal = false;    // the writer died with its journal live: the check rolled it back
};

// committed: the highest transaction known to be in the file (in and out).
CrashCycleResult runCrashCycle(const std::string& folder, std::mt19937& random, CrashMode mode,
                               long long& committed, CrashWork work = CrashWork::Rows);
} // namespace librarian::testing
