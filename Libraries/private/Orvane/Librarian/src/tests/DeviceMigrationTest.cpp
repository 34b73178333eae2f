#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/DeviceMigrationManager.h"
#include "Librarian/src/Notifications.h"

namespace librarian::testing
{
namespace
{
class DriveWatcher : public kiv::Notifier::Observer
{
public:
    ~DriveWatcher() { disconnectAll(); }
    void onProgress(const DeviceMigrationNotification::Progress& progress) { seen.push_back(progress); }
    void onMigrated(const DeviceNotification::Migrated& migrated) { done.push_back(migrated); }
    std::vector<DeviceMigrationNotification::Progress> seen;
    std::vector<DeviceNotification::Migrated> done;
};

class DeviceMigrationTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_librarian->notifier()->registerHandler(&m_watcher, &DriveWatcher::onProgress);
        m_librarian->notifier()->registerHandler(&m_watcher, &DriveWatcher::onMigrated);
        m_otherDrive = Database::create(m_log.function(), m_dir.path().toStdString() + "/other/Solvar Library",
                                        m_librarian, true, DATABASE_TYPE_NORMAL);
    }
    std::string root() const { return m_dir.path().toStdString(); }
    void report(Database& database, float progress)
    {
        m_librarian->notifier()->notify(DatabaseMigrationNotification::Progress{&database, progress});
    }
    std::vector<float> progresses() const
    {
        std::vector<float> out;
        for (const auto& p : m_watcher.seen) {
            EXPECT_EQ(p.rootPath, root());
            out.push_back(p.progress);
        }
        return out;
    }

    DriveWatcher m_watcher;
    std::shared_ptr<Database> m_otherDrive;
};

TEST_F(DeviceMigrationTest, CombinesTheDrivesDatabasesAndIgnoresOtherDrives)
{
    auto manager = std::make_unique<DeviceMigrationManager>(m_librarian.get(), root(), 0);
    m_librarian->notifier()->registerHandler(manager.get(), &DeviceMigrationManager::onDatabaseMigrationProgress);

    struct Step
    {
        bool otherDrive;
        float progress;
        float expected; // negative: nothing sent
        unsigned complete;
    };
    const Step steps[] = {
        {false, 0.5f, 0.5f / 3, 0}, {false, 1.0f, 1.0f / 3, 1}, {true, 1.0f, -1, 1},
        {false, 1.0f, 2.0f / 3, 2}, // the same database saying 1 again counts again
        {false, 0.25f, 2.25f / 3, 2}, {false, 1.0f, 1.0f, 3},   {false, 0.1f, 1.0f, 3},
    };
    size_t sent = 0;
    for (const auto& step : steps) {
        report(step.otherDrive ? *m_otherDrive : *m_database, step.progress);
        if (step.expected >= 0) {
            ASSERT_EQ(m_watcher.seen.size(), ++sent);
            EXPECT_FLOAT_EQ(m_watcher.seen.back().progress, step.expected);
        }
        EXPECT_EQ(m_watcher.seen.size(), sent);
        EXPECT_EQ(manager->alreadyCompleteMigrations(), step.complete);
    }

    // Torn down with its handler: later records reach nobody.
    manager.reset();
    report(*m_database, 0.5f);
    EXPECT_EQ(m_watcher.seen.size(), sent);
}

TEST_F(DeviceMigrationTest, HeldProgressComesPerFlushAndIsDroppedWhenTheDriveIsDone)
{
    Device device(m_log.function(), root(), true, m_librarian);
    auto shared = std::shared_ptr<Device>(&device, [](Device*) {});
    const auto key = reinterpret_cast<uint64_t>(&device);
    DeviceMigrationManager manager(m_librarian.get(), root(), key);
    m_librarian->notifier()->registerHandler(&manager, &DeviceMigrationManager::onDatabaseMigrationProgress);

    report(*m_database, 0.5f);
    report(*m_database, 1.0f);
    EXPECT_TRUE(m_watcher.seen.empty());
    m_librarian->notifier()->flushDeferred(key);
    EXPECT_EQ(progresses(), (std::vector<float>{0.5f / 3, 1.0f / 3}));

    report(*m_database, 0.5f);
    sendDeviceMigrated(*m_librarian, shared, true, key);
    ASSERT_EQ(m_watcher.done.size(), 1u);
    EXPECT_EQ(m_watcher.done[0].address, &device);
    EXPECT_EQ(m_watcher.done[0].device, shared);
    EXPECT_TRUE(m_watcher.done[0].success);
    m_librarian->notifier()->flushDeferred(key);
    EXPECT_EQ(m_watcher.seen.size(), 2u);
}
} // namespace
} // namespace librarian::testing
