#include "Librarian/src/Columns/TrackCategories.h"

#include "Librarian/src/Columns/ColumnRegistry.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/ResultCodes.h"

namespace librarian
{
namespace
{
constexpr int kReadStatement = 34;
constexpr int kReadDateStatement = 35;
constexpr int kReadDateTimeStatement = 36;
constexpr int kWriteStatement = 37;
constexpr int kInsertNewStatement = 38;

using K = CategoryKind;
using S = CategoryStorage;

const std::vector<CategoryColumn>& table()
{
    static const std::vector<CategoryColumn> columns = [] {
        std::vector<CategoryColumn> c = {
            {73, "title", K::Text, S::MetaData, 1, true, false},
            {74, "artist", K::Text, S::MetaData, 2, true, false},
            {75, "album", K::Text, S::MetaData, 3, true, false},
            {76, "genre", K::Text, S::MetaData, 4, true, false},
            {77, "comment", K::Text, S::MetaData, 5, true, false},
            {78, "label", K::Text, S::MetaData, 6, true, false},
            {79, "composer", K::Text, S::MetaData, 7, true, false},
            {80, "remixer", K::Text, S::MetaData, 8, true, false},
            {81, "key", K::Int, S::MetaDataInteger, 4, true, true},
            {82, "rating", K::Int, S::MetaDataInteger, 5, true, false},
            {83, "textCategory9", K::Text, S::MetaData, 9, false, false},
            {106, "lengthText", K::Text, S::MetaData, 10, false, false},
            {84, "timeLastPlayed", K::DateTime, S::MetaDataInteger, 1, true, false},
            {85, "trackPlayed", K::Bool, S::MetaData, 12, true, false},
            {86, "fileType", K::Text, S::MetaData, 13, true, false},
            {88, "isAnalyzed", K::Bool, S::MetaData, 15, true, false},
            {89, "dateCreated", K::Date, S::MetaDataInteger, 2, true, false},
            {90, "dateAdded", K::Date, S::MetaDataInteger, 3, true, false},
            {91, "isAvailable", K::Bool, S::MetaData, 16, true, false},
            {92, "hasMetadataOfPackedTrackChanged", K::Bool, S::MetaDataInteger, 6, true, false},
            {93, "hasPerfomanceDataOfPackedTrackChanged", K::Bool, S::MetaDataInteger, 8, true, false},
            {94, "timeCategory7", K::DateTime, S::MetaDataInteger, 7, false, false},
            {95, "timeCategory9", K::DateTime, S::MetaDataInteger, 9, false, false},
            {96, "playedIndicator", K::Int64, S::MetaDataInteger, 10, false, false},
            {97, "flagCategory11", K::Bool, S::MetaDataInteger, 11, false, false},
            {102, "isQrl5400Compatible", K::Int, S::MetaDataInteger, 12, true, false},
            {87, "source", K::Text, S::MetaData, 17, true, false},
            {98, "playlistPlayOrder", K::Int, S::ListTrackList, 0, true, false},
            {99, "preparelistPlayOrder", K::Int, S::ListTrackList, 0, true, false},
            {100, "isPacked", K::Bool, S::CopiedTrack, 0, true, false},
            {104, "directory", K::Text, S::MetaData, 14, true, false},
        };
        for (const auto& column : c)
            registerReferenceColumn(schemaDataColumn(column.columnId), "Track", "id", column.table(),
                                    column.idColumn(), column.typeColumn(), column.valueColumn(), true);
        return c;
    }();
    return columns;
}

// The category is bound as an int for the side tables keyed by a type
// number, as a 64-bit list id otherwise.
DatabaseValue categoryBinding(const CategoryColumn& column)
{
    if (column.storage == S::MetaData || column.storage == S::MetaDataInteger)
        return static_cast<int>(column.typeNumber);
    return column.typeNumber;
}

DatabaseValue absentValue(CategoryKind kind)
{
    switch (kind) {
    case K::Text:
        return std::string();
    case K::Int:
        return 0;
    case K::Bool:
        return false;
    default:
        return 0LL;
    }
}

bool sameKind(CategoryKind kind, const DatabaseValue& value)
{
    return valueTypeCode(value) == valueTypeCode(absentValue(kind));
}
} // namespace

const char* CategoryColumn::table() const
{
    switch (storage) {
    case S::MetaData:
        return "MetaData";
    case S::MetaDataInteger:
        return "MetaDataInteger";
    case S::ListTrackList:
        return "ListTrackList";
    case S::CopiedTrack:
        break;
    }
    return "CopiedTrack";
}

const char* CategoryColumn::idColumn() const
{
    return storage == S::MetaData || storage == S::MetaDataInteger ? "id" : "trackId";
}

const char* CategoryColumn::typeColumn() const
{
    switch (storage) {
    case S::MetaData:
    case S::MetaDataInteger:
        return "type";
    case S::ListTrackList:
        return "listId";
    case S::CopiedTrack:
        break;
    }
    return "trackId";
}

const char* CategoryColumn::valueColumn() const
{
    switch (storage) {
    case S::MetaData:
        return "text";
    case S::MetaDataInteger:
        return "value";
    case S::ListTrackList:
        return "trackNumber";
    case S::CopiedTrack:
        break;
    }
    return "trackId";
}

DatabaseValueType CategoryColumn::valueType() const
{
    switch (kind) {
    case K::Text:
        return DatabaseValueType::String;
    case K::Int:
        return DatabaseValueType::Int;
    case K::Bool:
        return DatabaseValueType::Bool;
    default:
        return DatabaseValueType::Int64;
    }
}

const std::vector<CategoryColumn>& trackCategoryColumns() { return table(); }

const CategoryColumn* categoryColumnById(int columnId)
{
    for (const auto& column : table())
        if (column.columnId == columnId)
            return &column;
    return nullptr;
}

const CategoryColumn* categoryColumnByName(const std::string& attribute)
{
    for (const auto& column : table())
        if (attribute == column.attribute)
            return &column;
    return nullptr;
}

CategoryValue::CategoryValue(const CategoryColumn& column)
    : m_column(&column)
    , m_value(absentValue(column.kind))
{
}

int CategoryValue::set(const DatabaseValue& value)
{
    if (!sameKind(m_column->kind, value))
        return result::WrongValueType;
    if (m_column->isText()) {
        const bool empty = std::get<std::string>(value).empty();
        if (value != m_value) {
            m_value = value;
            m_modified = true;
        }
        m_null = empty;
        return result::Ok;
    }
    // The held value given again changes nothing; a NULL member takes it
    // (0 is a key, a rating, a time), or key C could never be stored.
    if (value == m_value && !m_null)
        return result::Ok;
    m_value = value;
    m_modified = true;
    m_null = false;
    return result::Ok;
}

int CategoryValue::assignFromDatabaseValue(const DatabaseValue& value)
{
    if (librarian::isNull(value)) {
        m_null = true;
        return result::Ok;
    }
    if (!sameKind(m_column->kind, value)) {
        if (!m_column->isText())
            m_value = absentValue(m_column->kind);
        return result::WrongValueType;
    }
    m_value = value;
    m_null = m_column->isText() && std::get<std::string>(value).empty();
    return result::Ok;
}

void CategoryValue::takeOver(const CategoryValue& other)
{
    if (m_null == other.m_null && (m_null || m_value == other.m_value))
        return;
    m_value = other.m_value;
    m_null = other.m_null;
    m_display = other.m_display;
    m_modified = true;
}

int CategoryValue::load(DatabaseConnectionInterface& connection, long long trackId)
{
    const CategoryColumn& c = *m_column;
    const char* prefix = c.isDate() ? "ValueDateReferenceWithCategory "
        : c.isDateTime()            ? "ValueTimeReferenceWithCategory "
                                    : "ValueReferenceWithCategoryBase ";
    const int number = c.isDate() ? kReadDateStatement : c.isDateTime() ? kReadDateTimeStatement : kReadStatement;
    const std::string key =
        std::string(prefix) + c.valueColumn() + " " + c.table() + " " + c.idColumn() + " " + c.typeColumn();
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, number);
    if (!statement) {
        std::string sql = std::string("SELECT ") + c.valueColumn();
        if (c.isDate())
            sql += ", " + connection.displayDateExpression(c.valueColumn());
        else if (c.isDateTime())
            sql += ", " + connection.displayDateTimeExpression(c.valueColumn());
        sql += std::string(" FROM ") + c.table() + " WHERE " + c.idColumn() + " = ? AND " + c.typeColumn() + " = ?";
        if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
            return rc;
        if (!statement)
            return result::NoStatement;
        connection.cacheStatement(key, number, statement);
    }
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({trackId, categoryBinding(c)}); rc != result::Ok)
        return rc;
    const int step = statement->executeForNextResult();
    if (step == result::NoRow) {
        if (c.isDate() || c.isDateTime()) {
            m_value = 0LL;
            m_display.clear();
            return result::Ok;
        }
        return assignFromDatabaseValue(absentValue(c.kind));
    }
    if (step != result::Ok)
        return step;
    if (c.isDate() || c.isDateTime()) {
        DatabaseValue time;
        if (statement->getValue(DatabaseValueType::Int64, 0, time) == result::Ok)
            assignFromDatabaseValue(time);
        DatabaseValue shown;
        const int rc = statement->getValue(c.isDate() ? DatabaseValueType::Date : DatabaseValueType::Time, 1, shown);
        if (rc != result::Ok)
            return rc;
        if (const auto* text = std::get_if<std::string>(&shown))
            m_display = *text;
        else if (librarian::isNull(shown))
            m_display.clear();
        else
            return result::WrongValueType;
        return result::Ok;
    }
    DatabaseValue read;
    int rc = statement->getValue(c.valueType(), 0, read);
    if (rc == result::WrongValueType) {
        rc = statement->getValue(DatabaseValueType::Null, 0, read);
        if (rc == result::Ok)
            m_null = true;
        return rc;
    }
    if (rc != result::Ok)
        return rc;
    return assignFromDatabaseValue(read);
}

namespace
{
std::string storeKey(CategoryStorage storage)
{
    CategoryColumn c{0, "", CategoryKind::Int, storage, 0, false, false};
    return std::string("ValueReferenceWithCategoryBase ") + c.table() + " " + c.idColumn() + " " + c.typeColumn() +
        " " + c.valueColumn();
}
} // namespace

int CategoryValue::store(DatabaseConnectionInterface& connection, long long trackId) const
{
    return write(connection, trackId, false);
}

int CategoryValue::storeForNewTrack(DatabaseConnectionInterface& connection, long long trackId) const
{
    return write(connection, trackId, true);
}

int CategoryValue::write(DatabaseConnectionInterface& connection, long long trackId, bool newTrack) const
{
    const CategoryColumn& c = *m_column;
    // One key per storage table, spelled once rather than on every write.
    static const std::string keys[] = {storeKey(CategoryStorage::MetaData), storeKey(CategoryStorage::MetaDataInteger),
                                       storeKey(CategoryStorage::ListTrackList), storeKey(CategoryStorage::CopiedTrack)};
    const std::string& key = keys[static_cast<int>(c.storage)];
    const int number = newTrack ? kInsertNewStatement : kWriteStatement;
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, number);
    if (!statement) {
        // A plain INSERT may change one row only, so SQLite keeps no statement
        // journal for it: REPLACE would copy every index page it touches.
        const std::string sql = std::string(newTrack ? "INSERT INTO " : "INSERT OR REPLACE INTO ") + c.table() +
            " ( " + c.idColumn() + ", " + c.typeColumn() + ", " + c.valueColumn() + ") VALUES (?, ?, ?)";
        if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
            return rc;
        if (!statement)
            return result::NoStatement;
        connection.cacheStatement(key, number, statement);
    }
    StatementLock lock(*statement);
    return statement->executeWithValues(
        {trackId, categoryBinding(c), m_null ? DatabaseValue(NullValue()) : m_value});
}

std::vector<CategoryValue> makeTrackCategoryValues()
{
    std::vector<CategoryValue> values;
    values.reserve(table().size());
    for (const auto& column : table())
        values.emplace_back(column);
    return values;
}
} // namespace librarian
