#pragma once

#include "Librarian/src/Database/DatabaseConnection.h"

namespace librarian
{
// Forwards every operation to a connection it does not own. Leases and the
// interrupt decorator build on it.
class BaseConnectionDecorator : public DatabaseConnectionInterface
{
public:
    explicit BaseConnectionDecorator(DatabaseConnectionInterface* connection)
        : DatabaseConnectionInterface(connection->loggerFunction(), connection->namePrefix())
        , m_connection(connection)
    {
    }
    ~BaseConnectionDecorator() override = default;

    DatabaseConnectionInterface* decorated() const { return m_connection; }

    DatabaseConnectionInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_connection->findByType(type);
    }
    bool wasReleased() override { return m_connection->wasReleased(); }
    void releaseDatabaseConnection() override { m_connection->releaseDatabaseConnection(); }
    int interrupt() override { return m_connection->interrupt(); }
    int isAlive() override { return m_connection->isAlive(); }
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override { return m_connection->prepare(sql, out); }
    bool tableExists(const std::string& name) override { return m_connection->tableExists(name); }
    bool viewExists(const std::string& name) override { return m_connection->viewExists(name); }
    bool tableOrViewExists(const std::string& name) override { return m_connection->tableOrViewExists(name); }
    bool triggerExists(const std::string& name) override { return m_connection->triggerExists(name); }
    int executeSql(const std::string& sql, const std::vector<DatabaseValue>& values) override { return m_connection->executeSql(sql, values); }
    long long lastInsertRowId() override { return m_connection->lastInsertRowId(); }
    int lastInsertRowIdInto(DatabaseValue& value) override { return m_connection->lastInsertRowIdInto(value); }
    std::string databasePath() override { return m_connection->databasePath(); }
    std::shared_ptr<Database> database() override { return m_connection->database(); }
    std::shared_ptr<Librarian> librarian() override { return m_connection->librarian(); }
    int schemaType() override { return m_connection->schemaType(); }
    bool isTemporary() override { return m_connection->isTemporary(); }
    std::string identifierQuote() override { return m_connection->identifierQuote(); }
    std::string identifierOpenBracket() override { return m_connection->identifierOpenBracket(); }
    std::string identifierCloseBracket() override { return m_connection->identifierCloseBracket(); }
    std::string escapeForLike(const std::string& text, char& escape) override { return m_connection->escapeForLike(text, escape); }
    std::shared_ptr<StatementInterface> cacheStatement(const std::string& key, int id, const std::shared_ptr<StatementInterface>& statement) override { return m_connection->cacheStatement(key, id, statement); }
    std::shared_ptr<StatementInterface> cachedStatement(const std::string& key, int id) override { return m_connection->cachedStatement(key, id); }
    int beginTransaction() override { return m_connection->beginTransaction(); }
    int commitTransaction() override { return m_connection->commitTransaction(); }
    int rollbackTransaction() override { return m_connection->rollbackTransaction(); }
    bool isInTransaction() override { return m_connection->isInTransaction(); }
    std::string dateFormat() override { return m_connection->dateFormat(); }
    std::string dateSortFormat() override { return m_connection->dateSortFormat(); }
    std::string dateTimeFormat() override { return m_connection->dateTimeFormat(); }
    std::string dateTimeSortFormat() override { return m_connection->dateTimeSortFormat(); }
    std::string sortableDateExpressionStart() override { return m_connection->sortableDateExpressionStart(); }
    std::string unixTimeExpressionEnd() override { return m_connection->unixTimeExpressionEnd(); }
    std::string sortableDateTimeExpressionStart() override { return m_connection->sortableDateTimeExpressionStart(); }
    std::string unixTimeExpressionEnd2() override { return m_connection->unixTimeExpressionEnd2(); }
    void setDatabaseUuid(const std::string& uuid) override { m_connection->setDatabaseUuid(uuid); }
    std::string databaseUuid() override { return m_connection->databaseUuid(); }
    int writeDatabaseVersion(const DatabaseVersion& version) override { return m_connection->writeDatabaseVersion(version); }
    DatabaseVersion readDatabaseVersion() override { return m_connection->readDatabaseVersion(); }
    void markVacuumPending() override { m_connection->markVacuumPending(); }
    int vacuumIfPending() override { return m_connection->vacuumIfPending(); }
    int vacuum() override { return m_connection->vacuum(); }
    int clearContents() override { return m_connection->clearContents(); }
    std::string displayDateExpression(const std::string& expression) override { return m_connection->displayDateExpression(expression); }
    std::string displayDateTimeExpression(const std::string& expression) override { return m_connection->displayDateTimeExpression(expression); }
    int formatDateTime(unsigned int unixTime, std::string& out) override { return m_connection->formatDateTime(unixTime, out); }
    std::shared_ptr<DatabaseAlterationHelperInterface> createAlterationHelper() override
    {
        return m_connection->createAlterationHelper();
    }
    std::string likeWildcard() override { return m_connection->likeWildcard(); }
    std::shared_ptr<DatabaseConnectionInterface> sharedFromThis() override { return m_connection->sharedFromThis(); }
    int checkIntegrity() override { return m_connection->checkIntegrity(); }
    int changeCount(int& out) override { return m_connection->changeCount(out); }
    std::string concatExpression(const std::vector<std::string>& parts, bool quote) override { return m_connection->concatExpression(parts, quote); }

protected:
    DatabaseConnectionInterface* m_connection;
};

// A decorator that also shares ownership of the connection it forwards to.
class SharedConnectionDecorator : public BaseConnectionDecorator
{
public:
    explicit SharedConnectionDecorator(std::shared_ptr<DatabaseConnectionInterface> connection)
        : BaseConnectionDecorator(connection.get())
        , m_shared(std::move(connection))
    {
    }
    const std::shared_ptr<DatabaseConnectionInterface>& wrapped() const { return m_shared; }

private:
    std::shared_ptr<DatabaseConnectionInterface> m_shared;
};
} // namespace librarian
