// The track data of a file the library knows: one object per file in use,
// shared by the decks, the analysis queue and the library views. It loads
// the track's hot cues, loops, beat grid, waveforms and analysis state from
// the track's performance-data row when it is made, takes over the
// analyzer's results as they stream in, writes every later change back
// (cue and loop edits 10 ms after the change, as library jobs), and reloads
// when another writer changed the row.
//
// Threads: built on any thread (a deck's load thread); the constructor moves
// the object, its cues and loops to the main thread, where every later call,
// slot and timer runs. The pending-runner count is the only state another
// thread touches (under its mutex).
// Owner: kiv::refptr holders (decks, timers, the analysis queue); the
// factory keeps a weak link. The deferred destruction deletes it on the
// main thread; it must never be destroyed on another thread.
#pragma once

#include "Rovuve/Loading/LibrarianTrackDataHost.h"
#include "Rovuve/TrackData/ITrackData.h"

#include <QMutex>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class AnalysisManager;
class AnalysisJob;
class LibrarianTrackDataTrackChangeObserver;
class QThread;

namespace librarian
{
class Librarian;
class PerformanceDataRow;
class Track;
} // namespace librarian

using LibrarianPerformanceDataPointer = std::shared_ptr<librarian::PerformanceDataRow>;
Q_DECLARE_METATYPE(LibrarianPerformanceDataPointer)

class LibrarianTrackData : public ITrackData
{
    Q_OBJECT

public:
    // Detection states.
    static constexpr int kNotAnalysed = 0;
    static constexpr int kAnalysing = 1;
    static constexpr int kAnalysed = 2;
    // A performance file above this on a FAT drive (or a linked unit whose
    // files end at 4 GiB) cannot take a track's waveforms any more.
    static constexpr qint64 kMaxPerformanceFileBytes = 4000000000LL;
    static constexpr int kEditSaveDelayMs = 10;
    static constexpr int kRemoteReloadDelayMs = 1000;
    static constexpr float kDefaultDetectedFloat = 0.3f;

    LibrarianTrackData(std::shared_ptr<librarian::Track> track, std::shared_ptr<librarian::Librarian> librarian,
                       const QString& path, AnalysisManager* manager, std::shared_ptr<kivFileFactory> fileFactory,
                       TrackDataFactoryValue factoryValue, kiv::WeakLink host, int historyMode);
    ~LibrarianTrackData() override;

    int64_t trackId() override;
    QString source() override;
    QString textColumn() override;
    bool hasAlbumArt() override;
    std::vector<char> albumArt() override;
    QString title() override;
    void setTitle(const QString& title) override;
    QString artist() override;
    void setArtist(const QString& artist) override;
    QString genre() override;
    void setGenre(const QString& genre) override;
    QString glowmarkGuid() override;
    QString keyText() override;
    int key() override;
    void setKey(int key) override;
    double metaDataBpm() override;
    int rating() override;
    void setRating(int rating) override;
    int lastPlayed() override;
    void setLastPlayed(int time) override;
    int length() override;
    OverviewWaveform& overviewWaveform() override { return m_overview; }
    HighResolutionWaveform& highResolutionWaveform() override { return m_highResolution; }
    kiv::refptr<BeatGrid> beatGrid() override;
    void setBeatGrid(kiv::refptr<BeatGrid> grid, bool skipSave, int saveOption) override;
    TrackDataFactoryValue factoryValue() override { return m_factoryValue; }
    CueData* cueData() override { return m_cueData; }
    LoopData* loopData() override { return m_loopData; }
    bool startAnalysis(const AnalysisSettings& settings) override;
    void stopAnalysis() override;
    bool isAnalysing() override { return m_detectionState == kAnalysing; }
    bool isAnalysed() override { return m_detectionState == kAnalysed; }
    void setInUse(bool inUse) override { m_inUse = inUse; }
    bool isInUse() override { return m_inUse; }
    float detectedFloat() override { return m_detectedFloat; }
    int detectedKey() override { return m_detectedKey; }
    double highResolutionSamplesPerEntry() override { return m_highResolution.samplesPerEntry; }
    int analysedKeyCode(int& mode) override;
    void startRendering(std::shared_ptr<ITrackDataRenderTarget> target, double from, double to) override;
    void stopRendering() override;
    bool isRendering() override { return m_renderingState == 1; }
    bool isRendered() override { return m_renderingState == 2; }
    void clearDetectedKey() override { m_detectedKey = -1; }
    void resetAnalysis() override;
    bool isBoundToLibrary() override;
    void commitAnalysisToTrack() override;
    int64_t fileBytes() override;
    void setBeatGridLocked(bool locked) override;
    bool isBeatGridLocked() override;

    // Writes every in-memory part into the performance-data row and saves
    // it: as a queued job (`asJob`) or on the calling thread. True when
    // there was nothing to save or the save succeeded or was queued.
    bool storeToPerformanceData(bool asJob, bool notify);
    // Saves the row's changed columns, as above.
    bool saveTrackData(bool asJob, bool notify);
    // Marks a packed track's performance data as changed; with `write` the
    // row is saved in the background.
    void updateTrackAsPerformanceDataChangedIfPacked(bool write);
    // Whether the permission rules let this track be analysed.
    bool mayAnalyse();

    std::shared_ptr<librarian::Track> track() const { return m_track; }
    LibrarianPerformanceDataPointer performanceData() const { return m_performanceData; }
    int pendingRunnerCount() const;

public slots:
    void onBeatDataAnalysis(QByteArray beatDataChunk);
    void onNewTrackDataChunk(QByteArray trackDataChunk);
    void onNewOverviewWaveChunk(QByteArray overviewDataChunk);
    void onNewHighResolutionWaveChunk(QByteArray highResolutionDataChunk);
    bool loadTrackInformationFromPerformanceData(LibrarianPerformanceDataPointer performanceData);
    void onDetectionFinished();
    void onDetectionStopped();
    void onDetectionError();
    void loadTrackInfoAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData);
    void updatePerformanceDataDelayed(LibrarianPerformanceDataPointer performanceData);
    void loadWaveformDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData);
    void loadBeatDataAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData, int sampleOffset);
    void loadQuickCuesAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData, int sampleOffset);
    void loadLoopRegionsAfterPerformanceDataLoaded(LibrarianPerformanceDataPointer performanceData, int sampleOffset);
    void onRenderingFinished();
    void onRenderingError();
    void onRenderingThreadDestroyed(QObject* thread);
    void onCueDataChanged();
    void onLoopDataChanged();
    void onMainCueDataChanged();
    void onPerformanceDataChangedRemotely(int64_t universalId);
    void onUpdateTrackAsPerformanceDataChangedIfPackedFinished();
    void onTrackChanged(int64_t universalId);
    void triggerMetadataReadingJob();
    void reloadChangedPerformanceData();

private:
    void updateMetadata(int rowCode, int tagField, const QVariant& rowValue, const QVariant& tagValue);
    void connectCueData();
    void connectLoopData();
    void replaceCueData();
    void replaceLoopData();
    void installGrid(kiv::refptr<BeatGrid> grid);
    kiv::refptr<BeatGrid> defaultGrid(double position) const;
    void discardStaleAnalysis();
    void copyCuesToPerformanceData();
    void copyLoopsToPerformanceData();
    // Counts a library operation that calls back; false once destroying.
    bool countPendingRunner();
    void completePendingRunner();
    // Runs `work` on this object's thread `delayMs` from now, holding a
    // reference to the object until then.
    void later(int delayMs, std::function<void(LibrarianTrackData&)> work);
    kiv::refptr<LibrarianTrackDataHost> host() const;
    void stopAnalysisJob();
    bool performanceFileWritable();

    int m_detectionState = kNotAnalysed;
    int m_renderingState = 0;
    QThread* m_renderingThread = nullptr;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Track> m_track;
    LibrarianPerformanceDataPointer m_performanceData;
    AnalysisManager* m_analysisManager = nullptr;
    kiv::refptr<BeatGrid> m_beatGrid;
    OverviewWaveform m_overview;
    HighResolutionWaveform m_highResolution;
    CueData* m_cueData = nullptr;
    LoopData* m_loopData = nullptr;
    bool m_inUse = false;
    bool m_skipNextLoopMark = false;
    TrackDataFactoryValue m_factoryValue;
    float m_detectedFloat = kDefaultDetectedFloat;
    int m_detectedKey = -1;
    int m_lastPlayed = 0;
    bool m_importKeys = true;
    mutable std::mutex m_pendingRunnerLock;
    int m_pendingRunnerCount = 0;
    bool m_destroying = false;
    kiv::WeakLink m_host;
    int m_historyMode = 0;
    bool m_mainCueSeen = false;
    QMutex m_mainCueLock;
    QString m_lightingGuid;
    std::shared_ptr<LibrarianTrackDataTrackChangeObserver> m_observer;
    QPointer<AnalysisJob> m_analysisJob;
};
