// One kill cycle of list edits: the writer program (ListCrashWriter.cpp)
// opens a drive and commits list edits until it is killed with SIGKILL at a
// random point; the drive's library file is then checked. Shared by the crash
// test and the long soak under bench/.
#pragma once

#include <random>
#include <string>

namespace librarian::testing
{
struct ListCrashCycleResult
{
    bool ok = false;
    std::string failure;
    long long acknowledged = 0; // commits the writer reported done
};

// `recorded` carries the commits the file held after the previous cycle in,
// and those it holds now out. The file must pass the integrity check, keep
// every list numbered 1..n (history entries 0) with its stored count equal to
// its entries, and hold every acknowledged commit.
ListCrashCycleResult runListCrashCycle(const std::string& root, const std::string& writer, std::mt19937& random,
                                       long long& recorded);
} // namespace librarian::testing
