#pragma once
// The front of the offline analysis: the state node "Analyzer" under the
// library root ("/Client/Librarian/Analyzer/..."). QML, the control surface,
// other controllers and jobs write its request properties; it owns the
// analysis queue and its thread, turns property changes into queue requests,
// keeps the tempo range and key settings the decks also read, starts the job
// that finds unanalysed tracks, stops the analysis of a track that leaves
// every deck, and publishes counters and progress.
//
// Threads: main thread. A property change notified on another thread is
// posted to the main thread and handled there. The queue runs on its own
// "Analysis Queue Thread"; its signals reach the slots queued.
// Ownership: kiv::refcounted; the library root makes one and keeps it.
#include "Librarian/src/Controllers/AnalysisQueue.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QVector>

class JobController;
class Property;
class StateMap;

class AnalysisController : public QObject, public StateNode
{
    Q_OBJECT

public:
    // Tempo limits of the range when the preferences have none.
    static constexpr int kDefaultTempoMinLimitBpm = 30;
    static constexpr int kDefaultTempoMaxLimitBpm = 250;
    static constexpr int kDefaultMinTempoBpm = 58;
    static constexpr int kDefaultMaxTempoBpm = 195;

    AnalysisController(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<ITrackDataFactory> trackDataFactory,
                       std::shared_ptr<librarian::Librarian> librarian, int parallelLimit,
                       QPointer<JobController> jobController, int numberOfDecks);
    ~AnalysisController() override;

    AnalysisQueue* queue() const { return m_queue.get(); }
    // Whether the queue holds the track (waiting or running): its tempo is
    // not shown until the analysis ends.
    bool isQueued(int64_t trackId) const;

    // The memory of the unit in whole GiB, rounded, at least 1: how many
    // analyses run side by side.
    static int parallelLimitForMemory(uint32_t pages, uint32_t pageBytes);

    void stateChanged(Property* property) override;

signals:
    void updateTrack(QString pathOfFile, double bpm);

public slots:
    void onTracksToAnalyzeChanged();
    void onTrackAnalysisStarted(QString trackName);
    void onTrackAnalysisFinished(QString trackName);
    void onTrackAnalysisStopped(QString trackName);
    void onTrackAnalysisProgress(QString trackName, double progress);
    void onAnalysisProgress(double progress);
    void onAnalysisFinished();

private:
    Q_INVOKABLE void handleStateChange(Property* property);
    void onMinTempoChanged();
    void onMaxTempoChanged();
    void onBpmRangeChanged();
    void onDeckUnloaded(Property* property);
    void stepTempo(const kiv::refptr<Property>& tempo, float step);
    void trackProgressUpdate(const QString& trackName);
    void setInt(const kiv::refptr<Property>& property, int value);
    void setText(const kiv::refptr<Property>& property, const QString& text);
    void setFlag(const kiv::refptr<Property>& property, bool on);

    kiv::refptr<StateMap> m_map;
    kiv::refptr<Property> m_addTrack;
    kiv::refptr<Property> m_removeTrack;
    QVector<kiv::refptr<Property>> m_deckUnload;
    QVector<kiv::refptr<Property>> m_deckTrackName;
    kiv::refptr<Property> m_selectedCollection;
    kiv::refptr<Property> m_analyzeUnanalyzed;
    kiv::refptr<Property> m_stopAnalysis;
    kiv::refptr<Property> m_analyzedTrackName;
    kiv::refptr<Property> m_overallProgress;
    kiv::refptr<Property> m_isRunning;
    kiv::refptr<Property> m_tracksToAnalyze;
    kiv::refptr<Property> m_analyzedTracksCount;
    kiv::refptr<Property> m_tracksInProgress;
    kiv::refptr<Property> m_remainingTime;
    kiv::refptr<Property> m_bpmRange;
    kiv::refptr<Property> m_minTempo;
    kiv::refptr<Property> m_minTempoIncrease;
    kiv::refptr<Property> m_minTempoDecrease;
    kiv::refptr<Property> m_maxTempo;
    kiv::refptr<Property> m_maxTempoIncrease;
    kiv::refptr<Property> m_maxTempoDecrease;
    kiv::refptr<Property> m_keyDetection;
    kiv::refptr<Property> m_importKeys;
    QPointer<JobController> m_jobController;
    kiv::refptr<ITrackDataFactory> m_trackDataFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QStringList m_runningTrackNames;
    kiv::refptr<AnalysisQueue> m_queue;
    QThread m_queueThread;
    int m_numberOfDecks = 0;
    bool m_adjustingRange = false;
    float m_tempoMinLimit = kDefaultTempoMinLimitBpm;
    float m_tempoMaxLimit = kDefaultTempoMaxLimitBpm;
};
