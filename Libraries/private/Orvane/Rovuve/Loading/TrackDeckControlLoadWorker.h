// The load thread of one deck: checks a requested file, has the track data
// made and proves that it decodes (createReader), then builds the deck's
// reader stack and queues it for the audio thread (loadTrackToTrackDeck). No
// file, decoder or database work happens on the main thread.
//
// Each step travels as a counted record through queued signals: the main
// thread fills a request, the worker fills in the result and hands the same
// record back. Every record carries the request id of the load it belongs
// to, so the deck control recognises and drops the result of a load that was
// superseded or abandoned.
//
// Threads: the worker object lives on its own thread (it is moved there
// before the thread starts); its slots run there, one request at a time in
// arrival order. abortLoads is called from the main thread.
// Owner: the deck's TrackDeckControl, by value; its destructor quits and
// waits for the thread.
#pragma once

#include "Rovuve/Loading/ITrackDataFactory.h"
#include "Rovuve/TrackData/ITrackData.h"

#include "kivUtils/Refcounted.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class TrackDeck;

class TrackDeckControlLoadWorker : public QThread
{
    Q_OBJECT

public:
    enum PreparationError {
        SUCCESS = 0,
        FAILED_TO_OPEN_LOCAL_FILE = 1,
        FILE_TOO_BIG = 2,
        FILE_DOES_NOT_EXIST = 3,
        FAILED_TO_CREATE_READER = 4,
        FAILED_TO_LOAD_TO_TRACKDECK = 5,
        FAILED_TO_READ_TRACKDATA = 6,
        READER_CREATION_TIMEOUT = 7,
        NUM_PREPARATION_ERRORS = 8,
    };
    Q_ENUM(PreparationError)

    enum State { New = 0, Succeeded = 1, Failed = 2 };

    // A file of another unit read through the network file layer may not be
    // larger than this; local files have no limit.
    static constexpr qint64 kMaxNetworkFileBytes = 250000000;

    struct PreparationInfo : public kiv::refcounted
    {
        int state = New;
        PreparationError error = SUCCESS;
        // The load this record belongs to (see the class comment).
        uint64_t requestId = 0;
    };
    struct ReaderPreparationInfo : public PreparationInfo
    {
        kiv::refptr<ITrackData> trackData;
        QString path;
    };
    struct TrackDeckLoadInfo : public PreparationInfo
    {
        kiv::refptr<ITrackData> trackData;
        kiv::refptr<TrackDeck> trackDeck;
    };

    explicit TrackDeckControlLoadWorker(kiv::refptr<ITrackDataFactory> factory);
    ~TrackDeckControlLoadWorker() override;

    static bool isNetworkPath(const QString& path);

    // Main thread: results of loads emitted from now on are kept away from
    // the main thread until the next request clears the flag.
    void abortLoads() { m_abortRequested.store(true); }
    bool abortRequested() const { return m_abortRequested.load(); }
    void clearAbort() { m_abortRequested.store(false); }

    kiv::refptr<ITrackDataFactory> factory() const { return m_factory; }

signals:
    void notifyReaderCreation(kiv::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> preparationInfo);
    void notifyLoadTrackToTrackDeck(kiv::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> preparationInfo);
    void finishedReaderCreation(kiv::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> preparationInfo);
    void finishedLoadTrackToTrackDeck(kiv::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> preparationInfo);

public slots:
    void initProbe();
    void deinitProbe();
    void createReader(kiv::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo> info);
    void loadTrackToTrackDeck(kiv::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo> info);

private:
    void failReader(const kiv::refptr<ReaderPreparationInfo>& info, PreparationError error);
    // Runs the checks; the error of the first that fails, or SUCCESS.
    PreparationError prepareReader(ReaderPreparationInfo& info);

    kiv::refptr<ITrackDataFactory> m_factory;
    std::atomic<bool> m_abortRequested{false};
};

Q_DECLARE_METATYPE(kiv::refptr<TrackDeckControlLoadWorker::ReaderPreparationInfo>)
Q_DECLARE_METATYPE(kiv::refptr<TrackDeckControlLoadWorker::TrackDeckLoadInfo>)
