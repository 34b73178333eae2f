// The lists a drive's playing goes through: its prepare list and the
// session's history list, which takes tracks of every drive.
#include "Librarian/Librarian.h"

#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListTrackReferences.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Notifier.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Track.h"

namespace librarian
{
namespace
{
constexpr int kHistoryTrackNotFound = 48;
constexpr int kNoHistoryList = 60;
// The database types whose prepare lists count.
constexpr int kPrepareListDatabases = 0x5F;
// Each step moves from a reference to its origin or into the history's
// database, so a sound chain is done in two; more means references that
// name each other.
constexpr int kMostHistorySteps = 8;
} // namespace

std::shared_ptr<List> Librarian::getOrCreatePrepareList(const std::shared_ptr<Device>& device)
{
    std::lock_guard<std::mutex> creating(m_prepareListMutex);
    const auto databases = device ? device->getDatabases() : std::vector<std::shared_ptr<Database>>();
    if (databases.empty() || !databases.front())
        return nullptr;
    const auto& database = databases.front();
    auto lists = database->getAllPlaylists(LIST_TYPE_PREPARE, kPrepareListDatabases);
    if (!lists.empty())
        return lists.front();
    auto list = std::make_shared<List>();
    if (createList(LIST_TYPE_PREPARE, database, {"Prepare"}, false, *list, false) != result::Ok) {
        warning(*this) << "Failed to create prepare list for database " << database->name();
        return nullptr;
    }
    notifier()->notify(ListNotification::Added{list});
    return list;
}

int Librarian::addTrackToHistory(const std::shared_ptr<Track>& played, int64_t playTime)
{
    std::shared_ptr<Track> track = played;
    for (int step = 0; step < kMostHistorySteps; ++step) {
        const auto history = sessionHistoryList();
        const auto historyDatabase = history ? history->getDatabase() : nullptr;
        if (!historyDatabase)
            return kNoHistoryList;
        if (!track)
            return kHistoryTrackNotFound;
        if (track->database() == historyDatabase)
            return history->appendTrackEntry(track->getId(), static_cast<int>(playTime));
        if (track->row().isExternalTrack.value()) {
            track = getOriginTrack(track);
            if (!track)
                return kHistoryTrackNotFound;
            continue;
        }
        long long localId = -1;
        if (const int rc = copyOrUpdateTrackReferenceToDatabase(*this, historyDatabase, track->getId(), localId);
            rc != result::Ok)
            return rc;
        track = getTrack(historyDatabase->getUniversalTrackId(localId));
        if (!track)
            return kHistoryTrackNotFound;
    }
    return kHistoryTrackNotFound;
}

int Librarian::copyTrackReferenceToDatabase(const std::shared_ptr<Track>& track,
                                            const std::shared_ptr<Database>& database)
{
    if (!track)
        return referenceresult::UnknownTrack;
    long long localId = -1;
    return copyOrUpdateTrackReferenceToDatabase(*this, database, track->getId(), localId);
}
} // namespace librarian
