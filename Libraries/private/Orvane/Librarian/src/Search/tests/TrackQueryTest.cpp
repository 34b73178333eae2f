#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <QDir>
#include <QFile>

namespace librarian::testing
{
namespace
{
using Titles = std::vector<std::string>;

class TrackQueryTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        addTracks(databaseA(), rootA(),
                  {{"Music/one.mp3", {{"title", "One"}, {"artist", "Alpha"}, {"genre", "House"}}, 3},
                   {"Music/two.mp3", {{"title", "Two"}, {"artist", "Beta"}, {"genre", "House"}}},
                   {"Music/three.mp3", {{"title", "Three"}, {"artist", "Alpha"}, {"genre", "Techno"}}}});
        addTracks(databaseB(), rootB(), {{"Music/one.mp3", {{"title", "Other One"}, {"artist", "Gamma"}}}});
    }
};

TEST_F(TrackQueryTest, ConditionsOnPlainAndCategoryColumns)
{
    auto connection = databaseA()->getMetaDataConnection();
    const auto artist = trackColumnNamed("artist");
    const auto genre = trackColumnNamed("genre");
    const auto key = trackColumnNamed("key");
    const auto path = trackColumnNamed("path");
    const auto filename = trackColumnNamed("filename");
    using C = track::Condition;
    const struct
    {
        std::vector<track::Condition> conditions;
        int combination;
        Titles files;
    } cases[] = {
        {{}, 0, {"one.mp3", "three.mp3", "two.mp3"}},
        {{C{path, track::Equal, std::string("Music/two.mp3")}}, 0, {"two.mp3"}},
        {{C{artist, track::Equal, std::string("Alpha")}}, 0, {"one.mp3", "three.mp3"}},
        // Two conditions on one side table: both rows must exist, and a
        // track matching both alternatives comes once.
        {{C{artist, track::Equal, std::string("Alpha")}, C{genre, track::Equal, std::string("House")}},
         0,
         {"one.mp3"}},
        {{C{artist, track::Equal, std::string("Beta")}, C{genre, track::Equal, std::string("House")}},
         1,
         {"one.mp3", "two.mp3"}},
        {{C{artist, track::Equal, std::string("Alpha")}, C{genre, track::Equal, std::string("House")}},
         1,
         {"one.mp3", "three.mp3", "two.mp3"}},
        // Two side tables, and a plain column beside them; OR keeps a track
        // that has no row in one of them.
        {{C{key, track::Equal, 3}, C{artist, track::Equal, std::string("Beta")}}, 1, {"one.mp3", "two.mp3"}},
        {{C{key, track::Equal, 3}, C{artist, track::Like, std::string("al%")}}, 0, {"one.mp3"}},
        {{C{filename, track::Greater, std::string("tt")}, C{artist, track::Equal, std::string("Beta")}},
         0,
         {"two.mp3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<TrackRow>> rows;
        ASSERT_EQ(track::query(*connection, c.conditions, c.combination, {{filename, 0}}, rows), 0);
        Titles files;
        for (const auto& row : rows)
            files.push_back(row->filename.value());
        EXPECT_EQ(files, c.files) << c.conditions.size() << " conditions, combination " << c.combination;
    }

    // Same shape, other orderings: another statement and another order.
    std::vector<std::shared_ptr<TrackRow>> rows;
    ASSERT_EQ(track::query(*connection, {C{artist, track::Equal, std::string("Alpha")}}, 0, {{filename, 1}}, rows),
              0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->filename.value(), "three.mp3");
    EXPECT_EQ(rows[0]->path.value(), "Music/three.mp3");
    EXPECT_FALSE(rows[0]->id.isNull());
}

TEST_F(TrackQueryTest, AttachedDatabaseBySchemaName)
{
    auto pool = std::make_shared<MultipleDatabaseConnectionPool>(m_log.function(), MetadataSchema);
    pool->addDatabase(databaseA());
    pool->addDatabase(databaseB());
    UniqueMultipleConnection connection(pool);
    auto main = connection.mainConnection();
    const auto artist = trackColumnNamed("artist");
    std::vector<std::shared_ptr<TrackRow>> rows;
    ASSERT_EQ(track::query(*main, {{artist, track::Equal, std::string("Gamma")}}, 0, {}, rows, "db1"), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->path.value(), "Music/one.mp3");
    rows.clear();
    EXPECT_EQ(track::query(*main, {{artist, track::Equal, std::string("Gamma")}}, 0, {}, rows), 0);
    EXPECT_TRUE(rows.empty());
    // A schema name is an identifier, never SQL.
    std::shared_ptr<StatementInterface> statement;
    EXPECT_NE(track::prepareQuery(*main, {}, 0, {}, statement, "db1\".Track; --"), 0);
}

TEST_F(TrackQueryTest, OneRelativePathTwoDrivesTwoFiles)
{
    // The same relative path on both drives names two files.
    const int64_t onA = m_ids["One"];
    const int64_t onB = m_ids["Other One"];
    EXPECT_EQ(m_librarian->trackFilePath(onA), rootA() + "/Music/one.mp3");
    EXPECT_EQ(m_librarian->trackFilePath(onB), rootB() + "/Music/one.mp3");
    EXPECT_EQ(m_librarian->findDatabaseContainingTrack(onB), databaseB());
    EXPECT_EQ(m_librarian->getDeviceOfDatabase(*databaseB()), m_deviceB);
    EXPECT_EQ(m_librarian->getDatabaseByUuid(databaseA()->uuid()), databaseA());
    EXPECT_TRUE(m_librarian->trackFilePath(987654321).empty());

    // A drive taken out drops out of searches; back in, it is found again.
    auto result = std::make_shared<TrackCollection>();
    m_librarian->removeDevice(m_deviceB);
    ASSERT_EQ(m_librarian->searchTracks("one", {{0, 0}}, result), 0);
    EXPECT_EQ(result->trackIds(), (std::vector<int64_t>{onA}));
    m_librarian->addDevice(m_deviceB);
    result->clear();
    ASSERT_EQ(m_librarian->searchTracks("one", {{0, 0}}, result), 0);
    EXPECT_EQ(result->trackIds(), (std::vector<int64_t>{onA, onB}));

    // The drive moves: the tracks follow its new root.
    databaseB()->setRootFolder("/media/usb1");
    EXPECT_EQ(m_librarian->trackFilePath(onB), "/media/usb1/Music/one.mp3");

    TrackRow row;
    ASSERT_EQ(m_librarian->readTrack(onA, row), 0);
    EXPECT_EQ(row.text("title"), "One");
    EXPECT_EQ(row.text("genre"), "House");
    EXPECT_EQ(std::get<int>(row.category("key").value()), 3);
    EXPECT_EQ(m_librarian->readTrack(987654321, row), result::NoRow);
}
TEST_F(TrackQueryTest, ADriveReopensAtTheCurrentSchema)
{
    for (const auto& root : {rootA(), rootB()}) {
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "/Solvar Library/m.db")));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "/Solvar Library/p.db")));
    }
    const std::string uuidA = databaseA()->uuid();
    EXPECT_EQ(uuidA.size(), 36u);
    EXPECT_NE(uuidA, databaseB()->uuid());
    m_deviceA.reset();
    m_deviceB.reset();
    m_librarian.reset();

    auto librarian = std::make_shared<Librarian>(m_log.function());
    auto device = librarian->openDrive(rootA(), true);
    ASSERT_TRUE(device);
    auto database = device->getDatabases().front();
    EXPECT_EQ(databaseVersion(*database), newestSchemaVersion());
    EXPECT_EQ(database->uuid(), uuidA);
    auto result = std::make_shared<TrackCollection>();
    ASSERT_EQ(librarian->searchTracks("alpha", {{0, 0}}, result), 0);
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ(librarian->trackFilePath(result->getTrackIdAt(0)), rootA() + "/Music/one.mp3");
    for (const auto& line : m_log.lines())
        EXPECT_LT(line.level, LoggingObject::Warning) << line.text;
}
} // namespace
} // namespace librarian::testing
