#pragma once

#include "Librarian/src/Columns/TrackCategories.h"
#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace librarian
{
class Database;
class DatabaseConnectionInterface;
class Device;
class MultipleDatabaseConnectionInterface;
class StatementInterface;
class TrackRow;

// One column of the track as searches, filters and orderings see it: a
// column of the Track table or a category attribute in a side table.
struct TrackColumnRef
{
    std::string name;
    const CategoryColumn* category = nullptr;
    DatabaseValueType type = DatabaseValueType::Int64;
    bool nullable = false;

    bool isCategory() const { return category != nullptr; }
    bool isText() const { return category ? category->isText() : type == DatabaseValueType::String; }
    bool isDate() const { return category && category->isDate(); }
    bool isDateTime() const { return category && category->isDateTime(); }
    bool exactMatch() const { return category && category->exactMatch; }
};

// The Track table's column of that name, or the category attribute of that
// name; an unknown name gives the "id" column.
TrackColumnRef trackColumnNamed(const std::string& name);
// The column of a track column selector (0 title, 1 artist, ... 34
// isBeatGridLocked); 26, 33 and unknown numbers give "id".
TrackColumnRef trackColumnForSelector(int selector);
// The name a search shows and orders by for a database's drive ("Main
// drive" for the unit's own); empty when no drive holds it.
std::string searchDriveName(const std::shared_ptr<Database>& database);
// What a search field looks into: the file name and the text attributes
// people name tracks by, and the musical key.
std::vector<TrackColumnRef> defaultSearchColumns();

// A user text made ready for LIKE: "%" and "_" escaped so that they match
// themselves, and the pattern that finds the text anywhere in a value.
struct PreparedSearchText
{
    char escape = 0;
    std::string escaped;
    std::string pattern;
};
PreparedSearchText prepareSearchText(const std::string& text);

// The words of a search field: split at blanks, empty words dropped.
std::vector<std::string> splitSearchWords(const std::string& text);

// Stored key values (0 to 23 along the circle of fifths: 0 C, 1 Am, 2 G, ...)
// whose name equals the text, ignoring case and blanks around it ("Am", "F#",
// "Bbm").
std::vector<int> matchingKeys(const std::string& text);

// A key value to look for, as the change-log and category lookups bind it:
// `kind` is always 0, `value` the stored key value in decimal.
struct KeySearchTerm
{
    int kind = 0;
    std::string value;
};
// The keys whose display name contains the text, ignoring case and the
// blanks around it ("m" finds every minor key), in key order. The library
// shows keys in one notation, so the database does not change the names yet.
std::vector<KeySearchTerm> keySearchTerms(const std::string& text, const Database& database);
const char* keyName(int key);

struct TrackSearchRequest
{
    // Every text must be found in at least one of the columns.
    std::vector<std::string> texts;
    std::vector<TrackColumnRef> columns;
    OrderRequest order;
    TrackCollection::FilterMap filters;
    // Tracks that belong to other libraries are shown only when asked for.
    bool includeExternalTracks = false;
    // Only these universal ids take part when set.
    bool restrict = false;
    std::vector<int64_t> restrictTo;
    // Decimals of the analysed BPM as shown (and searched).
    int bpmDecimals = 1;
    // A crate list (Craylists) kept on this drive: only its tracks take part,
    // numbered from 1 at the head of its entry chain; the play-order sort
    // keys (24, 25) order by that number.
    int64_t craylistId = -1;
    std::shared_ptr<Device> craylistDrive;
    bool listOrdered() const { return craylistId != -1 && craylistDrive != nullptr; }
    // A List row (1 playlist, 2 history, 3 prepare list, 4 crate) of the
    // searched databases: only its entries take part, and the play-order
    // sort keys (24, 25) order by their track numbers in it.
    int64_t listId = -1;
    int listType = 0;
    bool listBound() const { return listId != -1 && !listOrdered(); }
};

// The statement of one search: its text and the values bound to its
// placeholders, in order. Database aliases, drive paths and user texts never
// become part of the text other than as quoted identifiers or bound values.
struct TrackSearchStatement
{
    std::string sql;
    std::vector<DatabaseValue> values;
};

// Codes besides those of the statements: 86 no result collection, 90 texts
// but no column to look for them in.
namespace track
{
// Whether the database is the database of one of the connections.
bool takesPart(const std::shared_ptr<Database>& database,
               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections);
// What goes before a table name of an attached database: its quoted alias
// and a dot; nothing for the main database (empty alias).
std::string schemaPrefix(const std::string& alias);
// Prepares the statement and binds the values at 1..n; 24 when the
// connection gives no statement.
int prepareWithValues(MultipleDatabaseConnectionInterface& connection, const std::string& sql,
                      const std::vector<DatabaseValue>& values, std::shared_ptr<StatementInterface>& out);

// The condition that one filter selection puts on the tracks of one
// database: a value among the selected ones, where a NULL value in the set
// stands for a track without the value (no row, or a row holding NULL).
// `trackAlias` names the Track table, `trackId` the expression of the
// track's id; the selected values are appended to `values`.
std::string filterCondition(const std::string& prefix, const TrackColumnRef& column,
                            const std::vector<DatabaseValue>& set, int bpmDecimals, std::vector<DatabaseValue>& values,
                            const std::string& trackAlias, const std::string& trackId);

// The statement for the databases of `connection` that one of
// `connections` belongs to; 24 when none takes part.
int buildSearchStatement(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                         const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                         TrackSearchStatement& out);

// Finds the tracks of all taking-part databases as one ordered list of
// universal ids, handed to `result` 50 rows first, then 500 at a time.
int findAllContainingText(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                          const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                          const std::shared_ptr<TrackCollection>& result);
// The same over the attached databases whose type shares a bit with the mask (all with 0).
int findAllContainingText(MultipleDatabaseConnectionInterface& connection, const TrackSearchRequest& request,
                          int databaseTypeMask, const std::shared_ptr<TrackCollection>& result);

// Every track of the attached databases ordered by the keys alone: a
// statement over the Track tables that needs no Librarian. File-system
// databases take part only when one of `connections` is one.
int buildPlainOrderStatement(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                             const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                             TrackSearchStatement& out);

// Every track of the taking-part databases in the requested order. When the
// first attached database is gone or no Librarian holds it any more, the
// statement above lists them instead.
int findAllWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                                    const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                                    const std::shared_ptr<TrackCollection>& result);
int findAllWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection, const OrderRequest& order,
                                    int databaseTypeMask, const std::shared_ptr<TrackCollection>& result);

// Conditions on the Track rows of one database.
enum ComparisonOperator
{
    Less = 0,
    LessOrEqual = 1,
    Equal = 2,
    NotEqual = 3,
    Greater = 4,
    GreaterOrEqual = 5,
    Like = 6
};
const char* comparisonOperatorText(int op);

struct Condition
{
    TrackColumnRef column;
    int op = Equal;
    DatabaseValue value;
};
struct Ordering
{
    TrackColumnRef column;
    int order = 0;
};

// 1 joins the conditions with OR, anything else with AND. `schemaName` is the
// alias of an attached database, empty for the connection's main one.
int prepareQuery(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions, int combination,
                 const std::vector<Ordering>& orderings, std::shared_ptr<StatementInterface>& out,
                 const std::string& schemaName = std::string());
// Appends a new TrackRow (plain columns only) per matching row; rows read
// before a failure stay in `out`.
int query(DatabaseConnectionInterface& connection, const std::vector<Condition>& conditions, int combination,
          const std::vector<Ordering>& orderings, std::vector<std::shared_ptr<TrackRow>>& out,
          const std::string& schemaName = std::string());

// The SQL text of an identifier in double quotes, inner quotes doubled.
std::string quoteIdentifier(const std::string& name);
} // namespace track
} // namespace librarian
