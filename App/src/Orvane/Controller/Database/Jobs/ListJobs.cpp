#include "Orvane/Controller/Database/Jobs/ListJobs.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Track.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace librarian;

namespace
{
constexpr int kNoMetadataConnection = 46;
constexpr int kNoDrive = 50;
constexpr int kListNotFound = 9;
constexpr int kListLost = 122;
constexpr int kRenumberRefused = 105;
constexpr int kInsertInto = 1;

QStringList toQStrings(const std::vector<std::string>& names)
{
    QStringList list;
    for (const auto& name : names)
        list.append(QString::fromStdString(name));
    return list;
}
} // namespace

// ---- CreateListJob ----

CreateListJob::CreateListJob(std::shared_ptr<Librarian> librarian, std::shared_ptr<Database> database,
                             std::vector<std::string> listPath, int listType, bool isFolder)
    : m_librarian(std::move(librarian))
    , m_database(std::move(database))
    , m_listPath(std::move(listPath))
    , m_listType(listType)
    , m_isFolder(isFolder)
{
}

void CreateListJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_database) {
        qCWarning(lcJobsDatabase()) << "Unable to create list: lost track of database.";
        return;
    }
    reportProgress(self, -1.0f);
    if (m_librarian && drivesInUse())
        if (auto device = m_librarian->getDeviceOfDatabase(*m_database))
            drivesInUse()->registerDriveUse(self, QString::fromStdString(device->getRootPath()));
    int rc = kNoMetadataConnection;
    if (m_database->getMetaDataConnection()) {
        m_createdListName = m_listPath.empty() ? std::string() : m_listPath.back();
        auto created = std::make_shared<List>();
        rc = m_librarian ? m_librarian->createList(m_listType, m_database, m_listPath, m_isFolder, *created, false)
                         : result::NoLibrarian;
        if (rc == result::Ok) {
            setStatus(Status_Success);
            return;
        }
    }
    qCDebug(lcJobsDatabase()).noquote() << "Failed to create new list"
                                        << QString::fromStdString(m_listPath.empty() ? std::string("NO NAME")
                                                                                     : m_listPath.back())
                                        << ". Error code:" << rc;
    setStatus(Status_Failed);
}

// ---- RemoveListJob ----

RemoveListJob::RemoveListJob(int databaseTypeMask, int listType, std::shared_ptr<Librarian> librarian,
                             QStringList listPath, QString devicePath)
    : m_databaseTypeMask(databaseTypeMask)
    , m_listType(listType)
    , m_librarian(std::move(librarian))
    , m_listPath(std::move(listPath))
    , m_devicePath(std::move(devicePath))
{
}

void RemoveListJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_devicePath.isEmpty() && drivesInUse())
        drivesInUse()->registerDriveUse(self, m_devicePath);
    std::vector<std::string> path;
    for (const QString& name : m_listPath)
        path.push_back(name.toStdString());
    if (path.empty() || !m_librarian) {
        setStatus(Status_Failed);
        return;
    }
    int rc = result::Ok;
    if (!m_devicePath.isEmpty()) {
        const auto device = m_librarian->getDeviceForPath(m_devicePath.toStdString());
        rc = device ? m_librarian->removeListsWithPath(device, m_databaseTypeMask, m_listType, path) : kNoDrive;
    } else {
        rc = m_librarian->removeListsWithPath(m_listType, path, m_databaseTypeMask);
    }
    setStatus(rc == result::Ok ? Status_Success : Status_Failed);
}

// ---- RenumberListJob ----

RenumberListJob::RenumberListJob(std::shared_ptr<TrackCollection> collection)
    : m_collection(std::move(collection))
{
}

void RenumberListJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (m_collection && drivesInUse())
        if (auto device = m_collection->device())
            drivesInUse()->registerDriveUse(self, QString::fromStdString(device->getRootPath()));
    reportProgress(self, -1.0f);
    if (!m_collection || !(m_collection->flags() & TrackCollection::OrderedList))
        return;
    const auto list = m_collection->sourceList();
    if (!list)
        return;
    int rc = kRenumberRefused;
    const auto database = list->getDatabase();
    const auto connection = database ? database->getMetaDataConnection() : nullptr;
    if (connection) {
        // Each track of the list takes its place in the collection as its
        // number; one transaction, so the list never shows half of it.
        Database::Transaction transaction(connection);
        rc = result::Ok;
        const auto ids = m_collection->trackIds();
        for (size_t i = 0; i < ids.size() && rc == result::Ok; ++i) {
            const long long local = database->mappedId(ids[i]);
            if (local < 0)
                continue;
            rc = connection->executeSql(
                "UPDATE ListTrackList SET trackNumber = ? WHERE listId = ? AND listType = ? AND trackId = ?",
                {DatabaseValue(static_cast<long long>(i + 1)), DatabaseValue(list->id.value()),
                 DatabaseValue(list->type.value()), DatabaseValue(local)});
        }
        if (rc == result::Ok)
            transaction.commit();
    }
    if (rc != result::Ok) {
        QJsonObject report;
        report.insert(QStringLiteral("title"), QStringLiteral("Re-number track order failed"));
        setJobErrorText(QJsonDocument(report).toJson(QJsonDocument::Compact));
        setStatus(Status_Failed);
    }
}

// ---- MoveListJob ----

MoveListJob::MoveListJob(std::weak_ptr<Librarian> librarian, int64_t sourceListId, int64_t destinationListId,
                         int option, int targetOrdering)
    : m_librarian(std::move(librarian))
    , m_option(option)
    , m_targetOrdering(targetOrdering)
    , m_sourceListId(sourceListId)
    , m_destinationListId(destinationListId)
{
}

void MoveListJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const auto librarian = m_librarian.lock();
    if (!librarian) {
        reportProgress(self, 1.0f);
        return;
    }
    auto source = librarian->getList(m_sourceListId);
    const auto destination = librarian->getList(m_destinationListId);
    if (!source) {
        qCWarning(lcJobsDatabase()) << "Unable to move list: nothing to move.";
        return;
    }
    const auto sourceDatabase = source->getDatabase();
    if (!sourceDatabase) {
        qCWarning(lcJobsDatabase()) << "Unable to move list: list to move does not have a database.";
        return;
    }
    const auto connection = sourceDatabase->getMetaDataConnection();
    if (!connection) {
        qCWarning(lcJobsDatabase()) << "Unable to move list: unable to establish database connection.";
        return;
    }
    reportProgress(self, -1.0f);
    if (drivesInUse())
        drivesInUse()->registerDriveUse(self, QString::fromStdString(sourceDatabase->name()));
    if (m_destinationListId == m_sourceListId) {
        reportProgress(self, 1.0f);
        return;
    }

    const std::vector<std::string> sourceNames = source->pathNames();
    std::vector<std::string> oldParent(sourceNames.begin(), sourceNames.end() - (sourceNames.empty() ? 0 : 1));
    std::vector<std::string> newParent;
    if (destination) {
        newParent = destination->pathNames();
        if (m_option != kInsertInto && !newParent.empty())
            newParent.pop_back();
    }
    const int sourceType = source->type.value();
    const int type = destination ? destination->type.value() : sourceType;

    bool relinked = false;
    if (oldParent != newParent) {
        int rc = result::Ok;
        if (const auto device = librarian->getDeviceOfDatabase(*sourceDatabase)) {
            for (const auto& database : device->getDatabases()) {
                if (!database || (sourceDatabase->databaseType() != 0 &&
                                  !(sourceDatabase->databaseType() & database->databaseType())))
                    continue;
                const auto databaseConnection = database->getMetaDataConnection();
                if (!databaseConnection)
                    continue;
                auto found = std::make_shared<List>();
                rc = List::findListByPath(*databaseConnection, sourceType, sourceNames, *found);
                if (rc == kListNotFound) {
                    rc = result::Ok;
                    continue;
                }
                if (rc != result::Ok)
                    break;
                // The new parent's levels that this database lacks come first.
                if (!newParent.empty()) {
                    auto parent = std::make_shared<List>();
                    rc = List::resolveListPath(database, type, newParent, false, *parent);
                    if (rc != result::Ok)
                        break;
                }
                rc = List::moveListToPath(*databaseConnection, sourceType, sourceNames, newParent);
                if (rc != result::Ok)
                    break;
            }
        }
        if (rc == result::Ok) {
            source = librarian->getList(m_sourceListId);
            if (!source)
                rc = kListLost;
        }
        if (rc != result::Ok) {
            qCWarning(lcJobsDatabase()) << "Unable to move list to new parent. ErrorCode:" << rc;
            setStatus(Status_Failed);
            return;
        }
        relinked = true;
    }

    const int ordering = source->ordering.isNull() ? m_targetOrdering : source->ordering.value();
    bool reordered = false;
    if (m_targetOrdering != ordering) {
        const int rc = m_targetOrdering < ordering
            ? List::shiftOrdering(*connection, type, 1, m_targetOrdering, ordering)
            : List::shiftOrdering(*connection, type, -1, ordering, m_targetOrdering);
        if (rc != result::Ok) {
            qCWarning(lcJobsDatabase()) << "Unable to move list. ErrorCode:" << rc;
            setStatus(Status_Failed);
        } else {
            source->ordering.set(m_targetOrdering);
            if (const int saveRc = source->save(); saveRc != result::Ok) {
                qCWarning(lcJobsDatabase()) << "Unable to move list to final position. ErrorCode:" << saveRc;
                setStatus(Status_Failed);
            } else {
                reordered = true;
            }
        }
    }
    if (!relinked && !reordered) {
        reportProgress(self, 1.0f);
        return;
    }
    m_moved = true;
    m_movedListPath.clear();
    if (const auto device = librarian->getDeviceOfDatabase(*sourceDatabase))
        m_movedListPath.append(QString::fromStdString(device->getRootPath()));
    m_movedListPath.append(toQStrings(source->pathNames()));
    reportProgress(self, 1.0f);
}

// ---- AddTracksByUniversalIdsToListJob ----

AddTracksByUniversalIdsToListJob::AddTracksByUniversalIdsToListJob(int listType, std::vector<std::string> listPath,
                                                                   std::vector<int64_t> trackIds,
                                                                   const std::shared_ptr<Librarian>& librarian)
    : LibrarianJob(librarian)
    , m_listType(listType)
    , m_listPath(std::move(listPath))
    , m_trackIds(std::move(trackIds))
{
}

bool AddTracksByUniversalIdsToListJob::addOne(int64_t trackId)
{
    auto& library = *librarian();
    if (m_listType == LIST_TYPE_CRATE)
        return library.addTrackToCrate(trackId, m_listPath, m_databaseTypeMask) == result::Ok;
    if (m_listType != LIST_TYPE_PLAYLIST)
        return true;
    auto track = library.getTrack(trackId);
    if (track)
        track = library.getOriginTrack(track);
    auto database = track ? track->database() : nullptr;
    if (!database)
        return false;
    if (!(database->databaseType() & m_databaseTypeMask)) {
        const auto device = library.getDeviceOfDatabase(*database);
        database = device ? device->databaseWithFlags(m_databaseTypeMask) : nullptr;
        if (!database)
            return false;
    }
    auto list = std::make_shared<List>();
    if (List::resolveListPath(database, LIST_TYPE_PLAYLIST, m_listPath, false, *list) != result::Ok)
        return false;
    return list->addTracks({track}, -1, true) == result::Ok;
}

void AddTracksByUniversalIdsToListJob::run(ThreadWeaver::JobPointer self)
{
    registerDrivesOfTracks(m_trackIds);
    const float step = m_trackIds.empty() ? 1.0f : 1.0f / static_cast<float>(m_trackIds.size());
    float progress = 0.0f;
    for (const int64_t id : m_trackIds) {
        if (isAbortRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        if (!addOne(id)) {
            setStatus(Status_Failed);
            reportProgress(self, 1.0f);
            return;
        }
        progress += step;
        reportProgress(self, progress);
    }
    setStatus(Status_Success);
    reportProgress(self, 1.0f);
}
