#pragma once
// The root of the library browser as QML sees it: it owns the collection
// controller, creates the library's part of the state map under
// "/Client/Librarian", and turns a press of a deck's load action
// ("/Client/Librarian/LoadToDeckN") into a track load on that deck.
//
// Drives reach it through the library (Librarian::openDrive and its device
// list); browseDevice and the other browse operations are the seam through
// which the drives panel and the source sidebar start their queries.
//
// Threads: main thread (the state map's idle thread); stateChanged calls
// from other threads are posted to it.
// Ownership: kiv::refcounted; the client holds it and hands it to QML as a
// context object.
#include "Librarian/src/Controllers/CollectionControllers.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <array>
#include <map>
#include <atomic>
#include <functional>
#include <memory>

class FilterBoxController;
class JobController;
class JobEndBeacon;
class PreparelistController;

class LibrarianController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(LibrarianCollectionController* collectionController READ collectionController CONSTANT)
    Q_PROPERTY(AbstractCollectionController* currentCollectionController READ currentCollectionController WRITE
                   setCurrentCollectionController NOTIFY currentCollectionControllerChanged)
    Q_PROPERTY(QStringList devicePaths READ devicePaths NOTIFY devicesChanged)
    Q_PROPERTY(FilterBoxController* filterBoxController READ filterBoxController CONSTANT)
    Q_PROPERTY(bool deviceEjectedImproperly READ deviceEjectedImproperly WRITE acknowledgeDeviceEjectedImproperly
                   NOTIFY deviceEjectedImproperlyChanged)
    Q_PROPERTY(LibrarianCollectionController* preparelistController READ preparelistControllerBase CONSTANT)

public:
    // The search columns while "SearchAll" is off: title, artist, album,
    // tempo and year.
    static const QList<int> kDefaultSearchRoles;

    // `parent` is the client's node, so that the node is "/Client/Librarian".
    LibrarianController(StateNode* parent, kiv::refptr<StateMap> map, std::shared_ptr<librarian::Librarian> library,
                        kiv::refptr<JobController> jobController);
    ~LibrarianController() override;

    LibrarianCollectionController* collectionController() const { return m_collectionController.get(); }
    FilterBoxController* filterBoxController() const;
    PreparelistController* preparelistController() const;
    LibrarianCollectionController* preparelistControllerBase() const;
    AbstractCollectionController* currentCollectionController() const { return m_currentCollectionController; }
    void setCurrentCollectionController(AbstractCollectionController* controller);
    QStringList devicePaths() const;

    // The roles a search looks into and the columns they map to.
    QList<int> searchConstraintRoles() const { return m_searchRoles; }
    Q_INVOKABLE void setSearchConstraintRoles(const QList<int>& roles);
    static int searchColumnOfRole(int role);
    // The roles as the settings keep them: 32-bit integers one after another.
    static QList<int> searchRolesFromBytes(const QByteArray& bytes);

    // Shows every track of the drive whose root path is given.
    Q_INVOKABLE bool browseDevice(const QString& rootPath);
    // Shows the crate of that path (names from the top down) on the drive,
    // with the crates below it.
    Q_INVOKABLE bool browseCrate(const QString& rootPath, const QStringList& cratePath);
    // Shows a playlist (list type 1) or history list (2) by its universal id.
    Q_INVOKABLE bool browseList(qint64 listId, int listType);

    // ---- Drives, as QML and the hot-plug handling reach them. ----

    // What the hot-plug service reports (its notification numbers).
    static constexpr int kStorageDeviceAdded = 6;
    static constexpr int kStorageDeviceRemoved = 7;

    // Root paths of the library's drives, in the library's order.
    Q_INVOKABLE QStringList getDeviceList() const { return devicePaths(); }
    // A drive's name: a linked unit's drive by its folder on that unit, a
    // local one by the name provider (the hot-plug service's), else its path.
    Q_INVOKABLE QString deviceName(const QString& path) const;
    void setDeviceNameProvider(std::function<QString(const QString&)> provider)
    {
        m_deviceNameProvider = std::move(provider);
    }
    // Whether the library uses the drive; asked on the main thread.
    Q_INVOKABLE bool isDeviceRegistered(const QString& path);
    Q_INVOKABLE bool isDeviceReadOnly(const QString& path) const;
    // Opens the library of a drive that has one ("Solvar Library").
    Q_INVOKABLE bool addDevice(const QString& path);
    // Lets go of a drive before it is ejected: its queries, cached results
    // and its place in the library. False when the library did not hold it.
    Q_INVOKABLE bool releaseDevice(const QString& path);
    // A drive came or went (kStorageDeviceAdded, kStorageDeviceRemoved).
    Q_INVOKABLE void notifyDeviceChanged(int type, const QString& path);
    // After a drive went: its tracks leave the file-system database, and a
    // drive that was in use counts as ejected improperly.
    void handleDeviceRemoval(const QString& path, bool wasRegistered);

    bool deviceEjectedImproperly() const { return m_deviceEjectedImproperly; }
    void setDeviceEjectedImproperly(bool value, const QString& path);
    void acknowledgeDeviceEjectedImproperly(bool value) { setDeviceEjectedImproperly(value, QString()); }

    // ---- Library jobs started from the browser. ----

    // Reads the tags of the tracks again; a silent re-import (of a track
    // that moved into the library) cannot be interrupted by the user.
    Q_INVOKABLE void reimportTracksMetadata(const QVector<qint64>& ids, bool silent);
    // Looks for album art in the files of tracks that have none; the shown
    // list is refreshed afterwards.
    Q_INVOKABLE void populateMissingAlbumArt();
    // Adds files and folders to the library, into the list when one is
    // given, else (for one folder, when asked) into a crate named after it.
    void importFilesFromFileSystem(const QList<QUrl>& urls, std::shared_ptr<librarian::List> targetList,
                                   int insertIndex, bool makeCrateFromFolder);
    // The crate a dropped folder becomes: its last path part, with ";"
    // (which joins list paths) replaced by U+037E.
    static std::vector<std::string> cratePathForFolder(const QString& folder);

    // Writes the path into the deck's load property; the deck loads it.
    bool loadTrackPathToDeck(int deck, const QString& path);

    void stateChanged(Property* property) override;

signals:
    void currentCollectionControllerChanged();
    void devicesChanged();
    void deviceEjectedImproperlyChanged(QString path);
    void searchForNewDevices();

private:
    Q_INVOKABLE void handleStateChange(Property* property);
    void applySearchConstraint();
    void loadToDeck(int deck);
    std::shared_ptr<librarian::Device> deviceOfPath(const QString& rootPath) const;

    std::shared_ptr<librarian::Librarian> m_library;
    kiv::refptr<JobController> m_jobController;
    kiv::refptr<LibrarianCollectionController> m_collectionController;
    kiv::refptr<PreparelistController> m_preparelistController;
    kiv::refptr<FilterBoxController> m_filterBoxController;
    AbstractCollectionController* m_currentCollectionController = nullptr;
    unsigned m_numberOfDecks = 0;
    std::vector<kiv::refptr<Property>> m_loadToDeck;
    std::vector<kiv::refptr<Property>> m_addAndLoadToDeck;
    void addToDatabaseAndLoadToDeck(int deck, const QUrl& url);
    void keepUntilDone(const QSharedPointer<JobEndBeacon>& beacon, std::function<void()> onDone);
    std::map<JobEndBeacon*, QSharedPointer<JobEndBeacon>> m_runningJobs;
    kiv::refptr<Property> m_searchAll;
    bool m_searchAllState = false;
    QList<int> m_searchRoles;
    std::function<QString(const QString&)> m_deviceNameProvider;
    bool m_deviceEjectedImproperly = false;
};
