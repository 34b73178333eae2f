// Writers killed with SIGKILL inside list edits: every list must come back
// numbered 1..n (history entries all 0) with its stored count equal to its
// entries, every acknowledged commit must be in the file, and the file must
// pass SQLite's integrity check. The 1,000-cycle soak under bench/ runs the
// same cycle.
#include "Librarian/src/Lists/tests/ListCrashCycle.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace librarian::testing
{
namespace
{
// Each cycle starts a writer program that opens the drive: about 0.3 s on a
// loaded machine, so the test stays near 20 s.
constexpr int kListCrashCycles = 60;

TEST(ListCrashTest, KilledListEditsLeaveEveryListConsistent)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    std::mt19937 random(27);
    long long recorded = 0;
    long long acknowledged = 0;
    for (int cycle = 0; cycle < kListCrashCycles; ++cycle) {
        const ListCrashCycleResult result =
            runListCrashCycle(drive.path().toStdString(), LIST_CRASH_WRITER, random, recorded);
        ASSERT_TRUE(result.ok) << "cycle " << cycle << ": " << result.failure;
        acknowledged += result.acknowledged;
    }
    EXPECT_GE(recorded, acknowledged);
    EXPECT_GT(acknowledged, kListCrashCycles);
}
} // namespace
} // namespace librarian::testing
