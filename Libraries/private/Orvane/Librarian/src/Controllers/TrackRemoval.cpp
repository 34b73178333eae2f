#include "Librarian/src/Controllers/TrackRemoval.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/LoggingObject.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/ResultCodes.h"

#include "Librarian/src/Notifier.h"

namespace trackremoval
{
namespace
{
std::string idList(const std::vector<long long>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}
} // namespace

std::string crateRemovalStatement(const std::vector<long long>& rowIds)
{
    // substr(path, 1, length(prefix)) = prefix: the same test as a prefix
    // LIKE, but exact in case and with no character read as a wildcard.
    return "DELETE FROM ListTrackList WHERE listId IN ( SELECT id FROM List WHERE substr(path, 1, length(?1)) = ?1 )"
           "  AND listType = ?2  AND trackId IN ("
        + idList(rowIds) + ")";
}

int removeFromCrate(librarian::Librarian& library, const std::vector<std::string>& names, int listType,
                    int databaseKind, const std::vector<int64_t>& trackIds)
{
    std::string path;
    try {
        path = librarian::List::joinListPath(names);
    } catch (const librarian::exception& error) {
        return error.code;
    }
    if (names.empty())
        return librarian::listresult::InvalidPath;
    for (const auto& device : library.devices()) {
        if (!device)
            continue;
        for (const auto& database : device->getDatabases()) {
            if (!database || (databaseKind != 0 && !(database->databaseType() & databaseKind)))
                continue;
            std::vector<long long> rowIds;
            for (int64_t id : trackIds) {
                const long long local = database->mappedId(id);
                if (local >= 0)
                    rowIds.push_back(local);
            }
            if (rowIds.empty())
                continue;
            const auto connection = database->getMetaDataConnection();
            if (!connection)
                continue;
            try {
                if (const int rc = connection->executeSql(crateRemovalStatement(rowIds),
                                                          {librarian::DatabaseValue(path),
                                                           librarian::DatabaseValue(static_cast<long long>(listType))});
                    rc != librarian::result::Ok)
                    return rc;
            } catch (const librarian::exception& error) {
                return error.code;
            }
        }
    }
    librarian::ListNotification::TrackCountChanged changed;
    changed.list = librarian::ListNotification::ListPath{names, listType, std::string()};
    library.notifier()->notify(changed);
    return librarian::result::Ok;
}

std::vector<PlaylistRow> playlistRows(const std::vector<int64_t>& shownTrackIds, const std::vector<int>& rows)
{
    std::vector<PlaylistRow> out;
    for (int row : rows) {
        PlaylistRow chosen;
        if (row >= 0 && row < static_cast<int>(shownTrackIds.size())) {
            chosen.trackId = shownTrackIds[static_cast<size_t>(row)];
            for (int before = 0; before < row; ++before)
                if (shownTrackIds[static_cast<size_t>(before)] == chosen.trackId)
                    ++chosen.occurrence;
        }
        out.push_back(chosen);
    }
    return out;
}

int removeFromPlaylist(librarian::Librarian& library, librarian::List& list, const std::vector<PlaylistRow>& rows)
{
    const auto database = list.getDatabase();
    if (!database)
        return librarian::listresult::DatabaseGone;
    const auto connection = database->getMetaDataConnection();
    if (!connection)
        return librarian::listresult::NoMetadataConnection;
    const std::vector<librarian::DatabaseValue> key{static_cast<long long>(list.id.value()),
                                                    static_cast<long long>(list.type.value())};
    // The entries in the list's order, each with its track's universal id.
    std::vector<std::pair<long long, int64_t>> entries;
    std::shared_ptr<librarian::StatementInterface> statement;
    if (const int rc = connection->prepare("SELECT id, trackId FROM ListTrackList WHERE listId = ? AND listType = ? "
                                           "ORDER BY trackNumber, id",
                                           statement);
        rc != librarian::result::Ok)
        return rc;
    {
        librarian::StatementLock lock(*statement);
        if (const int rc = statement->bindValues(key); rc != librarian::result::Ok)
            return rc;
        int rc = librarian::result::Ok;
        while ((rc = statement->executeForNextResult()) == librarian::result::Ok) {
            long long entryId = 0;
            long long trackId = 0;
            if (statement->getInt64(0, entryId) != librarian::result::Ok
                || statement->getInt64(1, trackId) != librarian::result::Ok)
                continue;
            entries.emplace_back(entryId, database->getUniversalTrackId(trackId));
        }
    }
    std::vector<long long> doomed;
    for (const PlaylistRow& row : rows) {
        int seen = 0;
        for (const auto& [entryId, trackId] : entries) {
            if (trackId != row.trackId)
                continue;
            if (seen++ == row.occurrence) {
                doomed.push_back(entryId);
                break;
            }
        }
    }
    if (!doomed.empty()) {
        std::vector<librarian::DatabaseValue> values = key;
        if (const int rc = connection->executeSql("DELETE FROM ListTrackList WHERE listId = ? AND listType = ? AND id IN ("
                                                      + idList(doomed) + ")",
                                                  values);
            rc != librarian::result::Ok)
            return rc;
    }
    if (const int rc = list.renumberTracks(); rc != librarian::result::Ok)
        return rc;
    librarian::ListNotification::TrackCountChanged changed;
    changed.flags = {true, false};
    changed.list = static_cast<long long>(list.getUniversalId());
    library.notifier()->notify(changed);
    return librarian::result::Ok;
}
} // namespace trackremoval
