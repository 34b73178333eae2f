// Lists removed by path from whole drives and the drives a list is linked
// to, over two drives: drive A with its library and Serato databases, drive B.
#include "Librarian/src/Lists/tests/ListFixture.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace librarian::testing
{
namespace
{
using Stored = std::set<std::pair<int, std::string>>;

class ListsAcrossDevicesTest : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        m_serato = m_deviceA->databaseWithFlags(DATABASE_TYPE_SERATO);
        ASSERT_TRUE(m_serato);
    }

    static void make(const std::shared_ptr<Database>& database, int type, const Titles& path)
    {
        List list;
        ASSERT_EQ(List::resolveListPath(database, type, path, false, list), 0) << List::joinListPath(path);
    }

    static long long count(const std::shared_ptr<Database>& database, const std::string& sql)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(database->getMetaDataConnection()->prepare(sql, statement), 0) << sql;
        long long value = -1;
        if (statement && statement->executeForNextResult() == 0)
            statement->getInt64(0, value);
        return value;
    }

    // (type, path) of every stored list of the database.
    static Stored stored(const std::shared_ptr<Database>& database)
    {
        Stored lists;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(database->getMetaDataConnection()->prepare("SELECT type, path FROM List", statement), 0);
        while (statement && statement->executeForNextResult() == 0) {
            int type = 0;
            std::string path;
            statement->getInt(0, type);
            statement->getString(1, path);
            lists.emplace(type, path);
        }
        return lists;
    }

    // Rows that name a list no longer stored, and lists that lost their
    // parent row: what a removal must never leave behind.
    static long long strays(const std::shared_ptr<Database>& database)
    {
        const char* missing = "NOT EXISTS (SELECT 1 FROM List AS l WHERE l.id = %s AND l.type = %s)";
        const auto gone = [&](const std::string& id, const std::string& type) {
            std::string text = missing;
            text.replace(text.find("%s"), 2, id);
            text.replace(text.find("%s"), 2, type);
            return text;
        };
        return count(database,
                     "SELECT (SELECT COUNT(*) FROM ListTrackList WHERE " + gone("listId", "listType") +
                         ") + (SELECT COUNT(*) FROM ListParentList WHERE " +
                         gone("listOriginId", "listOriginType") + " OR " +
                         gone("listParentId", "listParentType") +
                         ") + (SELECT COUNT(*) FROM ListHierarchy WHERE " + gone("listId", "listType") +
                         " OR " + gone("listIdChild", "listTypeChild") +
                         ") + (SELECT COUNT(*) FROM List AS o WHERE NOT EXISTS (SELECT 1 FROM "
                         "ListParentList AS p WHERE p.listOriginId = o.id AND p.listOriginType = o.type))");
    }

    std::vector<std::string> removedUuids(const ListRecorder& recorder) const
    {
        std::vector<std::string> uuids;
        for (const auto& removed : recorder.removed)
            uuids.push_back(removed.databaseUuid);
        return uuids;
    }

    std::shared_ptr<Database> m_serato;
};

TEST_F(ListsAcrossDevicesTest, RemovingAPathTakesTheListAndWhatIsBelowItAndNothingElse)
{
    const Stored initial = {
        {LIST_TYPE_PLAYLIST, "Sets;"},
        {LIST_TYPE_PLAYLIST, "Sets;Live;"},
        {LIST_TYPE_PLAYLIST, "Sets;Live;Late;"},
        {LIST_TYPE_PLAYLIST, "Sets2;"},
        {LIST_TYPE_PLAYLIST, "sets;"},
        {LIST_TYPE_PLAYLIST, "SETS;"},
        {LIST_TYPE_PLAYLIST, "SETS;Live;"},
        {LIST_TYPE_PLAYLIST, "100%;"},
        {LIST_TYPE_PLAYLIST, "100%;a;"},
        {LIST_TYPE_PLAYLIST, "100x;"},
        {LIST_TYPE_PLAYLIST, "100 and more;"},
        {LIST_TYPE_PLAYLIST, "A_B;"},
        {LIST_TYPE_PLAYLIST, "AxB;"},
        {LIST_TYPE_PLAYLIST, "x\\!%;"},
        {LIST_TYPE_PLAYLIST, "x\\!y;"},
        {LIST_TYPE_CRATE, "Sets;"},
        {LIST_TYPE_CRATE, "Sets;Live;"},
    };
    // Entries: Sets two tracks, Sets;Live one, Sets2 one, the crate Sets one.
    const std::map<std::pair<int, std::string>, Titles> entries = {
        {{LIST_TYPE_PLAYLIST, "Sets;"}, {"T1", "T2"}},
        {{LIST_TYPE_PLAYLIST, "Sets;Live;"}, {"T3"}},
        {{LIST_TYPE_PLAYLIST, "Sets2;"}, {"T4"}},
        {{LIST_TYPE_CRATE, "Sets;"}, {"T5"}},
    };
    struct Case
    {
        const char* what;
        int type;
        Titles path;
        Stored removed;
    };
    const std::vector<Case> cases = {
        {"the list with its children; a sibling that begins alike and other cases stay",
         LIST_TYPE_PLAYLIST,
         {"Sets"},
         {{LIST_TYPE_PLAYLIST, "Sets;"},
          {LIST_TYPE_PLAYLIST, "Sets;Live;"},
          {LIST_TYPE_PLAYLIST, "Sets;Live;Late;"}}},
        {"a child with its own child",
         LIST_TYPE_PLAYLIST,
         {"Sets", "Live"},
         {{LIST_TYPE_PLAYLIST, "Sets;Live;"}, {LIST_TYPE_PLAYLIST, "Sets;Live;Late;"}}},
        {"a percent sign is no wildcard",
         LIST_TYPE_PLAYLIST,
         {"100%"},
         {{LIST_TYPE_PLAYLIST, "100%;"}, {LIST_TYPE_PLAYLIST, "100%;a;"}}},
        {"an underscore is no wildcard", LIST_TYPE_PLAYLIST, {"A_B"}, {{LIST_TYPE_PLAYLIST, "A_B;"}}},
        {"a name holding the first escape characters",
         LIST_TYPE_PLAYLIST,
         {"x\\!%"},
         {{LIST_TYPE_PLAYLIST, "x\\!%;"}}},
        {"the same path of another type",
         LIST_TYPE_CRATE,
         {"Sets"},
         {{LIST_TYPE_CRATE, "Sets;"}, {LIST_TYPE_CRATE, "Sets;Live;"}}},
        {"a missing list is skipped", LIST_TYPE_PLAYLIST, {"Nope"}, {}},
        {"a missing child of a stored list is skipped", LIST_TYPE_PLAYLIST, {"Sets", "Nope"}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_connection->executeSql("DELETE FROM List", {}), 0);
        for (const auto& [type, path] : initial)
            make(databaseA(), type, List::splitListPath(path));
        long long entryCount = 0;
        for (const auto& [key, titles] : entries) {
            List list;
            ASSERT_EQ(List::findListByPath(*m_connection, key.first, List::splitListPath(key.second), list),
                      0);
            ASSERT_EQ(list.addTracksById(ids(titles), -1, false), 0);
            if (!c.removed.count(key))
                entryCount += static_cast<long long>(titles.size());
        }

        ListRecorder recorder(m_librarian);
        EXPECT_EQ(m_librarian->removeListsWithPath(m_deviceA, DATABASE_TYPE_NORMAL, c.type, c.path), 0)
            << c.what;

        Stored expected;
        std::set_difference(initial.begin(), initial.end(), c.removed.begin(), c.removed.end(),
                            std::inserter(expected, expected.end()));
        EXPECT_EQ(stored(databaseA()), expected) << c.what;
        EXPECT_EQ(count(databaseA(), "SELECT COUNT(*) FROM ListTrackList"), entryCount) << c.what;
        EXPECT_EQ(strays(databaseA()), 0) << c.what;
        if (c.removed.empty()) {
            EXPECT_TRUE(recorder.removed.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(recorder.removed.size(), 1u) << c.what;
        EXPECT_EQ(recorder.removed[0].databaseUuid, databaseA()->uuid()) << c.what;
        EXPECT_EQ(recorder.removed[0].type, c.type) << c.what;
        EXPECT_EQ(recorder.removed[0].path, c.path) << c.what;
    }
}

TEST_F(ListsAcrossDevicesTest, ListsTheStoredTreePutsBelowGoWhateverTheirPathSays)
{
    make(databaseA(), LIST_TYPE_PLAYLIST, {"Sets", "Live"});
    make(databaseA(), LIST_TYPE_PLAYLIST, {"Elsewhere"});
    // A child whose path text went stale: only the stored tree still knows
    // it is below Sets.
    ASSERT_EQ(m_connection->executeSql("UPDATE List SET path = 'Adrift;' WHERE path = 'Sets;Live;'", {}), 0);

    ASSERT_EQ(m_librarian->removeListsWithPath(m_deviceA, 0, LIST_TYPE_PLAYLIST, {"Sets"}), 0);
    EXPECT_EQ(stored(databaseA()), (Stored{{LIST_TYPE_PLAYLIST, "Elsewhere;"}}));
    EXPECT_EQ(strays(databaseA()), 0);
}

TEST_F(ListsAcrossDevicesTest, EachDatabaseThatHeldTheListIsToldOnce)
{
    const auto streaming = m_deviceA->databaseWithFlags(DATABASE_TYPE_STREAMING);
    ASSERT_TRUE(streaming);
    struct Case
    {
        const char* what;
        bool allDevices;
        int mask;
        int type;
        Titles path;
        // Databases told, in the drives' order; the lists at the path are
        // gone from exactly these.
        std::vector<std::shared_ptr<Database>> told;
    };
    const std::vector<Case> cases = {
        {"every database of drive A", false, 0, LIST_TYPE_PLAYLIST, {"Sets"}, {databaseA(), m_serato}},
        {"only the Serato database", false, DATABASE_TYPE_SERATO, LIST_TYPE_PLAYLIST, {"Sets"}, {m_serato}},
        {"a database without the list", false, DATABASE_TYPE_STREAMING, LIST_TYPE_PLAYLIST, {"Sets"}, {}},
        {"every drive", true, 0, LIST_TYPE_PLAYLIST, {"Sets"}, {databaseA(), m_serato, databaseB()}},
        {"the library database of every drive",
         true,
         DATABASE_TYPE_NORMAL,
         LIST_TYPE_PLAYLIST,
         {"Sets"},
         {databaseA(), databaseB()}},
        {"the crate root deletes nothing but each database is told",
         false,
         0,
         LIST_TYPE_CRATE,
         {},
         {databaseA(), m_serato, streaming}},
    };
    const std::vector<std::shared_ptr<Database>> holders = {databaseA(), m_serato, databaseB()};
    for (const auto& c : cases) {
        for (const auto& database : holders) {
            ASSERT_EQ(database->getMetaDataConnection()->executeSql("DELETE FROM List", {}), 0);
            make(database, LIST_TYPE_PLAYLIST, {"Sets", "Live"});
            make(database, LIST_TYPE_CRATE, {"Digging"});
        }

        ListRecorder recorder(m_librarian);
        const int rc = c.allDevices ? m_librarian->removeListsWithPath(c.type, c.path, c.mask)
                                    : m_librarian->removeListsWithPath(m_deviceA, c.mask, c.type, c.path);
        EXPECT_EQ(rc, 0) << c.what;

        std::vector<std::string> expectedUuids;
        for (const auto& database : c.told)
            expectedUuids.push_back(database->uuid());
        EXPECT_EQ(removedUuids(recorder), expectedUuids) << c.what;
        for (const auto& removed : recorder.removed) {
            EXPECT_EQ(removed.type, c.type) << c.what;
            EXPECT_EQ(removed.path, c.path) << c.what;
        }
        for (const auto& database : holders) {
            const bool emptied = c.type == LIST_TYPE_PLAYLIST &&
                                 std::find(c.told.begin(), c.told.end(), database) != c.told.end();
            const Stored expected = emptied ? Stored{{LIST_TYPE_CRATE, "Digging;"}}
                                            : Stored{{LIST_TYPE_PLAYLIST, "Sets;"},
                                                     {LIST_TYPE_PLAYLIST, "Sets;Live;"},
                                                     {LIST_TYPE_CRATE, "Digging;"}};
            EXPECT_EQ(stored(database), expected) << c.what << " in " << database->name();
            EXPECT_EQ(strays(database), 0) << c.what << " in " << database->name();
        }
    }
}

TEST_F(ListsAcrossDevicesTest, RemovalRefusesWhatItCannotName)
{
    make(databaseA(), LIST_TYPE_PLAYLIST, {"Sets"});
    ListRecorder recorder(m_librarian);
    EXPECT_EQ(m_librarian->removeListsWithPath(nullptr, 0, LIST_TYPE_PLAYLIST, {"Sets"}), 50);
    EXPECT_EQ(m_librarian->removeListsWithPath(m_deviceA, 0, LIST_TYPE_PLAYLIST, {"Sets", ""}),
              listresult::InvalidPath);
    EXPECT_EQ(m_librarian->removeListsWithPath(LIST_TYPE_PLAYLIST, {"Se;ts"}, 0), listresult::InvalidPath);
    EXPECT_EQ(stored(databaseA()), (Stored{{LIST_TYPE_PLAYLIST, "Sets;"}}));
    EXPECT_TRUE(recorder.removed.empty());
}

TEST_F(ListsAcrossDevicesTest, ALinkedDriveCountsOnceByItsRootPath)
{
    make(databaseA(), LIST_TYPE_PLAYLIST, {"Sets"});
    make(databaseB(), LIST_TYPE_PLAYLIST, {"Sets"});
    // Another object for drive A's root, as a remount makes one.
    auto remountedA = std::make_shared<Device>(m_log.function(), rootA(), true, m_librarian);
    remountedA->addDatabase(databaseA());
    const auto noDevice = std::shared_ptr<Device>();

    List list;
    struct Step
    {
        const char* what;
        const std::shared_ptr<Device>& device;
        int mask;
        Titles path;
        int rc;
        std::vector<std::string> roots;
    };
    const std::vector<Step> steps = {
        {"drive A", m_deviceA, 0, {"Sets"}, 0, {rootA()}},
        {"drive A again", m_deviceA, 0, {"Sets"}, 0, {rootA()}},
        {"another object of drive A's root", remountedA, 0, {"Sets"}, 0, {rootA()}},
        {"drive B", m_deviceB, 0, {"Sets"}, 0, {rootA(), rootB()}},
        {"a list the drive lacks", m_deviceB, 0, {"Nope"}, result::NoRow, {rootA(), rootB()}},
        {"a database of the mask's type without the list",
         m_deviceA,
         DATABASE_TYPE_SERATO,
         {"Sets"},
         result::NoRow,
         {rootA(), rootB()}},
        {"no database of the mask's type",
         m_deviceA,
         DATABASE_TYPE_REKORDBOX,
         {"Sets"},
         82,
         {rootA(), rootB()}},
        {"no drive", noDevice, 0, {"Sets"}, 50, {rootA(), rootB()}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(m_librarian->linkListToDevice(step.device, LIST_TYPE_PLAYLIST, step.path, step.mask, list),
                  step.rc)
            << step.what;
        std::vector<std::string> roots;
        for (const auto& device : list.linkedDevices())
            roots.push_back(device->getRootPath());
        EXPECT_EQ(roots, step.roots) << step.what;
    }
    EXPECT_EQ(list.path.value(), "Sets;");
    EXPECT_EQ(list.getDatabase(), databaseB()) << "the last lookup that found the list filled it";
}

TEST_F(ListsAcrossDevicesTest, ADestroyedDriveLeavesTheListAndItsRootCanBeLinkedAgain)
{
    make(databaseB(), LIST_TYPE_PLAYLIST, {"Sets"});
    List list;
    {
        auto passing = std::make_shared<Device>(m_log.function(), rootB(), false, m_librarian);
        passing->addDatabase(databaseB());
        ASSERT_EQ(m_librarian->linkListToDevice(passing, LIST_TYPE_PLAYLIST, {"Sets"}, 0, list), 0);
        ASSERT_EQ(list.linkedDevices().size(), 1u);
    }
    EXPECT_TRUE(list.linkedDevices().empty()) << "the list must not keep a drive alive";
    ASSERT_EQ(m_librarian->linkListToDevice(m_deviceB, LIST_TYPE_PLAYLIST, {"Sets"}, 0, list), 0);
    ASSERT_EQ(list.linkedDevices().size(), 1u);
    EXPECT_EQ(list.linkedDevices().front(), m_deviceB);
}
} // namespace
} // namespace librarian::testing
