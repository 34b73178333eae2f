#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include "Librarian/src/Device.h"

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
} // namespace
} // namespace librarian::testing
