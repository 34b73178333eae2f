// Crate lists of two drives' libraries, reached through one connection: each
// edit is made the way the crate jobs make it, the drives are synced, and
// both files are read back with plain SQL and compared with a model of the
// tree that knows nothing of the chains and counts.
#include "Librarian/src/Crates/tests/CrateFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace librarian::testing
{
namespace
{
const std::string kDriveA;           // the connection's main database
const std::string kDriveB = "driveB"; // the other drive's library, attached

using TrackKey = std::pair<std::string, long long>; // database, id

// What a drive's file holds for one list, read without the library's code.
struct StoredList
{
    bool persisted = false;
    long long trackCount = 0;
    std::vector<std::string> children; // titles in chain order
    std::map<TrackKey, long long> entries; // track -> membershipReference
    bool operator==(const StoredList& other) const
    {
        return children == other.children && entries == other.entries && trackCount == other.trackCount;
    }
};

// The tree as the user made it: own tracks per list, children in order.
struct ModelList
{
    std::vector<std::string> children;
    std::set<TrackKey> own;
    std::set<std::string> visibleOn;
};

class CratesAcrossDrivesTest : public CrateFixture
{
protected:
    void SetUp() override
    {
        CrateFixture::SetUp();
        ASSERT_TRUE(m_otherDir.isValid());
        m_other = Database::create(m_log.function(), m_otherDir.path().toStdString() + "/Solvar Library", m_librarian,
                                   true, DATABASE_TYPE_NORMAL);
        ASSERT_TRUE(m_other);
        ASSERT_EQ(m_connection->executeSql("ATTACH DATABASE ? AS " + kDriveB,
                                           {DatabaseValue(m_other->getMetaDataConnection()->databasePath())}),
                  0)
            << dumpLog();
        m_model[""] = {};
    }

    void TearDown() override { m_connection->executeSql("DETACH DATABASE " + kDriveB, {}); }

    static std::string parentOfPath(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    static std::string titleOf(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    // The list's id in a drive's file, found by walking titles from the top.
    long long idOf(const std::string& path, const std::string& schema)
    {
        long long id = 0;
        size_t start = 0;
        while (start <= path.size() && !path.empty()) {
            const size_t slash = path.find('/', start);
            const std::string title = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            id = count("SELECT id FROM " + CraylistsQueries::schemaPrefix(schema) +
                           "Craylists WHERE parentCraylistId = ? AND title = ?",
                       {DatabaseValue(id), DatabaseValue(title)});
            EXPECT_GT(id, 0) << path << " in " << (schema.empty() ? "drive A" : schema);
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return id;
    }

    // Every list of a drive's file by path, with its chains walked here.
    std::map<std::string, StoredList> readDrive(const std::string& schema)
    {
        const std::string prefix = CraylistsQueries::schemaPrefix(schema);
        struct Row
        {
            long long id, parent, next, trackCount;
            std::string title;
            bool persisted;
        };
        std::vector<Row> rows;
        {
            auto statement = throwOnConnectionError(
                *m_connection, "SELECT id, parentCraylistId, nextCraylistId, IFNULL(trackCount, 0), title, "
                               "isPersisted FROM " +
                                   prefix + "Craylists");
            StatementLock lock(*statement);
            while (statement->executeForNextResult() == 0) {
                Row row{};
                int persisted = 0;
                statement->getInt64(0, row.id);
                statement->getInt64(1, row.parent);
                statement->getInt64(2, row.next);
                statement->getInt64(3, row.trackCount);
                statement->getString(4, row.title);
                statement->getInt(5, persisted);
                row.persisted = persisted != 0;
                rows.push_back(row);
            }
        }
        std::map<long long, const Row*> byId;
        for (const auto& row : rows)
            byId[row.id] = &row;
        const std::function<std::string(long long)> pathOf = [&](long long id) -> std::string {
            const Row* row = byId.at(id);
            return row->parent == 0 ? row->title : pathOf(row->parent) + "/" + row->title;
        };
        // A chain: exactly one last (0), every next names a member, no
        // member named twice, all reached from the first.
        const auto walk = [](const std::map<long long, long long>& nextOf, std::string& failure) {
            std::vector<long long> order;
            std::map<long long, int> named;
            for (const auto& [id, next] : nextOf)
                if (next != 0)
                    ++named[next];
            std::vector<long long> firsts;
            for (const auto& [id, next] : nextOf) {
                if (named.count(id) == 0)
                    firsts.push_back(id);
                if (next != 0 && nextOf.count(next) == 0)
                    failure = "a link leaves the chain";
            }
            for (const auto& [id, times] : named)
                if (times > 1)
                    failure = "two links name one member";
            if (nextOf.empty())
                return order;
            if (firsts.size() != 1) {
                failure = "the chain has " + std::to_string(firsts.size()) + " first members";
                return order;
            }
            for (long long at = firsts.front(); at != 0 && order.size() <= nextOf.size(); at = nextOf.at(at))
                order.push_back(at);
            if (order.size() != nextOf.size())
                failure = "members are off the chain";
            return order;
        };
        std::map<std::string, StoredList> lists;
        std::map<long long, std::map<long long, long long>> childrenOf;
        for (const auto& row : rows) {
            StoredList& list = lists[pathOf(row.id)];
            list.persisted = row.persisted;
            list.trackCount = row.trackCount;
            childrenOf[row.parent][row.id] = row.next;
        }
        for (const auto& [parent, links] : childrenOf) {
            std::string failure;
            const auto order = walk(links, failure);
            EXPECT_EQ(failure, "") << "children of " << (parent == 0 ? std::string("the top") : pathOf(parent));
            std::vector<std::string> titles;
            for (const long long id : order)
                titles.push_back(byId.at(id)->title);
            lists[parent == 0 ? std::string() : pathOf(parent)].children = titles;
        }
        auto statement = throwOnConnectionError(
            *m_connection, "SELECT id, listId, trackId, databaseUuid, nextEntityId, membershipReference FROM " +
                               prefix + "CraylistEntities");
        StatementLock lock(*statement);
        std::map<long long, std::map<long long, long long>> entryLinks;
        while (statement->executeForNextResult() == 0) {
            long long id = 0, list = 0, track = 0, next = 0, membership = 0;
            std::string uuid;
            statement->getInt64(0, id);
            statement->getInt64(1, list);
            statement->getInt64(2, track);
            statement->getString(3, uuid);
            statement->getInt64(4, next);
            statement->getInt64(5, membership);
            EXPECT_TRUE(byId.count(list)) << "an entry of list " << list << " that is gone";
            if (!byId.count(list))
                continue;
            entryLinks[list][id] = next;
            EXPECT_TRUE(lists[pathOf(list)].entries.emplace(TrackKey{uuid, track}, membership).second)
                << "a track twice in " << pathOf(list);
        }
        for (const auto& [list, links] : entryLinks) {
            std::string failure;
            walk(links, failure);
            EXPECT_EQ(failure, "") << "entries of " << pathOf(list);
        }
        return lists;
    }

    // What the model says each list holds: its own tracks and everything
    // below it; an inherited track counts the children that hold it.
    std::map<TrackKey, long long> expectedEntries(const std::string& path)
    {
        std::map<TrackKey, long long> entries;
        const ModelList& list = m_model.at(path);
        for (const auto& child : list.children) {
            const std::string childPath = path.empty() ? child : path + "/" + child;
            for (const auto& [track, membership] : expectedEntries(childPath))
                ++entries[track];
        }
        for (const auto& track : list.own)
            entries[track] = 0;
        return entries;
    }

    void expectDrivesMatchTheModel(const std::string& step)
    {
        SCOPED_TRACE(step);
        const auto a = readDrive(kDriveA);
        const auto b = readDrive(kDriveB);
        EXPECT_TRUE(a == b) << "the drives' trees differ";
        for (const auto& [schema, stored] : {std::pair{kDriveA, &a}, std::pair{kDriveB, &b}}) {
            SCOPED_TRACE(schema.empty() ? "drive A" : "drive B");
            ASSERT_EQ(stored->size(), m_model.size());
            for (const auto& [path, list] : m_model) {
                ASSERT_TRUE(stored->count(path)) << path;
                const StoredList& got = stored->at(path);
                EXPECT_EQ(got.children, list.children) << path;
                if (path.empty())
                    continue;
                EXPECT_EQ(got.entries, expectedEntries(path)) << path;
                EXPECT_EQ(got.trackCount, static_cast<long long>(got.entries.size())) << path;
                EXPECT_EQ(got.persisted, list.visibleOn.count(schema) == 1) << path;
            }
        }
    }

    void sync()
    {
        ASSERT_EQ(CraylistsQueries::syncAllDatabases(m_connection, {kDriveA, kDriveB}), 0) << dumpLog();
    }

    // The job's way: the list is made visible on the drive it was made on.
    void create(const std::string& path, const std::string& drive)
    {
        long long id = 0;
        const std::string parent = parentOfPath(path);
        ASSERT_EQ(CraylistsQueries::appendCraylist(m_connection, titleOf(path), parent.empty() ? 0 : idOf(parent, drive),
                                                   true, drive, id),
                  0);
        m_model[parent].children.push_back(titleOf(path));
        m_model[path].visibleOn = {drive};
    }

    void add(const std::string& path, const std::vector<TrackKey>& tracks, const std::string& drive)
    {
        TrackReferences references;
        for (const auto& [uuid, id] : tracks) {
            references.emplace_back(id, uuid);
            m_model[path].own.insert({uuid, id});
        }
        ASSERT_EQ(CraylistEntitiesQueries::addTracksToCraylist(m_connection, idOf(path, drive), references,
                                                               Identifier<Track>(0, ""), drive),
                  0);
    }

    // Removals reach every drive: a track left on one would come back with
    // the next sync.
    void remove(const std::string& path, const std::vector<TrackKey>& tracks)
    {
        TrackReferences references;
        for (const auto& [uuid, id] : tracks)
            references.emplace_back(id, uuid);
        for (const auto& drive : {kDriveA, kDriveB})
            ASSERT_EQ(CraylistEntitiesQueries::removeTracksFromCraylist(m_connection, idOf(path, drive), references,
                                                                        drive),
                      0);
        const std::function<void(const std::string&)> drop = [&](const std::string& at) {
            for (const auto& track : tracks)
                m_model[at].own.erase(track);
            for (const auto& child : m_model[at].children)
                drop(at + "/" + child);
        };
        drop(path);
    }

    void renameModel(const std::string& from, const std::string& to)
    {
        std::map<std::string, ModelList> renamed;
        for (auto& [path, list] : m_model) {
            if (path == from || path.rfind(from + "/", 0) == 0)
                renamed[to + path.substr(from.size())] = list;
            else
                renamed[path] = list;
        }
        m_model = renamed;
    }

    void deleteModel(const std::string& path)
    {
        auto& siblings = m_model[parentOfPath(path)].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), titleOf(path)));
        for (auto it = m_model.begin(); it != m_model.end();)
            it = it->first == path || it->first.rfind(path + "/", 0) == 0 ? m_model.erase(it) : std::next(it);
    }

    QTemporaryDir m_otherDir;
    std::shared_ptr<Database> m_other;
    std::map<std::string, ModelList> m_model;
};

TEST_F(CratesAcrossDrivesTest, EveryEditKeepsMembershipChainsCountsAndBothTreesWhole)
{
    const TrackKey a1{kUuidA, 1}, a2{kUuidA, 2}, a3{kUuidA, 3}, b1{kUuidB, 1}, b2{kUuidB, 2};
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } steps[] = {
        {"lists made on either drive show on both",
         [&] {
             create("House", kDriveA);
             create("Techno", kDriveB);
         }},
        {"children below lists of the other drive",
         [&] {
             create("House/Deep", kDriveB);
             create("Techno/Acid", kDriveA);
             create("Techno/Dub", kDriveB);
         }},
        {"a grandchild", [&] { create("House/Deep/Late", kDriveA); }},
        {"tracks of both drives in it: every ancestor inherits them",
         [&] { add("House/Deep/Late", {a1, a2, b1}, kDriveB); }},
        {"a track the list inherits becomes its own", [&] { add("House/Deep", {a2, a3}, kDriveA); }},
        {"two children hold one track: their parent counts both",
         [&] {
             add("Techno/Acid", {b2, a1}, kDriveB);
             add("Techno/Dub", {b2}, kDriveA);
         }},
        {"a removal leaves the ancestors what other children still give them",
         [&] {
             remove("House/Deep/Late", {a1});
             remove("Techno/Dub", {b2});
         }},
        {"a rename carries entries and children to the new list",
         [&] {
             std::string drive;
             long long target = 0;
             for (const auto& d : {kDriveA, kDriveB}) {
                 ASSERT_EQ(CraylistsQueries::appendCraylist(m_connection, "Deeper", idOf("House", d), false, d, target),
                           0);
                 drive = d;
             }
             const long long house = idOf("House", kDriveA);
             EXPECT_EQ(CraylistEntitiesQueries::transferCraylistEntities(m_connection, {kDriveA, kDriveB},
                                                                         idOf("House/Deep", kDriveA), house, target,
                                                                         house, 0, kDriveA, Uuid(std::string())),
                       target);
             auto& houseChildren = m_model["House"].children;
             houseChildren.erase(std::find(houseChildren.begin(), houseChildren.end(), "Deep"));
             houseChildren.push_back("Deeper");
             renameModel("House/Deep", "House/Deeper");
             m_model["House/Deeper"].visibleOn = {kDriveA};
         }},
        {"a move to another parent: the old ancestors release, the new ones inherit",
         [&] {
             const long long techno = idOf("Techno", kDriveB);
             const long long house = idOf("House", kDriveB);
             CraylistEntitiesQueries::transferCraylistEntities(m_connection, {kDriveA, kDriveB},
                                                               idOf("Techno/Acid", kDriveB), techno, 0, house, 0,
                                                               kDriveB, Uuid(std::string()));
             auto& technoChildren = m_model["Techno"].children;
             technoChildren.erase(std::find(technoChildren.begin(), technoChildren.end(), "Acid"));
             m_model["House"].children.push_back("Acid");
             renameModel("Techno/Acid", "House/Acid");
             m_model["House/Acid"].visibleOn = {kDriveA, kDriveB};
         }},
        {"a removal from the top empties the descendants too", [&] { remove("House", {b1}); }},
        {"a deleted list takes its subtree and what it gave its ancestors",
         [&] {
             for (const auto& d : {kDriveA, kDriveB})
                 ASSERT_EQ(CraylistsQueries::removeCraylist(m_connection, idOf("House/Deeper", d), d), 0);
             deleteModel("House/Deeper");
         }},
        {"a top-level list goes, its siblings stay one chain",
         [&] {
             create("Ambient", kDriveB);
             for (const auto& d : {kDriveA, kDriveB})
                 ASSERT_EQ(CraylistsQueries::removeCraylist(m_connection, idOf("Techno", d), d), 0);
             deleteModel("Techno");
         }},
    };
    for (const auto& step : steps) {
        step.edit();
        sync();
        expectDrivesMatchTheModel(step.name);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(CratesAcrossDrivesTest, TheSyncIsWholeOrNotAtAll)
{
    create("House", kDriveA);
    create("Techno", kDriveB);
    sync();
    create("Ambient", kDriveB);
    add("Ambient", {{kUuidB, 4}}, kDriveB);
    // A second drive whose tables cannot be written: the copy back fails
    // after the merge into drive A has run.
    ASSERT_EQ(m_connection->executeSql("CREATE TRIGGER " + kDriveB +
                                           ".refuse BEFORE INSERT ON Craylists BEGIN SELECT RAISE(ABORT, 'full'); END",
                                       {}),
              0);
    EXPECT_NE(CraylistsQueries::syncAllDatabases(m_connection, {kDriveA, kDriveB}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Craylists WHERE title = 'Ambient'"), 0) << "the merge stayed in drive A";
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + kDriveB + ".Craylists"), 3) << "drive B lost lists";
    ASSERT_EQ(m_connection->executeSql("DROP TRIGGER " + kDriveB + ".refuse", {}), 0);
    sync();
    expectDrivesMatchTheModel("after the failed sync");
}

TEST_F(CratesAcrossDrivesTest, PathsCreateTheirMissingAncestorsAsHiddenLists)
{
    long long id = 0;
    ASSERT_EQ(CraylistsQueries::createCraylistPath(m_connection, "", "A;B;D", id), 0);
    long long found = 0;
    ASSERT_EQ(CraylistsQueries::SQL_SELECT_findIdByPath(m_connection, "", "A;B;D;", found), 0);
    EXPECT_EQ(found, id);
    EXPECT_EQ(CraylistsQueries::SQL_SELECT_findIdByPath(m_connection, "", "A;D;", found), 9);
    ASSERT_EQ(CraylistsQueries::createCraylistPath(m_connection, "", "A;C;", id), 0);
    EXPECT_EQ(tree(), "A(B(D) C)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Craylists WHERE isPersisted = 0"), 4);
    EXPECT_EQ(CraylistsQueries::createCraylistPath(m_connection, "", ";;", id), craylistresult::EmptyPath);
    // A title is bound, never part of the statement.
    ASSERT_EQ(CraylistsQueries::createCraylistPath(m_connection, "", "x'); DROP TABLE Craylists; --;", id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CraylistsPath WHERE path = 'x''); DROP TABLE Craylists; --;'"), 1);
}
} // namespace
} // namespace librarian::testing
