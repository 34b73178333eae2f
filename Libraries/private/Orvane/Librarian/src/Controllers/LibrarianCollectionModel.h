#pragma once
// The browser's track list as a QML list model: one row per track of the
// shown collection, one role per column of the track ("song" is 257).
//
// While a collection of another query is still being filled, the rows of
// the previous one stay on screen until the new one is complete (an
// "interim" collection); a collection of the same query replaces the rows
// at once. The model counts its rows itself and changes the count only on
// its own thread, so views never see rows a worker appended before the
// model announced them.
//
// Rows are read lazily: only the rows a view asks for resolve their track,
// and the track of the last row read is kept, so the forty-odd role reads of
// one row resolve it once. A refresh of the shown query keeps the old rows
// until the new collection is complete and then swaps with row and data
// notifications, never a model reset while rows are shown. A written track
// re-announces the rows that show it.
//
// Threads: main thread; trackCollection() from any thread. Track-change
// notices arrive on the writer's thread and are posted to the main thread.
// Ownership: held by its controller through a std::shared_ptr; QML never
// owns it.
#include "Librarian/src/Controllers/CollectionRelay.h"
#include "Librarian/src/Models/AbstractCollectionModel.h"

#include "Librarian/src/Notifier.h"
#include <QMetaType>

#include <memory>
#include <mutex>

namespace librarian
{
class Librarian;
class Track;
class TrackRow;
} // namespace librarian

using LibrarianTrackCollectionPointer = std::shared_ptr<librarian::TrackCollection>;
Q_DECLARE_METATYPE(LibrarianTrackCollectionPointer)

namespace librarian
{
namespace TrackNotification
{
struct Changed;
}
} // namespace librarian

// Receives the library's track-change notices on the writer's thread and
// hands the id over. Held by the model; disconnects from every notifier when
// it goes.
class CollectionModelTrackChangeObserver : public QObject, public kiv::Notifier::Observer
{
    Q_OBJECT

public:
    CollectionModelTrackChangeObserver() = default;
    ~CollectionModelTrackChangeObserver() override { disconnectAll(); }
    void onTrackChanged(const librarian::TrackNotification::Changed& changed);

signals:
    void trackChangedById(qint64 changedTrack);
};

class LibrarianCollectionModel : public AbstractCollectionModel
{
    Q_OBJECT

public:
    enum Role : int
    {
        SongRole = Qt::UserRole + 1,
        ArtistRole,
        AlbumRole,
        LengthRole,
        KeyRole,
        RatingRole,
        CommentRole,
        BpmRole,
        AnalyzedRole,
        TrackRole,
        GenreRole,
        YearRole,
        LabelRole,
        ComposerRole,
        RemixerRole,
        AlbumArtRole,
        TrackIdRole,
        FilenameRole,
        DirectoryRole,
        TrackTypeRole,
        PlayedThisSessionRole,
        PlayedLastSessionRole,
        TimeLastPlayedRole,
        DateCreatedRole,
        DateImportedRole,
        PlayOrderRole,
        AbsolutePathRole,
        FileMissingRole,
        PlayedRole,
        PackedRole,
        HasMetaDataOfPackedTrackChangedRole,
        HasPerformanceDataOfPackedTrackChangedRole,
        DriveRole,
        IsQrl5400CompatibleRole,
        FileBytesRole = Qt::UserRole + 36,
        SpecialFlagsRole,
        ExplicitContentRole,
        PreviewRole,
        IsStreamingTrackRole,
        ReleaseRole,
        HasReleaseInformationRole,
        IsBeatGridLockedRole,
    };

    explicit LibrarianCollectionModel(std::shared_ptr<librarian::Librarian> library, QObject* parent = nullptr);
    ~LibrarianCollectionModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    std::vector<std::pair<int, Qt::SortOrder>> columnSortings() const override;
    void notifyColumnSortingChanged() override;

    // The index of row 0 when there is one.
    QModelIndex firstIndex() const { return index(0, 0); }
    // Re-announces every row that shows the track, with all roles.
    void refreshTrack(int64_t trackId);
    // One data change of a single role over all rows.
    void notifyRoleChanged(int role);
    // One data change of all roles for rows 0 to lastRow.
    void emitDataChangedUpTo(int lastRow);
    // How often a row's track was looked up in the collection (the cost a
    // view's role reads should pay once per row).
    int trackLookups() const { return m_trackLookups; }

    // The value of one role for a track (see the role table).
    QVariant trackData(const librarian::Track& track, int role, int row) const;
    // The same from a copy of the track's row already taken.
    QVariant trackData(const librarian::Track& track, const librarian::TrackRow& stored, int role, int row) const;

    // Shows the collection; true when it repeats the current one's query on
    // the same list.
    bool setTrackCollection(const LibrarianTrackCollectionPointer& collection);
    // The interim collection while there is one, else the current one.
    LibrarianTrackCollectionPointer trackCollection() const;
    LibrarianTrackCollectionPointer currentCollection() const;

    // The track id of a row (-1 outside the rows).
    int64_t trackIdAt(int row) const;
    // The first row showing the track; -1 when none does.
    int rowOfTrackId(int64_t id) const;
    QString absolutePathAt(int row) const;

public slots:
    void updateColumnSortings();
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;

signals:
    void resetColumnSorting();
    void columnSortingChanged(LibrarianTrackCollectionPointer trackCollection);
    void trackCollectionChanged(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);
    void trackCollectionComplete(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);

private:
    void onInserted(const LibrarianTrackCollectionPointer& collection);
    void onComplete(const LibrarianTrackCollectionPointer& collection);
    // Brings the row count to the shown collection's, announcing the rows.
    void syncRows(bool allChanged);
    std::shared_ptr<librarian::Track> trackAt(int row) const;

    std::shared_ptr<librarian::Librarian> m_library;
    mutable std::recursive_mutex m_collectionMutex;
    LibrarianTrackCollectionPointer m_current;
    LibrarianTrackCollectionPointer m_previous;
    LibrarianTrackCollectionPointer m_interim;
    std::shared_ptr<CollectionRelay> m_relay;
    int m_rows = 0;
    // The last row read, since a view asks for every role of a row in turn.
    mutable int m_cachedRow = -1;
    mutable std::shared_ptr<librarian::Track> m_cachedTrack;
    mutable int m_trackLookups = 0;
    // The cached track's values: copying a row costs more than reading a role.
    mutable std::shared_ptr<librarian::TrackRow> m_cachedValues;
    std::shared_ptr<CollectionModelTrackChangeObserver> m_trackChangeObserver;
};
