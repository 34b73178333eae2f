#pragma once
// The library tracks that wait for offline analysis (beat grid, tempo, key,
// waveforms). The queue starts at most `parallelLimit` of them at a time
// through their track data, which hands the work to the analyzer link, and
// reports the progress of each track and of the whole run.
//
// Threads: every slot runs on the queue's own thread ("Analysis Queue
// Thread", made by the analysis controller). The request signals may be
// emitted from any thread and reach the slots queued. waitingCount,
// inProgressCount, analysedCount and total may be read from any thread.
// Ownership: kiv::refptr; the analysis controller makes it and is the only
// receiver of its progress signals. The availability checks and the removal
// of old analysis data hold a reference while they run.
#include "Orvane/Controller/Database/Jobs/AnalysisJobs.h"

#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/TrackData/ITrackData.h"

#include "kivUtils/Refcounted.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace librarian
{
class Librarian;
class Track;
} // namespace librarian

using LibrarianTrackPointer = std::shared_ptr<librarian::Track>;
Q_DECLARE_METATYPE(LibrarianTrackPointer)

class AnalysisQueue : public QObject, public AnalysisQueueInput, public kiv::refcounted
{
    Q_OBJECT

public:
    enum Action
    {
        Analyze = 0,
        Reanalyze = 1
    };
    Q_ENUM(Action)

    // What a detection is asked to do; applies to detections started after
    // a change.
    struct DetectionParameters
    {
        int32_t minTempo = 58;
        int32_t maxTempo = 195;
        bool keyDetection = true;
        bool importKeysFromSongs = true;
        bool force = false;
        // The analyzer's 12-byte settings record: two little-endian int32
        // tempos, then the three flags and a spare byte.
        QByteArray toRecord() const;
    };

    // Throws away a track's stored analysis results; null when that failed.
    // Runs on the queue's one-thread database pool.
    using AnalysisDataRemover = std::function<LibrarianTrackPointer(const LibrarianTrackPointer&)>;

    AnalysisQueue(int parallelLimit, kiv::refptr<ITrackDataFactory> trackDataFactory,
                  std::shared_ptr<librarian::Librarian> librarian);
    ~AnalysisQueue() override;

    // AnalysisQueueInput: queues the tracks for analysis (any thread).
    void addTracks(const QVector<int64_t>& trackIds) override;

    int waitingCount() const;
    // Whether the track waits or runs (any thread).
    bool contains(int64_t universalId) const;
    int inProgressCount() const;
    int analysedCount() const { return m_analysedCount.load(); }
    int total() const { return m_total.load(); }
    void updateTotal();

    void setAnalysisDataRemover(AnalysisDataRemover remover) { m_removeAnalysisData = std::move(remover); }
    // The parameters the next detection starts with (queue thread).
    DetectionParameters detectionParameters() const;

signals:
    void addTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action);
    void removeTracks(QVector<int64_t> universalIds);
    void removeUnavailableTracks();
    void stopAnalysis();
    void setAnalysisMinTempo(int minTempo);
    void setAnalysisMaxTempo(int maxTempo);
    void setAnalysisKeyDetectionIsActivated(bool isActivated);
    void setAnalysisImportKeysFromSongs(bool importKeys);
    void tracksToAnalyzeChanged();
    void trackAnalysisStarted(QString trackName);
    void trackAnalysisFinished(QString trackName);
    void trackAnalysisStopped(QString trackName);
    void trackAnalysisProgress(QString trackName, double progress);
    void analysisProgress(double progress);
    void analysisFinished();
    void detectionStarted(QString trackPath);
    void detectionStopped(int64_t trackId, QString trackPath);
    void detectionFinished(int64_t trackId, QString trackPath, double bpm);
    void detectionProgress(int64_t trackId, QString trackPath, double progress);
    void detectionError(int64_t trackId, QString trackPath);

public slots:
    void onAddTracks(QVector<int64_t> universalIds, AnalysisQueue::Action action);
    void onRemoveTracks(QVector<int64_t> universalIds);
    void onRemoveUnavailableTracks();
    void onStopAnalysis();
    void onSetAnalysisMinTempo(int minTempo);
    void onSetAnalysisMaxTempo(int maxTempo);
    void onSetAnalysisKeyDetectionIsActivated(bool isActivated);
    void onSetAnalysisImportKeysFromSongs(bool importKeys);
    void onDetectionStarted(QString trackPath);
    void onDetectionStopped(int64_t trackId, QString trackPath);
    void onDetectionFinished(int64_t trackId, QString trackPath, double bpm);
    void onDetectionProgress(int64_t trackId, QString trackPath, double progress);
    void onDetectionError(int64_t trackId, QString trackPath);
    void onTrackToAnalyzeChanged();
    void onAnalysisDataRemoved(LibrarianTrackPointer track);
    void onMetadataRead(LibrarianTrackPointer track);
    // `available`: the track's file was found by the check.
    void onTrackAvailabilityChecked(LibrarianTrackPointer track, bool available);

private:
    struct WaitingEntry
    {
        int64_t universalId;
        Action action;
    };
    struct ProgressEntry
    {
        double progress = 0.0;
        bool started = false;
        Action action = Analyze;
        QString path;
        int64_t universalId = -1;
        kiv::refptr<ITrackDataSignalMapper> mapper;
        kiv::refptr<ITrackData> trackData;
    };
    using Lock = std::unique_lock<std::mutex>;

    QVector<int64_t> toOriginIds(const QVector<int64_t>& ids) const;
    // Starts at most one waiting track. `afterDrop`: an entry of the run was
    // just dropped, so a run left empty ends with analysisFinished.
    void startNextTrack(bool afterDrop = false);
    void checkFinished();
    // progressLock held.
    void removeFromProgress(int64_t id);
    int progressIndexOf(int64_t id) const;
    // Entered with progressLock held in `progress`; may release it.
    void startTrackDetection(const kiv::refptr<ITrackData>& trackData, Lock& progress);
    kiv::refptr<ITrackData> createTrackData(const QString& path) const;
    kiv::refptr<ITrackDataSignalMapper> createSignalMapper(const kiv::refptr<ITrackData>& trackData);
    void removeFinishedEntry(int64_t trackId, ITrackDataSignalMapper* mapper);
    void endAsAnalysed(int64_t trackId, const QString& path);
    void removeStopped(int64_t trackId);

    std::atomic<int32_t> m_analysedCount{0};
    std::atomic<int32_t> m_total{0};
    const int m_parallelLimit;
    int m_minTempo = 58;
    int m_maxTempo = 195;
    bool m_keyDetection = true;
    bool m_importKeysFromSongs = true;
    const bool m_forceDetection = false;
    kiv::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    mutable std::mutex m_waitingLock;
    mutable std::mutex m_progressLock;
    QList<WaitingEntry> m_waiting;
    QList<ProgressEntry> m_inProgress;
    QList<kiv::refptr<ITrackData>> m_stopped;
    AnalysisDataRemover m_removeAnalysisData;
    QThreadPool m_databasePool;
};

Q_DECLARE_METATYPE(AnalysisQueue::Action)
