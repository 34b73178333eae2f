#include "Librarian/src/Controllers/AnalysisQueue.h"
#include "Librarian/src/Controllers/BrowserLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/PerformanceDataRow.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Track.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QtEndian>


namespace
{
constexpr int kOrdinaryTrackFile = 1;

bool categoryFlag(const librarian::TrackRow& row, const char* attribute)
{
    const auto value = row.category(attribute);
    if (value.isNull())
        return false;
    if (const auto* i = std::get_if<int>(&value.value()))
        return *i != 0;
    if (const auto* l = std::get_if<long long>(&value.value()))
        return *l != 0;
    if (const auto* b = std::get_if<bool>(&value.value()))
        return *b;
    return false;
}
} // namespace

QByteArray AnalysisQueue::DetectionParameters::toRecord() const
{
    QByteArray record(12, '\0');
    qToLittleEndian<qint32>(minTempo, record.data());
    qToLittleEndian<qint32>(maxTempo, record.data() + 4);
    record[8] = keyDetection ? 1 : 0;
    record[9] = importKeysFromSongs ? 1 : 0;
    record[10] = force ? 1 : 0;
    return record;
}

AnalysisQueue::AnalysisQueue(int parallelLimit, kiv::refptr<ITrackDataFactory> trackDataFactory,
                             std::shared_ptr<librarian::Librarian> librarian)
    : m_parallelLimit(std::max(1, parallelLimit))
    , m_trackDataFactory(std::move(trackDataFactory))
    , m_librarian(std::move(librarian))
{
    qRegisterMetaType<AnalysisQueue::Action>("AnalysisQueue::Action");
    qRegisterMetaType<LibrarianTrackPointer>("LibrarianTrackPointer");
    qRegisterMetaType<QVector<int64_t>>("QVector<int64_t>");
    qRegisterMetaType<int64_t>("int64_t");
    m_databasePool.setMaxThreadCount(1);
    // Without a remover of our own the old results stay stored until the new
    // analysis is committed over them.
    m_removeAnalysisData = [](const LibrarianTrackPointer& track) { return track; };

    connect(this, QOverload<QVector<int64_t>, AnalysisQueue::Action>::of(&AnalysisQueue::addTracks), this,
            &AnalysisQueue::onAddTracks);
    connect(this, &AnalysisQueue::removeTracks, this, &AnalysisQueue::onRemoveTracks);
    connect(this, &AnalysisQueue::removeUnavailableTracks, this, &AnalysisQueue::onRemoveUnavailableTracks);
    connect(this, &AnalysisQueue::stopAnalysis, this, &AnalysisQueue::onStopAnalysis);
    connect(this, &AnalysisQueue::setAnalysisMinTempo, this, &AnalysisQueue::onSetAnalysisMinTempo);
    connect(this, &AnalysisQueue::setAnalysisMaxTempo, this, &AnalysisQueue::onSetAnalysisMaxTempo);
    connect(this, &AnalysisQueue::setAnalysisKeyDetectionIsActivated, this,
            &AnalysisQueue::onSetAnalysisKeyDetectionIsActivated);
    connect(this, &AnalysisQueue::setAnalysisImportKeysFromSongs, this,
            &AnalysisQueue::onSetAnalysisImportKeysFromSongs);
    connect(this, &AnalysisQueue::tracksToAnalyzeChanged, this, &AnalysisQueue::onTrackToAnalyzeChanged);
    connect(this, &AnalysisQueue::detectionStarted, this, &AnalysisQueue::onDetectionStarted);
    connect(this, &AnalysisQueue::detectionStopped, this, &AnalysisQueue::onDetectionStopped);
    connect(this, &AnalysisQueue::detectionFinished, this, &AnalysisQueue::onDetectionFinished);
    connect(this, &AnalysisQueue::detectionProgress, this, &AnalysisQueue::onDetectionProgress);
    connect(this, &AnalysisQueue::detectionError, this, &AnalysisQueue::onDetectionError);
}

AnalysisQueue::~AnalysisQueue()
{
    // Called directly: a queued stop would arrive after the queue is gone.
    onStopAnalysis();
    m_databasePool.waitForDone();
}

void AnalysisQueue::addTracks(const QVector<int64_t>& trackIds)
{
    emit addTracks(trackIds, Analyze);
}

int AnalysisQueue::waitingCount() const
{
    std::lock_guard<std::mutex> lock(m_waitingLock);
    return m_waiting.size();
}

bool AnalysisQueue::contains(int64_t universalId) const
{
    {
        std::lock_guard<std::mutex> lock(m_waitingLock);
        for (const WaitingEntry& entry : m_waiting)
            if (entry.universalId == universalId)
                return true;
    }
    std::lock_guard<std::mutex> lock(m_progressLock);
    return progressIndexOf(universalId) >= 0;
}

int AnalysisQueue::inProgressCount() const
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_inProgress.size();
}

void AnalysisQueue::updateTotal()
{
    const int inProgress = inProgressCount();
    std::lock_guard<std::mutex> lock(m_waitingLock);
    m_total = inProgress + m_waiting.size() + m_analysedCount.load();
}

AnalysisQueue::DetectionParameters AnalysisQueue::detectionParameters() const
{
    return {m_minTempo, m_maxTempo, m_keyDetection, m_importKeysFromSongs, m_forceDetection};
}

QVector<int64_t> AnalysisQueue::toOriginIds(const QVector<int64_t>& ids) const
{
    QVector<int64_t> mapped;
    mapped.reserve(ids.size());
    for (int64_t id : ids) {
        if (id != -1 && m_librarian) {
            if (const auto track = m_librarian->getTrack(id); track && track->row().isExternalTrack.value()) {
                if (const auto origin = m_librarian->getOriginTrack(track))
                    id = origin->getId();
            }
        }
        mapped.append(id);
    }
    return mapped;
}

int AnalysisQueue::progressIndexOf(int64_t id) const
{
    for (int i = 0; i < m_inProgress.size(); ++i)
        if (m_inProgress[i].universalId == id)
            return i;
    return -1;
}

void AnalysisQueue::onAddTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action)
{
    const QVector<int64_t> ids = toOriginIds(universalIds);
    if (ids.isEmpty())
        return;
    bool appended = false;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        std::lock_guard<std::mutex> progress(m_progressLock);
        for (int64_t id : ids) {
            if (id == -1 || progressIndexOf(id) >= 0)
                continue;
            const bool queued = std::any_of(m_waiting.begin(), m_waiting.end(),
                                            [id](const WaitingEntry& entry) { return entry.universalId == id; });
            if (queued)
                continue;
            m_waiting.append({id, action});
            appended = true;
        }
    }
    if (appended)
        emit tracksToAnalyzeChanged();
}

void AnalysisQueue::onTrackToAnalyzeChanged()
{
    bool newRun = false;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        std::lock_guard<std::mutex> progress(m_progressLock);
        if (m_inProgress.isEmpty() && !m_waiting.isEmpty()) {
            newRun = true;
            m_analysedCount = 0;
            m_total = m_waiting.size();
        }
    }
    startNextTrack();
    if (!newRun)
        updateTotal();
}

void AnalysisQueue::startNextTrack(bool afterDrop)
{
    // An entry that cannot start is dropped and the next one is tried at
    // once: waiting for the next list change or track end could leave
    // entries waiting with nothing running.
    bool dropped = afterDrop;
    for (;;) {
        Lock progress(m_progressLock);
        if (m_inProgress.size() >= m_parallelLimit)
            return;
        WaitingEntry entry{-1, Analyze};
        bool none = false;
        {
            std::lock_guard<std::mutex> waiting(m_waitingLock);
            none = m_waiting.isEmpty();
            if (!none)
                entry = m_waiting.takeFirst();
        }
        if (none) {
            const bool idle = m_inProgress.isEmpty();
            progress.unlock();
            // Only dropped entries in this run: it ends here.
            if (dropped && idle) {
                updateTotal();
                checkFinished();
            }
            return;
        }
        if (entry.universalId == -1) {
            dropped = true;
            continue;
        }
        auto track = m_librarian ? m_librarian->getTrack(entry.universalId) : nullptr;
        if (!track) {
            qCWarning(lcAnalysisQueue) << "Failed to get track from librarian by universal id" << entry.universalId;
            dropped = true;
            continue;
        }
        const librarian::TrackRow row = track->row();
        if (row.trackType.value() != kOrdinaryTrackFile) {
            dropped = true;
            continue;
        }
        if (row.isExternalTrack.value()) {
            if (auto origin = m_librarian->getOriginTrack(track))
                track = origin;
        }
        ProgressEntry started;
        started.action = entry.action;
        started.path = QString::fromStdString(m_librarian->trackFilePath(track->getId()));
        started.universalId = track->getId();
        m_inProgress.append(started);

        // The file check may block on a slow drive: done on the global pool.
        kiv::refptr<AnalysisQueue> self(this);
        const QString path = started.path;
        QThreadPool::globalInstance()->start([self, track, path] {
            const bool available = !path.isEmpty() && QFileInfo::exists(path);
            QMetaObject::invokeMethod(
                self.get(), [self, track, available] { self->onTrackAvailabilityChecked(track, available); },
                Qt::QueuedConnection);
        });
        return;
    }
}

void AnalysisQueue::onTrackAvailabilityChecked(LibrarianTrackPointer track, bool available)
{
    if (!track)
        return;
    Lock progress(m_progressLock);
    const int64_t id = track->getId();
    const auto drop = [&] {
        removeFromProgress(id);
        progress.unlock();
        // When this was the run's last entry, the run ends here.
        startNextTrack(true);
    };
    const int at = progressIndexOf(id);
    if (!available || at < 0) {
        drop();
        return;
    }
    const Action action = m_inProgress[at].action;
    if (action != Analyze && action != Reanalyze) {
        qCWarning(lcAnalysisQueue) << "Unknown Action field:" << int(action);
        drop();
        return;
    }
    const kiv::refptr<ITrackData> trackData = createTrackData(m_inProgress[at].path);
    if (!trackData || (action == Reanalyze && trackData->isInUse())) {
        // A track on a deck is not analysed again under the player's hands.
        drop();
        return;
    }
    if (action == Analyze) {
        const auto performance = m_librarian->getPerformanceData(id);
        if (categoryFlag(track->row(), "isAnalyzed") && performance && !performance->isAnalyzed.isNull() &&
            performance->isAnalyzed.value()) {
            removeFromProgress(id);
            progress.unlock();
            endAsAnalysed(trackData->trackId(), trackData->path());
            return;
        }
    }
    const int64_t dataId = trackData->trackId();
    if (dataId != id)
        for (ProgressEntry& entry : m_inProgress)
            if (entry.universalId == id)
                entry.universalId = dataId;
    const int entryAt = progressIndexOf(dataId);
    m_inProgress[entryAt].mapper = createSignalMapper(trackData);
    m_inProgress[entryAt].trackData = trackData;
    if (action == Analyze) {
        m_inProgress[entryAt].started = true;
        startTrackDetection(trackData, progress);
        return;
    }
    progress.unlock();
    trackData->resetAnalysis();
    kiv::refptr<AnalysisQueue> self(this);
    std::weak_ptr<librarian::Librarian> library = m_librarian;
    m_databasePool.start([self, track, library, remover = m_removeAnalysisData] {
        LibrarianTrackPointer removed = library.lock() ? remover(track) : nullptr;
        QMetaObject::invokeMethod(
            self.get(), [self, removed] { self->onAnalysisDataRemoved(removed); }, Qt::QueuedConnection);
    });
}

void AnalysisQueue::onAnalysisDataRemoved(LibrarianTrackPointer track)
{
    if (!track)
        return;
    if (track->row().isExternalTrack.value()) {
        track = m_librarian ? m_librarian->getOriginTrack(track) : nullptr;
        if (!track)
            return;
    }
    Lock progress(m_progressLock);
    const int at = progressIndexOf(track->getId());
    if (at < 0)
        return;
    m_inProgress[at].started = true;
    if (m_inProgress[at].trackData) {
        const kiv::refptr<ITrackData> trackData = m_inProgress[at].trackData;
        startTrackDetection(trackData, progress);
        return;
    }
    qCCritical(lcAnalysisQueue).noquote() << "Failed to get trackdata signal mapper by universal id, track path: "
                                     << m_inProgress[at].path;
}

kiv::refptr<ITrackData> AnalysisQueue::createTrackData(const QString& path) const
{
    return m_trackDataFactory && !path.isEmpty() ? m_trackDataFactory->createTrackData(path) : nullptr;
}

kiv::refptr<ITrackDataSignalMapper> AnalysisQueue::createSignalMapper(const kiv::refptr<ITrackData>& trackData)
{
    auto mapper = kiv::makeRef<ITrackDataSignalMapper>(trackData);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionStarted, this, &AnalysisQueue::onDetectionStarted);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionFinished, this, &AnalysisQueue::onDetectionFinished);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionStopped, this, &AnalysisQueue::onDetectionStopped);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionProgress, this, &AnalysisQueue::onDetectionProgress);
    connect(mapper.get(), &ITrackDataSignalMapper::detectionError, this, &AnalysisQueue::onDetectionError);
    return mapper;
}

void AnalysisQueue::startTrackDetection(const kiv::refptr<ITrackData>& trackData, Lock& progress)
{
    DetectionParameters parameters = detectionParameters();
    if (parameters.importKeysFromSongs && trackData->key() != -1)
        parameters.keyDetection = false;
    const bool started = trackData->startAnalysis(AnalysisSettings{parameters.toRecord()});
    if (started || trackData->isAnalysing()) {
        if (m_inProgress.size() < m_parallelLimit) {
            progress.unlock();
            startNextTrack();
        }
        return;
    }
    removeFromProgress(trackData->trackId());
    progress.unlock();
    endAsAnalysed(trackData->trackId(), trackData->path());
}

void AnalysisQueue::removeFromProgress(int64_t id)
{
    const int at = progressIndexOf(id);
    if (at < 0) {
        qCWarning(lcAnalysisQueue) << "Track was not found in analysis progress queue. Universal track id:" << id;
        return;
    }
    m_inProgress.removeAt(at);
}

void AnalysisQueue::removeStopped(int64_t trackId)
{
    m_stopped.erase(std::remove_if(m_stopped.begin(), m_stopped.end(),
                                   [trackId](const kiv::refptr<ITrackData>& data) {
                                       return data->trackId() == trackId;
                                   }),
                    m_stopped.end());
}

void AnalysisQueue::removeFinishedEntry(int64_t trackId, ITrackDataSignalMapper* mapper)
{
    if (trackId != -1) {
        {
            std::lock_guard<std::mutex> progress(m_progressLock);
            removeFromProgress(trackId);
        }
        removeStopped(trackId);
        return;
    }
    if (!mapper)
        return;
    std::lock_guard<std::mutex> progress(m_progressLock);
    for (int i = 0; i < m_inProgress.size(); ++i)
        if (m_inProgress[i].mapper.get() == mapper) {
            m_inProgress.removeAt(i);
            return;
        }
}

void AnalysisQueue::endAsAnalysed(int64_t trackId, const QString& path)
{
    ++m_analysedCount;
    removeStopped(trackId);
    emit trackAnalysisFinished(path);
    checkFinished();
    startNextTrack();
}

void AnalysisQueue::checkFinished()
{
    Lock waiting(m_waitingLock, std::try_to_lock);
    Lock progress(m_progressLock, std::try_to_lock);
    if (waiting.owns_lock() && progress.owns_lock() && m_waiting.isEmpty() && m_inProgress.isEmpty()) {
        progress.unlock();
        waiting.unlock();
        emit analysisFinished();
    }
}

void AnalysisQueue::onDetectionStarted(QString trackPath)
{
    emit trackAnalysisStarted(trackPath);
}

void AnalysisQueue::onDetectionProgress(int64_t trackId, QString trackPath, double progress)
{
    int n = 0;
    double sum = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        n = m_inProgress.size();
        for (ProgressEntry& entry : m_inProgress) {
            if (entry.universalId == trackId)
                entry.progress = progress;
            sum += entry.progress;
        }
    }
    const int w = waitingCount();
    updateTotal();
    emit trackAnalysisProgress(trackPath, progress);
    const int total = m_total.load();
    emit analysisProgress((double(float(total - n - w)) + sum) / double(float(total)));
}

void AnalysisQueue::onDetectionFinished(int64_t trackId, QString trackPath, double)
{
    ++m_analysedCount;
    removeFinishedEntry(trackId, qobject_cast<ITrackDataSignalMapper*>(sender()));
    emit trackAnalysisFinished(trackPath);
    checkFinished();
    startNextTrack();
}

void AnalysisQueue::onDetectionStopped(int64_t trackId, QString trackPath)
{
    removeFinishedEntry(trackId, qobject_cast<ITrackDataSignalMapper*>(sender()));
    emit trackAnalysisStopped(trackPath);
    checkFinished();
    startNextTrack();
}

void AnalysisQueue::onDetectionError(int64_t trackId, QString trackPath)
{
    ++m_analysedCount;
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        removeFromProgress(trackId);
    }
    removeStopped(trackId);
    emit trackAnalysisFinished(trackPath);
    checkFinished();
    startNextTrack();
}

void AnalysisQueue::onMetadataRead(LibrarianTrackPointer track)
{
    if (track) {
        const int64_t id = track->getId();
        QString path;
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(m_progressLock);
            const int at = progressIndexOf(id);
            if (at >= 0) {
                queued = true;
                path = m_inProgress[at].path;
            }
        }
        if (queued) {
            emit detectionProgress(id, path, 1.0);
            emit detectionFinished(id, path, 0.0);
        }
    }
    startNextTrack();
}

void AnalysisQueue::onRemoveTracks(QVector<int64_t> universalIds)
{
    const QVector<int64_t> ids = toOriginIds(universalIds);
    if (ids.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                       [&ids](const WaitingEntry& entry) { return ids.contains(entry.universalId); }),
                        m_waiting.end());
    }
    {
        std::lock_guard<std::mutex> progress(m_progressLock);
        if (!m_inProgress.isEmpty())
            for (int64_t id : ids)
                removeFromProgress(id);
    }
    emit tracksToAnalyzeChanged();
}

void AnalysisQueue::onRemoveUnavailableTracks()
{
    const auto gone = [this](int64_t id) { return !m_librarian || !m_librarian->hasUniversalTrackId(id); };
    bool removed = false;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        const int before = m_waiting.size();
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                       [&gone](const WaitingEntry& entry) { return gone(entry.universalId); }),
                        m_waiting.end());
        removed = m_waiting.size() != before;
    }
    QList<kiv::refptr<ITrackData>> kept;
    {
        std::lock_guard<std::mutex> progress(m_progressLock);
        for (int i = 0; i < m_inProgress.size();) {
            if (!gone(m_inProgress[i].universalId)) {
                ++i;
                continue;
            }
            if (m_inProgress[i].trackData)
                kept.append(m_inProgress[i].trackData);
            m_inProgress.removeAt(i);
            removed = true;
        }
    }
    for (const auto& trackData : kept)
        if (!trackData->isInUse())
            trackData->stopAnalysis();
    updateTotal();
    checkFinished();
    if (removed)
        emit tracksToAnalyzeChanged();
}

void AnalysisQueue::onStopAnalysis()
{
    m_analysedCount = 0;
    m_total = 0;
    QList<ProgressEntry> taken;
    {
        std::lock_guard<std::mutex> waiting(m_waitingLock);
        m_waiting.clear();
    }
    {
        std::lock_guard<std::mutex> progress(m_progressLock);
        taken.swap(m_inProgress);
    }
    for (const ProgressEntry& entry : taken) {
        if (!entry.started || (entry.action != Analyze && entry.action != Reanalyze) || !entry.trackData)
            continue;
        if (entry.trackData->isInUse())
            continue;
        entry.trackData->stopAnalysis();
        // Held until its stop, finish or error arrives.
        m_stopped.append(entry.trackData);
    }
}

void AnalysisQueue::onSetAnalysisMinTempo(int minTempo)
{
    m_minTempo = minTempo;
}

void AnalysisQueue::onSetAnalysisMaxTempo(int maxTempo)
{
    m_maxTempo = maxTempo;
}

void AnalysisQueue::onSetAnalysisKeyDetectionIsActivated(bool isActivated)
{
    m_keyDetection = isActivated;
}

void AnalysisQueue::onSetAnalysisImportKeysFromSongs(bool importKeys)
{
    m_importKeysFromSongs = importKeys;
}
