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
    for (int cycle = 0; cycle < GetParam().cycles; ++cycle) {
        const CrashCycleResult result = runCrashCycle(folder(), random, GetParam().mode, committed);
        ASSERT_TRUE(result.ok) << "cycle " << cycle << ": " << result.failure;
        acknowledged += result.acknowledged;
    }
    EXPECT_GT(acknowledged, 0);
    // The library opens the file afterwards and finds it sound.
    auto connection = m_database->getMetaDataConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->checkIntegrity(), result::Ok);
    EXPECT_EQ(countRows(*connection, "(SELECT DISTINCT txn FROM CrashRows)"), committed);
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashSafetyTest,
                         ::testing::Values(CrashCase{"Killed", CrashMode::Kill, 300},
                                           CrashCase{"DiskFull", CrashMode::DiskFull, 60}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace librarian::testing
