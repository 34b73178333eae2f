#include "Orvane/Controller/Database/Jobs/CraylistJobs.h"

#include "Orvane/Controller/Database/Jobs/CraylistJobStorage.h"
#include "Orvane/Controller/Database/Jobs/CraylistMover.h"
#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <stdexcept>

using namespace librarian;

namespace
{
constexpr int kInsertBefore = 0;
constexpr int kInsertInto = 1;
constexpr int kInsertAfter = 2;
// The play-order column: a collection sorted by it shows the stored order.
constexpr int kPlayOrderColumn = 24;
constexpr int kNoConnection = 46;

[[noreturn]] void programmingError(int line, const char* message)
{
    throw std::logic_error(std::string("false\nProgramming error\nApp/src/Orvane/Controller/Database/Jobs/"
                                       "AbstractSyncCraylistJob:") +
                           std::to_string(line) + "\n" + message);
}

void check(int rc, const std::string& text)
{
    if (rc != result::Ok)
        throw exception(rc, text);
}

std::string idText(long long id)
{
    return std::to_string(id);
}
} // namespace

// ---- AbstractCraylistJob ----

AbstractCraylistJob::AbstractCraylistJob(std::shared_ptr<Librarian> librarian, std::shared_ptr<Database> database,
                                         AbstractDatabaseModelCallbackData listStructure)
    : m_librarian(std::move(librarian))
    , m_database(std::move(database))
    , m_listStructure(std::move(listStructure))
{
}

AbstractCraylistJob::~AbstractCraylistJob() = default;

AbstractCraylistJob::SchemaSelection AbstractCraylistJob::findOwnSchema(MultipleDatabaseConnectionInterface& multi,
                                                                        const std::shared_ptr<Database>& database)
{
    SchemaSelection selection;
    for (const auto& entry : multi.attachedEntries()) {
        const auto attached = entry.database.lock();
        // Crate lists live in the drives' library databases only.
        if (!attached || !(attached->databaseType() & DATABASE_TYPE_NORMAL))
            continue;
        // The main database has no alias; the statements name it "main" so
        // that no schema name is empty (empty means "the job's own file").
        const std::string name = entry.alias.empty() ? std::string("main") : entry.alias;
        selection.schemaNames.push_back(name);
        if (database && attached == database && selection.ownSchema.empty())
            selection.ownSchema = name;
    }
    return selection;
}

AbstractCraylistJob::Connection AbstractCraylistJob::multiConnection() const
{
    return m_multiConnection ? m_multiConnection->mainConnection() : nullptr;
}

bool AbstractCraylistJob::failedOrAborted() const
{
    const auto current = status();
    return current == Status_Failed || current == Status_Aborted;
}

void AbstractCraylistJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    m_self = self;
    struct ResetSelf
    {
        ThreadWeaver::JobPointer& self;
        ~ResetSelf() { self.reset(); }
    } resetSelf{m_self};

    if (!m_librarian)
        return;
    m_multiConnection = m_librarian->leaseGeneralMultipleConnection();
    if (!m_multiConnection)
        return;
    const Connection connection = m_database ? m_database->getMetaDataConnection() : multiConnection();
    if (!connection)
        return;
    reportProgress(self, -1.0f);

    // Every drive is in use while the job runs; released also when the body
    // throws something the base does not catch.
    struct DriveGuard
    {
        DrivesInUseInterface* registry;
        ThreadWeaver::JobPointer self;
        std::vector<QString> drives;
        ~DriveGuard()
        {
            for (const QString& drive : drives)
                registry->releaseDriveUse(self, drive);
        }
    } guard{drivesInUse(), self, {}};
    if (guard.registry) {
        for (const auto& device : m_librarian->devices()) {
            if (!device)
                continue;
            const QString root = QString::fromStdString(device->getRootPath());
            guard.registry->registerDriveUse(self, root);
            guard.drives.push_back(root);
        }
    }

    try {
        runJob(connection);
        updateListStructure();
        if (!failedOrAborted())
            setStatus(Status_Success);
    } catch (const exception& e) {
        qCDebug(lcJobsDatabase()).noquote() << "Job failed with error code: " << e.code << ", message: " << e.what();
        setStatus(Status_Failed);
    }
}

// ---- AbstractSyncCraylistJob ----

void AbstractSyncCraylistJob::runJob(const Connection& connection)
{
    if (!syncMode) {
        Database::Transaction transaction(connection);
        runNoSyncJob(connection);
        transaction.commit();
        return;
    }
    const Uuid driveUuid(m_database ? m_database->uuid() : std::string());
    const SchemaSelection selection = findOwnSchema(*m_multiConnection, connection->database());
    m_schemaNames = selection.schemaNames;
    const Connection multi = multiConnection();
    if (!multi)
        throw exception(kNoConnection, "No connection over the drives' databases");
    // A drive's view names its own schema; without it every change would
    // land in whichever drive's database is the connection's main one.
    if (!collectionMode && selection.ownSchema.empty())
        throw exception(kNoConnection, "The drive's database is not attached to the connection over the drives");
    Database::Transaction transaction(multi);
    if (collectionMode)
        runCollectionJob(multi, m_schemaNames);
    else
        runDeviceJob(multi, m_schemaNames, driveUuid, selection);
    transaction.commit();
}

void AbstractSyncCraylistJob::runDeviceJob(const Connection&, const std::vector<std::string>&, const Uuid&,
                                           const SchemaSelection&)
{
    programmingError(76, "calling empty runDeviceJob!");
}

void AbstractSyncCraylistJob::runCollectionJob(const Connection&, const std::vector<std::string>&)
{
    programmingError(84, "calling empty runCollectionJob!");
}

void AbstractSyncCraylistJob::runNoSyncJob(const Connection&)
{
    programmingError(89, "calling empty runNoSyncJob!");
}

std::pair<AbstractCraylistJob::Connection, std::vector<std::string>> AbstractSyncCraylistJob::workingConnection(
    const Connection& connection)
{
    if (!syncMode)
        return {connection, {std::string()}};
    const Connection multi = multiConnection();
    if (!multi)
        throw exception(kNoConnection, "No connection over the drives' databases");
    return {multi, findOwnSchema(*m_multiConnection, m_database).schemaNames};
}

void AbstractSyncCraylistJob::hideSubtree(const Connection& connection, long long listId, const std::string& ownSchema)
{
    std::vector<long long> subtree;
    check(craylistjobs::subtreeIds(connection, ownSchema, listId, subtree),
          "Failed to set craylist [" + idText(listId) + "] from database: " + ownSchema + " to delete state.");
    for (const long long id : subtree)
        check(craylistjobs::setPersisted(connection, ownSchema, id, false),
              "Failed to set craylist [" + idText(listId) + "] from database: " + ownSchema + " to delete state.");
}

void AbstractSyncCraylistJob::moveDrivePart(const Connection& connection, long long sourceId, long long targetId,
                                            const std::string& driveUuid, const SchemaSelection& selection)
{
    craylistjobs::TrackReferences tracks;
    check(craylistjobs::ownEntries(connection, selection.ownSchema, sourceId, driveUuid, tracks),
          "Failed to read the tracks of craylist [" + idText(sourceId) + "]");
    for (const auto& schema : selection.schemaNames) {
        check(craylistjobs::removeEntriesFromSubtree(connection, schema, sourceId, tracks),
              "Failed to move the tracks of craylist [" + idText(sourceId) + "] on database: " + schema);
        check(craylistjobs::addOwnEntries(connection, schema, targetId, tracks),
              "Failed to move the tracks of craylist [" + idText(sourceId) + "] on database: " + schema);
    }
    mergeChildrenIntoTarget(connection, sourceId, targetId, driveUuid, selection.ownSchema, selection.schemaNames);
    hideSubtree(connection, sourceId, selection.ownSchema);
}

void AbstractSyncCraylistJob::mergeChildrenIntoTarget(const Connection& connection, long long sourceId,
                                                      long long targetId, const std::string& driveUuid,
                                                      const std::string& ownSchema,
                                                      const std::vector<std::string>& schemaNames)
{
    std::vector<long long> children;
    check(craylistjobs::childIds(connection, ownSchema, sourceId, children),
          "Failed to read the children of craylist [" + idText(sourceId) + "]");
    long long previous = 0;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        bool childPersisted = false;
        check(craylistjobs::isPersisted(connection, ownSchema, *child, childPersisted),
              "Failed to read craylist [" + idText(*child) + "]");
        // A child hidden on this drive is not part of this drive's view.
        if (!childPersisted)
            continue;
        std::string title;
        check(craylistjobs::titleOf(connection, ownSchema, *child, title),
              "Failed to read craylist [" + idText(*child) + "]");
        std::vector<std::pair<long long, bool>> counterparts;
        check(craylistjobs::childrenWithTitle(connection, ownSchema, targetId, title, counterparts),
              "Failed to read the children of craylist [" + idText(targetId) + "]");
        craylistjobs::TrackReferences tracks;
        check(craylistjobs::ownEntries(connection, ownSchema, *child, driveUuid, tracks),
              "Failed to read the tracks of craylist [" + idText(*child) + "]");
        long long target = 0;
        if (counterparts.empty()) {
            long long copyId = 0;
            for (const auto& schema : schemaNames) {
                long long id = 0;
                check(craylistjobs::insertCraylist(connection, schema, title, targetId,
                                                   schema == ownSchema, id),
                      "Failed to copy craylist [" + idText(*child) + "] on database: " + schema);
                // The trees are alike, so every schema draws the same id.
                if (copyId == 0)
                    copyId = id;
                else if (id != copyId)
                    throw exception(craylistresult::BrokenChain,
                                    "Craylist trees differ between drives at craylist [" + idText(*child) + "]");
            }
            target = copyId;
        } else {
            // Shown on this drive from now on; the other drives keep their view.
            target = counterparts.front().first;
            check(craylistjobs::setPersisted(connection, ownSchema, target, true),
                  "Failed to show craylist [" + idText(target) + "] on database: " + ownSchema);
        }
        // The source's order: each merged child goes right before the one
        // merged after it, the last one at the end of the target's children.
        CraylistMover mover(nullptr, target, previous == 0 ? targetId : previous,
                            previous == 0 ? InsertLocation::Into : InsertLocation::Before);
        mover.moveInSchemas(connection, schemaNames);
        for (const auto& schema : schemaNames) {
            check(craylistjobs::removeEntriesFromSubtree(connection, schema, *child, tracks),
                  "Failed to move the tracks of craylist [" + idText(*child) + "] on database: " + schema);
            check(craylistjobs::addOwnEntries(connection, schema, target, tracks),
                  "Failed to move the tracks of craylist [" + idText(*child) + "] on database: " + schema);
        }
        check(craylistjobs::setPersisted(connection, ownSchema, *child, false),
              "Failed to update visible child craylist " + idText(targetId) + " to invisible on database: " +
                  ownSchema);
        mergeChildrenIntoTarget(connection, *child, target, driveUuid, ownSchema, schemaNames);
        previous = target;
    }
}

// ---- CreateCraylistJob ----

CreateCraylistJob::CreateCraylistJob(std::shared_ptr<Librarian> librarian, std::shared_ptr<Database> database,
                                     AbstractDatabaseModelCallbackData listStructure, std::string title,
                                     long long parentId, QRegExp fileFilter, bool sync, bool collection)
    : AbstractSyncCraylistJob(std::move(librarian), std::move(database), std::move(listStructure))
    , m_title(std::move(title))
    , m_parentId(parentId == -1 ? 0 : parentId)
    , m_fileFilter(std::move(fileFilter))
{
    syncMode = sync;
    collectionMode = collection;
}

void CreateCraylistJob::runJob(const Connection& connection)
{
    const std::string created = createUniqueCraylist(connection);
    m_listStructure.selectPath.append(QString::fromStdString(created));
    m_listStructure.renamePath = m_listStructure.selectPath;
}

std::string CreateCraylistJob::createUniqueCraylist(const Connection& connection)
{
    Connection working = connection;
    std::string ownSchema;
    if (syncMode) {
        working = multiConnection();
        if (!working)
            throw exception(kNoConnection, "Failed to create new Craylist" + m_title);
        const SchemaSelection selection = findOwnSchema(*m_multiConnection, connection->database());
        m_schemaNames = selection.schemaNames;
        ownSchema = selection.ownSchema;
    } else {
        m_schemaNames = {std::string()};
    }

    if (!insertInAllSchemas(working, m_title, ownSchema))
        return m_title;

    // A crate of that title that this drive hides is the one the user asks for.
    if (syncMode && !collectionMode && !ownSchema.empty()) {
        Database::Transaction transaction(working);
        check(working->executeSql("UPDATE " + CraylistsQueries::schemaPrefix(ownSchema) +
                                      "Craylists SET isPersisted = 1 WHERE isPersisted = 0 AND "
                                      "parentCraylistId = ? AND title = ?",
                                  {DatabaseValue(m_parentId), DatabaseValue(m_title)}),
              "Failed to create new Craylist" + m_title);
        int changed = 0;
        check(working->changeCount(changed), "Failed to create new Craylist" + m_title);
        if (changed == 1) {
            std::vector<std::pair<long long, bool>> found;
            check(craylistjobs::childrenWithTitle(working, ownSchema, m_parentId, m_title, found),
                  "Failed to create new Craylist" + m_title);
            transaction.commit();
            m_createdId = found.empty() ? -1 : found.front().first;
            return m_title;
        }
    }

    // Far more than anyone names by hand; a title that stays taken past it
    // means something else refuses the insert.
    for (int n = 2; n < 100000; ++n) {
        const std::string numbered = m_title + " " + std::to_string(n);
        if (!insertInAllSchemas(working, numbered, ownSchema))
            return numbered;
        std::vector<std::pair<long long, bool>> found;
        check(craylistjobs::childrenWithTitle(working, m_schemaNames.front(), m_parentId, numbered, found),
              "Failed to create new Craylist" + m_title);
        if (found.empty())
            break;
    }
    throw exception(result::ConstraintViolated, "Failed to create new Craylist" + m_title);
}

bool CreateCraylistJob::insertInAllSchemas(const Connection& connection, const std::string& title,
                                           const std::string& ownSchema)
{
    Database::Transaction transaction(connection);
    long long created = -1;
    for (const auto& schema : m_schemaNames) {
        const bool visible = collectionMode || schema.empty() || schema == ownSchema;
        long long id = 0;
        const int rc = craylistjobs::insertCraylist(connection, schema, title, m_parentId, visible, id);
        // The title is taken: the transaction goes back unfinished.
        if (rc == result::ConstraintViolated)
            return true;
        check(rc, "Failed to create new Craylist" + m_title);
        if (created == -1)
            created = id;
        else if (created != id)
            throw exception(craylistresult::BrokenChain, "Failed to create new Craylist" + m_title +
                                                             ": the drives' craylist trees differ");
    }
    transaction.commit();
    m_createdId = created;
    return false;
}

// ---- RenameCraylistJob ----

void RenameCraylistJob::renameInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    for (const auto& schema : schemaNames)
        check(craylistjobs::setTitle(connection, schema, craylistId, newTitle),
              "Failed to rename craylist [" + idText(craylistId) + "] to " + newTitle);
}

void RenameCraylistJob::runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    renameInSchemas(connection, schemaNames);
}

void RenameCraylistJob::runNoSyncJob(const Connection& connection)
{
    renameInSchemas(connection, {std::string()});
}

void RenameCraylistJob::runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                                     const Uuid& driveUuid, const SchemaSelection& selection)
{
    if (!craylistjobs::isValidTitle(newTitle))
        throw exception(craylistjobs::kInvalidTitle, "Failed to rename craylist [" + idText(craylistId) + "] to " +
                                                         newTitle);
    const std::string& own = selection.ownSchema;
    long long parent = 0;
    check(CraylistsQueries::parentOf(connection, craylistId, parent, own),
          "Failed to find parent id for craylist [" + idText(craylistId) + "]  on renaming it to " + newTitle);
    std::vector<std::pair<long long, bool>> found;
    check(craylistjobs::childrenWithTitle(connection, own, parent, newTitle, found),
          "Failed to find parent id for craylist [" + idText(craylistId) + "]  on renaming it to " + newTitle);
    long long target = 0;
    if (found.size() == 1 && !found.front().second) {
        target = found.front().first;
        check(craylistjobs::setPersisted(connection, own, target, true),
              "Failed to rename Craylist to " + newTitle + " on database " + own);
    } else {
        // The new crate takes the old one's place in this drive's view.
        for (const auto& schema : schemaNames) {
            long long id = 0;
            check(craylistjobs::insertCraylist(connection, schema, newTitle, parent, schema == own, id),
                  "Failed to rename Craylist to " + newTitle + " on database " + schema);
            if (target == 0)
                target = id;
            else if (target != id)
                throw exception(craylistresult::BrokenChain,
                                "Failed to rename Craylist to " + newTitle + " on database " + schema);
        }
        CraylistMover place(m_database, target, craylistId, InsertLocation::Before);
        place.moveInSchemas(connection, schemaNames);
    }
    moveDrivePart(connection, craylistId, target, driveUuid.value(), selection);
}

void RenameCraylistJob::updateListStructure()
{
    if (!m_listStructure.selectPath.isEmpty())
        m_listStructure.selectPath.last() = QString::fromStdString(newTitle);
}

// ---- RemoveCraylistJob ----

void RemoveCraylistJob::deleteInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    for (const auto& schema : schemaNames) {
        std::optional<Database::Transaction> transaction;
        if (!connection->isInTransaction())
            transaction.emplace(connection);
        check(craylistjobs::deleteSubtree(connection, schema, craylistId),
              "Failed to delete craylist [" + idText(craylistId) + "] from database:" + schema + ".");
        if (transaction)
            transaction->commit();
    }
}

void RemoveCraylistJob::runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    deleteInSchemas(connection, schemaNames);
}

void RemoveCraylistJob::runNoSyncJob(const Connection& connection)
{
    deleteInSchemas(connection, {std::string()});
}

void RemoveCraylistJob::runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                                     const Uuid& driveUuid, const SchemaSelection& selection)
{
    craylistjobs::TrackReferences tracks;
    check(CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(connection, craylistId, tracks,
                                                                        selection.ownSchema, driveUuid),
          "Failed to delete tracks in deleting craylist [" + idText(craylistId) + "] from database:" +
              selection.ownSchema + " on device view. ");
    // Nothing of an empty UUID belongs to this drive.
    if (driveUuid.value().empty())
        tracks.clear();
    for (const auto& schema : schemaNames)
        check(craylistjobs::removeEntriesFromSubtree(connection, schema, craylistId, tracks),
              "Failed to delete tracks in deleting craylist [" + idText(craylistId) + "] from database:" + schema +
                  " on device view. ");
    hideSubtree(connection, craylistId, selection.ownSchema);
}

// ---- MoveCraylistJob ----

void MoveCraylistJob::moveInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    CraylistMover mover(m_database, sourceId, destinationId, static_cast<InsertLocation>(insertOption));
    mover.moveInSchemas(connection, schemaNames);
}

void MoveCraylistJob::runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames)
{
    moveInSchemas(connection, schemaNames);
}

void MoveCraylistJob::runNoSyncJob(const Connection& connection)
{
    moveInSchemas(connection, {std::string()});
}

void MoveCraylistJob::runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                                   const Uuid& driveUuid, const SchemaSelection& selection)
{
    const std::string& own = selection.ownSchema;
    long long newParent = 0;
    long long newNext = 0;
    switch (insertOption) {
    case kInsertInto:
        newParent = destinationId;
        break;
    case kInsertAfter:
        check(CraylistsQueries::parentOf(connection, destinationId, newParent, own),
              "Failed to move source craylist [" + idText(sourceId) + " on finding parent id for destination craylist [" +
                  idText(destinationId) + "]");
        check(CraylistsQueries::nextOf(connection, destinationId, newNext, own),
              "Failed to move source craylist [" + idText(sourceId) + "] on finding next id for destination craylist [" +
                  idText(destinationId) + "]");
        break;
    case kInsertBefore:
        check(CraylistsQueries::parentOf(connection, destinationId, newParent, own),
              "Failed to move source craylist [" + idText(sourceId) + " on finding parent id for destination craylist [" +
                  idText(destinationId) + "]");
        newNext = destinationId;
        break;
    default:
        throw std::logic_error("false\nProgramming error\nApp/src/Orvane/Controller/Database/Jobs/MoveCraylistJob:117\n"
                               "unknown insert option");
    }
    long long oldParent = 0;
    check(CraylistsQueries::parentOf(connection, sourceId, oldParent, own),
          "Failed to move craylist [" + idText(sourceId) + "] on finding parent id");
    if (oldParent == newParent) {
        moveInSchemas(connection, schemaNames);
        return;
    }
    // This drive's part cannot go below the crate it is taken from.
    for (long long list = newParent; list != 0;) {
        if (list == sourceId)
            throw exception(craylistresult::MoveIntoOwnSubtree, "Failed to move source craylist [" + idText(sourceId) +
                                                                    "] into its own subtree");
        check(CraylistsQueries::parentOf(connection, list, list, own),
              "Failed to move craylist [" + idText(sourceId) + "] on finding parent id");
    }
    std::string title;
    check(craylistjobs::titleOf(connection, own, sourceId, title),
          "Failed to move craylist [" + idText(sourceId) + "] on finding parent id");
    std::vector<std::pair<long long, bool>> found;
    check(craylistjobs::childrenWithTitle(connection, own, newParent, title, found),
          "Failed to move craylist [" + idText(sourceId) + "] on finding parent id");
    long long target = 0;
    if (!found.empty()) {
        target = found.front().first;
        check(craylistjobs::setPersisted(connection, own, target, true),
              "Failed to move craylist [" + idText(sourceId) + "] on database " + own);
    } else {
        long long id = 0;
        for (const auto& schema : schemaNames) {
            check(craylistjobs::insertCraylist(connection, schema, title, newParent, schema == own, id),
                  "Failed to move craylist [" + idText(sourceId) + "] on database " + schema);
            if (target == 0)
                target = id;
            else if (target != id)
                throw exception(craylistresult::BrokenChain,
                                "Failed to move craylist [" + idText(sourceId) + "]: the drives' craylist trees differ");
        }
    }
    // At the place the user dropped it in this drive's view.
    CraylistMover place(m_database, target, newNext != 0 ? newNext : newParent,
                        newNext != 0 ? InsertLocation::Before : InsertLocation::Into);
    if (target != newNext)
        place.moveInSchemas(connection, schemaNames);
    moveDrivePart(connection, sourceId, target, driveUuid.value(), selection);
}

// ---- AddCraylistEntitiesJob ----

AddCraylistEntitiesJob::AddCraylistEntitiesJob(std::shared_ptr<Librarian> librarian, std::shared_ptr<Database> database,
                                               bool sync)
    : AbstractSyncCraylistJob(std::move(librarian), std::move(database), AbstractDatabaseModelCallbackData())
{
    syncMode = sync;
    collectionMode = true;
}

void AddCraylistEntitiesJob::runJob(const Connection& connection)
{
    if (craylistId == -1)
        throw exception(craylistresult::NoSuchRow, "Trying to add tracks into invalid craylist id.");

    // Each track by the identity it has where it originally lives, in the
    // order of trackIds, one query per database.
    craylistjobs::TrackReferences identities(trackIds.size(), Identifier<Track>(0, std::string()));
    std::map<std::shared_ptr<Database>, std::vector<size_t>> groups;
    for (size_t i = 0; i < trackIds.size(); ++i)
        if (auto database = m_librarian->findDatabaseContainingTrack(trackIds[i]))
            groups[database].push_back(i);
    for (const auto& [database, positions] : groups) {
        std::vector<long long> localIds;
        for (const size_t position : positions)
            localIds.push_back(database->mappedId(trackIds[position]));
        const auto metadata = database->getMetaDataConnection();
        if (!metadata)
            throw exception(kNoConnection, std::string());
        // Only read; rolled back at the end of the scope, which also takes
        // the temporary table away.
        Database::Transaction transaction(metadata);
        check(metadata->executeSql("DROP TABLE IF EXISTS temp.TempTrackId", {}), std::string());
        check(metadata->executeSql("CREATE TEMP TABLE TempTrackId (trackId INTEGER)", {}), std::string());
        for (const long long local : localIds)
            check(metadata->executeSql("INSERT INTO TempTrackId VALUES(?)", {DatabaseValue(local)}), std::string());
        std::shared_ptr<StatementInterface> select;
        check(metadata->prepare("SELECT COALESCE(t.idTrackInExternalDatabase, t.id),\n\tCOALESCE(t.uuidOfExternalDatabase, "
                                "Information.uuid)\nFROM TempTrackId tt, Information\nLEFT JOIN Track AS t ON t.id = "
                                "tt.trackId\nORDER BY tt.ROWID ASC",
                                select),
              std::string());
        std::vector<Identifier<Track>> found;
        {
            StatementLock lock(*select);
            int rc = result::Ok;
            while ((rc = select->executeForNextResult()) == result::Ok) {
                long long id = 0;
                std::string uuid;
                const int idRc = select->getInt64(0, id);
                const int uuidRc = select->getString(1, uuid);
                if (idRc != result::Ok && idRc != result::NullValue)
                    throw exception(idRc, std::string());
                if (uuidRc != result::Ok && uuidRc != result::NullValue)
                    throw exception(uuidRc, std::string());
                found.emplace_back(std::max(0LL, id), uuid);
            }
            if (rc != result::NoRow)
                throw exception(rc, std::string());
        }
        if (found.size() != localIds.size())
            throw std::logic_error("result.size() == ids.size()\nPostcondition failed\n"
                                   "Libraries/private/Orvane/Librarian/src/Database");
        for (size_t i = 0; i < positions.size(); ++i)
            identities[positions[i]] = found[i];
    }

    const auto [working, schemas] = workingConnection(connection);
    m_schemaNames = schemas;
    Database::Transaction transaction(working);
    for (const auto& schema : schemas) {
        const int rc = craylistjobs::addOwnEntries(working, schema, craylistId, identities);
        if (rc != result::Ok && rc != result::ConstraintViolated)
            throw exception(rc, "Failed to add tracks to craylist entities into craylist " + idText(craylistId));
    }
    transaction.commit();
    ListNotification::TracksAdded added;
    added.listId = craylistId;
    added.trackIds = trackIds;
    m_librarian->notifier()->notify(added);
}

// ---- RenumberCraylistEntitiesJob ----

void RenumberCraylistEntitiesJob::runJob(const Connection& connection)
{
    if (!collection)
        return;
    const auto order = collection->order();
    if (!order.empty() && order.front().first == kPlayOrderColumn)
        return;
    const auto [working, schemas] = workingConnection(connection);
    m_schemaNames = schemas;
    Database::Transaction transaction(working);

    std::vector<long long> shown;
    for (const auto& entry : collection->snapshotEntries()) {
        if (entry.entryId < 0)
            throw std::logic_error("isValid(_value)\nPrecondition failed\n"
                                   "Libraries/private/Orvane/Librarian/include/Librarian/Database/../Id");
        shown.push_back(entry.entryId);
    }
    // Entry rows are numbered per database: the shown entries are found in
    // every schema by the track they name in the collection's own database.
    std::vector<std::pair<long long, std::string>> shownTracks;
    for (const long long entryId : shown) {
        std::shared_ptr<StatementInterface> statement;
        check(connection->prepare("SELECT trackId, databaseUuid FROM CraylistEntities WHERE id = ? AND listId = ?",
                                  statement),
              std::string());
        StatementLock lock(*statement);
        check(statement->bindValues({DatabaseValue(entryId), DatabaseValue(craylistId)}), std::string());
        if (statement->executeForNextResult() == result::Ok) {
            long long track = 0;
            std::string uuid;
            statement->getInt64(0, track);
            statement->getString(1, uuid);
            shownTracks.emplace_back(track, uuid);
        }
    }
    for (const auto& schema : schemas) {
        std::vector<long long> ordered;
        for (const auto& [track, uuid] : shownTracks) {
            std::shared_ptr<StatementInterface> statement;
            check(working->prepare("SELECT id FROM " + CraylistsQueries::schemaPrefix(schema) +
                                       "CraylistEntities WHERE listId = ? AND trackId = ? AND databaseUuid = ?",
                                   statement),
                  std::string());
            StatementLock lock(*statement);
            check(statement->bindValues({DatabaseValue(craylistId), DatabaseValue(track), DatabaseValue(uuid)}),
                  std::string());
            if (statement->executeForNextResult() == result::Ok) {
                long long id = 0;
                statement->getInt64(0, id);
                ordered.push_back(id);
            }
        }
        check(craylistjobs::rechainEntries(working, schema, craylistId, ordered), std::string());
    }
    transaction.commit();
    setStatus(Status_Success);
    ListNotification::TracksRearranged rearranged;
    rearranged.listId = craylistId;
    m_librarian->notifier()->notify(rearranged);
}

// ---- CreateCraylistByFoldersJob ----

CreateCraylistByFoldersJob::CreateCraylistByFoldersJob(std::shared_ptr<Librarian> librarian,
                                                       std::shared_ptr<Database> database,
                                                       AbstractDatabaseModelCallbackData listStructure, QList<QUrl> urls,
                                                       long long parentId, QRegExp fileFilter,
                                                       std::string looseFilesTitle, bool sync, bool collection)
    : CreateCraylistJob(std::move(librarian), std::move(database), std::move(listStructure), std::string(), parentId,
                        std::move(fileFilter), sync, collection)
    , m_urls(std::move(urls))
    , m_looseFilesTitle(std::move(looseFilesTitle))
    , m_requestedParent(parentId == -1 ? 0 : parentId)
{
}

void CreateCraylistByFoldersJob::createNamedCraylist(const Connection& connection, const std::string& title,
                                                     long long parentId)
{
    m_title = title;
    m_parentId = parentId;
    const std::string created = createUniqueCraylist(connection);
    if (m_firstCreated) {
        m_firstCreated = false;
        m_listStructure.selectPath.append(QString::fromStdString(created));
    }
}

bool CreateCraylistByFoldersJob::holdsSomething(const QString& directory) const
{
    const QDir dir(directory);
    if (!dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return true;
    for (const QString& file : dir.entryList(QDir::Files))
        if (m_fileFilter.exactMatch(file))
            return true;
    return false;
}

void CreateCraylistByFoldersJob::runJob(const Connection& connection)
{
    for (const QUrl& url : m_urls) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (names.isEmpty() || !holdsSomething(path))
                continue;
            createNamedCraylist(connection, names.last().toStdString(), m_requestedParent);
            m_folderCraylists.emplace_back(m_createdId, url.adjusted(QUrl::StripTrailingSlash));
            addSubfolders(connection, path, m_createdId);
        } else if (info.isFile() && m_requestedParent == 0 && m_looseFilesCraylistId == -1) {
            if (!m_fileFilter.exactMatch(path))
                continue;
            createNamedCraylist(connection, m_looseFilesTitle, 0);
            m_looseFilesCraylistId = m_createdId;
        }
    }
}

void CreateCraylistByFoldersJob::addSubfolders(const Connection& connection, const QString& directory,
                                               long long parentId)
{
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        if (!holdsSomething(path))
            continue;
        createNamedCraylist(connection, name.toStdString(), parentId);
        m_folderCraylists.emplace_back(m_createdId, QUrl::fromLocalFile(path).adjusted(QUrl::StripTrailingSlash));
        addSubfolders(connection, path, m_createdId);
    }
}

// ---- DuplicateAllLists ----

DuplicateAllLists::DuplicateAllLists(std::shared_ptr<Librarian> librarian, AbstractDatabaseModelCallbackData listStructure)
    : AbstractCraylistJob(std::move(librarian), nullptr, std::move(listStructure))
{
}

void DuplicateAllLists::runJob(const Connection& connection)
{
    m_schemaNames = findOwnSchema(*m_multiConnection, nullptr).schemaNames;
    if (m_schemaNames.size() >= 2) {
        if (const int rc = craylistjobs::syncAllCraylists(connection, m_schemaNames); rc != result::Ok) {
            qCDebug(lcJobsDatabase()) << "Failed to sync all Craylists. Error code:" << rc;
            setStatus(Status_Failed);
            return;
        }
    }
    setStatus(Status_Success);
}

// ---- ImportCraylistJob ----

ImportCraylistJob::ImportCraylistJob(std::shared_ptr<Librarian> librarian, std::shared_ptr<Database> database,
                                     AbstractDatabaseModelCallbackData listStructure, std::shared_ptr<Database> source,
                                     long long sourceCraylistId, long long destinationRefId, int insertLocation)
    : AbstractCraylistJob(std::move(librarian), std::move(database), std::move(listStructure))
    , m_sourceDatabase(std::move(source))
    , m_sourceCraylistId(sourceCraylistId)
    , m_destinationRefId(destinationRefId)
    , m_insertLocation(insertLocation)
{
}

void ImportCraylistJob::runJob(const Connection& connection)
{
    const auto source = m_sourceDatabase ? m_sourceDatabase->getMetaDataConnection() : nullptr;
    craylistjobs::TrackReferences entries;
    if (!source || CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(source, m_sourceCraylistId, entries,
                                                                                 std::string(), Uuid(std::string())) !=
            result::Ok) {
        setStatus(Status_Failed);
        return;
    }
    const size_t total = entries.size();
    for (size_t i = 0; i < total; ++i) {
        if (isAbortRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        const auto& entry = entries[i];
        if (auto database = m_librarian->getDatabaseByUuid(entry.databaseUuid())) {
            const int64_t universal = database->getUniversalTrackId(entry.value());
            if (m_librarian->getTrack(universal)) {
                TrackRow moved;
                int64_t movedId = -1;
                if (const int rc = m_librarian->moveTrackToLibrarian(universal, moved, &movedId); rc != result::Ok) {
                    qCWarning(lcJobsDatabase()) << "Failed to move track to normal database (error code:" << rc << ")";
                } else if (auto holder = m_librarian->findDatabaseContainingTrack(movedId)) {
                    const auto metadata = holder->getMetaDataConnection();
                    if (!metadata)
                        throw exception(kNoConnection, std::string());
                    std::shared_ptr<StatementInterface> select;
                    check(cachedOrPrepared(*metadata, "SelectIdentifier", 99,
                                           "SELECT COALESCE(t.idTrackInExternalDatabase, t.id),\n\tCOALESCE(t."
                                           "uuidOfExternalDatabase, Information.uuid)\nFROM Track AS t, Information "
                                           "WHERE t.id=?",
                                           select),
                          std::string());
                    StatementLock lock(*select);
                    check(select->bindValues({DatabaseValue(holder->mappedId(movedId))}), std::string());
                    Identity identity{0, std::string()};
                    if (select->executeForNextResult() == result::Ok) {
                        select->getInt64(0, identity.first);
                        select->getString(1, identity.second);
                    }
                    m_trackIdentities[{entry.value(), entry.databaseUuid()}] = identity;
                    if (moved.bpmAnalyzed.isNull())
                        m_tracksToAnalyse.push_back(movedId);
                }
            }
        }
        reportProgress(m_self, static_cast<float>(i + 1) * 0.9f / static_cast<float>(total));
        reportProgressMessage(m_self, QStringLiteral("%1 tracks remaining").arg(total - i - 1));
    }
    std::string title;
    if (craylistjobs::titleOf(source, std::string(), m_sourceCraylistId, title) != result::Ok) {
        setStatus(Status_Failed);
        return;
    }
    setStatus(Status_Success);
    Database::Transaction transaction(connection);
    if (copyCraylist(m_sourceCraylistId, connection, m_destinationRefId, m_insertLocation) != result::Ok) {
        setStatus(Status_Failed);
        return;
    }
    transaction.commit();
    reportProgress(m_self, 1.0f);
}

int ImportCraylistJob::copyCraylist(long long sourceId, const Connection& connection, long long refId, int mode)
{
    const auto source = m_sourceDatabase->getMetaDataConnection();
    if (!source)
        return kNoConnection;
    std::string title;
    if (const int rc = craylistjobs::titleOf(source, std::string(), sourceId, title); rc != result::Ok)
        return rc;
    long long parent = refId;
    long long next = 0;
    if (mode == kInsertBefore || mode == kInsertAfter) {
        if (const int rc = CraylistsQueries::parentOf(connection, refId, parent, std::string()); rc != result::Ok)
            return rc;
        next = refId;
        if (mode == kInsertAfter)
            if (const int rc = CraylistsQueries::nextOf(connection, refId, next, std::string()); rc != result::Ok)
                return rc;
    } else if (mode != kInsertInto) {
        return craylistresult::BadInsertLocation;
    }
    // An import of a crate whose title is taken gets the next free number.
    long long newId = 0;
    int rc = result::ConstraintViolated;
    for (int n = 1; rc == result::ConstraintViolated && n < 100000; ++n) {
        const std::string candidate = n == 1 ? title : title + " " + std::to_string(n);
        std::vector<std::pair<long long, bool>> taken;
        if (const int lookRc = craylistjobs::childrenWithTitle(connection, std::string(), parent, candidate, taken);
            lookRc != result::Ok)
            return lookRc;
        if (!taken.empty())
            continue;
        long long id = 0;
        std::shared_ptr<StatementInterface> statement;
        if (const int idRc = connection->prepare("SELECT IFNULL(MAX(id), 0) + 1 FROM Craylists", statement);
            idRc != result::Ok)
            return idRc;
        {
            StatementLock lock(*statement);
            if (statement->executeForNextResult() == result::Ok)
                statement->getInt64(0, id);
        }
        rc = craylistjobs::insertCraylistBefore(connection, std::string(), id, candidate, parent, next, true);
        newId = id;
    }
    if (rc != result::Ok)
        return rc;

    craylistjobs::TrackReferences entries;
    if (const int readRc = CraylistEntitiesQueries::SQL_SELECT_returnOrderedTracksForList(
            source, sourceId, entries, std::string(), Uuid(std::string()));
        readRc != result::Ok)
        return readRc;
    craylistjobs::TrackReferences kept;
    for (const auto& entry : entries) {
        auto& identity = m_trackIdentities[{entry.value(), entry.databaseUuid()}];
        if (identity.first != 0)
            kept.emplace_back(identity.first, identity.second);
    }
    if (const int addRc = craylistjobs::addOwnEntries(connection, std::string(), newId, kept); addRc != result::Ok)
        return addRc;
    std::vector<long long> children;
    if (const int childRc = craylistjobs::childIds(source, std::string(), sourceId, children); childRc != result::Ok)
        return childRc;
    for (const long long child : children)
        if (const int copyRc = copyCraylist(child, connection, newId, kInsertInto); copyRc != result::Ok)
            return copyRc;
    return result::Ok;
}
