#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Lists/tests/ListFixture.h"

namespace librarian::testing
{
namespace
{
class ListAcrossDatabasesTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        // Crate House;Deep; on both drives, a playlist of that path on A only.
        for (const auto& database : {databaseA(), databaseB()}) {
            List crate;
            ASSERT_EQ(List::resolveListPath(database, LIST_TYPE_CRATE, {"House", "Deep"}, false, crate), 0);
            m_crates.push_back(crate.getUniversalId());
        }
        List playlist;
        ASSERT_EQ(List::resolveListPath(databaseA(), LIST_TYPE_PLAYLIST, {"House", "Deep"}, false, playlist), 0);
        m_multi.attachDatabase(databaseA(), MetadataSchema);
        m_multi.attachDatabase(databaseB(), MetadataSchema);
        m_connectionB = databaseB()->getMetaDataConnection();
        ASSERT_TRUE(m_connectionB);
    }

    MultipleDatabaseConnectionSqlite m_multi{m_log.function(), std::string(), MetadataSchema};
    std::shared_ptr<DatabaseConnectionInterface> m_connectionB;
    std::vector<int64_t> m_crates;
};

TEST_F(ListAcrossDatabasesTest, OnePathFoundInTheIncludedDatabases)
{
    struct Case
    {
        const char* what;
        bool includeA;
        bool includeB;
        int type;
        Titles path;
    };
    const std::vector<Case> cases = {
        {"both drives", true, true, LIST_TYPE_CRATE, {"House", "Deep"}},
        {"drive B only", false, true, LIST_TYPE_CRATE, {"House", "Deep"}},
        {"a playlist of the same path is another list", true, true, LIST_TYPE_PLAYLIST, {"House", "Deep"}},
        {"the parent", true, true, LIST_TYPE_CRATE, {"House"}},
        {"no such path", true, true, LIST_TYPE_CRATE, {"Techno"}},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<DatabaseConnectionInterface>> included;
        if (c.includeA)
            included.push_back(m_connection);
        if (c.includeB)
            included.push_back(m_connectionB);
        std::vector<int64_t> found;
        ASSERT_EQ(List::findListIdsByPathInDatabases(m_multi, included, c.type, c.path, found), 0) << c.what;

        // What each database says on its own, in the same order of databases.
        std::vector<int64_t> expected;
        for (const auto& database : {databaseA(), databaseB()}) {
            if ((database == databaseA() && !c.includeA) || (database == databaseB() && !c.includeB))
                continue;
            List list;
            const auto connection = database->getMetaDataConnection();
            if (List::findListByPath(*connection, c.type, c.path, list) == 0)
                expected.push_back(list.getUniversalId());
        }
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.what;
    }
    std::vector<int64_t> both;
    ASSERT_EQ(List::findListIdsByPathInDatabases(m_multi, {m_connection, m_connectionB}, LIST_TYPE_CRATE,
                                                 {"House", "Deep"}, both),
              0);
    std::sort(both.begin(), both.end());
    auto crates = m_crates;
    std::sort(crates.begin(), crates.end());
    EXPECT_EQ(both, crates) << "one id per drive";
}

TEST_F(ListAcrossDatabasesTest, NothingIncludedOrAnInvalidPathIsRefused)
{
    // A connection of a database that is not attached takes no part.
    std::shared_ptr<Database> imported;
    for (const auto& database : m_deviceA->getDatabases())
        if (database->databaseType() & DATABASE_TYPE_SERATO)
            imported = database;
    ASSERT_TRUE(imported);
    std::vector<int64_t> found{42};
    EXPECT_EQ(List::findListIdsByPathInDatabases(m_multi, {imported->getMetaDataConnection()}, LIST_TYPE_CRATE,
                                                 {"House"}, found),
              89);
    EXPECT_EQ(found, std::vector<int64_t>{42}) << "earlier results are kept";
    EXPECT_EQ(m_log.count("no database connection found to include in multi-connection."), 1);
    EXPECT_EQ(m_log.count("1 - "), 1);
    EXPECT_EQ(m_log.count("2 - "), 1);

    for (const Titles& path : {Titles{"Ho;use"}, Titles{""}})
        EXPECT_THROW(List::findListIdsByPathInDatabases(m_multi, {m_connection}, LIST_TYPE_CRATE, path, found),
                     exception);
}
} // namespace
} // namespace librarian::testing
