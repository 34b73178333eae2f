#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/DatabaseVersion.h"

#include <vector>

namespace librarian
{
// The schema version every new file is created at.
inline DatabaseVersion newestSchemaVersion() { return DatabaseVersion(1, 18, 0); }

// What a new file of a schema type gets when no table registered its own
// steps: the Information table with its one row (a fresh UUID and the newest
// version) and the change log.
std::vector<SchemaStep> defaultSchemaSteps(int schemaType);

int createInformationTable(DatabaseConnectionInterface& connection);
int insertInformationRow(DatabaseConnectionInterface& connection);
int createChangeLogTable(DatabaseConnectionInterface& connection);
} // namespace librarian
