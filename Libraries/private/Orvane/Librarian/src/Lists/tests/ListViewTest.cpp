#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
using ListViewTest = ListFixture;

TEST_F(ListViewTest, BuildersRunAgainChangeNothing)
{
    const long long objects = countRows("SELECT COUNT(*) FROM sqlite_master");
    for (const char* name :
         {"Playlist", "Historylist", "Preparelist", "Crate", "CrateHierarchy", "trigger_insert_Playlist",
          "trigger_insert_Historylist", "trigger_insert_Preparelist", "trigger_insert_Crate",
          "trigger_insert_CrateHierarchy", "trigger_delete_CrateHierarchy", "trigger_insert_order_update_List",
          "trigger_after_insert_List", "trigger_delete_CrateTrackList"})
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {std::string(name)}), 1) << name;

    EXPECT_EQ(createListCompatibilityObjects(*m_connection), 0);
    EXPECT_EQ(createListViewInsertTriggers_1_10_0(*m_connection), 0);
    EXPECT_EQ(createPlaylistInsertTrigger_1_8_0(*m_connection), 0);
    EXPECT_EQ(createInsteadOfDeleteTrigger("ListTrackList", "CrateTrackList", "listType", 4,
                                           {{"crateId", "listId"}, {"trackId", "trackId"}}, *m_connection),
              0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM sqlite_master"), objects);
}

TEST_F(ListViewTest, InsertsThroughTheListViewsMakeListsTheListClassFinds)
{
    struct Case
    {
        std::string view;
        int type;
        std::string insert;
        std::vector<DatabaseValue> values;
        Titles path;
        bool parentRow;
    };
    const std::vector<Case> cases = {
        {"Playlist", 1, "INSERT INTO Playlist ( id, title ) VALUES ( ?, ? )", {7LL, std::string("Warm up")},
         {"Warm up"}, true},
        {"Historylist", 2, "INSERT INTO Historylist ( id, title ) VALUES ( ?, ? )", {8LL, std::string("Friday")},
         {"Friday"}, true},
        {"Preparelist", 3, "INSERT INTO Preparelist ( id, title ) VALUES ( ?, ? )", {9LL, std::string("Next")},
         {"Next"}, true},
        // A crate brings its own path and gets no parent row.
        {"Crate", 4, "INSERT INTO Crate ( id, title, path ) VALUES ( ?, ?, ? )",
         {10LL, std::string("Deep"), std::string("House;Deep;")}, {"House", "Deep"}, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql(c.insert, c.values), 0) << c.view;
        const long long id = std::get<long long>(c.values.front());
        List found;
        ASSERT_EQ(List::findListByPath(*m_connection, c.type, c.path, found), 0) << c.view;
        EXPECT_EQ(found.id.value(), id) << c.view;
        EXPECT_EQ(found.title.value(), std::get<std::string>(c.values[1])) << c.view;
        EXPECT_EQ(found.trackCount.value(), 0) << c.view;
        EXPECT_FALSE(found.isFolder.value()) << c.view;
        ASSERT_FALSE(found.ordering.isNull()) << c.view;
        EXPECT_EQ(found.ordering.value(), id) << c.view;
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = ? AND listOriginType = ? AND "
                            "listParentId = ? AND listParentType = ?",
                            {id, c.type, id, c.type}),
                  c.parentRow ? 1 : 0)
            << c.view;
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM " + c.view + " WHERE id = ?", {id}), 1) << c.view;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM Playlist"), 1) << "each view shows its own type only";
}

TEST_F(ListViewTest, EntryViewsInsertAndDeleteThroughTheirTriggersAndCountsFollow)
{
    struct Case
    {
        int type;
        std::string view;
        std::string insert;
        std::string remove;
    };
    const std::vector<Case> cases = {
        {1, "PlaylistTrackList",
         "INSERT INTO PlaylistTrackList ( playlistId, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) "
         "VALUES ( ?, ?, ?, '', 3 )",
         "DELETE FROM PlaylistTrackList WHERE playlistId = ? AND trackId = ?"},
        {2, "HistorylistTrackList",
         "INSERT INTO HistorylistTrackList ( historylistId, trackId, trackIdInOriginDatabase, databaseUuid ) VALUES "
         "( ?, ?, ?, '' )",
         "DELETE FROM HistorylistTrackList WHERE historylistId = ? AND trackId = ?"},
        {3, "PreparelistTrackList",
         "INSERT INTO PreparelistTrackList ( playlistId, trackId, trackIdInOriginDatabase, databaseUuid, "
         "trackNumber ) VALUES ( ?, ?, ?, '', 3 )",
         "DELETE FROM PreparelistTrackList WHERE playlistId = ? AND trackId = ?"},
        {4, "CrateTrackList", "INSERT INTO CrateTrackList ( crateId, trackId ) VALUES ( ?, ? )",
         "DELETE FROM CrateTrackList WHERE crateId = ? AND trackId = ?"},
    };
    for (const auto& c : cases) {
        auto list = makeList(c.type, {"Old style " + c.view});
        // Two entries written by the List class, one through the view.
        ASSERT_EQ(list->addTracksById(ids({"T1", "T2"}), -1, true), 0) << c.view;
        const long long t3 = databaseA()->mappedId(m_ids.at("T3"));
        std::vector<DatabaseValue> values{list->id.value(), t3, t3};
        if (c.type == 4)
            values.pop_back(); // the crate view has no origin id
        ASSERT_EQ(m_connection->executeSql(c.insert, values), 0) << c.view;
        EXPECT_EQ(storedCount(*list), 3) << c.view;
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM " + c.view + " WHERE " +
                                (c.type == 2 ? "historylistId" : c.type == 4 ? "crateId" : "playlistId") + " = ?",
                            {list->id.value()}),
                  3)
            << c.view;

        // An entry the List class wrote goes through the view's delete, and so
        // does the one the view wrote.
        const long long t1 = databaseA()->mappedId(m_ids.at("T1"));
        ASSERT_EQ(m_connection->executeSql(c.remove, {list->id.value(), t1}), 0) << c.view;
        ASSERT_EQ(m_connection->executeSql(c.remove, {list->id.value(), t3}), 0) << c.view;
        EXPECT_EQ(storedCount(*list), 1) << c.view;
        int count = -1;
        ASSERT_EQ(list->countTracks(count), 0);
        EXPECT_EQ(count, 1) << c.view;
        std::vector<int64_t> left;
        ASSERT_EQ(list->trackIds(left), 0);
        EXPECT_EQ(titlesOf(left), Titles{"T2"}) << c.view;
    }
}

TEST_F(ListViewTest, AFolderTakesNoEntryThroughTheOldViews)
{
    auto folder = std::make_shared<List>();
    ASSERT_EQ(List::resolveListPath(databaseA(), 1, {"Folder"}, true, *folder), 0);
    const long long t1 = databaseA()->mappedId(m_ids.at("T1"));
    ASSERT_EQ(m_connection->executeSql("INSERT INTO PlaylistTrackList ( playlistId, trackId, trackIdInOriginDatabase, "
                                       "databaseUuid, trackNumber ) VALUES ( ?, ?, ?, '', 1 )",
                                       {folder->id.value(), t1, t1}),
              0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListTrackList"), 0);
    EXPECT_EQ(storedCount(*folder), 0);
}

TEST_F(ListViewTest, CrateHierarchyPairsGoInAndOutThroughTheView)
{
    // Crates 3, 5 and 6 and playlists 3 and 5, all written the old way.
    for (long long id : {3LL, 5LL, 6LL})
        ASSERT_EQ(m_connection->executeSql("INSERT INTO Crate ( id, title, path ) VALUES ( ?, 'c', ? )",
                                           {id, "c" + std::to_string(id) + ";"}),
                  0);
    for (long long id : {3LL, 5LL})
        ASSERT_EQ(m_connection->executeSql("INSERT INTO Playlist ( id, title ) VALUES ( ?, ? )",
                                           {id, "p" + std::to_string(id)}),
                  0);
    for (const auto& pair : std::vector<std::vector<DatabaseValue>>{{3LL, 5LL}, {3LL, 6LL}})
        ASSERT_EQ(m_connection->executeSql("INSERT INTO CrateHierarchy ( crateId, crateIdChild ) VALUES ( ?, ? )", pair),
                  0);
    // A playlist pair with the same ids is not the view's.
    ASSERT_EQ(m_connection->executeSql(
                  "INSERT INTO ListHierarchy ( listId, listType, listIdChild, listTypeChild ) VALUES ( 3, 1, 5, 1 )",
                  {}),
              0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy WHERE listType = 4 AND listTypeChild = 4"), 2);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CrateHierarchy"), 2);

    ASSERT_EQ(m_connection->executeSql("DELETE FROM CrateHierarchy WHERE crateId = 3 AND crateIdChild = 5", {}), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy WHERE listId = 3 AND listIdChild = 5"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListHierarchy WHERE listId = 3 AND listType = 1"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CrateHierarchy WHERE crateIdChild = 6"), 1);
}

TEST_F(ListViewTest, OrderAndCountTriggersFillOnlyWhatIsMissing)
{
    const std::string insert = "INSERT INTO List ( id, type, title, path, isFolder, trackCount, ordering ) VALUES "
                               "( ?, ?, ?, ?, 0, ?, ? )";
    const NullValue null;
    ASSERT_EQ(m_connection->executeSql(insert, {1LL, 1, std::string("A"), std::string("A;"), null, null}), 0);
    ASSERT_EQ(m_connection->executeSql(insert, {2LL, 4, std::string("B"), std::string("B;"), null, null}), 0);
    ASSERT_EQ(m_connection->executeSql(insert, {3LL, 2, std::string("C"), std::string("C;"), 5, 40}), 0);
    ASSERT_EQ(m_connection->executeSql(insert, {4LL, 3, std::string("D"), std::string("D;"), null, null}), 0);
    EXPECT_EQ(countRows("SELECT ordering FROM List WHERE id = 1"), 1) << "first list of an empty table";
    EXPECT_EQ(countRows("SELECT ordering FROM List WHERE id = 2"), 2) << "whatever its type";
    EXPECT_EQ(countRows("SELECT ordering FROM List WHERE id = 3"), 40) << "explicit ordering kept";
    EXPECT_EQ(countRows("SELECT ordering FROM List WHERE id = 4"), 41);
    EXPECT_EQ(countRows("SELECT trackCount FROM List WHERE id = 1"), 0);
    EXPECT_EQ(countRows("SELECT trackCount FROM List WHERE id = 3"), 5) << "explicit count kept";

    // The recount puts the wrong count right.
    List first;
    ASSERT_EQ(List::findListById(1, 1, *m_connection, first), 0);
    ASSERT_EQ(first.addTracksById(ids({"T1", "T2"}), -1, true), 0);
    ASSERT_EQ(recountListTrackCounts(*m_connection), 0);
    EXPECT_EQ(countRows("SELECT trackCount FROM List WHERE id = 1"), 2);
    EXPECT_EQ(countRows("SELECT trackCount FROM List WHERE id = 3"), 0);
}

TEST_F(ListViewTest, OlderInsertBodiesLeaveOrderAndCountToTheListTriggers)
{
    struct Case
    {
        const char* what;
        int (*build)(DatabaseConnectionInterface&);
    };
    const std::vector<Case> cases = {{"1.8.0", &createPlaylistInsertTrigger_1_8_0},
                                     {"1.10.0", &createListViewInsertTriggers_1_10_0}};
    long long id = 20;
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql("DROP TRIGGER IF EXISTS trigger_insert_Playlist", {}), 0);
        ASSERT_EQ(c.build(*m_connection), 0) << c.what;
        const long long before = countRows("SELECT IFNULL(MAX(ordering), 0) FROM List");
        ASSERT_EQ(m_connection->executeSql("INSERT INTO Playlist ( id, title ) VALUES ( ?, 'Old' )", {++id}), 0);
        List found;
        ASSERT_EQ(List::findListById(id, 1, *m_connection, found), 0) << c.what;
        EXPECT_EQ(found.path.value(), "Old;") << c.what;
        EXPECT_EQ(found.ordering.value(), before + 1) << c.what;
        EXPECT_EQ(found.trackCount.value(), 0) << c.what;
        EXPECT_EQ(countRows("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = ?", {id}), 1) << c.what;
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List WHERE id = ?", {id}), 0);
    }
}

TEST_F(ListViewTest, DeleteTriggerOfANewEntryView)
{
    ASSERT_EQ(m_connection->executeSql("CREATE VIEW PlaylistEntries AS SELECT listId AS playlistId, trackId FROM "
                                       "ListTrackList WHERE listType = 1",
                                       {}),
              0);
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(createInsteadOfDeleteTrigger("ListTrackList", "PlaylistEntries", "listType", 1,
                                               {{"playlistId", "listId"}, {"trackId", "trackId"}}, *m_connection),
                  0);
    std::shared_ptr<StatementInterface> statement;
    ASSERT_EQ(m_connection->prepare("SELECT sql FROM sqlite_master WHERE name = 'trigger_delete_PlaylistEntries'",
                                    statement),
              0);
    StatementLock lock(*statement);
    ASSERT_EQ(statement->executeForNextResult(), 0);
    std::string sql;
    ASSERT_EQ(statement->getString(0, sql), 0);
    EXPECT_EQ(sql, "CREATE TRIGGER trigger_delete_PlaylistEntries INSTEAD OF DELETE ON PlaylistEntries FOR EACH ROW "
                   "BEGIN   DELETE FROM ListTrackList WHERE listType = 1 AND OLD.playlistId = listId AND OLD.trackId = "
                   "trackId; END");
    EXPECT_EQ(statement->executeForNextResult(), result::NoRow) << "one trigger";

    auto playlist = makeList(1, {"P"});
    auto crate = makeList(4, {"C"});
    ASSERT_EQ(playlist->addTracksById(ids({"T1", "T2"}), -1, true), 0);
    ASSERT_EQ(crate->addTracksById(ids({"T1"}), -1, true), 0);
    ASSERT_EQ(m_connection->executeSql("DELETE FROM PlaylistEntries WHERE trackId = ?",
                                       {databaseA()->mappedId(m_ids.at("T1"))}),
              0);
    // The old views never renumbered: that is left to the List class.
    EXPECT_EQ(entries(*playlist), (Numbered{{"T2", 2}}));
    EXPECT_EQ(storedCount(*crate), 1) << "another type's entry of the same track stays";
}
} // namespace
} // namespace librarian::testing
