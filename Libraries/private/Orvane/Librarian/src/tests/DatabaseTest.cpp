#include "Librarian/src/Database.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace librarian::testing
{
namespace
{
using DatabaseCreationTest = DatabaseFixture;

TEST_F(DatabaseCreationTest, AMissingFolderIsCreatedOnlyWhenForced)
{
    const std::string missing = m_dir.path().toStdString() + "/nowhere";
    EXPECT_FALSE(Database::create(m_log.function(), missing, m_librarian, false, DATABASE_TYPE_NORMAL));
    EXPECT_TRUE(Database::create(m_log.function(), missing, m_librarian, true, DATABASE_TYPE_NORMAL));
    EXPECT_FALSE(std::filesystem::exists(missing)); // the pools open files only when leased
}

TEST_F(DatabaseCreationTest, FileSystemDatabaseFilesGoAtCreationAndAtDestruction)
{
    const std::string dir = m_dir.path().toStdString();
    const auto touch = [&](const char* name) { std::ofstream(dir + "/" + name) << "stale"; };
    touch("fsm.db");
    touch("fsp.db");
    touch("m.db");
    auto database = Database::create(m_log.function(), dir, m_librarian, false, DATABASE_TYPE_FILESYSTEM);
    ASSERT_TRUE(database);
    EXPECT_FALSE(std::filesystem::exists(dir + "/fsm.db"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/fsp.db"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/m.db"));
    touch("fsm.db");
    database.reset();
    EXPECT_FALSE(std::filesystem::exists(dir + "/fsm.db"));
    EXPECT_EQ(m_log.count("Failed to remove"), 0);

    // Only that type owns those files.
    touch("fsm.db");
    Database::create(m_log.function(), dir, m_librarian, false, DATABASE_TYPE_NORMAL).reset();
    EXPECT_TRUE(std::filesystem::exists(dir + "/fsm.db"));
}

TEST_F(DatabaseCreationTest, NamesAndLibraryRootPaths)
{
    struct Case
    {
        std::string path;
        std::string name;
        std::string root;
    };
    const Case cases[] = {
        {":memory:", "memory", "memory"},
        {"/media/a/Solvar Library", "/media/a/Solvar Library", "/media/a/Solvar Library"},
        {"/media/a/Solvar Library/x/Solvar Library/imports/y", "/media/a/Solvar Library/x/Solvar Library/imports/y",
         "/media/a/Solvar Library/x/Solvar Library"},
        {"/media/a/music", "/media/a/music", "/media/a/music"},
        {"/media/a/Solvar Libraryfoo", "/media/a/Solvar Libraryfoo", "/media/a/Solvar Library"},
    };
    for (const auto& c : cases) {
        auto database = Database::create(m_log.function(), c.path, m_librarian, true, DATABASE_TYPE_NORMAL);
        ASSERT_TRUE(database) << c.path;
        EXPECT_EQ(database->name(), c.name) << c.path;
        EXPECT_EQ(database->libraryRootPath(), c.root) << c.path;
    }
}

TEST_F(DatabaseCreationTest, UniversalIdsAreStableUniqueAndCountedPerKind)
{
    auto other = Database::create(m_log.function(), folder() + "2", m_librarian, true, DATABASE_TYPE_NORMAL);
    const int64_t first = m_database->getUniversalTrackId(5);
    EXPECT_EQ(m_database->getUniversalTrackId(5), first);
    const int64_t second = other->getUniversalTrackId(5);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_database->mappedId(first), 5);
    EXPECT_EQ(m_database->mappedId(second), -1);
    EXPECT_TRUE(other->containsTrack(second));
    EXPECT_FALSE(other->containsTrack(first));

    // Lists: a (local id, type) pair, its own counter.
    const int64_t crate = m_database->getUniversalListId(5, 4);
    const int64_t playlist = m_database->getUniversalListId(5, 1);
    EXPECT_NE(crate, playlist);
    EXPECT_EQ(m_database->getUniversalListId(5, 4), crate);
    EXPECT_EQ(crate, 1); // not drawn from the track counter
    EXPECT_EQ(m_database->bimapEntry(crate), std::make_pair(5LL, 4));
    EXPECT_EQ(m_database->bimapEntry(playlist), std::make_pair(5LL, 1));
    EXPECT_EQ(m_database->bimapEntry(999), std::make_pair(-1LL, 0));
    EXPECT_FALSE(m_database->hasBimapEntry(999));
    EXPECT_FALSE(other->hasBimapEntry(crate));

    // Without its Librarian a database makes no new ids but keeps those it has.
    m_librarian.reset();
    EXPECT_EQ(m_database->getUniversalTrackId(6), -1);
    EXPECT_EQ(m_database->getUniversalListId(6, 1), -1);
    EXPECT_EQ(m_database->getUniversalTrackId(5), first);
}

TEST_F(DatabaseCreationTest, UniversalIdsOfOneLocalIdAgreeAcrossThreads)
{
    std::vector<int64_t> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = m_database->getUniversalListId(77, 2); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<int64_t>(seen.begin(), seen.end()).size(), 1u);
}

struct DatabaseFixtureAccess : DatabaseFixture
{
    using DatabaseFixture::countRows;
};

// Two drives opened through the Librarian, with the full library schema.
class DatabaseRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_driveA.isValid() && m_driveB.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        m_deviceA = m_librarian->openDrive(rootA(), true);
        m_deviceB = m_librarian->openDrive(m_driveB.path().toStdString(), false);
        ASSERT_TRUE(m_deviceA && m_deviceB);
    }
    std::string rootA() const { return m_driveA.path().toStdString(); }
    std::shared_ptr<Database> databaseA() const { return m_deviceA->getDatabases().front(); }
    std::shared_ptr<Database> databaseB() const { return m_deviceB->getDatabases().front(); }

    void addTracks(const std::vector<std::string>& fileNames)
    {
        std::vector<TrackRow> rows(fileNames.size());
        const std::string folder = rootA() + "/a/";
        for (size_t i = 0; i < fileNames.size(); ++i) {
            rows[i].path.set(folder + fileNames[i]);
            rows[i].filename.set(fileNames[i]);
        }
        std::vector<int64_t> ids;
        ASSERT_EQ(m_librarian->addTracks(*databaseA(), rows, &ids), 0);
        for (size_t i = 0; i < fileNames.size(); ++i)
            m_ids[fileNames[i]] = ids[i];
    }

    QTemporaryDir m_driveA;
    QTemporaryDir m_driveB;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    std::shared_ptr<Device> m_deviceA;
    std::shared_ptr<Device> m_deviceB;
    static long long countRows(DatabaseConnectionInterface& connection, const std::string& table)
    {
        return DatabaseFixtureAccess::countRows(connection, table);
    }

    std::map<std::string, int64_t> m_ids;
};

TEST_F(DatabaseRowsTest, TrackRowsAreSharedWhileHeldAndReadAgainAfterwards)
{
    addTracks({"one.mp3", "two.mp3"});
    auto database = databaseA();
    auto one = database->getTrack(m_ids.at("one.mp3"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->filename.value(), "one.mp3");
    EXPECT_EQ(database->getTrack(m_ids.at("one.mp3")), one);
    EXPECT_NE(database->getTrack(m_ids.at("two.mp3")), one);

    // The cache keeps no row alive: once released, the row is read again.
    std::weak_ptr<TrackRow> weak = one;
    one.reset();
    EXPECT_TRUE(weak.expired());
    auto again = database->getTrack(m_ids.at("one.mp3"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->filename.value(), "one.mp3");

    // Ids of other databases and unknown ids give nothing.
    EXPECT_FALSE(databaseB()->getTrack(m_ids.at("one.mp3")));
    EXPECT_FALSE(database->getTrack(123456));
}

TEST_F(DatabaseRowsTest, PerformanceRowsStayCachedUntilAChangeAsksForAReload)
{
    addTracks({"one.mp3"});
    auto database = databaseA();
    const int64_t track = m_ids.at("one.mp3");
    const long long local = database->mappedId(track);
    auto write = [&](const char* sql, const std::vector<DatabaseValue>& values) {
        auto connection = database->getPerformanceConnection();
        ASSERT_TRUE(connection);
        ASSERT_EQ(connection->executeSql(sql, values), 0) << sql;
    };
    EXPECT_FALSE(database->getPerformanceData(track)); // no row yet
    write("INSERT INTO PerformanceData ( id, isAnalyzed, beatData ) VALUES ( ?, 1, ? )",
          {local, BlobData{1, 2, 3}});

    auto held = database->getPerformanceData(track);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isAnalyzed.value());
    EXPECT_EQ(held->beatData.value(), (BlobData{1, 2, 3}));

    write("UPDATE PerformanceData SET beatData = ? WHERE id = ?", {BlobData{9}, local});
    m_librarian->notifier()->notify(TrackNotification::PerformanceDataChanged{track, false});
    EXPECT_EQ(database->getPerformanceData(track), held);
    m_librarian->notifier()->notify(TrackNotification::PerformanceDataChanged{track, true});
    auto reread = database->getPerformanceData(track);
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, held);
    EXPECT_EQ(reread->beatData.value(), BlobData{9});

    // A Database that is gone leaves no handler behind.
    const size_t handlers = m_librarian->notifier()->handlerCount();
    Database::create(m_log.function(), rootA() + "/other", m_librarian, true, DATABASE_TYPE_NORMAL).reset();
    m_librarian->notifier()->notify(TrackNotification::PerformanceDataChanged{track, true});
    EXPECT_EQ(m_librarian->notifier()->handlerCount(), handlers);
}

TEST_F(DatabaseRowsTest, NormalDatabasesAreFoundByPathAndLeasedPerDrive)
{
    const std::string rootB = m_driveB.path().toStdString();
    struct Case
    {
        std::string path;
        std::shared_ptr<Database> expected;
    };
    const Case cases[] = {
        {rootA() + "/music/a.mp3", databaseA()},
        {rootA(), databaseA()},
        {rootB + "/b.mp3", databaseB()},
        {rootA() + "x/a.mp3", nullptr}, // a longer folder name is another folder
        {"/nowhere/a.mp3", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_librarian->findNormalDatabaseForPath(c.path), c.expected) << c.path;

    EXPECT_EQ(m_deviceA->getMetaDataConnectionsOfNormalDatabases().size(), 1u);
    Device imported(m_log.function(), rootA(), false, m_librarian);
    imported.addDatabase(
        Database::create(m_log.function(), rootA() + "/imported", m_librarian, true, DATABASE_TYPE_SERATO));
    EXPECT_TRUE(imported.getMetaDataConnectionsOfNormalDatabases().empty());
}

TEST_F(DatabaseRowsTest, CopiedTrackRowsAreWrittenTogetherAndFoundByTheirValues)
{
    addTracks({"one.mp3", "two.mp3"});
    auto database = databaseA();
    auto connection = database->getMetaDataConnection();
    ASSERT_TRUE(connection);
    const long long one = database->mappedId(m_ids.at("one.mp3"));
    const long long two = database->mappedId(m_ids.at("two.mp3"));
    auto copied = [](long long track, const std::string& uuid, long long source) {
        auto row = std::make_shared<CopiedTrack>();
        row->trackId.set(track);
        row->uuidOfSourceDatabase.set(uuid);
        row->idOfTrackInSourceDatabase.set(source);
        return row;
    };
    EXPECT_EQ(CopiedTrack::insertAll(*connection, {}, false), 0);
    ASSERT_EQ(CopiedTrack::insertAll(*connection, {copied(one, "SOURCE-A", 7), copied(two, "SOURCE-B", 8)}, false),
              0);

    struct Case
    {
        std::string uuid;
        bool caseSensitive;
        std::vector<long long> sources;
    };
    const Case cases[] = {
        {"source-a", false, {7}},
        {"source-a", true, {}},
        {"SOURCE-B", true, {8}},
        {"source", false, {}},
    };
    for (const auto& c : cases) {
        CopiedTrack criteria;
        criteria.uuidOfSourceDatabase.set(c.uuid);
        std::vector<std::shared_ptr<CopiedTrack>> found;
        ASSERT_EQ(CopiedTrack::findWhere(*connection, {&criteria.uuidOfSourceDatabase}, c.caseSensitive, found), 0);
        std::vector<long long> sources;
        for (const auto& row : found)
            sources.push_back(row->idOfTrackInSourceDatabase.value());
        EXPECT_EQ(sources, c.sources) << c.uuid << " " << c.caseSensitive;
    }

    // Replacing overwrites the row of the same track; otherwise the clash
    // fails and the rows stay as they were.
    EXPECT_NE(CopiedTrack::insertAll(*connection, {copied(one, "SOURCE-C", 9)}, false), 0);
    ASSERT_EQ(CopiedTrack::insertAll(*connection, {copied(one, "SOURCE-C", 9)}, true), 0);
    CopiedTrack byTrack;
    byTrack.trackId.set(one);
    std::vector<std::shared_ptr<CopiedTrack>> found;
    ASSERT_EQ(CopiedTrack::findWhere(*connection, {&byTrack.trackId}, true, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->uuidOfSourceDatabase.value(), "SOURCE-C");
    EXPECT_EQ(countRows(*connection, "CopiedTrack"), 2);

    // A copy remembered without its source leaves those columns NULL.
    addTracks({"three.mp3"});
    CopiedTrack bare;
    bare.trackId.set(database->mappedId(m_ids.at("three.mp3")));
    ASSERT_EQ(bare.insert(*connection), 0);
    found.clear();
    ASSERT_EQ(CopiedTrack::findWhere(*connection, {&bare.trackId}, true, found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->uuidOfSourceDatabase.isNull());
}

class DeviceWatcher : public kiv::Notifier::Observer
{
public:
    ~DeviceWatcher() { disconnectAll(); }
    void onAdded(const DeviceNotification::Added& added) { events.emplace_back("added", added.device); }
    void onRemoved(const DeviceNotification::Removed& removed) { events.emplace_back("removed", removed.device); }
    std::vector<std::pair<std::string, std::shared_ptr<Device>>> events;
};

TEST_F(DatabaseRowsTest, AddingAndRemovingADriveIsTold)
{
    DeviceWatcher watcher;
    m_librarian->notifier()->registerHandler(&watcher, &DeviceWatcher::onAdded);
    m_librarian->notifier()->registerHandler(&watcher, &DeviceWatcher::onRemoved);
    QTemporaryDir third;
    auto device = m_librarian->openDrive(third.path().toStdString(), false);
    ASSERT_TRUE(device);
    m_librarian->removeDevice(device);
    m_librarian->removeDevice(device); // no longer known: nothing to tell
    using Event = std::pair<std::string, std::shared_ptr<Device>>;
    EXPECT_EQ(watcher.events, (std::vector<Event>{{"added", device}, {"removed", device}}));
}

TEST_F(DatabaseRowsTest, EmptyListsOfOneTypeAreDeleted)
{
    addTracks({"one.mp3"});
    auto database = databaseA();
    auto connection = database->getMetaDataConnection();
    ASSERT_TRUE(connection);
    const long long track = database->mappedId(m_ids.at("one.mp3"));
    for (const char* sql :
         {"INSERT INTO List ( id, type, title ) VALUES ( 1, 4, 'full crate' )",
          "INSERT INTO List ( id, type, title ) VALUES ( 2, 4, 'empty crate' )",
          "INSERT INTO List ( id, type, title ) VALUES ( 2, 1, 'empty playlist' )",
          "INSERT INTO List ( id, type, title ) VALUES ( 3, 1, 'full playlist' )"})
        ASSERT_EQ(connection->executeSql(sql, {}), 0) << sql;
    for (const auto& [list, type] : {std::pair{1LL, 4LL}, std::pair{3LL, 1LL}})
        ASSERT_EQ(connection->executeSql(
                      "INSERT INTO ListTrackList ( listId, listType, trackId, trackNumber ) VALUES ( ?, ?, ?, 1 )",
                      {list, type, track}),
                  0);
    // A track of list 2 of type 1 must not keep list 2 of type 4.
    connection.reset();

    EXPECT_EQ(deleteEmptyLists(*database, 4), 0);
    connection = database->getMetaDataConnection();
    auto titles = [&] {
        std::vector<std::string> out;
        auto statement = throwOnConnectionError(*connection, "SELECT title FROM List ORDER BY type, id");
        while (statement->executeForNextResult() == 0) {
            std::string title;
            statement->getString(0, title);
            out.push_back(title);
        }
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"empty playlist", "full playlist", "full crate"}));
    connection.reset();
    EXPECT_EQ(deleteEmptyLists(*database, 1), 0);
    connection = database->getMetaDataConnection();
    EXPECT_EQ(titles(), (std::vector<std::string>{"full playlist", "full crate"}));
}
} // namespace
} // namespace librarian::testing
