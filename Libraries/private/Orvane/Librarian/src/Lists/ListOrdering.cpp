#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListSql.h"
#include "Librarian/src/Metadata/RowWriter.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <algorithm>

namespace librarian
{
namespace
{
constexpr int kUpdateNumberStatement = 56;
constexpr int kShiftOrderingStatement = 65;
constexpr int kOrderingStatement = 70;
constexpr int kAppendTrackGone = 59;
constexpr int kOrderingNoLibrarian = 44;

// Every List row the statement selects, in its order, bound to the
// connection's database and librarian.
int selectOrderingLists(DatabaseConnectionInterface& connection, const std::string& key, int number, const std::string& sql,
                const std::vector<DatabaseValue>& values, std::vector<std::shared_ptr<List>>& out)
{
    const int rc = listsql::forEachRow(connection, key, number, sql, values, [&](StatementInterface& statement) {
        auto list = std::make_shared<List>();
        if (const int read = list->assignFromRow(statement); read != result::Ok)
            return read;
        out.push_back(std::move(list));
        return result::Ok;
    });
    if (rc != result::Ok)
        return rc;
    return bindLists(connection.database(), out);
}
} // namespace

int bindLists(const std::shared_ptr<Database>& database, const std::vector<std::shared_ptr<List>>& lists)
{
    if (!database)
        return listresult::DatabaseGone;
    for (const auto& list : lists) {
        if (!list)
            continue;
        list->setDatabase(database);
        list->setLibrarian(database->librarian());
    }
    return result::Ok;
}

int deleteRowsByKeys(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& keyColumns,
                     const std::vector<std::vector<DatabaseValue>>& tuples)
{
    if (keyColumns.empty() || tuples.empty())
        return result::Ok;
    std::string tuple;
    for (const AbstractValue* column : keyColumns)
        tuple += (tuple.empty() ? "" : " AND ") + column->columnName() + " = ?";
    std::string sql = "DELETE FROM " + keyColumns.front()->tableName() + " WHERE ";
    std::vector<DatabaseValue> values;
    for (size_t i = 0; i < tuples.size(); ++i) {
        if (tuples[i].size() != keyColumns.size())
            return result::LogicError;
        sql += (i == 0 ? " ( " : " OR  ( ") + tuple + " ) ";
        values.insert(values.end(), tuples[i].begin(), tuples[i].end());
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = connection.prepare(sql, statement); rc != result::Ok)
        return rc;
    {
        StatementLock lock(*statement);
        if (const int rc = statement->executeWithValues(values); rc != result::Ok)
            return rc;
    }
    connection.markVacuumPending();
    return result::Ok;
}

int List::refreshOrdering()
{
    const auto database = m_database.lock();
    const auto connection = database ? database->getMetaDataConnection() : nullptr;
    if (!connection)
        return result::Ok;
    std::vector<std::shared_ptr<List>> rows;
    if (const int rc = selectOrderingLists(*connection, tableName(), kOrderingStatement,
                                   listsql::kSelectList + "WHERE id = ? AND type = ?", {id.value(), type.value()}, rows);
        rc != result::Ok)
        return rc;
    if (rows.size() != 1)
        return listresult::RowNotFoundOnce;
    const auto librarian = connection->librarian();
    if (!librarian)
        return kOrderingNoLibrarian;
    ordering.set(rows.front()->ordering.value());
    listsql::notifyAfterCommit(*librarian, *connection, ListNotification::OrderChanged{getUniversalId()});
    return result::Ok;
}

int List::shiftOrdering(DatabaseConnectionInterface& connection, int listType, int amount, int from, int to)
{
    const bool bounded = to != -1;
    std::vector<DatabaseValue> range{listType, from};
    if (bounded)
        range.push_back(to);
    const std::string bound = bounded ? " AND ordering <= ?" : "";
    const std::string key = tableName() + (bounded ? "_WITH_END_ORDERING" : "_WITHOUT_END_ORDERING");
    std::vector<std::shared_ptr<List>> moved;
    if (const int rc = selectOrderingLists(connection, key, kOrderingStatement,
                                   listsql::kSelectList + "WHERE type = ? AND ordering >= ?" + bound, range, moved);
        rc != result::Ok)
        return rc;
    std::vector<DatabaseValue> values{amount};
    values.insert(values.end(), range.begin(), range.end());
    if (const int rc = listsql::execute(connection, key, kShiftOrderingStatement,
                                        "UPDATE List SET ordering = ordering + ? WHERE type = ? AND ordering >= ?" +
                                            bound,
                                        values);
        rc != result::Ok)
        return rc;
    for (const auto& list : moved)
        list->refreshOrdering();
    return result::Ok;
}

int List::appendTrackEntry(int64_t universalTrackId, int /*playTime*/)
{
    const auto database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    if (!database->containsTrack(universalTrackId))
        return listresult::TrackNotInDatabase;
    const auto connection = database->getMetaDataConnection();
    if (!connection)
        return listresult::NoConnection;
    const auto track = database->getTrack(universalTrackId);
    if (!track)
        return kAppendTrackGone;

    ListTrackList entry;
    entry.listId.set(id.value());
    entry.listType.set(type.value());
    entry.trackId.set(track->id.value());
    if (track->isExternalTrack.value()) {
        entry.trackIdInOriginDatabase.set(track->idTrackInExternalDatabase.value());
        entry.databaseUuid.set(track->uuidOfExternalDatabase.value());
    } else {
        entry.trackIdInOriginDatabase.set(track->id.value());
        entry.databaseUuid.set(database->uuid());
    }
    entry.trackNumber.set(0);
    if (const int rc = entry.writeRow(*connection); rc != result::Ok)
        return rc;

    const auto librarian = m_librarian.lock();
    if (!librarian)
        return listresult::LibrarianGone;
    postTrackCountChanged(*connection);
    postTracksAdded(*connection, {universalTrackId}, -1);
    return result::Ok;
}

int List::updateAfterTrackRemoval()
{
    const auto database = m_database.lock();
    const auto connection = database ? database->getMetaDataConnection() : nullptr;
    if (!connection)
        return listresult::DatabaseGone;
    if (const int rc = renumberTracks(); rc != result::Ok)
        return rc;
    int count = 0;
    if (countTracks(count) == result::Ok)
        trackCount.set(count);
    postTrackCountChanged(*connection);
    return result::Ok;
}

std::shared_ptr<TrackCollection> List::getTrackCollection()
{
    // Play order: by track number.
    return getSortedTrackCollection({{24, 0}});
}

std::shared_ptr<TrackCollection> List::getSortedTrackCollection(const std::vector<std::pair<int, int>>& order)
{
    // A collection of the library, bound to this list: it goes stale when
    // the list or its tracks change.
    const auto librarian = m_librarian.lock();
    auto collection = librarian ? TrackCollection::create(librarian.get(), 0, true) : std::make_shared<TrackCollection>();
    if (const auto self = weak_from_this().lock())
        collection->setSourceList(self);
    return fillTrackCollection(collection, order) == result::Ok ? collection : nullptr;
}

int List::fillTrackCollection(const std::shared_ptr<TrackCollection>& collection,
                              const std::vector<std::pair<int, int>>& order)
{
    constexpr int kNoCollection = 54;
    if (!collection)
        return kNoCollection;
    const auto database = m_database.lock();
    if (!database)
        return listresult::DatabaseGone;
    const auto librarian = m_librarian.lock();
    if (!librarian)
        return listresult::LibrarianGone;
    collection->setOrder(order);
    // The collection goes stale with any change of this list's entries.
    collection->setShownListIds({getUniversalId()});
    return librarian->searchListTracks(database, id.value(), type.value(), std::string(), order, collection);
}

int ListTrackList::insertRows(DatabaseConnectionInterface& connection,
                              const std::vector<std::shared_ptr<ListTrackList>>& rows)
{
    // Rows that all come back with their ids overwrite the stored ones. Not
    // by REPLACE: it would drop the old row without its delete trigger, and
    // every rewritten entry would count twice in the list's trackCount.
    return rows::writeRowsInBatches(connection, rows.begin(), rows.end(), rows::OnConflict::Update);
}

int ListTrackList::updateTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType,
                                     long long trackId, int oldNumber, int newNumber)
{
    return listsql::execute(connection, tableName(), kUpdateNumberStatement,
                            "UPDATE ListTrackList SET trackNumber = ? WHERE listId = ? AND listType = ? AND trackId = "
                            "? AND trackNumber = ?",
                            {newNumber, listId, listType, trackId, oldNumber});
}
} // namespace librarian
