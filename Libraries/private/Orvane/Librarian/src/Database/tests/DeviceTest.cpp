#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"

namespace librarian::testing
{
namespace
{
using DeviceTest = DatabaseFixture;

TEST_F(DeviceTest, FindsDatabasesByTypeAndHandsOutSnapshots)
{
    Device device(m_log.function(), m_dir.path().toStdString(), false, m_librarian);
    EXPECT_FALSE(device.databaseWithFlags(0));
    auto serato = Database::create(m_log.function(), folder(), m_librarian, true, DATABASE_TYPE_SERATO);
    device.addDatabase(serato);
    device.addDatabase(m_database);
    EXPECT_EQ(device.databaseWithFlags(0), serato);
    EXPECT_EQ(device.databaseWithFlags(DATABASE_TYPE_NORMAL | DATABASE_TYPE_FILESYSTEM), m_database);
    EXPECT_FALSE(device.databaseWithFlags(DATABASE_TYPE_STREAMING));

    const auto snapshot = device.getDatabases();
    std::weak_ptr<Database> weakSerato = serato;
    serato.reset();
    device.addDatabase(Database::create(m_log.function(), folder(), m_librarian, true, DATABASE_TYPE_ITUNES));
    EXPECT_EQ(snapshot.size(), 2u);
    EXPECT_FALSE(weakSerato.expired());
    EXPECT_EQ(device.getDatabases().size(), 3u);
    EXPECT_EQ(device.getRootPath(), m_dir.path().toStdString());
    EXPECT_EQ(device.librarian(), m_librarian);
}

// Only the first database's list counts: played tracks go to the drive's main
// library, never into an imported one that happens to hold a history list.
TEST_F(DeviceTest, HasACurrentHistoryListOnlyThroughItsFirstDatabase)
{
    Device device(m_log.function(), m_dir.path().toStdString(), false, m_librarian);
    EXPECT_FALSE(device.hasCurrentHistoryList());

    auto imported = Database::create(m_log.function(), folder(), m_librarian, true, DATABASE_TYPE_SERATO);
    device.addDatabase(m_database);
    device.addDatabase(imported);
    imported->setCurrentHistoryList(std::make_shared<List>());
    EXPECT_FALSE(device.hasCurrentHistoryList());

    auto history = std::make_shared<List>();
    m_database->setCurrentHistoryList(history);
    EXPECT_TRUE(device.hasCurrentHistoryList());
    EXPECT_EQ(m_database->currentHistoryList(), history);

    m_database->setCurrentHistoryList(nullptr);
    EXPECT_FALSE(device.hasCurrentHistoryList());
}
} // namespace
} // namespace librarian::testing
