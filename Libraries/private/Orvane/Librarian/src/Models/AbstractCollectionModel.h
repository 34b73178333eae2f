#pragma once
// The base of the flat track-list models (the library's collection and the
// streaming services' lists): the role numbers 257 to 300 with their QML
// names and their link to a collection's sort columns, and the lazy-loading
// state QML binds to.
//
// Threads: main thread. The role tables are built once and only read.
#include "Orvane/Controller/Lists/APIAction.h"

#include <QAbstractItemModel>

#include <utility>
#include <vector>

class AbstractCollectionModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(Streaming::APIAction lastLazyLoadAction READ lastLazyLoadAction NOTIFY lastLazyLoadActionChanged)
    Q_PROPERTY(bool isLazyLoading READ isLazyLoading NOTIFY isLazyLoadingChanged)
    Q_PROPERTY(bool canLazyLoadMore READ canLazyLoadMore NOTIFY canLazyLoadMoreChanged)

public:
    enum class Roles : int
    {
        Song = Qt::UserRole + 1,
        Artist,
        Album,
        Length,
        Key,
        Rating,
        Comment,
        Bpm,
        BpmAnalyzed,
        TrackNumber,
        Genre,
        Year,
        Label,
        Composer,
        Remixer,
        AlbumArt,
        TrackId,
        Filename,
        Directory,
        TrackType,
        PlayedThisSession,
        PlayedLastSession,
        TimeLastPlayed,
        DateCreated,
        DateImported,
        PlayOrder,
        AbsolutePath,
        FileMissing,
        Played,
        Packed,
        HasMetaDataOfPackedTrackChanged,
        HasPerformanceDataOfPackedTrackChanged,
        Drive,
        IsQrl5400Compatible,
        DownloadProgress,
        FileBytes,
        SpecialFlags,
        ExplicitContent,
        Preview,
        IsStreamingTrack,
        Release,
        HasReleaseInformation,
        IsBeatGridLocked,
        End
    };
    Q_ENUM(Roles)
    static constexpr int kFirstRole = int(Roles::Song);
    static constexpr int kEndRole = int(Roles::End);
    // Sort column codes of a collection's order: ascending and descending.
    static constexpr int kAscendingOrderCode = 0;
    static constexpr int kDescendingOrderCode = 1;
    static constexpr int kPlayOrderSortColumn = 24;

    explicit AbstractCollectionModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The name of a role, empty when it has none; the role of a name, 0
    // when none has it.
    static QString roleName(int role);
    static int roleFromName(const QString& name);
    static const QHash<int, QByteArray>& roleNameTable();
    // The collection's sort column of a role and the inverse; -1 when none.
    static int sortColumnOfRole(int role);
    static int roleOfSortColumn(int column);

    // The (role, sort order) pairs of the shown collection's order.
    virtual std::vector<std::pair<int, Qt::SortOrder>> columnSortings() const = 0;
    virtual void notifyColumnSortingChanged() = 0;

    Q_INVOKABLE virtual int contentRowCount(const QModelIndex& parent) const { return rowCount(parent); }
    Q_INVOKABLE int contentRowCount() const { return contentRowCount(QModelIndex()); }

    virtual void setLazyLoading(bool on);
    virtual void setLastLazyLoadAction(const Streaming::APIAction& action);
    virtual Streaming::APIAction lastLazyLoadAction() const { return m_lastLazyLoadAction; }
    virtual bool isLazyLoading() const { return m_isLazyLoading; }
    virtual bool canLazyLoadMore() const { return !m_isLazyLoading && m_lastLazyLoadAction.allowsMore(); }
    virtual void resetLastLazyLoadAction() { m_lastLazyLoadAction = Streaming::APIAction(); }

signals:
    void columnSortingChangedFor(QString role, Qt::SortOrder sortOrder, int sortIndex);
    void isLazyLoadingChanged();
    void lastLazyLoadActionChanged();
    void canLazyLoadMoreChanged();

private:
    bool m_isLazyLoading = false;
    Streaming::APIAction m_lastLazyLoadAction;
};
