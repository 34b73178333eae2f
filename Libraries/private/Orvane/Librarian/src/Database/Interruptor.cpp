#include "Librarian/src/Database/Interruptor.h"

#include "Librarian/src/ResultCodes.h"

#include <algorithm>

namespace librarian
{
namespace
{
const char* const kSecondInterruptor =
    "Logic error. There is nonsence to bound connection to more than one interruptor at a time";
}

bool DatabaseInterruptorPrivate::isInterrupted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interrupted;
}

void DatabaseInterruptorPrivate::interrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_interrupted)
        return;
    m_interrupted = true;
    for (const auto& entry : m_connections)
        entry.first->interrupt();
    m_connections.clear();
}

void DatabaseInterruptorPrivate::registerConnection(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_interrupted) {
        connection->interrupt();
        return;
    }
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [&](const auto& entry) { return entry.first == connection; });
    if (found == m_connections.end())
        m_connections.emplace_back(connection, 1);
    else
        ++found->second;
}

void DatabaseInterruptorPrivate::unregisterConnection(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_interrupted)
        return;
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [&](const auto& entry) { return entry.first == connection; });
    if (found != m_connections.end() && --found->second == 0)
        m_connections.erase(found);
}

DatabaseInterruptor::DatabaseInterruptor()
    : m_state(std::make_shared<DatabaseInterruptorPrivate>())
{
}

void DatabaseInterruptor::interrupt() const { m_state->interrupt(); }
bool DatabaseInterruptor::isInterrupted() const { return m_state->isInterrupted(); }

InterruptableStatement::InterruptableStatement(std::shared_ptr<StatementInterface> statement,
                                               std::shared_ptr<DatabaseInterruptorPrivate> interruptor)
    : StatementDecorator(std::move(statement))
    , m_interruptor(std::move(interruptor))
{
}

std::shared_ptr<StatementInterface> InterruptableStatement::bindInterruptor(
    const std::shared_ptr<StatementInterface>& statement, const DatabaseInterruptor& interruptor)
{
    if (!statement)
        return statement;
    if (auto* bound = dynamic_cast<InterruptableStatement*>(statement->findByType(typeid(InterruptableStatement)))) {
        if (bound->interruptor() == interruptor.state())
            return statement;
        throw exception(result::LogicError, kSecondInterruptor);
    }
    return std::make_shared<InterruptableStatement>(statement, interruptor.state());
}

#define LIBRARIAN_REFUSE_WHEN_INTERRUPTED                                                                              \
    if (m_interruptor->isInterrupted())                                                                                \
        return result::Interrupted;

int InterruptableStatement::bindValue(const DatabaseValue& value, int position)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->bindValue(value, position);
}
int InterruptableStatement::bindValues(const std::vector<DatabaseValue>& values)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->bindValues(values);
}
int InterruptableStatement::execute()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->execute();
}
int InterruptableStatement::executeForNextResult()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->executeForNextResult();
}
int InterruptableStatement::executeWithValues(const std::vector<DatabaseValue>& values)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->executeWithValues(values);
}
int InterruptableStatement::getValue(DatabaseValueType type, int column, DatabaseValue& value)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getValue(type, column, value);
}
int InterruptableStatement::getInt(int column, int& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getInt(column, out);
}
int InterruptableStatement::getInt64(int column, long long& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getInt64(column, out);
}
int InterruptableStatement::getString(int column, std::string& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getString(column, out);
}
int InterruptableStatement::getDouble(int column, double& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getDouble(column, out);
}
int InterruptableStatement::getFloat(int column, float& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getFloat(column, out);
}
int InterruptableStatement::getBool(int column, bool& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getBool(column, out);
}
int InterruptableStatement::getBlob(int column, BlobData& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->getBlob(column, out);
}
int InterruptableStatement::visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_statement->visitValue(type, column, visitor);
}

InterruptableConnection::InterruptableConnection(std::shared_ptr<DatabaseConnectionInterface> connection,
                                                 std::shared_ptr<DatabaseInterruptorPrivate> interruptor)
    : SharedConnectionDecorator(std::move(connection))
    , m_interruptor(std::move(interruptor))
{
}

InterruptableConnection::~InterruptableConnection()
{
    if (wrapped())
        m_interruptor->unregisterConnection(wrapped());
}

std::shared_ptr<DatabaseConnectionInterface> InterruptableConnection::bindInterruptor(
    const std::shared_ptr<DatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor)
{
    if (!connection)
        return connection;
    if (auto* bound =
            dynamic_cast<InterruptableConnection*>(connection->findByType(typeid(InterruptableConnection)))) {
        if (bound->interruptor() == interruptor.state())
            return connection;
        throw exception(result::LogicError, kSecondInterruptor);
    }
    auto decorator = std::make_shared<InterruptableConnection>(connection, interruptor.state());
    interruptor.state()->registerConnection(connection);
    return decorator;
}

int InterruptableConnection::prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    std::shared_ptr<StatementInterface> statement;
    const int rc = m_connection->prepare(sql, statement);
    if (rc == result::Ok)
        out = InterruptableStatement::bindInterruptor(statement, DatabaseInterruptor(m_interruptor));
    return rc;
}
int InterruptableConnection::executeSql(const std::string& sql, const std::vector<DatabaseValue>& values)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->executeSql(sql, values);
}
int InterruptableConnection::beginTransaction()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->beginTransaction();
}
int InterruptableConnection::writeDatabaseVersion(const DatabaseVersion& version)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->writeDatabaseVersion(version);
}
int InterruptableConnection::vacuumIfPending()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->vacuumIfPending();
}
int InterruptableConnection::vacuum()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->vacuum();
}
int InterruptableConnection::clearContents()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->clearContents();
}
int InterruptableConnection::formatDateTime(unsigned int unixTime, std::string& out)
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->formatDateTime(unixTime, out);
}
int InterruptableConnection::checkIntegrity()
{
    LIBRARIAN_REFUSE_WHEN_INTERRUPTED
    return m_connection->checkIntegrity();
}
#undef LIBRARIAN_REFUSE_WHEN_INTERRUPTED

std::shared_ptr<DatabaseAlterationHelperInterface> InterruptableConnection::createAlterationHelper()
{
    return interrupted() ? nullptr : m_connection->createAlterationHelper();
}

std::shared_ptr<StatementInterface> InterruptableConnection::cachedStatement(const std::string& key, int id)
{
    return InterruptableStatement::bindInterruptor(m_connection->cachedStatement(key, id),
                                                   DatabaseInterruptor(m_interruptor));
}

std::shared_ptr<StatementInterface> InterruptableConnection::cacheStatement(
    const std::string& key, int id, const std::shared_ptr<StatementInterface>& statement)
{
    // The cache never keeps interrupt decorators: other users of the
    // connection must not inherit this job's interruptor.
    if (statement) {
        if (auto* bound =
                dynamic_cast<InterruptableStatement*>(statement->findByType(typeid(InterruptableStatement))))
            return m_connection->cacheStatement(key, id, bound->wrapped());
    }
    return m_connection->cacheStatement(key, id, statement);
}
} // namespace librarian
