#pragma once

#include "Librarian/src/Database/ConnectionDecorator.h"
#include "Librarian/src/Database/Statement.h"

#include <memory>
#include <mutex>
#include <vector>

namespace librarian
{
// Shared state of one interruptor: thrown once, never reset.
class DatabaseInterruptorPrivate
{
public:
    bool isInterrupted();
    void interrupt();
    // Registers a connection so that interrupt() reaches it; a connection bound
    // after the throw is interrupted at once instead. Each decorator registers
    // once and unregisters once: the connection stays listed while any
    // decorator over it lives.
    void registerConnection(const std::shared_ptr<DatabaseConnectionInterface>& connection);
    void unregisterConnection(const std::shared_ptr<DatabaseConnectionInterface>& connection);

private:
    std::mutex m_mutex;
    bool m_interrupted = false;
    std::vector<std::pair<std::shared_ptr<DatabaseConnectionInterface>, int>> m_connections;
};

// The one-shot switch a job shares with the connections and statements it
// uses: once thrown, bound work answers 29 and running SQLite calls stop.
class DatabaseInterruptor
{
public:
    DatabaseInterruptor();
    // Another handle of an existing interruptor.
    explicit DatabaseInterruptor(std::shared_ptr<DatabaseInterruptorPrivate> state)
        : m_state(std::move(state))
    {
    }
    void interrupt() const;
    bool isInterrupted() const;
    const std::shared_ptr<DatabaseInterruptorPrivate>& state() const { return m_state; }
    bool operator==(const DatabaseInterruptor& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<DatabaseInterruptorPrivate> m_state;
};

class StatementDecorator : public StatementInterface
{
public:
    explicit StatementDecorator(std::shared_ptr<StatementInterface> statement)
        : m_statement(std::move(statement))
    {
    }
    int bindValue(const DatabaseValue& value, int position) override { return m_statement->bindValue(value, position); }
    int bindValues(const std::vector<DatabaseValue>& values) override { return m_statement->bindValues(values); }
    int execute() override { return m_statement->execute(); }
    int executeForNextResult() override { return m_statement->executeForNextResult(); }
    int executeWithValues(const std::vector<DatabaseValue>& values) override
    {
        return m_statement->executeWithValues(values);
    }
    int clearBindings() override { return m_statement->clearBindings(); }
    int getValue(DatabaseValueType type, int column, DatabaseValue& value) override
    {
        return m_statement->getValue(type, column, value);
    }
    int getInt(int column, int& out) override { return m_statement->getInt(column, out); }
    int getInt64(int column, long long& out) override { return m_statement->getInt64(column, out); }
    int getString(int column, std::string& out) override { return m_statement->getString(column, out); }
    int getDouble(int column, double& out) override { return m_statement->getDouble(column, out); }
    int getFloat(int column, float& out) override { return m_statement->getFloat(column, out); }
    int getBool(int column, bool& out) override { return m_statement->getBool(column, out); }
    int getBlob(int column, BlobData& out) override { return m_statement->getBlob(column, out); }
    int visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor) override
    {
        return m_statement->visitValue(type, column, visitor);
    }
    int reset() override { return m_statement->reset(); }
    void lock() override { m_statement->lock(); }
    int unlock() override { return m_statement->unlock(); }
    bool try_lock() override { return m_statement->try_lock(); }
    StatementInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_statement->findByType(type);
    }
    const std::shared_ptr<StatementInterface>& wrapped() const { return m_statement; }

protected:
    std::shared_ptr<StatementInterface> m_statement;
};

class InterruptableStatement : public StatementDecorator
{
public:
    InterruptableStatement(std::shared_ptr<StatementInterface> statement,
                           std::shared_ptr<DatabaseInterruptorPrivate> interruptor);

    // The statement bound to the interruptor; unchanged when it already is.
    static std::shared_ptr<StatementInterface> bindInterruptor(const std::shared_ptr<StatementInterface>& statement,
                                                               const DatabaseInterruptor& interruptor);

    const std::shared_ptr<DatabaseInterruptorPrivate>& interruptor() const { return m_interruptor; }

    int bindValue(const DatabaseValue& value, int position) override;
    int bindValues(const std::vector<DatabaseValue>& values) override;
    int execute() override;
    int executeForNextResult() override;
    int executeWithValues(const std::vector<DatabaseValue>& values) override;
    int getValue(DatabaseValueType type, int column, DatabaseValue& value) override;
    int getInt(int column, int& out) override;
    int getInt64(int column, long long& out) override;
    int getString(int column, std::string& out) override;
    int getDouble(int column, double& out) override;
    int getFloat(int column, float& out) override;
    int getBool(int column, bool& out) override;
    int getBlob(int column, BlobData& out) override;
    int visitValue(DatabaseValueType type, int column, DatabaseValueVisitor& visitor) override;
    StatementInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_statement->findByType(type);
    }

private:
    std::shared_ptr<DatabaseInterruptorPrivate> m_interruptor;
};

class InterruptableConnection : public SharedConnectionDecorator
{
public:
    InterruptableConnection(std::shared_ptr<DatabaseConnectionInterface> connection,
                            std::shared_ptr<DatabaseInterruptorPrivate> interruptor);
    ~InterruptableConnection() override;

    // The connection bound to the interruptor; unchanged when it already is.
    // A connection bound to another interruptor throws librarian::exception 1.
    static std::shared_ptr<DatabaseConnectionInterface> bindInterruptor(
        const std::shared_ptr<DatabaseConnectionInterface>& connection, const DatabaseInterruptor& interruptor);

    const std::shared_ptr<DatabaseInterruptorPrivate>& interruptor() const { return m_interruptor; }

    DatabaseConnectionInterface* findByType(const std::type_info& type) override
    {
        return typeid(*this) == type ? this : m_connection->findByType(type);
    }
    int prepare(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;
    int executeSql(const std::string& sql, const std::vector<DatabaseValue>& values) override;
    int beginTransaction() override;
    int writeDatabaseVersion(const DatabaseVersion& version) override;
    int vacuumIfPending() override;
    int vacuum() override;
    int clearContents() override;
    int formatDateTime(unsigned int unixTime, std::string& out) override;
    int checkIntegrity() override;
    // Nothing once the interruptor is thrown.
    std::shared_ptr<DatabaseAlterationHelperInterface> createAlterationHelper() override;
    std::shared_ptr<StatementInterface> cachedStatement(const std::string& key, int id) override;
    std::shared_ptr<StatementInterface> cacheStatement(const std::string& key, int id,
                                                       const std::shared_ptr<StatementInterface>& statement) override;

private:
    bool interrupted() const { return m_interruptor->isInterrupted(); }

    std::shared_ptr<DatabaseInterruptorPrivate> m_interruptor;
};
} // namespace librarian
