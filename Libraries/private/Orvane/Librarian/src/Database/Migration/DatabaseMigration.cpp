#include "Librarian/src/Database/Migration/DatabaseMigration.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/ResultCodes.h"

#include <stdexcept>
#include <vector>

namespace librarian
{
namespace
{
// The steps were written for renames that leave the texts of views and
// triggers alone (a view may name a table that a step renames, drops and
// makes again); the connections go back to the current rule when the run
// ends, however it ends.
class LegacyRenames
{
public:
    void engage(std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections)
    {
        for (auto& connection : connections)
            if (connection && connection->executeSql("PRAGMA legacy_alter_table = ON", {}) == result::Ok)
                m_connections.push_back(std::move(connection));
    }
    ~LegacyRenames()
    {
        for (const auto& connection : m_connections)
            connection->executeSql("PRAGMA legacy_alter_table = OFF", {});
    }

private:
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> m_connections;
};
} // namespace

std::shared_ptr<Database::Transaction> DatabaseMigrationBase::beginTransaction(Database& database)
{
    // The transaction commits its connections in the order it began them.
    auto transaction = std::make_shared<Database::Transaction>(database.getPerformanceConnection());
    transaction->begin(database.getMetaDataConnection());
    return transaction;
}

int DatabaseMigrationBase::recordVersion(Database& database)
{
    return database.writeSchemaVersion(toVersion());
}

bool DatabaseMigrationBase::performanceFileDone(Database& database) const
{
    const auto performance = database.getPerformanceConnection();
    if (!performance)
        return false;
    const DatabaseVersion stored = performance->readDatabaseVersion();
    return stored.isKnown() && !(stored < toVersion());
}

DatabaseMigrationManagerSqlite::DatabaseMigrationManagerSqlite(std::shared_ptr<Database> database)
    : m_database(std::move(database))
{
}

void DatabaseMigrationManagerSqlite::addMigration(std::shared_ptr<DatabaseMigrationBase> step)
{
    if (!step)
        return;
    const DatabaseVersion to = step->toVersion();
    m_steps[step->fromVersion()] = std::move(step);
    if (m_highest < to)
        m_highest = to;
}

void DatabaseMigrationManagerSqlite::advanceMigrateProgress(float fraction)
{
    m_doneProgress += fraction;
    reportProgress();
}

void DatabaseMigrationManagerSqlite::advanceMigrateDataProgress(float fraction)
{
    m_doneProgress += fraction;
    reportProgress();
}

void DatabaseMigrationManagerSqlite::reportProgress()
{
    const std::shared_ptr<Database> database = m_database;
    if (!database)
        return;
    const auto librarian = database->librarian();
    if (!librarian)
        return;
    float p = m_doneProgress * (1.0f / m_totalProgress);
    if (!(p < 1.0f))
        p = 1.0f;
    else if (!(p > 0.0f))
        p = 0.0f;
    librarian->postMigrationProgress(DatabaseMigrationNotification::Progress{database.get(), p});
}

std::pair<DatabaseVersion, DatabaseVersion> DatabaseMigrationManagerSqlite::readVersions(
    DatabaseInterruptor& interruptor, bool& haveBoth)
{
    auto metaData = InterruptableConnection::bindInterruptor(m_database->getMetaDataConnection(), interruptor);
    auto performance = InterruptableConnection::bindInterruptor(m_database->getPerformanceConnection(), interruptor);
    haveBoth = metaData && performance;
    if (!haveBoth)
        return {};
    return {metaData->readDatabaseVersion(), performance->readDatabaseVersion()};
}

std::pair<bool, bool> DatabaseMigrationManagerSqlite::needsMigration(DatabaseInterruptor& interruptor)
{
    if (!m_database || m_steps.empty())
        return {false, false};
    bool haveBoth = false;
    const auto [metaData, performance] = readVersions(interruptor, haveBoth);
    if (!haveBoth)
        return {false, false};
    const bool minorBehind =
        metaData.minorVersion < m_highest.minorVersion || performance.minorVersion < m_highest.minorVersion;
    const bool majorBehind = metaData.majorVersion < m_highest.majorVersion;
    return {minorBehind, majorBehind};
}

bool DatabaseMigrationManagerSqlite::isNewerThanKnown(DatabaseInterruptor& interruptor)
{
    if (!m_database || m_steps.empty())
        return false;
    bool haveBoth = false;
    const auto [metaData, performance] = readVersions(interruptor, haveBoth);
    return haveBoth && (m_highest < metaData || m_highest < performance);
}

bool DatabaseMigrationManagerSqlite::isCompatible(DatabaseInterruptor& interruptor)
{
    if (m_steps.empty())
        return true;
    if (!m_database)
        return false;
    auto metaData = InterruptableConnection::bindInterruptor(m_database->getMetaDataConnection(), interruptor);
    auto performance = InterruptableConnection::bindInterruptor(m_database->getPerformanceConnection(), interruptor);
    bool compatible = true;
    if (metaData)
        compatible = metaData->readDatabaseVersion().majorVersion == m_highest.majorVersion;
    if (performance && performance->readDatabaseVersion().majorVersion != m_highest.majorVersion)
        compatible = false;
    return compatible;
}

int DatabaseMigrationManagerSqlite::migrate(DatabaseInterruptor& interruptor)
{
    try {
        // A newer program's file is left as it is: no step may guess at it.
        if (isNewerThanKnown(interruptor))
            return result::NewerDatabase;
        m_totalProgress = 0;
        if (m_database && !m_steps.empty()) {
            const DatabaseVersion stored = databaseVersion(*m_database);
            int count = 0;
            for (const auto& [from, step] : m_steps)
                count += stored < from || stored == from ? 1 : 0;
            m_totalProgress = 2.0f * static_cast<float>(count);
        }
        m_doneProgress = 0;
        // The run's connections stay bound for its whole length, so that an
        // interrupt reaches whatever statement a phase is running.
        std::shared_ptr<DatabaseConnectionInterface> boundMetaData;
        std::shared_ptr<DatabaseConnectionInterface> boundPerformance;
        std::unique_ptr<Database::ThreadConnectionBinding> binding;
        LegacyRenames legacyRenames;
        if (m_database) {
            binding = std::make_unique<Database::ThreadConnectionBinding>(m_database);
            boundMetaData = InterruptableConnection::bindInterruptor(m_database->getMetaDataConnection(), interruptor);
            boundPerformance =
                InterruptableConnection::bindInterruptor(m_database->getPerformanceConnection(), interruptor);
            legacyRenames.engage({m_database->getMetaDataConnection(), m_database->getPerformanceConnection()});
        }
        return runStep(0, interruptor);
    } catch (const exception& e) {
        if (m_database)
            LoggingObject::critical(*m_database, "migration")
                << "Exception during migration (" << e.code << "): " << e.what();
        return e.code;
    }
}

int DatabaseMigrationManagerSqlite::runStep(unsigned n, DatabaseInterruptor& interruptor)
{
    try {
        if (m_steps.empty())
            return result::Ok;
        const auto [minorBehind, majorBehind] = needsMigration(interruptor);
        if (!minorBehind && !majorBehind)
            return result::Ok;
        if (!m_database)
            return result::NoMigrationDatabase;
        const DatabaseVersion stored = databaseVersion(*m_database);
        if (!stored.isKnown())
            return result::InvalidStoredVersion;
        const auto found = m_steps.find(stored);
        if (found == m_steps.end() || !found->second)
            return result::NewerDatabase;
        const std::shared_ptr<DatabaseMigrationBase> step = found->second;

        {
            // A step that could not open its transaction fails in its phases.
            const std::shared_ptr<Database::Transaction> transaction = step->beginTransaction(*m_database);
            int rc = step->migrate(m_database.get(), interruptor, this);
            m_doneProgress = 2.0f * static_cast<float>(n) + 1.0f;
            reportProgress();
            if (rc != result::Ok)
                return rc;
            rc = step->migrateData(m_database.get(), interruptor, this);
            m_doneProgress = 2.0f * static_cast<float>(n) + 2.0f;
            reportProgress();
            if (rc != result::Ok)
                return rc;
            // The new version is part of the step's transaction: a step is
            // either done and recorded, or neither, so a step that cannot run
            // twice on its own output never does.
            if (interruptor.isInterrupted())
                return result::Interrupted;
            rc = step->recordVersion(*m_database);
            if (rc != result::Ok)
                return rc;
            if (!transaction)
                return result::LogicError;
            transaction->commit();
        }
        if (step->toVersion() != m_highest)
            return runStep(n + 1, interruptor);
        return result::Ok;
    } catch (const exception& e) {
        return e.code;
    } catch (...) {
        return result::LogicError;
    }
}

std::vector<std::shared_ptr<DatabaseMigrationBase>> builtInMigrationSteps()
{
    return {
        std::make_shared<DatabaseMigration1_2_0_to_1_3_0>(),
        std::make_shared<DatabaseMigration1_3_0_to_1_4_0>(),
        std::make_shared<DatabaseMigration1_4_0_to_1_5_0>(),
        std::make_shared<DatabaseMigration1_5_0_to_1_6_0>(),
        std::make_shared<DatabaseMigration1_6_0_to_1_7_0>(),
        std::make_shared<DatabaseMigration1_7_0_to_1_7_1>(),
        std::make_shared<DatabaseMigration1_7_1_to_1_8_0>(),
        std::make_shared<DatabaseMigration1_8_0_to_1_8_1>(),
        std::make_shared<DatabaseMigration1_8_1_to_1_9_0>(),
        std::make_shared<DatabaseMigration1_9_0_to_1_9_1>(),
        std::make_shared<DatabaseMigration1_9_1_to_1_9_2>(),
        std::make_shared<DatabaseMigration1_9_2_to_1_10_0>(),
        std::make_shared<DatabaseMigration1_10_0_to_1_10_1>(),
        std::make_shared<DatabaseMigration1_10_1_to_1_10_2>(),
        std::make_shared<DatabaseMigration1_10_2_to_1_10_3>(),
        std::make_shared<DatabaseMigration1_10_3_to_1_11_0>(),
        std::make_shared<DatabaseMigration1_11_0_to_1_11_1>(),
        std::make_shared<DatabaseMigration1_11_1_to_1_11_2>(),
        std::make_shared<DatabaseMigration1_11_2_to_1_12_0>(),
        std::make_shared<DatabaseMigration1_12_0_to_1_13_0>(),
        std::make_shared<DatabaseMigration1_13_0_to_1_13_1>(),
        std::make_shared<DatabaseMigration1_13_1_to_1_13_2>(),
        std::make_shared<DatabaseMigration1_13_2_to_1_14_0>(),
        std::make_shared<DatabaseMigration1_14_0_to_1_14_1>(),
        std::make_shared<DatabaseMigration1_14_1_to_1_15_0>(),
        std::make_shared<DatabaseMigration1_15_0_to_1_16_0>(),
        std::make_shared<DatabaseMigration1_16_0_to_1_16_1>(),
        std::make_shared<DatabaseMigration1_16_1_to_1_16_2>(),
        std::make_shared<DatabaseMigration1_16_2_to_1_17_0>(),
        std::make_shared<DatabaseMigration1_17_0_to_1_18_0>(),
    };
}

std::shared_ptr<DatabaseMigrationManagerInterface> DatabaseMigrationManagerFactory::createManager(
    std::shared_ptr<Database> database)
{
    auto manager = std::make_shared<DatabaseMigrationManagerSqlite>(std::move(database));
    for (auto& step : builtInMigrationSteps())
        manager->addMigration(std::move(step));
    const DatabaseVersion version = newestSchemaVersion();
    if (manager->highestVersion() != version)
        throw std::logic_error("manager->highestVersion() == version\nPostcondition failed\n"
                               "DatabaseMigrationManagerFactory::createManager");
    return manager;
}
} // namespace librarian
