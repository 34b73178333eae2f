// The schema steps from 1.0.0 to 1.18.0, one class per pair of versions.
// Every step runs inside the transaction its manager opened for it, on the
// migrating thread, through the connections that thread holds; a phase
// returns 0 or the first failing code and leaves the commit or the rollback
// to the manager. Step objects hold no state between runs (the one step with
// a connection of its own keeps it for one run).
#pragma once

#include "Librarian/src/Database/Migration/DatabaseMigration.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class MultipleDatabaseConnectionSqlite;

// Result codes the steps choose for themselves.
namespace migrationresult
{
inline constexpr int NoMetadataConnectionEarly = 14;
inline constexpr int NoPerformanceConnectionEarly = 15;
inline constexpr int NoDatabase = 22;
inline constexpr int NoMetadataConnection = 46;
inline constexpr int NoPerformanceConnection = 47;
inline constexpr int ColumnStepWithoutConnection = 83;
} // namespace migrationresult

// A step class with the phases it has; the other phase is the base's empty one.
#define ORVANE_MIGRATION_STEP(Class, from, to, phases)                                                               \
    class Class final : public DatabaseMigrationBase                                                                  \
    {                                                                                                                 \
    public:                                                                                                           \
        Class()                                                                                                       \
            : DatabaseMigrationBase(DatabaseVersion from, DatabaseVersion to)                                         \
        {                                                                                                             \
        }                                                                                                             \
        phases                                                                                                        \
    };
#define ORVANE_FIRST_PHASE                                                                                            \
    int migrate(Database* database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite* manager)        \
        override;
#define ORVANE_SECOND_PHASE                                                                                           \
    int migrateData(Database* database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite* manager)    \
        override;
#define ORVANE_BOTH_PHASES ORVANE_FIRST_PHASE ORVANE_SECOND_PHASE
// The two steps that convert performance data into the player's formats; the
// application registers them with the Librarian.
ORVANE_MIGRATION_STEP(DatabaseMigration1_0_0_to_1_1_0, (1, 0, 0), (1, 1, 0), ORVANE_BOTH_PHASES)
ORVANE_MIGRATION_STEP(DatabaseMigration1_1_0_to_1_2_0, (1, 1, 0), (1, 2, 0), ORVANE_BOTH_PHASES)

ORVANE_MIGRATION_STEP(DatabaseMigration1_2_0_to_1_3_0, (1, 2, 0), (1, 3, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_3_0_to_1_4_0, (1, 3, 0), (1, 4, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_4_0_to_1_5_0, (1, 4, 0), (1, 5, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_5_0_to_1_6_0, (1, 5, 0), (1, 6, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_6_0_to_1_7_0, (1, 6, 0), (1, 7, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_7_0_to_1_7_1, (1, 7, 0), (1, 7, 1), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_7_1_to_1_8_0, (1, 7, 1), (1, 8, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_8_0_to_1_8_1, (1, 8, 0), (1, 8, 1), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_8_1_to_1_9_0, (1, 8, 1), (1, 9, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_9_0_to_1_9_1, (1, 9, 0), (1, 9, 1), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_9_1_to_1_9_2, (1, 9, 1), (1, 9, 2), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_9_2_to_1_10_0, (1, 9, 2), (1, 10, 0), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_10_0_to_1_10_1, (1, 10, 0), (1, 10, 1), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_10_1_to_1_10_2, (1, 10, 1), (1, 10, 2), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_10_2_to_1_10_3, (1, 10, 2), (1, 10, 3), ORVANE_SECOND_PHASE)

// Works on one connection of its own: the metadata file with the
// performance file attached, so that one statement reaches both and one
// commit ends both.
class DatabaseMigration1_10_3_to_1_11_0 final : public DatabaseMigrationBase
{
public:
    DatabaseMigration1_10_3_to_1_11_0()
        : DatabaseMigrationBase(DatabaseVersion(1, 10, 3), DatabaseVersion(1, 11, 0))
    {
    }
    std::shared_ptr<Database::Transaction> beginTransaction(Database& database) override;
    int recordVersion(Database& database) override;
    int migrateData(Database* database, DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite* manager) override;

private:
    std::shared_ptr<MultipleDatabaseConnectionSqlite> m_connection;
};
ORVANE_MIGRATION_STEP(DatabaseMigration1_11_0_to_1_11_1, (1, 11, 0), (1, 11, 1), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_11_1_to_1_11_2, (1, 11, 1), (1, 11, 2), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_11_2_to_1_12_0, (1, 11, 2), (1, 12, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_12_0_to_1_13_0, (1, 12, 0), (1, 13, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_13_0_to_1_13_1, (1, 13, 0), (1, 13, 1), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_13_1_to_1_13_2, (1, 13, 1), (1, 13, 2), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_13_2_to_1_14_0, (1, 13, 2), (1, 14, 0), ORVANE_BOTH_PHASES)
ORVANE_MIGRATION_STEP(DatabaseMigration1_14_0_to_1_14_1, (1, 14, 0), (1, 14, 1), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_14_1_to_1_15_0, (1, 14, 1), (1, 15, 0), ORVANE_BOTH_PHASES)
ORVANE_MIGRATION_STEP(DatabaseMigration1_15_0_to_1_16_0, (1, 15, 0), (1, 16, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_16_0_to_1_16_1, (1, 16, 0), (1, 16, 1), ORVANE_SECOND_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_16_1_to_1_16_2, (1, 16, 1), (1, 16, 2), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_16_2_to_1_17_0, (1, 16, 2), (1, 17, 0), ORVANE_FIRST_PHASE)
ORVANE_MIGRATION_STEP(DatabaseMigration1_17_0_to_1_18_0, (1, 17, 0), (1, 18, 0), ORVANE_FIRST_PHASE)

#undef ORVANE_BOTH_PHASES
#undef ORVANE_SECOND_PHASE
#undef ORVANE_FIRST_PHASE
#undef ORVANE_MIGRATION_STEP

// The thirty steps from 1.2.0 on, in order.
std::vector<std::shared_ptr<DatabaseMigrationBase>> builtInMigrationSteps();
// The two performance-data steps, which the application registers.
std::vector<std::shared_ptr<DatabaseMigrationBase>> performanceDataMigrationSteps();

class List_1_9_1;

// The crates of a 1.8.1 file as List rows of type 4 with their paths; a
// crate whose chain of parents breaks is left out.
int migrateCrates_1_8_1(DatabaseConnectionInterface& connection);
// Appends the List rows of one type as 1.9.1 rows, in the table's order.
int loadListsOfType_1_9_1(int listType, DatabaseConnectionInterface& connection,
                          std::vector<std::shared_ptr<List_1_9_1>>& rows);

// A list title as a path element: every ";" becomes U+037E, which looks
// alike but does not separate names.
std::string escapeSemicolons(const std::string& text);
// The path with each element made valid on shared file systems (reserved
// characters moved to the private-use block U+F001..U+F029).
std::string encodeReservedPathCharacters(const std::string& path);
// The same encoding by the name the file sharing uses. It is an encoding,
// not a sanitiser: "." and ".." pass unchanged so that relative paths keep
// their meaning, and whoever turns its result into a file to open must
// refuse ".." elements itself.
inline std::string encodePathForFileSystem(const std::string& path) { return encodeReservedPathCharacters(path); }
} // namespace librarian
