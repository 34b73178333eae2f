#pragma once
// The library browser's track list: the collection controllers QML talks to.
//
// AbstractCollectionController is what the browser's QML sees of any shown
// collection (its item model, selection model, cursor and search field);
// LibrarianCollectionController shows one collection of the library at a
// time (a drive, a crate, a playlist, a history list, a search result) and
// keeps it current through collection jobs on the job queue:
//   - a newer query aborts the running one; the aborted query's results
//     never reach the model (its beacon is no longer the current one, and
//     its collection is no longer shown),
//   - finished results are cached by their settings, so going back to a
//     source or deleting characters of a search shows them without a job,
//   - a search that extends an earlier text runs over the earlier result,
//   - the library's change notices within 25 ms make one refresh.
//
// Threads: main thread (the state map's idle thread). Notices of the shown
// collection arrive on any thread and are posted here.
// Ownership: kiv::refcounted (StateNode); the library root holds it. Its item
// and selection models keep C++ ownership towards QML.
#include "Librarian/src/Controllers/CollectionJob.h"
#include "Librarian/src/Controllers/LibrarianCollectionModel.h"
#include "Librarian/src/Controllers/TrackCollectionCache.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class JobController;
class JobEndBeacon;
class LibrarianController;

class AbstractCollectionController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* collectionModel READ collectionModel NOTIFY collectionModelChanged)
    Q_PROPERTY(QItemSelectionModel* collectionSelectionModel READ collectionSelectionModel NOTIFY
                   collectionSelectionModelChanged)
    Q_PROPERTY(int selectedTrackCount READ selectedTrackCount NOTIFY selectedTrackCountChanged)
    Q_PROPERTY(bool isShowingSearchResult READ isShowingSearchResult NOTIFY isShowingSearchResultChanged)
    Q_PROPERTY(QString totalDuration READ totalDuration NOTIFY totalDurationChanged)
    Q_PROPERTY(int currentCollectionType READ currentCollectionType NOTIFY currentCollectionTypeChanged)
    Q_PROPERTY(bool isCurrentCollectionComplete READ isCurrentCollectionComplete NOTIFY trackCollectionComplete)

public:
    AbstractCollectionController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map);
    ~AbstractCollectionController() override;

    virtual QAbstractItemModel* collectionModel() const = 0;
    QItemSelectionModel* collectionSelectionModel() { return &m_selectionModel; }
    int selectedTrackCount() const;
    virtual bool isShowingSearchResult() const = 0;
    virtual QString totalDuration() const = 0;
    virtual int currentCollectionType() const = 0;
    virtual bool isCurrentCollectionComplete() const = 0;

    Q_INVOKABLE virtual void search() = 0;
    Q_INVOKABLE void clearSearch();
    // Writes the text into the "Search" property and searches.
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE QString searchText() const;
    Q_INVOKABLE virtual void sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append) = 0;
    Q_INVOKABLE virtual QString getLastSortingRole() const = 0;
    Q_INVOKABLE virtual Qt::SortOrder getLastSortOrder() const = 0;
    Q_INVOKABLE QString who() const { return QString::fromStdString(getPath()); }
    // Makes the row current and the only selected one, clamped into the rows.
    Q_INVOKABLE void setCurrentIndex(int index);
    Q_INVOKABLE int currentIndex() const;
    // Makes the row (clamped into the rows, 0 for an empty collection) the
    // current and only selected one and writes it to "CurrentItemIndex"; an
    // empty collection gets an invalid current index. isSelecting() is true
    // while it runs, so that reactions to the selection can tell a restored
    // row from a person's choice.
    void setSelectedIndex(int row);
    bool isSelecting() const { return m_selecting; }

signals:
    void collectionModelChanged();
    void collectionSelectionModelChanged();
    void selectedTrackCountChanged(int count);
    void totalDurationChanged();
    void currentCollectionTypeChanged();
    void trackCollectionChanged(bool isEmpty, bool selectionTransformed);
    void trackCollectionComplete();
    void isShowingSearchResultChanged();
    void currentIndexInvalid(AbstractCollectionController* controller);

protected:
    void setTwoState(const kiv::refptr<Property>& property, bool value);

    QItemSelectionModel m_selectionModel;
    bool m_selecting = false;
    kiv::refptr<Property> m_currentItemIndex;
    kiv::refptr<Property> m_search;
    kiv::refptr<Property> m_searching;
    kiv::refptr<Property> m_updating;
};

class LibrarianCollectionController : public AbstractCollectionController
{
    Q_OBJECT

public:
    // `viewPropertyPath` names the GUI property telling whether the view is
    // shown ("/GUI/ShowBrowseView").
    LibrarianCollectionController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                  const std::string& viewPropertyPath, std::shared_ptr<librarian::Librarian> library,
                                  LibrarianController* librarianController, kiv::refptr<JobController> jobController);
    ~LibrarianCollectionController() override;

    QAbstractItemModel* collectionModel() const override { return m_model.get(); }
    std::shared_ptr<LibrarianCollectionModel> model() const { return m_model; }
    const std::shared_ptr<librarian::Librarian>& library() const { return m_library; }
    bool isShowingSearchResult() const override { return m_showingSearchResult; }
    QString totalDuration() const override;
    int currentCollectionType() const override;
    bool isCurrentCollectionComplete() const override;

    // The track columns (selectors) that searches look into.
    void setSearchColumns(std::vector<int> columns) { m_searchColumns = std::move(columns); }
    const std::vector<int>& searchColumns() const { return m_searchColumns; }

    // Where the filter boxes' choice comes from; every search takes it.
    void setFilterSource(std::function<librarian::FilterValueSet()> source) { m_filterSource = std::move(source); }

    const CollectionJob::Settings& lastSettings() const { return m_lastSettings; }
    const TrackCollectionCache& cache() const { return m_cache; }
    LibrarianTrackCollectionPointer displayedCollection() const { return m_trackCollection; }
    bool isQueryRunning() const { return !m_collectionJobBeacon.isNull(); }
    // How many queries went to the job queue, and how many refreshes the
    // library's notices caused.
    int startedJobCount() const { return m_startedJobs; }
    int refreshCount() const { return m_refreshes; }

    // Universal ids of the selected rows, in row order.
    std::vector<int64_t> selectedTrackIds() const;

    void search() override;
    void sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append) override;
    QString getLastSortingRole() const override;
    Qt::SortOrder getLastSortOrder() const override;

    void stateChanged(Property* property) override;

    // The library changed the content of a collection (any thread). Notices
    // within 25 ms of the first make one refresh of the shown collection.
    void onTrackCollectionContentChanged(const LibrarianTrackCollectionPointer& collection);

    // Removal from the shown playlist or crate: the rows leave the list, the
    // tracks stay in the library. Each runs as a job; tracksRemoved tells
    // its end. Any other collection makes no job.
    Q_INVOKABLE void removeTracks();
    Q_INVOKABLE void removeTrackAt(int index);
    void internalRemoveTracks(const QVector<int>& indexes);

    // A local file of a row (empty outside the rows).
    Q_INVOKABLE QString trackPathAt(int row) const;
    Q_INVOKABLE QString getSelectedTrackIds() const;
    Q_INVOKABLE bool isCurrentCollectionPlaylist() const;
    Q_INVOKABLE bool isCurrentCollectionCrate() const;
    Q_INVOKABLE bool isCurrentCollectionWholeDevice() const;
    Q_INVOKABLE bool isCurrentCollectionHistorylist() const;
    Q_INVOKABLE bool isCurrentCollectionEmpty() const;

public slots:
    void startNewCollectionJob(CollectionJob::Settings settings);
    void restartLastCollectionJob() { search(); }
    void retriggerSearch() { search(); }
    void setEmptyCollection(int trackCollectionType);
    void clearTrackCollectionCache();
    // Writes the path into the deck's "/Rovuve/DeckN/LoadToDeck"; a deck
    // number outside the decks writes nothing.
    bool loadTrackToDeck(const QString& pathToNewFile, int deckNumber);

signals:
    void isClearingChanged(bool isClearing);
    // A removal job of the shown list ended (or was dropped).
    void tracksRemoved();

private slots:
    void onModelChangedTrackCollection(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);
    void onModelTrackCollectionComplete(LibrarianTrackCollectionPointer from, LibrarianTrackCollectionPointer to);

private:
    void onCollectionJobFinished(JobEndBeacon* beacon, const CollectionJob::Outcome& outcome);
    void setDisplayedCollection(const LibrarianTrackCollectionPointer& collection);
    void internalSetTrackCollection(const LibrarianTrackCollectionPointer& collection);
    bool transferSelection(const LibrarianTrackCollectionPointer& from, const LibrarianTrackCollectionPointer& to);
    void onTrackCollectionComplete(const LibrarianTrackCollectionPointer& collection);
    void refreshAfterChange(const LibrarianTrackCollectionPointer& collection);
    bool isViewShown() const;
    bool isPlayerOrConsole() const;

    // The library root that owns this controller.
    LibrarianController* m_librarianController;
    std::shared_ptr<librarian::Librarian> m_library;
    std::shared_ptr<LibrarianCollectionModel> m_model;
    LibrarianTrackCollectionPointer m_trackCollection;
    std::shared_ptr<CollectionRelay> m_relay;
    kiv::refptr<JobController> m_jobController;
    kiv::refptr<Property> m_viewProperty;
    std::vector<kiv::refptr<Property>> m_loadToDeckProperties;
    std::vector<int> m_searchColumns;
    std::function<librarian::FilterValueSet()> m_filterSource;
    QSharedPointer<JobEndBeacon> m_collectionJobBeacon;
    // Every beacon whose job has not told its end yet, the current one too.
    std::map<JobEndBeacon*, QSharedPointer<JobEndBeacon>> m_beacons;
    // The beacons of removal jobs still under way.
    std::vector<QSharedPointer<JobEndBeacon>> m_removalBeacons;
    CollectionJob::Settings m_lastSettings;
    TrackCollectionCache m_cache;
    unsigned m_numberOfDecks = 0;
    bool m_showingSearchResult = false;
    bool m_isClearing = false;
    bool m_isResortingPrevious = false;
    std::atomic<int> m_pendingChangeCount{0};
    std::atomic<bool> m_refreshWhenShown{false};
    QItemSelection m_savedSelection;
    int m_savedCurrentRow = -1;
    int m_savedRowCount = 0;
    int m_startedJobs = 0;
    int m_refreshes = 0;
};
Q_DECLARE_METATYPE(CollectionJob::Settings)
