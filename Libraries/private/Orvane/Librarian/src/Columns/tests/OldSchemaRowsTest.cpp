#include "Librarian/src/Columns/CopiedTrack.h"
#include "Librarian/src/Columns/OldSchemaRows.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <gtest/gtest.h>

namespace librarian::testing
{
namespace
{
struct Layout
{
    std::string table;
    std::vector<std::string> columns;
};

template <class Row>
Layout layoutOf()
{
    Row row;
    Layout layout{row.rowTableName(), {}};
    for (const AbstractValue& column : std::as_const(row))
        layout.columns.push_back(column.columnName());
    return layout;
}

class OldSchemaRowsTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_connection = databaseA()->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
    }

    long long number(const std::string& sql, const std::vector<DatabaseValue>& values = {})
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare(sql, statement), result::Ok) << sql;
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), result::Ok);
        long long found = -1;
        if (statement->executeForNextResult() == result::Ok)
            statement->getInt64(0, found);
        return found;
    }
    std::string text(const std::string& sql, const std::vector<DatabaseValue>& values = {})
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare(sql, statement), result::Ok) << sql;
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), result::Ok);
        std::string found = "<none>";
        if (statement->executeForNextResult() == result::Ok)
            statement->getString(0, found);
        return found;
    }

    // The crate tables as schema 1.8.1 has them, in place of the views a
    // current library answers old readers with.
    void createCrateTables()
    {
        for (const char* sql :
             {"DROP VIEW IF EXISTS Crate", "DROP VIEW IF EXISTS CrateParentList", "DROP VIEW IF EXISTS CrateHierarchy",
              "CREATE TABLE Crate ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [title] TEXT, [path] TEXT)",
              "CREATE TABLE CrateParentList ( [crateOriginId] INTEGER, [crateParentId] INTEGER, FOREIGN KEY ( "
              "[crateOriginId] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [crateParentId] ) "
              "REFERENCES Crate ( [id] )  ON DELETE CASCADE)",
              "CREATE TABLE CrateHierarchy ( [crateId] INTEGER, [crateIdChild] INTEGER, FOREIGN KEY ( [crateId] ) "
              "REFERENCES Crate ( [id] )  ON DELETE CASCADE, FOREIGN KEY ( [crateIdChild] ) REFERENCES Crate ( "
              "[id] )  ON DELETE CASCADE)"})
            ASSERT_EQ(m_connection->executeSql(sql, {}), result::Ok) << sql;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
};

TEST_F(OldSchemaRowsTest, TablesAndColumnsInColumnOrder)
{
    struct Case
    {
        const char* row;
        Layout layout;
        Layout expected;
    };
    const Case cases[] = {
        {"CopiedTrack1_3_0", layoutOf<CopiedTrack1_3_0>(), {"CopiedTrack", {"trackId"}}},
        {"CopiedTrack1_4_0", layoutOf<CopiedTrack1_4_0>(),
         {"CopiedTrack", {"trackId", "uuidOfSourceDatabase", "idOfTrackInSourceDatabase"}}},
        {"MetaData1_3_0", layoutOf<MetaData1_3_0>(), {"MetaData", {"id", "type", "text"}}},
        {"MetaDataInteger1_3_0", layoutOf<MetaDataInteger1_3_0>(), {"MetaDataInteger", {"id", "type", "value"}}},
        {"Playlist_1_7_1", layoutOf<Playlist_1_7_1>(), {"Playlist", {"id", "title"}}},
        {"Historylist_1_7_1", layoutOf<Historylist_1_7_1>(), {"Historylist", {"id", "title"}}},
        {"Preparelist_1_7_1", layoutOf<Preparelist_1_7_1>(), {"Preparelist", {"id", "title"}}},
        {"PlaylistTrackList_1_7_1", layoutOf<PlaylistTrackList_1_7_1>(),
         {"PlaylistTrackList",
          {"playlistId", "trackId", "trackIdInOriginDatabase", "databaseUuid", "trackNumber"}}},
        {"HistorylistTrackList_1_7_1", layoutOf<HistorylistTrackList_1_7_1>(),
         {"HistorylistTrackList", {"historylistId", "trackId", "trackIdInOriginDatabase", "databaseUuid", "date"}}},
        {"PreparelistTrackList_1_7_1", layoutOf<PreparelistTrackList_1_7_1>(),
         {"PreparelistTrackList",
          {"playlistId", "trackId", "trackIdInOriginDatabase", "databaseUuid", "trackNumber"}}},
        {"List_1_9_1", layoutOf<List_1_9_1>(), {"List", {"id", "type", "title", "path", "isFolder"}}},
        {"Crate_1_8_1", layoutOf<Crate_1_8_1>(), {"Crate", {"id", "title", "path"}}},
        {"CrateParentList_1_8_1", layoutOf<CrateParentList_1_8_1>(),
         {"CrateParentList", {"crateOriginId", "crateParentId"}}},
        {"CrateHierarchy_1_8_1", layoutOf<CrateHierarchy_1_8_1>(), {"CrateHierarchy", {"crateId", "crateIdChild"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(c.layout.table, c.expected.table);
        EXPECT_EQ(c.layout.columns, c.expected.columns);
    }

    // Old columns never share the registry entry of the current table's
    // column of the same name.
    CopiedTrack current;
    CopiedTrack1_4_0 old;
    EXPECT_NE(&current.trackId.definition(), &old.trackId.definition());
    EXPECT_EQ(old.trackId.definition().constraintText,
              "FOREIGN KEY ( [trackId] ) REFERENCES Track ( [id] )  ON DELETE CASCADE");
    CrateParentList_1_8_1 link;
    EXPECT_EQ(link.crateOriginId.definition().constraintText,
              "FOREIGN KEY ( [crateOriginId] ) REFERENCES Crate ( [id] )  ON DELETE CASCADE");
    EXPECT_TRUE(link.crateOriginId.isForeignKey());
    EXPECT_FALSE(link.crateOriginId.isPrimaryKey());
    // A key that is also a reference is written as it stands.
    EXPECT_TRUE(old.trackId.isPrimaryKey());
    EXPECT_FALSE(old.trackId.isNull());
    EXPECT_FALSE(old.trackId.isUnassigned());
}

TEST_F(OldSchemaRowsTest, CratesTakeTheirIdFromTheDatabaseAndLinksAreWrittenOnce)
{
    createCrateTables();
    auto first = std::make_shared<Crate_1_8_1>();
    first->title.set("House");
    EXPECT_TRUE(first->id.isNull());
    EXPECT_FALSE(first->database());
    ASSERT_EQ(first->insert(*m_connection), result::Ok);
    EXPECT_EQ(first->id.value(), number("SELECT id FROM Crate WHERE title = 'House'"));
    EXPECT_EQ(first->database(), databaseA());
    EXPECT_EQ(first->visitColumns(), 0);

    auto second = std::make_shared<Crate_1_8_1>();
    second->title.set("Deep");
    ASSERT_EQ(second->insert(*m_connection), result::Ok);
    EXPECT_EQ(second->id.value(), first->id.value() + 1);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        CrateParentList_1_8_1 parent;
        parent.crateOriginId.set(second->id.value());
        parent.crateParentId.set(first->id.value());
        EXPECT_EQ(parent.insert(*m_connection), result::Ok);
        CrateHierarchy_1_8_1 hierarchy;
        hierarchy.crateId.set(first->id.value());
        hierarchy.crateIdChild.set(second->id.value());
        EXPECT_EQ(hierarchy.insert(*m_connection), result::Ok);
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM CrateParentList"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CrateHierarchy"), 1);
    // A link that differs in one column is another link.
    CrateHierarchy_1_8_1 self;
    self.crateId.set(first->id.value());
    self.crateIdChild.set(first->id.value());
    EXPECT_EQ(self.insert(*m_connection), result::Ok);
    EXPECT_EQ(number("SELECT COUNT(*) FROM CrateHierarchy"), 2);
}

// The copy of a track is keyed by the track: a second copy row of the same
// track fails without retry and leaves the first alone.
TEST_F(OldSchemaRowsTest, CopiedTrackRowsOfOneTrackClash)
{
    addTracks(databaseA(), rootA(), {{"a.mp3", {{"title", "A"}}}});
    const long long track = databaseA()->mappedId(m_ids.at("A"));
    CopiedTrack1_4_0 first;
    first.trackId.set(track);
    first.uuidOfSourceDatabase.set("SOURCE-1");
    first.idOfTrackInSourceDatabase.set(7);
    ASSERT_EQ(first.insert(*m_connection), result::Ok);

    CopiedTrack1_4_0 second;
    second.trackId.set(track);
    second.uuidOfSourceDatabase.set("SOURCE-2");
    second.idOfTrackInSourceDatabase.set(8);
    EXPECT_EQ(second.insert(*m_connection), result::ConstraintViolated);
    EXPECT_TRUE(second.uuidOfSourceDatabase.isChanged());
    EXPECT_EQ(text("SELECT uuidOfSourceDatabase FROM CopiedTrack WHERE trackId = ?", {track}), "SOURCE-1");
    EXPECT_EQ(number("SELECT idOfTrackInSourceDatabase FROM CopiedTrack WHERE trackId = ?", {track}), 7);
}

TEST_F(OldSchemaRowsTest, ListRowsOf1_9_1)
{
    ASSERT_EQ(m_connection->executeSql("INSERT INTO List ( id, type, title, path, isFolder ) VALUES ( 900, 1, 'Old', "
                                       "'Old;', 0 )",
                                       {}),
              result::Ok);
    auto list = std::make_shared<List_1_9_1>();
    // Two key columns: no single key.
    EXPECT_EQ(list->findSinglePrimaryKey(), nullptr);

    list->id.set(900);
    list->type.set(1);
    list->title.set("Renamed");
    list->isFolder.set(true);
    EXPECT_EQ(list->updateRowByPrimaryKey(), 104);

    list->setDatabase(databaseA());
    ASSERT_EQ(list->updateRowByPrimaryKey(), result::Ok);
    EXPECT_EQ(text("SELECT title || '|' || path || '|' || isFolder FROM List WHERE id = 900 AND type = 1"),
              "Renamed|Renamed;|1");
    EXPECT_EQ(list->path.value(), "Renamed;");
    EXPECT_EQ(list->visitColumns(), 0);

    // A second update reuses the statement and writes a path of its own.
    list->path.set("Elsewhere;Renamed;");
    ASSERT_EQ(list->updateRowByPrimaryKey(), result::Ok);
    EXPECT_EQ(text("SELECT path FROM List WHERE id = 900 AND type = 1"), "Elsewhere;Renamed;");

    // Copying takes the values and leaves the marks.
    List_1_9_1 copy;
    copy.clearAllChanged();
    copy.copyColumns(*list);
    EXPECT_EQ(copy.id.value(), 900);
    EXPECT_EQ(copy.title.value(), "Renamed");
    EXPECT_EQ(copy.path.value(), "Elsewhere;Renamed;");
    EXPECT_EQ(copy.visitColumns(), 0);
}

TEST_F(OldSchemaRowsTest, NewListRowsOf1_9_1TakeTheNextIdOfTheWholeTable)
{
    ASSERT_EQ(m_connection->executeSql("INSERT INTO List ( id, type, title, path, isFolder ) VALUES ( 900, 4, 'Crate', "
                                       "'Crate;', 0 )",
                                       {}),
              result::Ok);
    auto list = std::make_shared<List_1_9_1>();
    list->type.set(1);
    list->title.set("Fresh");
    EXPECT_EQ(list->save(), 104);
    list->setDatabase(databaseA());
    ASSERT_EQ(list->save(), result::Ok);
    EXPECT_EQ(list->id.value(), 901);
    EXPECT_EQ(text("SELECT path FROM List WHERE id = 901 AND type = 1"), "Fresh;");
    EXPECT_EQ(list->countTracks(), 0);
    EXPECT_GE(list->getUniversalId(), 0);
    ASSERT_EQ(list->remove(), result::Ok);
    EXPECT_EQ(number("SELECT COUNT(*) FROM List WHERE id = 901"), 0);
}
} // namespace
} // namespace librarian::testing
