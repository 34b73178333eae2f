// Two drives, A with the tracks T1-T3 and B with B1 and B2, and readers that
// show each drive's crate-list tree and a crate's entries as short texts, and
// check that both drives' crate storage is whole and alike.
#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <ThreadWeaver/Job>

#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace jobs::testing
{
using namespace librarian;
using Connection = std::shared_ptr<DatabaseConnectionInterface>;

inline constexpr int kSuccess = ThreadWeaver::JobInterface::Status_Success;
inline constexpr int kFailed = ThreadWeaver::JobInterface::Status_Failed;

// Records drive registrations as the job controller receives them.
class DriveRecorder : public DrivesInUseInterface
{
public:
    void registerDriveUse(const ThreadWeaver::JobPointer&, const QString& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++registered[path];
        ++inUse[path];
    }
    void releaseDriveUse(const ThreadWeaver::JobPointer&, const QString& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --inUse[path];
    }
    std::map<QString, int> registered;
    std::map<QString, int> inUse;

private:
    std::mutex m_mutex;
};

// Reads one library file's crate lists through any connection to it.
struct CrateReader
{
    Connection connection;
    std::map<std::pair<long long, std::string>, std::string> trackTitles;

    long long number(const std::string& sql, const std::vector<DatabaseValue>& values = {}) const
    {
        auto statement = throwOnConnectionError(*connection, sql);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), 0) << sql;
        long long value = -1;
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, value);
        return value;
    }

    // "House(Deep ~Dub) Techno": chain order, "~" before a crate this drive hides.
    std::string tree(long long parent = 0) const
    {
        std::vector<std::shared_ptr<CraylistsMappingClass>> children;
        if (CraylistsQueries::findOrderedChildRows(connection, parent, children, std::string()) != 0)
            return "broken";
        std::string text;
        for (const auto& child : children) {
            const bool shown = !child->isPersisted.isNull() && child->isPersisted.value();
            text += (text.empty() ? "" : " ") + std::string(shown ? "" : "~") + child->title.value();
            const std::string below = tree(child->id.value());
            if (!below.empty())
                text += "(" + below + ")";
        }
        return text;
    }

    // The crate of a path of titles ("House/Deep"); -1 when there is none.
    long long id(const std::string& path) const
    {
        long long parent = 0;
        std::stringstream names(path);
        std::string name;
        while (std::getline(names, name, '/')) {
            parent = number("SELECT id FROM Craylists WHERE parentCraylistId = ? AND title = ?",
                            {DatabaseValue(parent), DatabaseValue(name)});
            if (parent < 0)
                return -1;
        }
        return parent;
    }

    // "T1 T2/1": the entries in list order, "/n" for one held through n children.
    std::string entries(const std::string& path) const
    {
        const long long list = id(path);
        TrackReferences ordered;
        EXPECT_EQ(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, list, ordered,
                                                                                std::string(), Uuid(std::string())),
                  0);
        std::string text;
        for (const auto& track : ordered) {
            const long long membership =
                number("SELECT membershipReference FROM CraylistEntities WHERE listId = ? AND trackId = ? AND "
                       "databaseUuid = ?",
                       {list, track.value(), track.databaseUuid()});
            const auto title = trackTitles.find({track.value(), track.databaseUuid()});
            text += (text.empty() ? "" : " ") + (title == trackTitles.end() ? "?" : title->second) +
                (membership > 0 ? "/" + std::to_string(membership) : "");
        }
        return text;
    }

    // (id, title, parent, next) of every crate, and (list, track, uuid,
    // membership) of every entry: what both drives must agree on.
    std::string rows() const
    {
        std::string text;
        auto crates = throwOnConnectionError(
            *connection, "SELECT id, title, parentCraylistId, nextCraylistId FROM Craylists ORDER BY id");
        {
            StatementLock lock(*crates);
            while (crates->executeForNextResult() == 0) {
                long long id = 0, parent = 0, next = 0;
                std::string title;
                crates->getInt64(0, id);
                crates->getString(1, title);
                crates->getInt64(2, parent);
                crates->getInt64(3, next);
                text += std::to_string(id) + ":" + title + ":" + std::to_string(parent) + ":" + std::to_string(next) +
                    "\n";
            }
        }
        auto entries = throwOnConnectionError(
            *connection, "SELECT listId, trackId, databaseUuid, membershipReference FROM CraylistEntities ORDER BY "
                         "listId, databaseUuid, trackId");
        StatementLock lock(*entries);
        while (entries->executeForNextResult() == 0) {
            long long list = 0, track = 0, membership = 0;
            std::string uuid;
            entries->getInt64(0, list);
            entries->getInt64(1, track);
            entries->getString(2, uuid);
            entries->getInt64(3, membership);
            text += "e" + std::to_string(list) + ":" + std::to_string(track) + ":" + uuid + ":" +
                std::to_string(membership) + "\n";
        }
        return text;
    }

    // Every crate reachable through whole chains, none left detached, every
    // entry chain whole, and every inherited entry counting exactly the
    // children that hold its track, whose tracks all reach the parent.
    std::string faults() const
    {
        std::string found;
        const std::string shown = tree();
        if (shown.find("broken") != std::string::npos)
            found += "a sibling chain is broken; ";
        const long long reachable = countReachable(0);
        if (reachable != number("SELECT COUNT(*) FROM Craylists"))
            found += "crates outside the tree; ";
        if (number("SELECT COUNT(*) FROM Craylists WHERE nextCraylistId = -1") != 0)
            found += "a crate left detached; ";
        std::vector<long long> lists;
        {
            auto statement = throwOnConnectionError(*connection, "SELECT id FROM Craylists");
            StatementLock lock(*statement);
            while (statement->executeForNextResult() == 0) {
                long long id = 0;
                statement->getInt64(0, id);
                lists.push_back(id);
            }
        }
        for (const long long list : lists) {
            TrackReferences ordered;
            if (CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, list, ordered, std::string(),
                                                                              Uuid(std::string())) != 0 ||
                static_cast<long long>(ordered.size()) !=
                    number("SELECT COUNT(*) FROM CraylistEntities WHERE listId = ?", {list}))
                found += "entries of crate " + std::to_string(list) + " are not one chain; ";
            const long long wrongCounts = number(
                "SELECT COUNT(*) FROM CraylistEntities AS e WHERE e.listId = ? AND e.membershipReference > 0 AND "
                "e.membershipReference != (SELECT COUNT(*) FROM CraylistEntities AS c INNER JOIN Craylists AS k ON "
                "c.listId = k.id WHERE k.parentCraylistId = e.listId AND c.trackId = e.trackId AND c.databaseUuid = "
                "e.databaseUuid)",
                {list});
            if (wrongCounts != 0)
                found += "crate " + std::to_string(list) + " counts its children wrongly; ";
            const long long lost = number(
                "SELECT COUNT(*) FROM CraylistEntities AS c INNER JOIN Craylists AS k ON c.listId = k.id WHERE "
                "k.parentCraylistId = ? AND NOT EXISTS (SELECT 1 FROM CraylistEntities AS e WHERE e.listId = ? AND "
                "e.trackId = c.trackId AND e.databaseUuid = c.databaseUuid)",
                {list, list});
            if (lost != 0)
                found += "crate " + std::to_string(list) + " lacks tracks of its children; ";
        }
        return found;
    }

private:
    long long countReachable(long long parent) const
    {
        std::vector<std::shared_ptr<CraylistsMappingClass>> children;
        if (CraylistsQueries::findOrderedChildRows(connection, parent, children, std::string()) != 0)
            return -1000000;
        long long count = 0;
        for (const auto& child : children)
            count += 1 + countReachable(child->id.value());
        return count;
    }
};

class TwoDriveFixture : public librarian::testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        addTracks(databaseA(), rootA(),
                  {{"Music/T1.mp3", {{"title", "T1"}}},
                   {"Music/T2.mp3", {{"title", "T2"}}},
                   {"Music/T3.mp3", {{"title", "T3"}}}});
        addTracks(databaseB(), rootB(), {{"Music/B1.mp3", {{"title", "B1"}}}, {"Music/B2.mp3", {{"title", "B2"}}}});
        m_readerA = reader(databaseA());
        m_readerB = reader(databaseB());
    }

    CrateReader reader(const std::shared_ptr<Database>& database)
    {
        CrateReader result{database->getMetaDataConnection(), {}};
        for (const auto& [title, universal] : m_ids)
            if (const auto holder = m_librarian->findDatabaseContainingTrack(universal))
                result.trackTitles[{holder->mappedId(universal), holder->uuid()}] = title;
        return result;
    }

    // Runs the job on this thread as the queue would; its status.
    static int run(Job& job, DrivesInUseInterface* registry = nullptr)
    {
        job.setDrivesInUse(registry);
        job.blockingExecute();
        return job.status();
    }

    std::vector<int64_t> tracks(const std::vector<std::string>& titles) const
    {
        std::vector<int64_t> ids;
        for (const auto& title : titles)
            ids.push_back(m_ids.at(title));
        return ids;
    }

    // Both drives whole, and alike in everything but their persisted flags.
    void expectWholeAndAlike(const std::string& when)
    {
        EXPECT_EQ(m_readerA.faults(), "") << when << " (drive A)";
        EXPECT_EQ(m_readerB.faults(), "") << when << " (drive B)";
        EXPECT_EQ(m_readerA.rows(), m_readerB.rows()) << when;
    }

    CrateReader m_readerA;
    CrateReader m_readerB;
};
} // namespace jobs::testing
