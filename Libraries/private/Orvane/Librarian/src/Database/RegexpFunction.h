#pragma once

struct sqlite3_context;
struct sqlite3_value;

namespace librarian
{
// The SQL function behind "text REGEXP pattern": 1 when the whole text matches
// the ECMAScript pattern (case-sensitive), 0 otherwise.
void regexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv);
} // namespace librarian
