#include "Librarian/src/Database/tests/CrashCycle.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/ResultCodes.h"

namespace librarian::testing
{
namespace
{
struct CrashCase
{
    const char* name;
    CrashMode mode;
    int cycles;
    CrashWork work = CrashWork::Rows;
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name << " x" << c.cycles;
}

class CrashSafetyTest : public DatabaseFixture, public ::testing::WithParamInterface<CrashCase>
{
};

// Every cycle kills or starves a writer in the middle of its transactions and
// then finds a sound file holding every commit it acknowledged.
TEST_P(CrashSafetyTest, EveryCommittedRowSurvives)
{
    std::mt19937 random(20261217u + static_cast<unsigned>(GetParam().mode));
    long long committed = 0;
    long long acknowledged = 0;
    int rolledBack = 0;
    for (int cycle = 0; cycle < GetParam().cycles; ++cycle) {
        const CrashCycleResult result =
            runCrashCycle(folder(), random, GetParam().mode, committed, GetParam().work);
        ASSERT_TRUE(result.ok) << "cycle " << cycle << ": " << result.failure;
        acknowledged += result.acknowledged;
        rolledBack += result.hotJournal ? 1 : 0;
    }
    EXPECT_GT(acknowledged, 0);
    // Deaths at a write land in commits too, with part of a batch in the file.
    if (GetParam().mode == CrashMode::KillAtWrite) {
        EXPECT_GT(rolledBack, 0);
    }
    // The library opens the file afterwards and finds it sound.
    auto connection = m_database->getMetaDataConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->checkIntegrity(), result::Ok);
    EXPECT_EQ(countRows(*connection, GetParam().work == CrashWork::Rows
                                         ? "(SELECT DISTINCT txn FROM CrashRows)"
                                         : "(SELECT DISTINCT year FROM Track)"),
              committed);
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashSafetyTest,
                         ::testing::Values(CrashCase{"Killed", CrashMode::Kill, 300},
                                           CrashCase{"DiskFull", CrashMode::DiskFull, 60},
                                           // Dead in the middle of a batch or of its commit, with the
                                           // journal kept and opened again by every batch.
                                           CrashCase{"KilledAtAWriteOfTrackBatches", CrashMode::KillAtWrite,
                                                     30, CrashWork::TrackBatches}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace librarian::testing
