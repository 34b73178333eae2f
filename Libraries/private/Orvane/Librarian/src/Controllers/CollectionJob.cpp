#include "Librarian/src/Controllers/CollectionJob.h"

#include "Librarian/src/Controllers/BrowserLogging.h"
#include "Librarian/src/Controllers/SearchIndex.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/MultipleDatabaseConnection.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/ListRetrieval.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"

#include <ThreadWeaver/JobInterface>

#include <QElapsedTimer>
#include <QHash>

namespace
{
// The filter box column of the analysed tempo.
constexpr int kBpmFilterColumn = 8;
// The kinds that have a query of their own; any other value (or a mix)
// shows a collection that came complete and is only searched.
constexpr int kQueriedKinds = librarian::CrateCollection | librarian::FileSystem | librarian::Playlist |
    librarian::HistoryList | librarian::CraylistCollection;

bool sameDevice(const std::weak_ptr<librarian::Device>& a, const std::weak_ptr<librarian::Device>& b)
{
    return a.lock() == b.lock();
}

std::vector<std::string> utf8Words(const QString& text)
{
    std::vector<std::string> words;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.push_back(word.toStdString());
    return words;
}
} // namespace

bool CollectionJob::Settings::operator==(const Settings& other) const
{
    return searchString == other.searchString && searchColumns == other.searchColumns &&
        sortColumns == other.sortColumns && listType == other.listType && listId == other.listId &&
        sameDevice(device, other.device) && trackCollectionType == other.trackCollectionType &&
        databaseType == other.databaseType && cratePath == other.cratePath &&
        librarian::filterValuesEqual(filters, other.filters);
}

uint qHash(const CollectionJob::Settings& settings, uint seed)
{
    // Filters stay out: equality treats an empty column as a missing one, so
    // only their absence of effect on equality is certain.
    uint h = qHash(settings.searchString, seed);
    for (int column : settings.searchColumns)
        h = h * 31u + uint(column);
    for (const auto& [column, order] : settings.sortColumns)
        h = h * 31u + uint(column * 2 + order);
    h = h * 31u + uint(settings.listType);
    h = h * 31u + qHash(settings.listId);
    h = h * 31u + qHash(quintptr(settings.device.lock().get()));
    h = h * 31u + uint(settings.trackCollectionType);
    h = h * 31u + uint(settings.databaseType);
    h = h * 31u + qHash(settings.cratePath);
    return h;
}

CollectionJob::CollectionJob(Settings settings)
    : m_settings(std::move(settings))
{
}

CollectionJob::~CollectionJob() = default;

void CollectionJob::requestAbort()
{
    m_interruptor.interrupt();
    Job::requestAbort();
}

void CollectionJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto library = m_settings.librarian.lock();
    const auto device = m_settings.device.lock();
    bool filtering = false;
    for (const auto& [column, values] : m_settings.filters)
        filtering = filtering || !values.empty();
    const bool searching = !m_settings.searchString.isEmpty() || filtering;

    std::vector<QString> roots;
    if (!(m_settings.trackCollectionType & librarian::FileSystem)) {
        if (device)
            roots.push_back(QString::fromStdString(device->getRootPath()));
        else if (library)
            for (const auto& drive : library->devices())
                roots.push_back(QString::fromStdString(drive->getRootPath()));
        if (auto* registry = drivesInUse())
            for (const auto& root : roots)
                registry->registerDriveUse(self, root);
    }
    reportProgress(self, -1.0f);

    m_working = searching ? m_settings.baseCollection : m_settings.displayedCollection;
    if ((!m_working || (searching && !m_working->isComplete())) && library)
        m_working = librarian::TrackCollection::create(library.get(), m_settings.trackCollectionType, true);

    bool ok = m_working != nullptr;
    if (ok) {
        m_working->setOrder(m_settings.sortColumns);
        if (!m_working->isComplete())
            ok = query(library, device);
    }
    if (ok && searching) {
        // The in-memory index knows texts, not the filter boxes' values.
        if (filtering || !searchWithIndex(library))
            search(library);
    } else if (ok && m_working) {
        m_settings.displayedCollection = m_working;
    }

    if (auto* registry = drivesInUse())
        for (const auto& root : roots)
            registry->releaseDriveUse(self, root);

    const auto& shown = m_settings.displayedCollection;
    qCDebug(lcCollector) << "Final track collection size:" << (shown ? shown->getTrackCount() : 0u);
    qCDebug(lcCollector) << "CollectionJob took" << elapsed.elapsed() << "ms";
    const bool success = ok && shown && shown->isComplete() && !isAbortRequested();
    const auto status = success ? ThreadWeaver::JobInterface::Status_Success : ThreadWeaver::JobInterface::Status_Aborted;
    m_outcome->settings = m_settings;
    m_outcome->status = status;
    setStatus(status);
}

bool CollectionJob::query(const std::shared_ptr<librarian::Librarian>& library,
                          const std::shared_ptr<librarian::Device>& device)
{
    const int kind = m_settings.trackCollectionType & kQueriedKinds;
    const auto& order = m_settings.sortColumns;
    switch (kind) {
    case librarian::CrateCollection: {
        if (isAbortRequested() || !library)
            return false;
        std::vector<std::string> path;
        for (const QString& name : m_settings.cratePath)
            path.push_back(name.toStdString());
        std::vector<std::shared_ptr<librarian::Device>> drives;
        if (device) {
            drives.push_back(device);
            m_working->setDevice(device);
        }
        const int mask = m_settings.databaseType == librarian::DATABASE_TYPE_SERATO ? librarian::DATABASE_TYPE_SERATO
                                                                                    : librarian::DATABASE_TYPE_NORMAL;
        // A crate is shown with the crates below it, over the drive given
        // or every drive when none is.
        const auto filled = library->getTracksOfCrate(path, order, drives, mask, m_working, m_interruptor);
        if (!filled) {
            qCWarning(lcCollector) << "bool CollectionJob::processCrate()"
                                   << "Failed to retrieve crate for crate path" << m_settings.cratePath;
            return false;
        }
        m_working = filled;
        librarian::DatabaseInterruptor totals;
        m_working->updateFilterValues(true, totals);
        m_working->setFlags(m_settings.trackCollectionType);
        return true;
    }
    case librarian::FileSystem:
        if (!m_settings.searchString.isEmpty())
            return true;
        if (m_settings.baseCollection && m_settings.baseCollection->order() != order && !isAbortRequested()) {
            m_working = librarian::TrackCollection::createSorted(m_settings.baseCollection, order,
                                                                 librarian::TrackCollection::create(
                                                                     library.get(), m_settings.trackCollectionType, true),
                                                                 m_interruptor);
            if (m_working) {
                librarian::DatabaseInterruptor totals;
                m_working->updateFilterValues(true, totals);
            }
        }
        return m_working != nullptr;
    case librarian::Playlist:
    case librarian::HistoryList: {
        if (!library)
            return false;
        const auto list = library->getList(m_settings.listId);
        if (!list)
            return false;
        const int rc = list->fillTrackCollection(m_working, order);
        if (rc != librarian::result::Ok && rc != librarian::result::Interrupted) {
            qCWarning(lcCollector) << "Failed to retrieve tracks of playlist. errorCode:" << rc;
            return false;
        }
        if (!m_working->isComplete()) {
            librarian::DatabaseInterruptor totals;
            m_working->updateFilterValues(true, totals);
        }
        return true;
    }
    case librarian::CraylistCollection:
        if (!library)
            return false;
        if (m_settings.listId == 0) {
            const auto drive = m_settings.allDatabases ? library->currentDevice() : device;
            if (drive)
                m_working = library->getAllTracksOfDevice(drive, order, m_settings.databaseType, m_working,
                                                          m_interruptor);
        }
        if (m_working) {
            librarian::DatabaseInterruptor totals;
            m_working->updateFilterValues(true, totals);
        }
        return m_working != nullptr;
    default:
        break;
    }
    // A whole drive or database that did not come complete is read here, so
    // that browsing a drive needs no collection made beforehand.
    if (library && (m_settings.trackCollectionType & (librarian::WholeDevice | librarian::WholeDatabase))) {
        std::vector<std::shared_ptr<librarian::Device>> drives;
        if (device)
            drives.push_back(device);
        else
            drives = library->devices();
        m_working = library->getAllTracksOfDevices(drives, order,
                                                   m_settings.databaseType ? m_settings.databaseType
                                                                           : librarian::DATABASE_TYPE_NORMAL,
                                                   m_working, m_interruptor);
        if (!m_working || m_interruptor.isInterrupted())
            return m_working != nullptr;
        if (device)
            m_working->setDevice(device);
        librarian::DatabaseInterruptor totals;
        m_working->updateFilterValues(true, totals);
        if (m_working->isComplete())
            SearchIndex::of(*library)->prepare(m_working->snapshotTrackIds(), m_settings.searchColumns);
    }
    return true;
}

std::shared_ptr<librarian::TrackCollection> CollectionJob::resultCollection(
    const std::shared_ptr<librarian::Librarian>& library) const
{
    // The collection the browser shows already is filled, so that the
    // result reaches the screen through its notices.
    auto result = m_settings.displayedCollection && m_settings.displayedCollection != m_working &&
            !m_settings.displayedCollection->isComplete() && m_settings.displayedCollection->getTrackCount() == 0
        ? m_settings.displayedCollection
        : librarian::TrackCollection::create(library.get(), m_settings.trackCollectionType, true);
    result->setOrder(m_settings.sortColumns);
    result->setDevice(m_working->device());
    return result;
}

bool CollectionJob::searchWithIndex(const std::shared_ptr<librarian::Librarian>& library)
{
    if (!library || !m_working || !m_working->isComplete())
        return false;
    const auto words = utf8Words(m_settings.searchString);
    std::vector<int64_t> found;
    SearchIndex::Totals sums;
    if (!SearchIndex::of(*library)->filter(m_working->snapshotTrackIds(), words, m_settings.searchColumns, found,
                                           m_interruptor, &sums))
        return false;
    auto result = resultCollection(library);
    std::vector<std::string> columns;
    for (int selector : m_settings.searchColumns)
        columns.push_back(librarian::trackColumnForSelector(selector).name);
    result->setSearchTexts(words, columns);
    result->appendTracks(found);
    // The totals come from the index: asking the databases for the sums over
    // a long list of ids would cost more than the search itself.
    librarian::DatabaseInterruptor totals;
    result->completeWithTotals(sums.length, sums.fileBytes, totals);
    m_settings.displayedCollection = result;
    return true;
}

void CollectionJob::search(const std::shared_ptr<librarian::Librarian>& library)
{
    if (!library)
        return;
    const auto words = utf8Words(m_settings.searchString);
    auto result = resultCollection(library);
    librarian::TrackSearchRequest request;
    request.texts = words;
    std::vector<std::string> columnNames;
    for (int selector : m_settings.searchColumns) {
        request.columns.push_back(librarian::trackColumnForSelector(selector));
        columnNames.push_back(request.columns.back().name);
    }
    if (request.columns.empty())
        request.columns = librarian::defaultSearchColumns();
    request.order = m_settings.sortColumns;
    request.bpmDecimals = library->bpmDecimals();
    request.restrict = true;
    request.restrictTo = m_working->snapshotTrackIds();
    for (const auto& [column, values] : m_settings.filters) {
        if (values.empty())
            continue;
        request.filters[column].assign(values.begin(), values.end());
        // The BPM box offers whole beats (widened by the tolerance): a track
        // is matched by its tempo rounded the same way.
        if (column == kBpmFilterColumn)
            request.bpmDecimals = 0;
    }
    result->setSearchTexts(words, columnNames);
    const auto lease = library->leaseGeneralMultipleConnection();
    const auto connection =
        lease ? librarian::InterruptableMultipleConnection::bindInterruptor(lease, m_interruptor) : nullptr;
    if (connection && (!words.empty() || !request.filters.empty())) {
        librarian::track::findAllContainingText(*connection, request, m_settings.databaseType, result);
    } else if (words.empty()) {
        result->appendTracks(request.restrictTo);
    }
    if (!m_interruptor.isInterrupted()) {
        librarian::DatabaseInterruptor totals;
        result->updateFilterValues(true, totals);
    }
    m_settings.displayedCollection = result;
}
