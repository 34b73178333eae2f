#pragma once

// The jobs behind every change of the crate-list tree: create, rename,
// remove or hide, move, add and renumber entries, build from folders,
// import from another database and duplicate the tree onto every drive.
//
// On a product that is neither a player nor a console the tree lives in
// every drive's library database at once, with the same ids everywhere; a
// sync job then works through the library's multiple-database connection,
// where each drive's database is one schema, and does its whole change in
// one transaction over all of them. isPersisted tells whether a crate
// belongs to a drive's own view: a change made in one drive's view (device
// view) hides, creates or splits rows instead of taking the shared row away
// from the other drives.
//
// A list worker creates a job on the main thread, sets its fields and hands
// it to the JobController; the job runs once on a queue worker.

#include "Orvane/Controller/Database/Jobs/AbstractDatabaseModelCallbackData.h"
#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Crates/CraylistEntitiesQueries.h"

#include <QList>
#include <QRegExp>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class Librarian;
class MultipleDatabaseConnectionInterface;
class TrackCollection;
class Uuid;
} // namespace librarian

class AnalysisHelper;

class AbstractCraylistJob : public Job
{
public:
    using Connection = std::shared_ptr<librarian::DatabaseConnectionInterface>;

    AbstractCraylistJob(std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<librarian::Database> database,
                        AbstractDatabaseModelCallbackData listStructure);
    ~AbstractCraylistJob() override;

    // Read by the worker once the job has ended.
    const AbstractDatabaseModelCallbackData& listStructure() const { return m_listStructure; }
    const std::vector<std::string>& schemaNames() const { return m_schemaNames; }

    // The schemas of the drives' library databases on a multiple-database
    // connection, in connection order ("main" for the first), and the one
    // under which `database` is attached (empty when it is not).
    struct SchemaSelection
    {
        std::string ownSchema;
        std::vector<std::string> schemaNames;
    };
    static SchemaSelection findOwnSchema(librarian::MultipleDatabaseConnectionInterface& multi,
                                         const std::shared_ptr<librarian::Database>& database);

protected:
    // Leases the connections, registers every drive as used for the run,
    // runs the body and turns a library error into Failed.
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    // The body, on the job database's metadata connection, or on the
    // multiple-database connection for a job without database.
    virtual void runJob(const Connection& connection) = 0;
    // After a body that returned normally.
    virtual void updateListStructure() {}

    // The connection that sees every drive's database; null before the run.
    Connection multiConnection() const;
    librarian::MultipleDatabaseConnectionInterface* multi() const { return m_multiConnection.get(); }
    bool failedOrAborted() const;

    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<librarian::MultipleDatabaseConnectionInterface> m_multiConnection;
    AbstractDatabaseModelCallbackData m_listStructure;
    std::vector<std::string> m_schemaNames;
    // The pointer the job runs under, for progress reports; empty outside a run.
    ThreadWeaver::JobPointer m_self;
};

class AbstractSyncCraylistJob : public AbstractCraylistJob
{
public:
    using AbstractCraylistJob::AbstractCraylistJob;

    // Set by the creator before the job is queued.
    bool syncMode = false;
    bool collectionMode = true;

protected:
    // The dispatch: one transaction; runNoSyncJob on the job's own
    // database, else runCollectionJob or runDeviceJob over every schema.
    void runJob(const Connection& connection) override;
    virtual void runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                              const librarian::Uuid& driveUuid, const SchemaSelection& selection);
    virtual void runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames);
    virtual void runNoSyncJob(const Connection& connection);

    // Where jobs with a body of their own write: every schema in sync mode,
    // else the given connection alone (one empty schema name).
    std::pair<Connection, std::vector<std::string>> workingConnection(const Connection& connection);

    // Moves this drive's part of `sourceId` into `targetId` in every schema:
    // the drive's own entries, the children merged by title, and hides the
    // source and its subtree on this drive. The rows stay for the others.
    void moveDrivePart(const Connection& connection, long long sourceId, long long targetId,
                       const std::string& driveUuid, const SchemaSelection& selection);
    void mergeChildrenIntoTarget(const Connection& connection, long long sourceId, long long targetId,
                                 const std::string& driveUuid, const std::string& ownSchema,
                                 const std::vector<std::string>& schemaNames);
    void hideSubtree(const Connection& connection, long long listId, const std::string& ownSchema);
};

class CreateCraylistJob : public AbstractSyncCraylistJob
{
public:
    CreateCraylistJob(std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<librarian::Database> database,
                      AbstractDatabaseModelCallbackData listStructure, std::string title, long long parentId,
                      QRegExp fileFilter, bool syncMode, bool collectionMode);

    long long createdId() const { return m_createdId; }

protected:
    void runJob(const Connection& connection) override;
    // Creates the crate with the requested title, or a numbered one when a
    // sibling has it; returns the title it got.
    std::string createUniqueCraylist(const Connection& connection);
    // One attempt in every schema; true when the title was taken.
    bool insertInAllSchemas(const Connection& connection, const std::string& title, const std::string& ownSchema);

    std::string m_title;
    long long m_parentId;
    long long m_createdId = -1;
    QRegExp m_fileFilter;
};

class RenameCraylistJob : public AbstractSyncCraylistJob
{
public:
    using AbstractSyncCraylistJob::AbstractSyncCraylistJob;

    std::string newTitle;
    long long craylistId = -1;

protected:
    void runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                      const librarian::Uuid& driveUuid, const SchemaSelection& selection) override;
    void runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames) override;
    void runNoSyncJob(const Connection& connection) override;
    void updateListStructure() override;

private:
    void renameInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames);
};

class RemoveCraylistJob : public AbstractSyncCraylistJob
{
public:
    using AbstractSyncCraylistJob::AbstractSyncCraylistJob;

    long long craylistId = -1;

protected:
    void runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                      const librarian::Uuid& driveUuid, const SchemaSelection& selection) override;
    void runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames) override;
    void runNoSyncJob(const Connection& connection) override;

private:
    void deleteInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames);
};

class MoveCraylistJob : public AbstractSyncCraylistJob
{
public:
    using AbstractSyncCraylistJob::AbstractSyncCraylistJob;

    long long sourceId = -1;
    long long destinationId = -1;
    // 0 before the destination, 1 into it as its last child, 2 after it.
    int insertOption = 1;

protected:
    void runDeviceJob(const Connection& connection, const std::vector<std::string>& schemaNames,
                      const librarian::Uuid& driveUuid, const SchemaSelection& selection) override;
    void runCollectionJob(const Connection& connection, const std::vector<std::string>& schemaNames) override;
    void runNoSyncJob(const Connection& connection) override;

private:
    void moveInSchemas(const Connection& connection, const std::vector<std::string>& schemaNames);
};

class AddCraylistEntitiesJob : public AbstractSyncCraylistJob
{
public:
    AddCraylistEntitiesJob(std::shared_ptr<librarian::Librarian> librarian,
                           std::shared_ptr<librarian::Database> database, bool syncMode);

    long long craylistId = -1;
    // Universal track ids, in the order they are appended.
    std::vector<int64_t> trackIds;

protected:
    void runJob(const Connection& connection) override;
};

class RenumberCraylistEntitiesJob : public AbstractSyncCraylistJob
{
public:
    using AbstractSyncCraylistJob::AbstractSyncCraylistJob;

    // Shows the crate's entries (entry ids) in the order to store.
    std::shared_ptr<librarian::TrackCollection> collection;
    long long craylistId = -1;

protected:
    void runJob(const Connection& connection) override;
};

class CreateCraylistByFoldersJob : public CreateCraylistJob
{
public:
    CreateCraylistByFoldersJob(std::shared_ptr<librarian::Librarian> librarian,
                               std::shared_ptr<librarian::Database> database,
                               AbstractDatabaseModelCallbackData listStructure, QList<QUrl> urls, long long parentId,
                               QRegExp fileFilter, std::string looseFilesTitle, bool syncMode, bool collectionMode);

    // One pair per folder crate: its id and the folder's URL without a
    // trailing slash. Read by the worker after the job.
    const std::vector<std::pair<long long, QUrl>>& folderCraylists() const { return m_folderCraylists; }
    long long looseFilesCraylistId() const { return m_looseFilesCraylistId; }

protected:
    void runJob(const Connection& connection) override;

private:
    void createNamedCraylist(const Connection& connection, const std::string& title, long long parentId);
    void addSubfolders(const Connection& connection, const QString& directory, long long parentId);
    // Whether the folder holds a subfolder or a file the filter takes.
    bool holdsSomething(const QString& directory) const;

    bool m_firstCreated = true;
    QList<QUrl> m_urls;
    std::vector<std::pair<long long, QUrl>> m_folderCraylists;
    std::string m_looseFilesTitle;
    long long m_looseFilesCraylistId = -1;
    long long m_requestedParent;
};

class DuplicateAllLists : public AbstractCraylistJob
{
public:
    DuplicateAllLists(std::shared_ptr<librarian::Librarian> librarian, AbstractDatabaseModelCallbackData listStructure);

protected:
    void runJob(const Connection& connection) override;
};

// Copies a crate with its sub-crates and entries from another database (an
// outside library's) into the job's database; the tracks move into the
// library first. Not a sync job: DuplicateAllLists spreads the result.
class ImportCraylistJob : public AbstractCraylistJob
{
public:
    ImportCraylistJob(std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<librarian::Database> database,
                      AbstractDatabaseModelCallbackData listStructure, std::shared_ptr<librarian::Database> source,
                      long long sourceCraylistId, long long destinationRefId, int insertLocation);

    // Universal ids of imported tracks that still need analysis; the worker
    // hands them to the analysis queue.
    const std::vector<int64_t>& tracksToAnalyse() const { return m_tracksToAnalyse; }

protected:
    void runJob(const Connection& connection) override;

private:
    using Identity = std::pair<long long, std::string>;
    int copyCraylist(long long sourceId, const Connection& connection, long long refId, int mode);

    std::shared_ptr<librarian::Database> m_sourceDatabase;
    long long m_sourceCraylistId;
    long long m_destinationRefId;
    int m_insertLocation;
    std::map<Identity, Identity> m_trackIdentities;
    std::vector<int64_t> m_tracksToAnalyse;
};
