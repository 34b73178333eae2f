// A new library in a temporary folder with a tree of crate lists built from
// paths, and readers that show the tree and a list's entries as short texts.
#pragma once

#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace librarian::testing
{
// Two database UUIDs for the tracks of the lists.
inline const std::string kUuidA = "aaaaaaaa-0000-4000-8000-000000000001";
inline const std::string kUuidB = "bbbbbbbb-0000-4000-8000-000000000002";

inline TrackReferences tracksOf(const std::vector<long long>& ids, const std::string& uuid = kUuidA)
{
    TrackReferences tracks;
    for (const long long id : ids)
        tracks.emplace_back(id, uuid);
    return tracks;
}

class CrateFixture : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_connection = m_database->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
    }

    // Lists by path ("A", "A/B"), siblings in the order given. Parents come
    // before their children. Each sibling chain is written last list first,
    // so that no two siblings ever share a next id.
    void buildTree(const std::vector<std::string>& paths) { buildTree(m_connection, "", paths, m_ids); }

    static void buildTree(const std::shared_ptr<DatabaseConnectionInterface>& connection, const std::string& schema,
                          const std::vector<std::string>& paths, std::map<std::string, long long>& ids)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> childrenOf;
        for (const auto& path : paths) {
            const size_t slash = path.rfind('/');
            const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
            auto it = std::find_if(childrenOf.begin(), childrenOf.end(),
                                   [&](const auto& entry) { return entry.first == parent; });
            if (it == childrenOf.end())
                it = childrenOf.insert(childrenOf.end(), {parent, {}});
            it->second.push_back(path);
        }
        for (const auto& [parent, children] : childrenOf) {
            long long next = 0;
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                const size_t slash = child->rfind('/');
                const std::string title = slash == std::string::npos ? *child : child->substr(slash + 1);
                const long long parentId = parent.empty() ? 0 : ids.at(parent);
                ASSERT_EQ(connection->executeSql("INSERT INTO " + CraylistsQueries::schemaPrefix(schema) +
                                                     "Craylists (title, path, trackCount, parentCraylistId, "
                                                     "isPersisted, nextCraylistId) VALUES (?, ?, 0, ?, 1, ?)",
                                                 {DatabaseValue(title), DatabaseValue(*child + ";"),
                                                  DatabaseValue(parentId), DatabaseValue(next)}),
                          0)
                    << *child;
                next = connection->lastInsertRowId();
                ids[*child] = next;
            }
        }
    }

    std::string dumpLog() const
    {
        std::string text;
        for (const auto& line : m_log.lines())
            text += line.text + "\n";
        return text;
    }

    long long id(const std::string& path) const { return m_ids.at(path); }

    // The whole tree in list order, "A(A1 A2) B"; "broken" for a chain that
    // is not whole.
    std::string tree(const std::string& schema = std::string())
    {
        return subtree(m_connection, 0, schema, m_titles);
    }

    static std::string subtree(const std::shared_ptr<DatabaseConnectionInterface>& connection, long long parent,
                               const std::string& schema, int& seen)
    {
        std::vector<std::shared_ptr<CraylistsMappingClass>> children;
        if (CraylistsQueries::findOrderedChildRows(connection, parent, children, schema) != 0)
            return "broken";
        std::string text;
        for (const auto& child : children) {
            ++seen;
            text += (text.empty() ? "" : " ") + child->title.value();
            const std::string below = subtree(connection, child->id.value(), schema, seen);
            if (!below.empty())
                text += "(" + below + ")";
        }
        return text;
    }

    // Every list reachable from the top, every chain whole, no list left
    // marked as being moved; every entry chain whole.
    void expectWholeStorage(const std::string& schema = std::string())
    {
        int seen = 0;
        const std::string text = subtree(m_connection, 0, schema, seen);
        EXPECT_EQ(text.find("broken"), std::string::npos) << text;
        const std::string prefix = CraylistsQueries::schemaPrefix(schema);
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + prefix + "Craylists"), seen) << text;
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + prefix + "Craylists WHERE nextCraylistId = -1"), 0);
        for (const long long list : listIds(schema)) {
            TrackReferences ordered;
            EXPECT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, list, ordered, schema,
                                                                                    Uuid(std::string())),
                      0);
            EXPECT_EQ(static_cast<long long>(ordered.size()),
                      count("SELECT COUNT(*) FROM " + prefix + "CraylistEntities WHERE listId = ?", {list}))
                << "entries of list " << list << " are not one chain";
        }
    }

    std::vector<long long> listIds(const std::string& schema = std::string())
    {
        std::vector<long long> ids;
        auto statement =
            throwOnConnectionError(*m_connection, "SELECT id FROM " + CraylistsQueries::schemaPrefix(schema) + "Craylists");
        StatementLock lock(*statement);
        while (statement->executeForNextResult() == 0) {
            long long value = 0;
            statement->getInt64(0, value);
            ids.push_back(value);
        }
        return ids;
    }

    long long count(const std::string& sql, const std::vector<DatabaseValue>& values = {})
    {
        auto statement = throwOnConnectionError(*m_connection, sql);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), 0) << sql;
        long long value = -1;
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, value);
        return value;
    }

    // The list's entries in list order as "track/membership", with a "B:"
    // before tracks of the second database: "1/0 2/1 B:7/0".
    std::string entries(const std::string& path, const std::string& schema = std::string())
    {
        const std::string prefix = CraylistsQueries::schemaPrefix(schema);
        TrackReferences ordered;
        EXPECT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(m_connection, id(path), ordered, schema,
                                                                                Uuid(std::string())),
                  0);
        std::string text;
        for (const auto& track : ordered) {
            const long long membership =
                count("SELECT membershipReference FROM " + prefix +
                          "CraylistEntities WHERE listId = ? AND trackId = ? AND databaseUuid = ?",
                      {id(path), track.value(), track.databaseUuid()});
            text += (text.empty() ? "" : " ") + std::string(track.databaseUuid() == kUuidB ? "B:" : "") +
                std::to_string(track.value()) + "/" + std::to_string(membership);
        }
        return text;
    }

    // Adds tracks the list does not hold yet as its own entries, after its
    // last one, and lets its ancestors inherit them unless `passOn` is false.
    void giveTracks(const std::string& path, const TrackReferences& tracks, const std::string& schema = std::string(),
                    bool passOn = true)
    {
        const std::string prefix = CraylistsQueries::schemaPrefix(schema);
        const long long list = id(path);
        // One commit for the whole list, as the library's own writers do.
        std::optional<Database::Transaction> transaction;
        if (!m_connection->isInTransaction())
            transaction.emplace(m_connection);
        const long long last =
            count("SELECT IFNULL(MAX(id), 0) FROM " + prefix + "CraylistEntities WHERE listId = ? AND nextEntityId = 0",
                  {list});
        long long next = 0;
        for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
            ASSERT_EQ(m_connection->executeSql("INSERT INTO " + prefix +
                                                   "CraylistEntities (listId, trackId, databaseUuid, nextEntityId, "
                                                   "membershipReference) VALUES (?, ?, ?, ?, 0)",
                                               {list, it->value(), it->databaseUuid(), next}),
                      0);
            next = m_connection->lastInsertRowId();
        }
        if (last != 0) {
            ASSERT_EQ(m_connection->executeSql("UPDATE " + prefix + "CraylistEntities SET nextEntityId = ? WHERE id = ?",
                                               {next, last}),
                      0);
        }
        long long parent = 0;
        ASSERT_EQ(CraylistsQueries::parentOf(m_connection, list, parent, schema), 0);
        if (parent != 0 && passOn) {
            TrackReferences unique = tracks;
            TrackReferenceSet set;
            removeDuplicateTrackReferences(unique, set);
            ASSERT_EQ(CraylistEntitiesQueries::addTracksToListAndAncestors(m_connection, parent, unique, set, schema),
                      0);
        }
        if (transaction)
            transaction->commit();
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
    std::map<std::string, long long> m_ids;
    int m_titles = 0;
};
} // namespace librarian::testing
