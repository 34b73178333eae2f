#include "Librarian/src/Database/DatabaseConnection.h"

#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
int cachedOrPrepared(DatabaseConnectionInterface& connection, const std::string& key, int number,
                     const std::string& sql, std::shared_ptr<StatementInterface>& out)
{
    out = connection.cachedStatement(key, number);
    if (out)
        return result::Ok;
    if (const int rc = connection.prepare(sql, out); rc != result::Ok)
        return rc;
    if (!out)
        return result::NoStatement;
    connection.cacheStatement(key, number, out);
    return result::Ok;
}
} // namespace librarian
