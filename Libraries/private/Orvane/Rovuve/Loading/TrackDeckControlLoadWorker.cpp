#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "Rovuve/TrackData/BeatGrid.h"

#include "kivUtils/HandOff.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcLoadWorker, "kiv.orvane.engine.trackdeck")

// A std::mutex rather than a QMutex: the thread checker sees its locking.
std::mutex& probeFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

TrackDeckControlLoadWorker::ProbeFactory& probeFactory()
{
    static TrackDeckControlLoadWorker::ProbeFactory factory;
    return factory;
}

void fail(TrackDeckControlLoadWorker::PreparationInfo& info, TrackDeckControlLoadWorker::PreparationError error)
{
    info.status = TrackDeckControlLoadWorker::Failed;
    info.error = error;
}

} // namespace

void TrackDeckControlLoadWorker::setProbeFactory(ProbeFactory factory)
{
    const std::lock_guard<std::mutex> lock(probeFactoryMutex());
    probeFactory() = std::move(factory);
}

TrackDeckControlLoadWorker::TrackDeckControlLoadWorker(kiv::refptr<TrackDeck> deck, QObject* parent)
    : QThread(parent), m_deck(std::move(deck))
{
    qRegisterMetaType<kiv::refptr<ReaderPreparationInfo>>();
    qRegisterMetaType<kiv::refptr<TrackDeckLoadInfo>>();
    setObjectName(QStringLiteral("Track Load"));
    // The slots run on the worker's own thread; a parent would pin it here.
    if (!parent)
        moveToThread(this);
    connect(this, &TrackDeckControlLoadWorker::notifyReaderCreation, this, &TrackDeckControlLoadWorker::createReader,
            Qt::QueuedConnection);
    connect(this, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck, this,
            &TrackDeckControlLoadWorker::loadTrackToTrackDeck, Qt::QueuedConnection);
    start();
}

TrackDeckControlLoadWorker::~TrackDeckControlLoadWorker()
{
    stop();
    m_probe.reset();
    m_deck.reset();
}

void TrackDeckControlLoadWorker::stop()
{
    abortLoads();
    quit();
    wait();
    // QThread::wait orders the end of run() before this point with futexes
    // inside QtCore, which the thread checker cannot follow.
    kiv::handOffAcquire(this);
}

void TrackDeckControlLoadWorker::run()
{
    initProbe();
    exec();
    deinitProbe();
    kiv::handOffRelease(this); // seen by stop() once wait() returns
}

const char* TrackDeckControlLoadWorker::errorKey(PreparationError error)
{
    const char* key = QMetaEnum::fromType<PreparationError>().valueToKey(error);
    return key ? key : "";
}

void TrackDeckControlLoadWorker::initProbe()
{
    ProbeFactory factory;
    {
        const std::lock_guard<std::mutex> lock(probeFactoryMutex());
        factory = probeFactory();
    }
    if (factory)
        m_probe = factory(QString::fromLatin1(kProbeName), kProbeTimeoutMs, kProbeIntervalMs);
}

void TrackDeckControlLoadWorker::deinitProbe()
{
    m_probe.reset();
}

std::unique_ptr<kivAudioFormatReader> TrackDeckControlLoadWorker::createTrackReader(ITrackData* trackData, bool force)
{
    if (!trackData)
        return nullptr;
    return trackData->createTrackReader(force);
}

bool TrackDeckControlLoadWorker::isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}

TrackDeckControlLoadWorker::PreparationError TrackDeckControlLoadWorker::prepareTrackData(ReaderPreparationInfo& info)
{
    const QString& path = info.path;
    if (isNetworkPath(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return FAILED_TO_OPEN_LOCAL_FILE;
        if (file.size() > kMaxNetworkFileBytes)
            return FILE_TOO_BIG;
    } else if (!QFileInfo::exists(path)) {
        return FILE_DOES_NOT_EXIST;
    }
    try {
        info.trackData = m_factory ? m_factory->createTrackData(path) : nullptr;
    } catch (const std::exception& e) {
        // A failure must never read as success.
        qCWarning(lcLoadWorker) << "Track data creation threw for" << path << ":" << e.what();
        info.trackData.reset();
    } catch (...) {
        info.trackData.reset();
    }
    return info.trackData ? SUCCESS : FAILED_TO_CREATE_READER;
}

void TrackDeckControlLoadWorker::createReader(kiv::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    const bool byPath = !info->trackData && !info->path.isEmpty();
    const PreparationError prepared = byPath ? prepareTrackData(*info) : SUCCESS;
    if (prepared != SUCCESS) {
        fail(*info, prepared);
    } else if (!info->trackData) {
        fail(*info, FAILED_TO_READ_TRACKDATA);
    } else if (!QFileInfo::exists(info->trackData->path())) {
        fail(*info, FILE_DOES_NOT_EXIST);
    } else {
        try {
            info->reader = createTrackReader(info->trackData.get(), info->force);
        } catch (const std::exception& error) {
            qCWarning(lcLoadWorker) << error.what();
        }
        if (info->reader && info->reader->sampleRate() > 0 && info->reader->lengthInSamples() > 0) {
            info->status = Succeeded;
            info->error = SUCCESS;
            const kiv::refptr<BeatGrid> grid = info->trackData->beatGrid();
            if (byPath && (!grid || !grid->isValid)) {
                // A track without a grid gets a provisional one over its
                // whole length, so beat positions mean something at once.
                info->trackData->setBeatGrid(BeatGrid::create(static_cast<double>(info->reader->sampleRate()),
                                                              static_cast<double>(info->reader->lengthInSamples()),
                                                              0.0, true, 0.0),
                                             true, 1);
            }
        } else {
            info->reader.reset();
            fail(*info, FAILED_TO_CREATE_READER);
        }
    }
    if (!m_abortRequested.load())
        emit finishedReaderCreation(info);
}

void TrackDeckControlLoadWorker::loadTrackToTrackDeck(kiv::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    if (!info->reader && info->trackData) {
        try {
            info->reader = createTrackReader(info->trackData.get(), false);
        } catch (const std::exception& error) {
            qCWarning(lcLoadWorker) << error.what();
        }
    }
    if (m_deck && m_deck->loadTrack(info->trackData, std::move(info->reader), info->grid)) {
        info->status = Succeeded;
        info->error = SUCCESS;
    } else {
        fail(*info, FAILED_TO_LOAD_TO_TRACKDECK);
    }
    if (!m_abortRequested.load())
        emit finishedLoadTrackToTrackDeck(info);
}
