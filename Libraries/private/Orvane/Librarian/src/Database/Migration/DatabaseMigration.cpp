#include "Librarian/src/Database/Migration/DatabaseMigration.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/ResultCodes.h"

#include <cmath>

namespace librarian
{
std::shared_ptr<Database::Transaction> DatabaseMigrationBase::beginTransaction(Database& database)
{
    return std::make_shared<Database::Transaction>(database.shared_from_this());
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
        if (m_database) {
            binding = std::make_unique<Database::ThreadConnectionBinding>(m_database);
            boundMetaData = InterruptableConnection::bindInterruptor(m_database->getMetaDataConnection(), interruptor);
            boundPerformance =
                InterruptableConnection::bindInterruptor(m_database->getPerformanceConnection(), interruptor);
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
            // either done and recorded, or neither.
            if (interruptor.isInterrupted())
                return result::Interrupted;
            rc = m_database->writeSchemaVersion(step->toVersion());
            if (rc != result::Ok)
                return rc;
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
} // namespace librarian
