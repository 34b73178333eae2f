#pragma once

#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;
class Librarian;

// Text builders of the track queries: what a filter category is called in a
// result, how it is selected from one database and across several, the
// search condition on one column, the date display expression and the
// comparison clause. They run no statement, hold no lock, and write outside
// values only as "?" parameters.

// How a search shows dates, keys and tempos.
struct DisplaySettings
{
    std::string dateFormat = "%d/%m/%Y";
    // 0 to 4: the key notations of keyNumbersMatching.
    int keyNotation = 0;
    unsigned bpmDecimals = 0;
};

// The name a query gives a filter category (a track column selector):
// a plain column's own name ("dbUuid" for the drive), the category's name,
// or "col" and the number for a category without one.
std::string categoryAliasName(int category);
// The expression of a filter category inside one database's derived table
// (its MetaData and MetaDataInteger rows joined as m and mi and grouped by
// track); empty for list positions and the drive.
std::string categorySelectExpression(int category);
// "COALESCE(a.e, b.e) " over the schemas ("main" for an empty name); the
// expression itself for fewer than two.
std::string coalesceAcrossDatabases(const std::vector<std::string>& schemas, const std::string& expression);
// The pattern with the two texts for its two "%s"; std::invalid_argument
// carrying the pattern when it cannot be formatted.
std::string formatSqlText(const char* pattern, const std::string& first, const std::string& second);
// One search condition on one column for one text, written to `sql`; its
// parameter, if any, appended to `parameters`. Keys are matched by their
// names in the settings' notation (no parameter); other columns with LIKE.
void appendColumnSearchCondition(const std::string& text, const TrackColumnRef& column, const std::string& expression,
                                 const DisplaySettings& settings, std::ostream& sql,
                                 std::vector<DatabaseValue>& parameters);
// The key numbers (0 to 23) whose name in the notation contains the text,
// ignoring case, in decimal.
std::vector<std::string> keyNumbersMatching(const std::string& text, int notation);
// A date or date-time column shown in the library's formats in local time;
// any other column unchanged.
std::string dateDisplayExpression(const std::string& expression, const TrackColumnRef& column,
                                  const Librarian& librarian);
std::string comparisonClause(bool exact, const std::string& quote, char escape);
// Two references to the same Track column, or to the same category.
bool isSameColumn(const TrackColumnRef& a, const TrackColumnRef& b);
bool isSameCategoryColumn(const TrackColumnRef& a, const TrackColumnRef& b);

// The metadata a track takes up: the characters (or digits) of every value
// of its Track row and its category rows, a missing value counting as "0".
// 9 when the track has no row; `size` is 0 after every failure. The
// statement is kept in the connection's cache.
int queryTrackDataSize(int64_t trackId, DatabaseConnectionInterface& connection, int64_t& size);
} // namespace librarian
