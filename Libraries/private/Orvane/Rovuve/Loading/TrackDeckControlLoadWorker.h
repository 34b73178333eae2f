// The load thread of one deck: makes the deck's own reader of a track and
// hands the track to the deck node, off the main thread, so that opening a
// file on a slow drive never stalls the user interface.
//
// A request may also carry only a path: the worker then checks the file
// (existence; for a file of another unit that it opens and its size), has
// the track-data factory make the track data, proves it decodes and gives a
// track without a valid grid a provisional one, all before it answers.
//
// The deck control asks by emitting notifyReaderCreation or
// notifyLoadTrackToTrackDeck on the worker (queued to the worker's thread);
// the worker answers with finishedReaderCreation or
// finishedLoadTrackToTrackDeck carrying the same info, its status and
// PreparationError set. The info's request id is the control's: an answer
// to a request the control has given up is recognised by it.
//
// Threads: constructed and destroyed on the main thread; the slots run on
// the worker's own thread (the object lives there); the signals reach the
// control queued. A freeze-watchdog probe named "File load" watches the
// thread while it runs, when the application installed a probe factory.
// Owner: the deck control (one worker per deck).
#pragma once

#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/TrackData/ITrackData.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ReaderPreparationInfo;
class TrackDeckLoadInfo;

class TrackDeckControlLoadWorker : public QThread
{
    Q_OBJECT

public:
    enum PreparationError {
        SUCCESS,
        FAILED_TO_OPEN_LOCAL_FILE,
        FILE_TOO_BIG,
        FILE_DOES_NOT_EXIST,
        FAILED_TO_CREATE_READER,
        FAILED_TO_LOAD_TO_TRACKDECK,
        FAILED_TO_READ_TRACKDATA,
        READER_CREATION_TIMEOUT,
        NUM_PREPARATION_ERRORS
    };
    Q_ENUM(PreparationError)

    enum Status { Pending = 0, Succeeded = 1, Failed = 2 };

    // A request between the deck control and the worker.
    class PreparationInfo : public kiv::refcounted
    {
    public:
        uint64_t requestId = 0;
        kiv::refptr<ITrackData> trackData;
        int status = Pending;
        PreparationError error = SUCCESS;
    };

    // A file of another unit read through the network file layer may not be
    // larger than this; local files have no limit.
    static constexpr qint64 kMaxNetworkFileBytes = 250000000;

    static constexpr const char* kProbeName = "File load";
    static constexpr int kProbeTimeoutMs = 60000;
    static constexpr int kProbeIntervalMs = 1000;
    // Made on the worker's thread; the probe lives as long as the result.
    using ProbeFactory = std::function<std::shared_ptr<QObject>(const QString& name, int timeoutMs, int intervalMs)>;
    // Main thread, at start-up: the application's freeze watchdog.
    static void setProbeFactory(ProbeFactory factory);

    // Starts the worker's thread. deck: the node the loads go to.
    explicit TrackDeckControlLoadWorker(kiv::refptr<TrackDeck> deck, QObject* parent = nullptr);
    ~TrackDeckControlLoadWorker() override;

    // The deck's own reader of trackData. Throws std::runtime_error("Reader
    // creation not allowed here.") when the track data has no reader yet
    // and force is false; null without track data or when the file cannot
    // be read.
    static std::unique_ptr<kivAudioFormatReader> createTrackReader(ITrackData* trackData, bool force);
    static const char* errorKey(PreparationError error);

    bool hasProbe() const { return m_probe != nullptr; }

    // Main thread: abandons the answers of requests in flight, ends the
    // thread and waits for it; everything the thread did is seen afterwards.
    // Again later, it returns at once.
    void stop();

    // Main thread, before the first request by path.
    void setTrackDataFactory(kiv::refptr<ITrackDataFactory> factory) { m_factory = std::move(factory); }
    static bool isNetworkPath(const QString& path);
    // Main thread: answers to requests emitted from now on are kept back
    // until the next request clears the flag.
    void abortLoads() { m_abortRequested.store(true); }
    void clearAbort() { m_abortRequested.store(false); }
    bool abortRequested() const { return m_abortRequested.load(); }

signals:
    void notifyReaderCreation(kiv::refptr<ReaderPreparationInfo> preparationInfo);
    void notifyLoadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info);
    void finishedReaderCreation(kiv::refptr<ReaderPreparationInfo> preparationInfo);
    void finishedLoadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info);

public slots:
    void initProbe();
    void deinitProbe();
    void createReader(kiv::refptr<ReaderPreparationInfo> preparationInfo);
    void loadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info);

protected:
    // The thread: the probe lives as long as the event loop runs.
    void run() override;

private:
    // The checks and the track data of a request by path; SUCCESS or the
    // error of the first check that fails.
    PreparationError prepareTrackData(ReaderPreparationInfo& info);

    kiv::refptr<TrackDeck> m_deck;
    kiv::refptr<ITrackDataFactory> m_factory;
    std::shared_ptr<QObject> m_probe;
    std::atomic<bool> m_abortRequested{false};
};

// Reader creation: the reader comes back in the info.
class ReaderPreparationInfo : public TrackDeckControlLoadWorker::PreparationInfo
{
public:
    // The requested track when trackData is not given.
    QString path;
    bool force = false;
    std::unique_ptr<kivAudioFormatReader> reader;
};

// The hand-over to the deck node: the reader goes into the deck's streaming
// source (without one the worker makes the deck's own from the track data);
// grid null plays on the track data's grid.
class TrackDeckLoadInfo : public TrackDeckControlLoadWorker::PreparationInfo
{
public:
    std::unique_ptr<kivAudioFormatReader> reader;
    kiv::refptr<BeatGrid> grid;
};

Q_DECLARE_METATYPE(kiv::refptr<ReaderPreparationInfo>)
Q_DECLARE_METATYPE(kiv::refptr<TrackDeckLoadInfo>)
