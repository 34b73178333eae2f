#pragma once

#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseVersion.h"
#include "Librarian/src/Database/Interruptor.h"

#include <map>
#include <memory>
#include <utility>

namespace librarian
{
class DatabaseMigrationManagerSqlite;

// One step of the schema: from one version to the next, in two phases that
// run inside one transaction.
class DatabaseMigrationBase
{
public:
    DatabaseMigrationBase(DatabaseVersion from, DatabaseVersion to)
        : m_from(from)
        , m_to(to)
    {
    }
    virtual ~DatabaseMigrationBase() = default;

    // The transaction over both files of the database. The performance file
    // commits first: a death between the two commits leaves it one step
    // ahead, and the step runs again for the metadata file, while a step
    // that changes performance data leaves a file that holds its to-version
    // alone (performanceFileDone).
    virtual std::shared_ptr<Database::Transaction> beginTransaction(Database& database);
    // Writes the to-version into both files, inside the step's transaction.
    virtual int recordVersion(Database& database);
    virtual DatabaseVersion fromVersion() const { return m_from; }
    virtual DatabaseVersion toVersion() const { return m_to; }
    // The first phase (schema) and the second (data); 0 on success.
    virtual int migrate(Database* database, DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite* manager)
    {
        return 0;
    }
    virtual int migrateData(Database* database, DatabaseInterruptor& interruptor,
                            DatabaseMigrationManagerSqlite* manager)
    {
        return 0;
    }

protected:
    // Whether the performance file holds this step's to-version already: its
    // part of the step was committed before a death kept the metadata file's.
    bool performanceFileDone(Database& database) const;

private:
    DatabaseVersion m_from;
    DatabaseVersion m_to;
};

namespace DatabaseMigrationNotification
{
// Sent while a database migrates: the fraction done, 0 to 1.
struct Progress
{
    Database* database;
    float progress;
};
} // namespace DatabaseMigrationNotification

class DatabaseMigrationManagerInterface
{
public:
    virtual ~DatabaseMigrationManagerInterface() = default;
    // (minor version behind, major version behind)
    virtual std::pair<bool, bool> needsMigration(DatabaseInterruptor& interruptor) = 0;
    virtual bool isCompatible(DatabaseInterruptor& interruptor) = 0;
    virtual int migrate(DatabaseInterruptor& interruptor) = 0;
    virtual DatabaseVersion highestVersion() = 0;
    virtual void addMigration(std::shared_ptr<DatabaseMigrationBase> step) = 0;
    virtual void advanceMigrateProgress(float fraction) = 0;
    virtual void advanceMigrateDataProgress(float fraction) = 0;
    virtual int runStep(unsigned step, DatabaseInterruptor& interruptor) = 0;
    // Whether either file holds a version above the highest one: a file of a
    // newer program, which is never to be written.
    virtual bool isNewerThanKnown(DatabaseInterruptor& interruptor) = 0;
};

// Brings a Database to the highest version one step at a time. Each step's
// changes and its new version are written in one transaction, so a run that
// stops (interrupted, failed, killed) resumes at the step that did not finish.
// One thread at a time: the one that opens the database, which need not be
// the main thread.
class DatabaseMigrationManagerSqlite : public DatabaseMigrationManagerInterface
{
public:
    explicit DatabaseMigrationManagerSqlite(std::shared_ptr<Database> database);

    std::pair<bool, bool> needsMigration(DatabaseInterruptor& interruptor) override;
    bool isCompatible(DatabaseInterruptor& interruptor) override;
    // 68 without touching the files when either holds a newer version.
    int migrate(DatabaseInterruptor& interruptor) override;
    DatabaseVersion highestVersion() override { return m_highest; }
    void addMigration(std::shared_ptr<DatabaseMigrationBase> step) override;
    void advanceMigrateProgress(float fraction) override;
    void advanceMigrateDataProgress(float fraction) override;
    int runStep(unsigned step, DatabaseInterruptor& interruptor) override;
    bool isNewerThanKnown(DatabaseInterruptor& interruptor) override;

    void reportProgress();

private:
    std::pair<DatabaseVersion, DatabaseVersion> readVersions(DatabaseInterruptor& interruptor, bool& haveBoth);

    std::map<DatabaseVersion, std::shared_ptr<DatabaseMigrationBase>> m_steps;
    DatabaseVersion m_highest{0, 0, 0};
    std::shared_ptr<Database> m_database;
    float m_totalProgress = 0;
    float m_doneProgress = 0;
};

// The manager every database is opened with: the built-in steps from 1.2.0
// to the current version. Throws std::logic_error when they do not end at
// the version new files are created at.
class DatabaseMigrationManagerFactory
{
public:
    static std::shared_ptr<DatabaseMigrationManagerInterface> createManager(std::shared_ptr<Database> database);
};
} // namespace librarian
