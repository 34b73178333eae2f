#pragma once

#include <memory>

namespace librarian
{
class Database;
class StatementSqlite;

// SQLite called a file corrupt or not a database: tells the Librarian of the
// database concerned. Without a Database the statement's own list is searched
// (the one whose integrity check fails is reported).
void handleCorruption(StatementSqlite& statement, std::shared_ptr<Database> database);
} // namespace librarian
