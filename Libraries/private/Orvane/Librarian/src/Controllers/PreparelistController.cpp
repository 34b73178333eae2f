#include "Librarian/src/Controllers/PreparelistController.h"

#include "Librarian/src/Controllers/BrowserLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QThread>

namespace
{
constexpr int kPrepareListDatabase = 1;
constexpr int kPrepareListOrder = 24;
} // namespace

PreparelistController::PreparelistController(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map,
                                             const std::string& viewPropertyPath,
                                             std::shared_ptr<librarian::Librarian> library,
                                             LibrarianController* librarianController,
                                             kiv::refptr<JobController> jobController)
    : LibrarianCollectionController(parent, name, map, viewPropertyPath, library, librarianController,
                                    std::move(jobController))
{
    const unsigned decks = StateMap::getPropertyString(map.get(), "/Configuration/NumberOfDecks").toString().toUInt();
    m_loadingRowPerDeck.assign(decks, -1);
    for (unsigned deck = 1; deck <= decks; ++deck) {
        const std::string prefix = "/Rovuve/Deck" + std::to_string(deck) + "/Track/";
        m_songLoadingComplete.push_back(map->getProperty(prefix + "SongLoadingComplete"));
        m_songLoadingComplete.back()->addObserver(this);
        m_songLoadingFailed.push_back(map->getProperty(prefix + "SongLoadingFailed"));
        m_songLoadingFailed.back()->addObserver(this);
    }
    if (library) {
        if (const auto device = library->currentDevice())
            showPreparelistOfDevice(device);
    }
}

PreparelistController::~PreparelistController() = default;

bool PreparelistController::showPreparelistOfDevice(const std::shared_ptr<librarian::Device>& device)
{
    const auto& library = this->library();
    const auto list = library && device ? library->getOrCreatePrepareList(device) : nullptr;
    if (!list) {
        qCWarning(lcBrowserDatabase()) << "Failed to create prepare list for database "
                                       << (device ? QString::fromStdString(device->getRootPath()) : QString());
        setEmptyCollection(librarian::Playlist);
        return false;
    }
    CollectionJob::Settings settings;
    settings.trackCollectionType = librarian::Playlist;
    settings.databaseType = kPrepareListDatabase;
    settings.listType = kPrepareListType;
    settings.listId = list->getUniversalId();
    m_list = list;
    settings.sortColumns = {{kPrepareListOrder, 0}};
    settings.device = device;
    startNewCollectionJob(settings);
    return true;
}

void PreparelistController::setDevicePath(const QString& devicePath)
{
    const bool same = devicePath == m_devicePath;
    m_devicePath = devicePath;
    if (same)
        return;
    clearTrackCollectionCache();
    if (!m_devicePath.isEmpty())
        reloadPreparelist();
}

void PreparelistController::reloadPreparelist()
{
    if (m_devicePath.isEmpty()) {
        setEmptyCollection(librarian::Playlist);
        return;
    }
    const auto device = library() ? library()->getDeviceForPath(m_devicePath.toStdString()) : nullptr;
    if (!device)
        return;
    showPreparelistOfDevice(device);
}

void PreparelistController::reloadShown()
{
    // The list's own change notice may come later than the user looks.
    CollectionJob::Settings settings = lastSettings();
    settings.displayedCollection.reset();
    settings.baseCollection.reset();
    if (settings.listId > 0)
        startNewCollectionJob(settings);
}

std::shared_ptr<librarian::List> PreparelistController::shownList() const
{
    return m_list;
}

void PreparelistController::setIndexForLoadingDeck(int index, int deckIndex)
{
    if (QThread::currentThread() != thread()) {
        if (QMetaObject::invokeMethod(this, "setIndexForLoadingDeck", Qt::QueuedConnection, Q_ARG(int, index),
                                      Q_ARG(int, deckIndex)))
            return;
    }
    // Decks outside the configuration have nothing to remember.
    if (deckIndex < 1 || deckIndex > int(m_loadingRowPerDeck.size()))
        return;
    m_loadingRowPerDeck[size_t(deckIndex - 1)] = index;
}

void PreparelistController::addTracksByUniversalIds(const QVector<qint64>& ids, int insertIndex)
{
    const auto list = shownList();
    if (!list)
        qCWarning(lcBrowserDatabase()) << "No prepare list shown to add tracks to";
    if (list && !ids.isEmpty()) {
        const int rc = list->addTracksById(std::vector<int64_t>(ids.begin(), ids.end()),
                                           insertIndex < 0 ? -1 : insertIndex + 1, true);
        if (rc != 0)
            qCWarning(lcBrowserDatabase()) << "Error on adding tracks preparelist:" << rc;
    }
    emit trackAddedToPrepareList();
    if (insertIndex >= 0)
        setCurrentIndex(insertIndex);
    clearTrackCollectionCache();
    reloadShown();
}

void PreparelistController::onClearDisplayedPlaylistFinished(bool success)
{
    if (success)
        std::fill(m_loadingRowPerDeck.begin(), m_loadingRowPerDeck.end(), -1);
    else
        qCWarning(lcBrowserDatabase()) << "Failure while clearing playlist";
}

void PreparelistController::stateChanged(Property* property)
{
    // Only the decks' triggers matter here; the browser's own properties
    // belong to the browser's controller.
    const auto isTrigger = [property](const std::vector<kiv::refptr<Property>>& list) {
        return std::any_of(list.begin(), list.end(), [property](const auto& p) { return p.get() == property; });
    };
    if (!isTrigger(m_songLoadingComplete) && !isTrigger(m_songLoadingFailed))
        return;
    if (QThread::currentThread() != thread()) {
        kiv::refptr<Property> keep(property);
        QMetaObject::invokeMethod(this, [this, keep] { handleDeckTrigger(keep.get()); }, Qt::QueuedConnection);
        return;
    }
    handleDeckTrigger(property);
}

void PreparelistController::handleDeckTrigger(Property* property)
{
    for (size_t deck = 0; deck < m_songLoadingComplete.size(); ++deck) {
        const auto& complete = m_songLoadingComplete[deck];
        const auto& failed = m_songLoadingFailed[deck];
        if (property == complete.get()) {
            const auto trigger = complete->getTranslator<TwoStateTranslator>();
            if (!trigger || !trigger->state())
                return;
            if (m_loadingRowPerDeck[deck] != -1) {
                removeRow(m_loadingRowPerDeck[deck]);
                m_loadingRowPerDeck[deck] = -1;
            }
            trigger->sendFalse();
            return;
        }
        if (property == failed.get()) {
            const auto trigger = failed->getTranslator<TwoStateTranslator>();
            if (!trigger || !trigger->state())
                return;
            m_loadingRowPerDeck[deck] = -1;
            trigger->sendFalse();
            return;
        }
    }
}

bool PreparelistController::removeRow(int row)
{
    const auto list = shownList();
    const auto shown = displayedCollection();
    if (!list || !shown || row < 0 || row >= int(shown->getTrackCount()))
        return false;
    // The row's own number in the list, where the collection knows it.
    const auto entries = shown->snapshotEntries();
    const int number = row < int(entries.size()) && entries[size_t(row)].position > 0 ? entries[size_t(row)].position
                                                                                       : row + 1;
    if (const int rc = list->removeTrackAt(number); rc != 0) {
        qCWarning(lcBrowserDatabase()) << "Error on removing track from prepare list:" << rc;
        return false;
    }
    clearTrackCollectionCache();
    reloadShown();
    return true;
}
