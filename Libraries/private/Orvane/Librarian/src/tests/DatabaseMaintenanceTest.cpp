#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/Information.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <sqlite3.h>

#include <QTemporaryDir>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>

namespace librarian::testing
{
namespace
{
class ListAddedWatcher : public kiv::Notifier::Observer
{
public:
    ~ListAddedWatcher() { disconnectAll(); }
    void onAdded(const ListNotification::Added& added) { titles.push_back(added.list ? added.list->title.value() : ""); }
    std::vector<std::string> titles;
};

// The two drives of LibraryFixture, with helpers that look into drive A's
// library database directly.
class MaintenanceFixture : public LibraryFixture
{
protected:
    void writeAnalysis(const std::shared_ptr<Database>& database, int64_t trackId, bool analyzed)
    {
        PerformanceDataRow row;
        row.id.set(database->mappedId(trackId));
        row.isAnalyzed.set(analyzed);
        row.highResolutionWaveFormData.set(BlobData{1, 2, 3});
        ASSERT_EQ(row.writeRow(*database->getPerformanceConnection()), result::Ok);
    }
    static void run(DatabaseConnectionInterface& connection, const std::string& sql)
    {
        ASSERT_EQ(connection.executeSql(sql, {}), result::Ok) << sql;
    }
    std::shared_ptr<List> makeList(int type, const std::vector<std::string>& path)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(m_librarian->createList(type, databaseA(), path, false, *list, false), result::Ok);
        return list;
    }
};

struct ClearCase
{
    const char* name;
    bool breakMetaData;
    bool breakPerformance;
};

class DatabaseClearTest : public MaintenanceFixture, public ::testing::WithParamInterface<ClearCase>
{
};

// Only drive A is emptied; a file whose table is gone reports its own line,
// and the metadata file's failure wins over the performance file's.
TEST_P(DatabaseClearTest, EmptiesBothFilesAndReportsEachFailingFile)
{
    const ClearCase& c = GetParam();
    const int64_t a = addTrack(databaseA(), rootA(), "Alpha");
    addTrack(databaseB(), rootB(), "Beta");
    writeAnalysis(databaseA(), a, true);
    auto metaData = databaseA()->getMetaDataConnection();
    auto performance = databaseA()->getPerformanceConnection();
    if (c.breakMetaData)
        run(*metaData, "DROP TABLE CopiedTrack");
    if (c.breakPerformance)
        run(*performance, "DROP TABLE PerformanceData");

    const int rc = databaseA()->clearPerformanceData();

    EXPECT_EQ(m_log.count("Failure while clearing meta data of database: "), c.breakMetaData ? 1 : 0);
    EXPECT_EQ(m_log.count("Failure while clearing performance data of database: "), c.breakPerformance ? 1 : 0);
    EXPECT_EQ(rc != result::Ok, c.breakMetaData || c.breakPerformance);
    if (!c.breakMetaData) {
        EXPECT_EQ(number(*metaData, "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), 0);
    }
    // The performance file is emptied even after the metadata file failed.
    if (!c.breakPerformance) {
        EXPECT_EQ(number(*performance, "SELECT COUNT(*) FROM PerformanceData"), 0);
    }
    EXPECT_EQ(number(*databaseB()->getMetaDataConnection(), "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, DatabaseClearTest,
                         ::testing::Values(ClearCase{"BothFine", false, false},
                                           ClearCase{"PerformanceFails", false, true},
                                           ClearCase{"MetaDataFails", true, false},
                                           ClearCase{"BothFail", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

using PlayedIndicatorTest = MaintenanceFixture;

TEST_F(PlayedIndicatorTest, IsReadOnceAndKeepsWhatWasSetEvenWhenTheWriteFails)
{
    auto connection = databaseA()->getMetaDataConnection();
    run(*connection, "UPDATE Information SET currentPlayedIndiciator = 41");
    // Another Database object on the same folder has read nothing yet.
    auto fresh = Database::create(m_log.function(), databaseA()->folderPath(), m_librarian, false,
                                  DATABASE_TYPE_NORMAL);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getCurrentPlayedIndiciator(), 41);
    run(*connection, "UPDATE Information SET currentPlayedIndiciator = 42");
    EXPECT_EQ(fresh->getCurrentPlayedIndiciator(), 41) << "read again instead of kept";

    fresh->setCurrentPlayedIndiciator(77);
    EXPECT_EQ(fresh->getCurrentPlayedIndiciator(), 77);
    EXPECT_EQ(number(*connection, "SELECT currentPlayedIndiciator FROM Information"), 77);

    run(*connection, "CREATE TRIGGER refuse_information BEFORE UPDATE ON Information BEGIN SELECT RAISE(ABORT, "
                     "'read only'); END");
    fresh->setCurrentPlayedIndiciator(78);
    EXPECT_EQ(fresh->getCurrentPlayedIndiciator(), 78);
    EXPECT_EQ(number(*connection, "SELECT currentPlayedIndiciator FROM Information"), 77);
}

using PlaylistQueryTest = MaintenanceFixture;

TEST_F(PlaylistQueryTest, ListsOfOneTypeOnlyForAMaskOfTheDatabasesType)
{
    makeList(LIST_TYPE_PLAYLIST, {"Warmup"});
    makeList(LIST_TYPE_PLAYLIST, {"Sets", "Peak"});
    makeList(LIST_TYPE_CRATE, {"Techno"});
    struct Case
    {
        int listType;
        int mask;
        std::set<std::string> titles;
    };
    const Case cases[] = {
        {LIST_TYPE_PLAYLIST, DATABASE_TYPE_NORMAL, {"Warmup", "Sets", "Peak"}},
        {LIST_TYPE_CRATE, 0x5F, {"Techno"}},
        {LIST_TYPE_PREPARE, DATABASE_TYPE_NORMAL, {}},
        {LIST_TYPE_PLAYLIST, DATABASE_TYPE_SERATO | DATABASE_TYPE_STREAMING, {}},
        {LIST_TYPE_PLAYLIST, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.listType) + " mask " + std::to_string(c.mask));
        std::set<std::string> titles;
        for (const auto& list : databaseA()->getAllPlaylists(c.listType, c.mask)) {
            titles.insert(list->title.value());
            EXPECT_EQ(list->getDatabase(), databaseA());
            EXPECT_EQ(list->type.value(), c.listType);
        }
        EXPECT_EQ(titles, c.titles);
    }
}

using ListInPathTest = MaintenanceFixture;

TEST_F(ListInPathTest, OrderingFollowsTheLastListOfThePlaceAndTheNewListIsAnnounced)
{
    ListAddedWatcher watcher;
    m_librarian->notifier()->registerHandler(&watcher, &ListAddedWatcher::onAdded);
    auto sets = makeList(LIST_TYPE_PLAYLIST, {"Sets"});
    auto peak = makeList(LIST_TYPE_PLAYLIST, {"Sets", "Peak"});
    auto connection = databaseA()->getMetaDataConnection();
    run(*connection, "UPDATE List SET ordering = 40 WHERE title = 'Peak'");
    run(*connection, "UPDATE List SET ordering = 9 WHERE title = 'Sets'");

    struct Case
    {
        const char* title;
        std::shared_ptr<List> parent;
        int ordering;
        long long expected;
        long long ancestors;
    };
    const Case cases[] = {
        {"Closing", sets, -1, 41, 1}, // after the highest list below Sets
        {"Encore", peak, -1, 1, 2},   // nothing below Peak yet
        {"Opening", nullptr, -1, 42, 0}, // after the highest list of the type
        {"Pinned", sets, 3, 3, 1},       // a requested place is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto list = List::create(LIST_TYPE_PLAYLIST, databaseA());
        std::vector<std::string> names = c.parent ? c.parent->pathNames() : std::vector<std::string>();
        names.push_back(c.title);
        ASSERT_EQ(list->setPath(names), result::Ok);
        std::shared_ptr<List> created;
        ASSERT_EQ(databaseA()->createListInPath(*list, c.parent ? c.parent->id.value() : -1, LIST_TYPE_PLAYLIST,
                                                c.ordering, false, &created),
                  result::Ok);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->ordering.value(), c.expected);
        List found;
        ASSERT_EQ(List::findListByPath(*connection, LIST_TYPE_PLAYLIST, names, found), result::Ok);
        EXPECT_EQ(found.id.value(), created->id.value());
        ASSERT_FALSE(watcher.titles.empty());
        EXPECT_EQ(watcher.titles.back(), c.title);
        // Every list above it sees it, as the tree walks expect.
        EXPECT_EQ(number(*connection, "SELECT COUNT(*) FROM ListHierarchy WHERE listIdChild = " +
                                          std::to_string(created->id.value())),
                  c.ancestors);
    }
}

TEST_F(ListInPathTest, InsideATransactionTheAnnouncementWaitsForTheCommit)
{
    ListAddedWatcher watcher;
    m_librarian->notifier()->registerHandler(&watcher, &ListAddedWatcher::onAdded);
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        watcher.titles.clear();
        {
            Database::Transaction transaction(databaseA());
            auto list = List::create(LIST_TYPE_PLAYLIST, databaseA());
            ASSERT_EQ(list->setPath({"Pending"}), result::Ok);
            ASSERT_EQ(databaseA()->createListInPath(*list, -1, LIST_TYPE_PLAYLIST, -1, false), result::Ok);
            EXPECT_TRUE(watcher.titles.empty());
            if (commit)
                transaction.commit();
        }
        EXPECT_EQ(watcher.titles, commit ? std::vector<std::string>{"Pending"} : std::vector<std::string>{});
    }
}

using TracksToAnalyzeTest = MaintenanceFixture;

TEST_F(TracksToAnalyzeTest, MetadataThenPerformanceRowsEachTrackOnce)
{
    const auto analyzed = [](bool value) {
        return [value](TrackRow& row) { row.category("isAnalyzed").set(DatabaseValue(value)); };
    };
    addTrack(databaseA(), rootA(), "NotAnalyzed", analyzed(false));
    addTrack(databaseA(), rootA(), "Analyzed", analyzed(true));
    const int64_t onlyPerformance = addTrack(databaseA(), rootA(), "OnlyPerformance");
    const int64_t both = addTrack(databaseA(), rootA(), "Both", analyzed(false));
    const int64_t done = addTrack(databaseA(), rootA(), "Done");
    writeAnalysis(databaseA(), onlyPerformance, false);
    writeAnalysis(databaseA(), both, false);
    writeAnalysis(databaseA(), done, true);
    addTrack(databaseB(), rootB(), "OtherDrive", analyzed(false));

    std::mutex stopLock;
    bool stop = false;
    auto found = databaseA()->findTracksToAnalyze(stop, stopLock);
    ASSERT_TRUE(found);
    const auto sorted = [this](const std::shared_ptr<TrackCollection>& collection) {
        auto titles = titlesOf(collection->trackIds());
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    EXPECT_EQ(sorted(found), (std::vector<std::string>{"Both", "NotAnalyzed", "OnlyPerformance"}));

    // Once stopped, the performance file is not asked.
    stop = true;
    found = databaseA()->findTracksToAnalyze(stop, stopLock);
    EXPECT_EQ(sorted(found), (std::vector<std::string>{"Both", "NotAnalyzed"}));
}

using CopiedTrackInsertTest = MaintenanceFixture;

TEST_F(CopiedTrackInsertTest, RowsBecomeNewTracksWithTheirAnalysisUnlessInterrupted)
{
    const int64_t source = addTrack(databaseB(), rootB(), "Traveller");
    TrackRow row;
    ASSERT_EQ(m_librarian->readTrack(source, row), result::Ok);
    row.path.set("Music/Traveller.mp3");
    PerformanceDataRow analysis;
    analysis.isAnalyzed.set(true);
    analysis.beatData.set(BlobData{9, 9});

    for (const bool interrupted : {true, false}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "running");
        DatabaseInterruptor interruptor;
        if (interrupted)
            interruptor.interrupt();
        TrackRow copy = row;
        std::vector<Database::CopiedTrackEntry> entries{{&copy, &analysis, -1}};
        const int rc = databaseA()->insertCopiedTracks(entries, interruptor, false);
        auto connection = databaseA()->getMetaDataConnection();
        if (interrupted) {
            EXPECT_EQ(rc, result::Interrupted);
            EXPECT_EQ(number(*connection, "SELECT COUNT(*) FROM Track WHERE path IS NOT NULL"), 0);
            continue;
        }
        ASSERT_EQ(rc, result::Ok);
        ASSERT_NE(entries[0].copiedTrackId, -1);
        EXPECT_NE(entries[0].copiedTrackId, source);
        EXPECT_EQ(m_librarian->findDatabaseContainingTrack(entries[0].copiedTrackId), databaseA());
        EXPECT_EQ(m_librarian->trackFilePath(entries[0].copiedTrackId), rootA() + "/Music/Traveller.mp3");
        const auto stored = databaseA()->getPerformanceData(entries[0].copiedTrackId);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isAnalyzed.value());
        EXPECT_EQ(stored->beatData.value(), (BlobData{9, 9}));
    }
}

// A drive's folder of old library files next to the new library folder.
class LegacyCopyTest : public ::testing::Test
{
protected:
    std::filesystem::path root() const { return m_dir.path().toStdString(); }
    static void makeDatabase(const std::filesystem::path& file, const std::string& sql)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(handle);
    }
    static std::string query(const std::filesystem::path& file, const std::string& sql)
    {
        sqlite3* handle = nullptr;
        std::string out;
        if (sqlite3_open(file.c_str(), &handle) == SQLITE_OK)
            sqlite3_exec(
                handle, sql.c_str(),
                [](void* text, int columns, char** values, char**) {
                    for (int i = 0; i < columns; ++i)
                        *static_cast<std::string*>(text) += std::string(values[i] ? values[i] : "NULL") + "|";
                    return 0;
                },
                &out, nullptr);
        sqlite3_close(handle);
        return out;
    }
    static std::set<std::string> names(const std::filesystem::path& folder)
    {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }
    void makeLegacyFiles()
    {
        makeDatabase(root() / "m.db", "CREATE TABLE Track (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO Track "
                                      "VALUES (1, 'a.mp3');");
        makeDatabase(root() / "p.db", "CREATE TABLE PerformanceData (id INTEGER PRIMARY KEY, isAnalyzed INTEGER, "
                                      "highResolutionWaveFormData BLOB, beatData BLOB); INSERT INTO "
                                      "PerformanceData VALUES (1, 1, x'0102', x'09');");
        std::ofstream(root() / "notes.txt") << "not a database";
    }

    QTemporaryDir m_dir;
};

TEST_F(LegacyCopyTest, CopiesTheDatabaseFilesAndResetsTheCopiesAnalysis)
{
    makeLegacyFiles();
    const auto target = root() / "Solvar Library";
    std::filesystem::create_directories(target / "old");
    std::ofstream(target / "stale.db") << "left from an earlier try";
    std::ofstream(target / ".migration") << "earlier log";

    ASSERT_EQ(copyLegacyDatabaseFiles(target.string()), result::Ok);

    EXPECT_EQ(names(target), (std::set<std::string>{".migration", "m.db", "p.db"}));
    EXPECT_EQ(query(target / "m.db", "SELECT path FROM Track"), "a.mp3|");
    EXPECT_EQ(query(target / "p.db", "SELECT isAnalyzed, highResolutionWaveFormData, hex(beatData) FROM "
                                     "PerformanceData"),
              "0|NULL|09|");
    // The old library keeps its analysis.
    EXPECT_EQ(query(root() / "p.db", "SELECT isAnalyzed, hex(highResolutionWaveFormData) FROM PerformanceData"),
              "1|0102|");
    std::ifstream log(target / ".migration");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "");
}

TEST_F(LegacyCopyTest, FailuresAre79AndLeaveOnlyTheLog)
{
    // No folder above the target: nothing is created.
    const auto nowhere = root() / "missing" / "Solvar Library";
    EXPECT_EQ(copyLegacyDatabaseFiles(nowhere.string()), 79);
    EXPECT_FALSE(std::filesystem::exists(root() / "missing"));

    // A performance file that is no database: the reason is logged and the
    // copies go again.
    makeLegacyFiles();
    std::ofstream(root() / "sp.db", std::ios::trunc) << "garbage that is not a database file at all, long enough";
    const auto target = root() / "Solvar Library";
    EXPECT_EQ(copyLegacyDatabaseFiles(target.string()), 79);
    EXPECT_EQ(names(target), (std::set<std::string>{".migration"}));
    std::ifstream log(target / ".migration");
    const std::string text(std::istreambuf_iterator<char>(log), {});
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
}
} // namespace
} // namespace librarian::testing
