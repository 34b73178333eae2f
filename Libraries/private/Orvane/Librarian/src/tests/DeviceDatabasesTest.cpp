#include "Librarian/src/Columns/Information.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Migration/DatabaseMigration.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace librarian::testing
{
namespace
{
// Records the drive's migration as the user interface hears it, in order.
class DriveEvents : public kiv::Notifier::Observer
{
public:
    ~DriveEvents() { disconnectAll(); }
    void onAboutToMigrate(const DeviceNotification::AboutToMigrate&) { events.push_back("about"); }
    void onProgress(const DeviceMigrationNotification::Progress& progress)
    {
        events.push_back("progress");
        progresses.push_back(progress.progress);
    }
    void onMigrated(const DeviceNotification::Migrated& migrated)
    {
        events.push_back(migrated.success ? "migrated" : "failed");
    }
    std::vector<std::string> events;
    std::vector<float> progresses;
};

class EmptyStep : public DatabaseMigrationBase
{
public:
    EmptyStep(DatabaseVersion from, DatabaseVersion to)
        : DatabaseMigrationBase(from, to)
    {
    }
};

class DeviceDatabasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        m_librarian->notifier()->registerHandler(&m_watcher, &DriveEvents::onAboutToMigrate);
        m_librarian->notifier()->registerHandler(&m_watcher, &DriveEvents::onProgress);
        m_librarian->notifier()->registerHandler(&m_watcher, &DriveEvents::onMigrated);
    }

    std::string root() const { return m_dir.path().toStdString(); }
    std::string libraryFolder() const { return root() + "/Solvar Library"; }
    std::shared_ptr<Device> makeDevice(const std::string& rootPath)
    {
        auto device = std::make_shared<Device>(m_log.function(), rootPath, true, m_librarian);
        m_librarian->addDevice(device);
        return device;
    }
    kiv::expected<Librarian::DatabaseList, std::error_code> addDefaults(const std::shared_ptr<Device>& device)
    {
        return m_librarian->addDefaultDatabasesToDevice(device, true, m_interruptor, {});
    }
    static std::vector<int> typesOf(const Librarian::DatabaseList& databases)
    {
        std::vector<int> types;
        for (const auto& database : databases)
            types.push_back(database->databaseType());
        return types;
    }

    QTemporaryDir m_dir;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    DriveEvents m_watcher;
    DatabaseInterruptor m_interruptor;
};

TEST_F(DeviceDatabasesTest, ANewDriveGetsItsThreeDatabasesRegisteredOnce)
{
    auto device = makeDevice(root());
    auto created = addDefaults(device);
    ASSERT_TRUE(created.hasValue()) << created.error().message();
    EXPECT_EQ(typesOf(created.value()), (std::vector<int>{DATABASE_TYPE_NORMAL, DATABASE_TYPE_SERATO,
                                                          DATABASE_TYPE_STREAMING}));
    for (const char* file : {"m.db", "p.db", "sm.db", "sp.db", "stm.db", "stp.db"})
        EXPECT_TRUE(std::filesystem::exists(libraryFolder() + "/" + file)) << file;

    // Current databases: the drive's migration is still announced, with no progress.
    EXPECT_EQ(m_watcher.events, (std::vector<std::string>{"about", "migrated"}));
    EXPECT_EQ(m_log.count("seconds to create the databases for " + root()), 1);

    const auto normal = created.value().front();
    EXPECT_EQ(m_librarian->databaseOfType(DATABASE_TYPE_NORMAL, root()), normal);
    EXPECT_EQ(m_librarian->databaseForFilePath(libraryFolder() + "/m.db"), normal);
    EXPECT_EQ(m_librarian->databaseForFilePath(libraryFolder() + "/sp.db"), created.value()[1]);
    EXPECT_EQ(m_librarian->findNormalDatabaseForPath(root() + "/Music/a.mp3"), normal);

    Information information;
    ASSERT_EQ(Information::readSchemaVersion(*normal->getMetaDataConnection(), information), result::Ok);
    EXPECT_EQ(information.currentPlayedIndiciator.value(), m_librarian->playedIndicator());

    // Asked again, the drive answers with the databases it has; "./" names the same folder.
    auto again = m_librarian->addDatabasesToDevice(device, {DATABASE_TYPE_NORMAL}, "./Solvar Library", true,
                                                   m_interruptor, {});
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(again.value().front(), normal);
    EXPECT_EQ(device->getDatabases().size(), 3u);

    auto standard = m_librarian->addStandardDatabasesToDevice(device, true, m_interruptor, {});
    ASSERT_TRUE(standard.hasValue());
    EXPECT_EQ(standard.value(), normal);
}

TEST_F(DeviceDatabasesTest, MigratingDatabasesReportTheDrivesProgressBeforeItIsDone)
{
    m_librarian->addMigration(std::make_shared<EmptyStep>(DatabaseVersion(1, 18, 0), DatabaseVersion(1, 19, 0)));
    auto created = addDefaults(makeDevice(root()));
    ASSERT_TRUE(created.hasValue()) << created.error().message();
    for (const auto& database : created.value())
        EXPECT_EQ(databaseVersion(*database), DatabaseVersion(1, 19, 0));
    ASSERT_FALSE(m_watcher.progresses.empty());
    EXPECT_FLOAT_EQ(m_watcher.progresses.back(), 1.0f);
    EXPECT_EQ(m_watcher.events.front(), "about");
    EXPECT_EQ(m_watcher.events.back(), "migrated");
    // Each finished database moves the drive on by a third.
    std::vector<float> thirds;
    for (const float progress : m_watcher.progresses)
        for (const float third : {1.0f / 3, 2.0f / 3, 1.0f})
            if (std::fabs(progress - third) < 1e-6f && (thirds.empty() || thirds.back() != third))
                thirds.push_back(third);
    EXPECT_EQ(thirds, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
}

TEST_F(DeviceDatabasesTest, FailuresOfTheNormalDatabaseFailTheDriveOthersAreLeftOut)
{
    // The drive's root is a file: no library folder can be made in it.
    const std::string blocked = root() + "/not-a-folder";
    std::ofstream(blocked) << "x";
    auto failed = addDefaults(makeDevice(blocked));
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error().value(), result::OpenFailed);
    EXPECT_EQ(m_watcher.events, (std::vector<std::string>{"about", "failed"}));
    EXPECT_FALSE(std::filesystem::exists(blocked + "/Solvar Library"));

    // A Serato database that cannot open is dropped; the drive still works.
    m_watcher.events.clear();
    std::filesystem::create_directories(libraryFolder() + "/sm.db");
    auto partial = addDefaults(makeDevice(root()));
    ASSERT_TRUE(partial.hasValue());
    EXPECT_EQ(typesOf(partial.value()), (std::vector<int>{DATABASE_TYPE_NORMAL, DATABASE_TYPE_STREAMING}));
    EXPECT_EQ(m_watcher.events, (std::vector<std::string>{"about", "migrated"}));

    EXPECT_THROW(m_librarian->addDatabasesToDevice(makeDevice(root()), {DATABASE_TYPE_SERATO}, "/x", true,
                                                   m_interruptor, {}),
                 std::logic_error);
    EXPECT_EQ(m_librarian->addDatabasesToDevice(nullptr, {DATABASE_TYPE_NORMAL}, "/x", true, m_interruptor, {})
                  .error()
                  .value(),
              50);
}

TEST_F(DeviceDatabasesTest, ADriveFromANewerMajorVersionIsRemovedAndReportedOnce)
{
    {
        // A drive written by a later major version of the library.
        auto previous = std::make_shared<Librarian>(m_log.function());
        auto database = Database::create(m_log.function(), libraryFolder(), previous, true, DATABASE_TYPE_NORMAL);
        ASSERT_TRUE(database);
        std::filesystem::create_directories(libraryFolder());
        ASSERT_EQ(database->writeSchemaVersion(DatabaseVersion(2, 0, 0)), result::Ok);
    }
    m_librarian->addMigration(std::make_shared<EmptyStep>(DatabaseVersion(1, 18, 0), DatabaseVersion(1, 19, 0)));
    int reported = 0;
    m_librarian->setIncompatibleDeviceCallback([&](const std::shared_ptr<Device>&) { ++reported; });

    auto device = makeDevice(root());
    // Refused as a newer program's file: no step of this one may touch it.
    auto first = addDefaults(device);
    ASSERT_TRUE(first.hasError());
    EXPECT_EQ(first.error().value(), result::NewerDatabase);
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(m_librarian->devices().empty());
    EXPECT_EQ(m_log.count("Incompatible database version. Failed to migrate database: "), 1);

    auto second = addDefaults(device);
    ASSERT_TRUE(second.hasError());
    EXPECT_EQ(second.error().value(), result::NewerDatabase);
    EXPECT_EQ(reported, 1);
}

TEST_F(DeviceDatabasesTest, ModifiedTracksComeFromTheNormalDatabaseOnly)
{
    auto device = makeDevice(root());
    auto created = addDefaults(device);
    ASSERT_TRUE(created.hasValue());
    std::vector<TrackRow> rows(3);
    const char* names[] = {"plain.mp3", "meta.mp3", "perf.mp3"};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].path.set(root() + "/" + names[i]);
        rows[i].filename.set(names[i]);
    }
    rows[1].category("hasMetadataOfPackedTrackChanged").set(true);
    rows[2].category("hasPerfomanceDataOfPackedTrackChanged").set(true);
    std::vector<int64_t> ids;
    ASSERT_EQ(m_librarian->addTracks(*created.value().front(), rows, &ids), result::Ok);

    auto modified = m_librarian->getAllModifiedTracksOfDevice(device, m_interruptor);
    ASSERT_TRUE(modified);
    EXPECT_EQ(modified->trackIds(), (std::vector<int64_t>{ids[1], ids[2]}));
    EXPECT_EQ(modified->device(), device);

    // A drive with only an imported library's database has nothing to sync.
    auto imported = std::make_shared<Device>(m_log.function(), root() + "/other", true, m_librarian);
    imported->addDatabase(created.value()[1]);
    ::testing::internal::CaptureStderr();
    auto none = m_librarian->getAllModifiedTracksOfDevice(imported, m_interruptor);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(), 0u);
    EXPECT_NE(err.find("Failure in Librarian::getAllModifiedTracksOfDevice: no metadata db connections found"),
              std::string::npos);
}
} // namespace
} // namespace librarian::testing
