#pragma once

#include "Librarian/src/LoggingObject.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class DatabaseInterruptor;
class Librarian;
class TrackCollection;

// One drive or root folder known to the library, with the databases on it
// (its library database and those of imported libraries), in the order added.
class Device : public LoggingObject
{
public:
    Device(LoggerFunction logger, std::string rootPath, bool flag, const std::shared_ptr<Librarian>& librarian);
    ~Device() override = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::string getRootPath() const { return m_rootPath; }
    bool flag() const { return m_flag; }
    std::shared_ptr<Librarian> librarian() const { return m_librarian.lock(); }

    // A snapshot: databases added later are not in it, those in it stay alive.
    std::vector<std::shared_ptr<Database>> getDatabases() const;
    // The same as weak links, for walks that must not keep a removed database alive.
    std::vector<std::weak_ptr<Database>> getDatabasesWeak() const;
    // Whether one of the drive's databases holds a track.
    bool hasTracks() const;
    // Whether the drive's first database has a current history list.
    bool hasCurrentHistoryList() const;
    // The first database whose type shares a bit with the mask (any with 0).
    std::shared_ptr<Database> databaseWithFlags(int mask) const;
    void addDatabase(std::shared_ptr<Database> database);
    // A leased metadata connection of each normal database of the drive;
    // databases that cannot lease one are skipped.
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> getMetaDataConnectionsOfNormalDatabases() const;
    // The tracks of the drive's main library databases that are not analysed
    // yet, as one collection (flag AllTracksOfDrives, with totals, not yet
    // computed); null when the drive's library is gone. Databases not yet
    // asked when the interruptor fires are left out.
    std::shared_ptr<TrackCollection> collectUnanalyzedTracks(const DatabaseInterruptor& interruptor) const;
    // The database of exactly this type in this folder; null when the drive has none.
    std::shared_ptr<Database> findDatabase(int type, const std::string& folderPath) const;
    // Set once a database of the drive was found to be of another major
    // schema version: the drive is reported incompatible only once.
    bool markIncompatible() { return m_incompatible.exchange(true); }
    bool isIncompatible() const { return m_incompatible.load(); }

private:
    std::string m_rootPath;
    bool m_flag;
    std::weak_ptr<Librarian> m_librarian;
    std::vector<std::shared_ptr<Database>> m_databases;
    mutable std::shared_mutex m_databasesLock;
    std::atomic<bool> m_incompatible{false};
};
} // namespace librarian
