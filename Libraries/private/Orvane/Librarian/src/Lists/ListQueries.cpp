#include "Librarian/src/Lists/ListRows.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>

namespace librarian
{
namespace
{
constexpr int kNoDatabaseTakesPart = 89;

bool takesPart(const std::shared_ptr<Database>& database,
               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included)
{
    return database && std::any_of(included.begin(), included.end(), [&](const auto& connection) {
               return connection && connection->database() == database;
           });
}
} // namespace

int List::findListIdsByPathInDatabases(MultipleDatabaseConnectionInterface& connection,
                                       const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
                                       int listType, const std::vector<std::string>& names, std::vector<int64_t>& ids,
                                       bool withListsBelow)
{
    const std::string path = joinListPath(names);
    const PreparedSearchText below = prepareSearchText(path);
    std::string pathCondition = "j.path = ?";
    if (withListsBelow)
        pathCondition = below.escape ? "j.path LIKE ? ESCAPE ?" : "j.path LIKE ?";
    const std::vector<AttachedDatabaseEntry> attached = connection.attachedEntries();
    std::string sql;
    std::vector<DatabaseValue> values;
    for (size_t n = 0; n < attached.size(); ++n) {
        if (!takesPart(attached[n].database.lock(), included))
            continue;
        if (!sql.empty())
            sql += " UNION ";
        // The part number is our own; the path and type are bound.
        sql += "SELECT j.id, " + std::to_string(n) + " AS SourceDatabase, UPPER(j.title) AS v FROM " +
               (attached[n].alias.empty() ? std::string() : attached[n].alias + ".") + tableName() +
               " AS j WHERE " + pathCondition + " AND j.type = ?";
        if (withListsBelow) {
            values.push_back(below.escaped + "%");
            if (below.escape)
                values.push_back(std::string(1, below.escape));
        } else {
            values.push_back(path);
        }
        values.push_back(listType);
    }
    if (sql.empty()) {
        LoggingObject::warning(connection)
            << "no database connection found to include in multi-connection.\ndatabases in multi connection:";
        int number = 0;
        for (const auto& entry : attached)
            if (const auto database = entry.database.lock())
                LoggingObject::warning(connection) << ++number << " - " << database->name();
        return kNoDatabaseTakesPart;
    }
    sql += " ORDER BY v ASC";

    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues(values); rc != result::Ok)
        return rc;
    int rc = result::Ok;
    while ((rc = statement->executeForNextResult()) == result::Ok) {
        long long localId = 0;
        int part = 0;
        if (const int read = statement->getInt64(0, localId); read != result::Ok)
            return read;
        if (const int read = statement->getInt(1, part); read != result::Ok)
            return read;
        if (part < 0 || static_cast<size_t>(part) >= attached.size())
            continue;
        if (const auto database = attached[static_cast<size_t>(part)].database.lock())
            ids.push_back(database->getUniversalListId(localId, listType));
    }
    return rc == result::NoRow ? result::Ok : rc;
}
} // namespace librarian
