#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Search/TrackMaintenance.h"

#include <mutex>
#include <string>

namespace librarian
{
namespace
{
// The ids are our own numbers, written in decimal.
std::string idList(const std::vector<long long>& ids)
{
    std::string list;
    for (long long id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}
} // namespace

bool Database::deleteTracks(const std::vector<int64_t>& universalTrackIds)
{
    std::vector<int64_t> held;
    std::vector<long long> locals;
    for (int64_t universal : universalTrackIds) {
        const long long local = mappedId(universal);
        if (local == -1)
            continue;
        held.push_back(universal);
        locals.push_back(local);
    }
    if (locals.empty())
        return true;
    {
        std::unique_lock<std::shared_mutex> lock(m_idLock);
        for (size_t i = 0; i < held.size(); ++i) {
            m_localByUniversal.erase(held[i]);
            m_universalByLocal.erase(locals[i]);
        }
    }

    if (const auto connection = getMetaDataConnection()) {
        std::vector<std::pair<long long, int>> lists;
        std::shared_ptr<StatementInterface> statement;
        int rc = connection->prepare(
            "SELECT DISTINCT listId, listType FROM ListTrackList WHERE trackId IN (" + idList(locals) + ")", statement);
        if (rc == result::Ok) {
            StatementLock lock(*statement);
            while ((rc = statement->executeForNextResult()) == result::Ok) {
                long long listId = 0;
                int listType = 0;
                statement->getInt64(0, listId);
                statement->getInt(1, listType);
                lists.emplace_back(listId, listType);
            }
            if (rc == result::NoRow)
                rc = result::Ok;
        }
        if (rc == result::Ok)
            rc = track::deleteRows(*connection, std::vector<int64_t>(locals.begin(), locals.end()));
        if (rc != result::Ok)
            return false;
        if (const auto owner = librarian())
            owner->notifier()->notify(TrackNotification::Removed{universalTrackIds});
        for (const auto& [listId, listType] : lists) {
            List list;
            if (List::findListById(listId, listType, *connection, list) != result::Ok ||
                list.updateAfterTrackRemoval() != result::Ok)
                return false;
        }
    }

    if (const auto connection = getPerformanceConnection()) {
        if (connection->executeSql("DELETE FROM PerformanceData WHERE id IN (" + idList(locals) + ")", {}) !=
            result::Ok)
            return false;
        connection->markVacuumPending();
        for (int64_t universal : held)
            m_performanceDataCache.erase(universal);
    }
    return true;
}
} // namespace librarian
