#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/DatabaseVersion.h"

#include <string>
#include <vector>

namespace librarian
{
// The schema version every new file is created at.
inline DatabaseVersion newestSchemaVersion() { return DatabaseVersion(1, 18, 0); }

// What a new file of a schema type gets when no table registered its own
// steps: the Information table with its one row (a fresh UUID and the newest
// version), the pack table, the change log and its triggers.
std::vector<SchemaStep> defaultSchemaSteps(int schemaType);

int createInformationTable(DatabaseConnectionInterface& connection);
int insertInformationRow(DatabaseConnectionInterface& connection);
// The change log and pack tables of a drive's main library database (other
// kinds have none); librarian::exception 22 for a connection without a Database.
int ensureChangeLogTable(DatabaseConnectionInterface& connection);
int ensurePackTable(DatabaseConnectionInterface& connection);
// The triggers that record the id of every updated row of the watched tables
// present (Track, MetaData, MetaDataInteger; PerformanceData) in ChangeLog.
int createChangeLogTriggers(DatabaseConnectionInterface& connection);
std::string formatChangeLogTrigger(const std::string& suffix, const std::string& table,
                                   const std::string& changeLogTable, const std::string& changeLogColumn);
} // namespace librarian
