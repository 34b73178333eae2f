#include "Orvane/Controller/Database/Jobs/CraylistMover.h"

#include "Librarian/src/Crates/CraylistEntitiesQueries.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/ResultCodes.h"

#include <optional>
#include <unordered_set>

using namespace librarian;

namespace
{
// The next id a list carries while it is out of its chain.
constexpr long long kDetachedNextId = -1;

// A lookup whose "no such row" answer means "none".
int noneWhenMissing(int rc) { return rc == craylistresult::NoSuchRow ? result::Ok : rc; }
} // namespace

CraylistMover::CraylistMover(std::shared_ptr<Database> database, long long sourceId, long long destinationId,
                                 InsertLocation location)
    : LoggingObject(database ? database->loggerFunction() : LoggerFunction(), "MoveCraylistJob")
    , m_database(std::move(database))
    , m_sourceId(sourceId)
    , m_destinationId(destinationId)
    , m_insertLocation(location)
{
}

void CraylistMover::run()
{
    try {
        const auto connection = m_database ? m_database->getMetaDataConnection() : nullptr;
        if (!connection)
            throw exception(craylistresult::NoConnection, "No metadata connection to move a crate list in");
        Database::Transaction transaction(connection);
        moveInSchemas(connection, {std::string()});
        transaction.commit();
        m_status = StatusSuccess;
    } catch (const exception& e) {
        critical(*this) << "Job failed with error code: " << e.code << ", message: " << e.what();
        m_errorCode = e.code;
        m_status = StatusFailed;
    } catch (const std::exception& e) {
        critical(*this) << "Job failed with error code: " << result::LogicError << ", message: " << e.what();
        m_errorCode = result::LogicError;
        m_status = StatusFailed;
    }
}

void CraylistMover::moveInSchemas(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                                    const std::vector<std::string>& schemaNames)
{
    for (const auto& schemaName : schemaNames) {
        if (m_sourceId == m_destinationId)
            continue;
        // Released unfinished on any failure below, which rolls this
        // schema's changes back.
        std::optional<Database::Transaction> transaction;
        if (!connection->isInTransaction())
            transaction.emplace(connection);
        moveInSchema(connection, schemaName);
        if (transaction)
            transaction->commit();
    }
}

void CraylistMover::fail(int code) const
{
    throw exception(code, "Failed to move source craylist [" + std::to_string(m_sourceId) + "] InsertLocation_" +
                              std::to_string(static_cast<int>(m_insertLocation)) + " to destination craylist [" +
                              std::to_string(m_destinationId) + "]");
}

void CraylistMover::checkNotBelowSource(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                                          long long newParent, const std::string& schemaName) const
{
    std::unordered_set<long long> seen;
    for (long long list = newParent; list != 0;) {
        if (list == m_sourceId)
            fail(craylistresult::MoveIntoOwnSubtree);
        // A parent chain that loops is a damaged tree; nothing is moved into it.
        if (!seen.insert(list).second)
            fail(craylistresult::BrokenChain);
        long long parent = 0;
        if (const int rc = CraylistsQueries::parentOf(connection, list, parent, schemaName); rc != result::Ok)
            fail(rc);
        list = parent;
    }
}

void CraylistMover::moveInSchema(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                                   const std::string& schemaName)
{
    const auto check = [this](int rc) {
        if (rc != result::Ok)
            fail(rc);
    };
    long long sourceParent = 0;
    check(CraylistsQueries::parentOf(connection, m_sourceId, sourceParent, schemaName));

    long long newParent = 0;
    switch (m_insertLocation) {
    case InsertLocation::Into:
        newParent = m_destinationId;
        break;
    case InsertLocation::Before:
    case InsertLocation::After:
        check(CraylistsQueries::parentOf(connection, m_destinationId, newParent, schemaName));
        break;
    default:
        fail(craylistresult::BadInsertLocation);
    }
    checkNotBelowSource(connection, newParent, schemaName);

    long long sourceNext = 0;
    check(CraylistsQueries::nextOf(connection, m_sourceId, sourceNext, schemaName));

    // The new parent's children in list order, read while their chain is
    // whole: before the source leaves it when the parent stays, before the
    // source joins it otherwise.
    std::vector<std::shared_ptr<CraylistsMappingClass>> children;
    if (m_insertLocation == InsertLocation::Into && newParent == sourceParent)
        check(CraylistsQueries::findOrderedChildRows(connection, newParent, children, schemaName));

    // Marked first, so that no two siblings ever name the same next list.
    check(CraylistsQueries::setNext(connection, m_sourceId, kDetachedNextId, schemaName));
    long long predecessor = 0;
    check(noneWhenMissing(CraylistsQueries::previousOf(connection, m_sourceId, predecessor, schemaName)));
    if (predecessor != 0)
        check(CraylistsQueries::setNext(connection, predecessor, sourceNext, schemaName));

    if (newParent != sourceParent) {
        check(CraylistsQueries::findOrderedChildRows(connection, newParent, children, schemaName));
        if (CraylistsQueries::findSiblingWithSameTitle(connection, newParent, m_sourceId, {}, schemaName))
            fail(craylistresult::TitleTakenUnderParent);
        // The parents differ, so at least one of them is a list with tracks
        // to give up or gain.
        TrackReferences tracks;
        check(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, m_sourceId, tracks, schemaName,
                                                                             Uuid(std::string())));
        if (sourceParent != 0)
            check(CraylistEntitiesQueries::removeTracksFromListAndAncestors(connection, sourceParent, tracks,
                                                                            schemaName));
        TrackReferenceSet trackSet;
        removeDuplicateTrackReferences(tracks, trackSet);
        if (newParent != 0 && !tracks.empty())
            check(CraylistEntitiesQueries::addTracksToListAndAncestors(connection, newParent, tracks, trackSet,
                                                                       schemaName));
        check(CraylistsQueries::setParent(connection, m_sourceId, newParent, schemaName));
        check(CraylistsQueries::touch(connection, m_sourceId, schemaName));
    }

    switch (m_insertLocation) {
    case InsertLocation::Into: {
        std::shared_ptr<CraylistsMappingClass> last;
        for (const auto& child : children)
            if (child->id.value() != m_sourceId)
                last = child;
        if (last)
            check(CraylistsQueries::setNext(connection, last->id.value(), m_sourceId, schemaName));
        check(CraylistsQueries::setNext(connection, m_sourceId, 0, schemaName));
        break;
    }
    case InsertLocation::After: {
        long long destinationNext = 0;
        check(CraylistsQueries::nextOf(connection, m_destinationId, destinationNext, schemaName));
        check(CraylistsQueries::setNext(connection, m_destinationId, m_sourceId, schemaName));
        check(CraylistsQueries::setNext(connection, m_sourceId, destinationNext, schemaName));
        break;
    }
    case InsertLocation::Before: {
        long long destinationPrevious = 0;
        check(noneWhenMissing(
            CraylistsQueries::previousOf(connection, m_destinationId, destinationPrevious, schemaName)));
        if (destinationPrevious != 0)
            check(CraylistsQueries::setNext(connection, destinationPrevious, m_sourceId, schemaName));
        check(CraylistsQueries::setNext(connection, m_sourceId, m_destinationId, schemaName));
        break;
    }
    }
}
