#pragma once

#include "Librarian/src/Database/DatabaseValue.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// How the schema migration steps change a database: add columns, copy rows,
// drop and rename schema objects. Table and column names are the library's
// own identifiers, never text from a drive. Results are library codes.
class DatabaseAlterationHelperInterface
{
public:
    virtual ~DatabaseAlterationHelperInterface() = default;
    virtual int addTypedColumn(const std::string& table, const std::string& column, DatabaseValueType type) = 0;
    virtual int addColumnWithDefault(const std::string& table, const std::string& column,
                                     const DatabaseValue& defaultValue, DatabaseValueType type) = 0;
    virtual int addIndexedColumn(const std::string& table, const std::string& column, DatabaseValueType type) = 0;
    virtual int addUntypedColumnWithDefault(const std::string& table, const std::string& column,
                                            const DatabaseValue& defaultValue, bool createIndex) = 0;
    virtual int dropTable(const std::string& name) = 0;
    virtual int dropIndex(const std::string& name) = 0;
    virtual int renameTable(const std::string& oldName, const std::string& newName) = 0;
    virtual int copyRows(const std::string& source, const std::string& target,
                         const std::vector<std::string>& sourceColumns, const std::vector<std::string>& targetColumns,
                         bool orIgnore, const std::string& tail) = 0;
    virtual int dropView(const std::string& name) = 0;
    virtual int dropTrigger(const std::string& name) = 0;
};

// Over a connection that must outlive it, on the thread that holds it.
class DatabaseAlterationHelperSqlite : public DatabaseAlterationHelperInterface
{
public:
    explicit DatabaseAlterationHelperSqlite(DatabaseConnectionInterface* connection)
        : m_connection(connection)
    {
    }

    int addTypedColumn(const std::string& table, const std::string& column, DatabaseValueType type) override;
    int addColumnWithDefault(const std::string& table, const std::string& column, const DatabaseValue& defaultValue,
                             DatabaseValueType type) override;
    int addIndexedColumn(const std::string& table, const std::string& column, DatabaseValueType type) override;
    int addUntypedColumnWithDefault(const std::string& table, const std::string& column,
                                    const DatabaseValue& defaultValue, bool createIndex) override;
    int dropTable(const std::string& name) override;
    int dropIndex(const std::string& name) override;
    int renameTable(const std::string& oldName, const std::string& newName) override;
    int copyRows(const std::string& source, const std::string& target, const std::vector<std::string>& sourceColumns,
                 const std::vector<std::string>& targetColumns, bool orIgnore, const std::string& tail) override;
    int dropView(const std::string& name) override;
    int dropTrigger(const std::string& name) override;

    // 0 with exists set, or the failing code (90 for an empty name).
    int columnExists(const std::string& table, const std::string& column, bool& exists);

private:
    int run(const std::string& sql);

    DatabaseConnectionInterface* m_connection;
};

// " ON DELETE CASCADE ON UPDATE SET NULL" and so on: 0 none, 1 RESTRICT,
// 2 SET NULL, 3 SET DEFAULT, 4 CASCADE.
std::string foreignKeyActionsText(int onDelete, int onUpdate);
} // namespace librarian
