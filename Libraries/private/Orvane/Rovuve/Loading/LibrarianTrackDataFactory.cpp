#include "Rovuve/Loading/LibrarianTrackDataFactory.h"

#include "Rovuve/Loading/AnalysisManager.h"
#include "Rovuve/Loading/LibrarianTrackData.h"

#include "Files/kivFile.h"
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Track.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcTrackDataDatabase)

LibrarianTrackDataFactory::LibrarianTrackDataFactory(int analyzerCount, std::shared_ptr<kivFileFactory> fileFactory)
    : FileTrackDataFactory(fileFactory)
    , m_files(fileFactory ? std::move(fileFactory) : std::make_shared<kivFileFactory>())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || analyzerCount <= 0 || AnalysisManager::shared())
        return;
    m_ownAnalysisManager = new AnalysisManager(analyzerCount);
    if (m_ownAnalysisManager->thread() != app->thread())
        m_ownAnalysisManager->moveToThread(app->thread());
    AnalysisManager::setShared(m_ownAnalysisManager);
    m_analysisManager = m_ownAnalysisManager;
}

LibrarianTrackDataFactory::~LibrarianTrackDataFactory()
{
    if (!m_ownAnalysisManager)
        return;
    if (AnalysisManager::shared() == m_ownAnalysisManager)
        AnalysisManager::setShared(nullptr);
    // The last reference may go on the collector's thread: the manager ends
    // on its own, telling its analyzers to quit.
    if (QThread::currentThread() == m_ownAnalysisManager->thread())
        delete m_ownAnalysisManager.data();
    else
        m_ownAnalysisManager->deleteLater();
}

void LibrarianTrackDataFactory::setLibrarian(const std::shared_ptr<librarian::Librarian>& librarian)
{
    m_librarian = librarian;
}

void LibrarianTrackDataFactory::setLibrarianController(const kiv::refptr<LibrarianTrackDataHost>& host)
{
    m_host = kiv::WeakLink(host);
}

void LibrarianTrackDataFactory::setAnalysisManager(AnalysisManager* manager)
{
    m_analysisManager = manager;
}

std::shared_ptr<librarian::Track> LibrarianTrackDataFactory::findTrack(librarian::Librarian& library,
                                                                       const QString& path) const
{
    const std::string name = path.normalized(QString::NormalizationForm_C).toStdString();
    std::shared_ptr<librarian::Track> track = library.findTrackByPathInAllDatabases(name);
    if (!track)
        return nullptr;
    if (track->row().isExternalTrack.value())
        if (auto origin = library.getOriginTrack(track))
            track = std::move(origin);
    // A row of an imported library's database becomes a track of the drive's
    // own library, where its cues and grid can be stored.
    const std::shared_ptr<librarian::Database> database = track->database();
    const int kinds = librarian::DATABASE_TYPE_NORMAL | librarian::DATABASE_TYPE_STREAMING;
    if (database && !(database->databaseType() & kinds)) {
        librarian::TrackRow moved;
        int64_t movedId = -1;
        if (const int rc = library.moveTrackToLibrarian(track->getId(), moved, &movedId); rc != 0) {
            qCWarning(lcTrackDataDatabase) << "failed to move track to librarian from database. ErrorCode is: " << rc;
        } else if (auto inLibrary = library.getTrack(movedId)) {
            track = std::move(inLibrary);
        }
    }
    return track;
}

kiv::refptr<LibrarianTrackData> LibrarianTrackDataFactory::lookupLocked(const QString& key)
{
    const auto it = m_libraryCache.find(key);
    if (it == m_libraryCache.end())
        return nullptr;
    kiv::refptr<LibrarianTrackData> live = it->second.lock<LibrarianTrackData>();
    if (!live)
        return nullptr;
    if (live->isBoundToLibrary())
        return live;
    m_libraryCache.erase(it);
    return nullptr;
}

kiv::refptr<LibrarianTrackData> LibrarianTrackDataFactory::lookupCached(const QString& path)
{
    std::unique_lock<std::shared_mutex> lock(m_libraryCacheLock);
    return lookupLocked(cacheKey(path));
}

kiv::refptr<ITrackData> LibrarianTrackDataFactory::createTrackData(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString key = cacheKey(path);
    {
        std::unique_lock<std::shared_mutex> lock(m_libraryCacheLock);
        std::erase_if(m_libraryCache, [](const auto& entry) { return entry.second.expired(); });
        if (kiv::refptr<LibrarianTrackData> live = lookupLocked(key))
            return live;
    }
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    std::shared_ptr<librarian::Track> track = library ? findTrack(*library, path) : nullptr;
    if (!track)
        return FileTrackDataFactory::createTrackData(path);

    auto made = kiv::makeRef<LibrarianTrackData>(std::move(track), library, path, m_analysisManager.data(), m_files,
                                                 TrackDataFactoryValue{}, m_host, m_historyMode);
    std::unique_lock<std::shared_mutex> lock(m_libraryCacheLock);
    if (kiv::refptr<LibrarianTrackData> raced = lookupLocked(key))
        return raced;
    m_libraryCache[key] = kiv::WeakLink(made);
    return made;
}

bool LibrarianTrackDataFactory::saveAllTrackData()
{
    std::vector<kiv::refptr<LibrarianTrackData>> live;
    {
        std::shared_lock<std::shared_mutex> lock(m_libraryCacheLock);
        for (const auto& entry : m_libraryCache)
            if (auto data = entry.second.lock<LibrarianTrackData>())
                live.push_back(std::move(data));
    }
    bool all = true;
    for (const auto& data : live) {
        if (!data->performanceData() || !data->track())
            all = false;
        else
            all = data->storeToPerformanceData(false, true) && all;
    }
    return all;
}

void LibrarianTrackDataFactory::onDeviceChanging()
{
    std::unique_lock<std::shared_mutex> lock(m_libraryCacheLock);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    const std::shared_ptr<librarian::Device> device = library ? library->currentDevice() : nullptr;
    if (!device)
        return;
    for (auto it = m_libraryCache.begin(); it != m_libraryCache.end();) {
        const kiv::refptr<LibrarianTrackData> data = it->second.lock<LibrarianTrackData>();
        const bool onDevice =
            data && library->getDeviceForPath(data->path().toStdString()) == device;
        it = onDevice ? m_libraryCache.erase(it) : std::next(it);
    }
}

namespace
{
int lastVowelIndex(const QString& text)
{
    const QString lower = text.toLower();
    for (int i = lower.size() - 1; i >= 0; --i) {
        switch (lower.at(i).unicode()) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
            return i;
        default:
            break;
        }
    }
    return -1;
}

QString removeMiddle(const QString& text)
{
    QString result = text;
    if (!result.isEmpty())
        result.remove(result.size() / 2, 1);
    return result;
}
} // namespace

QString abbreviateStep(const QString& text, int& stage)
{
    if (stage < 1) {
        const QString collapsed = text.simplified();
        stage = 1;
        if (collapsed != text)
            return collapsed;
    }
    if (stage < 2) {
        QString joined = text;
        static const QRegularExpression spaceAndNext(QStringLiteral(" (.)"));
        int from = 0;
        QRegularExpressionMatch match;
        while ((match = spaceAndNext.match(joined, from)).hasMatch()) {
            const int at = match.capturedStart();
            joined.replace(at, match.capturedLength(), match.captured(1).toUpper());
            // Resume two characters after the pair's start, as the matched length was.
            from = at + 2;
        }
        stage = 2;
        if (joined != text)
            return joined;
    }
    if (stage <= 2) {
        const int vowel = lastVowelIndex(text);
        if (vowel >= 0) {
            QString result = text;
            result.remove(vowel, 1);
            return result;
        }
        stage = 3;
        return removeMiddle(text);
    }
    return removeMiddle(text);
}
