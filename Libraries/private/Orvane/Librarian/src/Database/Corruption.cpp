#include "Librarian/src/Database/Corruption.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
void handleCorruption(StatementSqlite& statement, std::shared_ptr<Database> database)
{
    if (database) {
        if (const auto librarian = database->librarian())
            librarian->handleCorruptedDatabase(database);
        return;
    }
    std::vector<std::pair<int, std::shared_ptr<Database>>> collected;
    for (const auto& [schema, weak] : statement.databases())
        if (auto alive = weak.lock())
            collected.emplace_back(schema, std::move(alive));
    if (collected.empty()) {
        LoggingObject::warning(statement)
            << "Unable to handle error.  There are no database associated to the statement.";
        return;
    }
    const auto librarian = collected.front().second->librarian();
    if (!librarian) {
        LoggingObject::warning(statement) << "Unable to handle error. Database has no Librarian.";
        return;
    }
    if (statement.databases().size() == 1) {
        librarian->handleCorruptedDatabase(collected.front().second);
        return;
    }
    for (const auto& [schema, candidate] : collected) {
        if (schema != MetadataSchema && schema != PerformanceSchema)
            continue;
        const auto connection =
            schema == MetadataSchema ? candidate->getMetaDataConnection() : candidate->getPerformanceConnection();
        if (connection && connection->checkIntegrity() != result::Ok)
            librarian->handleCorruptedDatabase(candidate);
    }
}
} // namespace librarian
