#include "Librarian/src/Models/AbstractCollectionModel.h"

#include <QMap>

namespace
{
struct RoleEntry
{
    AbstractCollectionModel::Roles role;
    const char* name;
    int sortColumn;
};

// One table for the names and the sort columns, so the two never drift.
const RoleEntry kRoles[] = {
    {AbstractCollectionModel::Roles::Song, "song", 0},
    {AbstractCollectionModel::Roles::Artist, "artist", 1},
    {AbstractCollectionModel::Roles::Album, "album", 2},
    {AbstractCollectionModel::Roles::Length, "length", 3},
    {AbstractCollectionModel::Roles::Key, "key", 4},
    {AbstractCollectionModel::Roles::Rating, "rating", 5},
    {AbstractCollectionModel::Roles::Comment, "comment", 6},
    {AbstractCollectionModel::Roles::Bpm, "bpm", 8},
    {AbstractCollectionModel::Roles::BpmAnalyzed, "analyzed", 9},
    {AbstractCollectionModel::Roles::TrackNumber, "track", 11},
    {AbstractCollectionModel::Roles::Genre, "genre", 12},
    {AbstractCollectionModel::Roles::Year, "year", 13},
    {AbstractCollectionModel::Roles::Label, "label", 14},
    {AbstractCollectionModel::Roles::Composer, "composer", 15},
    {AbstractCollectionModel::Roles::Remixer, "remixer", 16},
    {AbstractCollectionModel::Roles::AlbumArt, "albumArt", -1},
    {AbstractCollectionModel::Roles::TrackId, "trackId", -1},
    {AbstractCollectionModel::Roles::Filename, "filename", 17},
    {AbstractCollectionModel::Roles::Directory, "directory", -1},
    {AbstractCollectionModel::Roles::TrackType, "trackType", 21},
    {AbstractCollectionModel::Roles::PlayedThisSession, "playedThisSession", -1},
    {AbstractCollectionModel::Roles::PlayedLastSession, "playedLastSession", -1},
    {AbstractCollectionModel::Roles::TimeLastPlayed, "timeLastPlayed", 18},
    {AbstractCollectionModel::Roles::DateCreated, "dateCreated", 22},
    {AbstractCollectionModel::Roles::DateImported, "dateImported", 23},
    {AbstractCollectionModel::Roles::PlayOrder, "playOrder", 24},
    {AbstractCollectionModel::Roles::AbsolutePath, "absolutePath", -1},
    {AbstractCollectionModel::Roles::FileMissing, "fileMissing", -1},
    {AbstractCollectionModel::Roles::Played, "played", 26},
    {AbstractCollectionModel::Roles::Packed, "packed", 27},
    {AbstractCollectionModel::Roles::HasMetaDataOfPackedTrackChanged, "hasMetaDataOfPackedTrackChanged", 28},
    {AbstractCollectionModel::Roles::HasPerformanceDataOfPackedTrackChanged, "hasPerformanceDataOfPackedTrackChanged",
     29},
    {AbstractCollectionModel::Roles::Drive, "drive", 30},
    {AbstractCollectionModel::Roles::IsQrl5400Compatible, "isQrl5400Compatible", 31},
    {AbstractCollectionModel::Roles::DownloadProgress, nullptr, -1},
    {AbstractCollectionModel::Roles::FileBytes, "fileBytes", 32},
    {AbstractCollectionModel::Roles::SpecialFlags, "specialFlags", -1},
    {AbstractCollectionModel::Roles::ExplicitContent, "explicitContent", -1},
    {AbstractCollectionModel::Roles::Preview, "preview", -1},
    {AbstractCollectionModel::Roles::IsStreamingTrack, "isStreamingTrack", -1},
    {AbstractCollectionModel::Roles::Release, "release", -1},
    {AbstractCollectionModel::Roles::HasReleaseInformation, "hasReleaseInformation", -1},
    {AbstractCollectionModel::Roles::IsBeatGridLocked, "isBeatGridLocked", 34},
};
} // namespace

AbstractCollectionModel::AbstractCollectionModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    qRegisterMetaType<Streaming::APIAction>("Streaming::APIAction");
}

QModelIndex AbstractCollectionModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex AbstractCollectionModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int AbstractCollectionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

Qt::ItemFlags AbstractCollectionModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

const QHash<int, QByteArray>& AbstractCollectionModel::roleNameTable()
{
    static const QHash<int, QByteArray> kNames = [] {
        QHash<int, QByteArray> names;
        for (const RoleEntry& entry : kRoles)
            if (entry.name)
                names.insert(int(entry.role), entry.name);
        return names;
    }();
    return kNames;
}

QHash<int, QByteArray> AbstractCollectionModel::roleNames() const
{
    return roleNameTable();
}

QString AbstractCollectionModel::roleName(int role)
{
    return QString::fromUtf8(roleNameTable().value(role));
}

int AbstractCollectionModel::roleFromName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    for (const RoleEntry& entry : kRoles)
        if (entry.name && utf8 == entry.name)
            return int(entry.role);
    return 0;
}

int AbstractCollectionModel::sortColumnOfRole(int role)
{
    for (const RoleEntry& entry : kRoles)
        if (int(entry.role) == role)
            return entry.sortColumn;
    return -1;
}

int AbstractCollectionModel::roleOfSortColumn(int column)
{
    if (column < 0)
        return -1;
    for (const RoleEntry& entry : kRoles)
        if (entry.sortColumn == column)
            return int(entry.role);
    return -1;
}

void AbstractCollectionModel::setLazyLoading(bool on)
{
    m_isLazyLoading = on;
    emit isLazyLoadingChanged();
    emit canLazyLoadMoreChanged();
}

void AbstractCollectionModel::setLastLazyLoadAction(const Streaming::APIAction& action)
{
    m_lastLazyLoadAction = action;
    emit lastLazyLoadActionChanged();
    emit canLazyLoadMoreChanged();
}
