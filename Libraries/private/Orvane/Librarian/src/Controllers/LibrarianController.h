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
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

class FilterBoxController;
class JobController;
class PreparelistController;

class LibrarianController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(LibrarianCollectionController* collectionController READ collectionController CONSTANT)
    Q_PROPERTY(AbstractCollectionController* currentCollectionController READ currentCollectionController WRITE
                   setCurrentCollectionController NOTIFY currentCollectionControllerChanged)
    Q_PROPERTY(QStringList devicePaths READ devicePaths NOTIFY devicesChanged)
    Q_PROPERTY(FilterBoxController* filterBoxController READ filterBoxController CONSTANT)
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

    // Writes the path into the deck's load property; the deck loads it.
    bool loadTrackPathToDeck(int deck, const QString& path);

    void stateChanged(Property* property) override;

signals:
    void currentCollectionControllerChanged();
    void devicesChanged();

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
    kiv::refptr<Property> m_searchAll;
    bool m_searchAllState = false;
    QList<int> m_searchRoles;
};
