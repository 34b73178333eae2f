#pragma once

// The prepare list of the current drive: tracks set aside for the decks. It
// is shown like any list of the browser, and a track leaves it as soon as a
// deck has finished loading it; a failed load keeps it there.
//
// The library root tells it which row goes to which deck
// (setIndexForLoadingDeck); the deck's "SongLoadingComplete" and
// "SongLoadingFailed" triggers say how that ended.
//
// Threads: main thread; deck triggers fire on the loading thread and are
// posted here. Ownership: kiv::refcounted, held by the library root.

#include "Librarian/src/Controllers/CollectionControllers.h"

#include <QList>
#include <QUrl>

#include <vector>

class PreparelistController : public LibrarianCollectionController
{
    Q_OBJECT

public:
    static constexpr int kPrepareListType = 3;

    PreparelistController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                          const std::string& viewPropertyPath, std::shared_ptr<librarian::Librarian> library,
                          LibrarianController* librarianController, kiv::refptr<JobController> jobController);
    ~PreparelistController() override;

    // The drive whose prepare list is shown; an empty path keeps the list
    // that is shown.
    void setDevicePath(const QString& devicePath);
    const QString& devicePath() const { return m_devicePath; }
    void reloadPreparelist();
    // Shows the drive's prepare list, made when it has none yet.
    bool showPreparelistOfDevice(const std::shared_ptr<librarian::Device>& device);

    // The row being loaded to each deck (1-based decks); -1 for none.
    const std::vector<int>& loadingRowPerDeck() const { return m_loadingRowPerDeck; }

    void stateChanged(Property* property) override;

public slots:
    void setIndexForLoadingDeck(int index, int deckIndex);
    // Adds the tracks (universal ids) at the insert index (-1: at the end).
    void addTracksByUniversalIds(const QVector<qint64>& ids, int insertIndex);
    void onClearDisplayedPlaylistFinished(bool success);

signals:
    void trackAddedToPrepareList();

private:
    Q_INVOKABLE void handleDeckTrigger(Property* property);
    bool removeRow(int row);
    void reloadShown();
    std::shared_ptr<librarian::List> shownList() const;

    QString m_devicePath;
    // The list shown, as the drive's library has it.
    std::shared_ptr<librarian::List> m_list;
    std::vector<int> m_loadingRowPerDeck;
    std::vector<kiv::refptr<Property>> m_songLoadingComplete;
    std::vector<kiv::refptr<Property>> m_songLoadingFailed;
};
