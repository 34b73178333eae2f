// The aggregates a collection shows beside its tracks: the distinct values of
// each filter category over its tracks, and the totals of its tracks'
// lengths and file sizes, over every database the tracks come from.
#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

namespace librarian
{
namespace
{
constexpr int kFilterValuesStatement = 64;
constexpr int kKeyCategory = 4;
constexpr int kSumWithoutConnection = 106;
constexpr int kAttachedDatabaseGone = 22;

// The database's own ids of those universal ids it holds, in order, as the
// JSON array one bound parameter carries: a collection's ids never become
// part of a statement's text, and one parameter holds any number of them.
std::string localIdsOf(Database& database, const std::vector<int64_t>& ids)
{
    std::string json;
    for (const int64_t universal : ids) {
        const long long local = universal == -1 ? -1 : database.mappedId(universal);
        if (local == -1)
            continue;
        json += (json.empty() ? "[" : ",") + std::to_string(local);
    }
    return json.empty() ? json : json + "]";
}

const std::string kIdsOfParameter = " IN (SELECT value FROM json_each(?))";

// Steps the statement to its end, appending column 0 read as `type`.
int readValues(StatementInterface& statement, DatabaseValueType type, std::vector<DatabaseValue>& values)
{
    for (;;) {
        const int step = statement.executeForNextResult();
        if (step == result::NoRow)
            return result::Ok;
        if (step != result::Ok)
            return step;
        DatabaseValue value;
        if (const int rc = statement.getValue(type, 0, value); rc != result::Ok)
            return rc;
        values.push_back(std::move(value));
    }
}
} // namespace

int TrackCollection::queryFilterValues(MultipleDatabaseConnectionInterface& connection, int category,
                                       std::vector<DatabaseValue>& values) const
{
    values.clear();
    if (getTrackCount() == 0)
        return result::Ok;
    const TrackColumnRef column = trackColumnForSelector(category);
    const int flags = this->flags();
    const auto list = sourceList();
    const CategoryColumn* c = column.category;
    const bool metadataCategory =
        c && (c->storage == CategoryStorage::MetaData || c->storage == CategoryStorage::MetaDataInteger);

    // A collection of every track of one drive's library database takes
    // every value the database holds: no id list is needed. Only while
    // nothing narrows the collection, or it would offer values of tracks it
    // does not show.
    const bool wholeDatabase = (flags == MainDatabaseOfDrive || (flags == Crate && list && list->path.value().empty())) &&
        category != kKeyCategory && metadataCategory && searchTexts().empty() && !isFilterActive();
    const auto drive = wholeDatabase ? device() : nullptr;
    const auto database = drive ? drive->databaseWithFlags(DATABASE_TYPE_NORMAL) : nullptr;
    const auto metaData = database ? database->getMetaDataConnection() : nullptr;
    if (metaData) {
        const std::string key = std::string(c->table()) + "_" + c->valueColumn() + "_" + c->typeColumn() + "_" +
            std::to_string(c->typeNumber) + "_0";
        std::shared_ptr<StatementInterface> statement;
        if (const int rc = cachedOrPrepared(*metaData, key, kFilterValuesStatement,
                                            std::string("SELECT DISTINCT ") + c->valueColumn() + " FROM " +
                                                c->table() + " WHERE " + c->typeColumn() + " = ? ORDER BY " +
                                                c->valueColumn() + " ASC",
                                            statement);
            rc != result::Ok)
            return rc;
        if (!metaData->database())
            return kAttachedDatabaseGone;
        StatementLock lock(*statement);
        if (const int rc = statement->bindValues({static_cast<long long>(c->typeNumber)}); rc != result::Ok)
            return rc;
        return readValues(*statement, c->valueType(), values);
    }

    // Positions in a list and copies are no values to filter by.
    if (c && !metadataCategory)
        return result::Ok;
    const std::vector<int64_t> ids = snapshotTrackIds();
    const int bpmDecimals = m_librarian ? m_librarian->bpmDecimals() : 0;
    std::string sql;
    std::vector<DatabaseValue> parameters;
    const std::vector<AttachedDatabaseEntry> attached = connection.attachedEntries();
    for (const AttachedDatabaseEntry& entry : attached) {
        const auto attachedDatabase = entry.database.lock();
        if (!attachedDatabase)
            continue;
        const std::string localIds = localIdsOf(*attachedDatabase, ids);
        if (localIds.empty())
            continue;
        const std::string prefix = track::schemaPrefix(entry.alias);
        std::string select = sql.empty() ? "SELECT " : " UNION SELECT ";
        if (c) {
            const std::string value = std::string("t.") + c->valueColumn();
            select += value + " AS value, " + (c->isText() ? "UPPER(" + value + ")" : value) + " AS valueUpper FROM " +
                prefix + c->table() + " AS t WHERE t." + c->typeColumn() + " = " + std::to_string(c->typeNumber) +
                " AND t." + c->idColumn() + kIdsOfParameter;
        } else {
            std::string value = "t." + column.name;
            if (column.name == "drive") {
                // The drive's name is data: bound, never written into the text.
                value = "?";
                parameters.emplace_back(searchDriveName(attachedDatabase));
            } else if (column.name == "bpmAnalyzed") {
                value = "round( t.bpmAnalyzed , " + std::to_string(bpmDecimals) + " )";
            }
            const std::string upper = column.isText() && column.name != "drive" ? "UPPER( " + value + " )" : value;
            if (column.name == "drive")
                parameters.emplace_back(searchDriveName(attachedDatabase));
            select += value + " AS value, " + upper + " AS valueUpper FROM " + prefix + "Track t WHERE t.id" +
                kIdsOfParameter;
        }
        parameters.emplace_back(localIds);
        sql += select;
    }
    if (sql.empty())
        return result::Ok;
    sql += " GROUP BY value ORDER BY valueUpper ASC";
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = track::prepareWithValues(connection, sql, parameters, statement); rc != result::Ok)
        return rc;
    return readValues(*statement, c ? c->valueType() : column.type, values);
}

int TrackCollection::querySum(const std::vector<int64_t>& ids, const std::string& column, int64_t& sum) const
{
    if (getTrackCount() == 0)
        return result::Ok;
    // Only a plain column of Track can be summed; the name is checked
    // against the table before it goes into the text.
    const TrackColumnRef ref = trackColumnNamed(column);
    if (ref.isCategory() || ref.name != column || column == "drive")
        return result::LogicError;
    const auto connection = m_librarian ? m_librarian->leaseGeneralMultipleConnection() : nullptr;
    if (!connection)
        return kSumWithoutConnection;
    std::string sql;
    std::vector<DatabaseValue> parameters;
    size_t selects = 0;
    for (const AttachedDatabaseEntry& entry : connection->attachedEntries()) {
        const auto database = entry.database.lock();
        if (!database)
            return kAttachedDatabaseGone;
        const std::string localIds = localIdsOf(*database, ids);
        if (localIds.empty())
            continue;
        // UNION ALL: two databases with equal sums keep a row each.
        sql += std::string(selects ? " UNION ALL " : "") + "SELECT SUM(t." + column + ") FROM " +
            track::schemaPrefix(entry.alias) + "Track t WHERE t.id" + kIdsOfParameter;
        parameters.emplace_back(localIds);
        ++selects;
    }
    if (selects == 0) {
        sum = 0;
        return result::Ok;
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = track::prepareWithValues(*connection, sql, parameters, statement); rc != result::Ok)
        return rc;
    int64_t total = 0;
    for (size_t i = 0; i < selects; ++i) {
        const int step = statement->executeForNextResult();
        if (step == result::NoRow)
            break;
        if (step != result::Ok)
            return step;
        long long part = 0;
        const int rc = statement->getInt64(0, part);
        if (rc == result::NullValue)
            continue;
        if (rc != result::Ok)
            return rc;
        total += part;
    }
    sum = total;
    return result::Ok;
}
} // namespace librarian
