#include "Librarian/src/Search/ListRetrieval.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <algorithm>
#include <iostream>

namespace librarian
{
namespace
{
constexpr int kNoListCollection = 86;
constexpr int kInvalidListPath = 115;
constexpr int kRowOfNoDatabase = 89;
constexpr size_t kEntryBatch = 500;
constexpr int kPlayOrderOfPlaylist = 24;

// The lists a list's path names: the list alone, or with everything below it.
struct PathMatch
{
    std::string pattern;
    std::string escape;

    // "path LIKE ? [ESCAPE ?]" with its values appended.
    std::string condition(std::vector<DatabaseValue>& values) const
    {
        values.emplace_back(pattern);
        if (escape.empty())
            return "path LIKE ?";
        values.emplace_back(escape);
        return "path LIKE ? ESCAPE ?";
    }
};

PathMatch matchOf(const std::string& pathText, bool withSubLists)
{
    const PreparedSearchText prepared = prepareSearchText(pathText);
    PathMatch match;
    match.pattern = prepared.escaped + (withSubLists ? "%" : "");
    if (prepared.escape)
        match.escape = std::string(1, prepared.escape);
    return match;
}

// What a sort column adds to one database's select.
struct SortTerms
{
    std::string select;
    std::string joins;
    std::vector<DatabaseValue> selectValues;
    std::vector<DatabaseValue> joinValues;
    std::vector<std::string> orderBy;
    bool trackJoined = false;
};

SortTerms sortTermsOf(DatabaseConnectionInterface& dialect, const std::string& prefix, const OrderRequest& order,
                      const std::shared_ptr<Database>& database)
{
    SortTerms terms;
    int k = 0;
    for (const auto& [selector, direction] : order) {
        const TrackColumnRef column = trackColumnForSelector(selector);
        const std::string suffix = direction == 0 ? " ASC" : " DESC";
        const CategoryColumn* c = column.category;
        if (c && c->storage == CategoryStorage::ListTrackList) {
            terms.orderBy.push_back("trackNumber" + suffix);
            continue;
        }
        if (!c && column.name == "drive") {
            // The drive's name is data: bound, never written into the text.
            terms.select += ", ? AS drive";
            terms.selectValues.emplace_back(searchDriveName(database));
            terms.orderBy.push_back("drive" + suffix);
            continue;
        }
        const std::string name = "v" + std::to_string(++k);
        std::string value;
        if (c) {
            const std::string j = "j" + std::to_string(k);
            // Tracks without the value stay and sort as NULL, as in a search.
            terms.joins += " LEFT JOIN " + prefix + c->table() + " AS " + j + " ON " + j + "." + c->idColumn() +
                " = t.trackId";
            if (c->storage == CategoryStorage::CopiedTrack) {
                value = "( " + j + "." + c->valueColumn() + " IS NOT NULL)";
            } else {
                terms.joins += " AND " + j + "." + c->typeColumn() + " = ?";
                terms.joinValues.emplace_back(static_cast<long long>(c->typeNumber));
                value = j + "." + c->valueColumn();
            }
        } else {
            terms.trackJoined = true;
            value = column.name == "bpmAnalyzed" ? "COALESCE(jt.bpmAnalyzed,jt.bpm)" : "jt." + column.name;
        }
        if (column.isDate())
            value = dialect.sortableDateExpressionStart() + value + dialect.unixTimeExpressionEnd();
        else if (column.isDateTime())
            value = dialect.sortableDateTimeExpressionStart() + value + dialect.unixTimeExpressionEnd2();
        else if (column.isText())
            value = "UPPER(" + value + ")";
        terms.select += ", " + value + " AS " + name;
        terms.orderBy.push_back(name + suffix);
    }
    return terms;
}

} // namespace

int fetchListTracks(MultipleDatabaseConnectionInterface& connection, int listType,
                    const std::vector<std::string>& pathNames, bool isFolder, const IncludedConnections& included,
                    const OrderRequest& order, bool withSubLists, const std::shared_ptr<TrackCollection>& collection,
                    const DatabaseInterruptor& interruptor)
{
    if (!collection)
        return kNoListCollection;
    std::string pathText;
    try {
        pathText = List::joinListPath(pathNames);
    } catch (const exception&) {
        return kInvalidListPath;
    }
    const auto dialect = connection.mainConnection();
    if (!dialect)
        return result::NotOpen;
    const PathMatch match = matchOf(pathText, withSubLists);
    // A folder collects its lists' entries, and a crate holds a track once.
    const bool grouped = isFolder || listType == LIST_TYPE_CRATE;
    const FilterValueSet selection = withSubLists ? collection->getFilterSelection() : FilterValueSet();
    const auto librarian = dialect->librarian();
    const int bpmDecimals = librarian ? librarian->bpmDecimals() : 0;

    const std::vector<AttachedDatabaseEntry> attached = connection.attachedEntries();
    std::string sql;
    std::vector<DatabaseValue> values;
    std::vector<std::string> orderBy;
    for (size_t i = 0; i < attached.size(); ++i) {
        const auto database = attached[i].database.lock();
        if (!track::takesPart(database, included) || (database->databaseType() & DATABASE_TYPE_FILESYSTEM))
            continue;
        const std::string prefix = track::schemaPrefix(attached[i].alias);
        SortTerms terms = sortTermsOf(*dialect, prefix, order, database);
        if (orderBy.empty())
            orderBy = terms.orderBy;

        std::string conditions;
        std::vector<DatabaseValue> filterValues;
        for (const auto& [key, set] : selection) {
            const TrackColumnRef column = trackColumnForSelector(key);
            if (set.empty() || (!column.isCategory() && column.name == "drive"))
                continue;
            terms.trackJoined = terms.trackJoined || !column.isCategory();
            conditions += " AND " + track::filterCondition(prefix, column, {set.begin(), set.end()}, bpmDecimals,
                                                           filterValues, "jt", "t.trackId");
        }

        // The row number orders the entries by list, then by their number
        // in it; grouped, a track takes the place of its first entry.
        const std::string key = "t.listId << 32 | t.trackNumber";
        sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT t.trackId AS TrackId, " + std::to_string(i) +
            " AS SourceDatabase, " + (grouped ? "MIN(t.id)" : "t.id") + " AS EntryId, ROW_NUMBER() OVER(ORDER BY " +
            (grouped ? "MIN(" + key + ")" : key) + ") AS trackNumber" + terms.select + " FROM " + prefix +
            "ListTrackList AS t";
        if (terms.trackJoined)
            sql += " INNER JOIN " + prefix + "Track AS jt ON jt.id = t.trackId";
        sql += terms.joins + " WHERE t.listType = ? AND t.listId IN ( SELECT id FROM " + prefix +
            "List WHERE type = ? AND ";
        values.insert(values.end(), terms.selectValues.begin(), terms.selectValues.end());
        values.insert(values.end(), terms.joinValues.begin(), terms.joinValues.end());
        values.emplace_back(static_cast<long long>(listType));
        values.emplace_back(static_cast<long long>(listType));
        sql += match.condition(values) + " )" + conditions;
        values.insert(values.end(), filterValues.begin(), filterValues.end());
        if (grouped)
            sql += " GROUP BY t.trackId";
    }
    if (sql.empty())
        return result::Ok;
    if (!orderBy.empty()) {
        sql += " ORDER BY ";
        for (const auto& term : orderBy)
            sql += term + ", ";
        // Equal keys of two drives come in the drives' order.
        sql += "SourceDatabase ASC";
    }

    std::shared_ptr<StatementInterface> statement;
    int rc = track::prepareWithValues(connection, sql, values, statement);
    std::vector<TrackCollectionEntry> batch;
    while (rc == result::Ok) {
        rc = statement->executeForNextResult();
        if (rc != result::Ok)
            break;
        long long local = 0;
        int index = 0;
        long long entryId = 0;
        int number = 0;
        if ((rc = statement->getInt64(0, local)) != result::Ok || (rc = statement->getInt(1, index)) != result::Ok ||
            (rc = statement->getInt64(2, entryId)) != result::Ok || (rc = statement->getInt(3, number)) != result::Ok)
            break;
        const auto database = index >= 0 && static_cast<size_t>(index) < attached.size()
            ? attached[static_cast<size_t>(index)].database.lock()
            : nullptr;
        batch.push_back({database ? database->getUniversalTrackId(local) : -1, number, entryId});
        if (batch.size() >= kEntryBatch) {
            collection->appendEntries(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        collection->appendEntries(batch);
    if (rc != result::Ok && rc != result::NoRow)
        return rc;

    std::vector<int64_t> lists;
    if (const int listsRc =
            List::findListIdsByPathInDatabases(connection, included, listType, pathNames, lists, withSubLists);
        listsRc != result::Ok)
        return listsRc;
    collection->setShownListIds(std::move(lists));
    collection->setShownListPath(listType, pathNames);
    rc = collection->updateFilterValues(true, interruptor);
    return rc == result::NoRow ? result::Ok : rc;
}

int fetchListTracksWithSubLists(MultipleDatabaseConnectionInterface& connection, int listType,
                                const std::vector<std::string>& pathNames, bool isFolder,
                                const IncludedConnections& included, const OrderRequest& order,
                                const std::shared_ptr<TrackCollection>& collection,
                                const DatabaseInterruptor& interruptor)
{
    return fetchListTracks(connection, listType, pathNames, isFolder, included, order, true, collection, interruptor);
}

int fetchListTracksInListOrder(MultipleDatabaseConnectionInterface& connection, int listType,
                               const std::vector<std::string>& pathNames, bool isFolder,
                               const IncludedConnections& included, const std::shared_ptr<TrackCollection>& collection,
                               const DatabaseInterruptor& interruptor)
{
    return fetchListTracks(connection, listType, pathNames, isFolder, included, {{kPlayOrderOfPlaylist, 0}}, false,
                           collection, interruptor);
}

std::shared_ptr<TrackCollection> retrieveCrateTracks(Librarian& librarian, const List& list,
                                                     const IncludedConnections& included,
                                                     std::shared_ptr<TrackCollection> collection,
                                                     const DatabaseInterruptor& interruptor)
{
    if (!collection) {
        std::cerr << "Unable to pass result back, pointer was empty!" << std::endl;
        return nullptr;
    }
    collection->setFlags(collection->flags() | TrackCollection::Crate);
    collection->setSourceList(std::const_pointer_cast<List>(list.shared_from_this()));
    collection->setOrder({{kPlayOrderOfPlaylist, 0}});
    const auto lease = librarian.leaseGeneralMultipleConnection();
    const auto connection = lease ? InterruptableMultipleConnection::bindInterruptor(lease, interruptor) : nullptr;
    if (!connection) {
        LoggingObject::warning(librarian) << "Failed to retrieve multiple database connection";
        return collection;
    }
    std::vector<std::string> names;
    try {
        names = List::splitListPath(list.path.value());
    } catch (const exception& e) {
        LoggingObject::warning(librarian) << "Failure while retrieving tracks of crate. Error code: " << e.code;
        return collection;
    }
    const int rc = fetchListTracksInListOrder(*connection, list.type.value(), names, list.isFolder.value(), included,
                                              collection, interruptor);
    if (rc == result::Interrupted)
        LoggingObject::info(librarian) << "Retrieving tracks of crate was interrupted";
    else if (rc != result::Ok)
        LoggingObject::warning(librarian) << "Failure while retrieving tracks of crate. Error code: " << rc;
    return collection;
}

std::shared_ptr<TrackCollection> fetchCrateIntoCollection(const std::shared_ptr<List>& list, int databaseTypeMask,
                                                          std::shared_ptr<TrackCollection> collection,
                                                          const OrderRequest& order, DatabaseInterruptor& interruptor)
{
    if (!list)
        return nullptr;
    if (collection)
        collection->setSourceList(list);
    const auto librarian = list->getLibrarian();
    if (!librarian)
        return nullptr;
    return librarian->getTracksOfCrate(list->pathNames(), order, list->linkedDevices(), databaseTypeMask,
                                       std::move(collection), interruptor);
}

std::shared_ptr<TrackCollection> fetchCrateIntoCollectionIfCrate(const std::shared_ptr<List>& list,
                                                                 int databaseTypeMask,
                                                                 std::shared_ptr<TrackCollection> collection,
                                                                 const OrderRequest& order,
                                                                 DatabaseInterruptor& interruptor)
{
    if (!list || list->type.value() != LIST_TYPE_CRATE)
        return nullptr;
    return fetchCrateIntoCollection(list, databaseTypeMask, std::move(collection), order, interruptor);
}

int queryChildLists(MultipleDatabaseConnectionInterface& connection, const IncludedConnections& included,
                    const List& list, std::vector<std::shared_ptr<List>>& children)
{
    const std::vector<AttachedDatabaseEntry> attached = connection.attachedEntries();
    std::string sql;
    std::vector<DatabaseValue> values;
    for (size_t i = 0; i < attached.size(); ++i) {
        if (!track::takesPart(attached[i].database.lock(), included))
            continue;
        const std::string prefix = track::schemaPrefix(attached[i].alias);
        sql += std::string(sql.empty() ? "" : " UNION ") +
            "SELECT id, type, title, path, isFolder, trackCount, ordering, isExplicitlyExported, " +
            std::to_string(i) + " AS Database FROM " + prefix + "List INNER JOIN " + prefix +
            "ListParentList AS cpl ON id = cpl.listOriginId AND type = cpl.listOriginType WHERE cpl.listParentId != "
            "cpl.listOriginId AND cpl.listParentType = ? AND cpl.listParentId = ( SELECT id FROM " +
            prefix + "List WHERE path = ? AND type = ? )";
        values.emplace_back(static_cast<long long>(list.type.value()));
        values.emplace_back(list.path.value());
        values.emplace_back(static_cast<long long>(list.type.value()));
    }
    if (sql.empty())
        return result::Ok;
    // A child present on several drives comes once.
    sql = "SELECT * FROM (" + sql + ") GROUP BY path";
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = track::prepareWithValues(connection, sql, values, statement); rc != result::Ok)
        return rc;
    int step = result::Ok;
    while ((step = statement->executeForNextResult()) == result::Ok) {
        auto child = std::make_shared<List>();
        if (const int rc = child->assignFromRow(*statement); rc != result::Ok)
            return rc;
        int index = -1;
        if (const int rc = statement->getInt(8, index); rc != result::Ok)
            return rc;
        const auto database = index >= 0 && static_cast<size_t>(index) < attached.size()
            ? attached[static_cast<size_t>(index)].database.lock()
            : nullptr;
        if (!database)
            return kRowOfNoDatabase;
        bindLists(database, {child});
        children.push_back(std::move(child));
    }
    return step == result::NoRow ? result::Ok : step;
}
} // namespace librarian
