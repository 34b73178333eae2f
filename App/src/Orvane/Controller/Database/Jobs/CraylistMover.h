#pragma once

#include "Librarian/src/Crates/CraylistsQueries.h"
#include "Librarian/src/LoggingObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
} // namespace librarian

// Moves a crate list before, after or into another one: it leaves its sibling
// chain, changes parent when needed (its tracks leave the old ancestors and
// join the new ones), and is linked in at its new place.
//
// Runs on a library job thread with the connection the job leased; one
// object per move, used by one thread.
class CraylistMover : public librarian::LoggingObject
{
public:
    enum Status : int
    {
        StatusNotRun = 0,
        StatusSuccess = 4,
        StatusFailed = 5
    };

    CraylistMover(std::shared_ptr<librarian::Database> database, long long sourceId, long long destinationId,
                    librarian::InsertLocation location);

    // The single-database run: the move in the database's metadata file,
    // inside one transaction; a failure is logged and leaves the file as it
    // was.
    void run();

    // The move in each schema in turn (empty name: the connection's main
    // database), each inside a transaction of its own unless one is open on
    // the connection. Throws librarian::exception at the first failure, after
    // rolling back that schema's own transaction; schemas done before keep
    // their result. Sends no notification.
    void moveInSchemas(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection,
                       const std::vector<std::string>& schemaNames);

    Status status() const { return m_status; }
    // The code of the failure that ended run(), 0 otherwise.
    int errorCode() const { return m_errorCode; }

private:
    void moveInSchema(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection,
                      const std::string& schemaName);
    [[noreturn]] void fail(int code) const;
    // Refuses a new parent that is the source or lies below it: the moved
    // subtree would be cut off the tree.
    void checkNotBelowSource(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection,
                             long long newParent, const std::string& schemaName) const;

    std::shared_ptr<librarian::Database> m_database;
    long long m_sourceId;
    long long m_destinationId;
    librarian::InsertLocation m_insertLocation;
    Status m_status = StatusNotRun;
    int m_errorCode = 0;
};
