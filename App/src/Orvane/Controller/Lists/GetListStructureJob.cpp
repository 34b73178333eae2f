#include "Orvane/Controller/Lists/GetListStructureJob.h"

#include "Orvane/Controller/Lists/ListsModel.h"
#include "Orvane/Controller/Lists/ModelItem.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListStructureNode.h"

#include <QDebug>
#include <QThread>

using namespace librarian;

namespace
{
constexpr int kDatabaseTypeSerato = 8;

// The statement variant (and its order) of a one-database tree read.
ListStructureOrder databaseOrder(int listType, int databaseType)
{
    switch (listType) {
    case LIST_TYPE_CRATE:
        return static_cast<ListStructureOrder>((databaseType & kDatabaseTypeSerato) ? 4 : 1);
    case LIST_TYPE_PLAYLIST:
        return static_cast<ListStructureOrder>(6);
    case LIST_TYPE_HISTORY:
        return static_cast<ListStructureOrder>(3);
    default:
        return static_cast<ListStructureOrder>(0);
    }
}

ListStructureOrder mergedOrder(int listType, int mask)
{
    switch (listType) {
    case LIST_TYPE_CRATE:
        return static_cast<ListStructureOrder>(mask == kDatabaseTypeSerato ? 4 : 1);
    case LIST_TYPE_HISTORY:
        return static_cast<ListStructureOrder>(3);
    default:
        return static_cast<ListStructureOrder>(0);
    }
}

int typeRoleOf(int listType)
{
    switch (listType) {
    case LIST_TYPE_HISTORY:
        return ListsModel::Historylist;
    case LIST_TYPE_PREPARE:
        return ListsModel::Preparelist;
    case LIST_TYPE_CRATE:
        return ListsModel::Crate;
    default:
        return ListsModel::Playlist;
    }
}
} // namespace

GetListStructureJob::GetListStructureJob(std::weak_ptr<Librarian> librarian,
                                         std::shared_ptr<ListStructureSources> sources,
                                         AbstractDatabaseModelCallbackData callbackData)
    : m_librarian(std::move(librarian))
    , m_sources(std::move(sources))
    , m_callbackData(std::move(callbackData))
{
}

GetListStructureJob::~GetListStructureJob() = default;

ModelItem* GetListStructureJob::newListItem(const ListStructureNode& node, const QString& devicePath) const
{
    auto* item = new ModelItem;
    const auto& list = node.list();
    const QString title = list ? QString::fromStdString(list->title.value()) : QString();
    item->setData(ListsModel::IdRole, title);
    item->setData(ListsModel::DisplayRole, title);
    item->setData(ListsModel::DevicePathRole, devicePath);
    item->setData(ListsModel::TrackCountRole, list ? list->trackCount.value() : 0);
    item->setData(ListsModel::UniqueIdRole, static_cast<qlonglong>(list ? list->getUniversalId() : -1));
    item->setData(ListsModel::TypeRole, typeRoleOf(list ? list->type.value() : 0));
    item->setData(ListsModel::DatabaseIdRole, -1);
    item->setData(ListsModel::IsFolderRole, list ? list->isFolder.value() : false);
    item->setData(ListsModel::OrderRole, list && !list->ordering.isNull() ? list->ordering.value() : 0);
    return item;
}

bool GetListStructureJob::buildItems(ModelItem* parent, const ListStructureNode& node, const QString& devicePath) const
{
    for (const ListStructureNode* child : node.children()) {
        if (isAbortRequested())
            return false;
        ModelItem* item = newListItem(*child, devicePath);
        parent->appendChild(item);
        if (!buildItems(item, *child, devicePath))
            return false;
    }
    return true;
}

bool GetListStructureJob::readDatabase(Librarian& librarian, const std::shared_ptr<Database>& database,
                                       ModelItem* driveItem, const QString& devicePath)
{
    const ListStructureOrder order = databaseOrder(listType, database->databaseType());
    const QString file = QString::fromStdString(database->name());
    ListStructureNode first(nullptr, nullptr);
    int rc = librarian.getListStructureOfDatabase(listType, database, order, &first);
    if (rc == 0)
        return buildItems(driveItem, first, devicePath);
    for (int attempt = 1; attempt <= kRetries; ++attempt) {
        if (isAbortRequested())
            return false;
        QThread::msleep(kRetryPauseMs);
        qWarning().noquote() << "Failed to retrieve list structure of database (" + file + "). Error code:" << rc
                             << " -> Retrying";
        ListStructureNode retry(nullptr, nullptr);
        rc = librarian.getListStructureOfDatabase(listType, database, order, &retry);
        if (rc == 0) {
            qInfo().noquote() << attempt << "try to retrieve the list structure from the database" << file
                              << "was successful.";
            return buildItems(driveItem, retry, devicePath);
        }
        qWarning().noquote() << attempt << "try to  retrieve list structure of database (" + file +
                ") failed. Error code:"
                             << rc;
    }
    return true;
}

void GetListStructureJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (isAbortRequested())
        return;
    m_self = self;
    reportProgress(self, -1.0f);

    QStringList paths = m_sources ? m_sources->devicePaths() : QStringList();
    if (const auto units = m_sources ? m_sources->linkedUnits() : nullptr) {
        for (const QUrl& host : units->hosts()) {
            const auto directory = units->getDirectory(host);
            // A unit that does not answer in time contributes nothing.
            if (!directory || !directory->waitForData(kLinkedUnitWaitMs))
                continue;
            for (const QString& entry : directory->entries())
                paths.append(host.toString() + QLatin1Char('/') + entry);
        }
    }
    m_devicePaths = paths;
    for (const QString& path : m_devicePaths) {
        if (m_registeredDrivePaths.contains(path))
            continue;
        m_registeredDrivePaths.append(path);
        if (drivesInUse())
            drivesInUse()->registerDriveUse(self, path);
    }

    auto* root = new ModelItem;
    root->setData(ListsModel::IdRole, QString());
    root->setData(ListsModel::DisplayRole, QString());
    root->setData(ListsModel::DevicePathRole, QString());
    root->setData(ListsModel::TrackCountRole, 0);
    root->setData(ListsModel::UniqueIdRole, static_cast<qlonglong>(-1));
    root->setData(ListsModel::TypeRole, ListsModel::subTypeFromListType(listType));
    root->setData(ListsModel::DatabaseIdRole, -1);
    root->setData(ListsModel::IsFolderRole, false);
    root->setData(ListsModel::OrderRole, -1);
    // Handed back whatever happens below: an aborted run gives a partial tree.
    m_callbackData.rootItem.reset(root);

    const auto librarian = m_librarian.lock();
    if (!librarian)
        return;

    if (mergedView) {
        reportProgressMessage(self, QStringLiteral("Processing Collection"));
        auto* merged = new ModelItem;
        merged->setData(ListsModel::IdRole, QString::fromUtf8(ListsModel::mergedCollectionRoot));
        merged->setData(ListsModel::DisplayRole, QStringLiteral("Collection"));
        merged->setData(ListsModel::DevicePathRole, QString());
        merged->setData(ListsModel::TrackCountRole, -1);
        merged->setData(ListsModel::UniqueIdRole, static_cast<qlonglong>(-1));
        merged->setData(ListsModel::TypeRole, ListsModel::Crate);
        merged->setData(ListsModel::DatabaseIdRole, -1);
        merged->setData(ListsModel::IsFolderRole, false);
        root->appendChild(merged);
        ListStructureNode tree(nullptr, nullptr);
        if (librarian->getListStructure(listType, databaseTypeMask, mergedOrder(listType, databaseTypeMask), &tree) == 0)
            buildItems(merged, tree, QString());
    }

    for (const QString& path : m_devicePaths) {
        if (isAbortRequested())
            break;
        const QString name = m_sources ? m_sources->displayNameForDevicePath(path) : path;
        reportProgressMessage(self, QStringLiteral("Processing %1").arg(name));
        auto* drive = new ModelItem;
        drive->setData(ListsModel::IdRole, path);
        drive->setData(ListsModel::DisplayRole, rootTitle.isEmpty() ? name : rootTitle);
        drive->setData(ListsModel::DevicePathRole, path);
        drive->setData(ListsModel::TrackCountRole, 0);
        drive->setData(ListsModel::UniqueIdRole, static_cast<qlonglong>(-1));
        drive->setData(ListsModel::TypeRole, ListsModel::subTypeFromListType(listType));
        drive->setData(ListsModel::DatabaseIdRole, -1);
        drive->setData(ListsModel::IsFolderRole, false);
        drive->setData(ListsModel::OrderRole, -1);
        root->appendChild(drive);

        bool stopped = false;
        if (const auto device = librarian->getDeviceForPath(path.toStdString())) {
            for (const auto& database : device->getDatabases()) {
                if (isAbortRequested()) {
                    stopped = true;
                    break;
                }
                if (!database || (databaseTypeMask != 0 && !(databaseTypeMask & database->databaseType())))
                    continue;
                if (!readDatabase(*librarian, database, drive, path)) {
                    stopped = true;
                    break;
                }
            }
        }
        if (stopped)
            break;
        if (m_registeredDrivePaths.removeOne(path) && drivesInUse())
            drivesInUse()->releaseDriveUse(self, path);
    }
}
