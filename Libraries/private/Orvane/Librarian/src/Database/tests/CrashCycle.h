// One crash cycle: a forked writer commits transactions into a library
// database until it is killed with SIGKILL (or runs out of file size), and the
// file is then checked for integrity and for every acknowledged commit.
#pragma once

#include <random>
#include <string>

namespace librarian::testing
{
enum class CrashMode
{
    Kill,     // SIGKILL at a random point after a random number of commits
    DiskFull  // the writer's file-size limit ends its writes mid-transaction
};

struct CrashCycleResult
{
    bool ok = false;
    std::string failure;
    long long acknowledged = 0; // commits the writer reported done
    long long found = 0;        // the highest transaction found in the file
};

// committed: the highest transaction known to be in the file (in and out).
CrashCycleResult runCrashCycle(const std::string& folder, std::mt19937& random, CrashMode mode,
                               long long& committed);
} // namespace librarian::testing
