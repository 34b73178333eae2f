#include "Librarian/src/Controllers/LibrarianController.h"

#include "Librarian/src/Controllers/AddTracksJob.h"
#include "Librarian/src/Controllers/FilterBoxController.h"
#include "Librarian/src/Controllers/TrackMaintenanceJobs.h"
#include "Librarian/src/Controllers/PreparelistController.h"

#include "Librarian/src/Controllers/BrowserLogging.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/Controller/Database/Jobs/MaintenanceJobs.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QDataStream>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QQmlEngine>
#include <QSettings>
#include <QThread>

namespace
{
constexpr int kFirstSearchRole = 257;
constexpr int kLastSearchRole = 299;
constexpr int kMainDatabase = 1;
// External controllers report states above this as not a user's change.
constexpr uint32_t kHighestUserState = 4;
const char* const kSearchRolesKey = "SearchRestraintRoles";

// The library's searchable track column of each browser role.
const std::map<int, int>& roleColumns()
{
    static const std::map<int, int> table = {
        {257, 0},  {258, 1},  {259, 2},  {260, 3},  {261, 4},  {262, 5},  {263, 6},  {264, 8},
        {265, 9},  {266, 11}, {267, 12}, {268, 13}, {269, 14}, {270, 15}, {271, 16}, {274, 17},
        {276, 21}, {279, 18}, {280, 22}, {281, 23}, {282, 24}, {285, 26}, {286, 27}, {287, 28},
        {288, 29}, {289, 30}, {290, 31}, {292, 32}, {299, 34}};
    return table;
}
} // namespace

const QList<int> LibrarianController::kDefaultSearchRoles = {257, 258, 259, 264, 268};

LibrarianController::LibrarianController(StateNode* parent, kiv::refptr<StateMap> map,
                                         std::shared_ptr<librarian::Librarian> library,
                                         kiv::refptr<JobController> jobController)
    : StateNode(parent, "Librarian", map)
    , m_library(std::move(library))
    , m_jobController(std::move(jobController))
    , m_searchRoles(kDefaultSearchRoles)
{
    // Changes from other threads come back here through a queued call.
    qRegisterMetaType<Property*>("Property*");
    m_numberOfDecks = StateMap::getPropertyString(map.get(), "/Configuration/NumberOfDecks").toString().toUInt();
    m_searchAll = createProperty("SearchAll", State::makeTwoState("No", "Yes", 0), Observe | Listed);
    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck)
        m_loadToDeck.push_back(createProperty("LoadToDeck" + std::to_string(deck), State::makeAction("", "Load"),
                                              Observe | FlagA));
    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck)
        m_addAndLoadToDeck.push_back(createProperty("AddToDatabaseAndLoadToDeck" + std::to_string(deck),
                                                    State::makeUrl(QUrl(), 0, 0), Observe));
    m_collectionController = kiv::makeRef<LibrarianCollectionController>(
        this, "Collection", map, "/GUI/ShowBrowseView", m_library, this, m_jobController);
    QQmlEngine::setObjectOwnership(m_collectionController.get(), QQmlEngine::CppOwnership);
    m_preparelistController = kiv::makeRef<PreparelistController>(this, "Preparelist", map, "/GUI/ShowPrepareArea",
                                                                  m_library, this, m_jobController);
    QQmlEngine::setObjectOwnership(m_preparelistController.get(), QQmlEngine::CppOwnership);
    m_filterBoxController = kiv::makeRef<FilterBoxController>(this, map, m_library, m_collectionController.get());
    QQmlEngine::setObjectOwnership(m_filterBoxController.get(), QQmlEngine::CppOwnership);
    m_collectionController->setFilterSource(
        [filters = m_filterBoxController.get()] { return filters->filterSelection(); });

    const QVariant stored = QSettings().value(kSearchRolesKey);
    if (stored.type() == QVariant::ByteArray) {
        const QList<int> roles = searchRolesFromBytes(stored.toByteArray());
        if (!roles.isEmpty())
            m_searchRoles = roles;
    }
    applySearchConstraint();
    setCurrentCollectionController(m_collectionController.get());
}

FilterBoxController* LibrarianController::filterBoxController() const
{
    return m_filterBoxController.get();
}

PreparelistController* LibrarianController::preparelistController() const
{
    return m_preparelistController.get();
}

LibrarianCollectionController* LibrarianController::preparelistControllerBase() const
{
    return m_preparelistController.get();
}

LibrarianController::~LibrarianController()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (int role : m_searchRoles)
        out << qint32(role);
    QSettings().setValue(kSearchRolesKey, bytes);
}

void LibrarianController::setCurrentCollectionController(AbstractCollectionController* controller)
{
    if (controller == m_currentCollectionController)
        return;
    m_currentCollectionController = controller;
    emit currentCollectionControllerChanged();
}

QStringList LibrarianController::devicePaths() const
{
    QStringList paths;
    if (m_library)
        for (const auto& device : m_library->devices())
            paths << QString::fromStdString(device->getRootPath());
    return paths;
}

QList<int> LibrarianController::searchRolesFromBytes(const QByteArray& bytes)
{
    QDataStream in(bytes);
    QList<int> roles;
    while (!in.atEnd()) {
        qint32 role = 0;
        in >> role;
        // A cut-off last value is no role.
        if (in.status() != QDataStream::Ok)
            break;
        roles << role;
    }
    return roles;
}

int LibrarianController::searchColumnOfRole(int role)
{
    const auto it = roleColumns().find(role);
    return it == roleColumns().end() ? 0 : it->second;
}

void LibrarianController::setSearchConstraintRoles(const QList<int>& roles)
{
    m_searchRoles = roles;
    applySearchConstraint();
}

void LibrarianController::applySearchConstraint()
{
    std::vector<int> columns;
    if (m_searchAllState) {
        for (int role = kFirstSearchRole; role <= kLastSearchRole; ++role)
            columns.push_back(searchColumnOfRole(role));
    } else {
        for (int role : m_searchRoles)
            columns.push_back(searchColumnOfRole(role));
    }
    m_collectionController->setSearchColumns(std::move(columns));
}

std::shared_ptr<librarian::Device> LibrarianController::deviceOfPath(const QString& rootPath) const
{
    if (!m_library)
        return nullptr;
    for (const auto& device : m_library->devices())
        if (QString::fromStdString(device->getRootPath()) == rootPath)
            return device;
    return nullptr;
}

bool LibrarianController::browseDevice(const QString& rootPath)
{
    const auto device = deviceOfPath(rootPath);
    if (!device)
        return false;
    CollectionJob::Settings settings;
    settings.trackCollectionType = librarian::WholeDevice;
    settings.databaseType = kMainDatabase;
    settings.device = device;
    settings.sortColumns = {{0, 0}};
    m_collectionController->clearSearch();
    m_collectionController->startNewCollectionJob(settings);
    return true;
}

bool LibrarianController::browseCrate(const QString& rootPath, const QStringList& cratePath)
{
    const auto device = deviceOfPath(rootPath);
    if (!device || cratePath.isEmpty())
        return false;
    CollectionJob::Settings settings;
    settings.trackCollectionType = librarian::CrateCollection;
    settings.databaseType = kMainDatabase;
    settings.listType = 4;
    settings.device = device;
    settings.cratePath = cratePath;
    settings.sortColumns = {{0, 0}};
    m_collectionController->clearSearch();
    m_collectionController->startNewCollectionJob(settings);
    return true;
}

bool LibrarianController::browseList(qint64 listId, int listType)
{
    if (!m_library || (listType != 1 && listType != 2))
        return false;
    const auto list = m_library->getList(listId);
    if (!list)
        return false;
    CollectionJob::Settings settings;
    settings.trackCollectionType = listType == 1 ? librarian::Playlist : librarian::HistoryList;
    settings.databaseType = kMainDatabase;
    settings.listType = listType;
    settings.listId = listId;
    settings.sortColumns = {{24, 0}};
    m_collectionController->clearSearch();
    m_collectionController->startNewCollectionJob(settings);
    return true;
}

bool LibrarianController::loadTrackPathToDeck(int deck, const QString& path)
{
    const auto property = stateMap()->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck");
    const auto t = property ? property->getTranslator<StringTranslator>() : nullptr;
    if (!t)
        return false;
    t->setString(path);
    return true;
}

void LibrarianController::stateChanged(Property* property)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "handleStateChange", Qt::QueuedConnection, Q_ARG(Property*, property));
        return;
    }
    handleStateChange(property);
}

void LibrarianController::handleStateChange(Property* property)
{
    if (const auto external = property->getTranslator<ExternalControllerTranslator>())
        if (static_cast<uint32_t>(external->lastChangeType()) > kHighestUserState)
            return;
    if (property == m_searchAll.get()) {
        const auto t = m_searchAll->getTranslator<TwoStateTranslator>();
        const bool on = t && t->state();
        if (on != m_searchAllState) {
            m_searchAllState = on;
            applySearchConstraint();
            m_collectionController->search();
        }
        return;
    }
    for (size_t i = 0; i < m_addAndLoadToDeck.size(); ++i) {
        if (property != m_addAndLoadToDeck[i].get())
            continue;
        const auto t = property->getTranslator<UrlTranslator>();
        const QUrl url = t ? t->url() : QUrl();
        if (url.isEmpty())
            return;
        addToDatabaseAndLoadToDeck(int(i + 1), url);
        t->setUrl(QUrl());
        return;
    }
    for (size_t i = 0; i < m_loadToDeck.size(); ++i) {
        if (property != m_loadToDeck[i].get())
            continue;
        const auto action = m_loadToDeck[i]->getTranslator<TwoStateTranslator>();
        if (!action || !action->state())
            return;
        loadToDeck(static_cast<int>(i + 1));
        action->sendFalse();
        return;
    }
}

void LibrarianController::loadToDeck(int deck)
{
    AbstractCollectionController* controller = m_currentCollectionController;
    if (!controller)
        return;
    const QModelIndexList rows = controller->collectionSelectionModel()->selectedRows();
    // Only an unambiguous choice loads: none or several rows do nothing.
    if (rows.size() != 1)
        return;
    auto* library = dynamic_cast<LibrarianCollectionController*>(controller);
    if (!library)
        return;
    const QString path = library->trackPathAt(rows.front().row());
    if (path.isEmpty()) {
        qCWarning(lcBrowserDatabase()) << "No file for the selected row" << rows.front().row();
        return;
    }
    loadTrackPathToDeck(deck, path);
}

namespace
{
bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}
} // namespace

QString LibrarianController::deviceName(const QString& path) const
{
    if (isNetworkPath(path)) {
        // net://unit/Music/Set 1 is the drive "Music" of the unit "unit".
        const int hostEnd = path.indexOf(QLatin1Char('/'), 6);
        if (hostEnd < 0)
            return QString();
        return path.mid(hostEnd + 1).section(QLatin1Char('/'), 0, 0);
    }
    if (m_deviceNameProvider) {
        const QString name = m_deviceNameProvider(path);
        if (!name.isEmpty())
            return name;
    }
    return path;
}

bool LibrarianController::isDeviceRegistered(const QString& path)
{
    if (QThread::currentThread() != thread()) {
        bool registered = false;
        QMetaObject::invokeMethod(
            this, [this, &registered, path] { registered = isDeviceRegistered(path); }, Qt::BlockingQueuedConnection);
        return registered;
    }
    return deviceOfPath(path) != nullptr;
}

bool LibrarianController::isDeviceReadOnly(const QString& path) const
{
    // A linked unit's drive is written only through that unit.
    if (isNetworkPath(path))
        return true;
    const QFileInfo info(path);
    return info.exists() && !info.isWritable();
}

bool LibrarianController::addDevice(const QString& path)
{
    if (!m_library || deviceOfPath(path))
        return false;
    if (!QFileInfo(QDir(path).filePath(QString::fromLatin1(librarian::Librarian::libraryFolderName))).isDir())
        return false;
    const auto device = m_library->openDrive(path.toStdString(), false);
    if (!device) {
        qCWarning(lcBrowserDatabase()) << "Failed to add device to Librarian. Path of device:" << path;
        return false;
    }
    emit devicesChanged();
    return true;
}

bool LibrarianController::releaseDevice(const QString& path)
{
    QString drive = path;
    if (drive.startsWith(QLatin1String("/net:/")))
        drive.replace(0, 6, QStringLiteral("net://"));
    const auto device = deviceOfPath(drive);
    // Queries of the drive end first: they hold its databases.
    for (LibrarianCollectionController* controller :
         {m_collectionController.get(), static_cast<LibrarianCollectionController*>(m_preparelistController.get())}) {
        if (!controller)
            continue;
        const auto shownDevice = controller->lastSettings().device.lock();
        if (device && shownDevice == device)
            controller->setEmptyCollection(controller->currentCollectionType());
        controller->clearTrackCollectionCache();
    }
    if (m_preparelistController && m_preparelistController->devicePath() == drive)
        m_preparelistController->setDevicePath(QString());
    if (!device || !m_library) {
        qCWarning(lcBrowserDatabase()) << "Failed to remove device from Librarian. Path of device:" << drive;
        return false;
    }
    if (m_library->currentDevice() == device)
        m_library->setCurrentDevice(nullptr);
    m_library->removeDevice(device);
    emit devicesChanged();
    return true;
}

void LibrarianController::notifyDeviceChanged(int type, const QString& path)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, type, path] { notifyDeviceChanged(type, path); }, Qt::QueuedConnection);
        return;
    }
    if (type == kStorageDeviceAdded) {
        emit searchForNewDevices();
    } else if (type == kStorageDeviceRemoved) {
        const bool registered = isDeviceRegistered(path);
        if (registered)
            releaseDevice(path);
        handleDeviceRemoval(path, registered);
    }
}

void LibrarianController::handleDeviceRemoval(const QString& path, bool wasRegistered)
{
    if (m_jobController && m_library) {
        auto* job = new RemoveTracksFromFilesystemDatabaseJob(m_library, path.toStdString());
        m_jobController->enqueueJob(job, QStringLiteral("Removing tracks of %1 from filesystem database").arg(path),
                                    QStringLiteral("Default"), false, false);
    }
    if ((wasRegistered || isDeviceRegistered(path)) && !isNetworkPath(path))
        setDeviceEjectedImproperly(true, path);
}

void LibrarianController::setDeviceEjectedImproperly(bool value, const QString& path)
{
    if (value == m_deviceEjectedImproperly)
        return;
    m_deviceEjectedImproperly = value;
    emit deviceEjectedImproperlyChanged(path);
}

void LibrarianController::keepUntilDone(const QSharedPointer<JobEndBeacon>& beacon, std::function<void()> onDone)
{
    if (!beacon) {
        if (onDone)
            onDone();
        return;
    }
    m_runningJobs[beacon.get()] = beacon;
    connect(beacon.get(), &JobEndBeacon::done, this, [this, raw = beacon.get(), onDone] {
        if (onDone)
            onDone();
        // Released once the signal has returned.
        QMetaObject::invokeMethod(this, [this, raw] { m_runningJobs.erase(raw); }, Qt::QueuedConnection);
    });
}

void LibrarianController::reimportTracksMetadata(const QVector<qint64>& ids, bool silent)
{
    if (!m_jobController || ids.isEmpty() || !m_library)
        return;
    const auto importKeys = stateMap()->getProperty("/Client/Librarian/Analyzer/ImportKeys");
    const auto keys = importKeys ? importKeys->getTranslator<TwoStateTranslator>() : nullptr;
    auto* job = new ReimportTrackMetadataJob(QVector<int64_t>(ids.begin(), ids.end()), m_library, keys && keys->state());
    keepUntilDone(m_jobController->enqueueJob(job, QStringLiteral("Re-import track information"),
                                              QStringLiteral("ReimportMetadata"), !silent, false),
                  nullptr);
}

void LibrarianController::populateMissingAlbumArt()
{
    if (!m_jobController || !m_library)
        return;
    auto* job = new PopulateMissingAlbumArtJob(m_library);
    keepUntilDone(m_jobController->enqueueJob(job, QStringLiteral("Update Missing Artwork"), QStringLiteral("Default"),
                                              false, false),
                  [controller = QPointer<LibrarianCollectionController>(m_collectionController.get())] {
                      // The browser shows the pictures found.
                      if (controller) {
                          controller->clearTrackCollectionCache();
                          controller->restartLastCollectionJob();
                      }
                  });
}

std::vector<std::string> LibrarianController::cratePathForFolder(const QString& folder)
{
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString name = parts.last();
    name.replace(QLatin1Char(';'), QChar(0x037E));
    return {name.toStdString()};
}

void LibrarianController::importFilesFromFileSystem(const QList<QUrl>& urls,
                                                    std::shared_ptr<librarian::List> targetList, int insertIndex,
                                                    bool makeCrateFromFolder)
{
    if (!m_jobController || !m_library)
        return;
    const auto location = [this](const char* name) {
        const QString path = StateMap::getPropertyString(stateMap().get(), std::string("/Client/Locations/") + name)
                                 .toString();
        return QDir(path).absolutePath();
    };
    auto* job = new AddTracksJob(urls, true, m_library, location("ImportedAudioPath"), location("SamplerSetsPath"),
                                 location("DrumDecksPath"));
    if (targetList) {
        job->setTargetList(std::move(targetList));
        job->setInsertIndex(insertIndex);
    } else if (makeCrateFromFolder && urls.size() == 1) {
        const QString path = urls.front().isLocalFile() ? urls.front().toLocalFile() : urls.front().path();
        if (QFileInfo(path).isDir())
            job->setCratePath(cratePathForFolder(path));
    }
    const auto types = stateMap()->getProperty("/Client/SupportedFileTypes");
    if (const auto list = types ? types->getTranslator<StringListTranslator>() : nullptr)
        job->setSupportedFileTypes(list->entries());
    const bool crate = makeCrateFromFolder;
    keepUntilDone(m_jobController->enqueueJob(job, QStringLiteral("Import files from filesystem"),
                                              QStringLiteral("AddTracks"), true, false),
                  [controller = QPointer<LibrarianCollectionController>(m_collectionController.get()), crate] {
                      if (controller && crate)
                          controller->clearTrackCollectionCache();
                  });
}

void LibrarianController::addToDatabaseAndLoadToDeck(int deck, const QUrl& url)
{
    if (!m_jobController || !m_library)
        return;
    auto* job = new AddTracksJob({url}, true, m_library, QString(), QString(), QString());
    const auto types = stateMap()->getProperty("/Client/SupportedFileTypes");
    if (const auto list = types ? types->getTranslator<StringListTranslator>() : nullptr)
        job->setSupportedFileTypes(list->entries());
    // The job may be gone when its end is told here: what the load needs is
    // kept aside on the worker.
    auto firstFile = std::make_shared<QString>();
    job->setFinishedCallback([firstFile](const AddTracksJob& finished) {
        if (finished.status() == ThreadWeaver::JobInterface::Status_Success && !finished.fileList().isEmpty() &&
            !finished.addedTrackIds().isEmpty())
            *firstFile = finished.fileList().front();
    });
    keepUntilDone(m_jobController->enqueueJob(job, QStringLiteral("Import tracks"), QStringLiteral("AddTracks"), true,
                                              false),
                  [this, deck, firstFile] {
                      if (!firstFile->isEmpty())
                          loadTrackPathToDeck(deck, *firstFile);
                  });
}
