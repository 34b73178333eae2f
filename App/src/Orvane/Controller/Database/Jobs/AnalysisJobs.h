#pragma once

// The job layer's way to the analysis queue: the helper that import and
// packing jobs carry to hand over the tracks they added, the jobs that find
// the unanalysed tracks of a drive or of every drive, and the track data of
// a library track for the queue.

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Librarian/src/Database/Interruptor.h"
#include "Rovuve/TrackData/ITrackData.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <string>

class ITrackDataFactory;
class Property;
class StateMap;

namespace librarian
{
class Device;
class Track;
class TrackCollection;
} // namespace librarian

// Appends the ids of tracks a job added to "/Client/Librarian/Analyzer/
// AddTrackToAnalysisQueue", which the analysis queue consumes, while
// "/Client/Preferences/AutoAnalysis" is on. Worker thread of its job.
class AnalysisHelper
{
public:
    // Looks both properties up, creating them when absent; without a state
    // map the helper does nothing.
    explicit AnalysisHelper(StateMap* map);
    virtual ~AnalysisHelper();

    void queueForAnalysis(const QVector<int64_t>& ids);

private:
    kiv::refptr<Property> m_autoAnalysis;
    kiv::refptr<Property> m_analysisQueueInput;
};

// What takes tracks for analysis (the analysis queue). Counted; held weakly.
class AnalysisQueueInput : public virtual kiv::Irefcounted
{
public:
    ~AnalysisQueueInput() override = default;
    // Any thread; the queue hands the ids to its own thread.
    virtual void addTracks(const QVector<int64_t>& trackIds) = 0;
};

// The unanalysed tracks of one drive: their ids, or only how many. Every
// run ends with pathOfDriveFinished as its last signal.
class GetUnanalyzedFilesOfDeviceJob : public QObject, public Job, public ProgressInterface
{
    Q_OBJECT

public:
    GetUnanalyzedFilesOfDeviceJob(std::shared_ptr<librarian::Device> device, bool countOnly);
    ~GetUnanalyzedFilesOfDeviceJob() override;

    // Sets the flag, then cuts a running query short.
    void requestAbort() override;
    bool isBusy() const { return m_busy.load(); }
    bool hasUnanalyzedTracks() const { return m_hasUnanalyzedTracks.load(); }

    void setProgress(const ThreadWeaver::JobPointer&, float) override {}
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString&) override {}

signals:
    void tracksToAnalyze(QVector<int64_t> tracks);
    void numberToAnalyze(std::string drivePath, int unanalyzedTracks);
    void pathOfDriveFinished(std::string drivePath);

protected:
    void runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Device> m_device;
    librarian::DatabaseInterruptor m_interruptor;
    std::atomic<bool> m_busy{true};
    bool m_countOnly;
    std::atomic<bool> m_hasUnanalyzedTracks{false};
};

// Collects the unanalysed tracks of every drive and gives them to the
// analysis queue, when it still exists.
class AnalyzeUnanalyzedFilesJob : public LibrarianJob
{
public:
    AnalyzeUnanalyzedFilesJob(std::shared_ptr<librarian::Librarian> library,
                              const kiv::refptr<AnalysisQueueInput>& analysisQueue);
    ~AnalyzeUnanalyzedFilesJob() override;

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    kiv::WeakLink m_analysisQueue;
};

// The track data the factory builds for a library track's file; null for no
// track.
kiv::refptr<ITrackData> trackDataForTrack(ITrackDataFactory& factory, librarian::Librarian& library,
                                          const std::shared_ptr<librarian::Track>& track);
