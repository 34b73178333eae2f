#include "Librarian/src/Controllers/LibrarianCollectionModel.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Track.h"

#include "Rovuve/TrackData/KeyNotation.h"

#include <QUrl>

namespace
{
// A category attribute's value as an int; nothing for NULL.
bool intOf(const librarian::CategoryValue& value, long long& out)
{
    if (value.isNull())
        return false;
    if (const auto* i = std::get_if<int>(&value.value()))
        out = *i;
    else if (const auto* l = std::get_if<long long>(&value.value()))
        out = *l;
    else if (const auto* b = std::get_if<bool>(&value.value()))
        out = *b;
    else
        return false;
    return true;
}

QString formatDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds / 60) % 60;
    const QString rest = QStringLiteral("%1:%2").arg(hours ? QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
                                                           : QString::number(minutes))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(rest) : rest;
}

bool sameSearch(const LibrarianTrackCollectionPointer& a, const LibrarianTrackCollectionPointer& b)
{
    // Without search words the columns searched mean nothing (a query fills
    // them in with its defaults).
    return a && b && a->device() == b->device() && a->searchTexts() == b->searchTexts() &&
        (a->searchTexts().empty() || a->searchedColumns() == b->searchedColumns());
}
} // namespace

void CollectionModelTrackChangeObserver::onTrackChanged(const librarian::TrackNotification::Changed& changed)
{
    emit trackChangedById(changed.track ? changed.track->getId() : changed.trackId);
}

LibrarianCollectionModel::LibrarianCollectionModel(std::shared_ptr<librarian::Librarian> library, QObject* parent)
    : AbstractCollectionModel(parent)
    , m_library(std::move(library))
    , m_trackChangeObserver(std::make_shared<CollectionModelTrackChangeObserver>())
{
    // The notice comes on the writer's thread; the rows are announced on
    // the model's.
    connect(m_trackChangeObserver.get(), &CollectionModelTrackChangeObserver::trackChangedById, this,
            [this](qint64 id) { refreshTrack(id); }, Qt::QueuedConnection);
    if (m_library && m_library->notifier())
        m_library->notifier()->registerHandler(m_trackChangeObserver.get(),
                                               &CollectionModelTrackChangeObserver::onTrackChanged);
    qRegisterMetaType<LibrarianTrackCollectionPointer>("LibrarianTrackCollectionPointer");
    CollectionRelay::Handlers handlers;
    handlers.inserted = [this](const LibrarianTrackCollectionPointer& c, int, int) { onInserted(c); };
    handlers.complete = [this](const LibrarianTrackCollectionPointer& c) { onComplete(c); };
    m_relay = std::make_shared<CollectionRelay>(this, std::move(handlers));
}

LibrarianCollectionModel::~LibrarianCollectionModel()
{
    m_trackChangeObserver->disconnectAll();
    m_relay->detach();
}

int LibrarianCollectionModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QHash<int, QByteArray> LibrarianCollectionModel::roleNames() const
{
    return roleNameTable();
}

QMap<int, QVariant> LibrarianCollectionModel::itemData(const QModelIndex& index) const
{
    QMap<int, QVariant> values;
    if (!index.isValid() || index.row() >= m_rows)
        return values;
    const auto track = trackAt(index.row());
    if (!track)
        return values;
    for (int role = kFirstRole; role < kEndRole; ++role)
        values.insert(role, trackData(*track, role, index.row()));
    return values;
}

std::vector<std::pair<int, Qt::SortOrder>> LibrarianCollectionModel::columnSortings() const
{
    std::vector<std::pair<int, Qt::SortOrder>> sortings;
    const auto collection = trackCollection();
    if (!collection)
        return sortings;
    const bool ordered = collection->flags() & (librarian::TrackCollection::OrderedList | librarian::TrackCollection::CrateList);
    for (const auto& [column, order] : collection->order()) {
        const int role = roleOfSortColumn(column);
        if (role < 0 || (order != kAscendingOrderCode && order != kDescendingOrderCode))
            continue;
        if (column == kPlayOrderSortColumn && !ordered)
            continue;
        sortings.emplace_back(role, order == kAscendingOrderCode ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    return sortings;
}

void LibrarianCollectionModel::notifyColumnSortingChanged()
{
    emit columnSortingChanged(trackCollection());
}

void LibrarianCollectionModel::updateColumnSortings()
{
    emit resetColumnSorting();
    if (!trackCollection())
        return;
    const auto sortings = columnSortings();
    int sortIndex = 0;
    for (const auto& [role, order] : sortings)
        emit columnSortingChangedFor(roleName(role), order, sortings.size() == 1 ? -1 : sortIndex++);
}

void LibrarianCollectionModel::refreshTrack(int64_t trackId)
{
    const auto collection = trackCollection();
    if (!collection || trackId == -1)
        return;
    const auto ids = collection->snapshotTrackIds();
    for (int row = 0; row < m_rows && row < static_cast<int>(ids.size()); ++row) {
        if (ids[static_cast<size_t>(row)] != trackId)
            continue;
        if (row == m_cachedRow) {
            m_cachedRow = -1;
            m_cachedTrack.reset();
            m_cachedValues.reset();
        }
        emit dataChanged(index(row), index(row));
    }
}

void LibrarianCollectionModel::notifyRoleChanged(int role)
{
    if (m_rows > 0)
        emit dataChanged(index(0), index(m_rows - 1), {role});
}

void LibrarianCollectionModel::emitDataChangedUpTo(int lastRow)
{
    if (lastRow >= 0 && m_rows > 0)
        emit dataChanged(index(0), index(std::min(lastRow, m_rows - 1)));
}

LibrarianTrackCollectionPointer LibrarianCollectionModel::trackCollection() const
{
    std::lock_guard<std::recursive_mutex> lock(m_collectionMutex);
    return m_interim ? m_interim : m_current;
}

LibrarianTrackCollectionPointer LibrarianCollectionModel::currentCollection() const
{
    std::lock_guard<std::recursive_mutex> lock(m_collectionMutex);
    return m_current;
}

int64_t LibrarianCollectionModel::trackIdAt(int row) const
{
    const auto collection = trackCollection();
    return collection && row >= 0 && row < m_rows ? collection->getTrackIdAt(static_cast<size_t>(row)) : -1;
}

int LibrarianCollectionModel::rowOfTrackId(int64_t id) const
{
    const auto collection = trackCollection();
    if (!collection || id == -1)
        return -1;
    const auto ids = collection->snapshotTrackIds();
    for (int row = 0; row < m_rows && row < static_cast<int>(ids.size()); ++row)
        if (ids[static_cast<size_t>(row)] == id)
            return row;
    return -1;
}

QString LibrarianCollectionModel::absolutePathAt(int row) const
{
    const int64_t id = trackIdAt(row);
    return id == -1 || !m_library ? QString() : QString::fromStdString(m_library->trackFilePath(id));
}

std::shared_ptr<librarian::Track> LibrarianCollectionModel::trackAt(int row) const
{
    if (row == m_cachedRow && m_cachedTrack)
        return m_cachedTrack;
    const auto collection = trackCollection();
    if (!collection || row < 0 || row >= m_rows)
        return nullptr;
    ++m_trackLookups;
    m_cachedTrack = collection->getTrackAt(static_cast<size_t>(row));
    m_cachedValues.reset();
    m_cachedRow = row;
    return m_cachedTrack;
}

QVariant LibrarianCollectionModel::data(const QModelIndex& index, int role) const
{
    // Qt's own roles (display, size hint, ...) have no value here: views and
    // delegates take an empty text there for a real one.
    if (!index.isValid() || index.row() >= m_rows || role < kFirstRole)
        return QVariant();
    const auto track = trackAt(index.row());
    if (!track)
        return role == TrackIdRole ? QVariant(qlonglong(trackIdAt(index.row()))) : QVariant(QString());
    if (!m_cachedValues || m_cachedTrack != track)
        m_cachedValues = std::make_shared<librarian::TrackRow>(track->row());
    return trackData(*track, *m_cachedValues, role, index.row());
}

QVariant LibrarianCollectionModel::trackData(const librarian::Track& track, int role, int row) const
{
    return trackData(track, track.row(), role, row);
}

QVariant LibrarianCollectionModel::trackData(const librarian::Track& track, const librarian::TrackRow& stored, int role,
                                             int row) const
{
    const auto text = [&](const char* attribute) { return QString::fromStdString(stored.text(attribute)); };
    long long number = 0;
    switch (role) {
    case SongRole:
        return text("title");
    case ArtistRole:
        return text("artist");
    case AlbumRole:
        return text("album");
    case LengthRole:
        if (stored.trackType.value() == 1 && !stored.length.isNull())
            return formatDuration(std::max(1, stored.length.value()));
        return QString();
    case KeyRole:
        if (intOf(stored.category("key"), number) && number >= 0)
            return keyNameVariant(static_cast<unsigned>(number), 0);
        return QString();
    case RatingRole:
        return intOf(stored.category("rating"), number) ? int(number) : 0;
    case CommentRole:
        return text("comment");
    case BpmRole:
        if (!stored.bpmAnalyzed.isNull())
            return QString::number(static_cast<int>(stored.bpmAnalyzed.value() + 0.5));
        if (!stored.bpm.isNull())
            return QString::number(stored.bpm.value());
        return QString();
    case AnalyzedRole:
        return QVariantList{intOf(stored.category("isAnalyzed"), number) && number != 0,
                            stored.isBeatGridLocked.value()};
    case GenreRole:
        return text("genre");
    case YearRole:
        return stored.year.isNull() ? QVariant(QString()) : QVariant(stored.year.value());
    case LabelRole:
        return text("label");
    case ComposerRole:
        return text("composer");
    case RemixerRole:
        return text("remixer");
    case AlbumArtRole:
        if (stored.idAlbumArt.isNull() || track.getId() == -1) {
            switch (stored.trackType.value()) {
            case 2:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholderDrumSet.png"));
            case 3:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholderClipLaunchSet.png"));
            default:
                return QUrl(QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
            }
        }
        return QStringLiteral("image://orvane/%1/%2").arg(track.getId()).arg(stored.idAlbumArt.value());
    case TrackIdRole:
        return qlonglong(track.getId());
    case FilenameRole:
        return QString::fromStdString(stored.filename.value());
    case TrackTypeRole:
        return QString::number(stored.trackType.value());
    case PlayOrderRole: {
        const auto collection = trackCollection();
        if (!collection)
            return QString();
        if (collection->flags() == librarian::TrackCollection::History)
            return row + 1;
        if (collection->flags() & (librarian::TrackCollection::OrderedList | librarian::TrackCollection::CrateList)) {
            const auto numbers = collection->trackNumbers();
            return QString::number(row < static_cast<int>(numbers.size()) ? numbers[static_cast<size_t>(row)] : 0);
        }
        return QString();
    }
    case AbsolutePathRole:
        return m_library ? QString::fromStdString(m_library->trackFilePath(track.getId())) : QString();
    case FileMissingRole:
        return intOf(stored.category("isAvailable"), number) && number == 0;
    case TrackRole:
    case DirectoryRole:
    case TimeLastPlayedRole:
    case DateCreatedRole:
    case DateImportedRole:
    case PlayedRole:
    case DriveRole:
    case SpecialFlagsRole:
    case PreviewRole:
    case ReleaseRole:
        return QString();
    case IsQrl5400CompatibleRole:
        return intOf(stored.category("isQrl5400Compatible"), number) ? int(number) : 2;
    case FileBytesRole:
        if (stored.fileBytes.isNull())
            return QString();
        if (stored.fileBytes.value() <= 0)
            return QStringLiteral("0.0 MB");
        return QStringLiteral("%L1 MB").arg(std::max(0.1, stored.fileBytes.value() / (1024.0 * 1024.0)), 0, 'f', 1);
    case IsBeatGridLockedRole:
        return stored.isBeatGridLocked.value();
    case PlayedThisSessionRole:
    case PlayedLastSessionRole:
    case PackedRole:
    case HasMetaDataOfPackedTrackChangedRole:
    case HasPerformanceDataOfPackedTrackChangedRole:
    case ExplicitContentRole:
    case IsStreamingTrackRole:
    case HasReleaseInformationRole:
        return false;
    default:
        return QString();
    }
}

bool LibrarianCollectionModel::setTrackCollection(const LibrarianTrackCollectionPointer& collection)
{
    std::unique_lock<std::recursive_mutex> lock(m_collectionMutex);
    m_previous = m_current;
    const bool search = sameSearch(collection, m_current);
    const bool sameList = search && collection->sourceList() == m_current->sourceList();
    m_cachedRow = -1;
    m_cachedTrack.reset();
    m_relay->take(collection);

    if (collection && collection->isComplete()) {
        m_interim.reset();
        m_current = collection;
        lock.unlock();
        syncRows(true);
        updateColumnSortings();
        emit trackCollectionChanged(m_previous, m_current);
    } else if (search) {
        // The old rows stay until the new query of the same search is done.
        m_interim = m_current;
        m_current = collection;
    } else {
        m_interim = collection;
        lock.unlock();
        syncRows(true);
        emit trackCollectionChanged(m_current, m_interim);
    }
    return sameList;
}

void LibrarianCollectionModel::syncRows(bool allChanged)
{
    const auto shown = trackCollection();
    const int count = shown ? static_cast<int>(shown->getTrackCount()) : 0;
    const int old = m_rows;
    m_cachedRow = -1;
    m_cachedTrack.reset();
    if (count < old) {
        beginRemoveRows(QModelIndex(), count, old - 1);
        m_rows = count;
        endRemoveRows();
    } else if (count > old) {
        beginInsertRows(QModelIndex(), old, count - 1);
        m_rows = count;
        endInsertRows();
    }
    if (allChanged && std::min(old, count) > 0)
        emit dataChanged(index(0), index(std::min(old, count) - 1));
}

void LibrarianCollectionModel::onInserted(const LibrarianTrackCollectionPointer& collection)
{
    if (collection && collection == trackCollection())
        syncRows(false);
}

void LibrarianCollectionModel::onComplete(const LibrarianTrackCollectionPointer& collection)
{
    std::unique_lock<std::recursive_mutex> lock(m_collectionMutex);
    // Only the newest collection's end counts: a notice of one handed over
    // before may still be on its way.
    if (collection != m_relay->collection())
        return;
    if (!collection || (collection != m_current && collection != m_interim))
        return;
    if (collection == m_interim) {
        // A collection of another query was shown while it filled.
        m_previous = m_current;
        m_current = collection;
        m_interim.reset();
        lock.unlock();
        syncRows(false);
    } else if (m_interim) {
        // The same search again: its rows replace the old ones now.
        const auto old = std::exchange(m_interim, nullptr);
        lock.unlock();
        syncRows(true);
        emit trackCollectionChanged(old, collection);
    } else {
        lock.unlock();
        syncRows(false);
    }
    updateColumnSortings();
    emit trackCollectionComplete(m_previous, collection);
}
