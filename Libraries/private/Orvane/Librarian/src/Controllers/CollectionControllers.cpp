#include "Librarian/src/Controllers/CollectionControllers.h"

#include "Librarian/src/Controllers/BrowserLogging.h"
#include "Librarian/src/Controllers/TrackRemoval.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <ThreadWeaver/JobInterface>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <algorithm>
#include <set>
#include <unordered_map>

#include <QQmlEngine>
#include <QThread>
#include <QTimer>

namespace
{
// One start at a time in the whole program: a start that showing a new
// collection sets off again (through a signal or a property) does nothing.
int startDepth = 0;

// At most one collection job runs at a time in the whole program.
ThreadWeaver::ResourceRestrictionPolicy& collectionQueuePolicy()
{
    static ThreadWeaver::ResourceRestrictionPolicy policy(1);
    return policy;
}

constexpr int kChangeMergeMs = 25;
constexpr int kPlayerCacheCost = 1000000;
constexpr int kDesktopCacheCost = 5000000;
constexpr const char* kLoadToDeckPath = "/Rovuve/Deck%1/LoadToDeck";
// The database kind a crate's rows live in: the drives' library databases.
constexpr int kLibraryDatabaseKind = 1;

// The sortable roles and their track column selectors.
const std::map<QString, int>& sortTable()
{
    static const std::map<QString, int> table = {
        {"song", 0},       {"artist", 1},    {"album", 2},       {"length", 3},         {"key", 4},
        {"rating", 5},     {"comment", 6},   {"bpm", 8},         {"analyzed", 9},       {"track", 11},
        {"genre", 12},     {"year", 13},     {"label", 14},      {"composer", 15},      {"remixer", 16},
        {"filename", 17},  {"timeLastPlayed", 18}, {"trackType", 21}, {"dateCreated", 22}, {"dateImported", 23},
        {"playOrder", 24}, {"played", 26},   {"packed", 27},     {"hasMetaDataOfPackedTrackChanged", 28},
        {"hasPerformanceDataOfPackedTrackChanged", 29},          {"drive", 30},         {"isQrl5400Compatible", 31},
        {"fileBytes", 32}, {"isBeatGridLocked", 34}};
    return table;
}

QString configurationText(StateMap* map, const char* key)
{
    return StateMap::getPropertyString(map, std::string("/Configuration/") + key).toString();
}

bool configurationFlag(StateMap* map, const char* key)
{
    const QString value = configurationText(map, key);
    return !(value.isEmpty() || value == QLatin1String("0") ||
             value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

QString textOf(const kiv::refptr<Property>& property)
{
    const auto translator = property ? property->getTranslator<StringTranslator>() : nullptr;
    return translator ? translator->string() : QString();
}
} // namespace

// ---- AbstractCollectionController ----

AbstractCollectionController::AbstractCollectionController(StateNode* parent, const std::string& name,
                                                           kiv::refptr<StateMap> map)
    : StateNode(parent, name, map)
{
    m_currentItemIndex = createProperty("CurrentItemIndex", State::makeInteger(0, 0, 0x7fffffff), 0);
    m_search = createProperty("Search", State::makeStringLiteral(""), 0);
    m_searching = createProperty("Searching", State::makeTwoState("No", "Yes", 0), 0);
    m_updating = createProperty("Updating", State::makeTwoState("No", "Yes", 0), 0);
    connect(&m_selectionModel, &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedTrackCountChanged(selectedTrackCount()); });
}

AbstractCollectionController::~AbstractCollectionController() = default;

int AbstractCollectionController::selectedTrackCount() const
{
    return m_selectionModel.selectedRows().size();
}

void AbstractCollectionController::clearSearch()
{
    if (const auto t = m_search->getTranslator<StringTranslator>())
        t->setString(QString());
}

void AbstractCollectionController::setSearchText(const QString& text)
{
    if (const auto t = m_search->getTranslator<StringTranslator>())
        t->setString(text);
    search();
}

QString AbstractCollectionController::searchText() const { return textOf(m_search); }

void AbstractCollectionController::setTwoState(const kiv::refptr<Property>& property, bool value)
{
    const auto t = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    if (t && t->state() != value)
        t->toggle(value);
}

void AbstractCollectionController::setCurrentIndex(int index)
{
    const QAbstractItemModel* model = collectionModel();
    const int rows = model ? model->rowCount() : 0;
    if (rows == 0) {
        m_selectionModel.clear();
        if (const auto t = m_currentItemIndex->getTranslator<IntegerTranslator>())
            t->setUnnormalized(0);
        emit currentIndexInvalid(this);
        return;
    }
    const int row = std::clamp(index, 0, rows - 1);
    const QModelIndex target = model->index(row, 0);
    m_selectionModel.setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const auto t = m_currentItemIndex->getTranslator<IntegerTranslator>())
        t->setUnnormalized(row);
}

void AbstractCollectionController::setSelectedIndex(int row)
{
    m_selecting = true;
    if (const QAbstractItemModel* model = collectionModel()) {
        const int r = std::max(0, std::min(model->rowCount() - 1, row));
        if (const auto t = m_currentItemIndex->getTranslator<IntegerTranslator>())
            t->setUnnormalized(r);
        const QModelIndex target = model->hasIndex(r, 0) ? model->index(r, 0) : QModelIndex();
        m_selectionModel.setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_selecting = false;
}

int AbstractCollectionController::currentIndex() const
{
    const QModelIndex current = m_selectionModel.currentIndex();
    return current.isValid() ? current.row() : -1;
}

// ---- LibrarianCollectionController ----

LibrarianCollectionController::LibrarianCollectionController(StateNode* parent, const std::string& name,
                                                             kiv::refptr<StateMap> map,
                                                             const std::string& viewPropertyPath,
                                                             std::shared_ptr<librarian::Librarian> library,
                                                             LibrarianController* librarianController,
                                                             kiv::refptr<JobController> jobController)
    : AbstractCollectionController(parent, name, map)
    , m_librarianController(librarianController)
    , m_library(std::move(library))
    , m_jobController(std::move(jobController))
    , m_searchColumns({0, 1, 2, 8, 13})
    , m_cache(configurationFlag(map.get(), "Player") || configurationFlag(map.get(), "Console") ? kPlayerCacheCost
                                                                                                : kDesktopCacheCost)
{
    qRegisterMetaType<CollectionJob::Settings>("CollectionJob::Settings");
    m_numberOfDecks = configurationText(map.get(), "NumberOfDecks").toUInt();
    m_model = std::make_shared<LibrarianCollectionModel>(m_library);
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_selectionModel, QQmlEngine::CppOwnership);
    m_selectionModel.setModel(m_model.get());
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionChanged, this,
            &LibrarianCollectionController::onModelChangedTrackCollection);
    connect(m_model.get(), &LibrarianCollectionModel::trackCollectionComplete, this,
            &LibrarianCollectionController::onModelTrackCollectionComplete);

    CollectionRelay::Handlers handlers;
    handlers.complete = [this](const LibrarianTrackCollectionPointer& c) { onTrackCollectionComplete(c); };
    handlers.inserted = [this](const LibrarianTrackCollectionPointer& c, int, int) {
        if (c && c == m_model->currentCollection())
            emit totalDurationChanged();
    };
    handlers.changed = [this](const LibrarianTrackCollectionPointer& c) { onTrackCollectionContentChanged(c); };
    m_relay = std::make_shared<CollectionRelay>(this, std::move(handlers));

    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck)
        m_loadToDeckProperties.push_back(
            map->getProperty(QString::fromLatin1(kLoadToDeckPath).arg(deck).toStdString()));
    m_viewProperty = map->getProperty(viewPropertyPath);
    m_viewProperty->addObserver(this);
}

LibrarianCollectionController::~LibrarianCollectionController()
{
    m_relay->detach();
    // A running job ends on its own; its end no longer reaches this object
    // (the beacons and their connections go with it).
    m_collectionJobBeacon.reset();
    m_beacons.clear();
}

QString LibrarianCollectionController::totalDuration() const
{
    const auto collection = m_model->currentCollection();
    const int64_t seconds = collection ? collection->totalLength() : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int LibrarianCollectionController::currentCollectionType() const
{
    const auto collection = m_model->currentCollection();
    return collection ? collection->flags() : 0;
}

bool LibrarianCollectionController::isCurrentCollectionComplete() const
{
    const auto collection = m_model->currentCollection();
    return collection && collection->isComplete();
}

bool LibrarianCollectionController::isCurrentCollectionPlaylist() const
{
    return currentCollectionType() & librarian::Playlist;
}
bool LibrarianCollectionController::isCurrentCollectionCrate() const
{
    return currentCollectionType() & librarian::CrateCollection;
}
bool LibrarianCollectionController::isCurrentCollectionWholeDevice() const
{
    return currentCollectionType() & librarian::WholeDevice;
}
bool LibrarianCollectionController::isCurrentCollectionHistorylist() const
{
    return (currentCollectionType() & ~librarian::SearchResult) == librarian::HistoryList;
}
bool LibrarianCollectionController::isCurrentCollectionEmpty() const { return m_model->rowCount() == 0; }

std::vector<int64_t> LibrarianCollectionController::selectedTrackIds() const
{
    QModelIndexList rows = m_selectionModel.selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int64_t> ids;
    for (const QModelIndex& index : rows) {
        const int64_t id = m_model->trackIdAt(index.row());
        if (id != -1)
            ids.push_back(id);
    }
    return ids;
}

QString LibrarianCollectionController::getSelectedTrackIds() const
{
    QStringList texts;
    for (int64_t id : selectedTrackIds())
        texts << QString::number(id);
    return texts.join(QLatin1Char(';'));
}

void LibrarianCollectionController::removeTracks()
{
    QVector<int> rows;
    for (const QItemSelectionRange& range : m_selectionModel.selection())
        for (const QModelIndex& index : range.indexes())
            rows << index.row();
    internalRemoveTracks(rows);
}

void LibrarianCollectionController::removeTrackAt(int index)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, index] { removeTrackAt(index); }, Qt::QueuedConnection);
        return;
    }
    internalRemoveTracks({index});
}

void LibrarianCollectionController::internalRemoveTracks(const QVector<int>& indexes)
{
    const LibrarianTrackCollectionPointer collection = m_model->trackCollection();
    if (!collection)
        return;
    LibrarianJob* job = nullptr;
    QString kind;
    const int type = currentCollectionType();
    if (type & librarian::Playlist) {
        const std::vector<trackremoval::PlaylistRow> chosen =
            trackremoval::playlistRows(collection->snapshotTrackIds(), std::vector<int>(indexes.begin(), indexes.end()));
        // A playlist's collection names its list by id when it holds none.
        std::shared_ptr<librarian::List> list = collection->sourceList();
        if (!list && m_library && m_lastSettings.listId != -1)
            list = m_library->getList(m_lastSettings.listId);
        if (!list) {
            qCWarning(lcBrowserDatabase()) << "Invalid playlist set.";
        } else {
            job = new LibrarianJob(m_library, [list, chosen](librarian::Librarian& library, LibrarianJob& self) {
                if (const auto database = list->getDatabase())
                    if (const auto device = library.getDeviceOfDatabase(*database); device && self.drivesInUse())
                        self.drivesInUse()->registerDriveUse(self.self(),
                                                             QString::fromStdString(device->getRootPath()));
                const int rc = trackremoval::removeFromPlaylist(library, *list, chosen);
                if (rc != 0)
                    qCWarning(lcBrowserDatabase()) << "Failed to remove tracks from playlist. Error code:" << rc;
                else
                    qCInfo(lcBrowserDatabase()) << "Removed tracks from playlist";
                self.setStatus(rc == 0 ? ThreadWeaver::JobInterface::Status_Success
                                       : ThreadWeaver::JobInterface::Status_Failed);
            });
            kind = QStringLiteral("playlist");
        }
    } else if (type & librarian::CrateCollection) {
        std::vector<int64_t> ids;
        for (int row : indexes)
            ids.push_back(row >= 0 ? collection->getTrackIdAt(size_t(row)) : -1);
        // The crate's own list when the collection has one; otherwise the
        // path the crate was browsed by (a crate shown over several drives).
        const std::shared_ptr<librarian::List> list = collection->sourceList();
        std::vector<std::string> names;
        int listType = m_lastSettings.listType;
        if (list) {
            names = list->pathNames();
            listType = list->type.value();
        } else {
            for (const QString& name : m_lastSettings.cratePath)
                names.push_back(name.toStdString());
        }
        job = new LibrarianJob(m_library, [names, listType, ids](librarian::Librarian& library, LibrarianJob& self) {
            if (names.empty()) {
                qCWarning(lcBrowserDatabase()) << "Failed to retrieve list for current track collection";
                self.setStatus(ThreadWeaver::JobInterface::Status_Failed);
                return;
            }
            self.registerDrivesOfTracks(ids);
            const int rc = trackremoval::removeFromCrate(library, names, listType, kLibraryDatabaseKind, ids);
            if (rc != 0)
                qCWarning(lcBrowserDatabase()).noquote()
                    << "Failed to remove tracks from list. Error code:" << rc << "list path:"
                    << QString::fromStdString(librarian::List::joinListPath(names));
            else
                qCInfo(lcBrowserDatabase()) << "Removed tracks from list";
            self.setStatus(rc == 0 ? ThreadWeaver::JobInterface::Status_Success
                                   : ThreadWeaver::JobInterface::Status_Failed);
        });
        kind = QStringLiteral("crate");
    }
    if (!job)
        return;
    if (!m_jobController) {
        delete job;
        return;
    }
    const QSharedPointer<JobEndBeacon> beacon = m_jobController->enqueueJob(
        job, QStringLiteral("Removing tracks from ") + kind, QStringLiteral("RemoveTracks"), true, false);
    // The library's notice of the changed list refreshes the shown rows as
    // a rule; a notice that reached the collection while it was being
    // replaced would leave removed rows on screen, so the end of the job
    // refreshes the list it changed once more.
    const std::weak_ptr<librarian::TrackCollection> changed = collection;
    const auto ended = [this, changed] {
        const auto shown = m_model->currentCollection();
        if (shown && shown == changed.lock()) {
            clearTrackCollectionCache();
            search();
        }
        emit tracksRemoved();
    };
    if (!beacon) {
        ended();
        return;
    }
    // The beacon lives until its job has told its end.
    m_removalBeacons.push_back(beacon);
    JobEndBeacon* const raw = beacon.data();
    connect(raw, &JobEndBeacon::done, this, [this, ended, raw] {
        ended();
        // Not during its own signal: the beacon goes on the next turn.
        QTimer::singleShot(0, this, [this, raw] {
            m_removalBeacons.erase(std::remove_if(m_removalBeacons.begin(), m_removalBeacons.end(),
                                                  [raw](const auto& held) { return held.data() == raw; }),
                                   m_removalBeacons.end());
        });
    });
}

QString LibrarianCollectionController::trackPathAt(int row) const { return m_model->absolutePathAt(row); }

bool LibrarianCollectionController::isPlayerOrConsole() const
{
    return configurationFlag(stateMap().get(), "Player") || configurationFlag(stateMap().get(), "Console");
}

bool LibrarianCollectionController::isViewShown() const
{
    const auto t = m_viewProperty ? m_viewProperty->getTranslator<TwoStateTranslator>() : nullptr;
    // Without a view property (a desktop run without that screen) the list
    // counts as shown, so that it never goes stale silently.
    return !t || t->state();
}

void LibrarianCollectionController::startNewCollectionJob(CollectionJob::Settings settings)
{
    if (!settings.isValid()) {
        qCWarning(lcCollector) << "Invalid CollectionJob::Settings object";
        return;
    }
    if (startDepth >= 1)
        return;
    if (!m_jobController)
        return;
    ++startDepth;

    settings.librarian = m_library;
    settings.searchString = textOf(m_search);
    settings.searchColumns = m_searchColumns;
    std::vector<std::string> columnNames;
    for (int selector : m_searchColumns)
        columnNames.push_back(librarian::trackColumnForSelector(selector).name);
    const bool playerOrConsole = isPlayerOrConsole();

    bool fromCache = false;
    bool runJob = true;
    if (settings.trackCollectionType == librarian::FileSystem) {
        if (!settings.baseCollection) {
            runJob = false;
        } else if (settings.baseCollection->order() == settings.sortColumns && settings.searchString.isEmpty()) {
            settings.displayedCollection = settings.baseCollection;
            setDisplayedCollection(settings.displayedCollection);
            runJob = false;
        } else {
            settings.displayedCollection =
                librarian::TrackCollection::create(m_library.get(), librarian::FileSystem, true);
            settings.displayedCollection->setFilterSelection(settings.filters);
            settings.displayedCollection->setOrder(settings.sortColumns);
            if (!settings.searchString.isEmpty())
                settings.displayedCollection->setFlags(librarian::FileSystem | librarian::SearchResult);
            setDisplayedCollection(settings.displayedCollection);
        }
    } else {
        bool found = false;
        if (m_cache.count() > 0) {
            CollectionJob::Settings key = settings;
            for (;;) {
                const CollectionJob::Settings* entry = m_cache.find(key);
                if (!entry) {
                    if (key.searchString.isEmpty())
                        break;
                    key.searchString.chop(1);
                    continue;
                }
                if (entry->displayedCollection && entry->displayedCollection->isValid()) {
                    if (entry->searchString == settings.searchString) {
                        settings.displayedCollection = entry->displayedCollection;
                        fromCache = true;
                    } else {
                        settings.baseCollection = entry->displayedCollection;
                        settings.displayedCollection = librarian::TrackCollection::create(
                            m_library.get(), settings.trackCollectionType, !playerOrConsole);
                    }
                    found = true;
                } else {
                    m_cache.remove(key);
                }
                break;
            }
        }
        if (!found)
            settings.displayedCollection =
                librarian::TrackCollection::create(m_library.get(), settings.trackCollectionType, !playerOrConsole);
        if (!fromCache) {
            const auto& shown = settings.displayedCollection;
            shown->setFilterSelection(settings.filters);
            const auto words = librarian::splitSearchWords(settings.searchString.toStdString());
            shown->setSearchTexts(words, words.empty() ? std::vector<std::string>() : columnNames);
            shown->setOrder(settings.sortColumns);
            shown->setDevice(settings.device.lock());
        }
        if (!settings.searchString.isEmpty())
            settings.displayedCollection->setFlags(settings.displayedCollection->flags() | librarian::SearchResult);
        setDisplayedCollection(settings.displayedCollection);
        runJob = !fromCache;
    }

    if (runJob && settings.displayedCollection) {
        if (m_collectionJobBeacon)
            m_collectionJobBeacon->abort();
        auto* job = new CollectionJob(settings);
        job->assignQueuePolicy(&collectionQueuePolicy());
        const auto outcome = job->outcome();
        const QSharedPointer<JobEndBeacon> beacon =
            m_jobController->enqueueJob(job, QStringLiteral("Updating Track List"), QStringLiteral("Refresh"), true,
                                        false);
        if (beacon) {
            ++m_startedJobs;
            // A superseded job's end is still delivered, so that its result
            // is cached; it no longer touches the screen.
            auto* raw = beacon.data();
            m_beacons[raw] = beacon;
            connect(
                raw, &JobEndBeacon::done, this,
                [this, raw, outcome] {
                    onCollectionJobFinished(raw, *outcome);
                    // The beacon is emitting: it goes once the signal is done.
                    QMetaObject::invokeMethod(this, [this, raw] { m_beacons.erase(raw); }, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
            m_collectionJobBeacon = beacon;
        }
    }
    m_lastSettings = settings;
    --startDepth;
}

void LibrarianCollectionController::onCollectionJobFinished(JobEndBeacon* beacon, const CollectionJob::Outcome& outcome)
{
    if (outcome.status == ThreadWeaver::JobInterface::Status_Success &&
        outcome.settings.trackCollectionType != librarian::FileSystem)
        m_cache.insert(outcome.settings);
    if (beacon != m_collectionJobBeacon.data())
        return;
    if (outcome.status == ThreadWeaver::JobInterface::Status_Failed && m_trackCollection)
        setEmptyCollection(m_trackCollection->flags());
    m_collectionJobBeacon.reset();
}

void LibrarianCollectionController::search()
{
    const QString text = textOf(m_search);
    CollectionJob::Settings settings = m_lastSettings;
    if (m_filterSource)
        settings.filters = m_filterSource();
    const bool extends = text.startsWith(m_lastSettings.searchString) && m_searchColumns == m_lastSettings.searchColumns;
    if (!extends && settings.trackCollectionType != librarian::FileSystem)
        settings.baseCollection.reset();
    startNewCollectionJob(settings);
}

void LibrarianCollectionController::sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append)
{
    if (!m_lastSettings.displayedCollection)
        return;
    const auto found = sortTable().find(role);
    const int column = found == sortTable().end() ? 0 : found->second;
    const int direction = sortOrder == Qt::DescendingOrder ? 1 : 0;
    std::vector<std::pair<int, int>> order;
    if (append) {
        order = m_lastSettings.sortColumns;
        const auto it = std::find_if(order.begin(), order.end(), [&](const auto& p) { return p.first == column; });
        if (it != order.end())
            it->second = direction;
        else
            order.emplace_back(column, direction);
    } else {
        order.emplace_back(column, direction);
    }
    // The beat-grid lock sorts along with "analyzed".
    if (column == 9)
        order.emplace_back(34, direction);
    CollectionJob::Settings settings = m_lastSettings;
    settings.sortColumns = order;
    startNewCollectionJob(settings);
}

QString LibrarianCollectionController::getLastSortingRole() const
{
    QString last = QStringLiteral("song");
    for (const auto& [column, direction] : m_lastSettings.sortColumns) {
        if (column == 24)
            continue;
        for (const auto& [name, value] : sortTable())
            if (value == column)
                last = name;
    }
    return last;
}

Qt::SortOrder LibrarianCollectionController::getLastSortOrder() const
{
    Qt::SortOrder last = Qt::AscendingOrder;
    for (const auto& [column, direction] : m_lastSettings.sortColumns)
        if (column != 24)
            last = direction ? Qt::DescendingOrder : Qt::AscendingOrder;
    return last;
}

void LibrarianCollectionController::setEmptyCollection(int trackCollectionType)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, trackCollectionType] { setEmptyCollection(trackCollectionType); },
                                  Qt::BlockingQueuedConnection);
        return;
    }
    const bool wasClearing = m_isClearing;
    if (!wasClearing) {
        m_isClearing = true;
        emit isClearingChanged(true);
    }
    m_selectionModel.clear();
    if (m_collectionJobBeacon) {
        m_collectionJobBeacon->abort();
        m_collectionJobBeacon.reset();
    }
    m_lastSettings = CollectionJob::Settings();
    const auto empty = librarian::TrackCollection::create(m_library.get(), trackCollectionType, false);
    librarian::DatabaseInterruptor interruptor;
    empty->updateFilterValues(true, interruptor);
    setDisplayedCollection(empty);
    if (m_isClearing) {
        m_isClearing = false;
        emit isClearingChanged(false);
    }
}

void LibrarianCollectionController::clearTrackCollectionCache()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "clearTrackCollectionCache", Qt::QueuedConnection);
        return;
    }
    m_cache.clear();
}

void LibrarianCollectionController::setDisplayedCollection(const LibrarianTrackCollectionPointer& collection)
{
    m_trackCollection = collection;
    m_relay->take(collection);
    bool filtered = false;
    for (const auto& [column, values] : collection->getFilterSelection())
        filtered = filtered || !values.empty();
    const bool searchResult = !collection->searchTexts().empty() || filtered;
    if (searchResult != m_showingSearchResult) {
        m_showingSearchResult = searchResult;
        emit isShowingSearchResultChanged();
    }
    internalSetTrackCollection(collection);
}

void LibrarianCollectionController::internalSetTrackCollection(const LibrarianTrackCollectionPointer& collection)
{
    const bool complete = collection->isComplete();
    setTwoState(m_updating, !complete);
    setTwoState(m_searching, !complete && !m_lastSettings.searchString.isEmpty() && !textOf(m_search).isEmpty());
    m_savedSelection = m_selectionModel.selection();
    m_savedCurrentRow = m_selectionModel.currentIndex().isValid() ? m_selectionModel.currentIndex().row() : -1;
    m_savedRowCount = m_model->rowCount();
    m_isResortingPrevious = m_model->setTrackCollection(collection);
}

void LibrarianCollectionController::onModelChangedTrackCollection(LibrarianTrackCollectionPointer from,
                                                                  LibrarianTrackCollectionPointer to)
{
    const bool transformed = transferSelection(from, to);
    emit trackCollectionChanged(!to || to->getTrackCount() == 0, transformed);
    emit currentCollectionTypeChanged();
    emit totalDurationChanged();
}

void LibrarianCollectionController::onModelTrackCollectionComplete(LibrarianTrackCollectionPointer from,
                                                                   LibrarianTrackCollectionPointer to)
{
    if (to != m_trackCollection)
        return;
    if (!m_selectionModel.currentIndex().isValid() && m_model->rowCount() > 0)
        transferSelection(from, to);
    if (m_showingSearchResult && !m_selectionModel.currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(0);
    emit totalDurationChanged();
}

bool LibrarianCollectionController::transferSelection(const LibrarianTrackCollectionPointer& from,
                                                      const LibrarianTrackCollectionPointer& to)
{
    if (!from || !to || from->compareWith(to) < 2) {
        setCurrentIndex(0);
        return false;
    }
    const auto oldIds = from->snapshotTrackIds();
    const auto newIds = to->snapshotTrackIds();
    std::unordered_map<int64_t, int> rowOf;
    for (int row = static_cast<int>(newIds.size()) - 1; row >= 0; --row)
        rowOf[newIds[static_cast<size_t>(row)]] = row;
    const auto newRow = [&](int oldRow) {
        if (oldRow < 0 || oldRow >= static_cast<int>(oldIds.size()))
            return -1;
        const int64_t id = oldIds[static_cast<size_t>(oldRow)];
        const auto it = id == -1 ? rowOf.end() : rowOf.find(id);
        return it == rowOf.end() ? -1 : it->second;
    };

    bool found = false;
    int current = m_savedCurrentRow;
    for (int row = std::max(0, m_savedCurrentRow); m_savedCurrentRow >= 0 && row < m_savedRowCount; ++row) {
        const int moved = newRow(row);
        if (moved != -1) {
            current = moved;
            found = true;
            break;
        }
    }
    std::set<int> rows;
    for (const QItemSelectionRange& range : m_savedSelection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const int moved = newRow(row); moved != -1)
                rows.insert(moved);
    QItemSelection selection;
    for (auto it = rows.begin(); it != rows.end();) {
        const int first = *it;
        int last = first;
        while (++it != rows.end() && *it == last + 1)
            last = *it;
        selection.select(m_model->index(first), m_model->index(last));
    }
    if (current >= 0 && current < m_model->rowCount())
        m_selectionModel.setCurrentIndex(m_model->index(current), QItemSelectionModel::Clear);
    else
        m_selectionModel.clear();
    m_selectionModel.select(selection, QItemSelectionModel::Select);
    return found;
}

void LibrarianCollectionController::onTrackCollectionComplete(const LibrarianTrackCollectionPointer& collection)
{
    if (!collection)
        return;
    if (collection == m_trackCollection) {
        setTwoState(m_updating, false);
        setTwoState(m_searching, false);
    }
    emit currentCollectionTypeChanged();
    emit trackCollectionComplete();
}

void LibrarianCollectionController::onTrackCollectionContentChanged(const LibrarianTrackCollectionPointer& collection)
{
    // Any thread, from inside the library's notifier: only counted here; the
    // first notice of a burst arms one refresh 25 ms later.
    if (m_pendingChangeCount.fetch_add(1) == 0)
        QMetaObject::invokeMethod(
            this,
            [this, collection] {
                QTimer::singleShot(kChangeMergeMs, Qt::PreciseTimer, this,
                                   [this, collection] { refreshAfterChange(collection); });
            },
            Qt::QueuedConnection);
}

void LibrarianCollectionController::refreshAfterChange(const LibrarianTrackCollectionPointer& collection)
{
    m_pendingChangeCount = 0;
    const bool current = collection && collection == m_model->currentCollection();
    if (!isPlayerOrConsole() || configurationFlag(stateMap().get(), "Console") || isViewShown()) {
        clearTrackCollectionCache();
        if (current) {
            ++m_refreshes;
            search();
        }
    } else if (current) {
        m_refreshWhenShown = true;
    }
}

void LibrarianCollectionController::stateChanged(Property* property)
{
    if (property == m_viewProperty.get() && isViewShown() && m_refreshWhenShown.exchange(false)) {
        clearTrackCollectionCache();
        ++m_refreshes;
        search();
    }
}

bool LibrarianCollectionController::loadTrackToDeck(const QString& pathToNewFile, int deckNumber)
{
    if (deckNumber < 1 || deckNumber > static_cast<int>(m_loadToDeckProperties.size())) {
        qCWarning(lcBrowserDatabase()) << "No deck" << deckNumber << "to load" << pathToNewFile;
        return false;
    }
    const auto t = m_loadToDeckProperties[static_cast<size_t>(deckNumber - 1)]->getTranslator<StringTranslator>();
    if (!t)
        return false;
    t->setString(pathToNewFile);
    return true;
}
