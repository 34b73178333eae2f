#pragma once

#include "Librarian/src/Database/DatabaseValue.h"

#include <string>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// Most descriptive attributes of a track are rows of a side table keyed by the
// track's id and a fixed type number, not columns of Track: texts in MetaData,
// integers, flags and dates in MetaDataInteger.
enum class CategoryKind
{
    Text,
    Int,
    Int64,
    Bool,
    Date,
    DateTime
};

enum class CategoryStorage
{
    MetaData,
    MetaDataInteger,
    ListTrackList,
    CopiedTrack
};

struct CategoryColumn
{
    int columnId;
    const char* attribute;
    CategoryKind kind;
    CategoryStorage storage;
    long long typeNumber;
    bool searchable;
    // Matched by equality rather than LIKE (the musical key).
    bool exactMatch;

    const char* table() const;
    const char* idColumn() const;
    const char* typeColumn() const;
    const char* valueColumn() const;
    bool isDate() const { return kind == CategoryKind::Date; }
    bool isDateTime() const { return kind == CategoryKind::DateTime; }
    bool isText() const { return kind == CategoryKind::Text; }
    DatabaseValueType valueType() const;
};

// The 31 category members of a track, by column id; registering their column
// information on first use.
const std::vector<CategoryColumn>& trackCategoryColumns();
const CategoryColumn* categoryColumnById(int columnId);
const CategoryColumn* categoryColumnByName(const std::string& attribute);

// One category attribute of one track in memory: its value, whether it is
// NULL, and whether it was set since it was last written.
class CategoryValue
{
public:
    explicit CategoryValue(const CategoryColumn& column);

    const CategoryColumn& column() const { return *m_column; }
    bool isNull() const { return m_null; }
    bool isModified() const { return m_modified; }
    void clearModified() { m_modified = false; }
    const DatabaseValue& value() const { return m_value; }
    // Dates and times rendered by the database with the Librarian's formats.
    const std::string& displayText() const { return m_display; }

    // An empty text is NULL. Another kind than the member's is refused (2).
    int set(const DatabaseValue& value);
    // What a read delivers; never marks the member modified.
    int assignFromDatabaseValue(const DatabaseValue& value);
    // Takes the other member's value when it differs, marked modified; an
    // equal value leaves this member and its flag alone.
    void takeOver(const CategoryValue& other);

    // Reads the member's row; no row gives the absent value (empty text,
    // 0, false) and 0.
    int load(DatabaseConnectionInterface& connection, long long trackId);
    // INSERT OR REPLACE of the member's row; a NULL member is written as a
    // row holding NULL.
    int store(DatabaseConnectionInterface& connection, long long trackId) const;
    // The row of a track written just now, which has none yet: a row already
    // there fails (a constraint code) instead of being replaced.
    int storeForNewTrack(DatabaseConnectionInterface& connection, long long trackId) const;

private:
    int write(DatabaseConnectionInterface& connection, long long trackId, bool newTrack) const;

    const CategoryColumn* m_column;
    DatabaseValue m_value;
    bool m_null = true;
    bool m_modified = false;
    std::string m_display;
};

// The values of a track's category members in trackCategoryColumns() order.
std::vector<CategoryValue> makeTrackCategoryValues();
} // namespace librarian
